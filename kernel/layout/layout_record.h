// The layout record of a manufacturing document: the placed designs, their
// print items and item groups, order quantities and runs, inks, cost centres
// and quantity layouts, each kind recycled through its own free list. The
// record is filled from the layout variables, worked on by planning and
// costing and written back; this file owns the records, their release and
// the building of the design, item and group tables.

#pragma once

#include <array>
#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct ztextstrblk_tag;

constexpr int LAYOUT_DESIGNS_MAX = 32;
constexpr int LAYOUT_ITEMS_MAX = 100;
constexpr int LAYOUT_GROUPS_MAX = 100;
constexpr int LAYOUT_QUANTITIES_MAX = 10;
constexpr int LAYOUT_INKS_MAX = 10;
constexpr int LAYOUT_WORKLISTS = 900;
constexpr int LAYQ_POSITIONS_MAX = 300;
constexpr int LAYQ_ONEUP_BITS = 1024;          // one-up numbers a quantity layout's set can hold
constexpr int LAYDESIGN_ITEM_LISTS = 12;
constexpr int LAYDESIGN_WORKLISTS = 64;
constexpr int LAYINK_NAME_LEN = 52;
constexpr int LAYITEM_NAME_LEN = 64;
constexpr int LAYITEM_NAME_CUT = 61;           // names are cut to 61 bytes (62 for a lead byte at 61)
constexpr int COSTCENTRE_NAME_LEN = 260;
constexpr int COSTCENTRE_SHORT_LEN = 8;        // at most 6 characters are kept
constexpr int COSTCENTRE_RATES = 10;
constexpr float LAYOUT_TOLERANCE = 0.005f;

// The rate texts of a cost centre, in their stored order.
enum zrate_index : int {
    RATE_MKRT = 0,   // make-ready time
    RATE_MKRC,       // make-ready cost
    RATE_MKRS,       // make-ready sheets
    RATE_MKRTA,      // the same three for each further design of a per-design centre
    RATE_MKRCA,
    RATE_MKRSA,
    RATE_SPD,        // speed
    RATE_RUNW,       // running waste, percent
    RATE_COSTH,      // cost per hour
    RATE_COSTS       // cost per sheet
};
constexpr const char* costcentre_rate_names[COSTCENTRE_RATES] = {
    "MKRT$", "MKRC$", "MKRS$", "MKRTA$", "MKRCA$", "MKRSA$", "SPD$", "RUNW$", "COSTH$", "COSTS$"};

// Cost-centre types: 1 to 3 sheet-based, 4 per design, 5 per item.
enum zcentre_type : int32_t {
    CENTRE_PER_DESIGN = 4,
    CENTRE_PER_ITEM = 5
};

// A costing expression with its last value; a run-dependent text is
// evaluated again for every run.
struct zratetext {
    ztextstrblk_tag* text;     // null for an empty text
    float value;
    uint8_t run_dependent;
};

struct zlayink {
    char name[LAYINK_NAME_LEN];  // zero-terminated
    float cost;
    float coverage;
    float ink_weight;
};

// A list cell of the die and stripping tools.
struct zlistcell {
    void* value;
    void* second;
    zlistcell* next;
};

// A chained working record: one position of a one-up list.
struct zlayposition {
    float x;
    float y;
    uint8_t rotated;
    zlayposition* next;
};

// A nest of two designs as the nest writer stores it.
struct zlaynest {
    zdoc_tag* design1;
    zdoc_tag* design2;
    float rev1;
    float rev2;
    float xoff;
    zlaynest* next;
};

struct zlaydesign {
    float outline_area;            // signed area of the one-up outline
    zdoc_tag* doc;
    uint8_t side_reversed;         // design "SIDE" times layout "SIDE" is negative
    uint8_t grain_differs;
    float rule_length;
    uint8_t rotation_allowed;      // "LAYP.AROT.D%d", default 1
    float produced;
    std::array<zitem*, LAYDESIGN_ITEM_LISTS> item_lists;
    std::array<zlistcell*, 2> cells;
    std::array<zlayposition*, LAYDESIGN_WORKLISTS> work;
    zlaydesign* free_next;
};

struct zlayitem {
    char name[LAYITEM_NAME_LEN];
    zlaydesign* design;
    int16_t id;                    // "TYPES.I%d.ID", 0 without print items
    int16_t group;                 // the design index while the table is built, then the group
    int16_t on;
    int32_t previous;              // "PREV"
    float overrun;                 // "OVPC", percent
    float max_overrun;             // "MAXOV", never below the over-run
    int32_t order;                 // "ORD"
    float target;
    float produced_before_waste;
    float usable;
    float produced;
    int32_t excess;
    std::array<uint8_t, LAYOUT_ITEMS_MAX> pair;
    std::array<float, LAYOUT_ITEMS_MAX> bleed_x;
    std::array<float, LAYOUT_ITEMS_MAX> bleed_y;
    uint8_t surplus_leader;
    zlayitem* free_next;
};

