// KNIfe and its measuring mode: one-ups collected and paired, their
// coincident lines found by a joint descent of the two designs' item trees,
// knife records joined, finished with merged bridges, and written into
// "KNIFE" sections beside the one-ups that own them.

#include "kernel/tooling/knife_paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/contour/doubles.h"
#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/tooling/bridge_edit.h"
#include "kernel/tooling/knife_merge.h"

namespace {

constexpr float min_line = 0.1f;        // lines this short take no part
constexpr float term_tol = 1e-5f;       // matrix terms of equal placements

zsize_tag box_placed(const zsize_tag& b, const ztransform_tag& t)
{
    zsize_tag out;
    extent_init(&out);
    const zcoord_tag c[4] = {{b.xmin, b.ymin}, {b.xmax, b.ymin}, {b.xmin, b.ymax}, {b.xmax, b.ymax}};
    for (const zcoord_tag& p : c) {
        zcoord_tag q;
        xform_apply_point(p.x, p.y, &t, &q);
        extent_add_point(&q, &out);
    }
    return out;
}

// Only an inverted box is empty. The box of a vertical or horizontal line has zero width or height
// and still counts.
bool box_empty(const zsize_tag& b)
{
    return b.xmin > b.xmax || b.ymin > b.ymax;
}

// Box overlap with the near distance as margin.
bool box_overlap_near(const zsize_tag& a, const zsize_tag& b)
{
    return !box_empty(a) && !box_empty(b) && extent_overlap_doubles(&a, &b);
}

// The search starts at the parent, so a node with a header of its own does not find itself. Null
// means that no node above has a header.
zitemtree* holding_section(zitemtree* node)
{
    for (zitemtree* up = node->parent; up != nullptr; up = up->parent)
        if (up->header != nullptr)
            return up;
    return nullptr;
}

// Position in the document list counted from the current document. A document that is not in the
// list ranks behind the listed ones, so knife_pairs_build can still compare it.
int doc_rank(zdoc_tag* doc)
{
    int k = 0;
    for (zdoc_tag* d = current_doc_get(); d != nullptr; d = d->next, ++k)
        if (d == doc)
            return k;
    return 1 << 20;
}

zplacement* placement_of(const zknifeoneup* u)
{
    return u->header != nullptr ? u->header->placement : nullptr;
}

// ---- Tree descent

// A node of a design that the search does not enter.
bool node_skipped(const zitemtree* n)
{
    if (n->kind == TREE_PLACED)
        return true;
    if (n->header == nullptr)
        return false;
    const int c = n->header->sclass;
    // Classes 3 to 999 are closed to the search, classes 1000 to 1999 only when their stroke is
    // above 0. Class 2 is entered, and so is class 1000 with stroke 0.
    return (c >= 3 && c <= 999) || (c >= 1000 && c <= 1999 && n->header->stroke > 0);
}

bool node_inner(const zitemtree* n)
{
    return n->kind != TREE_LEAF;
}

float shorter_side(const zsize_tag& b)
{
    return std::min(b.xmax - b.xmin, b.ymax - b.ymin);
}

// State of one descent. The two sides are borrowed from the pairing record, and the segments of
// the built records point at them until knife_records_build gives each record its own copies.
struct build_ctx {
    zkniferecord* pairing;
    zknifeside* first;     // the pairing record's sides
    zknifeside* second;
    zkniferecord* built;   // records of this pairing record
    zdoc_tag* layout;
};

zknifeseg* seg_make(build_ctx* c, zknifeside* side, zdoc_tag* doc, zitemtree* leaf)
{
    zknifeseg* g = knife_seg_new();
    g->side = side;
    g->leaf = leaf;
    g->doc = doc;
    const zitem* it = leaf->item;
    g->line = it->line;
    // The first placement stands for the whole side: it decides the mirroring and puts the segment
    // into layout position. Other placements of the side are reached later through their own
    // transforms.
    zplacement* first = knife_side_at(side, 0);
    g->mirrored = first != nullptr && xform_is_mirrored(&first->xform);
    g->type = knife_ruletype_to_doc(doc, it, g->mirrored);
    g->pointage = it->pointage;
    g->subtype = it->subtype;
    g->seg = item_as_line(it)->seg;
    zplacement* p = knife_side_at(side, 0);
    if (p != nullptr)
        xform_apply_seg(&p->xform, &g->seg);
    (void)c;
    return g;
}

zkniferecord* record_find(zkniferecord* list, const zitemtree* leaf, const zknifeside* side)
{
    // The side is compared as well as the leaf, because a design paired with itself has the same
    // leaf on both sides, and those are two different lines in the layout.
    for (zkniferecord* r = list; r != nullptr; r = r->next)
        for (const zknifeseg* s = r->segs; s != nullptr; s = s->next)
            if (s->leaf == leaf && s->side == side)
                return r;
    return nullptr;
}

void seg_push(zkniferecord* r, zknifeseg* g)
{
    // Appending keeps the order of discovery, which matters later: the half-turn merge looks up
    // the first segment, and the longest-line choice prefers the first on a tie. The caller must
    // pass a segment whose next is null.
    zknifeseg** at = &r->segs;
    while (*at != nullptr)
        at = &(*at)->next;
    *at = g;
}

// Tests one pair of leaves and files a coincidence under the records built so far. Depending on
// which of the two lines is already held, it opens a record, extends one, or joins two, so that
// lines linked through a common partner end up in one record.
void knife_item_match(build_ctx* c, zitemtree* na, zitemtree* nb)
{
    const zitem* a = na->item;
    const zitem* b = nb->item;
    if (a == nullptr || b == nullptr || a->kind != TLINE || b->kind != TLINE)
        return;
    if (item_as_line(a)->seg.length <= min_line || item_as_line(b)->seg.length <= min_line)
        return;
    zseldata f = knife_run.filter;
    if (!item_filter_match(c->pairing->doc_a, f, a) || !item_filter_match(c->pairing->doc_b, f, b))
        return;
    // The comparison runs in the first design's frame; only a copy of the second line is mapped
    // there.
    zgeomline_tag sb = item_as_line(b)->seg;
    xform_apply_seg(&c->pairing->pairing, &sb);
    bool exact = false;
    float near = 0.0f;
    if (!segs_overlap(&item_as_line(a)->seg, &sb, &exact, &near))
        return;
    // Lines that nearly coincide form no record. The flag makes knife_run_steps refuse the whole
    // run with LNCLOS once the search is over.
    if (!exact) {
        knife_run.near_found = true;
        return;
    }
    zkniferecord* ra = record_find(c->built, na, c->first);
    zkniferecord* rb = record_find(c->built, nb, c->second);
    if (ra == nullptr && rb == nullptr) {
        zkniferecord* r = knife_record_new();
        r->doc_a = c->pairing->doc_a;
        r->doc_b = c->pairing->doc_b;
        r->pairing = c->pairing->pairing;
        zplacement* p = knife_side_at(c->first, 0);
        r->xform = p != nullptr ? p->xform : xform_identity;
        seg_push(r, seg_make(c, c->first, c->pairing->doc_a, na));
        seg_push(r, seg_make(c, c->second, c->pairing->doc_b, nb));
        r->next = c->built;
        c->built = r;
    } else if (ra == nullptr) {
        seg_push(rb, seg_make(c, c->first, c->pairing->doc_a, na));
    } else if (rb == nullptr) {
        seg_push(ra, seg_make(c, c->second, c->pairing->doc_b, nb));
    } else if (ra != rb) {
        // Both lines already hold records: the first one's lines join the second.
        zknifeseg* moved = ra->segs;
        // The emptied record stays in the built list. record_find can no longer hit it, having no
        // segments, and knife_records_build frees it after the descent.
        ra->segs = nullptr;
        while (moved != nullptr) {
            zknifeseg* n = moved->next;
            moved->next = nullptr;
            seg_push(rb, moved);
            moved = n;
        }
    }
}

void children(zitemtree* n, zitemtree** l, zitemtree** r)
{
    *l = n->left;
    *r = n->right;
}

// Opens one node of the pair at a time and follows both of its children against the other node,
// until two leaves meet. A pair whose boxes lie apart is dropped with everything below it, which
// spares comparing every line with every other. Each pair of leaves is reached at most once, since
// the children of a node share no leaves.
void knife_tree_match(build_ctx* c, zitemtree* na, zitemtree* nb)
{
    if (na == nullptr || nb == nullptr || node_skipped(na) || node_skipped(nb))
        return;
    // The second box is carried into the first design's frame, as the extents of the two trees are
    // stored in different frames.
    if (!box_overlap_near(na->extent, box_placed(nb->extent, c->pairing->pairing)))
        return;
    const bool ia = node_inner(na), ib = node_inner(nb);
    if (!ia && !ib) {
        knife_item_match(c, na, nb);
        return;
    }
    bool open_a = ia && !ib;
    // Of two inner nodes the one with the larger shorter side is opened, so that both boxes shrink
    // together. With shorter sides of 40 and 25 the first node opens; equal sides open the second.
    if (ia && ib)
        open_a = shorter_side(na->extent) > shorter_side(nb->extent);
    zitemtree *l = nullptr, *r = nullptr;
    if (open_a) {
        children(na, &l, &r);
        knife_tree_match(c, l, nb);
        knife_tree_match(c, r, nb);
    } else {
        children(nb, &l, &r);
        knife_tree_match(c, na, l);
        knife_tree_match(c, na, r);
    }
}

bool halfturn(const ztransform_tag& t)
{
    // The terms come from an inversion and a composition, so they are compared within term_tol and
    // not exactly.
    return std::fabs(t.a + 1.0f) <= term_tol && std::fabs(t.b) <= term_tol;
}

// Moves the list entries themselves and keeps their order. The source side ends up empty, which is
// how knife_halfturn_merge recognises a record that was folded away.
void side_append_all(zknifeside* to, zknifeside* from)
{
    while (zknifeplace* p = from->places) {
        from->places = p->next;
        p->next = nullptr;
        zknifeplace** at = &to->places;
        while (*at != nullptr)
            at = &(*at)->next;
        *at = p;
    }
}

// Coincidences of a half-turned arrangement are found once in each order:
// the later record is folded into the earlier one.
void knife_halfturn_merge(zkniferecord** list)
{
    // A half turn is its own inverse, so when line x meets y, line y meets x as well and two
    // records arise. With one-ups P and Q on the sides of both, the folded record has P, Q on its
    // first side and Q, P on its second: two occurrences of one coincidence.
    for (zkniferecord* r = *list; r != nullptr; r = r->next) {
        if (r->segs == nullptr || r->sides == nullptr || knife_side_count(r->sides) == 0)
            continue;
        for (zkniferecord* s = r->next; s != nullptr; s = s->next) {
            bool same = false;
            for (const zknifeseg* g = s->segs; g != nullptr && !same; g = g->next)
                same = g->leaf == r->segs->leaf;
            if (!same || s->sides == nullptr || s->sides->next == nullptr)
                continue;
            // The sides are crossed over, because the later record holds the same lines in the
            // opposite order. Adding them straight would name the wrong one-up for each line.
            side_append_all(r->sides, s->sides->next);
            side_append_all(r->sides->next, s->sides);
            break;
        }
    }
    // Records folded into an earlier one have no places left and are released here, after the
    // search loop no longer walks over them.
    for (zkniferecord** at = list; *at != nullptr;) {
        zkniferecord* r = *at;
        if (r->sides == nullptr || knife_side_count(r->sides) == 0) {
            *at = r->next;
            knife_record_free(r);
        } else {
            at = &r->next;
        }
    }
}

// ---- Joining

int side_index(const zknifeside* sides, const zknifeside* side)
{
    // Together with side_nth this translates a side pointer from one record to the matching side
    // of a copy, by position.
    int k = 0;
    for (const zknifeside* s = sides; s != nullptr; s = s->next, ++k)
        if (s == side)
            return k;
    return -1;
}

zknifeside* side_nth(zknifeside* sides, int k)
{
    for (; sides != nullptr && k > 0; --k)
        sides = sides->next;
    return sides;
}

// The position found is the column. Places at the same position on all sides of a record belong to
// one occurrence of its coincident lines.
int place_index(const zknifeside* side, const zplacement* p)
{
    int k = 0;
    for (const zknifeplace* q = side->places; q != nullptr; q = q->next, ++k)
        if (q->placement == p)
            return k;
    return -1;
}

// Frees the list entry but returns its placement. Later entries move up by one, so the same column
// has to be taken from every side of the record or the sides fall out of step.
zplacement* side_take(zknifeside* side, int j)
{
    zknifeplace** at = &side->places;
    for (; *at != nullptr && j > 0; --j)
        at = &(*at)->next;
    if (*at == nullptr)
        return nullptr;
    zknifeplace* p = *at;
    *at = p->next;
    zplacement* pl = p->placement;
    knife_place_free(p);
    return pl;
}

// Moves column j of every side of `from` to the sides of `to` starting at `to_first`.
void knife_side_move_column(zkniferecord* from, int j, zknifeside* to_first)
{
    zknifeside* t = to_first;
    // Taking and adding run over the sides in parallel, so the moved occurrence lands in one
    // common column of the receiving record.
    for (zknifeside* s = from->sides; s != nullptr && t != nullptr; s = s->next, t = t->next) {
        zplacement* p = side_take(s, j);
        if (p != nullptr)
            knife_side_add(t, p);
    }
}

// J: empty sides like R's then S's; R's segments and S's but the shared one.
zkniferecord* knife_record_copy(const zkniferecord* r, const zkniferecord* s, const zknifeseg* shared,
                                zknifeside** s_first)
{
    zkniferecord* j = knife_record_new();
    j->doc_a = r->doc_a;
    j->doc_b = r->doc_b;
    j->pairing = r->pairing;
    zknifeside** tail = &j->sides;
    // nr counts the sides of r so that s_first can point behind them. With two sides each, the
    // copy has four, s_first is the third, and a segment on the second side of s goes to the
    // fourth.
    int nr = 0;
    for (const zknifeside* x = r->sides; x != nullptr; x = x->next, ++nr) {
        *tail = knife_side_new();
        tail = &(*tail)->next;
    }
    for (const zknifeside* x = s->sides; x != nullptr; x = x->next) {
        *tail = knife_side_new();
        tail = &(*tail)->next;
    }
    *s_first = side_nth(j->sides, nr);
    for (const zknifeseg* g = r->segs; g != nullptr; g = g->next) {
        zknifeseg* c = knife_seg_new();
        *c = *g;
        c->next = nullptr;
        // The plain assignment above also copied the link and the side of the source record; both
        // must be replaced before the segment is appended.
        c->side = side_nth(j->sides, side_index(r->sides, g->side));
        seg_push(j, c);
    }
    for (const zknifeseg* g = s->segs; g != nullptr; g = g->next) {
        // The shared line is already present through the copy of r's segment. A second copy would
        // enter the same line twice into the merge.
        if (g == shared)
            continue;
        zknifeseg* c = knife_seg_new();
        *c = *g;
        c->next = nullptr;
        c->side = side_nth(*s_first, side_index(s->sides, g->side));
        seg_push(j, c);
    }
    return j;
}

// Whether one one-up is named on two sides of the record that hold one and
// the same line: two occurrences of the record then run through one line.
bool record_names_line_twice(const zkniferecord* r)
{
    for (const zknifeseg* a = r->segs; a != nullptr; a = a->next)
        for (const zknifeseg* b = a->next; b != nullptr; b = b->next) {
            // Two segments on the same side cannot meet this way, and different leaves are
            // different lines, so only equal leaves on two sides are looked at.
            if (a->leaf != b->leaf || a->side == b->side)
                continue;
            for (const zknifeplace* p = a->side->places; p != nullptr; p = p->next)
                if (knife_side_has(b->side, p->placement))
                    return true;
        }
    return false;
}

// Derives the record's transform and each segment's layout position again from the first placement
// of its side. This is needed whenever places have moved, because the stored positions belong to
// whichever placement was first before. Without a placement, the segment stays in its design's
// frame.
void knife_record_refresh(zkniferecord* r)
{
    zplacement* first = r->sides != nullptr ? knife_side_at(r->sides, 0) : nullptr;
    r->xform = first != nullptr ? first->xform : xform_identity;
    for (zknifeseg* g = r->segs; g != nullptr; g = g->next) {
        if (g->leaf == nullptr || g->leaf->item == nullptr)
            continue;
        g->seg = item_as_line(g->leaf->item)->seg;
        zplacement* p = knife_side_at(g->side, 0);
        if (p != nullptr)
            xform_apply_seg(&p->xform, &g->seg);
    }
}

// Replaces the record at *at by one record per occurrence (column), each
// with the one reference of that column on every side and copies of the
// segments.
void knife_record_split(zkniferecord** at)
{
    zkniferecord* j = *at;
    const int columns = j->sides != nullptr ? knife_side_count(j->sides) : 0;
    // A record with a single occurrence is already as split as it can be and is left in place.
    if (columns < 2)
        return;
    zkniferecord* first = nullptr;
    zkniferecord** tail = &first;
    for (int c = 0; c < columns; ++c) {
        zkniferecord* x = knife_record_new();
        x->doc_a = j->doc_a;
        x->doc_b = j->doc_b;
        x->pairing = j->pairing;
        x->xform = j->xform;
        zknifeside** side_tail = &x->sides;
        for (const zknifeside* side = j->sides; side != nullptr; side = side->next) {
            *side_tail = knife_side_new();
            // A side with fewer places than the first stays empty in this record, but it is still
            // created so that the positions of the sides match.
            if (zplacement* p = knife_side_at(side, c))
                knife_side_add(*side_tail, p);
            side_tail = &(*side_tail)->next;
        }
        for (const zknifeseg* g = j->segs; g != nullptr; g = g->next) {
            zknifeseg* copy = knife_seg_new();
            *copy = *g;
            copy->next = nullptr;
            copy->side = side_nth(x->sides, side_index(j->sides, g->side));
            seg_push(x, copy);
        }
        *tail = x;
        // The new records are chained in column order and then put where the old one stood, so the
        // rest of the list is not disturbed.
        tail = &x->next;
    }
    *tail = j->next;
    *at = first;
    // The old record is cut off from the list before it is released; its successor now follows the
    // last new record.
    j->next = nullptr;
    knife_record_free(j);
}

bool record_dead(const zkniferecord* r)
{
    // Counting the first side is enough, since columns are moved out of all sides together.
    return r->segs == nullptr || r->sides == nullptr || knife_side_count(r->sides) == 0;
}

void records_drop_dead(zkniferecord** list)
{
    for (zkniferecord** at = list; *at != nullptr;) {
        zkniferecord* r = *at;
        if (record_dead(r)) {
            *at = r->next;
            knife_record_free(r);
        } else {
            at = &r->next;
        }
    }
}

// ---- Regions

float box_distance(const zsize_tag& a, const zsize_tag& b)
{
    // The larger of the two gaps is used, not the diagonal: gaps of 3 in x and 4 in y give 4.
    // Boxes that touch or overlap have distance 0.
    const float gx = std::max(0.0f, std::max(a.xmin - b.xmax, b.xmin - a.xmax));
    const float gy = std::max(0.0f, std::max(a.ymin - b.ymax, b.ymin - a.ymax));
    return std::max(gx, gy);
}

// Numbers count from 1, so 0 can stand for a record that is not in the list.
int record_number(const zkniferecord* list, const zkniferecord* rec)
{
    int k = 1;
    for (const zkniferecord* r = list; r != nullptr; r = r->next, ++k)
        if (r == rec)
            return k;
    return 0;
}

void pad10(const char* text, int number, char* out)
{
    // The name field has a fixed length and is filled with blanks, without a terminating null.
    // Text and number longer than the field are cut off at its end.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%d", text, number);
    std::memset(out, ' ', SECTION_NAME_LEN);
    std::memcpy(out, buf, std::min<size_t>(std::strlen(buf), SECTION_NAME_LEN));
}

bool written_type(int16_t type)
{
    // knife_sections_fit and knife_sections_write both use this test; if they differed, the lines
    // counted beforehand would not be the lines written.
    return type != kept_line_type;
}

// Designs placed by the one-ups, each once.
std::vector<zdoc_tag*> placed_docs(zknifeoneup* oneups)
{
    std::vector<zdoc_tag*> docs;
    for (zknifeoneup* u = oneups; u != nullptr; u = u->next) {
        zplacement* p = placement_of(u);
        if (p != nullptr && p->doc != nullptr && std::find(docs.begin(), docs.end(), p->doc) == docs.end())
            docs.push_back(p->doc);
    }
    return docs;
}

}   // namespace

