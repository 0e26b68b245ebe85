// The calls of the fold model (kernel/fold3d) on the document of a 3D
// workspace: release frees the model when the document goes, clear drops its
// folded designs on CLEar. Filled by kernel/fold3d (fold3d_hooks_install, from
// kernel_hooks_install); unset in a state made without the start-up, where a
// document's model is then left to its maker.
#pragma once

struct zdoc_tag;
struct zfoldmodel;

struct zdoc_fold_hooks {
    void (*release)(zdoc_tag* doc);
    void (*clear)(zfoldmodel* fold);
};
extern zdoc_fold_hooks doc_fold_hooks;
