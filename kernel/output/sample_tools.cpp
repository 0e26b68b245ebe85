// Tool groups of a sample table. The tool assignment rewrites the rule codes
// of an output section through the user's tool map (pieces of perforated
// rules, strokes of annotations); the group pass sorts the finished items by
// code into the table's 27 group sections in their fixed order.

#include "kernel/output/sample_tools.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KVDLib/outputs_options.h"
#include "kernel/contour/chain_follow.h"
#include "kernel/contour/contour.h"
#include "kernel/contour/output_paths.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/bridge_cut.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_join.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"
#include "kernel/output/copy_by_tool.h"
#include "kernel/output/outline_strokes.h"
#include "kernel/draw/item_explode.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/tooling/reseq.h"

namespace {

constexpr ztransform_tag identity_xform{0, 0, 1, 0, 0, 1};
// Value of the line field that marks a piece made by the special rule expansion. rule_assign reads
// it to let finished pieces through, so curves read from the section have their line field zeroed
// first.
constexpr int16_t PIECE_LINE = 32767;
constexpr int TEXT_ENTRY = 13;
// The next four values, like the cases of tool_code, come out of the user's tool map. Both assign
// functions test these four before they call tool_code, which would otherwise turn them into
// meaningless rule codes.
constexpr int TOOL_DROP = 8;
constexpr int TOOL_PIECES_BASE = 9;
constexpr int TOOL_PIECES_WHOLE = 10;
constexpr int TOOL_KEEP = 1000;
constexpr int TOOLS_LIMIT = 29600;
// Code of the line marks that stand in for texts while group_sequence reorders a list. A real line
// with this code would be taken for a mark and lost, so no group may hold one.
constexpr int16_t PLACEHOLDER_CODE = 2000;
constexpr int16_t GROUPED_SPECIAL = 27;

bool is_curve(const zitem* it) { return it->kind == TLINE || it->kind == TBEZIER; }
// Tests a range, so it relies on the annotation kinds lying next to each other in the kind
// enumeration.
bool is_annotation(const zitem* it) { return it->kind >= TPLOTTEXT && it->kind <= TDIAMETER; }

// The perforation pair and piece codes of the entries that cut pieces.
struct piece_spec {
    int value;   // index of the piece length; the gap follows
    // Code of the pieces themselves; o is the code of the base, which fills the gaps with tool 9
    // or runs under the whole rule with tool 10. With tool 9 an o of 0 leaves the gaps empty.
    int16_t m;
    int16_t o;
};
// Looks up how a tool map entry is cut. For entry 10 the piece length is perf_options[5], the gap
// perf_options[6], the pieces take code 4 and there is no base. False means the entry has no
// pieces, and the caller keeps the rule as it is.
bool entry_pieces(int entry, int code, piece_spec* out)
{
    switch (entry) {
    // Codes 3, 251 and 252 share this entry and its lengths, but only 252 is cut into pieces of
    // code 9.
    case 1: *out = {1, static_cast<int16_t>(code == 252 ? 9 : 3), 0}; return true;
    case 4: *out = {3, 3, 2}; return true;
    case 10: *out = {5, 4, 0}; return true;
    case 17: *out = {7, 3, 2}; return true;
    case 18:
        *out = code == 256 ? piece_spec{9, 9, 8} : piece_spec{9, 4, 2};
        return true;
    default: return false;
    }
}

// Rules that tool 9 marks with the counter pen instead of cutting them.
bool pen_rule(int code)
{
    // These are exactly the codes that sample_rule_entry files under entries 11 and 12, so a code
    // added to either list belongs in the other too.
    return code == 0 || code == 10 || code == 11 || code == 14 || code == 85 || (code >= 207 && code <= 210) ||
           code == 212 || code == 213;
}

// Tools without a case of their own map to tool + 120. Tools 4 to 7 thus give 124 to 127, which
// group_of_code sorts into the four SPEN groups.
int16_t tool_code(int tool)
{
    switch (tool) {
    case 0: return SCODE_CREASE;
    case 1: return SCODE_REVERSE_CREASE;
    case 2: return SCODE_PART_KNIFE;
    case 3: return SCODE_REVERSE_CUT;
    case 11: return SCODE_SIZE_ONLY;
    case 12: return SCODE_SECOND_HEIGHT;
    default: return static_cast<int16_t>(tool + 120);
    }
}

// The piece of the line/arc between two distances along it, with the code.
zitem* piece_between(const zitem* item, float a, float b, int16_t code)
{
    zcoord_tag p{}, q{};
    chain_point_at(item, a, &p);
    chain_point_at(item, b, &q);
    // Builds a new item and leaves the source rule to the caller. The result can be null, which
    // the add helper of sample_rule_pieces skips.
    zitem* it = line_piece_between(item_as_line(item), &p, &q);
    if (it != nullptr)
        it->type = code;
    return it;
}

// Codes a rule keeps through the tool assignment without a tool of its own.
bool kept_code(int c)
{
    // Of the codes up to 9 the first test leaves 1, 2 and negative ones, because 0 and 3 to 9 have
    // entries. The range 120 to 138 takes in the codes 124 to 127 that tool_code hands out.
    return (c <= 9 && sample_rule_entry(c) < 0) || (c >= 120 && c <= 138) || c == 215 || c == 225 || c == 226 ||
           c == 265 || c == 266;
}

// State of one assignment pass. The out list owns the finished items until section_refill puts
// them into the section; out and out_tail must move together, so items are added through out_add.
struct assign_run {
    zdoc_tag* doc;
    const zsampleoptparams* options;
    zcodegroups* groups;
    zitem* out = nullptr;
    zitem* out_tail = nullptr;
};

// Takes a whole chain, so a caller can hand over a single rule or the many pieces it was cut into.
void out_add(assign_run* r, zitem* list) { itemlist_join_tail(list, &r->out, &r->out_tail); }

// Takes over the item. Every annotation follows the one text entry of the tool map, whatever its
// own code is. Tools 9 and 10 cut pieces, which has no meaning here, so they keep the annotation
// unchanged just as the keep tool does.
void annotation_assign(assign_run* r, zitem* it)
{
    const int tool = r->options->tool_map[TEXT_ENTRY];
    if (tool == TOOL_DROP) {
        item_free(&it);
        return;
    }
    if (tool == TOOL_KEEP || tool == TOOL_PIECES_BASE || tool == TOOL_PIECES_WHOLE) {
        out_add(r, it);
        return;
    }
    zitem* strokes = annotation_strokes(r->doc, r->options->sample_text, it, tool_code(tool));
    // Every stroke takes pointage 0 and a cleared flag byte, except a text
    // kept as a text: its pointage field is its justification (and the flag
    // byte its own), so clearing them would move the text off its anchor.
    for (zitem* s = strokes; s != nullptr; s = s->link) {
        if (s->kind != TPLOTTEXT) {
            s->pointage = 0;
            s->flags1 = 0;
        }
        if (s->kind == TLINE)
            item_bridge_pattern_set(nullptr, s);
    }
    out_add(r, strokes);
}

// Takes over the item and either frees it or adds it, or its pieces, to the output. The tests run
// from special to general: finished pieces, codes without an entry, keep and drop, pen marking,
// cutting into pieces, and last the plain change of code.
void rule_assign(assign_run* r, zitem* it)
{
    // Code 99 counts as a plain cut from here on. Under its own number it has no tool entry and is
    // not among the kept codes.
    if (it->type == 99)
        it->type = SCODE_CUT;
    const int c = it->type;
    // Pieces of an expanded special rule are already cut to length. Without this exit a piece of
    // code 3 would reach entry 1 and, with tool 9 or 10, be perforated a second time. Pieces with
    // other codes still go through the tool map.
    if (it->line == PIECE_LINE && (c == 3 || c == 251 || c == 252 || c == 4 || c == 7 || c == 9)) {
        out_add(r, it);
        return;
    }
    const int entry = sample_rule_entry(c);
    if (entry < 0) {
        bool keep = kept_code(c) && c != 12;
        // For these three codes the option bit alone decides, overriding the answer of kept_code.
        if (c == SCODE_STRIPPING || c == SCODE_CARRIER || c == SCODE_SCRAP_KNIFE)
            keep = (r->options->cut_stripping_rules & 1) != 0;
        // The group receives a copy, since the item itself is added or freed just below.
        if (c == 13)
            codegroups_add_chain(GROUPED_SPECIAL, item_copy(it), r->groups);
        if (keep)
            out_add(r, it);
        else
            item_free(&it);
        return;
    }
    const int tool = r->options->tool_map[entry];
    if (tool == TOOL_KEEP) {
        out_add(r, it);
        return;
    }
    if (tool == TOOL_DROP) {
        item_free(&it);
        return;
    }
    // Must come before the cutting branch, where these codes have no piece data and would keep
    // their code. That is what happens to them with tool 10.
    if (tool == TOOL_PIECES_BASE && pen_rule(c)) {
        it->type = SCODE_COUNTER_PEN;
        out_add(r, it);
        return;
    }
    if (tool == TOOL_PIECES_BASE || tool == TOOL_PIECES_WHOLE) {
        piece_spec ps{};
        // An entry without piece data, such as entry 5 for code 4, keeps its rule whole and with
        // its old code.
        if (!entry_pieces(entry, c, &ps)) {
            out_add(r, it);
            return;
        }
        const float l = r->options->perf_options[ps.value], g = r->options->perf_options[ps.value + 1];
        // The rule is handed over for good: it comes back recoded or is freed and replaced by its
        // pieces.
        out_add(r, sample_rule_pieces(it, tool, l, g, ps.m, ps.o));
        return;
    }
    it->type = tool_code(tool);
    out_add(r, it);
}

// Takes over the chain. The next link is read and the item detached before the call, because the
// assign functions may free the item or hang it into the output list. Items that are neither
// curves nor annotations are freed.
void chain_assign(assign_run* r, zitem* chain)
{
    while (chain != nullptr) {
        zitem* it = chain;
        chain = it->link;
        it->link = nullptr;
        if (is_curve(it)) {
            rule_assign(r, it);
        } else if (is_annotation(it)) {
            annotation_assign(r, it);
        } else {
            item_free(&it);
        }
    }
}

// Must run on expansion results before chain_assign, since rule_assign recognises finished pieces
// by this mark alone.
void pieces_mark(zitem* list)
{
    for (zitem* it = list; it != nullptr; it = it->link)
        it->line = PIECE_LINE;
}

// The geometry of the notch entry: its start and its side point. Only a
// horizontal notch and a re-compensation carry a side point (their straight
// segment's centre field); a V-notch has none, so its cuts stay where they
// lie whatever its side, rather than moving by a centre field never set.
bool entry_side_vector(const zitem* entry, zcoord_tag* v)
{
    if (entry->kind != TLINE || entry->subtype == 0)
        return false;
    const zgeomline_tag& s = item_as_line(entry)->seg;
    // A radius of zero or more means an arc, whose centre field is a true centre. Only a straight
    // segment, with a negative radius, has that field free for the side point.
    if (s.radius >= 0.0f)
        return false;
    *v = {s.centre.x - s.start.x, s.centre.y - s.start.y};
    return true;
}

// The side of a notch entry (0 or 1): its pointage adds 2 for a
// re-compensation, which is not a side of its own.
int entry_side(const zitem* entry) { return entry->pointage & 1; }

}  // namespace

