// Items and item lists: allocation of the record of each kind, deep copy and
// free (text chains duplicated, bridge patterns use-counted), the list and
// stream operations, and the pooled chain nodes with their item sequences.

#include "kernel/core/item.h"

#include <cstring>
#include <new>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/record_memory.h"

namespace {

// Item records come from the kernel's record pool (one free list per record
// size), so programs that make and drop items by the hundred thousand
// (glyphs, scans, offsets) never search the heap.
template <typename T>
zitem* alloc_zero()
{
    return record_new<T>();
}

// Copies the record member by member, so the result still shares the source's link, text chains
// and bridge pattern until item_copy separates them. The source must really be a T, as the cast is
// not checked.
template <typename T>
zitem* alloc_copy(const zitem* src)
{
    void* mem = record_memory_take(sizeof(T));
    return mem != nullptr ? new (mem) T(*static_cast<const T*>(src)) : nullptr;
}

// T must be the type the record was allocated as, because the pool keeps its free lists by record
// size.
template <typename T>
void record_release(zitem* item)
{
    record_delete(static_cast<T*>(item));
}

// This switch, copy_kind, delete_kind and item_record_size must pair each kind with the same
// record type; a new kind needs a case in all four. An unknown kind gives null.
zitem* alloc_kind(int kind)
{
    switch (kind) {
    case TNULL: return alloc_zero<zitem>();
    case TLINE: return alloc_zero<zlineitem>();
    case TSECTION: return alloc_zero<zsectitem>();
    case TPLOTTEXT: return alloc_zero<zplottext>();
    case TARROW: return alloc_zero<zarrowitem>();
    // The four dimension kinds share one record type and differ only in the kind field.
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER: return alloc_zero<zdimitem>();
    case TCONLINE: return alloc_zero<zconline>();
    case TMASK: return alloc_zero<zmaskitem>();
    case TBEZIER: return alloc_zero<zbezier>();
    case TIMAGE: return alloc_zero<zimageitem>();
    case TFILEWIN: return alloc_zero<zfilewinitem>();
    default: return nullptr;
    }
}

zitem* copy_kind(const zitem* src)
{
    switch (src->kind) {
    case TNULL: return alloc_copy<zitem>(src);
    case TLINE: return alloc_copy<zlineitem>(src);
    case TSECTION: return alloc_copy<zsectitem>(src);
    case TPLOTTEXT: return alloc_copy<zplottext>(src);
    case TARROW: return alloc_copy<zarrowitem>(src);
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER: return alloc_copy<zdimitem>(src);
    case TCONLINE: return alloc_copy<zconline>(src);
    case TMASK: return alloc_copy<zmaskitem>(src);
    case TBEZIER: return alloc_copy<zbezier>(src);
    case TIMAGE: return alloc_copy<zimageitem>(src);
    case TFILEWIN: return alloc_copy<zfilewinitem>(src);
    default: return nullptr;
    }
}

// The record type is read from the item's kind, so a kind must not be changed to one with another
// record after allocation.
void delete_kind(zitem* item)
{
    switch (item->kind) {
    case TNULL: record_release<zitem>(item); break;
    case TLINE: record_release<zlineitem>(item); break;
    case TSECTION: record_release<zsectitem>(item); break;
    case TPLOTTEXT: record_release<zplottext>(item); break;
    case TARROW: record_release<zarrowitem>(item); break;
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER: record_release<zdimitem>(item); break;
    case TCONLINE: record_release<zconline>(item); break;
    case TMASK: record_release<zmaskitem>(item); break;
    case TBEZIER: record_release<zbezier>(item); break;
    case TIMAGE: record_release<zimageitem>(item); break;
    case TFILEWIN: record_release<zfilewinitem>(item); break;
    default: delete item; break;
    }
}

}  // namespace

