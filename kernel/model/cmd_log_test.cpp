// Tests of the rebuild of a document's command log from a workspace file:
// accepted lines land in the steps their place codes name, a line whose fault
// is an option word the command does not know is repaired, one that cannot be
// repaired is dropped and reported, a file without stored commands gives 0,
// and nothing a stored line names is run.

#include "kernel/model/cmd_log.h"

#include <string>
#include <utility>
#include <vector>

#include "kernel/files/cmd_store.h"
#include "kernel/files/files_test_fixture.h"
#include "kernel/model/log_test_fixture.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/token_tables.h"
#include "kernel/runtime/messages.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/core/textchain.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

using Lines = std::vector<std::pair<int, std::string>>;

// Writes small workspace files with chosen stored commands, rebuilds the document's log from them
// and compares the journal with the expected steps. file_with() makes the file and leaves it open
// in ws_, restore() runs the rebuild on it, and steps() and commands() turn the linked journal
// into vectors, oldest first. ProgramLinesTest builds on this class for the program lines, a
// second list in the same journal that is filled from use lines or from a program file.
class LogRestoreTest : public LogWsFileTest {
protected:

    // Writes a workspace whose stored commands are the given lines (place
    // code, text) and opens it for reading; with `with_part` false the file
    // has no stored-command part.
    zwsfile* file_with(const Lines& lines, bool with_part = true)
    {
        std::string p = path("LOG.KVD");
        std::remove(p.c_str());
        zwsfile* ws = with_part ? create(p, 0, WS_DESIGN_PARTS)
                                : create(p, 0, {WSPART_STREAM, WSPART_SECTIONS, WSPART_INCLUDES, WSPART_VARIABLES, WSPART_IMAGES});
        if (with_part) {
            cmdpart_begin(ws);
            for (const auto& l : lines)
                cmdline_write(ws, l.first, l.second.c_str());
            cmdpart_end(ws);
        }
        wsfile_close(&ws);
        // A test may ask for several files, as the loop over the repair cases does, so the reader
        // of the one before is closed before ws_ is overwritten.
        if (ws_ != nullptr)
            wsfile_close(&ws_);
        ws_ = open_read(p);
        return ws_;
    }

    // Gives the result of the rebuild as the tests below pin it down: 1 when the lines are
    // accepted, 2 when the first failing line is dropped and 3 when it is repaired.
    int restore(const Lines& lines, std::string* message = nullptr)
    {
        zwsfile* ws = file_with(lines);
        char text[132];
        std::strcpy(text, "untouched");
        int r = log_restore_from_workspace(doc(), ws, text);
        if (message != nullptr)
            *message = text;
        return r;
    }

    // The log as steps, oldest first, each its lines oldest first.
    std::vector<std::vector<std::string>> steps()
    {
        std::vector<std::vector<std::string>> out;
        for (zundostep* s = doc()->journal.undo; s != nullptr; s = s->next) {
            std::vector<std::string> lines;
            for (zundoline* e = s->entries; e != nullptr; e = e->next) {
                char t[CMDLINE_MAX + 1];
                int32_t n = 0;
                textblk_get_len(e->text, t, &n);
                // The journal links the newest step and the newest line first, so inserting at the
                // front turns both into reading order.
                lines.insert(lines.begin(), std::string(t, static_cast<size_t>(n)));
            }
            out.insert(out.begin(), lines);
        }
        return out;
    }
    std::vector<int> commands()
    {
        std::vector<int> out;
        for (zundostep* s = doc()->journal.undo; s != nullptr; s = s->next)
            for (zundoline* e = s->entries; e != nullptr; e = e->next)
                out.insert(out.begin(), e->command);
        return out;
    }
    static int cmd(const char* word)
    {
        // The word is laid over ten blanks, so TSIZE is looked up with five trailing blanks. It
        // must not be longer than ten characters, or the copy runs over the closing null.
        char w[11] = "          ";
        std::memcpy(w, word, std::strlen(word));
        return command_find(w);
    }
};

