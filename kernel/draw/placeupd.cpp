// PLACEUPD: reads each placeholder back, replaces what the options give and
// lays its texts, white-outs, text block or symbol out again in its frame.
// A placeholder without its frame, main text or name keeps what it holds.

#include "kernel/draw/placeupd.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/draw/dynart.h"
#include "kernel/draw/refset.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/artwork.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

// Both limits count characters without the closing zero, so a file name of exactly 19 characters
// still passes.
constexpr int FONT_FILE_MAX = 19;
constexpr int FONT_FACE_MAX = 50;
constexpr int OPTION_TEXT_CAP = 4096;
constexpr int16_t CLASS_GRAPHIC = 1000;
constexpr int16_t NO_FONT_CODE = 20;
constexpr int LINE_LIMIT = 29900;
// The parts of a placeholder are found by these fixed line numbers inside its section, not by
// their names, because DN and LN can change the number in the names of the frame and of X.
constexpr int I_LINE = 100;
constexpr int FRAME_LINE = 200;
constexpr int T_LINE = 400;
constexpr int B_LINE = 500;
constexpr int X_LINE = 600;
constexpr double PI = 3.14159265358979323846;

// What the options of one PLACEUPD ask for.
struct zplaceupd {
    // Each value counts only when its has_ flag is set, since 0, an empty text or a null font
    // cannot stand for "not given". Values without the flag are replaced by what the placeholder
    // already holds.
    char text[OPT_TEXT132_MAX + 1];
    char calc[OPT_TEXT132_MAX + 1];
    char desc[OPT_TEXT132_MAX + 1];
    char png[OPT_TEXT132_MAX + 1];
    bool has_text, has_calc, has_desc, has_png;
    bool text_block;              // PNG "L"
    bool has_size, has_size2;
    float size, size2;
    // This may be null although has_font is set, when the lookup found no such font.
    zfontdata* font;
    zfontdata* font2;
    bool has_font, has_font2;
    bool has_orient;
    int orient;
    bool has_ln, has_dn;
    int32_t ln, dn;
    bool has_cmyk, has_fcmyk;
    // tcolour ends up in the class of section T, bcolour in the class of B and of the text block
    // in I.
    int tcolour, bcolour;
};

// FONt or FONTTWO: a file name of at most 19 characters and a face name of
// at most 50; "UITBUF" for a longer one. The font found (null: none loaded).
zfontdata* font_option_read(zdoc_tag* doc, int k)
{
    if (opt_text_count(k) < 1)
        return nullptr;
    std::vector<char> file(OPTION_TEXT_CAP + 1, 0), face(OPTION_TEXT_CAP + 1, 0);
    int l1 = 0, l2 = 0;
    optstr_get(opt_first_text(k), file.data(), &l1);
    if (opt_text_count(k) >= 2)
        optstr_get(opt_first_text(k) + 1, face.data(), &l2);
    if (l1 > FONT_FILE_MAX || l2 > FONT_FACE_MAX) {
        msgcode_set("UITBUF");
        return nullptr;
    }
    file[static_cast<size_t>(l1)] = 0;
    face[static_cast<size_t>(l2)] = 0;
    int16_t code = NO_FONT_CODE;
    // With only a file name given, that name also serves as the face name.
    zfontdata* f = font_data_by_name(doc, file.data(), l2 > 0 ? face.data() : file.data(), &code);
    // A font that is not found must not stop the command, so any code left by the lookup is
    // dropped. UITBUF has already returned above and is not affected.
    msgcode_clear();
    return f;
}

void text_option(int k, char* out, bool* given)
{
    int len = 0;
    *given = opt_given(k);
    if (*given)
        opt_get_text132(k, out, &len);
    // An option that is absent or could not be read leaves an empty string, never a half-filled
    // buffer.
    out[len > 0 && msgcode_ok() ? len : 0] = '\0';
}

