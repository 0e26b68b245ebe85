// Expression parser and compiler. parse_expression climbs by operator level
// to build the node tree of a command-text span; expr_tree_emit writes a typed
// tree as I-code in post-order. Nodes live in a pool of blocks that is never
// returned to the heap; the statement's nodes are kept on an in-use list and
// handed back to the free list in one step after emission.

#include "kernel/lang/expr_compiler.h"

#include <cstring>

#include "kernel/lang/cmd_chars.h"
#include "kernel/lang/brackets.h"
#include "kernel/lang/builtin_names.h"
#include "kernel/core/code_chars.h"
#include "kernel/lang/command_tables.h"
#include "kernel/lang/format_words.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/lang/operand_types.h"
#include "kernel/core/zstate.h"

namespace {

// ---- Node pool ----------------------------------------------------------------

constexpr int POOL_BLOCK_NODES = 256;

// A block is added on demand and its nodes keep their address for good, so links between nodes
// stay valid when the pool grows.
struct node_block {
    node_block* next;
    expr_node nodes[POOL_BLOCK_NODES];
};

// Blocks stay reachable through this chain for the life of the process.
node_block* pool_blocks = nullptr;
// Starting at the full count makes the first pool_take allocate a block, so no separate case is
// needed while pool_blocks is null.
int pool_block_used = POOL_BLOCK_NODES;  // nodes handed out of the newest block

expr_node* free_head = nullptr;
// New nodes enter at the head, so the tail is the first node allocated since the last release.
// Keeping the tail lets expr_nodes_release splice the whole list without walking it.
expr_node* inuse_head = nullptr;
expr_node* inuse_tail = nullptr;
int inuse_count = 0;

// Recycled nodes are used before fresh ones, and a new block is made when both run out. The node
// comes back with whatever its fields held, which is why expr_node_alloc sets each of them.
expr_node* pool_take()
{
    if (free_head) {
        expr_node* n = free_head;
        free_head = n->next;
        return n;
    }
    if (pool_block_used == POOL_BLOCK_NODES) {
        node_block* b = new node_block;
        b->next = pool_blocks;
        pool_blocks = b;
        pool_block_used = 0;
    }
    return &pool_blocks->nodes[pool_block_used++];
}

// ---- Characters --------------------------------------------------------------

bool is_word_char(char c)
{
    return char_is_name_letter(c) || char_is_digit(c) || c == '#' || c == '$' || c == '&' || c == '.' || c == '^' ||
           c == '_' || c == '`';
}

// A character after which a blank inside parentheses separates two operands.
bool starts_operand(char c)
{
    return char_is_name_letter(c) || char_is_digit(c) || c == '.' || c == '$' || c == '&' || c == '#' || c == '^' ||
           c == '_' || c == '\'' || c == '"' || c == '`';
}

// Binding level of a kind (SUB counts as ADD and DIV as MULt).
int level_of(int32_t kind)
{
    if (kind == EK_SUB)
        return EK_ADD;
    if (kind == EK_DIV)
        return EK_MULT;
    return kind;
}

// These kinds stand between two operands. parse_expression consults this only after an operand; a
// sign read where an operand is expected becomes EK_USUB or EK_UADD instead.
bool is_binary(int32_t kind)
{
    return kind == EK_LIST || kind == EK_OR || kind == EK_AND ||
           (kind >= EK_EQ && kind <= EK_GE) || kind == EK_TEXTVAL ||
           (kind >= EK_ADD && kind <= EK_DIV);
}

// Links child as the next operand of parent: link 1 when the parent takes one
// operand, else link 2.
void link_operand(expr_node* parent, expr_node* child)
{
    int i = parent->count == 1 ? 0 : 1;
    parent->link[i] = child;
    child->parent = parent;
}

// The separator current became AND while its link 1 is OR(X, Y): the result
// is OR(X, AND(Y, ...)) with the AND node current.
expr_node* expr_rotate_and(expr_node* n)
{
    // Example: in "A OR B AND C" the blank after B first makes a separator above the whole of
    // OR(A, B). When AND turns up, the two nodes swap roles: n becomes the OR over A, and o
    // becomes AND(B, empty). Returning o makes C its second operand, so AND binds tighter than OR.
    expr_node* o = n->link[0];
    expr_node* x = o->link[0];
    expr_node* y = o->link[1];
    n->kind = EK_OR;
    n->link[0] = x;
    n->link[1] = o;
    if (x)
        x->parent = n;
    o->parent = n;
    o->kind = EK_AND;
    o->count = 2;
    o->link[0] = y;
    o->link[1] = nullptr;
    if (y)
        y->parent = o;
    return o;
}

// Position of the "]" that closes the "[" at p, or end when none does.
int bracket_close(int p, int end)
{
    // p must stand on the "[", which brings the depth to 1. For "[A[1]]" the inner "]" brings it
    // back from 2 to 1 and the search goes on to the last one.
    int depth = 0;
    for (int q = p; q <= end; ++q) {
        if (cmd_char(q) == '[')
            ++depth;
        else if (cmd_char(q) == ']' && --depth == 0)
            return q;
    }
    return end;
}

// The entry is a table-style word padded to 10 characters. The length test comes first, so longer
// spans are not handed to keyword_match.
bool word_is(int start, int end, const char* entry)
{
    return end - start + 1 <= 10 && keyword_match(start, end, entry);
}

}  // namespace

