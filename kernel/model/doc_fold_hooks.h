// The calls of the fold model (kernel/fold3d) on the document of a 3D
// workspace: release frees the model when the document goes, clear drops its
// folded designs on CLEar. Filled by foldmodel_new, the only maker of a fold
// model, so a document holding a model finds them set.
#pragma once

struct zdoc_tag;
struct zfoldmodel;

struct zdoc_fold_hooks {
    void (*release)(zdoc_tag* doc);
    void (*clear)(zfoldmodel* fold);
};
extern zdoc_fold_hooks doc_fold_hooks;
