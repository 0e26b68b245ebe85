// Tests of the command-log compaction: runs of moves and of attribute
// changes on the same items become one step, the rules that end or refuse a
// run, the compaction mark, and the option parsers of the lines.

#include "kernel/model/log_compact.h"

#include <string>
#include <vector>

#include "kernel/files/files_test_fixture.h"
#include "kernel/model/log_test_fixture.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/lang/token_tables.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/core/textchain.h"

using namespace cmdno;

namespace {

// Checks the compaction by writing steps straight into a document's journal, running log_compact
// and comparing the whole log as text. Steps are built without executing any command, so a test
// decides freely how many lines a step has and which command code each line carries. The log is
// read back oldest first, which lets expected results stand in the order in which the steps were
// added. The last two tests call the line parsers directly and need no journal entries.
class LogCompactTest : public LogWsFileTest {
protected:
    // Adds a step of the given lines (command code, text).
    void step(const std::vector<std::pair<int, std::string>>& lines)
    {
        zundojournal& j = doc()->journal;
        zundostep* s = undostep_new();
        // Steps go to the head of the journal and lines to the head of their step, the
        // newest-first order that log_compact's walk reverses.
        s->next = j.undo;
        j.undo = s;
        ++j.undo_count;
        for (const auto& l : lines) {
            zundoline* e = undoline_new();
            textblk_new(l.second.data(), static_cast<int>(l.second.size()), &e->text);
            e->command = l.first;
            e->next = s->entries;
            s->entries = e;
        }
    }
    void moves(const std::vector<std::string>& texts)
    {
        for (const auto& t : texts)
            step({{C_TRANSFORM, t}});
    }
    // The log, oldest step first, lines of a step joined by " | ".
    std::vector<std::string> log()
    {
        std::vector<std::string> out;
        for (zundostep* s = doc()->journal.undo; s != nullptr; s = s->next) {
            std::string joined;
            for (zundoline* e = s->entries; e != nullptr; e = e->next) {
                char t[4096];
                int32_t n = 0;
                textblk_get_len(e->text, t, &n);
                // Lines come newest first, so each is put in front of those already joined.
                joined = std::string(t, static_cast<size_t>(n)) + (joined.empty() ? "" : " | ") + joined;
            }
            out.insert(out.begin(), joined);
        }
        return out;
    }
};

using Log = std::vector<std::string>;

TEST_F(LogCompactTest, ConsecutiveMovesOfTheSameItemsBecomeOneStepWithTheSum)
{
    moves({"TRAnsform (A,1) BY 1 2", "TRAnsform (A,1) BY 3 4", "TRAnsform (A,1) BY 0.5 0"});
    EXPECT_EQ(log_compact(doc()), 1);
    EXPECT_EQ(code(), "      ");
    // The sums are 1 + 3 + 0.5 and 2 + 4 + 0. Two blanks follow BY because the old text is cut
    // right before its first value and the new values begin with a blank.
    EXPECT_EQ(log(), (Log{"TRAnsform (A,1) BY  4.5000*#M 6.0000*#M"}));
    EXPECT_EQ(doc()->journal.undo_count, 1);
    EXPECT_EQ(doc()->compact_mark, doc()->journal.undo);
}

TEST_F(LogCompactTest, AnInchDesignWritesTheInchMarkAndOtherItemsEndTheRun)
{
    doc()->unit = 25.4f;
    // The unit is not 1, hence #I. GROUP does not stop the run, and it disappears because
    // everything from the first value on is rewritten.
    moves({"TRAnsform (A,1) BY 1 1 GROUP", "TRAnsform (A,1) BY 1 1", "TRAnsform (B,2) BY 1 1"});
    EXPECT_EQ(log_compact(doc()), 1);
    EXPECT_EQ(log(), (Log{"TRAnsform (A,1) BY  2.0000*#I 2.0000*#I", "TRAnsform (B,2) BY 1 1"}));
}

TEST_F(LogCompactTest, PolarMovesMergeOnlyWithinTheAngleTolerance)
{
    // The angles differ by 0.004, within the tolerance of 0.005. The lengths add up to 5 and the
    // first line's angle is the one written.
    moves({"TRAnsform (A,1) BYANGLE 30 BYLENGTH 2", "TRAnsform (A,1) BYANGLE 30.004 BYLENGTH 3"});
    EXPECT_EQ(log_compact(doc()), 1);
    EXPECT_EQ(log(), (Log{"TRAnsform (A,1)  BYANGLE 30.0000 BYLENGTH 5.0000*#M"}));

    undo_history_clear(doc(), &doc()->journal);
    // Without a mark the next walk starts at the oldest of the new steps.
    doc()->compact_mark = nullptr;
    // The second line neither continues the run nor starts one: the third
    // has nothing to join.
    moves({"TRAnsform (A,1) BYANGLE 30 BYLENGTH 2", "TRAnsform (A,1) BYANGLE 30.01 BYLENGTH 3",
           "TRAnsform (A,1) BYANGLE 30.01 BYLENGTH 1"});
    EXPECT_EQ(log_compact(doc()), 0);
    EXPECT_EQ(log().size(), 3u);
}

TEST_F(LogCompactTest, AChangeOfFormEndsTheRunAndStartsNone)
{
    // The second line ends the BY run without opening one, so the third opens a run alone and
    // finds no partner.
    moves({"TRAnsform (A,1) BY 1 0", "TRAnsform (A,1) BYANGLE 0 BYLENGTH 1", "TRAnsform (A,1) BYANGLE 0 BYLENGTH 1"});
    EXPECT_EQ(log_compact(doc()), 0);
    EXPECT_EQ(log().size(), 3u);
}

TEST_F(LogCompactTest, AStepOfTwoLinesIsNoPartOfARunAndEndsTheOneBeforeIt)
{
    moves({"TRAnsform (A,1) BY 1 0", "TRAnsform (A,1) BY 1 0"});
    // The first line of this step ends the run, which is merged up to here; the single move added
    // afterwards stays alone.
    step({{C_TRANSFORM, "TRAnsform (A,1) BY 1 0"}, {C_TRANSFORM, "TRAnsform (A,1) BY 1 0"}});
    moves({"TRAnsform (A,1) BY 1 0"});
    EXPECT_EQ(log_compact(doc()), 1);
    EXPECT_EQ(log(), (Log{"TRAnsform (A,1) BY  2.0000*#M 0.0000*#M",
                          "TRAnsform (A,1) BY 1 0 | TRAnsform (A,1) BY 1 0", "TRAnsform (A,1) BY 1 0"}));
}

TEST_F(LogCompactTest, LinesThatWouldNotReplayTheSameJoinNoRun)
{
    // Words before the values (a rotation) would be replayed once for the
    // merged step; lines that name no items could move anything.
    const std::vector<std::vector<std::string>> cases = {
        {"TRAnsform (S,1) ROTate 90 BY 1 0", "TRAnsform (S,1) ROTate 90 BY 1 0"},
        {"TRAnsform (S,1) BY 1 0", "TRAnsform (S,1) ROTate 90 BY 1 0"},
        {"TRAnsform BY 1 0", "TRAnsform BY 1 0"},
    };
    // In the first case ROTate and 90 are two skipped words, which takes both lines out of any
    // run; in the second the open run is ended with only one line in it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0] + " / " + c[1]);
        undo_history_clear(doc(), &doc()->journal);
        doc()->compact_mark = nullptr;
        moves(c);
        EXPECT_EQ(log_compact(doc()), 0);
        EXPECT_EQ(log(), c);
    }
    undo_history_clear(doc(), &doc()->journal);
    doc()->compact_mark = nullptr;
    // Neither a point group nor a parenthesised word follows the command, so the item part is
    // empty.
    step({{C_MOVELASSO, "MOVELASSO BY 1 0"}});
    step({{C_MOVELASSO, "MOVELASSO BY 1 0"}});
    EXPECT_EQ(log_compact(doc()), 0);
}

