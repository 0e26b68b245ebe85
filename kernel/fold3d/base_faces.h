// Base faces and bends of folded designs as the fold variables of the flat
// design choose them ("BASEF$", "BASEFR", "BASEFN", the base transform
// "BS1.", "BE<n>$" with its angles), with the plain rules that apply when
// the variables say nothing, and the per-design flags of the same families.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zfolddesign;
struct zface;
struct zfold;

// Reads the base faces of the designs of the latest conversion. Returns 0
// when the model has no design or is not built, 2 when its last design
// moves by its base transform only, else 1 when a design had "BASEF$" or
// "NFOLDS" and 0 otherwise. *base receives the face chosen for the first
// design by its listed folds or its marker (null otherwise).
int32_t foldmodel_read_base_faces(zdoc_tag* ws, zface** base);

// The folds of the design named by a list of fold entry numbers (tokens
// separated by blanks, control characters and bytes from 128; tokens of 20
// characters or more name nothing), appended to folds (room for max).
// Returns how many.
int fold_list_parse(zdoc_tag* flat, zfolddesign* design, int design_no, const char* text, zfold** folds, int max);

// Reads "<prefix><index>.X1" ... "SHIFTZ" into the design's base transform;
// false (nothing read) when X1 is missing.
bool read_3d_transform_vars(zdoc_tag* flat, const char* prefix, int index, zfolddesign* design);

// The face of largest extent when every outline item of the other faces is
// of line type 4 or 9; else null.
zface* folddesign_largest_face_if_plain(zfolddesign* design);

// Reads the bends "BE<n>$" / "BE<n>A" ... "E" of design b (a and b the same
// design: its own design number; else the difference of their positions
// plus 1) into the bend blocks of the faces they name; "FOLDA.IGNCON" above
// 0 locks b's states.
void fold_read_bends(zdoc_tag* ws, zdoc_tag* flat, zfolddesign* a, zfolddesign* b);
