// The duplicating commands DUPDESIGN, FITDESIGN and DUPITEM, the default
// ITEMREF they share (the view's current position text "(path:C5,3)" split
// at its last comma into the section path and the line value that ITEMREF
// would carry), and FIXplot.

#include "kernel/commands/dup_cmds.h"

#include <cstdio>
#include <cstring>

#include "kernel/geom/construct.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/files/scratch_doc.h"
#include "kernel/output/dupitem_source.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/ruletypes/ruletypes_merge.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"

namespace {
// These commands copy a prepared design or item into the current document as a new labelled line,
// and one more stores the view's plot state. A copying command first settles ITEMREF through
// itemref_default_current, then loads its source, then inserts it. The two design commands share
// scratch_design_load and design_place and differ in the transform they pass. Errors travel in the
// shared message code, which the commands test between steps.
constexpr int KW_ITEMREF = 140;
constexpr int KW_WINDOW = 286;
constexpr int KW_ROTATE = 220;
constexpr int KW_GAP = 121;
constexpr int REF_TEXT_MAX = 131;
constexpr int16_t DUP_CLASS = 900;
// Anchors are numbered row by row, three to a row, so 4 is the middle row (4 / 3) and the middle
// column (4 % 3).
constexpr int16_t ANCHOR_CENTRE = 4;
constexpr const char* DUP_LABEL = "DUP";
constexpr const char* FIT_LABEL = "FIT";

}  // namespace

bool scratch_design_load(const char* file, zitemtree** root, zdoc_tag** temp)
{
    *root = nullptr;
    *temp = nullptr;
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr)
        return false;
    zdoc_tag* source = nullptr;
    // In memory mode *temp stays null, which tells design_place that there is no document to free
    // and no undo note to make.
    if (doc->scratch_mode == SCRATCH_MODE_MEMORY) {
        *root = doc->scratch_section;
        source = doc->scratch_doc;
    } else {
        *temp = scratch_file_read(file);
        if (*temp == nullptr)
            return false;
        *root = (*temp)->root;
        source = *temp;
    }
    if (*root == nullptr)
        return false;
    zitemref ref{};
    itemref_init(doc, *root, &ref);
    ruletypes_merge(source, 0, &ref);
    // A code left by the merge is dropped, so that the test in design_place sees the result of the
    // copy alone.
    msgcode_clear();
    return true;
}

namespace {

// Copies the loaded design into a new labelled line at ITEMREF through the
// transform; the new section gets class 900 and, for a design read from its
// file, is noted for undo; the file's document is freed.
void design_place(zitemtree* root, zdoc_tag* temp, const char* label, const ztransform_tag& t)
{
    labelled_section_copy(label, root, false, t);
    zview_tag* v = current_view_get();
    zdoc_tag* doc = current_doc_get();
    if (msgcode_ok() && v != nullptr && v->cur.section != nullptr) {
        // Line numbers are held in hundredths and the copy has moved the position on by one whole
        // line, so a cur_line of 300 means the new section is at 200.
        const int line = v->cur_line - 100;
        zitemtree* node = section_find_line(v->cur.section, line);
        if (node != nullptr && node->header != nullptr) {
            node->header->sclass = DUP_CLASS;
            if (temp != nullptr)
                change_note_new_node_range(doc, v->cur.section, line, line);
        }
    }
    // Freed even when the copy failed; root points into this document and must not be used
    // afterwards.
    if (temp != nullptr)
        doc_free(temp);
}

}  // namespace

