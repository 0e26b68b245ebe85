// Tests of the workspace restore: a design of every item kind saved and
// restored equal, the line numbering and attribute rules of the reader,
// bridge-pattern repairs, variables, one stored section, and damaged files.

#include "kernel/files/restore.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "kernel/core/bridge_pattern.h"
#include "kernel/files/embedded.h"
#include "kernel/files/var_save.h"
#include "kernel/files/open_file.h"
#include "kernel/files/record_stream.h"
#include "kernel/files/ref_files.h"
#include "kernel/files/save.h"
#include "kernel/files/strip_convert_hooks.h"
#include "kernel/files/ws_io_fixture.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/model/placed_list.h"
#include "kernel/lang/command_tables.h"
#include "kernel/model/extent.h"
#include "kernel/model/image_record.h"
#include "kernel/model/undo_records.h"
#include "kernel/ruletypes/dim_text.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/ruletype_vars.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/block_file.h"

namespace {

class RestoreTest : public WsIoTest {
protected:
    // Saves a document under its own name.
    void save(zdoc_tag* d)
    {
        zstate->zoptset.reset();
        workspace_save(d, 0, true, 1, 0, nullptr, nullptr, nullptr, false);
        ASSERT_EQ(code(), "      ");
    }
    // Opens a file into a new document.
    zdoc_tag* open(const char* name, int* status = nullptr, char* message = nullptr)
    {
        zdoc_tag* d = new_doc("");
        zrestorereq req;
        static char text[RESTORE_MESSAGE_LEN];
        req.message = message != nullptr ? message : text;
        req.status = status;
        req.rebuild = true;
        file_open_by_name(d, name, req);
        return d;
    }
    // Makes a placed design's document an open, empty design.
    static void design_start(zdoc_tag* d)
    {
        d->root = section_node_new("");
        d->open = d->in_use = 1;
        d->kind = DOC_DESIGN;
        itemref_init(d, d->root, &d->pos);
    }
};

TEST_F(RestoreTest, DesignOfEveryKindRestoresEqualAndSavesTheSameBytes)
{
    build_design(doc_);
    const int clear = command_find("CLEAR     "), make = command_find("NEW       "), old = command_find("OLD       ");
    log_line(doc_, "CLEar", clear, true);
    log_line(doc_, "NEW A", make, true);
    log_line(doc_, "OLD :A", old, false);
    save(doc_);
    auto first = read_bytes(path("MAIN.KVD"));
    ASSERT_FALSE(first.empty());

    int status = 0;
    zdoc_tag* back = open("MAIN.KVD", &status);
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(describe(back->root), describe(doc_->root));
    EXPECT_EQ(vars_of(back), vars_of(doc_));
    EXPECT_EQ(back->format_code, DOCFMT_WORKSPACE);
    EXPECT_EQ(back->open, 1);

    // The log comes back as steps: one line, then two.
    zundostep* newest = back->journal.undo;
    ASSERT_NE(newest, nullptr);
    ASSERT_NE(newest->next, nullptr);
    EXPECT_EQ(newest->entries->command, old);
    EXPECT_EQ(newest->entries->next->command, make);
    EXPECT_EQ(newest->next->entries->command, clear);

    // The second save of the restored design writes the same bytes.
    std::remove(path("MAIN.KVD").c_str());
    std::strcpy(back->name, "MAIN.KVD");
    save(back);
    EXPECT_EQ(read_bytes(path("MAIN.KVD")), first);
}

TEST_F(RestoreTest, StrippingBoardConversionRunsAfterTheUpgradeAndTheOpenGoesOn)
{
    build_design(doc_);
    save(doc_);
    // Both conversions run, in order, on the restored tree; a code one of
    // them leaves does not fail the open.
    static std::string calls;
    calls.clear();
    const zstrip_convert_hooks kept = strip_convert_hooks;
    strip_convert_hooks.fstrip = [](zdoc_tag* d) {
        calls += d->root != nullptr ? "F" : "f";
        msgcode_set("UILSPA");
        return false;
    };
    strip_convert_hooks.mstrip = [](zdoc_tag* d) {
        calls += d->root != nullptr ? "M" : "m";
        return false;
    };
    zdoc_tag* back = open("MAIN.KVD");
    strip_convert_hooks = kept;
    EXPECT_EQ(calls, "FM");
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(back->open, 1);
    EXPECT_EQ(describe(back->root), describe(doc_->root));
}

TEST_F(RestoreTest, PlacedDesignsAreReadFromTheirOwnFiles)
{
    zdoc_tag* part = new_doc("PART.KVD");
    insert(part, part->root, line(100, 1, 0, 0, 10, 0));
    save(part);
    add_placed(doc_, doc_->root, "P1", 100, "PART.KVD", {5.0f, 6.0f, 0.0f, -1.0f, 1.0f, 0.0f});
    add_placed(doc_, doc_->root, "P2", 200, "PART.KVD", {50.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f});
    save(doc_);

    zdoc_tag* back = open("MAIN.KVD");
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(describe(back->root), describe(doc_->root));
    ASSERT_NE(back->next, nullptr);
    EXPECT_STREQ(back->next->name, "PART.KVD");
    EXPECT_EQ(describe(back->next->root), describe(part->root));
    EXPECT_EQ(back->next->next, nullptr);
}

// A layout saved with its placed designs in its own file: a placed design
// that places another design reads that one's name from its include names,
// so the nested design opens too, and the file saves again byte for byte.
TEST_F(RestoreTest, NestedPlacedDesignsOpenFromTheLayoutsOwnFile)
{
    add_placed(doc_, doc_->root, "PA", 100, "A.KVD", {5.0f, 6.0f, 0.0f, -1.0f, 1.0f, 0.0f});
    insert(doc_, doc_->root, line(200, 1, 0, 0, 100, 0));
    zdoc_tag* a = doc_find_by_name(doc_, "A.KVD");
    ASSERT_NE(a, nullptr);
    design_start(a);
    insert(a, a->root, line(100, 1, 0, 0, 10, 0));
    add_placed(a, a->root, "PB", 200, "B.KVD", {50.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f});
    zdoc_tag* b = doc_find_by_name(doc_, "B.KVD");
    ASSERT_NE(b, nullptr);
    design_start(b);
    insert(b, b->root, line(100, 2, 0, 0, 20, 0));
    insert(b, b->root, arc(200, 2, 20, 10, 10, -1.5707964f, 1.0f));
    insert(b, b->root, text(300, "Nested", 3, 4));
    msgcode_clear();
    itemtree_refresh_embed_boxes(doc_->root);

    zstate->zoptset.reset();
    document_write(nullptr, 0, 1, true, true, false);
    ASSERT_EQ(code(), "      ");
    auto first = read_bytes(path("MAIN.KVD"));
    ASSERT_FALSE(first.empty());
    struct stat st;
    ASSERT_NE(::stat(path("A.KVD").c_str(), &st), 0);
    ASSERT_NE(::stat(path("B.KVD").c_str(), &st), 0);
    // A seed of the restore fuzz target, written into $KVD_FUZZ_SEEDS.
    if (const char* seeds = std::getenv("KVD_FUZZ_SEEDS"))
        write_bytes(std::string(seeds) + "/nested_layout.kvd", first);

    int status = 0;
    char message[RESTORE_MESSAGE_LEN];
    zdoc_tag* back = open("MAIN.KVD", &status, message);
    ASSERT_EQ(code(), "      ");
    EXPECT_STREQ(message, "");
    EXPECT_NE(status, RESTORE_REFS_FAILED);
    EXPECT_EQ(back->embedded_oneups, 1);
    EXPECT_EQ(describe(back->root), describe(doc_->root));
    zdoc_tag* back_a = doc_find_by_name(back, "A.KVD");
    zdoc_tag* back_b = doc_find_by_name(back, "B.KVD");
    ASSERT_NE(back_a, nullptr);
    ASSERT_NE(back_b, nullptr);
    ASSERT_NE(back_a->root, nullptr);
    ASSERT_NE(back_b->root, nullptr);
    EXPECT_EQ(describe(back_a->root), describe(a->root));
    EXPECT_EQ(describe(back_b->root), describe(b->root));
    EXPECT_EQ(describe(back_b->root).size(), 3u);

    // Saved again with its placed designs: the same bytes.
    std::remove(path("MAIN.KVD").c_str());
    std::strcpy(back->name, "MAIN.KVD");
    current_doc_set(back);
    zstate->zoptset.reset();
    document_write(nullptr, 0, 1, true, true, false);
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(read_bytes(path("MAIN.KVD")), first);
}

// Designs on the kernel's list are saved after their layout (saved without
// embedding), each to its own file with the side its placement gives it; the
// list is empty afterwards. While the list waits, saving a section is refused.
TEST_F(RestoreTest, PlacedDesignsOfTheKernelsListSaveWithTheirSide)
{
    zitemtree* l1 = add_section(doc_, doc_->root, "L1", 100);
    add_placed(doc_, l1, "N1", 100, "A.KVD", {0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f});
    zdoc_tag* a = doc_find_by_name(doc_, "A.KVD");
    ASSERT_NE(a, nullptr);
    design_start(a);
    insert(a, a->root, line(100, 1, 0, 0, 10, 0));
    var_set_real(doc_, "SIDE", 1.0f);
    msgcode_clear();
    placed_list_add(a);

    zstate->zoptset.reset();
    document_write(nullptr, 0, 1, true, false, false);
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(*placed_list(), nullptr);
    zdoc_tag* back = open("A.KVD");
    ASSERT_EQ(code(), "      ");
    float side = 0.0f;
    EXPECT_TRUE(var_get_real(back, "SIDE", &side));
    EXPECT_EQ(side, -1.0f);
    msgcode_clear();

    placed_list_add(a);
    char result[7] = "??????";
    command_run_entry("SAVe SECtion :L1", result);
    EXPECT_EQ(std::string(result, 6), "UIKCON");
    placed_list_free(placed_list());
}

TEST_F(RestoreTest, FailingReferencedDesignsAreNamedAndTheMainDesignOpens)
{
    add_placed(doc_, doc_->root, "P1", 100, "ONE.KVD", {0, 0, 1, 0, 0, 1});
    add_placed(doc_, doc_->root, "P2", 200, "TWO.KVD", {0, 0, 1, 0, 0, 1});
    add_placed(doc_, doc_->root, "P3", 300, "THREE.KVD", {0, 0, 1, 0, 0, 1});
    save(doc_);
    int status = 0;
    char message[RESTORE_MESSAGE_LEN];
    zdoc_tag* back = open("MAIN.KVD", &status, message);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(status, RESTORE_REFS_FAILED);
    EXPECT_STREQ(message, "ONE.KVD\tTWO.KVD\tTHREE.KVD");
    EXPECT_EQ(back->open, 1);
    EXPECT_EQ(describe(back->root).size(), 3u);
}

// A restore asked for one stored section reads that section only, nested
// sections below it included; a path the file does not hold is "USNNOT"
// and leaves the document without a tree.
TEST_F(RestoreTest, ASectionPathRestoresThatSectionOnly)
{
    insert(doc_, doc_->root, line(100, 1, 0, 0, 5, 0));
    zitemtree* a = add_section(doc_, doc_->root, "A", 200);
    insert(doc_, a, line(100, 1, 0, 0, 10, 0));
    zitemtree* b = add_section(doc_, doc_->root, "B", 300);
    insert(doc_, b, line(100, 2, 0, 0, 20, 0));
    zitemtree* c = add_section(doc_, b, "C", 200);
    insert(doc_, c, line(100, 3, 0, 0, 30, 0));
    insert(doc_, c, line(200, 3, 30, 0, 30, 30));
    save(doc_);

    const struct {
        const char* path;
        const zitemtree* expect;
    } cases[] = {{":B", b}, {":B:C", c}, {":A", a}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        zdoc_tag* back = new_doc("");
        zrestorereq req;
        static char text[RESTORE_MESSAGE_LEN];
        req.message = text;
        req.section = k.path;
        file_open_by_name(back, "MAIN.KVD", req);
        ASSERT_EQ(code(), "      ");
        ASSERT_NE(back->root, nullptr);
        EXPECT_EQ(describe(back->root), describe(k.expect));
    }

    zdoc_tag* none = new_doc("");
    zrestorereq req;
    static char text[RESTORE_MESSAGE_LEN];
    req.message = text;
    req.section = ":ZZ";
    file_open_by_name(none, "MAIN.KVD", req);
    EXPECT_EQ(code(), "USNNOT");
    EXPECT_EQ(none->root, nullptr);
    msgcode_clear();
}

// The designs a layout stores in its own file come into its chain in the
// order of the file's list; a listed design not yet in the chain is added.
// A list of one entry leaves the chain as it is.
TEST_F(RestoreTest, TheChainTakesTheOrderOfTheEmbeddedList)
{
    zdoc_tag* main = new_doc("LAY.KVD");
    for (const char* n : {"X.KVD", "Y.KVD", "Z.KVD"})
        ASSERT_NE(doc_open_named(main, n), nullptr);
    auto order = [&] {
        std::string out;
        for (zdoc_tag* d = main->next; d != nullptr; d = d->next)
            out += std::string(d->name) + " ";
        return out;
    };
    zembedlist list;
    embedlist_init(&list, "LAY.KVD");
    zwsdirentry entries[4]{};
    const char* names[] = {"Z.KVD", "X.KVD", "Y.KVD", "N.KVD"};
    for (int i = 0; i < 4; ++i)
        std::strcpy(entries[i].name.data(), names[i]);
    list.dir.entries = entries;

    list.dir.count = 1;
    doc_chain_order_by_list(main, &list);
    EXPECT_EQ(order(), "X.KVD Y.KVD Z.KVD ");

    list.dir.count = 4;
    doc_chain_order_by_list(main, &list);
    EXPECT_EQ(order(), "Z.KVD X.KVD Y.KVD N.KVD ");
    EXPECT_EQ(doc_chain_count(main), 5);
    for (zdoc_tag* d = main; d != nullptr; d = d->next)
        EXPECT_EQ(d->order_key, 0) << d->name;
    list.dir.entries = nullptr;
}

// The level-5 section upgrade runs for files whose writer version is 10012
// or less, not from 10013 on: the fixed die's square of rule type 95 becomes
// type 175 only in the first.
TEST_F(RestoreTest, TheLevelFiveUpgradeStopsAtWriterVersion10013)
{
    const struct {
        int version;
        int type;
    } cases[] = {{10012, 175}, {10013, 95}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        zdoc_tag* d = new_doc("MAIN.KVD");
        zitemtree* l1 = add_section(d, d->root, "L1", 100);
        zitemtree* f = add_section(d, l1, "FSTRIP", 100);
        zitemtree* so = add_section(d, f, "STRIPOUT", 100);
        zitemtree* die = add_section(d, so, "DIE", 100);
        zitemtree* fixed = add_section(d, die, "FIXED", 100);
        insert(d, fixed, line(100, 95, 0, 0, 10, 0));
        insert(d, fixed, line(200, 95, 10, 0, 10, 10));
        insert(d, fixed, line(300, 95, 10, 10, 0, 10));
        insert(d, fixed, line(400, 95, 0, 10, 0, 0));
        save(d);
        auto bytes = read_bytes(path("MAIN.KVD"));
        ASSERT_GT(bytes.size(), 12u);
        bytes[10] = static_cast<uint8_t>(c.version >> 8);
        bytes[11] = static_cast<uint8_t>(c.version & 0xff);
        write_bytes(path("MAIN.KVD"), bytes);
        zdoc_tag* back = open("MAIN.KVD");
        ASSERT_EQ(code(), "      ");
        ASSERT_NE(back->root, nullptr);
        const std::vector<std::string> rows = describe(back->root);
        int seen = 0;
        for (const std::string& row : rows)
            if (row.find("type " + std::to_string(c.type) + " ") != std::string::npos)
                ++seen;
        EXPECT_EQ(seen, 4) << ::testing::PrintToString(rows);
    }
}

// Files of some older writers laid bridged rules out with end lands that no
// longer fit: a line of a plain rule 6/2 with land 1 that is 15.996 long
// leaves an end land 0.002 short. The open names the rule (status 9) for
// writer versions 10003 to 10006 always, and for 9608 to 9611 only with the
// rebuild while the status is still 0; just outside either range it does not.
TEST_F(RestoreTest, TheLandCheckOfOlderWritersNamesAMisfitRuleOnlyInItsVersions)
{
    const struct {
        int version;
        bool rebuild;
        bool named;
    } cases[] = {{10002, false, false}, {10003, false, true}, {10006, false, true}, {10007, false, false},
                 {10003, true, true},   {9607, true, false},  {9608, true, true},   {9611, true, true},
                 {9612, true, false},   {9608, false, false}, {9611, false, false}};
    zdoc_tag* d = new_doc("MAIN.KVD");
    ASSERT_EQ(ruletype_define(d, "Cut 6/2", "", 1, "6 2 1 0 0", "0 0", "23.8 0 0 0", "", "", -1), 41);
    ASSERT_EQ(var_set_real(d, "TYPES.TP1.RULHT", 23.8f), 1);
    insert(d, d->root, line(100, 41, 0, 0, 15.996f, 0));
    save(d);
    const auto saved = read_bytes(path("MAIN.KVD"));
    ASSERT_GT(saved.size(), 12u);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.version << (c.rebuild ? " with rebuild" : ""));
        auto bytes = saved;
        bytes[10] = static_cast<uint8_t>(c.version >> 8);
        bytes[11] = static_cast<uint8_t>(c.version & 0xff);
        write_bytes(path("MAIN.KVD"), bytes);
        zdoc_tag* back = new_doc("");
        zrestorereq req;
        char message[RESTORE_MESSAGE_LEN] = "";
        int status = 0;
        req.message = message;
        req.status = &status;
        req.rebuild = c.rebuild;
        file_open_by_name(back, "MAIN.KVD", req);
        ASSERT_EQ(code(), "      ");
        ASSERT_NE(back->root, nullptr);
        EXPECT_EQ(status, c.named ? RESTORE_PATTERN_MISFIT : 0);
        EXPECT_STREQ(message, c.named ? "Cut 6/2" : "");
    }
}

