// Tests of statements compiled once: one command file run with its statements
// kept and compiled each time gives the same variables, console output and
// message codes; in the check mode every kept statement leaves the same
// interpreter state as a fresh compile; a changed text and the memory bound
// make a statement compile each time.

#include "kernel/runtime/stmt_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/read_memo.h"
#include "kernel/menus/menu_test_fixture.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/runtime/run_command.h"
#include "kernel/runtime/run_copy.h"

namespace {

const std::string OK = "      ";

// A designer's file: a counted loop with GOTo and LABel, nested IF and ELSe,
// a routine called with GOSUB, a routine file run with EXEcute WITh, a TRY
// whose RECover takes a failing statement, a TRY whose IF condition fails on
// one pass, a GOTo to a label held in a variable and one to a label computed
// in its own text, a macro-expanded line, a GOTo past a block, and a text
// variable. $DIR stands for the test's folder.
const char* const PROGRAM =
    "DEFSUB ADDSQ\n"
    "  SET QSUM=QSUM+QI*QI\n"
    "ENDSUB\n"
    "SET QI=0\n"
    "SET QSUM=0\n"
    "SET QODD=0\n"
    "SET QFAIL=0\n"
    "SET QCUBE=0\n"
    "SET QM=1\n"
    "SET QPOS=0\n"
    "SET QNEG=0\n"
    "SET QIFAIL=0\n"
    "SET QEVEN=0\n"
    "SET QODDL=0\n"
    "SET QSIDE=0\n"
    "LABel 10\n"
    "SET QI=QI+1\n"
    "IF QI>6\n"
    "  GOTo 20\n"
    "ENDIf\n"
    "GOSUB ADDSQ\n"
    "EXEcute $DIR/CUBE.CMD WITh QI\n"
    "IF MOD(QI,2)=0\n"
    "  IF QSUM>20\n"
    "    SET QBIG=QSUM\n"
    "  ELSe\n"
    "    SET QSMALL=QSUM\n"
    "  ENDIf\n"
    "ELSe\n"
    "  SET QODD=QODD+1\n"
    "ENDIf\n"
    "TRY UIDIVZ\n"
    "  SET QZ=1/(QI-3)\n"
    "RECover\n"
    "  SET QFAIL=QFAIL+1\n"
    "ENDTry\n"
    "MACBUMP\n"
    "\n"
    "SET QODD=QODD+0; SET QODD=QODD*1 ! two statements and a note\n"
    "\tSET QCUBE=QCUBE+&\n"
    "0\n"
    "! a line of its own note\n"
    "SET QT$='N'\n"
    "TRY UIDIVZ\n"
    "  IF 1/(QI-4)>0\n"
    "    SET QPOS=QPOS+1\n"
    "  ELSe\n"
    "    SET QNEG=QNEG+1\n"
    "  ENDIf\n"
    "RECover\n"
    "  SET QIFAIL=QIFAIL+1\n"
    "ENDTry\n"
    "SET QL=30+MOD(QI,2)\n"
    "GOTo QL\n"
    "LABel 30\n"
    "SET QEVEN=QEVEN+1\n"
    "GOTo 32\n"
    "LABel 31\n"
    "SET QODDL=QODDL+1\n"
    "LABel 32\n"
    "GOTo 41-MOD(QI,3)\n"
    "LABel 39\n"
    "SET QSIDE=QSIDE+100\n"
    "LABel 40\n"
    "SET QSIDE=QSIDE+10\n"
    "LABel 41\n"
    "SET QSIDE=QSIDE+1\n"
    "GOTo 10\n"
    "SET QSUM=-1\n"
    "LABel 20\n"
    "SET QEND=QI*1000+QSUM\n";

const char* const NAMES[] = {"QI", "QSUM", "QODD", "QFAIL", "QM", "QBIG", "QSMALL", "QZ", "QEND", "QCUBE",
                              "QPOS", "QNEG", "QIFAIL", "QEVEN", "QODDL", "QSIDE"};

class KeptStatements : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        char tmpl[] = "/tmp/kvd_keptXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        file_doc_ = doc_new();
        file_doc_->in_use = 1;
        file_doc_->unit = 1.0f;
        file_doc_->tolerance = DOC_TOLERANCE;
        file_doc_->root = section_node_new("");
        itemref_init(file_doc_, file_doc_->root, &file_doc_->pos);
        current_doc_set(file_doc_);
        stmt_cache_hits = 0;
        stmt_cache_check_failures = 0;
    }
    void TearDown() override
    {
        stmt_cache_on = true;
        stmt_cache_check = false;
        stmt_cache_max_bytes = STMT_CACHE_MAX_BYTES;
        while (zstate->depth > 0)
            level_unwind_all(1, 0, 1);
        zstate->trace.command_trace = 0;
        zstate->trace_set.reset();
        zstate->log_channel = nullptr;
        code_clear(zstate->saved_code);
        macros_clear();
        current_doc_set(doc_);
        doc_free(file_doc_);
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
        MenuFixture::TearDown();
    }

    static void macros_clear()
    {
        for (zmacro* m = zstate->macro_list; m != nullptr;) {
            zmacro* next = m->next;
            textblk_free(&m->text);
            delete m;
            m = next;
        }
        zstate->macro_list = nullptr;
    }

    static std::string entry(const std::string& text)
    {
        char code_out[MSGCODE_LEN] = {' ', ' ', ' ', ' ', ' ', ' '};
        command_run_entry(text.c_str(), code_out);
        return std::string(code_out, MSGCODE_LEN);
    }

    // What one run leaves: the code, the variables, the console and the
    // code a TRY took.
    struct Outcome {
        std::string code;
        std::vector<float> values;
        std::string text;
        std::string console;
        std::string saved;
    };

    Outcome run(std::string lines, bool kept, bool trace)
    {
        for (size_t at = lines.find("$DIR"); at != std::string::npos; at = lines.find("$DIR"))
            lines.replace(at, 4, dir_);
        std::ofstream(dir_ + "/P.CMD") << lines;
        std::ofstream(dir_ + "/CUBE.CMD") << "PARameter &V\nSET QCUBE=QCUBE+&V*&V*&V\n";
        stmt_cache_on = kept;
        zstate->trace.command_trace = trace ? 1 : 0;
        if (trace)
            zstate->trace_set.set();
        else
            zstate->trace_set.reset();
        zstate->log_channel = trace ? console_ : nullptr;
        console_output();
        Outcome o;
        o.code = entry("REAd " + dir_ + "/P.CMD");
        for (const char* n : NAMES) {
            float v = -99.0f;
            if (var_get_real(file_doc_, n, &v) == 0)
                v = -99.0f;
            o.values.push_back(v);
            var_delete(file_doc_, n);
        }
        char text[4097] = {0};
        if (var_get_string(file_doc_, "QT$", text) == 1)
            o.text = text;
        var_delete(file_doc_, "QT$");
        msgcode_clear();
        o.console = console_output();
        o.saved.assign(zstate->saved_code.data(), MSGCODE_LEN);
        code_clear(zstate->saved_code);
        return o;
    }

    std::string dir_;
    zdoc_tag* file_doc_ = nullptr;
};

