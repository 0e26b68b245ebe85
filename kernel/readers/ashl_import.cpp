// ASHL drawing import: the drive over the models and layers of a drawing,
// the mapping of its objects into sections and items, the bridges of its
// lines, the overlays and U subsections that receive them, and the fold
// variables of a fold-up model. Texts, balloons, tolerance frames, hatches
// and ellipses are mapped in ashl_annotations, dimensions in ashl_dimensions.

#include "kernel/readers/ashl_import.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/file_numbers.h"
#include "kernel/core/import_skips.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/files/doc_skeleton.h"
#include "kernel/files/open_file.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/layout/overlays.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/line_queries.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/readers/ashl_annotations.h"
#include "kernel/readers/ashl_container.h"
#include "kernel/readers/ashl_dimensions.h"
#include "kernel/readers/ashl_document.h"
#include "kernel/readers/ashl_objects.h"
#include "kernel/readers/ashl_queries.h"
#include "kernel/ruletypes/types_group.h"

// Turns a drawing into a fresh section tree of the target document. ashl_import loads the tuning
// through the hooks, reads the drawing, replaces the tree, then runs the main model, the other
// models and the fold-up pass in that order. For an object, next_target hands out a section and
// line, and ashl_object_map makes items or subsections there, calling itself for groups and
// splines. The fold-up pass must come last, because it recognises fold lines by comparing them
// with lines already in the tree. The hooks are shared state and start empty; without a load hook
// no import starts.
zashltuninghooks ashl_tuning_hooks{};

namespace {

// Item lines are stored as int16_t. With steps of 100 the counter may run one step past this
// limit, to 29600, which still fits.
constexpr int LINE_TOP = 29500;        // last item line of a U subsection or group chunk
constexpr int GROUP_CHUNK = 29401;     // members of one chunk: lines 100 to 29500
constexpr float POINT_TOL = 0.005f;

// Writes exactly six characters and no terminator, so code needs room for at least six bytes and
// every text passed in must be six long, padded with blanks if need be.
void code_put(char* code, const char* six)
{
    if (code != nullptr)
        std::memcpy(code, six, 6);
}

zcoord_tag scaled(const double* p, double mm)
{
    return zcoord_tag{static_cast<float>(p[0] * mm), static_cast<float>(p[1] * mm)};
}

// Name of a numbered section: prefix and number, the remaining bytes free.
std::string numbered(const char* prefix, int n)
{
    char name[24];
    std::snprintf(name, sizeof name, "%s%d", prefix, n);
    return name;
}

// The node is hung into the parent before its class is set, as the class lives in the header,
// which is tested for null first.
zitemtree* section_new_in(zitemtree* parent, const std::string& name, int line, int cls)
{
    zitemtree* node = itemtree_node_new();
    section_name_insert(node, name.c_str(), line, parent);
    if (node->header != nullptr)
        node->header->sclass = static_cast<int16_t>(cls);
    return node;
}

// Takes over the item: a refused one is freed and counted here, and otherwise whatever the
// insertion leaves in the pointer is freed. Callers must not use the item afterwards. Null is
// accepted, so the result of a mapping function can be passed on unchecked.
void item_insert(zdoc_tag* doc, zitem* it, zitemtree* section, int line)
{
    if (it == nullptr)
        return;
    // Double points that do not fit a float come in as infinities: such an
    // object is passed over and counted.
    if (!itemlist_geometry_finite(it)) {
        itemlist_free(&it);
        file_values_refused_note();
        return;
    }
    it->line = static_cast<int16_t>(line);
    itemtree_insert_item(doc, &it, section);
    item_free(&it);
}

// A named section's head (up to its first blank) for fold identifications.
std::string section_head_name(const zitemtree* node)
{
    std::string out;
    if (node == nullptr || node->header == nullptr)
        return out;
    for (int i = 0; i < SECTION_NAME_LEN && node->header->name[i] != ' ' && node->header->name[i] != '\0'; ++i)
        out += node->header->name[i];
    return out;
}

// Accepts U, one or more digits, then blanks up to the full name length. "U12" padded with blanks
// gives 12, while "U", "U1A" and "U10000" are refused. The number is written only on success.
bool is_u_name(const zitemtree* node, int* number)
{
    if (node->header == nullptr || node->header->name[0] != 'U')
        return false;
    int n = 0, i = 1;
    for (; i < SECTION_NAME_LEN && node->header->name[i] >= '0' && node->header->name[i] <= '9'; ++i)
        n = n * 10 + (node->header->name[i] - '0');
    // An index still at 1 means that no digit followed the U.
    if (i == 1 || n > 9999)
        return false;
    for (; i < SECTION_NAME_LEN; ++i)
        if (node->header->name[i] != ' ')
            return false;
    *number = n;
    return true;
}

}  // namespace

// The defaults are set before the hook is called, so a hook that recognises nothing can leave them
// as they are. Without a hook or without tuning, each object gets type 1, pointage 2 and subtype
// 0.
void ashl_line_type(const zashltuning* t, const vtlObject* object, int16_t* type, int16_t* pointage,
                    uint8_t* subtype)
{
    *type = 1;
    *pointage = 2;
    *subtype = 0;
    if (ashl_tuning_hooks.line_type != nullptr && t != nullptr)
        ashl_tuning_hooks.line_type(t, object, type, pointage, subtype);
}

// ---- Bridges

