// I-code buffer and record reader: the writer reserves room for emitted code
// in the in-memory pages 52..64 or block by block in an output file; the
// reader walks a part of an I-code file as fixed-size records straight out of
// the block cache, and the routine-table lookups are built on it.

#include "kernel/runtime/icode_buffer.h"
#include "kernel/core/icode_lengths.h"

#include <cstdint>
#include <cstring>

#include "kernel/lang/icode_emit.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/core/zstate.h"

namespace {

// Positions read from a file index nothing until they pass this test.
bool position_valid(int32_t position)
{
    return position >= ICODE_PAGE_SIZE;
}

}  // namespace

void icode_buf_reset()
{
    zicodewriter& w = zstate->writer;
    w.file = 0;
    w.block = 1;
    w.page = ICODE_MEM_FIRST_PAGE;
    w.fill = 0;
    w.start = 0;
    w.start_pos = ICODE_PAGE_SIZE;
    w.pos = ICODE_PAGE_SIZE;
}

void icode_buf_reserve(int n)
{
    zicodewriter& w = zstate->writer;
    if (n < 1 || n > ICODE_PAGE_SIZE) {
        msgcode_set("EXPLNG");
        return;
    }
    w.start = w.fill;
    w.start_pos = w.pos;
    w.fill = static_cast<int16_t>(w.fill + n);
    w.pos += n;
    if (w.fill <= ICODE_PAGE_SIZE)
        return;
    if (w.file != 0) {
        int block = w.block + 1;
        int slot = 0;
        block_cache_get(w.file, block, &slot);
        if (!msgcode_ok())
            return;
        w.block = block;
        w.page = static_cast<int16_t>(slot);
        w.start = 0;
        w.fill = static_cast<int16_t>(n);
        w.start_pos = block * ICODE_PAGE_SIZE;
        w.pos = w.start_pos + n;
        zstate->blockfiles.slots[slot].dirty = 1;
        return;
    }
    // After "EXPLNG" the counters stay past the page's end; a caller that
    // reserves again (the emitters do not test the code first) clears nothing.
    if (w.page >= ICODE_MEM_FIRST_PAGE && w.page <= ICODE_MEM_LAST_PAGE && w.start < ICODE_PAGE_SIZE)
        std::memset(zstate->icode_pages[w.page].bytes.data() + w.start, 0,
                    static_cast<size_t>(ICODE_PAGE_SIZE - w.start));
    if (w.page >= ICODE_MEM_LAST_PAGE) {
        msgcode_set("EXPLNG");
        return;
    }
    w.page = static_cast<int16_t>(w.page + 1);
    w.start = 0;
    w.fill = static_cast<int16_t>(n);
    w.start_pos = (w.start_pos + ICODE_PAGE_SIZE - 1) / ICODE_PAGE_SIZE * ICODE_PAGE_SIZE;
    w.pos = w.start_pos + n;
}

void icode_read_seek(int file, int32_t position, int size)
{
    zicodereader& r = zstate->reader;
    r.file = static_cast<uint8_t>(file);
    r.size = static_cast<int16_t>(size);
    r.words = static_cast<int16_t>(size / 4);
    r.pos = position;
    r.block = position / ICODE_PAGE_SIZE;
    r.offset = static_cast<int16_t>(position % ICODE_PAGE_SIZE);
    r.slot = 0;
}

void icode_record_next()
{
    zicodereader& r = zstate->reader;
    if (r.size < 1 || r.size > ICODE_PAGE_SIZE || r.block < 1) {
        msgcode_set("CICODE");
        return;
    }
    int block = r.block;
    int offset = r.offset;
    int slot = 0;
    if (r.slot == 0) {
        if (offset + r.size > ICODE_PAGE_SIZE) {
            // A seek into the tail of a block that no record can fill.
            msgcode_set("CICODE");
            return;
        }
        block_cache_get(r.file, block, &slot);
    } else {
        offset += r.size;
        if (offset + r.size > ICODE_PAGE_SIZE) {
            ++block;
            offset = 0;
            block_cache_get(r.file, block, &slot);
        } else {
            slot = r.slot;
        }
    }
    if (!msgcode_ok())
        return;  // the position stays where it was
    r.block = block;
    r.offset = static_cast<int16_t>(offset);
    r.slot = static_cast<int16_t>(slot);
    r.pos = block * ICODE_PAGE_SIZE + offset;
    const uint8_t* base = icode_pages_base();
    if (r.size != 4) {
        if (r.size >= 2)
            be_get_i16(slot, offset + 1, &r.first_short, base);
        if (r.words >= 1 && offset + 6 <= ICODE_PAGE_SIZE)
            be_get_i32(slot, offset + 3, &r.first_long, base);
    } else {
        be_get_i32(slot, offset + 1, &r.first_long, base);
    }
}

