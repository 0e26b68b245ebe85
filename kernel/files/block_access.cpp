// Workspace block files: opening and checking a workspace file, its part
// tables and directory, the read cursor and the read primitives of the
// variables part, and the writer's header, directory, part tables and output
// reservations. Every position and length read from a file is checked before
// it is used; a file whose frame does not hold together gives "UIFWSP".

#include "kernel/files/block_access.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kernel/files/file_kind.h"
#include "kernel/runtime/block_file.h"
#include "kernel/files/record_stream.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/core/zstate.h"
#include "kernel/model/image_record.h"
#include "kernel/core/roman8.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// The message-code test of the hot paths, without a call.
inline bool ok()
{
    // A blank first character means that no message code is pending. Most steps here report
    // failure through that code, so callers test this after a call rather than a return value.
    return zstate->msgcode[0] == ' ';
}

zwsfile* spare = nullptr;   // one released descriptor kept for the next open
// There is one cursor for all readers: opening or seeking in one file moves it away from any
// other.
zwscursor cursor{};         // the read cursor of the file being read

// Header fields of block 1 (offsets from 0).
constexpr int HDR_MAGIC = 0;
constexpr int HDR_PLATFORM = 7;
constexpr int HDR_VERSION = 10;
constexpr int HDR_FORMAT = 12;
// From here the header is laid out like a part table: kind, first and end, ten bytes an entry. The
// directory's end field is HDR_MAIN_TABLE, because the main part table begins where the directory
// ends; the zero at HDR_TABLE_END closes the list.
constexpr int HDR_DIR_KIND = 14;
constexpr int HDR_DIR_FIRST = 16;
constexpr int HDR_MAIN_TABLE = 20;
constexpr int HDR_NAMES_KIND = 24;
constexpr int HDR_NAMES_FIRST = 26;
constexpr int HDR_NAMES_END = 30;
constexpr int HDR_TABLE_END = 34;
constexpr int HDR_NAMES_AT = 36;

// The record-name table: code, total length (0: the second byte gives it), name.
struct recname {
    uint8_t code;
    uint8_t length;
    const char* name;
};
constexpr recname record_names[] = {
    {220, 2, "Report File #"},     {221, 0, "Calc text"},       {222, 0, "Report text desc"},
    {223, 0, "Long text cont"},    {224, 0, "Long text"},       {219, 34, "Report window"},
    {218, 78, "Compressed image"}, {217, 3, "Bridges"},         {216, 2, "Subtype"},
    {215, 2, "Dimension round"},   {214, 2, "Dim R/\xD8 suffix"}, {213, 0, "Extern image"},
    {212, 17, "Extern 3D image"},  {211, 5, "Filewin layers"},  {210, 2, "Dim head size"},
    {209, 3, "2 byte type"},       {208, 3, "Diff bris"},
};

// Block 1 holds the positions from WS_BLOCK on, so 0 can stand for "no position" and negative
// values from a damaged file fail too. The upper end is not tested here.
bool position_valid(int32_t pos)
{
    return pos >= WS_BLOCK;
}

// The page of a block of the output: a cache page of the output file, marked
// changed, or an in-memory page (block n is page 51 + n).
uint8_t* out_block_page(int32_t block)
{
    zicodewriter& w = zstate->writer;
    if (w.file == 0) {
        int page = ICODE_MEM_FIRST_PAGE - 1 + block;
        // Memory output has a fixed run of pages; a block beyond it gives EXPLNG instead of a
        // page.
        if (block < 1 || page > ICODE_MEM_LAST_PAGE) {
            msgcode_set("EXPLNG");
            return nullptr;
        }
        return icode_page(page);
    }
    int slot = 0;
    block_cache_get(w.file, block, &slot);
    if (!ok())
        return nullptr;
    // Marked here because the callers write through the returned pointer. The pointer is good
    // until a later fetch gives the slot to another block.
    zstate->blockfiles.slots[slot].dirty = 1;
    return icode_page(slot);
}

// The page of the writer's current block, fetched again when the cache gave
// its slot to another block meanwhile.
uint8_t* out_current_page()
{
    zicodewriter& w = zstate->writer;
    if (w.file == 0)
        return icode_page(w.page);
    zblockslot& s = zstate->blockfiles.slots[w.page];
    // The remembered slot counts only while it still holds this file and this block; otherwise the
    // block is fetched again and its new slot remembered.
    if (w.page < 1 || w.page > BLOCK_CACHE_SLOTS || s.file != w.file || s.block != w.block) {
        int slot = 0;
        block_cache_get(w.file, w.block, &slot);
        if (!ok())
            return nullptr;
        w.page = static_cast<int16_t>(slot);
    }
    zstate->blockfiles.slots[w.page].dirty = 1;
    return icode_page(w.page);
}

// A page of a file being read, through the cache.
const uint8_t* read_block_page(int file, int32_t block)
{
    int slot = 0;
    block_cache_get(file, block, &slot);
    if (!ok())
        return nullptr;
    return icode_page(slot);
}

// A part that the table says ends past the end of the file: the file was cut
// short, and the cache's end-of-file code ("UIFEOF") says so; it is never
// read as if its end were the part's.
void part_end_check(zwsfile* ws, int32_t first, int32_t end)
{
    // An empty part, such as 0 to 0 for a kind the table lacks, has no last byte to look for.
    if (end <= first || end <= WS_BLOCK)
        return;
    // The end is exclusive, so the last byte is at end - 1: an end of 3 * WS_BLOCK asks for block
    // 2. The page itself is not used, only the code a failed fetch leaves.
    read_block_page(ws->file, (end - 1) / WS_BLOCK);
}

// The page of block 1 of a file when it is shorter than one block: what the
// file holds, zero-filled behind its end. False when it cannot be read at all.
bool short_block_read(int file, uint8_t* page)
{
    // Opens the file a second time by its name and block operations, going round the cache, which
    // gives no page for an incomplete block.
    const zfilecode& f = zstate->blockfiles.files[file];
    zblockfile* h = nullptr;
    char code[6];
    blockfile_open(f.name.data(), false, "", static_cast<const zblockio*>(f.ops), &h, code);
    if (h == nullptr)
        return false;
    // Zeroed before the read, so the bytes the file does not have are 0. The code of the read is
    // not looked at, since a short read is what is expected here.
    std::memset(page, 0, WS_BLOCK);
    blockfile_read(h, 1, page, code);
    blockfile_close(&h, 1);
    return true;
}

