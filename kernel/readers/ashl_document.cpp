// ASHL document: vtlReadFile reads a drawing whole (header and side
// sections through the container, then the document body of the data
// segment) into a vtlDoc whose every record, array and string belongs to
// the document's allocation pool.

#include "kernel/readers/ashl_document.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// The whole chunk is poisoned when it is mapped and each block is unpoisoned as it is handed out,
// so AddressSanitizer also reports overruns from one pool block into the next. The 16 spare bytes
// stay poisoned between neighbours.
#define KVD_CHUNK_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KVD_CHUNK_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#define KVD_CHUNK_REDZONE 16
#else
#define KVD_CHUNK_POISON(p, n) ((void)(p), (void)(n))
#define KVD_CHUNK_UNPOISON(p, n) ((void)(p), (void)(n))
#define KVD_CHUNK_REDZONE 0
#endif

#include "kernel/readers/ashl_codec.h"
#include "kernel/readers/ashl_container.h"
#include "kernel/readers/ashl_objects.h"

namespace {

// The pool that vtlAlloc links new blocks into; while it is null, vtlAlloc returns null. This and
// the chunk state below are plain globals without a lock, so callers must not run two reads at the
// same time.
vtlPool* current_pool = nullptr;
int last_read_status = 0;

template <typename T>
T* pool_new()
{
    return static_cast<T*>(vtlAlloc(sizeof(T)));
}

// Rounds a count of zero up to one element, so null means failed allocation and nothing else;
// callers rely on that to tell an empty array from an error. The elements start as zero bytes and
// no constructor runs.
template <typename T>
T* pool_array(io_buf* f, int64_t n)
{
    T* a = static_cast<T*>(vtlAlloc(static_cast<size_t>(n > 0 ? n : 1) * sizeof(T)));
    if (!a)
        vtlFail(f, VTL_BAD_DATA, "SOut of memory", nullptr);
    return a;
}

// Walks the list from its head on each call, which suits the short lists it is used for. Loops
// over objects, planes, views and sheets keep their own tail pointer instead.
template <typename T>
void list_append(T** head, T* item)
{
    while (*head)
        head = &(*head)->next;
    *head = item;
}

} // namespace

// The pool is the sentinel of a circular list: empty means it points at itself. Linking and
// unlinking therefore need no null tests, but a pool that is merely zeroed must pass through here
// before its first block.
void vtlPoolInit(vtlPool* pool)
{
    pool->prev = pool->next = pool;
}

