// Stripping tool sections of a layout.

#include "kernel/tooling/tool_sections.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/geom/intersect.h"
#include "kernel/contour/locate.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/extent.h"
#include "kernel/model/section_build.h"
#include "kernel/model/var_access.h"
#include "kernel/tooling/reseq.h"
#include "platform/win/codepage.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/item_measure.h"

namespace {

// Margin used twice by stripin_hole_at_point, for the box and for the outline test. Both must use
// the same value, or the box test would throw out points that the outline test would still accept.
constexpr float HOLE_NEAR = 0.5f;
constexpr int16_t TYPE_CLEARANCE = 190;    // pusher clearance
constexpr int16_t TYPE_ALIGN = 203;        // stripping component alignment
constexpr int16_t TYPE_CARRIER = 204;      // carrier alignment
constexpr int TEXT_BUF = 4097;
constexpr float SECTION_STEP = 100.0f;

bool is_align_type(int16_t t) { return t == TYPE_CLEARANCE || t == TYPE_ALIGN || t == TYPE_CARRIER; }

// The child of the name, made after the parent's last line plus 100 when
// missing. Null when the parent's lines are used up ("UILSPA").
zitemtree* child_ensure(zdoc_tag* doc, zitemtree* parent, const char* name)
{
    zitemtree* s = section_find_child(doc, parent, name);
    // A missing child is an ordinary case here, so the code the lookup may have left is dropped
    // and only "UILSPA" can come out of this function.
    msgcode_clear();
    if (s)
        return s;
    const int line = itemtree_last_line(parent) + static_cast<int>(SECTION_STEP);
    if (line > LINE_LAST) {
        msgcode_set("UILSPA");
        return nullptr;
    }
    s = itemtree_node_new();
    section_name_insert(s, name, line, parent);
    if (s->header)
        s->header->sclass = 1000;
    return s;
}

// Walks down from the root, making each missing level on the way. When a level can't be made the
// result is null with the code from child_ensure, and the levels made before it stay in the
// document.
zitemtree* path_ensure(zdoc_tag* doc, std::initializer_list<const char*> names)
{
    zitemtree* s = doc->root;
    for (const char* n : names) {
        s = child_ensure(doc, s, n);
        if (!s)
            return nullptr;
    }
    return s;
}

}  // namespace

// Null stands for a missing section as well as for a missing document. The message code is cleared
// either way, so a caller must read any earlier code before calling.
zitemtree* layout_root_section(zdoc_tag* doc, const char* name)
{
    if (!doc || !doc->root)
        return nullptr;
    zitemtree* s = section_find_child(doc, doc->root, name);
    msgcode_clear();
    return s;
}

// A hole counts when the point lies inside it, on its outline or within HOLE_NEAR of it. For a
// hole from 25 to 35 in x and y, the point (24.6, 30) passes the box test, whose left limit is
// 24.5, and the outline then decides. No "STRIPIN" section gives null, and the message code is
// cleared on every path that has a document.
zitemtree* stripin_hole_at_point(zdoc_tag* doc, const zcoord_tag* point)
{
    zitemref stripin{};
    if (!doc || !doc_path_resolve(doc, ":FSTRIP:STRIPIN", &stripin) || !stripin.section) {
        msgcode_clear();
        return nullptr;
    }
    std::vector<zitemtree*> entries;
    section_entries(stripin.section, true, &entries);
    zitemtree* found = nullptr;
    for (zitemtree* e : entries) {
        if (!e->header)
            continue;
        const zsize_tag& b = e->extent;
        if (point->x < b.xmin - HOLE_NEAR || point->x > b.xmax + HOLE_NEAR || point->y < b.ymin - HOLE_NEAR
            || point->y > b.ymax + HOLE_NEAR)
            continue;
        const int16_t where = itemtree_locate_point_tol(point, e, HOLE_NEAR);
        // The loop runs on after a hit, so of several holes that hold the point the last entry
        // wins.
        if (where == LOCATE_INSIDE || where == LOCATE_ON)
            found = e;
    }
    msgcode_clear();
    return found;
}

