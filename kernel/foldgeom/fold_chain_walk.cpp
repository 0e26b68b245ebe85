// The fold kinematics' ordered chain read by the fold geometry: steps that
// carry the chain's point from entry to entry, the place of a face in the
// chain, and the walk across a design's faces that follows the steps.

#include "kernel/foldgeom/fold_chain_walk.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kernel/core/current_context.h"
#include "kernel/core/geom_types.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/foldgeom/face_items.h"
#include "kernel/geom/point.h"
#include "kernel/model/document.h"

namespace {

// Steps a kinematics chain and reads face places and walk points from it. The routines share one
// changing state: the chain's position and the point it carries, which foldchain_step exchanges
// with the points of the entries it passes. face_sort_position and fold_walk_chain step the chain
// before they read it, so a call can leave it changed, and its result depends on where earlier
// calls left the chain.
constexpr float half_turn_tol = 1e-5f;
constexpr float entry_min_gap = 0.061f;
constexpr double pi = 3.14159265358979323846;

bool half_turns_only(const zfoldchainentry& e)
{
    // An entry without folds is not a half turn and so stays countable; a null fold also keeps its
    // entry countable. Only the negative half turn matches, since the test adds pi to the signed
    // angle.
    if (e.nfolds < 1) return false;
    for (int32_t k = 0; k < e.nfolds; k++)
        if (!e.folds[k] || std::fabs(e.folds[k]->bend_angle + pi) > half_turn_tol) return false;
    return true;
}

double gap(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

}  // namespace

zfoldchain* foldchain_first_count(zdoc_tag* doc, int32_t* count)
{
    zfoldchain* c = doc && doc->fold ? doc->fold->chains : nullptr;
    if (count) *count = c ? c->nentries : 0;
    return c;
}

int32_t foldchain_step(zfoldchain* chain, int32_t from, int32_t to)
{
    if (!chain || chain->nentries < 1) return 1;
    const int32_t last = chain->nentries - 1;
    int32_t pos = std::clamp(from, 0, last);
    to = std::clamp(to, 0, last);
    // Compared after clamping: in a chain of four entries, a step from 7 to 3 becomes 3 to 3 and
    // reports that nothing moved.
    const bool moved = pos != to;
    while (pos < to) {
        pos++;
        // With entry points 0, 1, 2, 3 and 9 carried, a step from 0 to 2 leaves 0, 9, 1, 3 and
        // carries 2.
        std::swap(chain->point, chain->entries[pos].point);
    }
    while (pos > to) {
        // The exchange comes before the decrement, the mirror of the forward loop; the other order
        // would not restore the points.
        std::swap(chain->point, chain->entries[pos].point);
        pos--;
    }
    chain->position = to;
    return moved ? 2 : 1;
}

int32_t fold_chain_step(zdoc_tag* doc, int32_t from, int32_t to)
{
    return foldchain_step(foldchain_first_count(doc, nullptr), from, to);
}

int32_t face_sort_position(const zface* face, zfoldchain* chain, const zfolddesign* /*design*/, int32_t /*word*/,
                           bool* is_first, bool* is_last)
{
    *is_first = *is_last = false;
    if (!chain || chain->nentries < 1) return 0;
    // This must precede the loop, because the step rewrites the point of the entry it reaches and
    // the gaps below are measured on the new points.
    foldchain_step(chain, chain->position, chain->position + 1);
    int32_t counted = 0, place = 0;
    const zcoord_tag* last_point = nullptr;
    for (int32_t k = 0; k < chain->nentries; k++) {
        const zfoldchainentry& e = chain->entries[k];
        if (half_turns_only(e)) continue;
        // Measured from the last counted entry, not the neighbour: with points at 5, 5.05 and 6,
        // the second is dropped and the third is compared with 5.
        if (last_point && gap(*last_point, e.point) < entry_min_gap) continue;
        last_point = &e.point;
        counted++;
        // Counting goes on after the face is found, since is_last needs the full count.
        if (!place && e.face == face) place = counted;
    }
    if (!place) return 0;
    *is_first = place == 1;
    *is_last = place == counted;
    return place;
}

int32_t fold_walk_chain(zdoc_tag* doc, zfoldwalk* walk, zfacefold* out, int32_t capacity)
{
    if (!walk || !walk->design || !walk->face || !out || capacity < 1) return 0;
    zfoldchain* chain = foldchain_first_count(doc, nullptr);
    zface* face = walk->face;
    zcoord_tag prev = walk->start, first{};
    bool flagged = false, have_first = false;
    int32_t n = 0;
    zfold* last_fold = nullptr;
    while (n < capacity) {
        const int32_t pos = chain ? chain->position : 0;
        // One moving round is enough. At the chain's end the point no longer changes, so later
        // rounds head for the walk's end.
        if (fold_chain_step(doc, pos, pos + 1) == 2) flagged = true;
        const zcoord_tag point = chain ? chain->point : prev;
        if (!have_first) {
            first = point;
            have_first = true;
        }
        zcoord_tag dir{point.x - prev.x, point.y - prev.y};
        const zcoord_tag to_end{walk->end.x - point.x, walk->end.y - point.y};
        // The step gives no direction when the chain's point coincides with
        // the previous one as points do (each coordinate less than 0.005
        // apart), not only when it lies within 0.005 of it.
        if (point_same(&point, &prev)) dir = to_end;
        zfold* fold = fold_farthest_along(walk->design, face, &point, &dir);
        if (!fold) fold = fold_farthest_along(walk->design, face, &point, &to_end);
        if (!fold) break;
        bool walked = false;
        // Tested before writing, so each face appears in out at most once and a ring of faces ends
        // the walk.
        for (int32_t k = 0; k < n; k++) walked = walked || out[k].face == face;
        if (walked) break;
        out[n++] = {face, fold};
        last_fold = fold;
        face = fold->face1 == face ? fold->face2 : fold->face1;
        prev = point;
        if (!face) break;
    }
    // Pairs may already stand in out when 0 is returned; only the walk itself is left unchanged.
    if (!flagged || !last_fold) return 0;
    walk->start = first;
    walk->end = last_fold->mid;
    const double dx = double(walk->end.x) - first.x, dy = double(walk->end.y) - first.y;
    const double len = std::hypot(dx, dy);
    walk->length = static_cast<float>(len);
    walk->dir = len > 0 ? zcoord_tag{float(dx / len), float(dy / len)} : zcoord_tag{0, 0};
    return n;
}
