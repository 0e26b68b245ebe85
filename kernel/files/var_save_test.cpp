// Tests of named variables on save: the value records of part 14 read back
// through the read primitives, long texts split under one name word, member
// counts of records, the tuning record of TUNE, the code page, and the
// old-style tack settings and tack-bridge rule types.

#include "kernel/files/var_save.h"

#include <cmath>

#include "kernel/files/files_test_fixture.h"
#include "kernel/lang/command_tables.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/varname.h"

namespace {

class VarSaveTest : public WsFileTest {
protected:
    struct Rec {
        uint32_t key;
        int kind;      // 0 real, 1 text, 2 record
        float real;
        int count;
        std::string text;
    };

    // Writes the document's variables into a new file and reads part 14 back.
    std::vector<Rec> round_trip(int save_mode = 0, int name_count = 0)
    {
        std::string p = path("vars.kvd");
        zwsfile* ws = create(p, save_mode, WS_DESIGN_PARTS);
        variables_write(doc(), ws, name_count, nullptr);
        EXPECT_EQ(code(), "      ");
        EXPECT_TRUE(ws->var_started || doc()->vars.root == nullptr);
        part_mark(nullptr, WSPART_VARIABLES, 1);
        wsfile_close(&ws);
        std::vector<Rec> out;
        ws = nullptr;
        wsfile_open(p.c_str(), false, nullptr, nullptr, &ws, 0);
        EXPECT_NE(ws, nullptr);
        if (ws == nullptr)
            return out;
        EXPECT_EQ(wsfile_seek_section(ws, nullptr), 1);
        uint32_t key = 0;
        while (wsfile_next_record(&key, ws) == 1) {
            Rec r{key, varname_part_kind(static_cast<int32_t>(key)), 0, 0, {}};
            if (r.kind == VARKIND_STRING) {
                char buf[256];
                int n = 0;
                wsfile_read_text(ws, buf, &n);
                r.text.assign(buf, static_cast<size_t>(n));
            } else if (r.kind == VARKIND_RECORD) {
                int16_t c = 0;
                wsfile_read_short(ws, &c);
                r.count = c;
            } else {
                int32_t bits = 0;
                wsfile_read_long(ws, &bits);
                std::memcpy(&r.real, &bits, 4);
            }
            out.push_back(r);
        }
        EXPECT_EQ(code(), "      ");
        wsfile_close(&ws);
        return out;
    }
    float real(const char* name)
    {
        float v = -1;
        EXPECT_EQ(var_get_real(doc(), name, &v), 1) << name;
        return v;
    }
};

TEST_F(VarSaveTest, LongTextIsSplitUnderOneNameWord)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += static_cast<char>('A' + i % 26);
    ASSERT_EQ(var_set_string(doc(), "LONG$", text.c_str()), 1);
    ASSERT_EQ(var_set_real(doc(), "PI", 3.25f), 1);
    std::vector<Rec> recs = round_trip();
    uint32_t key = varname_key("LONG$");
    std::vector<size_t> sizes;
    std::string joined;
    for (const Rec& r : recs)
        if (r.key == key) {
            sizes.push_back(r.text.size());
            joined += r.text;
        }
    EXPECT_EQ(sizes, (std::vector<size_t>{255, 45}));
    EXPECT_EQ(joined, text);
    bool pi = false;
    for (const Rec& r : recs)
        pi = pi || (r.key == varname_key("PI") && r.real == 3.25f);
    EXPECT_TRUE(pi);
}

TEST_F(VarSaveTest, TinyRealsAreStoredAsZero)
{
    // Every real of the file below 1e-10 in magnitude is stored as 0 (all
    // four bytes zero); 1e-10 itself is kept.
    const struct {
        const char* name;
        float value;
        float stored;
    } cases[] = {
        {"QTINY", 1e-12f, 0.0f},
        {"QNEG", -2.5e-11f, 0.0f},
        {"QMZERO", -0.0f, 0.0f},
        {"QEDGE", 1e-10f, 1e-10f},
        {"QBIG", -3.5f, -3.5f},
    };
    for (const auto& c : cases)
        ASSERT_EQ(var_set_real(doc(), c.name, c.value), 1) << c.name;
    std::vector<Rec> recs = round_trip();
    for (const auto& c : cases) {
        bool seen = false;
        for (const Rec& r : recs)
            if (r.key == varname_key(c.name)) {
                seen = true;
                uint32_t bits = 0, want = 0;
                std::memcpy(&bits, &r.real, 4);
                std::memcpy(&want, &c.stored, 4);
                EXPECT_EQ(bits, want) << c.name;
            }
        EXPECT_TRUE(seen) << c.name;
    }
}

