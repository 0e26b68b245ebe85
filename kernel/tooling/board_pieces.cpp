// Pieces of the stripping boards: tool outlines (stadiums round upper
// stripping rules, closed tool lines, the outer loop), the female piece under
// a point, and the search for the congruent pieces of a board by trying the
// template in each orientation with its box's lower-left corner on the
// piece's.

#include "kernel/tooling/board_pieces.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/contour/chain_offset.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/path_follow.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/section_edit.h"
#include "kernel/tooling/reseq.h"
#include "kernel/tooling/tool_sections.h"
#include "kernel/tooling/waste_regions.h"

namespace {

// Serves three checks: the smallest half width chain_stadium accepts, the gap chain_join_close
// leaves unclosed, and the reach of the point test in fstrip_piece_at. Changing it moves all
// three.
constexpr float ends_tol = 0.005f;
constexpr float match_tol = 0.02f;
constexpr float outline_box_tol = 0.01f;
// Also the fixed half width of type 188 rules, whatever their pointage.
constexpr float rule_half_per_pointage = 0.3556f;
constexpr float rule_half_wide = 0.5334f;    // pointage 255

// A null list returns the box just as extent_init left it, which tool_outline relies on when it
// tests for an empty box.
zsize_tag list_box(const zitem* list)
{
    zsize_tag b{};
    extent_init(&b);
    if (list)
        itemlist_extent(const_cast<zitem*>(list), &b);
    return b;
}

// The half circle from p to q about their middle that bulges towards out.
zitem* cap(const zcoord_tag& p, const zcoord_tag& q, const zcoord_tag& out)
{
    zitem* it = item_new_line_plain(&p, &q);
    zgeomline_tag& s = item_as_line(it)->seg;
    arc_from_chord(&s, &p, &q, static_cast<float>(M_PI));
    zcoord_tag mid{0, 0};
    seg_point_at(&s, s.length / 2, &mid);
    const zcoord_tag c{(p.x + q.x) / 2, (p.y + q.y) / 2};
    // The dot product tells whether the arc's middle lies on the out side of the chord. With p
    // (0,1), q (0,-1) and out (-1,0), a middle at (1,0) gives -1, so the arc is rebuilt with the
    // opposite sweep; a middle at (-1,0) gives +1 and stays.
    if ((mid.x - c.x) * out.x + (mid.y - c.y) * out.y < 0)
        arc_from_chord(&s, &p, &q, static_cast<float>(-M_PI));
    return it;
}

// Items of the rule type taken off the list (in order).
zitem* take_type(zitem** list, int16_t type)
{
    zitem* out = nullptr;
    zitem* keep = nullptr;
    while (*list) {
        zitem* it = *list;
        *list = it->link;
        // Detached first, because its link still leads to the rest of the list being walked.
        it->link = nullptr;
        // An item of the wanted type that is no curve stays in the list.
        itemlist_append(it->type == type && item_is_curve(it) ? &out : &keep, it);
    }
    *list = keep;
    return out;
}

// The stadiums of the chains of the list (consumed), typed like the rules.
zitem* stadiums_of(zitem* rules, float half)
{
    zitem* out = nullptr;
    for (zitem* chain : items_follow_chains(rules)) {
        // Read now because the chain is freed before its outline is typed.
        const int16_t type = chain->type;
        zitem* s = chain_stadium(chain, half);
        itemlist_free(&chain);
        for (zitem* it = s; it; it = it->link)
            it->type = type;
        // A chain without a stadium leaves nothing behind, since its own items are already freed.
        if (s)
            itemlist_concat(s, &out);
    }
    return out;
}

void box_lines(const zsize_tag& b, zitem** out)
{
    // Counter-clockwise from the lower-left corner; the modulo below brings the fourth line back
    // to the first corner.
    const zcoord_tag p[4] = {{b.xmin, b.ymin}, {b.xmax, b.ymin}, {b.xmax, b.ymax}, {b.xmin, b.ymax}};
    for (int i = 0; i < 4; ++i)
        itemlist_append(out, item_new_line_typed(&p[i], &p[(i + 1) % 4], 190, 0));
}

bool box_agrees(const zsize_tag& a, const zsize_tag& b)
{
    return std::fabs(a.xmin - b.xmin) <= outline_box_tol && std::fabs(a.xmax - b.xmax) <= outline_box_tol &&
           std::fabs(a.ymin - b.ymin) <= outline_box_tol && std::fabs(a.ymax - b.ymax) <= outline_box_tol;
}

}  // namespace

