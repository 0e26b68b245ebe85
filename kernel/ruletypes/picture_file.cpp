// Picture files read into picture items through the I/O channels, PNG
// through libpng's simplified reader and JPEG through libjpeg, and the JPEG or
// packed bytes a picture stores. The codecs' error exits jump back here, so a
// damaged file gives a failure, never the end of the process. The codec
// libraries are loaded at the first picture that needs one: a start that
// meets no picture does not pay for loading them.

#include "kernel/ruletypes/picture_file.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <jerror.h>

#include "kernel/core/item.h"
#include "kernel/model/image_record.h"
#include "kernel/model/picture.h"
#include "platform/tessoranio/tessoranio.h"
#include "platform/win/module.h"

namespace {

#define PICTURE_JPEG_CALLS(X) \
    X(jpeg_std_error)            \
    X(jpeg_CreateDecompress)     \
    X(jpeg_mem_src)              \
    X(jpeg_read_header)          \
    X(jpeg_start_decompress)     \
    X(jpeg_read_scanlines)       \
    X(jpeg_finish_decompress)    \
    X(jpeg_destroy_decompress)   \
    X(jpeg_CreateCompress)       \
    X(jpeg_set_defaults)         \
    X(jpeg_set_quality)          \
    X(jpeg_start_compress)       \
    X(jpeg_write_scanlines)      \
    X(jpeg_finish_compress)      \
    X(jpeg_destroy_compress)

#define PICTURE_PNG_CALLS(X)          \
    X(png_image_begin_read_from_memory) \
    X(png_image_finish_read)            \
    X(png_image_free)

struct jpeg_calls {
#define PICTURE_CALL_SLOT(name) decltype(&::name) name = nullptr;
    PICTURE_JPEG_CALLS(PICTURE_CALL_SLOT)
};

struct png_calls {
    PICTURE_PNG_CALLS(PICTURE_CALL_SLOT)
#undef PICTURE_CALL_SLOT
};

// Fills the calls from the library; true when it loaded and has them all.
template <class Calls, class Fill>
bool codec_open(const char* library, Calls* calls, Fill fill)
{
    HMODULE lib = LoadLibraryA(library);
    if (lib == nullptr)
        return false;
    bool all = true;
    fill(lib, calls, &all);
    return all;
}

#define PICTURE_CALL_LOAD(name)                                                   \
    c->name = reinterpret_cast<decltype(c->name)>(GetProcAddress(lib, #name)); \
    *all = *all && c->name != nullptr;

// The JPEG codec's calls, or null when the library cannot be loaded (every
// JPEG picture then fails to read or write, as a damaged one does).
const jpeg_calls* jpeg_api()
{
    static jpeg_calls calls;
    static const bool opened = codec_open("jpeg62.dll", &calls, [](HMODULE lib, jpeg_calls* c, bool* all) {
        PICTURE_JPEG_CALLS(PICTURE_CALL_LOAD)
    });
    return opened ? &calls : nullptr;
}

// The PNG codec's calls, or null as for JPEG.
const png_calls* png_api()
{
    static png_calls calls;
    static const bool opened = codec_open("libpng16.dll", &calls, [](HMODULE lib, png_calls* c, bool* all) {
        PICTURE_PNG_CALLS(PICTURE_CALL_LOAD)
    });
    return opened ? &calls : nullptr;
}

#undef PICTURE_CALL_LOAD

constexpr int32_t DEFAULT_DPI = 72;
constexpr int32_t RGB_DEPTH = 24;
constexpr int16_t COLOUR_MODE_RGB = 0;

uint32_t be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// Dots per inch of a PNG from its pHYs chunk (pixels per metre); 0 without.
void png_resolution(const std::vector<uint8_t>& bytes, int32_t* xres, int32_t* yres)
{
    *xres = *yres = 0;
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        uint32_t length = be32(&bytes[at]);
        if (length > bytes.size() - at - 12)
            return;
        const uint8_t* type = &bytes[at + 4];
        if (std::memcmp(type, "pHYs", 4) == 0 && length >= 9 && bytes[at + 16] == 1) {
            *xres = static_cast<int32_t>(be32(&bytes[at + 8]) * 0.0254 + 0.5);
            *yres = static_cast<int32_t>(be32(&bytes[at + 12]) * 0.0254 + 0.5);
            return;
        }
        if (std::memcmp(type, "IDAT", 4) == 0)
            return;
        at += 12 + length;
    }
}

// A picture item of width x height with the resolution; its rows to fill.
uint8_t* picture_new_item(int32_t width, int32_t height, int32_t xres, int32_t yres, zitem** item)
{
    if (xres <= 0)
        xres = DEFAULT_DPI;
    if (yres <= 0)
        yres = xres;
    uint8_t* rows = image_alloc(width, height, RGB_DEPTH, xres, COLOUR_MODE_RGB, item);
    if (rows == nullptr)
        return nullptr;
    zimageitem* pic = item_as_image(*item);
    pic->dpi.y = static_cast<float>(yres);
    image_of_item(*item)->yres = yres;
    image_set_size_from_dpi(pic);
    return rows;
}

zitem* png_load(const std::vector<uint8_t>& bytes)
{
    const png_calls* png = png_api();
    if (png == nullptr)
        return nullptr;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png->png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return nullptr;
    image.format = PNG_FORMAT_RGB;
    int32_t xres = 0;
    int32_t yres = 0;
    png_resolution(bytes, &xres, &yres);
    zitem* item = nullptr;
    uint8_t* rows = picture_new_item(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), xres,
                                     yres, &item);
    if (rows == nullptr) {
        png->png_image_free(&image);
        return nullptr;
    }
    const int32_t stride = image_of_item(item)->stride;
    if (!png->png_image_finish_read(&image, nullptr, rows, stride, nullptr)) {
        png->png_image_free(&image);
        image_item_free(&item);
        return nullptr;
    }
    image_of_item(item)->data_loaded = 1;
    return item;
}

struct jpeg_failure {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool cut_short;      // the data ended before the picture did
};

void jpeg_fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<jpeg_failure*>(info->err)->jump, 1);
}

