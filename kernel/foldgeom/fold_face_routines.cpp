// Fold and face routines of the fold-model builders: matching and
// deduplicating folds, collinear angles, the face-fold walk, faces held
// flat and bend parameter comparison.

#include "kernel/foldgeom/fold_face_routines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/core/geom_types.h"
#include "kernel/contour/chain_pieces.h"
#include "kernel/contour/contour_repair.h"
#include "kernel/core/item.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/contour/contour.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/foldgeom/chain_editing.h"
#include "kernel/geom/segment.h"

namespace {

// Matches, merges and retypes the folds of a design, resamples their bend profiles, and tests
// faces and chains against the tear contours. The routines work on the design's linked lists, and
// several edit them in place, so pointers into a fold list or a line may not outlive a call. The
// face walk keeps its state in the walk record: faces_walk_start fills the lists of what is left,
// and the component walks move entries from there to the lists of what was seen. Chains that have
// to be cut, split or turned are handled as separate lists and freed here or handed on.
constexpr float params_angle_tol = 1e-5f;
// About 1e-5 below pi, so an angle stored as float pi, of either sign, passes a >= test on its
// absolute value.
constexpr float flat_angle = 3.1415827f;
// The cosine of about 11.5 degrees: fold directions closer than that count as parallel.
constexpr float parallel_cos = 0.98f;
constexpr float match_reach = 0.05f;
constexpr int16_t code_crease = 4;
constexpr int16_t code_crease_other = 9;
constexpr int16_t code_cut_kept = 99;
constexpr int16_t code_fold_8 = 8;
constexpr int16_t kind_stop = 99;

bool same_faces(const zfold* a, const zfold* b)
{
    // The order of the two faces does not matter, and two null sides count as the same side.
    return (a->face1 == b->face1 && a->face2 == b->face2) || (a->face1 == b->face2 && a->face2 == b->face1);
}

float fold_length(const zfold* f)
{
    return point_dist(f->end1.x, f->end1.y, f->end2.x, f->end2.y);
}

bool shares_end(const zfold* a, const zfold* b)
{
    for (const zcoord_tag* p : {&a->end1, &a->end2})
        for (const zcoord_tag* q : {&b->end1, &b->end2})
            if (point_same(p, q))
                return true;
    return false;
}

bool covers(const zfold* f, const zcoord_tag& p)
{
    return itemlist_min_dist(&p, f->line_item) <= geom_tol;
}

bool is_excluded(const zface* face, zface* const* excluded, int32_t count)
{
    // A null list and an empty one differ: null stops the walk at faces of kind 99, while a list
    // with count 0 excludes nothing, not even those.
    if (!excluded)
        return face->kind == kind_stop;
    for (int32_t k = 0; k < count; k++)
        if (excluded[k] == face)
            return true;
    return false;
}

template <class T>
bool take_from(std::vector<T*>& left, T* x)
{
    // Removal doubles as the visited mark of the walks: false means that the entry was taken
    // before or was never in the set.
    auto it = std::find(left.begin(), left.end(), x);
    if (it == left.end())
        return false;
    left.erase(it);
    return true;
}

}  // namespace

bool fold_params_equal(const float* a, const float* b)
{
    // Two missing blocks are equal; one missing block differs from any given one.
    if (!a || !b)
        return !a && !b;
    // Words 0 and 1 are positions, 2 to 4 angles: the same block the face
    // mesh variants and the fold poses of copies compare.
    for (int k = 0; k < 5; k++)
        if (std::fabs(a[k] - b[k]) >= (k < 2 ? geom_tol : params_angle_tol))
            return false;
    return true;
}

