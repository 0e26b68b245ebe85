// Workspace block files: the frame of a stored design or manufacturing
// workspace (header of block 1, record-name table, workspace directory, part
// tables), the descriptor `zwsfile` of an open workspace file with its read
// cursor, the read primitives of the variables part, and the writer's side:
// header, directory, part tables and the output of records and byte streams
// through the I-code writer and the block cache.
//
// Positions are block * 1024 + byte, blocks counted from 1. Integers are
// big-endian; a real is an IEEE single, stored as 0 below 1e-10 in magnitude.

#pragma once

#include <array>
#include <cstdint>

#include "kernel/core/geom_types.h"

struct zblockio;
struct zbridgepattern;
struct zdoc_tag;
struct searchlistnode;

constexpr int WS_BLOCK = 1024;
constexpr int WS_RELEASE = 184;                    // the kernel's release number
constexpr int WS_VERSION_CURRENT = 4000 + 10 * WS_RELEASE;
constexpr int WS_VERSION_OLD = 10012;              // written by save modes 1 to 5
constexpr int WS_VERSION_AIX_BELOW = 9322;         // AIX tags count only below this
constexpr int WS_FORMAT_CURRENT = 1100;
constexpr int WS_FORMAT_MIN = 1000;
constexpr int WS_FORMAT_OLD_TEXT = 1003;           // and older: texts in HP Roman-8
constexpr int WS_PART_ENTRY = 10;                  // bytes of one `zicodetab`
constexpr int WS_PART_KIND_WRITE_MAX = 36;
constexpr int WS_PART_KIND_READ_MAX = 32;
constexpr int WS_NAME_MAX = 260;                   // directory and include names
constexpr int WS_PATTERNS_MAX = 10000;             // bridge-pattern table (part 21)
constexpr int WS_WIDTH_PATTERNS_MAX = 1000;        // per-bridge-width table (part 32)
constexpr int WS_INCLUDES_MAX = 255;               // a 253 record names its include by a byte
constexpr int WS_SECTION_DEPTH_MAX = 50;
constexpr int WS_UNKNOWN_MAX = 17;                 // distinct unknown record codes noted
constexpr int WS_CALC_TEXT_MAX = 4096;
constexpr int WS_DESC_TEXT_MAX = 256;
constexpr int WS_TEXT_MAX = 4095;                  // longest text a record stream carries

// Part kinds of a part table, and the two kinds of the header table.
enum : int16_t {
    WSPART_STREAM = 11,
    WSPART_SECTIONS = 12,
    WSPART_INCLUDES = 13,
    WSPART_VARIABLES = 14,
    WSPART_HEADER_DIR = 15,
    WSPART_IMAGES = 16,
    WSPART_COMMANDS = 17,
    WSPART_INCLUDE_NAMES = 18,
    WSPART_HEADER_NAMES = 19,
    WSPART_USE_LINES = 20,
    WSPART_PATTERNS = 21,
    WSPART_EMBEDDED = 22,
    WSPART_FOLD1 = 23,
    WSPART_FOLD4 = 26,
    WSPART_FOLD_LINKS = 27,
    WSPART_FOLD_POS = 28,
    WSPART_FOLD_LINKS2 = 29,
    WSPART_FOLD_POS2 = 30,
    WSPART_FOLD_POINTS = 31,
    WSPART_WIDTH_PATTERNS = 32,
};

// One entry of a part table or of the header table (10 bytes in the file).
struct zicodetab {
    int16_t kind;
    int32_t first;   // position of the part's first byte
    int32_t end;     // position just after its last byte; equal to first: empty
};

