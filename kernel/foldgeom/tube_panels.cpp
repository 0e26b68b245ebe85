// Tube panel sources: the closure definition of a design read into four
// panels, and the automatic search that builds four entries from the glue
// folds of a folded design (completed by the faces lying in the band of
// their hinges in 3D), each with the outline recognition tests.

#include "kernel/foldgeom/tube_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

// Sits about 0.00001 below pi, so a flat parameter block, whose start angle is pi, is not taken
// for a bent face through rounding.
constexpr float bent_angle = 3.1415827f;   // a start angle below this: the face is bent
constexpr float band_margin = geom_tol;
constexpr int max_neighbours = 4;
constexpr int max_candidates = 4;

bool is_separator(char c) { return c == ' ' || c == ':'; }

bool fold_touches(const zfold* f, const zface* face) { return f->face1 == face || f->face2 == face; }

// The last fold of the design with the index, or null.
zfold* fold_by_index(zfolddesign* design, long n)
{
    // The scan does not stop at a match, so of several folds with the same order the one furthest
    // down the chain is returned.
    zfold* found = nullptr;
    for (zfold* f = design->folds; f; f = f->next)
        if (f->order == n) found = f;
    return found;
}

// The panel of one group of fold numbers; false when a number names no fold
// or no face is shared by all of them.
bool closure_group_panel(zfolddesign* design, const long* nums, int n, ztubepanel* panel)
{
    // A group can be empty when its tokens hold no positive number. Without this check the face
    // test below would pass for every face and folds[0] would be read unset.
    if (n == 0) return false;
    // The order of the numbers matters: folds[0], the first one named, becomes the panel's fold,
    // while the others only help to single out the face.
    zfold* folds[closure_group_max];
    for (int k = 0; k < n; k++)
        if (!(folds[k] = fold_by_index(design, nums[k]))) return false;
    zface* face = nullptr;
    // The last face touching all the folds wins. A group of one number fits both faces of its
    // fold, so the order of the design's face list then decides.
    for (zface* f = design->faces; f; f = f->next) {
        bool all = true;
        for (int k = 0; k < n && all; k++) all = fold_touches(folds[k], f);
        if (all) face = f;
    }
    if (!face) return false;
    *panel = {face, design, folds[0], {}};
    return true;
}

// Both conditions are needed: edge kind 5 alone marks any closing fold, and type 101 is also found
// on lines that are not closing folds.
bool is_glue_fold(const zfold* f) { return f->edge_kind == 5 && f->line_item && f->line_item->type == 101; }

float fold_length(const zfold* f) { return f->line_item ? itemlist_length(f->line_item) : 0.0f; }

const zitem* face_items(const zface* f) { return f->outline2 ? f->outline2 : f->outline; }

// One entry of a glue fold: its two faces, and of its neighbouring folds
// (the first four) the longest as hinge, the others beside it.
ztubeentry entry_of_glue_fold(zfolddesign* design, zfold* g)
{
    ztubeentry e{};
    e.face = g->face1;
    e.face_b = g->face2;
    e.glue = g;
    zfold* near[max_neighbours];
    int n = 0;
    for (zfold* f = design->folds; f && n < max_neighbours; f = f->next)
        if (f != g && (f->face1 == g->face1 || f->face2 == g->face1 || f->face1 == g->face2)) near[n++] = f;
    int longest = -1;
    // The strict comparison keeps the earlier fold when two are equally long. With no neighbours
    // longest stays -1 and the entry keeps a null hinge.
    for (int k = 0; k < n; k++)
        if (longest < 0 || fold_length(near[k]) > fold_length(near[longest])) longest = k;
    for (int k = 0; k < n; k++) {
        if (k == longest) {
            e.hinge = near[k];
            continue;
        }
        e.other_folds[e.other_count] = near[k];
        e.other_faces[e.other_count] = near[k]->face2;
        e.other_count++;
    }
    return e;
}

