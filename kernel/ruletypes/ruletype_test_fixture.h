// Test fixture of the rule-type tests: an open document whose rule-type
// definitions TYPES.TP<i>. a test writes from name=value pairs, with the
// document's rule-type table freed afterwards.

#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kernel/model/var_test_fixture.h"
#include "kernel/ruletypes/ruletype_table.h"

class RuleTypeDocTest : public VarDocTest {
protected:
    void TearDown() override
    {
        ruletypes_table_free(doc());
        VarDocTest::TearDown();
    }
    // Writes definition i from name=value pairs ("NAME$" takes a text);
    // TYPES.NTYPE rises to i when it was lower.
    void define(int i, const std::vector<std::pair<std::string, std::string>>& members)
    {
        char name[64];
        var_define(doc(), "TYPES.");
        std::snprintf(name, sizeof name, "TYPES.TP%d.", i);
        var_define(doc(), name);
        msgcode_clear();
        for (const auto& m : members) {
            std::snprintf(name, sizeof name, "TYPES.TP%d.%s", i, m.first.c_str());
            var_define(doc(), name);
            msgcode_clear();
            if (m.first.back() == '$')
                ASSERT_EQ(var_set_string(doc(), name, m.second.c_str()), 1) << name;
            else
                ASSERT_EQ(var_set_real(doc(), name, std::stof(m.second)), 1) << name;
        }
        float n = 0.0f;
        var_get_real(doc(), "TYPES.NTYPE", &n);
        var_define(doc(), "TYPES.NTYPE");
        msgcode_clear();
        if (n < i) {
            ASSERT_EQ(var_set_real(doc(), "TYPES.NTYPE", static_cast<float>(i)), 1);
        }
        msgcode_clear();
    }
};
