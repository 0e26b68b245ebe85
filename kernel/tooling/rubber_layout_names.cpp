// Names of the rubber layout pieces.

#include "kernel/tooling/rubber_layout_names.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/draw/drag_construct.h"
#include "kernel/geom/bridge_cut.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/tooling/rubber_model.h"
#include "kernel/tooling/rubber_numbering.h"
#include "kernel/tooling/rubber_slits.h"
#include "kernel/tooling/tool_contours.h"

namespace {

// Gives the pieces on the layout sheets the label number of the rubber piece that has the same
// shape. From the requested type upwards, the refresh makes a flat outline of each rubber piece,
// turns it until its longest line points along +x, and compares the sheet pieces, turned the same
// way, first by box size and then by shape. The rubber pieces are renumbered before this, because
// their labels are what goes into the sheet names. Turning and retagging are done on copies owned
// here, so the geometry in the tree stays as it is.
constexpr float ALIGN_TOL = 0.005f;
constexpr float PI_F = 3.14159265f;

// Keeps p fixed: the shift is p minus the turned p. For p = (10, 0) and a quarter turn it is (10,
// -10), and (10, 0) turns to (0, 10), which lands on (10, 0) again.
ztransform_tag rotation_about(zcoord_tag p, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return ztransform_tag{p.x - c * p.x + s * p.y, p.y - s * p.x - c * p.y, c, -s, s, c};
}

// Measures the box as if the list had been turned, without moving it, so many angles can be tried
// from the same unrounded starting point.
float height_after(const zitem* list, const ztransform_tag& t)
{
    zsize_tag b{};
    itemlist_extent_xform(list, &t, &b);
    return b.ymax - b.ymin;
}

zsize_tag box_of(const zitem* list)
{
    zsize_tag b{};
    itemlist_extent(const_cast<zitem*>(list), &b);
    return b;
}

// Callers turn, retag and free the result, which must not happen to the items of the tree.
zitem* items_copy(zitemtree* node)
{
    zitem* list = nullptr;
    section_item_list(node, &list);
    return itemlist_copy(list);
}

// The outline is a run of other items followed by a closed run of rubber
// edges.
bool ring_with_lead_in(const zitem* list)
{
    const zitem* it = list;
    while (it != nullptr && it->type != RUBBER_LT_EDGE)
        it = it->link;
    // No edge at all, or an edge right at the start, means there is no lead-in.
    if (it == nullptr || it == list)
        return false;
    const zitem* first = it;
    const zitem* last = it;
    for (; it != nullptr; it = it->link) {
        if (it->type != RUBBER_LT_EDGE)
            return false;
        last = it;
    }
    const zcoord_tag s = item_start_point_val(first), e = item_end_point_val(last);
    return std::fabs(s.x - e.x) < ALIGN_TOL && std::fabs(s.y - e.y) < ALIGN_TOL;
}

bool name_reads_layout_type(const zitemtree* node, int t)
{
    char name[SECTION_NAME_LEN + 1];
    rubber_section_name(node, name);
    int s = 0, tt = 0;
    // Both numbers must be read, and only the second, the type, is compared: S4RT2 and S7RT2 both
    // belong to type 2.
    return node->header != nullptr && std::sscanf(name, "S%dRT%d", &s, &tt) == 2 && tt == t;
}

}  // namespace

void chain_align_longest(zitem* list)
{
    const zitem* best = nullptr;
    float best_len = 0.0f;
    for (const zitem* it = list; it != nullptr; it = it->link) {
        if (it->kind != TLINE)
            continue;
        const float len = item_as_line(it)->seg.length;
        // A later line must be longer by more than the tolerance to take over, so among nearly
        // equal lines the first in the list wins and rounding does not change the choice.
        if (best == nullptr || len > best_len + ALIGN_TOL) {
            best = it;
            best_len = len;
        }
    }
    if (best == nullptr)
        return;
    const zcoord_tag s = item_start_point_val(best), e = item_end_point_val(best);
    // A line whose ends meet has no direction to turn by.
    if (std::hypot(e.x - s.x, e.y - s.y) < ALIGN_TOL)
        return;
    const ztransform_tag t = rotation_about(zcoord_tag{0, 0}, -std::atan2(e.y - s.y, e.x - s.x));
    itemlist_transform(&t, list);
}

