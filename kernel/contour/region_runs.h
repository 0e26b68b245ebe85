// Region mode of the joined offset: rule runs. The stretches of a run of the
// input chain that lie along rules (type 102) are gathered into run records,
// trimmed to where rules support them and shifted sideways; doubled items set
// aside by the preparation come back as there-and-back runs.
#pragma once

struct zitem;
struct zitemtree;
struct zloop;
struct zregionrun;

// Appends to *runs the records of one run of the input chain (the run is
// not changed), finished by regionrun_finish.
void region_run_collect(zitemtree* chain_tree, zitemtree* rule_tree, const zitem* run, zregionrun** runs);
// Trims, widens and shifts every record; records left empty are freed.
void regionrun_finish(zregionrun** runs);
// One there-and-back run (a new loop at the end of *runs) per item of
// extra_runs of nonzero type; items of type 0 are freed; extra_runs is emptied.
void region_extra_runs_add(zloop** runs);
// Cuts the run's items on from its first type-30 item (the closing item of
// a widened end) by half that item's chord, the last piece typed 31; the
// second pass (on the reversed items) first drops the type-31 items before
// it, cuts the other side and puts one arc from the first cut to the second
// in place of the type-30 item and the new type-31 piece.
void regionrun_cut_end(zitem** items, bool second);
// Removes the arcs of radius below 0.2 from the record's items and closes the
// gaps left with straight items of the first item's type.
void regionrun_drop_small_arcs(zregionrun* run);
// Where an item q is followed later by an item n that starts at q's end and
// ends where the item before n starts, the items between q and n go.
void chain_cut_at_first_detour(zitem** list);
// Pushes a spike out of a bay shape at the end E of its item f (the shape's
// closed chain holds f): the probe runs along the direction into E from the
// next item's end plus a quarter of the direction back along f, turned
// round a rule within 1.4*W (not when decided) and as long as such a rule
// allows (2*G without one). The depth is the first piece of the probe
// inside the bay (0.4 of it without a near rule); f then ends at the spike's
// tip, followed by straight items back to its base and on to E.
void region_probe_extend(zitem* bay, zitemtree* rule_tree, bool decided, zitem* f, zitem* shape);
// Closes the bays of one closed run: stretches between type-102 items whose
// points lie on the inner side of their chord. The items of extra_runs that
// reach into a bay are piled (and get type 0); the pile, laid along its
// longest item, becomes an out-and-back shape pushed on the front of bays
// (group 1 when it was decided to keep clear of the rules).
void region_bays_close(zitemtree* rule_tree, zitem** chain);
