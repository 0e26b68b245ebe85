// Block files and the block cache: big-endian page accessors, the file-code
// table with its sixteen shared open-file slots, the 51-slot cache kept as a
// circular least-recently-used list with write-back of changed blocks, and
// the part-table lookup of I-code files. All state lives in `zstate`.

#include "kernel/runtime/block_cache.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/runtime/block_file.h"
#include "kernel/runtime/source_text.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Gives callers numbered pages of disk files through three tables in zstate: file codes, a few
// open-file slots shared among them, and cached blocks. An opener gets a code and holds a use of
// it; each cached block holds one more, so the last use ends when both are gone. block_cache_get
// finds or loads a block, and a miss may write back the oldest page and reopen a file whose slot
// was taken. Failures travel in the message code of zstate, which the steps test before going on,
// so it has to be clear on entry.
constexpr int32_t STAMP_NONE = 2147483646;
constexpr int ICODE_FORMAT_CURRENT = 1100;
constexpr int ICODE_FORMAT_OLD_TEXT = 1003;  // and older: texts in HP Roman-8
constexpr int PART_ENTRY_SIZE = 10;
constexpr int PART_KIND_MAX = 32;

zblockfiles& bf()
{
    return zstate->blockfiles;
}

bool code_valid(int code)
{
    return code >= 1 && code <= FILECODE_COUNT;
}

bool write_kind(int32_t kind)
{
    return kind == CFILEWRITE || kind == CFILEWSWRITE;
}

const char* kind_name(int32_t kind)
{
    switch (kind) {
    case CFILEREAD: return "CFILEREAD   ";
    case CFILEWSREAD: return "CFILEWSREAD ";
    case CFILEWRITE: return "CFILEWRITE  ";
    case CFILEWSWRITE: return "CFILEWSWRITE";
    default: return "?           ";
    }
}

uint8_t* page_bytes(int k)
{
    // Slot k of the cache and page k of icode_pages belong together for good: the list moves
    // links, not bytes.
    return zstate->icode_pages[k].bytes.data();
}

void chain_free(zicodedir** head)
{
    zicodedir* d = *head;
    while (d != nullptr) {
        zicodedir* next = d->next;
        delete d;
        d = next;
    }
    *head = nullptr;
}

// Block I/O through the block-file layer; the message code carries failures.
bool bf_read(void* handle, int32_t block, uint8_t* page)
{
    // The result reflects the message code as a whole, so a failure that already stands can count
    // as a failed read; the cache checks msgcode_ok() before it comes here.
    blockfile_read(static_cast<zblockfile*>(handle), block, page, zstate->msgcode.data());
    return msgcode_ok();
}

bool bf_write(void* handle, int32_t block, const uint8_t* page)
{
    blockfile_write(static_cast<zblockfile*>(handle), block, page, zstate->msgcode.data());
    return msgcode_ok();
}

void bf_close(void** handle, uint8_t keep)
{
    zblockfile* h = static_cast<zblockfile*>(*handle);
    blockfile_close(&h, keep);
    *handle = nullptr;
}

// Block files are opened by their names as given: no default extension.
bool bf_open(const zfilecode& f, bool write, void** handle)
{
    zblockfile* h = nullptr;
    blockfile_open(f.name.data(), write, "", static_cast<const zblockio*>(f.ops), &h,
                   zstate->msgcode.data());
    *handle = h;
    return msgcode_ok() && h != nullptr;
}

// Closes the handle of an open-file slot according to its owner's state.
void slot_handle_close(zopenfile& slot, int32_t state)
{
    // Freed before the handle is tested, because a file taken back from memory has a text but no
    // handle.
    source_text_free(&slot.text);
    if (slot.handle == nullptr)
        return;
    // The handle is an untyped pointer, so the state it was opened with decides which library
    // closes it; open_state must not change while the handle is open.
    if (state == FOPEN_BLOCK || state == FOPEN_BLOCK_WS) {
        bf_close(&slot.handle, slot.keep);
    } else {
        auto* stream = static_cast<iostat*>(slot.handle);
        char status[7] = "      ";
        closeio(stream, status);
        deliostat(&stream);
        slot.handle = nullptr;
    }
}

