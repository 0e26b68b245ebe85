// Curved-face division: pairing of the folds around a face along its outline
// and across it, the crease-path records the paired folds need, and the
// strips cut out of the face between paired paths. Strip outlines own their
// items through their trees.

#include "kernel/fold3d/curved_strips.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/contour/chain_geom.h"
#include "kernel/contour/chain_pieces.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/region.h"
#include "kernel/core/item.h"
#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/bend_lines.h"
#include "kernel/fold3d/curved_entries.h"
#include "kernel/fold3d/curved_faces.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"

namespace {

// u is preset to the x axis, the direction that remains should point_unit_dir write none.
zcoord_tag unit(zcoord_tag a, zcoord_tag b)
{
    zcoord_tag u{1.0f, 0.0f};
    float d = 0.0f;
    point_unit_dir(&a, &b, &u, &d);
    return u;
}

float dist(const zcoord_tag& a, const zcoord_tag& b) { return point_dist(a.x, a.y, b.x, b.y); }
float dot(const zcoord_tag& a, const zcoord_tag& b) { return a.x * b.x + a.y * b.y; }
// Positive when b points to the left of a. The corner, facing and alignment tests below all depend
// on this sign or on its size as a distance from a line.
float cross(const zcoord_tag& a, const zcoord_tag& b) { return a.x * b.y - a.y * b.x; }
// A quarter turn counterclockwise: (1,0) gives (0,1). Partners are searched for, and free sides
// spread out, on this side of an entry's direction, so entries must run with the face on their
// left.
zcoord_tag left_normal(const zcoord_tag& u) { return {-u.y, u.x}; }

const zitem* first_curve(const zitem* l)
{
    while (l && !item_is_curve(l)) l = l->link;
    return l;
}

const zitem* last_curve(const zitem* l)
{
    const zitem* last = nullptr;
    for (; l; l = l->link)
        if (item_is_curve(l)) last = l;
    return last;
}

// Falls back to the x axis when the chain holds no curve, so callers need no null test. The same
// holds for line_end_dir.
zcoord_tag line_start_dir(const zitem* line)
{
    const zitem* it = first_curve(line);
    return it ? vec_from_angle(item_start_dir_angle(it)) : zcoord_tag{1.0f, 0.0f};
}

zcoord_tag line_end_dir(const zitem* line)
{
    const zitem* it = last_curve(line);
    return it ? vec_from_angle(item_end_dir_angle(it)) : zcoord_tag{1.0f, 0.0f};
}

zcoord_tag point_along(const zitem* line, float d)
{
    zcoord_tag p{};
    chain_point_at(line, d, &p);
    return p;
}

float chain_dist(const zitem* chain, const zcoord_tag& p) { return itemlist_min_dist(&p, chain); }

// The sign is dropped, so an outline's running direction does not matter, and a null chain counts
// as 0. The overlap code relies on the latter when a subtraction leaves nothing.
float chain_area(const zitem* chain) { return chain ? static_cast<float>(std::fabs(path_signed_area(chain))) : 0.0f; }

zcoord_tag chord_dir(const zfacefoldentry& e) { return unit(e.first, e.second); }

bool glued(const zfolddesign* design, const zfold* f) { return glue_mechanism_role(design, 0, f) == 1; }

// The state of one division.
struct zdivide {
    zdoc_tag* doc;
    zfolddesign* design;
    zface* face;
    // Below 2 the call stops after pairing and records; from 2 on it also sets the path ends and
    // cuts the strips.
    int pass;
    zfacefoldentry e[face_max_fold_entries];
    int n;
    // Number of folds of edge kind 2, counted before the quad test, which may turn a fourth side
    // into that kind without raising this count.
    int ncurved;
    // Number of folds of edge kind 5; also set to 1 when a fold is given that kind for the call.
    int n206;
    int nglued;
    // Edge kind of the folds that look for partners: 2, or 3 as soon as one glued fold is counted.
    int16_t main_kind;
    bool params;
    // Both edge kinds 2 and 5 are present. Folds of kind 5 then do not search for partners and
    // need only one path.
    bool mixed;
    bool simple;
    bool quad;
    bool glued_corner;
    // Set at the end of partners_clean. It keeps left-over pieces from being absorbed by a strip
    // and widens the touch test in strip_folds_assign.
    bool aligned;
    float tol_a;
    float tol;
    // Set whenever a record, a path count or a strip is added; face_curved_divide reports it.
    bool changed;
    zfold* kind5_fold;     // fold given edge kind 5 for the call
};

// Takes back the edge kind lent by face_curved_divide, except on a fold whose first curve is of
// type 101, which keeps kind 5. Clearing the pointer makes a second call harmless.
void kind5_restore(zdivide& d)
{
    zfold* f = d.kind5_fold;
    if (!f) return;
    const zitem* it = first_curve(f->line_item);
    if (!(it && it->type == 101)) f->edge_kind = 1;
    d.kind5_fold = nullptr;
}

// ---- stage 2 and 3: partners ----

void partner_along_outline(zdivide& d)
{
    // Looks at neighbours around the outline. The link is stored in both entries at once: partner2
    // points forward to the next entry and partner1 back to the previous one.
    for (int i = 0; i < d.n; i++) {
        const int j = (i + 1) % d.n;
        if (j == i) continue;
        zfacefoldentry& a = d.e[i];
        zfacefoldentry& b = d.e[j];
        const float gap = dist(a.second, b.first);
        // Two folds of edge kind 2 qualify, and so do two glued folds of a glued corner that meet
        // within 0.2. On a quad every pair of neighbours is let through.
        bool cand = a.fold->edge_kind == 2 && b.fold->edge_kind == 2;
        if (!cand && d.glued_corner && glued(d.design, a.fold) && glued(d.design, b.fold) && gap < 0.2f) cand = true;
        if (!d.quad && !cand) continue;
        // A reversed entry runs against its line, so the direction at its end is the line's start
        // direction turned round.
        const zcoord_tag d1 = a.reversed ? vec_scale(-1.0f, line_start_dir(a.line)) : line_end_dir(a.line);
        const zcoord_tag d2 = b.reversed ? vec_scale(-1.0f, line_end_dir(b.line)) : line_start_dir(b.line);
        // The outline must turn left by more than about 66 degrees here. A square corner has cross
        // 1 and dot 0 and passes; a 45 degree corner has dot 0.71 and fails unless the face is a
        // quad.
        if (!((cross(d1, d2) > -1e-4f && dot(d1, d2) < 0.4f) || d.quad)) continue;
        if (dot(chord_dir(a), chord_dir(b)) < 0.55f && gap < d.tol) {
            a.partner2 = static_cast<int16_t>(j);
            b.partner1 = static_cast<int16_t>(i);
        }
    }
}

void partner_across(zdivide& d)
{
    // On a glued corner the partners found along the outline are final.
    if (d.glued_corner) return;
    for (int i = 0; i < d.n; i++) {
        zfacefoldentry& a = d.e[i];
        const int16_t ek = a.fold->edge_kind;
        if (ek == 5 && d.mixed) continue;
        if (!(ek == d.main_kind || ek > 3)) continue;
        if (a.partner1 >= 0 && a.partner2 >= 0) continue;
        const zcoord_tag u = chord_dir(a);
        const zcoord_tag nrm = left_normal(u);
        const float big_n = ek == 4 ? a.chord : a.length;
        const zcoord_tag chord_mid = point_mid(a.first, a.second);
        // Two probes let one long fold face two shorter ones: the winner for the first half
        // becomes partner1 and the winner for the second half partner2. A fold of kind 4 probes
        // from its chord middle both times.
        int win[2] = {-1, -1};
        float score[2] = {0.0f, 0.0f};
        for (int end = 0; end < 2; end++) {
            zcoord_tag probe = chord_mid;
            if (ek != 4) {
                float t = end == 0 ? 0.25f : 0.75f;
                // Mirrors the position on a reversed line, so that probe 0 stays in the first half
                // as seen along the outline.
                if (a.reversed) t = 1.0f - t;
                probe = point_along(a.line, t * a.length);
            }
            float best = 0.0f;
            for (int j = 0; j < d.n; j++) {
                if (j == i) continue;
                const zfacefoldentry& b = d.e[j];
                const zcoord_tag bn = left_normal(chord_dir(b));
                const zcoord_tag w = unit(probe, b.mid);
                // uu tells how squarely b lies in front of a, vv how squarely a lies in front of
                // b. Opposite sides of a rectangle seen straight across give 1 and 1. Both must
                // exceed 0.2, which lets through up to about 78 degrees off the normal.
                const float uu = dot(nrm, w);
                const float vv = -dot(bn, w);
                bool faces = uu > 0.2f && vv > 0.2f;
                // A probe near one end can see a partner at too flat an angle. The view from the
                // chord middle is then tried, under the stricter limit of 0.7.
                if (!faces && ek != 4) {
                    const zcoord_tag wm = unit(chord_mid, b.mid);
                    faces = dot(nrm, wm) > 0.7f && -dot(bn, wm) > 0.7f;
                }
                if (!faces) continue;
                // A candidate of another kind must either close a lens with a, both pairs of ends
                // meeting, or run clearly against it.
                if (b.fold->edge_kind != d.main_kind) {
                    const bool meet = dist(a.first, b.second) < d.tol && dist(a.second, b.first) < d.tol;
                    if (!meet && !(dot(u, chord_dir(b)) < -0.25f)) continue;
                }
                // A partner whose chord is less than half the size of a is refused: a fold 50 long
                // needs a chord of at least 25.
                if (big_n > 2.0f * b.chord) continue;
                const float s = fold_facing_score(probe, nrm, b.fold, b.line) + uu + vv;
                if (s > 0.0f && s > best) {
                    best = s;
                    win[end] = j;
                }
            }
            score[end] = best;
        }
        // A partner found along the outline is never replaced. A weak score of 1.5 or less is
        // accepted only from a fold of the main kind.
        if (a.partner1 < 0 && win[0] >= 0 && (score[0] > 1.5f || d.e[win[0]].fold->edge_kind == d.main_kind))
            a.partner1 = static_cast<int16_t>(win[0]);
        if (a.partner2 < 0 && win[1] >= 0 && (score[1] > 1.5f || d.e[win[1]].fold->edge_kind == d.main_kind))
            a.partner2 = static_cast<int16_t>(win[1]);
    }
}

// The joint of the line nearest its half length, when within 0.3 of the length.
zcoord_tag line_middle_snapped(const zitem* line, float length)
{
    const float half = 0.5f * length;
    float run = 0.0f, best = 1e10f;
    zcoord_tag best_p = point_along(line, half);
    for (const zitem* it = line; it && it->link; it = it->link) {
        run += item_length(it);
        if (std::fabs(run - half) < best) {
            best = std::fabs(run - half);
            item_end_point(it, &best_p);
        }
    }
    return best <= 0.3f * length ? best_p : point_along(line, half);
}

void partners_clean(zdivide& d)
{
    const int n = d.n;
    // When a single entry of a small face has partners and they differ, they are made regular.
    // With four sides both become the opposite side if one of them already is; with three they
    // become the previous and the next entry.
    if (n == 3 || (n == 4 && !d.glued_corner)) {
        int count = 0, only = -1;
        for (int i = 0; i < n; i++)
            if (d.e[i].partner1 >= 0) {
                count++;
                only = i;
            }
        if (count == 1) {
            zfacefoldentry& a = d.e[only];
            if (a.partner1 >= 0 && a.partner2 >= 0 && a.partner1 != a.partner2) {
                if (n == 4) {
                    const int16_t opp = static_cast<int16_t>((only + 2) % 4);
                    if (a.partner1 == opp || a.partner2 == opp) a.partner1 = a.partner2 = opp;
                } else {
                    a.partner1 = static_cast<int16_t>((only + 2) % 3);
                    a.partner2 = static_cast<int16_t>((only + 1) % 3);
                }
            }
        }
    }
    // The middles move to joints only now, after partner_across has scored with the earlier ones.
    // The distance comparison further down uses the new values.
    for (int i = 0; i < n; i++) d.e[i].mid = line_middle_snapped(d.e[i].line, d.e[i].length);
    for (int i = 0; i < n; i++) {
        zfacefoldentry& a = d.e[i];
        // An entry with one open half gives it to the partner it has if that partner is long
        // enough. For an entry 100 long a partner of 70 gives 119 and takes both halves; if its
        // two partner fields differ it counts as 35, gives 59.5, and the half stays open.
        if (a.fold->edge_kind != d.main_kind || (a.partner1 >= 0) == (a.partner2 >= 0)) continue;
        const zfacefoldentry& k = d.e[a.partner1 >= 0 ? a.partner1 : a.partner2];
        float kl = k.length;
        if (k.partner1 != k.partner2) kl *= 0.5f;
        if (kl * 1.7f > a.length) {
            if (a.partner1 < 0)
                a.partner1 = a.partner2;
            else
                a.partner2 = a.partner1;
        }
    }
    for (int i = 0; i < n; i++) {
        zfacefoldentry& a = d.e[i];
        const int k = a.partner1;
        if (k < 0 || a.partner2 != k) continue;
        for (int j = i + 1; j < n; j++) {
            zfacefoldentry& b = d.e[j];
            if (b.partner1 != k) continue;
            // Two entries claim the same partner, a with both halves. The one farther from it
            // loses both its links; at equal distance that is b.
            zfacefoldentry& loser = dist(a.mid, d.e[k].mid) > dist(b.mid, d.e[k].mid) ? a : b;
            loser.partner1 = loser.partner2 = -1;
            // a has no partner any more, so comparing it with further entries would be
            // meaningless.
            if (&loser == &a) break;
        }
    }
    for (int i = 0; i < n; i++) {
        const zfacefoldentry& a = d.e[i];
        const int k = a.partner1;
        if (k < 0 || a.partner2 != k) continue;
        // On a face with two folds, a partner with a chord more than 2.2 times as long is not tied
        // back, so the link stays one-way.
        if (n == 2 && d.e[k].chord > 2.2f * a.chord) continue;
        // Fills only the open halves of the partner, so earlier links win over this one.
        if (d.e[k].partner1 < 0) d.e[k].partner1 = static_cast<int16_t>(i);
        if (d.e[k].partner2 < 0) d.e[k].partner2 = static_cast<int16_t>(i);
    }
    d.aligned = entries_kind4_aligned(d.e, n);
}

// ---- stage 5 and 6: crease-path records ----

void records_make(zdivide& d)
{
    for (int i = 0; i < d.n; i++) {
        zfacefoldentry& a = d.e[i];
        zfold* f = a.fold;
        const int16_t ek = f->edge_kind;
        const bool no_partner = a.partner1 < 0 && a.partner2 < 0;
        // Entries without a partner get a record only if they are of the main kind or of kind 4
        // and above, kind 5 on a mixed face excepted.
        if (no_partner && ((ek == 5 && d.mixed) || (ek != d.main_kind && ek < 4))) continue;
        if (!f->mechanism) {
            f->mechanism = curvedfold_new();
            d.changed = true;
        }
        // Two paths are needed when the halves have different partners, or when one half has none.
        // Equal partner fields, even both empty, need one. The count is raised where it is too low
        // and never lowered.
        const int need = (a.partner1 == a.partner2 || ek == 4 || (ek == 5 && d.mixed) || d.nglued > 0) ? 1 : 2;
        if (f->mechanism->path_count < need) {
            f->mechanism->path_count = need;
            d.changed = true;
        }
        if (ek == d.main_kind || (ek == 5 && d.mixed)) {
            for (int16_t p : {a.partner1, a.partner2}) {
                if (p < 0) continue;
                zfold* pf = d.e[p].fold;
                if (!pf->mechanism) {
                    pf->mechanism = curvedfold_new();
                    d.changed = true;
                }
                // Folds facing one of the main kind are raised from edge kind 0 or 1 to 3 so that
                // later stages treat them as taking part; with glued folds on the face they are
                // left alone.
                if (pf->edge_kind < 2 && d.nglued == 0) pf->edge_kind = 3;
            }
        }
        if (a.partner1 >= 0 && a.partner1 == a.partner2) {
            const zfacefoldentry& k = d.e[a.partner1];
            zcurvedfold* km = k.fold->mechanism;
            if (km) {
                if (need == 2 && km->path_count < 2) {
                    km->path_count = 2;
                    d.changed = true;
                } else if (need == 1 && km->path_count == 2 && f->mechanism->path_count < 2) {
                    // A strip joins path to path, and strips_build passes over a partner with more
                    // paths than the entry, so the entry gets a second path too. A much longer
                    // partner meeting it within 3 at an end is excepted: chord 100 against 40
                    // exceeds the limit of 88.
                    const bool excepted = k.chord > 2.2f * a.chord &&
                                          (dist(a.first, k.second) < 3.0f || dist(a.second, k.first) < 3.0f);
                    if (!excepted) {
                        f->mechanism->path_count = 2;
                        d.changed = true;
                    }
                }
            }
        }
    }
}

// Here the fold's crease on this face is held in the path numbered curvedfold_main_path and not in
// paths 0 and 1.
bool other_face_case(const zdivide& d, const zfold* f) { return f->fold_kind >= 1 && f->other_face == d.face; }

void path_ends_set(zdivide& d)
{
    for (int i = 0; i < d.n; i++) {
        zfold* f = d.e[i].fold;
        zcurvedfold* m = f->mechanism;
        if (!m) continue;
        // A record is reached from both of its faces. Once its faces are set it is left alone, so
        // the second face does not overwrite the ends; folds of kind 1 and 3 are written again
        // each time.
        if (m->face1 && f->fold_kind != 1 && f->fold_kind != 3) continue;
        m->face1 = f->face1;
        m->face2 = f->face2;
        zcoord_tag s{}, e{};
        chain_end_points(d.e[i].line, &s, &e);
        if (other_face_case(d, f)) {
            m->path[curvedfold_main_path].start = s;
            m->path[curvedfold_main_path].end = e;
            if (d.face->kind != 3) continue;
        }
        m->path[0].start = s;
        m->path[m->path_count > 1 ? 1 : 0].end = e;
        if (m->path_count > 1) {
            // The two paths share the point at half the line's length, so together they cover the
            // line without a gap.
            const zcoord_tag mid = point_along(d.e[i].line, 0.5f * d.e[i].length);
            m->path[0].end = mid;
            m->path[1].start = mid;
        }
    }
}

// ---- stage 7: strips ----

// The largest loop of the list by area; the list is freed but for that loop's items.
zitem* loops_largest_take(zloop** loops)
{
    zloop* best = nullptr;
    // Starts below zero so that a loop of zero area is still taken rather than lost.
    float best_area = -1.0f;
    for (zloop* l = *loops; l; l = l->next) {
        const float a = chain_area(l->items);
        if (a > best_area) {
            best_area = a;
            best = l;
        }
    }
    zitem* items = nullptr;
    if (best) {
        items = best->items;
        // Items that belong to a tree go when the list is freed, so a copy is returned. Items
        // without a tree are detached instead by clearing the loop's pointer.
        if (best->tree) {
            // Keep the items: take them out of the tree first.
            items = itemlist_copy(best->items);
        } else {
            best->items = nullptr;
        }
    }
    looplist_free(loops);
    return items;
}

// The strip outline clipped by the face region; null when nothing is left.
zitem* loop_clip_to_face(zitem* work, zitemtree* region, zitem* loop)
{
    // The clipped outline can fall apart into several loops, and the largest of them becomes the
    // strip.
    zitemtree* tree = loop_tree_build(loop);
    zloop* loops = nullptr;
    region_combine(work, region, loop, tree, REGION_AND, &loops);
    return loops_largest_take(&loops);
}

zcoord_tag end_onto_line(const zdivide& d, const zitem* work, const zfold* f, zcoord_tag p)
{
    // Points near the outline stay as they are. For fold kinds above 2, a point more than 1 away
    // moves to its foot on the fold's line, or stays when no foot is found.
    if (f->fold_kind <= 2 || chain_dist(work, p) <= 1.0f) return p;
    zcoord_tag foot{};
    float along = 0.0f;
    if (chain_nearest_point(f->line_item, &p, &foot, &along)) return foot;
    (void)d;
    return p;
}

void chain_add(zitem** chain, zitem* part)
{
    if (part) itemlist_concat(part, chain);
}

zitem* strip_loop_free_side(const zdivide& d, zitem* work, zitemtree* region, const zcoord_tag& a,
                            const zcoord_tag& b, const zfacefoldentry& en)
{
    // Nothing when the outline does not pass through both ends.
    if (chain_dist(work, a) > geom_tol || chain_dist(work, b) > geom_tol) return nullptr;
    zitem* loop = contour_cut_between(work, &a, &b);
    if (!loop) return nullptr;
    const zsize_tag& box = region->extent;
    // Width plus height exceeds any distance inside the box, so the far edge lies beyond the face:
    // a box of 200 by 100 gives 300. Clipping to the face afterwards cuts the surplus away.
    const float span = (box.xmax - box.xmin) + (box.ymax - box.ymin);
    // The direction is turned to run with the outline, so that the left normal points into the
    // face.
    zcoord_tag dir = unit(en.line_start, en.line_end);
    if (en.reversed) dir = vec_scale(-1.0f, dir);
    const zcoord_tag nrm = left_normal(dir);
    const zcoord_tag bf{b.x + span * nrm.x, b.y + span * nrm.y};
    const zcoord_tag af{a.x + span * nrm.x, a.y + span * nrm.y};
    itemlist_append(&loop, item_new_line(&b, &bf));
    itemlist_append(&loop, item_new_line(&bf, &af));
    itemlist_append(&loop, item_new_line(&af, &a));
    (void)d;
    return loop;
}

// The far side of a strip. It stays all zero for a free side, and the strip then has a null path2
// and fold2.
struct zsidepath {
    zcurvedpath* path;
    zfold* fold;
    uint8_t rev;
};

// A strip is met once from each of its two folds, so the pair is compared in both orders and the
// second meeting adds nothing. A free side matches on the null path.
bool strip_exists(const zcurvedface* cf, int count, const zcurvedpath* p, const zcurvedpath* q)
{
    for (int s = 0; s < count; s++) {
        const zcurvedstrip& st = cf->strips[s];
        if ((st.path1 == p && st.path2 == q) || (st.path1 == q && st.path2 == p)) return true;
    }
    return false;
}

void path_ends_default(zcurvedpath* p, const zfold* f)
{
    // Coinciding ends mean that none have been set yet; the whole fold line is used then.
    if (point_within(&p->start, &p->end, geom_tol)) chain_end_points(f->line_item, &p->start, &p->end);
}

// Builds the strips of the sides of every entry; false after a failure.
bool strips_build(zdivide& d, zcurvedface* cf, int* count, zitem* work, zitemtree* region)
{
    for (int i = 0; i < d.n; i++) {
        if (foldmodel_failed(d.doc)) return false;
        zfacefoldentry& en = d.e[i];
        zfold* f = en.fold;
        // A fold of kind 4 whose partner has no partner1 of its own gives up both links and is
        // then looked at as a side without a partner.
        if (f->edge_kind == 4 && en.partner1 >= 0 && d.e[en.partner1].partner1 < 0) en.partner1 = en.partner2 = -1;
        zcurvedfold* m = f->mechanism;
        if (!m) continue;
        const bool other = f->fold_kind >= 1 && f->other_face == d.face && d.face->kind != 3;
        // As long as the face is the fold's other face and not of kind 3, it has one path here,
        // whatever the record counts.
        const int sides = other ? 1 : m->path_count;
        for (int v = 0; v < sides; v++) {
            const int16_t p = v == 0 ? en.partner1 : en.partner2;
            if (p < 0) {
                const int prev = (i + d.n - 1) % d.n, next = (i + 1) % d.n;
                // A neighbour that names this entry around the corner already makes a strip with
                // it, so the open half must not become a free side as well.
                const bool linked = d.e[prev].partner2 == i || d.e[next].partner1 == i;
                const bool free_side = f->edge_kind > 1 && (f->edge_kind == 2 || d.ncurved == 0) && !linked;
                if (!free_side) continue;
            }
            // v counts halves along the outline. When the record's paths run the other way the
            // numbering is mirrored, so that v = 0 still meets partner1.
            int pi = en.reversed2 ? m->path_count - 1 - v : v;
            zcurvedpath* path = other ? &m->path[curvedfold_main_path] : &m->path[pi];
            path_ends_default(path, f);
            zsidepath partner{};
            if (p >= 0) {
                const zfacefoldentry& pe = d.e[p];
                zcurvedfold* pm = pe.fold->mechanism;
                // A partner with more paths than this entry is left for its own turn, when it is
                // the one that has the halves to share out.
                if (!pm || pm->path_count > sides) continue;
                if (pe.fold->fold_kind >= 1 && pe.fold->other_face == d.face && d.face->kind != 3) {
                    partner.path = &pm->path[curvedfold_main_path];
                } else if (pm->path_count <= 1) {
                    partner.path = &pm->path[0];
                } else {
                    // The partner runs the opposite way round the face, so the first half of one
                    // lies across from the second half of the other; a reversed partner swaps this
                    // back.
                    int k = v == 0 ? 1 : 0;
                    if (pe.reversed2) k = 1 - k;
                    partner.path = &pm->path[k];
                }
                partner.fold = pe.fold;
                partner.rev = pe.reversed2;
                path_ends_default(partner.path, pe.fold);
            }
            if (strip_exists(cf, *count, path, partner.path)) continue;
            if (*count >= curvedface_max_strips) {
                foldmodel_error_set(d.doc, d.design, d.face);
                return false;
            }
            // The loop is closed in outline order: a to b along this fold, b to c across, c to e
            // along the partner, e back to a. Both folds must therefore give their ends in outline
            // direction.
            zcoord_tag a = en.reversed2 ? path->end : path->start;
            zcoord_tag b = en.reversed2 ? path->start : path->end;
            a = end_onto_line(d, work, f, a);
            b = end_onto_line(d, work, f, b);
            zitem* loop = nullptr;
            if (p < 0) {
                loop = strip_loop_free_side(d, work, region, a, b, en);
            } else {
                zcoord_tag c = partner.rev ? partner.path->end : partner.path->start;
                zcoord_tag e = partner.rev ? partner.path->start : partner.path->end;
                c = end_onto_line(d, work, partner.fold, c);
                e = end_onto_line(d, work, partner.fold, e);
                // A stretch of the outline only between ends that lie on it.
                if (chain_dist(work, a) <= geom_tol && chain_dist(work, b) <= geom_tol)
                    loop = contour_cut_between(work, &a, &b);
                // Where the folds meet at a corner no closing line is added, since it would have
                // no length.
                if (!point_within(&b, &c, geom_tol)) itemlist_append(&loop, item_new_line(&b, &c));
                if (chain_dist(work, c) <= geom_tol && chain_dist(work, e) <= geom_tol)
                    chain_add(&loop, contour_cut_between(work, &c, &e));
                if (!point_within(&e, &a, geom_tol)) itemlist_append(&loop, item_new_line(&e, &a));
                if (loop) itemlist_close_joints(loop);
            }
            if (!loop) continue;
            const bool linked = f->linked_fold || (partner.fold && partner.fold->linked_fold);
            // Strips of linked folds keep their full outline even where it leaves the face.
            if (!linked) {
                loop = loop_clip_to_face(work, region, loop);
                if (!loop) continue;
            }
            // The strip is counted only once its outline exists, so a side that came to nothing
            // uses up no room.
            zcurvedstrip* st = &cf->strips[(*count)++];
            st->path1 = path;
            st->path2 = partner.path;
            st->fold1 = f;
            st->fold2 = partner.fold;
            st->rev1 = en.reversed2;
            st->rev2 = partner.rev;
            strip_items_set(st, loop);
            d.changed = true;
        }
    }
    return true;
}

// Whether the two outlines match item for item (counts within 1, lengths
// within 0.1, every curve of a longer than 0.1 found in b within 0.1).
bool outlines_congruent(const zitem* a, const zitem* b)
{
    if (std::abs(itemlist_count(a) - itemlist_count(b)) > 1) return false;
    if (std::fabs(itemlist_length(a) - itemlist_length(b)) > 0.1f) return false;
    for (const zitem* it = a; it; it = it->link) {
        if (!item_is_curve(it) || item_length(it) <= 0.1f) continue;
        zcoord_tag s{}, e{};
        item_end_points(it, &s, &e);
        bool found = false;
        for (const zitem* jt = b; jt && !found; jt = jt->link) {
            if (!item_is_curve(jt)) continue;
            zcoord_tag js{}, je{};
            item_end_points(jt, &js, &je);
            // An item matches whichever way it runs.
            found = (dist(s, js) < 0.1f && dist(e, je) < 0.1f) || (dist(s, je) < 0.1f && dist(e, js) < 0.1f);
        }
        if (!found) return false;
    }
    return true;
}

// The loops of b minus a (a's items and tree stay the caller's).
zloop* strip_minus(zcurvedstrip* b, zcurvedstrip* a)
{
    // The second operand is a copy with a tree of its own, so b keeps its outline until the caller
    // replaces it.
    zitem* copy = itemlist_copy(b->items);
    zitemtree* tree = loop_tree_build(copy);
    zloop* loops = nullptr;
    region_combine(a->items, a->tree, copy, tree, REGION_B_MINUS_A, &loops);
    return loops;
}

bool boxes_overlap(const zsize_tag& a, const zsize_tag& b)
{
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

void strip_empty(zcurvedstrip* st) { strip_items_set(st, nullptr); }

// One pass over the overlapping pairs; true when it added strips. False with
// a failure recorded when a split needs more than six strips.
bool strips_overlaps_pass(zdivide& d, zcurvedface* cf, int* count, bool* added)
{
    *added = false;
    // Decides what happens to a strip lying wholly inside another: on such a face the larger one
    // is cut around it, on others the inner one goes.
    const bool kind5 = face_in_kind5_group(d.design, d.face);
    for (int l = 0; l < *count; l++)
        for (int m = l + 1; m < *count; m++) {
            zcurvedstrip* sl = &cf->strips[l];
            zcurvedstrip* sm = &cf->strips[m];
            if (!sl->items || !sm->items || !boxes_overlap(sl->box, sm->box)) continue;
            // Both areas are taken before anything is cut; later tests compare against these
            // values.
            const float u = strip_area(sl), q = strip_area(sm);
            const bool congruent = outlines_congruent(sl->items, sm->items);
            zloop* r_loops = strip_minus(sm, sl);
            zitem* r = r_loops ? loops_largest_take(&r_loops) : nullptr;
            // A remainder this thin, or one between strips of the same shape, means that both
            // describe one strip, and the smaller is emptied. A remainder of 100 by 2 has an
            // outline of 204, and 244.8 exceeds its area of 200.
            if (r && (1.2f * itemlist_length(r) > chain_area(r) || congruent)) {
                itemlist_free(&r);
                strip_empty(u >= q ? sm : sl);
                continue;
            }
            zcurvedstrip* target = nullptr;
            zitem* replacement = nullptr;
            bool split = false;
            // Nothing of m lies outside l.
            if (!r) {
                if (kind5) {
                    zloop* s_loops = strip_minus(sl, sm);
                    zloop* first = s_loops;
                    if (first) {
                        split = true;
                        // Copied before sl gets its new outline, so that further pieces inherit
                        // the folds, paths and directions.
                        zcurvedstrip proto = *sl;
                        zitem* items = itemlist_copy(first->items);
                        strip_items_set(sl, items);
                        sl->split = 1;
                        for (zloop* lp = first->next; lp; lp = lp->next) {
                            if (*count >= curvedface_max_strips) {
                                looplist_free(&s_loops);
                                foldmodel_error_set(d.doc, d.design, d.face);
                                return false;
                            }
                            zcurvedstrip* ns = &cf->strips[(*count)++];
                            *ns = proto;
                            // The copied pointers belong to sl, or were freed when its outline was
                            // replaced. They must be cleared before strip_items_set, which frees
                            // what the strip holds.
                            ns->items = nullptr;
                            ns->tree = nullptr;
                            ns->rulings = nullptr;
                            ns->nrulings = 0;
                            strip_items_set(ns, itemlist_copy(lp->items));
                            ns->split = 1;
                            *added = true;
                        }
                    }
                    looplist_free(&s_loops);
                } else {
                    strip_empty(sm);
                }
                continue;
            }
            // A strip with no second path may give way itself. It is cut when what it would keep
            // is at most a tenth of what m would keep; otherwise m is cut, as for strips with two
            // paths.
            if (!sl->path2) {
                zloop* s_loops = strip_minus(sl, sm);
                zitem* s = s_loops ? loops_largest_take(&s_loops) : nullptr;
                if (chain_area(s) <= 0.1f * chain_area(r)) {
                    target = sl;
                    replacement = s;
                    itemlist_free(&r);
                } else {
                    target = sm;
                    replacement = r;
                    itemlist_free(&s);
                }
            } else {
                target = sm;
                replacement = r;
            }
            // A loss of under one percent of m is treated as rounding and the outline is left
            // alone. After a real cut the paths are checked, since they may no longer lie on the
            // strip.
            if (!split && q * 0.99f > chain_area(replacement)) {
                strip_items_set(target, replacement);
                // The strip owns the items now; clearing the pointer keeps the free below from
                // taking them.
                replacement = nullptr;
                strip_paths_check(target);
            }
            itemlist_free(&replacement);
        }
    return true;
}

bool strips_overlaps_resolve(zdivide& d, zcurvedface* cf, int* count)
{
    // Sorting first decides which strip is cut, since the pass normally takes the overlap from the
    // later one. A second round runs only when the first added strips, which may overlap others.
    for (int pass = 0; pass < 2; pass++) {
        strips_sort(cf, *count);
        bool added = false;
        if (!strips_overlaps_pass(d, cf, count, &added)) return false;
        if (!added) break;
    }
    return true;
}

// Length of the division lines (rule type 14) of the piece that lie on the chain.
float shared_division_length(const zitem* piece, const zitem* chain)
{
    // An item counts whole or not at all, by its midpoint.
    float total = 0.0f;
    for (const zitem* it = piece; it; it = it->link) {
        if (it->type != 14 || !item_is_curve(it)) continue;
        zcoord_tag m{};
        item_mid_point(it, &m);
        if (chain_dist(chain, m) < geom_tol) total += item_length(it);
    }
    return total;
}

bool has_cut_items(const zitem* chain)
{
    for (const zitem* it = chain; it; it = it->link)
        if (it->type == 1 || it->type == 261) return true;
    return false;
}

// The union of the strip and the piece becomes the strip's outline.
void strip_absorb(zcurvedstrip* st, const zitem* piece)
{
    // Only the largest loop of the union is kept. If the union gives none, the strip stays as it
    // was.
    zitem* copy = itemlist_copy(piece);
    zitemtree* tree = loop_tree_build(copy);
    zloop* loops = nullptr;
    region_combine(st->items, st->tree, copy, tree, REGION_OR, &loops);
    zitem* merged = loops_largest_take(&loops);
    if (merged) strip_items_set(st, merged);
}

// Covers the parts of the face no strip covers: each piece goes to the strip
// sharing most division line with it, or becomes a strip of its own. False
// after a failure.
bool strips_cover_rest(zdivide& d, zcurvedface* cf, int* count, const zitem* work)
{
    // Starts with the whole face as one piece and takes the strips away one after another; what
    // survives is uncovered.
    std::vector<zitem*> pieces{itemlist_copy(work)};
    for (int s = 0; s < *count; s++) {
        zcurvedstrip* st = &cf->strips[s];
        if (!st->items) continue;
        std::vector<zitem*> next;
        for (zitem* p : pieces) {
            zitemtree* tree = loop_tree_build(p);
            zloop* loops = nullptr;
            region_combine(st->items, st->tree, p, tree, REGION_B_MINUS_A, &loops);
            // Loops of next to no area are what the subtraction leaves
            // along shared edges; they are let go rather than taken as
            // pieces, which could fail a face of six strips for nothing.
            for (zloop* l = loops; l; l = l->next)
                if (l->items && chain_area(l->items) > 1e-3f) next.push_back(itemlist_copy(l->items));
            looplist_free(&loops);
        }
        pieces.swap(next);
    }
    bool ok = true;
    // The pieces are held by reference so that one handed to a strip can be set to null. The loop
    // at the end then frees just those nobody took, also after a failure.
    for (zitem*& p : pieces) {
        if (!ok) break;
        itemlist_drop_spike(0.04f, 1.0f, &p);
        if (!p) continue;
        const float area = chain_area(p);
        const float len = itemlist_length(p);
        int best = -1;
        // The shared division line must be longer than 1.5 before a strip may absorb the piece.
        float best_len = 1.5f;
        for (int s = 0; s < *count && !d.aligned; s++) {
            const zcurvedstrip& st = cf->strips[s];
            if (!st.items) continue;
            // A thin piece may go to any strip; a wider one only to a strip without a first fold
            // or a second path, whose far side is open. At caliper 1 tol_a is 1, so a piece of 50
            // by 1, with an outline of 102, is thin.
            const bool thin = len * d.tol_a > area;
            if (!(!st.fold1 || !st.path2 || thin)) continue;
            const float l = shared_division_length(p, st.items);
            if (l > best_len) {
                best_len = l;
                best = s;
            }
        }
        if (best >= 0) {
            strip_absorb(&cf->strips[best], p);
            continue;
        }
        // A piece without cut items and of an area below twice its length is
        // dropped before the room for a new strip is checked: only a piece
        // that needs a seventh strip fails the face. Checking for room first
        // would record a face with six strips as failing for a sliver between
        // them that is then thrown away.
        if (!has_cut_items(p) && area < 2.0f * len) continue;
        if (*count >= curvedface_max_strips) {
            foldmodel_error_set(d.doc, d.design, d.face);
            ok = false;
            break;
        }
        strip_items_set(&cf->strips[(*count)++], p);
        p = nullptr;
    }
    for (zitem*& p : pieces) itemlist_free(&p);
    return ok;
}


int fold_slot_count(const zfolddesign* design, const zface* face)
{
    int k = 0;
    for (const zfold* f = design->folds; f; f = f->next)
        if (f->face1 == face || f->face2 == face) k++;
    return k;
}

void strips_complete_partners(zdivide& d)
{
    for (int i = 0; i < d.n; i++) {
        const int16_t p = d.e[i].partner1, q = d.e[i].partner2;
        // The partner lies opposite and runs the other way, so the entry named as partner1 gets
        // this one as its partner2, and the reverse below. Only open fields are filled, with the
        // same exception for a much longer partner as in partners_clean.
        if (p >= 0 && !(d.n == 2 && d.e[p].chord > 2.2f * d.e[i].chord) && d.e[p].partner2 < 0)
            d.e[p].partner2 = static_cast<int16_t>(i);
        if (q >= 0 && !(d.n == 2 && d.e[q].chord > 2.2f * d.e[i].chord) && d.e[q].partner1 < 0)
            d.e[q].partner1 = static_cast<int16_t>(i);
    }
}

bool strips_stage(zdivide& d)
{
    zface* face = d.face;
    zcurvedface* cf = curvedface_new();
    // The record is attached at once and stays after a failure, with no strips, so
    // face_curved_divide does not enter this stage again for the face.
    face->curved = cf;
    cf->simple = d.simple ? 1 : 0;
    const int k = fold_slot_count(d.design, face);
    cf->nslots = k;
    // One entry more than the number of folds, zeroed, so loops that run up to and including
    // nslots stay inside both arrays.
    if (k > 0) {
        cf->slots = static_cast<zfold**>(std::calloc(static_cast<size_t>(k) + 1, sizeof(zfold*)));
        cf->slot_frames = static_cast<ztransform3d*>(std::calloc(static_cast<size_t>(k) + 1, sizeof(ztransform3d)));
    }
    strips_complete_partners(d);
    // Must come before the outline is copied, or the strips would be cut from an outline that
    // still has the short fold items.
    face_outline_absorb_short_folds(d.doc, d.design, face);

    zitem* work = itemlist_copy(face->outline);
    outline_smooth_corners(d.design->caliper, 0, &work);
    outline_snap_to_curved_folds(d.e, d.n, &work);
    if (!work) return true;
    // The face region holds the work copy's items.
    zitemtree* region = loop_tree_build(work);

    int count = 0;
    // The joined condition stops at the first failure, so overlaps are never resolved on a
    // half-built set.
    bool ok = strips_build(d, cf, &count, work, region) && strips_overlaps_resolve(d, cf, &count);
    if (ok) {
        strips_drop_slivers(cf, &count);
        if (d.simple) {
            // The first strip takes the whole face and keeps its folds and
            // paths; the others are let go.
            for (int s = 1; s < count; s++) {
                zcurvedstrip& st = cf->strips[s];
                if (st.tree) itemtree_free(&st.tree);
                else itemlist_free(&st.items);
                std::free(st.rulings);
                st = zcurvedstrip{};
            }
            zitem* copy = itemlist_copy(face->outline);
            outline_smooth_corners(d.design->caliper, 0, &copy);
            strip_items_set(&cf->strips[0], copy);
            count = 1;
        } else if (!strips_cover_rest(d, cf, &count, work)) {
            ok = false;
        }
    }
    if (ok) {
        // Set before the joins are built, because strips_joins_build reads the number of strips
        // from the record.
        cf->nstrips = count;
        strips_joins_build(face, d.e, d.n);
        // A fresh copy of the outline goes back into the face's section, and
        // the faces of the copies that show the section take it. A face that
        // only shows another design's section leaves it to its owner.
        if (face->tree && !face->outline_shared) {
            // The copy must exist before the tree is cleared, as the face's outline pointer is
            // dropped along with it. It is read back from the refilled section.
            zitem* copy = itemlist_copy(face->outline);
            itemtree_clear(face->tree);
            face->outline = nullptr;
            section_append_items(d.doc, copy, face->tree, 29900);
            section_item_list(face->tree, &face->outline);
            face_props_propagate(d.doc, d.design, face);
        }
        // Runs after the rest of the face has been covered, so that strips without folds also find
        // the ones they touch.
        for (int s = 0; s < count; s++) strip_folds_assign(d.design, d.e, d.n, d.aligned, &cf->strips[s]);
        strips_drop_slivers(cf, &count);
        cf->nstrips = count;
    } else {
        cf->nstrips = 0;
    }
    itemtree_free(&region);
    return ok;
}

}  // namespace

// Takes ownership of items and frees the old outline first, through the tree when there is one
// because the tree owns the items. The items passed in must therefore not be the strip's own. Null
// empties the strip and leaves it without a tree.
void strip_items_set(zcurvedstrip* strip, zitem* items)
{
    if (strip->tree)
        itemtree_free(&strip->tree);
    else
        itemlist_free(&strip->items);
    strip->items = items;
    strip->box = {extent_empty_lo, extent_empty_hi, extent_empty_lo, extent_empty_hi};
    if (!items) return;
    strip->tree = loop_tree_build(items);
    strip->box = strip->tree->extent;
}

float strip_area(const zcurvedstrip* strip) { return strip ? chain_area(strip->items) : 0.0f; }

// Collects and classifies the folds, settles the special layouts, builds the entries, then runs
// the pairing and record stages in turn. True means that something was added and no failure is
// recorded; a face with nothing to do gives false.
bool face_curved_divide(zdoc_tag* doc, zfolddesign* design, int pass, zface* face)
{
    if (!design || !face || foldmodel_failed(doc)) return false;
    // Each return from here on must delete dp, and once kind5_fold is set it must also call
    // kind5_restore first.
    zdivide* dp = new zdivide{};
    zdivide& d = *dp;
    d.doc = doc;
    d.design = design;
    d.face = face;
    d.pass = pass;
    d.main_kind = 2;

    zfold* folds[face_max_fold_entries];
    d.n = face_folds_collect(design, face, folds);
    for (int i = 0; i < d.n; i++) {
        zfacefoldentry& en = d.e[i];
        zfold* f = folds[i];
        en.fold = f;
        // A fold of kind 1 or 3 is represented on its common face by the merged line when it has
        // one.
        en.line = ((f->fold_kind == 1 || f->fold_kind == 3) && f->common_face == face && f->merged_line)
                      ? f->merged_line : f->line_item;
        en.partner1 = en.partner2 = -1;
        // The tests exclude each other, so a glued fold of edge kind 2 or 5 does not count as
        // glued.
        if (f->edge_kind == 2)
            d.ncurved++;
        else if (f->edge_kind == 5)
            d.n206++;
        else if (glued(design, f))
            d.nglued++;
    }
    if (d.nglued > 0) d.main_kind = 3;
    d.params = face->bend_params && d.ncurved == 0 && d.n > 0;
    bool result = false;
    if (d.ncurved == 0 && d.n206 == 0 && d.nglued == 0 && !d.params) {
        delete dp;
        return false;
    }
    if (d.params || (d.n206 > 0 && d.ncurved == 0 && d.n <= 4))
    {
        zfoldlayout layout{};
        d.simple = face_folds_simple_layout(design, face, folds, d.n, &layout);
    }
    // Folds of kind 5 without any of kind 2 are handled only in a simple layout, which is tried
    // for at most four folds or when the face has bend parameters.
    if (d.n206 > 0 && d.ncurved == 0 && !d.simple) {
        delete dp;
        return false;
    }
    d.mixed = d.ncurved > 0 && d.n206 > 0;
    // A face bent by parameters alone has no fold that would start the pairing, so its first fold
    // is lent edge kind 5 for the call. This comes before the entries are built.
    if (d.params && d.n206 == 0 && !d.mixed && d.n >= 1) {
        d.kind5_fold = d.e[0].fold;
        d.kind5_fold->edge_kind = 5;
        d.n206 = 1;
    }
    face_fold_entries_build(face, d.e, d.n);

    // At caliper 1 tol_a is 1. A shortest fold of 20 then gives a tol of 6, and one of 100 gives
    // 12 because of the cap.
    d.tol_a = 0.6f * design->caliper + 0.4f;
    float shortest = 1e10f;
    for (int i = 0; i < d.n; i++) shortest = std::min(shortest, d.e[i].length);
    d.tol = std::max(d.tol_a, std::min(0.3f * shortest, 12.0f));
    // Has to run before the pairing, since it may change the edge kind of a fold.
    d.quad = face_quad_curved_test(d.e, d.ncurved, d.n, d.tol);
    d.glued_corner = d.n == 3 && d.nglued == 2 && face_glued_corner_test(design, d.e);

    // Links along the outline come first and are kept by the search across, which fills only open
    // halves. The cleaning needs both, and the records are sized from the cleaned links.
    partner_along_outline(d);
    partner_across(d);
    partners_clean(d);
    records_make(d);
    if (pass >= 2) {
        path_ends_set(d);
        // Strips are cut once per face; a face that already has its record keeps it.
        if (!face->curved) {
            if (!strips_stage(d)) {
                kind5_restore(d);
                delete dp;
                return false;
            }
        }
    }
    result = d.changed && !foldmodel_failed(doc);
    kind5_restore(d);
    delete dp;
    return result;
}

// ---- tests and helpers ----

bool face_quad_curved_test(zfacefoldentry* e, int ncurved, int n, float tol)
{
    if (n != 4 || ncurved < 3) return false;
    float gap = 0.0f;
    for (int i = 0; i < 4; i++) gap = std::max(gap, dist(e[i].second, e[(i + 1) % 4].first));
    if (gap >= tol) return false;
    // On a base 100 long the opposite side must start over about 100 and finish over about 0, both
    // within tol.
    auto spans = [tol](const zfacefoldentry& base, const zfacefoldentry& other) {
        const zcoord_tag u = unit(base.first, base.second);
        const float a = dot(vec_add(other.first, vec_scale(-1.0f, base.first)), u);
        const float b = dot(vec_add(other.second, vec_scale(-1.0f, base.first)), u);
        // other runs against base: its first end lies over base's second end.
        return std::fabs(a - base.chord) < tol && std::fabs(b) < tol;
    };
    if (!spans(e[0], e[2]) || !spans(e[1], e[3])) return false;
    if (ncurved == 3)
        for (int i = 0; i < 4; i++) {
            // The one side not yet of kind 2 becomes so when its middle lies more than 0.2 off its
            // chord. The change is made on the fold itself and outlasts the call.
            zfold* f = e[i].fold;
            if (f->edge_kind == 2) continue;
            const zcoord_tag u = unit(e[i].first, e[i].second);
            const float off = std::fabs(cross(u, vec_add(e[i].mid, vec_scale(-1.0f, e[i].first))));
            if (off > 0.2f) f->edge_kind = 2;
        }
    return true;
}

bool face_glued_corner_test(const zfolddesign* design, const zfacefoldentry* e)
{
    bool meet = false;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            if (i == j || !glued(design, e[i].fold) || !glued(design, e[j].fold)) continue;
            if (dist(e[i].second, e[j].first) < 0.1f) meet = true;
            // Two glued folds of equal chord running against each other are opposite sides, not a
            // corner. This rules the face out at once, even if a meeting pair was found before.
            if (std::fabs(e[i].chord - e[j].chord) < 0.1f && dot(chord_dir(e[i]), chord_dir(e[j])) < -0.99f)
                return false;
        }
    return meet;
}