bool ashl_bridge_parse(const vtlObject* object, double mm, float length, zashlbridges* out)
{
    // Two notations are understood. "!count;width" gives a pattern of kind 1 with a count and a
    // width only: "!3;0.5" in a drawing in inches gives three bridges of 12.7 mm. The other is a
    // list of letter, position and width separated by semicolons, which gives kind 3 with explicit
    // positions. False means that no usable bridge was found.
    char text[513];
    text[0] = '\0';
    vtlAttrBridge(object, text, sizeof text);
    if (text[0] == '!') {
        int count = 0;
        double width = 0.0;
        const char* rest = nullptr;
        if (text_to_int(text + 1, &rest, &count) && std::sscanf(rest, " ;%lf", &width) == 1 && count > 0 &&
            width > 0.0 && real_in_file_range(width)) {
            out->kind = 1;
            // The count is cut to bridge_max because ashl_item_bridges copies that many entries of
            // the position array.
            out->count = count > bridge_max ? bridge_max : count;
            out->width = static_cast<float>(width * mm);
            return true;
        }
        return false;
    }
    const char lead = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    // The list notation has to begin with one of its letters; any other attribute text is refused
    // before it is split.
    if (lead != 'C' && lead != 'L' && lead != 'R' && lead != 'D')
        return false;
    std::vector<std::string> tokens;
    for (const char* p = text;;) {
        const char* e = std::strchr(p, ';');
        tokens.emplace_back(p, e != nullptr ? static_cast<size_t>(e - p) : std::strlen(p));
        if (e == nullptr)
            break;
        p = e + 1;
    }
    auto number = [](const std::string& s, double* v) {
        char* end = nullptr;
        *v = std::strtod(s.c_str(), &end);
        // Text without a leading number leaves end at the start of the string; infinities and NaN
        // are refused as well.
        return end != s.c_str() && std::isfinite(*v);
    };
    bool accepted = false;
    for (size_t i = 0; i < tokens.size();) {
        const std::string& tok = tokens[i];
        const char c = tok.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(tok[0])));
        if (c != 'C' && c != 'L' && c != 'R' && c != 'D') {
            ++i;
            continue;
        }
        double pos = 0.0, width = 0.0;
        // The position is a fraction of the line's length, from 0 to 1 inclusive. The test on the
        // number of tokens comes first, so a list cut short is not read past its end.
        const bool ok = i + 2 < tokens.size() && number(tokens[i + 1], &pos) && number(tokens[i + 2], &width) &&
                        pos >= 0.0 && pos <= 1.0 && width * mm > 0.0;
        if (!ok) {
            // A bad triple costs only its letter token, so the search can pick up again inside it:
            // in "C;x;C;0.5;2" the first C fails, x is passed over and the second C is accepted.
            ++i;
            continue;
        }
        i += 3;
        if (out->kind != 3 || out->count == 0) {
            out->kind = 3;
            out->width = static_cast<float>(width * mm);
        }
        const float w = out->width;
        const float at = static_cast<float>(pos) * length;
        // D stands for a pair of bridges, one half a width before the point and one half a width
        // after it, the second moved on by POINT_TOL. L and R each give one side of such a pair,
        // without that shift, and C the point itself.
        if (c == 'D') {
            if (out->count < bridge_max)
                out->pos[out->count++] = at - w / 2.0f;
            if (out->count < bridge_max)
                out->pos[out->count++] = at + w / 2.0f + POINT_TOL;
        } else if (out->count < bridge_max) {
            out->pos[out->count++] = c == 'L' ? at - w / 2.0f : (c == 'R' ? at + w / 2.0f : at);
        }
        accepted = true;
    }
    return accepted;
}

// The item's segment must be filled in first, since relative positions are multiplied by its
// length. Items other than lines are left alone.
void ashl_item_bridges(const vtlObject* object, double mm, zitem* item)
{
    if (item == nullptr || item->kind != TLINE)
        return;
    zashlbridges parsed;
    if (!ashl_bridge_parse(object, mm, item_as_line(item)->seg.length, &parsed))
        return;
    // Starts from the pattern the item already has, so that fields not set below keep their
    // values.
    zbridgework work;
    bridge_pattern_of_item(item, &work);
    work.kind = static_cast<int16_t>(parsed.kind);
    work.count = static_cast<int16_t>(parsed.count);
    work.width = parsed.width;
    for (int i = 0; i < parsed.count; ++i)
        work.pos[i] = parsed.pos[i];
    item_bridge_pattern_set(&work, item);
}

// A pattern of another kind is replaced by an empty one of kind 3 with this width. If the item
// already has kind 3, its width stays and the width argument is not used. A full pattern takes no
// more positions.
void item_bridge_add(zitem* item, float position, float width)
{
    if (item == nullptr || item->kind != TLINE)
        return;
    zbridgework work;
    bridge_pattern_of_item(item, &work);
    if (work.kind != 3) {
        work.kind = 3;
        work.count = 0;
        work.width = width;
    }
    if (work.count >= bridge_max)
        return;
    work.pos[work.count++] = position;
    item_bridge_pattern_set(&work, item);
}

// Places bridges given by their centre along the whole chain onto the single lines, and splits one
// that crosses a joint. With two lines of 10 and a bridge of width 2 centred at 9.5, the start is
// 8.5. The first line gets a centre of 9.25 with width 1.5, and the remaining 0.5 is queued with
// its centre at 10.255, which falls 0.255 into the second line.
void chain_bridges_spread(zitem* chain, int count, const float* positions, const float* widths)
{
    struct pending {
        float centre, width;
    };
    std::vector<pending> todo;
    for (int i = 0; i < count && i < bridge_max; ++i)
        todo.push_back({positions[i], widths[i]});
    // Loops by index because the body can append to the vector, which would invalidate iterators.
    // Appended remainders are handled in the same loop, so a bridge can run over more than two
    // lines.
    for (size_t k = 0; k < todo.size(); ++k) {
        const float w = todo[k].width;
        const float start = todo[k].centre - w / 2.0f;
        // A bridge that begins at or before the start of the chain is left out. Written as a
        // negation, the test also drops a NaN.
        if (!(start > 0.0f))
            continue;
        float at = 0.0f;
        for (zitem* it = chain; it != nullptr; it = it->link) {
            // Items that are not lines count as length zero, so the search passes over them and
            // they never receive a bridge.
            const float len = it->kind == TLINE ? item_as_line(it)->seg.length : 0.0f;
            if (start >= at + len) {
                at += len;
                continue;
            }
            const float local = start - at;
            if (local + w <= len) {
                item_bridge_add(it, local + w / 2.0f, w);
            } else {
                const float inside = len - local;
                item_bridge_add(it, local + inside / 2.0f, inside);
                const float rest = w - inside;
                // The queue is held below bridge_max entries, so a remainder beyond that is
                // dropped. POINT_TOL puts the remainder's start clearly past the joint, where
                // rounding could otherwise match it to the line just handled.
                if (todo.size() < static_cast<size_t>(bridge_max))
                    todo.push_back({at + len + rest / 2.0f + POINT_TOL, rest});
            }
            break;
        }
    }
}

