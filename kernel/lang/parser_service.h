// Parser service routines: small routines of the front end that the
// execution levels, the menu and builtin subsystems and the argument
// compilers call: the expression probe, the recorder of variable references,
// checks of section operands, reference qualifiers and ranges, the element
// compiler of range lists, the menu value range, and the view-frame hook of
// a new execution level.

#pragma once

#include <cstdint>

#include "kernel/lang/expr_compiler.h"
#include "kernel/core/varname.h"

struct zreflist;

// Copies the zero-terminated text into the command text, parses it as one
// expression and checks it against the kind. 1 with the tree left in *node;
// 0 with the nodes released and the message code cleared.
int expr_text_kind_probe(const char* text, int kind, expr_node** node);

// ---- Variable-reference analysis
// Mode 0 off; 1 collects the positions of the references to one target name;
// any other mode collects each name referenced once.
constexpr int VARREF_RESULTS_MAX = 200;
struct zvarref_analysis {
    int32_t mode;
    int16_t target_count;
    int32_t target_keys[VARNAME_PARTS];
    int32_t count;
    int32_t values[VARREF_RESULTS_MAX];
    zvarname names[VARREF_RESULTS_MAX];
};
extern zvarref_analysis varref_analysis;
// Switches the analysis on (the emitter reports every reference it writes)
// with the target name for mode 1, and empties the result list.
void varref_analysis_start(int32_t mode, const zvarname* target);
// Switches it off and empties the list.
void varref_analysis_reset();
// The recorder the emitter calls for the reference opcodes. A full result
// list refuses the reference with "UILSPA".
void varref_usage_record(int op, const zvarname* name, int value);

// Settles the range markers of a split range list; "UIRERR" for a closed
// range whose ends are of different element kinds or that runs on into
// another range.
void range_list_marks_check(zreflist* list);
// Any comma in start..end: "UIDSUR" with the column after the comma.
void text_comma_check(int end, int start);

// Qualifier of an item reference: LASt, EXTend, LEFt (side 4), RIGht (5), a
// digit 1..9 (number 6..14).
struct zrefqualifier {
    uint8_t last;
    uint8_t extend;
    int16_t side;
    int16_t number;
};
// "UIDINV" when the node is no name, "UIKNAM" for another word.
void ref_qualifier_parse(const expr_node* node, zrefqualifier* qualifier);
// Checks a section name or path at start..end: "UISNAM", "USNLNG", "UISCOM".
void section_operand_check(int start, int end, bool paths_allowed);
// Walks the bracketed index expressions after position; flag false when
// they are not accepted.
void index_scan_check(int position, bool* flag);
// A menu field's value from the rest of the command line: low..high or a
// logical expression.
void menu_range_compile();
// One element of a range list: compiled as an item reference; its name
// span in first and last; flag set when it was a list of line numbers.
void range_item_compile(int start, int end, int* first, int* last, bool* flag);
// A text constant of one byte.
void text1_emit(uint8_t byte);
void angleoff_args_compile(int start, int end);
void axis_pair_compile(int start, int end);
// The trace list of TRACe and of the tail of JOUrnal.
void trace_list_compile(int start, int end);
