// Small geometric questions the fold model asks of its records: texture
// parameters on face outlines, type-261 edge runs, and the other one-line
// queries of faces, folds and chains. Nothing here keeps state.

#include "kernel/foldgeom/fold_queries.h"

#include <cmath>
#include <vector>

#include "kernel/contour/contour.h"
#include "kernel/contour/loop.h"
#include "kernel/core/geom_types.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"

namespace {

constexpr int16_t type_261 = 261;
constexpr float square_to_grain = 0.1f;    // |cosine| below which an edge runs square to the grain
constexpr float run_cos_strict = 0.97f;    // limits from here on also break at length jumps
constexpr float run_length_ratio = 2.5f;

// Foot of p on the segment q0-q1 (clamped) and its distance along it.
double seg_foot(const zcoord_tag& p, const zcoord_tag& q0, const zcoord_tag& q1, double* along)
{
    const double dx = q1.x - q0.x, dy = q1.y - q0.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - q0.x) * dx + (p.y - q0.y) * dy) / len2 : 0.0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    *along = t * std::sqrt(len2);
    const double fx = q0.x + t * dx - p.x, fy = q0.y + t * dy - p.y;
    return std::sqrt(fx * fx + fy * fy);
}

// True when the run of type-261 items must end between a and b.
bool run_breaks(const zitem* a, const zitem* b, float cos_limit)
{
    if (b->type != type_261)
        return true;
    if (item_pair_turn_dot(a, b) < cos_limit)
        return true;
    if (cos_limit >= run_cos_strict) {
        const float la = item_length(a), lb = item_length(b);
        if (lb > run_length_ratio * la || la > run_length_ratio * lb)
            return true;
    }
    return false;
}

void run_emit(const std::vector<const zitem*>& run, zcontour** result)
{
    if (run.empty())
        return;
    zcontour* c = contour_new();
    for (const zitem* it : run)
        itemlist_append(&c->items, item_copy(it));
    c->type = type_261;
    contour_box_update(c);
    contourlist_append(c, result);
}

}  // namespace

int32_t outline_param_at(const zfolddesign* design, const zfacemesh* mesh, const zcoord_tag* a,
                         const zcoord_tag* b, const zcoord_tag* p, float* sign, float* parameter)
{
    *sign = 1.0f;
    *parameter = 0.0f;
    const float pitch = design ? design->flute_pitch_max : 0.0f;
    if (!(pitch > 0.0f))
        return -1;
    if (design->board.has_lin3b <= 1) {
        const zcoord_tag axis = design->grain == 2 ? zcoord_tag{0, 1} : zcoord_tag{1, 0};
        const double dx = b->x - a->x, dy = b->y - a->y;
        const double len = std::sqrt(dx * dx + dy * dy);
        const double cosine = len > 0 ? (dx * axis.x + dy * axis.y) / len : 0.0;
        *sign = static_cast<float>(cosine);
        *parameter = static_cast<float>((p->x * double(axis.x) + p->y * double(axis.y)) / pitch);
        return std::fabs(cosine) < square_to_grain ? 1 : 0;
    }
    if (!mesh || !mesh->points || mesh->noutline < 1 || mesh->noutline > mesh->nflat)
        return -1;
    const int32_t n = mesh->noutline;
    double best = 1e30, best_len = 0.0, running = 0.0;
    for (int32_t k = 0; k < n; k++) {
        const zcoord_tag& q0 = mesh->points[k];
        const zcoord_tag& q1 = mesh->points[(k + 1) % n];
        double along = 0.0;
        const double d = seg_foot(*p, q0, q1, &along);
        const double before = mesh->outline_lengths ? (k > 0 ? mesh->outline_lengths[k - 1] : 0.0) : running;
        if (d < best) {
            best = d;
            best_len = before + along;
        }
        running += point_dist(q0.x, q0.y, q1.x, q1.y);
    }
    *parameter = static_cast<float>(best_len / pitch);
    return 0;
}

void type261_runs_of_chain(float cos_limit, const zitem* chain, zcontour** result)
{
    std::vector<const zitem*> items;
    for (const zitem* it = chain; it; it = it->link)
        if (item_is_curve(it))
            items.push_back(it);
    const size_t n = items.size();
    if (n == 0)
        return;
    zcoord_tag s{}, e{};
    const zgeomline_tag* first = &item_as_line(items.front())->seg;
    const zgeomline_tag* last = &item_as_line(items.back())->seg;
    const bool closed = items.front()->kind == TLINE && items.back()->kind == TLINE &&
                        point_same(&(s = first->start), &(e = last->end));
    // A closed chain starts at an item that begins a run, so no run is cut by the chain's end.
    size_t start = 0;
    if (closed) {
        for (size_t k = 0; k < n; k++) {
            const zitem* prev = items[(k + n - 1) % n];
            if (items[k]->type == type_261 && (prev->type != type_261 || run_breaks(prev, items[k], cos_limit))) {
                start = k;
                break;
            }
        }
    }
    std::vector<const zitem*> run;
    for (size_t i = 0; i < n; i++) {
        const zitem* it = items[(start + i) % n];
        if (it->type != type_261)
            continue;
        run.push_back(it);
        const bool at_end = i + 1 == n;
        if (at_end || run_breaks(it, items[(start + i + 1) % n], cos_limit)) {
            run_emit(run, result);
            run.clear();
        }
    }
}

zcontour* type261_runs(const zfolddesign* design, const zface* face, float cos_limit)
{
    (void)design;
    zcontour* result = nullptr;
    if (!face)
        return nullptr;
    bool any = false;
    for (const zitem* it = face->outline; it && !any; it = it->link)
        any = it->type == type_261;
    if (!any)
        return nullptr;
    type261_runs_of_chain(cos_limit, face->outline, &result);
    for (const zloop* l = face->holes; l; l = l->next)
        type261_runs_of_chain(cos_limit, l->items, &result);
    return result;
}
