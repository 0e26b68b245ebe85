// Sample-table output. Each stage reworks the section the stage before left:
// tool codes, the cuts sorted and classified into loops, nicks at the
// bridges, crease lines and the counter, perforations, and at last the
// group sections the table reads.

#include "kernel/output/sample_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "KVDLib/outputs_options.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/contour/crossing_split.h"
#include "kernel/contour/doubles.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/output_paths.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/bridge_cut.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/xform.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/var_access.h"
#include "kernel/output/sample_crease_joins.h"
#include "kernel/output/sample_loops.h"
#include "kernel/output/sample_tools.h"
#include "kernel/tooling/reseq.h"

namespace {

// The first two numbers are the shift and the last four the unit matrix, the layout
// creases_double_pass also uses to move a crease pair. Every scan here passes it, so items come
// without any added move or turn.
constexpr ztransform_tag identity_xform{0, 0, 1, 0, 0, 1};
constexpr float DOUBLES_TOL = 0.127f;
// Length that shortening has to leave. A perforation line is trimmed by no more than its length
// less this, and a crease gives up at most half of that remainder at each end, so neither can be
// trimmed away entirely.
constexpr float TRIM_KEEP = 0.2f;
constexpr float GAP_FILL_MAX = 25.4f;
constexpr int REFILL_LIMIT = 29900;
constexpr int STRIP_KEEP_LIMIT = 29900;
constexpr double TJUNCTION_DEGREES = 25.0;
constexpr float MARK_LEG = 12.7f;
constexpr float JOINT_TOL = 0.0254f;
constexpr float CUTBACK_MIN = 0.01f;
constexpr float CUTBACK_SET = 0.06f;
// Cosine of ten degrees. Where two creases meet, a dot product of their directions below this
// counts as a bend, and both ends at the joint are then cut back.
constexpr float COS_10 = 0.98480775f;

bool is_curve(const zitem* it) { return it->kind == TLINE || it->kind == TBEZIER; }

zitemref ref_of(zdoc_tag* doc, zitemtree* node)
{
    zitemref r{};
    itemref_init(doc, node, &r);
    return r;
}

// The next line item of a scan over a section's own items (not copies);
// the section and end items the walk makes are freed on the way.
bool section_line_next(zscandata** scan, zitem** it)
{
    while (*scan != nullptr && scan_next(scan, it)) {
        if (*it == nullptr)
            continue;
        if ((*it)->kind == TSECTION || (*it)->kind == TNULL) {
            item_free(it);
            continue;
        }
        // A TLINE may be straight or an arc; a negative radius marks the straight ones. Other
        // kinds are passed over and not freed, since they belong to the tree, so beziers never
        // reach the crease and perforation builds.
        if ((*it)->kind == TLINE)
            return true;
    }
    return false;
}


// A section built from the list (consumed) under the parent; null for an
// empty list.
zitemtree* section_put(zdoc_tag* doc, zitem* list, const char* name, int line, zitemtree* parent)
{
    if (list == nullptr)
        return nullptr;
    zitemtree* node = section_build_sequential(doc, list);
    if (node == nullptr)
        return nullptr;
    section_name_insert(node, name, line, parent);
    return node;
}

// The named child section directly below the node.
zitemtree* child_named(const zitemtree* node, const char* name)
{
    if (node == nullptr)
        return nullptr;
    const size_t n = std::strlen(name);
    zitemtree* found = nullptr;
    auto walk = [&](auto&& self, zitemtree* t) -> void {
        if (t == nullptr || found != nullptr || t->kind == TREE_LEAF)
            return;
        // A node with a header is a section of its own, so the walk stops there whether or not the
        // name fits. Nodes without one are only inner branches of the tree and are walked through.
        // The first fit, left to right, wins.
        if (t != node && t->header != nullptr) {
            const char* s = t->header->name;
            // A stored name may be padded with blanks, ended by a zero or fill its whole field.
            // The character after the match has to be one of these, so asking for SCUT does not
            // return SCUTS.
            if (std::strncmp(s, name, n) == 0 && (n >= SECTION_NAME_LEN || s[n] == ' ' || s[n] == '\0'))
                found = t;
            return;
        }
        self(self, t->left);
        self(self, t->right);
    };
    walk(walk, const_cast<zitemtree*>(node));
    return found;
}

// The items and the sub-sections directly in the section.
void direct_content(zitemtree* node, std::vector<zitemtree*>* leaves, std::vector<zitemtree*>* subs)
{
    auto walk = [&](auto&& self, zitemtree* t, bool top) -> void {
        if (t == nullptr)
            return;
        if (t->kind == TREE_LEAF) {
            if (t->item != nullptr)
                leaves->push_back(t);
            return;
        }
        // The top flag lets the walk enter the starting section, which has a header itself. Any
        // header met below it closes off that sub-section, whose items are left to the caller's
        // own recursion.
        if (!top && t->header != nullptr) {
            subs->push_back(t);
            return;
        }
        self(self, t->left, false);
        self(self, t->right, false);
    };
    walk(walk, node, true);
}

// Fresh unlinked copies in tree order. The caller can cut them up and consume them while the
// section still holds its own items, and then refill the section from the result.
zitem* copies_of(const std::vector<zitemtree*>& leaves)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (zitemtree* l : leaves) {
        zitem* c = item_copy(l->item);
        c->link = nullptr;
        itemlist_append_tail(c, &head, &tail);
    }
    return head;
}

// Falls back to 1 for a missing document or a unit that is not positive, so lengths multiplied by
// it are never wiped out or turned negative.
float unit_of(const zdoc_tag* doc) { return doc != nullptr && doc->unit > 0.0f ? doc->unit : 1.0f; }

float caliper_of(zdoc_tag* doc)
{
    float cal = 0.0f;
    // A document without a readable CAL counts as having zero caliper. The message code is cleared
    // afterwards so that this lookup does not look like an error to a later stage.
    if (var_get_real(doc, "CAL", &cal) == 0)
        cal = 0.0f;
    msgcode_clear();
    return cal * unit_of(doc);
}

zitem* zero_line_at(const zitem* tmpl, const zcoord_tag& p)
{
    // Copying the template keeps its attributes on the collapsed line; only the geometry is
    // replaced. The template has to be a line item, because its segment is rewritten in place.
    zitem* it = item_copy(tmpl);
    it->link = nullptr;
    seg_set_line(&item_as_line(it)->seg, &p, &p);
    item_as_line(it)->seg.length = 0.0f;
    return it;
}

zitem* piece_at(const zitem* item, float a, float b, int16_t code)
{
    zcoord_tag p{}, q{};
    chain_point_at(item, a, &p);
    chain_point_at(item, b, &q);
    // No piece comes back when the two points give nothing usable, so a zero-length line at the
    // first point stands in. Callers therefore always get an item, and cut_nicks_make drops the
    // tiny ones at the end.
    zitem* it = line_piece_between(item_as_line(item), &p, &q);
    if (it == nullptr)
        it = zero_line_at(item, p);
    // The piece gets a null bridge pattern: the bridges are now real breaks between pieces, and a
    // pattern carried over from the source line would describe them a second time.
    bridge_pattern_intern(nullptr, it);
    it->type = code;
    return it;
}

// Moves the item's end back along it by d.
void end_trim(zitem* it, float d)
{
    if (d <= 0.0f || it->kind != TLINE)
        return;
    // The new end is found by distance along the item, so an arc is shortened along its curve. The
    // caller keeps d below the length; sample_perfs_build does so with TRIM_KEEP.
    const float L = item_as_line(it)->seg.length;
    zcoord_tag p{};
    chain_point_at(it, L - d, &p);
    item_trim_at_point(1, &p, it);
}