void expect_same(const char* what, const std::vector<float>& a, const std::vector<float>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i], b[i]) << what << " " << NAMES[i];
}

}  // namespace

TEST_F(KeptStatements, SameResultsKeptAndCompiledEachTime)
{
    ASSERT_EQ(entry("MACro BUMP SET QM=QM*2"), OK);
    for (bool trace : {false, true}) {
        Outcome each = run(PROGRAM, false, trace);
        ASSERT_EQ(each.code, OK) << trace;
        // The program's own results, as a check that it ran through.
        EXPECT_EQ(each.values[0], 7.0f);     // QI
        EXPECT_EQ(each.values[1], 91.0f);    // QSUM: 1 + 4 + ... + 36
        EXPECT_EQ(each.values[2], 3.0f);     // QODD
        EXPECT_EQ(each.values[3], 1.0f);     // QFAIL: the division by zero at QI=3
        EXPECT_EQ(each.values[4], 64.0f);    // QM: six doublings by the macro
        EXPECT_EQ(each.values[8], 7091.0f);  // QEND
        EXPECT_EQ(each.values[9], 441.0f);   // QCUBE: 1 + 8 + ... + 216
        EXPECT_EQ(each.values[10], 2.0f);    // QPOS: QI=5 and 6
        EXPECT_EQ(each.values[11], 3.0f);    // QNEG: QI=1 to 3
        EXPECT_EQ(each.values[12], 1.0f);    // QIFAIL: the condition at QI=4
        EXPECT_EQ(each.values[13], 3.0f);    // QEVEN
        EXPECT_EQ(each.values[14], 3.0f);    // QODDL
        EXPECT_EQ(each.values[15], 246.0f);  // QSIDE: two jumps to each of 41, 40 and 39
        EXPECT_EQ(each.text, "N");
        EXPECT_EQ(each.saved, "UIDIVZ");
        stmt_cache_hits = 0;
        read_memo_hits = 0;
        Outcome kept = run(PROGRAM, true, trace);
        EXPECT_GT(stmt_cache_hits, 20) << trace;
        // Statements read before are put back, not read again.
        EXPECT_GT(read_memo_hits, 100) << trace;
        EXPECT_EQ(kept.code, each.code) << trace;
        expect_same(trace ? "traced" : "plain", kept.values, each.values);
        EXPECT_EQ(kept.text, each.text);
        EXPECT_EQ(kept.console, each.console) << trace;
        EXPECT_EQ(kept.saved, each.saved);
        if (trace) {
            EXPECT_NE(kept.console.find("SET QI=QI+1"), std::string::npos) << kept.console;
        }
    }
}

