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
