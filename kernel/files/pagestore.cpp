// Page store: the control block, the store's file or the caller's stream,
// the ten-page cache with its least-recently-used list, the record
// definitions file, the page map that hands out physical pages and logical
// page numbers, and the header pages that carry the store's tables.

#include "kernel/files/pagestore.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/runtime/block_file.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"
#include "platform/utf8fs/utf8fs.h"

namespace {

// Null until pagestore_init makes the block. Most functions here use it without a check, so
// pagestore_init has to run before them.
zrecstore* g_store = nullptr;
// Counts the calls of cache_find, hits and misses alike, for the life of the process.
int64_t g_searches = 0;

// The fifteen layout bytes every new store writes.
constexpr std::array<uint8_t, 15> layout_bytes = {5, 120, 14, 16, 0, 4, 6, 16, 2, 4, 6, 4, 2, 6, 6};

// The handle the caller's stream receives, as two 32-bit halves of -1.
constexpr int32_t io_half = -1;

template <typename T>
void free_chain(T** head)
{
    while (*head != nullptr) {
        T* next = (*head)->link;
        delete *head;
        *head = next;
    }
}

// The same walk as free_chain, written out because zoldwsread links through outer and has no link
// member.
void free_reads(zoldwsread** head)
{
    while (*head != nullptr) {
        zoldwsread* next = (*head)->outer;
        delete *head;
        *head = next;
    }
}

// Deletes the entries whether dirty or not, so changes that must reach the file need
// page_cache_flush beforehand.
void cache_free(zrecstore* s)
{
    for (zrecpage* e = s->lru; e != nullptr;) {
        zrecpage* next = e->next;
        delete e;
        e = next;
    }
    s->lru = s->mru = nullptr;
}

bool raw_seek(int64_t offset)
{
    zrecstore* s = g_store;
    // The caller's stream takes precedence over the file here, in raw_read and in raw_write.
    // Offsets count bytes from 0.
    if (s->io != nullptr)
        return s->io->seek(io_half, io_half, static_cast<int32_t>(offset), 0) >= 0;
    if (s->file == nullptr)
        return false;
    return std::fseek(s->file, static_cast<long>(offset), SEEK_SET) == 0;
}

int raw_read(uint8_t* buffer, int count)
{
    zrecstore* s = g_store;
    if (s->io != nullptr) {
        int32_t n = s->io->read(io_half, io_half, buffer, count);
        // A failed stream read counts as 0 bytes, so callers need to compare only with the count
        // they asked for.
        return n < 0 ? 0 : std::min(n, count);
    }
    if (s->file == nullptr)
        return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), s->file));
}

bool raw_write(const uint8_t* buffer, int count)
{
    // A short write counts as a failure: the result is true only when the whole count was taken.
    zrecstore* s = g_store;
    if (s->io != nullptr)
        return s->io->write(io_half, io_half, buffer, count) == count;
    if (s->file == nullptr)
        return false;
    return std::fwrite(buffer, 1, static_cast<size_t>(count), s->file) == static_cast<size_t>(count);
}

// Writes the bytes as page p, filling the file up to p with copies first. A
// failed write leaves "UIFWRT", so that no save reports success over it.
void flush_bytes(const zpspage& bytes, int page)
{
    zrecstore* s = g_store;
    if (page < 1)
        return;
    bool ok = true;
    // The gap is filled from the old end up to and including the page itself. With file_pages 3
    // and page 6, copies go out as pages 4, 5 and 6 from offset 768, and then page 6 is written
    // again at offset 1280. A lower page gets its real bytes when its own flush comes.
    if (page > s->file_pages) {
        ok = raw_seek(static_cast<int64_t>(s->file_pages) * PS_PAGE);
        for (int p = s->file_pages; ok && p < page; ++p)
            ok = raw_write(bytes.data(), PS_PAGE);
        // The count rises only after every filler page was written, so a failed fill leaves the
        // old end in force.
        if (ok)
            s->file_pages = page;
    }
    ok = ok && raw_seek(static_cast<int64_t>(page - 1) * PS_PAGE) && raw_write(bytes.data(), PS_PAGE);
    // An earlier message code is kept, so the first failure is the one reported.
    if (!ok && msgcode_ok())
        msgcode_set("UIFWRT");
}

