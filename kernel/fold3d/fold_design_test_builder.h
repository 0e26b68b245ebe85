// Test helper of the fold-order, group and placing tests: a folded design
// made by hand from rectangular faces and straight folds between them,
// released with its items at the end.
#pragma once

#include <cmath>

#include "kernel/core/item.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"

struct FoldDesignBuilder {
    zfolddesign* d = folddesign_new();
    int next_id = 0;

    FoldDesignBuilder() { d->caliper = 0.5f; }
    ~FoldDesignBuilder() { folddesign_build_release(&d); }

    static zitem* line(float x0, float y0, float x1, float y1, int type)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = static_cast<int16_t>(type);
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {x0, y0};
        s.end = {x1, y1};
        s.radius = -1.0f;
        s.length = std::hypot(x1 - x0, y1 - y0);
        return it;
    }
    // A face whose outline is the counter-clockwise rectangle (cut lines).
    zface* face(float x, float y, float w, float h)
    {
        zface* f = face_new();
        f->id = ++next_id;
        itemlist_append(&f->outline, line(x, y, x + w, y, 1));
        itemlist_append(&f->outline, line(x + w, y, x + w, y + h, 1));
        itemlist_append(&f->outline, line(x + w, y + h, x, y + h, 1));
        itemlist_append(&f->outline, line(x, y + h, x, y, 1));
        matrix3x4_identity(&f->frame);
        zface** at = &d->faces;
        while (*at) at = &(*at)->next;
        *at = f;
        d->nfaces++;
        return f;
    }
    // A straight fold from (x0, y0) to (x1, y1), flat, between a and b.
    zfold* fold(zface* a, zface* b, float x0, float y0, float x1, float y1, int type = 2)
    {
        zfold* f = fold_new();
        f->line_item = line(x0, y0, x1, y1, type);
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
        folddesign_worklist_reset(d);
        return f;
    }
    // The folds in fold-chain order.
    int position(const zfold* f) const
    {
        int i = 0;
        for (const zfold* g = d->folds; g; g = g->next, i++)
            if (g == f) return i;
        return -1;
    }
};