float fold_facing_score(const zcoord_tag& p, const zcoord_tag& normal, const zfold* fold, const zitem* line)
{
    zcoord_tag a{}, b{};
    if (line)
        chain_end_points(line, &a, &b);
    else {
        a = fold->end1;
        b = fold->end2;
    }
    const zcoord_tag da = vec_add(a, vec_scale(-1.0f, p));
    const zcoord_tag db = vec_add(b, vec_scale(-1.0f, p));
    float s;
    // The ray from p along the normal is taken to pass between the ends when they lie on different
    // sides of it and at least one is ahead; that gives the full 1. Otherwise the end nearer to
    // the normal's direction counts, so an end at 45 degrees gives 0.71.
    if (cross(normal, da) * cross(normal, db) < 0.0f && (dot(normal, da) > 0.0f || dot(normal, db) > 0.0f)) {
        s = 1.0f;
    } else {
        s = std::max(std::fabs(dot(normal, unit(p, a))), std::fabs(dot(normal, unit(p, b))));
    }
    // Favours folds of edge kind 2, so the score reaches at most 1.6.
    if (fold->edge_kind == 2) s += 0.6f;
    return s;
}

bool entries_kind4_aligned(const zfacefoldentry* e, int n)
{
    for (int i = 0; i < n; i++) {
        if (e[i].fold->edge_kind != 4) continue;
        const zcoord_tag u = unit(e[i].line_start, e[i].line_end);
        for (int k : {(i + n - 1) % n, (i + 1) % n}) {
            if (k == i || e[k].fold->edge_kind != 2) continue;
            // Both ends of the neighbour must lie within 0.1 of the endless line through the kind
            // 4 fold, so the two continue each other or overlap.
            const float o1 = std::fabs(cross(u, vec_add(e[k].start, vec_scale(-1.0f, e[i].line_start))));
            const float o2 = std::fabs(cross(u, vec_add(e[k].end, vec_scale(-1.0f, e[i].line_start))));
            if (o1 < 0.1f && o2 < 0.1f) return true;
        }
    }
    return false;
}

