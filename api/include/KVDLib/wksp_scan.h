// Layer selections and workspace scans. CWkspLayerSel holds a host's choice
// of layers of one document (design layers of a design; one-up layer classes
// and layer sections of a manufacturing layout) and turns it into section
// names and a selection filter. CWkspScan walks the processed items of a
// document, and CScanGraphicAttrsMgr follows the coloured graphics sections
// of such a walk and collects their stroke and fill outlines.
#pragma once

#include <string>
#include <vector>

#include "KVDLib/kvdlib_export.h"
#include "KVDLib/kvdlib_types.h"

namespace KVDLib {

class CCadDoc;

// Name buffers of CWkspLayerSel::GetLayerSections: 123 of 551 characters.
constexpr int KVD_LAYER_SECTIONS_MAX = 123;
constexpr int KVD_LAYER_SECTION_LEN = 551;

class KVDLIB_API CWkspLayerSel {
public:
    explicit CWkspLayerSel(CCadDoc* doc);
    // The copy shares the name buffers with its source; they are freed with
    // the last object that shares them.
    CWkspLayerSel(const CWkspLayerSel&);
    CWkspLayerSel& operator=(const CWkspLayerSel&);
    ~CWkspLayerSel();

    // Adds keep the order of first addition and never add twice. The lists
    // of the variadic forms end with -1.
    void AddOneupLayerClass(int layerClass);
    void AddOneupLayerClasses(int layerClass, ...);
    // Every overlay of a design (0 to "ZNOL") whose layer class is given.
    void AddDesignLayersByClass(int layerClass);
    void AddDesignLayersByClasses(int layerClass, ...);
    // Fixed manufacturing layers 0 to 21 and user layers below "ZNOL".
    void AddMfgFixedLayer(int index);
    void AddMfgFixedLayers(int index, ...);
    void AddMfgUserLayer(int index);
    // The user layers (a layout) or the first overlay (a design) of the name.
    void AddUserLayerByName(const char* name);

    void Clear();
    void ClearDesignLayers();
    void ClearMfgLayers();
    void ClearOneupLayerClasses();

    int GetNumOneupLayerClasses();
    std::vector<int> GetOneupLayerClasses();
    // Layer sections of a layout, else design layers.
    int GetNumLayers();
    // The section names of the selection in the object's 123 buffers (":S",
    // ":O%d" or a layout's layer section); valid until the next call. A
    // design layer past the overlay count gets an empty name.
    char** GetLayerSections();

    // The selection becomes what the document's view plots.
    void InitFromCurrentPlottingLayers();
    // The filter's class criterion from the one-up classes; unless
    // classesOnly, its section criterion from the layers too. On a design,
    // whose overlays the class criterion would reject, only classesOnly
    // touches the class criterion; otherwise the design layers alone apply.
    void SetSelData(zseldata* filter, bool classesOnly);

private:
    void Release();
    void AddDesignLayerNum(int number);
    void AddMfgLayerSec(const std::string& section);

    CCadDoc* m_doc;
    std::vector<int> m_oneupClasses;
    std::vector<int> m_designLayers;
    std::vector<std::string> m_mfgSections;
    char** m_names;
    int* m_uses;  // how many objects share the name buffers
};

// Where a scan starts: 0 the view's section through the view's filter, 1 the
// document's current section, 2 the output section ":TEMPOUTPUT" (made when
// missing). Other values act as 1.
enum WkspScanType : int {
    WKSPSCAN_VIEW = 0,
    WKSPSCAN_DOCUMENT = 1,
    WKSPSCAN_OUTPUT = 2,
};

// 1, 2 and 3 set the scan's dimension-and-text mode to 6, 5 and 4.
enum WkspScanDimTextOption : int {
    WKSPSCAN_DIMTEXT_DEFAULT = 0,
    WKSPSCAN_DIMTEXT_1 = 1,
    WKSPSCAN_DIMTEXT_2 = 2,
    WKSPSCAN_DIMTEXT_3 = 3,
};

// 1 hands special rules to their processing step.
enum WkspScanSpecialRuleOption : int {
    WKSPSCAN_SPECIAL_NONE = 0,
    WKSPSCAN_SPECIAL_EXPAND = 1,
};

class KVDLIB_API CWkspScan {
public:
    // The scan works on the document's own record: it and its copies must
    // be destroyed before the document is deleted.
    explicit CWkspScan(CCadDoc* doc);
    // The copy shares the scan and the filter (only one of the two may go on
    // scanning); they are freed with the last object that shares them.
    CWkspScan(const CWkspScan&);
    CWkspScan& operator=(const CWkspScan&);
    virtual ~CWkspScan();

