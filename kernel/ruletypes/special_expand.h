// Special-rule expansion: lines of user rule types (41..79) turned into the
// plain pieces they stand for, item by item on a scan's stream. Consecutive
// lines of one type that continue each other are held in the scan record as
// a pending chain so that the pattern runs on across their joints.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/model/upper_calls.h"

struct zitem;
struct zdoc_tag;
struct zscandata;


// The sample-table settings that mode 104 reads: 27 tool settings and the
// cut-length threshold of plain rules. The manufacturing output copies its
// counter and sample-table options here before it expands.
constexpr int SAMPLE_SETTINGS = 27;
struct zsamplesettings {
    std::array<int16_t, SAMPLE_SETTINGS> tool;
    float threshold;
};
extern zsamplesettings sample_settings;

// The step per item. *item (a single item, owned) is either absorbed into the
// scan's pending chain or shaped (then *item is null and *expanded true), or
// handed back in *item, possibly recoded to its generation code. The return
// value is what is to be output before *item: the expansion of a chain that
// the item ended, and the item's own shape. A null item flushes the pending
// chain. With a label mode other than 0 the chain's labels are made as well
// and put at the head of *labels (freed when labels is null).
zitem* special_rule_try_expand(zdoc_tag* doc, zscandata* scan, int mode, bool tack_only, zitem** item,
                               bool* expanded, int label_mode, zitem** labels);
// Flushes the pending chain with mode 0 and links the result before the list.
void special_rule_expand_into(zscandata* scan, zitem** list, int label_mode, zitem** labels);
// Expands the pending chain of the scan (and clears it), appending the pieces to *out.
void special_rule_expand(zdoc_tag* doc, zscandata* scan, int mode, zitem** out, int label_mode,
                         zitem** labels);
// Whether the item does not continue the pending chain.
bool special_rule_chain_breaks(zscandata* scan, const zitem* item);
// Drops the rule-type tables of the scan document's linked documents and
// resets the expansion state.
void special_rule_cache_reset(zscandata* scan);
// Every item of the list with a code 41..79 gets its generation code (1 when
// there is no entry or no document).
void itemlist_set_gen_types(zdoc_tag* doc, zitem* list);

// Mode 101 on every item of *list in order, then a flush; *list is replaced.
void special_rules_expand_list(zdoc_tag* doc, zscandata* scan, zitem** list);
// The same with a scan on the document's current section (for joints met by
// third lines); the list is consumed and the result returned.
zitem* special_rules_expand_doc(zdoc_tag* doc, zitem* list);
// What the exported ExpandSpecialRules runs: beziers to arcs (with the flag),
// then the list expanded with a scan bound to the document.
void special_rules_expand_backend(zdoc_tag* doc, bool beziers_to_arcs, zitem** list);
