// Small geometric and record operations of the layout code.

#include "kernel/layout/layout_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cstdio>

#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/chain.h"
#include "kernel/layout/outline_gap.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/design_layer.h"
#include "kernel/core/text_format.h"
#include "kernel/core/text_routines.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section_build.h"
#include "kernel/core/zstate.h"
#include "kernel/model/section.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"

// Replaces each arc in the list by straight chords that stray from it by about e at most. The
// first chord reuses the arc's own item and the others are linked in behind it, so the list head
// stays valid. Items that are not lines, and lines whose radius is zero or negative, pass through
// unchanged.
void arcs_to_chords(float e, zitem** list)
{
    for (zitem* it = list ? *list : nullptr; it; it = it->link) {
        if (it->kind != TLINE) continue;
        zgeomline_tag& s = item_as_line(it)->seg;
        if (s.radius <= 0.0f) continue;
        double r = s.radius;
        // A chord spanning angle a lies r * (1 - cos(a / 2)) off the arc at its middle, so the
        // widest allowed chord spans 2 * acos(1 - e / r). With r = 100, e = 1 and a quarter
        // circle, that is 1.571 / 0.283 = 5.55, and adding 0.95 before truncation gives 6 chords.
        // When e is at least r, one chord is enough.
        double x = 1.0 - e / r;
        int n = 1;
        if (x > 0.0) n = static_cast<int>(std::fabs(s.sweep) / (2.0 * std::acos(x)) + 0.95);
        if (n < 1) n = 1;
        // Centre and end are saved first because the loop overwrites the end of this same item.
        zcoord_tag centre = s.centre;
        zcoord_tag end = s.end;
        double step = static_cast<double>(s.sweep) / n;
        double vx = s.start.x - centre.x;
        double vy = s.start.y - centre.y;
        // A negative radius marks the segment as straight. It is set before the copies are made,
        // so they inherit it.
        s.radius = -1.0f;
        s.sweep = 0.0f;
        zitem* cur = it;
        for (int k = 1; k < n; ++k) {
            // Each point is rotated from the original start rather than from the point before, so
            // rounding errors do not add up.
            double c = std::cos(step * k);
            double sn = std::sin(step * k);
            zcoord_tag p{static_cast<float>(centre.x + vx * c - vy * sn), static_cast<float>(centre.y + vx * sn + vy * c)};
            zgeomline_tag& cs = item_as_line(cur)->seg;
            cs.end = p;
            cs.length = std::hypot(cs.end.x - cs.start.x, cs.end.y - cs.start.y);
            zitem* next = item_copy(cur);
            zgeomline_tag& ns = item_as_line(next)->seg;
            ns.start = p;
            next->link = cur->link;
            cur->link = next;
            cur = next;
        }
        zgeomline_tag& ls = item_as_line(cur)->seg;
        // The last chord takes the arc's stored end, not a computed one, so the next item still
        // joins exactly.
        ls.end = end;
        ls.length = std::hypot(ls.end.x - ls.start.x, ls.end.y - ls.start.y);
        // Moving on to the last chord keeps the outer loop from visiting the new items.
        it = cur;
    }
}

// Makes dst an independent copy with text blocks of its own. The two must be different records,
// since dst's texts are freed before those of src are copied, and dst's text pointers must be
// valid for freeing on entry.
void costcentre_copy(const zcostcentre* src, zcostcentre* dst)
{
    dst->type = src->type;
    dst->used = src->used;
    std::memcpy(dst->name, src->name, COSTCENTRE_NAME_LEN);
    std::memcpy(dst->short_name, src->short_name, COSTCENTRE_SHORT_LEN);
    textblk_free(&dst->description);
    dst->description = textblk_copy(src->description);
    dst->sub_index = 0;
    // A record without a short name gets the value 0, whatever src holds.
    dst->value = src->short_name[0] ? src->value : 0.0f;
    for (int r = 0; r < COSTCENTRE_RATES; ++r) {
        textblk_free(&dst->rates[r].text);
        dst->rates[r].text = textblk_copy(src->rates[r].text);
        dst->rates[r].value = src->rates[r].value;
        dst->rates[r].run_dependent = src->rates[r].run_dependent;
    }
}