// Moves an entry to the most recently used end.
void cache_touch(zrecpage* e)
{
    zrecstore* s = g_store;
    // Leaving early for the last entry also guarantees that s->mru is another entry when e is
    // unlinked and appended below.
    if (s->mru == e)
        return;
    // The list is singly linked, so the predecessor has to be searched from the head. None found
    // means that e is the head itself.
    zrecpage* prev = nullptr;
    for (zrecpage* p = s->lru; p != nullptr && p != e; p = p->next)
        prev = p;
    if (prev == nullptr)
        s->lru = e->next;
    else
        prev->next = e->next;
    e->next = nullptr;
    s->mru->next = e;
    s->mru = e;
}

// Free entries carry number 0, so a search for page 0 would match one of them. That is why
// page_read also tests physical > 0 and page_write turns away pages below 1 first.
zrecpage* cache_find(int physical)
{
    ++g_searches;
    for (zrecpage* e = g_store->lru; e != nullptr; e = e->next)
        if (e->number == physical)
            return e;
    return nullptr;
}

// The least recently used entry takes the page (a dirty one is written first).
void cache_take_over(int physical, const zpspage& bytes, bool dirty)
{
    // The cache must have entries here; both callers test s->lru before they call.
    zrecpage* e = g_store->lru;
    // The old page goes out under its own number before its bytes are replaced, since the entry
    // may hold the only current copy.
    if (e->dirty && e->number > 0)
        page_flush(e, e->number);
    e->page = bytes;
    e->number = static_cast<int16_t>(physical);
    e->dirty = dirty ? 1 : 0;
    cache_touch(e);
}

// Opens an existing file for reading under its mapped name.
bool open_existing(const char* name)
{
    zrecstore* s = g_store;
    if (name == nullptr || !fileexists(name))
        return false;
    char path[io_path_max];
    std::strncpy(path, name, io_path_max - 1);
    path[io_path_max - 1] = '\0';
    CheckDirMap(path);
    FILE* f = fopen_utf8(path, "rb");
    if (f == nullptr)
        return false;
    // The former file is closed only once the new one is open, so a failed attempt leaves it in
    // place.
    if (s->file != nullptr)
        std::fclose(s->file);
    s->file = f;
    return true;
}

// Header cursor: units move whole to the next header page when they would
// pass position 256; data of a following page starts at position 3.
struct hcursor {
    int page = 1;
    int pos = 1;
};

// Returns the position of a unit of size bytes and moves the cursor past it. The test uses the
// position after the unit: at 250 six bytes stay on the page (256), at 251 they move on (257),
// giving position 3 of the next page and leaving the cursor at 9. Reader and writer both place
// units through this function, so any change to it alters the header layout for both.
int hc_take(hcursor& c, int size)
{
    if (c.pos + size > PS_PAGE) {
        ++c.page;
        c.pos = 3;
    }
    int at = c.pos;
    c.pos += size;
    return at;
}

}  // namespace

zrecstore* recstore_get()
{
    return g_store;
}

void pagestore_init()
{
    if (g_store == nullptr) {
        g_store = new zrecstore{};
        g_store->file = nullptr;
    }
    zrecstore* s = g_store;
    cache_free(s);
    // Zero page numbers are what empties a buffer; the bytes stay, but the next load no longer
    // takes them for a current page.
    s->data.physical = s->data.logical = 0;
    s->dir.physical = s->map.physical = s->def.physical = 0;
    free_chain(&s->free_places);
    free_chain(&s->free_sects);
    free_reads(&s->free_reads);
    // The stream belongs to the caller and is merely dropped. An open file handle is kept for
    // store_file_open to reuse or replace.
    s->io = nullptr;
}

