// The FILl stage. Set-up reads the pass widths, overlaps and fill width and
// plans how many passes the fill width needs and which pass bounds the hatch.
// The outline gathered from the first top-level section is then offset one
// pass per call (the dispatcher calls again without an item while the stage
// holds its input flag clear), and the region inside the boundary pass is
// hatched once per hatch angle.

#include "kernel/output/stage_fill.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernel/contour/chain_offset.h"
#include "kernel/contour/region_clip.h"
#include "kernel/core/item.h"
#include "kernel/core/numfmt.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/output/proc_stages.h"
#include "kernel/output/stage_cc1.h"

namespace {

constexpr float kDegree = 0.01745329f;
// Hatch lines of one angle; a spacing that would lay more is refused. A
// spacing below the point tolerance (a hatch overlap as large as the fill
// width, or larger) would lay lines without end: it is refused too, with
// "UIDVAL", and nothing is hatched.
constexpr double kHatchLinesMax = 1e6;

zfillstage* record_of(zchainnode* stage)
{
    return static_cast<zfillstage*>(*proc_stage_data(stage));
}

// W(j): passes beyond the last width reuse it.
float width_of(const zfillstage* r, int32_t j)
{
    const int32_t i = j < r->widths ? j : r->widths;
    return i >= 1 ? r->width[i - 1] : 0.0f;
}

int16_t pointage_of(const zfillstage* r, int32_t j)
{
    const int32_t i = j < r->widths ? j : r->widths;
    return i >= 1 ? r->pointage[i - 1] : r->hatch_pointage;
}

void name_with_digit(const char* stem, int digit, char* name7)
{
    std::memset(name7, ' ', 7);
    name7[7] = '\0';
    const size_t n = std::strlen(stem);
    std::memcpy(name7, stem, n);
    if (digit >= 2) name7[n] = static_cast<char>('0' + digit);
}

void fill_section_open(zchainnode* stage, zfillstage* rec)
{
    ++rec->sections;
    char field[8];
    int_format_left(rec->sections, field);
    char name[10];
    std::memcpy(name, "FILL", 4);
    std::memcpy(name + 4, field, 4);
    name[8] = name[9] = ' ';
    itemseq_append_include(stage, name);
}

void turn(zitem* list, double angle)
{
    ztransform_tag t{};
    t.a = static_cast<float>(std::cos(angle));
    t.b = static_cast<float>(std::sin(angle));
    t.c = -t.b;
    t.d = t.a;
    for (zitem* it = list; it; it = it->link) xform_apply_item(&t, it);
}

// Hatches the region (consumed) at the angle: lines along the turned x axis,
// the first on the top of the turned extent, clipped to the inside of the
// region's closed loops, in the next FILL section. Nothing when no line is left.
void fill_hatch_lines(zchainnode* stage, zfillstage* rec, zitem* region, float angle)
{
    turn(region, angle);
    zsize_tag box{};
    itemlist_extent(region, &box);
    const double spacing = static_cast<double>(rec->fill_width) - rec->hatch_overlap;
    if (box.xmin > box.xmax || box.ymin > box.ymax) {
        itemlist_free(&region);
        return;
    }
    if (spacing < geom_tol || (box.ymax - box.ymin) / spacing > kHatchLinesMax) {
        itemlist_free(&region);
        msgcode_set("UIDVAL");
        return;
    }
    zitem* lines = nullptr;
    zitem* tail = nullptr;
    for (int64_t i = 0;; ++i) {
        const float y = static_cast<float>(box.ymax - static_cast<double>(i) * spacing);
        if (!(y > box.ymin)) break;
        zitem* it = nullptr;
        item_new(&it, TLINE);
        it->type = rec->line_type;
        it->pointage = rec->hatch_pointage;
        zgeomline_tag& g = item_as_line(it)->seg;
        g.radius = -1.0f;
        g.start = {box.xmin, y};
        g.end = {box.xmax, y};
        g.length = box.xmax - box.xmin;
        itemlist_append_tail(it, &lines, &tail);
    }
    // The hatch clears the inside of the region, so the lines keep their
    // pieces inside it (side flag 0). A side flag of 1 would keep the pieces
    // outside the region and lay the hatch round it instead of in it.
    items_clip_by_chain_regions(region, 0, 0, &lines);
    itemlist_free(&region);
    if (lines == nullptr) return;
    turn(lines, -angle);
    fill_section_open(stage, rec);
    itemseq_append_chain(stage, lines);
    itemseq_append_null(stage);
}

void fill_hatch_region(zchainnode* stage, zfillstage* rec, float angle)
{
    zitem* region = rec->gathered;
    rec->gathered = nullptr;
    fill_hatch_lines(stage, rec, region, angle);
}

// Starts the counters again for a new top-level section.
void fill_restart(zfillstage* rec)
{
    itemlist_free(&rec->gathered);
    itemlist_free(&rec->second);
    itemlist_free(&rec->chain);
    rec->calls = 0;
    rec->sections = 0;
    rec->finished = 0;
}

void fill_produce(zchainnode* stage, zfillstage* rec)
{
    if (rec->finished || (rec->gathered == nullptr && rec->calls <= 0)) return;
    stage->in_use = 0;
    const int32_t b = ++rec->calls;
    if (b == 1) {
        char blank[10];
        std::memset(blank, ' ', sizeof blank);
        itemseq_append_include(stage, blank);
        if (rec->passes > 0) {
            rec->chain = rec->gathered;
            rec->gathered = nullptr;
        }
    }
    bool finished = false;
    if (b <= rec->passes) {
        float e = width_of(rec, b) / 2.0f;
        if (b > 1) e = width_of(rec, b - 1) / 2.0f - rec->pass_overlap + width_of(rec, b) / 2.0f;
        chain_offset_core(rec->inward ? -e : e, 1, true, &rec->chain);
        if (rec->chain == nullptr) {
            finished = true;
            itemlist_free(&rec->gathered);
        } else {
            itemlist_set_type(rec->chain, pointage_of(rec, b), rec->line_type, true);
            chain_join_tangent(rec->chain, geom_tol, false);
            if (b == rec->boundary) {
                itemlist_free(&rec->gathered);
                rec->gathered = itemlist_copy(rec->chain);
            }
            fill_section_open(stage, rec);
            if (b == rec->passes) {
                itemseq_append_chain(stage, rec->chain);
                rec->chain = nullptr;
                if (rec->gathered == nullptr) finished = true;
            } else {
                itemseq_append_chain(stage, itemlist_copy(rec->chain));
            }
            itemseq_append_null(stage);
        }
    } else {
        finished = true;
        if (rec->gathered != nullptr && rec->fill_width != 0.0f) {
            if (rec->hatch_angle2 != rec->hatch_angle) rec->second = itemlist_copy(rec->gathered);
            fill_hatch_region(stage, rec, rec->hatch_angle);
        }
        itemlist_free(&rec->gathered);
    }
    if (rec->second != nullptr && msgcode_ok()) {
        zitem* region = rec->second;
        rec->second = nullptr;
        fill_hatch_lines(stage, rec, region, rec->hatch_angle2);
    }
    itemlist_free(&rec->second);
    if (finished || !msgcode_ok()) {
        rec->finished = 1;
        itemlist_free(&rec->chain);
        itemseq_append_null(stage);
        stage->in_use = 1;
    }
}

}  // namespace

