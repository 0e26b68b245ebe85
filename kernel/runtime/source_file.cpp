// File search, source lines and version: the SEArch directories kept in the
// I/O library's search list, routine directories of compiled files and
// libraries (sorted four-word name keys), finding the file of a routine
// through the list, splitting text sources into statements at ";" and "!"
// with "&" continuation lines, and the kernel's version numbers.

#include "kernel/runtime/source_file.h"
#include "kernel/core/text_format.h"

#include <cstdio>
#include <cstring>

#include "kernel/runtime/block_cache.h"
#include "kernel/core/code_chars.h"
#include "kernel/lang/command_reader.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/read_memo.h"
#include "kernel/runtime/source_text.h"
#include "kernel/runtime/stmt_cache.h"
#include "kernel/core/zstate.h"
#include "platform/win/codepage.h"

namespace {

constexpr int NAME_LEN = 260;
constexpr int LINE_MAX_STORED = 4095;     // bytes a stored source line may hold
constexpr int32_t TABLE_START = 1038;     // first part-table position searched
constexpr int ROUTINE_DIR_PART = 6;
constexpr int ROUTINE_START_PART = 1;
constexpr int SCAN_LIMIT = 1000000;       // entries a directory walk reads at most
constexpr int VERSION = 10020;

// Maps a name character to 0..38: blank 0, "_" 1, "." 2, digits 3 to 12, letters 13 to 38 without
// regard to case. All values are below 40, which lets name_key_pack use them as base-40 digits.
// Other characters give -1.
int char_value(char c)
{
    c = ascii_upper(c);
    if (c == ' ')
        return 0;
    if (c == '_')
        return 1;
    if (c == '.')
        return 2;
    if (c >= '0' && c <= '9')
        return 3 + (c - '0');
    if (c >= 'A' && c <= 'Z')
        return 13 + (c - 'A');
    return -1;
}

// Compares word by word, the first word weighing most. The sort and both stages of the lookup in
// library_routine_find must use this same order.
bool key_less(const int32_t a[4], const int32_t b[4])
{
    for (int i = 0; i < 4; ++i)
        if (a[i] != b[i])
            return a[i] < b[i];
    return false;
}

bool key_equal(const int32_t a[4], const int32_t b[4])
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// The part of a path after its last "]", "/", "\" or ":".
const char* path_last_component(const char* path)
{
    // The result points into path itself. A path that ends in a separator gives an empty string,
    // and a separator beyond the first NAME_LEN bytes is not looked at.
    const char* last = path;
    for (const char* p = path; *p && p - path < NAME_LEN; ++p)
        if (*p == ']' || *p == '/' || *p == '\\' || *p == ':')
            last = p + 1;
    return last;
}

// A one-node list of the node's directory; the caller frees it.
searchlistnode* single_dir(const searchlistnode* node)
{
    // The file code is copied without taking another use of the file, so the copy has to be freed
    // as a single node. searchlist_free would release a library that the original node still
    // holds.
    searchlistnode* one = nullptr;
    newsearchlistnode(&one);
    if (one == nullptr)
        return nullptr;
    std::memcpy(one->dir, node->dir, sizeof one->dir);
    std::memcpy(one->name, node->name, sizeof one->name);
    one->kind = node->kind;
    one->filecode = node->filecode;
    one->next = nullptr;
    return one;
}

// Saves the library's search list and puts it back at the end of a scope.
// Meanwhile a lookup may install a one-node list of its own (use); that node
// belongs to this record and is freed once it is no longer the current list.
struct searchlist_saved {
    // Taking the record leaves the current list in force; a change comes with use or empty. The
    // saved nodes are only referred to, so they must not be freed while this record lives.
    searchlistnode* list;
    searchlistnode* temp = nullptr;
    searchlist_saved() : list(getsearchdirs()) {}
    // A copy would free the same temporary node a second time, hence no copying.
    searchlist_saved(const searchlist_saved&) = delete;
    searchlist_saved& operator=(const searchlist_saved&) = delete;
    ~searchlist_saved() { restore(); }
    // Makes one (null allowed) the only search directory, taking it over.
    void use(searchlistnode* one)
    {
        // The new list is installed before the old temporary node is freed, so the library never
        // holds a pointer to a freed node. The other two routines keep the same order.
        setsearchdirs(one);
        drop_temp();
        temp = one;
    }
    void empty()
    {
        setsearchdirs(nullptr);
        drop_temp();
    }
    void restore()
    {
        // May be called early and again by the destructor: the second call sets the same list and
        // finds no temporary node.
        setsearchdirs(list);
        drop_temp();
    }

private:
    void drop_temp()
    {
        if (temp != nullptr)
            freesearchlistnode(&temp);
        temp = nullptr;
    }
};

// The routine directory part of compiled file code: its first and end
// positions. False with the message code set when it cannot be read; a file
// without the part is not a compiled file ("NICODE").
bool routine_dir_find(int code, int32_t* first, int32_t* end)
{
    icode_table_lookup(code, TABLE_START, ROUTINE_DIR_PART, first, end);
    if (msgcode_is("ATABLE"))
        msgcode_set("NICODE");
    return msgcode_ok();
}

}  // namespace