void folds_align_collinear_angles(zfolddesign* design)
{
    for (zfold* a = design ? design->folds : nullptr; a; a = a->next)
        for (zfold* b = a->next; b; b = b->next) {
            // The absolute value lets folds drawn in opposite directions match. They must also
            // join the same two faces and meet at an end, so parallel folds lying apart keep their
            // own angles.
            if (std::fabs(vec_dot(a->dir, b->dir)) <= parallel_cos || !same_faces(a, b) || !shares_end(a, b))
                continue;
            // The angle that is not flat wins: pi and 1.2 both become 1.2, whichever comes first.
            // When neither is flat the earlier fold wins, so 0.5 and 1.2 both become 0.5. Later
            // pairs see the angles already changed here.
            if (std::fabs(a->bend_angle) >= flat_angle)
                a->bend_angle = b->bend_angle;
            else
                b->bend_angle = a->bend_angle;
        }
}

zfold* fold_match_by_midpoint(const zfold* fold, const zfolddesign* design)
{
    zfold* best = nullptr;
    float best_score = 1e30f;
    const float len = fold_length(fold);
    for (zfold* f = design ? design->folds : nullptr; f; f = f->next) {
        const float d = itemlist_min_dist(&fold->mid, f->line_item);
        if (d > match_reach)
            continue;
        // Length only ranks folds that already lie within reach. A fold 0.02 away and 3 longer
        // scores 0.05 and loses to one 0.04 away of equal length. The length term stops growing at
        // a difference of 100, and on a tie the earlier fold stays.
        const float score = d + std::min(1.0f, 0.01f * std::fabs(fold_length(f) - len));
        if (score < best_score) {
            best_score = score;
            best = f;
        }
    }
    return best;
}

bool folds_remove_duplicates(zfolddesign* design)
{
    bool removed_any = false;
    // Each removal restarts both loops from the head of the list, so no pointer to the removed
    // fold is followed.
    for (bool again = true; again && design;) {
        again = false;
        for (zfold* a = design->folds; a && !again; a = a->next)
            for (zfold* b = design->folds; b; b = b->next) {
                // Only a fold no longer than the other can be the duplicate. Of two equal folds
                // the earlier in the list survives, because it is the first to serve as a.
                if (b == a || fold_length(b) > fold_length(a) + geom_tol)
                    continue;
                // The ends alone would not do: a straight fold can have both ends on a bent line
                // and still leave it in between.
                if (!covers(a, b->mid) || !covers(a, b->end1) || !covers(a, b->end2))
                    continue;
                // A covered fold between other faces is no duplicate, and meeting one ends the
                // whole pass. Removals made before it stand and are reported.
                if (!same_faces(a, b))
                    return removed_any;
                fold_remove(b, &design->folds);
                removed_any = again = true;
                break;
            }
    }
    return removed_any;
}

void faces_hold_flat(zfolddesign* design)
{
    if (!design)
        return;
    for (zface* f = design->faces; f; f = f->next) {
        // Only a positive side mode acts: 1 gives the outline type 4, a higher one type 9, and
        // items of type 99 keep their type.
        if (f->side_mode <= 0)
            continue;
        for (zitem* it = f->outline; it; it = it->link)
            if (it->type != code_cut_kept)
                it->type = f->side_mode == 1 ? code_crease : code_crease_other;
    }
    for (zfold* fd = design->folds; fd; fd = fd->next) {
        const zitem* first = fd->line_item;
        // The first item's type stands for the whole line; folds starting with another type keep
        // their angle even beside a held face.
        if (!first || (first->type != code_crease && first->type != code_fold_8))
            continue;
        if ((fd->face1 && fd->face1->side_mode > 0) || (fd->face2 && fd->face2->side_mode > 0)) {
            // This value passes the flat_angle test, so folds_align_collinear_angles, when run
            // afterwards, can replace it with the angle of a collinear neighbour; it does not look
            // at held_flat.
            fd->bend_angle = float(M_PI);
            fd->held_flat = 1;
        }
    }
}

