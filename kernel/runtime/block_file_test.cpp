// Tests of block files over the I/O library: whole blocks, short reads at the
// end, deletion at close, caller streams and creation beside the search list.

#include "kernel/runtime/block_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tessoranio/tessoranio.h"

namespace {

// Drives block files from open to close, on real files in a scratch folder and on a caller's
// in-memory stream, and looks at what is left afterwards. Blocks are 1,024 bytes long and numbered
// from 1. Results come back in a six-character code where six blanks mean success, so the tests
// put the blanks back when an earlier code could be mistaken for the next call's. The stream
// callbacks share one global pointer, which must be set before the stream is opened.
class BlockFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so the template has to be a writable array and not
        // a literal.
        char tmpl[] = "/tmp/kvd_blockfileXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }
    void make(const std::string& p, size_t size)
    {
        std::ofstream out(p, std::ios::binary);
        std::vector<char> bytes(size);
        // Fills the bytes with the number of their block, so one byte tells which block was read:
        // offset 1023 gives 1, offset 1024 gives 2.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i / 1024 + 1);
        out.write(bytes.data(), static_cast<std::streamsize>(size));
    }
    static bool exists(const std::string& p)
    {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0;
    }
    std::string dir_;
};

std::string text(const char* code6)
{
    return std::string(code6, 6);
}

TEST_F(BlockFileTest, ReadsWholeBlocksAndReportsTheEnd)
{
    std::string p = path("two.blk");
    make(p, 2048);
    zblockfile* f = nullptr;
    char code[6];
    blockfile_open(p.c_str(), false, "", nullptr, &f, code);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(text(code), "      ");
    uint8_t page[1024];
    blockfile_read(f, 2, page, code);
    EXPECT_EQ(text(code), "      ");
    EXPECT_EQ(page[0], 2);
    std::memcpy(code, "      ", 6);
    // Block 3 would start at offset 2048, exactly where the two-block file ends, so nothing is
    // left to read.
    blockfile_read(f, 3, page, code);
    EXPECT_EQ(text(code), "UIFEOF");
    blockfile_close(&f, 1);
    EXPECT_EQ(f, nullptr);
    EXPECT_TRUE(exists(p));
}

TEST_F(BlockFileTest, CloseWithKeepZeroDeletesTheFile)
{
    std::string p = path("scratch.blk");
    zblockfile* f = nullptr;
    char code[6];
    blockfile_open(p.c_str(), true, "", nullptr, &f, code);
    ASSERT_NE(f, nullptr);
    uint8_t page[1024] = {7};
    blockfile_write(f, 1, page, code);
    EXPECT_EQ(text(code), "      ");
    blockfile_close(&f, 0);
    EXPECT_FALSE(exists(p));
    blockfile_close(&f, 0);  // a null record is ignored
}

