// TACKADD, TACKDEL and TICK: tack gaps punched into and closed in the lines
// of a rule type, with the pieces going to the current overlay, and ticks at
// the joints where a straight run changes its rule type.

#include "kernel/tooling/tack_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "kernel/contour/chain_clean.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/overlays.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/tooling/bridge_commands.h"
#include "kernel/tooling/bridge_edit.h"
#include "kernel/tooling/reseq.h"
#include "kernel/tooling/reverse_lines.h"

namespace {

constexpr float end_tol = 0.005f;
constexpr float tick_pair_margin = 1.016f;

float dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

zitemtree* holding_section(zitemtree* node)
{
    for (zitemtree* up = node->parent; up != nullptr; up = up->parent)
        if (up->header != nullptr)
            return up;
    return nullptr;
}

// Line, arc and bezier leaves of the document's own tree (placed designs are not
// entered) of the type, reaching the box and passing the filter.
void leaves_in_box(zdoc_tag* doc, zitemtree* n, int16_t type, const zsize_tag& box, const zseldata* filter,
                   std::vector<zitemtree*>* out)
{
    if (n == nullptr || n->kind == TREE_PLACED)
        return;
    if (n->kind != TREE_LEAF) {
        if (n->extent.xmin > n->extent.xmax || !extent_overlap_tol(&n->extent, &box, end_tol))
            return;
        leaves_in_box(doc, n->left, type, box, filter, out);
        leaves_in_box(doc, n->right, type, box, filter, out);
        return;
    }
    const zitem* it = n->item;
    if (it == nullptr || (it->kind != TLINE && it->kind != TBEZIER) || it->type != type)
        return;
    if (!extent_overlap_tol(&n->extent, &box, end_tol))
        return;
    if (filter != nullptr && !item_filter_match(doc, *filter, it))
        return;
    out->push_back(n);
}

zsize_tag box_about(const zcoord_tag& p, float half)
{
    return zsize_tag{p.x - half, p.x + half, p.y - half, p.y + half};
}

// The stretch of the line or arc from distance d0 to d1 along it.
void seg_stretch(const zgeomline_tag& s, float d0, float d1, zgeomline_tag* out)
{
    *out = s;
    seg_point_at(&s, d0, &out->start);
    seg_point_at(&s, d1, &out->end);
    out->length = d1 - d0;
    if (s.radius > 0.0f) {
        arc_recompute(out);
        out->length = std::fabs(out->sweep) * out->radius;
    } else {
        out->length = dist(out->start, out->end);
    }
}

// The stretch as a copy of the item; its bridges follow the two cuts.
zitem* piece_of(const zitem* item, float d0, float d1)
{
    zitem* p = item_copy(item);
    p->link = nullptr;
    const zgeomline_tag& s = item_as_line(item)->seg;
    seg_stretch(s, 0.0f, d1, &item_as_line(p)->seg);
    bridge_layout(2, s.length, p);
    seg_stretch(s, d0, d1, &item_as_line(p)->seg);
    bridge_layout(3, d1, p);
    return p;
}

constexpr int bezier_samples = 512;
constexpr int bisection_rounds = 40;

zcoord_tag bezier_at(const zbezier& b, float t)
{
    zcoord_tag q{};
    bezier_point_at(&b, t, &q);
    return q;
}

// Parameters where the bezier crosses the circle, ascending: sign changes of
// the distance to the centre less the radius over fine steps, each refined by
// bisection.
std::vector<float> bezier_circle_crossings(const zbezier& b, const zcoord_tag& p, float r)
{
    auto f = [&](float t) { return dist(bezier_at(b, t), p) - r; };
    std::vector<float> out;
    float t0 = 0.0f, f0 = f(0.0f);
    for (int k = 1; k <= bezier_samples; ++k) {
        const float t1 = static_cast<float>(k) / bezier_samples;
        const float f1 = f(t1);
        if ((f0 < 0.0f) != (f1 < 0.0f)) {
            float lo = t0, hi = t1;
            for (int i = 0; i < bisection_rounds; ++i) {
                const float mid = 0.5f * (lo + hi);
                if ((f(mid) < 0.0f) == (f0 < 0.0f))
                    lo = mid;
                else
                    hi = mid;
            }
            out.push_back(0.5f * (lo + hi));
        }
        t0 = t1;
        f0 = f1;
    }
    return out;
}

// The stretch of the bezier from parameter t0 to t1 (de Casteljau).
zitem* bezier_piece_of(const zitem* item, float t0, float t1)
{
    zitem* p = item_copy(item);
    p->link = nullptr;
    const zbezier& b = *item_as_bezier(item);
    zbezier& o = *item_as_bezier(p);
    auto lerp = [](const zcoord_tag& a, const zcoord_tag& c, float t) {
        return zcoord_tag{a.x + (c.x - a.x) * t, a.y + (c.y - a.y) * t};
    };
    // Split at t1, keep the first part, then split that at t0 / t1.
    zcoord_tag q0 = b.start, q1 = b.control1, q2 = b.control2, q3 = b.end;
    {
        const zcoord_tag a = lerp(q0, q1, t1), m = lerp(q1, q2, t1), c = lerp(q2, q3, t1);
        const zcoord_tag d = lerp(a, m, t1), e = lerp(m, c, t1);
        q1 = a;
        q2 = d;
        q3 = lerp(d, e, t1);
    }
    const float s = t1 > 0.0f ? t0 / t1 : 0.0f;
    const zcoord_tag a = lerp(q0, q1, s), m = lerp(q1, q2, s), c = lerp(q2, q3, s);
    const zcoord_tag d = lerp(a, m, s), e = lerp(m, c, s);
    o.start = lerp(d, e, s);
    o.control1 = e;
    o.control2 = c;
    o.end = q3;
    return p;
}

struct tack_edit {
    zitemtree* leaf;
    std::vector<zitem*> pieces;   // replace the leaf when it goes
    bool remove;
};

}   // namespace

