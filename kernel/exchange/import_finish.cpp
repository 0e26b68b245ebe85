// Finishing an import: layout detection from the placements of the import
// chain, flattening, the sheet and layout variables, rebalancing of large
// sections, scaling, bridges on the cut lines, and the distribution of the
// attribute sections of every document of the chain.

#include "kernel/exchange/import_finish.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "KVDLib/kvdlib_filekind.h"
#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/exchange/hpgl_command.h"
#include "kernel/exchange/import_attr.h"
#include "kernel/exchange/import_distribute.h"
#include "kernel/exchange/import_kinds.h"
#include "kernel/exchange/import_tune.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/layout_vars.h"
#include "kernel/layout/sheet_sections.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_curves.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/auto_bridge.h"

namespace {

// The model's empty box: a section left empty here is stored with its box,
// and a workspace whose box lies beyond it is refused as damaged when read.
constexpr zsize_tag EMPTY_BOX{extent_empty_lo, extent_empty_hi, extent_empty_lo, extent_empty_hi};

// Every node below n that places a design, not entering placements. Inner
// nodes that hold only items are not entered: nothing below them places.
void placing_nodes(zitemtree* n, std::vector<zitemtree*>* out)
{
    if (n == nullptr || n->kind == TREE_LEAF || (n->kind == TREE_ITEMS && n->header == nullptr))
        return;
    if (n->header != nullptr && n->header->placement != nullptr) {
        out->push_back(n);
        return;
    }
    placing_nodes(n->left, out);
    placing_nodes(n->right, out);
}

template <typename F>
void leaves_each(zitemtree* n, F&& f)
{
    if (n == nullptr)
        return;
    if (n->kind == TREE_LEAF) {
        if (n->item != nullptr)
            f(n->item);
        return;
    }
    // Items of a placed design belong to its own document; entering here would count them again
    // for each placement.
    if (n->header != nullptr && n->header->placement != nullptr)
        return;
    leaves_each(n->left, f);
    leaves_each(n->right, f);
}

bool in_chain(zdoc_tag* head, const zdoc_tag* d)
{
    // Compares addresses without reading d, so it can be asked about a document that may already
    // have been freed.
    for (zdoc_tag* c = head; c != nullptr; c = c->next)
        if (c == d)
            return true;
    return false;
}

// Sheet lines (rule types 97 and 98) outnumber the other items.
bool sheet_outline(zdoc_tag* d)
{
    int sheet = 0, other = 0;
    leaves_each(d->root, [&](zitem* it) {
        if (it->kind == TLINE && (it->type == 97 || it->type == 98))
            ++sheet;
        else
            ++other;
    });
    // A tie is not enough, so a document without items is no sheet outline.
    return sheet > other;
}

float box_area(const zsize_tag& b)
{
    // An empty box keeps xmin at its starting bound; it counts as area 0 instead of a huge
    // difference.
    if (b.xmin >= extent_empty_limit || b.xmax < b.xmin)
        return 0.0f;
    return (b.xmax - b.xmin) * (b.ymax - b.ymin);
}

bool near(float a, float b)
{
    return std::fabs(a - b) < 0.005f;
}

zitemtree* child_section(zitemtree* node, const char* name)
{
    zitemtree* found = nullptr;
    section_entries_each(node, [&](zitemtree* e) {
        if (e->header != nullptr) {
            // The blank padding is cut from a terminated copy, so "L1" matches the section L1 but
            // not L1O.
            char n[SECTION_NAME_LEN + 1];
            std::memcpy(n, e->header->name, SECTION_NAME_LEN);
            n[SECTION_NAME_LEN] = '\0';
            for (int i = SECTION_NAME_LEN - 1; i >= 0 && n[i] == ' '; --i)
                n[i] = '\0';
            if (std::strcmp(n, name) == 0) {
                found = e;
                return false;
            }
        }
        return true;
    });
    return found;
}

void line_box(zitemtree* n, int type, zsize_tag* box, bool* any)
{
    // A negative type accepts lines of every type. Boxes are added to what the caller passed in,
    // and any is only ever set, so a caller can try one section after another with the same pair.
    leaves_each(n, [&](zitem* it) {
        if (it->kind != TLINE || (type >= 0 && it->type != type))
            return;
        zsize_tag b;
        item_extent(it, &b);
        extent_union(&b, box);
        *any = true;
    });
}

}  // namespace

void itemtree_extents_recompute(zitemtree* n)
{
    // Works from the leaves up, since a node's box is the union of its children's boxes, which
    // must be current first. Needed after items have been moved in place.
    if (n == nullptr)
        return;
    if (n->kind == TREE_LEAF) {
        if (n->item == nullptr)
            return;
        if (n->item->kind == TCONLINE || n->item->kind == TMASK) {
            // Construction lines and masks do not widen the drawing: they get the flag and their
            // stored box is left alone.
            n->noextent = 1;
            return;
        }
        item_extent(n->item, &n->extent);
        return;
    }
    if (n->header != nullptr && n->header->placement != nullptr) {
        placement_extent_set(n);
        return;
    }
    itemtree_extents_recompute(n->left);
    itemtree_extents_recompute(n->right);
    zsize_tag box = EMPTY_BOX;
    uint8_t noext = 0;
    for (zitemtree* c : {n->left, n->right}) {
        if (c == nullptr)
            continue;
        // A flagged child may still hold ordinary items further down; a box that is not empty is
        // therefore counted despite the flag.
        if (!c->noextent || c->extent.xmin < extent_empty_limit)
            extent_union(&c->extent, &box);
        // One flagged child is enough to flag the parent.
        noext |= c->noextent;
    }
    n->extent = box;
    n->noextent = noext;
}

