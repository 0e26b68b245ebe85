// Blanking-tool builtins. Indexes are truncated and count from 1; every
// failure of the family is "UIDVAL" and leaves the arguments as they were.
// Lengths are divided by the document's unit factor, angles are degrees.

#include "kernel/builtins/blank_builtins.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kernel/builtins/builtin_operands.h"
#include "kernel/builtins/value_stack.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/output/blank_tables.h"
#include "kernel/core/zstate.h"
#include "kernel/runtime/level.h"

namespace {

constexpr float INDEX_LIMIT = 1e9f;
constexpr float BEND_MIN = 0.005f;
constexpr double PI = 3.141592653589793;
constexpr float DEG = 0.01745329f;

float& at(int from_top)
{
    return zstate->value_stack[static_cast<size_t>(zstate->value_top - from_top)];
}

int int_at(int from_top)
{
    const float x = at(from_top);
    return std::fabs(x) < INDEX_LIMIT ? static_cast<int>(x) : 0;
}

// Replaces the top `count` reals by one result.
void replace(int count, float value)
{
    zstate->value_top = static_cast<int16_t>(zstate->value_top - (count - 1));
    at(0) = value;
}

float unit()
{
    return current_doc_get() ? doc_unit_factor() : 1.0f;
}

// The extent of a section of the current document by path; false when
// there is no document or section (the lookup's code is not kept).
bool section_box(const char* path, zsize_tag* box)
{
    const zitemtree* section = blk_section_at(current_doc_get(), path);
    if (section != nullptr)
        *box = section->extent;
    return section != nullptr;
}

const zblkcell* cell(const zblkgrid* grid, int g)
{
    if (grid == nullptr || g < 1 || g > static_cast<int>(grid->cells.size()))
        return nullptr;
    return &grid->cells[static_cast<size_t>(g - 1)];
}

void fail()
{
    msgcode_set("UIDVAL");
}

}  // namespace

void builtin_blk_board(int number)
{
    if (!vstack_check_reals(1))
        return;
    const int n = int_at(0);
    zsize_tag box{};
    float size = 0.0f;
    if ((n == 1 || n == 2) && section_box(n == 1 ? ":BLKLTOOL:EDGE" : ":BLKUTOOL:EDGE", &box) &&
        !extent_is_empty(&box)) {
        size = number == 15 ? box.xmax - box.xmin : box.ymax - box.ymin;
        size = size < 0.0f ? 0.0f : size / unit();
    }
    replace(1, size);
}

void builtin_blk_comp(int number)
{
    if (!vstack_check_reals(1))
        return;
    const int n = int_at(0);
    const zblktools* t = blk_tools_get();
    if (t == nullptr || n < 1 || n > t->count) {
        fail();
        return;
    }
    const size_t k = static_cast<size_t>(n - 1);
    if (number == 17) {
        replace(1, static_cast<float>(t->counts[k]));
        return;
    }
    std::unique_ptr<char[]> name(new char[TEXT_AREA_LEN + 2]);
    if (!blk_cell_name_by_code(current_doc_get(), t->classes[k], name.get())) {
        fail();
        return;
    }
    --zstate->value_top;
    vstack_push_text(name.get(), static_cast<int>(std::strlen(name.get())));
}

void builtin_blkcncount(int)
{
    char name[TEXT_AREA_LEN + 1];
    int length = 0;
    vstack_copy_text(name, &length);
    if (!msgcode_ok())
        return;
    textstack_pop();
    name[length] = '\0';
    const zblktools* t = blk_tools_get();
    int code = 0;
    float count = 0.0f;
    if (t != nullptr && blk_cell_code_by_name(current_doc_get(), name, &code)) {
        for (int k = 0; k < t->count; ++k) {
            if (t->classes[static_cast<size_t>(k)] == code) {
                count = static_cast<float>(t->counts[static_cast<size_t>(k)]);
                break;
            }
        }
    }
    vstack_push_real(count);
}

// The size of the frame opening. The front end compiles BLKFRMSIZE with
// exactly one number, which the size does not depend on: the point takes its
// place, as every builtin here replaces its arguments. Left on the stack, the
// number stayed under the point and the rest of the expression read it.
void builtin_blkfrmsize(int)
{
    if (!vstack_check_reals(1))
        return;
    zsize_tag box{};
    if (blk_grid_get() == nullptr || !section_box(":BLKFRAME:FRAME:INNER", &box) || extent_is_empty(&box)) {
        fail();
        return;
    }
    --zstate->value_top;
    vstack_push_point(zcoord_tag{box.xmax - box.xmin, box.ymax - box.ymin});
}

