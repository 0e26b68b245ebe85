// The drag tool's snap engine: finds the items near the pointer, picks the one
// under it and chooses a snap point on nearby geometry (ends, mid points,
// crossings, centres, apexes, quadrant points, handle points), writing for
// each a reference expression of the design language ("START(:,1)",
// "INTER(...)", "CINTER(...)"), so that a command built from the pointer names
// geometry rather than coordinates. Works on the current document and view;
// the view's snap marks (snap_marks.h) take part as extra candidates.

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/core/geom_types.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"

struct zitem;
struct zsnapmark;

// Texts of the engine: 4,099 characters and a terminator. A path or an
// expression that would not fit is refused with "UITBUF".
constexpr int SNAP_TEXT_MAX = 4100;

// Snap options (first word).
constexpr uint32_t SNAPOPT_SECTION_ENTRY = 0x2;
constexpr uint32_t SNAPOPT_IMAGES = 0x10;
constexpr uint32_t SNAPOPT_ARROWS = 0x20;
constexpr uint32_t SNAPOPT_DIMENSIONS = 0x40;
constexpr uint32_t SNAPOPT_TEXTS = 0x80;
constexpr uint32_t SNAPOPT_COORDS = 0x100;
constexpr uint32_t SNAPOPT_ARC_POINTS = 0x200;    // arc points, handle points and crossings
constexpr uint32_t SNAPOPT_ENDS = 0x400;
constexpr uint32_t SNAPOPT_BEZIERS = 0x800;
constexpr uint32_t SNAPOPT_CON_CIRCLES = 0x1000;
constexpr uint32_t SNAPOPT_CON_LINES = 0x2000;
constexpr uint32_t SNAPOPT_ARCS = 0x4000;
constexpr uint32_t SNAPOPT_LINES = 0x8000;
constexpr uint32_t SNAPOPT_LAYOUT_LINES = 0x10000;   // straight lines of designs placed in ":L1"
constexpr uint32_t SNAPOPT_FILE_WINDOWS = 0x20000;
constexpr uint32_t SNAPOPT_EXCLUDE_104 = 0x40000;
constexpr uint32_t SNAPOPT_NO_CONLIKE = 0x100000;
constexpr uint32_t SNAPOPT_NARROW = 0x400000;
// Option word 2.
constexpr uint32_t SNAPOPT2_COORDS = 0x1;
constexpr uint32_t SNAPOPT2_CROSSINGS = 0x2;
constexpr uint32_t SNAPOPT2_ENDS = 0x4;
constexpr uint32_t SNAPOPT2_MIDPOINTS = 0x8;

// Snap kinds of the chosen point.
enum zsnapkind : int32_t {
    SNAPK_NONE = 0,
    SNAPK_START = 1,
    SNAPK_END = 2,
    SNAPK_MID = 3,
    SNAPK_INTER = 4,
    SNAPK_INTER_LEFT = 5,
    SNAPK_INTER_RIGHT = 6,
    SNAPK_DIV = 7,
    SNAPK_POS = 8,
    SNAPK_COORD = 9,
    SNAPK_QUAD_RIGHT = 10,
    SNAPK_QUAD_TOP = 11,
    SNAPK_QUAD_LEFT = 12,
    SNAPK_QUAD_BOTTOM = 13,
    SNAPK_CENTRE = 14,
    SNAPK_APEX = 15,
    SNAPK_CONTROL1 = 16,
    SNAPK_CONTROL2 = 17,
    SNAPK_HANDLE1 = 18,   // .. 26: handle point kind - 17
};

// What one engine call found (the caller's; the hit item belongs to it and
// goes with the next call or snapresult_clear).
struct zsnapresult {
    zitem* hit_item;                  // a copy of the picked item, or null
    int16_t hit;                      // an item was picked
    char hit_ref[SNAP_TEXT_MAX];      // its reference text
    zitemref ref;                     // its item reference
    zcoord_tag point;                 // the snap point
    uint8_t snapped;                  // a snap point was found
    char expr[SNAP_TEXT_MAX];         // its reference expression
    int32_t kind;                     // zsnapkind of the snap point
    uint8_t from_temp_mark;           // the point lies on a temporary mark
};

