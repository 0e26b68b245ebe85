// Compound paths as closed loops and the content of clip groups clipped by
// their clipping path; the shapes the PostScript import hands on are plain
// sections of lines, beziers and arcs.

#include "kernel/contour/compound_loops.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/contour/region_clip.h"
#include "kernel/core/item.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/segment.h"

namespace {

// Rebuilds a compound path as one section per closed loop, and cuts a group's content to the loops
// of a clipping path. Both entry points take the linked stream apart into a vector, sort its items
// into curves, headers and the rest, and link a new stream from them, so the caller's items are
// moved or freed and its pointer is replaced. Closing null items are not carried over but made
// anew, which keeps sections and ends paired. Clipping itself is left to
// items_clip_by_chain_regions, which works on lines and arcs, so beziers are converted before it
// is called.
constexpr float LOOP_TOL = 0.005f;   // ends this close meet

// The tolerance applies to x and y separately and includes the limit, so ends offset by 0.005 in
// both directions still meet although they are about 0.007 apart.
bool near(const zcoord_tag& a, const zcoord_tag& b)
{
    return std::fabs(a.x - b.x) <= LOOP_TOL && std::fabs(a.y - b.y) <= LOOP_TOL;
}

// The name field is padded with blanks and gets no terminating zero; text beyond section_name_len
// is cut off.
void name_section(zsectitem* s, char letter, int number)
{
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%c%d", letter, number);
    std::memset(s->name, ' ', sizeof s->name);
    std::memcpy(s->name, text, static_cast<size_t>(n < section_name_len ? n : section_name_len));
}

// The curves of a stream copied into one chain, beziers as arcs and lines.
zitem* curves_copy(const zitem* stream)
{
    zitem* chain = nullptr;
    zitem* tail = nullptr;
    // Only curves are copied, so the caller's stream stays intact and the result is null when it
    // holds none.
    for (const zitem* it = stream; it != nullptr; it = it->link)
        if (item_is_curve(it))
            itemlist_append_tail(item_copy(it), &chain, &tail);
    itemlist_beziers_to_arcs(nullptr, &chain);
    return chain;
}

} // namespace

void compound_to_loop_sections(zitem** stream)
{
    std::vector<zitem*> items = itemlist_unlink_to_vector(*stream);
    *stream = nullptr;
    std::vector<zitem*> headers, curves, rest;
    size_t k = 0;
    // At most two leading sections count as headers; a later one ends up in rest.
    while (k < items.size() && headers.size() < 2 && items[k]->kind == TSECTION)
        headers.push_back(items[k++]);
    for (; k < items.size(); ++k) {
        if (items[k]->kind == TNULL)
            item_free(&items[k]);
        else if (item_is_curve(items[k]))
            curves.push_back(items[k]);
        else
            rest.push_back(items[k]);
    }
    // Loops: runs of segments that end where they began (or break off).
    std::vector<std::vector<zitem*>> loops;
    zcoord_tag loop_start{}, last_end{};
    bool open = false;
    for (zitem* c : curves) {
        zcoord_tag s, e;
        item_start_point(c, &s);
        item_end_point(c, &e);
        // A new loop begins after a closed one or at a gap. A segment that ends at its own start,
        // such as a full circle, closes at once and becomes a loop by itself.
        if (!open || !near(s, last_end)) {
            loops.emplace_back();
            loop_start = s;
        }
        loops.back().push_back(c);
        last_end = e;
        open = !near(e, loop_start);
    }
    std::vector<zitem*> out;
    // With a single loop, or without a header to copy, the order is headers, curves, other items,
    // and then one end for each header.
    if (loops.size() <= 1 || headers.empty()) {
        out = headers;
        out.insert(out.end(), curves.begin(), curves.end());
        out.insert(out.end(), rest.begin(), rest.end());
        for (size_t h = 0; h < headers.size(); ++h)
            out.push_back(item_new_end());
        *stream = itemlist_from_vector(out);
        return;
    }
    zitem* inner = headers.back();
    if (headers.size() == 2) {
        out.push_back(headers[0]);
    } else {
        // One header: it stays outside, the loops go into copies of it.
        inner = item_copy(headers[0]);
        out.push_back(headers[0]);
    }
    zsectitem* outer = item_as_section(out[0]);
    int number = 0;
    for (const auto& loop : loops) {
        // The inner header serves only as a template: each loop gets its own copy, renamed P1, P2
        // and so on.
        zitem* copy = item_copy(inner);
        name_section(item_as_section(copy), 'P', ++number);
        out.push_back(copy);
        out.insert(out.end(), loop.begin(), loop.end());
        out.push_back(item_new_end());
    }
    item_free(&inner);
    // The outer header can be cleared because the loop headers were copied from a separate item,
    // which for a single header was made before this point; they keep the class and stroke.
    outer->sclass = 0;
    outer->stroke = 0;
    outer->stroke_width = 0.0f;
    out.insert(out.end(), rest.begin(), rest.end());
    out.push_back(item_new_end());
    *stream = itemlist_from_vector(out);
}

