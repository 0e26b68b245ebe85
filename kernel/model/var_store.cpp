// Named-variable store: slot pages of 64 cells, the three slot counters, the
// free-slot stack of member slots, and index chains of at most 15 sorted keys
// per block with local 8/7 splits. Values owned by slots (text chains, member
// indexes) are released here; scoped names are var_access's business.
// A long chain also keeps an in-memory hash from key to block on its first
// block, so that a search for a present name does not walk the chain, and the
// chain's blocks in order, so that the place of an absent name is found by a
// binary search over the blocks' last keys instead of a walk.
// The cells of top-level reals that the executor reads and sets by key are
// remembered in a memo that every change of an index, block or page here
// invalidates by moving one generation number on.

#include "kernel/model/var_store.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"

namespace {

constexpr int SPLIT_KEEP = 8;  // entries a full block keeps when it splits
constexpr int HASH_MIN_BLOCKS = 4;  // a search walking this many blocks builds the hash
constexpr uint32_t HASH_MIN_CELLS = 64;

zvarindex* block_alloc()
{
    zvarindex* b = new zvarindex{};
    return b;
}

}  // namespace

// Open addressing with linear probing. A cell holds the key with its slot
// and position, eight bytes, so that a read touches one small cell; the
// block of each entry lies in a parallel array that only changes of the
// chain read. Keys are compared whole, so colliding keys only cost probes.
// Key 0 marks a free cell: an entry keyed 0 is not entered and is found by
// the walk, as every key absent from the hash is.
struct zvarhash {
    struct cell {
        int32_t key;
        zvarslot slot;
        uint16_t pos;  // 1-based position in the block
    };
    cell* cells;
    zvarindex** blocks;  // the block of each cell's entry
    uint32_t mask;       // cell count - 1 (a power of two)
    uint32_t count;      // keys held
    // The chain's blocks in chain order, none of them empty; left empty when
    // that cannot be kept (a block without entries), and then the walk finds
    // the place of an absent key.
    std::vector<zvarindex*> order;
};
static_assert(sizeof(zvarhash::cell) == 8, "a hash cell is eight bytes");

namespace {

constexpr uint32_t HASH_NONE = 0xFFFFFFFFu;

uint32_t hash_home(const zvarhash* h, int32_t key)
{
    uint64_t x = static_cast<uint32_t>(key) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(x >> 32) & h->mask;
}

void hash_arrays_new(zvarhash* h, uint32_t cells)
{
    h->cells = new zvarhash::cell[cells]();
    h->blocks = new zvarindex*[cells]();
    h->mask = cells - 1;
    h->count = 0;
}

zvarhash* hash_new(uint32_t cells)
{
    zvarhash* h = new zvarhash{};
    hash_arrays_new(h, cells);
    return h;
}

void hash_delete(zvarhash* h)
{
    if (h == nullptr)
        return;
    delete[] h->cells;
    delete[] h->blocks;
    delete h;
}

void hash_put_cell(zvarhash* h, const zvarhash::cell& c, zvarindex* block)
{
    uint32_t i = hash_home(h, c.key);
    while (h->cells[i].key != 0 && h->cells[i].key != c.key)
        i = (i + 1) & h->mask;
    if (h->cells[i].key == 0)
        ++h->count;
    h->cells[i] = c;
    h->blocks[i] = block;
}

// Enters entry i (from 0) of the block, growing the table past 3/4 full.
void hash_put(zvarhash* h, zvarindex* b, int i)
{
    int32_t key = b->keys[static_cast<size_t>(i)];
    if (key == 0)
        return;
    if ((h->count + 1) * 4 > (h->mask + 1) * 3) {
        zvarhash::cell* old = h->cells;
        zvarindex** old_blocks = h->blocks;
        uint32_t n = h->mask + 1;
        hash_arrays_new(h, n * 2);
        for (uint32_t k = 0; k < n; ++k)
            if (old[k].key != 0)
                hash_put_cell(h, old[k], old_blocks[k]);
        delete[] old;
        delete[] old_blocks;
    }
    hash_put_cell(h, zvarhash::cell{key, b->slots[static_cast<size_t>(i)], static_cast<uint16_t>(i + 1)}, b);
}

// The cell of a key, or HASH_NONE.
uint32_t hash_get(const zvarhash* h, int32_t key)
{
    if (key == 0)
        return HASH_NONE;
    uint32_t i = hash_home(h, key);
    for (;;) {
        int32_t k = h->cells[i].key;
        if (k == key)
            return i;
        if (k == 0)
            return HASH_NONE;
        i = (i + 1) & h->mask;
    }
}

// Removes a key; the cells after it close up (no tombstones).
void hash_remove(zvarhash* h, int32_t key)
{
    uint32_t i = hash_get(h, key);
    if (i == HASH_NONE)
        return;
    --h->count;
    uint32_t hole = i;
    for (uint32_t j = (i + 1) & h->mask; h->cells[j].key != 0; j = (j + 1) & h->mask) {
        uint32_t home = hash_home(h, h->cells[j].key);
        // The cell may fill the hole when its home is not within (hole, j].
        bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!stays) {
            h->cells[hole] = h->cells[j];
            h->blocks[hole] = h->blocks[j];
            hole = j;
        }
    }
    h->cells[hole] = zvarhash::cell{};
    h->blocks[hole] = nullptr;
}

