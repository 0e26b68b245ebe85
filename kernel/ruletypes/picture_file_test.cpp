// Tests of shared pictures and picture files: equal pictures share one
// record and are freed with their last use (not while items are moved),
// JPEG files are found by name or bytes and keep their bytes, and stored
// picture bytes are made from pixel rows and turned back into them.

#include "kernel/ruletypes/picture_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/parser_numbers.h"
#include "kernel/core/item.h"
#include "kernel/runtime/state_test_fixture.h"
#include "kernel/model/image_record.h"
#include "kernel/model/picture.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

class PictureFile : public ::testing::Test {
protected:
    void SetUp() override { state_.enter(); }
    void TearDown() override
    {
        while (picture_list_first() != nullptr)
            picture_free(picture_list_first());
        for (const std::string& f : files_)
            std::remove(f.c_str());
        state_.leave();
    }

    // A 24-bit picture item of w x h at the resolution, rows from the seed.
    zitem* picture(int w, int h, int dpi, uint8_t seed, const char* name = "P.PNG")
    {
        zitem* item = nullptr;
        uint8_t* rows = image_alloc(w, h, 24, dpi, 0, &item);
        EXPECT_NE(rows, nullptr);
        for (int i = 0; i < w * h * 3; ++i)
            rows[i] = static_cast<uint8_t>(seed + (i / 3) % 7 * 30);
        image_of_item(item)->data_loaded = 1;
        image_item_init(item_as_image(item), 0, name, w, h);
        return item;
    }

    std::string write_file(const std::string& leaf, const std::vector<uint8_t>& bytes)
    {
        std::string path = ::testing::TempDir() + leaf;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        files_.push_back(path);
        return path;
    }

    // JPEG bytes of a 300 x 150 picture at the resolution, made by our own encoder.
    std::vector<uint8_t> jpeg_bytes(int dpi)
    {
        zitem* item = picture(300, 150, dpi, 10);
        EXPECT_TRUE(picture_data_build_default(item));
        const zimage* raster = image_of_item(item);
        EXPECT_EQ(raster->data_kind, IMGDATA_JPEG);
        std::vector<uint8_t> bytes(raster->data, raster->data + raster->data_size);
        image_item_free(&item);
        return bytes;
    }

    TestState state_;
    std::vector<std::string> files_;
};

TEST_F(PictureFile, EqualPicturesShareOneRecordUntilTheLastRelease)
{
    struct Case {
        int32_t command;
        bool freed;
    };
    const Case cases[] = {{cmdno::C_NONE, true}, {cmdno::C_TRANSFORM, false}, {cmdno::C_GROUP, false}};
    for (const Case& c : cases) {
        zitem* a = picture(20, 10, 300, 1);
        zitem* b = picture(20, 10, 300, 1);
        zpicture* first = picture_register(true, 0, a);
        EXPECT_EQ(first->use_count, 0);
        EXPECT_EQ(picture_register(true, 0, b), first);
        EXPECT_EQ(first->use_count, 1);
        EXPECT_EQ(picture_list_count(), 1);

        zstate->command = c.command;
        picture_item_release(a);
        EXPECT_EQ(picture_list_count(), 1);
        picture_item_release(b);
        EXPECT_EQ(picture_list_count(), c.freed ? 0 : 1) << c.command;
        item_free(&a);
        item_free(&b);
        while (picture_list_first() != nullptr)
            picture_free(picture_list_first());
    }
}

// Pictures without a name made before either is registered: the first
// registration keeps its own record (count 0) instead of taking the other
// item's unregistered one, so the second shares it with count 1 and the
// record lives until both are released.
TEST_F(PictureFile, UnnamedPicturesMadeTogetherShareTheFirstRegisteredRecord)
{
    zitem* a = picture(8, 4, 72, 5, "");
    zitem* b = picture(8, 4, 72, 5, "");
    zpicture* first = picture_register(true, 0, a);
    EXPECT_EQ(first, item_as_image(a)->picture);
    EXPECT_EQ(first->use_count, 0);
    EXPECT_EQ(picture_register(true, 0, b), first);
    EXPECT_EQ(first->use_count, 1);
    EXPECT_EQ(picture_list_count(), 1);
    picture_item_release(a);
    ASSERT_EQ(picture_list_count(), 1);
    EXPECT_EQ(picture_list_first(), item_as_image(b)->picture);
    picture_item_release(b);
    EXPECT_EQ(picture_list_count(), 0);
    item_free(&a);
    item_free(&b);
}

