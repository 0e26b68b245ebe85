// Tests of the scripting-runtime stand-in: value words, the constructors,
// the argument check, and the loader's registration and calls of a table.

#include "platform/zvlshr/zvlshr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Shared record of what echo received. The last loader test zeroes the counter before reading it,
// since it outlives a single test run.
int calls = 0;
zvlobj seen[4];

// Echoes its arguments in order into seen[].
zvlobj echo(std::int32_t argc, zvlobj* argp)
{
    ++calls;
    // Arguments are numbered from 1 while seen[] starts at 0. The second bound keeps a longer call
    // from writing past the four slots.
    for (int k = 1; k <= argc && k <= 4; ++k)
        seen[k - 1] = zvl_arg(argp, k);
    // Returning the argument count as an integer word lets a caller tell from the result alone how
    // many arguments arrived.
    return zvl_int_obj(argc);
}

// Each row gives a count and up to four type slots, one per argument in script order. The all-zero
// row ends the table: registration gets no length, so that row must stay last.
const zbltinentry good_table[] = {
    {zbltin_tag, sizeof(zbltinentry), "typed", 4, echo, {ZVL_INTEGER, ZVL_REAL, ZVL_STRING, ZVL_ARRAY}},
    {zbltin_tag, sizeof(zbltinentry), "none", 0, echo, {0, 0, 0, 0}},
    {zbltin_tag, sizeof(zbltinentry), "any", zbltin_varcount, echo, {0, 0, 0, 0}},
    {0, 0, nullptr, 0, nullptr, {0, 0, 0, 0}},
};

TEST(ZvlWords, IntegersRealsAndNumbers)
{
    EXPECT_EQ(zvl_int_obj(0), 1);
    // An integer n is held as the word 2n + 1: 5 gives 11, 0 gives 1, and -1 gives -1, which is
    // all bits set.
    EXPECT_EQ(zvl_int_obj(5), 11);
    EXPECT_EQ(static_cast<std::uint64_t>(zvl_int_obj(-1)), ~0ull);
    EXPECT_EQ(zvl_int(11), 5);
    EXPECT_EQ(zvl_int(zvl_int_obj(-7)), -7);
    EXPECT_EQ(zvl_number(zvl_int_obj(3)), 3.0);
    EXPECT_EQ(zvl_number(flt_obj(2.5)), 2.5);
    EXPECT_EQ(zvl_type(flt_obj(1.0)), ZVL_REAL);
    EXPECT_EQ(zvl_type(nil_obj()), ZVL_NIL);
    // Two separate calls must give the same word, because the array checks below compare elements
    // with nil by plain equality.
    EXPECT_EQ(nil_obj(), nil_obj());
    zvl_runtime_end();
}

