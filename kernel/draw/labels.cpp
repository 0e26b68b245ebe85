// Leader labels: the group of a text, its arrow, border, fill and extension
// line; the anchor chosen from where the arrow points; the group read back,
// moved and restyled.

#include "kernel/draw/labels.h"

#include <cmath>
#include <cstring>

#include "kernel/draw/new_items.h"
#include "kernel/draw/text_cmds.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/dim_layout.h"
#include "kernel/ruletypes/dim_text.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int16_t label_line_type = 20;
constexpr int16_t fill_type = 14;
constexpr int step = 100;
constexpr float fixed_dir = 80.0f * 3.14159265f / 180.0f;
// Ratios of head size to text size, paired by index with head_codes, so both arrays must keep the
// same length and order. Code 5, the ratio 1, is tested separately in headsize_code.
constexpr float head_ratios[] = {0.46f, 0.58f, 0.71f, 0.85f, 1.15f, 1.3f};
constexpr int head_codes[] = {1, 2, 3, 4, 6, 7};

// A missing part is normal, since border, fill and extension line are optional. The message code
// is cleared so that a failed lookup isn't taken for a command error by later msgcode_ok tests.
zitemtree* sub(zdoc_tag* doc, zitemtree* group, const char* name)
{
    zitemtree* s = section_find_child(doc, group, name);
    msgcode_clear();
    return s;
}

// The items remain the section's own; callers that keep or alter them beyond a clear must copy
// them first, as label_read does with the text.
zitem* first_of(zitemtree* s)
{
    zitem* list = nullptr;
    if (s != nullptr) section_item_list(s, &list);
    return list;
}

// Inserts the chain (consumed) as a sub-section with the header style.
zitemtree* insert(zdoc_tag* doc, zitemtree* group, const char* name, int line, zitem* chain, int cls, int stroke,
                  float width)
{
    zitemtree* s = nullptr;
    section_build_keep_lines(doc, chain, &s);
    // If the build gives no section, an empty one takes its place so that the name and header can
    // still be set.
    if (s == nullptr) s = section_node_new("");
    section_name_insert(s, name, line, group);
    s->header->sclass = static_cast<int16_t>(cls);
    s->header->stroke = static_cast<int16_t>(stroke);
    s->header->stroke_width = width;
    return s;
}

void clear(zitemtree* s)
{
    itemtree_clear(s);
    // The inverted box, minima above maxima, stands for an empty extent, so the first item added
    // afterwards sets all four bounds.
    s->extent = {1e11f, -1e11f, 1e11f, -1e11f};
}

// The centre of the text item's box.
zcoord_tag text_centre(zitem* text)
{
    zsize_tag b;
    item_extent(text, &b);
    if (extent_is_empty(&b)) return item_as_text(text)->pos;
    return {0.5f * (b.xmin + b.xmax), 0.5f * (b.ymin + b.ymax)};
}

// The anchor's offset from the box centre for the label codes.
bool anchor_offset(int16_t code, float w, float h, float a, zcoord_tag* out)
{
    // For angle 0, d is (1, 0) and n is (0, 1): code 1 is the top middle (0, h/2), 7 the bottom
    // middle, 3 the left middle (-w/2, 0) and 5 the right middle. Other codes return false and
    // leave *out alone.
    const float dx = std::cos(a), dy = std::sin(a), nx = -dy, ny = dx;
    switch (code) {
    case 1: *out = {nx * h / 2, ny * h / 2}; return true;
    case 7: *out = {-nx * h / 2, -ny * h / 2}; return true;
    case 3: *out = {-dx * w / 2, -dy * w / 2}; return true;
    case 5: *out = {dx * w / 2, dy * w / 2}; return true;
    default: return false;
    }
}

