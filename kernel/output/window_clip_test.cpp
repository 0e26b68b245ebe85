// Item lists cut to a window: plain items cut or dropped, sections and their
// null items kept, the content of filled sections passed whole.

#include "kernel/output/window_clip.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/runtime/kernel_startup.h"

namespace {

class WindowClipTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }
    void TearDown() override { itemlist_free(&list_); }

    void add(zitem* it) { itemlist_append_tail(it, &list_, &tail_); }
    void line(float x1, float y1, float x2, float y2) { add(item_new_line_xy(x1, y1, x2, y2)); }
    void section(int cls, int stroke)
    {
        zitem* s = nullptr;
        item_new(&s, TSECTION);
        s->sclass = static_cast<int16_t>(cls);
        item_as_section(s)->stroke = static_cast<int16_t>(stroke);
        add(s);
    }
    void close()
    {
        zitem* n = nullptr;
        item_new(&n, TNULL);
        add(n);
    }
    // S for a section, N for a null item, and the x range of each line.
    std::string shape() const
    {
        std::string out;
        for (const zitem* it = list_; it != nullptr; it = it->link) {
            if (it->kind == TSECTION) {
                out += "S ";
            } else if (it->kind == TNULL) {
                out += "N ";
            } else {
                const zgeomline_tag& g = item_as_line(it)->seg;
                out += std::to_string(static_cast<int>(g.start.x)) + "-" +
                       std::to_string(static_cast<int>(g.end.x)) + " ";
            }
        }
        return out;
    }

    zitem* list_ = nullptr;
    zitem* tail_ = nullptr;
};

TEST_F(WindowClipTest, FilledSectionsPassWholeEverythingElseIsCut)
{
    const zsize_tag box{0.0f, 10.0f, 0.0f, 10.0f};
    line(-5, 5, 5, 5);          // cut at the left side
    line(20, 5, 30, 5);         // wholly outside: gone
    section(1001, 10);          // filled: its content stays whole
    line(-5, 5, 20, 5);
    section(5, 0);              // nested in the filled one: whole too
    line(40, 5, 50, 5);
    close();
    close();
    section(1001, 0);           // class of a fill but not stroked as one: cut
    line(-5, 5, 20, 5);
    close();
    line(8, 5, 12, 5);
    itemlist_clip_window(&box, &list_);
    EXPECT_EQ(shape(), "0-5 S -5-20 S 40-50 N N S 0-10 N 8-10 ");
}

}  // namespace
