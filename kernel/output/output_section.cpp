// The output section ":TEMPOUTPUT": found from the document's root, or made
// empty there when a host scans the output before any output was built.

#include "kernel/output/output_section.h"

#include "kernel/model/document.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"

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