// ---- Options

void knife_options(bool measuring, const zitemref* measure_section, zitemref* work)
{
    // This resets the run state, so it comes before any setting is stored in it. The caller has to
    // end the run on every path, also when an option is refused.
    knife_run_start();
    knife_run.measuring = measuring;
    zdoc_tag* doc = current_doc_get();
    knife_run.filter_doc = doc;
    if (measuring) {
        *work = *measure_section;
        // Measuring works with a fixed filter and returns before any command option is read, so
        // options cannot influence it.
        filter_init(&knife_run.filter);
        filter_from_texts("0..2,1000..", "1", &knife_run.filter);
        return;
    }
    opt_get_section(false, work);
    if (!msgcode_ok())
        return;
    opt_item_filter_level(doc, 0);
    filter_copy(&seldata_global, &knife_run.filter);
    if (opt_given(kwno::K_KEEP)) {
        const int16_t keep = opt_get_int(kwno::K_KEEP);
        if (!msgcode_ok())
            return;
        // A keep type at or above the limit is refused with UIDVAL before kept_line_type is
        // touched.
        if (keep >= knife_keep_max) {
            msgcode_set("UIDVAL");
            return;
        }
        kept_line_type = keep;
    }
    const float unit = doc_unit_factor();
    const int values = opt_value_count(kwno::K_POSITIONAL);
    if (values >= 1) {
        const int v = opt_first_value(kwno::K_POSITIONAL);
        const float t = optval_get_length(v, unit);
        if (!msgcode_ok())
            return;
        // With one value the near distance follows from the tolerance: the step is added to it. A
        // second value replaces that sum. Without values, the tolerances stay as the run started
        // with them.
        float n = t + knife_near_step;
        if (values >= 2) {
            n = optval_get_length(v + 1, unit);
            if (!msgcode_ok())
                return;
        }
        // Both values are set together and only after both were read, so a faulty second value
        // does not leave half a setting.
        knife_tolerance_set(t, n);
    }
}

