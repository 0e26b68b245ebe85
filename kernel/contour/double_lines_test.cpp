// Tests of double-line deletion over a document: tangent pieces joined into
// one rule, rules drawn twice removed once, annotations left alone, and the
// list form, also through the exported design class; the pass's report.

#include "kernel/contour/double_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KVDLib/cad_doc.h"
#include "kernel/contour/doubles.h"
#include "kernel/files/ws_io_fixture.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/zstate.h"

namespace {

// Gives a test an empty document of its own, with an unnamed root section, and makes it current.
// The kernel's global state pointer and current document are set aside in SetUp and put back in
// TearDown, so one test's messages and items do not reach the next.
class DoubleLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_state_ = zstate;
        zstate = state_.get();
        msgcode_clear();
        saved_doc_ = current_doc_get();
        doc_ = doc_new();
        doc_->root = section_node_new("");
        current_doc_set(doc_);
    }
    void TearDown() override
    {
        // The saved document becomes current again before doc_ is freed, so the current document
        // never points at freed memory. zstate goes back last, so doc_free still runs under the
        // fixture's own state.
        current_doc_set(saved_doc_);
        doc_free(doc_);
        zstate = saved_state_;
    }
    // Type 1 is the default because it lies in the deletion types (1..9), so a line added without
    // a type can be removed. The line number is set before the insert, so the item already carries
    // its place when it enters the tree.
    void add(int16_t line, float x0, float y0, float x1, float y1, int16_t type = 1)
    {
        const zcoord_tag p{x0, y0}, q{x1, y1};
        zitem* it = item_new_line_typed(&p, &q, type, 2);
        it->line = line;
        itemtree_insert_item(doc_, &it, doc_->root);
    }
    struct entry {
        int16_t line;
        float x0, y0, x1, y1;
        int16_t type;
    };
    // Copies the root's items out as plain values. The list threads the tree's own items, so it is
    // not freed here, and the copies stay readable after a later deletion has replaced or removed
    // those items.
    std::vector<entry> entries()
    {
        zitem* list = nullptr;
        section_item_list(doc_->root, &list);
        std::vector<entry> v;
        for (zitem* it = list; it != nullptr; it = it->link) {
            const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
            v.push_back(entry{it->line, s.x, s.y, e.x, e.y, it->type});
        }
        return v;
    }
    // Owned by the fixture and destroyed after TearDown, by which time zstate no longer points at
    // it.
    std::unique_ptr<zstate_rec> state_ = std::make_unique<zstate_rec>();
    zstate_rec* saved_state_ = nullptr;
    zdoc_tag* saved_doc_ = nullptr;
    zdoc_tag* doc_ = nullptr;
};

}  // namespace

TEST_F(DoubleLines, CollinearPiecesBecomeOneRuleAtTheFirstLine)
{
    // Short pieces of a drawing's rule (the join takes pieces up to 0.5 long).
    add(100, 0, 0, 0.1f, 0);
    add(200, 0.1f, 0, 0.25f, 0);
    add(300, 0.25f, 0, 0.4f, 0);
    double_lines_delete(doc_, 0.005f);
    auto v = entries();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].line, 100);
    EXPECT_EQ(v[0].x0, 0.0f);
    EXPECT_EQ(v[0].x1, 0.4f);
    EXPECT_EQ(section_find_line(doc_->root, 200), nullptr);
    // Long pieces stay rules of their own; a shortened run moves onto its first lines.
    add(200, 0.4f, 0, 0.5f, 0);
    add(300, 0, 5, 3, 5);
    add(400, 3, 5, 7, 5);
    double_lines_delete(doc_, 0.005f);
    v = entries();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].x1, 0.5f);
    EXPECT_EQ(v[1].line, 200);
    EXPECT_EQ(v[1].x1, 3.0f);
    EXPECT_EQ(v[2].line, 300);
    EXPECT_EQ(v[2].x0, 3.0f);
}

