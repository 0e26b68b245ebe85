// Quantity planning and the cost estimate of a layout.

#include "kernel/layout/layout_costing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/core/text_routines.h"
#include "kernel/layout/sheet_sections.h"

#include "kernel/geom/item_measure.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/layout_run.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"

// Sums the lengths of the line and Bezier items that a scan of the section yields under the
// class-type filter. The scan starts from the identity transform, so lengths are in the section's
// own coordinates. Items of other kinds are passed over and add nothing.
float section_rule_length(const zitemref* ref)
{
    zseldata filter{};
    filter_for_class_types(false, &filter);
    zscandata* scan = nullptr;
    scan_start(ref, nullptr, 0.005, &filter, 0, xform_identity, 1, &scan);
    double total = 0.0;
    zitem* item = nullptr;
    while (scan && scan_next(&scan, &item)) {
        if (!item) continue;
        if (item->kind == TLINE || item->kind == TBEZIER) total += item_length(item);
        // Each item the scan hands out belongs to this loop, so it is freed whether or not it was
        // counted.
        item_free(&item);
    }
    // The scan was started with a pointer to the filter, so it is ended before the filter's
    // criteria are released.
    if (scan) scan_end(&scan);
    criteria_release(&filter.criteria);
    return static_cast<float>(total);
}

// Counts how often an item stands on the sheet. With several quantities the count is the number-up
// of the shown quantity layout, whatever item is asked for; otherwise the embedded designs are
// walked to find the one owning the slot, and its references in ":L1" are counted. An unknown slot
// gives 0.
int layout_item_oneups(zdoc_tag* doc, int item)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l || item < 0) return 0;
    if (l->quantity_count > 1 && l->quantities) {
        zlayquantity* q = layout_quantity_at(l, l->shown_index);
        return q ? q->number_up : 0;
    }
    // Item slots follow the embedded designs: n print items take n slots.
    int first = 0;
    // Example: designs with 3, 0 and 2 print items take slots 0..2, 3 and 4..5. Item 5 reaches the
    // third design with first = 4 and so reads TYPES.I2.ID. Designs of kind 5 take no slot.
    for (zdoc_tag* d = doc->next; d; d = d->next) {
        if (d->kind == 5) continue;
        int32_t n = 0;
        var_get_int(d, "TYPES.NITEMS", &n);
        // The variable may be undefined, in which case n stays 0 and the design takes one slot;
        // the look-up's message code must not leak to the caller.
        msgcode_clear();
        int slots = n < 1 ? 1 : n;
        if (item < first + slots) {
            int cls = 0;
            if (n > 0) {
                char var[32];
                std::snprintf(var, sizeof var, "TYPES.I%d.ID", item - first + 1);
                cls = var_get_int_trunc(d, var);
                msgcode_clear();
                // A print item without a class id counts as not placed. Going on with 0 would make
                // the same call as for a design that has no print items at all.
                if (cls == 0) return 0;
            }
            return l1_count_design_refs(doc, d->name, cls);
        }
        first += slots;
    }
    return 0;
}

namespace {
// Reads a rate value, with 0 for a missing centre, so callers can pass the result of a failed
// search.
float rv(const zcostcentre* c, int r) { return c ? c->rates[r].value : 0.0f; }

// Cost of q sheets through a centre: make-ready cost, the run time at its
// speed times the cost per hour, and the cost per sheet.
double centre_cost(const zcostcentre* c, double q)
{
    // Example: 10000 sheets at speed 5000 take 2 hours; with a make-ready cost of 50, 100 per hour
    // and 0.01 per sheet the result is 50 + 200 + 100 = 350. A speed of 0 drops the hourly part
    // instead of dividing by it.
    double speed = rv(c, RATE_SPD);
    double time = speed > 0.0 ? q / speed : 0.0;
    return rv(c, RATE_MKRC) + time * rv(c, RATE_COSTH) + q * rv(c, RATE_COSTS);
}

// Type 0 matches a centre of any type. The list order decides which one is first, and callers take
// the sheet count from that centre.
zcostcentre* first_used(zlayout* l, int type)
{
    for (zcostcentre* c = l->centres; c; c = c->next)
        if (c->used && (type == 0 || c->type == type)) return c;
    return nullptr;
}

// The planned size of the current quantity layout is used unless the caller asks for the sheet
// section's size or nothing has been planned yet. The document must have a layout, since it is
// read unchecked.
void sheet_dims(zdoc_tag* doc, bool sheet_section, float* w, float* h)
{
    zlayout* l = doc->layout;
    if (sheet_section || !l->current_quantity) sheet_size_get(doc, w, h);
    else {
        *w = l->current_quantity->sheet_width;
        *h = l->current_quantity->sheet_length;
    }
}
}  // namespace

