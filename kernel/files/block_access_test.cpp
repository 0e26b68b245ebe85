// Tests of workspace block files: header checks with the codes of refused
// files and of foreign kinds, the frame a writer leaves (header, record-name
// table, directory, part table), part lookups across a block boundary, and
// the read primitives of the variables part.

#include "kernel/files/block_access.h"

#include <sys/stat.h>

#include "kernel/files/files_test_fixture.h"
#include "kernel/runtime/block_cache.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Fills in just the header fields and leaves the other bytes zero. That includes the directory and
// part-table positions in bytes 16 to 23, so such a file serves for opening and closing but has no
// parts to look up. The tag must supply three bytes, because the copy takes exactly that many.
std::vector<uint8_t> header_block(int format, int version = 5840, const char* tag = "MS ", int kind = 15)
{
    std::vector<uint8_t> b(1024, 0);
    std::memcpy(b.data(), "I-code ", 7);
    std::memcpy(b.data() + 7, tag, 3);
    // Big-endian split by hand: the default version 5840 becomes the bytes 22 and 208, since 22 *
    // 256 + 208 = 5840.
    b[10] = static_cast<uint8_t>(version >> 8);
    b[11] = static_cast<uint8_t>(version);
    b[12] = static_cast<uint8_t>(format >> 8);
    b[13] = static_cast<uint8_t>(format);
    // Byte 14, the high half of the 16-bit kind, stays 0, so a kind passed here must fit in one
    // byte.
    b[15] = static_cast<uint8_t>(kind);
    return b;
}

class HeaderTest : public WsFileTest {};

TEST_F(HeaderTest, FormatNumbersAcceptedAndRefused)
{
    struct Case {
        int format;
        const char* code;
    };
    // The values sit on the edges of the ranges: 1000 and 1100 are the outermost accepted formats,
    // 1101 and 1999 bound the UWSPCE range, and 999 and 2000 lie just outside. 65535 sets both
    // format bytes to 255; it is refused whether read as unsigned or as -1 in the int16_t field.
    // Six blanks stand for no code.
    const Case cases[] = {{1050, "      "}, {1100, "      "}, {1000, "      "}, {1101, "UWSPCE"},
                          {1999, "UWSPCE"}, {999, "AWSPCE"},  {2000, "AWSPCE"}, {65535, "AWSPCE"}};
    for (const Case& c : cases) {
        std::string p = path("h.kvd");
        write_bytes(p, header_block(c.format));
        zwsfile* ws = nullptr;
        // Each case starts with no code pending, so the code compared below comes from this open
        // alone.
        msgcode_clear();
        wsfile_open(p.c_str(), false, nullptr, nullptr, &ws, 0);
        EXPECT_EQ(code(), c.code) << c.format;
        // A blank first character marks the accepted cases. A refused header must leave the
        // pointer null and the open flag down, so that a caller has nothing to close.
        EXPECT_EQ(ws != nullptr, c.code[0] == ' ') << c.format;
        EXPECT_EQ(wsfile_is_open(), ws != nullptr);
        if (ws != nullptr) {
            EXPECT_EQ(ws->format, c.format);
            EXPECT_EQ(ws->version, 5840);
            wsfile_close(&ws);
            EXPECT_EQ(ws, nullptr);
            EXPECT_FALSE(wsfile_is_open());
        }
    }
}

TEST_F(HeaderTest, NotAWorkspace)
{
    std::string p = path("x.kvd");
    std::vector<uint8_t> b = header_block(1100);
    // One changed letter breaks the signature while every other field stays valid, so the refusal
    // can come from nothing else. The block also matches no known foreign kind, hence the general
    // code and not an FTYPE one.
    b[0] = 'i';
    write_bytes(p, b);
    zwsfile* ws = nullptr;
    wsfile_open(p.c_str(), false, nullptr, nullptr, &ws, 0);
    EXPECT_EQ(code(), "UIFWSP");
    // An I-code file whose header table is not that of a workspace (compiled code).
    write_bytes(p, header_block(1100, 5840, "MS ", 14));
    msgcode_clear();
    wsfile_open(p.c_str(), false, nullptr, nullptr, &ws, 0);
    EXPECT_EQ(code(), "UIFWSP");
    EXPECT_EQ(ws, nullptr);
    msgcode_clear();
    // A file that does not exist has its own code, distinct from that of a file which exists but
    // is refused.
    wsfile_open(path("missing.kvd").c_str(), false, nullptr, nullptr, &ws, 0);
    EXPECT_EQ(code(), "UFANEX");
}

