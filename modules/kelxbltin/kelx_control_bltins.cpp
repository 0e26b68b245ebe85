// The builtins of the control: creating the control and the tuning object,
// fetching the plate and layout objects, the record log, and one builtin a
// control method (open, save, plot and close designs, standards, variables,
// units, side and grain, bitmaps, pictures, 3D models and codes).

#include "modules/kelxbltin/kelx_control_bltins.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include "modules/kelxbltin/kelx_state.h"
#include "platform/utf8fs/utf8fs.h"

namespace {

// The KELX_ tokens in params stand side by side and together describe the variadic arguments to
// InvokeHelper. That call has no type checking, so the tokens must match the arguments in number,
// order and width. The ## drops the comma when a method takes no arguments.
#define KCALL(driver, id, ret, pret, params, ...) \
    (driver).InvokeHelper((id), DISPATCH_METHOD, (ret), (pret), KELX_PARAMS(params), ##__VA_ARGS__)

// The record lines in Kelx_LoadControl and Kelx_ImportTuning spell these ids out again as
// literals, so a changed id has to be changed there too.
const char* const CONTROL_PROGID = "Vextrel-X.KelXCtrl.1";
const char* const TUNING_PROGID = "Vextrel-X.KelXTuningFile.1";

// Line numbers that the report of a failed creation names.
constexpr int LOAD_CONTROL_LINE = 476;
// Only the report of a COleException carries this number; create() reports a dispatch exception
// without it.
constexpr int IMPORT_TUNING_LINE = 2300;

// The status pair of a control method: the error text when it is not 0.
zvlobj status_pair(int16_t status)
{
    // With status 0, slot 1 is left as kelx_array made it, so a caller with a result can put it
    // there. With any other status it already holds the message, which is why callers test the
    // status before writing to the slot.
    zvlobj r = kelx_array(2);
    kelx_put(r, 0, zvl_int_obj(status));
    if (status != 0)
        kelx_put(r, 1, kelx_text(kelx_control_error()));
    return r;
}

// The shared answer of the guards on m_kelx. They run first, so without a control no argument is
// read, nothing is logged and no call is made.
zvlobj no_control()
{
    return kelx_pair(-1, KELX_NO_CONTROL);
}

// A getter without a status: [0, the value].
zvlobj value_pair(long value)
{
    zvlobj r = kelx_pair(0, nullptr);
    kelx_put(r, 1, zvl_int_obj(value));
    return r;
}

// Creates the object of progid in driver; false after the report of a
// failure (a creation failure or an exception).
bool create(COleDispatchDriver* driver, const char* progid, int line)
{
    // The driver stays the caller's on failure too: false means that it still has to be deleted
    // and its pointer reset.
    try {
        COleException e;
        // CreateDispatch tells of failure by its return value and leaves the code in e. Throwing
        // that code sends this case through the same handler as an exception raised during
        // creation.
        if (!driver->CreateDispatch(progid, &e))
            throw COleException(e.m_sc);
        return true;
    } catch (const COleDispatchException& e) {
        kelx_report_dispatch(e);
    } catch (const COleException& e) {
        kelx_report_ole(line, e.m_sc);
    }
    return false;
}

// A method without parameters returning a status, with its call line.
zvlobj simple_status(DISPID id, const char* line)
{
    if (m_kelx == nullptr)
        return no_control();
    // The record line is written before the call, so a call that ends in an exception is still in
    // the record. Passing the text through "%s" keeps a percent sign in it from being read as a
    // format.
    kelx_log_call(kelx_record_file, "%s", line);
    int16_t status = 0;
    // The result is written through an untyped pointer, so VT_I2 and the 16-bit variable belong
    // together; changing one means changing the other.
    KCALL(*m_kelx, id, VT_I2, &status, "");
    return status_pair(status);
}

// A status-free getter (I2 or BOOL) with its call line.
zvlobj getter(DISPID id, const char* line)
{
    if (m_kelx == nullptr)
        return no_control();
    kelx_log_call(kelx_record_file, "%s", line);
    int16_t value = 0;
    KCALL(*m_kelx, id, VT_I2, &value, "");
    // The 16-bit value is widened with its sign, so the bits 0xFFFF arrive as -1.
    return value_pair(value);
}

// A setter of one I2 that returns nothing.
zvlobj setter(DISPID id, const char* format, zvlobj* argp)
{
    if (m_kelx == nullptr)
        return no_control();
    long v = zvl_int(zvl_arg(argp, 1));
    kelx_log_call(kelx_record_file, format, static_cast<int>(v));
    // The parameter is a 16-bit integer, so the usable range is -32768 to 32767; 70000 would go
    // out as 4464. The outer cast back to int is the form in which a variadic call passes a short
    // anyway.
    KCALL(*m_kelx, id, VT_EMPTY, nullptr, KELX_I2, static_cast<int>(static_cast<int16_t>(v)));
    // There is no status to hand on, so the pair holds 0 whenever the call returns; a failure can
    // only show as an exception.
    return kelx_pair(0, nullptr);
}

// A method of one I2 returning a status.
zvlobj int_status(DISPID id, const char* format, zvlobj* argp)
{
    if (m_kelx == nullptr)
        return no_control();
    long v = zvl_int(zvl_arg(argp, 1));
    kelx_log_call(kelx_record_file, format, static_cast<int>(v));
    int16_t status = 0;
    // Narrowed to 16 bits as in setter(), but here the control's own status decides between a
    // plain 0 and the error text.
    KCALL(*m_kelx, id, VT_I2, &status, KELX_I2, static_cast<int>(static_cast<int16_t>(v)));
    return status_pair(status);
}

// A method of one text (R) returning a status.
zvlobj text_status(DISPID id, const char* format, zvlobj* argp)
{
    if (m_kelx == nullptr)
        return no_control();
    const char* s = zvl_string(zvl_arg(argp, 1));
    // The caller's format must hold exactly one %s, since the text is the only value supplied to
    // it.
    kelx_log_call(kelx_record_file, format, s);
    int16_t status = 0;
    KCALL(*m_kelx, id, VT_I2, &status, KELX_TXT, s);
    return status_pair(status);
}

// A method of a name (R) with a real out-parameter.
zvlobj real_getter(DISPID id, const char* format, zvlobj* argp)
{
    if (m_kelx == nullptr)
        return no_control();
    const char* name = zvl_string(zvl_arg(argp, 1));
    kelx_log_call(kelx_record_file, format, name);
    int16_t status = 0;
    double value = 0.0;
    // The name goes in by pointer and the value comes back through the address of a double, hence
    // the order of the two tokens. The value reaches slot 1 only with status 0; otherwise that
    // slot keeps the error text.
    KCALL(*m_kelx, id, VT_I2, &status, KELX_TXT KELX_PR8, name, &value);
    zvlobj r = status_pair(status);
    if (status == 0)
        kelx_put(r, 1, flt_obj(value));
    return r;
}

// A method of a name (R) with a pre-allocated text out-parameter (L).
zvlobj text_getter(DISPID id, const char* format, zvlobj* argp)
{
    if (m_kelx == nullptr)
        return no_control();
    const char* name = zvl_string(zvl_arg(argp, 1));
    kelx_log_call(kelx_record_file, format, name);
    int16_t status = 0;
    // The string is passed by address, so the control may put another one in its place. From here
    // on the code reads and frees whatever value holds after the call, not the string first
    // allocated.
    BSTR value = kelx_prealloc();
    // A BSTR is a bare pointer with no destructor, so it must be freed by hand before the
    // exception travels on to the caller.
    try {
        KCALL(*m_kelx, id, VT_I2, &status, KELX_TXT KELX_PBSTR, name, &value);
    } catch (...) {
        SysFreeString(value);
        throw;
    }
    // The text is copied out before the BSTR is freed, because it is needed again below once the
    // status is known.
    std::string text = kelx_text_l(value);
    SysFreeString(value);
    zvlobj r = status_pair(status);
    if (status == 0)
        kelx_put(r, 1, kelx_text(text));
    return r;
}

}  // namespace

// ---- Objects and the record log ----

zvlobj Kelx_LoadControl(int, zvlobj*)
{
    zvlobj r = kelx_pair(0, nullptr);
    // COM has to be initialised on this thread before an object can be created. Repeating the call
    // on the same thread is allowed, so the control can be loaded again.
    CoInitialize(nullptr);
    // Loading again replaces the control: the old driver goes first, and deleting a null pointer
    // does nothing.
    delete m_kelx;
    m_kelx = new COleDispatchDriver();
    // setlocale returns a pointer into storage that a later setlocale may overwrite, so the name
    // is copied into a string before the control is created.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = current != nullptr ? current : "C";
    kelx_log_call(kelx_record_file, "m_kelx->CreateDispatch((LPCTSTR)(\"Vextrel-X.KelXCtrl.1\"),&e)\n");
    if (!create(m_kelx, CONTROL_PROGID, LOAD_CONTROL_LINE)) {
        // m_kelx must go back to null here, because the guards of the other builtins take a
        // non-null pointer as a usable control.
        delete m_kelx;
        m_kelx = nullptr;
        r = kelx_pair(-1, KELX_CREATE_FAILED);
    }
    // Puts the character locale back after success and failure alike, so a change made while the
    // control was being created does not outlast this builtin.
    std::setlocale(LC_CTYPE, saved.c_str());
    return r;
}

namespace {

zvlobj fetch_object(DISPID id, COleDispatchDriver* into, const char* line)
{
    if (m_kelx == nullptr)
        return no_control();
    kelx_log_call(kelx_record_file, "%s", line);
    kelx_dispatch* object = nullptr;
    KCALL(*m_kelx, id, VT_DISPATCH, &object, "");
    // Attaching comes before the null test, and it releases what the driver held before. If the
    // control returns no object, the driver therefore ends up empty and does not keep the earlier
    // one.
    into->AttachDispatch(object);
    if (object == nullptr)
        return kelx_pair(-1, kelx_control_error().c_str());
    // Comparing the addresses singles out the plate, whose record gets one more line than the
    // layout's.
    if (into == &m_kelxPlate)
        kelx_log_call(kelx_record_file, "m_kelxPlate.m_bAutoRelease = FALSE;\n");
    return kelx_pair(0, nullptr);
}

}  // namespace

zvlobj Kelx_PlateMaking(int, zvlobj*)
{
    return fetch_object(53, &m_kelxPlate, "m_kelxPlate = m_kelx->PlateMaking()\n");
}

zvlobj Kelx_Layout(int, zvlobj*)
{
    return fetch_object(87, &m_kelxLayout, "m_kelxLayout = m_kelx->Layout()\n");
}

// Works without a control and writes no record line. It returns nil, not a status pair, and
// releasing a driver that holds nothing has no effect.
zvlobj KelxLayout_Release(int, zvlobj*)
{
    m_kelxLayout.ReleaseDispatch();
    return nil_obj();
}

zvlobj Kelx_ImportTuning(int, zvlobj*)
{
    zvlobj r = kelx_pair(0, nullptr);
    // An existing tuning object is kept and counts as success; the control and the plate are then
    // left alone and nothing is logged.
    if (m_kelxImportTuning != nullptr)
        return r;
    // The control and the plate are given up before the tuning object is created, so they are gone
    // even if the creation fails. From then on the control's builtins answer that there is no
    // control until Kelx_LoadControl has run again.
    delete m_kelx;
    m_kelx = nullptr;
    m_kelxPlate.ReleaseDispatch();
    m_kelxImportTuning = new COleDispatchDriver();
    kelx_log_call(kelx_record_file,
                  "m_kelxImportTuning->CreateDispatch((LPCTSTR)(\"Vextrel-X.KelXTuningFile.1\"),&e)\n");
    if (!create(m_kelxImportTuning, TUNING_PROGID, IMPORT_TUNING_LINE)) {
        delete m_kelxImportTuning;
        // Back to null, so that the next call tries the creation again and does not stop at the
        // early return above.
        m_kelxImportTuning = nullptr;
        r = kelx_pair(-1, KELX_CREATE_FAILED);
    }
    return r;
}

zvlobj Kelx_StartRecord(int, zvlobj* argp)
{
    // A record still open is closed first, so starting a new one needs no Kelx_EndRecord before
    // it.
    if (kelx_record_file != nullptr)
        std::fclose(kelx_record_file);
    // Mode "wt" empties an existing file of that name. The result is a plain integer, 0 when the
    // file is open and 1 when it is not, not a status pair.
    kelx_record_file = fopen_utf8(zvl_string(zvl_arg(argp, 1)), "wt");
    return zvl_int_obj(kelx_record_file != nullptr ? 0 : 1);
}

zvlobj Kelx_EndRecord(int, zvlobj*)
{
    if (kelx_record_file != nullptr)
        std::fclose(kelx_record_file);
    // The null marks the record as closed; without it the next Kelx_StartRecord or Kelx_EndRecord
    // would close the same file twice.
    kelx_record_file = nullptr;
    return zvl_int_obj(1);
}

// ---- The control's methods ----

zvlobj Kelx_GetCADVersion(int, zvlobj*)
{
    if (m_kelx == nullptr)
        return no_control();
    kelx_log_call(kelx_record_file, "m_kelx->GetCADVersion(&value)\n");
    int16_t status = 0;
    BSTR value = kelx_prealloc();
    // Frees the string on an exception for the same reason as text_getter().
    try {
        KCALL(*m_kelx, 51, VT_I2, &status, KELX_PBSTR, &value);
    } catch (...) {
        SysFreeString(value);
        throw;
    }
    std::string text = kelx_text_a(value);
    SysFreeString(value);
    // Logged before the status is looked at, so the record also shows what came back from a failed
    // call.
    kelx_log_value("value==%s\n", text.c_str());
    // Success gives the bare text, failure a status pair; callers have to tell the two apart by
    // type.
    if (status == 0)
        return kelx_text(text);
    return status_pair(status);
}

zvlobj Kelx_OpenDesign(int, zvlobj* argp)
{
    if (m_kelx == nullptr)
        return no_control();
    char path[256];
    // The path has to pass kelx_text_u into the fixed buffer. If it does not, the builtin ends as
    // a bad-argument error with nothing logged and the control not called.
    if (!kelx_text_u(zvl_arg(argp, 1), path))
        return zbltin_bad_args;
    kelx_log_call(kelx_record_file, "m_kelx->OpenDesign((LPCSTR)\"%s\",0)\n", path);
    int16_t status = 0;
    KCALL(*m_kelx, 2, VT_I2, &status, KELX_TXT KELX_I2, path, 0);
    return status_pair(status);
}

zvlobj Kelx_OpenDesignWithTuning(int, zvlobj* argp)
{
    if (m_kelx == nullptr)
        return no_control();
    char path[256], tuning[256];
    // The tests run left to right, so the second text is not converted once the first has failed;
    // both must pass before the call is made.
    if (!kelx_text_u(zvl_arg(argp, 1), path) || !kelx_text_u(zvl_arg(argp, 2), tuning))
        return zbltin_bad_args;
    kelx_log_call(kelx_record_file, "m_kelx->%s((LPCSTR)\"%s\",0,(LPCSTR)\"%s\")\n", "OpenDesignWithTuning", path,
                  tuning);
    int16_t status = 0;
    KCALL(*m_kelx, 74, VT_I2, &status, KELX_TXT KELX_I2 KELX_TXT, path, 0, tuning);
    return status_pair(status);
}

zvlobj Kelx_CloseDesign(int, zvlobj*)
{
    if (m_kelx == nullptr)
        return no_control();
    kelx_log_call(kelx_record_file, "m_kelx->CloseDesign()\n");
    int16_t status = 0;
    KCALL(*m_kelx, 11, VT_I2, &status, "");
    // The pair is a fixed 0 and does not carry the status of the call, so a script cannot read
    // from it how the closing went.
    return kelx_pair(0, nullptr);
}

zvlobj Kelx_GetDesignType(int, zvlobj*)
{
    if (m_kelx == nullptr)
        return no_control();
    kelx_log_call(kelx_record_file, "m_kelx->GetDesignType(&designType);\n");
    int16_t status = 0;
    int32_t type = 0;
    KCALL(*m_kelx, 10, VT_I2, &status, KELX_PI4, &type);
    // The record shows the type as an unsigned number while the result below keeps the sign: -1 is
    // logged as 4294967295 and returned as -1.
    kelx_log_value("designType==%lu\n", static_cast<unsigned long>(static_cast<uint32_t>(type)));
    zvlobj r = status_pair(status);
    if (status == 0)
        kelx_put(r, 1, zvl_int_obj(type));
    return r;
}

zvlobj Kelx_GetWorkSpaceUnits(int, zvlobj*)
{
    if (m_kelx == nullptr)
        return no_control();
    kelx_log_call(kelx_record_file, "status = m_kelx->GetWorkSpaceUnits(&Units);\n");
    int16_t status = 0, units = 0;
    KCALL(*m_kelx, 9, VT_I2, &status, KELX_PI2, &units);
    // Unsigned in the record only, here over 16 bits: -1 is logged as 65535.
    kelx_log_value("Units==%u\n", static_cast<unsigned>(static_cast<uint16_t>(units)));
    zvlobj r = status_pair(status);
    if (status == 0)
        kelx_put(r, 1, zvl_int_obj(units));
    return r;
}

zvlobj Kelx_GetErrorString(int, zvlobj*)
{
    if (m_kelx == nullptr)
        return no_control();
    // Only slot 1 is filled, since fetching the text gives no status of its own; no record line is
    // written either.
    zvlobj r = kelx_array(2);
    kelx_put(r, 1, kelx_text(kelx_control_error()));
    return r;
}

zvlobj Kelx_PlotDesign(int, zvlobj*)
{
    return simple_status(3, "status = m_kelx->PlotDesign();\n");
}

zvlobj Kelx_RunStandard(int, zvlobj* argp)
{
    return int_status(32, "m_kelx->RunStandard(%d);\n", argp);
}

zvlobj Kelx_RebuildDesign(int, zvlobj* argp)
{
    return int_status(43, "m_kelx->RebuildDesign(%d);\n", argp);
}

zvlobj Kelx_EndStandard(int, zvlobj*)
{
    return simple_status(40, "m_kelx->EndStandard();\n");
}

zvlobj Kelx_GetNumericVariable(int, zvlobj* argp)
{
    return real_getter(37, "m_kelx->GetNumericVariable(%s,&value);\n", argp);
}

zvlobj Kelx_GetNumericCode(int, zvlobj* argp)
{
    return real_getter(6, "m_kelx->GetNumericCode(%s,&value);\n", argp);
}

zvlobj Kelx_SetNumericVariable(int, zvlobj* argp)
{
    if (m_kelx == nullptr)
        return no_control();
    const char* name = zvl_string(zvl_arg(argp, 1));
    double value = zvl_real(zvl_arg(argp, 2));
    // %f writes six decimals, while the call below passes the full double: 0.1234567 is recorded
    // as 0.123457.
    kelx_log_call(kelx_record_file, "m_kelx->SetNumericVariable(%s,%f);\n", name, value);
    int16_t status = 0;
    KCALL(*m_kelx, 36, VT_I2, &status, KELX_TXT KELX_R8, name, value);
    return status_pair(status);
}

zvlobj Kelx_GetTextVariable(int, zvlobj* argp)
{
    return text_getter(35, "m_kelx->GetTextVariable(%s,&value);\n", argp);
}

zvlobj Kelx_GetTextCode(int, zvlobj* argp)
{
    return text_getter(7, "m_kelx->GetTextCode(%s,&value);\n", argp);
}

zvlobj Kelx_SetTextVariable(int, zvlobj* argp)
{
    if (m_kelx == nullptr)
        return no_control();
    const char* name = zvl_string(zvl_arg(argp, 1));
    const char* text = zvl_string(zvl_arg(argp, 2));
    kelx_log_call(kelx_record_file, "m_kelx->SetTextVariable(%s,%s);\n", name, text);
    int16_t status = 0;
    KCALL(*m_kelx, 34, VT_I2, &status, KELX_TXT KELX_TXT, name, text);
    return status_pair(status);
}

zvlobj Kelx_SaveDesign(int, zvlobj* argp)
{
    if (m_kelx == nullptr)
        return no_control();
    const char* path = zvl_string(zvl_arg(argp, 1));
    long flag = zvl_int(zvl_arg(argp, 2));
    kelx_log_call(kelx_record_file, "m_kelx->SaveDesign(%s,%d);\n", path, static_cast<int>(flag));
    int16_t status = 0;
    // The flag travels as a 16-bit integer, so the range given in setter() applies here too.
    KCALL(*m_kelx, 41, VT_I2, &status, KELX_TXT KELX_I2, path, static_cast<int>(static_cast<int16_t>(flag)));
    return status_pair(status);
}

zvlobj Kelx_RegisterBitmap(int, zvlobj* argp)
{
    if (m_kelx == nullptr)
        return no_control();
    const char* a = zvl_string(zvl_arg(argp, 1));
    const char* b = zvl_string(zvl_arg(argp, 2));
    int i3 = static_cast<int>(zvl_int(zvl_arg(argp, 3)));
    int i4 = static_cast<int>(zvl_int(zvl_arg(argp, 4)));
    kelx_log_call(kelx_record_file, "m_kelx->RegisterBitmap(%s,%s,%d,%d,0,0,0);\n", a, b, i3, i4);
    int16_t status = 0;
    // The last three arguments must stay written as 0.0. A plain 0 would be passed as an int where
    // KELX_R8 makes the helper read a double.
    KCALL(*m_kelx, 86, VT_I2, &status, KELX_TXT KELX_TXT KELX_I4 KELX_I4 KELX_R8 KELX_R8 KELX_R8, a, b, i3, i4, 0.0,
          0.0, 0.0);
    return status_pair(status);
}

zvlobj Kelx_RegisterBitmapSide(int argc, zvlobj* argp)
{
    if (m_kelx == nullptr)
        return no_control();
    // Four or five arguments of exactly these types are accepted, so the fifth can be read below
    // whenever argc is 5.
    if (checkpar(argc, argp, 4, 5, ZVL_STRING, ZVL_STRING, ZVL_INTEGER, ZVL_INTEGER, ZVL_INTEGER) < 0)
        return zbltin_bad_args;
    const char* a = zvl_string(zvl_arg(argp, 1));
    const char* b = zvl_string(zvl_arg(argp, 2));
    int i3 = static_cast<int>(zvl_int(zvl_arg(argp, 3)));
    int i4 = static_cast<int>(zvl_int(zvl_arg(argp, 4)));
    // A call with four arguments uses side 2.
    int side = argc == 5 ? static_cast<int>(zvl_int(zvl_arg(argp, 5))) : 2;
    kelx_log_call(kelx_record_file, "m_kelx->RegisterBitmapSide(%s,%s,%d,%d,0,0,0,%d,false, false, false);\n", a, b,
                  i3, i4, side);
    int16_t status = 0;
    // Eleven tokens face eleven arguments. The side is the first KELX_I4 after the three reals,
    // and the three constants behind it fill the last integer and the two booleans.
    KCALL(*m_kelx, 94, VT_I2, &status,
          KELX_TXT KELX_TXT KELX_I4 KELX_I4 KELX_R8 KELX_R8 KELX_R8 KELX_I4 KELX_I4 KELX_BOOL KELX_BOOL, a, b, i3, i4,
          0.0, 0.0, 0.0, side, 0, 0, 1);
    return status_pair(status);
}

zvlobj Kelx_GetDesignRevision(int, zvlobj*)
{
    return getter(81, "m_kelx->GetDesignRevision();\n");
}

zvlobj Kelx_SetAttendedMode(int, zvlobj* argp)
{
    return setter(79, "m_kelx->SetAttendedMode(%d);\n", argp);
}

zvlobj Kelx_getAttendedMode(int, zvlobj*)
{
    return getter(80, "m_kelx->GetAttendedMode();\n");
}

zvlobj Kelx_SaveAsBitmap(int, zvlobj* argp)
{
    if (m_kelx == nullptr)
        return no_control();
    const char* path = zvl_string(zvl_arg(argp, 1));
    int i2 = static_cast<int>(zvl_int(zvl_arg(argp, 2)));
    int i3 = static_cast<int>(zvl_int(zvl_arg(argp, 3)));
    kelx_log_call(kelx_record_file, "m_kelx->SetOverlayClass(0, 1);\n");
    int16_t status = 0;
    // This call has to succeed before the bitmap is saved. A status other than 0 ends the builtin
    // here with that status, and no file is asked for.
    KCALL(*m_kelx, 8, VT_I2, &status, KELX_I4 KELX_I2, 0, 1);
    if (status != 0) {
        std::printf("Error setting overlayclass\n");
        return status_pair(status);
    }
    kelx_log_call(kelx_record_file, "m_kelx->SaveAsBitmap(1,%s, %d, %d , var, var, var, var, var);\n", path, i2, i3);
    // VT_ERROR with DISP_E_PARAMNOTFOUND is the Automation way of marking an optional argument as
    // left out. One variant can stand for all five, and as it owns no memory it needs no clearing.
    VARIANT omitted;
    VariantInit(&omitted);
    omitted.vt = VT_ERROR;
    omitted.scode = DISP_E_PARAMNOTFOUND;
    KCALL(*m_kelx, 61, VT_I2, &status,
          KELX_I2 KELX_TXT KELX_I2 KELX_I2 KELX_VARIANT KELX_VARIANT KELX_VARIANT KELX_VARIANT KELX_VARIANT, 1, path,
          static_cast<int>(static_cast<int16_t>(i2)), static_cast<int>(static_cast<int16_t>(i3)), &omitted, &omitted,
          &omitted, &omitted, &omitted);
    return status_pair(status);
}

zvlobj Kelx_GetUnit(int, zvlobj*)
{
    return getter(25, "m_kelx->GetUnit();\n");
}

zvlobj Kelx_SetUnit(int, zvlobj* argp)
{
    return setter(26, "m_kelx->SetUnit(%d);\n", argp);
}

zvlobj Kelx_GetPrintSide(int, zvlobj*)
{
    return getter(23, "m_kelx->GetPrintSide();\n");
}

zvlobj Kelx_SetPrintSide(int, zvlobj* argp)
{
    return setter(24, "m_kelx->SetPrintSide(%d);\n", argp);
}

zvlobj Kelx_GetGrainDirection(int, zvlobj*)
{
    return getter(21, "m_kelx->GetGrainDirection();\n");
}

zvlobj Kelx_SetGrainDirection(int, zvlobj* argp)
{
    return setter(22, "m_kelx->SetGrainDirection(%d);\n", argp);
}

zvlobj Kelx_SaveAs3DVRML(int, zvlobj* argp)
{
    return text_status(62, "m_kelx->SaveAs3DVRML(%s);\n", argp);
}

zvlobj Kelx_SaveAs3DVRMLOpt(int argc, zvlobj* argp)
{
    if (m_kelx == nullptr)
        return no_control();
    // Only the path is required; up to ten more arguments may follow, and missing ones get the
    // defaults below.
    if (argc < 1 || argc > 11 || zvl_type(zvl_arg(argp, 1)) != ZVL_STRING)
        return zbltin_bad_args;
    // Arguments 2 to 9 and 11 are numbers; anything else does not fit.
    for (int k = 2; k <= argc; ++k) {
        int t = zvl_type(zvl_arg(argp, k));
        // Argument 10 is skipped because it may be an array; it is tested on its own further down.
        if (k != 10 && t != ZVL_INTEGER && t != ZVL_REAL)
            return zbltin_bad_args;
    }
    // Reads argument k as a whole number, or gives the default when the call has fewer arguments.
    // Reals lose their fraction toward zero, so 2.9 becomes 2.
    auto integer = [&](int k, long absent) {
        return k <= argc ? static_cast<long>(zvl_number(zvl_arg(argp, k))) : absent;
    };
    const char* path = zvl_string(zvl_arg(argp, 1));
    int v[13];
    // Entry k is the default of argument k + 2. A call with the path and 5 alone gives v[0] to
    // v[7] as 5, 0, 2, 3, 1, 1, 0, 0.
    const long absent[8] = {1, 0, 2, 3, 1, 1, 0, 0};
    // The first four are cut to 16 bits for KELX_I2; the next four go out as booleans and keep
    // their int width.
    for (int k = 0; k < 4; ++k)
        v[k] = static_cast<int16_t>(integer(k + 2, absent[k]));
    for (int k = 4; k < 8; ++k)
        v[k] = static_cast<int>(integer(k + 2, absent[k]));
    // A tenth argument counts when it is an array of at least three elements.
    v[8] = 0;
    // v[8] tells the control whether v[9] to v[11] count, so all four stay 0 unless a usable array
    // is found.
    v[9] = v[10] = v[11] = 0;
    if (argc >= 10) {
        zvlobj colour = zvl_arg(argp, 10);
        // Anything other than an array of three or more elements is ignored without an error, and
        // elements past the third are not read.
        if (zvl_type(colour) == ZVL_ARRAY && zvl_array_length(colour) >= 3) {
            bool numbers = true;
            for (int i = 0; i < 3; ++i) {
                int t = zvl_type(zvl_array_elements(colour)[i]);
                numbers = numbers && (t == ZVL_INTEGER || t == ZVL_REAL);
            }
            // An array that is long enough but has a non-number among its first three elements
            // rejects the whole call, unlike a missing or short one.
            if (!numbers)
                return zbltin_bad_args;
            v[8] = 1;
            for (int i = 0; i < 3; ++i)
                v[9 + i] = static_cast<int16_t>(static_cast<long>(zvl_number(zvl_array_elements(colour)[i])));
        }
    }
    float size = argc >= 11 ? static_cast<float>(zvl_number(zvl_arg(argp, 11))) : 0.0f;
    kelx_log_call(kelx_record_file, "m_kelx->SaveAs3DVRMLOpt(%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%f);\n", path,
                  v[0], v[1], v[2], v[3], v[4], -v[5], v[6], v[7], v[8], v[9], v[10], v[11], static_cast<double>(size));
    int16_t status = 0;
    // Fourteen tokens face the path, v[0] to v[11] and the size. The size is passed as a double
    // because a float is always widened to one in a variadic call, and the helper expects that for
    // KELX_R4.
    KCALL(*m_kelx, 93, VT_I2, &status,
          KELX_TXT KELX_I2 KELX_I2 KELX_I2 KELX_I2 KELX_BOOL KELX_BOOL KELX_BOOL KELX_BOOL KELX_BOOL KELX_I2 KELX_I2
              KELX_I2 KELX_R4,
          path, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], static_cast<double>(size));
    return status_pair(status);
}

