// Item references written as a section path with a list of lines, run
// through a whole command: COPYD copies exactly the lines the list names.

#include <functional>

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/runtime/area_boxes.h"

namespace {

// Lines of the items in a paste buffer, through the group and entry
// sections the copy wraps them in.
std::vector<int> copied_lines(zitemtree* buffer)
{
    std::vector<int> out;
    std::function<void(zitemtree*)> walk = [&](zitemtree* section) {
        for (zitem* it : section_items(section)) {
            if (it->kind == TSECTION)
                walk(section_find_line(section, it->line));
            else
                out.push_back(it->line);
        }
    };
    walk(buffer);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST_F(EditCmdTest, CopydCopiesTheLinesOfALineList)
{
    for (int n = 1; n <= 5; ++n)
        put_line(100 * n, static_cast<float>(n), 0, static_cast<float>(n) + 1, 0);
    view_.cur_line = 600;
    struct row {
        const char* refs;
        std::vector<int> lines;
    };
    // The open range comes first: later its end would reach the paste
    // buffers made by the rows before it.
    const row rows[] = {
        {"(:,4..)", {400, 500}},
        {"(:,1,3)", {100, 300}},
        {"(:,2..4)", {200, 300, 400}},
        {"(:,1..101)", {100, 200, 300, 400, 500}},
        {"(:,..2)", {100, 200}},
        {"(:,1,3..4,5)", {100, 300, 400, 500}},
        {"(:,1,3) (:,5)", {100, 300, 500}},
    };
    int item = 1;
    for (const row& r : rows) {
        std::string text = std::string("COPYD ") + r.refs + " ITEM " + std::to_string(item);
        ASSERT_EQ(run(text.c_str()), "") << text;
        zitemtree* buffer = paste_line_node(doc_, item);
        ASSERT_NE(buffer, nullptr) << text;
        EXPECT_EQ(copied_lines(buffer), r.lines) << text;
        ++item;
    }
}
