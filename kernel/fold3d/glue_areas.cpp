// Glue areas from the glue sections of a flat design. A glue section is a
// mating group (class 907) whose L entry holds the flap's lines; its outline
// is walked around those lines, or wrapped around their chains when they do
// not close, and a strip flap gets a mesh of four points per edge vertex.

#include "kernel/fold3d/glue_areas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/contour/chain_follow.h"
#include "kernel/contour/chain_pieces.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/locate.h"
#include "kernel/contour/path_follow.h"
#include "kernel/contour/section_region.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/fold/fold_vars.h"
#include "kernel/draw/drag_construct.h"
#include "kernel/draw/mate.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_labels.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/contour/congruent.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"

namespace {

constexpr int GLUE_SECTION_CLASS = 907;
constexpr int GLUE_ITEMS_LINE = 100;
constexpr size_t GLUE_LABEL_MAX = 300;
constexpr float GLUE_CHORD = 0.5f;

float dist_pp(zcoord_tag a, zcoord_tag b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

zitem* last_item(zitem* chain)
{
    while (chain && chain->link)
        chain = chain->link;
    return chain;
}

// The section classes searched for glue sections.
bool glue_search_class(int cls)
{
    return (cls >= 0 && cls <= 2) || (cls >= 6 && cls <= 17) || cls == 22 || cls == 23 || cls == 1000;
}

// Calls fn on every named sub-section of the section, in line order.
template <class F>
void section_children_each(zitemtree* node, F&& fn)
{
    for (zitemtree* c : {node->left, node->right}) {
        if (!c || c->kind < TREE_SECTIONS)
            continue;
        if (c->header)
            fn(c);
        else
            section_children_each(c, fn);
    }
}

// Where the walk stands: the design whose sections it walks (the flat
// design or one it places), the transform onto the board, and the path of
// the placing section ("" in the flat design itself).
struct zgluewalk {
    zdoc_tag* ws;
    zdoc_tag* doc;
    ztransform_tag xform;
    bool mapped;
    std::string outer;
};

zgluearea* glue_area_from_section(const zgluewalk& w, zitemtree* parent, zitemtree* glue)
{
    // A glue section is a label section with its W part (the width line).
    char name[FOLD_LABEL_NAME_MAX + 1];
    int16_t text_type = 0, text_font = 0;
    int32_t name_number = 1, side_number = 0, name_given = 0, side_given = 0, label_number = 0, w_value = 0;
    float width = 0;
    if (!fold_label_read(glue, name, &text_type, &text_font, &name_number, &side_number, &name_given, &side_given,
                         &width, &label_number, &w_value) ||
        !mate_sub_section(glue, 200))
        return nullptr;
    zitemtree* l = section_find_line(glue, GLUE_ITEMS_LINE);
    if (!l || !l->header)
        return nullptr;
    zitem* items = section_curve_list(l);
    if (!items)
        return nullptr;
    if (w.mapped)
        itemlist_transform(&w.xform, items);
    zitem* outline = glue_outline_build(w.ws, width, items);
    if (!outline) {
        itemlist_free(&items);
        return nullptr;
    }
    zgluearea* g = glue_area_new();
    glue_interior_point(items, outline, &g->interior_point);
    itemlist_arcs_to_lines_ex(&outline, 0.0f, GLUE_CHORD);
    itemlist_arcs_to_lines_ex(&items, 0.0f, GLUE_CHORD);
    g->outline = outline;
    g->items = items;
    std::strncpy(g->name, name, sizeof g->name - 1);
    g->kind = static_cast<int16_t>(name_number);
    g->side = static_cast<int16_t>(side_number);
    g->width = width;
    g->l_number = static_cast<int16_t>(label_number);
    g->w_code = w_value;
    // A drawn glue area has no partner yet: the whole rebuild of the fold
    // model pairs it with the area of its name on the other side, or with a
    // plain panel.
    g->pending = 1;
    char text[GLUE_LABEL_MAX];
    if (w.doc->root && fold_label_format_in(w.outer.c_str(), w.doc->root, parent, glue->first, text, sizeof text))
        g->labels = label_item(text);
    return g;
}

// Walks the glue sections below the section. At the flat design's root a
// filter of line ranges (the print item's overlay and the mate sections)
// names the sections entered; placed designs are walked under their
// placement.
void glue_sections_walk(const zgluewalk& w, zitemtree* section, const zseldata* top, zgluearea** chain)
{
    section_children_each(section, [&](zitemtree* c) {
        if (top && filter_find_key(top, CK_LINES) && !filter_has_int_range(top, CK_LINES, c->first))
            return;
        const int cls = c->header->sclass;
        if (cls == GLUE_SECTION_CLASS) {
            if (zgluearea* g = glue_area_from_section(w, section, c))
                glue_area_append(g, chain);
        } else if (!glue_search_class(cls)) {
            return;
        } else if (c->kind != TREE_PLACED) {
            glue_sections_walk(w, c, nullptr, chain);
        } else if (c->header->placement && c->header->placement->doc && c->header->placement->doc->root &&
                   c->header->placement->doc != w.doc && w.outer.empty()) {
            // One level of placed designs: the path of the placing section
            // leads the labels of its glue sections.
            char path[GLUE_LABEL_MAX] = {};
            int len = 0;
            if (section_rel_path(w.doc->root, c, path, &len, static_cast<int>(sizeof path - 1)) < 0 || len < 0 ||
                static_cast<size_t>(len) >= sizeof path)
                return;
            path[len] = 0;
            zgluewalk inner = w;
            inner.doc = c->header->placement->doc;
            inner.outer = path[0] == ':' ? path + 1 : path;
            ztransform_tag t;
            xform_compose(c->header->placement->xform, w.xform, &t);
            inner.xform = t;
            inner.mapped = true;
            glue_sections_walk(inner, inner.doc->root, nullptr, chain);
        }
    });
}

// A closed chain's two extreme item starts: the one farthest from a point
// inside it, and the one farthest from that.
void chain_extremes(const zitem* chain, zcoord_tag* e1, zcoord_tag* e2)
{
    zcoord_tag ip{};
    chain_interior_point(chain, &ip);
    float best = -1;
    for (const zitem* it = chain; it; it = it->link) {
        zcoord_tag s = item_start_point_val(it);
        if (dist_pp(s, ip) > best) {
            best = dist_pp(s, ip);
            *e1 = s;
        }
    }
    best = -1;
    for (const zitem* it = chain; it; it = it->link) {
        zcoord_tag s = item_start_point_val(it);
        if (dist_pp(s, *e1) > best) {
            best = dist_pp(s, *e1);
            *e2 = s;
        }
    }
}

// The wrap of the points: from the point of greatest x heading up, always
// turning to the point that needs the least turn (above -0.5 radians), until
// the start comes back or a line repeats (the lines before it dropped).
zitem* points_wrap(const std::vector<zcoord_tag>& pts, int16_t type)
{
    if (pts.size() < 2)
        return nullptr;
    size_t start = 0;
    for (size_t k = 1; k < pts.size(); k++)
        if (pts[k].x > pts[start].x)
            start = k;
    std::vector<std::pair<size_t, size_t>> lines;
    float heading = geom_half_pi;
    size_t cur = start;
    for (size_t guard = 0; guard < 2 * pts.size() + 2; guard++) {
        size_t best = pts.size();
        double bt = 1e30;
        for (size_t k = 0; k < pts.size(); k++) {
            if (k == cur || dist_pp(pts[k], pts[cur]) <= geom_tol)
                continue;
            double t = std::atan2(pts[k].y - pts[cur].y, pts[k].x - pts[cur].x) - heading;
            while (t <= -geom_pi_d)
                t += geom_2pi_d;
            while (t > geom_pi_d)
                t -= geom_2pi_d;
            if (t > -0.5 && t < bt) {
                bt = t;
                best = k;
            }
        }
        if (best == pts.size())
            break;
        auto repeat = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::pair<size_t, size_t>& l) { return l.first == cur; });
        if (repeat != lines.end()) {
            lines.erase(lines.begin(), repeat);
            break;
        }
        lines.emplace_back(cur, best);
        heading = static_cast<float>(std::atan2(pts[best].y - pts[cur].y, pts[best].x - pts[cur].x));
        cur = best;
        if (cur == start)
            break;
    }
    zitem* out = nullptr;
    for (const auto& l : lines) {
        zitem* it = item_new_line(&pts[l.first], &pts[l.second]);
        it->type = type;
        itemlist_append(&out, it);
    }
    return out;
}