zvlobj Kelx_HasFoldAngles(int, zvlobj*)
{
    if (m_kelx == nullptr)
        return no_control();
    kelx_log_call(kelx_record_file, "m_kelx->HasFoldAngles();\n");
    // VT_BOOL makes the helper write a full BOOL, which is wider than the 16-bit variable used in
    // getter(); that is why this method does not go through it.
    BOOL has = 0;
    KCALL(*m_kelx, 95, VT_BOOL, &has, "");
    return value_pair(has != 0 ? 1 : 0);
}

zvlobj Kelx_OutputDesign(int, zvlobj* argp)
{
    if (m_kelx == nullptr)
        return no_control();
    const char* a = zvl_string(zvl_arg(argp, 1));
    int i = static_cast<int>(zvl_int(zvl_arg(argp, 2)));
    const char* b = zvl_string(zvl_arg(argp, 3));
    kelx_log_call(kelx_record_file, "m_kelx->OutputDesign(%s, %d, %s);\n", a, i, b);
    int16_t status = 0;
    // Only the number between the two texts is cut to 16 bits, to suit KELX_I2.
    KCALL(*m_kelx, 42, VT_I2, &status, KELX_TXT KELX_I2 KELX_TXT, a, static_cast<int>(static_cast<int16_t>(i)), b);
    return status_pair(status);
}

