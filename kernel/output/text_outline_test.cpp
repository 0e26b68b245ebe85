// Text outlines: a DejaVu Sans text gives its glyph outlines as runs, each
// run a sub-section "I" of class 1000 whose items join end to start.

#include <cmath>
#include <cstring>

#include "kernel/draw/draw_cmd_fixture.h"
#include "kernel/output/text_outline.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/font_data.h"

namespace {

class TextOutlineTest : public DrawCmdTest {
protected:
    void TearDown() override
    {
        itemlist_free(&out_);
        DrawCmdTest::TearDown();
        font_data_release_all();
    }
    static zitem* text(const char* s, float size)
    {
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        zplottext* t = item_as_text(it);
        it->just = 6;
        t->size = size;
        t->expansion = 1.0f;
        textblk_new(s, static_cast<int>(std::strlen(s)), &t->text);
        return it;
    }
    zitem* out_ = nullptr;
};

zcoord_tag start_of(const zitem* it)
{
    return it->kind == TBEZIER ? item_as_bezier(it)->start : item_as_line(it)->seg.start;
}
zcoord_tag end_of(const zitem* it)
{
    return it->kind == TBEZIER ? item_as_bezier(it)->end : item_as_line(it)->seg.end;
}

TEST_F(TextOutlineTest, GlyphOutlinesComeInJoinedRuns)
{
    zitem* t = text("oB", 10.0f);
    text_outline_chains(doc_, "TTF R", "DejaVu Sans", 0, t, &out_);
    ASSERT_TRUE(msgcode_ok());
    ASSERT_NE(out_, nullptr);
    ASSERT_EQ(out_->kind, TSECTION);
    int runs = 0, items = 0;
    const zitem* prev = nullptr;
    for (const zitem* it = out_; it != nullptr; it = it->link) {
        if (it->kind == TSECTION) {
            ++runs;
            EXPECT_EQ(it->sclass, 1000);
            EXPECT_EQ(item_as_section(it)->name[0], 'I');
            EXPECT_TRUE(it == out_ || (prev != nullptr && prev->kind == TNULL)) << "a run opens after the last closed";
            prev = nullptr;
            continue;
        }
        if (it->kind == TNULL) {
            prev = it;
            continue;
        }
        ASSERT_TRUE(it->kind == TLINE || it->kind == TBEZIER);
        ++items;
        if (prev != nullptr && prev->kind != TNULL) {
            zcoord_tag a = end_of(prev), b = start_of(it);
            EXPECT_LE(std::hypot(a.x - b.x, a.y - b.y), 0.005f) << "items of a run join";
        }
        prev = it;
    }
    // o has two loops, B three: at least five runs of many items each.
    EXPECT_GE(runs, 5);
    EXPECT_GT(items, 5 * runs / 2);
    // The text itself is not consumed.
    EXPECT_EQ(t->kind, TPLOTTEXT);
    item_free(&t);
}

} // namespace