zvarhash* chain_hash(zvarindex** head)
{
    return *head != nullptr ? (*head)->hash : nullptr;
}

// The entries of the block from position first (from 0) on moved: their
// cells follow.
void hash_block_keys(zvarhash* h, zvarindex* b, int first)
{
    if (h == nullptr)
        return;
    for (int i = first; i < b->count; ++i)
        hash_put(h, b, i);
}

// The first of the blocks d[0..hi) whose last key is k or above; hi when
// none is.
size_t order_lower(const std::vector<zvarindex*>& d, int32_t k, size_t hi)
{
    size_t lo = 0;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        const zvarindex* m = d[mid];
        if (m->keys[static_cast<size_t>(m->count - 1)] >= k)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Index in the block order of a block that holds entries; the order is
// given up (emptied) when the block is not where its keys say it is.
size_t order_index(zvarhash* h, const zvarindex* b)
{
    std::vector<zvarindex*>& d = h->order;
    if (b->count > 0) {
        size_t lo = order_lower(d, b->keys[0], d.size());
        if (lo < d.size() && d[lo] == b)
            return lo;
    }
    d.clear();
    return 0;
}

// The block a walk from the head stops at for key k: the first whose last
// key is k or above, else the last block.
zvarindex* order_block(const zvarhash* h, int32_t k)
{
    const std::vector<zvarindex*>& d = h->order;
    return d[order_lower(d, k, d.size() - 1)];
}

// Block nb is linked in after block b of the chain whose hash is h.
void order_insert_after(zvarhash* h, const zvarindex* b, zvarindex* nb)
{
    if (h == nullptr || h->order.empty())
        return;
    size_t i = order_index(h, b);
    if (!h->order.empty())
        h->order.insert(h->order.begin() + static_cast<std::ptrdiff_t>(i + 1), nb);
}

// The first block changes from old_head to new_head: the hash moves along.
void hash_follow_head(zvarindex* old_head, zvarindex* new_head)
{
    if (old_head == nullptr || old_head == new_head)
        return;
    if (new_head != nullptr && new_head->hash == nullptr)
        new_head->hash = old_head->hash;
    else
        hash_delete(old_head->hash);
    old_head->hash = nullptr;
}

// Frees a block and whatever hash it carries.
void block_delete(zvarindex* b)
{
    var_index_changed();
    hash_delete(b->hash);
    delete b;
}

zvarcell* cell_of(zvarstore* vs, zvarslot slot)
{
    return var_store_cell(vs, slot);
}

void free_stack_push(zvarstore* vs, zvarslot slot)
{
    zvarindex* top = vs->free_stack;
    if (top == nullptr || top->count >= VARINDEX_ENTRIES) {
        zvarindex* b = block_alloc();
        b->next = top;
        vs->free_stack = b;
        top = b;
    }
    top->slots[top->count] = slot;
    top->count = static_cast<int16_t>(top->count + 1);
}

// Releases the value of a slot of the given kind and clears the cell.
void value_release(zvarstore* vs, zvarslot slot, int32_t kind)
{
    zvarcell* cell = cell_of(vs, slot);
    if (cell == nullptr)
        return;
    if (kind == VARKIND_STRING) {
        auto* chain = static_cast<ztextstrblk_tag*>(cell->ptr);
        textblk_free(&chain);
    } else if (kind == VARKIND_RECORD) {
        auto* members = static_cast<zvarindex*>(cell->ptr);
        // Members are released whole, whatever level they were made at.
        zvarindex* head = members;
        while (head != nullptr) {
            zvarindex* b = head;
            for (int i = 0; i < b->count; ++i) {
                value_release(vs, b->slots[i], varname_part_kind(b->keys[i]));
                if (b->slots[i] > VARSLOT_TOP_LAST)
                    free_stack_push(vs, b->slots[i]);
            }
            head = b->next;
            block_delete(b);
        }
    }
    cell->raw = 0;
}

bool page_ensure(zvarstore* vs, zvarslot slot)
{
    if (slot > VARSLOT_HIGHEST || slot < VARSLOT_PAGE_SLOTS) {
        msgcode_set("UIVNUM");
        return false;
    }
    int page = slot / VARSLOT_PAGE_SLOTS;
    if (vs->pages[page] == nullptr)
        vs->pages[page] = new zvarcell[VARSLOT_PAGE_SLOTS]();
    vs->pages[page][slot % VARSLOT_PAGE_SLOTS].raw = 0;
    return true;
}

bool member_alloc(zvarstore* vs, zvarslot* slot)
{
    *slot = 0;
    zvarindex* top = vs->free_stack;
    if (top != nullptr && top->count > 0) {
        *slot = top->slots[top->count - 1];
        top->count = static_cast<int16_t>(top->count - 1);
        if (top->count == 0) {
            vs->free_stack = top->next;
            delete top;
        }
        return true;
    }
    int next = vs->member_counter + 1;
    if (next >= VARSLOT_MEMBER_END) {
        msgcode_set("UIVNUM");
        return false;
    }
    vs->member_counter = static_cast<uint16_t>(next);
    *slot = static_cast<zvarslot>(next);
    return true;
}

// Copies the value of a source slot into a prepared target slot.
bool value_copy(zdoc_tag* source, zvarslot from, zdoc_tag* target, zvarslot to, int32_t kind);

zvarindex* chain_copy(zdoc_tag* source, zvarindex* index, zdoc_tag* target, bool top_level)
{
    zvarstore* dst = &target->vars;
    zvarindex* head = nullptr;
    zvarindex* cur = nullptr;
    for (zvarindex* b = index; b != nullptr; b = b->next) {
        for (int i = 0; i < b->count; ++i) {
            zvarslot slot = 0;
            if (top_level) {
                int next = dst->plain_counter + 1;
                if (next > VARSLOT_TOP_LAST) {
                    msgcode_set("UIVNUM");
                } else {
                    dst->plain_counter = static_cast<uint16_t>(next);
                    slot = static_cast<zvarslot>(next);
                }
            } else {
                member_alloc(dst, &slot);
            }
            if (msgcode_ok()) {
                varindex_append(b->keys[i], &head, &cur, cur ? cur->count + 1 : 1, slot);
                page_ensure(dst, slot);
            }
            if (msgcode_ok())
                value_copy(source, b->slots[i], target, slot, varname_part_kind(b->keys[i]));
            if (!msgcode_ok()) {
                varindex_free(target, false, &head);
                return nullptr;
            }
        }
    }
    return head;
}

bool value_copy(zdoc_tag* source, zvarslot from, zdoc_tag* target, zvarslot to, int32_t kind)
{
    zvarcell* in = cell_of(&source->vars, from);
    zvarcell* out = cell_of(&target->vars, to);
    if (in == nullptr || out == nullptr)
        return true;
    if (kind == VARKIND_STRING) {
        out->ptr = textblk_copy(static_cast<const ztextstrblk_tag*>(in->ptr));
    } else if (kind == VARKIND_RECORD) {
        out->ptr = chain_copy(source, static_cast<zvarindex*>(in->ptr), target, false);
    } else {
        *out = *in;
    }
    return msgcode_ok();
}

}  // namespace

