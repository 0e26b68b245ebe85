// Operand typing and builtin argument signatures: expr_typecheck walks a
// parsed expression tree with the type its context expects, checks each
// builtin call against its signature, turns every leaf word into a typed
// operand (constant, variable, system value or text, word, file name, section
// path) and inserts conversions where another result type is acceptable. The
// signature table here is the one definition of each builtin's arguments and
// result type; names and tokens live in the builtin name table.

#pragma once

#include <array>
#include <cstdint>

#include "kernel/lang/expr_compiler.h"

// Operand types: the expected type of a context and the result of a builtin.
enum : int {
    T_NONE = 294,     // no value
    T_W = 319,        // word: a bare name kept as upper-cased text
    T_T = 323,        // text
    T_L = 326,        // logical
    T_P = 327,        // coordinate (two numbers)
    T_N = 328,        // number
    T_I = 329,        // small integer
    T_J = 330,        // integer
    T_H = 331,        // line number (value x 100 is the line)
    T_R = 332,        // item reference
    T_FILE = 333,     // file name (fewer than 260 characters)
    T_SECNAME = 334,  // section name (one part)
    T_S = 335,        // section path
    T_K = 336,        // construction line
};

// Shapes of builtin argument lists.
enum sig_form : uint8_t {
    SIG_FIXED,       // min..max arguments typed by `types` ('s' a selector word);
                     // a missing last argument becomes `dflt` when dflt >= 0
    SIG_FORM_R,      // 1 or 2 arguments forming a reference; a single
                     // non-reference is taken as a text under TEXTIREF
    SIG_FORM_T,      // the arguments together form a text (concatenated)
    SIG_FORM_T1,     // the same; a single text literal is not translated
    SIG_FORM_P,      // 1 or 2 arguments forming a coordinate
    SIG_ALL,         // every argument of types[0]; counts min, min+step, ... max
    SIG_GROUPS,      // types[0], then groups of `step` arguments typed types[1..]
    SIG_GROUPS_LAST, // groups of `step` arguments typed types[0..step-1], then
                     // one last argument typed types[step]
    SIG_FRONT_LAST,  // the arguments before the last form types[0], the last types[1]
    SIG_INTERSECT,   // two references of types[0], then selector words
    SIG_WORD1,       // exactly one word ("UIDSUR" for more)
    SIG_DIVNEAR,     // a point or two numbers, optionally a reference; a mode is appended
    SIG_FILEWORD,    // a name of types[0], then the word Text or Workspace
    SIG_LIBRARY,     // a word (or text), then numbers or texts
    SIG_SECEXISTS,   // one word; a path written with ":" is one word
    SIG_ANCHOR,      // a point, a number, then a point or two numbers
    SIG_NOCHECK,     // no check of its own
    SIG_OPERATOR,    // blank entries and operators: checked by node kind
};

// How a call is emitted before its token.
enum sig_emit : uint8_t {
    SIG_EMIT_TOKEN = 0,        // the token only
    SIG_EMIT_COUNT = 1,        // the argument count, then the token
    SIG_EMIT_TEXTS_COUNT = 2,  // the count of text arguments, the count, the token
};

// Selector-word tables of SIG_FIXED arguments written 's'.
enum sig_selector : uint8_t {
    SEL_NONE = 0,
    SEL_DBENTITY = 1,  // USER GROUP COMPANY LOCATION STYLE
    SEL_DBFIELD = 2,   // DESIGN OWNER CUST BOARD DSGNR SLSPN PROJECT
    SEL_SIDE = 3,      // RIGht TOP LEFt BOTtom
};

constexpr uint8_t SIG_ANY = 255;  // no upper bound on the argument count

struct builtin_signature {
    int16_t result;    // operand type of the result
    uint8_t form;      // sig_form
    uint8_t min;       // fewest arguments
    uint8_t max;       // most arguments (SIG_ANY: no bound)
    uint8_t step;      // SIG_ALL, SIG_GROUPS: counts grow by this step
    int8_t dflt;       // value of an omitted last argument, -1 none
    uint8_t selector;  // sig_selector of an 's' argument
    uint8_t emit;      // sig_emit
    char types[8];     // argument type letters N P T L I J H R W K S, 's' selector
};

