// Tests of the file-system services: copying, search and beside-the-document
// lookups, directory parts, file times as text, temporary files, changing the
// directory and the short process number.

#include "kernel/files/fs_services.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "kernel/model/document.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Gives each test a scratch directory of its own in dir_, which make and add_dir build on. The
// search directory list is global to the process rather than part of the fixture, so a test only
// installs its nodes with setsearchdirs and TearDown frees whatever list is then in place.
class FsServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the six X characters, so this has to be a
        // writable array and dir_ can only be taken from it afterwards.
        char tmpl[] = "/tmp/kvd_fsXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        for (searchlistnode* n = getsearchdirs(); n != nullptr;) {
            // The successor is read first because the node is gone after freesearchlistnode.
            searchlistnode* next = n->next;
            freesearchlistnode(&n);
            n = next;
        }
        // Without this the next test would start with a list head pointing at freed nodes.
        setsearchdirs(nullptr);
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
    }
    std::string make(const std::string& name, const char* text = "x")
    {
        std::string p = dir_ + "/" + name;
        // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
        // the file closed before the path is returned. An existing file is overwritten.
        std::ofstream(p) << text;
        return p;
    }
    // Puts a new node in front of next and returns it as the new head, so nested calls read in
    // search order: the outermost directory is searched first. The node is freed by TearDown only
    // once the list has been handed to setsearchdirs.
    searchlistnode* add_dir(const std::string& d, int32_t kind, searchlistnode* next)
    {
        searchlistnode* n = nullptr;
        newsearchlistnode(&n);
        std::strcpy(n->dir, d.c_str());
        n->kind = kind;
        n->next = next;
        return n;
    }
    std::string dir_;
};

TEST(FsTimes, TimeTextAndProcessNumber)
{
    char out[32];
    // 19675 days are 1699920000 seconds; the remaining 80000 are 22 hours (79200), 13 minutes
    // (780) and 20 seconds.
    time_text_format(1700000000, out);
    EXPECT_STREQ(out, "19675:22:13:20");
    // The largest day count that still gets the leading blank; the 61 seconds left over give
    // 00:01:01.
    time_text_format(86400 * 9999 + 61, out);
    EXPECT_STREQ(out, " 9999:00:01:01");
    time_text_format(86400 * 5 + 3661, out);
    EXPECT_STREQ(out, " 5:01:01:01");
    EXPECT_EQ(process_id_of(1234567), 34567);
    int32_t pid = 0;
    process_id(&pid);
    EXPECT_EQ(pid, static_cast<int32_t>(::getpid() % 100000));
}

TEST(FsPaths, DirectoryPart)
{
    char out[FS_PATH_MAX];
    path_dir_part("D:name.txt", out);
    EXPECT_STREQ(out, "D:");
    // Both kinds of separator occur, and the cut falls behind the last one whichever it is.
    path_dir_part("a/b\\name.txt", out);
    EXPECT_STREQ(out, "a/b\\");
    path_dir_part("name.txt", out);
    EXPECT_STREQ(out, "");
    path_dir_part("", out);
    EXPECT_STREQ(out, "");
}

