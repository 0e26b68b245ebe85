// Special-rule expansion: the decision per item, the chain rule, the
// expansion modes, the repeat count and start offset along a chain, and the
// dispatch by kind to the shapes. State lives in the scan record between
// calls; a call without an item flushes what is pending.

#include "kernel/ruletypes/special_expand.h"

#include <cmath>

#include "kernel/contour/chain_offset.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/ruletypes/ruletype_labels.h"
#include "kernel/model/scan.h"
#include "kernel/core/zstate.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/special_shapes.h"
#include "kernel/ruletypes/zipper_shape.h"

// Turns lines with rule-type codes into the pieces they stand for, working on a stream of items.
// special_rule_try_expand takes one item at a time, compares it with what the scan record holds
// about the previous one, and then adds it to the pending chain, shapes it at once or hands it
// back. special_rule_expand takes a finished chain out of the scan, works out the pattern's
// offsets over its whole length and picks the shape by kind. A chain is laid when a later item
// ends it, so after the last item a call with a null item is needed to get the final chain out.
zsamplesettings sample_settings{};

namespace {

constexpr ztransform_tag identity_xform{0, 0, 1, 0, 0, 1};
// As the cosine of an angle, 0.95 lets directions differ by about 18 degrees and still count as
// running on.
constexpr float joint_dot = 0.95f;
constexpr float joint_reach = 0.79375f;   // a third line this near a joint splits the chain
constexpr float period_min = 0.1f;

bool is_user_code(int16_t t)
{
    return t >= RULETYPE_USER_FIRST && t <= RULETYPE_USER_LAST;
}

bool wave_like(const zruletype* e)
{
    return e->kind == RTK_WAVE || e->kind == RTK_ZIGZAG || e->kind == RTK_SCALLOP;
}

// Unlinks the item while it is recoded, because itemchain_set_gen_type works on a whole chain and
// would otherwise recode the items behind it as well.
void set_gen_code(zdoc_tag* doc, zitem* it)
{
    zitem* rest = it->link;
    it->link = nullptr;
    itemchain_set_gen_type(doc, it);
    it->link = rest;
}

// The sample setting a chain consults; -1 for none.
int sample_setting_index(const zruletype* e)
{
    if (wave_like(e)) return 19;
    if (e->kind != RTK_PLAIN && e->kind != RTK_COMPOSITE) return -1;
    switch (e->gentp) {
    case 3: return 0;
    case 4: case 15: return 6;
    case 5: return 2;
    case 6: return 3;
    case 7: return 9;
    default:
        // Codes 251 to 256 map to entries 20 to 25, so 253 reads entry 22, which stays inside the
        // 27 tool settings.
        if (e->gentp >= 251 && e->gentp <= 256) return 20 + (e->gentp - 251);
        return -1;
    }
}

int16_t sample_code(int v)
{
    switch (v) {
    case 0: return 2;
    case 1: return 8;
    case 2: return 121;
    case 3: return 128;
    case 4: case 5: case 6: case 7: return static_cast<int16_t>(124 + (v - 4));
    case 11: return 215;
    case 12: return 223;
    // Zero means that the setting names no code; lay_sample_item then chooses one from the rule
    // itself.
    default: return 0;
    }
}

// Start and end offsets of plain and composite chains; false when the period
// is too short to lay (the chain then only takes its generation code).
bool chain_offsets(const zruletype* e, float s, float M, int* land_end, float* f_out, float* g_out)
{
    const bool composite = e->kind == RTK_COMPOSITE;
    // F is the cut and E the gap, both unscaled, while K is the scaled period. For a composite, p1
    // holds E and F is the rest of the period, so F + E is the period again.
    const float F = composite ? e->period - e->p1.real : e->p1.real;
    const float E = composite ? e->p1.real : e->p2.real;
    const float R = F + E;
    const float K = e->period * s;
    if (!(K > geom_tol) || !(R > geom_tol)) return false;
    *land_end = composite ? (e->p1.real <= geom_tol ? 1 : 0) : e->p3.half[1];
    double b = e->land * s;
    double J;
    // A negative land is first brought within one period: with K = 8, a land of -19 becomes -3. J
    // then places a cut that is already under way at the line's end: for cut 6 and gap 2, J = 2 +
    // 3 - 8 = -3, so that cut ends 3 along the line.
    if (b < 0.0) {
        const double floor_to = geom_tol - K;
        if (b <= floor_to) b += (std::floor((floor_to - b) / K) + 1.0) * K;
        J = E * s - b - K;
    } else {
        J = b;
    }
    double f = 0.0, g = 0.0;
    switch (*land_end) {
    case 1:
        f = J;
        break;
    case 3:
        f = e->p4.real * s;
        g = J;
        break;
    // The pattern is fixed at the far end and f is worked back from there. With cut 6, gap 2, land
    // 3 and M = 53: N = 53 - 48 - 3 = 2 and f = 4, so the sixth cut runs from 44 to 50 and leaves
    // the land of 3.
    case 2: {
        g = J;
        double N = M - std::floor(M / K) * K - J;
        if (N < 0.0) N += std::ceil(-N / K) * K;
        f = E * s + N;
        if (f >= K) f -= K;
        break;
    }
    default: {
        // Centres n cuts on the chain. With cut 6, gap 2, land 3 and M = 50: n = trunc(38.005 / 8)
        // + 1 = 5 and f = (50 - 40 + 2) / 2 = 6. The n cuts span n * R - E, which is why one gap
        // is added back.
        double n;
        if (b >= 0.0) n = std::trunc(((M - 2.0 * b) / s - F + geom_tol) / R) + 1.0;
        else n = std::trunc(((M + 2.0 * b) / s - F + geom_tol) / R) + 2.0;
        f = (M - n * s * R + E * s) / 2.0;
        // trunc goes towards zero, so a chain too short for both lands still gets n = 1. With M =
        // 10 and land 3, f comes to 2, less than the land, and moves on to 6; g is then 4, and f +
        // g use up the whole line.
        if (b > 0.0 && f < b - geom_tol) f += K / 2.0;
        // g is the blank at the end beyond the last gap: f = 6 with a gap of 2 gives g = 4.
        if (f >= E * s) g = f - E * s;
        break;
    }
    }
    if (composite) f = K - E * s + f;
    *f_out = static_cast<float>(f);
    *g_out = static_cast<float>(g);
    return true;
}

// Lays every item of the chain with the pattern; the chain is consumed.
zitem* lay_chain(zscandata* scan, const zruletype* e, int mode, zitem* chain, int land_end, float land,
                 float f, float g, int16_t gap_code)
{
    zitem* out = nullptr;
    int index = 0;
    while (chain) {
        zitem* it = chain;
        // The next item is read before the link is cleared, since the repeat call replaces the
        // item with its pieces. A chain of one item gets both SR_FIRST and SR_LAST.
        chain = it->link;
        it->link = nullptr;
        int fl = 0;
        if (index == 0) fl |= SR_FIRST;
        if (!chain) fl |= SR_LAST;
        // f goes in by address so that the pattern's position carries over a joint: a cut stopped
        // at the end of one line runs on at the start of the next. The end blank g applies to the
        // last item alone.
        special_rule_repeat_item(scan, e, mode, fl, land_end, land, &f, (fl & SR_LAST) ? g : 0.0f,
                                 gap_code, &it, chain);
        itemlist_concat(it, &out);
        ++index;
    }
    return out;
}

// One item laid under the sample-table settings (mode 104).
zitem* lay_sample_item(zscandata* scan, const zruletype* e, zitem* it, const zitem* next, int fl,
                       int land_end, float land, float* f, float g, int16_t gap_code, int v, int16_t c)
{
    const int16_t gaptp = e->kind == RTK_PLAIN ? e->p3.half[0] : 0;
    // In this case the cuts are kept and the stretches between them are filled with pieces of the
    // whole line's code.
    const bool fill_case = e->gentp == 6 && gaptp == 0 && v == 9;
    zitem* whole = nullptr;
    if (v != 9 || fill_case) {
        // The copy has to be made before the item is laid, because laying consumes it. It stands
        // in for the pattern when the pieces are dropped.
        whole = item_copy(it);
        int16_t code = c;
        if (code == 0) {
            if (e->kind == RTK_COMPOSITE) {
                float best = -1.0f;
                // Takes the code of the longest pattern element with a code above 1. The
                // comparison is strict, so the first of equal lengths wins.
                for (const zitem* u = e->pattern; u; u = u->link)
                    if (u->type > 1 && item_length(u) > best) {
                        best = item_length(u);
                        code = u->type;
                    }
            } else {
                code = e->gentp < 251 ? 2 : gaptp;
            }
        }
        whole->type = code;
    }
    zitem* pieces = it;
    special_rule_repeat_item(scan, e, SR_MODE_SAMPLE, fl, land_end, land, f, (fl & SR_LAST) ? g : 0.0f,
                             gap_code, &pieces, next);
    if (fill_case && whole) {
        itemlist_fill_gaps(whole, &pieces);
        item_free(&whole);
    }
    // Sorts the pieces into three lists so that cuts and creases can be kept or dropped
    // separately. Cutting codes are merged on the way: 1 becomes 3, and 4 and 15 become 7.
    zitem* cuts = nullptr;
    zitem* creases = nullptr;
    zitem* others = nullptr;
    while (pieces) {
        zitem* p = pieces;
        pieces = p->link;
        p->link = nullptr;
        switch (p->type) {
        case 1: case 3:
            p->type = 3;
            p->line = 32767;
            itemlist_append(&cuts, p);
            break;
        case 4: case 7: case 15:
            if (wave_like(e) && p->type == 4 && v != 9 && whole) item_free(&whole);
            p->type = 7;
            p->line = 32767;
            itemlist_append(&cuts, p);
            break;
        case 9:
            p->line = 32767;
            itemlist_append(&cuts, p);
            break;
        case 2:
            itemlist_append(&creases, p);
            break;
        default:
            itemlist_append(&others, p);
            break;
        }
    }
    // Setting 9 keeps the cuts, and so does 10 unless the rule is wave-like. A wave under setting
    // 10 loses its pieces here and comes out as one straight line of code 1.
    if (v < 9 || v == 11 || v == 12 || (wave_like(e) && v == 10)) itemlist_free(&cuts);
    if (v != 9) {
        if (e->kind == RTK_COMPOSITE && cuts && creases && whole) {
            itemlist_join_through_gaps(cuts, &creases);
            item_free(&whole);
        } else {
            itemlist_free(&creases);
            creases = whole;
            whole = nullptr;
        }
    }
    if (whole) item_free(&whole);
    zitem* out = creases;
    itemlist_concat(others, &out);
    itemlist_concat(cuts, &out);
    return out;
}

// An offset copy of a chain to the left of travel by d.
zitem* chain_offset_left(zdoc_tag* doc, const zitem* chain, float d, int16_t code)
{
    (void)doc;
    zitem* copy = itemlist_copy(chain);
    // chain_offset_auto counts the other way, hence the minus sign: a d of 1.5 on a line running
    // along +x gives a copy at y = 1.5. The source chain is left to the caller.
    chain_offset_auto(-d, OFFSET_CORNER_EXTEND, &copy);
    itemlist_fill_type(copy, code);
    return copy;
}

}  // namespace

