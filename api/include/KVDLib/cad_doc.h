// Document objects: CCadDoc owns one kernel document and its view and runs
// commands, reads variables, evaluates expressions and saves; CCadDesDoc adds
// the queries of a design, CCadMfgDoc those of a manufacturing layout. The
// host owns every document object it receives and deletes it.
//
// Buffers given by the host have no size in these signatures: names and paths
// receive at most 260 characters and a terminator (KVD_NAME_MAX), texts of
// variables and text expressions at most 4,095 and a terminator (KVD_TEXT_MAX).
#pragma once

#include <iosfwd>

#include "KVDLib/kvdlib_export.h"
#include "KVDLib/kvdlib_types.h"

namespace KVDLib {

class CWkspLayerSel;
class COutputsOptions;

class KVDLIB_API CCadDoc {
public:
    // Takes ownership of doc and makes a view for it; the document's kind
    // code follows the type (design 1, 3D 2, manufacturing 3).
    CCadDoc(CadDocType type, zdoc_tag* doc);
    // The copy shares the document and view with its source; they are freed
    // with the last object that shares them.
    CCadDoc(const CCadDoc&);
    CCadDoc& operator=(const CCadDoc&);
    // Frees the view and the document with everything it holds.
    virtual ~CCadDoc();

    // Deletes the object (nothing for a null object).
    void DeleteDocument();
    // Sets the unit factor (25.4 for "UNI$" "I", else 1.0) and the point
    // tolerance (0.005 divided by it).
    virtual void OnPostRestoreDoc();

    // Runs a command text: 1 when it ran without error (warnings included),
    // else 0. code (at least 6 characters, not terminated here) receives the
    // six-character message code, blank on success.
    int ExeCommand(const char* command, char* const code);
    // Saves the document as a workspace under path, or under its own file
    // path when path is null or empty; flag 1 writes the newer format. 1 on
    // success (the document takes the new name), 0 on failure (names kept).
    int SaveDocument(const char* path, int flag);

    // A named variable: true with its value when it exists, else false (the
    // value 0 or an empty text). value of GetTextVar receives at most 4,095
    // characters and a terminator.
    bool GetRealVar(const char* name, float* value);
    bool GetTextVar(const char* name, char* value);
    // An expression of the design language: true with its value when it
    // evaluates. value of EvalTextExp receives at most 4,095 characters and a
    // terminator.
    bool EvalRealExp(const char* expression, float* value);
    bool EvalTextExp(const char* expression, char* value);

    // Board data: the caliper in millimetres; flute and board texts (at most
    // 4,095 characters and a terminator each).
    float GetBoard(int* corrugated, char* flute, char* board);
    void SetBoard(const char* flute, const char* board, float caliper);
    int GetCodePage();
    void SetCodePage(int codePage);

    // Display name (without folder) and file path; at most 260 characters
    // and a terminator each.
    void GetDocName(char* name);
    void GetDocPath(char* path);
    // Millimetres per user unit of the document: 1.0 or 25.4.
    float GetUserUnitsIN();
    // The extent of the view's section; (-1, 1, -1, 1) when empty.
    zsize_tag GetPlotSize();

    zdoc_tag* GetZDoc();
    zview_tag* GetZView();
    CadDocType GetDocType();

    // Builds the output section ":TEMPOUTPUT" from the selected layers with
    // the options (their defaults without options), turned to the side (1 to
    // 4, see the side variables; other values leave it as it is). Replaces
    // the output of an earlier call.
    void MakeOutputSection(CWkspLayerSel* layers, short side, COutputsOptions* options);
    // Removes the output section and the output variables "OUTCM." and "OUTPT.".
    void ClearOutputSection();

    // Hands the document to the caller, who then owns it; this object goes
    // on with a new empty document. Null while copies of this object share
    // the document.
    zdoc_tag* ReleaseZDoc();