int rubber_piece_match(const zrubmatch* entries, int count, const zitem* items)
{
    if (items == nullptr)
        return -1;
    const zsize_tag b = box_of(items);
    for (int i = 0; i < count; ++i) {
        const zrubmatch& m = entries[i];
        // The cheap box test comes first and spares most shape comparisons; an entry without an
        // outline can never match.
        if (m.outline == nullptr || std::fabs(m.width - (b.xmax - b.xmin)) >= ALIGN_TOL ||
            std::fabs(m.height - (b.ymax - b.ymin)) >= ALIGN_TOL)
            continue;
        const zsize_tag a = box_of(m.outline);
        // A pure shift, since both lists are already turned. With lower-left corners at (5, 5) and
        // (100, 20) it is (95, 15).
        const ztransform_tag t{b.xmin - a.xmin, b.ymin - a.ymin, 1, 0, 0, 1};
        if (chain_same_shape_xform(m.outline, &t, items))
            return i;
    }
    return -1;
}

// Searches coarse to fine on the original list, then prefers to lay a long line level if that
// costs little height. The list is turned in place and returned.
zitem* chain_turn_flattest(zitem* list, zcoord_tag p, const zcoord_tag* q, float x, ztransform_tag* out)
{
    float a = q != nullptr ? -std::atan2(q->y - p.y, q->x - p.x) : 0.0f;
    float least = 0.0f;
    for (int pass = 0; pass < 10; ++pass) {
        float best_angle = a, best_h = 0.0f;
        for (int i = 0; i < 5; ++i) {
            // Five angles from a - x to a + x, half a range apart; with a = 0 and x = 90 degrees
            // they are -90, -45, 0, 45 and 90. On equal heights the first one stays.
            const float ang = a + static_cast<float>(i - 2) * x / 2.0f;
            const float h = height_after(list, rotation_about(p, ang));
            if (i == 0 || h < best_h) {
                best_h = h;
                best_angle = ang;
            }
        }
        a = best_angle;
        least = best_h;
        // The next range is narrower than one step of this pass (0.35 against 0.5 of x), but the
        // centre can move again in later passes, by about 0.54 of x altogether, so the angles
        // between two steps remain within reach.
        x *= 0.35f;
    }
    zitem* copy = itemlist_copy(list);
    const ztransform_tag r = rotation_about(p, a);
    itemlist_transform(&r, copy);
    const zitem* wide = nullptr;
    float wide_x = -1.0f;
    for (const zitem* it = copy; it != nullptr; it = it->link) {
        if (it->kind != TLINE)
            continue;
        const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        if (std::fabs(e.x - s.x) > wide_x) {
            wide_x = std::fabs(e.x - s.x);
            wide = it;
        }
    }
    if (wide != nullptr) {
        zcoord_tag s = item_start_point_val(wide), e = item_end_point_val(wide);
        // Takes only a line that is already rather flat, with a slope below 1.4, or about 54
        // degrees.
        if (1.4f * wide_x > std::fabs(e.y - s.y)) {
            // Makes the line run to the right, so that phi is the smaller turn to level and not a
            // half turn more.
            if (e.x < s.x)
                std::swap(s, e);
            const float phi = std::atan2(e.y - s.y, e.x - s.x);
            // Levelling the line is accepted up to 1.6 times the least height: with a least height
            // of 10, a result of 15 is taken and 17 is not.
            if (height_after(list, rotation_about(p, a - phi)) < 1.6f * least)
                a -= phi;
        }
    }
    itemlist_free(&copy);
    const ztransform_tag t = rotation_about(p, a);
    itemlist_transform(&t, list);
    if (out != nullptr)
        *out = t;
    return list;
}

