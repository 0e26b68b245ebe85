// The TEXt command and the text options shared by the commands that make or
// change texts. A text with a colour lies alone in a sub-section whose class
// is 1000 plus the colour, so that outputs can find its colour panel.

#include "kernel/draw/text_cmds.h"

#include <cstring>

#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/font_data.h"
#include "kernel/ruletypes/text_measure.h"

namespace {

// Makes a text item from the options of a command and reads one back into plain attributes.
// text_cmd fills a new item with text_defaults, lets text_read_options overwrite what the options
// name, and hands the item to the line insertion, either as a line of its own or inside a colour
// sub-section. Errors travel through the message code, which is tested between the steps. Sizes
// are held in model units and angles in radians; plottext_get_attrs turns them back into document
// units and degrees.
constexpr int KW_CALCEXPR = 27;
constexpr int KW_CMYK = 40;
constexpr int KW_DESC = 68;
constexpr int KW_EXPAND = 100;
constexpr int KW_FILENUM = 108;
constexpr int KW_ITEM = 139;
constexpr int KW_ORIENT = 186;
constexpr int KW_POSITION = 204;
constexpr int KW_SIZE = 228;
constexpr int KW_SLANT = 231;
constexpr int KW_TEXT = 258;
constexpr int KW_WSCALE = 288;
constexpr int KW_POSITIONAL = 290;

constexpr int16_t TEXT_JUST_DEFAULT = 6;
constexpr float TEXT_SIZE_DEFAULT = 2.5f;
constexpr int COLOUR_CLASS_BASE = 1000;

float first_value(int k)
{
    return optval(opt_first_value(k));
}

} // namespace

// Leaves the three text chains alone, so it suits an item fresh from item_new. font_ref holds the
// character spacing and spare the file number.
void text_defaults(const zdoc_tag* doc, const zview_tag* view, zplottext* t)
{
    t->line = 0;
    t->font = doc ? doc->text_font : 1;
    t->just = doc ? doc->text_just : TEXT_JUST_DEFAULT;
    t->size = doc ? doc->text_size : TEXT_SIZE_DEFAULT;
    t->angle = doc ? doc->text_angle : 0.0f;
    t->slant = doc ? doc->text_slant : 0.0f;
    t->pos = view ? view->cur_point : zcoord_tag{0.0f, 0.0f};
    t->width = 0.0f;
    t->height = 0.0f;
    t->font_ref = 0.0f;
    t->expansion = 1.0f;
    t->spare = 0;
}

void text_read_options(zdoc_tag* doc, zplottext* t, const char* font_file)
{
    zfontdata* font = nullptr;
    if (font_file != nullptr && font_file[0] != '\0') {
        char face[52] = "";
        char style[8] = "";
        // Only the face name of the present font is used, to pick the face within the file. When
        // no font comes back, the text keeps its code.
        font_names_get(font_get_by_code(doc, t->font), face, style);
        int16_t code = t->font;
        font = font_data_by_name(doc, font_file, face, &code);
        if (font != nullptr)
            t->font = code;
    } else {
        int16_t code = t->font;
        font = font_style_from_options(doc, &code);
        t->font = code;
    }
    if (!msgcode_ok())
        return;
    const float f = doc_unit_factor();
    if (opt_given(KW_POSITION))
        opt_get_point(KW_POSITION, f, &t->pos);
    if (msgcode_ok() && opt_given(KW_SIZE)) {
        // The limit applies after conversion to model units. A refused size is not stored, and the
        // code set here stops the options that follow.
        float s = opt_get_length(KW_SIZE, f);
        if (msgcode_ok() && s < TEXT_SIZE_MIN)
            msgcode_set("UICZER");
        else
            t->size = s;
    }
    if (msgcode_ok() && opt_given(KW_ORIENT))
        t->angle = opt_get_angle(KW_ORIENT, 1.0f);
    if (msgcode_ok() && opt_given(KW_SLANT))
        t->slant = opt_get_angle(KW_SLANT, 1.0f);
    if (!msgcode_ok())
        return;
    // Both are plain factors, so unlike the size they are read without the unit factor.
    if (opt_given(KW_EXPAND))
        t->font_ref = first_value(KW_EXPAND);
    if (opt_given(KW_WSCALE))
        t->expansion = first_value(KW_WSCALE);
    if (opt_given(KW_TEXT))
        opt_get_string_obj(KW_TEXT, &t->text);
    if (opt_given(KW_CALCEXPR))
        opt_get_string_obj(KW_CALCEXPR, &t->text2);
    if (opt_given(KW_DESC))
        opt_get_string_obj(KW_DESC, &t->text3);
    if (msgcode_ok() && opt_given(KW_FILENUM))
        t->spare = opt_get_int(KW_FILENUM);
    if (!msgcode_ok())
        return;
    if (font == nullptr)
        font = font_get_by_code(doc, t->font);
    // Measuring has to follow the font, size, expansion and texts, because the stored width is
    // worked out from them. An early return above leaves the old measurements in place.
    plottext_measure_font(font, t);
    opt_get_anchor(&t->just);
}

