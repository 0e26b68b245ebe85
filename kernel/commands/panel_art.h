// Panel artwork: each panel of a flat design marked with an outline inset
// from its edges, its name (and a second text for the main panel or for
// copy-free and ink-free areas) and optionally an arrow showing which way is
// up. PANEL builds it into sections of class 908; PANELUPD changes them.
#pragma once

#include <cstdint>

constexpr int16_t PANEL_ART_CLASS = 908;

// The panel type code (0..8) of a panel's kind and side (-1: none).
int16_t panel_type_code(int16_t kind, int16_t side);

// PANEL: SELection of lines, or points with LOOp groups; OFFset d1 d2, the
// text sizes, fonts, arrow and colour options.
void panel_cmd();

// PANELUPD: the panel sections among the positional references get new
// texts, fonts, sizes, type code, main flag, colour or arrow.
void panelupd_cmd();
