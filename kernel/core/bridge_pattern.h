// Bridge patterns: the gaps (bridges and nicks) on a cutting rule. Equal
// patterns are interned once in a process-wide hash of use-counted records;
// code that reads or changes a pattern expands it into a caller-owned work
// record, works there, and interns the result again.
#pragma once

#include <cstdint>

struct zitem;

constexpr int bridge_max = 300;   // bridges of one line (after a join)
constexpr int nick_max = 120;     // nicks of one line
constexpr int bridge_hash_buckets = 65536;  // chains stay short with 100,000 patterns

// Caller-owned expanded form of a line's bridge pattern.
struct zbridgework {
    int16_t kind;        // 0 none, 1 even, 2 first offset, 3 explicit positions, 4 tangent polygon
    int16_t side;        // notch shape: below 30 side*10 + type; 30 and above one-sided notches
    int16_t count;       // number of bridges
    int16_t value_count; // number of nicks
    int16_t flip;        // nick side (0 or 1)
    uint16_t per_width;  // nonzero when bridges or nicks have widths of their own
    float width;         // common bridge width
    float width2;        // common nick width; for shapes 30 and above also the notch depth
    float pos[bridge_max];      // bridge centre distances from the start (kind 2: [0] the first offset)
    float values[nick_max];     // nick centre distances from the start
    float widths[bridge_max];   // per-bridge widths
    float value_widths[nick_max];
};

// Interned pattern (owned by the hash); the stored values follow the header:
// nick positions, stored bridge positions, and with per_width their widths.
struct zbridgepattern {
    int16_t kind;
    int16_t side;
    int16_t count;
    int16_t value_count;
    int16_t flip;
    int16_t per_width;
    int32_t use_count;
    float width;
    float width2;
    zbridgepattern* link;   // hash-bucket chain, or free-list link
    int16_t size_class;     // which of the four record sizes it was allocated with
    float vals[1];          // stored values (the record is allocated with room for them)
};

// Empties the hash and the four free lists; called once at kernel start-up.
void bridge_pattern_hash_init();
// Same service under the start-up name the kernel start-up uses.
void bridge_hash_clear();
// Interns the work record and attaches the (possibly shared) record to the line
// item, dropping its previous pattern. Null for a non-line item (untouched),
// for a null work record, and for a pattern without bridges or nicks.
zbridgepattern* bridge_pattern_intern(zbridgework* work, zitem* item);
// Clears the per-width flag and interns; with a null work record the item loses its pattern.
zbridgepattern* item_bridge_pattern_set(zbridgework* work, zitem* item);
// Expands the item's pattern; any other kind gives a cleared record of kind 0.
void bridge_pattern_of_item(const zitem* item, zbridgework* work);
void bridge_pattern_expand(int kind_byte, const zbridgepattern* rec, zbridgework* work);
// Raises the use count (a copied line takes one more use).
void bridge_pattern_ref(zbridgepattern* rec);
// Lowers the use count and releases the record at 0.
void bridge_pattern_unref(zbridgepattern* rec);
// Unlinks the record from its bucket and puts it on the free list of its size.
void bridge_pattern_release(zbridgepattern* rec);
zbridgepattern* bridge_pattern_alloc(int kind, int count, int value_count, int per_width);
// Bucket of an interned record (layout 0) or of a work record (layout 1).
int bridge_pattern_hash(const void* rec, int layout);
void bridge_work_widths_normalise(zbridgework* work);
zbridgepattern* item_bridges_from_work(zitem* item, const zbridgework* source, float offset);
zbridgepattern* item_nicks_from_work(zitem* item, const zbridgework* source, float offset);
// Number of records now held in the hash (for tests and statistics).
int bridge_pattern_live_count();
