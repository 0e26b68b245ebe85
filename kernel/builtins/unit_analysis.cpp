// Unit kinds of expression nodes for the conversion of expression texts
// between metric and inch documents, and the tracker of the unit factors.

#include "kernel/builtins/unit_analysis.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/lang/builtin_names.h"
#include "kernel/builtins/value_stack.h"
#include "kernel/builtins/cmdtext_services.h"
#include "kernel/builtins/text_eval.h"
#include "kernel/lang/expr_compiler.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/lang/operand_types.h"
#include "kernel/model/document.h"
#include "kernel/model/var_units.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"

namespace {

// Builtins whose result is a length.
constexpr int LENGTH_BUILTINS[] = {4, 13, 90, 100, 104, 117, 146, 152, 171, 197, 209, 238, 245, 246,
                                   252, 265, 292, 293};
// Absolute tolerance: factors that differ by no more than 0.0001 count as the same factor.
constexpr float FACTOR_TOL = 1e-4f;

bool length_builtin(int kind)
{
    for (int k : LENGTH_BUILTINS)
        if (k == kind)
            return true;
    return false;
}

}  // namespace

// Folds a subtree into one code, bottom up. A numeric variable gives 0, a constant or null node 2,
// a system value 4 or 6, a length builtin 4. Operand codes are then merged through three flags: l
// for variables, p for constants, f for fixed values. A variable plus a constant gives 0 and 2, so
// 5; a constant times a length builtin gives 2 and 4, so 3; variables without constants give 1.
int expr_node_unit_kind(const expr_node* node)
{
    if (node == nullptr)
        return 2;
    const int kind = node->kind;
    if (kind == EK_NUMVAR)
        return 0;
    if (kind == EK_SYSVALUE) {
        const int number = node->value.ival;
        return number <= 7 || (number >= 103 && number <= 137) ? 4 : 6;
    }
    // Tested before the operands are looked at, so a length builtin stays 4 whatever its arguments
    // contain.
    if (length_builtin(kind))
        return 4;
    if (kind >= 328 && kind <= 331)
        return 2;
    if (node->count <= 0)
        return 2;
    bool l = false;
    bool p = false;
    bool f = false;
    for (int i = 0; i < node->count && i < EXPR_LINKS; ++i) {
        const int k = expr_node_unit_kind(node->link[i]);
        // Code 6 is absorbing: one such operand decides the whole subtree, and the remaining
        // operands are not visited.
        if (k == 6)
            return 6;
        if (k > 6)
            continue;
        if (k == 0 || k == 1 || k == 5)
            l = true;
        if (k == 2 || k == 3 || k == 5)
            p = true;
        if (k == 3 || k == 4)
            f = true;
    }
    // The order of these tests matters. Variables outrank fixed values, so l is settled before f
    // is considered, and a node with all three flags set still gives 5.
    if (l && p)
        return 5;
    if (l)
        return 1;
    if (f && p)
        return 3;
    if (f)
        return 4;
    return 2;
}

// Remembers the first factor and the first later one that differs from it. The track must start
// with state 0 and changed 0. Each value is compared with the first value, not with the one
// before: after 1.0 and 1.00005, a 25.4 sets changed and stores its node as second, and further
// values alter nothing.
void unit_factor_track(zunitfactortrack* track, float value, const expr_node* node)
{
    if (track->state == 0) {
        track->state = 1;
        track->value = value;
        track->first = node;
        return;
    }
    if (std::fabs(value - track->value) > FACTOR_TOL && !track->changed) {
        track->changed = 1;
        track->second = node;
    }
}

// ---- Conversion of expression texts ---------------------------------------------

