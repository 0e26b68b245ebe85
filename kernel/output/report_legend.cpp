// Report legend graphics.

#include "kernel/output/report_legend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/contour/chain_clean.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/draw/hatch.h"
#include "kernel/draw/hatch_read.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"
#include "kernel/output/blank_tables.h"
#include "kernel/ruletypes/colour_convert.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/core/zstate.h"

namespace {

// Turns the request that a report text evaluates to into the drawing that replaces the text. Each
// public function reads the numbers behind the request's keyword, measures the text's box with
// text_box and builds line items fitted to that box. The hatch and grid functions return their
// items inside a named section, the line and rubber functions return a bare item list. Hatch and
// grid numbers count from 1 into tables that must be filled beforehand, and a number outside the
// table gives null. Message codes left by the lookups are cleared, so they do not reach the
// caller's own checks.
constexpr int KEYWORD_LEN = 8;          // "#LTLINE " and the others
constexpr float ARC_MIN_RADIUS = 0.005f;
constexpr int SPECIAL_EXPAND_MODE = 101;
constexpr double PI = 3.14159265358979323846;

zsize_tag text_box(const zplottext* t)
{
    const ztextplace place{t->size, t->angle, t->slant, t->pos, t->width, t->height};
    zsize_tag box;
    plottext_extent(&place, t->just, true, &box);
    return box;
}

// Steps over the eight characters of the keyword. "#LTLINE " includes its blank, while "#GRDLINE"
// leaves the blank to strtol, which skips it. A request shorter than a keyword gives its empty
// end, so the next read_int fails instead of reading past the string.
const char* numbers_of(const char* request)
{
    return std::strlen(request) >= KEYWORD_LEN ? request + KEYWORD_LEN : request + std::strlen(request);
}

// Reads one integer; false when there is none.
bool read_int(const char** p, long* out)
{
    char* end = nullptr;
    const long v = std::strtol(*p, &end, 10);
    // An end equal to the start means that no digits were found. *out and *p are written only on
    // success, so after a failure the caller keeps its default value and its place in the text.
    if (end == *p || v < -2147483647L || v > 2147483647L)
        return false;
    *out = v;
    *p = end;
    return true;
}

zitem* line_item(const zcoord_tag& a, const zcoord_tag& b, int type, int pointage)
{
    return item_new_line_typed(&a, &b, static_cast<int16_t>(type), static_cast<int16_t>(pointage));
}

// The legend number that follows the request's keyword; false without a
// document or a number.
bool legend_number(const zdoc_tag* doc, const char* request, long* n)
{
    const char* p = numbers_of(request);
    return doc && read_int(&p, n);
}

}  // namespace

zitem* report_line_legend(zdoc_tag* doc, const char* request, float xscale, const zplottext* text)
{
    const char* p = numbers_of(request);
    long k = 0, x = 0, t = 0, pointage = 0;
    // The type is limited to 16 bits here because line_item narrows it without a check: 40000
    // would turn into a negative type.
    if (!read_int(&p, &k) || !read_int(&p, &x) || !read_int(&p, &t) || t < -32768 || t > 32767)
        return nullptr;
    zdoc_tag* found = nullptr;
    if (k == 3) {
        while (*p == ' ')
            ++p;
        // The name runs up to a tab or line end, so blanks inside it belong to it. Kind 3 has no
        // pointage in its request, which stays 0.
        std::string name(p, std::strcspn(p, "\t\r\n"));
        if (!name.empty() && doc)
            found = doc_find_by_name(doc, name.c_str());
        msgcode_clear();
    } else if (!read_int(&p, &pointage) || pointage < 0 || pointage > 32767) {
        // A missing or out-of-range pointage does not refuse the request; the line is drawn with
        // 0.
        pointage = 0;
    }
    // The line through the box centre along the text's direction.
    const zsize_tag box = text_box(text);
    const float c = std::cos(text->angle), s = std::sin(text->angle);
    // The side of the box that the text mostly runs along gives the length: a text at angle 0
    // takes the box's width, one at a right angle its height.
    const float length = std::fabs(s) > std::fabs(c) ? box.ymax - box.ymin : box.xmax - box.xmin;
    const zcoord_tag m{0.5f * (box.xmin + box.xmax), 0.5f * (box.ymin + box.ymax)};
    // Half the length goes to each side of the box centre. With the centre at (100, 50), length 60
    // and angle 0 the line runs from (70, 50) to (130, 50).
    zitem* line = line_item(zcoord_tag{m.x - 0.5f * length * c, m.y - 0.5f * length * s},
                            zcoord_tag{m.x + 0.5f * length * c, m.y + 0.5f * length * s}, static_cast<int>(t),
                            static_cast<int>(pointage));
    if (!found)
        return line;
    // Expanded as a special rule of the named document, scaled by x scale.
    ztransform_tag scale = xform_identity;
    scale.a = xscale;
    scale.d = xscale;
    zscandata* scan = scan_new_doc(found, scale);
    if (!scan)
        return line;
    // The expansion works on a copy, so that the plain line is still there to return when nothing
    // comes out.
    zitem* item = item_copy(line);
    bool expanded = false;
    zitem* out = special_rule_try_expand(found, scan, SPECIAL_EXPAND_MODE, false, &item, &expanded, 0, nullptr);
    zitem* none = nullptr;
    bool flushed = false;
    // A second call without an item collects what the expansion still has to give after the only
    // line was passed in; its result joins the first. Both calls need the scan, which is released
    // only afterwards.
    zitem* rest = special_rule_try_expand(found, scan, SPECIAL_EXPAND_MODE, false, &none, &flushed, 0, nullptr);
    itemlist_concat(rest, &out);
    // An item that the first call left in place was not taken over by it, so it joins the result
    // here and is not lost.
    if (item)
        itemlist_append(&out, item);
    scan_release(&scan);
    msgcode_clear();
    if (!out)
        return line;
    // From here the expanded items replace the plain line, and only they go to the caller.
    item_free(&line);
    return out;
}

