// Tests of the closed command-file texts kept for a later open: an unchanged
// file serves again from memory with its kept statements, a rewritten file
// runs its new text, a removed file fails as one never written, and the kept
// texts stay within their bounds and go at the interpreter's reset.

#include "kernel/runtime/source_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/command_file_fixture.h"
#include "kernel/model/document.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/dispatcher.h"
#include "kernel/runtime/fetch.h"
#include "kernel/runtime/interp_state.h"
#include "kernel/runtime/read_memo.h"
#include "kernel/runtime/stmt_cache.h"
#include "kernel/core/zstate.h"

namespace {

const std::string OK = "      ";

class KeptTexts : public CommandFileTest {
protected:
    void SetUp() override
    {
        CommandFileTest::SetUp();
        source_text_kept_release();
    }
    void TearDown() override
    {
        levels_unwind();
        stmt_cache_check = false;
        source_text_kept_max_count = SOURCE_TEXT_KEPT_COUNT;
        source_text_kept_max_bytes = SOURCE_TEXT_KEPT_BYTES;
        source_text_kept_release();
        CommandFileTest::TearDown();
    }

    std::string write(const std::string& name, const std::string& lines)
    {
        std::ofstream(dir_ + "/" + name) << lines;
        return dir_ + "/" + name;
    }
    // Files are kept only once the file system's clock has moved past their times.
    static void age() { std::this_thread::sleep_for(std::chrono::milliseconds(SOURCE_TEXT_RACY_NS / 1000000 + 50)); }

    // Runs a command file as the interpreter step does, until its level has
    // ended or a code is set; the code. The levels are ended after it.
    std::string run_file(const std::string& path)
    {
        msgcode_clear();
        std::string code = step_file(path, 10000);
        while (zstate->depth > 0)
            level_unwind_all(1, 0, 1);
        msgcode_clear();
        return code;
    }
    float real(const char* name)
    {
        float v = CommandFileTest::real(name);
        msgcode_clear();
        return v;
    }
};

// An unchanged file is taken back with its kept statements and remembered
// reads, which leave the same state as a fresh read and compile; a file
// rewritten afterwards, at the same size or another, runs its new text.
TEST_F(KeptTexts, UnchangedFileServesAgainAndARewriteRunsItsNewText)
{
    std::string path = write("LOOP.CMD",
                             "SET QN=0\nSET QI=0\nLABEL 1\nSET QI=QI+1\nSET QN=QN+QI*2\n"
                             "IF QI<5\nGOTO 1\nENDIF\n");
    age();
    stmt_cache_check = true;
    stmt_cache_check_failures = 0;
    read_memo_check_failures = 0;
    long hits = source_text_kept_hits;
    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_EQ(run_file(path), OK) << pass;
        EXPECT_EQ(real("QN"), 30.0f) << pass;
    }
    EXPECT_EQ(source_text_kept_hits - hits, 2);
    EXPECT_EQ(stmt_cache_check_failures, 0);
    EXPECT_EQ(read_memo_check_failures, 0);
    stmt_cache_check = false;

    // Rewritten at once, at the same size: its times differ from the kept ones.
    std::string same = "SET QN=0\nSET QI=0\nLABEL 1\nSET QI=QI+1\nSET QN=QN+QI*3\n"
                       "IF QI<5\nGOTO 1\nENDIF\n";
    write("LOOP.CMD", same);
    EXPECT_EQ(run_file(path), OK);
    EXPECT_EQ(real("QN"), 45.0f);
    // And again right after, while its times are too recent to trust.
    write("LOOP.CMD", "SET QN=1\n");
    EXPECT_EQ(run_file(path), OK);
    EXPECT_EQ(real("QN"), 1.0f);
    write("LOOP.CMD", "SET QN=2\n");
    EXPECT_EQ(run_file(path), OK);
    EXPECT_EQ(real("QN"), 2.0f);
}

