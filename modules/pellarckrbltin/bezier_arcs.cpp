// "bezierarcs": the eight numbers of a cubic rounded to four decimals into a
// bezier item, replaced by the kernel's lines and arcs, and each piece given
// back as ["L", sx, sy, ex, ey, nil, nil, nil] or
// ["A", sx, sy, ex, ey, cx, cy, 1 clockwise / -1 otherwise], printed as it goes.

#include "modules/pellarckrbltin/bezier_arcs.h"

#include <cstdio>

#include "KVDLib/kvdlib.h"
#include "modules/pellarckrbltin/ckr_values.h"

using namespace KVDLib;

namespace {

constexpr int bezier_args = 8;
constexpr int piece_size = 8;

// An argument as a number: an integer or a real; false for anything else.
bool number_of(zvlobj w, double* out)
{
    if (zvl_is_int(w)) {
        *out = static_cast<double>(zvl_int(w));
        return true;
    }
    if (w == 0 || w == zbltin_bad_args || zvl_type(w) != ZVL_REAL)
        return false;
    *out = zvl_real(w);
    return true;
}

}  // namespace

zvlobj ckr_bezierarcs(std::int32_t argc, zvlobj* argp)
{
    if (argc != bezier_args)
        return zbltin_bad_args;
    float v[bezier_args];
    for (int k = 1; k <= bezier_args; ++k) {
        double d = 0;
        if (!number_of(zvl_arg(argp, k), &d) || !ckr_round4(d, &v[k - 1]))
            return zbltin_bad_args;
    }
    zitem* list = NewItem(TBEZIER);
    if (list == nullptr)
        return zbltin_bad_args;
    auto* b = static_cast<zbezier*>(list);
    b->start = zcoord_tag{v[0], v[1]};
    b->end = zcoord_tag{v[2], v[3]};
    b->control1 = zcoord_tag{v[4], v[5]};
    b->control2 = zcoord_tag{v[6], v[7]};
    ConvertBeziersToArcs(nullptr, &list);

    int n = 0;
    for (zitem* it = list; it != nullptr; it = it->link)
        if (it->kind == TLINE)
            ++n;
    const zvlobj nil = nil_obj();
    const zvlobj result = arr_obj(n, nil);
    zvlobj* slots = zvl_array_elements(result);
    int i = 0;
    for (zitem* it = list; it != nullptr; it = it->link) {
        if (it->kind != TLINE)
            continue;
        const zgeomline_tag& g = static_cast<const zlineitem*>(it)->seg;
        const zvlobj piece = arr_obj(piece_size, nil);
        zvlobj* e = zvl_array_elements(piece);
        const double sx = g.start.x, sy = g.start.y, ex = g.end.x, ey = g.end.y;
        e[1] = flt_obj(sx);
        e[2] = flt_obj(sy);
        e[3] = flt_obj(ex);
        e[4] = flt_obj(ey);
        if (g.radius < 0) {
            e[0] = cstr_obj(1, "L");
            std::printf("L,%.6f,%.6f,%.6f,%.6f,0,0\n", sx, sy, ex, ey);
        } else {
            // A radius of 0 counts as an arc.
            const double cx = g.centre.x, cy = g.centre.y;
            const int clockwise = g.sweep < 0 ? 1 : -1;
            e[0] = cstr_obj(1, "A");
            e[5] = flt_obj(cx);
            e[6] = flt_obj(cy);
            e[7] = zvl_int_obj(clockwise);
            std::printf("A,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%d,0,0\n", sx, sy, ex, ey, cx, cy, clockwise);
        }
        slots[i++] = piece;
    }
    DeleteItemList(&list);
    return result;
}
