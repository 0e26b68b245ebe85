// Tests of rule types across documents: lines copied out of a placed design
// take the code of the same definition in the current document, or a copy
// of their definition; only COPYC, and DUPlicate in a layout, map at all.

#include "kernel/layout/ruletypes_paste.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "KVDLib/kvdlib.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/ruletype_copy.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/ruletype_vars.h"

namespace {

using namespace KVDLib;

// A source design whose type 45 is "Perf" (cut 6, gap 6) and a current
// design that has the same definition as type 52, and type 41 named
// "Wave" with other values than the source's "Wave" (type 46).
class PastedRuleTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        src_doc_.reset(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
        dst_doc_.reset(app_.CreateNewDocument(nullptr, CADDOC_DESIGN));
        src_ = src_doc_->GetZDoc();
        dst_ = dst_doc_->GetZDoc();
        for (int i = 1; i <= 4; ++i)
            define(src_, ("S" + std::to_string(i)).c_str(), "1 1 0 0 0");
        EXPECT_EQ(define(src_, "Perf", "6 6 1 0 0"), 45);
        EXPECT_EQ(define(src_, "Wave", "2 2 0 0 0"), 46);
        EXPECT_EQ(define(dst_, "Wave", "3 3 0 0 0"), 41);
        for (int i = 2; i <= 11; ++i)
            define(dst_, ("D" + std::to_string(i)).c_str(), "1 1 0 0 0");
        EXPECT_EQ(define(dst_, "Perf", "6 6 1 0 0"), 52);

        // The copied section lies inside a design placed from the source.
        header_.placement = &placement_;
        placement_.doc = src_;
        placing_.header = &header_;
        itemref_init(dst_, dst_->root, &ref_);
        ref_.placed[0] = &placing_;
        ref_.placed_count = 1;

        saved_doc_ = current_doc_get();
        saved_command_ = zstate->command;
        current_doc_set(dst_);
        msgcode_clear();
    }
    void TearDown() override
    {
        itemlist_free(&items_);
        zstate->command = saved_command_;
        current_doc_set(saved_doc_);
        ruletypes_table_free(src_);
        ruletypes_table_free(dst_);
    }

    static int define(zdoc_tag* doc, const char* name, const char* values)
    {
        return ruletype_define(doc, name, "", 0, values, "", "", "", "", -1);
    }
    // Items of the given kinds and types, in that order.
    zitem* add(zitemtype kind, int type)
    {
        zitem* it = nullptr;
        item_new(&it, kind);
        it->type = static_cast<int16_t>(type);
        zitem** tail = &items_;
        while (*tail != nullptr)
            tail = &(*tail)->link;
        *tail = it;
        return it;
    }
    std::string name_of(zdoc_tag* doc, int code)
    {
        char text[4097] = "";
        var_get_string(doc, ("TYPES.TP" + std::to_string(code - 40) + ".NAME$").c_str(), text);
        msgcode_clear();
        return text;
    }

    CCadApp app_;
    std::unique_ptr<CCadDoc> src_doc_, dst_doc_;
    zdoc_tag* src_ = nullptr;
    zdoc_tag* dst_ = nullptr;
    zsection_header header_{};
    zplacement placement_{};
    zitemtree placing_{};
    zitemref ref_{};
    zitem* items_ = nullptr;
    zdoc_tag* saved_doc_ = nullptr;
    int32_t saved_command_ = 0;
};