// Reads through the block cache: the quotient of the position picks the page and the remainder the
// byte in it. Failure is told by the message code, and -1 then keeps it apart from a real byte.
int icode_file_byte(int code, int32_t position)
{
    int slot = 0;
    block_cache_get(code, position / ICODE_PAGE_SIZE, &slot);
    if (!msgcode_ok())
        return -1;
    return icode_page(slot)[position % ICODE_PAGE_SIZE];
}

// Assembles four bytes, high byte first, so 0, 0, 4, 14 give 4 * 256 + 14 = 1038. Reading byte by
// byte lets a value lie across two pages. A failed read gives 0, which may also be a real value,
// so callers check the message code.
int32_t icode_file_i32(int code, int32_t position)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        int b = icode_file_byte(code, position + i);
        if (b < 0)
            return 0;
        v = (v << 8) | static_cast<uint32_t>(b);
    }
    return static_cast<int32_t>(v);
}

// ---- Search lists -------------------------------------------------------------------------------

void searchlist_node_new(searchlistnode** out)
{
    newsearchlistnode(out);
    if (*out == nullptr)
        return;
    (*out)->dir[0] = '\0';
    (*out)->name[0] = '\0';
    (*out)->kind = 0;
    (*out)->filecode = 0;
    (*out)->next = nullptr;
}

// Cuts after the last separator, which stays with the directory: "LIB/SUB/X.Y" gives "LIB/SUB/"
// and "X.Y", and joining the two gives the path back. Without a separator the directory is empty.
// At most 259 bytes are taken, so both buffers need NAME_LEN bytes.
void searchpath_split(const char* path, char* dir, char* file)
{
    size_t n = strnlen(path, NAME_LEN - 1);
    size_t cut = 0;
    for (size_t i = 0; i < n; ++i)
        if (path[i] == '/' || path[i] == ':' || path[i] == '\\' || path[i] == ']')
            cut = i + 1;
    std::memcpy(dir, path, cut);
    dir[cut] = '\0';
    std::memcpy(file, path + cut, n - cut);
    file[n - cut] = '\0';
}

// Adds a node at the front or the end of the list. For kind 3 the node stands for a library, which
// is found, opened and indexed before the node is linked in; on failure the file is released, the
// node freed and the list left as it was.
void searchlist_add(const char* dir, const char* name, int32_t kind, searchlistnode** list, bool front)
{
    searchlistnode* node = nullptr;
    searchlist_node_new(&node);
    if (node == nullptr) {
        msgcode_set("UILSPA");
        return;
    }
    std::strncpy(node->dir, dir, sizeof node->dir - 1);
    std::strncpy(node->name, name, sizeof node->name - 1);
    node->kind = kind;
    if (kind == 3) {
        char d[NAME_LEN];
        char f[NAME_LEN];
        searchpath_split(dir, d, f);
        int code = 0;
        filecode_find(f, CFILEREAD, &code);
        // The library is already open: the node takes a further use of it instead of opening it
        // again, and searchlist_free gives that use back.
        if (code != 0 && zstate->blockfiles.files[static_cast<size_t>(code)].use_count > 0) {
            filecode_use(code);
            library_index_build(code);
            node->filecode = code;
        } else {
            searchlist_saved saved;
            searchlistnode* current = saved.list;
            // A name with its own directory, or a session without a search list, gets a single
            // try. Otherwise the kind 1 directories of the current list are tried in order.
            bool alone = d[0] != '\0' || current == nullptr;
            const searchlistnode* try_node = alone ? nullptr : current;
            bool found = false;
            for (int n = 0; n < SCAN_LIMIT && !found; ++n) {
                if (!alone) {
                    while (try_node != nullptr && try_node->kind != 1)
                        try_node = try_node->next;
                    if (try_node == nullptr)
                        break;
                }
                msgcode_set("UFANEX");
                setfilenamerr(dir);
                searchlistnode* one = nullptr;
                char where[NAME_LEN];
                if (alone) {
                    searchlist_node_new(&one);
                    if (one != nullptr)
                        std::strncpy(one->dir, d, sizeof one->dir - 1);
                    std::strncpy(where, d, sizeof where - 1);
                    where[sizeof where - 1] = '\0';
                } else {
                    one = single_dir(try_node);
                    std::strncpy(where, try_node->dir, sizeof where - 1);
                    where[sizeof where - 1] = '\0';
                }
                // With a one-node list installed, the open looks in this directory alone, so a hit
                // tells which directory the file came from.
                saved.use(one);
                msgcode_clear();
                filecode_open(f, "", FOPEN_BLOCK, CFILEREAD, &code);
                if (msgcode_ok() && code != 0) {
                    found = true;
                    // The node now holds the library's path where it was found, not the name as
                    // the caller gave it.
                    text_format(node->dir, sizeof node->dir, "%s%s", where, f);
                    node->filecode = code;
                } else if (msgcode_ok()) {
                    msgcode_set("UFANEX");
                }
                if (alone)
                    break;
                // The code of a failed try is cleared only while nodes remain. A failure at the
                // last node stays set and makes the add fail below.
                try_node = try_node->next;
                if (!found && try_node != nullptr)
                    msgcode_clear();
            }
            saved.restore();
            if (found) {
                msgcode_clear();
                library_index_build(node->filecode);
            }
        }
        // Reached with a code from the search or from the index build. In the second case the file
        // is already open, so its use has to be given back before the node goes.
        if (!msgcode_ok()) {
            if (node->filecode != 0)
                filecode_release(node->filecode);
            freesearchlistnode(&node);
            return;
        }
    }
    // An empty list is handled here as well, since the walk to the tail below needs a first node.
    if (front || *list == nullptr) {
        node->next = *list;
        *list = node;
        return;
    }
    searchlistnode* last = *list;
    for (int n = 0; n < SCAN_LIMIT && last->next != nullptr; ++n)
        last = last->next;
    last->next = node;
}

