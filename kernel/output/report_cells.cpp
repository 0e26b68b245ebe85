// Report cell text fitting.

#include "kernel/output/report_cells.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/geom/intersect.h"
#include "kernel/geom/point.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/core/textchain.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"
#include "kernel/core/zstate.h"
#include "platform/win/codepage.h"

namespace {

// In bytes. The wrap refuses a candidate of 4095 bytes or more, so a kept result has at most 4094
// and the closing "*" brings it to 4095 at most.
constexpr int TEXT_MAX = 4095;
constexpr const char* LINE_MARK = "{nl}";
// With the text's position at x = 10 and its box from 10 to 30, the middle is 20 and the anchor
// falls at 0.7 * 10 + 0.3 * 20 = 13.
constexpr float ANCHOR_POS = 0.7f;        // the anchor lies this far towards the text's position
constexpr float HORIZONTAL_COS = 0.999f;
constexpr float OBSTACLE_SHRINK = 0.4f;   // of a neighbour's height on each side
// A cell 100 wide and 20 high with text of height 10 gives a line limit of 0.997 * 100 - 0.2 * 10
// = 97.7 and a height limit of 20 + 0.66 * 10 = 26.6.
constexpr float WIDTH_SHARE = 0.997f;
constexpr float WIDTH_MARGIN = 0.2f;      // of the text height
constexpr float HEIGHT_ALLOW = 0.66f;
constexpr float BODY_TRIM = 0.3f;         // of the text height at top and bottom
constexpr float MARGIN_MAX = 0.6f;

ztextplace place_of(const zplottext* t)
{
    return ztextplace{t->size, t->angle, t->slant, t->pos, t->width, t->height};
}

std::string text_of(const zplottext* t)
{
    std::vector<char> buf(TEXT_MAX + 2, '\0');
    int16_t len = 0;
    textblk_get_max(t->text, buf.data(), TEXT_MAX + 1, &len);
    return std::string(buf.data(), static_cast<size_t>(std::clamp<int>(len, 0, TEXT_MAX)));
}

// Width and height of a text in the item's font with its expansion.
void measure(zdoc_tag* doc, const zplottext* t, const std::string& s, float* w, float* h)
{
    // The sign of the size is dropped for measuring, and an expansion of zero or less counts as 1.
    const float size = std::fabs(t->size);
    text_measure(font_get_by_code(doc, t->font), t->font_ref, s.data(), static_cast<int>(s.size()), &size, w, h);
    *w *= t->expansion > 0.0f ? t->expansion : 1.0f;
}

// Bytes of the character at i (2 for a lead byte followed by a trail byte).
size_t char_len(const std::string& s, size_t i)
{
    // A lead byte at the very end counts as one byte, so stepping by this length never passes the
    // end of the string.
    return IsDBCSLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// Every line (TLINE) and text item below the page, nested sections included
// (placed designs are not the page's).
void page_items(zitemtree* node, std::vector<zitem*>* lines, std::vector<zitem*>* texts)
{
    // The vectors receive the tree's own item pointers, not copies. Whoever replaces an item in
    // the tree must replace it in the vectors too.
    std::vector<zitemtree*> entries;
    section_entries(node, true, &entries);
    for (zitemtree* e : entries) {
        if (e->header) {
            if (e->kind != TREE_PLACED)
                page_items(e, lines, texts);
            continue;
        }
        if (!e->item)
            continue;
        if (e->item->kind == TLINE)
            lines->push_back(e->item);
        else if (e->item->kind == TPLOTTEXT)
            texts->push_back(e->item);
    }
}

// The leaf of the section at the line holding a text item.
zitemtree* text_leaf_at(zitemtree* section, int line)
{
    // Looks at the direct entries only. The leaf is needed besides the item because the fitted
    // text is put back by exchanging the leaf's item pointer.
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    for (zitemtree* e : entries)
        if (!e->header && e->item && e->item->line == line && e->item->kind == TPLOTTEXT)
            return e;
    return nullptr;
}

// Takes the cosine and sine of the angle; passing the sine negated turns the vector back.
zcoord_tag rotate(const zcoord_tag& v, float c, float s) { return zcoord_tag{c * v.x - s * v.y, s * v.x + c * v.y}; }

}  // namespace

// Lowers each distance to the nearest hit on this line and never raises one, so the caller sets
// all four to the greatest reach first and may then call it for any number of lines in any order.
// Items of other kinds leave the distances as they are.
void report_ray_hits(const zgeomline_tag rays[4], const zitem* line, float dist[4])
{
    if (!line || line->kind != TLINE)
        return;
    const zgeomline_tag& seg = item_as_line(line)->seg;
    for (int k = 0; k < 4; ++k) {
        int16_t count = 0;
        zcoord_tag p1{}, p2{};
        seg_intersect(&rays[k], &seg, &count, &p1, &p2);
        // Up to two hits are weighed, and the nearer one counts.
        for (int n = 0; n < count && n < 2; ++n) {
            const zcoord_tag& p = n == 0 ? p1 : p2;
            const float d = std::hypot(p.x - rays[k].start.x, p.y - rays[k].start.y);
            if (d < dist[k])
                dist[k] = d;
        }
    }
}

int report_ref_parse(const zitemref* base, const char* text, zitemref* ref, zitem** item)
{
    *item = nullptr;
    if (!text || text[0] != '(')
        return 0;
    // The split is at the last comma, so the path may itself contain commas.
    const char* comma = std::strrchr(text, ',');
    std::string path = comma ? std::string(text + 1, static_cast<size_t>(comma - text - 1)) : std::string();
    std::string number = comma ? std::string(comma + 1) : std::string(text + 1);
    if (!number.empty() && number.back() == ')')
        number.pop_back();
    if (number.size() > REPORT_REF_NUMBER_MAX || path.size() > ITEMREF_PATH_MAX)
        return 0;
    char* end = nullptr;
    const double x = std::strtod(number.c_str(), &end);
    // The range is checked before the conversion to int, which is undefined for values an int
    // cannot hold; strtod also accepts words for infinity and not-a-number.
    if (end == number.c_str() || !std::isfinite(x) || x < 0.0 || x > LINE_LAST / 100.0 + 1.0)
        return 0;
    // The 0.1 makes up for binary fractions: 100 * 0.29 comes out just below 29 and would be cut
    // to 28.
    const int line = static_cast<int>(100.0 * x + 0.1);
    if (path.empty())
        itemref_copy(base, ref);
    else
        section_path_find(path.data(), static_cast<int>(path.size()), base, ref);
    if (msgcode_ok() && ref->section)
        section_line_item_get(ref, line, item);
    // A failed lookup only means that this reference is passed over, so an item already handed out
    // is freed and the message code cleared.
    if (!msgcode_ok() || !*item) {
        if (*item)
            item_free(item);
        msgcode_clear();
        return 0;
    }
    return 1;
}

// Breaks the text into lines for a cell of the given size and stores the result with its new width
// and height. On 0 the text item is untouched. The position is not changed here; report_cells_fit
// moves the text afterwards, using the new measures.
int report_text_wrap(zdoc_tag* doc, float width, float height, zplottext* t)
{
    if (textblk_length(t->text) > TEXT_MAX)
        return 0;   // beyond the text bound: left as it is
    const std::string text = text_of(t);
    if (text.empty())
        return 0;
    const float h = std::fabs(t->size);
    const float wl = WIDTH_SHARE * width - WIDTH_MARGIN * h;
    const float hl = height + HEIGHT_ALLOW * h;
    auto wide = [&](const std::string& s) {
        float w = 0.0f, hh = 0.0f;
        measure(doc, t, s, &w, &hh);
        return w;
    };
    auto high = [&](const std::string& s) {
        float w = 0.0f, hh = 0.0f;
        measure(doc, t, s, &w, &hh);
        return hh;
    };
    std::string result;
    bool taken_off = false;
    int lines = 0;
    size_t start = 0;
    while (start < text.size()) {
        if (lines > 0 && text[start] == ' ')
            ++start;   // the blank at the start of a line is dropped
        // A rest of blanks makes no further line and does not count as text taken off.
        if (text.find_first_not_of(' ', start) == std::string::npos)
            break;
        // The longest run of whole words from start that fits.
        size_t fit = start;
        size_t j = start;
        while (j < text.size()) {
            size_t e = j;
            while (e < text.size() && text[e] != ' ')
                e += char_len(text, e);
            // Measured from the line's start, so blanks between words count, while those after the
            // last word do not. If "AB CD" is too wide, fit stops at 2; the next line starts at
            // that blank, drops it and takes "CD".
            if (e > j && wide(text.substr(start, e - start)) > wl)
                break;
            fit = e;
            j = e;
            while (j < text.size() && text[j] == ' ')
                ++j;
        }
        if (fit == start) {
            // A single word too wide: split at the last character that fits,
            // keeping at least one.
            size_t e = start + char_len(text, start);
            // Taking one character even when it is too wide moves start forward on every round, so
            // the loop ends however narrow the cell is.
            fit = e;
            while (e < text.size() && text[e] != ' ') {
                e += char_len(text, e);
                if (wide(text.substr(start, e - start)) > wl)
                    break;
                fit = e;
            }
        }
        const std::string line = text.substr(start, fit - start);
        const std::string candidate = lines == 0 ? line : result + LINE_MARK + line;
        if (candidate.size() >= TEXT_MAX) {   // the line marks would pass the text bound
            taken_off = true;
            break;
        }
        // The height is taken over all lines so far. If even the first line is too high nothing
        // has been stored yet and the call gives up; a later line is dropped with all that
        // follows, and the "*" shows it.
        if (high(candidate) > hl) {
            if (lines == 0)
                return 0;
            taken_off = true;
            break;
        }
        result = candidate;
        ++lines;
        start = fit;
    }
    // The width is tested again because a forced single character may exceed the limit.
    if (taken_off || wide(result) > wl) {
        // Cut characters off the end until the text together with its "*"
        // fits: cutting only until the text fits and then adding the mark
        // would leave a starred text wider than its cell.
        std::vector<size_t> bounds;   // where each character ends
        // Cutting at character ends keeps a two-byte character from being halved.
        for (size_t i = 0; i < result.size(); i += char_len(result, i))
            bounds.push_back(i + char_len(result, i));
        size_t keep = bounds.size();
        while (keep > 1 && wide(result.substr(0, bounds[keep - 1]) + "*") > wl)
            --keep;
        result = (keep > 0 ? result.substr(0, bounds[keep - 1]) : std::string()) + "*";
    }
    textblk_set(&t->text, result.data(), static_cast<int>(result.size()));
    float w = 0.0f, hh = 0.0f;
    // The stored width and height must match the new text, since place_of passes them on when the
    // extent is computed.
    measure(doc, t, result, &w, &hh);
    t->width = w;
    t->height = hh;
    return 1;
}

// Fits each page text named by the reference list into the free space around it. Four rays from an
// anchor inside the text find the nearest lines and neighbouring texts; the text is wrapped to
// that space, shifted into it and exchanged in the tree. References are handled in list order, and
// later ones meet the texts already fitted. Returns the last text fitted, still owned by the tree,
// or null if there was none.
zitem* report_cells_fit(zdoc_tag* doc, zitemtree* page, const zitem* refs)
{
    if (!page)
        return nullptr;
    zitemref base{};
    itemref_init(doc, page, &base);
    std::vector<zitem*> lines, texts;
    page_items(page, &lines, &texts);
    // The longer side of the page is the reach of each ray, and it stays as the distance where
    // nothing is hit.
    const float L = std::max(page->extent.xmax - page->extent.xmin, page->extent.ymax - page->extent.ymin);
    zitem* last = nullptr;
    for (const zitem* r = refs; r; r = r->link) {
        if (r->kind != TPLOTTEXT)
            continue;
        const std::string rt = text_of(item_as_text(r));
        zitemref ref{};
        zitem* item = nullptr;
        if (!report_ref_parse(&base, rt.c_str(), &ref, &item))
            continue;
        // Kept now because the item may be freed before the line number is used.
        const int line = item->line;
        zitemtree* owner = ref.section;
        zitemtree* leaf = nullptr;
        if (item->kind == TSECTION) {
            // A section entry stands for its first entry when that is a text.
            item_free(&item);
            zitemtree* sub = section_find_line(ref.section, line);
            std::vector<zitemtree*> entries;
            if (sub && sub->header && sub->kind != TREE_PLACED)
                section_entries(sub, true, &entries);
            if (entries.empty() || entries[0]->header || !entries[0]->item || entries[0]->item->kind != TPLOTTEXT)
                continue;
            // The leaf lies in the sub-section, so that is the section to refresh at the end.
            owner = sub;
            leaf = entries[0];
            item = item_copy(leaf->item);
            item->link = nullptr;
        } else if (item->kind == TPLOTTEXT) {
            leaf = text_leaf_at(ref.section, line);
        }
        if (!leaf) {
            item_free(&item);
            continue;
        }
        zplottext* t = item_as_text(item);
        const ztextplace place = place_of(t);
        zsize_tag box;
        plottext_extent(&place, t->just, true, &box);
        const zcoord_tag P{ANCHOR_POS * t->pos.x + (1.0f - ANCHOR_POS) * 0.5f * (box.xmin + box.xmax),
                           0.5f * (box.ymin + box.ymax)};
        const float c = std::cos(t->angle), s = std::sin(t->angle);
        const zcoord_tag dirs[4] = {{c, s}, {-c, -s}, {-s, c}, {s, -c}};   // right, left, up, down
        zgeomline_tag rays[4];
        float dist[4];
        for (int k = 0; k < 4; ++k) {
            // The radius of -1 marks a straight segment.
            rays[k] = zgeomline_tag{L, -1.0f, P, {P.x + L * dirs[k].x, P.y + L * dirs[k].y}, {0, 0}, 0.0f};
            dist[k] = L;
        }
        for (const zitem* ln : lines)
            report_ray_hits(rays, ln, dist);
        // The neighbour search uses a box parallel to the axes, so it is done only for text within
        // about 2.5 degrees of horizontal.
        if (c > HORIZONTAL_COS) {
            // Fixed from the distances to the lines alone; neighbours found below shorten the
            // distances but not this area, so their order does not matter.
            const zsize_tag search{P.x - dist[1], P.x + dist[0], P.y - dist[3], P.y + dist[2]};
            for (zitem* o : texts) {
                const zplottext* ot = item_as_text(o);
                // The item in hand is a copy, so the text itself is recognised in the list by its
                // position, not by its pointer.
                if (point_same(&ot->pos, &t->pos))
                    continue;
                const ztextplace op = place_of(ot);
                zsize_tag ob;
                plottext_extent(&op, ot->just, true, &ob);
                const float m = OBSTACLE_SHRINK * std::fabs(ot->size);
                const zsize_tag sb{ob.xmin + m, ob.xmax - m, ob.ymin + m, ob.ymax - m};
                // Only a neighbour wholly inside the area counts. At size 10 each side moves in by
                // 4, so a box less than 8 wide or high turns inside out and is ignored.
                if (!(sb.xmin > search.xmin && sb.xmax < search.xmax && sb.ymin > search.ymin && sb.ymax < search.ymax)
                    || sb.xmin > sb.xmax || sb.ymin > sb.ymax)
                    continue;
                // The shrunken box becomes four temporary lines, so the same ray test serves; a
                // neighbour limits only the directions whose rays strike it.
                const zcoord_tag q[4] = {{sb.xmin, sb.ymin}, {sb.xmax, sb.ymin}, {sb.xmax, sb.ymax}, {sb.xmin, sb.ymax}};
                for (int k = 0; k < 4; ++k) {
                    zitem* side = nullptr;
                    item_new(&side, TLINE);
                    zgeomline_tag& g = item_as_line(side)->seg;
                    g.start = q[k];
                    g.end = q[(k + 1) % 4];
                    g.radius = -1.0f;
                    g.length = std::hypot(g.end.x - g.start.x, g.end.y - g.start.y);
                    report_ray_hits(rays, side, dist);
                    item_free(&side);
                }
            }
        }
        const float right = dist[0], left = dist[1], up = dist[2], down = dist[3];
        // When the text cannot be fitted the copy is dropped and the page keeps its original.
        if (!report_text_wrap(doc, left + right, up + down, t)) {
            item_free(&item);
            continue;
        }
        // Re-place in the cell's frame: P at the origin, the text horizontal.
        zplottext local = *t;
        // In this frame the cell runs from -left to right and from -down to up, whatever the
        // text's angle.
        local.pos = rotate(zcoord_tag{t->pos.x - P.x, t->pos.y - P.y}, c, -s);
        local.angle = 0.0f;
        const ztextplace lp = place_of(&local);
        zsize_tag e;
        plottext_extent(&lp, local.just, true, &e);
        const float h = std::fabs(t->size);
        const float top = e.ymax - BODY_TRIM * h, bottom = e.ymin + BODY_TRIM * h;
        // Half the spare width, at most 0.6 of the height. With left 10, right 30, height 10 and a
        // text 36 wide, m is 2: a text that passes the right side is moved to end at 28 and so
        // starts at -8. A text wider than the cell makes m negative, which shares the overhang
        // equally between both sides.
        float m = std::min(0.5f * (left + right - (e.xmax - e.xmin)), MARGIN_MAX * h);
        zcoord_tag shift{0, 0};
        if (e.xmin < -left) {
            // On the left no margin is added: a text that fits starts right at the cell's side.
            m = std::min(m, 0.0f);
            shift.x = (m - left) - e.xmin;
        } else if (e.xmax > right) {
            shift.x = (right - m) - e.xmax;
        }
        // If the text passes both top and bottom, the top decides.
        if (top > up)
            shift.y = up - top;
        else if (bottom < -down)
            shift.y = -down - bottom;
        const zcoord_tag moved = rotate(zcoord_tag{local.pos.x + shift.x, local.pos.y + shift.y}, c, s);
        t->pos = zcoord_tag{P.x + moved.x, P.y + moved.y};
        item->link = nullptr;
        zitem* old = leaf->item;
        leaf->item = item;
        // The old item is freed next, so its pointer must leave the list first; later references
        // still read every text in it. The line list needs no change, as only texts are exchanged.
        for (zitem*& x : texts)
            if (x == old)
                x = item;
        item_free(&old);
        section_leaves_refresh(owner, {leaf});
        last = item;
    }
    return last;
}