// Signature of builtin k (0..317).
const builtin_signature& builtin_sig(int k);
// Result type of builtin or operator kind k (0..317).
int builtin_result_type(int k);
// Type code of a signature letter; 0 for an unknown letter.
int type_of_letter(char letter);
// True for the builtins whose arguments name an item and are kept by the
// expression-text rewriting.
bool builtin_is_item_attr(int k);

// Checks and rewrites the subtree against the expected type. Sets the error
// column to 4095 on entry; on failure leaves the message code and the column
// (the node's end when no other was set). Codes: "UIDAGN", "UIDSUR", "UIDNUM",
// "UIDTEX", "UIDLOG", "UIDCOO", "UIDREF", "UIDINV", "UIDINT", "UILINV",
// "UIVTYP", "UIKNAM", "UIFLNG", "UIDVAL", the section-name codes, "UILSPA".
void expr_typecheck(expr_node* node, int expected);
// Types a word for the expected type.
void expr_leaf_type(expr_node* node, int expected);
// Makes the node a word (kind 319); flag set when its span holds "[".
void expr_leaf_word(expr_node* node);
// "UIDNUM" 328, "UIDTEX" 323, "UIDLOG" 326, "UIDCOO" 327, "UIDREF" 332, else "UIDINV".
void type_mismatch_report(int type);
// A new node takes the node's content and becomes its only operand; the
// node takes the kind with count 1.
void expr_node_wrap(expr_node* node, int32_t kind);
// The node becomes a reference (332) whose operands are an empty word and a
// copy of the node.
void expr_node_make_ref(expr_node* node);
// Copies kind, count, links, span, flag and value of source into target.
void expr_node_copy(const expr_node* source, expr_node* target);
// Moves the last n (2..5) chained arguments of a call into operand links
// 1..n (what remains of the chain stays in link 1) and sets the count to n,
// unless link n is already filled.
void args_flatten(expr_node* call, int n);
inline void args_flatten2(expr_node* call) { args_flatten(call, 2); }
inline void args_flatten3(expr_node* call) { args_flatten(call, 3); }
inline void args_flatten4(expr_node* call) { args_flatten(call, 4); }
inline void args_flatten5(expr_node* call) { args_flatten(call, 5); }

// Number of the system-value name start..end of the command text (after the
// "#"); a loop variable gives 200 + its index; a name ending in "$": "UIVTYP".
int sysvalue_find(int start, int end);
// The system-name tables the front end resolves "#" names by: real values
// (SYSNAMES_VALUES, 195 names), texts (SYSNAMES_TEXTS, 56) and screen
// attributes (SYSNAMES_SCREEN, 19). Entry n from 1, ten characters padded
// with blanks (its upper-case letters the minimum abbreviation); null past
// the table's end.
enum : int { SYSNAMES_VALUES = 0, SYSNAMES_TEXTS = 1, SYSNAMES_SCREEN = 2 };
const char* sysname_entry(int table, int n);
// Number of the system-text name start..end (after the "#", ending in "$").
// A screen-attribute text gives 0 and its control codes (1 or 3 bytes) in
// codes; a loop-variable text gives 200 + its index. "UIDINV", "UIDVAL".
int systext_find(int start, int end, uint8_t codes[3], int* code_count);

// Records that the typing fills while the analysis modes of the runtime are
// on: object references of a stored command line, coordinate spans of the
// value-span recorder, the last number typed and the span of a HANDLE name.
constexpr int OBJREF_MAX = 30;
struct zexpr_analysis {
    int32_t mode;             // analysis of a stored command line is on
    int32_t valuespan_mode;   // mode of the value-span recorder (2: coordinates)
    bool keyword_values;      // record the integer part of the last number typed
    int32_t last_value;
    int32_t objref_count;
    std::array<int16_t, OBJREF_MAX> objref_number;
    std::array<int16_t, OBJREF_MAX> objref_start;
    std::array<int16_t, OBJREF_MAX> objref_end;
    std::array<int16_t, OBJREF_MAX> objref_line;   // line number x 100
    int16_t coord_count;
    std::array<int16_t, 2> coord_start;
    std::array<int16_t, 2> coord_end;
    int16_t handle_start;     // start - 1 of the HANDLE name
    int16_t handle_end;
};
extern zexpr_analysis expr_analysis;
// Clears the records and switches the modes off.
void expr_analysis_reset();