// ---- Steps

void knife_oneups_collect(zitemtree* section, bool command, zknifeoneup** out)
{
    *out = nullptr;
    zknifeoneup** tail = out;
    std::vector<zitemtree*> stack;
    if (section == nullptr)
        return;
    if (section->left != nullptr) stack.push_back(section->right), stack.push_back(section->left);
    while (!stack.empty() && msgcode_ok()) {
        // The walk is depth first with the left child on top of the stack, which yields the
        // one-ups in tree order. An explicit stack keeps deep trees off the call stack.
        zitemtree* n = stack.back();
        stack.pop_back();
        if (n == nullptr || n->kind == TREE_LEAF || n->kind == TREE_ITEMS)
            continue;
        if (n->kind != TREE_PLACED || n->header == nullptr || n->header->placement == nullptr) {
            stack.push_back(n->right);
            stack.push_back(n->left);
            continue;
        }
        zplacement* p = n->header->placement;
        for (zknifeoneup* u = *out; u != nullptr; u = u->next) {
            zplacement* q = placement_of(u);
            const float e = knife_run.near;
            // Same design, same box and same matrix terms make a duplicate, refused with INCDUP.
            // The shift is not compared itself; for equal matrix terms the box shows it, with the
            // near distance as margin. One-ups collected so far remain in the list for the caller
            // to free.
            if (q->doc == p->doc && std::fabs(u->box.xmin - n->extent.xmin) <= e &&
                std::fabs(u->box.xmax - n->extent.xmax) <= e && std::fabs(u->box.ymin - n->extent.ymin) <= e &&
                std::fabs(u->box.ymax - n->extent.ymax) <= e && std::fabs(q->xform.a - p->xform.a) <= term_tol &&
                std::fabs(q->xform.b - p->xform.b) <= term_tol && std::fabs(q->xform.c - p->xform.c) <= term_tol &&
                std::fabs(q->xform.d - p->xform.d) <= term_tol) {
                msgcode_set("INCDUP");
                return;
            }
        }
        // The knife section goes on the line after the one-up, so a one-up on the last possible
        // line leaves no room for it.
        if (n->first >= LINE_LAST) {
            msgcode_set("UILEXT");
            return;
        }
        if (command) {
            // The knife section goes on the next line; an entry there must be one.
            zitemtree* holder = holding_section(n);
            zitemtree* next = holder != nullptr ? section_find_line(holder, n->first + 1) : nullptr;
            if (next != nullptr && (next->header == nullptr || next->kind == TREE_PLACED)) {
                msgcode_set("UILSEC");
                return;
            }
        }
        zknifeoneup* u = knife_oneup_new();
        u->node = n;
        u->header = n->header;
        u->line = n->first;
        u->box = n->extent;
        *tail = u;
        tail = &u->next;
    }
}

