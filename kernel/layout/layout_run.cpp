// Run computation of a layout: rate texts, the pass of a run through the
// production route, and the searches for runs and quantities.

#include "kernel/layout/layout_run.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/lang/expr_compiler.h"
#include "kernel/layout/layout_costing.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/runtime/expr_eval.h"
#include "kernel/lang/builtin_names.h"
#include "kernel/model/document.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"

namespace {
// A limit in characters without the terminator: ratetext_eval keeps a buffer one longer.
constexpr int RATE_TEXT_MAX = 4095;
// Bounds both searches. A step costs up to two yields in item_quantity_for_target and up to two
// full passes of the route in layout_run_for_target.
constexpr int SECANT_STEPS = 3;

// Builtins a rate text may call: arithmetic and the layout's own figures.
constexpr const char* allowed_builtins[] = {
    "ABSolute", "ARCCos", "ARCSin", "ARCTan", "COS", "COTAN", "DIVide", "INTeger", "MAXimum", "MINimum",
    "MOD", "POWer", "ROUnd", "ROUNDDown", "ROUNDUp", "SIN", "SQRT", "TAN", "RULELEN", "RULELENQ",
    "NUMSHEETS", "NUMBERUP", "NUP", "SHTSIZEX", "SHTSIZEY", "BOARDAREA", "MKRT", "MKRS", "MKRC"};

// Compares table indexes and not spellings, so whatever spelling the lookup maps to an entry is
// judged by that entry. ratetext_allowed passes an index of 0 or more, so a listed name whose
// lookup gave a negative value could not match.
bool builtin_allowed(int index)
{
    for (const char* name : allowed_builtins) {
        int k = builtin_lookup_text(name, static_cast<int>(std::strlen(name)));
        if (k == index) return true;
    }
    return false;
}

// A null centre counts as a rate of 0, so "#MKRT" in a text evaluated without a centre expands to
// "(0)".
float rate_value(const zcostcentre* c, int r) { return c ? c->rates[r].value : 0.0f; }

// The i-th record of a centre's chain (the head is the first); null past it.
zcostcentre* sub_at(zcostcentre* c, int i)
{
    while (c && i > 0) {
        c = c->sub;
        --i;
    }
    return c;
}

// Called once the centre's make-ready rates and its quantity are set, because "#MKRT" in these
// texts expands to the value stored by then. RATE_RUNW is refreshed here, so the waste may be
// deducted only after this call.
void eval_rest(zdoc_tag* doc, zcostcentre* c, int item)
{
    for (int r : {RATE_RUNW, RATE_SPD, RATE_COSTH, RATE_COSTS}) ratetext_eval(doc, c, &c->rates[r], item, false);
}

// The quantity layout in use states its own number up; without one the one-ups placed in the
// layout are counted.
float number_up(zdoc_tag* doc)
{
    zlayout* l = doc->layout;
    if (l && l->current_quantity) return l->current_quantity->number_up;
    return static_cast<float>(l1_count_oneups(doc));
}

void replace_all(std::string& s, const char* mark, const std::string& value)
{
    size_t len = std::strlen(mark);
    for (size_t p = 0; (p = s.find(mark, p)) != std::string::npos;) {
        // Only whole marks: "#RUN" must not eat the start of "#RUNX".
        size_t e = p + len;
        if (e < s.size() && (std::isalnum(static_cast<unsigned char>(s[e])) || s[e] == '_')) {
            p = e;
            continue;
        }
        // The search goes on behind the inserted value, so replaced text is not scanned again.
        s.replace(p, len, value);
        p += value.size();
    }
}

// The brackets keep the number one operand whatever stands next to the macro, so a negative value
// after a minus sign or under a power stays whole. Nine significant digits are enough to tell any
// two floats apart; 1000 gives "(1000)".
std::string number_text(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.9g)", v);
    return buf;
}
}  // namespace