// The smallest run worth planning: 100 sheets plus the make-ready sheets of the used centres of
// types 1 to 3, leaving out the first of them. With make-ready sheets of 200, 150 and 50 the
// result is 100 + 150 + 50 = 300. Without a layout it is 100.
int layout_min_run(zlayout* l)
{
    if (!l) return 100;
    double sum = 100.0;
    int k = 0;
    for (zcostcentre* c = l->centres; c; c = c->next) {
        if (!c->used || c->type < 1 || c->type > 3) continue;
        if (++k >= 2) sum += rv(c, RATE_MKRS);
    }
    return static_cast<int>(sum);
}

float layout_item_usable(zdoc_tag* doc, int item)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l || item < 0 || item >= l->item_count) return 0.0f;
    // The fit is brought up to date first, so the value read is not left over from an earlier run.
    item_usable_fit(doc, item);
    return l->items[item]->usable;
}

// Brings the shown quantity in line with the current one. Planning is repeated only when the two
// differ; it sets both shown_index and l->run, so the compute at the end works with the run of the
// quantity just planned.
void layout_select_shown(zdoc_tag* doc)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return;
    if (l->quantity_count > 1 && l->shown_index != l->current_index) {
        layout_plan_quantity(doc, false, l->current_index);
        l->computed_run = 0;
    }
    layout_compute_for_run(doc, l->run, l->current_index, true);
}

// Plans quantity p, counted from 1: settles its run and makes it both the shown and the current
// quantity layout. A fixed run is taken as it is; otherwise the run is sought from the items'
// targets. With reset, a run that is too small is first replaced by the minimum run. Bad arguments
// leave the layout unchanged.
void layout_plan_quantity(zdoc_tag* doc, bool reset, int p)
{
    msgcode_clear();
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l || !l->quantities || p < 1 || p > LAYOUT_QUANTITIES_MAX) return;
    zlayquantity* q = layout_quantity_at(l, p);
    if (!q) return;
    l->shown_index = p;
    int d = layout_min_run(l);
    // The minimum run is weighed against this quantity layout's own run: the
    // record's run may still hold the run of the quantity planned before.
    if (reset && ((l->item_count > 0 && l->items[0]->produced < 0.9f) || d >= q->run)) {
        // The run is held both in the quantity layout and in the record's arrays, which count from
        // 0 while p counts from 1. Both copies are written together so that they agree, and the
        // run is left open for the search below.
        q->run = d;
        q->run_fixed = 0;
        l->runs[p - 1] = d;
        l->run_fixed[p - 1] = 0;
        layout_compute_for_run(doc, d, p, false);
    }
    l->run = q->run;
    if (l->quantity_count > 1 && l->item_count > 0) {
        // With several quantities there is one item, and its slot is refilled with the order of
        // the quantity being planned. Example: an order of 10000 with an overrun of 5 percent
        // gives a target of 10500.
        zlayitem* it = l->items[0];
        it->order = l->orders[p - 1];
        it->target = (1.0f + it->overrun / 100.0f) * static_cast<float>(it->order);
        it->produced_before_waste = it->target;
    }
    layout_compute_for_run(doc, l->run, p, true);
    l->current_quantity = q;
    if (q->run_fixed) {
        layout_run_set(doc, p, q->run);
    } else {
        int last_u = -1;
        int last_v = -1;
        // Changing the run can make another item the critical one, so the choice is repeated once.
        // The search stops early when the same pair of items comes out again or when no item still
        // needs anything.
        for (int round = 0; round < 2; ++round) {
            int u = -1;
            int v = -1;
            float best_u = 0.0f;
            float best_v = 0.0f;
            int n = l->quantity_count > 1 ? (l->item_count > 0 ? 1 : 0) : l->item_count;
            for (int i = 0; i < n; ++i) {
                zlayitem* it = l->items[i];
                // Earlier production already covers this item's target, so it must not drive the
                // run; this also keeps the division by dd below away from zero.
                if (it->target - static_cast<float>(it->previous) <= LAYOUT_TOLERANCE) continue;
                float f = it->produced;
                float dd = it->target - static_cast<float>(it->previous);
                // The most that may still be made of the item: the order with its maximum overrun,
                // less what was made before.
                float g = (1.0f + it->max_overrun / 100.0f) * static_cast<float>(it->order) -
                          static_cast<float>(it->previous);
                // u becomes the item furthest behind its target, the one with the lowest ratio of
                // produced to needed. v becomes the item closest to its maximum, the one with the
                // highest ratio.
                float ru = f / dd;
                if (u < 0 || ru < best_u) {
                    u = i;
                    best_u = ru;
                }
                if (g > 0.0f && (v < 0 || f / g > best_v)) {
                    v = i;
                    best_v = f / g;
                }
            }
            if (u < 0 || (u == last_u && v == last_v)) break;
            last_u = u;
            last_v = v;
            zlayitem* it;
            float candidate;
            // Running up to v's maximum is chosen only if u still reaches its target then.
            // Example: one item with 5000 produced, 10500 needed and 11000 allowed has ratios
            // 0.476 and 0.455, so the run is made for 11000. With several items, one near its
            // maximum can make best_v the larger, and u's target decides.
            if (l->optimise_max && v >= 0 && best_v < best_u) {
                it = l->items[v];
                candidate = static_cast<float>(static_cast<int32_t>(
                    (1.0f + it->max_overrun / 100.0f) * static_cast<float>(it->order) - static_cast<float>(it->previous) + 0.9f));
                layout_run_for_target(doc, v, candidate);
            } else {
                it = l->items[u];
                // Adding 0.9 before the cut to a whole number rounds up, but ignores fractions
                // below about a tenth: 10500.3 becomes 10501, while 10500.05 stays 10500.
                candidate = static_cast<float>(
                    static_cast<int32_t>(it->target - static_cast<float>(it->previous) + 0.9f));
                layout_run_for_target(doc, u, candidate);
            }
            if (l->quantity_count > 1) {
                // The run found is kept for this quantity and marked as fixed in the record's
                // arrays; the quantity layout's own run_fixed is not touched here.
                l->runs[p - 1] = l->run;
                l->run_fixed[p - 1] = 1;
            }
        }
    }
    items_usable_fit(doc);
}

