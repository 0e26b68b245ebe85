// The design outline for folding. Cut-like lines of the section are chained
// into closed loops at 0.005; an item lies on the outline when its middle
// point lies on a loop item; fold lines and cut lines on the outline bound
// the faces of the folded design.

#include "kernel/fold3d/design_outline.h"

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/locate.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/model/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section_build.h"
#include "kernel/model/item_tree.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/runtime/zstate.h"

namespace {

constexpr float TINY = 0.005f;
constexpr int16_t USER_FIRST = 41;
constexpr int16_t USER_LAST = 79;
constexpr int16_t TYPE_NO_ENTRY = 13;

bool is_user(int16_t t)
{
    return t >= USER_FIRST && t <= USER_LAST;
}

}  // namespace

zoutlineregions::~zoutlineregions()
{
    for (zitemtree*& t : regions)
        itemtree_free(&t);
}

void outline_regions_prepare(zdoc_tag* doc, const zcontour* loops, zoutlineregions* out)
{
    out->loops = loops;
    for (const zcontour* c = loops; c; c = c->next) {
        zitemtree* t = nullptr;
        if (c->items)
            section_build(doc, itemlist_copy(c->items), 0, &t);
        out->regions.push_back(t);
    }
}

namespace {

// True when the point lies inside one of the loops (not on it).
bool inside_loops(const zoutlineregions& o, zcoord_tag p)
{
    size_t i = 0;
    for (const zcontour* c = o.loops; c; c = c->next, i++) {
        zitemtree* t = i < o.regions.size() ? o.regions[i] : nullptr;
        if (!t || p.x < c->box.xmin - TINY || p.x > c->box.xmax + TINY || p.y < c->box.ymin - TINY ||
            p.y > c->box.ymax + TINY)
            continue;
        if (itemtree_locate_point_tol(&p, t, TINY) == LOCATE_INSIDE)
            return true;
    }
    return false;
}

}  // namespace

int16_t item_outline_class(const zoutlineregions& o, const zitem* item)
{
    if (!o.loops || !item)
        return OUTLINE_CLASS_INSIDE;
    if (item_on_loops(o.loops, item))
        return OUTLINE_CLASS_ON;
    zcoord_tag mid{};
    item_mid_point(item, &mid);
    if (inside_loops(o, mid))
        return OUTLINE_CLASS_INSIDE;
    if (inside_loops(o, item_start_point_val(item)) || inside_loops(o, item_end_point_val(item)))
        return OUTLINE_CLASS_PARTLY;
    return OUTLINE_CLASS_OUTSIDE;
}

uint8_t ruletype_is_cut(zdoc_tag* doc, int16_t type)
{
    if (type == 1)
        return 1;
    if (!is_user(type) || !doc)
        return 0;
    const zruletype* rt = rule_type_find(doc, type);
    return rt && (rt->gentp == 1 || rt->kind == RTK_SIDE_BEVEL || rt->kind == RTK_EDGE_BAND) ? 1 : 0;
}

zitem* cut_lines_collect(zdoc_tag* doc, zitemtree* section, const ztransform_tag& transform, const zseldata* filter,
                         zrefset* set, uint8_t* foreign)
{
    *foreign = 0;
    if (!doc || !section)
        return nullptr;
    zseldata f;
    filter_init(&f);
    if (filter)
        filter_copy(filter, &f);
    zitemref ref{};
    itemref_init(doc, section, &ref);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, &f, set, 1, transform, nullptr, set ? 3 : 0, &s);
    zitem* out = nullptr;
    zitem* tail = nullptr;
    zitem* it = nullptr;
    while (s && proc_scan_next(&s, &it)) {
        if (!it)
            continue;
        it->link = nullptr;
        if ((it->kind == TLINE || it->kind == TBEZIER) && ruletype_is_cut(doc, it->type)) {
            itemlist_append_tail(it, &out, &tail);
            continue;
        }
        bool other = it->kind != TNULL && it->kind != TSECTION && it->kind != TLINE && it->kind != TBEZIER;
        item_free(&it);
        if (other) {
            *foreign = 1;
            if (set)
                break;
        }
    }
    if (s)
        scan_end(&s);
    filter_reset(&f);
    msgcode_clear();
    return out;
}

uint8_t item_on_loops(const zcontour* loops, const zitem* item)
{
    zsize_tag box;
    item_extent(const_cast<zitem*>(item), &box);
    box.xmin -= TINY;
    box.xmax += TINY;
    box.ymin -= TINY;
    box.ymax += TINY;
    zcoord_tag mid{};
    item_mid_point(item, &mid);
    for (const zcontour* c = loops; c; c = c->next) {
        if (!extent_overlap(&c->box, &box))
            continue;
        float best = 1e30f;
        for (const zitem* it = c->items; it; it = it->link) {
            zcoord_tag foot;
            float along = 0, d = 0;
            item_nearest_point(&mid, it, &foot, &along, &d);
            best = d < best ? d : best;
        }
        if (best <= TINY)
            return 1;
    }
    return 0;
}

uint8_t design_outline_build(zdoc_tag* doc, zitemtree* section, const ztransform_tag& transform,
                             const zseldata* filter, zrefset* set, zcontour** loops)
{
    if (loops)
        *loops = nullptr;
    if (!doc || doc->kind == DOC_LAYOUT)
        return 0;
    uint8_t foreign = 0;
    zitem* lines = cut_lines_collect(doc, section, transform, filter, set, &foreign);
    if (set && foreign) {
        itemlist_free(&lines);
        return 0;
    }
    zitem* referenced = nullptr;
    if (set) {
        referenced = lines;
        lines = cut_lines_collect(doc, section, transform, filter, nullptr, &foreign);
    }
    itemlist_fill_type_pointage(lines, 1, 0);
    zcontour* found = chain_follow(doc, lines, CHAIN_SAME_ATTRS, 0.0f, TINY);
    // Only closed chains are loops.
    zcontour* closed = nullptr;
    while (found) {
        zcontour* c = found;
        found = contourlist_unlink(c, &found);
        zcoord_tag s{}, e{};
        if (c->items)
            chain_end_points(c->items, &s, &e);
        if (c->items && point_dist(s.x, s.y, e.x, e.y) <= TINY) {
            contourlist_append(c, &closed);
        } else {
            itemlist_free(&c->items);
            contour_release(&c);
        }
    }
    uint8_t result = closed ? 1 : 0;
    for (const zitem* it = referenced; it && result; it = it->link)
        if (!item_on_loops(closed, it))
            result = 0;
    itemlist_free(&referenced);
    if (loops && result)
        *loops = closed;
    else
        contourlist_free(&closed);
    return result;
}

uint8_t line_bounds_faces(zdoc_tag* doc, const zcontour* loops, const zitem* item, int16_t* type,
                          const zruletype** entry)
{
    *type = 0;
    *entry = nullptr;
    if (!item || (item->kind != TLINE && item->kind != TBEZIER))
        return 0;
    int16_t t = item->type;
    const zruletype* rt = nullptr;
    if (is_user(t)) {
        rt = doc ? rule_type_find(doc, t) : nullptr;
        t = rt ? rt->gentp : TYPE_NO_ENTRY;
    }
    *type = t;
    *entry = rt;
    if (ruletype_is_fold(t))
        return 1;
    if (rt && rt->kind >= 1 && rt->kind <= 9)
        return 1;
    return t == 1 && item_on_loops(loops, item) ? 1 : 0;
}
