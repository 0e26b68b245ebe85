// Tests of the preset fold angles read from angle marks: a mark counts where
// it touches the middle of a fold-line item, whatever its own extent.

#include "kernel/foldgeom/fold_angle_marks.h"

#include <gtest/gtest.h>

#include "kernel/fold3d/fold3d_test_fixture.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/fold_lines.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

class FoldAngleMarksTest : public Fold3dTest {
protected:
    void SetUp() override
    {
        Fold3dTest::SetUp();
        // Rule 41: a notch of 90 degrees for pointage 2; rule 43: a notch of
        // 30 degrees naming no side; rule 44: a plain rule.
        const struct {
            int16_t code;
            int32_t kind;
            float angle;
            int16_t side;
        } rules[] = {{41, RTK_NOTCH, 90, 2}, {43, RTK_NOTCH, 30, 0}, {44, RTK_PLAIN, 5, 0}};
        for (const auto& r : rules) {
            zruletype* e = ruletype_entry_new();
            e->code = r.code;
            e->kind = r.kind;
            e->p1.real = r.angle;
            e->p3.half[0] = r.side;
            e->next = doc_->ruletypes;
            doc_->ruletypes = e;
        }
    }
};

TEST_F(FoldAngleMarksTest, MarksTouchingTheMiddleOfAFoldLineItemGiveItsAngle)
{
    // The fold line runs from (0, 0) to (100, 0) in two items (a crossing
    // split it at 40).
    struct zcase {
        const char* what;
        float x0, y0, x1, y1;  // the mark
        int16_t type;
        int16_t pointage;
        float preset;          // radians
        uint8_t reversed;
        int16_t line_type;
    };
    const zcase cases[] = {
        {"one mark over the whole line", -5, 0, 105, 0, 41, 2, 1.5707961f, 0, 2},
        {"its other side", 105, 0, -5, 0, 41, 3, -1.5707961f, 1, 8},
        {"no side named", 60, 0, 80, 0, 43, 7, 0.5235987f, 0, 2},
        {"touching the line at its end only", 100, 0, 100, 20, 41, 2, 0, 0, 5},
        {"a rule without an angle", -5, 0, 105, 0, 44, 2, 0, 0, 5},
        {"a rule without an entry", -5, 0, 105, 0, 45, 2, 0, 0, 5},
    };
    for (const zcase& c : cases) {
        SCOPED_TRACE(c.what);
        zfolddesign* d = folddesign_new();
        zfold* f = fold_new();
        f->line_item = line_item(0, 0, 40, 0, 5);
        itemlist_append(&f->line_item, line_item(40, 0, 100, 0, 5));
        f->dir = {1, 0};
        fold_set_ends(f);
        fold_append(f, &d->folds);
        zitem* marks = line_item(0, 30, 100, 30, 41);  // lies on no fold
        itemlist_append(&marks, line_item(c.x0, c.y0, c.x1, c.y1, c.type));
        marks->link->pointage = c.pointage;
        folds_angles_from_marks(doc_, marks, d);
        EXPECT_TRUE(msgcode_ok());
        EXPECT_NEAR(f->preset, c.preset, 1e-6);
        EXPECT_EQ(f->reversed, c.reversed);
        for (const zitem* li = f->line_item; li; li = li->link)
            EXPECT_EQ(li->type, c.line_type);
        itemlist_free(&marks);
        folddesign_build_release(&d);
    }
}

TEST_F(FoldAngleMarksTest, RecompensationMarkGivesTheRadiusRatio)
{
    zruletype* e = ruletype_entry_new();
    e->code = 42;
    e->kind = RTK_RECOMP;
    e->p1.real = 0.4f;
    e->next = doc_->ruletypes;
    doc_->ruletypes = e;
    zfolddesign* d = folddesign_new();
    zfold* f = fold_new();
    f->line_item = line_item(0, 0, 100, 0, 5);
    fold_set_ends(f);
    fold_append(f, &d->folds);
    zitem* mark = line_item(20, 0, 80, 0, 42);
    folds_angles_from_marks(doc_, mark, d);
    EXPECT_FLOAT_EQ(f->radius_ratio, 0.4f);
    EXPECT_EQ(f->preset, 0.0f);
    EXPECT_EQ(f->line_item->type, 5);
    itemlist_free(&mark);
    folddesign_build_release(&d);
}

}  // namespace
