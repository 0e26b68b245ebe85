// Nick marks along rules. Each nick's mark is built in a local frame (x along
// the rule, y across it to the left, the nick's centre at the origin) in the
// table's sizes, then scaled, turned and moved onto the rule. Nicks that reach
// over a line's end are clipped to the line, or drawn once in full on the line
// that holds their centre when the neighbour carries the same nick.

#include "kernel/ruletypes/nick_marks.h"

#include <cmath>
#include <cstring>

#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/numfmt.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/scan.h"
#include "kernel/core/textchain.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/ruletypes/ruletype_files.h"
#include "kernel/ruletypes/text_measure.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"

namespace {

// Used for distances in drawing units and in table units alike, without scaling.
constexpr float TOL = 0.005f;
// Slightly below zero, about 5 degrees past the vertical, so that rounding in the direction of a
// vertical rule does not turn its text over.
constexpr float BACKWARDS = -0.08726645f;   // x component of a text axis that reads backwards
constexpr int16_t JUST_BOTTOM_CENTRE = 7;
constexpr int16_t JUST_TOP_CENTRE = 1;
constexpr int WIDTH_TEXT_MAX = 19;
constexpr int16_t SYMBOL_KEEP_TYPE = 99;

struct znick {
    float p;   // centre distance from the line's start
    float w;
};

// Fills out with at most nick_max nicks, so the buffer must hold that many. A nick takes its own
// width when the pattern has widths per value, otherwise the shared width2. The flip is set even
// when the count is 0.
int nicks_of(const zitem* line, znick* out, int16_t* flip)
{
    zbridgework work{};
    bridge_pattern_of_item(line, &work);
    *flip = work.flip;
    int n = work.value_count < 0 ? 0 : work.value_count > nick_max ? nick_max : work.value_count;
    for (int i = 0; i < n; ++i)
        out[i] = {work.values[i], work.per_width ? work.value_widths[i] : work.width2};
    return n;
}

// Takes the first entry at least as wide as the nick, which relies on the entries being sorted by
// ascending width. With widths 1, 2 and 3, a nick of 1.004 gets entry 1, one of 1.5 gets entry 2,
// and one of 5 falls back to the last. Null comes back only for a missing or empty table.
const znickmarkentry* entry_for(const znickmarktable* table, float ws)
{
    if (!table || table->count <= 0 || !table->entries)
        return nullptr;
    for (int i = 0; i < table->count; ++i) {
        if (table->entries[i].width >= ws - TOL)
            return &table->entries[i];
    }
    return &table->entries[table->count - 1];
}

zitem* tick_item(float x0, float y0, float x1, float y1)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = NICKMARK_RULE_TYPE;
    it->pointage = 0;
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = {x0, y0};
    s.end = {x1, y1};
    s.centre = s.start;
    s.radius = -1.0f;
    s.sweep = 0.0f;
    s.length = std::hypot(x1 - x0, y1 - y0);
    return it;
}

// Walks to the end of the chain and hangs the whole of list there, so a list of several items goes
// in as one. A null list changes nothing.
void append(zitem* list, zitem** out)
{
    while (*out)
        out = &(*out)->link;
    *out = list;
}

// The symbol of a kind-3 entry, read from its file once; null when it cannot be read.
const zitem* entry_symbol(znickmarkentry* e)
{
    if (!e->symbol_loaded) {
        // Set before the read, so a file that cannot be read is tried once and not again for each
        // nick; nickmark_table_release clears it.
        e->symbol_loaded = 1;
        if (e->symbol_file[0] != '\0') {
            // A failed read must not show up as the command's message code, since the caller falls
            // back to a plain tick.
            zmsgcode saved = zstate->msgcode;
            e->symbol = ruletype_drawing_items_read(e->symbol_file.data(), 0);
            zstate->msgcode = saved;
            for (zitem* it = e->symbol; it; it = it->link) {
                if (it->type != SYMBOL_KEEP_TYPE)
                    it->type = NICKMARK_RULE_TYPE;
            }
        }
    }
    return e->symbol;
}