void items_clip_by_path(const zitem* clip_path, int16_t* counter, zitem** content)
{
    zitem* loops = curves_copy(clip_path);
    // Without a curve in the clip path the content is left untouched; this return must stay ahead
    // of the unlinking.
    if (loops == nullptr)
        return;
    std::vector<zitem*> items = itemlist_unlink_to_vector(*content);
    *content = nullptr;
    zitem* result = nullptr;
    zitem* result_tail = nullptr;
    size_t k = 0;
    while (k < items.size()) {
        // One top-level group: a section with everything up to its close, or
        // a run of items outside any section.
        int16_t cls = 1000;
        size_t end = k;
        // The group's class comes from its outermost section. Loose items keep the default 1000,
        // which is not above 1000, so they are treated as lines.
        if (items[k]->kind == TSECTION) {
            cls = item_as_section(items[k])->sclass;
            int depth = 0;
            for (; end < items.size(); ++end) {
                if (items[end]->kind == TSECTION)
                    ++depth;
                else if (items[end]->kind == TNULL && --depth == 0)
                    break;
            }
            // Steps past the closing null item. A section that is never closed leaves end one
            // beyond the vector, which the check below brings back.
            ++end;
        } else {
            while (end < items.size() && items[end]->kind != TSECTION)
                ++end;
        }
        if (end > items.size())
            end = items.size();
        zitem* curves = nullptr;
        zitem* curves_tail = nullptr;
        std::vector<zitem*> others;
        // Nested headers and ends are freed here, so a group comes out as one flat section
        // whatever its depth.
        for (size_t j = k; j < end; ++j) {
            zitem* it = items[j];
            if (item_is_curve(it))
                itemlist_append_tail(it, &curves, &curves_tail);
            else if (it->kind == TSECTION || it->kind == TNULL)
                item_free(&it);
            else
                others.push_back(it);
        }
        k = end;
        itemlist_beziers_to_arcs(nullptr, &curves);
        const bool fill = cls > 1000;
        zitem* kept = nullptr;
        if (curves != nullptr && fill) {
            // The outline of the intersection: the area's own outline within
            // the loops and the loops' outline within the area.
            zitem* area = itemlist_copy(curves);
            zitem* border = itemlist_copy(loops);
            items_clip_by_chain_regions(loops, 0, 0, &curves);
            items_clip_by_chain_regions(area, 0, 0, &border);
            itemlist_free(&area);
            kept = curves;
            itemlist_concat(border, &kept);
        } else if (curves != nullptr) {
            items_clip_by_chain_regions(loops, 0, 0, &curves);
            kept = curves;
        }
        // A group that leaves nothing takes no number, so the numbers in the result have no gaps.
        if (kept == nullptr && others.empty())
            continue;
        zitem* sec = item_new_section();
        zsectitem* s = item_as_section(sec);
        const int number = ++*counter;
        name_section(s, fill ? 'F' : 'L', number);
        s->line = static_cast<int16_t>(number);
        s->sclass = cls;
        s->stroke = fill ? 10 : 0;
        s->stroke_width = 0.0f;
        itemlist_append_tail(sec, &result, &result_tail);
        for (zitem* it = kept; it != nullptr;) {
            // The link is saved first because the item is cut loose before it is appended.
            zitem* next = it->link;
            it->link = nullptr;
            itemlist_append_tail(it, &result, &result_tail);
            it = next;
        }
        for (zitem* it : others)
            itemlist_append_tail(it, &result, &result_tail);
        itemlist_append_tail(item_new_end(), &result, &result_tail);
    }
    itemlist_free(&loops);
    *content = result;
}