TEST_F(VarSaveTest, RecordCountsCountRecords)
{
    ASSERT_EQ(var_define(doc(), "REC."), 1);
    ASSERT_EQ(var_set_real(doc(), "REC.A", 1.0f), 1);
    ASSERT_EQ(var_set_string(doc(), "REC.T$", std::string(300, 'x').c_str()), 1);
    ASSERT_EQ(var_define(doc(), "REC.S."), 1);
    ASSERT_EQ(var_set_real(doc(), "REC.S.X", 2.0f), 1);
    ASSERT_EQ(var_set_string(doc(), "REC.S.U$", std::string(600, 'y').c_str()), 1);
    std::vector<Rec> recs = round_trip();
    // REC. (4 records: A, T twice, S.), then its members depth first.
    ASSERT_GE(recs.size(), 9u);
    size_t at = 0;
    while (at < recs.size() && recs[at].key != varname_key("REC."))
        ++at;
    ASSERT_LT(at, recs.size());
    EXPECT_EQ(recs[at].count, 4);
    int records_after = 0;
    for (size_t i = at + 1; i < recs.size(); ++i) {
        if (recs[i].key == varname_key("S.")) {
            // X and the three records of U$: a nested record counts the extra
            // records of a long text too, as the reader counts them.
            EXPECT_EQ(recs[i].count, 4);
        }
        ++records_after;
    }
    EXPECT_EQ(records_after, 4 + 4);
    int32_t members = 0, records = 0;
    record_members_count(doc(), var_get_record(doc(), "REC."), 1, &members, &records);
    EXPECT_EQ(members, 3);
    EXPECT_EQ(records, 4);
}

TEST_F(VarSaveTest, TuneWritesOnlyTheTuningRecord)
{
    // Find the record name whose packed word is the tuning record's.
    ASSERT_EQ(var_set_real(doc(), "OTHER", 5.0f), 1);
    zvarslot slot = 0;
    varindex_define(doc(), &doc()->vars.root, static_cast<int32_t>(VARKEY_TUNE_RECORD), &slot);
    ASSERT_NE(slot, 0);
    zvarindex* members = nullptr;
    zvarslot m1 = 0, m2 = 0;
    varindex_define(doc(), &members, static_cast<int32_t>(varname_key("NITEMS")), &m1);
    varindex_define(doc(), &members, static_cast<int32_t>(varname_key("KEEP")), &m2);
    zvarcell c{};
    c.index = members;
    var_slot_set(doc(), slot, c);
    c.real = 7.0f;
    var_slot_set(doc(), m2, c);
    int tune = keyword_find_cstr("TUNE");
    ASSERT_GE(tune, 0);
    zstate->zoptset.set(static_cast<size_t>(tune));
    std::vector<Rec> recs = round_trip();
    zstate->zoptset.reset();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].key, VARKEY_TUNE_RECORD);
    EXPECT_EQ(recs[0].count, 1);
    EXPECT_EQ(recs[1].key, varname_key("KEEP"));
    EXPECT_EQ(recs[1].real, 7.0f);
}

