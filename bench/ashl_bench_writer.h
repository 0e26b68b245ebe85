// The field encodings the ASHL benchmarks write their drawings with.

#ifndef KVD_BENCH_ASHL_BENCH_WRITER_H
#define KVD_BENCH_ASHL_BENCH_WRITER_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

inline void put_long(std::string& s, int32_t v)
{
    if (v >= -64 && v <= 63) {
        s += static_cast<char>(v & 0xFF);
        return;
    }
    s += static_cast<char>(0x70);
    for (int i = 3; i >= 0; i--)
        s += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

inline void put_text(std::string& s, const char* t)
{
    put_long(s, static_cast<int32_t>(std::strlen(t)));
    s += t;
}

// A real of exponent field 896..1151 whose fraction fits 36 bits: 6 bytes.
inline void put_real6(std::string& s, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    uint64_t sign = bits >> 63, e = ((bits >> 52) & 0x7FF) - 896, frac = bits & ((1ull << 52) - 1);
    s += static_cast<char>((sign << 7) | (5 << 4) | (e >> 4));
    s += static_cast<char>(((e & 0x0F) << 4) | (frac >> 48));
    for (int i = 0; i < 4; i++)
        s += static_cast<char>((frac >> (40 - 8 * i)) & 0xFF);
}

inline void put_be32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// A drawing of classes "file" 10, "gobject" 3 and "line" 2, with one layer
// "Cut" when asked, no variables, and document "D" holding one model "M" of
// the given count of objects, which the caller appends (ashl_line_put) before
// closing the drawing with ashl_drawing_end.
inline std::string ashl_lines_drawing_head(int32_t lines, bool cut_layer)
{
    std::string s(64, '\0');
    put_be32(s, 0, 0x00ABCDE1);
    put_be32(s, 4, 7);
    const size_t classes = s.size();
    put_long(s, 3);
    put_text(s, "file");
    put_long(s, 10);
    put_text(s, "gobject");
    put_long(s, 3);
    put_text(s, "line");
    put_long(s, 2);
    if (cut_layer) {
        put_be32(s, 16, static_cast<uint32_t>(s.size()));
        put_long(s, 1);
        put_long(s, 4);
        s += "Cut";   // a name of 3 characters and its count byte
        put_long(s, 1);
        put_long(s, 1);
        put_long(s, 0);
        put_long(s, 0);
        put_long(s, 0);
        s += static_cast<char>(0);   // 0.0
    }
    const size_t vars = s.size();
    put_long(s, 0);
    put_long(s, 5);
    put_text(s, "$END");
    put_be32(s, 8, static_cast<uint32_t>(s.size()));
    put_be32(s, 12, static_cast<uint32_t>(classes));
    put_be32(s, 24, static_cast<uint32_t>(vars));
    put_long(s, 2);
    s += "D";
    for (int v : {1, 2, 3, 4})
        put_long(s, v);   // short params
    put_long(s, 0);       // text of length 0
    put_long(s, 0);       // no work planes
    put_long(s, 1);       // one model
    put_long(s, 2);
    s += "M";
    put_long(s, 0);
    put_long(s, 0);
    put_long(s, 0);
    put_long(s, lines);
    return s;
}

// One line object of style 1, width 2 and colour 3 on the layer, with an
// empty attribute block, its two points (x, y, z each) and no arrows; body is
// the caller's scratch text.
inline void ashl_line_put(std::string& s, std::string& body, int32_t layer, const double (&p)[6])
{
    body.clear();
    for (int32_t v : {1, 2, 3, 0})
        put_long(body, v);
    put_long(body, layer);
    for (int i = 0; i < 6; i++)
        put_long(body, 0);
    for (double v : p)
        put_real6(body, v);
    put_long(body, 0);   // no arrows
    put_long(body, 0);
    put_long(s, 2);
    put_long(s, static_cast<int32_t>(body.size()));
    s += body;
}

inline void ashl_drawing_end(std::string& s)
{
    put_long(s, 0);   // no sheets
}

// A drawing written to a file of its own under /tmp, removed when the
// holder goes; path stays empty when the file cannot be made.
struct bench_drawing_file {
    std::string path;
    size_t bytes = 0;

    void write(const std::string& s, const char* prefix)
    {
        std::string tmpl = std::string("/tmp/") + prefix + "_XXXXXX";
        const int fd = mkstemp(&tmpl[0]);
        if (fd < 0)
            return;
        FILE* f = fdopen(fd, "wb");
        std::fwrite(s.data(), 1, s.size(), f);
        std::fclose(f);
        path = tmpl;
        bytes = s.size();
    }
    ~bench_drawing_file()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
};

#endif
