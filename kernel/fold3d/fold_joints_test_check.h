// Test helper of every test that moves folds: the faces of a folded design
// still form one carton. Each face's frame is a rigid plane placement (its
// outline keeps its area and lengths), and the two faces of every fold place
// the fold's two ends at the same 3D points. Curved faces are placed by their
// own surfaces and take no part.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/transform3d.h"

// Checks the design; gap widens the tolerance of 0.01 where the faces of a
// fold stand apart on purpose. skip names a fold left out: the fold that
// closes a loop that cannot close (the fold tree stays whole, not the loop).
// Returns the number of folds checked.
inline int expect_folds_hold(zfolddesign* design, const std::string& what, float gap = 0.0f,
                             const zfold* skip = nullptr)
{
    const float tol = 0.01f + gap;
    for (zface* f = design->faces; f; f = f->next) {
        if (f->curved)
            continue;
        const ztransform3d& t = f->frame;
        const zcoord3* axes[3] = {&t.X, &t.Y, &t.Z};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(vec3_dot(axes[i], axes[j]), i == j ? 1.0f : 0.0f, 1e-4f)
                    << what << ": face " << f->id << " frame not rigid";
        zcoord3 c;
        vec3_cross(&t.X, &t.Y, &c);
        EXPECT_NEAR(vec3_dot(&c, &t.Z), 1.0f, 1e-4f) << what << ": face " << f->id << " mirrored";
        // The outline placed: a plane polygon of the flat area (Newell's sum).
        double flat = 0, nx = 0, ny = 0, nz = 0;
        std::vector<zcoord3> placed;
        for (const zitem* it = f->outline; it; it = it->link) {
            if (it->kind != TLINE)
                continue;
            const zgeomline_tag& s = item_as_line(it)->seg;
            flat += static_cast<double>(s.start.x) * s.end.y - static_cast<double>(s.end.x) * s.start.y;
            zcoord3 a, b;
            matrix3x4_apply_flat_point(&s.start, &t, &a);
            matrix3x4_apply_flat_point(&s.end, &t, &b);
            nx += static_cast<double>(a.y - b.y) * (a.z + b.z);
            ny += static_cast<double>(a.z - b.z) * (a.x + b.x);
            nz += static_cast<double>(a.x - b.x) * (a.y + b.y);
        }
        EXPECT_NEAR(std::sqrt(nx * nx + ny * ny + nz * nz), std::fabs(flat), 1e-3 * std::fabs(flat) + 1e-2)
            << what << ": face " << f->id << " does not keep its area";
    }
    int checked = 0;
    for (zfold* k = design->folds; k; k = k->next) {
        if (k == skip)
            continue;
        zface* a = k->face1;
        zface* b = k->face2;
        if (a && a->kind == 4 && face_kind4_partner(design, a))
            a = face_kind4_partner(design, a);
        if (b && b->kind == 4 && face_kind4_partner(design, b))
            b = face_kind4_partner(design, b);
        if (!a || !b || a == b || a->curved || b->curved)
            continue;
        checked++;
        for (const zcoord_tag* e : {&k->end1, &k->end2}) {
            zcoord3 pa, pb;
            matrix3x4_apply_flat_point(e, &a->frame, &pa);
            matrix3x4_apply_flat_point(e, &b->frame, &pb);
            EXPECT_LT(vec3_distance(&pa, &pb), tol)
                << what << ": faces " << a->id << " and " << b->id << " place the end (" << e->x << ", " << e->y
                << ") of their fold apart";
        }
    }
    return checked;
}
