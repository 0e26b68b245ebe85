// The fold model hung on the document of a 3D workspace: its record, the
// chain of folded designs it owns, the section tree every 3D workspace starts
// with, and the crease cross-section tables and set-up globals shared by all
// fold models. The workspace model releases it with its document.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zface;
struct zfolddesign;
struct zfoldsource;
struct zwspairrec;
struct zfoldbase;
struct zwsfoldrec;
struct zgluearea;
struct zlinkeddesign;
struct zsolid;
struct zfoldcurve;
struct zlinknode;
struct zfoldconfig;
struct zfoldpose;
struct zfoldchain;

// A record the fold model keeps for one of its designs, in the model's
// per-design chain; the design counts its records.
struct zfoldmodelrec {
    zfolddesign* design;
    zfoldmodelrec* next;
};

struct zfoldmodel {
    int16_t show_thickness;       // 1: faces are meshed with the board thickness
    float fix_gap;                // gap of the fold set-up ("FOLDA.FIXGAP")
    float ext_crease;             // crease extension ("FOLDA.EXTCR")
    zitemtree* unfolded_section;  // the "UNFOLDED" section
    int32_t ndesigns;             // designs in `designs`
    int32_t set_count;            // distinct tear-away set numbers of the designs (foldmodel_count_update)
    zfolddesign* designs;         // chain of folded designs (next)
    zsolid* objects;              // 3D object records (solids) of its designs (owned)
    zlinknode* links;             // chain of linked folds of a fold step (owned)
    zlinknode* link_designs;      // second chain, a design per node, placed with `links` (owned)
    zfoldcurve* curves;           // curve records tying designs and folds (owned)
    zfoldcurve* current_curve;
    zdoc_tag* source_doc;         // flat design the model was folded from
    zface* fail_fold;             // first face whose curved update failed
    zitem* fold_labels;           // one text item per registered crease line
    zitem** label_lines;          // copies of the labelled lines (malloc array)
    int32_t nlabel_lines;
    uint8_t built;                // set once the build got past the face walk
    zface* panel_list[4];         // faces registered by the panel builders
    int16_t glue_attached;        // glue areas were attached to faces
    int16_t show_all;             // hidden designs are shown too (none of a measured run was shown)
    int16_t panel_count;
    // What the workspace file stores beside the designs (fold_parts.h).
    zfoldsource* sources;         // meshes the designs use
    zwspairrec* pairs;            // linked design pairs
    zfoldbase* bases;             // base records
    float view[6];                // view box: minima, then maxima
    zwsfoldrec* pos1;             // first position list (fold angles, values, offsets)
    int32_t npos1, cap1;
    zwsfoldrec* pos2;             // second position list
    int32_t npos2, cap2;
    zgluearea** glue;             // glue areas read back (owned)
    int32_t nglue, capglue;
    zlinkeddesign* linked;        // linked designs (owned)
    uint8_t link_extended;        // the linked designs carry the extended node records
    uint8_t link_form;            // 2: their members carry the values of the second form
    zfoldconfig* configs;         // saved fold configurations (next; owned)
    int32_t nconfigs;
    zfoldpose* poses;             // the model's own poses (next; owned)
    zfoldchain* chains;           // kinematics chains of the fold steps (next; owned)
    zfoldmodelrec* design_records;  // per-design records (next; owned)
    int16_t stop;                 // set: long rebuilds return early, leaving the rest unchanged
    int16_t base_changed;         // set when a change asks the next base-face change to rebuild bend meshes
    int16_t kind;                 // kind of fold context; 1 and 4 record no design
    zfolddesign* recorded_design; // design recorded by a base-face change, with its mode word
    int16_t recorded_mode;
    // Designs whose faces need their outlines rebuilt from the fold lines
    // (a face outline too thin to take a fold line from); at most four.
    zfolddesign* linked_designs[4];
    int16_t nlinked_designs;
};

// Crease cross-sections: nine profiles, profile k the bent crease at the fold
// angle -180 + 45 k degrees, each twelve points (x, y) in a frame where the
// board is 10 thick (y 0 to 10) and lies left of the crease.
constexpr int fold_profile_count = 9;
constexpr int fold_profile_points = 12;
struct zfoldsettings {
    float profile[fold_profile_count][fold_profile_points][2];
};

// Process-wide state of the fold set-up, shared by every fold model: the two
// profile tables (refilled whenever a model is made), the first design of the
// latest conversion, its face lines and its problem markers.
struct zfoldglobals {
    zfoldsettings corrugated;
    zfoldsettings solid;
    zfolddesign* last_designs;    // the others of that conversion follow it
    zfolddesign* setup_designs;   // the same head for base-face changes, cleared by a whole-set change
                                  // (trusted only while it is a design of the model)
    uint8_t frames_restore_pending;  // the next base-face change takes the base frames from the designs
    zitem* design_lines;          // fold and cut lines of every face section
    zitem* error_markers;         // circles on problem lines of the preparation
};
extern zfoldglobals fold_globals;
// Frees the two item lists and clears the whole record (tests, shut-down).
void fold_globals_reset();

// Makes the section tree of a 3D workspace: root " " with "FOLDED" (200) and
// "UNFOLDED" (300), and with first_design "D1" (10) under "UNFOLDED". The old
// root is freed; the current position goes to the new root, the document is
// marked in use, and "FOLD." and "FOLD.NBASES" are defined empty.
void fold3d_sections_create(zdoc_tag* doc, bool first_design);
// A new fold model with its defaults, hung on the document (replacing and
// releasing any model it had).
zfoldmodel* foldmodel_new(zdoc_tag* doc);
// Releases the document's fold model: its designs (their sections stay in
// the tree), what the workspace file stores beside them, its curve records,
// its solids, its labels, its configurations and poses, the record; the document's link and the current
// fold model are cleared. The model is current while it is released.
void foldmodel_release(zdoc_tag* doc);
// Releases the model's folded designs (their sections stay in the tree), as
// CLEar of its document does.
void foldmodel_designs_clear(zfoldmodel* model);
// Zero-fills the model, sets show_thickness, and fills both profile tables.
void fold_defaults_init(zfoldmodel* model);
// A new 3D workspace: a new document in use once, its sections, its model.
zdoc_tag* fold3d_workspace_new();

// Links the design at the tail of the document's design chain (nothing
// without a fold model).
void foldmodel_design_append(zdoc_tag* doc, zfolddesign* design);
// The design and all after it leave the chain (nothing is released); the
// head, or an empty chain, leaves the chain empty.
void foldmodel_design_detach(zdoc_tag* doc, zfolddesign* design);
// Counts the chain into ndesigns and returns the count.
int foldmodel_count_designs(zdoc_tag* doc);
// Unlinks the designs of the latest conversion from the chain and deletes
// them with their sections; nothing when they are not in the chain.
void foldmodel_drop_last_conversion(zdoc_tag* doc);
// Deletes the sections "UNFOLDED:D<n>" for every n between the smallest and
// largest design number of the chain, then releases each design with its
// folds and faces. The chain must no longer be in a model's design chain.
void folddesigns_delete(zdoc_tag* doc, zfolddesign* first);

// Fills the hooks kernel/fold3d provides: the overlay filter of print items
// and the fold parts of workspace files. Called by kernel_hooks_install.
void fold3d_hooks_install();
