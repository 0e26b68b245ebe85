// DL, DELete and DS: items and sections taken out of the workspace.

#include "kernel/commands/delete_cmds.h"

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/runtime/undo_commands.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/runtime/undo_record.h"

TEST_F(EditCmdTest, DlDeletesNamedItemsAndReports)
{
    put_line(100, 0, 0, 1, 0);
    put_line(200, 1, 0, 2, 0);
    put_line(300, 2, 0, 3, 0);
    view_.cur_line = 400;
    ASSERT_EQ(run("DELETE 2"), "");
    EXPECT_EQ(at(200), nullptr);
    EXPECT_NE(at(100), nullptr);
    EXPECT_NE(at(300), nullptr);
    ASSERT_EQ(run("DELETE 1 3"), "");
    EXPECT_TRUE(items_of(doc_->root).empty());
}

TEST_F(EditCmdTest, DlMovesTheCurrentLineToTheGap)
{
    put_line(100, 0, 0, 1, 0);
    put_line(200, 1, 0, 2, 0);
    put_line(300, 2, 0, 3, 0);
    view_.cur_line = 400;
    capture_console();
    ASSERT_EQ(run("DL 2"), "");
    EXPECT_EQ(at(200), nullptr);
    EXPECT_EQ(view_.cur_line, 200);
    // The current point is the end of the line before the gap.
    EXPECT_EQ(console_output(), "  Current position:    1.00,   0.00\n");
}

TEST_F(EditCmdTest, DlWithoutSelectionIsRefused)
{
    put_line(100, 0, 0, 1, 0);
    EXPECT_EQ(run("DL"), "UIKMSL");
    EXPECT_NE(at(100), nullptr);
}

TEST_F(EditCmdTest, DlAllEmptiesSubSectionsButKeepsPlacedDesigns)
{
    put_line(100, 0, 0, 1, 0);
    zitemtree* s = put_section(200, "S");
    put_line(100, 0, 0, 1, 1, s);
    zdoc_tag* p = make_doc("P.KVD");
    chain(p);
    put_line(100, 5, 5, 6, 6, nullptr, p);
    put_placed(300, "INC", p, ztransform_tag{10, 0, 1, 0, 0, 1});
    ASSERT_EQ(run("DL ALL"), "");
    EXPECT_EQ(at(100), nullptr);
    EXPECT_TRUE(items_of(s).empty());
    EXPECT_EQ(items_of(p->root).size(), 1u);
}

TEST_F(EditCmdTest, DsDeletesRangesInOrderOnly)
{
    char names[3][3] = {"S1", "S2", "S3"};
    for (int i = 0; i < 3; i++)
        put_section(100 * (i + 1), names[i]);
    EXPECT_EQ(run("DS S3..S1"), "UIRERR");
    EXPECT_NE(section_find_line(doc_->root, 100), nullptr);
    // At the top level each section is asked for; no reply counts as no.
    console_type_ahead("Y\r", 2);
    ASSERT_EQ(run("DS S1..S3"), "");
    EXPECT_EQ(section_find_line(doc_->root, 100), nullptr);
    EXPECT_NE(section_find_line(doc_->root, 200), nullptr);
    EXPECT_NE(section_find_line(doc_->root, 300), nullptr);
    // One answer (ended by the end-of-line key) for each section asked
    // about: both go, and GROUP adds their boxes to the redraw box.
    const char answers[] = {'Y', static_cast<char>(CONSOLE_EOL), 'y', static_cast<char>(CONSOLE_EOL)};
    console_type_ahead(answers, 4);
    ASSERT_EQ(run("DS S2..S3 GROUP"), "");
    EXPECT_EQ(section_find_line(doc_->root, 200), nullptr);
    EXPECT_EQ(section_find_line(doc_->root, 300), nullptr);
}

TEST_F(EditCmdTest, DsOneSectionAndItsGuards)
{
    zitemtree* s = put_section(100, "S1");
    put_line(100, 0, 0, 1, 1, s);
    put_section(200, "S2");
    EXPECT_EQ(run("DS ABCDEFGHIJK"), "USNLNG");
    ASSERT_EQ(run("DS S1"), "");
    EXPECT_EQ(section_find_line(doc_->root, 100), nullptr);
    view_.cur.section = section_find_line(doc_->root, 200);
    EXPECT_EQ(run("DS :S2"), "UISABV");
    view_.cur.section = doc_->root;
}