namespace {

constexpr double POWER_TOL = 1e-4;
constexpr double ZERO_TOL = 1e-10;
constexpr double INCH_MM = 25.4;
// Upper bound on the down and up passes over one node's operands, so the exchange of expectations
// ends even if they keep changing.
constexpr int INFER_ROUNDS = 5;
// Longest text analysed, in characters; tree_copy also uses it as its recursion limit.
constexpr int UNITS_TEXT_MAX = 4095;

// Dimension states.
enum : int { DIM_UNKNOWN = 0, DIM_KNOWN = 1, DIM_ZERO = 2, DIM_FREE = 3 };

// A dimension as a power of length: 0 is a pure number, 1 a length, 2 an area, and fractions or
// negative powers can occur. The power means something only in state DIM_KNOWN. DIM_ZERO and
// DIM_FREE mark parts that agree with every power, so groups pass over them.
struct zdim {
    int state = DIM_UNKNOWN;
    double power = 0.0;
};

bool same_power(double a, double b)
{
    return std::fabs(a - b) <= POWER_TOL;
}

// The number of the builtin whose table name is name (without the
// abbreviation's case), or -1.
int builtin_named(const char* name)
{
    const size_t n = std::strlen(name);
    for (int k = 0; k < BUILTIN_NAMED_END; ++k) {
        const char* entry = builtin_names[k].name;
        bool match = true;
        for (size_t i = 0; i < 10 && match; ++i) {
            // The wanted name is padded with blanks to ten characters, so a short name such as COS
            // cannot match an entry that merely begins with it.
            const char want = i < n ? static_cast<char>(std::toupper(static_cast<unsigned char>(name[i]))) : ' ';
            match = std::toupper(static_cast<unsigned char>(entry[i])) == want;
        }
        if (match)
            return k;
    }
    return -1;
}

// What a node kind says about its dimension and its operands'.
enum zunitrule : uint8_t {
    // Has to remain 0, because the rule table starts zero-filled and builtins without an entry get
    // this rule that way.
    RULE_NONE = 0,      // operands unknown, the node takes its expectation
    RULE_PURE,          // result a pure number, operands unknown
    RULE_LENGTH,        // result a length, operands unknown
    RULE_PURE_ARGS,     // operands and result pure numbers
    RULE_COMPARE,       // operands agree, result pure
    RULE_SHARE,         // operands and result share one power
    RULE_MULT,
    RULE_DIV,
    RULE_POWER,
    RULE_SQRT,
    RULE_CASE,          // even operands share the result's power
    RULE_BCASE,         // even operands pure numbers
    RULE_STEPS,         // odd operands share the result's power
    RULE_FREE,          // fits anything, not analysed (LIBRARY, CALCEXPr)
    RULE_OPAQUE,        // nothing inferred below (text conversions)
    RULE_PASS,          // takes its expectation, not analysed (UNITS)
};

struct zruletable {
    std::array<uint8_t, BUILTIN_COUNT> rule{};
};

const zruletable& unit_rules()
{
    // Filled on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const zruletable table = [] {
        zruletable t;
        auto set = [&t](const char* name, zunitrule rule) {
            // A name that the builtin table lacks yields -1 and is skipped rather than used as an
            // index.
            const int k = builtin_named(name);
            if (k >= 0)
                t.rule[static_cast<size_t>(k)] = rule;
        };
        for (const char* n : {"ANGle", "AT", "CSRADAT", "FINish", "POIntage", "SUBTYPE"})
            set(n, RULE_PURE);
        t.rule[265] = RULE_PURE;
        for (const char* n : {"DIStance", "INCH", "LENgth", "MM", "OFFset", "OFFSET2", "PROJLEN", "PROJRAD",
                              "RADius", "SCATPT", "SIZe", "STEPI", "STEPM", "XORD", "YORD"})
            set(n, RULE_LENGTH);
        for (const char* n : {"ARCCos", "ARCSin", "ARCTan", "COS", "COTAN", "SIN", "TAN"})
            set(n, RULE_PURE_ARGS);
        for (const char* n : {"ROUnd", "ROUNDDown", "ROUNDUp", "MAXimum", "MINimum", "MINMAX"})
            set(n, RULE_SHARE);
        set("POWer", RULE_POWER);
        set("SQRT", RULE_SQRT);
        set("CASE", RULE_CASE);
        set("BCASE", RULE_BCASE);
        for (const char* n : {"LINESTEP", "SPEEDSTEP", "STEp", "STEPUP"})
            set(n, RULE_STEPS);
        set("LIBRARY", RULE_FREE);
        // CALCEXPr takes an item operand from the value stacks when it runs:
        // the analysis never runs it and lets it fit anything.
        set("CALCEXPr", RULE_FREE);
        t.rule[266] = RULE_PASS;
        t.rule[EK_NOT] = RULE_PURE_ARGS;
        t.rule[EK_OR] = RULE_PURE_ARGS;
        t.rule[EK_AND] = RULE_PURE_ARGS;
        for (int k = EK_EQ; k <= EK_GE; ++k)
            t.rule[static_cast<size_t>(k)] = RULE_COMPARE;
        for (int k : {EK_ADD, EK_SUB, EK_UADD, EK_USUB})
            t.rule[static_cast<size_t>(k)] = RULE_SHARE;
        t.rule[EK_MULT] = RULE_MULT;
        t.rule[EK_DIV] = RULE_DIV;
        for (int k : {EK_TEXTVAL1, EK_TEXTVAL, EK_TEXTWID})
            t.rule[static_cast<size_t>(k)] = RULE_OPAQUE;
        return t;
    }();
    return table;
}

// For these kinds constant_value takes the number straight from the node and does not evaluate any
// text.
bool numeric_literal(int kind)
{
    return kind == EK_REAL || kind == EK_SMALLINT || kind == EK_INT || kind == EK_HUNDREDTHS;
}

// A compiled expression copied out of the compiler's node pool, so that
// constant parts can be evaluated (which compiles again) while it is held.
struct zunode {
    int32_t kind;
    int cls;            // expr_node_unit_kind
    float real;         // numeric literals
    int32_t ival;       // system values
    int start;          // 1-based span of the subtree
    int end;
    // Computed bottom up in tree_copy. It keeps constant_value away from a subtree that has class
    // 2 but contains a RULE_FREE builtin.
    bool holds_free;    // a node below fits anything and must never run
    // Indices into zunitsrun::nodes in argument order. Indices survive the growth of that vector,
    // where pointers would not.
    std::vector<int> ops;
};

// State of one rewrite, shared by the tree copy and all analysis passes. Node 0 is the root. The
// tree and the variable kinds are kept from pass to pass, while the conflict pair and the
// constants table are reset before each one.
struct zunitsrun {
    std::vector<zunode> nodes;
    std::string text;       // the source, text[p] position p (text[0] unused)
    bool from_inch = false;
    int style = 0;
    // Pass 0 leaves a constant with no expectation undecided. Pass 1 and later let a constant
    // factor count as a pure number, and pass 2 also refuses variables that are not pure numbers.
    int pass = 0;
    // Borrowed from expr_units_rewrite, which owns the table.
    zunitsconsts* consts = nullptr;
    // Node indices of the first disagreement found, or -1 while there is none.
    int conflict_first = -1;
    int conflict_second = -1;
    zdoc_tag* doc = nullptr;
    std::vector<std::pair<std::string, int>> var_kinds;   // unit kinds looked up so far
};

