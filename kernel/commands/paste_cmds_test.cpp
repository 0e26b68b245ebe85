// PASTE and PASTED bring copies of the paste area back at the current
// position; stored fold angles are handed over to the pasted creases.

#include "kernel/commands/paste_cmds.h"

#include "kernel/commands/edit_cmd_fixture.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/area_boxes.h"

namespace {

// Runs the commands on a design document, the kind for which paste_cmd reads the FOLDC. variables.
// The helpers read variables back and name the one that is missing when a test fails.
class PasteCmdTest : public EditCmdTest {
protected:
    void SetUp() override
    {
        EditCmdTest::SetUp();
        doc_->kind = DOC_DESIGN;
        doc_->first_line = 100;
    }
    std::string text(const char* name)
    {
        std::vector<char> buf(4097, '\0');
        EXPECT_TRUE(var_get_string(doc_, name, buf.data())) << name;
        return buf.data();
    }
    float real(const char* name)
    {
        float v = -1;
        EXPECT_TRUE(var_get_real(doc_, name, &v)) << name;
        return v;
    }
};

TEST_F(PasteCmdTest, MissingOptionsAreRefused)
{
    struct {
        const char* cmd;
        const char* code;
    } cases[] = {
        {"PASTE 3", "UIDMIS"},
        {"PASTED 3", "UIDMIS"},
        {"PASTE 3 ITEMREF (:,5)", ""},   // no paste entry 3: a warning only
        {"PASTED 3 SECtion D ITEMREF (:,5)", ""},
    };
    // The commands run one after another in the same document, so a copy made by one of them would
    // still show in the check after the loop.
    for (const auto& c : cases)
        EXPECT_EQ(run(c.cmd), c.code) << c.cmd;
    EXPECT_FALSE(section_find_line(doc_->root, 500));
}

TEST_F(PasteCmdTest, PasteCopiesTheEntryAtTheItemReference)
{
    zitemtree* entry = paste_buffer_new(doc_, 3);
    ASSERT_TRUE(entry);
    entry->header->sclass = 1000;
    put_line(100, 0, 0, 10, 0, entry);
    put_line(200, 10, 0, 10, 10, entry);
    ASSERT_EQ(run("PASTE 3 ITEMREF (:,5)"), "");
    zitemtree* copy = section_find_line(doc_->root, 500);
    ASSERT_TRUE(copy && copy->header);
    // The label is C with the line divided by 100, so 500 gives C5; the blank shows that the name
    // ends there.
    EXPECT_EQ(std::string(copy->header->name, 3), "C5 ");
    EXPECT_EQ(copy->header->sclass, 1000);
    EXPECT_EQ(items_of(copy).size(), 2u);
    EXPECT_EQ(view_.cur.section, doc_->root);
}

TEST_F(PasteCmdTest, PasteHandsOverTheStoredFoldAngles)
{
    zitemtree* entry = paste_buffer_new(doc_, 2);
    zitemtree* sub = put_section(100, "A", entry);
    // The creases start at x = 5, 1 and -4. The third is the leftmost but has no angle, so the
    // second must become the base.
    put(line_item(100, 5, 0, 5, 10, 2), sub);
    put(line_item(200, 1, 0, 1, 10, 2), sub);
    put(line_item(300, -4, 0, -4, 10, 2), sub);   // no stored angle
    ASSERT_EQ(var_define(doc_, "FOLDC."), 1);
    // Must equal the entry number, or paste_cmd leaves the angles where they are.
    var_set_real(doc_, "FOLDC.PASTEN", 2);
    var_set_real(doc_, "FOLDC.NFOLDS", 2);
    var_set_real(doc_, "FOLDC.A1", 90);
    var_set_real(doc_, "FOLDC.A2", -45);
    ASSERT_EQ(run("PASTE 2 ITEMREF (:,7)"), "");
    EXPECT_FLOAT_EQ(real("FOLDA.NFOLDS"), 2.0f);
    EXPECT_FLOAT_EQ(real("FOLDA.A1"), 90.0f);
    EXPECT_FLOAT_EQ(real("FOLDA.A2"), -45.0f);
    EXPECT_EQ(text("FOLDA.I1$"), "(C7:A,1.00)");
    EXPECT_EQ(text("FOLDA.BASEF$"), "2");   // the leftmost crease with an angle
    EXPECT_FALSE(var_exists(doc_, "FOLDA.A3"));
    EXPECT_FALSE(var_exists(doc_, "FOLDC."));
}

TEST_F(PasteCmdTest, PastedCopiesOneSubSectionAndKeepsDetailClasses)
{
    zitemtree* entry = paste_buffer_new(doc_, 4);
    zitemtree* d = put_section(100, "D", entry);
    d->header->sclass = 905;
    put_line(100, 0, 0, 1, 0, d);
    zitemtree* e = put_section(200, "E", entry);
    // 910 lies just above the kept range of 901 to 909, so this copy must lose its class while D
    // keeps 905.
    e->header->sclass = 910;
    put_line(100, 0, 0, 1, 0, e);
    ASSERT_EQ(run("PASTED 4 SECtion D ITEMREF (:,8)"), "");
    zitemtree* copy = section_find_line(doc_->root, 800);
    ASSERT_TRUE(copy && copy->header);
    EXPECT_EQ(copy->header->sclass, 905);
    EXPECT_EQ(items_of(copy).size(), 1u);
    // Pasting from the same entry again also shows that the first command left the entry in place.
    ASSERT_EQ(run("PASTED 4 SECtion E ITEMREF (:,9)"), "");
    copy = section_find_line(doc_->root, 900);
    ASSERT_TRUE(copy && copy->header);
    EXPECT_EQ(copy->header->sclass, 0);
}

TEST_F(PasteCmdTest, PastedWithoutItemrefGoesAtTheCurrentLine)
{
    zitemtree* entry = paste_buffer_new(doc_, 4);
    zitemtree* d = put_section(100, "D", entry);
    put_line(100, 0, 0, 1, 0, d);
    // Without ITEMREF this line decides the place: 1200 gives the label C12, and the view then
    // moves on by 100 to 1300.
    view_.cur_line = 1200;
    ASSERT_EQ(run("PASTED 4 SECtion D"), "");
    zitemtree* copy = section_find_line(doc_->root, 1200);
    ASSERT_TRUE(copy && copy->header);
    EXPECT_EQ(std::string(copy->header->name, 4), "C12 ");
    EXPECT_EQ(items_of(copy).size(), 1u);
    EXPECT_EQ(view_.cur_line, 1300);
    // Without a current line there is no place for it.
    view_.line_mode = 0;
    // Entry 4 and its section D still exist, so the code comes from the missing place and not from
    // a failed search.
    EXPECT_EQ(run("PASTED 4 SECtion D"), "UILCUR");
}

TEST_F(PasteCmdTest, PlaceholdersOfAPasteAreNumberedOn)
{
    zitemtree* ph = put_section(100, "PH");
    ph->header->sclass = 909;
    put_section(500, "B4", ph);
    zitemtree* entry = paste_buffer_new(doc_, 1);
    zitemtree* inner = put_section(100, "Q", entry);
    inner->header->sclass = 909;
    // The stored B1 does not raise the highest number above the document's 4, so the pasted
    // placeholder must become B5.
    put_section(500, "B1", inner);
    view_.cur_line = 1200;
    ASSERT_EQ(run("PASTE 1 ITEMREF (:,12)"), "");
    zitemtree* copy = section_find_line(doc_->root, 1200);
    ASSERT_TRUE(copy);
    zitemtree* q = section_find_line(copy, 100);
    ASSERT_TRUE(q && q->header);
    zitemtree* b = section_find_line(q, 500);
    ASSERT_TRUE(b && b->header);
    EXPECT_EQ(std::string(b->header->name, 3), "B5 ");
}

}  // namespace