TEST_F(EditCmdTest, DeleteEmbedRemovesEveryPlacementThenTheDesign)
{
    zdoc_tag* p = make_doc("BOX.KVD");
    chain(p);
    put_line(100, 0, 0, 1, 1, nullptr, p);
    for (int i = 1; i <= 3; i++)
        put_placed(100 * i, "B", p, ztransform_tag{10.0f * i, 0, 1, 0, 0, 1});
    put_line(400, 0, 0, 1, 0);
    ASSERT_EQ(run("DELETE EMBED 'BOX.KVD'"), "");
    for (int i = 1; i <= 3; i++)
        EXPECT_EQ(section_find_line(doc_->root, 100 * i), nullptr);
    EXPECT_NE(at(400), nullptr);
    bool still = false;
    for (zdoc_tag* d = doc_->next; d; d = d->next)
        still = still || d == p;
    EXPECT_FALSE(still);
}

TEST_F(EditCmdTest, DlReportsTheCountAtTheTopLevel)
{
    capture_console();
    zitemtree* s = put_section(100, "S");
    put_line(100, 0, 0, 1, 0, s);
    put_line(200, 1, 0, 2, 0, s);
    put_line(300, 2, 0, 3, 0, s);
    ASSERT_EQ(run("DL ALL LEVEL 0 SECTION S ITEM 1"), "");
    EXPECT_NE(console_output().find("  1 item deleted."), std::string::npos);
    ASSERT_EQ(run("DL ALL LEVEL 0 SECTION S"), "");
    EXPECT_NE(console_output().find("  2 items deleted."), std::string::npos);
    EXPECT_TRUE(items_of(s).empty());
}

TEST_F(EditCmdTest, DeepNestingIsRefusedPastTheLevelQueues)
{
    zitemtree* parent = doc_->root;
    for (int i = 0; i < 52; i++) {
        char name[8];
        std::snprintf(name, sizeof name, "N%d", i);
        parent = put_section(100, name, parent);
    }
    put_line(100, 0, 0, 1, 0, parent);
    put_line(50, 0, 5, 1, 5);   // met before the nesting
    put_line(200, 0, 0, 1, 0);
    EXPECT_EQ(run("DL ALL"), "UWSLEV");
    EXPECT_EQ(items_of(parent).size(), 1u);
    EXPECT_TRUE(at(50));
    EXPECT_EQ(run("TRANSFORM ALL BY 1 0"), "UWSLEV");
    EXPECT_PT(seg(at(100, parent)).start, 0.0f, 0.0f);
    EXPECT_PT(seg(at(50)).start, 0.0f, 5.0f);
}

TEST_F(EditCmdTest, DsEmptyOffersOnlyEmptySections)
{
    put_section(100, "S1");
    zitemtree* s2 = put_section(200, "S2");
    put_line(100, 0, 0, 1, 0, s2);
    console_type_ahead("Y\r", 2);
    ASSERT_EQ(run("DS : EMPTY"), "");
    EXPECT_EQ(section_find_line(doc_->root, 100), nullptr);
    EXPECT_NE(section_find_line(doc_->root, 200), nullptr);
}

