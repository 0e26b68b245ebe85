// The dispatch driver: creation through the registry, typed calls turned into
// variants (and back for by-reference parameters and the return value), the
// exceptions of a failed call, and the log of every call.

#include "platform/kelx/dispatch.h"

#include "platform/kelx/kelx_control.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace {

// The map is built at the first call and is not destroyed at exit, so registration works from
// static initialisers and lookups work from static destructors. The log below has the same
// lifetime.
std::map<std::string, kelx_factory>& registry()
{
    static std::map<std::string, kelx_factory>* r = new std::map<std::string, kelx_factory>();
    return *r;
}

std::vector<kelx_call>& call_log()
{
    static std::vector<kelx_call>* log = new std::vector<kelx_call>();
    return *log;
}

bool log_on = true;

std::string utf8_of_bstr(BSTR s)
{
    char* t = nullptr;
    bstr_to_utf8(s, &t);
    // The copy ends at the first NUL, so a preallocated string filled with zeros comes out as an
    // empty text whatever its length.
    std::string out = t != nullptr ? t : "";
    std::free(t);
    return out;
}

std::string utf8_of_acp(const char* s)
{
    BSTR w = nullptr;
    // Two passes: this one counts the wide characters, the next one fills a string of that size.
    // The length passed leaves out the terminator, which SysAllocStringLen adds by itself.
    int n = MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(std::strlen(s)), nullptr, 0);
    w = SysAllocStringLen(nullptr, static_cast<unsigned int>(n));
    if (w == nullptr)
        return std::string();
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, s, static_cast<int>(std::strlen(s)), w, n);
    std::string out = utf8_of_bstr(w);
    SysFreeString(w);
    return out;
}

BSTR bstr_of_acp(const char* s)
{
    // Null becomes an empty string here, so a null narrow argument reaches the method as an empty
    // text.
    if (s == nullptr)
        s = "";
    int len = static_cast<int>(std::strlen(s));
    int n = len == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, s, len, nullptr, 0);
    BSTR w = SysAllocStringLen(nullptr, static_cast<unsigned int>(n));
    if (w != nullptr && n > 0)
        MultiByteToWideChar(CP_ACP, 0, s, len, w, n);
    return w;
}

// Storage for the by-reference parameters whose variant type differs from
// the caller's type (BOOL against VARIANT_BOOL).
struct byref_slot {
    int16_t vbool = 0;
    // Null marks a parameter that is not a by-reference BOOL; the copy-back after the call skips
    // it.
    BOOL* target = nullptr;
};

// Goes through double, which holds each int32_t exactly. A VT_EMPTY result, as a method without a
// return value leaves it, clears ok.
double number_of(const VARIANT& v, bool* ok)
{
    *ok = true;
    switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_BOOL: return v.boolVal != 0 ? 1 : 0;
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    default: *ok = false; return 0;
    }
}

}  // namespace

kelx_dispatch::~kelx_dispatch() = default;

unsigned long kelx_dispatch::AddRef()
{
    return ++refs_;
}

unsigned long kelx_dispatch::Release()
{
    // The new count is kept in a local because refs_ no longer exists after the delete.
    unsigned long n = --refs_;
    if (n == 0)
        delete this;
    return n;
}

// CreateDispatch registers the built-in identifiers when it first runs, so an entry made for one
// of them before that is replaced, while one made afterwards stays.
void kelx_register(const char* progid, kelx_factory factory)
{
    registry()[progid] = factory;
}

HRESULT CoInitialize(void*)
{
    return S_OK;
}

COleDispatchDriver::~COleDispatchDriver()
{
    ReleaseDispatch();
}

BOOL COleDispatchDriver::CreateDispatch(const char* progid, COleException* error)
{
    // The held object goes before the lookup, so a failed creation leaves the driver empty and
    // does not bring the former object back.
    ReleaseDispatch();
    // The control's objects are registered at the first creation.
    static const bool registered = (kelx_control_register(), true);
    (void)registered;
    // A null identifier is handled like an unknown one and ends in CO_E_CLASSSTRING.
    auto it = progid != nullptr ? registry().find(progid) : registry().end();
    HRESULT hr = CO_E_CLASSSTRING;
    kelx_dispatch* object = nullptr;
    if (it != registry().end())
        hr = it->second(&object);
    // A factory that answers S_OK without delivering an object also counts as a failure, reported
    // as E_FAIL. An object delivered along with a failing status is released first.
    if (hr != S_OK || object == nullptr) {
        if (object != nullptr)
            object->Release();
        if (error != nullptr)
            error->m_sc = hr != S_OK ? hr : E_FAIL;
        return 0;
    }
    // The factory's single reference moves into the driver, so no AddRef is needed.
    AttachDispatch(object, 1);
    return 1;
}

