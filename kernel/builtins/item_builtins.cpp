// Item property builtins: each pops an item operand, reads one property of
// the copy it gets (from the item record or a geometry routine), frees the
// copy on every path and pushes the result in document units. Angles are
// pushed in degrees in [0, 360). The nick tally scans the design's cutting
// rules afresh on every call.

#include "kernel/builtins/item_builtins.h"

#include <cmath>
#include <cstring>

#include "kernel/builtins/value_stack.h"
#include "kernel/draw/drag_construct.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/pcurve.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/scan.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/image_record.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"

namespace {

constexpr double DEG = 0.01745329;   // degrees to radians, as the angle builtins divide
constexpr float JOINT_TOL = 0.005f;  // nick halves meeting at a joint
constexpr int HANDLE_COUNT = 9;

// Radians in [0, 2 pi) or (-pi, pi] as degrees in [0, 360).
float degrees_of(float radians)
{
    float d = static_cast<float>(radians / DEG);
    if (d < 0.0f)
        d += 360.0f;
    if (d >= 360.0f)
        d -= 360.0f;
    return d;
}

float direction_deg(float x, float y)
{
    float length = 0.0f;
    float angle = 0.0f;
    vec_polar(x, y, &length, &angle);
    return degrees_of(angle);
}

float direction_deg(const zcoord_tag& from, const zcoord_tag& to)
{
    float dist = 0.0f;
    float angle = 0.0f;
    point_polar_to(&from, &to, &dist, &angle);
    return degrees_of(angle);
}

// The segment a line, construction line or arrow stands for; false for
// other kinds.
bool item_segment(const zitem* item, zgeomline_tag* seg)
{
    switch (item->kind) {
    case TLINE:
        *seg = item_as_line(item)->seg;
        return true;
    case TCONLINE:
        seg_from_conline(item_as_conline(item), seg);
        return true;
    case TARROW: {
        const zarrowitem* a = item_as_arrow(item);
        arc_from_chord(seg, &a->start, &a->end, a->sweep);
        return true;
    }
    default:
        return false;
    }
}

// The text placement of a dimension, or null for other kinds.
const ztextplace* dim_place(const zitem* item)
{
    return item_is_dimension(item) ? &item_as_dim(item)->place : nullptr;
}

// A result of one property: real, length, point, or a message code.
struct property_result {
    enum { REAL, LENGTH, POINT, FAIL } what = FAIL;
    float value = 0.0f;
    zcoord_tag point{0.0f, 0.0f};
    const char* code = "UILDAT";
};

property_result real_of(float v)
{
    property_result r;
    r.what = property_result::REAL;
    r.value = v;
    return r;
}

property_result length_of(float v)
{
    property_result r;
    r.what = property_result::LENGTH;
    r.value = v;
    return r;
}

property_result point_of(const zcoord_tag& p)
{
    property_result r;
    r.what = property_result::POINT;
    r.point = p;
    return r;
}

property_result failure(const char* code)
{
    property_result r;
    r.code = code;
    return r;
}

int bridge_count_of(const zitem* item, float* width)
{
    zbridgework work;
    bridge_pattern_of_item(item, &work);
    *width = work.width;
    return work.count;
}

property_result arc_property(const zitem* item, bool radius)
{
    if (item->kind != TLINE && item->kind != TCONLINE && (!radius || item->kind != TARROW))
        return failure("UILDAT");
    zgeomline_tag seg{};
    item_segment(item, &seg);
    if (seg.radius < 0.0f)
        return failure("UILARC");
    if (!radius)
        return point_of(seg.centre);
    return length_of(seg.sweep < 0.0f ? -seg.radius : seg.radius);
}

property_result midpoint_of(const zitem* item)
{
    zcoord_tag p{0.0f, 0.0f};
    if (item->kind == TLINE || item->kind == TBEZIER) {
        zpcurve form{};
        item_to_pcurve(item, &form);
        pcurve_point_at(&form, 0.5f, &p);
        return point_of(p);
    }
    if (item->kind == TARROW) {
        zgeomline_tag seg{};
        item_segment(item, &seg);
        seg_point_at(&seg, seg.length * 0.5f, &p);
        return point_of(p);
    }
    return failure("UILDAT");
}

// The property of the builtin number for the item.
property_result item_property(int number, const zitem* item)
{
    const zitemtype kind = item->kind;
    const ztextplace* place = dim_place(item);
    switch (number) {
    case 13:  // AT
        if (kind == TLINE)
            return real_of(degrees_of(seg_start_angle(&item_as_line(item)->seg)));
        if (kind == TBEZIER)
            return real_of(direction_deg(item_as_bezier(item)->start, item_as_bezier(item)->control1));
        if (kind == TMASK)
            return real_of(direction_deg(item_as_mask(item)->direction.x, item_as_mask(item)->direction.y));
        if (kind == TCONLINE)
            return real_of(direction_deg(item_as_conline(item)->vector.x, item_as_conline(item)->vector.y));
        break;
    case 104:  // FINish
        if (kind == TLINE)
            return real_of(degrees_of(seg_end_angle(&item_as_line(item)->seg)));
        if (kind == TBEZIER)
            return real_of(direction_deg(item_as_bezier(item)->control2, item_as_bezier(item)->end));
        if (kind == TCONLINE)
            return real_of(direction_deg(item_as_conline(item)->vector.x, item_as_conline(item)->vector.y));
        break;
    case 243:  // STArt
    case 94:   // END
        // An arrow gives its two stored points; item_start_point and
        // item_end_point read only lines and beziers.
        if (kind == TARROW) {
            const zarrowitem* a = item_as_arrow(item);
            return point_of(number == 243 ? a->start : a->end);
        }
        if (kind == TLINE || kind == TBEZIER) {
            zcoord_tag p{};
            if (number == 243)
                item_start_point(item, &p);
            else
                item_end_point(item, &p);
            return point_of(p);
        }
        if (kind == TCONLINE && item->mode == 0) {
            const zconline* c = item_as_conline(item);
            if (number == 243)
                return point_of(c->point);
            return point_of(zcoord_tag{c->point.x + 100.0f * c->vector.x, c->point.y + 100.0f * c->vector.y});
        }
        break;
    case 44:  // CENter
    case 45:  // CENtre
        return arc_property(item, false);
    case 209:  // RADius
        return arc_property(item, true);
    case 146:  // LENgth
        if (kind == TLINE || kind == TBEZIER)
            return length_of(item_length(item));
        if (kind == TARROW) {
            zgeomline_tag seg{};
            item_segment(item, &seg);
            return length_of(seg.length);
        }
        // A mask's length runs along its direction (the LENgth that MASk
        // sets, length1); its width lies across it (length2).
        if (kind == TMASK)
            return length_of(item_as_mask(item)->length1);
        break;
    case 285: {  // WIDth
        if (kind == TLINE) {
            float width = 0.0f;
            bridge_count_of(item, &width);
            return length_of(width);
        }
        if (kind == TMASK)
            return length_of(item_as_mask(item)->length2);
        if (kind == TBEZIER)
            return length_of(0.0f);
        break;
    }
    case 36:  // BRIdges
        if (kind == TLINE) {
            float width = 0.0f;
            return real_of(static_cast<float>(bridge_count_of(item, &width)));
        }
        if (kind == TBEZIER)
            return real_of(0.0f);
        break;
    case 54:  // CONTROL1
        if (kind == TBEZIER)
            return point_of(item_as_bezier(item)->control1);
        break;
    case 55:  // CONTROL2
        if (kind == TBEZIER)
            return point_of(item_as_bezier(item)->control2);
        break;
    case 197:  // POIntage
        if (item_is_curve(item))
            return real_of(item->pointage);
        break;
    case 252:  // SUBTYPE
        if (item_is_curve(item))
            return real_of(item->subtype);
        break;
    case 265:  // TYPe
        if (kind != TSECTION)
            return real_of(item->type);
        break;
    case 116:  // IMAGETYPE
        if (kind == TIMAGE) {
            const zimage* raster = image_of_item(item);
            return real_of(raster ? raster->data_kind : 0.0f);
        }
        break;
    case 192:  // ORIent
        if (kind == TPLOTTEXT)
            return real_of(degrees_of(item_as_text(item)->angle));
        if (place)
            return real_of(degrees_of(place->angle));
        return failure("UILTXT");
    case 239:  // SLAnt
        if (kind == TPLOTTEXT)
            return real_of(degrees_of(item_as_text(item)->slant));
        if (place)
            return real_of(degrees_of(place->slant));
        return failure("UILTXT");
    case 238:  // SIZe
        if (kind == TPLOTTEXT)
            return length_of(item_as_text(item)->size);
        if (kind == TARROW)
            return length_of(item_as_arrow(item)->head_size);
        if (place)
            return length_of(place->size);
        return failure("UILTXT");
    case 198:  // POSition
        if (kind == TPLOTTEXT)
            return point_of(item_as_text(item)->pos);
        if (place)
            return point_of(place->pos);
        if (kind == TMASK)
            return point_of(item_as_mask(item)->origin);
        return failure("UILTXT");
    case 269:  // VALue
        if (place)
            return real_of(item_as_dim(item)->value);
        return failure("UILTXT");
    // EXPAND and WSCALE give back what the text options of the same names
    // set: EXPAND the value handed to text measuring (0 by default), WSCALE
    // the width factor (1 by default).
    case 96:  // EXPAND
        if (kind == TPLOTTEXT)
            return real_of(item_as_text(item)->font_ref);
        return failure("UILTXT");
    case 290:  // WSCALE
        if (kind == TPLOTTEXT)
            return real_of(item_as_text(item)->expansion);
        return failure("UILTXT");
    case 164:  // MIDPT
        return midpoint_of(item);
    default:
        break;
    }
    return failure("UILDAT");
}

void push_result(const property_result& r)
{
    switch (r.what) {
    case property_result::REAL: vstack_push_real(r.value); break;
    case property_result::LENGTH: vstack_push_length(r.value); break;
    case property_result::POINT: vstack_push_point(r.point); break;
    case property_result::FAIL: msgcode_set(r.code); break;
    }
}

// Pops an item operand; null, with the code set and nothing kept, when it
// cannot be read.
zitem* pop_item_operand()
{
    zitem* item = nullptr;
    vstack_pop_itemref(&item);
    if (!msgcode_ok()) {
        if (item)
            item_free(&item);
        return nullptr;
    }
    return item;
}

// Pops the real n that sits above an item operand, rounded as floor(n + 0.5);
// false (nothing popped) when the stacks do not hold both.
bool pop_index_above_operand(float* n)
{
    if (!vstack_check_reals(2) || !vstack_check_texts(1))
        return false;
    *n = zstate->value_stack[zstate->value_top--];
    return true;
}

// The names of the item kinds as ITEMTYPE gives them; a line is "LINE" or
// "ARC" and a construction item "CONLINE" or "CONARC" by its shape.
constexpr const char* KIND_NAMES[itemtype_count] = {
    "", "ARC", "SECTION", "TEXT", "ARROW", "DISTANCE", "ANGLE", "RADIUS", "DIAMETER",
    "CONARC", "MASK", "BEZIER", "IMAGE", "FILEWIN"};

const char* kind_name(const zitem* item)
{
    if (item->kind == TLINE && item_as_line(item)->seg.radius < 0.0f)
        return "LINE";
    if (item->kind == TCONLINE && item->mode == 0)
        return "CONLINE";
    if (item->kind < 0 || item->kind >= itemtype_count)
        return "";
    return KIND_NAMES[item->kind];
}

// ---- Nick tally ------------------------------------------------------------------------

// What the tally remembers of the previous item of the scan: a nicked line's
// end, length and last nick.
struct nick_joint {
    bool line = false;
    zcoord_tag end{0.0f, 0.0f};
    bool last_at_end = false;
    float last_width = 0.0f;
};

float nick_width_at(const zbridgework& w, int i)
{
    return w.per_width ? w.value_widths[i] : w.width2;
}

// True when the line continues a nick of the previous line across their
// joint: the previous line ends where this one starts, its last nick lies at
// its end and this line's first nick at its start, of the same width.
bool line_continues_nicks(const nick_joint& previous, const zlineitem* line, const zbridgework& w)
{
    if (!previous.line || !previous.last_at_end || w.value_count < 1)
        return false;
    if (!point_same(&previous.end, &line->seg.start))
        return false;
    if (std::fabs(w.values[0]) >= JOINT_TOL)
        return false;
    return std::fabs(nick_width_at(w, 0) - previous.last_width) < JOINT_TOL;
}

}  // namespace