// Keeps the parts of the cursor in step: a position of 2 * WS_BLOCK + 7 is block 2, index 7. Slot
// 0 is no cache slot, so the next cursor_page fetches the block.
void cursor_set(int file, int32_t pos)
{
    cursor.file = static_cast<uint8_t>(file);
    cursor.pos = pos;
    cursor.block = pos / WS_BLOCK;
    cursor.index = static_cast<int16_t>(pos % WS_BLOCK);
    cursor.slot = 0;
    cursor.record_start = pos;
}

// The cache page of the cursor's block, fetched again when needed.
const uint8_t* cursor_page()
{
    // Positions below WS_BLOCK lie in no block, so a cursor that was put there gives a code and no
    // page.
    if (cursor.block < 1) {
        msgcode_set("UIFWSP");
        return nullptr;
    }
    const zblockslot& s = zstate->blockfiles.slots[cursor.slot];
    if (cursor.slot < 1 || cursor.slot > BLOCK_CACHE_SLOTS || s.file != cursor.file ||
        s.block != cursor.block) {
        int slot = 0;
        block_cache_get(cursor.file, cursor.block, &slot);
        if (!ok())
            return nullptr;
        cursor.slot = static_cast<int16_t>(slot);
    }
    return icode_page(cursor.slot);
}

void close_file_code(int file)
{
    if (file < 1 || file > FILECODE_COUNT)
        return;
    zfilecode& f = zstate->blockfiles.files[file];
    // The use count is set to 1 first, so that the close sees a single user whatever count was
    // held.
    if (f.use_count > 0 || f.open_slot != 0) {
        f.use_count = 1;
        filecode_close_io(file);
    }
    filecode_forget(file);
    f.name[0] = '\0';
}

// Opens the named block file for reading as a workspace file code; 0 on failure.
int open_ws_code(const char* path)
{
    int code = 0;
    filecode_open(path, "", FOPEN_BLOCK_WS, CFILEWSREAD, &code);
    return code;
}

bool dir_grow(zwsdir* dir)
{
    // Capacities run 8, 16, 32 and so on. When realloc fails, the old entries and capacity stay as
    // they were and wsdir_free can still release them.
    int32_t cap = dir->capacity < 8 ? 8 : dir->capacity * 2;
    auto* e = static_cast<zwsdirentry*>(std::realloc(dir->entries, sizeof(zwsdirentry) * cap));
    if (e == nullptr)
        return false;
    dir->entries = e;
    dir->capacity = cap;
    return true;
}

// Reads the directory entries from first to end, calling take for every entry
// after the first; stops when take returns true. False on damage or a code.
template <typename Take>
bool dir_walk(int file, int32_t first, int32_t end, Take take)
{
    // An end equal to first is an empty directory and passes; the loop then reads nothing.
    if (!position_valid(first) || end < first) {
        msgcode_set("UIFWSP");
        return false;
    }
    int32_t pos = first;
    // The first entry is the workspace's own; it is checked and stepped over like the others but
    // not given to take.
    bool first_entry = true;
    while (pos < end && ok()) {
        int32_t block = pos / WS_BLOCK;
        int index = pos % WS_BLOCK;
        const uint8_t* page = read_block_page(file, block);
        if (page == nullptr)
            return false;
        // The writer does not split an entry over two blocks. A zero where a name would begin is
        // the unused rest of a block, so the walk goes on at the next one.
        if (page[index] == 0) {
            pos = (block + 1) * WS_BLOCK;
            continue;
        }
        const void* z = std::memchr(page + index, 0, static_cast<size_t>(WS_BLOCK - index));
        int len = z == nullptr ? -1 : static_cast<int>(static_cast<const uint8_t*>(z) - (page + index));
        // An entry is the name, its zero and four bytes of table position, so a name of 8 takes 13
        // bytes. All of it must lie in this block, which keeps the copy and the ws_get32 below
        // inside the page.
        if (len < 0 || len > WS_NAME_MAX || index + len + 5 > WS_BLOCK) {
            msgcode_set("UIFWSP");
            return false;
        }
        char name[WS_NAME_MAX + 1];
        std::memcpy(name, page + index, static_cast<size_t>(len));
        name[len] = '\0';
        int32_t table = static_cast<int32_t>(ws_get32(page + index + len + 1));
        // Moved on before take is called, so the position no longer depends on the page, which
        // take may cause to be replaced.
        pos += len + 5;
        if (!first_entry && take(name, table))
            return true;
        first_entry = false;
    }
    // Without a stop by take, the result is true only when the end was reached with no code
    // pending.
    return ok();
}

}  // namespace