void COleDispatchDriver::AttachDispatch(kelx_dispatch* object, BOOL autoRelease)
{
    // The old reference is dropped before the new pointer is stored. Attaching the object already
    // held therefore needs a second reference, or this line may delete it.
    ReleaseDispatch();
    m_lpDispatch = object;
    m_bAutoRelease = autoRelease;
}

kelx_dispatch* COleDispatchDriver::DetachDispatch()
{
    // The count does not change: the reference now belongs to whoever receives the pointer, and a
    // later ReleaseDispatch finds null and does nothing.
    kelx_dispatch* object = m_lpDispatch;
    m_lpDispatch = nullptr;
    return object;
}

void COleDispatchDriver::ReleaseDispatch()
{
    // With m_bAutoRelease at 0 the pointer is merely forgotten. Setting it to null in both cases
    // makes a repeated release harmless, which CreateDispatch, AttachDispatch and the destructor
    // rely on.
    if (m_lpDispatch != nullptr && m_bAutoRelease)
        m_lpDispatch->Release();
    m_lpDispatch = nullptr;
}

// Works in four steps: turn the arguments into variants, log them, call Invoke, then convert the
// result. By-reference values are logged as they were passed in, before the method can change
// them.
void COleDispatchDriver::InvokeHelper(DISPID id, uint16_t flags, VARTYPE vtRet, void* pvRet,
                                      const unsigned char* paramTypes, ...)
{
    kelx_call call;
    call.object = m_lpDispatch != nullptr ? m_lpDispatch->name() : "";
    call.id = id;
    call.flags = flags;
    call.ret = vtRet;

    // A null list and an empty one both mean no arguments.
    size_t count = paramTypes != nullptr ? std::strlen(reinterpret_cast<const char*>(paramTypes)) : 0;
    std::vector<VARIANT> params(count);
    // Sized once and not resized later: a by-reference BOOL variant points into this vector, and
    // growing it would leave that pointer dangling.
    std::vector<byref_slot> slots(count);
    std::vector<BSTR> owned;   // texts made here from narrow ones
    va_list ap;
    va_start(ap, paramTypes);
    for (size_t i = 0; i < count; ++i) {
        // Example: code 0x43 is VT_MFCBYREF (0x40) plus VT_I4 (3), so the next argument is read as
        // an int32_t pointer.
        unsigned char code = paramTypes[i];
        bool byref = (code & VT_MFCBYREF) != 0;
        VARTYPE vt = static_cast<VARTYPE>(code & ~VT_MFCBYREF);
        VARIANT& v = params[i];
        VariantInit(&v);
        kelx_logged_value lv;
        lv.vt = code;
        if (!byref) {
            switch (vt) {
            // Variadic arguments arrive promoted, short as int and float as double, so they must
            // be read at the wider type and narrowed here. An int of 70000 passed as VT_I2 becomes
            // 4464.
            case VT_I2: v.vt = VT_I2; v.iVal = static_cast<int16_t>(va_arg(ap, int)); lv.integer = v.iVal; break;
            case VT_I4: v.vt = VT_I4; v.lVal = static_cast<int32_t>(va_arg(ap, int)); lv.integer = v.lVal; break;
            case VT_BOOL:
                v.vt = VT_BOOL;
                // VARIANT_BOOL spells true as -1, so any nonzero int is mapped to that, while the
                // log keeps plain 1 or 0.
                v.boolVal = va_arg(ap, int) != 0 ? -1 : 0;
                lv.integer = v.boolVal != 0 ? 1 : 0;
                break;
            case VT_R4: v.vt = VT_R4; v.fltVal = static_cast<float>(va_arg(ap, double)); lv.real = v.fltVal; break;
            case VT_R8: v.vt = VT_R8; v.dblVal = va_arg(ap, double); lv.real = v.dblVal; break;
            case VT_BSTRA: {
                const char* s = va_arg(ap, const char*);
                v.vt = VT_BSTR;
                v.bstrVal = bstr_of_acp(s);
                owned.push_back(v.bstrVal);
                lv.text = utf8_of_acp(s != nullptr ? s : "");
                break;
            }
            case VT_VARIANT: {
                const VARIANT* src = va_arg(ap, const VARIANT*);
                if (src != nullptr)
                    v = *src;   // the caller keeps what it owns
                // The log stores the inner variant's own type here, because lv.vt already holds
                // the code from the parameter list. A null pointer leaves VT_EMPTY.
                lv.integer = v.vt;
                if (v.vt == VT_ERROR)
                    lv.scode = v.scode;
                break;
            }
            default:
                va_end(ap);
                call_log().push_back(call);
                throw COleException(DISP_E_TYPEMISMATCH);
            }
        } else {
            switch (vt) {
            case VT_I2: v.vt = VT_I2 | VT_BYREF; v.piVal = va_arg(ap, int16_t*); lv.integer = *v.piVal; break;
            case VT_I4: v.vt = VT_I4 | VT_BYREF; v.plVal = va_arg(ap, int32_t*); lv.integer = *v.plVal; break;
            case VT_R8: v.vt = VT_R8 | VT_BYREF; v.pdblVal = va_arg(ap, double*); lv.real = *v.pdblVal; break;
            case VT_BSTR:
                v.vt = VT_BSTR | VT_BYREF;
                v.pbstrVal = va_arg(ap, BSTR*);
                // Length and text can differ: a string of 256 zeros logs length 256 and an empty
                // text.
                lv.length = SysStringLen(*v.pbstrVal);
                lv.text = utf8_of_bstr(*v.pbstrVal);
                break;
            case VT_BOOL:
                slots[i].target = va_arg(ap, BOOL*);
                slots[i].vbool = *slots[i].target != 0 ? -1 : 0;
                lv.integer = *slots[i].target != 0 ? 1 : 0;
                v.vt = VT_BOOL | VT_BYREF;
                v.pboolVal = &slots[i].vbool;
                break;
            default:
                va_end(ap);
                call_log().push_back(call);
                throw COleException(DISP_E_TYPEMISMATCH);
            }
        }
        call.params.push_back(lv);
    }
    va_end(ap);
    // Logging comes before the check for a held object, so a call on an empty driver is recorded
    // too. The move leaves call unfit for later use.
    if (log_on)
        call_log().push_back(std::move(call));

    auto free_owned = [&] {
        for (BSTR s : owned)
            SysFreeString(s);
    };
    if (m_lpDispatch == nullptr) {
        free_owned();
        throw COleException(E_FAIL);
    }
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exc;
    HRESULT hr = m_lpDispatch->Invoke(id, flags, params.data(), static_cast<int>(count), &result, &exc);
    // The converted texts are needed just for the duration of Invoke; a method that wants to keep
    // one has to copy it.
    free_owned();
    // Runs before hr is examined, so BOOL targets are written even when the method fails. A target
    // holding 5 that the method leaves alone comes back as 1.
    for (size_t i = 0; i < count; ++i)
        if (slots[i].target != nullptr)
            *slots[i].target = slots[i].vbool != 0 ? 1 : 0;
    if (hr == DISP_E_EXCEPTION) {
        VariantClear(&result);
        throw COleDispatchException(exc.source, exc.description, exc.scode);
    }
    if (hr != S_OK) {
        VariantClear(&result);
        throw COleException(hr);
    }
    if (vtRet == VT_EMPTY || pvRet == nullptr) {
        VariantClear(&result);
        return;
    }
    // Texts and objects skip the numeric conversion and are handed over without a VariantClear,
    // which would free what the caller now owns. An empty result becomes an empty string or a null
    // object.
    if (vtRet == VT_BSTR || vtRet == VT_DISPATCH) {
        if (result.vt != vtRet && result.vt != VT_EMPTY) {
            VariantClear(&result);
            throw COleException(DISP_E_TYPEMISMATCH);
        }
        if (vtRet == VT_BSTR)
            *static_cast<BSTR*>(pvRet) = result.vt == VT_BSTR ? result.bstrVal : SysAllocStringLen(nullptr, 0);
        else
            *static_cast<kelx_dispatch**>(pvRet) = result.vt == VT_DISPATCH ? result.pdispVal : nullptr;
        return;   // ownership passed to the caller
    }
    bool ok = false;
    double d = number_of(result, &ok);
    // The value is already in d, so the variant can be cleared ahead of the throw.
    VariantClear(&result);
    if (!ok)
        throw COleException(DISP_E_TYPEMISMATCH);
    switch (vtRet) {
    // The conversion cuts towards zero: a VT_R8 result of 2.9 asked for as VT_I2 gives 2, and -2.9
    // gives -2.
    case VT_I2: *static_cast<int16_t*>(pvRet) = static_cast<int16_t>(static_cast<long>(d)); break;
    case VT_I4: *static_cast<int32_t*>(pvRet) = static_cast<int32_t>(static_cast<long>(d)); break;
    case VT_BOOL: *static_cast<BOOL*>(pvRet) = d != 0 ? 1 : 0; break;
    case VT_R4: *static_cast<float*>(pvRet) = static_cast<float>(d); break;
    case VT_R8: *static_cast<double*>(pvRet) = d; break;
    default: throw COleException(DISP_E_TYPEMISMATCH);
    }
}

// Returns the live log, not a copy: the next recorded call may move the entries, so a reference to
// one must not be kept across calls.
const std::vector<kelx_call>& kelx_call_log()
{
    return call_log();
}

void kelx_call_log_clear()
{
    call_log().clear();
}

// Entries already recorded stay in place, and kelx_reset does not switch recording back on.
void kelx_call_log_enable(bool on)
{
    log_on = on;
}
