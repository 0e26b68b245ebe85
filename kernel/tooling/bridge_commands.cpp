// NICK: a short mark across a cutting rule where the die maker grinds a nick.

#include "kernel/tooling/bridge_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/core/current_context.h"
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
#include "kernel/model/section.h"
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
    while (marks != nullptr) {
        zitem* next = marks->link;
        marks->link = nullptr;
        if (line_insert(nullptr, false, marks, 0, false) == nullptr)
            break;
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

struct zbridgerun {
    zitemref ref;
    zitemtree* section = nullptr;
    zitem* picked = nullptr;          // the working copy (document coordinates)
    zcoord_tag origin{0, 0}, dir{1, 0};
    int first = 0, last = 0;          // line numbers of the run
    float start = 0, end = 0;         // along the picked line's carrier
    int16_t type = 0, pointage = 0;
    std::vector<float> pos, widths;   // bridges along the carrier
};

float along_carrier(const zbridgerun& r, const zcoord_tag& p)
{
    return (p.x - r.origin.x) * r.dir.x + (p.y - r.origin.y) * r.dir.y;
}

float off_carrier(const zbridgerun& r, const zcoord_tag& p)
{
    return std::fabs((p.x - r.origin.x) * -r.dir.y + (p.y - r.origin.y) * r.dir.x);
}

zcoord_tag carrier_point(const zbridgerun& r, float s)
{
    return {r.origin.x + s * r.dir.x, r.origin.y + s * r.dir.y};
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

// A neighbour that continues the run: a straight line of the same type and
// pointage meeting the run's end point, on the carrier.
bool run_neighbour(const zbridgerun& r, const zitem* it, bool before)
{
    if (it == nullptr || it->kind != TLINE || it->type != r.type || it->pointage != r.pointage)
        return false;
    const zgeomline_tag& s = item_as_line(it)->seg;
    if (s.radius > 0 || item_as_line(it)->relayout == 4)
        return false;
    const zcoord_tag meet = before ? s.end : s.start;
    const zcoord_tag far = before ? s.start : s.end;
    const zcoord_tag run_pt = carrier_point(r, before ? r.start : r.end);
    if (std::hypot(meet.x - run_pt.x, meet.y - run_pt.y) > run_tol || off_carrier(r, far) >= run_tol)
        return false;
    const float gap = before ? r.start - along_carrier(r, far) : along_carrier(r, far) - r.end;
    return std::fabs(s.length - gap) <= run_tol;
}

}  // namespace

int bridge_run_pieces(float start, float end, const float* c, const float* w, int count, zbridgepiece* out)
{
    if (count > bridge_run_max)
        return -1;
    std::vector<float> B{start};
    std::vector<int16_t> code;
    std::vector<float> width;
    for (int i = 0; i < count; ++i) {
        const float d = B.back();
        const float e = 2 * c[i] - d;
        const bool last = i + 1 == count;
        const float b = last ? end : c[i + 1] - 0.625f * w[i + 1];
        if (1.25f * w[i] > e - d) {
            B.push_back((e + b) / 2);
            code.push_back(piece_code_over_start);
            width.push_back(w[i]);
        } else if (b < e) {
            const float b2 = last ? end : (c[i] + c[i + 1]) / 2;
            float b1 = 2 * c[i] - b2;
            code.push_back(0);
            width.push_back(0);
            if (1.25f * w[i] > b2 - b1) {
                b1 = (d + b1) / 2;
                code.push_back(piece_code_over_end);
            } else {
                code.push_back(1);
            }
            width.push_back(w[i]);
            B.push_back(b1);
            B.push_back(b2);
        } else {
            B.push_back(e);
            code.push_back(1);
            width.push_back(w[i]);
        }
    }
    if (end > B.back() + run_tol) {
        B.push_back(end);
        code.push_back(0);
        width.push_back(0);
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
        pieces.push_back({B[i + 1], code[i], width[i]});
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
        kept_line_type = opt_get_int(KW_KEEP);
        level_flag = true;
        level = 1;
    }
    (void)level;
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
    if (r.ref.placed_count > 0 && !level_flag) {
        msgcode_set("UISWRT");
        return;
    }
    // Runs are rewritten for straight lines; arcs and beziers keep their shape.
    const zitem* item = node->item;
    if (item->kind != TLINE || item_as_line(item)->seg.radius > 0) {
        msgcode_set("UILDAT");
        return;
    }
    r.section = r.ref.section;
    const zgeomline_tag& seg = item_as_line(item)->seg;
    const float len = seg.length;
    if (len <= run_tol) {
        msgcode_set("UILDAT");
        return;
    }
    r.origin = seg.start;
    r.dir = {(seg.end.x - seg.start.x) / len, (seg.end.y - seg.start.y) / len};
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
    // Extension across consecutive collinear neighbours.
    for (int n = r.first - 1; n >= 1; --n) {
        zitemtree* nb = section_find_line(r.section, n);
        if (nb == nullptr || nb->kind != TREE_LEAF || !run_neighbour(r, nb->item, true))
            break;
        const float l = item_length(nb->item);
        r.start -= l;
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
        float w = width;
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
                r.pos.push_back((static_cast<float>(i) - 0.5f) * (r.end - r.start) / static_cast<float>(n) + r.start);
                r.widths.push_back(w);
            }
        }
    } else if (opt_given(KW_WIDTH)) {
        std::fill(r.widths.begin(), r.widths.end(), width);
    }
    if (conflict) {
        // The bridge does not fit at the run's end: nothing changes.
        tool_result = 0;
        return;
    }
    if (r.pos.size() > static_cast<size_t>(bridge_run_max)) {
        msgcode_set("UILSPA");
        return;
    }
    std::vector<zbridgepiece> pieces(bridge_run_max + 1);
    const int count = bridge_run_pieces(r.start, r.end, r.pos.data(), r.widths.data(), static_cast<int>(r.pos.size()),
                                        pieces.data());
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
    if (hi - lo + 1 < count) {
        msgcode_set("UILSPA");
        return;
    }
    zdoc_tag* owner = r.ref.doc != nullptr ? r.ref.doc : doc;
    change_note_old_range(owner, &r.ref, r.first, r.last);
    zitem* model = item_copy(item);
    model->link = nullptr;
    for (int n = r.first; n <= r.last; ++n)
        section_delete_line(r.section, n);
    float prev = r.start;
    for (int i = 0; i < count; ++i) {
        zitem* piece = item_copy(model);
        piece->link = nullptr;
        piece->line = static_cast<int16_t>(lo + i);
        const zcoord_tag s = carrier_point(r, prev), e = carrier_point(r, pieces[i].end);
        seg_set_line(&item_as_line(piece)->seg, &s, &e);
        zbridgework w;
        std::memset(&w, 0, sizeof w);
        if (pieces[i].code > 0) {
            w.kind = 1;
            w.count = pieces[i].code;
            w.width = pieces[i].width;
            w.side = own.side;
        }
        bridge_pattern_intern(pieces[i].code > 0 ? &w : nullptr, piece);
        itemtree_insert_item(owner, &piece, r.section);
        prev = pieces[i].end;
    }
    item_free(&model);
    change_note_new_range(owner, &r.ref, lo, lo + count - 1);
    if (r.ref.placed_count > 0)
        placement_change_note(r.ref.placed[0], 1);
    tool_result = 1;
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
    if (opt_given(KW_KEEP))
        kept_line_type = opt_get_int(KW_KEEP);
    zitemref ref{};
    zitemtree* node = picked_line_node(t, v, &ref, nullptr);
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
    if (ref.has_placement)
        xform_unapply_point(p.x, p.y, &ref.placement, &p);
    // Beziers are not cut here: the cutter works on lines and arcs.
    if (node->item->kind != TLINE)
        return;
    const zgeomline_tag& seg = item_as_line(node->item)->seg;
    zcoord_tag foot{0, 0};
    float along = 0, off = 0;
    seg_project_point(&seg, &p, &foot, &along, &off);
    const bool inside = along > run_tol && along <= seg.length - run_tol;
    if (!inside && !opt_given(KW_ITEMREF))
        return;
    itemtree_cut_item_between(&ref, ref.doc != nullptr ? ref.doc : doc, node, 3, &foot, &foot);
}
