// Working entries of the folds around a face: positions along the face
// outline are measured from the start of its longest cut, so that the order
// of the folds does not depend on where the outline happens to begin.

#include "kernel/fold3d/curved_entries.h"

#include <cmath>

#include "kernel/core/item.h"
#include "kernel/fold3d/face_outline.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"

namespace {

// Returns the distance along the outline to the point on it nearest p, so p need not lie exactly
// on the outline; the foot point itself is dropped.
float outline_position(const zitem* outline, const zcoord_tag& p)
{
    zcoord_tag foot{};
    float along = 0.0f;
    chain_nearest_point(outline, &p, &foot, &along);
    return along;
}

zcoord_tag point_along(const zitem* line, float d)
{
    zcoord_tag p{};
    chain_point_at(line, d, &p);
    return p;
}

float chain_along(const zitem* chain, const zcoord_tag& p)
{
    zcoord_tag foot{};
    float along = 0.0f;
    chain_nearest_point(chain, &p, &foot, &along);
    return along;
}

// The caller must have set line and fold beforehand. An entry without a line is left untouched, so
// its position stays as the caller had it and still counts in the later sort.
void entry_fill(const zitem* outline, zfacefoldentry* e)
{
    const zitem* line = e->line;
    if (!line) return;
    const float len = itemlist_length(line);
    e->length = len;
    chain_end_points(line, &e->start, &e->end);
    e->mid = point_along(line, 0.5f * len);
    e->line_start = e->start;
    e->line_end = e->end;
    e->line_mid = e->mid;

    e->position = outline_position(outline, e->mid);
    float a = e->position;
    float b = outline_position(outline, point_along(line, 0.5f * len + 0.5f));
    zcoord_tag probe = point_along(line, 0.5f * len + 0.5f);
    // A step of 0.5 along the line should move the position by about 0.5. From 10.0 to 10.5
    // passes, while 99.8 to 0.3 on an outline of length 100 gives 99.5 and is measured again near
    // the line's start. Only the direction test uses the new pair; position stays that of the
    // midpoint.
    if (std::fabs(b - a) < 0.2f || std::fabs(b - a) > 0.8f) {
        // Locally too short or jumping across the outline's start.
        a = outline_position(outline, point_along(line, 3.0f));
        probe = point_along(line, 3.5f);
        b = outline_position(outline, probe);
    }
    // From here first and second follow the outline's direction, whereas start and end keep the
    // line's own.
    e->reversed = b < a ? 1 : 0;
    e->first = e->reversed ? e->end : e->start;
    e->second = e->reversed ? e->start : e->end;
    e->chord = point_dist(e->first.x, e->first.y, e->second.x, e->second.y);

    e->reversed2 = e->reversed;
    const zfold* f = e->fold;
    if (f && f->fold_kind == 3 && f->merged_line) {
        const float pa = chain_along(f->merged_line, e->mid);
        const float pb = chain_along(f->merged_line, point_along(line, 0.5f * len + 0.5f));
        // Flipping makes reversed2 relative to the merged line: a line running against both
        // outline and merged line has reversed 1 but reversed2 0.
        if (pa > pb) e->reversed2 ^= 1;
        chain_end_points(f->merged_line, &e->line_start, &e->line_end);
        e->line_mid = point_along(f->merged_line, 0.5f * itemlist_length(f->merged_line));
    }
}

}  // namespace

void face_fold_entries_build(const zface* face, zfacefoldentry* entries, int n)
{
    if (!face || !entries || n <= 0) return;
    // Rotation works on a copy, leaving the face's outline as it was. All entries are measured on
    // this one copy, which keeps their positions comparable.
    zitem* outline = itemlist_copy(face->outline);
    chain_rotate_to_longest_cut(&outline);
    for (int i = 0; i < n; i++) entry_fill(outline, &entries[i]);
    itemlist_free(&outline);
    if (n <= 2) return;
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < n; i++)
            if (entries[i].position > entries[i + 1].position) {
                // Whole entries move, so pointers or indexes to them taken before the call may no
                // longer match. Equal positions are not swapped, which keeps their order and lets
                // the loop end.
                const zfacefoldentry t = entries[i];
                entries[i] = entries[i + 1];
                entries[i + 1] = t;
                swapped = true;
            }
    }
}
