// Item attribute criteria: the attribute record of one item and the test of a
// filter's criteria against it. Integer keys compare inclusively, real keys
// within 0.005 of their bounds, angle keys modulo a full turn within 1e-5.

#include "kernel/model/item_attrs.h"

#include <cmath>
#include <cstring>

#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/core/text_routines.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/scan.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/core/zstate.h"

namespace {

// Added to both ends of an angle range in angle_in. The final test there is a strict "less than",
// so a range whose two bounds are equal would otherwise have width 0 and accept nothing.
constexpr float angle_widen = 1e-5f;

float read_pointage(int16_t p)
{
    // Code 255 reads as 1.5 points. attrs_fill also stores the raw code, because the slot width
    // test has to tell 255 apart from an ordinary thickness.
    return p == 255 ? 1.5f : static_cast<float>(p);
}

void text_place_attrs(const ztextplace& pl, zitemattrs* out)
{
    out->size = pl.size;
    out->angle = pl.angle;
    out->slant = pl.slant;
}

// Which kinds a key concerns (kinds by number 1..13).
bool key_applies(int32_t key, int kind)
{
    const bool line = kind == TLINE, bez = kind == TBEZIER, text = kind == TPLOTTEXT;
    const bool arrow = kind == TARROW, dim = kind >= TDISTANCE && kind <= TDIAMETER;
    const bool con = kind == TCONLINE, mask = kind == TMASK, sect = kind == TSECTION;
    switch (key) {
    case CK_LINES: return kind >= TLINE && kind <= TFILEWIN && !sect;
    case CK_SUBTYPE: case CK_GENTYPE: case CK_FLAT: case CK_ROTARY:
    case CK_POINTAGE: case CK_SLOTWIDTH: case CK_BRIDGES:
    case CK_LINTYPE: case CK_LINPOI: case CK_BRINUM: case CK_BRIWIDTH: case CK_LINROT:
        return line || bez;
    // The upper limit is TBEZIER, so pictures and file windows have no type to test although
    // CK_LINES covers them.
    case CK_TYPE: return kind >= TLINE && kind <= TBEZIER && !sect;
    case CK_SIZE: case CK_TEXSIZE: return text || arrow || dim;
    case CK_ORIENT: case CK_SLANT: case CK_TEXROT: case CK_FONTTYPE: return text || dim;
    case CK_LENGTH: return line || arrow || mask;
    case CK_RADIUS: case CK_CORNERS: case CK_NICKWIDTH: return line;
    case CK_WIDTH: return line || mask;
    case CK_VALUE: return dim;
    case CK_CLASS: case CK_SNAME: case CK_INCLUDE: return sect;
    case CK_WINDOW: return line;
    case CK_LINLEN: return line || arrow;
    default: return false;
    }
    (void)con;
}

bool real_in(float v, const zcriterion* r)
{
    // Both bounds are widened, so with a tolerance of 0.005 the range 2..3 accepts 1.996 and
    // 3.004.
    return r->v.r.lo - geom_tol <= v && v <= r->v.r.hi + geom_tol;
}

bool angle_in(float v, const zcriterion* r)
{
    double lo = double(r->v.r.lo) - angle_widen;
    double hi = double(r->v.r.hi) + angle_widen;
    // A range may run through angle zero. With lo 6.2 and hi 0.1, hi becomes about 6.383 and the
    // width about 0.183; the angle 0.05 then lies about 0.133 past lo and is accepted. One turn is
    // added at most.
    if (lo > hi) hi += geom_2pi_d;
    double width = hi - lo;
    double d = std::fmod(double(v) - lo, geom_2pi_d);
    // fmod keeps the sign of its first argument, so an angle below lo gives a negative remainder
    // that must be moved into 0..2 pi before it is compared with the width.
    if (d < 0) d += geom_2pi_d;
    return d < width;
}

bool any_real(float v, const zcriterion* c)
{
    // Ranges linked by next_range are alternatives: one that holds is enough. Criteria linked by
    // next are combined the other way, in filter_criteria_match, where each applicable one must
    // hold.
    for (; c; c = c->next_range)
        if (real_in(v, c)) return true;
    return false;
}

bool any_int(int16_t v, const zcriterion* c)
{
    for (; c; c = c->next_range)
        if (criterion_range_holds(v, c)) return true;
    return false;
}

bool any_angle(float v, const zcriterion* c)
{
    for (; c; c = c->next_range)
        if (angle_in(v, c)) return true;
    return false;
}

// The table entry of a user rule code; a lookup leaves no message code.
const zruletype* user_entry(zdoc_tag* doc, int16_t code)
{
    if (!doc || code < 41 || code > 79) return nullptr;
    // Remembers whether a message code was already set. Only a code raised by this lookup is
    // cleared; an earlier one stays for whoever reports it.
    const bool clear = msgcode_ok();
    const zruletype* e = rule_type_find(doc, code);
    if (clear && !msgcode_ok()) msgcode_clear();
    return e;
}

bool param_zero(const zruletypeparam& p)
{
    return p.real == 0.0f && p.whole == 0 && p.half[0] == 0 && p.half[1] == 0;
}

// A user type's generation code, with the waves and zigzags without nicks,
// the slanted perforations and the scallops counting as 1 when it fails.
bool gentype_met(const zruletype* e, const zcriterion* c)
{
    // The type's own code is tried first, and 1 is an additional chance, not a replacement: a
    // scallop with generation code 5 meets both 5..5 and 1..1.
    if (any_int(e->gentp, c)) return true;
    const bool plain_wave = (e->kind == RTK_WAVE || e->kind == RTK_ZIGZAG) && e->p4.real < geom_tol &&
                            param_zero(e->p5);
    const bool counts_one = plain_wave || e->kind == RTK_EPERF || e->kind == RTK_SCALLOP;
    return counts_one && any_int(1, c);
}

bool criterion_met(zdoc_tag* doc, const zitemattrs* a, const zcriterion* c)
{
    // Tests the rule code, not the type code. The two differ when a scan overrides the rule, and
    // the table lookups below must follow the override.
    const bool user = a->rule >= 41 && a->rule <= 79;
    switch (c->key) {
    case CK_LINES: return true;
    case CK_SUBTYPE: return any_int(a->subtype, c);
    case CK_TYPE: case CK_FONTTYPE: case CK_LINTYPE: return any_int(a->type, c);
    case CK_GENTYPE: {
        // A rule outside 41..79 has no table entry here, so its own code serves as its generation
        // code.
        if (!user) return any_int(a->rule, c);
        // Without a document there is no table to look in, so a user type counts as generation
        // code 20. With a document, a code missing from the table fails the criterion.
        if (!doc) return any_int(20, c);
        const zruletype* e = user_entry(doc, a->rule);
        return e && gentype_met(e, c);
    }
    case CK_FLAT:
    case CK_ROTARY: {
        const zruletype* e = user ? user_entry(doc, a->rule) : nullptr;
        if (!e) return false;
        // Rules without a user entry have already failed both keys. A rotary value other than 0 or
        // 1 meets neither of them.
        return c->key == CK_FLAT ? e->rotary == 0 : e->rotary == 1;
    }
    case CK_SIZE: case CK_TEXSIZE: return any_real(a->size, c);
    case CK_ORIENT: case CK_TEXROT: return any_angle(a->angle, c);
    case CK_SLANT: return any_real(a->slant, c);
    case CK_LENGTH: case CK_LINLEN: return any_real(a->length, c);
    // The sign is tested first because the tolerance in real_in would otherwise let a slightly
    // negative radius into a range that starts at 0.
    case CK_RADIUS: return a->radius >= 0 && any_real(a->radius, c);
    case CK_POINTAGE: case CK_LINPOI: return any_real(a->pointage, c);
    case CK_SLOTWIDTH: {
        // The item's own type code admits it (a scan's override changes only
        // the rule code, whose entry gives the slot).
        int cls = rule_type_class(a->type);
        if (cls < 1 || cls > 4) return false;
        // The slot of a burned user type of any kind (special rules included),
        // else the width of the pointage.
        const zruletype* e = user ? user_entry(doc, a->rule) : nullptr;
        float width = a->pointage_code == 255 ? POINTAGE_255_WIDTH
                                              : static_cast<float>(a->pointage_code) * POINTAGE_WIDTH;
        // The entry's slot replaces the pointage width only when the type is burned and its slot
        // reaches geom_tol; a smaller slot leaves the width computed from the pointage.
        if (e && e->burn_type == 1 && e->slot >= geom_tol) width = e->slot;
        return any_real(width, c);
    }
    case CK_BRIDGES: case CK_BRINUM: return any_int(a->bridge_count, c);
    case CK_CORNERS:
        // Corner counts are held as negative bridge counts, so a stored -4 is compared as 4. An
        // ordinary pattern of 3 bridges is compared as -3 and stays out of positive ranges.
        return a->radius >= 0 && any_int(static_cast<int16_t>(-a->bridge_count), c);
    case CK_WIDTH: case CK_BRIWIDTH: return any_real(a->bridge_width, c);
    case CK_NICKWIDTH: return any_real(a->nick_width, c);
    case CK_VALUE: return any_real(a->value, c);
    case CK_CLASS:
        // An include item carries class 0 from attrs_fill, not a class of its own, so it passes
        // before the ranges are looked at; otherwise a range such as 1..2 would reject it.
        if (a->include_path && a->include_path[0]) return true;
        return any_int(a->section_class, c);
    case CK_SNAME: return criterion_name_match(a->section_name, c);
    case CK_INCLUDE:
        return a->include_path && a->include_path[0] && criterion_path_match(a->include_path, c);
    // Each end is tested against the whole chain, so the two ends may fall into different ranges:
    // an arc with end tangents 0 and 1.5 meets the chain 0..0, 1.5..1.5.
    case CK_LINROT: return any_angle(a->start_angle, c) && any_angle(a->end_angle, c);
    case CK_WINDOW: return false;
    default: return true;
    }
}

bool patterns_match(const char* text, int len, const zcriterion* c)
{
    for (; c; c = c->next_range) {
        char pat[CRITERION_TEXT_SIZE];
        std::strncpy(pat, c->v.text, sizeof pat - 1);
        // strncpy adds no terminator when the source fills the buffer, and strlen below needs one.
        pat[sizeof pat - 1] = '\0';
        char buf[CRITERION_TEXT_SIZE];
        // Longer text is cut to the buffer, so only its leading part is compared. The copy also
        // supplies the terminator that a ten-character section name lacks.
        if (len > int(sizeof buf) - 1) len = int(sizeof buf) - 1;
        std::memcpy(buf, text, len);
        buf[len] = '\0';
        if (text_match_patterns('=', pat, int(std::strlen(pat)), buf, len)) return true;
    }
    return false;
}

}  // namespace

