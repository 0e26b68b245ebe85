// Raster images: allocation and release of the pixel record behind a picture
// item, row access, PackBits packing of rows for workspace files, colour
// tables with their process-wide free list, the line-buffer pool and the
// process-wide image list that workspace files number their images in.

#include "kernel/model/image_record.h"

#include <cstdlib>
#include <cstring>

#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/model/picture.h"

namespace {

// Everything starts in image_raster_new, which computes the row stride, allocates zeroed rows and
// links the record at the head of the list; image_alloc wraps such a raster in a picture item and
// derives its corners. For a save, image_prepare_store packs the rows one by one into a single
// block and image_store_release drops that block afterwards; image_unpack is the reverse path.
// Freeing has two levels: image_free_data empties a raster that stays listed, while image_free
// also unlinks and deletes it. The list, the colour table free list and the line buffers are
// process-wide state shared by all callers.
zimage* image_list = nullptr;
// Tables handed back by image_colour_table_give, chained through their next field and still
// holding their old entries.
zcolourtable* colour_free = nullptr;
uint8_t* pool[IMAGE_POOL_BUFFERS] = {};

// Bits 8 to 15 of depth name the format outright and win over the bit count: 8 | (6 << 8) gives
// format 6, plain 8 gives IMGFMT_8BIT. Bit counts without a case of their own, such as 24, become
// IMGFMT_RAW, whose rows are stored unpacked.
int16_t format_of(int32_t depth)
{
    int high = (depth >> 8) & 0xFF;
    if (high != 0)
        return static_cast<int16_t>(high);
    switch (depth & 0xFF) {
    case 1: return IMGFMT_1BIT;
    case 2: return IMGFMT_2BIT;
    case 4: return IMGFMT_4BIT;
    case 8: return IMGFMT_8BIT;
    default: return IMGFMT_RAW;
    }
}

// Walks the links rather than the records, so removing the head needs no special case. An image
// that is not listed, for example after image_list_clear, leaves the list unchanged.
void list_unlink(zimage* image)
{
    for (zimage** at = &image_list; *at != nullptr; at = &(*at)->next) {
        if (*at == image) {
            *at = image->next;
            return;
        }
    }
}

}  // namespace

zimage* image_raster_new(int32_t width, int32_t height, int32_t depth, int32_t resolution,
                         int16_t colour_mode)
{
    int32_t bits = depth & 0xFF;
    // The widest row allowed is one bit per pixel, hence eight pixels per byte of IMAGE_LINE_MAX.
    // A depth whose low byte is 0, such as 256, is refused here too.
    if (width < 1 || height < 1 || bits < 1 || width > IMAGE_LINE_MAX * 8 || height > 1000000)
        return nullptr;
    // Rounds up to whole bytes: 33 pixels of 4 bits are 132 bits, and (132 + 7) / 8 gives 17. The
    // arithmetic is 64-bit because stride * height can reach 54000 * 1000000 before the limit
    // below rejects it.
    int64_t stride = (static_cast<int64_t>(width) * bits + 7) / 8;
    if (stride > IMAGE_LINE_MAX || stride * height > IMAGE_BYTES_MAX)
        return nullptr;
    // Zeroed memory gives the record its empty state: number 0, no stored data, no colour table
    // and the flags off. Only fields that differ are set below.
    auto* img = static_cast<zimage*>(std::calloc(1, sizeof(zimage)));
    if (img == nullptr)
        return nullptr;
    img->rows = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride), static_cast<size_t>(height)));
    if (img->rows == nullptr) {
        std::free(img);
        return nullptr;
    }
    img->pixel_format = format_of(depth);
    img->colour_mode = colour_mode;
    img->bits = static_cast<int16_t>(bits);
    img->stride = static_cast<int32_t>(stride);
    img->width = width;
    img->height = height;
    img->xres = resolution;
    img->yres = resolution;
    img->scale = 1.0f;
    // The window starts as the full raster, with its lower bounds left at 0; image_item_init later
    // replaces it with the source size.
    img->window[1] = width;
    img->window[3] = height;
    img->next = image_list;
    image_list = img;
    return img;
}

