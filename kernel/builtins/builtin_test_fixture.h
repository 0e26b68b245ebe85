// Test fixture of the builtin families: prepared real and text stacks, a
// builtin run on them, the same builtin compiled from an expression and run
// on the executor, and an optional current document with a unit factor.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "kernel/builtins/builtins.h"
#include "kernel/lang/expr_test_fixture.h"
#include "kernel/model/document.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/level.h"

class BuiltinFamilyTest : public ExprTest {
protected:
    void TearDown() override
    {
        current_doc_set(nullptr);
        if (doc_)
            doc_free(doc_);
        ExprTest::TearDown();
    }
    // A current document of the unit factor (1 metric, 25.4 inch).
    void with_document(float unit)
    {
        if (!doc_)
            doc_ = doc_new();
        doc_->unit = unit;
        current_doc_set(doc_);
    }
    static void stacks(std::initializer_list<float> values, std::initializer_list<std::string> texts = {})
    {
        zstate->value_top = 0;
        zstate->text_top = 0;
        for (float v : values)
            valstack_push(v);
        for (const std::string& t : texts)
            textstack_push(t.data(), static_cast<int>(t.size()));
    }
    // Runs the builtin on the stacks and gives the message code.
    static std::string call(int number)
    {
        msgcode_clear();
        builtin_dispatch(number);
        return code();
    }
    static std::vector<float> real_stack()
    {
        return std::vector<float>(zstate->value_stack.begin() + 1,
                                  zstate->value_stack.begin() + 1 + zstate->value_top);
    }
    static std::string text_at(int n)
    {
        int length = 0;
        const char* t = textstack_get(n, &length);
        return std::string(t, static_cast<size_t>(length));
    }
    static std::string top_text() { return text_at(zstate->text_top); }
    // Compiles text as the type, appends the end operation and runs it.
    static std::string run(const std::string& text, int type)
    {
        zstate->value_top = 0;
        zstate->text_top = 0;
        std::string c = compile(text, type);
        if (c != "      ")
            return "compile " + c;
        icode_emit_op(OP_END);
        int32_t position = ICODE_PAGE_SIZE;
        icode_execute(0, 0, &position, ICODE_MEM_FIRST_PAGE);
        return code();
    }

    zdoc_tag* doc_ = nullptr;
};
