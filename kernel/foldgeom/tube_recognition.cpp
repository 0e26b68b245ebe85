// Tube recognition: the edge-pattern test of one panel outline, the
// classification of four end panels into a closure shape with the families
// tried in a fixed order, the hand-over to the closure builders, and the
// reset of the marks the fold walks use.

#include "kernel/foldgeom/tube_recognition.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/bent_faces.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_placing.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/foldgeom/folddesign_rebuild.h"
#include "kernel/foldgeom/tube_closures.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"

namespace {

constexpr float cut_share = 0.8f;       // an edge "1" is at least this much cut rule
// Extra allowance for a corner whose digit is not "1", as a share of the longer chord beside it.
// With caliper 0.5 and a chord of 30 the corner may lie 2 + 4.2 = 6.2 off its point, so a square
// corner rounded with radius 10, whose nearest point is about 4.14 away, still matches.
constexpr float chord_allowance = 0.14f;
constexpr int jog_rounds = 100;         // bound of the notch removal passes

float tube_tolerance(float caliper) { return 2.0f * caliper + 1.0f; }

float pdist(const zcoord_tag& a, const zcoord_tag& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Only items of rule type 1 count; items of other types add to the run's length but not to its cut
// share.
float cut_length(const zitem* run)
{
    float sum = 0;
    for (const zitem* it = run; it; it = it->link)
        if (it->type == 1) sum += item_length(it);
    return sum;
}

// The outline direction at the point of the outline nearest to p.
bool outline_direction_at(const zitem* outline, const zcoord_tag& p, zcoord_tag* dir)
{
    zcoord_tag foot{};
    float along = 0;
    const zitem* it = chain_nearest_point(outline, &p, &foot, &along);
    // A fold middle lying nearest to anything but a line gives no direction; panel_frame then
    // fails and tube_recognise answers 0.
    if (!it || it->kind != TLINE) return false;
    zcoord_tag n{};
    seg_normal_at(&item_as_line(it)->seg, &foot, &n);
    const float len = std::hypot(n.x, n.y);
    if (len <= 0) return false;
    *dir = {-n.y / len, n.x / len};
    return true;
}

// The frame that lays the panel's fold on the x axis with the panel above it.
bool panel_frame(const ztubepanel& panel, ztransform_tag* frame)
{
    if (!panel.face || !panel.face->outline || !panel.fold) return false;
    const zcoord_tag mid = panel.fold->mid;
    zcoord_tag d{};
    if (!outline_direction_at(panel.face->outline, mid, &d)) return false;
    // A rotation followed by a shift that takes the fold's middle to the origin and the outline
    // direction to +x. For direction (0, 1) and middle (10, 5), tx is -5 and ty is 10: the middle
    // lands on (0, 0), and (4, 5), left of the direction, lands on (0, 6).
    frame->a = d.x;
    frame->b = d.y;
    frame->c = -d.y;
    frame->d = d.x;
    frame->tx = -(d.x * mid.x + d.y * mid.y);
    frame->ty = -(-d.y * mid.x + d.x * mid.y);
    return true;
}

const zitem* panel_source_outline(const ztubepanel& panel, const ztubeentry* entry)
{
    // The frame is taken from the face's first outline whichever outline is tested, so an entry's
    // outline and the second outline must lie in the same flat coordinates.
    if (entry) return entry->outline;
    if (panel.face->outline2) return panel.face->outline2;
    return panel.face->outline;
}

// A copy of the panel outline cleaned for the tests and laid into the frame.
zitem* panel_outline_in_frame(const zitem* source, float caliper, const ztransform_tag& frame)
{
    // Cleaning and moving work on a copy, which leaves the face or entry as it was. The caller
    // owns the result.
    zitem* copy = itemlist_copy(source);
    if (!copy) return nullptr;
    chain_join_tangent(copy, geom_tol, false);
    for (int k = 0; k < jog_rounds && chain_remove_jogs(caliper, 0, &copy); k++) {
    }
    itemlist_transform(&frame, copy);
    return copy;
}

// Moves the outline and its frame by the same amount, so that the frame still maps flat
// coordinates onto the moved outline, as the closure builders need.
void outline_shift_x(zitem* outline, ztransform_tag* frame, float s)
{
    ztransform_tag t = xform_identity;
    t.tx = s;
    itemlist_transform(&t, outline);
    frame->tx += s;
}

// Holds the measures of the four panels and tries the shape families on them. Tests leave their
// corner matches in work, and a family's matches are complete only when it returns a nonzero code.
struct recogniser {
    zdoc_tag* doc;
    ztubepanel* panels;
    float caliper;
    float tol;
    ztubework work{};
    float w[4] = {};
    float xmax[4] = {};
    float y0 = 0, y1 = 0;
    // W is the wider of panels 2 and 3, and the patterns are built from it and from half the width
    // of panel 0. With W 60, panel 0 being 100 wide and 40 high: H 30, Q 15, h 50, M 20 and Z 35.
    float W = 0, H = 0, Q = 0, h = 0, M = 0, Z = 0, shift = 0;
    int narrow = 2;

    // The corner string sets how many points are compared, so it must be as long as the list, and
    // the list may hold at most 8 points.
    bool test(int i, bool mirror, std::initializer_list<zcoord_tag> pts, const char* corners,
              const char* edges, zedgematch* out)
    {
        zcoord_tag p[8] = {};
        std::copy(pts.begin(), pts.end(), p);
        return edge_pattern_match(work.outlines[i], caliper, mirror, p, corners, edges, out);
    }

    int first_family()
    {
        zedgematch m0{}, m1{};
        // The pattern runs up the right side, over the top and down the left side; its last edge,
        // digit "2", is the fold line along y = 0. The two corners at height Z are the loose ones.
        if (!test(0, false, {{h, 0}, {h, H}, {h, Z}, {M, H}, {-M, H}, {-h, Z}, {-h, H}, {-h, 0}}, "11011011",
                  "11010112", &m0))
            return 0;
        if (!test(1, false, {{h, 0}, {M, H}, {-M, H}, {-h, 0}}, "1111", "1012", &m1)) return 0;
        // The two shapes are mirror images in x. One panel must fit the first and the other the
        // second, so both are tested against both before deciding.
        zedgematch a[2][2] = {};   // [panel 2 or 3][first or second shape]
        bool ok[2][2] = {};
        for (int k = 0; k < 2; k++) {
            ok[k][0] = test(2 + k, false, {{H, 0}, {0, H}, {-H, H}, {-H, 0}}, "1101", "1012", &a[k][0]);
            ok[k][1] = test(2 + k, false, {{H, 0}, {H, H}, {0, H}, {-H, 0}}, "1011", "1012", &a[k][1]);
        }
        work.matches[0] = m0;
        work.matches[1] = m1;
        // Panel 2 must end up with the first shape. Panels, outlines and frames change places
        // together, so that one index still means one panel; the matches are stored already
        // exchanged.
        if (ok[0][1] && ok[1][0]) {
            std::swap(panels[2], panels[3]);
            std::swap(work.outlines[2], work.outlines[3]);
            std::swap(work.frames[2], work.frames[3]);
            work.matches[2] = a[1][0];
            work.matches[3] = a[0][1];
            return tube_shape_first;
        }
        if (ok[0][0] && ok[1][1]) {
            work.matches[2] = a[0][0];
            work.matches[3] = a[1][1];
            return tube_shape_first;
        }
        return 0;
    }

    // Panels 2 and 3 with the narrow one moved; the move is undone on failure.
    bool end_panels(bool mirror, std::initializer_list<zcoord_tag> pts, const char* corners, const char* edges)
    {
        // Each frame is centred on its own fold, so panels of unequal width do not line up. With
        // right ends at 30 and 25 the narrow one moves by 5; for the mirrored test it moves left
        // instead, because the outline is flipped afterwards. On success the move stays in the
        // outline and the frame.
        const float s = mirror ? -shift : shift;
        outline_shift_x(work.outlines[narrow], &work.frames[narrow], s);
        if (test(2, mirror, pts, corners, edges, &work.matches[2]) &&
            test(3, mirror, pts, corners, edges, &work.matches[3]))
            return true;
        // The next pass or family tests the same outlines, so a failed try must leave no shift
        // behind.
        outline_shift_x(work.outlines[narrow], &work.frames[narrow], -s);
        return false;
    }

    int second_family(bool* mirrored)
    {
        // The plain pattern is tried before the mirrored one, and a failure at any panel goes on
        // to the next pass.
        for (int pass = 0; pass < 2; pass++) {
            const bool mirror = pass == 1;
            const std::initializer_list<zcoord_tag> p01 = {{h, 0}, {h, H}, {0, H}, {-M, H}, {-h, 0}};
            if (!test(0, mirror, p01, "10111", "10122", &work.matches[0]) ||
                !test(1, mirror, p01, "10111", "10122", &work.matches[1]))
                continue;
            if (!end_panels(mirror, {{H, 0}, {H, H}, {0, H}, {-Q, Q}, {-Q, 0}}, "10111", "11102")) continue;
            *mirrored = mirror;
            return mirror ? tube_shape_second_mirrored : tube_shape_second;
        }
        return 0;
    }

    int third_family(bool* full_out, bool* mirrored)
    {
        // Panel 1 must be H high and panel 0 either W or H high. With W 60 and tolerance 2, a
        // panel 0 of height 59 is full and one of 31 is half; a height within tolerance of both
        // counts as full.
        if (std::fabs(y1 - H) >= tol) return 0;
        const bool full = std::fabs(y0 - W) < tol;
        if (!full && std::fabs(y0 - H) >= tol) return 0;
        const float p = full ? W : H;
        for (int pass = 0; pass < 2; pass++) {
            const bool mirror = pass == 1;
            if (!test(0, mirror, {{h, 0}, {h, p}, {-h, p}, {-h, 0}}, "1001", "1112", &work.matches[0]) ||
                !test(1, mirror, {{h, 0}, {h, H}, {-h, H}, {-h, 0}}, "1001", "1112", &work.matches[1]))
                continue;
            if (!end_panels(mirror, {{H, 0}, {0, H}, {-Q, Q}, {-Q, 0}}, "1111", "2102")) continue;
            *full_out = full;
            *mirrored = mirror;
            if (mirror) return full ? tube_shape_third_full_mirrored : tube_shape_third_half_mirrored;
            return full ? tube_shape_third_full : tube_shape_third_half;
        }
        return 0;
    }
};

// Rebuilds the derived 3D data of the design a closure was recorded in.
void closure_design_refresh(zdoc_tag* doc, zfolddesign* design)
{
    // The old work list and derived data go first, then the faces are rebuilt, and curved faces
    // and bend meshes follow.
    folddesign_worklist_reset(design);
    folddesign_clear_derived(doc, design);
    zfolddesign* list[1] = {design};
    // A design whose source is another design is passed as an empty list, with only the document's
    // design chain beside it.
    const int n = design->source_design == design ? 1 : 0;
    zfolddesign* chain = doc && doc->fold ? doc->fold->designs : nullptr;
    folddesigns_rebuild(doc, list, n, chain, true);
    folddesign_update_curved_faces(doc, design);
    folddesign_build_bend_meshes(doc, design);
}

}  // namespace

// Finds the outline point nearest to each pattern corner, then judges the stretch of outline
// between each two neighbouring matches. The match is filled in even when the test fails, so the
// return value decides whether it may be used.
bool edge_pattern_match(const zitem* outline, float caliper, bool mirror, const zcoord_tag* points,
                        const char* corners, const char* edges, zedgematch* match)
{
    const int n = static_cast<int>(std::min<size_t>(std::strlen(corners), 8));
    match->count = n;
    const float tol = tube_tolerance(caliper);
    zitem* copy = itemlist_copy(outline);
    if (mirror && copy) {
        ztransform_tag t = xform_identity;
        t.a = -1;
        itemlist_transform(&t, copy);
        // Mirroring turns the outline's direction round; reversing restores it, so that the
        // stretch from one corner to the next is not taken the long way round.
        chain_reverse(&copy);
    }
    bool ok = copy && n > 0 && std::strlen(edges) >= static_cast<size_t>(n);
    for (int i = 0; i < n && copy; i++) {
        zcoord_tag foot{};
        float along = 0;
        if (!chain_nearest_point(copy, &points[i], &foot, &along)) {
            ok = false;
            continue;
        }
        match->points[i] = foot;
        float allowance = tol;
        if (corners[i] != '1') {
            const zcoord_tag& prev = points[(i + n - 1) % n];
            const zcoord_tag& next = points[(i + 1) % n];
            allowance += chord_allowance * std::max(pdist(prev, points[i]), pdist(points[i], next));
        }
        if (pdist(foot, points[i]) > allowance) ok = false;
    }
    for (int i = 0; i < n && ok; i++) {
        const zcoord_tag& a = match->points[i];
        const zcoord_tag& b = match->points[(i + 1) % n];
        // Each edge cuts up its own copy: restarted at a and split at b, run keeps the stretch
        // from a to b and rest the remainder. The last edge runs back to the first corner.
        zitem* run = itemlist_copy(copy);
        chain_restart_at_point(&a, &run);
        zitem* rest = chain_split_at_point(&b, &run);
        const float length = itemlist_length(run);
        // The slack is a fixed length, not a share. With tolerance 2 and a chord of 30, a run of
        // 31.9 is straight, while a half circle of about 47.1 is not.
        const bool straight = length < pdist(a, b) + tol;
        if (edges[i] == '1' || edges[i] == '2') {
            // A run of length 30 needs 24 of cut rule. A run of length 0 counts as cut.
            const bool mostly_cut = cut_length(run) >= cut_share * length;
            ok = straight && (edges[i] == '1') == mostly_cut;
        } else {
            ok = !straight;
        }
        itemlist_free(&run);
        itemlist_free(&rest);
    }
    itemlist_free(&copy);
    return ok;
}

// Lays each panel into its frame, derives the pattern measures, tries the families and builds the
// closure if asked. Panels 2 and 3 may be exchanged even with mode 0, while entries keeps its
// order, so the two arrays need not agree by index afterwards.
int32_t tube_recognise(zdoc_tag* doc, ztubepanel* panels, int count, int mode, const ztubeentry* entries)
{
    if (count != 4 || !panels) return 0;
    zfolddesign* design = panels[0].design;
    recogniser r{doc, panels, design ? design->caliper : 0.0f, 0};
    r.tol = tube_tolerance(r.caliper);
    bool framed = true;
    // Stops at the first panel that cannot be framed or copied; the outlines not reached stay
    // null.
    for (int i = 0; i < 4 && framed; i++) {
        framed = panel_frame(panels[i], &r.work.frames[i]);
        if (framed) {
            const zitem* src = panel_source_outline(panels[i], entries ? &entries[i] : nullptr);
            r.work.outlines[i] = panel_outline_in_frame(src, r.caliper, r.work.frames[i]);
            framed = r.work.outlines[i] != nullptr;
        }
    }
    int32_t result = 0;
    bool mirrored = false, full = false;
    if (framed) {
        zsize_tag box[4];
        for (int i = 0; i < 4; i++) {
            itemlist_extent(r.work.outlines[i], &box[i]);
            r.w[i] = box[i].xmax - box[i].xmin;
            r.xmax[i] = box[i].xmax;
        }
        r.y0 = box[0].ymax;
        r.y1 = box[1].ymax;
        // Every family needs panels 0 and 1 equally wide, since h is taken from panel 0 alone.
        if (std::fabs(r.w[1] - r.w[0]) < r.tol) {
            const bool same23 = std::fabs(r.w[3] - r.w[2]) < r.tol;
            r.W = std::max(r.w[2], r.w[3]);
            r.H = r.W / 2;
            r.Q = r.W / 4;
            r.h = r.w[0] / 2;
            r.M = r.h - r.H;
            r.Z = (r.H + r.y0) / 2;
            r.shift = std::fabs(r.xmax[3] - r.xmax[2]);
            r.narrow = r.w[2] < r.w[3] ? 2 : 3;
            // The first two families need panels 0 and 1 clearly higher than H and lower than W.
            // The third needs panel 1 at H, so a tall pair can never pass it.
            auto between = [&](float y) { return y > r.H + r.tol && y < r.W - r.tol; };
            const bool tall = between(r.y0) && between(r.y1);
            if (tall && same23) result = r.first_family();
            if (tall && !result) result = r.second_family(&mirrored);
            if (!result) result = r.third_family(&full, &mirrored);
        }
    }
    if (result > 0 && mode > 0 && design) {
        // Must come before the builder, so that the refresh finds only marks set from here on.
        fold_marks_reset(doc);
        if (result == tube_shape_first)
            closure_build_first(doc, nullptr, design, panels, &r.work, mode);
        else if (result == tube_shape_second || result == tube_shape_second_mirrored)
            closure_build_second(doc, nullptr, design, panels, &r.work, mirrored, mode);
        else
            closure_build_third(doc, nullptr, design, panels, &r.work, full, mirrored, mode);
        closure_design_refresh(doc, design);
    }
    for (zitem*& o : r.work.outlines) itemlist_free(&o);
    return result;
}

// The rebuild flag goes with the visited mark: both are the mark of a
// changed fold (fold_mark_changed), and a mark left from an earlier step
// would have the refresh rebuild faces that did not move and leave the seam
// open between such a face and one that did.
void fold_marks_reset(zfolddesign* design)
{
    if (!design) return;
    for (zface* f = design->faces; f; f = f->next) {
        f->visited = 0;
        f->rebuild = 0;
    }
    // Walks the work chain rather than the design's full fold list, so folds outside that chain
    // keep their mark.
    for (zfold* f = design->fold_work; f; f = f->work_next)
        if (f->mechanism) f->mechanism->changed = 0;
}

void fold_marks_reset(zdoc_tag* doc)
{
    if (!doc || !doc->fold) return;
    for (zlinknode* d = doc->fold->links; d; d = d->next) fold_marks_reset(d->design);
}
