// The band of a fold read from its bend record: the first profile's points,
// taken from the main fold for the members of a collinear set.

#include "kernel/fold3d/fold_band.h"

#include <cmath>

#include "kernel/fold3d/fold_order.h"
#include "kernel/fold3d/fold_records.h"

namespace {

int32_t nearest_index(const zbendprofile& band, const zcoord_tag& p)
{
    int32_t best = 0;
    double best_d = 1e30;
    for (int32_t k = 0; k < band.npoints; k++) {
        const double d = std::hypot(double(band.points[k].point.x) - p.x, double(band.points[k].point.y) - p.y);
        if (d < best_d) {
            best_d = d;
            best = k;
        }
    }
    return best;
}

}  // namespace

int32_t fold_band_indexes(const zfolddesign* design, zfold* fold, const zbendprofile** band, int32_t* index_a,
                          int32_t* index_b)
{
    if (!fold) return 0;
    const zfold* owner = fold->fold_kind == 2 || fold->fold_kind == 4 ? fold_nearest_main(design, fold) : fold;
    if (!owner || !owner->bend || owner->bend->nprofiles < 1) return 0;
    const zbendprofile& b = owner->bend->profiles[0];
    if (!b.points || b.npoints < 1) return 0;
    *band = &b;
    *index_a = nearest_index(b, fold->end1);
    *index_b = nearest_index(b, fold->end2);
    return 1;
}
