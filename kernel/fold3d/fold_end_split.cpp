// Splits the design lines that run on past the ends of the folds made from
// them. The lines near a fold are found by a walk of the flat design's tree
// pruned by node extents; every line cut keeps a record of its pieces until
// all folds are seen, then it is replaced by a section of those pieces.

#include "kernel/fold3d/fold_end_split.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/fold_setup.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_labels.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"

namespace {

constexpr float NEAR = 0.025f;          // a fold end on a line's carrier
constexpr float END_KEEP = 1.5f;        // no cut this close to a line's own end
constexpr int LINE_LIMIT = 29900;
constexpr int LABEL_CAP = 300;

// A line being cut: the line, the section holding it and its pieces (at
// first a single copy of it), in order along it.
struct zsplitrec {
    zitem* item;
    zitemtree* section;
    zitem* pieces;
};

bool boxes_meet(const zsize_tag& a, const zsize_tag& b)
{
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// Line items of the rule type below the node whose boxes meet the box, with
// the sections holding them. Placed designs are not entered, where a scan of
// the root would report their lines too: such a line belongs to the design
// placed, shared by every placement of it and saved in its own file, and the
// scan's copy of it, moved by the placement, carries a line number of that
// design's section, not of this one. Cutting it would rewrite the placed
// design under every placement, so its lines stay whole.
void lines_near(zitemtree* node, zitemtree* section, const zsize_tag& box, int16_t type,
                std::vector<std::pair<zitem*, zitemtree*>>* out)
{
    if (!node)
        return;
    if (node->kind == TREE_LEAF) {
        zitem* it = node->item;
        if (it && it->kind == TLINE && it->type == type) {
            zsize_tag b;
            item_extent(it, &b);
            if (boxes_meet(b, box))
                out->push_back({it, section});
        }
        return;
    }
    if (node->kind == TREE_PLACED || (node->header && node->header->placement))
        return;
    if (!node->noextent && !boxes_meet(node->extent, box))
        return;
    if (node->header)
        section = node;
    lines_near(node->left, section, box, type, out);
    lines_near(node->right, section, box, type, out);
}

// Cuts the record's chain of pieces at distance d along it, unless the point
// lies within 0.025 of an end of the piece holding it.
void pieces_cut(zsplitrec* rec, float d)
{
    zcoord_tag p{};
    if (!chain_point_at(rec->pieces, d, &p))
        return;
    zitem* best = nullptr;
    float best_d = 1e30f;
    for (zitem* it = rec->pieces; it; it = it->link) {
        zcoord_tag foot;
        float along = 0, dist = 0;
        item_nearest_point(&p, it, &foot, &along, &dist);
        if (dist < best_d) {
            best_d = dist;
            best = it;
        }
    }
    if (!best)
        return;
    const zgeomline_tag& s = item_as_line(best)->seg;
    const float ds = std::hypot(p.x - s.start.x, p.y - s.start.y);
    const float de = std::hypot(p.x - s.end.x, p.y - s.end.y);
    if (ds <= NEAR || de <= NEAR)
        return;
    item_split_at_point(best, &p);
}

zsplitrec* record_of(std::vector<zsplitrec>* recs, zitem* item, zitemtree* section)
{
    for (zsplitrec& r : *recs)
        if (r.item == item)
            return &r;
    zitem* copy = item_copy(item);
    copy->link = nullptr;
    recs->push_back({item, section, copy});
    return &recs->back();
}

void names_rewrite(zdoc_tag* ws, zdoc_tag* flat, const std::string& old_ref, const std::string& new_ref)
{
    for (int n = 1; n < 30000; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "FOLDA.I%d$", n);
        char value[4097] = {};
        if (!var_get_string(flat, name, value)) {
            msgcode_clear();
            break;
        }
        if (old_ref == value) {
            var_set_string(flat, name, new_ref.c_str());
            msgcode_clear();
        }
    }
    for (zfolddesign* d = ws->fold->designs; d; d = d->next)
        for (zfold* f = d->folds; f; f = f->next)
            if (f->name && old_ref == f->name) {
                char* copy = static_cast<char*>(std::malloc(new_ref.size() + 1));
                if (!copy)
                    continue;
                std::memcpy(copy, new_ref.c_str(), new_ref.size() + 1);
                std::free(f->name);
                f->name = copy;
            }
}

// Replaces the line by a section of its pieces and renames what named them.
bool record_apply(zdoc_tag* ws, zdoc_tag* flat, zsplitrec* rec)
{
    const int line = rec->item->line;
    char old_label[LABEL_CAP];
    if (!fold_label_format(flat->root, rec->section, line, old_label, sizeof old_label)) {
        itemlist_free(&rec->pieces);
        return false;
    }
    zitemtree* leaf = section_take_line(rec->section, line);
    if (!leaf) {
        itemlist_free(&rec->pieces);
        return false;
    }
    itemtree_free(&leaf);
    char name[16];
    std::snprintf(name, sizeof name, "CR%d", line);
    zitemtree* cr = itemtree_node_new();
    section_name_insert(cr, name, line, rec->section);
    std::vector<zitem*> pieces;
    for (zitem* it = rec->pieces; it; it = it->link)
        pieces.push_back(it);
    zitem* list = rec->pieces;
    rec->pieces = nullptr;
    section_append_items(flat, list, cr, LINE_LIMIT);
    if (!msgcode_ok()) {
        msgcode_clear();
        return false;
    }
    for (size_t k = 0; k < pieces.size(); k++) {
        char new_label[LABEL_CAP];
        if (!fold_label_format(flat->root, cr, pieces[k]->line, new_label, sizeof new_label))
            continue;
        names_rewrite(ws, flat, std::string(old_label) + "#" + std::to_string(k + 1), new_label);
    }
    return true;
}

}  // namespace

