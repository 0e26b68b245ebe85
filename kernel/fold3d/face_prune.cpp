// Face pruning after the face walk. A face taken clockwise is moved into the
// smallest face holding it; stray faces are counted by their two-sided folds.

#include "kernel/fold3d/face_prune.h"

#include <cmath>
#include <vector>

#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/face_walk.h"
#include "kernel/fold3d/fold_cleanup.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section_build.h"

zface* faces_smallest_containing(zface* chain, zcoord_tag p)
{
    zface* best = nullptr;
    double ba = 1e300;
    for (zface* f = chain; f; f = f->next) {
        if (f->outer_taken || !f->tree)
            continue;
        if (itemtree_locate_point_tol(&p, f->tree, geom_tol) != 1)
            continue;
        double a = path_signed_area(f->outline);
        if (a < ba) {
            ba = a;
            best = f;
        }
    }
    return best;
}

void item_matching_in(zitem** item, zitem* list)
{
    if (!*item || !list) {
        *item = nullptr;
        return;
    }
    zcoord_tag s = item_start_point_val(*item), e = item_end_point_val(*item);
    zitem* found = nullptr;
    for (zitem* it = list; it; it = it->link) {
        zcoord_tag a = item_start_point_val(it), b = item_end_point_val(it);
        if (point_same(&a, &s) && point_same(&b, &e))
            found = it;
    }
    *item = found;
}

void unfoldable_drop_along(const zitem* chain, zitem** unfoldable)
{
    for (const zitem* c = chain; c; c = c->link) {
        zcoord_tag m, foot;
        item_mid_point(c, &m);
        float along;
        zitem* near = chain_nearest_point(*unfoldable, &m, &foot, &along);
        if (near && point_dist(foot.x, foot.y, m.x, m.y) <= 0.02f)
            itemlist_delete(unfoldable, &near);
    }
}

void folddesign_drop_stray_faces(zfolddesign* design)
{
    if (!design->faces || !design->faces->next)
        return;
    if (!design->folds) {
        zface* keep = nullptr;
        double ba = -1e300;
        for (zface* f = design->faces; f; f = f->next) {
            double a = path_signed_area(f->outline);
            if (a > ba) {
                ba = a;
                keep = f;
            }
        }
        for (zface* f = design->faces; f;) {
            zface* next = f->next;
            if (f != keep)
                folddesign_face_release(design, f);
            f = next;
        }
        return;
    }
    folddesign_counts_update(design);
    for (zfold* fd = design->folds; fd; fd = fd->next)
        if (fd->face1 && fd->face2)
            for (zface* f : {fd->face1, fd->face2}) {
                if (f->prune_mark == 0)
                    f->prune_mark = 11;
                else if (f->prune_mark >= 11)
                    f->prune_mark++;
            }
    int threshold = 11;
    if (design->nfolds >= 4 && design->nfaces >= 5) {
        threshold = 12;
        for (zfold* fd = design->folds; fd; fd = fd->next) {
            if (!fd->face1 || !fd->face2)
                continue;
            int16_t &a = fd->face1->prune_mark, &b = fd->face2->prune_mark;
            if ((a > 11 || a == 1) && b == 11)
                b = 12;
            else if ((b > 11 || b == 1) && a == 11)
                a = 12;
        }
    }
    for (zface* f = design->faces; f;) {
        zface* next = f->next;
        int16_t mark = f->prune_mark;
        bool keep;
        if (mark >= 1 && mark <= 9) {
            keep = true;
        } else {
            f->prune_mark = 0;
            keep = mark >= threshold;
        }
        if (!keep) {
            zfold* last = nullptr;
            for (zfold* fd = design->folds; fd; fd = fd->next)
                if (fd->face1 == f || fd->face2 == f)
                    last = fd;
            if (last)
                folddesign_fold_release(design, last);
            // Every other fold naming the face loses it with the face.
            folddesign_face_release(design, f);
        }
        f = next;
    }
}

zitem* curved_strip_outer_lines(zcoord_tag a, zcoord_tag b, float band, float rise)
{
    double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    if (l < 1e-9)
        return nullptr;
    double ux = dx / l, uy = dy / l;
    double w = band + rise + 3.0 + 0.13 * l;
    auto at = [&](double x, double y) {
        return zcoord_tag{static_cast<float>(a.x + x * ux - y * uy), static_cast<float>(a.y + x * uy + y * ux)};
    };
    zcoord_tag g = at(l - 0.1 * w, w), i = at(0.1 * w, w);
    zitem* list = nullptr;
    itemlist_append(&list, item_new_line_typed(&b, &g, 102, 0));
    itemlist_append(&list, item_new_line_typed(&g, &i, 101, 0));
    itemlist_append(&list, item_new_line_typed(&i, &a, 102, 0));
    return list;
}

bool folddesign_prune_faces(zfolddesign* design, zitem** unfoldable)
{
    (void)unfoldable;
    bool changed = false;
    if (design->faces && design->faces->next)
        for (zface* f = design->faces; f; f = f->next) {
            if (!f->outer_taken || !f->outline)
                continue;
            zcoord_tag s = item_start_point_val(f->outline);
            f->container = nullptr;
            for (zface* g = design->faces; g; g = g->next)
                if (g != f && !g->outer_taken && g->tree && itemtree_locate_point_tol(&s, g->tree, geom_tol) == 1 &&
                    (!f->container || path_signed_area(g->outline) < path_signed_area(f->container->outline)))
                    f->container = g;
        }
    double total = 0;
    for (zface* f = design->faces; f; f = f->next)
        if (f->outline)
            total += std::fabs(path_signed_area(f->outline));
    for (zface* f = design->faces; f; f = f->next) {
        if (!f->outer_taken || !f->outline)
            continue;
        double a = path_signed_area(f->outline);
        if (std::fabs(a) > 3.0 * (total - std::fabs(a))) {
            f->outer_taken = 0;
            if (a < 0) {
                chain_reverse(&f->outline);
                face_tree_rebuild(nullptr, f);
            }
        }
    }
    for (zface* f = design->faces; f;) {
        zface* next = f->next;
        if (!f->outer_taken) {
            f = next;
            continue;
        }
        zface* c = f->container;
        zitem* copy = nullptr;
        if (c) {
            copy = itemlist_copy(f->outline);
            if (c->tree)
                itemtree_free_nodes(&c->tree);
            zitem* tail_copy = itemlist_copy(copy);
            itemlist_concat(tail_copy, &c->outline);
            face_tree_rebuild(nullptr, c);
            // The copy's items in the container are the last ones added.
            itemlist_free(&copy);
            copy = c->outline;
            int skip = itemlist_count(c->outline) - itemlist_count(f->outline);
            for (int k = 0; k < skip && copy; k++)
                copy = copy->link;
            c->state = 2;
            c->prune_mark = 1;
        }
        for (zfold* fd = design->folds; fd; fd = fd->next) {
            if (fd->face1 == f) {
                fd->face1 = c;
                if (c)
                    item_matching_in(&fd->side_item1, copy);
                else
                    fd->side_item1 = nullptr;
            }
            if (fd->face2 == f) {
                fd->face2 = c;
                if (c)
                    item_matching_in(&fd->side_item2, copy);
                else
                    fd->side_item2 = nullptr;
            }
        }
        for (zface* g = design->faces; g; g = g->next)
            if (g->container == f)
                g->container = nullptr;
        folddesign_face_release(design, f);
        changed = true;
        f = next;
    }
    folddesign_drop_stray_faces(design);
    return changed;
}