TEST(ZvlWords, StringsAndArraysCarryLengths)
{
    // The length argument decides, not the terminator of the source: three of the six characters
    // are kept, and the result must still end in a zero for the string comparison.
    const zvlobj s = cstr_obj(3, "abcdef");
    EXPECT_EQ(zvl_type(s), ZVL_STRING);
    EXPECT_STREQ(zvl_string(s), "abc");
    EXPECT_EQ(zvl_head(s)->size, 3u);
    // The type byte sits at offset 2 of the object.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(s)[2], ZVL_STRING);

    const zvlobj a = arr_obj(3, nil_obj());
    ASSERT_EQ(zvl_type(a), ZVL_ARRAY);
    EXPECT_EQ(zvl_array_length(a), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(zvl_array_elements(a)[i], nil_obj());
    // Elements are eight bytes apart from offset 16.
    zvl_array_elements(a)[2] = zvl_int_obj(9);
    // The header takes 16 bytes and index 2 adds 2 * 8 = 16 more, so the stored 9 is read at byte
    // 32.
    EXPECT_EQ(*reinterpret_cast<const zvlobj*>(reinterpret_cast<const char*>(a) + 16 + 16), zvl_int_obj(9));
    EXPECT_EQ(zvl_array_length(arr_obj(0, nil_obj())), 0u);
    // A negative length yields nil, whereas length 0 above still yields an array.
    EXPECT_EQ(arr_obj(-1, nil_obj()), nil_obj());
    EXPECT_GT(zvl_arena_bytes(), 0u);
    zvl_runtime_end();
    EXPECT_EQ(zvl_arena_bytes(), 0u);
}

// Blocks go on to later arenas: values made across several blocks, with an
// outsize array among them, read back right after an earlier arena ended,
// and a word of the ended arena is no longer addressable.
TEST(ZvlWords, LaterArenasReuseTheBlocksOfEndedOnes)
{
    for (int round = 0; round < 3; ++round) {
        std::vector<zvlobj> reals;
        for (int i = 0; i < 40000; ++i) {
            // The half step per round makes the value at a given index differ each time: index 3
            // holds 3.0, then 3.5, then 4.0. Leftovers from an earlier round would therefore fail
            // the comparison. All these values are exact in binary, so equality is sound.
            reals.push_back(flt_obj(i + round * 0.5));
            // At eight bytes an element, this array needs 800000 bytes for its elements alone.
            // Placing it midway puts reals both before and after it.
            if (i == 20000) {
                EXPECT_EQ(zvl_array_length(arr_obj(100000, nil_obj())), 100000u);
            }
        }
        for (int i = 0; i < 40000; ++i)
            ASSERT_EQ(zvl_real(reals[static_cast<std::size_t>(i)]), i + round * 0.5);
        // Only the word is kept past the end of the arena. It may be tested as an address but must
        // not be read through.
        const zvlobj last = reals.back();
        zvl_runtime_end();
        EXPECT_EQ(zvl_arena_bytes(), 0u);
#if defined(__SANITIZE_ADDRESS__)
        EXPECT_TRUE(__asan_address_is_poisoned(reinterpret_cast<const void*>(last)));
#else
        (void)last;
#endif
    }
}

TEST(ZvlWords, HandlesAreReleasedOnceWhenTheRuntimeEnds)
{
    // Static storage lets the lambda use the counter without a capture, which it needs to convert
    // to a plain function pointer.
    static int released = 0;
    static int payload = 42;
    released = 0;
    const zvlobj h = zvl_handle_obj(&payload, [](void* p) {
        EXPECT_EQ(*static_cast<int*>(p), 42);
        ++released;
    });
    EXPECT_EQ(zvl_type(h), ZVL_HANDLE);
    EXPECT_EQ(zvl_handle(h), &payload);
    zvl_runtime_end();
    // The second call must find nothing left to release, so the count stays at 1.
    zvl_runtime_end();
    EXPECT_EQ(released, 1);
}

TEST(ZvlCheckpar, CountsAndTypes)
{
    const zvlobj s = cstr_obj(1, "x");
    const zvlobj r = flt_obj(1.5);
    // Arguments in script order; the vector is handed over as the runtime does.
    struct row {
        std::vector<zvlobj> args;
        int min, max;
        bool fits;
    } rows[] = {
        {{}, 0, 2, true},
        {{zvl_int_obj(1)}, 1, 2, true},
        {{zvl_int_obj(1), s}, 1, 2, true},
        {{zvl_int_obj(1), s, r}, 1, 2, false},     // too many
        {{}, 1, 2, false},                          // too few
        {{s}, 1, 2, false},                         // integer expected
        {{zvl_int_obj(1), r}, 1, 2, false},         // string expected
    };
    for (const row& c : rows) {
        // The extra word keeps the vector non-empty, so the pointer passed below is valid even
        // with no arguments.
        std::vector<zvlobj> words(c.args.size() + 1);
        const int n = static_cast<int>(c.args.size());
        // Arguments are laid out backwards, with argument k sitting k words below the pointer
        // handed over. For n = 3, arguments 1, 2 and 3 go to words 2, 1 and 0, and the pointer is
        // words + 3.
        for (int k = 1; k <= n; ++k)
            words[static_cast<std::size_t>(n - k)] = c.args[static_cast<std::size_t>(k - 1)];
        // Any result of zero or more counts as a fit; a negative one is a refusal.
        const int got = checkpar(n, words.data() + n, c.min, c.max, ZVL_INTEGER, ZVL_STRING);
        EXPECT_EQ(got >= 0, c.fits) << "count " << n;
    }
    zvl_runtime_end();
}

TEST(ZvlLoader, RegistersTheTableToItsZeroEntry)
{
    char error[200] = "";
    zvlmodule* m = zvl_module_register(good_table, error, sizeof error);
    ASSERT_NE(m, nullptr) << error;
    // This must stop the test on failure, since the next line dereferences entry 0. The closing
    // zero row is not counted.
    ASSERT_EQ(zvl_module_count(m), 3);
    EXPECT_STREQ(zvl_module_entry(m, 0)->name, "typed");
    EXPECT_EQ(zvl_module_find(m, "any")->count, zbltin_varcount);
    EXPECT_EQ(zvl_module_find(m, "missing"), nullptr);
    zvl_module_unload(m);
}

TEST(ZvlLoader, RefusesBadTables)
{
    zbltinentry bad_tag[] = {
        {0x1234, sizeof(zbltinentry), "a", 0, echo, {0, 0, 0, 0}},
        {0, 0, nullptr, 0, nullptr, {0, 0, 0, 0}},
    };
    zbltinentry bad_size[] = {
        {zbltin_tag, 24, "a", 0, echo, {0, 0, 0, 0}},
        {0, 0, nullptr, 0, nullptr, {0, 0, 0, 0}},
    };
    zbltinentry twice[] = {
        {zbltin_tag, sizeof(zbltinentry), "a", 0, echo, {0, 0, 0, 0}},
        {zbltin_tag, sizeof(zbltinentry), "a", 0, echo, {0, 0, 0, 0}},
        {0, 0, nullptr, 0, nullptr, {0, 0, 0, 0}},
    };
    for (const zbltinentry* t : {static_cast<const zbltinentry*>(bad_tag), static_cast<const zbltinentry*>(bad_size),
                                 static_cast<const zbltinentry*>(twice)}) {
        // The buffer starts empty on each pass, so a non-zero first character proves that this
        // refusal wrote a message.
        char error[200] = "";
        EXPECT_EQ(zvl_module_register(t, error, sizeof error), nullptr);
        EXPECT_NE(error[0], '\0');
    }
    char error[200] = "";
    EXPECT_EQ(zvl_module_load("/nonexistent/libnothing.so", "nothing", error, sizeof error), nullptr);
    EXPECT_NE(std::strstr(error, "cannot open"), nullptr);
    // Here the library itself must open for the lookup to be reached, so the test relies on a
    // system that provides libm.so.6.
    EXPECT_EQ(zvl_module_load("libm.so.6", "no_such_entry_here", error, sizeof error), nullptr);
    EXPECT_NE(std::strstr(error, "no entry"), nullptr);
}

TEST(ZvlLoader, FixedCountCallsAreCheckedBeforeTheCall)
{
    // A null buffer of size 0 is accepted when the caller wants no message.
    zvlmodule* m = zvl_module_register(good_table, nullptr, 0);
    ASSERT_NE(m, nullptr);
    const zvlobj i = zvl_int_obj(5), r = flt_obj(2.5), s = cstr_obj(2, "hi"), a = arr_obj(2, nil_obj());
    const zvlobj good[] = {i, r, s, a};
    const zvlobj wrong_int[] = {r, r, s, a};     // a real where an integer goes
    const zvlobj wrong_real[] = {i, i, s, a};    // an integer where a real goes
    const zvlobj wrong_array[] = {i, r, s, s};
    calls = 0;
    // Only the count is wrong here: the three words passed match the first three types.
    EXPECT_EQ(zvl_call(m, "typed", 3, good), zbltin_bad_args);
    EXPECT_EQ(zvl_call(m, "typed", 4, wrong_int), zbltin_bad_args);
    EXPECT_EQ(zvl_call(m, "typed", 4, wrong_real), zbltin_bad_args);
    EXPECT_EQ(zvl_call(m, "typed", 4, wrong_array), zbltin_bad_args);
    EXPECT_EQ(zvl_call(m, "none", 1, good), zbltin_bad_args);
    EXPECT_EQ(zvl_call(m, "unknown", 0, nullptr), zbltin_bad_args);
    // The counter is still zero, so each refusal above happened without entering echo.
    EXPECT_EQ(calls, 0);

    EXPECT_EQ(zvl_call(m, "typed", 4, good), zvl_int_obj(4));
    EXPECT_EQ(calls, 1);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(seen[k], good[k]);
    EXPECT_EQ(seen[0], 11);   // the integer 5 arrives as the word 11
    // A variable count passes anything through, including no arguments.
    EXPECT_EQ(zvl_call(m, "any", 0, nullptr), zvl_int_obj(0));
    // The same leading words were refused by "typed", whose second slot wants a real.
    EXPECT_EQ(zvl_call(m, "any", 2, wrong_real), zvl_int_obj(2));
    // One fixed-count call and two variable-count calls got through.
    EXPECT_EQ(calls, 3);
    zvl_module_unload(m);
    zvl_runtime_end();
}

}  // namespace