// Maps a rule code to its index in the user's tool map, or -1 when the user cannot choose a tool
// for it. Codes sharing an entry share the tool: 3, 251 and 252 all follow tool_map[1].
int sample_rule_entry(int code)
{
    switch (code) {
    case 3: case 251: case 252: return 1;
    case 5: case 254: return 4;
    case 4: return 5;
    case 8: return 7;
    case 9: return 8;
    case 7: return 10;
    case 10: case 85: case 213: return 11;
    case 0: case 11: case 14: case 207: case 208: case 209: case 210: case 212: return 12;
    case 20: return TEXT_ENTRY;
    case 98: return 14;
    case 223: return 15;
    case 224: return 16;
    case 6: case 253: return 17;
    case 15: case 255: case 256: return 18;
    case 260: return 26;
    default: return -1;
    }
}

// Cuts a rule into pieces of length l separated by gaps g, centred on the rule, and consumes the
// item. With tool 9 the base o fills the gaps and both ends; with tool 10 it lies whole under the
// pieces. The base comes first in the returned chain. If no piece fits and tool 9 has no base
// code, the result is null.
zitem* sample_rule_pieces(zitem* item, int tool, float l, float g, int16_t m, int16_t o)
{
    if (item->kind == TBEZIER) {
        zitem* arcs = item;
        // A bezier becomes a chain of arcs, each cut by its own recursive call. The pattern is
        // therefore centred on each arc and starts anew at every joint.
        itemlist_beziers_to_arcs(nullptr, &arcs);
        zitem* out = nullptr;
        while (arcs != nullptr) {
            zitem* a = arcs;
            arcs = a->link;
            a->link = nullptr;
            itemlist_concat(sample_rule_pieces(a, tool, l, g, m, o), &out);
        }
        return out;
    }
    const float P = l + g;
    // Without a period or a piece length there is nothing to cut: the rule
    // stays whole and takes the piece code.
    if (P <= geom_tol || l <= 0.0f) {
        item->type = m;
        return item;
    }
    const float L = item_as_line(item)->seg.length;
    // Counts the whole periods so that at least one gap's length stays free at either end. With L
    // 10, l 2 and g 1 the period is 3, n is (10 - 1) / 3 = 3 and s is (10 + 1 - 9) / 2 = 1, so
    // pieces lie at 1-3, 4-6 and 7-9. The maximum covers rules shorter than a gap.
    const int n = std::max(0, static_cast<int>((L - g) / P));
    const float s = (L + g - static_cast<float>(n) * P) / 2.0f;
    zitem* out = nullptr;
    zitem* tail = nullptr;
    auto add = [&](zitem* it) {
        if (it != nullptr) {
            it->link = nullptr;
            itemlist_append_tail(it, &out, &tail);
        }
    };
    if (tool == TOOL_PIECES_WHOLE) {
        // The whole rule under the pieces, with the base code even when that
        // is 0: the group pass leaves code 0 out of every group.
        zitem* whole = item_copy(item);
        whole->type = o;
        add(whole);
    } else if (tool == TOOL_PIECES_BASE && o > 0) {
        if (n == 0) {
            // No piece fits: the base is the whole rule (its two ends would
            // overlap otherwise).
            add(piece_between(item, 0.0f, L, o));
        } else {
            // With the numbers above, the base parts are 0-1, then 3-4 and 6-7 from the loop, and
            // 9-10 as the closing end.
            add(piece_between(item, 0.0f, s, o));
            for (int k = 1; k <= n - 1; ++k) {
                const float a = s + l + static_cast<float>(k - 1) * P;
                add(piece_between(item, a, a + g, o));
            }
            add(piece_between(item, s + l + static_cast<float>(n - 1) * P, L, o));
        }
    }
    for (int k = 0; k < n; ++k) {
        const float a = s + static_cast<float>(k) * P;
        add(piece_between(item, a, a + l, m));
    }
    // The pieces and the whole base were built as separate items, so the source rule can go now.
    item_free(&item);
    return out;
}

