// DXF blocks and inserts: the BLOCKS section read into block records with
// their items (once as they are and once as "[DIM]" copies for dimensions),
// and INSERT entities turned into includes, exploded copies or a text naming
// a missing block.

#pragma once

#include <cstdint>

#include "kernel/readers/dxf_entities.h"

struct zitem;
struct iostat;

struct zdxfblock {
    zdxfentity h;
    char name[DXF_NAME_BUF];
    char name2[DXF_NAME_BUF];
    int32_t flags;
    float base[3];
    char xref[DXF_NAME_BUF];
    zitem* items;
    zitem* tail;
    int32_t use;
    int32_t ordinal;      // the position of its BLOCK header among the file's headers
    int64_t at;           // input position after its 0/BLOCK pair, -1 unknown
    zdxfblock* next;
};

struct zdxfinsert {
    zdxfentity h;
    int32_t follow;
    char block[DXF_NAME_BUF];
    float insert[3];
    float scale[3];
    float rotation;      // degrees
    int32_t columns, rows;
    float spacing[2];
};

// Sweeps of one reading of the BLOCKS section.
constexpr int DXF_BLOCK_SWEEPS = 29;

void dxf_blocks_read(iostat* ch, zdxfcontext* cx);
void dxf_blocks_pass(iostat* ch, zdxfcontext* cx, int reading, zdxfblock** list);
// Reads the BLOCK headers; false when none was taken.
bool dxf_block_headers_read(iostat* ch, zdxfcontext* cx, int reading, zdxfblock** list);
void dxf_block_header_read(iostat* ch, zdxfblock* rec, char* name, bool* valid, const zdxfcontext* cx);
void dxf_block_add(const zdxfblock* header, char* code6, zdxfblock** list, int reading);
void dxf_insert_read(iostat* ch, zdxfinsert* rec, char* name, bool* valid, const zdxfcontext* cx);
// Notes an entity of the kind passed over in the block being read, if one
// is; false outside blocks (the caller then counts it for the import).
bool dxf_block_skip_note(const char* kind);
// Counts for the import what the blocks that the model space places
// (directly or through other blocks) passed over; forgets the notes.
void dxf_block_skips_flush();

// With tables and attrs, an INSERT whose layer, line type or colour differs
// from what the block's entities on layer 0 or of BYBLOCK line type or colour
// took when the block was read is exploded (a section BR(n)) with those
// entities mapped to the INSERT's layer and attributes, as DXF defines.
void dxf_insert_to_item(const zdxfinsert* rec, zitem** out, zdxfblock* blocks, char* code6,
                        zdxftables* tables = nullptr, zitem** attrs = nullptr);
// The first block of that exact name, or null.
zdxfblock* dxf_block_find(const char* name, zdxfblock* blocks);
void dxf_blocks_free(zdxfblock** blocks);
// True when a list holds an item other than null items and sections without
// an include path.
bool dxf_items_have_content(const zitem* list);
