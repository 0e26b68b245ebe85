// Operands of several stack values, the section-line reference text of NEXt
// and NEXTINC, and the design lists that builtin families share. The
// stripping-class list is cached process-wide for its owner document and
// replaced when the current document changes.

#include "kernel/builtins/builtin_operands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kernel/builtins/builtin_services.h"
#include "kernel/builtins/value_stack.h"
#include "kernel/draw/hatch_read.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/output/blank_tables.h"
#include "kernel/draw/pick.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"

namespace {


constexpr float LINE_TOL = 0.02f;      // a line number within this of a whole line
// Also compared after the multiplication, so an operand of 300.00 is the highest line accepted;
// the extra 0.1 leaves room for float rounding.
constexpr float LINE_LIMIT = 30000.1f;
constexpr float CREASE_MIN_LENGTH = 0.1f;
// Limits the crease positions alone; crease_positions adds the two outer edges afterwards under
// CREASE_POSITIONS_MAX.
constexpr int CREASE_POSITIONS_HELD = 98;
// Keeps the result of stripping_class_by_name, 700 + n, within 701 to 799, the same range
// mstrip_class_list_get collects.
constexpr int STCOM_MAX = 99;
constexpr int RUBBER_LAST_LINE = 30000;

// Owned by this unit and tagged with its document. Callers of mstrip_class_list_get receive this
// very pointer, so it dies when the list is rebuilt or freed.
zmstripclasses* mstrip_list = nullptr;

// The item operand's copy, or null with the code set.
zitem* operand_item()
{
    zitem* item = nullptr;
    vstack_pop_itemref(&item);
    // A pop can leave an item behind together with an error code. It is freed here so that callers
    // need to test for null alone; the return below relies on item_free nulling the pointer it is
    // given.
    if (!msgcode_ok() && item)
        item_free(&item);
    return item;
}

bool names_equal_nocase(const char* a, int alength, const char* b, int blength)
{
    if (alength != blength)
        return false;
    for (int i = 0; i < alength; ++i)
        if (char_upper(static_cast<unsigned char>(a[i])) != char_upper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// The base for relative section paths: the current view's position when it has a section,
// otherwise the document's own. The result points into the live view or document, so it must not
// be freed. Without such a view doc is dereferenced and must not be null.
const zitemref* view_position(zdoc_tag* doc)
{
    zview_tag* view = current_view_get();
    if (view && view->cur.section)
        return &view->cur;
    return &doc->pos;
}

// Accepts a TCONLINE, which is converted to a segment and flagged through conline, or a plain
// TLINE, which is copied. Another kind sets UILDAT and leaves seg untouched. The item is freed in
// each case, which is fine because seg holds a copy by value.
bool centre_operand_pop(zgeomline_tag* seg, int* conline)
{
    *conline = 0;
    zitem* item = operand_item();
    if (item == nullptr)
        return false;
    bool done = true;
    if (item->kind == TCONLINE) {
        seg_from_conline(item_as_conline(item), seg);
        *conline = 1;
    } else if (item->kind == TLINE) {
        *seg = item_as_line(item)->seg;
    } else {
        msgcode_set("UILDAT");
        done = false;
    }
    item_free(&item);
    return done;
}

// Stricter than centre_operand_pop: a TCONLINE is refused with UILDAT as well.
bool line_operand_pop(zgeomline_tag* seg)
{
    zitem* item = operand_item();
    if (item == nullptr)
        return false;
    const bool line = item->kind == TLINE;
    if (line)
        *seg = item_as_line(item)->seg;
    else
        msgcode_set("UILDAT");
    item_free(&item);
    return line;
}

// Turns nine reals into a new TLINE that the caller must free, or gives null with the stack
// unchanged when there are too few.
zitem* vstack_pop_segment()
{
    if (!vstack_check_reals(9))
        return nullptr;
    // value_top is the index of the top value, not one past it. With nine reals on an otherwise
    // empty stack it is 9, so v starts at index 1 and v[8] is the top.
    const float* v = &zstate->value_stack[zstate->value_top - 8];
    zitem* item = nullptr;
    item_new(&item, TLINE);
    zgeomline_tag& s = item_as_line(item)->seg;
    s.start = {v[0], v[1]};
    s.end = {v[2], v[3]};
    s.centre = {v[4], v[5]};
    s.radius = v[6];
    s.length = v[7];
    s.sweep = v[8];
    zstate->value_top -= 9;
    return item;
}

// The order must match vstack_pop_segment, so that a pushed segment can be popped again. Pushing
// stops at the first error, and the values already pushed stay on the stack.
void vstack_push_segment(const zgeomline_tag& seg)
{
    const float v[9] = {seg.start.x, seg.start.y, seg.end.x, seg.end.y, seg.centre.x,
                        seg.centre.y, seg.radius, seg.length, seg.sweep};
    for (int i = 0; i < 9 && msgcode_ok(); ++i)
        valstack_push(v[i]);
}

// Wraps a point as a TLINE of zero length, so that points can be chained through link like other
// items. The caller owns it.
zitem* point_segment_new(const zcoord_tag& p)
{
    zitem* item = nullptr;
    item_new(&item, TLINE);
    seg_point(&item_as_line(item)->seg, &p);
    item_as_line(item)->seg.length = 0.0f;
    return item;
}

bool vstack_pop_section_line(zitemref* section, int* line)
{
    *line = 0;
    if (!vstack_check_texts(1) || !vstack_check_reals(1))
        return false;
    const int t = zstate->text_top;
    const int start = zstate->text_bounds[t];
    const int length = zstate->text_bounds[t + 1] - start;
    // The bracket makes the text one character longer, so the room is checked before anything is
    // moved.
    if (start + length + 1 > TEXT_STACK_USABLE) {
        msgcode_set("UITBUF");
        return false;
    }
    char path[TEXT_AREA_LEN];
    // The path is copied out first because the text is shifted in place below, and the lookup
    // needs it without the bracket.
    std::memcpy(path, zstate->text_area.data() + start, static_cast<size_t>(length));
    char* area = zstate->text_area.data() + start;
    // Source and destination overlap by all but one character, which memmove allows and memcpy
    // does not.
    std::memmove(area + 1, area, static_cast<size_t>(length));
    area[0] = '(';
    zstate->text_bounds[t + 1] = static_cast<int16_t>(start + length + 1);
    const float r = zstate->value_stack[zstate->value_top--] * 100.0f;
    // The range test is written as a negated condition so that a NaN, which fails both
    // comparisons, is refused too. The second test refuses fractions of a line: 1.255 gives 125.5,
    // half a line away from a whole one.
    if (!(r >= -0.1f && r <= LINE_LIMIT) || std::fabs(r - std::floor(r + 0.5f)) > LINE_TOL) {
        msgcode_set("UILINV");
        return false;
    }
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || doc->root == nullptr) {
        msgcode_set("UWSCUR");
        return false;
    }
    path_find_or_parent(path, length, view_position(doc), section);
    if (!msgcode_ok())
        return false;
    *line = static_cast<int>(std::floor(r + 0.5f));
    return true;
}

void section_line_text_close(const zitemref* section, int line)
{
    if (!vstack_check_texts(1))
        return;
    zdoc_tag* doc = current_doc_get();
    std::unique_ptr<char[]> text(new char[TEXT_AREA_LEN + 1]);
    int n = 0;
    text[n++] = '(';
    int path_length = 0;
    // The same base that vstack_pop_section_line searched from, so the path written can be read
    // back from the same position.
    const zitemref* base = doc ? view_position(doc) : section;
    itemref_path_relative(section, base, text.get() + n, &path_length, TEXT_AREA_LEN - 1);
    n += path_length;
    if (path_length > 0)
        text[n++] = ',';
    char number[24];
    n += std::snprintf(number, sizeof number, "%.2f", line / 100.0);
    std::memcpy(text.get() + n - std::strlen(number), number, std::strlen(number));
    text[n++] = ')';
    const int t = zstate->text_top;
    const int start = zstate->text_bounds[t];
    if (start + n > TEXT_STACK_USABLE) {
        msgcode_set("UITBUF");
        return;
    }
    std::memcpy(zstate->text_area.data() + start, text.get(), static_cast<size_t>(n));
    // Moving the end bound is what sets the new length of the top text; text_top stays as it is.
    zstate->text_bounds[t + 1] = static_cast<int16_t>(start + n);
}

// Shifts a point so that x counts from the middle of the inner frame and y from its bottom edge.
// False means that no frame was found, and out is then left unset.
bool blank_point_from_frame(zdoc_tag* doc, float, const zcoord_tag& in, zcoord_tag* out)
{
    if (doc == nullptr || doc->root == nullptr)
        return false;
    // The frame is optional, so a failed lookup must not show up as an error: the caller's code is
    // put back whatever the search did.
    const zmsgcode kept = zstate->msgcode;
    zitemref from{};
    itemref_init(doc, doc->root, &from);
    zitemref inner{};
    section_path_find(":BLKFRAME:FRAME:INNER", 21, &from, &inner);
    const bool found = msgcode_ok() && inner.section != nullptr;
    zstate->msgcode = kept;
    if (!found)
        return false;
    const zsize_tag& box = inner.section->extent;
    // With xmin 10 and xmax 30 the middle is 20, so an x of 25 becomes 5.
    out->x = in.x - ((box.xmax - box.xmin) * 0.5f + box.xmin);
    out->y = in.y - box.ymin;
    return true;
}

// Returns the distinct section classes from 701 to 799 with the number of sections of each,
// scanning once per document and then answering from the cache. The cache keeps ownership, so
// callers must not free the result.
const zmstripclasses* mstrip_class_list_get()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || doc->root == nullptr)
        return nullptr;
    if (mstrip_list && mstrip_list->owner == doc)
        return mstrip_list;
    mstrip_class_list_free();
    zitemref ref{};
    itemref_init(doc, doc->root, &ref);
    if (doc->kind == DOC_LAYOUT) {
        zitemtree* strip = section_find_child(doc, doc->root, "MSTRIP");
        // A layout without this section is a normal case: the code is cleared and null returned.
        // Nothing is cached, so the next call looks again.
        if (strip == nullptr) {
            msgcode_clear();
            return nullptr;
        }
        ref.section = strip;
    }
    zmstripclasses* list = new zmstripclasses{};
    list->owner = doc;
    zseldata filter{};
    filter_from_texts("0..2,100..", "12,100..", &filter);
    filter.kinds.fill(1);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, 0.005, &filter, 0, xform_identity, 1, &scan);
    zitem* item = nullptr;
    while (scan != nullptr && scan_next(&scan, &item)) {
        if (item == nullptr)
            continue;
        if (item->kind == TSECTION && item->sclass > 700 && item->sclass < 800) {
            int k = 0;
            // Ends with k at the matching class, or at count, the next free slot. Sections of
            // class 703, 705 and 703 give classes 703 and 705 with counts 2 and 1.
            while (k < list->count && list->classes[static_cast<size_t>(k)] != item->sclass)
                ++k;
            if (k < list->count) {
                // A class already listed goes on counting when the table is full; a new class is
                // then dropped.
                ++list->sections[static_cast<size_t>(k)];
            } else if (list->count < MSTRIP_CLASS_MAX) {
                list->classes[static_cast<size_t>(k)] = item->sclass;
                list->sections[static_cast<size_t>(k)] = 1;
                ++list->count;
            }
        }
        item_free(&item);
    }
    filter_reset(&filter);
    mstrip_list = list;
    return list;
}

