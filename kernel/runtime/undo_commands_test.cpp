// Tests of the undo commands and the journal: lines written to the journal
// channel, steps undone and redone, merged and flushed, saved variable
// values, and a model check that UNDO gives back the document as it was.

#include "kernel/runtime/undo_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "kernel/model/document.h"
#include "kernel/files/load_refs.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/sizes.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"
#include "kernel/core/run_mode.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/run_command.h"
#include "kernel/runtime/undo_apply.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/runtime/undo_test_fixture.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

class UndoCommands : public UndoDocTest {
protected:
    void SetUp() override
    {
        UndoDocTest::SetUp();
        char dir[] = "/tmp/undojXXXXXX";
        dir_ = mkdtemp(dir);
    }
    void TearDown() override
    {
        journal_close();
        std::remove(journal_path().c_str());
        rmdir(dir_.c_str());
        UndoDocTest::TearDown();
    }

    static std::string run(const std::string& text)
    {
        char code[MSGCODE_LEN] = {' ', ' ', ' ', ' ', ' ', ' '};
        command_run_entry(text.c_str(), code);
        return std::string(code, MSGCODE_LEN);
    }
    std::string journal_path() const { return dir_ + "/J.TXT"; }
    // Opens channel 2 on a file and makes it the journal channel.
    void journal_open()
    {
        iostat* stream = nullptr;
        newiostat(&stream);
        std::string name = journal_path();
        setiodevice(name.c_str(), 1, stream, zstate->msgcode.data());
        openio(0, 1, 0, 0, stream, zstate->msgcode.data());
        ASSERT_TRUE(msgcode_ok());
        zstate->channels[2].handle = stream;
        zstate->channels[2].state = 2;
        doc_->journal.channel = 2;
    }
    void journal_close()
    {
        zchannel& c = zstate->channels[2];
        if (!c.handle)
            return;
        char status[MSGCODE_LEN];
        closeio(c.handle, status);
        deliostat(&c.handle);
        c.handle = nullptr;
        c.state = 0;
    }
    std::vector<std::string> journal_lines()
    {
        journal_close();
        std::ifstream in(journal_path());
        std::vector<std::string> v;
        for (std::string l; std::getline(in, l);)
            v.push_back(l);
        return v;
    }

    zitemtree* add_line(zitemtree* section, int line, float x = 0)
    {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = static_cast<int16_t>(line);
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {x, 0};
        s.end = {x + static_cast<float>(line), 1};
        s.radius = -1.0f;
        s.length = static_cast<float>(line);
        return itemtree_insert_item(doc_, &it, section);
    }
    zitemtree* add_section(zitemtree* parent, const char* name, int line)
    {
        zitemtree* n = itemtree_node_new();
        section_name_insert(n, name, line, parent);
        return n;
    }
    zitemref ref_of(zitemtree* section)
    {
        zitemref r{};
        itemref_init(doc_, section, &r);
        return r;
    }
    // A step with a command entry, recording on, as a logged command has.
    void command_step(const char* text)
    {
        undo_step_open(doc_);
        std::snprintf(zstate->cmdtext.data() + 1, CMDTEXT_LEN, "%s", text);
        zstate->cmdlen = static_cast<int16_t>(std::strlen(text));
        undoline_new_command(doc_, zstate->cmdlen);
        doc_->journal.recording = 1;
    }
    void step_end(bool cont = false) { undo_step_end(doc_, cont); }

    // A text picture of a section: each line with its kind and first x, and
    // sub-sections with their contents.
    static void dump(const zitemtree* section, std::ostringstream& out)
    {
        std::vector<zitemtree*> entries;
        section_entries_collect(section, 0, 30000, &entries);
        for (zitemtree* e : entries) {
            out << e->first;
            if (e->item) {
                out << ":" << e->item->kind;
                if (e->item->kind == TLINE)
                    out << "@" << item_as_line(e->item)->seg.start.x << "," << item_as_line(e->item)->seg.end.x;
            } else {
                out << "[" << std::string(e->header->name, SECTION_NAME_LEN) << " ";
                dump(e, out);
                out << "]";
            }
            out << " ";
        }
    }
    std::string picture()
    {
        std::ostringstream out;
        dump(doc_->root, out);
        float v = 0;
        if (var_get_real(doc_, "V", &v))
            out << " V=" << v;
        msgcode_clear();
        return out.str();
    }

