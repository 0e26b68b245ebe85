// Small geometric and record operations of the layout code.

#include "kernel/layout/layout_geometry.h"

#include <cmath>
#include <cstring>

#include "kernel/layout/layout_record.h"
#include "kernel/model/item.h"
#include "kernel/model/textchain.h"

void arcs_to_chords(float e, zitem** list)
{
    for (zitem* it = list ? *list : nullptr; it; it = it->link) {
        if (it->kind != TLINE) continue;
        zgeomline_tag& s = item_as_line(it)->seg;
        if (s.radius <= 0.0f) continue;
        double r = s.radius;
        double x = 1.0 - e / r;
        int n = 1;
        if (x > 0.0) n = static_cast<int>(std::fabs(s.sweep) / (2.0 * std::acos(x)) + 0.95);
        if (n < 1) n = 1;
        zcoord_tag centre = s.centre;
        zcoord_tag end = s.end;
        double step = static_cast<double>(s.sweep) / n;
        double vx = s.start.x - centre.x;
        double vy = s.start.y - centre.y;
        s.radius = -1.0f;
        s.sweep = 0.0f;
        zitem* cur = it;
        for (int k = 1; k < n; ++k) {
            double c = std::cos(step * k);
            double sn = std::sin(step * k);
            zcoord_tag p{static_cast<float>(centre.x + vx * c - vy * sn), static_cast<float>(centre.y + vx * sn + vy * c)};
            zgeomline_tag& cs = item_as_line(cur)->seg;
            cs.end = p;
            cs.length = std::hypot(cs.end.x - cs.start.x, cs.end.y - cs.start.y);
            zitem* next = item_copy(cur);
            zgeomline_tag& ns = item_as_line(next)->seg;
            ns.start = p;
            next->link = cur->link;
            cur->link = next;
            cur = next;
        }
        zgeomline_tag& ls = item_as_line(cur)->seg;
        ls.end = end;
        ls.length = std::hypot(ls.end.x - ls.start.x, ls.end.y - ls.start.y);
        it = cur;
    }
}

void costcentre_copy(const zcostcentre* src, zcostcentre* dst)
{
    dst->type = src->type;
    dst->used = src->used;
    std::memcpy(dst->name, src->name, COSTCENTRE_NAME_LEN);
    std::memcpy(dst->short_name, src->short_name, COSTCENTRE_SHORT_LEN);
    textblk_free(&dst->description);
    dst->description = textblk_copy(src->description);
    dst->sub_index = 0;
    dst->value = src->short_name[0] ? src->value : 0.0f;
    for (int r = 0; r < COSTCENTRE_RATES; ++r) {
        textblk_free(&dst->rates[r].text);
        dst->rates[r].text = textblk_copy(src->rates[r].text);
        dst->rates[r].value = src->rates[r].value;
        dst->rates[r].run_dependent = src->rates[r].run_dependent;
    }
}