int placement_depths(zdoc_tag* doc, std::vector<zplacementrow>* rows)
{
    // Finds for each document its longest way from the first one, level by level. If A places B
    // and C, and B places C, the round for A gives both depth 1 and the round for B raises C to 2;
    // C ends with two placements. A document not reached keeps -1.
    rows->clear();
    // Documents beyond the limit get no row, and layout_flatten treats them as staying.
    for (zdoc_tag* d = doc; d != nullptr && static_cast<int>(rows->size()) < PLACEMENT_ROWS_MAX; d = d->next)
        rows->push_back(zplacementrow{d, d == doc ? 0 : -1, 0});
    const int n = static_cast<int>(rows->size());
    // At most n rounds: designs that place each other would otherwise raise their depths without
    // end.
    for (int j = 0; j < n; ++j) {
        bool any = false;
        for (int r = 0; r < n; ++r) {
            if ((*rows)[r].depth != j)
                continue;
            any = true;
            std::vector<zitemtree*> places;
            placing_nodes((*rows)[r].doc->root, &places);
            for (zitemtree* p : places) {
                zdoc_tag* placed = p->header->placement->doc;
                for (zplacementrow& row : *rows)
                    if (row.doc == placed) {
                        row.depth = std::max(row.depth, j + 1);
                        ++row.placements;
                    }
            }
        }
        if (!any && j > 0) {
            // An empty level ends the search only when no row lies deeper.
            bool deeper = false;
            for (const zplacementrow& row : *rows)
                deeper |= row.depth > j;
            if (!deeper)
                break;
        }
    }
    // Equal depths keep the order of the chain. Rows of depth -1 come to the front, so the first
    // row need not be the first document.
    std::stable_sort(rows->begin(), rows->end(),
                     [](const zplacementrow& a, const zplacementrow& b) { return a.depth < b.depth; });
    return n;
}

int layout_detect(zdoc_tag* doc, float area, int mode)
{
    // Without a second document nothing can be placed, so there is no layout.
    if (doc == nullptr || doc->next == nullptr)
        return 0;
    std::vector<zplacementrow> rows;
    placement_depths(doc, &rows);
    bool sheet = sheet_outline(doc);
    const float a = doc->root != nullptr ? box_area(doc->root->extent) : 0.0f;
    int hist[10] = {};
    for (const zplacementrow& row : rows) {
        if (row.doc == doc || row.depth < 1 || row.depth > 99)
            continue;
        // A placed sheet outline is evidence of a layout but no candidate itself. The rows run by
        // depth, so it eases the tests for the rows after it.
        if (sheet_outline(row.doc)) {
            sheet = true;
            continue;
        }
        const float d = row.doc->root != nullptr ? box_area(row.doc->root->extent) : 0.0f;
        // Mode 1 takes the first design, from the shallowest on, that reaches the given area, or
        // the first one after a sheet outline was seen.
        if (mode == 1) {
            if (d >= area || sheet)
                return row.depth;
            continue;
        }
        // The copies together must cover more than a tenth of the first document: with an area of
        // 1000, four copies of 30 give 120 and pass, three give 90 and do not.
        if (static_cast<float>(row.placements) * d > 0.1f * a || sheet) {
            // A design placed more than once settles the depth at once; single ones are only
            // counted by depth and compared below.
            if (row.placements > 1)
                return row.depth;
            if (row.placements == 1 && row.depth < 10)
                ++hist[row.depth];
        }
    }
    if (mode == 1)
        return 0;
    int best = 0;
    for (int k = 1; k <= 9; ++k) {
        // A depth needs at least two single placements and more than each shallower depth. Counts
        // of 2 and 3 at depths 1 and 2 give 2; counts of 3 and 3 give 1.
        bool above = hist[k] > 1;
        for (int j = 0; j < k && above; ++j)
            above = hist[k] > hist[j];
        if (above)
            best = k;
    }
    return best;
}