    // The item tree as an indented text: each named section with its class,
    // its contents one level deeper and "OLD ^" after them, every item with
    // its geometry, type and pointage; to the standard output without a stream.
    void DumpItemTree(std::ofstream* out);
    // The document's log, items and variables into the file: 1, or 0 when
    // the file cannot be opened.
    int ListWorkspaceToFile(char const* path);

protected:
    zdoc_tag* m_pDoc;
    zview_tag* m_pView;
    CadDocType m_type;
    int* m_uses;  // how many objects share the document and view

private:
    void Release();
    // The transform that turns output to the given side (1 to 4).
    ztransform_tag GetOutputTrans(short side);
    void DumpItemTreeLevel(std::ofstream* out, zitemtree* node, int depth);
    void DumpItem(std::ofstream* out, zitem* item);
    void DumpString(std::ofstream* out, char const* text);
};

class KVDLIB_API CCadDesDoc : public CCadDoc {
public:
    explicit CCadDesDoc(zdoc_tag* doc);
    CCadDesDoc(const CCadDesDoc&);
    CCadDesDoc& operator=(const CCadDesDoc&);
    ~CCadDesDoc() override;

    // Overlays: their number ("ZNOL") and the name and class of overlay n.
    // name receives at most 131 characters and a terminator.
    int GetNumLayers();
    void GetLayerName(int layer, char* name, int* layerClass);
    // The layer table with what the view plots, and the view set to plot
    // the entries the table marks (with "ZNOL" := its count).
    void GetPlottingLayers(zoverlaysused* table);
    void SetPlottingLayers(zoverlaysused* table);
    // Print items (numbered from 1): their number, the name of one (at most
    // 49 characters and a terminator), and the overlays one prints (layers
    // needs room for one entry per word of the print item's layer list).
    int GetNumPrintItems();
    void GetPrintItemName(int index, char* name);
    int GetPrintItemLayers(int index, int* const layers);
    int GetPrintItemLayers(char* name, int* const layers);

    // "SIDE" and "GRAIN" (defaults -1 and 2).
    void GetSideGrain(int* side, int* grain);
    // "SIDE" becomes 1 for side 1, else -1; with mirror, a design whose side
    // changes is mirrored.
    void SetSide(int side, bool mirror);
    // "GRAIN" becomes 1 for grain 1, else 2.
    void SetGrain(int grain);
    // 1 when the design holds fold angles ("FOLDA.NFOLDS"), else 0.
    int FoldAnglesDefined();
    // Bleed lines of a print item around the points: 0 with the lines
    // (the caller's, freed with DeleteItemList), 1 when none were made.
    int GenerateBleedLines(int printItem, float offset, int count, zcoord_tag* points,
                           float value, zitem** lines);

    // Puts the layers the view shows on the clipboard as a workspace under
    // the format "Vextrel Workspace" (flag 1: the newer format): 0 done, 1
    // the clipboard cannot be opened, 2 the copy failed, 3 the workspace
    // cannot be written. The clipboard is touched only once the workspace
    // is written.
    int CopyToClipboard(int flag);
    // Joins rules drawn as consecutive tangent pieces and removes rules drawn
    // twice or overlapping within the tolerance (cutting and creasing rules).
    void DeleteDoubleLines(float tolerance);
};

class KVDLIB_API CCadMfgDoc : public CCadDoc {
public:
    explicit CCadMfgDoc(zdoc_tag* doc);
    CCadMfgDoc(const CCadMfgDoc&);
    CCadMfgDoc& operator=(const CCadMfgDoc&);
    ~CCadMfgDoc() override;

    // "SIDE", "DSIDE" and "GRAIN" (defaults -1, 1 and 2).
    void GetSideGrain(int* side, int* dside, int* grain);
    // Each value other than 1 becomes -1; with mirror, a layout whose side
    // changes is mirrored.
    void SetSide(int side, int dside, bool mirror);
    // "GRAIN" becomes 1 for grain 1, else 2.
    void SetGrain(int grain);