// Save modes 1 to 3 leave the top-level record "BRIF." out unless
// "BRIF.LLIM0" exists; other modes keep it.
TEST_F(VarSaveTest, OlderModesLeaveOutBrifWithoutItsFirstLimit)
{
    ASSERT_EQ(var_define(doc(), "BRIF."), 1);
    ASSERT_EQ(var_set_real(doc(), "BRIF.W", 2.0f), 1);
    ASSERT_EQ(var_set_real(doc(), "KEPT", 1.0f), 1);
    auto has = [](const std::vector<Rec>& recs, const char* name) {
        for (const Rec& r : recs)
            if (r.key == varname_key(name))
                return true;
        return false;
    };
    const struct {
        int mode;
        bool limit;
        bool brif;
    } cases[] = {{1, false, false}, {3, false, false}, {0, false, true}, {4, false, true}, {2, true, true}};
    for (const auto& c : cases) {
        if (c.limit) {
            ASSERT_EQ(var_set_real(doc(), "BRIF.LLIM0", 0.5f), 1);
        }
        std::vector<Rec> recs = round_trip(c.mode);
        EXPECT_EQ(has(recs, "BRIF."), c.brif) << c.mode;
        EXPECT_EQ(has(recs, "W"), c.brif) << c.mode;
        EXPECT_TRUE(has(recs, "KEPT")) << c.mode;
    }
}

// Names given with the save: only the variable or record of the first one.
TEST_F(VarSaveTest, NamedSaveWritesOnlyTheFirstName)
{
    ASSERT_EQ(var_set_real(doc(), "QA", 1.0f), 1);
    ASSERT_EQ(var_define(doc(), "REC."), 1);
    ASSERT_EQ(var_set_real(doc(), "REC.X", 2.0f), 1);
    ASSERT_EQ(var_set_string(doc(), "REC.T$", "ab"), 1);
    ASSERT_EQ(var_set_real(doc(), "QB", 3.0f), 1);
    auto names = [](const char* first, const char* second) {
        int len = 0;
        zvarname n{};
        EXPECT_TRUE(varname_parse_plain(first, &n, &len));
        zstate->stmt_names[1] = n;
        EXPECT_TRUE(varname_parse_plain(second, &n, &len));
        zstate->stmt_names[2] = n;
    };
    names("REC.", "QA");
    std::vector<Rec> recs = round_trip(0, 2);
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].key, varname_key("REC."));
    EXPECT_EQ(recs[0].count, 2);
    names("QB", "QA");
    recs = round_trip(0, 2);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].key, varname_key("QB"));
    EXPECT_EQ(recs[0].real, 3.0f);
}

TEST_F(VarSaveTest, CodePageIsStored)
{
    codepage_store(doc());
    EXPECT_EQ(real("TYPES.CODEPG"), 1252.0f);
    EXPECT_TRUE(var_exists(doc(), "TYPES.NTYPE"));
}

TEST_F(VarSaveTest, OldTackSettingsComeAndGo)
{
    // Without the record TACK. nothing is added.
    tack_vars_add(doc());
    EXPECT_FALSE(var_exists(doc(), "DIE.TAK.TWID"));
    doc()->unit = 25.4f;
    ASSERT_EQ(var_define(doc(), "TACK."), 1);
    tack_vars_add(doc());
    EXPECT_FLOAT_EQ(real("DIE.TAK.TWID"), 0.046875f);
    EXPECT_FLOAT_EQ(real("DIE.TKDIS"), 10.0f);
    EXPECT_FLOAT_EQ(real("DIE.TAK.LOFF"), 0.0f);
    EXPECT_FLOAT_EQ(real("SEP.DEF.TACK.ROFF"), 0.046875f);
    EXPECT_FLOAT_EQ(real("FSTR.WOOD.TKDIS"), 10.0f);
    tack_vars_remove(doc());
    for (const char* gone : {"DIE.TAK.", "FSTR.TAK.", "MSTRP.TAK.", "SEP.DEF.TACK.", "OTHER.TAK.", "DIE.TKDIS",
                             "MSTRP.TKDIS", "SEP.DEF.TACKOT", "FSTR.TACK.IND", "FSTR.TACK.OUTD", "FSTR.WOOD.TKDIS"})
        EXPECT_FALSE(var_exists(doc(), gone)) << gone;
}

