// The builtins that make, fetch and drop the control's objects and the record
// log, and the builtins that call the control's own methods.
#pragma once

#include "platform/zvlshr/zvlshr.h"

// Objects and record log.
zvlobj Kelx_LoadControl(int argc, zvlobj* argp);
// Needs a loaded control. The object is kept in shared state and not returned; the script gets
// only a status pair.
zvlobj Kelx_PlateMaking(int argc, zvlobj* argp);
zvlobj Kelx_Layout(int argc, zvlobj* argp);
zvlobj KelxLayout_Release(int argc, zvlobj* argp);
// Ends the use of the control: afterwards Kelx_LoadControl must run again before the control's
// methods can be called.
zvlobj Kelx_ImportTuning(int argc, zvlobj* argp);
zvlobj Kelx_StartRecord(int argc, zvlobj* argp);
// Returns 1 whether or not a record was open.
zvlobj Kelx_EndRecord(int argc, zvlobj* argp);

// The control's methods.
zvlobj Kelx_GetCADVersion(int argc, zvlobj* argp);
zvlobj Kelx_OpenDesign(int argc, zvlobj* argp);
zvlobj Kelx_OpenDesignWithTuning(int argc, zvlobj* argp);
zvlobj Kelx_CloseDesign(int argc, zvlobj* argp);
zvlobj Kelx_GetDesignType(int argc, zvlobj* argp);
zvlobj Kelx_GetWorkSpaceUnits(int argc, zvlobj* argp);
// Returns a pair with the text in its second place, also when the last call succeeded.
zvlobj Kelx_GetErrorString(int argc, zvlobj* argp);
zvlobj Kelx_PlotDesign(int argc, zvlobj* argp);
zvlobj Kelx_RunStandard(int argc, zvlobj* argp);
zvlobj Kelx_RebuildDesign(int argc, zvlobj* argp);
zvlobj Kelx_EndStandard(int argc, zvlobj* argp);
zvlobj Kelx_GetNumericVariable(int argc, zvlobj* argp);
// The name is the only argument; on success the second place of the pair is a real, on failure the
// error text.
zvlobj Kelx_GetNumericCode(int argc, zvlobj* argp);
zvlobj Kelx_SetNumericVariable(int argc, zvlobj* argp);
zvlobj Kelx_GetTextVariable(int argc, zvlobj* argp);
zvlobj Kelx_GetTextCode(int argc, zvlobj* argp);
zvlobj Kelx_SetTextVariable(int argc, zvlobj* argp);
zvlobj Kelx_SaveDesign(int argc, zvlobj* argp);
zvlobj Kelx_RegisterBitmap(int argc, zvlobj* argp);
// The side is an optional fifth argument.
zvlobj Kelx_RegisterBitmapSide(int argc, zvlobj* argp);
zvlobj Kelx_GetDesignRevision(int argc, zvlobj* argp);
zvlobj Kelx_SetAttendedMode(int argc, zvlobj* argp);
zvlobj Kelx_getAttendedMode(int argc, zvlobj* argp);
// Takes the path and two numbers, and also sets the control's overlay class, which is not set back
// afterwards.
zvlobj Kelx_SaveAsBitmap(int argc, zvlobj* argp);
zvlobj Kelx_GetUnit(int argc, zvlobj* argp);
zvlobj Kelx_SetUnit(int argc, zvlobj* argp);
zvlobj Kelx_GetPrintSide(int argc, zvlobj* argp);
zvlobj Kelx_SetPrintSide(int argc, zvlobj* argp);
zvlobj Kelx_GetGrainDirection(int argc, zvlobj* argp);
zvlobj Kelx_SetGrainDirection(int argc, zvlobj* argp);
zvlobj Kelx_SaveAs3DVRML(int argc, zvlobj* argp);
// Takes the path and up to ten optional arguments, filled by position, so a later one can be given
// only together with those before it.
zvlobj Kelx_SaveAs3DVRMLOpt(int argc, zvlobj* argp);
zvlobj Kelx_HasFoldAngles(int argc, zvlobj* argp);
zvlobj Kelx_OutputDesign(int argc, zvlobj* argp);
zvlobj Kelx_SetStyleWorkspace(int argc, zvlobj* argp);
zvlobj Kelx_SetCodeForEmbDesign(int argc, zvlobj* argp);
zvlobj Kelx_SetCodeForManufacturing(int argc, zvlobj* argp);
zvlobj Kelx_GetDesignName(int argc, zvlobj* argp);