void store_file_open(const char* name, bool writing)
{
    zrecstore* s = g_store;
    char path[io_path_max];
    std::strncpy(path, name != nullptr ? name : "", io_path_max - 1);
    path[io_path_max - 1] = '\0';
    if (writing) {
        // With no pages counted, the first flush fills the file from page 1.
        s->file_pages = 0;
        char code[6] = {' ', ' ', ' ', ' ', ' ', ' '};
        purgefile(path, code);
        CheckDirMap(path);
        FILE* f = nullptr;
        if (s->file != nullptr) {
            f = freopen_utf8(path, "r+b", s->file);
            // The old handle was given up to freopen_utf8, so it must not be used again even when
            // the reopening failed.
            s->file = nullptr;
        } else {
            f = fopen_utf8(path, "r+b");
        }
        // Mode "r+b" needs an existing file, so a name that does not exist yet is created by
        // "w+b".
        if (f == nullptr)
            f = fopen_utf8(path, "w+b");
        s->file = f;
        if (f == nullptr) {
            setfilenamerr(name);
            msgcode_set("FFAOPN");
        }
        return;
    }
    searchlistnode* dirs = getsearchdirs();
    if (dirs != nullptr && usesearch(path)) {
        // The failure is recorded before the search and cleared on the first hit, so running out
        // of directories needs no further step. The name kept for the message is the one without a
        // directory.
        msgcode_set("UFANEX");
        setfilenamerr(path);
        for (searchlistnode* d = dirs; d != nullptr; d = d->next) {
            if (d->kind != search_work)
                continue;
            char full[io_path_max];
            catdirfile(d, path, full);
            if (open_existing(full)) {
                msgcode_clear();
                return;
            }
        }
        return;
    }
    if (!open_existing(path)) {
        setfilenamerr(path);
        msgcode_set("UFANEX");
    }
}

// Cached pages are not written here: page_cache_flush has to come first, while the stream or file
// is still there to take them. With a stream in use, s->file is left untouched.
void pagestore_close()
{
    zrecstore* s = g_store;
    if (s == nullptr)
        return;
    if (s->io != nullptr) {
        s->io = nullptr;
    } else if (s->file != nullptr) {
        std::fclose(s->file);
        s->file = nullptr;
    }
}

// The parameter first is the last page before the definitions. The file numbers its definition
// pages from 1, so adding first turns them into physical pages: with first 2, page 1 becomes 3.
// The first page of the file holds the counts and the type table and is not copied.
void recdefs_load(int16_t first, int16_t* count)
{
    zrecstore* s = g_store;
    *count = 0;
    for (zpstype& t : s->types)
        t = zpstype{0, 0, 0};
    // "RECDEFS" is a logical name of the system's data, resolved by the I/O
    // library; the user's workspace directories are not searched for it.
    FILE* f = nullptr;
    if (fileexists("RECDEFS")) {
        char path[io_path_max] = "RECDEFS";
        CheckDirMap(path);
        f = fopen_utf8(path, "rb");
    }
    if (f == nullptr) {
        // A store without definitions could hold no record: the save that
        // made it must not report success.
        store_fault("ADROPN");
        setfilenamerr("RECDEFS");
        msgcode_set("UFANEX");
        return;
    }
    zpspage page{};
    // Bytes that a short read does not deliver stay 0, so an empty file gives 0 types and 0 pages.
    page.fill(0);
    size_t got = std::fread(page.data(), 1, PS_PAGE, f);
    (void)got;
    int types = page_get16(page, 1);
    int pages = page_get16(page, 3);
    // The table has room for types 1 to 20; a larger count would run past its end.
    if (types > PS_REC_TYPES) {
        store_fault("ADRTPD");
        types = PS_REC_TYPES;
    }
    for (int k = 1; k <= types; ++k) {
        // An entry takes six bytes from position 5: type 1 lies at 5, type 2 at 11 and type 20 at
        // 119.
        int e = 5 + 6 * (k - 1);
        s->types[k] = zpstype{page_get16(page, e), static_cast<int16_t>(page_get16(page, e + 2) + first),
                              page_get16(page, e + 4)};
    }
    // The definition pages must leave room for the rest of the store.
    int maps = (s->size - 1) / PS_MAP_ENTRIES + 1;
    // For the smallest store, 16 pages with one header page and one map page, at most 13
    // definition pages are taken. That keeps one page beyond the reserved ones.
    pages = std::max(0, std::min(pages, s->size - first - maps - 1));
    for (int i = 1; i <= pages; ++i) {
        // Cleared each time, so that a short read cannot leave bytes of the previous page behind.
        page.fill(0);
        got = std::fread(page.data(), 1, PS_PAGE, f);
        page_put16(page, 1, PSK_DEFINITIONS);
        page_write(first + i, page);
    }
    std::fclose(f);
    *count = static_cast<int16_t>(pages);
}