// ---- Curves

zitem* ashl_curve_item(const zashltuning* t, vtlObject* object, int line, double mm, bool allow_conline)
{
    // Makes one unlinked item that the caller owns, or null when the object is not a line, arc or
    // Bezier curve. The result is an arrow for a line with an arrowhead, a construction line for
    // type 34 if allowed, and otherwise a line item, so callers that need a certain kind must test
    // it.
    if (object == nullptr)
        return nullptr;
    const int id = object->type;
    int16_t type, pointage;
    uint8_t subtype;
    zitem* it = nullptr;
    if (id == VTL_BEZIER) {
        ashl_line_type(t, object, &type, &pointage, &subtype);
        const vtlBezier* b = static_cast<const vtlBezier*>(object);
        item_new(&it, TBEZIER);
        zbezier* z = item_as_bezier(it);
        z->start = scaled(b->bz0, mm);
        z->control1 = scaled(b->bz1, mm);
        z->control2 = scaled(b->bz2, mm);
        z->end = scaled(b->bz3, mm);
        it->type = type;
        it->pointage = pointage;
        it->subtype = subtype;
        it->line = static_cast<int16_t>(line);
        return it;
    }
    const bool is_line = id == VTL_LINE || id == VTL_BRLINE;
    const bool is_arc = id == VTL_ARC || id == VTL_ARCTAN || id == VTL_ARCCTR || id == VTL_ARC3PT || id == VTL_BRARC;
    if (!is_line && !is_arc)
        return nullptr;
    ashl_line_type(t, object, &type, &pointage, &subtype);
    zgeomline_tag seg{};
    if (is_line) {
        const vtlLine* l = static_cast<const vtlLine*>(object);
        seg.start = scaled(l->start, mm);
        seg.end = scaled(l->end, mm);
        seg.length = static_cast<float>(vtlDistance(2, l->start, l->end) * mm);
        // A radius of -1 marks a straight segment; fold_walk relies on the sign to tell lines from
        // arcs.
        seg.radius = -1.0f;
        seg.sweep = 0.0f;
        if (l->arrowStart != 0 || l->arrowEnd != 0) {
            item_new(&it, TARROW);
            zarrowitem* a = item_as_arrow(it);
            // The arrow item points towards its end. With an arrowhead at the line's end the
            // direction is kept; with one only at the start, the two points are swapped. A line
            // with heads at both ends becomes a single arrow towards its end.
            a->start = l->arrowEnd != 0 ? seg.start : seg.end;
            a->end = l->arrowEnd != 0 ? seg.end : seg.start;
            a->head_size = static_cast<float>(l->arrowSize * 0.72 * mm);
            a->size2 = a->head_size / 12.0f;
            // The second size is a twelfth of the head size, so a head of 7.2 gives 0.6. A result
            // under POINT_TOL is replaced by 0.25 so that it does not vanish.
            if (a->size2 < POINT_TOL)
                a->size2 = 0.25f;
            a->sweep = 0.0f;
            a->flags = l->arrowKind == 0 ? 10 : l->arrowKind == 1 ? 11 : l->arrowKind == 2 ? 7 : 0;
            it->type = 20;
            it->line = static_cast<int16_t>(line);
            return it;
        }
    } else {
        vtlArc* a = static_cast<vtlArc*>(object);
        seg.start = scaled(a->start, mm);
        seg.end = scaled(a->end, mm);
        seg.centre = scaled(a->center, mm);
        bool straight = false;
        if (id == VTL_ARC3PT) {
            const zcoord_tag third = scaled(a->third, mm);
            // Three equal points define no circle. The centre is set to that point, in the
            // drawing's own arc too, because vtlArcRadius and vtlArcSweep below work on the arc
            // and not on seg.
            if (point_same(&seg.start, &seg.end) && point_same(&seg.start, &third)) {
                vtlCopy(4, a->start, a->center);
                seg.centre = seg.start;
            }
            // Nearly collinear points give an enormous radius, for which sweep and length lose
            // their meaning; such an arc is stored as the straight line between its ends.
            if (vtlArcRadius(a) > 1e10) {
                seg.length = static_cast<float>(vtlDistance(2, a->start, a->end) * mm);
                seg.radius = -1.0f;
                seg.sweep = 0.0f;
                straight = true;
            }
        }
        if (!straight) {
            // For a full circle the end is made equal to the start, so that the item closes
            // exactly.
            if (a->fullCircle != 0)
                seg.end = seg.start;
            seg.radius = static_cast<float>(vtlArcRadius(a) * mm);
            double sweep = vtlDegToRad(vtlArcSweep(a));
            double rel[4], cross[4];
            vtlSub(3, a->start, a->center, rel);
            vtlCross3(rel, a->yAxis, cross);
            // The sweep takes its sign from the side the arc's y axis lies on. With the start at
            // (1,0) from the centre, a y axis of (0,1) gives a cross product with z = 1 and a
            // positive sweep; (0,-1) gives z = -1 and a negative one. Length uses the absolute
            // value: radius 10 over 90 degrees gives about 15.708.
            if (cross[2] < 0.0)
                sweep = -sweep;
            seg.sweep = static_cast<float>(sweep);
            seg.length = static_cast<float>(std::fabs(sweep * seg.radius));
        }
    }
    // Without allow_conline the object falls through and becomes an ordinary line item that still
    // carries type 34.
    if (type == 34 && allow_conline) {
        item_new(&it, TCONLINE);
        seg_to_conline(&seg, item_as_conline(it));
        it->type = 34;
        it->line = static_cast<int16_t>(line);
        return it;
    }
    item_new(&it, TLINE);
    zlineitem* li = item_as_line(it);
    li->seg = seg;
    it->type = type;
    it->pointage = pointage;
    it->subtype = subtype;
    it->line = static_cast<int16_t>(line);
    // Comes after the segment and the type are set, as the bridge positions depend on the finished
    // length.
    ashl_item_bridges(object, mm, it);
    return it;
}

