// Tool layers and panel fitting: where each layer section of a parametric
// tool lands in the design (its layout layer, an overlay of the same name, or
// a new overlay), the holder and group sections it is copied into, the eraser
// lines of rule type 214, and the transform that fits a tool onto a panel.

#include "kernel/commands/tool_layers.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/contour/doubles.h"
#include "kernel/contour/locate.h"
#include "kernel/commands/bleed.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/layer_classes.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/messages.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

// Moves layers of a parametric tool into the current design and fits tools onto panels. A layer is
// first resolved to a target section by name; tool_layer_build then runs its eraser lines against
// that target, finds or makes a holder section at the target's end, and puts a transformed copy of
// the layer there as a group. For panels, pulldown_panel_measure writes the sizes into the tool's
// variables and yields a transform that pulldown_transform combines with the tool's own offset.
// The lookups share the global message code, which they clear or restore so that a failed search
// does not look like a failed command.
constexpr int16_t TOOL_LAYER_LINE_MAX = 10199;
constexpr int16_t OVERLAY_LINE_LIMIT = 10200;
constexpr int16_t HOLDER_LINE = 15000;
constexpr int16_t HOLDER_BASE = 14900;
// A holder whose last line has reached this number takes no more groups; tool_layer_build then
// opens another one after it.
constexpr int16_t HOLDER_LAST_MAX = 29500;
constexpr int16_t PULLDOWN_CLASS = 25;
constexpr int16_t PANEL_CLASS = 908;
constexpr int16_t PANEL_LINE = 200;
constexpr int16_t PANEL_LINE_TYPE = 262;
constexpr int16_t GROUP_CLASS = 1000;
constexpr int OVERLAYS_MAX = 99;      // overlay numbers a file may name

struct ztoollayermap {
    const char* name;
    const char* path;
};

// Used only when the design is a layout. Paths ending in :GEOM can have that last section made on
// demand; the others, such as :FINGERS, must already exist to be used.
constexpr ztoollayermap layer_paths[] = {
    {"DIE", ":DIE:GEOM"},          {"STRIP", ":STRIP:GEOM"},
    {"MSTRIP", ":MSTRIP:GEOM"},    {"FSTRIP", ":FSTRIP:STRIPOUT:DIE:GEOM"},
    {"FWSLOWER", ":GUILL:LOWER:DIE:GEOM"}, {"FWSUPPER", ":GUILL:UPPER:DIE:GEOM"},
    {"VARNISH", ":VARNISH:GEOM"},  {"FINGERS", ":FINGERS"},
    {"BLANK", ":BLANK:GEOM"},      {"USER1", ":USER1:GEOM"},
    {"USER2", ":USER2:GEOM"},      {"USER3", ":USER3:GEOM"},
    {"RUBBER", ":RUBBER:GEOM"},    {"RCOVER", ":RCOVER:GEOM"},
    {"BLKLTOOL", ":BLKLTOOL"},     {"BLKUTOOL", ":BLKUTOOL"},
    {"BLKPUSHER", ":BLKPUSHER"},   {"BLKFRAME", ":BLKFRAME"},
    {"COUNTER", ":COUNTER"},
};

// A node without a header counts as class 0.
int16_t section_class(const zitemtree* node)
{
    return node != nullptr && node->header != nullptr ? node->header->sclass : 0;
}

// The name of a section node without its padding.
void node_name(const zitemtree* node, char* out)
{
    // The node must have a header, and out needs room for SECTION_NAME_LEN + 1 characters. A blank
    // name comes out empty.
    int n = SECTION_NAME_LEN;
    while (n > 0 && node->header->name[n - 1] == ' ')
        --n;
    std::memcpy(out, node->header->name, static_cast<size_t>(n));
    out[n] = '\0';
}

// Calls leaf(node, owner) for every item leaf directly in the section and
// sub(node) for every named sub-section directly in it.
template <class Leaf, class Sub>
void entries_walk(zitemtree* node, zitemtree* owner, Leaf&& leaf, Sub&& sub)
{
    if (node == nullptr)
        return;
    // The owner has a header too, so without the comparison the walk would report the starting
    // section itself and end there. Nested sections are handed to sub and not entered; a caller
    // that wants their content recurses itself.
    if (node != owner && node->header != nullptr) {
        sub(node);
        return;
    }
    if (node->kind == TREE_LEAF) {
        if (node->item != nullptr)
            leaf(node);
        return;
    }
    entries_walk(node->left, owner, leaf, sub);
    entries_walk(node->right, owner, leaf, sub);
}

