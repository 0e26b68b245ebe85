// Colour conversion of the print model: the RGB that a CMYK ink mix gives on
// white board, computed from the overprint colours (overprint_colours.h), its
// inverse fitted by iteration, scaled packed colours and palette cells.
// Packed RGB values are 0x00BBGGRR.

#pragma once

#include <cstdint>

// Model RGB percentages (0..100) of an ink mix given in percent.
void cmyk_model(float cyan, float magenta, float yellow, float black, float* r, float* g, float* b);
// The packed RGB value of an ink mix.
uint32_t cmyk_to_rgb(float cyan, float magenta, float yellow, float black);
// CMYK percentages for red, green and blue channel values (0..255): an
// iterative fit of the print model (at most 12 rounds), tidied by cmyk_tidy.
// A grey takes black only. Colours outside the model's gamut get whatever the
// rounds reach.
void rgb_to_cmyk(float red, float green, float blue, float* cyan, float* magenta, float* yellow, float* black);
// Rounds the four percentages to whole ones and drops small ones, each change
// kept only when cmyk_to_rgb of the changed mix still gives the target bytes
// (each channel + 0.1, truncated) exactly.
void cmyk_tidy(float red, float green, float blue, float* cyan, float* magenta, float* yellow, float* black);
// The hue (0..6: red, yellow, green, cyan, blue, magenta) of the model RGB of
// an ink mix without black; 0 for a grey.
float cmy_hue(float cyan, float magenta, float yellow);
// Each channel times factor, truncated and kept to its low 8 bits.
uint32_t rgb_scale(uint32_t rgb, float factor);
// While set to 1, palette_colour hands out palette references.
extern int32_t palette_mode;
// Cell i (0..124) of the 5 x 5 x 5 colour cube of the levels 0, 64, 128, 192,
// 255 (red i / 25, green i / 5 mod 5, blue i mod 5); 0 for an index outside
// the cube. In palette mode the reference 0x01000000 + (i to 16 bits).
uint32_t palette_colour(int32_t index);
// Display colour slots: slot i (i < count) of the role table takes the cube
// entry indexes[i]; an index outside the cube stops the copy there. Returns
// the number of slots set.
int colour_slots_set(const int* indexes, int count);