void mstrip_class_list_free()
{
    delete mstrip_list;
    mstrip_list = nullptr;
}

// Compares the name, ignoring case, with STCOM.C1.W$, STCOM.C2.W$ and so on. A match on the third
// gives 703; 0 means no match.
int stripping_class_by_name(zdoc_tag* doc, const char* name, int length)
{
    if (doc == nullptr)
        return 0;
    std::unique_ptr<char[]> value(new char[TEXT_AREA_LEN + 1]);
    for (int n = 1; n <= STCOM_MAX; ++n) {
        char var[24];
        std::snprintf(var, sizeof var, "STCOM.C%d.W$", n);
        value[0] = '\0';
        // The first variable that cannot be read ends the list, so names after a gap in the
        // numbering are not reached. The code is cleared because running off the end is expected.
        if (!var_get_string(doc, var, value.get())) {
            msgcode_clear();
            return 0;
        }
        const int vlength = static_cast<int>(strnlen(value.get(), TEXT_AREA_LEN));
        if (names_equal_nocase(value.get(), vlength, name, length))
            return 700 + n;
    }
    return 0;
}

int rubber_type_nth(int n)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || doc->root == nullptr || n < 1)
        return 0;
    zitemtree* rubber = section_find_child(doc, doc->root, "RUBBER");
    if (rubber == nullptr) {
        msgcode_clear();
        return 0;
    }
    int counted = 0;
    for (int line = line_find_from(rubber, 1); line > 0 && line <= RUBBER_LAST_LINE;
         line = line_next(rubber, line)) {
        zitemtree* entry = section_find_line(rubber, line);
        if (entry == nullptr || entry->header == nullptr)
            continue;
        char name[SECTION_NAME_LEN + 1];
        // The name is a fixed-width field, so it is copied and terminated before sscanf reads it.
        std::memcpy(name, entry->header->name, SECTION_NAME_LEN);
        name[SECTION_NAME_LEN] = '\0';
        int k = 0;
        // The order of the tests matters: counted goes up only for a name that gave a positive
        // number, so other sections do not use up a place.
        if (std::sscanf(name, "RT%d", &k) == 1 && k > 0 && ++counted == n)
            return k;
    }
    return 0;
}