namespace {

void bezier_end_angles(const zbezier* b, zitemattrs* out)
{
    float len;
    zcoord_tag d0{b->control1.x - b->start.x, b->control1.y - b->start.y};
    // A control point lying on the start gives no direction, so the next point along the curve is
    // used. With start and control1 at (0,0) and control2 at (3,3), the start tangent is (3,3). If
    // control2 coincides as well, the chord to the end is taken.
    if (std::fabs(d0.x) < 1e-6f && std::fabs(d0.y) < 1e-6f)
        d0 = {b->control2.x - b->start.x, b->control2.y - b->start.y};
    if (std::fabs(d0.x) < 1e-6f && std::fabs(d0.y) < 1e-6f)
        d0 = {b->end.x - b->start.x, b->end.y - b->start.y};
    // The end tangent points forward, into the end point, and falls back to control1 and then to
    // the start in the same way.
    zcoord_tag d1{b->end.x - b->control2.x, b->end.y - b->control2.y};
    if (std::fabs(d1.x) < 1e-6f && std::fabs(d1.y) < 1e-6f)
        d1 = {b->end.x - b->control1.x, b->end.y - b->control1.y};
    if (std::fabs(d1.x) < 1e-6f && std::fabs(d1.y) < 1e-6f)
        d1 = {b->end.x - b->start.x, b->end.y - b->start.y};
    vec_polar(d0.x, d0.y, &len, &out->start_angle);
    vec_polar(d1.x, d1.y, &len, &out->end_angle);
}

// The attributes; the tangent angles of lines and beziers (the costly part)
// only when asked for.
void attrs_fill(const zitem* item, const zscandata* scan, bool angles, zitemattrs* out)
{
    // Clearing first means that an attribute the kind does not set reads as 0 and never holds a
    // leftover from an earlier item.
    std::memset(out, 0, sizeof *out);
    out->include_path = "";
    std::memset(out->section_name, ' ', sizeof out->section_name);
    out->kind = item->kind;
    switch (item->kind) {
    case TLINE: {
        const zlineitem* l = item_as_line(item);
        // Both codes start equal. A scan override below changes only rule, so type keeps telling
        // what the item itself is.
        out->type = out->rule = l->type;
        out->subtype = l->subtype;
        out->length = l->seg.length;
        out->pointage = read_pointage(l->pointage);
        out->pointage_code = l->pointage;
        out->radius = l->seg.radius;
        if (angles) {
            out->start_angle = seg_start_angle(&l->seg);
            out->end_angle = seg_end_angle(&l->seg);
        }
        // A line without a pattern keeps count 0, so a bridge count range 0..0 selects unbridged
        // lines.
        if (l->bridges) {
            zbridgework w;
            bridge_pattern_of_item(item, &w);
            out->bridge_count = w.count;
            out->bridge_width = w.width;
            out->nick_width = w.width2;
        }
        // The scan's values replace the rule, count and bridge width only when its count is
        // positive. The nick width still comes from the item's own pattern.
        if (scan && scan->bridges_mode > 0 && scan->sr_bridge_count > 0) {
            out->rule = scan->sr_type;
            out->bridge_count = scan->sr_bridge_count;
            out->bridge_width = scan->sr_bridge_width;
        }
        break;
    }
    case TBEZIER: {
        // Length, radius and bridge data stay 0. The length and radius keys do not apply to
        // beziers, but a bridge count key does and sees 0.
        const zbezier* b = item_as_bezier(item);
        out->type = out->rule = b->type;
        out->subtype = b->subtype;
        out->pointage = read_pointage(b->pointage);
        out->pointage_code = b->pointage;
        if (angles) bezier_end_angles(b, out);
        break;
    }
    case TPLOTTEXT: {
        const zplottext* t = item_as_text(item);
        out->type = t->font;
        out->size = t->size;
        out->angle = t->angle;
        out->slant = t->slant;
        break;
    }
    case TARROW: {
        const zarrowitem* a = item_as_arrow(item);
        out->type = a->type;
        out->size = a->head_size;
        // This is the straight distance from start to tip, also when the shaft is curved.
        out->length = point_dist(a->start.x, a->start.y, a->end.x, a->end.y);
        break;
    }
    case TDISTANCE: case TANGLE: case TRADIUS: case TDIAMETER: {
        const zdimitem* d = item_as_dim(item);
        out->type = d->type;
        text_place_attrs(d->place, out);
        out->value = d->value;
        break;
    }
    case TMASK: {
        const zmaskitem* m = item_as_mask(item);
        out->type = m->type;
        out->length = m->length1;
        // The second side goes into bridge_width because CK_WIDTH reads that field for lines and
        // masks alike.
        out->bridge_width = m->length2;
        break;
    }
    case TSECTION: {
        const zsectitem* s = item_as_section(item);
        std::memcpy(out->section_name, s->name, sizeof out->section_name);
        if (s->include) {
            out->section_class = 0;
            // The path is pointed to, not copied, so the attributes must not be used after the
            // item is freed.
            out->include_path = s->path;
        } else {
            out->section_class = s->sclass;
        }
        break;
    }
    default:
        out->type = item->type;
        break;
    }
}

}  // namespace

