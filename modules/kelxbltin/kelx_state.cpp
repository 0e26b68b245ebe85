// Module state of the Kelx builtins and the services they share.

#include "modules/kelxbltin/kelx_state.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/utf8fs/utf8fs.h"
#include "platform/win/codepage.h"

COleDispatchDriver* m_kelx = nullptr;
COleDispatchDriver m_kelxPlate;
COleDispatchDriver m_kelxLayout;
COleDispatchDriver* m_kelxImportTuning = nullptr;
FILE* kelx_record_file = nullptr;

const char* const KELX_NO_CONTROL = "Error: KEL-X Control not Initialized";
const char* const KELX_NO_PLATE = "Error: KEL-X Plate not Initialized";
const char* const KELX_NO_LAYOUT = "Error: KEL-X Layout not Initialized";
const char* const KELX_CREATE_FAILED = "Error: Unable to Create KEL-X Control-Create failed";

namespace {

// Gives up what the module holds when it is unloaded.
struct unload_guard {
    ~unload_guard() { kelx_state_release(); }
} guard;

// Cuts UTF-8 text to at most max bytes without splitting a character.
std::string utf8_cut(std::string s, size_t max)
{
    if (s.size() <= max)
        return s;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    s.resize(n);
    return s;
}

std::string vformat(const char* format, va_list ap)
{
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&out[0], out.size(), format, ap);
    out.resize(static_cast<size_t>(n));
    return out;
}

void log_write(FILE* file, const std::string& text)
{
    std::fprintf(file, "%s", text.c_str());
    std::fprintf(stdout, "%s", text.c_str());
}

}  // namespace

void kelx_state_release()
{
    delete m_kelx;
    m_kelx = nullptr;
    delete m_kelxImportTuning;
    m_kelxImportTuning = nullptr;
    m_kelxPlate.ReleaseDispatch();
    m_kelxLayout.ReleaseDispatch();
    if (kelx_record_file != nullptr)
        std::fclose(kelx_record_file);
    kelx_record_file = nullptr;
}

zvlobj kelx_array(int n)
{
    return arr_obj(n, nil_obj());
}

void kelx_put(zvlobj array, int i, zvlobj value)
{
    zvl_array_elements(array)[i] = value;
}

zvlobj kelx_text(const std::string& text)
{
    return cstr_obj(static_cast<int>(text.size()), text.c_str());
}

zvlobj kelx_pair(long status, const char* text)
{
    zvlobj r = kelx_array(2);
    kelx_put(r, 0, zvl_int_obj(status));
    if (text != nullptr)
        kelx_put(r, 1, kelx_text(text));
    return r;
}

bool kelx_text_u(zvlobj arg, char out[256])
{
    return UTF8ToLocalEncoding(zvl_string(arg), out, 256) >= 0;
}

std::string kelx_text_a(BSTR text)
{
    int len = static_cast<int>(SysStringLen(text));
    // The characters up to the first NUL: a pre-allocated string holds zeros after its text.
    int used = 0;
    while (used < len && text[used] != 0)
        ++used;
    if (used == 0)
        return std::string();
    std::string out(static_cast<size_t>(used), '\0');
    int n = WideCharToMultiByte(CP_ACP, 0, text, used, &out[0], used, nullptr, nullptr);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

std::string kelx_text_8(BSTR text)
{
    int len = static_cast<int>(SysStringLen(text));
    int used = 0;
    while (used < len && text[used] != 0)
        ++used;
    if (used == 0)
        return std::string();
    int need = WideCharToMultiByte(CP_UTF8, 0, text, used, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(need), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, used, &out[0], need, nullptr, nullptr);
    return utf8_cut(out, 255);
}

std::string kelx_text_l(BSTR text)
{
    std::string local = kelx_text_a(text);
    std::string out(local.size() * 3 + 1, '\0');
    int n = LocalEncodingToUTF8(local.c_str(), &out[0], static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return utf8_cut(out, 511);
}

BSTR kelx_prealloc()
{
    return SysAllocStringLen(nullptr, 256);
}

std::string kelx_control_error()
{
    BSTR text = kelx_prealloc();
    int16_t status = 0;
    m_kelx->InvokeHelper(31, DISPATCH_METHOD, VT_I2, &status, KELX_PARAMS(KELX_PBSTR), &text);
    std::string out = kelx_text_a(text);
    SysFreeString(text);
    return out;
}

std::string kelx_plate_error()
{
    BSTR text = kelx_prealloc();
    int16_t status = 0;
    m_kelxPlate.InvokeHelper(13, DISPATCH_METHOD, VT_I2, &status, KELX_PARAMS(KELX_PBSTR), &text);
    std::string out = kelx_text_a(text);
    SysFreeString(text);
    return out;
}

namespace {

std::string returned_error(COleDispatchDriver& driver, DISPID id)
{
    BSTR text = nullptr;
    driver.InvokeHelper(id, DISPATCH_METHOD, VT_BSTR, &text, nullptr);
    std::string out = kelx_text_a(text);
    SysFreeString(text);
    return out;
}

}  // namespace

std::string kelx_layout_error()
{
    return returned_error(m_kelxLayout, 9);
}

std::string kelx_tuning_error()
{
    return returned_error(*m_kelxImportTuning, 2);
}

void kelx_log_call(FILE* file, const char* format, ...)
{
    if (file == nullptr)
        return;
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(format, ap);
    va_end(ap);
    log_write(file, text);
}

void kelx_log_value(const char* format, ...)
{
    if (kelx_record_file == nullptr)
        return;
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(format, ap);
    va_end(ap);
    log_write(kelx_record_file, text);
}

void kelx_report_dispatch(const COleDispatchException& e)
{
    if (!e.m_strSource.empty())
        std::printf("%s - ", e.m_strSource.c_str());
    std::printf("%s", e.m_strDescription.empty() ? "unknown error" : e.m_strDescription.c_str());
    std::fflush(stdout);
}

void kelx_report_ole(int line, SCODE sc)
{
    std::printf("%s(%d): OLE Execption caught: SCODE = %x", ".\\kelxbltin", line, static_cast<unsigned>(sc));
    std::fflush(stdout);
}

std::string kelx_exception_text(const COleDispatchException& e)
{
    return e.m_strDescription.empty() ? std::string("unknown error") : e.m_strDescription;
}

// Rounds half up on both sides of zero: floor(x * 1000 + 0.5) / 1000. Taking
// x * 1000 + 0.5 and cutting it toward zero would round a negative value half
// up only at the tie: -0.0012 would come back as 0.0, more than half a
// thousandth off, while +0.0012 gives 0.001, and a whole -5.0 would come back
// as -4.999 (-4999.5 cut to -4999). Flooring keeps -0.0015 at -0.001 and every
// value above -0.0005 at 0.0 as the tie rule says, rounds -0.0012 to -0.001
// like its positive twin, and cannot overflow the 32-bit integer that a cut
// would go through for coordinates beyond 2,147,483.
double kelx_round3(double x)
{
    return std::floor(x * 1000.0 + 0.5) / 1000.0;
}
