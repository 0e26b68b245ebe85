// Tests of the face outline services of the fold-model build: small detours
// cut out of an outline, and the gap close of a closed chain.

#include "kernel/foldgeom/face_outline_prep.h"

#include <gtest/gtest.h>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_lines.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/segment.h"

namespace {

class FaceOutlinePrepTest : public Fold3dTest {};

TEST_F(FaceOutlinePrepTest, DetoursThatGoOnStraightAreCut)
{
    // A 0.5 high, 0.02 wide detour along the bottom of a 20 x 10 panel: cut
    // where the outline goes on straight after it, kept where it turns.
    struct zcase {
        const char* what;
        float goes_on_x;   // end of the line after the detour (20: straight on)
        bool cut;
    };
    for (zcase c : {zcase{"straight on", 20, true}, zcase{"turning", 10.02f, false}}) {
        zitem* o = nullptr;
        itemlist_append(&o, line_item(0, 0, 10, 0));
        itemlist_append(&o, line_item(10, 0, 10, 0.5f));
        itemlist_append(&o, line_item(10, 0.5f, 10.02f, 0.5f));
        itemlist_append(&o, line_item(10.02f, 0.5f, 10.02f, 0));
        if (c.goes_on_x > 10.03f) {
            itemlist_append(&o, line_item(10.02f, 0, 20, 0));
            itemlist_append(&o, line_item(20, 0, 20, 10));
        } else {
            itemlist_append(&o, line_item(10.02f, 0, 10.02f, -10));
            itemlist_append(&o, line_item(10.02f, -10, 20, 10));
        }
        itemlist_append(&o, line_item(20, 10, 0, 10));
        itemlist_append(&o, line_item(0, 10, 0, 0));
        const int before = itemlist_count(o);
        EXPECT_EQ(outline_cut_short_loops(&o), c.cut) << c.what;
        EXPECT_EQ(itemlist_count(o), c.cut ? before - 3 : before) << c.what;
        if (c.cut) {
            EXPECT_NEAR(path_signed_area(o), 200.0, 1e-3);
            EXPECT_FLOAT_EQ(item_start_point_val(o->link).x, 10.0f);
        }
        itemlist_free(&o);
    }
}

TEST_F(FaceOutlinePrepTest, GapsCloseUpToTheTolerance)
{
    // Gaps of 0.012 close at tolerance 0.015 (the shorter item moves), a gap
    // of 0.02 stays and is reported.
    for (float gap : {0.012f, 0.02f}) {
        zitem* o = nullptr;
        itemlist_append(&o, line_item(0, 0, 20, 0));
        itemlist_append(&o, line_item(20, gap, 20, 10));
        itemlist_append(&o, line_item(20, 10, 0, 10));
        itemlist_append(&o, line_item(0, 10, 0, 0));
        EXPECT_EQ(contour_close_gaps(o, 0.015f), gap > 0.015f) << gap;
        zcoord_tag s = item_start_point_val(o->link);
        EXPECT_NEAR(s.y, gap > 0.015f ? gap : 0.0f, 1e-6) << gap;
        itemlist_free(&o);
    }
}

TEST_F(FaceOutlinePrepTest, RuleTypesOfLinesOnAFoldGiveItsPreset)
{
    // Rule 41: a notch of 90 degrees for pointage 2; rule 42: a
    // recompensation rule with ratio 0.4.
    zruletype* notch = ruletype_entry_new();
    notch->code = 41;
    notch->kind = RTK_NOTCH;
    notch->p1.real = 90;
    notch->p3.half[0] = 2;
    zruletype* recomp = ruletype_entry_new();
    recomp->code = 42;
    recomp->kind = RTK_RECOMP;
    recomp->p1.real = 0.4f;
    notch->next = recomp;
    recomp->next = doc_->ruletypes;
    doc_->ruletypes = notch;
    struct zcase {
        const char* what;
        int16_t type;
        int16_t pointage;
        bool on_fold;
        float preset;      // radians
        uint8_t reversed;
        int16_t line_type;
        float ratio;
    };
    const zcase cases[] = {
        {"notch, its side", 41, 2, true, 1.5707964f, 0, 2, 0},
        {"notch, other side", 41, 3, true, -1.5707964f, 1, 8, 0},
        {"recompensation", 42, 2, true, 0, 0, 5, 0.4f},
        {"off the fold", 41, 2, false, 0, 0, 5, 0},
    };
    for (const zcase& c : cases) {
        zfolddesign* d = folddesign_new();
        zfold* f = fold_new();
        f->line_item = line_item(0, 0, 100, 0, 5);
        f->dir = {1, 0};
        fold_set_ends(f);
        fold_append(f, &d->folds);
        zitem* items = c.on_fold ? line_item(100, 0, 0, 0, c.type) : line_item(0, 10, 100, 10, c.type);
        items->pointage = c.pointage;
        fold_build_hooks.presets_apply(doc_, items, d);
        EXPECT_NEAR(f->preset, c.preset, 1e-6) << c.what;
        EXPECT_EQ(f->reversed, c.reversed) << c.what;
        EXPECT_EQ(f->line_item->type, c.line_type) << c.what;
        EXPECT_FLOAT_EQ(f->radius_ratio, c.ratio) << c.what;
        itemlist_free(&items);
        folddesign_build_release(&d);
    }
}

}  // namespace
