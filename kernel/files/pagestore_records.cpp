// Page store records: record numbers from the directory pages, records placed
// in and found from areas of variable-record and fixed-record pages, typed
// fields read and written through the record definitions, the decimal real
// encoding, texts as chains of chunks, the name codes of variables, and the
// fault stops that report a store contradicting itself.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/files/pagestore.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Turns a record address into a position in a page and moves typed values between that position
// and the caller. Nearly everything goes through the one data buffer of the shared record store:
// locating a record loads its page there, field calls read or change the bytes, and store_page_put
// hands changes on. A position is 1-based, 0 means none, and it holds good just until another page
// is loaded. A fault stop prints and counts; callers learn of it from zero or false results, since
// the message code is set separately.
int g_faults = 0;
char g_fault_last[7] = "";

zrecstore* st()
{
    return recstore_get();
}

// Slot entry s (1-based) of a variable-record page.
int slot_entry(int slot)
{
    return PS_VAR_HEADER + 1 + PS_SLOT_SIZE * (slot - 1);
}

// Slots a variable-record page can hold entries for.
constexpr int max_slots = (PS_PAGE - PS_VAR_HEADER) / PS_SLOT_SIZE;

// Directory pages cover consecutive ranges, so a page starts one above the highest number of the
// page before. With 125 numbers a page, k = 2 starts at 251. Entry k - 1 must already be filled
// in.
int dir_first(int k)
{
    return k == 0 ? 1 : st()->dirs[k - 1].highest + 1;
}

// Keeps one directory page in memory, so whoever changes s->dir.bytes must write them out before a
// load of another page replaces them.
void dir_load(int physical)
{
    zrecstore* s = st();
    if (s->dir.physical != physical) {
        page_read(physical, s->dir.bytes);
        s->dir.physical = static_cast<int16_t>(physical);
    }
}

// Makes directory page k (0-based) with all its numbers free.
void directory_page_new(int k)
{
    zrecstore* s = st();
    // All 60 directory pages in use is a fault stop; the code is set as well,
    // since the record that needed the number is not made and a save that
    // went on would report success over a store missing it.
    if (k >= PS_DIR_ENTRIES) {
        store_fault("FDRFUL");
        store_fault_set("FDRFUL");
        return;
    }
    int16_t physical = 0;
    store_page_alloc(&physical);
    if (!msgcode_ok() || physical == 0)
        return;
    int first = dir_first(k);
    s->dir.bytes.fill(0);
    s->dir.physical = physical;
    page_put16(s->dir.bytes, 1, PSK_DIRECTORY);
    // The free numbers form a chain kept in the entries themselves: the head at position 3 and the
    // links are negated numbers, and 0 ends the chain. For k = 1 the head is -126, the entry of
    // 126 holds -127 and the entry of 250 holds 0.
    page_put16(s->dir.bytes, 3, static_cast<int16_t>(-first));
    for (int i = 0; i < PS_DIR_NUMBERS; ++i)
        page_put16(s->dir.bytes, 5 + 2 * i,
                   static_cast<int16_t>(i + 1 < PS_DIR_NUMBERS ? -(first + i + 1) : 0));
    s->dirs[k] = zpsdirentry{physical, static_cast<int16_t>(first + PS_DIR_NUMBERS - 1),
                             static_cast<int16_t>(PS_DIR_NUMBERS)};
    page_write(physical, s->dir.bytes);
}

// The logical page of the last page of an area (0 on a fault).
int16_t area_last_page(int16_t area)
{
    int16_t type = 0, length = 0, pos = 0;
    if (!store_record_locate(area, &type, &length, &pos))
        return 0;
    // In an area descriptor +8 is the first page, +10 the last, and +6 the page count, which stops
    // at 2 for two or more. With a single page +10 is not filled in, so +8 serves as the last page
    // too.
    int16_t last = data_get16(pos + (data_get16(pos + 6) >= 2 ? 10 : 8));
    int limit = store_walk_limit();
    // Following the links on from the recorded last page finds the true end even if more pages
    // hang behind it. The step limit turns a circular chain into a fault stop.
    for (int steps = 0; last != 0; ++steps) {
        if (steps > limit) {
            store_fault("ADPPMP");
            return 0;
        }
        if (!store_page_load(last))
            return 0;
        int16_t next = data_get16(3);
        if (next == 0)
            break;
        last = next;
    }
    return last;
}

// Adds the record's bytes to the area descriptor's free total (negative: takes them).
void area_free_add(int16_t area, int delta)
{
    int16_t type = 0, length = 0, pos = 0;
    // This puts the descriptor's page into the data buffer, so a caller must have put its own
    // changes before and must load its page again afterwards.
    if (!store_record_locate(area, &type, &length, &pos))
        return;
    data_put16(pos + 4, static_cast<int16_t>(data_get16(pos + 4) + delta));
    store_page_put();
}