TEST_F(BlockFileTest, CreatedFilesTakeTheUsersPermissions)
{
    std::string p = path("perm.blk");
    // The umask belongs to the whole process and is put back right after the open, before an
    // assertion can leave the test.
    mode_t old = ::umask(027);
    zblockfile* f = nullptr;
    char code[6];
    blockfile_open(p.c_str(), true, "", nullptr, &f, code);
    ::umask(old);
    ASSERT_NE(f, nullptr);
    blockfile_close(&f, 1);
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // 0666 without the 027 bits is 0640; the mask 0777 drops the file type from st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(BlockFileTest, MissingFileGivesNoRecordAndAFileCode)
{
    zblockfile* f = nullptr;
    char code[6];
    blockfile_open(path("none.blk").c_str(), false, "", nullptr, &f, code);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(text(code), "UFANEX");
}

// 3,000 bytes make two whole blocks and 952 bytes more. The position starts at 123, so a read that
// relied on the current place would show up in the end position.
struct Stream {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(3000, 5);
    int64_t at = 123;
    int closes = 0;
};
Stream* g_stream = nullptr;

int32_t s_read(int32_t, int32_t, void* buf, int32_t n)
{
    int64_t avail = static_cast<int64_t>(g_stream->bytes.size()) - g_stream->at;
    // Clamps the count to what is left: at 2048 a request for 1,024 gives 952, and a position past
    // the end gives 0 instead of a negative count.
    int32_t k = static_cast<int32_t>(avail < n ? (avail < 0 ? 0 : avail) : n);
    std::memcpy(buf, g_stream->bytes.data() + g_stream->at, static_cast<size_t>(k));
    g_stream->at += k;
    return k;
}
int32_t s_write(int32_t, int32_t, const void*, int32_t n)
{
    return n;
}
int32_t s_seek(int32_t, int32_t, int32_t off, int32_t)
{
    g_stream->at = off;
    return 0;
}

TEST_F(BlockFileTest, ClosingACallerStreamRewindsIt)
{
    Stream s;
    g_stream = &s;
    zblockio io{&s_read, &s_write, &s_seek};
    zblockfile* f = nullptr;
    char code[6];
    blockfile_open("ignored", false, "", &io, &f, code);
    ASSERT_NE(f, nullptr);
    uint8_t page[1024];
    blockfile_read(f, 2, page, code);
    EXPECT_EQ(text(code), "      ");
    // Block 2 starts at 1024 and is 1,024 bytes long, which leaves the stream at 2048.
    EXPECT_EQ(s.at, 2048);
    blockfile_read(f, 3, page, code);
    EXPECT_EQ(text(code), "UIFEOF");  // 952 bytes left
    blockfile_close(&f, 0);
    EXPECT_EQ(s.at, 0);
    EXPECT_EQ(f, nullptr);
    g_stream = nullptr;
}

TEST_F(BlockFileTest, CreatingAPlainNameIgnoresTheSearchDirectories)
{
    std::string sub = path("sub");
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    // A file of the same name in the search folder: a creation that went through the search list
    // could land on it.
    make(sub + "/new.blk", 1024);
    searchlistnode* node = nullptr;
    newsearchlistnode(&node);
    std::strcpy(node->dir, sub.c_str());
    node->kind = search_work;
    setsearchdirs(node);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir_.c_str()), 0);
    zblockfile* f = nullptr;
    char code[6];
    blockfile_open("new.blk", true, "", nullptr, &f, code);
    ASSERT_NE(f, nullptr);
    uint8_t page[1024] = {9};
    blockfile_write(f, 1, page, code);
    blockfile_close(&f, 1);
    EXPECT_TRUE(exists(dir_ + "/new.blk"));
    EXPECT_EQ(::chdir(cwd), 0);
    // The search list is taken out of use before its node is freed.
    setsearchdirs(nullptr);
    freesearchlistnode(&node);
}

}  // namespace

namespace {

// A URL is opened for reading only: creating one gives "UIFACC" and still a
// record, which reads nothing. Only the low 24
// bits of a block number count; block 0 lies before the file.
TEST_F(BlockFileTest, UrlsAreReadOnlyAndBlockNumbersKeepTheirLow24Bits)
{
    std::string p = path("url.blk");
    make(p, 2048);
    zblockfile* f = nullptr;
    char code[6];
    blockfile_open(("file://" + p).c_str(), true, "", nullptr, &f, code);
    EXPECT_EQ(text(code), "UIFACC");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->handle, -1);
    uint8_t page[1024];
    std::memcpy(code, "      ", 6);
    blockfile_read(f, 1, page, code);
    EXPECT_EQ(text(code), "UIFEOF");
    // Keep is 0 here too, but this record holds no open file, so closing it must not delete the
    // one on disk.
    blockfile_close(&f, 0);
    EXPECT_EQ(f, nullptr);
    EXPECT_TRUE(exists(p));

    // The stand-in library opens no URL: the open fails with the system's
    // code and leaves no record.
    std::memcpy(code, "      ", 6);
    blockfile_open(("file://" + p).c_str(), false, "", nullptr, &f, code);
    EXPECT_EQ(f, nullptr);
    EXPECT_NE(text(code), "      ");

    blockfile_open(p.c_str(), false, "", nullptr, &f, code);
    ASSERT_NE(f, nullptr);
    std::memcpy(code, "      ", 6);
    // 16,777,218 has 2 in its low 24 bits, so this reads block 2.
    blockfile_read(f, (1 << 24) + 2, page, code);
    EXPECT_EQ(text(code), "      ");
    EXPECT_EQ(page[0], 2);
    std::memcpy(code, "      ", 6);
    blockfile_read(f, 1 << 24, page, code);   // block 0
    EXPECT_NE(text(code), "      ");
    blockfile_close(&f, 1);
    EXPECT_TRUE(exists(p));
}

}  // namespace
