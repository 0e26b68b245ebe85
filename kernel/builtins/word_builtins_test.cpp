// Word and text builtins on prepared stacks and compiled from expressions.

#include "kernel/builtins/word_builtins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/builtins/cmdtext_services.h"
#include "kernel/layout/overlays.h"
#include "kernel/core/code_chars.h"
#include "kernel/commands/layer_cmds.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/lang/token_tables.h"
#include "kernel/model/section.h"
#include "kernel/runtime/level.h"

namespace {

// Puts arguments on the value and text stacks, calls a builtin by its number in the dispatch table
// and checks three things: the six-character code it returns, how far the stacks were emptied and
// the result left on them. Most tests walk a table of rows and set up the stacks anew for each
// row, so one row's leftovers don't reach the next. Word finding is also compared with a slow
// model on random lists, and the hash with figures worked out elsewhere. The tests at the end call
// the expression and command-line rewriting functions directly, with a fake rewriter standing in
// for the unit conversion.
constexpr int FWORD = 108;
constexpr int FWORDS = 109;
constexpr int HASH = 113;
constexpr int INTSYSVAR = 130;
constexpr int INUMBER = 131;
constexpr int ISECNAME = 133;
constexpr int LAYEREXIST = 145;
constexpr int LOWERCASE = 156;
constexpr int MODTIME = 174;
constexpr int NUMBER = 184;
constexpr int NUMTEXT = 188;
constexpr int REGDIR = 210;
constexpr int REPVAR = 211;
constexpr int RSTRING = 215;
constexpr int RVSTRING = 225;
constexpr int RWORD = 226;
// Six blanks are the code of a call that went through; refusals come back as six letters, such as
// UIWLNG or UITLNG.
const char* const OK = "      ";

class WordBuiltinsTest : public BuiltinFamilyTest {};

TEST_F(WordBuiltinsTest, WordsFoundByTheirAbbreviations)
{
    // The expected code stands beside the result because a refused call still leaves a number: the
    // typed word of 11 characters gives UIWLNG and a 0.
    struct row {
        int number;
        const char* word;
        const char* list;
        float result;
        const char* code;
    };
    // A typed word matches when the list word begins with it and goes on in lower case or ends
    // there. RED meets REd in full and gives 2, while R gives 0 because the next letter, E, is a
    // capital and so can't be left off. WORD4 passes over WORD40, since a digit is no lower-case
    // letter, and stops at WORD4x. FWORDS tries several typed words: X fails, RED gives 2.
    const row rows[] = {
        {FWORD, "RED", "BLUe REd GREEN", 2, OK},
        {FWORD, "red", "BLUe REd GREEN", 2, OK},
        {FWORD, "R", "BLUe REd GREEN", 0, OK},
        {FWORD, "GREENISH", "BLUe REd GREEN", 0, OK},
        {FWORD, "GREEN", "  BLUe   REd GREEN  ", 3, OK},
        {FWORD, "ABCDEFGHIJK", "BLUe REd GREEN", 0, "UIWLNG"},
        // A list word of 11 characters is counted but never matches.
        {FWORD, "RE", "ABCDEFGHIJKLM REd", 2, OK},
        // Words past eight characters, lower-case continuations, a list word
        // with a byte above 127.
        {FWORD, "abcdefghi", "ABCDEFGHIj ABCDEFGHI", 1, OK},
        {FWORD, "ABCDEFGHIJ", "ABCDEFGHIj X", 1, OK},
        {FWORD, "ABCDEFGHIK", "ABCDEFGHIJ ABCDEFGHIK", 2, OK},
        {FWORD, "ABCDEFGHI", "ABCDEFGHIJ ABCDEFGHIj", 2, OK},
        {FWORD, "RED", "R\xE9" "D REDS RED", 3, OK},
        {FWORD, "WORD4", "WORD40 WORD4x WORD4", 2, OK},
        {FWORDS, "X RED", "BLUe REd GREEN", 2, OK},
        {FWORDS, "ABCDEFGHIJKL BLUE", "BLUe REd GREEN", 1, OK},
        {FWORDS, "X Y", "BLUe REd GREEN", 0, OK},
        {FWORDS, "", "BLUe REd GREEN", 0, OK},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.word) + " in " + r.list);
        stacks({}, {r.word, r.list});
        EXPECT_EQ(call(r.number), r.code);
        // Both texts are gone and exactly one number has come, for refused calls too.
        ASSERT_EQ(zstate->text_top, 0);
        ASSERT_EQ(real_stack().size(), 1u);
        EXPECT_EQ(real_stack()[0], r.result);
    }
    // The same builtin reached through a compiled expression instead of a prepared stack; blu in
    // lower case still finds BLUe as word 1.
    EXPECT_EQ(run("FWOrd('blu','BLUe REd GREEN')", T_N), OK);
    EXPECT_EQ(real_stack(), std::vector<float>{1});
}