// The settings go again as they came: what the document held under those
// names before keeps its value, what the save made (the records on the way
// included) is deleted. The upgrade's call without a save deletes the
// old-style settings themselves.
TEST_F(VarSaveTest, OldTackSettingsLeaveTheDocumentAsItWas)
{
    ASSERT_EQ(var_define(doc(), "TACK."), 1);
    ASSERT_EQ(var_define(doc(), "DIE."), 1);
    ASSERT_EQ(var_set_real(doc(), "DIE.TKDIS", 5.0f), 1);
    ASSERT_EQ(var_set_real(doc(), "DIE.OWN", 7.0f), 1);
    tack_vars_add(doc());
    EXPECT_FLOAT_EQ(real("DIE.TKDIS"), 254.0f);
    EXPECT_TRUE(var_exists(doc(), "FSTR.WOOD."));
    tack_vars_remove(doc());
    EXPECT_EQ(code(), "      ");
    EXPECT_FLOAT_EQ(real("DIE.TKDIS"), 5.0f);
    EXPECT_FLOAT_EQ(real("DIE.OWN"), 7.0f);
    EXPECT_TRUE(var_exists(doc(), "TACK."));
    for (const char* gone : {"DIE.TAK.", "FSTR.", "MSTRP.", "OTHER.", "SEP."})
        EXPECT_FALSE(var_exists(doc(), gone)) << gone;
    // Without a save before it: the old-style names are deleted.
    tack_vars_remove(doc());
    EXPECT_FALSE(var_exists(doc(), "DIE.TKDIS"));
    EXPECT_TRUE(var_exists(doc(), "DIE.OWN"));
}

TEST_F(VarSaveTest, TackBridgeTypesAreSharedAndRemoved)
{
    codepage_store(doc());
    ASSERT_EQ(var_set_real(doc(), "TYPES.NTYPE", 1.0f), 1);
    ASSERT_EQ(var_define(doc(), "TYPES.TP1."), 1);
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.GENTP", 1.0f), 1);
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.TCODE", 45.0f), 1);
    zwsfile* ws = wsfile_take();
    zlineitem line{};
    line.kind = TLINE;
    line.type = 1;
    zbridgework w{};
    w.kind = 3;
    w.count = 1;
    w.side = 13;  // tens 1, type 3
    w.width = 2.0f;
    int first = tack_bridge_type_find(doc(), &w, ws, &line);
    int again = tack_bridge_type_find(doc(), &w, ws, &line);
    EXPECT_EQ(first, 46);
    EXPECT_EQ(again, 46);
    EXPECT_FLOAT_EQ(real("TYPES.TP2.WIDTH"), -2.0f);
    EXPECT_FLOAT_EQ(real("TYPES.TP2.TACKR"), 2.0f);
    EXPECT_FLOAT_EQ(real("TYPES.NTYPE"), 2.0f);
    line.type = 50;  // a user code keeps its type
    EXPECT_EQ(tack_bridge_type_find(doc(), &w, ws, &line), 50);
    tack_bridge_types_remove(doc(), ws);
    EXPECT_FALSE(var_exists(doc(), "TYPES.TP2."));
    EXPECT_FLOAT_EQ(real("TYPES.NTYPE"), 1.0f);
    wsfile_give_back(ws);
}

TEST_F(VarSaveTest, OverlaysShownAreStored)
{
    doc()->root = section_node_new("");
    for (int line : {100, 300, 10200}) {
        zitemtree* n = itemtree_node_new();
        section_name_insert(n, "OV", line, doc()->root);
    }
    zitem* l = nullptr;
    item_new(&l, TLINE);
    l->line = 200;
    item_as_line(l)->seg.radius = -1.0f;
    itemtree_insert_item(doc(), &l, doc()->root);
    current_view_set(nullptr);
    overlays_on_store(doc());
    char text[4097];
    ASSERT_EQ(var_get_string(doc(), "STATE.OVSON$", text), 1);
    EXPECT_STREQ(text, "1 3");
    itemtree_free(&doc()->root);
}

TEST_F(VarSaveTest, RecordsAcrossBlocksSkipThePadding)
{
    // Texts of 250 bytes leave gaps at the block ends that the reader skips.
    char name[16];
    for (int i = 0; i < 40; ++i) {
        std::snprintf(name, sizeof name, "T%d$", i);
        ASSERT_EQ(var_set_string(doc(), name, std::string(250, static_cast<char>('a' + i % 26)).c_str()), 1);
        std::snprintf(name, sizeof name, "R%d", i);
        ASSERT_EQ(var_set_real(doc(), name, static_cast<float>(i)), 1);
    }
    std::vector<Rec> recs = round_trip();
    ASSERT_EQ(recs.size(), 80u);
    for (const Rec& r : recs)
        if (r.kind == VARKIND_STRING) {
            EXPECT_EQ(r.text.size(), 250u);
        }
}

}  // namespace