int fold_lines_split_at_fold_ends(zdoc_tag* ws, zdoc_tag* flat)
{
    if (!ws || !ws->fold || !flat || !flat->root)
        return 0;
    ztransform_tag m;
    side_mirror_transform(flat, &m);
    std::vector<zsplitrec> recs;
    for (zfolddesign* d = ws->fold->designs; d; d = d->next)
        for (zfold* f = d->folds; f; f = f->next) {
            if (!f->line_item)
                continue;
            zitem* chain = itemlist_copy(f->line_item);
            itemlist_transform(&m, chain);
            zcoord_tag a{}, b{};
            chain_end_points(chain, &a, &b);
            const int16_t type = chain->type;
            itemlist_free(&chain);
            zsize_tag box{std::min(a.x, b.x) - NEAR, std::max(a.x, b.x) + NEAR, std::min(a.y, b.y) - NEAR,
                          std::max(a.y, b.y) + NEAR};
            std::vector<std::pair<zitem*, zitemtree*>> near;
            lines_near(flat->root, flat->root, box, type, &near);
            for (const auto& [item, section] : near) {
                const zgeomline_tag& s = item_as_line(item)->seg;
                zcoord_tag foot;
                float pa = 0, oa = 0, pb = 0, ob = 0;
                seg_project_point(&s, &a, &foot, &pa, &oa);
                seg_project_point(&s, &b, &foot, &pb, &ob);
                if (std::fabs(oa) > NEAR || std::fabs(ob) > NEAR || !(s.length - NEAR > std::fabs(pa - pb)))
                    continue;
                for (float p : {pa, pb})
                    if (p > END_KEEP && p < s.length - END_KEEP)
                        pieces_cut(record_of(&recs, item, section), p);
            }
        }
    // A record still holding its single copy was never cut (its cut points
    // fell on the ends of its pieces): its line stays as it is, where making
    // it a section of one piece would only rename what names it.
    int cut = 0;
    for (zsplitrec& r : recs) {
        if (r.pieces && r.pieces->link) {
            if (record_apply(ws, flat, &r))
                cut++;
        } else {
            itemlist_free(&r.pieces);
        }
    }
    msgcode_clear();
    return cut;
}