void layout_set_current(zdoc_tag* doc, int index)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return;
    // The index has to be stored first, because layout_select_shown compares it with the shown
    // index to decide whether to plan.
    l->current_index = index;
    layout_select_shown(doc);
}

// Clears the fixed mark, so the next layout_plan_quantity on this quantity layout searches for a
// run instead of keeping the old one. Returns the quantity layout concerned, or null when none is
// current.
zlayquantity* layout_release_fixed_run(zdoc_tag* doc)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l || !l->current_quantity) return nullptr;
    l->current_quantity->run_fixed = 0;
    return l->current_quantity;
}

// With several quantities the length is worked out from the plan: the first design's rule length
// times the number-up, so 12 up at 850 gives 10200. Otherwise the rules actually placed in ":L1"
// are measured.
float layout_rule_length(zdoc_tag* doc)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (l && l->quantity_count > 1 && l->quantities && l->design_count > 0) {
        zlayquantity* q = layout_quantity_at(l, l->shown_index);
        return q ? static_cast<float>(q->number_up) * l->designs[0]->rule_length : 0.0f;
    }
    zitemtree* l1 = l1_section(doc);
    // A missing ":L1" simply means a length of 0 here, so the look-up's message code is dropped.
    msgcode_clear();
    if (!l1) return 0.0f;
    zitemref ref;
    itemref_init(doc, l1, &ref);
    return section_rule_length(&ref);
}

float layout_board_cost(zdoc_tag* doc, int* sheets)
{
    *sheets = 0;
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return 0.0f;
    zcostcentre* c = first_used(l, 0);
    // The board must cover the make-ready sheets as well as the run of the first used centre;
    // adding 0.5 rounds to the nearest sheet. Without a used centre both the count and the cost
    // are 0.
    if (c) *sheets = static_cast<int>(static_cast<float>(c->quantity) + rv(c, RATE_MKRS) + 0.5f);
    float w = 0.0f;
    float h = 0.0f;
    sheet_dims(doc, false, &w, &h);
    // Example: 2000 sheets of 1000 by 700 give 1400 after the division by 1e6, and a board cost of
    // 500 makes that 700. Working in double keeps the large product from losing digits.
    return static_cast<float>(static_cast<double>(w) * h * *sheets / 1e6 * l->board_cost / 1000.0);
}