void outline_snap_to_curved_folds(const zfacefoldentry* e, int n, zitem** outline)
{
    if (n < 2 || !outline || !*outline) return;
    for (int i = 0; i < n; i++) {
        if (e[i].fold->edge_kind != 2 || !e[i].line) continue;
        zcoord_tag s{}, t{};
        chain_end_points(e[i].line, &s, &t);
        // A fold that does not end on the outline cannot replace a stretch of it.
        if (chain_dist(*outline, s) > geom_tol || chain_dist(*outline, t) > geom_tol) continue;
        zitem* p = contour_cut_between(*outline, &s, &t);
        zitem* q = contour_cut_between(*outline, &t, &s);
        if (!p || !q) {
            itemlist_free(&p);
            itemlist_free(&q);
            continue;
        }
        zitem* line = itemlist_copy(e[i].line);
        const float lp = itemlist_length(p), lq = itemlist_length(q);
        bool swap = false;
        // p has to be the stretch that follows the fold. If one stretch is more than 1.6 times as
        // long as the other, the shorter is chosen; otherwise three sample points on each decide
        // which lies closer to the fold.
        if (lp > 1.6f * lq) {
            swap = true;
        } else if (!(lq > 1.6f * lp)) {
            float sp = 0.0f, sq = 0.0f;
            for (float f : {0.25f, 0.5f, 0.75f}) {
                sp += chain_dist(e[i].line, point_along(p, f * lp));
                sq += chain_dist(e[i].line, point_along(q, f * lq));
            }
            swap = sq < sp;
        }
        if (swap) {
            // The stretch now runs from t to s, so the fold's line has to run that way too before
            // it can take its place.
            chain_reverse(&line);
            std::swap(p, q);
        }
        const float lpp = itemlist_length(p);
        // The fold's line replaces the stretch only where the outline makes a detour longer by
        // more than 0.02; otherwise the outline keeps its own items.
        if (lpp > itemlist_length(line) + 0.02f) {
            itemlist_free(&p);
            p = line;
        } else {
            itemlist_free(&line);
        }
        itemlist_concat(q, &p);
        itemlist_free(outline);
        *outline = p;
    }
}