// FWOrd against a model of the word test on random lists of a few hundred
// bytes (words across the 64-byte steps of the walk and at the list's end,
// runs of blanks, mixed case, punctuation, bytes above 127, words longer than
// ten characters): the position of the first word w with len(w) >= len(t),
// len(w) <= 10, upper(w) starting with t and the character after t absent or
// in lower case.
TEST_F(WordBuiltinsTest, WordFoundAsItsModelFindsIt)
{
    // The code page's upper case (ASCII letters and the accented ones).
    auto upper = [](char c) { return static_cast<char>(cp_tables().upper[static_cast<unsigned char>(c)]); };
    // Slow but plain: it cuts the list word by word and compares letter by letter, so that it
    // shares no code with the walk it checks except the upper-case table.
    auto model = [&](const std::string& t, const std::string& list) {
        int counted = 0;
        size_t p = 0;
        while (p < list.size()) {
            while (p < list.size() && list[p] == ' ')
                ++p;
            if (p == list.size())
                break;
            size_t q = list.find(' ', p);
            std::string w = list.substr(p, q == std::string::npos ? std::string::npos : q - p);
            p = q == std::string::npos ? list.size() : q;
            // Counted before the length test, so a word that is too long to match still moves the
            // later ones up by one position.
            ++counted;
            if (w.size() > 10 || w.size() < t.size())
                continue;
            bool match = true;
            for (size_t i = 0; i < t.size() && match; ++i)
                match = upper(w[i]) == upper(t[i]);
            // A blank stands for the end of the word, so a word typed in full passes the test
            // below like an abbreviation.
            char after = t.size() < w.size() ? w[t.size()] : ' ';
            // An accented small letter after the typed part doesn't count as a continuation, only
            // a to z do. With ten typed characters nothing can follow, as longer list words were
            // passed over above.
            if (match && t.size() < 10 && !(after == ' ' || (after >= 'a' && after <= 'z')))
                match = false;
            if (match)
                return counted;
        }
        return 0;
    };
    // A fixed seed gives the same lists on each run, so a failing round can be repeated.
    std::mt19937 random(52);
    // Few letters in both cases make near matches frequent. The signs @ ` [ { lie directly beside
    // the letter ranges in ASCII, and @ and ` (like [ and {) differ only by the bit that separates
    // capitals from small letters, so folding case by that bit alone would take them for equal.
    const std::string letters = "AbBcC@`[{dDw_WxX19.\xe9\xc9";
    auto word = [&](int length) {
        std::string w;
        for (int i = 0; i < length; ++i)
            w.push_back(letters[random() % letters.size()]);
        return w;
    };
    for (int round = 0; round < 400; ++round) {
        std::vector<std::string> words;
        std::string list(random() % 3, ' ');
        const int count = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) {
            // Lengths 1 to 13 take in words past the limit of ten. With 60 words and up to three
            // blanks after each, a list reaches at most 962 bytes.
            words.push_back(word(1 + static_cast<int>(random() % 13)));
            list += words.back() + std::string(1 + random() % 3, ' ');
        }
        // Half the lists lose their last blank; where only one had been added, the list then ends
        // in a letter of its last word.
        if (random() % 2)
            list.pop_back();
        // A typed word taken from a word of the list (cut, case changed) or made up.
        std::string typed = words[random() % words.size()];
        // Cut to 1 to 10 characters, so a typed word is never refused as too long and each round
        // can expect the OK code.
        typed.resize(std::min<size_t>(typed.size(), 1 + random() % 10));
        // About a third of the characters change case: capitals become small, the others go
        // through the upper-case table. The result must not depend on how the word was typed.
        for (char& c : typed)
            if (random() % 3 == 0)
                c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : upper(c);
        if (random() % 5 == 0)
            typed = word(1 + static_cast<int>(random() % 10));
        SCOPED_TRACE(typed + " in " + list);
        stacks({}, {typed, list});
        EXPECT_EQ(call(FWORD), OK);
        ASSERT_EQ(real_stack().size(), 1u);
        EXPECT_EQ(real_stack()[0], static_cast<float>(model(typed, list)));
    }
}

