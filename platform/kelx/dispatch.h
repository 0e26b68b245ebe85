// Late-bound calls to automation objects: the object interface (reference
// counted, one Invoke by dispatch identifier), the dispatch driver that
// callers hold (creation by programmatic identifier, typed calls with a list
// of parameter type codes, release), the two exceptions a call can raise,
// the registry of creatable objects and the log of every call made.
#pragma once

#include <string>
#include <vector>

#include "platform/kelx/oleauto.h"

// What a failing method tells its caller: its source and description in the
// process's code page.
struct EXCEPINFO {
    std::string source;
    std::string description;
    SCODE scode = 0;
};

// An automation object. Parameters arrive in call order; a text parameter
// arrives as VT_BSTR, a by-reference one with VT_BYREF and a pointer to the
// caller's storage. Invoke puts its return value into result (any numeric
// type is converted to the one the caller asked for).
class kelx_dispatch {
public:
    kelx_dispatch() = default;
    kelx_dispatch(const kelx_dispatch&) = delete;
    kelx_dispatch& operator=(const kelx_dispatch&) = delete;
    unsigned long AddRef();
    unsigned long Release();
    // The object's kind as the call log names it ("control", "plate", ...).
    virtual const char* name() const = 0;
    virtual HRESULT Invoke(DISPID id, uint16_t flags, VARIANT* params, int count, VARIANT* result,
                           EXCEPINFO* exc) = 0;

protected:
    virtual ~kelx_dispatch();

private:
    unsigned long refs_ = 1;
};

// Makes a new object (one reference, the caller's), or fails with a status.
typedef HRESULT (*kelx_factory)(kelx_dispatch** object);
// Registers a creatable object under its programmatic identifier (a later
// registration of the same identifier replaces the earlier one).
void kelx_register(const char* progid, kelx_factory factory);

// Initialises the calling thread for objects; nothing to do here.
HRESULT CoInitialize(void* reserved);

// Every exception of the driver.
class CException {
public:
    virtual ~CException() = default;
};
// A failure of the call machinery: no such object or member, a wrong type.
class COleException : public CException {
public:
    explicit COleException(SCODE sc = 0) : m_sc(sc) {}
    SCODE m_sc;
};
// A method that reported an error of its own.
class COleDispatchException : public CException {
public:
    COleDispatchException(std::string source, std::string description, SCODE sc)
        : m_strSource(std::move(source)), m_strDescription(std::move(description)), m_scError(sc)
    {
    }
    std::string m_strSource;
    std::string m_strDescription;
    SCODE m_scError;
};

// Parameter type codes of InvokeHelper: a variant type, with VT_MFCBYREF
// added for a by-reference parameter. The list is a NUL-ended byte string.
constexpr unsigned char VT_MFCBYREF = 0x40;

// The caller's handle on one object: holds one reference and gives it up when
// emptied, replaced or destroyed.
class COleDispatchDriver {
public:
    COleDispatchDriver() = default;
    ~COleDispatchDriver();
    COleDispatchDriver(const COleDispatchDriver&) = delete;
    COleDispatchDriver& operator=(const COleDispatchDriver&) = delete;

    // Creates the object registered under progid, in place of any held one.
    // False when it cannot be made; error (may be null) then gets the status.
    BOOL CreateDispatch(const char* progid, COleException* error = nullptr);
    // Takes over a reference; the held one is given up first.
    void AttachDispatch(kelx_dispatch* object, BOOL autoRelease = 1);
    kelx_dispatch* DetachDispatch();
    void ReleaseDispatch();

    // Calls method id. Arguments follow the type list: VT_I2, VT_I4 and
    // VT_BOOL as int; VT_R4 and VT_R8 as double; VT_BSTRA as const char* in
    // the process's code page; VT_VARIANT as const VARIANT*; by reference
    // int16_t*, int32_t*, double*, BSTR* (a string there is freed and
    // replaced by the method) and BOOL*. pvRet receives the return value:
    // int16_t*, int32_t*, double*, BSTR* (the caller frees it), BOOL* or
    // kelx_dispatch** (one reference, the caller's); null for VT_EMPTY.
    // Throws COleDispatchException when the method reports an error and
    // COleException on any other failure (no object held included).
    void InvokeHelper(DISPID id, uint16_t flags, VARTYPE vtRet, void* pvRet, const unsigned char* paramTypes, ...);

    kelx_dispatch* m_lpDispatch = nullptr;
    BOOL m_bAutoRelease = 1;
};

// ---- The call log: every InvokeHelper call, in order ----
struct kelx_logged_value {
    VARTYPE vt = VT_EMPTY;   // the parameter type code as given (VT_MFCBYREF kept)
    long integer = 0;        // I2, I4, BOOL; the value pointed at for by-reference ones
    double real = 0.0;       // R4, R8
    std::string text;        // a text, in UTF-8 (a narrow text is taken from the code page)
    unsigned int length = 0; // length of a by-reference string passed in (0 for none)
    SCODE scode = 0;         // a VT_ERROR variant's code
};
struct kelx_call {
    std::string object;
    DISPID id = 0;
    uint16_t flags = 0;
    VARTYPE ret = VT_EMPTY;
    std::vector<kelx_logged_value> params;
};
const std::vector<kelx_call>& kelx_call_log();
void kelx_call_log_clear();
// Recording is on from the start; a benchmark of the callers turns it off to
// time them without the log's cost.
void kelx_call_log_enable(bool on);
