// Test fixture of the face contour build: a folded design with one face
// made from a polygon whose edges carry rule types, a fold along every fold
// edge, and measures of the contours it builds.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/contour/chain_geom.h"
#include "kernel/contour/contour.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/face_contours.h"
#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

// One edge of a face outline: its start point and rule type; the edge runs
// to the next vertex.
struct zedgespec {
    float x, y;
    int type;
};

class FaceContoursTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        design_ = folddesign_new();
        design_->caliper = 0.5f;
        face_ = face_new();
        design_->faces = face_;
    }
    void TearDown() override
    {
        contourlist_free(&result_);
        itemlist_free(&walls_);
        itemlist_free(&outline_);
        itemlist_free(&face_->outline);
        foldlist_free(&design_->folds);
        facelist_free(&design_->faces);
        folddesign_free(&design_);
        Fold3dTest::TearDown();
    }

    // The closed outline through the vertices; every edge of a fold type
    // gets a fold of the face along it.
    zitem* polygon(const std::vector<zedgespec>& v, bool with_folds = true)
    {
        zitem* list = nullptr;
        for (size_t i = 0; i < v.size(); ++i) {
            const zedgespec& a = v[i];
            const zedgespec& b = v[(i + 1) % v.size()];
            itemlist_append(&list, line_item(a.x, a.y, b.x, b.y, a.type));
            if (with_folds && ruletype_is_fold(static_cast<int16_t>(a.type)))
                add_fold(a.x, a.y, b.x, b.y, a.type);
        }
        return list;
    }
    zfold* add_fold(float x0, float y0, float x1, float y1, int type = 2)
    {
        zfold* f = fold_new();
        f->line_item = line_item(x0, y0, x1, y1, type);
        f->face1 = face_;
        f->end1 = {x0, y0};
        f->end2 = {x1, y1};
        f->next = design_->folds;
        design_->folds = f;
        return f;
    }
    // Builds the contours of the face outline.
    zcontour* build(zitem* outline, zloop** sideloops = nullptr, float stretch = 100.0f)
    {
        outline_ = outline;
        face_->outline = itemlist_copy(outline);
        result_ = face_contours_build(doc_, design_, face_, &outline_, nullptr, nullptr, sideloops, nullptr,
                                      stretch, false, &walls_);
        return result_;
    }
    static int count_role(const zcontour* list, int role)
    {
        int n = 0;
        for (const zcontour* c = list; c; c = c->next)
            n += c->kind == role;
        return n;
    }
    static double area_sum(const zcontour* list)
    {
        double a = 0;
        for (const zcontour* c = list; c; c = c->next)
            a += path_signed_area(c->items);
        return a;
    }

    zfolddesign* design_ = nullptr;
    zface* face_ = nullptr;
    zitem* outline_ = nullptr;
    zitem* walls_ = nullptr;
    zcontour* result_ = nullptr;
};