// Lines on the carrier of the one before, starting a little beyond its end,
// are kept together by a code-0 filler across the gap.
void gaps_fill(zitem* list)
{
    for (zitem* a = list; a != nullptr && a->link != nullptr; a = a->link) {
        zitem* b = a->link;
        // A code-0 line is itself a filler and never starts another gap. Curves other than TLINE
        // have no single carrier to test against.
        if (a->kind != TLINE || b->kind != TLINE || a->type == 0)
            continue;
        const zgeomline_tag& sa = item_as_line(a)->seg;
        const zgeomline_tag& sb = item_as_line(b)->seg;
        // Only straight lines can share a carrier in the sense used here. The length test also
        // protects the division that makes the unit direction.
        if (sa.radius >= 0.0f || sb.radius >= 0.0f || sa.length <= geom_tol)
            continue;
        const float ux = (sa.end.x - sa.start.x) / sa.length, uy = (sa.end.y - sa.start.y) / sa.length;
        // Distance of a point from the carrier of the first line, taken as the size of a cross
        // product. Both ends of the next line have to lie on the carrier, or a line merely
        // starting there at an angle would pass.
        auto off = [&](const zcoord_tag& p) { return std::fabs((p.x - sa.start.x) * uy - (p.y - sa.start.y) * ux); };
        auto along = [&](const zcoord_tag& p) { return (p.x - sa.start.x) * ux + (p.y - sa.start.y) * uy; };
        if (off(sb.start) > geom_tol || off(sb.end) > geom_tol)
            continue;
        // Both ends are measured from the end of the first line. With a line from 0 to 10 and the
        // next from 12 to 20, gs is 2 and ge is 10, so a filler runs from 10 to 12. The same line
        // drawn from 20 to 12 gives gs 10 and ge 2 and is refused, as it runs the other way.
        const float gs = along(sb.start) - sa.length, ge = along(sb.end) - sa.length;
        if (gs > geom_tol && gs < ge && gs < GAP_FILL_MAX) {
            zitem* f = item_new_line_typed(&sa.end, &sb.start, 0, 0);
            f->link = b;
            a->link = f;
            // Stepping onto the filler makes the loop continue with the line after it, so that
            // line is next tested against its own follower and a row of dashes is bridged
            // throughout.
            a = f;
        }
    }
}

void perf_list_finish(float unit, zitem** list)
{
    if (*list == nullptr)
        return;
    int16_t count = 0;
    itemlist_drop_tiny_n(list, &count);
    gaps_fill(*list);
    reseq_items(0, unit, list);
    msgcode_clear();
    // The fillers have code 0 and are only there to hold broken lines together while reseq_items
    // orders the list. They are removed after the sequencing and before the joints are merged, or
    // they would become real perforation. The callers' own items never have code 0 here.
    itemlist_delete_type(0, list);
    itemlist_beziers_to_arcs(nullptr, list);
    crease_joints_merge(0, JOINT_TOL, nullptr, list);
}

}  // namespace

zitem* notch_rules_collect(const zitemref* section)
{
    zitem* out = nullptr;
    zitem* tail = nullptr;
    zscandata* scan = nullptr;
    // This scan hands out copies, unlike the crease and perforation scans: each item is either
    // freed below or moved to the result, and the caller owns and frees that list.
    scan_start(section, nullptr, geom_tol, nullptr, 0, identity_xform, 1, &scan);
    zitem* it = nullptr;
    while (scan != nullptr && scan_next(&scan, &it)) {
        if (it == nullptr)
            continue;
        const bool user = it->type >= RULETYPE_USER_FIRST && it->type <= RULETYPE_USER_LAST;
        const zruletype* e = (it->kind == TLINE || it->kind == TBEZIER) && user
                                 ? rule_type_find(section->doc, it->type)
                                 : nullptr;
        // Only user rule types whose record is a notch or a recomp are kept. Built-in codes, other
        // item kinds and user types without a record all arrive here as a null entry.
        if (e == nullptr || (e->kind != RTK_NOTCH && e->kind != RTK_RECOMP)) {
            item_free(&it);
            continue;
        }
        const bool recomp = e->kind == RTK_RECOMP;
        const bool horizontal = e->kind == RTK_NOTCH && e->p2.half[0] != 0;
        const int side = e->p3.half[0] != 0 ? 1 : 0;
        // Pointage is reused as an index from 0 to 3 that creases_double_pass looks up in its
        // notch_codes table. A recomp with the side flag set gives 1 + 2 = 3, which selects
        // SCODE_2H_REVERSE.
        it->pointage = static_cast<int16_t>(side + (recomp ? 2 : 0));
        it->subtype = horizontal ? 1 : recomp ? 2 : 0;
        if (it->kind == TLINE && (horizontal || recomp)) {
            zgeomline_tag& s = item_as_line(it)->seg;
            zcoord_tag d{};
            seg_start_dir(&s, &d);
            // The right-hand normal is taken before any reversal, so the side point lies on the
            // same side of the line as drawn. For a direction of (1, 0) it is (0, -1).
            const zcoord_tag right{d.y, -d.x};
            if (side != 0)
                item_reverse(it);
            // The start is read after the possible reversal, since the segment reference follows
            // the item. Centre minus start is then always the normal times the width, and
            // creases_double_pass uses exactly that difference as the shift of its crease pair.
            const float w = e->width;
            const zcoord_tag p = s.start;
            // The side point rides in the centre field of a straight entry.
            if (s.radius < 0.0f)
                s.centre = {p.x + right.x * w, p.y + right.y * w};
        } else if (side != 0) {
            item_reverse(it);
        }
        itemlist_append_tail(it, &out, &tail);
    }
    if (scan != nullptr)
        scan_end(&scan);
    msgcode_clear();
    itemlist_beziers_to_arcs_ex(section->doc, false, &out);
    return out;
}