TEST_F(DoubleLines, RuleDrawnTwiceGoesOnceAnnotationsStay)
{
    add(100, 0, 0, 0, 10);
    add(200, 20, 0, 20, 10, 50);   // an annotation type: breaks the run, never removed
    add(300, 0, 0, 0, 10);
    add(400, 20, 0, 20, 10, 50);
    double_lines_delete(doc_, 0.005f);
    const auto v = entries();
    ASSERT_EQ(v.size(), 3u);
    int rules = 0, notes = 0;
    for (const auto& e : v) (e.type == 50 ? notes : rules)++;
    EXPECT_EQ(rules, 1);
    EXPECT_EQ(notes, 2);
    EXPECT_TRUE(msgcode_ok());
}

// With a class 0 to 2 section in the design only such sections are cleaned:
// a fill section's doubles stay; without one every section is.
TEST_F(DoubleLines, ClassZeroToTwoSectionsNameWhatIsCleaned)
{
    // Builds a section of the given class directly below the root, holding the same 10 long line
    // twice, so a cleaned section ends with one line and an untouched one with two.
    auto section = [&](const char* name, int line, int16_t cls) {
        zitemtree* s = section_node_new(name);
        section_name_insert(s, name, line, doc_->root);
        s->header->sclass = cls;
        for (int16_t l : {100, 200}) {
            const zcoord_tag p{0, 0}, q{10, 0};
            zitem* it = item_new_line_typed(&p, &q, 1, 2);
            it->line = l;
            itemtree_insert_item(doc_, &it, s);
        }
        return s;
    };
    auto lines_in = [](zitemtree* s) {
        zitem* list = nullptr;
        section_item_list(s, &list);
        int n = 0;
        for (zitem* it = list; it != nullptr; it = it->link) n += it->kind == TLINE;
        return n;   // the list threads the section's own items
    };
    // Class 1001 is accepted by the class list, and with no section of class 0 to 2 below the root
    // the filter gets no line numbers, so the fill section is cleaned too.
    zitemtree* fill = section("FILL", 100, 1001);
    double_lines_delete(doc_, 0.005f);
    EXPECT_EQ(lines_in(fill), 1);

    zitemtree* fill2 = section("FILL2", 200, 1001);
    zitemtree* die = section("DIE", 300, 1);
    double_lines_delete(doc_, 0.005f);
    EXPECT_EQ(lines_in(die), 1);
    EXPECT_EQ(lines_in(fill2), 2);
    EXPECT_TRUE(msgcode_ok());
}

// Only the sections directly below the root name what is cleaned: a class 0
// section nested in one of them at line 300 does not bring in the fill
// section at line 300 of the root.
TEST_F(DoubleLines, NestedSectionsDoNotNameTopLevelOnes)
{
    // With doubled false the section gets just the line at 100, so DIE and INNER have nothing to
    // remove and FILL alone can show a change.
    auto section = [&](zitemtree* parent, const char* name, int line, int16_t cls, bool doubled) {
        zitemtree* s = section_node_new(name);
        section_name_insert(s, name, line, parent);
        s->header->sclass = cls;
        for (int16_t l : {100, 200}) {
            if (l == 200 && !doubled)
                break;
            const zcoord_tag p{0, 0}, q{10, 0};
            zitem* it = item_new_line_typed(&p, &q, 1, 2);
            it->line = l;
            itemtree_insert_item(doc_, &it, s);
        }
        return s;
    };
    auto lines_in = [](zitemtree* s) {
        zitem* list = nullptr;
        section_item_list(s, &list);
        int n = 0;
        for (zitem* it = list; it != nullptr; it = it->link) n += it->kind == TLINE;
        return n;
    };
    zitemtree* die = section(doc_->root, "DIE", 100, 0, false);
    section(die, "INNER", 300, 0, false);
    zitemtree* fill = section(doc_->root, "FILL", 300, 1001, true);
    double_lines_delete(doc_, 0.005f);
    EXPECT_EQ(lines_in(fill), 2);
    EXPECT_TRUE(msgcode_ok());
}