namespace {

// While a document is read, its small blocks are cut from large chunks
// mapped for that document instead of one heap block each. A drawing of
// millions of records otherwise spends most of its read in the heap's first
// touches of fresh pages; a chunk asks for huge pages, so it faults in a few
// hundred pieces. A block freed from a chunk leaves the pool's list at once;
// its memory goes with the document.
struct pool_chunk {
    char* base;
    size_t size;
    // Offset of the next free byte; it only grows, as freed blocks are not handed out again.
    size_t used;
    const vtlPool* owner;
};

// Chunks are 32 MiB, aligned to 2 MiB so that huge pages can back them. Blocks above 64 KiB go to
// the heap, which keeps the tail abandoned when a chunk runs full small against its size.
constexpr size_t chunk_size = size_t(32) << 20;
constexpr size_t chunk_align = size_t(2) << 20;
constexpr size_t chunk_block_limit = size_t(64) << 10;

std::vector<pool_chunk> chunks;
const vtlPool* chunked_pool = nullptr; // the pool being read, if any

// Cuts a block from the newest chunk, or maps a new one when that chunk belongs to another pool or
// lacks room. Sizes round up to 16 bytes to keep blocks aligned: 40 becomes 48. Returns null when
// memory runs out.
void* chunk_take(size_t bytes)
{
    size_t asked = bytes;
    bytes = ((bytes + 15) & ~size_t(15)) + KVD_CHUNK_REDZONE;
    if (chunks.empty() || chunks.back().owner != chunked_pool
        || chunks.back().size - chunks.back().used < bytes) {
        // Maps 34 MiB to be sure of an aligned 32 MiB inside, then gives back both ends. If raw
        // lies 1 MiB past a 2 MiB boundary, base is 1 MiB further on, and 1 MiB is unmapped in
        // front and 1 MiB behind.
        void* m = mmap(nullptr, chunk_size + chunk_align, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            return nullptr;
        char* raw = static_cast<char*>(m);
        char* base = reinterpret_cast<char*>(
            (reinterpret_cast<uintptr_t>(raw) + chunk_align - 1) & ~(uintptr_t(chunk_align) - 1));
        // With raw already aligned there is no front piece, and munmap rejects a zero length. The
        // piece behind is never empty, because base lies less than chunk_align past raw.
        if (base != raw)
            munmap(raw, static_cast<size_t>(base - raw));
        munmap(base + chunk_size, static_cast<size_t>(raw + chunk_align - base));
#ifdef MADV_HUGEPAGE
        madvise(base, chunk_size, MADV_HUGEPAGE);
#endif
        KVD_CHUNK_POISON(base, chunk_size);
        // The vector may throw while growing. The mapping is then released and null returned, as
        // callers test for null and expect no exception.
        try {
            chunks.push_back({base, chunk_size, 0, chunked_pool});
        } catch (...) {
            munmap(base, chunk_size);
            return nullptr;
        }
    }
    pool_chunk& c = chunks.back();
    void* p = c.base + c.used;
    c.used += bytes;
    // Only the bytes asked for become accessible; the rounding and the spare bytes after them stay
    // poisoned.
    KVD_CHUNK_UNPOISON(p, asked);
    return p; // fresh mapped memory reads as zeros
}

bool in_chunk(const void* p)
{
    const char* q = static_cast<const char*>(p);
    for (const pool_chunk& c : chunks)
        if (q >= c.base && q < c.base + c.size)
            return true;
    return false;
}

// Small blocks come from a chunk only while the current pool is the one being read. Larger ones,
// and those allocated after the read, come from calloc, so one document can own both kinds. Either
// way the block is zeroed.
vtlPool* block_new(size_t size)
{
    if (size > chunk_block_limit || current_pool != chunked_pool || !current_pool)
        return static_cast<vtlPool*>(std::calloc(1, sizeof(vtlPool) + size));
    return static_cast<vtlPool*>(chunk_take(sizeof(vtlPool) + size));
}

} // namespace

// Returns the memory just behind a hidden vtlPool header. The header is linked in before the
// sentinel, at the end of the ring, so the ring keeps allocation order.
void* vtlAlloc(size_t size)
{
    if (!current_pool)
        return nullptr;
    vtlPool* block = block_new(size);
    if (!block)
        return nullptr;
    block->next = current_pool;
    block->prev = current_pool->prev;
    current_pool->prev->next = block;
    current_pool->prev = block;
    return block + 1;
}

// Links the new block right behind the sibling's, so it joins the sibling's pool even when no pool
// is current. The sibling must be a pointer this allocator returned, not one into the middle of a
// block, because its header is found by stepping back from it.
void* vtlAllocNear(const void* sibling, size_t size)
{
    if (!sibling)
        return vtlAlloc(size);
    vtlPool* at = const_cast<vtlPool*>(static_cast<const vtlPool*>(sibling) - 1);
    vtlPool* block = block_new(size);
    if (!block)
        return nullptr;
    block->prev = at;
    block->next = at->next;
    at->next->prev = block;
    at->next = block;
    return block + 1;
}

// Needs no pool argument, since the block's neighbours in the ring are enough to unlink it. The
// pointer must be one that vtlAlloc or vtlAllocNear returned; null is ignored.
void vtlPoolFree(void* p)
{
    if (!p)
        return;
    vtlPool* block = static_cast<vtlPool*>(p) - 1;
    block->prev->next = block->next;
    block->next->prev = block->prev;
    if (chunks.empty() || !in_chunk(block))
        std::free(block);
    else
        KVD_CHUNK_POISON(block, sizeof(vtlPool));
}

// Releases each block of the pool and leaves it an empty ring, ready for use again. Without chunks
// it frees block by block; with chunks it frees the heap blocks first and then unmaps the chunks
// whole.
void vtlPoolFreeAll(vtlPool* pool)
{
    bool chunked = false;
    for (const pool_chunk& c : chunks)
        chunked = chunked || c.owner == pool;
    if (!chunked) {
        while (pool->next != pool)
            vtlPoolFree(pool->next + 1);
        return;
    }
    // The links are not repaired during this walk, because the ring is reset right after it.
    // Headers of chunk blocks lie inside the chunks, so no chunk may be unmapped before the walk
    // ends.
    for (vtlPool* block = pool->next; block != pool;) {
        vtlPool* next = block->next;
        if (!in_chunk(block))
            std::free(block);
        block = next;
    }
    pool->prev = pool->next = pool;
    // Runs backwards so that an erase shifts only entries already visited.
    for (size_t i = chunks.size(); i-- > 0;)
        if (chunks[i].owner == pool) {
            // The sanitizer's marks belong to the addresses, not the mapping, and would otherwise
            // hit whatever is mapped here next.
            KVD_CHUNK_UNPOISON(chunks[i].base, chunks[i].size);
            munmap(chunks[i].base, chunks[i].size);
            chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(i));
        }
    if (chunked_pool == pool)
        chunked_pool = nullptr;
}

