// The folds of a face mesh. Band strips learn their fold from the nearest
// fold line, turned to run with the face's outline; vertices inside a band
// that no band strip claims get a bend strip with their place across the
// band's crease profile.

#include "kernel/fold3d/facemesh_folds.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_sections.h"
#include "kernel/fold3d/facemesh_geom.h"
#include "kernel/fold3d/facemesh_outline.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/point_tree.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

// Ties the strips of one face's mesh to the folds that bound it and measures where their vertices
// lie across each fold's crease. facemesh_fold_edges goes first: it rebuilds the mesh's fold list,
// fills the shared profiles and gives each usable band strip its fold index. facemesh_bend_records
// then reads those indices and profiles to choose a fold for the leftover vertices, so it depends
// on that earlier pass. Both work through mesh->folds, whose positions are the fold numbers stored
// in strips, and bend records are entered in mesh->pervertex numbered after the band strips.
constexpr float preset_min = 1e-5f;

// The fold's line for distances: its second item list, else its line items.
const zitem* fold_line_of(const zfold* f)
{
    return f->items2 ? f->items2 : f->line_item;
}

// Unit direction of the list at its point nearest to p, with that item.
const zitem* list_dir_near(const zitem* list, const zcoord_tag& p, zcoord_tag* foot, zcoord_tag* dir)
{
    float fraction = 0.0f;
    zitem* it = itemlist_nearest_item(list, &p, &fraction, foot);
    // With no nearest item the direction stays unwritten, so callers must test the result before
    // using dir.
    if (!it)
        return nullptr;
    item_dir_at_param(it, fraction, dir);
    return it;
}

// Turns the direction a quarter clockwise: (1, 0) gives (0, -1). For an outline that has the face
// on its left, the result points out of the face.
zcoord_tag right_normal(const zcoord_tag& d)
{
    return {d.y, -d.x};
}

// The sign of the preset doesn't matter, only whether it is more than rounding noise away from
// zero.
bool has_preset(const zfold* f)
{
    return std::fabs(f->preset) > preset_min;
}

// The profile the bend strips of fold f measure against.
zcreaseprofile bend_profile(const zfolddesign* design, const zfacemesh* mesh, const zfold* f)
{
    const int16_t ty = f->line_item ? f->line_item->type : fold_line_type(f);
    zcreaseprofile prof{};
    // Lines of types 4 and 9 use the board profile kept in the mesh, which facemesh_fold_edges
    // fills with its two middle stations averaged.
    if (ty == 4 || ty == 9)
        return mesh->board_offsets;
    if (ty == 108 || ty == 109) {
        crease_profile_offsets(design, ty, f, &prof);
        return prof;
    }
    // This block returns on both paths, so the edge_kind tests further down apply only to designs
    // without edge folds.
    if (design->has_edge_folds) {
        if (std::fabs(fold_nearest_preset(design, f->line_item, nullptr)) > preset_min) {
            crease_profile_offsets(design, ty, f, &prof);
            return prof;
        }
        return mesh->crease_offsets;
    }
    if (f->edge_kind == 5 || (f->edge_kind == 2 && ty == 206)) {
        crease_profile_offsets(design, ty, f, &prof);
        return prof;
    }
    return mesh->crease_offsets;
}

}  // namespace

// Returns 1 when a list already exists, whatever its length; the count is in mesh->nfolds. The
// mesh owns the array but not the folds it points to.
int32_t facemesh_fold_list(const zfolddesign* design, const zface* face, zfacemesh* mesh)
{
    if (mesh->folds)
        return 1;
    int32_t n = 0;
    for (const zfold* f = design->folds; f; f = f->next)
        n += f->face1 == face || f->face2 == face;
    // The extra entry keeps the request above zero bytes, so a face without folds still gets an
    // array and the early return recognises it as made.
    mesh->folds = static_cast<zfold**>(std::calloc(static_cast<size_t>(n) + 1, sizeof(zfold*)));
    int32_t k = 0;
    for (zfold* f = design->folds; f; f = f->next)
        if (f->face1 == face || f->face2 == face)
            mesh->folds[k++] = f;
    // The count is narrowed to 16 bits here, as are the fold indices in the strips, so a face's
    // folds must fit that range.
    mesh->nfolds = static_cast<int16_t>(n);
    return n;
}