zitemtree* cuts_sort(zdoc_tag* doc, zitemtree* section, const zitem* notches)
{
    zitem *cuts = nullptr, *cuts_tail = nullptr, *perfs = nullptr, *perfs_tail = nullptr, *other = nullptr,
          *other_tail = nullptr;
    const zitemref ref = ref_of(doc, section);
    zscandata* scan = nullptr;
    // The scan returns copies, sorted into three lists. That is what allows the section to be
    // emptied afterwards and rebuilt from them as OTHER, PERFA and CUTS.
    scan_start(&ref, nullptr, geom_tol, nullptr, 0, identity_xform, 1, &scan);
    zitem* it = nullptr;
    while (scan != nullptr && scan_next(&scan, &it)) {
        if (it == nullptr)
            continue;
        if (it->kind == TNULL || it->kind == TSECTION) {
            item_free(&it);
            continue;
        }
        const int c = it->type;
        // Only lines and beziers can become cuts or perforations. Any other kind goes to the third
        // list even when its code matches, so nothing but section and end items is lost.
        if (is_curve(it) && (c == SCODE_CUT || c == SCODE_STRIPPING || c == SCODE_CARRIER || c == SCODE_SCRAP_KNIFE))
            itemlist_append_tail(it, &cuts, &cuts_tail);
        else if (is_curve(it) && (c == SCODE_PERF || c == SCODE_GLUE_ASSIST || c == SCODE_REVERSE_PART_DEPTH))
            itemlist_append_tail(it, &perfs, &perfs_tail);
        else
            itemlist_append_tail(it, &other, &other_tail);
    }
    if (scan != nullptr)
        scan_end(&scan);
    msgcode_clear();
    section_refill(doc, section, nullptr, 0);

    zitemtree* other_node = section_put(doc, other, "OTHER", 100, section);
    if (other_node != nullptr)
        itemtree_remove_doubles(other_node, other_node, DOUBLES_TOL);
    zitemtree* perf_node = section_put(doc, perfs, "PERFA", 200, section);
    if (perf_node != nullptr)
        itemtree_remove_doubles(perf_node, perf_node, DOUBLES_TOL);
    if (cuts == nullptr) {
        msgcode_clear();
        return nullptr;
    }
    zitem* aside = nullptr;
    // Cuts whose middle lies on a notch rule are set aside so that the removal of doubles below
    // cannot drop them. They rejoin the others before the final grid is built.
    if (notches != nullptr) {
        zitem* keep = nullptr;
        zitem* keep_tail = nullptr;
        zitem* aside_tail = nullptr;
        while (cuts != nullptr) {
            zitem* c = cuts;
            cuts = c->link;
            c->link = nullptr;
            zcoord_tag mid{}, foot{};
            float along = 0.0f;
            item_mid_point(c, &mid);
            const zitem* n = chain_nearest_point(notches, &mid, &foot, &along);
            if (n != nullptr && point_same(&mid, &foot))
                itemlist_append_tail(c, &aside, &aside_tail);
            else
                itemlist_append_tail(c, &keep, &keep_tail);
        }
        cuts = keep;
    }
    if (cuts != nullptr) {
        zitemtree* grid = section_build_grid(doc, cuts, nullptr);
        if (grid != nullptr) {
            itemtree_remove_doubles(grid, grid, DOUBLES_TOL);
            // The list threads together items that the grid still owns. They have to be copied
            // before the grid is freed, or the cuts would point at released items.
            zitem* threaded = nullptr;
            section_item_list(grid, &threaded);
            cuts = nullptr;
            zitem* tail = nullptr;
            for (zitem* t = threaded; t != nullptr;) {
                zitem* next = t->link;
                zitem* c = item_copy(t);
                c->link = nullptr;
                itemlist_append_tail(c, &cuts, &tail);
                t = next;
            }
            itemtree_free(&grid);
        }
    }
    // The notch cuts come back in behind the cleaned ones. If every cut lay on a notch, the list
    // is made of these alone.
    itemlist_concat(aside, &cuts);
    zitemtree* cut_node = section_build_grid(doc, cuts, nullptr);
    if (cut_node == nullptr) {
        msgcode_clear();
        return nullptr;
    }
    section_name_insert(cut_node, "CUTS", 300, section);
    // Cuts are broken where the OTHER items cross them, so that the loop classification that
    // follows works with pieces meeting at those crossings.
    if (other_node != nullptr)
        itemtree_split_crossings(cut_node, other_node);
    msgcode_clear();
    return cut_node;
}

float nick_allowance(zdoc_tag* doc, const zsampleoptparams* options)
{
    // A fixed part plus a share of the caliper. With values 0.1 and 0.5 and a caliper of 0.4 the
    // allowance is 0.1 + 0.2 = 0.3.
    return options->nick_values[0] + caliper_of(doc) * options->nick_values[1];
}

void cut_nicks_make(zdoc_tag* doc, const zsampleoptparams* options, zitem** list, zitem** nicks)
{
    const bool make = options->make_nicks != 0;
    const float a = make ? nick_allowance(doc, options) : 0.0f;
    zitem* out = nullptr;
    zitem* tail = nullptr;
    while (*list != nullptr) {
        zitem* it = *list;
        *list = it->link;
        it->link = nullptr;
        const bool bridged = it->kind == TLINE && item_as_line(it)->bridges != nullptr;
        // With nicks switched off, or on a line without bridges, the item passes through whole. A
        // line still loses its bridge pattern, so a bridged cut comes out unbroken when no nicks
        // are wanted.
        if (!make || !bridged) {
            if (it->kind == TLINE)
                bridge_pattern_intern(nullptr, it);
            itemlist_append_tail(it, &out, &tail);
            continue;
        }
        // Scratch space shared by all calls and refilled for each line. Nothing in it may be
        // relied on after the next bridge_work_explicit; the gaps are copied into their own list
        // below.
        static zbridgework work;
        bridge_work_explicit(it, &work);
        const int n = work.count;
        if (n <= 0) {
            bridge_pattern_intern(nullptr, it);
            itemlist_append_tail(it, &out, &tail);
            continue;
        }
        const float L = item_as_line(it)->seg.length;
        std::vector<std::pair<float, float>> gaps;
        for (int i = 0; i < n; ++i) {
            // A bridge uses its own width when the pattern has separate widths or its entry is
            // positive; otherwise the common width applies.
            const float w = work.per_width != 0 || work.widths[i] > 0.0f ? work.widths[i] : work.width;
            const float p = work.pos[i];
            // The position is the middle of the bridge, and the allowance widens the gap only on
            // the side the cut arrives from. Width 1 at position 10 with allowance 0.3 gives a gap
            // from 9.2 to 10.5. At position 0.4 the start would be -0.4, so the gap becomes 0 to
            // 1, the plain width without allowance. The line's length caps the end.
            float gs = p - w / 2.0f - a, ge = std::min(p + w / 2.0f, L);
            if (gs < 0.0f) {
                gs = 0.0f;
                ge = std::min(w, L);
            }
            gaps.emplace_back(gs, ge);
        }
        // A line with n gaps yields n + 1 cut pieces with the nicks between them. For one gap from
        // 9.2 to 10.5 on a line of length 20, the cuts are 0 to 9.2 and 10.5 to 20.
        float from = 0.0f;
        for (int i = 0; i <= n; ++i) {
            const float to = i < n ? gaps[static_cast<size_t>(i)].first : L;
            // Where a gap starts at or before the end of the one before it, no cut is left between
            // them. Start and end then coincide and the empty piece is removed by the tiny-item
            // pass below.
            const float start = (i == 0 || to > from) ? from : to;
            itemlist_append_tail(piece_at(it, start, std::max(start, to), it->type), &out, &tail);
            if (i < n) {
                const auto& g = gaps[static_cast<size_t>(i)];
                if (g.second > g.first) {
                    zitem* nick = piece_at(it, g.first, g.second, SCODE_NICK);
                    itemlist_append(nicks, nick);
                }
                from = g.second;
            }
        }
        item_free(&it);
    }
    // Clears out the empty pieces made at line ends and between touching gaps, before the list is
    // handed back in place of the one received.
    int16_t count = 0;
    itemlist_drop_tiny_n(&out, &count);
    *list = out;
}

void sample_nicks_build(zdoc_tag* doc, const zsampleoptparams* options, zitemtree* section)
{
    zitemtree* cuts = child_named(section, "CUTS");
    if (cuts == nullptr) {
        msgcode_clear();
        return;
    }
    zitem* nicks = nullptr;
    // Walks down to the sections at the bottom of CUTS and breaks each one separately, so the loop
    // grouping survives. The nicks from all of them gather in one list, which becomes a single
    // NICKS section beside CUTS.
    auto visit = [&](auto&& self, zitemtree* node) -> void {
        std::vector<zitemtree*> leaves, subs;
        direct_content(node, &leaves, &subs);
        for (zitemtree* s : subs)
            self(self, s);
        // Sections that hold only items are loops (or the unclassified cuts).
        if (leaves.empty() || !subs.empty())
            return;
        zitem* list = copies_of(leaves);
        cut_nicks_make(doc, options, &list, &nicks);
        section_refill(doc, node, list, REFILL_LIMIT);
    };
    visit(visit, cuts);
    // Numbering from the last line in use puts the new section behind those already there. The
    // crease, counter and perforation sections are placed the same way, so their order follows the
    // order of the calls.
    if (nicks != nullptr)
        section_put(doc, nicks, "NICKS", itemtree_last_line(section) + 10, section);
    msgcode_clear();
}

