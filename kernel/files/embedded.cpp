// Stored images and embedded files: part 16 in the current and the old form,
// and part 22, whose file sizes are those of the bytes actually copied.

#include "kernel/files/embedded.h"

#include <cstdio>
#include <cstring>

#include "kernel/core/zstate.h"
#include "kernel/model/image_record.h"
#include "platform/utf8fs/utf8fs.h"

namespace {

constexpr int COPY_PIECE = 1024;

void part_first_here(zplacedlist* list, int kind)
{
    int32_t saved = wsout_record_pos();
    wsout_set_record_pos(wsout_end_pos());
    part_mark(list, kind, 0);
    wsout_set_record_pos(saved);
}

void put16_stream(uint32_t v)
{
    uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    wsout_stream(b, 2);
}

}  // namespace

void images_write(zplacedlist* list, zwsfile* ws)
{
    part_first_here(list, WSPART_IMAGES);
    for (int n = 1; n <= ws->image_count && msgcode_ok(); ++n) {
        zimage* img = image_find_number(n);
        if (img != nullptr)
            image_data_write(ws, list, img);
    }
    if (msgcode_ok())
        part_mark(list, WSPART_IMAGES, 1);
}

void image_data_write(zwsfile* ws, zplacedlist* list, zimage* image)
{
    bool first = image->number == 1;
    if (ws->save_mode == 0 || ws->save_mode >= 3) {
        // A picture held in a file of its own has nothing here when the file
        // says so by its 213 record; in modes 3 and 4 its pixels were
        // prepared and are stored like any other's.
        if ((image->external && image_held_elsewhere_in_file(ws->save_mode)) || image->data == nullptr)
            return;
        uint8_t* p = wsout_reserve(4);
        if (p == nullptr)
            return;
        if (first)
            part_mark(list, WSPART_IMAGES, 0);
        wsout_stream(image->data, image->data_size);
        image_store_release(image);
        return;
    }
    if (first)
        part_first_here(list, WSPART_IMAGES);
    // A reader of the row form turns the colour rows (pixel format 4) of an
    // image of inversion value 0 back, as the older releases stored them
    // inverted: they are written inverted, or the image would come back as
    // its negative.
    const bool inverted = image->pixel_format == IMGFMT_RAW && image->colour_mode == 0;
    uint8_t row[IMAGE_LINE_MAX];
    for (int32_t r = 0; r < image->height && msgcode_ok(); ++r) {
        int32_t len = 0;
        if (!image_row_get(image, r, row, &len))
            len = 0;
        if (inverted)
            for (int32_t i = 0; i < len; ++i)
                row[i] = static_cast<uint8_t>(~row[i]);
        put16_stream(static_cast<uint32_t>(len));
        wsout_stream(row, len);
    }
    if (image->pixel_format == IMGFMT_TABLE5 || image->pixel_format == IMGFMT_TABLE6)
        image_palette_write(image);
}

void image_palette_write(const zimage* image)
{
    int32_t count = image->colours != nullptr ? image->colours->count : 0;
    put16_stream(static_cast<uint32_t>(count));
    if (count > 0)
        wsout_stream(image->colours->entries, count * 6);
}

bool embedded_bare_name(const char* path, char* out)
{
    out[0] = '\0';
    const char* bare = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            bare = p + 1;
    size_t n = std::strlen(bare);
    if (n == 0 || n > static_cast<size_t>(WS_NAME_MAX) || std::strcmp(bare, ".") == 0 || std::strcmp(bare, "..") == 0)
        return false;
    std::memcpy(out, bare, n + 1);
    return true;
}

void embedded_files_write(zplacedlist* list, const zembedfiles* files, zwsfile* ws)
{
    bool any = false;
    int count = files->count < 0 ? 0 : files->count > EMBED_FILES_MAX ? EMBED_FILES_MAX : files->count;
    for (int i = 0; i < count && msgcode_ok(); ++i) {
        // An entry with no usable bare name ("dir/", "..") is left out like
        // a file that does not open: an empty name would be read back as the
        // zero padding at the end of a block, and ".." could not be written
        // out again inside the folder it is extracted to.
        char name[WS_NAME_MAX + 1];
        if (!embedded_bare_name(files->paths[static_cast<size_t>(i)].data(), name))
            continue;
        FILE* f = fopen_utf8(files->paths[static_cast<size_t>(i)].data(), "rb");
        if (f == nullptr)
            continue;
        int len = static_cast<int>(std::strlen(name));
        uint8_t* p = wsout_reserve(len + 5);
        if (p == nullptr) {
            std::fclose(f);
            return;
        }
        std::memcpy(p, name, static_cast<size_t>(len));
        int32_t size_at = wsout_record_pos() + len + 1;
        if (!any) {
            part_mark(list, WSPART_EMBEDDED, 0);
            ws->embed_pos = wsout_record_pos();
            any = true;
        }
        // The file is not measured first and its size written ahead: the
        // header's size is patched in after the copy with the number of bytes
        // actually copied. A file that grew or shrank between a measure and
        // the copy would otherwise leave a size that disagrees with the bytes
        // stored, and the reader would take every later file from the wrong
        // place.
        uint8_t piece[COPY_PIECE];
        uint32_t copied = 0;
        for (;;) {
            size_t n = std::fread(piece, 1, sizeof piece, f);
            if (n == 0 || copied > 0xFFFFFFFFu - n)
                break;
            wsout_stream(piece, static_cast<int32_t>(n));
            if (!msgcode_ok())
                break;
            copied += static_cast<uint32_t>(n);
        }
        std::fclose(f);
        if (msgcode_ok())
            wsout_patch32(size_at, copied);
    }
    if (any && msgcode_ok())
        part_mark(list, WSPART_EMBEDDED, 1);
}
