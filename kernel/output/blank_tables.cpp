// Blanking tool tables: a walk of the tool sections for the cell classes and
// a walk of the grid section for the cell outlines. The caches hang on this
// file and are released with their document's contents.

#include "kernel/output/blank_tables.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kernel/geom/segment.h"
#include "kernel/core/text_routines.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float BLK_TOL = 0.005f;
constexpr double TWO_PI = 6.283185307179586;

zblktools* tools_cache = nullptr;
zblkgrid* grid_cache = nullptr;

bool empty_extent(const zitemtree* node)
{
    return extent_is_empty(&node->extent) || node->extent.xmin >= 1e10f;
}

// Visits the sub-section entries of a section in line order, depth first;
// visit returns false to leave an entry's content out.
template <typename F>
void sections_walk(zitemtree* node, F& visit)
{
    if (node == nullptr)
        return;
    if (node->kind == TREE_LEAF)
        return;
    if (node->header != nullptr && node->parent != nullptr) {
        // A named section below the start: an entry.
        if (!visit(node))
            return;
    }
    if (node->left)
        sections_walk(node->left, visit);
    if (node->right)
        sections_walk(node->right, visit);
}

template <typename F>
void section_children_walk(zitemtree* section, F visit)
{
    if (section == nullptr)
        return;
    if (section->left)
        sections_walk(section->left, visit);
    if (section->right)
        sections_walk(section->right, visit);
}

// The walks read sections of the classes 0..2 and 100 upwards; a section of
// a class 3..99 (a drawing aid beside the tooling) is passed over with its
// content. A placed design passes whatever its class.
bool section_class_read(const zitemtree* node)
{
    const zsection_header* h = node->header;
    return h->placement || h->sclass <= 2 || h->sclass >= 100;
}

bool is_layout(const zdoc_tag* doc)
{
    return doc != nullptr && doc->root != nullptr && doc->kind == DOC_LAYOUT;
}

float angle_0_2pi(double a)
{
    a = std::fmod(a, TWO_PI);
    if (a < 0.0)
        a += TWO_PI;
    if (a >= TWO_PI)
        a = 0.0;
    // A hair short of a full turn (a straight join kinked a hundred-millionth
    // of a radian to the right) rounds up to the full turn in single
    // precision; stored so it would read as a bend of 360 degrees, not as the
    // straight join it is.
    const float f = static_cast<float>(a);
    return f >= static_cast<float>(TWO_PI) ? 0.0f : f;
}

}  // namespace

void blk_tables_release(const zdoc_tag* doc)
{
    if (tools_cache && (doc == nullptr || tools_cache->owner == doc)) {
        delete tools_cache;
        tools_cache = nullptr;
    }
    if (grid_cache && (doc == nullptr || grid_cache->owner == doc)) {
        delete grid_cache;
        grid_cache = nullptr;
    }
}

zitemtree* blk_section_at(zdoc_tag* doc, const char* path)
{
    if (doc == nullptr || doc->root == nullptr)
        return nullptr;
    zitemref from{};
    itemref_init(doc, doc->root, &from);
    zitemref ref{};
    const zmsgcode kept = zstate->msgcode;
    section_path_find(path, static_cast<int>(std::strlen(path)), &from, &ref);
    const bool found = msgcode_ok() && ref.section != nullptr;
    zstate->msgcode = kept;
    return found ? ref.section : nullptr;
}

const zblktools* blk_tools_get()
{
    zdoc_tag* doc = current_doc_get();
    if (tools_cache && tools_cache->owner == doc)
        return tools_cache;
    if (tools_cache)
        blk_tables_release(tools_cache->owner);
    if (!is_layout(doc))
        return nullptr;
    std::unique_ptr<zblktools> t(new zblktools{});
    t->owner = doc;
    // A tool section the layout lacks is passed over and the others are still
    // counted (stopping at the first missing one would miscount every layout
    // without, say, a pusher); no message code is left behind.
    for (const char* path : {":BLKLTOOL", ":BLKFRAME", ":BLKUTOOL", ":BLKPUSHER"}) {
        section_children_walk(blk_section_at(doc, path), [&](zitemtree* node) {
            if (!section_class_read(node))
                return false;
            const int cls = node->header->sclass;
            if (cls > BLK_CLASS_FIRST - 1 && cls < BLK_CLASS_LAST + 1) {
                int k = 0;
                while (k < t->count && t->classes[static_cast<size_t>(k)] != cls)
                    ++k;
                if (k < t->count) {
                    ++t->counts[static_cast<size_t>(k)];
                } else if (t->count < BLK_CELLS_MAX) {
                    t->classes[static_cast<size_t>(k)] = static_cast<int16_t>(cls);
                    t->counts[static_cast<size_t>(k)] = 1;
                    ++t->count;
                }
            }
            return !empty_extent(node);
        });
    }
    tools_cache = t.release();
    return tools_cache;
}