bool is_eraser(const zitem* it, int16_t type)
{
    return item_is_curve(it) && it->type == type;
}

// Appends copies, so the caller can transform the list without touching the tool. Sub-sections
// with a placement or of class 11, 13 or 99 are left out together with all that is below them; the
// class of the starting section is not tested.
void erasers_collect(zitemtree* section, zitem** head, zitem** tail)
{
    entries_walk(
        section, section,
        [&](zitemtree* leaf) {
            if (is_eraser(leaf->item, TOOL_ERASER_TYPE))
                itemlist_append_tail(item_copy(leaf->item), head, tail);
        },
        [&](zitemtree* sub) {
            const int16_t cls = section_class(sub);
            if (sub->header->placement == nullptr && cls != 11 && cls != 13 && cls != 99)
                erasers_collect(sub, head, tail);
        });
}

// Whether a line type is one of the panel and outline types of the fitting.
bool fitting_type(int16_t type)
{
    return (type >= 1 && type <= 9) || type == 13 || type == 15 || type == 16 || (type >= 41 && type <= 79) ||
           type == 99 || type == 223 || type == 224 || (type >= 251 && type <= 256) || type == 261;
}

// Classes 3 to 99 are kept out of the fitting; a panel (908) or a tool group (1000) passes.
bool fitting_class(int16_t cls)
{
    return cls <= 2 || cls >= 100;
}

// Copies of the line items of the fitting filter below the section.
void fitting_lines(zitemtree* section, zitem** head, zitem** tail)
{
    entries_walk(
        section, section,
        [&](zitemtree* leaf) {
            if (leaf->item->kind == TLINE && fitting_type(leaf->item->type))
                itemlist_append_tail(item_copy(leaf->item), head, tail);
        },
        [&](zitemtree* sub) {
            if (sub->header->placement == nullptr && fitting_class(section_class(sub)))
                fitting_lines(sub, head, tail);
        });
}

// Each segment is copied and transformed before it is measured, so the items stay as they are and
// a rotated outline gets the box of its rotated lines, not a rotated box. A list without lines
// leaves the box as extent_init made it, which pulldown_transform tests for.
void box_of(const zitem* list, const ztransform_tag* t, zsize_tag* box)
{
    extent_init(box);
    for (const zitem* it = list; it != nullptr; it = it->link) {
        if (it->kind != TLINE)
            continue;
        zgeomline_tag seg = item_as_line(it)->seg;
        if (t != nullptr)
            xform_apply_seg(t, &seg);
        zsize_tag b;
        seg_extent(&seg, &b);
        extent_union(&b, box);
    }
}

// The number after the first character of the name of the entry at line
// 200 of a panel section; -1 when there is none.
int panel_number(zitemtree* panel)
{
    zitemtree* e = section_find_line(panel, PANEL_LINE);
    if (e == nullptr || e->header == nullptr)
        return -1;
    char name[SECTION_NAME_LEN + 1];
    node_name(e, name);
    int n = -1;
    // The empty name is tested first, since name + 1 would then point past the terminator. A name
    // such as "P12" gives 12.
    if (name[0] == '\0' || std::sscanf(name + 1, "%d", &n) != 1)
        return -1;
    return n;
}

// Lists a panel before those nested in it, since the search goes on inside a panel it has found.
// Sections with a placement are skipped with their content.
void panels_find(zitemtree* section, std::vector<zitemtree*>* out)
{
    entries_walk(
        section, section, [](zitemtree*) {},
        [&](zitemtree* sub) {
            if (sub->header->placement != nullptr)
                return;
            if (section_class(sub) == PANEL_CLASS)
                out->push_back(sub);
            panels_find(sub, out);
        });
}

zitemtree* path_section(zdoc_tag* doc, const char* path)
{
    zitemref ref{};
    // The message code is put back after the lookup: a path that does not resolve is an ordinary
    // answer here, and tool_layer_build would otherwise take it for an error and stop.
    const zmsgcode kept = zstate->msgcode;
    const bool found = doc_path_resolve(doc, path, &ref);
    zstate->msgcode = kept;
    return found ? ref.section : nullptr;
}