void jpeg_quiet(j_common_ptr) {}

// libjpeg only warns about data that ends early and makes up the rest; a
// file cut short is damaged, so the warning is noted and the load refused.
void jpeg_note(j_common_ptr info, int level)
{
    auto* failure = reinterpret_cast<jpeg_failure*>(info->err);
    if (level < 0 && failure->mgr.msg_code == JWRN_JPEG_EOF)
        failure->cut_short = true;
}

// Decodes JPEG bytes. With *made null a new 24-bit item sized from the header
// is made into *made; otherwise the rows of `into` are filled, which must
// have the picture's size (8-bit grey or 24-bit colour rows). Everything with
// a destructor lives outside the part a decoding error jumps out of.
bool jpeg_decode(const uint8_t* bytes, size_t size, zimage* into, zitem** made)
{
    const jpeg_calls* const jpeg = jpeg_api();
    if (jpeg == nullptr)
        return false;
    jpeg_decompress_struct info;
    jpeg_failure failure;
    info.err = jpeg->jpeg_std_error(&failure.mgr);
    failure.mgr.error_exit = jpeg_fail;
    failure.mgr.output_message = jpeg_quiet;
    failure.mgr.emit_message = jpeg_note;
    failure.cut_short = false;
    zitem* volatile fresh = nullptr;
    if (setjmp(failure.jump) != 0) {
        jpeg->jpeg_destroy_decompress(&info);
        zitem* gone = fresh;
        if (gone != nullptr)
            image_item_free(&gone);
        return false;
    }
    jpeg->jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
    jpeg->jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg->jpeg_read_header(&info, TRUE);
    const bool grey = into != nullptr && into->bits == 8;
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg->jpeg_start_decompress(&info);
    uint8_t* rows = nullptr;
    int32_t stride = 0;
    if (into == nullptr) {
        int32_t xres = 0;
        int32_t yres = 0;
        if (info.density_unit == 1) {
            xres = info.X_density;
            yres = info.Y_density;
        } else if (info.density_unit == 2) {
            xres = static_cast<int32_t>(info.X_density * 2.54 + 0.5);
            yres = static_cast<int32_t>(info.Y_density * 2.54 + 0.5);
        }
        zitem* item = nullptr;
        rows = picture_new_item(static_cast<int32_t>(info.output_width), static_cast<int32_t>(info.output_height),
                                xres, yres, &item);
        fresh = item;
        if (rows != nullptr)
            stride = image_of_item(item)->stride;
    } else if (static_cast<int32_t>(info.output_width) == into->width &&
               static_cast<int32_t>(info.output_height) == into->height && (grey || into->bits == 24)) {
        rows = into->rows;
        stride = into->stride;
    }
    if (rows == nullptr || info.output_components != (grey ? 1 : 3)) {
        jpeg->jpeg_destroy_decompress(&info);
        zitem* gone = fresh;
        if (gone != nullptr)
            image_item_free(&gone);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rows + static_cast<size_t>(info.output_scanline) * static_cast<size_t>(stride);
        jpeg->jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg->jpeg_finish_decompress(&info);
    jpeg->jpeg_destroy_decompress(&info);
    if (failure.cut_short) {
        zitem* gone = fresh;
        if (gone != nullptr)
            image_item_free(&gone);
        return false;
    }
    if (made != nullptr)
        *made = fresh;
    return true;
}

// A JPEG destination that appends to a vector.
struct vector_dest {
    jpeg_destination_mgr mgr;
    std::vector<uint8_t>* out;
    uint8_t piece[4096];
};

void dest_init(j_compress_ptr info)
{
    auto* d = reinterpret_cast<vector_dest*>(info->dest);
    d->mgr.next_output_byte = d->piece;
    d->mgr.free_in_buffer = sizeof d->piece;
}

boolean dest_empty(j_compress_ptr info)
{
    auto* d = reinterpret_cast<vector_dest*>(info->dest);
    d->out->insert(d->out->end(), d->piece, d->piece + sizeof d->piece);
    dest_init(info);
    return TRUE;
}

void dest_term(j_compress_ptr info)
{
    auto* d = reinterpret_cast<vector_dest*>(info->dest);
    d->out->insert(d->out->end(), d->piece, d->piece + (sizeof d->piece - d->mgr.free_in_buffer));
}

// JPEG bytes of 8-bit grey or 24-bit colour rows at the quality, carrying
// the raster's resolution.
bool jpeg_encode(const zimage* raster, int quality, std::vector<uint8_t>* out)
{
    const jpeg_calls* const jpeg = jpeg_api();
    if (jpeg == nullptr)
        return false;
    jpeg_compress_struct info;
    jpeg_failure failure;
    vector_dest dest;
    dest.out = out;
    dest.mgr.init_destination = dest_init;
    dest.mgr.empty_output_buffer = dest_empty;
    dest.mgr.term_destination = dest_term;
    info.err = jpeg->jpeg_std_error(&failure.mgr);
    failure.mgr.error_exit = jpeg_fail;
    failure.mgr.output_message = jpeg_quiet;
    if (setjmp(failure.jump) != 0) {
        jpeg->jpeg_destroy_compress(&info);
        return false;
    }
    jpeg->jpeg_CreateCompress(&info, JPEG_LIB_VERSION, sizeof info);
    info.dest = &dest.mgr;
    const bool grey = raster->bits == 8;
    info.image_width = static_cast<JDIMENSION>(raster->width);
    info.image_height = static_cast<JDIMENSION>(raster->height);
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg->jpeg_set_defaults(&info);
    jpeg->jpeg_set_quality(&info, quality, TRUE);
    if (raster->xres > 0 && raster->xres <= 65535 && raster->yres > 0 && raster->yres <= 65535) {
        info.density_unit = 1;
        info.X_density = static_cast<UINT16>(raster->xres);
        info.Y_density = static_cast<UINT16>(raster->yres);
    }
    jpeg->jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = raster->rows + static_cast<size_t>(info.next_scanline) * static_cast<size_t>(raster->stride);
        jpeg->jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg->jpeg_finish_compress(&info);
    jpeg->jpeg_destroy_compress(&info);
    return true;
}

bool name_marks_jpeg(const char* name)
{
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper.find(".JPG") != std::string::npos || upper.find(".JPEG") != std::string::npos;
}

zitem* jpeg_load(const std::vector<uint8_t>& bytes)
{
    zitem* made = nullptr;
    if (!jpeg_decode(bytes.data(), bytes.size(), nullptr, &made) || made == nullptr)
        return nullptr;
    // The file's own bytes are kept as the picture's stored data.
    zimage* raster = image_of_item(made);
    raster->data = static_cast<uint8_t*>(std::malloc(bytes.size()));
    if (raster->data == nullptr) {
        image_item_free(&made);
        return nullptr;
    }
    std::memcpy(raster->data, bytes.data(), bytes.size());
    raster->data_size = static_cast<int32_t>(bytes.size());
    raster->data_kind = IMGDATA_JPEG;
    raster->data_loaded = 1;
    return made;
}

bool file_read(const char* name, std::vector<uint8_t>* bytes)
{
    iostat* channel = nullptr;
    newiostat(&channel);
    char status[6];
    std::memset(status, ' ', sizeof status);
    setiodevice(name, 1, channel, status);
    if (status[0] == ' ')
        openio(1, 0, 0, 0, channel, status);
    bool ok = status[0] == ' ';
    if (ok) {
        setiobinary(channel);
        ok = picture_bytes_read(channel, bytes);
    }
    deliostat(&channel);
    return ok && !bytes->empty();
}

}  // namespace

