// Stripping looks: rays between cutting rules for placing stripping rules,
// kept clear of the rules by an offset and stopped by the stripping base box.

#include "kernel/draw/strip_look.h"

#include <cmath>
#include <cstring>

#include "kernel/contour/chain_offset.h"
#include "kernel/contour/offset_piece.h"
#include "kernel/draw/area_cmds.h"
#include "kernel/draw/new_items.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"

namespace {

// Casts a ray from a point across the rules of a document and reports where it stops and which
// rule point it stopped for. strip_look is the entry for commands: it may move the start off the
// rule under P, casts the ray with the offset, then casts a plain ray from P and falls back to
// that one when the two disagree. strip_look_ray tries the scanned rules first and the sides of
// the base box after them, and both compete for one nearest stop. Message codes are cleared along
// the way, so a caller has to test its own codes beforehand.
const char stop_types[] = "1,19,93,94,96";
const char l1_types[] = "1..9,13,19,93,94,96,223..224,251..256";
const char die_types[] = "1..9,12..13,170..179,223..224,251..256";
// P counts as lying on a rule only when it is nearer than this; the test in strip_look is strict.
constexpr float near_rule = 0.254f;
constexpr float far_away = 1e11f;
// Bounds on the cosine between the look and the normal of the rule. At 0.05 or less the look runs
// within about 3 degrees of the rule, at 0.99 or more within about 8 degrees of its normal; in
// both cases the start stays at P.
constexpr float oblique_min = 0.05f;
constexpr float oblique_limit = 0.99f;

// Gives 0 when the variable cannot be read. The message code is cleared either way, so a code
// pending from before is lost as well.
float var_or_zero(zdoc_tag* doc, const char* name)
{
    float v = 0;
    if (!var_get_real(doc, name, &v)) v = 0;
    msgcode_clear();
    return v;
}

// Starts a scan of the rules of the type set: all of ":L1" in mode 1, else
// the document's standard sections.
zscandata* rules_scan(zdoc_tag* doc, int mode, const char* types, float tolerance, zseldata* filter)
{
    // The filter belongs to the caller, which ends the scan first and then resets the filter, even
    // when the scan is null.
    filter_init(filter);
    filter_from_texts(nullptr, types, filter);
    zitemref ref{};
    itemref_init(doc, doc->root, &ref);
    if (mode == 1) {
        zitemref l1{};
        section_path_find(":L1", 3, &doc->pos, &l1);
        // Without an ":L1" section mode 1 has no rules to offer: the null scan makes the caller's
        // loop run zero times, and the ray can then stop only at the box.
        if (!msgcode_ok() || l1.section == nullptr) {
            msgcode_clear();
            return nullptr;
        }
        ref = l1;
    }
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, tolerance, filter, 0, xform_identity, 1, &scan);
    if (scan != nullptr && mode != 1) doc_std_sections_add(doc, scan);
    return scan;
}

double dist(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

// The box of the line items of the named section under the type set (all
// types for a null set).
void section_lines_box(zdoc_tag* doc, const char* name, const char* types, zsize_tag* box)
{
    // Adds to the box without setting it up, so the caller initialises it; a missing section
    // leaves it as it was.
    zitemref ref{};
    section_path_find(name, static_cast<int>(std::strlen(name)), &doc->pos, &ref);
    if (!msgcode_ok() || ref.section == nullptr) {
        msgcode_clear();
        return;
    }
    zseldata f{};
    filter_init(&f);
    if (types != nullptr) filter_from_texts(nullptr, types, &f);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, geom_tol, &f, 0, xform_identity, 1, &scan);
    zitem* it = nullptr;
    while (scan != nullptr && scan_next(&scan, &it) != nullptr) {
        if (it == nullptr) continue;
        if (item_is_curve(it)) {
            zsize_tag b;
            item_extent(it, &b);
            extent_union(&b, box);
        }
        item_free(&it);
    }
    if (scan != nullptr) scan_end(&scan);
    filter_reset(&f);
    msgcode_clear();
}

}  // namespace

