// The CC1 stage: creases gathered by grain group, cuts kept to join creases
// that a straight cut continues, and at the close of the outermost section
// the channel passes of each group in one blank-named section.

#include "kernel/output/stage_cc1.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/output/proc_stages.h"

namespace {

// Collects creases and cuts from an item stream and, when the outermost section closes, sends the
// creases out as tool passes. cc1_stage_init attaches a record to the stage, and the item, emit
// and free steps all share its lists and settings, so it must run first. cc1_stage_item files
// copies of the items. At the close each crease group is joined, sorted and turned, then widened
// into passes and handed over. Cuts are never sent out; they only decide which creases may be
// joined.
constexpr float deg_to_rad = 0.01745329f;
constexpr float crease_min_length = 0.1f;    // creases this short are ignored
constexpr float join_carrier_tol = 0.01f;    // a continuing crease lies this close to the carrier
constexpr float join_reach = 25.4f;          // how far past a crease's end a continuation may start
constexpr float row_band = 2.0f;             // middles this close share a row or column
constexpr float direction_band = 3.0f;       // neighbours this close to a carrier are one line
constexpr float pass_min_advance = 0.2f;     // each pass advances at least this much
constexpr float pass_fit_tol = 0.00001f;
constexpr float pass_offset_tol = 0.005f;

zcc1stage* record_of(zchainnode* stage)
{
    return static_cast<zcc1stage*>(*proc_stage_data(stage));
}

zgeomline_tag& seg_of(zitem* it)
{
    return item_as_line(it)->seg;
}

// An optional parameter: missing reads as the fallback, its code cleared.
float param_optional(zdoc_tag* doc, const char* name, float fallback, bool* found)
{
    float v = 0.0f;
    stage_param_read(doc, name, &v);
    if (!msgcode_ok()) {
        // Clearing the code keeps an absent optional variable from looking like a failure to a
        // later msgcode_ok check.
        msgcode_clear();
        if (found != nullptr) *found = false;
        return fallback;
    }
    if (found != nullptr) *found = true;
    return v;
}

// Reads the required parameters in order; false at the first missing one.
bool params_required(zdoc_tag* doc, std::initializer_list<std::pair<const char*, float*>> list)
{
    for (const auto& p : list) {
        stage_param_read(doc, p.first, p.second);
        // Stopping here leaves the code of the first missing variable standing for the caller.
        if (!msgcode_ok()) return false;
    }
    return true;
}

// The middle of a crease's extent box.
zcoord_tag box_middle(zitem* it)
{
    zsize_tag b;
    seg_extent(&seg_of(it), &b);
    return zcoord_tag{(b.xmin + b.xmax) * 0.5f, (b.ymin + b.ymax) * 0.5f};
}

// True when a (before b in the list) must go after b.
bool out_of_order(const zcoord_tag& a, const zcoord_tag& b, bool along_x)
{
    const float ra = along_x ? a.y : a.x, rb = along_x ? b.y : b.x;
    const float ka = along_x ? a.x : a.y, kb = along_x ? b.x : b.y;
    // Within one row only the position along it counts. With along_x, middles (50, 10) and (20,
    // 11) differ by 1 in y, so they share a row and 50 > 20 puts the first one later.
    if (std::fabs(ra - rb) <= row_band) return ka > kb;
    return ra > rb;
}

// A straight cut of the list that runs from p to q or from q to p.
bool straight_cut_joins(const zitem* cuts, const zcoord_tag& p, const zcoord_tag& q)
{
    for (const zitem* c = cuts; c != nullptr; c = c->link) {
        if (c->kind != TLINE) continue;
        const zgeomline_tag& g = item_as_line(c)->seg;
        const bool joins = (point_same(&g.start, &p) && point_same(&g.end, &q)) ||
                           (point_same(&g.start, &q) && point_same(&g.end, &p));
        // Joining arcs are passed over.
        if (joins && g.radius < 0.0f) return true;
    }
    return false;
}

// Compares list neighbours only, so a continuation is found only when it directly follows its
// crease. This runs before sorting, while the list is still in stream order.
void join_continued(const zcc1stage* record, zitem* list)
{
    zitem* r = list;
    while (r != nullptr && r->link != nullptr) {
        zitem* s = r->link;
        const zgeomline_tag& rs = seg_of(r);
        const zgeomline_tag& ss = seg_of(s);
        zcoord_tag foot;
        float a0 = 0, o0 = 0, a1 = 0, o1 = 0;
        seg_project_point(&rs, &ss.start, &foot, &a0, &o0);
        seg_project_point(&rs, &ss.end, &foot, &a1, &o1);
        // Both ends of s must lie on r's carrier, ahead of r's start and in r's direction. With r
        // from 0 to 100 and s from 110 to 150, a0 is 110, below 125.4; a straight cut from 100 to
        // 110 then makes r run from 0 to 150.
        const bool continues = std::fabs(o0) <= join_carrier_tol && std::fabs(o1) <= join_carrier_tol &&
                               a0 > 0.0f && a1 > 0.0f && a0 < a1 && a0 < rs.length + join_reach;
        if (continues && straight_cut_joins(record->cuts, rs.end, ss.start)) {
            const zcoord_tag end = ss.end;
            seg_move_end(1, &end, &seg_of(r));
            r->link = s->link;
            s->link = nullptr;
            item_free(&s);
            // r stays in place so that its new end is tested against the next crease, which lets a
            // whole run of pieces collapse into one.
            continue;
        }
        r = s;
    }
}

// Expects the sorted list: mode 1 turns each crease by its list neighbour, while the other mode
// turns each one alone towards rising x or y.
void turn_creases(int pass_mode, bool along_x, zitem* list)
{
    if (pass_mode == 1) {
        for (zitem* cur = list; cur != nullptr && cur->link != nullptr; cur = cur->link) {
            zitem* succ = cur->link;
            zcoord_tag foot;
            float a0 = 0, o0 = 0, a1 = 0, o1 = 0;
            seg_project_point(&seg_of(cur), &seg_of(succ).start, &foot, &a0, &o0);
            seg_project_point(&seg_of(cur), &seg_of(succ).end, &foot, &a1, &o1);
            if (std::fabs(o0) >= direction_band || std::fabs(o1) >= direction_band) continue;
            // The successor lies wholly behind cur's start, so cur is turned to face it. The
            // projections are measured from cur's start and along its direction, so they have to
            // be taken again.
            if (a0 < geom_tol && a1 < geom_tol) {
                lineitem_reverse(cur);
                seg_project_point(&seg_of(cur), &seg_of(succ).start, &foot, &a0, &o0);
                seg_project_point(&seg_of(cur), &seg_of(succ).end, &foot, &a1, &o1);
            }
            // Turns a successor that runs back towards cur. With cur from 0 to 100 and succ from
            // 150 to 110, a0 = 150 exceeds 110 + 20, so succ becomes 110 to 150.
            if (a0 > a1 + seg_of(succ).length * 0.5f) lineitem_reverse(succ);
        }
        return;
    }
    for (zitem* it = list; it != nullptr; it = it->link) {
        const zgeomline_tag& g = seg_of(it);
        const float s = along_x ? g.start.x : g.start.y;
        const float e = along_x ? g.end.x : g.end.y;
        if (!(s < e)) lineitem_reverse(it);
    }
}

// A pass of the moved crease at the offset, reversed when asked; null when
// the offset leaves nothing.
zitem* pass_at(const zitem* moved, float offset, bool reversed)
{
    zitem* p = nullptr;
    if (offset == 0.0f) {
        p = item_copy(moved);
        p->link = nullptr;
    } else {
        zcoord_tag s, e;
        lineitem_offset(moved, offset, false, pass_offset_tol, &p, &s, &e);
    }
    if (p != nullptr && reversed) lineitem_reverse(p);
    return p;
}

// A straight link of the first pass's attributes from a's end to b's start.
zitem* link_line(const zitem* first, const zcoord_tag& from, const zcoord_tag& to)
{
    zitem* l = item_copy(first);
    l->link = nullptr;
    zgeomline_tag& g = seg_of(l);
    // The copied pass may be an arc, so radius and sweep are reset to make the link straight
    // before its derived values are recomputed.
    g.radius = -1.0f;
    g.sweep = 0.0f;
    seg_set_line(&g, &from, &to);
    seg_recompute(&g);
    return l;
}

// The passes of one crease as a chain (the crease itself stays the caller's).
zitem* crease_passes(const zitem* q, int n, float step, int pass_mode)
{
    zitem* moved = nullptr;
    zcoord_tag s, e;
    // Moves the crease to one edge of the channel, so that every pass is a non-negative offset
    // from there. With n = 4 and step 2 the edge is at -3 and the passes fall at -3, -1, 1 and 3.
    lineitem_offset(q, -(n - 1) * step * 0.5f, false, pass_offset_tol, &moved, &s, &e);
    if (moved == nullptr) {
        zitem* one = item_copy(q);
        one->link = nullptr;
        return one;
    }
    const bool alternate = pass_mode == 1;
    std::vector<zitem*> passes;
    bool flag = false;
    // Middle passes come first, then the far edge, then the near edge at offset 0. For n = 4 and
    // step 2 the order is -1, 1, 3, -3; for n = 2 there are no middles.
    for (int i = 1; i <= n - 2; ++i) {
        if (zitem* p = pass_at(moved, static_cast<float>(i) * step, alternate && flag)) passes.push_back(p);
        // The flag flips even when a pass came back null, so direction depends on a pass's place
        // in the sequence and not on how many were made.
        if (alternate) flag = !flag;
    }
    const size_t middles = passes.size();
    if (zitem* p = pass_at(moved, static_cast<float>(n - 1) * step, alternate && flag)) passes.push_back(p);
    // The near edge takes the opposite flag to the far edge, which keeps the alternation going
    // without another flip.
    if (zitem* p = pass_at(moved, 0.0f, alternate && !flag)) passes.push_back(p);
    item_free(&moved);
    if (passes.empty()) {
        zitem* one = item_copy(q);
        one->link = nullptr;
        return one;
    }
    if (!alternate) return itemlist_from_vector(passes);
    std::vector<zitem*> linked;
    for (size_t i = 0; i < passes.size(); ++i) {
        if (i > 0) linked.push_back(link_line(passes[0], seg_of(passes[i - 1]).end, seg_of(passes[i]).start));
        linked.push_back(passes[i]);
    }
    const zcoord_tag last_end = seg_of(passes.back()).end;
    // The last link closes back to the first pass, or to the end of the last
    // middle pass when there are middle passes.
    const zcoord_tag target = middles == 0 ? seg_of(passes[0]).start : seg_of(passes[middles - 1]).end;
    linked.push_back(link_line(passes[0], last_end, target));
    return itemlist_from_vector(linked);
}

// Arranging must come before the passes are built, since joining and sorting work on whole
// creases. The list head is cleared afterwards because the output now holds the chain, and
// cc1_stage_free would otherwise free it again.
void emit_group(zchainnode* stage, zcc1stage* r, zitem** list, float width, float tool, float overlap)
{
    if (*list == nullptr) return;
    crease_group_arrange(r, r->grain_angle > 0.0f, r->pass_mode, list);
    if (r->no_passes != 1) channel_passes_build(list, width, tool, overlap, r->pass_mode);
    itemseq_append_chain(stage, *list);
    *list = nullptr;
}

void emit(zchainnode* stage, zcc1stage* r)
{
    itemseq_append_include(stage, "          ");
    emit_group(stage, r, &r->creases1, r->channel_width1, r->tool_width1, r->overlap1);
    emit_group(stage, r, &r->creases2, r->channel_width2, r->tool_width2, r->overlap2);
    // Joining and pass building free creases, so the tails may point at freed items. Clearing them
    // also lets a later outermost section start new lists; the cuts are kept for it.
    r->tail1 = r->tail2 = nullptr;
    itemseq_append_null(stage);
}

}  // namespace

