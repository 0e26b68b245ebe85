// Tests of stored images and embedded files: an image used by several items
// is stored once, its stored data unpacks to its rows, embedded files carry
// the size of what was copied, and missing files are left out.

#include "kernel/files/embedded.h"

#include "kernel/files/files_test_fixture.h"
#include "kernel/model/image_record.h"
#include "kernel/model/picture.h"

namespace {

// The file tests write a small workspace file through the fixture's create, close it, reopen it
// with open_read and compare part bounds, records or raw bytes with what went in. Offsets in
// ws->parts run 1024 higher than positions in the bytes read back from disk, so a test that
// indexes the raw file subtracts 1024 first. The last test touches no file and checks the
// stripping of paths alone.
class EmbeddedTest : public WsFileTest {};

TEST_F(EmbeddedTest, ImageUsedThreeTimesIsStoredOnce)
{
    zitem* pic = nullptr;
    uint8_t* rows = image_alloc(100, 4, 8, 200, 0, &pic);
    ASSERT_NE(rows, nullptr);
    // Every fifth byte carries its own index cut to 8 bits and the others are 9, so the packed
    // data has to reproduce both short runs and changing values.
    for (int i = 0; i < 400; ++i)
        rows[i] = static_cast<uint8_t>(i % 5 == 0 ? i : 9);
    zimage* img = image_of_item(pic);
    std::vector<zitem*> copies;
    zitem* root = nullptr;
    item_new(&root, TSECTION);
    std::memset(item_as_section(root)->name, ' ', section_name_len);
    zitem* end = nullptr;
    item_new(&end, TNULL);
    std::string p = path("images.kvd");
    zwsfile* ws = create(p, 0, WS_DESIGN_PARTS);
    item_write(doc(), nullptr, root, ws);
    for (int i = 1; i <= 3; ++i) {
        zitem* c = item_copy(pic);  // shares the picture record
        c->line = static_cast<int16_t>(100 * i);
        copies.push_back(c);
        item_write(doc(), nullptr, c, ws);
    }
    item_write(doc(), nullptr, end, ws);
    // The three items share one zimage, so the number given at the first item_write serves the
    // other two and the count stays at 1.
    EXPECT_EQ(ws->image_count, 1);
    EXPECT_EQ(img->number, 1);
    images_write(nullptr, ws);
    EXPECT_EQ(img->data, nullptr);  // the data packed for the save is freed again
    EXPECT_EQ(code(), "      ");
    wsfile_close(&ws);

    ws = open_read(p);
    ASSERT_NE(ws, nullptr);
    int numbered = 0;
    uint32_t size = 0;
    // The record is tested before record_read is called because open_read leaves the first one in
    // ws->rec; code 0 ends the stream.
    while (ws->rec.code != 0 && msgcode_ok()) {
        if (ws->rec.code == 218) {
            EXPECT_EQ(ws->rec.u16[4], 1);
            size = ws->rec.u32;
            ++numbered;
        }
        record_read(ws);
    }
    EXPECT_EQ(numbered, 3);
    int32_t first = ws->parts.first[WSPART_IMAGES];
    // Save mode 0 puts 4 zero bytes ahead of the stored data, so the part is 4 bytes longer than
    // the size in the record.
    ASSERT_EQ(static_cast<uint32_t>(ws->parts.end[WSPART_IMAGES] - first), 4 + size);
    std::vector<uint8_t> f = read_bytes(p);
    std::vector<uint8_t> packed(f.begin() + (first - 1024 + 4), f.begin() + (first - 1024 + 4 + static_cast<int32_t>(size)));
    zimage* back = image_raster_new(100, 4, 8, 200, 0);
    ASSERT_TRUE(image_unpack(back, packed.data(), static_cast<int32_t>(packed.size())));
    EXPECT_EQ(std::memcmp(back->rows, img->rows, 400), 0);
    image_free(&back);
    wsfile_close(&ws);
    for (zitem*& c : copies)
        item_free(&c);
    item_free(&root);
    item_free(&end);
    // The copies share this picture record, so it is released once, through the original item.
    picture_release(item_as_image(pic));
    item_free(&pic);
}

TEST_F(EmbeddedTest, OldFormWritesRowsAndColourTable)
{
    zitem* pic = nullptr;
    // The low byte gives the bits per pixel and the next byte the pixel format, which the check on
    // pixel_format confirms.
    uint8_t* rows = image_alloc(3, 2, 8 | (IMGFMT_TABLE5 << 8), 72, 0, &pic);
    ASSERT_NE(rows, nullptr);
    zimage* img = image_of_item(pic);
    EXPECT_EQ(img->pixel_format, IMGFMT_TABLE5);
    image_colour_table_take(&img->colours, 2);
    ASSERT_NE(img->colours, nullptr);
    img->colours->entries[0] = 0xAB;
    std::string p = path("old.kvd");
    zwsfile* ws = create(p, 1, WS_DESIGN_PARTS);
    // No item is written here, so the image is numbered by hand; images_write covers the numbers 1
    // to image_count.
    img->number = ++ws->image_count;
    images_write(nullptr, ws);
    wsfile_close(&ws);
    ws = open_read(p);
    ASSERT_NE(ws, nullptr);
    // Two rows of 2 + 3 bytes, then a count and two entries of 6 bytes.
    EXPECT_EQ(ws->parts.end[WSPART_IMAGES] - ws->parts.first[WSPART_IMAGES], 2 * 5 + 2 + 12);
    wsfile_close(&ws);
    picture_release(item_as_image(pic));
    item_free(&pic);
}

TEST_F(EmbeddedTest, EmbeddedFilesCarryTheirCopiedSize)
{
    write_bytes(path("a.txt"), std::vector<uint8_t>(2500, 'a'));
    write_bytes(path("empty.bin"), {});
    zembedfiles files{};
    // The missing file stands between two that exist, so any trace it left would shift the entry
    // of empty.bin.
    const std::string names[] = {path("a.txt"), path("gone.txt"), path("empty.bin")};
    for (const std::string& n : names)
        std::strcpy(files.paths[static_cast<size_t>(files.count++)].data(), n.c_str());
    std::string p = path("embed.kvd");
    zwsfile* ws = create(p, 0, WS_DESIGN_PARTS);
    embedded_files_write(nullptr, &files, ws);
    EXPECT_EQ(code(), "      ");
    wsfile_close(&ws);
    ws = open_read(p);
    ASSERT_NE(ws, nullptr);
    std::vector<uint8_t> f = read_bytes(p);
    int32_t at = ws->parts.first[WSPART_EMBEDDED] - 1024;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[static_cast<size_t>(at)])), "a.txt");
    // "a.txt" and its zero byte take 6 bytes, so the size is at offset 6 and the contents start at
    // 10.
    EXPECT_EQ(ws_get32(&f[static_cast<size_t>(at + 6)]), 2500u);
    at += 10 + 2500;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[static_cast<size_t>(at)])), "empty.bin");
    EXPECT_EQ(ws_get32(&f[static_cast<size_t>(at + 10)]), 0u);
    // The second entry is 9 name bytes, a zero byte and a 4-byte size, 14 in all with no contents;
    // the part is 2510 + 14 = 2524 bytes long.
    EXPECT_EQ(ws->parts.end[WSPART_EMBEDDED] - 1024, at + 14);
    wsfile_close(&ws);
}

TEST_F(EmbeddedTest, NoFileThatOpensLeavesThePartEmpty)
{
    zembedfiles files{};
    std::strcpy(files.paths[0].data(), path("nothing.here").c_str());
    files.count = 1;
    std::string p = path("none.kvd");
    zwsfile* ws = create(p, 0, WS_DESIGN_PARTS);
    embedded_files_write(nullptr, &files, ws);
    wsfile_close(&ws);
    ws = open_read(p);
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(ws->parts.first[WSPART_EMBEDDED], ws->parts.end[WSPART_EMBEDDED]);
    wsfile_close(&ws);
}

TEST(EmbeddedNames, BareNamesOnly)
{
    char out[WS_NAME_MAX + 1];
    EXPECT_TRUE(embedded_bare_name("C:\\dir\\sub/file.png", out));
    EXPECT_STREQ(out, "file.png");
    EXPECT_FALSE(embedded_bare_name("dir/..", out));
    // A trailing separator leaves an empty name, which is refused just like "..".
    EXPECT_FALSE(embedded_bare_name("dir/", out));
    EXPECT_FALSE(embedded_bare_name(std::string(300, 'n').c_str(), out));
}

}  // namespace
