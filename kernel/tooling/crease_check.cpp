// The crease cutback check.

#include "kernel/tooling/crease_check.h"

#include <cmath>
#include <cstring>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/core/numfmt.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/contour/doubles.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section_build.h"
#include "kernel/ruletypes/nick_marks.h"
#include "kernel/tooling/channel_profile.h"
#include "kernel/tooling/rule_clearance.h"

namespace {

// Collects the cuts and creases under a root reference into two trees, then takes a copy of each
// crease and measures one end, reverses the copy and measures the other. For an end, the gap it
// has is compared with the gap needed by the cuts, the other creases and a bridge at that end; the
// result is an outcome class from 0 to 4. That class picks the mark type and the text switch. The
// crease tree changes briefly during a measurement, since the crease's own leaf is taken out and
// put back before the next one.
constexpr float end_tol = 0.005f;
// Indexed by outcome class, like text_bits: 0 set by a cut, 1 by another crease, 2 gap too short,
// 3 just half a cut's width, 4 by a bridge. The two tables must keep the same order.
constexpr int16_t mark_types[5] = {0, 209, 208, 210, 0};
constexpr uint32_t text_bits[5] = {ccann_text_cuts, ccann_text_crease, ccann_text_short, ccann_text_half_cut,
                                   ccann_text_cuts};
constexpr int16_t annotation_font = 20;

float dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

zitem* mark_line(const zcoord_tag& p, const zcoord_tag& q, int16_t type)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = type;
    seg_set_line(&item_as_line(it)->seg, &p, &q);
    return it;
}

// The crease tree's leaf with the crease's ends (either way round).
zitemtree* own_leaf(zitemtree* node, const zgeomline_tag& k)
{
    if (node == nullptr)
        return nullptr;
    if (node->kind == TREE_LEAF) {
        if (node->item == nullptr || node->item->kind != TLINE)
            return nullptr;
        const zgeomline_tag& s = item_as_line(node->item)->seg;
        // Both directions count because the caller reverses its copy for the second end, while the
        // leaf keeps the original direction.
        const bool same = (dist(s.start, k.start) < end_tol && dist(s.end, k.end) < end_tol) ||
                          (dist(s.start, k.end) < end_tol && dist(s.end, k.start) < end_tol);
        return same ? node : nullptr;
    }
    zitemtree* l = own_leaf(node->left, k);
    return l != nullptr ? l : own_leaf(node->right, k);
}

// Takes the first leaf holding an item, left branch before right, and halves its width; -1 means
// none was found, so a width of 0 remains a valid answer.
float first_cut_half_width(zitemtree* node)
{
    if (node == nullptr)
        return -1.0f;
    if (node->kind == TREE_LEAF)
        return node->item != nullptr ? 0.5f * pointage_to_mm(node->item->pointage) : -1.0f;
    const float l = first_cut_half_width(node->left);
    return l >= 0.0f ? l : first_cut_half_width(node->right);
}

}  // namespace

zitem* rule_set_collect(zdoc_tag* doc, const zseldata* filter, const zitemref* root, const char* types,
                        bool with_beziers, bool with_windows)
{
    if (doc == nullptr || root == nullptr)
        return nullptr;
    zseldata f{};
    filter_from_texts("0..", types, &f);
    // From the caller's filter just the line ranges are taken, and the windows on request; its
    // other criteria have no effect here.
    if (filter != nullptr) {
        filter_copy_criterion(filter, CK_LINES, &f);
        if (with_windows)
            f.windows = criteria_copy(filter->windows);
    }
    zscandata* scan = nullptr;
    scan_start(root, nullptr, 0.005, &f, 1, xform_identity, 1, &scan);
    zitem* head = nullptr;
    zitem** tail = &head;
    zitem* item = nullptr;
    while (scan != nullptr && scan_next(&scan, &item)) {
        if (item == nullptr)
            continue;
        if (item->kind == TLINE || (with_beziers && item->kind == TBEZIER)) {
            item->link = nullptr;
            *tail = item;
            tail = &item->link;
        } else {
            // The scan hands over ownership of its items, so the ones not linked into the result
            // must be freed here.
            item_free(&item);
        }
    }
    filter_reset(&f);
    return head;
}

