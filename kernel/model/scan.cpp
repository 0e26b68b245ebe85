// Scan engine: the walk over a section's item tree with its node stack, the
// levels of placed designs with their accumulated placements and filters, the
// clip tests on node boxes, print-item sections, and the small consumers of
// plain scans. Scan records are recycled through scan_free_list; level
// records are allocated and freed one by one.

#include "kernel/model/upper_calls.h"
#include "kernel/model/scan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "kernel/model/item_attrs.h"
#include "kernel/model/refset_records.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

// Walks a section's item tree depth first and hands out one item per call, with a section item
// before and a null item after each section, and goes into placed designs as part of the same
// walk. scan_start sets up the filter, clip shape and first level; scan_next then moves the node
// stack and tests the node it reaches. Entering a placed design pushes a level with its
// accumulated placement, filter and clip box, and leaving pops it. scan_next frees the scan at its
// end or on a message code; a caller that stops early calls scan_end.
void (*scan_include_orders)(zdoc_tag* doc, int cls, int16_t* orders, int16_t* count) = nullptr;
// Released records linked through free_link. Each one keeps its block for deep stack levels, so a
// later scan can use it again.
zscandata* scan_free_list = nullptr;

namespace {

constexpr ztransform_tag identity_xform{0, 0, 1, 0, 0, 1};

// Shared state of one scan_next call.
struct walker {
    zscandata* scan;
    zitem* item;   // the item ready to be handed out
    bool stop;     // an item, a null item or the end is ready
};

// The null item is allocated here and belongs to whoever receives it, which must free it.
zitem* new_null_item()
{
    zitem* it = nullptr;
    item_new(&it, TNULL);
    it->line = 0;
    return it;
}

void produce_null(walker& w)
{
    w.item = new_null_item();
    w.stop = true;
}

// A section node that counts for the section depth: it has a header and is
// the start section or has a parent section.
bool counted_section(const zscandata* s, int li)
{
    const zitemtree* n = s->node[li];
    // A placed design's root has a header but no parent. It is not counted, because the section
    // that places it already was.
    return n && n->header && (li == 1 || n->header->parent);
}

bool is_placing(const zitemtree* n)
{
    return n->kind == TREE_PLACED && n->header && n->header->placement;
}

zscanlevel* level_new()
{
    zscanlevel* l = static_cast<zscanlevel*>(std::calloc(1, sizeof(zscanlevel)));
    return l;
}

// Only a mapped filter has criterion lists of its own. An unmapped level shares those of its outer
// level or of the caller's filter, and freeing them here would pull them from under their owner.
void level_free(zscanlevel* l)
{
    if (l->filter_mapped) filter_reset(&l->filter);
    std::free(l);
}

// Pops the level of the include being left.
void scan_pop_include(zscandata* s)
{
    zscanlevel* cur = s->level;
    // The outermost level is never popped here; scan_free_levels frees it when the scan ends.
    if (!cur || !cur->outer) return;
    s->level = cur->outer;
    level_free(cur);
    s->doc = s->level->doc;
    s->pos.doc = s->level->doc;
    // The order list applied to the top-level sections of the design being left.
    s->order_count = 0;
}

// Pushes a level for the placing node n; false with "RECINC" when the placed
// document is already open on an enclosing level (the outermost one is not
// compared) or when a message code is set.
bool scan_push_include(zscandata* s, zitemtree* n)
{
    zplacement* pl = n->header->placement;
    zdoc_tag* d = pl->doc;
    for (zscanlevel* l = s->level; l; l = l->outer) {
        if (l->outer && l->doc == d) {
            msgcode_set("RECINC");
            return false;
        }
    }
    // A message code may already be set from elsewhere. Checking before the allocation means that
    // no level is pushed for a walk that is about to end.
    if (!msgcode_ok()) return false;
    zscanlevel* nl = level_new();
    *nl = *s->level;
    nl->filter_mapped = 0;  // shares the outer level's criterion lists
    nl->outer = s->level;
    nl->doc = d;
    s->level = nl;
    s->doc = d;
    s->pos.doc = d;
    // The placed design's top-level sections that the placing section's print
    // item shows; an empty list makes no order test.
    s->order_count = 0;
    if (scan_include_orders != nullptr) {
        const int cls = n->header != nullptr ? n->header->sclass : 0;
        scan_include_orders(d, cls, s->order.data(), &s->order_count);
    }
    // Comes after the new level is linked in, because it works on s->level: the copied placement,
    // tolerance, filter and clip shape are carried from the outer design's coordinates into the
    // placed one's.
    scan_level_set_placement(s, pl->xform);
    return true;
}

// Undoes what scan_enter_section did for node li. The node must be a counted section, as its
// header is read without a test.
void pop_position_section(zscandata* s, int li)
{
    zitemtree* n = s->node[li];
    if (is_placing(n)) {
        scan_pop_include(s);
        if (s->pos.placed_count > 0) {
            zitemtree* placing = s->pos.placed[s->pos.placed_count - 1];
            // The position goes back to the section that contains the placing section, not to the
            // placing section itself.
            s->pos.section = placing->header ? placing->header->parent : nullptr;
            s->pos.placed_count--;
        }
    } else {
        s->pos.section = n->header->parent;
    }
    s->section_depth--;
    // print_depth is the depth at which a printing section was met, before it was entered. A
    // section met at depth 1 has its content at depth 2; on leaving, the depth returns to 1 and
    // the mark is cleared.
    if (s->section_depth <= s->print_depth) s->print_depth = 0;
}

void scan_climb(walker& w);

// descend: node[L+1] becomes the first child (or a placed design's root).
void scan_descend(walker& w)
{
    zscandata* s = w.scan;
    s->descend_pending = 0;
    int li = s->li;
    zitemtree* n = s->node[li];
    bool placing = is_placing(n);
    zitemtree* child = placing ? (n->header->placement->doc ? n->header->placement->doc->root : nullptr)
                               : n->left;
    // Nothing lies below. li stays on this node with descend_pending cleared, so the next
    // scan_advance climbs on from here.
    if (!child) {
        if (placing) {
            // The level was pushed when the placing node was accepted. As the design is not
            // entered, pop_position_section will not run for it, and the level must go here.
            scan_pop_include(s);
            produce_null(w);
        } else if (counted_section(s, li)) {
            produce_null(w);
        } else {
            // An empty node that is no section of its own (the root of an
            // empty placed design) has no bracket to close.
            scan_climb(w);
        }
        return;
    }
    // The slot must exist before it is written; room can fail at the stack limit or for want of
    // memory.
    if (!s->node.room(li + 1)) {
        msgcode_set("UILSPA");
        w.stop = true;
        return;
    }
    // The second child comes next after the first one's subtree: it is
    // fetched into the cache while the walk goes down the first.
    if (!placing && n->right) __builtin_prefetch(n->right);
    s->node[li + 1] = child;
    if (counted_section(s, li)) {
        int16_t limit = s->level->filter.depth_limit;
        // A limit of 0 means none. With a limit of 1 the start section is entered at depth 0,
        // while a section inside it, met at depth 1, is closed at once without its content.
        if (limit == 0 || s->section_depth < limit) {
            s->li = static_cast<int16_t>(li + 1);
            s->section_depth++;
        } else {
            if (placing) scan_pop_include(s);
            produce_null(w);
        }
    } else {
        // Inner nodes of the tree take a place on the stack but do not add to the section depth.
        s->li = static_cast<int16_t>(li + 1);
    }
}

void scan_enter_section(walker& w)
{
    zscandata* s = w.scan;
    zitemtree* n = s->node[s->li];
    // Descends first and touches the position only on success. When the section is empty, too deep
    // or out of stack, nothing was entered and s->pos must stay as it is. n was read beforehand
    // because li moves.
    scan_descend(w);
    if (w.stop) return;
    if (is_placing(n)) {
        if (s->pos.placed_count < ITEMREF_MAX_PLACED) {
            s->pos.placed[s->pos.placed_count++] = n;
        } else {
            msgcode_set("UILSPA");
            w.stop = true;
            return;
        }
        // The document is not null here: without its root the descent would have stopped.
        s->pos.section = n->header->placement->doc->root;
    } else {
        s->pos.section = n;
    }
}

// Moves to the next unvisited node: the right sibling if the walk came from a left child, else up
// one step at a time. Each counted section left on the way is closed, and li reaches 0 when the
// walk is over.
void scan_climb(walker& w)
{
    zscandata* s = w.scan;
    for (;;) {
        int li = s->li;
        if (li == 0) return;
        zitemtree* n = s->node[li];
        zitemtree* up = s->node[li - 1];
        // A placed design's root is not the left child of its placing node, so the walk leaves the
        // design here instead of stepping to a sibling.
        if (up && n && up->left == n && up->right) {
            // The second child was fetched when the walk went down; its own
            // first child is read next.
            s->node[li] = up->right;
            __builtin_prefetch(up->right->left);
            return;
        }
        s->li = static_cast<int16_t>(li - 1);
        li = s->li;
        if (li >= 1 && counted_section(s, li)) {
            pop_position_section(s, li);
            if (s->emit_sections && (s->clip_mode == CLIP_BOX || s->clip_mode == CLIP_NONE)) {
                produce_null(w);
                // li now stands on the section just closed, so the next climb carries on from that
                // section.
                return;
            }
        }
    }
}

void scan_advance(walker& w)
{
    zscandata* s = w.scan;
    // The start node is already in place, so the first call tests it without moving.
    if (s->first_step) {
        s->first_step = 0;
    } else if (s->descend_pending) {
        if (s->skip_requested) {
            s->skip_requested = 0;
            s->descend_pending = 0;
            // A skipped section still gets its closing null, so the caller sees a matching pair.
            // Depth and position need no undoing, as the section was never entered.
            produce_null(w);
        } else {
            scan_enter_section(w);
        }
    } else {
        scan_climb(w);
    }
}

// The comparisons are strict: boxes that merely share an edge do not overlap. The clip box made by
// scan_start is already grown by the tolerance, which lets in neighbours that just touch.
bool box_overlaps(const zsize_tag& b, const zsize_tag& n)
{
    return b.xmax > n.xmin && n.xmax > b.xmin && b.ymax > n.ymin && n.ymax > b.ymin;
}

// Unlike the overlap test, equal edges count as inside.
bool box_inside(const zsize_tag& b, const zsize_tag& n)
{
    return !(b.xmin > n.xmin || n.xmax > b.xmax || b.ymin > n.ymin || n.ymax > b.ymax);
}

bool clip_passes(const zscandata* s, const zitemtree* n)
{
    const zscanlevel* l = s->level;
    switch (s->clip_mode) {
    case CLIP_POINT:
    case CLIP_LINE:
    case CLIP_ARC:
    case CLIP_BOX:
        // A node flagged noextent has no box to judge by, so it passes and is left to the later
        // tests.
        return n->noextent || box_overlaps(l->clip_box, n->extent);
    case CLIP_INFINITE: {
        if (n->noextent) return true;
        if (!(n->extent.xmin < extent_empty_limit)) return false;
        zsize_tag g;
        // The infinite line has no box of its own, so the tolerance is added to the node's box
        // instead.
        extent_grow(&n->extent, l->tolerance, &g);
        return conline_crosses_box(&g, &l->line_point, &l->line_dir);
    }
    default:
        return true;
    }
}

bool lines_pass(const zscandata* s, const zitemtree* n)
{
    // A node passes if its line span meets any one range. An inner node spanning 100..900 passes
    // for 500..500, and the nodes below it are then tested in turn.
    for (int i = 0; i < s->line_count; ++i)
        if (s->line_lo[i] <= n->last && s->line_hi[i] >= n->first) return true;
    return false;
}

// Print-item sections (class 992..1999, not placing a design, graphics mode
// not 0): true when the section passes.
bool print_section_passes(zscandata* s, const zitemtree* n)
{
    const zsection_header* h = n->header;
    int c = h->sclass;
    int st = h->stroke;
    if (c == 992) {
        if (!s->images) return false;
        s->print_depth = s->section_depth;
        return true;
    }
    if (st != 0) {
        if (c <= 1000 && st != 10) return true;
        // Inside a section that already prints, nested sections pass without tests of their own.
        if (s->print_depth != 0) return true;
        // The print number is the class less 1000, so class 1005 is checked as number 5 and class
        // 1000 skips the check.
        if (c - 1000 != 0 && s->has_print_numbers &&
            !filter_has_int_range(&s->level->filter, CK_PRINTNUM, static_cast<int16_t>(c - 1000)))
            return false;
        if (s->fill && st >= 10) {
            s->print_depth = s->section_depth;
            return true;
        }
        // The last digit of the stroke value decides the stroke. A value of 10 can pass only
        // through the fill test above, as 10 % 10 is 0, while 12 can pass through either.
        if (!s->stroke || st % 10 <= 0) return false;
        if (s->has_stroke_widths && !filter_has_real_range(&s->level->filter, CK_SWIDTH, h->stroke_width))
            return false;
        s->print_depth = s->section_depth;
        return true;
    }
    if (s->print_depth != 0 || c <= 1000 || s->text_graphics_mode == 2) return true;
    if (s->text_graphics_mode == 1) {
        s->print_depth = s->section_depth;
        return true;
    }
    return false;
}

// The section item of node[L]; null for an inner node, and for a section
// below the start that has no parent section (a placed design's root).
zitem* scan_section_item(zscandata* s)
{
    int li = s->li;
    const zitemtree* n = s->node[li];
    const zsection_header* h = n->header;
    if (!h || (li != 1 && !h->parent)) return nullptr;
    zsectitem* it = item_as_section(item_new_section());
    // The item reports its extent in the coordinates of the scan's reference, so a placement held
    // in the position is applied to the box.
    if (s->pos.has_placement) extent_transform(&s->pos.placement, &n->extent, &it->extent);
    else it->extent = n->extent;
    it->line = n->first;
    std::memcpy(it->name, h->name, SECTION_NAME_LEN);
    it->sclass = h->sclass;
    it->placement = identity_xform;
    it->include = h->placement ? 1 : 0;
    if (h->placement) {
        it->placement = h->placement->xform;
        std::memset(it->path, 0, sizeof it->path);
        if (h->placement->doc) {
            // The buffer was zeroed and the copy stops one short of its size, so a long name is
            // cut but still terminated.
            std::strncpy(it->path, h->placement->doc->name, sizeof it->path - 1);
        }
    } else {
        it->stroke = h->stroke;
        it->stroke_width = h->stroke_width;
    }
    return it;
}

bool item_passes_filter(zscandata* s, const zitem* it)
{
    const zseldata& f = s->level->filter;
    if (!f.criteria) {
        // Without criteria only the kinds and the graphics-only rule decide.
        if (it->kind == TNULL || !filter_accepts_kind(it, &f)) return false;
        // In graphics mode 1 a filter that accepts every kind lets through section items only; the
        // items inside are accepted through print_depth in take_item.
        if (f.graphics_mode == 1 && filter_accepts_all_kinds(&f)) return it->kind == TSECTION;
        return true;
    }
    if (s->bridges_mode > 0) return item_filter_match_scan(&f, s, it);
    return item_filter_match(s->doc, f, it);
}

// Items (node kind 0): false when rejected; otherwise the item (or its copy)
// is ready.
bool take_item(walker& w, zitemtree* n)
{
    zscandata* s = w.scan;
    zitem* it = n->item;
    if (!it) return false;
    // A second leaf beside this one is handed out next: its item is fetched
    // while the caller works on this one.
    if (const zitemtree* up = s->node[s->li - 1]) {
        const zitemtree* next = up->right;
        if (up->left == n && next && next->kind == TREE_LEAF && next->item) __builtin_prefetch(next->item);
    }
    int mode = s->clip_mode;
    if (mode == CLIP_POINT || mode == CLIP_LINE || mode == CLIP_ARC || mode == CLIP_INFINITE) {
        // Point, line, arc and infinite-line clips consider just these three kinds, whatever the
        // filter says.
        if (it->kind != TLINE && it->kind != TCONLINE && it->kind != TBEZIER) return false;
    } else if (it->kind == TCONLINE && s->pos.placed_count > 0) {
        return false;
    }
    const zseldata& f = s->level->filter;
    // Inside a printing section the filter is not asked; the graphics mode alone decides.
    if (s->print_depth > 0) {
        if (f.graphics_mode != 0 && f.graphics_mode != 1) return false;
    } else if (it->kind == TIMAGE) {
        if (f.graphics_mode == 2) return false;
        if (f.graphics_mode == 0 && !item_passes_filter(s, it)) return false;
    } else if (!item_passes_filter(s, it)) {
        return false;
    }
    const zsize_tag& b = s->level->clip_box;
    if (s->report_outside) {
        // Items beyond the box are flagged here, not rejected, so the caller can treat them
        // differently.
        s->item_outside = (!n->noextent && !box_inside(b, n->extent)) ? 1 : 0;
    } else if (mode == CLIP_BOX && it->kind == TLINE && !box_inside(b, n->extent)) {
        // An overlapping box is not enough for a line. A diagonal from (0,0) to (10,10) has an
        // extent that overlaps a clip box of 8..9 by 1..2, though the line itself stays clear of
        // it.
        if (!seg_in_box(&item_as_line(it)->seg, &b)) return false;
    }
    // Without copies the caller receives the tree's own item, in the coordinates of its own
    // design, and must not free it. With copies the item is the caller's and has the accumulated
    // placement applied.
    if (s->copy_items) {
        zitem* c = item_copy(it);
        s->copies_made++;
        const zscanlevel* l = s->level;
        if (c->kind == TLINE) {
            lineitem_apply_placement(it, &l->placement, l->placement_class, l->placement_scale,
                                     s->scale_bridges != 0, c);
        } else if (l->placement_class != 0) {
            xform_apply_item(&l->placement, c);
        }
        it = c;
    }
    w.item = it;
    w.stop = true;
    return true;
}

// Frees an item the caller would own (a null item, a section item or a copy).
void drop_ready_item(zscandata* s, zitem** it)
{
    if (!*it) return;
    // These are the kinds allocated by the scan. Any other item still belongs to the tree, and
    // only the pointer is dropped.
    if ((*it)->kind == TNULL || (*it)->kind == TSECTION || s->copy_items) item_free(it);
    *it = nullptr;
}

}  // namespace