// Copies the tool map and the overcrease limit into the shared sample_settings. The tools are
// narrowed to 16 bits, which holds the keep value of 1000. The tool assignment below reads its
// options directly and does not depend on this call.
void sample_settings_load(const zsampleoptparams* options)
{
    for (int i = 0; i < SAMPLE_SETTINGS; ++i)
        sample_settings.tool[static_cast<size_t>(i)] = static_cast<int16_t>(options->tool_map[i]);
    sample_settings.threshold = options->max_overcrease_cut;
}

// Walks the section, lets special rules expand, sends everything through the tool map and collects
// the result in one list. The section keeps its old contents until the final refill. Without a
// section only the message code is cleared.
void sample_tools_assign(const zsampleoptparams* options, const zitemref* section, zcodegroups* groups)
{
    msgcode_clear();
    if (section == nullptr || section->section == nullptr)
        return;
    assign_run r{section->doc, options, groups};
    zscandata* scan = nullptr;
    scan_start(section, nullptr, geom_tol, nullptr, 0, identity_xform, 1, &scan);
    zitem* it = nullptr;
    while (scan != nullptr && scan_next(&scan, &it)) {
        if (it == nullptr)
            continue;
        if (it->kind == TNULL || it->kind == TSECTION) {
            item_free(&it);
            continue;
        }
        // A line number left on a drawn curve could equal PIECE_LINE and pass for a finished
        // piece, so it is cleared before the expansion.
        if (is_curve(it))
            it->line = 0;
        bool expanded = false;
        // The expansion may take the item, leaving it null, and may return pieces. Pieces are
        // marked as finished; an item left in place goes through the assignment unmarked.
        zitem* pieces = special_rule_try_expand(r.doc, scan, SR_MODE_SAMPLE, false, &it, &expanded, 0, nullptr);
        pieces_mark(pieces);
        chain_assign(&r, pieces);
        if (it != nullptr)
            chain_assign(&r, it);
    }
    if (scan != nullptr)
        scan_end(&scan);
    // What the expansion still holds ends with the walk.
    zscandata* flush = scan_new_doc(r.doc, identity_xform);
    // The real scan is over by now, so a fresh one for the same document stands in for it. The
    // call with a null item asks for what is still held back.
    flush->doc = r.doc;
    zitem* none = nullptr;
    bool expanded = false;
    zitem* rest = special_rule_try_expand(r.doc, flush, SR_MODE_SAMPLE, false, &none, &expanded, 0, nullptr);
    scan_release(&flush);
    pieces_mark(rest);
    chain_assign(&r, rest);
    msgcode_clear();
    // Comes last because it clears the tree that the scan was walking and that the items were read
    // from.
    section_refill(r.doc, section->section, r.out, TOOLS_LIMIT);
}

