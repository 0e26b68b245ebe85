// Tests of the change watches: every way of changing a watched file, its
// name in its folder or a folder on its path is noted at the next poll;
// what leaves the file as it was is not; files that cannot be watched
// exactly are refused.

#include "platform/tessoranio/file_watch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <pthread.h>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/tessoranio/tessoranio.h"

namespace {

class FileWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kvdwatchXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
        file = dir + "/sub/R.CMD";
        put(file, "SET QR=7\n");
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    static void put(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    // A watch on the file as it is now.
    int watch(const std::string& p)
    {
        iofileident id;
        if (!iofilestat(p.c_str(), &id))
            return 0;
        return iofilewatch_add(p.c_str(), id);
    }
    static bool unchanged(int w)
    {
        iofilewatch_poll();
        return iofilewatch_unchanged(w);
    }
    std::string dir, file;
};

TEST_F(FileWatchTest, EveryChangeIsNotedAtTheNextPoll)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& dir, const std::string& file)> change;
    } cases[] = {
        {"rewritten in place at the same size",
         [](const std::string&, const std::string& f) {
             int fd = ::open(f.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, "SET QR=8\n", 9), 9);
             ::close(fd);
         }},
        {"truncated", [](const std::string&, const std::string& f) { ASSERT_EQ(::truncate(f.c_str(), 0), 0); }},
        {"touched", [](const std::string&, const std::string& f) { ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), nullptr, 0), 0); }},
        {"mode changed", [](const std::string&, const std::string& f) { ASSERT_EQ(::chmod(f.c_str(), 0600), 0); }},
        {"replaced by a rename over it",
         [](const std::string& d, const std::string& f) {
             put(d + "/sub/NEW.TMP", "SET QR=9\n");
             ASSERT_EQ(std::rename((d + "/sub/NEW.TMP").c_str(), f.c_str()), 0);
         }},
        {"removed", [](const std::string&, const std::string& f) { ASSERT_EQ(std::remove(f.c_str()), 0); }},
        {"renamed away", [](const std::string& d, const std::string& f) {
             ASSERT_EQ(std::rename(f.c_str(), (d + "/sub/OLD.CMD").c_str()), 0);
         }},
        {"its folder renamed and another put in its place",
         [](const std::string& d, const std::string& f) {
             ASSERT_EQ(std::rename((d + "/sub").c_str(), (d + "/was").c_str()), 0);
             ASSERT_EQ(mkdir((d + "/sub").c_str(), 0700), 0);
             put(f, "SET QR=7\n");
         }},
        {"a folder above renamed", [](const std::string& d, const std::string&) {
             ASSERT_EQ(std::rename(d.c_str(), (d + "X").c_str()), 0);
             ASSERT_EQ(std::rename((d + "X").c_str(), d.c_str()), 0);
         }},
        {"written by another process", [](const std::string&, const std::string& f) {
             std::string cmd = "printf 'SET QR=1\\n' >> '" + f + "'";
             ASSERT_EQ(std::system(cmd.c_str()), 0);
         }},
        {"written by another thread", [](const std::string&, const std::string& f) {
             std::thread([&f] { put(f, "SET QR=2\n"); }).join();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + dir + "/sub' '" + dir + "/was'").c_str());
        ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
        put(file, "SET QR=7\n");
        int w = watch(file);
        ASSERT_GT(w, 0);
        EXPECT_TRUE(unchanged(w));
        c.change(dir, file);
        EXPECT_FALSE(unchanged(w));
        // Noted once, it stays noted.
        EXPECT_FALSE(unchanged(w));
        iofilewatch_release(w);
    }
    EXPECT_EQ(iofilewatch_count(), 0);
}

// Reading the file, other files coming and going in its folder and above,
// and changes to another watched file leave a watch unchanged.
TEST_F(FileWatchTest, WhatLeavesTheFileAsItWasIsNotNoted)
{
    std::string other = dir + "/sub/OTHER.CMD";
    put(other, "SET QO=1\n");
    int w = watch(file);
    int v = watch(other);
    ASSERT_GT(w, 0);
    ASSERT_GT(v, 0);
    std::ifstream(file).get();
    put(dir + "/sub/R.CMD.BAK", "x");
    put(dir + "/TOP.TXT", "x");
    ASSERT_EQ(std::remove((dir + "/TOP.TXT").c_str()), 0);
    put(other, "SET QO=2\n");
    EXPECT_TRUE(unchanged(w));
    EXPECT_FALSE(unchanged(v));
    iofilewatch_release(v);
    // A second watch of the same file, released, leaves the first in place.
    int again = watch(file);
    ASSERT_GT(again, 0);
    iofilewatch_release(again);
    put(file, "SET QR=3\n");
    EXPECT_FALSE(unchanged(w));
    iofilewatch_release(w);
    EXPECT_EQ(iofilewatch_count(), 0);
}