// A name goes into the message text only when the text, the tab and the name
// stay below 132 characters: six names of 19 with their tabs (119) leave room
// for a seventh of 11 (131 in all), not for one of 12 (132).
TEST_F(RestoreTest, AFailingNameIsNamedOnlyWhenTheTextStaysBelow132)
{
    std::vector<std::string> six;
    for (char c = 'A'; c <= 'F'; ++c)
        six.push_back(std::string(15, c) + ".KVD");
    const struct {
        const char* last;
        bool named;
    } cases[] = {{"GGGGGGG.KVD", true}, {"HHHHHHHH.KVD", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        zdoc_tag* d = new_doc("MAIN.KVD");
        std::string expected;
        for (size_t i = 0; i < six.size(); ++i) {
            const std::string section = "P" + std::to_string(i + 1);
            add_placed(d, d->root, section.c_str(), 100 * static_cast<int>(i + 1), six[i].c_str(), {0, 0, 1, 0, 0, 1});
            expected += (i > 0 ? "\t" : "") + six[i];
        }
        add_placed(d, d->root, "P7", 700, c.last, {0, 0, 1, 0, 0, 1});
        save(d);
        int status = 0;
        char message[RESTORE_MESSAGE_LEN];
        zdoc_tag* back = open("MAIN.KVD", &status, message);
        EXPECT_EQ(code(), "      ");
        EXPECT_EQ(status, RESTORE_REFS_FAILED);
        if (c.named)
            expected += std::string("\t") + c.last;
        EXPECT_EQ(std::string(message), expected);
        EXPECT_EQ(back->open, 1);
    }
}

}  // namespace

namespace {

// Workspaces written record by record, for the rules of the reader.
class RestoreRecordsTest : public WsIoTest {
protected:
    struct rec {
        uint8_t code;
        std::vector<float> reals;
        int value = -1;   // byte or u16 operand
        std::function<void(zwsrecord&)> set = nullptr;   // fills the record's other operands
    };

