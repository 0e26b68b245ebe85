// I-code emission: opcodes, constants, texts and variable references written
// into the I-code writer's pages. Every primitive reserves its whole record at
// once through icode_buf_reserve, so a record never crosses a page; callers
// test the message code after each call.

#include "kernel/lang/icode_emit.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "kernel/core/block_pages.h"
#include "kernel/lang/brackets.h"
#include "kernel/core/code_chars.h"
#include "kernel/core/icode_lengths.h"
#include "kernel/core/zstate.h"

// Turns opcodes, constants, names and variable references into bytes at the writer's position,
// with multi-byte values stored high byte first. The emitters get their bytes from reserve(),
// which goes through icode_store_hooks, so the hooks must be filled before anything is emitted.
// Failures travel through the message code, and an emitter that gets no room returns without
// writing its record. A variable reference passes the recorder, then either the slot tables
// searched by varslot_find or icode_emit_varkeys. The switches and table counts in
// icode_emit_state steer these choices, and icode_rewind takes back output by moving the same
// writer that reserve() advances.
zicode_store_hooks icode_store_hooks{};

zicode_emit_state icode_emit_state = {};
varuse_recorder icode_varuse_recorder = nullptr;
// Called without a null test, so it has to be filled before translate_texts is on while the writer
// writes to a file.
void (*icode_phrase_collect)(const char* file_name, int16_t line, const char* text, int length) = nullptr;

namespace {

// The length of a text record is a single byte, which limits one chunk to 255.
constexpr int TEXT_CHUNK = 255;
constexpr int NAME_MAX = 10;
constexpr float REAL_ZERO_BELOW = 1e-10f;

// Reserves n bytes and returns the first of them, or null when the
// reservation failed (the message code is then set).
uint8_t* reserve(int n)
{
    icode_store_hooks.buf_reserve(n);
    if (!msgcode_ok())
        return nullptr;
    // The writer is read after the hook has run, because making room may have moved it to another
    // page. The pointer is good for this one record; the next reservation may land elsewhere.
    const zicodewriter& w = zstate->writer;
    return zstate->icode_pages[w.page].bytes.data() + w.start;
}

void put_u16(uint8_t* p, int v)
{
    p[0] = static_cast<uint8_t>((v >> 8) & 0xFF);
    p[1] = static_cast<uint8_t>(v & 0xFF);
}

void put_u32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

bool is_letter(char c)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative and fail the
    // last test, and they are meant to count as letters.
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 0x80;
}

bool span_has_bracket(int start, int end)
{
    for (int p = start; p <= end; ++p)
        if (zstate->cmdtext[p] == '[')
            return true;
    return false;
}

// Current block of the writer: the file block, or the block an in-memory page
// stands for (page 52 is block 1).
int32_t writer_block()
{
    const zicodewriter& w = zstate->writer;
    return w.file != 0 ? w.block : w.page - (ICODE_MEM_FIRST_PAGE - 1);
}

}  // namespace

void cmdtext_upper(int first, int last)
{
    for (int p = first; p <= last;) {
        // Stepping by whole characters leaves those of several bytes untouched, so a trailing byte
        // that looks like a lower-case letter is not changed.
        int n = cp_char_len(zstate->cmdtext.data() + p, last - p + 1);
        if (n == 1)
            zstate->cmdtext[p] = cp_upper(zstate->cmdtext[p]);
        p += n;
    }
}

void icode_emit_reset()
{
    // Zeroed counts make varslot_find treat both tables as empty. The recorder pointer and the
    // hooks are not touched.
    icode_emit_state = zicode_emit_state{};
}

int32_t icode_position()
{
    return zstate->writer.pos;
}

void icode_emit_op(int op)
{
    // The upper bound keeps the first byte of a two-byte opcode at 254 or below: 8959 gives 254,
    // 255. Since one-byte opcodes end at 220, a first byte of 221 or more tells a reader that a
    // second one follows.
    assert(op >= 0 && (op <= 220 || op >= 256) && op < 256 * 35);
    if (op <= 220) {
        uint8_t* p = reserve(1);
        if (p)
            p[0] = static_cast<uint8_t>(op);
        return;
    }
    uint8_t* p = reserve(2);
    if (!p)
        return;
    // For example, 256 becomes 221, 0 and 300 becomes 221, 44.
    p[0] = static_cast<uint8_t>(220 + op / 256);
    p[1] = static_cast<uint8_t>(op % 256);
}