// The writer's current values (reset at every section include) and the
// reader's decoded-record state of the record stream.
struct zwsvalues {
    int32_t rule_type;      // -100
    int32_t subtype;        // 0
    int32_t pointage;       // -100
    int32_t bridge_state;   // -101
    float bridge_width;     // -101
    int32_t bridge_ref;     // -1
    int32_t width_ref;      // 0
    float text_size;        // -100
    float text_angle;       // -100
    float text_third;       // -100
    float text_extra[2];    // 0, 1
    zcoord_tag pen;         // 1e10, 1e10
    int32_t last_line;      // -100
    float value;            // 0
    int32_t dim_head;       // dimension settings, 0
    int32_t dim_text[3];
    int32_t dim_round;
    int32_t dim_suffix;
    int32_t arrow_setting;  // 0
    int32_t report_file;    // 0
    int16_t calc_len;       // current "Calc text", empty
    int16_t desc_len;       // current "Report text desc", empty
    std::array<char, WS_CALC_TEXT_MAX> calc;
    std::array<char, WS_DESC_TEXT_MAX> desc;
};

// One record of the record stream: the emitter's input and the reader's
// output. The operand layout of each form is given with the record stream.
struct zwsrecord {
    uint8_t code;
    uint8_t form;
    int16_t length;                 // total bytes in the file
    std::array<uint8_t, 5> b;       // byte operands in order
    std::array<uint16_t, 5> u16;    // 16-bit operands in order
    uint32_t u32;
    std::array<float, 15> r;        // reals in order
    int16_t text_len;
    std::array<char, WS_TEXT_MAX + 1> text;
};

// A code met in a file that this reader does not know, found in the file's own record-name table.
struct zwsunknown {
    uint8_t code;
    std::array<char, 32> name;
    int32_t count;
};

// Positions of the parts of the workspace being read (kind 0 unused).
struct zwsparts {
    std::array<int32_t, WS_PART_KIND_WRITE_MAX + 1> first;
    std::array<int32_t, WS_PART_KIND_WRITE_MAX + 1> end;
};

// The descriptor of an open workspace file.
struct zwsfile {
    uint8_t file;                 // file code of the block cache
    int16_t format;               // format number of the header
    int16_t version;              // writer version of the header
    int16_t fold_version;         // 0, or 1 to 4 for the fold part found
    bool aix;                     // written on the AIX platform (old writer versions only)
    bool open;
    zwsvalues cur;                // writer: values written last; reader: decoded state
    std::array<float, 4> image3d; // pending 3D box of an external image (x min, x max, y min, y max)
    bool image3d_set;
    uint8_t image_flag;           // pending external-image record 213: flag, width, height, name
    float image_width;
    float image_height;
    std::array<char, WS_NAME_MAX + 1> image_name;
    bool writing;
    int32_t save_mode;
    uint8_t caller_flag;
    int16_t image_count;          // images numbered so far in this file
    bool embedded_designs;        // includes stored by name (part 18), not as part 13 records
    // Bridge-pattern tables of the writer (parts 21 and 32).
    int32_t pattern_count;
    int32_t width_pattern_count;
    std::array<zbridgepattern*, WS_PATTERNS_MAX> patterns;
    std::array<zbridgepattern*, WS_WIDTH_PATTERNS_MAX> width_patterns;
    std::array<int32_t, 16384> pattern_hash;   // table index + 1 by pattern record, 0 free
    // Reader: part positions, running positions, first section's stream start.
    zwsparts parts;
    int32_t image_pos;
    int32_t embed_pos;
    int32_t stream_start;
    // Writer: section includes and includes.
    int16_t include_depth;
    int32_t section_count;                                       // section-table records so far
    std::array<int32_t, WS_SECTION_DEPTH_MAX + 2> section_stack; // record numbers of open includes
    int16_t include_count;
    std::array<std::array<char, WS_NAME_MAX + 1>, WS_INCLUDES_MAX> includes;
    uint8_t section_file;         // temporary section-table file (file code)
    uint8_t include_file;         // temporary include file (file code)
    int32_t include_file_pos;     // next free position of the include file
    // Writer: variables and the fold model.
    bool var_started;             // part 14 has its first position
    int32_t fold_counters[4];
    int32_t var_first;            // reader: part 14 being read
    int32_t var_end;
    // Reader: unknown record codes met.
    int16_t unknown_count;
    std::array<zwsunknown, WS_UNKNOWN_MAX> unknown;
    uint8_t unknown_code;         // code that could not be skipped
    // Stored commands and use lines.
    int32_t cmd_first;
    int32_t use_first;
    // Tack-bridge rule types added by the save.
    int32_t tack_types_before;
    int32_t tack_types_last;
    // The record buffer.
    zwsrecord rec;
};

