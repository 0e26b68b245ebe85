// The output section ":TEMPOUTPUT": built from a die section's splits or from
// the copy of the selected layers, checked in the split mode, cleared with the
// temporary documents and the output variables, or made empty for a scan.

#include "kernel/output/output_section.h"

#include <cstring>

#include "KVDLib/outputs_options.h"
#include "kernel/contour/rule_paths.h"
#include "kernel/core/zstate.h"
#include "kernel/draw/explode_cache.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/output/copy_by_tool.h"
#include "kernel/output/die_splits.h"
#include "kernel/output/sample_output.h"
#include "kernel/output/stretch_stage.h"
#include "kernel/contour/output_paths.h"

// The section is made under the document's root, not under its current
// section: ":TEMPOUTPUT" is an absolute path, so a section made inside a
// current subsection would never resolve, and every later look-up (the
// output scan, its size, the clear) finds it only at the top.
bool output_section_ensure(zdoc_tag* doc, zitemref* out)
{
    if (doc == nullptr || doc->root == nullptr)
        return false;
    if (doc_path_resolve(doc, ":TEMPOUTPUT", out))
        return true;
    zitemtree* node = section_node_new("TEMPOUTPUT");
    section_name_insert(node, "TEMPOUTPUT", OUTPUT_SECTION_LINE, doc->root);
    node->header->sclass = OUTPUT_SECTION_CLASS;
    return doc_path_resolve(doc, ":TEMPOUTPUT", out);
}

namespace {

// The die section path of the options when it is a terminated text that
// names a section holding something; null otherwise.
const char* die_section_path(zdoc_tag* doc, const zprocoptparams* process)
{
    const char* path = process->die_section_path;
    if (std::memchr(path, '\0', sizeof process->die_section_path) == nullptr || path[0] == '\0')
        return nullptr;
    return doc_path_is_empty(doc, path) ? nullptr : path;
}

}  // namespace

int output_section_build(int layer_count, char** layer_paths, zprocoptparams* process, zsampleoptparams* sample,
                         const ztransform_tag* xform, zcodegroups* groups, const zoutputtools* tools)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr || doc->root == nullptr || process == nullptr)
        return 0;
    if (sample != nullptr)
        process->plot_text = sample->sample_text;
    const bool mirrored = xform != nullptr && xform_is_mirrored(xform);
    doc_explode_cache_free(doc);
    const bool splits = process->die_split_count > 0;
    if (splits)
        process->flatten_layout = 0;
    if (groups != nullptr) {
        groups->doc = doc;
        groups->extent = {1.0f, 0.0f, 1.0f, 0.0f};
        groups->count = 0;
    }
    const uint8_t recording = doc->journal.recording;
    doc->journal.recording = 0;
    // The build's tool table is in force for its stretch steps only while it runs.
    stretch_tool_table = tools != nullptr ? tools->rule_tools : nullptr;

    const char* die_path = splits ? die_section_path(doc, process) : nullptr;
    if (die_path != nullptr) {
        die_splits_from_section(die_path, process->edge_side_mask, tools != nullptr ? tools->die : nullptr, groups);
    } else {
        zcopyrun run{};
        run.xform = xform;
        run.layer_count = layer_count;
        run.layer_paths = layer_paths;
        run.strip_kind = process->strip_output_kind;
        run.guillotine = process->guillotine;
        run.process = process;
        run.sample = sample;
        run.label_mode = process->oneup_label_mode;
        run.rule_labels = process->rule_labels;
        run.mirrored = mirrored;
        run.labels = {process->label_height_max, 0, process->label_slant};
        run.groups = groups;
        int32_t first_group = 0;
        zitemtree* node = output_copy_by_tool(&run, &first_group);
        section_name_insert(node, "TEMPOUTPUT", OUTPUT_SECTION_LINE, doc->root);
        // A sample table reworks the copy into its tool groups.
        if (sample != nullptr && msgcode_ok())
            sample_output_build(sample, node, groups);
        node->header->sclass = OUTPUT_SECTION_CLASS;
    }

    zitemref out{};
    if (splits && msgcode_ok() && doc_path_resolve(doc, ":TEMPOUTPUT", &out) && out.section != nullptr) {
        const zrulepathtype* table = tools != nullptr ? tools->rules : nullptr;
        const int count = tools != nullptr && tools->rules != nullptr ? tools->rule_count : 0;
        leadins_take_rule_type(out.section);
        if (process->tool_sequence != 0)
            rulecircles_to_rule_ends(out.section, table, count, process->tool_clearance);
        splitholes_mark_close(out.section, table, count, groups);
    }
    stretch_tool_table = nullptr;
    doc->journal.recording = recording;
    doc_explode_cache_free(doc);
    return 0;
}

void output_docs_free(zdoc_tag* doc)
{
    if (doc == nullptr)
        return;
    zdoc_tag* d = doc->next;
    while (d != nullptr) {
        zdoc_tag* next = d->next;
        if (d->kind == OUTPUT_DOC_KIND)
            doc_free(d);
        d = next;
    }
}

void output_section_clear(zdoc_tag* doc)
{
    zstate->outsec.words[OUTSEC_FORCED_SIDE] = 0;
    zstate->outsec.words[OUTSEC_FORCED_DSIDE] = 0;
    zstate->outsec.words[OUTSEC_GRAIN_SWAP] = 0;
    if (doc == nullptr || doc->root == nullptr)
        return;
    zitemref found{};
    section_path_find(":TEMPOUTPUT", 11, &doc->pos, &found);
    if (msgcode_ok() && found.section != nullptr && found.section != doc->root) {
        zitemtree* node = found.section;
        itemtree_refs_redirect(node, doc->root);
        itemtree_unlink(node);
        itemtree_free(&node);
        output_docs_free(doc);
    } else {
        msgcode_clear();
    }
    var_delete(doc, "OUTCM.");
    var_delete(doc, "OUTPT.");
}
