// What the Kelx builtins hold between calls (the drivers of the control, its
// plate and layout objects and the tuning object, and the record log) and
// what they share: result pairs, the text conversions towards and from the
// control, the record-log writers, the reports of a failed call and the
// edge that keeps an exception from leaving a builtin.
#pragma once

#include <cstdio>
#include <string>

#include "platform/kelx/dispatch.h"
#include "platform/zvlshr/zvlshr.h"

extern COleDispatchDriver* m_kelx;             // the control, made by Kelx_LoadControl
extern COleDispatchDriver m_kelxPlate;         // the control's plate object
extern COleDispatchDriver m_kelxLayout;        // the control's layout object
extern COleDispatchDriver* m_kelxImportTuning; // the tuning object, made by Kelx_ImportTuning
extern FILE* kelx_record_file;

extern const char* const KELX_NO_CONTROL;
extern const char* const KELX_NO_PLATE;
extern const char* const KELX_NO_LAYOUT;
extern const char* const KELX_CREATE_FAILED;

// Parameter type lists of the calls (a byte string each).
#define KELX_TXT "\x0e"
#define KELX_I2 "\x02"
#define KELX_I4 "\x03"
#define KELX_R4 "\x04"
#define KELX_R8 "\x05"
#define KELX_BOOL "\x0b"
#define KELX_VARIANT "\x0c"
#define KELX_PI2 "\x42"
#define KELX_PI4 "\x43"
#define KELX_PR8 "\x45"
#define KELX_PBSTR "\x48"
#define KELX_PBOOL "\x4b"
#define KELX_PARAMS(list) reinterpret_cast<const unsigned char*>(list)

// Drops the held control, tuning object and record file (module unload).
void kelx_state_release();

// ---- Results ----
// An array of n values, every one nil.
zvlobj kelx_array(int n);
void kelx_put(zvlobj array, int i, zvlobj value);
zvlobj kelx_text(const std::string& text);
// [status, text] with the status as a small integer.
zvlobj kelx_pair(long status, const char* text);

// ---- Texts ----
// A script text in the local code page, at most 255 bytes; false when it
// does not fit (the builtin then answers zbltin_bad_args).
bool kelx_text_u(zvlobj arg, char out[256]);
// A text of the control in the process's ANSI code page, whole.
std::string kelx_text_a(BSTR text);
// In UTF-8, at most 255 bytes, cut at a character boundary.
std::string kelx_text_8(BSTR text);
// Through the ANSI code page to UTF-8, at most 511 bytes, cut at a
// character boundary.
std::string kelx_text_l(BSTR text);
// A string of 256 characters whose first is 0, for a method to fill.
BSTR kelx_prealloc();

// ---- Error texts of the four interfaces (A) ----
std::string kelx_control_error();
std::string kelx_plate_error();
std::string kelx_layout_error();
std::string kelx_tuning_error();

// ---- Record log: the formatted text written whole to the file and to
// standard output while a record file is open; nothing otherwise. ----
void kelx_log_call(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void kelx_log_value(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Reports of a failed call, printed without a line end ----
void kelx_report_dispatch(const COleDispatchException& e);
void kelx_report_ole(int line, SCODE sc);

// The description of a dispatch exception, or "unknown error".
std::string kelx_exception_text(const COleDispatchException& e);

// Three decimals, the fourth rounding the third half up (also below zero).
double kelx_round3(double x);

// Runs a builtin so that no exception leaves it: a dispatch exception is
// reported and answered [-1, its description or "unknown error"], any other
// [-1, "unknown error"] after the report of its status code.
template <zbltinfunc F>
zvlobj kelx_edge(int argc, zvlobj* argp)
{
    try {
        return F(argc, argp);
    } catch (const COleDispatchException& e) {
        kelx_report_dispatch(e);
        return kelx_pair(-1, kelx_exception_text(e).c_str());
    } catch (const COleException& e) {
        kelx_report_ole(0, e.m_sc);
        return kelx_pair(-1, "unknown error");
    } catch (...) {
        return kelx_pair(-1, "unknown error");
    }
}