// Returns the pool that was current so the caller can put it back, as read_document does around a
// read.
vtlPool* vtlPoolSetCurrent(vtlPool* pool)
{
    vtlPool* was = current_pool;
    current_pool = pool;
    return was;
}

char* vtlPoolStrdup(const char* text)
{
    size_t n = std::strlen(text);
    char* s = static_cast<char*>(vtlAlloc(n + 1));
    if (s)
        std::memcpy(s, text, n + 1);
    return s;
}

// From class version 10 on a name is a string of its own length. Before that it is a field of 64
// bytes that may have no terminator, hence the 65th byte. If reading the old form fails, name is
// left as it was.
void vtlReadName(io_buf* f, char** name)
{
    if (vtlClassVersion(f, VTL_FILE) >= 10) {
        vtlFormat(f, "S", name);
        return;
    }
    char raw[65];
    vtlFormat(f, "64c", raw);
    raw[64] = '\0';
    if (f->status == 0)
        *name = vtlPoolStrdup(raw);
}

// Gives null for a null document, a negative index or one past the end. The sign is tested before
// the cast, which would turn -1 into a huge number.
vtlSymbol* vtlSymbolAt(const vtlDoc* doc, int index)
{
    if (!doc || index < 0 || static_cast<uint32_t>(index) >= doc->symbolCount)
        return nullptr;
    return doc->symbols[index];
}

namespace {

// Makes room for `count` symbols; new entries are blank.
bool symbols_reserve(io_buf* f, vtlDoc* doc, uint32_t count)
{
    if (count <= doc->symbolCapacity)
        return true;
    // Grows by half beyond the need so that single additions seldom copy: the ninth symbol raises
    // the capacity from 8 to 13, the fourteenth to 21.
    uint32_t capacity = count < 8 ? 8 : count + count / 2;
    vtlSymbol** grown = pool_array<vtlSymbol*>(f, capacity);
    if (!grown)
        return false;
    if (doc->symbols) {
        std::memcpy(grown, doc->symbols, doc->symbolCount * sizeof(vtlSymbol*));
        vtlPoolFree(doc->symbols);
    }
    doc->symbols = grown;
    doc->symbolCapacity = capacity;
    return true;
}

// Appends, so the indexes of existing symbols stay valid. It keeps the name pointer without
// copying it, so the name must live in the document's pool; it may be null.
vtlSymbol* symbol_add(io_buf* f, vtlDoc* doc, char* name)
{
    if (!symbols_reserve(f, doc, doc->symbolCount + 1))
        return nullptr;
    vtlSymbol* s = pool_new<vtlSymbol>();
    if (!s) {
        vtlFail(f, VTL_BAD_DATA, "SOut of memory", nullptr);
        return nullptr;
    }
    s->name = name;
    doc->symbols[doc->symbolCount++] = s;
    return s;
}

// A symbol without a name never matches one.
vtlSymbol* symbol_by_name(const vtlDoc* doc, const char* name)
{
    if (!name)
        return nullptr;
    for (uint32_t i = 0; i < doc->symbolCount; i++)
        if (doc->symbols[i]->name && std::strcmp(doc->symbols[i]->name, name) == 0)
            return doc->symbols[i];
    return nullptr;
}

void read_planes(io_buf* f, vtlDoc* doc)
{
    int32_t n = 0;
    vtlFormat(f, "i", &n);
    if (!vtlCountFits(f, n))
        return;
    vtlPlane* first = nullptr;
    vtlPlane** tail = &first;
    for (int32_t i = 0; i < n && f->status == 0; i++) {
        vtlPlane* p = pool_new<vtlPlane>();
        if (!p) {
            vtlFail(f, VTL_BAD_DATA, "SOut of memory", nullptr);
            return;
        }
        vtlReadName(f, &p->name);
        vtlFormat(f, "s 3d 3d 3d", &p->kind, p->origin, p->axis1, p->axis2);
        *tail = p;
        tail = &p->next;
    }
    // The planes go in file order ahead of those already listed.
    *tail = doc->planes;
    // The new list is attached only once it is complete. Planes read before a failed allocation
    // stay off the document's list, but the pool still owns them.
    doc->planes = first;
}

} // namespace