// Values of a model of the hash (the 40 primes above 10000 as weights, bytes
// signed, 32-bit wrap, remainder in 0..n-1) computed outside the system.
TEST_F(WordBuiltinsTest, HashMatchesItsModel)
{
    struct row {
        std::string text;
        int n;
        int result;
    };
    // Two runs of the bytes 200 to 255 make 112 negative values, more than the 40 weights, so the
    // weights start over twice.
    std::string high;
    for (int i = 0; i < 2; ++i)
        for (int b = 200; b < 256; ++b)
            high.push_back(static_cast<char>(b));
    // ABC with 7: 65*10007 + 66*10009 + 67*10037 = 1983528, which leaves 1 and so gives 2. In the
    // third row the two high bytes count as -23 and -24; the sum 2483073 leaves 8 modulo 13, hence
    // 9. That literal is split because the hex escape would otherwise swallow the letters abc. An
    // empty text sums to 0 and gives 1.
    const row rows[] = {
        {"", 7, 1}, {"ABC", 7, 2}, {"\xe9\xe8" "abc", 13, 9}, {std::string(45, 'X'), 1000, 113}, {high, 97, 32},
        {"Hello World", 1, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        // Checked both as a plain function and through the stacks, where n travels as a real and
        // the result comes back as one.
        EXPECT_EQ(word_hash(r.text.data(), static_cast<int>(r.text.size()), r.n), r.result);
        stacks({static_cast<float>(r.n)}, {r.text});
        EXPECT_EQ(call(HASH), OK);
        EXPECT_EQ(real_stack(), std::vector<float>{static_cast<float>(r.result)});
        EXPECT_EQ(zstate->text_top, 0);
    }
    // No buckets: refused instead of a division by zero.
    stacks({0.4f}, {"ABC"});
    EXPECT_EQ(call(HASH), "UIDVAL");
}

TEST_F(WordBuiltinsTest, ReplacingStringsAndWords)
{
    struct row {
        int number;
        const char* a;
        const char* b;
        const char* text;
        const char* out;
    };
    // RSTRING replaces wherever the text occurs, minding case, and doesn't read its own output
    // again: aaaaa with aa to a takes two pairs, keeps the odd a and ends as aaa. RVSTRING ignores
    // case but wants whole words, so concat stays while a comma or semicolon ends a word. RWORD
    // changes only the first blank-separated word that fits, minding case, and removing a word
    // takes one blank with it: A B C becomes A C.
    const row rows[] = {
        {RSTRING, "a", "bb", "aXa", "bbXbb"},
        {RSTRING, "aa", "a", "aaaaa", "aaa"},
        {RSTRING, "A", "b", "aXa", "aXa"},
        {RSTRING, "", "b", "aXa", "aXa"},
        {RSTRING, "abc", "Z", "ab", "ab"},
        {RVSTRING, "cat", "dog", "Cat concat", "dog concat"},
        {RVSTRING, "CAT", "x", "cat,cat;cats", "x,x;cats"},
        {RWORD, "B", "", "A B C", "A C"},
        {RWORD, "B", "", "B C", "C"},
        {RWORD, "B", "", "B", ""},
        {RWORD, "B", "Z", "A B B", "A Z B"},
        {RWORD, "B", "Z", "A BB C", "A BB C"},
        {RWORD, "b", "Z", "A B", "A B"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.a) + "/" + r.b + " in " + r.text);
        stacks({}, {r.a, r.b, r.text});
        EXPECT_EQ(call(r.number), OK);
        ASSERT_EQ(zstate->text_top, 1);
        EXPECT_EQ(top_text(), r.out);
    }
    // The result stops at the text area's end.
    stacks({}, {"a", std::string(3000, 'b'), "aa"});
    EXPECT_EQ(call(RSTRING), "UITBUF");
    EXPECT_EQ(zstate->text_top, 1);
    EXPECT_LE(top_text().size(), 4095u);
}

