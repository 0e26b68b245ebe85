// Document skeleton: the blank root section, the axis construction lines and
// the standard sections of a new design or layout. The sections are made
// empty; whoever fills the document puts its geometry into them.

#include "kernel/files/doc_skeleton.h"

#include <cstring>

#include "kernel/core/zstate.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"

namespace {

// Builds the starting tree of a document by hanging empty named sections below a root that the
// caller supplies, and adds axis lines to a section on request. Parents come before children,
// because each child is inserted below the node that its parent's step returned.
// document_sections_init adds its sections without a lookup, while document_main_design_ensure
// searches for each name first. The number scanner stands apart and touches no document.
constexpr int16_t AXIS_RULE_TYPE = 31;

zitemtree* section_add(zitemtree* parent, const char* name, int line)
{
    zitemtree* node = itemtree_node_new();
    section_name_insert(node, name, line, parent);
    return node;
}

void axis_line_add(zdoc_tag* doc, zitemtree* section, int16_t line, float vx, float vy)
{
    zitem* item = nullptr;
    item_new(&item, TCONLINE);
    zconline* c = item_as_conline(item);
    c->line = line;
    c->type = AXIS_RULE_TYPE;
    c->pointage = 0;
    c->mode = 0;
    c->point = zcoord_tag{0.0f, 0.0f};
    c->vector = zcoord_tag{vx, vy};
    itemtree_insert_item(doc, &item, section);
}

// The named section under parent, made at the line when it is missing.
zitemtree* section_find_or_add(zdoc_tag* doc, zitemtree* parent, const char* name, int line)
{
    zitemtree* found = section_find_child(doc, parent, name);
    return found != nullptr ? found : section_add(parent, name, line);
}

} // namespace

void section_make_blank(zitemtree* node)
{
    zsection_header* h = section_header_new();
    // Blanks fill the whole name field, and no terminating zero is written here.
    std::memset(h->name, ' ', SECTION_NAME_LEN);
    node->header = h;
    node->kind = TREE_SECTIONS;
}

void section_add_axis_conlines(zdoc_tag* doc, zitemtree* section)
{
    axis_line_add(doc, section, 10, 0.0f, 1.0f);
    axis_line_add(doc, section, 20, 1.0f, 0.0f);
}

void document_sections_init(zdoc_tag* doc, zitemtree* root, int layout)
{
    if (layout != 0) {
        var_define(doc, "LAY.");
        var_define(doc, "LAY.SHT1.");
        var_set_real(doc, "LAY.CSHT", 1.0f);
        // Drops any code left by the variable calls above, or pending from before them, before the
        // sections are added.
        msgcode_clear();
        section_add(root, "SHEET", 100);
        section_add(root, "L1", 200);
        section_add(root, "DIE", 300);
        return;
    }
    zitemtree* s = section_add(root, "S", 100);
    section_add(s, "D", 100);
    zitemtree* u = section_add(s, "U", 200);
    section_add(u, "U1", 15000);
}

// The line numbers count just for sections made here; a section that is found stays where it is.
// If "S" is missing, the search goes on below the new, empty node, so its children are made too.
void document_main_design_ensure(zdoc_tag* doc, zitemtree* root)
{
    zitemtree* s = section_find_or_add(doc, root, "S", 100);
    section_find_or_add(doc, s, "D", 100);
    zitemtree* u = section_find_or_add(doc, s, "U", 200);
    section_find_or_add(doc, u, "U1", 15000);
}

// Signs and points are skipped like any other non-digit: "-5" gives 5, and "1.5" takes two calls,
// giving 1 and then 5.
void text_scan_number(const char* text, int length, int* position, int* value)
{
    int p = *position < 1 ? 1 : *position;
    while (p <= length && !(text[p - 1] >= '0' && text[p - 1] <= '9'))
        ++p;
    if (p > length) {
        *position = p;
        return;
    }
    int v = 0;
    bool too_big = false;
    while (p <= length && text[p - 1] >= '0' && text[p - 1] <= '9') {
        // The test comes before the multiplication, so the largest result is 3275 * 10 + 9 =
        // 32759, which fits 16 signed bits. Once v reaches 3276 it stops growing, so every further
        // digit of the run also counts as too big.
        if (v >= 3276)
            too_big = true;
        else
            v = v * 10 + (text[p - 1] - '0');
        ++p;
    }
    *position = p;
    if (!too_big)
        *value = v;
}