// Only lines and beziers carry rule-type codes: a text's or dimension's
// type field is its font code and stays as it is.
void itemlist_set_gen_types(zdoc_tag* doc, zitem* list)
{
    for (zitem* it = list; it; it = it->link) {
        if (!is_user_code(it->type) || !item_is_curve(it)) continue;
        const zruletype* e = doc ? rule_type_find(doc, it->type) : nullptr;
        it->type = e ? e->gentp : 1;
    }
}

void special_rule_cache_reset(zscandata* scan)
{
    if (!scan) return;
    zdoc_tag* doc = scan->doc;
    for (zdoc_tag* d = doc ? doc_chain_head(doc) : nullptr; d; d = d->next) ruletypes_table_free(d);
    // A document without a chain head is not reached by the loop, so its table is freed on its
    // own.
    if (doc && !doc_chain_head(doc)) ruletypes_table_free(doc);
    // A point this far out matches no real start point, so the next item cannot continue an
    // earlier one. The pending chain itself is not touched here.
    scan->last_end = {1e10f, 1e10f};
    scan->last_type = 0;
    scan->last_tangent = {0.0f, 0.0f};
    scan->sr_phase = 0.0f;
}

// Compares the item with last_start, last_end and last_tangent, so it must run before
// scan_note_item replaces them with the item's own values.
bool special_rule_chain_breaks(zscandata* scan, const zitem* item)
{
    zcoord_tag start, end;
    item_start_point(item, &start);
    item_end_point(item, &end);
    if (!point_same(&start, &scan->last_end)) return true;
    zcoord_tag t;
    item_dir_at_param(item, 0.0f, &t);
    const float dot = t.x * scan->last_tangent.x + t.y * scan->last_tangent.y;
    const zruletype* e = rule_type_find(scan->sr_doc ? scan->sr_doc : scan->doc, item->type);
    // A side bevel tolerates nearly every turn; its chain breaks only where the line almost
    // doubles back. Other kinds break at a turn of more than about 18 degrees.
    const float limit = e && e->kind == RTK_SIDE_BEVEL ? -joint_dot : joint_dot;
    if (dot < limit) return true;
    if (!scan->level) return false;
    // A third line meeting the joint at an angle splits the chain.
    const float r = joint_reach / std::fabs(scan_scale(scan));
    zscandata* sub = nullptr;
    scan_start(&scan->start, nullptr, r, nullptr, 0, scan->default_placement, 1, &sub);
    if (!sub) {
        // A failed search counts as no third line. The message is cleared because
        // special_rule_try_expand checks msgcode_ok afterwards and would stop on it.
        msgcode_clear();
        return false;
    }
    scan_clip_point(start, r, sub);
    bool breaks = false;
    zitem* w = nullptr;
    while (!breaks && scan_next(&sub, &w)) {
        if (!w) continue;
        if (item_is_curve(w) && w->type != 220 && w->type != 221) {
            zcoord_tag a, b;
            item_start_point(w, &a);
            item_end_point(w, &b);
            // The search also finds the two lines that form the joint. They are recognised by
            // their end points in either order, since a line may be stored running the other way.
            const bool is_current = (point_same(&a, &start) && point_same(&b, &end)) ||
                                    (point_same(&b, &start) && point_same(&a, &end));
            const bool is_previous = (point_same(&a, &scan->last_start) && point_same(&b, &scan->last_end)) ||
                                     (point_same(&b, &scan->last_start) && point_same(&a, &scan->last_end));
            const bool near_a = point_within(&a, &start, r);
            const bool near_b = point_within(&b, &start, r);
            if (!is_current && !is_previous && (near_a || near_b)) {
                zcoord_tag u;
                item_dir_at_param(w, near_a ? 0.0f : 1.0f, &u);
                // The absolute value makes the third line's own direction irrelevant. One lying
                // along the item does not split the chain; one at a right angle gives 0 and does.
                if (std::fabs(u.x * t.x + u.y * t.y) < joint_dot) breaks = true;
            }
        }
        item_free(&w);
    }
    if (w) item_free(&w);
    if (sub) scan_end(&sub);
    return breaks;
}