// Groups the neighbouring one-ups by how they lie to each other, so the tree search runs once per
// arrangement and not once per pair. Three copies in a row at a step of 40 form the pairs 1-2 and
// 2-3 with the same pairing: one record with two columns.
void knife_pairs_build(zknifeoneup* oneups, zkniferecord** list)
{
    *list = nullptr;
    for (zknifeoneup* a = oneups; a != nullptr; a = a->next) {
        for (zknifeoneup* b = a->next; b != nullptr; b = b->next) {
            if (!box_overlap_near(a->box, b->box))
                continue;
            zplacement* pa = placement_of(a);
            zplacement* pb = placement_of(b);
            // A fixed order of the designs lets the pairs of two different designs meet in one
            // record, whichever of them comes first in the layout.
            if (doc_rank(pb->doc) < doc_rank(pa->doc))
                std::swap(pa, pb);
            ztransform_tag inv_a, pairing, inverse;
            xform_invert(pa->xform, &inv_a);
            // The pairing leads from the second design's frame through the layout into the first
            // design's frame, so it does not depend on where the pair stands.
            xform_compose(pb->xform, inv_a, &pairing);
            xform_invert(pairing, &inverse);
            zkniferecord* found = nullptr;
            bool reversed = false;
            for (zkniferecord* r = *list; r != nullptr && found == nullptr; r = r->next) {
                if (r->doc_a == pa->doc && r->doc_b == pb->doc && xform_equal(&r->pairing, &pairing)) {
                    found = r;
                } else if (r->doc_a == pb->doc && r->doc_b == pa->doc && xform_equal(&r->pairing, &inverse)) {
                    // The same arrangement seen from the other one-up, such as a shift of -40
                    // where the record has 40. The placements then go to opposite sides, and the
                    // column again fits the record's pairing.
                    found = r;
                    reversed = true;
                }
            }
            if (found != nullptr) {
                knife_side_add(found->sides, reversed ? pb : pa);
                knife_side_add(found->sides->next, reversed ? pa : pb);
                continue;
            }
            zkniferecord* r = knife_record_new();
            r->doc_a = pa->doc;
            r->doc_b = pb->doc;
            r->pairing = pairing;
            r->sides = knife_side_new();
            r->sides->next = knife_side_new();
            knife_side_add(r->sides, pa);
            knife_side_add(r->sides->next, pb);
            r->next = *list;
            *list = r;
        }
    }
    // Without neighbours there is nothing to compare. knife_cmd turns this code into the answer 0
    // when a variable was asked for.
    if (*list == nullptr)
        msgcode_set("WILUPD");
}