// Empties a cache slot: it names no block any more.
void slot_empty(zblockslot& s)
{
    // Nothing is written and the file's use count stays as it is: a caller that drops a cached
    // block also has to call filecode_release or settle the count itself.
    s.file = 0;
    s.block = 0;
    s.dirty = 0;
}

// Moves slot k to the head of the list (it becomes the most recently used).
void slot_to_head(int k)
{
    zblockfiles& c = bf();
    if (k == c.head)
        return;
    zblockslot& s = c.slots[k];
    if (k == c.tail) {
        // The circle turns by one: the tail becomes the head.
        c.head = static_cast<int16_t>(k);
        c.tail = s.prev;
        return;
    }
    // For k = 3 in the order 1, 2, 3, 4 .. 51, slots 2 and 4 are joined, then 3 goes between 51
    // and 1, giving 3, 1, 2, 4 .. 51. The head is set last because the links before it need the
    // old one.
    c.slots[s.prev].next = s.next;
    c.slots[s.next].prev = s.prev;
    // Insert between the tail and the head.
    s.next = c.head;
    s.prev = c.tail;
    c.slots[c.tail].next = static_cast<int16_t>(k);
    c.slots[c.head].prev = static_cast<int16_t>(k);
    c.head = static_cast<int16_t>(k);
}

}  // namespace

// ---- Start-up

void block_files_reset()
{
    zblockfiles& c = bf();
    for (int k = 1; k <= BLOCK_CACHE_SLOTS; ++k)
        slot_empty(c.slots[k]);
    for (int code = 1; code <= FILECODE_COUNT; ++code) {
        zfilecode& f = c.files[code];
        f.name.fill('\0');
        f.comment.fill('\0');
        f.open_state = FOPEN_UNUSED;
        f.kind = CFILEREAD;
        f.open_slot = 0;
        f.highest_block = 0;
        f.use_count = 0;
        f.old_text = 0;
        f.chain = nullptr;
        f.ops = nullptr;
    }
    for (int k = 1; k <= OPENFILE_COUNT; ++k) {
        zopenfile& o = c.open[k];
        o.owner = 0;
        o.stamp = 0;
        o.handle = nullptr;
        source_text_free(&o.text);
        o.keep = 0;
        o.line_reached = 0;
        o.line_delivered = 0;
        o.line_length = 0;
    }
    source_text_kept_release();
    c.use_counter = 0;
    zstate->cmdlen = 0;
    msgcode_clear();
    block_files_start();
}

// Links the slots into a circle: slot 51 is followed by 1, and slot 1 is preceded by 51. What the
// slots hold is not touched, so a start relies on a zeroed or reset state.
void block_files_start()
{
    zblockfiles& c = bf();
    for (int k = 1; k <= BLOCK_CACHE_SLOTS; ++k) {
        zblockslot& s = c.slots[k];
        s.next = static_cast<int16_t>(k == BLOCK_CACHE_SLOTS ? 1 : k + 1);
        s.prev = static_cast<int16_t>(k == 1 ? BLOCK_CACHE_SLOTS : k - 1);
    }
    c.head = 1;
    c.tail = BLOCK_CACHE_SLOTS;
    // File codes keep FOPEN_UNUSED, the zero of a new record, until given
    // out: a start writes none of the pages they lie on.
    zstate->line_column = 4095;
}

// ---- File codes

void filecode_chain_new(zicodedir** head)
{
    *head = new zicodedir{};
}

void filecode_chain_free(zicodedir** head)
{
    chain_free(head);
}

// Null when the code is out of range or its file has no open slot now. The slot is shared:
// openslot_take may give it to another file, so the pointer should not be kept across calls that
// open files.
zopenfile* filecode_open_slot(int code)
{
    if (code <= 0 || code > FILECODE_COUNT)
        return nullptr;
    int slot = bf().files[static_cast<size_t>(code)].open_slot;
    if (slot < 1 || slot > OPENFILE_COUNT)
        return nullptr;
    return &bf().open[static_cast<size_t>(slot)];
}

