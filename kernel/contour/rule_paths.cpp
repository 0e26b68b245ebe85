// Rule paths with holes and lead-ins: chains followed from the gathered
// rules, classed by length, holes placed (shared where chains meet), lead-ins
// for short chains, travel order, hole circles, and the checks on holes too
// close together.

#include "kernel/contour/rule_paths.h"

#include <cmath>
#include <vector>

#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/output/output_paths.h"
#include "kernel/ruletypes/bridge_pattern.h"

namespace {

constexpr int16_t leadin_type = 173;
constexpr float hole_clearance = 4.605f;

// Contour states.
constexpr int16_t HOLE_NONE = 0;
constexpr int16_t HOLE_START = 1;
constexpr int16_t HOLE_END = 2;
constexpr int16_t LEADIN_START = 7;
constexpr int16_t LEADIN_END = 8;
constexpr int16_t HOLE_SHARED = -1;

struct ruleruns {
    const zrulepathlimits* limits;
    zcontour* longs = nullptr;
    zcontour* shorts = nullptr;
    zcodegroups* groups;
};

zcoord_tag chain_start(const zcontour* c) { return item_start_point_val(c->items); }
zcoord_tag chain_end(const zcontour* c)
{
    const zitem* it = c->items;
    while (it->link != nullptr)
        it = it->link;
    return item_end_point_val(it);
}

bool boxes_overlap(const zsize_tag& a, const zsize_tag& b)
{
    return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

void hole_share(zcontour* c, zcontour* d)
{
    if (c->value > d->value) {
        d->value = c->value;
        d->code = c->code;
    }
    c->point = d->point;
    c->state = HOLE_SHARED;
}

// The first contour before c (any when c is not in the list) with a hole at
// one of c's ends; c then shares it.
zcontour* contour_share_hole(zcontour* c, zcontour* list)
{
    const zcoord_tag s = chain_start(c), e = chain_end(c);
    for (zcontour* d = list; d != nullptr && d != c; d = d->next) {
        if (d->state > 0 && boxes_overlap(d->box, c->box) && (point_same(&d->point, &s) || point_same(&d->point, &e))) {
            hole_share(c, d);
            return d;
        }
    }
    return nullptr;
}

int ends_at(const zcoord_tag& p, const zcontour* list)
{
    int n = 0;
    for (const zcontour* d = list; d != nullptr; d = d->next) {
        const zcoord_tag s = chain_start(d), e = chain_end(d);
        n += point_same(&s, &p) ? 1 : 0;
        n += point_same(&e, &p) ? 1 : 0;
    }
    return n;
}

bool point_joins_two_ends(const zcoord_tag& p, const ruleruns& r)
{
    return ends_at(p, r.longs) + ends_at(p, r.shorts) == 2;
}

float contour_point_distance(const zcontour* d, const zcoord_tag& p)
{
    float best = 1e10f;
    for (const zitem* it = d->items; it != nullptr; it = it->link) {
        if (it->kind != TLINE)
            continue;
        const zgeomline_tag& s = item_as_line(it)->seg;
        zcoord_tag foot;
        float along = 0.0f, off = 0.0f;
        seg_project_point(&s, &p, &foot, &along, &off);
        float dist;
        if (along < 0.0f)
            dist = point_dist(p.x, p.y, s.start.x, s.start.y);
        else if (along > s.length)
            dist = point_dist(p.x, p.y, s.end.x, s.end.y);
        else
            dist = std::fabs(off);
        best = std::min(best, dist);
    }
    return best;
}

// The contour near the point that answers for it, and the count of chains
// without a hole elsewhere ending there.
const zcontour* contour_near_point_count(const zcoord_tag& p, float x, const zcontour* list, const zcontour* self,
                                         int* count)
{
    *count = 0;
    const zcontour* best = nullptr;
    float best_d = 1e10f;
    const zsize_tag sq{p.x - x, p.x + x, p.y - x, p.y + x};
    for (const zcontour* d = list; d != nullptr; d = d->next) {
        if (d == self || !boxes_overlap(d->box, sq))
            continue;
        const zcoord_tag s = chain_start(d), e = chain_end(d);
        if (d->lclass > 0 && (point_same(&s, &p) || point_same(&e, &p))) {
            if (d->state < 1 || point_same(&d->point, &p)) {
                ++*count;
                continue;
            }
            if (best_d > 0.0f) {
                best = d;
                best_d = 0.0f;
            }
            continue;
        }
        const float dist = contour_point_distance(d, p);
        if (dist < best_d) {
            best_d = dist;
            best = d;
        }
    }
    return best_d <= x ? best : nullptr;
}

void set_hole(zcontour* c, int16_t state)
{
    c->state = state;
    c->point = state == HOLE_START ? chain_start(c) : chain_end(c);
}

void contour_choose_hole_end(zcontour* c, ruleruns& r)
{
    if (c->lclass == 0 || contour_share_hole(c, r.shorts) != nullptr)
        return;
    const float x = 0.7f * c->value;
    const zcoord_tag s = chain_start(c), e = chain_end(c);
    int ns = 0, ne = 0;
    const zcontour* q = contour_near_point_count(s, x, r.shorts, c, &ns);
    const zcontour* rr = contour_near_point_count(e, x, r.shorts, c, &ne);
    if (q != nullptr && rr != nullptr)
        return;
    if (q != nullptr) {
        set_hole(c, HOLE_END);
        return;
    }
    if (rr != nullptr) {
        set_hole(c, HOLE_START);
        return;
    }
    if (r.limits->flag == 0) {
        if (point_joins_two_ends(s, r)) {
            set_hole(c, HOLE_END);
            return;
        }
        if (point_joins_two_ends(e, r)) {
            set_hole(c, HOLE_START);
            return;
        }
    }
    if (ne < ns) {
        set_hole(c, HOLE_START);
    } else if (ns < ne) {
        set_hole(c, HOLE_END);
    } else {
        contour_near_point_count(s, x, r.longs, c, &ns);
        contour_near_point_count(e, x, r.longs, c, &ne);
        set_hole(c, ns < ne ? HOLE_END : HOLE_START);
    }
}

// Inner hole candidates: the joints between the longest neighbours, then
// points along the longest item.
zcoord_tag contour_hole_candidate(const zcontour* c, int16_t state)
{
    struct joint {
        float rank;
        zcoord_tag p;
    };
    std::vector<joint> joints;
    const zitem* longest = c->items;
    for (const zitem* it = c->items; it != nullptr; it = it->link) {
        if (item_length(it) > item_length(longest))
            longest = it;
        if (it->link != nullptr)
            joints.push_back({std::min(item_length(it), item_length(it->link)), item_end_point_val(it)});
    }
    std::vector<zcoord_tag> places;
    for (int k = 0; k < 3 && !joints.empty(); ++k) {
        size_t best = 0;
        for (size_t i = 1; i < joints.size(); ++i)
            if (joints[i].rank > joints[best].rank)
                best = i;
        places.push_back(joints[best].p);
        joints.erase(joints.begin() + static_cast<long>(best));
    }
    const float fractions[3] = {0.5f, 0.25f, 0.75f};
    for (int k = 0; places.size() < 3; ++k) {
        zcoord_tag p = item_start_point_val(longest);
        if (longest->kind == TLINE) {
            const zgeomline_tag& s = item_as_line(longest)->seg;
            seg_point_at(&s, fractions[k] * s.length, &p);
        }
        places.push_back(p);
    }
    return places[static_cast<size_t>(state - 3)];
}

void contour_place_hole(zcontour* c, ruleruns& r)
{
    if (c->lclass != 3 && (contour_share_hole(c, r.shorts) != nullptr || contour_share_hole(c, r.longs) != nullptr))
        return;
    for (int16_t state = HOLE_START; state <= 5; ++state) {
        const zcoord_tag p = state == HOLE_START ? chain_start(c)
                             : state == HOLE_END ? chain_end(c)
                                                 : contour_hole_candidate(c, state);
        int n = 0;
        const zcontour* near = contour_near_point_count(p, 0.7f * c->value, r.shorts, c, &n);
        if (near != nullptr && near->state > 0 && point_same(&near->point, &p)) {
            hole_share(c, const_cast<zcontour*>(near));
            return;
        }
        if (state == 5 || (near == nullptr && state >= 3) ||
            (near == nullptr && (r.limits->flag != 0 || !point_joins_two_ends(p, r)))) {
            c->state = state;
            c->point = p;
            return;
        }
    }
}

void contour_merge_end_hole(zcontour* c, ruleruns& r)
{
    if ((c->state != HOLE_START && c->state != HOLE_END) || c->lclass == 3)
        return;
    for (const zcontour* d = r.longs; d != nullptr; d = d->next)
        if (d->state == HOLE_SHARED && point_same(&d->point, &c->point))
            return;
    const zcoord_tag other = c->state == HOLE_START ? chain_end(c) : chain_start(c);
    for (zcontour* d = c->next; d != nullptr; d = d->next) {
        if (d->state > 0 && point_same(&d->point, &other)) {
            hole_share(c, d);
            return;
        }
    }
}

float lists_clearance(const zcoord_tag& p, const ruleruns& r)
{
    float d = 1e10f;
    contourlist_point_distance(r.longs, 1e10f, &p, &d);
    contourlist_point_distance(r.shorts, 1e10f, &p, &d);
    return d;
}

void contour_leadin(zcontour* c, float step, ruleruns& r)
{
    const float h = 0.5f * c->value;
    const float need = 0.5f * step + h;
    float cs = 0.0f, ce = 0.0f;
    zcoord_tag p{}, q{};
    bool room = false;
    for (int k = 1; k <= 3; ++k) {
        const float d = h + k * step;
        const zitem* first = c->items;
        const zitem* last = first;
        while (last->link != nullptr)
            last = last->link;
        zcoord_tag ds, de;
        seg_start_dir(&item_as_line(first)->seg, &ds);
        seg_end_dir(&item_as_line(last)->seg, &de);
        const zcoord_tag s = chain_start(c), e = chain_end(c);
        p = zcoord_tag{s.x - d * ds.x, s.y - d * ds.y};
        q = zcoord_tag{e.x + d * de.x, e.y + d * de.y};
        cs = lists_clearance(p, r);
        ce = lists_clearance(q, r);
        if (!(cs <= need && ce <= need)) {
            room = true;
            break;
        }
        if (k == 3)
            room = cs > h + step / 5.0f || ce > h + step / 5.0f;
    }
    if (cs > ce - geom_tol) {
        c->state = LEADIN_START;
        c->point = p;
    } else {
        c->state = LEADIN_END;
        c->point = q;
        chain_reverse(&c->items);
    }
    const zcoord_tag s = chain_start(c);
    zitem* lead = item_copy(c->items);
    lead->link = nullptr;
    item_bridge_pattern_set(nullptr, lead);
    seg_set_line(&item_as_line(lead)->seg, &c->point, &s);
    c->ref_item = lead;
    if (!room) {
        zitem* report = item_copy(lead);
        report->link = nullptr;
        codegroups_add_chain(RULEPATH_LEADIN_CROWDED, report, r.groups);
    }
}

void shortpaths_insert_by_travel(zcontour** shorts, zcontour** longs)
{
    while (*shorts != nullptr) {
        zcontour* s = *shorts;
        *shorts = s->next;
        s->next = nullptr;
        const zcoord_tag ss = chain_start(s), se = chain_end(s);
        zcontour* best = nullptr;
        float best_cost = 1e30f;
        for (zcontour* l = *longs; l != nullptr; l = l->next) {
            if (l->type != s->type)
                continue;
            const zcoord_tag le = chain_end(l);
            const float to = point_dist(le.x, le.y, ss.x, ss.y);
            float cost = 2.0f * to;
            if (l->next != nullptr) {
                const zcoord_tag ns = chain_start(l->next);
                cost = to + point_dist(se.x, se.y, ns.x, ns.y);
            }
            if (cost < best_cost) {
                best_cost = cost;
                best = l;
            }
        }
        if (best != nullptr) {
            s->next = best->next;
            best->next = s;
        } else {
            contourlist_append(s, longs);
        }
    }
}

zitemtree* first_subsection_named(zitemtree* section, const char name[11])
{
    return section_find_named(name, 10, section);
}

void collect_circles(zitemtree* node, const zrulepathtype* table, int count, std::vector<const zitem*>* out)
{
    if (node == nullptr)
        return;
    if (node->item != nullptr) {
        const zitem* it = node->item;
        if (it->kind == TLINE && item_is_circle(it))
            for (int i = 0; i < count; ++i)
                if (table[i].code == it->type) {
                    out->push_back(it);
                    break;
                }
        return;
    }
    collect_circles(node->left, table, count, out);
    collect_circles(node->right, table, count, out);
}

}  // namespace

zoutpath* rulepaths_build(zdoc_tag* doc, const zruletool* tools, const zrulepathtype* table, int count,
                          const zrulepathlimits* limits, bool mode, zoutpath* extra, const zitem* items,
                          zoutpath** paths, zcodegroups* groups)
{
    (void)tools;
    (void)extra;
    (void)items;
    std::vector<zitem*> gathered(static_cast<size_t>(count), nullptr);
    zoutpath* others = nullptr;
    while (*paths != nullptr) {
        zoutpath* p = *paths;
        *paths = p->next;
        p->next = nullptr;
        int entry = -1;
        const zitem* first = p->chain;
        if (first != nullptr && item_is_curve(first))
            for (int i = 0; i < count && entry < 0; ++i)
                if (table[i].type == first->type)
                    entry = i;
        if (entry < 0) {
            outpathlist_append(p, &others);
            continue;
        }
        for (zitem* it = p->chain; it != nullptr; it = it->link) {
            it->subtype = static_cast<uint8_t>(p->tool & 0xff);
            it->pointage = p->zero_pointage ? 0 : 1;
        }
        itemlist_concat(p->chain, &gathered[static_cast<size_t>(entry)]);
        p->chain = nullptr;
        outpath_release(&p);
    }
    ruleruns r;
    r.limits = limits;
    r.groups = groups;
    for (int i = 0; i < count; ++i) {
        if (gathered[static_cast<size_t>(i)] == nullptr)
            continue;
        const zrulepathtype& t = table[i];
        zcontour* got = chain_follow(doc, gathered[static_cast<size_t>(i)], CHAIN_SAME_ATTRS_BEND,
                                     t.angle * 0.01745329f, 0.0254f);
        while (got != nullptr) {
            zcontour* c = got;
            got = c->next;
            c->next = nullptr;
            c->type = t.type;
            c->code = t.code;
            c->value = t.value;
            c->ref_item = nullptr;
            c->state = HOLE_NONE;
            const float l = itemlist_length(c->items);
            const float w = 0.5f * t.value + l;
            if (w < limits->short_limit + geom_tol)
                c->lclass = c->items->pointage == 0 ? 1 : 0;
            else if (w < limits->medium_limit + geom_tol)
                c->lclass = 1;
            else
                c->lclass = limits->long_limit <= l + t.value ? 3 : 2;
            contourlist_append(c, c->lclass >= 2 ? &r.longs : &r.shorts);
        }
    }
    for (zcontour* c = r.shorts; c != nullptr; c = c->next)
        contour_choose_hole_end(c, r);
    for (zcontour* c = r.shorts; c != nullptr; c = c->next) {
        if (c->state != HOLE_NONE)
            continue;
        if (c->items->pointage != 0)
            contour_leadin(c, limits->leadin_step, r);
        else
            codegroups_add_chain(RULEPATH_NO_LEADIN, itemlist_copy(c->items), groups);
    }
    for (zcontour* c = r.longs; c != nullptr; c = c->next)
        if (c->state == HOLE_NONE)
            contour_place_hole(c, r);
    for (zcontour* c = r.longs; c != nullptr; c = c->next)
        contour_merge_end_hole(c, r);
    shortpaths_insert_by_travel(&r.shorts, &r.longs);

    std::vector<zitem*> circles(static_cast<size_t>(count), nullptr);
    for (zcontour* c = r.longs; c != nullptr; c = c->next) {
        if (c->state != HOLE_NONE) {
            const zcoord_tag s = chain_start(c), e = chain_end(c);
            if (point_dist(e.x, e.y, c->point.x, c->point.y) < point_dist(s.x, s.y, c->point.x, c->point.y))
                chain_reverse(&c->items);
        }
        if (c->state >= LEADIN_START && c->ref_item != nullptr) {
            zitem* lead = c->ref_item;
            c->ref_item = nullptr;
            lead->type = leadin_type;
            lead->link = c->items;
            c->items = lead;
        }
        if (c->state >= 1) {
            int entry = 0;
            for (int i = 0; i < count; ++i)
                if (table[i].code == c->code)
                    entry = i;
            bool present = false;
            for (const zitem* k = circles[static_cast<size_t>(entry)]; k != nullptr && !present; k = k->link)
                present = point_same(&item_as_line(k)->seg.centre, &c->point);
            if (!present)
                itemlist_concat(item_new_circle(c->code, c->point.x, c->point.y, c->value),
                                &circles[static_cast<size_t>(entry)]);
        }
    }
    zoutpath* result = nullptr;
    if (mode) {
        for (int i = 0; i < count; ++i) {
            zitem* list = circles[static_cast<size_t>(i)];
            while (list != nullptr) {
                zitem* one = list;
                list = one->link;
                one->link = nullptr;
                zoutpath* p = outpath_from_chain(one);
                p->tool = table[i].kind;
                p->zero_pointage = 1;
                outpathlist_append(p, &result);
            }
        }
    } else {
        zitem* all = nullptr;
        for (int i = 0; i < count; ++i)
            itemlist_concat(circles[static_cast<size_t>(i)], &all);
        if (all != nullptr)
            outpathlist_append(outpath_from_chain(all), &result);
    }
    if (others != nullptr)
        outpathlist_append(others, &result);
    while (r.longs != nullptr) {
        zcontour* c = r.longs;
        r.longs = c->next;
        c->next = nullptr;
        zoutpath* p = outpath_from_chain(c->items);
        p->tool = c->items != nullptr ? c->items->subtype : 0;
        p->zero_pointage = mode ? 1 : 0;
        outpathlist_append(p, &result);
        c->items = nullptr;
        contour_release(&c);
    }
    outpathlist_sort_by_tool(&result);
    *paths = result;
    return result;
}

void leadins_take_rule_type(zitemtree* tree)
{
    if (tree == nullptr)
        return;
    zitem* list = nullptr;
    bool has_sections = false;
    // Sub-sections are walked first; a section without any gets the fix.
    std::vector<zitemtree*> stack{tree};
    while (!stack.empty()) {
        zitemtree* n = stack.back();
        stack.pop_back();
        if (n != tree && n->header != nullptr) {
            has_sections = true;
            leadins_take_rule_type(n);
            continue;
        }
        if (n->item == nullptr) {
            if (n->right != nullptr)
                stack.push_back(n->right);
            if (n->left != nullptr)
                stack.push_back(n->left);
        }
    }
    if (has_sections)
        return;
    section_item_list(tree, &list);
    if (list != nullptr && list->kind == TLINE && list->type == leadin_type && list->link != nullptr)
        list->type = list->link->type;
}

void splitholes_mark_close(zitemtree* section, const zrulepathtype* table, int count, zcodegroups* groups)
{
    char name[11];
    for (int k = 1;; ++k) {
        split_section_name(k, name);
        zitemtree* split = first_subsection_named(section, name);
        if (split == nullptr && k > 1)
            break;
        if (split == nullptr)
            split = section;
        std::vector<const zitem*> circles;
        collect_circles(split, table, count, &circles);
        for (const zitem* a : circles) {
            const zcoord_tag ca = item_as_line(a)->seg.centre;
            for (const zitem* b : circles) {
                if (a == b)
                    continue;
                const zcoord_tag cb = item_as_line(b)->seg.centre;
                if (point_dist(ca.x, ca.y, cb.x, cb.y) < hole_clearance) {
                    zitem* report = nullptr;
                    itemlist_add_line(&report, 0, &ca, &cb);
                    codegroups_add_chain(RULEPATH_HOLES_CLOSE, report, groups);
                }
            }
        }
        if (split == section)
            break;
    }
}
