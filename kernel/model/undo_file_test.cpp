// Tests of the undo file: what the writer puts in the file, the place codes
// the reader gives back, the loader's check of every line before the log is
// replaced, overlong lines, and the log reader's start on an empty journal.

#include "kernel/model/undo_file.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/core/parser_numbers.h"
#include "kernel/model/cmd_log.h"
#include "kernel/model/log_test_fixture.h"
#include "kernel/core/textchain.h"
#include "kernel/runtime/undo_journal.h"

namespace {

// Builds journals by hand, sends them through the undo file writer, reader and loader, and
// compares the results as plain strings. Steps and their entries are linked newest first, while
// the file and the expected values run oldest first, so the helpers reverse the order on the way
// in and on the way out. Files are written byte for byte, which lets a test choose its own line
// ends, comments and overlong lines. The tests then check place codes, physical line numbers and
// what remains of the old log after a load.
class UndoFileTest : public LogWsFileTest {
protected:
    // Appends a step of the given lines (oldest first) as the newest step.
    zundostep* step(const std::vector<std::string>& lines, zundostep** list = nullptr)
    {
        // A reference to the list head, so the push below updates the journal itself; passing the
        // redo list makes an undone step instead.
        zundostep*& head = list != nullptr ? *list : doc()->journal.undo;
        zundostep* s = undostep_new();
        for (const std::string& l : lines) {
            zundoline* e = undoline_new();
            e->command = cmdno::C_SET;
            textblk_new(l.data(), static_cast<int>(l.size()), &e->text);
            // Each line goes in front of the older ones: {"SET A = 1", "SET B = 2"} ends up as B,
            // then A.
            e->next = s->entries;
            s->entries = e;
        }
        s->next = head;
        head = s;
        return s;
    }
    std::string slurp(const std::string& p)
    {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void put(const std::string& p, const std::string& text)
    {
        // Binary mode keeps "\r\n" and "\n" exactly as the case spells them.
        std::ofstream out(p, std::ios::binary);
        out << text;
    }
    // (place, text) of every line the reader gives.
    std::vector<std::pair<int, std::string>> read_all(const std::string& p, int* last = nullptr)
    {
        std::vector<std::pair<int, std::string>> out;
        FILE* f = std::fopen(p.c_str(), "r");
        int32_t line = 0;
        int place = 0;
        static char text[4097];
        int got;
        while ((got = undo_file_read(f, &line, text, &place)) == 1)
            out.emplace_back(place, text);
        if (last != nullptr)
            *last = got < 0 ? -line : line;
        std::fclose(f);
        return out;
    }
    // The log as text, steps and lines both oldest first; inserting at the front undoes the
    // newest-first links.
    std::vector<std::vector<std::string>> steps()
    {
        std::vector<std::vector<std::string>> out;
        for (zundostep* s = doc()->journal.undo; s != nullptr; s = s->next) {
            std::vector<std::string> lines;
            for (zundoline* e = s->entries; e != nullptr; e = e->next) {
                char t[4097];
                int32_t n = 0;
                textblk_get_len(e->text, t, &n);
                lines.insert(lines.begin(), std::string(t, static_cast<size_t>(n)));
            }
            out.insert(out.begin(), lines);
        }
        return out;
    }
};

TEST_F(UndoFileTest, TwoStepsAreWrittenAndReadBackWithTheirPlaces)
{
    zundostep* first = step({"SET A = 1", "SET B = 2"});
    step({"SET C = 3"});
    // A saved-value entry opens its step but writes no line.
    zundoline* saved = undoline_new();
    saved->saved_value = 1;
    // The first step now has three entries but only two with text, which is why the journal and
    // the file give different places below.
    saved->next = first->entries;
    first->entries = saved;
    const std::string p = path("LOG.UND");
    ASSERT_EQ(undo_file_write(doc(), p.c_str()), 1);
    EXPECT_EQ(slurp(p), "!BEGINUNDO\nSET A = 1\nSET B = 2\n!BEGINUNDO\nSET C = 3\n!EOF\n");
    EXPECT_EQ(read_all(p), (std::vector<std::pair<int, std::string>>{
                               {LOG_FIRST, "SET A = 1"}, {LOG_LAST, "SET B = 2"}, {LOG_ONLY, "SET C = 3"}}));
    zlogreader r;
    ASSERT_EQ(log_reader_start(doc(), &r), 1);
    // Read from the journal, the first step has three places, FIRST, MIDDLE and LAST; in the file
    // "SET B = 2" is already LAST, since the entry without text left no line there.
    EXPECT_EQ(log_reader_next(&r, nullptr), LOG_FIRST);
    EXPECT_EQ(log_reader_next(&r, nullptr), LOG_MIDDLE);
    EXPECT_EQ(log_reader_next(&r, nullptr), LOG_LAST);
    EXPECT_EQ(log_reader_next(&r, nullptr), LOG_ONLY);
    EXPECT_EQ(log_reader_next(&r, nullptr), LOG_END);
}

// A line with no "!BEGINUNDO" before it can only be MIDDLE or LAST. In the first case "SET A = 1"
// is followed by another command, so it is MIDDLE; "SET B = 2" is followed by a step mark, so it
// is LAST.
TEST_F(UndoFileTest, PlacesOfLinesOutsideAnyStep)
{
    const std::string p = path("X.UND");
    struct Case {
        std::string text;
        std::vector<std::pair<int, std::string>> lines;
    } const cases[] = {
        {"SET A = 1\nSET B = 2\n!BEGINUNDO\nSET C = 3\n",
         {{LOG_MIDDLE, "SET A = 1"}, {LOG_LAST, "SET B = 2"}, {LOG_ONLY, "SET C = 3"}}},
        {"SET A = 1\n!EOF\n", {{LOG_LAST, "SET A = 1"}}},
        // Comments and empty lines between the lines of a step are passed over.
        {"!BEGINUNDO\r\nSET A = 1\r\n! note\r\n\r\nSET B = 2\r\n", {{LOG_FIRST, "SET A = 1"}, {LOG_LAST, "SET B = 2"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        put(p, c.text);
        EXPECT_EQ(read_all(p), c.lines) << c.text;
    }
}

TEST_F(UndoFileTest, LoadReplacesTheLogOnlyWhenEveryLinePasses)
{
    step({"SET OLD = 1"});
    // An undone step, so that the successful load further down can show that redo steps are
    // dropped as well.
    step({"SET UNDONE = 1"}, &doc()->journal.redo);
    doc()->journal.redo_count = 1;
    const std::string p = path("GET.UND");
    put(p, "SET A = 1\n!BEGINUNDO\nSET B = 2\n! note\n\nSET C = 3\nNOSUCHWORD 1\n!EOF\n");
    int32_t failing = 0;
    EXPECT_EQ(undo_file_load(doc(), p.c_str(), &failing), 2);
    EXPECT_EQ(failing, 7);
    EXPECT_EQ(steps(), (std::vector<std::vector<std::string>>{{"SET OLD = 1"}}));
    // Six blanks are the cleared message code: the loader puts back the code it found, so the
    // parse failure leaves no trace.
    EXPECT_EQ(code(), "      ");

    put(p, "SET A = 1\n!BEGINUNDO\nSET B = 2\n! note\n\nSET C = 3\n!BEGINUNDO\nSET D = 4\n!EOF\n");
    // Set to nonzero first, so that the zeros checked after the load prove a reset.
    doc()->journal.undo_count = 1;
    doc()->journal.step_open = 1;
    EXPECT_EQ(undo_file_load(doc(), p.c_str(), &failing), 1);
    // "SET A = 1" has no mark before it but still gets a step of its own, because the undo list is
    // empty when the first line is entered.
    EXPECT_EQ(steps(), (std::vector<std::vector<std::string>>{{"SET A = 1"}, {"SET B = 2", "SET C = 3"}, {"SET D = 4"}}));
    EXPECT_EQ(doc()->journal.redo, nullptr);
    EXPECT_EQ(doc()->journal.undo_count, 0);
    EXPECT_EQ(doc()->journal.step_open, 0);
    // The head of the head step is the newest line, "SET D = 4"; its command code comes from
    // classifying the text again during the load.
    EXPECT_EQ(doc()->journal.undo->entries->command, cmdno::C_SET);
    EXPECT_EQ(doc()->journal.undo->entries->loaded, 1);

    EXPECT_EQ(undo_file_load(doc(), path("NONE.UND").c_str(), &failing), 0);
}

TEST_F(UndoFileTest, AnOverlongLineFailsTheLoadWithItsNumber)
{
    step({"SET OLD = 1"});
    const std::string p = path("LONG.UND");
    // The third line has 9 characters before the x's and a closing quote, 4,110 in all, which is
    // over the limit of 4,095.
    put(p, "!BEGINUNDO\nSET A = 1\nSET B = '" + std::string(4100, 'x') + "'\nSET C = 1\n");
    int last = 0;
    // Only "SET A = 1" comes back; the reader stops at the long line and never reaches "SET C =
    // 1".
    EXPECT_EQ(read_all(p, &last).size(), 1u);
    EXPECT_EQ(last, -3);
    int32_t failing = 0;
    EXPECT_EQ(undo_file_load(doc(), p.c_str(), &failing), 2);
    EXPECT_EQ(failing, 3);
    EXPECT_EQ(steps(), (std::vector<std::vector<std::string>>{{"SET OLD = 1"}}));
}

TEST_F(UndoFileTest, WriteFailuresGiveZero)
{
    // An empty log leaves the file empty.
    const std::string p = path("EMPTY.UND");
    // The file is created before the log is looked at, so it exists with no content although the
    // result is 0.
    EXPECT_EQ(undo_file_write(doc(), p.c_str()), 0);
    EXPECT_EQ(slurp(p), "");
    // From here the log has a line, so the zeros below come from the file and not from an empty
    // log.
    step({"SET A = 1"});
    EXPECT_EQ(undo_file_write(doc(), path("NO/SUCH/DIR.UND").c_str()), 0);
    // A device that takes nothing: the flush fails.
    EXPECT_EQ(undo_file_write(doc(), "/dev/full"), 0);
}

TEST_F(UndoFileTest, AnEmptyJournalWithUndoneLinesIsALogAtItsEnd)
{
    zlogreader r;
    EXPECT_EQ(log_reader_start(doc(), &r), 0);
    step({"SET UNDONE = 1"}, &doc()->journal.redo);
    // An undone step alone is enough for the reader to start, but it gives no lines; with both
    // lists empty the start itself returns 0.
    ASSERT_EQ(log_reader_start(doc(), &r), 1);
    EXPECT_EQ(log_reader_next(&r, nullptr), LOG_END);
}

}  // namespace