void nick_width_tally(zdoc_tag* doc, float* widths, int32_t* counts, int* count)
{
    *count = 0;
    if (doc == nullptr || doc->root == nullptr)
        return;
    zseldata filter{};
    filter_from_texts_view("0..2,1000..", "1,4,7,93..94,96", &filter);
    zitemref from = doc->pos;
    if (from.section == nullptr)
        itemref_init(doc, doc->root, &from);
    zscandata* scan = nullptr;
    scan_start(&from, nullptr, 0.005, &filter, 1, xform_identity, 1, &scan);
    static zbridgework work;  // large: kept out of the stack frame
    nick_joint previous;
    zitem* item = nullptr;
    while (scan != nullptr && scan_next(&scan, &item)) {
        if (item == nullptr)
            continue;
        nick_joint here;
        if (item->kind == TLINE) {
            const zlineitem* line = item_as_line(item);
            bridge_pattern_of_item(item, &work);
            if (work.value_count > 0 && item->pointage > 0) {
                const int skip = line_continues_nicks(previous, line, work) ? 1 : 0;
                if (work.per_width) {
                    for (int i = skip; i < work.value_count; ++i)
                        value_tally_insert(work.value_widths[i], 1, widths, counts, count);
                } else if (work.value_count > skip) {
                    value_tally_insert(work.width2, work.value_count - skip, widths, counts, count);
                }
                const int last = work.value_count - 1;
                here.last_at_end = std::fabs(work.values[last] - line->seg.length) < JOINT_TOL;
                here.last_width = nick_width_at(work, last);
            }
            here.line = true;
            here.end = line->seg.end;
        }
        previous = here;
        item_free(&item);
    }
    filter_reset(&filter);
}