// ---- Node lists -----------------------------------------------------------------

expr_node* expr_node_alloc()
{
    expr_node* n = pool_take();
    n->kind = 0;
    n->count = 0;
    for (expr_node*& l : n->link)
        l = nullptr;
    n->parent = nullptr;
    n->start = 0;
    n->end = 0;
    n->flag = 0;
    std::memset(&n->value, 0, sizeof n->value);
    n->next = inuse_head;
    inuse_head = n;
    if (!inuse_tail)
        inuse_tail = n;
    ++inuse_count;
    return n;
}

// Every node of the statement goes back at once, so no pointer into a tree may be used after this.
// The tail's next pointer is the single link that has to change.
void expr_nodes_release()
{
    if (!inuse_head)
        return;
    inuse_tail->next = free_head;
    free_head = inuse_head;
    inuse_head = nullptr;
    inuse_tail = nullptr;
    inuse_count = 0;
}

// Unlike expr_nodes_release, this rebuilds the free list from the blocks themselves, so it works
// whatever state the lists were in. Trees built earlier become invalid.
void expr_nodes_drop()
{
    // Every block stays in the pool; restart handing them out from scratch.
    free_head = nullptr;
    inuse_head = nullptr;
    inuse_tail = nullptr;
    inuse_count = 0;
    for (node_block* b = pool_blocks; b; b = b->next) {
        // Nodes of the newest block that were not handed out yet are skipped: pool_take still
        // gives them out through pool_block_used, and listing them here too would hand out the
        // same node twice. Older blocks are full, because a new one is made only when the newest
        // is used up.
        for (int i = POOL_BLOCK_NODES - 1; i >= 0; --i) {
            if (b == pool_blocks && i >= pool_block_used)
                continue;
            b->nodes[i].next = free_head;
            free_head = &b->nodes[i];
        }
    }
}

int expr_nodes_in_use()
{
    return inuse_count;
}

// ---- Names and words ---------------------------------------------------------------

int builtin_lookup_text(const char* name, int length)
{
    if (length < 1 || length > 10)
        return BUILTIN_NAMED_END;
    char first = ascii_upper(name[0]);
    if (first < 'A' || first > 'Z')
        return BUILTIN_NAMED_END;
    // The scan begins at the first entry of the letter and stops at the first entry with another
    // letter, so entries of one letter must stand together in the table.
    for (int k = builtin_letter_start[first - 'A']; k < BUILTIN_NAMED_END; ++k) {
        const char* entry = builtin_names[k].name;
        if (ascii_upper(entry[0]) != first)
            break;
        bool same = true;
        for (int i = 0; i < length && same; ++i)
            same = cp_upper(name[i]) == cp_upper(entry[i]);
        if (!same)
            continue;
        // The character after the typed part decides whether the abbreviation is long enough. With
        // an entry written "ABCdef", "ABC" is followed by "d" and fits, while "AB" is followed by
        // "C" and the scan moves on. A blank means the whole word was typed. The first fitting
        // entry wins, so table order matters.
        char after = length < 10 ? entry[length] : ' ';
        if (length == 10 || after == ' ' || (after >= 'a' && after <= 'z'))
            return k;
    }
    return BUILTIN_NAMED_END;
}