// One candidate: the item near the pointer with its reference, or a snap mark
// standing for a line or arc (mark set, its text the reference).
struct zsnapcand {
    zitemref ref;
    zitem* item;                      // owned copy
    zsnapmark* mark;                  // the mark it was made from (marks without a label)
    bool labelled;                    // made from a labelled mark: stands for the marked item
    float dist;
    int16_t line;                     // line number (x 100) of the item in its section
    std::string path;                 // section path of ref
};
using zsnapcands = std::vector<zsnapcand>;

void snapresult_init(zsnapresult* out);
// Frees the hit item and clears the result.
void snapresult_clear(zsnapresult* out);

// One engine call at point with tolerance tol (model units): clears out,
// collects candidates, picks the item, chooses the snap point and keeps the
// view's marks. Sets "UITBUF" (and leaves the result without a snap point)
// when a reference or an expression does not fit.
void snap_run(zsnapresult* out, const zitemref* doc_ref, const zseldata* filter, int scan_value,
              const ztransform_tag& placement, zcoord_tag point, float tol, uint32_t options,
              uint32_t options2, bool arc_centres, bool unlimited_filter);

// Distance from the point to an item by its kind; 1e10 for kinds without one.
// Texts, dimensions (their text box), masks, pictures and file windows count
// as filled boxes (0 inside); arrows through their shaft.
float snap_item_distance(const zitem* item, zcoord_tag point);
// Distance to a picture's box and to a file window's box (0 inside).
float image_distance(const zitem* image, zcoord_tag point);
float filewin_distance(const zitem* window, zcoord_tag point);
// A procedure scan from doc_ref over a copy of the filter narrowed by the
// options (SNAPOPT_EXCLUDE_104, SNAPOPT_NARROW) and, with outlines, limited
// to the document's open overlays; null when it cannot start. The scan reads
// the copy, which the caller keeps in *copy and frees with filter_reset
// after scan_end.
zscandata* snap_scan_open(const zitemref* doc_ref, const zseldata* filter, const ztransform_tag& placement,
                          uint32_t options, zseldata* copy, bool outlines = false);
// Closes what snap_scan_open started: frees the item the scan left in *item
// (item may be null), ends the scan (null when it never started), frees the
// filter copy and clears the code the scan left.
void snap_scan_close(zscandata** scan, zitem** item, zseldata* copy);
// Candidates near the point, nearest first (the caller frees them with
// snap_candidates_free). With arc_centres, every arc of the document whose
// centre lies within tol joins them (snap_arc_centres_collect); snap_run
// adds them after the pick in any case, for the choice of the snap point.
void snap_candidates_collect(const zitemref* doc_ref, const zseldata* filter,
                             const ztransform_tag& placement, zcoord_tag point, float tol, uint32_t options,
                             bool arc_centres, bool unlimited_filter, zsnapcands* out);
void snap_candidates_free(zsnapcands* cands);
// Adds every arc of the document whose centre lies within tol of the point
// and that is not among the candidates yet (a scan of the whole document).
void snap_arc_centres_collect(const zitemref* doc_ref, const zseldata* filter, const ztransform_tag& placement,
                              zcoord_tag point, float tol, uint32_t options, bool unlimited_filter,
                              zsnapcands* out);
// Index of the picked candidate, -1 when none is accepted by the options.
int snap_pick_item(const zsnapcands& cands, float tol, uint32_t options);
// The snap point among the candidates (and the view's acquired arcs).
void snap_choose_point(const zsnapcands& cands, zcoord_tag point, float tol, uint32_t options,
                       uint32_t options2, zsnapresult* out);
// The reference text R of a candidate into text (SNAP_TEXT_MAX bytes).
bool snap_candidate_text(const zsnapcand& cand, char* text);
// The expression of a snap kind into text (SNAP_TEXT_MAX bytes); false
// ("UITBUF") when it does not fit. cand2 only for crossings, whose form
// (INTER or CINTER) judges construction-like candidates by the engine call's
// options, as the crossing search did.
bool snap_expression(zcoord_tag point, const zsnapcand* cand, const zsnapcand* cand2, int kind, char* text,
                     uint32_t options);
// The absolute section path of a reference (":" for the root); empty with
// "UITBUF" when it does not fit the engine's texts.
void snap_ref_path(const zitemref* ref, std::string* out);
// A candidate is construction-like: a construction line, or (unless the
// option says otherwise) a line made from a snap mark.
bool snap_cand_conlike(const zsnapcand& cand, uint32_t options);
