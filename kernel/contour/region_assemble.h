// Region mode of the joined offset: what the corner walk does before its
// runs (the chain and rules prepared, the trees built, the rule runs
// collected) and after them (the union of the outlines filtered loop by
// loop, rule runs exchanged for pieces of the rule outlines, and everything
// handed out as one list). The state of one call lives in a zregionjoin on
// the caller's stack.
#pragma once

#include <cstdint>

struct zitem;
struct zitemtree;
struct zloop;
struct zregionnode;
struct zregionrun;

struct zregionjoin {
    zitem* rules;            // prepared rules (owned by the rule records)
    zitem* chain_list;       // the prepared chain and the set-aside doubles
    zitemtree* chain_tree;   // over chain_list (holds its items)
    zitem* chain_region;     // a copy of chain_list, whose region the smoothing keeps to
    zitemtree* rule_tree;    // over the prepared rules (nodes only)
    zitem* union_list;       // copies of the runs and bays, when there are bays or notches
    zitemtree* union_tree;   // over union_list, or the chain tree
    zitem* union_last;       // union_list's last item before any notch shapes
    zregionrun* runs;        // rule run records
};

// Prepares a copy of the chain and the rules of the work area, builds the
// trees, cuts the chain into runs (*runs) and collects their rule runs.
void region_join_begin(const zitem* chain, zregionjoin* rj, zloop** runs);
// Unites the outlines, filters and assembles the loops into *out and frees
// everything the call and the work area held for it.
void region_join_end(zregionjoin* rj, zregionnode** outlines, bool closed, zitem** out);
// Exchanges the rule-following stretches (type 102, last pointage not 2) of
// the closed loop for the nearest pieces of the rule outlines lying on the
// side of the loop (0 inside, 1 outside); the stretches taken out are
// appended to *out. With no_rule_outlines every item becomes type 103.
void region_outline_finish(const zitem* rule_outlines, zitem** loop, uint8_t side, zitem** out);
// Resolves inner and overlapping loops, makes the notch shapes of the notch
// items (which are freed), finishes the kept loops and hands out, in order:
// the notches' cross items, the stretches taken out, the notch shapes, the
// other loops, then the positive loops that still have a rule partly
// outside them or that were cut (those filleted again first, with the
// room measured in the chain and union trees).
void region_outlines_assemble(const zitem* rules, zitemtree* chain_tree, zitemtree* union_tree,
                              const zitem* rule_outlines, zloop** others, zloop** positives, zitem** out);