TEST_F(WordBuiltinsTest, CaseReferencesAndNumbers)
{
    // The bytes above 127 come back unchanged; only the letters A to Z are lowered.
    stacks({}, {"Box 12 \xc3\x89T\xc3\x89 Z"});
    EXPECT_EQ(call(LOWERCASE), OK);
    EXPECT_EQ(top_text(), "box 12 \xc3\x89t\xc3\x89 z");

    struct text_row {
        int number;
        const char* in;
        const char* out;
    };
    // ISECNAME gives what stands before the comma, or nothing without one; blanks after the
    // bracket go, but the one before the comma stays. INTSYSVAR takes a name in either case, with
    // or without its #, and returns the full spelling with # in front; a closing $ is kept, as in
    // BEE$ to #BEEp$. Unknown and empty names give an empty text, not a refusal.
    const text_row texts[] = {
        {ISECNAME, "(0.12)", ""},
        {ISECNAME, "(:DIE,1.05)", ":DIE"},
        {ISECNAME, "(  :S:U1 , 2..4)", ":S:U1 "},
        {INTSYSVAR, "SCR", "#SCRoll"},
        {INTSYSVAR, "#sca", "#SCAle"},
        {INTSYSVAR, "Sec$", "#Section$"},
        {INTSYSVAR, "BEE$", "#BEEp$"},
        {INTSYSVAR, "QQQ", ""},
        {INTSYSVAR, "", ""},
        {INTSYSVAR, "#$", ""},
    };
    for (const text_row& r : texts) {
        SCOPED_TRACE(r.in);
        stacks({}, {r.in});
        EXPECT_EQ(call(r.number), OK);
        ASSERT_EQ(zstate->text_top, 1);
        EXPECT_EQ(top_text(), r.out);
    }

    struct number_row {
        int number;
        const char* in;
        float value;
        const char* code;
    };
    // INUMBER reads the part after the comma, or the whole reference if there is none. NUMBER also
    // takes fractions, with 1+1/2 as a whole and a fraction making 1.5. Empty and unreadable texts
    // have different codes, UIDMIS and UIDINV, and both leave a 0.
    const number_row numbers[] = {
        {INUMBER, "(0.12)", 0.12f, OK},
        {INUMBER, "(:DIE,1.05)", 1.05f, OK},
        {INUMBER, "(:DIE,x)", 0, "UIDINV"},
        {NUMBER, "2.5", 2.5f, OK},
        {NUMBER, "3/4", 0.75f, OK},
        {NUMBER, "1+1/2", 1.5f, OK},
        {NUMBER, "", 0, "UIDMIS"},
        {NUMBER, "1x", 0, "UIDINV"},
    };
    for (const number_row& r : numbers) {
        SCOPED_TRACE(r.in);
        stacks({}, {r.in});
        EXPECT_EQ(call(r.number), r.code);
        EXPECT_EQ(zstate->text_top, 0);
        ASSERT_EQ(real_stack().size(), 1u);
        EXPECT_FLOAT_EQ(real_stack()[0], r.value);
    }
}

TEST_F(WordBuiltinsTest, NumbersAsTexts)
{
    test_display_format_init();
    struct row {
        std::vector<float> in;  // x, style, decimals, variant
        float unit;
        const char* out;
    };
    // Variant 1 keeps the closing zeros that variant 0 drops: 1.5 with two decimals is 1.50 or
    // 1.5. No decimals rounds 1.5 to 2, and style 2 writes 0.75 as a fraction. Under style 0 the
    // five decimals asked for have no effect.
    const row rows[] = {
        {{1.5f, 1, 2, 0}, 1, "1.5"},
        {{1.5f, 1, 2, 1}, 1, "1.50"},
        {{1.5f, 1, 0, 0}, 1, "2"},
        {{0.75f, 2, 3, 0}, 1, "3/4"},
        // Style 0: the unit system's own format (millimetres: D with 2).
        {{1.234f, 0, 5, 0}, 1, "1.23"},
    };
    for (const row& r : rows) {
        with_document(r.unit);
        // Emptied by hand because the values are pushed one by one here; the zero expected after
        // the call then shows that the four arguments were taken.
        zstate->value_top = 0;
        zstate->text_top = 0;
        for (float v : r.in)
            valstack_push(v);
        EXPECT_EQ(call(NUMTEXT), OK);
        EXPECT_EQ(zstate->value_top, 0);
        EXPECT_EQ(top_text(), r.out);
    }
}

