// Test fixture of the font tests: the workspace-file fixture with a writer
// of small stroke-font files (named real variables for the constants and
// tables, one section ":C<code>" per character outline) saved through the
// kernel's own workspace writer, and the loaded fonts dropped around each test.

#pragma once

#include <map>
#include <string>
#include <vector>

#include "kernel/files/save.h"
#include "kernel/files/ws_io_fixture.h"
#include "kernel/ruletypes/font_data.h"

class FontFileTest : public WsIoTest {
protected:
    void SetUp() override
    {
        WsIoTest::SetUp();
        font_data_release_all();
    }
    void TearDown() override
    {
        font_data_release_all();
        WsIoTest::TearDown();
    }

    struct Segment {
        float x0, y0, x1, y1;
    };

    // Writes a font file: the variables, and for each code its outline of
    // straight lines in the section "C<code>".
    void write_font(const char* name, const std::map<std::string, float>& vars,
                    const std::map<int, std::vector<Segment>>& glyphs)
    {
        zdoc_tag* d = new_doc(name);
        for (const auto& v : vars) {
            var_define(d, v.first.c_str());
            ASSERT_EQ(var_set_real(d, v.first.c_str(), v.second), 1) << v.first;
        }
        int line = 100;
        for (const auto& g : glyphs) {
            std::string sect = "C" + std::to_string(g.first);
            zitemtree* s = add_section(d, d->root, sect.c_str(), line);
            line += 100;
            int ln = 100;
            for (const Segment& seg : g.second) {
                insert(d, s, WsIoTest::line(ln, 1, seg.x0, seg.y0, seg.x1, seg.y1, 2));
                ln += 100;
            }
        }
        zstate->zoptset.reset();
        workspace_save(d, 0, false, 1, 0, nullptr, nullptr, nullptr, false);
        ASSERT_EQ(code(), "      ");
        forget(d);
        doc_release_contents(d);
        delete d;
    }
};