void icode_read_skip(int n)
{
    zicodereader& r = zstate->reader;
    if (r.size < 1 || r.size > ICODE_PAGE_SIZE || n < 1 || r.block < 1) {
        msgcode_set("CICODE");
        return;
    }
    int per_block = ICODE_PAGE_SIZE / r.size;
    int room = (ICODE_PAGE_SIZE - r.offset) / r.size;
    int block = r.block;
    int offset = r.offset;
    if (n <= room) {
        offset += r.size * (n - 1);
    } else {
        block += (n - room - 1) / per_block + 1;
        offset = r.size * ((n - room - 1) % per_block);
    }
    int slot = 0;
    block_cache_get(r.file, block, &slot);
    if (!msgcode_ok())
        return;
    r.block = block;
    r.offset = static_cast<int16_t>(offset);
    r.slot = static_cast<int16_t>(slot);
    r.pos = block * ICODE_PAGE_SIZE + offset;
}

namespace {

// Entry k (from 1) of part p of the routine's part table.
void entry_of_part(int file, int32_t table_pos, int part, int32_t k, int32_t* out)
{
    int32_t first = 0;
    int32_t second = 0;
    icode_table_lookup(file, table_pos, part, &first, &second);
    if (!msgcode_ok())
        return;
    if (!position_valid(first) || k < 1) {
        msgcode_set("CICODE");
        return;
    }
    icode_read_seek(file, first, 4);
    icode_read_skip(k);
    if (!msgcode_ok())
        return;
    const zicodereader& r = zstate->reader;
    be_get_i32(r.slot, r.offset + 1, out, icode_pages_base());
}

}  // namespace

void icode_entry_read(int file, int32_t table_pos, int32_t index, bool direct, int32_t* out)
{
    *out = 0;
    if (direct) {
        entry_of_part(file, table_pos, 4, index, out);
        return;
    }
    int32_t first = 0;
    int32_t second = 0;
    icode_table_lookup(file, table_pos, 7, &first, &second);
    if (!msgcode_ok())
        return;
    // Both positions come from the file: their difference may lie anywhere.
    int64_t k = static_cast<int64_t>(index) - (static_cast<int64_t>(second) - first);
    if (k > INT32_MAX) {
        msgcode_set("CICODE");
        return;
    }
    if (k > 0)
        entry_of_part(file, table_pos, 5, static_cast<int32_t>(k), out);
    else
        entry_of_part(file, table_pos, 4, index, out);
}

void icode_line_of_position(int file, int32_t table_pos, int32_t code_pos, int32_t* line_out)
{
    *line_out = 0;
    int32_t p = 0;
    int32_t unused = 0;
    icode_table_lookup(file, table_pos, 1, &p, &unused);
    if (!msgcode_ok())
        return;
    int32_t t1 = 0;
    int32_t t2 = 0;
    icode_table_lookup(file, table_pos, 3, &t1, &t2);
    if (!msgcode_ok() || t2 <= t1)
        return;
    if (!position_valid(t1)) {
        msgcode_set("CICODE");
        return;
    }
    int32_t line = 0;
    int32_t last_step = 0;
    icode_read_seek(file, t1, 2);
    const zicodereader& r = zstate->reader;
    while (msgcode_ok()) {
        icode_record_next();
        if (!msgcode_ok())
            break;
        int32_t v = r.first_short;
        int32_t code_step = 0;
        if (v >= 0) {
            last_step = v / 2048;
            code_step = v % 2048;
        } else {
            last_step = -v;
            icode_record_next();
            if (!msgcode_ok())
                break;
            code_step = r.first_short;
        }
        // The start and the steps come from the file: a sum past the
        // largest position is no position of the routine.
        int64_t next = static_cast<int64_t>(p) + code_step;
        if (next > INT32_MAX || next < INT32_MIN || line > INT32_MAX - last_step) {
            msgcode_set("CICODE");
            return;
        }
        p = static_cast<int32_t>(next);
        line += last_step;
        if (p >= code_pos || r.pos >= t2)
            break;
    }
    if (p >= code_pos)
        line -= last_step;
    *line_out = line;
}

void icode_store_hooks_install()
{
    icode_store_hooks.block_get = block_cache_get;
    icode_store_hooks.buf_reset = icode_buf_reset;
    icode_store_hooks.buf_reserve = icode_buf_reserve;
    icode_store_hooks.read_seek = icode_read_seek;
    icode_store_hooks.record_next = icode_record_next;
}
