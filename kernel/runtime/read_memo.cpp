// Statements of a held command file read once: what a read from a place
// leaves, kept by the place, and put back by a later read from there.

#include "kernel/runtime/read_memo.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel/core/code_chars.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/fetch.h"
#include "kernel/runtime/run_copy.h"
#include "kernel/runtime/source_text.h"
#include "kernel/runtime/stmt_cache.h"
#include "kernel/core/zstate.h"

long read_memo_hits = 0;
long read_memo_texts = 0;
long read_memo_check_failures = 0;

namespace {

constexpr uint64_t NO_PLACE = ~uint64_t{0};   // no place key has every bit set

}  // namespace

// The bytes an entry owns. A plain owner rather than std::unique_ptr, whose
// standard-layout status differs between compilers: the entry must be
// standard-layout for the offsets of its pairs (below) to be well defined.
struct zkeptbytes {
    char* data = nullptr;

    zkeptbytes() = default;
    explicit zkeptbytes(size_t n) : data(new char[n]()) {}
    zkeptbytes(zkeptbytes&& other) noexcept : data(std::exchange(other.data, nullptr)) {}
    zkeptbytes& operator=(zkeptbytes&& other) noexcept
    {
        std::swap(data, other.data);
        return *this;
    }
    zkeptbytes(const zkeptbytes&) = delete;
    zkeptbytes& operator=(const zkeptbytes&) = delete;
    ~zkeptbytes() { delete[] data; }
    char* get() const { return data; }
};

// Everything a read changes, as it left it, flat: each field goes back with
// one store and each byte run with one copy.
struct zreadkept {
    size_t pos = 0;                  // the text's offset
    int16_t line_length = 0;         // the slot's stored line: its length and counters
    int16_t line_reached = 0;
    int16_t line_delivered = 0;
    int16_t line_number = 0;         // the statement's line, start and column
    int16_t statement_start = 0;
    int16_t line_column = 0;
    int16_t cmdtext_len = 0;         // its command text: positions 1..split length
    int16_t reads = 1;               // reads of the slot (each marks its use)
    uint8_t held = HELD_NOT;         // how a held run takes the statement
    zstmttokens tokens;
    zkeptbytes bytes;                // the slot's line, then the command text
    uint64_t key = 0;                // the place it was read from
    zkeptlink link;                  // the code kept for the statement, once known
    uint64_t next_key = NO_PLACE;    // the place the read leaves (none: inside a line)
    zreadkept* next = nullptr;       // the entry remembered for that place, once found
    zreadkept* jumped = nullptr;     // the entry a held run found last after this GOTo
};

namespace {

size_t kept_size(const zreadkept& k)
{
    return sizeof k + static_cast<size_t>(k.line_length) + static_cast<size_t>(k.cmdtext_len) + 32;
}

// The place of the slot's next read when it starts on a new line: the line
// last delivered and the text's offset. Only such reads are remembered: the
// rest of a line that a GOTo or a return sought is not the line as a read
// stores it (a sought line keeps its tabs), so a read inside a line depends
// on more than the place.
bool place_key(const zopenfile* o, uint64_t* key)
{
    if (zstate->line_column < o->line_length)
        return false;
    *key = (static_cast<uint64_t>(static_cast<uint16_t>(o->line_delivered)) << 48) |
           (static_cast<uint64_t>(o->text->pos) & 0xFFFFFFFFFFFFu);
    return true;
}

// Check mode: the state a put-back read left, compared with the fresh read's.
std::unique_ptr<zstate_rec> check_after;
size_t check_pos = 0;

// The entry put back last and what it was read through. The next read of
// the same unit through the same slot and text starts where that read left
// off unless something has moved the place: the entry it leads to is tried
// first, and taken when its place is the slot's place now, without the
// search through the slot's text and its remembered reads.
struct zlastread {
    zsourcetext* text = nullptr;   // null: nothing put back to follow
    int unit = 0;
    int16_t slot = 0;
    const codepage_tables* tables = nullptr;
    zreadkept* entry = nullptr;
};
zlastread last_read;

}  // namespace