// ---- Page cache and file

void page_cache_make()
{
    zrecstore* s = g_store;
    // An existing cache is kept with its contents; pagestore_init is what frees it.
    if (s->lru != nullptr)
        return;
    for (int i = 0; i < PS_CACHE_PAGES; ++i) {
        zrecpage* e = new zrecpage{};
        e->number = 0;
        e->dirty = 0;
        e->next = nullptr;
        if (s->mru == nullptr)
            s->lru = e;
        else
            s->mru->next = e;
        s->mru = e;
    }
}

int page_cache_count()
{
    int n = 0;
    for (zrecpage* e = g_store != nullptr ? g_store->lru : nullptr; e != nullptr; e = e->next)
        ++n;
    return n;
}

int64_t page_cache_searches()
{
    return g_searches;
}

// Dirty pages are dropped unwritten, so this belongs after page_cache_flush. The entries
// themselves stay in the list for the next store.
void page_cache_forget()
{
    for (zrecpage* e = g_store->lru; e != nullptr; e = e->next) {
        e->number = 0;
        e->dirty = 0;
    }
}

void page_read(int physical, zpspage& buffer)
{
    zrecstore* s = g_store;
    if (zrecpage* e = cache_find(physical); e != nullptr && physical > 0) {
        buffer = e->page;
        cache_touch(e);
        return;
    }
    buffer.fill(0);
    // Every page the map or a chain names was written out whole (a flush
    // fills the gap below it), so a page the file does not hold means a cut
    // file: that stops the read with "UIFEOF" instead of giving zeros that
    // read as an empty design.
    bool whole = physical > 0 && raw_seek(static_cast<int64_t>(physical - 1) * PS_PAGE) &&
                 raw_read(buffer.data(), PS_PAGE) == PS_PAGE;
    // An earlier message code is not overwritten. The buffer may then hold the part that was read,
    // followed by zeros.
    if (!whole && physical > 0 && msgcode_ok())
        msgcode_set("UIFEOF");
    // Nothing enters the cache while a message code is set, so a partly read page cannot later be
    // served as a hit.
    if (msgcode_ok() && s->lru != nullptr && physical > 0)
        cache_take_over(physical, buffer, false);
}

// With a cache the page is only stored and marked dirty; it reaches the file when its entry is
// taken over or at page_cache_flush. Without one it is written at once.
void page_write(int physical, const zpspage& buffer)
{
    zrecstore* s = g_store;
    if (physical < 1)
        return;
    if (zrecpage* e = cache_find(physical); e != nullptr) {
        e->page = buffer;
        e->dirty = 1;
        cache_touch(e);
        return;
    }
    if (s->lru != nullptr)
        cache_take_over(physical, buffer, true);
    else
        flush_bytes(buffer, physical);
}

void page_flush(zrecpage* entry, int page)
{
    flush_bytes(entry->page, page);
}

void page_cache_flush()
{
    // Entries go out in order of use, not of page number. That works because flush_bytes fills the
    // gap below a page, and the lower pages then overwrite their filler.
    for (zrecpage* e = g_store->lru; e != nullptr; e = e->next)
        if (e->dirty && e->number > 0)
            page_flush(e, e->number);
}

// ---- Page map

namespace {

// Loads a physical page into the map buffer unless it is there.
void map_load(int physical)
{
    zrecstore* s = g_store;
    // The buffer can be reused because the allocators pass their changes to page_write before they
    // finish with it.
    if (s->map.physical != physical) {
        page_read(physical, s->map.bytes);
        s->map.physical = static_cast<int16_t>(physical);
    }
}

// Descriptor 0 covers pages 1 to 120, descriptor 1 covers 121 to 240, and so on.
int map_first(int desc)
{
    return PS_MAP_ENTRIES * desc + 1;
}

}  // namespace