void special_rule_expand(zdoc_tag* doc, zscandata* scan, int mode, zitem** out, int label_mode,
                         zitem** labels)
{
    zitem* chain = scan->sr_chain;
    // The scan gives up the chain at once, so each return below leaves nothing pending; from here
    // on this function must output or free it.
    scan->sr_chain = nullptr;
    if (!chain) return;
    // The chain may come from another document than the caller's current one, and its codes have
    // to be looked up where they were defined.
    if (scan->sr_doc) doc = scan->sr_doc;
    itemlist_beziers_to_arcs(doc, &chain);
    const zruletype* e = chain ? rule_type_find(doc, chain->type) : nullptr;
    if (!e) {
        itemlist_free(&chain);
        return;
    }
    if (label_mode != 0) {
        zitem* made = ruletype_labels_make(label_mode, doc, scan, &chain);
        if (made != nullptr && labels != nullptr) {
            zitem* tail = made;
            while (tail->link != nullptr) tail = tail->link;
            tail->link = *labels;
            *labels = made;
        } else {
            itemlist_free(&made);
        }
        if (chain == nullptr) return;
        // Labels only: the lines stand for their generation codes.
        if (zdispfmt != nullptr && zdispfmt->label_flag != 0) {
            itemchain_set_gen_type(doc, chain);
            itemlist_concat(chain, out);
            return;
        }
    }
    const float s = scan_scale(scan);
    int v = -1;
    int16_t c = 0;
    if (mode == SR_MODE_SAMPLE) {
        const int idx = sample_setting_index(e);
        if (idx >= 0) {
            v = sample_settings.tool[idx];
            c = sample_code(v);
            if (v == 8) {
                itemlist_free(&chain);
                return;
            }
            // For a plain rule, setting 10 depends on the unscaled cut length: cuts above the
            // threshold are kept as under setting 9, while shorter ones go on with code 0.
            if (v == 10) {
                if (wave_like(e)) {
                    c = 1;
                } else {
                    c = 0;
                    if (e->kind == RTK_PLAIN && e->p1.real > sample_settings.threshold + geom_tol) v = 9;
                }
            }
        }
    }
    zitem* result = nullptr;
    int land_end = -1;
    float land = 0.0f, f = 0.0f, g = 0.0f;
    int16_t gap_code = 0;
    if (e->kind == RTK_PLAIN || e->kind == RTK_COMPOSITE) {
        // Measured over the whole chain, so two collinear lines of 25 get the same cuts as one
        // line of 50, apart from the split at the joint.
        const float M = itemlist_length(chain);
        if (!chain_offsets(e, s, M, &land_end, &f, &g)) {
            // A period of nothing: the chain stands for its generation code.
            itemchain_set_gen_type(doc, chain);
            itemlist_concat(chain, out);
            return;
        }
        const float K = e->period * s;
        // Moves the start back to a period boundary at or before the chain's start, giving a value
        // above -K and at most 0: f = 6 with K = 8 gives -2. The check below catches a rounding
        // error above 0.
        scan->sr_phase = static_cast<float>(f - std::ceil(f / K) * K);
        if (scan->sr_phase > 0.0f) scan->sr_phase = 0.0f;
        if (e->kind == RTK_PLAIN) {
            land = e->land * s;
            gap_code = e->p3.half[0];
        } else {
            // A composite takes its start from sr_phase alone, so f and g are cleared.
            f = 0.0f;
            g = 0.0f;
        }
    }
    const float w = e->width;
    const bool notch_like = e->kind == RTK_SIDE_BEVEL || e->kind == RTK_NOTCH || e->kind == RTK_RECOMP;
    // With a width of about 0 there is nothing to offset, and the rule falls through to be laid
    // like the rest.
    if (notch_like && std::fabs(w) > geom_tol) {
        const bool vertical = (e->kind == RTK_NOTCH && e->p2.half[0] == 0) || e->kind == RTK_RECOMP;
        if (vertical) {
            itemlist_fill_type(chain, e->p3.half[0] ? 8 : 2);
            if (mode != SR_MODE_SAMPLE) {
                const int16_t code = e->kind == RTK_RECOMP ? 206 : 19;
                result = chain_offset_left(doc, chain, w * s, code);
                itemlist_concat(chain_offset_left(doc, chain, -w * s, code), &result);
            }
        } else {
            itemlist_fill_type(chain, 1);
            // A mirrored placement swaps left and right, so the width is negated to keep the
            // offset line on the same side once placed. The two-sided case above is symmetric and
            // needs no such step.
            const float d = scan_is_mirrored(scan) ? -w * s : w * s;
            result = chain_offset_left(doc, chain, d, 19);
        }
        itemlist_concat(chain, &result);
    } else if (e->kind == RTK_TEAR_TAPE) {
        itemlist_fill_type(chain, 260);
        result = chain;
    } else if (e->kind == RTK_EDGE_BAND) {
        itemlist_fill_type(chain, 1);
        zitem* copy = itemlist_copy(chain);
        itemlist_fill_type(copy, 261);
        result = chain;
        itemlist_concat(copy, &result);
    } else if (e->kind == RTK_ZIPPER) {
        zipper_shape(scan, e, &chain);
        result = chain;
    } else if (v >= 0) {
        // Reached by plain, composite and wave-like rules, the kinds that have a sample setting.
        // It walks the chain as lay_chain does, but each item goes through the sorting by code.
        int index = 0;
        while (chain) {
            zitem* it = chain;
            chain = it->link;
            it->link = nullptr;
            int fl = (index++ == 0 ? SR_FIRST : 0) | (chain ? 0 : SR_LAST);
            itemlist_concat(lay_sample_item(scan, e, it, chain, fl, land_end, land, &f, g, gap_code, v, c),
                            &result);
        }
    } else {
        result = lay_chain(scan, e, mode, chain, land_end, land, f, g, gap_code);
    }
    itemlist_flat_arcs_to_lines(result);
    itemlist_concat(result, out);
}

