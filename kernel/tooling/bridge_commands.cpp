// NICK: a short mark across a cutting rule where the die maker grinds a nick.

#include "kernel/tooling/bridge_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/core/current_context.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/item_cut.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/line_queries.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/upper_calls.h"
#include "kernel/model/var_access.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/layout/print_items.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/tooling/bridge_edit.h"

namespace {

constexpr int KW_LENGTH = 150;
constexpr int KW_OFFSET = 179;
constexpr int KW_POSITION = 204;
constexpr int KW_NONE = 290;

constexpr float nick_mark_length = 1.5875f;
constexpr float nick_mark_offset = 3.175f;
constexpr float nick_mark_reach = 0.0508f;   // a picked point farther off draws nothing

bool marks_rule(int16_t type) { return type == 1 || type == 93 || type == 94 || type == 96; }

}  // namespace

zitem* nick_mark_make(const zitem* item, float distance, float length)
{
    if (item == nullptr || (item->kind != TLINE && item->kind != TBEZIER) || !marks_rule(item->type))
        return nullptr;
    const float total = item_length(item);
    if (total <= 0)
        return nullptr;
    zcoord_tag p{0, 0}, dir{1, 0};
    if (item->kind == TLINE) {
        const zgeomline_tag* seg = &item_as_line(item)->seg;
        seg_point_at(seg, distance, &p);
        seg_dir_at(seg, &p, &dir);
    } else {
        const float t = distance / total;
        item_dir_at_param(item, t, &dir);
        const zbezier* b = item_as_bezier(item);
        const float u = 1 - t;
        p.x = u * u * u * b->start.x + 3 * u * u * t * b->control1.x + 3 * u * t * t * b->control2.x +
              t * t * t * b->end.x;
        p.y = u * u * u * b->start.y + 3 * u * u * t * b->control1.y + 3 * u * t * t * b->control2.y +
              t * t * t * b->end.y;
    }
    const float h = length / 2;
    const zcoord_tag n{-dir.y, dir.x};
    const zcoord_tag a{p.x + h * n.x, p.y + h * n.y};
    const zcoord_tag e{p.x - h * n.x, p.y - h * n.y};
    return item_new_line_typed(&a, &e, 17, 2);
}

void nick_mark_insert(zitem* marks)
{
    zdoc_tag* doc = current_doc_get();
    while (marks != nullptr) {
        zitem* next = marks->link;
        marks->link = nullptr;
        zitemtree* section = line_insert(nullptr, false, marks, 0, false);
        if (section == nullptr) {
            // The failed insertion freed its mark; the rest are not placed.
            marks = next;
            break;
        }
        // The mark is a new line of the undo step.
        if (doc != nullptr)
            change_note_new_item_host(doc, section, marks);
        marks = next;
    }
    itemlist_free(&marks);
}

void nick_mark_command()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    const float unit = doc->unit;
    const float length = opt_given(KW_LENGTH) ? opt_get_length(KW_LENGTH, unit) : nick_mark_length;
    const float offset = opt_given(KW_OFFSET) ? opt_get_length(KW_OFFSET, unit) : nick_mark_offset;
    if (!msgcode_ok() || !opt_given(KW_NONE))
        return;
    const int t = opt_first_text(KW_NONE);
    const int v = opt_first_value(KW_NONE);
    if (t <= 0 || v <= 0)
        return;
    zitemref ref{};
    zitemtree* node = picked_line_node(t, v, &ref, nullptr);
    if (node == nullptr)
        return;
    if (node->kind != TREE_LEAF || node->item == nullptr ||
        (node->item->kind != TLINE && node->item->kind != TBEZIER)) {
        msgcode_set("UILDAT");
        return;
    }
    zitem* item = item_copy(node->item);
    item->link = nullptr;
    if (ref.has_placement)
        xform_apply_item(&ref.placement, item);
    float distance;
    if (opt_given(KW_POSITION)) {
        zcoord_tag p{0, 0}, foot{0, 0};
        opt_get_point(KW_POSITION, unit, &p);
        float along = 0, dist = 0;
        item_nearest_point(&p, item, &foot, &along, &dist);
        if (!msgcode_ok() || dist > nick_mark_reach) {
            item_free(&item);
            return;
        }
        distance = along + (opt_given(KW_OFFSET) ? offset : 0.0f);
    } else {
        distance = offset < 0 ? item_length(item) + offset : offset;
    }
    zitem* mark = nick_mark_make(item, distance, length);
    item_free(&item);
    if (mark != nullptr)
        nick_mark_insert(mark);
}

