// The current context: the document, view and fold model through which all
// kernel code reaches the design it works on, and the small stack that saves
// the document and view around nested work. Only pointers are kept here; the
// records are defined by their owners (documents and views in kernel/model).

#pragma once

struct zdoc_tag;      // document record (kernel/model/document.h)
struct zview_tag;     // view record (kernel/model/document.h)
struct zfoldmodel;    // fold model of a 3D workspace (kernel/fold3d)

zdoc_tag* current_doc_get();
zview_tag* current_view_get();
zfoldmodel* current_foldmodel_get();
void current_doc_set(zdoc_tag* doc);
void current_view_set(zview_tag* view);
void current_foldmodel_set(zfoldmodel* fold);

// Saves the current document and view and makes the given ones current; the
// fold model is left to the caller (context_push in kernel/model takes the
// new document's).
void context_save(zdoc_tag* doc, zview_tag* view);
// Restores the saved document and view; false (nothing changed) when the
// stack is empty.
bool context_restore();
// Number of saved contexts.
int context_depth();