void item_attrs_get(const zitem* item, const zscandata* scan, zitemattrs* out)
{
    attrs_fill(item, scan, true, out);
}

void item_attrs_fill(const zitem* item, const zscandata* scan, bool angles, zitemattrs* out)
{
    attrs_fill(item, scan, angles, out);
}

void item_attrs_unscale(const zscandata* scan, zitemattrs* attrs)
{
    // Brings the lengths of a placed line back to the design's own scale, so filter bounds mean
    // design sizes: length 50 under placement scale 2 becomes 25. The record is changed in place,
    // so a second call would divide again. Pointage is left as it is.
    if (!scan || !scan->level || attrs->kind != TLINE) return;
    float s = scan->level->placement_scale;
    if (s <= 0 || s == 1.0f) return;
    attrs->length /= s;
    attrs->bridge_width /= s;
    attrs->nick_width /= s;
    // Zero and negative radii are left alone, which keeps the sign tests in criterion_met valid.
    if (attrs->radius > 0) attrs->radius /= s;
}

bool filter_criteria_match(zdoc_tag* doc, const zitemattrs* attrs, const zseldata* filter)
{
    if (!filter) return true;
    const bool all_kinds = filter_accepts_all_kinds(filter);
    for (const zcriterion* c = filter->criteria; c; c = c->next) {
        if (!key_applies(c->key, attrs->kind)) {
            // Decides what a key means for a kind it does not concern. Sections pass over it, and
            // class keys and keys 35 to 44 are passed over by the other kinds too. Otherwise the
            // filter decides: one open to all kinds rejects the item, so a length criterion drops
            // texts, while one naming its kinds ignores the criterion.
            if (attrs->kind == TSECTION || c->key == CK_CLASS || (c->key >= 35 && c->key <= 44))
                continue;
            if (all_kinds) return false;
            continue;
        }
        if (!criterion_met(doc, attrs, c)) return false;
    }
    return true;
}

