// PASTE and PASTED over the paste area of the copy commands, the picture
// swap of PASTE ENDPT, placeholder names of pasted copies and the hand-over
// of stored fold angles. The view's section is found again by its path after
// a paste, since the copy can reorder the tree above it.

#include "kernel/commands/paste_cmds.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernel/commands/edit_common.h"
#include "kernel/commands/image_cmds.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/draw/refset.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/var_access.h"
#include "kernel/model/picture.h"
#include "kernel/runtime/area_boxes.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int PATH_KEEP_MAX = 255;       // the kept path of the view's section
constexpr int PLACEHOLDER_CLASS = 909;
constexpr int PLACEHOLDER_NAME_LINE = 500;
constexpr int CLASS_GROUP = 1000;
constexpr int CLASS_DETAIL_FIRST = 901;
constexpr int CLASS_DETAIL_LAST = 909;
constexpr int TYPE_CREASE = 2;
constexpr float FAR_X = 1e10f;

// The first two numbers are the shift and the other four the matrix, as the scale and the move in
// pictures_replace use them.
const ztransform_tag identity{0, 0, 1, 0, 0, 1};

// The number after the first letter of a section name ("B12" gives 12).
int name_number(const char* name10)
{
    // Stops at the first character that is no digit, so blank padding ends the number and a name
    // without digits gives 0.
    int n = 0;
    for (int i = 1; i < SECTION_NAME_LEN && name10[i] >= '0' && name10[i] <= '9'; ++i)
        n = n * 10 + (name10[i] - '0');
    return n;
}

// Raises *highest to the largest number under node, so the caller sets the start value. A placed
// section is looked at itself, but its contents are not walked.
void highest_placeholder(const zitemtree* node, int* highest)
{
    if (!node || node->kind == TREE_LEAF)
        return;
    if (node->header && node->header->sclass == PLACEHOLDER_CLASS) {
        const zitemtree* at = section_find_line(const_cast<zitemtree*>(node), PLACEHOLDER_NAME_LINE);
        if (at && at->header) {
            const int n = name_number(at->header->name);
            if (n > *highest)
                *highest = n;
        }
    }
    if (node->kind == TREE_PLACED)
        return;
    highest_placeholder(node->left, highest);
    highest_placeholder(node->right, highest);
}

// The counter is shared through k, so nested placeholders count on from the outer one: with k at 5
// a placeholder becomes B5 and one inside it B6.
void placeholders_rename(zitemtree* node, int* k)
{
    if (!node || node->kind == TREE_LEAF || node->kind == TREE_PLACED)
        return;
    std::vector<zitemtree*> entries;
    section_entries(node, true, &entries);
    for (zitemtree* e : entries) {
        if (!e->header)
            continue;
        if (e->header->sclass == PLACEHOLDER_CLASS && e->kind != TREE_PLACED) {
            zitemtree* at = section_find_line(e, PLACEHOLDER_NAME_LINE);
            if (at && at->header) {
                char name[24];
                std::snprintf(name, sizeof name, "B%d", (*k)++);
                // Names are blank padded without a terminator, so the field is cleared first; B5
                // written over B12 would otherwise read B52.
                std::memset(at->header->name, ' ', SECTION_NAME_LEN);
                std::memcpy(at->header->name, name, std::strlen(name));
            }
        }
        placeholders_rename(e, k);
    }
}

// The path of the reference's section, at most PATH_KEEP_MAX characters;
// false (with "UITBUF") for a longer one.
bool path_keep(const zitemref* ref, std::string* out)
{
    std::vector<char> buf(ITEMREF_PATH_MAX, '\0');
    int len = 0;
    itemref_path(ref, buf.data(), &len, ITEMREF_PATH_MAX);
    // out keeps its old value here. paste_cmd relies on that when it asks for the path a second
    // time and falls back on the first.
    if (len > PATH_KEEP_MAX) {
        msgcode_set("UITBUF");
        return false;
    }
    out->assign(buf.data(), static_cast<size_t>(len));
    return true;
}