// Finds the notch entry an item lies on; the result points into notches and is not a copy. Only
// the entry nearest to the item's midpoint is considered. The item's code selects the test: cuts
// must lie on the entry with midpoint and both ends, other curves only need their midpoint within
// 0.1 of it.
const zitem* notch_match(const zitem* item, const zitem* notches)
{
    if (notches == nullptr || !is_curve(item))
        return nullptr;
    zcoord_tag mid{}, foot{};
    item_mid_point(item, &mid);
    float along = 0.0f;
    const zitem* entry = chain_nearest_point(notches, &mid, &foot, &along);
    if (entry == nullptr)
        return nullptr;
    if (item->type == SCODE_CUT || item->type == SCODE_KNIFE) {
        if (!point_same(&mid, &foot))
            return nullptr;
        // The midpoint alone would also accept a cut that merely crosses the notch there. A cut of
        // length 10 crossing a straight notch squarely at its middle has both ends 5 away and is
        // refused.
        const zcoord_tag a = item_start_point_val(item), b = item_end_point_val(item);
        float d1 = 0.0f, d2 = 0.0f;
        zcoord_tag f{};
        item_nearest_point(&a, entry, &f, &along, &d1);
        item_nearest_point(&b, entry, &f, &along, &d2);
        return d1 <= geom_tol && d2 <= geom_tol ? entry : nullptr;
    }
    return std::hypot(mid.x - foot.x, mid.y - foot.y) <= 0.1f ? entry : nullptr;
}

// Moves a cut by the vector from the entry's start to its side point. Length and direction stay
// the same. Beziers, and entries without a side point, are left alone.
void vcut_shift(const zitem* entry, zitem* item)
{
    zcoord_tag v{};
    if (!entry_side_vector(entry, &v) || item->kind != TLINE)
        return;
    zgeomline_tag& s = item_as_line(item)->seg;
    s.start.x += v.x;
    s.start.y += v.y;
    s.end.x += v.x;
    s.end.y += v.y;
    // Only an arc has a real centre that must travel with its ends.
    if (s.radius >= 0.0f) {
        s.centre.x += v.x;
        s.centre.y += v.y;
    }
}

