// Tests of the found-file list: names looked up in the search directories or
// taken as they stand, one entry per file whatever its letter case, and a
// full list that takes nothing more.

#include "kernel/model/listing_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/tessoranio/tessoranio.h"

namespace {

class FoundFileListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kvd_foundXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::ofstream(dir_ + "/PARTS.KVD") << "x";
        searchlistnode* n = nullptr;
        newsearchlistnode(&n);
        std::snprintf(n->dir, sizeof n->dir, "%s/", dir_.c_str());
        n->kind = search_work;
        setsearchdirs(n);
        node_ = n;
    }
    void TearDown() override
    {
        setsearchdirs(nullptr);
        freesearchlistnode(&node_);
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
    searchlistnode* node_ = nullptr;
};

TEST_F(FoundFileListTest, NamesAreFoundThroughTheSearchDirectoriesOrTakenAsTheyStand)
{
    zfoundfile list[3];
    int count = 0;
    found_file_list_add("PARTS.KVD", true, &count, 3, list);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(list[0].path), dir_ + "/PARTS.KVD");
    EXPECT_EQ(list[0].found, 1);
    EXPECT_EQ(list[0].mode, 2);
    // Without the search flag the directories of kind 0 are searched: none.
    found_file_list_add("OTHER.KVD", false, &count, 3, list);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(list[1].path, "OTHER.KVD");
    EXPECT_EQ(list[1].found, 0);
    EXPECT_EQ(list[1].mode, 0);
    // The same file in other letter case, an empty name: nothing added.
    const std::string upper = dir_ + "/PARTS.KVD";
    std::string lower = upper;
    lower.replace(lower.size() - 9, 9, "parts.kvd");
    found_file_list_add(lower.c_str(), false, &count, 3, list);
    found_file_list_add("other.kvd", false, &count, 3, list);
    found_file_list_add("", false, &count, 3, list);
    EXPECT_EQ(count, 2);
    // A path with a directory is listed as it stands; a full list takes no more.
    found_file_list_add((dir_ + "/NONE.KVD").c_str(), false, &count, 3, list);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(list[2].found, 0);
    found_file_list_add("MORE.KVD", false, &count, 3, list);
    EXPECT_EQ(count, 3);
}

}  // namespace
