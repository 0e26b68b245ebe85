// Edge runs of a face outline: one fold stretch (where the face meets a
// bend) with the cut stretch that follows it, the band the crease profile
// gives it along the fold stretch, and the merges that drop runs which cannot
// carry a band. The face contour build keeps them in one fixed array.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/fold3d/crease_profile.h"

struct zitem;
struct zfolddesign;

// Most runs one face is divided into; a face with more is one plain polygon.
constexpr int edgerun_max = 600;

// One edge run; zeroed when started. The six item lists are owned.
struct zedgerun {
    zitem* fold_items;        // the fold stretch
    zitem* cut_items;         // the cut stretch that follows it
    zitem* band;              // the fold stretch offset inward by the band width
    zitem* band_ext;          // the band lengthened at both ends, trimmed at the corners
    zitem* joint_end;         // from the end of the fold stretch to the band corner
    zitem* joint_next;        // from the band corner to the start of the next fold stretch
    zitem* fixed_band;        // not owned: a run made from a cut stretch keeps this band
    zcoord_tag band_end;
    zcoord_tag next_band_start;
    zcoord_tag fold_end;
    zcoord_tag next_fold_start;
    zcreaseprofile profile;
    float preset;             // preset of the fold nearest to the fold stretch, 0 none
    int32_t joint_mode;       // 0 none, 1 fold stretches meet, 2 bands cross, 3 through the cut
    int32_t band_cuts_cut;
    int32_t cut_cuts_next_band;
    int32_t blocked;
    int32_t cut_back;
};

// Frees the six owned lists of each of n runs.
void edgeruns_free_lists(zedgerun* runs, int n);
// Merges run i into its predecessor: its fold items become cut items (type
// 1) and, followed by its cut items, go to the end of the predecessor's cut
// stretch; later runs move down. The only run is freed instead.
void edgeruns_merge_into_previous(zedgerun* runs, int i, int* n);

// Gives n runs their profile, preset, band and extended band; x receives
// the band width of the last run (0 for none), u the largest profile width.
void edgeruns_set_profiles(const zfolddesign* design, zedgerun* runs, int n, float* x, float* u);
// Rebuilds the run's band and extended band for the band width w from the
// items (consumed) or, with none, from the run's fold stretch.
void edgerun_band_offset(zedgerun* run, float w, zitem* items);
// With at least two items, frees the first when shorter than the limit;
// then, with at least two left, the last when shorter than the limit.
void itemlist_drop_short_ends(float limit, zitem** list);
// Splits band items opposite the vertices of the fold stretch.
void edgerun_align_band_vertices(const zfolddesign* design, zedgerun* run);

// Merges runs whose fold stretch is too short for a band, or short and off
// every fold, last first, until none is left.
void edgeruns_merge_short(const zfolddesign* design, float caliper, float stretch, zedgerun* runs, int* n);
// Merges runs without joints and short runs whose band would cross the next
// fold stretch; returns the number of merges.
int edgeruns_merge_blocked(const zfolddesign* design, zedgerun* runs, int* n);
// For a face of two runs: narrows both bands when they overlap; true when
// the bands meet.
bool edgeruns_fit_two_bands(zedgerun* runs);
// For a face of one run: narrows its band when the face is shallower than w.
void edgerun_fit_band_depth(zedgerun* run, float w);