namespace {

// One item as a line of text: line, kind, type and, for a line, end points.
void items_text_row(const zitem* it, std::string* out)
{
    char row[128];
    if (it->kind == TLINE) {
        const zgeomline_tag& g = item_as_line(it)->seg;
        std::snprintf(row, sizeof row, "%d %d %d %g %g %g %g\n", it->line, it->kind, it->type, g.start.x,
                      g.start.y, g.end.x, g.end.y);
    } else {
        std::snprintf(row, sizeof row, "%d %d %d\n", it->line, it->kind, it->type);
    }
    *out += row;
}

// Every item of the section and of its sub-sections, one line of text each,
// in tree order (twins in their order).
void items_text(zitemtree* section, std::string* out)
{
    for (zitem* it : section_items(section))
        items_text_row(it, out);
}

// Every entry of the section, one line of text each, in line order (twins in
// their order): an item as in items_text, a sub-section as its line, name and
// class followed by its own entries, indented.
void entries_text(zitemtree* section, int depth, std::string* out)
{
    std::vector<zitemtree*> entries;
    section_entries_collect(section, 0, 32767, &entries);
    for (zitemtree* e : entries) {
        out->append(static_cast<size_t>(2 * depth), ' ');
        if (e->header) {
            char row[64];
            std::snprintf(row, sizeof row, "%d S %.10s %d\n", e->first, e->header->name, e->header->sclass);
            *out += row;
            entries_text(e, depth + 1, out);
        } else if (e->item) {
            std::string row;
            items_text_row(e->item, &row);
            if (e->item->line != e->first)
                row.insert(0, "entry line " + std::to_string(e->first) + ": ");
            *out += row;
        }
    }
}

}  // namespace

class UndoneEditTest : public EditCmdTest {
protected:
    // Lines 100..900 of the root with a twin at 500; section S at 1000 with
    // lines 10..600, a twin at 300 and sub-section T at 700 holding twins at
    // 100. Twins differ from the first of their line in type and place.
    void twins_design()
    {
        for (int i = 1; i <= 9; i++)
            put_line(100 * i, static_cast<float>(i), 0, static_cast<float>(i) + 1, 1);
        put(line_item(500, 50, 50, 51, 51, 2));
        s_ = put_section(1000, "S");
        for (int i = 1; i <= 60; i++)
            put_line(10 * i, static_cast<float>(i), 2, static_cast<float>(i), 3, s_);
        put(line_item(300, 30, 30, 31, 31, 3), s_);
        zitemtree* t = put_section(700, "T", s_);
        put_line(100, 0, 9, 1, 9, t);
        put(line_item(100, 7, 7, 8, 8, 4), t);
    }
    // Root lines 100, 200, 300 with a twin, 500, 600 with a twin and 900;
    // section A at 400 with lines 10, 20 with a twin and 30, sub-section T
    // at 40 holding twins at 100 and sub-section U at 50 with line 10;
    // section B at 700 with line 10. Line 800 is free.
    void sections_design()
    {
        for (int i : {1, 2, 3, 5, 6, 9})
            put_line(100 * i, static_cast<float>(i), 0, static_cast<float>(i) + 1, 1);
        put(line_item(300, 30, 30, 31, 31, 2));
        put(line_item(600, 60, 60, 61, 61, 3));
        zitemtree* a = put_section(400, "A");
        for (int i = 1; i <= 3; i++)
            put_line(10 * i, static_cast<float>(i), 5, static_cast<float>(i), 6, a);
        put(line_item(20, 20, 20, 21, 21, 4), a);
        zitemtree* t = put_section(40, "T", a);
        put_line(100, 0, 9, 1, 9, t);
        put(line_item(100, 7, 7, 8, 8, 5), t);
        zitemtree* u = put_section(50, "U", a);
        put_line(10, 0, 8, 1, 8, u);
        zitemtree* b = put_section(700, "B");
        put_line(10, 0, 7, 1, 7, b);
    }
    // The whole design, sub-sections and their entries included.
    std::string tree()
    {
        std::string text;
        entries_text(doc_->root, 0, &text);
        return text;
    }
    std::string design()
    {
        std::string text;
        items_text(doc_->root, &text);
        return text;
    }
    // Runs the command as one recorded undo step.
    std::string run_recorded(const char* cmd)
    {
        view_.cur_line = 1100;
        undo_step_open(doc_);
        std::snprintf(zstate->cmdtext.data() + 1, CMDTEXT_LEN, "%s", cmd);
        zstate->cmdlen = static_cast<int16_t>(std::strlen(cmd));
        undoline_new_command(doc_, zstate->cmdlen);
        doc_->journal.recording = 1;
        std::string code = run(cmd);
        undo_step_end(doc_, false);
        return code;
    }

    zitemtree* s_ = nullptr;
};