    // A workspace whose root holds the records given, then an empty named
    // section "A" with the stroke given; the header's writer version is
    // patched to version when it is not 0.
    void write(const std::string& name, const std::vector<rec>& records, int version = 0, int stroke = 0,
               const std::function<void(zwsfile*)>& vars = nullptr)
    {
        int file = 0;
        filecode_open(name.c_str(), "", FOPEN_BLOCK_WS, CFILEWSWRITE, &file);
        ASSERT_NE(file, 0);
        zwsfile* ws = wsfile_take();
        ws->file = static_cast<uint8_t>(file);
        ws->writing = true;
        ws->open = true;
        wsout_begin_file(file);
        wsheader_begin(0, 1009);
        wsheader_write(name.c_str(), 0, 1009, nullptr);
        int16_t kinds[] = {WSPART_STREAM, WSPART_SECTIONS, WSPART_INCLUDES, WSPART_VARIABLES, WSPART_IMAGES, WSPART_FOLD4};
        int32_t table = 0;
        part_table_write(kinds, fold_part_ ? 6 : 5, &table);
        wsfile_temp_files_open(ws);
        wsfile_begin(ws, nullptr);
        zitem* root = item_new_section();
        item_as_section(root)->placement = {0, 0, 1, 0, 0, 1};
        item_write(nullptr, nullptr, root, ws);
        item_free(&root);
        for (const rec& r : records) {
            zwsrecord w{};
            w.code = r.code;
            if (r.value >= 0) {
                w.form = r.code == 235 || r.code == 209 || r.code == 217 || r.code == 208 || r.code == 236 ? 2 : 1;
                w.b[0] = static_cast<uint8_t>(r.value);
                w.u16[0] = static_cast<uint16_t>(r.value);
            } else {
                static const int forms[] = {0, 3, 4, 5, 6, 7, 8};
                w.form = static_cast<uint8_t>(forms[r.reals.size()]);
                for (size_t i = 0; i < r.reals.size(); ++i)
                    w.r[i] = r.reals[i];
            }
            if (r.set)
                r.set(w);
            emit_icode_record(&w);
        }
        zitem* a = item_new_section();
        zsectitem* s = item_as_section(a);
        std::memcpy(s->name, "A         ", 10);
        s->line = 29000;
        s->stroke = static_cast<int16_t>(stroke);
        s->placement = {0, 0, 1, 0, 0, 1};
        item_write(nullptr, nullptr, a, ws);
        item_free(&a);
        zitem* end = nullptr;
        item_new(&end, TNULL);
        item_write(nullptr, nullptr, end, ws);
        item_write(nullptr, nullptr, end, ws);
        item_free(&end);
        if (vars)
            vars(ws);
        varpart_end_mark(ws, nullptr);
        images_write(nullptr, ws);
        if (fold_part_) {
            uint8_t* p = wsout_reserve(8);
            ASSERT_NE(p, nullptr);
            p[0] = 1;
            part_mark(nullptr, WSPART_FOLD4, 0);
            part_mark(nullptr, WSPART_FOLD4, 1);
        }
        ASSERT_EQ(code(), "      ");
        wsfile_close(&ws);
        if (version != 0) {
            auto b = read_bytes(path(name));
            b[10] = static_cast<uint8_t>(version >> 8);
            b[11] = static_cast<uint8_t>(version);
            write_bytes(path(name), b);
        }
    }
    bool fold_part_ = false;

    zdoc_tag* open(const std::string& name)
    {
        zdoc_tag* d = new_doc("");
        zrestorereq req;
        static char text[RESTORE_MESSAGE_LEN];
        req.message = text;
        file_open_by_name(d, name.c_str(), req);
        return d;
    }
    // The items of the root in line order.
    static std::vector<const zitem*> items(zdoc_tag* d)
    {
        std::vector<const zitem*> out;
        std::vector<zitemtree*> stack{d->root->right, d->root->left};
        while (!stack.empty()) {
            zitemtree* n = stack.back();
            stack.pop_back();
            if (n == nullptr || n->header != nullptr)
                continue;
            if (n->kind == TREE_LEAF)
                out.push_back(n->item);
            else {
                stack.push_back(n->right);
                stack.push_back(n->left);
            }
        }
        return out;
    }
};

TEST_F(RestoreRecordsTest, LineNumbersRunOnAndNeverGoBack)
{
    write("A.KVD", {{243, {0, 0}}, {235, {}, 10}, {244, {1, 0}}, {244, {2, 0}}, {244, {3, 0}},
                    {235, {}, 150}, {244, {4, 0}}, {244, {5, 0}}});
    zdoc_tag* d = open("A.KVD");
    ASSERT_EQ(code(), "      ");
    std::vector<int> lines;
    for (const zitem* it : items(d))
        lines.push_back(it->line);
    EXPECT_EQ(lines, (std::vector<int>{10, 110, 210, 211, 311}));
    // The section "A" that ends the root takes the line its record names
    // (29000) without moving the running number on; at its start and at
    // each section end the previous number falls back to 0.
    zitemtree* a = section_find_child(d, d->root, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->first, 29000);
    EXPECT_EQ(restore_line_current(), 29000);
    EXPECT_EQ(restore_line_previous(), 0);
}

// The writer numbers items whose lines do not increase with the last number
// plus 1, past the largest line when a section holds that many: the file
// opens, the numbers stopping at the largest line.
TEST_F(RestoreRecordsTest, LineNumbersPastTheLargestStayAtIt)
{
    write("A.KVD", {{243, {0, 0}}, {235, {}, 32766}, {244, {1, 0}}, {235, {}, 32768}, {244, {2, 0}},
                    {235, {}, 65535}, {244, {3, 0}}, {244, {4, 0}}});
    zdoc_tag* d = open("A.KVD");
    ASSERT_EQ(code(), "      ");
    std::vector<int> lines;
    for (const zitem* it : items(d))
        lines.push_back(it->line);
    EXPECT_EQ(lines, (std::vector<int>{32766, 32767, 32767, 32767}));
}

TEST_F(RestoreRecordsTest, AnArcTakesItsStartFromTheCurrentPoint)
{
    write("A.KVD", {{235, {}, 100}, {243, {10, 0}}, {246, {0, 0, 1.5f}}, {244, {0, -3}}});
    zdoc_tag* d = open("A.KVD");
    ASSERT_EQ(code(), "      ");
    auto it = items(d);
    ASSERT_EQ(it.size(), 2u);
    const zgeomline_tag& a = item_as_line(it[0])->seg;
    EXPECT_NEAR(a.radius, 10.0f, 1e-5);
    EXPECT_NEAR(a.length, 15.0f, 1e-4);
    EXPECT_NEAR(a.end.x, 10.0 * std::cos(1.5), 1e-4);
    EXPECT_NEAR(a.end.y, 10.0 * std::sin(1.5), 1e-4);
    // The next line starts where the arc ended.
    const zgeomline_tag& l = item_as_line(it[1])->seg;
    EXPECT_NEAR(l.start.x, a.end.x, 1e-6);
    EXPECT_NEAR(l.start.y, a.end.y, 1e-6);
    EXPECT_NEAR(l.length, std::hypot(a.end.x, a.end.y + 3.0f), 1e-4);
    // The current point stays where the last line ended.
    EXPECT_NEAR(restore_current_point().x, 0.0f, 1e-6);
    EXPECT_NEAR(restore_current_point().y, -3.0f, 1e-6);
}

// Image records that name no image of the file (number 0) share the picture
// of an external image already read with the same size, bits, colour kind and
// file name; another file name makes a picture of its own.
TEST_F(RestoreRecordsTest, ExternalImagesOfOneFileShareTheirPicture)
{
    auto external = [](const char* name) {
        return rec{213, {}, -1, [name](zwsrecord& w) {
                       w.form = 12;
                       w.b[0] = 1;
                       w.r[0] = 40.0f;
                       w.r[1] = 20.0f;
                       w.text_len = static_cast<int16_t>(std::strlen(name));
                       std::memcpy(w.text.data(), name, std::strlen(name));
                       w.length = static_cast<int16_t>(11 + w.text_len);
                   }};
    };
    const rec image{247, {}, -1, [](zwsrecord& w) {
                        w.form = 13;
                        const float place[6] = {1, 0, 0, 1, 0, 0};
                        for (int i = 0; i < 6; ++i)
                            w.r[i] = place[i];
                        w.u16 = {40, 20, 8, 72, 0};
                        w.b[0] = 1;
                        w.b[1] = 0;
                    }};
    write("A.KVD", {{235, {}, 100}, external("pic.png"), image, external("pic.png"), image, external("other.png"), image});
    zdoc_tag* d = open("A.KVD");
    ASSERT_EQ(code(), "      ");
    auto it = items(d);
    ASSERT_EQ(it.size(), 3u);
    const zpicture* p0 = item_as_image(it[0])->picture;
    ASSERT_NE(p0, nullptr);
    EXPECT_EQ(item_as_image(it[1])->picture, p0);
    EXPECT_NE(item_as_image(it[2])->picture, p0);
    EXPECT_NE(item_as_image(it[2])->picture, nullptr);
}

TEST_F(RestoreRecordsTest, SectionStrokeOfOlderWriters)
{
    const std::pair<int, int> cases[] = {{11000, 15}, {11399, 15}, {11400, 25}};
    for (auto c : cases) {
        std::string name = "S" + std::to_string(c.first) + ".KVD";
        write(name, {}, c.first, 25);
        zdoc_tag* d = open(name);
        ASSERT_EQ(code(), "      ");
        zitemtree* a = section_find_child(d, d->root, "A");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->header->stroke, c.second) << "writer version " << c.first;
    }
    EXPECT_EQ(section_stroke_of(20, 11000), 20);
}

}  // namespace

namespace {

// Writes the seed corpus of the restore fuzz target into $KVD_FUZZ_SEEDS.
TEST_F(RestoreTest, WritesFuzzSeeds)
{
    const char* out = std::getenv("KVD_FUZZ_SEEDS");
    if (out == nullptr)
        GTEST_SKIP() << "KVD_FUZZ_SEEDS not set";
    build_design(doc_);
    log_line(doc_, "NEW A", command_find("NEW       "), true);
    add_placed(doc_, doc_->root, "P1", 29000, "PART.KVD", {1, 2, 0, -1, 1, 0});
    save(doc_);
    zdoc_tag* small = new_doc("SMALL.KVD");
    zitemtree* s = add_section(small, small->root, "S", 100);
    zitemtree* u = add_section(small, s, "U", 100);
    insert(small, u, line(100, 1, 0, 0, 10, 0));
    insert(small, u, arc(200, 1, 10, 10, 10, -1.5707964f, 1.0f));
    var_set_real(small, "X", 1.0f);
    save(small);
    for (const char* name : {"MAIN.KVD", "SMALL.KVD"})
        write_bytes(std::string(out) + "/" + name, read_bytes(path(name)));
}

}  // namespace

