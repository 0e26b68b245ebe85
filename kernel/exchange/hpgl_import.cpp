// HPGL import: the elements of a read plot put into named group sections of
// an import tree, the attribute records of its pens and line types, and the
// layout of overlays that arranges the group sections by attribute.

#include "kernel/exchange/hpgl_import.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "KVDLib/kvdlib_filekind.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/exchange/hpgl_command.h"
#include "kernel/exchange/import_finish.h"
#include "kernel/exchange/import_restore.h"
#include "kernel/layout/layer_classes.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/line_queries.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_groups.h"

namespace {

// Turns a plot read by hpgl_read into the document's item tree. hpgl_import makes a named section
// of each group marker, writes the attribute variables and, if asked to arrange, either sets line
// types in place or has hpgl_layout_build move the sections into a new tree with one overlay per
// attribute. The two steps are tied by numbering: attribute k is the k-th group of the list, and
// its sections have class 900 + k. The variables must be written before the layout is built, since
// it takes the attribute count and names from them.
constexpr int OVERLAY_NAME_MAX = 34;

// Empties the three sheets' overlay counts. The message code is cleared at the end because
// hpgl_import later judges the layout by it.
void layout_vars_reset(zdoc_tag* doc)
{
    var_define(doc, "OLAY.");
    for (int s = 1; s <= 3; ++s) {
        char name[32];
        std::snprintf(name, sizeof name, "OLAY.SHT%d.", s);
        var_define(doc, name);
        std::snprintf(name, sizeof name, "OLAY.SHT%d.N", s);
        var_set_real(doc, name, 0.0f);
    }
    msgcode_clear();
}

zitemtree* section_at(zitemtree* parent, const char* name, int line, int cls)
{
    zitemtree* n = itemtree_node_new();
    section_name_insert(n, name, line, parent);
    n->header->sclass = static_cast<int16_t>(cls);
    return n;
}

// The entry section of parent with that name (blanks after it ignored).
zitemtree* child_named(zitemtree* parent, const char* name)
{
    zitemtree* found = nullptr;
    const size_t len = std::strlen(name);
    section_entries_each(parent, [&](zitemtree* e) {
        if (e->header == nullptr || len > static_cast<size_t>(SECTION_NAME_LEN))
            return true;
        if (std::memcmp(e->header->name, name, len) != 0)
            return true;
        // The rest of the name must be blank, so that "H1" does not match the section "H10".
        for (size_t i = len; i < static_cast<size_t>(SECTION_NAME_LEN); ++i)
            if (e->header->name[i] != ' ')
                return true;
        found = e;
        return false;
    });
    return found;
}

// The leaves below n in line order; sections passed through.
void leaves_of(zitemtree* n, std::vector<zitemtree*>* out)
{
    if (n == nullptr)
        return;
    if (n->kind == TREE_LEAF) {
        out->push_back(n);
        return;
    }
    // A section with a placement is left out with all that is below it.
    if (n->header != nullptr && n->header->placement != nullptr)
        return;
    leaves_of(n->left, out);
    leaves_of(n->right, out);
}

}  // namespace

// Drops leading blanks, shortens each later run to one blank and cuts at 34 characters. One
// trailing blank can remain: "1   -1  " becomes "1 -1 ". The result is never longer than the
// input, so it fits back in place.
void text_collapse_blanks(char* text)
{
    char out[OVERLAY_NAME_MAX + 1];
    int n = 0;
    bool blank = false;
    const char* p = text;
    while (*p == ' ')
        ++p;
    for (; *p != '\0' && n < OVERLAY_NAME_MAX; ++p) {
        if (*p == ' ') {
            if (!blank)
                out[n++] = ' ';
            blank = true;
            continue;
        }
        blank = false;
        out[n++] = *p;
    }
    out[n] = '\0';
    std::strcpy(text, out);
}