struct zlaygroup {
    char name[16];                 // "item%d"
    zlaydesign* design;
    int16_t design_index;
    std::array<uint8_t, LAYOUT_GROUPS_MAX> pair;
    std::array<uint8_t, LAYOUT_GROUPS_MAX> pair2;
    std::array<float, LAYOUT_GROUPS_MAX> bleed_x;
    std::array<float, LAYOUT_GROUPS_MAX> bleed_y;
    float produced;
    uint8_t rotation_allowed;
    zlaygroup* free_next;
};

struct zcostcentre {
    int32_t type;                          // zcentre_type, 1 to 5
    char name[COSTCENTRE_NAME_LEN];        // zero-terminated
    int32_t sub_index;                     // design or item served; 0 for the head
    int32_t used;
    char short_name[COSTCENTRE_SHORT_LEN]; // zero-terminated, names the value variable
    ztextstrblk_tag* description;
    float value;
    std::array<zratetext, COSTCENTRE_RATES> rates;
    int32_t quantity;
    std::array<int32_t, LAYOUT_ITEMS_MAX> item_quantities;
    zcostcentre* sub;                      // per-design or per-item sub-records
    zcostcentre* next;                     // next centre (free-list link too)
};

struct zlayqposition {
    int16_t reserved;
    float x;
    float y;
    uint8_t rotated;
    std::array<int32_t, 3> reserved_words;
};

struct zlayquantity {
    std::array<int32_t, 3> work;
    std::array<zlayqposition, LAYQ_POSITIONS_MAX> positions;
    std::array<int16_t, LAYOUT_GROUPS_MAX> oneup_counts;   // entry 0: the number up
    std::array<int16_t, LAYOUT_GROUPS_MAX> group_counts;   // entry 0: the number up
    int16_t number_up;
    int32_t run;
    std::array<int32_t, 4> reserved;
    std::array<uint32_t, LAYQ_ONEUP_BITS / 32> oneup_set;  // bit n: one-up n + 1
    float sheet_width;
    float sheet_length;
    int32_t reserved2;
    uint8_t in_use;
    uint8_t run_fixed;
    zlayquantity* free_next;
};

struct zlayout {
    int32_t costing_flags;         // bit 0: per-design and per-item centres and inks are costed
    int32_t optimise_max;          // "LAYP.OPTMAX"
    int32_t quantity_count;        // "LAYP.NQUANT", at least 1
    std::array<int32_t, LAYOUT_QUANTITIES_MAX> orders;
    std::array<int32_t, LAYOUT_QUANTITIES_MAX> runs;
    std::array<uint8_t, LAYOUT_QUANTITIES_MAX> run_fixed;
    int32_t one_layout;            // "LAYP.NUPOPT"
    int32_t colour_count;          // "LAYP.NCOLOR"
    float ink_weight;              // "LAYP.INK.INKWTP"
    int32_t ink_count;             // "LAYP.INK.NINKS"
    std::array<zlayink, LAYOUT_INKS_MAX> inks;
    zlayitem** items;              // LAYOUT_ITEMS_MAX slots
    zlaygroup** groups;            // LAYOUT_GROUPS_MAX slots
    zlaydesign** designs;          // LAYOUT_DESIGNS_MAX slots
    std::array<int16_t, LAYOUT_GROUPS_MAX> block_sizes;
    zlayquantity* quantities;
    zlaynest* nests;
    zcostcentre* centres;
    zcostcentre* templates;
    int32_t item_count;
    int32_t group_count;
    int32_t design_count;
    int32_t loaded;
    int32_t computed_quantity;     // -1 none
    int32_t computed_run;          // 0 none
    float default_overrun;
    float default_max_overrun;
    float default_bleed_x;
    float default_bleed_y;
    int32_t use_bleeds;            // "LAY.USEBLD"
    int32_t use_gutters;           // "LAY.USEGUT"
    float margin_left, margin_bottom, margin_right, margin_top;
    float max_width, max_height;
    float min_width, min_height;
    float overrun_width, overrun_height;
    int32_t use_overrun_width, use_overrun_height;
    float margin_across_start, margin_across_end, margin_along_start, margin_along_end;
    float usable_width, usable_length;
    float sheet_width, sheet_length;
    float minimum_width, minimum_length;
    float sheet_area;
    int32_t run;                   // "LAY.RUN"
    float die_cost_m;              // "LAYP.DIE.CMM"
    float die_cost_sqm;            // "LAYP.DIE.CSQM"
    zratetext die_expression;      // "LAYP.DIE.EXP$"
    float board_cost;              // "LAYP.BRDC", per 1000 square metres
    int32_t alignment;             // "LAYP.ALIGN"
    uint8_t grain_across;
    int32_t orientation;           // 1 or 3
    zlayquantity* current_quantity;
    int32_t current_index;         // "LAYMQ.ILAY"
    int32_t shown_index;
    int32_t planning_count;
    std::array<zlayposition*, LAYOUT_WORKLISTS> worklists;
    float* clearances;             // clearance per pair of rule-type codes (owned), count x count
    int32_t clearance_count;       // type codes 0..count-1 have a row and a column
    zlayout* free_next;
};

