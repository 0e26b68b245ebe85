// LENgth and SIZe: one walk through a processed scan serves both, with sums
// or boxes. Each design placed in the section opens a level of its own (up to
// 20 include levels); a design met again under an axis-aligned relation to
// its first placement is not walked: its first result is reused, scaled or
// mapped through that relation.

#include "kernel/commands/measure.h"

#include <cmath>
#include <cstring>

#include "kernel/draw/refset.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/command_tables.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int KW_LN = 157;
constexpr int KW_VARIABLE = 280;
constexpr int KW_WINDOW = 286;
// Used as an absolute limit on matrix terms, and in nearly() as a limit that grows with the values
// compared.
constexpr float AXIS_TOL = 1e-5f;
// size_cmd takes a box whose xmin is still at or above this as one that no extent was joined to.
constexpr float EMPTY_BOX_LIMIT = 1e10f;
constexpr int CLASS_SPECIAL_OUTER = 992;
constexpr int CLASS_SPECIAL_INNER = 991;
constexpr int16_t USER_TYPE_FIRST = 41;
constexpr int16_t USER_TYPE_LAST = 79;

// The state of one measuring walk.
struct zmeasure {
    // Chooses between boxes and sums for the whole walk; of total and box below, only the one
    // chosen here is filled.
    bool size = false;
    // Counts items instead of adding their lengths.
    bool ln = false;
    // With a window, includes are neither cached nor opened as levels, so h stays at start and
    // every result goes straight to the total or the box.
    bool window = false;
    zincludecache cache;
    int start = 0;        // include depth of the measured section
    int h = 0;            // include level being measured
    double total = 0.0;
    zsize_tag box{};
};

// Signs are ignored, so a mirrored scale such as 1 and -1 counts as equal. The tolerance is
// relative above 1: at 200 it is 0.002, below 1 it stays 0.00001.
bool nearly(float a, float b)
{
    float m = std::fabs(a) > std::fabs(b) ? std::fabs(a) : std::fabs(b);
    return std::fabs(std::fabs(a) - std::fabs(b)) <= AXIS_TOL * (m > 1.0f ? m : 1.0f);
}

// A result (sum or box) reaches the running result of level, or the total.
void add_sum(zmeasure& m, int level, double v)
{
    // Levels above start belong to an open include and collect in the cache; start itself is the
    // measured section, whose results are final.
    if (level > m.start)
        m.cache.sum[level] += v;
    else
        m.total += v;
}
void add_box(zmeasure& m, int level, const zsize_tag& b)
{
    if (level > m.start)
        extent_union(&b, &m.cache.run[level]);
    else
        extent_union(&b, &m.box);
}

// Closes the measured include levels the scan has left.
void levels_close(zmeasure& m, int depth)
{
    // Closes from the innermost level outwards, because each result must be in its parent before
    // the parent is stored. With start 1, h 3 and depth 1, level 3 is added to level 2, then level
    // 2 to the total.
    while (m.h > m.start && depth < m.h) {
        int h = m.h;
        int slot = m.cache.slot[h];
        m.cache.slot[h] = 0;
        m.h = h - 1;
        // A slot of -1 marks a design that was measured while the cache was full: its result still
        // reaches the parent but is not kept for reuse.
        if (slot > 0) {
            m.cache.length[slot] = m.cache.sum[h];
            m.cache.box[slot] = m.cache.run[h];
        }
        if (m.size)
            add_box(m, m.h, m.cache.run[h]);
        else
            add_sum(m, m.h, m.cache.sum[h]);
    }
}

// A class-992 section: the extents of its class-991 part are joined into one box.
void size_special(zmeasure& m, zscandata** scan)
{
    zitem* it = nullptr;
    zscandata* s = scan_next(scan, &it);
    if (!it)
        return;
    if (it->kind != TSECTION || item_as_section(it)->sclass != CLASS_SPECIAL_INNER) {
        item_free(&it);
        return;
    }
    item_free(&it);
    zsize_tag b{};
    extent_init(&b);
    // The inner section has already been entered, hence 1. Nested sections raise the count and
    // each TNULL lowers it, so the loop ends at the TNULL that closes the inner section.
    int depth = 1;
    while (s && depth > 0) {
        s = scan_next(scan, &it);
        if (!it)
            continue;
        if (it->kind == TSECTION)
            depth++;
        else if (it->kind == TNULL)
            depth--;
        else if (it->kind != TCONLINE && it->kind != TMASK) {
            zsize_tag e{};
            item_extent(it, &e);
            extent_union(&e, &b);
        }
        item_free(&it);
    }
    add_box(m, m.h, b);
}