// ---- Placement classes -----------------------------------------------------------------------

void xform_classify(const ztransform_tag& t, int32_t* cls, float* scale)
{
    // With c set, the class is 3 if a and d are both 0, as in a quarter turn, else 4. The scale is
    // the root of the absolute determinant: a = d = 0, b = 2, c = -2 gives class 3 and scale 2.
    if (t.c != 0) {
        if (t.a != 0 || t.d != 0) {
            *cls = 4;
            *scale = static_cast<float>(std::sqrt(std::fabs(double(t.d) * t.a - double(t.b) * t.c)));
        } else {
            *cls = 3;
            *scale = static_cast<float>(std::sqrt(std::fabs(double(t.b) * t.c)));
        }
        return;
    }
    // Without scaling or mirroring only the shift matters: class 1 with one, 0 for the identity. A
    // mirror such as a = -1, d = 1 falls through to class 2 with scale 1.
    if (t.a == 1 && t.d == 1) {
        *scale = 1;
        *cls = (t.tx != 0 || t.ty != 0) ? 1 : 0;
        return;
    }
    *cls = 2;
    *scale = static_cast<float>(std::sqrt(std::fabs(double(t.d) * t.a)));
}

// Tells whether criteria must be mapped into a placed design. A pure shift never asks for it; bit
// 2 of filter_kind asks for it on turned placements, and bit 1 on a scale other than 1.
bool scan_needs_item_xform(int32_t filter_kind, int32_t cls, float scale)
{
    if (cls == 0 || cls == 1) return false;
    if ((filter_kind & 2) && (cls == 3 || cls == 4)) return true;
    if ((filter_kind & 1) && scale != 1.0f) return true;
    return false;
}

