// The band of a fold: the points of the first profile of its bend record (of
// its main fold for the members of a collinear set and kind-4 folds), and
// the band points nearest to the fold's two ends.
#pragma once

#include <cstdint>

struct zfolddesign;
struct zfold;
struct zbendprofile;

// The band of the fold (its main fold's for fold kinds 2 and 4) and the
// indexes of the band points nearest to the fold's two ends; 0 (outputs
// untouched) when the fold has no band, else 1.
int32_t fold_band_indexes(const zfolddesign* design, zfold* fold, const zbendprofile** band, int32_t* index_a,
                          int32_t* index_b);
