// Dynamic-art placeholders: building the frame, the texts and the sections
// of a placeholder in its class-909 section.

#include "kernel/draw/dynart.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/draw/text_item.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/xform.h"
#include "kernel/model/extent.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/picture_file.h"
#include "kernel/files/fs_services.h"
#include "kernel/geom/segment.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/ruletypes/font_data.h"
#include "kernel/ruletypes/text_fit.h"
#include "kernel/ruletypes/text_measure.h"
#include "kernel/core/zstate.h"

namespace {

// Builds a placeholder as a section made of named sub-sections. dynart_write clears the section,
// stores the frame first, then derives the centre and the text positions from the stored frame,
// and last adds the picture or filler text with white areas for the texts. The line constants, not
// the order of the calls, place the sub-sections: picture 100, frame 200, white areas 300, texts
// 400 to 600. Item lists given to the section builders pass to the tree, whereas chains read back
// from a section still belong to it. dynart_rotate_quarter later turns a stored frame and its
// picture by the same geometry.
constexpr int16_t TEXT_NO_FONT_TYPE = 20;
constexpr int16_t JUST_MIDDLE_CENTRE = 4;
constexpr int16_t JUST_BOTTOM_CENTRE = 7;
// The cosine of 30 degrees is 0.866, so the limit of -0.865 still accepts an edge tilted by
// exactly 30 degrees.
constexpr float POINTS_LEFT = -0.865f;    // x of a unit direction within about 30 degrees of left
constexpr int LINE_LIMIT = 29900;
constexpr int FRAME_LINE = 200;
constexpr int T_LINE = 400;
constexpr int B_LINE = 500;
constexpr int X_LINE = 600;
constexpr int I_LINE = 100;
constexpr int W_LINE = 300;
constexpr int16_t WHITEOUT_TYPE = 14;
constexpr int16_t WHITEOUT_STROKE = 10;
constexpr float WHITEOUT_INSET = 0.18f;
constexpr float FIT_TOLERANCE = 0.005f;
constexpr int TEXT_BLOCK_MAX = 1024;

zitem* text_at(zfontdata* font, const char* text, float size, float angle, const zcoord_tag& pos, int16_t just)
{
    // A null text is set as an empty one, and a null font falls back to the type code for no font.
    // The result may be null, which callers have to allow for.
    const char* s = text != nullptr ? text : "";
    float size3[3] = {size, angle, 0.0f};
    int16_t code = font != nullptr ? font->code : TEXT_NO_FONT_TYPE;
    zitem* it = nullptr;
    item_new_text(font, 0.0f, 1.0f, s, static_cast<int>(std::strlen(s)), &pos, size3, code, &it);
    if (it != nullptr) {
        // Stored before the measuring call, so that the item is measured with its final
        // justification.
        it->just = just;
        plottext_measure_font(font, item_as_text(it));
    }
    return it;
}

zcoord_tag midpoint(const zitem* item)
{
    // Goes half the stored length along the segment, so arcs work too, but the length must be up
    // to date. An item of another kind gives (0, 0).
    zcoord_tag p{};
    if (item->kind == TLINE) {
        const zgeomline_tag& g = item_as_line(item)->seg;
        seg_point_at(&g, g.length / 2, &p);
    }
    return p;
}

// A named sub-section at the line, of the class, holding the list (consumed).
zitemtree* subsection_add(zdoc_tag* doc, zitemtree* section, char letter, int number, int line, int16_t cls,
                          zitem* list)
{
    char name[SECTION_NAME_LEN + 1];
    // Letter 'T' with number 3 gives "T3"; a longer name is cut to SECTION_NAME_LEN characters.
    std::snprintf(name, sizeof name, "%c%d", letter, number);
    zitemtree* node = section_node_new(name);
    section_name_insert(node, name, line, section);
    node->header->sclass = cls;
    if (list != nullptr)
        section_append_items(doc, list, node, LINE_LIMIT);
    return node;
}

// The items turned about the centre by the angle.
void turn_items(zitem* list, float angle, const zcoord_tag& centre)
{
    ztransform_tag t;
    xform_rotation_about(angle, 1.0f, &centre, &t);
    for (zitem* it = list; it != nullptr; it = it->link)
        xform_apply_item(&t, it);
}

zcoord_tag box_centre(const zsize_tag& b)
{
    return zcoord_tag{(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2};
}

// A named sub-section without a number ("W", "W1", "I").
zitemtree* named_section_add(zdoc_tag* doc, zitemtree* section, const char* name, int line, int16_t cls,
                             zitem* list)
{
    zitemtree* node = section_node_new(name);
    section_name_insert(node, name, line, section);
    node->header->sclass = cls;
    if (list != nullptr)
        section_append_items(doc, list, node, LINE_LIMIT);
    return node;
}

// The boxes of a subtree again after its items changed in place.
void extents_refresh(zitemtree* node)
{
    // Works from the leaves up: each leaf takes its box from its item, then each inner node joins
    // the boxes of its children. Ancestors of the starting node are not touched, so the caller
    // follows with itemtree_update_up.
    if (node == nullptr)
        return;
    if (node->kind == TREE_LEAF) {
        if (node->item != nullptr && node->item->kind == TIMAGE)
            picture_extent(item_as_image(node->item), &node->extent);
        else if (node->item != nullptr)
            item_extent(node->item, &node->extent);
        return;
    }
    extents_refresh(node->left);
    extents_refresh(node->right);
    extent_init(&node->extent);
    // Empty children are passed over, so that their placeholder bounds do not distort the union.
    for (const zitemtree* child : {node->left, node->right})
        if (child != nullptr && !extent_is_empty(&child->extent))
            extent_union(&child->extent, &node->extent);
}

}  // namespace

const char DYNART_FILLER_TEXT[] =
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit. Sed do eiusmod tempor incididunt ut labore et "
    "dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex "
    "ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore.";

// Fills the frame with filler words, one at a time, and returns a new text item or null when the
// frame has no extent. The layout is done unturned, against the frame turned back by the angle, so
// that plain boxes can be compared; only the final item gets the angle.
zitem* dynart_text_block(zfontdata* font, float size, float angle, const zitem* frame)
{
    zsize_tag box;
    extent_init(&box);
    if (frame != nullptr) {
        // The frame may be a chain of items that a section owns, so a copy is turned.
        zitem* copy = itemlist_copy(frame);
        itemlist_extent(copy, &box);
        turn_items(copy, -angle, box_centre(box));
        itemlist_extent(copy, &box);
        itemlist_free(&copy);
    }
    if (extent_is_empty(&box))
        return nullptr;
    const zcoord_tag centre = box_centre(box);
    std::string text;
    zitem* item = nullptr;
    const char* p = DYNART_FILLER_TEXT;
    while (*p != '\0') {
        while (*p == ' ')
            ++p;
        const char* word = p;
        while (*p != '\0' && *p != ' ')
            ++p;
        if (p == word)
            break;
        std::string w(word, static_cast<size_t>(p - word));
        // The first word is taken without a width test; if it is too wide, the scaling at the end
        // deals with it.
        if (item == nullptr) {
            text = w;
            item = text_at(font, text.c_str(), size, 0.0f, centre, JUST_MIDDLE_CENTRE);
            continue;
        }
        std::string longer = text + " " + w;
        zitem* trial = text_at(font, longer.c_str(), size, 0.0f, centre, JUST_MIDDLE_CENTRE);
        zsize_tag tb;
        item_extent(trial, &tb);
        // The text is centred on the frame, so testing the right edge covers the left one as well.
        if (tb.xmax < box.xmax + FIT_TOLERANCE && longer.size() < TEXT_BLOCK_MAX) {
            itemlist_free(&item);
            item = trial;
            text = longer;
            continue;
        }
        itemlist_free(&trial);
        // The word does not fit on the line: a new line unless that would
        // reach above the frame.
        zsize_tag cur;
        item_extent(item, &cur);
        // A centred block grows upward with each new line, and 0.75 of the size is allowed for
        // that: at size 4 the top needs 3 more units. The 4 added to the length is that of "{NL}".
        if (cur.ymax + 0.75f * size > box.ymax + FIT_TOLERANCE || text.size() + w.size() + 4 >= TEXT_BLOCK_MAX)
            break;
        text += "{NL}" + w;
        itemlist_free(&item);
        item = text_at(font, text.c_str(), size, 0.0f, centre, JUST_MIDDLE_CENTRE);
    }
    if (item == nullptr)
        return nullptr;
    zsize_tag tb;
    item_extent(item, &tb);
    float width = tb.xmax - tb.xmin;
    float size_used = size;
    // A word wider than the frame shrinks the whole block in proportion: width 50 in a frame of 40
    // takes size 10 down to 8.
    if (width > box.xmax - box.xmin && width > 0.0f)
        size_used = size * (box.xmax - box.xmin) / width;
    itemlist_free(&item);
    return text_at(font, text.c_str(), size_used, angle, centre, JUST_MIDDLE_CENTRE);
}

// Gives a box that follows the text's slant: the text copy is turned upright about its position,
// measured, and the box turned back about the same point. A null text gives a null list.
zitem* text_whiteout_box(const zitem* text, float angle)
{
    if (text == nullptr)
        return nullptr;
    zitem* copy = item_copy(text);
    const zcoord_tag pos = item_as_text(copy)->pos;
    turn_items(copy, -angle, pos);
    zsize_tag box;
    item_extent(copy, &box);
    // Size 10 takes 1.8 off each side. The absolute value keeps the box shrinking for a negative
    // size too.
    float inset = WHITEOUT_INSET * std::fabs(item_as_text(copy)->size);
    itemlist_free(&copy);
    box.xmin += inset;
    box.xmax -= inset;
    box.ymin += inset;
    box.ymax -= inset;
    zitem* chain = chain_from_box(&box, WHITEOUT_TYPE);
    turn_items(chain, angle, pos);
    return chain;
}

void dynart_whiteout(zdoc_tag* doc, const zitem* t, const zitem* b, float angle, zitemtree* w)
{
    if (w == nullptr)
        return;
    // No ink in any of the four channels means white. The class is the colour's index plus 1000,
    // so index 5 gives class 1005.
    int16_t cls = static_cast<int16_t>(colour_add_cmyk(doc, 0.0f, 0.0f, 0.0f, 0.0f) + 1000);
    // W1 is made even without a first text, and is then empty; W2 exists only when there is a
    // second text.
    zitemtree* w1 = named_section_add(doc, w, "W1", 100, cls, text_whiteout_box(t, angle));
    w1->header->stroke = WHITEOUT_STROKE;
    if (b != nullptr) {
        zitemtree* w2 = named_section_add(doc, w, "W2", 200, cls, text_whiteout_box(b, angle));
        w2->header->stroke = WHITEOUT_STROKE;
    }
    itemtree_update_up(w);
}

// Tries the name as given, then beside the document, then in the symbol folder beside the
// document; the first picture that loads wins. Null means that none did.
zitem* symbol_file_find(zdoc_tag* doc, const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    if (zitem* picture = picture_file_load(name))
        return picture;
    char path[FS_PATH_MAX];
    if (file_find_beside(doc, name, path) == 1)
        if (zitem* picture = picture_file_load(path))
            return picture;
    // The symbol folder holds its symbols by bare name: a name with a folder,
    // a drive or ".." would lead out of it and is not looked for there.
    if (!symbol_name_is_bare(name))
        return nullptr;
    char folder[FS_PATH_MAX];
    if (file_find_beside(doc, "GS1_Symbols", folder) != 1)
        return nullptr;
    std::string inside = std::string(folder) + "/" + name;
    // The joined path must leave room for its terminator within FS_PATH_MAX; a longer one counts
    // as not found.
    return inside.size() < static_cast<size_t>(FS_PATH_MAX) ? picture_file_load(inside.c_str()) : nullptr;
}

bool symbol_name_is_bare(const char* name)
{
    // The two dots are refused anywhere, so "a..b" is not bare either. The name must not be null.
    return std::strpbrk(name, "/\\:") == nullptr && std::strstr(name, "..") == nullptr;
}

void symbol_fit_in_frame(zitem* symbol, const zitem* frame, float angle, const zcoord_tag& centre)
{
    if (symbol == nullptr)
        return;
    // The top edge lies farthest along the upward normal of the angle; the
    // edge after it (the first after the last) gives the height.
    const zcoord_tag up{-std::sin(angle), std::cos(angle)};
    const zitem* top = nullptr;
    float best = -1e30f;
    for (const zitem* it = frame; it != nullptr; it = it->link) {
        if (it->kind != TLINE)
            continue;
        zcoord_tag m = midpoint(it);
        float along = m.x * up.x + m.y * up.y;
        if (along > best) {
            best = along;
            top = it;
        }
    }
    zsize_tag box;
    // The first item alone sets the scale and the centre; the resulting transform is then applied
    // to the whole list.
    item_extent(symbol, &box);
    float sw = box.xmax - box.xmin;
    float sh = box.ymax - box.ymin;
    float k = 1.0f;
    if (top != nullptr && sw > 0.0f && sh > 0.0f) {
        // The frame is treated as a closed ring, so the edge after the last one is the first.
        const zitem* next = top->link != nullptr ? top->link : frame;
        float width = item_length(top);
        float height = item_length(next);
        // The smaller ratio keeps the proportions and fits both ways: a 20 by 20 symbol in a 100
        // by 50 frame gets min(5, 2.5) = 2.5. Without a line in the frame, or with a flat symbol,
        // the scale stays 1.
        k = std::fmin(width / sw, height / sh);
    }
    const zcoord_tag from = box_centre(box);
    ztransform_tag t;
    xform_rotation_about(angle, k, &from, &t);
    // Turning and scaling leave the symbol's own centre in place, so adding the difference of the
    // centres moves it to the target: from (5, 5) to (50, 40) adds (45, 35).
    t.tx += centre.x - from.x;
    t.ty += centre.y - from.y;
    for (zitem* it = symbol; it != nullptr; it = it->link)
        xform_apply_item(&t, it);
}

zitem* dynart_texts(const zdynarttexts& args, zitem** b, zitem** x)
{
    if (b != nullptr)
        *b = nullptr;
    if (x != nullptr)
        *x = nullptr;
    // These given values stand when no frame edge points left.
    zcoord_tag t_point = args.t_point;
    float t_angle = args.angle;
    for (const zitem* it = args.frame; it != nullptr; it = it->link) {
        if (it->kind != TLINE)
            continue;
        zcoord_tag d{};
        seg_start_dir(&item_as_line(it)->seg, &d);
        if (d.x < POINTS_LEFT) {
            t_point = midpoint(it);
            // The text runs against the edge, so the direction is negated: an edge along (-1, 0)
            // gives angle 0, one along (-0.966, -0.259) gives 15 degrees.
            t_angle = static_cast<float>(std::atan2(-double(d.y), -double(d.x)));
            break;
        }
    }
    zitem* t = text_at(args.t_font, args.t_text, args.t_size, t_angle, t_point, JUST_BOTTOM_CENTRE);
    if (args.b_wanted && b != nullptr)
        *b = text_at(args.b_font, args.b_text, args.b_size, args.angle, args.centre, JUST_MIDDLE_CENTRE);
    if (x != nullptr) {
        *x = text_at(nullptr, args.x_text, DYNART_NAME_SIZE, args.angle, args.centre, JUST_MIDDLE_CENTRE);
        if (*x != nullptr)
            (*x)->type = DYNART_NAME_TYPE;
    }
    // Fitting covers the first two texts; the name text in x keeps its fixed size.
    if (args.fit && args.frame != nullptr) {
        if (t != nullptr)
            text_fit_in_area(true, false, args.frame, t);
        if (b != nullptr && *b != nullptr)
            text_fit_in_area(true, false, args.frame, *b);
    }
    return t;
}

void dynart_write(zdoc_tag* doc, zitemtree* section, zdynartwrite args)
{
    if (section == nullptr || section->header == nullptr) {
        // The frame list belongs to this call, so it is released even when there is no section to
        // write to.
        itemlist_free(&args.frame);
        return;
    }
    // Old contents go first, so args.frame must be a separate list and not a chain of this
    // section's own items.
    itemtree_node_clear(section);
    section->header->sclass = DYNART_CLASS;
    for (zitem* it = args.frame; it != nullptr; it = it->link)
        it->type = DYNART_FRAME_TYPE;
    zitemtree* frame = subsection_add(doc, section, 'L', args.l_number, FRAME_LINE, 0, args.frame);
    args.frame = nullptr;
    // The texts are laid out on the frame as it now stands in its section
    // (the chain threads the section's own items).
    zitem* chain = nullptr;
    section_item_list(frame, &chain);
    zdynarttexts texts = args.texts;
    texts.frame = chain;
    texts.centre = zcoord_tag{(frame->extent.xmin + frame->extent.xmax) / 2,
                              (frame->extent.ymin + frame->extent.ymax) / 2};
    zitem* b = nullptr;
    zitem* x = nullptr;
    zitem* t = dynart_texts(texts, &b, &x);
    // The name "L" asks for the filler text block and is never looked up as a file.
    const bool text_block = args.symbol != nullptr && std::strcmp(args.symbol, "L") == 0;
    zitem* symbol = nullptr;
    if (!text_block && args.symbol != nullptr && args.symbol[0] != '\0')
        symbol = symbol_file_find(doc, args.symbol);
    if (text_block || symbol != nullptr) {
        zitemtree* w = named_section_add(doc, section, "W", W_LINE, 0, nullptr);
        // Must come before the texts are added below, since adding them hands t and b over to the
        // tree.
        dynart_whiteout(doc, t, b, texts.angle, w);
    }
    subsection_add(doc, section, 'T', args.t_number, T_LINE, args.t_class, t);
    subsection_add(doc, section, 'B', args.b_number, B_LINE, args.b_class, b);
    subsection_add(doc, section, 'X', args.x_number, X_LINE, 0, x);
    if (text_block) {
        // The block borrows the font and size of the second text, even when that text itself is
        // not wanted.
        zitem* block = dynart_text_block(texts.b_font, texts.b_size, texts.angle, chain);
        named_section_add(doc, section, "I", I_LINE, args.b_class, block);
    } else if (symbol != nullptr) {
        symbol_fit_in_frame(symbol, chain, texts.angle, texts.centre);
        named_section_add(doc, section, "I", I_LINE, 0, symbol);
    }
    itemtree_update_up(section);
}

void dynart_rotate_quarter(zdoc_tag* doc, zitemtree* frame, zitemtree* image, int quarters, float old_angle,
                           float new_angle, zcoord_tag* t_point)
{
    if (frame == nullptr)
        return;
    const zcoord_tag centre = box_centre(frame->extent);
    zitem* items = nullptr;
    section_item_list(frame, &items);
    // Clearing the frame section drops its items, so the turned copy has to exist before that.
    zitem* turned = itemlist_copy(items);
    turn_items(turned, static_cast<float>(quarters * M_PI / 2), centre);
    itemtree_node_clear(frame);
    section_append_items(doc, turned, frame, LINE_LIMIT);
    itemtree_update_up(frame);
    // The earlier chain went with the old items; the edges are read again from the refilled
    // section.
    zitem* chain = nullptr;
    section_item_list(frame, &chain);
    const zitem* top = nullptr;
    int index = 0;
    const zitem* third = nullptr;
    for (const zitem* it = chain; it != nullptr; it = it->link, ++index) {
        if (index == 2)
            third = it;
        if (top == nullptr && it->kind == TLINE) {
            zcoord_tag d{};
            seg_start_dir(&item_as_line(it)->seg, &d);
            if (d.x < POINTS_LEFT)
                top = it;
        }
    }
    // With no edge pointing left, the third item serves: in a four-edge frame that starts at the
    // bottom, this is the top.
    if (top == nullptr)
        top = third;
    if (top != nullptr && t_point != nullptr)
        *t_point = midpoint(top);
    if (image == nullptr)
        return;
    zitem* first = nullptr;
    section_item_list(image, &first);
    // Only a picture is turned here; a section that starts with another kind, such as the filler
    // text, stays as it is.
    if (first == nullptr || first->kind != TIMAGE)
        return;
    // The picture stays a leaf of its section: it is turned in place and its box taken again.
    zitem* rest = first->link;
    // Turning and fitting both follow the links, so the first item is cut off for the time and
    // joined again afterwards.
    first->link = nullptr;
    // The old angle comes out first, because the fit measures an upright box and then applies the
    // new angle in full.
    turn_items(first, -old_angle, centre);
    symbol_fit_in_frame(first, chain, new_angle, centre);
    first->link = rest;
    // The picture changed in place, so its leaf box is stale; it is taken again before the change
    // is passed upward.
    extents_refresh(image);
    itemtree_update_up(image);
}

zitemtree* dynart_section_add(zdoc_tag* doc, zitemtree* section, const char* name, int line, int16_t cls,
                              zitem* list)
{
    // Gives other source files access to the helper, which is local to this one; the list is
    // consumed and may be null for an empty section.
    return named_section_add(doc, section, name, line, cls, list);
}
