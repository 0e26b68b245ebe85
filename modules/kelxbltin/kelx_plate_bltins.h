// The builtins of the control's plate and layout objects and of the tuning
// object, and the export of an embedded design of the plate into a design
// file of the kernel.
#pragma once

#include "platform/kelx/dispatch.h"
#include "platform/zvlshr/zvlshr.h"

zvlobj KelxPlate_GetNumEmbDesigns(int argc, zvlobj* argp);
zvlobj KelxPlate_GetEmbDesignName(int argc, zvlobj* argp);
zvlobj KelxPlate_GetEmbDesignNumberUp(int argc, zvlobj* argp);
zvlobj KelxPlate_GetNumDesignPrintitems(int argc, zvlobj* argp);
zvlobj KelxPlate_GetPrintitemName(int argc, zvlobj* argp);
zvlobj KelxPlate_GetPrintitemNumberUp(int argc, zvlobj* argp);
zvlobj KelxPlate_GetNumStations(int argc, zvlobj* argp);
zvlobj KelxPlate_GetTrimMargins(int argc, zvlobj* argp);
zvlobj KelxPlate_GetSheetSize(int argc, zvlobj* argp);
zvlobj KelxPlate_InitDesignLineScan(int argc, zvlobj* argp);
zvlobj KelxPlate_InitTopLevelScan(int argc, zvlobj* argp);
zvlobj KelxPlate_GetDesignLine(int argc, zvlobj* argp);
zvlobj KelxPlate_GetDesignText(int argc, zvlobj* argp);
zvlobj KelxPlate_GetStationPosition(int argc, zvlobj* argp);
zvlobj KelxPlate_GetStationPositionWithNegateX(int argc, zvlobj* argp);
zvlobj KelxPlate_GetErrorString(int argc, zvlobj* argp);
zvlobj KelxPlate_NewTemporaryDesign(int argc, zvlobj* argp);
zvlobj KelxPlate_CloseTemporaryDesign(int argc, zvlobj* argp);
zvlobj KelxPlate_InitCoordinateList(int argc, zvlobj* argp);
zvlobj KelxPlate_AddCoordinate(int argc, zvlobj* argp);
zvlobj KelxPlate_UndoCoordinate(int argc, zvlobj* argp);
zvlobj KelxPlate_InitBleedToolScan(int argc, zvlobj* argp);
zvlobj KelxPlate_PutDesignLine(int argc, zvlobj* argp);

zvlobj KelxLayout_SetSheetSize(int argc, zvlobj* argp);
zvlobj KelxLayout_AddOneup(int argc, zvlobj* argp);
zvlobj KelxLayout_ReturnMaxColumnsPerSheet(int argc, zvlobj* argp);
zvlobj KelxLayout_ReturnMaxRowsPerSheet(int argc, zvlobj* argp);
zvlobj KelxLayout_Nest(int argc, zvlobj* argp);
zvlobj KelxLayout_PlaceOneupOnSheet(int argc, zvlobj* argp);
zvlobj KelxLayout_ShrinkSheet(int argc, zvlobj* argp);
zvlobj KelxLayout_ClearSheet(int argc, zvlobj* argp);
zvlobj KelxLayout_SetNestData(int argc, zvlobj* argp);
zvlobj KelxLayout_SetNestData2(int argc, zvlobj* argp);
zvlobj KelxLayout_SecondaryGutterSupported(int argc, zvlobj* argp);

zvlobj KelxTune_RunFileDlg(int argc, zvlobj* argp);
zvlobj KelxTune_RunItemDlg(int argc, zvlobj* argp);

zvlobj KelxPlate_ExportEmbDesign(int argc, zvlobj* argp);
// Writes the lines of the plate's scan (arguments a and b) into a new design
// saved at path: 0 when the scan cannot start, else what the save returns
// (1 when the file was written).
int kelx_export_emb_design(long a, long b, const char* path, COleDispatchDriver* plate);