float symbol_width(const zitem* symbol)
{
    // The range starts inverted, so a symbol without line items yields width 0 and never counts as
    // wider than its neighbours' spacing.
    float lo = 1e11f, hi = -1e11f;
    for (const zitem* it = symbol; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        const zgeomline_tag& s = item_as_line(it)->seg;
        lo = std::fmin(lo, std::fmin(s.start.x, s.end.x));
        hi = std::fmax(hi, std::fmax(s.start.x, s.end.x));
    }
    return hi > lo ? hi - lo : 0.0f;
}

// The nick width as the document shows lengths, in the default font.
zitem* width_text(zdoc_tag* doc, float w, float size, float x, float y)
{
    float unit = doc && doc->unit > 0.0f ? doc->unit : 1.0f;
    float value = w / unit;
    char letter = zdispfmt ? zdispfmt->metric_format : 'D';
    if (zdispfmt && unit > 10.0f)
        letter = zdispfmt->inch_format;
    // Small values get a fourth decimal: 0.5 at a unit of 25.4 is 0.0197 and is formatted with 4
    // decimals, while 25.4 becomes 1 with 3.
    int decimals = std::fabs(value) < 0.1f ? 4 : 3;
    char buffer[NUMFMT_BUFFER_MAX];
    int16_t len = 0;
    zmsgcode saved = zstate->msgcode;
    real_format(value, letter, 0, decimals, buffer, 0, &len);
    zstate->msgcode = saved;
    // Leading blanks would count in the measured width and push the centred number off its tick.
    int start = 0;
    while (start < len && buffer[start] == ' ')
        ++start;
    int length = len - start > WIDTH_TEXT_MAX ? WIDTH_TEXT_MAX : len - start;
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* t = item_as_text(it);
    t->font = 0;
    t->just = JUST_BOTTOM_CENTRE;
    t->size = size;
    t->angle = 0.0f;
    t->expansion = 1.0f;
    t->pos = {x, y - 0.2f * size};
    textblk_new(buffer + start, length, &t->text);
    // Has to follow the setting of text and size. The width is read later, still in table units,
    // for the crowding test, and text_place then scales it.
    plottext_measure(doc, t);
    return it;
}

// Places a text built in the local frame: its anchor and size through the
// transform, its angle along the placed x axis, turned when that reads backwards.
void text_place(const ztransform_tag& t, float scale, zitem* it)
{
    zplottext* tx = item_as_text(it);
    zcoord_tag p{};
    xform_apply_point(tx->pos.x, tx->pos.y, &t, &p);
    tx->pos = p;
    tx->size *= scale;
    tx->width *= scale;
    tx->height *= scale;
    // The first column of the matrix is the placed x axis; dividing by the scale makes it a unit
    // direction, which BACKWARDS is compared with.
    float ax = t.a / scale, ay = t.c / scale;
    tx->angle = std::atan2(ay, ax);
    if (ax < BACKWARDS) {
        // After the half turn the anchor must change from bottom to top, or the text would land on
        // the other side of its anchor, over the tick. For a rule running in direction (-1, 0) the
        // angle becomes pi + pi, which reads left to right.
        tx->just = JUST_TOP_CENTRE;
        tx->angle += static_cast<float>(M_PI);
    }
}

// The neighbouring line of the joint: the line before (end 1) or after (end 2).
const zitem* neighbour_of(zscandata* scan, const zitem* chain, int end, const zitem* line)
{
    // With a scan the neighbour comes from the line numbers of the section; without one it is the
    // adjacent item of the chain, which must then contain the line.
    if (scan) {
        zitemtree* section = scan->pos.section;
        if (!section)
            return nullptr;
        int16_t l = end == 1 ? line_prev(section, line->line) : line_next(section, line->line);
        // Line numbers outside this range mean that the section has no line on that side.
        zitemtree* node = l > 0 && l < LINE_NONE_AFTER ? section_find_line(section, l) : nullptr;
        return node && !node->header ? node->item : nullptr;
    }
    if (end == 2)
        return line->link;
    // The chain is linked forwards only, so the item before is found from the head; it stays null
    // for the first item.
    const zitem* before = nullptr;
    for (const zitem* it = chain; it && it != line; it = it->link)
        before = it;
    return before;
}

}  // namespace

