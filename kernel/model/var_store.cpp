// Named-variable store: slot pages of 64 cells, the three slot counters, the
// free-slot stack of member slots, and index chains of at most 15 sorted keys
// per block with local 8/7 splits. Values owned by slots (text chains, member
// indexes) are released here; scoped names are var_access's business.

#include "kernel/model/var_store.h"

#include <cstdlib>
#include <cstring>

#include "kernel/runtime/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/model/varname.h"

namespace {

constexpr int SPLIT_KEEP = 8;  // entries a full block keeps when it splits

zvarindex* block_alloc()
{
    zvarindex* b = new zvarindex{};
    return b;
}

zvarcell* cell_of(zvarstore* vs, zvarslot slot)
{
    int page = slot / VARSLOT_PAGE_SLOTS;
    if (page < 1 || page > VARSLOT_PAGES || vs->pages[page] == nullptr)
        return nullptr;
    return &vs->pages[page][slot % VARSLOT_PAGE_SLOTS];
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
            delete b;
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

void varstore_init(zvarstore* vs)
{
    *vs = zvarstore{};
    vs->plain_counter = VARSLOT_TOP_FIRST - 1;
    vs->amp_counter = VARSLOT_AMP_FIRST - 1;
    vs->member_counter = VARSLOT_MEMBER_FIRST - 1;
}

void varstore_release(zvarstore* vs)
{
    for (zvarindex* b = vs->root; b != nullptr;) {
        for (int i = 0; i < b->count; ++i)
            value_release(vs, b->slots[i], varname_part_kind(b->keys[i]));
        zvarindex* next = b->next;
        delete b;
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
    zvarindex* b = head;
    while (b->next != nullptr && (b->count == 0 || b->keys[b->count - 1] < k))
        b = b->next;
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

void varindex_insert(int32_t key, zvarindex** head, zvarindex* block, int pos, zvarslot slot)
{
    int32_t k = key < 0 ? -key : key;
    if (block == nullptr) {
        block = block_alloc();
        block->next = *head;
        *head = block;
        pos = 1;
    }
    while (block->count >= VARINDEX_ENTRIES) {
        zvarindex* nb = block_alloc();
        nb->next = block->next;
        block->next = nb;
        int moved = VARINDEX_ENTRIES - SPLIT_KEEP;
        for (int i = 0; i < moved; ++i) {
            nb->keys[i] = block->keys[SPLIT_KEEP + i];
            nb->slots[i] = block->slots[SPLIT_KEEP + i];
        }
        nb->count = static_cast<int16_t>(moved);
        block->count = SPLIT_KEEP;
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
}

void varindex_append(int32_t key, zvarindex** head, zvarindex** block, int pos, zvarslot slot)
{
    int32_t k = key < 0 ? -key : key;
    if (*block == nullptr) {
        zvarindex* b = block_alloc();
        if (*head == nullptr) {
            *head = b;
        } else {
            zvarindex* last = *head;
            while (last->next != nullptr)
                last = last->next;
            last->next = b;
        }
        *block = b;
        pos = 1;
    } else if ((*block)->count >= VARINDEX_ENTRIES || pos > VARINDEX_ENTRIES) {
        zvarindex* b = block_alloc();
        b->next = (*block)->next;
        (*block)->next = b;
        *block = b;
        pos = 1;
    }
    if (pos < 1 || pos > (*block)->count + 1)
        pos = (*block)->count + 1;
    (*block)->keys[pos - 1] = k;
    (*block)->slots[pos - 1] = slot;
    if (pos > (*block)->count)
        (*block)->count = static_cast<int16_t>(pos);
}

void varindex_remove(zvarindex** head, zvarplace place)
{
    zvarindex* b = place.block;
    if (b == nullptr || place.pos < 1 || place.pos > b->count)
        return;
    for (int i = place.pos; i < b->count; ++i) {
        b->keys[i - 1] = b->keys[i];
        b->slots[i - 1] = b->slots[i];
    }
    b->count = static_cast<int16_t>(b->count - 1);
    if (b->count > 0)
        return;
    if (*head == b) {
        *head = b->next;
    } else {
        zvarindex* prev = *head;
        while (prev != nullptr && prev->next != b)
            prev = prev->next;
        if (prev == nullptr)
            return;  // not in this chain: leave it alone
        prev->next = b->next;
    }
    delete b;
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
        delete b;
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
    zvarslot d = where.slot;
    zvarslot c = *counter;
    if (c != d) {
        for (zvarindex* b = index; b != nullptr; b = b->next)
            for (int i = 0; i < b->count; ++i)
                if (b->slots[i] == c)
                    b->slots[i] = d;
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
