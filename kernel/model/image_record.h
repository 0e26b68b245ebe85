// Raster images: the pixel record `zimage` behind a picture item (pixel
// format, size, resolution, pixel rows, encoded picture bytes, colour table),
// kept in one process-wide list where workspace files number the images they
// store; PackBits packing of pixel rows for workspace files, colour tables
// with their free list, and the pool of line buffers. A picture item reaches
// its record through its shared picture record (picture.h).

#pragma once

#include <cstdint>

struct zitem;
struct zimageitem;
struct zpicture;

constexpr int IMAGE_LINE_MAX = 54000;   // longest pixel row, and the size of a pool buffer
constexpr int IMAGE_POOL_BUFFERS = 5;
constexpr int64_t IMAGE_BYTES_MAX = int64_t{1} << 30;  // pixel rows of one raster at most
constexpr int IMAGE_TYPE_CODE = 14;     // type code of a picture item

// Pixel formats.
enum : int16_t {
    IMGFMT_1BIT = 0,
    IMGFMT_2BIT = 1,
    IMGFMT_4BIT = 2,
    IMGFMT_8BIT = 3,
    IMGFMT_RAW = 4,       // other depths (24-bit colour rows), stored raw
    IMGFMT_TABLE5 = 5,    // formats with a colour table
    IMGFMT_TABLE6 = 6,
};

// Kinds of the stored picture bytes.
enum : int16_t {
    IMGDATA_NONE = 0,
    IMGDATA_PACKED = 2,   // the pixel rows packed with PackBits, one block
    IMGDATA_JPEG = 3,
};

// A colour table: count entries of six bytes (three 16-bit values).
struct zcolourtable {
    int32_t count;
    uint8_t* entries;
    zcolourtable* next;
};

struct zimage {
    int16_t pixel_format;
    int16_t colour_mode;
    int16_t bits;            // bits per pixel
    int16_t data_kind;       // IMGDATA_*
    int16_t data_loaded;     // 1 when the pixel rows correspond to the data
    uint8_t* data;           // encoded picture bytes (owned)
    int32_t data_size;
    int32_t stride;          // bytes per row: (width * bits + 7) / 8
    int32_t width;           // pixels
    int32_t height;
    int32_t xres;            // dots per inch
    int32_t yres;
    float scale;             // 1.0
    int32_t number;          // number within the workspace file being written or read, 0 none
    int32_t source_width;
    int32_t source_height;
    int32_t window[4];       // pixel window: x from, x to, y from, y to
    uint8_t* rows;           // height * stride bytes (owned)
    zcolourtable* colours;   // formats 5 and 6
    uint8_t external;        // the picture stays in its own file: no pixel data is stored
    uint8_t store_only;      // data was packed only for a save and is freed after it
    float box3d[4];          // 3D box of an external image: x min, y min, x max, y max
    zimage* next;            // process-wide image list
};

// ---- Records

// A raster of width x height pixels: bits per pixel = depth mod 256; the
// pixel format is the high byte of depth when set, else follows from the bits.
// Zeroed rows; entered at the head of the image list. Null when the size is
// out of range (rows of more than IMAGE_LINE_MAX bytes, more than
// IMAGE_BYTES_MAX in all) or memory is short.
zimage* image_raster_new(int32_t width, int32_t height, int32_t depth, int32_t resolution,
                         int16_t colour_mode);
// A picture item holding a new raster through a new shared picture record;
// gives the pixel rows, or null (item left null) on failure.
uint8_t* image_alloc(int32_t width, int32_t height, int32_t depth, int32_t resolution,
                     int16_t colour_mode, zitem** out);
// The raster of a picture item, null when it has none.
zimage* image_of_item(const zitem* item);
// Identity placement, corners from size and resolution, type code 14.
void image_placement_init(zimageitem* item);
void image_set_size_from_dpi(zimageitem* item);
// Type code 14, scale 1.0, the number, the name (copied when not empty), the
// source size and the pixel window (0, width, 0, height) of the source size.
void image_item_init(zimageitem* item, int32_t number, const char* name, int32_t source_width,
                     int32_t source_height);
// The four corners under the placement for a picture of w x h millimetres
// hanging down from the placement origin.
void image_corners_set(zimageitem* item, float width_mm, float height_mm);
// Frees a picture item that is in no item tree, with its shared record when
// no other item uses it; clears the pointer.
void image_item_free(zitem** item);
// Takes the raster out of the image list and frees it with all it owns; clears the pointer.
void image_free(zimage** image);
// Frees what the raster owns (colour table back to the free list, stored
// bytes, pixel rows) and clears those fields; the raster itself stays.
void image_free_data(zimage* image);
// Hook: true when a face texture of a folded model uses these pixel rows, so
// the picture or image that owns them must keep them. Filled by kernel/fold3d
// (fold3d_hooks_install, from kernel_hooks_install); tests without the
// start-up leave it unset, and then no rows are in use.
extern bool (*image_texture_rows_test)(const unsigned char* rows);
// The hook's answer; false while it is unset.
bool image_rows_in_texture(const unsigned char* rows);

// Frees the data of a shared record's raster and forgets its name, unless
// the record is null or locked or a folded model's texture uses its rows.
void image_release(zpicture* record);
// The same without the lock test.
void image_free_if_unused(zpicture* record);

// ---- Rows

// One raw row into out (stride bytes); false for a row out of range.
bool image_row_get(const zimage* image, int32_t row, uint8_t* out, int32_t* length);
bool image_row_put(zimage* image, int32_t row, const uint8_t* bytes, int32_t length);
// One row as a file stores it: raw for format IMGFMT_RAW, PackBits-packed
// otherwise. out must hold packbits_bound(stride) bytes. False for a row out
// of range.
bool image_row_get_packed(const zimage* image, int32_t row, uint8_t* out, int32_t* length);
// Puts one stored row back from the size bytes at `bytes`, writing never
// more than the row's stride; `used` receives the bytes consumed. False for
// a row out of range or input that ends before the row is full.
bool image_row_put_packed(zimage* image, int32_t row, const uint8_t* bytes, int32_t size, int32_t* used);
// Most bytes packbits_encode writes for n bytes: every literal piece costs
// a header byte, and a single byte between two pairs is a piece of its own.
constexpr int32_t packbits_bound(int32_t n) { return n + (n + 2) / 3; }
int32_t packbits_encode(const uint8_t* in, int32_t n, uint8_t* out);
// Decodes until n bytes are produced or the input ends; the bytes produced.
// `used` receives the input bytes consumed.
int32_t packbits_decode(const uint8_t* in, int32_t in_len, uint8_t* out, int32_t n, int32_t* used);
// Packs every row into one data block of kind IMGDATA_PACKED when the
// raster has no stored data yet (marked store_only). False on failure.
bool image_prepare_store(zimage* image);
// Frees data that image_prepare_store made for one save.
void image_store_release(zimage* image);
// Unpacks a block of kind IMGDATA_PACKED into the rows; false when it does not hold every row.
bool image_unpack(zimage* image, const uint8_t* data, int32_t size);

// ---- Colour tables and line buffers

void image_colour_table_take(zcolourtable** out, int32_t count);
void image_colour_table_give(zcolourtable** table);
// The five pool buffers of IMAGE_LINE_MAX bytes, allocated on first use.
void image_pool_buffers(int* count, uint8_t*** buffers);

// ---- The image list

// Forgets the list at start-up (the records belong to their pictures).
void image_list_clear();
// Sets the number of every listed image to 0.
void image_numbers_clear();
// The listed image with that number, null when none.
zimage* image_find_number(int32_t number);
int image_list_count();