namespace {

// Damaged and hostile files give codes, never a crash, and lose nothing.
TEST_F(RestoreRecordsTest, AVariableTextOver4095CharactersIsRefused)
{
    std::string part(255, 'z');
    write("T.KVD", {}, 0, 0, [&](zwsfile* ws) {
        uint32_t key = varname_key("T$");
        for (int i = 0; i < 17; ++i)
            value_write_text(ws, nullptr, key, part.data(), 255);
    });
    open("T.KVD");
    EXPECT_EQ(code(), "UITBUF");
    msgcode_clear();
    write("U.KVD", {}, 0, 0, [&](zwsfile* ws) {
        uint32_t key = varname_key("T$");
        for (int i = 0; i < 16; ++i)
            value_write_text(ws, nullptr, key, part.data(), i < 15 ? 255 : 240);
    });
    zdoc_tag* d = open("U.KVD");
    EXPECT_EQ(code(), "      ");
    char text[4096];
    EXPECT_EQ(var_get_string(d, "T$", text), 1);
    EXPECT_EQ(std::strlen(text), 15u * 255 + 240);
}

// A record variable whose stored count promises more records than the part
// holds after it is damaged: read as it stands, every later variable went
// into it and the file opened without a word. Counts that the records match
// (also a count that closes two levels at once) open as before.
TEST_F(RestoreRecordsTest, ARecordCountRunningPastTheVariablesIsDamage)
{
    struct variant {
        const char* what;
        uint16_t outer, inner;   // counts of "R." and of its member "R.M."
        const char* code;
    } cases[] = {
        {"counts as written", 2, 1, "      "},
        {"outer count one past the last record", 5, 1, "UIFWSP"},
        {"outer count 65535", 65535, 1, "UIFWSP"},
        {"inner count one past the last record", 2, 4, "UIFWSP"},
    };
    for (const variant& c : cases) {
        SCOPED_TRACE(c.what);
        write("V.KVD", {}, 0, 0, [&](zwsfile* ws) {
            value_write_short(ws, nullptr, varname_key("R."), c.outer);
            value_write_real(ws, nullptr, varname_key("A"), 1.0f);
            value_write_short(ws, nullptr, varname_key("M."), c.inner);
            value_write_text(ws, nullptr, varname_key("T$"), "in", 2);
            value_write_real(ws, nullptr, varname_key("SIDE"), -1.0f);
            value_write_text(ws, nullptr, varname_key("E$"), "top", 3);
        });
        zdoc_tag* d = open("V.KVD");
        EXPECT_EQ(code(), c.code);
        char text[4096] = "";
        float side = 0.0f;
        if (code() == "      ") {
            EXPECT_EQ(var_get_string(d, "R.M.T$", text), 1);
            EXPECT_STREQ(text, "in");
            EXPECT_EQ(var_get_real(d, "SIDE", &side), 1);
            EXPECT_EQ(side, -1.0f);
            EXPECT_EQ(var_get_string(d, "E$", text), 1);
            EXPECT_STREQ(text, "top");
        } else {
            // The open fails as a whole: no variable ends up in the wrong record.
            msgcode_clear();
            EXPECT_FALSE(var_exists(d, "R.SIDE"));
            EXPECT_FALSE(var_exists(d, "R.M.SIDE"));
            EXPECT_EQ(d->root, nullptr);
        }
        msgcode_clear();
        forget(d);
        doc_free(d);
    }
}

TEST_F(RestoreRecordsTest, SectionsNestedDeeperThan50AreRefused)
{
    // 49 sections nested below the root (depth 50), and a sibling of the
    // innermost whose end is then moved so that it nests one deeper.
    zitemtree* s = doc_->root;
    for (int i = 0; i < 49; ++i)
        s = add_section(doc_, s, "N", 100);
    insert(doc_, s, line(100, 1, 0, 0, 1, 0));
    zitemtree* parent = s->header->parent;
    zitemtree* sib = add_section(doc_, parent, "M", 200);
    insert(doc_, sib, line(100, 1, 0, 0, 1, 0));
    zstate->zoptset.reset();
    workspace_save(doc_, 0, false, 1, 0, nullptr, nullptr, nullptr, false);
    ASSERT_EQ(code(), "      ");
    EXPECT_NE(open("MAIN.KVD")->root, nullptr);
    ASSERT_EQ(code(), "      ");
    auto b = read_bytes(path("MAIN.KVD"));
    // Part 12 from the part table: entry 50 (the innermost) ends where entry 51 ends.
    int32_t table = static_cast<int32_t>(ws_get32(&b[20])) - 1024;
    int32_t first = 0;
    for (int32_t at = table;; at += 10)
        if (ws_get16(&b[static_cast<size_t>(at)]) == WSPART_SECTIONS) {
            first = static_cast<int32_t>(ws_get32(&b[static_cast<size_t>(at) + 2]));
            break;
        }
    auto entry = [&](int k) {
        int32_t pos = first;
        for (int i = 0; i < k; ++i) {
            pos += WS_SECTION_RECORD;
            if (pos % 1024 + WS_SECTION_RECORD > 1024)
                pos = (pos / 1024 + 1) * 1024;
        }
        if (pos % 1024 + WS_SECTION_RECORD > 1024)
            pos = (pos / 1024 + 1) * 1024;
        return static_cast<size_t>(pos - 1024);
    };
    ASSERT_EQ(b[entry(49)], 50);
    ASSERT_EQ(b[entry(50)], 50);
    std::memcpy(&b[entry(49) + 31], &b[entry(50) + 31], 4);
    write_bytes(path("DEEP.KVD"), b);
    zdoc_tag* d = open("DEEP.KVD");
    EXPECT_EQ(code(), "SECERR");
    EXPECT_EQ(d->root, nullptr);
}

TEST_F(RestoreRecordsTest, EmbeddedFilesAreWrittenUnderBareNamesOnly)
{
    write_bytes(path("abcdefg"), {'1'});
    write_bytes(path("good.txt"), {'2', '2'});
    zembedfiles files{};
    std::strcpy(files.paths[0].data(), path("abcdefg").c_str());
    std::strcpy(files.paths[1].data(), path("good.txt").c_str());
    files.count = 2;
    int file = 0;
    filecode_open("E.KVD", "", FOPEN_BLOCK_WS, CFILEWSWRITE, &file);
    ASSERT_NE(file, 0);
    zwsfile* ws = wsfile_take();
    ws->file = static_cast<uint8_t>(file);
    ws->writing = true;
    ws->open = true;
    wsout_begin_file(file);
    wsheader_begin(0, 1009);
    wsheader_write("E.KVD", 0, 1009, nullptr);
    int16_t kinds[] = {WSPART_STREAM, WSPART_SECTIONS, WSPART_INCLUDES, WSPART_VARIABLES, WSPART_IMAGES, WSPART_EMBEDDED};
    int32_t table = 0;
    part_table_write(kinds, 6, &table);
    embedded_files_write(nullptr, &files, ws);
    ASSERT_EQ(code(), "      ");
    wsfile_close(&ws);
    auto b = read_bytes(path("E.KVD"));
    auto at = std::search(b.begin(), b.end(), std::begin("abcdefg"), std::end("abcdefg") - 1);
    ASSERT_NE(at, b.end());
    std::memcpy(&*at, "../evil", 7);
    write_bytes(path("E.KVD"), b);
    ASSERT_EQ(mkdir(path("out").c_str(), 0700), 0);
    wsfile_open("E.KVD", false, nullptr, nullptr, &ws, 0);
    ASSERT_NE(ws, nullptr);
    wsfile_begin(ws, nullptr);
    msgcode_clear();
    EXPECT_EQ(embedded_files_extract(path("out").c_str(), ws), 1);
    wsfile_close(&ws);
    EXPECT_EQ(read_bytes(path("out/good.txt")), (std::vector<uint8_t>{'2', '2'}));
    EXPECT_TRUE(read_bytes(path("evil")).empty());
}

TEST_F(RestoreTest, DamagedCopiesOfASavedDesignGiveCodesNotCrashes)
{
    build_design(doc_);
    save(doc_);
    const auto good = read_bytes(path("MAIN.KVD"));
    uint32_t seed = 12345;
    auto next = [&]() { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> b = good;
        if (round < 12) {
            b.resize(b.size() * static_cast<size_t>(round) / 12);
        } else {
            for (int k = 0; k < 1 + round % 8; ++k)
                b[next() % b.size()] = static_cast<uint8_t>(next() >> 8);
        }
        write_bytes(path("BAD.KVD"), b);
        zdoc_tag* d = new_doc("");
        zrestorereq req;
        char text[RESTORE_MESSAGE_LEN];
        req.message = text;
        req.rebuild = true;
        file_open_by_name(d, "BAD.KVD", req);
        msgcode_clear();
        code_clear(zstate->deferred_code);
        forget(d);
        doc_free(d);
    }
}

}  // namespace

namespace {

TEST_F(RestoreTest, AStoredCommandThatIsNoCommandIsReportedAndDropped)
{
    insert(doc_, doc_->root, line(100, 1, 0, 0, 1, 0));
    log_line(doc_, "NEW A", command_find("NEW       "), true);
    log_line(doc_, "XYZZY 1 2", 0, true);
    save(doc_);
    int status = 0;
    char message[RESTORE_MESSAGE_LEN];
    zdoc_tag* back = open("MAIN.KVD", &status, message);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(status, 2);
    EXPECT_NE(std::string(message).find("\"XYZZY 1 2\""), std::string::npos) << message;
    ASSERT_NE(back->journal.undo, nullptr);
    EXPECT_EQ(back->journal.undo->next, nullptr);   // only the accepted line's step
    EXPECT_EQ(back->journal.undo->entries->command, command_find("NEW       "));
}

}  // namespace

namespace {

// A fold-model part shorter than its own header is damaged.
TEST_F(RestoreRecordsTest, AFoldModelPartShorterThanItsHeaderIsDamaged)
{
    fold3d_hooks_install();
    fold_part_ = true;
    write("F.KVD", {{235, {}, 100}, {243, {0, 0}}, {244, {5, 0}}});
    open("F.KVD");
    EXPECT_EQ(code(), "CICODE");
}

}  // namespace

