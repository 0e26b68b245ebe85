// The automation control's stand-in objects. Each object has a table of its
// methods (identifier, return type, parameter types) that every call is
// checked against before the method runs; the methods answer from the
// design document the control opened, which the control shares with the
// plate and layout objects it hands out.

#include "platform/kelx/kelx_control.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "KVDLib/cad_app.h"
#include "KVDLib/cad_doc.h"
#include "platform/utf8fs/utf8fs.h"

using KVDLib::CCadApp;
using KVDLib::CCadDoc;
using KVDLib::CCadMfgDoc;

namespace {

const char* const CONTROL_PROGID = "Vextrel-X.KelXCtrl.1";
const char* const TUNING_PROGID = "Vextrel-X.KelXTuningFile.1";

// ---- Scripts ----
struct scripted {
    // Selects which fields count: value and error when false; scode, source and description when
    // true.
    bool raise = false;
    long value = 0;
    std::string error;
    SCODE scode = 0;
    std::string source;
    std::string description;
};
struct script_state {
    // Keyed by object kind and method, so an entry answers for all objects of that kind, call
    // after call, until it is replaced or kelx_reset clears it.
    std::map<std::pair<int, DISPID>, scripted> calls;
    std::map<std::string, SCODE> create_failures;
    struct line {
        long geometry, type;
        double v[8];
    };
    // Unlike the scripted calls, each line is used once: the plate's GetDesignLine takes them from
    // the front.
    std::deque<line> lines;
};
script_state& scripts()
{
    static script_state* s = new script_state();
    return *s;
}

// Raised by the base constructor and lowered by its destructor, so it covers all four kinds of
// object.
int live_objects = 0;

// ---- Method tables ----
// Parameter letters: s text, h I2, l I4, f R4, d R8, b BOOL, v VARIANT;
// upper case for by-reference ones.
struct method {
    DISPID id;
    VARTYPE ret;
    const char* params;
};

// Example: {2, VT_I2, "sh"} is method 2, called with a text and an int16_t and answering an
// int16_t. The number of letters is also the number of arguments Invoke insists on. A new method
// needs a row here as well as a case in call, or Invoke turns it away.
constexpr method CONTROL_METHODS[] = {
    {2, VT_I2, "sh"}, {3, VT_I2, ""}, {6, VT_I2, "sD"}, {7, VT_I2, "sS"}, {8, VT_I2, "lh"},
    {9, VT_I2, "H"}, {10, VT_I2, "L"}, {11, VT_I2, ""}, {12, VT_I2, ""}, {13, VT_I2, "S"},
    {21, VT_I2, ""}, {22, VT_EMPTY, "h"}, {23, VT_I2, ""}, {24, VT_EMPTY, "h"}, {25, VT_I2, ""},
    {26, VT_EMPTY, "h"}, {31, VT_I2, "S"}, {32, VT_I2, "h"}, {33, VT_I2, "s"}, {34, VT_I2, "ss"},
    {35, VT_I2, "sS"}, {36, VT_I2, "sd"}, {37, VT_I2, "sD"}, {40, VT_I2, ""}, {41, VT_I2, "sh"},
    {42, VT_I2, "shs"}, {43, VT_I2, "h"}, {48, VT_I2, "lb"}, {51, VT_I2, "S"}, {53, VT_DISPATCH, ""},
    {61, VT_I2, "hshhvvvvv"}, {62, VT_I2, "s"}, {74, VT_I2, "shs"}, {79, VT_EMPTY, "h"}, {80, VT_I2, ""},
    {81, VT_I2, ""}, {86, VT_I2, "ssllddd"}, {87, VT_DISPATCH, ""}, {93, VT_I2, "shhhhbbbbbhhhf"},
    {94, VT_I2, "sslldddllbb"}, {95, VT_BOOL, ""},
};
constexpr method PLATE_METHODS[] = {
    {1, VT_I2, "L"}, {2, VT_I2, "lS"}, {3, VT_I2, "lL"}, {4, VT_I2, "lL"}, {5, VT_I2, "llS"},
    {6, VT_I2, "llL"}, {7, VT_I2, "L"}, {8, VT_I2, "DDDD"}, {9, VT_I2, "DD"}, {10, VT_I2, "lllL"},
    {11, VT_I2, "LLDDDDDDDD"}, {12, VT_I2, "lLLDDD"}, {13, VT_I2, "S"}, {14, VT_I2, "lldddddddd"},
    {15, VT_EMPTY, ""}, {16, VT_EMPTY, "dd"}, {17, VT_I2, ""}, {18, VT_I2, "ldL"}, {19, VT_EMPTY, ""},
    {20, VT_EMPTY, ""}, {21, VT_I2, "lLLDDDB"}, {22, VT_I2, "llL"}, {23, VT_I2, "DDDDDSLDSD"},
};
constexpr method LAYOUT_METHODS[] = {
    {1, VT_I2, "dddddd"}, {2, VT_I4, "s"}, {3, VT_I4, "l"}, {4, VT_I4, "l"}, {5, VT_I2, "llll"},
    {6, VT_I2, "llddd" "l"}, {7, VT_I2, "hh"}, {8, VT_EMPTY, ""}, {9, VT_BSTR, ""}, {10, VT_I2, "lddh"},
    {11, VT_I2, "lddddh"},
};
constexpr method TUNING_METHODS[] = {
    {1, VT_I2, "hs"}, {2, VT_BSTR, ""}, {3, VT_I2, "hs"},
};

// Gives the variant type as InvokeHelper builds it, which is why a text is VT_BSTR here although
// callers pass it as VT_BSTRA.
VARTYPE param_vt(char c)
{
    switch (c) {
    case 's': return VT_BSTR;
    case 'h': return VT_I2;
    case 'l': return VT_I4;
    case 'f': return VT_R4;
    case 'd': return VT_R8;
    case 'b': return VT_BOOL;
    case 'v': return VT_VARIANT;
    case 'S': return VT_BSTR | VT_BYREF;
    case 'H': return VT_I2 | VT_BYREF;
    case 'L': return VT_I4 | VT_BYREF;
    case 'D': return VT_R8 | VT_BYREF;
    case 'B': return VT_BOOL | VT_BYREF;
    default: return VT_EMPTY;
    }
}

// ---- Parameters of one call ----
struct args {
    // Borrowed from the caller of Invoke for one call. The accessors below check neither index nor
    // type: they rely on Invoke having matched the arguments with the method's letters, so k has
    // to fit the table row.
    VARIANT* p;
    int n;
    // Covers the letters h, b and l; whatever is neither VT_I2 nor VT_BOOL is read as a 32-bit
    // integer.
    long i(int k) const { return p[k].vt == VT_I2 ? p[k].iVal : p[k].vt == VT_BOOL ? (p[k].boolVal != 0) : p[k].lVal; }
    double d(int k) const { return p[k].vt == VT_R4 ? p[k].fltVal : p[k].dblVal; }
    std::string s(int k) const
    {
        char* t = nullptr;
        bstr_to_utf8(p[k].bstrVal, &t);
        std::string out = t != nullptr ? t : "";
        std::free(t);
        return out;
    }
    void out_i2(int k, long v) const { *p[k].piVal = static_cast<int16_t>(v); }
    void out_i4(int k, long v) const { *p[k].plVal = static_cast<int32_t>(v); }
    void out_r8(int k, double v) const { *p[k].pdblVal = v; }
    void out_bool(int k, bool v) const { *p[k].pboolVal = v ? -1 : 0; }
    void out_text(int k, const std::string& utf8) const
    {
        // The caller's string is freed before the new one takes its place, so the pointer must
        // lead to null or to a string from the SysAllocString family. Callers must not keep a copy
        // of the old pointer.
        SysFreeString(*p[k].pbstrVal);
        *p[k].pbstrVal = bstr_from_utf8(utf8.c_str());
    }
};

// Text in the document's code page, as UTF-8.
std::string utf8_of_local(const char* text)
{
    // Leaves three bytes per input byte, since a character of one byte in a code page, such as the
    // euro sign, can take three in UTF-8.
    std::string out(std::strlen(text) * 3 + 1, '\0');
    int n = LocalEncodingToUTF8(text, &out[0], static_cast<int>(out.size()));
    // A failed conversion gives an empty text, not an error.
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}
// UTF-8 in the document's code page; false when it does not fit the kernel's texts.
bool local_of_utf8(const std::string& text, std::string* out)
{
    // The buffer matches the kernel's own text limit, so a text that converts here also fits where
    // the document will put it.
    char buf[KVDLib::KVD_TEXT_MAX + 1];
    int n = UTF8ToLocalEncoding(text.c_str(), buf, sizeof buf);
    if (n < 0)
        return false;
    out->assign(buf, static_cast<size_t>(n));
    return true;
}

// The document the control opened, shared with the objects it hands out.
struct design {
    // Members are destroyed in reverse order, so doc goes before the app that opened it. Swapping
    // the two declarations would turn that round.
    CCadApp app;
    std::unique_ptr<CCadDoc> doc;
};

class object : public kelx_dispatch {
public:
    // The table is kept by pointer and not copied, so it has to outlive the object; the ones
    // passed in this code are constants of static duration.
    object(int kind, const method* table, size_t count) : kind_(kind), table_(table), count_(count)
    {
        ++live_objects;
    }
    // Checks identifier, count and types in that order, then looks for a script, and only then
    // runs the object's own method through call. A scripted method is thus still checked: wrong
    // arguments fail even when an answer has been prepared.
    HRESULT Invoke(DISPID id, uint16_t flags, VARIANT* params, int count, VARIANT* result, EXCEPINFO* exc) override
    {
        VariantInit(result);
        const method* m = nullptr;
        for (size_t i = 0; i < count_; ++i)
            if (table_[i].id == id)
                m = &table_[i];
        if (m == nullptr || flags != DISPATCH_METHOD)
            return DISP_E_MEMBERNOTFOUND;
        if (static_cast<size_t>(count) != std::strlen(m->params))
            return DISP_E_BADPARAMCOUNT;
        // The letter v accepts any variant type, since InvokeHelper passes the caller's own
        // variant through as it is.
        for (int k = 0; k < count; ++k)
            if (params[k].vt != param_vt(m->params[k]) && !(m->params[k] == 'v'))
                return DISP_E_TYPEMISMATCH;
        auto it = scripts().calls.find({kind_, id});
        if (it != scripts().calls.end()) {
            const scripted& s = it->second;
            if (s.raise) {
                // A status other than DISP_E_EXCEPTION goes back as it is and InvokeHelper raises
                // COleException for it. DISP_E_EXCEPTION needs exc filled in, because the
                // exception's texts are taken from there.
                if (s.scode != DISP_E_EXCEPTION)
                    return s.scode;
                exc->source = acp_of(s.source);
                exc->description = acp_of(s.description);
                exc->scode = s.scode;
                return DISP_E_EXCEPTION;
            }
            // An empty scripted text leaves the previous error text standing.
            if (!s.error.empty())
                error_ = s.error;
            // A script supplies just the return value: by-reference arguments keep what the caller
            // put in them.
            return put(result, m->ret, s.value);
        }
        // Starts at 0, so a method that returns without touching value reports success.
        long value = 0;
        std::string text;
        call(id, args{params, count}, &value, &text);
        if (m->ret == VT_DISPATCH) {
            // The reference stored in handed_ moves into the result and the member is cleared, so
            // a later call cannot hand the same object out again. When the method failed, handed_
            // is null and the caller receives a null object.
            result->vt = VT_DISPATCH;
            result->pdispVal = handed_;
            handed_ = nullptr;
            return S_OK;
        }
        if (m->ret == VT_BSTR) {
            result->vt = VT_BSTR;
            result->bstrVal = bstr_from_utf8(text.c_str());
            return S_OK;
        }
        return put(result, m->ret, value);
    }

protected:
    ~object() override { --live_objects; }
    // Runs method id: value is its status or result, text a text result.
    virtual void call(DISPID id, const args& a, long* value, std::string* text) = 0;
    // A failure: the status, with its error text kept for GetErrorString.
    long fail(long status, const std::string& text)
    {
        // Replaces the earlier text. Success does not clear it, so the text is meaningful just
        // after a call that reported a failure.
        error_ = text;
        return status;
    }
    std::string error_;
    kelx_dispatch* handed_ = nullptr;   // an object the method returns

private:
    // Scripts hold UTF-8 while EXCEPINFO carries the process's code page, so the text goes through
    // UTF-16.
    static std::string acp_of(const std::string& utf8)
    {
        BSTR w = bstr_from_utf8(utf8.c_str());
        int len = static_cast<int>(SysStringLen(w));
        std::string out(static_cast<size_t>(len), '\0');
        // An empty text is kept away from WideCharToMultiByte, which treats a length of 0 as an
        // error.
        int n = len == 0 ? 0 : WideCharToMultiByte(CP_ACP, 0, w, len, &out[0], len, nullptr, nullptr);
        out.resize(static_cast<size_t>(n));
        SysFreeString(w);
        return out;
    }
    // Writes the type the table promises, with value cut to its width. A scripted text method
    // yields an empty string, since a script has no field for a text result.
    static HRESULT put(VARIANT* result, VARTYPE ret, long value)
    {
        switch (ret) {
        case VT_I2: result->vt = VT_I2; result->iVal = static_cast<int16_t>(value); break;
        case VT_I4: result->vt = VT_I4; result->lVal = static_cast<int32_t>(value); break;
        case VT_BOOL: result->vt = VT_BOOL; result->boolVal = value != 0 ? -1 : 0; break;
        case VT_BSTR: result->vt = VT_BSTR; result->bstrVal = SysAllocStringLen(nullptr, 0); break;
        default: break;   // VT_EMPTY; a scripted VT_DISPATCH hands out nothing
        }
        return S_OK;
    }
    int kind_;
    const method* table_;
    size_t count_;
};

// Takes the array by reference, so the size comes from its type; passing a plain pointer does not
// compile.
template <size_t N>
constexpr size_t count_of(const method (&)[N])
{
    return N;
}

// ---- The plate object: the open layout's plate queries ----
class plate_object : public object {
public:
    explicit plate_object(std::shared_ptr<design> d)
        : object(KELX_PLATE, PLATE_METHODS, count_of(PLATE_METHODS)), design_(std::move(d))
    {
    }
    const char* name() const override { return "plate"; }

protected:
    void call(DISPID id, const args& a, long* value, std::string* text) override;

private:
    CCadMfgDoc* mfg() const
    {
        // Null when the design has no document or when the document is not a layout; call reports
        // both as status 5.
        return design_->doc ? dynamic_cast<CCadMfgDoc*>(design_->doc.get()) : nullptr;
    }
    // The layout's answer as a status of this object; the text of a failure.
    long status(short rc)
    {
        // Indexed by the layout's return code, so the order of the entries matters. Entry 8 is
        // empty because the scan methods use 8 for an item delivered.
        static const char* const why[] = {"",
                                          "Not found",
                                          "Nothing there",
                                          "Kernel error",
                                          "The layout has no sheet",
                                          "No layout is open",
                                          "Index out of range",
                                          "The scan cannot be taken",
                                          ""};
        if (rc == 0)
            return 0;
        // Codes outside 1 to 8, negative ones included, keep their number but get the general
        // text.
        return fail(rc, rc > 0 && rc < 9 ? why[rc] : "Plate failure");
    }
    // Shared ownership keeps the document open for this plate even after the control has closed it
    // or opened another.
    std::shared_ptr<design> design_;
    std::vector<std::pair<double, double>> coords_;
    int temporary_ = 0;
    int put_lines_ = 0;
};

void plate_object::call(DISPID id, const args& a, long* value, std::string* text)
{
    (void)text;
    CCadMfgDoc* doc = mfg();
    char name[KVDLib::KVD_TEXT_MAX + 1] = "";
    long n1 = 0, n2 = 0;
    double d[8] = {};
    // This first switch holds the methods that work without an open layout. The check for one
    // comes after it, so a new method that uses doc belongs in the second switch.
    switch (id) {
    case 13:   // GetErrorString
        a.out_text(0, error_);
        *value = 0;
        return;
    case 15: coords_.clear(); return;
    case 16: coords_.emplace_back(a.d(0), a.d(1)); return;
    case 17:   // UndoCoordinate: 1 when there is none to take back
        if (coords_.empty()) {
            *value = fail(1, "No coordinate to undo");
            return;
        }
        coords_.pop_back();
        return;
    case 19: ++temporary_; return;
    case 20: temporary_ = temporary_ > 0 ? temporary_ - 1 : 0; return;
    case 14:   // PutDesignLine: kept by the plate
        if (temporary_ == 0) {
            *value = fail(1, "No temporary design");
            return;
        }
        ++put_lines_;
        return;
    case 11:   // GetDesignLine
        // Scripted lines take precedence over the document and need no layout. Once the queue is
        // empty, the call goes on to the real scan, or to status 5 when no layout is open.
        if (!scripts().lines.empty()) {
            const script_state::line l = scripts().lines.front();
            scripts().lines.pop_front();
            a.out_i4(0, l.geometry);
            a.out_i4(1, l.type);
            for (int k = 0; k < 8; ++k)
                a.out_r8(2 + k, l.v[k]);
            return;
        }
        break;
    default:
        break;
    }
    if (doc == nullptr) {
        *value = fail(5, "No layout is open");
        return;
    }
    // The outputs are written whatever the status is. The locals start at zero or empty, so after
    // a failure the caller gets those unless the document had already filled them in.
    switch (id) {
    case 1: *value = status(doc->GetNumEmbDesigns(&n1)); a.out_i4(0, n1); return;
    case 2: *value = status(doc->GetEmbDesignName(a.i(0), name)); a.out_text(1, utf8_of_local(name)); return;
    case 3: *value = status(doc->GetEmbDesignNumberUp(a.i(0), &n1)); a.out_i4(1, n1); return;
    case 4: *value = status(doc->GetNumDesignPrintitems(a.i(0), &n1)); a.out_i4(1, n1); return;
    case 5: *value = status(doc->GetPrintitemName(a.i(0), a.i(1), name)); a.out_text(2, utf8_of_local(name)); return;
    case 6: *value = status(doc->GetPrintitemNumberUp(a.i(0), a.i(1), &n1)); a.out_i4(2, n1); return;
    case 7: *value = status(doc->GetNumStations(&n1)); a.out_i4(0, n1); return;
    case 8:
        *value = status(doc->GetTrimMargins(&d[0], &d[1], &d[2], &d[3]));
        for (int k = 0; k < 4; ++k)
            a.out_r8(k, d[k]);
        return;
    case 9:
        *value = status(doc->GetSheetSize(&d[0], &d[1]));
        a.out_r8(0, d[0]);
        a.out_r8(1, d[1]);
        return;
    case 10:   // InitDesignLineScan(design, print item, scan type): the layout itself below design 1
        // Example: design 0, item 3, scan type 2 becomes InitTopLevelScan(0, 2), with the item
        // ignored; design 1, item 3, scan type 2 becomes InitDesignLineScan(1, 3, 2).
        if (a.i(0) < 1)
            *value = status(doc->InitTopLevelScan(a.i(0), a.i(2), 0, &n1));
        else
            *value = status(doc->InitDesignLineScan(a.i(0), a.i(1), a.i(2), 0, &n1));
        a.out_i4(3, n1);
        return;
    case 22: *value = status(doc->InitTopLevelScan(a.i(0), a.i(1), 0, &n1)); a.out_i4(2, n1); return;
    case 18:   // InitBleedToolScan(tool, offset): the tool's lines of the layout
        *value = status(doc->InitTopLevelScan(0, a.i(0), 0, &n1));
        a.out_i4(2, n1);
        return;
    case 11: {
        // Reads the next item of a scan that one of the scan-starting methods (10, 18, 22) has set
        // up in the document. The document's codes run the other way from the plate's: 8 for an
        // item becomes 0, and 0 for the end becomes 1. The end sets no error text.
        short rc = doc->GetDesignLine(&n1, &n2, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6], &d[7]);
        // An item delivered is status 0; the end of the scan status 1.
        *value = rc == 8 ? 0 : rc == 0 ? 1 : status(rc);
        a.out_i4(0, n1);
        a.out_i4(1, n2);
        for (int k = 0; k < 8; ++k)
            a.out_r8(2 + k, d[k]);
        return;
    }
    case 23: {
        double x = 0, y = 0, h = 0, e = 0, ang = 0, extra = 0, w = 0;
        char font[KVDLib::KVD_TEXT_MAX + 1] = "";
        // Follows the same rule as GetDesignLine: 8 becomes 0 and 0 becomes 1. Font and text come
        // in the document's code page and are converted before they go out.
        short rc = doc->GetDesignText(&x, &y, &h, &e, &ang, font, &n1, &extra, name, &w);
        *value = rc == 8 ? 0 : rc == 0 ? 1 : status(rc);
        double outs[5] = {x, y, h, e, ang};
        for (int k = 0; k < 5; ++k)
            a.out_r8(k, outs[k]);
        a.out_text(5, utf8_of_local(font));
        a.out_i4(6, n1);
        a.out_r8(7, extra);
        a.out_text(8, utf8_of_local(name));
        a.out_r8(9, w);
        return;
    }
    // Both methods share their first six parameters; 21 has one more, the BOOL at index 6. Writing
    // that for 12 would run past its arguments, hence the test on id below.
    case 12:
    case 21: {
        bool negate = false;
        short rc = id == 12 ? doc->GetStationPosition(a.i(0), &n1, &n2, &d[0], &d[1], &d[2])
                            : doc->GetStationPositionWithNegateX(a.i(0), &n1, &n2, &d[0], &d[1], &d[2], &negate);
        *value = status(rc);
        a.out_i4(1, n1);
        a.out_i4(2, n2);
        for (int k = 0; k < 3; ++k)
            a.out_r8(3 + k, d[k]);
        if (id == 21)
            a.out_bool(6, negate);
        return;
    }
    default:
        return;
    }
}