void filecode_use(int code)
{
    if (code_valid(code))
        ++bf().files[code].use_count;
}

void filecode_find(const char* name, int32_t kind, int* code_out)
{
    *code_out = 0;
    zblockfiles& c = bf();
    for (int code = 1; code <= FILECODE_COUNT; ++code) {
        zfilecode& f = c.files[code];
        // A code that is neither in use nor open is free, and its old name must not be found. A
        // code with no uses but still open does match, so the file is used again without opening
        // it.
        if (f.use_count <= 0 && f.open_slot == 0)
            f.name[0] = '\0';
        // An empty name stands for no file: it never matches (files reached
        // through an operations table have none).
        if (name[0] != '\0' && f.kind == kind && f.name[0] == name[0] && std::strcmp(f.name.data(), name) == 0) {
            *code_out = code;
            return;
        }
    }
}

int filecode_alloc(const char* name, const char* comment, int32_t open_state, int32_t kind)
{
    zblockfiles& c = bf();
    if (name != nullptr && std::strlen(name) >= static_cast<size_t>(FILECODE_NAME_LEN)) {
        msgcode_set("UITBUF");
        return 0;
    }
    int code = 0;
    // Free means no use and no open slot. The code found here still counts as free until
    // filecode_use raises its count, so that has to follow before the next allocation.
    for (int k = 1; k <= FILECODE_COUNT && code == 0; ++k)
        if (c.files[k].use_count <= 0 && c.files[k].open_slot == 0)
            code = k;
    if (code == 0) {
        // Every file code is busy.
        msgcode_set("UILSPA");
        return 0;
    }
    if (code == FILECODE_COUNT) {
        std::printf("Internal error, used last filecode, file %s\n", name != nullptr ? name : "");
        std::printf("Filename           Filetype   Usecount Opencode\n");
        for (int k = 92; k <= 111; ++k) {
            const zfilecode& f = c.files[k];
            std::printf("%.*s%s%5d%9d\n", FILECODE_NAME_LEN, f.name.data(), kind_name(f.kind),
                        f.use_count, f.open_slot);
        }
    }
    zfilecode& f = c.files[code];
    f.name.fill('\0');
    if (name != nullptr)
        std::strcpy(f.name.data(), name);
    f.comment.fill('\0');
    if (comment != nullptr)
        std::strncpy(f.comment.data(), comment, FILECODE_COMMENT_LEN - 1);
    f.open_state = open_state;
    f.kind = kind;
    f.highest_block = 0;
    f.ops = nullptr;
    return code;
}

void filecode_close_io(int code)
{
    if (!code_valid(code))
        return;
    zblockfiles& c = bf();
    zfilecode& f = c.files[code];
    int slot = f.open_slot;
    if (slot >= 1 && slot <= OPENFILE_COUNT) {
        zopenfile& o = c.open[slot];
        o.owner = 0;
        o.stamp = 0;
        slot_handle_close(o, f.open_state);
    }
    // Gives back one use. If it was the last, filecode_release may call this function again; by
    // then the handle is null and the count 0, so nothing is closed or released twice. With uses
    // left, the code stays valid and filecode_ensure_open opens the file anew.
    if (f.use_count > 0)
        filecode_release(code);
    else
        chain_free(&f.chain);
    if (slot >= 1 && slot <= OPENFILE_COUNT)
        c.open[slot].owner = 0;
    f.open_slot = 0;
}