// Reads count instances into first and ties each to a symbol. Returns the sum of the vtlFormat
// results, or -1 on failure, when some instances may already be filled in.
int symbFormatIO(io_buf* f, int count, vtlInstance* first)
{
    int sum = 0;
    vtlDoc* doc = f->doc;
    unsigned v = vtlClassVersion(f, VTL_STYLE);
    for (int i = 0; i < count && f->status == 0; i++) {
        vtlInstance* inst = &first[i];
        char* name = nullptr;
        int32_t p = 0, k = -1;
        vtlSymbol* s = nullptr;
        if (v >= 1) {
            sum += vtlFormat(f, "Sii", &name, &p, &k);
            s = vtlSymbolAt(doc, k);
            // The index is tried first; the name serves only when the index is out of range, as
            // the initial -1 is.
            if (!s)
                s = symbol_by_name(doc, name);
        } else {
            sum += vtlFormat(f, "Si", &name, &p);
            s = symbol_by_name(doc, name);
            if (!s)
                vtlAlert("WSymbol not found: ^0", name ? name : "");
        }
        if (f->status != 0)
            break;
        // With no match by index or name, an empty symbol carrying the name is added, so an
        // instance that was read has a symbol unless memory ran out.
        if (!s)
            s = symbol_add(f, doc, name);
        inst->symbol = s;
        // The product is formed in 64 bits: a damaged count of 2,000,000,000 doubled would
        // overflow 32.
        if (p < 0 || !vtlCountFits(f, static_cast<int64_t>(p) * 2))
            return -1;
        inst->params = pool_array<vtlInstParam>(f, p);
        if (!inst->params)
            return -1;
        for (int32_t j = 0; j < p && f->status == 0; j++)
            sum += vtlFormat(f, "Sd", &inst->params[j].name, &inst->params[j].value);
        inst->paramCount = p;
    }
    return f->status != 0 ? -1 : sum;
}

void vtlLayerSection(io_buf* f, int action)
{
    if (action != 2)
        return;
    vtlDoc* doc = f->doc;
    unsigned v = vtlClassVersion(f, VTL_LAYRTBL);
    int32_t n = 0;
    vtlFormat(f, "i", &n);
    if (!vtlCountFits(f, n))
        return;
    doc->layers = pool_array<vtlLayer>(f, n);
    if (!doc->layers)
        return;
    doc->layerCapacity = static_cast<uint32_t>(n);
    for (int32_t i = 0; i < n && f->status == 0; i++) {
        vtlLayer* l = &doc->layers[i];
        int32_t value = 0;
        vtlFormat(f, "Sls", &l->name, &value, &l->refCount);
        // Unsigned, so the shifts bring in no sign bits. A value of 0x04030201 gives code 02, 03,
        // 04, 01: the low byte goes last. At class version 0 only that low byte is used and the
        // other three stay zero.
        uint32_t u = static_cast<uint32_t>(value);
        if (v >= 1) {
            l->code[0] = static_cast<uint8_t>(u >> 8);
            l->code[1] = static_cast<uint8_t>(u >> 16);
            l->code[2] = static_cast<uint8_t>(u >> 24);
        }
        l->code[3] = static_cast<uint8_t>(u);
        if (f->formatVersion >= 7)
            vtlFormat(f, "sssd", &l->extra[0], &l->extra[1], &l->extra[2], &l->layerValue);
    }
    doc->layerCount = static_cast<uint32_t>(n);
}

void vtlSymbolSection(io_buf* f, int action)
{
    if (action != 2)
        return;
    vtlDoc* doc = f->doc;
    int32_t n = 0;
    vtlFormat(f, "i", &n);
    if (!vtlCountFits(f, n) || n == 0)
        return;
    if (!symbols_reserve(f, doc, static_cast<uint32_t>(n)))
        return;
    // All symbols are created before any record is read, so vtlSymbolAt finds an entry even for a
    // symbol whose own record comes later in the file.
    for (int32_t i = 0; i < n; i++) {
        vtlSymbol* s = pool_new<vtlSymbol>();
        if (!s) {
            vtlFail(f, VTL_BAD_DATA, "SOut of memory", nullptr);
            return;
        }
        doc->symbols[i] = s;
    }
    doc->symbolCount = static_cast<uint32_t>(n);
    unsigned v = vtlClassVersion(f, VTL_SYMBMAST);
    // The first record is the last symbol.
    for (int32_t i = n - 1; i >= 0 && f->status == 0; i--) {
        vtlSymbol* s = doc->symbols[i];
        // The default for class versions below 2, whose records carry no flags.
        s->flags = 1;
        if (v >= 2)
            vtlFormat(f, "SGl3d.s", &s->name, &s->objects, &s->symLong, s->base, 1, &s->flags);
        else if (v == 1)
            vtlFormat(f, "SGl", &s->name, &s->objects, &s->symLong);
        else
            vtlFormat(f, "SG", &s->name, &s->objects);
    }
}