TEST_F(LogRestoreTest, AcceptedLinesAreEnteredIntoTheStepsTheirPlaceCodesName)
{
    // Values other than 0 are set first, so the zeros checked at the end prove that the rebuild
    // resets them.
    doc()->journal.undo_count = 5;
    doc()->journal.step_open = 1;
    std::string message;
    ASSERT_EQ(restore({{LOG_ONLY, "CLEar"}, {LOG_FIRST, "ASIZE 2.5"}, {LOG_MIDDLE, "TSIZE 2"}, {LOG_LAST, "CLEar"},
                       {LOG_ONLY, "DSIZE 3"}},
                      &message),
              1);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(steps(), (std::vector<std::vector<std::string>>{
                           {"CLEar"}, {"ASIZE 2.5", "TSIZE 2", "CLEar"}, {"DSIZE 3"}}));
    EXPECT_EQ(commands(), (std::vector<int>{cmd("CLEAR"), cmd("ASIZE"), cmd("TSIZE"), cmd("CLEAR"), cmd("DSIZE")}));
    EXPECT_EQ(doc()->journal.undo_count, 0);
    EXPECT_EQ(doc()->journal.step_open, 0);
}

TEST_F(LogRestoreTest, AFileWithoutStoredCommandsGivesZeroAndAnEmptyLog)
{
    // The document starts closed, and the rebuild opens it although it finds no commands.
    doc()->open = 0;
    zwsfile* ws = file_with({}, false);
    char text[132] = "untouched";
    EXPECT_EQ(log_restore_from_workspace(doc(), ws, text), 0);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(doc()->journal.undo, nullptr);
    EXPECT_EQ(doc()->open, 1);
    EXPECT_STREQ(text, "untouched");
}

// Without a log the user fonts are compacted once the table reaches its
// fortieth entry; a smaller table is left as it is.
TEST_F(LogRestoreTest, AFileWithoutStoredCommandsCompactsAFullFontTable)
{
    doc()->root = section_node_new("");
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    it->line = 100;
    it->type = 79;
    zitem* kept = it;
    itemtree_insert_item(doc(), &it, doc()->root);
    var_define(doc(), "TYPES.");
    auto font = [&](int n, int code) {
        const std::string f = "TYPES.F" + std::to_string(n) + ".";
        var_define(doc(), f.c_str());
        var_set_real(doc(), (f + "TCODE").c_str(), static_cast<float>(code));
        var_set_string(doc(), (f + "WNAME$").c_str(), ("font" + std::to_string(n) + ".ttf").c_str());
    };
    // Font n gets code 40 + n, so the text of type 79 uses font 39, the last one of this loop.
    for (int n = 1; n <= 39; ++n) font(n, 40 + n);
    char text[132] = "";
    zwsfile* ws = file_with({}, false);
    EXPECT_EQ(log_restore_from_workspace(doc(), ws, text), 0);
    EXPECT_EQ(kept->type, 79);
    font(40, 80);
    EXPECT_EQ(log_restore_from_workspace(doc(), ws, text), 0);
    // The fortieth entry sets off the compaction. Font 39 is the one in use; it moves to F1 with
    // code 41, and the item's type follows from 79 to 41 so that the text keeps its font.
    EXPECT_EQ(kept->type, 41);
    float v = 0;
    EXPECT_EQ(var_get_real(doc(), "TYPES.F1.TCODE", &v), 1);
    EXPECT_EQ(v, 41.0f);
    EXPECT_FALSE(var_exists(doc(), "TYPES.F2."));
    EXPECT_EQ(code(), "      ");
    itemtree_free(&doc()->root);
    ruletypes_table_free(doc());
}

