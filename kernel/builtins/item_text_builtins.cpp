// Item text and placed-design builtins. The item operand gives a copy of the
// item, which is freed on every path; the print-item builtins reach the
// placed design through the chain of open documents by its file name.

#include "kernel/builtins/item_text_builtins.h"

#include <cmath>
#include <cstring>
#include <string>

#include "kernel/builtins/value_stack.h"
#include "kernel/geom/point.h"
#include "kernel/geom/xform.h"
#include "kernel/core/numfmt.h"
#include "kernel/layout/print_items.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"

namespace {

enum : int {
    B_CALCEXPR = 40,
    B_CLASS = 48,
    B_DESC = 88,
    B_FILENAME = 98,
    B_FILENEG = 99,
    B_FILENUM = 100,
    B_FILEPOS = 101,
    B_FILEROT = 102,
    B_FILESCALE = 103,
    B_FORMAT = 105,
    B_ITEMNAME = 139,
    B_NUMITEMS = 186,
    B_PRINTID = 200,
    B_TEXT = 259,
};

// Frees the operand's item copy when the handler leaves.
struct item_hold {
    zitem* item = nullptr;
    ~item_hold() { item_free(&item); }
};

void push_chain(const ztextstrblk_tag* chain)
{
    int length = textblk_length(chain);
    std::string text(static_cast<size_t>(length), '\0');
    int32_t got = 0;
    if (length > 0)
        textblk_get_len(chain, text.data(), &got);
    vstack_push_text(text.data(), static_cast<int>(got));
}

// The number format of a dimension as a text: its decimals, then "/" for F,
// "//" for Q, nothing for D, and the letter itself for every other class.
void push_format(uint16_t code)
{
    char letter = 'D';
    int width = 0;
    int decimals = 0;
    numfmt_unpack(code, &letter, &width, &decimals);
    char buffer[NUMFMT_BUFFER_MAX + 1];
    int16_t length = 0;
    real_format(static_cast<double>(decimals), 'D', 0, 0, buffer, 0, &length);
    if (!msgcode_ok())
        return;
    const char* suffix = letter == 'F' ? "/" : letter == 'Q' ? "//" : letter == 'D' ? "" : nullptr;
    std::string text(buffer, static_cast<size_t>(length));
    if (suffix != nullptr)
        text += suffix;
    else
        text += letter;
    vstack_push_text(text.data(), static_cast<int>(text.size()));
}

float determinant(const ztransform_tag& t)
{
    return t.a * t.d - t.b * t.c;
}

}  // namespace

// The placement's rotation as the geometry primitives read it: mirrored
// placements take pi less the angle at the angle's own precision, so a
// mirror about the y axis reads exactly 0 and a half turn 180.
float placement_rotation_deg(const ztransform_tag& t)
{
    bool mirrored = false;
    float degrees = 0.0f;
    xform_rotation_angle(&t, &mirrored, &degrees);
    return degrees;
}

void builtin_item_text(int number)
{
    item_hold hold;
    vstack_pop_itemref(&hold.item);
    if (hold.item == nullptr || !msgcode_ok())
        return;
    const zitem* it = hold.item;
    bool text = it->kind == TPLOTTEXT;
    bool dimension = item_is_dimension(it);
    switch (number) {
    case B_TEXT:
        if (text) {
            push_chain(item_as_text(it)->text);
        } else if (dimension) {
            const zdimitem* d = item_as_dim(it);
            int length = d->text_len < 0 ? 0 : d->text_len > dim_text_max ? dim_text_max : d->text_len;
            vstack_push_text(d->text, length);
        } else {
            msgcode_set("UILTXT");
        }
        return;
    case B_CALCEXPR:
    case B_DESC:
        if (!text) {
            msgcode_set("UILTXT");
            return;
        }
        push_chain(number == B_CALCEXPR ? item_as_text(it)->text2 : item_as_text(it)->text3);
        return;
    case B_FILENUM:
        if (text)
            vstack_push_real(static_cast<float>(item_as_text(it)->spare));
        else if (it->kind == TFILEWIN)
            vstack_push_real(static_cast<float>(item_as_filewin(it)->file_number));
        else
            msgcode_set("UILTXT");
        return;
    case B_FORMAT:
        if (!dimension) {
            msgcode_set("UILTXT");
            return;
        }
        push_format(item_as_dim(it)->numfmt);
        return;
    default:
        return;
    }
}

void builtin_placement(int number)
{
    item_hold hold;
    vstack_pop_itemref(&hold.item);
    if (hold.item == nullptr || !msgcode_ok())
        return;
    if (hold.item->kind != TSECTION) {
        msgcode_set("UILSEC");
        return;
    }
    const zsectitem* s = item_as_section(hold.item);
    if (number == B_CLASS) {
        vstack_push_real(static_cast<float>(s->sclass));
        return;
    }
    if (s->include == 0) {
        msgcode_set("UILFIL");
        return;
    }
    char path[section_path_len + 1];
    std::memcpy(path, s->path, section_path_len);
    path[section_path_len] = '\0';
    const ztransform_tag& t = s->placement;
    switch (number) {
    case B_FILENAME:
        vstack_push_text(path, static_cast<int>(std::strlen(path)));
        return;
    case B_FILEPOS:
        vstack_push_point(zcoord_tag{t.tx, t.ty});
        return;
    case B_FILENEG:
        vstack_push_real(determinant(t) < 0.0f ? 1.0f : 0.0f);
        return;
    case B_FILEROT:
        vstack_push_real(placement_rotation_deg(t));
        return;
    case B_FILESCALE:
        vstack_push_real(std::sqrt(std::fabs(t.a * t.d - t.c * t.b)));
        return;
    default:
        break;
    }
    zdoc_tag* current = current_doc_get();
    zdoc_tag* placed = current != nullptr ? doc_open_named(current, path) : nullptr;
    if (placed == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    if (number == B_NUMITEMS) {
        int16_t count = 0;
        printitem_count_get(placed, &count);
        vstack_push_real(static_cast<float>(count));
        return;
    }
    bool has_name = false;
    char text[PRINTITEM_TEXT_LEN];
    int length = 0;
    printitem_name_of_type(placed, s->sclass, &has_name, text, &length);
    if (number == B_ITEMNAME)
        vstack_push_text(text, length);
    else if (number == B_PRINTID)
        vstack_push_real(has_name ? static_cast<float>(s->sclass) : 0.0f);
}