// Adds three parts: the rule length times its rate, the sheet area over 1e6 times its rate, and
// the value of the die expression. The rule length counts one sheet's rules, so the size of the
// run does not enter the first two.
float layout_die_cost(zdoc_tag* doc)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    sheet_dims(doc, false, &w, &h);
    float expr = ratetext_eval(doc, nullptr, &l->die_expression, 0, true);
    return l->die_cost_m * layout_rule_length(doc) + l->die_cost_sqm * w * h / 1e6f + expr;
}

void layout_ink_figures(zdoc_tag* doc, int ink, float* weight, float* cost, float* ink_weight)
{
    *weight = *cost = *ink_weight = 0.0f;
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l || ink < 0 || ink >= LAYOUT_INKS_MAX || ink >= l->ink_count) return;
    const zlayink& k = l->inks[ink];
    *ink_weight = k.ink_weight;
    // The sheets come from the first used centre of type 2. Without one, weight and cost stay 0,
    // though the ink's own weight figure has already been handed out.
    zcostcentre* c = first_used(l, 2);
    if (!c) return;
    double sheets = c->quantity + rv(c, RATE_MKRS);
    // Example: 2000 sheets with a net one-up area of 500000, an ink weight of 1.5 and a coverage
    // of 40 give 1000 * 1.5 * 40 / 100000 = 0.6; at a cost of 20 that is 12.
    double w = sheets * layout_net_oneup_area(doc) / 1e6 * k.ink_weight * k.coverage / 100000.0;
    *weight = static_cast<float>(w);
    *cost = static_cast<float>(w * k.cost);
}

void layout_ink_totals(zdoc_tag* doc, float* weight, float* cost)
{
    *weight = *cost = 0.0f;
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return;
    for (int i = 0; i < l->ink_count && i < LAYOUT_INKS_MAX; ++i) {
        float w, c, k;
        layout_ink_figures(doc, i, &w, &c, &k);
        *weight += w;
        *cost += c;
    }
}

// Centres count from 1 and unused ones count too, so a number stays with its centre when the used
// flag changes. A number below 1 or past the end gives null.
zcostcentre* costcentre_find(zlayout* l, int n)
{
    zcostcentre* c = l ? l->centres : nullptr;
    for (int i = 1; c && i < n; ++i) c = c->next;
    return n >= 1 ? c : nullptr;
}

// Follows the chain of sub-centres; sub 0 is the centre itself, and a chain that is too short
// gives null.
zcostcentre* costcentre_find_sub(zlayout* l, int n, int sub)
{
    zcostcentre* c = costcentre_find(l, n);
    for (int i = 0; c && i < sub; ++i) c = c->sub;
    return c;
}

float costcentre_value(zdoc_tag* doc, int sub, const char* name)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return 0.0f;
    // The first centre with the name decides. If its chain has fewer than sub links the result is
    // 0, and later centres of the same name are not tried.
    for (zcostcentre* c = l->centres; c; c = c->next) {
        if (!str_equal_nocase(c->name, name)) continue;
        zcostcentre* s = c;
        for (int i = 0; s && i < sub; ++i) s = s->sub;
        return s ? s->value : 0.0f;
    }
    return 0.0f;
}