namespace {

// The slot the read put back last went through, when unit reads through it
// now, from the same text in the same code page; null otherwise.
zopenfile* last_read_slot(int unit)
{
    const zlastread& last = last_read;
    if (last.text == nullptr || last.unit != unit)
        return nullptr;
    zstate_rec* z = zstate;
    if (z->blockfiles.files[static_cast<size_t>(unit)].open_slot != last.slot)
        return nullptr;
    zopenfile* o = &z->blockfiles.open[static_cast<size_t>(last.slot)];
    if (o->text != last.text || last.tables != cp_tables_held)
        return nullptr;
    return o;
}

// The entry when it was read from the slot's place now; null otherwise.
zreadkept* entry_at_place(zreadkept* k, const zopenfile* o)
{
    uint64_t key = 0;
    if (k == nullptr || !place_key(o, &key) || k->key != key)
        return nullptr;
    return k;
}

}  // namespace

zreadkept* read_memo_follow(int unit, zopenfile** slot)
{
    zopenfile* o = last_read_slot(unit);
    if (o == nullptr)
        return nullptr;
    zreadkept* next = entry_at_place(last_read.entry->next, o);
    if (next != nullptr)
        *slot = o;
    return next;
}

zreadkept* read_memo_follow_jump(zreadkept* go, zopenfile* o)
{
    return entry_at_place(go->jumped, o);
}

void read_memo_jump_note(zreadkept* go, zreadkept* to)
{
    go->jumped = to;
}

zreadkept* read_memo_follow_on(zopenfile* o)
{
    return last_read.entry != nullptr ? entry_at_place(last_read.entry->next, o) : nullptr;
}

namespace {

// The slot's counters and the statement's start and column lie in pairs:
// each pair goes back as one run of four bytes.
static_assert(offsetof(zopenfile, line_delivered) == offsetof(zopenfile, line_reached) + 2,
              "the slot's counters lie together");
static_assert(offsetof(zstate_rec, line_column) == offsetof(zstate_rec, statement_start) + 2,
              "the statement's start and column lie together");
static_assert(std::is_standard_layout_v<zreadkept>, "the entry's offsets are defined");
static_assert(offsetof(zreadkept, line_delivered) == offsetof(zreadkept, line_reached) + 2 &&
                  offsetof(zreadkept, line_column) == offsetof(zreadkept, statement_start) + 2,
              "the entry's pairs lie together");

// The fields of the slot and the statement, and the slot's line: all that
// every take puts back. The use marks first (the slot is open: each read only
// marks its use); the fields before the byte runs (see replay_but_writer).
__attribute__((always_inline)) inline void slot_put_back(const zreadkept* k, zopenfile* o, zstate_rec* z)
{
    z->blockfiles.use_counter += k->reads;
    o->stamp = z->blockfiles.use_counter;
    o->text->pos = k->pos;
    o->line_length = k->line_length;
    std::memcpy(reinterpret_cast<char*>(o) + offsetof(zopenfile, line_reached),
                reinterpret_cast<const char*>(k) + offsetof(zreadkept, line_reached), 4);
    z->line_number = k->line_number;
    std::memcpy(reinterpret_cast<char*>(z) + offsetof(zstate_rec, statement_start),
                reinterpret_cast<const char*>(k) + offsetof(zreadkept, statement_start), 4);
}

}  // namespace

void read_memo_take(zreadkept* k, zopenfile* o)
{
    // The place is taken from the record, not from the state the copies
    // have just written.
    zstate_rec* z = zstate;
    stmt_cache_place_set(o->text, k->line_number, k->statement_start, &k->link);
    slot_put_back(k, o, z);
    stmt_tokens_restore(k->tokens);
    const char* b = k->bytes.get();
    size_t line_length = static_cast<size_t>(k->line_length);
    run_copy(o->line.data(), b, line_length);
    run_copy(z->cmdtext.data() + 1, b + line_length, static_cast<size_t>(k->cmdtext_len));
    ++read_memo_hits;
    last_read.entry = k;
}

void read_memo_take_under_code(zreadkept* k, zopenfile* o, size_t text_from)
{
    // The replay that follows at once writes the tokens and the front of the
    // command text, and clears the place the read would set.
    zstate_rec* z = zstate;
    slot_put_back(k, o, z);
    const char* b = k->bytes.get();
    size_t line_length = static_cast<size_t>(k->line_length);
    size_t text_len = static_cast<size_t>(k->cmdtext_len);
    run_copy(o->line.data(), b, line_length);
    if (text_len > text_from)
        run_copy(z->cmdtext.data() + 1 + text_from, b + line_length + text_from, text_len - text_from);
    ++read_memo_hits;
    last_read.entry = k;
}

