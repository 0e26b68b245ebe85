// NAMEADD: the text options read into a text item, its glyph outlines taken
// through the output's text strokes, placed and written as a labelled line.

#include "kernel/tooling/name_add.h"

#include <cmath>

#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/core/zstate.h"
#include "kernel/draw/text_cmds.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/upper_calls.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/undo_record.h"

namespace {

constexpr float rad_per_degree = 0.01745329f;

// The transform that maps x to 2 px - x (or y to 2 py - y).
ztransform_tag mirror_about(float px, float py, bool vertical)
{
    // The mirrored axis gets scale -1 and an offset of twice the centre, so the centre itself
    // stays put. With px = 10, x = 12 goes to 8 and y is unchanged.
    ztransform_tag t = xform_identity;
    if (vertical) {
        t.a = -1.0f;
        t.tx = 2.0f * px;
    } else {
        t.d = -1.0f;
        t.ty = 2.0f * py;
    }
    return t;
}

}   // namespace

// The caller keeps text and owns the returned chain, which it frees with itemlist_free. Null can
// mean an error or a text that draws nothing; the message code tells them apart.
zitem* name_outlines(zdoc_tag* doc, const zitem* text, float angle, int negate, int16_t type)
{
    if (output_calls.text_to_strokes == nullptr) {
        msgcode_set("UICSYS");
        return nullptr;
    }
    zfontdata* font = font_get_by_code(doc, text->font);
    if (!msgcode_ok())
        return nullptr;
    const zcoord_tag p = item_as_text(text)->pos;
    // The strokes consume the text they draw: they get a copy.
    zitem* strokes = nullptr;
    output_calls.text_to_strokes(doc, nullptr, font, 0, item_copy(text), false, &strokes);
    ztransform_tag t = xform_identity;
    if (angle != 0.0f)
        xform_rotation_about(angle, 1.0f, &p, &t);
    // A negate of 1 mirrors left to right, 2 mirrors top to bottom, and 3 passes both tests, which
    // together make a half turn about the position.
    if (negate % 2 == 1)
        xform_compose(t, mirror_about(p.x, p.y, true), &t);
    if (negate >= 2)
        xform_compose(t, mirror_about(p.x, p.y, false), &t);
    zitem* out = nullptr;
    zitem** tail = &out;
    while (strokes != nullptr) {
        zitem* it = strokes;
        strokes = it->link;
        // The item is cut from the chain before it is freed or appended; otherwise the result
        // would lead on into strokes not yet looked at.
        it->link = nullptr;
        if (it->kind != TLINE && it->kind != TBEZIER) {
            item_free(&it);
            continue;
        }
        xform_apply_item(&t, it);
        it->type = type;
        *tail = it;
        tail = &it->link;
    }
    return out;
}

void name_add()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (doc == nullptr || !doc->in_use || view == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    if (!opt_given(kwno::K_FONT) || !opt_given(kwno::K_POSITION)) {
        msgcode_set("UIDMIS");
        return;
    }
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    text_defaults(doc, view, item_as_text(text));
    if (opt_given(kwno::K_POSITIONAL))
        opt_get_string_obj(kwno::K_POSITIONAL, &item_as_text(text)->text);
    text_read_options(doc, item_as_text(text), nullptr);
    const float angle = opt_given(kwno::K_ROTATE) ? optval(opt_first_value(kwno::K_ROTATE)) * rad_per_degree : 0.0f;
    const int negate =
        opt_given(kwno::K_NEGATE) ? static_cast<int>(std::lround(optval(opt_first_value(kwno::K_NEGATE)))) : 0;
    const int16_t type = opt_given(kwno::K_TYPE) ? opt_get_int(kwno::K_TYPE) : name_type_default;
    zitem* outlines = msgcode_ok() ? name_outlines(doc, text, angle, negate, type) : nullptr;
    // The text is freed on success and failure alike; the outlines were drawn from a copy of it.
    item_free(&text);
    // A text that draws nothing ends here with no message and no new line.
    if (!msgcode_ok() || outlines == nullptr) {
        itemlist_free(&outlines);
        return;
    }
    int count = 0;
    for (const zitem* it = outlines; it != nullptr; it = it->link)
        ++count;
    // Lines are numbered 100, 200 and so on, so the last outline sits at count * 100, which must
    // not pass LINE_LAST. Testing before the labelled line is made means a refusal leaves no empty
    // NAME behind.
    if (count > LINE_LAST / 100) {
        // The outlines would not fit the lines of one section.
        itemlist_free(&outlines);
        msgcode_set("UILSPA");
        return;
    }
    view_new_labelled_line("NAME");
    // The header is looked up 100 before the current line, so this depends on
    // view_new_labelled_line leaving cur_line 100 past the line it made.
    zitemtree* name = msgcode_ok() ? section_find_line(view->cur.section, view->cur_line - 100) : nullptr;
    if (name == nullptr || name->header == nullptr) {
        if (msgcode_ok())
            msgcode_set("UILSPA");
        itemlist_free(&outlines);
        return;
    }
    int line = 100;
    while (outlines != nullptr) {
        zitem* it = outlines;
        outlines = it->link;
        it->link = nullptr;
        it->line = static_cast<int16_t>(line);
        itemtree_insert_item(doc, &it, name);
        line += 100;
    }
}
