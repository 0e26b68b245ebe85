// Tests of the phrase dictionary: hashing, reading and writing dictionary
// files, lookups with contexts, merges, run-time translation of the top text
// and the per-level lists.
#include "kernel/runtime/phrase_dict.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/lang/argform.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/core/textchain.h"
#include "kernel/runtime/command_test_helpers.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/level.h"

namespace {

// Sizes the string from the chain's total length first and then copies into it. An empty chain
// skips the copy and gives "".
std::string chain_text(const ztextstrblk_tag* chain)
{
    std::string s(static_cast<size_t>(textblk_length(chain)), '\0');
    int32_t len = 0;
    if (!s.empty())
        textblk_get_len(chain, &s[0], &len);
    return s;
}

// Gives each test an empty phrase state, its own temporary directory and a captured console. The
// dictionary and the phrase state are globals, so whatever a test leaves there would reach the
// next one; both SetUp and TearDown therefore clear them.
class PhraseTest : public BuiltinFamilyTest {
protected:
    void SetUp() override
    {
        BuiltinFamilyTest::SetUp();
        // phrase_state_reset keeps the main dictionary, so it has to be freed separately. Without
        // this, a dictionary from an earlier test would still answer lookups.
        zphrasedict* d = phrase_main_dict();
        phrase_dict_free(&d);
        phrase_state_reset();
        // mkdtemp writes the chosen name over the six X's, so the template must be a writable
        // array and not a pointer to a literal.
        char dir[] = "/tmp/kvd_phrase_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        console_path_ = dir_ + "/console.out";
        // The previous channel and its active flag are kept in the fixture so that TearDown can
        // put them back.
        console_capture_start(console_path_, &console_, &saved_channel_, &saved_active_);
    }
    void TearDown() override
    {
        // Capturing ends before the directory is removed, because the capture file lies inside it.
        console_capture_stop(&console_, saved_channel_, saved_active_);
        zphrasedict* d = phrase_main_dict();
        phrase_dict_free(&d);
        phrase_state_reset();
        std::string cmd = "rm -rf '" + dir_ + "'";
        (void)std::system(cmd.c_str());
        // Tests move the execution depth, up to level 5, so it goes back to 0 before the base
        // fixture cleans up.
        zstate->depth = 0;
        BuiltinFamilyTest::TearDown();
    }
    std::string console() { return console_file_take(console_, console_path_); }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write_file(const std::string& name, const std::string& text) const
    {
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // file before the dictionary code opens it. Binary mode keeps line ends and high bytes as
        // given.
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string read_back(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void set_name(const std::string& name) const
    {
        // The copy below brings no terminator; the zero fill supplies it and also removes the tail
        // of a longer earlier name. The full path must stay shorter than PHRASE_NAME_LEN.
        std::memset(phrase_state.dict_name, 0, PHRASE_NAME_LEN);
        std::string p = path(name);
        std::memcpy(phrase_state.dict_name, p.data(), p.size());
    }
    // Reads the file as a fresh main dictionary (or merges when merge is set).
    void read(const std::string& name, bool merge = false) const
    {
        // The name must be set first, since phrase_dict_read takes the file from the state. Its
        // argument decides the rest: false replaces the main dictionary, true merges into it.
        set_name(name);
        phrase_dict_read(merge);
    }
    // Looks the text up from the source; the translated text.
    static std::string lookup(const std::string& text, const char* source = "X.CMD", bool add = false,
                              zphrase** entry = nullptr)
    {
        // The translation is written over the phrase in this buffer, so it has the full room the
        // lookup expects rather than the size of the text. The text itself must fit in
        // PHRASE_TEXT_MAX.
        char buf[PHRASE_TEXT_MAX];
        std::memcpy(buf, text.data(), text.size());
        int len = static_cast<int>(text.size());
        zphrase* e = nullptr;
        // The line number is fixed at 7. An entry takes the line of its first use, which is why 7
        // turns up in the entries and written separators that the tests expect.
        phrase_lookup(add, source, 7, &e, buf, &len);
        if (entry)
            *entry = e;
        return std::string(buf, static_cast<size_t>(len));
    }

    std::string dir_;
    std::string console_path_;
    iostat* console_ = nullptr;
    // Channel and flag that were active before the capture, held from SetUp to TearDown.
    iostat* saved_channel_ = nullptr;
    uint8_t saved_active_ = 0;
};

TEST(PhraseHash, WeightsSignedBytesAndRange)
{
    // 97*5 + 98*11 + 99*17 = 485 + 1078 + 1683 = 3246, and plus 1 gives 3247.
    EXPECT_EQ(phrase_hash("abc", 3), 3247);
    // As a signed byte 0xE9 is -23, so the sum is -115. Its remainder in 0..9,999 is 9885, which
    // gives 9886; an unsigned byte would give 233*5 + 1 = 1166.
    EXPECT_EQ(phrase_hash("\xE9", 1), 9886);
    EXPECT_EQ(phrase_hash("", 0), 1);
    // A long text of high bytes wraps the sum and still lands in 1..10,000.
    std::string high(4000, '\xFF');
    int h = phrase_hash(high.data(), static_cast<int>(high.size()));
    EXPECT_GE(h, 1);
    EXPECT_LE(h, 10000);
    // Model on random texts: 64-bit weighted sum cut to 32 bits, remainder
    // taken in 0..9,999.
    std::mt19937 rng(52);
    for (int n = 0; n < 300; n++) {
        // The first ten texts run up to 4,999 bytes, the others up to 299, so both long and short
        // sums are compared. A length of 0 can occur and must give 1.
        std::string t(rng() % (n < 10 ? 5000 : 300), '\0');
        for (char& c : t)
            c = static_cast<char>(rng() & 0xFF);
        int64_t wide = 0;
        for (size_t i = 0; i < t.size(); i++)
            wide += (5 + 6 * static_cast<int64_t>(i)) * static_cast<int8_t>(t[i]);
        auto s = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
        // The C++ remainder takes the sign of the dividend, so 10,000 is added and the remainder
        // taken again. For -115 the steps are -115, 9885, 9885, and plus 1 gives 9886.
        EXPECT_EQ(phrase_hash(t.data(), static_cast<int>(t.size())), ((s % 10000) + 10000) % 10000 + 1);
    }
}

TEST_F(PhraseTest, SeparatorLines)
{
    struct Case {
        const char* line;
        const char* code;
        const char* name;
        int number;
    };
    // Six blanks mean that no message code is set. The cases sit on both sides of the upper limit,
    // 32767 and 32768, and show that the name is still delivered when the number is refused, while
    // the number then comes back as 0. A separator without a comma counts as one with a bad
    // number.
    const Case cases[] = {
        {"--- (MAIN.CMD,12)", "      ", "MAIN.CMD", 12},
        {"--- (A-B.CMD,32767)", "      ", "A-B.CMD", 32767},
        {"--- (MAIN.CMD,0)", "UIDVAL", "MAIN.CMD", 0},
        {"--- (MAIN.CMD,32768)", "UIDVAL", "MAIN.CMD", 0},
        {"--- (MAIN.CMD,1x)", "UIDINV", "MAIN.CMD", 0},
        {"--- (MAIN.CMD)", "UIDINV", "MAIN.CMD", 0},
    };
    for (const Case& c : cases) {
        msgcode_clear();
        char name[PHRASE_NAME_LEN];
        // Starts at -1, a value no case expects, so a parse that leaves the number unwritten is
        // noticed.
        int16_t number = -1;
        phrase_separator_parse(c.line, static_cast<int>(std::strlen(c.line)), name, &number);
        EXPECT_EQ(code(), c.code) << c.line;
        EXPECT_STREQ(name, c.name) << c.line;
        EXPECT_EQ(number, c.number) << c.line;
    }
    msgcode_clear();
    // 261 characters is one more than the longest name allowed.
    std::string longname = "--- (" + std::string(261, 'N') + ",3)";
    char name[PHRASE_NAME_LEN];
    int16_t number = 0;
    phrase_separator_parse(longname.data(), static_cast<int>(longname.size()), name, &number);
    EXPECT_EQ(code(), "UIFLNG");

    EXPECT_TRUE(phrase_is_separator("--- (A,1)", 9));
    EXPECT_FALSE(phrase_is_separator("--- (A", 6));  // six characters: a translation
}

TEST(PhraseLineText, BlanksAndMarker)
{
    struct Case {
        std::string line, text;
    };
    // Blanks go first and then a single "<", so a "<" protects the blanks in front of it: "abc <
    // " becomes "abc <" and then "abc ". In "a<<" just the last mark goes, which lets a text end
    // in "<" itself.
    const Case cases[] = {
        {"abc<", "abc"}, {"abc <  ", "abc "}, {"abc   ", "abc"}, {"<", ""}, {"a<<", "a<"}, {"", ""},
    };
    for (const Case& c : cases) {
        char out[PHRASE_LINE_MAX];
        int n = phrase_line_text(c.line.data(), static_cast<int>(c.line.size()), false, out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.text) << c.line;
    }
}

TEST_F(PhraseTest, ReadsBlocksAndTranslates)
{
    // Three blocks with one translation line each: a plain one, an empty one, and one whose
    // trailing blank is kept by the "<" mark.
    write_file("D.DIC",
               "--- (MAIN.CMD,12)\n"
               "Open file\n"
               "Datei offnen\n"
               "--- (MAIN.CMD,20)\n"
               "Close\n"
               "\n"
               "--- (MAIN.CMD,30)\n"
               "Blank end\n"
               "Leer <\n");
    read("D.DIC");
    EXPECT_EQ(code(), "      ");
    zphrasedict* d = phrase_main_dict();
    ASSERT_NE(d, nullptr);
    // The empty line after "Close" counts as a translation line, so all three blocks agree on one
    // language and no error is printed.
    EXPECT_EQ(d->languages, 1);
    EXPECT_EQ(lookup("Open file"), "Datei offnen");
    EXPECT_EQ(lookup("Close"), "Close");  // empty translation: unchanged
    EXPECT_EQ(lookup("Blank end"), "Leer ");
    zphrase* e = nullptr;
    EXPECT_EQ(lookup("Unknown", "X.CMD", false, &e), "Unknown");
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(console(), "");
}

TEST_F(PhraseTest, LongLinesAreCut)
{
    // Phrase and translation are both longer than the 132 characters a line may have. The phrase
    // is then known by its first 132 characters, and the block after it must still be read in
    // step.
    std::string phrase(200, 'p');
    std::string tr(300, 't');
    write_file("L.DIC", "--- (A,1)\n" + phrase + "\n" + tr + "\n--- (A,2)\nnext\nN\n");
    read("L.DIC");
    EXPECT_EQ(lookup(phrase.substr(0, 132)), tr.substr(0, 132));
    EXPECT_EQ(lookup("next"), "N");  // the rest of the long lines is not a line
}

TEST_F(PhraseTest, EightTranslationsKeepSevenAndReport)
{
    std::string f = "--- (A.CMD,1)\nred\n";
    for (int i = 1; i <= 8; i++)
        f += "r" + std::to_string(i) + "\n";
    f += "--- (A.CMD,2)\ngreen\ng1\n";
    write_file("E.DIC", f);
    read("E.DIC");
    zphrasedict* d = phrase_main_dict();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->languages, 7);  // capped: an entry holds seven
    zphrase* e = nullptr;
    EXPECT_EQ(lookup("red", "A.CMD", false, &e), "r1");
    ASSERT_NE(e, nullptr);
    // Index 6 is the seventh and last slot; r8 has no place and is reported instead.
    EXPECT_EQ(chain_text(e->translations[6]), "r7");
    // green has one translation line where the file has seven (cut from 8).
    EXPECT_EQ(lookup("green"), "g1");
    std::string out = console();
    EXPECT_NE(out.find("Dictionary error line"), std::string::npos) << out;
    EXPECT_NE(out.find("11"), std::string::npos) << out;  // the next separator's line
    EXPECT_NE(out.find(": r8"), std::string::npos) << out;
    EXPECT_NE(out.find(": g1"), std::string::npos) << out;
}

TEST_F(PhraseTest, SameKeyRunPicksContext)
{
    // The three blocks with the key "Go" stand directly after each other and so form one run, in
    // which the context can choose the entry.
    write_file("C.DIC",
               "--- (FIRST.CMD,1)\nGo\nLos\n"
               "--- (SECOND.CMD,2)\nGo\nGeh\n"
               "--- (THIRD.CMD,3)\nGo\nFort\n");
    read("C.DIC");
    zphrasedict* d = phrase_main_dict();
    ASSERT_NE(d, nullptr);
    // Compares pointers, not texts: the run shares a single key chain, so code that frees or
    // replaces a key has to treat the run as a whole.
    EXPECT_EQ(d->first->key, d->first->next->key);  // one key for the run
    EXPECT_EQ(lookup("Go", "/home/u/SECOND.CMD"), "Geh");
    // OTHER.CMD matches no context of the run, so the last entry answers.
    EXPECT_EQ(lookup("Go", "C:\\P\\OTHER.CMD"), "Fort");  // last of the run
    // The first use takes the caller's full name and line.
    zphrase* e = d->first->next;
    EXPECT_STREQ(e->context, "/home/u/SECOND.CMD");
    EXPECT_EQ(e->line, 7);
    EXPECT_EQ(e->uses, 1);
    EXPECT_EQ(lookup("Go", "/home/u/SECOND.CMD"), "Fort");  // its context is now the full name
}

TEST_F(PhraseTest, KeyMetAgainLaterServesItsFirstBlock)
{
    // "Stop" separates the two "Go" blocks, so they are not one run. The key leads to the first
    // block, and the later one is not reached even when its own context THIRD.CMD asks.
    write_file("K.DIC", "--- (FIRST.CMD,1)\nGo\nLos\n--- (X.CMD,2)\nStop\nHalt\n--- (THIRD.CMD,3)\nGo\nFort\n");
    read("K.DIC");
    EXPECT_EQ(lookup("Go", "THIRD.CMD"), "Los");
    EXPECT_EQ(lookup("Stop"), "Halt");
    // A phrase added after the first lookup is found by the next one.
    lookup("Later", "L.CMD", true);
    zphrase* e = nullptr;
    // Adding is off in this second lookup, so a non-null entry proves that the earlier one was
    // stored and can be found.
    EXPECT_EQ(lookup("Later", "L.CMD", false, &e), "Later");
    EXPECT_NE(e, nullptr);
}

TEST_F(PhraseTest, BadSeparatorStopsSilently)
{
    for (const char* bad : {"0", "32768", "x"}) {
        // The bad separator stands between two good blocks. What was read before it stays; its own
        // block and everything after it are lost, so "three" is unknown although its block is well
        // formed.
        write_file("S.DIC", std::string("--- (A,1)\none\nein\n--- (A,") + bad + ")\ntwo\nzwei\n--- (A,3)\nthree\ndrei\n");
        read("S.DIC");
        // The code set by the bad separator is cleared by phrase_dict_read, so a caller can't tell
        // from it that the file was read in part.
        EXPECT_EQ(code(), "      ") << bad;
        EXPECT_EQ(lookup("one"), "ein") << bad;
        EXPECT_EQ(lookup("two"), "two") << bad;
        EXPECT_EQ(lookup("three"), "three") << bad;
    }
    read("MISSING.DIC");
    EXPECT_EQ(code(), "      ");
    // A missing file still leaves a main dictionary, but one without entries.
    ASSERT_NE(phrase_main_dict(), nullptr);
    EXPECT_EQ(phrase_main_dict()->first, nullptr);
}

TEST_F(PhraseTest, WriteReadsBackWithUsesAndAdds)
{
    // Each block has two translation lines; the second one of "No" is empty, and its first ends in
    // a blank kept by "<".
    write_file("W.DIC", "--- (MAIN.CMD,12)\nYes\nJa\nOui\n--- (MAIN.CMD,14)\nNo\nNein <\n\n");
    read("W.DIC");
    EXPECT_EQ(lookup("Yes", "/d/MAIN.CMD"), "Ja");
    lookup("Added", "/d/NEW.CMD", true);
    // Changes just the target of the write; the entries in memory stay those of W.DIC.
    set_name("OUT.DIC");
    phrase_dict_write();
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(read_back("OUT.DIC"),
              "--- (/d/MAIN.CMD,7)\nYes\nJa\nOui\n"
              "--- (MAIN.CMD,14)\nNo\nNein <\n\n"
              "--- (NEW.CMD,7)\nAdded\n\n\n");
    read("OUT.DIC");
    EXPECT_EQ(lookup("No"), "Nein ");
    EXPECT_EQ(phrase_main_dict()->languages, 2);
}

TEST_F(PhraseTest, MergeSkipsKnownPhrases)
{
    write_file("M1.DIC", "--- (A,1)\nOne\nEins\n");
    // "One" is already known from M1.DIC, so this block is skipped as a whole, although its
    // context differs and it has a second translation. "Two" is new and is taken over.
    write_file("M2.DIC", "--- (B,1)\nOne\nUn\nUno\n--- (B,2)\nTwo\nDeux\n");
    read("M1.DIC");
    read("M2.DIC", true);
    EXPECT_EQ(lookup("One"), "Eins");
    EXPECT_EQ(lookup("Two"), "Deux");
    int n = 0;
    for (zphrase* e = phrase_main_dict()->first; e; e = e->next)
        n++;
    // Counting the list shows that the skipped phrase left no second entry behind; the lookups
    // alone would not reveal one.
    EXPECT_EQ(n, 2);
}

TEST_F(PhraseTest, TxtFilesAreConverted)
{
    // 0xE9 (e acute) in Windows-1252 is 0xC5 in Roman-8.
    write_file("T.TXT", "--- (A,1)\nCaf\xE9\nK\xE9\n");
    read("T.TXT");
    // Phrase and translation are both converted on reading, so the lookup has to use the Roman-8
    // byte.
    EXPECT_EQ(lookup("Caf\xC5"), "K\xC5");
    set_name("T2.TXT");
    phrase_dict_write();
    // Writing to a .TXT name converts back to Windows-1252. The separator shows X.CMD,7 because
    // the lookup above was the entry's first use.
    EXPECT_EQ(read_back("T2.TXT"), "--- (X.CMD,7)\nCaf\xE9\nK\xE9\n");
    // A lower-case extension is not converted.
    write_file("T.txt", "--- (A,1)\nCaf\xE9\nK\xE9\n");
    read("T.txt");
    EXPECT_EQ(lookup("Caf\xE9"), "K\xE9");
}

TEST_F(PhraseTest, AddOrWriteWithoutDictionary)
{
    set_name("NEW.DIC");
    // A lookup that may not add must not create a dictionary as a side effect either.
    EXPECT_EQ(lookup("Hello"), "Hello");
    EXPECT_EQ(phrase_main_dict(), nullptr);
    zphrase* e = nullptr;
    lookup("Hello", "S.CMD", true, &e);
    ASSERT_NE(e, nullptr);
    phrase_dict_write();
    // A dictionary made by adding has a language count of 1, so the phrase is followed by one
    // empty translation line.
    EXPECT_EQ(read_back("NEW.DIC"), "--- (S.CMD,7)\nHello\n\n");
}

TEST_F(PhraseTest, WriteOpenFailureLeavesCode)
{
    // The directory "nodir" does not exist, so the open fails. The test asks for some code, not
    // for a particular one.
    set_name("nodir/OUT.DIC");
    phrase_dict_write();
    EXPECT_NE(code(), "      ");
}

// Runs the run-time translation on a pushed text at the level; the top text.
std::string translate_at(int level, const std::string& text)
{
    // Empties the stack so that "keep" is always text 1 and the text under test is text 2. "keep"
    // lies below it to show when a replacement of another length damages its neighbour.
    zstate->text_top = 0;
    textstack_push("keep", 4);
    textstack_push(text.data(), static_cast<int>(text.size()));
    // The depth selects the level that the phrase is noted at. It stays set after the call, until
    // the next call or TearDown changes it.
    zstate->depth = static_cast<int16_t>(level);
    phrase_translate_top_text();
    int len = 0;
    const char* t = textstack_get(zstate->text_top, &len);
    return std::string(t, static_cast<size_t>(len));
}

int list_size(const zphrase* list)
{
    int n = 0;
    for (; list; list = list->next)
        n++;
    return n;
}

TEST_F(PhraseTest, RunTimeTranslationNotesAndTranslates)
{
    write_file("R.DIC", "--- (P.CMD,1)\nStart\nLos geht es\n--- (P.CMD,2)\nStop\n\n");
    read("R.DIC");
    // The level's source name becomes the context of the phrases noted there.
    std::strcpy(zstate->levels[2].source_name, "/x/P.CMD");
    phrase_state.translate = 1;
    EXPECT_EQ(translate_at(2, "Start"), "Los geht es");
    int len = 0;
    EXPECT_EQ(std::string(textstack_get(1, &len), 4), "keep");  // the text below is untouched
    // "Stop" has an empty translation, so the text stays, but the phrase is noted all the same.
    EXPECT_EQ(translate_at(2, "Stop"), "Stop");
    EXPECT_EQ(translate_at(2, "Start"), "Los geht es");
    // Noted once each at level 2; the note shares the dictionary's translation.
    zphrase* noted = phrase_state.levels[2];
    // Three texts ran, but the second "Start" was already noted, which leaves two entries.
    ASSERT_EQ(list_size(noted), 2);
    EXPECT_STREQ(noted->context, "/x/P.CMD");
    // Same pointer as in the dictionary, so the chain belongs to the dictionary and must not be
    // freed through the level's list.
    EXPECT_EQ(noted->translations[0], phrase_main_dict()->first->translations[0]);
    // Texts that do not qualify are neither noted nor translated.
    for (const std::string t : {"Start\t", "123 - 4", "Caf\xC5 Start", ""})
        EXPECT_EQ(translate_at(2, t), t);
    // Still two, so the tab, the text without a letter, the high byte and the empty text were all
    // turned away before the noting.
    EXPECT_EQ(list_size(phrase_state.levels[2]), 2);
    // Level 0 only looks up.
    EXPECT_EQ(translate_at(0, "Start"), "Los geht es");
    // Translation off: noted, not translated.
    phrase_state.translate = 0;
    EXPECT_EQ(translate_at(3, "Start"), "Start");
    EXPECT_EQ(list_size(phrase_state.levels[3]), 1);
    EXPECT_EQ(code(), "      ");
}

TEST_F(PhraseTest, TranslationPastTheTextAreaIsRefused)
{
    std::string longer(120, 'L');
    write_file("B.DIC", "--- (P.CMD,1)\nShort\n" + longer + "\n");
    read("B.DIC");
    phrase_state.translate = 1;
    zstate->text_top = 0;
    // Leaves 10 bytes, of which "Short" takes 5. With the translation the area would need
    // TEXT_STACK_USABLE - 10 + 120, which is 110 bytes too many.
    std::string fill(TEXT_STACK_USABLE - 10, 'f');
    textstack_push(fill.data(), static_cast<int>(fill.size()));
    textstack_push("Short", 5);
    zstate->depth = 1;
    phrase_translate_top_text();
    EXPECT_EQ(code(), "UITBUF");
    int len = 0;
    // The refused replacement must leave the text and its length as they were, not a cut
    // translation.
    EXPECT_EQ(std::string(textstack_get(2, &len), 5), "Short");
    EXPECT_EQ(len, 5);
}

TEST_F(PhraseTest, ReleasedListsStayFiveReleasesAndRecycle)
{
    // Noting does not depend on the translation switch, so the lists can be tested without a
    // dictionary.
    phrase_state.translate = 0;
    translate_at(4, "Alpha");
    zphrase* first = phrase_state.levels[4];
    phrase_level_release(4);
    EXPECT_EQ(phrase_state.levels[4], nullptr);
    EXPECT_EQ(phrase_state.history[0], first);
    phrase_level_release(4);  // an empty level changes nothing
    EXPECT_EQ(phrase_state.history[0], first);
    // Each release moves the older lists one slot on, so four more take the "Alpha" list from slot
    // 0 to slot 4, the last one.
    for (int i = 0; i < 4; i++) {
        translate_at(4, "Beta" + std::string(1, static_cast<char>('a' + i)));
        phrase_level_release(4);
    }
    EXPECT_EQ(phrase_state.history[4], first);  // still readable
    EXPECT_EQ(chain_text(first->key), "Alpha");
    translate_at(4, "Gamma");
    phrase_level_release(4);  // the oldest list goes to the free list...
    translate_at(5, "Delta");
    // The same address is back in use, so a pointer into a released list is good until the fifth
    // release after its own and must not be kept longer.
    EXPECT_EQ(phrase_state.levels[5], first);  // ...and serves the next note
    EXPECT_EQ(chain_text(first->key), "Delta");
}

TEST_F(PhraseTest, LevelListingFallsToTheLevelBelow)
{
    phrase_state.translate = 0;
    translate_at(2, "Hello there");
    // The listing goes to standard output and not to the console channel, so the fixture's capture
    // would not see it.
    testing::internal::CaptureStdout();
    // Levels 4 and 3 have no phrases, so the search goes down to 2. The heading shows the level
    // found but the name passed in.
    phrase_level_list(4, "MAIN.CMD");
    phrase_level_list(1, "TOP.CMD");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Phrases for EXELEVEL 2 MAIN.CMD:\nHello there\nNo phrases for EXELEVEL 1 TOP.CMD\n");
}

TEST_F(PhraseTest, ExecutorTranslatesMarkedTexts)
{
    write_file("X.DIC", "--- (P.CMD,1)\nHello\nHallo\n");
    read("X.DIC");
    phrase_state.translate = 1;
    std::strcpy(zstate->levels[1].source_name, "P.CMD");
    zstate->depth = 1;
    // Two switches must both be on: this one marks texts while they are compiled, and
    // phrase_state.translate acts when they run.
    icode_emit_state.translate_texts = true;
    EXPECT_EQ(run("'Hello'", T_T), "      ");
    EXPECT_EQ(top_text(), "Hallo");
    icode_emit_state.translate_texts = false;
    EXPECT_EQ(run("'Hello'", T_T), "      ");
    // The run-time switch is still on, but the text was compiled without the mark and so is not
    // looked up.
    EXPECT_EQ(top_text(), "Hello");
    // At level 0 the marked text stays as written.
    icode_emit_state.translate_texts = true;
    zstate->depth = 0;
    EXPECT_EQ(run("'Hello'", T_T), "      ");
    // The executor leaves the text alone at level 0, whereas a direct call of
    // phrase_translate_top_text at that level does translate.
    EXPECT_EQ(top_text(), "Hello");
}

TEST_F(PhraseTest, CompiledTextsAreCollectedWithTheirFile)
{
    // Without a dictionary name nothing is collected.
    phrase_collect("/lib/PROG.BLK", 12, "Hello", 5);
    // The check on the name comes before any adding, so not even an empty dictionary is made.
    EXPECT_EQ(phrase_main_dict(), nullptr);
    write_file("X.DIC", "--- (P.CMD,1)\nKnown\nBekannt\n");
    read("X.DIC");
    phrase_collect("/lib/PROG.BLK", 12, "Hello", 5);
    phrase_collect("/lib/PROG.BLK", 14, "Known", 5);
    phrase_collect("/lib/PROG.BLK", 15, "Hello", 5);
    phrase_dict_write();
    // The new phrase once, under the file's base name and its first line; the
    // known one keeps its translation and takes the first user's name and line.
    EXPECT_EQ(read_back("X.DIC"), "--- (/lib/PROG.BLK,14)\nKnown\nBekannt\n--- (PROG.BLK,12)\nHello\n\n");
}

TEST_F(PhraseTest, CompileDirectiveSwitchesMarking)
{
    struct Case {
        const char* word;
        bool named;
        bool marking;
        int translate;
    };
    // Marking follows the word, while run-time translation also needs a dictionary name: "GERMAN"
    // without a name marks the texts but leaves translation off.
    const Case cases[] = {
        {"GERMAN", true, true, 1},
        {"GERMAN", false, true, 0},
        {"OFF", true, false, 0},
    };
    for (const Case& c : cases) {
        if (c.named)
            set_name("D.DIC");
        else
            std::memset(phrase_state.dict_name, 0, PHRASE_NAME_LEN);
        // Both switches start at the opposite of the expected value, so a directive that leaves
        // one untouched fails the check.
        icode_emit_state.translate_texts = !c.marking;
        phrase_state.translate = static_cast<uint8_t>(1 - c.translate);
        zstate->writer.file = 1;  // compiling into a file
        set_cmdtext(c.word);
        // The argument's bounds are 1-based and inclusive, so they run from 1 to the length of the
        // word.
        dictionary_args_compile(1, static_cast<int>(std::strlen(c.word)));
        zstate->writer.file = 0;
        EXPECT_EQ(code(), "      ") << c.word;
        EXPECT_EQ(icode_emit_state.translate_texts, c.marking) << c.word << c.named;
        EXPECT_EQ(phrase_state.translate, c.translate) << c.word << c.named;
    }
    // The flag is global and not part of what the fixture resets itself, so it is turned off again
    // here.
    icode_emit_state.translate_texts = false;
}

}  // namespace
