// Small geometric and record operations of the layout code.

#include "kernel/layout/layout_geometry.h"

#include <cmath>
#include <cstring>

#include <cstdio>

#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/lang/text_routines.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/item.h"
#include "kernel/model/textchain.h"

void arcs_to_chords(float e, zitem** list)
{
    for (zitem* it = list ? *list : nullptr; it; it = it->link) {
        if (it->kind != TLINE) continue;
        zgeomline_tag& s = item_as_line(it)->seg;
        if (s.radius <= 0.0f) continue;
        double r = s.radius;
        double x = 1.0 - e / r;
        int n = 1;
        if (x > 0.0) n = static_cast<int>(std::fabs(s.sweep) / (2.0 * std::acos(x)) + 0.95);
        if (n < 1) n = 1;
        zcoord_tag centre = s.centre;
        zcoord_tag end = s.end;
        double step = static_cast<double>(s.sweep) / n;
        double vx = s.start.x - centre.x;
        double vy = s.start.y - centre.y;
        s.radius = -1.0f;
        s.sweep = 0.0f;
        zitem* cur = it;
        for (int k = 1; k < n; ++k) {
            double c = std::cos(step * k);
            double sn = std::sin(step * k);
            zcoord_tag p{static_cast<float>(centre.x + vx * c - vy * sn), static_cast<float>(centre.y + vx * sn + vy * c)};
            zgeomline_tag& cs = item_as_line(cur)->seg;
            cs.end = p;
            cs.length = std::hypot(cs.end.x - cs.start.x, cs.end.y - cs.start.y);
            zitem* next = item_copy(cur);
            zgeomline_tag& ns = item_as_line(next)->seg;
            ns.start = p;
            next->link = cur->link;
            cur->link = next;
            cur = next;
        }
        zgeomline_tag& ls = item_as_line(cur)->seg;
        ls.end = end;
        ls.length = std::hypot(ls.end.x - ls.start.x, ls.end.y - ls.start.y);
        it = cur;
    }
}

void costcentre_copy(const zcostcentre* src, zcostcentre* dst)
{
    dst->type = src->type;
    dst->used = src->used;
    std::memcpy(dst->name, src->name, COSTCENTRE_NAME_LEN);
    std::memcpy(dst->short_name, src->short_name, COSTCENTRE_SHORT_LEN);
    textblk_free(&dst->description);
    dst->description = textblk_copy(src->description);
    dst->sub_index = 0;
    dst->value = src->short_name[0] ? src->value : 0.0f;
    for (int r = 0; r < COSTCENTRE_RATES; ++r) {
        textblk_free(&dst->rates[r].text);
        dst->rates[r].text = textblk_copy(src->rates[r].text);
        dst->rates[r].value = src->rates[r].value;
        dst->rates[r].run_dependent = src->rates[r].run_dependent;
    }
}


namespace {
zitemtree* child_or_new(zdoc_tag* doc, zitemtree* parent, const char* name)
{
    (void)doc;
    char want[SECTION_NAME_LEN + 1];
    str_copy_pad(want, name, SECTION_NAME_LEN, ' ');
    zitemtree* found = nullptr;
    section_entries_each(parent, [&](zitemtree* n) {
        if (n->header && std::memcmp(n->header->name, want, SECTION_NAME_LEN) == 0) {
            found = n;
            return false;
        }
        return true;
    });
    if (found) return found;
    zitemtree* node = itemtree_node_new();
    section_name_insert(node, name, section_last_line(parent) + 100, parent);
    return node;
}
}  // namespace

void strip_chains_to_sections(zdoc_tag* doc, zitem* list)
{
    if (!doc || !doc->root) {
        itemlist_free(&list);
        return;
    }
    zitemtree* strip = child_or_new(doc, doc->root, "STRIP");
    child_or_new(doc, strip, "GEOM");
    zitemtree* u1 = child_or_new(doc, strip, "U1");
    int b = section_last_line(u1);
    for (zitem* it = list; it; it = it->link)
        if (it->type == 1) it->type = 93;
    zcontour* chains = chain_follow(doc, list, CHAIN_ANY, 0.0f, 0.005f);
    for (zcontour* c = chains; c; c = c->next) {
        if (b + 10 > L1_LINE_LIMIT) break;
        b += 10;
        char name[SECTION_NAME_LEN + 1];
        std::snprintf(name, sizeof name, "AS%d", b / 10);
        zitemtree* s = itemtree_node_new();
        section_name_insert(s, name, b, u1);
        int count = 0;
        int line = 0;
        zitem* items = c->items;
        c->items = nullptr;
        while (items) {
            zitem* it = items;
            items = it->link;
            it->link = nullptr;
            line += 100;
            it->line = static_cast<int16_t>(line > L1_LINE_LIMIT ? L1_LINE_LIMIT : line);
            itemtree_insert_item(doc, &it, s);
            ++count;
        }
        if (count > 1) s->header->sclass = 1000;
    }
    contourlist_free(&chains);
}