// Fills positions with ascending distances measured from one outer edge, creases and both edges
// included, and returns their count. horizontal collects y values of level creases, otherwise x
// values of upright ones. Without lines the result is 0. The array must have room for
// CREASE_POSITIONS_MAX values.
int crease_positions(zdoc_tag* doc, bool horizontal, bool reverse, float* positions)
{
    if (doc == nullptr || doc->root == nullptr)
        return 0;
    zseldata filter{};
    zscandata* scan = doc_rule_scan_start(doc, "1..2,8", &filter);
    zsize_tag box;
    extent_init(&box);
    int count = 0;
    zitem* item = nullptr;
    while (scan != nullptr && proc_scan_next(&scan, &item)) {
        if (item == nullptr)
            continue;
        if (item->kind == TLINE) {
            const zgeomline_tag& s = item_as_line(item)->seg;
            zsize_tag e;
            seg_extent(&s, &e);
            // The box grows with each line scanned, crease or not, because its edges become the
            // outer positions.
            extent_union(&e, &box);
            const bool crease = s.radius < 0.0f && (item->type == 2 || item->type == 8) &&
                                s.length > CREASE_MIN_LENGTH;
            if (crease && count < CREASE_POSITIONS_HELD) {
                if (horizontal && std::fabs(s.start.y - s.end.y) < 0.005f)
                    sorted_insert_tol(s.start.y, positions, &count, CREASE_POSITIONS_HELD);
                else if (!horizontal && std::fabs(s.start.x - s.end.x) < 0.005f)
                    sorted_insert_tol(s.start.x, positions, &count, CREASE_POSITIONS_HELD);
            }
        }
        item_free(&item);
    }
    filter_reset(&filter);
    if (extent_is_empty(&box))
        return 0;
    sorted_insert_tol(horizontal ? box.ymin : box.xmin, positions, &count, CREASE_POSITIONS_MAX);
    sorted_insert_tol(horizontal ? box.ymax : box.xmax, positions, &count, CREASE_POSITIONS_MAX);
    if (reverse) {
        // Taken before the swap, while the largest value is still at the end. Positions 10, 30, 70
        // and 100 turn into 100, 70, 30 and 10, and then into 0, 30, 70 and 90, ascending again.
        const float last = positions[count - 1];
        for (int i = 0; i < count / 2; ++i)
            std::swap(positions[i], positions[count - 1 - i]);
        for (int i = 0; i < count; ++i)
            positions[i] = last - positions[i];
    } else {
        // Saved first because the loop sets positions[0] to zero. The same 10, 30, 70 and 100
        // become 0, 20, 60 and 90.
        const float first = positions[0];
        for (int i = 0; i < count; ++i)
            positions[i] -= first;
    }
    return count;
}

