// Picture files read into picture items: PNG through libpng's simplified
// reader, JPEG through libjpeg; the pixels become 24-bit colour rows.

#include "kernel/ruletypes/picture_file.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "kernel/model/item.h"
#include "kernel/ruletypes/image_record.h"

namespace {

constexpr int32_t DEFAULT_DPI = 72;
constexpr int32_t RGB_DEPTH = 24;
constexpr int16_t COLOUR_MODE_RGB = 0;

bool file_bytes(const char* name, std::vector<uint8_t>* out)
{
    std::FILE* f = std::fopen(name, "rb");
    if (f == nullptr)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    ok = ok && size > 0 && size <= PICTURE_FILE_MAX && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out->resize(static_cast<size_t>(size));
        ok = std::fread(out->data(), 1, out->size(), f) == out->size();
    }
    std::fclose(f);
    return ok;
}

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
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return nullptr;
    image.format = PNG_FORMAT_RGB;
    int32_t xres = 0;
    int32_t yres = 0;
    png_resolution(bytes, &xres, &yres);
    zitem* item = nullptr;
    uint8_t* rows = picture_new_item(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), xres,
                                     yres, &item);
    if (rows == nullptr) {
        png_image_free(&image);
        return nullptr;
    }
    const int32_t stride = image_of_item(item)->stride;
    if (!png_image_finish_read(&image, nullptr, rows, stride, nullptr)) {
        png_image_free(&image);
        item_free(&item);
        return nullptr;
    }
    return item;
}

struct jpeg_failure {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpeg_fail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<jpeg_failure*>(info->err)->jump, 1);
}

void jpeg_quiet(j_common_ptr) {}

// Decodes into the rows of a new item; everything with a destructor lives
// outside the part a decoding error jumps out of.
zitem* jpeg_load(const std::vector<uint8_t>& bytes)
{
    jpeg_decompress_struct info;
    jpeg_failure failure;
    info.err = jpeg_std_error(&failure.mgr);
    failure.mgr.error_exit = jpeg_fail;
    failure.mgr.output_message = jpeg_quiet;
    zitem* volatile item = nullptr;
    if (setjmp(failure.jump) != 0) {
        jpeg_destroy_decompress(&info);
        zitem* made = item;
        if (made != nullptr)
            item_free(&made);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    int32_t xres = 0;
    int32_t yres = 0;
    if (info.density_unit == 1) {
        xres = info.X_density;
        yres = info.Y_density;
    } else if (info.density_unit == 2) {
        xres = static_cast<int32_t>(info.X_density * 2.54 + 0.5);
        yres = static_cast<int32_t>(info.Y_density * 2.54 + 0.5);
    }
    zitem* made = nullptr;
    uint8_t* rows = picture_new_item(static_cast<int32_t>(info.output_width), static_cast<int32_t>(info.output_height),
                                     xres, yres, &made);
    item = made;
    if (rows == nullptr || info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        if (made != nullptr)
            item_free(&made);
        return nullptr;
    }
    const int32_t stride = image_of_item(made)->stride;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rows + static_cast<size_t>(info.output_scanline) * static_cast<size_t>(stride);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // The file's own bytes are kept as the picture's stored data.
    zimage* raster = image_of_item(made);
    raster->data = static_cast<uint8_t*>(std::malloc(bytes.size()));
    if (raster->data != nullptr) {
        std::memcpy(raster->data, bytes.data(), bytes.size());
        raster->data_size = static_cast<int32_t>(bytes.size());
        raster->data_kind = IMGDATA_JPEG;
        raster->data_loaded = 1;
    }
    return made;
}

}  // namespace

zitem* picture_file_load(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    std::vector<uint8_t> bytes;
    if (!file_bytes(name, &bytes))
        return nullptr;
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (upper.find(".JPG") != std::string::npos)
        return jpeg_load(bytes);
    static const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), PNG_SIGNATURE, 8) == 0)
        return png_load(bytes);
    return nullptr;
}