// The two extreme points of one chain and its items.
struct chainextremes {
    zcoord_tag e1, e2;
    const zitem* items;
};

// Every wrap line running between the two extreme points of one chain is
// replaced by the chain's items from its start to its end.
void wrap_follow_chains(const std::vector<chainextremes>& ends, zitem** wrap)
{
    zitem* out = nullptr;
    while (*wrap) {
        zitem* it = *wrap;
        *wrap = it->link;
        it->link = nullptr;
        zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
        zitem* piece = nullptr;
        for (const chainextremes& c : ends) {
            const bool joins = (point_same(&s, &c.e1) && point_same(&e, &c.e2)) ||
                               (point_same(&s, &c.e2) && point_same(&e, &c.e1));
            if (joins && c.items) {
                piece = contour_cut_between(c.items, &s, &e);
                break;
            }
        }
        if (piece) {
            for (zitem* p = piece; p; p = p->link)
                p->type = it->type;
            item_free(&it);
            itemlist_concat(piece, &out);
        } else {
            itemlist_concat(it, &out);
        }
    }
    *wrap = out;
}

// Step 2 on: the chains of the items, open ones closed as bands, wrapped by
// the lines through their extreme points and united with them.
zitem* glue_outline_from_chains(zdoc_tag* ws, float width, const zitem* items)
{
    const int16_t type = items->type;
    zcontour* chains = chain_follow(nullptr, itemlist_copy(items), CHAIN_ANY, 0.0f, geom_tol);
    std::vector<zcoord_tag> pts;
    std::vector<chainextremes> ends;
    for (zcontour* c = chains; c; c = c->next) {
        zcoord_tag s, e;
        chain_end_points(c->items, &s, &e);
        if (dist_pp(s, e) > geom_tol)
            chain_offset_band(std::max(0.5f * width, 0.5f), &c->items);
        if (!c->items)
            continue;
        if (path_signed_area(c->items) < 0)
            chain_reverse(&c->items);
        zcoord_tag e1{}, e2{};
        chain_extremes(c->items, &e1, &e2);
        pts.push_back(e1);
        pts.push_back(e2);
        ends.push_back({e1, e2, c->items});
    }
    contourlist_drop_empty(&chains);
    zitem* out = nullptr;
    if (chains && !chains->next) {
        out = chains->items;
        chains->items = nullptr;
    } else if (chains) {
        zitemtree* target = nullptr;
        zitem* wrap = points_wrap(pts, type);
        wrap_follow_chains(ends, &wrap);
        section_build(ws, wrap, 0, &target);
        for (zcontour* c = chains; c && target; c = c->next) {
            zitemtree* src = nullptr;
            section_build(ws, c->items, 0, &src);
            c->items = nullptr;
            if (src)
                section_region_add({geom_tol, src, target});
        }
        out = target ? section_curve_list(target) : nullptr;
        itemtree_free(&target);
    }
    contourlist_free(&chains);
    for (zitem* it = out; it; it = it->link)
        it->type = type;
    if (out)
        chain_join_tangent(out, geom_tol, false);
    return out;
}

}  // namespace