// The read cursor beside the descriptor of the file being read.
struct zwscursor {
    uint8_t file;
    int16_t slot;          // cache slot of the current block, 0 before the first fetch
    int16_t index;         // byte index 0..1023 of the next byte
    int32_t block;
    int32_t pos;           // absolute position of the next byte
    int32_t record_start;  // where the current record began
};

// One entry of a workspace directory and the directory record of a reader.
struct zwsdirentry {
    std::array<char, WS_NAME_MAX + 1> name;
    int32_t table_pos;
};
struct zwsdir {
    std::array<char, WS_NAME_MAX + 1> name;  // the entry wanted; empty: read the whole directory
    int32_t count;
    int32_t capacity;
    zwsdirentry* entries;                    // owned; freed by wsdir_free
};
void wsdir_free(zwsdir* dir);

// One placed design of a layout saved into the same file, and the list of them.
struct zplacedentry {
    zdoc_tag* doc;
    std::array<char, WS_NAME_MAX + 1> name;  // document name in the directory
    int32_t placeholder;                     // position of its part-table u32 in the directory
    uint8_t last;                            // the final design: the shared file closes after it
    zplacedentry* next;
};
struct zplacedlist {
    zplacedentry* first;
    zplacedentry* current;                   // the design being written, or null for the layout
    zwsfile* ws;                             // the shared output file once it is open
    std::array<char, WS_NAME_MAX + 1> file_name;
    std::array<char, WS_NAME_MAX + 1> out_name;  // the temporary file the shared output goes to
};

// ---- Big-endian fields of a byte buffer

