// Whether a folded design shows the torn-board texture: decided once a
// design from its faces' torn marks and the tear types of its fold lines,
// with the texture picture looked up and loaded when a tear type asks for it.
#pragma once

struct zdoc_tag;
struct zfolddesign;

// File name of the torn-board texture, looked up beside the document, beside
// the design's source document, in the search directories and in the
// current directory.
constexpr const char* TORN_TEXTURE_FILE = "reboardtorntop.png";
// Width the texture picture is scaled to.
constexpr float TORN_TEXTURE_WIDTH = 24.0f;

// Sets torn_state and hinge_offsets, and, when a fold has a line, the torn
// texture of the two surfaces (torn_first, torn_second: 1 yes, 2 no) with
// the texture picture. Nothing once torn_state is decided; a design whose
// folds all lack lines keeps its torn surfaces undecided.
void folddesign_torn_texture_setup(zdoc_tag* doc, zfolddesign* design);
