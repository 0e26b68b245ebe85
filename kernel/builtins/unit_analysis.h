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

// ---- Conversion of expression texts between metric and inch ---------------------

// Results of the rewrite and of the analysis of one node.
enum zunitsresult : int {
    UNITS_UNCHANGED = 0,   // no constant to change
    UNITS_REWRITTEN = 1,
    UNITS_CONFLICT = 2,    // two parts disagree in dimension (or style 2 wrote a power other than 1)
    UNITS_UNDECIDED = 3,   // the dimension could not be decided
    UNITS_VARKIND = 4,     // a named variable has no usable unit kind
    UNITS_NO_COMPILE = 5,  // the text is not an expression
    UNITS_FULL = 6,        // more constants than the table holds ("UILSPA")
};

// Conversion styles: 0 converts each length constant by the factor, 2 keeps
// it and appends the unit (*#I or *#M) that makes it unit-independent.
constexpr int UNITS_STYLE_CONVERT = 0;
constexpr int UNITS_STYLE_TAG = 2;

// The constants one conversion changes, sorted by position in the text.
constexpr int UNITS_CONST_MAX = 400;
struct zunitsconst {
    int16_t start;   // 1-based span in the text
    int16_t end;
    double value;    // the new value
    double power;    // its dimension as a power of length
};
struct zunitsconsts {
    int count;
    bool full;       // a constant was refused
    zunitsconst entries[UNITS_CONST_MAX];
};
// Enters a constant; one whose start is in the table already replaces that
// entry. Past UNITS_CONST_MAX the constant is refused and full is set.
void units_const_record(int start, int end, double value, double power, zunitsconsts* table);

// Rewrites the expression text for the other unit system: p0 is the power
// of length the whole text stands for (1 a length, 0 a pure number),
// from_inch tells that the text comes from an inch design. out gets the
// rewritten text (the text itself when nothing changes or on failure);
// source_out and conflict_out (each aux_size bytes, may be null) get the
// texts of the two disagreeing parts on a conflict, or the source text and
// nothing when style 2 wrote a power other than 1. Returns a zunitsresult;
// UNITS_FULL sets "UILSPA" and leaves the text unchanged. Nothing of the
// expression runs except the evaluation of constant parts; the command
// text and the stacks are as they were.
int expr_units_rewrite(const char* text, double p0, bool from_inch, int style, char* out, int out_size,
                       char* source_out, char* conflict_out, int aux_size);
// expr_units_rewrite in style 0, except that an empty text and a text that
// names UNITS or BUNITS are left alone (0, out untouched).
int expr_units_convert(const char* text, double p0, bool from_inch, char* out, int out_size);

// The rewriter that cmdline_units_rewrite calls for each option expression
// of a command line (style 2): number and coordinate values are lengths,
// integers pure numbers, other values are left; mode is the from-inch flag.
int cmdline_expr_units_rewriter(const char* expression, int kind, int mode, void* extra, char* out,
                                int out_size, char* note, int note_size);

// CONVUNITS: pops the command line (at most 4095 characters) and three
// reals, rewrites the line's option expressions for the other unit system
// (the second real, rounded, is the from-inch flag) and pushes the line.
// Results 2, 3, 4 and 5 set "UIVTYP", "UIDEXP", "UIVUND" and "UIDINV".
void builtin_convunits(int number);