// The first item leaf of a section (in line order), or null.
zitem* first_item(zitemtree* section)
{
    for (int l = line_find_from(section, 1); l <= LINE_LAST; l = line_next(section, l)) {
        zitemtree* n = section_find_line(section, l);
        if (n == nullptr)
            break;
        // Sections on the way are passed over, so the result can come from a later line than the
        // section's first entry.
        if (n->kind == TREE_LEAF && n->item != nullptr)
            return n->item;
    }
    return nullptr;
}

// "ZNOL" as stored (0 when missing).
float overlay_count_raw(zdoc_tag* doc)
{
    float n = 0.0f;
    // The unfiltered value is kept apart from overlay_count because overlay_new must tell a
    // missing count from one that is too large.
    if (var_get_real(doc, "ZNOL", &n) != 1)
        n = 0.0f;
    msgcode_clear();
    return n;
}

// The overlays a lookup may search: a count outside 1..99 names none.
int overlay_count(zdoc_tag* doc)
{
    const float n = overlay_count_raw(doc);
    // The fraction is cut, so 2.7 gives 2. A NaN fails both comparisons and gives 0.
    return n >= 1.0f && n <= OVERLAYS_MAX ? static_cast<int>(n) : 0;
}

// The overlay number of a tool layer section "O<n>"; 0 when not one.
int overlay_number(const zitemtree* layer)
{
    char name[SECTION_NAME_LEN + 1];
    node_name(layer, name);
    int n = 0;
    // "O12" gives 12, while "O0" and "O100" give 0 because they lie outside 1 to 99.
    if (name[0] != 'O' || std::sscanf(name + 1, "%d", &n) != 1 || n < 1 || n > OVERLAYS_MAX)
        return 0;
    return n;
}

// The layer name of a tool layer into name; false when it has none.
bool layer_name(zdoc_tag* tool, const zitemtree* layer, char* name)
{
    name[0] = '\0';
    // The first letter alone decides: a section whose name starts with S is the main layer, and no
    // variable is read for it.
    if (layer->header->name[0] == 'S') {
        std::snprintf(name, TOOL_LAYER_NAME_LEN + 1, "MAIN");
        return true;
    }
    const int n = overlay_number(layer);
    if (n == 0)
        return false;
    char var[24];
    // An overlay layer's name is held in the tool's own variable, O3N$ for section O3.
    std::snprintf(var, sizeof var, "O%dN$", n);
    static char text[4097];
    text[0] = '\0';
    const bool found = var_get_string(tool, var, text) == 1;
    msgcode_clear();
    // A name longer than the field names no layer.
    if (!found || text[0] == '\0' || std::strlen(text) > TOOL_LAYER_NAME_LEN)
        return false;
    std::memcpy(name, text, std::strlen(text) + 1);
    return true;
}

// Neither checks the line nor records the node for undo. Callers compare the line with LINE_LAST
// beforehand and call change_note_new_node_range afterwards.
zitemtree* section_make_at(zitemtree* parent, const char* name, int line, int16_t cls)
{
    zitemtree* node = section_node_new(name);
    section_name_insert(node, name, line, parent);
    node->header->sclass = cls;
    return node;
}

}  // namespace

// The caller owns the returned copies and must free them or hand them on; null means that no
// eraser lines were found.
zitem* tool_items_of_type(zdoc_tag*, zitemtree* section)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    erasers_collect(section, &head, &tail);
    return head;
}

int tool_lines_delete_type(int16_t type, zitemtree* section)
{
    if (section == nullptr)
        return 0;
    // The walk only gathers nodes, and deleting starts when it is over, so the tree does not
    // change under the recursion.
    std::vector<zitemtree*> leaves;
    std::vector<zitemtree*> subs;
    entries_walk(
        section, section,
        [&](zitemtree* leaf) {
            if (is_eraser(leaf->item, type))
                leaves.push_back(leaf);
        },
        [&](zitemtree* sub) { subs.push_back(sub); });
    int deleted = 0;
    // Unlike erasers_collect, this enters sub-sections whatever their class or placement. The
    // result counts the deletions of all levels.
    for (zitemtree* sub : subs)
        deleted += tool_lines_delete_type(type, sub);
    if (!leaves.empty())
        deleted += section_leaves_delete(section, leaves);
    return deleted;
}