zitem* crease_end_annotate(zdoc_tag* doc, const zitem* crease, zitemtree* cuts, zitemtree* creases, int end,
                           uint32_t switches, float text_size)
{
    if (crease == nullptr || crease->kind != TLINE || item_as_line(crease)->bridges == nullptr)
        return nullptr;
    const zgeomline_tag& k = item_as_line(crease)->seg;
    zbridgework* work = new zbridgework{};
    bridge_pattern_of_item(crease, work);
    float actual = -1.0f;
    for (int i = 0; i < work->value_count && i < nick_max; ++i) {
        const float nw = work->per_width != 0 ? work->value_widths[i] : work->width2;
        // A gap begins at the crease's start when its centre lies half its width along. With
        // centre 0.5 and width 1, the difference is 0 and the gap reaches to 1.
        if (std::fabs(work->values[i] - nw * 0.5f) <= end_tol) {
            actual = work->values[i] + nw * 0.5f;
            break;
        }
    }
    if (actual < 0.0f) {
        delete work;
        return nullptr;
    }
    zcoord_tag e{};
    seg_point_at(&k, actual, &e);
    bool bridge = false;
    float b_centre = 0.0f;
    zcoord_tag b_far{};
    if (work->count > 0) {
        zcoord_tag gs{}, ge{};
        const float c = bridge_gap_endpoints(&k, work, 1, &gs, &ge, false);
        if (dist(gs, k.start) <= end_tol) {
            // The first bridge gap covers exactly the end gap, so there is no separate cutback to
            // judge and the end is left without annotation.
            if (dist(ge, e) <= end_tol) {
                delete work;
                return nullptr;
            }
            bridge = true;
            b_centre = c;
            b_far = ge;
        }
    }
    delete work;

    const float w = pointage_to_mm(crease->pointage);
    zitem* probe = cntp_channel_profile(w);
    float need = rule_end_clearance(doc, cuts, crease, 1, true, 0.0f, 12.0f, probe);
    // The clearance is reduced by half the crease's width to give the cutback; a value within the
    // tolerance is kept as it is.
    if (need > end_tol)
        need -= w * 0.5f;
    int cls = 0;
    if (creases != nullptr) {
        zitemtree* own = own_leaf(creases, k);
        int own_line = 0;
        if (own != nullptr) {
            own_line = own->item->line;
            // Without unlinking, the crease would be measured against itself. The leaf must go
            // back in below, as later creases are tested against the same tree.
            itemtree_unlink(own);
        }
        const float other = rule_end_clearance(doc, creases, crease, 1, true, 0.0f, 12.0f, probe);
        // Another crease sets the need just when it asks for more than the cuts do by over the
        // tolerance, so on a tie the cuts keep the outcome.
        if (other > end_tol && other - w * 0.5f > end_tol && other - w * 0.5f > need + end_tol) {
            need = other - w * 0.5f;
            cls = 1;
        }
        if (own != nullptr) {
            (void)own_line;
            itemtree_insert(own, creases);
        }
    }
    itemlist_free(&probe);
    // Runs after cuts and creases, so a bridge centred farther out replaces either. With a need of
    // 0.3556 and a centre of 0.8, the need becomes 0.8 and the class 4.
    if (bridge && b_centre > need) {
        need = b_centre;
        cls = 4;
    }
    // Too short overrides whichever class set the need: a bridge centred at 1.2 against a gap of 1
    // ends as class 2. The half-width test applies to class 0 alone.
    if (need > actual) {
        cls = 2;
    } else if (cls == 0) {
        float half = first_cut_half_width(cuts);
        if (half < 0.0f)
            half = w * 0.5f;
        if (std::fabs(need - half) < end_tol)
            cls = 3;
    }

    zcoord_tag r{};
    if ((switches & ccann_from_end_point) != 0)
        r = k.start;
    else
        seg_point_at(&k, need, &r);
    // The reference point moves out to the bridge's far end unless it already lies beyond it. For
    // a gap of 1 and a bridge up to 1.6, the text then gives 0.6.
    if ((switches & ccann_bridge_compare) != 0 && bridge && !(dist(r, k.start) > dist(b_far, k.start)))
        r = b_far;

    zitem* out = nullptr;
    zitem** tail = &out;
    zcoord_tag dir{};
    seg_start_dir(&k, &dir);
    if ((switches & ccann_marks) != 0) {
        const zcoord_tag n{-dir.y * w * 0.5f, dir.x * w * 0.5f};
        // Reversing the crease flips its normal; the opposite sign for the second end flips it
        // back, so the corners keep their order across the rule.
        const float side = end == 0 ? 1.0f : -1.0f;
        const zcoord_tag e1{e.x + side * n.x, e.y + side * n.y}, e2{e.x - side * n.x, e.y - side * n.y};
        const zcoord_tag r1{r.x + side * n.x, r.y + side * n.y}, r2{r.x - side * n.x, r.y - side * n.y};
        // The marks form a closed outline as wide as the crease, running e1, e2, r2, r1 and back
        // to e1, between the end of the actual gap and the reference point.
        zitem* marks[4] = {mark_line(e1, e2, mark_types[cls]), nullptr, mark_line(r2, r1, mark_types[cls]), nullptr};
        if (k.radius > 0.0f) {
            // Sides parallel to the arc: radii of the crease grown and shrunk by half its width.
            const float sense = k.sweep >= 0.0f ? 1.0f : -1.0f;
            marks[1] = item_new_arc_radius(e2.x, e2.y, r2.x, r2.y, sense * (k.radius + side * w * 0.5f));
            marks[3] = item_new_arc_radius(r1.x, r1.y, e1.x, e1.y, -sense * (k.radius - side * w * 0.5f));
        }
        // Straight sides serve a straight crease, and also an arc side that could not be made.
        if (marks[1] == nullptr)
            marks[1] = mark_line(e2, r2, mark_types[cls]);
        if (marks[3] == nullptr)
            marks[3] = mark_line(r1, e1, mark_types[cls]);
        for (zitem* m : marks) {
            m->type = mark_types[cls];
            *tail = m;
            tail = &m->link;
        }
    }
    if ((switches & text_bits[cls]) != 0) {
        const float unit = doc != nullptr && doc->unit > 0.0f ? doc->unit : 1.0f;
        char text[64] = {0};
        int16_t len = 0;
        if (cls == 2) {
            std::strcpy(text, "!!!");
            len = 3;
        } else {
            // The value is the distance from the gap's end to the reference point in document
            // units: 1 - 0.3556 gives 0.644 with three decimals. Units other than 1 get four.
            real_format(dist(e, r) / unit, 'D', 0, std::fabs(unit - 1.0f) < 0.005f ? 3 : 4, text, 0, &len);
            if (cls == 1 && len < 62)
                text[len++] = '*';
        }
        zitem* t = nullptr;
        item_new(&t, TPLOTTEXT);
        zplottext* pt = item_as_text(t);
        t->font = annotation_font;
        t->pointage = 6;
        pt->size = text_size < 1.0f ? 10.0f : text_size;
        float a = std::atan2(dir.y, dir.x);
        // atan2 can return pi itself for a crease pointing left; it is folded to -pi so that the
        // angle stays below pi.
        if (a >= 3.14159265f)
            a -= 2.0f * 3.14159265f;
        pt->angle = a;
        pt->pos = r;
        pt->expansion = 1.0f;
        textblk_set(&pt->text, text, len);
        *tail = t;
        tail = &t->link;
    }
    return out;
}

