// Line queries on a section: the line numbers of a section's entries (items
// and named sub-sections) found in its balanced tree (next, previous, last,
// counts in a range), the numbering steps for new lines, and the same queries
// on the section of the current view.

#include "kernel/model/line_queries.h"

#include <cmath>

#include "kernel/core/item.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/section_edit.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"

namespace {

// An entry of a section: an item leaf or a named sub-section (which ends the
// descent: its own lines are another section's).
bool is_entry(const zitemtree* t)
{
    return t->kind == TREE_LEAF || t->header != nullptr;
}

}  // namespace

// Walks down from the section, using the first and last line stored in each child to pick one
// branch, so no other branch is visited. A null node gives 0, while an empty section gives 30001.
// Example: with children 100..200 and 300, n = 150 goes into the first child; there 150 lies
// between the entries 100 and 200, and 200 is returned.
int16_t line_find_from(const zitemtree* node, int n)
{
    if (!node)
        return LINE_NONE_BEFORE;
    const zitemtree* cur = node;
    for (;;) {
        const zitemtree* l = cur->left;
        const zitemtree* r = cur->right;
        if (!l)
            return LINE_NONE_AFTER;
        if (!r) {
            if (n <= l->first)
                return l->first;
            // A lone child may be a sub-section. Its own lines are numbered separately, so the
            // search must not go down into it.
            if (is_entry(l) || n > l->last)
                return LINE_NONE_AFTER;
            cur = l;
            continue;
        }
        if (n <= l->first)
            return l->first;
        if (n > r->last)
            return LINE_NONE_AFTER;
        if (n <= l->last) {
            if (n == l->last)
                return l->last;
            cur = l;  // an entry has first == last, so l is inner here
            continue;
        }
        if (n <= r->first)
            return r->first;  // in the gap, or the second child's first line
        if (n == r->last)
            return r->last;
        // Here n lies strictly between the first and last line of r, so r spans several lines and
        // cannot be an entry.
        cur = r;
    }
}

int16_t line_next(const zitemtree* node, int n)
{
    return line_find_from(node, n + 1);
}

// The mirror image of line_find_from: it prefers the second child and returns the last line of
// whatever lies wholly at or below n. With children 100..200 and 300, n = 250 falls in the gap and
// gives 200. Null and empty sections both give 0.
int16_t line_find_before(const zitemtree* node, int n)
{
    if (!node)
        return LINE_NONE_BEFORE;
    const zitemtree* cur = node;
    for (;;) {
        const zitemtree* l = cur->left;
        const zitemtree* r = cur->right;
        if (!l)
            return LINE_NONE_BEFORE;
        if (!r) {
            if (n >= l->last)
                return l->last;
            if (is_entry(l) || n < l->first)
                return LINE_NONE_BEFORE;
            cur = l;
            continue;
        }
        if (n < l->first)
            return LINE_NONE_BEFORE;
        if (n >= r->last)
            return r->last;
        if (n >= r->first) {
            if (n == r->first)
                return r->first;
            cur = r;
            continue;
        }
        if (n >= l->last)
            return l->last;  // in the gap, or the first child's last line
        if (n == l->first)
            return l->first;
        // Strictly inside the span of l, which therefore has children of its own to search.
        cur = l;
    }
}

int16_t line_prev(const zitemtree* node, int n)
{
    if (n <= 0)
        return LINE_NONE_BEFORE;
    return line_find_before(node, n - 1);
}

int16_t line_after_range(const zitemtree* node, int first, int last)
{
    // The search starts behind the larger end, so a range given backwards works too: 100..300 and
    // 300..100 both start at 301.
    return line_find_from(node, (last > first ? last : first) + 1);
}

int16_t line_last(const zitemtree* node)
{
    if (!node || !node->left)
        return LINE_NONE_BEFORE;
    // Read from the children, because a sub-section node's own first and last hold its line in the
    // parent, not the lines inside it.
    return node->right ? node->right->last : node->left->last;
}

void line_last_out(const zitemtree* node, int16_t* out)
{
    *out = line_last(node);
}

namespace {

void count_below(const zitemtree* t, int lo, int hi, int* count)
{
    // Skips a whole branch whose span lies outside the range, so only branches that overlap it are
    // walked.
    if (!t || t->last < lo || t->first > hi)
        return;
    // A sub-section counts as one entry; the lines inside it are not added.
    if (is_entry(t)) {
        if (t->first >= lo && t->first <= hi)
            (*count)++;
        return;
    }
    count_below(t->left, lo, hi, count);
    count_below(t->right, lo, hi, count);
}

}  // namespace

void line_count_in_range(const zitemtree* node, int lo, int hi, int* count)
{
    if (!node)
        return;
    // Starts at the children: count_below would take a node with a header for a single entry and
    // never look inside it. The count is added to, so the caller sets its starting value.
    count_below(node->left, lo, hi, count);
    count_below(node->right, lo, hi, count);
}

// Divides the gap evenly, then rounds down to a convenient step. For 2 lines between 100 and 112
// the share is 6, which gives 5; between 100 and 101 it is 0, which sets the code. A count of 0 or
// less starts from 100.
void line_step_choose(int lo, int hi, int count, int max, int16_t* step_out)
{
    int s = 100;
    if (count > 0) {
        s = (hi - lo) / count;
        if (s == 0) {
            *step_out = 0;
            msgcode_set("UILSPA");
            return;
        }
    }
    // The limit is stored as it is, not rounded: a share of 500 with a max of 7 gives 7.
    if (max > 0 && s > max) {
        *step_out = static_cast<int16_t>(max);
        return;
    }
    *step_out = static_cast<int16_t>(step_from_gap(0, s, 1));
}