namespace {

zitem* first_item_of(zitemtree* section)
{
    zitem* list = nullptr;
    section_item_list(section, &list);
    return list;
}

}  // namespace

uint8_t fold_label_read(zitemtree* section, char* name_text, int16_t* text_type, int16_t* text_font,
                        int32_t* name_number, int32_t* side_number, int32_t* name_given, int32_t* side_given,
                        float* line_word, int32_t* label_number, int32_t* w_value)
{
    name_text[0] = 0;
    *text_type = *text_font = 0;
    *name_number = 1;
    *side_number = *name_given = *side_given = *label_number = *w_value = 0;
    *line_word = 0;
    if (!section)
        return 0;
    zitemtree* l = mate_sub_section(section, 100);
    const std::string ln = mate_sub_name(l);
    if (!l || ln.empty() || ln[0] != 'L')
        return 0;
    std::sscanf(ln.c_str(), "L%d", label_number);
    if (zitemtree* w = mate_sub_section(section, 200)) {
        const std::string wn = mate_sub_name(w);
        if (wn.empty() || wn[0] != 'W')
            return 0;
        unsigned int v = 0;
        if (std::sscanf(wn.c_str(), "W%x", &v) == 1)
            *w_value = static_cast<int32_t>(v);
        zitem* first = first_item_of(w);
        // The W line is the straight width line that MATE writes (type 99,
        // as long as the glue width): its word is its length. The line's
        // radius word would be the straight-line marker, not a width, and
        // every glue area built from it would get a meaningless width; the
        // glue and mating-group readers take the length, and so does this.
        if (first && first->kind == TLINE)
            *line_word = item_length(first);
    }
    zitemtree* n = mate_sub_section(section, 300);
    const std::string nn = mate_sub_name(n);
    if (!n || nn.compare(0, 4, "NAME") != 0)
        return 0;
    std::sscanf(nn.c_str(), "NAME%d", name_number);
    zitem* name = first_item_of(n);
    if (name && name->kind == TPLOTTEXT) {
        int16_t got = 0;
        textblk_get_max(item_as_text(name)->text, name_text, FOLD_LABEL_NAME_MAX, &got);
        name_text[got > 0 ? got : 0] = 0;
        *name_given = got > 0 && name->type != 99 ? 1 : 0;
    }
    zitemtree* sd = mate_sub_section(section, 400);
    const std::string sn = mate_sub_name(sd);
    if (!sd || sn.compare(0, 4, "SIDE") != 0)
        return 0;
    std::sscanf(sn.c_str(), "SIDE%d", side_number);
    zitem* side = first_item_of(sd);
    *side_given = side && side->kind == TPLOTTEXT && side->type != 99 ? 1 : 0;
    zitemtree* t = mate_sub_section(section, 500);
    if (!t || mate_sub_name(t).compare(0, 5, "TEXTA") != 0)
        return 0;
    zitem* anchor = first_item_of(t);
    if (anchor && anchor->kind == TPLOTTEXT) {
        *text_type = anchor->type;
        *text_font = anchor->font;
    }
    return 1;
}