zblkedge blk_grid_edge_new(float length, float straight, float turn, float radius, float dx, float dy)
{
    zblkedge e{};
    e.length = length;
    e.straight = straight;
    e.turn = turn;
    e.radius = radius;
    e.dx = dx;
    e.dy = dy;
    return e;
}

std::vector<zblkedge> blk_cell_edges(zitem* items, float stroke_width, zblkposition* first, float* angle)
{
    std::vector<zblkedge> edges;
    const float half = stroke_width * 0.5f;
    const zgeomline_tag* previous = nullptr;
    float arc_before_previous = 0.0f;   // length of the corner arc before the previous straight
    float pending_arc = 0.0f;           // length of the arc since the previous straight
    float pending_radius = 0.0f;
    for (zitem* it = items; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        const zgeomline_tag& seg = item_as_line(it)->seg;
        if (seg.radius > 0.0f) {
            pending_arc = seg.length;
            pending_radius = seg.radius - half;
            continue;
        }
        if (previous == nullptr) {
            first->x1 = seg.start.x;
            first->y1 = seg.start.y;
            first->x2 = seg.end.x;
            first->y2 = seg.end.y;
            *angle = seg_start_angle(&seg);
            arc_before_previous = pending_arc;
        } else {
            edges.push_back(blk_grid_edge_new(
                arc_before_previous * 0.5f + previous->length + pending_arc * 0.5f, previous->length,
                angle_0_2pi(static_cast<double>(seg_start_angle(&seg)) - seg_end_angle(previous)),
                pending_radius < BLK_TOL ? 0.0f : pending_radius, seg.start.x - previous->end.x,
                seg.start.y - previous->end.y));
            arc_before_previous = pending_arc;
        }
        previous = &seg;
        pending_arc = 0.0f;
        pending_radius = 0.0f;
    }
    if (previous != nullptr) {
        edges.push_back(blk_grid_edge_new(arc_before_previous * 0.5f + previous->length, previous->length, -1.0f,
                                          0.0f, 0.0f, 0.0f));
    }
    return edges;
}

bool blk_grid_edges_equal(const std::vector<zblkedge>& a, const std::vector<zblkedge>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::fabs(a[i].length - b[i].length) > BLK_TOL || std::fabs(a[i].turn - b[i].turn) > BLK_TOL ||
            std::fabs(a[i].radius - b[i].radius) > BLK_TOL)
            return false;
    }
    return true;
}

const zblkgrid* blk_grid_get()
{
    zdoc_tag* doc = current_doc_get();
    if (grid_cache && grid_cache->owner == doc)
        return grid_cache;
    if (grid_cache)
        blk_tables_release(grid_cache->owner);
    if (!is_layout(doc))
        return nullptr;
    std::unique_ptr<zblkgrid> g(new zblkgrid{});
    g->owner = doc;
    int number = 0;
    section_children_walk(blk_section_at(doc, ":BLKFRAME:GRID"), [&](zitemtree* node) {
        if (!section_class_read(node))
            return false;
        // An empty extent only skips the section's content: an empty "N"
        // section still sets the number of the cells read after it.
        const bool empty = empty_extent(node);
        const char* name = node->header->name;
        if (name[0] == 'N') {
            char text[SECTION_NAME_LEN + 1];
            std::memcpy(text, name, SECTION_NAME_LEN);
            text[SECTION_NAME_LEN] = '\0';
            int n = 0;
            if (std::sscanf(text, "N%d", &n) == 1)
                number = n;
            return !empty;
        }
        if (empty)
            return false;
        if (std::memcmp(name, "GRID", 4) == 0)
            return true;
        const float stroke = node->header->stroke_width;
        if (!(stroke > 0.0f))
            return true;
        // A cell occurrence: its outline is its content.
        zitem* items = nullptr;
        section_item_list(node, &items);
        zblkposition at{};
        at.number = static_cast<int16_t>(number);
        float angle = 0.0f;
        std::vector<zblkedge> edges = blk_cell_edges(items, stroke, &at, &angle);
        // Once the cell table is full, new outlines are left out but the
        // occurrences of the cells already known are still recorded: stopping
        // the walk at the 199th cell would leave those cells with too few
        // positions, and the grid builtins would place too few cells.
        for (zblkcell& c : g->cells) {
            if (blk_grid_edges_equal(c.edges, edges)) {
                if (c.positions.size() < static_cast<size_t>(BLK_POSITIONS_MAX))
                    c.positions.push_back(at);
                return false;
            }
        }
        if (g->cells.size() < static_cast<size_t>(BLK_CELLS_MAX)) {
            zblkcell c;
            c.edges = std::move(edges);
            c.positions.push_back(at);
            c.stroke_width = stroke;
            c.width = node->extent.xmax - node->extent.xmin;
            c.height = node->extent.ymax - node->extent.ymin;
            c.angle = angle;
            c.dx = (node->extent.xmin + node->extent.xmax) * 0.5f - at.x1;
            c.dy = (node->extent.ymin + node->extent.ymax) * 0.5f - at.y1;
            g->cells.push_back(std::move(c));
        }
        return false;
    });
    grid_cache = g.release();
    return grid_cache;
}