int32_t read_memo_command(const zreadkept* k)
{
    return k->tokens.command;
}

uint8_t read_memo_held(const zreadkept* k)
{
    return k->held;
}

zkeptlink* read_memo_link(zreadkept* k)
{
    return &k->link;
}

struct zreadmemo {
    // By the line delivered before the read; the key tells the offset too
    // (a line sought afresh from the same line read on after a join).
    std::vector<std::unique_ptr<zreadkept>> entries;
    size_t bytes = 0;
    const codepage_tables* tables = nullptr;   // the code page the reads stepped by
};

// The entry remembered for unit's place now when the read put back last
// does not lead there (null when nothing is remembered for it). A find from
// the place the read put back last left links that read to the entry.
zreadkept* read_memo_find(int unit, zopenfile** slot)
{
    zopenfile* o = stmt_cache_check ? nullptr : last_read_slot(unit);
    uint64_t key = 0;
    zlastread& last = last_read;
    if (o != nullptr) {
        // The same slot and text as the read put back last: its memory of
        // reads is in place and read in the same code page.
        if (!place_key(o, &key))
            return nullptr;
    } else {
        o = held_text_slot(unit);
        if (o == nullptr || o->text->reads == nullptr)
            return nullptr;
        if (o->text->reads->tables != &cp_tables())
            return nullptr;
        if (!place_key(o, &key))
            return nullptr;
    }
    zsourcetext* text = o->text;
    zreadmemo* memo = text->reads;
    size_t line = static_cast<size_t>(key >> 48);
    if (line >= memo->entries.size() || memo->entries[line] == nullptr || memo->entries[line]->key != key)
        return nullptr;
    zreadkept* found = memo->entries[line].get();
    // The read put back last leads here when it left the place this read
    // starts from.
    if (last.text == text && last.entry->next == nullptr && last.entry->next_key == key)
        last.entry->next = found;
    *slot = o;
    return found;
}

void read_memo_take_found(zreadkept* k, zopenfile* o, int unit)
{
    zstate_rec* z = zstate;
    zsourcetext* text = o->text;
    zlastread& last = last_read;
    if (last.text != text || last.unit != unit || &z->blockfiles.open[static_cast<size_t>(last.slot)] != o ||
        last.tables != text->reads->tables) {
        last.text = text;
        last.unit = unit;
        last.slot = static_cast<int16_t>(o - z->blockfiles.open.data());
        last.tables = text->reads->tables;
    }
    read_memo_take(k, o);
}

bool read_memo_replay(int unit)
{
    if (!stmt_cache_on)
        return false;
    zopenfile* o = nullptr;
    if (!stmt_cache_check) {
        zreadkept* next = read_memo_follow(unit, &o);
        if (next != nullptr) {
            read_memo_take(next, o);
            return true;
        }
        zreadkept* found = read_memo_find(unit, &o);
        if (found == nullptr)
            return false;
        read_memo_take_found(found, o, unit);
        return true;
    }
    zreadkept* found = read_memo_find(unit, &o);
    if (found == nullptr)
        return false;
    // Check mode: put back, note the state, return to the state before and
    // let the read run; read_memo_keep compares.
    zsourcetext* text = o->text;
    auto before = std::make_unique<zstate_rec>();
    std::memcpy(static_cast<void*>(before.get()), zstate, sizeof(zstate_rec));
    size_t pos_before = text->pos;
    read_memo_take(found, o);
    last_read = zlastread{};
    check_after = std::make_unique<zstate_rec>();
    std::memcpy(static_cast<void*>(check_after.get()), zstate, sizeof(zstate_rec));
    check_pos = text->pos;
    std::memcpy(static_cast<void*>(zstate), before.get(), sizeof(zstate_rec));
    text->pos = pos_before;
    stmt_cache_place_clear();
    return false;
}

void read_memo_mark(int unit, zreadmark* mark)
{
    *mark = zreadmark{};
    if (!stmt_cache_on)
        return;
    zopenfile* o = held_text_slot(unit);
    if (o == nullptr)
        return;
    if (!place_key(o, &mark->key))
        return;
    // A read is remembered from its second time on: a file whose lines are
    // read once pays only this mark.
    std::vector<uint8_t>& seen = o->text->read_lines;
    size_t line = static_cast<size_t>(static_cast<uint16_t>(o->line_delivered));
    if (line >= seen.size())
        seen.resize(line + 1 > o->text->line_starts.size() + 1 ? line + 1 : o->text->line_starts.size() + 1);
    if (seen[line] == 0) {
        seen[line] = 1;
        return;
    }
    mark->text = o->text;
}