// Places a slot of the length in the variable-record page (logical) that is
// in the data buffer; "SDRVRC" when the page lacks room.
void slot_place(int16_t area, int length, int16_t logical, int16_t* slot, int16_t* header)
{
    *slot = 0;
    *header = 0;
    // A record costs its header, its bytes and a slot entry. All three must fit at once, since
    // entries grow up from the page header while records grow down from the page end.
    int need = PS_REC_HEADER + length + PS_SLOT_SIZE;
    int slots = data_get16(9);
    // A record address names slots 1 to 32 only.
    if (data_get16(13) < need || slots >= PS_MAX_SLOTS) {
        msgcode_set("SDRVRC");
        return;
    }
    // The counts (slots at 9, records at 11, free bytes at 13) are put first, because the
    // descriptor update needs the data buffer. The page is then loaded again for the slot itself.
    data_put16(9, static_cast<int16_t>(slots + 1));
    data_put16(11, static_cast<int16_t>(data_get16(11) + 1));
    data_put16(13, static_cast<int16_t>(data_get16(13) - (PS_REC_HEADER + PS_SLOT_SIZE + length)));
    store_page_put();
    area_free_add(area, -(PS_REC_HEADER + PS_SLOT_SIZE + length));
    if (!store_page_load(logical))
        return;
    int s = slots + 1;
    // Position 15 holds the last free byte. With 200 there, a 4-byte record header and a length of
    // 30, the header starts at 200 - 4 - 30 + 1 = 167, the contents at 171, and 166 becomes the
    // new last free byte.
    int pos = data_get16(15) - PS_REC_HEADER - length + 1;
    int e = slot_entry(s);
    data_put16(e, static_cast<int16_t>(pos));
    data_put16(e + 2, static_cast<int16_t>(length));
    data_put16(e + 4, 0);
    int cur = data_get16(7);
    if (cur == 0) {
        data_put16(7, static_cast<int16_t>(s));
    } else {
        // Position 7 names the first slot and each entry links to the next; the new slot goes
        // behind the last. Counting the steps ends the loop if the links run in a circle.
        for (int steps = 0; steps < max_slots; ++steps) {
            int next = data_get16(slot_entry(cur) + 4);
            if (next == 0 || next == s)
                break;
            cur = next;
        }
        data_put16(slot_entry(cur) + 4, static_cast<int16_t>(s));
    }
    // Like the slot entry, this is so far in the buffer alone; the caller completes the record and
    // puts the page.
    data_put16(15, static_cast<int16_t>(pos - 1));
    *slot = static_cast<int16_t>(s);
    *header = static_cast<int16_t>(pos);
}

// Appends a new variable-record page to the area whose last page (logical)
// is in the data buffer; the new page ends up in the data buffer.
int16_t area_append_page(int16_t area, int16_t last)
{
    zrecstore* s = st();
    // Must be read before the buffer is reused for the new page, which gets the same owner.
    int16_t owner = data_get16(5);
    int16_t physical = 0, logical = 0;
    store_page_alloc_logical(&physical, &logical);
    if (!msgcode_ok() || logical == 0)
        return 0;
    s->data.bytes.fill(0);
    s->data.physical = physical;
    s->data.logical = logical;
    // The buffer's kind is one less than the kind stored in the page; the walks compare against
    // PSK_VARIABLE - 1 and rely on it.
    s->data.kind = PSK_VARIABLE - 1;
    data_put16(1, PSK_VARIABLE);
    data_put16(5, owner);
    data_put16(13, PS_VAR_FREE);
    data_put16(15, PS_PAGE);
    store_page_put();
    // The new page has been put before the old last page is made to point at it, so the link leads
    // to a page already laid out. The descriptor is brought up to date after that.
    if (!store_page_load(last))
        return 0;
    data_put16(3, logical);
    store_page_put();
    int16_t type = 0, length = 0, pos = 0;
    if (!store_record_locate(area, &type, &length, &pos))
        return 0;
    data_put16(pos + 4, static_cast<int16_t>(data_get16(pos + 4) + PS_VAR_FREE));
    data_put16(pos + 6, 2);
    data_put16(pos + 10, logical);
    store_page_put();
    return store_page_load(logical) ? logical : 0;
}

// A new empty page of an area: variable records for type 0, else fixed
// records of the type; it is put into the store and stays in the data buffer.
int16_t area_page_new(int16_t owner, int16_t type)
{
    zrecstore* s = st();
    int length = type != 0 ? recdef_length(type) : 0;
    if (type != 0 && length <= 0)
        return 0;
    int16_t physical = 0, logical = 0;
    store_page_alloc_logical(&physical, &logical);
    if (!msgcode_ok() || logical == 0)
        return 0;
    s->data.bytes.fill(0);
    s->data.physical = physical;
    s->data.logical = logical;
    int16_t kind = type == 0 ? PSK_VARIABLE : (type == PSR_AREA ? PSK_FIXED_AREAS : PSK_FIXED);
    s->data.kind = static_cast<int16_t>(kind - 1);
    data_put16(1, kind);
    data_put16(5, owner);
    if (type == 0) {
        data_put16(13, PS_VAR_FREE);
        data_put16(15, PS_PAGE);
    } else {
        // In a fixed page positions 9 to 13 hold the capacity, the record length and the record
        // type. With 240 bytes behind the header, a length of 40 gives 6 records; short records
        // are held to PS_MAX_SLOTS because an address has five bits for the slot.
        data_put16(9, static_cast<int16_t>(std::min(PS_MAX_SLOTS, (PS_PAGE - PS_FIX_HEADER) / length)));
        data_put16(11, static_cast<int16_t>(length));
        data_put16(13, type);
    }
    store_page_put();
    // Nothing points to the page yet; the caller enters it in the descriptor and, where there is a
    // page before it, in the chain.
    return logical;
}