zitemtree* report_hatch_legend(zdoc_tag* doc, const char* request, float xscale, const zplottext* text)
{
    long n = 0;
    if (!legend_number(doc, request, &n))
        return nullptr;
    const zhatchlist* list = hatch_list_get();
    msgcode_clear();
    // Entries are numbered from 1 in the request and from 0 in the list, so n == count is the last
    // valid number.
    if (!list || n < 1 || n > list->count)
        return nullptr;
    const zhatchdesc& entry = list->records[n - 1];
    const int type = std::atoi(entry.rule_type.data());
    const zsize_tag box = text_box(text);
    const float c = std::cos(text->angle), s = std::sin(text->angle);
    const float l = std::fabs(s) > std::fabs(c) ? box.ymax - box.ymin : box.xmax - box.xmin;
    const float cx = 0.5f * (box.xmin + box.xmax);
    const zcoord_tag d{c * l / 2, s * l / 2};
    const zcoord_tag q[4] = {{cx - d.x, box.ymin - d.y}, {cx + d.x, box.ymin + d.y}, {cx + d.x, box.ymax + d.y},
                             {cx - d.x, box.ymax - d.y}};
    zitem* outline = nullptr;
    for (int k = 0; k < 4; ++k)
        itemlist_append(&outline, line_item(q[k], q[(k + 1) % 4], type, entry.pointage));
    zitemtree* hat = section_node_new("HAT");
    if (hat->header)
        hat->header->sclass = LEGEND_HATCH_CLASS;
    hatch_build(&entry, xscale, DOC_TOLERANCE, outline, hat, nullptr, 1.0f);
    msgcode_clear();
    return hat;
}

