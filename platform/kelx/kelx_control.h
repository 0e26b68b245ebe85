// Stand-in for the automation control and its objects: the control
// ("Vextrel-X.KelXCtrl.1") opens, queries and saves real design documents
// through KVDLibShared; its plate object answers from the open layout
// (a CCadMfgDoc); its layout object keeps a sheet and the one-ups added to
// it; the tuning object ("Vextrel-X.KelXTuningFile.1") stands for the import
// dialogs. Every method checks its identifier, return type and parameter
// types; tests script statuses, exceptions and failed creations here and
// read every call in the driver's log (dispatch.h).
#pragma once

#include "platform/kelx/dispatch.h"

enum kelx_object_kind {
    KELX_CONTROL = 0,
    KELX_PLATE = 1,
    KELX_LAYOUT = 2,
    KELX_TUNING = 3,
};

// Registers the two creatable objects (also done by the first call below).
void kelx_control_register();

// Until kelx_reset: a call of method id on an object of that kind does no
// work and returns value (its status or result); a non-empty error text
// (UTF-8) becomes the object's error text.
void kelx_script_return(int kind, DISPID id, long value, const char* error_text);
// Until kelx_reset: a call of method id raises. With DISP_E_EXCEPTION the
// method reports an error with the source and description (UTF-8); any other
// code is a failure of the call itself (DISP_E_MEMBERNOTFOUND: the object has
// no such method).
void kelx_script_raise(int kind, DISPID id, SCODE scode, const char* source, const char* description);
// Until kelx_reset: creating the object of progid fails with scode.
void kelx_script_create_failure(const char* progid, SCODE scode);
// A design line that the plate's next GetDesignLine hands out ahead of the
// document's (in the order queued), with status 0.
void kelx_script_design_line(long geometry, long lineType, const double values[8]);
// Drops every script and queued line, and empties the call log.
void kelx_reset();
// Objects alive now (tests: every reference given up).
int kelx_live_objects();