zgluearea* glue_areas_from_sections(zdoc_tag* ws, int32_t ignored, zdoc_tag* doc, const ztransform_tag* xform)
{
    (void)ignored;
    zgluearea* chain = nullptr;
    if (!doc || !doc->root)
        return chain;
    zseldata top;
    filter_init(&top);
    filter_add_print_item(doc, &top);
    zgluewalk w{ws, doc, xform ? *xform : xform_identity, xform != nullptr, std::string()};
    glue_sections_walk(w, doc->root, &top, &chain);
    criteria_release(&top.criteria);
    return chain;
}

zitem* glue_outline_build(zdoc_tag* ws, float width, const zitem* items)
{
    if (!items)
        return nullptr;
    zitemtree* tree = nullptr;
    section_build(ws, itemlist_copy(items), 0, &tree);
    if (tree) {
        float x = 0, y = 0;
        zgeomline_tag g{};
        section_rightmost_line(tree, &x, &y, &g);
        zcoord_tag mid;
        seg_point_at(&g, 0.5f * g.length, &mid);
        for (float tol : {0.01f, 0.1f, 0.25f}) {
            zcoord_tag target = mid;
            zitem* path = section_path_follow(tree, mid, geom_half_pi, &target, PATH_KEEP_LEFT, tol);
            if (path && path_signed_area(path) > 0.005 * itemlist_length(path)) {
                itemtree_free(&tree);
                chain_join_tangent(path, geom_tol, false);
                return path;
            }
            itemlist_free(&path);
        }
        itemtree_free(&tree);
    }
    return glue_outline_from_chains(ws, width, items);
}