// Decides which objects of the main model go to the dimension overlay. Lines with an arrowhead
// count, in agreement with ashl_curve_item, which turns them into arrows. The first test relies on
// the dimension types having consecutive numbers.
bool ashl_is_annotation(const vtlObject* object)
{
    if (object == nullptr)
        return false;
    const int id = object->type;
    if ((id >= VTL_DIMEN && id <= VTL_DIADIMEN) || id == VTL_BALLOON || id == VTL_GDT)
        return true;
    if (id == VTL_LINE || id == VTL_BRLINE) {
        const vtlLine* l = static_cast<const vtlLine*>(object);
        return l->arrowStart != 0 || l->arrowEnd != 0;
    }
    return false;
}

// Asks the line type mapping itself, so the answer agrees with the type ashl_curve_item will
// assign. Bezier curves and groups are not considered, whatever their line type.
bool ashl_is_construction(const zashltuning* t, const vtlObject* object)
{
    if (object == nullptr)
        return false;
    const int id = object->type;
    if (id != VTL_LINE && !(id >= VTL_ARC && id <= VTL_ARC3PT) && id != VTL_BRLINE && id != VTL_BRARC)
        return false;
    int16_t type, pointage;
    uint8_t subtype;
    ashl_line_type(t, object, &type, &pointage, &subtype);
    return type == 34;
}

// ---- Object mapping

namespace {

void group_map(const zashltuning* t, vtlObject* members, zdoc_tag* doc, zitemtree* group, double mm)
{
    int count = 0;
    for (vtlObject* m = members; m != nullptr; m = m->next)
        ++count;
    if (count < GROUP_CHUNK + 100) {
        int16_t step = 100;
        if (count > 0)
            line_step_choose(100, 29900, count, 0, &step);
        msgcode_clear();
        // A step below 1 would put every member on the same line or run backwards.
        if (step < 1)
            step = 1;
        int line = 100;
        for (vtlObject* m = members; m != nullptr; m = m->next, line += step)
            ashl_object_map(t, m, doc, group, line, mm);
        return;
    }
    // Starting one past the limit makes the first member open the first chunk through the same
    // branch as the later ones.
    int k = 0, line = LINE_TOP + 1;
    zitemtree* chunk = nullptr;
    for (vtlObject* m = members; m != nullptr; m = m->next, ++line) {
        if (line > LINE_TOP) {
            ++k;
            chunk = section_new_in(group, numbered("G", k), 100 * k, 1000);
            line = 100;
        }
        ashl_object_map(t, m, doc, chunk, line, mm);
    }
}

}  // namespace

namespace {

// A missing node counts as finite. The walk follows the left and right links and tests the nodes
// that hold an item.
bool tree_geometry_finite(const zitemtree* node)
{
    if (node == nullptr)
        return true;
    if (node->item != nullptr && !item_geometry_finite(node->item))
        return false;
    return tree_geometry_finite(node->left) && tree_geometry_finite(node->right);
}

// False, with the section freed and counted, when an item made for an
// annotation holds a coordinate that is not finite.
bool annotation_finite(zitemtree** s)
{
    if (*s == nullptr || tree_geometry_finite(*s))
        return true;
    itemtree_free(s);
    file_values_refused_note();
    return false;
}

// Puts an annotation's section into the section under its numbered name,
// with its class.
void annotation_insert(zitemtree* s, const char* name, int sclass, int line, zitemtree* section)
{
    if (s == nullptr || !annotation_finite(&s))
        return;
    section_name_insert(s, name, line, section);
    if (s->header != nullptr)
        s->header->sclass = static_cast<int16_t>(sclass);
}

}  // namespace