// Style options of the command over the style.
void style_options(zdoc_tag* doc, zlabelstyle* s)
{
    // Only options that were given overwrite a field, so the same routine serves a new label's
    // defaults and a style read back from an existing label.
    const float f = doc_unit_factor();
    if (opt_given(kwno::K_BORDER)) s->border = opt_get_signed_int(kwno::K_BORDER, 1.0f);
    if (opt_given(kwno::K_LONG)) s->long_form = opt_get_signed_int(kwno::K_LONG, 1.0f);
    // The extension length is keyword 103 (EXTLEN), the one of the label
    // options' group that LTLABEL accepts; EXTGAP (102) is never accepted
    // there and is read only where a command takes it.
    if (opt_given(kwno::K_EXTLEN)) s->extension = opt_get_length(kwno::K_EXTLEN, f);
    else if (opt_given(kwno::K_EXTGAP)) s->extension = opt_get_length(kwno::K_EXTGAP, f);
    if (opt_given(kwno::K_CMYK)) s->colour = colour_from_cmyk_option(doc);
    if (opt_given(kwno::K_FCMYK)) {
        s->fill_colour = colour_from_fcmyk_option();
        // Colour 1000 from the fill option means no fill and switches an existing one off.
        s->fill = s->fill_colour != 1000;
    }
    if (opt_given(kwno::K_HEADSIZE)) s->head_code = opt_get_signed_int(kwno::K_HEADSIZE, 1.0f);
    if (opt_given(kwno::K_SWIDTH)) s->stroke_width = opt_get_length(kwno::K_SWIDTH, f);
    if (opt_given(kwno::K_HEADTYPE)) s->head_type = opt_get_signed_int(kwno::K_HEADTYPE, 1.0f);
}

}  // namespace

// The corners run counter-clockwise in the text's own axes: centre (0, 0), 10 by 4 at angle 0 goes
// from (-5, -2) to (5, -2), (5, 2), (-5, 2). The first corner is repeated to close the box, and
// the lines are numbered 100 to 400. The caller owns the chain.
zitem* label_box_chain(const zcoord_tag& centre, float width, float height, float angle, int16_t type)
{
    const float dx = std::cos(angle), dy = std::sin(angle), nx = -dy, ny = dx;
    const zcoord_tag bl{centre.x - nx * height / 2 - dx * width / 2, centre.y - ny * height / 2 - dy * width / 2};
    const zcoord_tag br{bl.x + dx * width, bl.y + dy * width};
    const zcoord_tag tr{br.x + nx * height, br.y + ny * height};
    const zcoord_tag tl{bl.x + nx * height, bl.y + ny * height};
    const zcoord_tag corners[5] = {bl, br, tr, tl, bl};
    zitem* chain = nullptr;
    zitem* tail = nullptr;
    for (int i = 0; i < 4; ++i) {
        zitem* l = item_new_line_typed(&corners[i], &corners[i + 1], type, 0);
        l->line = static_cast<int16_t>(step * (i + 1));
        itemlist_append_tail(l, &chain, &tail);
    }
    return chain;
}

// Splits the vector from target to label into a part along the text (g) and one across it (l),
// with t and o as their opposites. The largest of the four tells on which side the label lies, and
// the returned code puts the anchor on the edge facing the target.
int16_t label_justification(const zcoord_tag& target, const zcoord_tag& pos, float angle, int long_form)
{
    const double vx = static_cast<double>(pos.x) - target.x, vy = static_cast<double>(pos.y) - target.y;
    const double r = std::hypot(vx, vy);
    const double dx = std::cos(angle), dy = std::sin(angle), nx = -dy, ny = dx;
    const double g = vx * dx + vy * dy;
    // The long form uses the side edges only: a label left of its target is anchored at its right
    // edge, code 5, otherwise at its left, code 3.
    if (long_form == 1) return g < 0 ? 5 : 3;
    const double l = vx * nx + vy * ny, o = -l, t = -g;
    // The threshold for using the top or bottom edge. At angle 0 it is r * sin 80, about 0.985r,
    // so the label must be almost straight above or below. With the target at the origin, (0, -10)
    // gives code 1, but (3, -10) has o = 10 against q = 10.28 and falls back to code 3.
    const double q = r * (std::cos(fixed_dir) * nx + std::sin(fixed_dir) * ny);
    // Ties go to this branch. A label right on its target has all values zero, o > q fails, and
    // the result is code 3.
    if (o >= g && o >= l && o >= t) return o > q ? 1 : (t > 0 ? 5 : 3);
    if (t > g && t > l && t > o) return 5;
    if (l > g && l > t && l > o) return l > q ? 7 : (g > 0 ? 3 : 5);
    // Reached when the label lies mainly ahead along the text, and for the ties the strict tests
    // let through.
    return 3;
}

// Moves the anchor so that the box stays in place when the code changes: at angle 0 and width 10,
// going from 3 to 5 adds 5 - (-5) = 10 to x. If either code has no offset the anchor is left as it
// is.
void label_anchor_shift(int16_t new_code, int16_t old_code, float width, float height, float angle,
                        zcoord_tag* anchor)
{
    if (new_code == old_code) return;
    zcoord_tag a{}, b{};
    if (!anchor_offset(new_code, width, height, angle, &a) || !anchor_offset(old_code, width, height, angle, &b))
        return;
    anchor->x += a.x - b.x;
    anchor->y += a.y - b.y;
}