void tack_piece_insert(zdoc_tag* doc, zitem* piece)
{
    char path[32];
    overlay_section_path(doc->current_overlay, path);
    zitemref overlay{};
    if (!doc_path_resolve(doc, path, &overlay) || overlay.section == nullptr) {
        // No overlay section: the piece goes in at the view's current line.
        msgcode_clear();
        nick_mark_insert(piece);
        return;
    }
    char letter = 'U';
    int16_t label_line = 0, inner = 100;
    char code[6];
    if (!section_label_of_line(&overlay, false, &letter, &label_line, &inner, code)) {
        item_free(&piece);
        msgcode_set("UILSEC");
        return;
    }
    // The label line comes back relative (Un as n * 100); the section "Un"
    // itself sits at line 14900 + n * 100 of the overlay and, when made
    // here, takes that number as its class.
    const int number = label_line / 100;
    const int16_t section_line = static_cast<int16_t>(label_line + LABEL_UPPER_BASE);
    zitemtree* label = section_find_line(overlay.section, section_line);
    if (label == nullptr) {
        char name[SECTION_NAME_LEN];
        label_make(number, letter, name);
        zitem* sec = item_new_section();
        sec->line = section_line;
        sec->sclass = section_line;
        std::memcpy(item_as_section(sec)->name, name, SECTION_NAME_LEN);
        label = itemtree_insert_item(doc, &sec, overlay.section);
        change_note_new_line(doc, section_line);
    }
    if (label == nullptr || label->header == nullptr) {
        item_free(&piece);
        msgcode_set("UILSEC");
        return;
    }
    piece->line = inner;
    itemtree_insert_item(doc, &piece, label);
    zitemref at = overlay;
    at.section = label;
    change_note_new_range(doc, &at, inner, inner);
}