zcoord3 world_point(zfolddesign* design, zface* face, const zcoord_tag& p)
{
    zcoord3 point{}, normal{};
    face_point_to_world(design, face, &p, &point, &normal);
    return point;
}

// Counts both glued faces and the faces beside them as taken, so the band search cannot enter a
// face twice.
bool face_is_taken(const zface* f, const ztubeentry* entries, int n)
{
    for (int i = 0; i < n; i++) {
        if (entries[i].face == f || entries[i].face_b == f) return true;
        for (int k = 0; k < entries[i].other_count; k++)
            if (entries[i].other_faces[k] == f) return true;
    }
    return false;
}

// Completes the entries from the plane faces lying in the band the hinges
// of the entries span in 3D; false when more than four entries would result.
bool entries_complete(zfolddesign* design, ztubeentry* entries, int* count)
{
    const int n = *count;
    zcoord3 pts[2 * 4];
    int np = 0;
    // Sums the hinge ends as vectors from the world origin. Normalised, the sum points from the
    // origin towards the middle of the hinges and serves as the depth axis of the band.
    zcoord3 a{0, 0, 0};
    for (int i = 0; i < n; i++) {
        if (!entries[i].hinge) continue;
        pts[np++] = world_point(design, entries[i].face, entries[i].hinge->end1);
        pts[np++] = world_point(design, entries[i].face, entries[i].hinge->end2);
        a.x += pts[np - 2].x + pts[np - 1].x;
        a.y += pts[np - 2].y + pts[np - 1].y;
        a.z += pts[np - 2].z + pts[np - 1].z;
    }
    // Without a hinge there is no band to search. The count stays as it was, and the caller then
    // gives up because it is not four.
    if (np == 0) return true;
    vec3_normalize(&a);
    zcoord3 u{}, v{};
    vec3_unit_between(&pts[0], &pts[1], &u);
    // The first hinge gives u, and v is square to both a and u. As a and u need not be
    // perpendicular, the cross product can be shorter than one and has to be normalised.
    vec3_cross(&a, &u, &v);
    vec3_normalize(&v);
    float umin = 1e30f, umax = -1e30f, vmin = 1e30f, vmax = -1e30f, mean = 0;
    for (int k = 0; k < np; k++) {
        const float pu = vec3_dot(&pts[k], &u), pv = vec3_dot(&pts[k], &v);
        umin = std::fmin(umin, pu);
        umax = std::fmax(umax, pu);
        vmin = std::fmin(vmin, pv);
        vmax = std::fmax(vmax, pv);
        mean += vec3_dot(&pts[k], &a);
    }
    mean /= static_cast<float>(np);
    // Largest distance along a from the hinges' mean depth, growing with board thickness: at
    // caliper 0.5 it is 1.52.
    const float depth = 3 * design->caliper + 0.02f;
    zface* cand[max_candidates];
    int ncand = 0, seen = 0;
    for (zface* f = design->faces; f; f = f->next) {
        if (f->curved || face_is_taken(f, entries, n) || !face_items(f)) continue;
        // One interior point stands for the whole face, so a face that only partly reaches into
        // the band is judged by where that point lies.
        zcoord_tag inner{};
        chain_interior_point(face_items(f), &inner);
        const zcoord3 p = world_point(design, f, inner);
        const float pu = vec3_dot(&p, &u), pv = vec3_dot(&p, &v);
        if (pu < umin - band_margin || pu > umax + band_margin || pv < vmin - band_margin ||
            pv > vmax + band_margin || std::fabs(vec3_dot(&p, &a) - mean) >= depth)
            continue;
        // seen goes on counting when the array is full, so the test below can tell four candidates
        // from more and leave the entries alone in that case.
        if (ncand < max_candidates) cand[ncand++] = f;
        seen++;
    }
    if (seen < 1 || seen > max_candidates) return true;
    bool used[max_candidates] = {};
    int total = n;
    // Counts every request but writes only while there is room, so an overflow shows up as a total
    // above four instead of a write past the array.
    auto add = [&](zface* face, zfold* other) {
        if (total < 4) {
            ztubeentry& e = entries[total];
            e = {};
            e.face = face;
            if (other) {
                e.other_count = 1;
                e.other_faces[0] = other->face2;
                e.other_folds[0] = other;
            }
        }
        total++;
    };
    // Two candidates sharing a fold become one entry, with that fold and its second face recorded
    // beside it. Three entries plus such a pair make four; three entries plus two separate
    // candidates make five and fail.
    for (int i = 0; i < ncand; i++)
        for (int j = i + 1; j < ncand; j++)
            for (zfold* f = design->folds; f; f = f->next)
                if ((f->face1 == cand[i] && f->face2 == cand[j]) || (f->face1 == cand[j] && f->face2 == cand[i])) {
                    add(f->face1, f);
                    used[i] = used[j] = true;
                }
    for (int i = 0; i < ncand; i++)
        if (!used[i]) add(cand[i], nullptr);
    if (total > 4) return false;
    // The hinge is the last fold touching the face, apart from the one joining the pair. A lone
    // face has a null other fold, so none of its folds is passed over.
    for (int i = n; i < total; i++) {
        ztubeentry& e = entries[i];
        for (zfold* f = design->folds; f; f = f->next)
            if (fold_touches(f, e.face) && f != e.other_folds[0]) e.hinge = f;
    }
    *count = total;
    return true;
}

