// Statements of a command file compiled once: the kept code of each statement
// position of a held text, its replay into the writer's pages, and the check
// mode that compares a replay with a fresh compile.

#include "kernel/runtime/stmt_cache.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/core/code_chars.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/lang/valuespan.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/fast_code.h"
#include "kernel/runtime/fetch.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/run_copy.h"
#include "kernel/runtime/source_text.h"
#include "kernel/core/zstate.h"

bool stmt_cache_on = true;
bool stmt_cache_check = false;
size_t stmt_cache_max_bytes = STMT_CACHE_MAX_BYTES;
long stmt_cache_hits = 0;
long stmt_cache_check_failures = 0;
bool label_walk_on = false;
long label_jump_hits = 0;
long label_jump_check_failures = 0;
bool held_run_active = false;
std::atomic<long> held_run_statements{0};

// What the compile of one statement leaves: its code and the front-end state
// the run and the dispatcher read.
struct zstmtkept {
    int32_t kind = 0;             // the compile kind it was kept for
    bool unstable = false;        // the text at this place changed: compile each time
    std::string text;             // the command text the code was compiled from
    bool brackets = false;
    int32_t command_before = 0;   // the command read, which some compiles consult
    zicodewriter before{};
    zicodewriter after{};
    zicode_emit_state emit{};
    std::vector<uint8_t> code;    // writer bytes from before.pos up to after.pos
    zstmttokens tokens;
    int16_t msgcol = 0;
    int16_t lpvar_pending = 0;
    int16_t loopvar_count = 0;
    std::string text_after;       // the command text after the compile and the byte after it
    std::vector<uint8_t> sepmarks;  // positions 1..cmdlen + 1
    std::vector<std::array<char, 10>> loopvars;
    uint64_t stamp = 0;   // new for every kept code and every change of it
    uint64_t epoch = 0;   // the held run that found the writer and switches fit
    bool fast_made = false;   // the code is decoded for the in-place steps
    zfastcode fast;
};

namespace {

uint64_t kept_stamps = 0;
uint64_t held_run_epoch = 0;

size_t kept_size(const zstmtkept& k)
{
    return sizeof k + k.text.size() + k.code.size() + k.text_after.size() + k.sepmarks.size() +
           k.loopvars.size() * 10 + (k.fast_made ? fast_code_bytes(k.fast) : 0);
}

// Where a walk from the file's start to a label ends: the labels it records
// on the way and the state just before the read of the label's statement.
struct zlabeljump {
    int16_t value = 0;   // the label's number and line, as the GOTo found them
    int16_t line = 0;
    std::vector<std::pair<int16_t, int16_t>> labels;   // passed: number, line
    const codepage_tables* tables = nullptr;            // the code page the reads stepped by
    zreadplace at;         // its command text: the positions the reads changed
    int32_t uses = 0;      // reads of the slot on the way (each marks its use)
    bool moved = false;    // statements were read before the label's
    bool blocked = false;  // a block statement lies on the walk: no jump, none recorded again
};

size_t jump_size(const zlabeljump& j)
{
    return sizeof j + j.labels.size() * 4 + j.at.line.size() + j.at.cmdtext.size();
}

}  // namespace

struct zstmtcache {
    // By the statement's line; a line holds one entry per column and kind.
    std::vector<std::vector<std::pair<uint64_t, std::unique_ptr<zstmtkept>>>> lines;
    std::vector<zlabeljump> jumps;
    size_t bytes = 0;
};

namespace {

zstmtkept* kept_find(zstmtcache* cache, int line, uint64_t key)
{
    if (line < 0 || static_cast<size_t>(line) >= cache->lines.size())
        return nullptr;
    for (auto& e : cache->lines[static_cast<size_t>(line)])
        if (e.first == key)
            return e.second.get();
    return nullptr;
}

struct zplace {
    zsourcetext* text = nullptr;
    int line = 0;
    int column = 0;
    zkeptlink* link = nullptr;   // the put-back read's link to the code kept for it
};

zplace place_now;        // set by the read, taken by the compile
zplace place_held;       // taken, waiting for the compile's end
uint64_t key_held = 0;
bool brackets_held = false;
int32_t command_held = 0;
std::string text_held;   // the command text before the compile
zicode_emit_state emit_held{};
std::unique_ptr<zstate_rec> check_after;   // check mode: the state a replay left
std::vector<uint8_t> check_code;

uint64_t key_of(const zplace& p, int32_t kind)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(p.line)) << 40) |
           (static_cast<uint64_t>(static_cast<uint32_t>(p.column) & 0xFFFFu) << 24) |
           (static_cast<uint64_t>(static_cast<uint32_t>(kind)) & 0xFFFFFFu);
}