// Both forms are padded with blanks to seven characters: TW1 is looked up as an ampersand, TW1 and
// three blanks, then as TW1 and four blanks. The first form has room for only six characters of
// the name.
void stage_param_read(zdoc_tag* doc, const char* name, float* value)
{
    char amp[8];
    std::memset(amp, ' ', 7);
    amp[7] = '\0';
    amp[0] = '&';
    const size_t n = std::strlen(name);
    std::memcpy(amp + 1, name, n < 6 ? n : 6);
    var_get_real_field(doc, amp, value);
    if (msgcode_ok()) return;
    // The failed first lookup is forgotten, so any code left at the end comes from the plain name.
    msgcode_clear();
    char plain[8];
    std::memset(plain, ' ', 7);
    plain[7] = '\0';
    std::memcpy(plain, name, n < 7 ? n : 7);
    var_get_real_field(doc, plain, value);
}

// The zeroed record is attached before any variable is read. An early return for a missing
// variable therefore leaves a record with empty lists and the defaults set so far, which
// cc1_stage_free can still release.
void cc1_stage_init(zdoc_tag* doc, zchainnode* stage)
{
    void** data = proc_stage_data(stage);
    if (*data != nullptr) cc1_stage_free(stage);
    auto* r = static_cast<zcc1stage*>(std::calloc(1, sizeof(zcc1stage)));
    r->pass_mode = 2;
    r->no_passes = 2;
    r->grain_tolerance = 30.0f * deg_to_rad;
    *data = r;
    stage->word1 = 2;
    const float unit = doc != nullptr ? doc->unit : 1.0f;

    bool has_wgal = false;
    const float wgal = param_optional(doc, "WGAL", 0.0f, &has_wgal);
    r->grain_rule = has_wgal ? 1 : 0;
    if (has_wgal) {
        r->grain_tolerance = wgal * deg_to_rad;
        float grain = 0.0f;
        if (!params_required(doc, {{"GRAIN", &grain}})) return;
        r->grain_angle = grain == 1.0f ? geom_half_pi : 0.0f;
    }
    float tw1 = 0.0f;
    if (!params_required(doc, {{"TW1", &tw1}})) return;
    r->channel_width1 = tw1 * unit;
    r->channel_width2 = param_optional(doc, "TW2", 0.0f, nullptr) * unit;
    if (r->grain_rule) {
        float bas1 = 0, tap1 = 0, dep1 = 0, colap = 0, bas3 = 0, tap3 = 0, dep3 = 0, dpopt = 0;
        if (!params_required(doc, {{"BAS1", &bas1}, {"TAP1", &tap1}, {"DEP1", &dep1}, {"COLAP", &colap},
                                   {"BAS3", &bas3}, {"TAP3", &tap3}, {"DEP3", &dep3}, {"DPOPT", &dpopt}}))
            return;
        // The tool's width grows with depth by twice DEP1 times the tangent of TAP1: with unit 1,
        // BAS1 0.5, DEP1 1 and TAP1 45 degrees, it is 0.5 + 2 = 2.5. The overlap gains the same
        // amount, so the advance per pass stays BAS1 less COLAP.
        const float side1 = 2.0f * dep1 * unit * std::tan(tap1 * deg_to_rad);
        const float side3 = 2.0f * dep3 * unit * std::tan(tap3 * deg_to_rad);
        r->tool_width1 = bas1 * unit + side1;
        r->tool_width2 = bas3 * unit + side3;
        r->overlap1 = colap * unit + side1;
        r->overlap2 = colap * unit + side3;
        r->pass_mode = dpopt == 1.0f ? 1 : 2;
    } else {
        // Tool and channel are equally wide here, so channel_passes_build leaves these creases as
        // single lines.
        r->tool_width1 = r->channel_width1;
        r->tool_width2 = r->channel_width2;
    }
    bool has_pcopt = false;
    const float pcopt = param_optional(doc, "PCOPT", 0.0f, &has_pcopt);
    r->rule4_not_cut = has_pcopt && pcopt < 1.5f ? 1 : 0;
    bool has_passes = false;
    const float kong = param_optional(doc, "KONGMP", 2.0f, &has_passes);
    if (has_passes) {
        // Rounds to the nearest whole number and clamps before the cast, which could not hold a
        // larger value. Only the value 1 has an effect, in emit_group; the real count comes from
        // channel_pass_count.
        const double v = std::floor(static_cast<double>(kong) + 0.5);
        r->no_passes = static_cast<int16_t>(v > 32767.0 ? 32767.0 : v < -32768.0 ? -32768.0 : v);
    }
}