// Frees the nodes and gives back the use that a kind 3 node holds on its library. The next pointer
// is read before the node is freed, and the caller's pointer ends up null.
void searchlist_free(searchlistnode** list)
{
    searchlistnode* node = *list;
    for (int n = 0; n < SCAN_LIMIT && node != nullptr; ++n) {
        searchlistnode* next = node->next;
        if (node->kind == 3 && node->filecode != 0)
            filecode_release(node->filecode);
        freesearchlistnode(&node);
        node = next;
    }
    *list = nullptr;
}

// Writes the current search list from position start on and returns the position after the text.
// Neighbouring nodes of one directory share an entry: kinds 0 and 1 of "A" followed by kind 3 of
// "B" give "A,TI;B,L".
int searchlist_text(int start, char* buffer, int room)
{
    static const char LETTERS[] = {'T', 'I', 'W', 'L'};
    int n = start;
    const char* previous = nullptr;
    const searchlistnode* node = getsearchdirs();
    // Characters beyond the room are dropped, with one byte kept for the terminator, so a long
    // list comes out cut rather than overrunning the buffer.
    auto put = [&](char c) {
        if (n < room - 1)
            buffer[n++] = c;
    };
    for (int k = 0; k < SCAN_LIMIT && node != nullptr; ++k, node = node->next) {
        // Only the node just before is compared. A directory that comes back later in the list
        // gets a new entry, which keeps the search order readable.
        if (previous == nullptr || std::strcmp(previous, node->dir) != 0) {
            if (previous != nullptr)
                put(';');
            // An empty directory name is written as "=", so that the entry still has something
            // before its comma.
            if (static_cast<unsigned char>(node->dir[0]) <= ' ')
                put('=');
            else
                for (const char* p = node->dir; *p; ++p)
                    put(*p);
            put(',');
            previous = node->dir;
        }
        put(node->kind >= 0 && node->kind <= 3 ? LETTERS[node->kind] : '?');
    }
    if (room > 0)
        buffer[n < room ? n : room - 1] = '\0';
    return n;
}

// ---- Routine directories ------------------------------------------------------------------------

void name_key_pack(const char* name, int32_t key[4])
{
    // Packs up to 19 characters as base-40 digits, five to a word and four in the last. 40 to the
    // fifth is 102400000, so a word fits 32 bits. "AB" gives 13 * 2560000 + 14 * 64000 = 34176000
    // and three zero words. Blank padding counts as 0, so a short name sorts before its
    // extensions; characters after the 19th are ignored.
    char padded[19];
    std::memset(padded, ' ', sizeof padded);
    size_t n = strnlen(name, 19);
    std::memcpy(padded, name, n);
    for (int w = 0; w < 4; ++w) {
        int32_t v = 0;
        int count = w < 3 ? 5 : 4;
        for (int i = 0; i < count; ++i) {
            int c = char_value(padded[w * 5 + i]);
            if (c < 0) {
                // A character outside the set makes the whole name unusable: the key is zeroed and
                // the code set, so callers test the message code before using the key.
                msgcode_set("UFANAM");
                key[0] = key[1] = key[2] = key[3] = 0;
                return;
            }
            v = v * 40 + c;
        }
        key[w] = v;
    }
}