TEST_F(PastedRuleTypes, CopycMapsToEqualDefinitionsAndCopiesTheRest)
{
    int code = 0;
    EXPECT_EQ(ruletype_find_equal(dst_, src_, 45, &code), 1);
    EXPECT_EQ(code, 52);
    EXPECT_EQ(ruletype_find_equal(dst_, src_, 46, &code), 0);   // same name, other values
    EXPECT_EQ(code, -1);

    zitem* perf = add(TLINE, 45);
    zitem* wave = add(TBEZIER, 46);
    zitem* wave2 = add(TLINE, 46);
    zitem* plain = add(TLINE, 30);
    zitem* text = add(TPLOTTEXT, 45);
    zstate->command = cmdno::C_COPYC;
    ruletypes_map_pasted(&ref_, items_);
    EXPECT_EQ(perf->type, 52);
    // Wave is added once as the target's 13th type; the names are made unique.
    EXPECT_EQ(wave->type, 53);
    EXPECT_EQ(wave2->type, 53);
    EXPECT_EQ(plain->type, 30);
    EXPECT_EQ(text->type, 45);
    float ntype = 0.0f;
    var_get_real(dst_, "TYPES.NTYPE", &ntype);
    EXPECT_EQ(ntype, 13.0f);
    EXPECT_NE(name_of(dst_, 41), name_of(dst_, 53));
    EXPECT_TRUE(name_of(dst_, 41) == "Wave" || name_of(dst_, 53) == "Wave");
    // The copy is the source's definition: it compares equal now.
    EXPECT_EQ(ruletype_find_equal(dst_, src_, 46, &code), name_of(dst_, 53) == "Wave" ? 1 : 0);
    float cut = 0.0f;
    var_get_real(dst_, "TYPES.TP13.CUT", &cut);
    EXPECT_EQ(cut, 2.0f);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(PastedRuleTypes, OnlyCopycAndDuplicateInALayoutMap)
{
    zitem* perf = add(TLINE, 45);
    struct Case {
        int32_t command;
        int32_t kind;
        int placed;
        int want;
    };
    const Case cases[] = {
        {cmdno::C_DUPLICATE, DOC_DESIGN, 1, 45},   // DUPlicate in a plain design
        {cmdno::C_DUPLICATE, DOC_LAYOUT, 1, 52},
        {cmdno::C_COPYC, DOC_DESIGN, 0, 45},       // not inside a placed design
        {cmdno::C_DUPLICATE + 1, DOC_DESIGN, 1, 45},
    };
    const int32_t kind = dst_->kind;
    for (const Case& c : cases) {
        perf->type = 45;
        zstate->command = c.command;
        dst_->kind = c.kind;
        ref_.placed_count = static_cast<int16_t>(c.placed);
        ruletypes_map_pasted(&ref_, items_);
        EXPECT_EQ(perf->type, c.want) << c.command << " " << c.kind;
    }
    dst_->kind = kind;
}

TEST_F(PastedRuleTypes, CopyRefusedWithoutRoomAmongUserCodes)
{
    for (int i = 13; i <= 39; ++i)
        define(dst_, ("F" + std::to_string(i)).c_str(), "1 1 0 0 0");
    int code = 0;
    EXPECT_EQ(ruletype_copy_into(src_, 46, dst_, &code), 0);
    EXPECT_EQ(code, -1);
    zitem* wave = add(TLINE, 46);
    zstate->command = cmdno::C_COPYC;
    ruletypes_map_pasted(&ref_, items_);
    EXPECT_EQ(wave->type, 46);
    EXPECT_EQ(ruletype_copy_into(src_, 60, dst_, &code), 0);   // no such definition
}

// The user codes' ends: 79 is mapped (the source's 39th type, "Last", found
// in the target as its 13th), 40 and 80 are left alone.
TEST_F(PastedRuleTypes, UserCodeRangeEnds)
{
    for (int i = 7; i <= 38; ++i)
        define(src_, ("X" + std::to_string(i)).c_str(), "1 1 0 0 0");
    EXPECT_EQ(define(src_, "Last", "4 8 0 0 0"), 79);
    EXPECT_EQ(define(dst_, "Last", "4 8 0 0 0"), 53);
    zitem* below = add(TLINE, 40);
    zitem* last = add(TLINE, 79);
    zitem* above = add(TLINE, 80);
    zstate->command = cmdno::C_COPYC;
    ruletypes_map_pasted(&ref_, items_);
    EXPECT_EQ(below->type, 40);
    EXPECT_EQ(last->type, 53);
    EXPECT_EQ(above->type, 80);
}

} // namespace
