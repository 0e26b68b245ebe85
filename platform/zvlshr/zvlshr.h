// Stand-in for the scripting runtime zvlshr: its value words and objects, the
// services a builtin module calls (nil_obj, arr_obj, cstr_obj, flt_obj,
// checkpar), the table a module hands over, and a loader that opens a module,
// registers its builtins and calls them the way the runtime does.
// Every value the runtime makes lives in one arena until zvl_runtime_end.
#pragma once

#include <cstddef>
#include <cstdint>

// A value word. An odd word is the small integer v stored as 2v+1 (status -1
// is the word with every bit set); an even word points to a runtime object.
// Words are pointer-wide: array elements and argument words are 8 bytes apart.
using zvlobj = std::int64_t;
static_assert(sizeof(zvlobj) == sizeof(void*), "a value word holds a pointer");

// Returned by a builtin whose arguments do not fit; never a value.
constexpr zvlobj zbltin_bad_args = 2;

// Type codes: of an object (the byte at offset 2) and of a typed argument in
// a table entry (0 integer, 1 real, 4 string, 5 array).
enum zvltype : std::uint8_t {
    ZVL_INTEGER = 0,
    ZVL_REAL = 1,
    ZVL_NIL = 3,
    ZVL_STRING = 4,
    ZVL_ARRAY = 5,
    ZVL_HANDLE = 7,   // an outside handle (the contour database's objects)
};

// The head every object starts with; the body follows at offset 8.
struct zvlhead {
    std::uint16_t mark;     // zvl_mark on every live object
    std::uint8_t type;      // zvltype
    std::uint8_t spare;
    std::uint32_t size;     // string: its length in bytes
};
constexpr std::uint16_t zvl_mark = 0x5a56;
static_assert(sizeof(zvlhead) == 8 && offsetof(zvlhead, type) == 2, "object head");

struct zvlreal {
    zvlhead head;
    double value;           // offset 8
};
struct zvlstring {
    zvlhead head;
    char bytes[8];          // offset 8, NUL-ended, head.size bytes before the NUL
};
struct zvlarray {
    zvlhead head;
    std::uint64_t length;   // offset 8
    zvlobj elements[1];     // offset 16, 8 bytes apart
};
struct zvlhandle {
    zvlhead head;
    void* handle;           // offset 8
    void (*release)(void*); // called once when the runtime ends
};
static_assert(offsetof(zvlreal, value) == 8 && offsetof(zvlstring, bytes) == 8, "object bodies");
static_assert(offsetof(zvlarray, length) == 8 && offsetof(zvlarray, elements) == 16, "array body");
static_assert(offsetof(zvlhandle, handle) == 8, "handle body");

// ---- Reading words (what a module may rely on) ----
inline bool zvl_is_int(zvlobj w) { return (w & 1) != 0; }
inline zvlobj zvl_int_obj(std::int64_t v) { return static_cast<zvlobj>(static_cast<std::uint64_t>(v) * 2u + 1u); }
// The integer of an odd word (the sign kept).
inline std::int64_t zvl_int(zvlobj w) { return w >> 1; }
inline const zvlhead* zvl_head(zvlobj w) { return reinterpret_cast<const zvlhead*>(w); }
// The type of a word: ZVL_INTEGER for an odd one, else the object's type byte.
inline int zvl_type(zvlobj w) { return zvl_is_int(w) ? static_cast<int>(ZVL_INTEGER) : zvl_head(w)->type; }
inline double zvl_real(zvlobj w) { return reinterpret_cast<const zvlreal*>(w)->value; }
inline const char* zvl_string(zvlobj w) { return reinterpret_cast<const zvlstring*>(w)->bytes; }
inline std::uint64_t zvl_array_length(zvlobj w) { return reinterpret_cast<const zvlarray*>(w)->length; }
inline zvlobj* zvl_array_elements(zvlobj w) { return reinterpret_cast<zvlarray*>(w)->elements; }
inline void* zvl_handle(zvlobj w) { return reinterpret_cast<const zvlhandle*>(w)->handle; }
// A number where integers and reals are both taken: an integer widened, else
// the real's double.
inline double zvl_number(zvlobj w) { return zvl_is_int(w) ? static_cast<double>(zvl_int(w)) : zvl_real(w); }