uint32_t var_index_generation = 1;
const zvarstore* var_cell_memo_store = nullptr;
const zvarindex* var_cell_memo_root = nullptr;
std::array<zvarcellmemo, size_t{1} << VARCELL_MEMO_BITS> var_cell_memo{};

void var_index_changed()
{
    if (++var_index_generation == 0) {
        // Wrapped: entries of the generations to come must not answer.
        var_cell_memo.fill(zvarcellmemo{});
        var_index_generation = 1;
    }
}

zvarcell* var_store_top_real_cell_enter(zvarstore* vs, int32_t key)
{
    zvarcell* cell = var_store_top_real_cell(vs, key);
    if (cell == nullptr)
        return nullptr;
    if (vs != var_cell_memo_store || vs->root != var_cell_memo_root) {
        // Another store (or another first block): what was entered is not its.
        var_index_changed();
        var_cell_memo_store = vs;
        var_cell_memo_root = vs->root;
    }
    var_cell_memo[var_cell_memo_home(key)] = zvarcellmemo{key, var_index_generation, cell};
    return cell;
}

void varstore_init(zvarstore* vs)
{
    var_index_changed();
    *vs = zvarstore{};
    vs->plain_counter = VARSLOT_TOP_FIRST - 1;
    vs->amp_counter = VARSLOT_AMP_FIRST - 1;
    vs->member_counter = VARSLOT_MEMBER_FIRST - 1;
}