// The table index becomes the kind of the node, replacing EK_GROUP. An unknown name leaves
// BUILTIN_NAMED_END there and puts the error column on the last character of the name.
void builtin_name_find(int start, int end, expr_node* node)
{
    int length = end - start + 1;
    int k = BUILTIN_NAMED_END;
    if (length >= 1 && length <= 10)
        k = builtin_lookup_text(zstate->cmdtext.data() + start, length);
    node->kind = k;
    if (k == BUILTIN_NAMED_END) {
        msgcode_set("UIDFUN");
        zstate->msgcol = static_cast<int16_t>(end);
    }
}

// The character at the start position is accepted unchecked, so the word has at least one
// character. A bracketed part is jumped over as a unit whatever it holds: in "A[I+1]B" the "+"
// does not end the word. On return the position is the last character of the word, not the one
// after it.
void expr_word_scan(bool colon_slash, int* position, int end)
{
    int q = *position;
    for (;;) {
        if (cmd_char(q) == '[')
            q = bracket_close(q, end);
        if (q >= end)
            break;
        char c = cmd_char(q + 1);
        if (is_word_char(c) || c == '[' || (colon_slash && (c == ':' || c == '/')))
            ++q;
        else
            break;
    }
    *position = q;
}

// Returns start - 1 when the span is blank throughout.
int text_trim_end(const char* text, int start, int end)
{
    while (end >= start && text[end] == ' ')
        --end;
    return end;
}

// ---- Parsing ------------------------------------------------------------------------

