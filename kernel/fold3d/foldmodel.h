// The fold model hung on the document of a 3D workspace: the chain of fold
// designs, its meshes and records. The workspace model releases it with its
// document and CLEar drops its chain of fold designs.

#pragma once

struct zdoc_tag;

struct zfoldmodel {
    zdoc_tag* designs;    // chain of fold designs (documents of the fold)
    void* meshes;         // face meshes of the folded model
    void* records;        // fold-model records
};

// A new, empty fold model hung on the document (replacing none).
zfoldmodel* foldmodel_new(zdoc_tag* doc);
// True when a face texture of a folded model uses these pixel rows, so the
// picture that owns them must keep them. The folded models hold no face
// textures yet: no rows are ever in use.
bool image_used_as_texture(const unsigned char* rows);
// Fills the hooks kernel/fold3d provides: image_texture_rows_test of
// kernel/ruletypes (image_record.h) with image_used_as_texture. Called by
// kernel_hooks_install.
void fold3d_hooks_install();
// Releases the document's fold model and clears the document's fold link;
// the model is current while it is released.
void foldmodel_free(zdoc_tag* doc);