namespace {

// Rule type entries whose numbers lie far beyond an int (a TCODE or GENTP of
// 4e9, an entry without its TCODE) are compared and counted as numbers, never
// converted as they stand: they match nothing, and the type made after them
// takes the next code above the largest one that fits a rule type.
TEST_F(VarSaveTest, TackBridgeTypesBesideCodesFarOutOfRange)
{
    codepage_store(doc());
    ASSERT_EQ(var_set_real(doc(), "TYPES.NTYPE", 3.0f), 1);
    const struct {
        const char* gentp;
        const char* tcode;
        float g, t;
    } entries[] = {{"TYPES.TP1.GENTP", "TYPES.TP1.TCODE", 4.0e9f, 4.0e9f},
                   {"TYPES.TP2.GENTP", "TYPES.TP2.TCODE", 1.0f, -4.0e9f},
                   {"TYPES.TP3.GENTP", nullptr, 1.0f, 0.0f}};
    for (const auto& e : entries) {
        ASSERT_EQ(var_define(doc(), std::string(e.gentp, 10).c_str()), 1);
        ASSERT_EQ(var_set_real(doc(), e.gentp, e.g), 1);
        if (e.tcode != nullptr) {
            ASSERT_EQ(var_set_real(doc(), e.tcode, e.t), 1);
        }
    }
    zwsfile* ws = wsfile_take();
    zlineitem line{};
    line.kind = TLINE;
    line.type = 1;
    zbridgework w{};
    w.kind = 3;
    w.count = 1;
    w.side = 3;
    w.width = 2.0f;
    EXPECT_EQ(tack_bridge_type_find(doc(), &w, ws, &line), 41);
    EXPECT_EQ(code(), "      ");
    EXPECT_FLOAT_EQ(real("TYPES.TP4.TCODE"), 41.0f);
    tack_bridge_types_remove(doc(), ws);
    EXPECT_FALSE(var_exists(doc(), "TYPES.TP4."));
    EXPECT_FLOAT_EQ(real("TYPES.NTYPE"), 3.0f);
    // With the largest code a rule type holds taken, no code is left.
    ASSERT_EQ(var_set_real(doc(), "TYPES.TP1.TCODE", 32767.0f), 1);
    EXPECT_EQ(tack_bridge_type_find(doc(), &w, ws, &line), 1);
    EXPECT_EQ(code(), "UILSPA");
    msgcode_clear();
    EXPECT_FALSE(var_exists(doc(), "TYPES.TP4."));
    wsfile_give_back(ws);
}

}  // namespace