// Fills the LAYOUT_TOTALS figures of the cost estimate, so t must have room for that many. All are
// zeroed first, and figures that do not apply stay 0. The shown quantity is selected and the
// usable quantities are fitted before any sum, because the sums read both.
void layout_totals(zdoc_tag* doc, bool sheet_section, float* t)
{
    for (int i = 0; i < LAYOUT_TOTALS; ++i) t[i] = 0.0f;
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return;
    layout_select_shown(doc);
    items_usable_fit(doc);
    bool detailed = (l->costing_flags & 1) != 0;
    // A layout planned for several quantities is costed as its first design
    // and first item: the counts the sums below run over are 1 there.
    const bool several = l->quantity_count > 1;
    const int design_count = several ? std::min(l->design_count, 1) : l->design_count;
    const int item_count = several ? std::min(l->item_count, 1) : l->item_count;

    double cost1 = 0.0;
    double cost2 = 0.0;
    zcostcentre* first_type[3] = {nullptr, nullptr, nullptr};
    for (zcostcentre* c = l->centres; c; c = c->next) {
        if (!c->used) continue;
        // This pass depends on the order of the list: it ends at the first used centre whose type
        // is above 3.
        if (c->type > 3) break;
        if ((c->type == 1 || c->type == 2) && !first_type[c->type]) {
            first_type[c->type] = c;
            // The first used centre of type 2 fills t[0] to t[5], that of type 1 fills t[6] to
            // t[11]. Both blocks have the same layout.
            int base = c->type == 2 ? 0 : 6;
            double speed = rv(c, RATE_SPD);
            double run_time = speed > 0.0 ? c->quantity / speed : 0.0;
            t[base + 0] = rv(c, RATE_MKRT);
            t[base + 1] = static_cast<float>(static_cast<int32_t>(rv(c, RATE_MKRS)));
            // A run time too short to matter shows a speed of 0, as if the centre had not run.
            t[base + 2] = run_time < 0.005 ? 0.0f : static_cast<float>(speed);
            t[base + 3] = static_cast<float>(c->quantity);
            t[base + 4] = static_cast<float>(run_time);
            t[base + 5] = rv(c, RATE_COSTH);
            (c->type == 2 ? cost2 : cost1) = centre_cost(c, c->quantity);
        }
    }
    t[12] = layout_rule_length(doc);
    float w = 0.0f;
    float h = 0.0f;
    sheet_dims(doc, sheet_section, &w, &h);
    t[15] = w;
    t[16] = h;
    int gross = 0;
    zcostcentre* first = first_used(l, 0);
    // Rounded in the same way as in layout_board_cost, so both arrive at the same number of board
    // sheets.
    if (first) gross = static_cast<int>(static_cast<float>(first->quantity) + rv(first, RATE_MKRS) + 0.5f);
    double area = static_cast<double>(w) * h;
    double board_area = gross * area / 1e6;
    t[18] = static_cast<float>(board_area);
    t[23] = layout_die_cost(doc);
    t[26] = static_cast<float>(l->board_cost * board_area / 1000.0);
    if (detailed) {
        float wt;
        float ic;
        layout_ink_totals(doc, &wt, &ic);
        t[27] = ic;
    }
    double net = layout_net_oneup_area(doc);
    // The share of the sheet not covered by one-ups: a sheet of 700000 with 560000 covered gives
    // 20 percent.
    t[19] = area > 0.0 ? static_cast<float>((area - net) * 100.0 / area) : 0.0f;

    // Make-ready sheets: those of the sheet-based centres, and the per-design
    // centres' shares weighted by each design's outline area.
    double c_sheets = 0.0;
    double design_share = 0.0;
    for (zcostcentre* c = l->centres; c; c = c->next) {
        if (!c->used) continue;
        if (c->type <= 3) c_sheets += rv(c, RATE_MKRS);
        else if (c->type == CENTRE_PER_DESIGN) {
            int d = 0;
            // Sub-centres and designs run in parallel, sub-centre d belonging to design d, so an
            // unused sub-centre is skipped but still counted.
            for (zcostcentre* s = c; s && d < design_count; s = s->sub, ++d)
                if (s->used) design_share += rv(s, RATE_MKRS) * l->designs[d]->outline_area;
        }
    }
    // The total is raised to the make-ready sheets when these are more. The board area was taken
    // before this, so t[18] and t[26] still rest on the first centre's count.
    if (c_sheets > gross) gross = static_cast<int>(c_sheets);
    t[17] = static_cast<float>(gross);
    t[20] = (gross > 0 && area > 0.0) ? static_cast<float>((c_sheets * area + design_share) * 100.0 / (gross * area))
                                      : 0.0f;
    double usable_area = 0.0;
    double excess_area = 0.0;
    for (int i = 0; i < item_count; ++i) {
        zlayitem* it = l->items[i];
        float oa = it->design ? it->design->outline_area : 0.0f;
        usable_area += it->usable * oa;
        excess_area += it->excess * oa;
    }
    // The factor 10000 undoes the division by 1e6 and turns the quotient into a percentage.
    // Example: 2000 sheets of 700000 give a board area of 1400 and big_l = 14000000; 8000 usable
    // pieces of 140000 make 80, so t[22] is 20.
    double big_l = board_area * 10000.0;
    if (big_l > 0.1) {
        t[22] = static_cast<float>(100.0 - usable_area / big_l);
        t[21] = static_cast<float>(excess_area / big_l);
    }
    double cost3 = 0.0;
    double per = 0.0;
    for (zcostcentre* c = l->centres; c; c = c->next) {
        if (!c->used) continue;
        if (c->type == 3) cost3 += centre_cost(c, c->quantity);
        if (!detailed) continue;
        if (c->type == CENTRE_PER_DESIGN) {
            int d = 0;
            for (zcostcentre* s = c; s && d < design_count; s = s->sub, ++d) {
                if (!s->used) continue;
                int items = 0;
                double q = 0.0;
                for (int i = 0; i < item_count; ++i)
                    if (l->items[i]->design == l->designs[d]) {
                        ++items;
                        // The quantities per item are kept at the head centre c, while the rates
                        // come from the design's own sub-centre s.
                        q += c->item_quantities[i];
                    }
                if (items == 0) continue;
                double speed = rv(s, RATE_SPD);
                // The design's first item pays the full make-ready cost and each further one the
                // additional rate, so three items cost RATE_MKRC + 2 * RATE_MKRCA. The time and
                // per-sheet parts use the items' quantities together.
                per += rv(s, RATE_MKRC) + (items - 1) * rv(s, RATE_MKRCA) +
                       (speed > 0.0 ? q / speed * rv(s, RATE_COSTH) : 0.0) + q * rv(s, RATE_COSTS);
            }
        } else if (c->type == CENTRE_PER_ITEM) {
            for (zcostcentre* s = c; s; s = s->sub) {
                if (s->used) per += centre_cost(s, s->quantity);
                // Only the first item is costed when there are several quantities, so the chain
                // ends after its first sub-centre.
                if (several) break;
            }
        }
    }
    t[24] = static_cast<float>(cost1);
    t[25] = static_cast<float>(cost2);
    t[14] = static_cast<float>(per);
    // t[13] leaves out the per-design and per-item costs, which are in t[14]; t[28] is both
    // together. Without detailed costing t[27] and t[14] are 0, so the two sums agree.
    t[13] = static_cast<float>(t[26] + t[23] + t[27] + cost2 + cost1 + cost3);
    t[28] = t[13] + t[14];
}

