// Exporter output channel: the shared output state, its error letters and
// message code, the line writers, the appending of outside text files and
// the text and geometry helpers of the exporters.

#include "kernel/exchange/export_out.h"

#include <cmath>
#include <cstdio>
#include <array>
#include <cstring>
#include <ctime>

#include "kernel/files/save.h"
#include "kernel/readers/record_lines.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

// Zero-initialised, so worst and threshold are both 0 and out_writable stays false until
// out_state_reset has run. The functions below share this one state: the line writers test its
// error record, the text helpers work in its buffers, and opening and closing use its channel and
// names.
zexportout zexport = {};

namespace {
out_clock_fn out_clock = nullptr;
}

namespace {

// Used both for cross products, which scale with the lengths of the vectors, and for plain
// coordinate differences.
constexpr float MEET_TOL = 0.005f;

// Zero when the vectors are parallel; out_lines_meet uses it as the divisor and as the test for
// collinear lines.
float cross(const zcoord_tag& u, const zcoord_tag& v)
{
    return u.x * v.y - u.y * v.x;
}

zcoord_tag sub(const zcoord_tag& a, const zcoord_tag& b)
{
    return zcoord_tag{a.x - b.x, a.y - b.y};
}

// Writes the composed scratch line, or "UITBUF" when it did not fit.
void scratch_write(int n)
{
    // n is the result of snprintf, the length the whole line needed. 255 characters still fit
    // beside the NUL; from 256 on the line was cut, so it is dropped whole instead of being
    // written short.
    if (n < 0 || n >= OUT_SCRATCH_LEN) {
        msgcode_set("UITBUF");
        return;
    }
    out_line_raw(zexport.scratch);
}

// The lines of the channel gather here and go to the I/O library in large
// blocks: the same bytes in far fewer calls. Flushed before a file is
// appended and before the channel closes.
constexpr size_t OUT_BLOCK = 1 << 16;
std::array<char, OUT_BLOCK> out_block;
size_t out_block_fill = 0;

// The fill goes back to zero even without a channel, so bytes gathered for nothing are discarded
// and cannot reach a later output.
void out_block_flush()
{
    if (out_block_fill > 0 && zexport.channel != nullptr)
        iowritebuf(zexport.channel, out_block.data(), static_cast<int32_t>(out_block_fill));
    out_block_fill = 0;
}

void out_block_put(const char* bytes, size_t n)
{
    // Flushing first keeps the order of the bytes. With 65530 bytes gathered, a piece of 10 does
    // not fit in 65536, so the block goes out and the piece starts at 0.
    if (out_block_fill + n > OUT_BLOCK)
        out_block_flush();
    // A piece larger than the block goes straight to the channel; the flush above has already sent
    // everything before it.
    if (n > OUT_BLOCK) {
        if (zexport.channel != nullptr)
            iowritebuf(zexport.channel, bytes, static_cast<int32_t>(n));
        return;
    }
    std::memcpy(out_block.data() + out_block_fill, bytes, n);
    out_block_fill += n;
}

} // namespace

void out_state_reset(uint8_t mask, char code_letter, char threshold)
{
    // The channel pointer is carried over the memset, since an open channel would otherwise be
    // lost without being closed or released.
    iostat* keep = zexport.channel;
    std::memset(&zexport, 0, sizeof zexport);
    zexport.channel = keep;
    zexport.mask = mask;
    zexport.code_letter = code_letter;
    zexport.threshold = threshold;
    // Empty slots must hold the marker, not zero: out_error_note replaces larger values, so a
    // letter would never enter a zeroed slot.
    for (int32_t& c : zexport.errors)
        c = out_error_none;
    zexport.worst = out_error_none;
    std::memset(zexport.status, ' ', 6);
    zexport.scale = 1.0f;
    zexport.degrees = OUT_DEGREES;
    record_decode_reset();
}

// The letter is carried from the first slot on: a slot holding a larger
// letter takes it and the larger one is carried on; the walk stops at a slot
// that already holds the carried letter, so nothing is added twice.
void out_error_note(int32_t letter, const char* /*text*/)
{
    // With A B C D F stored, adding E puts E in the last slot and leaves F carried past the end,
    // where it is dropped.
    int32_t carry = letter;
    for (int32_t& slot : zexport.errors) {
        if (slot == carry)
            break;
        if (slot > carry) {
            int32_t larger = slot;
            slot = carry;
            carry = larger;
        }
    }
    if (letter < zexport.worst)
        zexport.worst = letter;
}

