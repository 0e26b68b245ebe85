// Faces cut in two along a new fold line. The outline copy in the caller's
// frame is restarted at the fold line's end and split at its start, so that
// the first part runs end to start and the fold line closes it; the second
// part, closed by the reversed fold line, stays with the old face.

#include "kernel/foldgeom/face_split.h"

#include <cmath>

#include "kernel/contour/chain_clean.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/design_sections.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/foldgeom/chain_editing.h"
#include "kernel/foldgeom/face_create.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/intersect.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"

namespace {

// Handed to section_append_items when the outside section is refilled; a section built from
// scratch does not take it.
constexpr int outside_line_limit = 29900;
constexpr int outside_order = 100;
constexpr int16_t rule_fold = 101;
constexpr int16_t rule_fold_cross = 102;
constexpr int16_t rule_connector = 105;
constexpr int16_t rule_cut = 1;
constexpr float extension_calipers = 8.0f;
constexpr float cross_line_calipers = 0.75f;

// itemlist_concat takes the tail first and the list it extends second, so the arguments change
// places here.
void list_append(zitem** list, zitem* tail)
{
    itemlist_concat(tail, list);
}

// Joins n + 1 points with n items, so points[n] must exist; types holds one entry per item.
zitem* fold_items(const zcoord_tag* const* points, const int16_t* types, int n)
{
    zitem* list = nullptr;
    for (int i = 0; i < n; i++) itemlist_append(&list, item_new_line_typed(points[i], points[i + 1], types[i], 2));
    return list;
}

// The fold-line points in order: start, (bend), end.
struct zfoldpath {
    // A path of one item leaves p[2] and types[1] unused, so the end point is p[n], not p[2].
    zcoord_tag p[3];
    int16_t types[2];
    int n;   // items
};

}  // namespace

void face_outline_install(zdoc_tag* doc, zface* face, zitem* outline)
{
    // The second outline goes here, so a caller that wants one afterwards must note its presence
    // first and make it anew.
    itemlist_free(&face->outline2);
    face->outline2_state = 0;
    // The outline threads the section's own items, so the pointer is dropped before they are
    // cleared and set again after the refill. The outline passed in must therefore be a separate
    // copy.
    face->outline = nullptr;
    if (face->tree) {
        itemtree_clear(face->tree);
        // An extent left from the old outline would still cover the part cut away.
        extent_init(&face->tree->extent);
        face->tree->noextent = 0;
        section_append_items(doc, outline, face->tree, outside_line_limit);
    } else {
        section_build(doc, outline, 0, &face->tree);
        if (face->tree && face->node) section_name_insert(face->tree, "OUTSIDE", outside_order, face->node);
    }
    if (face->tree) section_item_list(face->tree, &face->outline);
    face_outline_state_set(face);
}

zface* face_split_by_line(zdoc_tag* doc, zfolddesign* design, zface* face, const zcoord_tag* a,
                          const zcoord_tag* b, int16_t rule_type, const ztransform_tag* frame, zitem* outline,
                          bool append_at_end, zfold** fold)
{
    if (fold) *fold = nullptr;
    if (!outline) return nullptr;
    zitem* first = outline;
    // For a counterclockwise face 20 by 10 cut from a = (8,0) to b = (8,10), the restart at b
    // gives b, (0,10), (0,0), a as the first part, area 80. The split at a leaves a, (20,0),
    // (20,10), b as the second, area 120.
    chain_restart_at_point(b, &first);
    zitem* second = chain_split_at_point(a, &first);
    // The closing lines join before the transform, so they return to flat coordinates with their
    // parts.
    list_append(&first, item_new_line_typed(a, b, rule_type, 2));
    list_append(&second, item_new_line_typed(b, a, rule_type, 2));

    ztransform_tag inv{};
    xform_invert(*frame, &inv);
    itemlist_transform(&inv, first);
    itemlist_transform(&inv, second);
    zcoord_tag fa{}, fb{};
    xform_apply_point(a->x, a->y, &inv, &fa);
    xform_apply_point(b->x, b->y, &inv, &fb);

    face_outline_install(doc, face, second);
    // Connectors are retyped in the new face only; the old face keeps its own.
    for (zitem* it = first; it; it = it->link)
        if (it->type == rule_connector) it->type = rule_cut;
    zface* made = face_create(doc, design, first, face->print, true);
    made->frame = face->frame;

    // A null predecessor puts the fold at the head of the chain, which also serves a design
    // without folds.
    zfold* after = nullptr;
    if (append_at_end)
        for (after = design->folds; after && after->next; after = after->next) {
        }
    zfold* f = fold_between_faces(design, made, face, &fa, &fb, after, rule_type);
    if (fold) *fold = f;
    return made;
}