uint8_t* image_alloc(int32_t width, int32_t height, int32_t depth, int32_t resolution, int16_t colour_mode,
                     zitem** out)
{
    *out = nullptr;
    zimage* img = image_raster_new(width, height, depth, resolution, colour_mode);
    if (img == nullptr)
        return nullptr;
    zitem* item = picture_item_new(out, 65);
    if (item == nullptr) {
        // The raster is already in the image list, so it has to go through image_free, which
        // unlinks it; a bare free would leave a dangling entry.
        image_free(&img);
        return nullptr;
    }
    zimageitem* pic = item_as_image(item);
    pic->picture = picture_new();
    pic->picture->raster = img;
    pic->picture->fresh = 1;
    // Pixel size and resolution must be in place before image_placement_init, which computes the
    // corners from them.
    pic->pixels = {static_cast<float>(width), static_cast<float>(height)};
    pic->dpi = {static_cast<float>(resolution), static_cast<float>(resolution)};
    image_placement_init(pic);
    return img->rows;
}

zimage* image_of_item(const zitem* item)
{
    if (item == nullptr || item->kind != TIMAGE)
        return nullptr;
    const zpicture* p = item_as_image(item)->picture;
    return p != nullptr ? p->raster : nullptr;
}

void image_placement_init(zimageitem* item)
{
    // The placement is reset before the size is set, because image_corners_set maps the corners
    // through it.
    item->placement = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    item->corners_set = 0;
    item->type = IMAGE_TYPE_CODE;
    image_set_size_from_dpi(item);
}

void image_set_size_from_dpi(zimageitem* item)
{
    item->corners_set = 0;
    // Pixels to millimetres at 25.4 mm per inch: 150 pixels at 300 dpi give 12.7 mm. A resolution
    // of zero or less gives size 0 instead of a division by zero.
    float w = item->dpi.x > 0.0f ? 25.4f / item->dpi.x * item->pixels.x : 0.0f;
    float h = item->dpi.y > 0.0f ? 25.4f / item->dpi.y * item->pixels.y : 0.0f;
    image_corners_set(item, w, h);
}

void image_item_init(zimageitem* item, int32_t number, const char* name, int32_t source_width,
                     int32_t source_height)
{
    item->type = IMAGE_TYPE_CODE;
    if (name != nullptr && name[0] != '\0')
        textblk_set(&item->text, name, static_cast<int>(std::strlen(name)));
    // Type and name are set even for an item without a raster; the remaining values live in the
    // raster and are skipped then.
    zimage* img = image_of_item(item);
    if (img == nullptr)
        return;
    img->scale = 1.0f;
    img->number = number;
    img->source_width = source_width;
    img->source_height = source_height;
    img->window[0] = 0;
    img->window[1] = source_width;
    img->window[2] = 0;
    img->window[3] = source_height;
}