// The in-memory writer byte at a position (pages 52..64 lie one after another).
uint8_t* writer_bytes(int32_t position)
{
    return zstate->icode_pages[ICODE_MEM_FIRST_PAGE - 1].bytes.data() + position;
}

bool writer_same(const zicodewriter& a, const zicodewriter& b)
{
    return a.file == b.file && a.block == b.block && a.start == b.start && a.fill == b.fill && a.page == b.page &&
           a.start_pos == b.start_pos && a.pos == b.pos;
}

bool emit_same(const zicode_emit_state& a, const zicode_emit_state& b)
{
    return a.slot_forms == b.slot_forms && a.local_file == b.local_file && a.local_count == b.local_count &&
           a.global_file == b.global_file && a.global_count == b.global_count &&
           a.translate_texts == b.translate_texts && a.record_var_use == b.record_var_use;
}

// Compiles that declare, record uses, write a file or record spans change
// more than the code: those are never kept.
bool compile_keepable()
{
    const zicode_emit_state& e = icode_emit_state;
    return zstate->writer.file == 0 && !compile_state.locals_on && !e.slot_forms && !e.record_var_use &&
           valuespan_state.mode == 0 && !exprspan_state.recording;
}

// Compared eight bytes at a time in line: statements are short, and a call
// costs more than the comparison.
bool text_is(const std::string& text)
{
    int len = zstate->cmdlen;
    if (len < 0 || static_cast<size_t>(len) != text.size())
        return false;
    const char* a = zstate->cmdtext.data() + 1;
    const char* b = text.data();
    size_t n = text.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    for (; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

std::string text_now()
{
    int len = zstate->cmdlen;
    if (len < 0)
        len = 0;
    if (len > CMDTEXT_LEN)
        len = CMDTEXT_LEN;
    return std::string(zstate->cmdtext.data() + 1, static_cast<size_t>(len));
}

// Puts the kept code and state back as the compile left them. The fields are
// set before the byte runs are copied: the state's text and code areas are
// 4,096 bytes long, and a load whose address matches a pending copy's stores
// in its low twelve bits waits for them.
void replay_but_writer(const zstmtkept& k)
{
    zstate_rec* z = zstate;
    stmt_tokens_restore(k.tokens);
    z->msgcol = k.msgcol;
    z->frontend.lpvar_pending = k.lpvar_pending;
    z->loopvar_count = k.loopvar_count;
    for (size_t i = 0; i < k.loopvars.size(); ++i)
        z->loopvar_names[i + 1] = k.loopvars[i];
    run_copy(writer_bytes(k.before.pos), k.code.data(), k.code.size());
    run_copy(z->cmdtext.data() + 1, k.text_after.data(), k.text_after.size());
    run_copy(z->sepmarks.data() + 1, k.sepmarks.data(), k.sepmarks.size());
}

void replay(const zstmtkept& k)
{
    zstate->writer = k.after;
    replay_but_writer(k);
}

// Under a held run, a link whose kept code has just been found to fit as it
// stands notes it, and the kept code notes the run when a replay leaves the
// writer's file and block as they are (the run ends before anything else
// moves them).
void fits_note(zkeptlink* link, zstmtkept& k, int32_t kind)
{
    if (!held_run_active || link == nullptr || zstate->macro_list != nullptr)
        return;
    link->fits = &k;
    link->fits_stamp = k.stamp;
    link->fits_kind = kind;
    if (k.after.file == k.before.file && k.after.block == k.before.block && k.lpvar_pending == 0)
        k.epoch = held_run_epoch;
}

}  // namespace

void held_run_begin()
{
    ++held_run_epoch;
    held_run_active = true;
}

bool stmt_cache_fits(const zkeptlink* link, int32_t kind, bool brackets, int32_t command)
{
    // The kind and stability were found with the stamp: kept code that
    // changes takes a new stamp.
    const zstmtkept* k = link->kept;
    return held_run_active && k != nullptr && link->fits == k && link->fits_stamp == k->stamp &&
           link->fits_kind == kind && k->epoch == held_run_epoch && k->brackets == brackets &&
           k->command_before == command;
}

size_t stmt_cache_text_written(const zkeptlink* link)
{
    return link->kept->text_after.size();
}

zfittingrun stmt_cache_replay_fitting(const zkeptlink* link)
{
    place_now = zplace{};
    const zstmtkept& k = *link->kept;
    replay_but_writer(k);
    ++stmt_cache_hits;
    return zfittingrun{&k.after, k.fast_made ? &k.fast : nullptr};
}

zfittingrun stmt_cache_replay_held(int32_t kind, bool brackets)
{
    if (place_now.text == nullptr || place_now.link == nullptr ||
        !stmt_cache_fits(place_now.link, kind, brackets, zstate->command))
        return zfittingrun{};
    return stmt_cache_replay_fitting(place_now.link);
}

void stmt_tokens_save(zstmttokens* t)
{
    const zstate_rec* z = zstate;
    t->command = z->command;
    t->cmdlen = z->cmdlen;
    t->tok_start = z->tok_start;
    t->tok_end = z->tok_end;
    t->tok_len = z->tok_len;
    t->args_start = z->args_start;
    t->arg_cursor = z->arg_cursor;
}

// The state's token fields from cmdlen to arg_cursor lie one after another,
// as in the record: they go back as one run of twelve bytes.
static_assert(offsetof(zstate_rec, tok_start) == offsetof(zstate_rec, cmdlen) + 2 &&
                  offsetof(zstate_rec, tok_end) == offsetof(zstate_rec, cmdlen) + 4 &&
                  offsetof(zstate_rec, tok_len) == offsetof(zstate_rec, cmdlen) + 6 &&
                  offsetof(zstate_rec, args_start) == offsetof(zstate_rec, cmdlen) + 8 &&
                  offsetof(zstate_rec, arg_cursor) == offsetof(zstate_rec, cmdlen) + 10,
              "the state's token fields lie together");
static_assert(offsetof(zstmttokens, tok_start) == offsetof(zstmttokens, cmdlen) + 2 &&
                  offsetof(zstmttokens, tok_end) == offsetof(zstmttokens, cmdlen) + 4 &&
                  offsetof(zstmttokens, tok_len) == offsetof(zstmttokens, cmdlen) + 6 &&
                  offsetof(zstmttokens, args_start) == offsetof(zstmttokens, cmdlen) + 8 &&
                  offsetof(zstmttokens, arg_cursor) == offsetof(zstmttokens, cmdlen) + 10,
              "the record's token fields lie together");
constexpr size_t TOKEN_RUN = 12;

void stmt_tokens_restore(const zstmttokens& t)
{
    zstate_rec* z = zstate;
    z->command = t.command;
    std::memcpy(reinterpret_cast<char*>(z) + offsetof(zstate_rec, cmdlen),
                reinterpret_cast<const char*>(&t) + offsetof(zstmttokens, cmdlen), TOKEN_RUN);
}

zopenfile* held_text_slot(int unit)
{
    zopenfile* o = filecode_open_slot(unit);
    if (o == nullptr || o->text == nullptr || o->text->long_lines)
        return nullptr;
    return o;
}

void read_place_save(const zopenfile* o, size_t cmdtext_len, zreadplace* p)
{
    const zstate_rec* z = zstate;
    p->line.assign(o->line.data(), static_cast<size_t>(o->line_length));
    p->line_reached = o->line_reached;
    p->line_delivered = o->line_delivered;
    p->pos = o->text->pos;
    p->line_number = z->line_number;
    p->statement_start = z->statement_start;
    p->line_column = z->line_column;
    stmt_tokens_save(&p->tokens);
    p->cmdtext.assign(z->cmdtext.data() + 1, cmdtext_len);
}

void read_place_restore(const zreadplace& p, zopenfile* o)
{
    // The fields first and the byte runs last (see replay above).
    zstate_rec* z = zstate;
    o->text->pos = p.pos;
    o->line_length = static_cast<int16_t>(p.line.size());
    o->line_reached = p.line_reached;
    o->line_delivered = p.line_delivered;
    z->line_number = p.line_number;
    z->statement_start = p.statement_start;
    z->line_column = p.line_column;
    stmt_tokens_restore(p.tokens);
    run_copy(o->line.data(), p.line.data(), p.line.size());
    run_copy(z->cmdtext.data() + 1, p.cmdtext.data(), p.cmdtext.size());
}

void stmt_cache_place_set(zsourcetext* text, int line, int column, zkeptlink* link)
{
    place_now.text = line >= 0 && column >= 0 ? text : nullptr;
    place_now.line = line;
    place_now.column = column;
    place_now.link = link;
}

void stmt_cache_place_clear()
{
    place_now = zplace{};
}

bool stmt_cache_replay(int32_t kind, bool brackets, const zfastcode** fast)
{
    place_held = place_now;
    place_now = zplace{};
    if (place_held.text == nullptr || !stmt_cache_on || !compile_keepable()) {
        place_held = zplace{};
        return false;
    }
    // A put-back read linked to the code kept for its statement under this
    // kind: when the code fits as it stands, it goes back at once. Anything
    // else takes the way below, which decides the same from the start.
    if (place_held.link != nullptr && place_held.link->kept != nullptr && !stmt_cache_check) {
        zstmtkept& k = *place_held.link->kept;
        if (k.kind == kind && !k.unstable && k.brackets == brackets && k.command_before == zstate->command &&
            writer_same(k.before, zstate->writer) && emit_same(k.emit, icode_emit_state) && text_is(k.text)) {
            fits_note(place_held.link, k, kind);
            replay(k);
            place_held = zplace{};
            ++stmt_cache_hits;
            *fast = k.fast_made ? &k.fast : nullptr;
            return true;
        }
    }
    key_held = key_of(place_held, kind);
    // A put-back read whose statement was kept under this kind leads to the
    // kept code without a search.
    zstmtkept* found = nullptr;
    if (place_held.link != nullptr && place_held.link->kept != nullptr && place_held.link->kept->kind == kind) {
        found = place_held.link->kept;
    } else {
        // A statement is kept from its second compile on: a file whose
        // statements run once pays only this mark.
        std::vector<uint8_t>& lines = place_held.text->compiled_lines;
        size_t line = static_cast<size_t>(place_held.line);
        if (line >= lines.size())
            lines.resize(line + 1 > place_held.text->line_starts.size() + 1
                             ? line + 1
                             : place_held.text->line_starts.size() + 1);
        if (lines[line] == 0) {
            lines[line] = 1;
            place_held = zplace{};
            return false;
        }
        if (place_held.text->compiled != nullptr)
            found = kept_find(place_held.text->compiled, place_held.line, key_held);
        if (found != nullptr && place_held.link != nullptr && place_held.link->kept == nullptr)
            place_held.link->kept = found;
    }
    brackets_held = brackets;
    command_held = zstate->command;
    emit_held = icode_emit_state;
    zstmtcache* cache = place_held.text->compiled;
    if (cache != nullptr) {
        if (found != nullptr) {
            zstmtkept& k = *found;
            if (k.unstable) {
                place_held = zplace{};
                return false;
            }
            if (!text_is(k.text)) {
                // Not the text it was compiled from: this place is compiled
                // each time from now on.
                cache->bytes -= kept_size(k);
                int32_t kept_kind = k.kind;
                k = zstmtkept{};
                k.kind = kept_kind;
                k.unstable = true;
                k.stamp = ++kept_stamps;
                cache->bytes += kept_size(k);
                place_held = zplace{};
                return false;
            }
            if (k.brackets == brackets && k.command_before == zstate->command && writer_same(k.before, zstate->writer) && emit_same(k.emit, emit_held)) {
                if (!stmt_cache_check) {
                    fits_note(place_held.link, k, kind);
                    replay(k);
                    place_held = zplace{};
                    ++stmt_cache_hits;
                    *fast = k.fast_made ? &k.fast : nullptr;
                    return true;
                }
                // Check mode: replay, note the state it leaves, put the state
                // back and compile as usual; stmt_cache_keep compares.
                auto before = std::make_unique<zstate_rec>();
                std::memcpy(static_cast<void*>(before.get()), zstate, sizeof(zstate_rec));
                replay(k);
                check_after = std::make_unique<zstate_rec>();
                std::memcpy(static_cast<void*>(check_after.get()), zstate, sizeof(zstate_rec));
                std::memcpy(static_cast<void*>(zstate), before.get(), sizeof(zstate_rec));
                ++stmt_cache_hits;
            }
        }
    }
    text_held = text_now();
    return false;
}

void stmt_cache_keep(const zicodewriter& before, bool bracketed)
{
    zplace p = place_held;
    place_held = zplace{};
    if (p.text == nullptr)
        return;
    zstate_rec* z = zstate;
    if (check_after != nullptr) {
        std::unique_ptr<zstate_rec> after = std::move(check_after);
        // The whole interpreter state is compared: the code in the pages, the
        // writer and everything the compile set for the run.
        if (std::memcmp(static_cast<const void*>(after.get()), zstate, sizeof(zstate_rec)) != 0)
            ++stmt_cache_check_failures;
        return;
    }
    if (bracketed || !compile_keepable() || !emit_same(emit_held, icode_emit_state) ||
        z->writer.pos < before.pos || z->writer.pos - before.pos > ICODE_PAGE_SIZE * 4)
        return;
    if (p.text->compiled == nullptr)
        p.text->compiled = new zstmtcache();
    zstmtcache* cache = p.text->compiled;
    zstmtkept k;
    k.text = text_held;
    k.brackets = brackets_held;
    k.command_before = command_held;
    k.before = before;
    k.after = z->writer;
    k.emit = emit_held;
    k.code.assign(writer_bytes(before.pos), writer_bytes(z->writer.pos));
    stmt_tokens_save(&k.tokens);
    k.msgcol = z->msgcol;
    k.lpvar_pending = z->frontend.lpvar_pending;
    k.loopvar_count = z->loopvar_count;
    // The text as the compile leaves it, with the byte after its end.
    int after_len = z->cmdlen < 0 ? 0 : (z->cmdlen > CMDTEXT_LEN - 1 ? CMDTEXT_LEN - 1 : z->cmdlen);
    k.text_after.assign(z->cmdtext.data() + 1, static_cast<size_t>(after_len) + 1);
    int marks = z->cmdlen < 0 ? 0 : (z->cmdlen > CMDTEXT_LEN ? CMDTEXT_LEN : z->cmdlen) + 1;
    k.sepmarks.assign(z->sepmarks.begin() + 1, z->sepmarks.begin() + 1 + marks);
    for (int i = 1; i <= z->loopvar_count && i <= 10; ++i)
        k.loopvars.push_back(z->loopvar_names[static_cast<size_t>(i)]);
    k.fast_made = fast_code_make(k.code.data(), k.code.size(), before.pos, &k.fast);
    zstmtkept* old = kept_find(cache, p.line, key_held);
    size_t old_size = old != nullptr ? kept_size(*old) : 0;
    size_t new_size = kept_size(k);
    if (cache->bytes - old_size + new_size > stmt_cache_max_bytes)
        return;   // past the bound: compiled each time
    cache->bytes = cache->bytes - old_size + new_size;
    k.kind = static_cast<int32_t>(key_held & 0xFFFFFFu);
    k.stamp = ++kept_stamps;
    if (old != nullptr) {
        *old = std::move(k);
        return;
    }
    size_t line = static_cast<size_t>(p.line);
    if (line >= cache->lines.size())
        cache->lines.resize(line + 1);
    cache->lines[line].emplace_back(key_held, std::make_unique<zstmtkept>(std::move(k)));
    if (p.link != nullptr && p.link->kept == nullptr)
        p.link->kept = cache->lines[line].back().second.get();
}

void stmt_cache_drop()
{
    place_held = zplace{};
    check_after.reset();
}

namespace {
void walk_forget(const zsourcetext* text);
}  // namespace

void stmt_cache_place_forget(zsourcetext* text)
{
    if (text == nullptr)
        return;
    walk_forget(text);
    if (place_now.text == text)
        place_now = zplace{};
    if (place_held.text == text) {
        place_held = zplace{};
        check_after.reset();
    }
}

namespace {

// The walk being recorded.
struct zlabelwalk {
    zsourcetext* text = nullptr;
    int unit = 0;
    int depth = 0;
    int16_t value = 0;
    int16_t line = 0;
    int32_t uses_start = 0;
    int statements = 0;
    int reads = 0;                      // reads begun since the walk began
    std::vector<char> cmdtext_start;   // the command text when the walk began
    std::vector<std::pair<int16_t, int16_t>> labels;
    zlabeljump before;                  // the state before the latest read
    std::unique_ptr<zstate_rec> check_jump;     // check mode: the state the jump gave
    std::unique_ptr<zstate_rec> check_before;   // check mode: the state before the latest read
    size_t check_pos = 0;                       // check mode: the text's offset the jump gave
};

zlabelwalk walk;

zlabeljump* jump_find(zsourcetext* text, int16_t value, int16_t line)
{
    if (text->compiled == nullptr)
        return nullptr;
    for (zlabeljump& j : text->compiled->jumps)
        if (j.value == value && j.line == line)
            return &j;
    return nullptr;
}

void walk_end()
{
    walk.text = nullptr;
    walk.labels.clear();
    walk.check_jump.reset();
    walk.check_before.reset();
    label_walk_on = false;
}

void walk_forget(const zsourcetext* text)
{
    if (walk.text == text)
        walk_end();
}

void jump_apply(const zlabeljump& j, zopenfile* o)
{
    zstate_rec* z = zstate;
    for (const auto& l : j.labels) {
        z->label_count++;
        z->label_values[static_cast<size_t>(z->label_count)] = l.first;
        z->label_lines[static_cast<size_t>(z->label_count)] = l.second;
    }
    read_place_restore(j.at, o);
    if (j.moved)
        level_line_set(&z->levels[static_cast<size_t>(z->depth)], j.at.line_number);
    if (j.uses > 0) {
        z->blockfiles.use_counter += j.uses;
        o->stamp = z->blockfiles.use_counter;
    }
}

// Bytes of open slots' lines past their lengths are left over from lines
// read before and are never read: cleared for a comparison.
void slot_lines_clear_tails(zstate_rec* r)
{
    for (zopenfile& slot : r->blockfiles.open)
        if (slot.line_length >= 0 && slot.line_length < static_cast<int>(slot.line.size()))
            std::memset(slot.line.data() + slot.line_length, 0, slot.line.size() - static_cast<size_t>(slot.line_length));
}

}  // namespace

bool label_jump_take(int unit)
{
    if (!stmt_cache_on)
        return false;
    zstate_rec* z = zstate;
    zopenfile* o = held_text_slot(unit);
    if (o == nullptr)
        return false;
    const zlabeljump* j = jump_find(o->text, z->goto_label, z->label_values[0]);
    // The target's own record must fit too, else the walk reports.
    if (j == nullptr || j->blocked || j->tables != &cp_tables() ||
        z->label_count + static_cast<int>(j->labels.size()) + 1 > LABEL_MAX)
        return false;
    if (stmt_cache_check) {
        // Check mode: note the state the jump gives, then walk as usual; the
        // walk's end compares.
        auto before = std::make_unique<zstate_rec>();
        std::memcpy(static_cast<void*>(before.get()), zstate, sizeof(zstate_rec));
        size_t pos_before = o->text->pos;
        jump_apply(*j, o);
        auto after = std::make_unique<zstate_rec>();
        std::memcpy(static_cast<void*>(after.get()), zstate, sizeof(zstate_rec));
        size_t pos_after = o->text->pos;
        std::memcpy(static_cast<void*>(zstate), before.get(), sizeof(zstate_rec));
        o->text->pos = pos_before;
        walk.check_jump = std::move(after);
        walk.check_pos = pos_after;
        ++label_jump_hits;
        return false;
    }
    jump_apply(*j, o);
    ++label_jump_hits;
    return true;
}

void label_walk_begin(int unit)
{
    std::unique_ptr<zstate_rec> check = std::move(walk.check_jump);
    size_t check_pos = walk.check_pos;
    walk_end();
    zstate_rec* z = zstate;
    zopenfile* o = held_text_slot(unit);
    if (!stmt_cache_on || o == nullptr)
        return;
    if (check == nullptr && jump_find(o->text, z->goto_label, z->label_values[0]) != nullptr)
        return;
    walk.text = o->text;
    walk.unit = unit;
    walk.depth = z->depth;
    walk.value = z->goto_label;
    walk.line = z->label_values[0];
    walk.uses_start = z->blockfiles.use_counter;
    walk.statements = 0;
    walk.reads = 0;
    walk.cmdtext_start.assign(z->cmdtext.begin(), z->cmdtext.end());
    walk.check_jump = std::move(check);
    walk.check_pos = check_pos;
    label_walk_on = true;
}

void label_walk_before_read(int unit)
{
    zstate_rec* z = zstate;
    zopenfile* o = held_text_slot(unit);
    if (unit != walk.unit || z->depth != walk.depth || z->skip_state != 3 || o == nullptr || o->text != walk.text ||
        o->line_length < 0 || o->line_length > static_cast<int>(o->line.size())) {
        walk_end();
        return;
    }
    zlabeljump& b = walk.before;
    size_t hi = z->cmdtext.size();
    while (hi > 1 && z->cmdtext[hi - 1] == walk.cmdtext_start[hi - 1])
        --hi;
    read_place_save(o, hi > 1 ? hi - 1 : 0, &b.at);
    b.uses = z->blockfiles.use_counter - walk.uses_start;
    b.moved = walk.statements > 0;
    ++walk.reads;
    if (walk.check_jump != nullptr) {
        if (walk.check_before == nullptr)
            walk.check_before = std::make_unique<zstate_rec>();
        std::memcpy(static_cast<void*>(walk.check_before.get()), zstate, sizeof(zstate_rec));
    }
}

void label_walk_after_statement()
{
    // The GOTo that began the walk ends here too.
    if (walk.reads == 0)
        return;
    zstate_rec* z = zstate;
    int32_t cmd = z->command;
    // Only plain statements and labels lie on a walk that can be recorded.
    if (!msgcode_ok() || z->depth != walk.depth) {
        walk_end();
        return;
    }
    if (command_is_structured(cmd) && cmd != CMD_LABEL) {
        // The same walk meets the same block each time: noted, so that later
        // GOTos to the label walk without recording.
        if (walk.check_jump == nullptr) {
            zlabeljump j;
            j.value = walk.value;
            j.line = walk.line;
            j.blocked = true;
            zsourcetext* text = walk.text;
            if (text->compiled == nullptr)
                text->compiled = new zstmtcache();
            if (text->compiled->bytes + jump_size(j) <= stmt_cache_max_bytes) {
                text->compiled->bytes += jump_size(j);
                text->compiled->jumps.push_back(std::move(j));
            }
        }
        walk_end();
        return;
    }
    if (cmd != CMD_LABEL || z->skip_state != 0) {
        if (z->skip_state != 3) {
            walk_end();
            return;
        }
        if (cmd == CMD_LABEL)
            walk.labels.emplace_back(z->label_values[static_cast<size_t>(z->label_count)],
                                     z->label_lines[static_cast<size_t>(z->label_count)]);
        ++walk.statements;
        return;
    }
    // The walk has ended at its label.
    if (walk.check_jump != nullptr) {
        if (walk.check_before != nullptr) {
            slot_lines_clear_tails(walk.check_jump.get());
            slot_lines_clear_tails(walk.check_before.get());
            if (walk.check_pos != walk.before.at.pos ||
                std::memcmp(static_cast<const void*>(walk.check_jump.get()), walk.check_before.get(),
                            sizeof(zstate_rec)) != 0)
                ++label_jump_check_failures;
        }
        walk_end();
        return;
    }
    zlabeljump j = walk.before;
    j.value = walk.value;
    j.line = walk.line;
    j.labels = walk.labels;
    j.tables = &cp_tables();
    zsourcetext* text = walk.text;
    walk_end();
    if (text->compiled == nullptr)
        text->compiled = new zstmtcache();
    zstmtcache* cache = text->compiled;
    size_t size = jump_size(j);
    if (cache->bytes + size > stmt_cache_max_bytes)
        return;
    cache->bytes += size;
    cache->jumps.push_back(std::move(j));
}

void stmt_cache_release(zsourcetext* text)
{
    if (text == nullptr)
        return;
    stmt_cache_place_forget(text);
    delete text->compiled;
    text->compiled = nullptr;
}

size_t stmt_cache_bytes(const zstmtcache* cache)
{
    return cache != nullptr ? cache->bytes : 0;
}
