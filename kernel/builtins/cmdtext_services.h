// Command-text services: the rewriting of the expressions among a command
// line's option values for the other unit system (CONVUNITS), and the
// reduction of an expression to the item references it holds (ITEMREFs).
#pragma once

// The number returned when an expression text calls no builtin.
constexpr int ITEMREFS_NO_CALL = 294;
// Longest text the reduction works on (longer texts are cut).
constexpr int ITEMREFS_TEXT_MAX = 4095;

// Reduces an expression text, upper-cased in the command text, to the item
// references it holds: calls of builtins that take an item keep their whole
// call, the reference builtins ANCHORREF, DIVide, HANDLEPT, RADIAL keep their
// first argument and INTERsect its first two, other calls (of a name that is
// no builtin too) lose their name and brackets; operators and single
// characters go, names and numbers stay; a line range keeps its first number;
// blanks are squeezed. The result goes to out (out_size bytes,
// zero-terminated, cut to fit). Returns the number of
// the first builtin the text calls, ITEMREFS_NO_CALL without a call. The
// command text is left holding the work.
int expression_item_refs(const char* text, char* out, int out_size);

// Longest command line, expression and rewriter output the rewrite handles.
constexpr int CMDLINE_REWRITE_MAX = 4095;

// Rewrites one expression of a command line: the expression text, the kind
// of value its option expects, the caller's mode and extra data. Writes the
// new text to out (empty: keep the expression) and may hand back a note.
// Returns 0 nothing to change, 1 rewritten, 2 rewritten with a note, 3 and
// above a failure.
using cmdline_rewriter = int (*)(const char* expression, int kind, int mode, void* extra, char* out, int out_size,
                                 char* note, int note_size);

// Parses the command line (zero-terminated in line, line_size bytes) in
// expression-recording mode and has each expression among its option values
// rewritten by rewriter, keeping the rest of the line. Returns 0 when no
// expression was rewritten, 1 when some was, 2 when the rewriter handed back
// a note (copied to note), the rewriter's own result (3 and above) when it
// failed. The line is replaced by the rebuilt one (at most 4,095 characters)
// for results 0, 1 and 2 and left as it was on failure. The interpreter's
// stacks, option set, tokens and code writer are as they were afterwards.
int cmdline_units_rewrite(int mode, char* line, int line_size, char* note, int note_size, cmdline_rewriter rewriter,
                          void* extra);