TEST_F(KeptStatements, KeptCodeLeavesTheStateOfAFreshCompile)
{
    ASSERT_EQ(entry("MACro BUMP SET QM=QM*2"), OK);
    stmt_cache_check = true;
    read_memo_hits = 0;
    read_memo_check_failures = 0;
    Outcome o = run(PROGRAM, true, false);
    EXPECT_EQ(o.code, OK);
    EXPECT_GT(stmt_cache_hits, 20);
    EXPECT_EQ(stmt_cache_check_failures, 0);
    // A statement read once and put back leaves what reading it again does.
    EXPECT_GT(read_memo_hits, 100);
    EXPECT_EQ(read_memo_check_failures, 0);
}

// An error in a kept statement comes back as it does compiled each time: the
// same code, at the same statement.
TEST_F(KeptStatements, FailingKeptStatementGivesItsCode)
{
    const std::string lines = "SET QI=0\nLABel 1\nSET QI=QI+1\nSET QZ=1/(QI-3)\nGOTo 1\n";
    Outcome each = run(lines, false, false);
    Outcome kept = run(lines, true, false);
    EXPECT_EQ(each.code, "UIDIVZ");
    EXPECT_EQ(kept.code, each.code);
    expect_same("failing", kept.values, each.values);
    EXPECT_EQ(kept.console, each.console);
}

// Past the memory bound of a file its statements are compiled each time; what
// is kept stays within the bound and the results do not change.
TEST_F(KeptStatements, MemoryBoundStopsKeeping)
{
    std::string lines = "SET QI=0\nLABel 1\n";
    for (int i = 0; i < 40; ++i)
        lines += "SET QSUM=QI+" + std::to_string(i) + "\n";
    lines += "SET QI=QI+1\nIF QI<4\nGOTo 1\nENDIf\n";
    Outcome each = run(lines, false, false);
    stmt_cache_hits = 0;
    Outcome all = run(lines, true, false);
    long hits_all = stmt_cache_hits;
    stmt_cache_max_bytes = 4000;
    stmt_cache_hits = 0;
    Outcome bounded = run(lines, true, false);
    EXPECT_EQ(each.code, OK);
    EXPECT_EQ(all.code, OK);
    EXPECT_EQ(bounded.code, OK);
    expect_same("all", all.values, each.values);
    expect_same("bounded", bounded.values, each.values);
    EXPECT_GT(hits_all, 80);
    EXPECT_GT(stmt_cache_hits, 0);
    EXPECT_LT(stmt_cache_hits, hits_all / 2);
}