void vtlPlaneSection(io_buf* f, int action)
{
    if (action != 2)
        return;
    int32_t unused = 0;
    // This number is read only to move past it; read_planes takes its own count next.
    vtlFormat(f, "i", &unused);
    read_planes(f, f->doc);
}

namespace {

void var_colortbl(io_buf* f, vtlDoc* doc)
{
    int32_t n = 0;
    vtlFormat(f, "i", &n);
    if (!vtlCountFits(f, n))
        return;
    for (int32_t i = 0; i < n && f->status == 0; i++) {
        int32_t index = -1;
        char* name = nullptr;
        int16_t rgb[3] = {0, 0, 0};
        vtlFormat(f, "iS3s", &index, &name, rgb);
        // The name is read only to reach the colour values behind it, so its block is released at
        // once.
        if (name)
            vtlPoolFree(name);
        // An entry with an index outside the palette has been read in full by now, so dropping it
        // leaves the next one in step. The initial -1 keeps a failed read from storing anything.
        if (index >= 0 && index < 16)
            doc->palette[index] = {rgb[0], rgb[1], rgb[2]};
    }
}

void var_penweights(io_buf* f, vtlDoc* doc)
{
    int32_t n = 0;
    vtlFormat(f, "i", &n);
    // Bounds what is written to penWeights. Of 20 weights 16 are read, and vtlVarSections keeps
    // the bytes of the other four as the section's raw data.
    int kept = n < 0 ? 0 : n > 16 ? 16 : n;
    doc->penWeightCount = kept;
    vtlFormat(f, "*R", kept, doc->penWeights);
}

void var_params(io_buf* f, vtlDoc* doc)
{
    int16_t c = 0, total = 0;
    vtlFormat(f, "iiss", &doc->paramA, &doc->paramB, &c, &total);
    if (!vtlCountFits(f, c))
        return;
    for (int i = 0; i < c && f->status == 0; i++) {
        char name[257], value[257];
        uint16_t ncap = 256, vcap = 256;
        vtlFormat(f, "CC", &ncap, name, &vcap, value);
        // The number goes in as the room available and is used here as the length. At the full 256
        // the terminator still fits, as the buffers hold 257.
        name[ncap] = '\0';
        value[vcap] = '\0';
        vtlParam* p = pool_new<vtlParam>();
        if (!p) {
            vtlFail(f, VTL_BAD_DATA, "SOut of memory", nullptr);
            return;
        }
        p->name = vtlPoolStrdup(name);
        p->value = vtlPoolStrdup(value);
        list_append(&doc->params, p);
    }
}

} // namespace