// Chooses between the with and cross codes from the directions at both ends; each must deviate
// from the axis by less than the tolerance. Grain 2 takes y as the axis, any other value x. At 10
// degrees sine is about 0.174: with grain 1 a line rising 5 degrees gives 0.087 and is with, one
// at 45 degrees gives 0.707 and is cross. A tolerance of 0 makes everything cross.
int16_t crease_grain_class(const zitem* item, int grain, float sine, int16_t with, int16_t cross)
{
    zcoord_tag t0{}, t1{};
    item_dir_at_param(item, 0.0f, &t0);
    item_dir_at_param(item, 1.0f, &t1);
    auto axis_part = [&](const zcoord_tag& t) {
        const float n = std::hypot(t.x, t.y);
        return n <= 0.0f ? 0.0f : std::fabs(grain == 2 ? t.x : t.y) / n;
    };
    return axis_part(t0) < sine && axis_part(t1) < sine ? with : cross;
}

// Reorders a group's items through reseq_items, replacing *list. Texts are swapped for short line
// marks at their position and put back afterwards, so the marks' pointage and line fields must
// survive the reordering.
void group_sequence(zdoc_tag* doc, zitem** list)
{
    if (*list == nullptr)
        return;
    std::vector<zitem*> texts;
    zitem* work = nullptr;
    zitem* tail = nullptr;
    for (zitem* it = *list; it != nullptr;) {
        zitem* next = it->link;
        it->link = nullptr;
        if (it->kind == TPLOTTEXT) {
            const zcoord_tag p = item_as_text(it)->pos;
            const zcoord_tag q{p.x + 1.0f, p.y};
            zitem* mark = item_new_line_typed(&p, &q, PLACEHOLDER_CODE, 0);
            // The index in the pointage, its high part in the line number,
            // so that any count of texts finds its way back.
            const size_t idx = texts.size();
            mark->pointage = static_cast<int16_t>(idx & 0x7fff);
            mark->line = static_cast<int16_t>(idx >> 15);
            texts.push_back(it);
            itemlist_append_tail(mark, &work, &tail);
        } else {
            itemlist_append_tail(it, &work, &tail);
        }
        it = next;
    }
    const float unit = doc != nullptr ? doc->unit : 1.0f;
    reseq_items(0, unit, &work);
    msgcode_clear();
    zitem* out = nullptr;
    tail = nullptr;
    while (work != nullptr) {
        zitem* it = work;
        work = it->link;
        it->link = nullptr;
        if (it->kind == TLINE && it->type == PLACEHOLDER_CODE) {
            const size_t idx = static_cast<size_t>(static_cast<uint16_t>(it->pointage)) |
                               (static_cast<size_t>(static_cast<uint16_t>(it->line)) << 15);
            item_free(&it);
            // Puts in a copy, so the vector remains the sole owner of the texts and frees each
            // once at the end, whatever became of its mark.
            if (idx < texts.size())
                itemlist_append_tail(item_copy(texts[idx]), &out, &tail);
            continue;
        }
        itemlist_append_tail(it, &out, &tail);
    }
    for (zitem* t : texts)
        item_free(&t);
    *list = out;
}