// Entry j of the map holds two independent facts. Its sign tells whether physical page j is free
// (positive) or taken (negative). Its size belongs to logical page j: the physical page it maps to
// or, while that number is free, the next free logical number. Taking a physical page therefore
// changes the sign alone.
void store_page_alloc(int16_t* physical)
{
    zrecstore* s = g_store;
    *physical = 0;
    int d = 0;
    while (d < PS_MAP_DESCS && !(s->maps[d].page > 0 && s->maps[d].free_physical > 0))
        ++d;
    if (d == PS_MAP_DESCS) {
        store_fault_set("FDPPHF");
        return;
    }
    map_load(s->maps[d].page);
    int first = map_first(d);
    // The last map page may cover fewer than 120 pages; entries above highest are 0 and do not
    // exist.
    int last = std::min<int>(s->maps[d].highest, first + PS_MAP_ENTRIES - 1);
    for (int j = first; j <= last; ++j) {
        int pos = 5 + 2 * (j - first);
        int16_t v = page_get16(s->map.bytes, pos);
        if (v > 0) {
            page_put16(s->map.bytes, pos, static_cast<int16_t>(-v));
            // The count in the descriptor and the signs in the map page must change together,
            // because the search above trusts the count.
            --s->maps[d].free_physical;
            page_write(s->map.physical, s->map.bytes);
            *physical = static_cast<int16_t>(j);
            return;
        }
    }
    // The descriptor promised a free page but no positive entry was found. *physical stays 0,
    // which callers must test.
    store_fault("ADPPHH");
    page_write(s->map.physical, s->map.bytes);
}

void store_page_alloc_logical(int16_t* physical, int16_t* logical)
{
    zrecstore* s = g_store;
    *logical = 0;
    store_page_alloc(physical);
    if (!msgcode_ok() || *physical == 0)
        return;
    int d = 0;
    // The logical number may come from another map page than the physical one, so map_load is
    // called again for the descriptor found here.
    while (d < PS_MAP_DESCS && !(s->maps[d].page > 0 && s->maps[d].free_logical > 0))
        ++d;
    if (d == PS_MAP_DESCS) {
        store_fault_set("FDPLGF");
        return;
    }
    map_load(s->maps[d].page);
    int first = map_first(d);
    // Position 3 heads the list of free logical numbers. A 1 there means the list is empty: page 1
    // is a header page, so its number is never free.
    int16_t v = page_get16(s->map.bytes, 3);
    if (v <= 1 || v < first || v >= first + PS_MAP_ENTRIES) {
        store_fault("ADPLGH");
        page_write(s->map.physical, s->map.bytes);
        return;
    }
    // A logical page that no record address can name would corrupt the
    // addresses of its records: the store counts as full.
    if (v >= PS_MAX_LOGICAL) {
        store_fault_set("FDPPHF");
        return;
    }
    int pos = 5 + 2 * (v - first);
    int16_t old = page_get16(s->map.bytes, pos);
    // The sign is carried over because it speaks of physical page v, not of the new mapping. In a
    // new store whose first free page is 6, store_page_alloc turns entry 6 from 7 into -7; here it
    // becomes -6, mapping logical 6 to physical 6, and the head moves on to 7.
    page_put16(s->map.bytes, pos, static_cast<int16_t>(old < 0 ? -*physical : *physical));
    page_put16(s->map.bytes, 3, static_cast<int16_t>(old < 0 ? -old : old));
    --s->maps[d].free_logical;
    page_write(s->map.physical, s->map.bytes);
    *logical = v;
}

bool store_page_translate(int16_t logical, int16_t* physical)
{
    zrecstore* s = g_store;
    *physical = 0;
    int d = 0;
    // Descriptors are in rising order, so the first one reaching up to the number is its own.
    // Numbers below 1 stop at descriptor 0 and fail the range test.
    while (d < PS_MAP_DESCS && !(s->maps[d].page > 0 && s->maps[d].highest >= logical))
        ++d;
    int first = map_first(d);
    if (d == PS_MAP_DESCS || logical < first || logical >= first + PS_MAP_ENTRIES) {
        store_fault("ADPPMP");
        return false;
    }
    map_load(s->maps[d].page);
    int v = page_get16(s->map.bytes, 5 + 2 * (logical - first));
    if (v == 0) {
        store_fault("ADPPMP");
        return false;
    }
    *physical = static_cast<int16_t>(v < 0 ? -v : v);
    return true;
}