TEST_F(HeaderTest, ForeignFilesNameTheirKind)
{
    struct Case {
        const char* text;
        const char* code;
    };
    // The last character of the code is the kind in hexadecimal, so D is kind 13 and B is kind 11.
    // The PostScript text has blank lines and spaces before its mark, which recognition must pass
    // over. The last text matches no kind and falls back to the general code.
    const Case cases[] = {
        {"  0\nSECTION\n  2\nHEADER\n  0\nENDSEC\n  0\nEOF\n", "FTYPE4"},
        {"%PDF-1.4\n%\xe2\xe3\n", "FTYPED"},
        {"\n\n  %!PS-Adobe-3.0 EPSF-3.0\n", "FTYPE3"},
        {"DDES3.0 die data\n", "FTYPEB"},
        {"just some words that say nothing\n", "UIFWSP"},
    };
    for (const Case& c : cases) {
        std::string p = path("foreign.dat");
        // The terminating zero is not written. Each of these files is far shorter than 1024 bytes,
        // so the check must cope with a first block that is incomplete.
        write_bytes(p, std::vector<uint8_t>(c.text, c.text + std::strlen(c.text)));
        zwsfile* ws = nullptr;
        msgcode_clear();
        wsfile_open(p.c_str(), false, nullptr, nullptr, &ws, 0);
        EXPECT_EQ(code(), c.code) << c.text;
        EXPECT_EQ(ws, nullptr);
    }
    // A long DXF file (more than one block) too.
    std::string dxf = "999\nmade by a test\n  0\nSECTION\n";
    // The 31 bytes of DXF text grow to 3031, which is two full blocks and part of a third. The
    // text opens with a 999 comment group, so the kind must be recognised although SECTION does
    // not come first.
    dxf += std::string(3000, '\n');
    std::string p = path("long.dxf");
    write_bytes(p, std::vector<uint8_t>(dxf.begin(), dxf.end()));
    zwsfile* ws = nullptr;
    msgcode_clear();
    wsfile_open(p.c_str(), false, nullptr, nullptr, &ws, 0);
    EXPECT_EQ(code(), "FTYPE4");
}

TEST_F(HeaderTest, PlatformFlagOnlyForOldWriters)
{
    struct Case {
        int version;
        const char* tag;
        bool aix;
    };
    // Only writers below version 9322 set the flag: 9321 is the last one.
    const Case cases[] = {{9000, "AIX", true},  {9321, "AIX", true},  {9322, "AIX", false},
                          {9400, "AIX", false}, {9000, "MS ", false}};
    for (const Case& c : cases) {
        std::string p = path("aix.kvd");
        // Format 1050 lies inside the accepted range, so every case opens and the version and tag
        // alone decide the flag.
        write_bytes(p, header_block(1050, c.version, c.tag));
        zwsfile* ws = nullptr;
        wsfile_open(p.c_str(), false, nullptr, nullptr, &ws, 0);
        ASSERT_NE(ws, nullptr);
        EXPECT_EQ(ws->aix, c.aix) << c.version << c.tag;
        wsfile_close(&ws);
    }
}