// The first record from the page on along the page chain.
void walk_from_page(int16_t page, int16_t* address, int16_t* type, int16_t* pos, zpswalk* walk)
{
    zrecstore* s = st();
    int limit = store_walk_limit();
    while (page != 0) {
        // The counters live on between calls: pages is limited over the whole walk, while slots
        // starts again with each page.
        if (walk != nullptr) {
            walk->slots = 0;
            if (++walk->pages > limit) {
                store_fault("ADPPMP");
                return;
            }
        }
        if (!store_page_load(page))
            return;
        if (s->data.kind == PSK_VARIABLE - 1) {
            int first = data_get16(7);
            if (first != 0) {
                if (first < 1 || first > std::min<int>(data_get16(9), max_slots)) {
                    store_fault("ADRVOF");
                    return;
                }
                int h = data_get16(slot_entry(first));
                if (h <= 0) {
                    store_fault("ADRVOF");
                    return;
                }
                *address = data_get16(h);
                *type = data_get16(h + 2);
                *pos = static_cast<int16_t>(h + PS_REC_HEADER);
                return;
            }
        } else if (data_get16(7) > 0) {
            *address = static_cast<int16_t>(0x8000 + page * 32);
            *type = data_get16(13);
            *pos = PS_FIX_HEADER + 1;
            return;
        }
        page = data_get16(3);
    }
}

// The position of a field of the record at pos after the checks common to
// every field operation; 0 (after a fault stop where one applies) otherwise.
int field_at(int16_t pos, int type, int field, int* kind, int* length)
{
    // A failed lookup leaves 0 as the position, so it passes through here quietly instead of
    // raising a second fault stop.
    if (pos <= 0)
        return 0;
    int offset = 0;
    if (!recdef_field_find(type, field, &offset, kind, length))
        return 0;
    // Offsets count from 0 and positions from 1: for contents at 171, a field with offset 2 lies
    // at 173. Its last byte must still be inside the page.
    int at = pos + offset;
    if (offset < 0 || *length < 0 || at + *length - 1 > PS_PAGE) {
        store_fault("ADDLEN");
        return 0;
    }
    return at;
}

}  // namespace

// Gives the 1-based position of a block field, so a byte pointer is made with at - 1. It goes
// stale as soon as another page is loaded.
int field_bytes_get(int16_t pos, int type, int field, int* length)
{
    int kind = 0;
    int at = field_at(pos, type, field, &kind, length);
    if (at == 0)
        return 0;
    if (kind != PSFK_BLOCK) {
        store_fault("ADDGET");
        return 0;
    }
    return at;
}

namespace {

char name_char(int code)
{
    if (code <= 1)
        return ' ';
    if (code <= 27)
        return static_cast<char>('A' + code - 2);
    if (code <= 37)
        return static_cast<char>('0' + code - 28);
    return '$';
}

}  // namespace

// ---- Records

int recdef_length(int type)
{
    if (type < 1 || type > PS_REC_TYPES) {
        store_fault("ADRTPL");
        return 0;
    }
    int length = st()->types[type].length;
    if (length <= 0) {
        store_fault("ADRULN");
        return 0;
    }
    return length;
}

// The type table in memory says where the definition lies. There the first and last field numbers
// are followed by one 6-byte entry for each number between them: offset, kind and length.
bool recdef_field_find(int type, int field, int* offset, int* kind, int* length)
{
    zrecstore* s = st();
    *offset = *kind = *length = 0;
    if (type < 1 || type > PS_REC_TYPES) {
        store_fault("ADRTPL");
        return false;
    }
    const zpstype& t = s->types[type];
    if (t.length <= 0) {
        store_fault("ADRURT");
        return false;
    }
    if (s->def.physical != t.page) {
        page_read(t.page, s->def.bytes);
        s->def.physical = t.page;
    }
    int first = page_get16(s->def.bytes, t.offset + 2);
    int last = page_get16(s->def.bytes, t.offset + 4);
    // Field numbers run without gaps, so the entry is calculated: with first = 10, field 12 is at
    // t.offset + 6 + 12. The check below refuses a number outside the range or an entry reaching
    // over the page end.
    int e = t.offset + 6 + 6 * (field - first);
    if (field < first || field > last || e < 1 || e + 5 > PS_PAGE) {
        store_fault("SDDFCD");
        return false;
    }
    *offset = page_get16(s->def.bytes, e);
    *kind = page_get16(s->def.bytes, e + 2);
    *length = page_get16(s->def.bytes, e + 4);
    return true;
}

// A positive address is a record number looked up in the directory, a negative one carries page
// and slot itself, and 0 is refused. Both forms lead to the same packed value, page * 32 + slot -
// 1.
bool store_record_address(int16_t address, int16_t* page, int16_t* slot)
{
    zrecstore* s = st();
    *page = *slot = 0;
    int value = 0;
    if (address > 0) {
        int k = 0;
        // The ranges rise with k, so the first page in use whose highest number reaches the
        // address is the one that covers it.
        while (k < PS_DIR_ENTRIES && !(s->dirs[k].page > 0 && s->dirs[k].highest >= address))
            ++k;
        int index = k < PS_DIR_ENTRIES ? address - dir_first(k) : -1;
        if (index < 0 || index >= PS_DIR_NUMBERS) {
            store_fault("ADRNUM");
            return false;
        }
        dir_load(s->dirs[k].page);
        value = page_get16(s->dir.bytes, 5 + 2 * index);
        // Entries of free numbers are negative or 0, so a number not in use is caught here.
        if (value <= 0) {
            store_fault("ADRNUM");
            return false;
        }
    } else if (address < 0) {
        // Clearing the top bit leaves the packed value: -32608 becomes 160, which is page 5, slot
        // 1. Five bits for the slot leave ten for the page, so 1023 is the highest page an address
        // can name.
        value = address & 0x7FFF;
    } else {
        store_fault("ADRNUM");
        return false;
    }
    *slot = static_cast<int16_t>(value % 32 + 1);
    *page = static_cast<int16_t>(value / 32);
    return true;
}

