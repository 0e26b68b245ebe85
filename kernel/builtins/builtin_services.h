// Services that builtin handlers of several families share: operands taking
// several stack values at once, text and command-text services,
// tally helpers, the word walk of the word-finding builtins and the keyword
// operand of the window builtins.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/core/geom_types.h"

struct zdoc_tag;

// The text variable of the document (name with its "$") into out; false,
// with out empty and the message code as it was, without the document or
// the variable.
bool doc_text_var(zdoc_tag* doc, const char* name, std::string* out);


// A tally of at most 100 ascending values with 32-bit counts: a value within
// 0.001 of x (the last such) grows by increment, else x is inserted in order
// with the increment as its count. A full tally changes nothing, and so
// does an x that is no number.
constexpr int VALUE_TALLY_MAX = 100;
void value_tally_insert(float x, int32_t increment, float* values, int32_t* counts, int* count);

// Inserts x into the ascending list unless a value within 0.005 is there;
// nothing when the list already holds capacity values.
void sorted_insert_tol(float x, float* list, int* count, int capacity);

// Milliseconds since the epoch written as a signed decimal, as whole seconds
// (truncated); an empty or unreadable text gives 0. The seconds keep 64 bits
// so that dates past 2038 stay right.
int64_t epoch_ms_text_seconds(const char* text, int length);

// The word walk of FWOrd: the scratch word is the command text (1..cmdlen);
// a scratch word of more than 10 characters gives "UIWLNG" and 0. Otherwise
// the position (from 1) of the first blank-delimited word of the list that
// the scratch word abbreviates (`keyword_match`), 0 at the end of the list or
// when the test sets a code. The result goes into the top real slot.
void word_list_walk(const char* list, int length);

// Pops the top text and the top real of a window builtin: the mode is the
// real rounded; the text must abbreviate SCRoll ("UICCOD"), and a text of 11
// characters or more gives "UITLNG". The text is left in the command text.
void window_mode_operand(int* mode);

// An edge of the current view's window for the window builtins, pushed on
// the real stack: the lower-left corner's (top false) or the upper-right
// corner's y, or x when across is set. Mode 0 the corner's coordinate divided
// by the unit factor; mode 1 a margin of the menu area (the lower margin for
// the lower edge, the right margin for the right edge, 0 for the others); any
// other mode the corner mapped back through the view's display transform into
// design coordinates, divided by the unit factor, which needs a drawn
// document ("UIPNOC"). "UWSCUR" without a current document and view. Nothing
// is pushed when a code is set.
void window_edge_get(int mode, bool top, bool across = false);

// Pops the top text into buffer (size bytes, zero-terminated), upper-cased
// when asked, and gives its length; a text that does not fit gives "UITBUF"
// and pops nothing.
void vstack_pop_text(char* buffer, int size, bool upper, int* length);
// Pops two points pushed as x1, y1, x2, y2 into an extent box (xmin = x1,
// xmax = x2, ymin = y1, ymax = y2), values unchanged.
void vstack_pop_box(zsize_tag* box);

// Appends the non-blank characters of a 10-character field and one blank to
// the top text ("UITBUF" past the text area, nothing written).
void text_append_name(const char* field);
// Advances *position over blanks of the text area before end.
void text_skip_blanks(int* position, int end);
// From a position of the command text, the position after one argument: the
// walk goes on while the bracket depth is positive or the character is no
// blank and no comma, and stops at the text's end.
int cmdtext_arg_end(int position);
