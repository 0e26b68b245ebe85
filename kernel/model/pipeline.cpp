// Processed-scan pipelines and tree collection: the step list and its codes,
// pipelines from PIPe, PROcess and STRetch, the flow of items through the
// steps (the terminal step receives them, the first step of the list delivers
// the output), the bridge stages, and the collectors that drain a processed
// scan into an item tree. Items leaving the window are cut to it. The
// numbered stages and the offset, mask and stretch steps run through the
// output's stage hooks; the steps of the contour and drawing subsystems (-3,
// -7, -10) report "UICSYS".

#include "kernel/model/upper_calls.h"
#include "kernel/model/pipeline.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/model/item_clip.h"
#include "kernel/geom/point.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/cmd_echo.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/item_tree_append.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/geom/bridge_cut.h"
#include "kernel/model/rule_type_class.h"

namespace {

constexpr ztransform_tag identity_xform{0, 0, 1, 0, 0, 1};
constexpr int STAGE_TEXT_MAX = 4096;
constexpr int16_t STAGE_ACTUAL = 12;
constexpr int16_t STAGE_TACK = 14;
constexpr int16_t STAGE_LOOP_FIRST = 7;
constexpr int16_t STAGE_LOOP_LAST = 11;
constexpr int STAGE_NAME_LEN = 10;

zstepstate* step_state(zchainnode* step)
{
    return pipeline_step_state(step);
}

zchainnode* step_new(int16_t code)
{
    zchainnode* n = nullptr;
    chainnode_alloc(&n);
    n->step = code;
    n->hint = nullptr;
    n->stage = nullptr;
    n->word1 = 0;
    return n;
}

// The fixed step words, matched before the stage names of the output's table.
struct step_word {
    const char* word;
    int16_t code;
};
constexpr step_word step_words[] = {
    {"M", STEP_M}, {"MO", STEP_MO}, {"BP", STEP_BP}, {"BRIdges", STEP_BRIDGES}, {"PBRIdges", STEP_PBRIDGES},
};

}  // namespace

zstagehooks stage_hooks{};

zstepstate* pipeline_step_state(zchainnode* step)
{
    if (!step->stage) step->stage = std::calloc(1, sizeof(zstepstate));
    return static_cast<zstepstate*>(step->stage);
}

const char* process_stage_name(int n)
{
    static char names[STAGE_LAST + 1][STAGE_NAME_LEN + 1];
    if (n < STAGE_FIRST || n > STAGE_LAST || stage_hooks.stage_name == nullptr) return nullptr;
    char* name = names[n];
    std::memset(name, ' ', STAGE_NAME_LEN);
    name[STAGE_NAME_LEN] = '\0';
    stage_hooks.stage_name(n, name);
    int len = STAGE_NAME_LEN;
    while (len > 0 && name[len - 1] == ' ') --len;
    name[len] = '\0';
    return len > 0 && name[0] != '*' ? name : nullptr;
}