// The walk shared by LENgth and SIZe.
void measure_walk(zmeasure& m, const zseldata* cmd_filter, const zitemref* ref, const ztransform_tag& xform,
                  zchainnode* pipeline)
{
    extent_init(&m.box);
    // For sums, the lookup must also refuse a relation that scales the two axes differently; a box
    // can be mapped through one.
    m.cache.lengths = !m.size;
    zseldata filter{};
    bool own_copy = pipeline != nullptr;
    // With a pipeline the scan runs under a widened copy of the filter, and the items that come
    // out are tested against the command's own filter further down.
    if (own_copy)
        filter_copy_user_types(cmd_filter, &filter);
    else
        filter = *cmd_filter;
    zscandata* scan = nullptr;
    proc_scan_start(ref, &filter, 1, xform, pipeline, 2, &scan);
    // Levels are numbered by placement depth, so the depth the scan reports can be compared with
    // m.h directly.
    m.start = ref->placed_count;
    m.h = m.start;
    for (int i = 0; i <= INCLUDE_DEPTH_MAX + 1; ++i) {
        m.cache.slot[i] = 0;
        m.cache.sum[i] = 0.0;
        extent_init(&m.cache.run[i]);
    }
    zdoc_tag* doc = current_doc_get();
    while (scan && msgcode_ok()) {
        zitem* it = nullptr;
        // An item may arrive together with a null return, so it is measured first and the end of
        // the scan is tested at the bottom of the loop.
        zscandata* s = proc_scan_next(&scan, &it);
        if (it) {
            if (it->kind == TSECTION) {
                const zsectitem* sec = item_as_section(it);
                if (sec->include && !m.window) {
                    int h = 0, slot = 0;
                    ztransform_tag rel{};
                    // h is the level this section would open. A positive slot means that its
                    // result is already known and the scan has been moved past its contents.
                    include_cache_lookup(scan, it, &m.cache, &h, &slot, &rel);
                    if (slot > 0) {
                        if (m.size) {
                            zsize_tag b{};
                            extent_transform(&rel, &m.cache.box[slot], &b);
                            // The reused result belongs to the level that holds the include, h -
                            // 1, since no level is opened for it.
                            add_box(m, h - 1, b);
                        } else {
                            double v = m.cache.length[slot];
                            // A count does not change with scale but a length does: under a scale
                            // of 2, 4 items stay 4 while a length of 10 becomes 20.
                            add_sum(m, h - 1, m.ln ? v : v * xform_scale(&rel));
                        }
                    } else if (msgcode_ok()) {
                        // From here on results collect at level h. The running values are cleared
                        // because an earlier include at the same depth has left its own there.
                        m.h = h;
                        m.cache.sum[h] = 0.0;
                        extent_init(&m.cache.run[h]);
                    }
                } else if (m.size && sec->sclass == CLASS_SPECIAL_OUTER) {
                    // size_special reads on from the same scan, so it takes the scan by address
                    // and may move it past the inner section.
                    item_free(&it);
                    size_special(m, &scan);
                }
            } else if (it->kind == TNULL) {
                // The end of a plain section leaves the placement depth unchanged and closes
                // nothing; after an include the depth is below m.h and its level is folded into
                // the parent.
                if (!m.window && scan)
                    levels_close(m, scan->pos.placed_count);
            } else {
                bool pass = !pipeline || item_filter_match(scan ? scan->doc : doc, *cmd_filter, it);
                if (pass && m.size) {
                    if (it->kind != TCONLINE && it->kind != TMASK) {
                        zsize_tag e{};
                        item_extent(it, &e);
                        add_box(m, m.h, e);
                    }
                } else if (pass) {
                    // Lines and beziers are the kinds that have a length here; other kinds add 1
                    // when counting and nothing otherwise.
                    if (it->kind == TLINE || it->kind == TBEZIER)
                        add_sum(m, m.h, m.ln ? 1.0 : static_cast<double>(item_length(it)));
                    else if (m.ln)
                        add_sum(m, m.h, 1.0);
                }
            }
            item_free(&it);
        }
        if (!s)
            break;
    }
    if (scan)
        scan_end(&scan);
    // Levels still open at the end belong to the total.
    levels_close(m, m.start);
    // Without a pipeline, filter is a plain copy that shares its criteria with cmd_filter, so it
    // must not be reset here.
    if (own_copy)
        filter_reset(&filter);
    include_cache_free(&m.cache);
}