// The unit kind of a named variable, looked up once per rewrite.
int var_kind_of(zunitsrun* run, const std::string& name)
{
    for (const auto& v : run->var_kinds)
        if (v.first == name)
            return v.second;
    // Without a document the kind is 4, which infer reports as UNITS_VARKIND like any other kind
    // of 2 or more.
    const int kind = run->doc != nullptr ? var_unit_kind(run->doc, name.c_str()) : 4;
    run->var_kinds.emplace_back(name, kind);
    return kind;
}

// The operands of a node in argument order, chained call arguments unfolded.
void operands_of(expr_node* n, std::vector<expr_node*>* out)
{
    out->clear();
    const int count = n->count;
    // Arguments are chained when there are more of them than link slots, or when the last expected
    // slot is empty. The count is compared with EXPR_LINKS first, so link[count - 1] is never read
    // beyond the array.
    if (n->kind >= 0 && n->kind < BUILTIN_NAMED_END && count >= 2 && count <= 255 &&
        (count > EXPR_LINKS || n->link[count - 1] == nullptr)) {
        for (int i = 0; i < count; ++i)
            if (expr_node* a = expr_chain_arg(n, count, i))
                out->push_back(a);
        return;
    }
    for (int i = 0; i < count && i < EXPR_LINKS; ++i)
        if (n->link[i] != nullptr)
            out->push_back(n->link[i]);
}

// Copies a subtree depth first and returns its index. The slot is reserved before the operands are
// copied, so a parent precedes its operands and the root lands at index 0.
int tree_copy(expr_node* n, zunitsrun* run, int depth)
{
    const int index = static_cast<int>(run->nodes.size());
    run->nodes.push_back(zunode{});
    // Built in a local and stored at the end, because the recursive calls push to nodes and may
    // move its storage, which would leave a reference to the slot dangling.
    zunode u{};
    u.kind = n->kind;
    u.cls = expr_node_unit_kind(n);
    u.real = n->value.real;
    u.ival = n->value.ival;
    // The span begins inverted. If it stayed that way, node_text would return an empty string and
    // constant_value 0.
    u.start = CMDTEXT_LEN;
    u.end = 0;
    expr_subtree_span(n, &u.start, &u.end);
    if (depth < UNITS_TEXT_MAX) {
        std::vector<expr_node*> ops;
        operands_of(n, &ops);
        for (expr_node* a : ops)
            u.ops.push_back(tree_copy(a, run, depth + 1));
    }
    u.holds_free = u.kind >= 0 && u.kind < BUILTIN_COUNT &&
                   unit_rules().rule[static_cast<size_t>(u.kind)] == RULE_FREE;
    for (int k : u.ops)
        u.holds_free = u.holds_free || run->nodes[static_cast<size_t>(k)].holds_free;
    run->nodes[static_cast<size_t>(index)] = std::move(u);
    return index;
}

// Cuts the source text of a node out of the 1-based copy: for the source A+B the span 3 to 3 gives
// B. A span that is inverted or reaches past the text gives an empty string.
std::string node_text(const zunitsrun& run, int index)
{
    const zunode& u = run.nodes[static_cast<size_t>(index)];
    if (u.start < 1 || u.end < u.start || u.end >= static_cast<int>(run.text.size()))
        return std::string();
    return run.text.substr(static_cast<size_t>(u.start), static_cast<size_t>(u.end - u.start + 1));
}

// The value of a constant part: a literal's own value, else its text run.
double constant_value(const zunitsrun& run, const zunode& u)
{
    if (numeric_literal(u.kind))
        return u.real;
    if (u.start < 1 || u.end < u.start)
        return 0.0;
    // Evaluation compiles the text run again, which is possible here because the tree no longer
    // depends on the compiler's node pool.
    return expr_text_eval_keep(run.text.c_str(), u.start, u.end);
}

void conflict_note(zunitsrun* run, int first, int second)
{
    // Only the first conflict of a pass is kept, so the texts reported are those where the
    // disagreement was first met, not those of an enclosing node.
    if (run->conflict_first < 0) {
        run->conflict_first = first;
        run->conflict_second = second;
    }
}

// Collects the known powers of a group that must agree: the first known one
// fixes it, a later differing one is a conflict.
struct zgroup {
    bool known = false;
    double power = 0.0;
    int first = -1;
    bool conflict = false;
    int second = -1;
    // Unknown, zero and free dimensions are ignored. With powers 1, 1 and 0 added in turn, the
    // group keeps power 1 and records the third node as the one in conflict.
    void add(const zdim& d, int node)
    {
        if (d.state != DIM_KNOWN)
            return;
        if (!known) {
            known = true;
            power = d.power;
            first = node;
        } else if (!same_power(d.power, power) && !conflict) {
            conflict = true;
            second = node;
        }
    }
    // The agreed power, or DIM_UNKNOWN when no member had one, so it can be handed on directly as
    // an expectation.
    zdim dim() const
    {
        zdim d;
        if (known) {
            d.state = DIM_KNOWN;
            d.power = power;
        }
        return d;
    }
};

zdim known(double power)
{
    zdim d;
    d.state = DIM_KNOWN;
    d.power = power;
    return d;
}