TEST_F(WordBuiltinsTest, VariableUsesRewritten)
{
    // Only whole names are replaced: AB stays, and so do the letters of SIN. The brackets come
    // from the replacement text itself and keep (B+1)*2 from turning into B+1*2.
    stacks({}, {"A", "(B+1)", "A*2+SIN(A)+AB"});
    EXPECT_EQ(call(REPVAR), OK);
    EXPECT_EQ(zstate->text_top, 1);
    EXPECT_EQ(top_text(), "(B+1)*2+SIN((B+1))+AB");
    stacks({}, {std::string(50, 'A'), "B", "A"});
    EXPECT_EQ(call(REPVAR), "UITLNG");
}

TEST_F(WordBuiltinsTest, FilesAndLayers)
{
    stacks({}, {"a", "b"});
    EXPECT_EQ(call(REGDIR), OK);
    EXPECT_EQ(zstate->text_top, 1);
    EXPECT_EQ(top_text(), "");

    // A writable array, since mkstemp puts the name it chose over the six X and creates the file,
    // which stays after the descriptor is closed.
    char path[] = "/tmp/kvd_modtimeXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    struct stat st {};
    ASSERT_EQ(stat(path, &st), 0);
    // With 1 the time is the plain count of seconds that stat gives; with 0 it is a formatted text
    // of 14 characters.
    stacks({1}, {path});
    EXPECT_EQ(call(MODTIME), OK);
    EXPECT_EQ(top_text(), std::to_string(static_cast<long>(st.st_mtime)));
    stacks({0}, {path});
    EXPECT_EQ(call(MODTIME), OK);
    EXPECT_EQ(top_text().size(), 14u);
    EXPECT_EQ(top_text()[5], ':');
    std::remove(path);
    // A file that is gone gives an empty text and the OK code.
    stacks({1}, {path});
    EXPECT_EQ(call(MODTIME), OK);
    EXPECT_EQ(top_text(), "");

    with_document(1);
    doc_->in_use = 1;
    if (doc_->root == nullptr)
        doc_->root = section_node_new("");
    // Asked before the layer was entered, the answer is 0; after overlay_goto the same question
    // gives 1.
    stacks({}, {"LABELS"});
    EXPECT_EQ(call(LAYEREXIST), OK);
    EXPECT_EQ(real_stack(), std::vector<float>{0});
    msgcode_clear();
    ASSERT_EQ(overlay_goto("LABELS", 1, 0), OVL_ENTERED);
    stacks({}, {"LABELS"});
    EXPECT_EQ(call(LAYEREXIST), OK);
    EXPECT_EQ(real_stack(), std::vector<float>{1});
    stacks({}, {std::string(256, 'L')});
    EXPECT_EQ(call(LAYEREXIST), "UITLNG");
}

}  // namespace

namespace {

TEST_F(WordBuiltinsTest, ItemReferencesOfExpressions)
{
    struct row {
        const char* in;
        const char* out;
        int first;
    };
    // The number is that of the function the text starts with, or 294 when it starts with none.
    // LENGTH stays in the list as a whole call, while SQRT and ANCHORREF yield only their
    // arguments. Names come out in capitals, and a range shrinks to one end: 2.00..2.50 to 2.00,
    // and ..7 to 7.
    const row rows[] = {
        {"LENGTH((:L1,1.05)) + 2", "LENGTH((:L1,1.05))", 146},
        {"length((:l1,1.05)) + 2", "LENGTH((:L1,1.05))", 146},
        {"ANCHORREF((:S,1),2)", "(:S,1)", 3},
        {"INTERsect((:S,1),(:S,2),3)", "(:S,1) (:S,2)", 128},
        {"SQRT(X) + 2 * Y", "X Y", 242},
        {"X + 12", "X 12", 294},
        {"(:S,2.00..2.50)", "(:S,2.00)", 294},
        {"(:S,5..) (:S,..7)", "(:S,5) (:S,7)", 294},
        {"", "", 294},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.in);
        char out[ITEMREFS_TEXT_MAX + 1];
        EXPECT_EQ(expression_item_refs(r.in, out, sizeof out), r.first);
        EXPECT_STREQ(out, r.out);
        stacks({}, {r.in});
        EXPECT_EQ(call(141), OK);
        EXPECT_EQ(top_text(), r.out);
    }
}

}  // namespace

