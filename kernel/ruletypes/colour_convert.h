// Colour conversion of the print model: the RGB that a CMYK ink mix gives on
// white board, computed from the overprint colours (overprint_colours.h).
// Packed RGB values are 0x00BBGGRR.

#pragma once

#include <cstdint>

// Model RGB percentages (0..100) of an ink mix given in percent.
void cmyk_model(float cyan, float magenta, float yellow, float black, float* r, float* g, float* b);
// The packed RGB value of an ink mix.
uint32_t cmyk_to_rgb(float cyan, float magenta, float yellow, float black);
// Display colour slots: slot i (i < count) of the role table takes the cube
// entry indexes[i]; an index outside the cube stops the copy there. Returns
// the number of slots set.
int colour_slots_set(const int* indexes, int count);