void scan_level_set_placement(zscandata* s, const ztransform_tag& p)
{
    zscanlevel* l = s->level;
    int32_t pcls;
    float pscale;
    xform_classify(p, &pcls, &pscale);
    // The identity changes nothing, so the level goes on sharing its criterion lists and must not
    // be marked as their owner.
    if (pcls == 0) {
        l->filter_mapped = 0;
    } else {
        ztransform_tag acc;
        xform_compose(p, l->placement, &acc);
        l->placement = acc;
        bool was_mapped = l->filter_mapped != 0;
        bool needs = scan_needs_item_xform(s->filter_xform_kind, pcls, pscale);
        // Keeps the tolerance the same real distance: in a design placed at scale 2, a tolerance
        // of 0.01 becomes 0.005 in the design's own units.
        if (pscale > 0) l->tolerance /= pscale;
        if (needs) {
            zseldata mapped;
            filter_transform(l->filter, p, &mapped);
            // The old lists can go only now, since the mapped filter was built from them, and only
            // if this level owned them.
            if (was_mapped) filter_reset(&l->filter);
            l->filter = mapped;
        }
        l->filter_mapped = (needs || was_mapped) ? 1 : 0;
    }
    // Classifies the accumulated placement, which take_item applies to copies; pcls above
    // described the single step p.
    xform_classify(l->placement, &l->placement_class, &l->placement_scale);
    switch (s->clip_mode) {
    case CLIP_BOX:
        // An empty box has no corners to map and is left as it is.
        if (l->placement_class != 0 && l->clip_box.xmin < extent_empty_limit) {
            zsize_tag b;
            extent_untransform(&p, &l->clip_box, &b);
            l->clip_box = b;
        }
        break;
    case CLIP_NONE:
        break;
    default:
        if (pcls != 0) xform_unapply_seg(&p, &l->clip_seg);
        if (s->clip_mode == CLIP_INFINITE) {
            float dist;
            l->line_point = l->clip_seg.start;
            point_unit_dir(&l->clip_seg.start, &l->clip_seg.end, &l->line_dir, &dist);
        } else {
            zsize_tag b;
            // The box is rebuilt from the mapped segment with the new tolerance. Mapping the old
            // box would make it larger with every turned level.
            seg_extent(&l->clip_seg, &b);
            extent_grow(&b, l->tolerance, &l->clip_box);
        }
        break;
    }
}