inline uint16_t ws_get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t ws_get32(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
float ws_get_real(const uint8_t* p);
inline void ws_put16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void ws_put32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
// Stores 0 for a magnitude below 1e-10.
void ws_put_real(uint8_t* p, float v);

// ---- State

// Kernel start-up: forgets the spare descriptor and clears the open flag.
void wsfile_startup_reset();
// The interpreter's workspace-file-open flag.
bool wsfile_is_open();
// A zeroed descriptor: the spare one when there is one, else a new one.
zwsfile* wsfile_take();
// Gives the descriptor back as the spare (freeing an older spare).
void wsfile_give_back(zwsfile* ws);
// Resets the writer's current values to the defaults of a section start.
void wsvalues_reset(zwsvalues* v);

// ---- Reading

// Opens an existing workspace file for reading and checks its header. With a
// stream the file is read from it. With search and a name that the I/O library
// searches, each search directory of kind 2 is tried in turn and the one that
// opens is given in found; otherwise the name is opened as given. Codes:
// "UFANEX" (no such file), the header codes of check_workspace_header.
void wsfile_open(const char* name, bool search, const zblockio* stream, searchlistnode** found,
                 zwsfile** out, uint8_t caller_flag);
// Reads block 1: "UIFWSP" (not an I-code file or header kind not 15),
// "UWSPCE" (format 1101..1999), "AWSPCE" (other formats outside 1000..1100),
// or "FTYPEk" when the first block is another kind of file (k its kind as one
// hexadecimal digit). Fills the format, writer version and platform flag.
void check_workspace_header(zwsfile* ws);
// Writes back and closes the file, gives the descriptor back and clears the
// pointer; a code pending before the close survives it.
void wsfile_close(zwsfile** ws);
// Prepares a pass over the main workspace or the directory entry named in dir
// (an empty name reads the directory into dir). Returns 1, or 0 when the
// named entry is absent. A missing part 11, 12 or 13 leaves "ATABLE".
int wsfile_begin(zwsfile* ws, zwsdir* dir);
void wsdir_read(int file, int32_t first, int32_t end, zwsdir* dir);
// The part-table position of the entry named in dir, 0 when absent.
int32_t wsdir_find(zwsfile* ws, const zwsdir* dir);
// Puts the cursor at the first value record of part 14 of the main workspace
// or of the named entry. 0 for a descriptor that is writing or an absent entry.
int wsfile_seek_section(zwsfile* ws, zwsdir* dir);
// The main part table's position (block 1 bytes 20-23), 0 with "UIFWSP" when it is no position.
int32_t wsfile_part_table(zwsfile* ws);
// The entry of a kind in the part table at table_pos (kinds 1 to max_kind are
// valid); "ATABLE" when absent, both positions 0.
void part_lookup(int file, int32_t table_pos, int kind, int max_kind, int32_t* first, int32_t* end);
// Looks up an optional part of the main table: absent leaves it empty, no code.
void part_lookup_optional(zwsfile* ws, int32_t table_pos, int kind, int32_t* first, int32_t* end);

// The cursor of the file being read.
zwscursor* wscursor();
void wscursor_seek(int file, int32_t pos);
// Pointer to the next n bytes (1..1024) at the cursor, which must lie in the
// current block; null with "UIFWSP" when they would cross it (damaged file) or
// with the cache's code. Does not move the cursor.
const uint8_t* wscursor_peek(int n);
void wscursor_advance(int n);
// Moves to byte 0 of the next block.
void wscursor_next_block();

// Variable records (part 14). next_record gives 0 at the part's end,
// otherwise 1 with the name word of the next record, cursor left on it.
int wsfile_next_record(uint32_t* key, zwsfile* ws);
void wsfile_read_long(zwsfile* ws, int32_t* out);
void wsfile_read_short(zwsfile* ws, int16_t* out);
// Text of up to 255 bytes (out holds 256); HP Roman-8 converted for formats 1003 and older.
void wsfile_read_text(zwsfile* ws, char* out, int* length);
// The next byte (0..255), crossing into the next block after byte 1023; -1 on failure.
int wsfile_read_byte(zwsfile* ws);

// ---- Writing

// Directs the I-code writer to block 1 of an output file (position 1024).
void wsout_begin_file(int file);
// Reserves n bytes (1..1024) as one record that does not cross a block and
// gives a pointer to them (zeroed), or null with a code.
uint8_t* wsout_reserve(int n);
// Writes bytes as a stream that runs across block boundaries.
void wsout_stream(const void* bytes, int32_t n);
int32_t wsout_record_pos();   // first byte of the last reservation
int32_t wsout_end_pos();      // next free byte
void wsout_set_record_pos(int32_t pos);
// Writes a big-endian u32 at an absolute position of the output file.
void wsout_patch32(int32_t pos, uint32_t value);
uint32_t wsout_peek32(int32_t pos);

// Writes the record-name table at the output position; gives its first and end positions.
void recname_table_write(int32_t* first, int32_t* end);
// Block 1 and the directory of a new output file.
void wsheader_begin(int32_t save_mode, int16_t format);
void wsheader_write(const char* ws_name, int32_t save_mode, int16_t format, zplacedlist* list);
// Reserves a part table of n entries of the given kinds, each empty at the
// table's end; gives the table's position.
void part_table_write(const int16_t* kinds, int n, int32_t* table_pos);
// Marks the first (which 0: the last reservation's first byte) or end (which 1:
// the next free byte) position of a part in the output's part table.
void part_mark(zplacedlist* list, int kind, int which);
// Copies count records of size bytes from a temporary block file (written from
// position 1024, records not crossing blocks) and marks the part's first position.
void part_copy_records(zplacedlist* list, int source, int kind, int size, int32_t count);
// Copies count zero-terminated names from a temporary file and marks part 18's first position.
void part_copy_names(zplacedlist* list, int source, int32_t count);
