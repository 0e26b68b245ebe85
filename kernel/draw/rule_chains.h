// Rule chains of an output stream: the lines and beziers of a loose item list
// regrouped so that the items of one rule code and pointage that meet end to
// start follow each other, turned end for end where a chain needs it.
#pragma once

struct zitem;

// Regroups *list into chains: each chain starts at the first item not yet
// taken (list order) and grows at both ends through lines and beziers of its
// code and pointage whose end meets it within 0.005, turning them where
// needed; at a joint with several candidates the first in list order wins.
// Other kinds stay where the chain of the item before them puts them.
void rule_paths_prepare(zitem** list);