zitem* special_rule_try_expand(zdoc_tag* doc, zscandata* scan, int mode, bool tack_only, zitem** item,
                               bool* expanded, int label_mode, zitem** labels)
{
    zitem* out = nullptr;
    zitem* it = item ? *item : nullptr;
    if (expanded) *expanded = false;
    const bool user = it && item_is_curve(it) && is_user_code(it->type);
    if (user) {
        const zruletype* e = rule_type_find(doc, it->type);
        // Burning expands side bevels alone. SR_MODE_KEEP passes this test as well, but expand is
        // then false, so the line comes back with its rule code instead of being recoded.
        const bool asks = mode == SR_MODE_BURN ? (e && e->kind == RTK_SIDE_BEVEL) : mode >= SR_MODE_EXPAND;
        const bool level_limited = e && e->kind >= 1 && e->kind <= 9 && scan->expand_level >= 2;
        if (e && !level_limited && asks) {
            // With labels wanted, each item forms a chain of its own. Otherwise it must match the
            // pending chain in document, code and position.
            const bool continues = scan->sr_chain && scan->sr_doc == doc && it->type == scan->last_type &&
                                   label_mode == 0 && !special_rule_chain_breaks(scan, it);
            if (!continues) special_rule_expand(doc, scan, mode, &out, label_mode, labels);
            // On a message the item stays in *item and still belongs to the caller.
            if (!msgcode_ok()) return out;
            scan_note_item(scan, it);
            bool expand = mode != SR_MODE_KEEP && e->kind != RTK_INCOMPLETE &&
                          !(e->kind == RTK_NOTCH && e->gentp == RULETYPE_GEN_NONE);
            if (tack_only && e->kind != RTK_TACK_BRIDGE) expand = false;
            if (expand) {
                zcoord_tag a, b;
                item_start_point(it, &a);
                item_end_point(it, &b);
                // Both tests are needed: a full circle also starts and ends at one point, but it
                // has a length and is expanded.
                if (point_same(&a, &b) && item_length(it) < geom_tol) expand = false;
            }
            // Tack bridges are shaped one by one and do not join a chain. What is pending goes out
            // first to keep the output in input order.
            if (expand && e->kind == RTK_TACK_BRIDGE) {
                special_rule_expand(doc, scan, mode, &out, label_mode, labels);
                zitem* shaped = it;
                tack_bridge_shape(mode, scan, &shaped, e);
                itemlist_concat(shaped, &out);
                *item = nullptr;
                if (expanded) *expanded = true;
                return out;
            }
            // Plain rules are exempt because chain_offsets checks their period later. A zipper
            // with a period of 0.05 ends here, and its line is handed back with the generation
            // code.
            if (expand && e->kind != RTK_PLAIN && !(e->period >= period_min)) {
                set_gen_code(doc, it);
                return out;
            }
            if (expand) {
                itemlist_append(&scan->sr_chain, it);
                // Set only after the flush above, which still needed the document of the previous
                // chain.
                scan->sr_doc = doc;
                *item = nullptr;
                if (expanded) *expanded = true;
                return out;
            }
            // Not expanded: the item follows the pending chain unchanged.
            special_rule_expand(doc, scan, mode, &out, label_mode, labels);
            return out;
        }
        // A rule whose generation code is RULETYPE_GEN_NONE keeps its rule code.
        if (!e || e->gentp != RULETYPE_GEN_NONE) set_gen_code(doc, it);
    }
    scan->last_type = user ? it->type : 0;
    special_rule_expand(doc, scan, mode, &out, label_mode, labels);
    return out;
}

