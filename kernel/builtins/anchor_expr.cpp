// Reference expressions for picked points: one scan of the current document
// over its lines and arcs scores each start, end and middle point against the
// picked point separately for X and Y, and the winners are written as anchor
// texts with the remaining offsets in #M or #I.

#include "kernel/builtins/anchor_expr.h"
#include "kernel/core/text_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "KVDLib/kvdlib_types.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/overlays.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float NO_SCORE = 1e11f;
constexpr double POINT_TOL = 0.005;
constexpr double ARC_END_WEIGHT = 0.005;
constexpr double ARC_MIDDLE_WEIGHT = 2.0;
constexpr double SHORT_LENGTH = 10.0;      // shorter pieces weigh more
constexpr double SHORT_WEIGHT = 0.1;       // per unit below SHORT_LENGTH
constexpr double INCH_MM = 25.4;
constexpr int16_t CLASS_HIDDEN_LO = 99;    // sections of classes 99..999 never anchor
constexpr int16_t CLASS_HIDDEN_HI = 999;
constexpr int OVERLAY_CLASS_SKIP_A = 11;
constexpr int OVERLAY_CLASS_SKIP_B = 13;

void copy_text(char* out, int out_size, const char* text)
{
    if (out == nullptr || out_size <= 0)
        return;
    std::snprintf(out, static_cast<size_t>(out_size), "%s", text);
}

// The distance of v outside lo..hi (0 inside).
double outside(double v, double lo, double hi)
{
    if (v < lo)
        return lo - v;
    if (v > hi)
        return v - hi;
    return 0.0;
}

// The filter of the scan: lines and arcs (sections always pass, so that the
// scan enters them). Sections of the hidden classes are passed over by
// section_hidden rather than by a class criterion, which would make the
// scan test every item's attributes.
void anchor_filter_make(zseldata* filter)
{
    filter_init(filter);
    for (uint8_t& k : filter->kinds)
        k = 0;
    filter->kinds[FK_STRAIGHT] = 1;
    filter->kinds[FK_ARC] = 1;
}

bool class_hidden(const zitemtree* node)
{
    return node != nullptr && node->header != nullptr && node->header->sclass >= CLASS_HIDDEN_LO &&
           node->header->sclass <= CLASS_HIDDEN_HI;
}

// True when the section of the position, or a section or include around it
// below the document's root, is of a hidden class.
bool section_hidden(const zitemref& pos)
{
    for (const zitemtree* n = pos.section; n != nullptr && n->header != nullptr; n = n->header->parent)
        if (n->header->parent != nullptr && class_hidden(n))
            return true;
    for (int i = 0; i < pos.placed_count && i < ITEMREF_MAX_PLACED; ++i)
        for (const zitemtree* n = pos.placed[static_cast<size_t>(i)]; n != nullptr && n->header != nullptr;
             n = n->header->parent)
            if (n->header->parent != nullptr && class_hidden(n))
                return true;
    return false;
}

// Limits the scan of a design to :S and the plotted overlays that are not of
// classes 11 or 13; other documents take the view filter's line ranges.
void anchor_scan_lines(zdoc_tag* doc, const zseldata* view_filter, const zoverlaysused& overlays,
                       zscandata* scan)
{
    if (doc->kind != DOC_DESIGN) {
        if (view_filter != nullptr)
            scan_lines_from_filter(scan, 1, view_filter);
        return;
    }
    scan->line_count = 0;
    scan_lines_add_section(doc, "S", scan);
    char name[16];
    for (int n = 1; n <= overlays.count && n <= KVD_OVERLAYS_MAX; ++n) {
        if (!overlays.plotted[n] || overlays.classes[n] == OVERLAY_CLASS_SKIP_A ||
            overlays.classes[n] == OVERLAY_CLASS_SKIP_B)
            continue;
        std::snprintf(name, sizeof name, "O%d", n);
        scan_lines_add_section(doc, name, scan);
    }
    if (scan->line_count == 0) {
        // Neither :S nor an overlay: nothing may anchor.
        scan->line_count = 1;
        scan->line_lo[0] = 0;
        scan->line_hi[0] = 0;
    }
}

// The score of a candidate point on the axis: its distance from the picked
// point on that axis (plus the weight) counts three times, the other once;
// distances of the picked point outside the box are added to both.
// The distances of the picked point outside the box on each axis, the same
// for every candidate.
struct zanchorgap {
    double px, py, gx, gy;
};

zanchorgap anchor_gap(const zanchorcand* cand)
{
    zanchorgap g{cand->picked.x, cand->picked.y, 0.0, 0.0};
    if (cand->has_box) {
        g.gx = outside(g.px, cand->box.xmin, cand->box.xmax);
        g.gy = outside(g.py, cand->box.ymin, cand->box.ymax);
    }
    return g;
}