// DL over whole sections and over a few lines, with the design shown and
// not: both leave the same items, and UNDO brings back every item as it was,
// twins included and in their order.
TEST_F(UndoneEditTest, DlLeavesTheSameItemsShownOrNotAndIsUndone)
{
    twins_design();
    const std::string before = design();
    struct {
        const char* cmd;
        size_t left;   // items left in the design
    } cases[] = {
        {"DL ALL", 0},
        {"DL ALL LEVEL 0 SECTION S", 10},
        {"DELETE 1 3 9", 7 + 61 + 2},
    };
    for (const auto& c : cases) {
        std::string after[2];
        for (int shown = 0; shown < 2; shown++) {
            doc_->displayed = static_cast<uint8_t>(shown);
            view_.displayed = static_cast<uint8_t>(shown);
            ASSERT_EQ(run_recorded(c.cmd), "") << c.cmd;
            after[shown] = design();
            EXPECT_EQ(static_cast<size_t>(std::count(after[shown].begin(), after[shown].end(), '\n')), c.left)
                << c.cmd;
            ASSERT_EQ(run("UNDO"), "") << c.cmd;
            EXPECT_EQ(design(), before) << c.cmd << (shown ? " shown" : "");
        }
        EXPECT_EQ(after[0], after[1]) << c.cmd;
    }
    doc_->displayed = 0;
    view_.displayed = 0;
}

// Other edits that save old lines for undo over twins: each is undone back
// to the same items, twins in their order, and REDO gives its result again.
TEST_F(UndoneEditTest, EditsOverTwinsAreUndoneItemByItem)
{
    twins_design();
    const std::string before = design();
    const char* cmds[] = {
        "DELETE 5",               // both twins of a root line
        "DS S",                   // a section holding twins, with its sub-section
        "TRANSFORM ALL BY 1 0",   // every item changed in place
        "REORDER 4 6 ITEM 6.1",   // a range holding twins renumbered
        "REORDER 1 2 ITEM 6.1",   // twins inside the lines the move spans
        "REVERSE 4 6",
    };
    for (const char* cmd : cmds) {
        ASSERT_EQ(run_recorded(cmd), "") << cmd;
        const std::string after = design();
        EXPECT_NE(after, before) << cmd;
        ASSERT_EQ(run("UNDO"), "") << cmd;
        EXPECT_EQ(design(), before) << cmd;
        ASSERT_EQ(run("REDO"), "") << cmd;
        EXPECT_EQ(design(), after) << cmd;
        ASSERT_EQ(run("UNDO"), "") << cmd;
        EXPECT_EQ(design(), before) << cmd;
    }
}

// REORDER and REVERSE over spans that hold sub-sections (with entries of
// their own and twins): the moved lines start before a section, end at it,
// cover it, jump over it, or lie inside it. UNDO gives back every entry,
// each section at its own line with its own name and entries; REDO gives the
// command's result again.
TEST_F(UndoneEditTest, LineMovesOverSubSectionsAreUndoneEntryByEntry)
{
    struct {
        const char* cmd;
        const char* moved;   // what the command does to the sections
    } cases[] = {
        {"REORDER 1 4 ITEM 8", "lines before A and A itself go past B"},
        {"REORDER 4 6 ITEM 8", "A and the twins after it go past B"},
        {"REORDER 2 7 ITEM 8", "A and B move together, in their order"},
        {"REORDER 1 4 ITEM 2", "the new lines lie among the old ones, A at the end"},
        {"REORDER 3 4 ITEM 3.8", "A moves back onto its own line"},
        {"REORDER 5 6 ITEM 0.5", "plain lines go back past A"},
        {"REORDER 4 4 ITEM 0.5", "A alone goes to the front"},
        {"REORDER 5 7 ITEM 0.5", "B and the twins before it go back past A"},
        {"REORDER 7 7 ITEM 8", "B alone moves within its gap"},
        {"REORDER 9 9.5 ITEM 0.5", "the placed design goes to the front past A and B"},
        {"REORDER (:A,0.2)..(:A,0.4) ITEM 0.05", "inside A: twins and T go before line 10"},
        {"REORDER (:A,0.4)..(:A,0.4) ITEM 0.6", "inside A: T goes past U"},
        {"REVERSE 3 8", "A and B change places, the range ends on a free line"},
        {"REVERSE 2.5 7", "A and B change places, the range starts on a free line"},
        {"REORDER 1 9 LAYOUT", "A and B renumbered and renamed, the lines stay"},
    };
    zdoc_tag* placed = make_doc("P.KVD");
    chain(placed);
    put_line(100, 5, 5, 6, 6, nullptr, placed);
    placed->use_count++;   // the test's own use, kept while each case starts afresh
    for (const auto& c : cases) {
        // Each case starts from the same design, with a design placed at 950.
        std::vector<zitemtree*> left;
        section_entries_collect(doc_->root, 0, 32767, &left);
        for (zitemtree* e : left)
            section_delete_line(doc_->root, e->first);
        sections_design();
        put_placed(950, "P", placed, ztransform_tag{10, 0, 1, 0, 0, 1});
        const std::string before = tree();
        ASSERT_EQ(run_recorded(c.cmd), "") << c.cmd;
        const std::string after = tree();
        EXPECT_NE(after, before) << c.cmd;
        ASSERT_EQ(run("UNDO"), "") << c.cmd;
        EXPECT_EQ(tree(), before) << c.cmd << ": " << c.moved;
        ASSERT_EQ(run("REDO"), "") << c.cmd;
        EXPECT_EQ(tree(), after) << c.cmd << ": " << c.moved;
        ASSERT_EQ(run("UNDO"), "") << c.cmd;
        EXPECT_EQ(tree(), before) << c.cmd << ": " << c.moved;
        EXPECT_EQ(placed->use_count, 2) << c.cmd;
    }
}