namespace {

// The old-style settings of a document in millimetres with its own tack
// settings: die tacks of width 0.5, type 2, on one side; stripping tacks of
// width 0.25, type 1, on no side; no inner distance of its own.
TEST_F(VarSaveTest, OldTackSettingsFromTheDocumentsOwn)
{
    doc()->unit = 1.0f;
    for (const char* r : {"TACK.", "TACK.DIE.", "TACK.STRIP.", "TACK.STRIP.INTR.", "TACK.STRIP.EXTR."})
        ASSERT_EQ(var_define(doc(), r), 1) << r;
    const struct {
        const char* name;
        float value;
    } given[] = {{"TACK.DIE.TWID", 0.5f},          {"TACK.DIE.TYPE", 2.0f},         {"TACK.DIE.SIDE", 1.0f},
                 {"TACK.DIE.TKDIS", 7.0f},         {"TACK.STRIP.EXTR.TKDIS", 3.0f}, {"TACK.STRIP.INTR.TWID", 0.25f},
                 {"TACK.STRIP.INTR.TYPE", 1.0f},   {"TACK.STRIP.INTR.SIDE", 0.0f}};
    for (const auto& g : given)
        ASSERT_EQ(var_set_real(doc(), g.name, g.value), 1) << g.name;
    tack_vars_add(doc());
    // Type 2: the bridge is the tack width widened by 30 degrees on both sides.
    const float bwid = 0.5f + 2.0f * 0.5f * 0.57735027f;
    const struct {
        const char* name;
        float want;
    } cases[] = {{"DIE.TKDIS", 7.0f},          {"FSTR.TACK.IND", 254.0f},  {"FSTR.TACK.OUTD", 3.0f},
                 {"FSTR.WOOD.TKDIS", 3.0f},    {"MSTRP.TKDIS", 3.0f},      {"SEP.DEF.TACKOT", 3.0f},
                 {"DIE.TAK.TWID", 0.5f},       {"DIE.TAK.BWID", bwid},     {"DIE.TAK.ROFF", 0.5f},
                 {"DIE.TAK.LOFF", 0.5f},       {"MSTRP.TAK.TWID", 0.25f},  {"FSTR.TAK.BWID", 0.25f},
                 {"OTHER.TAK.ROFF", 0.25f},    {"SEP.DEF.TACK.LOFF", 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(real(c.name), c.want, 1e-5f) << c.name;
    tack_vars_remove(doc());
    EXPECT_FALSE(var_exists(doc(), "DIE."));
    EXPECT_FLOAT_EQ(real("TACK.DIE.TWID"), 0.5f);
}

// Tack types far beyond any type (and below any) are taken as the numbers
// they are: the widest bridge of the largest types, the tack width itself for
// the smallest. The save goes on.
TEST_F(VarSaveTest, OldTackSettingsWithTypesFarOutOfRange)
{
    doc()->unit = 1.0f;
    for (const char* r : {"TACK.", "TACK.DIE.", "TACK.STRIP.", "TACK.STRIP.INTR."})
        ASSERT_EQ(var_define(doc(), r), 1) << r;
    ASSERT_EQ(var_set_real(doc(), "TACK.DIE.TWID", 1.0f), 1);
    ASSERT_EQ(var_set_real(doc(), "TACK.DIE.TYPE", 1e30f), 1);
    ASSERT_EQ(var_set_real(doc(), "TACK.STRIP.INTR.TWID", 2.0f), 1);
    ASSERT_EQ(var_set_real(doc(), "TACK.STRIP.INTR.TYPE", -3e9f), 1);
    tack_vars_add(doc());
    EXPECT_EQ(code(), "      ");
    EXPECT_FLOAT_EQ(real("DIE.TAK.BWID"), 3.0f);
    EXPECT_FLOAT_EQ(real("MSTRP.TAK.BWID"), 2.0f);
    tack_vars_remove(doc());
}

// Rule type entries are matched within 0.005 on each number, and the three
// forms of a tack code other than one-sided: type 0, two-sided, beyond 29.
TEST_F(VarSaveTest, TackBridgeTypesMatchWithinTheirTolerance)
{
    codepage_store(doc());
    ASSERT_EQ(var_set_real(doc(), "TYPES.NTYPE", 3.0f), 1);
    // width, tack bridge, left, right of each entry; tcode 50, 51, 52.
    const struct {
        float width, br, left, right;
    } entries[] = {{2.004f, 6.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 0.0f, 0.0f}, {3.0f, 9.0f, 3.0f, 3.006f}};
    char name[40];
    for (int i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof name, "TYPES.TP%d.", i + 1);
        ASSERT_EQ(var_define(doc(), name), 1);
        const char* fields[] = {"GENTP", "WIDTH", "TACKBR", "TACKL", "TACKR", "TCODE"};
        const float values[] = {1.0f, entries[i].width, entries[i].br, entries[i].left, entries[i].right,
                                static_cast<float>(50 + i)};
        for (int f = 0; f < 6; ++f) {
            std::snprintf(name, sizeof name, "TYPES.TP%d.%s", i + 1, fields[f]);
            ASSERT_EQ(var_set_real(doc(), name, values[f]), 1) << name;
        }
    }
    zwsfile* ws = wsfile_take();
    zlineitem line{};
    line.kind = TLINE;
    line.type = 1;
    zbridgework w{};
    w.kind = 3;
    w.count = 1;
    const struct {
        int tack;
        float width;
        int want;
    } cases[] = {
        {23, 2.0f, 50},  // tens 2: width w, left 0, right w; 0.004 off matches
        {0, 1.0f, 51},   // type 0: width w, no offsets, bridge w
        {33, 3.0f, 53},  // beyond 29: w on both sides; a right 0.006 off does not match
    };
    for (const auto& c : cases) {
        w.side = static_cast<int16_t>(c.tack);
        w.width = c.width;
        EXPECT_EQ(tack_bridge_type_find(doc(), &w, ws, &line), c.want) << c.tack;
    }
    EXPECT_FLOAT_EQ(real("TYPES.TP4.TACKL"), 3.0f);
    EXPECT_FLOAT_EQ(real("TYPES.TP4.TACKR"), 3.0f);
    EXPECT_FLOAT_EQ(real("TYPES.TP4.TACKBR"), 9.0f);
    EXPECT_FLOAT_EQ(real("TYPES.NTYPE"), 4.0f);
    char text[64];
    ASSERT_EQ(var_get_string(doc(), "TYPES.TP4.NAME$", text), 1);
    EXPECT_STREQ(text, "Tack bridge 53");
    tack_bridge_types_remove(doc(), ws);
    EXPECT_FALSE(var_exists(doc(), "TYPES.TP4."));
    EXPECT_FLOAT_EQ(real("TYPES.NTYPE"), 3.0f);
    wsfile_give_back(ws);
}

}  // namespace

namespace {

// TUNE decides before the names given with the save: with both, only the
// tuning record is written, as with TUNE alone.
TEST_F(VarSaveTest, TuneComesBeforeTheNamesGiven)
{
    codepage_store(doc());
    ASSERT_EQ(var_define(doc(), "REC."), 1);
    ASSERT_EQ(var_set_real(doc(), "REC.X", 2.0f), 1);
    int len = 0;
    zvarname n{};
    ASSERT_TRUE(varname_parse_plain("REC.", &n, &len));
    zstate->stmt_names[1] = n;
    int tune = keyword_find_cstr("TUNE");
    ASSERT_GE(tune, 0);
    zstate->zoptset.set(static_cast<size_t>(tune));
    std::vector<Rec> recs = round_trip(0, 1);
    zstate->zoptset.reset();
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].key, VARKEY_TUNE_RECORD);
    for (const Rec& r : recs) {
        EXPECT_NE(r.key, varname_key("REC.")) << "the named record";
        EXPECT_NE(r.key, varname_key("X")) << "a member of the named record";
    }
}

}  // namespace