void icode_emit_int(int v)
{
    // Examples of the three forms: 2 is the single byte 11, 200 is 132, 200, and 300 is 144, 1,
    // 44. Negative values have no form here.
    if (v >= 0 && v <= 2) {
        icode_emit_op(OP_INT0 + v);
    } else if (v >= 3 && v <= 255) {
        icode_emit_op_byte(OP_INT_BYTE, v);
    } else {
        assert(v >= 256 && v <= 32767);
        icode_emit_op_u16(OP_INT_U16, v);
    }
}

void icode_emit_op_byte(int op, int b)
{
    uint8_t* p = reserve(2);
    if (!p)
        return;
    // The opcode is written as it is, without the two-byte form of icode_emit_op, so it must be
    // 220 or less.
    p[0] = static_cast<uint8_t>(op);
    p[1] = static_cast<uint8_t>(b);
}

void icode_emit_op_u16(int op, int v)
{
    uint8_t* p = reserve(3);
    if (!p)
        return;
    p[0] = static_cast<uint8_t>(op);
    put_u16(p + 1, v);
}

void icode_emit_real(float x)
{
    uint8_t* p = reserve(5);
    if (!p)
        return;
    // Negative zero also passes this test and is stored as plain zero, with all bits clear.
    if (std::fabs(x) < REAL_ZERO_BELOW)
        x = 0.0f;
    uint32_t bits = 0;
    // Copying the bytes gives the bit pattern without converting the value: 1.0 is written as 160,
    // 3F, 80, 00, 00.
    std::memcpy(&bits, &x, sizeof bits);
    p[0] = OP_REAL;
    put_u32(p + 1, bits);
}

void icode_emit_text(const char* bytes, int length, bool translatable)
{
    assert(length >= 0 && length <= TEXT_CHUNK);
    bool marked = translatable && icode_emit_state.translate_texts;
    int file = zstate->writer.file;
    // Text compiled into memory (file 0) is still marked as a phrase but not offered to the
    // dictionary. The offer comes before the reservation, so no reserved pointer is held across
    // the hook.
    if (marked && file != 0 && file <= FILECODE_COUNT)
        icode_phrase_collect(zstate->blockfiles.files[static_cast<size_t>(file)].name.data(), zstate->line_number,
                             bytes, length);
    uint8_t* p = reserve(length + 2);
    if (!p)
        return;
    p[0] = marked ? OP_TEXT_PHRASE : OP_TEXT;
    p[1] = static_cast<uint8_t>(length);
    if (length > 0)
        std::memcpy(p + 2, bytes, static_cast<size_t>(length));
}

void icode_emit_text_long(const char* bytes, int length)
{
    int done = 0;
    int op = OP_TEXT;
    // The test stands at the end so that an empty text still writes one record of length 0. A
    // length of 600 gives chunks of 255, 255 and 90; 510 gives two, with no empty one after them.
    // If a later reservation fails, the chunks before it stay written.
    do {
        int n = length - done < TEXT_CHUNK ? length - done : TEXT_CHUNK;
        uint8_t* p = reserve(n + 2);
        if (!p)
            return;
        p[0] = static_cast<uint8_t>(op);
        p[1] = static_cast<uint8_t>(n);
        if (n > 0)
            std::memcpy(p + 2, bytes + done, static_cast<size_t>(n));
        done += n;
        op = OP_TEXT_MORE;
    } while (done < length);
}

void icode_emit_span(int start, int end)
{
    // An empty span becomes a text record of length 0 here, not opcode 14 as in
    // icode_emit_span_text.
    int length = end >= start ? end - start + 1 : 0;
    icode_emit_text_long(zstate->cmdtext.data() + start, length);
}

void icode_emit_span_text(int start, int end, bool upper)
{
    if (end < start || end <= 0) {
        icode_emit_op(OP_EMPTY_TEXT);
        return;
    }
    // Upper-casing runs before the bracket test, so it also changes the text inside the brackets
    // that is compiled next.
    if (upper)
        cmdtext_upper(start, end);
    if (span_has_bracket(start, end)) {
        expr_compile_bracketed(start, end);
        return;
    }
    icode_emit_span(start, end);
}