bool tack_cut(zdoc_tag* doc, const zcoord_tag& p, float w, int16_t type, const zseldata* filter)
{
    const float r = w / 2;
    std::vector<zitemtree*> found;
    leaves_in_box(doc, doc->root, type, box_about(p, r), filter, &found);
    zgeomline_tag circle;
    seg_full_circle(&circle, p.x, p.y, r);
    std::vector<tack_edit> edits;
    for (zitemtree* leaf : found) {
        zitem* it = leaf->item;
        if (it->kind == TBEZIER) {
            const zbezier& b = *item_as_bezier(it);
            const std::vector<float> at = bezier_circle_crossings(b, p, r);
            tack_edit e{leaf, {}, true};
            if (at.empty()) {
                // Only a bezier inside the circle goes (see the lines below).
                if (!(dist(bezier_at(b, 0.5f), p) < r))
                    continue;
            } else if (at.size() == 1) {
                // One crossing: like a line, the bezier stays where it is and
                // keeps the piece on the side of the end that lies outside.
                change_note_old_leaf(doc, leaf);
                zitem* kept = dist(b.end, p) < r ? bezier_piece_of(it, 0.0f, at[0]) : bezier_piece_of(it, at[0], 1.0f);
                zbezier& o = *item_as_bezier(it);
                const zbezier& k = *item_as_bezier(kept);
                o.start = k.start;
                o.control1 = k.control1;
                o.control2 = k.control2;
                o.end = k.end;
                item_free(&kept);
                section_leaves_refresh(holding_section(leaf), {leaf});
                change_note_new_leaf(doc, leaf);
                continue;
            } else if (at.size() == 2) {
                if (dist(b.start, bezier_at(b, at[0])) > end_tol)
                    e.pieces.push_back(bezier_piece_of(it, 0.0f, at[0]));
                if (dist(b.end, bezier_at(b, at[1])) > end_tol)
                    e.pieces.push_back(bezier_piece_of(it, at[1], 1.0f));
            } else {
                // Past two crossings only the pieces outside the circle stay.
                // Keeping the first and last pieces and every piece between
                // consecutive crossings from the second on (the rule for two
                // crossings carried further) would keep the stretches that
                // run inside the tack, so the hole would not be cut.
                std::vector<float> cuts{0.0f};
                cuts.insert(cuts.end(), at.begin(), at.end());
                cuts.push_back(1.0f);
                for (size_t k = 0; k + 1 < cuts.size(); ++k)
                    if (dist(bezier_at(b, 0.5f * (cuts[k] + cuts[k + 1])), p) >= r)
                        e.pieces.push_back(bezier_piece_of(it, cuts[k], cuts[k + 1]));
            }
            edits.push_back(e);
            continue;
        }
        const zgeomline_tag& s = item_as_line(it)->seg;
        int16_t n = 0;
        zcoord_tag q1, q2;
        seg_intersect_tol(&s, &circle, end_tol, &n, &q1, &q2);
        std::vector<float> at;
        if (n >= 1)
            at.push_back(zisectwork.ta1);
        if (n >= 2)
            at.push_back(zisectwork.ta2);
        std::sort(at.begin(), at.end());
        if (at.size() == 1) {
            change_note_old_leaf(doc, leaf);
            zgeomline_tag cut;
            const float length = s.length;
            const bool end_inside = dist(s.end, p) < r;
            if (end_inside)
                seg_stretch(s, 0.0f, at[0], &cut);
            else
                seg_stretch(s, at[0], s.length, &cut);
            item_as_line(it)->seg = cut;
            bridge_layout(end_inside ? 2 : 3, length, it);
            itemtree_update_up(leaf);
            continue;
        }
        tack_edit e{leaf, {}, true};
        if (at.empty()) {
            // A line that does not cross the circle goes only when it lies
            // inside it. The box the scan looks in also finds lines that pass
            // its corners outside the circle; deleting every line without a
            // crossing would lose rule that the tack never touches.
            zcoord_tag mid;
            seg_point_at(&s, s.length / 2, &mid);
            if (!(dist(mid, p) < r))
                continue;
        } else if (at.size() == 2) {
            if (at[0] > end_tol)
                e.pieces.push_back(piece_of(it, 0.0f, at[0]));
            if (s.length - at[1] > end_tol)
                e.pieces.push_back(piece_of(it, at[1], s.length));
        } else {
            // Past two crossings only the pieces outside the circle stay.
            std::vector<float> cuts{0.0f};
            cuts.insert(cuts.end(), at.begin(), at.end());
            cuts.push_back(s.length);
            for (size_t k = 0; k + 1 < cuts.size(); ++k) {
                if (cuts[k + 1] - cuts[k] <= end_tol)
                    continue;
                zcoord_tag mid;
                seg_point_at(&s, (cuts[k] + cuts[k + 1]) / 2, &mid);
                if (dist(mid, p) >= r)
                    e.pieces.push_back(piece_of(it, cuts[k], cuts[k + 1]));
            }
        }
        edits.push_back(e);
    }
    std::map<zitemtree*, std::vector<zitemtree*>> by_section;
    for (tack_edit& e : edits) {
        change_note_old_leaf(doc, e.leaf);
        by_section[holding_section(e.leaf)].push_back(e.leaf);
    }
    for (auto& s : by_section)
        if (s.first != nullptr)
            section_leaves_delete(s.first, s.second);
    for (tack_edit& e : edits)
        for (zitem* piece : e.pieces)
            if (msgcode_ok())
                tack_piece_insert(doc, piece);
            else
                item_free(&piece);
    return !found.empty();
}