// Writes one string per group, in list order: HPGL.L1$ belongs to class 901, HPGL.L2$ to 902. Pen
// 1 with line type -1 gives "1   -1  ". An empty list still writes the count 0, which the layout
// needs.
void hpgl_attrs_write(zdoc_tag* doc, const zhpglgroup* groups)
{
    doc->in_use = 1;
    var_define(doc, "HPGL.");
    int n = 0;
    for (const zhpglgroup* g = groups; g != nullptr; g = g->next) {
        char name[32], text[16];
        std::snprintf(name, sizeof name, "HPGL.L%d$", ++n);
        std::snprintf(text, sizeof text, "%-4d%-4d", g->pen, g->line_type);
        var_set_string(doc, name, text);
    }
    var_set_real(doc, "HPGL.NATTR", static_cast<float>(n));
    msgcode_clear();
}

// Moves the sections of root into overlays of a new tree and empties root's remaining leaves into
// a last overlay. Root stays with the caller, who also owns the layout. The first letter of prefix
// must be the one the section names start with, as they are looked up by it.
void hpgl_layout_build(zdoc_tag* doc, zitemtree* root, int count, zitemtree** layout, const char* prefix)
{
    var_group_load_file(doc, "BLKLYOUT", "LAY.", "LAY.");
    var_group_load_file(doc, "BLKLYOUT", "TYPES.", "TYPES.");
    lay_unit_set(doc);
    layout_vars_reset(doc);
    // Handed out before the first possible failure, so that the caller can free the part already
    // built.
    zitemtree* lay = section_node_new("");
    *layout = lay;
    char name[64];
    std::snprintf(name, sizeof name, "%s.NATTR", prefix);
    if (!var_exists(doc, name)) {
        msgcode_set("UIVUND");
        return;
    }
    float nattr = 0.0f;
    var_get_real(doc, name, &nattr);
    // A count outside 1 to 999 is taken as 0; then the TEXT overlay is the only one and takes over
    // what root holds.
    const int n = nattr > 0.0f && nattr < 1000.0f ? static_cast<int>(nattr) : 0;
    int16_t s = 100;
    line_step_choose(100, 29900, n, 0, &s);
    msgcode_clear();
    if (s <= 0)
        s = 1;
    section_at(lay, "L1", s, 0);
    for (int k = 1; k <= n + 1; ++k) {
        char sect[LAYER_NAME_LEN];
        layout_overlay_section_name(k, sect);
        zitemtree* o = section_at(lay, sect, (k + 1) * s, 0);
        section_at(o, "U1", 100, 0);
        char var[64];
        std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.", k);
        var_define(doc, var);
        std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.NAME$", k);
        if (k <= n) {
            char text[4097] = "";
            char attr[64];
            std::snprintf(attr, sizeof attr, "%s.L%d$", prefix, k);
            var_get_string(doc, attr, text);
            text_collapse_blanks(text);
            var_set_string(doc, var, text);
        } else {
            var_set_string(doc, var, "TEXT");
        }
        std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.ON", k);
        var_set_real(doc, var, 1.0f);
        msgcode_clear();
    }
    var_set_real(doc, "OLAY.SHT1.N", static_cast<float>(n + 1));
    msgcode_clear();
    for (int k = 1; k <= n; ++k) {
        std::vector<zitemtree*> mine;
        // An attribute can own several sections, since the reader opens a new one at each change
        // of pen: pens 1, 2, 1 give H1, H2, H3, and overlay 1 takes H1 and H3.
        for (int h = 1; h <= count; ++h) {
            char hn[16];
            std::snprintf(hn, sizeof hn, "%c%d", prefix[0], h);
            zitemtree* sec = child_named(root, hn);
            if (sec != nullptr && sec->header != nullptr && sec->header->sclass == 900 + k)
                mine.push_back(sec);
        }
        msgcode_clear();
        if (mine.empty())
            continue;
        int16_t t = 100;
        line_step_choose(100, 29900, static_cast<int>(mine.size()), 0, &t);
        if (t <= 0)
            t = 1;
        char sect[LAYER_NAME_LEN];
        layout_overlay_section_name(k, sect);
        zitemtree* o = child_named(lay, sect);
        zitemtree* u1 = o != nullptr ? child_named(o, "U1") : nullptr;
        int line = t;
        for (zitemtree* sec : mine) {
            if (u1 == nullptr)
                break;
            std::vector<zitemtree*> leaves;
            leaves_of(sec, &leaves);
            // Only lines and curves take the overlay's rule type; in a text the same field carries
            // the font code.
            for (zitemtree* l : leaves)
                if (l->item != nullptr && (l->item->kind == TLINE || l->item->kind == TBEZIER))
                    l->item->type = overlay_rule_type(k);
            // The section has to leave root before it joins U1, and takes its new line number in
            // between.
            itemtree_unlink(sec);
            sec->first = sec->last = static_cast<int16_t>(line);
            itemtree_insert(sec, u1);
            line += t;
        }
        msgcode_clear();
    }
    char sect[LAYER_NAME_LEN];
    layout_overlay_section_name(n + 1, sect);
    zitemtree* o = child_named(lay, sect);
    zitemtree* u1 = o != nullptr ? child_named(o, "U1") : nullptr;
    msgcode_clear();
    if (u1 == nullptr)
        return;
    std::vector<zitemtree*> rest;
    // Collected first, because the loop below takes the tree apart. The sections moved above are
    // no longer under root.
    leaves_of(root, &rest);
    int line = 0;
    for (zitemtree* l : rest) {
        itemtree_unlink(l);
        zitem* it = l->item;
        // The item is detached so that freeing the leaf does not take it along.
        l->item = nullptr;
        itemtree_node_free(&l);
        if (it == nullptr)
            continue;
        // Markers, masks, empty items and whatever comes after the last possible line are dropped;
        // the others are numbered 1, 2, 3 and so on.
        if (it->kind == TSECTION || it->kind == TMASK || it->kind == TNULL || line >= LINE_LAST) {
            item_free(&it);
            continue;
        }
        it->line = static_cast<int16_t>(++line);
        itemtree_insert_item(doc, &it, u1);
    }
}