float gap_score(int axis, zcoord_tag point, double weight, const zanchorgap& g)
{
    const double ex = std::fabs(point.x - g.px) + g.gx;
    const double ey = std::fabs(point.y - g.py) + g.gy;
    return static_cast<float>(axis == 1 ? 3.0 * (ex + weight) + ey : 3.0 * (ey + weight) + ex);
}

float candidate_score(int axis, zcoord_tag point, double weight, const zanchorcand* cand)
{
    return gap_score(axis, point, weight, anchor_gap(cand));
}

// The anchor texts of X and Y and their scores.
// While a walk runs, each axis keeps what its text is made of: the point's
// name, its item's line and the path of its section.
struct zanchorbest {
    float x_score = NO_SCORE;
    float y_score = NO_SCORE;
    char x_text[ANCHOR_TEXT_SIZE];
    char y_text[ANCHOR_TEXT_SIZE];
    const char* name[2];
    int line[2];
    char path[2][ITEMREF_PATH_MAX];
};

}  // namespace

void length_expr_format(double mm, char* out, int out_size)
{
    const float unit = doc_unit_factor();
    char text[64];
    if (unit != 1.0f)
        std::snprintf(text, sizeof text, "%6.4f*#I", mm / INCH_MM);
    else
        std::snprintf(text, sizeof text, "%4.2f*#M", mm);
    copy_text(out, out_size, text);
}

void length_expr_format_signed(double mm, char* out, int out_size)
{
    char text[64];
    length_expr_format(mm, text, sizeof text);
    char signed_text[72];
    std::snprintf(signed_text, sizeof signed_text, "%s%s", text[0] == '-' ? "" : "+", text);
    copy_text(out, out_size, signed_text);
}

bool anchor_candidate_try(int axis, zcoord_tag point, const char* name, const char* path, int line, double weight,
                          float* best, zanchorcand* cand, char* text)
{
    const float score = candidate_score(axis, point, weight, cand);
    if (!(*best > score))
        return false;
    *best = score;
    std::snprintf(text, ANCHOR_TEXT_SIZE, "%s(%s,%.2f)", name, path, line / 100.0);
    cand->last = point;
    if (axis == 1)
        cand->x_anchor = point;
    else
        cand->y_anchor = point;
    return true;
}