// A backward GOTo over plain statements lands on its label directly once the
// walk from the file's start has been made: labels passed on the way, a label
// written twice, a label after another statement on its line, a GOTo to a
// label that does not exist, and a traced run give what reading from the
// start gives, and in the check mode each jump leaves the walk's state.
TEST_F(KeptStatements, LabelJumpsGiveWhatTheWalkGives)
{
    struct Case {
        const char* name;
        std::string lines;
        bool jumps;   // a jump is taken
        std::string code;
    };
    const std::vector<Case> cases = {
        {"labels passed",
         "SET QI=0\nSET QSUM=0\nLABel 5\n\nLABel 10\nSET QI=QI+1\nSET QSUM=QSUM+QI\nIF QI<5\nGOTo 10\nENDIf\n", true,
         OK},
        {"label twice",
         "SET QI=0\nSET QSUM=0\nLABel 10\nSET QI=QI+1\nIF QI<3\nGOTo 10\nENDIf\nLABel 10\nSET QSUM=QSUM+1\n"
         "IF QSUM<3\nGOTo 10\nENDIf\n",
         true, OK},
        {"label after a statement", "SET QI=0; LABel 3\nSET QI=QI+1\nIF QI<4\nGOTo 3\nENDIf\n", true, OK},
        {"missing label", "SET QI=0\nLABel 1\nSET QI=QI+1\nIF QI<3\nGOTo 1\nENDIf\nGOTo 7\nSET QSUM=1\n", true, ""},
        {"block before the label", "IF 1\nSET QI=0\nENDIf\nLABel 1\nSET QI=QI+1\nIF QI<3\nGOTo 1\nENDIf\n", false, OK},
    };
    for (const Case& c : cases) {
        for (bool trace : {false, true}) {
            Outcome each = run(c.lines, false, trace);
            label_jump_hits = 0;
            Outcome kept = run(c.lines, true, trace);
            if (c.code.empty())
                EXPECT_NE(each.code, OK) << c.name;
            else
                EXPECT_EQ(each.code, c.code) << c.name;
            EXPECT_EQ(kept.code, each.code) << c.name;
            EXPECT_EQ(label_jump_hits > 0, c.jumps) << c.name;
            expect_same(c.name, kept.values, each.values);
            EXPECT_EQ(kept.console, each.console) << c.name << " " << trace;
        }
        stmt_cache_check = true;
        label_jump_hits = 0;
        label_jump_check_failures = 0;
        Outcome checked = run(c.lines, true, false);
        stmt_cache_check = false;
        EXPECT_EQ(label_jump_hits > 0, c.jumps) << c.name;
        EXPECT_EQ(label_jump_check_failures, 0) << c.name;
        if (!c.code.empty()) {
            EXPECT_EQ(checked.code, c.code) << c.name;
        }
    }
}

// The jumps belong to the file's text as read: a file changed on disk between
// two runs has its labels found afresh.
TEST_F(KeptStatements, LabelJumpsFollowAChangedFile)
{
    const std::string first = "SET QI=0\nSET QSUM=0\nLABel 10\nSET QI=QI+1\nSET QSUM=QSUM+QI\nIF QI<4\nGOTo 10\nENDIf\n";
    const std::string second = "SET QI=0\nSET QSUM=100\nSET QODD=0\nLABel 20\nSET QODD=QODD+1\nLABel 10\n"
                               "SET QI=QI+1\nSET QSUM=QSUM+QI*2\nIF QI<6\nGOTo 10\nENDIf\n";
    Outcome each_first = run(first, false, false);
    Outcome each_second = run(second, false, false);
    label_jump_hits = 0;
    Outcome kept_first = run(first, true, false);
    EXPECT_GT(label_jump_hits, 0);
    label_jump_hits = 0;
    Outcome kept_second = run(second, true, false);
    EXPECT_GT(label_jump_hits, 0);
    EXPECT_EQ(kept_second.code, OK);
    expect_same("first", kept_first.values, each_first.values);
    expect_same("second", kept_second.values, each_second.values);
    EXPECT_EQ(kept_second.values[0], 6.0f);     // QI
    EXPECT_EQ(kept_second.values[1], 142.0f);   // QSUM: 100 + 2 * (1 + ... + 6)
    EXPECT_EQ(kept_second.values[2], 1.0f);     // QODD: LABel 20 is passed once
}