void sample_perfs_build(zdoc_tag* doc, const zsampleoptparams* options, zitemtree* section)
{
    zitem *perf = nullptr, *part = nullptr, *rev = nullptr;
    zitem *perf_tail = nullptr, *part_tail = nullptr, *rev_tail = nullptr;
    const zitemref ref = ref_of(doc, section);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, geom_tol, nullptr, 0, identity_xform, 0, &scan);
    zitem* it = nullptr;
    while (section_line_next(&scan, &it)) {
        const int c = it->type;
        if (c != 3 && c != 4 && c != 7 && c != 9)
            continue;
        // The scan gives the section's own item. A copy goes to the output and the original stays
        // in the tree with code 0, so a later stage that selects by code does not take it again.
        zitem* copy = item_copy(it);
        copy->link = nullptr;
        it->type = 0;
        // Code 3 keeps its code and code 9 becomes a reverse cut. Codes 4 and 7 share one list as
        // part-depth cuts.
        if (c == 3) {
            itemlist_append_tail(copy, &perf, &perf_tail);
        } else if (c == 9) {
            copy->type = SCODE_REVERSE_CUT;
            itemlist_append_tail(copy, &rev, &rev_tail);
        } else {
            copy->type = SCODE_PART_DEPTH;
            itemlist_append_tail(copy, &part, &part_tail);
        }
    }
    if (scan != nullptr)
        scan_end(&scan);
    msgcode_clear();
    const float unit = unit_of(doc);
    // Each kind is sequenced and merged separately, so lines of different codes are never joined.
    // Trimming waits until afterwards: a run merged into one line is shortened once at its final
    // end instead of at every former joint.
    perf_list_finish(unit, &perf);
    perf_list_finish(unit, &part);
    perf_list_finish(unit, &rev);
    const float t = options->perf_options[0];
    auto trim = [&](zitem* list, float d) {
        for (zitem* p = list; p != nullptr; p = p->link) {
            if (p->kind != TLINE)
                continue;
            const float L = item_as_line(p)->seg.length;
            // The trim is limited so that TRIM_KEEP remains. A line of length 1 with a trim of 2
            // loses 0.8, and one shorter than TRIM_KEEP gets a trim of 0, which end_trim ignores.
            end_trim(p, std::min(d, std::max(0.0f, L - TRIM_KEEP)));
        }
    };
    trim(perf, t);
    trim(part, t / 2.0f);
    trim(rev, t / 2.0f);
    itemlist_concat(part, &perf);
    itemlist_concat(rev, &perf);
    if (perf != nullptr)
        section_put(doc, perf, "PERFS", itemtree_last_line(section) + 100, section);
    msgcode_clear();
}

namespace {

// The double pass: each crease that wants it is replaced by two passes R/2
// to either side (the second turned round), or followed by a reversed copy
// when R/2 is nothing; creases on notches take the notch codes instead.
void creases_double_pass(zdoc_tag* doc, const zsampleoptparams* options, int grain, float sine,
                         const zitem* notches, zitem** list)
{
    const float cal = caliper_of(doc);
    const int dp = options->doublepass;
    auto offset_of = [&]() {
        float v = options->offset_fixed_on != 0 ? options->offset_fixed : 0.0f;
        if (options->offset_caliper_on != 0)
            v += options->offset_caliper * cal;
        return v;
    };
    const float offset1 = dp > 0 ? offset_of() : 0.0f;
    const float offset2 = options->doublepass_reverse_crease != 0 ? offset_of() : 0.0f;
    const bool pflag = dp > 0 && options->offset_pointage_on != 0;
    zitem* out = nullptr;
    zitem* tail = nullptr;
    while (*list != nullptr) {
        zitem* m = *list;
        *list = m->link;
        m->link = nullptr;
        // The pointage is saved for the width calculation and then cleared, so no crease leaves
        // this pass with one, whichever branch it takes.
        const int16_t p = m->pointage;
        m->pointage = 0;
        const bool cross = crease_grain_class(m, grain, sine, 0, 1) == 1;
        // Mode 1 doubles each crease, mode 2 those not classed as cross-grain and mode 3 those
        // that are. Any other value doubles none of the plain ones.
        const bool want = dp == 1 || (dp == 2 && !cross) || (dp == 3 && cross);
        const int c = m->type;
        const bool plain = c == SCODE_CREASE_WITH || c == SCODE_CREASE_CROSS || c == SCODE_2H_WITH ||
                           c == SCODE_2H_CROSS;
        // Reverse creases need their own option. With the general double pass off they are all
        // doubled; with it on they follow the same grain choice as the others.
        bool twice = plain ? want : options->doublepass_reverse_crease == 1 && (dp == 0 || want);
        const float offset = plain ? offset1 : offset2;
        if (const zitem* e = notch_match(m, notches)) {
            static const int16_t notch_codes[4] = {SCODE_VCREASE, SCODE_RVCREASE, SCODE_2H_PART, SCODE_2H_REVERSE};
            // The index is the pointage that notch_rules_collect stored. The clamp keeps an entry
            // outside 0 to 3 from reading past the table.
            m->type = notch_codes[std::clamp<int>(e->pointage, 0, 3)];
            twice = false;
            zcoord_tag v{};
            // These notch codes take two creases, one on each side of the drawn one. The shift
            // runs from the entry's start to the side point stored in its centre field, and the
            // pair is moved by plus and minus that vector. An arc entry keeps its true centre, so
            // it cannot supply a shift and the crease stays single.
            if (m->type >= SCODE_2H_PART && e->kind == TLINE && item_as_line(e)->seg.radius < 0.0f &&
                m->kind == TLINE) {
                const zgeomline_tag& es = item_as_line(e)->seg;
                v = {es.centre.x - es.start.x, es.centre.y - es.start.y};
                zitem* pair = item_copy(m);
                pair->link = nullptr;
                const ztransform_tag plus{v.x, v.y, 1, 0, 0, 1}, minus{-v.x, -v.y, 1, 0, 0, 1};
                xform_apply_item(&plus, m);
                xform_apply_item(&minus, pair);
                itemlist_append_tail(m, &out, &tail);
                itemlist_append_tail(pair, &out, &tail);
                continue;
            }
        }
        if (!twice || m->kind != TLINE) {
            itemlist_append_tail(m, &out, &tail);
            continue;
        }
        // R is the distance between the two passes. With offset 0.5, a thickness of 0.7 from the
        // pointage and a deduction of 0.2, it is 1.0, and each pass lies 0.5 from the drawn
        // crease. Cross-grain creases use their own deduction.
        const float points = p == 255 ? POINTAGE_255_WIDTH : p * POINTAGE_WIDTH;
        const float R = pflag ? offset + points - (cross ? options->offset_pointage2 : options->offset_pointage)
                              : offset;
        zitem* second = nullptr;
        if (R / 2.0f > geom_tol) {
            zitem* right = nullptr;
            zitem* left = nullptr;
            zcoord_tag a{}, b{};
            lineitem_offset(m, R / 2.0f, true, geom_tol, &right, &a, &b);
            lineitem_offset(m, -R / 2.0f, true, geom_tol, &left, &a, &b);
            // Both offsets have to succeed before the crease is replaced. If either fails the
            // other is discarded too, and the original goes out as one pass.
            if (right != nullptr && left != nullptr) {
                item_free(&m);
                m = right;
                second = left;
            } else {
                item_free(&right);
                item_free(&left);
            }
        } else if (options->doublepass_no_double_lines == 0) {
            second = item_copy(m);
            second->link = nullptr;
        }
        itemlist_append_tail(m, &out, &tail);
        // The second pass is reversed so that it begins near where the first one ended, which
        // spares the tool a travel back along the crease.
        if (second != nullptr) {
            item_reverse(second);
            itemlist_append_tail(second, &out, &tail);
        }
    }
    *list = out;
}

}  // namespace