void builtin_item_property(int number)
{
    zitem* item = pop_item_operand();
    if (item == nullptr)
        return;
    property_result r = item_property(number, item);
    item_free(&item);
    push_result(r);
}

// ITEMEXISTs and ITEMTYPE clear the code of an operand that names no item
// and push their empty result; "CICODE" (the stacks lack the operand: the
// code was compiled wrongly or read damaged) is kept and nothing is pushed,
// so that a damaged call stops the expression instead of answering 0.
void builtin_itemexists(int)
{
    zitem* item = nullptr;
    vstack_pop_itemref(&item);
    const bool found = msgcode_ok() && item != nullptr;
    if (item)
        item_free(&item);
    if (std::strncmp(zstate->msgcode.data(), "CICODE", 6) == 0)
        return;
    msgcode_clear();
    vstack_push_real(found ? 1.0f : 0.0f);
}

void builtin_itemtype(int)
{
    zitem* item = nullptr;
    vstack_pop_itemref(&item);
    const char* name = msgcode_ok() && item != nullptr ? kind_name(item) : "";
    if (item)
        item_free(&item);
    if (std::strncmp(zstate->msgcode.data(), "CICODE", 6) == 0)
        return;
    msgcode_clear();
    vstack_push_text(name, static_cast<int>(std::strlen(name)));
}

