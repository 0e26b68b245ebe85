// References of chosen layers: a program's choice of plotting layers of a
// layout (layout sections, the sections of the designs its one-ups place,
// the one-ups' single knives) turned into item references and their text.

#pragma once

#include <array>

struct zrefset;

constexpr int LAYER_CHOICE_FILE_LEN = 260;     // a design file name and its terminator
constexpr int LAYER_CHOICE_SECTION_LEN = 132;  // a section text and its terminator
constexpr const char* LAYER_SINGLE_KNIFE = "SINGLE KNIFE";

// One chosen layer: a section path of the layout (empty file), "SINGLE
// KNIFE", or a section of the design file that one-ups place.
struct zlayerchoice {
    std::array<char, LAYER_CHOICE_FILE_LEN> file;
    std::array<char, LAYER_CHOICE_SECTION_LEN> section;
};

// The references of the chosen layers of the current document (whole
// sections): a layout section by its path, "SINGLE KNIFE" by every
// "L1:KNIFE%d", a design's section by that section under each one-up of
// "L1" placing the file. Their text (absolute paths) into text (4,096
// bytes). "UFAINC" (nothing returned) when a chosen layout section is not
// there; "UITBUF" when the text does not fit.
void layer_selection_refs(const zlayerchoice* choices, int count, zrefset** refs, char* text);