// Both commands come here on failure as well as success, so the global filter, the pipeline and
// the document held by ref are released whatever step stopped them.
void measure_end(zchainnode** pipeline, zitemref* ref)
{
    filter_reset(&seldata_global);
    pipeline_free(pipeline);
    itemref_release_doc(ref);
}

}  // namespace

// Ends in one of three ways. A positive slot gives a known result, with rel leading to it from the
// first placement. Slot 0 with no message code asks the caller to measure the section at level h,
// cache->slot[h] telling levels_close where to store the result. Slot 0 with a message code means
// the includes are nested too deep.
void include_cache_lookup(zscandata* scan, const zitem* section_item, zincludecache* cache, int* h, int* slot,
                          ztransform_tag* rel)
{
    *slot = 0;
    *h = (scan ? scan->pos.placed_count : 0) + 1;
    if (*h > INCLUDE_DEPTH_MAX) {
        msgcode_set("UILSPA");
        return;
    }
    const zsectitem* sec = item_as_section(section_item);
    zdoc_tag* placed = doc_find_by_name(current_doc_get(), sec->path);
    for (int i = 1; i <= cache->count && *slot == 0; ++i) {
        if (cache->entries[i]->doc != placed)
            continue;
        ztransform_tag r{};
        // The entry holds the inverse of its first placement, so this composition gives the
        // present placement relative to the first. A design first placed at x 10 and now at x 25
        // gives a shift of 15.
        xform_compose(cache->entries[i]->xform, sec->placement, &r);
        // b near zero keeps the axes in place and a near zero swaps them, as a quarter turn does.
        // At other angles, such as 30 degrees, the box of a turned box would be larger than the
        // true extent.
        bool axis_b = std::fabs(r.b) < AXIS_TOL;
        bool axis_a = std::fabs(r.a) < AXIS_TOL;
        if (!axis_a && !axis_b)
            continue;
        // A length scales by one factor only when both axes scale alike.
        if (cache->lengths && !(axis_b ? nearly(r.a, r.d) : nearly(r.b, r.c)))
            continue;
        *slot = i;
        *rel = r;
    }
    if (*slot > 0) {
        // Nothing will be measured at this level, so no slot is left there for levels_close to
        // fill.
        cache->slot[*h] = 0;
        scan_skip_section(scan);
        return;
    }
    if (cache->count >= INCLUDE_CACHE_MAX) {
        // Measured, but not remembered.
        cache->slot[*h] = -1;
        return;
    }
    zplacement* p = placement_new();
    p->doc = placed;
    // The inverse is stored once, here, so that each later placement needs one composition per
    // entry.
    xform_invert(sec->placement, &p->xform);
    cache->entries[++cache->count] = p;
    cache->length[cache->count] = 0.0;
    extent_init(&cache->box[cache->count]);
    // levels_close writes the finished length and box to this entry when the scan leaves the
    // section; until then they are zero and empty.
    cache->slot[*h] = cache->count;
}

void include_cache_free(zincludecache* cache)
{
    // Entries are numbered from 1, as slot 0 stands for no entry. The count is cleared afterwards,
    // so a second call frees nothing.
    for (int i = 1; i <= cache->count; ++i) {
        placement_free(cache->entries[i]);
        cache->entries[i] = nullptr;
    }
    cache->count = 0;
}

// Adds the range 41 to 79 to the first type criterion of the copy. A filter without a type
// criterion is copied unchanged, and the caller must release the copy with filter_reset.
void filter_copy_user_types(const zseldata* filter, zseldata* copy)
{
    filter_transform(*filter, xform_identity, copy);
    for (zcriterion* c = copy->criteria; c; c = c->next) {
        if (c->key != CK_TYPE)
            continue;
        zcriterion* last = c;
        for (zcriterion* r = c; r; r = r->next_range) {
            // A range must lie wholly inside 41 to 79 to count as present: 50 to 60 ends the
            // search, while 1 to 10 is passed over and the new range is chained after the last
            // one.
            if (r->v.i.lo >= USER_TYPE_FIRST && r->v.i.hi <= USER_TYPE_LAST)
                return;
            last = r;
        }
        zcriterion* add = criterion_node_alloc();
        add->key = CK_TYPE;
        add->next = nullptr;
        add->next_range = nullptr;
        add->v.i.lo = USER_TYPE_FIRST;
        add->v.i.hi = USER_TYPE_LAST;
        last->next_range = add;
        return;
    }
}