// The buffer holds one page and loading another does not write it back, so a changed page needs
// store_page_put first.
bool store_page_load(int16_t logical)
{
    zrecstore* s = g_store;
    if (s->data.physical != 0 && s->data.logical == logical)
        return true;
    int16_t physical = 0;
    if (!store_page_translate(logical, &physical))
        return false;
    page_read(physical, s->data.bytes);
    s->data.physical = physical;
    s->data.logical = logical;
    // The buffer keeps the page kind less 1, so PSK_VARIABLE (7) is held as 6.
    s->data.kind = static_cast<int16_t>(page_get16(s->data.bytes, 1) - 1);
    return true;
}

void store_page_put()
{
    zrecstore* s = g_store;
    page_write(s->data.physical, s->data.bytes);
}

// A chain without a loop cannot be longer than the number of pages. The limit is the store's size
// or, when that is unset, the 17 * 120 = 2040 pages the map can cover.
int store_walk_limit()
{
    zrecstore* s = g_store;
    int limit = PS_MAP_DESCS * PS_MAP_ENTRIES;
    if (s->size > 0 && s->size < limit)
        limit = s->size;
    return limit;
}

// ---- Stores

void pagestore_create(const char* name, const zblockio* io, int16_t size)
{
    zrecstore* s = g_store;
    if (io != nullptr) {
        s->io = io;
        s->file_pages = 0;
    } else {
        store_file_open(name, true);
        if (!msgcode_ok())
            return;
    }
    page_cache_make();
    size = static_cast<int16_t>(std::max<int>(PS_SIZE_MIN, std::min<int>(size, PS_MAP_DESCS * PS_MAP_ENTRIES)));
    s->size = size;
    s->layout = layout_bytes;
    // One header page up to size 349, two from 350, three from 1100. pagestore_header_write uses
    // the same formula as its limit, so the two must be changed together.
    int headers = (size + 1150) / 750;
    zpspage page{};
    // These pages only reserve the space; pagestore_header_write fills them from the control block
    // later.
    for (int p = 1; p <= headers; ++p) {
        page.fill(0);
        page_put16(page, 1, PSK_HEADER);
        page_write(p, page);
    }
    int16_t defs = 0;
    recdefs_load(static_cast<int16_t>(headers), &defs);
    if (!msgcode_ok())
        return;
    int maps = (size - 1) / PS_MAP_ENTRIES + 1;
    // The store begins with the header pages, then the definitions, then the map pages. All of
    // them count as taken from the start.
    int reserved = headers + defs + maps;
    for (zpsmapdesc& m : s->maps)
        m = zpsmapdesc{0, 0, 0, 0};
    for (int d = 0; d < maps; ++d) {
        int first = map_first(d);
        int last = std::min(first + PS_MAP_ENTRIES - 1, static_cast<int>(size));
        page.fill(0);
        page_put16(page, 1, PSK_MAP);
        int head = 1;
        int next = 1;
        int free = 0;
        // Going downwards lets each free entry point to the next higher one. With 16 pages of
        // which 5 are reserved, entry 16 holds 1 (the end), 15 holds 16, and so on down to 6,
        // which holds 7; the head is 6 and 11 pages are free. Reserved entries hold -j: taken, and
        // mapped to themselves.
        for (int j = last; j >= first; --j) {
            int pos = 5 + 2 * (j - first);
            if (j <= reserved) {
                page_put16(page, pos, static_cast<int16_t>(-j));
            } else {
                page_put16(page, pos, static_cast<int16_t>(next));
                next = j;
                head = j;
                ++free;
            }
        }
        page_put16(page, 3, static_cast<int16_t>(head));
        int physical = headers + defs + 1 + d;
        s->maps[d] = zpsmapdesc{static_cast<int16_t>(physical), static_cast<int16_t>(last),
                                static_cast<int16_t>(free), static_cast<int16_t>(free)};
        page_write(physical, page);
    }
    for (zpsdirentry& d : s->dirs)
        d = zpsdirentry{0, 0, 0};
    s->anchors = {0, 0, 0};

    // The area of area descriptors: its first record describes the area itself.
    int16_t physical = 0, logical = 0;
    store_page_alloc_logical(&physical, &logical);
    int length = recdef_length(PSR_AREA);
    if (!msgcode_ok() || logical == 0 || length < PSL_AREA_BODY)
        return;
    // The top bit is set and the logical page stands above five low bits, which leave room for the
    // 32 slots of a page. Logical page 6 gives 0x80C0, slot 0. Logical pages stay below 1024 so
    // that this fits in 16 bits.
    int16_t address = static_cast<int16_t>(0x8000 + logical * 32);
    // The page is new, so the buffer is set up by hand instead of being loaded; its three numbers
    // must match what store_page_load would have set.
    s->data.bytes.fill(0);
    s->data.physical = physical;
    s->data.logical = logical;
    s->data.kind = PSK_FIXED_AREAS - 1;
    data_put16(1, PSK_FIXED_AREAS);
    data_put16(3, 0);
    data_put16(5, address);
    data_put16(7, 1);
    // The slot count is limited by the address and by the space: records of 12 bytes give 242 / 12
    // = 20 slots.
    data_put16(9, static_cast<int16_t>(std::min(PS_MAX_SLOTS, (PS_PAGE - PS_FIX_HEADER) / length)));
    data_put16(11, static_cast<int16_t>(length));
    data_put16(13, PSR_AREA);
    int pos = PS_FIX_HEADER + 1;
    data_put16(pos, PSR_AREA);
    data_put16(pos + 2, 0);
    data_put16(pos + 4, 0);
    data_put16(pos + 6, 1);
    data_put16(pos + 8, logical);
    store_page_put();
    s->anchors[0] = address;
    store_area_new(0, &s->anchors[2]);
}

