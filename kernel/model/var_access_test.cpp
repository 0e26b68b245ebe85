// Tests of named-variable access: scopes, definitions, typed reads and
// writes, records and the undefined-variable message.

#include "kernel/model/var_access.h"

#include <cstring>
#include <string>

#include "kernel/model/var_test_fixture.h"
#include "kernel/runtime/level.h"

namespace {

// Calls the variable access routines on the fixture's document and checks them through return
// values, the message code and the command text, where the undefined-variable message is left.
// Calls taking a text name tend to answer with a number, while packed-name and record calls report
// through the message code. Document and global zstate are shared state, so tests that expect a
// code clear it before checking the next call. Scope tests write depth, levels and current records
// straight into zstate instead of running nested code.
class VarAccessTest : public VarDocTest {
protected:
    // Command text is 1-based: character 1 lies at data() + 1, and cmdlen counts from there.
    std::string cmd() { return std::string(zstate->cmdtext.data() + 1, static_cast<size_t>(zstate->cmdlen)); }

    // Makes the record R. (defined as a top-level record) current record r.
    void make_current_record(const char* rec, int r)
    {
        // The level keeps both the packed name and the slot, so the record must already be
        // defined; slot 0 means the lookup found nothing.
        zvarname n = name(rec);
        zvarlookup place;
        var_lookup_place(doc(), &n, false, &place);
        ASSERT_NE(place.slot, 0);
        zlevel& lv = zstate->levels[zstate->depth];
        lv.record_names[r - 1] = n;
        lv.record_slots[r - 1] = static_cast<int16_t>(place.slot);
        // r counts from 1, while the arrays count from 0. The count only grows, so setting an
        // earlier record again does not drop later ones.
        if (lv.record_count < r)
            lv.record_count = static_cast<int16_t>(r);
    }
};

TEST_F(VarAccessTest, UndefinedRealReadsZeroWithoutACode)
{
    // Starting at 5 proves that the read itself stores the zero, and not that v was left alone.
    float v = 5.0f;
    EXPECT_EQ(var_get_real(doc(), "X", &v), 0);
    EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(VarAccessTest, PackedReadOfUndefinedGivesUivundAndTheMessage)
{
    zvarname x = name("X");
    float v = 5.0f;
    var_get_real_packed(doc(), &x, &v);
    EXPECT_EQ(code(), "UIVUND");
    EXPECT_EQ(cmd(), "Variable X");
    EXPECT_EQ(v, 0.0f);
    // Besides the message, the first key of the missing name is kept in zstate.
    EXPECT_EQ(zstate->undefined_var, x.keys[0]);
}

TEST_F(VarAccessTest, MissingRecordPartIsNamedInTheMessage)
{
    // Only R. exists, so the lookup of R.M.X stops at its second part. The message names the path
    // up to that part, R.M., and not the full name.
    ASSERT_EQ(var_define(doc(), "R."), 1);
    zvarname n = name("R.M.X");
    float v = 0;
    var_get_real_packed(doc(), &n, &v);
    EXPECT_EQ(code(), "UIVUND");
    EXPECT_EQ(cmd(), "Variable R.M.");
}

TEST_F(VarAccessTest, LeadingDotWithoutCurrentRecordGivesNocrec)
{
    zvarname n = name(".A");
    float v = 0;
    var_get_real_packed(doc(), &n, &v);
    EXPECT_EQ(code(), "NOCREC");
}

TEST_F(VarAccessTest, SettingAKeywordNameGivesUivres)
{
    int len = put_cmd("FROM");
    var_set_real_at(doc(), 1, len, true, 1.0f);
    EXPECT_EQ(code(), "UIVRES");
    // The column points at the last character of the refused name, here 4 for FROM.
    EXPECT_EQ(zstate->msgcol, len);
    msgcode_clear();
    // Only a whole-name match is reserved: FROMX begins with a keyword and is still accepted.
    len = put_cmd("FROMX");
    var_set_real_at(doc(), 1, len, true, 1.0f);
    EXPECT_TRUE(msgcode_ok());
}

TEST_F(VarAccessTest, TypedAtRoutinesRefuseTheOtherKind)
{
    // The _at routines check the kind of the name, unlike var_set_real, which accepts a string
    // name and empties it.
    int len = put_cmd("A$");
    var_set_real_at(doc(), 1, len, true, 1.0f);
    EXPECT_EQ(code(), "UIVTYP");
    msgcode_clear();
    len = put_cmd("A");
    var_set_string_at(doc(), 1, len, true, "x", 1);
    EXPECT_EQ(code(), "UIVTYP");
}

TEST_F(VarAccessTest, DefineReportsNewAndExisting)
{
    EXPECT_EQ(var_define(doc(), "A"), 1);
    EXPECT_EQ(var_define(doc(), "A"), 2);
    EXPECT_TRUE(msgcode_ok());
    zvarname a = name("A");
    // The same duplicate that gives a quiet 2 by text name is an error for the packed form.
    var_define_packed(doc(), &a);
    EXPECT_EQ(code(), "UIVDEF");
    msgcode_clear();
    EXPECT_EQ(var_define(doc(), "1A"), 0);
    EXPECT_EQ(code(), "UIVNAM");
}

TEST_F(VarAccessTest, DefiningAMemberOfAMissingRecordFails)
{
    // A missing parent is not made on the way: R. has to be defined before R.M can be.
    zvarname rm = name("R.M");
    var_define_packed(doc(), &rm);
    EXPECT_EQ(code(), "UIVUND");
    EXPECT_EQ(cmd(), "Variable R.");
}

TEST_F(VarAccessTest, TopLevelDefinitionNeedsADocumentInUse)
{
    doc()->in_use = 0;
    EXPECT_EQ(var_define(doc(), "A"), 0);
    EXPECT_EQ(code(), "UIVUND");
}

TEST_F(VarAccessTest, SetRealOnAStringNameEmptiesIt)
{
    ASSERT_EQ(var_set_string(doc(), "A$", "abc"), 1);
    ASSERT_EQ(var_set_real(doc(), "A$", 3.0f), 1);
    char buf[4097];
    ASSERT_EQ(var_get_string(doc(), "A$", buf), 1);
    EXPECT_STREQ(buf, "");
}

TEST_F(VarAccessTest, ExistsLeavesAnUndefinedNameUndefined)
{
    EXPECT_FALSE(var_exists(doc(), "Q"));
    float v = 0;
    EXPECT_EQ(var_get_real(doc(), "Q", &v), 0);
    // The counter still has its starting value, so neither the existence check nor the failed read
    // used up a top-level slot.
    EXPECT_EQ(doc()->vars.plain_counter, VARSLOT_TOP_FIRST - 1);
    var_set_real(doc(), "Q", 1.0f);
    EXPECT_TRUE(var_exists(doc(), "Q"));
}

TEST_F(VarAccessTest, InnerAmpersandDefinitionShadowsTheOuterOne)
{
    ASSERT_EQ(var_set_real(doc(), "&I", 1.0f), 1);
    // Level 1 is entered by hand: its entry is initialised before use, and kind3_depth is set to
    // match so that the level takes its own & names.
    zstate->depth = 1;
    level_zero_init(&zstate->levels[1]);
    zstate->kind3_depth = 1;
    float v = 0;
    EXPECT_EQ(var_get_real(doc(), "&I", &v), 1);  // the outer one is visible
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(var_define(doc(), "&I"), 1);        // a new one at the level index
    EXPECT_EQ(var_set_real(doc(), "&I", 2.0f), 1);
    EXPECT_EQ(var_get_real(doc(), "&I", &v), 1);
    EXPECT_EQ(v, 2.0f);
    zstate->depth = 0;
    EXPECT_EQ(var_get_real(doc(), "&I", &v), 1);
    EXPECT_EQ(v, 1.0f);
    zstate->depth = 1;
    // Without the level index at this level, the definition finds the outer &I.
    zstate->kind3_depth = 0;
    EXPECT_EQ(var_define(doc(), "&J"), 1);
    zstate->depth = 0;
    EXPECT_EQ(var_define(doc(), "&I"), 2);
}

TEST_F(VarAccessTest, DeletingAnOuterAmpersandNameIsRefused)
{
    ASSERT_EQ(var_set_real(doc(), "&I", 1.0f), 1);
    zstate->depth = 1;
    level_zero_init(&zstate->levels[1]);
    // An outer & name can be read from an inner level but not deleted there; the value must
    // survive the attempt.
    EXPECT_EQ(var_delete(doc(), "&I"), 0);
    zstate->depth = 0;
    float v = 0;
    EXPECT_EQ(var_get_real(doc(), "&I", &v), 1);
}

TEST_F(VarAccessTest, LeadingDotReadsAllRecordsButDefinesInTheFirst)
{
    ASSERT_EQ(var_define(doc(), "P."), 1);
    ASSERT_EQ(var_define(doc(), "Q."), 1);
    // X is put only in Q., the second current record, so reading .X succeeds only if the search
    // goes on past P.
    ASSERT_EQ(var_set_real(doc(), "Q.X", 4.0f), 1);
    make_current_record("P.", 1);
    make_current_record("Q.", 2);
    float v = 0;
    EXPECT_EQ(var_get_real(doc(), ".X", &v), 1);
    EXPECT_EQ(v, 4.0f);
    EXPECT_EQ(var_set_real(doc(), ".Y", 5.0f), 1);
    EXPECT_EQ(var_get_real(doc(), "P.Y", &v), 1);
    EXPECT_EQ(v, 5.0f);
    // The new .Y went to record 1 alone; a write does not spread to the other current records.
    EXPECT_EQ(var_get_real(doc(), "Q.Y", &v), 0);
    // A declaration of a name found in the second record copies it into the first.
    zvarname x = name(".X");
    var_declare_real(doc(), &x, 0.0f);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(var_get_real(doc(), "P.X", &v), 1);
    // The declaration passes 0 as its value, yet P.X receives the 4 found in Q.X.
    EXPECT_EQ(v, 4.0f);
    EXPECT_EQ(var_record_level_find(doc(), &x), 11);
}

TEST_F(VarAccessTest, DerivedReals)
{
    var_set_real(doc(), "A", 2.5f);
    var_set_real(doc(), "B", -2.5f);
    var_set_real(doc(), "GRAIN", 90.7f);
    int32_t n = 0;
    EXPECT_EQ(var_get_int(doc(), "A", &n), 1);
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, while the truncating read turns
    // -2.5 into -2.
    EXPECT_EQ(n, 3);
    EXPECT_EQ(var_get_int(doc(), "B", &n), 1);
    EXPECT_EQ(n, -3);
    EXPECT_EQ(var_get_int_trunc(doc(), "B"), -2);
    EXPECT_EQ(var_get_int_trunc(doc(), "NONE"), 0);
    // The default angle is in degrees and is converted like a stored value, so 90 comes back in
    // radians.
    EXPECT_FLOAT_EQ(var_get_angle(doc(), "NONE", 90.0f), 90.0f * 0.01745329f);
    doc()->unit = 25.4f;
    // A stored length is multiplied by the unit, 2.5 * 25.4 = 63.5, but the default is returned
    // unscaled.
    EXPECT_FLOAT_EQ(var_get_length(doc(), "A", 1.0f), 63.5f);
    EXPECT_FLOAT_EQ(var_get_length(doc(), "NONE", 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(var_get_length0(doc(), "NONE"), 0.0f);
    EXPECT_EQ(doc_grain_get(doc()), 90);
}

TEST_F(VarAccessTest, RealFieldFailureGivesPvCode)
{
    var_set_real(doc(), "TCODE", 3.0f);
    float v = 0;
    var_get_real_field(doc(), "TCODE  ", &v);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(v, 3.0f);
    put_cmd("keep me");
    var_get_real_field(doc(), "ABCDE  ", &v);
    // The code is PV followed by the first four characters of the field name, so ABCDE gives
    // PVABCD.
    EXPECT_EQ(code(), "PVABCD");
    EXPECT_EQ(zstate->msgcol, 132);
    EXPECT_EQ(v, 0.0f);
    // Unlike the undefined-variable message, this failure leaves the command text as it was.
    EXPECT_EQ(std::string(zstate->cmdtext.data() + 1, 7), "keep me");
}

TEST_F(VarAccessTest, TextsAreBoundedAndAppendable)
{
    // 4096 characters is the longest text accepted; one more gives UITBUF. Read buffers hold 4097
    // to leave room for the closing null.
    std::string big(4096, 'x');
    EXPECT_EQ(var_set_string(doc(), "T$", big.c_str()), 1);
    std::string too_big(4097, 'x');
    zvarname t = name("T$");
    var_set_string_packed(doc(), &t, true, too_big.c_str(), 4097);
    EXPECT_EQ(code(), "UITBUF");
    msgcode_clear();
    var_set_string(doc(), "S$", "world");
    char buf[4097] = "hello ";
    int end = 0;
    zvarname s = name("S$");
    // Position 7 is 1-based, just after the six characters of "hello ". The end is the last
    // character written, 6 + 5 = 11.
    var_get_string_append(doc(), &s, buf, 7, &end);
    EXPECT_EQ(end, 11);
    EXPECT_EQ(std::string(buf, 11), "hello world");
    // Both bounds are 1-based and inclusive: characters 2 to 4 of abcdef are bcd.
    var_set_substring(doc(), &s, true, "abcdef", 2, 4);
    char out[4097];
    var_get_string(doc(), "S$", out);
    EXPECT_STREQ(out, "bcd");
}

TEST_F(VarAccessTest, RecordMembers)
{
    ASSERT_EQ(var_define(doc(), "TYPES."), 1);
    // This member also gives TYPES. a member index; a record without members has none, as TP3.
    // shows below.
    ASSERT_EQ(var_define(doc(), "TYPES.TP3."), 1);
    zvarindex* types = var_get_record(doc(), "TYPES.");
    ASSERT_NE(types, nullptr);
    record_set_real(doc(), types, "NTYPE  ", 12.0f);
    ASSERT_TRUE(msgcode_ok());
    float v = 0;
    EXPECT_EQ(var_get_real(doc(), "TYPES.NTYPE", &v), 1);
    EXPECT_EQ(v, 12.0f);
    zvarindex* tp3 = record_get_record(doc(), types, "TP3.");
    ASSERT_TRUE(msgcode_ok());
    EXPECT_EQ(tp3, nullptr);  // no member yet: nothing to set through
    record_set_real(doc(), tp3, "TCODE  ", 4.6f);
    EXPECT_EQ(code(), "UIVUND");
    msgcode_clear();
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP3.NAME", 1.0f), 1);
    // The index is fetched again because the earlier pointer was null; it exists only since NAME
    // was set.
    tp3 = record_get_record(doc(), types, "TP3.");
    ASSERT_NE(tp3, nullptr);
    record_set_real(doc(), tp3, "TCODE  ", 4.6f);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_EQ(var_get_real(doc(), "TYPES.TP3.TCODE", &v), 1);
    EXPECT_FLOAT_EQ(v, 4.6f);
    // The short read rounds: 4.6 becomes 5.
    EXPECT_EQ(record_get_short(doc(), tp3, "TCODE"), 5);
    EXPECT_EQ(record_has_real(doc(), types, "NONE"), 0);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(record_get_real_or0(doc(), types, "NTYPE"), 12.0f);
    record_get_real(doc(), types, "TP3.", &v);
    EXPECT_EQ(code(), "UIVTYP");
    msgcode_clear();
    record_get_real(doc(), types, "MISS", &v);
    EXPECT_EQ(code(), "UIVUND");
    msgcode_clear();
    // Putting needs an existing member and fails on MISS, whereas record_set_real above created
    // NTYPE.
    record_put_real(doc(), types, "MISS   ", 1.0f);
    EXPECT_EQ(code(), "UIVUND");
    msgcode_clear();
    record_set_real(doc(), nullptr, "X      ", 1.0f);
    EXPECT_EQ(code(), "UIVUND");
    msgcode_clear();
    record_set_string(doc(), types, "NAME$  ", "box", 3);
    char buf[4097];
    int len = 0;
    EXPECT_EQ(record_get_string_opt(doc(), types, "NAME$", buf, &len), 1);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), "box");
    zvarname member{};
    zvarname types_name = name("TYPES.");
    // Blanks inside the field name are dropped as well as trailing ones, so "F 2" defines F2.
    var_define_member(doc(), &types_name, "F 2    ", &member);
    EXPECT_TRUE(msgcode_ok());
    EXPECT_EQ(var_get_real(doc(), "TYPES.F2", &v), 1);
}

TEST_F(VarAccessTest, DeclaredListedNamesAreDefinedOnce)
{
    zstate->stmt_names[1] = name("A");
    zstate->stmt_names[2] = name("&B");
    // The repeated A must not raise UIVDEF, and the & name in the list is passed over and stays
    // undefined.
    zstate->stmt_names[3] = name("A");
    zstate->stmt_name_count = 3;
    vars_declare_listed(doc());
    EXPECT_TRUE(msgcode_ok());
    float v = 0;
    EXPECT_EQ(var_get_real(doc(), "A", &v), 1);
    EXPECT_EQ(var_get_real(doc(), "&B", &v), 0);
}

TEST_F(VarAccessTest, NoDocumentReadsNothing)
{
    float v = 1;
    EXPECT_EQ(var_get_real(nullptr, "A", &v), 0);
    zvarname a = name("A$");
    char buf[8];
    int len = 0;
    // The packed read reports the missing document with a code, while the read by text name above
    // simply returns 0.
    var_get_string_packed(nullptr, &a, buf, &len);
    EXPECT_EQ(code(), "UWSCUR");
}

}  // namespace