bool tack_close(zdoc_tag* doc, const zcoord_tag& p, int16_t type, int16_t pointage, float width, float gap,
                const zseldata* filter)
{
    std::vector<zitemtree*> found;
    leaves_in_box(doc, doc->root, type, box_about(p, width / 2), filter, &found);
    zitem* list = nullptr;
    zitem** tail = &list;
    for (zitemtree* leaf : found) {
        zitem* c = item_copy(leaf->item);
        c->link = nullptr;
        *tail = c;
        tail = &c->link;
    }
    if (list == nullptr)
        return false;
    reseq_items(0, doc_unit_factor(), &list);
    std::vector<zcoord_tag> ends;
    for (const zitem* it = list; it != nullptr && it->link != nullptr; it = it->link) {
        const zcoord_tag a = item_end_point_val(it), b = item_start_point_val(it->link);
        if (dist(a, b) > end_tol) {
            ends.push_back(a);
            ends.push_back(b);
        }
    }
    itemlist_free(&list);
    for (size_t k = 0; k + 1 < ends.size(); k += 2) {
        const zcoord_tag mid{(ends[k].x + ends[k + 1].x) / 2, (ends[k].y + ends[k + 1].y) / 2};
        if (dist(mid, p) <= gap) {
            tack_piece_insert(doc, item_new_line_typed(&ends[k], &ends[k + 1], type, pointage));
            return msgcode_ok();
        }
    }
    return false;
}

