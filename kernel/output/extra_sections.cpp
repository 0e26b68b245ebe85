// The extra tooling sections of an output root.

#include "kernel/output/extra_sections.h"

#include <cstdio>
#include <cstring>

#include "KVDLib/outputs_options.h"
#include "kernel/contour/locate.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/output/layer_filter.h"
#include "kernel/output/outline_strokes.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"
#include "kernel/tooling/crease_check.h"
#include "kernel/tooling/rubber_outputs.h"

namespace {

// Makes the extra tooling sections of an output root: etched numbers for the blanker grid's cells,
// the cut and crease annotation, and the rubber fills and labels. The section functions check the
// process options, have a tree made, and hand it to output_root_insert, which takes it over: it
// ends up in the root or is freed. Lines are settled at insertion, so the order of the calls
// decides which section keeps a contested line and where the annotation lands.
constexpr float INCH_HUNDREDTHS = 0.254f;   // hundredths of an inch in millimetres
constexpr float CELL_NUMBER_SHIFT = 5.0f;
constexpr int16_t NUMBER_JUST = 4;
constexpr int LINE_MAX = 30000;
constexpr uint32_t SWITCH_CUTCREASE = 0x800;

// The plot text option as the extra sections read it: 3 (texts as they are)
// counts as 0.
int text_value(const zprocoptparams* opts)
{
    return opts->plot_text == 3 ? 0 : opts->plot_text;
}

// An empty list gives null instead of an empty tree, which output_root_insert takes as nothing to
// insert.
zitemtree* tree_of(zdoc_tag* doc, zitem* list)
{
    if (list == nullptr)
        return nullptr;
    zitemtree* t = nullptr;
    section_build(doc, list, 0, &t);
    return t;
}

}  // namespace

bool output_root_insert(zitemtree* root, zitemtree* node, const char* name, int line)
{
    if (node == nullptr)
        return false;
    int at = line < 1 ? 1 : line;
    // Walks up past taken lines: with 710 occupied the node goes to 711. The search gives up once
    // 30000 is passed.
    while (at <= LINE_MAX && section_find_line(root, at) != nullptr)
        ++at;
    if (root == nullptr || at > LINE_MAX) {
        // The node belongs to this function from the call on, so it is freed here on failure and
        // the caller must not touch it after false.
        itemtree_free(&node);
        return false;
    }
    section_name_insert(node, name, at, root);
    return true;
}

zitemtree* blanker_cell_numbers(zdoc_tag* doc, const ztransform_tag& xform, bool mirrored,
                                const zprocoptparams* opts, int plot_text, int16_t code)
{
    if (doc == nullptr || doc->root == nullptr || opts == nullptr || opts->blanker_numbers == 0)
        return nullptr;
    // Whatever the two lookups do to the message code is undone, so a document without the frame
    // or the grid leaves the caller's code as it was.
    const zmsgcode saved = zstate->msgcode;
    zitemtree* frame = section_find_child(doc, doc->root, "BLKFRAME");
    zitemtree* grid = frame != nullptr ? section_find_child(doc, frame, "GRID") : nullptr;
    zstate->msgcode = saved;
    if (grid == nullptr)
        return nullptr;
    // 200 hundredths of an inch at scale 2 give 200 x 0.254 x 2 = 101.6 mm.
    const float height = opts->blanker_number_height * INCH_HUNDREDTHS * xform_scale(&xform);
    int16_t font_code = 0;
    zfontdata* font = font_current_data(doc, &font_code);
    zitem* numbers = nullptr;
    section_entries_each(grid, [&](zitemtree* cell) {
        // Returning true skips this cell and goes on with the next. Only an inverted box counts as
        // no box; one of zero width or height passes.
        if (cell->first > LINE_MAX || cell->header == nullptr || cell->extent.xmax < cell->extent.xmin ||
            cell->extent.ymax < cell->extent.ymin)
            return true;
        // The name is copied with a terminator of its own because sscanf needs one and a name may
        // fill the whole header field.
        char name[SECTION_NAME_LEN + 1];
        std::memcpy(name, cell->header->name, SECTION_NAME_LEN);
        name[SECTION_NAME_LEN] = '\0';
        int n = -1;
        // "N12" gives 12 and "N0" gives 0. "N" and "NX" convert nothing, and "N-3" reads as -3 and
        // fails the sign test.
        if (name[0] != 'N' || std::sscanf(name, "N%d", &n) != 1 || n < 0)
            return true;
        zcoord_tag p{};
        itemtree_interior_point(cell, &p);
        zcoord_tag at{};
        // The shift is added before the transform and so scales with the output: an inner point
        // (10, 10) at scale 2 with offset (100, 200) puts the number at (130, 230).
        xform_apply_point(p.x + CELL_NUMBER_SHIFT, p.y + CELL_NUMBER_SHIFT, &xform, &at);
        itemlist_append(&numbers,
                        number_label_make(doc, n, height, at, 0.0f, NUMBER_JUST, font, font_code, plot_text, code, mirrored));
        return true;
    });
    zstate->msgcode = saved;
    return tree_of(doc, numbers);
}