// Only files that the watches see exactly are watched: the caller stats the
// others. A stale identity, a relative name, a symbolic link on the way and
// a name reaching its file only in another case are refused.
TEST_F(FileWatchTest, FilesNotWatchedExactlyAreRefused)
{
    iofileident id;
    ASSERT_TRUE(iofilestat(file.c_str(), &id));
    iofileident stale = id;
    stale.size += 1;
    EXPECT_EQ(iofilewatch_add(file.c_str(), stale), 0);
    EXPECT_EQ(iofilewatch_add("sub/R.CMD", id), 0);
    ASSERT_EQ(symlink((dir + "/sub").c_str(), (dir + "/link").c_str()), 0);
    EXPECT_EQ(iofilewatch_add((dir + "/link/R.CMD").c_str(), id), 0);
    EXPECT_EQ(iofilewatch_add((dir + "/sub/r.cmd").c_str(), id), 0);
    EXPECT_EQ(iofilewatch_add((dir + "/sub/../sub/R.CMD").c_str(), id), 0);
    EXPECT_EQ(iofilewatch_count(), 0);
    EXPECT_FALSE(iofilewatch_unchanged(0));
    EXPECT_FALSE(iofilewatch_unchanged(12345));
}

// A child made by fork shares the notification descriptor: it starts
// afresh, and the events it reads are not lost to the parent.
TEST_F(FileWatchTest, AForkedChildStartsAfreshAndLeavesTheParentItsEvents)
{
    int w = watch(file);
    ASSERT_GT(w, 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // In the child the old watch counts as changed; a new one works.
        bool ok = !iofilewatch_unchanged(w);
        put(file, "SET QR=5\n");
        iofilewatch_poll();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(unchanged(w));
    iofilewatch_release(w);
}

// The looks are made by whichever thread runs the kernel: one that looked
// before may have ended, or may block the signals that tell of events.
TEST_F(FileWatchTest, ChangesAreSeenWhicheverThreadLooks)
{
    int w = 0;
    std::thread([&] {
        w = watch(file);
        EXPECT_TRUE(unchanged(w));
    }).join();
    ASSERT_GT(w, 0);
    EXPECT_TRUE(unchanged(w));
    put(file, "SET QR=4\n");
    EXPECT_FALSE(unchanged(w));
    iofilewatch_release(w);

    std::thread([&] {
        sigset_t io;
        sigemptyset(&io);
        sigaddset(&io, SIGIO);
        ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &io, nullptr), 0);
        int v = watch(file);
        ASSERT_GT(v, 0);
        EXPECT_TRUE(unchanged(v));
        put(file, "SET QR=5\n");
        EXPECT_FALSE(unchanged(v));
        iofilewatch_release(v);
    }).join();
}

// Last of the tests, since it leaves every later look reading: a handler
// for SIGIO put in place by someone else after the watches began is found
// out within a bounded number of looks, and from then on each look reads.
TEST_F(FileWatchTest, ASignalHandlerReplacedLaterIsFoundOut)
{
    int w = watch(file);
    ASSERT_GT(w, 0);
    EXPECT_TRUE(unchanged(w));
    struct sigaction ignore {};
    struct sigaction ours {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGIO, &ignore, &ours), 0);
    put(file, "SET QR=6\n");
    bool seen = false;
    for (int n = 0; n < 1000 && !seen; ++n)
        seen = !unchanged(w);
    EXPECT_TRUE(seen);
    iofilewatch_release(w);
    int v = watch(file);
    ASSERT_GT(v, 0);
    EXPECT_TRUE(unchanged(v));
    put(file, "SET QR=7\n");
    EXPECT_FALSE(unchanged(v));
    iofilewatch_release(v);
    ASSERT_EQ(sigaction(SIGIO, &ours, nullptr), 0);
}

}  // namespace
