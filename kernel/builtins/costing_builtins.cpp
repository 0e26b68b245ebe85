// Layout and costing builtins. The quantity, ink and cost-centre operands
// come from the layout context (layout_operands.h); the figures from the
// layout record and the costing routines of kernel/layout. A failure sets
// "UIDVAL" and leaves 0 (an empty text for the text builtins) in place of
// the arguments, unless the builtin's own rule says otherwise.

#include "kernel/builtins/costing_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "kernel/builtins/builtin_operands.h"
#include "kernel/builtins/value_stack.h"
#include "kernel/builtins/design_measure.h"
#include "kernel/builtins/layout_operands.h"
#include "kernel/layout/layout_costing.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"
#include "kernel/runtime/level.h"

namespace {

// Below the largest int, so the cast in top_int is defined for whatever passes the test.
constexpr float INDEX_LIMIT = 1e9f;
// Longest name builtin_pvar looks up; a longer one gives 0.
constexpr int PVAR_NAME_MAX = 6;

// value_top is the index of the top real itself, not of the next free slot. The reference names
// that slot only until the stack moves: after drop() a new call is needed. Callers first make sure
// that a real is there.
float& top()
{
    return zstate->value_stack[static_cast<size_t>(zstate->value_top)];
}

// Does not test for an empty stack; vstack_check_reals has to have passed for the reals being
// dropped.
void drop()
{
    --zstate->value_top;
}

// The top real truncated to an integer (0 for a value too large).
int top_int()
{
    const float x = top();
    // Truncation is toward zero: 2.9 gives 2 and -0.5 gives 0. A NaN fails the comparison and so
    // gives 0 as well.
    return std::fabs(x) < INDEX_LIMIT ? static_cast<int>(x) : 0;
}

// Replaces one real only. A builtin with two arguments has to drop the upper one first, so that a
// single 0 is left for both.
void fail_zero()
{
    msgcode_set("UIDVAL");
    top() = 0.0f;
}


// Pops the top text into buffer (TEXT_AREA_LEN + 1 bytes), zero-terminated.
bool pop_text(char* buffer, int* length)
{
    // The text is copied before it is popped. If the copy sets a code, the stack is left as it was
    // and the caller just returns.
    vstack_copy_text(buffer, length);
    if (!msgcode_ok())
        return false;
    textstack_pop();
    buffer[*length] = '\0';
    return true;
}

// Runs a costing routine that may compile and run code with the I-code
// writer's current page kept.
template <typename F>
void page_kept(F f)
{
    // f returns nothing, so results leave through captured variables, as failed and line do in
    // builtin_item_cost.
    std::unique_ptr<zicodepagekeep> keep(new zicodepagekeep);
    icode_page_keep(keep.get());
    f();
    icode_page_restore(keep.get());
}

// The print item of the context's run (slot from 0).
int run_item_slot()
{
    // printitem_index counts from 1 and 0 means none is set, so both 0 and 1 lead to run 0, and 3
    // leads to run 2.
    const int run = zstate->printitem_index > 0 ? zstate->printitem_index - 1 : 0;
    return printitem_index_of(run);
}

}  // namespace

// Checks the quantity argument but leaves it on the stack, so the caller can still read it with
// top_int and then overwrite it with the result. On false the code is set and the stack is final,
// and the caller has only to return.
bool quantity_taken()
{
    if (!vstack_check_reals(1))
        return false;
    if (quantity_operand() < 0) {
        fail_zero();
        return false;
    }
    return true;
}

// ---- Inks

void builtin_ink(int number)
{
    const bool text = number == 122;
    if (!vstack_check_reals(1))
        return;
    const int n = ink_index_check();
    // Inks count from 1. A rejected number leaves l null, so the test of l below covers both a bad
    // ink and a missing record.
    const zlayout* l = n > 0 ? layout_context_record() : nullptr;
    if (text) {
        // The argument is a real and the result a text, so the real is removed here instead of
        // being overwritten.
        drop();
        if (l == nullptr) {
            msgcode_set("UIDVAL");
            vstack_push_text("", 0);
            return;
        }
        const char* name = l->inks[static_cast<size_t>(n - 1)].name;
        // The length is bounded because a name may fill its whole field with no terminating zero.
        vstack_push_text(name, static_cast<int>(strnlen(name, LAYINK_NAME_LEN)));
        return;
    }
    if (l == nullptr) {
        fail_zero();
        return;
    }
    const zlayink& ink = l->inks[static_cast<size_t>(n - 1)];
    top() = number == 120 ? ink.cost : ink.coverage;
}

