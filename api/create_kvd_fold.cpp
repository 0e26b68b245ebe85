// CCreateKvd's preparation of the fold data before it is written: creases
// are cut where they cross a cut-out hole of the design, and each fold angle
// is tied to the design lines that lie on its fold line, named by the
// "(path,line)" references the fold model reads back.

#include "KVDLib/kvd_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/facade.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_build.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/path_follow.h"
#include "kernel/contour/path_state.h"
#include "kernel/contour/region_clip.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/core/zstate.h"

namespace KVDLib {

namespace {

constexpr float HOLE_TOL = 0.01f;          // loop building of the cut-outs
constexpr int CUT_TYPE = 1;
constexpr int SPLIT_LINE_LIMIT = 29900;    // pieces of a split crease stay below this line
constexpr float FOLD_NEAR = 0.025f;        // passes 1 and 2
constexpr float FOLD_FAR = 0.8f;           // pass 3
constexpr float FOLD_MIN_LENGTH = 1.5f;    // shorter lines never carry a fold
constexpr int FOLD_LINES_MAX = 20;
constexpr float FOLLOW_END_NEAR = 0.02f;
constexpr float FOLLOW_MIDDLE_NEAR = 0.5f;
constexpr float FOLD_LEN_NEAR = 0.2f;
constexpr float FOLLOW_GAPS[2] = {0.001f, 0.01f};
constexpr int REF_PATH_MAX = 255;          // longer section paths give no reference

// Top-level sections that the cut-hole search looks into.
bool cut_class_counts(int c)
{
    return c == 0 || c == 1 || c == 2 || c == 8 || c == 12 || c == 17 || (c >= 23 && c <= 25) ||
           (c >= 100 && c <= 899) || c == 908 || c == 909 || c >= 991;
}

// Sections that the fold search looks into (classes "0..2,100..").
bool fold_class_counts(int c)
{
    return (c >= 0 && c <= 2) || c >= 100;
}

bool is_crease_type(int type)
{
    return (type >= 41 && type <= 79) || ruletype_is_fold(static_cast<int16_t>(type));
}

// Calls visit(leaf, section) for every item leaf below node whose box meets
// the box (every leaf without one), section being the named section that
// holds it. A named section is entered when accept(section node, top level)
// allows it; designs placed in the document are not entered, since their
// items belong to other documents.
template <class Accept, class Visit>
void walk_leaves(zitemtree* node, zitemtree* section, zitemtree* root, const zsize_tag* box, Accept& accept,
                 Visit& visit)
{
    if (node == nullptr)
        return;
    if (box != nullptr && node->noextent == 0 && !extent_overlap(&node->extent, box))
        return;
    if (node->kind == TREE_LEAF) {
        if (node->item != nullptr)
            visit(node, section);
        return;
    }
    if (node->header != nullptr) {
        if (node->kind == TREE_PLACED || node->header->placement != nullptr)
            return;
        if (!accept(node, section == root))
            return;
        section = node;
    }
    walk_leaves(node->left, section, root, box, accept, visit);
    walk_leaves(node->right, section, root, box, accept, visit);
}

template <class Accept, class Visit>
void walk_design(zitemtree* root, const zsize_tag* box, Accept accept, Visit visit)
{
    if (root == nullptr)
        return;
    walk_leaves(root->left, root, root, box, accept, visit);
    walk_leaves(root->right, root, root, box, accept, visit);
}

bool line_counts_for_fold(const zitem* item)
{
    return item->kind == TLINE && is_crease_type(item->type) && item_length(item) > FOLD_MIN_LENGTH;
}

// Distance from p to the item, measured to its nearest point between its ends.
float dist_to_item(const zcoord_tag& p, const zitem* item)
{
    zcoord_tag foot{};
    float along = 0.0f;
    float dist = 0.0f;
    item_nearest_point(&p, item, &foot, &along, &dist);
    return dist;
}

zcoord_tag unit(float x, float y)
{
    double len = std::hypot(double(x), double(y));
    if (len <= 0.0)
        return zcoord_tag{0.0f, 0.0f};
    return zcoord_tag{static_cast<float>(x / len), static_cast<float>(y / len)};
}

float dot(const zcoord_tag& a, const zcoord_tag& b)
{
    return a.x * b.x + a.y * b.y;
}

float angle_of(const zcoord_tag& d)
{
    return static_cast<float>(std::atan2(double(d.y), double(d.x)));
}

// The path along the design's rules from p in direction d until it reaches
// the target, with the finer gap first; null when neither walk gets there.
zitem* follow_to(zdoc_tag* doc, const zseldata* filter, const zcoord_tag& p, const zcoord_tag& d,
                 const zcoord_tag& target)
{
    zitemref ref{};
    itemref_init(doc, doc->root, &ref);
    for (float gap : FOLLOW_GAPS) {
        zcoord_tag t = target;
        zitem* path = path_follow(ref, filter, p, angle_of(d), &t, PATH_STRAIGHTEST, PATH_TYPE_PLAIN, gap);
        msgcode_clear();
        if (path != nullptr)
            return path;
    }
    return nullptr;
}

// A fold reference written for a fold, with where the fold's middle lies
// along the line it names.
struct FoldRefWritten {
    char* text;
    float along;
};

// Several folds of one design that lie on the same line (a crease that a cut
// or another crease divides) would all be written with that line's one
// "(path,line)" reference, and the fold model, which tells such folds apart
// as "(path,line)#1", "#2", ... in their order along the line, would find
// the first fold's angle for every one of them; once a conversion has split
// the line at the fold ends it would find none. So the references that a
// design's folds share are numbered here the same way, "#k" in the order of
// the folds' middles along the line: each fold finds its own angle, and the
// split renames each numbered reference to the piece of the line it names.
// A reference that would not fit stays as it was.
void fold_refs_number_shared(std::vector<FoldRefWritten>* written)
{
    std::vector<bool> done(written->size(), false);
    for (size_t i = 0; i < written->size(); ++i) {
        if (done[i])
            continue;
        std::vector<FoldRefWritten*> same;
        for (size_t j = i; j < written->size(); ++j)
            if (!done[j] && std::strcmp((*written)[j].text, (*written)[i].text) == 0) {
                same.push_back(&(*written)[j]);
                done[j] = true;
            }
        if (same.size() < 2)
            continue;
        std::stable_sort(same.begin(), same.end(), [](const FoldRefWritten* a, const FoldRefWritten* b) {
            return a->along < b->along;
        });
        const std::string base = same.front()->text;
        for (size_t k = 0; k < same.size(); ++k) {
            const std::string numbered = base + "#" + std::to_string(k + 1);
            if (numbered.size() < static_cast<size_t>(KVD_FOLD_REF_LEN))
                std::memcpy(same[k]->text, numbered.c_str(), numbered.size() + 1);
        }
    }
}

}  // namespace

// ---- Cut holes ----

// The closed cut-outs of the design: loops of its cut lines (rule type 1)
// that run clockwise, that is holes inside an outline.
void CCreateKvd::makeCutHoles1()
{
    facade_lock lock;
    looplist_free(&m_holes);
    zitem* cuts = nullptr;
    zitem** tail = &cuts;
    walk_design(
        m_root, nullptr, [](zitemtree* s, bool top) { return !top || cut_class_counts(s->header->sclass); },
        [&](zitemtree* leaf, zitemtree*) {
            const zitem* it = leaf->item;
            if ((it->kind == TLINE || it->kind == TBEZIER) && it->type == CUT_TYPE && item_length(it) > geom_tol) {
                *tail = item_copy(it);
                tail = &(*tail)->link;
            }
        });
    if (cuts == nullptr)
        return;
    zitemtree* tree = loop_tree_build(cuts);
    zitem* rest = nullptr;
    float area_a = 0.0f, area_b = 0.0f;
    int32_t open = 0;
    int16_t count = 0, stroke = 0;
    zloop* loops = nullptr;
    loops_build(7, HOLE_TOL, &tree, &rest, &area_a, &area_b, &open, &loops, &count, &stroke);
    itemlist_free(&rest);
    if (tree != nullptr)
        itemtree_free(&tree);
    msgcode_clear();
    for (zloop* l = loops; l != nullptr;) {
        zloop* next = l->next;
        if (l->kind == LOOP_CCW) {
            looplist_unlink(l, &loops);
            loop_free(&l);
        }
        l = next;
    }
    m_holes = loops;
}

// Creases crossing a cut-out lose the part inside it: an item with one piece
// left takes its geometry, one with several becomes a section "SC<line>"
// holding the pieces.
void CCreateKvd::makeCutHoles()
{
    facade_lock lock;
    if (m_pDoc == nullptr || m_root == nullptr)
        return;
    facade_frame frame(m_pDoc, m_pView);
    makeCutHoles1();
    struct Cut {
        zitemtree* leaf;
        zitemtree* section;
        zitem* pieces;
    };
    for (zloop* hole = m_holes; hole != nullptr; hole = hole->next) {
        if (hole->items == nullptr)
            continue;
        zsize_tag box{};
        itemlist_extent(hole->items, &box);
        std::vector<Cut> cuts;
        walk_design(
            m_root, &box, [](zitemtree* s, bool top) { return !top || cut_class_counts(s->header->sclass); },
            [&](zitemtree* leaf, zitemtree* section) {
                zitem* it = leaf->item;
                if (it->kind != TLINE || !is_crease_type(it->type))
                    return;
                zitem* chain = item_copy(it);
                items_clip_by_region(hole->items, nullptr, 1, 0, 0, &chain);
                msgcode_clear();
                float kept = itemlist_length(chain);
                if (chain == nullptr || kept <= geom_tol || kept >= item_length(it) - geom_tol) {
                    itemlist_free(&chain);
                    return;
                }
                cuts.push_back(Cut{leaf, section, chain});
            });
        // The tree changes only after the walk.
        for (Cut& c : cuts) {
            zitem* it = c.leaf->item;
            if (c.pieces->link == nullptr) {
                item_as_line(it)->seg = item_as_line(c.pieces)->seg;
                itemlist_free(&c.pieces);
                item_extent(it, &c.leaf->extent);
                itemtree_update_up(c.leaf);
                continue;
            }
            int line = it->line;
            zitemtree* taken = section_take_line(c.section, line);
            if (taken == nullptr) {
                itemlist_free(&c.pieces);
                continue;
            }
            itemtree_node_free(&taken);
            char name[SECTION_NAME_LEN + 1];
            std::snprintf(name, sizeof name, "SC%d", line);
            zitemtree* node = section_node_new(name);
            section_name_insert(node, name, line, c.section);
            section_append_items(m_pDoc, c.pieces, node, SPLIT_LINE_LIMIT);
            msgcode_clear();
        }
    }
}

// ---- Fold references ----

// Whether the rules lead on from the item to the fold's end: the fold's start
// lies on one end of the item, which heads along the fold, and the path
// followed from its other end reaches the fold's end (passing the fold's
// middle for a curved fold). The first design line lying on that chain gives
// the section and line.
bool CCreateKvd::tryfollow(zitem* item, const zgeomline_tag& fold, const zseldata* filter, zitemtree** section,
                           int* line)
{
    facade_lock lock;
    const zgeomline_tag& seg = item_as_line(item)->seg;
    zcoord_tag fdir = unit(fold.end.x - fold.start.x, fold.end.y - fold.start.y);
    zcoord_tag tangent{}, far{};
    if (point_dist(fold.start.x, fold.start.y, seg.start.x, seg.start.y) <= FOLLOW_END_NEAR) {
        seg_start_dir(&seg, &tangent);
        far = seg.end;
    } else if (point_dist(fold.start.x, fold.start.y, seg.end.x, seg.end.y) <= FOLLOW_END_NEAR) {
        seg_end_dir(&seg, &tangent);
        tangent = zcoord_tag{-tangent.x, -tangent.y};
        far = seg.start;
    } else {
        return false;
    }
    if (dot(tangent, fdir) < 0.5f)
        return false;
    if (dot(unit(fold.end.x - far.x, fold.end.y - far.y), fdir) < 0.2f)
        return false;
    zcoord_tag on{};
    if (far.x == seg.end.x && far.y == seg.end.y)
        seg_end_dir(&seg, &on);
    else
        seg_start_dir(&seg, &on), on = zcoord_tag{-on.x, -on.y};
    zitem* chain = item_copy(item);
    chain->link = nullptr;
    zitem* cont = follow_to(m_pDoc, filter, far, on, fold.end);
    if (cont != nullptr) {
        zitem* last = cont;
        while (last->link != nullptr)
            last = last->link;
        zcoord_tag end_dir{};
        if (last->kind == TLINE)
            seg_end_dir(&item_as_line(last)->seg, &end_dir);
        if (last->kind != TLINE || dot(end_dir, fdir) < 0.5f)
            itemlist_free(&cont);
        chain->link = cont;
    }
    if (fold.radius > 0.0f) {
        zcoord_tag middle{};
        seg_point_at(&fold, fold.length / 2, &middle);
        if (itemlist_min_dist(&middle, chain) > FOLLOW_MIDDLE_NEAR) {
            itemlist_free(&chain);
            return false;
        }
    }
    zsize_tag box{};
    itemlist_extent(chain, &box);
    extent_grow(&box, geom_tol, &box);
    bool found = false;
    walk_design(
        m_root, &box, [](zitemtree* s, bool) { return fold_class_counts(s->header->sclass); },
        [&](zitemtree* leaf, zitemtree* sec) {
            if (found || !line_counts_for_fold(leaf->item))
                return;
            const zgeomline_tag& s = item_as_line(leaf->item)->seg;
            zcoord_tag mid{};
            seg_point_at(&s, s.length / 2, &mid);
            if (itemlist_min_dist(&mid, chain) <= FOLLOW_END_NEAR) {
                found = true;
                *section = sec;
                *line = leaf->item->line;
            }
        });
    itemlist_free(&chain);
    return found;
}

// Whether the rule through the item's middle runs the whole length of the
// fold: followed each way from the middle it reaches the fold's end and its
// start, and the two walks pass near both. Each walk covers only its half
// of the fold, so the two are taken together: asking each of them to pass
// within 0.2 of both ends would mark no line at all (a line on a fold is
// longer than 1.5, so each walk stays farther than that from the other end).
bool CCreateKvd::tryFollowFoldLen(zitem* item, const zgeomline_tag& fold, const zseldata* filter)
{
    facade_lock lock;
    const zgeomline_tag& seg = item_as_line(item)->seg;
    zcoord_tag mid{}, d{};
    seg_point_at(&seg, seg.length / 2, &mid);
    seg_dir_at(&seg, &mid, &d);
    zcoord_tag fdir = unit(fold.end.x - fold.start.x, fold.end.y - fold.start.y);
    if (dot(d, fdir) < 0.0f)
        d = zcoord_tag{-d.x, -d.y};
    zitem* ahead = follow_to(m_pDoc, filter, mid, d, fold.end);
    zitem* back = follow_to(m_pDoc, filter, mid, zcoord_tag{-d.x, -d.y}, fold.start);
    bool ok = ahead != nullptr && back != nullptr;
    if (ok) {
        float to_start = std::fmin(itemlist_min_dist(&fold.start, ahead), itemlist_min_dist(&fold.start, back));
        float to_end = std::fmin(itemlist_min_dist(&fold.end, ahead), itemlist_min_dist(&fold.end, back));
        ok = to_start <= FOLD_LEN_NEAR && to_end <= FOLD_LEN_NEAR;
    }
    itemlist_free(&ahead);
    itemlist_free(&back);
    return ok;
}

// For every fold angle, the design lines on its fold line: up to three
// passes of widening tolerance, stopping at the first that finds any; the
// first two lines found become its references "(path,line/100)".
void CCreateKvd::findFoldItemRefs()
{
    facade_lock lock;
    if (m_pDoc == nullptr || m_root == nullptr)
        return;
    facade_frame frame(m_pDoc, m_pView);
    zseldata filter{};
    filter_init(&filter);
    filter_from_texts_key10("0..2,100..", "1..9,13,15,16,41..79,223..224", &filter);
    msgcode_clear();
    struct Found {
        zitemtree* section;
        int line;
        bool marked;
        float along;   // the fold's middle, as a distance along the line
    };
    for (int n = 0; n < m_count; ++n) {
        zFoldDesign2& design = m_designs[n];
        std::vector<FoldRefWritten> written;
        for (int i = 0; i < design.numFoldAngles; ++i) {
            zFoldAngle2& a = design.foldAngles[i];
            zcoord_tag s{a.start[0], a.start[1]}, m{a.middle[0], a.middle[1]}, e{a.end[0], a.end[1]};
            zgeomline_tag fold{};
            seg_arc_3points(&s, &m, &e, &fold);
            const bool straight = fold.radius < 0.0f;
            zitem* fold_item = nullptr;
            item_new(&fold_item, TLINE);
            item_as_line(fold_item)->seg = fold;
            zcoord_tag fdir = unit(e.x - s.x, e.y - s.y);
            std::vector<Found> found;
            for (int pass = 1; pass <= 3 && found.empty(); ++pass) {
                if (pass == 1 && !straight)
                    continue;
                const float tol = pass == 3 ? FOLD_FAR : FOLD_NEAR;
                zsize_tag box{};
                item_extent(fold_item, &box);
                extent_grow(&box, tol, &box);
                walk_design(
                    m_root, &box, [](zitemtree* sec, bool) { return fold_class_counts(sec->header->sclass); },
                    [&](zitemtree* leaf, zitemtree* sec) {
                        zitem* it = leaf->item;
                        if (static_cast<int>(found.size()) >= FOLD_LINES_MAX || !line_counts_for_fold(it))
                            return;
                        const zgeomline_tag& g = item_as_line(it)->seg;
                        zitemtree* at = sec;
                        int line = it->line;
                        bool hit = false;
                        bool followed = false;
                        if (pass == 1) {
                            hit = g.radius < 0.0f && dist_to_item(g.start, fold_item) <= tol &&
                                  dist_to_item(g.end, fold_item) <= tol;
                        } else {
                            bool on_start = dist_to_item(s, it) <= tol;
                            hit = on_start && dist_to_item(e, it) <= tol && dist_to_item(m, it) <= tol;
                            if (!hit && on_start && pass == 2) {
                                hit = tryfollow(it, fold, &filter, &at, &line);
                                followed = hit;
                            }
                        }
                        if (hit && followed && !found.empty()) {
                            zcoord_tag d{};
                            seg_start_dir(&g, &d);
                            hit = std::fabs(dot(d, fdir)) > 0.999f;
                        }
                        if (!hit)
                            return;
                        bool marked = straight ? tryFollowFoldLen(it, fold, &filter) : true;
                        zcoord_tag foot{};
                        float along = 0.0f, off = 0.0f;
                        item_nearest_point(&m, it, &foot, &along, &off);
                        found.push_back(Found{at, line, marked, along});
                    });
            }
            item_free(&fold_item);
            size_t marked = 0;
            for (const Found& f : found)
                marked += f.marked ? 1 : 0;
            if (marked > 0 && marked < found.size()) {
                std::vector<Found> kept;
                for (const Found& f : found)
                    if (f.marked)
                        kept.push_back(f);
                found.swap(kept);
            }
            a.ref1[0] = '\0';
            a.ref2[0] = '\0';
            for (size_t k = 0; k < found.size() && k < 2; ++k) {
                zitemref ref{};
                itemref_init(m_pDoc, found[k].section, &ref);
                char path[ITEMREF_PATH_MAX];
                int len = 0;
                itemref_path(&ref, path, &len, ITEMREF_PATH_MAX);
                path[len] = '\0';
                if (len > REF_PATH_MAX)
                    continue;
                const char* bare = path[0] == ':' ? path + 1 : path;
                char* out = k == 0 ? a.ref1 : a.ref2;
                int made = std::snprintf(out, KVD_FOLD_REF_LEN, "(%s,%4.2f)", bare, found[k].line / 100.0);
                if (made < 0 || made >= KVD_FOLD_REF_LEN)
                    out[0] = '\0';   // a reference cut short would name another section
                else
                    written.push_back(FoldRefWritten{out, found[k].along});
            }
        }
        fold_refs_number_shared(&written);
    }
    filter_reset(&filter);
    msgcode_clear();
}

}  // namespace KVDLib