// Declared here because infer and infer_operands call each other. On entry dim holds the power the
// parent expects, on return the power found for the node; where nothing is found the expectation
// is left in place.
int infer(zunitsrun* run, int index, zdim* dim);

// The exponent of POWer when it is a constant other than 0.
bool constant_exponent(zunitsrun* run, int index, double* e)
{
    const zunode& u = run->nodes[static_cast<size_t>(index)];
    // Only a constant that can be evaluated is accepted; an exponent with a variable in it leaves
    // the power of the result open.
    if (u.cls != 2 || u.holds_free)
        return false;
    *e = constant_value(*run, u);
    // The caller divides the expected power by this value, so exponents within 0.0001 of 0 are
    // refused.
    return std::fabs(*e) > POWER_TOL;
}

// One node with operands: expectations from the rule, analysis of the
// operands, and the node's dimension from theirs, for at most five rounds.
int infer_operands(zunitsrun* run, int index, zdim* dim, zunitrule rule)
{
    const std::vector<int> ops = run->nodes[static_cast<size_t>(index)].ops;
    const size_t n = ops.size();
    // expect is what each operand was last told, got what it last answered. Both start unknown.
    std::vector<zdim> expect(n);
    std::vector<zdim> got(n);
    zdim self = *dim;
    int worst = UNITS_REWRITTEN;
    bool fixed_result = false;
    // These rules settle the node's own power whatever the parent expected. A mismatch shows up in
    // the parent, when it compares the returned power with its other operands.
    if (rule == RULE_PURE || rule == RULE_PURE_ARGS || rule == RULE_COMPARE) {
        fixed_result = true;
        self = known(0.0);
    } else if (rule == RULE_LENGTH) {
        fixed_result = true;
        self = known(1.0);
    }
    // Each round sends expectations down and brings powers back. For A>2 with A a length, round 0
    // learns power 1 from A while the 2 is undecided, round 1 tells both operands 1 and the 2 is
    // recorded, and round 2 finds no new expectation and stops.
    for (int round = 0; round < INFER_ROUNDS; ++round) {
        // Expectations of the operands.
        std::vector<zdim> want(n);
        switch (rule) {
        case RULE_PURE_ARGS:
            for (size_t i = 0; i < n; ++i)
                want[i] = known(0.0);
            break;
        // The node itself is left out of the group: the operands have to agree with each other,
        // but the result is a pure number.
        case RULE_COMPARE: {
            zgroup g;
            for (size_t i = 0; i < n; ++i)
                g.add(got[i], ops[i]);
            for (size_t i = 0; i < n; ++i)
                want[i] = g.dim();
            break;
        }
        case RULE_SHARE: {
            zgroup g;
            for (size_t i = 0; i < n; ++i)
                g.add(got[i], ops[i]);
            // Added after the operands, so a power found in an operand takes precedence over the
            // parent's expectation.
            g.add(self, index);
            for (size_t i = 0; i < n; ++i)
                want[i] = g.dim();
            break;
        }
        case RULE_CASE:
        case RULE_STEPS: {
            // Operands are counted from 0 here: CASE shares positions 0, 2, 4 and the step
            // builtins 1, 3, 5. The operands between them get no expectation.
            const size_t first = rule == RULE_CASE ? 0 : 1;
            zgroup g;
            for (size_t i = first; i < n; i += 2)
                g.add(got[i], ops[i]);
            g.add(self, index);
            for (size_t i = first; i < n; i += 2)
                want[i] = g.dim();
            break;
        }
        case RULE_BCASE:
            for (size_t i = 0; i < n; i += 2)
                want[i] = known(0.0);
            break;
        case RULE_MULT:
        case RULE_DIV:
            if (n == 2) {
                // The sign lets one formula serve both operators. With an expected power 1 and a
                // right operand of power 1, a product asks its left operand for 0 and a quotient
                // asks its dividend for 2.
                const double sign = rule == RULE_MULT ? 1.0 : -1.0;
                if (self.state == DIM_KNOWN && got[1].state == DIM_KNOWN)
                    want[0] = known(self.power - sign * got[1].power);
                if (self.state == DIM_KNOWN && got[0].state == DIM_KNOWN)
                    want[1] = known(sign * (self.power - got[0].power));
                if (run->pass >= 1 && self.state != DIM_KNOWN) {
                    // A constant factor beside a length or a pure number is
                    // taken as a pure number.
                    for (size_t i = 0; i < 2; ++i) {
                        const zdim& other = got[1 - i];
                        if (run->nodes[static_cast<size_t>(ops[i])].cls == 2 && other.state == DIM_KNOWN &&
                            (same_power(other.power, 1.0) || same_power(other.power, 0.0)))
                            want[i] = known(0.0);
                    }
                }
            }
            break;
        case RULE_POWER:
            if (n == 2) {
                // The exponent has to be a pure number. With a constant exponent 2 and an expected
                // power 2, the base is asked for 2 / 2 = 1.
                want[1] = known(0.0);
                double e = 0.0;
                if (self.state == DIM_KNOWN && constant_exponent(run, ops[1], &e))
                    want[0] = known(self.power / e);
            }
            break;
        case RULE_SQRT:
            // A root halves the power, so a result of power 1 needs an operand of power 2.
            if (n == 1 && self.state == DIM_KNOWN)
                want[0] = known(2.0 * self.power);
            break;
        default:
            if (rule == RULE_NONE && n == 1 && (run->nodes[static_cast<size_t>(index)].kind == EK_GROUP ||
                                                run->nodes[static_cast<size_t>(index)].kind == EK_COORD))
                want[0] = self;
            // Each component of a coordinate is given the expectation of the whole.
            if (run->nodes[static_cast<size_t>(index)].kind == EK_COORD)
                for (size_t i = 0; i < n; ++i)
                    want[i] = self;
            break;
        }
        // Round 0 must run even when no operand has an expectation, since only the visit brings in
        // the powers of variables and system values.
        bool changed = round == 0;
        for (size_t i = 0; i < n; ++i)
            if (want[i].state != expect[i].state || !same_power(want[i].power, expect[i].power)) {
                expect[i] = want[i];
                changed = true;
            }
        if (!changed)
            break;
        // Reset in each round, so an operand left undecided earlier does not count once a later
        // round has settled it.
        worst = UNITS_REWRITTEN;
        for (size_t i = 0; i < n; ++i) {
            // A copy is passed because infer overwrites it, while expect has to keep what was
            // asked for the comparison in the next round.
            zdim d = expect[i];
            const int r = infer(run, ops[i], &d);
            got[i] = d;
            worst = std::max(worst, r);
        }
        // An undecided operand does not end the loop: the power of a sibling may become its
        // expectation in the next round. The other failures cannot improve and end it at once.
        if (worst >= UNITS_CONFLICT && worst != UNITS_UNDECIDED)
            break;
        // The node's dimension from its operands.
        zgroup g;
        switch (rule) {
        case RULE_COMPARE:
            for (size_t i = 0; i < n; ++i)
                g.add(got[i], ops[i]);
            break;
        case RULE_PURE_ARGS:
            // Each operand is checked against power 0 on its own, so the conflict names the first
            // operand that is not a pure number, together with this node.
            for (size_t i = 0; i < n; ++i) {
                zgroup one;
                one.add(known(0.0), index);
                one.add(got[i], ops[i]);
                if (one.conflict && !g.conflict) {
                    g.conflict = true;
                    g.first = index;
                    g.second = ops[i];
                }
            }
            break;
        case RULE_SHARE:
            for (size_t i = 0; i < n; ++i)
                g.add(got[i], ops[i]);
            g.add(self, index);
            if (!fixed_result)
                self = g.known ? g.dim() : self;
            break;
        case RULE_CASE:
        case RULE_STEPS:
            for (size_t i = rule == RULE_CASE ? 0 : 1; i < n; i += 2)
                g.add(got[i], ops[i]);
            g.add(self, index);
            self = g.known ? g.dim() : self;
            break;
        case RULE_MULT:
        case RULE_DIV:
            if (n == 2 && got[0].state == DIM_KNOWN && got[1].state == DIM_KNOWN) {
                const double p = rule == RULE_MULT ? got[0].power + got[1].power : got[0].power - got[1].power;
                // Expectation and computed power are compared in one group. Two lengths multiplied
                // where a length is expected give 1 against 2, a conflict.
                g.add(self, index);
                g.add(known(p), index);
                self = known(p);
            } else if (n == 2 && run->pass >= 1 && self.state != DIM_KNOWN) {
                // From pass 1 on, a constant beside a known operand takes no part in the power:
                // 2*A with A a length gets power 1.
                for (size_t i = 0; i < 2; ++i)
                    if (run->nodes[static_cast<size_t>(ops[i])].cls == 2 && got[1 - i].state == DIM_KNOWN)
                        self = got[1 - i];
            }
            break;
        case RULE_POWER: {
            double e = 0.0;
            // The power of the base times the exponent: a length raised to 3 has power 3.
            if (n == 2 && got[0].state == DIM_KNOWN && constant_exponent(run, ops[1], &e)) {
                g.add(self, index);
                g.add(known(got[0].power * e), ops[0]);
                self = known(got[0].power * e);
            }
            break;
        }
        case RULE_SQRT:
            if (n == 1 && got[0].state == DIM_KNOWN) {
                g.add(self, index);
                g.add(known(got[0].power / 2.0), ops[0]);
                self = known(got[0].power / 2.0);
            }
            break;
        default:
            if (n == 1 && (run->nodes[static_cast<size_t>(index)].kind == EK_GROUP) && got[0].state == DIM_KNOWN) {
                g.add(self, index);
                g.add(got[0], ops[0]);
                self = got[0];
            }
            break;
        }
        if (g.conflict) {
            conflict_note(run, g.first, g.second);
            *dim = self;
            return UNITS_CONFLICT;
        }
    }
    *dim = self;
    return worst;
}