TEST_F(PictureFile, RegisterMatchesOnlyEqualPictures)
{
    zitem* base = picture(20, 10, 300, 1);
    zpicture* rec = picture_register(true, 0, base);
    struct Case {
        const char* what;
        int w;
        uint8_t seed;
        const char* name;
        bool share;
        bool shared;
    };
    const Case cases[] = {
        {"equal rows", 20, 1, "P.PNG", true, true},     {"other rows", 20, 2, "P.PNG", true, false},
        {"other name", 20, 1, "Q.PNG", true, false},    {"other size", 21, 1, "P.PNG", true, false},
        {"sharing off", 20, 1, "P.PNG", false, false},
    };
    for (const Case& c : cases) {
        zitem* it = picture(c.w, 10, 300, c.seed, c.name);
        zpicture* got = picture_register(c.share, 0, it);
        EXPECT_EQ(got == rec, c.shared) << c.what;
        EXPECT_EQ(item_as_image(it)->picture, got) << c.what;
        item_free(&it);
    }
    // Equal stored bytes match even when neither has loaded rows.
    zitem* x = picture(20, 10, 300, 3, "J.JPG");
    zitem* y = picture(20, 10, 300, 3, "J.JPG");
    ASSERT_TRUE(picture_data_build_default(x));
    ASSERT_TRUE(picture_data_build_default(y));
    image_of_item(x)->data_loaded = image_of_item(y)->data_loaded = 0;
    zpicture* jx = picture_register(true, 0, x);
    EXPECT_EQ(picture_register(true, 0, y), jx);
    EXPECT_EQ(image_of_item(y)->data_kind, IMGDATA_JPEG);
    item_free(&x);
    item_free(&y);
    item_free(&base);
}

// A picture copied from a shared one takes that picture's rows, size and
// window, and the shared record counts one more user; its own picture goes.
TEST_F(PictureFile, CopyingASharedPictureUsesItsRecord)
{
    zitem* from = picture(20, 10, 300, 1);
    zitem* to = picture(30, 5, 300, 2, "Q.PNG");
    zpicture* rec = picture_register(true, 0, from);
    picture_copy_shared(from, to);
    EXPECT_EQ(rec->use_count, 1);
    EXPECT_EQ(item_as_image(to)->picture, rec);
    const zimage* got = image_of_item(to);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->width, 20);
    EXPECT_EQ(got->window[1], 20);
    EXPECT_EQ(got->rows, image_of_item(from)->rows);
    EXPECT_EQ(picture_list_count(), 1);
    item_free(&to);
    EXPECT_EQ(picture_list_count(), 1);
    item_free(&from);
}

// A picture read from the middle of a channel takes exactly its bytes.
TEST_F(PictureFile, PictureReadTakesTheGivenBytes)
{
    const std::vector<uint8_t> bytes = jpeg_bytes(300);
    std::vector<uint8_t> file = {'a', 'b', '\n'};
    file.insert(file.end(), bytes.begin(), bytes.end());
    file.push_back('z');
    const std::string path = write_file("mixed.bin", file);
    struct Case {
        int64_t length;
        bool made;
    } cases[] = {{static_cast<int64_t>(bytes.size()), true}, {0, false}, {-1, false},
                 {static_cast<int64_t>(bytes.size()) + 10, false}, {PICTURE_FILE_MAX + 1, false}};
    for (const Case& c : cases) {
        iostat* channel = nullptr;
        newiostat(&channel);
        char status[6];
        std::memset(status, ' ', sizeof status);
        setiodevice(path.c_str(), 1, channel, status);
        openio(1, 0, 0, 0, channel, status);
        ASSERT_EQ(status[0], ' ');
        ioseek(channel, 3);
        int got = -1;
        zitem* item = picture_read(channel, c.length, &got);
        EXPECT_EQ(item != nullptr, c.made) << c.length;
        EXPECT_EQ(got, c.made ? 0 : 1) << c.length;
        if (item != nullptr) {
            EXPECT_EQ(item_as_image(item)->pixels.x, 300.0f);
            EXPECT_EQ(iotell(channel), 3 + c.length);
            image_item_free(&item);
        }
        deliostat(&channel);
    }
}