// Replaces the document's tree by the imported plot. If reading fails, both lists are freed and
// the old tree stays as it was.
void hpgl_import(zdoc_tag* doc, const iofnptrs* fns, bool flat, bool arrange)
{
    if (doc == nullptr)
        return;
    zitem* elements = nullptr;
    zhpglgroup* groups = nullptr;
    hpgl_read(doc, fns, &elements, &groups);
    if (!msgcode_ok()) {
        itemlist_free(&elements);
        hpgl_groups_free(&groups);
        return;
    }
    zitemtree* root = section_node_new("");
    zitemtree* current = nullptr;
    int n = 0;
    int line = 0;
    for (zitem* it = elements; it != nullptr;) {
        // The successor is saved and the link cut, because the item is then either freed or handed
        // to the tree.
        zitem* next = it->link;
        it->link = nullptr;
        if (it->kind == TSECTION) {
            char name[16];
            std::snprintf(name, sizeof name, "H%-9d", ++n);
            // Line and class are read before the marker is freed; the new section takes them over.
            const int at = it->line;
            const int cls = it->type;
            item_free(&it);
            current = itemtree_node_new();
            section_name_insert(current, name, at, root);
            current->header->sclass = static_cast<int16_t>(cls);
            line = 0;
        } else if (current != nullptr && line + 100 <= LINE_LAST) {
            line += 100;
            it->line = static_cast<int16_t>(line);
            itemtree_insert_item(doc, &it, current);
        } else {
            // Reached by items ahead of any marker and by those past a section's last line.
            item_free(&it);
        }
        it = next;
    }
    hpgl_attrs_write(doc, groups);
    if (arrange) {
        if (flat) {
            // Flat keeps the sections where they are and only changes line types, with 900 as the
            // base of the classes.
            overlay_lines_set_type(doc, root, 900);
        } else {
            zitemtree* layout = nullptr;
            hpgl_layout_build(doc, root, n, &layout, "HPGL");
            if (msgcode_ok()) {
                // By now the wanted items have moved to the layout, so only the emptied sections
                // go.
                itemtree_free(&root);
                root = layout;
            } else {
                // Without the attribute count the plot stays as it was read.
                itemtree_free(&layout);
            }
        }
    }
    hpgl_groups_free(&groups);
    if (doc->root != nullptr)
        itemtree_free(&doc->root);
    doc->root = root;
    doc->import_kind = WSFMT_HPGL;
    // Both positions may still refer to the tree just freed, so they are set to the new root.
    itemref_init(doc, root, &doc->pos);
    itemref_init(doc, root, &doc->pos2);
}