zvlobj Kelx_SetStyleWorkspace(int, zvlobj* argp)
{
    return text_status(33, "m_kelx->SetStyleWorkspace(%s);\n", argp);
}

zvlobj Kelx_SetCodeForEmbDesign(int, zvlobj* argp)
{
    if (m_kelx == nullptr)
        return no_control();
    int a = static_cast<int>(zvl_int(zvl_arg(argp, 1)));
    int b = static_cast<int>(zvl_int(zvl_arg(argp, 2)));
    kelx_log_call(kelx_record_file, "status = m_kelx->SetCodeForEmbDesign(%d, %d);\n", a, b);
    int16_t status = 0;
    // The second number is passed as a boolean, so any value other than 0 counts as true, while
    // the first keeps its full int width.
    KCALL(*m_kelx, 48, VT_I2, &status, KELX_I4 KELX_BOOL, a, b);
    return status_pair(status);
}

zvlobj Kelx_SetCodeForManufacturing(int, zvlobj*)
{
    return simple_status(12, "status = m_kelx->SetCodeForManufacturing();\n");
}

zvlobj Kelx_GetDesignName(int, zvlobj*)
{
    if (m_kelx == nullptr)
        return no_control();
    kelx_log_call(kelx_record_file, "m_kelx->GetDesignName(&designName);\n");
    int16_t status = 0;
    // Starts as null, not preallocated as in text_getter(); the control supplies the string.
    BSTR name = nullptr;
    KCALL(*m_kelx, 13, VT_I2, &status, KELX_PBSTR, &name);
    // The name is converted twice, once for the result and once for the record, and both must
    // happen before the BSTR is freed. Freeing a null one is harmless.
    std::string utf8 = kelx_text_8(name);
    kelx_log_value("designName==%s\n", kelx_text_a(name).c_str());
    SysFreeString(name);
    zvlobj r = status_pair(status);
    if (status == 0)
        kelx_put(r, 1, kelx_text(utf8));
    return r;
}