namespace {

// A rewriter that brackets each expression and notes what it was given; the
// expression FAIL fails with 4, NOTE hands back a note.
struct rewrite_log {
    // Grows together with kinds, one entry per call, so equal positions belong to the same
    // expression; mode keeps only the latest value.
    std::vector<std::string> expressions;
    std::vector<int> kinds;
    int mode = 0;
};

// Returns 0 for an expression to be kept, 1 for one rewritten, 2 for one rewritten with a note and
// 4 for a failure. The first and last return before out is written, so the caller must not read it
// then. 5*B gives [5*B] and 1.
int bracket_rewriter(const char* expression, int kind, int mode, void* extra, char* out, int out_size, char* note,
                     int note_size)
{
    auto* log = static_cast<rewrite_log*>(extra);
    log->expressions.emplace_back(expression);
    log->kinds.push_back(kind);
    log->mode = mode;
    std::string e = expression;
    if (e == "FAIL")
        return 4;
    if (e == "KEEP")
        return 0;
    std::snprintf(out, static_cast<size_t>(out_size), "[%s]", expression);
    if (e == "NOTE") {
        std::snprintf(note, static_cast<size_t>(note_size), "note on %s", expression);
        return 2;
    }
    return 1;
}

// Parsing a command line needs the token tables and a fresh front end, set up after the stacks of
// the base fixture.
class CommandLineRewriteTest : public WordBuiltinsTest {
protected:
    void SetUp() override
    {
        WordBuiltinsTest::SetUp();
        tokentab_init();
        frontend_reset();
    }
};

TEST_F(CommandLineRewriteTest, ExpressionsRewrittenOneByOne)
{
    struct row {
        const char* line;
        const char* out;
        int result;
        const char* note;
    };
    // The result is the highest code among the expressions: KEEP and a rewritten 1 give 1, NOTE
    // and 2 give 2. A 4 also throws away what was already rewritten, so ITEM 1 FAIL keeps its bare
    // 1. The 1 after DIMension is not handed over, unlike the one after ITEM. Lines without
    // expressions and unknown commands give 0.
    const row rows[] = {
        {"DIMension 1 SIZe 5*B", "DIMension 1 SIZe [5*B]", 1, ""},
        {"DSIZE 2+A", "DSIZE [2+A]", 1, ""},
        {"ITEM 1 KEEP", "ITEM [1] KEEP", 1, ""},
        {"ITEM KEEP KEEP", "ITEM KEEP KEEP", 0, ""},
        // The rewriter failing on the second expression leaves the line as it was.
        {"ITEM 1 FAIL", "ITEM 1 FAIL", 4, ""},
        {"ITEM NOTE 2", "ITEM [NOTE] [2]", 2, "note on NOTE"},
        {"REDraw", "REDraw", 0, ""},
        {"NOSUCHCMD 1", "NOSUCHCMD 1", 0, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        // The run's stacks and option set survive the parse.
        stacks({7.0f}, {"KEPT"});
        zstate->zoptset.set(5);
        // The line is rewritten in place and grows by two brackets per expression, so the buffer
        // has the full length and not just that of the row.
        char line[CMDLINE_REWRITE_MAX + 1];
        std::snprintf(line, sizeof line, "%s", r.line);
        char note[200] = "";
        rewrite_log log;
        EXPECT_EQ(cmdline_units_rewrite(3, line, sizeof line, note, sizeof note, bracket_rewriter, &log), r.result);
        EXPECT_STREQ(line, r.out);
        EXPECT_STREQ(note, r.note);
        EXPECT_EQ(zstate->value_top, 1);
        EXPECT_EQ(zstate->text_top, 1);
        EXPECT_EQ(top_text(), "KEPT");
        EXPECT_TRUE(zstate->zoptset.test(5));
        // Without an expression the rewriter never ran, and mode would still be 0 instead of the 3
        // passed in.
        if (!log.expressions.empty()) {
            EXPECT_EQ(log.mode, 3);
        }
    }
}

}  // namespace
