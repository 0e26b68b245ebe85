// Tests of MAP: map numbers choose the slots, lines keep 60 characters, and a
// line that fails the width walk leaves the slot's old map in place.

#include "kernel/menus/screen_map.h"

#include <fstream>
#include <string>

#include "kernel/menus/menu_test_fixture.h"

namespace {

class ScreenMap : public MenuFixture {
protected:
    void TearDown() override
    {
        maps_free_all();
        for (const std::string& p : files_)
            std::remove(p.c_str());
        MenuFixture::TearDown();
    }
    // The stream is a temporary, so the file is closed and complete before its name is returned.
    // Binary mode keeps control bytes and line ends as given.
    std::string map_file(const std::string& body)
    {
        std::string p = temp_path("map");
        std::ofstream(p, std::ios::binary) << body;
        files_.push_back(p);
        return p;
    }
    static std::string line(int slot, int n)
    {
        zmapline* l = menustate->maps[static_cast<size_t>(slot)];
        for (int i = 0; l != nullptr && i < n; i++)
            l = l->link;
        return l ? std::string(l->text.data(), SCREEN_MAP_LINE_LEN) : std::string("<none>");
    }
    std::vector<std::string> files_;
};

TEST_F(ScreenMap, MapNumbersChooseTheSlots)
{
    // For 9 the units digit counts as 3, giving 2*3 + 1 = 7; 13 gives 2*3 = 6.
    struct Case {
        int number, slot;
    } cases[] = {{0, 1}, {1, 3}, {2, 5}, {3, 7}, {9, 7}, {10, 0}, {11, 2}, {12, 4}, {13, 6}};
    for (const Case& c : cases)
        EXPECT_EQ(map_slot_of(c.number), c.slot) << c.number;

    std::string a = map_file("!!!\n\"\"\n");
    std::string b = map_file("##\n");
    // The same device fills two slots: 11 with SECondary gives slot 2, plain 1 gives slot 3.
    EXPECT_EQ(command_line_code(("MAP CURsor '" + a + "' SECondary").c_str()), "");
    EXPECT_EQ(command_line_code(("MAP CURsor '" + b + "'").c_str()), "");
    EXPECT_EQ(line(2, 0), "!!!" + std::string(57, ' '));
    EXPECT_EQ(line(2, 1), "\"\"" + std::string(58, ' '));
    EXPECT_EQ(line(2, 2), "<none>");
    EXPECT_EQ(line(3, 0), "##" + std::string(58, ' '));
}

TEST_F(ScreenMap, BadLinesLeaveTheOldMap)
{
    map_file_read(map_file("!!\n").c_str(), 4);
    ASSERT_TRUE(msgcode_ok());
    // Thirty "!" reach exactly column 61; a "~" at column 1 jumps beyond it;
    // a control character is refused wherever it stands before a blank.
    std::string fits(30, '!');
    // Each "!" is worth 33 - 31 = 2 columns, so thirty take up 60. The blanks and "tail" after
    // them do not make the line fail; they are only cut at 60 characters.
    std::string longer = fits + std::string(50, ' ') + "tail";
    map_file_read(map_file(longer + "\n").c_str(), 5);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(line(5, 0), longer.substr(0, 60));
    for (const std::string& bad : {std::string("~\n"), std::string("!!\x01!\n"), std::string("\xC4\n")}) {
        // A code left from the round before would hide whether this read sets its own.
        msgcode_clear();
        map_file_read(map_file("!!\n" + bad).c_str(), 4);
        EXPECT_EQ(code(), "UIFMAP");
        EXPECT_EQ(line(4, 0), "!!" + std::string(58, ' '));
        EXPECT_EQ(line(4, 1), "<none>");
    }
    msgcode_clear();
    map_file_read((temp_path("gone") + "/none.map").c_str(), 4);
    EXPECT_FALSE(msgcode_ok());
    EXPECT_EQ(line(4, 0), "!!" + std::string(58, ' '));
}

}  // namespace