// ---- Records ---------------------------------------------------------------------------------------

bool zscannodes::room(int i)
{
    // Makes sure index i can be stored. Indices up to SCAN_STACK_MAX lie in the record itself;
    // those above it go to the far block, which grows by doubling up to the limit.
    if (i <= SCAN_STACK_MAX)
        return true;
    if (i > SCAN_STACK_LIMIT)
        return false;
    const int need = i - SCAN_STACK_MAX;
    if (need <= far_room)
        return true;
    int grown = far_room > 0 ? far_room * 2 : SCAN_STACK_MAX;
    if (grown < need)
        grown = need;
    // The cap still covers need, because i is at most SCAN_STACK_LIMIT at this point.
    if (grown > SCAN_STACK_LIMIT - SCAN_STACK_MAX)
        grown = SCAN_STACK_LIMIT - SCAN_STACK_MAX;
    void* block = std::realloc(static_cast<void*>(far), static_cast<size_t>(grown) * sizeof(zitemtree*));
    // When realloc fails the old block stays valid, and far and far_room still describe it.
    if (block == nullptr)
        return false;
    far = static_cast<zitemtree**>(block);
    far_room = grown;
    return true;
}

zscandata* scan_alloc()
{
    zscandata* s = scan_free_list;
    if (s) {
        scan_free_list = s->free_link;
    } else {
        s = static_cast<zscandata*>(std::malloc(sizeof(zscandata)));
        // The deep levels' block is the record's own from now on.
        s->node.far = nullptr;
        s->node.far_room = 0;
    }
    // Everything but the two large arrays, which li and line_count govern.
    std::memset(static_cast<void*>(s), 0, offsetof(zscandata, node));
    // Clears from window to the end of the record, the part behind the arrays that the first
    // memset stopped short of.
    std::memset(reinterpret_cast<char*>(s) + offsetof(zscandata, window), 0,
                sizeof(zscandata) - offsetof(zscandata, window));
    s->line_count = 0;
    s->last_end = {1e10f, 1e10f};
    s->free_link = nullptr;
    return s;
}