TEST_F(HeaderTest, SearchTriesTheWorkspaceDirectories)
{
    std::string a = path("a"), b = path("b");
    ASSERT_EQ(::mkdir(a.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(b.c_str(), 0700), 0);
    // Both directories get a file of the same name. Taking the wrong one would therefore still
    // open, and the mistake would show only in the node returned through found.
    write_bytes(b + "/found.kvd", header_block(1100));
    write_bytes(a + "/found.kvd", header_block(1100));
    searchlistnode* text_dir = nullptr;
    searchlistnode* work_dir = nullptr;
    newsearchlistnode(&text_dir);
    newsearchlistnode(&work_dir);
    std::strcpy(text_dir->dir, a.c_str());
    text_dir->kind = search_text;
    std::strcpy(work_dir->dir, b.c_str());
    work_dir->kind = search_work;
    // The text directory stands first in the list, so it must be passed over because of its kind
    // and not merely because it comes later.
    text_dir->next = work_dir;
    setsearchdirs(text_dir);
    zwsfile* ws = nullptr;
    searchlistnode* found = nullptr;
    wsfile_open("found.kvd", true, nullptr, &found, &ws, 0);
    EXPECT_NE(ws, nullptr);
    EXPECT_EQ(found, work_dir);
    EXPECT_EQ(getsearchdirs(), text_dir);  // the caller's list is in place afterwards
    wsfile_close(&ws);
    msgcode_clear();
    wsfile_open("other.kvd", true, nullptr, &found, &ws, 0);
    EXPECT_EQ(code(), "UFANEX");
    // The search list is detached before its nodes are freed; otherwise the kernel would keep a
    // pointer to freed memory for later tests.
    setsearchdirs(nullptr);
    freesearchlistnode(&text_dir);
    freesearchlistnode(&work_dir);
}

// A written frame: header fields, the record-name table, the directory and an
// empty part table; and the lookup of parts.
TEST_F(WsFileTest, WriterFrameReadsBack)
{
    std::string p = path("frame.kvd");
    zwsfile* ws = create(p, 0, {WSPART_STREAM, WSPART_SECTIONS, WSPART_INCLUDES, WSPART_VARIABLES, WSPART_IMAGES});
    wsfile_close(&ws);
    std::vector<uint8_t> f = read_bytes(p);
    // The checks below index straight into block 1, so a shorter file has to stop the test here.
    ASSERT_GE(f.size(), 1024u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 10), "I-code MS ");
    EXPECT_EQ(ws_get16(&f[10]), WS_VERSION_CURRENT);
    EXPECT_EQ(ws_get16(&f[12]), WS_FORMAT_CURRENT);
    // The header table starts at byte 14 with 10-byte entries: kind, first, end. The directory
    // entry thus has its positions at 16 and 20, the record-name entry follows at 24 with
    // positions at 26 and 30, and a kind of 0 at 34 ends the table.
    EXPECT_EQ(ws_get16(&f[14]), 15);
    EXPECT_EQ(ws_get16(&f[24]), 19);
    EXPECT_EQ(ws_get32(&f[26]), 1024u + 36);
    EXPECT_EQ(ws_get16(&f[34]), 0);
    // The record-name table begins here, at position 1024 + 36, with the release number; its first
    // entry follows at byte 38.
    EXPECT_EQ(ws_get16(&f[36]), 184);
    EXPECT_EQ(f[38], 220);
    EXPECT_EQ(f[39], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[40])), "Report File #");
    // The table holds the diameter sign of the Windows code page in its 214 entry.
    std::string all(f.begin(), f.begin() + 400);
    EXPECT_NE(all.find("Dim R/\xD8 suffix"), std::string::npos);
    uint32_t dir = ws_get32(&f[16]);
    // The record-name table ends exactly where the directory begins.
    EXPECT_EQ(dir, ws_get32(&f[30]));
    // Blocks count from 1, so a position is 1024 more than the offset in the file, and 1024 is
    // subtracted before indexing.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[dir - 1024])), "MAIN.KVD");
    uint32_t table = ws_get32(&f[20]);
    // The name takes 8 characters and a zero, so the entry's part-table position follows at offset
    // 9. It must agree with the position in header bytes 20 to 23.
    EXPECT_EQ(ws_get32(&f[dir - 1024 + 9]), table);

    ws = nullptr;
    wsfile_open(p.c_str(), false, nullptr, nullptr, &ws, 0);
    ASSERT_NE(ws, nullptr);
    int32_t first = 0, end = 0;
    part_lookup(ws->file, wsfile_part_table(ws), WSPART_IMAGES, WS_PART_KIND_READ_MAX, &first, &end);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(first, end);  // an unused part reads as empty
    // This kind was not given to create, so it has no entry at all. That differs from the reserved
    // but unused part above, which is found with equal positions and no code.
    part_lookup(ws->file, wsfile_part_table(ws), WSPART_COMMANDS, WS_PART_KIND_READ_MAX, &first, &end);
    EXPECT_EQ(code(), "ATABLE");
    msgcode_clear();
    wsfile_close(&ws);
}