// Takes the crease items out of the section, cuts them at crossings, shortens their free ends,
// gives each a tool code and stores the result as CREASES. The three output lists are separate
// copies that the caller has to free; they feed the counter channels. The cut tree may be null
// when there are no cuts.
void sample_creases_build(zdoc_tag* doc, zsampleoptparams* options, zitemtree* section, zitemtree* cut_tree,
                          const zitem* notches, zcodegroups* groups, zitem** plain, zitem** second, zitem** reverse)
{
    *plain = *second = *reverse = nullptr;
    float cutback = options->crease_cutback;
    if (cutback < CUTBACK_MIN && options->crease_tools[0].end_clearance > 0.02f) {
        cutback = CUTBACK_SET;
        // The raised cutback is written back because crease_counter_build later subtracts it from
        // the end clearance. Both stages have to use the same value, or the channels would not
        // match the shortened creases.
        options->crease_cutback = cutback;
    }
    int32_t grain = 0;
    if (var_get_int(doc, "GRAIN", &grain) == 0)
        grain = 0;
    msgcode_clear();
    const float sine = std::sin(options->grain_tolerance_angle * geom_pi / 180.0f);
    zitem* creases = nullptr;
    zitem* tail = nullptr;
    // Thinnest pointage among the ordinary and second-height creases, used to decide which ones
    // are thicker. Starting above any pointage means that, if neither kind occurs, no crease
    // counts as thicker.
    int smallest = 1 << 30;
    const zitemref ref = ref_of(doc, section);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, geom_tol, nullptr, 0, identity_xform, 0, &scan);
    zitem* it = nullptr;
    while (section_line_next(&scan, &it)) {
        const int c = it->type;
        if (c == SCODE_CREASE || c == SCODE_SECOND_HEIGHT)
            smallest = std::min(smallest, static_cast<int>(it->pointage));
        if (c != SCODE_CREASE && c != SCODE_SECOND_HEIGHT && c != SCODE_REVERSE_CREASE && c != SCODE_MATRIX)
            continue;
        zitem* copy = item_copy(it);
        copy->link = nullptr;
        // The copy gets a null bridge pattern, so the later splitting and joining work on creases
        // without bridges.
        bridge_pattern_intern(nullptr, copy);
        itemlist_append_tail(copy, &creases, &tail);
        it->type = 0;
    }
    if (scan != nullptr)
        scan_end(&scan);
    msgcode_clear();
    const float unit = unit_of(doc);
    // Overlaps merged, then the creases cut where cuts and other creases
    // cross them.
    crease_overlap_merge(JOINT_TOL, &creases);
    reseq_items(0, unit, &creases);
    msgcode_clear();
    zitemtree* angle_tree = nullptr;
    if (creases != nullptr) {
        zitemtree* work = section_build_grid(doc, creases, nullptr);
        creases = nullptr;
        if (work != nullptr) {
            // The creases are split against the cuts first and then against each other. Afterwards
            // a crease end can lie on a crossing, which the joint tests below rely on.
            if (cut_tree != nullptr)
                itemtree_split_crossings(work, cut_tree);
            itemtree_split_crossings(work, work);
            zitem* threaded = nullptr;
            section_item_list(work, &threaded);
            zitem* tail2 = nullptr;
            for (zitem* t = threaded; t != nullptr;) {
                zitem* next = t->link;
                zitem* c = item_copy(t);
                c->link = nullptr;
                itemlist_append_tail(c, &creases, &tail2);
                t = next;
            }
            itemtree_free(&work);
        }
        // The split marks its pieces by adding 30000 to their rule type; a
        // crease keeps its own code, or it would be sorted below as none of
        // the crease kinds (a reverse crease).
        chain_unmark_types(creases);
        msgcode_clear();
        // A second set of the split creases for the angle test at the joints. It is built from a
        // copy because the list itself is consumed further down, and it is freed once the cutbacks
        // are known.
        angle_tree = section_build_grid(doc, itemlist_copy(creases), nullptr);
        msgcode_clear();
    }
    // Crease ends joined to the crease before or after them keep their
    // place; the others are cut back.
    std::vector<std::pair<float, float>> backs;
    // All cutbacks are worked out before any end is moved. A joint is recognised by coinciding
    // ends, and shortening one crease first would hide its joint with the next.
    if (std::fabs(cutback) > geom_tol) {
        auto joined = [&](const zitem* f, const zitem* t) {
            if (f == nullptr || t == nullptr)
                return false;
            const zcoord_tag e = item_end_point_val(f), b = item_start_point_val(t);
            if (!point_same(&e, &b))
                return false;
            zcoord_tag df{}, dt{};
            item_dir_at_param(f, 1.0f, &df);
            item_dir_at_param(t, 0.0f, &dt);
            if (df.x * dt.x + df.y * dt.y < COS_10)
                return false;
            // Even a straight joint is cut back when a cut passes through it or the angle test
            // finds a crease that disturbs it. Only a joint clear of both keeps its ends.
            return !crease_joint_cut_test(cut_tree, e, b) && !crease_joint_angle_test(angle_tree, cutback, f, e, b);
        };
        const zitem* prev = nullptr;
        for (const zitem* m = creases; m != nullptr; m = m->link) {
            // The cutback is capped so that a short crease survives. At length 0.3 with a cutback
            // of 0.06 each end gets (0.3 - 0.2) / 2 = 0.05, which leaves 0.2.
            const float H = std::min(cutback, (item_length(m) - TRIM_KEEP) / 2.0f);
            backs.emplace_back(joined(prev, m) ? 0.0f : H, joined(m, m->link) ? 0.0f : H);
            prev = m;
        }
    }
    itemtree_free(&angle_tree);
    size_t index = 0;
    zitem *lists[6] = {};
    zitem* tails[6] = {};
    while (creases != nullptr) {
        zitem* m = creases;
        creases = m->link;
        m->link = nullptr;
        // A crease without pointage is also a nick mark, over its whole
        // length as drawn (before the cutback below).
        if (m->pointage == 0) {
            zitem* mark = item_copy(m);
            mark->link = nullptr;
            codegroups_add_chain(SCODE_NICK, mark, groups);
        }
        // The index advances for every crease, moved or not, so it stays in step with the pairs
        // made above. With no cutback to apply that list is empty and all ends stay put.
        if (index < backs.size() && m->kind == TLINE) {
            const auto& [hs, he] = backs[index];
            if (hs != 0.0f)
                crease_end_move(m, true, hs);
            if (he != 0.0f)
                crease_end_move(m, false, he);
        }
        ++index;
        const bool cross = crease_grain_class(m, grain, sine, 0, 1) == 1;
        // The second tool is chosen either for running across the grain or for being thicker than
        // the thinnest crease, each only if its option is on.
        const bool second_tool = (cross && options->second_tool_cross_grain != 0) ||
                                 (options->second_tool_thicker != 0 && m->pointage > smallest);
        // Even places hold the first tool and odd ones the second: 0 and 1 for ordinary creases, 2
        // and 3 for second height, 4 and 5 for the rest. A second-height crease for the second
        // tool gets 2 + 1 = 3 and the code SCODE_2H_CROSS.
        int k = 0;
        switch (m->type) {
        case SCODE_CREASE: k = 0; break;
        case SCODE_SECOND_HEIGHT: k = 2; break;
        default: k = 4; break;
        }
        if (second_tool)
            ++k;
        static const int16_t codes[6] = {SCODE_CREASE_WITH, SCODE_CREASE_CROSS, SCODE_2H_WITH,
                                         SCODE_2H_CROSS,    SCODE_RCREASE_WITH, SCODE_RCREASE_CROSS};
        m->type = codes[k];
        itemlist_append_tail(m, &lists[k], &tails[k]);
    }
    // Overcreasing: gaps filled by a cut, then plain gaps.
    for (zitem*& l : lists)
        overcrease_join(true, options->max_overcrease_cut, 0.0f, cutback, cut_tree, &l);
    *plain = itemlist_copy(lists[0]);
    // The caller's lists are copied at this point, after gaps at cuts are joined but before plain
    // gaps are. The creases may run on across a plain gap, while the counter channels still stop
    // at it.
    itemlist_concat(itemlist_copy(lists[1]), plain);
    *second = itemlist_copy(lists[2]);
    itemlist_concat(itemlist_copy(lists[3]), second);
    *reverse = itemlist_copy(lists[4]);
    itemlist_concat(itemlist_copy(lists[5]), reverse);
    if (options->max_overcrease_gap > geom_tol)
        for (zitem*& l : lists)
            overcrease_join(true, 0.0f, options->max_overcrease_gap, cutback, cut_tree, &l);
    const bool either = options->second_tool_cross_grain != 0 || options->second_tool_thicker != 0;
    zitem* joined[3] = {};
    for (int g = 0; g < 3; ++g) {
        zitem* a = lists[2 * g];
        zitem* b = lists[2 * g + 1];
        // With a second tool in use each tool's creases are sequenced separately and then chained,
        // so within a kind the tool changes only once. With one tool both lists are sequenced
        // together for a shorter path.
        if (either) {
            reseq_items(0, unit, &a);
            reseq_items(0, unit, &b);
            itemlist_concat(b, &a);
        } else {
            itemlist_concat(b, &a);
            reseq_items(0, unit, &a);
        }
        msgcode_clear();
        if (!either) {
            // One tool: cross-grain codes fall back to the first.
            for (zitem* p = a; p != nullptr; p = p->link) {
                if (p->type == SCODE_CREASE_CROSS)
                    p->type = SCODE_CREASE_WITH;
                else if (p->type == SCODE_2H_CROSS)
                    p->type = SCODE_2H_WITH;
            }
        }
        joined[g] = a;
    }
    zitem* all = joined[0];
    itemlist_concat(joined[1], &all);
    itemlist_concat(joined[2], &all);
    // Doubling comes after the sequencing, so the two passes of a crease stay next to each other.
    // A later reorder could pull them apart.
    creases_double_pass(doc, options, grain, sine, notches, &all);
    if (all != nullptr)
        section_put(doc, all, "CREASES", itemtree_last_line(section) + 100, section);
    msgcode_clear();
}