void length_sum(const zitemref* ref, const ztransform_tag& xform, zchainnode* pipeline, float* result)
{
    // The filter comes from seldata_global and the two switches from the current command's
    // options, so the filter must have been parsed before this call.
    zmeasure m;
    m.window = opt_given(KW_WINDOW);
    m.ln = opt_given(KW_LN);
    measure_walk(m, &seldata_global, ref, xform, pipeline);
    *result = static_cast<float>(m.total);
}

void length_cmd()
{
    zdoc_tag* doc = current_doc_get();
    bool ln = opt_given(KW_LN);
    zchainnode* pipeline = nullptr;
    zitemref ref{};
    // The parsing steps depend on each other through the message code: once one fails, the rest
    // are passed over and control falls to measure_end.
    proc_scan_pipeline_parse(doc, &pipeline);
    if (msgcode_ok())
        opt_item_filter_level(doc, 0);
    if (msgcode_ok())
        opt_get_section(false, &ref);
    float result = 0.0f;
    if (msgcode_ok())
        length_sum(&ref, xform_identity, pipeline, &result);
    if (msgcode_ok()) {
        float unit = doc_unit_factor();
        // A count is rounded to a whole number and has no unit. A length is divided by the unit
        // factor: with a factor of 10, 250 is reported as 25.
        result = ln ? std::floor(result + 0.5f) : result / unit;
        if (opt_given(KW_VARIABLE)) {
            // The listed names are declared before the first is written. They are numbered from 1,
            // and when none is given the result is neither stored nor printed.
            vars_declare_listed(doc);
            if (zstate->stmt_name_count >= 1)
                var_set_real_packed(doc, &zstate->stmt_names[1], true, result);
        } else {
            console_end_line();
            console_write_text(ln ? "Number of items =" : "Total length =");
            console_write_real(result, unit);
            console_end_line();
        }
    }
    measure_end(&pipeline, &ref);
}

// Looks one level deep: items directly in the section are measured, while sub-sections contribute
// the extent stored in their tree node instead of being walked.
void size_extent_shallow(const zseldata* filter, zrefset*, const zitemref* ref, const ztransform_tag& xform,
                         zsize_tag* box)
{
    extent_init(box);
    // The copy shares its criteria with the caller's filter and differs only in the depth limit,
    // so it is not reset at the end.
    zseldata f = *filter;
    f.depth_limit = 1;
    zscandata* scan = nullptr;
    proc_scan_start(ref, &f, 1, xform, nullptr, 2, &scan);
    bool first = true;
    while (scan && msgcode_ok()) {
        zitem* it = nullptr;
        zscandata* s = proc_scan_next(&scan, &it);
        if (it) {
            if (it->kind == TSECTION) {
                // The measured section itself comes first; its sub-sections add their stored boxes.
                zitemtree* node = !first && scan ? section_find_line(scan->pos.section, it->line) : nullptr;
                if (node) {
                    zsize_tag b{};
                    // A stored extent has to be mapped to where the scan stands: through the
                    // scan's placement if it has one, otherwise through xform unless that is the
                    // identity.
                    if (scan->pos.has_placement)
                        extent_transform(&scan->pos.placement, &node->extent, &b);
                    else if (!xform_is_identity(&xform))
                        extent_transform(&xform, &node->extent, &b);
                    else
                        b = node->extent;
                    extent_union(&b, box);
                }
            } else if (it->kind != TNULL && it->kind != TCONLINE && it->kind != TMASK) {
                zsize_tag e{};
                item_extent(it, &e);
                extent_union(&e, box);
            }
            first = false;
            item_free(&it);
        }
        if (!s)
            break;
    }
    // The loop can stop on a message code with the scan still open.
    if (scan)
        scan_end(&scan);
}

void size_extent_scan(const zseldata* filter, bool window, const zitemref* ref, const ztransform_tag& xform,
                      zchainnode* pipeline, zsize_tag* box)
{
    zmeasure m;
    m.size = true;
    m.window = window;
    measure_walk(m, filter, ref, xform, pipeline);
    *box = m.box;
}