TEST_F(WsFileTest, PartTableAcrossABlockBoundary)
{
    std::string p = path("cross.kvd");
    zwsfile* ws = create(p, 0, {WSPART_STREAM});
    // Fill the output to 6 bytes before the end of block 2 and write a table there.
    while (zstate->writer.block < 2 || zstate->writer.fill != 1018) {
        // First uses up the rest of block 1. With no room left, n becomes 1, and that byte can
        // only go into block 2 because a reservation does not cross a block. One more step then
        // brings the fill to 1018, for example 1 + 1017.
        int room = 1024 - zstate->writer.fill;
        int n = zstate->writer.block < 2 ? (room > 0 ? room : 1) : 1018 - zstate->writer.fill;
        if (n > 1024)
            n = 1024;
        ASSERT_NE(wsout_reserve(n > 0 ? n : 1), nullptr);
    }
    const int16_t kinds[] = {WSPART_IMAGES, WSPART_EMBEDDED};
    int32_t table = 0;
    part_table_write(kinds, 2, &table);
    EXPECT_EQ(table, 3 * 1024);  // the first entry does not fit in block 2
    wsfile_close(&ws);
    ws = nullptr;
    wsfile_open(p.c_str(), false, nullptr, nullptr, &ws, 0);
    ASSERT_NE(ws, nullptr);
    int32_t first = 0, end = 0;
    // Looks from position 3066, where the output stood before the table was written. Only 6 bytes
    // remain there and an entry needs 10, so the lookup must move on to block 3 just as the writer
    // did. The position is passed directly because this is not the file's main table.
    part_lookup(ws->file, 2 * 1024 + 1018, WSPART_EMBEDDED, WS_PART_KIND_READ_MAX, &first, &end);
    EXPECT_EQ(code(), "      ");
    // Two entries of 10 bytes end at 3072 + 20 = 3092, and an unused part has its positions at the
    // table's end.
    EXPECT_EQ(first, 3 * 1024 + 20);
    wsfile_close(&ws);
}