void parse_expression(int start, int end, expr_node** root_out)
{
    // Clearing the column first lets the end of the function tell whether a more exact column was
    // set on the way.
    zstate->msgcol = ERRCOL_NONE;
    *root_out = nullptr;
    int p = start;
    while (p <= end && cmd_char(p) == ' ')
        ++p;
    if (p > end) {
        msgcode_set("UIDMIS");
        zstate->msgcol = static_cast<int16_t>(start);
        return;
    }
    end = text_trim_end(zstate->cmdtext.data(), p, end);

    // The whole span is wrapped in an implicit group, so climbing from any operator ends at a
    // group even without parentheses. Its end stays 0, below its start, which marks a group
    // without a function name.
    expr_node* root = expr_node_alloc();
    root->kind = EK_GROUP;
    root->count = 1;
    root->start = static_cast<int16_t>(p);
    *root_out = root;

    // cur is the node still open for an operand or an operator, and expect_operand tells which of
    // the two comes next. depth counts open parentheses, prev_kind is the kind of the last token,
    // and p is left on the last character of each token for the loop to step over.
    expr_node* cur = root;
    int32_t prev_kind = EK_GROUP;
    bool expect_operand = true;
    int depth = 0;

    for (; p <= end && msgcode_ok(); ++p) {
        char c = cmd_char(p);
        int32_t kind = 0;
        int node_start = p;
        int32_t quote_kind = 0;
        bool call = false;
        if (c == ' ') {
            while (p < end && cmd_char(p + 1) == ' ')
                ++p;
            // Inside parentheses a blank separates only between an operand and something that
            // starts another, so "(A -B)" is a subtraction. Outside, a blank separates unless a
            // separator, logical word or comparison precedes it or a comparison or comma follows,
            // so "A -B" is two operands.
            char next = cmd_char(p + 1);  // p < end here: the span is trimmed
            bool separates;
            if (depth > 0)
                separates = (prev_kind == EK_CLOSE || prev_kind == EK_WORD || prev_kind == EK_TEXT) &&
                            starts_operand(next);
            else
                separates = !((prev_kind >= EK_LIST && prev_kind <= EK_GE) || next == '=' ||
                              next == '<' || next == '>' || next == ',');
            if (!separates)
                continue;
            kind = EK_LIST;
            node_start = p;
        } else if (c == ',') {
            kind = EK_LIST;
        } else if (c == '(') {
            kind = EK_GROUP;
            ++depth;
        } else if (c == ')') {
            kind = EK_CLOSE;
            if (--depth < 0) {
                msgcode_set("UIDOPN");
                zstate->msgcol = static_cast<int16_t>(p);
                break;
            }
        } else if (c == '*') {
            kind = EK_MULT;
        } else if (c == '+') {
            kind = EK_ADD;
        } else if (c == '-') {
            kind = EK_SUB;
        } else if ((c == '/' || c == ':') && !expect_operand) {
            kind = c == '/' ? EK_DIV : EK_TEXTVAL;
        } else if (c == '=') {
            kind = EK_EQ;
        } else if (c == '<') {
            if (p < end && cmd_char(p + 1) == '>') {
                kind = EK_NE;
                ++p;
            } else if (p < end && cmd_char(p + 1) == '=') {
                kind = EK_LE;
                ++p;
            } else {
                kind = EK_LT;
            }
        } else if (c == '>') {
            if (p < end && cmd_char(p + 1) == '=') {
                kind = EK_GE;
                ++p;
            } else {
                kind = EK_GT;
            }
        } else if (c == '\'' || c == '"' ||
                   (c == '`' && p < end && (p == 1 || (!char_is_digit(cmd_char(p - 1)) && cmd_char(p - 1) != ':')))) {
            kind = EK_TEXT;
            quote_kind = c == '`' ? 1 : 0;
            text_quote_skip(zstate->cmdtext.data(), end, &p);
            if (!msgcode_ok())
                break;
        } else {
            // After a ":" operator, or when the word itself begins with ":", further colons and
            // slashes belong to the word instead of acting as operators.
            bool colon_slash = prev_kind == EK_TEXTVAL || c == ':';
            expr_word_scan(colon_slash, &p, end);
            if (word_is(node_start, p, "OR        ")) {
                kind = EK_OR;
            } else if (word_is(node_start, p, "AND       ")) {
                kind = EK_AND;
            } else if (word_is(node_start, p, "NOT       ")) {
                kind = EK_NOT;
            } else if (p < end && cmd_char(p + 1) == '(') {
                // A name directly followed by "(" opens a call. With a blank between them it is an
                // ordinary word.
                kind = EK_GROUP;
                call = true;
            } else {
                kind = EK_WORD;
            }
        }

        // Each token gets a node, even a ")" or an operator that merely renames a separator. Such
        // nodes stay outside the tree but are on the in-use list, so the release takes them back
        // too.
        expr_node* n = expr_node_alloc();
        n->start = static_cast<int16_t>(node_start);
        if (call) {
            n->end = static_cast<int16_t>(p);  // the end of the name
            ++p;                                // the "(" is consumed
            ++depth;
        } else if (kind != EK_GROUP) {
            n->end = static_cast<int16_t>(p);
        }

        if (expect_operand) {
            if (kind == EK_GROUP || kind == EK_NOT || kind == EK_SUB || kind == EK_ADD) {
                if (kind == EK_SUB)
                    kind = EK_USUB;
                else if (kind == EK_ADD)
                    kind = EK_UADD;
                n->count = 1;
                link_operand(cur, n);
                cur = n;
            } else if (kind == EK_WORD || kind == EK_TEXT) {
                n->value.ival = quote_kind;
                link_operand(cur, n);
                expect_operand = false;
            } else if (cur->kind == EK_LIST && kind >= EK_LIST && kind <= EK_GE) {
                // A blank before an operator word has already made a separator node. The operator
                // takes that node over, so "A OR B" gives one OR node and not a list with a
                // missing operand.
                cur->kind = kind;
                if (kind == EK_AND && cur->link[0] && cur->link[0]->kind == EK_OR)
                    cur = expr_rotate_and(cur);
            } else {
                msgcode_set("UIDINV");
                break;
            }
        } else {
            if (is_binary(kind)) {
                n->count = 2;
                // Climb past operators that bind at least as tightly, then take over the operand
                // found there as link 1. In "A+B*C" the climb stops at "+", so "*" takes B. In
                // "A-B-C" the levels are equal, so the second "-" climbs to the group and takes
                // A-B whole. This relies on EK_GROUP ranking below every binary kind.
                expr_node* stop = cur;
                while (level_of(stop->kind) >= level_of(kind))
                    stop = stop->parent;
                int i = stop->count == 1 ? 0 : 1;
                expr_node* old = stop->link[i];
                stop->link[i] = n;
                n->parent = stop;
                n->link[0] = old;
                if (old)
                    old->parent = n;
                cur = n;
                expect_operand = true;
            } else if (kind == EK_CLOSE) {
                expr_node* g = cur;
                while (g->kind != EK_GROUP)
                    g = g->parent;
                // Separators chain to the left, so each one on the way down link 1 adds an
                // argument: "F(A,B,C)" has two and gives 3. Until this point the count of an open
                // group is 1, which is what sends its operand to link 1.
                int args = 1;
                for (expr_node* s = g->link[0]; s && s->kind == EK_LIST; s = s->link[0])
                    ++args;
                g->count = static_cast<int16_t>(args);
                if (g->end >= g->start)
                    builtin_name_find(g->start, g->end, g);
                cur = g->parent;
            } else {
                msgcode_set("UIDINV");
                break;
            }
        }
        // The kind is stored last because a sign may have turned into its unary form above.
        n->kind = kind;
        prev_kind = kind;
    }

    if (msgcode_ok()) {
        if (depth > 0)
            msgcode_set("UIDCLO");
        else if (!cur->link[0] || (cur->count == 2 && !cur->link[1]))
            msgcode_set("UIDMIS");
    }
    // An error that set no column of its own is placed at the token being read, or just past the
    // span when the input ran out.
    if (!msgcode_ok() && zstate->msgcol == ERRCOL_NONE)
        zstate->msgcol = static_cast<int16_t>(p > end ? end + 1 : p);
}

