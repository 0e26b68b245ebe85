// New design from the template. The template is an ordinary workspace of the
// search directories for workspaces; without it the document gets the
// skeleton that every new design has.

#include "kernel/files/new_design.h"

#include <cstring>

#include "kernel/files/doc_skeleton.h"
#include "kernel/files/fs_services.h"
#include "kernel/files/load_refs.h"
#include "kernel/files/open_file.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/types_group.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

constexpr int32_t SEARCH_WORKSPACES = search_work;

zitemtree* section_at(zdoc_tag* doc, const char* path)
{
    zitemref ref{};
    if (doc == nullptr || doc->root == nullptr || !doc_path_resolve(doc, path, &ref)) {
        msgcode_clear();
        return nullptr;
    }
    return ref.section;
}

}  // namespace

void design_minimal_build(zdoc_tag* doc)
{
    zitemtree* root = itemtree_node_new();
    section_make_blank(root);
    doc->root = root;
    section_add_axis_conlines(doc, root);
    document_sections_init(doc, root, 0);
    itemref_init(doc, root, &doc->pos);
    itemref_init(doc, root, &doc->pos2);
    doc->open = 1;
    doc->in_use = 1;
    types_group_define(doc);
    var_set_int(doc, "ZNOL", 0);
}

zdoc_tag* design_new_in_chain(zdoc_tag* source, const char* name, int16_t side, int16_t grain)
{
    msgcode_clear();
    zdoc_tag* doc = doc_open_named(source, name);
    // A design named as the source document itself finds the source: its
    // tree already is the source's root. Freeing "its" tree and then taking
    // the source's root would free the source's design and give back a
    // document without one (or a freed tree), reported as success; the
    // source is returned as it stands instead.
    if (doc == source)
        return doc;
    if (doc->root != nullptr) {
        // The design is the source's tree from now on (it moves, so that
        // no tree has two owners).
        itemtree_free(&doc->root);
        doc->root = source->root;
        source->root = nullptr;
        itemref_init(doc, doc->root, &doc->pos);
        itemref_init(doc, doc->root, &doc->pos2);
        itemref_init(source, nullptr, &source->pos);
        itemref_init(source, nullptr, &source->pos2);
        return doc;
    }
    char path[FS_PATH_MAX] = {0};
    if (searchdirs_find_file(NEW_DESIGN_TEMPLATE, SEARCH_WORKSPACES, path) != 0) {
        CheckDirMap(path);
        std::memset(doc->name, 0, DOC_NAME_LEN);
        std::strncpy(doc->name, path, DOC_NAME_LEN - 1);
        zrestorereq req;
        static char message[RESTORE_MESSAGE_LEN];
        int status = 0;
        req.mode = RESTORE_REFERENCED;
        req.search = true;
        req.message = message;
        req.status = &status;
        workspace_restore(doc, req, nullptr);
        // A template that restores without a tree (a file of a kind whose
        // reader makes none) counts as a failed restore too ("UIFWSP"):
        // going on would give the layout a design in use without a root.
        if (!msgcode_ok() || doc->root == nullptr) {
            if (msgcode_ok())
                msgcode_set("UIFWSP");
            doc_free(doc);
            return nullptr;
        }
        itemref_init(doc, doc->root, &doc->pos);
        itemref_init(doc, doc->root, &doc->pos2);
    } else {
        design_minimal_build(doc);
    }
    std::memset(doc->name, 0, DOC_NAME_LEN);
    std::strncpy(doc->name, name, DOC_NAME_LEN - 1);
    zitemtree* from = section_at(source, ":S:D");
    zitemtree* into = section_at(doc, ":S:U:U1");
    if (from != nullptr && into != nullptr && msgcode_ok()) {
        itemtree_unlink(from);
        itemtree_insert(from, into);
        if (from->header != nullptr)
            from->header->parent = into;
    }
    doc->open = 1;
    doc->in_use = 1;
    var_set_real(doc, "SIDE", static_cast<float>(side));
    var_set_real(doc, "GRAIN", static_cast<float>(grain));
    msgcode_clear();
    return doc;
}
