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

// One printed line of a piece: its letter, the coordinates as "%.6f" writes
// them, then the tail (",0,0\n" or the arc's direction and it).
class piece_line {
public:
    explicit piece_line(char letter)
    {
        text_[0] = letter;
        length_ = 1;
    }
    void number(double v)
    {
        text_[length_++] = ',';
        length_ += ckr_fixed6(v, text_ + length_);
    }
    void tail(const char* t)
    {
        while (*t != '\0')
            text_[length_++] = *t++;
    }
    void print() const { std::fwrite(text_, 1, static_cast<std::size_t>(length_), stdout); }

private:
    // Six coordinates at most, and a tail of at most 7 bytes.
    char text_[1 + 6 * (1 + ckr_fixed6_room) + 8];
    int length_ = 0;
};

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
        // Printed as "L,%.6f,%.6f,%.6f,%.6f,0,0" or "A,%.6f,...,%.6f,%d,0,0".
        const bool line = g.radius < 0;
        piece_line text(line ? 'L' : 'A');
        for (double v : {sx, sy, ex, ey})
            text.number(v);
        if (line) {
            e[0] = cstr_obj(1, "L");
            text.tail(",0,0\n");
        } else {
            // A radius of 0 counts as an arc.
            const double cx = g.centre.x, cy = g.centre.y;
            const int clockwise = g.sweep < 0 ? 1 : -1;
            e[0] = cstr_obj(1, "A");
            e[5] = flt_obj(cx);
            e[6] = flt_obj(cy);
            e[7] = zvl_int_obj(clockwise);
            text.number(cx);
            text.number(cy);
            text.tail(clockwise > 0 ? ",1,0,0\n" : ",-1,0,0\n");
        }
        text.print();
        slots[i++] = piece;
    }
    DeleteItemList(&list);
    return result;
}