void itemref_default_current()
{
    if (opt_given(KW_ITEMREF))
        return;
    static char text[TEXT_AREA_LEN + 8];
    text[0] = '\0';
    if (!position_text(-1, false, text)) {
        // An unknown position is no error: with the code cleared, the callers go on without
        // ITEMREF.
        msgcode_clear();
        return;
    }
    const char* open = std::strchr(text, '(');
    const char* comma = std::strrchr(text, ',');
    if (open == nullptr || comma == nullptr || comma < open)
        return;
    // Leaves out both the bracket and the comma: in "(:A:U1,1)" they stand at 0 and 6, so 5
    // characters remain, ":A:U1".
    int len = static_cast<int>(comma - open - 1);
    if (len > REF_TEXT_MAX)
        len = REF_TEXT_MAX;
    float value = 0.0f;
    // The number is read before anything is pushed, so text that does not parse leaves the options
    // untouched.
    if (std::sscanf(comma + 1, "%f", &value) != 1)
        return;
    textstack_push(open + 1, len);
    optval_push_real(value);
    optarg_record(KW_ITEMREF);
}

void dupitem_cmd()
{
    itemref_default_current();
    if (!msgcode_ok())
        return;
    zitem* item = nullptr;
    if (!scratch_item_load(&item))
        return;
    line_insert_noted(DUP_LABEL, item, 0, true);
}

void dupdesign_cmd()
{
    itemref_default_current();
    if (!msgcode_ok())
        return;
    zitemtree* root = nullptr;
    zdoc_tag* temp = nullptr;
    if (scratch_design_load("DUPDESIGN.KVD", &root, &temp))
        design_place(root, temp, DUP_LABEL, xform_identity);
}

void design_fit_transform(const zsize_tag& frame, const zsize_tag& box, float angle, float gap, int alignment,
                          ztransform_tag* out)
{
    const float scale = box_fit_scale(&frame, &box, angle, gap);
    zcoord_tag offset{};
    box_align_offset(&frame, &box, angle, gap, scale, false, alignment, &offset);
    xform_rot_scale(scale, angle, false, out);
    // The offset was worked out for the box already turned and scaled, so it is added last. A 200
    // x 50 box in a 100 x 50 frame gets scale 0.5 and height 25; centred, it moves up 12.5.
    out->tx += offset.x;
    out->ty += offset.y;
}

void fitdesign_cmd()
{
    if (!opt_given(KW_WINDOW)) {
        msgcode_set("UIDMIS");
        return;
    }
    zdoc_tag* doc = current_doc_get();
    const float unit = doc != nullptr && doc->unit > 0 ? doc->unit : 1.0f;
    zcoord_tag p1{};
    zcoord_tag p2{};
    opt_get_box(KW_WINDOW, unit, true, &p1, &p2);
    if (!msgcode_ok())
        return;
    int16_t anchor = ANCHOR_CENTRE;
    opt_get_anchor(&anchor);
    if (!msgcode_ok())
        return;
    // Turns the row-by-row anchor into the column-by-column alignment: 4 gives 1 + 1 + 3 = 5, the
    // centre, and 6 gives 2 + 1 + 0 = 3, left column and bottom row.
    const int alignment = anchor / 3 + 1 + (anchor % 3) * 3;
    const float angle = opt_given(KW_ROTATE) ? opt_get_angle(KW_ROTATE, 1.0f) : 0.0f;
    const float gap = opt_given(KW_GAP) ? opt_get_length(KW_GAP, unit) : 0.0f;
    if (!msgcode_ok())
        return;
    itemref_default_current();
    if (!msgcode_ok())
        return;
    zitemtree* root = nullptr;
    zdoc_tag* temp = nullptr;
    if (!scratch_design_load("FITDESIGN.KVD", &root, &temp))
        return;
    const zsize_tag frame{p1.x, p2.x, p1.y, p2.y};
    ztransform_tag t{};
    // The extent is read before design_place, which may free the document that holds root.
    design_fit_transform(frame, root->extent, angle, gap, alignment, &t);
    design_place(root, temp, FIT_LABEL, t);
}

void fixplot_cmd()
{
    zview_tag* v = current_view_get();
    if (v == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    // Both values are copied, so later changes to the window's transform leave the fixed one
    // alone.
    v->fixed_plot_xform = v->window_xform1;
    v->fixed_plot_settings = v->words4;
}