void filecode_release(int code)
{
    if (!code_valid(code))
        return;
    zblockfiles& c = bf();
    zfilecode& f = c.files[code];
    if (f.use_count <= 0)
        return;
    if (--f.use_count > 0)
        return;
    if (f.open_slot == 0) {
        chain_free(&f.chain);
    } else {
        const zopenfile& o = c.open[f.open_slot];
        // A text, a FOPEN_BLOCK_WS file and a write file marked not to be kept are closed at the
        // last use. Other block files stay open under their name, so that filecode_find can return
        // them, until their slot is taken or filecode_close_all runs.
        bool closes = f.open_state == FOPEN_TEXT || f.open_state == FOPEN_BLOCK_WS ||
                      (write_kind(f.kind) && o.keep == 0);
        if (closes) {
            if (msgcode_ok())
                filecode_close_io(code);
            f.name[0] = '\0';
        }
    }
    if (!msgcode_ok()) {
        // A failure at the last use: the file is given up. Its handle is
        // closed too, so that the slot and the handle are not lost.
        if (f.open_slot != 0) {
            zmsgcode kept = zstate->msgcode;
            msgcode_clear();
            filecode_close_io(code);
            zstate->msgcode = kept;
        }
        f.name[0] = '\0';
        f.open_slot = 0;
    }
}

// Picks the open-file slot for a new file: a free one at once, else the one with the lowest stamp,
// that is the longest unused. Slots of write files and of files in use with a chain are passed
// over; UFCOPN is set when no slot is left.
void openslot_take(int* slot_out)
{
    *slot_out = 0;
    zblockfiles& c = bf();
    int32_t best = STAMP_NONE;
    for (int k = 1; k <= OPENFILE_COUNT; ++k) {
        zopenfile& o = c.open[k];
        if (o.stamp >= best)
            continue;
        if (o.owner == 0) {
            *slot_out = k;
            return;
        }
        zfilecode& owner = c.files[o.owner];
        if (write_kind(owner.kind))
            continue;
        if (owner.chain != nullptr) {
            if (owner.use_count > 0)
                continue;
            chain_free(&owner.chain);
        }
        *slot_out = k;
        best = o.stamp;
    }
    if (best == STAMP_NONE) {
        msgcode_set("UFCOPN");
        return;
    }
    int owner = c.open[*slot_out].owner;
    // filecode_close_io gives back one use, so one is added first to leave the owner's count
    // unchanged: 3 goes to 4 and back to 3. An owner still in use keeps its code and is opened
    // again on demand.
    ++c.files[owner].use_count;
    filecode_close_io(owner);
}

bool filecode_open_handle(const zopenrequest& request)
{
    zblockfiles& c = bf();
    zfilecode& f = c.files[request.code];
    zopenfile& o = c.open[request.slot];
    bool opened = false;
    if (f.open_state == FOPEN_TEXT || f.open_state == FOPEN_NONE) {
        o.keep = 0;
        o.line_reached = 0;
        o.line_delivered = 0;
        o.line_length = 0;
        // A text file read before and unchanged since is taken back from
        // memory without opening it.
        zsourcetext* kept = f.ops == nullptr ? source_text_reopen(f.name.data()) : nullptr;
        if (kept != nullptr) {
            source_text_free(&o.text);
            o.text = kept;
            o.handle = nullptr;
            f.open_state = FOPEN_TEXT;
            f.old_text = 0;
            return true;
        }
        iostat* stream = nullptr;
        newiostat(&stream);
        o.handle = stream;
        setiodevice(f.name.data(), 1, stream, zstate->msgcode.data());
        if (f.comment[0] != '\0')
            iosetcomment(stream, f.comment.data());
        if (msgcode_ok())
            openio(1, 0, 0, 0, stream, zstate->msgcode.data());
        if (msgcode_ok()) {
            f.open_state = FOPEN_TEXT;
            opened = true;
            source_text_free(&o.text);
            o.text = source_text_load(stream);
        } else {
            deliostat(&stream);
            o.handle = nullptr;
            f.open_state = FOPEN_NONE;
        }
        f.old_text = 0;
    }
    // The request's state is tested, not f.open_state, which the text attempt above has
    // overwritten. The message of that attempt is cleared, as bf_open would otherwise report
    // failure.
    if (!opened && (request.state == FOPEN_BLOCK || request.state == FOPEN_BLOCK_WS ||
                    request.state == FOPEN_NONE)) {
        msgcode_clear();
        f.open_state = request.state == FOPEN_BLOCK_WS ? FOPEN_BLOCK_WS : FOPEN_BLOCK;
        if (bf_open(f, request.write, &o.handle)) {
            o.keep = 1;
            opened = true;
        } else {
            if (o.handle != nullptr)
                bf_close(&o.handle, 1);  // a record made for a refused URL holds no file
            f.open_state = FOPEN_NONE;
            if (write_kind(f.kind)) {
                f.highest_block = 0;
                f.name[0] = '\0';
                f.use_count = 0;
                f.open_slot = 0;
                f.ops = nullptr;
            }
        }
    }
    return opened;
}

