// Rule-type classes: the process-wide table that sorts the 273 fixed
// rule-type codes 0..272 into nine classes (rules, unknifed cuts, holes, board
// edges, etches, counter-plate tools, sample-table tools, numbered tools and
// the rest), filled once at kernel start-up.

#pragma once

#include <array>
#include <cstdint>

constexpr int RULE_TYPE_CODES = 273;

extern std::array<int32_t, RULE_TYPE_CODES> rule_type_class_table;

// Fills the class table; called by the kernel start-up.
void rule_type_class_init();
// The class of a code 0..272; 0 for any other code.
int rule_type_class(int code);
// The class as tooling output sees it: the counter-plate codes 100..113 are
// re-sorted into classes 2, 3 and 4; codes above 272 give 0.
int rule_type_class_mfg(int code);

struct zdoc_tag;
struct zitem;

// The fixed code that governs a line: 0 for a null item or one that is no
// line or bezier; a code outside 41..79 unchanged; a user code the generation
// code of the document's entry (the table is rebuilt on a miss), 0 when the
// document does not define it.
int16_t ruletype_plain_code(zdoc_tag* doc, const zitem* item);
// Gives every item of a chain the generation code of its first item's user
// type: the entry's generation code, or 1 ("Cut") without a document or an
// entry. A chain whose first item has no user code is left untouched.
void itemchain_set_gen_type(zdoc_tag* doc, zitem* chain);