namespace {

// Level 0 never ends, so no level's end releases the & names declared there
// (DEFine &A. typed at level 0, or the names a REAd file leaves to it), while
// their values (a record's member index, a text) live in this store's slots.
// When the store goes, so do those names with their values: else the member
// indexes were lost with the pages, and the names were left naming slots of
// a store that is gone (a later document's slot of that number).
void level0_names_release(zvarstore* vs)
{
    if (zstate == nullptr || zstate->level0_amp_store != vs)
        return;
    zvarindex*& head = zstate->levels[0].amp_index;
    for (zvarindex* b = head; b != nullptr;) {
        for (int i = 0; i < b->count; ++i)
            value_release(vs, b->slots[i], varname_part_kind(b->keys[i]));
        zvarindex* next = b->next;
        block_delete(b);
        b = next;
    }
    head = nullptr;
    zstate->level0_amp_store = nullptr;
}

}  // namespace

void varstore_release(zvarstore* vs)
{
    var_index_changed();
    level0_names_release(vs);
    for (zvarindex* b = vs->root; b != nullptr;) {
        for (int i = 0; i < b->count; ++i)
            value_release(vs, b->slots[i], varname_part_kind(b->keys[i]));
        zvarindex* next = b->next;
        block_delete(b);
        b = next;
    }
    vs->root = nullptr;
    for (zvarindex* b = vs->free_stack; b != nullptr;) {
        zvarindex* next = b->next;
        delete b;
        b = next;
    }
    vs->free_stack = nullptr;
    for (zvarcell*& page : vs->pages) {
        delete[] page;
        page = nullptr;
    }
}

void varindex_block_new(zvarindex** head)
{
    *head = block_alloc();
}

void varindex_search(int32_t key, zvarindex* head, zvarindex** block, int* pos, zvarslot* slot)
{
    int32_t k = key < 0 ? -key : key;
    *slot = 0;
    *block = head;
    *pos = 1;
    if (head == nullptr)
        return;
    if (head->hash != nullptr) {
        const zvarhash* h = head->hash;
        uint32_t i = hash_get(h, k);
        if (i != HASH_NONE) {
            const zvarhash::cell& c = h->cells[i];
            *block = h->blocks[i];
            *pos = c.pos;
            *slot = c.slot;
            return;
        }
        // Absent: the block order, or else the walk below, finds where it
        // would go.
    }
    zvarindex* b = head;
    if (head->hash != nullptr && !head->hash->order.empty()) {
        b = order_block(head->hash, k);
    } else {
        int walked = 1;
        while (b->next != nullptr && (b->count == 0 || b->keys[b->count - 1] < k)) {
            b = b->next;
            ++walked;
        }
        if (walked >= HASH_MIN_BLOCKS && head->hash == nullptr)
            varindex_hash_build(head);
    }
    *block = b;
    int p = 8;
    int step = 8;
    for (int round = 0; round < 3; ++round) {
        step /= 2;
        if (p <= b->count && k > b->keys[p - 1]) {
            p += step;
        } else if (p <= b->count && k == b->keys[p - 1]) {
            break;
        } else {
            p -= step;
        }
    }
    if (p > b->count) {
        *pos = p;
    } else if (b->keys[p - 1] == k) {
        *pos = p;
        *slot = b->slots[p - 1];
    } else if (b->keys[p - 1] < k) {
        *pos = p + 1;
    } else {
        *pos = p;
    }
}