// ---- Sections and classes of placed stripping tools

zitemtree* tool_section_new(zdoc_tag* doc, const zcoord_tag* point, const char* prefix)
{
    if (!doc || !doc->root) {
        msgcode_set("UWSCUR");
        return nullptr;
    }
    // The hole under the point decides the parent: tools in a lower stripping hole go under
    // STRIPIN, the others under STRIPOUT's GUL. The path is made when missing and stays even if
    // the tool is then refused for want of a line number.
    zitemtree* parent = stripin_hole_at_point(doc, point) ? path_ensure(doc, {"MSTRIP", "STRIPIN"})
                                                          : path_ensure(doc, {"MSTRIP", "STRIPOUT", "GUL"});
    if (!parent)
        return nullptr;
    const int line = itemtree_last_line(parent) + 1;
    if (line > LINE_LAST) {
        msgcode_set("UILSPA");
        return nullptr;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%.6s%d", prefix ? prefix : "", line);
    zitemtree* s = itemtree_node_new();
    section_name_insert(s, name, line, parent);
    return s;
}

namespace {

// Number 3 with field "W$" gives "STCOM.C3.W$", the variable holding the class name. An empty
// field gives "STCOM.C3.", the form in which tool_class_define defines the group.
void class_var(char* out, size_t cap, int n, const char* field)
{
    std::snprintf(out, cap, "STCOM.C%d.%s", n, field);
}

}  // namespace

// Compares the name, ignoring case, with slots 1 upwards. With "A" and "B" stored, "b" gives true
// and base plus 2, while "D" gives false and base plus 3, the first free slot. When all slots hold
// other names the result is false with the last slot. A null document gives false with slot 1.
bool tool_class_slot(zdoc_tag* doc, const char* name, int* slot)
{
    std::unique_ptr<char[]> value(new char[TEXT_BUF]);
    int n = 1;
    bool found = false;
    for (; doc && n <= TOOL_CLASS_MAX; ++n) {
        char var[24];
        class_var(var, sizeof var, n, "W$");
        value[0] = '\0';
        // Slots are filled in order without gaps, since tool_class_define takes the first one that
        // can't be read. The first failed read therefore ends the search and marks the free slot.
        if (!var_get_string(doc, var, value.get())) {
            msgcode_clear();
            break;
        }
        if (_mbsicmp(reinterpret_cast<const unsigned char*>(value.get()),
                     reinterpret_cast<const unsigned char*>(name)) == 0) {
            found = true;
            break;
        }
        if (n == TOOL_CLASS_MAX)
            break;
    }
    if (n > TOOL_CLASS_MAX)
        n = TOOL_CLASS_MAX;
    *slot = TOOL_CLASS_BASE + n;
    msgcode_clear();
    return found;
}

// Returns the class number counted from 1, not the section class, which is this number plus
// TOOL_CLASS_BASE. A name already stored keeps its number; 0 means that there is no document or
// the name could not be written.
int tool_class_define(zdoc_tag* doc, const char* name)
{
    if (!doc) {
        msgcode_set("UWSCUR");
        return 0;
    }
    int slot = 0;
    const int n0 = tool_class_slot(doc, name, &slot) ? slot - TOOL_CLASS_BASE : 0;
    if (n0 > 0)
        return n0;
    const int n = slot - TOOL_CLASS_BASE;
    char var[24];
    // The groups are defined from the outside in before the name is stored in them. Any code these
    // two calls leave is dropped, so success depends only on writing the name.
    var_define(doc, "STCOM.");
    class_var(var, sizeof var, n, "");
    var_define(doc, var);
    msgcode_clear();
    class_var(var, sizeof var, n, "W$");
    if (!var_set_string(doc, var, name))
        return 0;
    return n;
}

// The reverse of tool_class_define: turns a section class back into its name. The buffer must take
// any stored text; callers here give TEXT_BUF characters. It holds an empty string whenever the
// result is false.
bool tool_class_name(zdoc_tag* doc, int section_class, char* text)
{
    text[0] = '\0';
    const int n = section_class - TOOL_CLASS_BASE;
    if (!doc || n < 1 || n > TOOL_CLASS_MAX)
        return false;
    char var[24];
    class_var(var, sizeof var, n, "W$");
    if (var_get_string(doc, var, text))
        return true;
    text[0] = '\0';
    msgcode_clear();
    return false;
}

// "C:\T\GT1.kvd" becomes "GT1", while an ending other than the two tested stays part of the name.
// The result is cut to cap - 1 characters, so cap must be at least 1; a null file gives an empty
// name.
void tool_file_bare_name(const char* file, char* out, int cap)
{
    const char* base = file ? file : "";
    for (const char* p = base; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            base = p + 1;
    size_t n = std::strlen(base);
    if (n >= 4 && base[n - 4] == '.'
        && (_mbsicmp(reinterpret_cast<const unsigned char*>(base + n - 4),
                     reinterpret_cast<const unsigned char*>(".KVD")) == 0
            || _mbsicmp(reinterpret_cast<const unsigned char*>(base + n - 4),
                        reinterpret_cast<const unsigned char*>(".MFG")) == 0))
        n -= 4;
    if (n > static_cast<size_t>(cap - 1))
        n = static_cast<size_t>(cap - 1);
    std::memcpy(out, base, n);
    out[n] = '\0';
}

namespace {

// Cuts every line/arc of the list where it crosses the item.
void list_split_by(zitem* list, const zitem* cutter)
{
    for (zitem* it = list; it; it = it->link) {
        if (it->kind != TLINE || it == cutter)
            continue;
        int16_t count = 0;
        zisectresult res[isect_result_max];
        item_intersect(it, cutter, &count, res);
        // After a cut the work goes on with the part behind it, so the crossings have to come in
        // order along the item.
        zitem* piece = it;
        for (int k = 0; k < count; ++k) {
            const zcoord_tag p{res[k].x, res[k].y};
            const zcoord_tag a = item_start_point_val(piece), b = item_end_point_val(piece);
            // A crossing at an end of the piece would split off a part without length.
            if (point_same(&p, &a) || point_same(&p, &b))
                continue;
            item_split_at(piece, &p);
            piece = piece->link;
        }
        // Steps over the parts just made, which would otherwise be crossed with the cutter again.
        it = piece;
    }
}

// Compares only the start of the first item with the end of the last. Gaps in between go
// unnoticed, so the list must already be in chain order.
bool chain_closed(const zitem* chain)
{
    if (!chain)
        return false;
    const zitem* last = chain;
    while (last->link)
        last = last->link;
    const zcoord_tag a = item_start_point_val(chain), b = item_end_point_val(last);
    return point_same(&a, &b);
}

}  // namespace

// Builds the 203 lines from the lower half of a closed clearance outline. A rectangle from (0,0)
// to (10,8) is cut at y = 4 by a line from x = -1.1 to 11.1; its bottom and the lower halves of
// both sides remain. Works on copies, and the caller owns the result. Null when there is no
// clearance or its outline is open.
zitem* pusher_alignment_lines(const zitem* items)
{
    zitem* list = nullptr;
    for (const zitem* it = items; it; it = it->link)
        if (it->kind == TLINE && it->type == TYPE_CLEARANCE)
            itemlist_append(&list, item_copy(it));
    itemlist_drop_tiny(&list);
    if (!list)
        return nullptr;
    const float unit = doc_unit_factor();
    // Brings the copies into chain order, on which the closure test below relies.
    reseq_items(0, unit, &list);
    msgcode_clear();
    if (!chain_closed(list)) {
        itemlist_free(&list);
        return nullptr;
    }
    zsize_tag box;
    itemlist_extent(list, &box);
    const float half = 0.5f * (box.ymin + box.ymax);
    // Reaching a little past the box, so that sides ending on the box's
    // edge are crossed rather than touched at the cutter's end.
    const float reach = 1.0f + 0.01f * (box.xmax - box.xmin);
    const zcoord_tag c0{box.xmin - reach, half}, c1{box.xmax + reach, half};
    zitem* cutter = item_new_line_typed(&c0, &c1, TYPE_ALIGN, 0);
    list_split_by(list, cutter);
    item_free(&cutter);
    zitem* kept = nullptr;
    while (list) {
        zitem* it = list;
        list = it->link;
        it->link = nullptr;
        zsize_tag b;
        item_extent(it, &b);
        // Below the middle: the pieces the cut left under it reach it but
        // not past it; pieces lying along it are not kept. A piece must lie
        // below the middle line, not below the middle less the tolerance:
        // every piece the cut makes ends on that line, so the stricter test
        // would keep none of them and a clearance whose sides cross the
        // middle (a rectangle) would give its bottom line alone, making the
        // cut pointless.
        if (b.ymax <= half + DOC_TOLERANCE && b.ymin < half - DOC_TOLERANCE)
            itemlist_append(&kept, it);
        else
            item_free(&it);
    }
    if (!kept)
        return nullptr;
    reseq_items(0, unit, &kept);
    msgcode_clear();
    // The pieces are copies of clearance items and still carry their type and flags, which must
    // not pass to the alignment lines.
    for (zitem* it = kept; it; it = it->link) {
        it->type = TYPE_ALIGN;
        it->pointage = 0;
        it->flags1 = 0;
        it->flags2 = 0;
    }
    itemlist_sort_left_to_right(&kept);
    return kept;
}

namespace {

// The work of tool_class_assign over the tool's nested sections.
struct zclassrun {
    zdoc_tag* doc;
    // The document the tool's class numbers refer to; when null, the sub-sections keep the numbers
    // they have.
    zdoc_tag* source;
    // Leads from the tool's own frame to its place in the layout; the inverse leads back.
    ztransform_tag place;
    ztransform_tag inverse;
};

// 203 and 204 lines in the tool's frame, each left to right and sorted by
// start x, back with the placement; 203 before 204.
zitem* alignment_ordered(const zclassrun& run, zitem** collected)
{
    zitem* out = nullptr;
    for (int16_t t : {TYPE_ALIGN, TYPE_CARRIER}) {
        zitem* part = itemlist_extract_type(t, collected);
        if (!part)
            continue;
        // Left and right are meant in the tool's frame. For a tool placed with a half turn,
        // sorting in the layout would reverse the order, so the lines are taken back, sorted and
        // placed again.
        itemlist_transform(&run.inverse, part);
        itemlist_sort_left_to_right(&part);
        itemlist_transform(&run.place, part);
        itemlist_concat(part, &out);
    }
    return out;
}

// Closes the pending list of a class level into an "ALIGN" section of the
// section being left.
void align_section_close(const zclassrun& run, zitemtree* section, zitem** pending)
{
    itemlist_drop_tiny(pending);
    if (!*pending)
        return;
    bool circle = false;
    // Lines of type 203 that came with the tool take precedence: none are computed then. They move
    // behind the other items, where computed ones would go too.
    zitem* given = itemlist_extract_type(TYPE_ALIGN, pending);
    if (given) {
        itemlist_concat(given, pending);
    } else {
        zitem* clearance = itemlist_copy_type(TYPE_CLEARANCE, *pending);
        if (clearance) {
            reseq_items(0, run.doc->unit > 0 ? run.doc->unit : 1.0f, &clearance);
            msgcode_clear();
            // A circular clearance gets no computed lines, and its section gets class 1000 instead
            // of the alignment class.
            circle = chain_is_circular(clearance);
            itemlist_free(&clearance);
        }
        if (!circle) {
            // The lower half and the left to right order depend on the axes, so the lines are
            // computed on a copy in the tool's frame and then placed.
            zitem* local = itemlist_copy(*pending);
            itemlist_transform(&run.inverse, local);
            zitem* lines = pusher_alignment_lines(local);
            itemlist_free(&local);
            if (lines) {
                itemlist_transform(&run.place, lines);
                itemlist_concat(lines, pending);
            }
        }
    }
    const int line = itemtree_last_line(section) + 10;
    if (line > LINE_LAST) {
        itemlist_free(pending);
        msgcode_set("UILSPA");
        return;
    }
    zitemtree* align = section_build_from_1(run.doc, *pending);
    *pending = nullptr;
    if (!align)
        return;
    section_name_insert(align, "ALIGN", line, section);
    if (align->header)
        align->header->sclass = circle ? 1000 : TOOL_ALIGN_CLASS;
}

// Base itself is no class, as slots count from 1.
bool is_class_section(int16_t cls) { return cls > TOOL_CLASS_BASE && cls <= TOOL_CLASS_BASE + TOOL_CLASS_MAX; }

// One nesting level: its own alignment items leave the section for the
// pending list of the class level that holds it; a class level (the tool
// itself or a sub-section of a tool class) closes its list on leaving.
void assign_level(const zclassrun& run, zitemtree* section, bool closes, zitem** pending)
{
    zitem* mine = nullptr;
    // A class level gathers into its own list, any other section into that of the level above. An
    // alignment line in a plain sub-section thus ends up in the "ALIGN" section of the nearest
    // class level around it.
    zitem** into = closes ? &mine : pending;
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    std::vector<zitemtree*> leaves;
    zitem* collected = nullptr;
    for (zitemtree* e : entries) {
        if (e->header) {
            int16_t& cls = e->header->sclass;
            const bool class_level = is_class_section(cls);
            if (class_level && run.source) {
                // Class numbers hold only within one document: the same name may be number 3 in
                // the source and 1 here. The number is therefore translated through the name, and
                // stays as it is when the name can't be read or defined.
                std::unique_ptr<char[]> name(new char[TEXT_BUF]);
                if (tool_class_name(run.source, cls, name.get()) && name[0]) {
                    const int n = tool_class_define(run.doc, name.get());
                    if (n >= 1 && n <= TOOL_CLASS_MAX)
                        cls = static_cast<int16_t>(TOOL_CLASS_BASE + n);
                }
                msgcode_clear();
            }
            assign_level(run, e, class_level, into);
            continue;
        }
        const zitem* it = e->item;
        if (it && it->kind == TLINE && is_align_type(it->type)) {
            itemlist_append(&collected, item_copy(it));
            // Only noted here and deleted after the loop, since the loop still walks the section's
            // entries; the copy carries the item on.
            leaves.push_back(e);
        }
    }
    if (!leaves.empty())
        section_leaves_delete(section, leaves);
    zitem* ordered = alignment_ordered(run, &collected);
    itemlist_concat(ordered, into);
    // What alignment_ordered left over, the clearance items, follows the sorted lines.
    itemlist_concat(collected, into);
    if (closes)
        align_section_close(run, section, &mine);
}

}  // namespace

// In a layout, first gathers the alignment items into "ALIGN" sections and translates the classes
// of the sub-sections; in other documents only the last step is done, giving the tool the class
// named after its file. A null placement counts as the identity.
void tool_class_assign(zdoc_tag* doc, zdoc_tag* source, const char* file, const ztransform_tag* placement,
                       int /*spare*/, zitemtree* tool)
{
    if (!doc || !tool) {
        msgcode_set("UWSCUR");
        return;
    }
    char bare[DOC_NAME_LEN + 1];
    tool_file_bare_name(file, bare, sizeof bare);
    if (doc->kind == DOC_LAYOUT) {
        zclassrun run{doc, source, placement ? *placement : xform_identity, xform_identity};
        xform_invert(run.place, &run.inverse);
        zitem* none = nullptr;
        // The tool itself counts as a class level, so it closes its own list and nothing reaches
        // the outer one.
        assign_level(run, tool, true, &none);
        itemlist_free(&none);
        itemtree_update_up(tool);
        // A code left by the gathering ends the work here, and the tool keeps the class it had.
        if (!msgcode_ok())
            return;
    }
    const int n = tool_class_define(doc, bare);
    if (n >= 1 && n <= TOOL_CLASS_MAX && tool->header)
        tool->header->sclass = static_cast<int16_t>(TOOL_CLASS_BASE + n);
}