void out_message_code(char* code6)
{
    if (zexport.worst == out_error_none) {
        std::memset(code6, ' ', 6);
        return;
    }
    code6[0] = zexport.code_letter;
    // With code letter U and the letters B and E recorded, the result is "UBE---".
    for (int i = 0; i < out_error_slots; ++i)
        code6[i + 1] = zexport.errors[i] == out_error_none ? '-' : static_cast<char>(zexport.errors[i]);
}

bool out_writable()
{
    // Smaller letters are more severe. With threshold C, a recorded C stops the output while a D
    // leaves it running.
    return zexport.worst > zexport.threshold && zexport.end_of_input == 0;
}

void out_line(const char* text)
{
    if (!out_writable())
        return;
    out_block_put(text, std::strlen(text));
    out_block_put("\n", 1);
}

void out_line_raw(const char* text)
{
    out_line(text);
}

void out_line_with_ints(const char* text, int a, int b, int c, int d)
{
    if (out_writable())
        scratch_write(std::snprintf(zexport.scratch, sizeof zexport.scratch, "%s %d %d %d %d", text, a, b, c, d));
}

void out_line_with_text(const char* text, const char* more)
{
    if (out_writable())
        scratch_write(std::snprintf(zexport.scratch, sizeof zexport.scratch, "%s %s", text, more));
}

void out_line_with_time(const char* text)
{
    if (!out_writable())
        return;
    std::time_t now = out_clock != nullptr ? out_clock() : std::time(nullptr);
    char stamp[32] = {0};
    const char* c = std::ctime(&now);
    // ctime ends its 24 characters with a newline, which the precision cuts off because out_line
    // adds its own. If ctime gives null the stamp stays empty.
    if (c != nullptr)
        std::snprintf(stamp, sizeof stamp, "%.24s", c);
    scratch_write(std::snprintf(zexport.scratch, sizeof zexport.scratch, "%s %s", text, stamp));
}

void out_clock_set(out_clock_fn clock)
{
    out_clock = clock;
}

void out_channel_open(const char* name, const char* comment, const iofnptrs* fns, char* status6)
{
    std::memcpy(status6, "      ", 6);
    // An empty temp_name tells out_channel_close that there is no file to rename or remove, which
    // is the case for a channel with caller functions.
    zexport.temp_name[0] = '\0';
    zexport.name[0] = '\0';
    if (zexport.channel == nullptr)
        newiostat(&zexport.channel);
    if (zexport.channel == nullptr) {
        out_error_note('A', "no channel record");
        std::memcpy(status6, "UIFWRT", 6);
        return;
    }
    if (fns != nullptr) {
        setiofnptrs(zexport.channel, fns, 1, status6);
    } else {
        char target[io_path_max];
        char code[7] = "      ";
        // The target is resolved first so that the temporary file can be created beside it. The
        // device is then set to the temporary name, and the target is left untouched until
        // closing.
        if (name == nullptr || !filesavetarget(name, target, code) || !save_temp_create(target, zexport.temp_name))
            std::memcpy(status6, "UIFWRT", 6);
        else
            setiodevicec(zexport.temp_name, 1, zexport.channel, status6);
        if (status6[0] == ' ')
            std::snprintf(zexport.name, sizeof zexport.name, "%s", target);
    }
    if (status6[0] == ' ' && comment != nullptr && comment[0] != '\0')
        iosetcomment(zexport.channel, comment);
    if (status6[0] == ' ')
        openioc(0, 1, 1, 0, zexport.channel, status6);
    // Drops bytes left in the block from an earlier output, so that they do not appear at the
    // start of this one.
    out_block_fill = 0;
    if (status6[0] != ' ') {
        out_error_note('E', "cannot open the output");
        if (zexport.temp_name[0] != '\0')
            pasunlink(zexport.temp_name);
        zexport.temp_name[0] = '\0';
        zexport.name[0] = '\0';
        deliostat(&zexport.channel);
        return;
    }
    if (fns != nullptr)
        std::snprintf(zexport.name, sizeof zexport.name, "%s", name != nullptr ? name : "");
}