void filecode_ensure_open(int code)
{
    if (!code_valid(code)) {
        msgcode_set("UFCOPN");
        return;
    }
    zblockfiles& c = bf();
    zfilecode& f = c.files[code];
    int slot = f.open_slot;
    if (slot == 0) {
        openslot_take(&slot);
        if (!msgcode_ok())
            return;
        zopenrequest req{code, slot, f.open_state, write_kind(f.kind)};
        if (!filecode_open_handle(req)) {
            c.open[slot].owner = 0;
            c.open[slot].stamp = 0;
            // Opening can fail without a message; callers look at the message code alone, so one
            // is set here.
            if (msgcode_ok())
                msgcode_set("UFCOPN");
            return;
        }
        c.open[slot].owner = static_cast<uint8_t>(code);
        f.open_slot = static_cast<uint8_t>(slot);
    }
    // The stamp rises with each call, so the lowest stamp marks the slot unused for longest, and
    // an owned slot has at least 1 where a free one has 0.
    ++c.use_counter;
    c.open[slot].stamp = c.use_counter;
}

void filecode_open(const char* name, const char* comment, int32_t open_state, int32_t kind, int* code_out)
{
    *code_out = 0;
    int code = 0;
    filecode_find(name, kind, &code);
    if (code == 0)
        code = filecode_alloc(name, comment, open_state, kind);
    if (code == 0)
        return;
    filecode_use(code);
    if (!write_kind(kind))
        filecode_ensure_open(code);
    if (!msgcode_ok()) {
        filecode_release(code);
        return;
    }
    *code_out = code;
}

int filecode_open_ops(const void* ops, const char* comment, int32_t open_state, int32_t kind)
{
    int code = filecode_alloc(nullptr, comment, open_state, kind);
    if (code == 0)
        return 0;
    // Set after filecode_alloc, which clears it, and before the opening, which goes through it.
    // The pointer is used again at a reopening, so the table has to outlive the code.
    bf().files[code].ops = ops;
    filecode_use(code);
    filecode_ensure_open(code);
    if (!msgcode_ok()) {
        filecode_release(code);
        return 0;
    }
    return code;
}

void filecode_discard(int code)
{
    if (!code_valid(code))
        return;
    zblockfiles& c = bf();
    for (int k = 1; k <= BLOCK_CACHE_SLOTS; ++k)
        if (c.slots[k].file == code)
            slot_empty(c.slots[k]);
    zfilecode& f = c.files[code];
    if (f.open_slot != 0)
        c.open[f.open_slot].keep = 0;
    if (f.use_count > 0) {
        // The uses of the cached blocks emptied above are dropped together, and the single one
        // left makes the next release the last.
        f.use_count = 1;
        f.highest_block = 0;
        filecode_release(code);
    }
}

void filecode_forget(int code)
{
    if (!code_valid(code))
        return;
    zblockfiles& c = bf();
    for (int k = 1; k <= BLOCK_CACHE_SLOTS; ++k)
        if (c.slots[k].file == code)
            slot_empty(c.slots[k]);
    zfilecode& f = c.files[code];
    if (f.open_slot != 0) {
        zopenfile& o = c.open[f.open_slot];
        o.owner = 0;
        o.stamp = 0;
        o.handle = nullptr;  // the caller closed it, or gives it up
        source_text_free(&o.text);
    }
    f.open_slot = 0;
    f.use_count = 0;
    chain_free(&f.chain);
}