int point_fold_contact(const zfacefoldentry* e, int n, const zcoord_tag& p)
{
    int best = 0;
    for (int i = 0; i < n; i++) {
        if (!e[i].line) continue;
        zcoord_tag s{}, t{};
        chain_end_points(e[i].line, &s, &t);
        // An end outranks a mere touch and is returned at once. A touch keeps the search going, as
        // a later fold may end at the point.
        if (dist(p, s) < 0.02f || dist(p, t) < 0.02f) return 2;
        if (chain_dist(e[i].line, p) < 0.02f) best = 1;
    }
    return best;
}

void strips_joins_build(zface* face, const zfacefoldentry* e, int n)
{
    zcurvedface* cf = face ? face->curved : nullptr;
    if (!cf) return;
    int count = 0;
    auto near_boxes = [](const zsize_tag& a, const zsize_tag& b) {
        return a.xmin <= b.xmax + 0.01f && b.xmin <= a.xmax + 0.01f && a.ymin <= b.ymax + 0.01f &&
               b.ymin <= a.ymax + 0.01f;
    };
    // j starts at i, so a strip whose outline runs twice along the same line is joined to itself.
    for (int i = 0; i < cf->nstrips; i++)
        for (int j = i; j < cf->nstrips; j++) {
            const zcurvedstrip& si = cf->strips[i];
            const zcurvedstrip& sj = cf->strips[j];
            if (!si.items || !sj.items || !near_boxes(si.box, sj.box)) continue;
            bool found = false;
            zcoord_tag js{}, je{};
            for (const zitem* a = si.items; a && !found; a = a->link) {
                if (a->type != 14) continue;
                zcoord_tag as{}, ae{};
                item_end_points(a, &as, &ae);
                for (const zitem* b = sj.items; b; b = b->link) {
                    if (b == a || b->type != 14) continue;
                    zcoord_tag bs{}, be{};
                    item_end_points(b, &bs, &be);
                    // Neighbouring outlines run along their common line in opposite directions, so
                    // the start of one must meet the end of the other.
                    if (point_within(&as, &be, geom_tol) && point_within(&ae, &bs, geom_tol)) {
                        found = true;
                        js = as;
                        je = ae;
                        break;
                    }
                }
            }
            // Without a first path on one strip and a second path on the other there is nothing to
            // carry across the line. One shared line per pair is recorded.
            if (!found || !si.path1 || !sj.path2) continue;
            // The table holds five joins; further shared lines are not kept.
            if (count >= curvedface_max_joins) continue;
            zstripjoin& jn = cf->joins[count++];
            jn.start = js;
            jn.end = je;
            jn.strip1 = static_cast<int16_t>(i);
            jn.strip2 = static_cast<int16_t>(j);
            jn.contact_start = static_cast<int16_t>(point_fold_contact(e, n, js));
            jn.contact_end = static_cast<int16_t>(point_fold_contact(e, n, je));
        }
    cf->njoins = count;
}