void library_index_sort(zicodedir* chain)
{
    // The entries of all records form one run, sorted by a gap sort whose
    // gaps run down the Fibonacci numbers.
    int total = 0;
    for (zicodedir* r = chain; r != nullptr; r = r->next)
        total += r->count;
    if (total < 2)
        return;
    // Turns an index in the whole run into a record and a slot by walking the chain. The index
    // must be below total, otherwise the walk leaves the last record.
    auto at = [&](int i, int32_t** key, int32_t** pos) {
        zicodedir* r = chain;
        while (i >= r->count) {
            i -= r->count;
            r = r->next;
        }
        *key = r->keys[static_cast<size_t>(i)].data();
        *pos = &r->positions[static_cast<size_t>(i)];
    };
    // Ends with b as the largest Fibonacci number not above total and a as the one before it. For
    // 10 entries that is b = 8 and a = 5.
    int a = 1;
    int b = 1;
    while (a + b <= total) {
        int c = a + b;
        a = b;
        b = c;
    }
    int gap = b;
    int previous = a;
    for (int round = 0; round < SCAN_LIMIT; ++round) {
        bool swapped = false;
        for (int i = 0; i + gap < total; ++i) {
            int32_t* k1 = nullptr;
            int32_t* p1 = nullptr;
            int32_t* k2 = nullptr;
            int32_t* p2 = nullptr;
            at(i, &k1, &p1);
            at(i + gap, &k2, &p2);
            if (key_less(k2, k1)) {
                // Key and position are exchanged together; a key parted from its position would
                // lead a lookup to another routine.
                for (int w = 0; w < 4; ++w) {
                    int32_t t = k1[w];
                    k1[w] = k2[w];
                    k2[w] = t;
                }
                int32_t t = *p1;
                *p1 = *p2;
                *p2 = t;
                swapped = true;
            }
        }
        // Steps down without a table: from 8 and 5 the gaps run 5, 3, 2, 1. Each gap above 1 gets
        // a single pass, which only brings entries near their place.
        if (gap > 1) {
            int next = gap - previous;
            gap = previous;
            previous = next > 0 ? next : 1;
            continue;
        }
        // At gap 1 the passes repeat until one makes no swap. That pass has compared all
        // neighbours, so the run is in order.
        if (!swapped)
            break;
    }
}

// Reads the routine directory of a compiled file into a chain of records and sorts it. A chain
// that exists already is taken as it is, so callers may ask for the index before each lookup at
// little cost.
void library_index_build(int code)
{
    zfilecode& f = zstate->blockfiles.files[static_cast<size_t>(code)];
    if (f.chain != nullptr)
        return;
    int32_t first = 0;
    int32_t end = 0;
    if (!routine_dir_find(code, &first, &end))
        return;
    zicodedir* record = nullptr;
    int32_t p = first;
    for (int n = 0; n < SCAN_LIMIT && p < end && msgcode_ok(); ++n) {
        int b = icode_file_byte(code, p);
        if (b < 0)
            break;
        if (b == 0) {
            // The rest of the block is empty: the entries go on in the next.
            p = (p / ICODE_PAGE_SIZE + 1) * ICODE_PAGE_SIZE;
            continue;
        }
        char name[NAME_LEN];
        int len = 0;
        // The name runs to a byte that is 0 or has its high bit set.
        for (;;) {
            // An entry is the name, with the high bit set on its last character, followed by a
            // four-byte position: 65, 194 is "AB", since 194 - 128 = 66. A name can also end at a
            // 0 byte, and reading stops at 19 characters, the length a key can hold.
            b = icode_file_byte(code, p);
            if (b < 0)
                return;
            if (b == 0 || b >= 128 || len >= 19)
                break;
            name[len++] = static_cast<char>(b);
            ++p;
        }
        if (b >= 128 && len < 19) {
            name[len++] = static_cast<char>(b & 0x7F);
            ++p;
        } else if (b == 0) {
            ++p;
        }
        name[len] = '\0';
        int32_t position = icode_file_i32(code, p);
        p += 4;
        // Records have a fixed size. A full one gets a successor linked behind it, so the file's
        // entries stay in one chain that the sort treats as a single run.
        if (record == nullptr || record->count >= ICODEDIR_ENTRIES) {
            zicodedir* fresh = nullptr;
            filecode_chain_new(&fresh);
            if (fresh == nullptr)
                return;
            if (record == nullptr)
                f.chain = fresh;
            else
                record->next = fresh;
            record = fresh;
        }
        int32_t key[4];
        name_key_pack(name, key);
        if (!msgcode_ok())
            return;
        int i = record->count++;
        for (int w = 0; w < 4; ++w)
            record->keys[static_cast<size_t>(i)][static_cast<size_t>(w)] = key[w];
        record->positions[static_cast<size_t>(i)] = position;
    }
    // Sorting waits until the entries are all in, because it moves them across record borders.
    library_index_sort(f.chain);
}

// Gives the name and position of the entry stored first in the directory, not the first in key
// order. Name and position are cleared at the start, so an early return on failure leaves them
// empty or incomplete with the message code set.
void library_first_routine(int code, char* name260, int32_t* position)
{
    std::memset(name260, 0, NAME_LEN);
    *position = 0;
    // Reading a byte of the second page first stops here for a file that cannot deliver that page,
    // with the code of the failed read.
    if (icode_file_byte(code, ICODE_PAGE_SIZE) < 0)
        return;
    int32_t first = 0;
    int32_t end = 0;
    if (!routine_dir_find(code, &first, &end))
        return;
    int32_t p = first;
    int len = 0;
    for (; len < NAME_LEN - 1; ++len, ++p) {
        int b = icode_file_byte(code, p);
        if (b < 0)
            return;
        if (b == 0) {
            ++p;
            break;
        }
        // The byte with the high bit is the last character of the name. The position follows
        // directly, with no 0 byte between them.
        if (b >= 128) {
            name260[len++] = static_cast<char>(b & 0x7F);
            ++p;
            break;
        }
        name260[len] = static_cast<char>(b);
    }
    *position = icode_file_i32(code, p);
}