// The view goes back to the section of the kept path, found from the root.
void view_back_to(zdoc_tag* doc, zview_tag* view, const std::string& path)
{
    if (!view || !doc || !doc->root)
        return;
    zitemref root{};
    itemref_init(doc, doc->root, &root);
    zitemref found{};
    const char* text = path.c_str();
    int len = static_cast<int>(path.size());
    if (len > 0 && text[0] == ':') {
        ++text;
        --len;
    }
    if (len == 0) {
        view->cur = root;
    } else {
        section_path_find(text, len, &root, &found);
        // A section that is not found leaves the view where it is, and the code is cleared so that
        // the finished paste does not count as failed.
        if (msgcode_ok() && found.section)
            view->cur = found;
        msgcode_clear();
    }
}

// The copy labelled_section_copy made: the entry before the view's new line.
zitemtree* last_labelled(zview_tag* view)
{
    if (!view || !view->cur.section)
        return nullptr;
    zitemtree* n = section_find_line(view->cur.section, view->cur_line - 100);
    return n && n->header ? n : nullptr;
}

// Counts placed sections at every depth without looking inside them. Two placed sections next to a
// plain section that holds a third give 3.
int count_includes(const zitemtree* node)
{
    int count = 0;
    std::vector<zitemtree*> entries;
    section_entries(const_cast<zitemtree*>(node), true, &entries);
    for (const zitemtree* e : entries) {
        if (!e->header)
            continue;
        if (e->kind == TREE_PLACED)
            ++count;
        else
            count += count_includes(e);
    }
    return count;
}

// Adds the sides from corner 0 to 1 and from 1 to 3, so a rotated picture is measured along its
// own edges and not by its box.
float picture_size(const zimageitem* im)
{
    const zcoord_tag* c = im->corners;
    return std::hypot(c[1].x - c[0].x, c[1].y - c[0].y) + std::hypot(c[3].x - c[1].x, c[3].y - c[1].y);
}

float raster_size(const zimageitem* im)
{
    return im->pixels.x + im->pixels.y;
}

