// Faces and folds made while the fold model adjusts a design. A new face gets
// its sections in the 3D workspace at once ("FACE<n>" with "OUTSIDE" and
// "PRINT"), so that the face-section refresh finds it like a built face.

#include "kernel/foldgeom/face_create.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/core/item.h"
#include "kernel/fold3d/design_sections.h"
#include "kernel/fold3d/face_sections.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/foldgeom/face_select.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"

namespace {

// Adds faces and folds to an existing design and tells which side of an outline a point lies on.
// Making a face comes in a fixed order: its outline section is built first, because the box taken
// from it can limit the print copy, and the clip and print steps then work on that copy and leave
// the source tree as it was. New records are linked into the design's own face and fold chains,
// and the design's counts rise with them.
constexpr int face_order_step = 10;
constexpr int outside_order = 100;
constexpr int renumbered_first_order = 100;
constexpr int line_limit = 30000;
// Applied twice on the way to a print copy: face_create widens the box by it and meets_box allows
// it again, so a sub-section up to about 0.01 from the outline's extent is still taken.
constexpr float box_margin = 0.005f;
constexpr int16_t fold_line_pointage = 2;

// The number of a sub-section named "F<digits>" (blank-padded), else -1.
int f_section_number(const zsection_header* h)
{
    // "F12" padded with blanks gives 12, while "F", "F1A" and "FACE1" give -1. The scan is bounded
    // by the field length because a full name has no terminator.
    if (!h || h->name[0] != 'F') return -1;
    int n = 0, digits = 0, i = 1;
    for (; i < SECTION_NAME_LEN && h->name[i] >= '0' && h->name[i] <= '9'; i++, digits++) n = n * 10 + (h->name[i] - '0');
    for (; i < SECTION_NAME_LEN; i++)
        if (h->name[i] != ' ' && h->name[i] != '\0') return -1;
    return digits ? n : -1;
}

bool meets_box(const zsize_tag& e, const zsize_tag& box)
{
    if (extent_is_empty(&e)) return false;
    return e.xmin <= box.xmax + box_margin && e.xmax >= box.xmin - box_margin && e.ymin <= box.ymax + box_margin &&
           e.ymax >= box.ymin - box_margin;
}

void header_copy(const zsection_header* from, zsection_header* to)
{
    to->sclass = from->sclass;
    to->stroke = from->stroke;
    to->stroke_width = from->stroke_width;
}

zitemtree* section_copy_rec(zdoc_tag* doc, const zitemtree* node, const zsize_tag& box)
{
    zitemtree* copy = section_node_new("");
    std::memcpy(copy->header->name, node->header->name, SECTION_NAME_LEN);
    header_copy(node->header, copy->header);
    // Counted per section, so the numbering starts at F1 again in each nested section.
    int k = 0;
    section_entries_each(const_cast<zitemtree*>(node), [&](zitemtree* entry) {
        if (entry->first > line_limit) return false;
        if (entry->kind == TREE_LEAF) {
            // Loose items are copied without a box test; only sub-sections are filtered by extent.
            if (entry->item) {
                zitem* c = item_copy(entry->item);
                // The copy takes the entry's line before insertion so that it lands at the same
                // place in the new section.
                c->line = entry->first;
                itemtree_insert_item(doc, &c, copy);
            }
            return true;
        }
        if (!entry->header || !meets_box(entry->extent, box)) return true;
        zitemtree* sub = section_copy_rec(doc, entry, box);
        if (f_section_number(entry->header) >= 0) {
            k++;
            char name[SECTION_NAME_LEN + 2];
            std::snprintf(name, sizeof name, "F%d", k);
            section_name_insert(sub, name, renumbered_first_order - 1 + k, copy);
        } else {
            char name[SECTION_NAME_LEN + 1];
            // The header name fills a fixed field without a sure terminator, so it is copied into
            // a buffer one longer and closed by hand.
            std::memcpy(name, entry->header->name, SECTION_NAME_LEN);
            name[SECTION_NAME_LEN] = '\0';
            section_name_insert(sub, name, entry->first, copy);
        }
        return true;
    });
    return copy;
}

}  // namespace

zitemtree* section_copy_in_box(const zitemtree* node, const zsize_tag* box)
{
    if (!node) return nullptr;
    zdoc_tag* doc = current_doc_get();
    if (node->kind == TREE_LEAF) {
        if (!node->item) return nullptr;
        zitem* c = item_copy(node->item);
        c->line = node->first;
        return itemtree_node_for_item(doc, &c);
    }
    if (!node->header) return itemtree_copy(node, nullptr);
    return section_copy_rec(doc, node, *box);
}