// ---- The layout object: a sheet and the one-ups placed on it ----
class layout_object : public object {
public:
    explicit layout_object(std::shared_ptr<design> d)
        : object(KELX_LAYOUT, LAYOUT_METHODS, count_of(LAYOUT_METHODS)), design_(std::move(d))
    {
    }
    const char* name() const override { return "layout"; }

protected:
    void call(DISPID id, const args& a, long* value, std::string* text) override;

private:
    struct oneup {
        double width, height;
    };
    std::shared_ptr<design> design_;
    // The six numbers of method 1 in call order; the fit calculation reads the first as the room
    // across and the second as the room up.
    double sheet_[6] = {};
    double gutter_ = 0.0;
    // Callers number these from 1, so one-up n is entry n - 1. Entries are not removed, and a
    // number once given stays valid for the object's life.
    std::vector<oneup> oneups_;
    int placed_ = 0;
};

void layout_object::call(DISPID id, const args& a, long* value, std::string* text)
{
    switch (id) {
    case 1:
        for (int k = 0; k < 6; ++k)
            sheet_[k] = a.d(k);
        return;
    case 2: {   // AddOneup: its number, 0 when the design cannot be read
        std::string path = a.s(0);
        // The document lives just for this case: its size is measured and it is closed again on
        // return.
        std::unique_ptr<CCadDoc> d(design_->app.OpenDocument(nullptr, path.c_str(), nullptr));
        // Status 0 is the failure here, since a success answers with the new one-up's number,
        // starting at 1.
        if (!d) {
            *value = fail(0, "Unable to read one-up " + path);
            return;
        }
        zsize_tag box = d->GetPlotSize();
        // The absolute value keeps the size positive even when the box has its corners the other
        // way round.
        oneups_.push_back(oneup{std::fabs(double(box.xmax) - box.xmin), std::fabs(double(box.ymax) - box.ymin)});
        *value = static_cast<long>(oneups_.size());
        return;
    }
    case 3:
    case 4: {   // how many of one-up n fit across (3) or up (4) the sheet
        long n = a.i(0);
        if (n < 1 || n > static_cast<long>(oneups_.size())) {
            *value = 0;
            return;
        }
        double size = id == 3 ? oneups_[size_t(n - 1)].width : oneups_[size_t(n - 1)].height;
        // The first entry is the width of the sheet, the second its height, matching the one-up's
        // width and height picked above.
        double room = id == 3 ? sheet_[0] : sheet_[1];
        *value = size + gutter_ > 0 ? static_cast<long>((room + gutter_) / (size + gutter_)) : 0;
        return;
    }
    case 5:
    case 6:
        if (oneups_.empty()) {
            *value = fail(1, "No one-up added");
            return;
        }
        // Method 6 names a one-up in its first parameter, so that number is checked too; method 5
        // just needs at least one to exist.
        if (id == 6 && (a.i(0) < 1 || a.i(0) > static_cast<long>(oneups_.size()))) {
            *value = fail(1, "No such one-up");
            return;
        }
        ++placed_;
        return;
    case 7: return;
    // The one-ups, the sheet and the gutter stay as they are.
    case 8: placed_ = 0; return;
    case 9: *text = error_; return;
    case 10: gutter_ = a.d(1); return;
    case 11: gutter_ = a.d(1); return;
    default: return;
    }
}

