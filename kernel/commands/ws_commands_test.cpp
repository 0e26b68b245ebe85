// Tests of the workspace file commands run as command lines: a design saved
// with SAVe and opened again with REStore, the console lines, the refusals
// of SAVe and REStore, CREate and UNSave.

#include "kernel/commands/ws_commands.h"

#include <sys/stat.h>

#include <fstream>

#include "kernel/files/open_file.h"
#include "kernel/files/save.h"
#include "kernel/files/ws_io_fixture.h"
#include "kernel/fold3d/fold_parts.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/lang/command_tables.h"
#include "kernel/files/ref_files.h"
#include "kernel/model/line_queries.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

class WsCommandTest : public WsIoTest {
protected:
    bool whole_kernel() const override { return true; }
    // A current document with no workspace open, for REStore and CREate.
    zdoc_tag* fresh()
    {
        zdoc_tag* d = new_doc("");
        itemtree_free(&d->root);
        d->open = 0;
        current_doc_set(d);
        return d;
    }
    static bool exists(const std::string& p)
    {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0;
    }
    // The design a placement of doc_ placed under file, given a tree.
    zdoc_tag* placed_design(const char* file)
    {
        zdoc_tag* d = doc_find_by_name(doc_, file);
        if (d != nullptr && d->root == nullptr) {
            d->root = section_node_new("");
            d->open = 1;
            d->in_use = 1;
            d->kind = DOC_DESIGN;
            itemref_init(d, d->root, &d->pos);
        }
        return d;
    }
    // The names of the documents chained behind d.
    static std::vector<std::string> chain_names(const zdoc_tag* d)
    {
        std::vector<std::string> out;
        for (const zdoc_tag* c = d->next; c != nullptr; c = c->next)
            out.push_back(c->name);
        return out;
    }
    bool temp_files_left() const
    {
        return std::system(("test -z \"$(ls " + dir_ + " | grep SAVE)\"").c_str()) != 0;
    }
    static int part_count(const std::vector<uint8_t>& b, int kind)
    {
        // The main part table: its position at bytes 20-23 of block 1.
        int32_t table = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
        int n = 0;
        for (int32_t at = table - 1024; at + 10 <= static_cast<int32_t>(b.size()); at += 10) {
            int k = (b[static_cast<size_t>(at)] << 8) | b[static_cast<size_t>(at) + 1];
            if (k < 1 || k > 36)
                break;
            n += k == kind;
        }
        return n;
    }
};

