// Flute pitches of corrugated board. The board reader delivers each
// medium's pitch as given; a pitch of 0 or less would make the fitting error
// undefined, so such a medium takes no part in the fit.

#include "kernel/fold3d/board_flutes.h"

#include <cmath>
#include <cstring>

#include "kernel/fold/board.h"
#include "kernel/fold3d/fold_records.h"

namespace {

constexpr int max_multiple = 10;
// Each further multiple must lower the worst fitting error by more than this, which keeps the
// repeat short unless a longer one fits clearly better.
constexpr double multiple_penalty = 0.002;
constexpr float flute_caliper_factor = 2.5f;
constexpr float short_flute_factor = 0.6f;

int medium_count(const zfolddesign* d)
{
    // The count is limited to the size of the flutes array, so the loops over the mediums cannot
    // index outside it.
    const int n = d->board.nmediums;
    return n < 0 ? 0 : (n > BOARD_FLUTES ? BOARD_FLUTES : n);
}

double nearest(double v)
{
    return std::floor(v + 0.5);
}

}  // namespace

float flute_pitch_max_get(const zfolddesign* design)
{
    float p = 0.0f;
    const int n = medium_count(design);
    for (int k = 0; k < n; k++)
        if (design->board.flutes[k].pitch > p)
            p = design->board.flutes[k].pitch;
    return p;
}

float flute_common_length(const zfolddesign* design)
{
    const double p = flute_pitch_max_get(design);
    if (!(p > 0.0))
        return 0.0f;
    const int n = medium_count(design);
    int best = 1;
    double best_score = 0.0;
    for (int i = 1; i <= max_multiple; i++) {
        const double length = i * p;
        double worst = 0.0;
        for (int k = 0; k < n; k++) {
            const double q = design->board.flutes[k].pitch;
            if (!(q > 0.0))
                continue;
            // The relative error of the nearest whole number of flutes. For pitches 7.5 and 3.6,
            // one flute of 7.5 holds 2 of 3.6 with error 0.04, score 0.042; ten hold 21 with error
            // 0.008, score 0.028, and win.
            const double err = std::fabs(nearest(length / q) * q - length) / length;
            if (err > worst)
                worst = err;
        }
        const double score = worst + multiple_penalty * i;
        // The strict comparison keeps the smaller multiple when two score the same.
        if (i == 1 || score < best_score) {
            best = i;
            best_score = score;
        }
    }
    return static_cast<float>(best * p);
}

void board_flute_geometry(zfolddesign* design)
{
    if (!design)
        return;
    const int n = medium_count(design);
    int first = -1, last = -1;
    for (int k = 0; k < n; k++)
        if (design->board.flutes[k].pitch > 0.0f) {
            if (first < 0)
                first = k;
            last = k;
        }
    if (first >= 0) {
        design->flute_pitch_max = flute_pitch_max_get(design);
        const double length = flute_common_length(design);
        const auto stretched = [&](int k) {
            const double q = design->board.flutes[k].pitch;
            // The length is at least the largest pitch, so the quotient is at least 1 and the
            // rounded count is never 0. A pitch of 3.6 on a length of 75 becomes 75 / 21, about
            // 3.571.
            return static_cast<float>(length / nearest(length / q));
        };
        design->flute_pitch_first = stretched(first);
        design->flute_pitch_last = stretched(last);
        return;
    }
    // The length is bounded by the array, so a name that fills it without a terminator is still
    // read within its limits.
    const size_t name_length = strnlen(design->flute, sizeof design->flute);
    if (name_length == 0)
        return;
    float p = flute_caliper_factor * design->caliper;
    if (name_length == 2)
        p *= short_flute_factor;
    design->flute_pitch_max = p;
}