// Looks up the last component of the path in the file's sorted index. The position stays 0 when
// the lookup fails, and the message code tells why.
void library_routine_find(const char* path, int code, int32_t* position)
{
    *position = 0;
    const char* name = path_last_component(path);
    library_index_build(code);
    if (!msgcode_ok())
        return;
    int32_t key[4];
    name_key_pack(name, key);
    if (!msgcode_ok())
        return;
    const zicodedir* record = zstate->blockfiles.files[static_cast<size_t>(code)].chain;
    // Skips records whose last key is still below the wanted one. As the run is sorted across the
    // whole chain, the name can then only be in the record where this stops.
    while (record != nullptr && record->next != nullptr && record->count > 0 &&
           key_less(record->keys[static_cast<size_t>(record->count - 1)].data(), key))
        record = record->next;
    if (record != nullptr) {
        // An ordinary binary search within the record; with no entries hi is -1 and the loop is
        // not entered.
        int lo = 0;
        int hi = record->count - 1;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            const int32_t* k = record->keys[static_cast<size_t>(mid)].data();
            if (key_equal(k, key)) {
                *position = record->positions[static_cast<size_t>(mid)];
                return;
            }
            if (key_less(k, key))
                lo = mid + 1;
            else
                hi = mid - 1;
        }
    }
    if (msgcode_ok()) {
        msgcode_set("UFANEX");
        setfilenamerr(path);
    }
}

namespace {

// The first routine of compiled file c, opened for a lookup. A file that is
// not a compiled file (or cannot be read) is given back, with the code kept,
// so that the lookup can go on with the next directory.
void first_routine_or_release(int c, char* name260, int* code, int32_t* position)
{
    library_first_routine(c, name260, position);
    if (msgcode_ok())
        return;
    // The open took a use of the file. Without giving it back here, a rejected candidate would
    // stay in use for the rest of the session.
    filecode_release(c);
    *code = 0;
    *position = 0;
}

}  // namespace

// Finds a routine first in the current compiled file, then in the nodes of the search list, or by
// a single open when the name takes no search. On success the caller owns one use of the file. For
// an opened compiled file name260 is overwritten with the name of its first routine.
void routine_open_search(int current, char* name260, int* code, int32_t* position)
{
    *code = 0;
    *position = 0;
    char file_name[io_path_max];
    strfilename(name260, 0, file_name);
    searchlist_saved saved;
    searchlistnode* list = usesearch(name260) ? saved.list : nullptr;
    // From here the library searches nothing unless a node is installed with use, so the single
    // open further down goes by the file name alone.
    saved.empty();
    // The loop below runs while a code is set, so "not found" is the starting state as well as the
    // answer when there is nothing to search.
    msgcode_set("UFANEX");
    setfilenamerr(file_name);
    const zblockfiles& bfs = zstate->blockfiles;
    if (current > 0 && current <= FILECODE_COUNT && bfs.files[static_cast<size_t>(current)].open_state == FOPEN_BLOCK) {
        msgcode_clear();
        library_routine_find(name260, current, position);
        if (msgcode_ok()) {
            *code = current;
            // The file was open before, so this counts the caller's use; a later release then
            // leaves the use already there in place.
            filecode_use(current);
            return;
        }
        // Whatever the lookup reported is replaced, so that a miss in the current file leads on to
        // the search list.
        msgcode_set("UFANEX");
    }
    const searchlistnode* node = list;
    bool once = list == nullptr;
    // Ends at the first node that leaves the message code blank. After a full walk without a hit,
    // the code of the last node tried is what the caller sees.
    for (int n = 0; n < SCAN_LIMIT && !msgcode_ok() && (node != nullptr || once); ++n) {
        if (once) {
            once = false;
            msgcode_clear();
            int c = 0;
            // No kind is asked for, so the open state is looked at afterwards to tell whether the
            // file is a compiled one.
            filecode_open(file_name, "", FOPEN_NONE, CFILEREAD, &c);
            if (msgcode_ok() && c != 0) {
                *code = c;
                if (bfs.files[static_cast<size_t>(c)].open_state == FOPEN_BLOCK)
                    first_routine_or_release(c, name260, code, position);
            } else if (msgcode_ok()) {
                msgcode_set("UFANEX");
            }
            break;
        }
        // A library is open already, so its index is searched and nothing is opened. A hit takes
        // one more use for the caller.
        if (node->kind == 3) {
            msgcode_clear();
            saved.use(single_dir(node));
            library_routine_find(name260, node->filecode, position);
            if (msgcode_ok()) {
                *code = node->filecode;
                filecode_use(node->filecode);
            }
        } else if (node->kind == 0 || node->kind == 1) {
            msgcode_clear();
            saved.use(single_dir(node));
            int c = 0;
            // Kind 0 directories hold text sources and kind 1 directories compiled files. Kind 2
            // nodes are passed over with the message code unchanged, so the walk goes on.
            filecode_open(file_name, "", node->kind == 0 ? FOPEN_TEXT : FOPEN_BLOCK, CFILEREAD, &c);
            if (msgcode_ok() && c != 0) {
                *code = c;
                if (bfs.files[static_cast<size_t>(c)].open_state == FOPEN_BLOCK)
                    first_routine_or_release(c, name260, code, position);
            } else if (msgcode_ok()) {
                msgcode_set("UFANEX");
            }
        }
        node = node->next;
    }
}