// Returns a list the caller must free. Slits are handled first, then the turn for pieces whose
// PROFIL value is 1, and a piece that was split skips that turn.
zitem* rubber_piece_flat_outline(zdoc_tag* doc, zitemtree* piece, bool* turned)
{
    *turned = false;
    zitem* list = items_copy(piece);
    zitem* slits = itemlist_take_doubled_rubber(&list);
    bool split = false;
    if (slits != nullptr) {
        const bool ring = ring_with_lead_in(list);
        // For a lead-in followed by a closed ring, with a gap in the chain, the outline without
        // its slits is used as it stands; otherwise the piece is split from the tree anew and this
        // list is discarded.
        const bool drop = ring && chain_has_gap(list);
        itemlist_free(&slits);
        if (!drop) {
            itemlist_free(&list);
            list = rubber_piece_split_flat(doc, piece, ring);
            split = true;
            *turned = true;
        }
    }
    const int t = rubber_piece_type(piece);
    if (!split && list != nullptr && static_cast<int>(rubber_var_real_n(doc, "RUBT.R%d.PROFIL", t, 0.0f)) == 1) {
        zitem* copy = itemlist_copy(list);
        const zsize_tag b = box_of(copy);
        chain_turn_flattest(copy, zcoord_tag{(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2}, nullptr, PI_F / 2,
                            nullptr);
        const zsize_tag c = box_of(copy);
        // The turned copy is kept only if it is clearly long: 100 by 60 passes (70 > 60), 100 by
        // 80 does not.
        if ((c.xmax - c.xmin) * 0.7f > c.ymax - c.ymin) {
            itemlist_free(&list);
            list = copy;
            *turned = true;
        } else {
            itemlist_free(&copy);
        }
    }
    bridges_cut_list(0.0f, &list);
    for (zitem* it = list; it != nullptr; it = it->link)
        if (it->type == 0)
            it->type = RUBBER_LT_EDGE;
    return list;
}

void rubber_layout_names_refresh(zdoc_tag* doc, int a, bool notes)
{
    if (doc == nullptr || doc->root == nullptr)
        return;
    // Runs even if there is no layout, so the rubber pieces are renumbered in that case too.
    std::vector<zrubpiecerec> recs = rubber_pieces_renumber(doc);
    zitemtree* rubber = section_find_child(doc, doc->root, "RUBBER");
    msgcode_clear();
    zitemtree* layout = section_find_child(doc, doc->root, "RLAYOUT");
    msgcode_clear();
    if (layout == nullptr)
        return;
    const int top = rubber_type_max(rubber);
    // The index counts from 0 and the names from 1, so index 0 is RT1.
    for (int b = a; b < top; ++b) {
        const int t = b + 1;
        std::vector<zrubmatch> entries;
        for (const zrubpiecerec& r : recs) {
            if (r.type_index != b)
                continue;
            bool turned = false;
            zitem* flat = rubber_piece_flat_outline(doc, r.section, &turned);
            chain_align_longest(flat);
            const zsize_tag box = box_of(flat);
            entries.push_back(zrubmatch{rubber_piece_label(r.section), flat, box.xmax - box.xmin,
                                        box.ymax - box.ymin});
        }
        // A type without rubber pieces leaves its sheet names untouched, instead of setting their
        // labels to 0.
        if (!entries.empty()) {
            section_entries_each(layout, [&](zitemtree* sheet) {
                if (!name_reads_layout_type(sheet, t))
                    return true;
                section_entries_each(sheet, [&](zitemtree* p) {
                    if (p->header == nullptr || p->header->name[0] != 'R')
                        return true;
                    zitem* copy = items_copy(p);
                    chain_align_longest(copy);
                    const int k = rubber_piece_match(entries.data(), static_cast<int>(entries.size()), copy);
                    itemlist_free(&copy);
                    char old[SECTION_NAME_LEN + 1];
                    rubber_section_name(p, old);
                    int r = 0;
                    if (std::sscanf(old, "R%d", &r) != 1)
                        return true;
                    const int len = static_cast<int>(std::strlen(old));
                    // A sheet piece that matches nothing gets label 0, so R3N2 becomes R3N0.
                    const int label = k >= 0 ? entries[static_cast<size_t>(k)].label : 0;
                    char text[40];
                    // A closing capital letter is carried over: R3N2A with label 4 becomes R3N4A.
                    if (len > 0 && old[len - 1] >= 'A' && old[len - 1] <= 'Z')
                        std::snprintf(text, sizeof text, "R%dN%d%c", r, label, old[len - 1]);
                    else
                        std::snprintf(text, sizeof text, "R%dN%d", r, label);
                    char padded[SECTION_NAME_LEN];
                    // Header names have a fixed width, filled with blanks and without a
                    // terminating null, so the new name is padded before it is compared and
                    // copied.
                    std::memset(padded, ' ', SECTION_NAME_LEN);
                    std::memcpy(padded, text, std::min<size_t>(std::strlen(text), SECTION_NAME_LEN));
                    // An unchanged name returns here, which keeps it out of the undo notes.
                    if (std::memcmp(padded, p->header->name, SECTION_NAME_LEN) == 0)
                        return true;
                    // The old state must be noted before the name is overwritten and the new state
                    // after it.
                    if (notes)
                        change_note_old_node(doc, p);
                    std::memcpy(p->header->name, padded, SECTION_NAME_LEN);
                    if (notes)
                        change_note_new_node(doc, p);
                    return true;
                });
                return true;
            });
        }
        // The outlines were needed by the matching for all sheets of this type, so they are freed
        // only now.
        for (zrubmatch& m : entries)
            itemlist_free(&m.outline);
    }
}