// Takes the side from the outline's direction at the fold's middle, not from the fold line, whose
// own direction may be either way. With the outline running (1, 0) the normal is (0, -1), so a
// point 3 above its foot gives -3 and counts as inside. A point on the line gives 0 and is inside
// too; a missing foot gives false.
bool fold_point_inside(const zitem* outline, const zfold* fold, const zcoord_tag& p)
{
    zcoord_tag foot{}, dir{}, ofoot{}, odir{};
    if (!list_dir_near(fold_line_of(fold), p, &foot, &dir) || !list_dir_near(outline, fold->mid, &ofoot, &odir))
        return false;
    const zcoord_tag n = right_normal(odir);
    return (p.x - foot.x) * n.x + (p.y - foot.y) * n.y <= 0.0f;
}

int32_t facemesh_fold_edges(const zfolddesign* design, zface* face)
{
    zfacemesh* mesh = face->mesh;
    if (!mesh)
        return 0;
    crease_profile_offsets(design, 2, nullptr, &mesh->crease_offsets);
    // Cleared so that no profile from an earlier pass survives; its zero width makes
    // facemesh_bend_records reject every vertex measured against it until a type 4 or 9 line fills
    // it.
    mesh->board_offsets = zcreaseprofile{};
    // The fold list is made anew on every pass rather than kept when
    // present: a list from an earlier pass may name folds released since, or
    // miss folds added. (The fold anchors are dropped with the pass arrays
    // and made again, zeroed, when first asked for.)
    std::free(mesh->folds);
    // Without the null, facemesh_fold_list would take the freed array for a finished list and
    // return 1 instead of the count.
    mesh->folds = nullptr;
    const int32_t nfolds = facemesh_fold_list(design, face, mesh);
    // Each fold's line, turned to run with the outline at its middle.
    std::vector<zitem*> lines(static_cast<size_t>(nfolds), nullptr);
    // Holds the first board station as it was before averaging, and doubles as the flag that the
    // board profile has been loaded.
    float c = 0.0f;
    for (int32_t k = 0; k < nfolds; ++k) {
        const zfold* f = mesh->folds[k];
        zitem* line = f->line_item ? itemlist_copy(f->line_item) : line_of_type(f->end1, f->end2, fold_line_type(f));
        float v = itemlist_length(line);
        if (f->side_list1 && f->side_list1->items) {
            const zcoord_tag s = chain_first_point(f->side_list1->items);
            float along = 0.0f;
            chain_point_dist(line, &s, nullptr, &along);
            v = along - 0.1f;
        }
        // The directions are compared at half of v, not at an end, where the nearest outline item
        // could belong to a neighbouring edge. A negative dot product means the two run opposite
        // ways.
        zcoord_tag m{}, lfoot{}, ldir{}, ofoot{}, odir{};
        chain_point_at(line, v / 2, &m);
        if (list_dir_near(line, m, &lfoot, &ldir) && list_dir_near(face->outline, m, &ofoot, &odir)
            && ldir.x * odir.x + ldir.y * odir.y < 0.0f)
            chain_reverse(&line);
        lines[k] = line;
        if (line && (line->type == 4 || line->type == 9) && c == 0.0f) {
            crease_profile_offsets(design, line->type, nullptr, &mesh->board_offsets);
            c = mesh->board_offsets.o[1];
            // Stations of 0.4 and 0.6 both become 0.5 for the bend strips, while c stays 0.4 as
            // the divisor for the band strips.
            const float mean = (mesh->board_offsets.o[1] + mesh->board_offsets.o[2]) / 2;
            mesh->board_offsets.o[1] = mesh->board_offsets.o[2] = mean;
        }
    }
    if (nfolds == 0)
        mesh->nband = 0;
    for (int32_t s = 0; s < mesh->nband && nfolds > 0; ++s) {
        zstrip& st = mesh->band_strips[s];
        if (st.v[0] < 0 || st.v[0] >= mesh->nflat || st.v[1] < 0 || st.v[1] >= mesh->nflat)
            continue;
        const zcoord_tag a = mesh->points[st.v[0]];
        const zcoord_tag b = mesh->points[st.v[1]];
        float v = 1e10f, w = 1e10f;
        int32_t k = -1, k2 = -1;
        // Keeps the nearest and second nearest fold to a. On equal distances the fold earlier in
        // the list stays first and the later one becomes the runner-up.
        for (int32_t j = 0; j < nfolds; ++j) {
            const float d = chain_point_dist(lines[j], &a);
            if (d < v) {
                w = v;
                k2 = k;
                v = d;
                k = j;
            } else if (d < w) {
                w = d;
                k2 = j;
            }
        }
        // Distances 0.50 and 0.51 are ambiguous, 0.50 and 0.60 are not. With a single fold w stays
        // at 1e10, so the strip is never ambiguous.
        const bool ambiguous = v + 0.02f > w;
        const zfold* f = mesh->folds[k];
        zcoord_tag foot{}, dir{};
        const zitem* near = nullptr;
        // Here the strip's own edge from b to a supplies the direction, and the fold line is asked
        // only for its item type. Coincident vertices get a zero direction instead of a division
        // by zero.
        if (ambiguous || has_preset(f)) {
            foot = a;
            const float l = point_gap(a, b);
            dir = l > 0 ? zcoord_tag{(a.x - b.x) / l, (a.y - b.y) / l} : zcoord_tag{0, 0};
            zcoord_tag unused{};
            float fraction = 0.0f;
            near = itemlist_nearest_item(lines[k], &a, &fraction, &unused);
        } else {
            zcoord_tag ldir{};
            near = list_dir_near(lines[k], b, &foot, &ldir);
            dir = right_normal(ldir);
        }
        st.foot = foot;
        st.dir = dir;
        st.type = near ? near->type : 0;
        st.fold = static_cast<int16_t>(k);
        // The -1 marks a strip with one clear fold; facemesh_bend_records prefers such strips when
        // it picks a fold.
        st.fold2 = static_cast<int16_t>(ambiguous ? k2 : -1);
        const int16_t first_type = lines[k] ? lines[k]->type : 0;
        float n_ref = 0.0f;
        if (first_type == 4 || first_type == 9) {
            if (c == 0.0f) {
                crease_profile_offsets(design, first_type, nullptr, &mesh->board_offsets);
                c = mesh->board_offsets.o[1];
            }
            n_ref = c;
        } else if (has_preset(f) || first_type == 108 || first_type == 109 || first_type == 206) {
            zcreaseprofile prof{};
            crease_profile_offsets(design, first_type, f, &prof);
            n_ref = prof.o[1];
        } else {
            n_ref = mesh->crease_offsets.o[1];
        }
        // With a caliper of 0.5 the limit is 0.75: for n_ref 0.4, a gap of 0.3 gives 0.75, while a
        // gap of 0.8 gives the fixed 1.0.
        const float gap = point_gap(b, foot);
        // A profile without a first station gives no measure: the far value.
        st.value = gap > 1.5f * design->caliper || n_ref <= 0.0f ? 1.0f : gap / n_ref;
    }
    // The lines are copies made for this pass; the strips took only values from them, so nothing
    // refers to them afterwards.
    for (zitem*& line : lines)
        itemlist_free(&line);
    return nfolds;
}

