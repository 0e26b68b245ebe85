// Restoring die files as layouts: the names of the one-ups, the side and
// grain of a mirrored one-up, the layout and attribute variables, and the
// placement sections under "L1" that a layout reader builds from a foreign
// file's one-up list and placements.

#pragma once

#include <cstdint>

#include "kernel/files/oneup_list.h"

struct iofnptrs;
struct zdoc_tag;
struct zitem;

constexpr int LAYOUT_ONEUPS_MAX = 1000;       // one-ups of a file used; further ones are ignored
constexpr int LAYOUT_INCLUDE_NAME_MAX = 259;  // characters of a one-up name taken from an INClude text
constexpr int LAYOUT_FIRST_LINE = 100;        // placements take lines between these two
constexpr int LAYOUT_LAST_LINE = 29900;

// Placement names looked up once: each name stands for its first entry.
struct zplacementindex;
zplacementindex* placement_index_build(const zoneuplist* placements);
void placement_index_free(zplacementindex** index);

// The names of the first count one-ups (at most LAYOUT_ONEUPS_MAX): the
// INClude texts of the running command while there are texts (each cut to
// 259 characters), then the names of the list. Each name is allocated; free
// them with oneup_names_free. "UFANAM" (and null) for a name that would lead
// out of a folder.
char** oneup_names_make(int count, const zoneuplist* list);
// As oneup_names_make, with the INClude texts given.
char** oneup_names_from(int count, const zoneuplist* list, const char* const* texts, int text_count);
void oneup_names_free(char*** names, int count);

// When the first placement named like the one-up mirrors (a d - b c below 0)
// the side is negated and grain 1 and 2 are swapped; other grains stay. The
// index, when given, must be of these placements.
void oneup_side_grain_adjust(const char* name, const zoneuplist* placements, int16_t* side, int16_t* grain,
                             const zplacementindex* index = nullptr);

// The groups "LAY." and "TYPES." (loaded from the workspace "BLKLYOUT" of the
// search directories when there is one), "SIDE", "GRAIN", "LAY.UNIT$",
// "LAY.N1UPS", "CSHT" and the "LAY.FIL%d." records of the one-ups, every
// count zeroed. With skip_underscore a first name beginning with "_" (the
// layout's own design) is not counted in "LAY.N1UPS".
void layout_vars_set(zdoc_tag* doc, int count, char* const* names, int side, int grain, bool skip_underscore);

// The group of the document's format ("DDES.", "DDES3." or "CFF2.") with a
// text "%sL%d$" per attribute record and "%sNATTR"; other formats get none.
void layout_attr_vars_set(zdoc_tag* doc, const zlayoutattrlist* attrs);

// A new root with the design layer "L1" at line 100; every placement takes
// the next line of a step chosen for all of them (from the current view's
// step); a placement named like a one-up becomes the included section
// "N%d" of class 1 placing that one-up's design, and counts in its
// "LAY.FIL%d.NG1" and "LAY.FIL%d.NS1". The old root is freed. "UILSPA" when
// the lines do not fit, "UFANAM" for a placement name that would lead out of
// a folder; the document is then unchanged.
void layout_sections_build(zdoc_tag* doc, const zoneuplist* placements, int count, const zoneuplist* oneups,
                           char* const* names);

// The layout's own design: when the document has chain documents, every
// section of it placing a design whose name begins with "_" takes a
// transformed copy of that design's tree in place of the placement (class
// 1000; an empty named section when the copy is empty). Then the first chain
// document, when its name begins with "_", is unlinked and freed.
void layout_absorb_own_design(zdoc_tag* doc);

// The DDES, DDES3 and CFF2 readers and the flattening of a layout's chain,
// which live above this folder; filled by kernel/exchange
// (exchange_hooks_install). The readers read fns, when given, in place of
// the file the document names.
struct zlayout_reader_hooks {
    // Loads the DDES3 file named by the document: 1 when it is a layout, with
    // its one-up list, placements and attribute records (the reader's until
    // the next load).
    int (*ddes3_load)(zdoc_tag* doc, const iofnptrs* fns, zoneuplist** oneups, zoneuplist** placements, zlayoutattrlist* attrs);
    // Reads the named design (with an empty name the first) into the
    // document; a one-up's design goes into ":S:D".
    void (*ddes3_design_read)(zdoc_tag* doc, const iofnptrs* fns, const char* name, bool oneup);
    // Flattens the placements of the document's chain (mode 0 or 1).
    void (*layout_flatten)(zdoc_tag* doc, int mode);

