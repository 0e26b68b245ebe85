// Tube panel sources: the four end panels tube recognition needs, read from
// the closure definition the user wrote into a design's fold variables
// ("CLOS$": the panels named by their fold numbers), or found automatically
// from the glue folds of a folded design and the faces lying around them.
#pragma once

#include <cstdint>

#include "kernel/foldgeom/tube_recognition.h"

struct zdoc_tag;
struct zfolddesign;

// What an automatic search hands back: the recognition result and the four
// entries (their outlines are freed and cleared before they are handed back).
struct ztubesearch {
    int32_t result;
    int32_t count;
    ztubeentry entries[4];
};

// Limits of a closure definition: a longer token or a larger group drops the
// whole definition, as a fifth group does.
constexpr int closure_token_max = 19;
constexpr int closure_group_max = 10;

// Reads a closure definition of the design: groups separated by ":" (a run of
// blanks and colons holding a colon ends a group), tokens by blanks; a token
// that does not read as an integer, or reads as 0 or less, is ignored; each
// number names the design's fold of that index (the last such fold). A group
// gives a panel: the face all its folds share (the last such face), hung on
// its first fold. Returns the number of groups read, or -1 when a number
// names no fold, a group has no number or no common face, a fifth group
// follows, or a token or group is over its limit.
int closure_panels_read(zfolddesign* design, const char* text, ztubepanel panels[4]);

// For each design of the chain holding a closure definition: reads it, runs
// recognition in mode 2 on exactly four panels read without failure, and
// frees and clears the definition in every case.
void tube_panels_from_closure(zdoc_tag* doc, zfolddesign* chain);

// Finds four end panels from the design's glue folds (edge kind 5, first line
// item of rule type 101; two to four of them), completing them from the
// plane faces lying in the band of the glue folds' hinges in 3D, and runs
// recognition with the mode on the panels' outlines, largest area first. The
// search result, when given, receives the recognition result (0 first) and
// the four entries. True when a panel face or its glued face is already bent;
// false also when the glue folds or completed entries are not four.
bool tube_panels_find(zdoc_tag* doc, zfolddesign* design, int mode, ztubesearch* result);
