// The FILl stage of processed scans: the closed outline of a region becomes
// cutting-table tool paths that clear it, concentric passes offset inwards
// pass by pass (each in its own "FILL<n>" section) and then parallel hatch
// lines over what the boundary pass leaves inside. Its parameters are
// named variables of the document.
#pragma once

#include <cstdint>

struct zchainnode;
struct zdoc_tag;
struct zitem;

constexpr int FILL_WIDTHS = 9;
constexpr int32_t FILL_PASSES_MAX = 32767;

// The stage's record, hung on the stage node as its data. The call and pass
// counters are 32-bit so that the longest run of passes cannot wrap.
struct zfillstage {
    int16_t depth;                    // section nesting of the input
    float width[FILL_WIDTHS];         // pass widths W1..W9 (mm, signed)
    float pass_overlap;               // "PKOL"
    float hatch_overlap;              // "PFOL"
    float fill_width;                 // "PFW", not negative
    int16_t pointage[FILL_WIDTHS];    // P1..P9
    int16_t hatch_pointage;           // "PNTF"
    float hatch_angle;                // "PFA", radians
    float hatch_angle2;               // "PFA2", radians
    int16_t widths;                   // n, 0..9
    int32_t calls;                    // b: processing calls since the first output
    int32_t passes;                   // k
    int32_t boundary;                 // m: the pass whose path bounds the hatch
    zitem* gathered;                  // the outline, later the kept hatch region
    zitem* second;                    // the hatch region for the second angle
    zitem* chain;                     // the path offset pass by pass
    int16_t line_type;                // given to every output line
    uint8_t inward;                   // offset side flag: passes go to the left of travel
    int16_t sections;                 // FILL sections emitted
    uint8_t finished;
};

// Makes the record from the document's variables and attaches it to the
// stage. Without pass widths and fill width the code is "PVPFW "; when the
// fill width asks for passes that the widths less their overlap never cover,
// "UIDVAL" and no passes.
void fill_stage_init(zdoc_tag* doc, int16_t line_type, int16_t pointage, zchainnode* stage);
// One processing step, with an item or with none (to go on producing). The
// stage clears the node's input flag while it has more passes to give.
void fill_stage_process(zchainnode* stage, zitem* item);
// Frees the record with its lists.
void fill_stage_free(zchainnode* stage);

// Reads the real variable "&" + the first six characters of the name, else
// the name itself; 0 and missing when neither exists. Leaves no code.
void fill_param_read(zdoc_tag* doc, const char* name7, float* value, bool* missing);
// The number of passes and the boundary pass for the widths, overlaps and
// fill width of the record (the record's passes and boundary are set).
// False when the passes can never cover the fill width.
bool fill_passes_plan(zfillstage* rec);
