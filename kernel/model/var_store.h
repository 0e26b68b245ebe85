// Named-variable store: the slot space of a document's variables (pages of
// 64 cells reached by slot number), the slot counters and the free-slot stack,
// and the sorted index blocks that map packed name keys to slots. Scoped
// lookup, definition and typed access are built on this in var_access.

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct zdoc_tag;
struct ztextstrblk_tag;
struct zvarindex;
struct zvarhash;

using zvarslot = uint16_t;  // 0 means none

// Slot ranges.
constexpr int VARSLOT_AMP_FIRST = 65;       // & names: 65..3264
constexpr int VARSLOT_AMP_LAST = 3264;
constexpr int VARSLOT_TOP_FIRST = 3265;     // top-level names: 3265..4544
constexpr int VARSLOT_TOP_LAST = 4544;
constexpr int VARSLOT_MEMBER_FIRST = 4545;  // record members: 4545..65279
constexpr int VARSLOT_MEMBER_END = 65280;   // the member counter may not reach this
constexpr int VARSLOT_HIGHEST = 65343;      // highest slot a page can hold
constexpr int VARSLOT_PAGE_SLOTS = 64;
constexpr int VARSLOT_PAGES = 1020;         // pages 1..1020
constexpr int VARINDEX_ENTRIES = 15;

// One variable slot: a real, a 32-bit integer or a pointer (a string's text
// chain, a record's member index), whichever the variable's kind says.
union zvarcell {
    float real;
    int32_t word;
    void* ptr;
    ztextstrblk_tag* text;  // string: its text chain, null when empty
    zvarindex* index;       // record: its member index, null without members
    uint64_t raw;
};
static_assert(sizeof(zvarcell) == 8, "a slot is one 64-bit cell");

// One block of an index chain: keys (absolute values, ascending along the
// whole chain) with their slots. Positions are 1-based in the interfaces.
// The same block serves as the free-slot stack, where only slots count.
// The first block of a long chain carries a hash of the chain's keys (key to
// block), kept in memory only; the blocks alone say what is stored.
struct zvarindex {
    std::array<int32_t, VARINDEX_ENTRIES> keys;
    std::array<zvarslot, VARINDEX_ENTRIES> slots;
    int16_t count;
    zvarindex* next;
    zvarhash* hash;  // on the first block only, null until the chain grows long
};

// The variable storage of a document.
struct zvarstore {
    std::array<zvarcell*, VARSLOT_PAGES + 1> pages;  // page p holds slots 64p..64p+63
    uint16_t plain_counter;   // last top-level slot handed out (3264 when new)
    uint16_t amp_counter;     // last & slot handed out (64 when new)
    uint16_t member_counter;  // last member slot handed out (4544 when new)
    zvarindex* root;          // index of the top-level names
    zvarindex* free_stack;    // released member slots
};

// Counters of a new document; pages, indexes and stack empty.
void varstore_init(zvarstore* vs);
// Releases every page, index and the free stack (values included).
void varstore_release(zvarstore* vs);

// Where an entry lies: block and 1-based position.
struct zvarplace {
    int pos;
    zvarindex* block;
};

void varindex_block_new(zvarindex** head);
// slot = 0 when absent; block/pos: where the key is or would be inserted.
void varindex_search(int32_t key, zvarindex* head, zvarindex** block, int* pos, zvarslot* slot);
// The slot of a key alone (0 when absent), for reads: with the chain's hash
// it touches the key's hash cell only.
zvarslot varindex_find(int32_t key, zvarindex* head);
void varindex_insert(int32_t key, zvarindex** head, zvarindex* block, int pos, zvarslot slot);
void varindex_append(int32_t key, zvarindex** head, zvarindex** block, int pos, zvarslot slot);
void varindex_remove(zvarindex** head, zvarplace place);
// The key hash of a chain: built by a search that walks a long chain (or
// here, on demand), kept in step by insert, append and remove. Code that
// rewrites keys of blocks directly drops it first; the next search rebuilds.
void varindex_hash_build(zvarindex* head);
void varindex_hash_drop(zvarindex* head);
// True when the chain has no hash, or its hash holds exactly the chain's
// keys, each with the block that holds it.
bool varindex_hash_agrees(const zvarindex* head);
// Defines the key in the index with a new member slot; "UIVDEF" when present.
void varindex_define(zdoc_tag* doc, zvarindex** head, int32_t key, zvarslot* slot);
// Releases the chain (with the level flag only the current level's & slots).
void varindex_free(zdoc_tag* doc, bool level_flag, zvarindex** head);
zvarindex* varindex_copy(zdoc_tag* source, zvarindex* index, zdoc_tag* target, bool top_level);
zvarindex* varindex_copy_to_doc(zdoc_tag* source, zdoc_tag* target, zvarindex* index);

