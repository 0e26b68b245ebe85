// ASHL drawing import: turns a drawing read by the ASHL reader into the
// current design, steered by the import's score tuning. Layers of the main
// model become the design's "S:U" subsections, annotations and construction
// lines go into overlays, lines, arcs and beziers become line items with
// their bridges, groups become "G" sections, and a fold-up model gives the
// design its fold angles and base panel ("FOLDA." variables).
//
// The tuning record itself belongs to the import manager above this folder;
// its operations are reached through ashl_tuning_hooks, which the import
// manager fills at start-up.
#pragma once

#include <cstdint>

struct vtlDoc;
struct vtlModel;
struct vtlObject;
struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zscoretuning;

// What the import reads of the tuning besides its operations.
struct zashltuning {
    zscoretuning* record = nullptr;  // the tuning record (null: built-in defaults of the hooks)
    bool side_from_file = true;
    bool grain_from_file = true;
    bool other_models = false;
    bool foldup = false;
    char dimension_layer[256] = "Dimension";
    char construction_layer[256] = "";
    char gdt_font[256] = "";         // font of tolerance frames and balloons ("" the default font)
    float gdt_size = 1.5f;           // size factor of tolerance-frame texts
    float gdt_x_offset = 0.0f;
    float gdt_y_offset = 0.4f;
};

// One entry of the tuning's hatch styles, angles in radians.
struct zashlhatchstyle {
    float angle = 0.0f;
    float spacing = 5.0f;
    bool cross = false;
    float cross_angle = 0.0f;
    bool no_line_type = true;        // the entry names no line type
    int16_t type = 0;
    int16_t pointage = 0;
};

// The tuning's operations. Filled by kernel/exchange (exchange_hooks_install);
// an import without them gives "BADTUN".
struct zashltuninghooks {
    // Makes the record, loads the file ("" the built-in defaults) and copies
    // its settings into t; false (nothing kept) when the file cannot be read.
    bool (*load)(const char* file, zashltuning* t);
    void (*release)(zashltuning* t);
    void (*define_special_rules)(const zashltuning* t, zdoc_tag* doc);
    vtlModel* (*main_model)(const zashltuning* t, const vtlDoc* drawing);
    // Skip tests: 0 main-model layers, 1 other models, 2 their layers.
    bool (*skip)(const zashltuning* t, int list, const char* name);
    // Rule type, pointage and subtype of a drawing object.
    void (*line_type)(const zashltuning* t, const vtlObject* object, int16_t* type, int16_t* pointage,
                      uint8_t* subtype);
    // The hatch style of that name; false when no entry matches.
    bool (*hatch_style)(const zashltuning* t, const char* name, zashlhatchstyle* out);
    // The design font for a drawing font, or null.
    const char* (*font_map)(const zashltuning* t, const char* name);
    int (*foldup_count)(const zashltuning* t);
    void (*foldup_entry)(const zashltuning* t, int i, const char** model, const char** layer);
};
extern zashltuninghooks ashl_tuning_hooks;

// The tuning's line-type mapping of an object; without a mapping hook type
// 1, pointage 2, subtype 0.
void ashl_line_type(const zashltuning* t, const vtlObject* object, int16_t* type, int16_t* pointage,
                    uint8_t* subtype);

// Imports the document's ASHL file into doc (from its alternate name when
// set). code (7 bytes) gets a blank-padded message code, blank on success:
// "UFANEX" no file name or no such file, "BADTUN" the tuning file cannot be
// read, "UFAIOE" the drawing cannot be opened, "ASHBAD" it is damaged, cut
// short or not an ASHL drawing (these leave the document as it was),
// "ZZSTOP" interrupted by the host.
void ashl_import(zdoc_tag* doc, const char* tuning_file, char* code);

// Maps one drawing object into section at line (sub-sections, items).
void ashl_object_map(const zashltuning* t, vtlObject* object, zdoc_tag* doc, zitemtree* section, int line,
                     double mm);
// The item of a line, arc or bezier object; null for other types.
zitem* ashl_curve_item(const zashltuning* t, vtlObject* object, int line, double mm, bool allow_conline);

// A parsed ".bridge" text.
struct zashlbridges {
    int kind = 0;          // 0 none, 1 even, 3 explicit positions
    int count = 0;
    float width = 0.0f;
    float pos[300] = {};
};
// Parses the object's ".bridge" text against an item of that length; true
// when anything was accepted.
bool ashl_bridge_parse(const vtlObject* object, double mm, float length, zashlbridges* out);
// Gives the item the bridges of the object's ".bridge" text.
void ashl_item_bridges(const vtlObject* object, double mm, zitem* item);
// One bridge at an explicit position of a line item (at most 300).
void item_bridge_add(zitem* item, float position, float width);
// Bridges given along a whole chain (centre positions from its start).
void chain_bridges_spread(zitem* chain, int count, const float* positions, const float* widths);

bool ashl_is_annotation(const vtlObject* object);
bool ashl_is_construction(const zashltuning* t, const vtlObject* object);

// Makes the next overlay named name with section class kind; its number, 0
// when 99 exist.
void overlay_new(zdoc_tag* doc, const char* name, int kind, int* number_out);

// Where the next object of a target goes: the U subsection and line.
struct zashltarget {
    zitemtree* section = nullptr;
    int line = 0;
};
// Finds or makes the U subsection of the design (overlay 0) or of an overlay
// that still has room and sets the next line there; false when none results.
bool ashl_target_section(zdoc_tag* doc, int overlay, zashltarget* state);
// Finds or makes the section of a colon-separated path below start; line 0
// numbers a new section itself.
void section_path_ensure(zdoc_tag* doc, zitemtree* start, const char* path, int line, zitemtree** out);
// Splits the first component off path (leading colons skipped) into head
// (up to 255 characters); path keeps the rest.
void section_path_split_head(char* path, char* head);

// Fold variables: the angle of the "FoldAngle" attribute; one fold more;
// the fold of a design-line identification (0 none).
float ashl_fold_angle(const vtlObject* object);
void fold_add(zdoc_tag* doc, const char* id, float angle);
int fold_find(zdoc_tag* doc, const char* id);
// The "(path,line)" text of the design's straight rule under the item.
bool fold_line_id(zdoc_tag* doc, zitemtree* root, const zitem* item, char* id_out, int cap);
// Fold angles and base panel from the lines of a fold-up model and layer;
// true when folds were added. "UITBUF" (the list as it was) when the base
// panel's list would pass 4,095 characters.
bool ashl_foldup(const zashltuning* t, const vtlDoc* drawing, const char* model_name, const char* layer_name,
                 zdoc_tag* doc, double mm);