TEST_F(PictureFile, JpegFoundByNameOrBytesKeepsItsBytes)
{
    const std::vector<uint8_t> bytes = jpeg_bytes(300);
    for (const char* leaf : {"pic.jpeg", "pic.JPG", "pic.bin"}) {
        zitem* item = picture_file_load(write_file(leaf, bytes).c_str());
        ASSERT_NE(item, nullptr) << leaf;
        const zimageitem* im = item_as_image(item);
        const zimage* raster = image_of_item(item);
        EXPECT_EQ(raster->data_kind, IMGDATA_JPEG) << leaf;
        ASSERT_EQ(raster->data_size, static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(std::memcmp(raster->data, bytes.data(), bytes.size()), 0);
        EXPECT_EQ(raster->xres, 300);
        // 300 pixels at 300 dpi: one inch wide, half an inch high.
        EXPECT_NEAR(im->corners[1].x, 25.4f, 1e-3) << leaf;
        EXPECT_NEAR(im->corners[0].y, -12.7f, 1e-3) << leaf;
        image_item_free(&item);
    }
    // The same file loaded twice shares one record, counted by item trees only.
    const std::string path = write_file("twice.jpg", bytes);
    zitem* a = picture_file_load(path.c_str());
    zitem* b = picture_file_load(path.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(item_as_image(a)->picture, item_as_image(b)->picture);
    EXPECT_EQ(item_as_image(a)->picture->use_count, 0);
    item_free(&a);
    item_free(&b);
}

TEST_F(PictureFile, DamagedOrMissingFilesGiveNoPicture)
{
    std::vector<uint8_t> bytes = jpeg_bytes(72);
    bytes.resize(bytes.size() / 3);
    std::vector<uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0x00, 0x01, 0x02};
    std::vector<uint8_t> png_head = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    // A good JPEG followed by enough bytes to pass the size cap by one (a
    // sparse file: nothing is written between).
    const std::string big = write_file("big.jpg", jpeg_bytes(72));
    std::FILE* f = std::fopen(big.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, PICTURE_FILE_MAX, SEEK_SET);
    std::fputc(0, f);
    std::fclose(f);
    for (const std::string& path :
         {write_file("cut.jpg", bytes), write_file("junk.jpeg", garbage), write_file("head.png", png_head),
          write_file("empty.png", {}), ::testing::TempDir() + "nowhere.jpg", big}) {
        EXPECT_EQ(picture_file_load(path.c_str()), nullptr) << path;
    }
    EXPECT_EQ(picture_list_count(), 0);
}

TEST_F(PictureFile, StoredBytesFromRowsAndBack)
{
    // 24-bit rows become JPEG bytes that decode back close to the rows.
    zitem* colour = picture(40, 20, 150, 50);
    const std::vector<uint8_t> rows(image_of_item(colour)->rows, image_of_item(colour)->rows + 40 * 20 * 3);
    ASSERT_TRUE(picture_data_build(colour, 95));
    zimage* raster = image_of_item(colour);
    EXPECT_EQ(raster->data_kind, IMGDATA_JPEG);
    std::memset(raster->rows, 0, rows.size());
    raster->data_loaded = 0;
    ASSERT_TRUE(picture_data_load(colour));
    int worst = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        worst = std::max(worst, std::abs(rows[i] - raster->rows[i]));
    EXPECT_LT(worst, 40);
    image_item_free(&colour);

    // 1-bit rows are packed, and unpacking restores them exactly.
    zitem* mono = nullptr;
    uint8_t* bits = image_alloc(16, 4, 1, 300, 0, &mono);
    ASSERT_NE(bits, nullptr);
    const uint8_t pattern[8] = {0xFF, 0x00, 0xAA, 0xAA, 0x0F, 0xF0, 0x00, 0x00};
    std::memcpy(bits, pattern, 8);
    ASSERT_TRUE(picture_data_build_default(mono));
    zimage* packed = image_of_item(mono);
    EXPECT_EQ(packed->data_kind, IMGDATA_PACKED);
    std::memset(packed->rows, 0x55, 8);
    packed->data_loaded = 0;
    ASSERT_TRUE(picture_data_unload(mono));
    EXPECT_EQ(std::memcmp(packed->rows, pattern, 8), 0);
    EXPECT_EQ(packed->data, nullptr);

    // A damaged JPEG block leaves the picture unloaded.
    zitem* bad = picture(8, 8, 72, 0);
    zimage* b = image_of_item(bad);
    b->data = static_cast<uint8_t*>(std::malloc(4));
    std::memcpy(b->data, "\xFF\xD8\xFF\x00", 4);
    b->data_size = 4;
    b->data_kind = IMGDATA_JPEG;
    b->data_loaded = 0;
    EXPECT_FALSE(picture_data_load(bad));
    EXPECT_EQ(b->data_loaded, 0);
    image_item_free(&bad);
    image_item_free(&mono);
}

}  // namespace