// On success the record's page stays in the data buffer and pos is the first byte of its contents,
// behind any record header. On failure all three results are 0.
bool store_record_locate(int16_t address, int16_t* type, int16_t* length, int16_t* pos)
{
    *type = *length = *pos = 0;
    int16_t page = 0, slot = 0;
    if (!store_record_address(address, &page, &slot) || !store_page_load(page))
        return false;
    if (address < 0) {
        // Fixed records lie one after another, so the position follows from the length at 11, and
        // the slot must not exceed the count of records at 7.
        int len = data_get16(11);
        int at = PS_FIX_HEADER + 1 + len * (slot - 1);
        if (slot > data_get16(7) || len <= 0 || at + len - 1 > PS_PAGE) {
            store_fault("ADRFRL");
            return false;
        }
        *type = data_get16(13);
        *length = static_cast<int16_t>(len);
        *pos = static_cast<int16_t>(at);
        return true;
    }
    int e = slot_entry(slot);
    int header = data_get16(e);
    int len = data_get16(e + 2);
    // A slot entry with position 0 has no record. The sum covers the record header and contents,
    // so both are known to lie in the page before the type is read.
    if (header <= 0 || slot > data_get16(9) || len < 0 || header + PS_REC_HEADER + len - 1 > PS_PAGE) {
        store_fault("ADRVOF");
        return false;
    }
    *type = data_get16(header + 2);
    *length = static_cast<int16_t>(len);
    *pos = static_cast<int16_t>(header + PS_REC_HEADER);
    return true;
}

// Takes the head of the free chain from the first directory page with free numbers, making a page
// if there is none, and stores the packed page and slot under that number. recno stays 0 on every
// failure.
void store_recno_alloc(int16_t page, int16_t slot, int16_t* recno)
{
    zrecstore* s = st();
    *recno = 0;
    int k = 0;
    while (k < PS_DIR_ENTRIES && s->dirs[k].page > 0 && s->dirs[k].free <= 0)
        ++k;
    if (k == PS_DIR_ENTRIES || s->dirs[k].page <= 0) {
        directory_page_new(k);
        if (!msgcode_ok() || k == PS_DIR_ENTRIES)
            return;
    }
    dir_load(s->dirs[k].page);
    int head = page_get16(s->dir.bytes, 3);
    // The free count promised a number here, so a head that is not negative means that count and
    // chain disagree.
    if (head >= 0) {
        store_fault("ADRDIR");
        return;
    }
    int number = -head;
    int index = number - dir_first(k);
    // An index outside the page is given the value 1, so that it fails the check below like an
    // entry already in use.
    int entry = index >= 0 && index < PS_DIR_NUMBERS ? page_get16(s->dir.bytes, 5 + 2 * index) : 1;
    if (entry > 0) {
        store_fault("ADRCHN");
        return;
    }
    page_put16(s->dir.bytes, 5 + 2 * index, static_cast<int16_t>(page * 32 + slot - 1));
    // The entry was read before being overwritten and held the negated next free number, or 0, so
    // it becomes the head unchanged. On a fresh first page the head goes from -1 to -2.
    page_put16(s->dir.bytes, 3, static_cast<int16_t>(entry));
    --s->dirs[k].free;
    page_write(s->dir.physical, s->dir.bytes);
    *recno = static_cast<int16_t>(number);
}

// The slot comes first and the number second, because the directory entry must name the slot. The
// page is not put here: the caller fills in the fields and calls store_page_put before anything
// loads another page.
void store_record_new(int16_t area, int16_t type, int16_t* pos, int16_t* recno)
{
    *pos = *recno = 0;
    int length = recdef_length(type);
    if (length <= 0)
        return;
    int16_t last = area_last_page(area);
    if (last == 0 || !store_page_load(last))
        return;
    int16_t slot = 0, header = 0;
    slot_place(area, length, last, &slot, &header);
    // A full last page is an expected case, so the code is cleared and a new page tried. The
    // refused try changed nothing, and the buffer still holds the old last page, from which
    // area_append_page reads the owner.
    if (msgcode_is("SDRVRC")) {
        msgcode_clear();
        last = area_append_page(area, last);
        if (last == 0)
            return;
        // If even an empty page is too small, SDRVRC stays set and no number is used up. In the
        // tests a record of 230 bytes fits and one of 231 ends here.
        slot_place(area, length, last, &slot, &header);
    }
    if (!msgcode_ok() || slot == 0)
        return;
    store_recno_alloc(last, slot, recno);
    if (!msgcode_ok() || *recno == 0)
        return;
    data_put16(header, *recno);
    data_put16(header + 2, type);
    *pos = static_cast<int16_t>(header + PS_REC_HEADER);
}