// ---- The tuning object: the import dialogs have nobody to ask here ----
class tuning_object : public object {
public:
    tuning_object() : object(KELX_TUNING, TUNING_METHODS, count_of(TUNING_METHODS)) {}
    const char* name() const override { return "tuning"; }

protected:
    void call(DISPID id, const args& a, long* value, std::string* text) override
    {
        // Method 2 returns the stored error text; the other two take the file's path as their
        // second parameter and share the code below.
        if (id == 2) {
            *text = error_;
            return;
        }
        // The dialog starts from the tuning file named: it must exist.
        std::string path = a.s(1);
        // An empty path skips the open and ends in the same failure as a file that cannot be read.
        FILE* f = path.empty() ? nullptr : fopen_utf8(path.c_str(), "rb");
        if (f == nullptr) {
            *value = fail(1, "Unable to open tuning file " + path);
            return;
        }
        std::fclose(f);
    }
};

// ---- The control ----
class control_object : public object {
public:
    control_object() : object(KELX_CONTROL, CONTROL_METHODS, count_of(CONTROL_METHODS)) {}
    const char* name() const override { return "control"; }

protected:
    void call(DISPID id, const args& a, long* value, std::string* text) override;

private:
    // Null in two cases: no design at all, or a design made for the layout object alone, which has
    // an app but no document.
    CCadDoc* doc() const { return design_ && design_->doc ? design_->doc.get() : nullptr; }
    long open(const std::string& path, const std::string* tuning);
    long set_variable(const std::string& name, const std::string& expression);
    std::shared_ptr<design> design_;
    int attended_ = 1, unit_ = 0, side_ = 1, grain_ = 1, revision_ = 0;
};