namespace {

// Every item below a node with the section node that holds it.
void collect(zitemtree* n, zitemtree* section, std::vector<std::pair<zitemtree*, zitem*>>* out)
{
    if (n == nullptr || n->kind == TREE_PLACED)
        return;
    if (n->kind == TREE_LEAF) {
        out->push_back({section, n->item});
        return;
    }
    if (n->header != nullptr)
        section = n;
    collect(n->left, section, out);
    collect(n->right, section, out);
}

TEST_F(RestoreTest, TextsAndDimensionsComeBackMeasuredInsideTheirSectionBoxes)
{
    zitemtree* s = add_section(doc_, doc_->root, "S", 100);
    zitemtree* t = add_section(doc_, doc_->root, "T", 200);
    zitem* abc = text(100, "ABC", 10, 20);
    item_as_text(abc)->size = 2.0f;
    item_as_text(abc)->angle = 0.0f;
    insert(doc_, s, abc);
    insert(doc_, s, line(200, 1, 0, 0, 1, 0));
    zitem* two = text(100, "AB{NL}CDEF", -50, -60);
    zplottext* tw = item_as_text(two);
    tw->size = 1.0f;
    tw->angle = 0.0f;
    tw->font_ref = 0.25f;
    tw->expansion = 2.0f;
    insert(doc_, t, two);
    zitem* dim = dimension(300, TDISTANCE, "{V}");
    zdimitem* d = item_as_dim(dim);
    d->numfmt = 0x0003;   // D, width 0, three decimals
    d->unit_type = 0;
    d->rounding = 0;
    insert(doc_, t, dim);
    // A value that does not fit beside its text is left out of the display.
    std::string crowded = std::string(128, 'x') + "{V}";
    insert(doc_, s, dimension(400, TDISTANCE, crowded.c_str()));
    msgcode_clear();
    save(doc_);

    zdoc_tag* back = open("MAIN.KVD");
    ASSERT_EQ(code(), "      ");
    std::vector<std::pair<zitemtree*, zitem*>> all;
    collect(back->root, back->root, &all);
    ASSERT_EQ(all.size(), 5u);
    int texts = 0;
    for (auto& [section, it] : all) {
        if (it->kind == TPLOTTEXT) {
            const zplottext* p = item_as_text(it);
            if (p->size == 2.0f) {
                // (3 characters + 0.41) x 2 wide, (1.5 + 0.2) x 2 high.
                EXPECT_NEAR(p->width, 6.82f, 1e-5);
                EXPECT_NEAR(p->height, 3.4f, 1e-5);
            } else {
                // Two lines, the wider 4.41; the spacing survives and the
                // expansion widens all but the allowance.
                EXPECT_EQ(p->font_ref, 0.25f);
                EXPECT_NEAR(p->width, (4.41f - 0.53f) * 2.0f + 0.53f, 1e-5);
                EXPECT_NEAR(p->height, 3.2f, 1e-5);
            }
            ++texts;
        } else if (it->kind == TDISTANCE) {
            // Display text "10" at text size 3, or the crowded text alone.
            const zdimitem* m = item_as_dim(it);
            float chars = m->text_len > 3 ? 128.0f : 2.0f;
            EXPECT_NEAR(m->place.width, (chars + 0.41f) * 3.0f, 1e-4);
            EXPECT_NEAR(m->place.height, 1.7f * 3.0f, 1e-5);
        }
        // Every box holds the boxes of its items, texts measured.
        zsize_tag box;
        extent_init(&box);
        item_extent(it, &box);
        EXPECT_FALSE(extent_is_empty(&section->extent));
        EXPECT_LE(section->extent.xmin, box.xmin + 1e-4f);
        EXPECT_GE(section->extent.xmax, box.xmax - 1e-4f);
        EXPECT_LE(section->extent.ymin, box.ymin + 1e-4f);
        EXPECT_GE(section->extent.ymax, box.ymax - 1e-4f);
        EXPECT_LE(back->root->extent.xmin, box.xmin + 1e-4f);
        EXPECT_GE(back->root->extent.xmax, box.xmax - 1e-4f);
    }
    EXPECT_EQ(texts, 2);
}

TEST_F(RestoreTest, DimensionsAreMeasuredInTheirFontsOnceTheFileIsClosed)
{
    int16_t font_code = 0;
    ASSERT_NE(font_data_by_name(doc_, "TTF R", "DejaVu Sans", &font_code), nullptr);
    zitemtree* s = add_section(doc_, doc_->root, "S", 100);
    zitem* dim = dimension(300, TDISTANCE, "Wide {V}");
    zdimitem* d = item_as_dim(dim);
    d->type = font_code;
    d->numfmt = 0x0003;
    d->unit_type = 0;
    d->rounding = 0;
    insert(doc_, s, dim);
    msgcode_clear();
    save(doc_);

    zdoc_tag* back = open("MAIN.KVD");
    ASSERT_EQ(code(), "      ");
    std::vector<std::pair<zitemtree*, zitem*>> all;
    collect(back->root, back->root, &all);
    ASSERT_EQ(all.size(), 1u);
    const zdimitem* m = item_as_dim(all[0].second);
    char display[DIM_DISPLAY_MAX];
    int16_t n = 0;
    dim_text_expand(const_cast<zdimitem*>(m), display, &n);
    float w = 0.0f, h = 0.0f;
    const float size = m->place.size;
    text_measure(font_get_by_code(back, font_code), 0.0f, display, n, &size, &w, &h);
    msgcode_clear();
    EXPECT_NEAR(m->place.width, w, 1e-5);
    EXPECT_GT(std::fabs(m->place.width - (n + 0.41f) * size), 0.1f) << "not the built-in measure";
    // The layout stays; the box follows the new measure.
    EXPECT_EQ(m->place.pos.x, 5.0f);
    zsize_tag box;
    extent_init(&box);
    item_extent(all[0].second, &box);
    EXPECT_LE(all[0].first->extent.xmin, box.xmin + 1e-4f);
    EXPECT_GE(all[0].first->extent.xmax, box.xmax - 1e-4f);
}

}  // namespace

namespace {

class HostileTest : public RestoreTest {
protected:
    // Opens a copy of the bytes into a new document and gives the code it
    // left, else the code it deferred; the document is freed again.
    std::string open_copy(const std::vector<uint8_t>& b)
    {
        write_bytes(path("BAD.KVD"), b);
        zdoc_tag* d = new_doc("");
        zrestorereq req;
        char text[RESTORE_MESSAGE_LEN];
        req.message = text;
        file_open_by_name(d, "BAD.KVD", req);
        std::string c = code();
        if (c == "      ")
            c = deferred();
        msgcode_clear();
        code_clear(zstate->deferred_code);
        forget(d);
        doc_free(d);
        return c;
    }
};

// A file cut short anywhere is reported, at once or through the deferred
// code, never opened as if it were whole.
TEST_F(HostileTest, ATruncatedWorkspaceIsReported)
{
    build_design(doc_);
    save(doc_);
    const auto good = read_bytes(path("MAIN.KVD"));
    for (int k = 0; k < 12; ++k) {
        std::vector<uint8_t> b(good.begin(), good.begin() + static_cast<long>(good.size() * k / 12));
        EXPECT_NE(open_copy(b), "      ") << "cut at " << b.size() << " of " << good.size();
    }
}

// A file that ends before its part table says it ends is damaged wherever it
// was cut: the open fails with the code of a file that ends early and keeps
// nothing of it, so that no later save can make the loss permanent.
TEST_F(HostileTest, AWorkspaceCutAtAnyKilobyteFailsAndKeepsNothing)
{
    build_design(doc_);
    var_set_string(doc_, "BIG$", std::string(4000, 'x').c_str());
    save(doc_);
    const auto good = read_bytes(path("MAIN.KVD"));
    ASSERT_GE(good.size(), 4096u);
    for (size_t cut = 1024; cut < good.size(); cut += 512) {
        write_bytes(path("BAD.KVD"), std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
        zdoc_tag* d = open("BAD.KVD");
        EXPECT_EQ(code(), "UIFEOF") << "cut at " << cut << " of " << good.size();
        EXPECT_EQ(d->root, nullptr) << "cut at " << cut;
        EXPECT_EQ(d->open, 0) << "cut at " << cut;
        msgcode_clear();
        code_clear(zstate->deferred_code);
        forget(d);
        doc_free(d);
    }
}

// A rename that fails leaves the file that was there and no temporary file.
TEST_F(HostileTest, AFailedRenameLeavesNoTemporaryFile)
{
    build_design(doc_);
    save(doc_);
    const auto before = read_bytes(path("MAIN.KVD"));
    auto* kept = save_rename;
    save_rename = [](const char*, const char*, char* code6) { std::memcpy(code6, "UFAIOE", 6); };
    zstate->zoptset.reset();
    workspace_save(doc_, 0, true, 1, 0, nullptr, nullptr, nullptr, false);
    save_rename = kept;
    EXPECT_EQ(code(), "UFAIOE");
    msgcode_clear();
    EXPECT_EQ(read_bytes(path("MAIN.KVD")), before);
    EXPECT_EQ(save_temps_left(), 0);
}

// Picture sizes come from the file: sizes the file cannot hold, or no raster
// can have, are refused before any raster is made.
TEST_F(HostileTest, PictureSizesThatTheFileCannotHoldAreRefused)
{
    build_design(doc_);
    save(doc_);
    const auto good = read_bytes(path("MAIN.KVD"));
    // Width 40, height 20, depth 8 and 100 dots an inch of the design's pictures.
    const uint8_t size[] = {0, 40, 0, 20, 0, 8, 0, 100};
    std::vector<size_t> at;
    for (auto it = good.begin(); (it = std::search(it, good.end(), std::begin(size), std::end(size))) != good.end(); ++it)
        at.push_back(static_cast<size_t>(it - good.begin()));
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(open_copy(good), "      ");
    struct Case {
        uint16_t width, height, depth;
    };
    const Case cases[] = {{65535, 65535, 8}, {40, 65535, 8}, {65535, 20, 8}, {0, 20, 8},
                          {40, 0, 8},       {40, 20, 0},     {65535, 65535, 32}};
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        for (size_t p : at) {
            ws_put16(&b[p], c.width);
            ws_put16(&b[p + 2], c.height);
            ws_put16(&b[p + 4], c.depth);
        }
        EXPECT_NE(open_copy(b), "      ") << c.width << " x " << c.height << " x " << c.depth;
    }
}

}  // namespace

namespace {

// Writes a seed of the restore fuzz target whose stored commands hold lines
// that are accepted, repaired, dropped and compacted; one byte more than the
// file makes the target open it with the rebuild.
TEST_F(RestoreTest, WritesLogFuzzSeed)
{
    const char* out = std::getenv("KVD_FUZZ_SEEDS");
    if (out == nullptr)
        GTEST_SKIP() << "KVD_FUZZ_SEEDS not set";
    insert(doc_, doc_->root, line(100, 1, 0, 0, 1, 0));
    const int transform = command_find("TRANSFORM "), change = command_find("CHANGE    ");
    log_line(doc_, "TRAnsform (A,1) BY 1 2", transform, true);
    log_line(doc_, "TRAnsform (A,1) BY 3 4", transform, true);
    log_line(doc_, "CHAnge (A,1) TO LEFt", change, true);
    log_line(doc_, "CHAnge (A,1) TO RIGht", change, true);
    log_line(doc_, "CLEar 5", command_find("CLEAR     "), true);
    log_line(doc_, "XYZZY 1 2", 0, true);
    save(doc_);
    auto bytes = read_bytes(path("MAIN.KVD"));
    ASSERT_FALSE(bytes.empty());
    if (bytes.size() % 2 == 0)
        bytes.push_back(0);
    write_bytes(std::string(out) + "/log_rebuild.kvd", bytes);
}

}  // namespace