// Size in bytes of the record that alloc_kind makes for the kind; 0 for a kind it does not know.
int item_record_size(int kind)
{
    switch (kind) {
    case TNULL: return sizeof(zitem);
    case TLINE: return sizeof(zlineitem);
    case TSECTION: return sizeof(zsectitem);
    case TPLOTTEXT: return sizeof(zplottext);
    case TARROW: return sizeof(zarrowitem);
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER: return sizeof(zdimitem);
    case TCONLINE: return sizeof(zconline);
    case TMASK: return sizeof(zmaskitem);
    case TBEZIER: return sizeof(zbezier);
    case TIMAGE: return sizeof(zimageitem);
    case TFILEWIN: return sizeof(zfilewinitem);
    default: return 0;
    }
}

// Every record is value-initialised, so the fields the callers rely on
// (and all others) start cleared.
zitem* item_new(zitem** out, zitemtype kind)
{
    zitem* item = alloc_kind(kind);
    if (item != nullptr)
        item->kind = kind;
    // Written on failure too, as null, so a caller may test either the result or *out; out itself
    // may be null.
    if (out != nullptr)
        *out = item;
    return item;
}

// Makes the null item that closes a section or a stream; itemlist_count_top shows how these pair
// up.
zitem* item_new_end()
{
    zitem* item = nullptr;
    item_new(&item, TNULL);
    return item;
}

zitem* item_new_section()
{
    zitem* item = nullptr;
    item_new(&item, TSECTION);
    if (item == nullptr)
        return nullptr;
    zsectitem* s = item_as_section(item);
    // A cleared extent would be a box at the origin. The empty box has its low bounds above its
    // high bounds, so growing it by minimum and maximum takes the first point as it is.
    s->extent = zsize_tag{extent_empty_lo, extent_empty_hi, extent_empty_lo, extent_empty_hi};
    // The name is blank-padded over its whole width and has no closing NUL.
    std::memset(s->name, ' ', sizeof s->name);
    return item;
}

// Starts as null and is called by picture_item_new without a test, so it must be set before
// picture items are made.
void (*item_error_note)(int32_t letter, const char* text) = nullptr;

// When no record can be had, the error code is reported through item_error_note with an empty
// text, and both the result and *out are null.
zitem* picture_item_new(zitem** out, int32_t error_code)
{
    zitem* item = item_new(out, TIMAGE);
    if (item == nullptr)
        item_error_note(error_code, "");
    return item;
}

// Gives an item that can be freed independently of its source: the record is copied first, then
// whatever item_free would release is duplicated or counted once more. The copy belongs to no
// list.
zitem* item_copy(const zitem* item)
{
    if (item == nullptr)
        return nullptr;
    // A null item is made afresh, so none of the source's other fields are carried over.
    if (item->kind == TNULL) {
        zitem* n = nullptr;
        return item_new(&n, TNULL);
    }
    zitem* copy = copy_kind(item);
    if (copy == nullptr)
        return nullptr;
    // The copied link still points to the source's successor; left in place, it would tie the copy
    // to the source's list.
    copy->link = nullptr;
    switch (copy->kind) {
    case TLINE:
        if (item_as_line(copy)->bridges != nullptr)
            bridge_pattern_ref(item_as_line(copy)->bridges);
        break;
    case TPLOTTEXT: {
        // Up to here both records point to the same chains, and freeing one item would take the
        // text from the other.
        zplottext* t = item_as_text(copy);
        t->text = textblk_copy(t->text);
        t->text2 = textblk_copy(t->text2);
        t->text3 = textblk_copy(t->text3);
        break;
    }
    case TIMAGE:
        item_as_image(copy)->text = textblk_copy(item_as_image(copy)->text);
        break;
    case TFILEWIN:
        item_as_filewin(copy)->name = textblk_copy(item_as_filewin(copy)->name);
        break;
    default:
        break;
    }
    return copy;
}