void glue_interior_point(const zitem* items, const zitem* outline, zcoord_tag* point)
{
    zsize_tag box;
    itemlist_extent(const_cast<zitem*>(items), &box);
    const zcoord_tag m{0.5f * (box.xmin + box.xmax), 0.5f * (box.ymin + box.ymax)};
    auto farthest = [&](zcoord_tag from) {
        zcoord_tag best = from;
        float bd = -1;
        for (const zitem* it = outline; it; it = it->link) {
            zcoord_tag q;
            item_mid_point(it, &q);
            if (dist_pp(q, from) > bd) {
                bd = dist_pp(q, from);
                best = q;
            }
        }
        return best;
    };
    const zcoord_tag s = farthest(m), t = farthest(s);
    const double len = dist_pp(s, t);
    const double cx = len > 0 ? (t.x - s.x) / len : 1.0, cy = len > 0 ? (t.y - s.y) / len : 0.0;
    const zcoord_tag o{0.5f * (s.x + t.x), 0.5f * (s.y + t.y)};
    // to_local maps o to the origin and s->t onto +x; to_world undoes it.
    ztransform_tag to_world{o.x, o.y, static_cast<float>(cx), static_cast<float>(-cy), static_cast<float>(cy),
                            static_cast<float>(cx)};
    ztransform_tag to_local{};
    xform_invert(to_world, &to_local);
    zitem* copy = itemlist_copy(outline);
    itemlist_transform(&to_local, copy);
    zcoord_tag p{};
    chain_interior_point(copy, &p);
    itemlist_free(&copy);
    xform_apply_point(p.x, p.y, &to_world, point);
}

float glue_strip_step(float length)
{
    return std::max(length / 12.0f, 3.0f);
}

bool items_corner_between(const zitem* a, const zitem* b)
{
    zcoord_tag da, db;
    item_dir_at_param(a, 1.0f, &da);
    item_dir_at_param(b, 0.0f, &db);
    return da.x * db.x + da.y * db.y < 0.9f;
}