// Reads sections until one is named "$END". Each is framed by a zero tag and a length, so an
// unknown section can be carried along: its name is listed and its bytes are kept raw.
void vtlVarSections(io_buf* f, int action)
{
    if (action != 2)
        return;
    vtlDoc* doc = f->doc;
    while (f->status == 0) {
        int32_t tag = 0, n = 0;
        vtlFormat(f, "il", &tag, &n);
        n = vtlResolveLength(f, n);
        if (f->status != 0)
            return;
        if (tag != 0) {
            vtlFail(f, VTL_BAD_DATA, "Tfile corrupted in var section", nullptr);
            return;
        }
        // The length counts from here, so it covers the section's name as well as its data.
        int64_t end = f->pos + n;
        char name[257];
        uint16_t cap = 256;
        vtlFormat(f, "C", &cap, name);
        name[cap] = '\0';
        if (std::strcmp(name, "$END") == 0)
            return;
        vtlVarSection* s = pool_new<vtlVarSection>();
        if (!s) {
            vtlFail(f, VTL_BAD_DATA, "SOut of memory", nullptr);
            return;
        }
        s->name = vtlPoolStrdup(name);
        list_append(&doc->sections, s);
        bool keepRaw = true;
        if (std::strcmp(name, "$CHSTYLE") == 0) {
            // The style is read within a reference scope of its own. Bytes left over in this
            // section are skipped by the seek below, not kept.
            vtlRefScopeBegin(f);
            vtlFormat(f, "Q", &doc->defaultCharStyle);
            vtlRefScopeEnd(f);
            keepRaw = false;
        } else if (std::strcmp(name, "$COLORTBL") == 0) {
            var_colortbl(f, doc);
        } else if (std::strcmp(name, "$PENWEIGHTS") == 0) {
            var_penweights(f, doc);
        } else if (std::strcmp(name, "$PARAMS") == 0) {
            var_params(f, doc);
        }
        if (f->status != 0)
            return;
        // For the sections parsed above, only what their reader left unread is kept; for unknown
        // ones it is everything after the name.
        if (keepRaw && f->pos < end) {
            int64_t size = end - f->pos;
            s->raw = pool_array<unsigned char>(f, size);
            if (!s->raw)
                return;
            vtlFormat(f, "*c", static_cast<int>(size), s->raw);
            s->rawSize = static_cast<uint32_t>(size);
        }
        // Puts the position exactly at the section's end, whatever its reader consumed, so the
        // next tag is read from the right place.
        if (f->pos != end && !vtlSeek(f, end))
            vtlFail(f, VTL_BAD_DATA, "TBad seek", nullptr);
    }
}

