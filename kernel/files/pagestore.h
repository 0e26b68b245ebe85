// Page store: the engine under the older workspace format. A store is a file
// of 256-byte pages holding a header, copies of the record definitions, a
// page map, a record directory and chains of record pages (areas). This
// header holds the one control block, the page cache and its four page
// buffers, page and record-number allocation, records in areas, typed fields
// read through the record definitions, the decimal real encoding, text chunks,
// the name codes of variables and the fault stops. The workspace reader and
// writer on top of it are declared in pagestore_ws.h.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "kernel/core/geom_types.h"

struct zblockio;

constexpr int PS_PAGE = 256;            // bytes of a page; positions in a page count from 1
constexpr int PS_MAP_DESCS = 17;        // page-map descriptors of the header
constexpr int PS_MAP_ENTRIES = 120;     // logical pages covered by one page-map page
constexpr int PS_DIR_ENTRIES = 60;      // directory pages of the header
constexpr int PS_DIR_NUMBERS = 125;     // record numbers covered by one directory page
constexpr int PS_REC_TYPES = 20;        // record types of the definitions
constexpr int PS_CACHE_PAGES = 10;      // pages of the cache of a store being written
constexpr int PS_VAR_FREE = 240;        // free bytes of a new variable-record page
constexpr int PS_VAR_HEADER = 16;       // header of a variable-record page
constexpr int PS_FIX_HEADER = 14;       // header of a fixed-record page
constexpr int PS_SLOT_SIZE = 6;         // one slot entry of a variable-record page
constexpr int PS_REC_HEADER = 4;        // record number and type before a variable record
constexpr int PS_MAX_SLOTS = 32;        // slots of a page that a record address can name
constexpr int PS_MAX_LOGICAL = 1024;    // logical pages that a record address can name
constexpr int PS_NAME_LEN = 10;         // section names
constexpr int PS_FILENAME_LEN = 260;    // file names of includes
constexpr int PS_TEXT_MAX = 4096;       // longest text read back from chunks
constexpr int PS_SIZE_MIN = 16;         // store sizes the writer accepts
constexpr int PS_SIZE_MAX = 1200;

// Page kinds (positions 1-2 of every page).
enum zpskind : int16_t {
    PSK_HEADER = 1,
    PSK_MAP = 2,
    PSK_DIRECTORY = 3,
    PSK_DEFINITIONS = 4,
    PSK_FIXED_AREAS = 5,   // fixed records of type 1 (area descriptors)
    PSK_FIXED = 6,         // fixed records of any other type
    PSK_VARIABLE = 7,
};

// Record types of a workspace in a page store.
enum zpsrectype : int16_t {
    PSR_AREA = 1,
    PSR_TEXT = 2,
    PSR_LINE = 3,
    PSR_ARC = 4,
    PSR_SECTION = 5,
    PSR_INCLUDE = 6,
    PSR_VARHEAD = 7,
    PSR_VARIABLE = 8,
    PSR_ARROW = 9,
    PSR_DISTANCE = 10,     // 10 to 13: dimensions (item kind + 5)
    PSR_DIAMETER = 13,
    PSR_TEXTHEAD = 14,
    PSR_CHUNK = 15,
    PSR_MASK = 16,
    PSR_CONLINE = 17,
};

// Field numbers of the record definitions.
enum zpsfield : int16_t {
    PSF_BODY = 1,          // the whole record of the fixed layouts (types 1, 3, 4)
    PSF_TEXT_HEAD = 2,     // line number, type code, justification
    PSF_PLACE = 3,         // 7 reals of a text or dimension text placement
    PSF_TEXT_REF = 4,      // text length, first chunk
    PSF_EXTENT = 6,        // extent state and box
    PSF_FILENAME = 7,      // included file name in 19-character form
    PSF_XFORM = 8,         // six reals of a transform
    PSF_NAME = 9,
    PSF_AREA = 10,         // member area of a section
    PSF_LINE = 12,
    PSF_ARROW = 15,
    PSF_DIM_HEAD = 16,
    PSF_DIM_GEOM = 17,
    PSF_MASK = 18,
    PSF_CONLINE = 19,
    PSF_HEAD_AREA = 20,    // variable or long-text area of a header record
    PSF_HEAD_WORD = 21,
    PSF_VAR_MORE = 22,     // older continuation text
    PSF_VAR_INLINE = 23,   // older inline text
    PSF_VAR_CODE1 = 24,
    PSF_VAR_CODE2 = 25,
    PSF_VAR_REAL = 27,
    PSF_VAR_LINK = 28,
    PSF_VAR_LENGTH = 29,
    PSF_VAR_CHUNK = 30,
    PSF_CHUNK_NEXT = 40,
    PSF_CHUNK_TEXT = 41,
};

