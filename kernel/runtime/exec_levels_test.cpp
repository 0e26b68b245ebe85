// Tests of the execution levels and of source files: the depth and
// transform limits of a push, the block check and the stop code of an
// unwind, rewinding a text source, splitting source lines into statements
// with continuations, routine directories of compiled files, search-list
// texts and the version numbers.

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/geom/xform.h"
#include "kernel/runtime/block_test_fixture.h"
#include "kernel/lang/command_reader.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/level.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/runtime/source_file.h"
#include "kernel/model/document.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"
#include "kernel/runtime/block_cache.h"

using namespace cmdno;

namespace {

// Drives the level stack, the source reader and their helpers through files written under the
// fixture's path, then checks the global zstate. A typical test writes a file with text_file,
// pushes a level on it with push, reads statements through the level's file_code and ends with a
// pop, an unwind or an expected code. Depth, code, line number and current statement text are
// shared state, so a test that expects a code clears it before a later step that must succeed, and
// fields set by hand are put back at the end.
class LevelTest : public LevelStateTest {
protected:
    std::string text_file(const char* name, const std::string& content)
    {
        // The temporary stream is destroyed at the end of its statement, which flushes and closes
        // the file before a level opens it.
        std::string p = path(name);
        std::ofstream(p) << content;
        return p;
    }
    // Command text is 1-based: the first character sits at index 1, and cmdlen counts from there.
    static std::string cmdtext() { return std::string(zstate->cmdtext.data() + 1, static_cast<size_t>(zstate->cmdlen)); }
    static void push(int kind, const std::string& name, const ztransform_tag* t = nullptr)
    {
        // level_push takes a 260-byte name buffer that it may write to, so the string's own
        // storage can't be passed. Zeroing the buffer and copying at most 259 characters keeps the
        // name terminated.
        char source[260];
        std::memset(source, 0, sizeof source);
        std::strncpy(source, name.c_str(), sizeof source - 1);
        int32_t position = 0;
        level_push(kind, t, source, "", &position);
    }
};

}  // namespace

TEST_F(LevelTest, PushAtTheDepthLimit)
{
    int32_t position = 1;
    // Depth is set directly, so levels 1 to 39 hold no pushed source. For the same reason the test
    // ends by resetting depth and depth_mark by hand instead of popping.
    zstate->depth = 39;
    level_push(LEVEL_STORED, nullptr, "", "", &position);
    EXPECT_EQ(code(), "AEXLEV");
    EXPECT_EQ(zstate->depth, 39);
    // With REAd levels at the bottom one more level is allowed.
    msgcode_clear();
    zstate->depth_mark = 1;
    level_push(LEVEL_STORED, nullptr, "", "", &position);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(zstate->depth, 40);
    // The level was pushed as LEVEL_STORED but is recorded as LEVEL_RESUME, so code that looks at
    // a level's kind can't expect the value given to the push.
    EXPECT_EQ(zstate->levels[40].kind, LEVEL_RESUME);
    level_push(LEVEL_STORED, nullptr, "", "", &position);
    EXPECT_EQ(code(), "AEXLEV");
    EXPECT_EQ(zstate->depth, 40);
    zstate->depth = 0;
    zstate->depth_mark = 0;
}

TEST_F(LevelTest, AFourthTransformIsRefused)
{
    std::string p = text_file("prog.txt", "CLEar\n");
    ztransform_tag t = xform_identity;
    // Each nested level combines its transform with its parent's: three pushes of 10 give a tx of
    // 30 at level_xforms[3].
    t.tx = 10.0f;  // a translation
    for (int i = 1; i <= 3; ++i) {
        push(LEVEL_PROGRAM, p, &t);
        ASSERT_EQ(code(), "      ") << i;
        EXPECT_EQ(zstate->levels[zstate->depth].placement_level, i);
    }
    EXPECT_FLOAT_EQ(zstate->level_xforms[3].tx, 30.0f);
    // Taken before the refused push, so that the same count afterwards shows that the failure left
    // no extra use behind.
    int units = zstate->blockfiles.files[zstate->levels[3].file_code].use_count;
    push(LEVEL_PROGRAM, p, &t);
    EXPECT_EQ(code(), "AEXLEV");
    EXPECT_EQ(zstate->depth, 3);
    // The refused level gave its unit back.
    EXPECT_EQ(zstate->blockfiles.files[zstate->levels[3].file_code].use_count, units);
    msgcode_clear();
    // Without a transform the count stays.
    push(LEVEL_PROGRAM, p, nullptr);
    ASSERT_EQ(code(), "      ");
    // Depth and transform count move separately: the level at depth 4 inherits placement_level 3
    // from its parent.
    EXPECT_EQ(zstate->levels[4].placement_level, 3);
}