TEST_F(WsCommandTest, SaveAndRestoreGiveTheSameDesignAndTheSameBytes)
{
    build_design(doc_);
    log_line(doc_, "NEW A", command_find("NEW       "), true);
    log_line(doc_, "OLD :A", command_find("OLD       "), false);
    ASSERT_EQ(mkdir(path("extra").c_str(), 0700), 0);
    write_bytes(path("extra/notes.txt"), {'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(run("SAVe KEEp REEMBED 'extra'"), "      ");
    EXPECT_NE(console_output().find("  Workspace saved in file MAIN.KVD."), std::string::npos);
    auto first = read_bytes(path("MAIN.KVD"));

    zdoc_tag* back = fresh();
    EXPECT_EQ(run("REStore MAIN.KVD KEEp"), "      ");
    EXPECT_NE(console_output().find(" Workspace restored."), std::string::npos);
    EXPECT_EQ(describe(back->root), describe(doc_->root));
    EXPECT_EQ(vars_of(back), vars_of(doc_));
    ASSERT_NE(back->journal.undo, nullptr);
    EXPECT_EQ(back->keep_commands, 1);

    // The embedded file comes back out of the workspace.
    zwsfile* ws = nullptr;
    wsfile_open("MAIN.KVD", false, nullptr, nullptr, &ws, 0);
    ASSERT_NE(ws, nullptr);
    restore_reader_prepare(ws, nullptr);
    ASSERT_EQ(mkdir(path("out").c_str(), 0700), 0);
    EXPECT_EQ(embedded_files_extract(path("out").c_str(), ws), 1);
    wsfile_close(&ws);
    EXPECT_EQ(read_bytes(path("out/notes.txt")), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));

    // Saved again: the same bytes.
    std::remove(path("MAIN.KVD").c_str());
    EXPECT_EQ(run("SAVe KEEp REEMBED 'extra'"), "      ");
    auto second = read_bytes(path("MAIN.KVD"));
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(second[i], first[i]) << "at byte " << i;
}

TEST_F(WsCommandTest, SaveWithEmbedStoresTheFilesTheDesignRefersTo)
{
    build_design(doc_);
    // The standard the design was made from (no workspace: listed, not
    // followed) and a library its log calls.
    write_bytes(path("STD.KVD"), {'s'});
    write_bytes(path("PARTS.TXT"), {'p'});
    zcfnrec rec{};
    std::snprintf(rec.file, sizeof rec.file, "STD.KVD");
    std::snprintf(rec.dir, sizeof rec.dir, "%s/", dir_.c_str());
    rec.type = 1;
    ASSERT_EQ(cfn_record_access(doc_, 2, false, &rec), 1);
    const std::string call = "SET A = TLIBRARY(" + path("PARTS.TXT") + ",3)";
    log_line(doc_, call.c_str(), command_find("SET       "), true);
    EXPECT_EQ(run("SAVe KEEp EMBED"), "      ");
    EXPECT_EQ(current_doc_get(), doc_);
    zwsfile* ws = nullptr;
    wsfile_open("MAIN.KVD", false, nullptr, nullptr, &ws, 0);
    ASSERT_NE(ws, nullptr);
    restore_reader_prepare(ws, nullptr);
    ASSERT_EQ(mkdir(path("out").c_str(), 0700), 0);
    EXPECT_EQ(embedded_files_extract(path("out").c_str(), ws), 2);
    wsfile_close(&ws);
    EXPECT_EQ(read_bytes(path("out/STD.KVD")), (std::vector<uint8_t>{'s'}));
    EXPECT_EQ(read_bytes(path("out/PARTS.TXT")), (std::vector<uint8_t>{'p'}));
}

TEST_F(WsCommandTest, ReferencedFilesAreFollowedThroughTheLogsOfTheFilesListed)
{
    // A geometry tool whose own log includes a hatch file.
    build_design(doc_);
    log_line(doc_, "LOOPHATCH (A,1) INCLUDE HATCH.KVD", command_find("LOOPHATCH "), true);
    ASSERT_EQ(run("SAVe '" + path("TOOL.KVD") + "' KEEp"), "      ");
    undo_history_clear(doc_, &doc_->journal);
    const std::string placed = "GEOMtool '" + path("TOOL.KVD") + "'";
    log_line(doc_, placed.c_str(), command_find("GEOMTOOL  "), true);
    zfoundfile list[40];
    ASSERT_EQ(design_referenced_files(doc_, 40, list), 2);
    EXPECT_EQ(std::string(list[0].path), path("TOOL.KVD"));
    EXPECT_EQ(list[0].found, 1);
    EXPECT_STREQ(list[1].path, "HATCH.KVD");
    EXPECT_EQ(list[1].found, 0);
    EXPECT_EQ(current_doc_get(), doc_);
    EXPECT_EQ(zstate->replay_mode, 0);
}

TEST_F(WsCommandTest, RestoreInsideAProgramPrintsNothingAndAnOpenWorkspaceIsRefused)
{
    ASSERT_EQ(run("SAVe"), "      ");
    zdoc_tag* d = fresh();
    (void)console_output();
    zstate->depth = 1;
    zstate->command = command_find("RESTORE   ");
    zstate->zoptset.reset();
    restore_cmd();   // no file name given
    EXPECT_EQ(code(), "UIDMIS");
    msgcode_clear();
    zstate->depth = 0;
    EXPECT_EQ(run("REStore MAIN.KVD"), "      ");
    EXPECT_EQ(d->open, 1);
    EXPECT_EQ(run("REStore OTHER.KVD"), "UWSCLE");
    EXPECT_EQ(run("REStore OTHER.KVD UPDate"), "      ");
    EXPECT_STREQ(d->name, "OTHER.KVD");
}

TEST_F(WsCommandTest, SaveRefusals)
{
    // An explicitly named file that exists: nothing is written.
    write_bytes(path("THERE.KVD"), {'o', 'l', 'd'});
    EXPECT_EQ(run("SAVe THERE.KVD"), "UFAEXT");
    EXPECT_EQ(read_bytes(path("THERE.KVD")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(run("SAVe OLD 12"), "UIFSIZ");
    EXPECT_EQ(run("SAVe OLD 1201"), "UIFSIZ");
    EXPECT_EQ(run("SAVe STRetch 2 2"), "UIKCON");
    EXPECT_FALSE(exists(path("MAIN.KVD")));
    // No temporary file is left behind by a refused save.
    EXPECT_EQ(std::system(("test -z \"$(ls " + dir_ + " | grep SAVE)\"").c_str()), 0);
}

TEST_F(WsCommandTest, ReverseWritesTheOlderReleaseFormat)
{
    insert(doc_, doc_->root, line(100, 1, 0, 0, 10, 0));
    ASSERT_EQ(run("SAVe"), "      ");
    auto now = read_bytes(path("MAIN.KVD"));
    EXPECT_EQ((now[10] << 8) | now[11], WS_VERSION_CURRENT);
    EXPECT_EQ(part_count(now, WSPART_PATTERNS), 1);
    EXPECT_EQ(part_count(now, WSPART_WIDTH_PATTERNS), 1);
    // REVerse given without a value is save mode 1: the older writer version
    // and no bridge-pattern parts.
    ASSERT_EQ(run("SAVe REVerse"), "      ");
    auto old = read_bytes(path("MAIN.KVD"));
    EXPECT_EQ((old[10] << 8) | old[11], 10012);
    EXPECT_EQ(WS_VERSION_OLD, 10012);
    EXPECT_EQ(part_count(old, WSPART_PATTERNS), 0);
    EXPECT_EQ(part_count(old, WSPART_WIDTH_PATTERNS), 0);
    ASSERT_EQ(run("SAVe REVerse 6"), "      ");
    auto six = read_bytes(path("MAIN.KVD"));
    EXPECT_EQ((six[10] << 8) | six[11], WS_VERSION_CURRENT);
    EXPECT_EQ(part_count(six, WSPART_PATTERNS), 1);
    // A large mode is that mode, not mode 1: the current writer version and
    // both bridge-pattern parts (modes 4 and above), for any value the
    // option takes.
    for (const char* cmd : {"SAVe REVerse 30000", "SAVe REVerse 32767"}) {
        ASSERT_EQ(run(cmd), "      ") << cmd;
        auto big = read_bytes(path("MAIN.KVD"));
        EXPECT_EQ((big[10] << 8) | big[11], WS_VERSION_CURRENT) << cmd;
        EXPECT_EQ(part_count(big, WSPART_PATTERNS), 1) << cmd;
        EXPECT_EQ(part_count(big, WSPART_WIDTH_PATTERNS), 1) << cmd;
    }
}

TEST_F(WsCommandTest, ASaveOverAFolderIsRefusedAndWritesNothing)
{
    // The target is a folder that holds a file: no file may replace it.
    ASSERT_EQ(mkdir(path("MAIN.KVD").c_str(), 0700), 0);
    write_bytes(path("MAIN.KVD/inside"), {'x'});
    int failures = save_rename_failures();
    EXPECT_EQ(run("SAVe"), "UFADIR");
    EXPECT_EQ(save_rename_failures(), failures);
    EXPECT_EQ(read_bytes(path("MAIN.KVD/inside")), (std::vector<uint8_t>{'x'}));
    EXPECT_EQ(save_temps_left(), 0);
}

TEST_F(WsCommandTest, CreateAndUnsave)
{
    zdoc_tag* d = fresh();
    EXPECT_EQ(run("CREate NEW.KVD"), "      ");
    EXPECT_NE(console_output().find("  Workspace created."), std::string::npos);
    EXPECT_EQ(d->open, 1);
    EXPECT_STREQ(d->name, "NEW.KVD");
    EXPECT_NE(d->root, nullptr);
    EXPECT_EQ(run("CREate OTHER.KVD"), "UWSCLE");
    EXPECT_EQ(run("SAVe"), "      ");
    EXPECT_TRUE(exists(path("NEW.KVD")));
    // A new file gets the usual permissions; a saved-over file keeps its own.
    struct stat st;
    mode_t mask = umask(0);
    umask(mask);
    ASSERT_EQ(::stat(path("NEW.KVD").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    ASSERT_EQ(chmod(path("NEW.KVD").c_str(), 0640), 0);
    EXPECT_EQ(run("SAVe"), "      ");
    ASSERT_EQ(::stat(path("NEW.KVD").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(run("UNSave NEW.KVD"), "      ");
    EXPECT_NE(console_output().find("  File deleted."), std::string::npos);
    EXPECT_FALSE(exists(path("NEW.KVD")));
    EXPECT_EQ(run("UNSave NEW.KVD"), "UFANEX");
}

TEST_F(WsCommandTest, CommandsThatTouchFilesAreRefusedInReplayMode)
{
    zstate->replay_mode = 1;
    EXPECT_EQ(run("SAVe"), "UIREPL");
    EXPECT_EQ(run("UNSave MAIN.KVD"), "UIREPL");
    zstate->replay_mode = 0;
    EXPECT_FALSE(exists(path("MAIN.KVD")));
    EXPECT_EQ(run("SAVe"), "      ");
    EXPECT_TRUE(exists(path("MAIN.KVD")));
}

TEST_F(WsCommandTest, OtherKindsOfFile)
{
    // An older page-store workspace is written and read back by its own reader.
    insert(doc_, doc_->root, line(100, 1, 0, 0, 10, 0));
    ASSERT_EQ(run("SAVe OLD 240"), "      ");
    zdoc_tag* d = fresh();
    (void)console_output();
    EXPECT_EQ(run("REStore MAIN.KVD"), "      ");
    EXPECT_NE(console_output().find("  Old format workspace restored."), std::string::npos);
    EXPECT_EQ(d->format_code, 2);
    EXPECT_EQ(describe(d->root), describe(doc_->root));

    // A DXF file cut off before its entities goes to the DXF reader, which
    // finds no drawing in it; and no file at all.
    write_bytes(path("PLOT.DXF"), std::vector<uint8_t>{'0', '\n', 'S', 'E', 'C', 'T', 'I', 'O', 'N', '\n'});
    fresh();
    EXPECT_EQ(run("REStore PLOT.DXF"), "UIMISF");
    fresh();
    EXPECT_EQ(run("REStore NOTHERE.KVD"), "UFANEX");
}

// An ASHL drawing restores as a design, steered by a score tuning found
// through the search directories (the built-in one without); a tuning file
// that cannot be read refuses the drawing, one in a project folder is not taken.
TEST_F(WsCommandTest, AshlDrawings)
{
    const std::string writer = std::string(KVD_SOURCE_DIR) + "/kernel/readers/testdata/ashl_writer.py";
    ASSERT_EQ(std::system(("python3 '" + writer + "' '" + dir_ + "'").c_str()), 0);
    zdoc_tag* d = fresh();
    ASSERT_EQ(run("REStore import_inch.ashl"), "      ");
    EXPECT_EQ(d->import_kind, 12);
    zitemref u1;
    ASSERT_TRUE(doc_path_resolve(d, "S:U:U1", &u1));
    EXPECT_EQ(line_last(u1.section), 400);
    EXPECT_TRUE(var_exists(d, "ZNOL"));

    searchlistnode* saved = getsearchdirs();
    searchlistnode* dirs = nullptr;
    newsearchlistnode(&dirs);
    std::snprintf(dirs->dir, sizeof dirs->dir, "%s", path("tuning").c_str());
    ASSERT_EQ(::mkdir(path("tuning").c_str(), 0700), 0);
    std::ofstream(path("tuning/ScoreTuning.xml")) << "<ScoreTuning><unclosed>";
    setsearchdirs(dirs);
    d = fresh();
    EXPECT_EQ(run("REStore import_inch.ashl"), "BADTUN");
    EXPECT_EQ(d->root, nullptr);
    std::ofstream(path("tuning/PROJECT.KVP")) << "";
    d = fresh();
    EXPECT_EQ(run("REStore import_inch.ashl"), "      ");
    EXPECT_EQ(d->import_kind, 12);
    setsearchdirs(saved);
    freesearchlistnode(&dirs);
}

TEST_F(WsCommandTest, SaveOfOneSection)
{
    zitemtree* s = add_section(doc_, doc_->root, "S", 100);
    zitemtree* u = add_section(doc_, s, "U", 200);
    insert(doc_, u, line(100, 1, 0, 0, 10, 0));
    insert(doc_, doc_->root, line(300, 1, 5, 5, 6, 6));
    ASSERT_EQ(run("SAVe PART.KVD SECtion :S"), "      ");
    EXPECT_STREQ(doc_->name, "MAIN.KVD");
    EXPECT_EQ(doc_->root->left != nullptr, true);
    zdoc_tag* d = fresh();
    ASSERT_EQ(run("REStore PART.KVD"), "      ");
    EXPECT_EQ(describe(d->root), describe(s));
}

// FILe saves a design read from another file, without touching the current
// one: its root, or with SECtion only the section selected in it. A file
// that does not open keeps its code and nothing is written.
TEST_F(WsCommandTest, SaveOfADesignFile)
{
    zitemtree* s = add_section(doc_, doc_->root, "S", 100);
    insert(doc_, s, line(100, 1, 0, 0, 10, 0));
    zitemtree* t = add_section(doc_, doc_->root, "T", 200);
    insert(doc_, t, line(100, 2, 0, 5, 10, 5));
    ASSERT_EQ(run("SAVe A.KVD"), "      ");
    const std::vector<std::string> whole = describe(doc_->root);
    const std::vector<std::string> only_s = describe(s);

    zdoc_tag* cur = fresh();
    insert(cur, cur->root = section_node_new(""), line(700, 1, 1, 1, 2, 2));
    cur->open = cur->in_use = 1;
    std::strncpy(cur->name, "CUR.KVD", DOC_NAME_LEN - 1);
    const std::vector<std::string> own = describe(cur->root);
    ASSERT_EQ(run("SAVe 'B.KVD' FILe 'A.KVD' SECtion S"), "      ");
    ASSERT_EQ(run("SAVe 'C.KVD' FILe 'A.KVD'"), "      ");
    EXPECT_EQ(describe(cur->root), own);
    EXPECT_STREQ(cur->name, "CUR.KVD");
    EXPECT_EQ(current_doc_get(), cur);

    EXPECT_EQ(run("SAVe 'D.KVD' FILe 'NOSUCH.KVD'"), "UFANEX");
    EXPECT_FALSE(exists(path("D.KVD")));
    EXPECT_EQ(run("SAVe 'D.KVD' FILe 'A.KVD' SECtion NOSUCH"), "USNNOT");
    EXPECT_FALSE(exists(path("D.KVD")));

    zdoc_tag* back = fresh();
    ASSERT_EQ(run("REStore B.KVD"), "      ");
    EXPECT_EQ(describe(back->root), only_s);
    back = fresh();
    ASSERT_EQ(run("REStore C.KVD"), "      ");
    EXPECT_EQ(describe(back->root), whole);
}

// A layout's placed designs go into the layout's own file: one directory
// entry and one part table each; they open again from that file alone.
TEST_F(WsCommandTest, PlacedDesignsOfALayoutAreStoredInItsOwnFile)
{
    zitemtree* s = add_section(doc_, doc_->root, "S", 400);
    add_placed(doc_, s, "P3", 100, "PART.KVD", {0.0f, 70.0f, 1.0f, 0.0f, 0.0f, 1.0f});
    add_placed(doc_, doc_->root, "P1", 100, "PART.KVD", {5.0f, 6.0f, 0.0f, -1.0f, 1.0f, 0.0f});
    add_placed(doc_, doc_->root, "P2", 200, "OTHER.KVD", {50.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f});
    insert(doc_, doc_->root, line(500, 1, 0, 0, 100, 0));
    zdoc_tag* part = placed_design("PART.KVD");
    zdoc_tag* other = placed_design("OTHER.KVD");
    ASSERT_NE(part, nullptr);
    ASSERT_NE(other, nullptr);
    insert(part, part->root, line(100, 1, 0, 0, 10, 0));
    insert(part, part->root, line(200, 2, 10, 0, 10, 10));
    var_set_real(part, "SIDE", -1.0f);
    zitemtree* u = add_section(other, other->root, "U", 100);
    insert(other, u, text(100, "Other", 1, 2));
    msgcode_clear();
    itemtree_refresh_embed_boxes(doc_->root);

    ASSERT_EQ(run("SAVe LAYOUT"), "      ");
    EXPECT_NE(console_output().find("  Workspace saved in file MAIN.KVD."), std::string::npos);
    EXPECT_FALSE(temp_files_left());
    auto first = read_bytes(path("MAIN.KVD"));
    // No file of the designs' own: they can only come from the layout's file.
    EXPECT_FALSE(exists(path("PART.KVD")));
    // A seed of the restore fuzz target, written into $KVD_FUZZ_SEEDS.
    if (const char* seeds = std::getenv("KVD_FUZZ_SEEDS"))
        write_bytes(std::string(seeds) + "/EMBEDDED.KVD", first);

    zdoc_tag* back = fresh();
    ASSERT_EQ(run("REStore MAIN.KVD"), "      ");
    EXPECT_NE(console_output().find("Workspace restored with 2 embedded oneups"), std::string::npos);
    EXPECT_EQ(back->embedded_oneups, 1);
    EXPECT_EQ(describe(back->root), describe(doc_->root));
    ASSERT_EQ(chain_names(back), (std::vector<std::string>{"PART.KVD", "OTHER.KVD"}));
    EXPECT_EQ(describe(back->next->root), describe(part->root));
    EXPECT_EQ(vars_of(back->next), vars_of(part));
    EXPECT_EQ(describe(back->next->next->root), describe(other->root));

    // The document's own flag keeps them in its file: the same bytes again.
    std::remove(path("MAIN.KVD").c_str());
    ASSERT_EQ(run("SAVe"), "      ");
    auto second = read_bytes(path("MAIN.KVD"));
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(second[i], first[i]) << "at byte " << i;
    // LPLAYOUT leaves them to their own files.
    std::remove(path("MAIN.KVD").c_str());
    ASSERT_EQ(run("SAVe LPLAYOUT"), "      ");
    // Their own files are not there: the layout opens without them, and
    // REStore says so ("UFAINC") rather than letting a save lose them.
    zdoc_tag* plain = fresh();
    EXPECT_EQ(run("REStore MAIN.KVD"), "UFAINC");
    EXPECT_EQ(describe(plain->root), describe(doc_->root));
    ASSERT_EQ(chain_names(plain), (std::vector<std::string>{"PART.KVD", "OTHER.KVD"}));
    EXPECT_EQ(plain->next->root, nullptr);
    EXPECT_EQ(plain->embedded_oneups, 0);
    current_doc_set(doc_);

    // SECtion takes only the designs placed inside the saved section.
    ASSERT_EQ(run("SAVe PART2.KVD SECtion :S LAYOUT"), "      ");
    zdoc_tag* sect = fresh();
    ASSERT_EQ(run("REStore PART2.KVD"), "      ");
    zitemref ref{};
    ASSERT_TRUE(doc_path_resolve(doc_, ":S", &ref));
    EXPECT_EQ(describe(sect->root), describe(ref.section));
    EXPECT_EQ(chain_names(sect), (std::vector<std::string>{"PART.KVD"}));
    EXPECT_EQ(describe(sect->next->root), describe(part->root));
}

TEST_F(WsCommandTest, ALayoutWhoseDesignCannotBeWrittenKeepsItsOldFile)
{
    write_bytes(path("MAIN.KVD"), {'o', 'l', 'd'});
    add_placed(doc_, doc_->root, "P1", 100, "PART.KVD", {0, 0, 1, 0, 0, 1});
    add_placed(doc_, doc_->root, "P2", 200, "FOLDED.KVD", {0, 0, 1, 0, 0, 1});
    insert(placed_design("PART.KVD"), placed_design("PART.KVD")->root, line(100, 1, 0, 0, 10, 0));
    // A design whose fold model the file cannot hold (a board name longer
    // than its length byte) is not written.
    zdoc_tag* folded = placed_design("FOLDED.KVD");
    folded->kind = DOC_MANUFACTURING;
    folded->fold = foldmodel_new(folded);
    zfolddesign* design = folddesign_new();
    foldmodel_design_append(folded, design);
    std::memset(folddesign_store(design)->names[0], 'N', 256);
    EXPECT_EQ(run("SAVe LAYOUT"), "UITBUF");
    EXPECT_EQ(read_bytes(path("MAIN.KVD")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(temp_files_left());
    EXPECT_EQ(zstate->wsfile_flags[0], 0);
    // Nor is a document of its own with a fold model.
    current_doc_set(folded);
    EXPECT_EQ(run("SAVe"), "UITBUF");
    EXPECT_FALSE(exists(path("FOLDED.KVD")));
    EXPECT_FALSE(temp_files_left());
}

}  // namespace

namespace {

// A workspace cut short anywhere ends REStore at level 0 with a code (the
// reader's end of file becomes "UFAINC"), and the commands that follow on
// the half-read document are refused, not crashed.
TEST_F(WsCommandTest, RestoreOfATruncatedWorkspaceEndsWithACode)
{
    build_design(doc_);
    ASSERT_EQ(run("SAVe"), "      ");
    const auto good = read_bytes(path("MAIN.KVD"));
    for (int k = 0; k < 12; ++k) {
        std::vector<uint8_t> b(good.begin(), good.begin() + static_cast<long>(good.size() * k / 12));
        write_bytes(path("CUT.KVD"), b);
        zdoc_tag* d = fresh();
        EXPECT_NE(run("REStore CUT.KVD"), "      ") << "cut at " << b.size() << " of " << good.size();
        code_clear(zstate->deferred_code);
        if (d->root == nullptr) {
            EXPECT_EQ(run("SAVe"), "UWSCUR") << "cut at " << b.size();
        }
        code_clear(zstate->deferred_code);
    }
    (void)console_output();
}

}  // namespace

namespace {

// Stored commands read back when a workspace opens with KEEp come from the
// file: those that would write or delete files touch nothing on open, and
// the interpreter leaves the replay mode it used for them.
TEST_F(WsCommandTest, StoredCommandsRerunOnOpenTouchNoFiles)
{
    insert(doc_, doc_->root, line(100, 1, 0, 0, 10, 0));
    write_bytes(path("VICTIM.TXT"), {'k', 'e', 'e', 'p'});
    log_line(doc_, "UNSave VICTIM.TXT", command_find("UNSAVE    "), true);
    log_line(doc_, "SAVe OUT.KVD", command_find("SAVE      "), true);
    ASSERT_EQ(run("SAVe KEEp"), "      ");
    zdoc_tag* back = fresh();
    run("REStore MAIN.KVD KEEp");
    msgcode_clear();
    code_clear(zstate->deferred_code);
    EXPECT_EQ(back->open, 1);
    EXPECT_EQ(read_bytes(path("VICTIM.TXT")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(exists(path("OUT.KVD")));
    EXPECT_EQ(zstate->replay_mode, 0);
    (void)console_output();
}

}  // namespace

namespace {

// The temporary file of a save lies in the target's folder (so that the
// rename is atomic) under a name that differs from save to save.
std::vector<std::string> renamed_from;

TEST_F(WsCommandTest, TemporaryNamesOfSavesDifferAndLieBesideTheTarget)
{
    auto* kept = save_rename;
    renamed_from.clear();
    save_rename = [](const char* from, const char* to, char* code6) {
        renamed_from.push_back(from);
        renamefile(from, to, code6);
    };
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(run("SAVe"), "      ");
    save_rename = kept;
    ASSERT_EQ(renamed_from.size(), 2u);
    for (const std::string& temp : renamed_from) {
        // The target MAIN.KVD lies in the working folder: so does the file.
        std::string name = temp.rfind("./", 0) == 0 ? temp.substr(2) : temp;
        EXPECT_EQ(name.find('/'), std::string::npos) << temp;
        EXPECT_FALSE(exists(temp)) << temp;
    }
    EXPECT_NE(renamed_from[0], renamed_from[1]);
    EXPECT_TRUE(exists(path("MAIN.KVD")));
}

}  // namespace