// Opens a compiled file and finds one routine in it. The file is named by the token text, while
// routine decides whether the search list applies and names the entry to find.
void routine_open_file(const char* routine, int* code, int32_t* position)
{
    *code = 0;
    *position = 0;
    char upper[NAME_LEN];
    token_text_upper(107, upper);
    char file_name[io_path_max];
    strfilename(upper, 0, file_name);
    {
        // The record lives only in this block, so the full search list is in force again before
        // the routine is looked up.
        searchlist_saved saved;
        const searchlistnode* list = saved.list;
        if (usesearch(routine) && list != nullptr) {
            bool opened = false;
            for (const searchlistnode* node = list; node != nullptr && !opened; node = node->next) {
                if (node->kind != 1)
                    continue;
                msgcode_set("UFANEX");
                saved.use(single_dir(node));
                msgcode_clear();
                filecode_open(file_name, "", FOPEN_BLOCK, CFILEREAD, code);
                // An open that ends without a code and without a file counts as a miss. The loop
                // stops at the first directory that gives a file.
                opened = msgcode_ok() && *code != 0;
                if (!opened && msgcode_ok())
                    msgcode_set("UFANEX");
            }
        } else {
            filecode_open(file_name, "", FOPEN_BLOCK, CFILEREAD, code);
            if (msgcode_ok() && *code == 0)
                msgcode_set("UFANEX");
        }
    }
    if (msgcode_ok())
        library_routine_find(routine, *code, position);
}

// Expects the byte 169 or 170, a count n, n characters, and then the bytes 223 and 25. The text
// may already be written when the last check fails, so only a length above 0 makes it valid. It
// gets no terminator, and n can reach 255.
void routine_title_read(int code, int32_t table_position, char* text, int* length)
{
    *length = 0;
    int32_t start = 0;
    int32_t end = 0;
    icode_table_lookup(code, table_position, ROUTINE_START_PART, &start, &end);
    if (!msgcode_ok())
        return;
    int op = icode_file_byte(code, start);
    if (op != 169 && op != 170)
        return;
    int n = icode_file_byte(code, start + 1);
    if (n < 0)
        return;
    for (int i = 0; i < n; ++i) {
        int b = icode_file_byte(code, start + 2 + i);
        if (b < 0)
            return;
        text[i] = static_cast<char>(b);
    }
    if (icode_file_byte(code, start + 2 + n) == 223 && icode_file_byte(code, start + 3 + n) == 25)
        *length = n;
}

// ---- Source lines --------------------------------------------------------------------------------

