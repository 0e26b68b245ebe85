// Items and item lists: the item record of every kind, the life cycle of one
// item (new, copy, free), item lists and item streams (flat forms of nested
// sections), and the pooled chain nodes with their item sequences.
// Every section owns its items; everything that moves geometry passes plain item lists.
#pragma once

#include <cstdint>
#include <vector>

#include "KVDLib/kvdlib_items.h"
#include "kernel/core/geom_types.h"
#include "kernel/core/textchain.h"

// Typed views of an item of a known kind.
inline zlineitem* item_as_line(zitem* it) { return static_cast<zlineitem*>(it); }
inline const zlineitem* item_as_line(const zitem* it) { return static_cast<const zlineitem*>(it); }
inline zsectitem* item_as_section(zitem* it) { return static_cast<zsectitem*>(it); }
inline const zsectitem* item_as_section(const zitem* it) { return static_cast<const zsectitem*>(it); }
inline zplottext* item_as_text(zitem* it) { return static_cast<zplottext*>(it); }
inline const zplottext* item_as_text(const zitem* it) { return static_cast<const zplottext*>(it); }
inline zarrowitem* item_as_arrow(zitem* it) { return static_cast<zarrowitem*>(it); }
inline const zarrowitem* item_as_arrow(const zitem* it) { return static_cast<const zarrowitem*>(it); }
inline zdimitem* item_as_dim(zitem* it) { return static_cast<zdimitem*>(it); }
inline const zdimitem* item_as_dim(const zitem* it) { return static_cast<const zdimitem*>(it); }
inline zconline* item_as_conline(zitem* it) { return static_cast<zconline*>(it); }
inline const zconline* item_as_conline(const zitem* it) { return static_cast<const zconline*>(it); }
inline zmaskitem* item_as_mask(zitem* it) { return static_cast<zmaskitem*>(it); }
inline const zmaskitem* item_as_mask(const zitem* it) { return static_cast<const zmaskitem*>(it); }
inline zbezier* item_as_bezier(zitem* it) { return static_cast<zbezier*>(it); }
inline const zbezier* item_as_bezier(const zitem* it) { return static_cast<const zbezier*>(it); }
inline zimageitem* item_as_image(zitem* it) { return static_cast<zimageitem*>(it); }
inline const zimageitem* item_as_image(const zitem* it) { return static_cast<const zimageitem*>(it); }
inline zfilewinitem* item_as_filewin(zitem* it) { return static_cast<zfilewinitem*>(it); }
inline const zfilewinitem* item_as_filewin(const zitem* it) { return static_cast<const zfilewinitem*>(it); }
inline bool item_is_dimension(const zitem* it) { return it->kind >= TDISTANCE && it->kind <= TDIAMETER; }
// A line/arc or bezier item (the two curve kinds).
inline bool item_is_curve(const zitem* it) { return it->kind == TLINE || it->kind == TBEZIER; }

// Size in bytes of the record of a kind (0 for a kind outside 0..13).
int item_record_size(int kind);

// ---- Single items ----

// Allocates the record of the kind (0..13), stores it through `out` and returns it:
// link null, kind set, and the per-kind fields the callers rely on cleared
// (a picture's whole body is zero). A kind outside 0..13 gives null.
zitem* item_new(zitem** out, zitemtype kind);
// A new section item: line 0, class 0, empty extent, ten-blank name, not an
// include, stroke 0, stroke width 0; the placement is left for the caller.
zitem* item_new_section();
// A new end-of-section item (kind TNULL), the close of a section in a stream.
zitem* item_new_end();
// A picture item (whole body zero); when none results the error code goes to
// the export writers' error set (through item_error_note) and null is returned.
zitem* picture_item_new(zitem** out, int32_t error_code);
// Records a failed item allocation in the error set of the export writers,
// which the PostScript import and the exports read back as their message code.
// Filled by kernel/exchange (exchange_hooks_install, from kernel_hooks_install).
extern void (*item_error_note)(int32_t letter, const char* text);
// A deep copy: link cleared, text chains duplicated, the bridge pattern's use raised.
zitem* item_copy(const zitem* item);
// Frees what the item owns, then the record; the pointer is cleared.
void item_free(zitem** item);
int16_t item_line_number(const zitem* item);
// n below 1 leaves the item alone; otherwise type = 1000 + n, except a text or
// dimension of type 41..79 which gets type*1000 + n - 39000 unless above 32767.
void item_type_from_number(int n, zitem* item);

