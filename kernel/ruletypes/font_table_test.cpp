// Tests of the document font tables: codes and variables of added fonts,
// the matching rules, lookups by code and by name, the default font, the
// font options of a command, and the order of the entry free list.

#include "kernel/ruletypes/font_table.h"

#include "kernel/runtime/option_test_fixture.h"
#include "kernel/ruletypes/font_test_fixture.h"

namespace {

constexpr int KW_FONT = 114;
constexpr int KW_FSTYLE = 120;
constexpr int KW_LOWERCASE = 160;
constexpr int KW_TYPE = 275;

class FontTable : public OptionHelpers<FontFileTest> {
protected:
    float real(zdoc_tag* d, const char* name)
    {
        float v = -1.0f;
        EXPECT_EQ(var_get_real(d, name, &v), 1) << name;
        return v;
    }
    std::string text(zdoc_tag* d, const char* name)
    {
        static char buf[4097];
        buf[0] = '\0';
        EXPECT_EQ(var_get_string(d, name, buf), 1) << name;
        return buf;
    }
    int entries(zdoc_tag* d)
    {
        font_table_reload(d);
        int n = 0;
        for (zfontentry* e = d->font_table; e != nullptr; e = e->next)
            ++n;
        return n;
    }
    static std::string normalised(const char* name)
    {
        char out[io_path_max];
        strfilename(name, 0, out);
        return out;
    }
};

TEST_F(FontTable, AddedFontsGetCodesFrom41AndTheirVariables)
{
    zfontentry* e = nullptr;
    EXPECT_TRUE(font_find_or_add(doc_, "TTF R", "Arial", &e));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, 41);
    EXPECT_EQ(e->load_state, FONT_LOADED);
    ASSERT_NE(e->data, nullptr);
    EXPECT_STREQ(e->data->face_name.data(), "Arial");
    EXPECT_EQ(real(doc_, "TYPES.F1.TCODE"), 41.0f);
    EXPECT_EQ(text(doc_, "TYPES.F1.NAME$"), "Arial");
    EXPECT_EQ(text(doc_, "TYPES.F1.WNAME$"), "TTF R");   // a style name is stored unchanged

    // A stroke font whose file is not there: added, not loaded.
    EXPECT_TRUE(font_find_or_add(doc_, "HELVET.FT", "Helvetica", &e));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, 42);
    EXPECT_EQ(e->load_state, FONT_LOAD_FAILED);
    EXPECT_EQ(e->data, nullptr);
    EXPECT_EQ(real(doc_, "TYPES.F2.TCODE"), 42.0f);
    EXPECT_EQ(text(doc_, "TYPES.F2.WNAME$"), normalised("HELVET.FT"));
    EXPECT_EQ(code(), "      ");

    // Lookups by code: the entry's font, or null for the built-in font. A
    // rebuilt table leaves the command text alone.
    font_table_reload(doc_);
    doc_->font_table = font_list_free(doc_->font_table);
    command_text("TEXT 'Measured'");
    EXPECT_EQ(font_get_by_code(doc_, 41), font_data_load("TTF R", "Arial"));
    EXPECT_EQ(command_text_get(), "TEXT 'Measured'");
    EXPECT_EQ(font_get_by_code(doc_, 42), nullptr);
    EXPECT_EQ(font_get_by_code(doc_, 43), nullptr);
    EXPECT_EQ(font_get_by_code(doc_, 0), nullptr);
    EXPECT_EQ(code(), "      ");
}

TEST_F(FontTable, MatchingRules)
{
    struct Step {
        const char* file;
        const char* face;
        bool added;
        int16_t code;
    };
    const Step steps[] = {
        {"TTF B", "Arial", true, 41},
        {"TTF B", "Times New Roman", true, 42},   // same style, other face: a new entry
        {"TTF B", "Arial", false, 41},
        {"HELVET.FT", "Helvetica", true, 43},
        {"HELVET.FT", "Swiss", false, 43},          // a font file matches whatever the face
        {"", "Times New Roman", false, 42},         // no file: the face alone
        {"", "Courier", true, 44},
        {"ttf b", "Arial", true, 45},               // case counts
    };
    for (const Step& s : steps) {
        zfontentry* e = nullptr;
        EXPECT_EQ(font_find_or_add(doc_, s.file, s.face, &e), s.added) << s.file << " " << s.face;
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->code, s.code) << s.file << " " << s.face;
    }
    EXPECT_EQ(text(doc_, "TYPES.F3.NAME$"), "Helvetica");   // the first face stays
    EXPECT_EQ(entries(doc_), 5);
    EXPECT_EQ(code(), "      ");
}

