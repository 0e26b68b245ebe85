// The output layer filter: a copy of the view's filter narrowed to the host's
// layer sections and corrected by the process options and the rules between
// the standard sections of a manufacturing document.

#include "kernel/output/layer_filter.h"

#include <cstring>

#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/contour/output_paths.h"

namespace {

// Builds the filter that decides which top-level sections and item kinds an output copies. It
// starts from the current view's filter, switches item kinds off, and then applies the host's
// layers, the guillotine or cut-stripping rule, the rubber rule and the stripping kind, in that
// order. A section is chosen by its line number in the line criterion, so the helpers look a name
// up under the root and add, remove or compare its line. Later steps read the choices the earlier
// ones left, so their order matters.
zitemtree* top_section(zdoc_tag* doc, const char* name)
{
    if (doc == nullptr || doc->root == nullptr)
        return nullptr;
    return section_find_child(doc, doc->root, name);
}

bool chosen(zdoc_tag* doc, const zseldata* filter, const char* name)
{
    return filter_has_section(doc, filter, name);
}

void section_add(zdoc_tag* doc, zseldata* filter, const char* name)
{
    if (const zitemtree* s = top_section(doc, name))
        filter_add_value(CK_LINES, s->first, filter);
}

void section_remove(zdoc_tag* doc, zseldata* filter, const char* name)
{
    if (const zitemtree* s = top_section(doc, name))
        filter_remove_value(CK_LINES, s->first, filter);
}

void sections_apply(zdoc_tag* doc, const zoutfilterrun* run, zitemref* ref, zseldata* filter)
{
    itemref_copy(&doc->pos, ref);
    // Without layer paths the lines taken over from the view stay as they are.
    if (run->layer_count > 0 && run->layer_paths != nullptr) {
        filter_lines_from_paths(doc, run->layer_count, run->layer_paths, filter);
        if (run->plain)
            filter_drop_class_sections(doc, filter);
    }
}

}  // namespace

bool filter_has_section(zdoc_tag* doc, const zseldata* filter, const char* name)
{
    const zitemtree* s = top_section(doc, name);
    if (s == nullptr)
        return false;
    for (const zcriterion* c = filter_find_key(filter, CK_LINES); c != nullptr; c = c->next_range)
        if (c->v.i.lo == c->v.i.hi && c->v.i.lo == s->first)
            return true;
    return false;
}

bool layer_paths_include(zdoc_tag* doc, int count, char** paths, const char* path)
{
    if (paths == nullptr)
        return false;
    for (int i = 0; i < count; ++i) {
        if (paths[i] == nullptr || std::strcmp(paths[i], path) != 0)
            continue;
        // An equal string is not enough: the path must resolve to a section that holds something,
        // otherwise the search goes on with the remaining paths.
        zitemref ref{};
        if (doc_path_resolve(doc, path, &ref) && ref.section != nullptr && !itemtree_is_empty(ref.section))
            return true;
    }
    return false;
}

void filter_drop_class_sections(zdoc_tag* doc, zseldata* filter)
{
    if (doc == nullptr || doc->kind != DOC_DESIGN || doc->root == nullptr)
        return;
    const zcriterion* c = filter_find_key(filter, CK_LINES);
    // The lines are gathered first and removed after the walk, so the chain of values is not
    // changed while it is being followed.
    int16_t drop[64];
    int n = 0;
    for (; c != nullptr && n < 64; c = c->next_range) {
        if (c->v.i.lo != c->v.i.hi)
            continue;
        const zitemtree* s = section_find_line(doc->root, c->v.i.lo);
        // The line must be the section's own first line, not merely one at which the lookup finds
        // a section.
        if (s != nullptr && s->header != nullptr && s->first == c->v.i.lo) {
            const int cls = s->header->sclass;
            if (cls == 19 || cls == 20 || cls == 21 || cls == 23)
                drop[n++] = c->v.i.lo;
        }
    }
    for (int i = 0; i < n; ++i)
        filter_remove_value(CK_LINES, drop[i], filter);
}

void filter_add_male_strip(zdoc_tag* doc, zseldata* filter, int tool_type)
{
    const zitemtree* s = top_section(doc, "MSTRIP");
    if (s == nullptr)
        return;
    filter_add_value(CK_LINES, s->first, filter);
    filter_tool_types(filter, tool_type);
}

bool filter_single_section(const zseldata* filter)
{
    const zcriterion* c = filter_find_key(filter, CK_LINES);
    return c == nullptr || (c->v.i.lo == c->v.i.hi && c->next_range == nullptr);
}