zvarslot varindex_find(int32_t key, zvarindex* head)
{
    if (head != nullptr && head->hash != nullptr) {
        const zvarhash* h = head->hash;
        uint32_t i = hash_get(h, key < 0 ? -key : key);
        if (i != HASH_NONE)
            return h->cells[i].slot;
    }
    zvarindex* block = nullptr;
    int pos = 1;
    zvarslot slot = 0;
    varindex_search(key, head, &block, &pos, &slot);
    return slot;
}

void varindex_insert(int32_t key, zvarindex** head, zvarindex* block, int pos, zvarslot slot)
{
    var_index_changed();
    int32_t k = key < 0 ? -key : key;
    if (block == nullptr) {
        block = block_alloc();
        block->next = *head;
        hash_follow_head(*head, block);
        *head = block;
        pos = 1;
        if (block->hash != nullptr && !block->hash->order.empty())
            block->hash->order.insert(block->hash->order.begin(), block);
    }
    zvarhash* h = chain_hash(head);
    while (block->count >= VARINDEX_ENTRIES) {
        zvarindex* nb = block_alloc();
        order_insert_after(h, block, nb);
        nb->next = block->next;
        block->next = nb;
        int moved = VARINDEX_ENTRIES - SPLIT_KEEP;
        for (int i = 0; i < moved; ++i) {
            nb->keys[i] = block->keys[SPLIT_KEEP + i];
            nb->slots[i] = block->slots[SPLIT_KEEP + i];
        }
        nb->count = static_cast<int16_t>(moved);
        block->count = SPLIT_KEEP;
        hash_block_keys(h, nb, 0);
        if (pos > SPLIT_KEEP) {
            block = nb;
            pos -= SPLIT_KEEP;
        }
    }
    if (pos < 1)
        pos = 1;
    if (pos > block->count + 1)
        pos = block->count + 1;
    for (int i = block->count; i >= pos; --i) {
        block->keys[i] = block->keys[i - 1];
        block->slots[i] = block->slots[i - 1];
    }
    block->keys[pos - 1] = k;
    block->slots[pos - 1] = slot;
    block->count = static_cast<int16_t>(block->count + 1);
    hash_block_keys(h, block, pos - 1);
}

void varindex_append(int32_t key, zvarindex** head, zvarindex** block, int pos, zvarslot slot)
{
    var_index_changed();
    int32_t k = key < 0 ? -key : key;
    zvarhash* chain = chain_hash(head);
    if (*block == nullptr) {
        zvarindex* b = block_alloc();
        if (*head == nullptr) {
            *head = b;
        } else {
            zvarindex* last = *head;
            while (last->next != nullptr)
                last = last->next;
            if (chain != nullptr && !chain->order.empty()) {
                if (chain->order.back() == last)
                    chain->order.push_back(b);
                else
                    chain->order.clear();
            }
            last->next = b;
        }
        *block = b;
        pos = 1;
    } else if ((*block)->count >= VARINDEX_ENTRIES || pos > VARINDEX_ENTRIES) {
        zvarindex* b = block_alloc();
        order_insert_after(chain, *block, b);
        b->next = (*block)->next;
        (*block)->next = b;
        *block = b;
        pos = 1;
    }
    if (pos < 1 || pos > (*block)->count + 1)
        pos = (*block)->count + 1;
    zvarhash* h = chain_hash(head);
    if (h != nullptr && pos <= (*block)->count)
        hash_remove(h, (*block)->keys[pos - 1]);
    (*block)->keys[pos - 1] = k;
    (*block)->slots[pos - 1] = slot;
    if (pos > (*block)->count)
        (*block)->count = static_cast<int16_t>(pos);
    if (h != nullptr)
        hash_put(h, *block, pos - 1);
}