// Puts back the bare record. Levels, chains and the reference set must be freed before, as
// scan_end does, or the next scan_alloc wipes the pointers to them.
void scan_release(zscandata** scan)
{
    if (!scan || !*scan) return;
    (*scan)->free_link = scan_free_list;
    scan_free_list = *scan;
    *scan = nullptr;
}

void scan_free_levels(zscandata* s)
{
    while (s->level && s->level->outer) scan_pop_include(s);
    // With li at 0, scan_next takes the walk as finished.
    s->li = 0;
    if (s->level) {
        level_free(s->level);
        s->level = nullptr;
    }
    itemlist_free(&s->pending);
    itemlist_free(&s->sr_chain);
    itemref_set_free(&s->ref_set);
    output_calls.winfill_free(&s->region);
}

void scan_end(zscandata** scan)
{
    if (!scan || !*scan) return;
    scan_free_levels(*scan);
    scan_release(scan);
}

bool scan_lines_append(zscandata* s, int16_t lo, int16_t hi)
{
    if (s->line_count >= SCAN_LINES_MAX) {
        msgcode_set("UILSPA");
        return false;
    }
    s->line_lo[s->line_count] = lo;
    s->line_hi[s->line_count] = hi;
    s->line_count++;
    return true;
}

// If a message code is set by the end, the scan is already freed and *scan is null. Callers
// therefore loop on the pointer together with scan_next.
void scan_start(const zitemref* ref, const zitem* clip, double tolerance, const zseldata* filter,
                int lines_wanted, const ztransform_tag& placement, int copy_items, zscandata** scan)
{
    zscandata* s = scan_alloc();
    *scan = s;
    itemref_copy(ref, &s->pos);
    // pos follows the walk from here on, while start keeps the original reference for
    // scan_recount_depth.
    itemref_copy(ref, &s->start);
    s->doc = (ref->section && ref->section->header) ? ref->doc : nullptr;
    s->copy_items = copy_items ? 1 : 0;
    s->line_count = 0;
    s->order_count = 0;
    s->section_depth = 0;
    s->first_step = 1;
    s->li = 1;
    // The empty slot above the start makes scan_climb end there instead of going on to the start
    // section's siblings.
    s->node[0] = nullptr;
    s->node[1] = ref->section;

    zseldata accept;
    filter_init(&accept);
    const zseldata* f = filter ? filter : &accept;
    s->fill = f->kinds[FK_FILL];
    s->stroke = f->kinds[FK_STROKE];
    // 2 when graphics and text are both wanted or both not, 1 for graphics alone, 0 for text
    // alone.
    s->text_graphics_mode = (f->kinds[FK_GRAPHICS] == f->kinds[FK_TEXT]) ? 2 : (f->kinds[FK_GRAPHICS] ? 1 : 0);
    s->images = f->kinds[FK_IMAGE];
    s->graphics_mode = f->graphics_mode;
    s->has_stroke_widths = filter_find_key(f, CK_SWIDTH) ? 1 : 0;
    s->has_print_numbers = filter_find_key(f, CK_PRINTNUM) ? 1 : 0;
    // Stroke widths and print numbers are tested in print_section_passes, which mode 0 would never
    // reach. Only the scan's own mode is raised; the level's filter keeps its 0.
    if (s->graphics_mode == 0 && (s->has_stroke_widths || s->has_print_numbers)) s->graphics_mode = 1;

    zscanlevel* l = level_new();
    s->level = l;
    scan_lines_from_filter(s, lines_wanted, f);
    l->outer = nullptr;
    l->tolerance = static_cast<float>(tolerance);
    l->placement = placement;
    s->default_placement = placement;
    // A plain struct copy: the criterion lists remain the caller's, so the filter passed in must
    // outlive the scan.
    l->filter = *f;
    filter_xform_kind(f, &s->filter_xform_kind);

    float tol = static_cast<float>(tolerance);
    if (!clip) {
        const zcriterion* win = f->windows;
        if (!win) {
            s->clip_mode = CLIP_NONE;
            // Nothing is clipped in this mode, but take_item still compares with this box when
            // report_outside is set.
            if (ref->section) extent_grow(&ref->section->extent, tol, &l->clip_box);
            else extent_init(&l->clip_box);
        } else {
            s->clip_mode = CLIP_BOX;
            extent_grow(&win->v.box, tol, &l->clip_box);
        }
    } else if (clip->kind == TMASK) {
        const zmaskitem* m = item_as_mask(clip);
        s->clip_mode = CLIP_BOX;
        // The lengths are full sizes about the centre. An origin x of 5, length1 of 4 and
        // tolerance of 0.005 give 2.995 to 7.005.
        l->clip_box.xmin = m->origin.x - (m->length1 * 0.5f + tol);
        l->clip_box.xmax = m->origin.x + (m->length1 * 0.5f + tol);
        l->clip_box.ymin = m->origin.y - (m->length2 * 0.5f + tol);
        l->clip_box.ymax = m->origin.y + (m->length2 * 0.5f + tol);
    } else if (clip->kind == TCONLINE) {
        seg_from_conline(item_as_conline(clip), &l->clip_seg);
        s->clip_mode = clip->mode != 0 ? CLIP_ARC : CLIP_INFINITE;
    } else {
        l->clip_seg = item_as_line(clip)->seg;
        // The segment's shape picks the mode: zero length is a point, a negative radius a straight
        // line, anything else an arc.
        if (l->clip_seg.length == 0) s->clip_mode = CLIP_POINT;
        else if (l->clip_seg.radius < 0) s->clip_mode = CLIP_LINE;
        else s->clip_mode = CLIP_ARC;
    }
    if (s->clip_mode != CLIP_NONE && s->clip_mode != CLIP_BOX && s->clip_mode != CLIP_INFINITE) {
        zsize_tag b;
        seg_extent(&l->clip_seg, &b);
        extent_grow(&b, tol, &l->clip_box);
    }
    if (s->clip_mode == CLIP_INFINITE) {
        float dist;
        l->line_point = l->clip_seg.start;
        point_unit_dir(&l->clip_seg.start, &l->clip_seg.end, &l->line_dir, &dist);
    }
    l->doc = s->doc;
    s->emit_sections = (s->clip_mode == CLIP_BOX || s->clip_mode == CLIP_NONE) ? 1 : 0;
    xform_classify(l->placement, &l->placement_class, &l->placement_scale);
    // Comes last because it maps the clip shape, tolerance and filter set up above through the
    // reference's own placement.
    scan_level_set_placement(s, ref->has_placement ? ref->placement : identity_xform);
    if (!msgcode_ok()) scan_end(scan);
}