// With the shared layout this is not a plain lookup: it overwrites the run and the flag in the one
// record, so a pointer from an earlier call then shows quantity n as well. An n above
// LAYOUT_QUANTITIES_MAX returns the record as it stands.
zlayquantity* layout_quantity_at(zlayout* l, int n)
{
    if (!l || n < 1) return nullptr;
    if (l->quantity_count > 1 && l->one_layout == 1) {
        zlayquantity* q = l->quantities;
        if (q && n <= LAYOUT_QUANTITIES_MAX) {
            q->run = l->runs[n - 1];
            q->run_fixed = l->run_fixed[n - 1];
        }
        return q;
    }
    zlayquantity* q = l->quantities;
    for (int i = 1; q && i < n; ++i) q = q->free_next;
    return q;
}

// Reads the text once from left to right and takes quoted texts, words, and digits or operators in
// turn; the first thing it cannot place refuses the whole text. ratetext_eval calls it before the
// macros are expanded, so it must know them by name.
bool ratetext_allowed(const char* text)
{
    const char* p = text;
    while (*p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\'') {
            // A quoted text (a rule filter of RULELEN): skipped whole.
            const char* end = std::strchr(p + 1, *p);
            if (!end) return false;
            p = end + 1;
            continue;
        }
        if (std::isalpha(c) || c == '#' || c == '&' || c == '_') {
            const char* start = p;
            // A word takes in '#' as well, so "#RUN#NUP" is one unknown macro and is refused, as
            // is "#RUNX".
            while (*p && (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '.' || *p == '$' ||
                          *p == '#' || *p == '&' || *p == '%'))
                ++p;
            int len = static_cast<int>(p - start);
            if (start[0] == '#') {
                static const char* const macros[] = {"#RUN", "#NUP", "#MKRT", "#SHTSIZE"};
                bool known = false;
                for (const char* m : macros)
                    if (static_cast<int>(std::strlen(m)) == len && std::strncmp(start, m, len) == 0) known = true;
                if (!known) return false;
                continue;
            }
            if (std::memchr(start, '.', len) || start[0] == '&') continue;   // a variable read
            int k = builtin_lookup_text(start, len);
            if (k >= 0 && k < BUILTIN_NAMED_END && !builtin_allowed(k)) return false;
            continue;
        }
        // c is not 0 inside the loop, so strchr cannot match the terminator of its list.
        if (std::isdigit(c) || std::strchr(" \t.+-*/^()<>=,", c)) {
            ++p;
            continue;
        }
        return false;
    }
    return true;
}

// The result is stored in rate->value on every path that gets past the cache test, refused and
// empty texts included, so later reads through rate_value see the same figure as the caller.
float ratetext_eval(zdoc_tag* doc, zcostcentre* centre, zratetext* rate, int item, bool force)
{
    if (!rate) return 0.0f;
    // A text that does not depend on the run keeps its stored value through all passes of a
    // search; after a change to such a text a forced call is needed to refresh it.
    if (!force && !rate->run_dependent) return rate->value;
    char text[RATE_TEXT_MAX + 1];
    int16_t len = 0;
    textblk_get_max(rate->text, text, RATE_TEXT_MAX, &len);
    if (len <= 0) {
        rate->value = 0.0f;
        return 0.0f;
    }
    text[len] = '\0';
    if (!ratetext_allowed(text)) {
        rate->value = 0.0f;
        return 0.0f;
    }
    zlayout* l = doc->layout;
    std::string s(text);
    replace_all(s, "#RUN", number_text(l ? l->run : 0));
    replace_all(s, "#NUP", number_text(number_up(doc)));
    replace_all(s, "#MKRT", number_text(rate_value(centre, RATE_MKRT)));
    // The product is taken in double before it is scaled: a sheet of 1000 by 700 gives 0.7.
    replace_all(s, "#SHTSIZE", number_text(l ? static_cast<double>(l->sheet_width) * l->sheet_length / 1e6 : 0.0));
    if (s.size() > RATE_TEXT_MAX) s.resize(RATE_TEXT_MAX);

    // Everything set from here to the evaluation is global or document state. The current
    // document, the context, the centre index and the message code get their old values back, and
    // the two layout words go to 0; a return added in between would leave them changed.
    zdoc_tag* saved = current_doc_get();
    current_doc_set(doc);
    int32_t centre_index = 0;
    if (l) {
        for (zcostcentre* c = l->centres; c; c = c->next, ++centre_index)
            if (c == centre) break;
    }
    doc->layout_words[0] = centre_index;
    doc->layout_words[1] = item;
    // The interpreter state names the layout being costed and its centre
    // (from 1) while the text runs, so the cost builtins read this layout.
    zdoc_tag* saved_context = zstate->layout_context_doc;
    int32_t saved_centre = zstate->costcentre_index;
    zstate->layout_context_doc = doc;
    zstate->costcentre_index = centre ? centre_index + 1 : 0;
    zmsgcode before = zstate->msgcode;
    float v = eval_isolated(s.data(), static_cast<int>(s.size()));
    // The message code from before is put back, so a text that fails to evaluate does not show up
    // as an error of the caller.
    zstate->msgcode = before;
    zstate->layout_context_doc = saved_context;
    zstate->costcentre_index = saved_centre;
    doc->layout_words[0] = 0;
    doc->layout_words[1] = 0;
    current_doc_set(saved);
    // An infinite or undefined result would spread through the quantities computed from this rate,
    // so it becomes 0.
    if (!std::isfinite(v)) v = 0.0f;
    rate->value = v;
    return v;
}