// ---- BRIdge

namespace {

constexpr int KW_ALL = 2;
constexpr int KW_BRIDGE = 15;
constexpr int KW_EXTEND = 101;
constexpr int KW_FROM = 119;
constexpr int KW_KEEP = 143;
constexpr int KW_LEVEL = 151;
constexpr int KW_WIDTH = 285;

constexpr float run_tol = 0.005f;
constexpr double two_pi = 6.283185307179586;

// The run of one BRIdge command: its lines, their common carrier (the
// picked line's straight line or circle) and the bridges along it.
struct zbridgerun {
    zitemref ref;
    zitemtree* section = nullptr;
    bool arc = false;
    zcoord_tag origin{0, 0}, dir{1, 0};   // straight carrier
    zcoord_tag centre{0, 0};              // circular carrier: centre, radius, angle
    float radius = 0;                     // of the picked line's start, sense of
    double a0 = 0;                        // travel (+1 counter-clockwise)
    float sense = 1;
    int first = 0, last = 0;          // line numbers of the run
    float start = 0, end = 0;         // along the picked line's carrier
    int16_t type = 0, pointage = 0;
    std::vector<float> pos, widths;   // bridges along the carrier
    zdoc_tag* placed = nullptr;       // the design the run was picked in
    int top_line = 0;                 // its top-level section holding the run
};

bool seg_is_arc(const zgeomline_tag& s)
{
    return s.radius > 0 && std::fabs(s.sweep) >= 1e-5f;
}

// The carrier of the run from its picked line; the line's start is at 0.
void carrier_from(const zitem* item, zbridgerun* r)
{
    const zgeomline_tag& s = item_as_line(item)->seg;
    r->arc = seg_is_arc(s);
    if (r->arc) {
        r->centre = s.centre;
        r->radius = s.radius;
        r->a0 = std::atan2(s.start.y - s.centre.y, s.start.x - s.centre.x);
        r->sense = s.sweep < 0 ? -1.0f : 1.0f;
    } else {
        r->origin = s.start;
        r->dir = {(s.end.x - s.start.x) / s.length, (s.end.y - s.start.y) / s.length};
    }
}

// Distance along the carrier; on a circle measured within half a turn of
// the run's middle.
float along_carrier(const zbridgerun& r, const zcoord_tag& p)
{
    if (!r.arc)
        return (p.x - r.origin.x) * r.dir.x + (p.y - r.origin.y) * r.dir.y;
    double a = r.sense * (std::atan2(p.y - r.centre.y, p.x - r.centre.x) - r.a0);
    const double lo = (r.start + r.end) / 2.0 / r.radius - two_pi / 2;
    a = lo + std::fmod(std::fmod(a - lo, two_pi) + two_pi, two_pi);
    return static_cast<float>(a * r.radius);
}

float off_carrier(const zbridgerun& r, const zcoord_tag& p)
{
    if (r.arc)
        return std::fabs(std::hypot(p.x - r.centre.x, p.y - r.centre.y) - r.radius);
    return std::fabs((p.x - r.origin.x) * -r.dir.y + (p.y - r.origin.y) * r.dir.x);
}

zcoord_tag carrier_point(const zbridgerun& r, float s)
{
    if (!r.arc)
        return {r.origin.x + s * r.dir.x, r.origin.y + s * r.dir.y};
    const double a = r.a0 + r.sense * s / r.radius;
    return {static_cast<float>(r.centre.x + r.radius * std::cos(a)),
            static_cast<float>(r.centre.y + r.radius * std::sin(a))};
}

// The piece of the carrier from a to b as the segment of a line item.
void carrier_piece(const zbridgerun& r, float a, float b, zgeomline_tag* seg)
{
    const zcoord_tag s = carrier_point(r, a), e = carrier_point(r, b);
    if (!r.arc) {
        seg_set_line(seg, &s, &e);
        return;
    }
    seg->start = s;
    seg->end = e;
    seg->centre = r.centre;
    seg->radius = r.radius;
    seg->sweep = r.sense * (b - a) / r.radius;
    seg->length = b - a;
}

// The bridges of one line, shifted by offset, inserted at index.
void bridge_run_collect(size_t index, float offset, const zitem* line, zbridgerun* r)
{
    zbridgework w;
    std::memset(&w, 0, sizeof w);
    bridge_pattern_of_item(line, &w);
    if (w.kind == 0 || w.kind > 3 || w.count <= 0)
        return;
    const float L = item_length(line);
    std::vector<float> p;
    const int n = w.count;
    for (int i = 0; i < n && i < bridge_max; ++i) {
        if (w.kind == 1)
            p.push_back((static_cast<float>(i) + 0.5f) * L / static_cast<float>(n));
        else if (w.kind == 2)
            p.push_back(n == 1 ? w.pos[0]
                               : w.pos[0] + static_cast<float>(i) * (L - 2 * w.pos[0]) / static_cast<float>(n - 1));
        else
            p.push_back(w.pos[i]);
    }
    for (float& v : p)
        v += offset;
    r->pos.insert(r->pos.begin() + static_cast<long>(index), p.begin(), p.end());
    r->widths.insert(r->widths.begin() + static_cast<long>(index), p.size(), w.width);
}

// A neighbour that continues the run: a line (an arc on a circular carrier)
// of the same type and pointage meeting the run's end point, on the carrier,
// as long as the stretch of carrier it spans.
bool run_neighbour(const zbridgerun& r, const zitem* it, bool before)
{
    if (it == nullptr || it->kind != TLINE || it->type != r.type || it->pointage != r.pointage)
        return false;
    const zgeomline_tag& s = item_as_line(it)->seg;
    if (seg_is_arc(s) != r.arc || item_as_line(it)->relayout == 4)
        return false;
    const zcoord_tag meet = before ? s.end : s.start;
    const zcoord_tag far = before ? s.start : s.end;
    const zcoord_tag run_pt = carrier_point(r, before ? r.start : r.end);
    if (std::hypot(meet.x - run_pt.x, meet.y - run_pt.y) > run_tol || off_carrier(r, far) >= run_tol)
        return false;
    const float gap = before ? r.start - along_carrier(r, far) : along_carrier(r, far) - r.end;
    if (std::fabs(s.length - gap) <= run_tol)
        return true;
    const float turn = static_cast<float>(two_pi) * r.radius;
    return r.arc && (std::fabs(s.length - gap - turn) <= run_tol || std::fabs(s.length - gap + turn) <= run_tol);
}

// The one-ups that show the run: 1 for a line of the layout itself, else
// the entries of "L1" placing its design whose overlay orders hold the
// design's top-level section of the run (every entry of class 0).
int affected_oneups(zdoc_tag* doc, const zbridgerun& r)
{
    if (r.placed == nullptr)
        return 1;
    zitemtree* l1 = l1_section(doc);
    if (l1 == nullptr)
        return 0;
    int count = 0;
    for (zitemtree* e : l1_oneups_of_design(l1, r.placed)) {
        const int cls = e->header->sclass;
        if (cls == 0) {
            ++count;
            continue;
        }
        std::array<int16_t, PRINTITEM_ORDERS_MAX> orders{};
        int16_t n = 0;
        printitem_overlay_orders(r.placed, cls, orders.data(), &n);
        if (std::find(orders.begin(), orders.begin() + n, static_cast<int16_t>(r.top_line)) != orders.begin() + n)
            ++count;
    }
    return count;
}

// The line number of the top-level section of the design holding the node.
int top_section_line(const zitemtree* section)
{
    const zitemtree* n = section;
    while (n != nullptr && n->header != nullptr && n->header->parent != nullptr &&
           n->header->parent->header != nullptr && n->header->parent->header->parent != nullptr)
        n = n->header->parent;
    return n != nullptr ? n->first : 0;
}

// Takes the run's lines over into the layout's knife sections; the run then
// lies in the knife section of the one-up it was picked through, on the
// picked line's copy there. False with the code of the take-over.
bool bridge_run_take_over(zdoc_tag* doc, int picked, zbridgerun* r)
{
    std::vector<int> news;
    zitemref target = r->ref;
    for (int n = r->first; n <= r->last; ++n) {
        zitemtree* leaf = section_find_line(r->section, n);
        zitemref t = r->ref;
        int f = 0, l = 0;
        if (leaf == nullptr || !line_localize_to_knife(l1_section(doc), r->placed, leaf, &f, &l, &t))
            return false;
        news.push_back(f);
        target = t;
    }
    zitemtree* copy = section_find_line(target.section, news[static_cast<size_t>(picked - r->first)]);
    if (copy == nullptr || copy->item == nullptr)
        return false;
    r->ref = target;
    r->section = target.section;
    r->first = news.front();
    r->last = news.back();
    carrier_from(copy->item, r);
    return true;
}

// Sets the listed variables of "VARiable": the first to the value.
void run_variable_set(zdoc_tag* doc, float value)
{
    if (!opt_given(kwno::K_VARIABLE))
        return;
    vars_declare_listed(doc);
    if (msgcode_ok() && zstate->stmt_name_count >= 1)
        var_set_real_packed(doc, &zstate->stmt_names[1], true, value);
    if (msgcode_is("UIVDEF"))
        msgcode_clear();
}

// True when every name listed with "VARiable" can take the result: a
// name inside a record needs the record, and only a number or a text can
// be set. Checked before the run changes anything, so that a name that
// cannot be set fails the command with the design as it was (the code of
// the lookup set) instead of after the lines were rewritten.
bool run_variable_can_set(zdoc_tag* doc)
{
    if (!opt_given(kwno::K_VARIABLE) || zstate->stmt_name_count < 1)
        return true;
    const zvarname& name = zstate->stmt_names[1];
    zvarlookup place;
    var_lookup_place(doc, &name, true, &place);
    if (!msgcode_ok())
        return false;
    if (name.kind != VARKIND_REAL && name.kind != VARKIND_STRING) {
        msgcode_set("UIVTYP");
        return false;
    }
    // The lookup takes a member of a record that cannot hold it for one it
    // can define; setting the names now (to 0; the result follows at the
    // end) finds that before anything changes.
    run_variable_set(doc, 0.0f);
    return msgcode_ok();
}

// When the view shows the section the command worked in, its current line
// moves past the lines now in use there (to the line after last); otherwise
// the view keeps its position.
void view_line_past(const zitemtree* section, int last)
{
    zview_tag* v = current_view_get();
    if (v == nullptr || section == nullptr || v->cur.section != section)
        return;
    v->cur_line = static_cast<int16_t>(std::min(last + 1, static_cast<int>(LINE_LAST)));
}

}  // namespace