// Lines are gathered at any depth, and joining waits for the outermost close, so a cut may arrive
// after the creases it connects.
void cc1_stage_item(zchainnode* stage, zitem* item)
{
    zcc1stage* r = record_of(stage);
    if (r == nullptr) return;
    switch (item->kind) {
    case TLINE: {
        const zgeomline_tag& g = item_as_line(item)->seg;
        if (item->type == 2 || item->type == 223) {
            if (!(g.length > crease_min_length)) return;
            zitem* c = item_copy(item);
            c->link = nullptr;
            item_bridge_pattern_set(nullptr, c);
            // Without a second channel width every crease goes to group 1, arcs included.
            if (r->channel_width2 == 0.0f) c->pointage = 1;
            else crease_grain_group(r->grain_angle, r->grain_tolerance, c);
            const int group = c->pointage;
            c->type = r->grain_rule ? static_cast<int16_t>(group == 1 ? 100 : 101) : 40;
            if (group == 1) itemlist_append_tail(c, &r->creases1, &r->tail1);
            else itemlist_append_tail(c, &r->creases2, &r->tail2);
        } else if (item->type == 1 || (item->type == 4 && r->rule4_not_cut == 0)) {
            zitem* c = item_copy(item);
            c->link = nullptr;
            itemlist_push(&r->cuts, c);
        }
        return;
    }
    case TSECTION:
        ++r->depth;
        return;
    case TNULL:
        // A close without an open section is ignored, so depth never goes negative. Two nested
        // sections emit once, at the second close.
        if (r->depth <= 0) return;
        if (--r->depth == 0) emit(stage, r);
        return;
    default:
        return;
    }
}