// Goes along the chain to the first page with room and adds a page when the end is reached. The
// raised count is in the buffer alone until the caller puts the page.
void store_fixed_record_new(int16_t page, int16_t* pos, int16_t* address)
{
    *pos = *address = 0;
    int limit = store_walk_limit();
    for (int steps = 0; page != 0; ++steps) {
        if (steps > limit) {
            store_fault("ADPPMP");
            return;
        }
        if (!store_page_load(page))
            return;
        int count = data_get16(7);
        int length = data_get16(11);
        if (length <= 0) {
            store_fault("ADRULN");
            return;
        }
        if (count < data_get16(9)) {
            // The old count is the zero-based index of the new record: the third one has count = 2
            // and starts 2 * length after the first. The address carries the same index in its low
            // five bits.
            data_put16(7, static_cast<int16_t>(count + 1));
            *pos = static_cast<int16_t>(PS_FIX_HEADER + 1 + length * count);
            *address = static_cast<int16_t>(0x8000 + page * 32 + count);
            return;
        }
        int16_t next = data_get16(3);
        if (next == 0) {
            // Owner and type are read now because area_page_new fills the buffer with the new
            // page. The owner is the descriptor's address, where the new page is entered as the
            // last one.
            int16_t owner = data_get16(5);
            next = area_page_new(owner, data_get16(13));
            if (next == 0)
                return;
            int16_t type = 0, len = 0, at = 0;
            if (!store_record_locate(owner, &type, &len, &at))
                return;
            data_put16(at + 6, 2);
            data_put16(at + 10, next);
            store_page_put();
            if (!store_page_load(page))
                return;
            data_put16(3, next);
            store_page_put();
        }
        page = next;
    }
}

void store_fixed_record_new_area(int16_t area, int16_t* pos, int16_t* address)
{
    *pos = *address = 0;
    int16_t type = 0, length = 0, at = 0;
    if (!store_record_locate(area, &type, &length, &at))
        return;
    // Starting at the recorded last page spares a walk over the pages before it.
    int16_t last = data_get16(at + (data_get16(at + 6) >= 2 ? 10 : 8));
    store_fixed_record_new(last, pos, address);
}

// The descriptor is itself a fixed record in the area named by anchors[0]. It is reserved and put
// first, since the new page needs its address as owner, and then located again to be filled in. On
// failure the address stays 0.
void store_area_new(int16_t type, int16_t* address)
{
    zrecstore* s = st();
    *address = 0;
    int16_t pos = 0, a = 0;
    store_fixed_record_new_area(s->anchors[0], &pos, &a);
    if (!msgcode_ok() || a == 0)
        return;
    data_put16(pos + 2, 0);
    store_page_put();
    int16_t first = area_page_new(a, type);
    if (first == 0)
        return;
    int16_t t = 0, length = 0;
    if (!store_record_locate(a, &t, &length, &pos))
        return;
    data_put16(pos, type);
    data_put16(pos + 4, static_cast<int16_t>(type == 0 ? PS_VAR_FREE : 0));
    data_put16(pos + 6, 1);
    data_put16(pos + 8, first);
    store_page_put();
    *address = a;
}

// Address 0 comes back for area 0, for an area without records and after a fault stop alike. A
// walk is reset here and must be handed on to store_area_next for its limits to cover the whole
// walk.
void store_area_first(int16_t area, int16_t* address, int16_t* type, int16_t* pos, zpswalk* walk)
{
    *address = *type = *pos = 0;
    if (walk != nullptr)
        *walk = zpswalk{0, 0, 0};
    if (area == 0)
        return;
    int16_t t = 0, length = 0, at = 0;
    if (!store_record_locate(area, &t, &length, &at))
        return;
    if (data_get16(at + 6) <= 0)
        return;
    walk_from_page(data_get16(at + 8), address, type, pos, walk);
}

// Works from the page in the data buffer, not from an address. A caller that has loaded another
// page since must first locate the current record again, or pos is looked up in the wrong page.
void store_area_next(int16_t pos, int16_t* address, int16_t* type, int16_t* next_pos, zpswalk* walk)
{
    zrecstore* s = st();
    *address = *type = *next_pos = 0;
    // No area holds more records than its pages have slots.
    if (walk != nullptr && ++walk->records > store_walk_limit() * PS_MAX_SLOTS) {
        store_fault("ADPPMP");
        return;
    }
    int16_t page = s->data.logical;
    if (s->data.kind == PSK_VARIABLE - 1) {
        int slots = std::min<int>(data_get16(9), max_slots);
        int found = 0;
        // A position does not tell its slot, so the entries are searched for the one whose
        // contents start there; the walk then follows that slot's link.
        for (int i = 1; i <= slots && found == 0; ++i)
            if (data_get16(slot_entry(i)) + PS_REC_HEADER == pos)
                found = i;
        if (found == 0) {
            store_fault("ADRVOF");
            return;
        }
        int next = data_get16(slot_entry(found) + 4);
        if (next != 0) {
            int h = next >= 1 && next <= slots ? data_get16(slot_entry(next)) : 0;
            // Following more links in one page than it has slots means that they run in a circle.
            if (h <= 0 || h + PS_REC_HEADER > PS_PAGE || (walk != nullptr && ++walk->slots > slots)) {
                store_fault("ADRVOF");
                return;
            }
            *address = data_get16(h);
            *type = data_get16(h + 2);
            *next_pos = static_cast<int16_t>(h + PS_REC_HEADER);
            return;
        }
    } else {
        int length = data_get16(11);
        int first = PS_FIX_HEADER + 1;
        if (length > 0 && length <= PS_PAGE - PS_FIX_HEADER && pos >= first && pos <= PS_PAGE) {
            // The zero-based index of the following record: with length 20 and pos 40 past the
            // first, 40 / 20 + 1 = 3, the fourth record, at first + 60. With a count of 3 there is
            // no such record and the walk goes on to the next page.
            int index = (pos - first) / length + 1;
            int at = first + length * index;
            if (index < data_get16(7) && index < PS_MAX_SLOTS && at + length - 1 <= PS_PAGE) {
                *address = static_cast<int16_t>(0x8000 + page * 32 + index);
                *type = data_get16(13);
                *next_pos = static_cast<int16_t>(at);
                return;
            }
        }
    }
    walk_from_page(data_get16(3), address, type, next_pos, walk);
}

