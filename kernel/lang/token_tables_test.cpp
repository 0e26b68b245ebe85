// Tests of the label tables, the option groups and the I-code token tables.

#include "kernel/lang/builtin_names.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/labels.h"
#include "kernel/lang/option_groups.h"
#include "kernel/lang/token_tables.h"
#include "kernel/lang/vocab_test_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

// Checks the vocabulary tables in two ways: by fixed sample entries, and by sweeps over whole
// index ranges, so that a shifted or lost entry shows as a wrong string, count or inverse. The
// label tests need labels_init first, and the inverse lookups need tokentab_init, which also
// resets the interpreter's command and action stack. The option group and built-in name tests read
// their tables without any set-up. The token test runs on a fresh interpreter state, because a
// command lookup reports through the message code kept there.
TEST(Labels, UnitAndRuleTypeNames)
{
    labels_init();
    EXPECT_STREQ(uilabel_get(5), "Print item");
    EXPECT_STREQ(uilabel_get(1), "\"");
    EXPECT_STREQ(uilabel_get(20), "{\xD8}");
    EXPECT_STREQ(uilabel_get(24), "Die Back Side");
    EXPECT_STREQ(uilabel_get(25), "");
    // Outside the named numbers the lookup gives an empty string and not null, so a caller may
    // read the first character at once, as the counting loop below does.
    EXPECT_STREQ(uilabel_get(-1), "");
    EXPECT_STREQ(uilabel_get(26), "");

    EXPECT_STREQ(label_get(264), "Place holder");
    EXPECT_STREQ(label_get(0), "Annotation");
    EXPECT_STREQ(label_get(130), "Sample reverse crease cross grain");
    EXPECT_STREQ(label_get(273), "");
    EXPECT_STREQ(label_get(21), "");   // an empty slot
    // The count notices a name lost or added anywhere in the table, which the few sampled numbers
    // would miss.
    int filled = 0;
    for (int n = 0; n < RULE_LABEL_COUNT; ++n)
        filled += label_get(n)[0] != '\0';
    EXPECT_EQ(filled, 186);

    label_set(21, "My rule");
    EXPECT_STREQ(label_get(21), "My rule");
    label_set(21, "");
    EXPECT_STREQ(label_get(21), "");
    // A number without a slot is dropped silently and still reads back as empty.
    label_set(300, "ignored");
    EXPECT_STREQ(label_get(300), "");
    // Start-up names replaced or emptied come back with the next start.
    label_set(0, "Renamed");
    label_set(1, "");
    EXPECT_STREQ(label_get(0), "Renamed");
    EXPECT_STREQ(label_get(1), "");
    // A replaced name set again from itself stays whole.
    label_set(0, label_get(0));
    // The new text was the string label_get returned for the same slot, so a setter that emptied
    // the slot before copying would lose the name here.
    EXPECT_STREQ(label_get(0), "Renamed");
    labels_init();
    EXPECT_STREQ(label_get(21), "");
    EXPECT_STREQ(label_get(0), "Annotation");
    EXPECT_STREQ(label_get(1), "Cut");
}

TEST(OptionGroups, SetsAndAcceptance)
{
    // Collecting every group of the keyword and comparing the whole list makes a surplus
    // membership fail as well as a missing one.
    std::vector<int> to_groups;
    for (int g = 0; g < OPTION_GROUP_COUNT; ++g)
        if (groupset_has(keyword_groups[264], g))
            to_groups.push_back(g);
    EXPECT_EQ(to_groups, (std::vector<int>{0, 9, 29, 33, 35, 47}));
    EXPECT_TRUE(groupset_has(keyword_groups[265], 8));
    EXPECT_TRUE(groupset_has(keyword_groups[265], 9));
    EXPECT_FALSE(groupset_has(keyword_groups[265], 0));
    EXPECT_TRUE(groupset_has(keyword_groups[289], 45)); // the last of the third word's range
    EXPECT_TRUE(groupset_has(command_groups[269], 60));

    int empty_commands = 0;
    // A command counts as empty only when it refuses all 291 keyword numbers, 0 to 290.
    for (int c = 0; c < 377; ++c) {
        bool empty = true;
        for (int k = 0; k <= 290; ++k)
            empty = empty && !command_accepts_keyword(c, k);
        empty_commands += empty;
    }
    EXPECT_EQ(empty_commands, 103); // 376 among them
    // JOINFILLs reads the section options: FILe reaches its handler, which refuses it.
    for (int k : {2, 107, 224})
        EXPECT_TRUE(command_accepts_keyword(147, k)) << k;
    // The corner commands take ITEMREF, KEEp, LEFt and RIGht.
    for (int c : {21, 24, 33, 59, 280})
        for (int k : {140, 143, 148, 218})
            EXPECT_TRUE(command_accepts_keyword(c, k)) << c << " " << k;
    EXPECT_TRUE(command_accepts_keyword(21, 51)); // BETween CORners
    for (int c = 0; c < 377; ++c) {
        EXPECT_FALSE(command_accepts_keyword(c, 98));  // EXCept belongs to no group
        EXPECT_FALSE(command_accepts_keyword(c, 290));
    }
    EXPECT_FALSE(command_accepts_keyword(361, 264)); // UNIts accepts nothing
    EXPECT_TRUE(command_accepts_keyword(375, 264));  // a keyword statement takes TO
    EXPECT_FALSE(command_accepts_keyword(375, 265));
    // One past the last command, and one before the first keyword: numbers out of range are
    // refused.
    EXPECT_FALSE(command_accepts_keyword(377, 0));
    EXPECT_FALSE(command_accepts_keyword(0, -1));
}