void builtin_ink_quantity(int number)
{
    if (!vstack_check_reals(2))
        return;
    // The quantity lies on top of the ink number. It is read and dropped first, so that
    // ink_index_check runs with the ink number on top and the result overwrites that slot.
    const int run = quantity_operand();
    drop();
    const int n = run >= 0 ? ink_index_check() : -1;
    if (n < 0) {
        fail_zero();
        return;
    }
    float weight = 0.0f, cost = 0.0f, ink_weight = 0.0f;
    // The costing routine counts inks from 0, the argument from 1.
    layout_ink_figures(layout_context_doc_get(), n - 1, &weight, &cost, &ink_weight);
    top() = number == 125 ? weight : cost;
}

void builtin_inktotwt(int)
{
    if (!quantity_taken())
        return;
    float weight = 0.0f, cost = 0.0f;
    layout_ink_totals(layout_context_doc_get(), &weight, &cost);
    top() = weight;
}

// ---- Print items

void builtin_item_cost(int number)
{
    if (!quantity_taken())
        return;
    const int q = top_int();
    // A quantity of 2 or more names a print item directly: 3 is slot 2. With 1 or less the item of
    // the context's run is taken.
    const int slot = q >= 2 ? q - 1 : run_item_slot();
    zlayreportline line{};
    int failed = 1;
    page_kept([&] { failed = layout_design_line(layout_context_doc_get(), slot, &line); });
    if (failed) {
        fail_zero();
        return;
    }
    top() = number == 135 ? line.per_thousand : line.cost;
}

void builtin_item_count(int number)
{
    if (!quantity_taken())
        return;
    const int q = top_int();
    zdoc_tag* doc = layout_context_doc_get();
    const zlayout* l = layout_context_record();
    const int slot = run_item_slot();
    float overrun = 0.0f, maximum = 0.0f, usable = 0.0f, percent = 0.0f;
    int excess = 0;
    switch (number) {
    case 137:  // ITEMDEL
        // A failure gives 0 here without setting "UIDVAL".
        top() = layout_item_info(doc, slot, &overrun, &maximum, &usable, &percent, &excess) == 0 ? usable : 0.0f;
        return;
    case 140: {  // ITEMORD
        // With a cost centre in the context, or fewer than two quantities, the order is worked out
        // for the print item. Otherwise it is looked up among the layout's orders.
        if (zstate->costcentre_index > 0 || l->quantity_count < 2) {
            int previous = 0, on = 0, order = 0;
            layout_item_order(doc, slot, &previous, &on, &order);
            top() = static_cast<float>(order);
        } else {
            // The argument picks the order, counted from 1; 0 or less means the current one. A
            // number outside the table gives 0 without a code.
            const int k = q >= 1 ? q : l->current_index;
            top() = k >= 1 && k <= LAYOUT_QUANTITIES_MAX ? static_cast<float>(l->orders[static_cast<size_t>(k - 1)])
                                                         : 0.0f;
        }
        return;
    }
    default: {  // ITEMYIELD
        // With several quantities the yield belongs to the quantity, otherwise to the print item.
        // percent starts at 0, which is the answer if the call fills nothing in.
        if (l->quantity_count < 2) {
            layout_item_info(doc, slot, &overrun, &maximum, &usable, &percent, &excess);
        } else {
            int order = 0, run = 0, up = 0;
            layout_quantity_info(doc, q >= 1 ? q : l->current_index, &order, &usable, &percent, &run, &up);
        }
        top() = percent;
        return;
    }
    }
}

// ---- Cost centres

void builtin_makeready(int number)
{
    if (!vstack_check_reals(2))
        return;
    // Only the sign of run matters here: it tells whether the quantity is valid. The drop leaves
    // the lower argument's slot for the rate.
    const int run = quantity_operand();
    drop();
    const zcostcentre* c = run >= 0 ? costcentre_of_context() : nullptr;
    if (c == nullptr) {
        fail_zero();
        return;
    }
    const int rate = number == 168 ? RATE_MKRC : number == 169 ? RATE_MKRS : RATE_MKRT;
    top() = c->rates[static_cast<size_t>(rate)].value;
}

