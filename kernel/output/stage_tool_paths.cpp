// The TOOl stage: each chain of tool paths of one tool is collected as its
// right offsets (in path order) and left offsets (reversed); when the chain
// ends, the two sides are joined at their corners (arcs where the side opens,
// trimmed where it overlaps) and capped with half circles into one closed
// outline. Arcs are counter-clockwise for a positive sweep.

#include "kernel/output/stage_tool_paths.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/intersect.h"
#include "kernel/model/document.h"
#include "kernel/output/proc_stages.h"
#include "kernel/output/stage_cc1.h"

namespace {

constexpr float kNoChain = 1e10f;

ztoolpathstage* record_of(zchainnode* stage)
{
    return static_cast<ztoolpathstage*>(*proc_stage_data(stage));
}

// The tool a path item names, 0 when it is not a tool path.
int path_tool(const zitem* item)
{
    if (item->kind != TLINE || item->type != TOOL_PATH_TYPE) return 0;
    const int t = std::abs(static_cast<int>(item->pointage)) % 10;
    return t >= 1 && t <= 7 ? t : 0;
}

zcoord_tag unit_from(const zcoord_tag& from, const zcoord_tag& to)
{
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double d = std::hypot(dx, dy);
    if (d <= 0.0) return {0.0f, 1.0f};
    return {static_cast<float>(dx / d), static_cast<float>(dy / d)};
}

// A new line item with the path's header and the segment.
zitem* piece_new(const zitem* path, const zgeomline_tag& seg)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->line = path->line;
    it->type = path->type;
    it->pointage = path->pointage;
    it->subtype = path->subtype;
    it->relayout = path->relayout;
    item_as_line(it)->seg = seg;
    return it;
}

// The arc about the path's centre at radius r, reversed when asked; none when
// r is below 0.005.
bool arc_offset(const zgeomline_tag& g, float r, bool reverse, zgeomline_tag* out)
{
    if (r < geom_tol) return false;
    const zcoord_tag us = unit_from(g.centre, g.start);
    const zcoord_tag ue = unit_from(g.centre, g.end);
    zgeomline_tag s = g;
    s.radius = r;
    s.start = {g.centre.x + r * us.x, g.centre.y + r * us.y};
    s.end = {g.centre.x + r * ue.x, g.centre.y + r * ue.y};
    s.length = std::fabs(g.sweep) * r;
    if (reverse) {
        std::swap(s.start, s.end);
        s.sweep = -s.sweep;
    }
    *out = s;
    return true;
}

// The right and left offset pieces of a path at distance r (null where none is made).
void path_offsets(const zitem* path, float r, zitem** right, zitem** left)
{
    *right = *left = nullptr;
    const zgeomline_tag& g = item_as_line(path)->seg;
    if (g.length < geom_tol) return;
    zgeomline_tag s{};
    if (g.radius < 0.0f) {
        zcoord_tag n0{}, n1{};
        tool_path_normals(&g, &n0, &n1);
        s = g;
        s.start = {g.start.x - r * n0.x, g.start.y - r * n0.y};
        s.end = {g.end.x - r * n0.x, g.end.y - r * n0.y};
        *right = piece_new(path, s);
        s.start = {g.end.x + r * n0.x, g.end.y + r * n0.y};
        s.end = {g.start.x + r * n0.x, g.start.y + r * n0.y};
        *left = piece_new(path, s);
        return;
    }
    const bool ccw = g.sweep > 0.0f;
    if (arc_offset(g, ccw ? g.radius + r : g.radius - r, false, &s)) *right = piece_new(path, s);
    if (arc_offset(g, ccw ? g.radius - r : g.radius + r, true, &s)) *left = piece_new(path, s);
}

// The signed angle from a to b about c.
double angle_between(const zcoord_tag& c, const zcoord_tag& a, const zcoord_tag& b)
{
    const double ax = a.x - c.x, ay = a.y - c.y, bx = b.x - c.x, by = b.y - c.y;
    return std::atan2(ax * by - ay * bx, ax * bx + ay * by);
}

void move_end(zgeomline_tag* g, const zcoord_tag& p)
{
    if (g->radius < 0.0f) {
        g->end = p;
        g->length = std::hypot(g->end.x - g->start.x, g->end.y - g->start.y);
        return;
    }
    g->sweep += static_cast<float>(angle_between(g->centre, g->end, p));
    g->end = p;
    g->length = std::fabs(g->sweep) * g->radius;
}