void strip_base_box(zdoc_tag* doc, zsize_tag* box)
{
    extent_init(box);
    if (doc == nullptr) return;
    // A missing STRIP.BASE reads as 0 and takes the ":DIE" branch, as does 3, which differs only
    // in the sign of the margins.
    const int base = static_cast<int>(var_or_zero(doc, "STRIP.BASE"));
    if (base == 1) section_lines_box(doc, ":SHEET", nullptr, box);
    else if (base == 2) section_lines_box(doc, ":L1", l1_types, box);
    else section_lines_box(doc, ":DIE", die_types, box);
    // An empty box gets no margins and must stay recognisable as empty, since strip_look_ray tests
    // for that before it builds the sides.
    if (extent_is_empty(box)) return;
    const float f = doc_unit_factor();
    // Base 3 turns the margins inward. With STRIP.LEFT 5 and a unit factor of 1, an xmin of 100
    // becomes 95 for base 1 and 105 for base 3.
    const float s = base == 3 ? -1.0f : 1.0f;
    box->xmin -= s * var_or_zero(doc, "STRIP.LEFT") * f;
    box->xmax += s * var_or_zero(doc, "STRIP.RIGHT") * f;
    box->ymin -= s * var_or_zero(doc, "STRIP.BOT") * f;
    box->ymax += s * var_or_zero(doc, "STRIP.TOP") * f;
}

