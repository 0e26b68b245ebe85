// Tests of the UTF-8 file library stand-in: mapped names, copies, listing
// and the conversions between UTF-8 and the process code page.

#include "platform/utf8fs/utf8fs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "platform/win/codepage.h"

namespace {

class Utf8Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kvdu8XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string dir;
};

TEST_F(Utf8Test, OpensStatsCopiesAndRemovesThroughMappedNames)
{
    std::string p = dir + "/Embed.bin";
    FILE* f = fopen_utf8(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("12345", 1, 5, f);
    std::fclose(f);
    stat32_utf8_rec st;
    ASSERT_EQ(stat32_utf8((dir + "\\EMBED.BIN").c_str(), &st), 0);
    EXPECT_EQ(st.size, 5);
    EXPECT_GT(st.mtime, 0);
    EXPECT_NE(stat32_utf8((dir + "/none").c_str(), &st), 0);

    std::string copy = dir + "/copy.bin";
    EXPECT_NE(CopyFile_utf8(p.c_str(), copy.c_str(), 0), 0);
    EXPECT_EQ(CopyFile_utf8(p.c_str(), copy.c_str(), 1), 0);  // target exists
    EXPECT_EQ(CopyFile_utf8((dir + "/none").c_str(), copy.c_str(), 0), 0);
    ASSERT_EQ(stat32_utf8(copy.c_str(), &st), 0);
    EXPECT_EQ(st.size, 5);

    EXPECT_EQ(rename_utf8(copy.c_str(), (dir + "/moved.bin").c_str()), 0);
    EXPECT_EQ(remove_utf8((dir + "/MOVED.BIN").c_str()), 0);
    EXPECT_NE(stat32_utf8((dir + "/moved.bin").c_str(), &st), 0);
}

// A copy larger than one read replaces an older, longer target whole and
// takes the source's permission bits; a folder is not copied.
TEST_F(Utf8Test, CopyReplacesTheTargetWithTheWholeFile)
{
    std::string src = dir + "/big.bin", dst = dir + "/old.bin";
    std::string data;
    for (int i = 0; i < 200000; ++i)
        data.push_back(static_cast<char>((i * 7919) >> 3));
    std::string old(300000, 'x');
    for (const auto& [name, bytes] : {std::pair{src, data}, std::pair{dst, old}}) {
        FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    ASSERT_EQ(::chmod(src.c_str(), 0640), 0);
    ASSERT_NE(CopyFile_utf8(src.c_str(), (dir + "\\OLD.BIN").c_str(), 0), 0);

    FILE* f = std::fopen(dst.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string back(400000, '\0');
    back.resize(std::fread(back.data(), 1, back.size(), f));
    std::fclose(f);
    EXPECT_TRUE(back == data);
    struct stat st;
    ASSERT_EQ(::stat(dst.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    EXPECT_EQ(CopyFile_utf8(dir.c_str(), (dir + "/folder.bin").c_str(), 0), 0);
    EXPECT_NE(::stat((dir + "/folder.bin").c_str(), &st), 0);
}

TEST_F(Utf8Test, ListsTheFilesOfAFolder)
{
    for (const char* n : {"a.kvd", "b.kvd", "c.txt", "box[1].kvd", "box1.kvd"}) {
        FILE* f = fopen_utf8((dir + "/" + n).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    find_data_utf8 fd;
    std::set<std::string> names;
    find_handle h = FindFirstFile_utf8((dir + "\\*.KVD").c_str(), &fd);
    ASSERT_NE(h, invalid_find_handle);
    do {
        names.insert(fd.name);
    } while (FindNextFile_utf8(h, &fd));
    EXPECT_EQ(FindClose(h), 1);
    EXPECT_EQ(names, (std::set<std::string>{"a.kvd", "b.kvd", "box[1].kvd", "box1.kvd"}));
    // "?" is one character and "[" only itself, as the Windows search has them.
    for (const auto& c : {std::pair<const char*, const char*>{"/BOX[1].KVD", "box[1].kvd"}, {"/?.kvd", "a.kvd"}}) {
        h = FindFirstFile_utf8((dir + c.first).c_str(), &fd);
        ASSERT_NE(h, invalid_find_handle) << c.first;
        std::set<std::string> found;
        do {
            found.insert(fd.name);
        } while (FindNextFile_utf8(h, &fd));
        FindClose(h);
        EXPECT_EQ(found.count(c.second), 1u) << c.first;
        EXPECT_EQ(found.count("box1.kvd"), 0u) << c.first;
    }
    EXPECT_EQ(FindFirstFile_utf8((dir + "/missing/*").c_str(), &fd), invalid_find_handle);
}

// A name reaches the file system as UTF-8 whether the design gives it in its
// code page or a caller in UTF-8, and matches the disk without regard to the
// case of letters past ASCII too ("É" finds "é").
TEST_F(Utf8Test, NamesInTheCodePageOrUtf8FindTheSameFile)
{
    codepage_set(1252);
    const std::string folder = dir + "/\xC3\xBCn\xC3\xAF";   // "ünï" in UTF-8
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    FILE* f = std::fopen((folder + "/caf\xC3\xA9.kvd").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    stat32_utf8_rec st;
    const std::vector<std::string> names = {
        folder + "/caf\xC3\xA9.kvd",                  // UTF-8
        dir + "/\xFCn\xEF/caf\xE9.kvd",               // Windows-1252
        dir + "\\\xDCN\xCF\\CAF\xC9.KVD",             // Windows-1252, upper case
        dir + "/\xC3\x9CN\xC3\x8F/CAF\xC3\x89.KVD"};  // UTF-8, upper case
    for (const std::string& name : names)
        EXPECT_EQ(stat32_utf8(name.c_str(), &st), 0) << name;
    char out[32];
    EXPECT_EQ(utf8fs_name_utf8("caf\xE9 \x80", out, sizeof out), 9);
    EXPECT_STREQ(out, "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(utf8fs_name_utf8("caf\xC3\xA9", out, sizeof out), 5);
    EXPECT_STREQ(out, "caf\xC3\xA9");
    EXPECT_EQ(utf8fs_name_utf8("plain.kvd", out, sizeof out), 9);
    EXPECT_EQ(utf8fs_name_utf8("caf\xE9 \x80", out, 9), -1);
    // A new file of a code-page name is made under its UTF-8 name.
    f = fopen_utf8((dir + "/\xE9t\xE9.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct stat raw;
    EXPECT_EQ(::stat((dir + "/\xC3\xA9t\xC3\xA9.txt").c_str(), &raw), 0);
    // Letters of the other cases of Latin Extended-A, and a letter with no pair.
    for (const char* pair : {"\xC5\x92|\xC5\x93", "\xC5\xB9|\xC5\xBA", "\xC4\x80|\xC4\x81"}) {
        std::string p = pair;
        std::string lower = p.substr(p.find('|') + 1), upper = p.substr(0, p.find('|'));
        f = std::fopen((dir + "/" + lower).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        EXPECT_EQ(stat32_utf8((dir + "/" + upper).c_str(), &st), 0) << pair;
    }
    // U+017F (long s) has no capital among its neighbours: it does not find U+0180.
    f = std::fopen((dir + "/\xC6\x80").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_NE(stat32_utf8((dir + "/\xC5\xBF").c_str(), &st), 0);
}

TEST(Utf8Conversion, RoundTripsWindows1252AndRefusesOverflow)
{
    codepage_set(1252);
    const char local[] = "Gr\xF6\xDF" "e \x80";  // umlaut o, sharp s, euro sign
    char utf8[32];
    ASSERT_GT(LocalEncodingToUTF8(local, utf8, sizeof utf8), 0);
    EXPECT_STREQ(utf8, "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC");
    char back[32];
    ASSERT_GT(UTF8ToLocalEncoding(utf8, back, sizeof back), 0);
    EXPECT_STREQ(back, local);
    char tiny[4];
    EXPECT_EQ(LocalEncodingToUTF8(local, tiny, sizeof tiny), -1);
    EXPECT_EQ(tiny[3], '\0');
    // A character without a place in the code page becomes "?".
    EXPECT_GT(UTF8ToLocalEncoding("\xE4\xB8\xAD", back, sizeof back), 0);
    EXPECT_STREQ(back, "?");
}

}  // namespace
