// JOINFILLs: filled sub-sections of one class united into the first of them
// through the section-region union of kernel/contour.

#include "kernel/tooling/fill_join.h"

#include <map>
#include <vector>

#include "kernel/contour/section_region.h"
#include "kernel/core/current_context.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"

namespace {

// The limit is inclusive: a section with stroke 10 is collected and one with stroke 9 is left
// alone.
constexpr int16_t filled_stroke = 10;   // stroke codes from 10 on fill their outline
constexpr float loop_gap = 0.005f;

}   // namespace

int fill_sections_join(zdoc_tag* doc, zitemtree* section)
{
    // The sections are gathered in full before the first is taken out, because section_take_line
    // changes the tree that the walk is going through. Each list keeps the order of the walk, so
    // list[0] is the section the others are united into.
    std::map<int16_t, std::vector<zitemtree*>> by_class;
    section_entries_each(section, [&](zitemtree* n) {
        if (n->header != nullptr && n->kind != TREE_PLACED && n->header->stroke >= filled_stroke)
            by_class[n->header->sclass].push_back(n);
        return true;
    });
    int joined = 0;
    for (auto& c : by_class) {
        std::vector<zitemtree*>& list = c.second;
        // Starting at 1 leaves a class with a single section untouched. A message code set by one
        // union ends the joining for this class and for those after it.
        for (size_t k = 1; k < list.size() && msgcode_ok(); ++k) {
            zitemref at;
            itemref_init(doc, section, &at);
            // The old state is noted while the section is still in the tree; after
            // section_take_line its line is gone from there.
            change_note_old_range(doc, &at, list[k]->first, list[k]->first);
            zitemtree* source = section_take_line(section, list[k]->first);
            if (source == nullptr)
                continue;
            section_region_add(zsectregionargs{loop_gap, source, list[0]});
            ++joined;
        }
        if (list.size() > 1) {
            zitemref at;
            itemref_init(doc, section, &at);
            change_note_new_range(doc, &at, list[0]->first, list[0]->first);
        }
    }
    return joined;
}

void joinfills_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    // The section: the path given, else the section option (FILe refused).
    zitemref ref{};
    if (opt_given(kwno::K_POSITIONAL) && opt_text_count(kwno::K_POSITIONAL) > 0)
        opt_section_by_path_up(opt_first_text(kwno::K_POSITIONAL), &ref);
    else
        opt_get_section(true, &ref);
    // Both ways of naming the section report failure through the message code, so one check serves
    // them.
    if (!msgcode_ok())
        return;
    if (ref.section == nullptr) {
        msgcode_set("USNNOT");
        return;
    }
    fill_sections_join(doc, ref.section);
    itemref_release_doc(&ref);
}