// Returns 1 with all outputs zeroed for an item out of range, otherwise 0. The usable quantity is
// read as it was last fitted; unlike layout_item_usable, nothing is recomputed here.
int layout_item_info(zdoc_tag* doc, int item, float* overrun, float* maximum, float* usable, float* percent,
                     int* excess)
{
    *overrun = *maximum = *usable = *percent = 0.0f;
    *excess = 0;
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l || item < 0 || item >= l->item_count) return 1;
    const zlayitem* it = l->items[item];
    *overrun = it->overrun;
    *maximum = it->max_overrun;
    *usable = it->usable;
    *percent = it->order > LAYOUT_TOLERANCE ? it->usable * 100.0f / static_cast<float>(it->order) : 0.0f;
    *excess = it->excess;
    return 0;
}

int layout_item_order(zdoc_tag* doc, int item, int* previous, int* on, int* order)
{
    *previous = *on = *order = 0;
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l || item < 0 || item >= l->item_count) return 1;
    const zlayitem* it = l->items[item];
    *previous = it->previous;
    *on = it->on;
    *order = it->order;
    return 0;
}

int layout_quantity_info(zdoc_tag* doc, int quantity, int* order, float* usable, float* percent, int* run,
                         int* number_up)
{
    *order = *run = *number_up = 0;
    *usable = *percent = 0.0f;
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l || quantity < 1 || quantity > l->quantity_count) return 1;
    *order = l->quantity_count > 1 ? l->orders[quantity - 1] : (l->item_count > 0 ? l->items[0]->order : 0);
    // A quantity without a planned layout of its own falls back to the record's run and to the
    // one-ups actually placed.
    zlayquantity* q = layout_quantity_at(l, quantity);
    *run = q ? q->run : l->run;
    *number_up = q ? q->number_up : l1_count_oneups(doc);
    if (l->item_count > 0) *usable = l->items[0]->usable;
    *percent = *order > 0 ? *usable * 100.0f / static_cast<float>(*order) : 0.0f;
    return 0;
}