void builtin_blk_grid(int number)
{
    if (!vstack_check_reals(1))
        return;
    const int g = int_at(0);
    const zblkgrid* grid = blk_grid_get();
    if (number == 24) {  // BLKGRDCNT
        if (grid == nullptr) {
            fail();
            return;
        }
        size_t bars = 0;
        for (const zblkcell& c : grid->cells)
            bars += c.positions.size();
        replace(1, static_cast<float>(g == 2 ? bars : grid->cells.size()));
        return;
    }
    const zblkcell* c = cell(grid, g);
    if (c == nullptr) {
        fail();
        return;
    }
    switch (number) {
    case 26: {  // BLKGRDLINE
        char line[32];
        std::snprintf(line, sizeof line, "#GRDLINE %d", g);
        --zstate->value_top;
        vstack_push_text(line, static_cast<int>(std::strlen(line)));
        return;
    }
    case 27: replace(1, static_cast<float>(c->positions.size())); return;  // BLKGRDNREQ
    case 28:                                                                 // BLKGRDNUMB
        replace(1, c->edges.empty() ? 0.0f : static_cast<float>(c->edges.size() - 1));
        return;
    case 32: {  // BLKGRDTLEN
        float length = 0.0f;
        blk_grid_len_total(grid, g, &length);
        replace(1, length / unit());
        return;
    }
    default: replace(1, c->stroke_width); return;  // BLKGRDWID
    }
}

void builtin_blk_segment(int number)
{
    if (!vstack_check_reals(2))
        return;
    const int g = int_at(1);
    const int i = int_at(0);
    const zblkgrid* grid = blk_grid_get();
    const zblkcell* c = cell(grid, g);
    if (c == nullptr) {
        fail();
        return;
    }
    if (number == 22) {  // BLKGRDBID
        if (i < 1 || i > static_cast<int>(c->positions.size())) {
            fail();
            return;
        }
        replace(2, static_cast<float>(c->positions[static_cast<size_t>(i - 1)].number));
        return;
    }
    if (i < 1 || i > static_cast<int>(c->edges.size())) {
        fail();
        return;
    }
    const zblkedge& e = c->edges[static_cast<size_t>(i - 1)];
    switch (number) {
    case 21:    // BLKGRDBANG
    case 23: {  // BLKGRDBRAD
        if (e.turn < BEND_MIN) {
            fail();
            return;
        }
        if (number == 23) {
            replace(2, e.radius / unit());
            return;
        }
        // The bend is kept in single precision: a half turn is stored as
        // pi rounded up, which must still read 180 and not -180, so the
        // test for "above pi" is made at the precision of the stored bend.
        double a = e.turn;
        if (e.turn > static_cast<float>(PI))
            a -= 2.0 * PI;
        replace(2, static_cast<float>(a) / DEG);
        return;
    }
    case 29: {  // BLKGRDPOS
        float length = 0.0f;
        if (!blk_grid_len_to(grid, g, i, &length)) {
            fail();
            return;
        }
        replace(2, length / unit());
        return;
    }
    default: {  // BLKGRDSLEN
        float length = 0.0f;
        blk_grid_edge_straight(grid, g, i, &length);
        replace(2, length / unit());
        return;
    }
    }
}

void builtin_blk_bar(int number)
{
    if (!vstack_check_reals(3))
        return;
    const int g = int_at(2);
    const int i = int_at(1);
    const float unused = at(0);
    const zblkcell* c = cell(blk_grid_get(), g);
    zdoc_tag* doc = current_doc_get();
    if (c == nullptr || doc == nullptr || i < 1 || i > static_cast<int>(c->positions.size())) {
        fail();
        return;
    }
    const zblkposition& p = c->positions[static_cast<size_t>(i - 1)];
    const zcoord_tag point = number == 31 ? zcoord_tag{p.x1, p.y1} : zcoord_tag{p.x2, p.y2};
    zcoord_tag out{};
    if (!blank_point_from_frame(doc, unused, point, &out)) {
        fail();
        return;
    }
    zstate->value_top = static_cast<int16_t>(zstate->value_top - 3);
    vstack_push_point(out);
}
