// Tests of the I/O library stand-in: block files, text channels, logical
// names, search lists and the codes of failures.

#include "platform/tessoranio/tessoranio.h"
#include "platform/win/codepage.h"
#include "platform/utf8fs/utf8fs.h"
#include "platform/win/gdi.h"
#include "platform/library_names_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A fresh folder under the temporary directory, removed afterwards.
class IoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X's in place, so the template has to be a
        // writable array and not a string literal.
        char tmpl[] = "/tmp/kvdioXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // The single quotes keep the shell from splitting the path; the folder goes with all it
        // holds, so tests need not delete their files.
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string path(const std::string& n) const { return dir + "/" + n; }
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the next library call looks for it.
    void write_file(const std::string& n, const std::string& text) const
    {
        std::ofstream(path(n), std::ios::binary) << text;
    }
    std::string dir;
};

// A name in the code page (the design's) and the same name in UTF-8 (a
// host's, or a path the system gave back) name one file: neither is
// converted twice, and a name of the design read back from the folder
// matches without regard to case past ASCII.
TEST_F(IoTest, NamesInTheCodePageAndInUtf8NameOneFile)
{
    // Code page 1252 makes byte E9 a small e acute and C9 the capital; in UTF-8 they are C3 A9 and
    // C3 89.
    codepage_set(1252);
    char code[7] = "      ";
    int64_t h = pasopen(path("caf\xC3\xA9.kvd").c_str(), pas_o_rdwr | pas_o_creat | pas_o_trunc, 0644);
    ASSERT_GT(h, 0);
    pasclose(h);
    struct stat st;
    // The plain system call looks for the exact bytes on disk, without the library's own name
    // matching.
    EXPECT_EQ(::stat(path("caf\xC3\xA9.kvd").c_str(), &st), 0);
    // This is the name a second conversion would give: C3 and A9 read as two code page characters
    // become C3 83 and C2 A9.
    EXPECT_NE(::stat(path("caf\xC3\x83\xC2\xA9.kvd").c_str(), &st), 0);
    EXPECT_TRUE(fileexists(path("caf\xE9.kvd").c_str()));
    EXPECT_TRUE(fileexists(path("CAF\xC9.KVD").c_str()));
    EXPECT_TRUE(fileregular(path("CAF\xC3\x89.kvd").c_str(), code));
    iostat* io = nullptr;
    newiostat(&io);
    // Here the code page form creates the file, through a text channel; the stat at the end
    // expects the UTF-8 form on disk.
    setiodevice(path("\xE9.cmd").c_str(), 1, io, code);
    openio(0, 1, 1, 0, io, code);
    iowritelnc(io, "SET A=1");
    closeio(io, code);
    deliostat(&io);
    EXPECT_EQ(::stat(path("\xC3\xA9.cmd").c_str(), &st), 0);
}

TEST_F(IoTest, BlockFileWrittenReadsBackAfterSeek)
{
    std::string p = path("BLOCKS.KVD");
    // 770 is 0x302: pas_o_trunc 0x200, pas_o_creat 0x100 and pas_o_rdwr 0x002. The permission 436
    // is octal 664.
    int64_t h = pasopen(p.c_str(), 770, 436);
    ASSERT_GT(h, 0);
    char block[1024];
    // As 7 is odd, the bytes run through all 256 values before they repeat, so zero, newline and
    // carriage return must come back unchanged too.
    for (int i = 0; i < 1024; ++i)
        block[i] = static_cast<char>(i * 7);
    EXPECT_EQ(paswrite(h, block, 1024), 1024);
    EXPECT_EQ(paswrite(h, "TAIL", 4), 4);
    EXPECT_EQ(paslseek(h, 1024, 0), 1024);
    char back[8] = {};
    // Only the 4 bytes of TAIL lie past offset 1024, so a request for 8 gives the short count 4
    // and not -1.
    EXPECT_EQ(pasread(h, back, 8), 4);
    EXPECT_EQ(std::string(back, 4), "TAIL");
    EXPECT_EQ(paslseek(h, 0, 0), 0);
    char first[1024];
    EXPECT_EQ(pasread(h, first, 1024), 1024);
    EXPECT_EQ(std::memcmp(first, block, 1024), 0);
    EXPECT_EQ(pasclose(h), 0);
    EXPECT_EQ(pasunlink(p.c_str()), 0);
    EXPECT_FALSE(fileexists(p.c_str()));
}

