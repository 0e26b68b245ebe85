// Tool paths of the output stream: the rule lines that go to the output, in
// drawing order, cut into runs that a tool follows without lifting, each run
// finished for the machine (beziers as arcs, bridges cut, special rules
// expanded) and handed on as an output path record. Also the run grouping of
// sample output and the list operations the output stages share.
#pragma once

#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zoutpath;
struct zcodegroups;
struct zscandata;

// Rule codes the run building gives a meaning.
constexpr int16_t RULE_DROPPED = 99;        // a line another took over: never output
constexpr int16_t RULE_SIZE_ONLY = 215;
constexpr int16_t RULE_LOWER_EDGE = 175;
constexpr int16_t RULE_UPPER_EDGE = 183;
constexpr int16_t RULE_RUBBER_EDGE = 220;
constexpr int16_t RULE_RUBBER_SLIT = 221;

// The options of one build, read from the process options by the caller.
struct zrulepathopts {
    int32_t bridging;        // 0 none, 1 special rules expanded, 2 and 3 plain rules cut at their bridges
    int32_t path_building;   // nonzero: the nicks of a cut line are kept on its pieces
    int32_t output_mode;     // 0, 7, 8, 9 and 11 give user rule types their generation code
    int32_t builder_kind;    // 0; 3 also starts a path where the subtype changes; 2 keeps the list's order
    int32_t plot_optimisation;  // nonzero: records carry tool value 1 = 1 (free to be joined and reordered)
    int32_t stripping_kind;  // 1: size-only items stay in the path they continue
};

// Cuts the item list (consumed) into tool paths and returns their records in
// order. Unless the builder kind is 2 or the first item is a rubber line, the
// list is first regrouped into chains of one code. A path ends where the
// rule code (the rubber codes count as one), the pointage or, with builder
// kind 3, the subtype changes, or where an item does not start at the end of
// the one before; items of code 99 are freed. The extent of the list becomes
// the reference extent of the code groups (when given).
zoutpath* rule_paths_build(zdoc_tag* doc, const zrulepathopts* opts, zitem* items, zcodegroups* groups);
// Finishes one run (consumed) into a record, null for an empty run: beziers
// as lines and arcs, bridges cut or special rules expanded by the bridging
// option, every item with the pointage of the first. scan serves the
// special-rule expansion (may be null without bridging option 1).
zoutpath* rule_path_finish(zdoc_tag* doc, zscandata* scan, const zrulepathopts* opts, zitem* run);

// One record per run of consecutive items with the rule code, subtype and
// pointage of the run's first item; the list is consumed.
zoutpath* paths_by_runs(zitem* items);
// The chains of the records in order as one item list; the records go back
// to their pool.
zitem* outpaths_to_items(zoutpath* paths);
// Every line whose pattern has nicks keeps its bridges and loses the nicks.
void items_drop_nicks(zitem* items);
// Moves the texts of *items, in order, into a new list and returns it.
zitem* items_take_texts(zitem** items);
