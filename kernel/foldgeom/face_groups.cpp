// Fold-end links, the largest face group of a folded design and the keep
// test of sliver faces. They run inside the fold-model build of
// kernel/fold3d, which reaches them through its hooks.

#include "kernel/foldgeom/face_groups.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_cleanup.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_joints.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold_group_completion.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/foldgeom/contour_utils.h"
#include "kernel/foldgeom/dimples.h"
#include "kernel/foldgeom/edge_meshes.h"
#include "kernel/foldgeom/face_outline_prep.h"
#include "kernel/foldgeom/fold_angle_marks.h"
#include "kernel/foldgeom/face_select.h"
#include "kernel/foldgeom/folddesign_rebuild.h"
#include "kernel/foldgeom/fold_line_collect.h"
#include "kernel/foldgeom/fold_all.h"
#include "kernel/foldgeom/fold_face_routines.h"
#include "kernel/foldgeom/fold_queries.h"
#include "kernel/foldgeom/glue_mechanisms.h"
#include "kernel/foldgeom/mechanism_linkage.h"
#include "kernel/foldgeom/mechanism_tube.h"
#include "kernel/foldgeom/torn_texture.h"
#include "kernel/foldgeom/mesh_outline_prep.h"
#include "kernel/foldgeom/outline_gaps.h"
#include "kernel/foldgeom/outline_repair.h"
#include "kernel/foldgeom/tearaway_designs.h"
#include "kernel/foldgeom/tearaway_pieces.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/image_record.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/scan.h"
#include "kernel/fold3d/base_face_change.h"
#include "kernel/foldgeom/fold_housekeeping.h"
#include "kernel/foldgeom/folddesign_rebuild.h"
#include "kernel/foldgeom/tearaway_base_face.h"
#include "kernel/foldgeom/tube_panels.h"

namespace {

// Distance from p to the straight line item: perpendicular when the foot
// lies within it, else to the nearer end; the foot point in *foot.
float line_distance(const zitem* it, zcoord_tag p, zcoord_tag* foot)
{
    const zgeomline_tag& s = item_as_line(it)->seg;
    double dx = s.end.x - s.start.x, dy = s.end.y - s.start.y, l2 = dx * dx + dy * dy;
    // t is the foot's place along the line, 0 at the start and 1 at the end. A zero-length line
    // takes t = 0, which makes its start the foot and avoids dividing by zero.
    double t = l2 > 0 ? ((p.x - s.start.x) * dx + (p.y - s.start.y) * dy) / l2 : 0;
    // For a line from (0,0) to (10,0) and p at (13,4), t is 1.3, so the foot is the end (10,0) and
    // the distance 5. On a tie the start is taken, in step with the smaller distance returned.
    if (t < 0 || t > 1) {
        float a = point_dist(p.x, p.y, s.start.x, s.start.y), b = point_dist(p.x, p.y, s.end.x, s.end.y);
        *foot = a <= b ? s.start : s.end;
        return std::fmin(a, b);
    }
    *foot = zcoord_tag{static_cast<float>(s.start.x + t * dx), static_cast<float>(s.start.y + t * dy)};
    return point_dist(p.x, p.y, foot->x, foot->y);
}

// Reach of a fold end's link to a cut line.
constexpr float LINK_REACH = 2.0f;
// Links are numbered after the section's last line, up to this line.
constexpr int LINK_LINE_LAST = 30000;

}  // namespace