// ---- Item lists (the head is passed by pointer where the list changes) ----

zitem* itemlist_append(zitem** head, zitem* item);
void itemlist_append_tail(zitem* item, zitem** head, zitem** tail);
// The items of a list in order, and a list linked again in the order of a
// vector (the head, null for an empty vector).
std::vector<zitem*> itemlist_to_vector(zitem* list);
zitem* itemlist_from_vector(const std::vector<zitem*>& items);
// The items of a list in order, each taken off the list (its link cleared).
std::vector<zitem*> itemlist_unlink_to_vector(zitem* list);
void itemlist_join_tail(zitem* chain, zitem** head, zitem** tail);
void itemlist_concat(zitem* chain, zitem** head);
zitem* itemlist_push(zitem** head, zitem* item);
void itemlist_tail(zitem* list, zitem** last);
int itemlist_count(const zitem* list);
int itemlist_count_top(const zitem* stream);
bool itemlist_contains(const zitem* item, const zitem* list);
bool itemlist_has_line(const zitem* list);
// The member whose link is node: null when node is the head or a null node,
// the list is empty or node is not in it.
zitem* list_find_prev(zitem* head, const zitem* node);
// Takes a member out without freeing it; returns the new head when it was
// first, else its predecessor.
zitem* itemlist_unlink(zitem* item, zitem** head);
void itemlist_delete(zitem** head, zitem** item);
zitem* itemlist_copy(const zitem* list);
// Copies of the items of the type code. A section item's class sits where
// other kinds keep their type code, so section and null items are never
// taken for items of a type (here and in itemlist_drop_untyped).
zitem* itemlist_copy_type(int16_t type, const zitem* list);
zitem* itemlist_extract_type(int16_t type, zitem** head);
void itemlist_delete_type(int16_t type, zitem** head);
void itemlist_drop_untyped(bool also_no_pointage, zitem** head);
void itemlist_drop_last(zitem** head);
void itemlist_free_first(zitem** head);
void itemlist_free(zitem** head);
void itemlist_fill_pointage(zitem* list, int16_t value);
void itemlist_fill_type(zitem* list, int16_t value);
void itemlist_fill_type_pointage(zitem* list, int16_t pointage, int16_t type);
// Turns the list into a one-level group stream: section "G" (class 1000) in
// front, a null item at the end.
void itemlist_wrap_group(zitem** head);
void int_put(int32_t value, int32_t* out);
zcoord_tag* mem_new8(zcoord_tag** out);

// ---- Chain nodes and item sequences ----

struct zchainnode {
    int32_t word1;        // cleared at allocation
    int16_t step;         // step code of a processed-scan pipeline step
    zchainnode* next;
    int32_t word2;        // cleared at allocation
    zitem* hint;          // item from which the search for the last item starts (null: head)
    int32_t started;      // pipeline step: 0 until its stage has started (BURN: its first user rule type)
    int32_t in_use;       // 1 while allocated; in a pipeline step: take input from the next step
    zitem* items;         // head of the node's item sequence
    void* stage;          // further per-step data of the pipeline that owns the node
    int32_t count;
    int32_t flags;
};

// Takes a node from the process-wide free list (else allocates one).
zchainnode* chainnode_alloc(zchainnode** out);
// Puts every node of a `next` chain back on the free list; item lists are not freed.
void chainnode_list_free(zchainnode** head);
void itemseq_append_null(zchainnode* node);
zitem* itemseq_append_item(zchainnode* node, zitem* item);
void itemseq_append_chain(zchainnode* node, zitem* chain);
// A new line/arc item whose body (line to the end of seg) is copied from `body`.
zitem* itemseq_append_line(zchainnode* node, const zlineitem* body);
zitem* itemseq_append_include(zchainnode* node, const char* name10);
