// Tests of the menu state: the soft keys after start-up and the pools that
// give fields, radio choices, seeds and LPVAR items back for reuse.

#include "kernel/menus/menu_state.h"

#include "kernel/menus/forms.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kernel/menus/menu_test_fixture.h"
#include "kernel/core/textchain.h"

namespace {

using MenuStateTest = MenuFixture;

// Checks the start values that softkeys_init leaves and the reuse of pooled records. The pool
// tests compare addresses: a record released and then taken again must be one seen before, and
// must come back without its old text. They rely on the pools handing out the most recently
// released record first.
std::string label(int key)
{
    const auto& l = menustate->softkeys[static_cast<size_t>(key - SOFTKEY_FIRST)];
    return std::string(l.data(), SOFTKEY_LABEL_LEN);
}

TEST_F(MenuStateTest, SoftKeysAndDefinitionsAfterStartUp)
{
    EXPECT_EQ(label(201), "ACCEPT    ");
    EXPECT_EQ(label(203), "OVERVIEW  ");
    EXPECT_EQ(label(208), "ASSIST    ");
    EXPECT_EQ(label(212), "Delete    ");
    // Key 213 has no start label and holds ten zero bytes, not blanks.
    EXPECT_EQ(label(213), std::string(SOFTKEY_LABEL_LEN, '\0'));
    EXPECT_EQ(menustate->console_rows, 1);
    EXPECT_EQ(menustate->last_form_cmd, FORM_CMD_NONE);
    EXPECT_EQ(menustate->last_field_cmd, FORM_CMD_NONE);
    EXPECT_EQ(menustate->form_flag, 1);
    EXPECT_EQ(menustate->screen_flushed, 1);
    EXPECT_EQ(menustate->level, 0);
    EXPECT_TRUE(code_blank(menustate->saved_code));
    ASSERT_NE(menustate->pulldowns[1], nullptr);
    EXPECT_EQ(std::string(menustate->pulldowns[1]->name.data(), 8), "ASSIST  ");
    EXPECT_EQ(menustate->pulldowns[1]->name_len, 6);
    EXPECT_EQ(menustate->pulldowns[2], nullptr);
    EXPECT_EQ(journal_state, &menustate->journal);
}

TEST_F(MenuStateTest, PoppedFieldsAndChoicesAreReused)
{
    // Builds a form of three fields, two radio choices on field 2 and one seed, and collects the
    // six record addresses in taken.
    auto define_form = [&](std::set<void*>& taken) {
        open_form();
        zmenulevel* lv = menulevel_current();
        for (int f = 1; f <= 3; f++) {
            zmenuentry* e = nullptr;
            menuentry_new(&e);
            textblk_set(&e->text, "field", 5);
            lv->fields[static_cast<size_t>(f)] = e;
            // The count has to follow the table, since the release walks only fields 1 to
            // field_count.
            lv->field_count = static_cast<int16_t>(f);
            taken.insert(e);
        }
        zmenuentry* radio = lv->fields[2];
        radio->kind = FIELD_RADIO;
        for (int c = 0; c < 2; c++) {
            zmenuchoice* ch = nullptr;
            menuchoice_new(&ch);
            textblk_set(&ch->text, "choice", 6);
            ch->link = radio->choices;
            radio->choices = ch;
            taken.insert(ch);
        }
        zmenuseed* s = nullptr;
        menuseed_new(&s);
        lv->seeds = s;
        taken.insert(s);
    };
    std::set<void*> first;
    define_form(first);
    // Kept because the test reads the level record after the pop, when menulevel_current no longer
    // returns it.
    zmenulevel* popped = menulevel_current();
    menulevel_pop();
    EXPECT_EQ(menustate->level, 0);
    EXPECT_EQ(popped->field_count, 0);
    EXPECT_EQ(popped->seeds, nullptr);

    std::set<void*> second;
    define_form(second);
    // Sets are compared because the order differs: fields pushed as 1, 2, 3 are taken again as 3,
    // 2, 1.
    EXPECT_EQ(first, second);
    // A reused field starts clean: no text, the help code "NOHELP".
    zmenuentry* e = nullptr;
    menuentry_new(&e);
    EXPECT_EQ(e->text, nullptr);
    EXPECT_EQ(std::string(e->help.data(), 6), "NOHELP");
    // Hooked into slot 4 and counted, so that the extra field belongs to the level and can be
    // released with it.
    menulevel_current()->fields[4] = e;
    menulevel_current()->field_count = 4;
}

TEST_F(MenuStateTest, LpvarItemsOfKindsTwoAndThreeGoBack)
{
    zlpvaritem* head = nullptr;
    zlpvaritem** tail = &head;
    // Three of the six items are of kind 2 or 3; the others must remain in the order 0, 1, 0.
    const int16_t kinds[] = {0, 2, 1, 3, 2, 0};
    std::set<zlpvaritem*> dropped;
    for (int16_t k : kinds) {
        zlpvaritem* item = nullptr;
        lpvaritem_new(&item);
        item->kind = k;
        textblk_set(&item->text, "v", 1);
        if (k == 2 || k == 3)
            dropped.insert(item);
        *tail = item;
        // Appending at the tail keeps the list in the order of kinds.
        tail = &item->link;
    }
    lpvaritems_free_kinds23(&head);
    std::string left;
    for (zlpvaritem* i = head; i; i = i->link)
        left += static_cast<char>('0' + i->kind);
    EXPECT_EQ(left, "010");
    zlpvaritem* again = nullptr;
    lpvaritem_new(&again);
    EXPECT_EQ(dropped.count(again), 1u);
    EXPECT_EQ(again->text, nullptr);
    // Put back at the front, so that the final call releases it with the three kept items.
    again->link = head;
    head = again;
    lpvaritems_free_all(&head);
    EXPECT_EQ(head, nullptr);
}

}  // namespace