TEST_F(FontTable, NoneTouchesNothing)
{
    zfontentry* e = reinterpret_cast<zfontentry*>(1);
    EXPECT_FALSE(font_find_or_add(doc_, "NONE", "Arial", &e));
    EXPECT_EQ(e, nullptr);
    EXPECT_FALSE(var_exists(doc_, "TYPES."));
    msgcode_clear();
    EXPECT_EQ(font_get_by_code(doc_, 41), nullptr);
    EXPECT_EQ(doc_->font_table, nullptr);
}

TEST_F(FontTable, TheTableEndsAtTheFirstMissingPosition)
{
    zfontentry* e = nullptr;
    font_find_or_add(doc_, "TTF R", "Arial", &e);
    font_find_or_add(doc_, "TTF I", "Arial", &e);
    font_find_or_add(doc_, "TTF B", "Arial", &e);
    ASSERT_EQ(entries(doc_), 3);
    ASSERT_EQ(var_delete(doc_, "TYPES.F2."), 1);
    EXPECT_EQ(entries(doc_), 1);
    EXPECT_EQ(font_get_by_code(doc_, 43), nullptr);   // behind the gap
    // The next font takes position 2 and code 42; the old third entry is seen again.
    EXPECT_TRUE(font_find_or_add(doc_, "TTF BI", "Arial", &e));
    EXPECT_EQ(e->code, 42);
    EXPECT_EQ(entries(doc_), 3);
    EXPECT_NE(font_get_by_code(doc_, 43), nullptr);
    EXPECT_EQ(code(), "      ");
}

TEST_F(FontTable, LongNamesAreCutToTheirFieldsAndStillMatch)
{
    std::string face(80, 'F');
    zfontentry* e = nullptr;
    EXPECT_TRUE(font_find_or_add(doc_, "X.FT", face.c_str(), &e));
    EXPECT_EQ(std::string(e->face_name.data()), std::string(50, 'F'));
    EXPECT_FALSE(font_find_or_add(doc_, "", face.c_str(), &e));
    EXPECT_EQ(entries(doc_), 1);
}

TEST_F(FontTable, DocumentsShareLoadedStrokeFonts)
{
    write_font("HELVET.FT", {{"W65", 10.0f}}, {});
    zdoc_tag* other = new_doc("OTHER.KVD");
    zfontentry* a = nullptr;
    zfontentry* b = nullptr;
    font_find_or_add(doc_, "HELVET.FT", "Helvetica", &a);
    EXPECT_TRUE(font_find_or_add(other, "HELVET.FT", "Helvetica", &b));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->data, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->data, b->data);
    EXPECT_EQ(a->load_state, FONT_LOADED);
}

TEST_F(FontTable, DataByNameAndDefaultFonts)
{
    int16_t code16 = 0;
    EXPECT_EQ(font_data_by_name(doc_, "TTF R", "", &code16), nullptr);
    EXPECT_EQ(code16, FONT_CODE_MISSING);
    zfontdata* f = font_data_by_name(doc_, "TTF R", "Courier New", &code16);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(code16, 41);
    EXPECT_EQ(f->code, 41);
    EXPECT_EQ(font_data_by_name(doc_, "GONE.FT", "Gone", &code16), nullptr);
    EXPECT_EQ(code16, FONT_CODE_MISSING);

    // The start-up default: Helvetica in HELVET.FT, not installed here.
    std::snprintf(zdispfmt->default_font.data(), 51, "Helvetica");
    std::snprintf(zdispfmt->default_font_file.data(), 22, "HELVET.FT");
    EXPECT_EQ(font_current_data(doc_, &code16), nullptr);
    EXPECT_EQ(code16, 43);
    // A TrueType default in its italic style.
    std::snprintf(zdispfmt->default_font.data(), 51, "Arial");
    std::snprintf(zdispfmt->default_font_file.data(), 22, "TTF R");
    zfontdata* upright = font_current_data(doc_, &code16);
    ASSERT_NE(upright, nullptr);
    EXPECT_EQ(code16, 44);
    zfontdata* italic = font_current_italic_data(doc_, &code16);
    ASSERT_NE(italic, nullptr);
    EXPECT_EQ(code16, 45);
    EXPECT_STREQ(italic->file_name.data(), "TTF I");
    // A default that is no TrueType regular face is its own italic.
    std::snprintf(zdispfmt->default_font_file.data(), 22, "TTF B");
    font_current_data(doc_, &code16);
    int16_t italic_code = 0;
    font_current_italic_data(doc_, &italic_code);
    EXPECT_EQ(italic_code, code16);
    EXPECT_EQ(code(), "      ");
}