void cc1_stage_free(zchainnode* stage)
{
    void** data = proc_stage_data(stage);
    auto* r = static_cast<zcc1stage*>(*data);
    if (r == nullptr) return;
    itemlist_free(&r->cuts);
    itemlist_free(&r->creases1);
    itemlist_free(&r->creases2);
    std::free(r);
    *data = nullptr;
}

// Direction is compared modulo half a turn, so a crease and its reverse get the same group. With
// grain 0 and tolerance 30 degrees, a crease at 170 folds to 10 and is group 1; one at exactly 30
// is group 2.
void crease_grain_group(float grain_angle, float grain_tolerance, zitem* crease)
{
    const zgeomline_tag& g = seg_of(crease);
    if (g.radius >= 0.0f) {
        crease->pointage = 2;
        return;
    }
    const double dir = std::atan2(static_cast<double>(g.end.y) - g.start.y, static_cast<double>(g.end.x) - g.start.x);
    float a = std::fabs(angle_norm_pi(dir - grain_angle));
    if (a > geom_half_pi) a = geom_pi - a;
    crease->pointage = grain_tolerance > a ? 1 : 2;
}

void crease_list_sort(zitem** creases, bool along_x)
{
    std::vector<std::pair<zcoord_tag, zitem*>> v;
    // Middles are computed once and travel with their items; the links are rewritten only after
    // sorting.
    for (zitem* it = *creases; it != nullptr; it = it->link) v.emplace_back(box_middle(it), it);
    if (v.size() < 2) return;
    // Rows of nearby middles do not order every triple consistently, so the
    // passes are bounded: a consistent order is reached within n of them.
    for (size_t pass = 0; pass <= v.size(); ++pass) {
        bool swapped = false;
        for (size_t i = 0; i + 1 < v.size(); ++i) {
            if (out_of_order(v[i].first, v[i + 1].first, along_x)) {
                std::swap(v[i], v[i + 1]);
                swapped = true;
            }
        }
        if (!swapped) break;
    }
    for (size_t i = 0; i + 1 < v.size(); ++i) v[i].second->link = v[i + 1].second;
    v.back().second->link = nullptr;
    *creases = v.front().second;
}