namespace {

// Splits the next statement of line[0..length-1]; positions are 1-based.
void statement_split_at(const char* line0, int length)
{
    // Takes the statement after line_column and moves the column past it. For "A=1;B=2" the first
    // call starts at 1, stops at the ";" in 4, keeps 3 characters and sets the column to 4; the
    // second starts at 5 and leaves the column at 7, the end of the line.
    zstate_rec* z = zstate;
    int start = z->line_column + 1;
    z->statement_start = static_cast<int16_t>(start);
    int p = start;
    char quote = 0;
    int stop = 0;
    bool comment = false;
    for (; p <= length; ++p) {
        char c = line0[p - 1];
        // Inside quotes ";" and "!" are plain text. Only the same kind of quote closes, and an
        // unclosed one runs to the end of the line.
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (c == ';') {
            stop = p;
            break;
        }
        // "[!" does not begin a comment. The test on p keeps it from looking at a character before
        // the statement, so a "!" in first place does begin one.
        if (c == '!' && !(p > start && line0[p - 2] == '[')) {
            stop = p;
            comment = true;
            break;
        }
    }
    int last = stop > 0 ? stop - 1 : length;
    // Negative when the column was already past the line, as after a comment; the statement is
    // then empty.
    int n = last - start + 1;
    if (n < 0)
        n = 0;
    if (n > TEXT_AREA_LEN)
        n = TEXT_AREA_LEN;
    // The command text is 1-based like the source line. memmove stays correct if the line lies in
    // the same buffer.
    if (n > 0)
        std::memmove(z->cmdtext.data() + 1, line0 + start - 1, static_cast<size_t>(n));
    z->cmdlen = static_cast<int16_t>(n);
    // A comment takes the rest of the line. 4095 is the longest a stored line can be, so
    // source_read_statement sees the line as used up and reads a new one.
    if (comment)
        z->line_column = 4095;
    else
        z->line_column = static_cast<int16_t>(stop > 0 ? stop : (length > start - 1 ? length : start - 1));
}

// Appends text to the slot's line as a stored line: tabs become blanks,
// control characters set "INVCHR" and are kept.
void line_append(zopenfile* slot, const char* text, int length)
{
    int n = slot->line_length;
    for (int i = 0; i < length;) {
        int w = cp_char_len(text + i, length - i);
        // A character is stored whole or not at all. What fitted before the limit stays in the
        // line, together with the code.
        if (n + w > LINE_MAX_STORED) {
            msgcode_set("UITBUF");
            break;
        }
        // Both bytes of a two-byte character are copied untested, since a trail byte may have the
        // value of a tab or a control character.
        if (w == 2) {
            slot->line[static_cast<size_t>(n)] = text[i];
            slot->line[static_cast<size_t>(n) + 1] = text[i + 1];
        } else {
            // The test on the low seven bits also catches 128 to 159 and 255: 133, for example,
            // gives 5 and sets the code.
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\t')
                c = ' ';
            else if ((c & 0x7F) < 32 || (c & 0x7F) == 127)
                msgcode_set("INVCHR");
            slot->line[static_cast<size_t>(n)] = static_cast<char>(c);
        }
        n += w;
        i += w;
    }
    slot->line_length = static_cast<int16_t>(n);
}

// True when the slot's source has no line left: its text held in memory, or
// its channel.
bool slot_at_end(zopenfile* slot)
{
    // Text held in memory goes before the channel, here and in slot_line_read; the two must agree
    // on which source they ask.
    if (slot->text != nullptr)
        return source_text_eof(slot->text);
    return ioeof(static_cast<iostat*>(slot->handle));
}

// Reads the next line of the slot's source into buf (OPENFILE_LINE_LEN
// bytes); the status of the read: 0, 3 for a line longer than the buffer, or
// the channel's.
int slot_line_read(zopenfile* slot, char* buf, int16_t* length)
{
    if (slot->text != nullptr) {
        int status = 0;
        source_text_readln(slot->text, buf, length, OPENFILE_LINE_LEN, &status);
        return status;
    }
    iostat* stream = static_cast<iostat*>(slot->handle);
    ioreadln(stream, buf, length, OPENFILE_LINE_LEN);
    int status = iostatus_(stream);
    // A file too large to hold is taken in line by line: a UTF-8 line is read
    // in the code page as a held file is.
    if (*length > 0)
        *length = static_cast<int16_t>(codepage_text_from_utf8(buf, *length));
    return status;
}

// True when the line ends in an "&" that is no trail byte.
bool ends_in_continuation(const zopenfile* slot)
{
    int n = slot->line_length;
    if (n < 1 || slot->line[static_cast<size_t>(n) - 1] != '&')
        return false;
    // The line is walked from its start, because the last byte alone does not show whether it is a
    // character of its own or the second half of one.
    for (int i = 0; i < n;) {
        int w = cp_char_len(slot->line.data() + i, n - i);
        if (i + w == n)
            return w == 1;
        i += w;
    }
    return false;
}

}  // namespace

// Splits a 1-based line that does not come from a held file, so the remembered statement place is
// cleared first; otherwise the statement would be taken for the one at the old place.
void statement_split(const char* line, int length)
{
    stmt_cache_place_clear();
    statement_split_at(line + 1, length);
}

// Makes text the slot's line and joins further source lines while it ends in "&". A code,
// including the one for a control character, stops the joining.
void source_line_store(zopenfile* slot, const char* text, int length)
{
    slot->line_length = 0;
    line_append(slot, text, length);
    iostat* stream = static_cast<iostat*>(slot->handle);
    while (msgcode_ok() && ends_in_continuation(slot)) {
        if (stream == nullptr && slot->text == nullptr) {
            console_write_line("Internal error READCONTBUF");
            return;
        }
        slot->line_delivered++;
        slot->line_length--;
        if (slot_at_end(slot)) {
            msgcode_set("UIFEOF");
            return;
        }
        char next[OPENFILE_LINE_LEN];
        int16_t n = 0;
        if (slot_line_read(slot, next, &n) == 3) {
            msgcode_set("UITBUF");
            return;
        }
        line_append(slot, next, n);
    }
}

// Meaningful right after a read that ended with "UIFEOF": at other times a line in progress also
// has a length above 0. Slot 0 means that the file is not open.
bool source_ended_in_continuation(int code)
{
    // A plain end of the file empties the line before the read that meets
    // it; a continuation that meets it leaves the lines joined so far.
    const zblockfiles& c = zstate->blockfiles;
    if (code < 1 || code > FILECODE_COUNT)
        return false;
    const int slot = c.files[static_cast<size_t>(code)].open_slot;
    return slot != 0 && c.open[static_cast<size_t>(slot)].line_length > 0;
}

