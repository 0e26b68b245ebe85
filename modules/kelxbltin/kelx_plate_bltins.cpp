// The builtins of the plate object (embedded designs, print items, stations,
// sheet and margins, line and text scans, coordinates, design lines), of the
// layout object (sheet, one-ups, nesting) and of the tuning object (the two
// import dialogs).

#include "modules/kelxbltin/kelx_plate_bltins.h"

#include <string>

#include "modules/kelxbltin/kelx_state.h"

namespace {

// The parameter string is built from adjacent literals, one per argument, and the arguments pass
// through a variadic call, so their number, order and types must match it. The ## drops the comma
// when a method takes no arguments.
#define KCALL(driver, id, ret, pret, params, ...) \
    (driver).InvokeHelper((id), DISPATCH_METHOD, (ret), (pret), KELX_PARAMS(params), ##__VA_ARGS__)

// The number kelx_report_ole prints in brackets when SetNestData2 fails with an OLE error. As a
// constant it stays the same however this file is edited.
constexpr int SET_NEST_DATA2_LINE = 2792;

bool no_plate()
{
    return m_kelxPlate.m_lpDispatch == nullptr;
}
bool no_layout()
{
    return m_kelxLayout.m_lpDispatch == nullptr;
}

// The pair has two slots even for builtins whose normal result is longer, such as the eleven of
// GetDesignLine. A caller must therefore look at slot 0 before reading past slot 1.
zvlobj missing_plate()
{
    return kelx_pair(-1, KELX_NO_PLATE);
}
zvlobj missing_layout()
{
    return kelx_pair(-1, KELX_NO_LAYOUT);
}

// k counts from 1, as zvl_arg does. The cast brings the value to the int that both %d in the log
// lines and KELX_I4 in the calls expect.
int int_arg(zvlobj* argp, int k)
{
    return static_cast<int>(zvl_int(zvl_arg(argp, k)));
}

// Lets integers and reals through alike. Callers then read the value with zvl_number, so a script
// may write 3 where 3.0 is meant.
bool is_number(zvlobj w)
{
    int t = zvl_type(w);
    return t == ZVL_INTEGER || t == ZVL_REAL;
}

// A result array of n values: the status, then the plate's error text when
// the status is not 0 (and not 1 where ok1 says so).
zvlobj plate_result(int n, int16_t status, bool ok1 = false)
{
    // Slots that are not filled stay nil, so a failed call with n of 6 gives the status, the error
    // text and four nils.
    zvlobj r = kelx_array(n);
    kelx_put(r, 0, zvl_int_obj(status));
    // Fetching the text is a further call to the plate, made after the method that failed. With
    // ok1 a status of 1 leaves slot 1 free, because the scan getters put their first value there.
    if (status != 0 && !(ok1 && status == 1))
        kelx_put(r, 1, kelx_text(kelx_plate_error()));
    return r;
}

// The layout's counterpart of plate_result, fixed at two slots: {0, nil} on success, otherwise the
// status and the text the layout returns for its last error.
zvlobj layout_pair(int16_t status)
{
    zvlobj r = kelx_array(2);
    kelx_put(r, 0, zvl_int_obj(status));
    if (status != 0)
        kelx_put(r, 1, kelx_text(kelx_layout_error()));
    return r;
}

// A plate method of up to two integers and an out-count.
zvlobj plate_count(DISPID id, int ints, zvlobj* argp, const char* call_line, const char* value_line)
{
    if (no_plate())
        return missing_plate();
    int16_t status = 0;
    int32_t count = 0;
    // The ints argument picks the parameter string and must agree with the %d conversions in
    // call_line. Without integers the line goes through %s as plain text and argp is not read.
    if (ints == 0) {
        kelx_log_call(kelx_record_file, "%s", call_line);
        KCALL(m_kelxPlate, id, VT_I2, &status, KELX_PI4, &count);
    } else if (ints == 1) {
        kelx_log_call(kelx_record_file, call_line, int_arg(argp, 1));
        KCALL(m_kelxPlate, id, VT_I2, &status, KELX_I4 KELX_PI4, int_arg(argp, 1), &count);
    } else {
        kelx_log_call(kelx_record_file, call_line, int_arg(argp, 1), int_arg(argp, 2));
        KCALL(m_kelxPlate, id, VT_I2, &status, KELX_I4 KELX_I4 KELX_PI4, int_arg(argp, 1), int_arg(argp, 2), &count);
    }
    // The count is logged before the status is looked at, so a failed call records it too, as 0 if
    // the plate left it alone. The inner cast keeps a negative count at 32 bits: -1 prints as
    // 4294967295 whatever the width of long.
    kelx_log_value(value_line, static_cast<unsigned long>(static_cast<uint32_t>(count)));
    zvlobj r = plate_result(2, status);
    // On failure slot 1 already holds the error text from plate_result and must not be overwritten
    // by the count.
    if (status == 0)
        kelx_put(r, 1, zvl_int_obj(count));
    return r;
}

// A plate method of up to two integers and an out-name (8).
zvlobj plate_name(DISPID id, int ints, zvlobj* argp, const char* call_line, const char* value_line)
{
    if (no_plate())
        return missing_plate();
    int16_t status = 0;
    // Null covers a plate that sets no name: SysStringLen gives 0 for it, both conversions return
    // empty text, and SysFreeString accepts it.
    BSTR name = nullptr;
    // Any value of ints other than 1 takes the two-integer form.
    if (ints == 1) {
        kelx_log_call(kelx_record_file, call_line, int_arg(argp, 1));
        KCALL(m_kelxPlate, id, VT_I2, &status, KELX_I4 KELX_PBSTR, int_arg(argp, 1), &name);
    } else {
        kelx_log_call(kelx_record_file, call_line, int_arg(argp, 1), int_arg(argp, 2));
        KCALL(m_kelxPlate, id, VT_I2, &status, KELX_I4 KELX_I4 KELX_PBSTR, int_arg(argp, 1), int_arg(argp, 2), &name);
    }
    // The name is converted twice before it is freed: UTF-8 of at most 255 bytes for the script,
    // and the ANSI code page for the log.
    std::string utf8 = kelx_text_8(name);
    kelx_log_value(value_line, kelx_text_a(name).c_str());
    SysFreeString(name);
    zvlobj r = plate_result(2, status);
    if (status == 0)
        kelx_put(r, 1, kelx_text(utf8));
    return r;
}

// A plate method without parameters or result.
zvlobj plate_void(DISPID id, const char* line)
{
    if (no_plate())
        return missing_plate();
    kelx_log_call(kelx_record_file, "%s", line);
    // The method has no return value, so VT_EMPTY goes with a null result pointer. Reaching the
    // next line without an exception is what counts as success, hence the fixed status 0.
    KCALL(m_kelxPlate, id, VT_EMPTY, nullptr, "");
    return kelx_pair(0, nullptr);
}

// Station position (12) or with its negate-x flag (21).
zvlobj station(zvlobj* argp, bool negate)
{
    // Both station builtins share this body. The flag picks the dispatch id, the logged call and
    // the length of the result, while slots 0 to 5 mean the same in both.
    if (no_plate())
        return missing_plate();
    int n = int_arg(argp, 1);
    int16_t status = 0;
    int32_t design = 0, item = 0;
    double x = 0, y = 0, rotation = 0;
    BOOL negated = 0;
    if (negate) {
        kelx_log_call(kelx_record_file,
                      "m_kelxPlate.GetStationPositionWithNegateX(%lu, &designNumber, &printItemNumber, &x, &y, "
                      "&rotation, &negateX);\n",
                      static_cast<unsigned long>(static_cast<uint32_t>(n)));
        KCALL(m_kelxPlate, 21, VT_I2, &status, KELX_I4 KELX_PI4 KELX_PI4 KELX_PR8 KELX_PR8 KELX_PR8 KELX_PBOOL, n,
              &design, &item, &x, &y, &rotation, &negated);
    } else {
        kelx_log_call(kelx_record_file,
                      "m_kelxPlate.GetStationPosition(%lu, &designNumber, &printItemNumber, &x, &y, &rotation);\n",
                      static_cast<unsigned long>(static_cast<uint32_t>(n)));
        KCALL(m_kelxPlate, 12, VT_I2, &status, KELX_I4 KELX_PI4 KELX_PI4 KELX_PR8 KELX_PR8 KELX_PR8, n, &design, &item,
              &x, &y, &rotation);
    }
    kelx_log_value("(designNumber==%lu) && (printItemNumber==%lu) && (x==%f) && (y==%f) && (rotation==%f)\n",
                   static_cast<unsigned long>(static_cast<uint32_t>(design)),
                   static_cast<unsigned long>(static_cast<uint32_t>(item)), x, y, rotation);
    // Seven slots with the flag, six without. On failure the numbers stay nil and slot 1 holds the
    // error text in place of the design number.
    zvlobj r = plate_result(negate ? 7 : 6, status);
    if (status == 0) {
        kelx_put(r, 1, zvl_int_obj(design));
        kelx_put(r, 2, zvl_int_obj(item));
        kelx_put(r, 3, flt_obj(x));
        kelx_put(r, 4, flt_obj(y));
        kelx_put(r, 5, flt_obj(rotation));
        // Any nonzero BOOL becomes 1, so scripts can compare the slot with 1 even where the
        // control's true is another value such as -1.
        if (negate)
            kelx_put(r, 6, zvl_int_obj(negated != 0 ? 1 : 0));
    }
    return r;
}

}  // namespace

// ---- Plate ----

zvlobj KelxPlate_GetNumEmbDesigns(int, zvlobj* argp)
{
    return plate_count(1, 0, argp, "m_kelxPlate.GetNumEmbDesigns(&numDesigns);\n", "numDesigns==%lu\n");
}

zvlobj KelxPlate_GetEmbDesignName(int, zvlobj* argp)
{
    // The %d takes the builtin's first argument and the %s the returned name. plate_name uses both
    // strings as formats, so their conversions must stay as they are.
    return plate_name(2, 1, argp, "m_kelxPlate.GetEmbDesignName(%d, &designName);\n", "designName==%s\n");
}

zvlobj KelxPlate_GetEmbDesignNumberUp(int, zvlobj* argp)
{
    return plate_count(3, 1, argp, "m_kelxPlate.GetEmbDesignNumberUp(%d, &numberUp);\n", "numberUp==%lu\n");
}

zvlobj KelxPlate_GetNumDesignPrintitems(int, zvlobj* argp)
{
    return plate_count(4, 1, argp, "m_kelxPlate.GetNumDesignPrintitems(%d, &numberPrintitems);\n",
                       "numberPrintitems==%lu\n");
}

zvlobj KelxPlate_GetPrintitemName(int, zvlobj* argp)
{
    // Takes the two-integer branch of plate_name; both arguments are passed on in the order given.
    return plate_name(5, 2, argp, "m_kelxPlate.GetPrintitemName(%d, %d, &PrintitemName);\n", "PrintitemName==%s\n");
}

zvlobj KelxPlate_GetPrintitemNumberUp(int, zvlobj* argp)
{
    return plate_count(6, 2, argp, "m_kelxPlate.GetPrintitemNumberUp(%d, %d, &numberUp);\n", "numberUp==%lu\n");
}

zvlobj KelxPlate_GetNumStations(int, zvlobj*)
{
    if (no_plate())
        return missing_plate();
    kelx_log_call(kelx_record_file, "m_kelxPlate.GetNumStations(&numberStations);\n");
    int16_t status = 0;
    int32_t count = 0;
    KCALL(m_kelxPlate, 7, VT_I2, &status, KELX_PI4, &count);
    // This line uses %u with an unsigned, whereas plate_count passes an unsigned long for %lu, so
    // the body is written out here instead of going through that helper.
    kelx_log_value("numberStations==%u\n", static_cast<unsigned>(count));
    zvlobj r = plate_result(2, status);
    if (status == 0)
        kelx_put(r, 1, zvl_int_obj(count));
    return r;
}

zvlobj KelxPlate_GetTrimMargins(int, zvlobj*)
{
    if (no_plate())
        return missing_plate();
    kelx_log_call(kelx_record_file, "m_kelxPlate.GetTrimMargins(&bottom, &top, &left, &right);\n");
    int16_t status = 0;
    // The order is bottom, top, left, right, both in the call and in slots 1 to 4 of the result.
    double m[4] = {};
    KCALL(m_kelxPlate, 8, VT_I2, &status, KELX_PR8 KELX_PR8 KELX_PR8 KELX_PR8, &m[0], &m[1], &m[2], &m[3]);
    kelx_log_value("bottom==%f) && (top==%f) && (left==%f) && (right==%f)\n", m[0], m[1], m[2], m[3]);
    zvlobj r = plate_result(5, status);
    if (status == 0)
        for (int k = 0; k < 4; ++k)
            kelx_put(r, 1 + k, flt_obj(m[k]));
    return r;
}

zvlobj KelxPlate_GetSheetSize(int, zvlobj*)
{
    if (no_plate())
        return missing_plate();
    kelx_log_call(kelx_record_file, "m_kelxPlate.GetSheetSize(&length, &width);\n");
    int16_t status = 0;
    double length = 0, width = 0;
    // Length comes before width in the call, and the result keeps that order in slots 1 and 2.
    KCALL(m_kelxPlate, 9, VT_I2, &status, KELX_PR8 KELX_PR8, &length, &width);
    kelx_log_value("length==%f) && (width==%f)\n", length, width);
    zvlobj r = plate_result(3, status);
    if (status == 0) {
        kelx_put(r, 1, flt_obj(length));
        kelx_put(r, 2, flt_obj(width));
    }
    return r;
}

zvlobj KelxPlate_InitDesignLineScan(int, zvlobj* argp)
{
    // Starts the scan that GetDesignLine then reads one line at a time; slot 1 tells how many
    // lines to ask for. The position in the scan is kept by the plate, not here, and
    // ExportEmbDesign makes the same two calls on the same plate object.
    if (no_plate())
        return missing_plate();
    int a = int_arg(argp, 1), b = int_arg(argp, 2), c = int_arg(argp, 3);
    kelx_log_call(kelx_record_file, "m_kelxPlate.InitDesignLineScan(%d, %d, %d, &numItems);\n", a, b, c);
    int16_t status = 0;
    int32_t count = 0;
    KCALL(m_kelxPlate, 10, VT_I2, &status, KELX_I4 KELX_I4 KELX_I4 KELX_PI4, a, b, c, &count);
    kelx_log_value("numItems==%lu\n", static_cast<unsigned long>(static_cast<uint32_t>(count)));
    zvlobj r = plate_result(2, status);
    if (status == 0)
        kelx_put(r, 1, zvl_int_obj(count));
    return r;
}

zvlobj KelxPlate_InitTopLevelScan(int, zvlobj* argp)
{
    // Like InitDesignLineScan it returns a number of items, but it passes two integers and no
    // third argument.
    return plate_count(22, 2, argp, "m_kelxPlate.InitTopLevelScan(%d, %d, &numItems);\n", "numItems==%lu\n");
}

zvlobj KelxPlate_GetDesignLine(int, zvlobj*)
{
    if (no_plate())
        return missing_plate();
    kelx_log_call(kelx_record_file,
                  "m_kelxPlate.GetDesignLine(&geomType, &lineType, &x1, &y1, &x2, &y2, &x3, &y3, &x4, &y4);\n");
    int16_t status = 0;
    int32_t geometry = 0, type = 0;
    double v[8] = {};
    KCALL(m_kelxPlate, 11, VT_I2, &status,
          KELX_PI4 KELX_PI4 KELX_PR8 KELX_PR8 KELX_PR8 KELX_PR8 KELX_PR8 KELX_PR8 KELX_PR8 KELX_PR8, &geometry, &type,
          &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    // The log gets the coordinates as the plate gave them, to six decimals, before they are
    // rounded for the script. The two can therefore differ: 1.23456 is logged as 1.234560 and
    // returned as 1.235.
    kelx_log_value("(geomType==%lu) && (lineType==%lu) && (x1==%f) && (y1==%f) && (x2==%f) && (y2==%f) && (x3==%f) && "
                   "(y3==%f) && (x4==%f) && (y4==%f)\n",
                   static_cast<unsigned long>(static_cast<uint32_t>(geometry)),
                   static_cast<unsigned long>(static_cast<uint32_t>(type)), v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                   v[7]);
    // Status 1 is treated as a line that was delivered: slot 0 shows the 1, no error text is
    // fetched, and the values are filled in as for 0.
    zvlobj r = plate_result(11, status, true);
    if (status == 0 || status == 1) {
        kelx_put(r, 1, zvl_int_obj(geometry));
        kelx_put(r, 2, zvl_int_obj(type));
        // x1 goes to slot 3 and y4 to slot 10. Each value is rounded to a thousandth, so -0.0012
        // comes back as -0.001. The export reads the plate directly and works with the unrounded
        // values.
        for (int k = 0; k < 8; ++k)
            kelx_put(r, 3 + k, flt_obj(kelx_round3(v[k])));
    }
    return r;
}

zvlobj KelxPlate_GetDesignText(int, zvlobj*)
{
    if (no_plate())
        return missing_plate();
    kelx_log_call(kelx_record_file,
                  "m_kelxPlate.GetDesignText(&centerX, &centerY, &pointSize, &wScale, &angle, &fontName, &fontStyle, "
                  "&expand, &text, &textWidth);\n");
    int16_t status = 0;
    double d[5] = {}, expand = 0, width = 0;
    BSTR font = nullptr, text = nullptr;
    int32_t style = 0;
    // The call hands out two strings. If it throws after one has been allocated, the handler frees
    // both, which does nothing for a pointer still null, and lets the exception go on.
    try {
        KCALL(m_kelxPlate, 23, VT_I2, &status,
              KELX_PR8 KELX_PR8 KELX_PR8 KELX_PR8 KELX_PR8 KELX_PBSTR KELX_PI4 KELX_PR8 KELX_PBSTR KELX_PR8, &d[0], &d[1],
              &d[2], &d[3], &d[4], &font, &style, &expand, &text, &width);
    } catch (...) {
        SysFreeString(font);
        SysFreeString(text);
        throw;
    }
    // The copies must be made before the strings are freed. The same copies serve the log and the
    // result; each ends at the first NUL.
    std::string font_a = kelx_text_a(font), text_a = kelx_text_a(text);
    SysFreeString(font);
    SysFreeString(text);
    kelx_log_value("(centerX==%f) && (centerY==%f) && (pointSize==%f) && (wScale==%f) && (angle==%f) && "
                   "(fontName==%s) && (fontStyle==%lu) && (expand==%f) && (text==%s) && (textWidth==%f)\n",
                   d[0], d[1], d[2], d[3], d[4], font_a.c_str(), static_cast<unsigned long>(static_cast<uint32_t>(style)),
                   expand, text_a.c_str(), width);
    // As in GetDesignLine, status 1 comes with valid values. Slots 1 to 5 hold centre x, centre y,
    // point size, width scale and angle, followed by font, style, expand, text and text width.
    zvlobj r = plate_result(11, status, true);
    if (status == 0 || status == 1) {
        for (int k = 0; k < 5; ++k)
            kelx_put(r, 1 + k, flt_obj(d[k]));
        kelx_put(r, 6, kelx_text(font_a));
        kelx_put(r, 7, zvl_int_obj(style));
        kelx_put(r, 8, flt_obj(expand));
        kelx_put(r, 9, kelx_text(text_a));
        kelx_put(r, 10, flt_obj(width));
    }
    return r;
}

zvlobj KelxPlate_GetStationPosition(int, zvlobj* argp)
{
    return station(argp, false);
}

zvlobj KelxPlate_GetStationPositionWithNegateX(int, zvlobj* argp)
{
    return station(argp, true);
}

zvlobj KelxPlate_GetErrorString(int, zvlobj*)
{
    if (no_plate())
        return missing_plate();
    // Slot 0 stays nil, as there is no status to report; the text goes into slot 1, where the
    // other results carry their error text. A missing plate can be told apart by the -1 in slot 0.
    zvlobj r = kelx_array(2);
    kelx_put(r, 1, kelx_text(kelx_plate_error()));
    return r;
}

zvlobj KelxPlate_NewTemporaryDesign(int, zvlobj*)
{
    return plate_void(19, "m_kelxPlate.NewTemporaryDesign();\n");
}

zvlobj KelxPlate_CloseTemporaryDesign(int, zvlobj*)
{
    return plate_void(20, "m_kelxPlate.CloseTemporaryDesign();\n");
}

zvlobj KelxPlate_InitCoordinateList(int, zvlobj*)
{
    // The coordinate list lives in the plate. AddCoordinate and UndoCoordinate pass straight
    // through to it, and nothing is kept on this side.
    return plate_void(15, "m_kelxPlate.InitCoordinateList();\n");
}

zvlobj KelxPlate_AddCoordinate(int, zvlobj* argp)
{
    if (no_plate())
        return missing_plate();
    double x = zvl_real(zvl_arg(argp, 1)), y = zvl_real(zvl_arg(argp, 2));
    kelx_log_call(kelx_record_file, "m_kelxPlate.AddCoordinate(%f, %f);\n", x, y);
    KCALL(m_kelxPlate, 16, VT_EMPTY, nullptr, KELX_R8 KELX_R8, x, y);
    return kelx_pair(0, nullptr);
}

zvlobj KelxPlate_UndoCoordinate(int, zvlobj*)
{
    if (no_plate())
        return missing_plate();
    kelx_log_call(kelx_record_file, "m_kelxPlate.UndoCoordinate();\n");
    int16_t status = 0;
    KCALL(m_kelxPlate, 17, VT_I2, &status, "");
    // The plate is not asked for its error text here, so slot 1 is nil whatever the status.
    return kelx_pair(status, nullptr);
}

zvlobj KelxPlate_InitBleedToolScan(int, zvlobj* argp)
{
    if (no_plate())
        return missing_plate();
    int tool = int_arg(argp, 1);
    double offset = zvl_real(zvl_arg(argp, 2));
    kelx_log_call(kelx_record_file, "m_kelxPlate.InitBleedToolScan(%d,%f, &numItems);\n", tool, offset);
    int16_t status = 0;
    int32_t count = 0;
    // The parameter string must follow the mixed order of the arguments: an integer, a double by
    // value, then the address of the count.
    KCALL(m_kelxPlate, 18, VT_I2, &status, KELX_I4 KELX_R8 KELX_PI4, tool, offset, &count);
    kelx_log_value("numItems==%lu\n", static_cast<unsigned long>(static_cast<uint32_t>(count)));
    zvlobj r = plate_result(2, status);
    if (status == 0)
        kelx_put(r, 1, zvl_int_obj(count));
    return r;
}

zvlobj KelxPlate_PutDesignLine(int, zvlobj* argp)
{
    if (no_plate())
        return missing_plate();
    int geometry = int_arg(argp, 1), type = int_arg(argp, 2);
    zvlobj values = zvl_arg(argp, 3);
    // Eight numbers are read: a shorter array, or one holding something else, does not fit.
    if (zvl_type(values) != ZVL_ARRAY || zvl_array_length(values) < 8)
        return zbltin_bad_args;
    double v[8];
    // All eight values are checked and copied before anything is logged or sent, so a bad element
    // leaves the plate untouched. Integers are accepted as well as reals, and elements after the
    // eighth are ignored.
    for (int k = 0; k < 8; ++k) {
        if (!is_number(zvl_array_elements(values)[k]))
            return zbltin_bad_args;
        v[k] = zvl_number(zvl_array_elements(values)[k]);
    }
    kelx_log_call(kelx_record_file, "m_kelxPlate.PutDesignLine(%d, %d, %f, %f, %f, %f, %f, %f, %f, %f);\n", geometry,
                  type, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    int16_t status = 0;
    KCALL(m_kelxPlate, 14, VT_I2, &status,
          KELX_I4 KELX_I4 KELX_R8 KELX_R8 KELX_R8 KELX_R8 KELX_R8 KELX_R8 KELX_R8 KELX_R8, geometry, type, v[0], v[1],
          v[2], v[3], v[4], v[5], v[6], v[7]);
    // The method returns nothing but its status, so slot 1 is nil on success and the error text
    // otherwise.
    return plate_result(2, status);
}

// ---- Layout ----

zvlobj KelxLayout_SetSheetSize(int argc, zvlobj* argp)
{
    if (no_layout())
        return missing_layout();
    // The first two arguments are required and the others optional. Those left out keep the 0.0
    // the array starts with.
    if (argc < 2 || argc > 6)
        return zbltin_bad_args;
    double a[6] = {};
    for (int k = 1; k <= argc; ++k) {
        if (!is_number(zvl_arg(argp, k)))
            return zbltin_bad_args;
        a[k - 1] = zvl_number(zvl_arg(argp, k));
    }
    // The sixth argument goes fifth and the fifth sixth.
    const double p[6] = {a[0], a[1], a[2], a[3], a[5], a[4]};
    // The log shows the order sent, not the order given. Five arguments 10, 20, 1, 2, 3 are logged
    // as 10, 20, 1, 2, 0, 3, because the missing sixth supplies the fifth place.
    kelx_log_call(kelx_record_file, "m_kelxLayout.SetSheetSize(%f, %f, %f, %f, %f, %f);\n", p[0], p[1], p[2], p[3], p[4],
                  p[5]);
    int16_t status = 0;
    KCALL(m_kelxLayout, 1, VT_I2, &status, KELX_R8 KELX_R8 KELX_R8 KELX_R8 KELX_R8 KELX_R8, p[0], p[1], p[2], p[3], p[4],
          p[5]);
    return kelx_pair(0, nullptr);
}

zvlobj KelxLayout_AddOneup(int, zvlobj* argp)
{
    if (no_layout())
        return missing_layout();
    char oneup[256];
    // The name is converted from UTF-8 to the local encoding in a buffer of 256 bytes. If the
    // conversion fails, nothing is logged and the layout is not called.
    if (!kelx_text_u(zvl_arg(argp, 1), oneup))
        return zbltin_bad_args;
    kelx_log_call(kelx_record_file, "m_kelxLayout.AddOneup(%s);\n", oneup);
    int32_t n = 0;
    KCALL(m_kelxLayout, 2, VT_I4, &n, KELX_TXT, oneup);
    // Only the low 16 bits of the result count, read as a signed number: 0x00010005 gives 5,
    // 0x0000FFFF gives -1, and 0x00010000 counts as zero.
    int16_t low = static_cast<int16_t>(n & 0xFFFF);
    if (low != 0)
        return kelx_pair(low, nullptr);
    // Zero is the case in which the layout is asked for its error text, the reverse of
    // layout_pair, so a script must look at slot 1 when slot 0 is 0.
    return kelx_pair(0, kelx_layout_error().c_str());
}

namespace {

// Success gives a plain integer, while a missing layout gives the usual pair with -1. A script has
// to tell the two types apart before using the result.
zvlobj layout_count(DISPID id, zvlobj* argp, const char* call_line, const char* value_line)
{
    if (no_layout())
        return missing_layout();
    int v = int_arg(argp, 1);
    kelx_log_call(kelx_record_file, call_line, v);
    int32_t n = 0;
    KCALL(m_kelxLayout, id, VT_I4, &n, KELX_I4, v);
    kelx_log_value(value_line, static_cast<unsigned long>(static_cast<uint32_t>(n)));
    return zvl_int_obj(n);
}

}  // namespace

zvlobj KelxLayout_ReturnMaxColumnsPerSheet(int, zvlobj* argp)
{
    return layout_count(3, argp, "m_kelxLayout.ReturnMaxColumnsPerSheet(%d);\n", "numColumns==%lu\n");
}

zvlobj KelxLayout_ReturnMaxRowsPerSheet(int, zvlobj* argp)
{
    return layout_count(4, argp, "m_kelxLayout.ReturnMaxRowsPerSheet(%d);\n", "numRows==%lu\n");
}

zvlobj KelxLayout_Nest(int, zvlobj* argp)
{
    if (no_layout())
        return missing_layout();
    int a = int_arg(argp, 1), b = int_arg(argp, 2), c = int_arg(argp, 3), d = int_arg(argp, 4);
    kelx_log_call(kelx_record_file, "m_kelxLayout.Nest(%d, %d, %d, %d);\n", a, b, c, d);
    int16_t status = 0;
    KCALL(m_kelxLayout, 5, VT_I2, &status, KELX_I4 KELX_I4 KELX_I4 KELX_I4, a, b, c, d);
    return layout_pair(status);
}

zvlobj KelxLayout_PlaceOneupOnSheet(int argc, zvlobj* argp)
{
    if (no_layout())
        return missing_layout();
    if (argc < 1 || argc > 6)
        return zbltin_bad_args;
    // The arguments are checked in full before one is read, so a call with a bad argument never
    // reaches the layout. The first, second and sixth must be integers; the third to fifth may be
    // integers or reals. Thus 2.0 is refused as the second but 3 is accepted as the third.
    for (int k = 1; k <= argc; ++k) {
        int t = zvl_type(zvl_arg(argp, k));
        bool integer = k == 1 || k == 2 || k == 6;
        if (integer ? t != ZVL_INTEGER : !is_number(zvl_arg(argp, k)))
            return zbltin_bad_args;
    }
    int oneup = int_arg(argp, 1);
    // Arguments left out become zero, and the layout receives six values in every case: 7, 1, 2.5
    // is sent as 7, 1, 2.5, 0, 0, 0.
    int i2 = argc >= 2 ? int_arg(argp, 2) : 0;
    double x = argc >= 3 ? zvl_number(zvl_arg(argp, 3)) : 0.0;
    double y = argc >= 4 ? zvl_number(zvl_arg(argp, 4)) : 0.0;
    double angle = argc >= 5 ? zvl_number(zvl_arg(argp, 5)) : 0.0;
    int i6 = argc >= 6 ? int_arg(argp, 6) : 0;
    kelx_log_call(kelx_record_file, "m_kelxLayout.PlaceOneupOnSheet(%d, %d, %f, %f, %f, %d);\n", oneup, i2, x, y, angle,
                  i6);
    int16_t status = 0;
    KCALL(m_kelxLayout, 6, VT_I2, &status, KELX_I4 KELX_I4 KELX_R8 KELX_R8 KELX_R8 KELX_I4, oneup, i2, x, y, angle, i6);
    return layout_pair(status);
}

zvlobj KelxLayout_ShrinkSheet(int, zvlobj* argp)
{
    if (no_layout())
        return missing_layout();
    int a = int_arg(argp, 1), b = int_arg(argp, 2);
    kelx_log_call(kelx_record_file, "m_kelxLayout.ShrinkSheet(%d, %d);\n", a, b);
    int16_t status = 0;
    // The method takes 16-bit integers. The inner cast narrows the value and the outer one gives
    // the int that a short becomes in a variadic call. Values must lie within -32768 to 32767,
    // since 40000 would arrive as -25536; the log shows the value before narrowing.
    KCALL(m_kelxLayout, 7, VT_I2, &status, KELX_I2 KELX_I2, static_cast<int>(static_cast<int16_t>(a)),
          static_cast<int>(static_cast<int16_t>(b)));
    return layout_pair(status);
}

zvlobj KelxLayout_ClearSheet(int, zvlobj*)
{
    // The result is nil with or without a layout, so a script cannot tell from it whether a sheet
    // was cleared.
    if (no_layout())
        return nil_obj();
    kelx_log_call(kelx_record_file, "m_kelxLayout.ClearSheet();\n");
    KCALL(m_kelxLayout, 8, VT_EMPTY, nullptr, "");
    return nil_obj();
}

zvlobj KelxLayout_SetNestData(int, zvlobj* argp)
{
    if (no_layout())
        return missing_layout();
    int a = int_arg(argp, 1);
    double b = zvl_real(zvl_arg(argp, 2)), c = zvl_real(zvl_arg(argp, 3));
    int d = int_arg(argp, 4);
    kelx_log_call(kelx_record_file, "m_kelxLayout.SetNestData(%d, %f, %f, %d);\n", a, b, c, d);
    int16_t status = 0;
    // The last parameter is a 16-bit integer, unlike the first, so it is narrowed in the same way
    // as in ShrinkSheet.
    KCALL(m_kelxLayout, 10, VT_I2, &status, KELX_I4 KELX_R8 KELX_R8 KELX_I2, a, b, c,
          static_cast<int>(static_cast<int16_t>(d)));
    return layout_pair(status);
}

zvlobj KelxLayout_SetNestData2(int argc, zvlobj* argp)
{
    if (no_layout())
        return missing_layout();
    if (checkpar(argc, argp, 6, 6, ZVL_INTEGER, ZVL_REAL, ZVL_REAL, ZVL_REAL, ZVL_REAL, ZVL_INTEGER) < 0)
        return zbltin_bad_args;
    int a = int_arg(argp, 1);
    double r[4];
    // Arguments 2 to 5 go to r[0] to r[3].
    for (int k = 0; k < 4; ++k)
        r[k] = zvl_number(zvl_arg(argp, 2 + k));
    int f = int_arg(argp, 6);
    kelx_log_call(kelx_record_file, "m_kelxLayout.SetNestData2(%d, %f, %f, %f, %f, %d);\n", a, r[0], r[1], r[2], r[3],
                  f);
    // A control that lacks member 11 makes the call throw. Catching it here gives the script a
    // pair with -1 and a text instead of an exception. The error text fetched by layout_pair is
    // inside the try too, so a failure there is handled the same way.
    try {
        int16_t status = 0;
        KCALL(m_kelxLayout, 11, VT_I2, &status, KELX_I4 KELX_R8 KELX_R8 KELX_R8 KELX_R8 KELX_I2, a, r[0], r[1], r[2],
              r[3], static_cast<int>(static_cast<int16_t>(f)));
        return layout_pair(status);
    } catch (const COleDispatchException& e) {
        // The description is printed to standard output and also returned in slot 1; both fall
        // back to "unknown error" when it is empty.
        kelx_report_dispatch(e);
        return kelx_pair(-1, kelx_exception_text(e).c_str());
    } catch (const COleException& e) {
        kelx_report_ole(SET_NEST_DATA2_LINE, e.m_sc);
        return kelx_pair(-1, "unknown error");
    }
}

zvlobj KelxLayout_SecondaryGutterSupported(int, zvlobj*)
{
    // The answer is a plain integer and not a pair: 1 for supported, 0 for not supported, and -1
    // when it cannot be told, as without a layout.
    if (no_layout())
        return zvl_int_obj(-1);
    try {
        int16_t status = 0;
        // The probe is a real call of the member SetNestData2 uses, not a lookup, so the layout
        // receives these values. Its status plays no part: that the call returned at all shows the
        // member exists.
        KCALL(m_kelxLayout, 11, VT_I2, &status, KELX_I4 KELX_R8 KELX_R8 KELX_R8 KELX_R8 KELX_I2, 1, 0.0, 0.0, 0.0, 0.0,
              1);
        return zvl_int_obj(1);
    } catch (const COleDispatchException& e) {
        kelx_report_dispatch(e);
        return zvl_int_obj(-1);
    } catch (const COleException& e) {
        // Only DISP_E_MEMBERNOTFOUND proves that the control lacks the member. Any other OLE error
        // says nothing about it and gives -1.
        return zvl_int_obj(e.m_sc == DISP_E_MEMBERNOTFOUND ? 0 : -1);
    }
}

// ---- Tuning ----

namespace {

zvlobj tuning_dialog(DISPID id, const char* method, zvlobj* argp)
{
    // Unlike the plate and layout, the tuning object is held by pointer, and it is null before one
    // is made and again after each dialog.
    if (m_kelxImportTuning == nullptr)
        return kelx_pair(-1, KELX_NO_CONTROL);
    int kind = int_arg(argp, 1);
    char text[256];
    // This check comes before the guard below is set up, so a bad text argument leaves the tuning
    // object in place for another try.
    if (!kelx_text_u(zvl_arg(argp, 2), text))
        return zbltin_bad_args;
    kelx_log_call(kelx_record_file, "m_kelxImportTuning->%s((short)\"%d\",(LPCSTR)\"%s\")\n", method, kind, text);
    // The tuning object serves one dialog, whatever comes of it.
    struct drop {
        ~drop()
        {
            // Runs when the function is left, by return or by exception. That is late enough for
            // kelx_tuning_error, which still needs the object to fetch its text.
            delete m_kelxImportTuning;
            // Clearing the pointer keeps kelx_state_release from deleting the object twice, and
            // makes the next dialog call report KELX_NO_CONTROL until a new object is set.
            m_kelxImportTuning = nullptr;
        }
    } dropped;
    int16_t status = 0;
    KCALL(*m_kelxImportTuning, id, VT_I2, &status, KELX_I2 KELX_TXT, static_cast<int>(static_cast<int16_t>(kind)), text);
    zvlobj r = kelx_array(2);
    kelx_put(r, 0, zvl_int_obj(status));
    if (status != 0)
        kelx_put(r, 1, kelx_text(kelx_tuning_error()));
    return r;
}

}  // namespace

zvlobj KelxTune_RunFileDlg(int, zvlobj* argp)
{
    // The name only appears in the log; the dispatch id selects the dialog. Ids 1 and 3 are the
    // two dialogs, and 2 is the error text read by kelx_tuning_error.
    return tuning_dialog(1, "RunImportTuningFileDlg", argp);
}

zvlobj KelxTune_RunItemDlg(int, zvlobj* argp)
{
    return tuning_dialog(3, "RunImportTuningItemDlg", argp);
}