int infer(zunitsrun* run, int index, zdim* dim)
{
    // The tree is complete before the analysis starts and nodes does not grow during it, so this
    // reference holds across the recursion.
    const zunode& u = run->nodes[static_cast<size_t>(index)];
    const int kind = u.kind;
    const zdim expected = *dim;
    const uint8_t rule = kind >= 0 && kind < BUILTIN_COUNT ? unit_rules().rule[static_cast<size_t>(kind)] : static_cast<uint8_t>(RULE_NONE);

    if (kind == EK_NUMVAR) {
        const int unit = var_kind_of(run, node_text(*run, index));
        // Kind 0 is a pure number and 1 a length. For a kind of 2 or more no power can be given,
        // and the whole analysis ends with UNITS_VARKIND.
        if (unit >= 2)
            return UNITS_VARKIND;
        // Pass 2 runs when a constant needs a power outside 0 to 1. The rewrite is then accepted
        // only if no length variable takes part.
        if (run->pass >= 2 && unit != 0) {
            conflict_note(run, index, index);
            return UNITS_CONFLICT;
        }
        // A disagreement with the expectation is found by the parent.
        *dim = known(unit == 1 ? 1.0 : 0.0);
        return UNITS_REWRITTEN;
    }
    if (kind == EK_SYSVALUE) {
        const int number = u.ival;
        // System values 1, 2, 6 and 7 are lengths, and 0, 3, 4 and 5 pure numbers. Other numbers
        // leave the expectation standing and so agree with any parent.
        if (number == 1 || number == 2 || number == 6 || number == 7)
            *dim = known(1.0);
        else if (number >= 0 && number <= 5)
            *dim = known(0.0);
        return UNITS_REWRITTEN;
    }
    if (rule == RULE_FREE) {
        dim->state = DIM_FREE;
        dim->power = 0.0;
        return UNITS_REWRITTEN;
    }
    if (rule == RULE_OPAQUE || rule == RULE_PASS)
        return UNITS_REWRITTEN;
    // A constant subtree is converted as one piece: 2*3 expected to be a length becomes a single
    // value. Coordinates, bare or in a group, are left to infer_operands so that each component is
    // handled by itself.
    if (u.cls == 2 && !u.holds_free && kind != EK_COORD && !(kind == EK_GROUP && u.ops.size() == 1 &&
                                             run->nodes[static_cast<size_t>(u.ops[0])].kind == EK_COORD)) {
        // A constant part.
        if (expected.state == DIM_UNKNOWN)
            return run->pass == 0 ? UNITS_UNDECIDED : UNITS_UNCHANGED;
        if (expected.state != DIM_KNOWN)
            return UNITS_REWRITTEN;
        const double value = constant_value(*run, u);
        // Zero is the same in both units, so its text stays. DIM_ZERO keeps it from fixing the
        // power of a group.
        if (std::fabs(value) < ZERO_TOL) {
            dim->state = DIM_ZERO;
            dim->power = 0.0;
            return UNITS_REWRITTEN;
        }
        const double p = expected.power;
        if (std::fabs(p) <= POWER_TOL)
            return UNITS_REWRITTEN;
        double converted = value;
        if (run->style == UNITS_STYLE_CONVERT) {
            // From inch a value is multiplied by 25.4 to its power, otherwise divided by it: 2
            // with power 1 becomes 50.8, and with power 2 it becomes 1290.32.
            const double t = run->from_inch ? INCH_MM : 1.0 / INCH_MM;
            converted = same_power(p, 1.0) ? value * t : value * std::pow(t, p);
        }
        // Later rounds may visit the same constant again with another expectation; the entry with
        // the same start is then replaced, so the last round counts.
        units_const_record(u.start, u.end, converted, p, run->consts);
        return UNITS_REWRITTEN;
    }
    if (u.ops.empty() || (u.cls == 4 && kind >= 0 && kind < BUILTIN_NAMED_END)) {
        // A builtin whose result kind is fixed; nothing below it is analysed.
        if (rule == RULE_PURE || rule == RULE_PURE_ARGS)
            *dim = known(0.0);
        else if (rule == RULE_LENGTH)
            *dim = known(1.0);
        return UNITS_REWRITTEN;
    }
    int result = infer_operands(run, index, dim, static_cast<zunitrule>(rule));
    if (result >= UNITS_CONFLICT)
        return result;
    // Classes 3 and 5 contain constants. Without a power for the node it is open whether those
    // were to be converted, so this is reported for another pass.
    if ((u.cls == 3 || u.cls == 5) && dim->state == DIM_UNKNOWN)
        return UNITS_UNDECIDED;
    return UNITS_REWRITTEN;
}