// Uses up the pairing records and puts the records of their coincident lines in their place. A
// pairing without any coincidence leaves nothing behind.
void knife_records_build(zkniferecord** list)
{
    zkniferecord* result = nullptr;
    zkniferecord** result_tail = &result;
    while (zkniferecord* pr = *list) {
        *list = pr->next;
        pr->next = nullptr;
        build_ctx c{pr, pr->sides, pr->sides->next, nullptr, current_doc_get()};
        if (pr->doc_a != nullptr && pr->doc_b != nullptr && pr->doc_a->root != nullptr && pr->doc_b->root != nullptr)
            knife_tree_match(&c, pr->doc_a->root, pr->doc_b->root);
        // Every new record gets copies of the pairing record's sides.
        for (zkniferecord** at = &c.built; *at != nullptr;) {
            zkniferecord* r = *at;
            // Such records were emptied when knife_item_match joined two of them.
            if (r->segs == nullptr) {
                *at = r->next;
                knife_record_free(r);
                continue;
            }
            r->sides = knife_side_copy(c.first);
            r->sides->next = knife_side_copy(c.second);
            // The segments still point at the pairing record's sides, which are released below.
            // They are moved over to the copies first; the half-turn merge also relies on each
            // record having sides of its own.
            for (zknifeseg* g = r->segs; g != nullptr; g = g->next)
                g->side = g->side == c.first ? r->sides : r->sides->next;
            at = &r->next;
        }
        if (halfturn(pr->pairing))
            knife_halfturn_merge(&c.built);
        *result_tail = c.built;
        while (*result_tail != nullptr)
            result_tail = &(*result_tail)->next;
        knife_record_free(pr);
    }
    *list = result;
}