void special_rule_expand_into(zscandata* scan, zitem** list, int label_mode, zitem** labels)
{
    zitem* out = nullptr;
    special_rule_expand(scan->sr_doc ? scan->sr_doc : scan->doc, scan, SR_MODE_NONE, &out, label_mode, labels);
    if (!out) return;
    itemlist_concat(*list, &out);
    *list = out;
}

void special_rules_expand_list(zdoc_tag* doc, zscandata* scan, zitem** list)
{
    zitem* in = *list;
    *list = nullptr;
    zitem* result = nullptr;
    zitem* tail = nullptr;
    // Keeps the tail of the result between calls, so that adding pieces does not walk the list
    // from its head each time.
    auto put = [&](zitem* chain) {
        if (chain) itemlist_join_tail(chain, &result, &tail);
    };
    while (in && msgcode_ok()) {
        zitem* it = in;
        in = it->link;
        it->link = nullptr;
        bool expanded = false;
        // What the call returns belongs before the item, so it is put first. The item is null by
        // then if it was absorbed or shaped.
        put(special_rule_try_expand(doc, scan, SR_MODE_EXPAND, false, &it, &expanded, 0, nullptr));
        put(it);
    }
    // Input is left here only when a message stopped the loop; it is freed, and the caller gets
    // what was made up to then.
    itemlist_free(&in);
    zitem* none = nullptr;
    bool expanded = false;
    if (msgcode_ok()) put(special_rule_try_expand(doc, scan, SR_MODE_EXPAND, false, &none, &expanded, 0, nullptr));
    itemlist_free(&scan->sr_chain);
    *list = result;
}

