// Test fixture of the layout builtins: a layout document whose layout
// context, print item, cost centre and value stacks are cleared after each
// test.
#pragma once

#include "kernel/layout/layout_test_fixture.h"
#include "kernel/core/zstate.h"

class LayoutBuiltinTest : public LayoutTest {
protected:
    void TearDown() override
    {
        zstate->layout_context_doc = nullptr;
        zstate->printitem_doc = nullptr;
        zstate->printitem_index = 0;
        zstate->costcentre_index = 0;
        zstate->value_top = 0;
        zstate->text_top = 0;
        LayoutTest::TearDown();
    }
};