namespace {

bool second_tool_code(int c)
{
    return c == SCODE_CREASE_CROSS || c == SCODE_RCREASE_CROSS || c == SCODE_2H_CROSS;
}

// The point at distance d along the crease moved by off to the right of its
// direction (for an arc crease on the circle of radius r + off or r - off).
zcoord_tag crease_point(const zgeomline_tag& s, float d, float off)
{
    // Distance along an arc becomes an angle by dividing by the radius. The right of a
    // counterclockwise arc is its outer side: radius 10 with off 1 gives 11, and the same arc run
    // clockwise gives 9.
    if (s.radius >= 0.0f) {
        const float sg = s.sweep >= 0.0f ? 1.0f : -1.0f;
        const float a = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x) + sg * d / s.radius;
        const float rr = s.radius + sg * off;
        return {s.centre.x + rr * std::cos(a), s.centre.y + rr * std::sin(a)};
    }
    // Divides by the length, so the crease may not be empty; crease_channel turns such creases
    // away before asking for any point.
    const float ux = (s.end.x - s.start.x) / s.length, uy = (s.end.y - s.start.y) / s.length;
    return {s.start.x + ux * d + uy * off, s.start.y + uy * d - ux * off};
}

void channel_line(zitem** out, const zcoord_tag& a, const zcoord_tag& b, int16_t code)
{
    if (!point_same(&a, &b))
        itemlist_append(out, item_new_line_typed(&a, &b, code, 0));
}

// A piece of the channel running along the crease: a line beside a straight
// crease, an arc about the centre of an arc crease (backwards: against it).
void channel_side(zitem** out, const zgeomline_tag& s, const zcoord_tag& a, const zcoord_tag& b, int16_t code,
                  bool backwards)
{
    if (s.radius < 0.0f) {
        channel_line(out, a, b, code);
        return;
    }
    if (point_same(&a, &b))
        return;
    // The item starts as a straight line and becomes an arc once centre, radius, sweep and length
    // are filled in. All four have to agree, since later steps read the stored length directly.
    zitem* it = item_new_line_typed(&a, &b, code, 0);
    zgeomline_tag& g = item_as_line(it)->seg;
    g.centre = s.centre;
    g.radius = std::hypot(a.x - s.centre.x, a.y - s.centre.y);
    float sw = std::atan2(b.y - s.centre.y, b.x - s.centre.x) - std::atan2(a.y - s.centre.y, a.x - s.centre.x);
    const bool ccw = (s.sweep >= 0.0f) != backwards;
    // The difference of two angles can have the wrong sign, so full turns are added until it fits
    // the direction. Counterclockwise from 170 to -170 degrees gives -340, which becomes 20.
    while (ccw && sw <= 0.0f)
        sw += 2.0f * geom_pi;
    while (!ccw && sw >= 0.0f)
        sw -= 2.0f * geom_pi;
    g.sweep = sw;
    g.length = std::fabs(sw) * g.radius;
    itemlist_append(out, it);
}