bool picture_bytes_read(iostat* stream, std::vector<uint8_t>* out)
{
    // A file on disk says its size before anything is read; other channels
    // are read in large pieces, and one byte past the cap refuses them.
    out->clear();
    iofileident id;
    if (iofileidentify(stream, &id) && id.size > PICTURE_FILE_MAX)
        return false;
    constexpr size_t PIECE = 1 << 20;
    while (!ioeof(stream)) {
        const size_t have = out->size();
        const size_t want = std::min(PIECE, static_cast<size_t>(PICTURE_FILE_MAX) + 1 - have);
        out->resize(have + want);
        const int32_t got = ioreadbuf(stream, reinterpret_cast<char*>(out->data() + have), static_cast<int32_t>(want));
        out->resize(have + static_cast<size_t>(std::max(got, 0)));
        if (got <= 0)
            break;
        if (out->size() > static_cast<size_t>(PICTURE_FILE_MAX)) {
            out->clear();
            return false;
        }
    }
    return true;
}

namespace {

// The picture of JPEG or PNG bytes as a new picture item entered in the
// shared list; null when the bytes are neither or do not decode.
zitem* picture_from_bytes(const std::vector<uint8_t>& bytes, const char* name)
{
    static const uint8_t JPEG_SIGNATURE[3] = {0xFF, 0xD8, 0xFF};
    static const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    zitem* item = nullptr;
    if (name_marks_jpeg(name) || (bytes.size() >= 3 && std::memcmp(bytes.data(), JPEG_SIGNATURE, 3) == 0))
        item = jpeg_load(bytes);
    else if (bytes.size() >= 8 && std::memcmp(bytes.data(), PNG_SIGNATURE, 8) == 0)
        item = png_load(bytes);
    if (item == nullptr)
        return nullptr;
    zimageitem* im = item_as_image(item);
    const zimage* raster = image_of_item(item);
    image_item_init(im, 0, name, raster->width, raster->height);
    image_set_size_from_dpi(im);
    const zpicture* own = im->picture;
    zpicture* record = picture_register(true, 0, item);
    // The loaded item's use is counted where it enters an item tree, so a
    // match found here does not count it as well.
    if (record != nullptr && record != own && record->use_count > 0)
        record->use_count--;
    return item;
}

}  // namespace