// The argument vector: a builtin receives the count and a pointer just past
// the first argument word; argument k (from 1) is the k-th word below it.
inline zvlobj zvl_arg(const zvlobj* argp, int k) { return argp[-k]; }

// ---- The table a module hands to the runtime ----
using zbltinfunc = zvlobj (*)(std::int32_t argc, zvlobj* argp);

constexpr std::uint32_t zbltin_tag = 0x38AD0;
constexpr std::uint32_t zbltin_varcount = 0xFFFF;

// One builtin. The field order is the runtime's; pointers are 64-bit here,
// so `size` holds this record's own size.
struct zbltinentry {
    std::uint32_t tag;          // zbltin_tag
    std::uint32_t size;         // sizeof(zbltinentry)
    const char* name;           // static, NUL-ended
    std::uint32_t count;        // exact argument count, or zbltin_varcount
    zbltinfunc function;
    std::uint8_t types[4];      // zvltype of arguments 1 to 4; 0 when untyped and for a variable count
};
static_assert(sizeof(zbltinentry) == 40, "table entry");
static_assert(offsetof(zbltinentry, name) == 8 && offsetof(zbltinentry, count) == 16 &&
                  offsetof(zbltinentry, function) == 24 && offsetof(zbltinentry, types) == 32,
              "table entry fields");
// A table is a static array of entries ended by one all-zero entry.
using zbltintable = zbltinentry;

// ---- Services a module imports ----
extern "C" {
zvlobj nil_obj();
// An array of n elements, each the fill value; nil for a negative n.
zvlobj arr_obj(std::int64_t n, zvlobj fill);
// A string holding a copy of the bytes (a NUL is added).
zvlobj cstr_obj(std::int64_t length, const char* bytes);
zvlobj flt_obj(double value);
// Then one int type code per argument up to max: a negative result when the
// count lies outside min..max or an argument does not have its type; 0 when
// they fit.
int checkpar(std::int32_t argc, zvlobj* argp, int min, int max, ...);
}

// An object wrapping an outside handle; release (may be null) frees it when
// the runtime ends.
zvlobj zvl_handle_obj(void* handle, void (*release)(void*));

// Frees every value made since the start (or the last end), releasing the
// handles; later calls start a new arena. Words made before are dangling.
void zvl_runtime_end();
// Bytes the arena holds (for tests and benchmarks).
std::size_t zvl_arena_bytes();

// ---- Loading modules and calling builtins ----
struct zvlmodule;

// Opens the shared object, calls its entry named entry_name (no arguments,
// returns the table) and registers the table. Null with a text in error
// (when given) when the file, the entry or the table is not right.
zvlmodule* zvl_module_load(const char* path, const char* entry_name, char* error, int error_size);
// Registers a table that is already in the process (the loader's second half).
zvlmodule* zvl_module_register(const zbltinentry* table, char* error, int error_size);
// Closes a loaded module and forgets its builtins.
void zvl_module_unload(zvlmodule* module);
// The module's entries in table order (the zero entry excluded).
int zvl_module_count(const zvlmodule* module);
const zbltinentry* zvl_module_entry(const zvlmodule* module, int index);
const zbltinentry* zvl_module_find(const zvlmodule* module, const char* name);

// Calls the builtin as a script call would: a fixed-count builtin is called
// only with its count and types (else zbltin_bad_args comes back without a
// call); a variable-count one gets whatever it is given. The unknown name
// gives zbltin_bad_args too.
zvlobj zvl_call(const zvlmodule* module, const char* name, int argc, const zvlobj* args);