// Releases what the item owns, then its record, and clears the caller's pointer. The link is not
// followed and no list is mended, so the item must be unlinked, or its successor remembered,
// beforehand.
void item_free(zitem** pitem)
{
    zitem* item = *pitem;
    if (item == nullptr)
        return;
    switch (item->kind) {
    case TLINE: {
        zlineitem* l = item_as_line(item);
        if (l->bridges != nullptr)
            bridge_pattern_unref(l->bridges);
        l->bridges = nullptr;
        break;
    }
    case TPLOTTEXT: {
        zplottext* t = item_as_text(item);
        textblk_free(&t->text);
        textblk_free(&t->text2);
        textblk_free(&t->text3);
        break;
    }
    case TIMAGE:
        textblk_free(&item_as_image(item)->text);
        break;
    case TFILEWIN:
        textblk_free(&item_as_filewin(item)->name);
        break;
    default:
        break;
    }
    // Comes last because the owned parts are reached through the record, and its kind is still
    // needed to pick the record type.
    delete_kind(item);
    *pitem = nullptr;
}

int16_t item_line_number(const zitem* item)
{
    return item->kind == TNULL ? 0 : item->line;
}

// Turns a number from 1 up into a type code; for a smaller number, or a code that would not fit 16
// bits, the type stays as it was.
void item_type_from_number(int n, zitem* item)
{
    if (n < 1)
        return;
    bool texty = item->kind == TPLOTTEXT || item_is_dimension(item);
    if (texty && item->type >= 41 && item->type <= 79) {
        // Types 41 to 79 of texts and dimensions each get a block of a thousand codes from 2000
        // up: type 41 with n = 5 gives 41000 + 5 - 39000 = 2005. Type 71 reaches 32767 at n = 767,
        // and from type 72 on no number fits.
        long v = static_cast<long>(item->type) * 1000 + n - 39000;
        if (v <= 32767)
            item->type = static_cast<int16_t>(v);
        return;
    }
    // Other items share one block above 1000: n = 5 gives 1005, and 31767 is the largest n that
    // fits.
    long v = 1000L + n;
    if (v > 32767)
        return;  // would not fit the 16-bit type code
    item->type = static_cast<int16_t>(v);
}

// ---- Item lists ----

zitem* itemlist_append(zitem** head, zitem* item)
{
    if (item == nullptr)
        return nullptr;
    // Only this one item is added. Anything linked behind it is cut off here, so a chain has to go
    // through itemlist_concat.
    item->link = nullptr;
    zitem** link = head;
    while (*link != nullptr)
        link = &(*link)->link;
    *link = item;
    return item;
}

// The links stay as they are; the vector is a snapshot that later changes to the list do not
// reach.
std::vector<zitem*> itemlist_to_vector(zitem* list)
{
    std::vector<zitem*> v;
    for (zitem* it = list; it != nullptr; it = it->link)
        v.push_back(it);
    return v;
}

std::vector<zitem*> itemlist_unlink_to_vector(zitem* list)
{
    std::vector<zitem*> v;
    while (list != nullptr) {
        // The successor must be read before the link is cut. Afterwards each item stands alone,
        // and the caller's old head leads to the first item only.
        zitem* next = list->link;
        list->link = nullptr;
        v.push_back(list);
        list = next;
    }
    return v;
}

// Overwrites every link by the order of the vector. The pointers must be non-null and distinct:
// with a, b, a the last step clears a's link again, and b drops out of the list.
zitem* itemlist_from_vector(const std::vector<zitem*>& items)
{
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->link = i + 1 < items.size() ? items[i + 1] : nullptr;
    return items.empty() ? nullptr : items[0];
}

void itemlist_append_tail(zitem* item, zitem** head, zitem** tail)
{
    if (item == nullptr)
        return;
    item->link = nullptr;
    // With both pointers set the append needs no walk, but *tail must then be the true last item,
    // or what follows it is lost. A null *tail on a filled list is made good by walking from the
    // head.
    if (*head == nullptr || *tail == nullptr) {
        if (*head == nullptr)
            *head = item;
        else
            itemlist_append(head, item);
    } else {
        (*tail)->link = item;
    }
    *tail = item;
}

