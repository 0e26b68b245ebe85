// The part of OLE Automation that the automation control's callers use: status
// codes, variant type codes, length-prefixed UTF-16 strings (BSTR) and a
// small VARIANT. Our own definitions, sized for 64-bit Linux.
#pragma once

#include <cstdint>

#include "platform/win/codepage.h"

typedef int32_t HRESULT;
typedef int32_t SCODE;
typedef int32_t DISPID;
typedef uint16_t VARTYPE;
typedef int BOOL;
typedef WCHAR OLECHAR;
typedef OLECHAR* BSTR;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = static_cast<HRESULT>(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);

constexpr uint16_t DISPATCH_METHOD = 1;

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_BSTRA = 14,       // the driver's narrow text: converted to a BSTR on the way
    VT_BYREF = 0x4000,
};

// A string of len characters (a copy of text when it is not null, else
// zeros) with its length before it and a terminator after it; null when
// memory runs out.
BSTR SysAllocStringLen(const OLECHAR* text, unsigned int len);
BSTR SysAllocString(const OLECHAR* text);
// Frees a string made by the calls above; null is ignored.
void SysFreeString(BSTR text);
unsigned int SysStringLen(BSTR text);

// A BSTR of UTF-8 text, and UTF-8 of a BSTR (empty for null).
BSTR bstr_from_utf8(const char* text);
void bstr_to_utf8(BSTR text, char** out);   // malloc'd, the caller frees

class kelx_dispatch;

// A variant value; byref members point at the caller's storage.
struct VARIANT {
    VARTYPE vt;
    union {
        int16_t iVal;
        int32_t lVal;
        float fltVal;
        double dblVal;
        int16_t boolVal;    // VARIANT_TRUE -1, VARIANT_FALSE 0
        SCODE scode;
        BSTR bstrVal;
        kelx_dispatch* pdispVal;
        int16_t* piVal;
        int32_t* plVal;
        double* pdblVal;
        BSTR* pbstrVal;
        int16_t* pboolVal;
        VARIANT* pvarVal;
    };
};

void VariantInit(VARIANT* v);
// Frees what the variant owns (a BSTR, a reference to an object) and empties it.
void VariantClear(VARIANT* v);