int bridge_run_pieces(float start, float end, const float* c, const float* w, int count, zbridgepiece* out)
{
    if (count > bridge_run_max)
        return -1;
    std::vector<float> B{start};
    std::vector<int16_t> code;
    std::vector<float> width;
    std::vector<float> centre;
    // Bridges wider than the room between their neighbours would put a
    // boundary behind the one before it or past the run's end: pieces of
    // negative length, or reaching beyond the run. Every boundary is kept
    // between the last one and the end; a piece squeezed to nothing is
    // dropped below.
    const auto bound = [&end](float x, float lo) { return std::min(std::max(x, lo), std::max(end, lo)); };
    for (int i = 0; i < count; ++i) {
        const float d = B.back();
        const float e = 2 * c[i] - d;
        const bool last = i + 1 == count;
        const float b = last ? end : c[i + 1] - 0.625f * w[i + 1];
        if (1.25f * w[i] > e - d) {
            B.push_back(bound((e + b) / 2, d));
            code.push_back(piece_code_over_start);
            width.push_back(w[i]);
            centre.push_back(c[i]);
        } else if (b < e) {
            const float b2 = last ? end : (c[i] + c[i + 1]) / 2;
            float b1 = 2 * c[i] - b2;
            code.push_back(0);
            width.push_back(0);
            centre.push_back(0);
            if (1.25f * w[i] > b2 - b1) {
                b1 = (d + b1) / 2;
                code.push_back(piece_code_over_end);
            } else {
                code.push_back(1);
            }
            width.push_back(w[i]);
            centre.push_back(c[i]);
            b1 = bound(b1, d);
            B.push_back(b1);
            B.push_back(bound(b2, b1));
        } else {
            B.push_back(bound(e, d));
            code.push_back(1);
            width.push_back(w[i]);
            centre.push_back(c[i]);
        }
    }
    if (end > B.back() + run_tol) {
        B.push_back(end);
        code.push_back(0);
        width.push_back(0);
        centre.push_back(0);
    }
    // Drop pieces shorter than the tolerance, then merge runs of equal
    // neighbours; pieces hanging a bridge over an end stay single.
    std::vector<zbridgepiece> pieces;
    std::vector<float> lens;
    for (size_t i = 0; i < code.size(); ++i) {
        const float len = B[i + 1] - B[i];
        if (len < run_tol) {
            if (!pieces.empty()) {
                lens.back() += len;
                pieces.back().end = B[i + 1];
            }
            continue;
        }
        pieces.push_back({B[i + 1], code[i], width[i], centre[i]});
        lens.push_back(len);
    }
    std::vector<zbridgepiece> merged;
    for (size_t i = 0; i < pieces.size();) {
        size_t j = i + 1;
        if (pieces[i].code < piece_code_over_start) {
            while (j < pieces.size() && pieces[j].code == pieces[i].code && std::fabs(lens[j] - lens[i]) <= run_tol &&
                   (pieces[i].code == 0 || std::fabs(pieces[j].width - pieces[i].width) <= run_tol))
                ++j;
        }
        zbridgepiece m = pieces[j - 1];
        m.code = static_cast<int16_t>(pieces[i].code * static_cast<int>(j - i));
        if (pieces[i].code >= piece_code_over_start)
            m.code = pieces[i].code;
        merged.push_back(m);
        i = j;
    }
    const int n = static_cast<int>(std::min<size_t>(merged.size(), bridge_run_max + 1));
    std::copy(merged.begin(), merged.begin() + n, out);
    return n;
}

