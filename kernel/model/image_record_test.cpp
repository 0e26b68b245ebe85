// Tests of raster records: row sizes and pixel formats, corners from size
// and resolution, PackBits packing, the packed form a workspace file stores,
// colour tables and the numbered image list.

#include "kernel/model/image_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/model/picture.h"

namespace {

TEST(ImageRecord, RowSizesAndFormats)
{
    struct Case {
        int width;
        int depth;
        int stride;
        int format;
    };
    const Case cases[] = {{10, 1, 2, IMGFMT_1BIT}, {10, 4, 5, IMGFMT_4BIT}, {10, 8, 10, IMGFMT_8BIT},
                          {10, 24, 30, IMGFMT_RAW}, {10, 8 | (6 << 8), 10, IMGFMT_TABLE6}};
    for (const Case& c : cases) {
        zimage* img = image_raster_new(c.width, 2, c.depth, 300, 0);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->stride, c.stride) << c.depth;
        EXPECT_EQ(img->pixel_format, c.format) << c.depth;
        image_free(&img);
        EXPECT_EQ(img, nullptr);
    }
    // Rows longer than a line buffer are refused.
    EXPECT_EQ(image_raster_new(20000, 1, 24, 300, 0), nullptr);
    EXPECT_EQ(image_raster_new(0, 1, 8, 300, 0), nullptr);
}