// ---- Fields

int field_block(int16_t pos, int type, int field, int need, bool exact, int* length)
{
    int kind = 0;
    *length = 0;
    int at = field_at(pos, type, field, &kind, length);
    if (at == 0)
        return 0;
    // With exact set, the defined length must equal need; otherwise it must be at least need. A
    // field that is not a block gets the same code.
    if (kind != PSFK_BLOCK || (exact ? *length != need : *length < need)) {
        store_fault("ADDLEN");
        return 0;
    }
    return at;
}

// A 0 can be the stored value or the result of a failed check, so the return value alone does not
// tell them apart.
int16_t field_get_int(int16_t pos, int type, int field)
{
    int kind = 0, length = 0;
    int at = field_at(pos, type, field, &kind, &length);
    if (at == 0)
        return 0;
    if (kind != PSFK_INT) {
        store_fault("ADDGET");
        return 0;
    }
    return data_get16(at);
}

float field_get_real(int16_t pos, int type, int field)
{
    int kind = 0, length = 0;
    int at = field_at(pos, type, field, &kind, &length);
    if (at == 0)
        return 0.0f;
    if (kind != PSFK_REAL) {
        store_fault("ADDGET");
        return 0.0f;
    }
    return data_get_real(at);
}

// The name is blanked first, so a failed call leaves blanks and not old text. No terminating null
// is written.
bool field_get_name(int16_t pos, int type, int field, char* name10)
{
    std::memset(name10, ' ', PS_NAME_LEN);
    int length = 0;
    int at = field_bytes_get(pos, type, field, &length);
    if (at == 0)
        return false;
    if (length != PS_NAME_LEN) {
        store_fault("ADLLEN");
        return false;
    }
    std::memcpy(name10, st()->data.bytes.data() + at - 1, PS_NAME_LEN);
    return true;
}

bool field_get_box(int16_t pos, int type, int field, int16_t* state, zsize_tag* box)
{
    int length = 0;
    int at = field_block(pos, type, field, PSL_EXTENT, true, &length);
    if (at == 0)
        return false;
    *state = data_get16(at);
    // The block is a 2-byte state followed by four 4-byte reals, hence the steps 2, 6, 10 and 14.
    box->xmin = data_get_real(at + 2);
    box->xmax = data_get_real(at + 6);
    box->ymin = data_get_real(at + 10);
    box->ymax = data_get_real(at + 14);
    return true;
}

bool field_get_reals6(int16_t pos, int type, int field, float* six)
{
    int length = 0;
    int at = field_block(pos, type, field, PSL_XFORM, true, &length);
    if (at == 0)
        return false;
    for (int i = 0; i < 6; ++i)
        six[i] = data_get_real(at + 4 * i);
    return true;
}

bool field_get_filename(int16_t pos, int type, int field, char* name260)
{
    std::memset(name260, ' ', PS_FILENAME_LEN);
    int length = 0;
    int at = field_bytes_get(pos, type, field, &length);
    if (at == 0)
        return false;
    const uint8_t* p = st()->data.bytes.data() + at - 1;
    // Trailing blanks go before the size check, so a field defined longer than the buffer still
    // passes if the excess is blank. The result stays padded with blanks.
    while (length > 0 && p[length - 1] == ' ')
        --length;
    if (length > PS_FILENAME_LEN) {
        store_fault("ADDFNM");
        return false;
    }
    std::memcpy(name260, p, static_cast<size_t>(length));
    return true;
}

// Changes the data buffer only, as the other put calls do. store_page_put must follow before
// another page is loaded, or the value is lost.
void field_put_int(int16_t pos, int type, int field, int16_t value)
{
    int kind = 0, length = 0;
    int at = field_at(pos, type, field, &kind, &length);
    if (at == 0)
        return;
    if (kind != PSFK_INT) {
        store_fault("ADDPUT");
        return;
    }
    data_put16(at, value);
}

void field_put_real(int16_t pos, int type, int field, float value)
{
    int kind = 0, length = 0;
    int at = field_at(pos, type, field, &kind, &length);
    if (at == 0)
        return;
    if (kind != PSFK_REAL) {
        store_fault("ADDPUT");
        return;
    }
    data_put_real(at, value);
}

namespace {

// Blanks the field beyond `limit` characters, then copies up to `limit`.
void put_text(int16_t pos, int type, int field, const char* text, int length, int limit)
{
    int flen = 0;
    int at = field_bytes_get(pos, type, field, &flen);
    if (at == 0)
        return;
    uint8_t* p = st()->data.bytes.data() + at - 1;
    if (flen > limit)
        std::memset(p + limit, ' ', static_cast<size_t>(flen - limit));
    // The smallest of the three lengths bounds the copy, and a negative length copies nothing. For
    // a field and limit of 32 and a length of 5, 5 characters are copied and 27 blanked.
    int n = std::max(0, std::min({length, limit, flen}));
    std::memcpy(p, text, static_cast<size_t>(n));
    if (n < std::min(limit, flen))
        std::memset(p + n, ' ', static_cast<size_t>(std::min(limit, flen) - n));
}

}  // namespace