namespace {

struct tick_end {
    zcoord_tag at;
    zcoord_tag dir1;   // tangent of the first item there
    zcoord_tag dir2;
    bool turned;       // a start meets an end: the second tangent's sign turns
};

zcoord_tag unit_of(const zcoord_tag& d)
{
    const float l = std::hypot(d.x, d.y);
    return l > 0.0f ? zcoord_tag{d.x / l, d.y / l} : zcoord_tag{1.0f, 0.0f};
}

// Ends and unit tangents (in the direction of travel) of a line, arc or
// bezier item.
void item_ends_dirs(const zitem* it, zcoord_tag* s, zcoord_tag* e, zcoord_tag* ds, zcoord_tag* de)
{
    if (it->kind == TBEZIER) {
        const zbezier& b = *item_as_bezier(it);
        *s = b.start;
        *e = b.end;
        const zcoord_tag c1 = dist(b.control1, b.start) > end_tol ? b.control1 : b.control2;
        const zcoord_tag c2 = dist(b.control2, b.end) > end_tol ? b.control2 : b.control1;
        *ds = unit_of({c1.x - b.start.x, c1.y - b.start.y});
        *de = unit_of({b.end.x - c2.x, b.end.y - c2.y});
        return;
    }
    const zgeomline_tag& g = item_as_line(it)->seg;
    *s = g.start;
    *e = g.end;
    seg_start_dir(&g, ds);
    seg_end_dir(&g, de);
}

// The shared ends of two line, arc or bezier items (within 0.005).
std::vector<tick_end> shared_ends(const zitem* a, const zitem* b)
{
    std::vector<tick_end> out;
    zcoord_tag a0, a1, b0, b1, as, ae, bs, be;
    item_ends_dirs(a, &a0, &a1, &as, &ae);
    item_ends_dirs(b, &b0, &b1, &bs, &be);
    if (dist(a0, b0) <= end_tol) out.push_back({a0, as, bs, false});
    if (dist(a1, b1) <= end_tol) out.push_back({a1, ae, be, false});
    if (dist(a0, b1) <= end_tol) out.push_back({a0, as, be, true});
    if (dist(a1, b0) <= end_tol) out.push_back({a1, ae, bs, true});
    return out;
}

bool tick_kind(const zitem* it)
{
    return it != nullptr && (it->kind == TLINE || it->kind == TBEZIER);
}

float tick_dot(const tick_end& e)
{
    const float v = e.dir1.x * e.dir2.x + e.dir1.y * e.dir2.y;
    return e.turned ? -v : v;
}

bool tick_at(const std::vector<zitem*>& ticks, const zcoord_tag& p, size_t* index)
{
    for (size_t k = 0; k < ticks.size(); ++k) {
        const zgeomline_tag& s = item_as_line(ticks[k])->seg;
        const zcoord_tag mid{(s.start.x + s.end.x) / 2, (s.start.y + s.end.y) / 2};
        if (dist(mid, p) <= end_tol) {
            if (index != nullptr)
                *index = k;
            return true;
        }
    }
    return false;
}

zitem* tick_make(const tick_end& e, float length)
{
    // The mean direction: tangents added, or subtracted when they point
    // against each other.
    const float v = e.dir1.x * e.dir2.x + e.dir1.y * e.dir2.y;
    zcoord_tag m = v >= 0 ? zcoord_tag{e.dir1.x + e.dir2.x, e.dir1.y + e.dir2.y}
                          : zcoord_tag{e.dir1.x - e.dir2.x, e.dir1.y - e.dir2.y};
    const float l = std::hypot(m.x, m.y);
    if (l < 1e-6f)
        m = e.dir1;
    else
        m = {m.x / l, m.y / l};
    const zcoord_tag n{-m.y, m.x};
    const float h = length / 2;
    const zcoord_tag a{e.at.x + h * n.x, e.at.y + h * n.y};
    const zcoord_tag b{e.at.x - h * n.x, e.at.y - h * n.y};
    return item_new_line_typed(&a, &b, tick_type, tick_pointage);
}

}   // namespace

zitem* tick_marks_make(zitemtree* section, float angle, float length)
{
    const float c = std::cos(angle);
    std::vector<zcutpair> pairs;
    if (!cut_pairs_find(section, section, section, tick_pair_margin, &pairs))
        return nullptr;
    std::vector<zitem*> ticks;
    for (const zcutpair& pr : pairs) {
        const zitem* a = pr.leaf1->item;
        const zitem* b = pr.leaf2->item;
        if (!tick_kind(a) || !tick_kind(b) || a->type == b->type)
            continue;
        if (item_length(a) <= end_tol || item_length(b) <= end_tol)
            continue;
        // Every shared end where the run goes on straight gets a tick: two
        // items that share both ends (a circle drawn as a cut half and a
        // crease half) get one at each end when both meetings are straight,
        // whether the items are lines, arcs or beziers.
        for (const tick_end& e : shared_ends(a, b)) {
            if (std::fabs(tick_dot(e)) < c)
                continue;
            if (!tick_at(ticks, e.at, nullptr))
                ticks.push_back(tick_make(e, length));
        }
    }
    if (!ticks.empty()) {
        // A real corner between any two items takes the tick at it away.
        for (const zcutpair& pr : pairs) {
            const zitem* a = pr.leaf1->item;
            const zitem* b = pr.leaf2->item;
            if (!tick_kind(a) || !tick_kind(b))
                continue;
            for (const tick_end& e : shared_ends(a, b)) {
                size_t k = 0;
                if (std::fabs(tick_dot(e)) < c && tick_at(ticks, e.at, &k)) {
                    item_free(&ticks[k]);
                    ticks.erase(ticks.begin() + static_cast<long>(k));
                }
            }
        }
    }
    zitem* list = nullptr;
    for (size_t k = ticks.size(); k-- > 0;) {
        ticks[k]->link = list;
        list = ticks[k];
    }
    return list;
}