zitem* cutcrease_annotate(zdoc_tag* doc, const zseldata* filter, const zitemref* root, uint32_t switches,
                          float text_size)
{
    if (doc == nullptr)
        return nullptr;
    zitem* cuts = rule_set_collect(doc, filter, root, ruletypes_cut_like, true);
    // All cut-like rules become one type before the tree is built, so what follows does not tell
    // them apart by type.
    for (zitem* it = cuts; it != nullptr; it = it->link)
        it->type = 1;
    itemlist_beziers_to_arcs(doc, &cuts);
    zitemtree* cut_tree = nullptr;
    if (cuts != nullptr) {
        section_build(doc, cuts, 0, &cut_tree);
        if (cut_tree != nullptr)
            itemtree_remove_doubles(cut_tree, cut_tree, 0.005f);
    }
    // The cuts are obstacles wherever they lie; only the creases are limited
    // to the filter's window.
    zitem* creases = rule_set_collect(doc, filter, root, ruletypes_crease_like, false, true);
    zitem* work = nullptr;
    zitem** wtail = &work;
    // The loop below walks these copies because the originals go into the crease tree, where
    // leaves are unlinked and inserted during the checks and which is freed at the end.
    for (const zitem* it = creases; it != nullptr; it = it->link) {
        zitem* c = item_copy(it);
        c->link = nullptr;
        *wtail = c;
        wtail = &c->link;
    }
    zitemtree* crease_tree = nullptr;
    if (creases != nullptr)
        section_build(doc, creases, 0, &crease_tree);
    zitem* out = nullptr;
    zitem** tail = &out;
    for (zitem* k = work; k != nullptr; k = k->link) {
        zitem* one = item_copy(k);
        one->link = nullptr;
        for (int end = 0; end < 2; ++end) {
            // crease_end_annotate looks at the start end alone, so the copy is turned round for
            // the second pass.
            if (end == 1)
                item_reverse(one);
            zitem* a = crease_end_annotate(doc, one, cut_tree, crease_tree, end, switches, text_size);
            *tail = a;
            // One end can yield several items or none; the tail moves past them all before the
            // next list is attached.
            while (*tail != nullptr)
                tail = &(*tail)->link;
        }
        item_free(&one);
    }
    itemlist_free(&work);
    itemtree_free(&cut_tree);
    itemtree_free(&crease_tree);
    return out;
}