int16_t step_from_gap(int lo, int hi, int count)
{
    if (count <= 0)
        return 100;
    int s = (hi - lo) / count;
    if (s >= 100)
        return 100;
    if (s >= 10)
        return 10;
    if (s >= 5)
        return 5;
    if (s >= 2)
        return 2;
    // The share is below 2 here, so it is returned unrounded; 0 means no room, and no code is set
    // for it.
    return static_cast<int16_t>(s);
}

void item_stream_number(zitem* list, int step, int line)
{
    int depth = 1;
    for (zitem* it = list; it; it = it->link) {
        if (it->kind == TNULL) {
            depth--;
            continue;
        }
        // Items inside a section keep their lines, as they belong to that section's own numbering.
        // The section item itself is numbered before the depth goes up, because it is an entry of
        // the outer level; the matching TNULL brings the depth back down.
        if (depth == 1) {
            it->line = static_cast<int16_t>(line);
            line += step;
        }
        if (it->kind == TSECTION)
            depth++;
    }
}

// ---- The current view's section

namespace {

zitemtree* view_section()
{
    zview_tag* v = current_view_get();
    return v ? v->cur.section : nullptr;
}

}  // namespace

void view_line_find_from(int n, int16_t* out)
{
    *out = current_view_get() ? line_find_from(view_section(), n) : 0;
}

void view_line_find_before(int n, int16_t* out)
{
    *out = current_view_get() ? line_find_before(view_section(), n) : 0;
}

void view_line_last(int16_t* out)
{
    *out = current_view_get() ? line_last(view_section()) : 0;
}

void view_line_find_outside(int n, int lo, int hi, int16_t* out)
{
    view_line_find_from(n, out);
    if (*out >= lo && *out <= hi)
        view_line_find_from(hi + 1, out);
}

void view_line_count(int lo, int hi, int* count)
{
    *count = 0;
    if (current_view_get())
        line_count_in_range(view_section(), lo, hi, count);
}

int16_t view_line_step()
{
    zview_tag* v = current_view_get();
    return v ? v->line_step : 0;
}

namespace {

constexpr double POINT_TOL = 0.005;

}  // namespace

// Takes the end of the nearest item as the point from which drawing continues. Point and direction
// are reset first, so without a section, a line or a suitable kind of item the view shows no
// direction.
void document_cp_update(zview_tag* view)
{
    view->cur_dir = CURSOR_NO_DIRECTION;
    view->cur_point = {0.0f, 0.0f};
    zitemtree* section = view->cur.section;
    if (section == nullptr)
        return;
    int16_t line = line_find_before(section, view->cur_line);
    if (line == 0)
        return;
    zitem* it = nullptr;
    section_line_item_get(&view->cur, line, &it);
    if (it == nullptr) {
        // The failed lookup may have set a message code; having no item is normal here, so the
        // code is not passed on.
        msgcode_clear();
        return;
    }
    switch (it->kind) {
    case TLINE: {
        const zgeomline_tag& s = item_as_line(it)->seg;
        view->cur_point = s.end;
        view->cur_size = s.length;
        view->cur_dir = seg_end_angle(&s);
        break;
    }
    case TPLOTTEXT: {
        const zplottext* t = item_as_text(it);
        view->cur_point = t->pos;
        view->cur_size = t->size;
        view->cur_dir = t->angle;
        break;
    }
    case TARROW: {
        const zarrowitem* a = item_as_arrow(it);
        // An arrow stores only its ends and sweep, so a temporary segment is built to get length
        // and end direction as for a line.
        zgeomline_tag s{};
        arc_from_chord(&s, &a->start, &a->end, a->sweep);
        view->cur_point = s.end;
        view->cur_size = s.length;
        view->cur_dir = seg_end_angle(&s);
        break;
    }
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER: {
        const zdimitem* d = item_as_dim(it);
        double vx = static_cast<double>(d->p2.x) - d->p4.x, vy = static_cast<double>(d->p2.y) - d->p4.y;
        double len = std::hypot(vx, vy);
        view->cur_size = static_cast<float>(len);
        // When p4 and p2 practically coincide, their difference has no usable direction. The
        // direction from p1 to p2 turned by a quarter is taken instead: p1 (0,0) and p2 (10,0)
        // give 0 + pi/2.
        if (len < POINT_TOL) {
            double a = std::atan2(static_cast<double>(d->p2.y) - d->p1.y, static_cast<double>(d->p2.x) - d->p1.x);
            view->cur_dir = angle_norm_pi(a + 1.5707963267948966);
        } else {
            view->cur_dir = static_cast<float>(std::atan2(vy, vx));
        }
        view->cur_point = d->p2;
        break;
    }
    case TBEZIER: {
        const zbezier* b = item_as_bezier(it);
        // A Bezier curve leaves its end along the line from the last control point, so that vector
        // gives the direction; the size is its length, not that of the curve.
        double vx = static_cast<double>(b->end.x) - b->control2.x, vy = static_cast<double>(b->end.y) - b->control2.y;
        view->cur_size = static_cast<float>(std::hypot(vx, vy));
        view->cur_dir = static_cast<float>(std::atan2(vy, vx));
        view->cur_point = b->end;
        break;
    }
    default: break;
    }
    // The lookup handed over an item that this function has to free, so the cases above leave by
    // break and not by return.
    item_free(&it);
}
