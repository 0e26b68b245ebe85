// Tests of the purge of references to temporary sections from the command
// log: lines whose references lead only into top sections of class 11 or 13
// go, references among others are blanked, steps left empty go, and saved
// values and other lines stay.

#include "kernel/model/log_purge.h"

#include <string>
#include <vector>

#include "kernel/core/parser_numbers.h"
#include "kernel/lang/token_tables.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/model/cmd_log.h"
#include "kernel/core/textchain.h"
#include "kernel/model/tree_test_fixture.h"

using namespace cmdno;

namespace {

class LogPurgeTest : public TreeTest {
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        tokentab_init();
        view_init(&view_);
        view_.cur = doc_->pos;
        current_view_set(&view_);
        // Top sections: TEMP (class 11) holding SUB, T13 (class 13), KEEP
        // (class 0); the temporary object section O5 (class 11).
        zitemtree* temp = add_section(doc_->root, "TEMP", 100, 11);
        add_section(temp, "SUB", 100, 0);
        add_section(doc_->root, "T13", 200, 13);
        add_section(doc_->root, "KEEP", 300, 0);
        add_section(doc_->root, "O5", 400, 11);
        add_section(doc_->root, "O6", 500, 0);
    }
    void TearDown() override
    {
        undo_history_clear(doc_, &doc_->journal);
        current_view_set(nullptr);
        view_reset(&view_);
        TreeTest::TearDown();
    }

    // A step holding the lines (oldest first), pushed as the newest step.
    zundostep* step(const std::vector<std::pair<int, std::string>>& lines)
    {
        zundostep* s = undostep_new();
        for (const auto& l : lines) {
            zundoline* e = undoline_new();
            e->command = l.first;
            textblk_set(&e->text, l.second.data(), static_cast<int>(l.second.size()));
            e->next = s->entries;
            s->entries = e;
        }
        s->next = doc_->journal.undo;
        doc_->journal.undo = s;
        doc_->journal.undo_count++;
        return s;
    }

    // The log's lines, oldest first.
    std::vector<std::string> log()
    {
        std::vector<std::string> out;
        zlogreader r{};
        if (log_reader_start(doc_, &r) == 0)
            return out;
        static char text[4097];
        while (log_reader_next(&r, text) != 0)
            out.emplace_back(text);
        return out;
    }

    zview_tag view_;
};

TEST_F(LogPurgeTest, TemporaryPathsAreRecognised)
{
    struct row {
        const char* path;
        int temporary;
    };
    const row rows[] = {{"TEMP", 1}, {"TEMP:SUB", 1}, {":T13", 1}, {"KEEP", 0}, {"NOSUCH", 0}, {"", 0}};
    for (const row& r : rows)
        EXPECT_EQ(itemref_text_is_temporary(r.path, static_cast<int>(std::strlen(r.path))), r.temporary) << r.path;
    EXPECT_EQ(code(), "      ");
    current_view_set(nullptr);
    EXPECT_EQ(itemref_text_is_temporary("TEMP", 4), 0);
}

TEST_F(LogPurgeTest, LinesIntoTemporarySectionsGoAndMixedLinesAreRewritten)
{
    step({{C_DELETE, "DELete (temp:sub,1.5)"}});
    step({{C_DELETE, "DELete (TEMP,1) (KEEP,2) 'Text'"}, {C_ORIGIN, "ORIgin 0,0"}});
    // With KEEP n the n-th reference stays unexamined.
    step({{C_INTERSECT, "INTersect (TEMP,1) (KEEP,2) KEEP 2"}});
    step({{C_INTERSECT, "INTersect (KEEP,1) (TEMP,2) (T13,3) KEEP 1"}});
    step({{C_MOVEPOINT, "MOVEPOINT ITEM 1, 3 TO 5,5"}});
    step({{C_MOVEPOINT, "MOVEPOINT ITEM 2"}});
    step({{C_ORIGIN, "ORIgin ITEMREF (TEMP:SUB,1)"}});
    step({{C_KEYWORD_STATEMENT, "TOLine (:O5,1.5)"}, {C_KEYWORD_STATEMENT, "TOLine (:O6,1.5)"}});
    step({{C_KEYWORD_STATEMENT, "TO HANDLE(`(:O5,1)`,2)"}});
    EXPECT_EQ(log(), (std::vector<std::string>{
                         "DELete (KEEP,2) 'Text'",
                         "ORIgin 0,0",
                         "INTersect (KEEP,2) KEEP 2",
                         "INTersect (KEEP,1) (T13,3) KEEP 1",
                         "MOVEPOINT ITEM 3 TO 5,5",
                         "TOLine (:O6,1.5)",
                     }));
    EXPECT_EQ(doc_->journal.undo_count, 5);
    // The command text of the interpreter is left as it was.
    EXPECT_EQ(code(), "      ");
}

TEST_F(LogPurgeTest, SavedValuesAndOtherLinesStay)
{
    zundostep* s = step({{C_SET, "SET A = 1"}});
    zundoline* saved = undoline_new();
    saved->saved_value = 1;
    saved->next = s->entries;
    s->entries = saved;
    step({{C_DELETE, "DELete (TEMP,1)"}});
    // A line longer than a command text is left alone.
    std::string longer = "DELete (TEMP,1) " + std::string(5000, 'A');
    step({{C_DELETE, longer}});
    zstate->cmdtext[1] = 'X';
    zstate->cmdlen = 1;
    zstate->command = C_DELETE;
    log_purge_temporary_refs(doc_);
    ASSERT_NE(doc_->journal.undo, nullptr);
    EXPECT_EQ(textblk_length(doc_->journal.undo->entries->text), static_cast<int>(longer.size()));
    EXPECT_EQ(doc_->journal.undo->next, s);
    EXPECT_EQ(s->entries, saved);
    EXPECT_EQ(zstate->cmdlen, 1);
    EXPECT_EQ(zstate->cmdtext[1], 'X');
    EXPECT_EQ(zstate->command, C_DELETE);
}

TEST_F(LogPurgeTest, NothingKeepsNamingAFreedStepOrRange)
{
    zundostep* older = step({{C_SET, "SET A = 1"}});
    zundostep* gone = step({{C_DELETE, "DELete (TEMP,1)"}});
    zundorange* r = undorange_new();
    gone->entries->new_ranges = r;
    zundojournal& j = doc_->journal;
    j.remembered = gone;
    j.last_new = r;
    j.last_section = doc_->root;
    doc_->compact_mark = gone;
    log_purge_temporary_refs(doc_);
    EXPECT_EQ(j.undo, older);
    EXPECT_EQ(j.remembered, nullptr);
    EXPECT_EQ(j.last_new, nullptr);
    EXPECT_EQ(j.last_section, nullptr);
    // The compaction still looks at the steps newer than the freed one.
    EXPECT_EQ(doc_->compact_mark, older);
}

}  // namespace