// Turns a stored head size back into its code by ratio, within 0.005 in absolute terms: size 10
// with head 7.1 matches 0.71 and gives 3. A size that fits no ratio gives 0.
int headsize_code(float height, float head_size)
{
    if (std::fabs(head_size - height) <= 0.005f) return 5;
    for (size_t i = 0; i < sizeof head_ratios / sizeof head_ratios[0]; ++i)
        if (std::fabs(head_size - height * head_ratios[i]) <= 0.005f) return head_codes[i];
    return 0;
}

// Takes over the text item whatever happens: it is freed when there is no group, otherwise it ends
// up in section T. Callers must not use or free it afterwards. The group should hold no parts yet,
// since each call inserts a full set.
void label_build(zdoc_tag* doc, zitemtree* group, zitem* text, const zcoord_tag& target, const zlabelstyle& s)
{
    if (group == nullptr || text == nullptr) {
        item_free(&text);
        return;
    }
    zplottext* t = item_as_text(text);
    // Set before the box is measured, so that the centre belongs to the new justification.
    t->just = s.just;
    const zcoord_tag centre = text_centre(text);
    const float w = t->width, h = t->height, a = t->angle;
    zitem* border = s.border == 1 ? label_box_chain(centre, w, h, a, label_line_type) : nullptr;
    zitem* fill = s.fill ? label_box_chain(centre, w, h, a, fill_type) : nullptr;
    // Header classes hold the colour plus 1000; label_read takes the 1000 off again and treats
    // anything below 1001 as no colour.
    const int cls = s.colour + 1000;
    int line = step;
    // Line numbers advance only for parts that are made. With a fill and a border but no extension
    // the order is FILL 100, R 200, A 300, T 400.
    if (fill != nullptr) {
        insert(doc, group, "FILL", line, fill, s.fill_colour % 1000 + 1000, 10, 0.0f);
        line += step;
    }
    zcoord_tag start = t->pos;
    zitem* ext = nullptr;
    if (s.long_form == 1 && s.extension > 0.0f) {
        const float dx = std::cos(a) * s.extension, dy = std::sin(a) * s.extension;
        // Both ways the line runs along the text: ending a middle-left
        // label's line at (x - dx, y) would leave the text's direction for
        // a turned text and give a line of no length for an upright one.
        const zcoord_tag end = s.just == 5 ? zcoord_tag{t->pos.x + dx, t->pos.y + dy} : zcoord_tag{t->pos.x - dx, t->pos.y - dy};
        ext = item_new_line_typed(&t->pos, &end, label_line_type, 0);
        ext->line = step;
        // The arrow starts at the far end of the extension line, so the two join. For code 3 at
        // (10, 5), angle 0 and extension 4, that is (6, 5).
        start = end;
    }
    const int stroke = s.stroke_width > 0.0f ? 7 : 0;
    const float width = s.stroke_width > 0.0f ? s.stroke_width : 0.0f;
    if (border != nullptr) {
        insert(doc, group, "R", line, border, cls, stroke, width);
        line += step;
    }
    if (ext != nullptr) {
        insert(doc, group, "L", line, ext, cls, s.stroke_width > 0.0f ? 4 : 0, width);
        line += step;
    }
    zitem* arrow = nullptr;
    item_new(&arrow, TARROW);
    arrow->line = 2 * step;
    arrow->type = label_line_type;
    zarrowitem* ar = item_as_arrow(arrow);
    ar->start = start;
    ar->end = target;
    ar->head_size = dimension_text_scale(t->size, s.head_code);
    // The stroke width is kept in the arrow too, and label_read takes it from here and not from
    // the section headers.
    ar->size2 = width;
    ar->sweep = 0.0f;
    // A head type of -1 means none was chosen and is stored as 0.
    ar->flags = s.head_type >= 0 ? s.head_type : 0;
    insert(doc, group, "A", line, arrow, cls, 0, 0.0f);
    line += step;
    text->line = step;
    insert(doc, group, "T", line, text, cls, 0, 0.0f);
    itemtree_update_up(group);
}