namespace {

// In save modes 1 to 3 the record "BRIF." without "BRIF.LLIM0" is left out
// also when the save names it; other modes, or with the limit, write it.
TEST_F(VarSaveTest, OlderModesLeaveOutBrifNamedWithTheSave)
{
    ASSERT_EQ(var_define(doc(), "BRIF."), 1);
    ASSERT_EQ(var_set_real(doc(), "BRIF.W", 2.0f), 1);
    int len = 0;
    zvarname n{};
    ASSERT_TRUE(varname_parse_plain("BRIF.", &n, &len));
    zstate->stmt_names[1] = n;
    // Mode 2 without the limit: no record is written at all.
    zwsfile* ws = create(path("brif.kvd"), 2, WS_DESIGN_PARTS);
    variables_write(doc(), ws, 1, nullptr);
    EXPECT_EQ(code(), "      ");
    EXPECT_FALSE(ws->var_started);
    wsfile_close(&ws);
    const struct {
        int mode;
        bool limit;
        size_t records;
    } cases[] = {{0, false, 2}, {5, false, 2}, {1, true, 3}};
    for (const auto& c : cases) {
        if (c.limit) {
            ASSERT_EQ(var_set_real(doc(), "BRIF.LLIM0", 0.5f), 1);
        }
        std::vector<Rec> recs = round_trip(c.mode, 1);
        EXPECT_EQ(recs.size(), c.records) << c.mode;
    }
}

}  // namespace