// Unlike itemlist_append_tail, this keeps the chain's own links, so the tail has to move on to the
// last item of the chain.
void itemlist_join_tail(zitem* chain, zitem** head, zitem** tail)
{
    if (chain == nullptr)
        return;
    if (*head == nullptr)
        *head = chain;
    else if (*tail != nullptr)
        (*tail)->link = chain;
    else
        itemlist_concat(chain, head);
    zitem* last = chain;
    while (last->link != nullptr)
        last = last->link;
    *tail = last;
}

// The chain comes first and the list second. An empty list becomes the chain, and a null chain
// changes nothing; a chain that is already part of the list would close it into a ring.
void itemlist_concat(zitem* chain, zitem** head)
{
    zitem** link = head;
    while (*link != nullptr)
        link = &(*link)->link;
    *link = chain;
}

// Returns the former head, not the item pushed; that is null when the list was empty.
zitem* itemlist_push(zitem** head, zitem* item)
{
    zitem* old = *head;
    item->link = old;
    *head = item;
    return old;
}

// Gives null for an empty list.
void itemlist_tail(zitem* list, zitem** last)
{
    zitem* it = list;
    while (it != nullptr && it->link != nullptr)
        it = it->link;
    *last = it;
}

// Counts each record of the chain, with section items, their contents and null items;
// itemlist_count_top counts the top level only.
int itemlist_count(const zitem* list)
{
    int n = 0;
    for (; list != nullptr; list = list->link)
        ++n;
    return n;
}

// A sub-section counts once (its section item); the stream's own closing
// null item ends the count.
int itemlist_count_top(const zitem* stream)
{
    // Level 1 is the stream itself. For line, section, line, null, line, null the count is 3: the
    // first line, the section and the line after it; the last null brings the level to 0 and ends
    // the walk.
    int level = 1;
    int count = 0;
    for (const zitem* it = stream; it != nullptr && level > 0; it = it->link) {
        // Tested before the level changes, so that a section item counts at the level it stands
        // in.
        if (it->kind != TNULL && level == 1)
            ++count;
        if (it->kind == TSECTION)
            ++level;
        else if (it->kind == TNULL)
            --level;
    }
    return count;
}

// Compares addresses, not contents.
bool itemlist_contains(const zitem* item, const zitem* list)
{
    for (; list != nullptr; list = list->link)
        if (list == item)
            return true;
    return false;
}

// Lines inside sections are found too, as their items lie in the same chain.
bool itemlist_has_line(const zitem* list)
{
    for (; list != nullptr; list = list->link)
        if (list->kind == TLINE)
            return true;
    return false;
}

// Null means either that the node is the head or that it is not in the list; a caller who must
// tell these apart compares with the head first, as itemlist_unlink does.
zitem* list_find_prev(zitem* head, const zitem* node)
{
    if (node == nullptr || head == node)
        return nullptr;
    for (zitem* p = head; p != nullptr; p = p->link) {
        if (p->link == node)
            return p;
    }
    return nullptr;
}

// Returns the new head when the first item was taken out, otherwise the item before the gap. Null
// may therefore also mean that the only item was removed. The item must not be null.
zitem* itemlist_unlink(zitem* item, zitem** head)
{
    if (*head == item) {
        *head = item->link;
        item->link = nullptr;
        return *head;
    }
    zitem* prev = list_find_prev(*head, item);
    if (prev == nullptr)
        return nullptr;  // not a member: nothing changes
    prev->link = item->link;
    item->link = nullptr;
    return prev;
}

// *item becomes null when it was freed and keeps its value when it was no member. Do not pass the
// list's own head variable as item: unlinking moves it to the next item, which would then be
// freed; itemlist_free_first serves that case.
void itemlist_delete(zitem** head, zitem** item)
{
    if (*item == nullptr)
        return;
    if (*head != *item && !itemlist_contains(*item, *head))
        return;  // only members are freed
    itemlist_unlink(*item, head);
    item_free(item);
}

zitem* itemlist_copy(const zitem* list)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (; list != nullptr; list = list->link) {
        zitem* c = item_copy(list);
        // An item that could not be copied is left out, and the copy goes on with the next one.
        if (c != nullptr)
            itemlist_append_tail(c, &head, &tail);
    }
    return head;
}