// A file that reads itself: each level reads the same lines through its own
// file code, the outer level goes on after the inner one has ended, and a
// GOTo after the return moves the outer level back to a label it has passed.
// Kept and compiled each time give the same results, traced or not.
TEST_F(KeptStatements, ANestedReadOfTheSameFileGivesWhatCompilingGives)
{
    const std::string lines = "SET QZ=QZ+1\n"
                              "SET QI=0\n"
                              "LABel 1\n"
                              "SET QI=QI+1\n"
                              "SET QSUM=QSUM+QI*QZ\n"
                              "IF QI<4\n"
                              "GOTo 1\n"
                              "ENDIf\n"
                              "IF QZ<3\n"
                              "REAd $DIR/P.CMD\n"
                              "ENDIf\n"
                              "SET QEND=QEND*10+QZ\n"
                              "IF QEND<1000000\n"
                              "SET QI=2\n"
                              "GOTo 1\n"
                              "ENDIf\n"
                              "SET QZ=QZ-1\n";
    auto start = [] {
        for (const char* s : {"SET QZ=0", "SET QSUM=0", "SET QEND=0"})
            ASSERT_EQ(entry(s), OK) << s;
    };
    for (bool trace : {false, true}) {
        start();
        Outcome each = run(lines, false, trace);
        start();
        read_memo_hits = 0;
        Outcome kept = run(lines, true, trace);
        EXPECT_EQ(each.code, OK) << trace;
        EXPECT_EQ(kept.code, each.code) << trace;
        EXPECT_GE(each.values[8], 1000000.0f);   // QEND: the run went through its levels
        EXPECT_GT(read_memo_hits, 50) << trace;
        expect_same(trace ? "nested traced" : "nested", kept.values, each.values);
        EXPECT_EQ(kept.console, each.console) << trace;
    }
}