zitem* picture_file_load(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    std::vector<uint8_t> bytes;
    if (!file_read(name, &bytes))
        return nullptr;
    return picture_from_bytes(bytes, name);
}

zitem* picture_read(iostat* channel, int64_t length, int* status)
{
    *status = 1;
    if (channel == nullptr || length <= 0 || length > PICTURE_FILE_MAX)
        return nullptr;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    const int32_t got = ioreadbuf(channel, reinterpret_cast<char*>(bytes.data()), static_cast<int32_t>(length));
    if (got != static_cast<int32_t>(length))
        return nullptr;
    zitem* item = picture_from_bytes(bytes, "");
    if (item != nullptr)
        *status = 0;
    return item;
}

bool picture_data_build(zitem* item, int quality)
{
    zimage* raster = image_of_item(item);
    if (raster == nullptr)
        return false;
    if (raster->data != nullptr && raster->data_kind > IMGDATA_NONE)
        return true;
    if (raster->data_kind == IMGDATA_NONE)
        raster->data_kind = raster->pixel_format == IMGFMT_8BIT || raster->pixel_format == IMGFMT_RAW
                                ? IMGDATA_JPEG : IMGDATA_PACKED;
    if (raster->data_kind == IMGDATA_JPEG && raster->bits != 8 && raster->bits != 24)
        raster->data_kind = IMGDATA_PACKED;
    if (raster->rows == nullptr) {
        raster->data_kind = IMGDATA_NONE;
        return false;
    }
    if (raster->data_kind == IMGDATA_PACKED) {
        if (!image_prepare_store(raster))
            return false;
        raster->store_only = 0;
    } else {
        std::vector<uint8_t> bytes;
        if (!jpeg_encode(raster, quality, &bytes) || bytes.empty() ||
            bytes.size() > static_cast<size_t>(PICTURE_FILE_MAX)) {
            raster->data_kind = IMGDATA_NONE;
            return false;
        }
        raster->data = static_cast<uint8_t*>(std::malloc(bytes.size()));
        if (raster->data == nullptr) {
            raster->data_kind = IMGDATA_NONE;
            return false;
        }
        std::memcpy(raster->data, bytes.data(), bytes.size());
        raster->data_size = static_cast<int32_t>(bytes.size());
    }
    raster->data_loaded = 1;
    return true;
}