void knife_records_merge(zkniferecord** list)
{
    // Joins records that run through the same line of the same one-up. If P's line coincides with
    // one of Q in r and with one of R in s, all three belong to a single knife, and the joined
    // record takes that occurrence out of both. Occurrences without such a link stay where they
    // are.
    for (zkniferecord* r = *list; r != nullptr; r = r->next) {
        for (zkniferecord* s = r->next; s != nullptr; s = s->next) {
            if (record_dead(r) || record_dead(s))
                continue;
            zkniferecord* j = nullptr;
            zknifeside* s_first = nullptr;
            bool moved = true;
            // Each pass moves one column and then starts over, because the move frees the list
            // entry that the inner loop stands on and shifts the columns behind it.
            while (moved) {
                moved = false;
                for (zknifeseg* gr = r->segs; gr != nullptr && !moved; gr = gr->next) {
                    for (zknifeseg* gs = s->segs; gs != nullptr && !moved; gs = gs->next) {
                        // An equal leaf only says that the design line is the same; the placement
                        // found below decides whether it is the same line in the layout.
                        if (gr->leaf != gs->leaf)
                            continue;
                        for (zknifeplace* p = gr->side->places; p != nullptr && !moved; p = p->next) {
                            const int js = place_index(gs->side, p->placement);
                            if (js < 0)
                                continue;
                            const int jr = place_index(gr->side, p->placement);
                            if (j == nullptr) {
                                // One joined record serves all columns of this pair of records. It
                                // is linked directly behind r, so the outer loop reaches it next
                                // and can join it with further records.
                                j = knife_record_copy(r, s, gs, &s_first);
                                j->next = r->next;
                                r->next = j;
                            }
                            // The column of r goes to the first group of sides and that of s to
                            // the rest, so the two occurrences become one column across the whole
                            // joined record.
                            knife_side_move_column(r, jr, j->sides);
                            knife_side_move_column(s, js, s_first);
                            moved = true;
                        }
                    }
                }
            }
            if (j != nullptr) {
                // Occurrences that meet in one line of one one-up go apart;
                // the search then joins each with the records it shares lines with.
                if (record_names_line_twice(j))
                    knife_record_split(&r->next);
                // Moving columns can change which placement comes first on a side, so transforms
                // and layout positions are derived again before they are used.
                for (zkniferecord* x = r->next; x != nullptr; x = x->next)
                    knife_record_refresh(x);
            }
        }
    }
    // Records whose columns have all moved elsewhere are removed only now, when no loop holds a
    // pointer to them.
    records_drop_dead(list);
}

void knife_regions_build(zknifeoneup* oneups, zkniferecord* list)
{
    // Makes one region for every placement on a record's first side. The items exist once, in that
    // side's design frame, and the region's placement tells where this occurrence of them lies in
    // the layout.
    for (zkniferecord* r = list; r != nullptr; r = r->next) {
        if (r->items == nullptr || r->sides == nullptr)
            continue;
        zsize_tag box;
        extent_init(&box);
        for (zitem* it = r->items; it != nullptr; it = it->link) {
            zsize_tag b;
            item_extent(it, &b);
            extent_union(&b, &box);
        }
        // All regions of a record carry the same number, which later appears in their section
        // names.
        const int number = record_number(list, r);
        for (zknifeplace* p = r->sides->places; p != nullptr; p = p->next) {
            zkniferegion* g = knife_region_new();
            g->record = r;
            g->placement = p->placement;
            g->box = box_placed(box, p->placement->xform);
            g->record_number = number;
            // The one-up of the placement itself owns the region; failing that, the first one-up
            // whose box comes near it.
            zknifeoneup* u = knife_oneup_of(oneups, p->placement);
            for (zknifeoneup* v = oneups; u == nullptr && v != nullptr; v = v->next)
                if (box_overlap_near(v->box, g->box))
                    u = v;
            if (u == nullptr) {
                // No one-up to own it: the region is dropped.
                knife_region_free(g);
                continue;
            }
            g->next = u->regions;
            u->regions = g;
        }
    }
}

