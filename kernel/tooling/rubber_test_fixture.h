// Tests of the ejection rubber: a layout document with a "RUBBER" section,
// settings of the "RUBT." and "RUBP." records, and rubber pieces drawn as
// closed outlines.
#pragma once

#include <string>

#include "kernel/tooling/rubber_model.h"
#include "kernel/tooling/tooling_test_fixture.h"

class RubberTest : public ToolingLayoutTest {
protected:
    void SetUp() override
    {
        ToolingLayoutTest::SetUp();
        rubber_ = add_section(d_->root, "RUBBER", 1000);
    }
    // Defines the setting (with its records) and sets a real or, for a name
    // ending in "$", a text.
    void set(const std::string& name, const std::string& value)
    {
        for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1))
            var_define(d_, name.substr(0, dot + 1).c_str());
        var_define(d_, name.c_str());
        if (name.back() == '$')
            var_set_string(d_, name.c_str(), value.c_str());
        else
            var_set_real(d_, name.c_str(), std::stof(value));
        msgcode_clear();
    }
    void set(const std::string& name, float value) { set(name, std::to_string(value)); }
    // A rectangle piece of rubber edges (line type 220) in the section.
    static zitemtree* rect_piece(zdoc_tag* doc, zitemtree* type, const char* name, int line, float x,
                                 float y, float w, float h, int lt = 220)
    {
        zitemtree* p = add_section(type, name, line);
        outline_add(doc, p, 100, 100, lt, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
        return p;
    }
    zitemtree* rubber_ = nullptr;
};