namespace {
// Returns the first entry of parent with this name, or adds a new section 100 lines after the
// parent's last line. The name is padded with blanks first because section names are compared over
// their full fixed width.
zitemtree* child_or_new(zdoc_tag* doc, zitemtree* parent, const char* name)
{
    (void)doc;
    char want[SECTION_NAME_LEN + 1];
    str_copy_pad(want, name, SECTION_NAME_LEN, ' ');
    zitemtree* found = nullptr;
    section_entries_each(parent, [&](zitemtree* n) {
        if (n->header && std::memcmp(n->header->name, want, SECTION_NAME_LEN) == 0) {
            found = n;
            return false;
        }
        return true;
    });
    if (found) return found;
    zitemtree* node = itemtree_node_new();
    section_name_insert(node, name, section_last_line(parent) + 100, parent);
    return node;
}
}  // namespace

// Takes ownership of list, even when there is no document to file it in. Each chain found becomes
// a section of its own under STRIP, U1.
void strip_chains_to_sections(zdoc_tag* doc, zitem* list)
{
    if (!doc || !doc->root) {
        itemlist_free(&list);
        return;
    }
    zitemtree* strip = child_or_new(doc, doc->root, "STRIP");
    child_or_new(doc, strip, "GEOM");
    zitemtree* u1 = child_or_new(doc, strip, "U1");
    int b = section_last_line(u1);
    for (zitem* it = list; it; it = it->link)
        if (it->type == 1) it->type = 93;
    zcontour* chains = chain_follow(doc, list, CHAIN_ANY, 0.0f, 0.005f);
    for (zcontour* c = chains; c; c = c->next) {
        // Line numbers stop at 30000: the chains that would lie beyond are
        // not filed (they are freed with the chain records).
        if (b + 10 > L1_LINE_LIMIT) break;
        b += 10;
        char name[SECTION_NAME_LEN + 1];
        text_format(name, sizeof name, "AS%d", b / 10);
        zitemtree* s = itemtree_node_new();
        section_name_insert(s, name, b, u1);
        int count = 0;
        int line = 0;
        zitem* items = c->items;
        // The items now pass to the new section, so they are detached from the chain record before
        // contourlist_free runs.
        c->items = nullptr;
        while (items) {
            zitem* it = items;
            items = it->link;
            it->link = nullptr;
            line += 100;
            it->line = static_cast<int16_t>(line > L1_LINE_LIMIT ? L1_LINE_LIMIT : line);
            itemtree_insert_item(doc, &it, s);
            ++count;
        }
        if (count > 1) s->header->sclass = 1000;
    }
    contourlist_free(&chains);
}

// Reads the scan to its end and returns the lines and beziers as a list the caller owns. Other
// items, and those past ONEUP_LINES_MAX, are freed.
zitem* scan_take_lines(zscandata** scan)
{
    zitem* head = nullptr;
    zitem** tail = &head;
    int count = 0;
    zitem* item = nullptr;
    while (*scan && scan_next(scan, &item)) {
        if (!item) continue;
        if ((item->kind == TLINE || item->kind == TBEZIER) && count < ONEUP_LINES_MAX) {
            item->link = nullptr;
            *tail = item;
            tail = &item->link;
            ++count;
        } else {
            item_free(&item);
        }
    }
    if (*scan) scan_end(scan);
    // Codes left by the scan are dropped, so a scan that stops early just yields a shorter or
    // empty list.
    msgcode_clear();
    return head;
}