int layout_flatten(zdoc_tag* doc, int level)
{
    // Keeps the documents at depth level as placed designs and copies the content of the others
    // into the documents that place them. With level 0 everything reached from the first document
    // ends up in it. The result is 1 on every path, the refusal below included.
    if (doc == nullptr)
        return 1;
    std::vector<zplacementrow> rows;
    placement_depths(doc, &rows);
    int stay = 0;
    for (const zplacementrow& r : rows)
        if (r.depth == level || r.depth < 1)
            ++stay;
    // Too many designs would remain: a message is set and the chain is left as it was.
    if (stay > 100) {
        msgcode_set("UICINC");
        return 1;
    }
    // A document stays when it is the first, has the kept depth or is placed
    // by no document reached from the first (depth -1: a block that only an
    // unused block inserts).
    auto stays = [&](const zdoc_tag* d) {
        for (const zplacementrow& r : rows)
            if (r.doc == d)
                return r.doc == doc || r.depth == level || r.depth < 1;
        // A document without a row, beyond the limit of placement_depths, is kept.
        return true;
    };
    zdoc_tag* saved = current_doc_get();
    // Deepest documents first: when A places B and B places C, C is copied into B before B is
    // copied into A, so the copy already holds C's content.
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
        if (r->doc->root == nullptr)
            continue;
        std::vector<zitemtree*> places;
        // The nodes are gathered beforehand because the loop turns them into sections and gives
        // them children.
        placing_nodes(r->doc->root, &places);
        for (zitemtree* node : places) {
            zplacement* p = node->header->placement;
            zdoc_tag* placed = p->doc;
            // Left alone are placements of documents outside the chain, and those of a staying
            // document that has no tree to copy.
            if (!in_chain(doc, placed) || (placed->root == nullptr && stays(placed)))
                continue;
            // The documents one level above the kept one keep their placements
            // of it; every placement of a document that the pruning below frees
            // is replaced by a copy, so that no staying tree (one placed by
            // nothing, whose depth is -1, included) still points at a freed
            // document when the distribution later releases its placements.
            if (r->depth == level - 1 && stays(placed))
                continue;
            // A design without placements of its own, placed by a similarity,
            // is copied node by node; otherwise through a scan, which splits
            // arcs that a transform does not keep round. A placed design
            // without a tree leaves an empty section.
            zitemtree* copy = nullptr;
            if (placed->root != nullptr) {
                // The copying works with the placed document as the current one; the caller's is
                // put back after the whole loop.
                current_doc_set(placed);
                std::vector<zitemtree*> inner;
                placing_nodes(placed->root, &inner);
                const ztransform_tag& t = p->xform;
                // A similarity keeps circles round: both columns of the matrix are equally long
                // and at right angles. With b = c = 0, a = d = 2 gives 0 in both tests and passes,
                // while a = 2, d = 1 gives 4 - 1 = 3 and fails.
                const bool similar = std::fabs(t.a * t.a + t.c * t.c - (t.b * t.b + t.d * t.d)) < 1e-5f &&
                                     std::fabs(t.a * t.b + t.c * t.d) < 1e-5f;
                copy = inner.empty() && similar ? itemtree_copy(placed->root, &t)
                                                : doc_tree_copy_transformed(placed, t);
            }
            msgcode_clear();
            // The copy must exist by now, because t refers to the transform inside the placement
            // released here.
            node->header->placement = nullptr;
            placement_release(p);
            node->kind = TREE_SECTIONS;
            node->header->sclass = 1000;
            node->left = node->right = nullptr;
            // The section starts with the empty box, which stays if there is nothing to copy.
            node->extent = EMPTY_BOX;
            if (copy != nullptr) {
                // A copied root without a left child holds nothing and is freed instead of moved.
                if (copy->left != nullptr) {
                    itemtree_move_content(copy, node);
                    itemtree_extents_recompute(node);
                } else {
                    itemtree_free(&copy);
                }
            }
            itemtree_update_up(node);
        }
    }
    current_doc_set(saved);
    // Designs that place each other in a cycle (a block that inserts itself)
    // can leave a placement of a freed document in a copy: such placements
    // become empty sections in every document before any is freed, so that
    // neither a staying tree nor the release of a freed one reaches a freed
    // document.
    for (const zplacementrow& r : rows) {
        std::vector<zitemtree*> places;
        placing_nodes(r.doc->root, &places);
        for (zitemtree* node : places) {
            zplacement* p = node->header->placement;
            // Placements of kept documents and of documents outside the chain are valid and
            // remain.
            if (!in_chain(doc, p->doc) || stays(p->doc))
                continue;
            node->header->placement = nullptr;
            placement_release(p);
            node->kind = TREE_SECTIONS;
            node->header->sclass = 1000;
            node->left = node->right = nullptr;
            node->extent = EMPTY_BOX;
            itemtree_update_up(node);
        }
    }
    // Prune the chain.
    for (const zplacementrow& r : rows) {
        // stays() is true for the first document whatever its depth, so the head of the chain,
        // which the caller holds, is not freed.
        if (stays(r.doc))
            continue;
        doc_free(r.doc);
    }
    doc->chain_loaded = 1;
    return 1;
}