namespace {

// The order here is the order of the rows in group_defs and of the sections in the finished table.
// A new group must be inserted at the same place in both lists.
enum group_id {
    G_SIZEONLY, G_SCPEN, G_SCROUT, G_SCROUT2, G_SCCUT, G_SRCREASE, G_SRXCREASE, G_SRCUT, G_SPEN1, G_SPEN2, G_SPEN3,
    G_SPEN4, G_SCREASE, G_SXCREASE, G_S2HCREASE, G_S2HXCREASE, G_SVCREASE, G_SRVCREASE, G_SPERFPCUT, G_SPCUT,
    G_S2HPCUT, G_S2HRCUT, G_SPERFCUT, G_SDRILL, G_SCUT, G_SVCUT, G_NICKS, G_COUNT
};

// 0 never, 1 always, 2 with creases, 3 with reverse creases.
struct group_def {
    const char* name;
    int sequenced;
    int16_t recode;   // codes given to every item before the group is made (0 none)
};
// Rows are matched to group_id by position alone. A row left out would still compile, shifting the
// names after it and leaving the last one null.
constexpr group_def group_defs[G_COUNT] = {
    {"SIZEONLY", 0, 0}, {"SCPEN", 1, 0},     {"SCROUT", 1, 0},      {"SCROUT2", 1, 0},    {"SCCUT", 0, 0},
    {"SRCREASE", 3, 0}, {"SRXCREASE", 3, 0}, {"SRCUT", 1, 0},       {"SPEN1", 1, 0},      {"SPEN2", 1, 0},
    {"SPEN3", 1, 0},    {"SPEN4", 1, 0},     {"SCREASE", 2, 0},     {"SXCREASE", 2, 0},   {"S2HCREASE", 2, 0},
    {"S2HXCREASE", 2, 0}, {"SVCREASE", 0, SCODE_VCREASE}, {"SRVCREASE", 0, SCODE_RVCREASE}, {"SPERFPCUT", 0, 0},
    {"SPCUT", 1, 0},    {"S2HPCUT", 1, 0},   {"S2HRCUT", 1, 0},     {"SPERFCUT", 0, 0},   {"SDRILL", 1, 0},
    {"SCUT", 0, 0},     {"SVCUT", 0, SCODE_VCUT}, {"NICKS", 0, 0}};

// Codes whose presence makes the group pass write its result. A section without any of them is
// left as it was.
bool cut_like(int c)
{
    return (c >= 1 && c <= 8) || c == 223 || c == 224 || (c >= 251 && c <= 256) || c == SCODE_STRIPPING ||
           c == SCODE_CARRIER || c == SCODE_SCRAP_KNIFE;
}

// Expects the codes as they stand after the recoding in rules_to_output_groups; on -1 the caller
// frees the item. SPERFCUT and SPERFPCUT have no code here: their items carry the knife codes of
// SCUT and SPCUT, so they are filed directly.
int group_of_code(int c)
{
    switch (c) {
    case SCODE_KNIFE: return G_SCUT;
    case SCODE_PART_KNIFE: return G_SPCUT;
    case SCODE_2H_PART: return G_S2HPCUT;
    case SCODE_2H_REVERSE: return G_S2HRCUT;
    case SCODE_CREASE_WITH: return G_SCREASE;
    case SCODE_CREASE_CROSS: return G_SXCREASE;
    case SCODE_2H_WITH: return G_S2HCREASE;
    case SCODE_2H_CROSS: return G_S2HXCREASE;
    case 124: return G_SPEN1;
    case 125: return G_SPEN2;
    case 126: return G_SPEN3;
    case 127: return G_SPEN4;
    case SCODE_REVERSE_CUT: return G_SRCUT;
    case SCODE_RCREASE_WITH: return G_SRCREASE;
    case SCODE_RCREASE_CROSS: return G_SRXCREASE;
    case SCODE_COUNTER_KNIFE: return G_SCCUT;
    case SCODE_ROUTER_WITH: return G_SCROUT;
    case SCODE_ROUTER_CROSS: return G_SCROUT2;
    case SCODE_COUNTER_PEN: return G_SCPEN;
    case SCODE_NICK: return G_NICKS;
    case SCODE_SIZE_ONLY: return G_SIZEONLY;
    case SCODE_VCUT: return G_SVCUT;
    case SCODE_VCREASE: return G_SVCREASE;
    case SCODE_RVCREASE: return G_SRVCREASE;
    case SCODE_DRILL: return G_SDRILL;
    default: return -1;
    }
}

// The direction of the item and of the notch entry at the item's start.
float start_dot(const zitem* item, const zitem* entry)
{
    // Only the sign of the dot product matters to the caller: negative means the item runs against
    // the notch.
    zcoord_tag a{}, b{};
    item_dir_at_param(item, 0.0f, &a);
    const zcoord_tag p = item_start_point_val(item);
    zcoord_tag foot{};
    float along = 0.0f, d = 0.0f;
    item_nearest_point(&p, entry, &foot, &along, &d);
    const float len = item_length(entry);
    // Turns the distance along the entry into a parameter from 0 to 1. An entry of no length is
    // read at its start, which avoids a division by zero.
    item_dir_at_param(entry, len > 0.0f ? along / len : 0.0f, &b);
    return a.x * b.x + a.y * b.y;
}

}  // namespace

// Replaces *vcreases by the joined strokes, followed by the horizontal notches that no V-crease
// covers. The list may come in empty, in which case every horizontal notch is added. Tail pointers
// the caller kept for the old list are no longer valid.
void vcrease_chains_build(zdoc_tag* doc, const zitem* notches, zitem** vcreases)
{
    // Pieces of one V-crease (cut apart at crossings, or drawn in parts)
    // become one stroke: runs that continue each other in their own
    // direction with a bend below half a degree, tangent neighbours joined.
    if (*vcreases != nullptr) {
        zcontour* chains = chain_follow(doc, *vcreases, CHAIN_ANY_FIXED_BEND, 0.5f * geom_pi / 180.0f, geom_tol);
        *vcreases = nullptr;
        msgcode_clear();
        zitem* out = nullptr;
        zitem** link = &out;
        for (zcontour* c = chains; c != nullptr; c = c->next) {
            chain_join_tangent(c->items, geom_tol, false);
            *link = c->items;
            // Detaches the items from the contour, since they now belong to the output list and
            // must not go when the contours are freed.
            c->items = nullptr;
            while (*link != nullptr)
                link = &(*link)->link;
        }
        contourlist_free(&chains);
        *vcreases = out;
    }
    // A horizontal notch is creased itself where no V-crease lies along it.
    zitem* added = nullptr;
    zitem* tail = nullptr;
    for (const zitem* n = notches; n != nullptr; n = n->link) {
        if (n->subtype != 1)
            continue;
        zitem* copy = item_copy(n);
        copy->link = nullptr;
        // The cut code is borrowed to get the strict test of notch_match, which wants midpoint and
        // both ends on the V-crease. The copy gets its real code once it is accepted.
        copy->type = SCODE_CUT;
        if (notch_match(copy, *vcreases) == nullptr) {
            copy->type = SCODE_VCREASE;
            itemlist_append_tail(copy, &added, &tail);
        } else {
            item_free(&copy);
        }
    }
    // Joined only after the loop, so the notches are compared with the drawn V-creases and not
    // with each other.
    itemlist_concat(added, vcreases);
}