void varindex_remove(zvarindex** head, zvarplace place)
{
    var_index_changed();
    zvarindex* b = place.block;
    if (b == nullptr || place.pos < 1 || place.pos > b->count)
        return;
    zvarhash* h = chain_hash(head);
    size_t order_at = 0;
    if (h != nullptr) {
        if (b->count == 1 && !h->order.empty())
            order_at = order_index(h, b);  // the block goes with its last entry
        uint32_t i = hash_get(h, b->keys[place.pos - 1]);
        if (i != HASH_NONE && h->blocks[i] == b)
            hash_remove(h, b->keys[place.pos - 1]);
    }
    for (int i = place.pos; i < b->count; ++i) {
        b->keys[i - 1] = b->keys[i];
        b->slots[i - 1] = b->slots[i];
    }
    b->count = static_cast<int16_t>(b->count - 1);
    if (b->count > 0) {
        hash_block_keys(h, b, place.pos - 1);
        return;
    }
    if (*head == b) {
        if (h != nullptr && !h->order.empty())
            h->order.erase(h->order.begin() + static_cast<std::ptrdiff_t>(order_at));
        hash_follow_head(b, b->next);
        *head = b->next;
    } else {
        zvarindex* prev = *head;
        while (prev != nullptr && prev->next != b)
            prev = prev->next;
        if (prev == nullptr) {
            // Not in this chain: leave it alone, and find absent keys by
            // the walk from now on.
            if (h != nullptr)
                h->order.clear();
            return;
        }
        if (h != nullptr && !h->order.empty())
            h->order.erase(h->order.begin() + static_cast<std::ptrdiff_t>(order_at));
        prev->next = b->next;
    }
    block_delete(b);
}

void varindex_hash_build(zvarindex* head)
{
    if (head == nullptr || head->hash != nullptr)
        return;
    uint32_t keys = 0;
    for (zvarindex* b = head; b != nullptr; b = b->next)
        keys += static_cast<uint32_t>(b->count);
    uint32_t cells = HASH_MIN_CELLS;
    while (cells < keys * 2)
        cells *= 2;
    zvarhash* h = hash_new(cells);
    // The first entry holding a key wins, as in a walk.
    bool ordered = true;
    for (zvarindex* b = head; b != nullptr; b = b->next) {
        for (int i = 0; i < b->count; ++i)
            if (hash_get(h, b->keys[i]) == HASH_NONE)
                hash_put(h, b, i);
        ordered = ordered && b->count > 0;
        h->order.push_back(b);
    }
    if (!ordered)
        h->order.clear();
    head->hash = h;
}

void varindex_hash_drop(zvarindex* head)
{
    var_index_changed();  // the caller rewrites keys next
    if (head == nullptr)
        return;
    hash_delete(head->hash);
    head->hash = nullptr;
}

bool varindex_hash_agrees(const zvarindex* head)
{
    if (head == nullptr || head->hash == nullptr)
        return true;
    const zvarhash* h = head->hash;
    uint32_t keys = 0;
    size_t at = 0;
    for (const zvarindex* b = head; b != nullptr; b = b->next, ++at) {
        if (b != head && b->hash != nullptr)
            return false;
        // The block order, when kept, is the chain's blocks, none empty.
        if (!h->order.empty() && (at >= h->order.size() || h->order[at] != b || b->count == 0))
            return false;
        for (int i = 0; i < b->count; ++i) {
            if (b->keys[i] == 0)
                continue;   // never entered: the walk finds it
            ++keys;
            uint32_t c = hash_get(h, b->keys[i]);
            if (c == HASH_NONE || h->blocks[c] != b || h->cells[c].pos != i + 1 ||
                h->cells[c].slot != b->slots[i])
                return false;
        }
    }
    if (!h->order.empty() && at != h->order.size())
        return false;
    return keys == h->count;
}

void varindex_define(zdoc_tag* doc, zvarindex** head, int32_t key, zvarslot* slot)
{
    zvarindex* block = nullptr;
    int pos = 0;
    varindex_search(key, *head, &block, &pos, slot);
    if (*slot != 0) {
        msgcode_set("UIVDEF");
        var_part_undefined_error(key);
        return;
    }
    var_slot_alloc(doc, slot);
    if (!msgcode_ok())
        return;
    varindex_insert(key, head, block, pos, *slot);
    var_slot_page_ensure(doc, *slot);
}