    // Layers: the 22 fixed manufacturing layers (0 without a document) and
    // the user layers ("ZNOL"); a layer's name (at most 4,095 characters and
    // a terminator): a user layer's name, else the fixed layer's class name.
    int GetNumMfgLayers();
    int GetNumUserDefLayers();
    void GetMfgLayerName(int layer, short user, char* name);
    // The 25 one-up layer class flags of the view's filter: the first
    // min(count, 25) read or written (missing ones written as 0).
    void GetMfgOneupPlottingLayerClasses(int* const flags, int count);
    void SetMfgOneupPlottingLayerClasses(int* const flags, int count);
    // Whether the view plots the fixed (user 0) or user layer.
    int IsMfgPlottingLayerSel(int layer, short user);
    // The view plots exactly the listed layers: below 22 a fixed layer, 22
    // and above user layer entry - 22; negative entries are ignored.
    void SetMfgPlottingLayerSel(int* const layers, int count);

    // Results of the members below that return short: 0 done; 1 not found or
    // refused; 2 nothing there; 3 kernel error; 4 no sheet; 5 no document;
    // 6 index out of range or bad scan type; 7 the scan or the item cannot be
    // taken; 8 an item was delivered.

    // Scans collect the design lines (and, for types 7 and 8, texts) of a
    // design (1-based; 0 or below the layout itself), its print item, or a
    // manufacturing layer; convert 1 turns arcs into beziers, 2 into lines.
    // Every start first empties what the previous one collected, except a
    // scan of fixed layer 0, which collects nothing and keeps the lists.
    short InitDesignLineScan(long design, long printItem, long type, short convert, long* count);
    short InitTopLevelScan(long design, long type, short convert, long* count);
    short InitMfgLayerScan(int layer, short user, int type, short convert, long* count);
    // The next line: kind 1 line, 2 arc ((a, b) centre, c radius, d sweep in
    // degrees), 3 bezier ((a, b) and (c, d) its control points).
    short GetDesignLine(long* kind, long* type, double* x1, double* y1, double* x2, double* y2, double* a,
                        double* b, double* c, double* d);
    // The next text: its point moved by the text-size offsets, height in the
    // host's units (size / 0.254), expansion, angle in degrees, font
    // "Tessoran", flag 0, the record's value after its height, its characters
    // (at most 4,095 and a terminator) and its width less half its size.
    short GetDesignText(double* x, double* y, double* height, double* expansion, double* angle, char* font,
                        long* flag, double* extra, char* text, double* offset);
    // The next text as a record (a deep copy whose text chains the caller
    // frees) with its point moved, and its characters (at most 4,095 and a
    // terminator).
    short GetPlottext(zplottext* record, char* text);

    // Embedded designs and their print items; names at most 260 characters
    // and a terminator. GetPrintitemNumberUp gives 1 when the print item is
    // placed, 2 when it is not.
    short GetNumEmbDesigns(long* count);
    short GetEmbDesignName(long design, char* name);
    short GetEmbDesignNumberUp(long design, long* count);
    short GetNumDesignPrintitems(long design, long* count);
    short GetPrintitemName(long design, long printItem, char* name);
    short GetPrintitemNumberUp(long design, long printItem, long* count);

    // Stations (one-ups, 1-based): design, print item, position and angle
    // (degrees) on the sheet, and whether x is negated.
    short GetNumStations(long* count);
    short GetStationPosition(long station, long* design, long* printItem, double* x, double* y, double* angle);
    short GetStationPositionWithNegateX(long station, long* design, long* printItem, double* x, double* y,
                                        double* angle, bool* negateX);

    // The size of ":SHEET"; the margins of ":SHEET:USABLE" inside it, first
    // and second the low-x and high-x ones (swapped for "SIDE" 1).
    short GetSheetSize(double* width, double* height);
    short GetTrimMargins(double* bottom, double* top, double* first, double* second);

protected:
    short DoInitDesignLineScan(long design, long printItem, long type, short convert, long* count);
    short DoInitMfgLayerScan(char* section, long type, short convert, long* count);
    void InitItemlist();
    void DeleteItemlist();

    zitem* m_lineList;   // design lines of the last scan start (owned)
    zitem* m_textList;   // texts of the last scan start (owned)

private:
    short getMfgPlotText(zplottext* record, char* text);
};

}  // namespace KVDLib
