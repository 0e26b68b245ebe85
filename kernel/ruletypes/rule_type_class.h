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