// An unknown word goes together with the values after it: LAYer takes its 3 along, and NOSUCH both
// the quoted 'a b' and the 4. EXTGAP 1 stands before the fault and stays.
TEST_F(LogRestoreTest, AnUnknownOptionWordIsRemovedAndTheLineKept)
{
    struct Case {
        const char* stored;
        const char* kept;
    };
    const Case cases[] = {
        {"CLEar 5", "CLEar"},
        {"ASIZE 2.5 LAYer 3", "ASIZE 2.5"},
        {"DSIZE 2 EXTGAP 1 NOSUCH 'a b' 4", "DSIZE 2 EXTGAP 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        undo_history_clear(doc(), &doc()->journal);
        std::string message;
        // XYZZY is dropped later in the same file, but the result stays 3, because the first
        // failing line, the repaired one, decides it.
        ASSERT_EQ(restore({{LOG_ONLY, "TSIZE 2"}, {LOG_ONLY, c.stored}, {LOG_ONLY, "XYZZY"}}, &message), 3);
        EXPECT_EQ(code(), "      ");
        EXPECT_EQ(steps(), (std::vector<std::vector<std::string>>{{"TSIZE 2"}, {c.kept}}));
        // The message quotes the first failing line as it was stored.
        const std::string quoted = std::string(" - \"") + c.stored + "\"";
        // The length is checked first, as the unsigned difference below would wrap for a shorter
        // message. Just the tail is compared, so the wording in front of it does not matter.
        ASSERT_GE(message.size(), quoted.size());
        EXPECT_EQ(message.substr(message.size() - quoted.size()), quoted);
    }
}

TEST_F(LogRestoreTest, AnOptionWordFollowedByAKnownOptionKeepsThatOption)
{
    std::string message;
    // The cut runs from BOGUS up to EXTGAP, taking the 4 and the double blank, and one blank is
    // left between the parts.
    ASSERT_EQ(restore({{LOG_ONLY, "DSIZE 2 BOGUS 4  EXTGAP 1"}}, &message), 3);
    EXPECT_EQ(steps(), (std::vector<std::vector<std::string>>{{"DSIZE 2 EXTGAP 1"}}));
}

TEST_F(LogRestoreTest, ALineThatCannotBeRepairedIsDroppedAndReported)
{
    std::string message;
    // The second failing line does not change the result or the message.
    ASSERT_EQ(restore({{LOG_ONLY, "CLEar"}, {LOG_ONLY, "XYZZY 1 2"}, {LOG_ONLY, "CLEar 5"}, {LOG_ONLY, "ASIZE"}},
                      &message),
              2);
    EXPECT_EQ(code(), "      ");
    // The second CLEar is the repaired "CLEar 5". XYZZY is no command and ASIZE lacks its value,
    // so neither has an unknown option to cut and both are dropped.
    EXPECT_EQ(steps(), (std::vector<std::vector<std::string>>{{"CLEar"}, {"CLEar"}}));
    const std::string quoted = " - \"XYZZY 1 2\"";
    ASSERT_GE(message.size(), quoted.size());
    EXPECT_EQ(message.substr(message.size() - quoted.size()), quoted);
}

TEST_F(LogRestoreTest, ADroppedFirstLineLeavesTheRestOfItsStepAStepOfItsOwn)
{
    // With the first line of its step gone, CLEar has to open the step itself; were it simply
    // appended, it would end up in the step of TSIZE 2.
    ASSERT_EQ(restore({{LOG_ONLY, "TSIZE 2"}, {LOG_FIRST, "XYZZY"}, {LOG_MIDDLE, "CLEar"}, {LOG_LAST, "DSIZE 2"}}),
              2);
    EXPECT_EQ(steps(), (std::vector<std::vector<std::string>>{{"TSIZE 2"}, {"CLEar", "DSIZE 2"}}));
}

TEST_F(LogRestoreTest, TheRestoredLogIsCompacted)
{
    doc()->compact_mark = doc()->journal.undo;
    // The two transforms of (A,1) are merged into one by adding their offsets, 1 + 3 = 4 and 2 + 4
    // = 6, which leaves two steps from three lines.
    ASSERT_EQ(restore({{LOG_ONLY, "TRAnsform (A,1) BY 1 2"}, {LOG_ONLY, "TRAnsform (A,1) BY 3 4"}, {LOG_ONLY, "CLEar"}}), 1);
    EXPECT_EQ(steps(), (std::vector<std::vector<std::string>>{{"TRAnsform (A,1) BY  4.0000*#M 6.0000*#M"}, {"CLEar"}}));
    EXPECT_EQ(doc()->compact_mark, doc()->journal.undo);
}

TEST_F(LogRestoreTest, AStepOpenedByASavedValueIsStoredAndRestoredAsOneStep)
{
    // A step of a saved value (no text) followed by three command lines.
    zundojournal& j = doc()->journal;
    zundostep* s = undostep_new();
    j.undo = s;
    zundoline* saved = undoline_new();
    saved->saved_value = 1;
    s->entries = saved;
    for (const char* t : {"TSIZE 2", "ASIZE 3", "DSIZE 4"}) {
        zundoline* e = undoline_new();
        textblk_new(t, static_cast<int>(std::strlen(t)), &e->text);
        e->command = cmd(std::string(t).substr(0, 5).c_str());
        e->next = s->entries;
        s->entries = e;
    }
    const std::string p = path("SAVED.KVD");
    zwsfile* ws = create(p, 0, WS_DESIGN_PARTS);
    ASSERT_EQ(stored_commands_write(doc(), ws), 1);
    wsfile_close(&ws);
    if (ws_ != nullptr)
        wsfile_close(&ws_);
    ws_ = open_read(p);
    ASSERT_EQ(cmdpart_seek(ws_), 1);
    static char text[CMDLINE_MAX + 1];
    std::vector<int> kinds;
    for (int k; (k = cmdline_read(ws_, text)) != 0;)
        kinds.push_back(k);
    // The saved value has no text to store, so LOG_FIRST falls to TSIZE 2. Were the place codes
    // counted over all four entries, the file would hold a step without a first line.
    EXPECT_EQ(kinds, (std::vector<int>{LOG_FIRST, LOG_MIDDLE, LOG_LAST}));
    // The log is emptied so that the steps checked below can come from the file alone. The reader
    // already stands past the last line; the rebuild has to find the start of the commands itself.
    undo_history_clear(doc(), &j);
    char message[132] = "";
    ASSERT_EQ(log_restore_from_workspace(doc(), ws_, message), 1);
    EXPECT_EQ(steps(), (std::vector<std::vector<std::string>>{{"TSIZE 2", "ASIZE 3", "DSIZE 4"}}));
}

TEST_F(LogRestoreTest, StoredFileCommandsAreParsedButNeverRun)
{
    write_bytes(path("VICTIM.TXT"), {'k', 'e', 'e', 'p'});
    // RUN.CMD names the same file in an UNSave of its own, so the check on the bytes of VICTIM.TXT
    // bears on the EXEcute line as well as on the stored UNSave.
    write_bytes(path("RUN.CMD"), {'U', 'N', 'S', 'a', 'v', 'e', ' ', 'V', 'I', 'C', 'T', 'I', 'M', '.', 'T', 'X', 'T', '\n'});
    const std::string victim = path("VICTIM.TXT"), out = path("OUT.KVD"), run = path("RUN.CMD");
    zstate->command = cmd("TSIZE");
    ASSERT_EQ(restore({{LOG_ONLY, "UNSave '" + victim + "'"},
                       {LOG_ONLY, "SAVe '" + out + "'"},
                       {LOG_ONLY, "EXEcute '" + run + "'"}}),
              1);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(commands(), (std::vector<int>{cmd("UNSAVE"), cmd("SAVE"), cmd("EXECUTE")}));
    EXPECT_EQ(read_bytes(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(read_bytes(out).empty());
    EXPECT_EQ(zstate->replay_mode, 0);
    // The statement being run keeps its command.
    EXPECT_EQ(zstate->command, cmd("TSIZE"));
}

}  // namespace
namespace {

class ProgramLinesTest : public LogRestoreTest {
protected:
    void TearDown() override
    {
        doc_program_lines_free(doc());
        LogRestoreTest::TearDown();
    }
    // A workspace whose use lines are the given statements (none: no part).
    zwsfile* file_with_uses(const std::vector<std::string>& uses)
    {
        std::string p = path("USE.KVD");
        std::remove(p.c_str());
        zwsfile* ws = create(p, 0, WS_DESIGN_PARTS);
        // Without use lines the part is not even begun, which is what makes the load turn to the
        // program file.
        if (!uses.empty()) {
            usepart_begin(ws);
            for (const auto& u : uses)
                useline_write(ws, u.c_str());
            usepart_end(ws);
        }
        wsfile_close(&ws);
        if (ws_ != nullptr)
            wsfile_close(&ws_);
        ws_ = open_read(p);
        return ws_;
    }
    std::vector<std::string> program()
    {
        // Unlike the undo steps, program lines are linked oldest first, so they are appended as
        // they come.
        std::vector<std::string> out;
        for (auto* p = static_cast<zprogline*>(doc()->journal.program_lines); p != nullptr; p = p->next) {
            char t[CMDLINE_MAX + 1];
            int32_t n = 0;
            textblk_get_len(p->text, t, &n);
            out.emplace_back(t, static_cast<size_t>(n));
        }
        return out;
    }
    void write_text(const char* name, const std::string& body)
    {
        write_bytes(path(name), std::vector<uint8_t>(body.begin(), body.end()));
    }
};

// The load gives 1 for use lines taken from the workspace, 2 for statements from a program file, 3
// and 4 when a line of the one or the other fails, and 0 when there is neither.
TEST_F(ProgramLinesTest, UseLinesOfTheWorkspaceAreParsedAndKeptInOrder)
{
    doc()->journal.undo_count = 4;
    doc()->journal.step_open = 1;
    char text[132] = "untouched";
    zwsfile* ws = file_with_uses({"SET A = 1", "! a comment XYZZY", "IF (A > 1)", "TSIZE 2"});
    EXPECT_EQ(program_lines_load(doc(), ws, "MAIN.KVD", text), 1);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(program(), (std::vector<std::string>{"SET A = 1", "! a comment XYZZY", "IF (A > 1)", "TSIZE 2"}));
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(doc()->journal.undo_count, 0);
    EXPECT_EQ(doc()->journal.step_open, 0);
    EXPECT_EQ(zstate->replay_mode, 0);
}

TEST_F(ProgramLinesTest, AFailingUseLineEndsTheLoadAndKeepsTheLinesBeforeIt)
{
    char text[132] = "";
    zwsfile* ws = file_with_uses({"TSIZE 2", "XYZZY 3", "DSIZE 3"});
    EXPECT_EQ(program_lines_load(doc(), ws, "MAIN.KVD", text), 3);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(program(), (std::vector<std::string>{"TSIZE 2"}));
    const std::string t = text;
    EXPECT_EQ(t.substr(t.find(" - ")), " - \"XYZZY 3\"");
}

TEST_F(ProgramLinesTest, AnOldDesignReadsItsProgramFile)
{
    // A semicolon splits statements, but not inside quotes or a comment. An & at the line end
    // joins the next line, so "TSIZE &" and "2" become "TSIZE 2". Leading blanks go, and neither
    // the empty line nor the end after the last semicolon gives an entry.
    write_text("OLD.$", "SET A = 1; SET B$ = 'x;y'\n"
                        "  ! note; not split\n"
                        "TSIZE &\n"
                        "2\n"
                        "\n"
                        "DSIZE 3;\n");
    char text[132] = "untouched";
    zwsfile* ws = file_with_uses({});
    const std::string name = path("OLD");
    EXPECT_EQ(program_lines_load(doc(), ws, name.c_str(), text), 2);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(program(),
              (std::vector<std::string>{"SET A = 1", "SET B$ = 'x;y'", "! note; not split", "TSIZE 2", "DSIZE 3"}));
    EXPECT_STREQ(text, "untouched");
}

TEST_F(ProgramLinesTest, ProgramFilesAreReadOnlyForOldDesignsAndStopAtAFailingStatement)
{
    write_text("NEW.KVD.$", "TSIZE 2\n");
    write_text("NEW.mfg.$", "TSIZE 2\n");
    write_text("BAD.$", "TSIZE 2; XYZZY; DSIZE 3\n");
    char text[132] = "";
    zwsfile* ws = file_with_uses({});
    // Both program files exist, so the 0 comes from the extension in the design name. NONE has no
    // extension, but no file either.
    EXPECT_EQ(program_lines_load(doc(), ws, path("NEW.KVD").c_str(), text), 0);
    EXPECT_EQ(program_lines_load(doc(), ws, path("NEW.mfg").c_str(), text), 0);
    EXPECT_EQ(program_lines_load(doc(), ws, path("NONE").c_str(), text), 0);
    EXPECT_TRUE(program().empty());
    EXPECT_EQ(program_lines_load(doc(), ws, path("BAD").c_str(), text), 4);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(program(), (std::vector<std::string>{"TSIZE 2"}));
    EXPECT_NE(std::string(text).find(" - \"XYZZY\""), std::string::npos) << text;
}

TEST_F(ProgramLinesTest, AStatementTooLongForACommandTextEndsTheLoad)
{
    // 4,100 characters after joining two lines.
    write_text("LONG.$", "TSIZE 2\nSET A$ = '" + std::string(2000, 'x') + "&\n" + std::string(2090, 'y') + "'\nDSIZE 3\n");
    char text[132] = "";
    zwsfile* ws = file_with_uses({});
    EXPECT_EQ(program_lines_load(doc(), ws, path("LONG").c_str(), text), 4);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(program(), (std::vector<std::string>{"TSIZE 2"}));
    // The expected wording is fetched from the message table instead of being spelled out, and
    // compared over its n characters, so text after it does not matter.
    char expected[MESSAGE_TEXT_MAX + 1] = {0};
    int16_t n = 0;
    message_text("UITBUF", expected, &n);
    EXPECT_EQ(std::string(text).substr(0, static_cast<size_t>(n)), std::string(expected, static_cast<size_t>(n)));
}

}  // namespace