class TokenTest : public VocabTest {};

TEST_F(TokenTest, InverseTables)
{
    // Leftover values are planted first, so that the checks after tokentab_init prove a reset and
    // not just a fresh state.
    zstate->command = 5;
    zstate->act_depth = 3;
    tokentab_init();
    EXPECT_EQ(zstate->command, 376);
    EXPECT_EQ(zstate->act_depth, 0);
    EXPECT_EQ(zstate->act_stack[0].command, 376);
    EXPECT_EQ(zstate->act_stack[0].code_end, 2147483646);

    EXPECT_EQ(command_of_token(101), 0);
    EXPECT_TRUE(msgcode_ok());
    // The result 376 comes with a message code here, while 128 gives 375 and leaves the code
    // blank.
    EXPECT_EQ(command_of_token(129), 376);
    EXPECT_EQ(code(), "AICODE");
    EXPECT_EQ(command_of_token(128), 375);
    EXPECT_TRUE(msgcode_ok()); // cleared first
    EXPECT_EQ(command_of_token(0), 376);
    EXPECT_EQ(command_of_token(99999), 376);
    EXPECT_EQ(command_of_token(-4), 376);

    // Every command with a token decodes to itself; the token-less ones have 0.
    int tokenless = 0;
    for (int c = 0; c <= 376; ++c) {
        // A zero entry has no round trip to test, since token 0 decodes to 376 whatever the
        // command is.
        if (command_tokens[c] == 0) {
            ++tokenless;
            continue;
        }
        EXPECT_EQ(command_of_token(command_tokens[c]), c) << c;
    }
    EXPECT_EQ(tokenless, 20);
    // Keywords 28 and 29 share token 69, and the inverse keeps the lower number; built-ins 44 and
    // 45 share token 38, and there it keeps the higher. Only one of two sharers can decode to
    // itself.
    for (int k = 0; k <= 290; ++k)
        EXPECT_EQ(keyword_of_token(keyword_tokens[k]), k == 29 ? 28 : k) << k;
    for (int b = 0; b < BUILTIN_COUNT; ++b)
        if (builtin_tokens[b] > 0) {
            EXPECT_EQ(builtin_of_token(builtin_tokens[b]), b == 44 ? 45 : b) << b;
        }
    EXPECT_EQ(builtin_of_token(38), 45);
    EXPECT_EQ(keyword_of_token(69), 28);
    // Unknown keyword and built-in tokens give -1, unlike commands, which fall back to 376.
    EXPECT_EQ(keyword_of_token(95), -1);
    EXPECT_EQ(builtin_of_token(5000), -1);

    // The three groups of tokens are disjoint.
    std::set<int> seen;
    for (int c = 0; c <= 376; ++c)
        if (command_tokens[c]) {
            EXPECT_TRUE(seen.insert(command_tokens[c]).second);
        }
    // Starting from the command tokens and adding the other two groups to one set makes a clash
    // between groups fail as well as one within a group. Tokens 69 and 38 are left out because
    // they occur twice by design.
    std::set<int> kw(seen);
    for (int k = 0; k <= 290; ++k)
        if (keyword_tokens[k] && keyword_tokens[k] != 69) {
            EXPECT_TRUE(kw.insert(keyword_tokens[k]).second) << k;
        }
    for (int b = 0; b < BUILTIN_COUNT; ++b)
        if (builtin_tokens[b] && builtin_tokens[b] != 38) {
            EXPECT_TRUE(kw.insert(builtin_tokens[b]).second) << b;
        }
}

TEST(BuiltinNames, TableShape)
{
    EXPECT_EQ(std::string(builtin_names[0].name), "ABSolute  ");
    EXPECT_EQ(std::string(builtin_names[293].name), "YORD      ");
    // The sorted names end before this blank entry; CONCATINT at 317 lies beyond them and takes no
    // part in the order or letter checks.
    EXPECT_EQ(std::string(builtin_names[294].name), "          ");
    EXPECT_EQ(std::string(builtin_names[317].name), "CONCATINT ");
    for (int l = 0; l < 26; ++l) {
        // A letter that begins no name must point to the end of the sorted names, so that a search
        // starting there finds nothing to look at.
        int want = BUILTIN_NAMED_END;
        for (int b = 0; b < BUILTIN_NAMED_END; ++b)
            if (builtin_names[b].name[0] == 'A' + l) {
                want = b;
                break;
            }
        EXPECT_EQ(builtin_letter_start[l], want) << static_cast<char>('A' + l);
    }
    for (int b = 0; b + 1 < BUILTIN_NAMED_END; ++b) {
        // Both names are put in capitals because small letters sort after all capitals and would
        // upset the order; the strict comparison also rules out duplicates.
        std::string a(builtin_names[b].name), c(builtin_names[b + 1].name);
        for (auto& ch : a) ch = static_cast<char>(toupper(ch));
        for (auto& ch : c) ch = static_cast<char>(toupper(ch));
        EXPECT_LT(a, c) << b;
    }
    int tokenless = 0;
    for (int b = 0; b < BUILTIN_COUNT; ++b)
        tokenless += builtin_tokens[b] == 0;
    EXPECT_EQ(tokenless, 6);
}
