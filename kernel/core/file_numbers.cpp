// Checked parsing of integer text from outside files, the count of records
// passed over for a value out of range, and the test that an item made from
// a file holds finite geometry (see file_numbers.h).

#include "kernel/core/file_numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "kernel/core/import_skips.h"
#include "kernel/core/item.h"

namespace {

// Within the limit, which also refuses an infinity or a NaN: fabs of a NaN
// compares false, and the largest limit is the largest finite float.
bool reals_within(std::initializer_list<float> values, float limit)
{
    for (float v : values)
        if (!(std::fabs(v) <= limit))
            return false;
    return true;
}

// Checks the first n points and stops at the first one that fails; an n of 0 passes.
bool points_within(const zcoord_tag* points, int n, float limit)
{
    for (int i = 0; i < n; ++i)
        if (!reals_within({points[i].x, points[i].y}, limit))
            return false;
    return true;
}

// The shift and the four matrix coefficients are held to the same limit, though only the shift is
// a length.
bool xform_within(const ztransform_tag& t, float limit)
{
    return reals_within({t.tx, t.ty, t.a, t.b, t.c, t.d}, limit);
}

}  // namespace

// *end is set before either refusal, so a caller can step past a number that was out of range;
// *out is written only on success.
bool text_to_long(const char* text, const char** end, long* out, int base)
{
    char* stop = nullptr;
    const int saved = errno;
    // strtol reports a value out of range through errno and leaves errno alone on success, so it
    // must be cleared first. The caller's own errno is put back afterwards.
    errno = 0;
    const long v = std::strtol(text, &stop, base);
    const bool range = errno == ERANGE;
    errno = saved;
    *end = stop;
    if (stop == text || range)
        return false;
    *out = v;
    return true;
}

bool text_to_int(const char* text, const char** end, int* out)
{
    long v = 0;
    if (!text_to_long(text, end, &v))
        return false;
    // A long may be wider than an int: there "2147483648" passes text_to_long and is refused here,
    // with *end already behind its ten digits. The lower bound is written as a difference because
    // 2147483648 need not fit a long.
    if (v < -2147483647L - 1 || v > 2147483647L)
        return false;
    *out = static_cast<int>(v);
    return true;
}

// Looks the kind up by its text among the entries in use; 0 when no entry has it.
int64_t file_values_refused()
{
    for (int i = 0; i < import_skips.kinds; ++i)
        if (std::strcmp(import_skips.entry[i].kind, FILE_VALUE_OUT_OF_RANGE) == 0)
            return import_skips.entry[i].count;
    return 0;
}

void file_values_refused_note() { import_skip_count(FILE_VALUE_OUT_OF_RANGE); }

// The kind decides which record the item is cast to, so it must match the record that was
// allocated. Only numbers are tested; text chains and bridge patterns are not looked at.
bool item_geometry_within(const zitem* item, float limit)
{
    switch (item->kind) {
    case TLINE: {
        const zgeomline_tag& g = item_as_line(item)->seg;
        return reals_within({g.start.x, g.start.y, g.end.x, g.end.y, g.centre.x, g.centre.y, g.radius, g.sweep,
                           g.length}, limit);
    }
    case TSECTION: return xform_within(item_as_section(item)->placement, limit);
    case TPLOTTEXT: {
        const zplottext* t = item_as_text(item);
        return reals_within({t->size, t->angle, t->slant, t->pos.x, t->pos.y, t->width, t->height, t->expansion}, limit);
    }
    case TARROW: {
        const zarrowitem* a = item_as_arrow(item);
        return reals_within({a->start.x, a->start.y, a->end.x, a->end.y, a->head_size, a->size2, a->sweep}, limit);
    }
    case TDISTANCE: case TANGLE: case TRADIUS: case TDIAMETER: {
        const zdimitem* d = item_as_dim(item);
        // The points are separate fields of the record, so they are gathered into an array for
        // points_within.
        const zcoord_tag p[4] = {d->p1, d->p2, d->p3, d->p4};
        return points_within(p, 4, limit) && reals_within({d->value, d->length1, d->length2, d->length3, d->place.size,
                                                  d->place.angle, d->place.pos.x, d->place.pos.y}, limit);
    }
    case TCONLINE: {
        const zconline* c = item_as_conline(item);
        return reals_within({c->point.x, c->point.y, c->vector.x, c->vector.y}, limit);
    }
    case TMASK: {
        const zmaskitem* m = item_as_mask(item);
        return reals_within({m->origin.x, m->origin.y, m->direction.x, m->direction.y, m->length1, m->length2}, limit);
    }
    case TBEZIER: {
        const zbezier* b = item_as_bezier(item);
        const zcoord_tag p[4] = {b->start, b->control1, b->control2, b->end};
        return points_within(p, 4, limit);
    }
    case TIMAGE: {
        const zimageitem* im = item_as_image(item);
        return xform_within(im->placement, limit) && points_within(im->corners, 4, limit);
    }
    // Kinds without a case pass, TNULL among them, so the closing null items of a stream do not
    // make its list fail.
    default: return true;
    }
}

// With the largest finite float as the limit, only an infinity or a NaN can fail.
bool item_geometry_finite(const zitem* item)
{
    return item_geometry_within(item, std::numeric_limits<float>::max());
}

// Follows the links to the first item that fails. An empty list passes, and the contents of a
// section are tested too, since they stand in the same chain.
bool itemlist_geometry_within(const zitem* list, float limit)
{
    for (const zitem* it = list; it != nullptr; it = it->link)
        if (!item_geometry_within(it, limit))
            return false;
    return true;
}

bool itemlist_geometry_finite(const zitem* list)
{
    return itemlist_geometry_within(list, std::numeric_limits<float>::max());
}
