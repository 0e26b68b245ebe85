// Mating groups: made from a region around a point (offset by one or two
// distances) or from picked lines, read back from their sub-section names
// and items, rebuilt with changed parameters, and gathered under one parent.

#include "kernel/draw/mate.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/contour/chain_offset.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/offset_piece.h"
#include "kernel/draw/cmd_itemrefs.h"
#include "kernel/draw/drag_construct.h"
#include "kernel/draw/hatch.h"
#include "kernel/draw/new_items.h"
#include "kernel/draw/refset.h"
#include "kernel/draw/region_offset.h"
#include "kernel/draw/text_item.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/core/text_routines.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/runtime/item_collect.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

// The section name without its blank padding.
std::string mate_sub_name(const zitemtree* s)
{
    if (s == nullptr || s->header == nullptr) return {};
    std::string n(s->header->name, SECTION_NAME_LEN);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    return n;
}

zitemtree* mate_sub_section(zitemtree* group, int line)
{
    zitemtree* s = section_find_line(group, line);
    return s != nullptr && s->header != nullptr ? s : nullptr;
}

namespace {

constexpr int16_t glue_to = 84;
constexpr int16_t glue = 211;
constexpr float join_tol = 0.02f;
constexpr int16_t text_centre = 4;
constexpr int text_line_limit = 29900;
constexpr int join_rounds_max = 100000;

bool starts(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

zitem* first_item(zitemtree* s)
{
    zitem* list = nullptr;
    if (s != nullptr) section_item_list(s, &list);
    return list;
}

// A centred text item of the group, in the font or (without) as type 99.
zitem* group_text(zdoc_tag* doc, const char* text, const zcoord_tag& at, float size, int16_t font, bool with_font)
{
    const float size3[3] = {size, 0.0f, 0.0f};
    zitem* it = nullptr;
    const int16_t code = with_font ? font : 99;
    item_new_text(with_font ? font_get_by_code(doc, font) : nullptr, 0.0f, 1.0f, text,
                  static_cast<int>(std::strlen(text)), &at, size3, code, &it);
    msgcode_clear();
    if (it != nullptr) {
        it->just = text_centre;
        it->type = code;
    }
    return it;
}

float text_height(zitem* it)
{
    if (it == nullptr) return 0;
    zsize_tag b;
    item_extent(it, &b);
    return extent_is_empty(&b) ? 0.0f : b.ymax - b.ymin;
}

void move_text(zitem* it, float dy)
{
    if (it != nullptr) item_as_text(it)->pos.y += dy;
}

// Inserts a sub-section holding the list (consumed) at the line.
void sub_insert(zdoc_tag* doc, zitemtree* group, const char* name, int line, zitem* list)
{
    zitemtree* s = list != nullptr ? section_build_sequential(doc, list) : nullptr;
    if (s == nullptr) s = section_node_new("");
    section_name_insert(s, name, line, group);
}

// Empties a sub-section and fills it with the list (consumed) below 29,900.
void sub_refill(zdoc_tag* doc, zitemtree* s, zitem* list)
{
    itemtree_clear(s);
    s->extent = {1e11f, -1e11f, 1e11f, -1e11f};
    if (list != nullptr) section_append_items(doc, list, s, text_line_limit);
    msgcode_clear();
}

void rename(zitemtree* s, const char* name)
{
    if (s == nullptr || s->header == nullptr) return;
    char padded[SECTION_NAME_LEN + 32];
    std::snprintf(padded, sizeof padded, "%s", name);
    str_copy_pad(padded, padded, SECTION_NAME_LEN, ' ');
    std::memcpy(s->header->name, padded, SECTION_NAME_LEN);
}

// The group's parameters from the command's options over the given ones.
void options_over(zdoc_tag* doc, zmateparams* p, bool update)
{
    const float f = doc_unit_factor();
    if (opt_given(kwno::K_DESC)) {
        char text[OPT_TEXT132_MAX + 1] = {0};
        int len = 0;
        opt_get_text132(kwno::K_DESC, text, &len);
        if (len > MATE_DESC_MAX) len = MATE_DESC_MAX;
        std::memcpy(p->desc, text, static_cast<size_t>(len));
        p->desc[len] = '\0';
    }
    if (opt_given(kwno::K_SIZE)) p->size = opt_get_length(kwno::K_SIZE, f);
    if (opt_given(kwno::K_FONT)) {
        int16_t code = p->font;
        font_style_from_options(doc, &code);
        p->font = code;
    }
    if (opt_given(kwno::K_LN) && opt_value_count(kwno::K_LN) > 0)
        p->line_option = static_cast<int>(optval(opt_first_value(kwno::K_LN)));
    if (opt_given(kwno::K_WSIDE)) p->side = static_cast<int>(optval(opt_first_value(kwno::K_WSIDE)));
    if (opt_given(kwno::K_KEEP)) {
        const int n = opt_value_count(kwno::K_KEEP);
        const int v0 = n > 0 ? static_cast<int>(optval(opt_first_value(kwno::K_KEEP))) : 0;
        const int v1 = n > 1 ? static_cast<int>(optval(opt_first_value(kwno::K_KEEP) + 1)) : 0;
        if (!(update && v0 == 2)) p->show_name = v0 != 0;
        if (!(update && v1 == 2)) p->show_side = v1 != 0;
    }
    if (opt_given(kwno::K_SWIDTH)) p->width = opt_get_length(kwno::K_SWIDTH, f);
    if (opt_given(kwno::K_TRANSPT)) p->transparency = static_cast<int>(optval(opt_first_value(kwno::K_TRANSPT)));
    if (opt_given(kwno::K_RGBCOLOR)) p->colour = static_cast<int>(optval(opt_first_value(kwno::K_RGBCOLOR)));
}

// The section view_new_labelled_line has just made: found by its name, since
// a line of the design may already stand at the line it was given.
zitemtree* labelled_section_made(zview_tag* view, const char* prefix)
{
    char name[32];
    std::snprintf(name, sizeof name, "%.8s%d", prefix, (view->cur_line - 100) / 100);
    name[SECTION_NAME_LEN] = '\0';
    return section_find_child_cur(view->cur.section, name);
}

// A new group section: after the view section's last line, or at the
// labelled ITEMREF position. "UILSPA" when no line is left.
zitemtree* group_new(zview_tag* view, bool itemref)
{
    if (itemref) {
        view_new_labelled_line("MATE", true);
        if (!msgcode_ok()) return nullptr;
        return labelled_section_made(view, "MATE");
    }
    const int line = itemtree_last_line(view->cur.section) + 100;
    if (line > LINE_LAST) {
        msgcode_set("UILSPA");
        return nullptr;
    }
    // Named by the line itself (not divided by 100, as the labelled
    // ITEMREF name is): MATE500 for a section whose last line is 400.
    char name[16];
    std::snprintf(name, sizeof name, "MATE%d", line);
    zitemtree* g = section_node_new("");
    section_name_insert(g, name, line, view->cur.section);
    return g;
}

// Takes the picked lines out of the design while the new group is held
// aside: a range that reaches past the last picked line (an open end, or a
// range up to the line the group took) would otherwise take the group too.
// The group goes back at its line under its name.
void discard_picked_keeping(zitemtree* group)
{
    zitemtree* parent = group->header != nullptr ? group->header->parent : nullptr;
    if (parent == nullptr) {
        cmd_itemrefs_check();
        return;
    }
    const int line = group->first;
    char name[SECTION_NAME_LEN + 1];
    section_name_text(group->header, name);
    itemtree_unlink(group);
    cmd_itemrefs_check();
    section_name_insert(group, name, line, parent);
}

// The outline of MATE POSition: the region around the point, offset.
zitem* outline_around(zdoc_tag* doc, const zcoord_tag& at, float off1, float off2)
{
    zitemtree* region = region_around_point(doc, &at, false);
    if (region == nullptr) {
        msgcode_set("UINPTH");
        return nullptr;
    }
    zitem* items = nullptr;
    section_item_list(region, &items);
    itemtree_free_nodes(&region);
    if (chain_has_gap(items)) {
        zitemtree* work = loop_work_tree(items);
        zitem* rest = nullptr;
        float a = 0, b = 0;
        int32_t open = 0;
        zloop* loops = nullptr;
        int16_t count = 0, stroke = 0;
        loops_build(8, geom_tol, &work, &rest, &a, &b, &open, &loops, &count, &stroke);
        itemlist_free(&rest);
        if (work != nullptr) itemtree_free(&work);
        msgcode_clear();
        items = looplist_take_largest(&loops);
    }
    zitem* r = nullptr;
    if (std::fabs(off1 - off2) <= geom_tol) r = chain_offset(-off1, OFFSET_CORNER_EXTEND, true, items);
    else r = region_offset_two(doc, &at, true, items, off1, off2);
    msgcode_clear();
    itemlist_free(&items);
    if (r == nullptr) msgcode_set("UIKNON");
    return r;
}

}  // namespace

zitem* chains_join_ends(zitem* items, float tolerance)
{
    struct piece {
        zitem* head;
        zitem* tail;
    };
    std::vector<piece> c;
    while (items != nullptr) {
        zitem* it = items;
        items = it->link;
        it->link = nullptr;
        c.push_back({it, it});
    }
    auto near = [tolerance](const zcoord_tag& a, const zcoord_tag& b) {
        return std::hypot(a.x - b.x, a.y - b.y) < tolerance;
    };
    auto reverse = [](piece& p) {
        chain_reverse(&p.head);
        p.tail = p.head;
        while (p.tail->link != nullptr) p.tail = p.tail->link;
    };
    bool joined = true;
    for (int round = 0; joined && round < join_rounds_max; ++round) {
        joined = false;
        for (size_t s = 0; s < c.size(); ++s) {
            if (c[s].head == nullptr) continue;
            int how = 0;
            size_t q_found = 0;
            for (size_t q = 0; q < c.size(); ++q) {
                if (q == s || c[q].head == nullptr) continue;
                const zcoord_tag se = item_end_point_val(c[s].tail), ss = item_start_point_val(c[s].head);
                const zcoord_tag qs = item_start_point_val(c[q].head), qe = item_end_point_val(c[q].tail);
                if (near(qs, se)) how = 1, q_found = q;
                else if (near(qe, se)) how = 2, q_found = q;
                else if (near(qs, ss)) how = 3, q_found = q;
            }
            if (how == 0) continue;
            piece& q = c[q_found];
            if (how == 2) reverse(q);
            if (how == 3) reverse(c[s]);
            c[s].tail->link = q.head;
            c[s].tail = q.tail;
            q.head = q.tail = nullptr;
            joined = true;
        }
    }
    zitem* out = nullptr;
    zitem* tail = nullptr;
    for (piece& p : c) {
        if (p.head == nullptr) continue;
        if (tail != nullptr) tail->link = p.head;
        else out = p.head;
        tail = p.tail;
    }
    return out;
}

bool mate_group_read(zdoc_tag* doc, zitemtree* group, zmateparams* out)
{
    *out = zmateparams{};
    out->line_option = 1;
    if (group == nullptr) return false;
    zitemtree* l = mate_sub_section(group, 100);
    zitemtree* w = mate_sub_section(group, 200);
    zitemtree* n = mate_sub_section(group, 300);
    zitemtree* s = mate_sub_section(group, 400);
    zitemtree* t = mate_sub_section(group, 500);
    const std::string ln = mate_sub_name(l), wn = mate_sub_name(w), nn = mate_sub_name(n), sn = mate_sub_name(s), tn = mate_sub_name(t);
    if (l == nullptr || n == nullptr || s == nullptr || t == nullptr) return false;
    if (!starts(ln, "L") || !starts(nn, "NAME") || !starts(sn, "SIDE") || !starts(tn, "TEXTA")) return false;
    if (w != nullptr && !starts(wn, "W")) return false;
    out->transparency = std::atoi(ln.c_str() + 1);
    if (w != nullptr) {
        out->colour = static_cast<int>(std::strtol(wn.c_str() + 1, nullptr, 16));
        zitem* first = first_item(w);
        if (first != nullptr && first->kind == TLINE) out->width = item_length(first);
    }
    out->line_option = std::atoi(nn.c_str() + 4);
    zitem* name = first_item(n);
    if (name != nullptr && name->kind == TPLOTTEXT) {
        int16_t len = 0;
        textblk_get_max(item_as_text(name)->text, out->desc, MATE_DESC_MAX, &len);
        out->desc[len] = '\0';
        out->show_name = name->type != 99 && len > 0;
    }
    out->side = std::atoi(sn.c_str() + 4);
    zitem* side = first_item(s);
    out->show_side = side != nullptr && side->kind == TPLOTTEXT && side->type != 99;
    zitem* anchor = first_item(t);
    if (anchor != nullptr && anchor->kind == TPLOTTEXT) {
        out->font = anchor->font;
        out->size = item_as_text(anchor)->size;
    }
    (void)doc;
    return true;
}

zitem* mate_group_content(zdoc_tag* doc, zitem* outline, const zmateparams& p, zitem** name_text,
                          zitem** side_text, zitem** anchor, zitem** width_line)
{
    *name_text = *side_text = *anchor = *width_line = nullptr;
    const int16_t type = p.line_option == 2 ? glue : glue_to;
    itemlist_set_attrs(outline, 0, type, 0);
    zitem* joined = chains_join_ends(itemlist_copy(outline), join_tol);
    zcoord_tag at{};
    chain_label_point(joined, &at);
    if (p.desc[0] != '\0') *name_text = group_text(doc, p.desc, at, p.size, p.font, p.show_name);
    if (p.show_side) *side_text = group_text(doc, p.side == 1 ? "inside" : "outside", at, p.size, p.font, true);
    if (*name_text != nullptr && *side_text != nullptr) {
        // One above the other about the label point: the description moves
        // up by half the side label's box height and the side label down by
        // half the description's. Moving both by half the difference of the
        // two heights would leave texts of one size on top of each other.
        const float hn = text_height(*name_text), hs = text_height(*side_text);
        move_text(*name_text, 0.5f * hs);
        move_text(*side_text, -0.5f * hn);
    }
    *anchor = group_text(doc, "", at, p.size, p.font, true);
    if (*anchor == nullptr) {
        item_new(anchor, TPLOTTEXT);
        (*anchor)->font = p.font;
        (*anchor)->just = text_centre;
        item_as_text(*anchor)->size = p.size;
        item_as_text(*anchor)->expansion = 1.0f;
        item_as_text(*anchor)->pos = at;
    }
    if (p.line_option == 2) {
        const zcoord_tag a{at.x - 0.5f * p.width, at.y}, b{at.x + 0.5f * p.width, at.y};
        *width_line = item_new_line_typed(&a, &b, 99, 0);
    }
    return joined;
}

bool mate_group_rebuild(zdoc_tag* doc, zitemtree* group, const zmateparams& p)
{
    zmateparams old;
    if (!mate_group_read(doc, group, &old)) return false;
    zitemtree* l = mate_sub_section(group, 100);
    zitemtree* w = mate_sub_section(group, 200);
    zitemtree* n = mate_sub_section(group, 300);
    zitemtree* s = mate_sub_section(group, 400);
    zitemtree* t = mate_sub_section(group, 500);
    zitem* outline = nullptr;
    section_item_list(l, &outline);
    zitem *name = nullptr, *side = nullptr, *anchor = nullptr, *width = nullptr;
    zitem* joined = mate_group_content(doc, outline, p, &name, &side, &anchor, &width);
    itemlist_free(&joined);
    char buf[16];
    std::snprintf(buf, sizeof buf, "SIDE%d", p.side);
    rename(s, buf);
    std::snprintf(buf, sizeof buf, "L%d", p.transparency);
    rename(l, buf);
    std::snprintf(buf, sizeof buf, "NAME%d", p.line_option);
    rename(n, buf);
    sub_refill(doc, n, name);
    sub_refill(doc, s, side);
    sub_refill(doc, t, anchor);
    std::snprintf(buf, sizeof buf, "W%X", static_cast<unsigned>(p.colour));
    if (w != nullptr) {
        rename(w, buf);
        sub_refill(doc, w, width);
    } else {
        sub_insert(doc, group, buf, 200, width);
    }
    itemtree_update_up(l);
    itemtree_update_up(group);
    return true;
}

void mate_groups_regroup(zdoc_tag* doc, zitemtree** groups, int count)
{
    zview_tag* view = current_view_get();
    if (count <= 0 || view == nullptr) return;
    if (count == 1) {
        // The group is unlinked first, so that its own line is free for the
        // new section. When no section can be made, the group goes back to
        // its line in its parent rather than being freed with the design's
        // only copy of it; the message code stays.
        zitemtree* g = groups[0];
        zitemtree* parent = g->header ? g->header->parent : nullptr;
        const int line = g->first;
        char name[SECTION_NAME_LEN + 1] = "";
        if (g->header) {
            std::memcpy(name, g->header->name, SECTION_NAME_LEN);
            name[SECTION_NAME_LEN] = '\0';
            for (int i = SECTION_NAME_LEN - 1; i >= 0 && name[i] == ' '; --i) name[i] = '\0';
        }
        itemtree_unlink(g);
        view_new_labelled_line("MATE", true);
        zitemtree* to = msgcode_ok() ? labelled_section_made(view, "MATE") : nullptr;
        if (to == nullptr || to->header == nullptr) {
            const zmsgcode code = zstate->msgcode;
            msgcode_clear();
            if (parent != nullptr) {
                section_name_insert(g, name, line, parent);
                g->header->sclass = MATE_GROUP_CLASS;
                itemtree_update_up(g);
            } else {
                itemtree_free(&g);
            }
            zstate->msgcode = code;
            return;
        }
        to->header->sclass = MATE_GROUP_CLASS;
        itemtree_move_content(g, to);   // frees the emptied group node
        itemtree_update_up(to);
        change_note_new_node(doc, to);
        return;
    }
    view_new_labelled_line("MG", true);
    zitemtree* mg = msgcode_ok() ? labelled_section_made(view, "MG") : nullptr;
    if (mg == nullptr) return;
    for (int i = 0; i < count; ++i) {
        const long line = static_cast<long>(i + 1) * 100;
        if (line > LINE_LAST) {
            msgcode_set("UILSPA");
            break;
        }
        zitemtree* g = groups[i];
        itemtree_unlink(g);
        char name[16];
        std::snprintf(name, sizeof name, "MATE%d", i + 1);
        section_name_insert(g, name, static_cast<int>(line), mg);
        g->header->sclass = MATE_GROUP_CLASS;
    }
    itemtree_update_up(mg);
    change_note_new_node(doc, mg);
}

void mate_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view)) return;
    const float f = doc_unit_factor();
    const bool update = opt_given(kwno::K_UPDATE);
    const bool itemref = opt_given(kwno::K_ITEMREF);
    const bool position = opt_given(kwno::K_POSITION);
    const bool picked = opt_given(kwno::K_POSITIONAL);
    if (!position && !update && !picked) {
        msgcode_set("UIDMIS");
        return;
    }
    zmateparams p{};
    p.size = 3.0f;
    p.line_option = 1;
    p.side = 2;
    p.width = 0.5f;
    p.transparency = 50;
    p.colour = 65535;
    options_over(doc, &p, false);
    const float off1 = opt_given(kwno::K_OFFSET) ? opt_get_length(kwno::K_OFFSET, f) : 0.0f;
    const float off2 = opt_given(kwno::K_OFFSET2) ? opt_get_length(kwno::K_OFFSET2, f) : off1;
    zcoord_tag at{};
    if (position) opt_get_point(kwno::K_POSITION, f, &at);
    // The ITEMREF line of the new group is read before anything is noted or
    // rebuilt: a line that is no line number, found only when the group was
    // made, left the picked lines or the rebuilt groups noted in a failed step.
    if (itemref && msgcode_ok()) optval_get_line(opt_first_value(kwno::K_ITEMREF));
    if (!msgcode_ok()) return;

    if (update) {
        if (position) {
            zitem* unused = outline_around(doc, at, off1, off2);
            itemlist_free(&unused);
            msgcode_clear();
        }
        int next = 0;
        zrefset* set = picked ? opt_get_item_refs(kwno::K_POSITIONAL, 0, &view->cur, &next) : nullptr;
        if (!msgcode_ok()) {
            itemref_set_free(&set);
            return;
        }
        std::vector<zitemtree*> groups;
        zclassfind finder{};
        scan_find_class_start(&view->cur, nullptr, set, MATE_GROUP_CLASS, &finder);
        zitemref ref{};
        while (msgcode_ok() && scan_find_class_next(&finder, &ref)) {
            zmateparams q;
            if (ref.section == nullptr || !mate_group_read(doc, ref.section, &q)) continue;
            // A group without a width line reads back a width of 0; turning its
            // width line on without SWIDth would then draw a line of no length,
            // so the command's default width stands in for the missing one.
            if (q.width <= 0.0f) q.width = p.width;
            change_note_old_node(doc, ref.section);
            options_over(doc, &q, true);
            mate_group_rebuild(doc, ref.section, q);
            groups.push_back(ref.section);
        }
        if (finder.scan != nullptr) scan_end(&finder.scan);
        itemref_set_free(&set);
        if (!msgcode_ok()) return;
        if (!itemref) {
            for (zitemtree* g : groups) change_note_new_node(doc, g);
        } else {
            mate_groups_regroup(doc, groups.data(), static_cast<int>(groups.size()));
        }
        change_flag_set(doc);
        return;
    }

    zitem* outline = nullptr;
    if (position) {
        outline = outline_around(doc, at, off1, off2);
        if (outline == nullptr) return;
    } else {
        int next = 0;
        zrefset* set = opt_get_item_refs(kwno::K_POSITIONAL, 0, &view->cur, &next);
        if (!msgcode_ok() || set == nullptr) {
            itemref_set_free(&set);
            if (msgcode_ok()) msgcode_set("UIDMIS");
            return;
        }
        zclassfind walk{};
        zseldata all{};
        filter_init(&all);
        proc_scan_setup(&view->cur, &all, set, 1, xform_identity, nullptr, 0, &walk.scan);
        zitem* tail = nullptr;
        zitem* it = nullptr;
        while (walk.scan != nullptr && proc_scan_next(&walk.scan, &it)) {
            if (it == nullptr) continue;
            if (item_is_curve(it)) {
                it->link = nullptr;
                itemlist_append_tail(it, &outline, &tail);
            } else {
                item_free(&it);
            }
        }
        if (walk.scan != nullptr) scan_end(&walk.scan);
        // The picked lines are noted for undo (they go at the end) only once
        // they gave an outline: a MATE that fails leaves no undo step.
        // A section with no line left for the group is refused here too.
        if (msgcode_ok() && outline != nullptr && !itemref &&
            itemtree_last_line(view->cur.section) + 100 > LINE_LAST)
            msgcode_set("UILSPA");
        if (msgcode_ok() && outline != nullptr) positional_refs_takeable();   // as the cut below takes them
        if (msgcode_ok() && outline != nullptr) itemrefs_note_changes(set);
        itemref_set_free(&set);
        if (!msgcode_ok() || outline == nullptr) {
            itemlist_free(&outline);
            if (msgcode_ok()) msgcode_set("UIDMIS");
            return;
        }
    }
    zitem *name = nullptr, *side = nullptr, *anchor = nullptr, *width = nullptr;
    zitem* joined = mate_group_content(doc, outline, p, &name, &side, &anchor, &width);
    itemlist_free(&outline);
    zitemtree* group = group_new(view, itemref);
    if (group == nullptr || group->header == nullptr) {
        itemlist_free(&joined);
        itemlist_free(&name);
        itemlist_free(&side);
        itemlist_free(&anchor);
        itemlist_free(&width);
        return;
    }
    group->header->sclass = MATE_GROUP_CLASS;
    char buf[16];
    std::snprintf(buf, sizeof buf, "L%d", p.transparency);
    sub_insert(doc, group, buf, 100, joined);
    std::snprintf(buf, sizeof buf, "W%X", static_cast<unsigned>(p.colour));
    sub_insert(doc, group, buf, 200, width);
    std::snprintf(buf, sizeof buf, "NAME%d", p.line_option);
    sub_insert(doc, group, buf, 300, name);
    std::snprintf(buf, sizeof buf, "SIDE%d", p.side);
    sub_insert(doc, group, buf, 400, side);
    sub_insert(doc, group, "TEXTA", 500, anchor);
    itemtree_update_up(group);
    if (!position) discard_picked_keeping(group);
    change_note_new_node(doc, group);
    change_flag_set(doc);
    view_line_to_end(view->cur.section);
}