void builtin_run_figure(int number)
{
    if (!vstack_check_reals(2))
        return;
    const int run = quantity_operand();
    drop();
    const int n = top_int();
    // The centre is only tested for existence; layout_centre_line is given the run and n and finds
    // its figures from those.
    if (run < 0 || costcentre_of_context() == nullptr) {
        fail_zero();
        return;
    }
    zlayreportline line{};
    int failed = 1;
    // The page is kept because costing the line may compile and run code while the calling code is
    // still executing.
    page_kept([&] { failed = layout_centre_line(layout_context_doc_get(), run, 0, n, &line); });
    if (failed) {
        fail_zero();
        return;
    }
    top() = number == 220 ? line.quantity : number == 221 ? line.speed : line.run_time;
}

void builtin_runwaste(int)
{
    if (!vstack_check_reals(1))
        return;
    const zcostcentre* c = costcentre_of_context();
    if (c == nullptr) {
        fail_zero();
        return;
    }
    top() = c->rates[RATE_RUNW].value;
}

void builtin_centre(int number)
{
    if (!vstack_check_reals(1))
        return;
    const zcostcentre* c = costcentre_of_context();
    if (c == nullptr) {
        fail_zero();
        return;
    }
    switch (number) {
    case 67: top() = c->rates[RATE_COSTH].value; break;
    case 71: top() = c->rates[RATE_COSTS].value; break;
    default: top() = static_cast<float>(c->type); break;
    }
}

void builtin_ccname(int)
{
    if (!vstack_check_reals(1))
        return;
    // The centre is looked up while the argument is still on the stack, and only then is the
    // argument dropped. A missing centre gives an empty text and, unlike in builtin_centre, no
    // "UIDVAL".
    const zcostcentre* c = costcentre_of_context();
    drop();
    if (c == nullptr) {
        vstack_push_text("", 0);
        return;
    }
    vstack_push_text(c->name, static_cast<int>(strnlen(c->name, COSTCENTRE_NAME_LEN)));
}

// ---- Totals

void builtin_totals(int number)
{
    if (!quantity_taken())
        return;
    zdoc_tag* doc = layout_context_doc_get();
    float t[LAYOUT_TOTALS];
    layout_totals(doc, false, t);
    // Millimetres per document unit; a unit of zero or less counts as 1. A rule length of 254 in a
    // document with unit 25.4 comes out as 10.
    const float unit = doc->unit > 0.0f ? doc->unit : 1.0f;
    switch (number) {
    case 187: top() = t[17]; break;              // NUMSHEETS
    case 219: top() = t[12] / unit; break;       // RULELENQ
    case 62: top() = t[26]; break;               // COSTBOARD
    case 65: top() = t[23]; break;               // COSTDIE
    case 66: top() = t[24]; break;               // COSTDIEC
    case 68: top() = t[27]; break;               // COSTINK
    case 69: top() = t[14]; break;               // COSTITEMS
    case 70: top() = t[25]; break;               // COSTPRINT
    case 72: top() = t[13]; break;               // COSTSHT
    case 73: top() = t[28]; break;               // COSTTOT
    case 34:                                     // BOARDAREA
        // The total is in square metres and becomes square millimetres, or square inches for every
        // unit other than 1: 2 gives 2000000 or about 3100. The product is formed in double
        // because it outgrows a float's exact digits.
        top() = static_cast<float>(static_cast<double>(t[18]) * 1e6 / (unit == 1.0f ? 1.0 : 645.16));
        break;
    default: {                                   // BOARDWT
        float w = 0.0f;
        // The code is put back after the read, so a document without WGHARA gives a weight of 0
        // and no failure.
        const zmsgcode kept = zstate->msgcode;
        var_get_real(doc, "WGHARA", &w);
        zstate->msgcode = kept;
        const float per_area = unit == 1.0f ? w / 1000.0f : w * 4.882427734375f;
        // With unit 1, a WGHARA of 300 and an area total of 2000 give 0.3 * 2000 / 1000 = 0.6.
        top() = per_area * t[18] / 1000.0f;
        break;
    }
    }
}

void builtin_nup(int)
{
    if (!quantity_taken())
        return;
    const zlayout* l = layout_context_record();
    top() = l && l->current_quantity ? static_cast<float>(l->current_quantity->number_up) : 0.0f;
}