void fill_param_read(zdoc_tag* doc, const char* name7, float* value, bool* missing)
{
    stage_param_read(doc, name7, value);
    *missing = !msgcode_ok();
    if (*missing) *value = 0.0f;
    msgcode_clear();
}

bool fill_passes_plan(zfillstage* rec)
{
    const int32_t n = rec->widths;
    rec->passes = rec->boundary = 0;
    if (n == 0) return true;
    if (rec->fill_width == 0.0f) {
        rec->passes = rec->boundary = FILL_PASSES_MAX;
        return true;
    }
    const double o = rec->pass_overlap;
    const double f = rec->fill_width;
    const double fo = rec->hatch_overlap;
    double s = o;
    int32_t k = 0;
    int32_t m = 0;
    double t = 0.0;
    for (;;) {
        // a: passes until the band covers the fill width, every width used once.
        do {
            do {
                // Once every width is used, a last width not above the overlap
                // never widens the band: the plan would add passes without end,
                // so it is refused (the set-up then gives "UIDVAL").
                if (k >= n && width_of(rec, n) - o <= 0.0) return false;
                if (k >= FILL_PASSES_MAX) {
                    rec->passes = k;
                    rec->boundary = m;
                    return true;
                }
                ++k;
                s += width_of(rec, k) - o;
            } while (s <= f - geom_tol);
        } while (k < n);
        // b: the last pass whose centre line stays clear of the hatch's reach.
        m = k;
        t = s - width_of(rec, k) / 2.0;
        const double limit = s - f / 2.0 + fo - geom_tol;
        while (t > limit && m > 1) {
            --m;
            t = t + o - (width_of(rec, m) + width_of(rec, m + 1)) / 2.0;
        }
        if (t > limit) m = 0;
        // c: without a boundary pass no more passes are added.
        if (m == 0 || !(f / 2.0 - geom_tol > t)) break;
    }
    rec->passes = k;
    rec->boundary = m;
    return true;
}