namespace {

void read_text_block(io_buf* f, vtlText* t)
{
    int32_t length = 0;
    vtlFormat(f, "i", &length);
    if (!vtlCountFits(f, length))
        return;
    t->bytes = pool_array<unsigned char>(f, length);
    if (!t->bytes)
        return;
    vtlFormat(f, "*c", length, t->bytes);
    // Set only once the bytes have their array, so a block that stopped earlier has length 0.
    t->length = length;
}

void read_view(io_buf* f, vtlDoc* doc, vtlView* v)
{
    vtlReadName(f, &v->name);
    vtlFormat(f, "dddd", &v->frame[0], &v->frame[1], &v->frame[2], &v->frame[3]);
    vtlFormat(f, "i", &v->modelIndex);
    if (doc->fileVersion >= 2)
        vtlFormat(f, "i", &v->viewFlags);
    if (doc->fileVersion >= 12)
        vtlFormat(f, "s s 3d s 3d d d", &v->extA, &v->extB, v->extPoint1, &v->extC, v->extPoint2,
                  &v->extD, &v->extE);
    vtlFormat(f, "x 2d 3d 3d 3d", &v->scale, v->center, v->axisB, v->axisA, v->axisC);
    vtlFormat(f, "16d", v->matrix1);
    vtlFormat(f, "16d", v->matrix2);
    // The file holds the fourth matrix before the third, just as axisB comes before axisA above;
    // the order of these calls is the format.
    vtlFormat(f, "16d", v->matrix4);
    vtlFormat(f, "16d", v->matrix3);
}

void read_sheet(io_buf* f, vtlDoc* doc, vtlSheet* s)
{
    vtlReadName(f, &s->name);
    vtlFormat(f, "cssss", &s->kind, &s->box[0], &s->box[1], &s->box[2], &s->box[3]);
    int32_t n = 0;
    vtlFormat(f, "i", &n);
    if (!vtlCountFits(f, n))
        return;
    vtlView** tail = &s->views;
    for (int32_t i = 0; i < n && f->status == 0; i++) {
        vtlView* v = pool_new<vtlView>();
        if (!v) {
            vtlFail(f, VTL_BAD_DATA, "SOut of memory", nullptr);
            return;
        }
        v->sheet = s;
        read_view(f, doc, v);
        *tail = v;
        tail = &v->next;
    }
    vtlFormat(f, "3d ll", s->point, &s->longA, &s->longB);
    vtlFormat(f, "d 16d 16d", &s->scaleTimes72, s->matrixA, s->matrixB);
    // The file stores 72 times the scale: 36 becomes 0.5. From here on the field holds the scale
    // itself, despite its name.
    s->scaleTimes72 /= 72.0;
    if (doc->fileVersion >= 3)
        vtlFormat(f, "4d d", s->quad, &s->scale2);
    if (doc->fileVersion >= 11)
        vtlFormat(f, "ccc", &s->flags[0], &s->flags[1], &s->flags[2]);
}

void read_color_table(io_buf* f, vtlColorTab* t)
{
    int32_t n = 0;
    vtlFormat(f, "i", &n);
    if (!vtlCountFits(f, n))
        return;
    t->entries = pool_array<vtlColorEntry>(f, n);
    if (!t->entries)
        return;
    for (int32_t i = 0; i < n && f->status == 0; i++) {
        vtlColorEntry* e = &t->entries[i];
        vtlFormat(f, "ll3s16c", &e->number, &e->code, e->rgb, e->name);
        // The 16 bytes in the file need not end in a zero, so the last one is overwritten and at
        // most 15 characters remain.
        e->name[15] = '\0';
    }
    t->count = n;
}

// Returns false when the data ended inside the models.
bool read_models(io_buf* f, vtlDoc* doc)
{
    int32_t n = 0;
    vtlFormat(f, "i", &n);
    if (!vtlCountFits(f, n))
        return true;
    vtlModel** tail = &doc->models;
    for (int32_t i = 0; i < n && f->status == 0; i++) {
        vtlModel* m = pool_new<vtlModel>();
        if (!m) {
            vtlFail(f, VTL_BAD_DATA, "SOut of memory", nullptr);
            return true;
        }
        vtlReadName(f, &m->name);
        if (doc->fileVersion >= 6) {
            int32_t flag = 0;
            vtlFormat(f, "i", &flag);
            if (flag == 1)
                vtlSkipToEnd(f);
        }
        if (doc->fileVersion >= 10) {
            int32_t count = 0;
            vtlFormat(f, "ii", &count, &m->activeWorkPlane);
            if (count < 0 || !vtlCountFits(f, count))
                return true;
            for (int32_t k = 0; k < count && f->status == 0; k++) {
                int eod = 0;
                vtlObject* wp = vtlReadObject(f, &eod);
                if (f->status != 0)
                    return true;
                // This list takes work planes only; another type, or no object at all, fails the
                // read.
                if (!wp || wp->type != VTL_WPLANE) {
                    vtlFail(f, VTL_BAD_DATA, "SBad data in file", nullptr);
                    return true;
                }
                list_append(&m->workPlanes, wp);
            }
        }
        int32_t k = 0;
        vtlFormat(f, "l", &k);
        vtlObject** otail = &m->objects;
        for (int32_t j = 0; j < k && f->status == 0; j++) {
            int eod = 0;
            vtlObject* obj = vtlReadObject(f, &eod);
            if (f->status != 0)
                return true;
            // The data ended early, but f->status stays 0, so this is not treated as an error. The
            // model being read is not linked yet and is left out, while those before it are kept.
            if (eod) {
                vtlAlert("SUnexpected EOF", nullptr);
                return false;
            }
            if (obj) {
                *otail = obj;
                // The object returned may head a chain of several; the tail moves to the end of it
                // so that the next one does not cut the chain off.
                while (*otail)
                    otail = &(*otail)->next;
            }
        }
        if (f->status == 0) {
            *tail = m;
            tail = &m->next;
        }
    }
    return true;
}

// Reads the body strictly in file order. Each version test guards fields that exist only in those
// versions, so moving a call or changing a limit puts everything after it out of step.
void read_body(io_buf* f, vtlDoc* doc)
{
    doc->fileVersion = static_cast<uint16_t>(vtlClassVersion(f, VTL_FILE));
    const unsigned fv = doc->fileVersion;
    vtlReadName(f, &doc->name);
    if (fv >= 14) {
        int eod = 0;
        doc->docObject1 = vtlReadObject(f, &eod);
        doc->docObject2 = vtlReadObject(f, &eod);
    }
    if (fv >= 4)
        vtlFormat(f, "ssss", &doc->shortParams[0], &doc->shortParams[1], &doc->shortParams[2],
                  &doc->shortParams[3]);
    if (fv >= 5) {
        // Versions 5 to 14 hold exactly one text block and no count; from 15 on the count is in
        // the file.
        int32_t n = 1;
        if (fv >= 15)
            vtlFormat(f, "i", &n);
        if (!vtlCountFits(f, n))
            return;
        doc->texts = pool_array<vtlText>(f, n);
        if (!doc->texts)
            return;
        doc->textCapacity = static_cast<uint32_t>(n);
        for (int32_t i = 0; i < n && f->status == 0; i++)
            read_text_block(f, &doc->texts[doc->textCount++]);
    }
    if (fv >= 1) {
        int32_t n = 0;
        vtlFormat(f, "i", &n);
        if (!vtlCountFits(f, n))
            return;
        vtlObject** tail = &doc->workPlanes;
        for (int32_t i = 0; i < n && f->status == 0; i++) {
            // The type is fixed here, so the object is made first and only its fields are read,
            // unlike the work planes of a model, which go through vtlReadObject.
            vtlObject* wp = vtlNewObject(VTL_WPLANE);
            if (!wp) {
                vtlFail(f, VTL_BAD_DATA, "SOut of memory", nullptr);
                return;
            }
            vtlReadObjectFields(wp, f);
            *tail = wp;
            tail = &wp->next;
        }
    }
    if (fv == 8)
        read_planes(f, doc);
    if (fv >= 13)
        vtlFormat(f, "l", &doc->docLong);
    if (f->status != 0)
        return;
    // This tests the container's format version, not the document's file version used elsewhere in
    // this function. The scope is closed before the result is looked at, so it ends on failure
    // too.
    bool scoped = f->formatVersion >= 5;
    if (scoped)
        vtlRefScopeBegin(f);
    bool complete = read_models(f, doc);
    if (scoped)
        vtlRefScopeEnd(f);
    // When the models ended early the status is still 0, and the document is kept with the models
    // read so far but without sheets or colour table.
    if (!complete || f->status != 0)
        return;
    int32_t n = 0;
    vtlFormat(f, "i", &n);
    if (!vtlCountFits(f, n))
        return;
    vtlSheet** tail = &doc->sheets;
    for (int32_t i = 0; i < n && f->status == 0; i++) {
        vtlSheet* s = pool_new<vtlSheet>();
        if (!s) {
            vtlFail(f, VTL_BAD_DATA, "SOut of memory", nullptr);
            return;
        }
        s->doc = doc;
        read_sheet(f, doc, s);
        *tail = s;
        tail = &s->next;
    }
    if (fv >= 12 && f->status == 0) {
        doc->colorTable = pool_new<vtlColorTab>();
        if (doc->colorTable)
            read_color_table(f, doc->colorTable);
    }
}

// Reads from the stream if there is one, else from the path. The document itself comes from calloc
// and its contents from its pool. Returns null on failure, with the reason left in
// last_read_status.
vtlDoc* read_document(FILE* stream, const char* path)
{
    vtlRegisterTypes();
    vtlDoc* doc = static_cast<vtlDoc*>(std::calloc(1, sizeof(vtlDoc)));
    if (!doc) {
        last_read_status = VTL_CANNOT_OPEN;
        return nullptr;
    }
    vtlPoolInit(&doc->pool);
    // Both the current and the chunked pool are saved here and restored before returning, so a
    // read may run inside another.
    vtlPool* previous = vtlPoolSetCurrent(&doc->pool);
    const vtlPool* previous_chunked = chunked_pool;
    chunked_pool = &doc->pool;
    io_buf* f = nullptr;
    int status = stream ? ioOpenStream(&f, stream, path, doc)
                        : ioOpen(&f, path, path ? static_cast<int>(std::strlen(path)) : 0, 1, doc);
    if (status == 0) {
        read_body(f, doc);
        status = f->status;
    }
    if (f) {
        // Closing can still report an error, which then discards the document. After an earlier
        // failure the context is only released, so the first status is kept.
        if (status == 0)
            status = vtlCloseFile(f);
        else
            vtlReleaseContext(f);
    }
    // Restored before the document can be freed below, so neither global is left pointing into
    // freed memory. Later allocations for this document come from the heap.
    vtlPoolSetCurrent(previous);
    chunked_pool = previous_chunked;
    last_read_status = status;
    if (status != 0) {
        vtlPoolFreeAll(&doc->pool);
        std::free(doc);
        return nullptr;
    }
    return doc;
}

} // namespace

vtlDoc* vtlReadFile(const char* path)
{
    return read_document(nullptr, path);
}

vtlDoc* vtlReadStream(FILE* file, const char* name)
{
    // Must be caught here, because read_document takes a null stream to mean opening by path.
    if (!file) {
        last_read_status = VTL_CANNOT_OPEN;
        return nullptr;
    }
    return read_document(file, name);
}

// The status of the latest read, 0 after a success; each read overwrites it.
int vtlLastReadStatus()
{
    return last_read_status;
}

void vtlFreeDoc(vtlDoc* doc)
{
    if (!doc)
        return;
    // The pool's sentinel lies inside the document, so the blocks must go before the document
    // does. Every record, array and string obtained from it becomes invalid here.
    vtlPoolFreeAll(&doc->pool);
    std::free(doc);
}