// Must run before the centre's quantity is worked out, since RATE_MKRS is deducted from it.
// RATE_MKRT comes first so that the other make-ready texts expand "#MKRT" to the fresh value. The
// second set is evaluated for per-design centres, where items that are not surplus leaders use
// RATE_MKRSA.
void centre_eval_makeready(zdoc_tag* doc, zcostcentre* c, int item, bool force)
{
    for (int r : {RATE_MKRT, RATE_MKRC, RATE_MKRS}) ratetext_eval(doc, c, &c->rates[r], item, force);
    if (c->type == CENTRE_PER_DESIGN)
        for (int r : {RATE_MKRTA, RATE_MKRCA, RATE_MKRSA}) ratetext_eval(doc, c, &c->rates[r], item, force);
}

// Centres of type 1 to 3 reduce one sheet count t. The count is then apportioned to the items, and
// the per-item and per-design centres reduce each item's produced figure along the chain. The
// results are written into the layout's own records, so a trial run replaces the figures of the
// run before it.
void layout_compute_for_run(zdoc_tag* doc, int run, int index, bool keep)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return;
    // computed_run 0 means that nothing is cached, so a run of 0 is computed afresh each time.
    if (l->computed_run != 0 && run == l->computed_run && index == l->computed_quantity) return;
    double t = run;
    int k = 0;
    bool apportioned = false;
    for (zcostcentre* c = l->centres; c; c = c->next) {
        if (c->type >= 1 && c->type <= 3) {
            if (!c->used) continue;
            centre_eval_makeready(doc, c, 0, false);
            ++k;
            // The first used centre deducts no make-ready sheets of its own; the later ones do.
            // With a run of 1000, 10 % waste at the first centre and 50 make-ready sheets at the
            // second, the first gets 1000 and passes on 900, and the second gets 850.
            if (t < LAYOUT_TOLERANCE) t = 0.0;
            else if (k >= 2) t = std::max(0.0, t - rate_value(c, RATE_MKRS));
            // The quantity is what enters the centre after make-ready and before waste, rounded to
            // whole sheets; t itself stays fractional for the next centre.
            c->quantity = static_cast<int32_t>(t + 0.5);
            eval_rest(doc, c, 0);
            t *= 1.0 - rate_value(c, RATE_RUNW) / 100.0;
            continue;
        }
        // Done once, at the first centre of another type: a second call would start the items
        // afresh from the sheets and lose the deductions made since.
        if (!apportioned) {
            layout_items_apportion(doc, static_cast<int>(t + 0.5));
            apportioned = true;
        }
        if (c->type == CENTRE_PER_ITEM) {
            int j = 0;
            // The chain along sub runs parallel to the items, the head standing for item 0. An
            // unused record still takes up its place, so the index moves on past it.
            for (zcostcentre* s = c; s && j < l->item_count; s = s->sub, ++j) {
                if (!s->used) continue;
                zlayitem* it = l->items[j];
                centre_eval_makeready(doc, s, j, false);
                // Make-ready larger than what is left gives 0 and not a negative quantity.
                it->produced = std::max(0.0f, it->produced - rate_value(s, RATE_MKRS));
                c->item_quantities[j] = static_cast<int32_t>(it->produced);
                // The rate texts are evaluated while the quantity shows what enters the centre;
                // after the waste it is set again to what leaves it.
                s->quantity = static_cast<int32_t>(it->produced);
                eval_rest(doc, s, j);
                it->produced *= 1.0f - rate_value(s, RATE_RUNW) / 100.0f;
                s->quantity = static_cast<int32_t>(it->produced);
            }
        } else if (c->type == CENTRE_PER_DESIGN) {
            int d = 0;
            for (zcostcentre* s = c; s && d < l->design_count; s = s->sub, ++d) {
                if (!s->used) continue;
                zlaydesign* des = l->designs[d];
                centre_eval_makeready(doc, s, d, false);
                int32_t sum = 0;
                for (int i = 0; i < l->item_count; ++i) {
                    zlayitem* it = l->items[i];
                    if (it->design != des) continue;
                    // The surplus leader of a design bears RATE_MKRS and the design's other items
                    // RATE_MKRSA.
                    float m = it->surplus_leader ? rate_value(s, RATE_MKRS) : rate_value(s, RATE_MKRSA);
                    it->produced = std::max(0.0f, it->produced - m);
                    // Item quantities are kept on the head record of the chain, not on the record
                    // of the design, so one array covers all items.
                    c->item_quantities[i] = static_cast<int32_t>(it->produced);
                    sum += c->item_quantities[i];
                }
                s->quantity = sum;
                eval_rest(doc, s, d);
                float keepf = 1.0f - rate_value(s, RATE_RUNW) / 100.0f;
                float total = 0.0f;
                for (int i = 0; i < l->item_count; ++i) {
                    zlayitem* it = l->items[i];
                    if (it->design != des) continue;
                    // The waste is taken in a second loop because its rate is known only after
                    // eval_rest, which in turn needs the design's summed quantity.
                    it->produced *= keepf;
                    total += it->produced;
                }
                s->quantity = static_cast<int32_t>(total);
                des->produced = total;
            }
        }
    }
    // A route without per-item or per-design centres has not apportioned the sheets yet.
    if (!apportioned) layout_items_apportion(doc, static_cast<int>(t + 0.5));
    // Summed again from the items, because a per-item centre later in the chain may have reduced
    // them since the per-design centre set the figure.
    for (int d = 0; d < l->design_count; ++d) {
        float sum = 0.0f;
        for (int i = 0; i < l->item_count; ++i)
            if (l->items[i]->design == l->designs[d]) sum += l->items[i]->produced;
        l->designs[d]->produced = sum;
    }
    layout_items_group(doc);
    for (int g = 0; g < l->group_count; ++g) {
        float sum = 0.0f;
        for (int i = 0; i < l->item_count; ++i)
            if (l->items[i]->group == g) sum += l->items[i]->produced;
        l->groups[g]->produced = sum;
    }
    if (keep) {
        l->computed_run = run;
        l->computed_quantity = index;
    } else {
        // A trial run leaves the cache empty, so the next call computes even for the same run.
        l->computed_run = 0;
    }
}