void field_put_name(int16_t pos, int type, int field, const char* name10)
{
    put_text(pos, type, field, name10, PS_NAME_LEN, PS_NAME_LEN);
}

void field_put_filename(int16_t pos, int type, int field, const char* name, int length)
{
    put_text(pos, type, field, name, length, PS_FILENAME_LEN);
}

void field_put_box(int16_t pos, int type, int field, int16_t state, const zsize_tag* box)
{
    int length = 0;
    int at = field_block(pos, type, field, PSL_EXTENT, true, &length);
    if (at == 0)
        return;
    data_put16(at, state);
    // With state 0 zeros are stored and box is not read, so it may then be null.
    bool set = state != 0;
    data_put_real(at + 2, set ? box->xmin : 0.0f);
    data_put_real(at + 6, set ? box->xmax : 0.0f);
    data_put_real(at + 10, set ? box->ymin : 0.0f);
    data_put_real(at + 14, set ? box->ymax : 0.0f);
}

void field_put_reals6(int16_t pos, int type, int field, const float* six)
{
    int length = 0;
    int at = field_block(pos, type, field, PSL_XFORM, true, &length);
    if (at == 0)
        return;
    for (int i = 0; i < 6; ++i)
        data_put_real(at + 4 * i, six[i]);
}

// ---- Big-endian access

int16_t page_get16(const zpspage& page, int pos)
{
    // Reading outside the page gives 0, and page_put16 drops such a write. Values are signed: the
    // bytes FF 82 read as -126.
    if (pos < 1 || pos + 1 > PS_PAGE)
        return 0;
    return static_cast<int16_t>(static_cast<uint16_t>((page[pos - 1] << 8) | page[pos]));
}

void page_put16(zpspage& page, int pos, int16_t value)
{
    if (pos < 1 || pos + 1 > PS_PAGE)
        return;
    uint16_t v = static_cast<uint16_t>(value);
    page[pos - 1] = static_cast<uint8_t>(v >> 8);
    page[pos] = static_cast<uint8_t>(v & 0xFF);
}

int16_t data_get16(int pos)
{
    return page_get16(st()->data.bytes, pos);
}

void data_put16(int pos, int16_t value)
{
    page_put16(st()->data.bytes, pos, value);
}

float data_get_real(int pos)
{
    if (pos < 1 || pos + 3 > PS_PAGE)
        return 0.0f;
    const uint8_t* p = st()->data.bytes.data() + pos - 1;
    // The bytes are widened to unsigned first, because shifting a plain int by 24 could run into
    // the sign bit.
    uint32_t v = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                 (static_cast<uint32_t>(p[2]) << 8) | p[3];
    return store_real_decode(static_cast<int32_t>(v));
}