void crease_group_arrange(const zcc1stage* record, bool grain90, int pass_mode, zitem** creases)
{
    if (*creases == nullptr) return;
    join_continued(record, *creases);
    // The first crease speaks for the whole list, so a list must hold a single group.
    const int group = (*creases)->pointage;
    // True when the group's creases run mainly along x: along a grain of angle 0, or across a
    // grain of 90 degrees.
    const bool along_x = (group == 2 && grain90) || (group == 1 && !grain90);
    crease_list_sort(creases, along_x);
    turn_creases(pass_mode, along_x, *creases);
}

// For W = 10, T = 4, V = 1, two passes cover 7 and three cover 12 - 2 = 10, so the result is 3.
int channel_pass_count(float width, float tool, float overlap)
{
    if (!(width > tool)) return 1;
    // With T = 4 and V = 3.9 the advance would be 0.1, so V drops to 3.8. This also keeps the
    // divisor below positive.
    if (tool - overlap < pass_min_advance) overlap = tool - pass_min_advance;
    if (width <= 2.0f * tool - overlap + pass_fit_tol) return 2;
    // The least n >= 3 with W <= n T - (n - 1) V: start below the closed form
    // and step up (each pass advances at least 0.2 mm, so n stays finite).
    const double adv = static_cast<double>(tool) - overlap;
    double n0 = std::floor((static_cast<double>(width) - overlap - pass_fit_tol) / adv) - 1.0;
    if (!(n0 >= 3.0)) n0 = 3.0;
    if (n0 > 1e6) n0 = 1e6;
    int n = static_cast<int>(n0);
    while (n < 1000000 && !(width <= static_cast<float>(n) * tool - static_cast<float>(n - 1) * overlap + pass_fit_tol))
        ++n;
    return n;
}