zitem* chain_stadium(const zitem* chain, float half)
{
    // Written as a negation so that a NaN half width is rejected too.
    if (!chain || !(half > ends_tol))
        return nullptr;
    zitem* left = chain_offset(-half, 0, false, chain);
    zitem* right = chain_offset(half, 0, false, chain);
    if (!left || !right) {
        itemlist_free(&left);
        itemlist_free(&right);
        return nullptr;
    }
    // The end points of both offsets are taken before the lists are reversed and joined, because
    // afterwards they are one path.
    zcoord_tag cs{0, 0}, ce{0, 0}, ls{0, 0}, le{0, 0}, rs{0, 0}, re{0, 0};
    chain_end_points(chain, &cs, &ce);
    chain_end_points(left, &ls, &le);
    chain_end_points(right, &rs, &re);
    zcoord_tag ds{0, 0}, de{0, 0};
    const zitem* last = chain;
    while (last->link)
        last = last->link;
    seg_start_dir(&item_as_line(chain)->seg, &ds);
    seg_end_dir(&item_as_line(last)->seg, &de);
    // Reversing one side makes the four parts run head to tail. For a chain from (0,0) to (10,0)
    // at half width 1, with left at y = 1, the path goes (10,1) to (0,1), round (-1,0) to (0,-1),
    // along to (10,-1) and round (11,0) back to (10,1).
    chain_reverse(&left);
    zitem* out = left;
    // The start direction points into the chain, so it is negated to make this cap bulge
    // backwards, away from it.
    itemlist_concat(cap(ls, rs, {-ds.x, -ds.y}), &out);
    itemlist_concat(right, &out);
    itemlist_concat(cap(re, le, de), &out);
    if (path_signed_area(out) < 0.0)
        chain_reverse(&out);
    return out;
}

zitem* chain_join_close(const zitem* items, float unit)
{
    zitem* chain = itemlist_copy(items);
    if (!chain)
        return nullptr;
    // The ends compared below are only meaningful once the items are in path order.
    reseq_items(0, unit, &chain);
    zcoord_tag s{0, 0}, e{0, 0};
    chain_end_points(chain, &s, &e);
    // The closing line takes type and pointage from the first item. Three sides of a 10 by 10
    // square end 10 apart, so the fourth side is added.
    if (std::hypot(s.x - e.x, s.y - e.y) > ends_tol)
        itemlist_append(&chain, item_new_line_typed(&e, &s, chain->type, chain->pointage));
    return chain;
}

// Works on copies in one list: each stage takes a type out, converts it and puts the result back,
// so the box and loop search at the end see the converted shapes together with the untouched
// items.
zitem* tool_outline(const zitem* items, float half, float extra)
{
    zitem* work = nullptr;
    for (const zitem* it = items; it; it = it->link)
        if (item_is_curve(it)) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            itemlist_append(&work, c);
        }
    if (!work)
        return nullptr;
    zitem* rules = take_type(&work, 186);
    if (rules) {
        // Each pointage gets its own half width.
        while (rules) {
            // Each pass takes the pointage of the first rule left and removes at least that rule,
            // so the loop ends.
            const int16_t p = rules->pointage;
            zitem* same = nullptr;
            zitem* rest = nullptr;
            while (rules) {
                zitem* it = rules;
                rules = it->link;
                it->link = nullptr;
                itemlist_append(it->pointage == p ? &same : &rest, it);
            }
            rules = rest;
            // Pointage 2 gives 0.7112, so a half width of 0.1 has no effect and an extra of 1
            // makes 1.7112. Pointage 255 needs its own value because the product would be about
            // 90.7.
            const float own = p == 255 ? rule_half_wide : rule_half_per_pointage * p;
            itemlist_concat(stadiums_of(same, extra + std::max(half, own)), &work);
        }
    } else if (zitem* narrow = take_type(&work, 188)) {
        // Reached only when there are no 186 rules; the caller's half width and extra play no part
        // here.
        itemlist_concat(stadiums_of(narrow, rule_half_per_pointage), &work);
    }
    // One type at a time, so lines of 180 and 181 are never joined into the same loop.
    for (int16_t type : {int16_t(180), int16_t(181)}) {
        zitem* lines = take_type(&work, type);
        if (lines) {
            itemlist_concat(chain_join_close(lines, 1.0f), &work);
            itemlist_free(&lines);
        }
    }
    zitem* blocks = take_type(&work, 184);
    // Without a block outline the 190 lines stay and count towards the box.
    if (blocks) {
        zitem* clearance = take_type(&work, 190);
        itemlist_free(&clearance);
        itemlist_concat(blocks, &work);
    }
    const zsize_tag box = list_box(work);
    // Also catches a list left empty, for instance when none of its rules gave a stadium.
    if (extent_is_empty(&box)) {
        itemlist_free(&work);
        return nullptr;
    }
    // A point 1 left of the box at mid height, so outside every item; for a box (0,0)-(10,5) it is
    // (-1,2.5).
    const zcoord_tag probe{box.xmin - 1.0f, (box.ymin + box.ymax) / 2};
    zitem* loop = work ? chain_loop_around_point(&work, probe) : nullptr;
    itemlist_free(&work);
    // A failed loop search is no error for the caller, as the box below takes its place.
    msgcode_clear();
    if (loop) {
        chain_reverse(&loop);
        // Rejects a loop round only part of the items. If the items span x 0 to 10 and the loop 0
        // to 4, the right sides differ by 6 and the box is used instead.
        if (box_agrees(list_box(loop), box))
            return loop;
        itemlist_free(&loop);
    }
    zitem* out = nullptr;
    box_lines(box, &out);
    return out;
}