void strip_folds_assign(const zfolddesign* design, const zfacefoldentry* e, int n, bool aligned, zcurvedstrip* strip)
{
    if (!strip || !strip->items) return;
    // A strip led by a fold of edge kind 2 already has what it needs.
    if (strip->fold1 && strip->fold1->edge_kind == 2) return;
    zitem* items = itemlist_copy(strip->items);
    // The smoothing works on a copy that the strip takes over only if a corner was changed.
    if (outline_smooth_corners(design ? design->caliper : 0.0f, 1, &items))
        strip_items_set(strip, items);
    else
        itemlist_free(&items);
    for (int i = 0; i < n; i++) {
        zfold* f = e[i].fold;
        if (!e[i].line) continue;
        bool touch = false;
        for (const zitem* it = strip->items; it && !touch; it = it->link) {
            if (!item_is_curve(it)) continue;
            const int16_t t = it->type;
            // Without alignment only items of a fold type or of types 101, 103, 108 and 109 may
            // link a strip to a fold, so a line that merely happens to lie there does not.
            if (!aligned && !(ruletype_is_fold(t) || t == 101 || t == 103 || t == 108 || t == 109)) continue;
            zcoord_tag m{};
            item_mid_point(it, &m);
            if (chain_dist(e[i].line, m) < 0.02f) touch = true;
        }
        if (!touch || f == strip->fold1 || f == strip->fold2 || !f->mechanism) continue;
        zcoord_tag s{}, t{};
        chain_end_points(e[i].line, &s, &t);
        // The fold reaches beyond the strip, which therefore covers only part of it.
        if (chain_dist(strip->items, s) > 0.02f || chain_dist(strip->items, t) > 0.02f) strip->split = 1;
        // The first two touching folds, in entry order, fill the open places; later ones may still
        // mark the strip as split.
        if (!strip->fold1) {
            strip->fold1 = f;
            strip->rev1 = e[i].reversed;
            strip->path1 = &f->mechanism->path[0];
        } else if (!strip->fold2) {
            strip->fold2 = f;
            strip->rev2 = e[i].reversed;
            strip->path2 = &f->mechanism->path[0];
        }
    }
}