// Sorts the section's curves and texts into one list per group, builds the V-crease strokes, then
// replaces the section's contents by the non-empty groups. creases and reverse are starting
// values: the scan sets them when it meets such rules, and they decide whether the crease groups
// are sequenced. Notches are only read.
void rules_to_output_groups(const zsampleoptparams* options, const zitemref* section, bool creases, bool reverse,
                            const zitem* notches)
{
    if (section == nullptr || section->section == nullptr)
        return;
    zdoc_tag* doc = section->doc;
    int32_t grain = 0;
    if (var_get_int(doc, "GRAIN", &grain) == 0)
        grain = 0;
    msgcode_clear();
    const float sine = std::sin(static_cast<float>(options->grain_tolerance_angle) * geom_pi / 180.0f);
    // A full circle of smaller radius is drilled instead of cut. With a hole diameter of 6 that
    // means any radius below 3 plus the tolerance.
    const float drill_limit = options->drill_hole_diameter / 2.0f + geom_tol;

    std::vector<zitem*> lists(G_COUNT, nullptr);
    std::vector<zitem*> tails(G_COUNT, nullptr);
    auto put = [&](int g, zitem* it) { itemlist_append_tail(it, &lists[g], &tails[g]); };
    bool wanted = false;

    zscandata* scan = nullptr;
    scan_start(section, nullptr, geom_tol, nullptr, 0, identity_xform, 1, &scan);
    zitem* it = nullptr;
    while (scan != nullptr && scan_next(&scan, &it)) {
        if (it == nullptr)
            continue;
        if (!is_curve(it) && it->kind != TPLOTTEXT) {
            item_free(&it);
            continue;
        }
        const bool text = it->kind == TPLOTTEXT;
        const int c = it->type;
        // Tested on the code as read, before any recoding, and texts count as well.
        if (cut_like(c))
            wanted = true;
        if (!text && (c == SCODE_CUT || c == SCODE_STRIPPING || c == SCODE_CARRIER || c == SCODE_SCRAP_KNIFE)) {
            const zgeomline_tag* seg = it->kind == TLINE ? &item_as_line(it)->seg : nullptr;
            if (seg != nullptr && item_is_circle(it) && seg->radius < drill_limit) {
                zgeomline_tag& s = item_as_line(it)->seg;
                // Copied out first because seg_set_line rewrites the segment that holds it. The
                // circle shrinks to a line of no length at its centre, which marks the drilling
                // point.
                const zcoord_tag centre = s.centre;
                seg_set_line(&s, &centre, &centre);
                s.length = 0.0f;
                it->type = SCODE_DRILL;
                put(G_SDRILL, it);
                continue;
            }
            it->type = SCODE_KNIFE;
            it->pointage = 0;
            // The match has to precede the shift, which can move the cut off the notch it was
            // matched with. The cut is then turned, if needed, to run the same way as the notch.
            const zitem* entry = notch_match(it, notches);
            if (entry != nullptr) {
                if (entry_side(entry) != 0)
                    vcut_shift(entry, it);
                if (start_dot(it, entry) < 0.0f)
                    item_reverse(it);
                put(G_SVCUT, it);
            } else {
                put(G_SCUT, it);
            }
            continue;
        }
        if (c == SCODE_PERF) {
            it->type = SCODE_KNIFE;
            put(G_SPERFCUT, it);
            continue;
        }
        if (c == SCODE_PART_DEPTH) {
            it->type = SCODE_PART_KNIFE;
            put(G_SPCUT, it);
            continue;
        }
        if (c == SCODE_GLUE_ASSIST) {
            it->type = SCODE_PART_KNIFE;
            put(G_SPERFPCUT, it);
            continue;
        }
        if (c == SCODE_CREASE) {
            // A text has no direction to compare with the grain, so it takes the with code.
            if (text) {
                it->type = SCODE_CREASE_WITH;
                creases = true;
            } else if (notch_match(it, notches) != nullptr) {
                // A crease on a notch leaves the creases flag alone, since its group is not
                // sequenced.
                it->type = SCODE_VCREASE;
            } else {
                it->type = crease_grain_class(it, grain, sine, SCODE_CREASE_WITH, SCODE_CREASE_CROSS);
                creases = true;
            }
        } else if (c == SCODE_SECOND_HEIGHT) {
            it->type = text ? static_cast<int16_t>(SCODE_2H_WITH)
                            : crease_grain_class(it, grain, sine, SCODE_2H_WITH, SCODE_2H_CROSS);
            creases = true;
        } else if (c == SCODE_REVERSE_CREASE || c == SCODE_MATRIX) {
            // A reverse crease drawn as a bezier on a notch takes the reverse
            // V-notch code as a line there does, as plain creases of either
            // kind take theirs: the notch tool, not the wheel, must run it.
            if (text) {
                it->type = SCODE_RCREASE_WITH;
                reverse = true;
            } else if (notch_match(it, notches) != nullptr) {
                it->type = SCODE_RVCREASE;
            } else {
                it->type = crease_grain_class(it, grain, sine, SCODE_RCREASE_WITH, SCODE_RCREASE_CROSS);
                reverse = true;
            }
        }
        const int nc = it->type;
        int g = group_of_code(nc);
        // Catches creases that arrived already classed as with or cross and so skipped the notch
        // test above. The side of the entry picks the group, and the group's recode later gives
        // them the matching V code.
        if (!text && (nc == SCODE_CREASE_WITH || nc == SCODE_CREASE_CROSS)) {
            const zitem* entry = notch_match(it, notches);
            if (entry != nullptr)
                g = entry_side(entry) == 0 ? G_SVCREASE : G_SRVCREASE;
        }
        if (g < 0) {
            item_free(&it);
            continue;
        }
        put(g, it);
    }
    if (scan != nullptr)
        scan_end(&scan);
    msgcode_clear();

    vcrease_chains_build(doc, notches, &lists[G_SVCREASE]);
    tails[G_SVCREASE] = nullptr;
    for (zitem* t = lists[G_SVCREASE]; t != nullptr; t = t->link)
        tails[G_SVCREASE] = t;

    // Nothing to cut was found, so the sorted items are released and the section keeps its
    // contents.
    if (!wanted) {
        for (zitem*& l : lists)
            itemlist_free(&l);
        return;
    }
    itemtree_clear(section->section);
    extent_init(&section->section->extent);
    section->section->noextent = 0;
    int order = 0;
    for (int g = 0; g < G_COUNT; ++g) {
        zitem* list = lists[g];
        lists[g] = nullptr;
        if (list == nullptr)
            continue;
        const group_def& def = group_defs[g];
        // Gives the whole group one code, because creases filed through the notch test still carry
        // their with or cross code.
        if (def.recode != 0)
            itemlist_fill_type(list, def.recode);
        const bool seq = def.sequenced == 1 || (def.sequenced == 2 && creases) || (def.sequenced == 3 && reverse);
        if (seq)
            group_sequence(doc, &list);
        if (list == nullptr)
            continue;
        zitemtree* node = section_build_chains(doc, list);
        if (node == nullptr)
            continue;
        // Grows only for groups that are really built, so the orders run 100, 200, 300 without
        // holes for empty groups.
        order += 100;
        section_name_insert(node, def.name, order, section->section);
        node->header->sclass = SAMPLE_GROUP_CLASS;
    }
    msgcode_clear();
}