TEST_F(FontTable, NamesOfALoadedFont)
{
    char face[FONT_FACE_NAME_LEN];
    char style[8];
    font_names_get(nullptr, face, style);
    EXPECT_STREQ(face, "Tessoran");
    EXPECT_STREQ(style, "");
    for (const char* s : {"TTF R", "TTF BI", "TTF B", "TTF I"}) {
        font_names_get(font_data_load(s, "Arial"), face, style);
        EXPECT_STREQ(face, "Arial");
        EXPECT_STREQ(style, s);
    }
    write_font("S.FT", {}, {});
    font_names_get(font_data_load("S.FT", "Stroke"), face, style);
    EXPECT_STREQ(face, "Stroke");
    EXPECT_STREQ(style, "");
}

TEST_F(FontTable, FontOfACommandFromItsOptions)
{
    zfontentry* e = nullptr;
    font_find_or_add(doc_, "TTF R", "Arial", &e);          // 41
    write_font("STROKE.FT", {}, {});
    font_find_or_add(doc_, "STROKE.FT", "Stroke", &e);     // 42

    // TYPe 41 with FSTYLE typed in lower case: the bold italic style is added.
    int16_t c = 0;
    give(KW_TYPE, {41});
    give_texts(KW_FSTYLE, {"bolditalic"});
    zfontdata* f = font_style_from_options(doc_, &c);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(c, 43);
    EXPECT_STREQ(f->file_name.data(), "TTF BI");
    EXPECT_STREQ(f->face_name.data(), "Arial");
    // Asked again: found, not added.
    reset();
    give(KW_TYPE, {41});
    give_texts(KW_FSTYLE, {"BoldItalic"});
    font_style_from_options(doc_, &c);
    EXPECT_EQ(c, 43);
    // Another word, the same style, or a stroke font: the font unchanged.
    for (auto step : {std::make_pair(41, "HEAVY"), std::make_pair(41, "regular"), std::make_pair(42, "BOLD")}) {
        reset();
        give(KW_TYPE, {static_cast<float>(step.first)});
        give_texts(KW_FSTYLE, {step.second});
        c = 0;
        f = font_style_from_options(doc_, &c);
        EXPECT_EQ(c, step.first) << step.second;
        EXPECT_EQ(f, font_get_by_code(doc_, static_cast<int16_t>(step.first)));
    }
    EXPECT_EQ(entries(doc_), 3);

    // No option: the code passed in; an unknown code: null.
    reset();
    c = 41;
    EXPECT_EQ(font_style_from_options(doc_, &c), font_get_by_code(doc_, 41));
    c = 77;
    EXPECT_EQ(font_style_from_options(doc_, &c), nullptr);
    EXPECT_EQ(c, 77);

    // FONt: upper-cased unless LOWercase; a second text is the face.
    reset();
    give_texts(KW_FONT, {"ttf b", "Arial"});
    f = font_style_from_options(doc_, &c);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(c, 44);
    EXPECT_STREQ(f->file_name.data(), "TTF B");
    reset();
    give_texts(KW_FONT, {"ttf b", "Arial"});
    give(KW_LOWERCASE, {});
    f = font_style_from_options(doc_, &c);
    EXPECT_EQ(f, nullptr);   // "ttf b" is no style name: a stroke-font file that is not there
    EXPECT_EQ(c, 45);
    // A face longer than 131 characters is refused before anything is looked up.
    reset();
    give_texts(KW_FONT, {"TTF R", std::string(132, 'A')});
    c = 1;
    EXPECT_EQ(font_style_from_options(doc_, &c), nullptr);
    expect_code("UITBUF");
    EXPECT_EQ(c, 1);
    reset();
    // NONE: no entry, code 20.
    give_texts(KW_FONT, {"NONE"});
    EXPECT_EQ(font_style_from_options(doc_, &c), nullptr);
    EXPECT_EQ(c, FONT_CODE_MISSING);
    EXPECT_EQ(entries(doc_), 5);
}

TEST(FontEntryFreeList, AFreedTableIsHandedOutAgainInItsOrder)
{
    ruletype_pools_release();
    zfontentry* a = font_entry_new();
    zfontentry* b = font_entry_new();
    zfontentry* c = font_entry_new();
    a->next = b;
    b->next = c;
    a->code = 41;
    EXPECT_EQ(font_list_free(a), nullptr);
    EXPECT_EQ(font_entry_new(), a);
    EXPECT_EQ(a->code, 0);   // cleared
    EXPECT_EQ(font_entry_new(), b);
    zfontentry* d = font_entry_new();
    EXPECT_EQ(d, c);
    delete a;
    delete b;
    delete c;
}

}  // namespace