// Joins one end of a fold to the nearest cut line by adding a short line item to the region, and
// returns true only when it added one. `end` is the end to link; `other` is the fold's opposite
// end and serves only to give the fold's direction.
bool fold_end_link(zdoc_tag* doc, zitemtree* region, zfolddesign* design, const zfold* fold, zcoord_tag end,
                   zcoord_tag other)
{
    if (!region || itemtree_last_line(region) >= LINK_LINE_LAST)
        return false;
    // A zero-length probe at the end finds the items within reach.
    zitem* probe = item_new_line_typed(&end, &end, 1, 0);
    zscandata* scan = nullptr;
    scan_start_section(doc, region, probe, LINK_REACH, xform_identity, &scan);
    float best = 1e20f;
    zcoord_tag foot{}, bf{};
    zitem* it = nullptr;
    while (scan && scan_next(&scan, &it)) {
        if (!it)
            continue;
        if (it->kind == TSECTION || it->kind == TNULL) {
            item_free(&it);
            continue;
        }
        // line_distance knows only the straight segment between two ends, so items with a radius
        // are left out along with other kinds and types.
        if (it->kind != TLINE || (it->type != 1 && it->type != 261) || item_as_line(it)->seg.radius > 0)
            continue;
        const float d = line_distance(it, end, &foot);
        if (d < best) {
            best = d;
            bf = foot;
        }
    }
    if (scan)
        scan_end(&scan);
    item_free(&probe);
    msgcode_clear();
    // Nothing found leaves best at 1e20 and fails the first test, as does a line exactly 2.0 away.
    // A distance below geom_tol means the end already lies on a cut line and needs no link.
    if (best >= LINK_REACH || best < geom_tol)
        return false;
    // Another fold leaving this end in nearly the same direction carries it on.
    zcoord_tag u{other.x - end.x, other.y - end.y};
    // A fold of zero length has no direction to compare, so the loop below is skipped for it.
    const float lu = std::hypot(u.x, u.y);
    for (const zfold* g = design ? design->folds : nullptr; g && lu > 0; g = g->next) {
        if (g == fold)
            continue;
        zcoord_tag far;
        if (point_same(&g->end1, &end))
            far = g->end2;
        else if (point_same(&g->end2, &end))
            far = g->end1;
        else
            continue;
        zcoord_tag v{far.x - end.x, far.y - end.y};
        const float lv = std::hypot(v.x, v.y);
        // The cosine is taken without its sign, so a fold running straight on and one doubling
        // back both count. The limit 0.98 is about 11.5 degrees: u = (-10,0) and v = (10,1) give
        // 0.995, and no link is made.
        if (lv > 0 && std::fabs((u.x * v.x + u.y * v.y) / (lu * lv)) > 0.98f)
            return false;
    }
    // The link has type 1, which the type test above accepts, so it can itself serve as a cut line
    // for fold ends handled later.
    zitem* link = item_new_line_typed(&end, &bf, 1, 29999);
    // The check at the top keeps the last line below 30000, so the new number is at most 30000 and
    // fits the 16-bit field.
    link->line = static_cast<int16_t>(itemtree_last_line(region) + 1);
    itemtree_insert_item(doc, &link, region);
    msgcode_clear();
    return true;
}

void fold_ends_link(zdoc_tag* doc, zitemtree* region, zfolddesign* design)
{
    if (!region || !design)
        return;
    // The ends are handled one after the other on a region that grows as links are added, so the
    // order of the folds can affect which cut line a later end reaches.
    for (zfold* f = design->folds; f; f = f->next) {
        fold_end_link(doc, region, design, f, f->end1, f->end2);
        fold_end_link(doc, region, design, f, f->end2, f->end1);
    }
}