zface* face_create(zdoc_tag* doc, zfolddesign* design, zitem* outline, const zitemtree* print,
                   bool use_print_extent)
{
    const int n = design->nfaces;
    design->nfaces = static_cast<int16_t>(n + 1);
    zface* face = face_new();
    // The id is the highest in use plus one rather than the face count, so it stays unique after
    // faces were removed: ids 1 and 4 give 5, where the count would give 3.
    int id = 0;
    for (const zface* f = design->faces; f; f = f->next)
        if (f->id > id) id = f->id;
    face->id = id + 1;
    face_append(face, &design->faces);
    matrix3x4_identity(&face->frame);

    section_build(doc, outline, 0, &face->tree);
    face->outline = nullptr;
    if (face->tree) section_item_list(face->tree, &face->outline);
    face_outline_state_set(face);

    zsize_tag box;
    extent_init(&box);
    // Asking for the print extent without a print tree falls back to the outline's box.
    if (use_print_extent && print)
        box = print->extent;
    else if (face->tree)
        box = face->tree->extent;
    extent_grow(&box, box_margin, &box);

    if (!design->section) design->section = folddesign_section_get(doc, design);
    if (design->section) {
        char name[24];
        std::snprintf(name, sizeof name, "FACE%d", n + 1);
        face->node = itemtree_node_new();
        section_name_insert(face->node, name, face_order_step * (n + 1), design->section);
        // The outline tree is hung under the face's node itself, not copied, so face->tree and the
        // "OUTSIDE" section are one and the same node.
        if (face->tree) section_name_insert(face->tree, "OUTSIDE", outside_order, face->node);
    }
    face->print = section_copy_in_box(print, &box);

    face_clip_sections(doc, design, face);
    face_print_sections_insert(face);
    folddesign_face_sections_find(doc, design);
    return face;
}

zfold* fold_between_faces(zfolddesign* design, zface* a, zface* b, const zcoord_tag* start,
                          const zcoord_tag* end, zfold* after, int16_t rule_type)
{
    zfold* f = fold_new();
    f->line_item = item_new_line_typed(start, end, rule_type, fold_line_pointage);
    f->end1 = *start;
    f->end2 = *end;
    const float dx = end->x - start->x, dy = end->y - start->y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // A zero-length fold gets a zero direction instead of a division by zero. From (10,0) to
    // (10,20) the length is 20, the direction (0,1) and the mid point (10,10).
    f->dir = len > 0 ? zcoord_tag{dx / len, dy / len} : zcoord_tag{0, 0};
    f->mid = {start->x + 0.5f * dx, start->y + 0.5f * dy};
    f->edge_kind = 5;
    f->face1 = a;
    f->face2 = b;
    f->bend_angle = geom_pi;
    f->design = design;
    matrix3x4_identity(&f->hinge_frame);
    if (after) {
        f->next = after->next;
        after->next = f;
    } else {
        f->next = design->folds;
        design->folds = f;
    }
    design->nfolds++;
    return f;
}

uint8_t point_outside_face(const zitem* outline, const zitem* items, const zcoord_tag* point)
{
    zcoord_tag foot{};
    float along = 0;
    const zitem* near = chain_nearest_point(items, point, &foot, &along);
    if (!near || !outline) return 0;
    zcoord_tag mid{};
    item_mid_point(near, &mid);
    zcoord_tag ofoot{};
    float oalong = 0;
    // The edge is looked up from the item's middle, not from the point, so that a point far off
    // cannot pick an unrelated side of the outline.
    const zitem* edge = chain_nearest_point(outline, &mid, &ofoot, &oalong);
    if (!edge || edge->kind != TLINE) return 0;
    zcoord_tag normal{};
    seg_normal_at(&item_as_line(edge)->seg, &ofoot, &normal);
    const float dx = point->x - foot.x, dy = point->y - foot.y;
    // Only the sign counts. For an item from (2,0) to (8,0) on the bottom edge of a clockwise
    // square the normal is (0,1): point (5,-1) has foot (5,0) and product -1, so the result is 1;
    // point (12,0.5) has foot (8,0) and product 0.5, so it is 0 although it lies beyond the
    // square.
    return dx * normal.x + dy * normal.y < 0 ? 1 : 0;
}