// Placed designs get directory entries whose placeholders receive their
// part tables; a reader finds them by name.
TEST_F(WsFileTest, DirectoryOfPlacedDesigns)
{
    std::string p = path("layout.kvd");
    int file = 0;
    filecode_open(p.c_str(), "", FOPEN_BLOCK_WS, CFILEWSWRITE, &file);
    ASSERT_NE(file, 0);
    // Declared before the first entry so that the first can point to it. The fourth value is the
    // mark of the final design.
    zplacedentry second{nullptr, {}, 0, 1, nullptr};
    zplacedentry first{nullptr, {}, 0, 0, &second};
    std::strcpy(first.name.data(), "ONEUP1");
    std::strcpy(second.name.data(), "ONEUP2");
    zplacedlist list{&first, nullptr, nullptr, {}, {}};
    zwsfile* ws = wsfile_take();
    // Sets up by hand the state of an open writer, because this test needs its own list of placed
    // designs in the directory. wsfile_close later takes the descriptor back.
    ws->file = static_cast<uint8_t>(file);
    ws->writing = true;
    ws->open = true;
    wsout_begin_file(file);
    wsheader_begin(0, WS_FORMAT_CURRENT);
    // Writes the directory with a placeholder for each listed design and notes its position in the
    // entry. The part tables come later in the file, so their positions can only be patched in
    // afterwards.
    wsheader_write("LAYOUT.KVD", 0, WS_FORMAT_CURRENT, &list);
    const int16_t kinds[] = {WSPART_STREAM, WSPART_SECTIONS, WSPART_INCLUDE_NAMES, WSPART_VARIABLES};
    int32_t main_table = 0, t1 = 0, t2 = 0;
    part_table_write(kinds, 4, &main_table);
    for (zplacedentry* e : {&first, &second}) {
        int32_t t = 0;
        part_table_write(kinds, 4, &t);
        wsout_patch32(e->placeholder, static_cast<uint32_t>(t));
        (e == &first ? t1 : t2) = t;
        // Selects whose part table part_mark changes; with a null current the marks would go to
        // the layout's own table.
        list.current = e;
        uint8_t* rec = wsout_reserve(8);
        ASSERT_NE(rec, nullptr);
        // Mark 0 takes the first byte of the last reservation and mark 1 the next free byte, so
        // both must follow the reservation directly. The 8 bytes reserved give the part length
        // checked at the end.
        part_mark(&list, WSPART_VARIABLES, 0);
        part_mark(&list, WSPART_VARIABLES, 1);
    }
    EXPECT_EQ(code(), "      ");
    wsfile_close(&ws);

    ws = nullptr;
    wsfile_open(p.c_str(), false, nullptr, nullptr, &ws, 0);
    ASSERT_NE(ws, nullptr);
    zwsdir dir{};
    std::strcpy(dir.name.data(), "ONEUP2");
    EXPECT_EQ(wsdir_find(ws, &dir), t2);
    std::strcpy(dir.name.data(), "NOSUCH");
    EXPECT_EQ(wsdir_find(ws, &dir), 0);
    EXPECT_EQ(wsfile_seek_section(ws, &dir), 0);
    dir.name[0] = '\0';
    // The directory ends where the main part table starts, hence main_table as the bound. The
    // layout's own entry is not counted, which leaves the two placed designs.
    wsdir_read(ws->file, 1024 + 36 + 261, main_table, &dir);
    ASSERT_EQ(dir.count, 2);
    EXPECT_STREQ(dir.entries[0].name.data(), "ONEUP1");
    EXPECT_EQ(dir.entries[0].table_pos, t1);
    wsdir_free(&dir);
    std::strcpy(dir.name.data(), "ONEUP1");
    EXPECT_EQ(wsfile_seek_section(ws, &dir), 1);
    EXPECT_EQ(ws->var_end - ws->var_first, 8);
    wsfile_close(&ws);
}

// The first directory entry is the workspace itself: a placed design of the
// same name is found as the placed design, never as the main part table.
TEST_F(WsFileTest, PlacedDesignNamedLikeTheWorkspace)
{
    std::string p = path("same.kvd");
    int file = 0;
    filecode_open(p.c_str(), "", FOPEN_BLOCK_WS, CFILEWSWRITE, &file);
    ASSERT_NE(file, 0);
    zplacedentry oneup{nullptr, {}, 0, 0, nullptr};
    std::strcpy(oneup.name.data(), "SAME.KVD");
    zplacedlist list{&oneup, nullptr, nullptr, {}, {}};
    zwsfile* ws = wsfile_take();
    ws->file = static_cast<uint8_t>(file);
    ws->writing = true;
    ws->open = true;
    wsout_begin_file(file);
    wsheader_begin(0, WS_FORMAT_CURRENT);
    wsheader_write("SAME.KVD", 0, WS_FORMAT_CURRENT, &list);
    const int16_t kinds[] = {WSPART_STREAM, WSPART_SECTIONS, WSPART_INCLUDE_NAMES, WSPART_VARIABLES};
    int32_t main_table = 0, placed_table = 0;
    part_table_write(kinds, 4, &main_table);
    part_table_write(kinds, 4, &placed_table);
    wsout_patch32(oneup.placeholder, static_cast<uint32_t>(placed_table));
    EXPECT_EQ(code(), "      ");
    wsfile_close(&ws);

    ws = nullptr;
    wsfile_open(p.c_str(), false, nullptr, nullptr, &ws, 0);
    ASSERT_NE(ws, nullptr);
    zwsdir dir{};
    std::strcpy(dir.name.data(), "SAME.KVD");
    // If both tables had the same position, the check below would pass even when the wrong entry
    // was found.
    ASSERT_NE(placed_table, main_table);
    EXPECT_EQ(wsdir_find(ws, &dir), placed_table);
    wsfile_close(&ws);
}

