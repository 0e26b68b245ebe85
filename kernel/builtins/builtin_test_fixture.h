// Test fixture of the builtin families: prepared real and text stacks, a
// builtin run on them, the same builtin compiled from an expression and run
// on the executor, and an optional current document with a unit factor.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kernel/builtins/builtin_call_fixture.h"
#include "kernel/lang/builtin_names.h"
#include "kernel/builtins/builtins.h"
#include "kernel/lang/expr_test_fixture.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/level.h"

// A builtin by name run on the reals in: the code it sets and the reals it
// leaves on the stack.
struct builtin_real_row {
    const char* name;
    std::vector<float> in;
    const char* code;
    std::vector<float> out;
};

class BuiltinFamilyTest : public ExprTest {
protected:
    void TearDown() override
    {
        if (view_on_) {
            view_reset(&view_);
            current_view_set(saved_view_);
        }
        current_doc_set(nullptr);
        if (doc_)
            doc_free(doc_);
        ExprTest::TearDown();
    }
    // A fresh view, the current view until the test ends (the earlier one
    // comes back).
    zview_tag* with_view()
    {
        saved_view_ = current_view_get();
        view_init(&view_);
        current_view_set(&view_);
        view_on_ = true;
        return &view_;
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
    // The number of the builtin of that name (case ignored); -1 when there is none.
    static int builtin_of(const std::string& name) { return builtin_number(name); }
    // Runs the builtin on the stacks and gives the message code.
    static std::string call(int number)
    {
        msgcode_clear();
        builtin_dispatch(number);
        return code();
    }
    // Pushes the texts and then the reals of the row, runs its builtin and
    // expects its code and its reals, each within rel_tol of the larger of 1
    // and the expected value.
    void check_row(const builtin_real_row& r, float rel_tol, const std::vector<std::string>& texts = {})
    {
        zstate->value_top = 0;
        zstate->text_top = 0;
        for (const std::string& t : texts)
            textstack_push(t.data(), static_cast<int>(t.size()));
        for (float v : r.in)
            valstack_push(v);
        EXPECT_EQ(call(builtin_of(r.name)), r.code) << r.name << " " << r.in[0];
        std::vector<float> got = real_stack();
        ASSERT_EQ(got.size(), r.out.size()) << r.name << " " << r.in[0];
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], r.out[i], rel_tol * std::max(1.0f, std::fabs(r.out[i])))
                << r.name << " " << r.in[0] << " slot " << i;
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

private:
    zview_tag view_{};
    zview_tag* saved_view_ = nullptr;
    bool view_on_ = false;
};

// A current document with a root section and the section :S at line 1, and
// makers of items to put into it.
class ItemBuiltinsTest : public BuiltinFamilyTest {
protected:
    void SetUp() override
    {
        BuiltinFamilyTest::SetUp();
        with_document(1.0f);
        doc_->root = section_node_new("");
        itemref_init(doc_, doc_->root, &doc_->pos);
        section_ = itemtree_node_new();
        section_name_insert(section_, "S", 100, doc_->root);
    }
    void TearDown() override
    {
        BuiltinFamilyTest::TearDown();
        itemtree_nodes_release();
        section_pools_release();
    }
    // Inserts the item at line (hundredths) of :S.
    void add(zitem* item, int line)
    {
        item->line = static_cast<int16_t>(line);
        itemtree_insert_item(doc_, &item, section_);
    }
    static zitem* make(zitemtype kind)
    {
        zitem* it = nullptr;
        item_new(&it, kind);
        it->type = 1;
        return it;
    }
    static zitem* line(float x0, float y0, float x1, float y1)
    {
        zitem* it = make(TLINE);
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {x0, y0};
        s.end = {x1, y1};
        s.centre = {x0, y0};
        s.radius = -1.0f;
        s.sweep = 0.0f;
        s.length = std::hypot(x1 - x0, y1 - y0);
        it->pointage = 2;
        return it;
    }
    // A line with nicks at the positions, all of the width.
    static zitem* nicked(float x0, float y0, float x1, float y1, std::vector<float> nicks, float width)
    {
        zitem* it = line(x0, y0, x1, y1);
        std::unique_ptr<zbridgework> w(new zbridgework{});
        w->value_count = static_cast<int16_t>(nicks.size());
        for (size_t i = 0; i < nicks.size(); ++i)
            w->values[i] = nicks[i];
        w->width2 = width;
        item_bridge_pattern_set(w.get(), it);
        return it;
    }
    // Runs the builtin on the item at line (hundredths) of :S, with extra
    // reals above the operand.
    std::string on(int number, int line_number, std::initializer_list<float> extra = {})
    {
        zstate->value_top = 0;
        zstate->text_top = 0;
        textstack_push(":S", 2);
        valstack_push(static_cast<float>(line_number) / 100.0f);
        for (float v : extra)
            valstack_push(v);
        return call(number);
    }

    zitemtree* section_ = nullptr;
};