// ---- Commands

void tackadd_cmd()
{
    tool_result = -1.0f;
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    if (opt_value_count(kwno::K_POSITIONAL) < 1 || !opt_given(kwno::K_POSITION))
        return;
    const float unit = doc_unit_factor();
    zitemref ref{};
    int line = 0;
    zitemtree* picked = picked_line_node(opt_first_text(kwno::K_POSITIONAL), opt_first_value(kwno::K_POSITIONAL),
                                         &ref, &line);
    if (picked == nullptr || picked->item == nullptr || picked->item->kind != TLINE) {
        msgcode_clear();
        return;
    }
    zcoord_tag q{};
    opt_get_point(kwno::K_POSITION, unit, &q);
    const float w = opt_given(kwno::K_WIDTH) ? opt_get_length(kwno::K_WIDTH, unit) : tack_width_default;
    const int16_t type = opt_given(kwno::K_TYPE) ? opt_get_int(kwno::K_TYPE) : tack_type_default;
    if (!msgcode_ok())
        return;
    if (w < 0.0f) {
        msgcode_set("UIDVAL");   // a tack of negative width cuts nothing
        return;
    }
    zgeomline_tag s = item_as_line(picked->item)->seg;
    if (ref.has_placement)
        xform_apply_seg(&ref.placement, &s);
    zcoord_tag p{};
    float along = 0.0f, off = 0.0f;
    seg_project_point(&s, &q, &p, &along, &off);
    opt_line_filter_build(doc);
    rule_type_criterion_set(type, &seldata_global);
    const bool found = tack_cut(doc, p, w, type, &seldata_global);
    filter_reset(&seldata_global);
    if (msgcode_ok() && found)
        tool_result = 0.0f;
}

void tackdel_cmd()
{
    tool_result = -1.0f;
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    const float unit = doc_unit_factor();
    if (opt_value_count(kwno::K_POSITIONAL) < 2)
        return;
    const int v = opt_first_value(kwno::K_POSITIONAL);
    const zcoord_tag p{optval_get_length(v, unit), optval_get_length(v + 1, unit)};
    const int16_t type = opt_given(kwno::K_TYPE) ? opt_get_int(kwno::K_TYPE) : tack_type_default;
    const int16_t pointage = opt_given(kwno::K_POINTAGE) ? opt_get_pointage() : tack_close_pointage;
    const float width = opt_given(kwno::K_WIDTH) ? opt_get_length(kwno::K_WIDTH, unit) : tack_close_width;
    const float gap = opt_given(kwno::K_GAP) ? opt_get_length(kwno::K_GAP, unit) : tack_close_gap;
    if (!msgcode_ok())
        return;
    if (width < 0.0f || gap < 0.0f) {
        msgcode_set("UIDVAL");
        return;
    }
    opt_line_filter_build(doc);
    rule_type_criterion_set(type, &seldata_global);
    const bool closed = tack_close(doc, p, type, pointage, width, gap, &seldata_global);
    filter_reset(&seldata_global);
    if (msgcode_ok() && closed)
        tool_result = 0.0f;
}

void tick_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    const float unit = doc_unit_factor();
    const float length = opt_given(kwno::K_LENGTH) ? opt_get_length(kwno::K_LENGTH, unit) : tick_length_default;
    const float angle =
        opt_given(kwno::K_AT) ? opt_get_angle(kwno::K_AT, 1.0f) : tick_angle_default * 0.01745329252f;
    if (!msgcode_ok())
        return;
    zitemref ref{};
    opt_get_section(true, &ref);
    if (!msgcode_ok())
        return;
    zitem* ticks = tick_marks_make(ref.section, angle, length);
    itemref_release_doc(&ref);
    if (msgcode_ok())
        nick_mark_insert(ticks);
    else
        itemlist_free(&ticks);
}