void icode_emit_quoted(int start, int end, bool upper)
{
    if (end < start || end <= 0) {
        icode_emit_op(OP_EMPTY_TEXT);
        return;
    }
    char q = zstate->cmdtext[start];
    if (q != '\'' && q != '"') {
        icode_emit_span_text(start, end, upper);
        return;
    }
    // A missing closing quote is tolerated and the text then runs to end. A lone quote character
    // leaves nothing to copy and gives opcode 14.
    int last = (end > start && zstate->cmdtext[end] == q) ? end - 1 : end;
    if (upper)
        cmdtext_upper(start + 1, last);
    // The copy is never longer than the span, so a buffer of the command text's length is enough.
    // Brackets inside quotes are copied as plain characters, not compiled.
    char buffer[CMDTEXT_LEN];
    int n = 0;
    for (int p = start + 1; p <= last; ++p) {
        char c = zstate->cmdtext[p];
        // The test p < last pairs quotes only within the content: 'it''s' is written as it's, and
        // a single quote at the very end of the content is kept.
        if (c == q && p < last && zstate->cmdtext[p + 1] == q)
            ++p;
        buffer[n++] = c;
    }
    if (n == 0)
        icode_emit_op(OP_EMPTY_TEXT);
    else
        icode_emit_text_long(buffer, n);
}

void icode_emit_name(int start, int end, bool upper)
{
    if (end - start + 1 > NAME_MAX) {
        msgcode_set("UITBUF");
        // The column points at the first character too many, the eleventh.
        zstate->msgcol = static_cast<int16_t>(start + NAME_MAX);
        return;
    }
    // The length test comes first so that an empty name gets "UIDINV" without its first character
    // being read.
    if (end < start || !is_letter(zstate->cmdtext[start])) {
        msgcode_set("UIDINV");
        zstate->msgcol = static_cast<int16_t>(start);
        return;
    }
    if (upper)
        cmdtext_upper(start, end);
    icode_emit_text(zstate->cmdtext.data() + start, end - start + 1, false);
}

void icode_emit_varkeys(int op, const zvarname* name)
{
    // The clamp keeps the reserved size and the key loop within the keys array, and a count below
    // 1 still writes one key.
    int count = name->count < 1 ? 1 : (name->count > VARNAME_PARTS ? VARNAME_PARTS : name->count);
    if (count > 1 || name->lead_dot || op == OP_MULTI_STORE3 || op == OP_MULTI_STORE4) {
        // The multi-part forms are coarser: value and text share 175, both plain stores share 176.
        // Opcodes 177 and 179 have no one-part form and pass through unchanged even for a single
        // key.
        int multi = op;
        if (op == OP_VAR_VALUE || op == OP_VAR_TEXT)
            multi = OP_MULTI_VALUE;
        else if (op == OP_VAR_STORE || op == OP_VAR_STORE2)
            multi = OP_MULTI_STORE;
        else if (op == OP_VAR_REF)
            multi = OP_MULTI_REF;
        uint8_t* p = reserve(2 + 4 * count);
        if (!p)
            return;
        p[0] = static_cast<uint8_t>(multi);
        // The top bit carries the leading dot, so the parts must need fewer than 128 bytes. Two
        // parts give 8, or 136 with a dot, in a record of 10 bytes.
        p[1] = static_cast<uint8_t>(4 * count + (name->lead_dot ? 128 : 0));
        for (int i = 0; i < count; ++i)
            put_u32(p + 2 + 4 * i, static_cast<uint32_t>(name->keys[i]));
        return;
    }
    uint8_t* p = reserve(5);
    if (!p)
        return;
    p[0] = static_cast<uint8_t>(op);
    put_u32(p + 1, static_cast<uint32_t>(name->keys[0]));
}

void icode_emit_varref(int op, const zvarname* name, int position)
{
    if (icode_emit_state.record_var_use && icode_varuse_recorder)
        icode_varuse_recorder(op, name, position);
    const zicode_emit_state& s = icode_emit_state;
    // References (159) and names with a negative key, several parts or a leading dot have no slot
    // form and go out by their keys.
    if (s.slot_forms && name->keys[0] >= 0 && name->count == 1 && !name->lead_dot &&
        op <= OP_VAR_STORE2) {
        int slot = 0;
        int form = 0;
        // The local table is searched first without adding. A key missing there is looked up in
        // the global table and added if needed, so an undeclared variable ends up as a global
        // slot.
        varslot_find(name->keys[0], false, 0, &slot);
        if (msgcode_ok()) {
            // Local forms are 135..138 and global ones 139..142: opcode 156 becomes 136 here, or
            // 140 below.
            form = op - 20;
        } else {
            msgcode_clear();
            varslot_find(name->keys[0], true, 1, &slot);
            if (!msgcode_ok())
                return;
            form = op - 16;
        }
        uint8_t* p = reserve(3);
        if (!p)
            return;
        p[0] = static_cast<uint8_t>(form);
        put_u16(p + 1, slot);
        return;
    }
    icode_emit_varkeys(op, name);
}

