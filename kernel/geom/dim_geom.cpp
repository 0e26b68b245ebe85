// The direction of a dimension's line by its kind, and the justification
// code of its text from the text's angle against that line.

#include "kernel/geom/dim_geom.h"

#include <cmath>

#include "kernel/core/item.h"
#include "kernel/geom/point.h"

void dim_line_dir(const zdimitem* d, zcoord_tag* out)
{
    float dist;
    switch (d->dim_kind) {
    case TDISTANCE:
        point_unit_dir(&d->p1, &d->p2, out, &dist);
        if (dist < geom_tol) {
            zcoord_tag e;
            point_unit_dir(&d->p3, &d->p1, &e, &dist);
            *out = zcoord_tag{-e.y, e.x};
        }
        break;
    case TANGLE: {
        zcoord_tag u, v;
        point_unit_dir(&d->p1, &d->p3, &u, &dist);
        point_unit_dir(&d->p2, &d->p4, &v, &dist);
        zcoord_tag b{u.x + v.x, u.y + v.y};
        zcoord_tag n;
        zcoord_tag origin{0.0f, 0.0f};
        point_unit_dir(&origin, &b, &n, &dist);
        *out = zcoord_tag{n.y, -n.x};
        break;
    }
    default:
        // From the centre to the arc point, or the reverse when the first
        // extension point is the centre.
        if (point_same(&d->p3, &d->p4))
            point_unit_dir(&d->p2, &d->p4, out, &dist);
        else
            point_unit_dir(&d->p4, &d->p2, out, &dist);
        break;
    }
}

namespace {

// Two values on two lines: unit types 3 and 4, and their labelled forms 7
// and 8.
bool dual_units(int unit_type)
{
    const int base = unit_type > 4 ? unit_type - 4 : unit_type;
    return base == 3 || base == 4;
}

}  // namespace

int dim_text_justify(const zdimitem* d)
{
    if (d->postype == 0)
        return 4;
    const float s5 = 0.08715574f, c5 = 0.9961947f;
    float t = d->place.angle;
    zcoord_tag tv{std::cos(t), std::sin(t)};
    zcoord_tag l;
    dim_line_dir(d, &l);
    float a = vec_dot(tv, l);
    float b = tv.x * l.y - tv.y * l.x;
    if (a < -s5 || (a < s5 && b < 0.0f))
        b = -b;
    int code;
    if (b < -c5)
        code = 3;
    else if (b < -s5)
        code = 6;
    else if (b < s5)
        code = (dual_units(d->unit_type) && d->postype != 2) ? 4 : 7;
    else if (b < c5)
        code = 8;
    else
        code = 5;
    if (d->postype == 2) {
        zcoord_tag n{-std::sin(t), std::cos(t)};
        float cu = static_cast<float>(code % 3 - 1), cv = static_cast<float>(1 - code / 3);
        zcoord_tag v{cu * tv.x + cv * n.x, cu * tv.y + cv * n.y};
        zcoord_tag w{d->p2.x - d->p4.x, d->p2.y - d->p4.y};
        if (vec_dot(w, v) > 0.0f)
            code = 8 - code;
    }
    return code;
}