void builtin_justify(int)
{
    zitem* item = pop_item_operand();
    if (item == nullptr)
        return;
    const bool text = item->kind == TPLOTTEXT;
    const int code = item->just;
    item_free(&item);
    if (!text) {
        msgcode_set("UILTXT");
        return;
    }
    const int row = code / 3;
    const int column = code % 3;
    char words[16];
    int n = 0;
    auto add = [&](const char* word) {
        if (n > 0)
            words[n++] = ' ';
        const size_t length = std::strlen(word);
        std::memcpy(words + n, word, length);
        n += static_cast<int>(length);
    };
    if (row == 0)
        add("TOP");
    else if (row == 2)
        add("BOTTOM");
    if (column == 0)
        add("LEFT");
    else if (column == 2)
        add("RIGHT");
    if (row == 1 && column == 1)
        add("CENTER");
    vstack_push_text(words, n);
}

void builtin_handlept(int)
{
    float n = 0.0f;
    if (!pop_index_above_operand(&n))
        return;
    zitem* item = nullptr;
    vstack_pop_itemref(&item);
    zcoord_tag p{0.0f, 0.0f};
    if (msgcode_ok()) {
        const float handle = std::floor(n + 0.5f);
        const zitemtype kind = item->kind;
        const bool boxed = kind == TSECTION || kind == TPLOTTEXT || item_is_dimension(item) ||
                           kind == TIMAGE || kind == TFILEWIN;
        if (handle < 1.0f || handle > static_cast<float>(HANDLE_COUNT) || !boxed)
            msgcode_set("UIDINV");
        else
            p = item_snap_point(item, static_cast<int>(handle) - 1);
    }
    if (item)
        item_free(&item);
    if (!msgcode_ok()) {
        // The failure stands; the point (0,0) is pushed with it.
        zmsgcode kept = zstate->msgcode;
        msgcode_clear();
        vstack_push_point(zcoord_tag{0.0f, 0.0f});
        zstate->msgcode = kept;
        return;
    }
    vstack_push_point(p);
}