void data_put_real(int pos, float value)
{
    if (pos < 1 || pos + 3 > PS_PAGE)
        return;
    uint32_t v = static_cast<uint32_t>(store_real_encode(value));
    uint8_t* p = st()->data.bytes.data() + pos - 1;
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// ---- Values

// Magnitudes from 1e10 on have no exponent field left: they are stored as
// the largest value the encoding holds, and a value that is not a number as 0.
int32_t store_real_encode(float value)
{
    float x = std::fabs(value);
    // Written as a negated comparison because comparing with a value that is not a number is
    // false, which brings it into this branch together with magnitudes too small to store.
    if (!(x > 1e-9f))
        return 0;
    if (!(x < 1e10f))
        return value < 0.0f ? -(99999999 * 20 + 19) : 99999999 * 20 + 19;
    int c = 0;
    // The two loops bring x into the range from 0.1 up to below 1 and count powers of ten in c:
    // 12.5 becomes 0.125 with c = 2.
    while (x < 0.1f) {
        x = static_cast<float>(static_cast<double>(x) * 10.0);
        --c;
    }
    while (x >= 1.0f) {
        x = static_cast<float>(static_cast<double>(x) / 10.0);
        ++c;
    }
    int32_t m = static_cast<int32_t>(static_cast<double>(x) * 100000000.0);
    // The exponent plus 9 sits in the remainder by 20, the decimal digits above it: 12.5 gives
    // 12500000 * 20 + 2 + 9 = 250000011. c + 9 must stay within 0 to 19 or it would spill into the
    // digits.
    int32_t n = m * 20 + c + 9;
    return value < 0.0f ? -n : n;
}

float store_real_decode(int32_t stored)
{
    if (stored == 0)
        return 0.0f;
    // Widened before negation, since the most negative 32-bit value has no positive counterpart in
    // 32 bits.
    int64_t m = stored < 0 ? -static_cast<int64_t>(stored) : stored;
    int64_t q = m / 20;
    int r = static_cast<int>(m % 20);
    float power = static_cast<float>(std::pow(10.0, r));
    float mantissa = static_cast<float>(stored < 0 ? -q : q);
    // The factor 1e-17 takes back both the 9 added to the exponent and the 8 decimal digits. For
    // 250000011, q = 12500000 and r = 11, so 12500000 * 1e11 * 1e-17 = 12.5.
    return static_cast<float>(static_cast<double>(power) * static_cast<double>(mantissa) *
                              static_cast<double>(1e-17f));
}

// Builds the chain from the end of the text to its start, so each new chunk can store the number
// of the one that follows it. first is set once all are stored and stays 0 for an empty text or
// after a failure.
void store_chunks_write(const char* text, int length, int16_t* first)
{
    zrecstore* s = st();
    *first = 0;
    int offset = 0, kind = 0, chunk = 0;
    if (length <= 0 || !recdef_field_find(PSR_CHUNK, PSF_CHUNK_TEXT, &offset, &kind, &chunk))
        return;
    if (chunk <= 0) {
        store_fault("ADDLEN");
        return;
    }
    int16_t previous = 0;
    int remaining = length;
    while (remaining > 0) {
        int16_t pos = 0, recno = 0;
        store_record_new(s->text_area, PSR_CHUNK, &pos, &recno);
        if (!msgcode_ok() || pos == 0)
            return;
        field_put_int(pos, PSR_CHUNK, PSF_CHUNK_NEXT, previous);
        // The odd remainder belongs to the end of the text and is written first, which leaves
        // whole chunks before it. With 32 characters a chunk, 70 characters go as 6, 32 and 32;
        // for 64 the remainder 0 stands for a full piece.
        int piece = remaining % chunk;
        if (piece == 0)
            piece = chunk;
        put_text(pos, PSR_CHUNK, PSF_CHUNK_TEXT, text + remaining - piece, piece, chunk);
        store_page_put();
        remaining -= piece;
        previous = recno;
    }
    *first = previous;
}

// Each round copies at least one character, so even a circular chain ends at length. If the chain
// ends early, the rest of the buffer keeps what it held, and the caller has to prepare it.
void store_chunks_read(int16_t first, int length, char* buffer)
{
    length = std::min(length, PS_TEXT_MAX);
    int got = 0;
    int16_t record = first;
    while (got < length && record != 0) {
        int16_t type = 0, rlen = 0, pos = 0;
        if (!store_record_locate(record, &type, &rlen, &pos))
            return;
        int flen = 0;
        int at = field_bytes_get(pos, type, PSF_CHUNK_TEXT, &flen);
        if (at == 0)
            return;
        int n = std::min(flen, length - got);
        if (n <= 0) {
            store_fault("ADDLEN");
            return;
        }
        std::memcpy(buffer + got, st()->data.bytes.data() + at - 1, static_cast<size_t>(n));
        got += n;
        record = field_get_int(pos, type, PSF_CHUNK_NEXT);
    }
}

// The first three characters go into code1 and the fourth into code2. Short names are filled with
// blanks and lower case is made upper, so "ab" and "AB" get the same codes.
void varname_code_encode(const char* name, int length, int16_t* code1, int16_t* code2)
{
    int c[4];
    for (int i = 0; i < 4; ++i) {
        unsigned char ch = i < length ? static_cast<unsigned char>(name[i]) : ' ';
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<unsigned char>(ch - 'a' + 'A');
        if (ch == ' ')
            c[i] = 1;
        else if (ch >= 'A' && ch <= 'Z')
            c[i] = ch - 63;
        else if (ch == '$' && i == length - 1)
            c[i] = 38;
        else
            c[i] = ch - 20;
    }
    // A first code of 37 times 1600 would pass the 16-bit range, so c[0] % 20 is packed and the
    // sign marks codes from 20 on. "SA" gives 0 * 1600 + 2 * 40 + 1 = 81, stored as -81. A blank
    // counts 1, so "S" alone gives 41 and its sign is not lost.
    int v = (c[0] % 20) * 1600 + c[1] * 40 + c[2];
    *code1 = static_cast<int16_t>(c[0] >= 20 ? -v : v);
    *code2 = static_cast<int16_t>(c[3]);
}

// name needs room for five characters. For -81, c[0] is 0 + 20 (S), c[1] is 2 (A) and the others
// are blanks. The length ends at the last character that is not a blank, which drops the padding.
int varname_code_decode(int16_t code1, int16_t code2, char* name)
{
    int a = code1 < 0 ? -static_cast<int>(code1) : code1;
    int c[4] = {a / 1600 + (code1 < 0 ? 20 : 0), (a / 40) % 40, a % 40, code2};
    int length = 0;
    for (int i = 0; i < 4; ++i) {
        name[i] = name_char(c[i]);
        if (name[i] != ' ')
            length = i + 1;
    }
    name[length] = '\0';
    return length;
}

// ---- Faults

void store_fault(const char* code6)
{
    ++g_faults;
    // Copies exactly six characters, so code6 must have at least that many. The message code is
    // untouched; a condition that must also fail the running operation needs store_fault_set as
    // well.
    std::memcpy(g_fault_last, code6, 6);
    g_fault_last[6] = '\0';
    std::printf("### Internal error  -  Error code = %.6s\n", code6);
    // A host without a console must never hang here.
    if (!pasisatty_stdin() || std::feof(stdin)) {
        std::fflush(stdout);
        return;
    }
    std::printf("    Hit <ENTER> to continue. ");
    std::fflush(stdout);
    // The format skips the typed text but leaves the newline. A bare <ENTER> matches nothing,
    // which is not EOF, so getchar takes the newline in both cases.
    if (std::scanf("%*[^\n]") != EOF)
        std::getchar();
}

void store_fault_set(const char* code6)
{
    msgcode_set(code6);
}

int store_fault_count()
{
    return g_faults;
}

// Points at shared text that the next fault stop overwrites; it is empty before the first one.
const char* store_fault_last()
{
    return g_fault_last;
}