void strip_paths_check(zcurvedstrip* strip)
{
    if (!strip || !strip->items) return;
    // Path and fold are dropped together when either end of the path is more than 0.5 from the
    // outline, as can happen after an overlap was cut away.
    auto off = [strip](const zcurvedpath* p) {
        return p && (chain_dist(strip->items, p->start) > 0.5f || chain_dist(strip->items, p->end) > 0.5f);
    };
    if (off(strip->path1)) {
        strip->path1 = nullptr;
        strip->fold1 = nullptr;
    }
    if (off(strip->path2)) {
        strip->path2 = nullptr;
        strip->fold2 = nullptr;
    }
    // Moves a remaining second path into first place. The sort key and the free-side tests expect
    // a strip with one path to hold it in path1.
    if (!strip->path1 && !strip->fold1 && strip->path2) {
        strip->path1 = strip->path2;
        strip->fold1 = strip->fold2;
        strip->rev1 = strip->rev2;
        strip->path2 = nullptr;
        strip->fold2 = nullptr;
        strip->rev2 = 0;
    }
}

void strips_sort(zcurvedface* cf, int count)
{
    // Strips between two paths come before strips with one, and those before strips with none. The
    // overlap pass cuts later strips in favour of earlier ones, so this is an order of precedence.
    auto key = [](const zcurvedstrip& s) { return s.path1 && s.path2 ? 3 : s.path1 ? 2 : 1; };
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < count; i++) {
            zcurvedstrip& a = cf->strips[i];
            zcurvedstrip& b = cf->strips[i + 1];
            const int ka = key(a), kb = key(b);
            // The one percent margin keeps nearly equal strips from changing places: 100 stays
            // before 100.5, since 99.5 is not above 100, but goes behind 102.
            if (kb > ka || (kb == ka && strip_area(&b) * 0.99f > strip_area(&a))) {
                std::swap(a, b);
                swapped = true;
            }
        }
    }
}

