// The current document, view and fold model, and the stack of saved
// documents and views. The stack's nodes are recycled through their own free
// list, so nested work does not allocate once the stack has been that deep.

#include "kernel/core/current_context.h"

namespace {

zdoc_tag* current_doc = nullptr;
zview_tag* current_view = nullptr;
zfoldmodel* current_foldmodel = nullptr;

struct zcontextnode {
    zdoc_tag* doc;
    zview_tag* view;
    zcontextnode* next;
};
zcontextnode* context_stack = nullptr;
zcontextnode* context_free_list = nullptr;

}  // namespace

zdoc_tag* current_doc_get() { return current_doc; }
zview_tag* current_view_get() { return current_view; }
zfoldmodel* current_foldmodel_get() { return current_foldmodel; }
void current_doc_set(zdoc_tag* doc) { current_doc = doc; }
void current_view_set(zview_tag* view) { current_view = view; }
void current_foldmodel_set(zfoldmodel* fold) { current_foldmodel = fold; }

void context_save(zdoc_tag* doc, zview_tag* view)
{
    zcontextnode* n = context_free_list;
    if (n) context_free_list = n->next;
    else n = new zcontextnode;
    n->doc = current_doc;
    n->view = current_view;
    n->next = context_stack;
    context_stack = n;
    current_doc = doc;
    current_view = view;
}

bool context_restore()
{
    zcontextnode* n = context_stack;
    if (!n) return false;
    context_stack = n->next;
    current_doc = n->doc;
    current_view = n->view;
    n->next = context_free_list;
    context_free_list = n;
    return true;
}

int context_depth()
{
    int n = 0;
    for (zcontextnode* c = context_stack; c; c = c->next) n++;
    return n;
}