// Each centre takes its make-ready pieces first, then its waste, and cuts to whole pieces: 1000
// with 200 for make-ready and 25 % waste gives 600. It uses the rate values stored by the last
// pass and evaluates no text. The quantities of the item are written back to the centres, so trial
// calls leave their figures there. A bad item index returns the quantity unchanged.
int centres_yield(zdoc_tag* doc, zcostcentre* first, int item, int quantity)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l || !first || item < 0 || item >= l->item_count) return quantity;
    zlayitem* it = l->items[item];
    int d = layout_design_index(l, it->design);
    int32_t a = quantity;
    for (zcostcentre* c = first; c; c = c->next) {
        if (c->type != CENTRE_PER_ITEM && c->type != CENTRE_PER_DESIGN) continue;
        bool by_item = c->type == CENTRE_PER_ITEM || it->surplus_leader;
        zcostcentre* s = sub_at(c, by_item ? item : d);
        if (!s || !s->used) continue;
        float sheets = (c->type == CENTRE_PER_DESIGN && !it->surplus_leader) ? rate_value(s, RATE_MKRSA)
                                                                            : rate_value(s, RATE_MKRS);
        if (static_cast<float>(a) < sheets) a = 0;
        else a = static_cast<int32_t>((static_cast<float>(a) - sheets) * (1.0f - rate_value(s, RATE_RUNW) / 100.0f));
        c->item_quantities[item] = a;
        if (c->type == CENTRE_PER_ITEM) {
            s->quantity = a;
        } else {
            // The design's total is summed from the stored figures of its items, of which this
            // call has changed one.
            int32_t sum = 0;
            for (int i = 0; i < l->item_count; ++i)
                if (l->items[i]->design == it->design) sum += c->item_quantities[i];
            s->quantity = sum;
        }
    }
    return a;
}