// Empties the cache without writing, so block_cache_flush_all has to come first if changes are to
// last. Files that still have an opener stay open; the second loop closes those without a use.
void filecode_close_all()
{
    zblockfiles& c = bf();
    for (int k = 1; k <= BLOCK_CACHE_SLOTS; ++k) {
        zblockslot& s = c.slots[k];
        if (s.file != 0) {
            int file = s.file;
            slot_empty(s);
            filecode_release(file);
        }
    }
    for (int code = 1; code <= FILECODE_COUNT; ++code)
        if (c.files[code].use_count <= 0 && c.files[code].open_slot != 0)
            filecode_close_io(code);
}

// ---- Block cache

void block_cache_write_slot(int slot)
{
    zblockslot& s = bf().slots[slot];
    s.dirty = 0;
    if (s.file == 0)
        return;
    filecode_ensure_open(s.file);
    if (msgcode_ok()) {
        zfilecode& f = bf().files[s.file];
        bf_write(bf().open[f.open_slot].handle, s.block, page_bytes(slot));
    }
    if (!msgcode_ok())
        s.dirty = 1;  // kept, so that a later flush writes the change again
}

// Returns the slot holding a block, or 0 with a message. A hit moves to the head; a miss reuses
// the tail. A block sitting in the tail itself is not looked for: it is written back if changed
// and then read again into the same slot.
void block_cache_get(int code, int32_t block, int* slot_out)
{
    *slot_out = 0;
    if (!code_valid(code) || block < 1) {
        msgcode_set("UIFEOF");
        return;
    }
    zblockfiles& c = bf();
    // Every slot but the tail, from the most recently used on.
    for (int k = c.head; k != c.tail; k = c.slots[k].next) {
        const zblockslot& s = c.slots[k];
        if (s.file == code && s.block == block) {
            *slot_out = k;
            slot_to_head(k);
            return;
        }
    }
    int victim = c.tail;
    zblockslot& s = c.slots[victim];
    if (s.dirty) {
        block_cache_write_slot(victim);
        if (!msgcode_ok()) {
            // The change stays in its slot; the next miss takes the next victim.
            slot_to_head(victim);
            return;
        }
    }
    if (s.file != 0) {
        int old = s.file;
        slot_empty(s);
        filecode_release(old);
    }
    slot_to_head(victim);
    zfilecode& f = c.files[code];
    // For a write file with highest_block 4, block 5 does not exist yet, so its page starts as
    // zeros and the mark rises to 5. Block 4, or a new block of a read file, is read from the
    // file.
    bool beyond = block > f.highest_block;
    uint8_t* page = page_bytes(victim);
    if (beyond && write_kind(f.kind)) {
        std::memset(page, 0, ICODE_PAGE_SIZE);
    } else {
        filecode_ensure_open(code);
        if (msgcode_ok())
            bf_read(c.open[f.open_slot].handle, block, page);
    }
    if (!msgcode_ok()) {
        slot_empty(s);  // names no block: a later lookup cannot find stale bytes
        return;
    }
    ++f.use_count;
    if (beyond)
        f.highest_block = block;
    s.file = static_cast<uint8_t>(code);
    s.block = block;
    s.dirty = 0;
    *slot_out = victim;
}

void block_cache_flush(int code)
{
    if (!code_valid(code))
        return;
    filecode_ensure_open(code);
    if (!msgcode_ok())
        return;
    zblockfiles& c = bf();
    int list[BLOCK_CACHE_SLOTS];
    int n = 0;
    for (int k = 1; k <= BLOCK_CACHE_SLOTS; ++k)
        if (c.slots[k].dirty && c.slots[k].file == code)
            list[n++] = k;
    // Sorted by block number, so that changed blocks 7, 2 and 5 are written as 2, 5 and 7.
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int i = 0; i + 1 < n; ++i) {
            if (c.slots[list[i + 1]].block < c.slots[list[i]].block) {
                int t = list[i];
                list[i] = list[i + 1];
                list[i + 1] = t;
                swapped = true;
            }
        }
    }
    const zfilecode& f = c.files[code];
    // Stops at the first failure: that block is marked changed again and the ones after it still
    // are. Blocks that were written stay in the cache as clean.
    for (int i = 0; i < n && msgcode_ok(); ++i) {
        zblockslot& s = c.slots[list[i]];
        s.dirty = 0;
        bf_write(c.open[f.open_slot].handle, s.block, page_bytes(list[i]));
        if (!msgcode_ok())
            s.dirty = 1;
    }
}

