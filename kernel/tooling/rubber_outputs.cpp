// The ejection rubber in the manufacturing output.

#include "kernel/tooling/rubber_outputs.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/bridge_cut.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/label_place.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/ruletypes/colour_convert.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"
#include "kernel/tooling/rubber_model.h"
#include "kernel/tooling/rubber_numbering.h"
#include "kernel/tooling/tool_contours.h"

// The hook is null until it is set; number_label_make tests it and falls back to the default font.
zrubberoutputcalls rubber_output_calls = {nullptr};

namespace {

// The limit holds for x and y separately: a gap of 0.004 in both still meets, 0.006 in one does
// not.
constexpr float OPEN_TOL = 0.005f;
constexpr int FILL_STROKE = 10;
// Stands in when a type has no "RUBT.R%d.COLOR". Split as in rubber_fill_section, it gives red 192
// with green and blue 0.
constexpr int32_t TYPE_COLOUR_UNDEFINED = 192;
constexpr float INCH_HUNDREDTHS = 0.254f;   // hundredths of an inch in millimetres
constexpr int16_t LABEL_JUST_CENTRED = 4;
constexpr int GROUP_STEP = 10;

void name_of(const zitemtree* node, char out[SECTION_NAME_LEN + 1])
{
    rubber_section_name(node, out);
}

bool ends_meet(const zitem* a, const zitem* b)
{
    const zcoord_tag e = item_end_point_val(a), s = item_start_point_val(b);
    return std::fabs(e.x - s.x) <= OPEN_TOL && std::fabs(e.y - s.y) <= OPEN_TOL;
}

// Some item is a construction line or does not end where the next begins
// (the last item's next being the first).
bool piece_open(const zitem* items)
{
    for (const zitem* it = items; it != nullptr; it = it->link) {
        if (it->type == RUBBER_LT_BUILD)
            return true;
        // Items that are no curves are passed over, and a curve in front of one is not compared
        // with anything.
        if (!item_is_curve(it))
            continue;
        // A single item is compared with itself, so a lone straight line is open and a full circle
        // closed. An outline followed by its hole is open too, since its last item does not end
        // where the hole begins.
        const zitem* next = it->link != nullptr ? it->link : items;
        if (item_is_curve(next) && !ends_meet(it, next))
            return true;
    }
    return false;
}

// The child's type number from its name ("RT%d" for the pieces, "S%dRT%d"
// for the layout); 0 for a child that is no type.
int child_type(const zitemtree* child, int which)
{
    if (child->header == nullptr)
        return 0;
    char name[SECTION_NAME_LEN + 1];
    name_of(child, name);
    int s = 0, t = 0;
    // "RT3" gives 3 here, and "S2RT3" gives 3 below. Callers skip any result that is not positive.
    if (which == RUBBER_OUT_PIECES)
        return name[0] == 'R' && name[1] == 'T' && std::sscanf(name, "RT%d", &t) == 1 ? t : 0;
    return name[0] == 'S' && std::sscanf(name, "S%dRT%d", &s, &t) == 2 ? t : 0;
}

zitemtree* rubber_root(zdoc_tag* doc, int which)
{
    if (doc == nullptr || doc->root == nullptr)
        return nullptr;
    // Looking for a section that may be absent must not disturb the message code, so it is put
    // back.
    const zmsgcode code = zstate->msgcode;
    zitemtree* s = section_find_child(doc, doc->root, which == RUBBER_OUT_PIECES ? "RUBBER" : "RLAYOUT");
    zstate->msgcode = code;
    return s;
}

zitemtree* first_entry(zitemtree* section)
{
    zitemtree* first = nullptr;
    section_entries_each(section, [&](zitemtree* e) {
        first = e;
        // Returning false stops the walk at the first entry; an empty section gives null.
        return false;
    });
    return first;
}

void insert_named(zitemtree* node, const char* name, int line, zitemtree* parent, int cls, int stroke)
{
    section_name_insert(node, name, line, parent);
    // A negative class leaves class and stroke as the insertion made them.
    if (node->header != nullptr && cls >= 0) {
        node->header->sclass = static_cast<int16_t>(cls);
        node->header->stroke = static_cast<int16_t>(stroke);
    }
}

}  // namespace

void rubber_output_group_name(zitemtree* section, zitemtree* parent)
{
    const int line = itemtree_last_line(parent) + GROUP_STEP;
    char name[16];
    std::snprintf(name, sizeof name, "R%d", line / GROUP_STEP);
    section_name_insert(section, name, line, parent);
}