void varindex_free(zdoc_tag* doc, bool level_flag, zvarindex** head)
{
    zvarstore* vs = &doc->vars;
    int base = 0;
    if (level_flag && zstate != nullptr)
        base = zstate->levels[zstate->depth].amp_counter_entry;
    for (zvarindex* b = *head; b != nullptr;) {
        for (int i = 0; i < b->count; ++i) {
            zvarslot s = b->slots[i];
            if (level_flag && !(s > base && s <= VARSLOT_AMP_LAST))
                continue;
            value_release(vs, s, varname_part_kind(b->keys[i]));
            if (s > VARSLOT_TOP_LAST)
                free_stack_push(vs, s);
        }
        zvarindex* next = b->next;
        block_delete(b);
        b = next;
    }
    *head = nullptr;
}

zvarindex* varindex_copy(zdoc_tag* source, zvarindex* index, zdoc_tag* target, bool top_level)
{
    return chain_copy(source, index, target, top_level);
}

zvarindex* varindex_copy_to_doc(zdoc_tag* source, zdoc_tag* target, zvarindex* index)
{
    return chain_copy(source, index, target, false);
}

void var_slot_alloc(zdoc_tag* doc, zvarslot* slot)
{
    member_alloc(&doc->vars, slot);
}

void var_slot_free_push(zdoc_tag* doc, zvarslot slot)
{
    free_stack_push(&doc->vars, slot);
}

void var_slot_page_ensure(zdoc_tag* doc, zvarslot slot)
{
    page_ensure(&doc->vars, slot);
}

zvarcell var_slot_get(zdoc_tag* doc, zvarslot slot)
{
    zvarcell* cell = cell_of(&doc->vars, slot);
    zvarcell none{};
    none.raw = 0;
    return cell != nullptr ? *cell : none;
}

void var_slot_set(zdoc_tag* doc, zvarslot slot, zvarcell value)
{
    zvarcell* cell = cell_of(&doc->vars, slot);
    if (cell != nullptr)
        *cell = value;
}

zvarcell* var_slot_cell(zdoc_tag* doc, zvarslot slot)
{
    return cell_of(&doc->vars, slot);
}

void var_slot_get_string(zdoc_tag* doc, zvarslot slot, char* buffer, int* length)
{
    *length = 0;
    zvarcell* cell = cell_of(&doc->vars, slot);
    if (cell != nullptr && cell->ptr != nullptr) {
        int16_t n = 0;
        textblk_get(static_cast<const ztextstrblk_tag*>(cell->ptr), buffer, &n);
        *length = n;
    }
    buffer[*length] = '\0';
}

void var_slot_set_string(zdoc_tag* doc, zvarslot slot, const char* text, int length)
{
    zvarcell* cell = cell_of(&doc->vars, slot);
    if (cell == nullptr)
        return;
    auto* chain = static_cast<ztextstrblk_tag*>(cell->ptr);
    textblk_set(&chain, text, length);
    cell->ptr = chain;
}

void var_top_slot_compact(zdoc_tag* doc, zvarindex* index, uint16_t* counter, zvarcompact where)
{
    var_index_changed();
    zvarslot d = where.slot;
    zvarslot c = *counter;
    if (c != d) {
        zvarhash* h = index != nullptr ? index->hash : nullptr;
        for (zvarindex* b = index; b != nullptr; b = b->next)
            for (int i = 0; i < b->count; ++i)
                if (b->slots[i] == c) {
                    b->slots[i] = d;
                    if (h != nullptr)
                        hash_put(h, b, i);
                }
        zvarcell* from = cell_of(&doc->vars, c);
        zvarcell* to = cell_of(&doc->vars, d);
        if (from != nullptr && to != nullptr) {
            *to = *from;
            from->raw = 0;
        }
    }
    *counter = static_cast<uint16_t>(c - 1);
}

void mem_free_null(void** pointer)
{
    std::free(*pointer);
    *pointer = nullptr;
}

void var_slot_value_release(zdoc_tag* doc, zvarslot slot, int32_t kind)
{
    value_release(&doc->vars, slot, kind);
}