zface* face_split_for_mechanism(zdoc_tag* doc, zfolddesign* design, zface* face, zcoord_tag* a, zcoord_tag* b,
                                float offset, bool mirror, const ztransform_tag* frame, zitem* outline,
                                zfold** fold)
{
    if (fold) *fold = nullptr;
    if (!outline) return nullptr;
    const float e = extension_calipers * design->caliper;
    const float h = board_fold_offset(design) + cross_line_calipers * design->caliper;
    ztransform_tag mirror_y{0, 0, 1, 0, 0, -1};
    // Mirroring turns the outline's winding over, and the reversal restores it so that the split
    // still gives the new face the same side of the line. The points a and b are not mirrored:
    // they must already be in the mirrored frame, where y = -20 stands for y = 20.
    if (mirror) {
        itemlist_transform(&mirror_y, outline);
        chain_reverse(&outline);
    }

    // The split line moved sideways by -offset (a positive move goes to its
    // left), lengthened by e at both ends and trimmed to the outline.
    zcoord_tag pa = *a, pb = *b;
    // With caliper 0.5 and offset 3, (20,2)-(20,28) becomes (23,-2)-(23,32), which a 40 by 30 face
    // trims to (23,0)-(23,30).
    segments_offset_pair(e, -offset, &pa, &pb);
    crossings_nearest_middle(outline, &pa, &pb);

    zsize_tag box{};
    itemlist_extent(outline, &box);
    zcoord_tag l{box.xmin, h}, r{box.xmax, h};
    crossings_nearest_middle(outline, &l, &r);

    zfoldpath path{};
    zgeomline_tag split{}, cross{};
    split.radius = cross.radius = -1.0f;
    split.start = pa;
    split.end = pb;
    split.length = std::hypot(pb.x - pa.x, pb.y - pa.y);
    cross.start = l;
    cross.end = r;
    cross.length = std::hypot(r.x - l.x, r.y - l.y);
    int16_t count = 0;
    zcoord_tag g{}, g2{};
    seg_intersect(&split, &cross, &count, &g, &g2);
    if (count > 0) {
        auto dist = [](const zcoord_tag& p, const zcoord_tag& q) { return std::hypot(p.x - q.x, p.y - q.y); };
        // The bend uses the shorter arm of the cross line, and a tie takes the left one. With g at
        // x = 23 on a face 40 wide the arms are 23 and 17, so k is the right end.
        const zcoord_tag k = dist(l, g) <= dist(r, g) ? l : r;
        // The longer piece of the split line survives. Its inner end moves to g, so the fold
        // record made later covers that straight piece alone, while both outlines also carry the
        // arm from g to k.
        if (dist(pb, g) > dist(pa, g)) {
            path = {{k, g, pb}, {rule_fold_cross, rule_fold}, 2};
            pa = g;
        } else {
            path = {{pa, g, k}, {rule_fold, rule_fold_cross}, 2};
            pb = g;
        }
    } else {
        path = {{pa, pb, {}}, {rule_fold, 0}, 1};
    }

    const zcoord_tag* pts[3] = {&path.p[0], &path.p[1], &path.p[2]};
    zitem* line = fold_items(pts, path.types, path.n);
    // Each part needs its own items, so the copy is taken before the line is linked into the first
    // part.
    zitem* back = itemlist_copy(line);
    chain_reverse(&back);
    const zcoord_tag start = path.p[0], end = path.p[path.n];
    zitem* first = outline;
    chain_restart_at_point(&end, &first);
    zitem* second = chain_split_at_point(&start, &first);
    list_append(&first, line);
    list_append(&second, back);

    ztransform_tag inv{};
    xform_invert(*frame, &inv);
    // The outline was framed and then mirrored, so the mirror is undone first and the frame after
    // it.
    if (mirror) xform_compose(mirror_y, inv, &inv);
    itemlist_transform(&inv, first);
    itemlist_transform(&inv, second);
    if (mirror) {
        chain_reverse(&first);
        chain_reverse(&second);
    }
    zcoord_tag fa{}, fb{};
    xform_apply_point(pa.x, pa.y, &inv, &fa);
    xform_apply_point(pb.x, pb.y, &inv, &fb);

    // Read before the install, which frees the second outline.
    const bool had_second = face->outline2 != nullptr;
    face_outline_install(doc, face, second);
    if (had_second) face->outline2 = itemlist_copy(face->outline);
    zface* made = face_create(doc, design, first, face->print, true);

    zfold* after = design->folds;
    while (after && after->next) after = after->next;
    // Unmirroring moves the new face to the other side of A-B, so the fold is made from B to A to
    // keep that face on the same side of its direction.
    zfold* f = mirror ? fold_between_faces(design, made, face, &fb, &fa, after, rule_fold)
                      : fold_between_faces(design, made, face, &fa, &fb, after, rule_fold);
    fold_swap_sides(f);
    folddesign_face_sections_load(doc, design);
    *a = pa;
    *b = pb;
    if (fold) *fold = f;
    return made;
}
