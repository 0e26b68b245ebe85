// The build of one folded design from one region of a flat design: a fold
// for every crease, the face on each side of every fold, the clean-up of
// both, and the status that says whether the region can be folded.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"
#include "kernel/fold/gap_record.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zcontour;
struct zfolddesign;
struct zfold;
struct zface;
struct zloop;

// Where the fold preparation's walk stands when it enters a section: the
// depth of the section holding its entry (1 for the design's root) and the
// first item of that section (null when it holds none).
struct zretypescan {
    int32_t level;
    const zitem* first_item;
};

// Services of the fold geometry that the build calls (filled by
// foldgeom_build_hooks_install of kernel/foldgeom, called by
// kernel_hooks_install): cut lines linking fold ends that stop short of a cut,
// the keep of the largest group of faces joined by two-sided folds, the
// close of a closed chain's gaps up to a tolerance (true: a wider one stays),
// the test that clears the removal marks of a sliver face (and its
// neighbours) that holds its neighbours together, the cut of small detours
// out of the face outlines, and the clean outline of a face with its holes
// and inner cut-line chains (returns the chain count; mode 0: over 500
// give 0 and the lines are dropped), and the preset angles that the rule
// types of a list's items give the folds lying on them, and the extra fold
// lines of the notch rules collected from the flat design (join markers to
// *markers), and those lines added to the crease chains (bend angle in
// radians), and the ends of a test chain pulled in to 0.2 and 0.8 of its
// first and last items, and the refresh of the glue mechanisms of every
// folded design of a workspace (their glue areas), and the once-a-design
// decision whether it shows the torn-board texture (the face meshes ask),
// and the tear-away pieces that the preparation's contour list cuts a design
// into (the folds that found no face split them), and, once the set-up has
// built its designs, the tear-away sets numbered and their piece designs
// built, and the class a section entered by the preparation's walk takes
// (its colour in an arrow section; see fold_item_retype of kernel/foldgeom),
// and the face-outline clean-up the face meshes run before meshing
// (bridges out, gaps closed, the loops kept; with holes asked for, the
// loops that are neither outer boundary nor outline dropped), and a face's
// loop list handed to the same face of the other designs built from its
// design's source.
struct zfoldbuildhooks {
    void (*fold_ends_link)(zdoc_tag* doc, zitemtree* region, zfolddesign* design);
    void (*keep_main_part)(zfolddesign* design);
    bool (*close_gaps)(zitem* chain, float tolerance);
    void (*sliver_keep_check)(zfolddesign* design, zface* face);
    void (*cut_short_loops)(zfolddesign* design);
    int32_t (*outline_and_holes)(zdoc_tag* ws, zfolddesign* design, zface* face, int32_t mode);
    void (*presets_apply)(zdoc_tag* doc, const zitem* items, zfolddesign* design);
    zitem* (*lines_collect)(zdoc_tag* ws, zdoc_tag* doc, const zgaprec* gap, zitemtree* region, zitem** markers);
    void (*chains_add_extra)(zdoc_tag* doc, const zitem* extra, float angle, zcontour** chains);
    void (*chain_ends_shorten)(zitem* chain);
    void (*mechanisms_refresh)(zdoc_tag* ws);
    void (*torn_texture_setup)(zdoc_tag* doc, zfolddesign* design);
    void (*apply_contours)(zdoc_tag* ws, zcontour* contours, zfold* dropped, zfolddesign* design);
    void (*tearaway_number)(zdoc_tag* ws, zdoc_tag* flat, bool had_designs, zfolddesign* first);
    int32_t (*section_retype)(zdoc_tag* ws, zdoc_tag* colours, zitem* item, const zretypescan* scan,
                              int32_t* recorded_level, int32_t* reported_type);
    void (*outline_loops)(zitem** chain, bool with_holes);
    // The loop-backs of one face outline cut out as face_outline_straighten
    // does for every face of a design.
    void (*outline_straighten)(zitem** outline);
    void (*loops_propagate)(zdoc_tag* doc, const zfolddesign* design, const zface* face);
    // The contour of the list nearest to the middle of a chain (none beyond
    // its reach), and the test whether a long cut stretch of a face runs
    // along the design's tear lines; the face meshes ask both when they turn
    // cut stretches into runs of their own.
    zcontour* (*nearest_of_list)(const zitem* chain, zcontour* list);
    bool (*tear_pieces)(zdoc_tag* doc, const zfolddesign* design, const zface* face, const zitem* chain);
    // A face's new inner lines handed to the faces of the design's copies
    // that share its inside section.
    void (*extra_propagate)(zdoc_tag* doc, const zfolddesign* design, const zface* face);
    // The cut bands of a face mesh cut into rungs where the chain (the bend
    // lines) ends on them, the outline split under the cuts.
    void (*ladder_rungs_cut)(const zitem* chain, zcontour** contours, zitem* other);
    // The hidden flags of the tear-away sets settled: the pieces of a set
    // show only while its source design hides and one of them is shown.
    void (*tear_away_visibility)(zdoc_tag* ws);
    // The closed runs of a chain taken out (chain_extract_loops): freed when
    // flat, else returned as loops or, without make_loops, left in place.
    zloop* (*extract_loops)(zitem** chain, bool keep_flagged, bool make_loops);
};
extern zfoldbuildhooks fold_build_hooks;

