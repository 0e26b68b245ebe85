// Knife items of a knife record: the knife is cut wherever one of its
// coincident lines begins or ends, the bridges and nicks of all those lines
// are merged interval by interval, one line or arc item is built per
// interval, and the coincident lines are retired from their designs (a line
// still needed by one-ups that share it with nobody comes back to them
// through an extra record).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kernel/tooling/knife_records.h"

constexpr int knife_breaks_max = 1000;
constexpr int knife_intervals_max = 500;

// Work area of one record.
struct zitemref;

struct zknifework {
    // First: the one member built when the library loads, so that its
    // construction writes the page the record starts on and no other.
    std::vector<float> nicks;   // nick positions, sorted within each interval
    zknifeseg* longest;
    float length;
    float radius;             // above 0 for an arc
    bool positive;            // an arc with a positive sweep
    int breaks;               // break positions in use
    std::array<float, knife_breaks_max> brk;
    std::array<int16_t, knife_intervals_max> bridge_count;
    std::array<float, knife_intervals_max> bridge_width;
    std::array<int16_t, knife_intervals_max> nick_count;
    std::array<int, knife_intervals_max> nick_first;    // index into nicks
    std::array<float, knife_intervals_max> nick_width;
    std::array<int16_t, knife_intervals_max> nick_side;
    float smallest;           // smallest bridge width met
    bool reuse;
};

// Whether every record fits the work area (at most 1000 breaks and 500
// intervals); "UILSPA" otherwise. Checked before any design is changed.
bool knife_records_fit(const zkniferecord* list);
// Moves the longest segment (the first on a tie) to the head and fills the
// longest-segment fields of the work area.
void knife_longest_take(zkniferecord* rec, zknifework* w);
// The sorted break positions of the record's segments along the longest
// one's carrier.
void knife_breaks_collect(const zkniferecord* rec, zknifework* w);
// Inserts a break, after any equal ones; false when the array is full.
bool knife_break_insert(zknifework* w, float d);
// Bridges and nicks of every segment gathered per interval, capped, and
// close nicks merged.
void knife_bridges_gather(const zkniferecord* rec, zknifework* w);
// Removes every break closer than the smallest bridge width to the one
// before it, with the interval that it ends.
void knife_breaks_thin(zknifework* w);
// One knife item per interval, in the first side's design frame.
void knife_items_make(zkniferecord* rec, const zknifework* w);
// Runs the merge on every record of the list; records that keep their
// longest line are taken out and released; extra records go to *extra. In
// command mode the retired lines are only noted (knife_run.retired): no
// design changes until knife_retire_apply.
void knife_records_finish(zknifeoneup* oneups, zkniferecord** list, zkniferecord** extra);
// Gives every line noted as retired the keep type. The old line is noted in
// the current document's journal through the first one-up of the work
// section that places its design, so that UNDO puts it back in the design.
void knife_retire_apply(const zitemref* work, zknifeoneup* oneups);