bool blk_cell_code_by_name(zdoc_tag* doc, const char* name, int* code)
{
    *code = BLK_CLASS_FIRST;
    if (doc == nullptr)
        return false;
    std::unique_ptr<char[]> value(new char[TEXT_AREA_LEN + 2]);
    const zmsgcode kept = zstate->msgcode;
    bool found = false;
    for (int n = 1; n <= BLK_NAMES_MAX; ++n) {
        char var[32];
        std::snprintf(var, sizeof var, "BLKC.C%d.W$", n);
        value[0] = '\0';
        const int ok = var_get_string(doc, var, value.get());
        if (!ok || !msgcode_ok()) {
            *code = BLK_CLASS_FIRST - 1 + n;
            break;
        }
        *code = BLK_CLASS_FIRST - 1 + n;
        if (str_equal_nocase(value.get(), name)) {
            found = true;
            break;
        }
    }
    zstate->msgcode = kept;
    return found;
}

bool blk_cell_name_by_code(zdoc_tag* doc, int code, char* text)
{
    text[0] = '\0';
    // 20100 is no component code: it names nothing (empty, not found).
    const int n = code - (BLK_CLASS_FIRST - 1);
    if (doc == nullptr || n < 1 || n > BLK_NAMES_MAX)
        return false;
    char var[32];
    std::snprintf(var, sizeof var, "BLKC.C%d.W$", n);
    const zmsgcode kept = zstate->msgcode;
    const int ok = var_get_string(doc, var, text);
    const bool found = ok && msgcode_ok();
    zstate->msgcode = kept;
    if (!found)
        text[0] = '\0';
    return found;
}

namespace {

const zblkcell* cell_at(const zblkgrid* grid, int cell)
{
    if (grid == nullptr || cell < 1 || cell > static_cast<int>(grid->cells.size()))
        return nullptr;
    return &grid->cells[static_cast<size_t>(cell - 1)];
}

}  // namespace

bool blk_grid_len_total(const zblkgrid* grid, int cell, float* length)
{
    *length = 0.0f;
    const zblkcell* c = cell_at(grid, cell);
    if (c == nullptr)
        return false;
    double sum = 0.0;
    for (const zblkedge& e : c->edges)
        sum += e.length;
    *length = static_cast<float>(sum);
    return true;
}

bool blk_grid_len_to(const zblkgrid* grid, int cell, int n, float* length)
{
    *length = 0.0f;
    const zblkcell* c = cell_at(grid, cell);
    if (c == nullptr || n < 1 || n > static_cast<int>(c->edges.size()))
        return false;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += c->edges[static_cast<size_t>(i)].length;
    *length = static_cast<float>(sum);
    return c->edges[static_cast<size_t>(n - 1)].turn >= 0.0f;
}

bool blk_grid_edge_straight(const zblkgrid* grid, int cell, int n, float* length)
{
    *length = 0.0f;
    const zblkcell* c = cell_at(grid, cell);
    if (c == nullptr || n < 1 || n > static_cast<int>(c->edges.size()))
        return false;
    *length = c->edges[static_cast<size_t>(n - 1)].straight;
    return true;
}