TEST_F(LevelTest, FileEndingInsideABlock)
{
    struct row {
        int32_t command;
        const char* code;
    };
    // An open IF and an open ELSE give the same code; TRY and ACTION have their own.
    const row rows[] = {{C_IF, "AMENDI"}, {C_ELSE, "AMENDI"}, {C_TRY, "AMENDT"}, {C_ACTION, "AENDME"}};
    std::string p = text_file("cmds.txt", "CLEar\n");
    for (const row& r : rows) {
        msgcode_clear();
        push(LEVEL_READ, p);
        ASSERT_EQ(code(), "      ");
        // The open block is faked in entry 1 of the 1-based block stack rather than made by
        // running a command. Its line is 7 although the file has one line, so a line_number of 7
        // afterwards must come from the block entry.
        zstate->act_depth = 1;
        zstate->act_stack[1].command = r.command;
        zstate->act_stack[1].line = 7;
        // Unwinds one level with the block check on. The check has to read the block entry before
        // it is dropped, since act_depth is back at 0 afterwards.
        level_unwind_all(0, 1, 0);
        EXPECT_EQ(code(), r.code);
        EXPECT_EQ(zstate->line_number, 7);
        EXPECT_EQ(zstate->depth, 0);
        EXPECT_EQ(zstate->act_depth, 0);
    }
}

TEST_F(LevelTest, UnwindAfterStopKeepsTheCode)
{
    std::string p = text_file("cmds.txt", "CLEar\n");
    for (int i = 0; i < 3; ++i) {
        push(LEVEL_READ, p);
        ASSERT_EQ(code(), "      ");
    }
    // Three REAd levels pushed from depth 0 lie together at the bottom of the stack, so depth_mark
    // is 3.
    EXPECT_EQ(zstate->depth_mark, 3);
    // The stop code is set before the unwind and must outlast three pops, so that the caller can
    // still see why the levels ended.
    msgcode_set("ZZSTOP");
    level_unwind_all(1, 0, 0);
    EXPECT_EQ(code(), "ZZSTOP");
    EXPECT_EQ(zstate->depth, 0);
    EXPECT_EQ(zstate->depth_mark, 0);
    // Every unit was given back.
    for (int c = 1; c <= FILECODE_COUNT; ++c)
        EXPECT_LE(zstate->blockfiles.files[c].use_count, 0) << c;
}

TEST_F(LevelTest, SourceSeekBackwardsRewinds)
{
    std::string p = text_file("five.txt", "L1\nL2\nL3\nL4\nL5\n");
    push(LEVEL_READ, p);
    ASSERT_EQ(code(), "      ");
    int unit = zstate->levels[1].file_code;
    for (int i = 1; i <= 4; ++i) {
        source_read_statement(unit);
        ASSERT_EQ(code(), "      ");
        EXPECT_EQ(cmdtext(), "L" + std::to_string(i));
    }
    EXPECT_EQ(zstate->line_number, 4);
    level_source_seek(2, 0);
    EXPECT_EQ(zstate->line_number, 2);
    source_read_statement(unit);
    EXPECT_EQ(cmdtext(), "L2");
    source_read_statement(unit);
    EXPECT_EQ(cmdtext(), "L3");
    // Forward without a rewind.
    level_source_seek(5, 0);
    source_read_statement(unit);
    EXPECT_EQ(cmdtext(), "L5");
    source_read_statement(unit);
    EXPECT_EQ(code(), "UIFEOF");
}

TEST_F(LevelTest, PopReturnsToTheParentsLine)
{
    std::string outer = text_file("outer.txt", "A1\nA2;A3\nA4\n");
    std::string inner = text_file("inner.txt", "B1\n");
    push(LEVEL_READ, outer);
    int u1 = zstate->levels[1].file_code;
    source_read_statement(u1);
    source_read_statement(u1);
    EXPECT_EQ(cmdtext(), "A2");
    push(LEVEL_READ, inner);
    ASSERT_EQ(code(), "      ");
    int u2 = zstate->levels[2].file_code;
    source_read_statement(u2);
    EXPECT_EQ(cmdtext(), "B1");
    level_pop(true);
    EXPECT_EQ(zstate->depth, 1);
    source_read_statement(u1);
    EXPECT_EQ(cmdtext(), "A3");
    source_read_statement(u1);
    EXPECT_EQ(cmdtext(), "A4");
}

