// Test fixture of the DXF reader: drawings written as group pairs in memory
// and read through caller-given reading functions (which can seek), with the
// designs, attribute and font lists of one read freed afterwards.

#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/import_skips.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"
#include "kernel/readers/dxf_read.h"
#include "kernel/runtime/kernel_startup.h"
#include "platform/tessoranio/tessoranio.h"

namespace dxftest {

// Bytes read through the function-pointer channel of the I/O library.
struct source {
    std::string text;
    size_t at = 0;
};

inline int32_t src_read(void* user, char* buf, int32_t cap)
{
    source* s = static_cast<source*>(user);
    size_t n = s->text.size() - s->at;
    if (n > static_cast<size_t>(cap))
        n = static_cast<size_t>(cap);
    std::memcpy(buf, s->text.data() + s->at, n);
    s->at += n;
    return static_cast<int32_t>(n);
}

inline int32_t src_seek(void* user, int64_t pos)
{
    source* s = static_cast<source*>(user);
    if (pos < 0 || static_cast<size_t>(pos) > s->text.size())
        return -1;
    s->at = static_cast<size_t>(pos);
    return 0;
}

inline int64_t src_tell(void* user)
{
    return static_cast<int64_t>(static_cast<source*>(user)->at);
}

// A drawing built pair by pair.
struct drawing {
    std::string text;
    drawing& p(int code, const std::string& value)
    {
        text += std::to_string(code) + "\n" + value + "\n";
        return *this;
    }
    drawing& p(int code, double value)
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.9g", value);
        if (std::strchr(buf, '.') == nullptr && std::strchr(buf, 'e') == nullptr)
            std::strcat(buf, ".0");
        return p(code, std::string(buf));
    }
    drawing& i(int code, int value) { return p(code, std::to_string(value)); }
    drawing& section(const char* name) { return p(0, "SECTION").p(2, name); }
    drawing& endsec() { return p(0, "ENDSEC"); }
    drawing& eof() { return p(0, "EOF"); }
    drawing& line(double x0, double y0, double x1, double y1, const char* layer = "0")
    {
        return p(0, "LINE").p(8, layer).p(10, x0).p(20, y0).p(30, 0.0).p(11, x1).p(21, y1).p(31, 0.0);
    }
    drawing& block(const char* name, double bx = 0.0, double by = 0.0)
    {
        return p(0, "BLOCK").p(8, "0").p(2, name).i(70, 0).p(10, bx).p(20, by).p(30, 0.0);
    }
    drawing& endblk() { return p(0, "ENDBLK").p(8, "0"); }
    drawing& insert(const char* name, double x, double y, double sx = 1, double sy = 1, double rot = 0)
    {
        return p(0, "INSERT").p(8, "0").p(2, name).p(10, x).p(20, y).p(30, 0.0).p(41, sx).p(42, sy).p(50, rot);
    }
    // The drawing wrapped as ENTITIES only.
    static std::string entities(const drawing& body)
    {
        drawing d;
        d.section("ENTITIES");
        d.text += body.text;
        d.endsec().eof();
        return d.text;
    }
};

// The outcome of one read; frees everything it holds.
struct result {
    std::vector<zdxfdesign> designs = std::vector<zdxfdesign>(DXF_DESIGNS);
    int32_t count = 0;
    zitem* layers = nullptr;
    zitem* attrs = nullptr;
    zitem* fonts = nullptr;
    char code[7] = "      ";
    float unit = -7.0f;

    result() { std::memset(designs.data(), 0, sizeof(zdxfdesign) * designs.size()); }
    ~result()
    {
        for (zdxfdesign& d : designs)
            itemlist_free(&d.items);
        itemlist_free(&attrs);
        itemlist_free(&fonts);
    }
    result(const result&) = delete;
    result& operator=(const result&) = delete;

    std::string code6() const { return std::string(code, 6); }
    zitem* main() const { return designs[0].items; }
    // The items of a design with the given kind, in order.
    std::vector<zitem*> of_kind(int design, zitemtype kind) const
    {
        std::vector<zitem*> out;
        for (zitem* it = designs[static_cast<size_t>(design)].items; it != nullptr; it = it->link)
            if (it->kind == kind)
                out.push_back(it);
        return out;
    }
};

inline std::string text_of(const zitem* it)
{
    char buf[4096];
    int16_t len = 0;
    textblk_get_max(item_as_text(it)->text, buf, sizeof buf, &len);
    return std::string(buf, static_cast<size_t>(len));
}

inline std::vector<std::string> texts(const zitem* list)
{
    std::vector<std::string> out;
    for (const zitem* it = list; it != nullptr; it = it->link)
        out.push_back(text_of(it));
    return out;
}

inline std::string section_name(const zitem* it)
{
    std::string n(item_as_section(it)->name, section_name_len);
    while (!n.empty() && n.back() == ' ')
        n.pop_back();
    return n;
}

// Reads text as a DXF file named "drawing.dxf"; without tell the reader
// cannot remember positions and finds its blocks again from the start.
inline void read(const std::string& text, result* r, const char* tuning = "", bool tell = true)
{
    source s{text, 0};
    iofnptrs fns{&s, src_read, src_seek, tell ? src_tell : nullptr};
    dxf_read("drawing.dxf", &fns, tuning, r->designs.data(), &r->count, &r->layers, &r->attrs, &r->fonts, r->code,
             &r->unit);
}

class DxfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel_start_once();
        msgcode_clear();
        zstate->interrupt = 0;
        dxfrs.hide_off = 0;
        dxf_state_reset();
        import_skips_reset(&import_skips);
    }
};

} // namespace dxftest
