// Folded designs made by hand for the fold benchmarks: rectangular faces and
// straight flat folds between them, appended in the order they are made.
#pragma once

#include <cmath>

#include "bench/bench_fixture.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"

// A w x h face at (x, y) with cut edges, appended to the design's faces.
inline zface* bench_face_add(zfolddesign* d, float x, float y, float w, float h)
{
    zface* f = face_new();
    itemlist_append(&f->outline, bench_line_new(x, y, x + w, y, 1));
    itemlist_append(&f->outline, bench_line_new(x + w, y, x + w, y + h, 1));
    itemlist_append(&f->outline, bench_line_new(x + w, y + h, x, y + h, 1));
    itemlist_append(&f->outline, bench_line_new(x, y + h, x, y, 1));
    matrix3x4_identity(&f->frame);
    zface** at = &d->faces;
    while (*at) at = &(*at)->next;
    *at = f;
    return f;
}

// A flat crease from (x0, y0) to (x1, y1) between faces a and b, appended to
// the design's folds (fold order is the order they are made).
inline zfold* bench_fold_add(zfolddesign* d, zface* a, zface* b, float x0, float y0, float x1, float y1)
{
    zfold* f = fold_new();
    f->line_item = bench_line_new(x0, y0, x1, y1, 2);
    f->face1 = a;
    f->face2 = b;
    f->end1 = {x0, y0};
    f->end2 = {x1, y1};
    f->mid = {(x0 + x1) / 2, (y0 + y1) / 2};
    const float l = std::hypot(x1 - x0, y1 - y0);
    f->dir = {(x1 - x0) / l, (y1 - y0) / l};
    f->bend_angle = geom_pi;
    f->design = d;
    zfold** at = &d->folds;
    while (*at) at = &(*at)->next;
    *at = f;
    return f;
}