void read_memo_keep(int unit, const zreadmark& mark, int split_len, int reads)
{
    zopenfile* o = held_text_slot(unit);
    if (check_after != nullptr) {
        std::unique_ptr<zstate_rec> after = std::move(check_after);
        // The put-back read must leave exactly what the read left: both
        // started from the same state. Bytes of a slot's line past its
        // length are left over from lines read before and are never read.
        auto now = std::make_unique<zstate_rec>();
        std::memcpy(static_cast<void*>(now.get()), zstate, sizeof(zstate_rec));
        for (zstate_rec* r : {after.get(), now.get()})
            for (zopenfile& slot : r->blockfiles.open)
                if (slot.line_length >= 0 && slot.line_length < static_cast<int>(slot.line.size()))
                    std::memset(slot.line.data() + slot.line_length, 0, slot.line.size() - static_cast<size_t>(slot.line_length));
        if (!msgcode_ok() || o == nullptr || o->text->pos != check_pos ||
            std::memcmp(static_cast<const void*>(after.get()), now.get(), sizeof(zstate_rec)) != 0)
            ++read_memo_check_failures;
        return;
    }
    if (mark.text == nullptr || !msgcode_ok())
        return;
    // The read must have stayed in the marked text (a read that reached the
    // end and reopened, or moved to another file, is not remembered).
    if (o == nullptr || o->text != mark.text)
        return;
    if (o->line_length < 0 || o->line_length > static_cast<int>(o->line.size()))
        return;
    int split = split_len;
    if (split < 0)
        split = 0;
    if (split > CMDTEXT_LEN)
        split = CMDTEXT_LEN;
    zreadplace at;
    read_place_save(o, static_cast<size_t>(split), &at);
    zreadkept k;
    k.pos = at.pos;
    k.line_length = static_cast<int16_t>(at.line.size());
    k.line_reached = at.line_reached;
    k.line_delivered = at.line_delivered;
    k.line_number = at.line_number;
    k.statement_start = at.statement_start;
    k.line_column = at.line_column;
    k.cmdtext_len = static_cast<int16_t>(at.cmdtext.size());
    k.tokens = at.tokens;
    k.held = held_run_class(at.tokens.command);
    if (!at.line.empty() || !at.cmdtext.empty()) {
        k.bytes = zkeptbytes(at.line.size() + at.cmdtext.size());
        std::memcpy(k.bytes.get(), at.line.data(), at.line.size());
        std::memcpy(k.bytes.get() + at.line.size(), at.cmdtext.data(), at.cmdtext.size());
    }
    k.reads = static_cast<int16_t>(reads);
    zsourcetext* t = o->text;
    if (t->reads == nullptr) {
        t->reads = new zreadmemo();
        ++read_memo_texts;
        t->reads->tables = &cp_tables();
    }
    zreadmemo* memo = t->reads;
    if (memo->tables != &cp_tables())
        return;
    size_t size = kept_size(k);
    size_t line = static_cast<size_t>(mark.key >> 48);
    if (line >= memo->entries.size())
        memo->entries.resize(line + 1 > t->line_starts.size() + 1 ? line + 1 : t->line_starts.size() + 1);
    if (memo->entries[line] != nullptr || memo->bytes + size > stmt_cache_max_bytes)
        return;
    memo->bytes += size;
    k.key = mark.key;
    // A read that ends its line leaves the next read on a new line: the
    // place that read starts from.
    if (k.line_column >= k.line_length)
        k.next_key = (static_cast<uint64_t>(static_cast<uint16_t>(k.line_delivered)) << 48) |
                     (static_cast<uint64_t>(k.pos) & 0xFFFFFFFFFFFFu);
    memo->entries[line] = std::make_unique<zreadkept>(std::move(k));
}

void read_memo_free(zsourcetext* text)
{
    if (text == nullptr)
        return;
    if (last_read.text == text)
        last_read = zlastread{};
    if (text->reads != nullptr)
        --read_memo_texts;
    delete text->reads;
    text->reads = nullptr;
}

size_t read_memo_bytes(const zsourcetext* text)
{
    return text != nullptr && text->reads != nullptr ? text->reads->bytes : 0;
}