void image_corners_set(zimageitem* item, float width_mm, float height_mm)
{
    const ztransform_tag& t = item->placement;
    // Corner order is lower left, lower right, upper left, upper right, with y pointing up and the
    // origin at the upper left. Code that reads corners depends on this order.
    const zcoord_tag local[4] = {{0.0f, -height_mm}, {width_mm, -height_mm}, {0.0f, 0.0f}, {width_mm, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        item->corners[i].x = t.a * local[i].x + t.b * local[i].y + t.tx;
        item->corners[i].y = t.c * local[i].x + t.d * local[i].y + t.ty;
    }
}

void image_item_free(zitem** item)
{
    if (*item == nullptr)
        return;
    // use_count counts the users beyond this one, so 0 means this item is the last. The record is
    // then freed unless it is locked, in which case it stays as it is; a count above 0 just drops
    // by one. This happens before item_free, since the pointer to the record is in the item.
    if ((*item)->kind == TIMAGE) {
        zimageitem* im = item_as_image(*item);
        if (im->picture != nullptr && im->picture->use_count == 0 && !im->picture->locked)
            picture_free(im->picture);
        else if (im->picture != nullptr && im->picture->use_count > 0)
            im->picture->use_count--;
        im->picture = nullptr;
    }
    item_free(item);
}

void image_free(zimage** image)
{
    zimage* img = *image;
    if (img == nullptr)
        return;
    // Unlinking comes first, while the record and its next pointer are still valid.
    list_unlink(img);
    image_free_data(img);
    std::free(img);
    *image = nullptr;
}

// The raster stays in the image list with its size and format. Since rows becomes null, the row
// functions refuse it afterwards, and clearing store_only makes a later image_store_release do
// nothing.
void image_free_data(zimage* image)
{
    if (image == nullptr)
        return;
    image_colour_table_give(&image->colours);
    std::free(image->data);
    image->data = nullptr;
    image->data_size = 0;
    image->data_kind = IMGDATA_NONE;
    image->data_loaded = 0;
    image->store_only = 0;
    std::free(image->rows);
    image->rows = nullptr;
}

bool (*image_texture_rows_test)(const unsigned char* rows) = nullptr;

bool image_rows_in_texture(const unsigned char* rows)
{
    return image_texture_rows_test != nullptr && image_texture_rows_test(rows);
}

void image_free_if_unused(zpicture* record)
{
    // A record without a raster passes this test: image_free_data accepts null, and the name is
    // still cleared.
    if (record == nullptr || (record->raster != nullptr && image_rows_in_texture(record->raster->rows)))
        return;
    image_free_data(record->raster);
    record->name.clear();
}

void image_release(zpicture* record)
{
    if (record == nullptr || record->locked)
        return;
    image_free_if_unused(record);
}

// ---- Rows

bool image_row_get(const zimage* image, int32_t row, uint8_t* out, int32_t* length)
{
    *length = 0;
    if (image == nullptr || image->rows == nullptr || row < 0 || row >= image->height)
        return false;
    std::memcpy(out, image->rows + static_cast<size_t>(row) * image->stride, static_cast<size_t>(image->stride));
    *length = image->stride;
    return true;
}

bool image_row_put(zimage* image, int32_t row, const uint8_t* bytes, int32_t length)
{
    if (image == nullptr || image->rows == nullptr || row < 0 || row >= image->height || length < 0)
        return false;
    // A longer input is cut at the stride; a shorter one leaves the rest of the row as it was.
    int32_t n = length < image->stride ? length : image->stride;
    std::memcpy(image->rows + static_cast<size_t>(row) * image->stride, bytes, static_cast<size_t>(n));
    return true;
}

// The output size varies from row to row and no length is stored with it, so the caller has to
// place the next row by the returned length.
bool image_row_get_packed(const zimage* image, int32_t row, uint8_t* out, int32_t* length)
{
    *length = 0;
    if (image == nullptr || image->rows == nullptr || row < 0 || row >= image->height)
        return false;
    const uint8_t* at = image->rows + static_cast<size_t>(row) * image->stride;
    if (image->pixel_format == IMGFMT_RAW) {
        std::memcpy(out, at, static_cast<size_t>(image->stride));
        *length = image->stride;
    } else {
        *length = packbits_encode(at, image->stride, out);
    }
    return true;
}

bool image_row_put_packed(zimage* image, int32_t row, const uint8_t* bytes, int32_t size, int32_t* used)
{
    *used = 0;
    if (image == nullptr || image->rows == nullptr || row < 0 || row >= image->height || size < 0)
        return false;
    uint8_t* at = image->rows + static_cast<size_t>(row) * image->stride;
    if (image->pixel_format == IMGFMT_RAW) {
        if (size < image->stride)
            return false;
        std::memcpy(at, bytes, static_cast<size_t>(image->stride));
        *used = image->stride;
        return true;
    }
    // Succeeds only when the decoder filled the whole row. On failure the row may already be
    // partly overwritten.
    return packbits_decode(bytes, size, at, image->stride, used) == image->stride;
}

// Writes pieces of one header byte plus data. Header 0 to 127 means header + 1 literal bytes
// follow; 129 to 255 means the next byte repeats 257 - header times. For example 5 5 5 9 8 becomes
// 254 5 1 9 8.
int32_t packbits_encode(const uint8_t* in, int32_t n, uint8_t* out)
{
    int32_t i = 0, o = 0;
    while (i < n) {
        int32_t run = 1;
        // Runs end at 128 bytes, which gives header 129; one more would give 128, which the
        // decoder skips as a header without data.
        while (i + run < n && run < 128 && in[i + run] == in[i])
            ++run;
        if (run >= 2) {
            out[o++] = static_cast<uint8_t>(257 - run);
            out[o++] = in[i];
            i += run;
            continue;
        }
        // A literal run up to the next pair of equal bytes.
        int32_t lit = 1;
        // Stops before a pair of equal bytes so that the next round can pack it as a run. In "a b
        // b" the literal is just a, and the three bytes become four, the worst case packbits_bound
        // allows for.
        while (i + lit < n && lit < 128 && !(i + lit + 1 < n && in[i + lit] == in[i + lit + 1]))
            ++lit;
        out[o++] = static_cast<uint8_t>(lit - 1);
        std::memcpy(out + o, in + i, static_cast<size_t>(lit));
        o += lit;
        i += lit;
    }
    return o;
}

// Input and output are both bounded: a piece is cut to the bytes left in the input and to the room
// left in the row, so damaged data yields a short count rather than an overrun.
int32_t packbits_decode(const uint8_t* in, int32_t in_len, uint8_t* out, int32_t n, int32_t* used)
{
    int32_t i = 0, o = 0;
    while (o < n && i < in_len) {
        int c = in[i++];
        if (c < 128) {
            int32_t k = c + 1;
            if (i + k > in_len)
                k = in_len - i;
            if (o + k > n)
                k = n - o;
            std::memcpy(out + o, in + i, static_cast<size_t>(k));
            // Advances by the full piece even when k was cut, so that the next row starts at a
            // header. With header 4 and only three bytes left, this moves i beyond the input,
            // which is why it is clamped after the loop.
            i += c + 1;
            o += k;
        } else if (c > 128) {
            if (i >= in_len)
                break;
            int32_t k = 257 - c;
            if (o + k > n)
                k = n - o;
            std::memset(out + o, in[i++], static_cast<size_t>(k));
            o += k;
        }
    }
    if (i > in_len)
        i = in_len;
    if (used != nullptr)
        *used = i;
    return o;
}

bool image_prepare_store(zimage* image)
{
    if (image == nullptr)
        return false;
    // Bytes the raster already holds are used as they are. store_only is not set for them, so
    // image_store_release will not free them.
    if (image->data != nullptr && image->data_kind != IMGDATA_NONE)
        return true;
    if (image->rows == nullptr)
        return false;
    // Room for every row at its worst, since rows are packed directly one after another. With
    // IMAGE_BYTES_MAX of pixels this stays below 1.5 * 2^30, so the final size fits the 32-bit
    // data_size.
    const size_t worst = static_cast<size_t>(packbits_bound(image->stride)) * static_cast<size_t>(image->height);
    auto* buf = static_cast<uint8_t*>(std::malloc(worst > 0 ? worst : 1));
    if (buf == nullptr)
        return false;
    size_t size = 0;
    for (int32_t r = 0; r < image->height; ++r) {
        int32_t n = 0;
        image_row_get_packed(image, r, buf + size, &n);
        size += static_cast<size_t>(n);
    }
    image->data = buf;
    image->data_size = static_cast<int32_t>(size);
    image->data_kind = IMGDATA_PACKED;
    image->store_only = 1;
    return true;
}

void image_store_release(zimage* image)
{
    // Frees only what image_prepare_store packed; encoded bytes the raster held before the save
    // are kept.
    if (image == nullptr || !image->store_only)
        return;
    std::free(image->data);
    image->data = nullptr;
    image->data_size = 0;
    image->data_kind = IMGDATA_NONE;
    image->store_only = 0;
}

bool image_unpack(zimage* image, const uint8_t* data, int32_t size)
{
    if (image == nullptr || image->rows == nullptr || size < 0)
        return false;
    int32_t at = 0;
    for (int32_t r = 0; r < image->height; ++r) {
        int32_t used = 0;
        // Each row starts where the previous one stopped consuming, so one short row ends the
        // whole unpacking. Rows before it have already been overwritten by then; bytes left after
        // the last row are ignored.
        if (!image_row_put_packed(image, r, data + at, size - at, &used))
            return false;
        at += used;
    }
    return true;
}

// ---- Colour tables and line buffers

void image_colour_table_take(zcolourtable** out, int32_t count)
{
    *out = nullptr;
    if (count < 0 || count > 65535)
        return;
    for (zcolourtable** at = &colour_free; *at != nullptr; at = &(*at)->next) {
        // Only an exact count matches, so a larger free table is not used for a smaller request.
        // Reused entries are zeroed, like those of a new table.
        if ((*at)->count == count) {
            zcolourtable* t = *at;
            *at = t->next;
            t->next = nullptr;
            std::memset(t->entries, 0, static_cast<size_t>(count) * 6);
            *out = t;
            return;
        }
    }
    auto* t = static_cast<zcolourtable*>(std::calloc(1, sizeof(zcolourtable)));
    if (t == nullptr)
        return;
    // At least one entry is allocated, because calloc of zero bytes may return null and would look
    // like a memory failure for count 0.
    t->entries = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(count > 0 ? count : 1), 6));
    if (t->entries == nullptr) {
        std::free(t);
        return;
    }
    t->count = count;
    *out = t;
}