    std::string dir_;
};

TEST_F(UndoCommands, JournalLinesAreCutAt79WithAnAmpersand)
{
    journal_open();
    std::string t80(80, 'a'), t81(81, 'b'), t159(159, 'c');
    journal_write_line(doc_, t80.data(), 80);
    journal_write_line(doc_, t81.data(), 81);
    journal_write_line(doc_, t159.data(), 159);
    journal_write_line(doc_, "x", 1);
    journal_write_line(doc_, "", 0);
    std::vector<std::string> v = journal_lines();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0], t80);
    EXPECT_EQ(v[1], std::string(79, 'b') + "&");
    EXPECT_EQ(v[2], "bb");
    EXPECT_EQ(v[3], std::string(79, 'c') + "&");
    EXPECT_EQ(v[4], std::string(80, 'c'));
    EXPECT_EQ(v[5], "x");
}

TEST_F(UndoCommands, UndoPutsBackADeletedLineAndRedoRunsTheCommandAgain)
{
    zitemtree* s = add_section(doc_->root, "S", 100);
    for (int l : {100, 200, 300})
        add_line(s, l);
    std::string before = picture();
    command_step("SET V=1");
    zitemref r = ref_of(s);
    change_note_old_range_ref(&r, 200, 200);
    section_delete_line(s, 200);
    step_end();
    EXPECT_EQ(line_next(s, 100), 300);
    EXPECT_EQ(run("UNDO"), "      ");
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(doc_->journal.undo_count, 0);
    EXPECT_EQ(doc_->journal.redo_count, 1);
    // REDO replays the step's command line.
    EXPECT_EQ(run("REDO"), "      ");
    float v = 0;
    EXPECT_TRUE(var_get_real(doc_, "V", &v));
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(doc_->journal.undo_count, 1);
    EXPECT_EQ(doc_->journal.redo_count, 0);
}

TEST_F(UndoCommands, AMoveWhoseLaterReferenceFailsTakesNothing)
{
    // COPy deletes each range it has collected; a later reference that cannot
    // be resolved is found before anything is collected, so no range is lost,
    // and UNDO of the step changes nothing either.
    zitemtree* a = add_section(doc_->root, "A", 100);
    for (int l : {100, 200, 300})
        add_line(a, l, static_cast<float>(l));
    view_.cur_line = 500;
    std::string before = picture();
    const char* text = "COPy (:A,1) (:A,2)..(:A,3) (:NOSUCH,1) ITEMREF (:,5)";
    command_step(text);
    EXPECT_EQ(run(text), "USNNOT");
    step_end();
    EXPECT_EQ(picture(), before);
    run("UNDO");
    EXPECT_EQ(picture(), before);
}