long control_object::open(const std::string& path, const std::string* tuning)
{
    auto d = std::make_shared<design>();
    // Opens into a fresh design instead of the current one, so plates handed out earlier go on
    // using their own document.
    d->doc.reset(d->app.OpenDocument(nullptr, path.c_str(), tuning != nullptr ? tuning->c_str() : nullptr));
    if (!d->doc)
        return fail(1, "Unable to open design " + path);
    // Reached after a successful open only; when opening fails, the former design and its revision
    // count stay in force.
    design_ = d;
    revision_ = 0;
    return 0;
}

// Sets a variable by a SET command; the name must be a plain variable name so
// that nothing else reaches the command.
long control_object::set_variable(const std::string& name, const std::string& expression)
{
    // Accepts 1 to 64 characters from the set. Callers must have checked that a document is open,
    // since doc() is used below without a test.
    if (name.empty() || name.size() > 64 || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                                   "0123456789_.$") != std::string::npos)
        return fail(1, "Bad variable name " + name);
    // Example: name W with expression 2.5 gives "SET W=2.5". The expression goes in as it is, so a
    // text must already be quoted and in the document's code page.
    std::string command = "SET " + name + "=" + expression;
    char code[8] = "";
    if (doc()->ExeCommand(command.c_str(), code) != 1)
        return fail(1, "Unable to set " + name);
    return 0;
}