int tool_layer_list(zdoc_tag* tool, bool pulldown, zitemtree** sections, int max, int* locked)
{
    *locked = 0;
    zdoc_tag* design = current_doc_get();
    int count = 0;
    zitemtree* root = tool->root;
    for (int l = line_find_from(root, 1); l <= TOOL_LAYER_LINE_MAX && count < max; l = line_next(root, l)) {
        zitemtree* s = section_find_line(root, l);
        if (s == nullptr)
            break;
        if (s->header == nullptr || itemtree_is_empty(s))
            continue;
        const int16_t cls = s->header->sclass;
        // In pulldown mode class 25 is the only one taken; otherwise everything but 11, 13 and 99
        // is, which includes class 25.
        if (pulldown ? cls != PULLDOWN_CLASS : (cls == 11 || cls == 13 || cls == 99))
            continue;
        sections[count++] = s;
        char name[TOOL_LAYER_NAME_LEN + 1];
        // The lookup runs with make off, so listing the layers adds no section to the design.
        zitemtree* target = design != nullptr ? tool_layer_target(tool, s, name, false) : nullptr;
        if (target != nullptr) {
            const int lc = section_layer_class(design, target);
            // The class is checked against the lock table's range before it is used as an index.
            // The count is of layers, so two layers with the same locked target add two.
            if (lc >= 0 && lc < DOC_LAYER_LOCKS && design->layer_locks[static_cast<size_t>(lc)] != 0)
                ++*locked;
        }
    }
    msgcode_clear();
    return count;
}

// Needs a current document. The name is filled in even when no target is found, because
// tool_layer_build uses it for the new overlay; it stays empty when the layer has none.
zitemtree* tool_layer_target(zdoc_tag* tool, zitemtree* layer, char* name, bool make)
{
    zdoc_tag* design = current_doc_get();
    if (!layer_name(tool, layer, name))
        return nullptr;
    const bool main = std::strcmp(name, "MAIN") == 0;
    // A missing :S returns null at once, without a search through the overlays. In a layout MAIN
    // is not in the path table and is looked up as an overlay name.
    if (design->kind == DOC_DESIGN && main)
        return path_section(design, ":S");
    if (design->kind == DOC_LAYOUT) {
        for (const ztoollayermap& m : layer_paths) {
            if (std::strcmp(m.name, name) != 0)
                continue;
            zitemtree* s = path_section(design, m.path);
            if (s != nullptr)
                return s;
            const size_t n = std::strlen(m.path);
            // Only a path ending in :GEOM can be completed, and only on request. Each break here
            // leaves the table and goes on to the overlay search.
            if (!make || n <= 5 || std::strcmp(m.path + n - 5, ":GEOM") != 0)
                break;
            char up[64];
            // Cuts the last five characters: ":DIE:GEOM" has 9, so 4 remain and the parent is
            // ":DIE". The parent itself is not made.
            std::snprintf(up, sizeof up, "%.*s", static_cast<int>(n - 5), m.path);
            zitemtree* parent = path_section(design, up);
            if (parent == nullptr)
                break;
            // A parent whose last line is 300 gets GEOM at 400.
            const int line = itemtree_last_line(parent) + 100;
            if (line > LINE_LAST)
                break;
            zitemtree* geom = section_make_at(parent, "GEOM", line, 0);
            change_note_new_node_range(design, parent, line, line);
            return geom;
        }
    }
    // An overlay of the design with that name (the last one wins).
    const int overlays = overlay_count(design);
    const bool layout = design->kind == DOC_LAYOUT;
    zitemtree* found = nullptr;
    static char text[4097];
    for (int n = 1; n <= overlays; ++n) {
        char var[40];
        // A layout keeps overlay names under OLAY.SHT1 and its sections are called L1O<n>; other
        // documents use O<n>N$ and O<n>.
        if (layout)
            std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.NAME$", n);
        else
            std::snprintf(var, sizeof var, "O%dN$", n);
        text[0] = '\0';
        if (var_get_string(design, var, text) != 1 || std::strcmp(text, name) != 0) {
            msgcode_clear();
            continue;
        }
        char sect[16];
        std::snprintf(sect, sizeof sect, layout ? "L1O%d" : "O%d", n);
        zitemtree* s = section_find_child_cur(design->root, sect);
        msgcode_clear();
        // A later overlay of class 99 with the same name also cancels an earlier match: with O2
        // usable and O5 of class 99 the result is null.
        if (s != nullptr && section_class(s) != 99)
            found = s;
        else if (s != nullptr)
            found = nullptr;
    }
    return found;
}

