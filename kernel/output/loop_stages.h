// The loop stages of processed scans (INSIDE, OUTSIDE, INLOOP, OUTLOOP,
// ADDLOOP): the lines outside groups, the fills and outlines of stroked group
// sections and the strokes of texts are combined with the regions of the
// document's current section and handed on as numbered filled sections "F1",
// "F2", ... inside one blank-named section.
#pragma once

#include <cstdint>

struct zchainnode;
struct zdoc_tag;
struct zfontdata;
struct zitem;
struct zitemtree;
struct zscandata;

constexpr int16_t LOOP_STAGE_FIRST = 7;   // INSIDE; the mode is the code minus 6
constexpr int16_t LOOP_STAGE_LAST = 11;   // ADDLOOP
constexpr int16_t LOOP_FILL_STROKE = 10;  // stroke code of the emitted sections
constexpr int16_t LOOP_BASE_CLASS = 1000;

struct zloopstage {
    zitem* chain;               // collected lines and beziers (owned)
    zitem* tail;
    int16_t depth;              // section depth of the item stream
    int16_t group_depth;        // depth at which the open group began; 0 none
    int16_t group_class;        // class of the innermost class section
    int16_t outline_class;      // class of outlines
    int16_t group_stroke;       // stroke code of the open group
    int16_t class_depth;        // depth at which a class was first taken
    int16_t emitted;            // F sections emitted
    uint8_t group_in_window;    // the open group overlaps the reference section
    uint8_t work_scan_made;
    uint8_t expand_rules;       // special rules of lines outside groups are expanded
    uint8_t enclosing_open;     // the blank-named section around the F sections is open
    float group_stroke_width;
    zitem* reference;           // the reference section's items, threaded (not owned)
    zitemtree* reference_section;
    zscandata* work_scan;       // for the special-rule expansion, made on first need
};

// Makes the stage's record for a scan of the document: the reference is the
// section of the document's second position (its root when there is none).
void loop_stage_init(zdoc_tag* doc, zchainnode* stage);
// The processor: one item (the caller's) in mode 1..5.
void loop_stage_item(zdoc_tag* doc, zscandata* scan, zchainnode* stage, int mode, zitem* item);
// Emits what the record has collected (see the item rules above).
void loop_stage_flush(zdoc_tag* doc, zchainnode* stage, int mode, zloopstage* r);
// The chain (consumed) combined with the reference regions; every loop of the
// result goes out as a filled section of the class.
void loop_stage_emit_regions(zdoc_tag* doc, zitem* chain, int16_t sclass, zchainnode* stage, int mode,
                             zloopstage* r);
// A stream of items with section brackets (consumed), cut into runs of plain
// items, each run emitted as loop_stage_emit_regions does.
void loop_stage_emit_chains(zdoc_tag* doc, zitem* list, int16_t sclass, zchainnode* stage, int mode,
                            zloopstage* r);
// One chain (consumed) as one section of the class and stroke code.
void loop_stage_emit_one(int16_t sclass, int16_t stroke, zitem* chain, zchainnode* stage, zloopstage* r);
// A text (consumed) drawn in strokes with the font and emitted as regions;
// without a font its lines go out unchanged.
void loop_stage_text(zdoc_tag* doc, zscandata* scan, zitem* text, zfontdata* font, zchainnode* stage,
                     int mode, zloopstage* r);
// Releases the work scan and the record.
void loop_stage_free(zchainnode* stage);
// Clears the expansion of special rules in the first loop stage of the chain.
void loop_stage_no_expand(zchainnode* chain);