TEST_F(LogCompactTest, AMergeWhoseLineWouldPassTheTextLimitIsSkipped)
{
    std::string items;
    // The loop ends at 679 items of 6 characters, 4074 in all, and the line has 4090. Merged it
    // would have 4107, over the limit of 4095, so both lines stay and the walk goes on to the
    // (B,1) pair.
    while (items.size() < 4070)
        items += " (A,1)";
    const std::string line = "TRAnsform" + items + " BY 1 2";
    ASSERT_LE(line.size(), 4095u);
    moves({line, line, "TRAnsform (B,1) BY 1 0", "TRAnsform (B,1) BY 1 0"});
    EXPECT_EQ(log_compact(doc()), 1);
    EXPECT_EQ(log(), (Log{line, line, "TRAnsform (B,1) BY  2.0000*#M 0.0000*#M"}));
}

TEST_F(LogCompactTest, ChangesOfTheSameItemsCombineTheirOptions)
{
    step({{C_CHANGE, "CHAnge (A,1) TO LEFt"}});
    step({{C_CHANGE, "CHAnge (A,1) TO RIGht"}});
    EXPECT_EQ(log_compact(doc()), 1);
    EXPECT_EQ(log(), (Log{"CHAnge (A,1) TO RIGht"}));

    undo_history_clear(doc(), &doc()->journal);
    doc()->compact_mark = nullptr;
    step({{C_CHANGE, "CHAnge (A,1) TO COLor 3 LEFt"}});
    step({{C_CHANGE, "CHAnge (A,1) TO RIGht COLor 4"}});
    // WINdow is refused and ends the run. Until then RIGht has replaced LEFt, and COLor has taken
    // the value 4 in its old first place.
    step({{C_CHANGE, "CHAnge (A,1) TO WINdow 1"}});
    EXPECT_EQ(log_compact(doc()), 1);
    EXPECT_EQ(log(), (Log{"CHAnge (A,1) TO COLor 4 RIGht", "CHAnge (A,1) TO WINdow 1"}));
}