bool nickmark_symbol_file_set(znickmarkentry* entry, const char* name)
{
    // Cleared first, so a name that is too long leaves the entry without a file. A null name
    // counts as empty and succeeds. The symbol_loaded flag is untouched: a symbol already read
    // stays in use until nickmark_table_release.
    entry->symbol_file.fill('\0');
    size_t len = name ? std::strlen(name) : 0;
    if (len >= NICKMARK_FILE_LEN)
        return false;
    if (len > 0)
        std::memcpy(entry->symbol_file.data(), name, len);
    return true;
}

// Frees only the cached symbols, not the entries, and lets entry_symbol read the files again at
// the next use.
void nickmark_table_release(znickmarktable* table)
{
    for (int i = 0; table && table->entries && i < table->count; ++i) {
        itemlist_free(&table->entries[i].symbol);
        table->entries[i].symbol_loaded = 0;
    }
}

// On these types nick_marks_of_line draws no mark for a nick that reaches a line's end.
bool ruletype_is_crease_kind(int type)
{
    switch (type) {
    case 2: case 5: case 6: case 15: case 223: case 224: case 253: case 254: case 255:
        return true;
    default:
        return false;
    }
}

// Overlaps the crease list without being part of it: 4 is only here, while 2, 223, 224 and 253 are
// only there.
bool ruletype_kind_is_combination(int kind)
{
    switch (kind) {
    case 4: case 5: case 6: case 15: case 254: case 255:
        return true;
    default:
        return false;
    }
}

// Returns 0 when the neighbour has no matching nick, 1 when this line draws the shared nick in
// full, and 2 when the neighbour does. Both lines are taken to run the same way, the end of one
// meeting the start of the next; coordinates are not compared.
int nick_continues_on_neighbour(zscandata* scan, const zitem* chain, float scale, int end, const zitem* line)
{
    (void)scale;
    if (!line || line->kind != TLINE)
        return 0;
    const zitem* nb = neighbour_of(scan, chain, end, line);
    if (!nb || nb->kind != TLINE)
        return 0;
    std::array<znick, nick_max> own_buf{}, other_buf{};
    znick* own = own_buf.data();
    znick* other = other_buf.data();
    int16_t flip = 0;
    int n = nicks_of(line, own, &flip);
    int m = nicks_of(nb, other, &flip);
    if (n == 0 || m == 0)
        return 0;
    float len = item_as_line(line)->seg.length, nb_len = item_as_line(nb)->seg.length;
    // Centres as signed distances from the joint along the direction of travel.
    auto nearest = [](const znick* v, int count, float joint) {
        int best = 0;
        for (int i = 1; i < count; ++i) {
            if (std::fabs(v[i].p - joint) < std::fabs(v[best].p - joint))
                best = i;
        }
        return best;
    };
    int a = nearest(own, n, end == 1 ? 0.0f : len);
    int b = nearest(other, m, end == 1 ? nb_len : 0.0f);
    // Example: a nick centred at 99 on a line of 100 gives -1 at end 2. The next line must carry
    // its copy at -1 from its own start. Seen from there, the same joint also gives -1 on both
    // sides, so the two calls agree.
    float d_own = end == 1 ? own[a].p : own[a].p - len;
    float d_nb = end == 1 ? other[b].p - nb_len : other[b].p;
    if (std::fabs(own[a].w - other[b].w) > TOL || std::fabs(d_own - d_nb) > TOL)
        return 0;
    // A centre right on the joint belongs to the line after it, so the nick is drawn once.
    bool holds = end == 1 ? d_own >= -TOL : d_own < -TOL;
    return holds ? 1 : 2;
}