void blanker_output_section(zdoc_tag* doc, const zseldata* filter, const zprocoptparams* opts,
                            const ztransform_tag& xform, bool mirrored, zitemtree* root)
{
    if (doc == nullptr || opts == nullptr || root == nullptr || opts->blanker_numbers == 0 ||
        !filter_has_section(doc, filter, "BLKFRAME"))
        return;
    zitemtree* numbers = blanker_cell_numbers(doc, xform, mirrored, opts, text_value(opts), OUTPUT_ETCH_CODE);
    output_root_insert(root, numbers, "BARID", OUTPUT_LINE_BARID);
}

zitemtree* cutcrease_output_section(zdoc_tag* doc, const zseldata* filter, const zitemref* root_ref,
                                    const zprocoptparams* opts, zitemtree* root)
{
    if (doc == nullptr || opts == nullptr || root == nullptr || (opts->output_switches & SWITCH_CUTCREASE) == 0)
        return nullptr;
    zitem* items = cutcrease_annotate(doc, filter, root_ref, opts->output_switches, doc->text_size);
    zitemtree* node = tree_of(doc, items);
    if (node == nullptr)
        return nullptr;
    return output_root_insert(root, node, "CCANN", itemtree_last_line(root) + 1) ? node : nullptr;
}

void rubber_output_sections(zdoc_tag* doc, const zprocoptparams* opts, const ztransform_tag& xform, bool mirrored,
                            int32_t rubber_flags, bool rubber_labels, bool layout_labels, zitemtree* root)
{
    // Stops only when both options are off; past this point the label sections go by the two flags
    // passed in, the fills by rubber_flags together with their option.
    if (doc == nullptr || opts == nullptr || root == nullptr || (opts->rubber_fills == 0 && opts->rubber_labels == 0))
        return;
    const zrubout out{opts->rubber_fill_option != 0, opts->rubber_label_option != 0, opts->rubber_label_height};
    const int mode = text_value(opts);
    const bool fills = opts->rubber_fills != 0;
    if ((rubber_flags & OUTFILTER_RUBBER) != 0 && fills)
        output_root_insert(root, rubber_fills_build(doc, xform, out, RUBBER_OUT_PIECES), "RUBFILL",
                           OUTPUT_LINE_RUBFILL);
    if (rubber_labels)
        output_root_insert(root,
                           rubber_labels_build(doc, xform, out, mode, OUTPUT_ETCH_CODE, mirrored ? 1 : 0,
                                               RUBBER_OUT_PIECES),
                           "RUBELN", OUTPUT_LINE_RUBELN);
    if ((rubber_flags & OUTFILTER_RLAYOUT) != 0 && fills)
        output_root_insert(root, rubber_fills_build(doc, xform, out, RUBBER_OUT_LAYOUT), "RLFILL",
                           OUTPUT_LINE_RLFILL);
    if (layout_labels)
        output_root_insert(root,
                           rubber_labels_build(doc, xform, out, mode, OUTPUT_ETCH_CODE, mirrored ? 1 : 0,
                                               RUBBER_OUT_LAYOUT),
                           "RLELN", OUTPUT_LINE_RLELN);
}