namespace {

// Limits on the pairs noted in one document and on the candidates of the whole chain; pairs beyond
// them are not merged.
constexpr int MERGE_PAIRS_PER_DOC = 300;
constexpr int MERGE_PAIRS_MAX = 500;

struct placed_pair {
    zdoc_tag* u;
    zdoc_tag* v;
};

bool same_pair(const placed_pair& a, const placed_pair& b)
{
    // Comparing in one order is enough: pairs are formed in chain order, so the earlier design is
    // u in every document.
    return a.u == b.u && a.v == b.v;
}

// The designs of the chain placed by d, in chain order, and the nodes that
// place each of them.
void placements_by_design(zdoc_tag* head, zdoc_tag* d, std::vector<zdoc_tag*>* designs,
                          std::vector<std::vector<zitemtree*>>* nodes)
{
    // Fills two parallel lists: nodes[i] holds the placements of designs[i]. A design that d does
    // not place gets no entry, and placements from outside the chain are passed over.
    std::vector<zitemtree*> all;
    placing_nodes(d->root, &all);
    designs->clear();
    nodes->clear();
    for (zdoc_tag* c = head; c != nullptr; c = c->next) {
        std::vector<zitemtree*> of;
        for (zitemtree* n : all)
            if (n->header->placement->doc == c)
                of.push_back(n);
        if (!of.empty()) {
            designs->push_back(c);
            nodes->push_back(std::move(of));
        }
    }
}

// Every placement of u has one of v with an equal transform, and both are
// placed as often.
bool placements_coincide(const std::vector<zitemtree*>& u, const std::vector<zitemtree*>& v)
{
    if (u.size() != v.size())
        return false;
    // The order of the placements does not matter, as each is searched for in the whole other
    // list.
    for (zitemtree* a : u) {
        bool found = false;
        for (zitemtree* b : v)
            if (xform_equal(&a->header->placement->xform, &b->header->placement->xform)) {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

}  // namespace

void placements_merge_coincident(zdoc_tag* doc)
{
    // Designs that lie on each other in every placement are made one: pairs are collected per
    // document, those that fail in some document are dropped, and the later design of a remaining
    // pair moves into the earlier. If a layout places U and V at the same two transforms, it
    // places U alone afterwards, and U holds V's tree as a section.
    if (doc == nullptr || doc->next == nullptr)
        return;
    // Per document: the pairs that coincide there and the designs it places.
    std::vector<std::vector<placed_pair>> noted;
    // noted and placed run in step: index k is the same document in both.
    std::vector<std::vector<zdoc_tag*>> placed;
    std::vector<placed_pair> candidates;
    for (zdoc_tag* d = doc; d != nullptr; d = d->next) {
        std::vector<zdoc_tag*> designs;
        std::vector<std::vector<zitemtree*>> nodes;
        placements_by_design(doc, d, &designs, &nodes);
        std::vector<placed_pair> pairs;
        for (size_t i = 0; i < designs.size(); ++i)
            for (size_t j = i + 1; j < designs.size(); ++j) {
                // This leaves the inner loop only; the outer one goes on, but its next rounds stop
                // here too.
                if (static_cast<int>(pairs.size()) >= MERGE_PAIRS_PER_DOC)
                    break;
                if (!placements_coincide(nodes[i], nodes[j]))
                    continue;
                const placed_pair p{designs[i], designs[j]};
                pairs.push_back(p);
                if (static_cast<int>(candidates.size()) < MERGE_PAIRS_MAX &&
                    std::none_of(candidates.begin(), candidates.end(),
                                 [&](const placed_pair& c) { return same_pair(c, p); }))
                    candidates.push_back(p);
            }
        noted.push_back(std::move(pairs));
        placed.push_back(std::move(designs));
    }
    // A pair stays only when it coincides in every document placing either.
    std::vector<placed_pair> merge;
    // One document that places U without V is enough to reject the pair, since merging would add
    // V's content there. Documents that place neither have no say.
    for (const placed_pair& p : candidates) {
        bool stays = true;
        for (size_t k = 0; k < noted.size() && stays; ++k) {
            const std::vector<zdoc_tag*>& ds = placed[k];
            const bool places = std::find(ds.begin(), ds.end(), p.u) != ds.end() ||
                                std::find(ds.begin(), ds.end(), p.v) != ds.end();
            if (places)
                stays = std::any_of(noted[k].begin(), noted[k].end(),
                                    [&](const placed_pair& c) { return same_pair(c, p); });
        }
        if (stays)
            merge.push_back(p);
    }
    // The later design's tree goes into the earlier one's; its placements and
    // its document leave the chain.
    for (const placed_pair& p : merge) {
        // An earlier merge may have freed one of the two: after A-B and A-C, the pair B-C is
        // skipped. The chain is searched before p.u is read for that reason.
        if (!in_chain(doc, p.u) || !in_chain(doc, p.v) || p.u->root == nullptr)
            continue;
        const int line = itemtree_last_line(p.u->root) + 1;
        // Without a free line in the earlier design the pair is left as two designs; nothing has
        // been changed yet.
        if (line > LINE_LAST)
            continue;
        // The placements let go of the design; its document is freed below.
        ++p.v->use_count;
        for (zdoc_tag* d = doc; d != nullptr; d = d->next) {
            std::vector<zitemtree*> all;
            // The list is complete before the first node is unlinked, because unlinking changes
            // the tree being walked.
            placing_nodes(d->root, &all);
            for (zitemtree* n : all)
                if (n->header->placement->doc == p.v) {
                    itemtree_unlink(n);
                    itemtree_free(&n);
                }
        }
        zitemtree* moved = p.v->root;
        // The tree is taken away from the document, so that doc_free below does not free what is
        // about to move.
        p.v->root = nullptr;
        if (moved != nullptr && (moved->left != nullptr || moved->right != nullptr)) {
            char name[16];
            std::snprintf(name, sizeof name, "I%d", line);
            section_name_insert(moved, name, line, p.u->root);
            itemtree_update_up(moved);
        } else {
            itemtree_free(&moved);
        }
        // Both positions still point into the tree that has moved or been freed, so they are
        // emptied before the document goes.
        itemref_init(p.v, nullptr, &p.v->pos);
        itemref_init(p.v, nullptr, &p.v->pos2);
        doc_free(p.v);
    }
    msgcode_clear();
}

// The result multiplies the coordinates, so a larger scale makes the drawing smaller: 2 gives 20 /
// HPGL_UNITS_PER_MM.
float hpgl_scale_factor(float scale)
{
    // The plot reader gives millimetres already: the plotter's 40 units a
    // millimetre are taken out of the scale. A scale of 0 or less (no option
    // given) keeps the plot as read.
    return scale > 0.0f ? 40.0f / (scale * HPGL_UNITS_PER_MM) : 1.0f;
}

void lay_unit_set(zdoc_tag* doc)
{
    // A unit factor of 1 (millimetres) gives "M"; any other factor, 25.4 for instance, gives "I".
    var_set_string(doc, "LAY.UNIT$", std::fabs(doc->unit - 1.0f) < 0.005f ? "M" : "I");
    msgcode_clear();
}

void layout_file_vars(zdoc_tag* doc)
{
    // Numbers the documents after the first from 1: two placed designs give the groups LAY.FIL1.
    // and LAY.FIL2. and LAY.N1UPS = 2. As the numbers follow the chain, import_finish calls this
    // again after merging designs.
    var_define(doc, "LAY.");
    int i = 0;
    static const char* const members[] = {"AREA", "FLIP", "NG1", "NG2", "NG3", "NS1", "NS2", "NS3", "ORD", "YLD"};
    for (zdoc_tag* d = doc->next; d != nullptr; d = d->next) {
        ++i;
        char name[48];
        std::snprintf(name, sizeof name, "LAY.FIL%d.", i);
        var_define(doc, name);
        for (const char* m : members) {
            std::snprintf(name, sizeof name, "LAY.FIL%d.%s", i, m);
            // The members start at zero before layout_file_vars_write enters the design.
            var_set_real(doc, name, 0.0f);
        }
        layout_file_vars_write(doc, i, d->name, d->name);
    }
    var_set_real(doc, "LAY.N1UPS", static_cast<float>(i));
    var_set_real(doc, "CSHT", 1.0f);
    msgcode_clear();
}

zitemtree* itemtree_build_balanced(const std::vector<zitemtree*>& e, size_t from, size_t to)
{
    // Builds a tree over the entries from to to, both included, so from must not exceed to.
    // Entries 0 to 4 split into 0 to 2 and 3 to 4. An entry by itself is returned as it is, and
    // the caller sets the parent of the node it gets back.
    if (from == to)
        return e[from];
    size_t mid = from + (to - from) / 2;
    zitemtree* l = itemtree_build_balanced(e, from, mid);
    zitemtree* r = itemtree_build_balanced(e, mid + 1, to);
    zitemtree* n = itemtree_node_new();
    n->left = l;
    n->right = r;
    l->parent = n;
    r->parent = n;
    // A node above a section must not be marked as holding items only: placing_nodes does not
    // enter such nodes and would miss the placements below.
    n->kind = (l->kind >= TREE_SECTIONS || r->kind >= TREE_SECTIONS) ? TREE_SECTIONS : TREE_ITEMS;
    n->extent = EMPTY_BOX;
    if (!l->noextent || l->extent.xmin < extent_empty_limit)
        extent_union(&l->extent, &n->extent);
    if (!r->noextent || r->extent.xmin < extent_empty_limit)
        extent_union(&r->extent, &n->extent);
    n->noextent = static_cast<uint8_t>(l->noextent | r->noextent);
    // The line range comes from the outer children, which is right only if the entries are in line
    // order.
    n->first = l->first;
    n->last = r->last;
    return n;
}

void section_entries_collect(zitemtree* section, std::vector<zitemtree*>* entries, std::vector<zitemtree*>* inner)
{
    // Splits the tree of a section into its entries, in line order, and the plain nodes that
    // merely join them. Sub-sections count as one entry and are not opened. The section is in
    // neither list although it has a header.
    struct walk {
        static void go(zitemtree* n, zitemtree* s, std::vector<zitemtree*>& e, std::vector<zitemtree*>& in)
        {
            if (n == nullptr)
                return;
            if (n != s && (n->kind == TREE_LEAF || n->header != nullptr)) {
                e.push_back(n);
                return;
            }
            go(n->left, s, e, in);
            go(n->right, s, e, in);
            // Added after its children, and without the section itself, which stays in use.
            if (n != s)
                in.push_back(n);
        }
    };
    walk::go(section, section, *entries, *inner);
}

void tree_nodes_recycle(const std::vector<zitemtree*>& inner)
{
    for (zitemtree* n : inner) {
        // The links are cut first: the children are entries that live on in the new tree and must
        // not go with the node.
        n->left = n->right = nullptr;
        zitemtree* r = n;
        itemtree_node_recycle(&r);
    }
}

namespace {

// Rebalances the sub-sections below n (not entering placements) and gives
// the number of the section's entries there.
size_t entries_rebalance_below(zitemtree* n, const zitemtree* section)
{
    if (n == nullptr)
        return 0;
    if (n != section && (n->kind == TREE_LEAF || n->header != nullptr)) {
        // A sub-section is balanced by its own call but counts here as one entry; a placement has
        // no entries of its own to balance.
        if (n->header != nullptr && n->header->placement == nullptr)
            itemtree_rebalance(n);
        return 1;
    }
    return entries_rebalance_below(n->left, section) + entries_rebalance_below(n->right, section);
}

}  // namespace

void itemtree_rebalance(zitemtree* section)
{
    if (section == nullptr)
        return;
    // Counted first: most sections are small and keep their tree.
    if (entries_rebalance_below(section, section) <= static_cast<size_t>(REBALANCE_ENTRIES))
        return;
    // The entries are gathered before the joining nodes are given back, as these nodes are the
    // only way to reach them.
    std::vector<zitemtree*> entries;
    std::vector<zitemtree*> inner;
    section_entries_collect(section, &entries, &inner);
    tree_nodes_recycle(inner);
    // The section itself is the top node, so its two halves are built separately: 101 entries give
    // 0 to 50 and 51 to 100. Both halves need an entry, which the count tested above provides.
    const size_t mid = (entries.size() - 1) / 2;
    zitemtree* l = itemtree_build_balanced(entries, 0, mid);
    zitemtree* r = itemtree_build_balanced(entries, mid + 1, entries.size() - 1);
    section->left = l;
    section->right = r;
    l->parent = section;
    r->parent = section;
    // Section headers name their section directly, not the joining node above them, so they are
    // set apart from the links.
    for (zitemtree* e : entries)
        if (e->header != nullptr)
            e->header->parent = section;
}

void itemtree_scale(zdoc_tag* doc, float f)
{
    if (doc == nullptr || doc->root == nullptr)
        return;
    // The fields are the two offsets followed by the matrix a, b, c, d: a plain scaling about the
    // origin.
    ztransform_tag t{0.0f, 0.0f, f, 0.0f, 0.0f, f};
    struct walk {
        static void go(zitemtree* n, const ztransform_tag& t, float f)
        {
            if (n == nullptr)
                return;
            if (n->kind == TREE_LEAF) {
                if (n->item != nullptr)
                    xform_apply_item(&t, n->item);
                return;
            }
            if (n->header != nullptr && n->header->placement != nullptr) {
                // Only the offset is scaled, since the placed document is scaled by its own call.
                // With 25.4 an offset of 2 becomes 50.8; scaling the matrix as well would enlarge
                // the design twice.
                n->header->placement->xform.tx *= f;
                n->header->placement->xform.ty *= f;
                return;
            }
            go(n->left, t, f);
            go(n->right, t, f);
        }
    };
    walk::go(doc->root, t, f);
    itemtree_extents_recompute(doc->root);
}

void import_chain_scale(zdoc_tag* doc, float factor)
{
    // Factors within 0.005 of 1, such as 1.004, leave the chain as it is.
    if (doc == nullptr || near(factor, 1.0f))
        return;
    for (zdoc_tag* d = doc->next; d != nullptr; d = d->next)
        itemtree_scale(d, factor);
    // The first document comes last, so that the boxes of its placements are set when the designs
    // placed there already have their new size.
    itemtree_scale(doc, factor);
}

void itemtree_transform(zdoc_tag* doc, const ztransform_tag& xform, zitemtree* section)
{
    (void)doc;
    if (section == nullptr || xform_is_identity(&xform))
        return;
    struct walk {
        static void go(zitemtree* n, const ztransform_tag& t)
        {
            if (n == nullptr)
                return;
            if (n->kind == TREE_LEAF) {
                if (n->item != nullptr)
                    xform_apply_item(&t, n->item);
                return;
            }
            if (n->header != nullptr && n->header->placement != nullptr) {
                // Here the whole transform goes into the placement, unlike in itemtree_scale,
                // because the placed document is left unchanged and may be placed elsewhere too.
                ztransform_tag out;
                xform_compose(n->header->placement->xform, t, &out);
                n->header->placement->xform = out;
                return;
            }
            go(n->left, t);
            go(n->right, t);
        }
    };
    walk::go(section, xform);
    itemtree_extents_recompute(section);
}

void doc_cut_lines_bridge(zdoc_tag* doc)
{
    if (doc == nullptr)
        return;
    leaves_each(doc->root, [&](zitem* it) {
        if (it->kind == TLINE)
            item_bridges_auto(doc, it);
    });
    msgcode_clear();
}

void overlay_sections_unclass(zdoc_tag* doc)
{
    if (doc == nullptr || doc->root == nullptr)
        return;
    section_entries_each(doc->root, [](zitemtree* e) {
        // Three characters are compared, so "L1O" with anything after it loses its class as well.
        if (e->header != nullptr && std::memcmp(e->header->name, "L1O", 3) == 0)
            e->header->sclass = 0;
        return true;
    });
}

void sheet_vars_from_section(zdoc_tag* doc, bool use_ssize)
{
    zitemtree* sheet = doc->root != nullptr ? child_section(doc->root, "SHEET") : nullptr;
    if (sheet == nullptr) {
        msgcode_clear();
        return;
    }
    zsize_tag box = sheet->extent;
    bool have_ssize = false;
    // The sizes given by the file replace the measured box, and they also serve for a sheet
    // section without lines.
    if (use_ssize && var_exists(doc, "SSIZE.MINX")) {
        var_get_real(doc, "SSIZE.MINX", &box.xmin);
        var_get_real(doc, "SSIZE.MAXX", &box.xmax);
        var_get_real(doc, "SSIZE.MINY", &box.ymin);
        var_get_real(doc, "SSIZE.MAXY", &box.ymax);
        have_ssize = true;
    }
    // The group is deleted whether it was used or not, once there is a sheet section.
    var_delete(doc, "SSIZE.");
    msgcode_clear();
    const bool empty = sheet->left == nullptr;
    // Nothing tells the size of the sheet, so no variables are written and the drawing is not
    // moved.
    if (empty && !have_ssize) {
        itemtree_clear(sheet);
        itemtree_update_up(sheet);
        return;
    }
    zsize_tag usable = EMPTY_BOX;
    bool any = false;
    // The usable area is looked for in three steps: lines of type 97 in the sheet section, then
    // all lines of L1, then the whole sheet, which makes the margins zero.
    line_box(sheet, 97, &usable, &any);
    if (!any) {
        zitemtree* l1 = child_section(doc->root, "L1");
        if (l1 != nullptr)
            line_box(l1, -1, &usable, &any);
    }
    if (!any)
        usable = box;
    // The old outline goes only after its lines have been measured; sheet_build draws it anew from
    // the variables below.
    itemtree_clear(sheet);
    sheet->extent = EMPTY_BOX;
    itemtree_update_up(sheet);
    // Brings the lower left corner of the sheet to the origin. box and usable keep the old
    // coordinates, which does no harm because only their differences are used below.
    ztransform_tag move{-box.xmin, -box.ymin, 1.0f, 0.0f, 0.0f, 1.0f};
    itemtree_transform(doc, move, doc->root);
    // A missing unit counts as 1, so the divisions are defined.
    const float u = doc->unit > 0.0f ? doc->unit : 1.0f;
    var_define(doc, "LAY.");
    var_define(doc, "LAY.SHT1.");
    // With a unit of 1, a sheet from 10 to 1010 and a usable area from 30 to 1000 give SIZEX 1000,
    // LEFT 20 and RIGHT 10.
    var_set_real(doc, "LAY.SHT1.SIZEX", (box.xmax - box.xmin) / u);
    var_set_real(doc, "LAY.SHT1.SIZEY", (box.ymax - box.ymin) / u);
    var_set_real(doc, "LAY.SHT1.LEFT", (usable.xmin - box.xmin) / u);
    var_set_real(doc, "LAY.SHT1.RIGHT", (box.xmax - usable.xmax) / u);
    var_set_real(doc, "LAY.SHT1.TOP", (box.ymax - usable.ymax) / u);
    var_set_real(doc, "LAY.SHT1.BOTTOM", (usable.ymin - box.ymin) / u);
    msgcode_clear();
    sheet_build(doc);
    msgcode_clear();
}

// The order matters: scaling and flattening work on the trees as read, distribution then replaces
// these trees, and the sheet variables are taken from the new sections. Returns 1 when a section
// of some document found no place, else 0.
int import_finish(zdoc_tag* doc, const char* format, zimporttune* tune, zimpattrtab* table, int layout, int zero,
                  float scale)
{
    (void)zero;
    if (doc == nullptr)
        return 0;
    const int kind = import_format_code(format != nullptr ? format : "");
    const int n = tune != nullptr ? tune->option_count : 0;
    // Options are numbered from 1 here, so opt(7) is option[6]; without a tuning each is 0.
    auto opt = [&](int i) { return tune != nullptr ? tune->option[i - 1] : 0; };
    const bool cad = kind == WSFMT_DXF || kind == WSFMT_ODA;
    if (cad)
        import_chain_scale(doc, scale);
    else if (kind == WSFMT_HPGL)
        import_chain_scale(doc, hpgl_scale_factor(scale));
    if (layout == 0) {
        // A design has no placements left afterwards: everything is copied into the first
        // document.
        if (cad || kind == WSFMT_DDES || kind == WSFMT_TOSKEL || kind == WSFMT_CFF2 || kind == WSFMT_ELCEDE)
            layout_flatten(doc, 0);
    } else if (layout == 1) {
        if (cad) {
            // The depth to keep is the seventh option, which import_complete fills in when it
            // detected the layout itself. The file variables follow because flattening shortens
            // the chain.
            layout_flatten(doc, opt(7));
            layout_file_vars(doc);
        } else if (kind == WSFMT_DDES || kind == WSFMT_CFF2) {
            layout_file_vars(doc);
        }
    }
    int missing = 0;
    for (zdoc_tag* d = doc; d != nullptr; d = d->next) {
        const bool first = d == doc;
        // Only the first document can be the layout; the placed ones are distributed as designs
        // that are part of a chain.
        if (import_distribute(kind, d, tune, table, first ? layout : 0, !first) != 0)
            missing = 1;
    }
    msgcode_clear();
    if (layout >= 1 && (kind == WSFMT_DDES || kind == WSFMT_CFF2) && opt(4) != 0) {
        placements_merge_coincident(doc);
        // Merging may have removed documents, so the numbered groups and their count are written
        // again.
        layout_file_vars(doc);
    }
    if (layout >= 1 && kind == WSFMT_ELCEDE)
        layout_file_vars(doc);
    itemtree_rebalance(doc->root);
    if (kind != WSFMT_DDES && kind != WSFMT_TOSKEL && kind != WSFMT_CFF2 && kind != WSFMT_ELCEDE &&
        kind != WSFMT_DDES3)
        doc_cut_lines_bridge(doc);
    if (layout == 0) {
        // This comes before the sheet variables: deleted later, the LAY.SHT1. values just written
        // would go too.
        var_delete(doc, "LAY.");
        msgcode_clear();
    } else {
        overlay_sections_unclass(doc);
    }
    sheet_vars_from_section(doc, kind == WSFMT_CFF2 && opt(6) != 0);
    // Curves become arcs in every document of the chain, for a PDF by option 7 and for an EPSF by
    // option 5, if the tuning has that many.
    if ((kind == WSFMT_PDF && opt(7) != 0) || (kind == WSFMT_EPSF && n > 4 && opt(5) != 0)) {
        for (zdoc_tag* d = doc; d != nullptr; d = d->next)
            section_tree_beziers_to_arcs(d, d->root);
    }
    code_clear(zstate->deferred_code);
    msgcode_clear();
    return missing;
}

namespace {

// Millimetres per file unit for the units code: the file's own unit for
// inch, millimetre and centimetre, the default user unit otherwise.
float cad_scale(int units, bool metric)
{
    // The two factors cancel the default unit where the file names its own: code 0 gives 25.4,
    // code 1 gives 1 and code 2 gives 10 in both systems. Another code leaves the base, 1 or 25.4.
    const float base = metric ? 1.0f : 25.4f;
    float factor = 1.0f;
    switch (units) {
    case 0: factor = metric ? 25.4f : 1.0f; break;
    case 1: factor = metric ? 1.0f : 0.03937007874015748f; break;
    case 2: factor = metric ? 10.0f : 0.3937007874015748f; break;
    default: factor = 1.0f; break;
    }
    return base * factor;
}

}  // namespace

int import_complete(zdoc_tag* doc, int kind, zimporttune* tune, float default_unit)
{
    // Runs a read import to its end: options, layout decision, units, tuning, then import_finish.
    // Returns 1 for a layout and 0 for a design; without a document or tuning nothing happens.
    if (doc == nullptr || tune == nullptr)
        return 0;
    const bool metric = std::fabs(default_unit - 1.0f) < 0.005f;
    const bool cad = kind == WSFMT_DXF || kind == WSFMT_ODA;
    ztuneoptions o{};
    import_tuning_options(kind, tune, &o);
    int layout = o.layout;
    if (layout == 2) {
        // A layout option of 2 asks for detection. It runs before any scaling, so o.area is
        // compared with the coordinates as the file gave them.
        const int depth = layout_detect(doc, o.area, o.detect_mode);
        layout = depth > 0 ? 1 : 0;
        if (depth > 0 && cad) {
            // The detected depth is stored where import_finish reads the level to keep. The tuning
            // passed in is changed by this.
            tune->option[6] = depth;
            tune->option_real[6] = static_cast<float>(depth);
        }
    }
    // An ELCEDE file names its own unit ("U" record), which its restore
    // already made the document's unit factor and "UNI$": the units code of
    // the tuning (none for this kind, so inches) would show a millimetre
    // drawing in inches under "UNI$" "M".
    if (kind != WSFMT_ELCEDE)
        doc->unit = import_unit_factor(o.units);
    // This converts file units to millimetres; import_finish multiplies by o.scale on top, so an
    // inch drawing with a scale of 2 is enlarged 50.8 times.
    if (cad)
        import_chain_scale(doc, cad_scale(o.units, metric));
    zimpattrtab table{};
    import_apply_tuning(doc, kind, import_var_prefix(kind), tune, &table);
    tuning_types_doc_reset(tune);
    import_apply_side_grain_units(doc, kind, default_unit, o.back_side, o.grain, o.board_side, layout == 1, metric);
    // An empty table is passed as null, which makes import_distribute build its own from the
    // records.
    import_finish(doc, import_format_name(kind), tune, table.count > 0 ? &table : nullptr, layout, 0, o.scale);
    // Freed only now, because the distribution reads its entries.
    import_attrs_free(&table);
    doc->kind = layout == 1 ? DOC_LAYOUT : DOC_DESIGN;
    msgcode_clear();
    return layout == 1 ? 1 : 0;
}