void ashl_object_map(const zashltuning* t, vtlObject* object, zdoc_tag* doc, zitemtree* section, int line,
                     double mm)
{
    if (object == nullptr || section == nullptr)
        return;
    const int n = line / 100;
    switch (object->type) {
    case VTL_LINE: case VTL_ARC: case VTL_ARCTAN: case VTL_ARCCTR: case VTL_ARC3PT: case VTL_BEZIER:
    case VTL_BRLINE: case VTL_BRARC:
        item_insert(doc, ashl_curve_item(t, object, line, mm, true), section, line);
        break;
    case VTL_ELLIPSE: case VTL_BRELLIPS: {
        zitemtree* s = ashl_ellipse(t, object, mm);
        if (s != nullptr && annotation_finite(&s))
            section_name_insert(s, numbered("EL", n).c_str(), line, section);
        break;
    }
    case VTL_SPLINE: case VTL_BRSPLINE: {
        vtlObject* beziers = vtlSplineToBeziers(static_cast<const vtlSpline*>(object));
        zitemtree* g = section_new_in(section, numbered("G", n), line, 1000);
        char linetype[65];
        linetype[0] = '\0';
        vtlAttrText(object, ".linetype", linetype, sizeof linetype);
        int at = 100;
        for (vtlObject* b = beziers; b != nullptr; b = b->next, at += 100) {
            // The pieces take over the spline's line type before they are mapped, since the
            // mapping looks at each piece by itself. A piece with its own value keeps it.
            if (linetype[0] != '\0' && !vtlAttrHas(b, ".linetype"))
                vtlAttrSet(b, ".linetype", linetype);
            ashl_object_map(t, b, doc, g, at, mm);
        }
        break;
    }
    case VTL_CLUMP: case VTL_PANEL: {
        zitemtree* g = section_new_in(section, numbered("G", n), line, 1000);
        group_map(t, static_cast<vtlGroup*>(object)->members, doc, g, mm);
        break;
    }
    case VTL_HATCH:
        annotation_insert(ashl_hatch(t, object, doc, mm), numbered("HAT", n).c_str(), 903, line, section);
        break;
    case VTL_DIMEN: case VTL_ADIMEN: case VTL_LDIMEN: case VTL_ARCLENDI: case VTL_RDIMEN: case VTL_RADDIMEN:
    case VTL_DIADIMEN:
        item_insert(doc, ashl_dimension(t, object, doc, line, mm), section, line);
        break;
    case VTL_TEXTED:
        item_insert(doc, ashl_text(t, object, doc, line, mm), section, line);
        break;
    case VTL_BALLOON:
        annotation_insert(ashl_balloon(t, object, doc, mm), numbered("LTL", n).c_str(), 906, line, section);
        break;
    case VTL_GDT:
        annotation_insert(ashl_gdt(t, object, doc, mm), numbered("G", n).c_str(), 1000, line, section);
        break;
    default: {
        // Points, fills, walls, instances, pictures and the other kinds have
        // no item: counted by their type's name.
        char kind[IMPORT_SKIP_KIND_MAX];
        vtlTypeName(object->type, kind, sizeof kind);
        import_skip_count(kind[0] != '\0' ? kind : "object of an unknown type");
        break;
    }
    }
}

// ---- Sections and overlays

void section_path_split_head(char* path, char* head)
{
    // Cuts the first name off a path separated by colons: "S:U" gives head "S" and leaves "U".
    // Leading colons are skipped. A path of colons alone gives an empty head and an empty path,
    // which ends the caller's loop. The head needs room for 256 bytes and longer names are cut.
    const char* p = path;
    while (*p == ':')
        ++p;
    const char* e = std::strchr(p, ':');
    size_t n = e != nullptr ? static_cast<size_t>(e - p) : std::strlen(p);
    if (n > 255)
        n = 255;
    std::memcpy(head, p, n);
    head[n] = '\0';
    if (e != nullptr)
        std::memmove(path, e + 1, std::strlen(e + 1) + 1);
    else
        path[0] = '\0';
}

// Walks down the path from start and creates each level that is missing. An empty path returns
// start itself. A positive line is used for every section created; zero or less lets the function
// choose one.
void section_path_ensure(zdoc_tag* doc, zitemtree* start, const char* path, int line, zitemtree** out)
{
    std::string rest(path != nullptr ? path : "");
    std::vector<char> buf(rest.begin(), rest.end());
    buf.push_back('\0');
    std::vector<char> head(buf.size() + 256, '\0');
    zitemtree* node = start;
    while (node != nullptr && buf[0] != '\0') {
        section_path_split_head(buf.data(), head.data());
        if (head[0] == '\0')
            continue;
        zitemtree* child = section_find_child(doc, node, head.data());
        msgcode_clear();
        if (child == nullptr) {
            char padded[SECTION_NAME_LEN + 1];
            std::snprintf(padded, sizeof padded, "%-10.10s", head.data());
            int ln = line;
            if (ln <= 0)
                ln = std::strstr(padded, "U1 ") != nullptr ? 15000 : line_last(node) + 100;
            child = itemtree_node_new();
            section_name_insert(child, head.data(), ln, node);
        }
        node = child;
    }
    *out = node;
}

void overlay_new(zdoc_tag* doc, const char* name, int kind, int* number_out)
{
    // An overlay that could not be added gives 0, the number that next_target takes for the design
    // section.
    const int n = overlay_add(doc, nullptr, name, kind, false);
    msgcode_clear();
    *number_out = n > 0 ? n : 0;
}

bool ashl_target_section(zdoc_tag* doc, int overlay, zashltarget* state)
{
    // Finds where the next object of an overlay goes: the highest numbered U subsection, at the
    // first multiple of 100 after its last line. A last line of 250 gives 300. The sections of the
    // design, overlay 0, are created on demand, while any other overlay must already exist or the
    // result is false.
    zitemtree* base = nullptr;
    if (overlay == 0)
        section_path_ensure(doc, doc->root, "S:U", 0, &base);
    else
        base = section_find_child(doc, doc->root, numbered("O", overlay).c_str());
    msgcode_clear();
    if (base == nullptr)
        return false;
    int top = 0;
    zitemtree* last = nullptr;
    section_entries_each(base, [&](zitemtree* node) {
        int k = 0;
        if (is_u_name(node, &k) && k > top) {
            top = k;
            last = node;
        }
        return true;
    });
    int k = top > 0 ? top : 1;
    int next = 100;
    if (last != nullptr) {
        const int l = line_last(last);
        next = (l / 100 + 1) * 100;
        if (l > LINE_TOP - 1 || next > LINE_TOP) {
            ++k;
            last = nullptr;
            next = 100;
        }
    }
    if (last == nullptr)
        section_path_ensure(doc, base, numbered("U", k).c_str(), 14900 + 100 * k, &last);
    state->section = last;
    state->line = next;
    return last != nullptr;
}

// ---- Folds