// Makes one "F%d" section for each closed or joined path of the chain and, if there are slits, one
// "OPENOUT" section. Chain and slits are copied and stay with the caller. The result is a node
// even when no path was found.
zitemtree* rubber_fill_section(zdoc_tag* doc, int32_t colour, const zitem* chain, const zitem* slits)
{
    float c = 0, m = 0, y = 0, k = 0;
    // The low byte is red, the next green, the third blue.
    rgb_to_cmyk(static_cast<float>(colour & 0xff), static_cast<float>((colour >> 8) & 0xff),
                static_cast<float>((colour >> 16) & 0xff), &c, &m, &y, &k);
    const int entry = colour_add_cmyk(doc, c, m, y, k);
    // The class carries the colour entry: entry 7 gives 1007, and a failed entry falls back to
    // 1000.
    const int cls = 1000 + (entry > 0 ? entry : 0);
    // The paths: runs of lines and beziers, ended by a null item, by a bridge
    // of the loop builder into a hole or where the next item does not go on;
    // a run that goes on where another ends takes that one in behind it.
    // A null item alone would not do: the one loop of a closed piece holds
    // its outline and its holes with nothing between them, and the loop
    // builder links a hole by construction items, so splitting only at null
    // items would fill outline and hole as one path and lose the hole.
    std::vector<zitem*> runs;
    zitem* run = nullptr;
    zitem* last = nullptr;
    // Calling this without a current run does nothing, so several separators in a row leave no
    // empty runs.
    auto end_run = [&]() {
        if (run != nullptr)
            runs.push_back(run);
        run = nullptr;
        last = nullptr;
    };
    for (const zitem* it = chain; it != nullptr; it = it->link) {
        // The separating item itself is not copied into any run.
        if (it->kind == TNULL || it->type == RUBBER_LT_BUILD) {
            end_run();
            continue;
        }
        // Other items that are no curves are left out without ending the run.
        if (!item_is_curve(it))
            continue;
        if (last != nullptr && !ends_meet(last, it))
            end_run();
        // The copy must stand alone before it is appended, or it could bring the rest of the
        // caller's chain along.
        zitem* copy = item_copy(it);
        copy->link = nullptr;
        itemlist_append(&run, copy);
        last = copy;
    }
    end_run();
    // The builder's bridge can split an outline: with sides a b, then the hole, then c d, the runs
    // are [a b], [hole], [c d]. As b ends where c begins, they become [a b c d] and [hole]. Each
    // join removes one run, so the loop ends.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < runs.size() && !joined; ++i) {
            zitem* tail = nullptr;
            itemlist_tail(runs[i], &tail);
            for (size_t j = 0; j < runs.size() && !joined; ++j) {
                // A run that already closes on itself is left alone, so a hole touching the
                // outline at a point keeps its own path.
                if (j == i || !ends_meet(tail, runs[j]) || ends_meet(tail, runs[i]))
                    continue;
                tail->link = runs[j];
                // Only the slot goes; the items now hang behind run i. Erasing shifts the indexes,
                // so both loops stop and the search starts again.
                runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(j));
                joined = true;
            }
        }
    }
    zitemtree* out = itemtree_node_new();
    int line = 0;
    int count = 0;
    for (zitem* group : runs) {
        for (zitem* it = group; it != nullptr; it = it->link)
            it->type = RUBBER_LT_HINGE;
        zitemtree* f = nullptr;
        section_build(doc, group, 0, &f);
        if (f == nullptr)
            continue;
        ++count;
        line = 90 + GROUP_STEP * count;
        char name[16];
        std::snprintf(name, sizeof name, "F%d", count);
        insert_named(f, name, line, out, cls, FILL_STROKE);
    }
    // The slits come behind the last path: at 120 after two paths, at 10 when there is none.
    if (slits != nullptr) {
        zitemtree* open = nullptr;
        section_build(doc, itemlist_copy(slits), 0, &open);
        if (open != nullptr)
            section_name_insert(open, "OPENOUT", line + GROUP_STEP, out);
    }
    return out;
}