// Extends the list with the points reachable from it along lines and curves, working in rounds.
// With lines A-B and B-C and a start at A, the first round adds B, the second C, and the third
// adds nothing and ends the search. The new points belong to the caller's list.
void connected_points_collect(const zitemref* context, zitem** points)
{
    if (points == nullptr || *points == nullptr)
        return;
    zitem* tail = *points;
    while (tail->link)
        tail = tail->link;
    zseldata accept{};
    filter_init(&accept);
    zitem* round_first = *points;
    while (round_first != nullptr) {
        // Fixed before the scans start, so points appended during this round wait for the next
        // one.
        zitem* round_last = tail;
        zitem* next_first = nullptr;
        for (zitem* p = round_first;; p = p->link) {
            const zcoord_tag at = item_as_line(p)->seg.start;
            zscandata* scan = nullptr;
            scan_start(context, nullptr, 0.005, &accept, 0, xform_identity, 1, &scan);
            if (scan)
                scan_clip_point(at, 0.005f, scan);
            zitem* item = nullptr;
            while (scan != nullptr && scan_next(&scan, &item)) {
                if (item == nullptr)
                    continue;
                if (item->kind == TLINE || item->kind == TBEZIER) {
                    zcoord_tag ends[2];
                    item_start_point(item, &ends[0]);
                    item_end_point(item, &ends[1]);
                    for (int e = 0; e < 2; ++e) {
                        bool held = false;
                        // The whole list is searched, not just this round. This keeps duplicates
                        // out and makes closed loops of lines come to an end.
                        for (zitem* q = *points; q && !held; q = q->link)
                            held = point_same(&item_as_line(q)->seg.start, &ends[e]);
                        if (!held) {
                            tail->link = point_segment_new(ends[e]);
                            tail = tail->link;
                            if (next_first == nullptr)
                                next_first = tail;
                        }
                    }
                }
                item_free(&item);
            }
            if (p == round_last)
                break;
        }
        round_first = next_first;
    }
    filter_reset(&accept);
}