void text_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    const bool with_item = opt_given(KW_ITEM);
    int16_t saved_line = 0, saved_step = 0;
    int saved_mode = 0;
    zcoord_tag saved_point{};
    float saved_dir = 0.0f;
    // Taken before anything can move the insertion point, so that a failure with ITEm can put the
    // view back.
    if (view) {
        saved_mode = view->line_mode;
        saved_line = view->cur_line;
        saved_step = view->line_step;
        saved_point = view->cur_point;
        saved_dir = view->cur_dir;
    }
    if (!with_item)
        current_line_check();
    if (!msgcode_ok())
        return;
    if (!opt_given(KW_POSITION)) {
        msgcode_set("UIPMIS");
        return;
    }
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    if (it == nullptr)
        return;
    zplottext* t = item_as_text(it);
    text_defaults(doc, view, t);
    // Read ahead of the options; a TEXt option goes into the same field afterwards.
    if (opt_given(KW_POSITIONAL))
        opt_get_string_obj(KW_POSITIONAL, &t->text);
    text_read_options(doc, t, nullptr);
    int colour = 0;
    if (msgcode_ok() && opt_given(KW_CMYK))
        colour = colour_from_cmyk_option(doc);
    zitemtree* into = nullptr;
    if (!msgcode_ok()) {
        // Nothing has taken the item over yet, so it is freed here; into stays null and leads to
        // the restoring branch below.
        item_free(&it);
    } else if (colour > 0) {
        // The sub-section takes the line the text would have taken.
        t->line = TEXT_COLOUR_LINE;
        // Colour 12 gives class 1012, from which plottext_get_attrs gets 12 back by subtracting
        // 1000. The remainder keeps the class below 2000.
        into = line_insert_noted("COLOR", it, colour % COLOUR_CLASS_BASE + COLOUR_CLASS_BASE, true);
    } else {
        into = line_insert_item_copy(nullptr, false, it);
        if (into && msgcode_ok_or_warning())
            change_note_new_view_line(doc, it->line);
    }
    if (into == nullptr || !msgcode_ok()) {
        if (with_item && view) {
            zmsgcode code = zstate->msgcode;
            view->line_mode = saved_mode;
            view->cur_line = saved_line;
            view->line_step = saved_step;
            view->cur_point = saved_point;
            view->cur_dir = saved_dir;
            zstate->msgcode = code;
        }
        return;
    }
    // t still points into the item handed to the insertion, so that item must stay alive until
    // these values are copied.
    if (view) {
        view->cur_point = t->pos;
        view->cur_dir = t->angle;
        view->cur_size = t->size;
    }
}

void plottext_get_attrs(zdoc_tag* doc, const zitem* item, int section_class, ztextattrs* out,
                        const ztextbuffer texts[3])
{
    std::memset(out, 0, sizeof *out);
    // Marks "no colour" with -1, since 0 is a valid ink value.
    for (int16_t& c : out->cmyk)
        c = -1;
    // The caller's buffers are not touched on this return, not even emptied.
    if (item == nullptr || item->kind != TPLOTTEXT)
        return;
    const zplottext* t = item_as_text(item);
    const zfontdata* font = font_get_by_code(doc, t->font);
    if (!msgcode_ok())
        msgcode_clear();   // an unreadable font table reads as the built-in font
    font_names_get(font, out->face_name, out->style_name);
    if (font != nullptr) {
        // Copies the full 260 bytes whatever the length of the name, so the font's array must be
        // at least that large.
        std::memcpy(out->file_name, font->file_name.data(), sizeof out->file_name);
        out->file_name[sizeof out->file_name - 1] = '\0';
    }
    const float unit = doc_unit_factor();
    out->size = t->size / unit;
    out->angle = t->angle * 57.29578f;
    out->spacing = t->font_ref;
    out->expansion = t->expansion;
    out->just = t->just;
    out->file_number = t->spare;
    if (section_class > COLOUR_CLASS_BASE && section_class < 2 * COLOUR_CLASS_BASE)
        colour_get_cmyk(doc, section_class - COLOUR_CLASS_BASE, out->cmyk);
    const ztextstrblk_tag* chains[3] = {t->text, t->text2, t->text3};
    for (int i = 0; i < 3; ++i) {
        if (texts == nullptr || texts[i].data == nullptr || texts[i].capacity < 1)
            continue;
        texts[i].data[0] = '\0';
        const int len = textblk_length(chains[i]);
        // The terminator needs a byte too: "Label" has 5 characters and fits a capacity of 6 but
        // not of 5. The loop goes on, so one short buffer does not cost the other texts.
        if (len >= texts[i].capacity) {
            msgcode_set("UITBUF");
            continue;
        }
        int32_t got = 0;
        if (len > 0)
            textblk_get_len(chains[i], texts[i].data, &got);
        texts[i].data[got] = '\0';
    }
}