namespace {

TEST_F(RestoreTest, OpeningWithTheRebuildRepairsAndCompactsTheStoredLog)
{
    insert(doc_, doc_->root, line(100, 1, 0, 0, 1, 0));
    const int transform = command_find("TRANSFORM ");
    log_line(doc_, "TRAnsform (A,1) BY 1 2", transform, true);
    log_line(doc_, "TRAnsform (A,1) BY 3 4", transform, true);
    log_line(doc_, "CLEar 5", command_find("CLEAR     "), true);
    log_line(doc_, "XYZZY 1 2", 0, true);
    save(doc_);
    int status = 0;
    char message[RESTORE_MESSAGE_LEN];
    zdoc_tag* back = open("MAIN.KVD", &status, message);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(status, 3);
    const std::string m = message;
    EXPECT_NE(m.find(" - \"CLEar 5\""), std::string::npos) << m;
    std::vector<std::string> lines;
    for (zundostep* s = back->journal.undo; s != nullptr; s = s->next) {
        char t[4096];
        int32_t n = 0;
        textblk_get_len(s->entries->text, t, &n);
        lines.insert(lines.begin(), std::string(t, static_cast<size_t>(n)));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"TRAnsform (A,1) BY  4.0000*#M 6.0000*#M", "CLEar"}));
}

}  // namespace

namespace {

TEST_F(RestoreTest, ASecondStandardRecordKeepsTheStoredCommandsOfTheRebuild)
{
    insert(doc_, doc_->root, line(100, 1, 0, 0, 1, 0));
    save(doc_);
    zdoc_tag* plain = open("MAIN.KVD");
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(plain->keep_commands, 0);
    zcfnrec rec{};
    std::snprintf(rec.file, sizeof rec.file, "%s", "BASE.KVD");
    rec.type = 4;
    ASSERT_EQ(cfn_record_access(doc_, 0, true, &rec), 1);
    std::remove("MAIN.KVD");
    save(doc_);
    zdoc_tag* back = open("MAIN.KVD");
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(back->keep_commands, 1);
}

// Corner bridges (bridge byte 4) have no pattern: the line's 217 carries the
// byte itself, and in the older modes its bridge count is 255. Both come back
// as corner bridges; a straight line keeps no bridges.
TEST_F(RestoreTest, CornerBridgesOfALineWithoutAPatternSurviveEverySaveMode)
{
    for (int mode : {0, 1, 5}) {
        SCOPED_TRACE(mode);
        zdoc_tag* d = new_doc("CORNER.KVD");
        zitem* l = line(100, 1, 0, 0, 100, 0);
        zbridgework w{};
        w.kind = 4;
        item_bridge_pattern_set(&w, l);
        ASSERT_EQ(l->relayout, 4);
        ASSERT_EQ(item_as_line(l)->bridges, nullptr);
        insert(d, d->root, l);
        insert(d, d->root, line(200, 1, 100, 0, 100, 50));
        std::remove(path("CORNER.KVD").c_str());
        zstate->zoptset.reset();
        workspace_save(d, 0, true, 1, mode, nullptr, nullptr, nullptr, false);
        ASSERT_EQ(code(), "      ");
        zdoc_tag* back = open("CORNER.KVD");
        ASSERT_EQ(code(), "      ");
        std::vector<const zitem*> lines;
        std::function<void(const zitemtree*)> walk = [&](const zitemtree* n) {
            if (n == nullptr)
                return;
            if (n->item != nullptr && n->item->kind == TLINE)
                lines.push_back(n->item);
            walk(n->left);
            walk(n->right);
        };
        walk(back->root);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0]->relayout, 4);
        EXPECT_EQ(item_as_line(lines[0])->bridges, nullptr);
        EXPECT_EQ(lines[1]->relayout, 0);
    }
}

// The row form of save modes 1 and 2 holds the colour rows (pixel format 4)
// of an image of inversion value 0 inverted; the reader turns them back and
// the value becomes 2. An image of value 2 is stored and read as it is.
TEST_F(RestoreTest, ColourRowsOfTheRowFormAreInvertedOnceAndTurnedBack)
{
    const uint8_t pixels[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0xF0};
    for (int mode : {1, 2}) {
        for (int16_t value : {0, 2}) {
            SCOPED_TRACE(std::to_string(mode) + "/" + std::to_string(value));
            zdoc_tag* d = new_doc("PIC.KVD");
            zitem* pic = nullptr;
            uint8_t* rows = image_alloc(2, 1, 24, 72, value, &pic);
            ASSERT_NE(rows, nullptr);
            ASSERT_EQ(image_of_item(pic)->pixel_format, IMGFMT_RAW);
            std::memcpy(rows, pixels, sizeof pixels);
            pic->line = 100;
            insert(d, d->root, pic);
            std::remove(path("PIC.KVD").c_str());
            zstate->zoptset.reset();
            workspace_save(d, 0, true, 1, mode, nullptr, nullptr, nullptr, false);
            ASSERT_EQ(code(), "      ");
            // The stored row: its length 6, then the bytes, inverted for value 0.
            std::vector<uint8_t> stored{0, 6};
            for (uint8_t b : pixels)
                stored.push_back(static_cast<uint8_t>(value == 0 ? ~b : b));
            const auto bytes = read_bytes(path("PIC.KVD"));
            EXPECT_NE(std::search(bytes.begin(), bytes.end(), stored.begin(), stored.end()), bytes.end());
            zdoc_tag* back = open("PIC.KVD");
            ASSERT_EQ(code(), "      ");
            const zimage* img = nullptr;
            std::function<void(const zitemtree*)> walk = [&](const zitemtree* n) {
                if (n == nullptr)
                    return;
                if (n->item != nullptr && n->item->kind == TIMAGE)
                    img = image_of_item(n->item);
                walk(n->left);
                walk(n->right);
            };
            walk(back->root);
            ASSERT_NE(img, nullptr);
            EXPECT_EQ(img->colour_mode, 2);
            ASSERT_NE(img->rows, nullptr);
            EXPECT_EQ(std::vector<uint8_t>(img->rows, img->rows + 6), std::vector<uint8_t>(pixels, pixels + 6));
        }
    }
}

// A picture marked as held in a file of its own, followed by a stored one:
// the stored picture comes back with its own pixels in every current-form
// save mode, those that write no record saying the first one is held
// elsewhere (modes 3 and 4) included.
TEST_F(RestoreTest, APictureHeldElsewhereLeavesTheNextStoredOneIntact)
{
    const uint8_t first[4] = {1, 2, 3, 4};
    const uint8_t second[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        SCOPED_TRACE(mode);
        zdoc_tag* d = new_doc("EXT.KVD");
        zitem* ext = nullptr;
        uint8_t* rows = image_alloc(4, 1, 8, 72, 2, &ext);
        ASSERT_NE(rows, nullptr);
        std::memcpy(rows, first, sizeof first);
        image_of_item(ext)->external = 1;
        ext->line = 100;
        insert(d, d->root, ext);
        zitem* pic = nullptr;
        rows = image_alloc(6, 1, 8, 72, 2, &pic);
        ASSERT_NE(rows, nullptr);
        std::memcpy(rows, second, sizeof second);
        pic->line = 200;
        insert(d, d->root, pic);
        std::remove(path("EXT.KVD").c_str());
        zstate->zoptset.reset();
        workspace_save(d, 0, true, 1, mode, nullptr, nullptr, nullptr, false);
        ASSERT_EQ(code(), "      ");
        zdoc_tag* back = open("EXT.KVD");
        EXPECT_EQ(code(), "      ");
        std::vector<const zimage*> imgs;
        std::function<void(const zitemtree*)> walk = [&](const zitemtree* n) {
            if (n == nullptr)
                return;
            walk(n->left);
            if (n->item != nullptr && n->item->kind == TIMAGE)
                imgs.push_back(image_of_item(n->item));
            walk(n->right);
        };
        walk(back->root);
        ASSERT_EQ(imgs.size(), 2u);
        ASSERT_NE(imgs[1]->rows, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(imgs[1]->rows, imgs[1]->rows + 6), std::vector<uint8_t>(second, second + 6));
    }
}

// Two stored pictures one after the other in the image part: whatever the
// first one's packed size, the second one's 4 leading bytes never straddle a
// block, and both come back with their own pixels. The first picture grows
// a byte at a time over more than a block, so that the second one's leading
// bytes meet every place in a block, its last three bytes included.
TEST_F(RestoreTest, StoredPicturesReadBackAtEveryPlaceInABlock)
{
    for (int32_t width = 600; width < 1700; ++width) {
        SCOPED_TRACE(width);
        zdoc_tag* d = new_doc("PICS.KVD");
        std::vector<std::vector<uint8_t>> want;
        const int32_t widths[2] = {width, 5};
        for (int k = 0; k < 2; ++k) {
            zitem* pic = nullptr;
            uint8_t* rows = image_alloc(widths[k], 1, 8, 72, 2, &pic);
            ASSERT_NE(rows, nullptr);
            std::vector<uint8_t> px(static_cast<size_t>(widths[k]));
            for (size_t i = 0; i < px.size(); ++i)
                px[i] = static_cast<uint8_t>((i * 37 + static_cast<size_t>(k) * 101) % 253);
            std::memcpy(rows, px.data(), px.size());
            want.push_back(px);
            pic->line = static_cast<int16_t>(100 * (k + 1));
            insert(d, d->root, pic);
        }
        std::remove(path("PICS.KVD").c_str());
        zstate->zoptset.reset();
        workspace_save(d, 0, true, 1, 0, nullptr, nullptr, nullptr, false);
        ASSERT_EQ(code(), "      ");
        zdoc_tag* back = open("PICS.KVD");
        ASSERT_EQ(code(), "      ");
        std::vector<const zimage*> imgs;
        std::function<void(const zitemtree*)> walk = [&](const zitemtree* n) {
            if (n == nullptr)
                return;
            walk(n->left);
            if (n->item != nullptr && n->item->kind == TIMAGE)
                imgs.push_back(image_of_item(n->item));
            walk(n->right);
        };
        walk(back->root);
        ASSERT_EQ(imgs.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
            ASSERT_NE(imgs[k]->rows, nullptr);
            ASSERT_EQ(imgs[k]->width, widths[k]);
            EXPECT_EQ(std::vector<uint8_t>(imgs[k]->rows, imgs[k]->rows + want[k].size()), want[k]);
        }
    }
}

}  // namespace