void builtin_nickpos(int)
{
    float n = 0.0f;
    if (!pop_index_above_operand(&n))
        return;
    zitem* item = pop_item_operand();
    if (item == nullptr)
        return;
    if (item->kind != TLINE) {
        item_free(&item);
        msgcode_set("UILDAT");
        return;
    }
    static zbridgework work;  // large: kept out of the stack frame
    bridge_pattern_of_item(item, &work);
    const float k = std::trunc(n + 0.5f);
    if (!(k >= 1.0f && k <= static_cast<float>(work.value_count))) {
        item_free(&item);
        msgcode_set("UIDVAL");
        return;
    }
    zcoord_tag p{0.0f, 0.0f};
    seg_point_at(&item_as_line(item)->seg, work.values[static_cast<int>(k) - 1], &p);
    item_free(&item);
    vstack_push_point(p);
}

void builtin_radial(int)
{
    float q = 0.0f;
    if (!pop_index_above_operand(&q))
        return;
    zitem* item = pop_item_operand();
    if (item == nullptr)
        return;
    const double quarter = std::floor(static_cast<double>(q) + 0.5);
    const double turns = std::fmod(quarter, 4.0);
    const double a = (turns < 0.0 ? turns + 4.0 : turns) * (3.14159265358979323846 / 2.0);
    const double ux = std::cos(a);
    const double uy = std::sin(a);
    zcoord_tag p{0.0f, 0.0f};
    bool done = false;
    if (item->kind == TBEZIER) {
        const zbezier* b = item_as_bezier(item);
        zcoord_tag candidates[6];
        int n = bezier_axis_points(b, candidates);
        candidates[n++] = b->start;
        candidates[n++] = b->end;
        double best = 0.0;
        for (int i = 0; i < n; ++i) {
            const double dot = candidates[i].x * ux + candidates[i].y * uy;
            if (i == 0 || dot > best) {
                best = dot;
                p = candidates[i];
            }
        }
        done = true;
    } else if (item->kind == TLINE || item->kind == TCONLINE) {
        zgeomline_tag seg{};
        item_segment(item, &seg);
        if (seg.radius >= 0.0f) {
            p.x = static_cast<float>(seg.centre.x + seg.radius * ux);
            p.y = static_cast<float>(seg.centre.y + seg.radius * uy);
            done = true;
        }
    }
    item_free(&item);
    if (!done) {
        msgcode_set("UILARC");
        return;
    }
    vstack_push_point(p);
}

void builtin_nthnick(int number)
{
    if (!vstack_check_reals(1))
        return;
    float& top = zstate->value_stack[zstate->value_top];
    static float widths[VALUE_TALLY_MAX];
    static int32_t counts[VALUE_TALLY_MAX];
    int count = 0;
    zdoc_tag* doc = current_doc_get();
    nick_width_tally(doc, widths, counts, &count);
    if (!msgcode_ok())
        return;
    const float n = std::trunc(top);
    if (!(n >= 1.0f && n <= static_cast<float>(count))) {
        msgcode_set("UIDVAL");
        top = 0.0f;
        return;
    }
    const int k = static_cast<int>(n) - 1;
    if (number == 182)
        top = static_cast<float>(counts[k]);
    else
        top = widths[k] / (doc && doc->unit > 0.0f ? doc->unit : 1.0f);
}
