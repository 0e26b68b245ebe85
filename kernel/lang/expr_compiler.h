// Expression parser and compiler: a span of the command text becomes a tree
// of expression nodes (operators climb by precedence, calls keep their
// arguments in a left-deep chain of separators); after typing, the tree is
// written as I-code in post-order, which gives reverse Polish code. Nodes come
// from a free list and are never returned to the heap.

#pragma once

#include <cstdint>

#include "kernel/core/zstate.h"
#include "kernel/core/varname.h"

// Node kinds. 0..293 are calls of builtin k; the operators carry the numbers
// of their builtin entries 297..317.
enum : int32_t {
    EK_UNKNOWN_CALL = 294,  // call of an unknown builtin
    EK_GROUP = 295,         // "(": a group, a call before lookup, the root
    EK_LIST = 296,          // list separator (comma or separating blank)
    EK_TCONCAT = 297,
    EK_OR = 298,
    EK_AND = 299,
    EK_NOT = 300,
    EK_EQ = 301,
    EK_NE = 302,
    EK_LT = 303,
    EK_LE = 304,
    EK_GT = 305,
    EK_GE = 306,
    EK_TEXTVAL1 = 307,      // number to text (inserted by the typing)
    EK_TEXTVAL = 308,       // the ":" operator
    EK_TEXTWID = 309,       // text with a width
    EK_ADD = 310,
    EK_SUB = 311,
    EK_MULT = 312,
    EK_DIV = 313,
    EK_UADD = 314,
    EK_USUB = 315,
    EK_TEXTIREF = 316,      // text to item reference (inserted by the typing)
    EK_CONCATINT = 317,
    EK_CLOSE = 318,         // ")" (transient)
    EK_WORD = 319,          // any operand that is not a quoted text, until typed
    EK_REAL = 320,          // real constant or format word
    EK_NUMVAR = 321,
    EK_SYSVALUE = 322,      // system value or loop variable
    EK_TEXT = 323,          // text literal
    EK_TEXTVAR = 324,
    EK_SYSTEXT = 325,
    EK_LOGICAL = 326,
    EK_COORD = 327,         // coordinate pair
    EK_SMALLINT = 329,      // integer up to 255
    EK_INT = 330,           // integer up to 32767
    EK_HUNDREDTHS = 331,    // real in hundredths
    EK_REF = 332,           // item reference
};

constexpr int EXPR_LINKS = 5;

// Value of a node: which field is meaningful depends on the kind.
struct expr_value {
    float real;            // numbers
    int32_t ival;          // quote kind (0 quote, 1 backquote), system value or
                           // text number, type of a mode argument
    zvarname name;         // variables
    uint8_t codes[3];      // control codes of a screen-attribute text
    uint8_t code_count;
    int32_t textwid;       // format word: 1 after TEXTWID, 0 after TEXTVAL
};

struct expr_node {
    int32_t kind;
    int16_t count;                     // operand count
    expr_node* link[EXPR_LINKS];       // operands 1..5 (link[0] is operand 1)
    expr_node* parent;
    expr_node* next;                   // in-use list or free list
    int16_t start;                     // 1-based span of the node's text
    int16_t end;
    uint8_t flag;                      // span holds "["; format word
    expr_value value;
};

// Parses start..end of the command text. The root is a kind-295 node with
// one operand. Sets the error column to 4095 on entry; codes "UIDMIS",
// "UIDOPN", "UIDCLO", "UIDINV", "UIDFUN", "UIQMIS". The nodes stay in the
// in-use list whatever the outcome.
void parse_expression(int start, int end, expr_node** root);

// A node from the free list (or a new one), cleared and put on the in-use list.
expr_node* expr_node_alloc();
// Moves every node in use to the free list.
void expr_nodes_release();
// Forgets both lists (the front end's reset); the memory stays owned by the
// node pool.
void expr_nodes_drop();
// Nodes currently in use (for tests and limits).
int expr_nodes_in_use();

// Sets the node's kind to the number of the builtin named by start..end, or
// 294 with "UIDFUN" (error column at end).
void builtin_name_find(int start, int end, expr_node* node);
// Same lookup on a name given as text; returns 294 when none matches (sets no code).
int builtin_lookup_text(const char* name, int length);

// Moves *position to the last character of the operand word that begins
// there; colon_slash lets ":" and "/" belong to the word.
void expr_word_scan(bool colon_slash, int* position, int end);
// The end position of start..end of text (1-based) without trailing blanks.
int text_trim_end(const char* text, int start, int end);

// Smallest span covering the subtree, widened to balance its parentheses.
void expr_subtree_span(const expr_node* node, int* start, int* end);
void expr_node_span(const expr_node* node, int* start, int* end);

// Emits the subtree in post-order (operand links 1..5, then the node).
void expr_tree_emit(expr_node* node);
// Emits one node.
void expr_node_emit(expr_node* node);
// Number of text literals and text variables among arguments 2..n of a call
// whose arguments are still chained.
int expr_text_arg_count(const expr_node* call);

// Argument i (0-based) of a call with n chained arguments.
expr_node* expr_chain_arg(expr_node* call, int n, int i);