namespace {
// A caller's stream in memory for the saves into a handle.
std::vector<uint8_t> stream_bytes;
int64_t stream_at = 0;
int32_t stream_read(int32_t, int32_t, void* buf, int32_t n)
{
    int64_t avail = static_cast<int64_t>(stream_bytes.size()) - stream_at;
    int32_t k = static_cast<int32_t>(avail < n ? (avail < 0 ? 0 : avail) : n);
    if (k > 0)
        std::memcpy(buf, stream_bytes.data() + stream_at, static_cast<size_t>(k));
    stream_at += k;
    return k;
}
int32_t stream_write(int32_t, int32_t, const void* buf, int32_t n)
{
    if (static_cast<int64_t>(stream_bytes.size()) < stream_at + n)
        stream_bytes.resize(static_cast<size_t>(stream_at + n));
    std::memcpy(stream_bytes.data() + stream_at, buf, static_cast<size_t>(n));
    stream_at += n;
    return n;
}
int32_t stream_seek(int32_t, int32_t, int32_t off, int32_t)
{
    stream_at = off;
    return 0;
}
const zblockio stream_io{&stream_read, &stream_write, &stream_seek};
}  // namespace

// A save into a caller's stream takes the top level's lines 0 to 29200 only:
// line 29200 is kept, 29201 and a section at 30000 are left out, and lines
// inside a kept section are not limited.
TEST_F(RestoreTest, ASaveIntoAStreamTakesTheTopLevelsLines0To29200)
{
    auto fill = [this](zdoc_tag* d, bool all) {
        insert(d, d->root, line(100, 1, 0, 0, 10, 0));
        zitemtree* low = add_section(d, d->root, "LOW", 200);
        insert(d, low, line(30000, 1, 0, 0, 50, 0));
        insert(d, d->root, line(29200, 1, 0, 0, 20, 0));
        if (all) {
            insert(d, d->root, line(29201, 1, 0, 0, 30, 0));
            zitemtree* high = add_section(d, d->root, "HIGH", 30000);
            insert(d, high, line(100, 1, 0, 0, 40, 0));
        }
    };
    fill(doc_, true);
    zdoc_tag* expected = new_doc("EXPECTED.KVD");
    fill(expected, false);
    stream_bytes.clear();
    stream_at = 0;
    zstate->zoptset.reset();
    workspace_save(doc_, 0, false, 0, 0, &stream_io, nullptr, nullptr, false);
    ASSERT_EQ(code(), "      ");
    ASSERT_FALSE(stream_bytes.empty());

    stream_at = 0;
    zdoc_tag* back = new_doc("");
    zrestorereq req;
    static char text[RESTORE_MESSAGE_LEN];
    req.message = text;
    req.stream = &stream_io;
    file_open_by_name(back, "STREAM.KVD", req);
    ASSERT_EQ(code(), "      ");
    EXPECT_EQ(describe(back->root), describe(expected->root));
}

// A line with bridges of two widths and a tack code is written in the older
// save modes under a tack-bridge rule type that the save adds; after the save
// the rule types added are gone again and "TYPES.NTYPE" is what it was, in
// save mode 4 as in save mode 2.
TEST_F(RestoreTest, TackBridgeRuleTypesAddedForASaveAreRemovedInEveryOlderMode)
{
    ASSERT_EQ(var_define(doc_, "TYPES."), 1);
    ASSERT_EQ(var_define(doc_, "TYPES.NTYPE"), 1);
    ASSERT_EQ(var_set_real(doc_, "TYPES.NTYPE", 0.0f), 1);
    zitem* it = line(100, 1, 0, 0, 10, 0);
    zbridgework work{};
    work.kind = 3;
    work.count = 2;
    work.side = 12;   // tack type 2, on one side
    work.pos[0] = 2.0f;
    work.pos[1] = 8.0f;
    work.width = 0.5f;
    work.per_width = 1;
    work.widths[0] = 0.5f;
    work.widths[1] = 0.8f;
    bridge_pattern_intern(&work, item_as_line(it));
    ASSERT_NE(item_as_line(it)->bridges, nullptr);
    insert(doc_, doc_->root, it);
    for (int mode : {2, 4}) {
        std::remove(path("MAIN.KVD").c_str());
        zstate->zoptset.reset();
        workspace_save(doc_, 0, true, 1, mode, nullptr, nullptr, nullptr, false);
        ASSERT_EQ(code(), "      ") << mode;
        float n = -1.0f;
        EXPECT_EQ(var_get_real(doc_, "TYPES.NTYPE", &n), 1) << mode;
        EXPECT_EQ(n, 0.0f) << mode;
        EXPECT_FALSE(var_exists(doc_, "TYPES.TP1.GENTP")) << mode;
        msgcode_clear();
    }
}

namespace {

// The program lines' load is the standard-design use check of a rebuild:
// usable lines keep the stored commands (with the remark status 4 and the
// origin record "CFN.STD." when they came from the design's ".$" file), a
// failing statement gives the status 5 (the file's lines) or 6 (the ".$"
// file) with its text and drops them; "ZRERUN" below -0.5 drops them too.
TEST_F(RestoreTest, TheStandardUseCheckOfTheRebuildSetsTheStatusAndTheOrigin)
{
    struct use_case {
        const char* name;
        const char* file_line;   // a program line stored in the workspace, or null
        const char* dollar;      // the text of the ".$" file, or null
        float rerun;
        int status;
        int keep;
        bool origin;
    };
    const use_case cases[] = {
        {"STDA", "FROm 0 0 TO 10 0", nullptr, 1.0f, 0, 1, false},
        {"STDB", "XYZZY 1", nullptr, 1.0f, 5, 0, false},
        {"STDC", nullptr, "FROm 0 0 TO 10 0\n", 1.0f, 4, 1, true},
        {"STDD", nullptr, "FROm 0 0 TO 10 0\n", -1.0f, 4, 0, false},
        {"STDE", nullptr, "XYZZY 1\n", 1.0f, 6, 0, false},
    };
    for (const use_case& c : cases) {
        SCOPED_TRACE(c.name);
        zdoc_tag* d = new_doc(c.name);
        insert(d, d->root, line(100, 1, 0, 0, 1, 0));
        var_set_real(d, "ZRERUN", c.rerun);
        var_set_string(d, "CFN$", "BASE.KVD");
        var_set_real(d, "ZMN", 1.0f);
        if (c.file_line != nullptr) {
            auto* p = new zprogline{};
            textblk_new(c.file_line, static_cast<int>(std::strlen(c.file_line)), &p->text);
            d->journal.program_lines = p;
        }
        save(d);
        if (c.dollar != nullptr) {
            FILE* f = std::fopen((std::string(c.name) + ".$").c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs(c.dollar, f);
            std::fclose(f);
        }
        int status = 0;
        char message[RESTORE_MESSAGE_LEN];
        zdoc_tag* back = open(c.name, &status, message);
        EXPECT_EQ(code(), "      ");
        ASSERT_NE(back->root, nullptr);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(back->keep_commands, c.keep);
        if (c.status >= 5) {
            EXPECT_NE(std::string(message).find("\"XYZZY 1\""), std::string::npos) << message;
        }
        zcfnrec rec{};
        EXPECT_EQ(cfn_record_access(back, 1, false, &rec), c.origin ? 1 : 0);
        if (c.origin) {
            EXPECT_STREQ(rec.file, "BASE.KVD");
            EXPECT_EQ(rec.type, 7);
            EXPECT_EQ(rec.old_menu, 1);
            EXPECT_STREQ(rec.frame, "");
            EXPECT_FALSE(var_exists(back, "CFN$"));
        }
    }
}

// A stored command that fails and then a program line that fails: the status
// 5 is that of the use check, and the message text is the use check's (the
// text of the status given), not that of the stored command before it.
TEST_F(RestoreTest, TheUseCheckTextFollowsAFailingStoredCommand)
{
    insert(doc_, doc_->root, line(100, 1, 0, 0, 1, 0));
    log_line(doc_, "NEW A", command_find("NEW       "), true);
    log_line(doc_, "XYZZY 1 2", 0, true);
    auto* p = new zprogline{};
    textblk_new("PLUGH 3", 7, &p->text);
    doc_->journal.program_lines = p;
    save(doc_);
    int status = 0;
    char message[RESTORE_MESSAGE_LEN];
    zdoc_tag* back = open("MAIN.KVD", &status, message);
    EXPECT_EQ(code(), "      ");
    ASSERT_NE(back->root, nullptr);
    EXPECT_EQ(status, RESTORE_STD_TEXT);
    EXPECT_NE(std::string(message).find("\"PLUGH 3\""), std::string::npos) << message;
    EXPECT_EQ(back->keep_commands, 0);
}

}  // namespace

namespace {

// The bridge count (234) gives a line kind 1 with the count and the current
// width, 0 no bridges, 255 corner bridges; a bridge reference (217) of 4 is
// the corner bridges' byte and one past the table gives none; the subtype is
// capped at 100. A plain arrow (248) has no sweep; 226, 250 and 249 give the
// construction forms 2, 1 and 0; a calculation text (221) goes with the next
// texts as their second text until one of length 2 empties it.
TEST_F(RestoreRecordsTest, AttributeRecordsGiveTheItemsTheirValues)
{
    auto calc = [](const char* s) {
        return RestoreRecordsTest::rec{221, {}, -1, [s](zwsrecord& w) {
                       w.form = 12;
                       w.text_len = static_cast<int16_t>(std::strlen(s));
                       std::memcpy(w.text.data(), s, std::strlen(s));
                       w.length = static_cast<int16_t>(2 + w.text_len);
                   }};
    };
    auto text = [](const char* s) {
        return RestoreRecordsTest::rec{254, {}, -1, [s](zwsrecord& w) {
                       w.form = 12;
                       w.r[0] = 1;
                       w.r[1] = 2;
                       w.b[0] = 0;
                       w.text_len = static_cast<int16_t>(std::strlen(s));
                       std::memcpy(w.text.data(), s, std::strlen(s));
                       w.length = static_cast<int16_t>(11 + w.text_len);
                   }};
    };
    write("T.KVD", {{243, {0, 0}}, {235, {}, 100}, {241, {2.5f}}, {234, {}, 3}, {244, {100, 0}},
                    {234, {}, 0}, {244, {200, 0}},
                    {234, {}, 255}, {244, {300, 0}},
                    {217, {}, 4}, {244, {400, 0}},
                    {217, {}, 12}, {216, {}, 150}, {244, {500, 0}},
                    {248, {0, 0, 10, 10}}, {228, {0, 0, 10, 10, 0.5f}},
                    {226, {1, 2, 3, 4}}, {250, {1, 2, 3, 4}}, {249, {1, 2, 3, 4}},
                    {237, {5}}, calc("ab"), text("T1"), calc(""), text("T2")});
    zdoc_tag* d = open("T.KVD");
    ASSERT_EQ(code(), "      ");
    auto it = items(d);
    ASSERT_EQ(it.size(), 12u);
    const zbridgepattern* p0 = item_as_line(it[0])->bridges;
    ASSERT_NE(p0, nullptr);
    EXPECT_EQ(p0->kind, 1);
    EXPECT_EQ(p0->count, 3);
    EXPECT_FLOAT_EQ(p0->width, 2.5f);
    EXPECT_EQ(item_as_line(it[1])->bridges, nullptr);
    EXPECT_EQ(item_as_line(it[2])->bridges, nullptr);
    EXPECT_EQ(it[2]->relayout, 4);
    EXPECT_EQ(item_as_line(it[3])->bridges, nullptr);
    EXPECT_EQ(it[3]->relayout, 4);
    EXPECT_EQ(item_as_line(it[4])->bridges, nullptr);
    EXPECT_EQ(it[4]->relayout, 0);
    EXPECT_EQ(item_as_line(it[4])->subtype, 100);
    EXPECT_EQ(it[5]->kind, TARROW);
    EXPECT_FLOAT_EQ(item_as_arrow(it[5])->sweep, 0.0f);
    EXPECT_FLOAT_EQ(item_as_arrow(it[6])->sweep, 0.5f);
    EXPECT_EQ(item_as_conline(it[7])->mode, 2);
    EXPECT_EQ(item_as_conline(it[8])->mode, 1);
    EXPECT_EQ(item_as_conline(it[9])->mode, 0);
    const zplottext* t1 = item_as_text(it[10]);
    EXPECT_FLOAT_EQ(t1->size, 5.0f);
    ASSERT_NE(t1->text2, nullptr);
    EXPECT_EQ(item_as_text(it[11])->text2, nullptr);
    std::vector<int> lines;
    for (const zitem* i : it)
        lines.push_back(i->line);
    EXPECT_EQ(lines, (std::vector<int>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200}));
}

}  // namespace