namespace {

// Room for the rounding of points, node boxes and placements in single
// precision around a region box: an absolute part and a part relative to
// the coordinates.
constexpr double REGION_SLACK = 1e-3;
constexpr double REGION_SLACK_REL = 1e-5;
// Half width of the first, small walk around the picked point, the growth
// of the box from one such walk to the next and the number of such walks.
constexpr float PROBE_HALF = 5.0f;
constexpr float PROBE_GROWTH = 4.0f;
constexpr int PROBE_ROUNDS = 5;

// Axes a walk scores: bit 1 X, bit 2 Y.
constexpr int AXIS_X = 1;
constexpr int AXIS_Y = 2;
constexpr int AXES_BOTH = AXIS_X | AXIS_Y;

// The box around the picked point outside which no candidate point scores
// at or below x_limit on X nor at or below y_limit on Y, for the axes asked
// for; false while the limit of such an axis is NO_SCORE (no box). On X a
// point scores 3 (|dx| + gx + w) + |dy| + gy with a weight w of 0 or more,
// and the same with the axes swapped on Y.
bool region_box(const zanchorgap& g, float x_limit, float y_limit, zsize_tag* box, int axes = AXES_BOTH)
{
    if (((axes & AXIS_X) && !(x_limit < NO_SCORE)) || ((axes & AXIS_Y) && !(y_limit < NO_SCORE)))
        return false;
    const double rx = axes & AXIS_X ? std::max(0.0, double(x_limit) - 3.0 * g.gx - g.gy) : 0.0;
    const double ry = axes & AXIS_Y ? std::max(0.0, double(y_limit) - 3.0 * g.gy - g.gx) : 0.0;
    const double hx = std::max(rx / 3.0, ry);
    const double hy = std::max(rx, ry / 3.0);
    const double slack = REGION_SLACK + REGION_SLACK_REL * (std::fabs(g.px) + std::fabs(g.py) + hx + hy);
    box->xmin = static_cast<float>(g.px - hx - slack);
    box->xmax = static_cast<float>(g.px + hx + slack);
    box->ymin = static_cast<float>(g.py - hy - slack);
    box->ymax = static_cast<float>(g.py + hy + slack);
    return true;
}

bool box_within(const zsize_tag& inner, const zsize_tag& outer)
{
    return inner.xmin >= outer.xmin && inner.xmax <= outer.xmax && inner.ymin >= outer.ymin &&
           inner.ymax <= outer.ymax;
}

// One walk over the document's lines in scan order, scoring every start, end
// and middle into best on the axes asked for (the other axis's best is left
// as it is). With a box, only what lies in it is walked. As the
// scores fall the scan is narrowed to the region where a point could still
// win or tie, so that whole sections and subtrees far away are passed over;
// every candidate that could change the outcome is still met, in order.
void anchor_walk(zdoc_tag* doc, const zseldata* view_filter, const zoverlaysused& overlays, const zseldata& filter,
                 const zsize_tag* box, zanchorbest& best, zanchorcand& cand, int axes = AXES_BOTH)
{
    zitemref top{};
    itemref_init(doc, doc->root, &top);
    zscandata* scan = nullptr;
    // Items are read in place (no copies) and their points mapped by
    // the placement of the level they lie on.
    scan_start(&top, nullptr, POINT_TOL, &filter, 0, xform_identity, 0, &scan);
    if (scan != nullptr) {
        anchor_scan_lines(doc, view_filter, overlays, scan);
        if (box != nullptr)
            scan_narrow_box(scan, *box);
    }
    const zanchorgap gap = anchor_gap(&cand);
    char path[ITEMREF_PATH_MAX];
    int path_len = -1;  // -1: not yet written for this section
    zitem* item = nullptr;
    const zitemtree* last_section = nullptr;
    int last_placed = -1;
    bool hidden = false;
    while (scan != nullptr && msgcode_ok() && scan_next(&scan, &item) != nullptr) {
        if (item == nullptr)
            continue;
        // The verdict on hidden classes is kept while the walk stays in
        // one section.
        if (item->kind == TLINE && (scan->pos.section != last_section || scan->pos.placed_count != last_placed)) {
            last_section = scan->pos.section;
            last_placed = scan->pos.placed_count;
            hidden = section_hidden(scan->pos);
            path_len = -1;
        }
        if (item->kind == TLINE && !hidden) {
            zcoord_tag s{};
            zcoord_tag e{};
            zcoord_tag m{};
            const zgeomline_tag& seg = item_as_line(item)->seg;
            const bool straight = seg.radius < 0.0f;
            s = seg.start;
            e = seg.end;
            if (straight) {
                // The middle of the parametric form of a straight line.
                m.x = s.x + 0.5f * (e.x - s.x);
                m.y = s.y + 0.5f * (e.y - s.y);
            } else {
                item_mid_point(item, &m);
            }
            double length = seg.length;
            const zscanlevel* level = scan->level;
            if (level != nullptr && level->placement_class != placement_identity) {
                xform_apply_point(s.x, s.y, &level->placement, &s);
                xform_apply_point(e.x, e.y, &level->placement, &e);
                xform_apply_point(m.x, m.y, &level->placement, &m);
                length *= level->placement_scale;
            }
            double end_weight = straight ? 0.0 : ARC_END_WEIGHT;
            double middle_weight = straight ? 0.0 : ARC_MIDDLE_WEIGHT;
            if (length < SHORT_LENGTH) {
                end_weight += (SHORT_LENGTH - length) * SHORT_WEIGHT;
                middle_weight += (SHORT_LENGTH - length) * SHORT_WEIGHT;
            }
            // Start, end and middle, each for X and then Y, as
            // anchor_candidate_try scores them; the texts are written when
            // the walk is over, the section's path at its first win.
            bool won = false;
            static const char* const names[3] = {"START", "END", "MIDPT"};
            const zcoord_tag* points[3] = {&s, &e, &m};
            const double weights[3] = {end_weight, end_weight, middle_weight};
            for (int k = 0; k < 3; ++k)
                for (int axis = 1; axis <= 2; ++axis) {
                    if (!(axes & axis))
                        continue;
                    float* score = axis == 1 ? &best.x_score : &best.y_score;
                    const float candidate = gap_score(axis, *points[k], weights[k], gap);
                    if (!(*score > candidate))
                        continue;
                    if (path_len < 0) {
                        itemref_path(&scan->pos, path, &path_len, ITEMREF_PATH_MAX);
                        path_len = std::min(std::max(path_len, 0), ITEMREF_PATH_MAX - 1);
                        path[path_len] = '\0';
                    }
                    *score = candidate;
                    best.name[axis - 1] = names[k];
                    best.line[axis - 1] = item->line;
                    std::memcpy(best.path[axis - 1], path, static_cast<size_t>(path_len) + 1);
                    cand.last = *points[k];
                    (axis == 1 ? cand.x_anchor : cand.y_anchor) = *points[k];
                    won = true;
                }
            zsize_tag region;
            if (won && region_box(gap, best.x_score, best.y_score, &region, axes))
                scan_narrow_box(scan, region);
        }
        // Section and null items are made for the walk; lines are the design's own.
        if (item->kind == TNULL || item->kind == TSECTION)
            item_free(&item);
    }
    if (scan != nullptr)
        scan_end(&scan);
    for (int axis = 0; axis < 2; ++axis) {
        char* text = axis == 0 ? best.x_text : best.y_text;
        const float score = axis == 0 ? best.x_score : best.y_score;
        text[0] = '\0';
        if (score < NO_SCORE)
            text_format(text, ANCHOR_TEXT_SIZE, "%s(%s,%.2f)", best.name[axis], best.path[axis],
                          best.line[axis] / 100.0);
    }
}

void best_clear(zanchorbest& best, int axes = AXES_BOTH)
{
    if (axes & AXIS_X) {
        best.x_score = NO_SCORE;
        best.x_text[0] = '\0';
    }
    if (axes & AXIS_Y) {
        best.y_score = NO_SCORE;
        best.y_text[0] = '\0';
    }
}

}  // namespace