void pagestore_header_check()
{
    zrecstore* s = g_store;
    zpspage page{};
    page_read(1, page);
    s->size = page_get16(page, 9);
    // Big-endian 1 (PSK_HEADER) in positions 1-2 and 3 in positions 3-4, as pagestore_header_write
    // puts them.
    if (!(page[0] == 0 && page[1] == 1 && page[2] == 0 && page[3] == 3)) {
        msgcode_set("UIFWSP");
        return;
    }
    int maps = page_get16(page, 11);
    // The counts come from the file and are used as table bounds, so each is tested before its
    // loop.
    if (maps < 0 || maps > PS_MAP_DESCS) {
        msgcode_set("UIFWSP");
        return;
    }
    // Entries beyond the counts read below must be empty, or tables of a store opened earlier
    // would show through.
    for (zpsmapdesc& m : s->maps)
        m = zpsmapdesc{0, 0, 0, 0};
    for (zpsdirentry& d : s->dirs)
        d = zpsdirentry{0, 0, 0};
    for (zpstype& t : s->types)
        t = zpstype{0, 0, 0};
    for (int d = 0; d < maps; ++d) {
        int e = 13 + 8 * d;
        s->maps[d] = zpsmapdesc{page_get16(page, e), page_get16(page, e + 2), page_get16(page, e + 4),
                                page_get16(page, e + 6)};
    }
    hcursor c;
    // Even 17 descriptors end at position 148, so they and the directory count fit on page 1 and
    // need no cursor step.
    c.pos = 13 + 8 * maps;
    int current = 1;
    // Reads a unit of the header, loading its page when the unit moved on.
    auto unit = [&](int size) {
        int at = hc_take(c, size);
        if (c.page != current) {
            current = c.page;
            page_read(current, page);
        }
        return at;
    };
    int dirs = page_get16(page, c.pos);
    c.pos += 2;
    if (dirs < 0 || dirs > PS_DIR_ENTRIES) {
        msgcode_set("UIFWSP");
        return;
    }
    for (int d = 0; d < dirs; ++d) {
        int e = unit(6);
        s->dirs[d] = zpsdirentry{page_get16(page, e), page_get16(page, e + 2), page_get16(page, e + 4)};
    }
    // The page is passed by reference, so the value is read after unit has loaded a following page
    // if the cursor moved there.
    int types = page_get16(page, unit(2));
    if (types < 0 || types > PS_REC_TYPES) {
        msgcode_set("UIFWSP");
        return;
    }
    for (int t = 1; t <= types; ++t) {
        int e = unit(6);
        s->types[t] = zpstype{page_get16(page, e), page_get16(page, e + 2), page_get16(page, e + 4)};
    }
    // Sixteen bytes are set aside for the 15 layout bytes; the writer does the same, which keeps
    // the anchors aligned between the two.
    int e = unit(16);
    for (int i = 0; i < 15; ++i)
        s->layout[i] = page[e - 1 + i];
    e = unit(6);
    s->anchors = {page_get16(page, e), page_get16(page, e + 2), page_get16(page, e + 4)};
}