zitem* itemlist_copy_type(int16_t type, const zitem* list)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    for (; list != nullptr; list = list->link) {
        // Section and null items are left out whatever their type, so matching items from inside
        // sections end up in one flat list.
        if (list->kind == TNULL || list->kind == TSECTION || list->type != type)
            continue;
        zitem* c = item_copy(list);
        if (c != nullptr)
            itemlist_append_tail(c, &head, &tail);
    }
    return head;
}

zitem* itemlist_extract_type(int16_t type, zitem** head)
{
    zitem* out = nullptr;
    zitem* tail = nullptr;
    // link is the address of the pointer that leads to the current item, so removing the first
    // item needs no case of its own. After a removal it stays put, because it already leads to the
    // next item.
    zitem** link = head;
    while (*link != nullptr) {
        zitem* it = *link;
        if (item_is_curve(it) && it->type == type) {
            *link = it->link;
            // Clears the item's link, so the source list must have been closed over the gap before
            // this call.
            itemlist_append_tail(it, &out, &tail);
        } else {
            link = &it->link;
        }
    }
    return out;
}

// Unlinks and frees every item the predicate picks; returns how many.
template <typename Pred>
static int list_drop_if(zitem** head, Pred pred)
{
    int n = 0;
    zitem** link = head;
    while (*link != nullptr) {
        zitem* it = *link;
        if (pred(it)) {
            *link = it->link;
            // Clears only the local pointer; the list was already mended by the line above.
            item_free(&it);
            ++n;
        } else {
            link = &it->link;
        }
    }
    return n;
}

void itemlist_delete_type(int16_t type, zitem** head)
{
    // Items that item_is_curve rejects stay, even with the same type.
    list_drop_if(head, [type](zitem* it) { return item_is_curve(it) && it->type == type; });
}

void itemlist_drop_untyped(bool also_no_pointage, zitem** head)
{
    list_drop_if(head, [also_no_pointage](zitem* it) {
        // Sections and null items stay whatever their type: they work in pairs, and dropping one
        // alone would upset the nesting.
        if (it->kind == TNULL || it->kind == TSECTION)
            return false;
        return it->type == 0 || (also_no_pointage && it->pointage == 0);
    });
}

void itemlist_drop_last(zitem** head)
{
    zitem** link = head;
    if (*link == nullptr)
        return;
    while ((*link)->link != nullptr)
        link = &(*link)->link;
    // link is the address of the pointer to the last item, so the null that item_free writes there
    // also ends the list, or empties the head for a single item.
    item_free(link);
}

void itemlist_free_first(zitem** head)
{
    zitem* first = *head;
    if (first == nullptr)
        return;
    *head = first->link;
    item_free(&first);
}

void itemlist_free(zitem** head)
{
    zitem* it = *head;
    while (it != nullptr) {
        // Read before the item is freed, since the link goes with the record.
        zitem* next = it->link;
        item_free(&it);
        it = next;
    }
    *head = nullptr;
}

// Writes to every record in the chain, section and null items included, as the two fills below do.
void itemlist_fill_pointage(zitem* list, int16_t value)
{
    for (; list != nullptr; list = list->link)
        list->pointage = value;
}

void itemlist_fill_type(zitem* list, int16_t value)
{
    for (; list != nullptr; list = list->link)
        list->type = value;
}

// The pointage comes before the type in the arguments. The subtype is reset as well, which
// itemlist_fill_type does not do.
void itemlist_fill_type_pointage(zitem* list, int16_t pointage, int16_t type)
{
    for (; list != nullptr; list = list->link) {
        list->type = type;
        list->pointage = pointage;
        list->subtype = 0;
    }
}