TEST_F(IoTest, MissingFileGivesSixCharacterCode)
{
    std::string p = path("NOPE.KVD");
    EXPECT_LE(pasopen(p.c_str(), 0, 436), 0);
    char code[7] = "      ";
    // Number 0 asks for the last recorded error, so this call has to follow the failed open
    // directly. It also stores the name that getfilenamerr gives back below.
    syserrcode(0, code, p.c_str());
    EXPECT_STREQ(code, "UFANEX");
    char name[io_path_max];
    getfilenamerr(name);
    EXPECT_EQ(std::string(name), p);

    iostat* s = nullptr;
    newiostat(&s);
    char status[7] = "      ";
    setiodevice(p.c_str(), 1, s, status);
    // Binding a missing file is no error; the status stays blank until openio tries to reach the
    // file.
    EXPECT_STREQ(status, "      ");
    openio(1, 0, 0, 0, s, status);
    EXPECT_STREQ(status, "UFANEX");
    EXPECT_FALSE(ioisopen(s));
    deliostat(&s);
    EXPECT_EQ(s, nullptr);
}

TEST_F(IoTest, NamesMatchWithoutCaseAndWithBackslashes)
{
    write_file("box.kvd", "x");
    std::string win = dir + "\\BOX.KVD";
    EXPECT_TRUE(fileexists(win.c_str()));
    EXPECT_TRUE(fileexistsconst((dir + "/Box.Kvd").c_str()));
    char mapped[io_path_max];
    std::strcpy(mapped, win.c_str());
    CheckDirMap(mapped);
    // The result has the spelling found on disk: BOX.KVD after a backslash comes back as box.kvd
    // after a slash.
    EXPECT_EQ(std::string(mapped), path("box.kvd"));
}

TEST_F(IoTest, LogicalNameResolvesThroughEnvironmentThenDataFolder)
{
    write_file("msgs.txt", "AAAAAA first\nBBBBBB second\n");
    ASSERT_EQ(setenv("ERRORFILE", path("msgs.txt").c_str(), 1), 0);
    iostat* s = nullptr;
    newiostat(&s);
    char status[7] = "      ";
    setiodevice("ERRORFILE", 1, s, status);
    openio(1, 0, 0, 0, s, status);
    ASSERT_STREQ(status, "      ");
    char line[io_line_max];
    int16_t len = 0;
    ioreadln(s, line, &len);
    // The line is taken by its length, so the check does not count on a terminating zero in the
    // buffer.
    EXPECT_EQ(std::string(line, len), "AAAAAA first");
    closeio(s, status);
    deliostat(&s);
    // The environment belongs to the whole process; the variable must go before the data folder
    // default can show.
    unsetenv("ERRORFILE");

    // Without the variable the message file of the data folder is found.
    char p[io_path_max];
    std::strcpy(p, "ERRORFILE");
    CheckDirMap(p);
    EXPECT_NE(std::string(p).find("messages.txt"), std::string::npos);
    // This needs a real message file in the data folder, so the test depends on that folder being
    // in place.
    EXPECT_TRUE(fileexists("ERRORFILE"));
}

// A word that is no logical name of the system stays a file name even when
// the environment holds a variable of that name.
TEST_F(IoTest, OnlySystemLogicalNamesResolveThroughEnvironment)
{
    ASSERT_EQ(setenv("DESIGN", path("elsewhere.kvd").c_str(), 1), 0);
    ASSERT_EQ(setenv("TBLFONT", path("fonts.tbl").c_str(), 1), 0);
    char p[io_path_max];
    std::strcpy(p, "DESIGN");
    CheckDirMap(p);
    EXPECT_EQ(std::string(p), "DESIGN");
    // The lower-case word still finds the variable TBLFONT: logical names match without regard to
    // case.
    std::strcpy(p, "tblfont");
    CheckDirMap(p);
    EXPECT_EQ(std::string(p), path("fonts.tbl"));
    unsetenv("DESIGN");
    unsetenv("TBLFONT");
}