void move_start(zgeomline_tag* g, const zcoord_tag& p)
{
    if (g->radius < 0.0f) {
        g->start = p;
        g->length = std::hypot(g->end.x - g->start.x, g->end.y - g->start.y);
        return;
    }
    g->sweep -= static_cast<float>(angle_between(g->centre, g->start, p));
    g->start = p;
    g->length = std::fabs(g->sweep) * g->radius;
}

// Appends one side of the outline: the pieces joined at their corners, then
// the half circle of radius r about p from p - r m to p + r m. The list is
// consumed.
void chain_emit(zchainnode* stage, zitem* list, const zitem* tmpl, float r, const zcoord_tag& p,
                const zcoord_tag& m)
{
    std::vector<zitem*> pieces = itemlist_unlink_to_vector(list);
    std::vector<zitem*> corners(pieces.size(), nullptr);
    for (size_t i = 1; i < pieces.size(); ++i) {
        zgeomline_tag& prev = item_as_line(pieces[i - 1])->seg;
        zgeomline_tag& cur = item_as_line(pieces[i])->seg;
        zcoord_tag a{}, b{}, dummy{};
        tool_path_normals(&prev, &dummy, &a);
        tool_path_normals(&cur, &b, &dummy);
        const double u = static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
        const double w = static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y;
        // A reversal (|u| below the tolerance, w < 0) turns by a half turn
        // counter-clockwise: the turn angle polar(w, u) would come out as -pi
        // for a u a hair below 0 and swing the corner arc through the inside
        // of the path instead of round its end.
        if (u > geom_tol || (std::fabs(u) < geom_tol && w < 0.0)) {
            zgeomline_tag arc{};
            arc.radius = r;
            arc.centre = {prev.end.x + r * a.x, prev.end.y + r * a.y};
            arc.start = prev.end;
            arc.end = cur.start;
            const double sweep = std::fabs(u) < geom_tol && w < 0.0 ? geom_pi_d : std::atan2(u, w);
            arc.sweep = static_cast<float>(sweep);
            arc.length = static_cast<float>(sweep * r);
            corners[i - 1] = piece_new(pieces[i - 1], arc);
        } else if (u < -geom_tol) {
            int16_t count = 0;
            zcoord_tag p1{}, p2{};
            seg_intersect(&prev, &cur, &count, &p1, &p2);
            const zcoord_tag at = count > 0 ? p1 : cur.start;
            move_end(&prev, at);
            move_start(&cur, at);
        }
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        itemseq_append_item(stage, pieces[i]);
        if (corners[i] != nullptr) itemseq_append_item(stage, corners[i]);
    }
    zgeomline_tag cap{};
    cap.radius = r;
    cap.centre = p;
    cap.start = {p.x - r * m.x, p.y - r * m.y};
    cap.end = {p.x + r * m.x, p.y + r * m.y};
    cap.sweep = geom_pi;
    cap.length = geom_pi * r;
    itemseq_append_item(stage, piece_new(tmpl, cap));
}

// Emits the pending chain as one closed outline; nothing when none is pending.
void tool_path_flush(zchainnode* stage, ztoolpathstage* rec)
{
    if (rec->right == nullptr || rec->start_normal[0] >= kNoChain) {
        // Without a right side there is no template for the outline. The left
        // pieces go with the chain rather than stay pending: kept, they would
        // be emitted later as part of the next chain's outline.
        itemlist_free(&rec->right);
        itemlist_free(&rec->left);
        rec->start_normal[0] = 1e11f;
        return;
    }
    zitem* tmpl = item_copy(rec->right);
    const int tool = path_tool(tmpl);
    const float r = tool > 0 ? rec->radius[tool - 1] : 0.0f;
    zitem* right = rec->right;
    zitem* left = rec->left;
    rec->right = rec->left = nullptr;
    // Both sides end in their cap, the left one too when it has no piece (an
    // arc no wider than the tool has no left offset): the caps then meet at
    // the arc's centre and the outline is still closed.
    chain_emit(stage, right, tmpl, r, rec->chain_end, {rec->end_normal[0], rec->end_normal[1]});
    chain_emit(stage, left, tmpl, r, rec->chain_start, {rec->start_normal[0], rec->start_normal[1]});
    item_free(&tmpl);
    rec->start_normal[0] = 1e11f;
}

