// The in-memory rule-type and font tables of a document: caches of the
// "TYPES." variables, built on first use and dropped whenever the variables
// change or the document is released. Entries are recycled through one free
// list per kind; the loaded fonts and their outlines belong to no document.

#pragma once

#include <array>
#include <cstdint>

struct zdoc_tag;
struct zitem;
struct zfontdata;

// One rule-type entry of a document.
struct zruletype {
    int16_t tcode;         // type code
    int16_t gentp;         // generic type code
    int16_t special;       // 1 plain, 3 ZIPPER ... 16 EDGEBD
    int16_t rclass;        // 14 marks the direction-sensitive special rules
    uint8_t direction;
    float width;           // read for user types 41 to 79
    int16_t pcut;          // PCUT of a WAVE entry
    zitem* patterns;       // item lists of the entry (owned)
    zruletype* next;
};

constexpr int FONT_ENTRY_FACE_LEN = 50;    // face name, without the terminator
constexpr int FONT_ENTRY_FILE_LEN = 260;   // font file or TrueType style name

// Load states of a font entry.
enum : int32_t {
    FONT_UNBOUND = 0,
    FONT_LOAD_FAILED = 1,
    FONT_LOADED = 2,
};

// One font entry of a document's font table (a cache of TYPES.F<n>.).
struct zfontentry {
    std::array<char, FONT_ENTRY_FACE_LEN + 1> face_name;   // NAME$
    std::array<char, FONT_ENTRY_FILE_LEN + 1> file_name;   // WNAME$
    int16_t code;          // TCODE
    int32_t load_state;    // FONT_UNBOUND, FONT_LOAD_FAILED, FONT_LOADED
    zfontdata* data;       // loaded font last bound (not owned; refreshed at every lookup)
    zfontentry* next;
};

// Returns the document's rule-type entries (with their item lists) to the
// free list, clears the list, and frees the document's font table.
void ruletypes_table_free(zdoc_tag* doc);
// Returns a list of font entries to the font free list, keeping their order
// in front of the entries already there; returns null.
zfontentry* font_list_free(zfontentry* list);
// Entries from the free lists (or the heap), zeroed.
zruletype* ruletype_entry_new();
zfontentry* font_entry_new();
// Frees the pooled entries to the heap.
void ruletype_pools_release();

// Frees the process-wide loaded fonts with their cached outlines (a
// document was freed, released or cleared; the next lookup loads them again).
void glyph_cache_free();