void strips_drop_slivers(zcurvedface* cf, int* count)
{
    // Drops the smallest sliver and starts again, always leaving one strip. Strips emptied by the
    // overlap pass have area 0 and leave here too.
    while (*count > 1) {
        int worst = -1;
        float worst_area = 1000.0f;
        for (int i = 0; i < *count; i++) {
            const zcurvedstrip& s = cf->strips[i];
            const float a = strip_area(&s);
            const float len = s.items ? itemlist_length(s.items) : 0.0f;
            // A strip of 50 by 0.3 has area 15 and an outline of 100.6; 15 is below 20.1, so it
            // goes. One of area 1000 or more stays however narrow it is.
            if (!(a < 1.0f || a < 0.2f * len)) continue;
            if (a < worst_area) {
                worst_area = a;
                worst = i;
            }
        }
        if (worst < 0) return;
        zcurvedstrip& s = cf->strips[worst];
        if (s.tree)
            itemtree_free(&s.tree);
        else
            itemlist_free(&s.items);
        std::free(s.rulings);
        // Strips are moved as plain structs, so ownership moves with them. The freed last entry is
        // then cleared, or its pointers would be held twice.
        for (int i = worst; i + 1 < *count; i++) cf->strips[i] = cf->strips[i + 1];
        cf->strips[*count - 1] = zcurvedstrip{};
        (*count)--;
    }
}