void bridge_run_command()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    tool_result = 0;
    const float unit = doc->unit;
    const int t = opt_first_text(KW_NONE);
    const int v = opt_first_value(KW_NONE);
    if (!opt_given(KW_NONE) || t <= 0 || v <= 0) {
        msgcode_set("UIDMIS");
        return;
    }
    bool level_flag = false;
    int level = 0;
    if (opt_given(KW_LEVEL)) {
        level_flag = true;
        level = opt_get_int(KW_LEVEL);
    } else if (opt_given(KW_ALL)) {
        level_flag = true;
    } else if (opt_given(KW_KEEP)) {
        kept_line_type = static_cast<int16_t>(opt_get_int(KW_KEEP));
        level_flag = true;
        level = 1;
    }
    zcoord_tag from{0, 0}, position{0, 0};
    const bool has_from = opt_given(KW_FROM), has_pos = opt_given(KW_POSITION);
    if (has_from)
        opt_get_point(KW_FROM, unit, &from);
    if (has_pos)
        opt_get_point(KW_POSITION, unit, &position);
    float width = opt_given(KW_WIDTH) ? opt_get_length(KW_WIDTH, unit) : 0.0f;
    const int line = optval_get_line(v);
    if (!msgcode_ok())
        return;
    // A width below zero is out of range (a spread took it for "no width"
    // and laid the old width out again).
    if (width < 0.0f) {
        msgcode_set("UIDVAL");
        return;
    }
    if (!run_variable_can_set(doc))
        return;
    zbridgerun r;
    opt_section_by_path_up(t, &r.ref);
    if (!msgcode_ok())
        return;
    zitemtree* node = r.ref.section != nullptr ? section_find_line(r.ref.section, line) : nullptr;
    if (node == nullptr) {
        msgcode_set("UILNEX");
        return;
    }
    if (node->kind != TREE_LEAF || node->item == nullptr ||
        (node->item->kind != TLINE && node->item->kind != TBEZIER)) {
        msgcode_set("UILDAT");
        return;
    }
    if (r.ref.placed_count > 0) {
        if (!level_flag) {
            msgcode_set("UISWRT");
            return;
        }
        r.placed = r.ref.doc;
        r.top_line = top_section_line(r.ref.section);
    }
    r.section = r.ref.section;
    const zitem* item = node->item;
    // A bezier keeps its shape: nothing to rewrite.
    const bool line_or_arc = item->kind == TLINE && item_as_line(item)->seg.length > run_tol;
    bool changed = false;
    if (line_or_arc) {
        carrier_from(item, &r);
        const float len = item_as_line(item)->seg.length;
        if (r.ref.has_placement) {
            xform_unapply_point(from.x, from.y, &r.ref.placement, &from);
            xform_unapply_point(position.x, position.y, &r.ref.placement, &position);
        }
        zbridgework own;
        std::memset(&own, 0, sizeof own);
        bridge_pattern_of_item(item, &own);
        const bool own_bridges = own.kind >= 1 && own.kind <= 3 && own.count > 0;
        if (!opt_given(KW_WIDTH))
            width = own_bridges ? own.width : 0.0f;
        r.type = item->type;
        r.pointage = item->pointage;
        r.start = 0;
        r.end = len;
        r.first = r.last = line;
        bridge_run_collect(0, 0, item, &r);
        // Extension across consecutive neighbours on the carrier.
        for (int n = r.first - 1; n >= 1; --n) {
            zitemtree* nb = section_find_line(r.section, n);
            if (nb == nullptr || nb->kind != TREE_LEAF || !run_neighbour(r, nb->item, true))
                break;
            r.start -= item_length(nb->item);
            bridge_run_collect(0, r.start, nb->item, &r);
            r.first = n;
        }
        for (int n = r.last + 1; n <= LINE_LAST; ++n) {
            zitemtree* nb = section_find_line(r.section, n);
            if (nb == nullptr || nb->kind != TREE_LEAF || !run_neighbour(r, nb->item, false))
                break;
            bridge_run_collect(r.pos.size(), r.end, nb->item, &r);
            r.end += item_length(nb->item);
            r.last = n;
        }
        if (r.pos.size() > static_cast<size_t>(bridge_run_max)) {
            msgcode_set("UILSPA");
            return;
        }
        const float a = along_carrier(r, from), p0 = along_carrier(r, position);
        const int16_t side = own.side;
        // A line of a placed design edited on its own level goes over to the
        // knife sections of the layout first.
        if (r.placed != nullptr && level == 1) {
            if (!bridge_run_take_over(doc, line, &r))
                return;
        }
        // Edits: remove nearest, add, spread, or a new width for all.
        bool removed = false;
        if (has_from && !r.pos.empty()) {
            size_t k = r.pos.size() - 1;
            for (size_t i = 0; i < r.pos.size(); ++i) {
                if (r.pos[i] >= a) {
                    k = (i > 0 && std::fabs(r.pos[i - 1] - a) < std::fabs(r.pos[i] - a)) ? i - 1 : i;
                    break;
                }
            }
            r.pos.erase(r.pos.begin() + static_cast<long>(k));
            r.widths.erase(r.widths.begin() + static_cast<long>(k));
            removed = true;
        }
        bool conflict = false;
        if (has_pos) {
            // A new bridge takes the width of "WIDth", or, when "FROm" took
            // one away in the same command, the line's own bridge width.
            float w = opt_given(KW_WIDTH) ? width : 0.0f;
            if (w <= 0 && removed && own_bridges)
                w = own.width;
            if (w <= 0) {
                msgcode_set("UIDMIS");
                return;
            }
            float p = p0;
            const bool extend = opt_given(KW_EXTEND);
            if (p < r.start + 0.625f * w) {
                if (extend)
                    p = r.start + w / 2;
                else
                    conflict = true;
            } else if (p > r.end - 0.625f * w) {
                if (extend)
                    p = r.end - w / 2;
                else
                    conflict = true;
            }
            if (!conflict) {
                size_t at = std::lower_bound(r.pos.begin(), r.pos.end(), p) - r.pos.begin();
                r.pos.insert(r.pos.begin() + static_cast<long>(at), p);
                r.widths.insert(r.widths.begin() + static_cast<long>(at), w);
                if (at > 0 && p - r.pos[at - 1] + run_tol < 1.25f * std::max(w, r.widths[at - 1])) {
                    r.pos.erase(r.pos.begin() + static_cast<long>(at - 1));
                    r.widths.erase(r.widths.begin() + static_cast<long>(at - 1));
                    --at;
                }
                if (at + 1 < r.pos.size() && r.pos[at + 1] - p + run_tol < 1.25f * std::max(w, r.widths[at + 1])) {
                    r.pos.erase(r.pos.begin() + static_cast<long>(at + 1));
                    r.widths.erase(r.widths.begin() + static_cast<long>(at + 1));
                }
            }
        } else if (opt_given(KW_BRIDGE)) {
            const int n = opt_get_int(KW_BRIDGE);
            if (!msgcode_ok())
                return;
            if (n >= 1) {
                float w = width;
                if (w <= 0) {
                    if (r.widths.empty()) {
                        msgcode_set("UIDMIS");
                        return;
                    }
                    w = r.widths.front();
                }
                if (n > bridge_run_max) {
                    msgcode_set("UILSPA");
                    return;
                }
                r.pos.clear();
                r.widths.clear();
                for (int i = 1; i <= n; ++i) {
                    r.pos.push_back((static_cast<float>(i) - 0.5f) * (r.end - r.start) / static_cast<float>(n) +
                                    r.start);
                    r.widths.push_back(w);
                }
            }
        } else if (opt_given(KW_WIDTH)) {
            std::fill(r.widths.begin(), r.widths.end(), width);
        }
        if (conflict) {
            // The bridge does not fit at the run's end: nothing changes.
            view_line_past(r.section, r.last);
            tool_result = 0;
            return;
        }
        if (r.pos.size() > static_cast<size_t>(bridge_run_max)) {
            msgcode_set("UILSPA");
            return;
        }
        std::vector<zbridgepiece> pieces(bridge_run_max + 1);
        const int count = bridge_run_pieces(r.start, r.end, r.pos.data(), r.widths.data(),
                                            static_cast<int>(r.pos.size()), pieces.data());
        if (count < 0) {
            msgcode_set("UILSPA");
            return;
        }
        // Line numbers for the pieces: the run's range, widened into free numbers.
        int lo = r.first, hi = r.last;
        while (hi - lo + 1 < count && hi < LINE_LAST && section_find_line(r.section, hi + 1) == nullptr)
            ++hi;
        while (hi - lo + 1 < count && lo > 1 && section_find_line(r.section, lo - 1) == nullptr)
            --lo;
        // Still too short: the entries after the range are taken out and put
        // back with numbers following the new range (each as far as needed,
        // twins kept together); nothing moves when they would pass the
        // section's last line.
        struct zmove {
            zitemtree* entry;
            int from, to;
        };
        std::vector<zmove> moves;
        if (hi - lo + 1 < count) {
            std::vector<zitemtree*> after;
            section_entries_collect(r.section, hi + 1, LINE_LAST, &after);
            int prev_old = hi, prev_new = lo + count - 1;
            for (zitemtree* e : after) {
                const int old_line = e->kind == TREE_LEAF && e->item != nullptr ? e->item->line : e->first;
                const int new_line = old_line == prev_old ? prev_new : std::max(old_line, prev_new + 1);
                if (new_line == old_line)
                    break;
                moves.push_back({e, old_line, new_line});
                prev_old = old_line;
                prev_new = new_line;
            }
            if (prev_new > LINE_LAST) {
                msgcode_set("UILSPA");
                return;
            }
        }
        zdoc_tag* owner = r.ref.doc != nullptr ? r.ref.doc : doc;
        if (!moves.empty()) {
            change_note_old_range(owner, &r.ref, moves.front().from, moves.back().from);
            for (const zmove& m : moves)
                itemtree_unlink(m.entry);
            for (const zmove& m : moves) {
                zitemtree* e = m.entry;
                if (e->kind == TREE_LEAF && e->item != nullptr)
                    e->item->line = static_cast<int16_t>(m.to);
                e->first = e->last = static_cast<int16_t>(m.to);
                itemtree_insert(e, r.section);
            }
            change_note_new_range(owner, &r.ref, moves.front().to, moves.back().to);
            hi = lo + count - 1;
        }
        zitemtree* model_node = section_find_line(r.section, r.first);
        zitem* model = item_copy(model_node != nullptr && model_node->item != nullptr ? model_node->item : item);
        model->link = nullptr;
        change_note_old_range(owner, &r.ref, r.first, r.last);
        std::vector<zitemtree*> old;
        section_entries_collect(r.section, r.first, r.last, &old);
        for (zitemtree* n : old)
            if (n->kind == TREE_LEAF && n->item != nullptr)
                section_delete_line(r.section, n->item->line);
        float prev = r.start;
        for (int i = 0; i < count; ++i) {
            zitem* piece = item_copy(model);
            piece->link = nullptr;
            piece->line = static_cast<int16_t>(lo + i);
            carrier_piece(r, prev, pieces[i].end, &item_as_line(piece)->seg);
            zbridgework w;
            std::memset(&w, 0, sizeof w);
            if (pieces[i].code >= piece_code_over_start) {
                // A bridge hanging over an end of its piece. Laying the
                // code out as the older workspaces do (the line lengthened
                // by the bridge width at that end, the bridge in the added
                // stretch) would move the run's end past where it was and
                // put the bridge off the rule; and a count of 252/253 kept
                // on the line reads back as that many even bridges, so the
                // next BRIdge on the run failed with UILSPA. The piece keeps
                // its ends and carries the one bridge at its own centre as
                // an explicit position.
                w.kind = 3;
                w.count = 1;
                w.width = pieces[i].width;
                w.pos[0] = pieces[i].centre - prev;
                w.side = side;
            } else if (pieces[i].code > 0) {
                w.kind = 1;
                w.count = pieces[i].code;
                w.width = pieces[i].width;
                w.side = side;
            }
            bridge_pattern_intern(pieces[i].code > 0 ? &w : nullptr, piece);
            itemtree_insert_item(owner, &piece, r.section);
            prev = pieces[i].end;
        }
        item_free(&model);
        change_note_new_range(owner, &r.ref, lo, lo + count - 1);
        r.last = lo + count - 1;
        changed = true;
    } else {
        r.last = line;
    }
    // The end: the one-ups that show the change.
    const int affected = affected_oneups(doc, r);
    if (r.placed != nullptr && changed)
        placement_change_note(r.ref.placed_count > 0 ? r.ref.placed[0] : nullptr, 1);
    run_variable_set(doc, static_cast<float>(affected));
    tool_result = static_cast<float>(affected);
    view_line_past(r.section, r.last);
}

