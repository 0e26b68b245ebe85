// The ASHL field codec: integer and real encodings, strings and escapes,
// the format language, and a random oracle written by the test writer.

#include "kernel/readers/ashl_codec.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "kernel/readers/ashl_test_fixture.h"

namespace {

// The folder of the written drawings, removed when the program ends.
struct fixture_dir {
    std::string path;
    // Hands the error to a local code rather than throwing, because this destructor runs while the
    // program is ending.
    ~fixture_dir()
    {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};

} // namespace

// The first call creates the folder and runs the Python writer; later calls find dir.path set and
// just append the name. A failed setup is reported by EXPECT, which does not stop the calling
// test.
std::string ashl_fixture(const char* name)
{
    static fixture_dir dir;
    if (dir.path.empty()) {
        char tmpl[] = "/tmp/ashl_fixtures_XXXXXX";
        const char* made = mkdtemp(tmpl);
        EXPECT_NE(made, nullptr);
        // The placeholder path keeps dir.path non-empty, so a failed mkdtemp is not tried again by
        // the next call.
        dir.path = made ? made : "/nonexistent";
        std::string cmd = std::string("python3 ") + KVD_SOURCE_DIR + "/kernel/readers/testdata/ashl_writer.py " + dir.path;
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    return dir.path + "/" + name;
}

// Appends a lead byte 0x80 and the eight bytes of the double, highest byte first. 1.5, whose bits
// are 0x3FF8000000000000, becomes 80 3F F8 and six zero bytes.
void ashl_put_real9(std::vector<unsigned char>& out, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    out.push_back(0x80);
    // Shifting takes the bytes by value, so the order written does not depend on the byte order of
    // the host.
    for (int i = 7; i >= 0; i--)
        out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

namespace {

std::vector<unsigned char> read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The leads cover one, two, three and five byte integers at the edges of their ranges. In the last
// case 0x41 gives 0x100 as its high part, and the missing byte adds -1: 256 - 1 = 255.
TEST(AshlCodec, IntegersByLeadByte)
{
    struct {
        std::vector<unsigned char> bytes;
        int32_t value;
    } cases[] = {
        {{0x3F}, 63},
        {{0xC0}, -64},
        {{0x40, 0x40}, 64},
        {{0xBF, 0xC0}, -64},
        {{0x70, 0x12, 0x34, 0x56, 0x78}, 0x12345678},
        {{0x8F, 0xFF, 0xFF, 0xFF, 0xFE}, -2},
        {{0x5F, 0xFF, 0xFF}, 0xFFFFF},
        {{0xA0, 0x00, 0x00}, -(1 << 20)},
        // Past the end a lead reads -1 and a missing following byte adds -1.
        {{}, -1},
        {{0x41}, 255},
    };
    for (auto& c : cases) {
        ashl_pool_scope pool;
        ashl_bytes b(c.bytes);
        // Runs the stream past its end first, so that getlong meets a lead that is already
        // missing.
        if (c.bytes.empty())
            vtlGetByte(b.f);
        EXPECT_EQ(getlong(b.f), c.value) << "first byte " << (c.bytes.empty() ? -1 : c.bytes[0]);
    }
}

TEST(AshlCodec, RealsByLeadByte)
{
    std::vector<unsigned char> nine;
    ashl_put_real9(nine, 1.5);
    struct {
        std::vector<unsigned char> bytes;
        double value;
    } cases[] = {{{0x06}, 0.5}, {{0x18, 0x80}, 3.0}, {nine, 1.5}, {{0x0E}, -0.5}, {{0x09}, -1.0}};
    for (auto& c : cases) {
        ashl_pool_scope pool;
        ashl_bytes b(c.bytes);
        double d = 0;
        getreal(b.f, &d);
        // Exact comparison is right here: the expected values are small binary fractions that a
        // double holds without rounding.
        EXPECT_EQ(d, c.value);
    }
}

TEST(AshlCodec, RandomValuesDecodeBitForBit)
{
    std::vector<unsigned char> stream = read_all(ashl_fixture("codec_stream.bin"));
    std::vector<unsigned char> expected = read_all(ashl_fixture("codec_expected.bin"));
    // Both counts must be there before the two memcpy calls below read them.
    ASSERT_GT(expected.size(), 8u);
    uint32_t ints, reals;
    std::memcpy(&ints, expected.data(), 4);
    std::memcpy(&reals, expected.data() + 4, 4);
    // The layout is two 4-byte counts, then the integers, then the reals: 2 integers and 1 real
    // make 8 + 8 + 8 = 24 bytes. The check also keeps the reads in both loops inside the buffer.
    ASSERT_EQ(expected.size(), 8 + 4 * size_t(ints) + 8 * size_t(reals));
    ashl_pool_scope pool;
    ashl_bytes b(stream);
    for (uint32_t i = 0; i < ints; i++) {
        int32_t want;
        std::memcpy(&want, expected.data() + 8 + 4 * i, 4);
        ASSERT_EQ(getlong(b.f), want) << "integer " << i;
    }
    for (uint32_t i = 0; i < reals; i++) {
        // The reals are compared as bit patterns, since == would take 0.0 and -0.0 for equal and
        // reject a NaN that decoded correctly.
        uint64_t want, got;
        std::memcpy(&want, expected.data() + 8 + 4 * ints + 8 * i, 8);
        double d;
        getreal(b.f, &d);
        std::memcpy(&got, &d, 8);
        ASSERT_EQ(got, want) << "real " << i;
    }
    // The stream must be used up exactly; a value decoded with the wrong length would leave bytes
    // over.
    EXPECT_EQ(vtlGetByte(b.f), -1);
}

TEST(AshlCodec, RepeatCountsFillConsecutiveTargets)
{
    // The format takes 1 + 2 + 3 + 3 + 3 = 12 reals. The thirteenth is there to show that the
    // repeat counts stop in time.
    std::vector<unsigned char> bytes;
    for (int i = 1; i <= 13; i++)
        ashl_put_real9(bytes, i);
    ashl_pool_scope pool;
    ashl_bytes b(bytes);
    double scale = 0, center[2], axisB[3], axisA[3], axisC[3];
    ASSERT_EQ(vtlFormat(b.f, "x 2d 3d 3d 3d", &scale, center, axisB, axisA, axisC), 0);
    EXPECT_EQ(scale, 1);
    EXPECT_EQ(center[1], 3);
    EXPECT_EQ(axisB[0], 4);
    EXPECT_EQ(axisA[2], 9);
    EXPECT_EQ(axisC[2], 12);
    double next = 0;
    vtlFormat(b.f, "d", &next);
    EXPECT_EQ(next, 13);
}

TEST(AshlCodec, AllocatedStringsAndEscapes)
{
    ashl_pool_scope pool;
    // S of length 0 and 1, T of length -3, then a T with three escapes.
    ashl_bytes b({0x00, 0x01, 0xFD, 0x06, 0xFF, 0x02, 0xFF, 0x06, 0xFF, 0x00});
    // Starts out non-null to show that a length of 0 stores null over the old pointer, whereas a
    // length of 1 gives an empty string.
    char* s0 = vtlPoolStrdup("old");
    char* s1 = nullptr;
    char* t0 = nullptr;
    char* t1 = nullptr;
    ASSERT_EQ(vtlFormat(b.f, "SSTT", &s0, &s1, &t0, &t1), 0);
    EXPECT_EQ(s0, nullptr);
    ASSERT_NE(s1, nullptr);
    EXPECT_STREQ(s1, "");
    ASSERT_NE(t0, nullptr);
    EXPECT_STREQ(t0, "");
    // The six stored bytes are three escape pairs and give three characters. G is no hex digit, so
    // it ends the \xB0 escape in this literal.
    EXPECT_STREQ(t1, "\xB0G\xA5");
}

TEST(AshlCodec, CountedStringBeyondCapacity)
{
    // The low bits of 0x41 count 256s and 0x2C is 44, so the length is 256 + 44.
    std::vector<unsigned char> bytes = {0x41, 0x2C};   // 300
    bytes.insert(bytes.end(), 300, 'a');
    bytes.push_back(0x05);
    ashl_pool_scope pool;
    ashl_bytes b(bytes);
    // Larger than the capacity passed in and filled with a marker, so that a write past the 256th
    // character would show.
    std::vector<char> buf(300, '#');
    uint16_t cap = 256;
    ASSERT_EQ(vtlFormat(b.f, "C", &cap, buf.data()), 0);
    EXPECT_EQ(cap, 256);
    EXPECT_EQ(std::string(buf.data(), 256), std::string(256, 'a'));
    EXPECT_EQ(buf[256], '#');   // full: no terminator
    // The 44 characters that did not fit must be consumed as well, or this would read an 'a' in
    // place of the 5.
    EXPECT_EQ(getlong(b.f), 5);
}

TEST(AshlCodec, MaskFlagsSetAndClearTheirBits)
{
    ashl_pool_scope pool;
    ashl_bytes b({0x01, 0x00, 0x00, 0x07});
    // 0x82 has bits 7 and 1 set. The stored 1 keeps bit 1 set, the stored 0 clears the absent bit
    // 0 at most when asked for it.
    uint8_t flags = 0x82;
    ASSERT_EQ(vtlFormat(b.f, ".b .b", 1, &flags, 2, &flags), 0);
    // The first field sets mask 1, giving 0x83; the second is zero and clears mask 2, giving 0x81.
    // Bit 7 is in neither mask and stays.
    EXPECT_EQ(flags, 0x81);
    int16_t wide = 0x0F;
    int32_t word = 0;
    vtlFormat(b.f, ".s .i", 4, &wide, 0x100, &word);
    EXPECT_EQ(wide, 0x0B);
    // The stored value is 7, yet the result is the mask itself: a non-zero value just switches the
    // masked bit on.
    EXPECT_EQ(word, 0x100);
}

TEST(AshlCodec, LegacyRealsShiftTheExponent)
{
    EXPECT_EQ(vtlLegacyReal(1e-300), 0.0);
    uint64_t bits;
    double d = vtlLegacyReal(1.0);
    std::memcpy(&bits, &d, 8);
    // 1.0 has the exponent field 0x3FF and the result has 0x3F0, which is 15 lower, so the value
    // is 2^-15.
    EXPECT_EQ(bits, 0x3F00000000000000ull);
}

} // namespace

namespace {

TEST(AshlCodec, SinglePrecisionFieldsRoundBeyondTheirRange)
{
    std::vector<unsigned char> bytes;
    for (double d : {1e300, -1e300, 3.4028235e38, 0.1})
        ashl_put_real9(bytes, d);
    ashl_pool_scope pool;
    ashl_bytes b(bytes);
    float v[4];
    ASSERT_EQ(vtlFormat(b.f, "4f", v), 0);
    EXPECT_EQ(v[0], HUGE_VALF);
    EXPECT_EQ(v[1], -HUGE_VALF);
    // The double 3.4028235e38 lies slightly above FLT_MAX but less than half a step away, so it
    // rounds back to FLT_MAX instead of infinity.
    EXPECT_EQ(v[2], FLT_MAX);
    EXPECT_EQ(v[3], 0.1f);
}

} // namespace