void var_slot_alloc(zdoc_tag* doc, zvarslot* slot);
void var_slot_free_push(zdoc_tag* doc, zvarslot slot);
void var_slot_page_ensure(zdoc_tag* doc, zvarslot slot);
zvarcell var_slot_get(zdoc_tag* doc, zvarslot slot);
void var_slot_set(zdoc_tag* doc, zvarslot slot, zvarcell value);
// Pointer to the cell of a prepared slot (its page exists), else null.
zvarcell* var_slot_cell(zdoc_tag* doc, zvarslot slot);
inline zvarcell* var_store_cell(zvarstore* vs, zvarslot slot)
{
    int page = slot / VARSLOT_PAGE_SLOTS;
    if (page < 1 || page > VARSLOT_PAGES || vs->pages[static_cast<size_t>(page)] == nullptr)
        return nullptr;
    return &vs->pages[static_cast<size_t>(page)][slot % VARSLOT_PAGE_SLOTS];
}
// The cell of the top-level real of a one-part name without "&" or a leading
// dot (key < 0) in the store, or null when it is not defined, or the key
// names another kind, or its page is missing. In line: the executor reads
// plain variables through it at every use. A one-block index (a few names)
// is read in place; a longer chain goes through its hash.
inline zvarcell* var_store_top_real_cell(zvarstore* vs, int32_t key)
{
    // The kind is the last symbol: 37 a text, 38 a record.
    uint32_t r = (0u - static_cast<uint32_t>(key)) % 39u;
    if (key >= 0 || r == 37 || r == 38)
        return nullptr;
    const zvarindex* head = vs->root;
    zvarslot slot = 0;
    if (head != nullptr && head->next == nullptr) {
        const int32_t k = -key;
        for (int i = 0; i < head->count; ++i) {
            int32_t at = head->keys[static_cast<size_t>(i)];
            if (at >= k) {
                if (at == k)
                    slot = head->slots[static_cast<size_t>(i)];
                break;
            }
        }
    } else {
        slot = varindex_find(key, vs->root);
    }
    return slot != 0 ? var_store_cell(vs, slot) : nullptr;
}

// The cells of top-level reals found by key, remembered process-wide in a
// direct-mapped table so that a read or set at every use of a plain variable
// costs a few compares. The table serves one store at a time, named with the
// first block of its index; an entry answers while the index generation it
// was made in lasts. Every routine here that changes an index chain (insert,
// append, remove, compaction, a dropped hash before keys are rewritten),
// frees an index block or a page, or starts or releases a store moves the
// generation on, and so does a change of the store served. A store whose
// first block and pages are exchanged directly misses, as its first block is
// no longer the one served. Only cells var_store_top_real_cell gives are
// entered, so the memo refuses exactly what it refuses.
struct zvarcellmemo {
    int32_t key;
    uint32_t generation;  // 0: never answers
    zvarcell* cell;
};
constexpr int VARCELL_MEMO_BITS = 12;
extern uint32_t var_index_generation;
extern const zvarstore* var_cell_memo_store;
extern const zvarindex* var_cell_memo_root;
extern std::array<zvarcellmemo, size_t{1} << VARCELL_MEMO_BITS> var_cell_memo;

// Moves the index generation on: every remembered cell is forgotten.
void var_index_changed();
// var_store_top_real_cell, entering a cell it finds in the memo.
zvarcell* var_store_top_real_cell_enter(zvarstore* vs, int32_t key);

inline size_t var_cell_memo_home(int32_t key)
{
    return (static_cast<uint32_t>(key) * 0x9E3779B1u) >> (32 - VARCELL_MEMO_BITS);
}

// The same answer as var_store_top_real_cell, from the memo when it holds
// the key for this store as it stands.
inline zvarcell* var_store_top_real_cell_memo(zvarstore* vs, int32_t key)
{
    const zvarcellmemo& m = var_cell_memo[var_cell_memo_home(key)];
    if (__builtin_expect(m.key == key && m.generation == var_index_generation && vs == var_cell_memo_store &&
                             vs->root == var_cell_memo_root,
                         1)) {
        if (m.cell == nullptr)
            __builtin_unreachable();  // only cells found are entered
        return m.cell;
    }
    return var_store_top_real_cell_enter(vs, key);
}

// Text of a string slot into buffer (terminated); length receives its length.
void var_slot_get_string(zdoc_tag* doc, zvarslot slot, char* buffer, int* length);
void var_slot_set_string(zdoc_tag* doc, zvarslot slot, const char* text, int length);

// Compaction when the variable in place.slot is deleted: the entry of the
// index holding *counter moves to the deleted slot, the counter drops by one.
struct zvarcompact {
    int page;
    int entry;
    zvarslot slot;
};
void var_top_slot_compact(zdoc_tag* doc, zvarindex* index, uint16_t* counter, zvarcompact where);

void mem_free_null(void** pointer);

// Releases the value held in a slot of the given kind (text chain, member
// index); the cell becomes 0.
void var_slot_value_release(zdoc_tag* doc, zvarslot slot, int32_t kind);
