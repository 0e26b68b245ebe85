// Tests of the section, variable and file builtins: section items and the
// include of a file, section paths, variable names good and bad, uses of a
// variable in expressions, commands and the stored command lines, routine
// versions and writable files.

#include "kernel/builtins/section_builtins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "kernel/builtins/builtin_test_fixture.h"
#include "kernel/runtime/phrase_dict.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/lang/token_tables.h"
#include "kernel/model/cmd_log.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/block_test_fixture.h"
#include "kernel/runtime/source_file.h"
#include "kernel/runtime/level.h"

namespace {

const std::string OK = "      ";

// The file codes in use (a file held by a caller or by cached blocks).
int filecodes_in_use()
{
    int n = 0;
    for (const zfilecode& f : zstate->blockfiles.files)
        n += f.use_count > 0 ? 1 : 0;
    return n;
}

// The uses of all file codes (callers' opens and cached blocks).
int file_uses()
{
    int n = 0;
    for (const zfilecode& f : zstate->blockfiles.files)
        n += f.use_count;
    return n;
}

class SectionBuiltins : public ItemBuiltinsTest {
protected:
    // A section item named name at line (hundredths) of :S; an include of a
    // file when include is set.
    void add_section(const char* name, int line, int16_t stroke, float width, bool include)
    {
        zitem* it = item_new_section();
        zsectitem* s = item_as_section(it);
        s->line = static_cast<int16_t>(line);
        std::memset(s->name, ' ', sizeof s->name);
        std::memcpy(s->name, name, std::strlen(name));
        s->stroke = stroke;
        s->stroke_width = width;
        s->include = include ? 1 : 0;
        if (include)
            std::strcpy(s->path, "BOX.KVD");
        s->placement = ztransform_tag{0, 0, 1, 0, 0, 1};
        itemtree_insert_item(doc_, &it, section_);
    }
    // The command tables ready and the document open and in use, as when a
    // program line runs.
    void with_open_document()
    {
        tokentab_init();
        frontend_reset();
        zstate->command = 376;
        doc_->open = 1;
        doc_->in_use = 1;
    }
    float result() const { return zstate->value_top >= 1 ? zstate->value_stack[zstate->value_top] : -99.0f; }
    std::string on_text(int number, std::initializer_list<std::string> texts)
    {
        stacks({}, texts);
        return call(number);
    }
};

// SECtion, STROKE and SWIDTH of section items, of the include of a file,
// and of a line ("UILSEC"); SWIDTH in document units.
TEST_F(SectionBuiltins, SectionItems)
{
    add_section("SUB", 200, 13, 0.5f, false);
    add_section("INC", 300, 13, 0.5f, true);
    add(line(0, 0, 10, 0), 100);
    const int section = builtin_of("SECtion");
    const int stroke = builtin_of("STROKE");
    const int swidth = builtin_of("SWIDTH");
    ASSERT_EQ(on(section, 200), OK);
    EXPECT_EQ(top_text(), "SUB");
    EXPECT_EQ(zstate->value_top, 0);
    ASSERT_EQ(on(stroke, 200), OK);
    EXPECT_EQ(result(), 13.0f);
    ASSERT_EQ(on(swidth, 200), OK);
    EXPECT_FLOAT_EQ(result(), 0.5f);
    doc_->unit = 25.4f;
    ASSERT_EQ(on(swidth, 200), OK);
    EXPECT_FLOAT_EQ(result(), 0.5f / 25.4f);
    for (int b : {stroke, swidth}) {
        ASSERT_EQ(on(b, 300), OK);
        EXPECT_EQ(result(), 0.0f);
    }
    for (int b : {section, stroke, swidth})
        EXPECT_EQ(on(b, 100), "UILSEC");
    EXPECT_EQ(on(section, 400), "UILNEX");
}

// SECEXISTs: an existing path 1, a missing one 0 with no code left.
TEST_F(SectionBuiltins, SectionPaths)
{
    const int secexists = builtin_of("SECEXISTs");
    for (auto [path, found] : {std::pair<const char*, float>{":S", 1}, {":s", 1}, {":NOPE", 0}, {":S:DEEP", 0}}) {
        EXPECT_EQ(on_text(secexists, {path}), OK) << path;
        EXPECT_EQ(result(), found) << path;
    }
}

// VAREXISTs of defined, missing and malformed names; VARUSED and VARUSEDC in
// expression and command texts, with the refusals of a text that does not
// parse and of a name past its buffer; the command text is untouched.
TEST_F(SectionBuiltins, VariableNamesAndUses)
{
    with_open_document();
    ASSERT_EQ(var_set_real(doc_, "QLEN", 4.0f), 1);
    const std::string cmd = "LINE 0,0 TO 5,5";
    std::memcpy(zstate->cmdtext.data() + 1, cmd.data(), cmd.size());
    zstate->cmdlen = static_cast<int16_t>(cmd.size());
    const int varexists = builtin_of("VAREXISTs");
    EXPECT_EQ(on_text(varexists, {"qlen"}), OK);
    EXPECT_EQ(result(), 1.0f);
    EXPECT_EQ(on_text(varexists, {"QNONE"}), OK);
    EXPECT_EQ(result(), 0.0f);
    EXPECT_NE(on_text(varexists, {"1BAD..NAME"}), OK);
    EXPECT_EQ(on_text(varexists, {std::string(60, 'V')}), "UIVLNG");

    struct Case {
        const char* builtin;
        std::string name;
        std::string text;
        std::string code;
        float count;
    };
    const Case cases[] = {
        {"VARUSED", "QLEN", "QLEN*2+QLEN", OK, 2},
        {"VARUSED", "QLEN", "QWID*2", OK, 0},
        {"VARUSED", "QLEN", "QLEN*(", "", -1},
        {"VARUSEDC", "QLEN", "TSIZE QLEN+QLEN/2", OK, 2},
        {"VARUSEDC", "QLEN", "TSIZE 4", OK, 0},
        {"VARUSED", std::string(50, 'Q'), "1", "UIVLNG", -1},
    };
    for (const Case& c : cases) {
        std::string got = on_text(builtin_of(c.builtin), {c.name, c.text});
        if (c.code.empty())
            EXPECT_NE(got, OK) << c.builtin << " " << c.text;
        else
            EXPECT_EQ(got, c.code) << c.builtin << " " << c.text;
        EXPECT_EQ(result(), c.count) << c.builtin << " " << c.text;
        EXPECT_EQ(zstate->text_top, 0);
    }
    EXPECT_EQ(std::string(zstate->cmdtext.data() + 1, static_cast<size_t>(zstate->cmdlen)), cmd);
}

// VARUSEDL counts the uses in the first program line of the document that
// uses the variable.
TEST_F(SectionBuiltins, UsesInStoredLines)
{
    with_open_document();
    zprogline* second = new zprogline{};
    textblk_set(&second->text, "TSIZE QW*QW+QH", 14);
    zprogline* first = new zprogline{};
    textblk_set(&first->text, "TSIZE QH+1", 10);
    first->next = second;
    doc_->journal.program_lines = first;
    const int varusedl = builtin_of("VARUSEDL");
    for (auto [name, uses] : {std::pair<const char*, float>{"qw", 2}, {"QH", 1}, {"QNONE", 0}}) {
        EXPECT_EQ(on_text(varusedl, {name}), OK) << name;
        EXPECT_EQ(result(), uses) << name;
    }
    EXPECT_NE(on_text(varusedl, {"1BAD..NAME"}), OK);
    for (zprogline* p = first; p != nullptr;) {
        zprogline* next = p->next;
        textblk_free(&p->text);
        delete p;
        p = next;
    }
    doc_->journal.program_lines = nullptr;
}

// VERSION: refusals of the name, a routine that is not found, and a text
// source (no version recorded); WRITEABLE of files that can and cannot be
// written and of a name past its buffer.
TEST_F(SectionBuiltins, VersionsAndWritableFiles)
{
    char tmpl[] = "/tmp/kvd_verXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string source = dir + "/PLAIN.CMD";
    std::ofstream(source) << "SET QA=1\n";
    const int version = builtin_of("VERSION");
    EXPECT_EQ(on_text(version, {""}), "UIDMIS");
    EXPECT_EQ(on_text(version, {std::string(261, 'R')}), "UIFLNG");
    EXPECT_EQ(on_text(version, {dir + "/MISSING"}), "UFANEX");
    const int open_files = filecodes_in_use();
    EXPECT_EQ(on_text(version, {source}), OK);
    EXPECT_EQ(top_text(), "");
    EXPECT_EQ(zstate->text_top, 1);
    EXPECT_EQ(filecodes_in_use(), open_files);

    const int writeable = builtin_of("WRITEABLE");
    EXPECT_EQ(on_text(writeable, {dir + "/NEW.TXT"}), OK);
    EXPECT_EQ(result(), 1.0f);
    EXPECT_EQ(on_text(writeable, {"/proc/nonexistent/NEW.TXT"}), OK);
    EXPECT_EQ(result(), 0.0f);
    EXPECT_EQ(on_text(writeable, {std::string(259, 'W')}), OK);
    EXPECT_EQ(on_text(writeable, {std::string(260, 'W')}), "UIFLNG");
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// VERSION of a compiled routine: the version text at the routine's start,
// an empty text for a routine that records none, and the file given back
// both times.
class CompiledVersion : public LevelStateTest {
protected:
    // A compiled file whose first routine starts with the code bytes.
    std::string compiled(const char* name, const std::vector<uint8_t>& start)
    {
        std::vector<uint8_t> b1 = header(1100);
        std::vector<uint8_t> b2(1024, 0);
        std::vector<uint8_t> b3(1024, 0);
        std::vector<uint8_t> b4(1024, 0);
        std::memcpy(b3.data(), "V\0\0\0\x08\x00", 6);   // routine "V", part table at 2048
        part(b1, 14, 6, 3072, 3078);
        part(b2, 0, 1, 4096, 4096 + static_cast<int32_t>(start.size()));
        std::copy(start.begin(), start.end(), b4.begin());
        std::string p = path(name);
        write_file(p, {b1, b2, b3, b4});
        return p;
    }
    std::string version(const std::string& name)
    {
        zstate->text_top = 0;
        textstack_push(name.data(), static_cast<int>(name.size()));
        msgcode_clear();
        builtin_version(279);
        int length = 0;
        const char* t = textstack_get(zstate->text_top, &length);
        return code() + "|" + std::string(t, static_cast<size_t>(length));
    }
};

TEST_F(CompiledVersion, VersionTextAndTheFileGivenBack)
{
    std::vector<uint8_t> with{169, 4, 'V', '1', '.', '2', 223, 25, 0};
    std::vector<uint8_t> without{223, 25, 0};
    compiled("with.ilb", with);
    compiled("without.ilb", without);
    // Compiled files are found through the directories of kind I.
    searchlistnode* list = nullptr;
    searchlist_add(dir_.c_str(), "", search_icode, &list, false);
    setsearchdirs(list);
    const std::string a = "with.ilb";
    const std::string b = "without.ilb";
    // The first calls bring the blocks into the cache; later calls leave
    // the uses as they found them.
    EXPECT_EQ(version(a), "      |V1.2");
    EXPECT_EQ(version(b), "      |");
    const int before = file_uses();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(version(a), "      |V1.2");
        EXPECT_EQ(version(b), "      |");
    }
    EXPECT_EQ(file_uses(), before);
    EXPECT_EQ(zstate->text_top, 1);

    // With run-time translation on, the version text goes through the
    // phrase dictionary; a text without an entry stays as it is.
    const std::string dict = path("V.DIC");
    std::ofstream(dict) << "--- (X.CMD,1)\nV1.2\nRelease 1.2\n";
    std::memset(phrase_state.dict_name, 0, PHRASE_NAME_LEN);
    std::memcpy(phrase_state.dict_name, dict.data(), dict.size());
    phrase_dict_read(false);
    ASSERT_EQ(code(), "      ");
    phrase_state.translate = 1;
    EXPECT_EQ(version(a), "      |Release 1.2");
    EXPECT_EQ(version(b), "      |");
    phrase_state.translate = 0;
    EXPECT_EQ(version(a), "      |V1.2");
    EXPECT_EQ(file_uses(), before);
    zphrasedict* main_dict = phrase_main_dict();
    phrase_dict_free(&main_dict);
    phrase_state_reset();
    setsearchdirs(nullptr);
    searchlist_free(&list);
}

}  // namespace