TEST_F(LevelTest, RoutinesOfALevel)
{
    zlevel& lv = zstate->levels[0];
    // Starts at a nonzero value so that the 0 checked below is known to be written by the failed
    // search.
    int32_t pos = 5;
    level_routine_find(0, "NONE", &pos);
    EXPECT_EQ(code(), "UISNEX");
    EXPECT_EQ(pos, 0);
    (void)lv;
}

TEST_F(LevelTest, StatementsOfASourceLine)
{
    std::string p = text_file("split.txt",
                              "A 1; B 2 ! comment\n"
                              "!only a comment\n"
                              "C [!x] 'a;b' \"c!d\"\n"
                              "LINe 1,&\n"
                              "2\n"
                              "T\tX\n");
    push(LEVEL_READ, p);
    ASSERT_EQ(code(), "      ");
    int unit = zstate->levels[1].file_code;
    // The second statement keeps the blanks around it; a comment line is an
    // empty statement.
    const char* expected[] = {"A 1", " B 2 ", "", "C [!x] 'a;b' \"c!d\"", "LINe 1,2", "T X"};
    for (const char* e : expected) {
        source_read_statement(unit);
        ASSERT_EQ(code(), "      ") << e;
        EXPECT_EQ(cmdtext(), e);
    }
    // The continued line counts two lines.
    EXPECT_EQ(zstate->blockfiles.open[zstate->blockfiles.files[unit].open_slot].line_delivered, 6);
    source_read_statement(unit);
    EXPECT_EQ(code(), "UIFEOF");
}

TEST_F(LevelTest, CommandReadSkipsEmptyStatements)
{
    std::string p = text_file("cmds.txt", "\n  ;; CLEar ; \n\nUNDO\n");
    push(LEVEL_READ, p);
    int unit = zstate->levels[1].file_code;
    command_read_next(unit);
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(zstate->command, C_CLEAR);
    command_read_next(unit);
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(zstate->command, C_UNDO);
    EXPECT_EQ(zstate->line_number, 4);
    command_read_next(unit);
    EXPECT_EQ(code(), "UIFEOF");
}

TEST_F(LevelTest, ControlCharacterInALine)
{
    // The literal is split after \x01 because a hex escape takes in all hex digits that follow;
    // joined up, the B would become part of the escape.
    std::string p = text_file("ctl.txt", std::string("A\x01" "B\n"));
    push(LEVEL_READ, p);
    source_read_statement(zstate->levels[1].file_code);
    EXPECT_EQ(code(), "INVCHR");
    // The bad character sets the code, but the statement text is still delivered whole.
    EXPECT_EQ(cmdtext(), "A\x01" "B");
}

TEST_F(LevelTest, LineSplitFromTheSourceBuffer)
{
    const char* line = " X 1;Y";
    std::memcpy(zstate->source_line.data() + 1, line, std::strlen(line));
    zstate->source_len = static_cast<int16_t>(std::strlen(line));
    zstate->line_column = 0;
    statement_split(zstate->source_line.data(), zstate->source_len);
    EXPECT_EQ(cmdtext(), " X 1");
    // The text " X 1" fills columns 1 to 4, so line_column rests on the semicolon in column 5 and
    // the next split starts at column 6.
    EXPECT_EQ(zstate->line_column, 5);
    statement_split(zstate->source_line.data(), zstate->source_len);
    EXPECT_EQ(cmdtext(), "Y");
}

TEST_F(LevelTest, NameKeys)
{
    int32_t a[4];
    int32_t b[4];
    name_key_pack("MyRoutine", a);
    name_key_pack("MYROUTINE", b);
    // Compares all 16 bytes, so the words that a short name leaves unfilled must also come out the
    // same.
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    EXPECT_EQ(code(), "      ");
    name_key_pack("my-routine", a);
    EXPECT_EQ(code(), "UFANAM");
}