// Turns one piece into "P%d" sections, one for each loop that holds a line. An open piece first
// goes through the loop builder; a closed one is taken as a single loop. Returns null when no loop
// qualifies.
zitemtree* rubber_piece_fills(zdoc_tag* doc, const ztransform_tag& xform, const zrubout& opts,
                              const char* piece_name, zitemtree* piece, int32_t colour)
{
    zitem* own = nullptr;
    section_item_list(piece, &own);
    // Judged on the untouched items, before slits are taken out and separators cut, both of which
    // change the list.
    bool open = piece_open(own);
    zitem* copy = itemlist_copy(own);
    zitem* slits = itemlist_take_doubled_rubber(&copy);
    // Separators are gaps: a piece cut at them is open.
    if (bridges_cut_list(0.0f, &copy) != 0)
        open = true;
    // The slits have left the copy, so they need a transform of their own; the loops get theirs
    // further down.
    itemlist_transform(&xform, slits);
    zloop* loops = nullptr;
    if (open) {
        // The piece's own construction lines go first, because rubber_fill_section takes such
        // items as breaks between paths and should meet just those the loop builder adds.
        itemlist_drop_type(RUBBER_LT_BUILD, &copy);
        for (zitem* it = copy; it != nullptr; it = it->link)
            it->type = RUBBER_LT_HINGE;
        zitemtree* tree = nullptr;
        section_build(doc, copy, 0, &tree);
        // The items now belong to the section; clearing the pointer keeps the free at the end away
        // from them.
        copy = nullptr;
        zitem* rest = nullptr;
        float area_a = 0, area_b = 0;
        int32_t open_flag = 0;
        int16_t count = 0, stroke = 0;
        if (tree != nullptr)
            loops_build(0, OPEN_TOL, &tree, &rest, &area_a, &area_b, &open_flag, &loops, &count, &stroke);
        // What the builder could not place in a loop is not filled.
        itemlist_free(&rest);
        if (tree != nullptr)
            itemtree_free(&tree);
        looplist_join_groups(loops);
    } else if (copy != nullptr) {
        // The chain is already closed, so the list moves into one new loop as it stands.
        loop_new(&loops);
        loops->items = copy;
        copy = nullptr;
    }
    int label_n = 0, r = 0;
    // A trailing letter does not hinder this: "R3N12A" reads as label 12.
    const bool labelled = std::sscanf(piece_name, "R%dN%d", &r, &label_n) == 2;
    zitemtree* out = nullptr;
    int made = 0;
    for (zloop* lp = loops; lp != nullptr; lp = lp->next) {
        itemlist_transform(&xform, lp->items);
        bool line = false;
        for (const zitem* it = lp->items; it != nullptr && !line; it = it->link)
            line = it->kind == TLINE;
        // A loop without a line gets no section and uses up no "P" number.
        if (!line)
            continue;
        int32_t fill = colour;
        if (opts.by_label && labelled && label_n > 0) {
            const zrgb8 rgb = rubber_piece_colour(label_n);
            // Packs the colour the way rubber_fill_section unpacks it: red 10, green 20, blue 30
            // give 10 + 5120 + 1966080 = 1971210.
            fill = rgb.r + 256 * rgb.g + 65536 * rgb.b;
        }
        // Made with the first filled loop, so that null tells the caller there is nothing to
        // insert.
        if (out == nullptr)
            out = itemtree_node_new();
        zitemtree* p = rubber_fill_section(doc, fill, lp->items, slits);
        // The slits go out with the first filled loop; freeing them here keeps later loops from
        // repeating them.
        itemlist_free(&slits);
        ++made;
        char name[16];
        std::snprintf(name, sizeof name, "P%d", made);
        section_name_insert(p, name, 90 + GROUP_STEP * made, out);
    }
    itemlist_free(&slits);
    itemlist_free(&copy);
    looplist_free(&loops);
    msgcode_clear();
    return out;
}

// Walks the types and their pieces and adds one "R%d" group for each sheet, piece or part that
// yields something. Null means the section is absent; without usable pieces the tree is returned
// empty.
zitemtree* rubber_fills_build(zdoc_tag* doc, const ztransform_tag& xform, const zrubout& opts, int which)
{
    zitemtree* root = rubber_root(doc, which);
    if (root == nullptr)
        return nullptr;
    const zmsgcode code = zstate->msgcode;
    // Must run before the walk, because the piece names read below supply the label numbers for
    // colouring.
    rubber_numbering_ensure(doc);
    zitemtree* tree = itemtree_node_new();
    section_entries_each(root, [&](zitemtree* child) {
        const int t = child_type(child, which);
        if (t <= 0)
            return true;
        const int32_t colour =
            static_cast<int32_t>(rubber_var_real_n(doc, "RUBT.R%d.COLOR", t, static_cast<float>(TYPE_COLOUR_UNDEFINED)));
        section_entries_each(child, [&](zitemtree* piece) {
            if (piece->header == nullptr)
                return true;
            char name[SECTION_NAME_LEN + 1];
            name_of(piece, name);
            // A sheet is passed on as transformed outline, without fill, colour or label.
            if (std::strncmp(name, "SHEET", 5) == 0) {
                zitem* items = nullptr;
                section_item_list(piece, &items);
                zitem* copy = itemlist_copy(items);
                itemlist_transform(&xform, copy);
                zitemtree* sheet = nullptr;
                section_build(doc, copy, 0, &sheet);
                if (sheet != nullptr)
                    rubber_output_group_name(sheet, tree);
                return true;
            }
            // The first entry decides: if it is a section, the piece is a holder of parts. Each
            // part gets its own group but is filled under the holder's name, hence with the same
            // label colour.
            zitemtree* first = first_entry(piece);
            if (first != nullptr && first->header != nullptr) {
                section_entries_each(piece, [&](zitemtree* part) {
                    if (part->header == nullptr)
                        return true;
                    zitemtree* fills = rubber_piece_fills(doc, xform, opts, name, part, colour);
                    if (fills != nullptr)
                        rubber_output_group_name(fills, tree);
                    return true;
                });
                return true;
            }
            zitemtree* fills = rubber_piece_fills(doc, xform, opts, name, piece, colour);
            if (fills != nullptr)
                rubber_output_group_name(fills, tree);
            return true;
        });
        return true;
    });
    // rubber_piece_fills clears the message code for each piece, so the caller's code is put back
    // here.
    zstate->msgcode = code;
    return tree;
}