// PASTE ENDPT: every picture the references name is replaced by a copy of
// the entry's picture, scaled to the old size and anchored at the old box.
void pictures_replace(zdoc_tag* doc, zitemtree* entry)
{
    std::vector<zitemtree*> content;
    section_entries(entry, true, &content);
    if (content.size() != 1 || content[0]->header || !content[0]->item || content[0]->item->kind != TIMAGE) {
        msgcode_set("UILDAT");
        return;
    }
    const zimageitem* source = static_cast<const zimageitem*>(content[0]->item);
    int16_t anchor = 4;   // the centre when no side is given
    opt_get_anchor(&anchor);
    if (!msgcode_ok())
        return;
    // Anchors count row by row through a 3 by 3 grid: 4 gives column 1 and row 1, the centre,
    // while 0 is the top left and 8 the bottom right.
    const int column = anchor % 3;
    const int row = anchor / 3;
    zview_tag* view = current_view_get();
    zitemref base{};
    if (view)
        base = view->cur;
    else
        itemref_init(doc, doc->root, &base);
    zrefset* refs = edit_refs_get(kwno::K_ENDPT, &base);
    if (!msgcode_ok())
        return;
    zseldata filter{};
    filter_init(&filter);
    for (int k = 0; k < FK_COUNT; ++k)
        filter.kinds[static_cast<size_t>(k)] = 0;
    filter.kinds[FK_FILL] = filter.kinds[FK_STROKE] = filter.kinds[FK_IMAGE] = 1;
    zscandata* s = nullptr;
    proc_scan_setup(&base, &filter, refs, 1, identity, nullptr, 3, &s);
    // The leaves are collected first and changed after the scan has ended, so the scan does not
    // run over items that are being freed.
    std::vector<zitemtree*> leaves;
    zitem* it = nullptr;
    while (s && msgcode_ok() && proc_scan_next(&s, &it)) {
        if (it && it->kind == TIMAGE && s->pos.section) {
            // The scan's item is freed at the end of the pass, so the leaf in the tree itself is
            // looked up by line.
            zitemtree* leaf = section_find_line(s->pos.section, it->line);
            if (leaf && leaf->kind == TREE_LEAF && leaf->item && leaf->item->kind == TIMAGE)
                leaves.push_back(leaf);
        }
        item_free(&it);
    }
    if (s)
        scan_end(&s);
    itemref_set_free(&refs);
    if (!msgcode_ok())
        return;
    for (zitemtree* leaf : leaves) {
        zimageitem* old = static_cast<zimageitem*>(leaf->item);
        const zsize_tag old_box = leaf->extent;
        const float s_old = picture_size(old);
        const float r_old = raster_size(old);
        // Noted while the leaf still holds the old picture.
        change_note_old_leaf(doc, leaf);
        msgcode_clear();
        const int16_t line = old->line;
        picture_release(old);
        zitem* gone = leaf->item;
        // The leaf lets go of the item before it is freed, so the tree never points at freed
        // memory.
        leaf->item = nullptr;
        item_free(&gone);
        zitem* copy = item_copy(source);
        zimageitem* fresh = static_cast<zimageitem*>(copy);
        fresh->line = line;
        const float s_new = picture_size(fresh);
        const float r_new = raster_size(fresh);
        // The first factor matches the outer size, the second corrects for the pixel counts, so
        // the copy gets the old size per pixel. Old size 100 with raster size 1000 and new size 50
        // with 2000 give f = 2 * 2 = 4: the copy measures 200, again 0.1 per pixel.
        float f = s_new > 0.0f ? s_old / s_new : 1.0f;
        if (r_old > 0.0f && r_new > 0.0f)
            f = f * r_new / r_old;
        const ztransform_tag scale{0, 0, f, 0, 0, f};
        xform_apply_item(&scale, copy);
        zsize_tag box{};
        item_extent(copy, &box);
        // Column 0 lines up the left edges, column 2 the right ones and column 1 the centres. With
        // the old box from 0 to 10, the scaled one from 0 to 6 and column 1, tx = (0 + 4) * 0.5 =
        // 2, so the copy lies from 2 to 8.
        const float tx = ((old_box.xmin - box.xmin) * static_cast<float>(2 - column) +
                          (old_box.xmax - box.xmax) * static_cast<float>(column)) * 0.5f;
        const float ty = ((old_box.ymax - box.ymax) * static_cast<float>(2 - row) +
                          (old_box.ymin - box.ymin) * static_cast<float>(row)) * 0.5f;
        const ztransform_tag move{tx, ty, 1, 0, 0, 1};
        xform_apply_item(&move, copy);
        picture_use(fresh);
        leaf->item = copy;
        item_extent(copy, &leaf->extent);
        itemtree_update_up(leaf);
        // Climbs past tree nodes without a header to the nearest section around the leaf.
        zitemtree* section = leaf;
        while (section && !(section->header && section != leaf))
            section = section->parent;
        if (section)
            change_note_new_item_host(doc, section, copy);
        msgcode_clear();
    }
}

}  // namespace

// The pasted copy already hangs in the tree, so its own old numbers count too: a document with B4
// and a copy that brings B7 goes on at B8.
void placeholder_names_after_paste(zdoc_tag* doc, zitemtree* pasted)
{
    if (!doc || !pasted)
        return;
    int highest = 0;
    highest_placeholder(doc->root, &highest);
    int k = highest + 1;
    if (k < 2)
        return;
    placeholders_rename(pasted, &k);
}