// Held runs: with no macro defined and no trace, the fetch runs a held file's
// statements one after another, putting back reads and kept code without
// checking them again. The designer's file (its macro line written out),
// nested IF and ELSe with skipped statements, a forward GOTo, a macro defined
// halfway, a kept statement that fails on one pass inside a TRY and one that
// ends the file with its error give what compiling each time gives.
TEST_F(KeptStatements, HeldRunsGiveWhatCompilingGives)
{
    std::string designer = PROGRAM;
    designer.replace(designer.find("MACBUMP\n"), 8, "SET QM=QM*2\n");
    struct Case {
        const char* name;
        std::string lines;
        std::string code;
    };
    const std::vector<Case> cases = {
        {"designer's file", designer, OK},
        {"nested blocks",
         "SET QI=0\nSET QBIG=0\nSET QSMALL=0\nSET QODD=0\nLABel 1\nSET QI=QI+1\nIF MOD(QI,2)=0\n IF QI>2\n  SET QBIG=QBIG+1\n ELSe\n  SET QSMALL=QSMALL+1\n"
         " ENDIf\nELSe\n SET QODD=QODD+1\nENDIf\nIF QI<8\nGOTo 1\nENDIf\n",
         OK},
        {"forward GOTo",
         "SET QI=0\nLABel 1\nSET QI=QI+1\nGOTo 5\nSET QSUM=-100\nLABel 5\nSET QSUM=QSUM+QI\nIF QI<4\nGOTo 1\nENDIf\n", OK},
        {"macro defined halfway",
         "SET QI=0\nSET QM=1\nLABel 1\nSET QI=QI+1\nSET QSUM=QSUM+QI\nIF QI=3\nMACro BUMP SET QM=QM*2\nENDIf\n"
         "IF QI>3\nMACBUMP\nENDIf\nIF QI<6\nGOTo 1\nENDIf\n",
         OK},
        {"failing pass in a TRY",
         "SET QI=0\nSET QZ=0\nSET QFAIL=0\nLABel 1\nSET QI=QI+1\nTRY UIDIVZ\nSET QZ=1/(QI-3)\nRECover\nSET QFAIL=QFAIL+1\nENDTry\n"
         "SET QSUM=QSUM+QZ\nIF QI<5\nGOTo 1\nENDIf\n",
         OK},
        {"error ends the file", "SET QI=0\nLABel 1\nSET QI=QI+1\nSET QSUM=QSUM+1/(QI-4)\nIF QI<9\nGOTo 1\nENDIf\n",
         "UIDIVZ"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(entry("SET QSUM=0"), OK);
        Outcome each = run(c.lines, false, false);
        macros_clear();
        ASSERT_EQ(entry("SET QSUM=0"), OK);
        held_run_statements = 0;
        Outcome kept = run(c.lines, true, false);
        macros_clear();
        EXPECT_EQ(each.code, c.code) << c.name;
        EXPECT_EQ(kept.code, each.code) << c.name;
        EXPECT_GT(held_run_statements.load(), 0) << c.name;
        expect_same(c.name, kept.values, each.values);
        EXPECT_EQ(kept.console, each.console) << c.name;
        EXPECT_EQ(kept.saved, each.saved) << c.name;
    }
}

// A stop request from the host reaches a held run: an endless loop of kept
// statements ends with the stop code.
TEST_F(KeptStatements, AStopRequestEndsAHeldRun)
{
    std::atomic<bool> ended{false};
    held_run_statements = 0;
    // The stop comes once the loop runs held, however slow the machine.
    std::thread host([&ended] {
        while (!ended.load() && held_run_statements.load() <= 100)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (!ended.load()) {
            zstate->interrupt = 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    Outcome o = run("SET QI=0\nLABel 1\nSET QI=QI+1\nIF QI>0\nSET QSUM=QI\nENDIf\nGOTo 1\n", true, false);
    ended = true;
    host.join();
    zstate->interrupt = 0;
    EXPECT_EQ(o.code, "ZZSTOP");
    EXPECT_GT(held_run_statements.load(), 100);
}

// The GOTos of a held run fail as they do compiled each time: a GOTo without
// its label and a GOTo to a label out of range, each caught by a TRY on every
// pass of a loop, give their codes on each pass, and the loop around them
// goes on as before.
TEST_F(KeptStatements, HeldRunGotoErrorsGiveTheirCodes)
{
    struct Case {
        const char* name;
        const char* failing;   // the TRY's codes and the statement that fails
    };
    const Case cases[] = {
        {"GOTo without a label", "TRY UIDMIS\nGOTo\n"},
        {"GOTo out of range", "TRY UIDVAL\nGOTo 40000\n"},
    };
    for (const Case& c : cases) {
        const std::string lines = std::string("SET QI=0\nSET QFAIL=0\nLABel 1\nSET QI=QI+1\n") + c.failing +
                                  "RECover\nSET QFAIL=QFAIL+1\nENDTry\nIF QI<5\nGOTo 1\nENDIf\n";
        Outcome each = run(lines, false, false);
        held_run_statements = 0;
        Outcome kept = run(lines, true, false);
        EXPECT_EQ(each.code, OK) << c.name;
        EXPECT_EQ(each.values[3], 5.0f) << c.name;   // QFAIL: the statement failed on every pass
        EXPECT_GT(held_run_statements.load(), 0) << c.name;
        EXPECT_EQ(kept.code, each.code) << c.name;
        expect_same(c.name, kept.values, each.values);
        EXPECT_EQ(kept.console, each.console) << c.name;
        EXPECT_EQ(kept.saved, each.saved) << c.name;
    }
}

// A held run leaves the interpreter state byte for byte as the fetch that
// reads and compiles each statement does (the check mode takes no held run):
// the file ends with an error on its fourth pass, in a plain statement, in an
// IF condition, after a skipped block, in the second statement of a line, in
// a statement whose line holds a note, a tab and a continuation, and in a
// GOTo's argument; or after eight passes of kept IF conditions and GOTo
// arguments.
TEST_F(KeptStatements, HeldRunsLeaveTheStateOfTheFetch)
{
    struct Case {
        const char* name;
        std::string lines;
    };
    const std::vector<Case> cases = {
        {"plain statement", "SET QI=0\nLABel 1\nSET QI=QI+1\nSET QSUM=QI*2\nSET QZ=1/(QI-4)\nIF QI<9\nGOTo 1\nENDIf\n"},
        {"IF condition", "SET QI=0\nLABel 1\nSET QI=QI+1\nIF 1/(QI-4)>0\nSET QSUM=QI\nENDIf\nGOTo 1\n"},
        {"after a skipped block",
         "SET QI=0\nLABel 1\nSET QI=QI+1\nIF QI>2\nSET QSUM=QI\nELSe\nSET QODD=QI\nENDIf\nSET QZ=1/(QI-4)\nGOTo 1\n"},
        {"second statement of a line", "SET QI=0\nLABel 1\nSET QI=QI+1; SET QZ=1/(QI-4)\nGOTo 1\n"},
        {"note, tab and continuation",
         "SET QI=0\nLABel 1\n\tSET QI=QI+1 ! counted\nSET QSUM=QSUM+&\n1+2+3+4+5+6+7+8\n  SET QZ=1/(QI-4)   ! fails at 4\n"
         "GOTo 1\n"},
        {"GOTo argument", "SET QI=0\nLABel 1\nSET QI=QI+1\nIF QI<9\nGOTo 1+0*1/(QI-4)\nENDIf\n"},
        {"after kept conditions and arguments",
         "SET QI=0\nLABel 1\nSET QI=QI+1\nIF QI>2\nSET QSUM=QI\nENDIf\nIF QI<8\nGOTo 1\nENDIf\nSET QZ=1/(QI-8)\n"},
    };
    // Bytes of open slots' lines past their lengths are left over from lines
    // read before and are never read.
    auto clear_tails = [](zstate_rec* r) {
        for (zopenfile& slot : r->blockfiles.open)
            if (slot.line_length >= 0 && slot.line_length < static_cast<int>(slot.line.size()))
                std::memset(slot.line.data() + slot.line_length, 0, slot.line.size() - static_cast<size_t>(slot.line_length));
    };
    auto start = std::make_unique<zstate_rec>();
    auto fetched = std::make_unique<zstate_rec>();
    for (const Case& c : cases) {
        const std::string path = dir_ + "/S.CMD";
        std::ofstream(path) << c.lines;
        std::memcpy(static_cast<void*>(start.get()), zstate, sizeof(zstate_rec));
        stmt_cache_check = true;
        held_run_statements = 0;
        EXPECT_EQ(entry("REAd " + path), "UIDIVZ") << c.name;
        stmt_cache_check = false;
        EXPECT_EQ(held_run_statements.load(), 0) << c.name;
        std::memcpy(static_cast<void*>(fetched.get()), zstate, sizeof(zstate_rec));
        std::memcpy(static_cast<void*>(zstate), start.get(), sizeof(zstate_rec));
        // The same text again: a new version of the file, read afresh.
        std::ofstream(path) << c.lines;
        EXPECT_EQ(entry("REAd " + path), "UIDIVZ") << c.name;
        EXPECT_GT(held_run_statements.load(), 0) << c.name;
        clear_tails(fetched.get());
        clear_tails(zstate);
        const auto* a = reinterpret_cast<const unsigned char*>(fetched.get());
        const auto* b = reinterpret_cast<const unsigned char*>(zstate);
        size_t first = 0;
        while (first < sizeof(zstate_rec) && a[first] == b[first])
            ++first;
        EXPECT_EQ(first, sizeof(zstate_rec)) << c.name << ": the states differ from byte " << first;
        msgcode_clear();
    }
}

// Kept statements that name loop variables put their names back with their
// code: two of them whose first names differ, each failing in a TRY, leave in
// the check mode what a fresh compile leaves, and fail on every pass as they
// do compiled each time.
TEST_F(KeptStatements, KeptLoopVariablesLeaveTheStateOfAFreshCompile)
{
    const std::string lines = "SET QI=0\nSET QFAIL=0\nLABel 1\nSET QI=QI+1\n"
                              "TRY UIDINV\nSET QZ=#ZQ+1\nRECover\nSET QFAIL=QFAIL+1\nENDTry\n"
                              "TRY UIDINV\nSET QZ=#ZR+#ZQ\nRECover\nSET QFAIL=QFAIL+1\nENDTry\n"
                              "IF QI<5\nGOTo 1\nENDIf\n";
    Outcome each = run(lines, false, false);
    stmt_cache_check = true;
    stmt_cache_hits = 0;
    stmt_cache_check_failures = 0;
    Outcome checked = run(lines, true, false);
    stmt_cache_check = false;
    EXPECT_GT(stmt_cache_hits, 0);
    EXPECT_EQ(stmt_cache_check_failures, 0);
    Outcome kept = run(lines, true, false);
    EXPECT_EQ(each.code, OK);
    EXPECT_EQ(each.values[3], 10.0f);   // QFAIL
    EXPECT_EQ(checked.code, each.code);
    EXPECT_EQ(kept.code, each.code);
    expect_same("checked", checked.values, each.values);
    expect_same("kept", kept.values, each.values);
    EXPECT_EQ(kept.saved, each.saved);
}

// The in-line copy of put-back reads and replays copies exactly its run at
// every length, from none to past the sixteen-byte steps, and touches no
// byte before or after it.
TEST(RunCopy, CopiesEveryLengthExactly)
{
    std::vector<unsigned char> from(300);
    for (size_t i = 0; i < from.size(); ++i)
        from[i] = static_cast<unsigned char>(i * 7 + 1);
    for (size_t n = 0; n <= 260; ++n) {
        std::vector<unsigned char> to(n + 32, 0xEE);
        run_copy(to.data() + 16, from.data() + 3, n);
        for (size_t i = 0; i < to.size(); ++i) {
            unsigned char want = i >= 16 && i < 16 + n ? from[i - 16 + 3] : 0xEE;
            ASSERT_EQ(to[i], want) << "length " << n << ", byte " << i;
        }
    }
}
