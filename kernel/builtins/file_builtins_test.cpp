// Tests of EOF, FILEEXISTs and the database and project queries on the value
// stacks: channels open for reading and writing, files found by name and
// through the search directories with their kinds, quoted names, names past
// their buffer, and the queries' empty answers and record-variable names.

#include "kernel/builtins/file_builtins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/runtime/channels.h"
#include "kernel/runtime/source_file.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

constexpr int EOF_ = 95;
constexpr int FILEEXISTS = 97;

class FileBuiltins : public BuiltinFamilyTest {
protected:
    void SetUp() override
    {
        BuiltinFamilyTest::SetUp();
        char tmpl[] = "/tmp/kvd_fexXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        for (int n = 1; n <= CHANNEL_COUNT; ++n)
            if (zstate->channels[static_cast<size_t>(n)].state != CHANNEL_CLOSED)
                output_channel_close(static_cast<int16_t>(n));
        searchlistnode* list = getsearchdirs();
        setsearchdirs(nullptr);
        searchlist_free(&list);
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << dir_;
        BuiltinFamilyTest::TearDown();
    }
    std::string file(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
        return dir_ + "/" + name;
    }
    void channel_open(int n, const std::string& path, bool reading)
    {
        iostat* s = nullptr;
        newiostat(&s);
        char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
        setiodevice(path.c_str(), 1, s, status);
        openio(reading ? 1 : 0, reading ? 0 : 1, reading ? 0 : 1, 0, s, status);
        zstate->channels[static_cast<size_t>(n)].handle = s;
        zstate->channels[static_cast<size_t>(n)].state = reading ? CHANNEL_READING : CHANNEL_WRITING;
    }
    // FILEEXISTs of the name with mode m: the code and the result.
    std::pair<std::string, float> exists(const std::string& name, float m)
    {
        stacks({m}, {name});
        std::string c = call(FILEEXISTS);
        return {c, zstate->value_top == 1 ? zstate->value_stack[1] : -99.0f};
    }

    std::string dir_;
};

// EOF of channels 1..8: 1 only for a reading channel at its end; a writing
// or closed channel 0; a number outside 1..8 "UIDVAL".
TEST_F(FileBuiltins, EndOfChannel)
{
    channel_open(1, file("IN.TXT", "one line\n"), true);
    channel_open(3, dir_ + "/OUT.TXT", false);
    stacks({1.2f});
    EXPECT_EQ(call(EOF_), "      ");
    EXPECT_EQ(real_stack(), std::vector<float>{0.0f});
    char line[64];
    int16_t length = 0;
    ioreadln(zstate->channels[1].handle, line, &length, sizeof line);
    stacks({1.0f});
    call(EOF_);
    EXPECT_EQ(real_stack(), std::vector<float>{1.0f});
    for (float n : {3.0f, 5.0f}) {
        stacks({7.0f, n});
        EXPECT_EQ(call(EOF_), "      ");
        EXPECT_EQ(real_stack(), (std::vector<float>{7.0f, 0.0f}));
    }
    for (float n : {0.0f, 9.0f, -1.0f})
        EXPECT_EQ((stacks({n}), call(EOF_)), "UIDVAL") << n;
}

// FILEEXISTs gives the file kind + 1: a workspace, a file of no known kind,
// a missing file; quoted names lose their quotes (a doubled quote inside
// is one), a lone quote is a name of its own; m 1 and 2 look through the
// text and the workspace search directories.
TEST_F(FileBuiltins, FileKindsByNameAndThroughTheSearchDirectories)
{
    std::string header = std::string("I-code ") + std::string(1017, '\0');
    header[15] = 15;
    std::string ws = file("BOX.KVD", header);
    std::string plain = file("NOTES.TXT", "nothing known\n");
    file("IT'S.TXT", "quoted\n");
    struct Case {
        std::string name;
        float m;
        float kind;
    };
    const Case cases[] = {
        {plain, 0, 1},
        {ws, 0, 2},
        {dir_ + "/MISSING.TXT", 0, 0},
        {"", 0, 0},
        {"'" + dir_ + "/IT''S.TXT'", 0, 1},
        {"\"" + dir_ + "/NOTES.TXT\"", 0, 1},
        {"'" + dir_ + "/NOTES.TXT\"", 0, 0},   // quotes that do not pair stay
        {"'", 0, 0},
        {"NOTES.TXT", 1, 0},                   // no search list yet
    };
    for (const Case& c : cases) {
        auto r = exists(c.name, c.m);
        EXPECT_EQ(r.first, "      ") << c.name;
        EXPECT_EQ(r.second, c.kind) << c.name;
    }
    searchlistnode* list = nullptr;
    searchlist_add("/nonexistent", "", search_text, &list, false);
    searchlist_add(dir_.c_str(), "", search_work, &list, false);
    setsearchdirs(list);
    EXPECT_EQ(exists("NOTES.TXT", 1).second, 0.0f);   // only a workspace directory holds it
    EXPECT_EQ(exists("NOTES.TXT", 2).second, 1.0f);
    EXPECT_EQ(exists("BOX.KVD", 2.4f).second, 2.0f);
    EXPECT_EQ(exists("BOX.KVD", 0).second, 0.0f);     // m 0 takes the name as it is

    auto r = exists(dir_ + "/" + std::string(259 - dir_.size() - 1, 'N'), 0);
    EXPECT_EQ(r.first, "      ");
    EXPECT_EQ(exists(std::string(260, 'N'), 0).first, "UIFLNG");
}

