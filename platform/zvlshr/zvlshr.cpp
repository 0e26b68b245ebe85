// Stand-in for the scripting runtime zvlshr: the value arena and its
// constructors, the argument check of variable-count builtins, and the module
// loader that registers a builtin table and calls its entries as a script
// call would, checking the count and types of fixed-count builtins.

#include "platform/zvlshr/zvlshr.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZVL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define ZVL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define ZVL_POISON(p, n) ((void)(p), (void)(n))
#define ZVL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Values are carved from large blocks and freed together when the runtime
// ends; handles are remembered for their release. Blocks of the standard size
// are kept for the next arena rather than given back to the system: a busy
// script makes and drops megabytes of small values, and fresh pages cost far
// more than the values themselves. Kept blocks are poisoned for the address
// sanitizer, so a word used after the end is still caught.
struct block_of_values {
    char* bytes;
    std::size_t size;
};

struct arena {
    std::vector<block_of_values> blocks;
    std::size_t used = 0;      // bytes used of the last block
    std::size_t block_size = 0;
    std::size_t total = 0;
    std::vector<zvlhandle*> handles;
    zvlobj nil = 0;
    std::vector<char*> spare;  // standard blocks kept for reuse
};

constexpr std::size_t arena_block = 256 * 1024;
// At most this many standard blocks (64 MB) are kept between arenas.
constexpr std::size_t spare_limit = 256;

void spare_free_all(arena& a)
{
    for (char* block : a.spare) {
        ZVL_UNPOISON(block, arena_block);
        std::free(block);
    }
    a.spare.clear();
}

arena& the_arena()
{
    static arena* a = nullptr;
    if (a == nullptr) {
        a = new arena;
        std::atexit([] {
            zvl_runtime_end();
            spare_free_all(*a);
            delete a;
            a = nullptr;
        });
    }
    return *a;
}

void* arena_alloc(std::size_t bytes)
{
    arena& a = the_arena();
    bytes = (bytes + 7) & ~static_cast<std::size_t>(7);
    if (a.blocks.empty() || a.used + bytes > a.block_size) {
        const std::size_t size = bytes > arena_block ? bytes : arena_block;
        char* block = nullptr;
        if (size == arena_block && !a.spare.empty()) {
            block = a.spare.back();
            a.spare.pop_back();
            ZVL_UNPOISON(block, arena_block);
        } else {
            block = static_cast<char*>(std::malloc(size));
        }
        if (block == nullptr) {
            std::fprintf(stderr, "zvlshr: out of memory\n");
            std::abort();
        }
        a.blocks.push_back({block, size});
        a.block_size = size;
        a.used = 0;
    }
    void* p = a.blocks.back().bytes + a.used;
    a.used += bytes;
    a.total += bytes;
    return p;
}

// A new object with its head set; the caller fills its whole body.
template <class T>
T* new_object(zvltype type, std::size_t bytes)
{
    auto* head = static_cast<zvlhead*>(arena_alloc(bytes));
    *head = zvlhead{zvl_mark, type, 0, 0};
    return reinterpret_cast<T*>(head);
}

zvlobj word_of(const void* p) { return reinterpret_cast<zvlobj>(p); }

// Whether the word has the type a typed argument asks for.
bool has_type(zvlobj w, int type)
{
    if (type == ZVL_INTEGER)
        return zvl_is_int(w);
    if (zvl_is_int(w) || w == 0 || w == zbltin_bad_args)
        return false;
    return zvl_head(w)->mark == zvl_mark && zvl_head(w)->type == type;
}

void set_error(char* error, int size, const std::string& text)
{
    if (error != nullptr && size > 0)
        std::snprintf(error, static_cast<std::size_t>(size), "%s", text.c_str());
}

}  // namespace

extern "C" zvlobj nil_obj()
{
    arena& a = the_arena();
    if (a.nil == 0)
        a.nil = word_of(new_object<zvlhead>(ZVL_NIL, sizeof(zvlhead)));
    return a.nil;
}

extern "C" zvlobj arr_obj(std::int64_t n, zvlobj fill)
{
    if (n < 0)
        return nil_obj();
    auto* arr = new_object<zvlarray>(ZVL_ARRAY, offsetof(zvlarray, elements) + static_cast<std::size_t>(n) * 8);
    arr->length = static_cast<std::uint64_t>(n);
    for (std::int64_t i = 0; i < n; ++i)
        arr->elements[i] = fill;
    return word_of(arr);
}

extern "C" zvlobj cstr_obj(std::int64_t length, const char* bytes)
{
    if (length < 0 || (length > 0 && bytes == nullptr))
        length = 0;
    if (length > 0xFFFFFFFFLL)
        length = 0xFFFFFFFFLL;
    const auto n = static_cast<std::size_t>(length);
    auto* s = new_object<zvlstring>(ZVL_STRING, offsetof(zvlstring, bytes) + n + 1);
    s->head.size = static_cast<std::uint32_t>(n);
    if (n > 0)
        std::memcpy(s->bytes, bytes, n);
    s->bytes[n] = '\0';
    return word_of(s);
}

extern "C" zvlobj flt_obj(double value)
{
    auto* r = new_object<zvlreal>(ZVL_REAL, sizeof(zvlreal));
    r->value = value;
    return word_of(r);
}

extern "C" int checkpar(std::int32_t argc, zvlobj* argp, int min, int max, ...)
{
    if (argc < min || argc > max)
        return -1;
    va_list types;
    va_start(types, max);
    int result = 0;
    for (int k = 1; k <= argc; ++k) {
        const int type = va_arg(types, int);
        if (!has_type(zvl_arg(argp, k), type)) {
            result = -1 - k;
            break;
        }
    }
    va_end(types);
    return result;
}