bool options_read(zdoc_tag* doc, zplaceupd* o)
{
    const float unit = doc->unit > 0.0f ? doc->unit : 1.0f;
    text_option(kwno::K_TEXT, o->text, &o->has_text);
    // Each read runs only while no message is set, so the first failure ends the reading and its
    // code is the one reported.
    if (msgcode_ok())
        text_option(kwno::K_CALCEXPR, o->calc, &o->has_calc);
    if (msgcode_ok())
        text_option(kwno::K_DESC, o->desc, &o->has_desc);
    if (msgcode_ok())
        text_option(kwno::K_PNG, o->png, &o->has_png);
    if (!msgcode_ok())
        return false;
    // Only the exact text "L" asks for the filler block; anything else, such as "L.PNG", is looked
    // up as a symbol.
    o->text_block = o->has_png && std::strcmp(o->png, "L") == 0;
    o->has_font = opt_given(kwno::K_FONT);
    if (o->has_font)
        o->font = font_option_read(doc, kwno::K_FONT);
    o->has_font2 = msgcode_ok() && opt_given(kwno::K_FONTTWO);
    if (o->has_font2)
        o->font2 = font_option_read(doc, kwno::K_FONTTWO);
    if (!msgcode_ok())
        return false;
    o->has_size = opt_given(kwno::K_SIZE);
    if (o->has_size)
        o->size = opt_get_length(kwno::K_SIZE, unit);
    o->has_size2 = msgcode_ok() && opt_given(kwno::K_SIZETWO);
    if (o->has_size2)
        o->size2 = opt_get_length(kwno::K_SIZETWO, unit);
    o->has_orient = msgcode_ok() && opt_given(kwno::K_ORIENT);
    if (o->has_orient)
        o->orient = opt_get_signed_int(kwno::K_ORIENT, 1.0f);
    // The option named without a value counts as not given, and the number stays as it is.
    o->has_ln = msgcode_ok() && opt_given(kwno::K_LN) && opt_value_count(kwno::K_LN) >= 1;
    if (o->has_ln)
        o->ln = static_cast<int32_t>(optval(opt_first_value(kwno::K_LN)));
    o->has_dn = msgcode_ok() && opt_given(kwno::K_DN) && opt_value_count(kwno::K_DN) >= 1;
    if (o->has_dn)
        o->dn = static_cast<int32_t>(optval(opt_first_value(kwno::K_DN)));
    if (!msgcode_ok())
        return false;
    // A negative first value also counts as not given: CMYK -1 leaves the colour of the main text
    // alone.
    o->has_cmyk = opt_given(kwno::K_CMYK) && opt_value_count(kwno::K_CMYK) >= 1 &&
                  optval(opt_first_value(kwno::K_CMYK)) >= 0.0f;
    if (o->has_cmyk)
        o->tcolour = colour_from_cmyk_option(doc);
    o->has_fcmyk = msgcode_ok() && opt_given(kwno::K_FCMYK) && opt_value_count(kwno::K_FCMYK) >= 1 &&
                   optval(opt_first_value(kwno::K_FCMYK)) >= 0.0f;
    if (o->has_fcmyk)
        o->bcolour = colour_from_fcmyk_option();
    if (!msgcode_ok())
        return false;
    if (o->has_cmyk || o->has_fcmyk)
        change_flag_set(doc);
    return true;
}

zitemtree* sub_at(zitemtree* section, int line)
{
    // An entry without a header is treated as absent, so callers can use the header of the result
    // after a single null check.
    zitemtree* e = section_find_line(section, line);
    return e != nullptr && e->header != nullptr ? e : nullptr;
}

zitemtree* sub_named(zdoc_tag* doc, zitemtree* section, const char* name)
{
    zitemtree* s = section_find_child(doc, section, name);
    msgcode_clear();
    return s;
}

zitem* first_of(zitemtree* section)
{
    zitem* head = nullptr;
    if (section != nullptr)
        section_item_list(section, &head);
    return head;
}

void name_set(zitemtree* node, char letter, int32_t number)
{
    char name[SECTION_NAME_LEN + 16];
    std::snprintf(name, sizeof name, "%c%d", letter, static_cast<int>(number));
    const size_t n = std::strlen(name);
    // Section names have a fixed width, are padded with blanks and carry no closing zero: 'L' and
    // 5 give "L5" followed by blanks. Longer names are cut.
    for (size_t i = 0; i < static_cast<size_t>(SECTION_NAME_LEN); ++i)
        node->header->name[i] = i < n ? name[i] : ' ';
}

// The section's content replaced by the list (consumed).
void content_replace(zdoc_tag* doc, zitemtree* section, zitem* list)
{
    // The node itself stays, so a null list just empties the section. Items fetched before the
    // call must be fetched again with first_of afterwards.
    itemtree_node_clear(section);
    if (list != nullptr)
        section_append_items(doc, list, section, LINE_LIMIT);
    itemtree_update_up(section);
}

float angle_reduced(double a)
{
    // The result lies above -pi and up to pi inclusive: three quarter turns, 3pi/2, become -pi/2,
    // and -pi becomes pi.
    while (a > PI)
        a -= 2 * PI;
    while (a <= -PI)
        a += 2 * PI;
    return static_cast<float>(a);
}

