// Unit kinds of expression nodes for the conversion of expression texts
// between metric and inch documents, and the tracker of the unit factors.

#include "kernel/builtins/unit_analysis.h"

#include <cmath>

#include "kernel/lang/expr_compiler.h"

namespace {

// Builtins whose result is a length.
constexpr int LENGTH_BUILTINS[] = {4, 13, 90, 100, 104, 117, 146, 152, 171, 197, 209, 238, 245, 246,
                                   252, 265, 292, 293};
constexpr float FACTOR_TOL = 1e-4f;

bool length_builtin(int kind)
{
    for (int k : LENGTH_BUILTINS)
        if (k == kind)
            return true;
    return false;
}

}  // namespace

int expr_node_unit_kind(const expr_node* node)
{
    if (node == nullptr)
        return 2;
    const int kind = node->kind;
    if (kind == EK_NUMVAR)
        return 0;
    if (kind == EK_SYSVALUE) {
        const int number = node->value.ival;
        return number <= 7 || (number >= 103 && number <= 137) ? 4 : 6;
    }
    if (length_builtin(kind))
        return 4;
    if (kind >= 328 && kind <= 331)
        return 2;
    if (node->count <= 0)
        return 2;
    bool l = false;
    bool p = false;
    bool f = false;
    for (int i = 0; i < node->count && i < EXPR_LINKS; ++i) {
        const int k = expr_node_unit_kind(node->link[i]);
        if (k == 6)
            return 6;
        if (k > 6)
            continue;
        if (k == 0 || k == 1 || k == 5)
            l = true;
        if (k == 2 || k == 3 || k == 5)
            p = true;
        if (k == 3 || k == 4)
            f = true;
    }
    if (l && p)
        return 5;
    if (l)
        return 1;
    if (f && p)
        return 3;
    if (f)
        return 4;
    return 2;
}

void unit_factor_track(zunitfactortrack* track, float value, const expr_node* node)
{
    if (track->state == 0) {
        track->state = 1;
        track->value = value;
        track->first = node;
        return;
    }
    if (std::fabs(value - track->value) > FACTOR_TOL && !track->changed) {
        track->changed = 1;
        track->second = node;
    }
}