TEST_F(IoTest, TextChannelWritesAndReadsLinesWithContinuation)
{
    std::string p = path("out.txt");
    iostat* s = nullptr;
    newiostat(&s);
    char status[7] = "      ";
    setiodevice(p.c_str(), 1, s, status);
    // With create and append both 0, a file that does not exist yet is still made.
    openio(0, 1, 0, 0, s, status);
    ASSERT_STREQ(status, "      ");
    iowriteln(s, "first line", 10);
    // Three calls build one line: "ab", then 'c', then the end of line, read back below as "abc".
    iowritechp(s, "ab");
    iowritech(s, 'c');
    iowriteeol(s);
    // 5000 characters exceed io_line_max (4096), so this line reads back in two parts, 4096 with
    // status 3 and then 904 with status 0.
    std::string longline(5000, 'L');
    iowritelnc(s, longline.c_str());
    closeio(s, status);
    // Append keeps what is there.
    openio(0, 1, 0, 1, s, status);
    iowritelnc(s, "appended\r");
    closeio(s, status);

    // The channel keeps its binding through closeio, so one setiodevice serves the write, the
    // append and this read.
    openio(1, 0, 0, 0, s, status);
    char buf[io_line_max];
    int16_t len = 0;
    ioreadln(s, buf, &len);
    EXPECT_EQ(std::string(buf, len), "first line");
    ioreadln(s, buf, &len);
    EXPECT_EQ(std::string(buf, len), "abc");
    ioreadln(s, buf, &len);
    EXPECT_EQ(len, io_line_max);
    EXPECT_EQ(iostatus_(s), 3);
    ioreadln(s, buf, &len);
    EXPECT_EQ(len, 5000 - io_line_max);
    EXPECT_EQ(iostatus_(s), 0);
    ioreadln(s, buf, &len);
    EXPECT_EQ(std::string(buf, len), "appended");  // a carriage return is dropped
    // The end shows as soon as the last line is taken, before any read fails; the next read then
    // gives length 0 and the code UIFEOF.
    EXPECT_TRUE(ioeof(s));
    ioreadln(s, buf, &len);
    EXPECT_EQ(len, 0);
    EXPECT_STREQ(iostatcode(s), "UIFEOF");
    // A short caller buffer is never overrun.
    ioresettext(s);
    // Four bytes hold just "firs" of "first line"; the size passed as cap sets the limit in place
    // of the default 4096.
    char small[4];
    ioreadln(s, small, &len, sizeof small);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(iostatus_(s), 3);
    deliostat(&s);
}

TEST_F(IoTest, WritingAClosedOrReadChannelFails)
{
    iostat* s = nullptr;
    newiostat(&s);
    // iowriteln has no status argument, so its failure is kept in the channel and fetched with
    // iostatcode.
    iowriteln(s, "x", 1);
    EXPECT_STREQ(iostatcode(s), "UFWOPN");
    char buf[8];
    // A start value other than 0 proves that the failed read sets the length itself.
    int16_t len = 5;
    ioreadln(s, buf, &len);
    EXPECT_EQ(len, 0);
    EXPECT_STREQ(iostatcode(s), "UFROPN");
    char status[7] = "      ";
    openio(1, 0, 0, 0, s, status);  // nothing bound
    EXPECT_STREQ(status, "UFADEV");
    deliostat(&s);
}

struct mem_source {
    std::string text;
    // Index of the next byte to hand out, from 0 to text.size(). At text.size() mem_read copies
    // nothing and returns 0, which the channel takes as the end.
    size_t at = 0;
};

int32_t mem_read(void* user, char* buf, int32_t cap)
{
    mem_source* m = static_cast<mem_source*>(user);
    size_t n = std::min(static_cast<size_t>(cap), m->text.size() - m->at);
    std::memcpy(buf, m->text.data() + m->at, n);
    m->at += n;
    return static_cast<int32_t>(n);
}

int32_t mem_seek(void* user, int64_t pos)
{
    static_cast<mem_source*>(user)->at = static_cast<size_t>(pos);
    return 0;
}

int64_t mem_tell(void* user)
{
    return static_cast<int64_t>(static_cast<mem_source*>(user)->at);
}