// ---- Spans ----------------------------------------------------------------------------

namespace {

// Widens the span passed in, never narrows it. Groups without a name have an end below their start
// and add their start alone.
void span_walk(const expr_node* n, int* start, int* end)
{
    if (!n)
        return;
    if (n->start > 0 && n->start < *start)
        *start = n->start;
    if (n->end >= n->start && n->end > *end)
        *end = n->end;
    for (const expr_node* l : n->link) {
        if (!l)
            break;
        span_walk(l, start, end);
    }
}

}  // namespace

void expr_subtree_span(const expr_node* node, int* start, int* end)
{
    span_walk(node, start, end);
    if (*start < 1 || *end < *start)
        return;
    // Closing parentheses have no node in the tree, so the span of "LOG(X)" first ends at X.
    // Counting finds one "(" too many, and the end moves right until the counts agree or the text
    // ends. Surplus ")" move the start left in the same way.
    int open = 0;
    int close = 0;
    for (int p = *start; p <= *end; ++p) {
        if (cmd_char(p) == '(')
            ++open;
        else if (cmd_char(p) == ')')
            ++close;
    }
    int length = zstate->cmdlen;
    while (open > close && *end < length) {
        ++*end;
        if (cmd_char(*end) == ')')
            ++close;
        else if (cmd_char(*end) == '(')
            ++open;
    }
    while (close > open && *start > 1) {
        --*start;
        if (cmd_char(*start) == '(')
            ++open;
        else if (cmd_char(*start) == ')')
            ++close;
    }
}

// Begins with an inverted span that any position in the tree replaces; 0 and 0 mean that the tree
// holds none.
void expr_node_span(const expr_node* node, int* start, int* end)
{
    *start = CMDTEXT_LEN;
    *end = 0;
    expr_subtree_span(node, start, end);
    if (*end == 0)
        *start = 0;
}

// ---- Emission -------------------------------------------------------------------------

expr_node* expr_chain_arg(expr_node* call, int n, int i)
{
    // The chain is left-deep: the top separator holds the last argument in
    // link 2, the bottom one the first two arguments.
    expr_node* c = call->link[0];
    // For three arguments the chain is LIST(LIST(A, B), C). Argument 2 takes no step and reads
    // link 2 of the top, argument 1 takes one step and reads B, and argument 0 takes two steps and
    // lands on A itself. n must be the count stored when the call was closed.
    int steps = i == 0 ? n - 1 : n - 1 - i;
    for (int k = 0; k < steps && c; ++k)
        c = c->link[0];
    if (i == 0 || !c)
        return c;
    return c->link[1];
}

// Counting starts at argument 1, so a text in first place is not included.
int expr_text_arg_count(const expr_node* call)
{
    int n = call->count;
    int texts = 0;
    for (int i = 1; i < n; ++i) {
        const expr_node* a = expr_chain_arg(const_cast<expr_node*>(call), n, i);
        if (a && (a->kind == EK_TEXT || a->kind == EK_TEXTVAR))
            ++texts;
    }
    return texts;
}

// Operands are written before their operator. The message code is tested before each step, so
// emission stops at the first failure while the code already written stays.
void expr_tree_emit(expr_node* node)
{
    for (expr_node* l : node->link) {
        if (!l || !msgcode_ok())
            break;
        expr_tree_emit(l);
    }
    if (msgcode_ok())
        expr_node_emit(node);
}