int32_t faces_walk_start(zfolddesign* design, zface* face, zface* const* excluded, int32_t count,
                         zfaceswalk* walk)
{
    // Refreshed before the counts are copied into the walk. The design must not be null here.
    folddesign_counts_update(design);
    walk->design = design;
    walk->nfaces = design->nfaces;
    walk->nfolds = design->nfolds;
    // The lists are emptied first, so one walk record can be used again for another start or
    // design.
    walk->faces_left.clear();
    walk->faces_seen.clear();
    walk->folds_left.clear();
    walk->folds_seen.clear();
    for (zface* f = design->faces; f; f = f->next)
        walk->faces_left.push_back(f);
    for (zfold* f = design->folds; f; f = f->next)
        walk->folds_left.push_back(f);
    faces_component_walk(walk, excluded, count, face);
    // A null or excluded start face gives 0, with all faces and folds still in the lists of what
    // is left.
    return int32_t(walk->faces_seen.size());
}

// The walk keeps its own stack of faces to visit, so a long strip of faces
// does not deepen the call stack.
void faces_component_walk(zfaceswalk* walk, zface* const* excluded, int32_t count, zface* face)
{
    std::vector<zface*> todo{face};
    while (!todo.empty()) {
        zface* f = todo.back();
        todo.pop_back();
        // The order of the tests matters: take_from comes last, so an excluded face stays in
        // faces_left, where a caller can still find it.
        if (!f || is_excluded(f, excluded, count) || !take_from(walk->faces_left, f))
            continue;
        walk->faces_seen.push_back(f);
        for (zfold* fd = walk->design->folds; fd; fd = fd->next) {
            // Taking the fold keeps it from being listed again from its other face. A fold leading
            // to an excluded face is still listed as seen.
            if ((fd->face1 != f && fd->face2 != f) || !take_from(walk->folds_left, fd))
                continue;
            walk->folds_seen.push_back(fd);
            // Both faces are pushed without asking which one is f; f itself is dropped when
            // popped, as it has left faces_left. face1 is pushed last and therefore visited first.
            todo.push_back(fd->face2);
            todo.push_back(fd->face1);
        }
    }
}

void folds_component_walk(zfaceswalk* walk, zface* const* excluded, int32_t count, zfold* fold)
{
    // The walk must already hold its design and its left lists. A fold taken earlier ends the call
    // without any change.
    if (!take_from(walk->folds_left, fold))
        return;
    walk->folds_seen.push_back(fold);
    faces_component_walk(walk, excluded, count, fold->face1);
    // Faces reached from the first side are already taken, so in a closed ring this second walk
    // adds nothing twice.
    faces_component_walk(walk, excluded, count, fold->face2);
}

void folds_move_to_region(zregion* region, zregion* other)
{
    if (!region || !other || region == other)
        return;
    // Moved folds are appended behind the other region's own, and keep their order among
    // themselves.
    zfold** tail = &other->folds;
    while (*tail)
        tail = &(*tail)->next;
    for (zfold** slot = &region->folds; *slot;) {
        zfold* f = *slot;
        zcoord_tag m{};
        // The point halfway along the line decides for the whole fold. Without a line or such a
        // point the fold stays in its region.
        if (!f->line_item || !chain_point_at(f->line_item, itemlist_length(f->line_item) / 2, &m) ||
            itemlist_min_dist(&m, other->path) > geom_tol) {
            slot = &f->next;
            continue;
        }
        *slot = f->next;
        // The slot has already been given the next fold, so clearing this link loses nothing. The
        // slot itself does not advance, and the loop goes on with the fold that moved up into it.
        f->next = nullptr;
        *tail = f;
        tail = &f->next;
    }
}

