// The fold model of a 3D workspace: making and releasing it with its document.

#include "kernel/fold3d/foldmodel.h"

#include "kernel/model/document.h"
#include "kernel/ruletypes/image_record.h"

zfoldmodel* foldmodel_new(zdoc_tag* doc)
{
    zfoldmodel* fold = new zfoldmodel{};
    if (doc) {
        foldmodel_free(doc);
        doc->fold = fold;
    }
    return fold;
}

void foldmodel_free(zdoc_tag* doc)
{
    if (!doc || !doc->fold) return;
    zfoldmodel* fold = doc->fold;
    zfoldmodel* saved = current_foldmodel_get();
    current_foldmodel_set(fold);
    // The fold designs are documents of the document's own chain; they are
    // released with the chain, not here.
    fold->designs = nullptr;
    doc->fold = nullptr;
    current_foldmodel_set(saved == fold ? nullptr : saved);
    delete fold;
}

bool image_used_as_texture(const unsigned char* rows)
{
    (void)rows;
    return false;
}

void fold3d_hooks_install()
{
    image_texture_rows_test = image_used_as_texture;
}