// Angles are matched by position alone: the k-th crease met takes FOLDC.A<k>, so the order of the
// walk decides which crease gets which angle.
void paste_fold_angles(zdoc_tag* doc, int folds, zitemtree* pasted)
{
    var_delete(doc, "FOLDA.");
    msgcode_clear();
    var_define(doc, "FOLDA.");
    var_set_real(doc, "FOLDA.NFOLDS", static_cast<float>(folds));
    // The creases in line order, section by section.
    struct zcrease {
        zitemtree* section;
        const zitem* item;
    };
    std::vector<zcrease> creases;
    // A nested section is walked where it stands among its neighbours. Placed sections are passed
    // over, so their creases take no number.
    std::function<void(zitemtree*)> walk = [&](zitemtree* section) {
        std::vector<zitemtree*> entries;
        section_entries(section, true, &entries);
        for (zitemtree* e : entries) {
            if (e->header) {
                if (e->kind != TREE_PLACED)
                    walk(e);
            } else if (e->item && e->item->kind == TLINE && e->item->type == TYPE_CREASE) {
                creases.push_back({section, e->item});
            }
        }
    };
    walk(pasted);
    int base = 0;
    float base_x = FAR_X;
    for (size_t i = 0; i < creases.size(); ++i) {
        // Creases without a stored angle are counted as well, so the numbers can have gaps: angles
        // for 1 and 3 give FOLDA.A1 and FOLDA.A3.
        const int k = static_cast<int>(i) + 1;
        char name[48];
        std::snprintf(name, sizeof name, "FOLDC.A%d", k);
        float angle = 0.0f;
        if (!var_get_real(doc, name, &angle)) {
            msgcode_clear();
            continue;
        }
        zitemref ref{};
        itemref_init(doc, creases[i].section, &ref);
        std::vector<char> path(ITEMREF_PATH_MAX, '\0');
        int len = 0;
        itemref_path(&ref, path.data(), &len, ITEMREF_PATH_MAX);
        std::string p(path.data(), static_cast<size_t>(len));
        if (!p.empty() && p[0] == ':')
            p.erase(0, 1);
        char text[ITEMREF_PATH_MAX + 32];
        std::snprintf(text, sizeof text, "(%s,%4.2f)", p.c_str(),
                      static_cast<double>(creases[i].item->line) / 100.0);
        std::snprintf(name, sizeof name, "FOLDA.I%d$", k);
        var_set_string(doc, name, text);
        std::snprintf(name, sizeof name, "FOLDA.A%d", k);
        var_set_real(doc, name, angle);
        const float x = item_as_line(creases[i].item)->seg.start.x;
        // Only the start point counts, and the comparison is strict, so of two creases at the same
        // x the first stays the base.
        if (x < base_x) {
            base_x = x;
            base = k;
        }
    }
    char number[16];
    std::snprintf(number, sizeof number, "%d", base);
    var_set_string(doc, "FOLDA.BASEF$", number);
    // With FOLDC.PASTEN gone, a second paste of the same entry finds no folds to hand over.
    var_delete(doc, "FOLDC.");
    msgcode_clear();
}

// After the checks, ENDPT and included one-ups take their own ways, which clear copy when no new
// section is wanted. Otherwise the entry is copied and the copy is finished: names, class, L1,
// fold angles, undo note. The view is moved back and the document marked as changed only when no
// code is set at the end.
void paste_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !doc->in_use || !view) {
        msgcode_set("UWSCUR");
        return;
    }
    // Taken before anything is copied, so a path that is too long stops the command with the
    // document unchanged.
    std::string kept;
    if (!path_keep(&view->cur, &kept))
        return;
    const bool endpt = opt_given(kwno::K_ENDPT);
    const bool layers = endpt && opt_given(kwno::K_LAYERS);
    if (endpt) {
        if (opt_text_count(kwno::K_ENDPT) < 1 && opt_value_count(kwno::K_ENDPT) < 1) {
            msgcode_set("WILNON");
            return;
        }
    } else if (!opt_given(kwno::K_ITEMREF)) {
        msgcode_set("UIDMIS");
        return;
    }
    const int n = opt_value_count(KW_NONE) > 0 ? optval_get_int(opt_first_value(KW_NONE)) : 0;
    if (!msgcode_ok())
        return;
    zitemtree* entry = paste_line_node(doc, n);
    if (!entry) {
        msgcode_set("WILNON");
        return;
    }
    const int entry_class = entry->header ? entry->header->sclass : 0;
    int folds = 0;
    float pasten = 0.0f;
    // The stored angles belong to one entry: with FOLDC.PASTEN at 2, PASTE 3 leaves folds at 0 and
    // the angles stay stored for a later PASTE 2.
    if (doc->kind == DOC_DESIGN && var_get_real(doc, "FOLDC.PASTEN", &pasten) &&
        static_cast<int>(pasten) == n) {
        float nf = 0.0f;
        if (var_get_real(doc, "FOLDC.NFOLDS", &nf))
            folds = static_cast<int>(nf);
    }
    // Missing FOLDC. variables are normal and must not stop the command at the next check.
    msgcode_clear();
    ztransform_tag xform = identity;
    opt_get_transform_pos(&xform);
    if (!msgcode_ok())
        return;
    const int includes = doc->kind == DOC_LAYOUT ? count_includes(entry) : 0;
    bool copy = true;
    if (layers) {
        // The entry's picture fitted into the outline at the first ENDPT line.
        zitemref base = view->cur;
        zrefset* refs = edit_refs_get(kwno::K_ENDPT, &base);
        if (msgcode_ok() && refs && refs->ref.section && refs->ranges && entry->header && entry->header->parent)
            image_paste_fit(entry->header->parent, n > 0 ? n : entry->first, refs->ref.section,
                            refs->ranges->first, false);
        itemref_set_free(&refs);
        copy = false;
    } else if (includes >= 1) {
        // Must come before the copy, which is taken from the renumbered entry.
        layout_renumber_groups(entry, includes);
        if (!msgcode_ok())
            return;
        copy = !endpt;
    } else if (endpt) {
        pictures_replace(doc, entry);
        copy = false;
    }
    if (copy && msgcode_ok()) {
        std::vector<zitemtree*> content;
        section_entries(entry, true, &content);
        const bool placed_first = !content.empty() && content[0]->kind == TREE_PLACED;
        if (!placed_first) {
            labelled_section_copy("C", entry, false, xform);
            zitemtree* pasted = msgcode_ok() ? last_labelled(view) : nullptr;
            if (pasted) {
                placeholder_names_after_paste(doc, pasted);
                // The copy can change the path of the view's section, so it is read again; if it
                // has become too long, the first path stays in use.
                zitemref now = view->cur;
                std::string again;
                if (path_keep(&now, &again))
                    kept = again;
                msgcode_clear();
                // The copy does not take over the class by itself, so the group class read from
                // the entry is set here.
                if (entry_class == CLASS_GROUP)
                    pasted->header->sclass = CLASS_GROUP;
                if (includes >= 1) {
                    zitemtree* l1 = section_find_child(doc, pasted, "L1");
                    if (l1) {
                        itemtree_unlink(l1);
                        itemtree_free(&l1);
                    }
                }
                if (folds > 0)
                    paste_fold_angles(doc, folds, pasted);
                // Comes after the names, the class and L1 are settled, so the finished copy is
                // what gets noted.
                change_note_new_node(doc, pasted);
                msgcode_clear();
            }
        }
    }
    if (!msgcode_ok())
        return;
    view_back_to(doc, view, kept);
    change_flag_set(doc);
}