void control_object::call(DISPID id, const args& a, long* value, std::string* text)
{
    (void)text;
    char buf[KVDLib::KVD_TEXT_MAX + 1] = "";
    float f = 0.0f;
    // The methods in this switch work without an open document: the error text, the version,
    // opening and the plain settings. The rest fall through to the check after it.
    switch (id) {
    case 31: a.out_text(0, error_); return;
    case 51: a.out_text(0, "KVD-X Control 10.0"); return;
    case 2: *value = open(a.s(0), nullptr); return;
    case 74: {
        std::string tuning = a.s(2);
        *value = open(a.s(0), &tuning);
        return;
    }
    case 79: attended_ = static_cast<int>(a.i(0)); return;
    case 80: *value = attended_; return;
    case 25: *value = unit_; return;
    case 26: unit_ = static_cast<int>(a.i(0)); return;
    case 23: *value = side_; return;
    case 24: side_ = static_cast<int>(a.i(0)); return;
    case 21: *value = grain_; return;
    case 22: grain_ = static_cast<int>(a.i(0)); return;
    case 81: *value = revision_; return;
    case 87:   // the layout needs no open design: its one-ups are files of their own
        // Creates a design without a document, so doc() stays null and the methods that need a
        // document go on failing.
        if (!design_)
            design_ = std::make_shared<design>();
        // The new object's single reference is parked in handed_, from where Invoke passes it to
        // the caller.
        handed_ = new layout_object(design_);
        return;
    default: break;
    }
    if (doc() == nullptr) {
        *value = id == 95 ? 0 : fail(1, "No design is open");
        return;
    }
    switch (id) {
    // Gives up just the control's share; the document closes when the last plate or layout object
    // holding it is gone.
    case 11: design_.reset(); return;
    case 10: a.out_i4(0, doc()->GetDocType()); return;
    // Any factor above 1.5 counts as 1: 1.0 gives 0 and 25.4 gives 1.
    case 9: a.out_i2(0, doc()->GetUserUnitsIN() > 1.5f ? 1 : 0); return;
    case 6:
    case 37: {
        std::string local;
        // The name is converted first, and the document is not asked when it does not fit. Method
        // 37 looks up a variable, method 6 evaluates an expression; both report a failure with the
        // same text.
        bool found = local_of_utf8(a.s(0), &local) &&
                     (id == 37 ? doc()->GetRealVar(local.c_str(), &f) : doc()->EvalRealExp(local.c_str(), &f));
        if (!found) {
            *value = fail(1, "Variable not found " + a.s(0));
            return;
        }
        // The document answers in float, so a stored 0.1 comes back as about 0.1000000015.
        a.out_r8(1, f);
        return;
    }
    case 7:
    case 35: {
        std::string local;
        // Method 35 reads a text variable, method 7 evaluates a text expression, both into buf,
        // which holds KVD_TEXT_MAX characters and the terminator.
        bool found = local_of_utf8(a.s(0), &local) &&
                     (id == 35 ? doc()->GetTextVar(local.c_str(), buf) : doc()->EvalTextExp(local.c_str(), buf));
        if (!found) {
            *value = fail(1, "Variable not found " + a.s(0));
            return;
        }
        a.out_text(1, utf8_of_local(buf));
        return;
    }
    case 36: {
        char number[64];
        // Nine significant digits are enough to tell any two float values apart, and float is what
        // the reading methods return.
        std::snprintf(number, sizeof number, "%.9g", a.d(1));
        *value = set_variable(a.s(0), number);
        return;
    }
    case 34: {
        std::string local;
        // The text is put between single quotes, so a quote inside it would end the value early
        // and let the rest be read as part of the command.
        if (!local_of_utf8(a.s(1), &local) || local.find('\'') != std::string::npos) {
            *value = fail(1, "The text cannot be set");
            return;
        }
        *value = set_variable(a.s(0), "'" + local + "'");
        return;
    }
    case 41:
        // Any second argument other than 1 is passed on as 0. The revision counts successful saves
        // since the design was opened.
        if (doc()->SaveDocument(a.s(0).c_str(), a.i(1) == 1 ? 1 : 0) != 1) {
            *value = fail(1, "Unable to save design " + a.s(0));
            return;
        }
        ++revision_;
        return;
    case 13:
        doc()->GetDocName(buf);
        a.out_text(0, utf8_of_local(buf));
        return;
    case 53:
        // Tested here so that a plate always starts out with a layout. A failure leaves handed_
        // null, and the caller receives a null object.
        if (dynamic_cast<CCadMfgDoc*>(doc()) == nullptr) {
            *value = fail(1, "The design is not a layout");
            return;
        }
        handed_ = new plate_object(design_);
        return;
    case 95: *value = 0; return;
    // The value is still the 0 that Invoke set, so these calls report success and leave
    // by-reference arguments as they came.
    default:
        return;   // plotting, standards, pictures and codes have nothing to answer here
    }
}

}  // namespace