namespace {

bool span_has(int start, int end, char c)
{
    for (int p = start; p <= end; ++p)
        if (cmd_char(p) == c)
            return true;
    return false;
}

void emit_text_literal(const expr_node* n)
{
    char q = cmd_char(n->start);
    int last = (n->end > n->start && cmd_char(n->end) == q) ? n->end - 1 : n->end;
    char buffer[TEXT_AREA_LEN];
    int length = 0;
    bool control = false;
    bool letter = false;
    // A doubled quote stands for one: 'IT''S' gives the four characters IT'S. The test p < last
    // keeps the closing quote out of such a pair.
    for (int p = n->start + 1; p <= last && length < TEXT_AREA_LEN; ++p) {
        char c = cmd_char(p);
        if (c == q && p < last && cmd_char(p + 1) == q)
            ++p;
        if (static_cast<unsigned char>(c) < ' ')
            control = true;
        if (char_is_name_letter(c))
            letter = true;
        buffer[length++] = c;
    }
    // The last argument is true for a literal that holds a letter, has no control characters and
    // was not written with the "`" quote, which the parser marked with 1 in value.ival.
    if (length == 0)
        icode_emit_op(OP_EMPTY_TEXT);
    else if (length > 255)
        icode_emit_text_long(buffer, length);
    else
        icode_emit_text(buffer, length, n->value.ival != 1 && !control && letter);
}

void emit_variable(const expr_node* n, int op)
{
    if (!span_has(n->start, n->end, '[')) {
        icode_emit_varref(op, &n->value.name, n->start);
        return;
    }
    // A numeric operand such as "[A+1]" is an expression of its own: the inside is parsed, checked
    // as a number and emitted in place. Its nodes join the same in-use list and go back with the
    // rest of the statement. In other cases the brackets build a variable name, which is looked up
    // when the code runs.
    if (op == OP_VAR_VALUE && cmd_char(n->start) == '[') {
        if (cmd_char(n->end) != ']') {
            msgcode_set("UIDINV");
            zstate->msgcol = n->end;
            return;
        }
        expr_node* root = nullptr;
        parse_expression(n->start + 1, n->end - 1, &root);
        if (msgcode_ok())
            expr_typecheck(root, T_N);
        if (msgcode_ok())
            expr_tree_emit(root);
        return;
    }
    expr_compile_bracketed(n->start, n->end);
    if (msgcode_ok())
        icode_emit_op(OP_VAR_BY_NAME);
}

}  // namespace

void expr_node_emit(expr_node* n)
{
    switch (n->kind) {
    case EK_WORD:
        icode_emit_span_text(n->start, n->end, true);
        return;
    case EK_REAL:
        if (n->flag)
            format_word_compile(n->start, n->end, n->value.textwid != 0);
        else
            icode_emit_real(n->value.real);
        return;
    case EK_NUMVAR:
        emit_variable(n, OP_VAR_VALUE);
        return;
    case EK_TEXTVAR:
        emit_variable(n, OP_VAR_TEXT);
        return;
    case EK_SYSVALUE:
        if (n->value.ival > 0)
            icode_emit_op_byte(OP_SYSVALUE, n->value.ival);
        return;
    case EK_SYSTEXT:
        if (n->value.ival > 0)
            icode_emit_op_byte(OP_SYSTEXT, n->value.ival);
        else
            icode_emit_text(reinterpret_cast<const char*>(n->value.codes), n->value.code_count, false);
        return;
    case EK_TEXT:
        emit_text_literal(n);
        return;
    case EK_SMALLINT:
    case EK_INT:
        // Adding one half before the cast rounds to the nearest integer for values of zero or
        // more, as the cast cuts towards zero.
        icode_emit_int(static_cast<int>(n->value.real + 0.5f));
        return;
    case EK_HUNDREDTHS:
        // The value is stored as a whole number of hundredths: 0.25 becomes 25.
        icode_emit_op_u16(OP_HUNDREDTHS, static_cast<int>(n->value.real * 100.0f + 0.5f));
        return;
    default:
        break;
    }
    // Remaining kinds index the built-in tables, so the range is checked before the lookup. A kind
    // without a positive token adds no code of its own.
    if (n->kind < 0 || n->kind >= BUILTIN_COUNT)
        return;
    int token = builtin_tokens[n->kind];
    if (token <= 0)
        return;
    // Counts are written ahead of the token. For a call of three arguments whose last two are
    // texts, SIG_EMIT_TEXTS_COUNT writes 2, then 3, then the token, and SIG_EMIT_TOKEN writes the
    // token alone.
    int emit = builtin_sig(n->kind).emit;
    if (emit == SIG_EMIT_TEXTS_COUNT)
        icode_emit_int(expr_text_arg_count(n));
    if (emit != SIG_EMIT_TOKEN && msgcode_ok())
        icode_emit_int(n->count);
    if (msgcode_ok())
        icode_emit_op(token);
}
