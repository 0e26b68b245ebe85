// Knife paths of a layout: where one-ups touch, their coincident cut lines
// are found, replaced by one knife path per place (with the bridges and
// nicks of all of them merged) written in "KNIFE" sections beside the
// one-ups, and taken out of the placed designs. The same search in a
// measuring mode gives the length of rule the knife paths save.
#pragma once

#include <cstdint>

#include "kernel/tooling/knife_records.h"

struct zitemref;

constexpr int CMD_KNIFE = 151;

// Fills the run state from the command's options (or, measuring, for the
// section given): keep type, tolerances, work section and item filter.
// "UIDVAL" for KEEp 100 or more.
void knife_options(bool measuring, const zitemref* measure_section, zitemref* work);

// The one-ups of the work section in tree order. "INCDUP" for two one-ups of
// one design lying on one another, "UILEXT" for a one-up on line 30000 and,
// in command mode, "UILSEC" when the line after a one-up holds an entry that
// is no section.
void knife_oneups_collect(zitemtree* section, bool command, zknifeoneup** out);
// One pairing record per arrangement of two designs among the touching
// one-ups; "WILUPD" when no two one-ups touch.
void knife_pairs_build(zknifeoneup* oneups, zkniferecord** list);
// Replaces every pairing record by the records of its coincident lines; a
// near pair sets the run's near flag.
void knife_records_build(zkniferecord** list);
// Joins records that share a line in one one-up.
void knife_records_merge(zkniferecord** list);
// The regions of the records' knife items at every occurrence, on the
// one-ups that own them, each one-up's regions ordered into a chain.
void knife_regions_build(zknifeoneup* oneups, zkniferecord* list);
void knife_regions_order(zknifeoneup* oneups);
// Whether every knife section, region section and knife line that the write
// would make fits below line 30000; "UILSPA" otherwise. Changes nothing.
bool knife_sections_fit(zknifeoneup* oneups);
// Writes the knife sections (command mode) or subtracts the written lengths
// (measuring mode). The current view's position follows the knife section
// being written and is given back afterwards.
void knife_sections_write(zknifeoneup* oneups);

// The run in command mode with the default settings on the work section;
// the message code is left as the run ends.
void knife_run_section(zitemref* work);
// KNIfe: the whole run on the current command's options.
void knife_cmd();
// The measuring mode on ":L1" from the current position: the length of rule
// saved; 0 when there is no ":L1". Leaves no message code and changes nothing.
float knife_measure();