zitemtree* report_grid_legend(zdoc_tag* doc, const char* request, float /*xscale*/, const zplottext* text)
{
    long n = 0;
    if (!legend_number(doc, request, &n))
        return nullptr;
    const zblkgrid* grid = blk_grid_get();
    msgcode_clear();
    if (!grid || n < 1 || n > static_cast<long>(grid->cells.size()))
        return nullptr;
    const zblkcell& cell = grid->cells[static_cast<size_t>(n - 1)];
    // Width and height are divisors below, and the rail code walks the path from its first item,
    // so a cell with a zero size or without edges is refused before anything is built.
    if (cell.width <= 0.0f || cell.height <= 0.0f || cell.edges.empty())
        return nullptr;
    const zsize_tag box = text_box(text);
    // The smaller ratio keeps the cell's proportions and fits both ways: a cell 150 x 50 in a box
    // 60 x 40 gives min(0.4, 0.8) = 0.4.
    const float f = std::min((box.xmax - box.xmin) / cell.width, (box.ymax - box.ymin) / cell.height);
    zcoord_tag at{0.5f * (box.xmin + box.xmax) - f * cell.dx, 0.5f * (box.ymin + box.ymax) - f * cell.dy};
    double dir = cell.angle;
    const double first_dir = dir;
    const zcoord_tag first = at;
    zitem* path = nullptr;
    for (const zblkedge& e : cell.edges) {
        // Each edge is a straight along the current direction followed by a step to the start of
        // the next edge. The direction changes only after the step, so the order of these
        // statements matters.
        const zcoord_tag end{at.x + f * e.straight * static_cast<float>(std::cos(dir)),
                             at.y + f * e.straight * static_cast<float>(std::sin(dir))};
        itemlist_append(&path, line_item(at, end, LEGEND_LINE_TYPE, 1));
        const zcoord_tag next{end.x + f * e.dx, end.y + f * e.dy};
        // The step is drawn as an arc only for a radius above the minimum and a turn that is not
        // negative; otherwise the path simply goes on from the step's end.
        if (std::fabs(e.radius) > ARC_MIN_RADIUS && e.turn >= 0.0f) {
            const double turn = std::remainder(static_cast<double>(e.turn), 2 * PI);   // (-pi, pi]
            const double r = f * (cell.stroke_width / 2 + e.radius);
            const double chord = std::hypot(next.x - end.x, next.y - end.y);
            if (r > 0.0 && chord > 0.0) {
                // The sweep follows from chord and radius: a chord of 14.142 on radius 10 gives 2
                // * asin(0.7071), a quarter circle. The limit of 1 keeps asin defined when
                // rounding makes the chord longer than the diameter.
                double sweep = 2.0 * std::asin(std::min(1.0, chord / (2.0 * r)));
                if (turn < 0)
                    sweep = -sweep;
                zitem* arc = line_item(end, next, LEGEND_LINE_TYPE, 1);
                arc_from_chord(&item_as_line(arc)->seg, &end, &next, static_cast<float>(sweep));
                itemlist_append(&path, arc);
            }
        }
        at = next;
        if (e.turn > 0.0f)
            dir += e.turn;
    }
    // The rail: the path offset to both sides, closed by cross lines at its ends.
    const float half = f * cell.stroke_width / 2;
    zitem* rail = nullptr;
    // With a half width within the tolerance there are no two sides to draw, and the path itself
    // becomes the rail. In that case it must not be freed, since the rail then owns its items.
    if (half > DOC_TOLERANCE) {
        zitem* left = chain_offset(half, 0, true, path);
        zitem* right = chain_offset(-half, 0, true, path);
        msgcode_clear();
        itemlist_concat(left, &rail);
        itemlist_concat(right, &rail);
        const zitem* last = path;
        while (last->link)
            last = last->link;
        const zcoord_tag end = item_end_point_val(last);
        const zcoord_tag a = item_start_point_val(last);
        // A straight last item gives its own direction, measured from its ends. After an arc the
        // running direction is used, which already includes the last turn.
        const double last_dir = last->kind == TLINE && item_as_line(last)->seg.radius < 0
                                    ? std::atan2(end.y - a.y, end.x - a.x)
                                    : dir;
        for (auto [pt, dd] : {std::pair<zcoord_tag, double>{first, first_dir}, {end, last_dir}}) {
            // The direction turned by a quarter and scaled to half the width, so the cross line
            // reaches from one offset side to the other.
            const zcoord_tag across{static_cast<float>(-std::sin(dd)) * half, static_cast<float>(std::cos(dd)) * half};
            itemlist_append(&rail, line_item(zcoord_tag{pt.x - across.x, pt.y - across.y},
                                             zcoord_tag{pt.x + across.x, pt.y + across.y}, LEGEND_LINE_TYPE, 1));
        }
        itemlist_free(&path);
    } else {
        rail = path;
    }
    zitemtree* gridsec = section_node_new("GRID");
    // When no section can be built from the rail, the "GRID" section is still returned, but empty.
    zitemtree* mod = section_build_from_1(doc, rail);
    if (mod)
        section_name_insert(mod, "MOD", 1, gridsec);   // the first line: 0 is no line of a section
    return gridsec;
}

zitem* report_rubber_legend(zdoc_tag* doc, const char* request, const zplottext* text, int* section_class)
{
    long n = 0;
    *section_class = 1000;
    if (!legend_number(doc, request, &n))
        return nullptr;
    char var[40];
    std::snprintf(var, sizeof var, "RUBT.R%ld.COLOR", n);
    float value = 0.0f;
    long rgb = LEGEND_RUBBER_COLOUR;
    // A value that is missing, not finite or outside 0 to 0xffffff leaves the default colour. A
    // float holds each whole number in this range exactly, so the conversion loses no colour bits.
    if (var_get_real(doc, var, &value) && msgcode_ok() && std::isfinite(value) && value >= 0 && value <= 0xffffff)
        rgb = static_cast<long>(value);
    msgcode_clear();
    // The colour as red, green and blue bytes (red lowest) into the ink mix
    // that prints it.
    float cy = 0, ma = 0, ye = 0, k = 0;
    // For example 0x0080ff splits into red 255, green 128 and blue 0.
    rgb_to_cmyk(static_cast<float>(rgb & 0xff), static_cast<float>((rgb >> 8) & 0xff),
                static_cast<float>((rgb >> 16) & 0xff), &cy, &ma, &ye, &k);
    const int colour = colour_add_cmyk(doc, cy, ma, ye, k);
    msgcode_clear();
    *section_class = 1000 + colour;
    const zsize_tag box = text_box(text);
    return chain_from_box(&box, LEGEND_BOX_TYPE);
}