void builtin_pvar(int)
{
    char name[TEXT_AREA_LEN + 1];
    int length = 0;
    if (!pop_text(name, &length))
        return;
    zdoc_tag* doc = zstate->layout_context_doc;
    float value = 0.0f;
    // A name that is too long, or a missing layout, gives 0 and sets no code here.
    if (length < PVAR_NAME_MAX + 1 && doc != nullptr && layout_context_record() != nullptr) {
        // costcentre_index counts from 1, with 0 for none, which falls back to run 0.
        const int run = zstate->costcentre_index > 0 ? zstate->costcentre_index - 1 : 0;
        value = costcentre_value(doc, run, name);
    }
    vstack_push_real(value);
}

// ---- One-ups, stripping classes and creases

void builtin_numberup(int)
{
    if (!vstack_check_reals(1))
        return;
    const int k = top_int();
    zdoc_tag* doc = current_doc_get();
    zitemtree* l1 = doc ? l1_section(doc) : nullptr;
    zdoc_tag* target = nullptr;
    if (k > 0) {
        target = doc;
        // A positive k steps k documents on from the current one, so 2 is the second after it.
        // Running off the end leaves target null, which gives 0 below.
        for (int i = 0; i < k && target; ++i)
            target = target->next;
    } else if (k < 0) {
        target = doc;
    }
    // Drops any code the lookups above have left: a missing L1 section is answered with 0, not
    // with a failure.
    msgcode_clear();
    if (l1 == nullptr || (k > 0 && target == nullptr)) {
        top() = 0.0f;
        return;
    }
    int count = 0;
    // For k = 0 the target is null and placements of any document count. Otherwise target is set,
    // since a null doc also means a null l1 and has returned already.
    section_entries_each(l1, [&](zitemtree* node) {
        if (node->first > L1_LINE_LIMIT)
            return false;
        if (node->header && node->header->placement && node->header->placement->doc &&
            (k == 0 || node->header->placement->doc == target))
            ++count;
        return true;
    });
    top() = static_cast<float>(count);
}

void builtin_stripclass(int number)
{
    if (!vstack_check_reals(1))
        return;
    const int k = top_int();
    const zmstripclasses* list = mstrip_class_list_get();
    // The position in the class list counts from 1; a null list makes every position invalid.
    const bool ok = list != nullptr && k >= 1 && k <= list->count;
    if (number == 229) {
        if (!ok)
            fail_zero();
        else
            top() = static_cast<float>(list->sections[static_cast<size_t>(k - 1)]);
        return;
    }
    drop();
    if (!ok) {
        msgcode_set("UIDVAL");
        vstack_push_text("", 0);
        return;
    }
    char var[32];
    // Class numbers are offset by 700 in the variable names: class 701 reads STCOM.C1.W$.
    std::snprintf(var, sizeof var, "STCOM.C%d.W$", list->classes[static_cast<size_t>(k - 1)] - 700);
    char text[TEXT_AREA_LEN + 2] = {0};
    const zmsgcode kept = zstate->msgcode;
    const int found = var_get_string(current_doc_get(), var, text);
    if (!found || !msgcode_ok()) {
        // Whatever code the lookup left is discarded and "UIDVAL" reported in its place. The
        // buffer is emptied too, so no partial text is pushed.
        zstate->msgcode = kept;
        msgcode_set("UIDVAL");
        text[0] = '\0';
    }
    vstack_push_text(text, static_cast<int>(std::strlen(text)));
}

void builtin_scncount(int)
{
    char name[TEXT_AREA_LEN + 1];
    int length = 0;
    if (!pop_text(name, &length))
        return;
    const zmsgcode kept = zstate->msgcode;
    const int cls = stripping_class_by_name(current_doc_get(), name, length);
    const zmstripclasses* list = cls > 0 ? mstrip_class_list_get() : nullptr;
    // The code is restored whether or not the class was found, so an unknown name is answered with
    // 0 and no failure.
    zstate->msgcode = kept;
    int count = 0;
    // The loop does not stop at a match: if a class were listed twice, the last entry would count.
    for (int i = 0; list && i < list->count; ++i)
        if (list->classes[static_cast<size_t>(i)] == cls)
            count = list->sections[static_cast<size_t>(i)];
    vstack_push_real(static_cast<float>(count));
}

namespace {

// The document's GRAIN as seen from the current side, the code kept.
int grain_view(zdoc_tag* doc)
{
    const zmsgcode kept = zstate->msgcode;
    const float g = doc ? doc_grain_view(doc) : 0.0f;
    zstate->msgcode = kept;
    return static_cast<int>(g);
}

}  // namespace

