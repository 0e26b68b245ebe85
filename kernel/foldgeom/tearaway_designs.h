// Folded designs of the tear-away pieces: one new design per piece that the
// piece search left on a design, with a face per region of the piece, the
// source folds running between its regions and the lines its regions share;
// all pieces of one source form a numbered tear-away set.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zface;
struct zfold;
struct zfolddesign;
struct zitem;

// Gives each design from `first` on that has pieces the next tear-away set
// number after the largest of the model and builds its piece designs;
// returns the result of the last build (0 when none ran).
int32_t tearaway_designs_build_all(zdoc_tag* ws, int32_t mode, zfolddesign* first);
// Appends one design per piece of the design to the model's chain (after
// the last design) and releases the design's regions; *ordinal counts the
// designs made. Returns 0.
int32_t tearaway_piece_designs_build(zdoc_tag* ws, int32_t mode, zfolddesign* design, int16_t* ordinal);
// Gives every face of the piece design a copy of the print and back-print
// trees of the source face it came from: among the source faces holding an
// inner point of the face, the one with the largest share of its outline
// lying on the face's outline (within 0.005; failing any, every source face
// within 0.15).
void piece_faces_copy_print(zdoc_tag* ws, const zfolddesign* source, zfolddesign* piece);
// Copies into the piece face the glue areas of the source face whose contour
// lies wholly in it (clipped to its outline, at most 0.005 shorter); the
// copies belong to the piece and have no partner yet.
void piece_glue_areas_copy(zdoc_tag* ws, const zfolddesign* source, const zface* source_face, zfolddesign* piece,
                           zface* face);
// Cuts the fold's line where it crosses the outline of its first face and
// keeps it from the first to the last piece lying on or inside the face
// (its ends moved there); a line wholly outside keeps its course and ends,
// only split at the crossings.
void fold_line_trim_to_face(zfold* fold);

// Marks the tear gap of the tearing rules: every item of rule type 4 or 9
// longer than 5 along which a tear-away contour of the design runs (its
// first item of rule type 4 or 9 with code 4, passing within 0.02 of the
// item's middle) is cut into three, the middle 0.5 of rule type 105.
void tear_gap_mark(const zfolddesign* design, zitem* items);

// Splits the line item where the chain crosses it more than 0.005 from its
// ends (at the first such crossing); true when it was split.
bool fold_cross_split(const zitem* chain, zitem* item);
// Gives the chain the fold line items of the design that lie along it: for
// every fold item whose ends and middle lie on the chain, the chain's stretch
// between the item's ends becomes a copy of the item (closed runs the stretch
// held are put back where they start) and its items' codes other than 3 and
// 6 are cleared; the chain keeps its direction. With the tear flag, fold
// items along the design's tear contours of rule type 0 (within 0.01) are
// passed over, and an item with one end on the chain is first cut where it
// crosses it.
void chain_orient_on_folds(const zfolddesign* design, bool tear, zitem** chain);

// Folds of one name in the pieces of a set get "<name>#1", "#2", ... in the
// order of their middles along the source design's fold of that name; the
// source keeps the plain name. The pieces then read their bends.
void fold_names_number_pieces(zdoc_tag* ws, zdoc_tag* flat, zfolddesign* design);
// The set-up's entry: numbers the tear-away sets of the new designs from
// `first` on and builds their pieces, then numbers the equal fold names of
// each set.
void tearaway_number_designs(zdoc_tag* ws, zdoc_tag* flat, bool had_designs, zfolddesign* first);