// Status of fold_build_model.
constexpr int32_t FOLD_BUILD_OK = 0;
constexpr int32_t FOLD_BUILD_NO_FACE = 1;
constexpr int32_t FOLD_BUILD_CURVED = 13;
constexpr int32_t FOLD_BUILD_COMPLEX = 14;

// Builds `design` (allocated, its design_no set) from the region section of
// the flat design `doc`. ws is the 3D workspace (null: folds and faces only,
// no labels, no unfoldable section). `no_face_sections` skips writing the
// face sections; `type14` only asks for the extra fold lines; `xform` maps the
// design onto the board; mode > 0 refuses over-complex faces with 14, mode 0
// simplifies them. Outputs: the colour numbers, the curved creases that
// cannot fold (*curved, the caller's) and the second list of the extra fold
// lines (*collected, freed on status 13). Writes no message code.
int32_t fold_build_model(zdoc_tag* ws, zdoc_tag* doc, int32_t value, zitemtree* region, uint8_t no_face_sections,
                         zitem* type14, zitem* tears, zcontour* contours, zfolddesign* design,
                         const ztransform_tag* xform, int32_t mode, const zgaprec* gap, int16_t* outside_colour,
                         int16_t* inside_colour, zitem** curved, zitem** collected);

// Unlinks and releases every fold whose line is shorter than 1.5.
void folds_drop_short(zfolddesign* design);
// The line or bezier of line type 1 or 261 reaching furthest in +x; null
// when none.
zitem* section_outer_cut_line(zitemtree* region);
// Makes the only fold of the design from the section's rightmost line.
void folddesign_placeholder_fold(zfolddesign* design, zitemtree* section);
// Drops the placeholder (unless edge folds keep it); the first face becomes
// the base face.
void folddesign_drop_placeholder(zfolddesign* design);
// The work chain becomes the fold chain; nfolds its length.
void folddesign_worklist_reset(zfolddesign* design);
// Gives each fold its side items on this face (and the face as first or
// second face by the side's direction).
void face_fold_sides_assign(zfolddesign* design, struct zface* face);
// A copy of the outline with its arcs and beziers turned into lines (the
// tolerances coarsened while more than 800 items result).
zitem* outline_arcs_to_lines(float a, float b, const zitem* outline);
// 14 when a face is too complex for the mode, else 0.
int32_t folddesign_check_complexity(zfolddesign* design, int32_t mode);
// Folds between the same two faces get one angle.
void folds_share_face_pair_angle(zfolddesign* design);
// Releases a design built without a 3D workspace: the items of its faces
// (no section owns them) and then the design with its folds and faces.
void folddesign_build_release(zfolddesign** design);