void builtin_ncumes(int)
{
    if (!vstack_check_reals(1))
        return;
    const int side = top_int();
    zdoc_tag* doc = current_doc_get();
    int d = 0;
    // Sides 1 and 2 fix the direction. Other values follow the grain, with 4 the opposite of the
    // rest: for a grain of 1, side 3 gives d = 1 and side 4 gives d = 0, and for another grain the
    // reverse.
    if (side == 1)
        d = 0;
    else if (side == 2)
        d = 1;
    else
        d = (grain_view(doc) == 1) != (side == 4) ? 1 : 0;
    float positions[CREASE_POSITIONS_MAX];
    const int count = doc ? crease_positions(doc, d == 1, false, positions) : 0;
    // Counts the gaps between positions, so 4 positions give 3; none or one gives 0, not a
    // negative number.
    top() = static_cast<float>(std::max(count - 1, 0));
}

void builtin_cumeval(int)
{
    if (!vstack_check_reals(2))
        return;
    // The index, on top, counts from 0; the mode lies beneath it and its slot takes the result.
    const int i = top_int();
    drop();
    const int m = top_int();
    zdoc_tag* doc = current_doc_get();
    float side = 0.0f;
    if (doc) {
        // If SIDE cannot be read, side stays 0 and is treated as not negative, and no code is left
        // behind.
        const zmsgcode kept = zstate->msgcode;
        var_get_real(doc, "SIDE", &side);
        zstate->msgcode = kept;
    }
    const bool grain1 = grain_view(doc) == 1;
    bool x = false, reverse = false;
    // Modes of 2 or less share the first case and those of 8 or more the last, so no mode is
    // refused.
    switch (m <= 2 ? 2 : std::min(m, 8)) {
    // Modes 1 and 2 run opposite ways, and a negative SIDE swaps them: mode 1 is reversed for SIDE
    // -1, mode 2 for SIDE 1.
    case 2: x = false; reverse = (m == 1) == (side < 0.0f); break;
    case 3: x = true; reverse = true; break;
    case 4: x = true; reverse = false; break;
    // Modes 5 and 6 take the x direction when the grain is 1, and SIDE decides which of them is
    // reversed. Modes 7 and 8 take the other direction, with a fixed sense.
    case 5: x = grain1; reverse = side >= 0.0f; break;
    case 6: x = grain1; reverse = side < 0.0f; break;
    case 7: x = !grain1; reverse = true; break;
    default: x = !grain1; reverse = false; break;
    }
    float positions[CREASE_POSITIONS_MAX];
    const int count = doc ? crease_positions(doc, x, reverse, positions) : 0;
    // Without a document count is 0 and every index fails here, which is why doc can be used below
    // without a test.
    if (i < 0 || i >= count) {
        fail_zero();
        return;
    }
    const float unit = doc->unit > 0.0f ? doc->unit : 1.0f;
    top() = positions[i] / unit;
}

// ---- Areas and the design being costed

void builtin_aream(int)
{
    if (!vstack_check_reals(1))
        return;
    const int m = top_int();
    zdoc_tag* doc = current_doc_get();
    float area = 0.0f, less = 0.0f;
    // The layout's own one-up areas come first. Only if there are none is the design measured,
    // with a freshly initialised filter that has to be reset afterwards.
    if (!layout_oneup_areas(doc, &area, &less)) {
        zseldata filter{};
        filter_init(&filter);
        design_area_measure(doc, &filter, zstate->printitem_index, &area, &less);
        filter_reset(&filter);
    }
    // Any argument other than 0 selects the second figure.
    top() = m == 0 ? area : less;
}

void builtin_desvar(int)
{
    char name[TEXT_AREA_LEN + 1];
    int length = 0;
    if (!pop_text(name, &length))
        return;
    zdoc_tag* layout = zstate->layout_context_doc;
    const zlayout* l = layout ? layout->layout : nullptr;
    // With no print item in the context the index is 0 and the slot -1, which the range test
    // rejects, so the result is 0.
    const int slot = zstate->printitem_index - 1;
    zdoc_tag* design = nullptr;
    if (l && l->items && slot >= 0 && slot < l->item_count && slot < LAYOUT_ITEMS_MAX && l->items[slot] &&
        l->items[slot]->design)
        design = l->items[slot]->design->doc;
    float value = 0.0f;
    // The code is not kept around this read, so one set by var_get_real stays for the caller,
    // although a value is still pushed.
    if (design)
        var_get_real(design, name, &value);
    vstack_push_real(value);
}