// Delivers the next statement of a file to the command text, reading a new line only when the
// current one is used up. On failure the unit is noted in error_unit.
void source_read_statement(int code)
{
    zstate_rec* z = zstate;
    filecode_ensure_open(code);
    if (msgcode_ok()) {
        zfilecode& f = z->blockfiles.files[static_cast<size_t>(code)];
        zopenfile& o = z->blockfiles.open[f.open_slot];
        // An empty line leaves both column and length at 0, so the loop reads on until a line has
        // text or a code is set.
        for (int n = 0; n < SCAN_LIMIT && msgcode_ok() && z->line_column >= o.line_length; ++n) {
            z->line_column = 0;
            int16_t count = static_cast<int16_t>(o.line_delivered + 1);
            o.line_reached = count;
            o.line_delivered = count;
            z->line_number = count;
            // The line is emptied before the test for the end of the file;
            // source_ended_in_continuation tells the two kinds of end apart by this.
            o.line_length = 0;
            if ((o.handle == nullptr && o.text == nullptr) || slot_at_end(&o)) {
                msgcode_set("UIFEOF");
                break;
            }
            char line[OPENFILE_LINE_LEN];
            int16_t len = 0;
            int status = slot_line_read(&o, line, &len);
            if (status == 3) {
                msgcode_set("UITBUF");
                break;
            }
            if (status != 0) {
                msgcode_set(iostatcode(static_cast<iostat*>(o.handle)));
                break;
            }
            if (len > 0)
                source_line_store(&o, line, len);
        }
        // A control character does not keep the statement from being split: the caller gets both
        // the text and the code.
        if (msgcode_ok() || msgcode_is("INVCHR"))
            statement_split_at(o.line.data(), o.line_length);
        // A place is recorded only for text held in memory, as held text, line number and start of
        // the statement. For other sources the old place is cleared, so that it is not taken for
        // this statement's.
        if (msgcode_ok() && o.text != nullptr)
            stmt_cache_place_set(o.text, z->line_number, z->statement_start);
        else
            stmt_cache_place_clear();
    }
    if (!msgcode_ok())
        z->error_unit = static_cast<uint8_t>(code);
}

// ---- Version ---------------------------------------------------------------------------------------

int build_date_version(char* out10)
{
    // Ten characters are written without a terminating zero, so the caller's buffer is treated as
    // a fixed field.
    std::memcpy(out10, "Jun 1 2004", 10);
    return VERSION;
}

int version_number()
{
    return VERSION;
}

// Turns the release in the report record into a format number. Without a state or a positive
// release it uses 184, which gives 4000 + 1840 = 5840.
int icode_release_format()
{
    int release = zstate != nullptr && zstate->report.h6 > 0 ? zstate->report.h6 : 184;
    return 4000 + 10 * release;
}

// Fixed answers for formats up to 10020. Above that the formula of icode_release_format is turned
// round: 10030 / 10 - 400 = 603. The tests run upwards, so their order matters.
int release_of_format(int32_t f)
{
    if (f < 10010)
        return 300;
    if (f == 10010)
        return 325;
    if (f <= 10012)
        return 441;
    if (f <= 10020)
        return 600;
    return f / 10 - 400;
}

// Reads the next command from a file, or from the source line when unit is 0, up to its first
// token, and classifies that word. Nothing is read when a code is already set on return from the
// split.
void command_read_next(int unit)
{
    zstate_rec* z = zstate;
    z->tok_len = 0;
    // A statement of a held file read before from the same place is put
    // back as that read left it.
    if (unit != 0 && msgcode_ok() && read_memo_replay(unit))
        return;
    zreadmark mark;
    // The mark is taken before the read moves the position, because the memo is kept under the
    // place where the read began.
    if (unit != 0 && msgcode_ok())
        read_memo_mark(unit, &mark);
    if (unit != 0)
        source_read_statement(unit);
    else
        statement_split(z->source_line.data(), z->source_len);
    // The length is noted before the token reader runs, so the memo gets the statement's length as
    // it was split.
    int split_len = z->cmdlen;
    int reads = 1;
    // Empty statements of a file are skipped; the reader ends each file with
    // "UIFEOF", so the loop ends.
    while (msgcode_ok()) {
        cmdline_next_token();
        // In "A=1;;B=2" the read after "A=1" meets an empty statement and goes on to "B=2", so
        // reads becomes 2. On the source line an empty statement is handed back as it is.
        if (msgcode_ok() && z->tok_len < 1 && unit != 0) {
            source_read_statement(unit);
            split_len = z->cmdlen;
            ++reads;
            continue;
        }
        break;
    }
    if (msgcode_ok())
        command_word_classify();
    // Only a read that ended without a code is kept, so a failing statement is read again and
    // reports its code anew.
    if (unit != 0 && msgcode_ok())
        read_memo_keep(unit, mark, split_len, reads);
}
