// The fold parts of a 3D workspace's file: the save and the restore reach the
// writers and readers of the fold model through these calls, filled by
// kernel/fold3d (fold3d_hooks_install, from kernel_hooks_install). Unset in a
// state made without the start-up: a fold model is then refused on save and
// its parts are not read.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zplacedlist;
struct zwsfile;

struct zws_fold_hooks {
    // Before the file is made: checks the model against the file's limits
    // (code set on refusal) and selects the designs the save writes.
    void (*save_prepare)(zdoc_tag* doc, int fold_mode);
    // The part kinds to reserve in table order; format_1100 set when the
    // file must have format 1100. Returns their count (at most 4).
    int (*part_kinds)(zdoc_tag* doc, int16_t* kinds, bool* format_1100);
    // Writes the fold parts at the output position.
    void (*write)(zdoc_tag* doc, zwsfile* ws, zplacedlist* list);
    // Reads the fold parts into the document's fold model: 0, -2 (a newer
    // sub-version) or -3 (damaged counts).
    int (*restore)(zdoc_tag* doc, zwsfile* ws);
    // Fold-save mode 2, for each named section: gives a design section of the
    // model the name and line its design's stored number asks for (in the
    // section item written for it); false when the section is not written.
    bool (*section_map)(zdoc_tag* doc, const zitemtree* node, zitem* section);
    // True while the model's folds are linked for folding: its copy (fold-save
    // mode 2) is then not written.
    bool (*copy_refused)(zdoc_tag* doc);
    // Gives the document the empty section tree of a 3D workspace (FOLDED,
    // UNFOLDED, with first_design "D1" under UNFOLDED) and its "FOLD." group.
    void (*sections_create)(zdoc_tag* doc, bool first_design);
};
extern zws_fold_hooks ws_fold_hooks;