// The header is built in memory first and handed to page_write only once its length is known to
// fit. The order and sizes of the units must mirror pagestore_header_check.
void pagestore_header_write()
{
    zrecstore* s = g_store;
    int reserved = (s->size + 1150) / 750;
    std::vector<zpspage> pages(1);
    pages[0].fill(0);
    hcursor c;
    auto unit = [&](int size) {
        int at = hc_take(c, size);
        // Growing the vector may move its pages, so references into it have to be taken after unit
        // returns. The pointer p below is used only before the first call.
        while (static_cast<int>(pages.size()) < c.page) {
            pages.emplace_back();
            pages.back().fill(0);
        }
        return at;
    };
    zpspage* p = &pages[0];
    page_put16(*p, 3, 3);
    page_put16(*p, 5, 8000);
    page_put16(*p, 7, 7900);
    page_put16(*p, 9, s->size);
    int maps = 0;
    // Counting stops at the first unused entry, so descriptors, like the directory entries below,
    // must be filled without gaps.
    while (maps < PS_MAP_DESCS && s->maps[maps].page > 0)
        ++maps;
    page_put16(*p, 11, static_cast<int16_t>(maps));
    for (int d = 0; d < maps; ++d) {
        int e = 13 + 8 * d;
        page_put16(*p, e, s->maps[d].page);
        page_put16(*p, e + 2, s->maps[d].highest);
        page_put16(*p, e + 4, s->maps[d].free_physical);
        page_put16(*p, e + 6, s->maps[d].free_logical);
    }
    c.pos = 13 + 8 * maps;
    int dirs = 0;
    while (dirs < PS_DIR_ENTRIES && s->dirs[dirs].page > 0)
        ++dirs;
    page_put16(*p, c.pos, static_cast<int16_t>(dirs));
    c.pos += 2;
    for (int d = 0; d < dirs; ++d) {
        int e = unit(6);
        zpspage& q = pages[c.page - 1];
        page_put16(q, e, s->dirs[d].page);
        page_put16(q, e + 2, s->dirs[d].highest);
        page_put16(q, e + 4, s->dirs[d].free);
    }
    int types = PS_REC_TYPES;
    // Only undefined types at the top are cut off. Those in between are written as zeros, because
    // a type's number is its place in the table.
    while (types > 0 && s->types[types].length == 0 && s->types[types].page == 0)
        --types;
    int e = unit(2);
    page_put16(pages[c.page - 1], e, static_cast<int16_t>(types));
    for (int t = 1; t <= types; ++t) {
        e = unit(6);
        zpspage& q = pages[c.page - 1];
        page_put16(q, e, s->types[t].length);
        page_put16(q, e + 2, s->types[t].page);
        page_put16(q, e + 4, s->types[t].offset);
    }
    e = unit(16);
    for (int i = 0; i < 15; ++i)
        pages[c.page - 1][e - 1 + i] = s->layout[i];
    e = unit(6);
    for (int i = 0; i < 3; ++i)
        page_put16(pages[c.page - 1], e + 2 * i, s->anchors[i]);
    // A header longer than its reserved pages would overwrite the record
    // definitions: the store counts as full, so that a larger one is tried.
    if (static_cast<int>(pages.size()) > reserved) {
        store_fault_set("FDPPHF");
        return;
    }
    for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
        // The kind takes positions 1-2 of each page, which is why the cursor starts a following
        // page at 3.
        page_put16(pages[i], 1, PSK_HEADER);
        page_write(i + 1, pages[i]);
    }
}