// Compiles the text into the run's tree: true when it is an expression.
bool units_tree_build(const std::string& source, zunitsrun* run)
{
    // Overwrites the shared command text, its length and the message code; the caller has to save
    // and restore them.
    zstate_rec* z = zstate;
    const int n = static_cast<int>(source.size());
    // Text positions are 1-based, so the source goes in from index 1 with a blank before it. Node
    // spans then index run->text directly as well.
    z->cmdtext[0] = ' ';
    std::memcpy(z->cmdtext.data() + 1, source.data(), static_cast<size_t>(n));
    z->cmdtext[static_cast<size_t>(n) + 1] = '\0';
    z->cmdlen = static_cast<int16_t>(n);
    // Two expression types are tried in turn. Each attempt parses afresh, because the nodes of the
    // one before have been released.
    for (int type : {328, 327}) {
        msgcode_clear();
        expr_nodes_release();
        expr_node* root = nullptr;
        parse_expression(1, n, &root);
        if (msgcode_ok() && root != nullptr)
            expr_typecheck(root, type);
        if (msgcode_ok() && root != nullptr) {
            run->nodes.clear();
            tree_copy(root, run, 0);
            // Released as soon as the tree is copied, because evaluating constant parts during the
            // analysis compiles into the same pool.
            expr_nodes_release();
            return true;
        }
    }
    expr_nodes_release();
    msgcode_clear();
    return false;
}