// Turns the list a, b into section, a, b, null, which itemlist_count_top counts as one item. An
// empty list becomes a section directly followed by its closing null.
void itemlist_wrap_group(zitem** head)
{
    zitem* close = nullptr;
    item_new(&close, TNULL);
    itemlist_append(head, close);
    zitem* sect = item_new_section();
    zsectitem* s = item_as_section(sect);
    s->name[0] = 'G';
    s->sclass = 1000;
    sect->link = *head;
    *head = sect;
}

void int_put(int32_t value, int32_t* out)
{
    *out = value;
}

// Gives a zeroed point that the caller owns, or null instead of an exception when memory runs out.
zcoord_tag* mem_new8(zcoord_tag** out)
{
    *out = new (std::nothrow) zcoord_tag();
    return *out;
}

// ---- Chain nodes and item sequences ----

namespace {
// Nodes given back are kept here for reuse and do not return to the heap.
zchainnode* chainnode_free_list = nullptr;
}

zchainnode* chainnode_alloc(zchainnode** out)
{
    zchainnode* node = chainnode_free_list;
    if (node != nullptr)
        chainnode_free_list = node->next;
    else
        node = new zchainnode();
    node->word1 = 0;
    node->word2 = 0;
    // The next of a recycled node still leads into the free list; left there, freeing this node's
    // list would run on into free nodes.
    node->next = nullptr;
    node->in_use = 1;
    node->items = nullptr;
    *out = node;
    return node;
}

// Puts the nodes on the free list but does not free their items, so the caller must have taken
// over or freed those before.
void chainnode_list_free(zchainnode** head)
{
    zchainnode* n = *head;
    while (n != nullptr) {
        // Must be read first, because next is reused below to link the node into the free list.
        zchainnode* next = n->next;
        n->in_use = 0;
        n->next = chainnode_free_list;
        chainnode_free_list = n;
        n = next;
    }
    *head = nullptr;
}

static zitem* itemseq_last(const zchainnode* node)
{
    // A hint must be an item of this node's own sequence; the walk to the end then starts there
    // instead of at the first item.
    zitem* it = node->hint != nullptr ? node->hint : node->items;
    while (it != nullptr && it->link != nullptr)
        it = it->link;
    return it;
}

// Links the item (or chain) behind the last item; returns the previous last
// item, or the first appended item when the sequence was empty.
static zitem* itemseq_link(zchainnode* node, zitem* first)
{
    zitem* last = itemseq_last(node);
    if (last == nullptr) {
        node->items = first;
        return first;
    }
    last->link = first;
    return last;
}

void itemseq_append_null(zchainnode* node)
{
    zitem* n = nullptr;
    item_new(&n, TNULL);
    itemseq_link(node, n);
}

// Cuts the item off from whatever followed it, whereas itemseq_append_chain keeps the links. The
// result is that of itemseq_link: the item before it, or the item itself in an empty sequence.
zitem* itemseq_append_item(zchainnode* node, zitem* item)
{
    item->link = nullptr;
    return itemseq_link(node, item);
}

void itemseq_append_chain(zchainnode* node, zitem* chain)
{
    if (chain != nullptr)
        itemseq_link(node, chain);
}

// Copies the body field by field into a new item, so the body stays with the caller and its link
// is not taken over. Returns the new item, not the one before it as itemseq_append_item does.
zitem* itemseq_append_line(zchainnode* node, const zlineitem* body)
{
    zitem* item = nullptr;
    item_new(&item, TLINE);
    zlineitem* l = item_as_line(item);
    l->line = body->line;
    l->type = body->type;
    l->pointage = body->pointage;
    l->subtype = body->subtype;
    l->relayout = body->relayout;
    l->bridges = body->bridges;  // taken over unchanged (callers pass none)
    l->seg = body->seg;
    itemseq_link(node, item);
    return item;
}

// Appends only the section item; its closing null is a separate call of itemseq_append_null.
// name10 must hold section_name_len readable characters, padded with blanks, since a NUL does not
// end the copy.
zitem* itemseq_append_include(zchainnode* node, const char* name10)
{
    zitem* item = item_new_section();
    std::memcpy(item_as_section(item)->name, name10, section_name_len);
    itemseq_link(node, item);
    return item;
}