TEST_F(LevelTest, LibraryDirectoryOfFortyRoutines)
{
    // Block 1: header with the routine-directory part (kind 6); blocks 2 and
    // 3: entries, each a name ended by a 0 byte and a 4-byte position.
    std::vector<uint8_t> b1 = header(1100);
    std::vector<uint8_t> b2(1024, 0);
    std::vector<uint8_t> b3(1024, 0);
    int at = 0;
    std::vector<uint8_t>* blk = &b2;
    // A position divided by 1024 gives the block number, and the remainder the offset in it: 2048
    // is the start of block 2.
    int32_t block_pos = 2048;
    for (int i = 39; i >= 0; --i) {
        std::string name = "R" + std::to_string(i * 7);
        if (at + static_cast<int>(name.size()) + 5 > 1024) {
            blk = &b3;
            at = 0;
            block_pos = 3072;
        }
        std::memcpy(blk->data() + at, name.data(), name.size());
        at += static_cast<int>(name.size());
        (*blk)[static_cast<size_t>(at++)] = 0;
        int32_t v = 1000 + i;
        // Positions are stored high byte first: 1039 for i = 39 becomes 00 00 04 0F.
        for (int k = 0; k < 4; ++k)
            (*blk)[static_cast<size_t>(at++)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (24 - 8 * k));
    }
    // The last argument is the position just past the last entry. The entries take 25 * 9 + 13 * 8
    // + 2 * 7 = 343 bytes, so the part ends at 2391.
    part(b1, 14, 6, 2048, block_pos + at);
    std::string p = path("lib.ilb");
    write_file(p, {b1, b2, b3});
    int c = 0;
    filecode_open(p.c_str(), "", FOPEN_BLOCK, CFILEREAD, &c);
    ASSERT_EQ(code(), "      ");
    library_index_build(c);
    ASSERT_EQ(code(), "      ");
    const zicodedir* chain = zstate->blockfiles.files[c].chain;
    ASSERT_NE(chain, nullptr);
    // A chain node takes 31 entries, so 40 routines fill one node and leave 9 for the next.
    EXPECT_EQ(chain->count, 31);
    ASSERT_NE(chain->next, nullptr);
    EXPECT_EQ(chain->next->count, 9);
    for (int i = 0; i < 40; ++i) {
        int32_t pos = 0;
        std::string name = "r" + std::to_string(i * 7);
        // The lookup ignores case and the directory in front of the name, so a path ending in r7
        // finds R7.
        library_routine_find(("/some/dir/" + name).c_str(), c, &pos);
        EXPECT_EQ(code(), "      ") << name;
        EXPECT_EQ(pos, 1000 + i) << name;
    }
    int32_t pos = 0;
    // R1 is not an entry but begins several, such as R14 and R105, so a match on the beginning of
    // a name would wrongly succeed here.
    library_routine_find("R1", c, &pos);
    EXPECT_EQ(code(), "UFANEX");
    msgcode_clear();
    filecode_release(c);
}

TEST_F(LevelTest, SearchListText)
{
    searchlistnode* saved = getsearchdirs();
    searchlistnode* list = nullptr;
    searchlist_add("A", "", 0, &list, false);
    // Adding A again with another type extends its entry instead of making a second one: types 0
    // and 1 show as TI after one name.
    searchlist_add("A", "", 1, &list, false);
    searchlist_add("B", "", 2, &list, false);
    setsearchdirs(list);
    char text[64];
    int n = searchlist_text(0, text, sizeof text);
    EXPECT_STREQ(text, "A,TI;B,W");
    EXPECT_EQ(n, 8);
    searchlistnode* blank = nullptr;
    searchlist_add("", "", 0, &blank, false);
    setsearchdirs(blank);
    searchlist_text(0, text, sizeof text);
    EXPECT_STREQ(text, "=,T");
    // The saved list goes back before the test lists are freed, so the global never points at
    // freed nodes.
    setsearchdirs(saved);
    searchlist_free(&list);
    searchlist_free(&blank);
}

TEST_F(LevelTest, VersionAndReleases)
{
    char date[10];
    EXPECT_EQ(build_date_version(date), 10020);
    // The ten characters fill the buffer with no room for a terminating 0, so the length must be
    // given.
    EXPECT_EQ(std::string(date, 10), "Jun 1 2004");
    EXPECT_EQ(version_number(), 10020);
    EXPECT_EQ(release_of_format(10012), 441);
    EXPECT_EQ(release_of_format(10030), 603);
    EXPECT_EQ(release_of_format(10005), 300);
    EXPECT_EQ(release_of_format(10010), 325);
    EXPECT_EQ(release_of_format(10015), 600);
}

