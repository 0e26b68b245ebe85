// Unit analysis of compiled expressions: the unit kind of an expression node
// (whether it yields a length, a plain number or a mix) and the tracker that
// tells whether all unit factors met along an analysis were equal.

#pragma once

#include <cstdint>

struct expr_node;

// Unit kinds 0..6 of a node: 0 a numeric variable, 4 a length-valued system
// value or builtin, 2 a literal, 6 unknown; other nodes combine their
// operands (L: kinds 0, 1, 5; P: kinds 2, 3, 5; F: kinds 3, 4) into 5 (L and
// P), 1 (L), 3 (F and P), 4 (F) or 2. An operand of kind 6 gives 6.
int expr_node_unit_kind(const expr_node* node);

// Tracks the factors met by an analysis: the first fills the record; a later
// one differing by more than 1e-4 sets the changed marker and notes the node.
struct zunitfactortrack {
    int32_t state;          // 0 empty, 1 filled
    float value;
    int32_t changed;        // 1 once a different factor was met
    const expr_node* first;
    const expr_node* second;
};
void unit_factor_track(zunitfactortrack* track, float value, const expr_node* node);
