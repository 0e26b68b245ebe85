// Tests of the form run: value checks of fields by CHEck blocks (ranges with
// their tolerance, a single value), the minimum length of a text, the start
// of the cursor, and the refusal of a form definition's end without a form.

#include "kernel/menus/form_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/menus/menu_test_fixture.h"
#include "kernel/menus/text_screen.h"
#include "kernel/runtime/fetch.h"
#include "kernel/runtime/icode_buffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The executor's push of a real constant.
Bytes real(float f)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    return {160, static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits)};
}

class FormRunTest : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // A compiled level without a file: check blocks run from in-memory code.
        zstate->levels[1] = zstate->levels[0];
        zstate->levels[1].file_code = 0;
        zstate->depth = 1;
        open_form();
    }
    void TearDown() override
    {
        zstate->depth = 0;
        MenuFixture::TearDown();
    }
    // Puts a check block leaving the values in page 53 and gives its address.
    int32_t check_block(std::initializer_list<float> values)
    {
        Bytes code;
        for (float v : values) {
            Bytes b = real(v);
            code.insert(code.end(), b.begin(), b.end());
        }
        code.push_back(1);
        std::memcpy(zstate->icode_pages[53].bytes.data(), code.data(), code.size());
        return 2 * ICODE_PAGE_SIZE;  // page 53 starts at position 2048
    }
    zmenuentry* field(zvarslot slot, int32_t type, int32_t check)
    {
        zmenuentry* e = add_field(FIELD_PROMPT, slot, type);
        e->check = check;
        return e;
    }
    std::string saved() const { return std::string(menustate->saved_code.data(), MSGCODE_LEN); }
};

TEST_F(FormRunTest, RangeChecksKeepTheirTolerance)
{
    struct Case {
        float value;
        const char* code;
    };
    const Case cases[] = {{10.00005f, "      "}, {10.001f, "VLARGE"}, {0.0f, "      "},
                          {-0.00005f, "      "}, {-0.001f, "VSMALL"}, {5.0f, "      "}};
    for (const Case& c : cases) {
        softkeys_init();
        open_form();
        field(number_slot(c.value), 0, check_block({0.0f, 10.0f}));
        EXPECT_TRUE(field_check(1));
        EXPECT_EQ(saved(), c.code) << c.value;
        EXPECT_EQ(menulevel_current()->fields[1]->valid, std::string(c.code) == "      ") << c.value;
        EXPECT_EQ(zstate->value_top, 0);
    }
}

TEST_F(FormRunTest, SingleValueAndTextLength)
{
    field(number_slot(3.0f), 0, check_block({0.0f}));
    field_check(1);
    EXPECT_EQ(saved(), "VCHECK");
    EXPECT_EQ(menulevel_current()->cursor, 1);

    softkeys_init();
    open_form();
    field(number_slot(3.0f), 0, check_block({1.0f}));
    field_check(1);
    EXPECT_EQ(saved(), "      ");

    // A text shorter than its minimum length, without a CHEck block.
    softkeys_init();
    open_form();
    zvarslot s = number_slot(0.0f);
    var_slot_set_string(doc_, s, "ab", 2);
    zmenuentry* e = field(s, 1, 0);
    e->decimals = 3;
    EXPECT_FALSE(field_check(1));
    EXPECT_EQ(saved(), "VSHORT");
    code_clear(menustate->saved_code);
    var_slot_set_string(doc_, s, "abc", 3);
    field_check(1);
    EXPECT_EQ(saved(), "      ");
    var_slot_value_release(doc_, s, VARKIND_STRING);

    // Without a CHEck block nothing is left to compare: a number passes.
    softkeys_init();
    open_form();
    field(number_slot(99.0f), 0, 0);
    zstate->value_stack[1] = 0.0f;
    zstate->value_stack[2] = 1.0f;
    field_check(1);
    EXPECT_EQ(saved(), "      ");
}

TEST_F(FormRunTest, FirstFailingFieldStopsTheChecks)
{
    field(number_slot(5.0f), 0, check_block({0.0f, 10.0f}));
    field(number_slot(50.0f), 0, check_block({0.0f, 10.0f}));
    field(number_slot(500.0f), 0, check_block({0.0f, 10.0f}));
    EXPECT_EQ(fields_check_all(), 2);
    EXPECT_EQ(saved(), "VLARGE");
    EXPECT_EQ(menulevel_current()->fields[3]->valid, 1);  // not checked
}

TEST_F(FormRunTest, CursorStart)
{
    // Only a check box: nothing can take the cursor.
    zmenuentry* box = field(number_slot(0.0f), 0, 0);
    box->kind = FIELD_CHECKBOX;
    menulevel_current()->drawn = 1;
    form_start_cursor();
    expect_code("NOSEED");
    msgcode_clear();
    // A prompt can.
    field(number_slot(0.0f), 0, 0);
    form_start_cursor();
    expect_code(nullptr);
    EXPECT_EQ(menulevel_current()->cursor, 2);
    // A preset key wins and is consumed.
    menustate->preset_key = 1;
    form_start_cursor();
    EXPECT_EQ(menulevel_current()->cursor, 1);
    EXPECT_EQ(menustate->preset_key, 0);
}

TEST_F(FormRunTest, EndWithoutDefinitionIsRefused)
{
    command(CMD_ENDMENU);
    form_definition_end();
    expect_code("ABFORM");
}

}  // namespace
