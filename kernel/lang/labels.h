// Label tables: the unit and class labels (26 slots) and the names of the
// rule-type codes (273 slots), read by number wherever the kernel writes a unit,
// a class or a rule type. The rule-type names can be replaced at run time.
#pragma once

constexpr int UILABEL_COUNT = 26;
constexpr int RULE_LABEL_COUNT = 273;

// Text of unit-and-class label n (0..25); the empty text for an empty slot or
// a number out of range.
const char* uilabel_get(int n);
// Text of rule-type name n; the empty text above 272 or for an empty slot.
const char* label_get(int n);
// Replaces rule-type name n with a copy of text (ignored above 272 or below 0);
// an empty text leaves the slot empty.
void label_set(int n, const char* text);
// Fills the rule-type names with their start-up texts.
void labels_init();