// Returns a newly built section of the lines found, or an empty unnamed one when there are none.
zitemtree* oneup_lines_collect(zdoc_tag* doc, const zitemref* ref, const zseldata* filter)
{
    zitemref bare;
    itemref_copy(ref, &bare);
    ztransform_tag placement = bare.has_placement ? bare.placement : xform_identity;
    // The placement goes to the scan as a separate argument, so it is cleared from this copy of
    // the reference; the caller's reference keeps its own.
    bare.has_placement = 0;
    bare.placement = xform_identity;
    zscandata* scan = nullptr;
    scan_start(&bare, nullptr, 0.005, filter, 0, placement, 1, &scan);
    if (scan) scan_lines_default(scan);
    zitem* head = scan_take_lines(&scan);
    if (!head) return section_node_new("");
    itemlist_beziers_to_arcs(doc, &head);
    chain_join_tangent(head, 0.006f, false);
    // section_build_cur takes no document and works on the current one, so doc is made current for
    // the call and the previous one put back.
    zdoc_tag* saved = current_doc_get();
    current_doc_set(doc);
    zitemtree* tree = nullptr;
    section_build_cur(head, 0, &tree);
    current_doc_set(saved);
    return tree ? tree : section_node_new("");
}

// Measures the vertical gap between two placements of one outline, the first taken as the lower.
// It returns 1e11 when there is nothing to measure and works on copies, leaving list as it was.
double placements_vertical_distance(const zitem* list, const ztransform_tag* t1, const ztransform_tag* t2,
                                    bool mirror)
{
    constexpr double NONE = 1e11;
    if (!list) return NONE;
    ztransform_tag placed[2] = {*t1, *t2};
    if (mirror) {
        ztransform_tag flip = xform_identity;
        flip.a = -1.0f;
        for (ztransform_tag& t : placed) {
            ztransform_tag m;
            xform_compose(t, flip, &m);
            t = m;
        }
    }
    zdoc_tag* doc = current_doc_get();
    zitemtree* trees[2] = {nullptr, nullptr};
    for (int k = 0; k < 2; ++k) {
        zitem* copy = itemlist_copy(list);
        itemlist_transform(&placed[k], copy);
        // A negative determinant means the placement mirrors and has already turned the running
        // sense round. These tests leave the first copy running against the drawn sense and the
        // second along it, mirrored or not.
        double det = static_cast<double>(placed[k].a) * placed[k].d - static_cast<double>(placed[k].b) * placed[k].c;
        if (k == 0 ? det > 0.0 : det < 0.0) chain_reverse(&copy);
        chain_left_to_right(&copy);
        section_build_cur(copy, 0, &trees[k]);
    }
    double distance = NONE;
    if (trees[0] && trees[1]) {
        // Extents of 0 to 50 and 60 to 110 in x share 50 - 60 = -10, so the result stays 1e11.
        const zsize_tag& lo = trees[0]->extent;
        const zsize_tag& up = trees[1]->extent;
        // The gap is measured only where the two placements share an x range
        // wider than the tolerance: where they meet at no more than a corner
        // no distance is measured and there is none (the extents' estimate
        // that outlines_vertical_gap falls back on is no distance of theirs).
        if (std::min(lo.xmax, up.xmax) - std::max(lo.xmin, up.xmin) > LAYOUT_TOLERANCE)
            distance = outlines_vertical_gap(doc, trees[0], trees[1], false);
    }
    for (zitemtree*& t : trees)
        if (t) itemtree_free(&t);
    return distance;
}

// Direction 0 measures upwards, any other value measures across, with second as the right-hand
// neighbour. Across, the outlines must share a y range, which the turn makes their x range.
double oneup_outline_gap(const zitem* outline, const ztransform_tag* first, const ztransform_tag* second,
                         int direction)
{
    if (direction == 0)
        return placements_vertical_distance(outline, first, second, false);
    // A quarter turn to the left after each placement brings the right-hand
    // neighbour above: the gap across is then a vertical one.
    ztransform_tag turn{};
    turn.b = -1.0f;  // (x, y) -> (-y, x)
    turn.c = 1.0f;
    ztransform_tag t1{}, t2{};
    // The turn applies after the placement: a neighbour placed at (100, 0) lands at (0, 100),
    // above the first.
    xform_compose(*first, turn, &t1);
    xform_compose(*second, turn, &t2);
    return placements_vertical_distance(outline, &t1, &t2, false);
}