// The queries answer without a database: texts and reals leave, an empty
// text or 0 takes their place; the designer's and salesperson's names come
// from the record variables.
TEST_F(FileBuiltins, DatabaseQueries)
{
    struct Case {
        const char* name;
        std::initializer_list<float> reals;
        std::initializer_list<std::string> texts;
        std::vector<float> reals_after;
        int texts_after;   // the one left is empty
    };
    const std::string long_text(300, 'q');
    const Case cases[] = {
        {"DBDIR", {9}, {"a", "b", "c"}, {9}, 1},
        {"DBENTGET", {9, 1}, {"a", long_text}, {9}, 1},
        {"DBGET", {9, 1}, {"a"}, {9}, 1},
        {"DBPROJ", {9, 1}, {"a"}, {9}, 1},
        {"DBGETATT", {9, 1}, {long_text}, {9}, 1},
        {"DBGETREV", {9, 1, 2}, {"a"}, {9}, 1},
        {"DBGETUSR", {9, 1}, {}, {9}, 1},
        {"PROJBOM", {9, 5}, {}, {9, 0}, 0},
        {"PROJBOMSUM", {9}, {""}, {9, 0}, 0},
        {"PROJBOMT", {9, 5}, {}, {9}, 1},
    };
    for (const Case& c : cases) {
        stacks(c.reals, c.texts);
        EXPECT_EQ(call(builtin_of(c.name)), "      ") << c.name;
        EXPECT_EQ(real_stack(), c.reals_after) << c.name;
        EXPECT_EQ(zstate->text_top, c.texts_after) << c.name;
        if (c.texts_after == 1) {
            EXPECT_EQ(top_text(), "") << c.name;
        }
    }
    // Too few values: refused.
    stacks({}, {"a"});
    EXPECT_EQ(call(builtin_of("DBGET")), "CICODE");

    int designer = builtin_of("DBDSGNNAM");
    int sales = builtin_of("DBSLSPNAM");
    stacks({1});
    EXPECT_EQ(call(designer), "      ");   // no document: no names
    EXPECT_EQ(top_text(), "");
    with_document(1.0f);
    doc_->open = 1;
    doc_->in_use = 1;   // variables are kept for documents in use
    for (const char* name : {"DBREC.", "DBREC.DSGNR.", "DBREC.SLSPN."})
        ASSERT_EQ(var_define(doc_, name), 1) << name << code();
    var_set_string(doc_, "DBREC.DSGNR.FNAME$", "Ann");
    var_set_string(doc_, "DBREC.SLSPN.LNAME$", "Berg");
    var_set_string(doc_, "DBREC.SLSPN.FNAME$", "Carl");
    msgcode_clear();
    stacks({1});
    EXPECT_EQ(call(designer), "      ");
    EXPECT_EQ(top_text(), "Ann");
    EXPECT_EQ(zstate->value_top, 0);
    stacks({1});
    call(sales);
    EXPECT_EQ(top_text(), "Berg, Carl");
    var_set_string(doc_, "DBREC.DSGNR.LNAME$", "Dahl");
    var_set_string(doc_, "DBREC.DSGNR.FNAME$", "");
    stacks({1});
    call(designer);
    EXPECT_EQ(top_text(), "Dahl");
}

}  // namespace