// Field kinds.
enum zpsfieldkind : int16_t {
    PSFK_INT = 1,
    PSFK_REAL = 2,
    PSFK_BLOCK = 3,
};

// Lengths of the block fields whose content the system fixes.
constexpr int PSL_PLACE = 28;
constexpr int PSL_TEXT_REF = 4;
constexpr int PSL_EXTENT = 18;
constexpr int PSL_XFORM = 24;
constexpr int PSL_ARROW = 24;
constexpr int PSL_MASK = 28;
// Least lengths of the block fields whose length the definitions choose.
constexpr int PSL_TEXT_HEAD = 6;
constexpr int PSL_DIM_HEAD = 10;
constexpr int PSL_DIM_GEOM = 40;
constexpr int PSL_CONLINE = 22;
constexpr int PSL_LINE_BODY = 28;
constexpr int PSL_ARC_BODY = 40;
constexpr int PSL_AREA_BODY = 12;

using zpspage = std::array<uint8_t, PS_PAGE>;

// Steps of one walk through an area, counted so that a chain of pages or
// slots that loops back is noticed.
struct zpswalk {
    int32_t pages;         // pages entered
    int32_t slots;         // slots taken in the current page
    int32_t records;       // records handed out
};

// The placement of a section being read.
struct zoldwsplace {
    zoldwsplace* link;     // the outer placement
    int16_t area;          // member area of the section
    int16_t record;        // address of the section record (0 for the root)
    char name[PS_NAME_LEN];
    ztransform_tag composed;   // the section's transform followed by the outer ones
    ztransform_tag outer;      // the outer placement's composed transform
    int32_t word;
};

// One level of the read walk.
struct zoldwsread {
    zoldwsplace* place;
    int16_t level;         // 0 at the root
    int16_t record;        // current record (0: before the first)
    int16_t pos;           // its data position in the data buffer
    int16_t type;          // its record type
    zoldwsread* outer;     // the saved outer level
    int16_t pending;       // a section record whose members come next (0: none)
    zpswalk walk;
};

// One open section level of the writer.
struct zoldwssect {
    zoldwssect* link;      // the enclosing level
    int16_t area;          // member area
    int16_t page;          // physical page of the section record
    int16_t logical;       // its logical page
    int16_t pos;           // its data position
    int16_t state;         // extent state: 0 empty, 3 set
    int16_t conlines;      // construction lines written into the section
    zsize_tag box;
};

// One cache entry.
struct zrecpage {
    zpspage page;
    int16_t number;        // physical page; 0 = free entry
    uint8_t dirty;
    zrecpage* next;        // towards the most recently used end
};

// A page-map descriptor of the header.
struct zpsmapdesc {
    int16_t page;          // physical page of the page-map page (0: none)
    int16_t highest;       // highest logical page it covers
    int16_t free_physical;
    int16_t free_logical;
};

// A directory entry of the header.
struct zpsdirentry {
    int16_t page;          // physical page of the directory page (0: none)
    int16_t highest;       // highest record number it covers
    int16_t free;          // record numbers still free in it
};

// A record type of the definitions.
struct zpstype {
    int16_t length;        // record length (0: not defined)
    int16_t page;          // physical page of its definition block
    int16_t offset;        // position of the block in that page
};

// A page buffer with the numbers of the page it holds (0: none).
struct zpsbuffer {
    zpspage bytes;
    int16_t physical;
    int16_t logical;       // data buffer only
    int16_t kind;          // data buffer only: page kind - 1
};