bool item_filter_match_scan(const zseldata* filter, const zscandata* scan, const zitem* item)
{
    if (!item || item->kind == TNULL) return false;
    if (!filter_accepts_kind(item, filter)) return false;
    // In this mode a filter open to all kinds lets only sections through, and its criteria are not
    // consulted.
    if (filter && filter->graphics_mode == 1 && filter_accepts_all_kinds(filter))
        return item->kind == TSECTION;
    zitemattrs attrs;
    // Tangent angles are read only by CK_LINROT, so they are computed only when the filter has
    // that key.
    attrs_fill(item, scan, filter && filter_find_key(filter, CK_LINROT) != nullptr, &attrs);
    if (scan) item_attrs_unscale(scan, &attrs);
    // Without a scan there is no document: user rules then count as generation code 20 and fail
    // the flat and rotary keys.
    return filter_criteria_match(scan ? scan->doc : nullptr, &attrs, filter);
}

bool criterion_range_holds(int16_t value, const zcriterion* range)
{
    return range->v.i.lo <= value && value <= range->v.i.hi;
}

bool criterion_name_match(const char* name10, const zcriterion* criterion)
{
    int n = 10;
    while (n > 0 && name10[n - 1] == ' ') --n;
    // A blank name, or one beginning with a blank, meets any name criterion, so unnamed sections
    // are not filtered out by name.
    if (n == 0 || name10[0] == ' ') return true;
    return patterns_match(name10, n, criterion);
}