zvlobj zvl_handle_obj(void* handle, void (*release)(void*))
{
    auto* h = new_object<zvlhandle>(ZVL_HANDLE, sizeof(zvlhandle));
    h->handle = handle;
    h->release = release;
    the_arena().handles.push_back(h);
    return word_of(h);
}

void zvl_runtime_end()
{
    arena& a = the_arena();
    // A handle's release may make no values; take the list first all the same.
    std::vector<zvlhandle*> handles;
    handles.swap(a.handles);
    for (zvlhandle* h : handles)
        if (h->release != nullptr && h->handle != nullptr)
            h->release(h->handle);
    for (const block_of_values& block : a.blocks) {
        if (block.size == arena_block && a.spare.size() < spare_limit) {
            ZVL_POISON(block.bytes, arena_block);
            a.spare.push_back(block.bytes);
        } else {
            std::free(block.bytes);
        }
    }
    a.blocks.clear();
    a.used = 0;
    a.block_size = 0;
    a.total = 0;
    a.nil = 0;
}

std::size_t zvl_arena_bytes() { return the_arena().total; }

// ---- Modules ----

struct zvlmodule {
    void* library = nullptr;
    std::vector<const zbltinentry*> entries;
    std::map<std::string, const zbltinentry*> by_name;
};

namespace {

bool entry_is_end(const zbltinentry* e)
{
    static const unsigned char zero[sizeof(zbltinentry)] = {};
    return std::memcmp(e, zero, sizeof(zbltinentry)) == 0;
}

// A table may name at most this many builtins; a longer one lacks its end.
constexpr int table_limit = 4096;

}  // namespace

zvlmodule* zvl_module_register(const zbltinentry* table, char* error, int error_size)
{
    if (table == nullptr) {
        set_error(error, error_size, "the module gave no table");
        return nullptr;
    }
    auto* m = new zvlmodule;
    for (int i = 0;; ++i) {
        const zbltinentry* e = table + i;
        if (entry_is_end(e))
            break;
        std::string fault;
        if (i >= table_limit)
            fault = "the table has no end entry";
        else if (e->tag != zbltin_tag)
            fault = "entry " + std::to_string(i) + " has a wrong tag";
        else if (e->size != sizeof(zbltinentry))
            fault = "entry " + std::to_string(i) + " has a wrong size";
        else if (e->name == nullptr || e->name[0] == '\0' || e->function == nullptr)
            fault = "entry " + std::to_string(i) + " lacks its name or function";
        else if (e->count != zbltin_varcount && e->count > 4)
            fault = std::string("builtin ") + e->name + " has more than four fixed arguments";
        else if (m->by_name.count(e->name) != 0)
            fault = std::string("builtin ") + e->name + " is named twice";
        if (!fault.empty()) {
            set_error(error, error_size, fault);
            delete m;
            return nullptr;
        }
        m->entries.push_back(e);
        m->by_name[e->name] = e;
    }
    return m;
}

zvlmodule* zvl_module_load(const char* path, const char* entry_name, char* error, int error_size)
{
    if (path == nullptr || entry_name == nullptr) {
        set_error(error, error_size, "no module named");
        return nullptr;
    }
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        const char* why = dlerror();
        set_error(error, error_size, std::string("cannot open ") + path + ": " + (why ? why : "?"));
        return nullptr;
    }
    using entry_fn = const zbltinentry* (*)();
    auto entry = reinterpret_cast<entry_fn>(dlsym(lib, entry_name));
    if (entry == nullptr) {
        set_error(error, error_size, std::string("the module has no entry ") + entry_name);
        dlclose(lib);
        return nullptr;
    }
    zvlmodule* m = zvl_module_register(entry(), error, error_size);
    if (m == nullptr) {
        dlclose(lib);
        return nullptr;
    }
    m->library = lib;
    return m;
}

void zvl_module_unload(zvlmodule* module)
{
    if (module == nullptr)
        return;
    if (module->library != nullptr)
        dlclose(module->library);
    delete module;
}

int zvl_module_count(const zvlmodule* module)
{
    return module != nullptr ? static_cast<int>(module->entries.size()) : 0;
}

const zbltinentry* zvl_module_entry(const zvlmodule* module, int index)
{
    if (module == nullptr || index < 0 || index >= zvl_module_count(module))
        return nullptr;
    return module->entries[static_cast<std::size_t>(index)];
}

const zbltinentry* zvl_module_find(const zvlmodule* module, const char* name)
{
    if (module == nullptr || name == nullptr)
        return nullptr;
    auto it = module->by_name.find(name);
    return it != module->by_name.end() ? it->second : nullptr;
}

zvlobj zvl_call(const zvlmodule* module, const char* name, int argc, const zvlobj* args)
{
    const zbltinentry* e = zvl_module_find(module, name);
    if (e == nullptr || argc < 0 || (argc > 0 && args == nullptr))
        return zbltin_bad_args;
    if (e->count != zbltin_varcount) {
        if (static_cast<std::uint32_t>(argc) != e->count)
            return zbltin_bad_args;
        for (int k = 1; k <= argc; ++k)
            if (!has_type(args[k - 1], e->types[k - 1]))
                return zbltin_bad_args;
    }
    // Argument k is the k-th word below the pointer handed over. Short
    // argument lists, nearly all calls, are laid out on the stack.
    constexpr int short_list = 16;
    zvlobj local[short_list + 1] = {};
    std::vector<zvlobj> long_list;
    zvlobj* words = local;
    if (argc > short_list) {
        long_list.assign(static_cast<std::size_t>(argc) + 1, 0);
        words = long_list.data();
    }
    for (int k = 1; k <= argc; ++k)
        words[argc - k] = args[k - 1];
    return e->function(argc, words + argc);
}