namespace {

// A line of an older save mode names its per-width bridge pattern (208) with
// no bridge reference (217) before it: the pattern still replaces what the
// bridge count gave. Here the 217 of a saved line is turned into a record the
// line does not take (236, a section class).
TEST_F(RestoreTest, APerWidthPatternAppliesWithoutABridgeReference)
{
    zdoc_tag* d = new_doc("PW.KVD");
    zitem* l = line(100, 1, 0, 0, 10, 0);
    zbridgework w{};
    w.kind = 3;
    w.count = 2;
    w.pos[0] = 2.0f;
    w.pos[1] = 8.0f;
    w.width = 0.5f;
    w.per_width = 1;
    w.widths[0] = 0.5f;
    w.widths[1] = 1.0f;
    bridge_pattern_intern(&w, l);
    insert(d, d->root, l);
    save(d);
    std::vector<uint8_t> b = read_bytes(path("PW.KVD"));
    const uint8_t seq[] = {217, 0, 10, 208, 0, 1};
    auto at = std::search(b.begin(), b.end(), std::begin(seq), std::end(seq));
    ASSERT_NE(at, b.end());
    *at = 236;
    write_bytes(path("PW.KVD"), b);
    zdoc_tag* back = open("PW.KVD");
    ASSERT_EQ(code(), "      ");
    const zlineitem* got = nullptr;
    std::function<void(const zitemtree*)> walk = [&](const zitemtree* n) {
        if (n == nullptr || got != nullptr)
            return;
        if (n->item != nullptr && n->item->kind == TLINE)
            got = item_as_line(n->item);
        walk(n->left);
        walk(n->right);
    };
    walk(back->root);
    ASSERT_NE(got, nullptr);
    ASSERT_NE(got->bridges, nullptr);
    EXPECT_EQ(got->bridges->kind, 3);
    EXPECT_EQ(got->bridges->count, 2);
    EXPECT_EQ(got->bridges->per_width, 1);
    EXPECT_EQ(got->relayout, 3);
}

}  // namespace

namespace {

// A line with tack bridges of widths of their own takes a tack-bridge rule
// type that the save adds to "TYPES." only for the file. When a later item
// refuses the save (a coordinate beyond what the reader takes: UILSIZ), the
// added type goes again as after a save that succeeds: the document keeps
// the rule types and the type count it had, and the file already there stays.
TEST_F(RestoreTest, FailedSaveRemovesTheTackBridgeTypesItAdded)
{
    zdoc_tag* d = new_doc("TACKS.KVD");
    zitem* l = line(100, 1, 0, 0, 100, 0);
    zbridgework w{};
    w.kind = 3;
    w.count = 2;
    w.pos[0] = 30.0f;
    w.pos[1] = 70.0f;
    w.per_width = 1;
    w.widths[0] = 4.0f;
    w.widths[1] = 2.0f;
    w.width = 4.0f;
    w.side = 13;
    bridge_pattern_intern(&w, l);
    ASSERT_NE(item_as_line(l)->bridges, nullptr);
    insert(d, d->root, l);
    zstate->zoptset.reset();
    codepage_store(d);
    ASSERT_EQ(code(), "      ");
    std::remove(path("TACKS.KVD").c_str());
    // The save that succeeds adds a type while it writes and removes it.
    workspace_save(d, 0, true, 1, 5, nullptr, nullptr, nullptr, false);
    ASSERT_EQ(code(), "      ");
    const auto before = read_bytes(path("TACKS.KVD"));
    ASSERT_FALSE(before.empty());
    float n = -1.0f;
    EXPECT_FALSE(var_exists(d, "TYPES.TP1."));
    ASSERT_EQ(var_get_real(d, "TYPES.NTYPE", &n), 1);
    EXPECT_EQ(n, 0.0f);
    // The file holds the line with the added type 41 (above 40), which is
    // stored with it.
    zdoc_tag* back = open("TACKS.KVD");
    ASSERT_EQ(code(), "      ");
    float tcode = 0.0f, width = 0.0f, right = -1.0f;
    EXPECT_EQ(var_get_real(back, "TYPES.TP1.TCODE", &tcode), 1);
    EXPECT_EQ(var_get_real(back, "TYPES.TP1.WIDTH", &width), 1);
    EXPECT_EQ(var_get_real(back, "TYPES.TP1.TACKR", &right), 1);
    EXPECT_EQ(tcode, 41.0f);
    EXPECT_EQ(width, -4.0f);
    EXPECT_EQ(right, 4.0f);
    msgcode_clear();
    // A line far out of range after it refuses the save.
    insert(d, d->root, line(200, 1, 0, 0, 2.0e9f, 0));
    workspace_save(d, 0, true, 1, 5, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(code(), "UILSIZ");
    msgcode_clear();
    EXPECT_FALSE(var_exists(d, "TYPES.TP1."));
    ASSERT_EQ(var_get_real(d, "TYPES.NTYPE", &n), 1);
    EXPECT_EQ(n, 0.0f);
    EXPECT_EQ(read_bytes(path("TACKS.KVD")), before);
}

}  // namespace

namespace {

// A stored bridge pattern whose total length lies outside 0 to 10,000 is
// repaired: the total becomes 1 (the pattern has bridges), the pattern
// spaces its bridges evenly (kind 1), and the open reports status 12. A
// total of exactly 10,000 is a sound one.
TEST_F(RestoreTest, AStoredPatternWithAnImpossibleTotalLengthIsRepairedAndReported)
{
    struct kase {
        float total;
        int16_t kind;
        float width;
        int status;
    };
    const kase cases[] = {{-5.0f, 1, 1.0f, 12}, {10000.0f, 3, 10000.0f, 0}, {10000.5f, 1, 1.0f, 12}};
    for (const kase& c : cases) {
        zdoc_tag* d = new_doc("BP.KVD");
        zitem* l = line(100, 1, 0, 0, 10, 0);
        zbridgework w{};
        w.kind = 3;
        w.count = 2;
        w.pos[0] = 2.0f;
        w.pos[1] = 8.0f;
        w.width = 0.5f;
        bridge_pattern_intern(&w, l);
        insert(d, d->root, l);
        save(d);
        std::vector<uint8_t> b = read_bytes(path("BP.KVD"));
        // The entry: kind, side, count, lengths, total, width, then the two positions.
        uint8_t head[4] = {3, 0, 2, 0};
        uint8_t pos[8];
        ws_put_real(pos, 2.0f);
        ws_put_real(pos + 4, 8.0f);
        auto at = std::search(b.begin(), b.end(), std::begin(pos), std::end(pos));
        ASSERT_NE(at, b.end());
        size_t entry = static_cast<size_t>(at - b.begin()) - 12;
        ASSERT_EQ(b[entry], head[0]);
        ASSERT_EQ(b[entry + 2], head[2]);
        ws_put_real(&b[entry + 4], c.total);
        write_bytes(path("BP.KVD"), b);
        int status = 0;
        zdoc_tag* back = open("BP.KVD", &status);
        ASSERT_EQ(code(), "      ") << c.total;
        EXPECT_EQ(status, c.status) << c.total;
        const zlineitem* got = nullptr;
        std::function<void(const zitemtree*)> walk = [&](const zitemtree* n) {
            if (n == nullptr || got != nullptr)
                return;
            if (n->item != nullptr && n->item->kind == TLINE)
                got = item_as_line(n->item);
            walk(n->left);
            walk(n->right);
        };
        walk(back->root);
        ASSERT_NE(got, nullptr);
        ASSERT_NE(got->bridges, nullptr) << c.total;
        EXPECT_EQ(got->bridges->kind, c.kind) << c.total;
        EXPECT_EQ(got->bridges->count, 2) << c.total;
        EXPECT_FLOAT_EQ(got->bridges->width, c.width) << c.total;
        msgcode_clear();
    }
}

}  // namespace
