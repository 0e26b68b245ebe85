// Path following: walking through the items of a section the way a user
// traces an outline, from a start point and direction along the item under
// the point, turning at every crossing or joint to one side (or going
// straightest), jumping gaps up to a given size, until the path reaches its
// target or cannot go on. The walked items are copied, cut at the turning
// points, into a new chain. One run at a time (the state is `zpathstate`).
#pragma once

#include <cstdint>

#include "kernel/contour/path_state.h"
#include "kernel/core/geom_types.h"

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct zseldata;
struct zscandata;

// Upper bound of the steps of one walk; a walk that reaches it fails as a
// walk that cannot go on. `path_step_bound` is the bound in force (tests
// lower it to reach the limit on small drawings).
constexpr int path_step_max = 200000;
extern int path_step_bound;

// Path types: 0 plain, 1 around a point (start probe to the right, flat
// loops dropped), 2 along a start item, 3 tracing offset pieces (no reversed
// continuations; a dead end or a repeat ends the walk), 4 back to the start.
constexpr int16_t PATH_TYPE_PLAIN = 0;
constexpr int16_t PATH_TYPE_AROUND = 1;
constexpr int16_t PATH_TYPE_START_ITEM = 2;
constexpr int16_t PATH_TYPE_TRACE = 3;
constexpr int16_t PATH_TYPE_CLOSE = 4;

// The path from p at the angle along the section of ref (limited by the
// filter, null for every item) until it reaches *target, which then holds the
// end point; null when the walk fails. Sets no message code.
zitem* path_follow(zitemref ref, const zseldata* filter, zcoord_tag p, float angle, zcoord_tag* target,
                   int16_t side, int16_t type, float gap);
// Walks over the section without a filter keep the items cached about the
// last walk for the next one, until the release; the caller holds the
// section unchanged meanwhile (a walk finds what it would find afresh).
void path_cache_hold(const zitemtree* section);
void path_cache_release();
// path_follow over a section with an empty filter and path type 0.
zitem* section_path_follow(zitemtree* tree, zcoord_tag p, float angle, zcoord_tag* target, int16_t side,
                           float gap);
// A path from p1 towards p2 (gaps 0.001, then 0.01).
zitem* section_path_follow_between(zitemtree* tree, zcoord_tag p1, zcoord_tag p2, float angle);
// The closed path through the middle of the item, beginning after it.
zitem* item_path_follow(zitemtree* tree, const zitem* item, int16_t side, bool join);
// The closed loop of the chain around the point (the chain is consumed and
// the pointer cleared), or null.
zitem* chain_loop_around_point(zitem** chain, zcoord_tag p);
// An outline traced through the line and arc items of a section by turning
// at every crossing (tolerance t); null when it cannot close.
zitem* outline_trace_by_turn(zdoc_tag* doc, zitemtree* tree, zcoord_tag p, float angle, int16_t side, float t);
// 1 when the item repeats an item of the path before it.
int path_closes_at(const zitem* item);
// On a repeat: in path types 0 and 1 with the option "CHECK" (two values)
// the path's retraced pairs are marked; a view that a host shows puts its
// cursor at the item's start.
void path_closed_report(const zitem* item);
// Shows the walk's progress: with a displayed document and view, the cursor
// goes to the item's end, facing along it (gap pieces are not shown).
void path_cursor_show(const zitem* item);
// Frees the path unless it is closed and encloses at least 0.03 times its length.
void path_drop_flat_loop(zitem** path);
// The closing circle of a step of the walk now in zpathstate: a full circle
// of radius 1.4 * gap about K's start (a construction item: its point),
// counter-clockwise when keeping right, clockwise otherwise, made to begin
// and end where it first crosses the path walked (from its last item
// backwards; of two crossings the one further round from its lowest point).
// Null when it crosses nothing; else the circle, typed 32767, and the
// crossing in *at. A step goes on round it when the next junction lies
// within 1.3 * gap of where the walk entered a line or arc (or that item is
// typed 32766), unless the walk ends on that item.
zitem* path_close_circle(const zitem* k, float gap, zcoord_tag* at);
// A closed path around the point, beginning at a corner, or null with "UINPTH".
zitem* path_follow_retry(zdoc_tag* doc, zitemtree* tree, zcoord_tag p, const zseldata* filter);
// One attempt of path_follow_retry with the gap.
zitem* path_follow_try(zdoc_tag* doc, zitemtree* tree, zcoord_tag p, const zseldata* filter, float gap);
// Turns a nearly straight arc of a candidate into a line.
void pathcand_arc_flatten(zpathcand* cand);
// The clean-up of a finished path.
void path_finish(float gap);
// The next line, arc or bezier longer than 0.005 of the scan (the item is the
// caller's), freeing the other items it passes; null when the scan ends.
zitem* outline_scan_next(zscandata** scan);
// Merges a closing piece lying along the first item into it.
void path_close_overlap(zitem** path);

// ---- The steps of a walk, over the state in zpathstate

// The crossings of the probe with one cached item (at most six): points and
// distances along the probe (a) and along the item (b).
struct zpathcrossings {
    int n = 0;
    zcoord_tag pa[6], pb[6];
    float ta[6], tb[6];
};

// The candidate search of one step: the probe K, the cached item looked at,
// and the candidates found with the nearest junction.
struct zpathcandsearch {
    const zitem* k;         // the current item (the probe)
    zgeomline_tag ks;       // the geometry walked on K
    const zitem* source;    // the cached item being looked at
    float best;
    zcoord_tag best_point;
    zpathcand* list;
    bool wrap;              // K is a full circle
    bool check;             // test candidates against the walked path
    int counter;
    bool entered_known;     // `entered` holds where the walk entered K
    float entered;
};

// The best candidate of one side of a choice so far.
struct zpathchoice {
    float key = 1e30f;
    const zpathcand* cand = nullptr;
    bool reversed = false;
};

// Refills the candidate cache for the item's box grown by the margin, unless
// that box lies within the cached one.
void pathcand_cache_fill(const zitem* item, float margin);
// Orders the crossings ascending along the probe; equal positions keep their order.
void ray_crossings_sort(zpathcrossings* r);
// Adds a candidate for the crossing of the probe with the search's source item
// at P (distance d along the probe) and Q (distance qd along the source, whose
// walked geometry is cs), unless its junction lies beyond the nearest one
// found; a clearly nearer junction drops the candidates found before.
void pathcand_add(const zcoord_tag& p, float d, const zcoord_tag& q, float qd, const zgeomline_tag& cs,
                  zpathcandsearch* s);
// Keeps the candidate when its key is the smallest so far on its side.
void pathcand_note(bool reversed, float key, const zpathcand* c, zpathchoice* ch);
// The next item from the candidates at X (distance d along *kp), or a
// continuation of the current item, or null; may replace *kp.
zitem* pathcand_choose(float gap, zitem** kp, zpathcand* list, const zcoord_tag& x, float d,
                       const zcoord_tag* target, bool circle = false);
// One step of the walk from *kp into *next; false when the walk cannot go on
// from a line or arc. *cont (when given) is set when a start line is in force
// and every candidate came from it.
bool path_step(float gap, zitem** kp, zitem** next, bool* cont = nullptr, const zcoord_tag* target = nullptr);
// The cached item chosen as the first one: nearest the wanted direction within
// the search distance of X.
zitem* path_start_pick(float search, float gap, const zcoord_tag& x, float angle);
// The first item of the path; the start point (and the target when equal)
// moves to its foot on it. Null when nothing lies near.
zitem* path_start_item(zcoord_tag* p, zcoord_tag* target, float angle, float gap);