// Text and arrow are required; border, fill and extension line are recognised by their sections
// having items. On success *text is a copy the caller owns, which lets label_change empty the
// group before rebuilding it. On failure it is null and there is nothing to free.
bool label_read(zdoc_tag* doc, zitemtree* group, zlabelstyle* style, zitem** text, zcoord_tag* target)
{
    *style = zlabelstyle{};
    // The value -1 marks what the group doesn't tell; label_change turns the colours into 0 before
    // building.
    style->colour = -1;
    style->fill_colour = -1;
    style->head_type = -1;
    *text = nullptr;
    zitemtree* ts = sub(doc, group, "T");
    zitemtree* as = sub(doc, group, "A");
    zitem* t = first_of(ts);
    zitem* a = first_of(as);
    if (t == nullptr || t->kind != TPLOTTEXT || a == nullptr || a->kind != TARROW) return false;
    *text = item_copy(t);
    style->just = t->just;
    if (ts->header->sclass >= 1001) style->colour = ts->header->sclass - 1000;
    const zarrowitem* ar = item_as_arrow(a);
    *target = ar->end;
    style->head_code = headsize_code(item_as_text(t)->size, ar->head_size);
    style->stroke_width = ar->size2;
    style->head_type = ar->flags;
    zitem* l = first_of(sub(doc, group, "L"));
    if (l != nullptr && l->kind == TLINE) {
        // The extension isn't stored as a number, so it is measured from the line, whose presence
        // also marks the long form.
        style->extension = item_length(l);
        style->long_form = 1;
    }
    if (first_of(sub(doc, group, "R")) != nullptr) style->border = 1;
    zitemtree* fs = sub(doc, group, "FILL");
    if (first_of(fs) != nullptr) {
        style->fill = true;
        if (fs->header->sclass >= 1001) style->fill_colour = fs->header->sclass - 1000;
    }
    return true;
}