void out_channel_close(bool keep)
{
    if (zexport.channel == nullptr)
        return;
    // Must come before closeio, because the last lines may still be only in the block.
    out_block_flush();
    char status[7] = "      ";
    closeio(zexport.channel, status);
    if (status[0] != ' ')
        out_error_note('C', "close failed");
    deliostat(&zexport.channel);
    if (zexport.temp_name[0] == '\0')
        return;
    char code[7] = "      ";
    // Evaluated after the close, so a C noted just above also prevents the rename when the
    // threshold is C or higher.
    bool clean = keep && zexport.worst > zexport.threshold;
    if (clean) {
        renamefile(zexport.temp_name, zexport.name, code);
        if (code[0] != ' ')
            out_error_note('C', "rename failed");
    }
    // Reached after a failed rename too, so the temporary file does not stay behind.
    if (!clean || code[0] != ' ')
        pasunlink(zexport.temp_name);
    zexport.temp_name[0] = '\0';
}

void out_append_file(const char* name)
{
    // The file's bytes go to the channel directly, past the block, so the lines gathered earlier
    // have to be written first.
    out_block_flush();
    iostat* in = nullptr;
    newiostat(&in);
    if (in == nullptr) {
        out_error_note('A', "no channel record");
        return;
    }
    char status[7] = "      ";
    setiodevice(name, 1, in, status);
    if (status[0] == ' ')
        openio(1, 0, 0, 0, in, status);
    if (status[0] != ' ') {
        out_error_note('B', "cannot open the file to append");
        deliostat(&in);
        return;
    }
    char buf[4096];
    while (zexport.worst > zexport.threshold && zexport.end_of_input == 0) {
        int32_t n = ioreadbuf(in, buf, static_cast<int32_t>(sizeof buf));
        if (iostatus_(in) != 0 && iostatus_(in) != 3) {
            out_error_note('C', "read failed");
            break;
        }
        if (n <= 0) {
            // Ends the loop and is cleared again after it; if it stayed set, out_writable would
            // refuse every later line.
            zexport.end_of_input = 1;
            break;
        }
        // NUL bytes are left out; everything else goes as it is.
        int32_t start = 0;
        // Runs one step past the data so that the last stretch is written as well; i == n is
        // tested first, so buf[n] is not read. The bytes A B NUL C go out as "AB" and then "C".
        for (int32_t i = 0; i <= n; ++i) {
            if (i == n || buf[i] == '\0') {
                if (i > start)
                    iowritebuf(zexport.channel, buf + start, i - start);
                start = i + 1;
            }
        }
        if (zexport.channel == nullptr || iostatus_(zexport.channel) != 0) {
            out_error_note('C', "write failed");
            break;
        }
    }
    zexport.end_of_input = 0;
    std::memcpy(status, "      ", 6);
    closeio(in, status);
    // The letter just above the threshold records the failure without stopping the output.
    if (status[0] != ' ')
        out_error_note(zexport.threshold + 1, "close failed");
    deliostat(&in);
}

int out_text_masked(char* dest, const char* text, int n)
{
    // Leaves room for the NUL written at text[n]. With "AB" and n = 5, dest receives "AB" and
    // three blanks, and the result is 2.
    if (n > OUT_TEXT_LEN - 1)
        n = OUT_TEXT_LEN - 1;
    if (n < 0)
        n = 0;
    int i = 0;
    for (; i < n; ++i) {
        char c = static_cast<char>(static_cast<uint8_t>(text[i]) & zexport.mask);
        if (c == '\0')
            break;
        zexport.text[i] = c;
    }
    for (; i < n; ++i)
        zexport.text[i] = ' ';
    zexport.text[n] = '\0';
    std::memcpy(dest, zexport.text, static_cast<size_t>(n));
    int len = n;
    while (len > 0 && zexport.text[len - 1] == ' ')
        --len;
    return len;
}

// The result points into the same shared buffer that out_text_masked fills, so the next call of
// either one overwrites it.
char* out_text_trimmed(const char* text, int n)
{
    if (n > OUT_TEXT_LEN - 2)
        n = OUT_TEXT_LEN - 2;
    if (n < 0)
        n = 0;
    int len = 0;
    while (len < n && text[len] != '\0') {
        zexport.text[len] = text[len];
        ++len;
    }
    while (len > 0 && zexport.text[len - 1] == ' ')
        --len;
    zexport.text[len] = '\0';
    return zexport.text;
}