bool strip_look_ray(zdoc_tag* doc, const zsize_tag* box, int mode, const zcoord_tag& start, float direction,
                    float offset, zcoord_tag* stop, zcoord_tag* rule_point)
{
    *stop = *rule_point = start;
    if (doc == nullptr) return false;
    const double ux = std::cos(direction), uy = std::sin(direction);
    double best = far_away;
    zitem* hit_item = nullptr;   // a copy of the rule (or box side) hit
    zseldata f{};
    zscandata* scan = rules_scan(doc, mode, stop_types, offset + geom_tol, &f);
    zitem* it = nullptr;
    while (scan != nullptr && scan_next(&scan, &it) != nullptr) {
        if (it == nullptr) continue;
        if (!item_is_curve(it)) {
            item_free(&it);
            continue;
        }
        // The conversion can turn the item into a list, so the link is cut first to start from
        // this item alone; the pieces are then tried one by one and the whole list is freed at the
        // end.
        it->link = nullptr;
        itemlist_beziers_to_arcs(doc, &it);
        for (zitem* piece = it; piece != nullptr; piece = piece->link) {
            zitem* sides = nullptr;
            // Staying clear of a rule by the offset means stopping at its parallel, so one is made
            // on either side and the ray is tested against both. A copy that comes back null adds
            // no side.
            if (offset > geom_tol) {
                for (float d : {offset, -offset}) {
                    zitem* c = item_copy(piece);
                    chain_offset_core(d, OFFSET_CORNER_ARC, false, &c);
                    msgcode_clear();
                    if (c != nullptr) itemlist_concat(c, &sides);
                }
            } else {
                sides = item_copy(piece);
            }
            // With an offset, a rule whose own nearest point lies just ahead
            // is the rule the look starts from.
            bool skip = false;
            if (offset > geom_tol && piece->kind == TLINE) {
                zcoord_tag foot{};
                float along = 0, off = 0;
                seg_project_point(&item_as_line(piece)->seg, &start, &foot, &along, &off);
                // For a start on the rule the foot is the start itself, so ahead is 0 and both
                // parallels of that rule are passed over.
                const double ahead = (foot.x - start.x) * ux + (foot.y - start.y) * uy;
                skip = ahead >= 0 && ahead < geom_tol;
            }
            for (zitem* s = sides; s != nullptr && !skip; s = s->link) {
                zcoord_tag pts[8];
                const int n = ray_item_hits(&start, direction, s, pts);
                for (int i = 0; i < n; ++i) {
                    const double along = (pts[i].x - start.x) * ux + (pts[i].y - start.y) * uy;
                    // Hits nearer than the offset are dropped as well: with offset 2, the parallel
                    // of a rule 2 away from the start would otherwise end the look at once. The
                    // test on along drops hits behind the start.
                    if (dist(pts[i], start) >= offset + geom_tol && along > geom_tol && along < best) {
                        best = along;
                        *stop = pts[i];
                        item_free(&hit_item);
                        // The rule itself is kept, not its parallel, because the rule point is
                        // projected onto it below.
                        hit_item = item_copy(piece);
                    }
                }
            }
            itemlist_free(&sides);
        }
        itemlist_free(&it);
    }
    if (scan != nullptr) scan_end(&scan);
    filter_reset(&f);
    msgcode_clear();

    zsize_tag b;
    // A null box is worked out from the document for this ray, so strip_look with an offset does
    // it twice; a caller with many looks can pass the box in.
    if (box != nullptr) b = *box;
    else strip_base_box(doc, &b);
    if (!extent_is_empty(&b)) {
        const zcoord_tag c[5] = {{b.xmin, b.ymin}, {b.xmax, b.ymin}, {b.xmax, b.ymax}, {b.xmin, b.ymax}, {b.xmin, b.ymin}};
        for (int i = 0; i < 4; ++i) {
            zitem* side = item_new_line_typed(&c[i], &c[i + 1], 1, 0);
            zcoord_tag pts[8];
            const int n = ray_item_hits(&start, direction, side, pts);
            bool taken = false;
            for (int k = 0; k < n && !taken; ++k) {
                const double along = (pts[k].x - start.x) * ux + (pts[k].y - start.y) * uy;
                // The sides carry no offset, and one wins only when it is nearer than the best
                // rule.
                if (along > geom_tol && along < best) {
                    best = along;
                    *stop = pts[k];
                    item_free(&hit_item);
                    hit_item = item_copy(side);
                    taken = true;
                }
            }
            item_free(&side);
            if (taken) break;
        }
    }
    if (hit_item == nullptr) return false;
    if (hit_item->kind == TLINE) {
        zcoord_tag foot{};
        float along = 0, off = 0;
        // Example: a rule along x = 20, offset 2, start at the origin. A look along the x axis
        // meets the parallel at (18, 0); the foot (20, 0) lies on the ray, so the stop becomes
        // (20, 0). A look at 45 degrees meets it at (18, 18); the foot (20, 18) is off the ray, so
        // the stop stays 2 short of the rule.
        seg_project_point(&item_as_line(hit_item)->seg, stop, &foot, &along, &off);
        *rule_point = foot;
        // On one line with the ray the stop takes the rule point.
        const double cross = (foot.x - start.x) * uy - (foot.y - start.y) * ux;
        if (std::fabs(cross) < geom_tol) *stop = foot;
    } else {
        *rule_point = *stop;
    }
    item_free(&hit_item);
    return true;
}