// No filter, no line ranges and no copies: the items handed out are the tree's own.
void scan_start_section(zdoc_tag* doc, zitemtree* section, const zitem* clip, double tolerance,
                        const ztransform_tag& placement, zscandata** scan)
{
    zitemref ref;
    itemref_init(doc, section, &ref);
    scan_start(&ref, clip, tolerance, nullptr, 0, placement, 0, scan);
}

// Makes a record that carries a position and a default placement but no walk. It has no level, so
// the scale and mirror queries fall back on default_placement, and scan_next ends it at once.
zscandata* scan_new_doc(zdoc_tag* doc, const ztransform_tag& placement)
{
    zscandata* s = scan_alloc();
    itemref_init(doc, doc ? doc->root : nullptr, &s->pos);
    itemref_copy(&s->pos, &s->start);
    s->doc = doc;
    s->default_placement = placement;
    s->level = nullptr;
    s->li = 0;
    return s;
}

// ---- The walk ----------------------------------------------------------------------------------

namespace {

// Header tests on a section node below the start: class, overlay order and
// print items.
bool section_node_passes(zscandata* s, const zitemtree* n)
{
    const zsection_header* h = n->header;
    if (!filter_section_class_ok(&s->level->filter, n)) return false;
    // The order list names sections directly below a design's root, that is, those whose parent
    // section has no parent itself. Deeper sections are not compared.
    if (s->order_count > 0 && h->parent && h->parent->header && !h->parent->header->parent) {
        bool found = false;
        for (int i = 0; i < s->order_count && !found; ++i) found = s->order[i] == n->first;
        if (!found) return false;
    }
    if (s->graphics_mode != 0 && !h->placement && h->sclass >= 992 && h->sclass <= 1999)
        return print_section_passes(s, n);
    return true;
}

// A section or inner node that passed: include levels, section items, entering.
void take_section_node(walker& w, zitemtree* n)
{
    zscandata* s = w.scan;
    // The level is pushed before the section item is built and filtered, so both already use the
    // placed design's filter and placement. A failed push has left a message code, which ends the
    // scan.
    if (is_placing(n) && !scan_push_include(s, n)) {
        w.stop = true;
        return;
    }
    if (!s->emit_sections) {
        if (n->header && counted_section(s, s->li)) scan_enter_section(w);
        else scan_descend(w);
        return;
    }
    zitem* si = scan_section_item(s);
    if (!si) {
        scan_descend(w);
        return;
    }
    zsectitem* sect = item_as_section(si);
    // A section that fails the filter is entered without being handed out, so its items still get
    // their own tests. One whose name starts with a blank is handed out in any case.
    if (!item_passes_filter(s, si) && sect->name[0] != ' ') {
        item_free(&si);
        scan_enter_section(w);
        return;
    }
    // Replaces the section's single placement by the accumulated one. For an include, the level
    // pushed above already contains its own step.
    sect->placement = s->level->placement;
    if (!sect->include && sect->stroke > 0) sect->stroke_width *= xform_scale(&s->level->placement);
    // The descent waits for the next call, which gives the caller the chance to call
    // scan_skip_section first.
    s->descend_pending = 1;
    w.item = si;
    w.stop = true;
}

}  // namespace