// Two sections that share one line: deleting or renumbering them and the
// UNDO of that keep each section with its own name and entries, in their
// order, and REDO gives the command's result again.
TEST_F(UndoneEditTest, SectionsSharingALineKeepTheirOrderThroughUndo)
{
    const char* cmds[] = {"DL ALL", "DELETE 3 5", "REORDER 4 4 ITEM 8", "REORDER 3 5 ITEM 8", "REVERSE 3 5"};
    for (const char* cmd : cmds) {
        std::vector<zitemtree*> left;
        section_entries_collect(doc_->root, 0, 32767, &left);
        for (zitemtree* e : left)
            section_delete_line(doc_->root, e->first);
        put_line(300, 3, 0, 4, 0);
        zitemtree* a = put_section(400, "A");
        put_line(10, 0, 1, 1, 1, a);
        zitemtree* b = put_section(400, "B");
        put_line(10, 0, 2, 1, 2, b);
        put_line(20, 0, 3, 1, 3, b);
        put_line(500, 5, 0, 6, 0);
        const std::string before = tree();
        ASSERT_NE(before.find("400 S A"), std::string::npos);
        ASSERT_LT(before.find("400 S A"), before.find("400 S B"));
        ASSERT_EQ(run_recorded(cmd), "") << cmd;
        const std::string after = tree();
        EXPECT_NE(after, before) << cmd;
        ASSERT_EQ(run("UNDO"), "") << cmd;
        EXPECT_EQ(tree(), before) << cmd;
        ASSERT_EQ(run("REDO"), "") << cmd;
        EXPECT_EQ(tree(), after) << cmd;
        ASSERT_EQ(run("UNDO"), "") << cmd;
        EXPECT_EQ(tree(), before) << cmd;
    }
}

// TACK changes the bridge patterns of the lines in place; UNDO takes the
// tacks away again and REDO gives them back.
TEST_F(UndoneEditTest, TacksAreUndone)
{
    twins_design();
    auto tacks = [&]() {
        int n = 0;
        for (int i = 1; i <= 9; i++) {
            zbridgework work{};
            bridge_pattern_of_item(section_find_line(doc_->root, 100 * i)->item, &work);
            n += work.count;
        }
        return n;
    };
    ASSERT_EQ(tacks(), 0);
    ASSERT_EQ(run_recorded("TACK STEP 1 WIDTH 0.1"), "");
    EXPECT_EQ(tacks(), 9);  // every 1.41 line is a spacing long
    ASSERT_EQ(run("UNDO"), "");
    EXPECT_EQ(tacks(), 0);
    ASSERT_EQ(run("REDO"), "");
    EXPECT_EQ(tacks(), 9);
}