// Starts from the pieces the current run gives and corrects that number until the yield meets the
// target. The run is read from the variable LAY.RUN and not from the record, so callers must have
// written it there first.
int item_quantity_for_target(zdoc_tag* doc, int item, float target)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return 0;
    int32_t run = var_get_int_trunc(doc, "LAY.RUN");
    msgcode_clear();
    int32_t b = layout_item_oneups(doc, item) * run;
    zcostcentre* f = l->centres;
    while (f && f->type != CENTRE_PER_DESIGN && f->type != CENTRE_PER_ITEM) f = f->next;
    int32_t y = centres_yield(doc, f, item, b);
    for (int step = 0; step < SECANT_STEPS && y != static_cast<int32_t>(target); ++step) {
        if (y == 0) return y;   // nothing comes out: no ratio to work with
        // First guess in proportion to the yield. With 100 pieces lost to make-ready, b = 1000
        // gives y = 900; for a target of 800, d is 889.
        int32_t d = static_cast<int32_t>(target * static_cast<float>(b) / static_cast<float>(y) + 0.5f);
        int32_t c = d;
        // A second point at or just below b could give the same yield and no slope, so it is moved
        // to 100 pieces below.
        if (b - 100 < d && d <= b) c = std::max(0, b - 100);
        int32_t y2 = centres_yield(doc, f, item, c);
        if (y2 == y) break;
        // The line through both points gives the next b, nudged up by 0.95 against falling a piece
        // short. In the example c = 889 yields 789, so b becomes 900 and yields the wanted 800.
        b = static_cast<int32_t>(static_cast<double>(c - b) * (target - y) / static_cast<double>(y2 - y) + b + 0.95);
        y = centres_yield(doc, f, item, b);
    }
    return y;
}

// Needs the produced figures of a finished pass. Order, over-run percentage and the pieces from
// before set the ceiling; an item within it keeps all it produced, and one above it gets a yield
// searched for the remaining room.
void item_usable_fit(zdoc_tag* doc, int i)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l || i < 0 || i >= l->item_count) return;
    zlayitem* it = l->items[i];
    // An order of 1000 with 10 % over-run gives 1100.
    int32_t m = static_cast<int32_t>((it->max_overrun / 100.0f + 1.0f) * static_cast<float>(it->order) + 0.5f);
    int32_t p = static_cast<int32_t>(static_cast<float>(it->previous) + it->produced + 0.5f);
    if (p <= m) {
        it->usable = it->produced;
        it->excess = 0;
        return;
    }
    int32_t x = it->previous - m + p;
    if (x <= 0) {
        it->usable = it->produced;
        it->excess = 0;
        return;
    }
    it->excess = x;
    // p - x comes to the ceiling less the previous pieces. With a ceiling of 1100, 200 previous
    // and 1000 produced, the target is 900.
    it->usable = static_cast<float>(item_quantity_for_target(doc, i, static_cast<float>(p - x)));
}

void items_usable_fit(zdoc_tag* doc)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return;
    for (int i = 0; i < l->item_count; ++i) item_usable_fit(doc, i);
}