namespace {

// A new overlay of the design for a layer without a target.
zitemtree* overlay_new(zdoc_tag* design, const char* name, int16_t cls)
{
    const float stored = overlay_count_raw(design);
    const int n = overlay_count(design) + 1;
    // A count the table cannot hold gets no overlay after it.
    if (n > OVERLAYS_MAX || stored > OVERLAYS_MAX || stored != stored) {
        msgcode_set("UILSPA");
        return nullptr;
    }
    const int line = line_find_before(design->root, OVERLAY_LINE_LIMIT) + 100;
    if (line > LINE_LAST) {
        msgcode_set("UILSPA");
        return nullptr;
    }
    // The count is raised only after both refusals, so a failed call leaves ZNOL as it was.
    var_set_real(design, "ZNOL", static_cast<float>(n));
    char sect[16];
    if (design->kind == DOC_LAYOUT) {
        // Groups are defined from the outside in, before the members that go into them.
        for (const char* g : {"OLAY.", "OLAY.SHT1.", "OLAY.SHT2.", "OLAY.SHT3."}) {
            var_define(design, g);
            msgcode_clear();
        }
        for (const char* v : {"OLAY.SHT1.N", "OLAY.SHT2.N", "OLAY.SHT3.N"}) {
            float have = 0.0f;
            // Counts that already exist for the sheets are kept; only missing ones start at 0.
            // SHT1 then gets the new number in any case.
            if (var_get_real(design, v, &have) != 1)
                var_set_real(design, v, 0.0f);
            msgcode_clear();
        }
        var_set_real(design, "OLAY.SHT1.N", static_cast<float>(n));
        char var[48];
        std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.", n);
        var_define(design, var);
        msgcode_clear();
        std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.ON", n);
        var_set_real(design, var, 1.0f);
        std::snprintf(var, sizeof var, "OLAY.SHT1.O%d.NAME$", n);
        var_set_string(design, var, name);
        std::snprintf(sect, sizeof sect, "L1O%d", n);
        // An overlay in a layout gets class 0, whereas a design's overlay takes over the class of
        // the tool layer.
        cls = 0;
    } else {
        char var[24];
        std::snprintf(var, sizeof var, "O%dN$", n);
        var_set_string(design, var, name);
        std::snprintf(sect, sizeof sect, "O%d", n);
    }
    msgcode_clear();
    zitemtree* s = section_make_at(design->root, sect, line, cls);
    change_note_new_node_range(design, design->root, line, line);
    return s;
}

}  // namespace

