// Fold geometry services that prepare the faces of a folded design for
// meshing during the fold-model build: small detours cut out of the face
// outlines, the clean outline of a face with its inner loops and its inner
// cut lines joined into chains.
#pragma once

#include <cstdint>
#include <vector>

struct zdoc_tag;
struct zitem;
struct zfolddesign;
struct zface;
struct zlabelanchor;

// One tear-away set of the fold model: its number and its first design.
struct zsetdesign {
    int16_t value;
    zfolddesign* design;
};

// Straightens the face outlines: where an outline comes back within 0.035
// of an item's end after more than 0.2 of length (the farthest such item)
// and goes on in nearly the same direction (cosine above 0.92), the loop-back
// is cut out, and stays out only when its area is below 0.01 of its length
// (chain_extract_loops). Faces that lost items get their trees rebuilt.
void face_outline_straighten(zfolddesign* design);
// The same straightening of one outline (the list, not a face's tree).
void outline_straighten(zitem** outline);
// Prepares a face for meshing: spikes of the outline leave it as inner
// items, its gaps close (0.025), line type 99 is left out and the clean
// outline with the board caliper as offset replaces it (rebuilt from the
// largest contour when the clean outline lost part of the extent); slits are
// cut out of its inner loops, which become the face's holes. The inner items
// (open cut lines, spikes, slits) are split at their crossings and followed
// into chains; chains shorter than 0.2 x caliper + 0.1 go, closed ones become
// further holes, loops of print-free items too, and the rest stay the face's
// open inner lines. Returns the number of inner chains found: 0 when the face
// already has holes or there is no document, and 0 with the lines and the
// cut-outs closed from them dropped when more than 500 were found and
// keep_many is clear.
int32_t face_outline_prepare(zdoc_tag* doc, zfolddesign* design, zface* face, bool keep_many);
// face_outline_prepare for the build (mode above 0 keeps many chains, the
// earlier holes are rebuilt); without a workspace the outline only.
int32_t face_outline_and_holes_build(zdoc_tag* ws, zfolddesign* design, zface* face, int32_t mode);
// The tear-away sets of the document's fold model: one entry per distinct
// nonzero set number (`tear_set`), with the first design of that number,
// in chain order. Returns the count (the size of *sets); 0 without a fold
// model.
int32_t designs_by_number(const zdoc_tag* doc, std::vector<zsetdesign>* sets);
// Starts a fold pass: the fold model of doc is refreshed with its meshes,
// then the label anchor of the first design of its chain, measured with the
// designs after it, is placed below their box in document a's frame.
void fold_pass_start(zdoc_tag* doc, zdoc_tag* a, zlabelanchor* b);
