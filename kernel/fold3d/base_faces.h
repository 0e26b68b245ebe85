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

// For a design with one fold: whether its second face is the base face,
// as "<prefix>BASEFN" (2: the second) and the labelled line "<prefix>LI1$"
// (lying off the first face's outline: the other side) say. *label_off
// receives whether the labelled line lies more than 0.1 from the first face.
bool base_face_second_by_label(zdoc_tag* flat, zfolddesign* design, const char* prefix, bool* label_off);

// The face holding the reference point (the middle of the "L" or "L1"
// part) of the largest base-face marker of the flat design: a section of
// class 908 with such a part. Null when there is none or no face holds it.
zface* folddesign_base_face_from_marker(zdoc_tag* flat, zfolddesign* design);

// With designs placed by their base transforms (count above 0) the others
// lose their base faces; else designs of several faces take their largest
// face when the rest are plain, and a design of one face lying along other
// designs' lines loses its base face.
void folddesigns_default_base_faces(int count, zfolddesign* chain);

// The face of largest extent when every outline item of the other faces is
// of line type 4 or 9; else null.
zface* folddesign_largest_face_if_plain(zfolddesign* design);

// Reads the bends "BE<n>$" / "BE<n>A" ... "E" of design b (a and b the same
// design: its own design number; else the difference of their positions
// plus 1) into the bend blocks of the faces they name; "FOLDA.IGNCON" above
// 0 locks b's states.
void fold_read_bends(zdoc_tag* ws, zdoc_tag* flat, zfolddesign* a, zfolddesign* b);