TEST(ImageRecord, CornersFromSizeAndResolution)
{
    zitem* pic = nullptr;
    ASSERT_NE(image_alloc(300, 150, 8, 300, 0, &pic), nullptr);
    const zimageitem* im = item_as_image(pic);
    EXPECT_EQ(im->type, IMAGE_TYPE_CODE);
    const float want[4][2] = {{0, -12.7f}, {25.4f, -12.7f}, {0, 0}, {25.4f, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(im->corners[i].x, want[i][0], 1e-4) << i;
        EXPECT_NEAR(im->corners[i].y, want[i][1], 1e-4) << i;
    }
    EXPECT_EQ(image_of_item(pic)->width, 300);
    picture_release(item_as_image(const_cast<zimageitem*>(im)));
    item_free(&pic);
}

TEST(ImageRecord, PackBits)
{
    std::vector<uint8_t> row(200, 0x55);
    uint8_t packed[256];
    int32_t n = packbits_encode(row.data(), 200, packed);
    ASSERT_EQ(n, 4);  // runs of 128 and 72
    EXPECT_EQ(packed[0], 257 - 128);
    EXPECT_EQ(packed[2], 257 - 72);
    uint8_t out[200];
    int32_t used = 0;
    EXPECT_EQ(packbits_decode(packed, n, out, 200, &used), 200);
    EXPECT_EQ(used, 4);
    EXPECT_EQ(std::memcmp(out, row.data(), 200), 0);
    // Literals and runs mixed; a worst case stays within its bound.
    std::vector<uint8_t> mixed;
    for (int i = 0; i < 300; ++i)
        mixed.push_back(static_cast<uint8_t>(i < 100 ? i : i < 150 ? 7 : i * 31));
    std::vector<uint8_t> buf(300 + 3);
    n = packbits_encode(mixed.data(), 300, buf.data());
    EXPECT_LE(n, 303);
    std::vector<uint8_t> back(300);
    EXPECT_EQ(packbits_decode(buf.data(), n, back.data(), 300, &used), 300);
    EXPECT_EQ(back, mixed);
    // Truncated input gives what it holds.
    EXPECT_LT(packbits_decode(buf.data(), n / 2, back.data(), 300, &used), 300);
}

TEST(ImageRecord, StoredFormUnpacksToTheRows)
{
    for (int depth : {8, 24}) {
        zimage* img = image_raster_new(33, 5, depth, 100, 0);
        ASSERT_NE(img, nullptr);
        for (int i = 0; i < img->stride * 5; ++i)
            img->rows[i] = static_cast<uint8_t>((i / 7) * 3);
        ASSERT_TRUE(image_prepare_store(img));
        EXPECT_EQ(img->data_kind, IMGDATA_PACKED);
        zimage* back = image_raster_new(33, 5, depth, 100, 0);
        ASSERT_TRUE(image_unpack(back, img->data, img->data_size));
        EXPECT_EQ(std::memcmp(back->rows, img->rows, static_cast<size_t>(img->stride * 5)), 0);
        EXPECT_FALSE(image_unpack(back, img->data, img->data_size / 2));
        image_store_release(img);
        EXPECT_EQ(img->data, nullptr);
        image_free(&back);
        image_free(&img);
    }
}

// Single bytes between pairs ("a bb c dd ...") pack to more than the row's length;
// the stored form must still fit its buffer and unpack to the same rows.
TEST(ImageRecord, PairsBetweenSingleBytesPackWithinTheBuffer)
{
    zimage* img = image_raster_new(300, 4, 8, 100, 0);
    ASSERT_NE(img, nullptr);
    for (int i = 0; i < img->stride * 4; ++i) {
        int k = i % 3;
        img->rows[i] = static_cast<uint8_t>(k == 0 ? (i / 3) * 2 + 1 : (i / 3) * 2);
    }
    ASSERT_TRUE(image_prepare_store(img));
    EXPECT_GT(img->data_size, img->stride * 4);
    zimage* back = image_raster_new(300, 4, 8, 100, 0);
    ASSERT_TRUE(image_unpack(back, img->data, img->data_size));
    EXPECT_EQ(std::memcmp(back->rows, img->rows, static_cast<size_t>(img->stride * 4)), 0);
    image_store_release(img);
    image_free(&back);
    image_free(&img);
}

// Rows as a file stores them: raw for 24-bit rows, packed otherwise; putting
// a row back never writes past its stride, whatever the stored bytes say.
TEST(ImageRecord, PackedRowsStayWithinTheRow)
{
    // The worst case of the packer: one byte between pairs, all the way.
    uint8_t worst[300];
    for (int i = 0; i < 300; ++i)
        worst[i] = static_cast<uint8_t>(i % 3 == 0 ? 2 * (i / 3) + 1 : 2 * (i / 3));
    std::vector<uint8_t> packed(static_cast<size_t>(packbits_bound(300)));
    EXPECT_EQ(packbits_encode(worst, 300, packed.data()), packbits_bound(300));

    zimage* raw = image_raster_new(4, 2, 24, 100, 0);
    zimage* grey = image_raster_new(10, 2, 8, 100, 0);
    ASSERT_NE(raw, nullptr);
    ASSERT_NE(grey, nullptr);
    for (int i = 0; i < 12; ++i)
        raw->rows[12 + i] = static_cast<uint8_t>(i);
    uint8_t out[64];
    int32_t len = 0;
    ASSERT_TRUE(image_row_get_packed(raw, 1, out, &len));
    EXPECT_EQ(len, 12);
    EXPECT_EQ(std::memcmp(out, raw->rows + 12, 12), 0);
    EXPECT_FALSE(image_row_get_packed(grey, 2, out, &len));

    // A repeat of 128 bytes into a row of 10: ten bytes written, the next row untouched.
    const uint8_t long_run[] = {static_cast<uint8_t>(257 - 128), 0xAB};
    int32_t used = 0;
    EXPECT_TRUE(image_row_put_packed(grey, 0, long_run, 2, &used));
    EXPECT_EQ(grey->rows[9], 0xAB);
    EXPECT_EQ(grey->rows[10], 0);
    // A literal of 5 where the input ends after 3: refused.
    const uint8_t short_lit[] = {4, 1, 2, 3};
    EXPECT_FALSE(image_row_put_packed(grey, 1, short_lit, 4, &used));
    // A raw row needs the whole stride.
    EXPECT_FALSE(image_row_put_packed(raw, 0, out, 11, &used));
    EXPECT_TRUE(image_row_put_packed(raw, 0, out, 12, &used));
    EXPECT_EQ(used, 12);
    EXPECT_EQ(std::memcmp(raw->rows, raw->rows + 12, 12), 0);
    image_free(&raw);
    image_free(&grey);
}

// Releasing a shared record's data: a locked record keeps it unless the
// caller asks regardless of the lock.
TEST(ImageRecord, ReleaseKeepsLockedData)
{
    zpicture* p = picture_new();
    p->raster = image_raster_new(8, 8, 8, 100, 0);
    ASSERT_NE(p->raster, nullptr);
    p->name = "a.png";
    image_colour_table_take(&p->raster->colours, 16);
    p->locked = 1;
    image_release(p);
    EXPECT_NE(p->raster->rows, nullptr);
    image_free_if_unused(p);
    EXPECT_EQ(p->raster->rows, nullptr);
    EXPECT_EQ(p->raster->colours, nullptr);
    EXPECT_TRUE(p->name.empty());
    image_release(nullptr);
    picture_free(p);
}

TEST(ImageRecord, NumberedListAndColourTables)
{
    int before = image_list_count();
    zimage* a = image_raster_new(2, 2, 8, 72, 0);
    zimage* b = image_raster_new(2, 2, 8, 72, 0);
    EXPECT_EQ(image_list_count(), before + 2);
    a->number = 1;
    b->number = 2;
    EXPECT_EQ(image_find_number(2), b);
    image_numbers_clear();
    EXPECT_EQ(image_find_number(1), nullptr);
    zcolourtable* t = nullptr;
    image_colour_table_take(&t, 16);
    ASSERT_NE(t, nullptr);
    t->entries[0] = 1;
    zcolourtable* kept = t;
    image_colour_table_give(&t);
    EXPECT_EQ(t, nullptr);
    image_colour_table_take(&t, 16);
    EXPECT_EQ(t, kept);  // reused for the same count, cleared
    EXPECT_EQ(t->entries[0], 0);
    a->colours = t;
    image_free(&a);
    image_free(&b);
    EXPECT_EQ(image_list_count(), before);
}

}  // namespace