void block_cache_flush_all()
{
    // An earlier message would stop the writing, so it is set aside; at the end it takes
    // precedence over a failure of the flush.
    zmsgcode kept = zstate->msgcode;
    msgcode_clear();
    zblockfiles& c = bf();
    for (int code = 1; code <= FILECODE_COUNT && msgcode_ok(); ++code) {
        bool dirty = false;
        for (int k = 1; k <= BLOCK_CACHE_SLOTS && !dirty; ++k)
            dirty = c.slots[k].file == code && c.slots[k].dirty;
        if (dirty)
            block_cache_flush(code);
    }
    zmsgcode failed = zstate->msgcode;
    msgcode_clear();
    for (int k = 1; k <= BLOCK_CACHE_SLOTS; ++k) {
        zblockslot& s = c.slots[k];
        if (s.file != 0 && !s.dirty) {
            int file = s.file;
            slot_empty(s);
            filecode_release(file);
        }
    }
    if (!code_blank(kept))
        zstate->msgcode = kept;
    else if (!code_blank(failed))
        zstate->msgcode = failed;
}

// ---- Part table

void icode_table_lookup(int code, int32_t table_pos, int kind, int32_t* first, int32_t* second)
{
    *first = 0;
    *second = 0;
    // Blocks count from 1, so a position of one page size plus 20 bytes is offset 20 in block 1,
    // and positions below one page size are refused.
    int32_t block = table_pos / ICODE_PAGE_SIZE;
    int offset = table_pos % ICODE_PAGE_SIZE;
    if (block < 1 || offset < 0) {
        msgcode_set("ATABLE");
        return;
    }
    int slot = 0;
    block_cache_get(code, block, &slot);
    const uint8_t* base = icode_pages_base();
    // The file header lies in block 1, so the signature and format are checked, and old_text set,
    // only when the table is in that block.
    if (msgcode_ok() && block == 1) {
        const uint8_t* page = page_bytes(slot);
        if (std::memcmp(page, "I-code ", 7) != 0) {
            msgcode_set("NICODE");
        } else {
            int16_t format = 0;
            be_get_i16(slot, 13, &format, base);
            // 1100 passes, 1101 to 1999 give UICODE, and values outside 1000 to 1999 give AICODE.
            // 1000 to 1099 pass as well, with old_text set up to 1003.
            if (format == ICODE_FORMAT_CURRENT) {
            } else if (format / 1000 != 1) {
                msgcode_set("AICODE");
            } else if (format / 100 > 10) {
                msgcode_set("UICODE");
            }
            bf().files[code].old_text = format <= ICODE_FORMAT_OLD_TEXT ? 1 : 0;
        }
    }
    if (msgcode_ok()) {
        bool found = false;
        // Entries lie inside the page: the scan ends at the page end.
        for (int at = offset; at + PART_ENTRY_SIZE <= ICODE_PAGE_SIZE; at += PART_ENTRY_SIZE) {
            int16_t k = 0;
            // The accessors count bytes from 1, so the kind and the two values of an entry at
            // offset 20 are read at 21, 23 and 27.
            be_get_i16(slot, at + 1, &k, base);
            if (k == kind) {
                be_get_i32(slot, at + 3, first, base);
                be_get_i32(slot, at + 7, second, base);
                found = true;
                break;
            }
            // A kind outside 1..32 marks the end of the table.
            if (k < 1 || k > PART_KIND_MAX)
                break;
        }
        if (!found)
            msgcode_set("ATABLE");
        return;
    }
    // Reached when the block could not be read or the header was refused: the file's name is kept
    // for the message. A part that is just not in the table returns above without it.
    if (code_valid(code)) {
        zstate->file_error_name.fill('\0');
        std::strncpy(zstate->file_error_name.data(), bf().files[code].name.data(), FILE_NAME_LEN - 1);
    }
}
