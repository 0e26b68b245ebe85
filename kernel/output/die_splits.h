// Die splits of a ready-made die section: each "SPLIT%d" piece of the die (or
// the die itself, "DIE") becomes a section of ":TEMPOUTPUT" with the tool
// paths of its rules, its board edges ("DIEEDGE") and its edge holes
// ("EDGEHOLES"); tool rules are turned to begin at a start hole of their size.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zcodegroups;

// The cutting tools of a die: rule code (140..169) and diameter.
struct zdietool {
    int16_t code;
    float diameter;
};
constexpr int dietools_max = 20;
struct zdietools {
    int32_t count;
    std::array<zdietool, dietools_max> tools;
};

// Edge and hole chains kept per split.
constexpr int die_edges_max = 100;

// Builds ":TEMPOUTPUT" from the die section at the path: one section per
// split with sections "G%d" (tool paths in tool order), "DIEEDGE" and
// "EDGEHOLES". Without the splits an edge of number n goes out only when the
// edge side mask has its bit (1: 4, 3: 8, 4: 1, others 2). Tool rules
// without a start hole go to the code groups under 11. A missing die
// section builds nothing and leaves the code blank; an edge or hole past 100
// in one split is refused with "UILSPA". tools may be null (no tools).
void die_splits_from_section(const char* path, int32_t edge_mask, const zdietools* tools, zcodegroups* groups);
// The number after the last `letter` at positions len(prefix)+1 .. 9 of a
// 10-character section name that begins with the prefix; -1 otherwise.
int section_name_number(const char* name10, const char* prefix, char letter);
// A full circle among the tool circles whose box reaches within 0.005 of the
// point, centred nearer than a tenth of its diameter and at least the tool's
// diameter (less 0.005).
bool start_hole_at_point(const zcoord_tag& point, float diameter, const zitem* circles);
// The centre of the last such circle lying on the chain (its centre nearer
// to the chain than a tenth of its diameter); false when there is none.
bool start_hole_on_chain(const zitem* chain, float diameter, const zitem* circles, zcoord_tag* centre);
// Cuts the chain at its point nearest to p: *rest gets the part from there
// on (null when p is at the chain's start).
void chain_split_at_nearest(zitem** chain, const zcoord_tag& p, zitem** rest);