TEST_F(LogCompactTest, RunsAreNotMergedAcrossTheMarkOfAnEarlierCompaction)
{
    moves({"TRAnsform (A,1) BY 1 0", "TRAnsform (A,1) BY 1 0"});
    EXPECT_EQ(log_compact(doc()), 1);
    // These steps name the same items as the merged one, but the second call starts behind the
    // mark and joins only the new pair: 1 + 2 gives 3.
    moves({"TRAnsform (A,1) BY 1 0", "TRAnsform (A,1) BY 2 0"});
    EXPECT_EQ(log_compact(doc()), 1);
    EXPECT_EQ(log(), (Log{"TRAnsform (A,1) BY  2.0000*#M 0.0000*#M", "TRAnsform (A,1) BY  3.0000*#M 0.0000*#M"}));
    EXPECT_EQ(log_compact(doc()), 0);
}

TEST_F(LogCompactTest, AGeomtoolLineRecordedAsAMoveTakesTheGeomtoolCode)
{
    // The helper records both lines as C_TRANSFORM; log_compact corrects the code while reading
    // them and merges nothing.
    moves({"GEOMTOOL (A,1) BY 1 0", "GEOMTOOL (A,1) BY 1 0"});
    EXPECT_EQ(log_compact(doc()), 0);
    EXPECT_EQ(doc()->journal.undo->entries->command, C_GEOMTOOL);
    EXPECT_EQ(log().size(), 2u);
}

TEST_F(LogCompactTest, ItemPartsOfLines)
{
    struct Case {
        const char* line;
        const char* part;
    };
    // StartPoint qualifies because only its first six letters are compared. With point groups the
    // part includes the command word, with a plain list it holds the items alone.
    const Case cases[] = {
        {"TRAnsform (A,1) (B,2) BY 1 2", "(A,1) (B,2)"},
        {"TRAnsform BY 1 2", ""},
        {"MOVELASSO StartPoint (1,2) (3,4) ENDPT (5,6) BY 1 1", "MOVELASSO StartPoint (1,2) (3,4) ENDPT (5,6)"},
        {"MOVELASSO (A,1) BY 1 1", "(A,1)"},
    };
    for (const Case& c : cases) {
        char part[4096];
        int after = logline_item_part(c.line, part);
        EXPECT_STREQ(part, c.part) << c.line;
        EXPECT_EQ(after == 0, c.part[0] == '\0') << c.line;
    }
}

TEST_F(LogCompactTest, MoveValuesMustBeCompleteAndEvaluate)
{
    struct Case {
        const char* text;
        int ok;
    };
    // BY 1 is complete with dy 0, while BYANGLE lacks its length. 1+ fails in the evaluation, A(1)
    // is refused before it, and ITEMS passes because this parser does not report skipped words.
    const Case cases[] = {
        {"BY 1 2", 1},           {"BY 1", 1},      {"BYANGLE 10 BYLENGTH 2", 1}, {"BYANGLE 10", 0},
        {"BY 1 2 EXTRA", 0},     {"BY 1+ 2", 0},   {"BY A(1) 2", 0},             {"BY (1+1) 2", 1},
        {"BY 1 2 GROUP", 1},     {"ITEMS BY 1 2", 1},
    };
    for (const Case& c : cases) {
        int fv, ap, lp;
        float dx, dy, an, len;
        EXPECT_EQ(move_line_parse(c.text, 0, &fv, &dx, &dy, &ap, &an, &lp, &len), c.ok) << c.text;
        // A failed evaluation must leave no message code behind.
        EXPECT_EQ(code(), "      ") << c.text;
    }
}

}  // namespace
