// Tests of DICtionary run as command lines and from a command file: the
// translation switch with and without a dictionary and the menu labels it
// swaps, reading and writing dictionary files (a name over 260 characters
// refused, the known name kept), translating and entering phrases through
// variables inside and outside a routine, and the listing of a level.

#include "kernel/commands/dict_cmd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel/runtime/phrase_dict.h"
#include "kernel/commands/copy_test_fixture.h"
#include "kernel/menus/menu_state.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"

namespace {

class DictCmdTest : public CopyCmdTest {
protected:
    void SetUp() override
    {
        CopyCmdTest::SetUp();
        drop_dictionary();
        if (menustate == nullptr)
            menustate_create();
        saved_keys_ = menustate->softkeys;
    }
    void TearDown() override
    {
        menustate->softkeys = saved_keys_;
        drop_dictionary();
        CopyCmdTest::TearDown();
    }
    static void drop_dictionary()
    {
        zphrasedict* d = phrase_main_dict();
        phrase_dict_free(&d);
        phrase_state_reset();
    }
    void write_file(const std::string& name, const std::string& text) const
    {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    }
    std::string read_back(const std::string& name) const
    {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string text_var(const char* name)
    {
        char buf[4097] = {};
        var_get_string(doc_, name, buf);
        return buf;
    }
    std::string dict_name() const
    {
        return std::string(phrase_state.dict_name, strnlen(phrase_state.dict_name, PHRASE_NAME_LEN));
    }
    std::string key(int i) const
    {
        const auto& k = menustate->softkeys[static_cast<size_t>(i)];
        return std::string(k.data(), k.size());
    }
    // Runs the lines from a command file, one level down.
    std::string read_file(const std::string& lines)
    {
        write_file("RUN.CMD", lines);
        return cmd("REAd RUN.CMD");
    }

    std::array<std::array<char, SOFTKEY_LABEL_LEN>, SOFTKEY_COUNT> saved_keys_{};
};

TEST_F(DictCmdTest, SwitchNeedsAKnownDictionaryAndSwapsMenuLabels)
{
    // Without a dictionary file YES leaves translation off.
    ASSERT_EQ(cmd("DIC YES"), "");
    EXPECT_EQ(phrase_state.translate, 0);

    write_file("MENU.DIC", "--- (M.CMD,1)\nACCEPT\nOK\n--- (M.CMD,2)\nCANCEL\nAbbrechen\n"
                           "--- (M.CMD,3)\nOVERVIEW\nUebersicht ist lang\n");
    ASSERT_EQ(cmd("DIC GET MENU.DIC"), "");
    EXPECT_EQ(dict_name(), "MENU.DIC");
    EXPECT_EQ(phrase_state.translate, 1);

    ASSERT_EQ(cmd("DIC YES"), "");
    EXPECT_EQ(phrase_state.translate, 1);
    EXPECT_EQ(key(0), "OK        ");
    EXPECT_EQ(key(1), "Abbrechen ");
    EXPECT_EQ(key(2), "OVERVIEW  ");  // the translation does not fit a label

    ASSERT_EQ(cmd("DIC NO"), "");
    EXPECT_EQ(phrase_state.translate, 0);
    EXPECT_EQ(key(0), "ACCEPT    ");
    EXPECT_EQ(key(1), "CANCEL    ");
}

TEST_F(DictCmdTest, GetMergesAndOutWritesUnderTheGivenName)
{
    write_file("A.DIC", "--- (P.CMD,1)\nOne\nEins\n");
    write_file("B.DIC", "--- (P.CMD,2)\nOne\nUn\n--- (P.CMD,3)\nTwo\nZwei\n");
    ASSERT_EQ(cmd("DIC GET A.DIC"), "");
    ASSERT_EQ(cmd("DIC GET B.DIC"), "");  // a merge: known phrases keep their translation
    ASSERT_EQ(cmd("DIC OUT C.DIC"), "");
    EXPECT_EQ(dict_name(), "C.DIC");
    const std::string out = read_back("C.DIC");
    EXPECT_NE(out.find("\nOne\nEins\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nTwo\nZwei\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Un"), std::string::npos) << out;
}

TEST_F(DictCmdTest, LongFileNameIsRefusedAndTheKnownNameStays)
{
    write_file("A.DIC", "--- (P.CMD,1)\nOne\nEins\n");
    ASSERT_EQ(cmd("DIC GET A.DIC"), "");
    const std::string name(261, 'N');
    ASSERT_EQ(var_set_string(doc_, "QN$", name.c_str()), 1);
    for (const char* line : {"DIC GET (QN$)", "DIC OUT (QN$)"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(cmd(line), "UIFLNG");
        EXPECT_EQ(dict_name(), "A.DIC");
    }
    // Exactly 260 characters are a name.
    const std::string fits(260, 'F');
    ASSERT_EQ(var_set_string(doc_, "QN$", fits.c_str()), 1);
    EXPECT_EQ(cmd("DIC GET (QN$)"), "");  // no such file: an empty dictionary
    EXPECT_EQ(dict_name(), fits);
}

TEST_F(DictCmdTest, VarGivesFlagNameOrTranslation)
{
    write_file("V.DIC", "--- (RUN.CMD,1)\nHello\nHallo\n");
    ASSERT_EQ(cmd("DIC GET V.DIC"), "");
    ASSERT_EQ(cmd("DIC VAR QF"), "");
    EXPECT_EQ(real("QF"), 1.0f);
    ASSERT_EQ(cmd("DIC NO"), "");
    ASSERT_EQ(cmd("DIC VAR QF"), "");
    EXPECT_EQ(real("QF"), 0.0f);
    ASSERT_EQ(cmd("DIC VAR QD$"), "");
    EXPECT_EQ(text_var("QD$"), "V.DIC");

    // Outside a routine the phrase comes back as it is; in a command file it
    // is translated for the file, whether translation is on or not.
    ASSERT_EQ(var_set_string(doc_, "QP$", "Hello"), 1);
    ASSERT_EQ(cmd("DIC VAR QP$ QT$"), "");
    EXPECT_EQ(text_var("QT$"), "Hello");
    ASSERT_EQ(read_file("DIC VAR QP$ QT$\n"), "");
    EXPECT_EQ(text_var("QT$"), "Hallo");
    ASSERT_EQ(var_set_string(doc_, "QP$", "Unknown"), 1);
    ASSERT_EQ(read_file("DIC VAR QP$ QT$\n"), "");
    EXPECT_EQ(text_var("QT$"), "Unknown");

    // The phrase must be a text.
    EXPECT_EQ(read_file("DIC VAR QF QT$\n"), "UIVTYP");
}

TEST_F(DictCmdTest, AddEntersThePhraseWithItsTranslationInARoutineOnly)
{
    ASSERT_EQ(cmd("DIC OUT NEW.DIC"), "");
    ASSERT_EQ(var_set_string(doc_, "QP$", "Good day"), 1);
    ASSERT_EQ(var_set_string(doc_, "QT$", "Guten Tag"), 1);
    // Outside a routine nothing is entered.
    ASSERT_EQ(cmd("DIC ADD QP$ QT$"), "");
    ASSERT_EQ(cmd("DIC OUT NEW.DIC"), "");
    EXPECT_EQ(read_back("NEW.DIC"), "");

    ASSERT_EQ(read_file("DIC ADD QP$ QT$\nDIC VAR QP$ QR$\nDIC OUT NEW.DIC\n"), "");
    EXPECT_EQ(text_var("QR$"), "Guten Tag");
    EXPECT_EQ(read_back("NEW.DIC"), "--- (RUN.CMD,1)\nGood day\nGuten Tag\n");
}

// A new translation reaches the phrase a running routine has already noted,
// and no note is left holding the replaced text.
TEST_F(DictCmdTest, AddSharesTheTranslationWithTheNotedPhrase)
{
    write_file("S.DIC", "--- (RUN.CMD,1)\nStart\nLos\n");
    ASSERT_EQ(cmd("DIC GET S.DIC"), "");
    const std::string tail(300, 'x');
    zphrase* noted = nullptr;
    phrase_level_note(3, "RUN.CMD", "Start", 5, &noted);
    ASSERT_NE(noted, nullptr);
    noted->translations[0] = phrase_main_dict()->first->translations[0];
    ASSERT_EQ(var_set_string(doc_, "QP$", "Start"), 1);
    ASSERT_EQ(var_set_string(doc_, "QT$", ("Anfang " + tail).c_str()), 1);
    ASSERT_EQ(read_file("DIC ADD QP$ QT$\n"), "");
    ASSERT_NE(noted->translations[0], nullptr);
    EXPECT_EQ(noted->translations[0], phrase_main_dict()->first->translations[0]);
    EXPECT_EQ(textblk_length(noted->translations[0]), 7 + 300);
}

TEST_F(DictCmdTest, ListPrintsTheRoutinesPhrases)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(cmd("DIC LISt"), "");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "No phrases for EXELEVEL 0 \n");
}

TEST_F(DictCmdTest, VariablesNeedADocument)
{
    current_doc_set(nullptr);
    EXPECT_EQ(cmd("DIC VAR QF"), "UWSCUR");
}

}  // namespace