void glue_area_strip_build(zdoc_tag* ws, zgluearea* area)
{
    (void)ws;
    if (!area || !area->items)
        return;
    std::vector<zitem*> pieces;
    bool multi = false;
    zcoord_tag s, e;
    chain_end_points(area->items, &s, &e);
    if (chain_has_gap(area->items) || dist_pp(s, e) > geom_tol) {
        multi = true;
        zcontour* chains = chain_follow(nullptr, itemlist_copy(area->items), CHAIN_ANY, 0.0f, geom_tol);
        for (zcontour* c = chains; c; c = c->next) {
            if (c->items)
                pieces.push_back(c->items);
            c->items = nullptr;
        }
        contourlist_free(&chains);
    } else if (area->outline) {
        zitem* copy = itemlist_copy(area->outline);
        zitem* cur = nullptr;
        while (copy) {
            zitem* it = copy;
            copy = it->link;
            it->link = nullptr;
            if (cur && items_corner_between(last_item(cur), it)) {
                pieces.push_back(cur);
                cur = nullptr;
            }
            itemlist_append(&cur, it);
        }
        if (cur)
            pieces.push_back(cur);
        if (pieces.size() > 1 && !items_corner_between(last_item(pieces.back()), pieces.front())) {
            itemlist_concat(pieces.front(), &pieces.back());
            pieces.erase(pieces.begin());
        }
    }
    std::free(area->strip_points);
    std::free(area->strip_triangles);
    std::free(area->strip_positions);
    std::free(area->strip_normals);
    area->strip_points = nullptr;
    area->strip_triangles = nullptr;
    area->strip_positions = nullptr;
    area->strip_normals = nullptr;
    area->nstrip_points = 0;
    area->nstrip_triangles = 0;
    if (!multi && pieces.size() < 2) {
        for (zitem*& p : pieces)
            itemlist_free(&p);
        return;
    }
    size_t longest = 0;
    for (size_t k = 1; k < pieces.size(); k++)
        if (itemlist_length(pieces[k]) > itemlist_length(pieces[longest]))
            longest = k;
    const float step = glue_strip_step(itemlist_length(pieces[longest]));

    std::vector<zcoord_tag> pts;
    std::vector<int32_t> tris;
    // Each vertex of the edge at distance D along it meets the opposite edge at
    // (f - D) x L / f along it, f being the edge's own length. (Taking the
    // longest piece's length for f, as the single-piece strip does since its
    // edge is the longest piece, would stop every shorter edge of a strip of
    // several pieces short of its opposite edge's start.)
    auto add_band = [&](const zitem* edge, const zitem* opposite) {
        const float f = itemlist_length(edge), l = itemlist_length(opposite);
        if (f <= 0)
            return;
        std::vector<std::pair<zcoord_tag, float>> verts;
        verts.emplace_back(item_start_point_val(edge), 0.0f);
        float d = 0;
        for (const zitem* it = edge; it; it = it->link) {
            d += item_length(it);
            verts.emplace_back(item_end_point_val(it), d);
        }
        const int32_t base = static_cast<int32_t>(pts.size());
        for (const auto& v : verts) {
            zcoord_tag p{};
            chain_point_at(opposite, (f - v.second) * l / f, &p);
            const zcoord_tag a = v.first;
            pts.push_back(a);
            pts.push_back({(2 * a.x + p.x) / 3, (2 * a.y + p.y) / 3});
            pts.push_back({(a.x + 2 * p.x) / 3, (a.y + 2 * p.y) / 3});
            pts.push_back(p);
        }
        for (size_t k = 0; k + 1 < verts.size(); k++) {
            const int32_t a0 = base + static_cast<int32_t>(4 * k), b0 = a0 + 4;
            const int32_t t[18] = {a0,     b0,     a0 + 1, a0 + 1, b0,     b0 + 1, a0 + 1, b0 + 1, a0 + 2,
                                   a0 + 2, b0 + 1, b0 + 2, a0 + 2, b0 + 2, a0 + 3, a0 + 3, b0 + 2, b0 + 3};
            tris.insert(tris.end(), t, t + 18);
        }
    };
    if (multi) {
        for (zitem* piece : pieces) {
            zitem* opposite = itemlist_copy(piece);
            chain_offset_core(-0.5f * area->width, 1, false, &opposite);
            if (opposite) {
                chain_reverse(&opposite);
                add_band(piece, opposite);
            }
            itemlist_free(&opposite);
        }
    } else {
        zitem* edge = itemlist_copy(pieces[longest]);
        items_subdivide(step, edge);
        itemlist_arcs_to_lines_ex(&edge, 0.0f, GLUE_CHORD);
        size_t other = pieces.size();
        for (size_t k = 0; k < pieces.size(); k++)
            if (k != longest && (other == pieces.size() || itemlist_length(pieces[k]) > itemlist_length(pieces[other])))
                other = k;
        add_band(edge, pieces[other]);
        itemlist_free(&edge);
    }
    for (zitem*& p : pieces)
        itemlist_free(&p);
    if (pts.empty())
        return;
    area->strip_points = static_cast<zcoord_tag*>(std::malloc(pts.size() * sizeof(zcoord_tag)));
    area->strip_triangles = static_cast<int32_t*>(std::malloc(std::max<size_t>(tris.size(), 1) * sizeof(int32_t)));
    if (!area->strip_points || !area->strip_triangles) {
        std::free(area->strip_points);
        std::free(area->strip_triangles);
        area->strip_points = nullptr;
        area->strip_triangles = nullptr;
        return;
    }
    std::copy(pts.begin(), pts.end(), area->strip_points);
    std::copy(tris.begin(), tris.end(), area->strip_triangles);
    area->nstrip_points = static_cast<int32_t>(pts.size());
    area->nstrip_triangles = static_cast<int32_t>(tris.size() / 3);
}