int anchor_expression_build(const zseldata* view_filter, const zsize_tag* box, zcoord_tag picked, char* out,
                            int out_size)
{
    zdoc_tag* doc = current_doc_get();
    zanchorcand cand{};
    cand.has_box = box != nullptr;
    if (box != nullptr)
        cand.box = *box;
    cand.picked = picked;
    static zanchorbest best;  // two 4 KB texts: kept out of the stack frame
    best_clear(best);

    zseldata filter{};
    anchor_filter_make(&filter);
    if (doc != nullptr && doc->root != nullptr) {
        zoverlaysused overlays{};
        overlays_used_get(doc, view_filter, &overlays);
        // Small walks around the picked point first. When the region of
        // points that could match a walk's best score on an axis lies inside
        // the walked box, nothing outside can win or come first in a tie on
        // that axis: its outcome is the outcome. A walk that scores nothing
        // on an axis is followed by one over a box four times as wide, so a
        // point picked away from the lines still finds its neighbours in a
        // few small walks. An axis whose region reaches out of the box is
        // walked again alone, within its own region (the regions of X and Y
        // are narrow the other way round, their common box is not); with no
        // scores at all the whole design is walked.
        const zanchorgap gap = anchor_gap(&cand);
        float half = PROBE_HALF;
        for (int round = 1;; ++round) {
            const zsize_tag probe{picked.x - half, picked.x + half, picked.y - half, picked.y + half};
            anchor_walk(doc, view_filter, overlays, filter, &probe, best, cand);
            if (!msgcode_ok())
                break;
            zsize_tag region;
            if (region_box(gap, best.x_score, best.y_score, &region)) {
                for (int axis : {AXIS_X, AXIS_Y}) {
                    zsize_tag own;
                    region_box(gap, best.x_score, best.y_score, &own, axis);
                    if (box_within(own, probe) || !msgcode_ok())
                        continue;
                    best_clear(best, axis);
                    anchor_walk(doc, view_filter, overlays, filter, &own, best, cand, axis);
                }
                break;
            }
            best_clear(best);
            if (round == PROBE_ROUNDS) {
                anchor_walk(doc, view_filter, overlays, filter, nullptr, best, cand);
                break;
            }
            half *= PROBE_GROWTH;
        }
    }
    filter_reset(&filter);

    char dx[72];
    char dy[72];
    int result = 0;
    static char text[3 * ANCHOR_TEXT_SIZE];
    if (best.x_text[0] != '\0' && best.y_text[0] != '\0') {
        const double offset_x = static_cast<double>(picked.x) - cand.x_anchor.x;
        const double offset_y = static_cast<double>(picked.y) - cand.y_anchor.y;
        result = 1;
        if (std::strcmp(best.x_text, best.y_text) != 0) {
            length_expr_format_signed(offset_x, dx, sizeof dx);
            length_expr_format_signed(offset_y, dy, sizeof dy);
            std::snprintf(text, sizeof text, "(XORD(%s)%s,YORD(%s)%s)", best.x_text, dx, best.y_text, dy);
        } else if (std::fabs(offset_x) < POINT_TOL && std::fabs(offset_y) < POINT_TOL) {
            std::snprintf(text, sizeof text, "%s", best.x_text);
        } else {
            length_expr_format(offset_x, dx, sizeof dx);
            length_expr_format(offset_y, dy, sizeof dy);
            std::snprintf(text, sizeof text, "VECADD(%s,(%s,%s))", best.x_text, dx, dy);
        }
    } else {
        length_expr_format(picked.x, dx, sizeof dx);
        length_expr_format(picked.y, dy, sizeof dy);
        std::snprintf(text, sizeof text, "(%s,%s)", dx, dy);
    }
    copy_text(out, out_size, text);
    return result;
}
