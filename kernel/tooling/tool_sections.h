// Stripping tool sections of a layout: finding a section under the root by
// name, the curves of a section that pass a test, the lower stripping hole
// section of the female board under a point, the section a placed stripping
// tool goes into, and the document's table of tool-class names ("STCOM.").
#pragma once

#include "kernel/core/geom_types.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"

struct zdoc_tag;
struct zitemtree;

// The section of the name (a path such as "FSTRIP:STRIPIN" too) under the
// document's root; null without the document, its root or the section. No
// message code is left set.
zitemtree* layout_root_section(zdoc_tag* doc, const char* name);

// Copies of the section's curves for which keep(item) is true, in order;
// the copies it refuses are freed. Null without the section.
template <typename Keep>
zitem* section_curves_kept(zitemtree* section, Keep keep)
{
    if (!section)
        return nullptr;
    zitem* all = section_curve_list(section);
    zitem* out = nullptr;
    while (all) {
        zitem* it = all;
        all = it->link;
        it->link = nullptr;
        if (keep(it))
            itemlist_append(&out, it);
        else
            item_free(&it);
    }
    return out;
}

// The last sub-section (in line order) of "FSTRIP:STRIPIN" whose box grown
// by 0.5 holds the point and whose items, as a closed path, have it inside
// or on them (tolerance 0.5). Null without "FSTRIP:STRIPIN" or such a
// section; no message code is left set.
zitemtree* stripin_hole_at_point(zdoc_tag* doc, const zcoord_tag* point);

// ---- Sections and classes of placed stripping tools

constexpr int TOOL_CLASS_MAX = 99;      // classes 1..99, section classes 701..799
constexpr int TOOL_CLASS_BASE = 700;    // section class of class n: 700 + n
constexpr int TOOL_ALIGN_CLASS = 99;    // class of a generated "ALIGN" section

// A new empty section named prefix + number for a tool placed at the point:
// under "MSTRIP:STRIPIN" when the point lies in a lower stripping hole of
// "FSTRIP:STRIPIN", else under "MSTRIP:STRIPOUT:GUL" (the sections of the
// path are made when missing); the number and the line are the parent's
// last line number plus 1. Null with "UWSCUR" without a document, "UILSPA"
// when the parent's line numbers are used up.
zitemtree* tool_section_new(zdoc_tag* doc, const zcoord_tag* point, const char* prefix);

// Looks the name up in "STCOM.C<n>.W$" for n = 1..99 in order, stopping at
// the first undefined one, at the first equal to the name ignoring case, or
// at 99; *slot becomes 700 + the number reached. True when the name was
// found. No message code is left set.
bool tool_class_slot(zdoc_tag* doc, const char* name, int* slot);
// tool_class_slot, and when the name is new the slot's record is defined
// (slot 99 renamed when all 99 are used) and its "W$" set to the name.
// Returns the class number n (1..99), 0 on failure (code left set).
int tool_class_define(zdoc_tag* doc, const char* name);
// The tool name of the section class (700 + n) into text (4097 bytes):
// empty for 700 itself. True when the class has a name.
bool tool_class_name(zdoc_tag* doc, int section_class, char* text);
// The file's bare name: directory and a ".KVD" or ".MFG" extension removed
// (case ignored); at most cap - 1 characters.
void tool_file_bare_name(const char* file, char* out, int cap);

// Classes a tool that GEOMtool has copied into its section: in a layout the
// tool's sub-sections of classes 701..799 take the classes of the source
// document's names, its pusher clearance (190) and alignment lines (203,
// 204) become "ALIGN" sections (alignment lines made from a closed
// clearance that is no circle), and the tool section gets the class of the
// file's bare name. placement maps the tool's own frame into the layout.
void tool_class_assign(zdoc_tag* doc, zdoc_tag* source, const char* file, const ztransform_tag* placement,
                       int spare, zitemtree* tool);

// Alignment lines (rule type 203) under a closed pusher clearance: the
// clearance items (190) are joined into chains; when they close, the pieces
// below the horizontal through the middle of their box, run left to right
// and sorted by start x. Null when the clearance is not closed. The items
// are not changed; the result is the caller's.
zitem* pusher_alignment_lines(const zitem* items);