void knife_regions_order(zknifeoneup* oneups)
{
    // Orders each one-up's regions into a chain of near neighbours: it starts with the closest
    // pair and adds the nearest remaining region at either end. The chain is then turned to suit
    // the neighbouring one-up. This shortens the way between regions but does not search for the
    // shortest one.
    zknifeoneup* prev = nullptr;
    for (zknifeoneup* u = oneups; u != nullptr; prev = u, u = u->next) {
        std::vector<zkniferegion*> rest;
        for (zkniferegion* g = u->regions; g != nullptr; g = g->next)
            rest.push_back(g);
        if (rest.size() < 2)
            continue;
        // The regions were pushed at the head: list order is the reverse.
        std::reverse(rest.begin(), rest.end());
        size_t bi = 0, bj = 1;
        float best = 1e30f;
        for (size_t i = 0; i < rest.size(); ++i)
            for (size_t j = i + 1; j < rest.size(); ++j) {
                const float d = box_distance(rest[i]->box, rest[j]->box);
                if (d < best) {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        std::vector<zkniferegion*> chain{rest[bi], rest[bj]};
        // The higher index is erased first, as erasing the lower one would shift it. bi is always
        // below bj.
        rest.erase(rest.begin() + static_cast<long>(bj));
        rest.erase(rest.begin() + static_cast<long>(bi));
        while (!rest.empty()) {
            size_t pick = 0;
            bool at_head = true;
            float d_best = 1e30f;
            for (size_t k = 0; k < rest.size(); ++k) {
                const float dh = box_distance(rest[k]->box, chain.front()->box);
                const float dt = box_distance(rest[k]->box, chain.back()->box);
                // Strict comparisons let the first region found win a tie, and the head of the
                // chain before its tail.
                if (dh < d_best) {
                    d_best = dh;
                    pick = k;
                    at_head = true;
                }
                if (dt < d_best) {
                    d_best = dt;
                    pick = k;
                    at_head = false;
                }
            }
            if (at_head)
                chain.insert(chain.begin(), rest[pick]);
            else
                chain.push_back(rest[pick]);
            rest.erase(rest.begin() + static_cast<long>(pick));
        }
        if (u->next != nullptr) {
            // The end nearer to the next one-up comes last. With distances of 5 at the front and
            // 30 at the back, the chain is turned. The last one-up has no successor, so its chain
            // begins near the previous one.
            if (box_distance(chain.back()->box, u->next->box) > box_distance(chain.front()->box, u->next->box))
                std::reverse(chain.begin(), chain.end());
        } else if (prev != nullptr) {
            if (box_distance(chain.front()->box, prev->box) > box_distance(chain.back()->box, prev->box))
                std::reverse(chain.begin(), chain.end());
        }
        u->regions = nullptr;
        // Relinking from the back lets every region be pushed at the head and still leaves the
        // list in chain order.
        for (size_t k = chain.size(); k-- > 0;) {
            chain[k]->next = u->regions;
            u->regions = chain[k];
        }
    }
}

// Goes through the line numbers that knife_sections_write will need, without changing anything.
// Its rules for skipped one-ups, region lines and written items have to stay in step with that
// method.
bool knife_sections_fit(zknifeoneup* oneups)
{
    for (zknifeoneup* u = oneups; u != nullptr; u = u->next) {
        if (u->regions == nullptr)
            continue;
        zitemtree* holder = holding_section(u->node);
        if (holder == nullptr)
            continue;
        // A knife section already on the line is written after its last line.
        zitemtree* knife = section_find_line(holder, u->line + 1);
        int last = knife != nullptr ? itemtree_last_line(knife) : 0;
        for (const zkniferegion* g = u->regions; g != nullptr; g = g->next) {
            last = last / 100 * 100 + 100;
            int items = 0;
            for (const zitem* it = g->record->items; it != nullptr; it = it->link)
                items += written_type(it->type) ? 1 : 0;
            if (last > LINE_LAST || items * 100 > LINE_LAST) {
                msgcode_set("UILSPA");
                return false;
            }
        }
    }
    return true;
}

namespace {

// Keeps the current view's position for the length of the write and gives
// it back on every way out.
struct view_position_keeper {
    zview_tag* view;
    zitemref saved{};
    explicit view_position_keeper(zview_tag* v) : view(v)
    {
        if (view != nullptr)
            saved = view->cur;
    }
    ~view_position_keeper()
    {
        if (view != nullptr)
            view->cur = saved;
    }
    // A copy would restore the position a second time when it goes out of scope.
    view_position_keeper(const view_position_keeper&) = delete;
    view_position_keeper& operator=(const view_position_keeper&) = delete;
    void set(const zitemref& at)
    {
        if (view != nullptr)
            view->cur = at;
    }
};

// The layout's rule type of a region's knife items where it differs from the
// record's: a user type is translated from the placed design, told whether
// the region's placement mirrors it. 0: the record's type stands.
int16_t region_type(const zkniferegion* g)
{
    const zkniferecord* r = g->record;
    if (r->type_doc == nullptr || r->items == nullptr || r->design_type < knife_user_type_first ||
        r->design_type > knife_user_type_last)
        return 0;
    // The record's type already accounts for one mirroring. Comparing the placement with it gives
    // the mirroring still to be told: two equal states cancel out.
    const bool mirror = xform_is_mirrored(&g->placement->xform) != r->type_mirror_rel;
    // The type lookup takes an item, so a copy carries the design type to it and the record's own
    // item keeps its type. The link is cleared because the copy must not lead into the record's
    // chain.
    zitem* like = item_copy(r->items);
    like->link = nullptr;
    like->type = r->design_type;
    const int16_t type = knife_ruletype_to_doc(r->type_doc, like, mirror);
    item_free(&like);
    return type;
}

}   // namespace

void knife_sections_write(zknifeoneup* oneups)
{
    zdoc_tag* layout = current_doc_get();
    // New sections are entered at the view's position, which follows the
    // knife section being written; it is given back afterwards.
    view_position_keeper position(knife_run.measuring ? nullptr : current_view_get());
    int number = 0;
    for (zknifeoneup* u = oneups; u != nullptr && msgcode_ok(); u = u->next) {
        if (u->regions == nullptr)
            continue;
        // Only one-ups with regions are counted, which keeps the names in sequence: KNIFE1, KNIFE2
        // and so on.
        ++number;
        zitemref knife{};
        if (!knife_run.measuring) {
            zitemtree* holder = holding_section(u->node);
            if (holder == nullptr)
                continue;
            itemref_init(layout, holder, &knife);
            position.set(knife);
            char name[SECTION_NAME_LEN];
            pad10("KNIFE", number, name);
            section_enter_or_make(&knife, name, u->line + 1);
            if (!msgcode_ok())
                return;
            position.set(knife);
        }
        for (zkniferegion* g = u->regions; g != nullptr && msgcode_ok(); g = g->next) {
            // A copy of the reference goes down into the region's section, while knife stays at
            // the parent for the next region.
            zitemref region = knife;
            if (!knife_run.measuring) {
                if (itemtree_last_line(knife.section) / 100 * 100 + 100 > LINE_LAST) {
                    msgcode_set("UILSPA");
                    return;
                }
                char name[SECTION_NAME_LEN];
                pad10("REGION", g->record_number, name);
                section_enter_or_make(&region, name, 0);
                if (!msgcode_ok())
                    return;
            }
            int line = 100;
            const int16_t type = knife_run.measuring ? 0 : region_type(g);
            for (const zitem* it = g->record->items; it != nullptr; it = it->link) {
                if (!written_type(it->type))
                    continue;
                if (knife_run.measuring) {
                    // Measuring inserts nothing. Each item's length is taken off the running total
                    // once per region, so every occurrence counts.
                    knife_run.measured -= item_length(it);
                    continue;
                }
                if (line > LINE_LAST) {
                    msgcode_set("UILSPA");
                    return;
                }
                // The record's items serve all its regions, so each region transforms a copy.
                // Transforming the item itself would put the next region in the wrong place.
                zitem* copy = item_copy(it);
                copy->link = nullptr;
                copy->line = static_cast<int16_t>(line);
                if (type != 0)
                    copy->type = type;
                lineitem_apply_xform(&g->placement->xform, copy);
                itemtree_insert_item(layout, &copy, region.section);
                // The note covers just this one line and comes after the insertion, before the
                // line number moves on.
                change_note_new_range(layout, &region, line, line);
                line += 100;
            }
        }
    }
}

namespace {

// The steps of one run on the work section; the records are released by
// the caller's clean-up.
void knife_run_steps(zitemref* work, zknifeoneup** oneups, zkniferecord** list)
{
    // The order matters: everything that can refuse the run comes before knife_retire_apply, the
    // first step of a command that alters a design. Results stay in the caller's two lists even
    // after an early return.
    const bool command = !knife_run.measuring;
    knife_oneups_collect(work->section, command, oneups);
    if (!msgcode_ok())
        return;
    if (*oneups == nullptr) {
        msgcode_set("WILNON");
        return;
    }
    if ((*oneups)->next == nullptr) {
        msgcode_set("WILONE");
        return;
    }
    knife_pairs_build(*oneups, list);
    if (!msgcode_ok())
        return;
    knife_records_build(list);
    // Checked before the merge, so a near miss anywhere refuses the run even if exact coincidences
    // were found too.
    if (knife_run.near_found) {
        msgcode_set("LNCLOS");
        return;
    }
    knife_records_merge(list);
    // With a variable to set, only the existence of records matters, and the caller reads that
    // from the list.
    if (!knife_run.build)
        return;
    if (!knife_records_fit(*list))
        return;
    zkniferecord* extra = nullptr;
    knife_records_finish(*oneups, list, &extra);
    // Extra records go to the end so that the region step treats them like the others; they take
    // the highest record numbers.
    zkniferecord** tail = list;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = extra;
    knife_regions_build(*oneups, *list);
    knife_regions_order(*oneups);
    // Every line number is known now: a section or knife line that would not
    // fit refuses the run while the designs and the layout are as they were.
    if (command && !knife_sections_fit(*oneups))
        return;
    knife_retire_apply(work, *oneups);
    knife_sections_write(*oneups);
    // Lines retired without a keep type are removed from their designs now. Each design is visited
    // once, however many one-ups place it.
    if (command && kept_line_type == kept_line_none) {
        for (zdoc_tag* d : placed_docs(*oneups))
            doubles_delete_marked(d->root);
    }
}

// Frees both lists whichever step ended the run.
void knife_run_whole(zitemref* work)
{
    zknifeoneup* oneups = nullptr;
    zkniferecord* list = nullptr;
    knife_run_steps(work, &oneups, &list);
    knife_records_free(&list);
    knife_oneups_free(&oneups);
}

}   // namespace

// Runs with a freshly initialised filter and the tolerances of a new run, and leaves the message
// code for its caller to examine.
void knife_run_section(zitemref* work)
{
    knife_run_start();
    knife_run.filter_doc = current_doc_get();
    filter_init(&knife_run.filter);
    knife_run_whole(work);
    knife_run_end();
}

void knife_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    zitemref work{};
    knife_options(false, nullptr, &work);
    const bool variable = opt_given(kwno::K_VARIABLE) && zstate->stmt_name_count >= 1;
    if (variable)
        knife_run.build = false;
    if (msgcode_ok()) {
        zknifeoneup* oneups = nullptr;
        zkniferecord* list = nullptr;
        knife_run_steps(&work, &oneups, &list);
        if (variable) {
            // Having no neighbouring one-ups is a valid answer here and gives 0. Other codes stay,
            // and then the variable is not set.
            if (std::memcmp(zstate->msgcode.data(), "WILUPD", 6) == 0)
                msgcode_clear();
            if (msgcode_ok())
                var_set_real_packed(doc, &zstate->stmt_names[1], true, list != nullptr ? 1.0f : 0.0f);
        }
        knife_records_free(&list);
        knife_oneups_free(&oneups);
    }
    // Reached after refused options too, so the section reference, the global filter and the run's
    // tolerances are given back on every path from here.
    itemref_release_doc(&work);
    filter_reset(&seldata_global);
    knife_run_end();
}

float knife_measure()
{
    zitemref l1{};
    path_resolve_current(":L1", 3, &l1);
    if (!msgcode_ok() || l1.section == nullptr) {
        // A layout without this section measures as 0, and the failed lookup leaves no message
        // behind.
        msgcode_clear();
        return 0.0f;
    }
    zitemref work{};
    knife_options(true, &l1, &work);
    if (msgcode_ok())
        knife_run_whole(&work);
    // The total is read before the run ends, and the message code is cleared so that a measurement
    // cannot make the surrounding command fail.
    const float length = knife_run.measured;
    msgcode_clear();
    knife_run_end();
    return length;
}