int layout_ink_info(zdoc_tag* doc, int ink, char* name, float* cost, float* coverage, float* ink_weight)
{
    name[0] = '\0';
    *cost = *coverage = *ink_weight = 0.0f;
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l || ink < 0 || ink >= LAYOUT_INKS_MAX || ink >= l->ink_count) return 1;
    const zlayink& k = l->inks[ink];
    // The whole fixed-length field is copied, so the caller's buffer must hold LAYINK_NAME_LEN
    // bytes.
    std::memcpy(name, k.name, LAYINK_NAME_LEN);
    *cost = k.cost;
    *coverage = k.coverage;
    *ink_weight = k.ink_weight;
    return 0;
}

namespace {
void report_clear(zlayreportline* line) { *line = zlayreportline{}; }

void report_name(zlayreportline* line, const char* name)
{
    // Longer names are cut to the field and stay terminated; a null name becomes an empty one.
    std::snprintf(line->name, sizeof line->name, "%s", name ? name : "");
}

// The usable quantity the centre lines are costed against: the items'
// usable quantities together (the first item's with several quantities).
double layout_usable_total(const zlayout* l)
{
    double u = 0.0;
    for (int i = 0; i < l->item_count; ++i) {
        u += l->items[i]->usable;
        if (l->quantity_count > 1) break;
    }
    return u;
}

// Example: a cost of 350 over 10000 usable pieces is 35 per thousand. Next to no usable quantity
// gives 0 instead of a huge figure.
float per_thousand(double cost, double usable) { return usable > 0.005 ? static_cast<float>(cost * 1000.0 / usable) : 0.0f; }
}  // namespace

// Fills one line of the cost report. With n = 0, kind picks a material line: 0 for board, 1 for
// ink, 2 for the die; otherwise n is the centre's number, counted from 1. Returns 1 with the line
// cleared when there is nothing to report.
int layout_centre_line(zdoc_tag* doc, int sub, int kind, int n, zlayreportline* line)
{
    report_clear(line);
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return 1;
    double usable = layout_usable_total(l);
    if (n == 0) {
        double cost = 0.0;
        switch (kind) {
        case 0: {
            std::vector<char> name(4097, '\0');
            if (!var_get_string(doc, "BRD$", name.data())) name[0] = '\0';
            msgcode_clear();
            report_name(line, name.data());
            int sheets = 0;
            cost = layout_board_cost(doc, &sheets);
            line->quantity = static_cast<float>(sheets);
            break;
        }
        case 1: {
            float weight = 0.0f;
            float ink = 0.0f;
            layout_ink_totals(doc, &weight, &ink);
            line->quantity = weight;
            cost = ink;
            break;
        }
        case 2:
            line->quantity = layout_rule_length(doc);
            cost = layout_die_cost(doc);
            break;
        default:
            return 1;
        }
        line->cost = static_cast<float>(cost);
        line->per_thousand = per_thousand(cost, usable);
        return 0;
    }
    zcostcentre* head = costcentre_find(l, n);
    // Only centres split per design or per item have their sub-centres reported; for the other
    // types sub is ignored and the centre itself is used. The name always comes from the head of
    // the chain.
    zcostcentre* c = costcentre_find_sub(l, n, head && head->type >= CENTRE_PER_DESIGN ? sub : 0);
    if (!head || !c) return 1;
    report_name(line, head->name);
    double q = c->quantity;
    double speed = rv(c, RATE_SPD);
    // An unused centre keeps its rates and quantity on the line, but costs nothing.
    double cost = c->used ? centre_cost(c, q) : 0.0;
    line->makeready_time = rv(c, RATE_MKRT);
    line->makeready_cost = rv(c, RATE_MKRC);
    line->quantity = static_cast<float>(q);
    line->speed = static_cast<float>(speed);
    line->run_time = speed > 0.0 ? static_cast<float>(q / speed) : 0.0f;
    line->cost = static_cast<float>(cost);
    line->per_thousand = per_thousand(cost, usable);
    return 0;
}