float ashl_fold_angle(const vtlObject* object)
{
    // Turns the attribute into the angle in radians left between the faces, 180 degrees minus the
    // last number in the text. "10;45" uses 45 and gives about 2.356. A missing attribute or a
    // result that is not finite gives 90 degrees, while text without any number counts as 0 and
    // gives 180 degrees.
    char text[129];
    text[0] = '\0';
    if (!vtlAttrHas(object, "FoldAngle"))
        return 1.5707964f;
    vtlAttrText(object, "FoldAngle", text, sizeof text);
    const char* last = nullptr;
    for (char* p = std::strtok(text, " ;"); p != nullptr; p = std::strtok(nullptr, " ;"))
        last = p;
    const double v = last != nullptr ? std::atof(last) : 0.0;
    const float angle = static_cast<float>((180.0 - v) * 0.01745329);
    return std::isfinite(angle) ? angle : 1.5707964f;
}

// Appends a fold to the numbered variables. With NFOLDS at 2, it writes A3 and I3$ and then sets
// NFOLDS to 3. fold_find relies on the numbers running from 1 without gaps, so new folds should be
// added only through here.
void fold_add(zdoc_tag* doc, const char* id, float angle)
{
    var_define(doc, "FOLDA.");
    float count = 0.0f;
    if (var_exists(doc, "FOLDA.NFOLDS"))
        var_get_real(doc, "FOLDA.NFOLDS", &count);
    msgcode_clear();
    const int n = static_cast<int>(std::lround(count)) + 1;
    char name[32];
    std::snprintf(name, sizeof name, "FOLDA.A%d", n);
    var_set_real(doc, name, angle);
    std::snprintf(name, sizeof name, "FOLDA.I%d$", n);
    var_set_string(doc, name, id);
    var_set_real(doc, "FOLDA.NFOLDS", static_cast<float>(n));
    msgcode_clear();
}

// Returns the 1-based number of the first fold with exactly this identification, or 0. Since 0
// means not found, callers must test for it before using the result.
int fold_find(zdoc_tag* doc, const char* id)
{
    float count = 0.0f;
    if (!var_exists(doc, "FOLDA.NFOLDS"))
        return 0;
    var_get_real(doc, "FOLDA.NFOLDS", &count);
    const int n = static_cast<int>(std::lround(count));
    std::vector<char> buf(4097);
    for (int i = 1; i <= n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "FOLDA.I%d$", i);
        buf[0] = '\0';
        var_get_string(doc, name, buf.data());
        if (std::strcmp(buf.data(), id) == 0) {
            msgcode_clear();
            return i;
        }
    }
    msgcode_clear();
    return 0;
}

namespace {

// Searches depth first for a straight line of a fold type whose ends match the probe in either
// direction. The path collects section names on the way down and is cut back after each
// subsection. A line at 1200 in U1 gives "(S:U:U1,12.00)". Inside the callback, true goes on to
// the next entry and false stops.
bool fold_walk(zitemtree* section, const zlineitem* probe, std::string& path, char* id_out, int cap)
{
    bool found = false;
    section_entries_each(section, [&](zitemtree* node) {
        if (node->header != nullptr) {
            const size_t keep = path.size();
            path += (path.empty() ? "" : ":") + section_head_name(node);
            found = fold_walk(node, probe, path, id_out, cap);
            path.resize(keep);
            return !found;
        }
        const zitem* it = node->item;
        if (it == nullptr || it->kind != TLINE)
            return true;
        const zlineitem* l = item_as_line(it);
        const int ty = it->type;
        // Arcs have a radius of zero or more and are skipped; only types 2 to 5, 9 and 15 count as
        // folds.
        if (l->seg.radius >= 0.0f || !((ty >= 2 && ty <= 5) || ty == 9 || ty == 15))
            return true;
        const bool same = (point_same(&l->seg.start, &probe->seg.start) && point_same(&l->seg.end, &probe->seg.end)) ||
                          (point_same(&l->seg.start, &probe->seg.end) && point_same(&l->seg.end, &probe->seg.start));
        if (!same)
            return true;
        std::snprintf(id_out, static_cast<size_t>(cap), "(%s,%.2lf)", path.c_str(), it->line / 100.0);
        found = true;
        return false;
    });
    return found;
}

}  // namespace

// The root's own name is not part of the identification, which begins with the name of the section
// below it. id_out is written only when a line is found.
bool fold_line_id(zdoc_tag* /*doc*/, zitemtree* root, const zitem* item, char* id_out, int cap)
{
    if (root == nullptr || item == nullptr || item->kind != TLINE || cap <= 0)
        return false;
    std::string path;
    return fold_walk(root, item_as_line(item), path, id_out, cap);
}

bool ashl_foldup(const zashltuning* t, const vtlDoc* drawing, const char* model_name, const char* layer_name,
                 zdoc_tag* doc, double mm)
{
    // Works in two passes. The first records each fold line on the layer that is found in the
    // document's tree. The second looks at panels of level 1 and lists the numbers of their
    // recorded folds in FOLDA.BASEF$. The result is true as soon as one fold was recorded, even if
    // no base panel is found.
    vtlModel* model = vtlModelByName(drawing, model_name);
    const int layer = vtlLayerIndexByName(drawing, layer_name);
    if (model == nullptr || layer < 0)
        return false;
    auto fold_line = [](const vtlObject* o) {
        const int lt = vtlAttrLinetype(o);
        return o->type == VTL_LINE && lt >= 102 && lt <= 107;
    };
    auto id_of = [&](vtlObject* o, char* id, int cap) {
        // The object is mapped again with the same scale as during the import, so that its ends
        // match the item in the tree. The temporary item is freed in either case; an arrow or
        // construction line is not accepted.
        zitem* it = ashl_curve_item(t, o, 1, mm, true);
        const bool ok = it != nullptr && it->kind == TLINE && fold_line_id(doc, doc->root, it, id, cap);
        item_free(&it);
        return ok;
    };
    bool added = false;
    char id[512];
    for (vtlObject* o = model->objects; o != nullptr; o = o->next) {
        if (vtlObjectLayer(o) != layer || !fold_line(o))
            continue;
        if (id_of(o, id, sizeof id)) {
            fold_add(doc, id, ashl_fold_angle(o));
            added = true;
        }
    }
    if (!added)
        return false;
    std::vector<char> base(4097);
    for (vtlObject* o = model->objects; o != nullptr; o = o->next) {
        if (vtlObjectLayer(o) != layer || o->type != VTL_PANEL || vtlAttrInt(o, "PanelLevel", 0) != 1)
            continue;
        for (vtlObject* m = static_cast<vtlGroup*>(o)->members; m != nullptr; m = m->next) {
            if (!fold_line(m) || !id_of(m, id, sizeof id))
                continue;
            const int f = fold_find(doc, id);
            if (f <= 0)
                continue;
            base[0] = '\0';
            if (var_exists(doc, "FOLDA.BASEF$"))
                var_get_string(doc, "FOLDA.BASEF$", base.data());
            msgcode_clear();
            std::string text(base.data());
            // Numbers are joined by blanks, so folds 1 and 3 give "1 3".
            text += (text.empty() ? "" : " ") + std::to_string(f);
            // The buffers for string variables hold 4095 characters and a terminator. On a longer
            // list the earlier value is kept, UITBUF is left as the message, and the folds already
            // recorded still count as success.
            if (text.size() > 4095) {
                msgcode_set("UITBUF");
                return true;
            }
            var_set_string(doc, "FOLDA.BASEF$", text.c_str());
            msgcode_clear();
        }
    }
    return true;
}