namespace {

constexpr int32_t profile_min_segments = 4;
constexpr float smooth_limit = 0.04f;
constexpr float resample_slack = 1.1f;
constexpr int resample_growth_steps = 6;
constexpr int16_t code_left_out = 99;
constexpr uint8_t subtype_no_code = 255;

// The point at distance d along the item (its straight chord when it is not
// a line/arc).
zcoord_tag item_point_at(const zitem* it, float d)
{
    if (it->kind == TLINE) {
        zcoord_tag p;
        seg_point_at(&item_as_line(it)->seg, d, &p);
        return p;
    }
    const zcoord_tag a = item_start_point_val(it), b = item_end_point_val(it);
    // An item without length yields its start point instead of a division by zero.
    const float len = item_length(it), t = len > 0 ? d / len : 0;
    return zcoord_tag{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Segments per item for a total of `count`: each item at least one, with
// the segment length 1.1 x length / count grown by 1.1 up to six times
// until the items fit. When they fit, the count is spread by rounding the
// running length (never below one an item); when they do not, the count
// becomes their sum. Returns the count used.
int32_t segments_distribute(const std::vector<float>& lengths, float total, int32_t count, std::vector<int32_t>* out)
{
    const size_t m = lengths.size();
    std::vector<int32_t> n(m);
    // For lengths 10 and 30 and a count of 4 the step is 1.1 x 40 / 4 = 11, which gives 1 and 2
    // segments. Their sum 3 fits, and the spreading below turns them into 1 and 3.
    float step = resample_slack * total / static_cast<float>(count);
    int64_t sum = 0;
    for (int grow = 0; grow <= resample_growth_steps; grow++) {
        sum = 0;
        for (size_t i = 0; i < m; i++) {
            const float q = step > 0 ? lengths[i] / step : 0;
            // The quotient is rounded down and capped before the cast, so a tiny step cannot push
            // it out of the integer range; the sum is kept in 64 bits for the same reason.
            n[i] = q >= 1 ? static_cast<int32_t>(std::min(q, 1e6f)) : 1;
            sum += n[i];
        }
        if (sum <= count)
            break;
        step *= resample_slack;
    }
    // Ten equal items can never fit a count of 4, as each needs one segment; the result is then
    // 10, and the caller must size its arrays by the returned count.
    if (sum > count) {
        *out = n;
        return static_cast<int32_t>(sum);
    }
    double run = 0;
    int32_t before = 0;
    for (size_t i = 0; i < m; i++) {
        run += lengths[i];
        int32_t upto = static_cast<int32_t>(std::lround(count * run / total));
        // Keeps one segment back for each item still to come. The limit never falls below before +
        // 1, since a sum that fits means there are no more items than segments.
        const int32_t room = count - static_cast<int32_t>(m - i - 1);
        upto = std::min(std::max(upto, before + 1), room);
        // The last item takes what remains, so rounding cannot make the sum differ from the count.
        if (i + 1 == m)
            upto = count;
        n[i] = upto - before;
        before = upto;
    }
    *out = n;
    return count;
}

// Resamples one profile entry along the fold line; returns the straight
// lines joining its new points (null when the line gives no piece).
zitem* profile_resample(const zfold* fold, zbendprofile* entry)
{
    zitem* piece = contour_cut_between(fold->line_item, &entry->start, &entry->end);
    // Left-out items go and short runs are smoothed before anything is measured, so that lengths
    // and per_item match the items walked below one to one.
    itemlist_delete_type(code_left_out, &piece);
    chain_smooth_short_runs(smooth_limit, smooth_limit, &piece);
    std::vector<float> lengths;
    float total = 0;
    for (const zitem* it = piece; it; it = it->link) {
        lengths.push_back(item_length(it));
        total += lengths.back();
    }
    // A positive total is also what segments_distribute needs, as it divides by it.
    if (!piece || !(total > 0)) {
        itemlist_free(&piece);
        return nullptr;
    }
    std::vector<int32_t> per_item;
    const int32_t count =
        segments_distribute(lengths, total, std::max(entry->segments, profile_min_segments), &per_item);
    // A run of count segments has count + 1 points. The entry's old points are not released until
    // this has succeeded, so a failure leaves the profile as it was.
    auto* pts = static_cast<zbendpoint*>(std::calloc(static_cast<size_t>(count) + 1, sizeof(zbendpoint)));
    if (!pts) {
        itemlist_free(&piece);
        return nullptr;
    }
    int32_t k = 0;
    const zitem* last = piece;
    size_t i = 0;
    for (const zitem* it = piece; it; it = it->link, i++) {
        const int16_t code = it->subtype == subtype_no_code ? 0 : it->type;
        // Each item writes its start and inner points but not its end, which the next item writes
        // as its own start. Items of 1 and 3 segments give 4 points, and the end of the last item
        // is added after the loop as the fifth.
        for (int32_t s = 0; s < per_item[i]; s++, k++) {
            pts[k].point = item_point_at(it, lengths[i] * static_cast<float>(s) / static_cast<float>(per_item[i]));
            pts[k].code = code;
        }
        last = it;
    }
    pts[count].point = item_end_point_val(last);
    pts[count].code = last->subtype == subtype_no_code ? 0 : last->type;
    // The entry owns its point array, which is released with free and so has to come from the
    // malloc family.
    std::free(entry->points);
    entry->points = pts;
    entry->npoints = count + 1;
    entry->segments = count;
    itemlist_free(&piece);
    zitem* lines = nullptr;
    zitem* tail = nullptr;
    // Each line takes the code of the point it starts from, so the code stored at the last point
    // reaches no line.
    for (int32_t s = 0; s < count; s++)
        itemlist_append_tail(item_new_line_typed(&pts[s].point, &pts[s + 1].point, pts[s].code, 0), &lines, &tail);
    return lines;
}

}  // namespace

int32_t crease_profiles_resample(zfolddesign* design, int32_t mode)
{
    if (!design || (mode != 1 && mode != 2))
        return mode;
    for (zfold* f = mode == 1 ? design->folds : design->glue_folds; f; f = f->next) {
        const bool always = f->fold_kind == 1 || f->fold_kind == 3;
        // Kinds 1 and 3 are resampled in both modes. Other kinds are done in mode 1 only, and kind
        // 4 not at all.
        if ((!always && (mode != 1 || f->fold_kind == 4)) || !f->bend || !f->line_item)
            continue;
        for (int32_t e = 0; e < f->bend->nprofiles; e++) {
            zitem* lines = profile_resample(f, &f->bend->profiles[e]);
            // The fold's line is replaced only when new lines exist, so it never ends up empty. A
            // later profile of the same fold is then cut from the new line. In the other cases
            // only the profile keeps the result.
            if (lines && always && mode == 1) {
                itemlist_free(&f->line_item);
                f->line_item = lines;
            } else {
                itemlist_free(&lines);
            }
        }
    }
    return mode;
}

namespace {

constexpr int16_t code_perforated_crease = 103;
constexpr float crease_joint_reach = 0.045f;

bool chain_has_code(const zitem* chain, int16_t code)
{
    for (const zitem* it = chain; it; it = it->link)
        if (it->type == code)
            return true;
    return false;
}

// A copy of the fold's line running the way the face outline runs near the
// fold's mid point.
zitem* fold_line_along_outline(const zfold* fold, const zitem* outline)
{
    // A copy, because it may be reversed; the fold's own line and direction stay as they are. The
    // caller frees it.
    zitem* line = itemlist_copy(fold->line_item);
    zcoord_tag foot{};
    float along = 0;
    const zitem* at = chain_nearest_point(outline, &fold->mid, &foot, &along);
    if (at && at->kind == TLINE) {
        zcoord_tag od{};
        seg_dir_at(&item_as_line(at)->seg, &foot, &od);
        // A negative product means that outline and fold run against each other. If the nearest
        // outline item is not a line or arc, the copy keeps its direction.
        if (od.x * fold->dir.x + od.y * fold->dir.y < 0)
            chain_reverse(&line);
    }
    return line;
}

}  // namespace

void fold_line_crease_types(zfolddesign* design, zface* face)
{
    if (!design || !face)
        return;
    for (zfold* f = design->folds; f; f = f->next) {
        if ((f->face1 != face && f->face2 != face) || !chain_has_code(f->line_item, code_perforated_crease))
            continue;
        zitem* line = fold_line_along_outline(f, face->outline);
        for (zitem* p = line; p && p->link; p = p->link) {
            zitem* q = p->link;
            // Only a joint where type 103 begins or ends matters, so exactly one of the two
            // neighbours must have it.
            if ((p->type == code_perforated_crease) == (q->type == code_perforated_crease))
                continue;
            const zcoord_tag joint = item_end_point_val(p);
            zcoord_tag foot{};
            float along = 0;
            zitem* under = chain_nearest_point(face->outline, &joint, &foot, &along);
            if (!under || under->kind != TLINE || !point_within(&foot, &joint, crease_joint_reach))
                continue;
            const zcoord_tag s = item_start_point_val(under), e = item_end_point_val(under);
            // At an end of the item there is nothing to split, and the outline keeps its types
            // there.
            if (point_same(&foot, &s) || point_same(&foot, &e))
                continue;
            item_split_at(under, &foot);
            // The part behind the joint takes the type of the item that follows, which is right
            // only because the line runs with the outline. For types 2, 103, 2 the first joint
            // turns the rest into 103, and the second splits that rest and sets its tail to 2.
            under->link->type = q->type;
        }
        itemlist_free(&line);
    }
}

namespace {

constexpr float tear_piece_turn = 0.5235988f;   // 30 degrees
constexpr float tear_piece_tol = 0.5f;
constexpr float strip_turn = 0.8726646f;        // 50 degrees
constexpr float strip_tol = 2.2f;
constexpr float strip_edge_share = 0.8f;
constexpr float strip_chain_share = 0.1f;
constexpr float part_line_tol = 0.02f;
constexpr int16_t code_cut = 1;
constexpr int16_t code_connector = 105;
constexpr int16_t part_subtype = 4;

zcoord_tag chain_mid(const zitem* chain)
{
    zcoord_tag m{};
    // Half the running length is used, not the mean of the two ends, which on a bent chain could
    // lie away from it.
    chain_point_at(chain, itemlist_length(chain) / 2, &m);
    return m;
}

bool has_code(const zitem* chain, int16_t code)
{
    for (const zitem* it = chain; it; it = it->link)
        if (it->type == code) return true;
    return false;
}

}  // namespace

bool tear_contours_near(const zfolddesign* design, const zcoord_tag* point, float tol)
{
    for (const zcontour* c = design ? design->tear_contours : nullptr; c; c = c->next)
        if (itemlist_min_dist(point, c->items) <= tol) return true;
    return false;
}

bool tear_pieces_test(zdoc_tag* /*doc*/, const zfolddesign* design, const zface* /*face*/, const zitem* chain)
{
    if (!design || !design->tear_contours || !chain) return false;
    const float min_len = design->caliper + 1.0f;
    if (itemlist_length(chain) <= min_len) return false;
    // The split works on a copy that it takes over, so the caller's chain is untouched and freeing
    // the pieces is enough.
    zcontour* pieces = chains_split_at_corners(itemlist_copy(chain), tear_piece_turn);
    bool hit = false;
    for (const zcontour* p = pieces; p && !hit; p = p->next) {
        // A long chain may break into short pieces at its corners, so the length limit is applied
        // again to each one.
        if (itemlist_length(p->items) <= min_len) continue;
        const zcoord_tag m = chain_mid(p->items);
        hit = tear_contours_near(design, &m, tear_piece_tol);
    }
    contourlist_free(&pieces);
    return hit;
}

bool face_tear_strip_test(zdoc_tag* /*doc*/, const zfolddesign* design, const zface* face, const zitem* /*line*/,
                          bool* carries_105)
{
    // Cleared before the first early return, so the caller never reads a stale flag.
    if (carries_105) *carries_105 = false;
    if (!design || !face || !face->outline || !design->tear_contours) return false;
    const float perimeter = itemlist_length(face->outline);
    if (!(perimeter > 0)) return false;
    // For a long strip this comes close to its width: 100 by 10 gives 2 x 1000 / 220, about 9.1.
    // The absolute value is needed because the area's sign follows the outline's direction.
    const double width = 2.0 * std::fabs(path_signed_area(face->outline)) / perimeter;
    zitem* edges = nullptr;
    zitem* creases = nullptr;
    float edge_len = 0;
    for (const zitem* it = face->outline; it; it = it->link) {
        if (it->type == code_cut || it->type == code_connector) {
            itemlist_append(&edges, item_copy(it));
            edge_len += item_length(it);
        } else if (it->type == code_crease) {
            itemlist_append(&creases, item_copy(it));
        }
    }
    zitem* tested = edges;
    // Cut edges are tested when they are long enough together, more than about 7.3 in that strip;
    // otherwise the creases take their place. The list not chosen is freed here, and the chosen
    // one passes into the split chains.
    if (edge_len > strip_edge_share * width) {
        itemlist_free(&creases);
    } else {
        itemlist_free(&edges);
        tested = creases;
    }
    zcontour* chains = tested ? chains_split_at_corners(tested, strip_turn) : nullptr;
    float longest = 0;
    for (const zcontour* c = chains; c; c = c->next) longest = std::max(longest, itemlist_length(c->items));
    bool hit = false;
    for (const zcontour* c = chains; c && !hit; c = c->next) {
        // Chains of at most a tenth of the longest are passed over, which is why the longest has
        // to be known before this loop starts.
        if (itemlist_length(c->items) <= strip_chain_share * longest) continue;
        const zcoord_tag m = chain_mid(c->items);
        hit = tear_contours_near(design, &m, strip_tol);
        // The flag describes only the chain that gave the hit, which is the last one looked at.
        if (hit && carries_105) *carries_105 = has_code(c->items, code_connector);
    }
    contourlist_free(&chains);
    return hit;
}

bool items_on_part_lines(const zfolddesign* design, const zitem* list)
{
    bool any = false;
    for (const zitem* it = list; it; it = it->link) {
        if (it->type != code_crease && it->type != code_crease_other) continue;
        // Records that a crease was met at all: a list without types 4 and 9 gives false, although
        // no item failed the test.
        any = true;
        zcoord_tag m{};
        item_mid_point(it, &m);
        bool on = false;
        for (const zcontour* c = design ? design->tear_contours : nullptr; c && !on; c = c->next)
            for (const zitem* p = c->items; p && !on; p = p->link)
                if ((p->type == code_crease || p->type == code_crease_other) && p->subtype == part_subtype)
                    on = item_abs_dist(&m, p) <= part_line_tol;
        // A single crease off the part lines decides the answer. Without a design that is the
        // first crease met.
        if (!on) return false;
    }
    return any;
}

bool face_normal_bent(zfolddesign* design, zface* face, const zcoord_tag* point, const zcoord3* vector,
                      zcoord3* out)
{
    if (!mechanism_find_active_kind1(design) || !face || !point) return false;
    zcoord3 p[4], n{};
    const float dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
    // Samples one unit to either side of the point in x and in y, so the differences below span
    // the bent face in space. The normal returned in n is not used.
    for (int k = 0; k < 4; k++) design_point_to_world(design, face, point->x + dx[k], point->y + dy[k], &p[k], &n);
    const zcoord3 u{p[0].x - p[1].x, p[0].y - p[1].y, p[0].z - p[1].z};
    const zcoord3 v{p[2].x - p[3].x, p[2].y - p[3].y, p[2].z - p[3].z};
    // The cross product is the normal: with u = (2, 0, 0) and v = (0, 2, 0) it is (0, 0, 4),
    // scaled below to (0, 0, 1).
    zcoord3 c{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const double len = std::sqrt(double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z);
    // Refuses samples that fall together or onto one line, where no normal exists; out is then
    // left unwritten.
    if (!(len > 1e-7)) return false;
    c = {float(c.x / len), float(c.y / len), float(c.z / len)};
    // The vector only chooses between the two opposite normals and need not have unit length.
    // Without one, the sign follows the order of u and v.
    if (vector && c.x * vector->x + c.y * vector->y + c.z * vector->z < 0) c = {-c.x, -c.y, -c.z};
    *out = c;
    return true;
}