void rubber_sections_filter(zdoc_tag* doc, bool removal, bool output_option, zseldata* filter,
                            zoutfilterresult* result)
{
    // All three choices are read before "RUBBER" may leave the filter, so the result still reports
    // it. With "RUBBER" and "RLAYOUT" chosen and removal on, "RUBBER" goes but the result bits are
    // 1 + 2 = 3.
    const bool rubber = chosen(doc, filter, "RUBBER");
    const bool rlayout = chosen(doc, filter, "RLAYOUT");
    const bool die = chosen(doc, filter, "DIE");
    if (rubber && removal && !filter_single_section(filter))
        section_remove(doc, filter, "RUBBER");
    result->rubber_output = output_option && (rubber || die);
    result->rubber_layout = output_option && rlayout;
    result->rubber = (rubber ? OUTFILTER_RUBBER : 0) + (rlayout ? OUTFILTER_RLAYOUT : 0);
}

void output_layer_filter(const zoutfilterrun* run, zitemref* ref, zseldata* filter, zoutfilterresult* result)
{
    *result = zoutfilterresult{};
    zdoc_tag* doc = current_doc_get();
    // Without a current document the result stays zeroed, and neither the filter nor the reference
    // is touched.
    if (doc == nullptr || doc->root == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    const zview_tag* view = current_view_get();
    if (view != nullptr)
        filter_copy(&view->filter, filter);
    else
        filter_init(filter);
    // The output scan drops the kind flags 3 and 10 (construction lines and
    // masks) and, in scan mode 2, the flags 7, 8, 9 and 11 (fills, strokes,
    // pictures, graphics), by the filter's own flag numbers. Texts and
    // beziers stay: the output outlines its texts and finishes beziers as
    // arcs, and both would find nothing were they left out here.
    filter->kinds[FK_CONLINE] = 0;
    filter->kinds[FK_MASK] = 0;
    if (run->scan_mode == 2)
        for (int k : {FK_FILL, FK_STROKE, FK_IMAGE, FK_GRAPHICS})
            filter->kinds[static_cast<size_t>(k)] = 0;
    // Window criteria copied from the view are dropped so that they cannot narrow the output.
    criteria_release(&filter->windows);
    filter->graphics_mode = static_cast<int16_t>(run->scan_mode == 3 ? 1 : run->scan_mode);

    // Must be read before the layers are applied, because the host's paths replace the view's
    // lines; the "DIE" rule at the end needs to know what the view had chosen.
    const bool rulepath_before = chosen(doc, filter, "RULEPATH");
    sections_apply(doc, run, ref, filter);
    if (run->guillotine != 0) {
        section_add(doc, filter, "GUILL");
    } else {
        sections_apply(doc, run, ref, filter);
        const bool l1 = chosen(doc, filter, "L1");
        const bool strip = chosen(doc, filter, "STRIP");
        // With "L1" chosen and option 1, "STRIP" joins the filter. With neither "L1" nor "STRIP"
        // chosen, the host's option grows by 2, so 0 becomes 2 and 1 becomes 3; running again on
        // the same variable would add 2 once more.
        if (run->cut_stripping != nullptr) {
            if (l1 && *run->cut_stripping == 1 && !strip)
                section_add(doc, filter, "STRIP");
            else if (!l1 && !strip)
                *run->cut_stripping += 2;
        }
    }

    // Comes after the sections above were added, because whether "RUBBER" is the only section
    // depends on them.
    rubber_sections_filter(doc, run->rubber_removal, run->rubber_output, filter, result);

    // Goes by the host's paths, not by the filter: both sections must be named there and hold
    // something. The entry under 22 carries no chain.
    if (run->groups != nullptr && layer_paths_include(doc, run->layer_count, run->layer_paths, ":L1") &&
        layer_paths_include(doc, run->layer_count, run->layer_paths, ":RULEPATH"))
        codegroups_add_chain(22, nullptr, run->groups);

    if (run->strip_output_kind == 1) {
        filter_add_male_strip(doc, filter, 3);
    } else if (run->strip_output_kind == 2) {
        // Kind 2 leaves the sections alone and only takes these five codes out of the type
        // criterion.
        for (int16_t code : {184, 185, 177, 178, 179})
            filter_remove_value(CK_TYPE, code, filter);
    } else {
        // "FSTRIP" brings "MSTRIP" along with tool type 2. If the host chose "MSTRIP" itself, its
        // rule codes are not added here.
        if (chosen(doc, filter, "FSTRIP") && !chosen(doc, filter, "MSTRIP"))
            filter_add_male_strip(doc, filter, 2);
        const zitemtree* rulepath = top_section(doc, "RULEPATH");
        // "DIE" gives way only when the view had "RULEPATH" chosen and that section holds
        // something. For example, a view with "RULEPATH" and the host layer ":DIE" end with
        // "RULEPATH" alone; with an empty "RULEPATH" the die stays.
        if (rulepath_before && chosen(doc, filter, "DIE") && rulepath != nullptr && !itemtree_is_empty(rulepath)) {
            section_remove(doc, filter, "DIE");
            if (!chosen(doc, filter, "RULEPATH"))
                section_add(doc, filter, "RULEPATH");
        }
    }
}