TEST(IoFunctions, ChannelReadsThroughCallerFunctionsAndRewinds)
{
    mem_source src{"L1\nL2\n"};
    iofnptrs fns{&src, mem_read, mem_seek, mem_tell};
    iostat* s = nullptr;
    newiostat(&s);
    char status[7] = "      ";
    setiofnptrs(s, &fns, 1, status);
    openioc(1, 0, 0, 0, s, status);
    ASSERT_STREQ(status, "      ");
    char buf[16];
    int16_t len;
    ioreadlnc(s, buf, &len);
    EXPECT_EQ(std::string(buf, len), "L1");
    // "L1" and its newline make 3 bytes. The position counts what the caller has read: mem_read
    // may already have handed over all 6 bytes, with src.at at 6.
    EXPECT_EQ(iotell(s), 3);
    ioreadlnc(s, buf, &len);
    EXPECT_EQ(std::string(buf, len), "L2");
    EXPECT_TRUE(ioeofc(s));
    // Seeking back after the end must clear the end state and drop buffered text, or "L2" could
    // not be read again.
    ioseek(s, 3);
    ioreadlnc(s, buf, &len);
    EXPECT_EQ(std::string(buf, len), "L2");
    deliostat(&s);
}

TEST_F(IoTest, SearchListFindsFilesOfAKind)
{
    write_file("part.kvd", "x");
    searchlistnode* text = nullptr;
    searchlistnode* work = nullptr;
    newsearchlistnode(&text);
    newsearchlistnode(&work);
    // A folder that does not exist must not stop the search from reaching the next node.
    std::strcpy(text->dir, "/nonexistent");
    text->kind = search_text;
    std::strcpy(work->dir, dir.c_str());
    work->kind = search_work;
    text->next = work;
    setsearchdirs(text);
    EXPECT_EQ(getsearchdirs(), text);
    EXPECT_TRUE(usesearch("PART.KVD"));
    EXPECT_FALSE(usesearch("sub/PART.KVD"));
    char found[io_path_max];
    EXPECT_TRUE(fileexistsinsearch("PART.KVD", search_work, found));
    // The path is the folder plus the name as asked for, PART.KVD, and not the disk's part.kvd as
    // CheckDirMap would give.
    EXPECT_EQ(std::string(found), dir + "/PART.KVD");
    EXPECT_FALSE(fileexistsinsearch("PART.KVD", search_text, found));
    // Replacing the list frees nothing: the saved list can be put back and
    // its nodes still hold what they held.
    searchlistnode* saved = getsearchdirs();
    setsearchdirs(nullptr);
    EXPECT_EQ(getsearchdirs(), nullptr);
    EXPECT_FALSE(fileexistsinsearch("PART.KVD", search_work, found));
    setsearchdirs(work);
    EXPECT_EQ(getsearchdirs(), work);
    setsearchdirs(saved);
    EXPECT_EQ(getsearchdirs(), text);
    EXPECT_EQ(text->next, work);
    EXPECT_TRUE(fileexistsinsearch("PART.KVD", search_work, found));
    // The library still points at these nodes, so searching is switched off before they are freed.
    setsearchdirs(nullptr);
    // Each call frees one node and does not follow next; work is still linked from text and is
    // freed by its own call.
    freesearchlistnode(&text);
    freesearchlistnode(&work);
    EXPECT_EQ(text, nullptr);
}