zitem* section_tool_outline(zitemtree* section, float half, float extra)
{
    zitem* items = section ? section_curve_list(section) : nullptr;
    zitem* out = tool_outline(items, half, extra);
    itemlist_free(&items);
    return out;
}

zitem* mstrip_piece_items(zitemtree* section)
{
    if (!section || !section->header)
        return nullptr;
    // The node itself takes precedence; its entries are searched only when it is not a block.
    zitemtree* block = section->header->sclass == 950 ? section : nullptr;
    if (!block)
        section_entries_each(section, [&](zitemtree* n) {
            if (n->header && n->kind != TREE_PLACED && n->header->sclass == 950) {
                block = n;
                return false;
            }
            return true;
        });
    return block ? section_curve_list(block) : nullptr;
}

zitemtree* fstrip_piece_at(zdoc_tag* doc, zitemtree* tree)
{
    zitemtree* stripin = layout_root_section(doc, "FSTRIP:STRIPIN");
    if (!stripin || !tree)
        return nullptr;
    zcoord_tag p{0, 0};
    itemtree_interior_point(tree, &p);
    // Kept before the clearing, which would otherwise wipe out the only sign that no interior
    // point was found.
    const bool ok = msgcode_ok();
    msgcode_clear();
    if (!ok)
        return nullptr;
    zitemtree* found = nullptr;
    section_entries_each(stripin, [&](zitemtree* n) {
        if (!n->header || n->kind == TREE_PLACED)
            return true;
        const int16_t at = itemtree_locate_point_tol(&p, n, ends_tol);
        // A point on the border counts as a hit, and the first such piece ends the walk.
        if (at == LOCATE_INSIDE || at == LOCATE_ON) {
            found = n;
            return false;
        }
        return true;
    });
    msgcode_clear();
    return found;
}

zitemtree* fstrip_piece_of_mstrip(zdoc_tag* doc, zitemtree* section)
{
    zitem* outline = section_tool_outline(section, 0, 0);
    if (!outline)
        return nullptr;
    zitemtree* tree = nullptr;
    section_build(doc, outline, 0, &tree);
    msgcode_clear();
    zitemtree* piece = tree ? fstrip_piece_at(doc, tree) : nullptr;
    // The tree only served to locate a point; the piece found belongs to the document and outlives
    // it.
    itemtree_free(&tree);
    return piece;
}

namespace {

// The items of a female piece with the stripping lines of ":STRIP" inside it.
zitem* female_piece_items(zdoc_tag* doc, zitemtree* piece)
{
    zitem* items = section_curve_list(piece);
    if (zitem* strip = strip_lines_in_outline(doc, piece, true))
        itemlist_concat(strip, &items);
    msgcode_clear();
    return items;
}

}  // namespace