// The joining of consecutive pieces takes the same sections as the double
// pass: a straight cut drawn as three short pieces becomes one line in the
// class 1 section "DIE" named by the line list, but stays three pieces in a
// fill section (class 1001, not in the list) and in a section of class 5
// (not among the classes 0..2 and 1000..).
TEST_F(DoubleLines, PiecesAreJoinedOnlyInTheSectionsTheFilterTakes)
{
    auto section = [&](const char* name, int line, int16_t cls) {
        zitemtree* s = section_node_new(name);
        section_name_insert(s, name, line, doc_->root);
        s->header->sclass = cls;
        const float x[] = {0, 0.1f, 0.25f, 0.4f};
        for (int k = 0; k < 3; ++k) {
            const zcoord_tag p{x[k], 0}, q{x[k + 1], 0};
            zitem* it = item_new_line_typed(&p, &q, 1, 2);
            it->line = static_cast<int16_t>(100 * (k + 1));
            itemtree_insert_item(doc_, &it, s);
        }
        return s;
    };
    auto lines_in = [](zitemtree* s) {
        zitem* list = nullptr;
        section_item_list(s, &list);
        int n = 0;
        for (zitem* it = list; it != nullptr; it = it->link) n += it->kind == TLINE;
        return n;
    };
    zitemtree* fill = section("FILL", 100, 1001);
    zitemtree* other = section("PRINT", 200, 5);
    zitemtree* die = section("DIE", 300, 1);
    double_lines_delete(doc_, 0.005f);
    EXPECT_EQ(lines_in(die), 1);
    EXPECT_EQ(lines_in(fill), 3);
    EXPECT_EQ(lines_in(other), 3);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(DoubleLines, ListFormAndEmptyList)
{
    zitem* list = nullptr;
    // An empty list returns before the dedupe is reached, and the pointer stays null.
    chain_dedupe_all(0.005f, &list);
    EXPECT_EQ(list, nullptr);
    // The lines run from 0 to 10 and from 4 to 20, 26 long together. The common stretch from 4 to
    // 10 must count once, which leaves 20 in two items, whichever of them is shortened.
    const zcoord_tag a{0, 0}, b{10, 0}, c{4, 0}, d{20, 0};
    itemlist_append(&list, item_new_line_typed(&a, &b, 1, 2));
    itemlist_append(&list, item_new_line_typed(&c, &d, 1, 2));
    chain_dedupe_all(0.005f, &list);
    ASSERT_EQ(itemlist_count(list), 2);
    float total = 0.0f;
    for (zitem* it = list; it != nullptr; it = it->link) total += item_as_line(it)->seg.length;
    EXPECT_NEAR(total, 20.0f, 1e-3);
    // This list was built by the test and belongs to no tree, so it is freed here, unlike the
    // lists read from a section.
    itemlist_free(&list);
}

// The exported design class hands its own document to the deletion.
TEST(DoubleLinesApi, ThroughTheExportedDesignClass)
{
    // This test has no fixture to set up the state, so the kernel must be started before a
    // document is made.
    kernel_start_once();
    zdoc_tag* saved = current_doc_get();
    zdoc_tag* doc = doc_new();
    doc->root = section_node_new("");
    {
        // The inner block ends the life of des before the saved document is made current again.
        KVDLib::CCadDesDoc des(doc);
        const float pieces[][4] = {{0, 0, 0.1f, 0}, {0.1f, 0, 0.25f, 0}, {0.25f, 0, 0.4f, 0}, {5, 0, 5, 8}, {5, 0, 5, 8}};
        int16_t line = 100;
        for (const auto& p : pieces) {
            const zcoord_tag a{p[0], p[1]}, b{p[2], p[3]};
            zitem* it = item_new_line_typed(&a, &b, 1, 2);
            it->line = line;
            line = static_cast<int16_t>(line + 100);
            itemtree_insert_item(doc, &it, doc->root);
        }
        des.DeleteDoubleLines(0.005f);
        zitem* list = nullptr;
        section_item_list(doc->root, &list);
        ASSERT_EQ(itemlist_count(list), 2);
        EXPECT_EQ(list->line, 100);
        EXPECT_EQ(item_as_line(list)->seg.end.x, 0.4f);
        EXPECT_EQ(item_as_line(list->link)->seg.end.y, 8.0f);
    }
    current_doc_set(saved);
}

// The pass's report through the console.
class DoublesReport : public WsIoTest {
protected:
    bool whole_kernel() const override { return true; }
    // Runs the pass between two loose sections that are not hung below the document's root, and
    // returns the console text. With result_var given, the pass also stores its result code in
    // that variable.
    std::string report_of(std::initializer_list<std::array<float, 4>> a_lines,
                          std::initializer_list<std::array<float, 4>> b_lines, bool crossing,
                          const char* result_var = nullptr)
    {
        zitemtree* a = section_node_new("A");
        zitemtree* b = section_node_new("B");
        // One counter serves both sections, so no line number occurs twice across them.
        int16_t line = 100;
        for (const auto& l : a_lines) add_to(a, line++, l);
        for (const auto& l : b_lines) add_to(b, line++, l);
        zdoublespass* r = new zdoublespass{};
        filter_init(&r->filter);
        r->filter_all = 1;
        r->report = 1;
        r->keep_items = 1;
        if (result_var != nullptr) {
            const int n = static_cast<int>(std::strlen(result_var));
            // The name is laid into the command text from index 1, where varname_parse(1, n) reads
            // it: "RES" takes indexes 1 to 3. It then fills name slot 1, with the count at 1, as
            // if a statement had named the variable.
            std::memcpy(zstate->cmdtext.data() + 1, result_var, static_cast<size_t>(n));
            zstate->cmdlen = static_cast<int16_t>(n);
            zstate->stmt_names[1] = zvarname{};
            varname_parse(1, n, &zstate->stmt_names[1]);
            zstate->stmt_name_count = 1;
            r->set_variable = 1;
        }
        r->doc = doc_;
        itemref_init(doc_, a, &r->ref_a);
        itemref_init(doc_, b, &r->ref_b);
        r->ref_ctx = r->ref_a;
        doubles_set_tolerance(0.005f);
        // Deletion is switched off through a global, so the pass reports without removing. The two
        // switches are set to 1 and 0 after the call, because they would otherwise carry over into
        // later tests.
        doubles_delete_on = 0;
        doubles_crossing_mode = crossing ? 1 : 0;
        check_includes_overlap(false, r);
        doubles_delete_on = 1;
        doubles_crossing_mode = 0;
        delete r;
        // The sections are freed after the pass record, whose references were made from them.
        itemtree_free(&a);
        itemtree_free(&b);
        return console_output();
    }
    void add_to(zitemtree* s, int16_t line, const std::array<float, 4>& l)
    {
        const zcoord_tag p{l[0], l[1]}, q{l[2], l[3]};
        zitem* it = item_new_line_typed(&p, &q, 1, 2);
        it->line = line;
        itemtree_insert_item(doc_, &it, s);
    }
};

TEST_F(DoublesReport, OverlapCrossingsAndNothing)
{
    EXPECT_NE(report_of({{0, 0, 10, 0}}, {{5, 0, 15, 0}}, false).find("Overlapped"), std::string::npos);
    EXPECT_NE(report_of({{0, 0, 10, 0}}, {{20, 0, 30, 0}}, false).find("No overlap"), std::string::npos);
    EXPECT_NE(report_of({{0, 0, 10, 0}}, {{5, -5, 5, 5}}, true).find("Crossed"), std::string::npos);
    // The first pair shares the stretch from 5 to 10 and the second crosses at (5, 20), so one run
    // must report both findings in a single message.
    const std::string both = report_of({{0, 0, 10, 0}, {0, 20, 10, 20}}, {{5, 0, 15, 0}, {5, 15, 5, 25}}, true);
    EXPECT_NE(both.find("Overlapped and crossed"), std::string::npos);
}

// The result code goes to the statement's result variable: 1 overlapped,
// 2 crossed, added.
TEST_F(DoublesReport, ResultCodeInTheResultVariable)
{
    // Covers codes 0, 1 and 2 one at a time, with the same first line throughout and the second
    // line apart, overlapping from 5 to 10, or crossing at (5, 0).
    const struct {
        std::array<float, 4> a, b;
        bool crossing;
        float code;
    } cases[] = {
        {{0, 0, 10, 0}, {20, 0, 30, 0}, false, 0.0f},
        {{0, 0, 10, 0}, {5, 0, 15, 0}, false, 1.0f},
        {{0, 0, 10, 0}, {5, -5, 5, 5}, true, 2.0f},
    };
    for (const auto& c : cases) {
        report_of({c.a}, {c.b}, c.crossing, "RES");
        // Starts at -1, a value no case expects, so a variable that was not read cannot pass for
        // code 0.
        float v = -1.0f;
        EXPECT_EQ(var_get_real(doc_, "RES", &v), 1);
        EXPECT_EQ(v, c.code);
    }
}