// Faces joined by two-sided folds form a group; the group with the largest summed outline area
// stays and the faces of the others are released. Groups are kept as a union-find over positions
// in the face list. With outline areas 200, 50 and 300 and a fold between the first and third
// face, the sums are 500 and 50, so the second face goes.
void faces_keep_largest_group(zfolddesign* design)
{
    // The face and fold totals are refreshed first, also when there is
    // nothing to choose between.
    folddesign_counts_update(design);
    if (design->nfaces < 2)
        return;
    std::vector<zface*> faces;
    for (zface* f = design->faces; f; f = f->next)
        faces.push_back(f);
    std::vector<size_t> parent(faces.size());
    for (size_t i = 0; i < parent.size(); i++)
        parent[i] = i;
    auto find = [&](size_t i) {
        // Each step also points the entry at its grandparent, which shortens the path for later
        // lookups.
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    auto index_of = [&](const zface* f) {
        for (size_t i = 0; i < faces.size(); i++)
            if (faces[i] == f)
                return i;
        // The list size stands for a face that is not in the design's chain; the fold loop skips
        // such folds.
        return faces.size();
    };
    for (zfold* fd = design->folds; fd; fd = fd->next) {
        // A fold with a face on one side only joins nothing and must not reach the lookup.
        if (!fd->face1 || !fd->face2)
            continue;
        size_t a = index_of(fd->face1), b = index_of(fd->face2);
        if (a == faces.size() || b == faces.size())
            continue;
        a = find(a);
        b = find(b);
        // The lower position becomes the root, so a group's root is its first face in list order
        // and the result does not depend on the order of the folds.
        if (a != b)
            parent[a > b ? a : b] = a < b ? a : b;
    }
    std::vector<double> sum(faces.size(), 0.0);
    // The areas are signed, so an outline running the opposite way lowers its group's sum instead
    // of adding to it.
    for (size_t i = 0; i < faces.size(); i++)
        sum[find(i)] += path_signed_area(faces[i]->outline);
    size_t win = 0;
    double best = 0.0;
    bool any = false;
    // Only roots are compared, since the sums are gathered there. The strict comparison keeps the
    // earlier group on a tie and lets no group with a sum of zero or less win.
    for (size_t i = 0; i < faces.size(); i++)
        if (find(i) == i && sum[i] > best) {
            best = sum[i];
            win = i;
            any = true;
        }
    // With no positive sum, for example when the outlines are empty, the first face's group is
    // kept so that the design does not lose all its faces.
    if (!any)
        win = find(0);
    // Group membership is read from the positions alone, so releasing a face does not disturb the
    // test for those after it.
    for (size_t i = 0; i < faces.size(); i++)
        if (find(i) != win)
            folddesign_face_release(design, faces[i]);
    for (zfold* fd = design->folds; fd;) {
        // The next fold is read before the release, which may take the current record out of the
        // chain. A fold that still has one face stays.
        zfold* next = fd->next;
        if (!fd->face1 && !fd->face2)
            folddesign_fold_release(design, fd);
        fd = next;
    }
    folddesign_worklist_reset(design);
}

// Clears the removal marks when taking the sliver out would cut the design apart. It collects the
// faces folded to the sliver, walks the folds from the first of them as if the sliver were gone,
// and looks for one it cannot reach. It only ever clears marks and sets none.
void face_sliver_keep_check(zfolddesign* design, zface* face)
{
    constexpr size_t NEIGHBOURS_MAX = 20;
    std::vector<zface*> around;
    // Collecting stops at 20 different neighbours; any beyond that are neither tested nor have
    // their marks cleared.
    for (zfold* f = design->folds; f && around.size() < NEIGHBOURS_MAX; f = f->next) {
        if (!f->face1 || !f->face2 || (f->face1 != face && f->face2 != face))
            continue;
        zface* other = f->face1 == face ? f->face2 : f->face1;
        if (other != face && std::find(around.begin(), around.end(), other) == around.end())
            around.push_back(other);
    }
    // With no neighbour or a single one, the sliver joins nothing together, so the marks stay as
    // they are.
    if (around.size() < 2)
        return;
    // Faces reached from the first neighbour through two-sided folds that
    // do not touch the sliver.
    std::vector<zface*> reached{around.front()};
    // The list grows while it is walked, so it is read by index: push_back may move the storage
    // and would break an iterator. Each face enters once, which ends the loop even when the folds
    // form a ring.
    for (size_t k = 0; k < reached.size(); k++)
        for (zfold* f = design->folds; f; f = f->next) {
            if (!f->face1 || !f->face2 || f->face1 == face || f->face2 == face)
                continue;
            zface* next = f->face1 == reached[k] ? f->face2 : f->face2 == reached[k] ? f->face1 : nullptr;
            if (next && std::find(reached.begin(), reached.end(), next) == reached.end())
                reached.push_back(next);
        }
    // In a strip A, sliver, B the walk from A reaches only A, so B is missing and the marks of all
    // three are cleared. A further fold directly between A and B makes both reachable, and the
    // marks stay.
    for (zface* n : around)
        if (std::find(reached.begin(), reached.end(), n) == reached.end()) {
            face->remove_mark = 0;
            for (zface* m : around)
                m->remove_mark = 0;
            return;
        }
}

namespace {

// A glue area of a mechanism attached to its partner, the joint left open.
void mechanism_glue_attach(zdoc_tag* doc, zgluearea* area) { glue_area_attach(doc, area, 1, 2); }

// A design whose mechanisms attached a glue area is rebuilt alone.
void mechanism_design_rebuild(zdoc_tag* doc, zfolddesign* design) { folddesign_rebuild_one(doc, design, false); }

}  // namespace

// Stores this module's routines in the function pointers through which kernel/fold3d calls them,
// so it has to run before a build that relies on them. It only assigns, so running it again
// changes nothing.
void foldgeom_build_hooks_install()
{
    fold_build_hooks.fold_ends_link = fold_ends_link;
    fold_build_hooks.keep_main_part = faces_keep_largest_group;
    fold_build_hooks.close_gaps = contour_close_gaps;
    fold_build_hooks.sliver_keep_check = face_sliver_keep_check;
    fold_build_hooks.cut_short_loops = face_outline_straighten;
    fold_build_hooks.outline_and_holes = face_outline_and_holes_build;
    fold_build_hooks.presets_apply = folds_angles_from_marks;
    fold_build_hooks.lines_collect = fold_lines_collect;
    fold_build_hooks.chains_add_extra = fold_chains_add_extra;
    fold_build_hooks.chain_ends_shorten = chain_ends_shorten;
    fold_build_hooks.ladder_rungs_cut = ladder_rungs_cut;
    fold_build_hooks.mechanisms_refresh = glue_areas_build_all;
    fold_build_hooks.torn_texture_setup = folddesign_torn_texture_setup;
    fold_build_hooks.apply_contours = folddesign_apply_contours;
    fold_build_hooks.tearaway_number = tearaway_number_designs;
    fold_build_hooks.section_retype = fold_item_retype;
    fold_build_hooks.outline_loops = face_outline_loops;
    fold_build_hooks.outline_straighten = outline_straighten;
    fold_build_hooks.loops_propagate = face_loops_propagate;
    fold_build_hooks.nearest_of_list = chain_nearest_of_list;
    fold_build_hooks.tear_pieces = tear_pieces_test;
    fold_build_hooks.extra_propagate = face_extra_propagate;
    fold_build_hooks.tear_away_visibility = tearaway_visibility_sync;
    fold_build_hooks.extract_loops = chain_extract_loops;
    mechanism_hooks.solve = mechanism_solve;
    mechanism_hooks.tube_solve = tube_mechanism_solve;
    // This hook and the next go through the small wrappers above, which fill in the fixed extra
    // arguments of the routines they call.
    mechanism_hooks.glue_attach = mechanism_glue_attach;
    mechanism_hooks.design_rebuild = mechanism_design_rebuild;
    mechanism_hooks.dimples_scatter = dimples_scatter;
    mechanism_hooks.dimples_apply = dimples_apply;
    mechanism_hooks.mechanisms_reset = mechanisms_reset_state;
    // These two are single function pointers, not members of a hook table.
    foldstep_hook = foldstep_to_angle;
    image_texture_rows_test = folddesign_uses_image;
    base_face_hooks.pieces_propagate = tearaway_base_face_propagate;
    base_face_hooks.release_buffers = folddesign_release_buffers;
    base_face_hooks.rebuild_chain = folddesign_rebuild_chain;
    base_face_hooks.closures_read = tube_panels_from_closure;
    base_face_hooks.extra_items_init = face_extra_items_init;
    glue_joint_hooks.designs_rebuild = folddesigns_rebuild;
    glue_joint_hooks.links_release = linked_designs_release;
    glue_joint_hooks.mesh_release = folddesign_mesh_release;
    fold_ops_hooks.family_meshes_release = source_family_meshes_release;
}