// Returns the scan with *item set while there is more, and null once the walk is over or failed,
// in which case *scan is null too. Section items, null items and copies are the caller's to free.
zscandata* scan_next(zscandata** scan, zitem** item)
{
    *item = nullptr;
    zscandata* s = scan ? *scan : nullptr;
    walker w{s, nullptr, false};
    if (s && s->level && s->li > 0) {
        scan_advance(w);
        for (;;) {
            if (!msgcode_ok()) break;
            if (w.stop) {
                // Plain scans without section items drop their brackets.
                if (w.item && !s->emit_sections && (w.item->kind == TNULL || w.item->kind == TSECTION)) {
                    item_free(&w.item);
                    w.stop = false;
                    scan_advance(w);
                    continue;
                }
                break;
            }
            if (s->li == 0) break;
            zitemtree* n = s->node[s->li];
            // The clip test comes first. Line ranges apply only at depth 1, directly in the start
            // section, and the header tests leave out the start itself, which is met at depth 0.
            bool rejected = !n || !clip_passes(s, n) ||
                            (s->section_depth == 1 && s->line_count > 0 && !lines_pass(s, n)) ||
                            (n->header && s->section_depth > 0 && !section_node_passes(s, n));
            if (!rejected) {
                if (n->kind == TREE_LEAF) rejected = !take_item(w, n);
                else take_section_node(w, n);
            }
            // Climbing from a rejected node leaves out everything below it, so a failed box or
            // line test on an inner node saves its whole subtree.
            if (rejected) scan_climb(w);
        }
    }
    // An interrupt becomes a message code and so takes the same way out as an error, freeing the
    // scan.
    if (zstate && zstate->interrupt) msgcode_set("ZZSTOP");
    if (!s) return nullptr;
    if (msgcode_ok()) {
        if (s->li == 0) {
            drop_ready_item(s, &w.item);
            // The caller wants to keep the record: it stays allocated and is returned with a null
            // item, so such a caller must watch walk_ended to leave its loop.
            if (s->keep_record > 0) {
                s->walk_ended = 1;
                return s;
            }
            scan_end(scan);
            return nullptr;
        }
        *item = w.item;
        return s;
    }
    // An item may have been made ready before the code was set; it is dropped here because the
    // caller never gets to see it.
    drop_ready_item(s, &w.item);
    scan_end(scan);
    return nullptr;
}

// ---- Steering ------------------------------------------------------------------------------------

zitemtree* scan_skip_section(zscandata* s)
{
    // Works only right after a section item was handed out, while the descent is still pending.
    if (!s || !s->descend_pending) return nullptr;
    s->skip_requested = 1;
    zitemtree* n = s->node[s->li];
    if (n && is_placing(n)) {
        // The design will not be entered, so its level is popped at once; scan_advance then only
        // produces the closing null.
        scan_pop_include(s);
        return nullptr;
    }
    return n;
}

int scan_leave_section(zscandata* s)
{
    // With the slot blank, scan_climb cannot recognise a left child, so the right sibling is
    // passed over and the walk goes up a step.
    s->node[s->li] = nullptr;
    s->skip_requested = 0;
    s->descend_pending = 0;
    return s->li;
}

void scan_clip_box(const zsize_tag& box, zscandata* s)
{
    s->clip_mode = CLIP_BOX;
    s->window = box;
    extent_grow(&box, geom_tol, &s->grown_window);
    // Sets the current level only and takes the box in that level's coordinates. It is meant for a
    // scan that has not yet gone into a placed design.
    if (s->level) s->level->clip_box = s->grown_window;
}

void scan_narrow_box(zscandata* s, const zsize_tag& box)
{
    if (!s || !s->level || (s->clip_mode != CLIP_NONE && s->clip_mode != CLIP_BOX)) return;
    // An unclipped scan's level boxes were never mapped into the levels:
    // they are replaced, not met.
    const bool meet = s->clip_mode == CLIP_BOX;
    s->clip_mode = CLIP_BOX;
    for (zscanlevel* l = s->level; l; l = l->outer) {
        zsize_tag b = box;
        // Each level's placement is accumulated from the outside, so the box is taken back in one
        // step per level.
        if (l->placement_class != 0) extent_untransform(&l->placement, &box, &b);
        // Keeps the part common to both boxes: 0..10 met with 5..20 leaves 5..10.
        if (meet) {
            b.xmin = std::max(b.xmin, l->clip_box.xmin);
            b.xmax = std::min(b.xmax, l->clip_box.xmax);
            b.ymin = std::max(b.ymin, l->clip_box.ymin);
            b.ymax = std::min(b.ymax, l->clip_box.ymax);
        }
        l->clip_box = b;
    }
}

void scan_clip_point(const zcoord_tag& p, float hw, zscandata* s)
{
    zsize_tag b{p.x - hw, p.x + hw, p.y - hw, p.y + hw};
    scan_clip_box(b, s);
}

void scan_clip_point_ref(const zitemref* ref, zscandata* s, const zcoord_tag& p, float hw)
{
    s->clip_mode = CLIP_BOX;
    if (!s->level) return;
    s->level->clip_box = zsize_tag{p.x - hw, p.x + hw, p.y - hw, p.y + hw};
    // Maps the box just set into the reference's coordinates. It also composes the placement into
    // the level, so a second call on the same level would apply it twice.
    scan_level_set_placement(s, ref->has_placement ? ref->placement : identity_xform);
}

void scan_lines_default(zscandata* s)
{
    s->line_count = 0;
    scan_lines_append(s, 100, 10100);
}

// The counterpart of the mask case in scan_start: x from 2 to 6 becomes centre 4 and length1 4,
// from which scan_start gets the same box back, grown by the tolerance.
zitem* item_new_mask_box(const zsize_tag& box)
{
    zitem* it = nullptr;
    item_new(&it, TMASK);
    zmaskitem* m = item_as_mask(it);
    m->line = 0;
    m->type = 0;
    m->origin = {(box.xmin + box.xmax) * 0.5f, (box.ymin + box.ymax) * 0.5f};
    m->direction = {1, 0};
    m->length1 = box.xmax - box.xmin;
    m->length2 = box.ymax - box.ymin;
    return it;
}