// A compiled routine's parameters take the values given with WITh from the
// routine's own first local slots, even when the caller already holds local
// variables below them; the values go, once, when the level is popped.
TEST_F(LevelTest, CompiledParameterTakesItsOwnArgumentSlot)
{
    zdoc_tag* doc = doc_new();
    doc->in_use = 1;
    varstore_init(&doc->vars);
    current_doc_set(doc);
    doc->vars.amp_counter = 70;   // the caller's locals hold 65..70
    zvarname key{};
    zvarname tkey{};
    // varname_parse reads spans of the command text: columns 1 to 2 hold &P and columns 4 to 6
    // hold &T$.
    std::memcpy(zstate->cmdtext.data() + 1, "&P &T$", 6);
    varname_parse(1, 2, &key);
    varname_parse(4, 6, &tkey);
    ASSERT_EQ(code(), "      ");
    // Block 1: header and the routine directory (block 3); block 2: the
    // routine's part table; block 4: one parameter and its declaration.
    std::vector<uint8_t> b1 = header(1100);
    std::vector<uint8_t> b2(1024, 0);
    std::vector<uint8_t> b3(1024, 0);
    std::vector<uint8_t> b4(1024, 0);
    std::memcpy(b3.data(), "C\0\0\0\x08\x00", 6);   // "C", position 2048
    part(b1, 14, 6, 3072, 3078);
    part(b2, 0, 7, 4096, 4098);
    // Starts at byte 4 of block 4 and covers two 4-byte keys, hence 4100 to 4108. The loop below
    // writes them high byte first at offsets 4 and 8.
    part(b2, 10, 4, 4100, 4108);
    for (int i = 0; i < 4; ++i) {
        b4[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(static_cast<uint32_t>(key.keys[0]) >> (24 - 8 * i));
        b4[static_cast<size_t>(8 + i)] = static_cast<uint8_t>(static_cast<uint32_t>(tkey.keys[0]) >> (24 - 8 * i));
    }
    std::string p = path("c.ilb");
    write_file(p, {b1, b2, b3, b4});
    // The routine is found in the compiled file that level 0 reads.
    int unit = 0;
    filecode_open(p.c_str(), "", FOPEN_BLOCK, CFILEREAD, &unit);
    ASSERT_EQ(code(), "      ");
    zstate->levels[0].file_code = static_cast<uint8_t>(unit);
    // Sets up by hand what a parsed command with WITh would leave: the option's first_value and
    // first_text index the 1-based value and text stacks, and stmt_names gives the type of each
    // argument in order.
    zstate->command = C_EXECUTE;
    zstate->zoptset.set(kwno::K_WITH);
    zstate->zoptarg[kwno::K_WITH].first_value = 1;
    zstate->zoptarg[kwno::K_WITH].first_text = 1;
    zstate->value_top = 1;
    zstate->value_stack[1] = 2.5f;
    zstate->stmt_names[1] = zvarname{};
    zstate->stmt_names[1].keys[0] = 1;   // a real value
    zstate->stmt_names[1].count = 1;
    zstate->stmt_names[2] = zvarname{};
    zstate->stmt_names[2].keys[0] = 37;   // a text value
    zstate->stmt_names[2].count = 1;
    zstate->stmt_name_count = 2;
    zstate->text_top = 0;
    textstack_push("hi", 2);
    push(LEVEL_PROGRAM, "C");
    ASSERT_EQ(code(), "      ");
    ASSERT_EQ(zstate->depth, 1);
    EXPECT_EQ(zstate->levels[1].file_code, unit);
    const zlevel& lv = zstate->levels[1];
    // The level remembers the caller's counter, 70, so its own slots start at 71 and the pop knows
    // where to return.
    EXPECT_EQ(lv.amp_counter_entry, 70);
    zvarindex* block = nullptr;
    int pos = 0;
    zvarslot slot = 0;
    varindex_search(key.keys[0], lv.amp_index, &block, &pos, &slot);
    EXPECT_EQ(slot, 71);
    EXPECT_EQ(var_slot_get(doc, 71).real, 2.5f);
    varindex_search(tkey.keys[0], lv.amp_index, &block, &pos, &slot);
    EXPECT_EQ(slot, 72);
    char text[8] = {0};
    int len = 0;
    var_slot_get_string(doc, 72, text, &len);
    EXPECT_STREQ(text, "hi");
    level_pop(true);
    EXPECT_EQ(zstate->depth, 0);
    // Both parameter slots, 71 and 72, are given back, and the caller's locals up to 70 stay.
    EXPECT_EQ(doc->vars.amp_counter, 70);
    zstate->zoptset.reset();
    zstate->stmt_name_count = 0;
    zstate->text_top = 0;
    // Level 0 borrowed the unit for this test, so its file_code is cleared before the unit is
    // released.
    zstate->levels[0].file_code = 0;
    filecode_release(unit);
    current_doc_set(nullptr);
    doc_free(doc);
}