// Pairs with icode_page_restore. A page number out of range is stored without its bytes, and the
// restore applies the same test and then does nothing.
void icode_page_keep(zicodepagekeep* keep)
{
    keep->page = zstate->writer.page;
    if (keep->page >= 1 && keep->page <= ICODE_PAGE_COUNT)
        std::memcpy(keep->bytes.data(), icode_page(keep->page), keep->bytes.size());
}

// Writes back to the page that was kept, even if the writer has moved to another since.
void icode_page_restore(const zicodepagekeep* keep)
{
    if (keep->page >= 1 && keep->page <= ICODE_PAGE_COUNT)
        std::memcpy(icode_page(keep->page), keep->bytes.data(), keep->bytes.size());
}

// Drops the lists held for doc, or the stripping list whoever owns it when doc is null. It has to
// run before a document goes away, because the cache compares bare pointers and a new document at
// the same address would match the old list.
void builtin_lists_release(const zdoc_tag* doc)
{
    hatch_list_release(doc);
    if (mstrip_list && (doc == nullptr || mstrip_list->owner == doc))
        mstrip_class_list_free();
    blk_tables_release(doc);
}

// ---- Rule lengths ----------------------------------------------------------------------

namespace {

// Whether the items below the top-level section at line with class cls count.
bool top_section_counts(int line, int cls, const int16_t* orders, int order_count)
{
    // Without an order list, or for a section without a positive class, everything counts. An
    // empty list that is not null excludes the classed sections.
    if (orders == nullptr || cls <= 0)
        return true;
    for (int i = 0; i < order_count; ++i)
        if (orders[i] == line)
            return true;
    return false;
}

// The line at which a named section sits in its enclosing section; -1 when
// it is not found there.
int section_line_in_parent(const zitemtree* node)
{
    // The parent is dereferenced unchecked, so node must not be the root.
    zitemtree* parent = node->header->parent;
    for (int line = line_find_from(parent, 0); line >= 0 && line < LINE_NONE_AFTER; line = line_next(parent, line))
        if (section_find_line(parent, line) == node)
            return line;
    return -1;
}

}  // namespace