TEST_F(WsFileTest, ClosingKeepsAPendingCode)
{
    std::string p = path("pending.kvd");
    zwsfile* ws = create(p, 0, {WSPART_STREAM});
    // Stands for an error raised earlier in a save: the close must still do all its work and must
    // not replace the code.
    msgcode_set("UILSPA");
    wsfile_close(&ws);
    EXPECT_EQ(ws, nullptr);
    EXPECT_EQ(code(), "UILSPA");
    EXPECT_FALSE(wsfile_is_open());
    msgcode_clear();
    ws = open_read(p);
    EXPECT_NE(ws, nullptr);  // the file was written back all the same
    wsfile_close(&ws);
}

TEST_F(WsFileTest, DirectoryEntriesDoNotCrossBlocks)
{
    std::string p = path("longdir.kvd");
    int file = 0;
    filecode_open(p.c_str(), "", FOPEN_BLOCK_WS, CFILEWSWRITE, &file);
    ASSERT_NE(file, 0);
    // The vector gets its full size at once and never grows, so the next pointers into it stay
    // valid.
    std::vector<zplacedentry> entries(6);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i] = zplacedentry{};
        // Each entry takes 200 characters, a zero and a 4-byte position, 205 bytes in all. Six of
        // them need 1230 bytes, more than a block, so the directory has to run into another block.
        std::string name(200, static_cast<char>('A' + i));
        std::strcpy(entries[i].name.data(), name.c_str());
        entries[i].next = i + 1 < entries.size() ? &entries[i + 1] : nullptr;
    }
    zplacedlist list{&entries[0], nullptr, nullptr, {}, {}};
    zwsfile* ws = wsfile_take();
    ws->file = static_cast<uint8_t>(file);
    ws->writing = true;
    ws->open = true;
    wsout_begin_file(file);
    wsheader_begin(0, WS_FORMAT_CURRENT);
    wsheader_write("LONG.KVD", 0, WS_FORMAT_CURRENT, &list);
    const int16_t kinds[] = {WSPART_STREAM};
    int32_t main_table = 0;
    part_table_write(kinds, 1, &main_table);
    for (zplacedentry& e : entries) {
        // 1020 is the last byte index at which a 4-byte position still fits, filling bytes 1020 to
        // 1023.
        EXPECT_LE(e.placeholder % 1024, 1020);
        wsout_patch32(e.placeholder, static_cast<uint32_t>(main_table));
    }
    wsfile_close(&ws);
    ws = nullptr;
    wsfile_open(p.c_str(), false, nullptr, nullptr, &ws, 0);
    ASSERT_NE(ws, nullptr);
    zwsdir dir{};
    // The empty name makes this read the whole directory into dir. It returns 1 even though parts
    // 12 and 13 are absent and leave a code pending.
    EXPECT_EQ(wsfile_begin(ws, &dir), 1);
    msgcode_clear();  // the table holds only part 11
    ASSERT_EQ(dir.count, 6);
    EXPECT_EQ(dir.entries[5].name[0], 'F');
    EXPECT_EQ(std::strlen(dir.entries[5].name.data()), 200u);
    EXPECT_EQ(dir.entries[5].table_pos, main_table);
    wsdir_free(&dir);
    wsfile_close(&ws);
}

}  // namespace