// Fills the report line of one item, or of one quantity when there are several; then i indexes the
// orders, and the item is the first one. The cost is the item's share of the common sheet costs
// plus its own per-design and per-item costs.
int layout_design_line(zdoc_tag* doc, int i, zlayreportline* line)
{
    report_clear(line);
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l || i < 0) return 1;
    bool several = l->quantity_count > 1;
    if (several ? i >= l->quantity_count || l->item_count < 1 : i >= l->item_count) return 1;
    int slot = several ? 0 : i;
    zlayitem* it = l->items[slot];
    if (several) {
        char name[COSTCENTRE_REPORT_NAME_LEN];
        // The quantities share one item name, so the number is added from 1: i = 2 gives the name
        // followed by 3.
        std::snprintf(name, sizeof name, "%s %d", it->name, i + 1);
        report_name(line, name);
    } else {
        report_name(line, it->name);
    }
    double order = several ? l->orders[i] : it->order;
    double usable = it->usable;
    line->quantity = static_cast<float>(order);
    line->usable = static_cast<float>(usable);
    line->usable_percent = order > 0.005 ? static_cast<float>(usable * 100.0 / order) : 0.0f;
    int oneups = layout_item_oneups(doc, slot);
    // An item that is not on the sheet still reports its order and usable quantity, but carries no
    // cost.
    if (oneups <= 0) return 0;

    // The item's share of everything the sheets carry.
    double b = 1.0;
    // Items share the sheet costs by area: 4 one-ups of 50000 on a net area of 800000 carry 0.25.
    // With several quantities that do not share one layout, the item bears everything and the
    // share stays 1.
    if (!several || l->one_layout) {
        double net = layout_net_oneup_area(doc);
        double area = it->design ? std::fabs(it->design->outline_area) : 0.0;
        b = net > 0.0 ? oneups * area / std::fabs(net) : 0.0;
    }
    float ink_weight = 0.0f;
    float ink = 0.0f;
    if (l->costing_flags & 1) layout_ink_totals(doc, &ink_weight, &ink);
    int sheets = 0;
    double board = layout_board_cost(doc, &sheets);
    double total = (layout_die_cost(doc) + board + ink) * b;
    double mkrt = 0.0;
    double mkrc = 0.0;
    int design = it->design ? layout_design_index(l, it->design) : -1;
    for (zcostcentre* c = l->centres; c; c = c->next) {
        if (!c->used) continue;
        if (c->type >= 1 && c->type <= 3) {
            // These centres work on whole sheets carrying all the items, so cost and make-ready
            // are both scaled by the share.
            total += centre_cost(c, c->quantity) * b;
            mkrt += rv(c, RATE_MKRT) * b;
            mkrc += rv(c, RATE_MKRC) * b;
        } else if (c->type == CENTRE_PER_DESIGN && design >= 0) {
            zcostcentre* s = c;
            for (int k = 0; s && k < design; ++k) s = s->sub;
            if (!s || !s->used) continue;
            // Only the surplus leader is charged the full make-ready rates; the other items pay
            // the additional ones. layout_totals divides the charge in the same way, with one full
            // rate per design.
            bool leader = it->surplus_leader != 0;
            double t = rv(s, leader ? RATE_MKRT : RATE_MKRTA);
            double m = rv(s, leader ? RATE_MKRC : RATE_MKRCA);
            double q = c->item_quantities[slot];
            double speed = rv(s, RATE_SPD);
            total += m + (speed > 0.0 ? q / speed * rv(s, RATE_COSTH) : 0.0) + q * rv(s, RATE_COSTS);
            mkrt += t;
            mkrc += m;
        } else if (c->type == CENTRE_PER_ITEM) {
            zcostcentre* s = c;
            for (int k = 0; s && k < slot; ++k) s = s->sub;
            if (!s || !s->used) continue;
            // A per-item centre's sub-centre belongs to this item alone, so its cost is added in
            // full, without the share.
            total += centre_cost(s, s->quantity);
            mkrt += rv(s, RATE_MKRT);
            mkrc += rv(s, RATE_MKRC);
        }
    }
    line->makeready_time = static_cast<float>(mkrt);
    line->makeready_cost = static_cast<float>(mkrc);
    line->cost = static_cast<float>(total);
    line->per_thousand = per_thousand(total, usable);
    return 0;
}