zitem* special_rules_expand_doc(zdoc_tag* doc, zitem* list)
{
    zscandata* scan = nullptr;
    zitemref ref;
    itemref_init(doc, doc ? doc->root : nullptr, &ref);
    // The document's position is used if it names a section, otherwise the root. The section
    // matters because special_rule_chain_breaks searches it for third lines.
    if (doc) itemref_copy(&doc->pos, &ref);
    if (!ref.section && doc) ref.section = doc->root;
    scan_start(&ref, nullptr, geom_tol, nullptr, 0, identity_xform, 0, &scan);
    if (!scan) {
        // The list is consumed on failure too, so the caller must not use it after a null result.
        itemlist_free(&list);
        return nullptr;
    }
    scan->doc = doc;
    special_rules_expand_list(doc, scan, &list);
    scan_end(&scan);
    return list;
}

void special_rules_expand_backend(zdoc_tag* doc, bool beziers_to_arcs, zitem** list)
{
    zscandata* scan = scan_new_doc(doc, identity_xform);
    scan->doc = doc;
    // Done here for the whole list, including lines without a rule code; special_rule_expand
    // converts just the chains it lays.
    if (beziers_to_arcs) itemlist_beziers_to_arcs(doc, list);
    special_rules_expand_list(doc, scan, list);
    itemlist_free(&scan->sr_chain);
    scan_release(&scan);
}