// Adds up the lengths of the curves below a section, leaving out classed top-level sections whose
// line is not in orders. A null filter is replaced by a default one.
float rule_length_sum(const zitemref* section, const zseldata* filter, const int16_t* orders,
                      int order_count, bool expand)
{
    if (section == nullptr || section->section == nullptr)
        return 0.0f;
    // Below a top-level section the decision holds for the whole scan.
    const zitemtree* node = section->section;
    const bool at_root = node->header == nullptr || node->header->parent == nullptr;
    if (!at_root) {
        // Climbs until the parent is the root. For root, A, B with B given, node ends at A, and
        // the line and class of A decide for the whole scan.
        while (node->header->parent->header != nullptr && node->header->parent->header->parent != nullptr)
            node = node->header->parent;
        if (!top_section_counts(section_line_in_parent(node), node->header->sclass, orders, order_count))
            return 0.0f;
    }
    zseldata accept{};
    if (filter == nullptr)
        filter_init(&accept);
    zscandata* scan = nullptr;
    scan_start(section, nullptr, 0.005, filter ? filter : &accept, 0, xform_identity, 1, &scan);
    // Summed in double and narrowed at the end, so that many short lengths do not lose precision.
    double sum = 0.0;
    // With expand, lines of special rule types count as the pieces they stand for.
    zscandata* expansion = nullptr;
    if (expand) {
        expansion = scan_new_doc(section->doc, xform_identity);
        expansion->doc = section->doc;
    }
    // Takes a pointer to the item because the expansion may take it over and null it. Whatever
    // pieces come back are added and freed here.
    auto add_expanded = [&](zitem** it) {
        bool expanded = false;
        zitem* pieces = special_rule_try_expand(section->doc, expansion, SR_MODE_EXPAND, false, it, &expanded, 0,
                                                nullptr);
        sum += itemlist_length(pieces);
        itemlist_free(&pieces);
    };
    zitem* item = nullptr;
    while (scan != nullptr && scan_next(&scan, &item)) {
        if (item == nullptr)
            continue;
        // The scan hands out its start section first: top-level sections come at depth 1.
        if (item->kind == TSECTION && at_root && scan->section_depth == 1 &&
            !top_section_counts(item->line, item->sclass, orders, order_count))
            scan_skip_section(scan);
        else if (item_is_curve(item) && expansion)
            add_expanded(&item);
        else if (item_is_curve(item))
            sum += item_length(item);
        // A curve still here after add_expanded was not taken over, so it counts with its own
        // length. Without expansion its length was added above, hence the 0.
        if (item)
            sum += expansion && item_is_curve(item) ? item_length(item) : 0.0;
        if (item)
            item_free(&item);
    }
    if (expansion) {
        // The closing call hands in no item, and pieces it still returns are added to the sum. It
        // must come before the chain and the expansion scan are released.
        zitem* none = nullptr;
        add_expanded(&none);
        itemlist_free(&expansion->sr_chain);
        scan_release(&expansion);
    }
    // Only the local filter is reset; one passed in stays with the caller.
    if (filter == nullptr)
        filter_reset(&accept);
    return static_cast<float>(sum);
}