TEST_F(UndoCommands, AMoveWhoseLaterReferenceLiesInAnEarlierRangeTakesNothing)
{
    // B sits at line 200 of A. A first range that covers line 200 takes B
    // away with it, so a second reference into B could not be collected after
    // the cut: the move fails before anything is taken. A first range that
    // leaves B alone moves both references.
    struct Case {
        const char* text;
        const char* code;
        bool unchanged;
    };
    const Case cases[] = {
        {"COPy (:A,1)..(:A,3) (:A:B,1) ITEMREF (:,5)", "USNNOT", true},
        {"COPy (:A,1)..(:A,3) (:A:B:C,1) ITEMREF (:,5)", "USNNOT", true},
        {"COPy (:A,1) (:A:B,1) ITEMREF (:,5)", "      ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        while (zitemtree* old = section_take_line(doc_->root, 100))
            itemtree_free(&old);
        zitemtree* a = add_section(doc_->root, "A", 100);
        add_line(a, 100, 1.0f);
        zitemtree* b = add_section(a, "B", 200);
        add_line(b, 100, 2.0f);
        zitemtree* cc = add_section(b, "C", 200);
        add_line(cc, 100, 3.0f);
        add_line(a, 300, 4.0f);
        view_.cur_line = 500;
        std::string before = picture();
        command_step(c.text);
        EXPECT_EQ(run(c.text), c.code);
        step_end();
        EXPECT_EQ(picture() == before, c.unchanged);
        if (!c.unchanged) {
            EXPECT_EQ(section_find_line(a, 100), nullptr);
            EXPECT_EQ(section_find_line(b, 100), nullptr);
            EXPECT_NE(section_find_line(a, 200), nullptr);
        }
    }
}

TEST_F(UndoCommands, AStepRedoneWithoutACurrentLineIsUndoneAloneAgain)
{
    // Two marker steps made while the view has no current line: the first
    // adds a line, the second only sets V (kept as OLDVAR keeps it, so that REDO puts it back).
    ASSERT_EQ(run("SET V=1"), "      ");
    zitemref r = ref_of(doc_->root);
    cmd_beginundo(doc_);
    undo_step_marker(doc_);
    add_line(doc_->root, 100);
    change_note_new_range_ref(&r, 100, 100);
    step_end();
    cmd_beginundo(doc_);
    undo_step_marker(doc_);
    zstate->command = 241;
    undo_save_variable_text(doc_, "V");
    ASSERT_EQ(run("SET V=2"), "      ");
    step_end();
    doc_->journal.recording = 0;
    std::string after = picture();

    EXPECT_EQ(run("UNDO"), "      ");
    EXPECT_EQ(run("REDO"), "      ");
    EXPECT_EQ(picture(), after);
    // The replayed marker keeps a line state: the second UNDO still takes
    // only the newest step, and line 100 stays.
    EXPECT_EQ(run("UNDO"), "      ");
    EXPECT_NE(section_find_line(doc_->root, 100), nullptr);
    float v = 0;
    EXPECT_TRUE(var_get_real(doc_, "V", &v));
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(doc_->journal.undo_count, 1);
}

TEST_F(UndoCommands, UndoStartsARefreshOfAShownView)
{
    zitemtree* s = add_section(doc_->root, "S", 100);
    add_line(s, 100);
    command_step("SET V=1");
    zitemref r = ref_of(s);
    change_note_old_range_ref(&r, 100, 100);
    section_delete_line(s, 100);
    step_end();
    doc_->displayed = 1;
    view_.displayed = 1;
    zstate->display.refresh_pending = 0;
    EXPECT_EQ(run("UNDO"), "      ");
    EXPECT_EQ(zstate->display.refresh_pending, 1);
    zstate->display.refresh_pending = 0;
}

// A host that draws its views itself (run mode 0) has an entry's box take
// only what the view shows of a changed item; the view's box is worked out
// once and kept until its filter is reset, even when the window moves.
TEST_F(UndoCommands, InRunMode0AnEntryBoxTakesOnlyWhatTheViewShows)
{
    filter_reset(&view_.filter);
    view_.window_xform1 = ztransform_tag{0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 2.0f};
    view_.window_box = zsize_tag{0.0f, 100.0f, 0.0f, 50.0f};   // 0..50 by 0..25 in the design
    command_step("SET V=1");
    zitemref r = ref_of(doc_->root);
    auto crossing = [](float y, float x1, float x2) {
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->line = 500;
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = {x1, y};
        s.end = {x2, y};
        s.radius = -1.0f;
        s.length = x2 - x1;
        return it;
    };
    zitem* a = crossing(10.0f, -40.0f, 90.0f);
    const zsize_tag empty = doc_->journal.undo->entries->box;
    change_note_entry_box(doc_, &r, a);   // library mode: no clipped pieces
    const zsize_tag& box = doc_->journal.undo->entries->box;
    EXPECT_EQ(box.xmin, empty.xmin);
    EXPECT_EQ(box.xmax, empty.xmax);

    struct library_mode_back {
        ~library_mode_back() { kernel_run_mode_set(1); }
    } back;
    kernel_run_mode_set(0);
    change_note_entry_box(doc_, &r, a);
    EXPECT_FLOAT_EQ(box.xmin, 0.0f);
    EXPECT_FLOAT_EQ(box.xmax, 50.0f);
    EXPECT_FLOAT_EQ(box.ymin, 10.0f);
    EXPECT_FLOAT_EQ(box.ymax, 10.0f);
    // The window moved: the second call still clips to the first box.
    view_.window_box = zsize_tag{0.0f, 400.0f, 0.0f, 400.0f};
    zitem* b = crossing(20.0f, -40.0f, 300.0f);
    change_note_entry_box(doc_, &r, b);
    EXPECT_FLOAT_EQ(box.xmax, 50.0f);
    EXPECT_FLOAT_EQ(box.ymax, 20.0f);
    // An item wholly outside the view adds nothing.
    zitem* c = crossing(100.0f, -40.0f, 300.0f);
    change_note_entry_box(doc_, &r, c);
    EXPECT_FLOAT_EQ(box.ymax, 20.0f);
    EXPECT_TRUE(msgcode_ok());
    step_end();
    doc_->journal.recording = 0;
    item_free(&a);
    item_free(&b);
    item_free(&c);
    filter_reset(&view_.filter);
}

TEST_F(UndoCommands, ContinueMergesIntoTheOlderStepOrFlushesTheOnlyOne)
{
    journal_open();
    command_step("LOG ONE");
    add_line(doc_->root, 100);
    zitemref r = ref_of(doc_->root);
    change_note_new_range_ref(&r, 100, 100);
    step_end(true);  // the only step: flushed to the journal
    EXPECT_EQ(doc_->journal.undo_count, 0);

    command_step("FIRST");
    change_note_new_range_ref(&r, 100, 100);
    step_end();
    command_step("SECOND");
    add_line(doc_->root, 200);
    change_note_new_range_ref(&r, 200, 200);
    step_end(true);
    ASSERT_EQ(doc_->journal.undo_count, 1);
    EXPECT_EQ(doc_->journal.undo->weight, 120);
    EXPECT_EQ(run("UNDO"), "      ");
    EXPECT_EQ(line_last(doc_->root), 0);  // both steps' lines went
    std::vector<std::string> v = journal_lines();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], "LOG ONE");
}