namespace {

bool abbrev_match(const char* text, int len, const char* word)
{
    int full = static_cast<int>(std::strlen(word));
    int min = 0;
    // The minimum abbreviation is the leading upper-case letters: "CC" selects "CC1".
    while (min < full && std::isupper(static_cast<unsigned char>(word[min]))) ++min;
    if (len < min || len > full) return false;
    for (int i = 0; i < len; ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

int kw(const char* name)
{
    return keyword_find_cstr(name);
}

void echo_and_set(int keyword, const char* code)
{
    if (keyword >= 0 && keyword < KW_NONE) cmdecho_append_keyword(keyword, doc_unit_factor());
    msgcode_set(code);
}

bool is_user_type(int16_t t)
{
    return t >= 41 && t <= 79;
}

// Lines of the list with a bridge re-layout mode split at their bridges
// (mode: the step code); the list is consumed and the result returned.
zitem* split_relayout_lines(zitem* list, int mode)
{
    zitem* out = nullptr;
    while (list) {
        zitem* it = list;
        list = it->link;
        it->link = nullptr;
        if (it->kind == TLINE && it->relayout != 0) {
            zitem* pieces = nullptr;
            line_split_at_bridges(it, mode, &pieces);
            item_free(&it);
            itemlist_concat(pieces, &out);
        } else {
            itemlist_concat(it, &out);
        }
    }
    return out;
}

// What earlier burn expansions of the scan still hold (null when nothing).
zitem* burn_expansion_held(zscandata* scan)
{
    zitem* none = nullptr;
    bool expanded = false;
    return ruletype_calls.special_rule_try_expand(scan->doc, scan, SR_MODE_BURN, false, &none, &expanded, 0, nullptr);
}

// The special-rule cache of the scan is reset the first time the step sees an item.
void step_expansion_start(zscandata* scan, zchainnode* step)
{
    zstepstate* st = step_state(step);
    if (!st->expansion_reset) {
        ruletype_calls.special_rule_cache_reset(scan);
        st->expansion_reset = true;
    }
}

// What earlier burn expansions of the scan still hold, split where needed.
void bridge_stage_flush(zscandata* scan, zchainnode* step)
{
    if (zitem* held = burn_expansion_held(scan)) itemseq_append_chain(step, split_relayout_lines(held, step->step));
}

// The bridge stages -1 and -2 for one item (the item stays the next step's).
void proc_bridge_stage(zscandata* scan, zchainnode* step, zitem* item)
{
    step_expansion_start(scan, step);
    if (item->kind == TLINE) {
        const zlineitem* l = item_as_line(item);
        if (is_user_type(l->type)) {
            zitem* copy = item_copy(item);
            bool expanded = false;
            zitem* out = ruletype_calls.special_rule_try_expand(scan->doc, scan, SR_MODE_BURN, false, &copy, &expanded, 0, nullptr);
            if (!msgcode_ok()) {
                itemlist_free(&out);
                item_free(&copy);
                return;
            }
            if (expanded) {
                if (out && !out->link) out = split_relayout_lines(out, step->step);
                if (out) itemseq_append_chain(step, out);
                return;
            }
            item_free(&copy);
            if (out) itemseq_append_chain(step, split_relayout_lines(out, step->step));
        } else {
            bridge_stage_flush(scan, step);
        }
        zitem* pieces = nullptr;
        line_split_at_bridges(item, step->step, &pieces);
        if (pieces) itemseq_append_chain(step, pieces);
        return;
    }
    bridge_stage_flush(scan, step);
    itemseq_append_item(step, item_copy(item));
}

}  // namespace

void proc_bridge_stage_item(zscandata* scan, zchainnode* step, zitem* item)
{
    step_expansion_start(scan, step);
    if ((item->kind == TLINE || item->kind == TBEZIER) && is_user_type(item->type)) {
        zitem* copy = item_copy(item);
        bool expanded = false;
        zitem* out = ruletype_calls.special_rule_try_expand(scan->doc, scan, SR_MODE_BURN, false, &copy, &expanded, 0, nullptr);
        if (!msgcode_ok()) {
            itemlist_free(&out);
            item_free(&copy);
            return;
        }
        if (expanded) {
            if (out) itemseq_append_chain(step, out);
            if (copy) item_free(&copy);
            return;
        }
        item_free(&copy);
        if (out) itemseq_append_chain(step, out);
    } else if (zitem* held = burn_expansion_held(scan)) {
        itemseq_append_chain(step, held);
    }
    if (msgcode_ok()) itemseq_append_item(step, item_copy(item));
}

namespace {

// Steps run by the step hook, which answers each item at once.
inline bool step_hook_code(int16_t code)
{
    return code == STEP_OFFSET || code == STEP_M || code == STEP_MO || code == STEP_STRETCH ||
           code == STEP_DIMENSION;
}

// Hands out the next item the walk put into the terminal step (the last
// step of the chain, which does nothing to its items).
inline zitem* terminal_take(zchainnode* step)
{
    zstepstate* st = step_state(step);
    if (st->handed) item_free(&st->handed);
    zitem* out = step->items;
    if (!out) return nullptr;
    step->items = out->link;
    out->link = nullptr;
    if (step->hint == out) step->hint = nullptr;
    st->handed = out;
    return out;
}

// Takes the next output item of a step; null when it has none (or on a code).
zitem* step_run(zscandata* scan, zchainnode* step)
{
    if (step->step == STEP_TERMINAL) return terminal_take(step);
    zstepstate* st = step_state(step);
    if (st->handed) item_free(&st->handed);
    while (!step->items && msgcode_ok()) {
        zitem* in = nullptr;
        // A numbered stage that cleared its input flag has more to give
        // from what it holds: it is called again without an item.
        if (!step->in_use && step->step >= STAGE_FIRST && step->step <= STAGE_LAST &&
            stage_hooks.stage_run != nullptr) {
            stage_hooks.stage_run(scan, step, nullptr);
            continue;
        }
        if (step->in_use && step->next)
            in = step->next->step == STEP_TERMINAL ? terminal_take(step->next) : step_run(scan, step->next);
        if (!in) {
            // The end of the input: a chain the expansion still holds goes out.
            if ((step->step == STEP_BRIDGES || step->step == STEP_PBRIDGES) && scan && scan->sr_chain)
                bridge_stage_flush(scan, step);
            break;
        }
        if (step->step == STEP_BRIDGES || step->step == STEP_PBRIDGES) {
            proc_bridge_stage(scan, step, in);
        } else if (step->step >= STAGE_FIRST && step->step <= STAGE_LAST && stage_hooks.stage_run != nullptr) {
            stage_hooks.stage_run(scan, step, in);
        } else if (step_hook_code(step->step) && stage_hooks.step_item != nullptr) {
            if ((st->passes & step_kind_bit(in->kind)) != 0 || stage_hooks.step_item(scan, step, in)) {
                // The item goes on as it came: the step hands it out itself,
                // without a trip through its list (which is empty here).
                zitem* out = pipeline_item_take(step, nullptr, in);
                if (msgcode_ok()) {
                    st->handed = out;
                    return out;
                }
                itemseq_append_item(step, out);
            }
        } else {
            // Steps of the contour and drawing subsystems (-7, -10).
            msgcode_set("UICSYS");
        }
    }
    if (!msgcode_ok()) return nullptr;
    zitem* out = step->items;
    if (!out) return nullptr;
    step->items = out->link;
    out->link = nullptr;
    if (step->hint == out) step->hint = nullptr;
    st->handed = out;
    return out;
}

void steps_release_output(zchainnode* step)
{
    if (step->stage) {
        zstepstate* st = static_cast<zstepstate*>(step->stage);
        if (st->handed) item_free(&st->handed);
        if (stage_hooks.stage_free != nullptr) stage_hooks.stage_free(step);
        std::free(step->stage);
        step->stage = nullptr;
    }
    itemlist_free(&step->items);
    step->hint = nullptr;
}

}  // namespace

// ---- Steps ------------------------------------------------------------------------------------------

const zstretchstep* pipeline_stretch_of(const zchainnode* step)
{
    if (!step || step->step != STEP_STRETCH || !step->stage) return nullptr;
    return &static_cast<const zstepstate*>(step->stage)->stretch;
}

zchainnode* pipeline_terminal(zchainnode* pipeline)
{
    zchainnode* n = pipeline;
    while (n && n->next) n = n->next;
    return n;
}

void scan_step_insert(int16_t code, zchainnode** pipeline)
{
    if (!*pipeline) *pipeline = step_new(STEP_TERMINAL);
    zchainnode** slot = pipeline;
    while (*slot && ((*slot)->step == STEP_STRETCH || (*slot)->step == STEP_CONTOUR)) slot = &(*slot)->next;
    zchainnode* n = step_new(code);
    n->next = *slot;
    *slot = n;
}

void pipeline_offset_set(zchainnode* pipeline, float distance)
{
    for (zchainnode* n = pipeline; n; n = n->next) {
        if (n->step == STEP_OFFSET) {
            step_state(n)->offset = distance;
            return;
        }
    }
}

bool pipeline_offset_get(const zchainnode* pipeline, float* distance)
{
    for (const zchainnode* n = pipeline; n; n = n->next) {
        if (n->step == STEP_OFFSET) {
            *distance = n->stage ? static_cast<const zstepstate*>(n->stage)->offset : 0.0f;
            return true;
        }
    }
    return false;
}

zitem* pipeline_item_take(zchainnode* step, zchainnode* from, zitem* item)
{
    zchainnode* source = step != nullptr ? step->next : from;
    if (source != nullptr && source->stage != nullptr) {
        zstepstate* st = static_cast<zstepstate*>(source->stage);
        if (st->handed == item) {
            st->handed = nullptr;
            return item;
        }
    }
    return item_copy(item);
}

zchainnode* stage_started_clear(zchainnode* stage)
{
    stage->started = 0;
    return stage;
}

void proc_steps_init(zchainnode* pipeline)
{
    zdoc_tag* doc = current_doc_get();
    bool carry = stage_hooks.step_item != nullptr;
    zchainnode* taker = nullptr;
    for (zchainnode* n = pipeline; n; n = n->next) {
        n->in_use = 1;
        n->word1 = n->step != STEP_TERMINAL ? 1 : 0;
        if (n->step == STAGE_ACTUAL || n->step == STAGE_BURN)
            stage_started_clear(n);
        zstepstate* st = step_state(n);
        st->passes = 0;
        st->taker = taker;
        taker = n;
        if (n->step != STEP_TERMINAL && !step_hook_code(n->step)) carry = false;
        if (n->next == nullptr) st->carry = carry && n->step == STEP_TERMINAL;
        if (!msgcode_ok()) continue;
        // A record left from an earlier scan of the same pipeline goes first.
        if (stage_hooks.stage_free != nullptr) stage_hooks.stage_free(n);
        const bool needs_doc = (n->step >= STAGE_LOOP_FIRST && n->step <= STAGE_LOOP_LAST) || n->step == STAGE_TACK;
        if (needs_doc && doc == nullptr) {
            msgcode_set("UWSCUR");
            continue;
        }
        if (stage_hooks.stage_init != nullptr) stage_hooks.stage_init(doc, n);
    }
}

void proc_steps_free(zdoc_tag*, zchainnode* pipeline)
{
    for (zchainnode* n = pipeline; n; n = n->next) steps_release_output(n);
}

bool proc_steps_have_real(const zchainnode* pipeline)
{
    for (const zchainnode* n = pipeline; n; n = n->next)
        if (n->word1 > 0 && n->step != STEP_DIMENSION && n->step != STEP_BP && n->step != STEP_TERMINAL)
            return true;
    return false;
}

void pipeline_free(zchainnode** pipeline)
{
    for (zchainnode* n = *pipeline; n; n = n->next) steps_release_output(n);
    chainnode_list_free(pipeline);
}

namespace {

// Whether pulling the chain again can give an item: some step still holds
// items, a bridge step, which flushes its chain at the end of its input, or a
// stage that cleared its input flag to go on producing.
bool chain_may_give(const zchainnode* pipeline)
{
    for (const zchainnode* n = pipeline; n; n = n->next)
        if (n->items || n->step == STEP_BRIDGES || n->step == STEP_PBRIDGES || !n->in_use) return true;
    return false;
}

}  // namespace

namespace {

// Carries an item through a pipeline of the step hook's steps, from the
// terminal step on: a step whose kinds it passes is not asked. Such steps
// hold nothing between pulls (every pull drains them). The item comes back
// when every step handed it on as it came; otherwise null, with what a step
// made of it in that step's list and the item kept by the step before, as a
// pull through the steps would leave them.
zitem* steps_carry_from(zscandata* scan, zstepstate* from, zitem* c);

inline zitem* steps_carry(zscandata* scan, zchainnode* terminal, zitem* c)
{
    zstepstate* from = static_cast<zstepstate*>(terminal->stage);
    const uint32_t bit = step_kind_bit(c->kind);
    for (zchainnode* step = from->taker; step != nullptr; step = from->taker) {
        zstepstate* st = static_cast<zstepstate*>(step->stage);
        if ((st->passes & bit) == 0) return steps_carry_from(scan, from, c);
        from = st;
    }
    return c;
}

// The rest of the carry from the step that takes from's output on, asking
// each step (kept out of the path of items that every step passes).
[[gnu::noinline]] zitem* steps_carry_from(zscandata* scan, zstepstate* from, zitem* c)
{
    const uint32_t bit = step_kind_bit(c->kind);
    for (zchainnode* step = from->taker; step != nullptr; step = from->taker) {
        zstepstate* st = static_cast<zstepstate*>(step->stage);
        if ((st->passes & bit) == 0) {
            if (st->handed) item_free(&st->handed);
            if (!stage_hooks.step_item(scan, step, c)) {
                if (from->handed) item_free(&from->handed);
                from->handed = c;
                return nullptr;
            }
            if (!msgcode_ok()) {
                itemseq_append_item(step, c);
                return nullptr;
            }
        }
        from = st;
    }
    return c;
}

}  // namespace

void proc_stages_run(zscandata* scan, zchainnode* pipeline, zitem* in, zitem** item)
{
    *item = nullptr;
    zchainnode* terminal = scan->cur_step;
    // The first item out, when the item went through every step in hand:
    // the steps then hold nothing more.
    zitem* first = nullptr;
    if (terminal != nullptr && terminal->stage != nullptr && terminal->items == nullptr &&
        static_cast<const zstepstate*>(terminal->stage)->carry) {
        first = steps_carry(scan, terminal, in);
    } else {
        itemseq_append_item(terminal, in);
    }
    const bool place = terminal != nullptr && terminal->stage != nullptr &&
                       static_cast<const zstepstate*>(terminal->stage)->place;
    const bool clip = scan->plain_placement ? (scan->proc_mode == 1 || scan->proc_mode == 5) : scan->item_outside != 0;
    const float scale = place && scan->scale_bridges ? xform_scale(&scan->default_placement) : 1.0f;
    if (first != nullptr && !place && !clip && scan->pending == nullptr && msgcode_ok()) {
        // The item is all that this pull gives, as it came.
        scan->pending_state = first->kind;
        *item = first;
        return;
    }
    // The pending list's tail, found once the first item is added: a stage
    // that gives many items in one pull appends them in linear time.
    zitem* tail = nullptr;
    bool tail_known = false;
    while (msgcode_ok()) {
        zitem* c = first;
        const bool drained = c != nullptr;
        first = nullptr;
        if (c == nullptr) {
            zitem* out = step_run(scan, pipeline);
            if (!out) break;
            // The item the first step handed out is taken over, not copied.
            c = pipeline_item_take(nullptr, pipeline, out);
        }
        if (place) {
            if (c->kind == TLINE && item_as_line(c)->bridges && scan->scale_bridges &&
                std::fabs(scale - 1.0f) > 1e-5f) {
                lineitem_apply_placement(c, &scan->default_placement, placement_general, scale, true, c);
            } else {
                xform_apply_item(&scan->default_placement, c);
            }
        }
        const bool more = !drained && chain_may_give(pipeline);
        const bool alone = !clip && scan->pending == nullptr && msgcode_ok() && !more;
        if (!alone && !tail_known) {
            itemlist_tail(scan->pending, &tail);
            tail_known = true;
        }
        if (clip) {
            zitem* pieces = nullptr;
            item_clip_to_box(c, &scan->window, &pieces);
            itemlist_join_tail(pieces, &scan->pending, &tail);
        } else if (alone) {
            // The one item of this pull goes out without a trip through the
            // pending list.
            scan->pending_state = c->kind;
            *item = c;
            return;
        } else {
            itemlist_append_tail(c, &scan->pending, &tail);
        }
        if (!more) break;
    }
    if (!msgcode_ok()) return;
    zitem* it = scan->pending;
    if (it) {
        scan->pending = it->link;
        it->link = nullptr;
        scan->pending_state = it->kind;
        *item = it;
    }
}

void proc_scan_pipeline_parse(zdoc_tag* holder, zchainnode** pipeline)
{
    *pipeline = nullptr;
    const int k_pipe = kw("PIPE"), k_proc = kw("PROCESS"), k_stretch = kw("STRETCH"), k_rot = kw("ROTATE");
    const bool pipe = runtime_calls.opt_given(k_pipe), proc = runtime_calls.opt_given(k_proc), stretch = runtime_calls.opt_given(k_stretch);
    if (pipe && proc) {
        echo_and_set(k_pipe, "UIKDUP");
        return;
    }
    if (!pipe && !proc && !stretch) return;
    *pipeline = step_new(STEP_TERMINAL);
    if (pipe || proc) {
        int k = pipe ? k_pipe : k_proc;
        int first = runtime_calls.opt_first_text(k), count = runtime_calls.opt_text_count(k);
        for (int i = 0; i < count && msgcode_ok(); ++i) {
            int len = 0;
            const char* text = runtime_calls.optstr_ptr(first + i, &len);
            if (len >= STAGE_TEXT_MAX) {
                msgcode_set("UITBUF");
                break;
            }
            int16_t code = 0;
            bool found = false;
            for (const step_word& s : step_words)
                if (abbrev_match(text, len, s.word)) {
                    code = s.code;
                    found = true;
                    break;
                }
            // Then the stage names in code order, up to the first unnamed code.
            for (int c = STAGE_FIRST; !found && stage_hooks.stage_name != nullptr && c < 100; ++c) {
                char name[STAGE_NAME_LEN + 1];
                std::memset(name, ' ', STAGE_NAME_LEN);
                stage_hooks.stage_name(c, name);
                if (name[0] == '*') break;
                int n = STAGE_NAME_LEN;
                while (n > 0 && name[n - 1] == ' ') --n;
                name[n] = '\0';
                if (abbrev_match(text, len, name)) {
                    code = static_cast<int16_t>(c);
                    found = true;
                }
            }
            if (!found) {
                echo_and_set(k, "UIDINV");
                break;
            }
            zchainnode* n = step_new(code);
            n->next = *pipeline;
            *pipeline = n;
        }
    }
    if (stretch && msgcode_ok()) {
        int v = runtime_calls.opt_first_value(k_stretch);
        float x = runtime_calls.optval(v), y = runtime_calls.optval(v + 1);
        bool swap = false;
        if (runtime_calls.opt_given(k_rot)) {
            float a = angle_norm_pi(runtime_calls.opt_get_angle(k_rot, 1.0f));
            if (!msgcode_ok()) {
            } else if (std::fabs(a) < 1e-5f || std::fabs(std::fabs(a) - geom_pi) < 1e-5f) {
                swap = false;
            } else if (std::fabs(std::fabs(a) - geom_half_pi) < 1e-5f) {
                swap = true;
            } else {
                echo_and_set(k_rot, "UIDINV");
            }
        }
        if (msgcode_ok()) {
            scan_step_insert(STEP_STRETCH, pipeline);
            if (std::fabs(x) < 0.005f || std::fabs(y) < 0.005f) {
                echo_and_set(k_stretch, "UIDINV");
            } else {
                zchainnode* st = *pipeline;
                while (st && st->step != STEP_STRETCH) st = st->next;
                zstepstate* s = step_state(st);
                s->stretch.x = swap ? std::fabs(y) : std::fabs(x);
                s->stretch.y = swap ? std::fabs(x) : std::fabs(y);
                static int cmd_plot = -1;
                if (cmd_plot < 0) cmd_plot = command_find("PLOT      ");
                bool plot_alone = zstate && zstate->command == cmd_plot && runtime_calls.opt_text_count(KW_NONE) == 0 &&
                                  runtime_calls.opt_value_count(KW_NONE) == 0;
                s->stretch.tolerance = plot_alone ? 0.2f : 0.0254f;
            }
        }
    }
    (void)holder;
    if (!msgcode_ok()) pipeline_free(pipeline);
}

// ---- Collecting a processed scan into a tree ------------------------------------------------

namespace {

struct open_section {
    zitemtree* node;
    int16_t line;
    bool print;
    bool include;
};

bool inside_window(zscandata* s, zitem* it)
{
    zsize_tag e;
    item_extent(it, &e);
    return e.xmin >= s->window.xmin && e.xmax <= s->window.xmax && e.ymin >= s->window.ymin &&
           e.ymax <= s->window.ymax;
}

}  // namespace

void scan_collect_tree(int mode, zscandata** scan, zitemtree** tree, zdoc_tag* holder)
{
    *tree = nullptr;
    const bool gen_types = mode == 6 || mode == 7 || mode == 10 || mode == 11;
    const bool splitting = mode == 7 || mode == 11;
    const bool bridge_sections = holder && (mode == 9 || mode == 10 || mode == 11);
    zitemtree* root = nullptr;
    std::vector<open_section> stack;
    int inserted = 0;
    zitem* it = nullptr;
    // Items that come in rising line order are appended with the refresh of
    // the boxes put off; every other change to the tree, and every look at a
    // box, closes the run first.
    zitemappend run;
    while (*scan && proc_scan_next(scan, &it)) {
        if (!it) continue;
        zscandata* s = *scan;
        bool in_print = false, in_include = false;
        for (const open_section& o : stack) {
            in_print = in_print || o.print;
            in_include = in_include || o.include;
        }
        if (it->kind == TNULL) {
            item_free(&it);
            itemtree_append_flush(&run);
            if (stack.empty()) continue;
            open_section closed = stack.back();
            stack.pop_back();
            if (!stack.empty() && mode != 3 && extent_is_empty(&closed.node->extent) &&
                closed.node->header && closed.node->header->parent)
                section_delete_line(stack.back().node, closed.line);
            continue;
        }
        if (it->kind == TSECTION) {
            itemtree_append_flush(&run);
            zsectitem* si = item_as_section(it);
            bool include = si->include != 0;
            bool keep_include = include && (mode == 3 || mode == 9 || mode == 10);
            if (include && !keep_include) si->include = 0;
            bool print = false;
            if (!in_print) {
                if (si->sclass >= 1 && si->sclass <= 99) {
                    if (mode == 0 || mode == 1 || mode == 2 || mode == 4) si->sclass = 0;
                    else if (mode == 8 && si->sclass != 9) scan_skip_section(s);
                }
            }
            if (si->sclass == 991 || si->sclass == 903 || (si->sclass >= 1001 && si->sclass <= 1999))
                print = true;
            if (keep_include) scan_skip_section(s);
            if (!include) extent_init(&si->extent);
            int16_t line = si->line;
            zdoc_tag* d = (mode == 3 || keep_include) ? s->doc : current_doc_get();
            zitemtree* node = itemtree_node_for_item(d, &it);
            if (!root) {
                root = node;
            } else if (!stack.empty()) {
                itemtree_insert(node, stack.back().node);
            } else {
                itemtree_free(&node);
                continue;
            }
            stack.push_back({node, line, print, include});
            continue;
        }
        // Plain items: the kind filter of the mode.
        bool keep = true;
        if (mode == 3) {
            keep = true;
        } else if (it->kind == TCONLINE || it->kind == TMASK) {
            keep = false;
        } else if (mode == 4) {
            keep = in_print || it->kind == TIMAGE;
        } else if (mode == 0 || mode == 1 || mode == 8) {
            keep = it->kind == TLINE || it->kind == TBEZIER;
            if (keep && mode == 8) keep = it->type >= 100 && it->type <= 111;
        }
        if (keep && mode >= 4 && mode <= 7 && in_print && it->kind == TPLOTTEXT &&
            std::fabs(item_as_text(it)->size) < 0.005f)
            keep = false;
        if (keep && it->kind == TLINE && mode >= 5 && !in_print && it->type == 99) {
            if (in_include) keep = false;
            else it->type = 1;
        }
        if (keep && (mode == 1 || mode == 12) && !inside_window(s, it)) {
            if (mode == 12 && it->kind == TFILEWIN) {
                keep = false;
            } else {
                // The pieces inside the window take consecutive lines from the item's own.
                itemtree_append_flush(&run);
                zitem* pieces = nullptr;
                int16_t line = it->line;
                item_clip_to_box(it, &s->window, &pieces);
                while (pieces) {
                    zitem* piece = pieces;
                    pieces = piece->link;
                    piece->link = nullptr;
                    if (stack.empty()) {
                        item_free(&piece);
                        continue;
                    }
                    piece->line = line;
                    if (line < LINE_LAST) ++line;
                    itemtree_insert_item(current_doc_get(), &piece, stack.back().node);
                    ++inserted;
                }
                continue;
            }
        }
        if (keep && it->kind == TLINE && !in_print && bridge_sections && is_user_type(it->type) &&
            !stack.empty()) {
            // A line the expansion changes becomes a section of the line and its pieces.
            itemtree_append_flush(&run);
            zitem* copy = item_copy(it);
            bool expanded = false;
            zitem* pieces = ruletype_calls.special_rule_try_expand(s->doc, s, SR_MODE_EXPAND, false, &copy, &expanded, 0, nullptr);
            zitem* none = nullptr;
            bool flushed = false;
            itemlist_concat(ruletype_calls.special_rule_try_expand(s->doc, s, SR_MODE_EXPAND, false, &none, &flushed, 0, nullptr),
                            &pieces);
            if (copy) item_free(&copy);
            if (!msgcode_ok()) {
                itemlist_free(&pieces);
                item_free(&it);
                break;
            }
            if (expanded) {
                zitem* sec = item_new_section();
                zsectitem* si = item_as_section(sec);
                char name[16];
                std::snprintf(name, sizeof name, "NK%d", it->line / 100);
                std::memset(si->name, ' ', SECTION_NAME_LEN);
                std::memcpy(si->name, name, std::min<size_t>(std::strlen(name), SECTION_NAME_LEN));
                si->line = it->line;
                si->placement = ztransform_tag{0, 0, 1, 0, 0, 1};
                zitemtree* node = itemtree_node_for_item(current_doc_get(), &sec);
                itemtree_insert(node, stack.back().node);
                if (gen_types) {
                    zitem* rest = it->link;
                    it->link = nullptr;
                    itemchain_set_gen_type(s->doc, it);
                    it->link = rest;
                }
                it->line = 100;
                itemtree_insert_item(current_doc_get(), &it, node);
                int16_t line = 101;
                while (pieces) {
                    zitem* piece = pieces;
                    pieces = piece->link;
                    piece->link = nullptr;
                    piece->line = line;
                    if (line < LINE_LAST) ++line;
                    itemtree_insert_item(current_doc_get(), &piece, node);
                }
                inserted += 2;
                continue;
            }
            itemlist_free(&pieces);
        }
        if (keep && gen_types && (it->kind == TLINE || it->kind == TBEZIER) && is_user_type(it->type)) {
            zitem* rest = it->link;   // the item alone takes its type's generation code
            it->link = nullptr;
            itemchain_set_gen_type(s->doc, it);
            it->link = rest;
        }
        if (keep && it->kind == TLINE && !in_print && splitting && !stack.empty()) {
            // The pieces between the gaps take consecutive lines from the line's own.
            itemtree_append_flush(&run);
            zitem* pieces = nullptr;
            int16_t line = it->line;
            line_split_at_bridges(it, 0, &pieces);
            item_free(&it);
            while (pieces) {
                zitem* piece = pieces;
                pieces = piece->link;
                piece->link = nullptr;
                piece->line = line;
                if (line < LINE_LAST) ++line;
                itemtree_insert_item(current_doc_get(), &piece, stack.back().node);
                ++inserted;
            }
            continue;
        }
        if (!keep || stack.empty()) {
            item_free(&it);
            continue;
        }
        zdoc_tag* doc = current_doc_get();
        if (!itemtree_append_item(&run, doc, &it, stack.back().node))
            itemtree_insert_item(doc, &it, stack.back().node);
        ++inserted;
    }
    itemtree_append_flush(&run);
    if (*scan) scan_end(scan);
    if (inserted == 0 || !msgcode_ok()) {
        itemtree_free(&root);
        return;
    }
    *tree = root;
}

void section_items_collect(const zitemref* ref, const zseldata* filter, zitemtree** tree)
{
    zscandata* s = nullptr;
    proc_scan_setup(ref, filter, nullptr, 1, identity_xform, nullptr, 2, &s);
    *tree = nullptr;
    if (s) scan_collect_tree(0, &s, tree, nullptr);
}

void doc_items_collect(const zitemref* ref, zitemtree** tree)
{
    *tree = nullptr;
    runtime_calls.opt_item_filter_level(ref->doc, 0);
    seldata_global.graphics_mode = 2;
    if (msgcode_ok()) {
        zscandata* s = nullptr;
        proc_scan_start(ref, &seldata_global, 1, identity_xform, nullptr, 2, &s);
        if (s) scan_collect_tree(0, &s, tree, nullptr);
    }
    filter_reset(&seldata_global);
}