// One placeholder changed as the options ask.
void placeholder_update(zdoc_tag* doc, const zitemref& ref, const zplaceupd& o)
{
    zitemtree* section = ref.section;
    const float unit = doc->unit > 0.0f ? doc->unit : 1.0f;
    zdynartinfo info;
    dynart_read(&ref, &info);
    // The old state has to be noted before the first change below; its counterpart is noted at the
    // very end.
    change_note_old_node(doc, section);

    // Sizes read back still have to be multiplied by the unit, while those from the options were
    // already read with it.
    float t_size = o.has_size ? o.size : info.size1 * unit;
    float b_size = o.has_size2 ? o.size2 : info.size2 * unit;
    std::string t_text = o.has_text ? o.text : info.text1;
    std::string b_text = o.has_calc ? o.calc : info.text2;
    std::string x_text = o.has_desc ? o.desc : info.text3;
    int32_t x_number = o.has_ln ? o.ln : info.kind;

    zitemtree* frame = sub_at(section, FRAME_LINE);
    zitemtree* t_sec = sub_at(section, T_LINE);
    zitemtree* b_sec = sub_at(section, B_LINE);
    zitemtree* x_sec = sub_at(section, X_LINE);
    zitemtree* w_sec = sub_named(doc, section, "W");
    zitemtree* i_sec = sub_named(doc, section, "I");
    if (frame == nullptr || t_sec == nullptr || x_sec == nullptr)
        return;

    float angle = static_cast<float>(info.angle * PI / 180.0);
    bool turned = false;
    if (o.has_orient) {
        // ORIENT names the wanted orientation, not a turn, so the step is the difference from the
        // present one and repeating the command turns nothing.
        const int step = o.orient - info.quadrant;
        // The remainder keeps the sign of the step, hence the added 4: going from orientation 3 to
        // 0 gives step -3, remainder -3 and q = 1.
        const int q = ((step % 4) + 4) % 4;
        const float old_angle = angle;
        angle = angle_reduced(step * PI / 2 + angle);
        if (q != 0) {
            zcoord_tag t_point{};
            dynart_rotate_quarter(doc, frame, i_sec, q, old_angle, angle, &t_point);
            turned = true;
        }
    }
    if (o.has_dn)
        name_set(frame, 'L', o.dn);

    zitem* i_first = first_of(i_sec);
    bool i_text_block = i_first != nullptr && i_first->kind == TPLOTTEXT;
    int16_t b_class = CLASS_GRAPHIC;
    // Classes here are 1000 plus a colour number: colour 12 gives 1012, and a missing B without
    // FCMYK gets plain 1000.
    if (o.has_fcmyk || b_sec == nullptr)
        b_class = static_cast<int16_t>(CLASS_GRAPHIC + (o.has_fcmyk ? o.bcolour % 1000 : 0));
    else
        b_class = b_sec->header->sclass;
    // An existing block keeps its own colour, which may differ from that of B.
    if (i_text_block && !o.has_fcmyk)
        b_class = i_sec->header->sclass;

    zitem* symbol = nullptr;
    if (o.has_png && !o.text_block) {
        symbol = symbol_file_find(doc, o.png);
        i_text_block = false;
    }

    // The texts are laid again only for these changes. A new colour alone just changes section
    // classes and leaves the text items in place.
    const bool texts_changed = o.has_desc || o.has_calc || o.has_text || o.has_font || o.has_font2 ||
                               o.has_size || o.has_size2 || turned;
    zfontdata* t_font = nullptr;
    zfontdata* b_font = nullptr;
    bool drop_block = false;
    if (texts_changed || o.text_block || i_text_block) {
        const zitem* t_item = first_of(t_sec);
        const int16_t t_code = t_item != nullptr && t_item->kind == TPLOTTEXT ? item_as_text(t_item)->font : 0;
        t_font = o.has_font ? o.font : font_get_by_code(doc, t_code);
        const zitem* b_item = first_of(b_sec);
        // The font of the second text comes from FONTTWO, else from the text in B, else from the
        // filler block, and finally from the main text.
        if (b_item == nullptr || b_item->kind != TPLOTTEXT)
            b_item = i_text_block ? i_first : nullptr;
        const int16_t b_code = b_item != nullptr ? item_as_text(b_item)->font : 0;
        b_font = o.has_font2 ? o.font2 : (b_code != 0 ? font_get_by_code(doc, b_code) : nullptr);
        if (b_font == nullptr)
            b_font = t_font;
        drop_block = o.has_text && i_text_block;
    }

    zitem* chain = first_of(frame);
    // A frame from 30 to 70 across and 30 to 50 up has its centre at (50, 40).
    const zcoord_tag centre{(frame->extent.xmin + frame->extent.xmax) / 2,
                            (frame->extent.ymin + frame->extent.ymax) / 2};
    zitem* new_t = nullptr;
    zitem* new_b = nullptr;
    if (texts_changed) {
        zdynarttexts args{};
        args.t_text = t_text.c_str();
        args.x_text = x_text.c_str();
        args.b_text = b_text.c_str();
        args.t_font = t_font;
        args.b_font = b_font;
        args.t_size = t_size;
        args.b_size = b_size;
        args.angle = angle;
        args.b_wanted = true;
        args.fit = true;
        args.t_point = centre;
        args.centre = centre;
        args.frame = chain;
        zitem* new_x = nullptr;
        new_t = dynart_texts(args, &new_b, &new_x);
        // The white-outs need the texts after they went into their sections.
        content_replace(doc, t_sec, new_t);
        new_t = first_of(t_sec);
        // The class of X is kept across the refill, so the name does not lose its colour.
        const int16_t x_class = x_sec->header->sclass;
        content_replace(doc, x_sec, new_x);
        name_set(x_sec, 'X', x_number);
        x_sec->header->sclass = x_class;
        if (b_sec == nullptr) {
            char name[SECTION_NAME_LEN + 16];
            // The new B takes the number read back from the placeholder.
            std::snprintf(name, sizeof name, "B%d", static_cast<int>(info.text2_number));
            b_sec = dynart_section_add(doc, section, name, B_LINE, b_class, nullptr);
        }
        // An empty second text leaves B empty instead of holding an empty
        // text item, so that no white-out W2 is laid around nothing.
        content_replace(doc, b_sec, b_text.empty() ? (itemlist_free(&new_b), nullptr) : new_b);
        new_b = first_of(b_sec);
        b_sec->header->sclass = b_class;
    }
    // Colour 7 gives class 1007.
    if (o.has_cmyk)
        t_sec->header->sclass = static_cast<int16_t>(CLASS_GRAPHIC + o.tcolour % 1000);
    // This covers FCMYK given without any text change, where the branch above did not run. A
    // missing B is not created for it.
    if (o.has_fcmyk && b_sec != nullptr)
        b_sec->header->sclass = b_class;

    // The block is black when the B class names no colour: class 0, and
    // also 1000, the class B gets when no colour was given for it (a
    // graphics section of no colour would draw the filler text in no colour
    // at all).
    if ((o.text_block || i_text_block) && !o.has_text) {
        const int16_t cls = b_class > CLASS_GRAPHIC
                                ? b_class
                                : static_cast<int16_t>(CLASS_GRAPHIC + colour_add_cmyk(doc, 0, 0, 0, 100) % 1000);
        zitem* block = dynart_text_block(b_font, b_size, angle, chain);
        if (i_sec == nullptr) {
            i_sec = dynart_section_add(doc, section, "I", I_LINE, cls, block);
        } else {
            content_replace(doc, i_sec, block);
            i_sec->header->sclass = cls;
        }
    } else if (o.has_png && symbol != nullptr) {
        symbol_fit_in_frame(symbol, chain, angle, centre);
        if (i_sec == nullptr)
            i_sec = dynart_section_add(doc, section, "I", I_LINE, 0, symbol);
        else
            content_replace(doc, i_sec, symbol);
        // The picture now belongs to section I; clearing the pointer keeps the free below from
        // releasing it.
        symbol = nullptr;
    } else if ((o.has_png || drop_block) && i_sec != nullptr) {
        content_replace(doc, i_sec, nullptr);
    }
    itemlist_free(&symbol);

    // White-outs depend on where the texts lie, so the old ones are cleared and laid again from
    // the items now in T and B. A placeholder without W gets none.
    if (i_sec != nullptr && w_sec != nullptr && texts_changed) {
        content_replace(doc, w_sec, nullptr);
        dynart_whiteout(doc, first_of(t_sec), first_of(b_sec), angle, w_sec);
    }
    itemtree_update_up(section);
    change_note_new_node(doc, section);
    change_flag_set(doc);
}

}  // namespace