// The channel of one straight crease, its items between a group's include
// and end items; nothing when it does not fit.
zitem* crease_channel(const zsamplecreasetool& t, float cal, float cutback, const zitem* crease)
{
    const zgeomline_tag& s = item_as_line(crease)->seg;
    if (s.length <= geom_tol)
        return nullptr;
    const bool second = second_tool_code(crease->type);
    const float points = crease->pointage == 255 ? POINTAGE_255_WIDTH : crease->pointage * POINTAGE_WIDTH;
    // Channel width is crease thickness times a factor, plus caliper times a factor, plus a fixed
    // amount. The second tool has its own three values.
    const float W = second ? points * t.pointage_factor2 + cal * t.caliper_factor2 + t.width_add2
                           : points * t.pointage_factor1 + cal * t.caliper_factor1 + t.width_add1;
    float o = W / 2.0f;
    // The crease in the list has already lost the cutback at its free ends, so only the rest of
    // the clearance is taken here. A clearance of 0.5 with a cutback of 0.06 starts the channel
    // 0.44 in from the crease end.
    const float m = t.end_clearance - cutback;
    const float L = s.length;
    if (W > L - 2.0f * m)
        return nullptr;
    zitem* out = nullptr;
    if (t.channel_kind == 2) {
        const bool router2 = second && t.second_router != 0;
        const float D = router2 ? t.second_router_diameter : t.router_diameter;
        const int16_t code = router2 ? SCODE_ROUTER_CROSS : SCODE_ROUTER_WITH;
        // Span of the cutter's centre line across the channel, since the cutter itself covers half
        // its diameter on each side. When hardly anything is left, a single pass down the middle
        // does the channel.
        const float A = W - D;
        if (A <= 0.0254f || D <= geom_tol) {
            channel_side(&out, s, crease_point(s, m, 0.0f), crease_point(s, L - m, 0.0f), code, false);
        } else {
            // The number of passes is chosen so that neighbours lie no more than a diameter apart.
            // With width 3 and diameter 1.2 the span is 1.8, giving 1 + 2 = 3 passes at -0.9, 0
            // and 0.9.
            const int n = static_cast<int>((A + 0.1f) / D) + 2;
            const float step = A / static_cast<float>(n - 1);
            o = A / 2.0f;
            const float w = m + A / 2.0f;
            zcoord_tag last{};
            for (int i = 0; i < n; ++i) {
                const float off = -o + step * static_cast<float>(i);
                zcoord_tag a = crease_point(s, w, off), b = crease_point(s, L - w, off);
                // Every second pass runs backwards and is linked to the one before by a short
                // line, so the channel is milled as one continuous zigzag.
                if (i % 2 == 1)
                    std::swap(a, b);
                if (i > 0)
                    channel_line(&out, last, a, code);
                channel_side(&out, s, a, b, code, i % 2 == 1);
                last = b;
            }
        }
    } else {
        const float ta = t.end_angle * geom_pi / 180.0f;
        float c = std::cos(ta), sn = std::sin(ta);
        float w = 0.0f, R = 0.0f;
        if (t.channel_kind == 1) {
            // A pointed end narrows over the half width divided by the tangent of the end angle;
            // at 45 degrees that equals the half width. For angles close to zero the length is
            // fixed at ten half widths, which also avoids dividing by almost nothing.
            w = m + (sn < 0.1f ? 10.0f * o : o * c / sn);
        } else {
            // Keeps 1 - c at 0.1 or more, so the arc radius below never exceeds ten half widths.
            // The sine is reset to match, since 0.81 + 0.19 = 1.
            if (c > 0.9f) {
                c = 0.9f;
                sn = std::sqrt(0.19f);
            }
            // An arc that turns through the end angle rises by R(1 - c) and advances by R times
            // the sine. Setting the rise to the half width gives R; at 60 degrees it is twice the
            // half width.
            R = o / (1.0f - c);
            w = m + R * sn;
        }
        // When the two ends would meet or nearly do so, both are taken to the middle and the
        // straight sides disappear. Rounded ends then get a smaller radius, and with it a narrower
        // channel, so their arcs still meet the corners. Pointed ends keep the full width.
        if (w > (L - TRIM_KEEP) / 2.0f) {
            w = L / 2.0f;
            if (t.channel_kind == 0) {
                R = (w - m) / sn;
                o = R * (1.0f - c);
            }
        }
        const zcoord_tag tip0 = crease_point(s, m, 0.0f), tip1 = crease_point(s, L - m, 0.0f);
        const zcoord_tag p0r = crease_point(s, w, o), p0l = crease_point(s, w, -o);
        const zcoord_tag p1r = crease_point(s, L - w, o), p1l = crease_point(s, L - w, -o);
        const bool sides = !point_same(&p0r, &p1r);
        // Either outline runs once around the channel, up the right side and back down the left,
        // ending at the tip where it began. Each piece starts where the last one ended.
        if (t.channel_kind == 1) {
            channel_line(&out, tip0, p0r, SCODE_COUNTER_KNIFE);
            if (sides)
                channel_side(&out, s, p0r, p1r, SCODE_COUNTER_KNIFE, false);
            channel_line(&out, p1r, tip1, SCODE_COUNTER_KNIFE);
            channel_line(&out, tip1, p1l, SCODE_COUNTER_KNIFE);
            if (sides)
                channel_side(&out, s, p1l, p0l, SCODE_COUNTER_KNIFE, true);
            channel_line(&out, p0l, tip0, SCODE_COUNTER_KNIFE);
        } else {
            // Each end: two arcs of radius R from the tip to the corners,
            // centred on the normal through the corner's station.
            const zcoord_tag c0r = crease_point(s, w, o - R), c0l = crease_point(s, w, -(o - R));
            const zcoord_tag c1r = crease_point(s, L - w, o - R), c1l = crease_point(s, L - w, -(o - R));
            auto arc = [&](const zcoord_tag& a, const zcoord_tag& b, const zcoord_tag& centre) {
                if (!point_same(&a, &b))
                    arc_item_add(SCODE_COUNTER_KNIFE, a, b, centre, &out);
            };
            arc(tip0, p0r, c0r);
            if (sides)
                channel_side(&out, s, p0r, p1r, SCODE_COUNTER_KNIFE, false);
            arc(p1r, tip1, c1r);
            arc(tip1, p1l, c1l);
            if (sides)
                channel_side(&out, s, p1l, p0l, SCODE_COUNTER_KNIFE, true);
            arc(p0l, tip0, c0l);
        }
    }
    if (out == nullptr)
        return nullptr;
    zitem* open = item_new_section();
    item_as_section(open)->include = 1;
    zitem* close = item_new_end();
    open->link = out;
    itemlist_append(&open, close);
    return open;
}

}  // namespace

zitem* crease_counter_build(zdoc_tag* doc, const zsampleoptparams* options, int k, zitem** creases,
                            zitemtree* section)
{
    zitem* out = nullptr;
    if (*creases != nullptr) {
        // The creases are tidied in place, so the caller's list changes but remains the caller's
        // to free.
        int16_t count = 0;
        itemlist_drop_tiny_n(creases, &count);
        reseq_items(0, unit_of(doc), creases);
        msgcode_clear();
        itemlist_beziers_to_arcs_ex(doc, false, creases);
        if (section != nullptr) {
            const zitemref ref = ref_of(doc, section);
            crease_joints_merge(0, JOINT_TOL, &ref, creases);
        } else {
            crease_joints_merge(0, JOINT_TOL, nullptr, creases);
        }
    }
    const zsamplecreasetool& t = options->crease_tools[k];
    // Kinds 0 to 2 are rounded, pointed and routed channels; from 3 on the tool has no channel and
    // only the corner marks below can be produced.
    if (t.channel_kind < 3) {
        const float cal = caliper_of(doc);
        for (const zitem* r = *creases; r != nullptr; r = r->link)
            if (r->kind == TLINE)
                itemlist_concat(crease_channel(t, cal, options->crease_cutback, r), &out);
    }
    // The corner marks are added with the first tool only, so they appear once although the caller
    // runs this for three tools. An extent with its minimum above its maximum is empty and gets
    // none.
    if (k == 0 && section != nullptr && section->extent.xmin <= section->extent.xmax &&
        section->extent.ymin <= section->extent.ymax) {
        const zsize_tag& e = section->extent;
        // On a section smaller than a mark the leg shrinks to the section's size, so the marks
        // stay inside the extent.
        const float lx = std::min(MARK_LEG, e.xmax - e.xmin), ly = std::min(MARK_LEG, e.ymax - e.ymin);
        const float xs[2] = {e.xmin, e.xmax}, ys[2] = {e.ymin, e.ymax};
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const zcoord_tag c{xs[i], ys[j]};
                // Both legs point inward from the corner. For an extent starting at (0, 0) the
                // first mark runs from (12.7, 0) to the corner and on to (0, 12.7).
                const zcoord_tag px{c.x + (i == 0 ? lx : -lx), c.y}, py{c.x, c.y + (j == 0 ? ly : -ly)};
                itemlist_append(&out, item_new_line_typed(&px, &c, SCODE_COUNTER_PEN, 0));
                itemlist_append(&out, item_new_line_typed(&c, &py, SCODE_COUNTER_PEN, 0));
            }
    }
    return out;
}