void channel_passes_build(zitem** creases, float width, float tool, float overlap, int pass_mode)
{
    if (!(width > tool)) return;
    const int n = channel_pass_count(width, tool, overlap);
    // Width above tool guarantees n of at least 2, so the divisor is never zero. W = 10, T = 4 and
    // n = 3 give step 3: passes at -3, 0 and 3, each 4 wide, reach from -5 to 5.
    const float step = (width - tool) / static_cast<float>(n - 1);
    zitem* out = nullptr;
    zitem* tail = nullptr;
    zitem* q = *creases;
    *creases = nullptr;
    while (q != nullptr) {
        zitem* next = q->link;
        q->link = nullptr;
        zitem* chain = crease_passes(q, n, step, pass_mode);
        // The passes are copies, so the original crease can go once its chain exists.
        item_free(&q);
        itemlist_join_tail(chain, &out, &tail);
        q = next;
    }
    *creases = out;
}

void channel_passes_last(zitem** creases, float width, float tool, float overlap, int pass_mode)
{
    if (*creases == nullptr) return;
    // Points at the link holding the last crease, not at the crease, so the build writes the new
    // chain straight into the list and earlier items stay untouched.
    zitem** last = creases;
    while ((*last)->link != nullptr) last = &(*last)->link;
    channel_passes_build(last, width, tool, overlap, pass_mode);
}