void placeupd_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (doc == nullptr || view == nullptr)
        return;
    zplaceupd o{};
    // The options are read once, before any placeholder is looked up, so a refusal leaves all of
    // them untouched and every placeholder gets the same values.
    if (!options_read(doc, &o))
        return;
    int next = 0;
    zrefset* set = opt_given(kwno::K_POSITIONAL)
                       ? opt_get_item_refs(kwno::K_POSITIONAL, 0, &view->cur, &next)
                       : nullptr;
    if (!msgcode_ok()) {
        itemref_set_free(&set);
        return;
    }
    zclassfind finder{};
    scan_find_class_start(&view->cur, nullptr, set, DYNART_CLASS, &finder);
    std::vector<zitemref> found;
    zitemref ref{};
    while (msgcode_ok() && scan_find_class_next(&finder, &ref))
        if (ref.section != nullptr)
            found.push_back(ref);
    // The scan was started on the set, so it is ended before the set is freed.
    if (finder.scan != nullptr)
        scan_end(&finder.scan);
    itemref_set_free(&set);
    // The placeholders change only after the scan is over, as their
    // sub-sections are rebuilt.
    for (const zitemref& r : found) {
        // A message raised by one placeholder stops the rest; those already updated keep their
        // changes.
        if (!msgcode_ok())
            break;
        placeholder_update(doc, r, o);
    }
}