// ---- The import

namespace {

// State carried through one import. The overlay numbers stay 0 until the first object needs the
// overlay, so a drawing without dimensions or construction lines gets no empty ones. Of the two
// targets, the second is reused for whichever overlay is current, with target_overlay telling
// which that is.
struct import_run {
    const zashltuning* t = nullptr;
    zdoc_tag* doc = nullptr;
    double mm = 1.0;
    int dim_overlay = 0;
    int con_overlay = 0;
    zashltarget targets[2];   // design, then the overlay in use
    int target_overlay = -1;
};

// The line and section for the next object of a target overlay (0 design).
zitemtree* next_target(import_run& r, int overlay, int* line)
{
    zashltarget& s = overlay == 0 ? r.targets[0] : r.targets[1];
    // On a change of overlay the cached place is dropped and looked up again, which continues
    // after the last line there. The design keeps its own target, so switching back and forth does
    // not disturb it.
    if (overlay != 0 && r.target_overlay != overlay) {
        s = zashltarget{};
        r.target_overlay = overlay;
    }
    if (s.section == nullptr || s.line > LINE_TOP) {
        if (!ashl_target_section(r.doc, overlay, &s))
            return nullptr;
    }
    *line = s.line;
    // The line is used up even if the object turns out to have no item, so numbering may have gaps
    // but no two objects share a line.
    s.line += 100;
    return s.section;
}

bool interrupted(char* code)
{
    if (zstate != nullptr && zstate->interrupt != 0) {
        code_put(code, "ZZSTOP");
        return true;
    }
    return false;
}

const char* layer_name_of(const vtlDoc* drawing, int index)
{
    const vtlLayer* l = vtlLayerAt(drawing, index);
    return l != nullptr && l->name != nullptr ? l->name : "";
}

// Without a hook nothing is skipped. List 0 is asked for layers of the main model, 1 for model
// names and 2 for layers of the other models.
bool skipped(const zashltuning* t, int list, const char* name)
{
    return ashl_tuning_hooks.skip != nullptr && ashl_tuning_hooks.skip(t, list, name);
}

// Objects of the main model, layer by layer; false when interrupted.
bool main_model_import(import_run& r, const vtlDoc* drawing, vtlModel* main, char* code)
{
    // The objects are scanned once per layer, so items are inserted in layer order and, within a
    // layer, in drawing order. An object whose layer index lies outside the table matches no pass
    // and is not imported.
    for (uint32_t li = 0; li < drawing->layerCount; ++li) {
        if (skipped(r.t, 0, layer_name_of(drawing, static_cast<int>(li))))
            continue;
        for (vtlObject* o = main->objects; o != nullptr; o = o->next) {
            if (vtlObjectLayer(o) != static_cast<int>(li))
                continue;
            int overlay = 0;
            // Annotations are tested first, so a line with an arrowhead goes to the dimension
            // overlay even if its type is that of a construction line. With no construction layer
            // named in the tuning, construction lines stay in the design.
            if (ashl_is_annotation(o)) {
                if (r.dim_overlay == 0)
                    overlay_new(r.doc, r.t->dimension_layer, 3, &r.dim_overlay);
                overlay = r.dim_overlay;
            } else if (r.t->construction_layer[0] != '\0' && ashl_is_construction(r.t, o)) {
                if (r.con_overlay == 0)
                    overlay_new(r.doc, r.t->construction_layer, 5, &r.con_overlay);
                overlay = r.con_overlay;
            }
            int line = 0;
            zitemtree* section = next_target(r, overlay, &line);
            if (section != nullptr)
                ashl_object_map(r.t, o, r.doc, section, line, r.mm);
            if (interrupted(code))
                return false;
        }
    }
    return true;
}

// Each pair of model and layer gets an overlay of its own, named like "Model 2 - Cut". It is
// created at the first object found, so empty pairs leave none behind. When main is null, no model
// is left out here.
bool other_models_import(import_run& r, const vtlDoc* drawing, const vtlModel* main, char* code)
{
    for (vtlModel* m = drawing->models; m != nullptr; m = m->next) {
        if (m == main || skipped(r.t, 1, m->name != nullptr ? m->name : ""))
            continue;
        for (uint32_t li = 0; li < drawing->layerCount; ++li) {
            const char* lname = layer_name_of(drawing, static_cast<int>(li));
            if (skipped(r.t, 2, lname))
                continue;
            int overlay = -1;
            for (vtlObject* o = m->objects; o != nullptr; o = o->next) {
                if (vtlObjectLayer(o) != static_cast<int>(li))
                    continue;
                if (overlay < 0) {
                    std::string name = std::string(m->name != nullptr ? m->name : "") + " - " + lname;
                    // A layer with the name of the tuning's dimension layer gets overlay kind 3,
                    // as in the main model, and any other gets kind 5.
                    overlay_new(r.doc, name.c_str(), std::strcmp(lname, r.t->dimension_layer) == 0 ? 3 : 5,
                                &overlay);
                }
                int line = 0;
                zitemtree* section = next_target(r, overlay, &line);
                if (section != nullptr)
                    ashl_object_map(r.t, o, r.doc, section, line, r.mm);
                if (interrupted(code))
                    return false;
            }
        }
    }
    return true;
}

// The new root is fully set up before the old tree is freed. Both positions are then set on the
// new root, as they could otherwise still refer to nodes of the old one. Everything later in the
// import expects this tree to be in place.
void new_tree(zdoc_tag* doc)
{
    zitemtree* root = itemtree_node_new();
    section_make_blank(root);
    section_add_axis_conlines(doc, root);
    document_sections_init(doc, root, 0);
    msgcode_clear();
    if (doc->root != nullptr)
        itemtree_free(&doc->root);
    doc->root = root;
    itemref_init(doc, root, &doc->pos);
    itemref_init(doc, root, &doc->pos2);
    doc->in_use = 1;
    types_group_define(doc);
    msgcode_clear();
    doc->import_kind = DOCFMT_ASHL;
    doc->format_code = DOCFMT_ASHL;
}

}  // namespace