void fill_stage_init(zdoc_tag* doc, int16_t line_type, int16_t pointage, zchainnode* stage)
{
    auto* rec = static_cast<zfillstage*>(std::calloc(1, sizeof(zfillstage)));
    rec->line_type = line_type;
    rec->hatch_pointage = pointage;
    for (int16_t& p : rec->pointage) p = pointage;
    const float unit = doc != nullptr ? doc->unit : 1.0f;
    float v = 0.0f;
    bool missing = false;
    char name[8];
    for (int i = 1; i <= FILL_WIDTHS; ++i) {
        name_with_digit(i == 1 ? "PNTK" : "PNT", i, name);
        fill_param_read(doc, name, &v, &missing);
        if (!missing) rec->pointage[i - 1] = static_cast<int16_t>(std::floor(v + 0.5f));
        name_with_digit("PKW", i, name);
        fill_param_read(doc, name, &v, &missing);
        if (missing || v == 0.0f) break;
        rec->width[i - 1] = v * unit;
        rec->widths = static_cast<int16_t>(i);
    }
    fill_param_read(doc, "PKOL   ", &v, &missing);
    rec->pass_overlap = !missing ? v * unit : (rec->widths > 0 ? rec->width[0] / 2.0f : 0.0f);
    fill_param_read(doc, "PFOL   ", &v, &missing);
    rec->hatch_overlap = v * unit;
    fill_param_read(doc, "PFW    ", &v, &missing);
    rec->inward = (rec->widths > 0 ? rec->width[0] > 0.0f : v > 0.0f) ? 1 : 0;
    rec->fill_width = std::fabs(v * unit);
    fill_param_read(doc, "PNTF   ", &v, &missing);
    if (!missing) rec->hatch_pointage = static_cast<int16_t>(std::floor(v + 0.5f));
    fill_param_read(doc, "PFA    ", &v, &missing);
    rec->hatch_angle = v * kDegree;
    fill_param_read(doc, "PFA2   ", &v, &missing);
    rec->hatch_angle2 = !missing ? v * kDegree : rec->hatch_angle;

    if (rec->widths == 0 && rec->fill_width == 0.0f) msgcode_set("PVPFW ");
    else if (!fill_passes_plan(rec)) {
        rec->passes = rec->boundary = 0;
        rec->finished = 1;
        msgcode_set("UIDVAL");
    }
    *proc_stage_data(stage) = rec;
}

void fill_stage_process(zchainnode* stage, zitem* item)
{
    zfillstage* rec = record_of(stage);
    if (rec == nullptr) {
        stage->in_use = 1;
        return;
    }
    if (item != nullptr) {
        switch (item->kind) {
        case TLINE:
        case TBEZIER:
            itemlist_append(&rec->gathered, item_copy(item));
            return;
        case TSECTION:
            if (rec->depth <= 0 && rec->calls > 0) fill_restart(rec);
            ++rec->depth;
            return;
        case TNULL:
            if (--rec->depth > 0) return;
            break;
        default:
            return;
        }
    }
    fill_produce(stage, rec);
}

void fill_stage_free(zchainnode* stage)
{
    zfillstage* rec = record_of(stage);
    if (rec == nullptr) return;
    itemlist_free(&rec->gathered);
    itemlist_free(&rec->second);
    itemlist_free(&rec->chain);
    std::free(rec);
    *proc_stage_data(stage) = nullptr;
}