bool criterion_path_match(const char* text, const zcriterion* criterion)
{
    return patterns_match(text, int(std::strlen(text)), criterion);
}

// ---- Range criteria and the class criterion of plotted layers

zcriterion* criterion_range_new(int32_t key, int lo, int hi)
{
    zcriterion* c = criterion_node_alloc();
    c->key = key;
    // Bounds are stored in 16 bits, so callers must stay within -32768..32767.
    c->v.i.lo = static_cast<int16_t>(lo);
    c->v.i.hi = static_cast<int16_t>(hi);
    return c;
}

void filter_ranges_put_first(zseldata* filter, zcriterion* chain)
{
    if (chain == nullptr)
        return;
    // Only the head joins the list of criteria; the other ranges hang from it by next_range and so
    // count as one criterion.
    chain->next = filter->criteria;
    filter->criteria = chain;
}

void filter_layer_classes_get(const zseldata* filter, uint8_t* flags, int count)
{
    const zcriterion* c = filter_find_key(filter, CK_CLASS);
    // Flag i stands for class i + 1. With no class criterion nothing is restricted, so the flags
    // are all 1.
    for (int i = 0; i < count; ++i)
        flags[i] = c == nullptr || filter_has_int_range(filter, CK_CLASS, static_cast<int16_t>(i + 1)) ? 1 : 0;
}

// Replaces the class criterion by 100..32767, then 0..0, then one range per
// run of flagged classes 1..25 (class 8 brings class 12). The range 0..0 is
// kept on purpose: a layout's own sections (SHEET, L1, DIE, its user layers)
// are of class 0, and a criterion without it would leave every one-up and
// every fixed layer out of a view or a scan that only meant to narrow the
// layer types of the placed designs. A new layout's view starts with
// 0, 1..2 and 100.. for the same reason.
void filter_layer_classes_set(zseldata* filter, const uint8_t* flags, int count)
{
    // The old criterion has to go first: filter_criteria_match requires each criterion to hold, so
    // two class criteria would admit only classes found in both.
    filter_remove_key(CK_CLASS, filter);
    uint8_t on[LAYER_CLASS_FLAGS_MAX + 2] = {};
    const int n = count < LAYER_CLASS_FLAGS_MAX ? count : LAYER_CLASS_FLAGS_MAX;
    for (int i = 0; i < n; ++i)
        on[i + 1] = flags[i] ? 1 : 0;
    // Done before the runs are built, and it holds even when the caller's flag for class 12 is 0;
    // filter_layer_classes_get then reports class 12 as set.
    if (on[8])
        on[12] = 1;
    zcriterion* head = criterion_range_new(CK_CLASS, 100, RANGE_OPEN_HIGH);
    head->next_range = criterion_range_new(CK_CLASS, 0, 0);
    zcriterion* tail = head->next_range;
    for (int cls = 1; cls <= LAYER_CLASS_FLAGS_MAX; ++cls) {
        if (!on[cls])
            continue;
        // Extends the run as far as the flags are set. Classes 1, 2, 3 and 8 give the ranges 1..3,
        // 8..8 and 12..12, the last one through the rule above.
        int last = cls;
        while (last + 1 <= LAYER_CLASS_FLAGS_MAX && on[last + 1])
            ++last;
        tail->next_range = criterion_range_new(CK_CLASS, cls, last);
        tail = tail->next_range;
        // Skips the classes already covered, so that no second range starts inside the run.
        cls = last;
    }
    filter_ranges_put_first(filter, head);
}
