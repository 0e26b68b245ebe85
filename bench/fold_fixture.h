// Folded designs made by hand for the fold benchmarks: rectangular faces and
// straight flat folds between them, appended in the order they are made.
#pragma once

#include <cmath>

#include "bench/bench_fixture.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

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

// A row of n w x h panels along x from (0, y0), each face's outline kept in a
// section tree of its own, joined by n - 1 flat creases; the design is its own
// source and is appended to the document's fold model.
inline zfolddesign* bench_panel_row(zdoc_tag* doc, int n, float w, float h, float y0)
{
    zfolddesign* d = folddesign_new();
    d->caliper = 0.5f;
    d->source_design = d;
    zface* prev = nullptr;
    for (int i = 0; i < n; i++) {
        zface* f = bench_face_add(d, w * i, y0, w, h);
        f->id = i + 1;
        zitem* items = f->outline;
        f->outline = nullptr;
        section_build(doc, items, 0, &f->tree);
        section_item_list(f->tree, &f->outline);
        if (prev)
            bench_fold_add(d, prev, f, w * i, y0, w * i, y0 + h);
        prev = f;
    }
    d->nfaces = n;
    d->nfolds = n - 1;
    folddesign_worklist_reset(d);
    foldmodel_design_append(doc, d);
    return d;
}