bool picture_data_build_default(zitem* item)
{
    return picture_data_build(item, PICTURE_QUALITY_DEFAULT);
}

bool picture_data_load(zitem* item)
{
    zimage* raster = image_of_item(item);
    if (raster == nullptr)
        return false;
    if (raster->data_kind == IMGDATA_PACKED)
        return picture_data_unload(item);
    if (raster->data_kind != IMGDATA_JPEG || raster->data == nullptr)
        return true;
    if (raster->data_loaded && raster->rows != nullptr)
        return true;
    if (raster->rows == nullptr ||
        !jpeg_decode(raster->data, static_cast<size_t>(raster->data_size), raster, nullptr))
        return false;
    raster->data_loaded = 1;
    return true;
}

bool picture_data_unload(zitem* item)
{
    zimage* raster = image_of_item(item);
    if (raster == nullptr)
        return false;
    if (raster->data_kind == IMGDATA_JPEG)
        return picture_data_load(item);
    if (raster->data_kind != IMGDATA_PACKED || raster->data == nullptr)
        return true;
    if (!(raster->data_loaded && raster->rows != nullptr)) {
        if (raster->rows == nullptr || !image_unpack(raster, raster->data, raster->data_size))
            return false;
        raster->data_loaded = 1;
    }
    std::free(raster->data);
    raster->data = nullptr;
    raster->data_size = 0;
    raster->data_kind = IMGDATA_NONE;
    return true;
}