// ---- Queries ---------------------------------------------------------------------------------------

zitemtree* scan_section(const zscandata* s, zitemtree** out)
{
    // A leaf or inner node has no header, so the search goes up the tree to the section that holds
    // it. Without a walk under way the result is null.
    zitemtree* n = (s && s->li > 0) ? s->node[s->li] : nullptr;
    while (n && !n->header) n = n->parent;
    if (out) *out = n;
    return n;
}

int scan_line_number(const zscandata* s)
{
    const zitemtree* n = s->node[s->li];
    return n ? n->first : 0;
}

bool scan_is_mirrored(const zscandata* s)
{
    if (!s) return false;
    const ztransform_tag& t = s->level ? s->level->placement : s->default_placement;
    // A negative determinant means that the placement reverses orientation. The products are
    // formed in double to keep the sign right when they nearly cancel.
    return double(t.a) * t.d - double(t.b) * t.c < 0;
}

float scan_scale(const zscandata* s)
{
    if (!s) return 1.0f;
    const ztransform_tag& t = s->level ? s->level->placement : s->default_placement;
    return static_cast<float>(std::sqrt(std::fabs(double(t.a) * t.d - double(t.b) * t.c)));
}

// Recomputes section_depth from the tree by counting parent sections up to the scan's start. A
// section directly below the start gives 1. If the start is not reached the old depth stays.
void scan_recount_depth(zscandata* s)
{
    zitemtree* sec = nullptr;
    scan_section(s, &sec);
    const zitemtree* start = s->start.section;
    int depth = 0;
    // A local count: the placed list is read from its end while s->pos stays unchanged.
    int placed = s->pos.placed_count;
    zitemtree* n = sec;
    // The step limit ends the loop even if the parent links never lead to the start.
    for (int steps = 0; steps < 200; ++steps) {
        if (!n || n == start) {
            if (n == start) s->section_depth = static_cast<int16_t>(depth);
            return;
        }
        zitemtree* p = n->header ? n->header->parent : nullptr;
        if (!p && placed > 0) {
            zitemtree* placing = s->pos.placed[--placed];
            // The placing node counts as the step out of the placed design.
            n = placing;
            ++depth;
            continue;
        }
        n = p;
        ++depth;
    }
}

void scan_note_item(zscandata* s, const zitem* it)
{
    s->last_type = it->type;
    item_end_point(it, &s->last_end);
    item_start_point(it, &s->last_start);
    float a = item_end_dir_angle(it);
    s->last_tangent = {std::cos(a), std::sin(a)};
}

// Writes a changed stroke width back into the tree. The scan must still stand on the node the item
// came from, because the section is found from the current stack position.
void scan_section_width_set(zscandata* s, const zitem* section_item)
{
    const zsectitem* si = item_as_section(section_item);
    if (si->include || si->stroke < 1) return;
    zitemtree* sec = scan_section(s, nullptr);
    if (sec && sec->header) sec->header->stroke_width = si->stroke_width;
}

// ---- Consumers of plain scans -----------------------------------------------------------

void print_items_collect(const zitemref* ref, zitem** list)
{
    zseldata accept;
    filter_init(&accept);
    zscandata* s = nullptr;
    // Asks for copies, so the collected list owns its items and the tree is not touched.
    scan_start(ref, nullptr, 0.005, &accept, 1,
               ref->has_placement ? ref->placement : identity_xform, 1, &s);
    int n = 0;
    int skip_depth = 0;
    zitem* tail = nullptr;
    zitem* it = nullptr;
    while (s && scan_next(&s, &it)) {
        if (!it) continue;
        if (it->kind == TSECTION) {
            const zsectitem* si = item_as_section(it);
            if (skip_depth == 0) {
                if (si->sclass == 798) {
                    scan_skip_section(s);
                } else if (si->sclass >= 1001 && si->sclass <= 1999) {
                    n = si->sclass % 1000;
                    if (!si->include && si->stroke >= 11 && si->stroke <= 19)
                        skip_depth = s->section_depth + 1;
                }
            }
            item_free(&it);
        } else if (it->kind == TNULL) {
            if (s->section_depth < skip_depth) skip_depth = 0;
            item_free(&it);
        } else if (it->type == 99) {
            item_free(&it);
        } else {
            item_type_from_number(n, it);
            itemlist_append_tail(it, list, &tail);
        }
    }
}

// Collects the line numbers of the sections directly below the start, each as a range of one line.
// lows and highs need room for SCAN_LINES_MAX entries.
void section_lines_collect(const zitemref* ref, const zseldata* filter, int16_t* lows,
                           int16_t* highs, int16_t* count)
{
    *count = 0;
    zscandata* s = nullptr;
    scan_start(ref, nullptr, 0.005, filter, 1, identity_xform, 0, &s);
    zitem* it = nullptr;
    bool first = true;
    while (s && scan_next(&s, &it)) {
        if (!it) continue;
        if (it->kind == TSECTION) {
            // The first section item is the start itself and is not listed.
            if (!first && s->section_depth >= 1 && *count < SCAN_LINES_MAX) {
                lows[*count] = it->line;
                highs[*count] = it->line;
                (*count)++;
                // Skipping the content keeps deeper sections out of the result.
                scan_skip_section(s);
            }
            first = false;
            item_free(&it);
        } else if (it->kind == TNULL) {
            item_free(&it);
        }
    }
    if (*count == 0) {
        // With no section found the result is the single range 0..0, so callers have at least one
        // entry to read.
        lows[0] = highs[0] = 0;
        *count = 1;
    }
}