// The caller provides out with room for tree->count strips. The result is the number written, and
// entry i is known to pervertex as nband + i.
int32_t facemesh_bend_records(const zfolddesign* design, zface* face, const zcontour* contours,
                              const zpointtree* tree, const zitem* outline, zstrip* out)
{
    zfacemesh* mesh = face->mesh;
    if (!mesh || !mesh->pervertex || !tree)
        return 0;
    int32_t bend_items = 0;
    for (const zcontour* c = contours; c; c = c->next)
        if (c->kind == 3)
            bend_items += itemlist_count(c->items);
    if (bend_items == 0)
        return 0;
    const int32_t room = tree->count;
    // Entries from nband upwards are bend strips made earlier in this call, so they count as
    // unclaimed here.
    const auto claimed_by_band = [&](int32_t vx) {
        const int32_t s = vx >= 0 && vx < mesh->nflat ? mesh->pervertex[vx] : -1;
        return s >= 0 && s < mesh->nband ? s : -1;
    };
    int32_t nbend = 0;
    std::vector<int32_t> cands;
    for (const zcontour* c = contours; c; c = c->next) {
        cands.clear();
        int32_t v = -1;
        if (c->kind == 3) {
            int32_t plain = -1, any = -1;
            for (const zitem* it = c->items; it; it = it->link) {
                int32_t second = -1;
                const int32_t idx = pointtree_find_two(tree, item_start_point_val(it), &second);
                // One position can carry two tree points, and both are candidates.
                for (const int32_t vx : {idx, second}) {
                    if (vx < 0)
                        continue;
                    cands.push_back(vx);
                    const int32_t s = claimed_by_band(vx);
                    if (s >= 0) {
                        any = s;
                        if (mesh->band_strips[s].fold2 == -1)
                            plain = s;
                    }
                }
            }
            // A strip with one clear fold wins over an ambiguous one, in whichever order they were
            // met.
            v = plain >= 0 ? plain : any;
        } else if (!c->next) {
            // The last contour, if not of kind 3, offers the outline points where a type 99 item
            // meets its neighbour.
            for (const zitem* it = outline; it && it->link; it = it->link) {
                if (it->type != 99 && it->link->type != 99)
                    continue;
                const zcoord_tag p = item_end_point_val(it);
                const int32_t idx = pointtree_find(tree, p);
                if (idx < 0 || idx >= mesh->nflat || mesh->pervertex[idx] >= 0)
                    continue;
                cands.push_back(idx);
                float best = 1e10f;
                for (int32_t s = 0; s < mesh->nband; ++s) {
                    const int16_t k = mesh->band_strips[s].fold;
                    if (k < 0 || k >= mesh->nfolds)
                        continue;
                    const float d = chain_point_dist(fold_line_of(mesh->folds[k]), &p);
                    if (d < best) {
                        best = d;
                        v = s;
                    }
                }
            }
        }
        if (v < 0)
            continue;
        const int16_t k = mesh->band_strips[v].fold;
        if (k < 0 || k >= mesh->nfolds)
            continue;
        const zfold* f = mesh->folds[k];
        const zcreaseprofile prof = bend_profile(design, mesh, f);
        for (const int32_t vx : cands) {
            // The range test must precede the pervertex read. A vertex listed twice is dropped the
            // second time, because its first record has already set its entry.
            if (vx >= mesh->nflat || mesh->pervertex[vx] >= 0 || nbend >= room)
                continue;
            const zcoord_tag p = mesh->points[vx];
            zcoord_tag foot{}, ldir{};
            const zitem* near = list_dir_near(fold_line_of(f), p, &foot, &ldir);
            if (!near)
                continue;
            const float d = point_gap(p, foot);
            // Written as a negated less-than so that a NaN distance is rejected too.
            if (!(d < prof.w - 0.005f) || !fold_point_inside(outline, f, p))
                continue;
            // A vertex not beyond the first station (on the fold line) sits
            // at the band's start, coordinate 0: taking it into the last
            // interval instead would run that interval backwards to a
            // negative coordinate (-1 for the corrugated crease).
            float coord = 0.0f;
            // Searching from the top finds the interval holding d: with stations 2 and 3 at 0.6
            // and 1.0, d = 0.8 gives 2 + 0.2 / 0.4 = 2.5. The span test guards against coinciding
            // stations.
            for (int i = 3; i >= 0; --i) {
                if (d > prof.o[i]) {
                    const float span = prof.o[i + 1] - prof.o[i];
                    coord = static_cast<float>(i) + (span > 1e-9f ? (d - prof.o[i]) / span : 0.0f);
                    break;
                }
            }
            zstrip& st = out[nbend];
            std::memset(&st, 0, sizeof st);
            st.v[0] = vx;
            st.fold = k;
            st.fold2 = -1;
            st.type = near->type;
            st.foot = foot;
            st.dir = right_normal(ldir);
            st.value = coord;
            mesh->pervertex[vx] = mesh->nband + nbend;
            ++nbend;
        }
    }
    return nbend;
}