// The outline of one face of a glued pair without its glue line: the glue
// items (codes 101 and 102) are followed into one chain and the outline is
// cut from that chain's end round to its start. Null for a face without
// glue items.
zitem* outline_without_glue_line(zdoc_tag* doc, const zface* face)
{
    // Works on a copy because the items are retyped and cut. Turning 102 into 101 lets one copy by
    // type pick up both kinds of glue item.
    zitem* copy = itemlist_copy(face->outline);
    for (zitem* it = copy; it; it = it->link)
        if (it->type == 102) it->type = 101;
    zitem* glue = itemlist_copy_type(101, copy);
    if (!glue) {
        itemlist_free(&copy);
        return nullptr;
    }
    zcontour* chains = chain_follow(doc, glue, CHAIN_ANY, 0.0f, geom_tol);
    zitem* joined = contourlist_join_chains(&chains);
    zitem* last = joined;
    while (last && last->link) last = last->link;
    if (!joined) {
        itemlist_free(&copy);
        return nullptr;
    }
    // Both points must be read before the joined chain is freed.
    const zcoord_tag start = item_start_point_val(joined);
    const zcoord_tag end = item_end_point_val(last);
    itemlist_free(&joined);
    // The order matters: the outline is first restarted at the glue's end, then split at its
    // start. For corners A, B, C, D with glue from A to B, it starts at B and keeps B-C-D-A; the
    // split-off glue side is freed.
    chain_restart_at_point(&end, &copy);
    zitem* rest = chain_split_at_point(&start, &copy);
    itemlist_free(&rest);
    return copy;
}

// Returns a new list that the caller frees. For a glued pair, the two outlines without their glue
// lines are put into one list, so area and recognition see both faces together.
zitem* entry_outline(zdoc_tag* doc, const ztubeentry& e)
{
    if (!e.face_b) return itemlist_copy(face_items(e.face));
    zitem* pair = nullptr;
    itemlist_concat(outline_without_glue_line(doc, e.face), &pair);
    itemlist_concat(outline_without_glue_line(doc, e.face_b), &pair);
    return pair;
}

// Accepts null because entries completed from the band have no second face. A face without a
// parameter block counts as flat.
bool face_bent(const zface* f) { return f && f->bend_params && f->bend_params[2] < bent_angle; }

}  // namespace