// Returns the new group, which belongs to the design's tree, or null on failure. The layer itself
// is changed too: its eraser lines are deleted once they have been applied. A refusal for lack of
// lines can come after the erasers have run, or after an overlay or holder has been made.
zitemtree* tool_layer_build(zdoc_tag* tool, zitemtree* layer, const ztransform_tag& xform)
{
    zdoc_tag* design = current_doc_get();
    // 1
    zitem* erasers = tool_items_of_type(tool, layer);
    char name[TOOL_LAYER_NAME_LEN + 1];
    zitemtree* target = tool_layer_target(tool, layer, name, true);
    if (!msgcode_ok()) {
        itemlist_free(&erasers);
        return nullptr;
    }
    // 2, 3
    if (target == nullptr) {
        // A layer without a name of its own passes its section name on, so an O3 with no O3N$
        // makes an overlay called "O3".
        if (name[0] == '\0') {
            char own[SECTION_NAME_LEN + 1];
            node_name(layer, own);
            std::snprintf(name, sizeof name, "%s", own);
        }
        target = overlay_new(design, name, section_class(layer));
        if (target == nullptr) {
            itemlist_free(&erasers);
            return nullptr;
        }
    }
    // Decided here because target may be changed to its U sub-section further down. The blank
    // after S rules out longer names that begin with S.
    const bool main_layer = target->header != nullptr && target->header->name[0] == 'S' &&
                            target->header->name[1] == ' ';
    // 4
    if (erasers != nullptr) {
        // The erasers are collected in the tool's coordinates and must be moved by the same
        // transform as the copy below, or they would meet the design's lines in the wrong place.
        itemlist_transform(&xform, erasers);
        zitemtree* tree = nullptr;
        section_build(design, erasers, 100, &tree);
        if (tree != nullptr) {
            doubles_pass_run(nullptr, design, target, tree, nullptr, TOOL_DOUBLES_TOLERANCE, true);
            msgcode_clear();
            itemtree_free(&tree);
        }
        // Done before the layer is copied, so that no eraser line gets into the design.
        tool_lines_delete_type(TOOL_ERASER_TYPE, layer);
    }
    // 5
    if (main_layer) {
        zitemtree* u = section_find_child_cur(target, "U");
        msgcode_clear();
        if (u != nullptr)
            target = u;
    }
    // 6
    const int last = itemtree_last_line(target);
    zitemtree* last_entry = last > 0 ? section_find_line(target, last) : nullptr;
    zitemtree* holder = nullptr;
    // The last entry is reused as holder only if it is a section without a placement and still has
    // lines left; a plain item there leads to a new holder.
    if (last_entry != nullptr && last_entry->header != nullptr && last_entry->header->placement == nullptr &&
        itemtree_last_line(last_entry) < HOLDER_LAST_MAX) {
        holder = last_entry;
    } else {
        // A target ending at or below 14900 gets its holder at 15000; one ending at 15000 gets the
        // next at 15100.
        const int l = last > HOLDER_BASE ? last + 100 : HOLDER_LINE;
        if (l > LINE_LAST) {
            msgcode_set("UILSPA");
            return nullptr;
        }
        char hname[16];
        std::snprintf(hname, sizeof hname, "U%d", (l - HOLDER_BASE) / 100);
        holder = section_make_at(target, hname, l, 0);
        change_note_new_node_range(design, target, l, l);
    }
    // 7
    const int gl = itemtree_last_line(holder) + 100;
    if (gl > LINE_LAST) {
        msgcode_set("UILSPA");
        return nullptr;
    }
    zitemtree* copy = itemtree_copy(layer, &xform);
    if (copy == nullptr)
        return nullptr;
    char gname[16];
    std::snprintf(gname, sizeof gname, "GT%d", gl / 100);
    section_name_insert(copy, gname, gl, holder);
    // Pruning sees the copy as class 0; the group class is set only after it.
    copy->header->sclass = 0;
    section_prune_empty(copy);
    copy->header->sclass = GROUP_CLASS;
    change_note_new_node_range(design, holder, gl, gl);
    return copy;
}

