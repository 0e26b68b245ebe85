// REPIMAGE fits one picture into another's box; CLIPIMAGE makes a clip
// group of a picture and a closed outline; the fit transform.

#include "kernel/commands/image_cmds.h"

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/geom/item_measure.h"
#include "kernel/model/extent.h"
#include "kernel/model/section_edit.h"

namespace {

class ImageCmdTest : public EditCmdTest {
protected:
    // A picture of w by h millimetres with its lower left corner at (x, y).
    zitem* put_picture(int line, float x, float y, float w, float h, zitemtree* section = nullptr)
    {
        zitem* p = nullptr;
        item_new(&p, TIMAGE);
        p->line = static_cast<int16_t>(line);
        zimageitem* img = item_as_image(p);
        img->placement = ztransform_tag{x, y + h, 1, 0, 0, 1};
        img->pixels = {w, h};
        img->dpi = {25.4f, 25.4f};
        return put(p, section);
    }
    static zsize_tag box_of(const zitem* p)
    {
        zsize_tag b{};
        picture_extent(static_cast<const zimageitem*>(p), &b);
        return b;
    }
    // The closed outline of the square 0..100 by 0..100, lines 200 to 500.
    void put_square()
    {
        put_line(200, 0, 0, 100, 0);
        put_line(300, 100, 0, 100, 100);
        put_line(400, 100, 100, 0, 100);
        put_line(500, 0, 100, 0, 0);
    }
    // A 2:1 picture fitted into the 100 by 100 box at the origin: its full
    // width, centred in height.
    static void expect_in_square(const zitem* p)
    {
        const zsize_tag b = box_of(p);
        EXPECT_NEAR(b.xmin, 0.0f, 0.01f);
        EXPECT_NEAR(b.xmax, 100.0f, 0.01f);
        EXPECT_NEAR(b.ymin, 25.0f, 0.01f);
        EXPECT_NEAR(b.ymax, 75.0f, 0.01f);
    }
};

TEST(FitTransform, ScalesIntoTheTargetAndCentres)
{
    const zsize_tag source{0, 40, 0, 20};
    const zsize_tag target{0, 100, 0, 100};
    ztransform_tag t{};
    fit_transform(&source, &target, false, true, 1.0f, 0.0f, &t);
    EXPECT_FLOAT_EQ(t.a, 2.5f);
    EXPECT_FLOAT_EQ(t.d, 2.5f);
    EXPECT_FLOAT_EQ(t.tx, 0.0f);     // centre (20, 10) goes to (50, 50)
    EXPECT_FLOAT_EQ(t.ty, 25.0f);
    fit_transform(&source, &target, true, false, 1.0f, 0.0f, &t);
    EXPECT_FLOAT_EQ(t.a, -1.0f);     // mirrored, size kept
    EXPECT_FLOAT_EQ(t.tx, 70.0f);
    const zsize_tag flat{0, 40, 5, 5};
    fit_transform(&flat, &target, false, true, 1.0f, 0.0f, &t);
    EXPECT_FLOAT_EQ(t.a, 2.5f);      // a flat side does not limit the scale
}

TEST_F(ImageCmdTest, RepimageFitsTheNewPictureIntoTheOldBox)
{
    put_picture(100, 0, 0, 100, 100);
    put_picture(200, 500, 500, 40, 20);
    ASSERT_EQ(run("REPIMAGE (:,2) ITEMREF (:,1)"), "");
    EXPECT_FALSE(section_find_line(doc_->root, 200));
    zitem* p = at(100);
    ASSERT_TRUE(p && p->kind == TIMAGE);
    expect_in_square(p);
}

TEST_F(ImageCmdTest, RepimageRefusals)
{
    put_picture(100, 0, 0, 10, 10);
    put_line(300, 0, 0, 1, 0);
    EXPECT_EQ(run("REPIMAGE (:,1)"), "UIDMIS");
    EXPECT_EQ(run("REPIMAGE (:,3) ITEMREF (:,1)"), "UILDAT");   // a line holds no picture
    EXPECT_EQ(run("REPIMAGE (:,1) ITEMREF (:,1)"), "");          // itself: a warning only
    ASSERT_TRUE(at(100));
    EXPECT_EQ(at(100)->kind, TIMAGE);
}

// The clip group and the picture inside it name one picture: replacing it
// by itself is the warning, and the group and its picture stay (the group
// used to be deleted first and the command then failed with the picture
// gone).
TEST_F(ImageCmdTest, RepimageOfAClipGroupByItsOwnPictureKeepsBoth)
{
    put_picture(100, 0, 0, 40, 20);
    put_line(200, -1, -1, 41, -1);
    put_line(300, 41, -1, 41, 21);
    put_line(400, 41, 21, -1, 21);
    put_line(500, -1, 21, -1, -1);
    ASSERT_EQ(run("CLIPIMAGE (:,2)..(:,5) ITEMREF (:,1)"), "");
    EXPECT_EQ(run("REPIMAGE (:,1) ITEMREF (:CLIP1,2)"), "");
    EXPECT_EQ(run("REPIMAGE (:CLIP1,2) ITEMREF (:,1)"), "");
    zitemtree* group = section_find_line(doc_->root, 100);
    ASSERT_TRUE(group && group->header);
    zitemtree* pic = section_find_line(group, 200);
    ASSERT_TRUE(pic && pic->item);
    EXPECT_EQ(pic->item->kind, TIMAGE);
    ASSERT_TRUE(section_find_line(group, 100));
}

TEST_F(ImageCmdTest, ClipimageMakesAClipGroup)
{
    put_picture(100, 0, 0, 40, 20);
    put_line(200, -1, -1, 41, -1);
    put_line(300, 41, -1, 41, 21);
    put_line(400, 41, 21, -1, 21);
    put_line(500, -1, 21, -1, -1);
    ASSERT_EQ(run("CLIPIMAGE (:,2)..(:,5) ITEMREF (:,1)"), "");
    zitemtree* group = section_find_line(doc_->root, 100);
    ASSERT_TRUE(group && group->header);
    EXPECT_EQ(std::string(group->header->name, 6), "CLIP1 ");
    EXPECT_EQ(group->header->sclass, CLASS_CLIP_GROUP);
    zitemtree* clip = section_find_line(group, 100);
    ASSERT_TRUE(clip && clip->header);
    EXPECT_EQ(clip->header->sclass, CLASS_CLIP_OUTLINE);
    std::vector<zitem*> outline = items_of(clip);
    ASSERT_EQ(outline.size(), 4u);
    for (zitem* it : outline)
        EXPECT_EQ(it->type, 14);
    zitemtree* pic = section_find_line(group, 200);
    ASSERT_TRUE(pic && pic->item);
    EXPECT_EQ(pic->item->kind, TIMAGE);
}

TEST_F(ImageCmdTest, ClipimageNeedsAClosedOutline)
{
    put_picture(100, 0, 0, 40, 20);
    put_line(200, -1, -1, 41, -1);
    put_line(300, 41, -1, 41, 21);
    put_line(400, 41, 21, -1, 21);
    EXPECT_EQ(run("CLIPIMAGE (:,2)..(:,4) ITEMREF (:,1)"), "UKFEND");
    ASSERT_TRUE(at(100));
    EXPECT_EQ(at(100)->kind, TIMAGE);
    EXPECT_EQ(run("CLIPIMAGE (:,2) ITEMREF (:,3)"), "UIDINV");   // not a picture
    EXPECT_EQ(run("CLIPIMAGE ITEMREF (:,1)"), "UIDMIS");
}

zitem* rect_chain(float x, float y, float w, float h)
{
    const zcoord_tag p[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    zitem* head = nullptr;
    zitem** at = &head;
    for (int i = 0; i < 4; ++i) {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = 1;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = p[i];
        s.end = p[(i + 1) % 4];
        s.radius = -1.0f;
        s.length = std::hypot(s.end.x - s.start.x, s.end.y - s.start.y);
        *at = it;
        at = &it->link;
    }
    return head;
}

TEST(ImageFaces, SliversAreDropped)
{
    // Perimeter 10 and area 0.04: below 10 x 0.005.
    std::vector<zitem*> faces = {rect_chain(0, 0, 4.992f, 0.008f), rect_chain(0, 0, 2, 3)};
    faces_drop_slivers(&faces);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_FLOAT_EQ(itemlist_length(faces[0]), 10.0f);
    itemlist_free(&faces[0]);
}

TEST(ImageFaces, OneLinePicksTheFaceItTouches)
{
    std::vector<zitem*> faces = {rect_chain(0, 0, 10, 10), rect_chain(20, 0, 10, 10), rect_chain(40, 0, 10, 10)};
    zitem* line = rect_chain(20, 0, 10, 10);   // its first side lies on the second face
    zitem* rest = line->link;
    line->link = nullptr;
    itemlist_free(&rest);
    EXPECT_EQ(face_pick_by_lines(line, faces), 1);
    zitem* far = rect_chain(100, 100, 5, 5);
    EXPECT_EQ(face_pick_by_lines(far, faces), -1);   // touches none: all stay alive
    itemlist_free(&line);
    itemlist_free(&far);
    for (zitem*& f : faces)
        itemlist_free(&f);
}

TEST_F(ImageCmdTest, FitimageFitsThePictureIntoTheOutline)
{
    put_picture(100, 500, 500, 40, 20);
    put_square();
    EXPECT_EQ(run("FITIMAGE ITEMREF (:,10)"), "UIDMIS");
    ASSERT_EQ(run("FITIMAGE (:,1) ITEMREF (:,10)"), "");
    EXPECT_FALSE(section_find_line(doc_->root, 100));
    zitem* p = at(1000);
    ASSERT_TRUE(p && p->kind == TIMAGE);
    expect_in_square(p);
}

// The view goes on after the fitted picture, as after a labelled line made
// at the target: its next line is one shown number past it.
TEST_F(ImageCmdTest, FitimageMovesTheViewPastTheTarget)
{
    put_picture(100, 500, 500, 40, 20);
    put_square();
    ASSERT_EQ(run("FITIMAGE (:,1) ITEMREF (:,10)"), "");
    EXPECT_EQ(view_.cur.section, doc_->root);
    EXPECT_EQ(view_.cur_line, 1100);
}

// A target inside the clip group that is the source would go with the
// source: it is refused before anything changes (it used to be read after
// it was freed).
TEST_F(ImageCmdTest, FitimageIntoItsOwnClipGroupIsRefused)
{
    put_picture(100, 0, 0, 40, 20);
    put_line(200, -1, -1, 41, -1);
    put_line(300, 41, -1, 41, 21);
    put_line(400, 41, 21, -1, 21);
    put_line(500, -1, 21, -1, -1);
    ASSERT_EQ(run("CLIPIMAGE (:,2)..(:,5) ITEMREF (:,1)"), "");
    put_square();
    EXPECT_EQ(run("FITIMAGE (:,1) ITEMREF (:CLIP1,5)"), "USNNOT");
    zitemtree* group = section_find_line(doc_->root, 100);
    ASSERT_TRUE(group && group->header);
    zitemtree* pic = section_find_line(group, 200);
    ASSERT_TRUE(pic && pic->item && pic->item->kind == TIMAGE);
}

// FITIMAGE places the picture at a free target line or at the source's own:
// a target line that holds another entry is refused and both stay (the
// entry there used to be deleted without an undo record).
TEST_F(ImageCmdTest, FitimageOntoAnOccupiedLineIsRefused)
{
    put_picture(100, 500, 500, 40, 20);
    put_square();
    EXPECT_EQ(run("FITIMAGE (:,1) ITEMREF (:,3)"), "UILEXT");
    ASSERT_TRUE(at(300));
    EXPECT_EQ(at(300)->kind, TLINE);
    ASSERT_TRUE(at(100));
    EXPECT_EQ(at(100)->kind, TIMAGE);
    ASSERT_EQ(run("FITIMAGE (:,1) ITEMREF (:,1)"), "");
    zitem* p = at(100);
    ASSERT_TRUE(p && p->kind == TIMAGE);
    expect_in_square(p);
}

TEST_F(ImageCmdTest, FitimageWithClippingMakesAClipGroup)
{
    put_picture(100, 500, 500, 40, 20);
    put_square();
    ASSERT_EQ(run("FITIMAGE (:,1) ITEMREF (:,10) CP"), "");
    zitemtree* group = section_find_line(doc_->root, 1000);
    ASSERT_TRUE(group && group->header);
    EXPECT_EQ(std::string(group->header->name, 4), "BG1 ");
    EXPECT_EQ(group->header->sclass, CLASS_CLIP_GROUP);
    zitemtree* clip = section_find_line(group, 100);
    ASSERT_TRUE(clip && clip->header);
    EXPECT_EQ(items_of(clip).size(), 4u);
    zitemtree* pic = section_find_line(group, 200);
    ASSERT_TRUE(pic && pic->item && pic->item->kind == TIMAGE);
}

}  // namespace