namespace {
// A run the secant steps arrive at, kept to whole sheets from 0 up: a step
// from a run below the minimum run, or towards a target that the over-run
// cap keeps out of reach, can land below 0 or past any sheet count.
int32_t run_of(double value)
{
    constexpr double RUN_LIMIT = 2e9;
    // Written as a negation so that NaN, for which every comparison is false, gives 0 too.
    if (!(value > 0.0)) return 0;
    return static_cast<int32_t>(std::min(value, RUN_LIMIT));
}

// Keeps the variable, the layout and the current quantity on the same run before the pass, as the
// yield search reads the variable. The result is not cached.
void run_apply(zdoc_tag* doc, int run)
{
    zlayout* l = doc->layout;
    var_set_real(doc, "LAY.RUN", static_cast<float>(run));
    msgcode_clear();
    l->run = run;
    if (l->current_quantity) l->current_quantity->run = run;
    layout_compute_for_run(doc, run, l->shown_index, false);
}
}  // namespace

// Each pass measures the usable quantity at the run b, tries a second run h scaled from it, and
// takes the next b from the line through both. The run is marked as fixed before the search, so
// the mark stays even when the target is not reached.
void layout_run_for_target(zdoc_tag* doc, int item, float target)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return;
    int32_t b = l->run;
    // Without this the first trial could be skipped as already computed.
    l->computed_run = 0;
    if (l->current_quantity) l->current_quantity->run_fixed = 1;
    if (l->quantity_count > 1 && l->shown_index >= 1 && l->shown_index <= LAYOUT_QUANTITIES_MAX)
        l->run_fixed[l->shown_index - 1] = 1;
    int32_t c = layout_min_run(l);
    for (int pass = 0; pass < SECANT_STEPS; ++pass) {
        float e = layout_item_usable(doc, item);
        if (e > 0.0f && e == target) return;
        double g;
        // The part of the run above the minimum is scaled. With a minimum of 100, a run of 1100
        // giving 1000 and a target of 2000, g is 2000 and h is 2100.
        if (e > 0.0f) g = static_cast<double>(b - c) * target / e;
        else if (pass == 0) g = b;
        else return;
        int32_t h = run_of(g + c + 0.5);
        run_apply(doc, h);
        float u = layout_item_usable(doc, item);
        double f;
        // Equal yields at both runs give no slope. Past half the target the search stops there;
        // below it the run is raised by the minimum run.
        if (u != e) f = static_cast<double>(h - b) * (target - e) / (u - e) + b;
        else if (e > target / 2.0f) return;
        else f = b + c;
        int32_t next = run_of(f + 0.95);
        bool same = next == b;
        b = next;
        // Applied even when the run has not moved, because the trial has left h in the records.
        run_apply(doc, b);
        if (same) return;
    }
    items_usable_fit(doc);
}

void layout_run_set(zdoc_tag* doc, int index, int run)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return;
    l->run = run;
    // Fetched before the new run is stored: for a shared layout this call loads the old run into
    // the record, which the next lines overwrite.
    zlayquantity* q = layout_quantity_at(l, index);
    if (q) {
        q->run = run;
        q->run_fixed = 1;
    }
    if (l->quantity_count > 1 && index >= 1 && index <= LAYOUT_QUANTITIES_MAX) {
        // The arrays are what a shared layout is loaded from, so the new run has to be stored here
        // as well to survive the next load.
        l->runs[index - 1] = run;
        l->run_fixed[index - 1] = 1;
    }
    var_set_real(doc, "LAY.RUN", static_cast<float>(run));
    msgcode_clear();
    // Runs after the variable is set and before the fit, which needs both the variable and the
    // produced figures.
    layout_compute_for_run(doc, run, index, true);
    items_usable_fit(doc);
}

float layout_net_oneup_area(zdoc_tag* doc)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return 0.0f;
    // With several quantities the area is the first design's outline times the number up of the
    // shown quantity. Otherwise each design counts with its own references: areas of 50 and 20
    // placed 4 and 3 times give 260.
    if (l->quantity_count > 1 && l->quantities) {
        zlayquantity* q = layout_quantity_at(l, l->shown_index);
        if (!q || l->design_count < 1) return 0.0f;
        return l->designs[0]->outline_area * static_cast<float>(q->number_up);
    }
    float sum = 0.0f;
    for (int d = 0; d < l->design_count; ++d)
        if (l->designs[d]->doc)
            sum += l->designs[d]->outline_area *
                   static_cast<float>(l1_count_design_refs(doc, l->designs[d]->doc->name, 0));
    return sum;
}
