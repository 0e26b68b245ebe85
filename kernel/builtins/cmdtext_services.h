// Command-text services on expression texts: the reduction of an expression
// to the item references it holds (ITEMREFs).
#pragma once

// The number returned when an expression text calls no builtin.
constexpr int ITEMREFS_NO_CALL = 294;
// Longest text the reduction works on (longer texts are cut).
constexpr int ITEMREFS_TEXT_MAX = 4095;

// Reduces an expression text, upper-cased in the command text, to the item
// references it holds: calls of builtins that take an item keep their whole
// call, the reference builtins ANCHORREF, DIVide, HANDLEPT, RADIAL keep their
// first argument and INTERsect its first two, other calls lose their name and
// brackets; operators and single characters go, names and numbers stay; a
// line range keeps its first number; blanks are squeezed. The result goes to
// out (out_size bytes, zero-terminated, cut to fit). Returns the number of
// the first builtin the text calls, ITEMREFS_NO_CALL without a call. The
// command text is left holding the work.
int expression_item_refs(const char* text, char* out, int out_size);