bool itemlist_drop_spike(float a, float b, zitem** chain)
{
    if (!chain || !*chain || !(*chain)->link) return false;
    zitem* found = nullptr;
    for (zitem* it = *chain; it; it = it->link) {
        const zitem* next = it->link ? it->link : *chain;
        if (item_length(it) <= b) continue;
        const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(next);
        // A spike is an item longer than b whose follower comes back to within a of its start. The
        // last such pair is taken, and one call removes one pair.
        if (std::hypot(s.x - e.x, s.y - e.y) <= a) found = it;
    }
    if (!found) return false;
    // The follower must be read before the item is unlinked; for the last item it is the head of
    // the chain.
    zitem* next = found->link ? found->link : *chain;
    itemlist_unlink(found, chain);
    item_free(&found);
    itemlist_unlink(next, chain);
    item_free(&next);
    return true;
}

void itemlist_close_joints(zitem* chain)
{
    std::vector<zitem*> v;
    for (zitem* it = chain; it; it = it->link)
        if (item_is_curve(it)) v.push_back(it);
    const size_t n = v.size();
    // The index wraps, so the last curve is closed onto the first. A single curve is left alone.
    for (size_t i = 0; i < n && n > 1; i++) {
        zitem* a = v[i];
        zitem* b = v[(i + 1) % n];
        zcoord_tag ae = item_end_point_val(a), bs = item_start_point_val(b);
        if (point_within(&ae, &bs, 1e-5f)) continue;
        // Move whichever point lies nearer the other item's carrier.
        zcoord_tag foot{};
        float along = 0.0f, off_a = 0.0f, off_b = 0.0f;
        item_project_point(&ae, b, &foot, &along, &off_a);
        item_project_point(&bs, a, &foot, &along, &off_b);
        const zcoord_tag as = item_start_point_val(a), be = item_end_point_val(b);
        if (std::fabs(off_a) <= std::fabs(off_b))
            item_set_ends(&as, &bs, a);
        else
            item_set_ends(&ae, &be, b);
    }
}

bool outline_smooth_corners(float caliper, int mode, zitem** chain)
{
    if (!chain || !*chain) return false;
    std::vector<zitem*> v;
    for (zitem* it = *chain; it; it = it->link)
        if (it->kind == TLINE) v.push_back(it);
    const size_t n = v.size();
    // Two lines are removed, so at least four remain.
    if (n < 6) return false;
    // In mode 0 the limit follows the caliper: 1 gives 1.655, while 0.3 gives 0.5 and is raised to
    // 0.7.
    const float short_len = mode == 1 ? 0.5f : std::max(1.65f * caliper + 0.005f, 0.7f);
    const float long_len = mode == 1 ? 3.0f : 0.1f;
    const float cross_tol = mode == 1 ? 0.5f : 0.082f;
    const float join_tol = mode == 1 ? 0.5f : 0.025f;
    for (size_t i = 0; i < n; i++) {
        zitem* a = v[i];
        zitem* s1 = v[(i + 1) % n];
        zitem* s2 = v[(i + 2) % n];
        zitem* b = v[(i + 3) % n];
        if (item_length(s1) >= short_len || item_length(s2) >= short_len) continue;
        if (item_length(a) <= long_len || item_length(b) <= long_len) continue;
        // Mode 1 works between two lines of type 14. Mode 0 needs exactly one of the two to be of
        // type 1, so a corner between two such lines is kept.
        const bool ok = mode == 1 ? (a->type == 14 && b->type == 14) : ((a->type == 1) != (b->type == 1));
        if (!ok || item_as_line(a)->seg.radius >= 0.0f || item_as_line(b)->seg.radius >= 0.0f) continue;
        const zcoord_tag as = item_start_point_val(a), ae = item_end_point_val(a);
        const zcoord_tag bs = item_start_point_val(b), be = item_end_point_val(b);
        zcoord_tag x{};
        const zcoord_tag ua = unit(as, ae), ub = unit(bs, be);
        // Ends that nearly touch meet at their midpoint. Otherwise the long lines are extended to
        // their crossing, which must not lie too far from either end.
        if (dist(ae, bs) < join_tol) {
            x = point_mid(ae, bs);
        } else if (line_line_intersect(&as, &ua, &bs, &ub, &x) == 0 || dist(x, ae) > cross_tol + short_len * 2 ||
                   dist(x, bs) > cross_tol + short_len * 2) {
            continue;
        }
        // Both long lines are drawn to x before the short ones between them go, so the outline
        // stays closed.
        item_set_ends(&as, &x, a);
        item_set_ends(&x, &be, b);
        itemlist_delete(chain, &s1);
        itemlist_delete(chain, &s2);
        // One corner per call, since v still holds the two deleted items.
        return true;
    }
    return false;
}

void face_outline_absorb_short_folds(zdoc_tag* doc, zfolddesign* design, zface* face)
{
    (void)design;
    // A shared outline belongs to another face and must not be edited through this one.
    if (!face || face->outline_shared) return;
    std::vector<zitem*> v;
    for (zitem* it = face->outline; it; it = it->link)
        if (it->kind == TLINE) v.push_back(it);
    const size_t n = v.size();
    if (n < 3) return;
    bool changed = false;
    auto cut = [](const zitem* it) { return it->type == 1 || it->type == 261; };
    for (size_t i = 0; i < n; i++) {
        zitem* q = v[i];
        // Items already collapsed to no length are passed over; otherwise a neighbour would be set
        // again for nothing.
        if (!ruletype_is_fold(q->type) || item_length(q) >= 0.3f || item_length(q) < 1e-6f) continue;
        zitem* next = v[(i + 1) % n];
        zitem* prev = v[(i + n - 1) % n];
        const zcoord_tag qs = item_start_point_val(q), qe = item_end_point_val(q);
        const zcoord_tag qd = vec_from_angle(item_start_dir_angle(q));
        // The neighbour must continue the fold item within about 2.6 degrees, as a cut that turned
        // a corner would be bent by the longer reach. The following item is tried first.
        if (cut(next) && dot(vec_from_angle(item_start_dir_angle(next)), qd) > 0.999f) {
            const zcoord_tag ne = item_end_point_val(next);
            item_set_ends(&qs, &ne, next);
        } else if (cut(prev) && dot(vec_from_angle(item_end_dir_angle(prev)), qd) > 0.999f) {
            const zcoord_tag ps = item_start_point_val(prev);
            item_set_ends(&ps, &qe, prev);
        } else {
            continue;
        }
        // The absorbed item shrinks to a point and keeps its place in the chain, so the loop's
        // pointers stay valid.
        item_set_ends(&qs, &qs, q);
        changed = true;
    }
    if (!changed) return;
    zitem* copy = nullptr;
    // The collapsed items are left out here. Items that are not curves are copied whatever their
    // length.
    for (const zitem* it = face->outline; it; it = it->link)
        if (!item_is_curve(it) || item_length(it) >= geom_tol) itemlist_append(&copy, item_copy(it));
    face_outline_replace(doc, face, copy);
}
