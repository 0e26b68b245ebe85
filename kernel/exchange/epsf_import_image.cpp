// PostScript import of raster images: the Illustrator "XI" operator with its
// 8-bit CMYK pixels in hexadecimal comment lines, read into a 24-bit picture
// item placed by the image matrix, in an "IMAG" section of its own that holds
// the clipping path of an enclosing clip group when there is one.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/core/item.h"
#include "kernel/exchange/epsf_import.h"
#include "kernel/model/image_record.h"
#include "kernel/model/picture.h"

namespace {

constexpr int DATA_LINE_MAX = 399;   // characters of a data line looked at

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

// One data line up to a line feed or carriage return; false at the end of
// the input with nothing read.
bool data_line(zepsfinstate* s, std::string* line)
{
    line->clear();
    for (;;) {
        const int c = epsf_in_getc();
        if (s->end_of_input)
            return !line->empty();
        if (c == '\n' || c == '\r')
            return true;
        if (static_cast<int>(line->size()) < DATA_LINE_MAX)
            line->push_back(static_cast<char>(c));
    }
}

void section_name(zsectitem* sec, const char* text)
{
    std::memset(sec->name, ' ', sizeof sec->name);
    const size_t n = std::strlen(text);
    std::memcpy(sec->name, text, n < sizeof sec->name ? n : sizeof sec->name);
}

void main_append(zepsfinstate* s, zitem* item)
{
    if (item != nullptr)
        itemlist_append_tail(item, &s->main.head, &s->main.tail);
}

} // namespace

void epsf_in_image()
{
    zepsfinstate* s = epsf_in_state();
    if (s->operand_count < 13)
        return;
    double v[13];
    epsf_in_operands(v, 13);
    // The seven numbers after the matrix are integers: a fraction written
    // there is cut off, as an integer conversion of the operand text does.
    // (Every operand is within the file range, checked by the switch.)
    const double width = std::trunc(v[7]), height = std::trunc(v[8]);
    if (width < 1 || height < 1 || std::trunc(v[11]) != 8 || std::trunc(v[12]) != 4)
        return;
    if (width > EPSF_IN_IMAGE_WIDTH_MAX || height > 1e7)
        return;   // wider than a pooled row: the data lines are read as comments
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    zitem* item = nullptr;
    uint8_t* rows = image_alloc(w, h, 24, 72, 2, &item);
    if (rows == nullptr || item == nullptr)
        return;
    int pool_count = 0;
    uint8_t** pool = nullptr;
    image_pool_buffers(&pool_count, &pool);
    uint8_t* row = pool[0];
    const int32_t row_bytes = 3 * w;
    int32_t filled = 0, row_index = 0, component = 0;
    zimage* raster = image_of_item(item);
    std::string line;
    while (data_line(s, &line)) {
        if (line.compare(0, 2, "%%") == 0)
            break;
        if (line.empty())
            continue;
        if (line[0] != '%')
            break;
        for (size_t k = 1; k + 1 < line.size(); k += 2) {
            const int byte = hex_value(line[k]) * 16 + hex_value(line[k + 1]);
            if (component++ < 3)
                row[filled++] = static_cast<uint8_t>(255 - byte);
            if (component == 4)
                component = 0;
            if (filled == row_bytes) {
                if (row_index < h)
                    image_row_put(raster, row_index++, row, row_bytes);
                filled = 0;
            }
        }
    }
    zimageitem* im = item_as_image(item);
    im->placement = {static_cast<float>(v[4] * 25.4 / 72), static_cast<float>(v[5] * 25.4 / 72),
                     static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                     static_cast<float>(v[3])};
    image_set_size_from_dpi(im);
    image_item_init(im, 0, nullptr, w, h);
    const zpicture* own = im->picture;
    zpicture* record = picture_register(true, 0, item);
    // The item's use is counted where it enters an item tree.
    if (record != nullptr && record != own && record->use_count > 0)
        record->use_count--;

    zitem* sec = item_new_section();
    char name[32];
    std::snprintf(name, sizeof name, "IMAG%d", s->open_sections + 1);
    section_name(item_as_section(sec), name);
    main_append(s, sec);
    // The clipping path stays with its clip group: the picture's section
    // gets a copy, so content after the picture is clipped as well.
    if (s->clip[1].head != nullptr) {
        item_as_section(sec)->sclass = 992;
        zitem* clip = item_new_section();
        section_name(item_as_section(clip), "CLIP");
        item_as_section(clip)->sclass = 991;
        main_append(s, clip);
        for (const zitem* it = s->clip[1].head; it != nullptr; it = it->link)
            main_append(s, item_copy(it));
        main_append(s, item_new_end());
    } else {
        item_as_section(sec)->sclass = 1000;
    }
    main_append(s, item);
    main_append(s, item_new_end());
}