// ---- SPLIT

void split_line_command()
{
    constexpr int KW_ITEMREF = 140;
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    const float unit = doc->unit;
    const int t = opt_first_text(KW_NONE);
    const int v = opt_first_value(KW_NONE);
    if (!opt_given(KW_NONE) || t <= 0 || v <= 0) {
        msgcode_set("UIDMIS");
        return;
    }
    const bool level_flag = opt_given(KW_LEVEL) || opt_given(KW_ALL) || opt_given(KW_KEEP);
    int level = 0;
    if (opt_given(KW_LEVEL)) {
        level = opt_get_int(KW_LEVEL);
    } else if (!opt_given(KW_ALL) && opt_given(KW_KEEP)) {
        if (opt_value_count(KW_KEEP) >= 1)
            kept_line_type = static_cast<int16_t>(opt_get_int(KW_KEEP));
        level = 1;
    }
    zitemref ref{};
    int line = 0;
    zitemtree* node = picked_line_node(t, v, &ref, &line);
    if (node == nullptr)
        return;
    if (node->kind != TREE_LEAF || node->item == nullptr ||
        (node->item->kind != TLINE && node->item->kind != TBEZIER)) {
        msgcode_set("UILDAT");
        return;
    }
    if (ref.placed_count > 0 && !level_flag) {
        msgcode_set("UISWRT");
        return;
    }
    if (!opt_given(KW_POSITION)) {
        msgcode_set("UIDMIS");
        return;
    }
    zcoord_tag p{0, 0};
    opt_get_point(KW_POSITION, unit, &p);
    if (!msgcode_ok())
        return;
    // On its own level a line of a placed design goes over to the knife
    // sections first; the knife copy is cut, in layout coordinates.
    if (ref.placed_count > 0 && level == 1) {
        zitemref target = ref;
        int first = 0, last = 0;
        if (!line_localize_to_knife(l1_section(doc), ref.doc, node, &first, &last, &target))
            return;
        ref = target;
        node = section_find_line(ref.section, first);
        if (node == nullptr || node->item == nullptr)
            return;
    } else if (ref.has_placement) {
        xform_unapply_point(p.x, p.y, &ref.placement, &p);
    }
    const bool itemref = opt_given(KW_ITEMREF);
    zcoord_tag foot{0, 0};
    bool inside = false;
    if (node->item->kind == TLINE) {
        const zgeomline_tag& seg = item_as_line(node->item)->seg;
        float along = 0, off = 0;
        seg_project_point(&seg, &p, &foot, &along, &off);
        inside = along > run_tol && along <= seg.length - run_tol;
    } else {
        // A bezier is cut at its parameter nearest the point.
        float along = 0, dist = 0, f = 0;
        item_nearest_point(&p, node->item, &foot, &along, &dist);
        item_fraction_at_point(&foot, node->item, run_tol, &f);
        if (!msgcode_ok())
            return;
        inside = f > 1e-5f && f < 0.99999f;
    }
    const int picked = node->item->line;
    if (!inside && !itemref) {
        view_line_past(ref.section, picked);
        return;
    }
    zcoord_tag s{0, 0}, e{0, 0};
    item_end_points(node->item, &s, &e);
    const bool off_ends = std::hypot(foot.x - s.x, foot.y - s.y) > run_tol && std::hypot(foot.x - e.x, foot.y - e.y) > run_tol;
    if (!off_ends && !itemref) {
        view_line_past(ref.section, picked);
        return;
    }
    // The piece after the cut goes to the ITEMREF line: a line that is no
    // line number or is taken fails before the picked line is cut.
    if (itemref && !itemref_option_line_check(ref.doc != nullptr ? ref.doc : doc))
        return;
    itemtree_cut_item_between(&ref, ref.doc != nullptr ? ref.doc : doc, node, 3, &foot, &foot);
    if (!msgcode_ok())
        return;
    // The part after the cut went to the next free line after the picked one.
    const int16_t next = line_next(ref.section, picked);
    view_line_past(ref.section, next <= LINE_LAST ? next : picked);
}