TEST_F(UndoCommands, SetundoWritesTheOldestStepsBeyondTheLimit)
{
    journal_open();
    for (int i = 1; i <= 5; i++) {
        command_step(("STEP" + std::to_string(i)).c_str());
        step_end();
    }
    ASSERT_EQ(doc_->journal.undo_count, 5);
    EXPECT_EQ(run("SETUNDO 2"), "      ");
    EXPECT_EQ(doc_->journal.undo_count, 2);
    EXPECT_EQ(doc_->journal.step_limit, 2);
    std::vector<std::string> v = journal_lines();
    EXPECT_EQ(v, (std::vector<std::string>{"STEP1", "STEP2", "STEP3"}));
}

TEST_F(UndoCommands, SavedVariableKeepsTheFirstValue)
{
    ASSERT_EQ(run("SET V=1"), "      ");
    command_step("SET V=2");
    undo_save_variable_text(doc_, "V");
    ASSERT_EQ(run("SET V=2"), "      ");
    undo_save_variable_text(doc_, "V");
    ASSERT_EQ(run("SET V=3"), "      ");
    int saved = 0;
    for (zundoline* e = doc_->journal.undo->entries; e; e = e->next)
        saved += e->saved_value;
    EXPECT_EQ(saved, 1);
    undo_save_variable_text(doc_, "NOSUCH");
    EXPECT_TRUE(msgcode_ok());
    zvarname name{};
    varname_parse_member("NOSUCH", &name);
    undo_save_variable(doc_, &name);
    EXPECT_EQ(std::string(zstate->msgcode.data(), 6), "UIVUND");
    msgcode_clear();
    step_end();
    EXPECT_EQ(run("UNDO"), "      ");
    float v = 0;
    EXPECT_TRUE(var_get_real(doc_, "V", &v));
    EXPECT_EQ(v, 1.0f);
}