const char* out_text_find(const char* text, const char* find)
{
    if (find == nullptr || find[0] == '\0')
        return nullptr;
    return std::strstr(text, find);
}

// The result is built in zexport.replace and copied back at the end, so a longer replacement does
// not overwrite text still to be read. Inserted characters are not searched again. At the limit
// the result is cut, possibly inside a replacement.
void out_text_replace(char* text, int cap, const char* find, const char* replacement, bool all)
{
    if (find == nullptr || find[0] == '\0' || cap <= 0)
        return;
    int limit = OUT_REPLACE_LEN - 1;
    if (limit > cap - 1)
        limit = cap - 1;
    size_t flen = std::strlen(find);
    size_t rlen = std::strlen(replacement);
    int n = 0;
    const char* p = text;
    bool done = false;
    while (*p != '\0' && n < limit) {
        if (!done && std::strncmp(p, find, flen) == 0) {
            for (size_t k = 0; k < rlen && n < limit; ++k)
                zexport.replace[n++] = replacement[k];
            p += flen;
            done = !all;
            continue;
        }
        zexport.replace[n++] = *p++;
    }
    std::memcpy(text, zexport.replace, static_cast<size_t>(n));
    text[n] = '\0';
}

void out_point_along(const zcoord_tag& point, const zcoord_tag& vector, float factor, zcoord_tag* out)
{
    out->x = point.x + factor * vector.x;
    out->y = point.y + factor * vector.y;
}

// Solves p1 + t * u on the line p3-p4 with t = cross(p3 - p1, v) / cross(u, v). For (0,0)-(2,0)
// and (1,1)-(1,3), d is 4 and t is 2 / 4, which gives (1,0). The lines count as endless, so t may
// lie outside 0 to 1.
void out_lines_meet(const zcoord_tag& p1, const zcoord_tag& p2, const zcoord_tag& p3, const zcoord_tag& p4,
                    zcoord_tag* out1, zcoord_tag* out2)
{
    zcoord_tag u = sub(p2, p1);
    zcoord_tag v = sub(p4, p3);
    float d = cross(u, v);
    if (std::fabs(d) >= MEET_TOL) {
        float t = cross(sub(p3, p1), v) / d;
        out_point_along(p1, u, t, out1);
        *out2 = *out1;
        return;
    }
    // Parallel lines: p3 lies off the line p1-p2, so there is no common point and each line keeps
    // its own end.
    if (std::fabs(cross(sub(p3, p1), u)) >= MEET_TOL) {
        *out1 = p2;
        *out2 = p3;
        return;
    }
    // Collinear: measure along y when p3 lies straight above or below p1.
    bool along_y = std::fabs(p3.x - p1.x) < MEET_TOL;
    float axis = along_y ? u.y : u.x;
    // Guards the divisions below; reached, for example, when p1 and p2 coincide.
    if (std::fabs(axis) < MEET_TOL) {
        *out1 = p3;
        *out2 = p3;
        return;
    }
    // t4 and t3 are the positions of p4 and p3 along p1-p2, with p1 at 0 and p2 at 1. The point
    // lies halfway between p2 and p4, or p3 when p4 is not before p2. For x values 0, 10, 12 and
    // 20, t4 is 2 and t3 is 1.2, so the factor is 1.1 and x is 11.
    float t4 = along_y ? (p4.y - p1.y) / axis : (p4.x - p1.x) / axis;
    float t3 = along_y ? (p3.y - p1.y) / axis : (p3.x - p1.x) / axis;
    float w = t4 < 1.0f ? t4 : t3;
    out_point_along(p1, u, (w + 1.0f) / 2.0f, out1);
    *out2 = *out1;
}

// Reads the system clock directly, so a clock set with out_clock_set has no effect here. If
// localtime fails, the zeroed fields give "01/00/1900-00:00:00".
void out_date_time(zdatetime* out)
{
    std::time_t now = std::time(nullptr);
    std::tm t{};
    if (const std::tm* local = std::localtime(&now))
        t = *local;
    int year = t.tm_year + 1900;
    char buf[32];
    // The remainders hold each field to two digits, so the text keeps the 19 characters copied
    // below, without a NUL.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%s%02d-%02d:%02d:%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100,
                  year < 2000 ? "19" : "20", year % 100, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
    out->length = 19;
    std::memcpy(out->text, buf, 19);
}