// Mode 0 keeps the given font, mode 1 changes to the default font with the given code, and higher
// modes return the hook's outlines. Without a font or hook a higher mode is treated like mode 1.
zitem* number_label_make(zdoc_tag* doc, int n, float height, const zcoord_tag& pos, float angle, int16_t just,
                         zfontdata* font, int16_t font_code, int mode, int16_t code, bool mirrored)
{
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* text = item_as_text(it);
    char digits[16];
    const int len = std::snprintf(digits, sizeof digits, "%d", n);
    textblk_new(digits, len, &text->text);
    text->size = height;
    text->angle = angle;
    text->pos = pos;
    text->just = just;
    text->expansion = 1.0f;
    text->font = font_code;
    // Measuring comes after text, size and font are set, as it works from these fields.
    plottext_measure_font(font, text);
    if (mode > 1 && font != nullptr && rubber_output_calls.outline_text != nullptr)
        return rubber_output_calls.outline_text(doc, it, mode, code, mirrored, false);
    if (mode >= 1) {
        text_to_default_font(doc, text);
        // Set after the change of font, so that this code is the one that remains.
        text->font = code;
    }
    return it;
}

// Collects the labels of all types in one list and builds a single section from it; null when
// there is no label at all.
zitemtree* rubber_labels_build(zdoc_tag* doc, const ztransform_tag& xform, const zrubout& opts, int mode,
                               int16_t code, int outline_value, int which)
{
    zitemtree* root = rubber_root(doc, which);
    if (root == nullptr)
        return nullptr;
    const zmsgcode saved = zstate->msgcode;
    rubber_numbering_ensure(doc);
    // A label size of 48 gives 48 * 0.254 = 12.192 mm at scale 1 and 24.384 mm at scale 2.
    const float height = xform_scale(&xform) * opts.label_size * INCH_HUNDREDTHS;
    int16_t font_code = 0;
    zfontdata* font = opts.italic ? font_current_italic_data(doc, &font_code) : font_current_data(doc, &font_code);
    zitem* labels = nullptr;
    section_entries_each(root, [&](zitemtree* child) {
        const int t = child_type(child, which);
        // Types whose "PROFIL" is 2 get no labels, though rubber_fills_build still fills them.
        if (t <= 0 || static_cast<int>(rubber_var_real_n(doc, "RUBT.R%d.PROFIL", t, 0.0f)) == 2)
            return true;
        const float width = rubber_var_real_n(doc, "RUBT.R%d.WIDTH", t, 0.0f);
        section_entries_each(child, [&](zitemtree* piece) {
            if (piece->header == nullptr)
                return true;
            char name[SECTION_NAME_LEN + 1];
            name_of(piece, name);
            int r = 0, n = 0;
            // Leaves out sheets, names without a positive label number such as "R1N0", and pieces
            // whose box is empty because its maximum lies below its minimum.
            if (std::strncmp(name, "SHEET", 5) == 0 || std::sscanf(name, "R%dN%d", &r, &n) != 2 || n <= 0 ||
                piece->extent.xmax < piece->extent.xmin || piece->extent.ymax < piece->extent.ymin)
                return true;
            zitem* items = nullptr;
            section_item_list(piece, &items);
            zcoord_tag at{};
            // The place is sought in the piece's own coordinates, where the type's width applies,
            // and the point is transformed afterwards.
            const float angle = section_label_place(items, width, &at);
            zcoord_tag pos{};
            xform_apply_point(at.x, at.y, &xform, &pos);
            itemlist_append(&labels, number_label_make(doc, n, height, pos, angle, LABEL_JUST_CENTRED, font, font_code,
                                                       mode, code, outline_value != 0));
            return true;
        });
        return true;
    });
    // Restored before the early return, so that both ways out leave the caller's code in place;
    // building the section below makes a second restore necessary.
    zstate->msgcode = saved;
    if (labels == nullptr)
        return nullptr;
    zitemtree* out = nullptr;
    section_build(doc, labels, 0, &out);
    msgcode_clear();
    zstate->msgcode = saved;
    return out;
}