void varslot_find(int32_t key, bool global, int mode, int* slot)
{
    zicode_emit_state& s = icode_emit_state;
    int file = global ? s.global_file : s.local_file;
    // A reference, so that adding an entry below raises the count in icode_emit_state itself.
    int16_t& count = global ? s.global_count : s.local_count;
    *slot = 0;
    bool found = false;
    if (count > 0) {
        // The entries are 6-byte records beginning at block 1, and a slot number is the entry's
        // place in that sequence. Each lookup therefore walks the table from its first entry.
        icode_store_hooks.read_seek(file, ICODE_PAGE_SIZE, 6);
        for (int i = 1; i <= count; ++i) {
            icode_store_hooks.record_next();
            if (!msgcode_ok())
                return;
            if (zstate->reader.first_long == key) {
                *slot = i;
                found = true;
                break;
            }
        }
    }
    if (mode == 0) {
        if (!found) {
            *slot = 0;
            msgcode_set("UIVUND");
        }
        return;
    }
    if (mode == 2) {
        if (found)
            msgcode_set("UIVDEF");
        return;
    }
    if (found)
        return;
    // Add the key as the record after the last one.
    if (count == 0)
        icode_store_hooks.read_seek(file, ICODE_PAGE_SIZE, 6);
    // This relies on the reader's place: the search has just read the last entry, so the next
    // record is the free one behind it. With an empty table no search ran, hence the seek above.
    // The count rises only after this succeeds.
    icode_store_hooks.record_next();
    if (!msgcode_ok())
        return;
    const zicodereader& r = zstate->reader;
    ++count;
    *slot = count;
    uint8_t* base = icode_pages_base();
    // The key fills the last four bytes of the entry; the two before it take the slot number,
    // which is stored just for local entries.
    be_put_i32(r.slot, r.offset + 3, key, base);
    if (!global)
        be_put_i16(r.slot, r.offset + 1, count, base);
    // Marks the cached block as changed, since the bytes were put straight into its page.
    zstate->blockfiles.slots[r.slot].dirty = 1;
}

void icode_rewind(int32_t position)
{
    zicodewriter& w = zstate->writer;
    if (position == w.pos)
        return;
    int32_t block = writer_block();
    int32_t target_block = position / ICODE_PAGE_SIZE;
    int offset = position % ICODE_PAGE_SIZE;
    // A position at the very end of the current page belongs to it.
    if (offset == 0 && target_block == block + 1) {
        // With the writer in block 1, position 2048 would compute as block 2, offset 0; it is
        // taken as block 1, offset 1024, so the next block is neither fetched nor cleared.
        target_block = block;
        offset = ICODE_PAGE_SIZE;
    }
    if (target_block == block) {
        int old_fill = w.fill;
        if (offset < old_fill)
            std::memset(zstate->icode_pages[w.page].bytes.data() + offset, 0,
                        static_cast<size_t>(old_fill - offset));
    } else {
        if (w.file != 0) {
            int slot = 0;
            // The writer is changed only after the block has arrived, so a failed fetch leaves it
            // where it was.
            icode_store_hooks.block_get(w.file, target_block, &slot);
            if (!msgcode_ok())
                return;
            w.block = target_block;
            w.page = static_cast<int16_t>(slot);
            zstate->blockfiles.slots[slot].dirty = 1;
        } else {
            int page = target_block + (ICODE_MEM_FIRST_PAGE - 1);
            // A block outside the memory pages is ignored without a message code, and the writer
            // stays unchanged.
            if (page < ICODE_MEM_FIRST_PAGE || page > ICODE_MEM_LAST_PAGE)
                return;
            w.page = static_cast<int16_t>(page);
        }
        // How far this page was filled is not known here, so it is cleared to its end, unlike the
        // current page, where the old fill is the limit.
        std::memset(zstate->icode_pages[w.page].bytes.data() + offset, 0,
                    static_cast<size_t>(ICODE_PAGE_SIZE - offset));
    }
    // Fill, start and both positions move together, so the next reservation continues exactly at
    // this offset.
    w.fill = static_cast<int16_t>(offset);
    w.start = w.fill;
    w.pos = position;
    w.start_pos = position;
}

void text_quote_skip(const char* text, int length, int* position)
{
    int p = *position;
    char q = text[p];
    ++p;
    while (p <= length) {
        if (text[p] == q) {
            // The test p < length keeps the look-ahead inside the text. For 'a''b' of length 6 the
            // pair at 3 and 4 is passed and the position ends at 6.
            if (p < length && text[p + 1] == q) {
                p += 2;
                continue;
            }
            *position = p;
            return;
        }
        ++p;
    }
    msgcode_set("UIQMIS");
    zstate->msgcol = static_cast<int16_t>(length);
    *position = length;
}