// ---- Making records

// A fresh record from the free list (or the heap) with every table, count
// and list cleared and computed quantity -1, hung on the document (an
// earlier record of the document is released first).
zlayout* zlayout_new(zdoc_tag* doc);
// The document's record, made when it has none.
zlayout* layout_get(zdoc_tag* doc);
// Marks the current layout entry of a manufacturing document for a rebuild:
// its run figures are computed again the next time they are asked for.
// Other documents, and one without a layout record, are left alone.
void layout_entry_touch(zdoc_tag* doc);
zlaydesign* zlaydesign_new();
zlayitem* zlayitem_new();
zlaygroup* zlaygroup_new();
zcostcentre* zcostcentre_new();
// A quantity layout for the number up, run and sheet size; its one-up set
// holds, for each item group in turn, the next block of one-up numbers.
zlayquantity* zlayquantity_new(zdoc_tag* doc, int number_up, int run, float width, float length);
zlistcell* zlistcell_new(void* value);
zlaynest* zlaynest_new();
zlayposition* zlayposition_new();
// True when one-up n (from 1) is in the quantity layout's set.
bool layquantity_has_oneup(const zlayquantity* q, int n);

// ---- Clearances between rule types

// The clearance the layout keeps between items of the two rule-type codes; 0
// without a layout, for a negative code or a code outside the table.
float layout_clearance(const zlayout* layout, int type_a, int type_b);
// Sets the clearance of the pair (both orders), growing the table to hold
// both codes; negative codes or codes above 32767 are ignored.
void layout_clearance_set(zlayout* layout, int type_a, int type_b, float value);

// ---- Release

// Returns the document's layout record and everything it holds to the free
// lists; nothing without a record.
void zlayout_release(zdoc_tag* doc);
// Returns the pending record of a holder and clears it.
void layout_pending_release(zlayout** holder);
// Quantity layouts, working lists and nests; clears the current quantity layout.
void layout_plan_release(zdoc_tag* doc);
void layout_slots_release(zlayout* layout);
void laydesign_lists_release(zlaydesign* design);
void costcentre_chain_release(zcostcentre** head);
// Frees the text of a rate text and clears its run-dependent flag.
void ratetext_release(zratetext* rate);
void layquantity_chain_release(zlayquantity** head);
void layout_worklists_release(zlayout* layout);
void layposition_chain_release(zlayposition** head);
void laynest_chain_release(zlaynest** head);
void listcell_release(zlistcell** cell);
void listcell_chain_release(zlistcell** head);
// Frees the pooled records to the heap (at the end of the application).
void layout_records_release();

// ---- Tables

// 0..3: makes the record when needed, loads the sheet parameters and builds
// the tables when they are not loaded; 3 when they overflowed; otherwise the
// sheet-parameter result without template cost centres, 2 with them once the
// tables are loaded.
int layout_prepare(zdoc_tag* doc);
// Builds the design and item tables from the embedded designs; 1, or 2 past
// 32 designs or 100 items (the slots filled so far stay).
int layout_tables_build(zdoc_tag* doc);
// Rebuilds the item groups from the items' designs, pair flags and bleeds.
void layout_items_group(zdoc_tag* doc);
// Produced quantities for a run, the surplus leader of every design and the
// designs' produced totals.
void layout_items_apportion(zdoc_tag* doc, int run);
// The index of a design slot; -1 when the design is not in the table.
int layout_design_index(const zlayout* layout, const zlaydesign* design);

// The section node of overlay n of a design (":S" for 0, ":O<n>"); null when
// it does not exist (the lookup's message code is cleared).
zitemtree* overlay_section_find(zdoc_tag* doc, int n);