// Copies one section from the top level of the entry and leaves fold angles and included one-ups
// alone. SECtion is tested first, so its absence is reported even without a document.
void pasted_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!opt_given(kwno::K_SECTION)) {
        msgcode_set("UIDMIS");
        return;
    }
    if (!doc || !doc->in_use || !view) {
        msgcode_set("UWSCUR");
        return;
    }
    const int n = opt_value_count(KW_NONE) > 0 ? optval_get_int(opt_first_value(KW_NONE)) : 0;
    char name10[SECTION_NAME_LEN];
    int len = 0;
    if (msgcode_ok())
        opt_get_name10(kwno::K_SECTION, name10, &len);
    if (!msgcode_ok())
        return;
    ztransform_tag xform = identity;
    opt_get_transform_pos(&xform);
    if (!msgcode_ok())
        return;
    zitemtree* entry = paste_line_node(doc, n);
    zitemtree* source = nullptr;
    if (entry && len > 0) {
        std::vector<zitemtree*> content;
        section_entries(entry, true, &content);
        for (zitemtree* e : content)
            if (e->header && std::strncmp(e->header->name, name10, SECTION_NAME_LEN) == 0) {
                // The whole blank-padded name is compared, so D does not match D1, and the first
                // match wins.
                source = e;
                break;
            }
    }
    if (!source) {
        msgcode_set("WILNON");
        return;
    }
    labelled_section_copy("C", source, false, xform);
    zitemtree* pasted = msgcode_ok() ? last_labelled(view) : nullptr;
    if (!pasted)
        return;
    placeholder_names_after_paste(doc, pasted);
    const int cls = source->header->sclass;
    // The copy comes without its class. Those from 901 to 909 are carried over, so 905 stays 905,
    // while a copied 910 ends with class 0.
    if (cls >= CLASS_DETAIL_FIRST && cls <= CLASS_DETAIL_LAST)
        pasted->header->sclass = static_cast<int16_t>(cls);
    change_note_new_node(doc, pasted);
    msgcode_clear();
    change_flag_set(doc);
}