bool far_apart(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::fabs(a.x - b.x) > geom_tol || std::fabs(a.y - b.y) > geom_tol;
}

void path_take(zchainnode* stage, ztoolpathstage* rec, const zitem* path, int tool)
{
    const zgeomline_tag& g = item_as_line(path)->seg;
    const float r = rec->radius[tool - 1];
    bool flush = tool != rec->last_tool || far_apart(g.start, rec->last_end);
    if (!flush && rec->last_length > 0.0f) {
        const float e = std::hypot(g.end.x - rec->last_start.x, g.end.y - rec->last_start.y);
        flush = g.length > e && rec->last_length > e && 2.0f * r + geom_tol > e;
    }
    if (flush) tool_path_flush(stage, rec);

    rec->last_end = g.end;
    rec->last_start = g.start;
    rec->last_tool = static_cast<int16_t>(tool);
    rec->last_length = g.length;
    zcoord_tag n0{}, n1{};
    tool_path_normals(&g, &n0, &n1);
    rec->end_normal[0] = n1.x;
    rec->end_normal[1] = n1.y;
    rec->chain_end = g.end;
    if (rec->right == nullptr && rec->left == nullptr) {
        rec->chain_start = g.start;
        rec->start_normal[0] = -n0.x;
        rec->start_normal[1] = -n0.y;
    }
    zitem* right = nullptr;
    zitem* left = nullptr;
    path_offsets(path, r, &right, &left);
    if (right != nullptr) itemlist_append(&rec->right, right);
    if (left != nullptr) itemlist_push(&rec->left, left);
}

}  // namespace

void tool_path_normals(const zgeomline_tag* seg, zcoord_tag* at_start, zcoord_tag* at_end)
{
    if (seg->length < geom_tol) {
        *at_start = *at_end = {0.0f, 1.0f};
        return;
    }
    if (seg->radius < 0.0f) {
        const float l = seg->length;
        *at_start = *at_end = {(seg->start.y - seg->end.y) / l, (seg->end.x - seg->start.x) / l};
        return;
    }
    if (seg->sweep > 0.0f) {
        *at_start = unit_from(seg->start, seg->centre);
        *at_end = unit_from(seg->end, seg->centre);
    } else {
        *at_start = unit_from(seg->centre, seg->start);
        *at_end = unit_from(seg->centre, seg->end);
    }
}

void tool_path_stage_init(zdoc_tag* doc, zchainnode* stage)
{
    auto* rec = static_cast<ztoolpathstage*>(std::calloc(1, sizeof(ztoolpathstage)));
    rec->last_end = {1e11f, 1e11f};
    rec->start_normal[0] = 1e11f;
    const float unit = doc != nullptr ? doc->unit : 1.0f;
    bool any = false;
    char name[8] = "TW1    ";
    for (int i = 7; i >= 1; --i) {
        name[2] = static_cast<char>('0' + i);
        float v = 0.0f;
        // As every stage's parameters: "&TWi" first, then "TWi".
        stage_param_read(doc, name, &v);
        if (msgcode_ok()) {
            rec->radius[i - 1] = v / 2.0f * unit;
            any = true;
        } else {
            rec->radius[i - 1] = 0.0f;
            if (i > 1) msgcode_clear();
        }
    }
    if (!any) {
        std::free(rec);
        *proc_stage_data(stage) = nullptr;
        return;  // the code of "TW1" stays
    }
    msgcode_clear();
    *proc_stage_data(stage) = rec;
}

void tool_path_stage_process(zchainnode* stage, zitem* item)
{
    msgcode_clear();
    ztoolpathstage* rec = record_of(stage);
    if (rec == nullptr || item == nullptr) return;
    const int tool = path_tool(item);
    if (tool > 0 && rec->radius[tool - 1] > 0.0f) {
        path_take(stage, rec, item, tool);
        return;
    }
    if (item->kind == TSECTION) {
        ++rec->depth;
    } else if (item->kind == TNULL) {
        --rec->depth;
        tool_path_flush(stage, rec);
    }
    itemseq_append_item(stage, item_copy(item));
}

void tool_path_stage_free(zchainnode* stage)
{
    ztoolpathstage* rec = record_of(stage);
    if (rec == nullptr) return;
    itemlist_free(&rec->right);
    itemlist_free(&rec->left);
    std::free(rec);
    *proc_stage_data(stage) = nullptr;
}