// Cuts the text to fit and always terminates it. A null buffer or a size of 0 is accepted and
// skipped, which lets callers leave out the optional outputs.
void copy_out(char* out, int size, const std::string& text)
{
    if (out == nullptr || size <= 0)
        return;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// The new value of a constant: 6 decimals below 5, one fewer per decade of
// 5, at least 2.
std::string constant_text(double value)
{
    const double a = std::fabs(value);
    // The number of decimals falls as the value grows: 0.5 is written 0.500000, 25.4 is written
    // 25.40000 and 6000 is written 6000.00.
    const int decimals = a < 5 ? 6 : a < 50 ? 5 : a < 500 ? 4 : a < 5000 ? 3 : 2;
    // Room for the largest double, which has 309 digits before the point.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

}  // namespace

// Keeps the table sorted by start, since expr_units_rewrite splices the constants in one forward
// run over the source.
void units_const_record(int start, int end, double value, double power, zunitsconsts* table)
{
    int at = 0;
    while (at < table->count && table->entries[at].start < start)
        ++at;
    zunitsconst entry{static_cast<int16_t>(start), static_cast<int16_t>(end), value, power};
    // Tested before the capacity, so a known constant can still be updated when the table is full.
    if (at < table->count && table->entries[at].start == start) {
        table->entries[at] = entry;
        return;
    }
    if (table->count >= UNITS_CONST_MAX) {
        // The flag makes the whole rewrite fail with UNITS_FULL, so a text is not returned with
        // only some of its constants converted.
        table->full = true;
        return;
    }
    std::memmove(&table->entries[at + 1], &table->entries[at],
                 static_cast<size_t>(table->count - at) * sizeof(zunitsconst));
    table->entries[at] = entry;
    ++table->count;
}

int expr_units_rewrite(const char* text, double p0, bool from_inch, int style, char* out, int out_size,
                       char* source_out, char* conflict_out, int aux_size)
{
    // The outputs are cleared before text is read, so text must not overlap any of them.
    copy_out(out, out_size, "");
    copy_out(source_out, aux_size, "");
    copy_out(conflict_out, aux_size, "");
    const std::string source(text, strnlen(text, UNITS_TEXT_MAX));
    // The unchanged source is the default result; it is what the caller gets when the text does
    // not compile or the table is full.
    copy_out(out, out_size, source);

    // The front end's command text, tokens and code writer are the caller's.
    zstate_rec* z = zstate;
    const std::array<char, CMDTEXT_LEN + 1> kept_text = z->cmdtext;
    const int16_t kept_length = z->cmdlen;
    const int16_t kept_column = z->msgcol;
    const zmsgcode kept_code = z->msgcode;
    const int32_t kept_position = icode_position();

    auto run = std::make_unique<zunitsrun>();
    std::unique_ptr<zunitsconsts> consts(new zunitsconsts);   // entries are filled as counted
    consts->count = 0;
    consts->full = false;
    run->consts = consts.get();
    run->from_inch = from_inch;
    run->style = style;
    run->doc = current_doc_get();
    run->text = " " + source;
    int result = UNITS_NO_COMPILE;
    if (units_tree_build(source, run.get())) {
        auto analyse = [&](int pass) {
            run->pass = pass;
            // Each pass starts without conflicts or constants, as entries from an earlier pass may
            // rest on expectations that no longer hold.
            run->conflict_first = -1;
            run->conflict_second = -1;
            consts->count = 0;
            consts->full = false;
            zdim top = known(p0);
            return infer(run.get(), 0, &top);
        };
        result = analyse(0);
        if (result == UNITS_UNDECIDED) {
            result = analyse(1);
        } else {
            for (int i = 0; i < consts->count; ++i)
                if (consts->entries[i].power < -POWER_TOL || consts->entries[i].power > 1.0 + POWER_TOL) {
                    result = analyse(2);
                    // Needed because analyse has refilled the table this loop is walking.
                    break;
                }
        }
        if (result == UNITS_UNCHANGED)
            result = UNITS_REWRITTEN;
    }
    // Restored on every path and before any msgcode_set below, which would otherwise be
    // overwritten by the saved code.
    icode_rewind(kept_position);
    z->cmdtext = kept_text;
    z->cmdlen = kept_length;
    z->msgcol = kept_column;
    z->msgcode = kept_code;

    if (result == UNITS_NO_COMPILE)
        return result;
    if (consts->full) {
        msgcode_set("UILSPA");
        return UNITS_FULL;
    }
    if (result == UNITS_CONFLICT && run->conflict_first >= 0) {
        copy_out(source_out, aux_size, node_text(*run, run->conflict_first));
        copy_out(conflict_out, aux_size, node_text(*run, run->conflict_second));
    }
    // The text with the recorded constants replaced.
    std::string rebuilt;
    int copied = 0;   // 0-based index into source of what is copied
    const char* unit = from_inch ? "#I" : "#M";
    for (int i = 0; i < consts->count; ++i) {
        const zunitsconst& c = consts->entries[i];
        const int from = c.start - 1;
        // Skips an entry that starts inside a constant already replaced or ends beyond the source,
        // so no text is copied twice.
        if (from < copied || c.end > static_cast<int>(source.size()))
            continue;
        rebuilt.append(source, static_cast<size_t>(copied), static_cast<size_t>(from - copied));
        // For A+2 converted from inch, the 2 has span 3 to 3: A+ is copied first, then 50.8000
        // takes the place of the 2.
        rebuilt += constant_text(c.value);
        if (style == UNITS_STYLE_TAG && std::fabs(c.power) > POWER_TOL) {
            // Rounds to the nearest integer. Adding 10 keeps the sum positive for powers above
            // -10.5, where the cast would otherwise cut negative values toward zero: -1 gives 9.5,
            // then 9, then -1.
            const int k = static_cast<int>(c.power + 10.5) - 10;
            if (same_power(c.power, k)) {
                for (int j = 0; j < std::abs(k); ++j) {
                    // Power 2 appends the unit twice as a factor, and power -1 appends it once as
                    // a divisor.
                    rebuilt += k < 0 ? "/" : "*";
                    rebuilt += unit;
                }
            } else {
                char power[48];
                std::snprintf(power, sizeof power, "*POWER(%s,%6.4f)", unit, c.power);
                rebuilt += power;
            }
            // A tagged power other than 1 is reported as a conflict with the whole source as its
            // text, though the rewritten expression is still returned.
            if (!same_power(c.power, 1.0)) {
                result = UNITS_CONFLICT;
                copy_out(source_out, aux_size, source);
            }
        }
        copied = c.end;
    }
    rebuilt.append(source, static_cast<size_t>(copied), std::string::npos);
    copy_out(out, out_size, rebuilt);
    // With nothing recorded the output equals the source, and the caller is told so.
    if (result == UNITS_REWRITTEN && consts->count == 0)
        return UNITS_UNCHANGED;
    return result;
}

int expr_units_convert(const char* text, double p0, bool from_inch, char* out, int out_size)
{
    if (text == nullptr || text[0] == '\0')
        return UNITS_UNCHANGED;
    std::string upper(text, strnlen(text, UNITS_TEXT_MAX));
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The search ignores case and also hits UNITS inside a longer name. Here, as for empty input,
    // out is not written, so the caller has to go on with its own text.
    if (upper.find("UNITS") != std::string::npos)
        return UNITS_UNCHANGED;
    return expr_units_rewrite(text, p0, from_inch, UNITS_STYLE_CONVERT, out, out_size, nullptr, nullptr, 0);
}

int cmdline_expr_units_rewriter(const char* expression, int kind, int mode, void*, char* out, int out_size,
                                char* note, int note_size)
{
    // The expression kind fixes the expected power: 327 and 328 are lengths, 329 to 331 pure
    // numbers, and any other kind is left alone.
    double p0 = 0.0;
    if (kind == 328 || kind == 327)
        p0 = 1.0;
    else if (kind != 329 && kind != 330 && kind != 331)
        return UNITS_UNCHANGED;
    // The conflicting part is not wanted here; it goes to a buffer on the
    // stack unless the note is larger.
    char local[CMDLINE_REWRITE_MAX + 1];
    std::unique_ptr<char[]> large;
    char* conflict = local;
    // The rewrite takes one size for both the note and the conflict text, so this buffer must be
    // at least as large as the note.
    if (note_size > static_cast<int>(sizeof local)) {
        large.reset(new char[static_cast<size_t>(note_size)]);
        conflict = large.get();
    }
    return expr_units_rewrite(expression, p0, mode != 0, UNITS_STYLE_TAG, out, out_size, note, conflict, note_size);
}

void builtin_convunits(int)
{
    if (!vstack_check_reals(3) || !vstack_check_texts(1))
        return;
    zstate_rec* z = zstate;
    int length = 0;
    const char* top = textstack_get(z->text_top, &length);
    std::array<char, CMDLINE_REWRITE_MAX + 1> line;
    // Clamped at both ends: a negative length copies nothing, and a longer text is cut so that the
    // terminator still fits.
    const int n = std::min(std::max(length, 0), CMDLINE_REWRITE_MAX);
    std::memcpy(line.data(), top, static_cast<size_t>(n));
    line[static_cast<size_t>(n)] = '\0';
    textstack_pop();
    // Lowering the top drops all three reals. The slot read next still holds its value, as nothing
    // has been pushed in between.
    z->value_top = static_cast<int16_t>(z->value_top - 3);
    const float mode_value = z->value_stack[z->value_top + 2];
    // Rounded in floating point; only whether it is 0 matters to the rewriter,
    // so a value beyond an int (or not a number) is kept as some other code
    // rather than overflowing the conversion.
    const float rounded = std::floor(mode_value + 0.5f);
    // 0.4 rounds to 0 and 0.5 to 1. A NaN fails both comparisons and so gives 1.
    const int mode = rounded > -2147483648.0f && rounded < 2147483648.0f ? static_cast<int>(rounded) : 1;
    std::array<char, CMDLINE_REWRITE_MAX + 1> note;
    note[0] = '\0';
    const int result = cmdline_units_rewrite(mode, line.data(), CMDLINE_REWRITE_MAX + 1, note.data(),
                                             CMDLINE_REWRITE_MAX + 1, cmdline_expr_units_rewriter, nullptr);
    // The message of the rewrite is set aside so that msgcode_ok below tells only whether the push
    // worked.
    const zmsgcode kept = z->msgcode;
    msgcode_clear();
    vstack_push_text(line.data(), static_cast<int>(std::strlen(line.data())));
    if (!msgcode_ok())
        return;
    // The text is on the stack even when the rewrite failed. A message left by the rewrite comes
    // before the general ones chosen from the result code.
    if (kept[0] != ' ') {
        z->msgcode = kept;
        return;
    }
    if (result == UNITS_CONFLICT)
        msgcode_set("UIVTYP");
    else if (result == UNITS_UNDECIDED)
        msgcode_set("UIDEXP");
    else if (result == UNITS_VARKIND)
        msgcode_set("UIVUND");
    else if (result >= UNITS_NO_COMPILE)
        msgcode_set("UIDINV");
}
