// Loops and loop lists: the `zloop` record that the whole system uses for one
// closed or open outline (its item chain, an optional item tree over the same
// items, kind, group and order), the operations on loop lists, and the work
// records of the loop builder (chain ends, half-chains, loop candidates,
// chain pieces, path candidates) with their pools.
#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

struct zitem;
struct zitemtree;
struct zpathcand;

// Loop kinds.
constexpr uint16_t LOOP_CCW = 1;     // counter-clockwise: an outer outline
constexpr uint16_t LOOP_CW = 2;      // clockwise: a hole
constexpr uint16_t LOOP_OPEN = 3;    // not closed
constexpr int16_t LOOP_GROUP_START = 1000;   // ordinary start value of a group code

// One outline. A new record is entirely zero. When `tree` is set it holds
// the same item objects as `items`: freeing the tree frees the chain.
struct zloop {
    zloop* link;          // carried unchanged when nesting copies a record
    char name[10];        // blank-padded loop name
    zitem* items;         // the item chain in walking order; owned
    zitemtree* tree;      // an item tree over the same items, or null; owned
    uint16_t kind;        // LOOP_CCW, LOOP_CW, LOOP_OPEN; 0 until a builder step sets it
    int16_t group;        // 0 none; above 999 starts a group; 1..999 continues the one before
    int32_t order;        // ordering value written by nesting and orientation
    int16_t stroke;       // 10 for the loops of a real group, else 0
    zloop* next;
};

struct zhalfchain;

// A point where chain ends meet (ends within 0.005 in x and y share one).
struct zchainend {
    zcoord_tag point;
    zhalfchain* halves;   // half-chains leaving here, through next_at_end
    int16_t count;        // chain ends ever attached here
    int16_t component;    // connected set of chains, 0 until numbered
    zchainend* next;
};

// One direction of one chain between two chain ends.
struct zhalfchain {
    zhalfchain* twin;          // the opposite direction
    zitem* items;              // the items in this direction; null: the twin's, reversed
    zhalfchain* next;          // list of all half-chains, or of one candidate's walk
    zchainend* end;            // the chain end it leaves from
    zhalfchain* next_at_end;   // next half-chain leaving the same chain end
};

// A loop candidate found by the builder's walk.
struct zloopcand {
    zhalfchain* halves;   // in walking order, through next
    zchainend* stop;      // where an open piece stops; null when closed
    zloopcand* holes;     // closed candidates inside this one
    zhalfchain* pieces;   // open pieces inside this one not spliced into it
    zitem* items;         // copies of the half-chains' items, built when examined
    zitemtree* tree;      // item tree over items
    int16_t kind;         // 1 counter-clockwise, 2 clockwise (orienting modes only)
    double area;          // signed area of items when kind was set
    zloopcand* next;
};

// A piece of a chain with its end points.
struct zchainpiece {
    zitem* items;
    zcoord_tag start;     // start of the first item
    zcoord_tag end;       // end of the last item
    zchainpiece* next;
};

// ---- Loop records and lists ("list" is the address of a list head)

// A zero record from the pool, stored through out and returned.
zloop* loop_new(zloop** out);
// Links the loop at the tail (its next is left as it is); returns the loop.
zloop* looplist_append(zloop* loop, zloop** list);
// Appends a whole list at the tail, then writes the count of the result.
void looplist_append_list(zloop* more, zloop** list, int16_t* count);
int looplist_count(const zloop* first);
// Unlinks a loop that is in the list and clears its next; contents untouched.
void looplist_unlink(zloop* loop, zloop** list);
// Unlinks the loop and pushes the record; its items and tree stay alive.
void looplist_remove(zloop* loop, zloop** list);
// Frees the tree with its items when set, else the item chain; pushes the
// record and clears the pointer.
void loop_free(zloop** loop);
// Pushes the record without freeing its contents; clears the pointer.
void loop_release(zloop** loop);
// Takes the item chain out of the loop (its tree's nodes freed, not its
// items); the record stays.
zitem* loop_take_items(zloop* loop);
void looplist_free(zloop** list);
void looplist_release(zloop** list);
// Frees each tree's nodes (not its items), then the item chain; pushes the records.
void looplist_free_nodes(zloop** list);
// A fresh list of loops, one per loop of the list in order, each holding a
// copy of that loop's item chain and its kind (no tree, name or order).
zloop* itemchain_list_copy(const zloop* loops);
// Frees every loop whose summed item length is not above 0.01; the others keep their order.
void looplist_drop_short(zloop** list);
// The loop of greatest width plus height (tree box when set, else the items'
// box); the first of equal ones; null when every box has zero size.
zloop* looplist_largest(zloop* first);
// All item chains concatenated in list order; trees lose their nodes (not
// their items) and every record is pushed.
zitem* looplist_take_items(zloop* first);
// The same for loops without trees; the chain goes to *out.
void looplist_take_chains(zloop* first, zitem** out);
// A deep copy of all chains in list order; the loops are untouched.
zitem* looplist_copy_items(const zloop* first);
// Mode 1 first frees the chain's items of pointage 32767. A chain left
// non-empty becomes a new loop at the tail of the list (group 0 in mode 1,
// 1000 otherwise) and the count grows by one.
void loop_from_chain(zitem* chain, int mode, zloop** list, int16_t* count);

// ---- Work records of the loop builder

zchainend* chainend_new();
zhalfchain* halfchain_new();
zchainpiece* chainpiece_new();
// A candidate for the half-chains (stop null when closed), appended at the
// tail of the list; its kind is left for the caller to write.
zloopcand* loopcand_new(zhalfchain* halves, zchainend* stop, zloopcand** list);
void halfchain_release(zhalfchain** half);
// Frees every half-chain's items and pushes the records; clears the head.
void halfchain_list_free(zhalfchain** list);
void halfchain_list_release(zhalfchain** list);
void chainend_release(zchainend** end);
void chainend_list_release(zchainend** list);
// Frees the items of each candidate's half-chains, pushes them and the candidate.
void loopcand_list_free(zloopcand** list);
void chainpiece_release(zchainpiece** piece);
void pathcand_list_release(zpathcand** list);

// Cuts the list into loop records (appended to *out in order): a new loop
// begins after every item whose end returns to the start of the current
// loop (within 0.005). The items move into the loops; the list is consumed.
void chain_split_loops(zitem* list, zloop** out);

// Records waiting on the pools (tests and diagnostics).
int loop_pool_count();