    // Empties the attribute tables that the DDES and CFF2 reads below fill.
    void (*attrs_reset)();
    // The attribute records gathered by the DDES (cff2 false) or CFF2 reads
    // since the last reset (the reader's until the next reset).
    void (*attrs_get)(bool cff2, zlayoutattrlist* attrs);

    // DDES: the designs of the file named by the document (the one-ups) and
    // the copies of its first layout (the placements), the reader's until
    // the next call.
    void (*ddes_lists)(zdoc_tag* doc, const iofnptrs* fns, zoneuplist** oneups, zoneuplist** placements);
    // Reads the named design (empty: the first) with the tuning table named
    // (empty: the file's default) into the document, its (code, pointage)
    // pairs added to the attribute table; a one-up's design goes into ":S:D"
    // without its order data.
    void (*ddes_design_read)(zdoc_tag* doc, const iofnptrs* fns, const char* tune, const char* name, bool oneup);
    // Reads every copy of the file's first layout into ":S:D".
    void (*ddes_flat_read)(zdoc_tag* doc, const iofnptrs* fns, const char* tune);

    // CFF2: the blocks of the file named by the document (called_only: the
    // blocks its main block calls), the reader's until the next call.
    zoneuplist* (*cff2_oneups)(zdoc_tag* doc, const iofnptrs* fns, bool called_only);
    // Reads the main block: with resolve into the document's sections,
    // otherwise into *items (the caller's chain). parname names the
    // parameter file; parflag uses it even when empty.
    void (*cff2_main_read)(zdoc_tag* doc, const iofnptrs* fns, const char* parname, bool parflag, bool resolve,
                           zitem** items);
    // Reads the named block into the document (under ":S:D" with with_sd).
    void (*cff2_block_read)(zdoc_tag* doc, const iofnptrs* fns, const char* parname, bool parflag, const char* name,
                            bool with_sd, bool resolve);
    // The layout sections and overlays from the main block's chain (taken).
    void (*cff2_layout_build)(zdoc_tag* doc, zitem* items, int count, const zoneuplist* oneups,
                              char* const* names);
};
extern zlayout_reader_hooks layout_reader_hooks;

// Restores the DDES3 file named by the document: a layout (unless LPFLAT is
// given) as a layout document whose one-ups are designs of its chain, its
// own design ("_" first) absorbed; otherwise the design named by ONEUP, or
// by oneup when it starts above a blank, or the first, flattened. The
// attribute variables in both cases. The first code of the reader stops
// the one-ups; those made stay in the chain.
void layout_restore_ddes3(zdoc_tag* doc, const iofnptrs* fns, const char* oneup);

// Restores the DDES file named by the document. Without arrange the design
// named by ONEUP, or by oneup when it starts above a blank, or the first;
// with LPFLAT every copy of the layout into one design; otherwise a layout
// document whose one-ups are designs of its chain (side and grain from WSIDE
// and WGRAIN, turned for a mirrored one-up), with the layout and attribute
// variables and the sections under "L1". The tuning table is the TUNE text
// or tuning. The first code of the reader stops the one-ups; those made stay
// in the chain, and nothing of the layout is made.
void layout_restore_ddes(zdoc_tag* doc, const iofnptrs* fns, bool mode2, const char* tuning, const char* oneup,
                         bool arrange);
// Restores the CFF2 file named by the document: without arrange the block
// named by ONEUP or oneup, else (and with LPFLAT) the main block flat; with
// arrange a layout document whose one-ups (the blocks of the file, or with
// LPONEUP those the main block calls) are designs of its chain, with the
// layout sections and overlays of the main block and the attribute
// variables. The parameter file is the TUNE text or tuning.
void layout_restore_cff2(zdoc_tag* doc, const iofnptrs* fns, bool mode2, const char* tuning, const char* oneup,
                         bool arrange);