// The control block: one per process, made on first use and kept.
struct zrecstore {
    FILE* file;                          // the store's file, null when none
    const zblockio* io;                  // the caller's stream instead of a file
    int16_t size;                        // pages the store may hold
    zrecpage* lru;                       // cache list, least recently used first
    zrecpage* mru;
    std::array<zpsmapdesc, PS_MAP_DESCS> maps;
    std::array<zpsdirentry, PS_DIR_ENTRIES> dirs;
    std::array<zpstype, PS_REC_TYPES + 1> types;   // numbered 1..20
    std::array<int16_t, 3> anchors;      // area of area descriptors, 0, main area
    std::array<uint8_t, 15> layout;
    int16_t root_record;                 // workspace: root section record
    int16_t var_area;                    // area of the variables (0: none)
    int16_t text_area;                   // long-text area (0: older inline texts)
    int16_t var_header_word;
    zpsbuffer data;
    int32_t file_pages;                  // highest page written to the file so far
    zpsbuffer dir;
    zpsbuffer map;
    zpsbuffer def;
    // Reader
    zoldwsread* read;                    // current read level
    zoldwsplace* root_place;
    int16_t depth;                       // open sections of the read walk
    int16_t var_addr;                    // variable walk: current record (0: none)
    int16_t var_pos;
    int16_t var_type;
    int16_t var_code1;
    int16_t var_code2;
    zpswalk var_walk;                    // steps of the variable walk
    int32_t budget;                      // records the reader may still visit
    // Writer
    zoldwssect* sect;
    zoldwssect* sect_root;
    // Free lists
    zoldwsplace* free_places;
    zoldwssect* free_sects;
    zoldwsread* free_reads;
};

// The control block (null before the first pagestore_init).
zrecstore* recstore_get();

// ---- Control block and files

// Makes the control block on first use; on every call empties the cache
// (its entries are freed), the four buffers, the free lists and the stream.
void pagestore_init();
// Opens the store's file. Writing: the file length becomes 0, the file is
// removed and opened "r+b" (the open handle reused), else "w+b"; "FFAOPN"
// when neither opens. Reading: through the workspace search directories when
// the I/O library has some and the name has no directory, else the name
// itself, "rb"; "UFANEX" (with the name for the message) when it fails.
void store_file_open(const char* name, bool writing);
// Forgets the stream, or closes the file.
void pagestore_close();
// Reads the record definitions file "RECDEFS" into the type table and copies
// its definition pages into the store from page first + 1; *count gets their
// number. Fault stops "ADROPN" (no file; the message code becomes "UFANEX")
// and "ADRTPD" (more than 20 types).
void recdefs_load(int16_t first, int16_t* count);

// ---- Stores

// Creates an empty store of the given size: the stream or the file opened for
// writing, the cache, the header pages, the definition pages, the page map,
// the area of area descriptors and the main area. Codes of the file open.
void pagestore_create(const char* name, const zblockio* io, int16_t size);
// Reads page 1: the size, and the header when it begins 00 01 00 03, else
// "UIFWSP"; a header whose counts exceed the tables is refused the same way.
void pagestore_header_check();
// Writes the header pages from the control block. "FDPPHF" when the header
// would need more pages than the store reserved for it.
void pagestore_header_write();

// ---- Page cache and file

// Makes the 10 cache entries when there are none.
void page_cache_make();
void page_read(int physical, zpspage& buffer);
void page_write(int physical, const zpspage& buffer);
// Writes the entry's page as page p, first filling the file up to p with
// copies of it when p lies beyond the file's end.
void page_flush(zrecpage* entry, int page);
void page_cache_flush();
// Number of cache entries (for tests and statistics).
int page_cache_count();
// Searches of the cache list so far (for statistics).
int64_t page_cache_searches();
// Every entry forgets its page and is clean again (after a store is closed).
void page_cache_forget();

// ---- Page map

// A free physical page; "FDPPHF" when none is left.
void store_page_alloc(int16_t* physical);
// A physical page and a free logical number mapped to it; "FDPPHF",
// "FDPLGF", or "FDPPHF" when the logical number could not be named by a
// record address (1024 and above).
void store_page_alloc_logical(int16_t* physical, int16_t* logical);
// The physical page of a logical one; fault stop "ADPPMP". False on a fault.
bool store_page_translate(int16_t logical, int16_t* physical);
// Loads the logical page into the data buffer unless it is there.
bool store_page_load(int16_t logical);
// Puts the data buffer back into the store.
void store_page_put();

// ---- Records