void kelx_control_register()
{
    kelx_register(CONTROL_PROGID, [](kelx_dispatch** o) -> HRESULT {
        // Looked up at each creation, so a failure scripted after registration still takes effect.
        // No object is made then, and CreateDispatch passes the status to its caller.
        auto it = scripts().create_failures.find(CONTROL_PROGID);
        if (it != scripts().create_failures.end())
            return it->second;
        *o = new control_object();
        return S_OK;
    });
    kelx_register(TUNING_PROGID, [](kelx_dispatch** o) -> HRESULT {
        auto it = scripts().create_failures.find(TUNING_PROGID);
        if (it != scripts().create_failures.end())
            return it->second;
        *o = new tuning_object();
        return S_OK;
    });
}

// Example: value 7 and text "x" for method 2 of the control make that method answer 7, after which
// method 31 returns "x". The entry replaces an earlier one for the same method, a scripted
// exception included.
void kelx_script_return(int kind, DISPID id, long value, const char* error_text)
{
    scripted s;
    s.value = value;
    s.error = error_text != nullptr ? error_text : "";
    scripts().calls[{kind, id}] = s;
}

// Uses the same slot as kelx_script_return, so of the two the later call wins.
void kelx_script_raise(int kind, DISPID id, SCODE scode, const char* source, const char* description)
{
    scripted s;
    s.raise = true;
    s.scode = scode;
    s.source = source != nullptr ? source : "";
    s.description = description != nullptr ? description : "";
    scripts().calls[{kind, id}] = s;
}

void kelx_script_create_failure(const char* progid, SCODE scode)
{
    scripts().create_failures[progid] = scode;
}

void kelx_script_design_line(long geometry, long lineType, const double values[8])
{
    script_state::line l{geometry, lineType, {}};
    // The eight numbers are copied, so the caller's array may go away afterwards.
    for (int k = 0; k < 8; ++k)
        l.v[k] = values[k];
    scripts().lines.push_back(l);
}

// Clears scripts and the log but leaves objects, their count and the recording switch alone, so
// drivers should be emptied before live objects are counted.
void kelx_reset()
{
    scripts().calls.clear();
    scripts().create_failures.clear();
    scripts().lines.clear();
    kelx_call_log_clear();
}

int kelx_live_objects()
{
    return live_objects;
}