// Works in one of three ways: TO moves the arrow's tip, POSITION moves the text, and neither
// restyles the label. The last two read the group, empty it and build it again in the same node;
// the first edits the arrow section alone.
void label_change(const zitemref* ref, const zitem* item)
{
    zdoc_tag* doc = current_doc_get();
    if (ref == nullptr || ref->section == nullptr || item == nullptr || doc == nullptr) return;
    const float f = doc_unit_factor();
    int mode = 0;
    zcoord_tag point{};
    if (opt_given(kwno::K_POSITION)) {
        opt_get_point(kwno::K_POSITION, f, &point);
        mode = 1;
    }
    // Read after POSITION, so TO wins when both are given and its point replaces the other.
    if (opt_given(kwno::K_TO)) {
        opt_get_point(kwno::K_TO, f, &point);
        mode = 2;
    }
    // A bad point ends the change here, before anything in the group is touched, and its message
    // code is dropped.
    if (!msgcode_ok()) {
        msgcode_clear();
        return;
    }
    zitemtree* group = section_find_line(ref->section, item->line);
    if (group == nullptr || group->header == nullptr) return;
    // The old state has to be noted before the first edit, or undo would record the changed group.
    change_note_old_node(doc, group);
    if (mode == 2) {
        zitemtree* as = sub(doc, group, "A");
        if (as != nullptr) {
            zitem* arrows = nullptr;
            section_item_list(as, &arrows);
            // The list belongs to the section that is about to be cleared, so the arrows are
            // copied first and the copies put back.
            arrows = itemlist_copy(arrows);
            clear(as);
            for (zitem* a = arrows; a != nullptr; a = a->link)
                if (a->kind == TARROW) item_as_arrow(a)->end = point;
            if (arrows != nullptr) section_append_items(doc, arrows, as, LINE_LAST);
            msgcode_clear();
            itemtree_update_up(as);
        }
    } else {
        zlabelstyle s;
        zitem* text = nullptr;
        zcoord_tag target{};
        if (!label_read(doc, group, &s, &text, &target)) return;
        if (s.colour < 0) s.colour = 0;
        if (s.fill_colour < 0) s.fill_colour = 0;
        zplottext* t = item_as_text(text);
        if (mode == 1) {
            // The box keeps its offset from the text position.
            const zcoord_tag c = text_centre(text);
            // For example, text at (10, 5) with its centre at (15, 5) moved to (30, 5) has its new
            // centre at (35, 5). With the target at (100, 5) the label lies to the left, so code 3
            // becomes 5, and at width 10 the anchor shifts to (40, 5).
            const zcoord_tag centre{point.x + (c.x - t->pos.x), point.y + (c.y - t->pos.y)};
            const int16_t code = label_justification(target, centre, t->angle, s.long_form);
            zcoord_tag anchor = point;
            label_anchor_shift(code, s.just, t->width, t->height, t->angle, &anchor);
            t->pos = anchor;
            s.just = code;
        } else {
            int16_t cmyk[4];
            if (s.colour > 0) {
                colour_get_cmyk(doc, s.colour, cmyk);
                // A negative first component leaves the colour index as it was. This runs before
                // style_options, so colours given with the command replace the ones kept here.
                if (cmyk[0] >= 0) s.colour = colour_add_cmyk(doc, cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
            }
            if (s.fill && s.fill_colour > 0) {
                colour_get_cmyk(doc, s.fill_colour, cmyk);
                if (cmyk[0] >= 0) s.fill_colour = colour_add_cmyk(doc, cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
            }
            style_options(doc, &s);
            // The group hasn't been cleared yet, so a bad option leaves the label's parts in place
            // and only the copied text has to be freed.
            if (!msgcode_ok()) {
                item_free(&text);
                return;
            }
            char font_file[OPT_PATH_LEN] = {0};
            if (opt_given(kwno::K_FONT)) {
                char name[OPT_PATH_LEN] = {0};
                opt_get_path(kwno::K_FONT, name);
                // The path is passed on only if the name yields a style code. Otherwise font_file
                // stays empty, and the clear below keeps a bad font name from stopping the other
                // changes.
                if (msgcode_ok() && font_style_code_option(name) != 0) std::memcpy(font_file, name, sizeof font_file);
                msgcode_clear();
            }
            text_read_options(doc, t, font_file);
            if (!msgcode_ok()) {
                item_free(&text);
                return;
            }
            // Angle and long form may have changed, so the facing edge is chosen again. The text
            // position itself stays, and the box moves around it if the code differs.
            s.just = label_justification(target, t->pos, t->angle, s.long_form);
        }
        // Must come after the text was copied and the target read, because it destroys the parts
        // they came from.
        clear(group);
        label_build(doc, group, text, target, s);
    }
    change_note_new_node(doc, group);
    change_flag_set(doc);
}

// Reads and checks all options first, then makes the group, fills it through label_build and
// records it for undo. The text item belongs to this function until label_build takes it, so each
// earlier exit after its creation frees it.
void ltlabel_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view)) return;
    if (!opt_given(kwno::K_ITEMREF) || !opt_given(kwno::K_POSITION) || !opt_given(kwno::K_TO)) {
        msgcode_set("UIDMIS");
        return;
    }
    const float f = doc_unit_factor();
    zlabelstyle s{};
    s.head_type = -1;
    style_options(doc, &s);
    zcoord_tag pos{}, target{};
    opt_get_point(kwno::K_POSITION, f, &pos);
    opt_get_point(kwno::K_TO, f, &target);
    // Tested before the text item exists, so this exit has nothing to free.
    if (!msgcode_ok()) return;
    zitem* text = nullptr;
    item_new(&text, TPLOTTEXT);
    zplottext* t = item_as_text(text);
    // Defaults go in first so that the text options read below override them.
    text_defaults(doc, view, t);
    if (opt_given(kwno::K_POSITIONAL)) opt_get_string_obj(kwno::K_POSITIONAL, &t->text);
    text->line = step;
    text_read_options(doc, t, nullptr);
    // The angle is final only once the text options are read, so the justification can't be worked
    // out earlier.
    if (msgcode_ok()) s.just = label_justification(target, pos, t->angle, s.long_form);
    if (!msgcode_ok()) {
        item_free(&text);
        return;
    }
    // The group is made only once everything it needs was read: made first,
    // a label refused for a missing POSition or TO, or for a bad text option,
    // would leave an empty LTL group behind in the design as the result of a
    // command that failed.
    view_new_labelled_line("LTL");
    // Making the line has already moved the current line on, so the new group is found by stepping
    // back by that advance.
    zitemtree* group = msgcode_ok() && view->cur.section != nullptr
                           ? section_find_line(view->cur.section, view->cur_line - LABELLED_LINE_ADVANCE)
                           : nullptr;
    if (group == nullptr || group->header == nullptr) {
        item_free(&text);
        // An error already reported is kept; the general message is set only when there is none.
        if (msgcode_ok()) msgcode_set("UIDMIS");
        return;
    }
    group->header->sclass = LABEL_GROUP_CLASS;
    label_build(doc, group, text, target, s);
    // The group is new, so there is no old state to note as label_change does.
    change_note_new_node(doc, group);
    change_flag_set(doc);
}