// Returns a new list that the caller owns, or null. Each nick picks its table entry, is clipped or
// skipped at the line's ends, gets its mark built in the local frame and is then placed. Nick
// positions and the segment are in drawing units; dividing by s gives table units.
zitem* nick_marks_of_line(zdoc_tag* doc, zscandata* scan, const zitem* chain, const zitem* line,
                          znickmarktable* table, const ztransform_tag* xform, bool mirror)
{
    if (!line || line->kind != TLINE || !table)
        return nullptr;
    std::array<znick, nick_max> nick_buf{};
    znick* nicks = nick_buf.data();
    int16_t flip = 0;
    int n = nicks_of(line, nicks, &flip);
    if (n == 0)
        return nullptr;
    float s = xform ? xform_scale(xform) : 1.0f;
    // Keeps the divisions below away from a zero scale.
    if (s < 1e-6f)
        s = 1.0f;
    bool crease = ruletype_is_crease_kind(ruletype_plain_code(doc, line));
    const zgeomline_tag& seg = item_as_line(line)->seg;
    float L = seg.length / s;
    zitem* out = nullptr;
    float prev_p = -1e20f;
    bool have_prev = false;
    for (int i = 0; i < n; ++i) {
        float w = nicks[i].w, p = nicks[i].p;
        float ws = w / s, h = ws / 2.0f, ps = p / s;
        const znickmarkentry* ce = entry_for(table, ws);
        if (!ce)
            break;
        // The same entry without const, because entry_symbol stores the symbol it reads in it.
        znickmarkentry* e = &table->entries[ce - table->entries];
        int kind = e->kind;
        bool over_start = ps < h + TOL, over_end = ps > L - h - TOL;
        float cp = ps, cw = ws;   // centre and width of the mark, in table units
        if (over_start || over_end) {
            if (crease) {
                // Skipped nicks still count as the previous one, so the next label keeps its
                // distance from them too.
                prev_p = p;
                have_prev = true;
                continue;
            }
            // Kinds from NICKMARK_SIZED_TICK upwards never ask the neighbour and are always
            // clipped. A nick reaching over both ends is compared at the start only.
            int cont = kind < NICKMARK_SIZED_TICK ? nick_continues_on_neighbour(scan, chain, s, over_start ? 1 : 2, line) : 0;
            if (cont == 2) {
                prev_p = p;
                have_prev = true;
                continue;
            }
            // With ps 1 and ws 4 at the start, the span -1 to 3 is cut to 0 to 3, giving centre
            // 1.5 and width 3. For a result of 1 the mark keeps its full width and may pass the
            // line's end.
            if (cont == 0) {
                float lo = over_start ? 0.0f : ps - h, hi = over_end ? L : ps + h;
                cp = (lo + hi) / 2.0f;
                cw = hi - lo;
            }
        }
        const zitem* symbol = nullptr;
        if (kind == NICKMARK_SYMBOL) {
            symbol = entry_symbol(e);
            if (!symbol)
                kind = NICKMARK_TICK;
        }
        float hc = cw / 2.0f;
        zitem* tick = nullptr;
        zitem* text = nullptr;
        float box_width = 0.0f;
        switch (kind) {
        case NICKMARK_EDGE_TICKS:
            tick = tick_item(hc, e->tick_from, hc, e->tick_to);
            tick->link = tick_item(-hc, e->tick_from, -hc, e->tick_to);
            break;
        case NICKMARK_SIZED_TICK:
        case NICKMARK_SIZED_TICK_TEXT: {
            // The length follows the clipped width cw, whereas the label shows the full width w.
            // With factors 0.5 and 1, a width of 4 gives 3, so the tick runs from -1.5 to 1.5.
            float l = e->length_a * cw + e->length_b;
            tick = tick_item(0.0f, -l / 2.0f, 0.0f, l / 2.0f);
            if (kind == NICKMARK_SIZED_TICK_TEXT)
                text = width_text(doc, w, e->text_size, 0.0f, l / 2.0f);
            break;
        }
        case NICKMARK_TICK_TEXT:
            tick = tick_item(0.0f, e->tick_from, 0.0f, e->tick_to);
            text = width_text(doc, w, e->text_size, 0.0f, e->tick_to);
            break;
        case NICKMARK_SYMBOL:
            box_width = symbol_width(symbol);
            break;
        default:
            // Also builds the tick of a chord mark, whose geometry is replaced after placing.
            tick = tick_item(0.0f, e->tick_from, 0.0f, e->tick_to);
            break;
        }
        if (text)
            box_width = item_as_text(text)->width;
        // The frame: along the rule at the mark's centre, scaled by s.
        float pd = cp * s;
        zcoord_tag at{}, dir{};
        seg_point_at(&seg, pd, &at);
        // Taken at the mark's own point, so on an arc the frame follows the curve there.
        seg_dir_at(&seg, &at, &dir);
        ztransform_tag t{};
        t.a = dir.x * s;
        t.b = -dir.y * s;
        t.c = dir.y * s;
        t.d = dir.x * s;
        // A half turn: the mark moves to the other side of the rule and its x axis reverses.
        if (flip == 1) {
            t.a = -t.a;
            t.b = -t.b;
            t.c = -t.c;
            t.d = -t.d;
        }
        // Reverses only the x axis, so the mark stays on its side of the rule but is mirrored
        // along it.
        if (mirror) {
            t.a = -t.a;
            t.c = -t.c;
        }
        t.tx = at.x;
        t.ty = at.y;
        // Assumes nicks in ascending order. Centres are in drawing units, so the table-unit box is
        // scaled: a box of 6 at scale 2 needs about 12 between centres. The first nick is never
        // crowded.
        bool crowded = have_prev && p - prev_p < box_width * s + TOL;
        bool labelled = kind == NICKMARK_SYMBOL || kind == NICKMARK_TICK_TEXT || kind == NICKMARK_SIZED_TICK_TEXT;
        zitem* placed = nullptr;
        if (kind == NICKMARK_SYMBOL) {
            if (!crowded) {
                for (const zitem* it = symbol; it; it = it->link) {
                    // The cached symbol serves every nick using the entry, so only copies are
                    // transformed, each unlinked before it joins the list.
                    zitem* c = item_copy(it);
                    c->link = nullptr;
                    xform_apply_item(&t, c);
                    append(c, &placed);
                }
            } else {
                placed = tick_item(0.0f, e->tick_from, 0.0f, e->tick_to);
                xform_apply_item(&t, placed);
            }
        } else {
            for (zitem* it = tick; it; it = it->link)
                xform_apply_item(&t, it);
            placed = tick;
            // The pointers are cleared once their items belong to placed, so the frees below
            // release only what was not used, such as the text of a crowded nick.
            tick = nullptr;
            if (labelled && text && !crowded) {
                text_place(t, s, text);
                append(text, &placed);
                text = nullptr;
            }
        }
        if (kind == NICKMARK_CHORD && placed) {
            zgeomline_tag& cs = item_as_line(placed)->seg;
            // The chord spans the mark's centre and width: for a nick reaching
            // over an end, the clipped span on the rule.
            seg_point_at(&seg, (cp - hc) * s, &cs.start);
            seg_point_at(&seg, (cp + hc) * s, &cs.end);
            cs.centre = cs.start;
            cs.radius = -1.0f;
            cs.sweep = 0.0f;
            cs.length = std::hypot(cs.end.x - cs.start.x, cs.end.y - cs.start.y);
        }
        append(placed, &out);
        itemlist_free(&tick);
        item_free(&text);
        prev_p = p;
        have_prev = true;
    }
    return out;
}

// Neighbours are taken from the list's order, so an item of another kind between two lines
// separates them and their nicks are clipped at that joint. The input list is not changed.
zitem* nick_marks_of_list(zdoc_tag* doc, const zitem* list, znickmarktable* table, const ztransform_tag* xform,
                          bool mirror)
{
    zitem* out = nullptr;
    for (const zitem* it = list; it; it = it->link) {
        if (it->kind != TLINE)
            continue;
        append(nick_marks_of_line(doc, nullptr, list, it, table, xform, mirror), &out);
    }
    return out;
}