void strip_look(zdoc_tag* doc, int mode, const zsize_tag* box, const zcoord_tag& p, float angle, float offset,
                zcoord_tag* start, zcoord_tag* stop, zcoord_tag* rule_point)
{
    *start = p;
    const double ux = std::cos(angle), uy = std::sin(angle);
    if (offset > geom_tol) {
        // The rule P lies on: the nearest one whose projection falls on it.
        zseldata f{};
        // Mode 0 whatever the mode of the look: the rule under P is sought in the standard
        // sections even when the rays run through ":L1".
        zscandata* scan = rules_scan(doc, 0, stop_types, near_rule, &f);
        if (scan != nullptr) scan_clip_point(p, near_rule, scan);
        double best = far_away;
        bool inside = false;
        zcoord_tag normal{};
        zitem* it = nullptr;
        while (scan != nullptr && scan_next(&scan, &it) != nullptr) {
            if (it == nullptr) continue;
            if (it->kind == TLINE) {
                const zgeomline_tag& g = item_as_line(it)->seg;
                zcoord_tag foot{};
                float along = 0, off = 0;
                seg_project_point(&g, &p, &foot, &along, &off);
                const float len = g.length;
                if (along >= -geom_tol && along <= len + geom_tol && std::fabs(off) < best) {
                    best = std::fabs(off);
                    // Belongs to the nearest rule so far. At the ends of a rule it is false, and
                    // the start stays at P.
                    inside = along > geom_tol && along < len - geom_tol;
                    seg_normal_at(&g, &foot, &normal);
                }
            }
            item_free(&it);
        }
        if (scan != nullptr) scan_end(&scan);
        filter_reset(&f);
        msgcode_clear();
        if (best < near_rule && inside) {
            // c is the cosine between the look and the normal. The normal is flipped to the side
            // the look goes to, so that the start moves forward and not back across the rule.
            double c = normal.x * ux + normal.y * uy;
            if (c < 0) {
                normal = {-normal.x, -normal.y};
                c = -c;
            }
            float bend = 0;
            float limit = oblique_limit;
            if (var_get_real(doc, "STRIP.GRID.BEND", &bend)) limit = std::cos(bend * 3.14159265f / 180.0f);
            msgcode_clear();
            // With STRIP.GRID.BEND 10 the limit is cos 10 degrees, about 0.985. A look at 45
            // degrees to the normal has c 0.707 and starts one offset out along the normal; a
            // square look has c 1 and starts at P.
            if (c > oblique_min && c < limit) *start = {p.x + offset * normal.x, p.y + offset * normal.y};
        }
    }
    strip_look_ray(doc, box, mode, *start, angle, offset, stop, rule_point);
    if (offset > geom_tol) {
        zcoord_tag h{}, hr{};
        strip_look_ray(doc, box, mode, p, angle, 0.0f, &h, &hr);
        const double ph = dist(p, h), ps = dist(p, *stop);
        // With offset 2 and a plain stop 20 from P, the offset look is kept while its stop lies
        // between 11 and 23 from P. When the plain stop is nearer than 3, or the plain ray hits
        // nothing and ph is 0, the plain look is taken. That ray ran at offset 0, so h also serves
        // as the rule point.
        if (!(ph >= 1.5 * offset && ps > ph - 4.5 * offset && ps < ph + 1.5 * offset)) {
            *start = p;
            *stop = h;
            *rule_point = h;
        }
    }
}

void looksrule_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    if (!opt_given(kwno::K_FROM) || !opt_given(kwno::K_AT)) {
        msgcode_set("UIDMIS");
        return;
    }
    const float f = doc_unit_factor();
    zcoord_tag p{};
    opt_get_point(kwno::K_FROM, f, &p);
    const float angle = opt_get_angle(kwno::K_AT, 1.0f);
    const float offset = opt_given(kwno::K_OFFSET) ? opt_get_length(kwno::K_OFFSET, f) : 0.0f;
    // Tested before the look, because the look clears the message code and a bad option would go
    // unnoticed.
    if (!msgcode_ok()) return;
    zcoord_tag start{}, stop{}, rule{};
    strip_look(doc, 0, nullptr, p, angle, offset, &start, &stop, &rule);
    if (!msgcode_ok() || !opt_given(kwno::K_VARIABLE)) return;
    vars_declare_listed(doc);
    if (!msgcode_ok()) return;
    const float values[6] = {start.x / f, start.y / f, stop.x / f, stop.y / f, rule.x / f, rule.y / f};
    // The names are taken from entry 1 on. With fewer than six names only the first values are
    // stored, in the order start, stop, rule point.
    for (int i = 0; i < 6 && i < zstate->stmt_name_count; ++i)
        var_set_real_packed(doc, &zstate->stmt_names[static_cast<size_t>(i) + 1], true, values[i]);
    if (msgcode_is("UIVDEF")) msgcode_clear();
}
