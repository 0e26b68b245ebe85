// Crease ends of the output: the free ends of long creases found against
// their neighbours in the list and against crossing rules near the joint
// (through a temporary item tree), and given an end bridge.

#include "kernel/output/crease_ends.h"

#include <vector>

#include "kernel/contour/chain_edit.h"
#include "kernel/geom/intersect.h"
#include "kernel/core/geom_types.h"
#include "kernel/core/item.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/item_tree.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/rule_type_class.h"

namespace {

// How far from a joint a crossing rule keeps the joint open.
constexpr float crossing_reach = 2.0f;

bool is_crease(int16_t code)
{
    return code == 2 || code == 5 || code == 223;
}

// Lines of positive code other than a and b whose box reaches the box.
void lines_near(const zitemtree* node, const zsize_tag& box, const zitem* a, const zitem* b,
                std::vector<const zitem*>* out)
{
    if (node == nullptr || node->extent.xmin > box.xmax || node->extent.xmax < box.xmin ||
        node->extent.ymin > box.ymax || node->extent.ymax < box.ymin)
        return;
    if (node->kind == TREE_LEAF) {
        const zitem* it = node->item;
        if (it != nullptr && it != a && it != b && it->kind == TLINE && it->type > 0)
            out->push_back(it);
        return;
    }
    lines_near(node->left, box, a, b, out);
    lines_near(node->right, box, a, b, out);
}

// Whether the crease runs on through the joint of first (ending there) and
// second (starting there).
bool joint_closed(const zitemtree* tree, const zitem* first, const zitem* second)
{
    if (first == nullptr || second == nullptr || first->kind != TLINE || second->kind != TLINE ||
        first->type != second->type)
        return false;
    const zgeomline_tag* fs = &item_as_line(first)->seg;
    const zgeomline_tag* ss = &item_as_line(second)->seg;
    if (fs->length < geom_tol || ss->length < geom_tol || !point_same(&fs->end, &ss->start))
        return false;
    zcoord_tag foot;
    float along = 0.0f, offset = 0.0f;
    seg_project_point(ss, &fs->start, &foot, &along, &offset);
    if (!(offset <= geom_tol && offset >= -geom_tol))
        return false;
    const zsize_tag box{ss->start.x - crossing_reach, ss->start.x + crossing_reach, ss->start.y - crossing_reach,
                        ss->start.y + crossing_reach};
    std::vector<const zitem*> near;
    lines_near(tree, box, first, second, &near);
    for (const zitem* other : near) {
        int16_t count = 0;
        zcoord_tag p1, p2;
        seg_intersect_tol(fs, &item_as_line(other)->seg, crossing_reach, &count, &p1, &p2);
        if (count > 0)
            return false;
    }
    return true;
}

// Puts the end bridges on the line: at the start in front of its bridges, at
// the end behind them.
void end_bridges_set(zitem* line, bool at_start, bool at_end, float length)
{
    static zbridgework w;
    bridge_pattern_of_item(line, &w);
    const float len = item_as_line(line)->seg.length;
    const bool bridged = w.kind >= 1 && w.kind <= 3 && w.count > 0;
    float width = length;
    if (bridged) {
        bridge_pattern_distribute(len, &w);
        width = w.width;
    } else {
        w.kind = 3;
        w.count = 0;
        w.width = width;
    }
    const int room = bridge_max - w.count;
    if (room < (at_start ? 1 : 0) + (at_end ? 1 : 0))
        return;
    const float from_end = length < width ? length - width / 2.0f : width / 2.0f;
    if (!w.per_width)
        for (int i = 0; i < w.count; ++i)
            w.widths[i] = w.width;
    if (at_start) {
        for (int i = w.count; i > 0; --i) {
            w.pos[i] = w.pos[i - 1];
            w.widths[i] = w.widths[i - 1];
        }
        w.pos[0] = from_end;
        w.widths[0] = width;
        ++w.count;
    }
    if (at_end) {
        w.pos[w.count] = len - from_end;
        w.widths[w.count] = width;
        ++w.count;
    }
    w.kind = 3;
    bridge_pattern_intern(&w, line);
}

}  // namespace

void crease_ends_open(zdoc_tag* doc, zitem* items, float length, float threshold)
{
    if (items == nullptr)
        return;
    zitemtree* tree = nullptr;
    chain_to_temp_tree(items, &tree);
    struct open_ends {
        zitem* line;
        bool start;
        bool end;
    };
    std::vector<open_ends> found;
    zitem* prev = nullptr;
    for (zitem* it = items; it != nullptr; prev = it, it = it->link) {
        if (it->kind != TLINE || item_as_line(it)->seg.length <= threshold || !is_crease(ruletype_plain_code(doc, it)))
            continue;
        const bool start = !joint_closed(tree, prev, it);
        const bool end = !joint_closed(tree, it, it->link);
        if (start || end)
            found.push_back({it, start, end});
    }
    for (const open_ends& o : found)
        end_bridges_set(o.line, o.start, o.end, length);
    itemtree_free_nodes(&tree);
}