// The four bytes go through ws_get32, which settles the byte order, and are then copied as bits,
// not converted as a number.
float ws_get_real(const uint8_t* p)
{
    uint32_t bits = ws_get32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

void ws_put_real(uint8_t* p, float v)
{
    uint32_t bits = 0;
    // Magnitudes below 1e-10, negative zero included, are stored as four zero bytes. The
    // comparison is negated so that a NaN, for which it is false, keeps its bits.
    if (!(std::fabs(v) < 1e-10f))
        std::memcpy(&bits, &v, 4);
    ws_put32(p, bits);
}

// Leaves an empty list that can be filled or freed again; the name in dir stays.
void wsdir_free(zwsdir* dir)
{
    std::free(dir->entries);
    dir->entries = nullptr;
    dir->count = 0;
    dir->capacity = 0;
}

// ---- State

void wsfile_startup_reset()
{
    // Only the kept descriptor is deleted; one that was handed out belongs to its holder.
    delete spare;
    spare = nullptr;
    cursor = zwscursor{};
    // The reset may run before zstate exists, so the flag is cleared only when it does.
    if (zstate != nullptr)
        zstate->wsfile_flags[0] = 0;
    image_list_clear();
}

// One flag for all workspace files: a successful wsfile_open sets it, a failed header check and
// wsfile_close clear it.
bool wsfile_is_open()
{
    return zstate->wsfile_flags[0] != 0;
}

// The caller owns the result until wsfile_give_back. A reused descriptor is put back to its
// initial values, so nothing of the last file remains; without memory the result is null with
// UILSPA.
zwsfile* wsfile_take()
{
    zwsfile* ws = spare;
    spare = nullptr;
    if (ws == nullptr) {
        ws = new (std::nothrow) zwsfile();
        if (ws == nullptr) {
            msgcode_set("UILSPA");
            return nullptr;
        }
        return ws;
    }
    *ws = zwsfile{};
    return ws;
}

// Keeps the newest descriptor and deletes the one kept before. Giving back the kept one again does
// nothing, as it would otherwise be deleted and still be held. The file must be closed by the
// caller.
void wsfile_give_back(zwsfile* ws)
{
    if (ws == nullptr || ws == spare)
        return;
    delete spare;
    spare = ws;
}

// wsfile_begin calls this before the first record of a pass. A running value missing here would
// carry over from the design read before.
void wsvalues_reset(zwsvalues* v)
{
    v->rule_type = -100;
    v->subtype = 0;
    v->pointage = -100;
    v->bridge_state = -101;
    v->bridge_width = -101.0f;
    v->bridge_ref = -1;
    v->width_ref = 0;
    v->text_size = -100.0f;
    v->text_angle = -100.0f;
    v->text_third = -100.0f;
    v->text_extra[0] = 0.0f;
    v->text_extra[1] = 1.0f;
    v->pen = {1e10f, 1e10f};
    v->last_line = -100;
    v->value = 0.0f;
    v->dim_head = 0;
    v->dim_text[0] = v->dim_text[1] = v->dim_text[2] = 0;
    v->dim_round = 0;
    v->dim_suffix = 0;
    v->arrow_setting = 0;
    v->report_file = 0;
    v->calc_len = 0;
    v->desc_len = 0;
}

// ---- Reading

void wsfile_open(const char* name, bool search, const zblockio* stream, searchlistnode** found,
                 zwsfile** out, uint8_t caller_flag)
{
    *out = nullptr;
    if (found != nullptr)
        *found = nullptr;
    // Set in advance for the ways out that try no file, such as an empty name; each attempt to
    // open clears it first.
    msgcode_set("UFANEX");
    setfilenamerr(name != nullptr ? name : "");
    int code = 0;
    if (stream != nullptr) {
        msgcode_clear();
        // With a stream the name serves only the error text; the file is reached through the given
        // operations.
        code = filecode_open_ops(stream, "", FOPEN_BLOCK_WS, CFILEWSREAD);
    } else if (name == nullptr || name[0] == '\0') {
        return;
    } else if (search && usesearch(name) && getsearchdirs() != nullptr) {
        // Each workspace directory on its own, in list order.
        for (searchlistnode* d = getsearchdirs(); d != nullptr && code == 0; d = d->next) {
            // The first directory whose file opens wins. A file that exists but does not open lets
            // the search go on, and its code stays unless a later attempt clears it.
            if (d->kind != search_work)
                continue;
            char path[io_path_max] = {0};
            catdirfile(d, name, path);
            if (!fileexistsconst(path))
                continue;
            msgcode_clear();
            code = open_ws_code(path);
            if (code != 0 && found != nullptr)
                *found = d;
        }
        // An attempt that failed without leaving a code of its own is reported as not found.
        if (code == 0 && ok())
            msgcode_set("UFANEX");
    } else {
        // Searching off: a bare name is the file of the current directory.
        char path[io_path_max] = {0};
        // The 2 is for the "./" in front, and the strict comparison leaves room for the ending
        // zero: "job" becomes "./job".
        if (usesearch(name) && !IsURL(name) && std::strlen(name) + 2 < static_cast<size_t>(io_path_max)) {
            std::strcpy(path, "./");
            std::strcat(path, name);
        } else {
            std::strncpy(path, name, io_path_max - 1);
        }
        msgcode_clear();
        code = open_ws_code(path);
    }
    if (code == 0) {
        if (ok())
            msgcode_set("UFANEX");
        return;
    }
    msgcode_clear();
    zwsfile* ws = wsfile_take();
    if (ws == nullptr) {
        // The file code is already open here and has no descriptor to own it, so it is released at
        // once.
        close_file_code(code);
        return;
    }
    ws->file = static_cast<uint8_t>(code);
    ws->open = true;
    ws->save_mode = 0;
    ws->writing = false;
    ws->caller_flag = caller_flag;
    ws->unknown_count = 0;
    // The cursor is placed in block 1 before the check, so it belongs to this file whatever was
    // read before.
    cursor_set(code, WS_BLOCK);
    check_workspace_header(ws);
    if (!ok()) {
        // Closing may set codes of its own, so the verdict of the header check is put aside and
        // restored at the end. The cursor is cleared because its file code is no longer open.
        zmsgcode kept = zstate->msgcode;
        msgcode_clear();
        close_file_code(code);
        wsfile_give_back(ws);
        cursor = zwscursor{};
        zstate->msgcode = kept;
        zstate->wsfile_flags[0] = 0;
        return;
    }
    *out = ws;
    zstate->wsfile_flags[0] = 1;
}

// Reports through the message code: blank means a workspace that can be read, with format, version
// and aix filled in. It works on a copy of block 1, so the cached page and the short read share
// the steps that follow.
void check_workspace_header(zwsfile* ws)
{
    uint8_t page[WS_BLOCK];
    const uint8_t* cached = read_block_page(ws->file, 1);
    if (cached != nullptr) {
        std::memcpy(page, cached, WS_BLOCK);
    } else {
        // Any other code is a failed read and stands as it is; only an early end is looked into
        // further.
        if (!msgcode_is("UIFEOF"))
            return;
        // Shorter than one block: no workspace, but its kind may still be told.
        msgcode_clear();
        if (!short_block_read(ws->file, page)) {
            msgcode_set("UIFEOF");
            return;
        }
        // The start of a workspace header (what is there of it) is a
        // workspace cut short within its first block: it ends early.
        const uint16_t dir_kind = ws_get16(page + HDR_DIR_KIND);
        // Kind 0 counts as well, since a file that ends before the kind field reads as zero there.
        // A 12-byte file with the right first seven bytes is thus a cut workspace, not a foreign
        // file.
        if (std::memcmp(page + HDR_MAGIC, "I-code ", 7) == 0 && (dir_kind == WSPART_HEADER_DIR || dir_kind == 0)) {
            msgcode_set("UIFEOF");
            return;
        }
        msgcode_set("UIFWSP");
    }
    if (ok()) {
        // Formats from WS_FORMAT_MIN to the current one pass. Newer ones below 2000 give UWSPCE;
        // older ones and those from 2000 up give AWSPCE.
        uint16_t format = ws_get16(page + HDR_FORMAT);
        if (std::memcmp(page + HDR_MAGIC, "I-code ", 7) != 0)
            msgcode_set("UIFWSP");
        else if (format == WS_FORMAT_CURRENT || (format >= WS_FORMAT_MIN && format < WS_FORMAT_CURRENT))
            ;
        else if (format > WS_FORMAT_CURRENT && format < 2000)
            msgcode_set("UWSPCE");
        else
            msgcode_set("AWSPCE");
        if (ok() && ws_get16(page + HDR_DIR_KIND) != WSPART_HEADER_DIR)
            msgcode_set("UIFWSP");
        // Stored for refused formats too, so the values are those of the file and no proof that it
        // was accepted.
        ws->format = static_cast<int16_t>(format);
        ws->version = static_cast<int16_t>(ws_get16(page + HDR_VERSION));
        ws->aix = static_cast<uint16_t>(ws->version) < WS_VERSION_AIX_BELOW &&
                  std::memcmp(page + HDR_PLATFORM, "AIX", 3) == 0;
    }
    if (ok())
        return;
    // Only a refused file comes here. A kind from 2 to 15 replaces the code with a more exact one
    // whose last character is the kind as a hex digit: kind 10 gives "FTYPEA".
    int kind = file_sniff_magic(page);
    if (kind >= 2 && kind <= 15) {
        char code[7] = "FTYPE ";
        code[5] = "0123456789ABCDEF"[kind];
        msgcode_set(code);
    }
}

void wsfile_close(zwsfile** handle)
{
    zwsfile* ws = *handle;
    if (ws == nullptr)
        return;
    // A code pending at the call is put aside, because the steps below need a blank one, and it
    // wins over anything the close reports.
    zmsgcode pending = zstate->msgcode;
    msgcode_clear();
    int file = ws->file;
    if (file >= 1 && file <= FILECODE_COUNT && zstate->blockfiles.files[file].use_count > 0) {
        // Flushed before the file code is forgotten, while the changed pages can still be written.
        // A failed flush does not stop the close; its code is kept and put back after it.
        block_cache_flush(file);
        zmsgcode flush_code = zstate->msgcode;
        msgcode_clear();
        close_file_code(file);
        if (!code_blank(flush_code))
            zstate->msgcode = flush_code;
    }
    if (ws->section_file != 0 || ws->include_file != 0)
        wsfile_temp_files_close(ws);
    wsfile_patterns_release(ws);
    // The file code can be given to another file, so a cursor still naming it is cleared.
    if (cursor.file == file)
        cursor = zwscursor{};
    // Last use of the descriptor: give_back may keep it for the next open, so nothing may read ws
    // after this.
    wsfile_give_back(ws);
    *handle = nullptr;
    zstate->wsfile_flags[0] = 0;
    icode_buf_reset();
    if (!code_blank(pending))
        zstate->msgcode = pending;
}

// A result of 0 means failure, with the code set, as 0 is no valid position.
int32_t wsfile_part_table(zwsfile* ws)
{
    const uint8_t* page = read_block_page(ws->file, 1);
    if (page == nullptr)
        return 0;
    int32_t pos = static_cast<int32_t>(ws_get32(page + HDR_MAIN_TABLE));
    if (!position_valid(pos)) {
        msgcode_set("UIFWSP");
        return 0;
    }
    return pos;
}

// Finds the byte range of one part, with end exclusive; a table entry is a 16-bit kind and two
// 32-bit positions. Both results are 0 unless the kind is found, and a missing kind gives ATABLE,
// while damage gives UIFWSP.
void part_lookup(int file, int32_t table_pos, int kind, int max_kind, int32_t* first, int32_t* end)
{
    *first = 0;
    *end = 0;
    if (!position_valid(table_pos)) {
        msgcode_set("ATABLE");
        return;
    }
    int32_t block = table_pos / WS_BLOCK;
    int index = table_pos % WS_BLOCK;
    // A table lies in the blocks it begins in and follows; bound the walk by
    // the number of kinds a table can hold.
    for (int n = 0; n <= max_kind + 1; ++n) {
        // An entry that would cross the block's end was written at the start of the next one.
        if (index + WS_PART_ENTRY > WS_BLOCK) {
            ++block;
            index = 0;
        }
        const uint8_t* page = read_block_page(file, block);
        if (page == nullptr)
            return;
        // Read as signed, so 0, a large value or a negative one ends the table.
        int k = static_cast<int16_t>(ws_get16(page + index));
        if (k < 1 || k > max_kind)
            break;
        if (k == kind) {
            int32_t a = static_cast<int32_t>(ws_get32(page + index + 2));
            int32_t b = static_cast<int32_t>(ws_get32(page + index + 6));
            // A range with equal ends is an empty part and valid.
            if (!position_valid(a) || b < a) {
                msgcode_set("UIFWSP");
                return;
            }
            *first = a;
            *end = b;
            return;
        }
        index += WS_PART_ENTRY;
    }
    msgcode_set("ATABLE");
}

void part_lookup_optional(zwsfile* ws, int32_t table_pos, int kind, int32_t* first, int32_t* end)
{
    part_lookup(ws->file, table_pos, kind, WS_PART_KIND_READ_MAX, first, end);
    // Only the missing entry is forgiven and becomes an empty range. Damage and read errors keep
    // their code, so callers still have to test it.
    if (msgcode_is("ATABLE")) {
        msgcode_clear();
        *first = 0;
        *end = 0;
    }
}

// Fills dir from its start and reuses the entries it already has, growing them when needed. A
// failure leaves the entries read so far, with the code set.
void wsdir_read(int file, int32_t first, int32_t end, zwsdir* dir)
{
    dir->count = 0;
    dir_walk(file, first, end, [dir](const char* name, int32_t table) {
        // Returning true ends the walk, which then counts as successful; the shortage of memory
        // shows only in the code.
        if (dir->count >= dir->capacity && !dir_grow(dir)) {
            msgcode_set("UILSPA");
            return true;
        }
        zwsdirentry& e = dir->entries[dir->count++];
        // The walk has already refused names longer than WS_NAME_MAX.
        std::strcpy(e.name.data(), name);
        e.table_pos = table;
        return false;
    });
}

// The entry named as the directory record names it. The first entry (the
// workspace itself) is passed over, as wsdir_read passes it over: the names
// looked up are those of placed designs, and one that happens to carry the
// workspace's own name would otherwise be read from the main part table, so
// the layout would be restored again as its own one-up.
int32_t wsdir_find(zwsfile* ws, const zwsdir* dir)
{
    const uint8_t* page = read_block_page(ws->file, 1);
    if (page == nullptr)
        return 0;
    // Both ends are taken from the page before the walk, whose fetches may reuse its slot. The
    // directory ends where the main table begins.
    int32_t first = static_cast<int32_t>(ws_get32(page + HDR_DIR_FIRST));
    int32_t end = static_cast<int32_t>(ws_get32(page + HDR_MAIN_TABLE));
    int32_t found = 0;
    dir_walk(ws->file, first, end, [&](const char* name, int32_t table) {
        if (std::strcmp(name, dir->name.data()) == 0) {
            found = table;
            return true;
        }
        return false;
    });
    // Still 0 when the name is absent or the walk failed; the message code tells the two apart.
    return found;
}

// Finds the parts of the workspace or of one placed design and starts reading its stream. It
// returns 0 when the named design was not found and otherwise 1, also on errors, so callers need
// both the result and the message code.
int wsfile_begin(zwsfile* ws, zwsdir* dir)
{
    wsvalues_reset(&ws->cur);
    image_numbers_clear();
    ws->image_count = 0;
    ws->include_depth = 0;
    ws->section_count = 0;
    ws->include_count = 0;
    ws->image3d_set = false;
    // A file being written needs only the resets above, as it has no part table to read yet.
    if (ws->writing)
        return 1;
    int32_t table = wsfile_part_table(ws);
    if (!ok())
        return 1;
    bool main_ws = true;
    // A dir with a name selects that placed design; one without a name is filled with the list of
    // placed designs; null reads the workspace alone.
    if (dir != nullptr && dir->name[0] != '\0') {
        table = wsdir_find(ws, dir);
        if (table == 0)
            return 0;
        main_ws = false;
    } else if (dir != nullptr) {
        const uint8_t* page = read_block_page(ws->file, 1);
        if (page == nullptr)
            return 1;
        wsdir_read(ws->file, static_cast<int32_t>(ws_get32(page + HDR_DIR_FIRST)), table, dir);
        if (!ok())
            return 1;
    }
    // Cleared first, so that a kind which is not found below has the range 0 to 0 and reads as
    // empty.
    zwsparts& p = ws->parts;
    p = zwsparts{};
    // These two parts are required: a table without one of them ends the start with ATABLE.
    for (int kind : {WSPART_STREAM, WSPART_SECTIONS}) {
        part_lookup(ws->file, table, kind, WS_PART_KIND_READ_MAX, &p.first[kind], &p.end[kind]);
        if (!ok())
            return 1;
    }
    part_lookup(ws->file, table, WSPART_INCLUDE_NAMES, WS_PART_KIND_READ_MAX, &p.first[WSPART_INCLUDE_NAMES],
                &p.end[WSPART_INCLUDE_NAMES]);
    // Included designs are found through one of two parts. Without the names part, WSPART_INCLUDES
    // is required; an ATABLE from that second lookup is a real error.
    if (msgcode_is("ATABLE")) {
        msgcode_clear();
        ws->embedded_designs = false;
        part_lookup(ws->file, table, WSPART_INCLUDES, WS_PART_KIND_READ_MAX, &p.first[WSPART_INCLUDES],
                    &p.end[WSPART_INCLUDES]);
        if (!ok())
            return 1;
    } else if (ok()) {
        // A placed design that has the names part leaves the flag as it was set before.
        if (main_ws)
            ws->embedded_designs = true;
    } else {
        return 1;
    }
    for (int kind : {WSPART_IMAGES, WSPART_COMMANDS, WSPART_USE_LINES, WSPART_PATTERNS, WSPART_WIDTH_PATTERNS,
                     WSPART_EMBEDDED}) {
        part_lookup_optional(ws, table, kind, &p.first[kind], &p.end[kind]);
        if (!ok())
            return 1;
    }
    ws->fold_version = 0;
    // Goes from the newest kind down, so the first part that is not empty decides the version:
    // with only FOLD3 and FOLD1 filled, FOLD3 does. The older ranges are still looked up.
    for (int kind = WSPART_FOLD4; kind >= WSPART_FOLD1 && ok(); --kind) {
        part_lookup_optional(ws, table, kind, &p.first[kind], &p.end[kind]);
        if (ws->fold_version == 0 && p.end[kind] > p.first[kind])
            ws->fold_version = static_cast<int16_t>(kind - WSPART_FOLD1 + 1);
    }
    part_lookup_optional(ws, table, WSPART_FOLD_LINKS, &p.first[WSPART_FOLD_LINKS], &p.end[WSPART_FOLD_LINKS]);
    part_lookup_optional(ws, table, WSPART_FOLD_LINKS2, &p.first[WSPART_FOLD_LINKS2], &p.end[WSPART_FOLD_LINKS2]);
    part_lookup_optional(ws, table, WSPART_FOLD_POINTS, &p.first[WSPART_FOLD_POINTS], &p.end[WSPART_FOLD_POINTS]);
    part_lookup_optional(ws, table, WSPART_FOLD_POS2, &p.first[WSPART_FOLD_POS2], &p.end[WSPART_FOLD_POS2]);
    // The older part is stored under the newer kind, so later readers have one range to look at.
    if (p.end[WSPART_FOLD_POS2] == p.first[WSPART_FOLD_POS2])
        part_lookup_optional(ws, table, WSPART_FOLD_POS, &p.first[WSPART_FOLD_POS2], &p.end[WSPART_FOLD_POS2]);
    if (!ok())
        return 1;
    // The ends are tested before anything is read, so a file cut short is refused here and not in
    // the middle of a part.
    for (int kind = 1; kind <= WS_PART_KIND_WRITE_MAX && ok(); ++kind)
        part_end_check(ws, p.first[kind], p.end[kind]);
    if (!ok())
        return 1;
    ws->image_pos = p.first[WSPART_IMAGES];
    ws->embed_pos = p.first[WSPART_EMBEDDED];
    // The section record below is read by page and not through the cursor, so the cursor still
    // stands at the stream when record_read is called.
    cursor_set(ws->file, p.first[WSPART_STREAM]);
    ws->stream_start = 0;
    if (p.end[WSPART_SECTIONS] - p.first[WSPART_SECTIONS] >= WS_SECTION_RECORD) {
        int32_t pos = p.first[WSPART_SECTIONS];
        // A record that does not fit in the rest of the block stands at the start of the next one.
        if (pos % WS_BLOCK + WS_SECTION_RECORD > WS_BLOCK)
            pos = (pos / WS_BLOCK + 1) * WS_BLOCK;
        const uint8_t* page = read_block_page(ws->file, pos / WS_BLOCK);
        if (page == nullptr)
            return 1;
        // The record-stream start is the u32 of bytes 27-30 of the section
        // record, where the writer puts it (byte 0 is the depth, 1-10 the
        // name, 11-26 four reals); read from byte 28 it would mix the start
        // with the first byte of the end position.
        ws->stream_start = static_cast<int32_t>(ws_get32(page + pos % WS_BLOCK + 27));
    }
    // An empty stream has no first record to fetch.
    if (p.end[WSPART_STREAM] > p.first[WSPART_STREAM])
        record_read(ws);
    return 1;
}

// Puts the cursor at the variables part of the workspace or of a placed design, and its end in
// var_end, which bounds wsfile_next_record. It returns 1 when that worked; a name that is not
// found gives 0 without a code from here.
int wsfile_seek_section(zwsfile* ws, zwsdir* dir)
{
    if (ws->writing)
        return 0;
    int32_t table = 0;
    if (dir != nullptr && dir->name[0] != '\0') {
        table = wsdir_find(ws, dir);
        if (table == 0)
            return 0;
    } else {
        table = wsfile_part_table(ws);
        if (!ok())
            return 0;
    }
    part_lookup(ws->file, table, WSPART_VARIABLES, WS_PART_KIND_READ_MAX, &ws->var_first, &ws->var_end);
    if (ok())
        part_end_check(ws, ws->var_first, ws->var_end);
    if (!ok())
        return 0;
    cursor_set(ws->file, ws->var_first);
    return 1;
}

// ---- Cursor

zwscursor* wscursor()
{
    // Gives the shared cursor itself. Whoever changes it must keep pos, block and index in
    // agreement, as cursor_set does.
    return &cursor;
}

void wscursor_seek(int file, int32_t pos)
{
    cursor_set(file, pos);
}

// Gives n bytes at the cursor without moving it. They must all lie in the current block, as the
// pointer reaches no further than its page, and the pointer is good only until the next fetch.
const uint8_t* wscursor_peek(int n)
{
    if (n < 1 || cursor.index + n > WS_BLOCK) {
        msgcode_set("UIFWSP");
        return nullptr;
    }
    const uint8_t* page = cursor_page();
    return page == nullptr ? nullptr : page + cursor.index;
}

// Reaching the block's end exactly moves to the next block, so the index stays inside a block. A
// larger step lands at the start of the next block too, since the position is computed anew there.
void wscursor_advance(int n)
{
    cursor.index = static_cast<int16_t>(cursor.index + n);
    cursor.pos += n;
    if (cursor.index >= WS_BLOCK)
        wscursor_next_block();
}

void wscursor_next_block()
{
    ++cursor.block;
    cursor.index = 0;
    // Computed from the block number, which also drops the unread rest of the block left behind.
    cursor.pos = cursor.block * WS_BLOCK;
    cursor.slot = 0;
}

// Finds the next key and leaves the cursor on it, since the read functions below count the four
// key bytes in. It returns 0 at the end of the part or with a code set.
int wsfile_next_record(uint32_t* key, zwsfile* ws)
{
    *key = 0;
    while (ok()) {
        if (cursor.pos >= ws->var_end)
            return 0;
        // Fewer than five bytes are left, too few for a four-byte key with any data behind it, so
        // the search goes to the next block.
        if (cursor.index > WS_BLOCK - 5) {
            wscursor_next_block();
            continue;
        }
        const uint8_t* p = wscursor_peek(4);
        if (p == nullptr)
            return 0;
        uint32_t k = ws_get32(p);
        if (k != 0) {
            cursor.record_start = cursor.pos;
            *key = k;
            return 1;
        }
        // Four zero bytes are no key. The step of one byte repeats until a key shows or the test
        // above leaves the block.
        wscursor_advance(1);
    }
    return 0;
}

// Reads from the key on: four key bytes and four of value, so the cursor ends behind the record.
// On failure the result is 0 and the cursor stays.
void wsfile_read_long(zwsfile* ws, int32_t* out)
{
    (void)ws;
    *out = 0;
    const uint8_t* p = wscursor_peek(8);
    if (p == nullptr)
        return;
    *out = static_cast<int32_t>(ws_get32(p + 4));
    wscursor_advance(8);
}

// Like wsfile_read_long, with two bytes of value, so the record takes six.
void wsfile_read_short(zwsfile* ws, int16_t* out)
{
    (void)ws;
    *out = 0;
    const uint8_t* p = wscursor_peek(6);
    if (p == nullptr)
        return;
    *out = static_cast<int16_t>(ws_get16(p + 4));
    wscursor_advance(6);
}

// The record is the key, a length byte and the text: three characters take eight bytes. The length
// can be 255, so out needs room for 256 with the ending zero.
void wsfile_read_text(zwsfile* ws, char* out, int* length)
{
    *length = 0;
    out[0] = '\0';
    const uint8_t* p = wscursor_peek(5);
    if (p == nullptr)
        return;
    int n = p[4];
    // The first look could cover only the length; this one makes sure that the whole text lies in
    // the block before it is copied.
    p = wscursor_peek(5 + n);
    if (p == nullptr)
        return;
    std::memcpy(out, p + 5, static_cast<size_t>(n));
    out[n] = '\0';
    // Texts of the older formats are in Roman-8 and are converted in place.
    if (ws->format <= WS_FORMAT_OLD_TEXT)
        charset_roman8_to_ansi(out, n, out);
    *length = n;
    wscursor_advance(5 + n);
}

// Gives 0 to 255, so -1 cannot be mistaken for data; the code is then set.
int wsfile_read_byte(zwsfile* ws)
{
    (void)ws;
    const uint8_t* p = wscursor_peek(1);
    if (p == nullptr)
        return -1;
    int b = *p;
    wscursor_advance(1);
    return b;
}

// ---- Writing

void wsout_begin_file(int file)
{
    // Starts the output; file 0 is output to memory, for which the reset is enough. The reset
    // comes first so that the file, block and page set after it stay.
    zicodewriter& w = zstate->writer;
    icode_buf_reset();
    w.file = static_cast<uint8_t>(file);
    if (file == 0)
        return;
    int slot = 0;
    block_cache_get(file, 1, &slot);
    if (!ok())
        return;
    zstate->blockfiles.slots[slot].dirty = 1;
    w.block = 1;
    w.page = static_cast<int16_t>(slot);
}

// Gives n zeroed bytes in one block for the caller to fill, or null with a code set. The pointer
// must be used before the next reservation or fetch, which may reuse its page.
uint8_t* wsout_reserve(int n)
{
    if (!ok())
        return nullptr;
    icode_buf_reserve(n);
    if (!ok())
        return nullptr;
    // The page and the start are taken after the reservation, because that may have moved the
    // writer to a new block.
    uint8_t* page = out_current_page();
    if (page == nullptr)
        return nullptr;
    uint8_t* p = page + zstate->writer.start;
    // Callers rely on the zeros: names get their ending zero and unset fields their value from
    // here.
    std::memset(p, 0, static_cast<size_t>(n));
    return p;
}

void wsout_stream(const void* bytes, int32_t n)
{
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    while (n > 0 && ok()) {
        int room = WS_BLOCK - zstate->writer.fill;
        // Takes what fits in the rest of the block: with 10 bytes of room, 25 are written as 10
        // and then 15. In a full block the next piece may be up to a whole block.
        int k = room > 0 ? (n < room ? n : room) : (n < WS_BLOCK ? n : WS_BLOCK);
        uint8_t* p = wsout_reserve(k);
        if (p == nullptr)
            return;
        std::memcpy(p, from, static_cast<size_t>(k));
        from += k;
        n -= k;
    }
}

// The start of the latest reservation, unless wsout_set_record_pos has changed it; part_mark takes
// a part's start from here.
int32_t wsout_record_pos()
{
    return zstate->writer.start_pos;
}

int32_t wsout_end_pos()
{
    return zstate->writer.pos;
}

// Changes only the remembered start and no output. The copy functions use it to mark a part before
// its first record exists, and put the old value back.
void wsout_set_record_pos(int32_t pos)
{
    zstate->writer.start_pos = pos;
}

void wsout_patch32(int32_t pos, uint32_t value)
{
    // The four bytes must lie in one block, since only one page is written.
    if (!position_valid(pos) || pos % WS_BLOCK > WS_BLOCK - 4) {
        msgcode_set("ATABLE");
        return;
    }
    uint8_t* page = out_block_page(pos / WS_BLOCK);
    if (page != nullptr)
        ws_put32(page + pos % WS_BLOCK, value);
}

// Reads back what was already put out, in memory or in a file. A result of 0 may be a failure, so
// callers test the code.
uint32_t wsout_peek32(int32_t pos)
{
    if (!position_valid(pos) || pos % WS_BLOCK > WS_BLOCK - 4) {
        msgcode_set("ATABLE");
        return 0;
    }
    uint8_t* page = out_block_page(pos / WS_BLOCK);
    return page == nullptr ? 0 : ws_get32(page + pos % WS_BLOCK);
}

void recname_table_write(int32_t* first, int32_t* end)
{
    // Two bytes for the release and one for the closing zero, then code, length, name and its zero
    // for each record: "Bridges" takes 3 + 7 = 10. The sum is reserved at once, so the table lies
    // in one block.
    int size = 2 + 1;
    for (const recname& r : record_names)
        size += 3 + static_cast<int>(std::strlen(r.name));
    uint8_t* p = wsout_reserve(size);
    if (p == nullptr)
        return;
    *first = wsout_record_pos();
    ws_put16(p, WS_RELEASE);
    int at = 2;
    for (const recname& r : record_names) {
        int len = static_cast<int>(std::strlen(r.name));
        p[at] = r.code;
        p[at + 1] = r.length;
        std::memcpy(p + at + 2, r.name, static_cast<size_t>(len));
        p[at + 2 + len] = 0;
        at += 3 + len;
    }
    p[at] = 0;
    *end = wsout_end_pos();
}

// Puts the writer at the start of block 1 and fills bytes 0 to 13 of the header. The remaining
// fields wait for wsheader_write, which knows their positions.
void wsheader_begin(int32_t save_mode, int16_t format)
{
    zicodewriter& w = zstate->writer;
    w.fill = 0;
    w.start = 0;
    w.pos = WS_BLOCK;
    w.start_pos = WS_BLOCK;
    uint8_t* p = wsout_reserve(14);
    if (p == nullptr)
        return;
    std::memcpy(p, "I-code MS ", 10);
    // Save modes 1 to 5 get the old version number, all others the current one.
    int version = save_mode >= 1 && save_mode <= 5 ? WS_VERSION_OLD : WS_VERSION_CURRENT;
    ws_put16(p + HDR_VERSION, static_cast<uint32_t>(version));
    ws_put16(p + HDR_FORMAT, static_cast<uint32_t>(format));
}

void wsheader_write(const char* ws_name, int32_t save_mode, int16_t format, zplacedlist* list)
{
    (void)save_mode;
    (void)format;
    if (!ok())
        return;
    zicodewriter& w = zstate->writer;
    // Skips the fixed header fields, which are filled below once the positions they hold are
    // known.
    w.fill = HDR_NAMES_AT;
    w.pos = WS_BLOCK + HDR_NAMES_AT;
    int32_t names_first = 0, names_end = 0;
    recname_table_write(&names_first, &names_end);
    // Fetched after the reservation, which may have given the slot of block 1 to another block.
    uint8_t* block1 = out_block_page(1);
    if (block1 == nullptr)
        return;
    ws_put16(block1 + HDR_NAMES_KIND, WSPART_HEADER_NAMES);
    ws_put32(block1 + HDR_NAMES_FIRST, static_cast<uint32_t>(names_first));
    ws_put32(block1 + HDR_NAMES_END, static_cast<uint32_t>(names_end));
    ws_put16(block1 + HDR_DIR_KIND, WSPART_HEADER_DIR);
    // The directory follows the names. If its first entry does not fit in the block, the gap is
    // zero and dir_walk steps over it.
    ws_put32(block1 + HDR_DIR_FIRST, static_cast<uint32_t>(names_end));
    // The workspace's own entry, then one placeholder per placed design.
    auto entry = [](const char* name, int32_t* placeholder) {
        size_t len = std::strlen(name);
        if (len > static_cast<size_t>(WS_NAME_MAX)) {
            msgcode_set("UITBUF");
            return;
        }
        uint8_t* p = wsout_reserve(static_cast<int>(len) + 5);
        if (p == nullptr)
            return;
        std::memcpy(p, name, len);
        *placeholder = wsout_record_pos() + static_cast<int32_t>(len) + 1;
        // A valid position for the time being. The entry's own place is remembered, so the true
        // table position can be patched in later.
        ws_put32(p + len + 1, static_cast<uint32_t>(wsout_end_pos()));
    };
    int32_t own = 0;
    entry(ws_name != nullptr ? ws_name : "", &own);
    for (zplacedentry* e = list != nullptr ? list->first : nullptr; e != nullptr && ok(); e = e->next)
        entry(e->name.data(), &e->placeholder);
    if (!ok())
        return;
    // The main table is to follow the directory directly, so part_table_write must come next for
    // it. The own entry and the header both point to it.
    int32_t table = wsout_end_pos();
    wsout_patch32(own, static_cast<uint32_t>(table));
    // Fetched once more, since the directory entries may have filled other blocks in between.
    block1 = out_block_page(1);
    if (block1 == nullptr)
        return;
    ws_put32(block1 + HDR_MAIN_TABLE, static_cast<uint32_t>(table));
    ws_put16(block1 + HDR_TABLE_END, 0);
}

void part_table_write(const int16_t* kinds, int n, int32_t* table_pos)
{
    *table_pos = 0;
    int32_t places[WS_PART_KIND_WRITE_MAX];
    if (n < 1 || n > WS_PART_KIND_WRITE_MAX) {
        msgcode_set("ATABLE");
        return;
    }
    // The places are kept because an entry may have moved to a new block, so they cannot be
    // computed from the first one.
    for (int i = 0; i < n; ++i) {
        uint8_t* p = wsout_reserve(WS_PART_ENTRY);
        if (p == nullptr)
            return;
        ws_put16(p, static_cast<uint32_t>(kinds[i]));
        places[i] = wsout_record_pos();
        if (i == 0)
            *table_pos = places[0];
    }
    // Known only after the last entry is reserved, hence the second loop. Each part starts empty,
    // with both ends behind the table, until part_mark sets them.
    uint32_t end = static_cast<uint32_t>(wsout_end_pos());
    for (int i = 0; i < n && ok(); ++i) {
        wsout_patch32(places[i] + 2, end);
        wsout_patch32(places[i] + 6, end);
    }
}

// Sets the start of a part to the latest reservation when which is 0, and otherwise its end to the
// present end of output. The kind must already be in the table, or the code is ATABLE.
void part_mark(zplacedlist* list, int kind, int which)
{
    int32_t table = 0;
    // The placeholder in the directory holds the table position of the current design; without a
    // current design the main table is taken.
    if (list != nullptr && list->current != nullptr)
        table = static_cast<int32_t>(wsout_peek32(list->current->placeholder));
    else
        table = static_cast<int32_t>(wsout_peek32(WS_BLOCK + HDR_MAIN_TABLE));
    if (!ok())
        return;
    if (!position_valid(table)) {
        msgcode_set("ATABLE");
        return;
    }
    int32_t block = table / WS_BLOCK;
    int index = table % WS_BLOCK;
    for (int n = 0; n <= WS_PART_KIND_WRITE_MAX + 1; ++n) {
        // The same steps as in part_lookup, so both find an entry that was moved to the next
        // block.
        if (index + WS_PART_ENTRY > WS_BLOCK) {
            ++block;
            index = 0;
        }
        uint8_t* page = out_block_page(block);
        if (page == nullptr)
            return;
        int k = static_cast<int16_t>(ws_get16(page + index));
        if (k < 1 || k > WS_PART_KIND_WRITE_MAX)
            break;
        if (k == kind) {
            int32_t pos = which == 0 ? wsout_record_pos() : wsout_end_pos();
            ws_put32(page + index + (which == 0 ? 2 : 6), static_cast<uint32_t>(pos));
            return;
        }
        index += WS_PART_ENTRY;
    }
    msgcode_set("ATABLE");
}

// Copies fixed-size records from a block file into the output as one part. The source holds whole
// records from block 1 on, WS_BLOCK / size in each block, with none split.
void part_copy_records(zplacedlist* list, int source, int kind, int size, int32_t count)
{
    if (size < 1 || size > WS_BLOCK) {
        msgcode_set("ATABLE");
        return;
    }
    int per_block = WS_BLOCK / size;
    uint8_t record[WS_BLOCK];
    int32_t saved = wsout_record_pos();
    // Marks the start at the present end, so that a count of 0 leaves an empty part and not the
    // range of something older.
    wsout_set_record_pos(wsout_end_pos());
    part_mark(list, kind, 0);
    wsout_set_record_pos(saved);
    for (int32_t k = 0; k < count && ok(); ++k) {
        // With 5 records in a block, record 7 is in block 2, at place 7 % 5 = 2.
        const uint8_t* page = read_block_page(source, 1 + k / per_block);
        if (page == nullptr)
            return;
        // Copied out first, because the reservation may reuse the cache slot of the source page.
        std::memcpy(record, page + (k % per_block) * size, static_cast<size_t>(size));
        uint8_t* p = wsout_reserve(size);
        if (p == nullptr)
            return;
        std::memcpy(p, record, static_cast<size_t>(size));
        // Marked again now that the first record has its place, which may be in a new block behind
        // the start set above.
        if (k == 0)
            part_mark(list, kind, 0);
    }
    if (ok())
        part_mark(list, kind, 1);
}

// As part_copy_records, but for names of varying length that end in a zero.
void part_copy_names(zplacedlist* list, int source, int32_t count)
{
    int32_t saved = wsout_record_pos();
    wsout_set_record_pos(wsout_end_pos());
    part_mark(list, WSPART_INCLUDE_NAMES, 0);
    wsout_set_record_pos(saved);
    int32_t pos = WS_BLOCK;
    char name[WS_NAME_MAX + 1];
    // The count rises only when a name was copied, so passing over the rest of a block does not
    // use one up.
    for (int32_t k = 0; k < count && ok();) {
        const uint8_t* page = read_block_page(source, pos / WS_BLOCK);
        if (page == nullptr)
            return;
        int index = pos % WS_BLOCK;
        if (page[index] == 0) {
            pos = (pos / WS_BLOCK + 1) * WS_BLOCK;
            continue;
        }
        const void* z = std::memchr(page + index, 0, static_cast<size_t>(WS_BLOCK - index));
        int len = z == nullptr ? -1 : static_cast<int>(static_cast<const uint8_t*>(z) - (page + index));
        // A name must end within its block and fit the local buffer with its zero, which is copied
        // along with it.
        if (len < 0 || len > WS_NAME_MAX) {
            msgcode_set("UIFWSP");
            return;
        }
        std::memcpy(name, page + index, static_cast<size_t>(len + 1));
        uint8_t* p = wsout_reserve(len + 1);
        if (p == nullptr)
            return;
        std::memcpy(p, name, static_cast<size_t>(len + 1));
        if (k == 0)
            part_mark(list, WSPART_INCLUDE_NAMES, 0);
        pos += len + 1;
        ++k;
    }
    if (ok())
        part_mark(list, WSPART_INCLUDE_NAMES, 1);
}