// On false, out is the identity and the tool's variables are unchanged. On true, out carries a
// tool drawn from the origin to the panel's place and direction in the design.
bool pulldown_panel_measure(zdoc_tag* design, zdoc_tag* tool, ztransform_tag* out)
{
    *out = xform_identity;
    // 1
    std::vector<zitemtree*> panels;
    panels_find(tool->root, &panels);
    int number = -1;
    // The first tool panel with a readable number decides which panel is looked for in the design.
    for (zitemtree* p : panels)
        if ((number = panel_number(p)) >= 0)
            break;
    if (number < 0)
        return false;
    // 2
    panels.clear();
    panels_find(design->root, &panels);
    zitemtree* panel = nullptr;
    zitemtree* panel_l = nullptr;
    for (zitemtree* p : panels) {
        zitemtree* l = section_find_child_cur(p, "L");
        msgcode_clear();
        if (l == nullptr || panel_number(p) != number)
            continue;
        const zitem* first = first_item(l);
        // A candidate needs the same number and an L section whose first item has type 262. The
        // loop does not stop at a match, so the last one wins.
        if (first != nullptr && first->type == PANEL_LINE_TYPE) {
            panel = p;
            panel_l = l;
        }
    }
    if (panel == nullptr)
        return false;
    // 3
    ztransform_tag r = xform_identity;
    zitemtree* label = section_find_line(panel, PANEL_LINE);
    const zitem* text = label != nullptr && label->header != nullptr ? first_item(label) : nullptr;
    // Turning by the negative angle of the label lays the panel level for measuring: a label at 90
    // gives a turn of -90. Without a text label nothing is turned.
    if (text != nullptr && text->kind == TPLOTTEXT)
        xform_rotation(-item_as_text(text)->angle, &r);
    zitem* head = nullptr;
    zitem* tail = nullptr;
    fitting_lines(design->root, &head, &tail);
    zitemtree* lines = nullptr;
    section_build(design, head, 100, &lines);
    zcoord_tag p{0.0f, 0.0f};
    // A point inside the panel's L section picks the outline that surrounds it among the design's
    // fitting lines.
    itemtree_interior_point(panel_l, &p);
    zitem* outline = lines != nullptr ? outline_around_point(design, lines, p) : nullptr;
    itemtree_free(&lines);
    msgcode_clear();
    if (outline == nullptr)
        return false;
    // 4
    zitem* lhead = nullptr;
    zitem* ltail = nullptr;
    entries_walk(
        panel_l, panel_l,
        [&](zitemtree* leaf) {
            if (leaf->item->kind == TLINE)
                itemlist_append_tail(item_copy(leaf->item), &lhead, &ltail);
        },
        [](zitemtree*) {});
    zsize_tag b1, b2;
    // Both boxes are taken after the rotation, so lengths and offsets follow the panel's own
    // direction.
    box_of(lhead, &r, &b1);
    box_of(outline, &r, &b2);
    itemlist_free(&lhead);
    itemlist_free(&outline);
    static char uni[4097];
    uni[0] = '\0';
    var_get_string(tool, "UNI$", uni);
    msgcode_clear();
    const float u = uni[0] == 'I' ? 25.4f : 1.0f;
    var_set_real(tool, "L", (b2.xmax - b2.xmin) / u);
    var_set_real(tool, "D", (b2.ymax - b2.ymin) / u);
    var_set_real(tool, "L2", (b1.xmax - b1.xmin) / u);
    var_set_real(tool, "D2", (b1.ymax - b1.ymin) / u);
    // The offsets run from the outline's lower left corner to that of the L lines: with left edges
    // at 100 and 105 and no division, OFFX is 5.
    var_set_real(tool, "OFFX", (b1.xmin - b2.xmin) / u);
    var_set_real(tool, "OFFY", (b1.ymin - b2.ymin) / u);
    msgcode_clear();
    ztransform_tag move = xform_identity;
    // b2 was measured after the rotation, so this shift has to follow it. Together they bring the
    // outline's corner to the origin, and the inverse leads from the origin back to the panel.
    move.tx = -b2.xmin;
    move.ty = -b2.ymin;
    ztransform_tag fwd;
    xform_compose(r, move, &fwd);
    xform_invert(fwd, out);
    return true;
}

void pulldown_transform(zdoc_tag* tool, const ztransform_tag& panel, ztransform_tag* out)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    fitting_lines(tool->root, &head, &tail);
    zsize_tag box;
    box_of(head, nullptr, &box);
    itemlist_free(&head);
    ztransform_tag move = xform_identity;
    // With no fitting lines the box has no usable corner, so the shift stays zero and the result
    // is the panel transform alone.
    if (!extent_is_empty(&box)) {
        move.tx = -box.xmin;
        move.ty = -box.ymin;
    }
    // The tool is brought to the origin first, because the panel transform starts from there.
    xform_compose(move, panel, out);
}

void tool_result_doubles(zdoc_tag* design, zitemtree* result, float tolerance)
{
    zitemtree* parent = result->header != nullptr ? result->header->parent : nullptr;
    if (parent == nullptr || result->header == nullptr) {
        doubles_pass_run(nullptr, design, design->root, result, nullptr, tolerance, true);
        return;
    }
    const int line = result->first;
    // The result is taken out of the design for the pass, so that its lines are not compared with
    // themselves as part of design->root.
    zitemtree* taken = section_take_line(parent, line);
    if (taken != result) {
        // Not where its header says: run on it where it stands.
        if (taken != nullptr)
            itemtree_insert(taken, parent);
        doubles_pass_run(nullptr, design, design->root, result, nullptr, tolerance, true);
        return;
    }
    doubles_pass_run(nullptr, design, design->root, result, nullptr, tolerance, true);
    // The pass's message code is carried over the reinsertion, so the caller sees how the pass
    // ended and not what the insert left behind.
    const zmsgcode kept = zstate->msgcode;
    msgcode_clear();
    itemtree_insert(taken, parent);
    // The parent links are set again once the section is back in the tree.
    section_header_parents_set(taken);
    zstate->msgcode = kept;
}