TEST_F(UndoCommands, AStepOfOnlyADsizeAlsoUndoesTheNextOlderStepAndSizesAreRefreshed)
{
    // Without REPrint a DSIZE entry is no real change: UNDO goes on to the
    // older step and refreshes the design size from the restored value. With
    // REPrint it counts, so UNDO stops after it and leaves the size as it was.
    struct Case {
        const char* undo;
        bool line_kept;
        float length;
        int undo_count;
        int redo_count;
    } const cases[] = {
        {"UNDO", false, 2.0f, 0, 2},
        {"UNDO REPrint", true, 5.0f, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.undo);
        TearDown();
        SetUp();
        view_.cur_line = 500;
        ASSERT_EQ(run("DSIZE 2"), "      ");
        zstate->command = 0;
        command_step("FIRST");
        add_line(doc_->root, 100);
        zitemref r = ref_of(doc_->root);
        change_note_new_range_ref(&r, 100, 100);
        step_end();
        zstate->command = UNDO_CMD_DSIZE;
        command_step("DSIZE 5");
        ASSERT_EQ(run("DSIZE 5"), "      ");
        step_end();
        ASSERT_EQ(doc_->dsize_length, 5.0f);

        EXPECT_EQ(run(c.undo), "      ");
        float v = 0;
        EXPECT_TRUE(var_get_real(doc_, "DSIZE", &v));
        EXPECT_EQ(v, 2.0f);
        EXPECT_EQ(doc_->dsize_length, c.length);
        EXPECT_EQ(section_find_line(doc_->root, 100) != nullptr, c.line_kept);
        EXPECT_EQ(doc_->journal.undo_count, c.undo_count);
        EXPECT_EQ(doc_->journal.redo_count, c.redo_count);
    }
    // A TSIZE step is a real change; its undo gives back the text size too.
    ASSERT_EQ(run("TSIZE 3"), "      ");
    zstate->command = UNDO_CMD_TSIZE;
    command_step("TSIZE 4");
    ASSERT_EQ(run("TSIZE 4"), "      ");
    step_end();
    ASSERT_EQ(doc_->text_size, 4.0f);
    EXPECT_EQ(run("UNDO"), "      ");
    EXPECT_EQ(doc_->text_size, 3.0f);
    EXPECT_EQ(doc_->journal.undo_count, 1);
}

TEST_F(UndoCommands, LogGetGivesTheNumberOfTheLineThatFails)
{
    command_step("SET V=1");
    step_end();
    const std::string p = dir_ + "/GET.UND";
    struct Case {
        std::string text;
        std::string code;
    } const cases[] = {
        // Line 12 holds an unknown command word.
        {"!BEGINUNDO\n" + std::string("SET A = 1\n") + "SET B = 2\n! note\n\nSET C = 3\n" +
             "SET D = 4\nSET E = 5\n!BEGINUNDO\nSET F = 6\nSET G = 7\nNOSUCHWORD 1\n!EOF\n",
         "L00012"},
        {"SET A = '" + std::string(5000, 'x') + "'\n", "L00001"},
    };
    for (const Case& c : cases) {
        {
            std::ofstream out(p, std::ios::binary);
            out << c.text;
        }
        EXPECT_EQ(run("LOG GET '" + p + "'"), c.code);
        // The log stays as it was.
        ASSERT_NE(doc_->journal.undo, nullptr);
        EXPECT_EQ(doc_->journal.undo_count, 1);
    }
    std::remove(p.c_str());
    EXPECT_EQ(run("LOG GET '" + dir_ + "/NONE.UND'"), "UFANEX");
}

}  // namespace

// A host's user actions, each one step: opened with BEGINUNDO, the values of
// the variables it sets kept with OLDVAR, the text run through LOGGEOM and
// the step closed with ENDUNDO, each a command text of its own. The state
// after UNDO must be the state before the step, and after REDO the state
// after it.
class HostSteps : public UndoCommands {
protected:
    void SetUp() override
    {
        UndoCommands::SetUp();
        document_cursor_to_end(doc_, &view_);
        ASSERT_EQ(run("SET A=1"), "      ");
        ASSERT_EQ(run("SET T$='OLD'"), "      ");
        // An older step, which no UNDO of the steps under test may take.
        ASSERT_EQ(action("FROm 0 0 TO 0 50"), "      ");
    }
    std::string action(const std::string& text, std::initializer_list<const char*> kept = {})
    {
        EXPECT_EQ(run("BEGINUNDO"), "      ");
        for (const char* name : kept)
            EXPECT_EQ(run(std::string("OLDVAR ") + name), "      ");
        std::string code = run("LOGGEOM \"" + text + "\"");
        EXPECT_EQ(run("ENDUNDO"), "      ");
        return code;
    }
    std::string state()
    {
        float a = 0;
        std::vector<char> t(MESSAGE_TEXT_MAX + 1);
        var_get_real(doc_, "A", &a);
        var_get_string(doc_, "T$", t.data());
        msgcode_clear();
        std::ostringstream out;
        out << picture() << " A=" << a << " T$=" << t.data();
        return out.str();
    }
    std::string file(const std::string& text)
    {
        std::string p = dir_ + "/STEP.CMD";
        std::ofstream(p) << text;
        files_.push_back(p);
        return "REAd '" + p + "'";
    }
    void TearDown() override
    {
        for (const std::string& p : files_)
            std::remove(p.c_str());
        UndoCommands::TearDown();
    }
    std::vector<std::string> files_;
};