void image_colour_table_give(zcolourtable** table)
{
    zcolourtable* t = *table;
    if (t == nullptr)
        return;
    // The table is kept for reuse, not freed. The caller's pointer is cleared because the next
    // take with the same count may hand this table to someone else.
    t->next = colour_free;
    colour_free = t;
    *table = nullptr;
}

void image_pool_buffers(int* count, uint8_t*** buffers)
{
    // Every call gives out the same buffers, so their contents last only until another user writes
    // to them. A buffer whose allocation failed stays null and is tried again on the next call.
    for (uint8_t*& b : pool)
        if (b == nullptr)
            b = static_cast<uint8_t*>(std::malloc(IMAGE_LINE_MAX));
    *count = IMAGE_POOL_BUFFERS;
    *buffers = pool;
}

// ---- The image list

void image_list_clear()
{
    // Nothing is freed. Records created earlier can no longer be found by number, but image_free
    // still works on them.
    image_list = nullptr;
}

void image_numbers_clear()
{
    for (zimage* i = image_list; i != nullptr; i = i->next)
        i->number = 0;
}

zimage* image_find_number(int32_t number)
{
    // Number 0 marks an image without a number, so looking it up would otherwise return an
    // arbitrary unnumbered one.
    if (number < 1)
        return nullptr;
    // New rasters enter at the head, so if two images carry the same number the more recently
    // created one is found.
    for (zimage* i = image_list; i != nullptr; i = i->next)
        if (i->number == number)
            return i;
    return nullptr;
}

int image_list_count()
{
    int n = 0;
    for (zimage* i = image_list; i != nullptr; i = i->next)
        ++n;
    return n;
}