void counter_output_build(zdoc_tag* doc, zsampleoptparams* options, zitemtree* section, const zitemref* border,
                          zcodegroups* groups)
{
    if (doc == nullptr || section == nullptr)
        return;
    // 1: the tool table the expansion reads, and the T-junction angle.
    const zitemref ref = ref_of(doc, section);
    sample_settings_load(options);
    options->tjunction_angle = TJUNCTION_DEGREES;
    options->tjunction_cosine = std::cos(TJUNCTION_DEGREES * geom_pi_d / 180.0);
    // 2, 3: notches and tools.
    zitem* notches = notch_rules_collect(&ref);
    // Has to run before cuts_sort and the crease and perforation scans, because they all select
    // items by the codes given here.
    sample_tools_assign(options, &ref, groups);
    // 4, 5: cuts sorted and classified into loops.
    zitemtree* cuts = cuts_sort(doc, section, notches);
    zitemtree* collected = nullptr;
    if (cuts != nullptr) {
        zitem* rest = nullptr;
        float area_a = 0.0f, area_b = 0.0f;
        int32_t open_flag = 0;
        loops_build_classify({8, static_cast<float>(options->loop_tolerance), cuts, &rest, &area_a, &area_b,
                              &open_flag});
        itemlist_free(&rest);
        msgcode_clear();
        // The cuts are collected while still whole. The creases are later split and tested against
        // this tree, and once the nicks are made the section itself holds cuts with gaps a crease
        // could slip through.
        collected = section_scan_collect(cuts);
        msgcode_clear();
        loop_classes_build(doc, options, cuts);
        // 6: inner loops running off the sheet edge.
        if (border != nullptr)
            inside_loops_reverse(doc, options, border, cuts);
    }
    // 7 to 10: nicks, creases and the counter.
    sample_nicks_build(doc, options, section);
    zitem *plain = nullptr, *second = nullptr, *reverse = nullptr;
    sample_creases_build(doc, options, section, collected, notches, groups, &plain, &second, &reverse);
    // Noted while the lists are still there: the counter build works on them and they are freed
    // before the groups, which need to know whether such creases existed, are made.
    const bool had_plain = plain != nullptr, had_reverse = reverse != nullptr;
    itemtree_free(&collected);
    // A run with a border is the stripping section of a layout and gets no counter. The crease
    // lists are then unused and simply freed below.
    if (border == nullptr) {
        zitem* counter = crease_counter_build(doc, options, 0, &plain, section);
        itemlist_concat(crease_counter_build(doc, options, 1, &second, section), &counter);
        itemlist_concat(crease_counter_build(doc, options, 2, &reverse, section), &counter);
        if (counter != nullptr) {
            reseq_items(4, unit_of(doc), &counter);
            msgcode_clear();
            zitemtree* node = section_put(doc, counter, "COUNTER", itemtree_last_line(section) + 100, section);
            if (node != nullptr)
                node->header->sclass = SAMPLE_GROUP_CLASS;
        }
    }
    itemlist_free(&plain);
    itemlist_free(&second);
    itemlist_free(&reverse);
    // 11 to 13: perforations, the groups.
    sample_perfs_build(doc, options, section);
    rules_to_output_groups(options, &ref, had_plain, had_reverse, notches);
    itemlist_free(&notches);
}

void sample_output_build(zsampleoptparams* options, zitemtree* output, zcodegroups* groups)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || options == nullptr || output == nullptr)
        return;
    // Anything but a layout is processed as a whole in one run, and its finished cuts are then put
    // in sequence together with the nicks.
    if (doc->kind != DOC_LAYOUT) {
        counter_output_build(doc, options, output, nullptr, groups);
        zitemtree* scut = child_named(output, "SCUT");
        if (options->sequence_all_cuts != 0 && scut != nullptr)
            cuts_sequence(doc, options->sequence_value, child_named(output, "NICKS"), scut);
        return;
    }
    zitemtree* strip = child_named(output, "STRIP");
    zitemtree* l1 = child_named(output, "L1");
    zitem* strip_nicks = nullptr;
    // From setting 2 on the stripping rules are left out altogether, so neither their nicks nor
    // their section are prepared.
    if (strip != nullptr && options->cut_stripping_rules < 2) {
        zitem* list = nullptr;
        section_item_list(strip, &list);
        zitem* copies = nullptr;
        zitem* tail = nullptr;
        for (zitem* t = list; t != nullptr;) {
            zitem* next = t->link;
            zitem* c = item_copy(t);
            c->link = nullptr;
            itemlist_append_tail(c, &copies, &tail);
            t = next;
        }
        // With setting 0 only the sheet edge stays in the stripping section. It is copied out
        // first, since cut_nicks_make takes the list apart.
        zitem* edge = options->cut_stripping_rules == 0 ? itemlist_copy_type(SCODE_EDGE_OF_SHEET, copies) : nullptr;
        // The broken-up cuts are discarded straight away; this call is made only for the nicks,
        // which are kept for the strip output below.
        cut_nicks_make(doc, options, &copies, &strip_nicks);
        itemlist_free(&copies);
        if (options->cut_stripping_rules == 0)
            section_refill(doc, strip, edge, STRIP_KEEP_LIMIT);
        zitemref border{};
        if (l1 != nullptr)
            border = ref_of(doc, l1);
        counter_output_build(doc, options, strip, l1 != nullptr ? &border : nullptr, groups);
    }
    bool oneups = false;
    for (zdoc_tag* d = doc->next; d != nullptr; d = d->next) {
        if (d->kind != DOC_OUTPUT_ONEUP || d->root == nullptr)
            continue;
        oneups = true;
        zdoc_tag* saved = current_doc_get();
        // Each one-up is made the current document while it is built, so that code asking for the
        // current document gets the right one. The layout is put back before the next is looked
        // at.
        current_doc_set(d);
        counter_output_build(d, options, d->root, nullptr, groups);
        current_doc_set(saved);
    }
    if (oneups) {
        zitemtree* nick_tree = nullptr;
        strip_output_build(doc, options, output, &strip_nicks, &nick_tree);
        zitemtree* strip_cut = child_named(child_named(output, "STRIP"), "SCUT");
        if (strip_cut != nullptr) {
            // The cut section is taken out of the tree before it is freed, so the parent is not
            // left holding a released node.
            itemtree_unlink(strip_cut);
            itemtree_free(&strip_cut);
        }
        zitemtree* scuts = child_named(output, "SCUTS");
        // The sequencing reads the nick tree, so that tree can only be freed after it.
        if (options->sequence_all_cuts != 0 && scuts != nullptr)
            cuts_sequence(doc, options->sequence_value, nick_tree, scuts);
        itemtree_free(&nick_tree);
        msgcode_clear();
        return;
    }
    // Without any one-up document there is no strip output to use these nicks, so they are
    // released and the layout's own output is built in a single run.
    itemlist_free(&strip_nicks);
    counter_output_build(doc, options, output, nullptr, groups);
}