TEST_F(FsServicesTest, FileTimes)
{
    std::string p = make("dated.txt");
    struct utimbuf t{1700000000, 1700000000};
    ASSERT_EQ(::utime(p.c_str(), &t), 0);
    char out[32];
    EXPECT_EQ(file_time_text(p.c_str(), 0, out), 0);
    EXPECT_STREQ(out, "19675:22:13:20");
    EXPECT_EQ(file_time_text(p.c_str(), 1, out), 0);
    EXPECT_STREQ(out, "1700000000");
    EXPECT_EQ(file_mtime_text(p.c_str(), out), 0);
    EXPECT_STREQ(out, "1700000000");
    // out still holds the text of the previous call, so the empty string below shows that a failed
    // query clears it.
    EXPECT_NE(file_time_text((dir_ + "/none").c_str(), 0, out), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(FsServicesTest, CopyAndSearch)
{
    std::string src = make("src.txt", "hello");
    std::string dst = dir_ + "/dst.txt";
    // The target exists beforehand, so the copy has to replace its content.
    make("dst.txt", "old");
    EXPECT_EQ(file_copy(src.c_str(), dst.c_str()), 0);
    std::ifstream in(dst);
    std::string got;
    in >> got;
    EXPECT_EQ(got, "hello");
    EXPECT_EQ(file_copy((dir_ + "/none").c_str(), dst.c_str()), 2);

    std::string sub = dir_ + "/sub";
    ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
    std::ofstream(sub + "/tool.txt") << "t";
    // The first directory holds no tool.txt, so the search has to go on to the second.
    setsearchdirs(add_dir(dir_, search_work, add_dir(sub, search_work, nullptr)));
    char path[FS_PATH_MAX];
    EXPECT_EQ(searchdirs_find_file("tool.txt", search_work, path), 1);
    EXPECT_EQ(std::string(path), sub + "/tool.txt");
    // Both listed directories are of the other kind, so nothing matches, and the path left by the
    // previous call must be emptied.
    EXPECT_EQ(searchdirs_find_file("tool.txt", search_text, path), 0);
    EXPECT_STREQ(path, "");
}

TEST_F(FsServicesTest, FindBesideTheDocument)
{
    std::string docdir = dir_ + "/docs";
    ASSERT_EQ(::mkdir(docdir.c_str(), 0700), 0);
    std::ofstream(docdir + "/board.png") << "p";
    make("plain.png");
    // Value-initialised, so name2 is empty and the directory can only come from name.
    zdoc_tag doc{};
    std::snprintf(doc.name, sizeof doc.name, "%s/design.kvd", docdir.c_str());
    char path[FS_PATH_MAX];
    // A name whose directory has gone is found beside the document.
    EXPECT_EQ(file_find_beside(&doc, "/no/such/dir/board.png", path), 1);
    EXPECT_EQ(std::string(path), docdir + "/board.png");
    // A bare name is only looked up in the search directories of kind 0.
    EXPECT_EQ(file_find_beside(&doc, "board.png", path), 0);
    setsearchdirs(add_dir(dir_, search_text, nullptr));
    EXPECT_EQ(file_find_beside(&doc, "plain.png", path), 1);
    EXPECT_EQ(std::string(path), dir_ + "/plain.png");
}

// A document of the exported API holds its display name without directory
// and the path it was opened under beside it: "beside the document" is the
// directory of that path.
TEST_F(FsServicesTest, BesideADocumentNamedForDisplay)
{
    const std::string docdir = dir_ + "/opened";
    ASSERT_EQ(::mkdir(docdir.c_str(), 0700), 0);
    std::ofstream(docdir + "/board.png") << "p";
    zdoc_tag doc{};
    std::snprintf(doc.name, sizeof doc.name, "design.kvd");
    std::snprintf(doc.name2, sizeof doc.name2, "%s/design.kvd", docdir.c_str());
    char path[FS_PATH_MAX];
    EXPECT_EQ(file_find_beside(&doc, "/gone/dir/board.png", path), 1);
    EXPECT_EQ(std::string(path), docdir + "/board.png");
    // Unlike file_find_beside, this search takes a bare name to the document's directory, so it
    // succeeds with no search directories set.
    EXPECT_EQ(file_find_in_search_dirs(&doc, "board.png", nullptr, path), 1);
    EXPECT_EQ(std::string(path), docdir + "/board.png");
}

TEST_F(FsServicesTest, FindInSearchDirectoriesInOrder)
{
    // The same bare name beside the document, beside the source document and
    // in a search directory: each is found in that order as the nearer ones
    // go; a name with a directory is taken as it stands first.
    const std::string docdir = dir_ + "/doc", srcdir = dir_ + "/src", search = dir_ + "/search";
    for (const std::string& d : {docdir, srcdir, search}) {
        ASSERT_EQ(::mkdir(d.c_str(), 0700), 0);
        std::ofstream(d + "/tex.png") << "p";
    }
    zdoc_tag doc{}, source{};
    std::snprintf(doc.name, sizeof doc.name, "%s/design.kvd", docdir.c_str());
    std::snprintf(source.name, sizeof source.name, "%s/flat.kvd", srcdir.c_str());
    setsearchdirs(add_dir(search, search_work, nullptr));
    char path[FS_PATH_MAX];
    // All three directories hold tex.png at this point; a result from srcdir instead of docdir
    // shows that the given path is tried before the bare name.
    EXPECT_EQ(file_find_in_search_dirs(&doc, (srcdir + "/tex.png").c_str(), &source, path), 1);
    EXPECT_EQ(std::string(path), srcdir + "/tex.png");
    // The array lists the directories in the expected search order. Each round deletes the file it
    // has just found, so the next round must fall through to the following directory.
    for (const std::string& d : {docdir, srcdir, search}) {
        EXPECT_EQ(file_find_in_search_dirs(&doc, "tex.png", &source, path), 1);
        EXPECT_EQ(std::string(path), d + "/tex.png");
        ::unlink((d + "/tex.png").c_str());
    }
    // With all three copies deleted the current directory is the last place tried, so the test
    // relies on there being no tex.png where it runs.
    EXPECT_EQ(file_find_in_search_dirs(&doc, "tex.png", nullptr, path), 0);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(file_find_in_search_dirs(nullptr, "", nullptr, path), 0);
}

TEST_F(FsServicesTest, TemporaryFilesAndDirectories)
{
    setenv("TEMP", dir_.c_str(), 1);
    char a[FS_PATH_MAX], b[FS_PATH_MAX];
    ASSERT_TRUE(temp_file_create("SECT", a));
    // The same stem is used twice, so only the generated part can make the two names differ.
    ASSERT_TRUE(temp_file_create("SECT", b));
    EXPECT_STRNE(a, b);
    EXPECT_EQ(std::string(a).find(dir_ + "/SECT"), 0u);
    struct stat st;
    ASSERT_EQ(::stat(a, &st), 0);
    // Mask 077 covers the group and other permission bits, all of which must be clear.
    EXPECT_EQ(st.st_mode & 077, 0u);
    // Keeps later tests from using a directory that TearDown removes.
    unsetenv("TEMP");

    // The current directory belongs to the whole process, so it is remembered here and restored at
    // the end, before TearDown deletes the directory the test has moved into.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // Filled with X so that a blank afterwards must have been written by dir_change. The code has
    // no terminator, which is why the comparisons below build a string of exactly six characters.
    char code[6] = {'X', 'X', 'X', 'X', 'X', 'X'};
    dir_change(dir_.c_str(), static_cast<int16_t>(dir_.size()), code);
    EXPECT_EQ(code[0], ' ');
    char here[FS_PATH_MAX];
    int16_t len = 0;
    dir_current(here, &len);
    EXPECT_EQ(len, static_cast<int16_t>(std::strlen(here)));
    dir_change("/no/such/dir", 12, code);
    EXPECT_EQ(std::string(code, 6), "UFAVOL");
    // 300 characters exceed FS_PATH_MAX (260), so the length alone is enough for the refusal.
    std::string longpath(300, 'a');
    dir_change(longpath.c_str(), 300, code);
    EXPECT_EQ(std::string(code, 6), "UFAVOL");
    ASSERT_EQ(::chdir(cwd), 0);
}

}  // namespace
