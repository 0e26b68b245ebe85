// Quantity planning and the cost estimate of a layout: the run chosen for
// each order quantity, the rule lengths, board, die and ink costs, and the
// totals and report lines that the builtins hand to programs.

#pragma once

struct zdoc_tag;
struct zitemref;
struct zlayquantity;

// Total length of the rule lines, arcs and beziers below the reference.
float section_rule_length(const zitemref* ref);
// Number of one-ups of item slot i (from 0): with several quantities the
// number up of the shown quantity layout, otherwise the one-ups under "L1"
// that place the item's design with the item's id (all of them for a design
// without print items); 0 for an item id of 0.
int layout_item_oneups(zdoc_tag* doc, int item);

struct zlayout;
struct zcostcentre;

constexpr int LAYOUT_TOTALS = 29;
constexpr int COSTCENTRE_REPORT_NAME_LEN = 260;

// 100 plus the make-ready sheets of the used sheet-based centres from the
// second on.
int layout_min_run(zlayout* layout);
// Item i's usable quantity after fitting it to the maximum over-run.
float layout_item_usable(zdoc_tag* doc, int item);
// With several quantities, plans the current one when another is shown;
// then computes for the run and the current index.
void layout_select_shown(zdoc_tag* doc);
// Chooses the run of quantity p (from 1); with reset a layout that produced
// nothing yet starts from the minimum run.
void layout_plan_quantity(zdoc_tag* doc, bool reset, int quantity);
// Sets the current layout index and selects it.
void layout_set_current(zdoc_tag* doc, int index);
// Clears the run-fixed flag of the current quantity layout and returns it.
zlayquantity* layout_release_fixed_run(zdoc_tag* doc);
// Die rule length: the number up times the first design's rule length with
// several quantities, else the rule length of ":L1".
float layout_rule_length(zdoc_tag* doc);
// Board cost of the gross sheets (given out) and die cost.
float layout_board_cost(zdoc_tag* doc, int* sheets);
float layout_die_cost(zdoc_tag* doc);
// Ink weight and cost over all inks; of ink i (0..9).
void layout_ink_totals(zdoc_tag* doc, float* weight, float* cost);
void layout_ink_figures(zdoc_tag* doc, int ink, float* weight, float* cost, float* ink_weight);
// The centre at list position n (from 1) and its sub-record s (0 the head).
zcostcentre* costcentre_find(zlayout* layout, int n);
zcostcentre* costcentre_find_sub(zlayout* layout, int n, int sub);
// Value of the centre named so (its sub-record s); 0 when there is none.
float costcentre_value(zdoc_tag* doc, int sub, const char* name);
// The layout totals (LAYOUT_TOTALS floats; 1 and 17 hold whole numbers).
void layout_totals(zdoc_tag* doc, bool sheet_section, float* totals);

// Item i's over-run, maximum, usable quantity, usable percent of the order
// (0 for an order of 0.005 or less) and excess; 1 without that item, else 0.
int layout_item_info(zdoc_tag* doc, int item, float* overrun, float* maximum, float* usable, float* percent,
                     int* excess);
// Item i's previous quantity, on flag and order; 1 without that item.
int layout_item_order(zdoc_tag* doc, int item, int* previous, int* on, int* order);
// Quantity q (from 1): its order, the first item's usable quantity and
// percent, the run and the number up; 1 without that quantity.
int layout_quantity_info(zdoc_tag* doc, int quantity, int* order, float* usable, float* percent, int* run,
                         int* number_up);
// Ink i (0..9): name (52 bytes), cost, coverage and ink weight; 1 without it.
int layout_ink_info(zdoc_tag* doc, int ink, char* name, float* cost, float* coverage, float* ink_weight);

// One line of the cost report: a centre (or the board, ink or die) or a
// design's print item. Fields a kind of line does not fill stay 0.
struct zlayreportline {
    char name[COSTCENTRE_REPORT_NAME_LEN];  // zero-terminated
    float makeready_time;
    float makeready_cost;
    float quantity;        // centre: sheets or pieces through it; item: order
    float usable;          // item: usable quantity
    float usable_percent;  // item: usable percent of the order
    float speed;
    float run_time;
    float cost;
    float per_thousand;    // cost per 1000 usable
};

// The report line of centre n (from 1; its sub-record `sub` for a per-design
// or per-item centre), or with n 0 the board (kind 0, named by "BRD$"), ink
// (1) or die (2) line. 1 without such a centre or kind, else 0.
int layout_centre_line(zdoc_tag* doc, int sub, int kind, int n, zlayreportline* line);
// The report line of item slot i (from 0); with several quantities of
// quantity i + 1 for the first item. Its share of the sheet costs follows
// its one-ups' area; per-design and per-item centres add its own costs.
// 1 without such an item or quantity, else 0.
int layout_design_line(zdoc_tag* doc, int i, zlayreportline* line);