// Replaces the contents of a section. The extent is reset before appending so that the bounds of
// the old items do not linger. A null list leaves the section empty.
void section_refill(zdoc_tag* doc, zitemtree* section, zitem* list, int limit)
{
    itemtree_clear(section);
    extent_init(&section->extent);
    section->noextent = 0;
    if (list != nullptr)
        section_append_items(doc, list, section, limit);
}

// Breaks an annotation into items that carry the given code. Text parts become outlines if the
// option is 2 or more and the item's font was found; otherwise they stay texts, set in the default
// font. The result can therefore mix strokes and texts, which is why annotation_assign checks the
// kind before it clears fields.
zitem* annotation_strokes(zdoc_tag* doc, int text_option, zitem* item, int16_t code)
{
    // The font of the item's font code; none for option 1 and for arrows.
    const bool fonted = text_option != 1 && item->kind != TARROW && font_get_by_code(doc, item->font) != nullptr;
    msgcode_clear();
    zitem* pieces = nullptr;
    item_explode(doc, false, item, &pieces);
    msgcode_clear();
    zitem* out = nullptr;
    zitem* tail = nullptr;
    while (pieces != nullptr) {
        zitem* p = pieces;
        pieces = p->link;
        p->link = nullptr;
        if (p->kind == TPLOTTEXT) {
            if (fonted && text_option >= 2) {
                // Glyph strokes: outlined at 0.08 of the text size, or with
                // option 3 (or without the text's own font) as drawn.
                itemlist_join_tail(outline_text_items(doc, p, text_option, code, false, false), &out, &tail);
                msgcode_clear();
                continue;
            }
            text_to_default_font(doc, item_as_text(p));
        }
        // Outlined glyphs received the code through the call above; this covers all other parts,
        // including texts kept as texts.
        p->type = code;
        itemlist_append_tail(p, &out, &tail);
    }
    return out;
}