// The six characters in code stay blank on success. Errors before new_tree leave the document's
// old tree untouched; after it the old tree is gone, and an interruption keeps what was imported
// so far. Once loaded, the tuning is released on each way out.
void ashl_import(zdoc_tag* doc, const char* tuning_file, char* code)
{
    code_put(code, "      ");
    if (doc == nullptr || doc->name[0] == '\0') {
        code_put(code, "UFANEX");
        return;
    }
    zashltuning tuning;
    if (ashl_tuning_hooks.load == nullptr || !ashl_tuning_hooks.load(tuning_file != nullptr ? tuning_file : "",
                                                                      &tuning)) {
        code_put(code, "BADTUN");
        return;
    }
    const char* drawing_name = doc->name2[0] != '\0' ? doc->name2 : doc->name;
    vtlDoc* drawing = vtlReadFile(drawing_name);
    if (drawing == nullptr) {
        if (ashl_tuning_hooks.release != nullptr)
            ashl_tuning_hooks.release(&tuning);
        // A drawing that cannot be read says why in words of reading: a
        // missing file "UFANEX", one that exists but cannot be opened
        // "UFAIOE", a damaged, cut short or foreign file "ASHBAD" (the
        // write-side "FFAOPN" would tell the user the file cannot be
        // opened for writing).
        const int status = vtlLastReadStatus();
        if (status == VTL_NO_NAME || status == VTL_CANNOT_OPEN) {
            FILE* probe = std::fopen(drawing_name, "rb");
            // errno is looked at only when the open failed, directly after it, before another call
            // can change it.
            code_put(code, probe == nullptr && errno == ENOENT ? "UFANEX" : "UFAIOE");
            if (probe != nullptr)
                std::fclose(probe);
        } else {
            code_put(code, "ASHBAD");
        }
        return;
    }
    new_tree(doc);
    if (tuning.side_from_file) {
        const int view = vtlDesignView(drawing, -1);
        // Only the answers 0 and 1 set the variable; with any other answer it is left alone. The
        // same holds for GRAIN below.
        if (view == 1 || view == 0)
            var_set_real(doc, "SIDE", view == 1 ? -1.0f : 1.0f);
    }
    if (tuning.grain_from_file) {
        const int dir = vtlCorrugationDirection(drawing, -1);
        if (dir == 1 || dir == 0)
            var_set_real(doc, "GRAIN", dir == 1 ? 1.0f : 2.0f);
    }
    var_set_string(doc, "UNI$", doc->unit - 1.0f <= 0.005f ? "M" : "I");
    msgcode_clear();
    import_run r;
    r.t = &tuning;
    r.doc = doc;
    // Coordinates end up in millimetres: a drawing in inches is multiplied by 25.4, so a line of 2
    // inches becomes 50.8 long.
    r.mm = drawing->metric != 0 ? 1.0 : 25.4;
    if (ashl_tuning_hooks.define_special_rules != nullptr)
        ashl_tuning_hooks.define_special_rules(&tuning, doc);
    msgcode_clear();
    vtlModel* main = ashl_tuning_hooks.main_model != nullptr ? ashl_tuning_hooks.main_model(&tuning, drawing)
                                                             : drawing->models;
    bool going = true;
    if (main != nullptr)
        going = main_model_import(r, drawing, main, code);
    if (going && tuning.other_models)
        going = other_models_import(r, drawing, main, code);
    // Runs only after both imports were completed, because the folds are identified by lines in
    // the finished tree. The entries are tried in turn and the first that records a fold ends the
    // search.
    if (going && tuning.foldup && ashl_tuning_hooks.foldup_count != nullptr &&
        ashl_tuning_hooks.foldup_entry != nullptr) {
        const int n = ashl_tuning_hooks.foldup_count(&tuning);
        for (int i = 0; i < n; ++i) {
            const char* model = nullptr;
            const char* layer = nullptr;
            ashl_tuning_hooks.foldup_entry(&tuning, i, &model, &layer);
            if (model != nullptr && layer != nullptr && ashl_foldup(&tuning, drawing, model, layer, doc, r.mm))
                break;
        }
    }
    // Freed only here because the fold-up pass still reads the models and layers. An interrupted
    // import also comes through this point.
    vtlFreeDoc(drawing);
    if (ashl_tuning_hooks.release != nullptr)
        ashl_tuning_hooks.release(&tuning);
}