std::vector<zpiecematch> strip_piece_copies_find(zdoc_tag* doc, int board, const zitem* templ, int mode, bool all)
{
    std::vector<zpiecematch> out;
    if (!doc || !templ)
        return out;
    std::vector<zitemtree*> homes;
    if (board == 1) {
        homes.push_back(layout_root_section(doc, "FSTRIP:STRIPIN"));
    } else {
        homes.push_back(layout_root_section(doc, "MSTRIP:STRIPOUT:GUL"));
        homes.push_back(layout_root_section(doc, "MSTRIP:STRIPIN"));
    }
    // The template: for the female board with the stripping lines inside it.
    zitem* t = itemlist_copy(templ);
    // The pieces of this board are compared with their stripping lines, so the template needs its
    // own as well. Finding them takes a section, hence the temporary tree built from a second
    // copy.
    if (board == 1) {
        zitemtree* tree = nullptr;
        section_build(doc, itemlist_copy(templ), 0, &tree);
        msgcode_clear();
        if (tree) {
            if (zitem* strip = strip_lines_in_outline(doc, tree, true))
                itemlist_concat(strip, &t);
            itemtree_free(&tree);
        }
        msgcode_clear();
    }
    const zsize_tag tbox = list_box(templ);
    // Modes below 3 try that many orientations (none for 0), 3 and above all four.
    const int orientations = mode < 3 ? std::max(mode, 0) : 4;
    for (zitemtree* home : homes) {
        // A board section that does not exist is skipped, and the other one is still searched.
        if (!home)
            continue;
        section_entries_each(home, [&](zitemtree* piece) {
            if (!piece->header || piece->kind == TREE_PLACED)
                return true;
            zitem* items = board == 1 ? female_piece_items(doc, piece) : mstrip_piece_items(piece);
            if (!items)
                return true;
            const zsize_tag pbox = list_box(items);
            for (int o = 0; o < orientations; ++o) {
                ztransform_tag x = xform_identity;
                x.a = (o == 1 || o == 3) ? -1.0f : 1.0f;
                x.d = (o == 2 || o == 3) ? -1.0f : 1.0f;
                // A negated axis turns the template's largest x into its smallest. With a template
                // box from 0 to 40 and a piece starting at 100, the shift is 100 unmirrored and
                // 140 mirrored, which carries 40 to 100 and 0 to 140.
                x.tx = pbox.xmin - (x.a > 0 ? tbox.xmin : -tbox.xmax);
                x.ty = pbox.ymin - (x.d > 0 ? tbox.ymin : -tbox.ymax);
                if (chain_match_xform(t, &x, items)) {
                    out.push_back({piece, x});
                    // Leaves only the orientation loop; the walk goes on to the next piece. With
                    // all set, a symmetric piece can appear several times, once for each matching
                    // transform.
                    if (!all)
                        break;
                }
            }
            itemlist_free(&items);
            return true;
        });
    }
    itemlist_free(&t);
    return out;
}

namespace {

// Walks left before right without stopping at a match, so a later hit overwrites an earlier one.
// The section argument follows the descent, so the one stored with a hit is the nearest around it.
void match_below(zitemtree* node, zitemtree* section, const zitem* probe, zitem** hit, zitemtree** inner)
{
    if (!node)
        return;
    if (node->kind == TREE_LEAF) {
        if (node->item && item_is_curve(node->item) && item_same_tol(probe, node->item, match_tol)) {
            *hit = node->item;
            *inner = section;
        }
        return;
    }
    if (node->header && node != section) {
        // The contents of placed entries are not searched.
        if (node->kind == TREE_PLACED)
            return;
        match_below(node->left, node, probe, hit, inner);
        match_below(node->right, node, probe, hit, inner);
        return;
    }
    // A node without a header only structures the tree, so the enclosing section stays the same.
    match_below(node->left, section, probe, hit, inner);
    match_below(node->right, section, probe, hit, inner);
}

}  // namespace

zitem* tool_line_copy_match(const zitem* line, const ztransform_tag* xform, zitemtree* section, zitemtree** inner)
{
    if (!line || !section)
        return nullptr;
    // The transform is applied to a copy, leaving the caller's line where it is.
    zitem* probe = item_copy(line);
    probe->link = nullptr;
    xform_apply_item(xform, probe);
    zitem* hit = nullptr;
    zitemtree* where = nullptr;
    // Starts at the two subtrees, and both calls share hit and where, so a match on the right
    // replaces one from the left.
    match_below(section->left, section, probe, &hit, &where);
    match_below(section->right, section, probe, &hit, &where);
    item_free(&probe);
    if (inner)
        *inner = hit ? where : nullptr;
    // Points at the item inside the section, not at a copy, so the caller must not free it.
    return hit;
}