TEST_F(HostSteps, UndoGivesBackTheStateBeforeAStepAndRedoTheStateAfterIt)
{
    struct Case {
        const char* what;
        std::string text;
        std::initializer_list<const char*> kept;
    };
    const Case cases[] = {
        {"SET of an existing variable", "SET A=2", {"A"}},
        {"SET of an existing text", "SET T$='NEW'", {"T$"}},
        {"a drawing statement", "TO 40 50", {}},
        // The file reads A before it sets it: REDO runs it from A's old value.
        {"a file of SETs and drawing", file("SET A=A+1\nIF A=2\n  TO 30 50\nENDIf\nSET T$='FILE'\nTO 30 0\n"),
         {"A", "T$"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string before = state();
        ASSERT_EQ(action(c.text, c.kept), "      ");
        std::string after = state();
        ASSERT_NE(after, before);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(run("UNDO"), "      ");
            EXPECT_EQ(state(), before);
            EXPECT_EQ(run("REDO"), "      ");
            EXPECT_EQ(state(), after);
        }
        EXPECT_EQ(doc_->journal.redo_count, 0);
    }
}

TEST_F(HostSteps, StepsAreTakenBackAndRunAgainOneAtATimeInOrder)
{
    std::vector<std::string> states = {state()};
    ASSERT_EQ(action("SET A=2", {"A"}), "      ");
    states.push_back(state());
    ASSERT_EQ(action(file("IF A=2\n  TO 20 50\nENDIf\nSET A=3\n"), {"A"}), "      ");
    states.push_back(state());
    ASSERT_EQ(action("TO 20 0"), "      ");
    states.push_back(state());
    for (int i = 2; i >= 0; --i) {
        EXPECT_EQ(run("UNDO"), "      ");
        EXPECT_EQ(state(), states[static_cast<size_t>(i)]) << "after UNDO to step " << i;
    }
    for (size_t i = 1; i < states.size(); ++i) {
        EXPECT_EQ(run("REDO"), "      ");
        EXPECT_EQ(state(), states[i]) << "after REDO of step " << i;
    }
}

// A statement that fails leaves no open step behind: the next UNDO takes back
// the step before it, and only that one.
TEST_F(HostSteps, AFailingStatementLeavesTheStepsBeforeItAsTheyWere)
{
    std::string first = state();
    ASSERT_EQ(action("TO 40 50"), "      ");
    std::string second = state();
    const std::string fails[] = {"SET A=1/0", "FROm 0 0 TO 20 0 CENter 10 0", "NOSUCH 1",
                                 file("SET A=A*1\nIF A=1\n  NOSUCH 1\nENDIf\n")};
    for (const std::string& text : fails) {
        EXPECT_NE(action(text, {"A"}), "      ") << text;
        EXPECT_FALSE(doc_->journal.step_open) << text;
        EXPECT_EQ(state(), second) << text;
    }
    EXPECT_EQ(run("UNDO"), "      ");
    EXPECT_EQ(state(), first);
    EXPECT_EQ(run("REDO"), "      ");
    EXPECT_EQ(state(), second);
}

// A command file that fails after a change is still one step, which UNDO
// takes back whole: lines and variable values.
TEST_F(HostSteps, AFileThatFailsAfterAChangeIsOneStep)
{
    std::string before = state();
    EXPECT_NE(action(file("SET A=5\nTO 40 0\nNOSUCH 1\nTO 40 40\n"), {"A"}), "      ");
    EXPECT_NE(state(), before);
    EXPECT_EQ(run("UNDO"), "      ");
    EXPECT_EQ(state(), before);
    EXPECT_EQ(doc_->journal.undo_count, 1);
}

TEST_F(HostSteps, FailuresInsideAStepTakenByATryKeepTheStep)
{
    std::string before = state();
    ASSERT_EQ(action(file("TRY\n  NOSUCH 1\nRECover\nENDTry\nTO 40 0\n")), "      ");
    std::string after = state();
    EXPECT_NE(after, before);
    EXPECT_EQ(run("UNDO"), "      ");
    EXPECT_EQ(state(), before);
    EXPECT_EQ(run("REDO"), "      ");
    EXPECT_EQ(state(), after);
}