// A name that reaches its file only through the case-blind mapping of its
// steps is taken back as well, and finds the file's new text once rewritten.
TEST_F(KeptTexts, NameInAnotherCaseServesAgain)
{
    write("CASE.CMD", "SET QC=1\n");
    age();
    std::string other = dir_ + "/case.cmd";
    long hits = source_text_kept_hits;
    EXPECT_EQ(run_file(other), OK);
    EXPECT_EQ(run_file(other), OK);
    EXPECT_EQ(real("QC"), 1.0f);
    EXPECT_EQ(source_text_kept_hits - hits, 1);
    write("CASE.CMD", "SET QC=2\n");
    EXPECT_EQ(run_file(other), OK);
    EXPECT_EQ(real("QC"), 2.0f);
}

// A removed file fails as a file never written, kept text or not; written
// again under the same name it runs its new text.
TEST_F(KeptTexts, RemovedFileFailsAsOneNeverWritten)
{
    std::string never = run_file(dir_ + "/NEVER.CMD");
    EXPECT_NE(never, OK);
    std::string path = write("GONE.CMD", "SET QG=3\n");
    age();
    EXPECT_EQ(run_file(path), OK);
    EXPECT_EQ(run_file(path), OK);
    EXPECT_EQ(real("QG"), 3.0f);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_EQ(run_file(path), never);
    write("GONE.CMD", "SET QG=4\n");
    EXPECT_EQ(run_file(path), OK);
    EXPECT_EQ(real("QG"), 4.0f);
}

// A text taken back once is watched: later opens by the same name take it
// on the watch alone while nothing happens to the file, and every change is
// seen at the next open: a rewrite in place at the same size, a new file
// renamed over it, and a rewrite whose old times are put back (only the
// change time tells it).
TEST_F(KeptTexts, AWatchedFileServesWithoutAStatAndEveryChangeIsSeen)
{
    std::string path = write("W.CMD", "SET QW=1\n");
    age();
    long watched = source_text_watched_hits;
    for (int pass = 0; pass < 4; ++pass) {
        EXPECT_EQ(run_file(path), OK);
        EXPECT_EQ(real("QW"), 1.0f);
    }
    EXPECT_EQ(source_text_watched_hits - watched, 2);

    auto in_place = [&](const char* text) {
        int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
        ::close(fd);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        float value;
    } cases[] = {
        {"rewritten in place", [&] { in_place("SET QW=2\n"); }, 2.0f},
        {"replaced by a rename",
         [&] {
             std::string fresh = write("W.NEW", "SET QW=3\n");
             ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0);
         },
         3.0f},
        {"rewritten with its times put back",
         [&] {
             struct stat st {};
             ASSERT_EQ(::stat(path.c_str(), &st), 0);
             in_place("SET QW=4\n");
             timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         },
         4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        age();
        // Read twice more, so that the text is watched again.
        EXPECT_EQ(run_file(path), OK);
        EXPECT_EQ(run_file(path), OK);
        c.change();
        EXPECT_EQ(run_file(path), OK);
        EXPECT_EQ(real("QW"), c.value);
    }
}

// The kept texts stay within their count and bytes, a text larger than the
// byte bound is not kept, and the interpreter's reset frees them all.
TEST_F(KeptTexts, KeptTextsStayBounded)
{
    source_text_kept_max_count = 2;
    std::string paths[4];
    for (int i = 0; i < 4; ++i)
        paths[i] = write("F" + std::to_string(i) + ".CMD", "SET QF=" + std::to_string(i) + "\n");
    age();
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(run_file(paths[i]), OK);
            EXPECT_EQ(real("QF"), static_cast<float>(i));
            EXPECT_LE(source_text_kept_count(), 2u);
        }
    EXPECT_EQ(source_text_kept_count(), 2u);
    EXPECT_GT(source_text_kept_bytes(), 0u);

    source_text_kept_release();
    source_text_kept_max_bytes = 64;
    EXPECT_EQ(run_file(paths[0]), OK);
    EXPECT_EQ(run_file(paths[0]), OK);
    EXPECT_EQ(source_text_kept_count(), 0u);
    EXPECT_EQ(source_text_kept_bytes(), 0u);

    source_text_kept_max_bytes = SOURCE_TEXT_KEPT_BYTES;
    EXPECT_EQ(run_file(paths[1]), OK);
    EXPECT_EQ(source_text_kept_count(), 1u);
    interp_reset();
    EXPECT_EQ(source_text_kept_count(), 0u);
    EXPECT_EQ(source_text_kept_bytes(), 0u);
}

}  // namespace
