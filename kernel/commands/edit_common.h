// Shared pieces of the in-place editing commands (transforms, moves, origin,
// side, grain, deletes): the option keywords they read, the road to the
// one-up edit of layouts, and the per-level queues that hold changed items
// until a scan has left their section.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/core/zstate.h"

struct zdoc_tag;
struct zview_tag;
struct zitem;

namespace edit_kw {
constexpr int ABOUT = 0;
constexpr int ALL = 2;
constexpr int BY = 22;
constexpr int CONVLP5 = 49;
constexpr int COORD = 50;
constexpr int EMBED = 93;
constexpr int EMPTY = 94;
constexpr int ENDPT = 95;
constexpr int FILE_KW = 107;
constexpr int FONT = 114;
constexpr int FROM = 119;
constexpr int GROUP = 128;
constexpr int KEEP = 143;
constexpr int LASSO = 144;
constexpr int LEVEL = 151;
constexpr int NEGATE = 170;
constexpr int OFFSET = 179;
constexpr int PIPE = 197;
constexpr int POSITION = 204;
constexpr int PROCESS = 206;
constexpr int REGROUP = 213;
constexpr int REVERSE = 216;
constexpr int ROTATE = 220;
constexpr int SCALE = 223;
constexpr int STARTPT = 239;
constexpr int STRETCH = 242;
constexpr int TYPE = 275;
constexpr int WINDOW = 286;
}  // namespace edit_kw

struct zitemref;
struct zrefset;

// The item references of option k resolved from base, one set per section
// (consecutive references to the same section share a set), as
// opt_get_item_refs reads them. Null when k is not given; on a bad path or
// line the code is set and null returned.
zrefset* edit_refs_get(int k, const zitemref* base);
// "UISWRT" when a set lies inside a placed design. The editing scan refuses
// such a set only when it reaches it, after the sets ahead of it were
// changed and noted; a command that changes what it scans checks first.
void edit_refs_writable(const zrefset* refs);

struct zscandata;

// A processed scan (mode 3) of the view's current section with the default
// filter, over the item references the command gives without a keyword.
// *refs receives that set (null when none), which the caller frees after the
// scan. Null with the code set when a reference is bad.
zscandata* edit_scan_start(zview_tag* view, zrefset** refs);

struct zitemtree;

// The leaf the scan has just copied item from (so that an edit can go back
// to it without a search by line); null when the scan cannot tell, as after
// a pipeline stage.
zitemtree* edit_scanned_leaf(const zscandata* s, const zitem* item);

struct zrefset;

// Whether a processed scan started without a reference set may hand out the
// tree's own items instead of copies: nothing in it changes an item (no
// pipeline, window, special rules, bridges or exploded texts). The caller
// passes over placed designs, so every item lent is at its own place.
bool edit_scan_may_lend(const zscandata* s, const zrefset* refs);
// Whether no named section lies more than `levels` sections below the
// section (placed designs are not entered).
bool edit_sections_within(const zitemtree* section, int levels);
// Frees an item the scan handed out unless it is one of the tree's own.
void edit_scanned_drop(const zscandata* s, zitem** item);

// Items waiting per scan level (0..50): a deeper level starts an empty queue,
// and a queue is worked off when the scan climbs out of its level. A level
// above 50 gives "UWSLEV".
constexpr int EDIT_LEVELS = 50;
struct zlevelqueues {
    std::array<zitem*, EDIT_LEVELS + 1> head{};
    std::array<zitem*, EDIT_LEVELS + 1> tail{};
};
