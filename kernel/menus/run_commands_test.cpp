// Tests of the run and environment commands through the run-command entry:
// command files read with REAd and EXEcute that use the block commands,
// labels and subroutines (with the command trace off and on), nested files
// and the codes they give back, the recovery run, macros, the search list,
// the working directory and the input unit.

#include "kernel/menus/run_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "kernel/menus/menu_test_fixture.h"
#include "kernel/runtime/block_file.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/run_command.h"
#include "kernel/runtime/source_file.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"

namespace {

const std::string OK = "      ";

// A block file held in memory behind a stream table; it records the blocks
// written, and its writes can be made to fail.
struct BlockStream {
    std::vector<uint8_t> bytes;
    int64_t at = 0;
    std::vector<int32_t> written;
    bool fail = false;

    static BlockStream*& current()
    {
        static BlockStream* s = nullptr;
        return s;
    }
    static int32_t read(int32_t, int32_t, void* buffer, int32_t n)
    {
        BlockStream* s = current();
        int64_t left = static_cast<int64_t>(s->bytes.size()) - s->at;
        int32_t k = left <= 0 ? 0 : static_cast<int32_t>(left < n ? left : n);
        if (k > 0)
            std::memcpy(buffer, s->bytes.data() + s->at, static_cast<size_t>(k));
        s->at += k;
        return k;
    }
    static int32_t write(int32_t, int32_t, const void* buffer, int32_t n)
    {
        BlockStream* s = current();
        if (s->fail)
            return -1;
        if (static_cast<int64_t>(s->bytes.size()) < s->at + n)
            s->bytes.resize(static_cast<size_t>(s->at + n));
        std::memcpy(s->bytes.data() + s->at, buffer, static_cast<size_t>(n));
        s->written.push_back(static_cast<int32_t>(s->at / ICODE_PAGE_SIZE + 1));
        s->at += n;
        return n;
    }
    static int32_t seek(int32_t, int32_t, int32_t offset, int32_t)
    {
        current()->at = offset;
        return 0;
    }
    static const zblockio* ops()
    {
        static const zblockio io{&BlockStream::read, &BlockStream::write, &BlockStream::seek};
        return &io;
    }
};

class RunFiles : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        char tmpl[] = "/tmp/kvd_runXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        cwd_ = cwd;
        file_doc_ = doc_new();
        file_doc_->in_use = 1;
        file_doc_->unit = 1.0f;
        file_doc_->tolerance = DOC_TOLERANCE;
        file_doc_->root = section_node_new("");
        itemref_init(file_doc_, file_doc_->root, &file_doc_->pos);
        current_doc_set(file_doc_);
    }
    void TearDown() override
    {
        while (zstate->depth > 0)
            level_unwind_all(1, 0, 1);
        zstate->trace.command_trace = 0;
        zstate->trace_set.reset();
        zstate->log_channel = nullptr;
        code_clear(zstate->saved_code);
        for (zmacro* m = zstate->macro_list; m != nullptr;) {
            zmacro* next = m->next;
            textblk_free(&m->text);
            delete m;
            m = next;
        }
        zstate->macro_list = nullptr;
        searchlistnode* list = getsearchdirs();
        setsearchdirs(nullptr);
        searchlist_free(&list);
        if (chdir(cwd_.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << cwd_;
        current_doc_set(doc_);
        doc_free(file_doc_);
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
        MenuFixture::TearDown();
    }

    void write(const std::string& name, const std::string& lines)
    {
        std::ofstream(dir_ + "/" + name) << lines;
    }
    // Runs a host's command text and gives the code that comes back.
    static std::string entry(const std::string& text)
    {
        char code_out[MSGCODE_LEN] = {' ', ' ', ' ', ' ', ' ', ' '};
        command_run_entry(text.c_str(), code_out);
        return std::string(code_out, MSGCODE_LEN);
    }
    // Writes the lines as a command file and reads it through the entry.
    std::string run(const std::string& lines)
    {
        write("T.CMD", lines);
        return entry("REAd " + dir_ + "/T.CMD");
    }
    float real(const char* name)
    {
        float v = -99.0f;
        if (var_get_real(file_doc_, name, &v) == 0)
            v = -99.0f;
        msgcode_clear();
        return v;
    }
    void forget(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            var_delete(file_doc_, n);
        msgcode_clear();
    }

    std::string dir_;
    std::string cwd_;
    zdoc_tag* file_doc_ = nullptr;
};

// A subroutine of DEFSUBrout called by GOSUB, a loop of GOTo and LABel with
// nested IF and ELSe, a TRY whose RECover catches a failing command, and
// computed variables, read with REAd through the entry; with the command
// trace off and on.
TEST_F(RunFiles, CommandFileWithBlocksLabelsAndASubroutine)
{
    const char* program =
        "DEFSUB SQUARE\n"
        "  SET QSQ=QI*QI\n"
        "  SET QSUM=QSUM+QSQ\n"
        "ENDSUB\n"
        "SET QI=0\n"
        "SET QSUM=0\n"
        "SET QODD=0\n"
        "SET QCATCH=0\n"
        "LABel 10\n"
        "SET QI=QI+1\n"
        "IF QI>4\n"
        "  GOTo 20\n"
        "ENDIf\n"
        "GOSUB SQUARE\n"
        "IF QI=2\n"
        "  IF QSUM=5\n"
        "    SET QTWO=QSUM*10\n"
        "  ELSe\n"
        "    SET QTWO=-1\n"
        "  ENDIf\n"
        "ELSe\n"
        "  SET QODD=QODD+1\n"
        "ENDIf\n"
        "GOTo 10\n"
        "SET QSUM=-1\n"
        "LABel 20\n"
        "TRY UISNEX\n"
        "  GOSUB NOSUCH\n"
        "  SET QCATCH=-1\n"
        "RECover\n"
        "  SET QCATCH=QSUM+QODD\n"
        "ENDTry\n"
        "SET QEND=QI*100+QTWO\n";
    for (int trace = 0; trace <= 1; trace++) {
        zstate->trace.command_trace = static_cast<uint8_t>(trace);
        if (trace)
            zstate->trace_set.set();
        else
            zstate->trace_set.reset();
        zstate->log_channel = trace ? console_ : nullptr;
        console_output();
        ASSERT_EQ(run(program), OK) << trace;
        EXPECT_EQ(real("QI"), 5.0f) << trace;
        EXPECT_EQ(real("QSUM"), 30.0f) << trace;  // 1 + 4 + 9 + 16
        EXPECT_EQ(real("QODD"), 3.0f) << trace;
        EXPECT_EQ(real("QTWO"), 50.0f) << trace;
        EXPECT_EQ(real("QCATCH"), 33.0f) << trace;
        EXPECT_EQ(real("QEND"), 550.0f) << trace;
        EXPECT_EQ(std::string(zstate->saved_code.data(), MSGCODE_LEN), "UISNEX");
        EXPECT_EQ(zstate->depth, 0);
        EXPECT_EQ(zstate->act_depth, 0);
        EXPECT_EQ(zstate->aer_depth, 0);
        std::string out = console_output();
        if (trace) {
            EXPECT_NE(out.find("GOSUB SQUARE"), std::string::npos) << out;
            EXPECT_NE(out.find("RECover"), std::string::npos) << out;
            // The statement after the failing one is skipped, not traced.
            EXPECT_EQ(out.find("QCATCH=-1"), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("GOSUB"), std::string::npos) << out;
        }
        forget({"QI", "QSUM", "QODD", "QTWO", "QCATCH", "QEND"});
    }
}

// Files that read files: REAd and EXEcute nest; an error of an inner file
// that nothing catches ends every level and comes back to the host.
TEST_F(RunFiles, NestedFilesAndTheCodesTheyGiveBack)
{
    write("INNER.CMD", "SET QIN=QIN+1\nIF QIN>1\n  EXIt 'UIDZER'\nENDIf\n");
    std::string inner = dir_ + "/INNER.CMD";

    EXPECT_EQ(run("SET QIN=0\nREAd " + inner + "\nEXEcute " + inner + "\nSET QAFTER=1\n"), "UIDZER");
    EXPECT_EQ(real("QIN"), 2.0f);
    EXPECT_EQ(real("QAFTER"), -99.0f);
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_EQ(zstate->act_depth, 0);

    // A TRY of the inner file itself takes its code; the outer file goes on.
    // An error in a RECover branch is not taken again.
    write("CATCH.CMD", "TRY UIDZER\n  EXIt 'UIDZER'\n  SET QR=-1\nRECover\n  SET QR=1\nENDTry\n");
    EXPECT_EQ(run("SET QR=0\nEXEcute " + dir_ + "/CATCH.CMD\nSET QAFTER=2\n"), OK);
    EXPECT_EQ(real("QR"), 1.0f);
    EXPECT_EQ(real("QAFTER"), 2.0f);
    forget({"QAFTER"});
    EXPECT_EQ(run("SET QIN=1\nTRY UIDZER\n  EXIt 'UIDZER'\nRECover\n  EXEcute " + inner +
                  "\nENDTry\nSET QAFTER=3\n"),
              "UIDZER");
    EXPECT_EQ(real("QIN"), 2.0f);
    EXPECT_EQ(real("QAFTER"), -99.0f);
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_EQ(zstate->act_depth, 0);

    struct Case {
        std::string lines;
        const char* code;
    };
    const Case cases[] = {
        {"REAd " + dir_ + "/NOFILE.CMD\n", "UFANEX"},
        {"GOSUB NOSUCH\n", "UISNEX"},
        {"REAd\n", "UIDMIS"},
        // The transform options are read before the file is run.
        {"EXEcute " + inner + " FROm 1,1\n", "UIKPOS"},
        {"EXEcute " + inner + " ABOut 1,1 POSition 2,2\n", "UIKABO"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run("SET QIN=5\n" + c.lines), c.code) << c.lines;
        EXPECT_EQ(real("QIN"), 5.0f) << c.lines;
        EXPECT_EQ(zstate->depth, 0) << c.lines;
    }
    // A placed run takes its file under the transform and comes back.
    EXPECT_EQ(run("SET QIN=0\nEXEcute " + inner + " POSition 10,20\nSET QAFTER=4\n"), OK);
    EXPECT_EQ(real("QIN"), 1.0f);
    EXPECT_EQ(real("QAFTER"), 4.0f);
}

// A TRY of an outer file takes the code of a file that it reads, and the
// outer file goes on after its RECover.
TEST_F(RunFiles, OuterTryTakesTheCodeOfAnInnerFile)
{
    write("INNER.CMD", "IF 1\n  EXIt 'UIDZER'\nENDIf\nSET QIN=1\n");
    EXPECT_EQ(run("SET QAFTER=0\nTRY UIDZER\n  REAd " + dir_ + "/INNER.CMD\n  SET QAFTER=-1\n"
                  "RECover\n  SET QAFTER=2\nENDTry\nSET QEND=1\n"),
              OK);
    EXPECT_EQ(real("QIN"), -99.0f);
    EXPECT_EQ(real("QAFTER"), 2.0f);
    EXPECT_EQ(real("QEND"), 1.0f);
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_EQ(zstate->act_depth, 0);

    // Two files deep, past a TRY of the middle file that lists another code;
    // the TRY of the middle file takes a code of its own inner file.
    write("MIDDLE.CMD", "TRY UILNEX\n  REAd " + dir_ + "/INNER.CMD\nRECover\n  SET QMID=-1\nENDTry\n"
                        "SET QMID=1\n");
    write("OWN.CMD", "TRY UIDZER\n  REAd " + dir_ + "/INNER.CMD\nRECover\n  SET QOWN=3\nENDTry\n");
    EXPECT_EQ(run("SET QMID=0\nTRY UIDZER\n  REAd " + dir_ + "/MIDDLE.CMD\n  SET QAFTER=-1\n"
                  "RECover\n  SET QAFTER=5\nENDTry\nREAd " + dir_ + "/OWN.CMD\nSET QEND=7\n"),
              OK);
    EXPECT_EQ(real("QMID"), 0.0f);
    EXPECT_EQ(real("QAFTER"), 5.0f);
    EXPECT_EQ(real("QOWN"), 3.0f);
    EXPECT_EQ(real("QEND"), 7.0f);
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_EQ(zstate->act_depth, 0);

    // Without a TRY that takes it the code comes back and every level goes.
    EXPECT_EQ(run("TRY UILNEX\n  REAd " + dir_ + "/MIDDLE.CMD\nRECover\nENDTry\n"), "UIDZER");
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_EQ(zstate->act_depth, 0);
}

// PARameter in a routine run by EXEcute WITh: a caller's variable is bound
// by reference (the routine changes it), a value by its own slot (the caller
// keeps nothing of it); further formal names are new empty variables.
TEST_F(RunFiles, RoutineParametersTakeValuesAndVariables)
{
    write("R.CMD", "PARameter &A &T$ &E\n"
                   "SET QGOT=&A\nSET QTXT$=&T$\nSET QE=&E+7\n"
                   "SET &A=&A+1\nSET &T$='changed'\n");
    std::string r = dir_ + "/R.CMD";
    // Values.
    EXPECT_EQ(run("EXEcute " + r + " WITh 5 'hi'\n"), OK);
    EXPECT_EQ(real("QGOT"), 5.0f);
    char text[4097] = {0};
    ASSERT_EQ(var_get_string(file_doc_, "QTXT$", text), 1);
    EXPECT_STREQ(text, "hi");
    EXPECT_EQ(real("QE"), 7.0f);
    EXPECT_EQ(zstate->depth, 0);
    // Variables of the caller: the routine's changes reach them.
    EXPECT_EQ(run("SET QX=41\nSET QS$='abc'\nEXEcute " + r + " WITh QX QS$\n"), OK);
    EXPECT_EQ(real("QGOT"), 41.0f);
    EXPECT_EQ(real("QX"), 42.0f);
    ASSERT_EQ(var_get_string(file_doc_, "QS$", text), 1);
    EXPECT_STREQ(text, "changed");
    // A parameter of a calling routine passed on: found one level down, it
    // is still the variable of the first caller.
    write("OUTER.CMD", "PARameter &P\nEXEcute " + r + " WITh &P 'x'\nSET QL=&P\n");
    EXPECT_EQ(run("EXEcute " + dir_ + "/OUTER.CMD WITh QX\n"), OK);
    EXPECT_EQ(real("QX"), 43.0f);
    EXPECT_EQ(real("QL"), 43.0f);
    EXPECT_EQ(zstate->depth, 0);
    forget({"QGOT", "QTXT$", "QE", "QX", "QS$", "QL"});
}

// The refusals of PARameter, and parameters that still wait after a
// failure that the routine's TRY took.
TEST_F(RunFiles, RoutineParameterRefusals)
{
    write("R.CMD", "PARameter &A &T$\nSET QGOT=&A\n");
    std::string r = dir_ + "/R.CMD";
    EXPECT_EQ(run("EXEcute " + r + " WITh QNONE 'x'\n"), "UIPUND");
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_EQ(run("EXEcute " + r + " WITh 'x' 'y'\n"), "UIVTYP");
    EXPECT_EQ(run("EXEcute " + r + " WITh 1 'x' 3\n"), "UIVNUM");
    write("TWICE.CMD", "PARameter &A &A\n");
    EXPECT_EQ(run("EXEcute " + dir_ + "/TWICE.CMD WITh 1 2\n"), "UIVDEF");
    EXPECT_EQ(real("QGOT"), -99.0f);
    // A failed PARameter that a TRY of the routine took leaves its
    // parameter waiting: the routine cannot go on as if it were bound.
    write("WAIT.CMD", "TRY UIPUND\n  PARameter &A\nRECover\n  SET QR=1\nENDTry\nPARameter &B\nSET QR=2\n");
    EXPECT_EQ(run("EXEcute " + dir_ + "/WAIT.CMD WITh QNONE\n"), "UIPUND");
    EXPECT_EQ(real("QR"), 1.0f);
    // The routine that failed took its waiting parameters with it.
    EXPECT_EQ(zstate->frontend.pending_params, 0);
    EXPECT_EQ(run("EXEcute " + r + " WITh 6 'x'\n"), OK);
    EXPECT_EQ(real("QGOT"), 6.0f);
    // Without a TRY nothing waits after the failure either.
    EXPECT_EQ(run("EXEcute " + r + " WITh QNONE 'x'\n"), "UIPUND");
    EXPECT_EQ(zstate->frontend.pending_params, 0);
    forget({"QR", "QGOT"});
}

// Values given to a routine that it never binds (no PARameter, or one that
// failed) are released when the routine ends, texts included; later
// routines given other values in the same slots read their own. Bound or
// not, the & counter returns to where it was.
TEST_F(RunFiles, RoutineArgumentsAreReleasedBoundOrNot)
{
    write("NOBIND.CMD", "SET QN=QN+1\n");
    write("BIND.CMD", "PARameter &T$\nSET QTXT$=&T$\n");
    write("BINDALL.CMD", "PARameter &A &T$ &U$\nSET QGOT=&A\nSET QTXT$=&U$\n");
    write("HALF.CMD", "PARameter &A &B$\n");
    write("MIXED.CMD", "PARameter &T$ &N\n");
    const std::string d = dir_ + "/";
    uint16_t counter = file_doc_->vars.amp_counter;
    char text[4097] = {0};
    struct Case {
        const char* calls;   // command file lines
        const char* code;
        float got;           // QGOT, -99 when not set
        const char* txt;     // QTXT$
    };
    const Case cases[] = {
        // Never bound: a real and two texts.
        {"SET QN=0\nEXEcute {d}NOBIND.CMD WITh 5 'hello' 'world'\nSET QTXT$='-'\n", "      ", -99.0f, "-"},
        // A real left unbound, then a text given in the same slot.
        {"EXEcute {d}NOBIND.CMD WITh 7\nEXEcute {d}BIND.CMD WITh 'x'\n", "      ", -99.0f, "x"},
        // Bound by PARameter, then the same slots given again unbound.
        {"EXEcute {d}BINDALL.CMD WITh 3 'ab' 'cd'\nEXEcute {d}NOBIND.CMD WITh 'p' 9 'q'\n", "      ", 3.0f, "cd"},
        // PARameter fails at the caller's variable: the text after it,
        // released by PARameter, is not released again at the end.
        {"TRY UIPUND\n  EXEcute {d}HALF.CMD WITh QNONE 'z'\nENDTry\nEXEcute {d}BIND.CMD WITh 'y'\n", "      ", -99.0f, "y"},
        // PARameter binds the first text and refuses the second: the bound
        // one goes with the routine's names, the other once.
        {"TRY UIVTYP\n  EXEcute {d}MIXED.CMD WITh 'a' 'b'\nENDTry\nEXEcute {d}BIND.CMD WITh 'w'\n", "      ", -99.0f, "w"},
    };
    for (const Case& c : cases) {
        std::string lines = c.calls;
        for (size_t at = lines.find("{d}"); at != std::string::npos; at = lines.find("{d}"))
            lines.replace(at, 3, d);
        EXPECT_EQ(run(lines), c.code) << c.calls;
        EXPECT_EQ(real("QGOT"), c.got) << c.calls;
        ASSERT_EQ(var_get_string(file_doc_, "QTXT$", text), 1) << c.calls;
        EXPECT_STREQ(text, c.txt) << c.calls;
        EXPECT_EQ(file_doc_->vars.amp_counter, counter) << c.calls;
        EXPECT_EQ(zstate->depth, 0);
        forget({"QGOT", "QTXT$"});
    }
    EXPECT_EQ(real("QN"), 3.0f);
    forget({"QN"});
}

// A push refused while its arguments are stored gives back the texts
// already stored and the slots they took.
TEST_F(RunFiles, RefusedRoutineCallReleasesItsArguments)
{
    write("NOBIND.CMD", "SET QN=1\n");
    uint16_t counter = file_doc_->vars.amp_counter;
    file_doc_->vars.amp_counter = VARSLOT_AMP_LAST - 1;
    EXPECT_EQ(run("EXEcute " + dir_ + "/NOBIND.CMD WITh 'a' 'b'\n"), "AMXEXT");
    EXPECT_EQ(file_doc_->vars.amp_counter, VARSLOT_AMP_LAST - 1);
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_EQ(real("QN"), -99.0f);
    file_doc_->vars.amp_counter = counter;
}

// "UTSTDRECVY" names no file: its run gives back the code that the last
// recovery saved, or nothing.
TEST_F(RunFiles, RecoveryRunIsNoFile)
{
    EXPECT_EQ(entry("EXEcute UTSTDRECVY"), OK);
    code_set(zstate->saved_code, "UILNEX");
    EXPECT_EQ(entry("EXEcute UTSTDRECVY"), "UILNEX");
    EXPECT_EQ(entry("REAd UTSTDRECVY"), "UILNEX");
    EXPECT_EQ(zstate->depth, 0);

    // A code already set is not replaced.
    msgcode_set("UIDZER");
    EXPECT_TRUE(run_name_intercept("UTSTDRECVY"));
    EXPECT_TRUE(msgcode_is("UIDZER"));
    msgcode_clear();
    EXPECT_FALSE(run_name_intercept("UTSTDRECV"));
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(RunFiles, MacrosAreDefinedReplacedAndListed)
{
    EXPECT_EQ(entry("MACro BUMP SET QM=QM+1"), OK);
    EXPECT_EQ(entry("MACro twice=SET QM=QM*2"), OK);
    EXPECT_EQ(entry("SET QM=1"), OK);
    EXPECT_EQ(entry("MACBUMP"), OK);
    EXPECT_EQ(entry("MACTWICE"), OK);
    EXPECT_EQ(real("QM"), 4.0f);
    // A new text for BUMP keeps its place before TWICE.
    EXPECT_EQ(entry("MACro BUMP SET QM=QM+10"), OK);
    EXPECT_EQ(entry("MACBUMP"), OK);
    EXPECT_EQ(real("QM"), 14.0f);
    // Macros work inside command files too.
    EXPECT_EQ(run("MACBUMP\nMACTWICE\n"), OK);
    EXPECT_EQ(real("QM"), 48.0f);

    console_output();
    command(182);
    macro_cmd();
    expect_code(nullptr);
    EXPECT_EQ(console_output(),
              "Currently defined macros:\nMACBUMP = SET QM=QM+10\nMACTWICE = SET QM=QM*2\n");

    EXPECT_EQ(entry("MACro ELEVENCHARS SET QM=0"), "UITBUF");
    EXPECT_EQ(real("QM"), 48.0f);
}

TEST_F(RunFiles, NoMacrosListed)
{
    command(182);
    macro_cmd();
    expect_code(nullptr);
    EXPECT_EQ(console_output(), "No currently defined macros.\n");
}

// The search list is shown and replaced; a directory too long for the list
// is refused and the list in force stays.
TEST_F(RunFiles, SearchList)
{
    console_output();
    EXPECT_EQ(entry("SEArch"), OK);
    EXPECT_EQ(console_output(), "No search list\n");

    EXPECT_EQ(entry("SEArch " + dir_ + " '" + dir_ + "/c m d s',T ="), OK);
    EXPECT_EQ(entry("SEArch"), OK);
    EXPECT_EQ(console_output(),
              "Current search list: " + dir_ + ",ITW;" + dir_ + "/c m d s,T;=,ITW\n");
    int nodes = 0;
    for (const searchlistnode* n = getsearchdirs(); n != nullptr; n = n->next)
        nodes++;
    EXPECT_EQ(nodes, 7);

    // Files run while a list is in force: one found through the list and
    // one given by its path, each twice; the list stays as it was. Through a
    // directory of every kind (the text file is no compiled file) and through
    // a text directory alone.
    write("FOUND.CMD", "SET QFOUND=QFOUND+1\n");
    write("BYPATH.CMD", "SET QPATH=QPATH+1\n");
    for (const char* kinds : {"", ",T"}) {
        EXPECT_EQ(entry("SEArch " + dir_ + kinds), OK);
        EXPECT_EQ(run("SET QFOUND=0\nSET QPATH=0\nREAd FOUND.CMD\nEXEcute found.cmd\n"
                      "REAd " + dir_ + "/BYPATH.CMD\nEXEcute " + dir_ + "/BYPATH.CMD\n"),
                  OK) << kinds;
        EXPECT_EQ(real("QFOUND"), 2.0f) << kinds;
        EXPECT_EQ(real("QPATH"), 2.0f) << kinds;
        EXPECT_EQ(entry("REAd NOSUCH.CMD"), "UFANEX") << kinds;
        console_output();
        EXPECT_EQ(entry("SEArch"), OK);
        EXPECT_EQ(console_output(),
                  "Current search list: " + dir_ + (*kinds ? ",T\n" : ",ITW\n")) << kinds;
    }

    std::string longest = "/" + std::string(258, 'd');
    EXPECT_EQ(entry("SEArch " + longest + ",W"), OK);
    EXPECT_EQ(entry("SEArch /" + std::string(259, 'd')), "UIFLNG");
    EXPECT_EQ(entry("SEArch " + dir_ + ",T /" + std::string(259, 'd') + ",W"), "UIFLNG");
    const searchlistnode* n = getsearchdirs();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(std::string(n->dir), longest);
    EXPECT_EQ(n->kind, search_work);
    EXPECT_EQ(n->next, nullptr);
}

// A new search list can find other files: the block cache writes its changed
// blocks back and lets go of every block it holds; a block that cannot be
// written stays, with the code of the write.
TEST_F(RunFiles, SearchFlushesTheBlockCache)
{
    BlockStream stream;
    BlockStream::current() = &stream;
    int code = filecode_open_ops(BlockStream::ops(), "", FOPEN_BLOCK, CFILEWRITE);
    ASSERT_NE(code, 0);
    const zfilecode& f = zstate->blockfiles.files[code];
    int16_t uses = f.use_count;
    auto held = [&] {
        int n = 0;
        for (int k = 1; k <= BLOCK_CACHE_SLOTS; ++k)
            n += zstate->blockfiles.slots[k].file == code ? 1 : 0;
        return n;
    };
    int s1 = 0, s2 = 0;
    block_cache_get(code, 1, &s1);
    block_cache_get(code, 2, &s2);
    ASSERT_TRUE(msgcode_ok());
    icode_page(s2)[0] = 0x5A;
    zstate->blockfiles.slots[s2].dirty = 1;
    EXPECT_EQ(entry("SEArch " + dir_), OK);
    EXPECT_EQ(stream.written, (std::vector<int32_t>{2}));
    ASSERT_GE(stream.bytes.size(), 1025u);
    EXPECT_EQ(stream.bytes[1024], 0x5A);
    EXPECT_EQ(held(), 0);
    EXPECT_EQ(f.use_count, uses);

    block_cache_get(code, 1, &s1);
    block_cache_get(code, 3, &s2);
    zstate->blockfiles.slots[s2].dirty = 1;
    stream.fail = true;
    std::string failed = entry("SEArch");
    EXPECT_NE(failed, OK);
    EXPECT_EQ(held(), 1);
    EXPECT_EQ(zstate->blockfiles.slots[s2].file, code);
    EXPECT_EQ(zstate->blockfiles.slots[s2].dirty, 1);

    msgcode_clear();
    filecode_discard(code);
    if (f.open_slot != 0) {
        zstate->blockfiles.files[code].use_count = 0;
        filecode_close_io(code);
    }
    BlockStream::current() = nullptr;
}

TEST_F(RunFiles, WorkingDirectory)
{
    console_output();
    EXPECT_EQ(entry("DIRectory " + dir_), OK);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), dir_);
    EXPECT_EQ(console_output(), dir_ + "\n");

    // A file finds its neighbours by relative name once it has changed there;
    // a change inside a file is not shown, a question is.
    ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
    write("sub/N.CMD", "SET QN=3\n");
    EXPECT_EQ(run("DIRectory sub\nREAd N.CMD\n"), OK);
    EXPECT_EQ(real("QN"), 3.0f);
    EXPECT_EQ(console_output(), "");
    EXPECT_EQ(run("DIRectory\n"), OK);
    EXPECT_EQ(console_output(), dir_ + "/sub\n");

    EXPECT_EQ(entry("DIRectory " + dir_ + "/nowhere"), "UFAVOL");
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), dir_ + "/sub");
    EXPECT_EQ(entry("DIRectory /" + std::string(140, 'd')), "UITBUF");
}

TEST_F(RunFiles, InputUnits)
{
    console_output();
    EXPECT_EQ(entry("UNIts Inches"), OK);
    EXPECT_EQ(file_doc_->unit, 25.4f);
    EXPECT_NEAR(file_doc_->tolerance, 0.005f / 25.4f, 1e-9f);
    EXPECT_EQ(console_output(), "Current input is in inches.\n\n");

    // Inside a file a unit word changes silently; without one the unit is shown.
    EXPECT_EQ(run("UNIts mm\n"), OK);
    EXPECT_EQ(file_doc_->unit, 1.0f);
    EXPECT_EQ(file_doc_->tolerance, 0.005f);
    EXPECT_EQ(console_output(), "");
    EXPECT_EQ(run("UNIts\n"), OK);
    EXPECT_EQ(console_output(), "Current input is in metric.\n\n");
    EXPECT_EQ(entry("UNIts feet"), "UIDINV");
    EXPECT_EQ(file_doc_->unit, 1.0f);

    current_doc_set(nullptr);
    command(361);
    units_cmd();
    expect_code("UWSCUR");
    current_doc_set(file_doc_);
}

}  // namespace