// Picks the cheapest way that is still exact: the full walk when something restricts or turns the
// result, the one-level scan when there are item references or ranges, and otherwise the extent
// stored with the section.
void size_extent(const zseldata* filter, zrefset* refs, bool window, const zitemref* ref,
                 const ztransform_tag& xform, zchainnode* pipeline, zsize_tag* box)
{
    bool restricts = false;
    int ranges = 0;
    filter_range_count(false, &restricts, &ranges);
    // Stored boxes map exactly only when the axes stay aligned. A turn of 45 degrees makes both a
    // and b about 0.7, so the section is walked item by item.
    bool quick = !restricts && filter->depth_limit == 0 &&
                 (std::fabs(xform.a) <= AXIS_TOL || std::fabs(xform.b) <= AXIS_TOL) && !window && !pipeline;
    if (!quick) {
        size_extent_scan(filter, window, ref, xform, pipeline, box);
        return;
    }
    if (refs || ranges > 0) {
        size_extent_shallow(filter, refs, ref, xform, box);
        return;
    }
    const zitemtree* node = ref->section;
    zsize_tag b{};
    extent_init(&b);
    if (node) {
        // When the section is itself the one placed design and the current level has no placement
        // level, its extent is taken without applying ref's placement.
        if (ref->placed_count == 1 && node == ref->placed[0] && zstate->levels[zstate->depth].placement_level == 0)
            b = ref->placed[0]->extent;
        else if (ref->has_placement)
            extent_transform(&ref->placement, &node->extent, &b);
        else
            b = node->extent;
    }
    if (!xform_is_identity(&xform))
        extent_transform(&xform, &b, &b);
    *box = b;
}

void size_store_vars(const zsize_tag& box)
{
    zdoc_tag* doc = current_doc_get();
    float unit = doc_unit_factor();
    vars_declare_listed(doc);
    int names = zstate->stmt_name_count;
    const float values[6] = {box.xmin, box.ymin, box.xmax, box.ymax, box.xmax - box.xmin, box.ymax - box.ymin};
    // The overall width and height are stored as a pair: 3 names receive 3 values, 4 or 5 names
    // receive the four limits, and 6 or more receive all six.
    int count = names >= 6 ? 6 : (names < 4 ? names : 4);
    for (int i = 0; i < count && msgcode_ok(); ++i)
        var_set_real_packed(doc, &zstate->stmt_names[static_cast<size_t>(i) + 1], true, values[i] / unit);
}

void size_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zchainnode* pipeline = nullptr;
    zitemref ref{};
    zrefset* refs = nullptr;
    ztransform_tag xform = xform_identity;
    opt_item_filter_level(doc, 0);
    bool vars = opt_given(KW_VARIABLE);
    if (msgcode_ok())
        proc_scan_pipeline_parse(doc, &pipeline);
    if (msgcode_ok())
        opt_get_transform_pos(&xform);
    if (msgcode_ok())
        opt_get_section(false, &ref);
    bool window = opt_given(KW_WINDOW);
    if (msgcode_ok() && doc) {
        int next = 0;
        // Item references are read after the section because the call takes ref, which
        // opt_get_section has just filled.
        refs = opt_get_item_refs(KW_NONE, 0, &ref, &next);
    }
    zsize_tag box{};
    extent_init(&box);
    if (msgcode_ok())
        size_extent(&seldata_global, refs, window, &ref, xform, pipeline, &box);
    // Released before the message code is tested, so a failed measurement frees the references
    // too.
    itemref_set_free(&refs);
    if (msgcode_ok()) {
        // With nothing measured the limits still hold their starting values; zeros are reported
        // instead, both to variables and on the console.
        if (box.xmin >= EMPTY_BOX_LIMIT)
            box = zsize_tag{0.0f, 0.0f, 0.0f, 0.0f};
        if (vars) {
            size_store_vars(box);
        } else {
            float unit = doc_unit_factor();
            console_end_line();
            console_write_text("       Min      Max    Overall");
            console_end_line();
            const char* heads[2] = {"X: ", "Y: "};
            const float lo[2] = {box.xmin, box.ymin};
            const float hi[2] = {box.xmax, box.ymax};
            for (int k = 0; k < 2; ++k) {
                console_write_text(heads[k]);
                console_write_real_fmt(lo[k] / unit, 8, unit);
                console_write_text(" ");
                console_write_real_fmt(hi[k] / unit, 8, unit);
                console_write_text(" ");
                // The overall figure is the difference of the limits, divided by the unit factor
                // just as they are.
                console_write_real_fmt((hi[k] - lo[k]) / unit, 9, unit);
                console_end_line();
            }
        }
    }
    measure_end(&pipeline, &ref);
}