    // Starts a scan (ending one still active first).
    void InitializeScan(WkspScanType type, WkspScanDimTextOption dimText,
                        WkspScanSpecialRuleOption specialRules, CWkspLayerSel* layers);
    // The next item, the scan's until the next call (a host that keeps it
    // keeps a copy, CopyItem); null before a start and after the end.
    zitem* GetNextScanItem();
    // The section just entered is passed over.
    void SkipCurrentSection();
    // The innermost named section at the scan's position, or null.
    zitemtree* GetCurrentScanSection();
    // The absolute path of the scan's position (at most 4,095 characters and
    // a terminator); returns the innermost section's class, 0 when none.
    int GetCurrentScanSectionName(char* const path);
    // The path of the innermost named section (":" when none; at most 4,095
    // characters and a terminator); returns the document it lies in.
    zdoc_tag* GetCurrentScanSectionRelName(char* const path);
    // The layer of the scan's position: its name (at most 260 characters and
    // a terminator), whether it is an overlay and its class; false when the
    // position lies in no layer.
    bool GetCurrentScanLayerName(bool relative, char* const name, bool* isOverlay, int* layerClass);
    // The extent of what a scan of the type would cover; (-1, 1, -1, 1) when
    // nothing is found.
    zsize_tag GetScanSize(WkspScanType type);
    zscandata* GetScanData();

private:
    void Release();
    zdoc_tag* m_pDoc;
    zview_tag* m_pView;
    zscandata** m_scanCell;  // the scan, shared with copies
    zseldata* m_filter;
    zitem* m_item;  // the item handed out last (owned)
    int* m_uses;    // how many objects share the scan and the filter
};

// The graphic attributes of one nesting level of a scan.
class KVDLIB_API CScanGraphicAttrs {
public:
    CScanGraphicAttrs();
    CScanGraphicAttrs& operator=(const CScanGraphicAttrs&);
    // Empties both lists and copies the other fields of from (clears them
    // without one).
    void Init(CScanGraphicAttrs* from);

    zdoc_tag* m_doc;          // document of the coloured section
    short m_graphicsColor;    // class 1001..1999 of the innermost coloured section
    short m_strokeColor;      // class of the innermost stroked section
    short m_strokeCode;       // mod 10: 3 x cap + join + 1 when stroked; above 10 fills
    float m_strokeWidth;
    short m_fill;             // 1 when the level fills
    zitem* m_strokeLines;     // owned
    zitem* m_fillLines;       // owned
};

constexpr int KVD_GRAPHIC_LEVELS = 50;

class KVDLIB_API CScanGraphicAttrsMgr {
public:
    // defaultColour: the packed RGB value of sections without a colour.
    explicit CScanGraphicAttrsMgr(unsigned long defaultColour);
    CScanGraphicAttrsMgr(const CScanGraphicAttrsMgr&);
    // The copy holds copies of the source's stroke and fill lists: each
    // object owns, hands out and frees its own.
    CScanGraphicAttrsMgr& operator=(const CScanGraphicAttrsMgr&);
    ~CScanGraphicAttrsMgr();

    // Follows the nesting: a section item opens a level, an item of kind 0
    // closes one. Past 50 levels the depth is still counted and the 50th
    // entry is used.
    void UpdateScanGraphicsAttributes(zscandata* scan, zitem* item);
    // Keeps the item in the current level's stroke or fill lists (the
    // manager then owns it); nothing happens when no level is open or the
    // level neither strokes nor fills (the caller keeps the item).
    void AddStrokeFillItem(zitem* item);
    // True when the host should take the current level's lists before
    // passing the item on: an end of level, or a fill-only graphics section.
    bool FlushFillStrokeLines(zitem* item);
    // The current level's lists, handed to the caller (who frees them).
    zitem* GetStrokeLines();
    zitem* GetFillLines();
    unsigned long GetGraphicsColor();
    unsigned long GetStrokeColor();
    int GetStrokeCapStyle();
    int GetStrokeJoinStyle();
    float GetStrokeWidth();
    bool InColoredSection();
    bool InStrokeFillSection();

private:
    void Release();
    void CopyLevels(const CScanGraphicAttrsMgr& other);
    CScanGraphicAttrs* Current();
    unsigned long ColourOf(short sectionClass);

    short m_depth;
    CScanGraphicAttrs m_levels[KVD_GRAPHIC_LEVELS];
    unsigned long m_defaultColour;
};

}  // namespace KVDLib