// Returns the number of groups read, or -1 on the first error, when earlier panels may already be
// filled. "3 5:7" gives two groups, folds 3 and 5, then fold 7.
int closure_panels_read(zfolddesign* design, const char* text, ztubepanel panels[4])
{
    int groups = 0;
    long nums[closure_group_max];
    int n = 0;
    const char* s = text;
    while (*s && is_separator(*s)) s++;
    while (*s) {
        const char* tok = s;
        while (*s && !is_separator(*s)) s++;
        const size_t len = static_cast<size_t>(s - tok);
        bool group_end = *s == '\0';
        // A whole run of separators is skipped at once, so "1 : 2" and "1::2" both hold a single
        // group boundary and no empty group between.
        for (; *s && is_separator(*s); s++)
            if (*s == ':') group_end = true;
        // Trailing blanks must also close the last group, or its numbers would be dropped when the
        // loop ends.
        group_end = group_end || *s == '\0';
        if (len > static_cast<size_t>(closure_token_max)) return -1;
        char buf[closure_token_max + 1];
        std::memcpy(buf, tok, len);
        buf[len] = '\0';
        char* stop = nullptr;
        const long v = std::strtol(buf, &stop, 10);
        // Tokens that are not positive numbers are skipped without failing, but they can still end
        // a group.
        if (stop != buf && v > 0) {
            if (n == closure_group_max) return -1;
            nums[n++] = v;
        }
        if (!group_end) continue;
        if (groups == 4) return -1;
        if (!closure_group_panel(design, nums, n, &panels[groups])) return -1;
        groups++;
        n = 0;
    }
    return groups;
}

// The closing text is used once: it is freed and cleared before recognition, even when it could
// not be read, so a second call skips the design.
void tube_panels_from_closure(zdoc_tag* doc, zfolddesign* chain)
{
    for (zfolddesign* d = chain; d; d = d->next) {
        if (!d->closing_text) continue;
        ztubepanel panels[4] = {};
        const int groups = closure_panels_read(d, d->closing_text, panels);
        std::free(d->closing_text);
        d->closing_text = nullptr;
        if (groups == 4) tube_recognise(doc, panels, 4, 2, nullptr);
    }
}

// Returns whether any face of the four entries is bent after recognition, not whether a shape was
// recognised; that goes into result. Early exits leave result->result at 0 and its count and
// entries untouched.
bool tube_panels_find(zdoc_tag* doc, zfolddesign* design, int mode, ztubesearch* result)
{
    if (result) result->result = 0;
    if (!design) return false;
    ztubeentry entries[4] = {};
    int n = 0;
    for (zfold* f = design->folds; f; f = f->next)
        if (is_glue_fold(f)) {
            if (n == 4) return false;
            entries[n++] = entry_of_glue_fold(design, f);
        }
    if (n < 2) return false;
    if (n < 4 && !entries_complete(design, entries, &n)) return false;
    if (n != 4) return false;
    for (ztubeentry& e : entries) {
        e.outline = entry_outline(doc, e);
        e.area = static_cast<float>(path_signed_area(e.outline));
    }
    // Sorts by falling signed area; three passes suffice for four entries. Areas 1, 2, 3, 4 become
    // 2, 3, 4, 1, then 3, 4, 2, 1, then 4, 3, 2, 1.
    for (int pass = 0; pass < 3; pass++)
        for (int k = 0; k + 1 < 4; k++)
            if (entries[k + 1].area > entries[k].area) std::swap(entries[k], entries[k + 1]);
    // Must follow the sort, so that panel k and entry k describe the same face when both arrays go
    // to recognition.
    ztubepanel panels[4];
    for (int k = 0; k < 4; k++) panels[k] = {entries[k].face, design, entries[k].hinge, {}};
    const int32_t shape = tube_recognise(doc, panels, 4, mode, entries);
    bool bent = false;
    // The outlines are released before the entries are copied out, so a caller must not use them
    // from the result.
    for (ztubeentry& e : entries) {
        itemlist_free(&e.outline);
        bent = bent || face_bent(e.face) || face_bent(e.face_b);
    }
    if (result) {
        result->result = shape;
        result->count = 4;
        std::copy(entries, entries + 4, result->entries);
    }
    return bent;
}