TEST_F(IoTest, FileNamesAndFileOperations)
{
    char out[io_path_max];
    strfilename1("  BOX   ", ".KVD", out);
    EXPECT_STREQ(out, "BOX.KVD");
    // The default extension works with or without its dot, and a name that has an extension keeps
    // it.
    strfilename1("BOX.MFG", "KVD", out);
    EXPECT_STREQ(out, "BOX.MFG");
    // The dot in DIR.X belongs to the folder, so BOX still counts as having no extension; the
    // backslash stays as given.
    strfilename1("DIR.X\\BOX", "KVD", out);
    EXPECT_STREQ(out, "DIR.X\\BOX.KVD");

    char n19[19];
    char code[7] = "      ";
    make19charfile("C:\\DESIGNS\\CARTON.KVD", n19, code);
    // The folder is dropped and the 10 characters of CARTON.KVD are padded with 9 blanks. The 19
    // bytes have no terminating zero, hence the explicit length.
    EXPECT_EQ(std::string(n19, 19), "CARTON.KVD         ");
    make19charfile("A_NAME_LONGER_THAN_19.KVD", n19, code);
    EXPECT_STREQ(code, "UFANAM");

    write_file("a.txt", "1");
    // The code still holds UFANAM; blanking six characters leaves the zero in the seventh, so
    // success can be seen as six blanks.
    std::memcpy(code, "      ", 6);
    renamefile(path("A.TXT").c_str(), path("b.txt").c_str(), code);
    EXPECT_STREQ(code, "      ");
    EXPECT_TRUE(fileexists(path("b.txt").c_str()));
    purgefile(path("b.txt").c_str(), code);
    EXPECT_STREQ(code, "      ");
    purgefile(path("b.txt").c_str(), code);
    EXPECT_STREQ(code, "UFANEX");
    // A file that does not exist yet counts as writeable when it could be made in its folder.
    EXPECT_TRUE(writeable(path("new.txt").c_str()));
    EXPECT_TRUE(IsURL("http://example.org/x.kvd"));
    EXPECT_FALSE(IsURL("C:\\x.kvd"));
    EXPECT_LE(urlopen("http://example.org/x.kvd", 1), 0);
    syserrcode(0, code, nullptr);
    EXPECT_STREQ(code, "UFAURL");

    char cwd[io_path_max];
    ASSERT_EQ(pasgetcwd(cwd), 0);
    EXPECT_EQ(paschdir(dir.c_str()), 0);
    EXPECT_NE(paschdir(path("missing").c_str()), 0);
    // The working folder is shared by the whole process, so it is put back before TearDown removes
    // the test's folder.
    EXPECT_EQ(paschdir(cwd), 0);
    EXPECT_GT(pasgetpid(), 0);
    setenv("KVD_IO_TEST", "v1", 1);
    EXPECT_STREQ(pasgetenv("KVD_IO_TEST"), "v1");
}

}  // namespace

// The data folder's name is written in the normal form of the C++ file-system
// library, whatever steps the library's own path and the relative folder hold.
TEST(IoFunctions, PathNormalFormIsTheFileSystemLibrarys)
{
    const char* const paths[] = {
        "/usr/lib/../share/KVDLib/data", "/work/build/bin/../lib/../share/KVDLib/data", "a/b/../c", "/..",
        "/../a", "a/.", "a/..", "", ".", "./", "..", "../", "../..", "a/../..", "a/../../b", "//a//b//", "a/b/",
        "a/./b/./", "/a/b/c/../../..", "/a/b/c/../../../..", "x/../y/../z", "../a/../b", "a/b/../../..",
        ".../a", "a/..b/c", "/.", "a/b/..//", "/tmp/./.././x",
    };
    for (const char* p : paths) {
        const std::string want = std::filesystem::path(p).lexically_normal().string();
        char out[256];
        // The returned length leaves out the terminating zero, like std::string::size.
        EXPECT_EQ(io_path_normal(p, out, sizeof out), want.size()) << p;
        EXPECT_EQ(std::string(out), want) << p;
    }
    // A short buffer gets what fits and the full length.
    char small[5];
    // The normal form has 11 characters; a buffer of 5 keeps 4 of them and the zero. A result of
    // cap or more tells the caller the text was cut.
    EXPECT_EQ(io_path_normal("/alpha/beta", small, sizeof small), 11u);
    EXPECT_STREQ(small, "/alp");
}

// The stand-ins export their own interfaces and no standard-library code: a
// program's own calls into the standard library never bind to the copy a
// stand-in carries with its runtime.
TEST(StandinExports, NoStandardLibraryCodeIsExported)
{
    for (void* fn : {reinterpret_cast<void*>(&pasopen), reinterpret_cast<void*>(&CopyFile_utf8),
                     reinterpret_cast<void*>(&GlobalAlloc)}) {
        const std::vector<std::string> names = library_names(fn, "-D --defined-only", true);
        for (const std::string& s : names) {
            // The leading blank finds std:: at the start of a word, so a std type directly after
            // an opening bracket, as in f(std::string), does not count.
            EXPECT_EQ(s.find(" std::"), std::string::npos) << s;
            EXPECT_EQ(s.find("__gnu_cxx::"), std::string::npos) << s;
        }
        // An empty list would pass the loop above without checking anything, so at least 6 names
        // are required.
        EXPECT_GT(names.size(), 5u);
    }
}