// Record length of a type; fault stops "ADRTPL", "ADRULN". 0 on a fault.
int recdef_length(int type);
// Offset, kind and length of a field of a type; fault stops "ADRURT",
// "SDDFCD". False on a fault.
bool recdef_field_find(int type, int field, int* offset, int* kind, int* length);
// Logical page and slot of a record address; fault stop "ADRNUM".
bool store_record_address(int16_t address, int16_t* page, int16_t* slot);
// Loads the record's page into the data buffer; its type, length and data
// position. Fault stops "ADRFRL", "ADRVOF" and those of the address.
bool store_record_locate(int16_t address, int16_t* type, int16_t* length, int16_t* pos);
// A record number for page and slot; fault stops "FDRFUL", "ADRDIR", "ADRCHN".
// After "FDRFUL" the message code is "FDRFUL" too, so that no record is
// written that the directory cannot find.
void store_recno_alloc(int16_t page, int16_t slot, int16_t* recno);
// A new record of the type at the end of the variable area; its page stays
// in the data buffer for the caller to fill and put back. "SDRVRC" when the
// record cannot fit a page.
void store_record_new(int16_t area, int16_t type, int16_t* pos, int16_t* recno);
// A new fixed record in the area from the given logical page on, or from the
// last page of the area that a descriptor names.
void store_fixed_record_new(int16_t page, int16_t* pos, int16_t* address);
void store_fixed_record_new_area(int16_t area, int16_t* pos, int16_t* address);
// A new area: variable records for type 0, fixed records of the type otherwise.
void store_area_new(int16_t type, int16_t* address);
// The first record of an area (address 0 when none); its page is in the data
// buffer. The walk record counts the steps (null: not counted); a chain that
// loops ends the walk with the fault stop "ADPPMP" (pages) or "ADRVOF" (slots).
void store_area_first(int16_t area, int16_t* address, int16_t* type, int16_t* pos, zpswalk* walk);
// The record after the one at pos in the data buffer (address 0 at the end).
void store_area_next(int16_t pos, int16_t* address, int16_t* type, int16_t* next_pos, zpswalk* walk);
// The number of pages the walks may step through before a chain counts as a loop.
int store_walk_limit();

// ---- Fields of the record in the data buffer (pos: its data position)

int16_t field_get_int(int16_t pos, int type, int field);
float field_get_real(int16_t pos, int type, int field);
// The name (10 characters, blank-padded); fault stops "ADDGET", "ADLLEN".
bool field_get_name(int16_t pos, int type, int field, char* name10);
bool field_get_box(int16_t pos, int type, int field, int16_t* state, zsize_tag* box);
bool field_get_reals6(int16_t pos, int type, int field, float* six);
// The file name blank-padded to 260; fault stops "ADDGET", "ADDFNM".
bool field_get_filename(int16_t pos, int type, int field, char* name260);
void field_put_int(int16_t pos, int type, int field, int16_t value);
void field_put_real(int16_t pos, int type, int field, float value);
void field_put_name(int16_t pos, int type, int field, const char* name10);
void field_put_filename(int16_t pos, int type, int field, const char* name, int length);
void field_put_box(int16_t pos, int type, int field, int16_t state, const zsize_tag* box);
void field_put_reals6(int16_t pos, int type, int field, const float* six);
// The page position of a block field of at least `need` bytes (exactly
// `need` with exact set); 0 after the fault stop "ADDLEN". *length gets the
// field's length.
int field_block(int16_t pos, int type, int field, int need, bool exact, int* length);

// The page position of a block field of any length; 0 after the fault stop
// "ADDGET" when the field is no block.
int field_bytes_get(int16_t pos, int type, int field, int* length);

// Big-endian access to the data buffer; positions outside the page read 0
// and are not written.
int16_t data_get16(int pos);
void data_put16(int pos, int16_t value);
float data_get_real(int pos);
void data_put_real(int pos, float value);
int16_t page_get16(const zpspage& page, int pos);
void page_put16(zpspage& page, int pos, int16_t value);

// ---- Values

int32_t store_real_encode(float value);
float store_real_decode(int32_t stored);
// Writes the text as a chain of chunks into the long-text area; *first gets
// the record number of the chunk holding its start (0 for an empty text).
void store_chunks_write(const char* text, int length, int16_t* first);
// Reads length characters (at most PS_TEXT_MAX) from the chunk chain.
void store_chunks_read(int16_t first, int length, char* buffer);
// Name codes of a variable name of at most 4 characters.
void varname_code_encode(const char* name, int length, int16_t* code1, int16_t* code2);
// The name (up to its last non-blank) into name (5 bytes); its length.
int varname_code_decode(int16_t code1, int16_t code2, char* name);

// ---- Faults

// Shows "### Internal error  -  Error code = " and the code on standard
// output and waits for a line on standard input, unless standard input is
// not a terminal or is at its end. The message code is left as it was.
void store_fault(const char* code6);
// Copies the code into the message code.
void store_fault_set(const char* code6);
// Number of fault stops shown so far (for tests).
int store_fault_count();
// The code of the last fault stop ("" when none).
const char* store_fault_last();
