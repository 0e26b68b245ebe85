// The design reader: CReadKvd walks a design for a host that draws or
// exports it. Each GetNextItem gives the next element as a zkvditemtype;
// layers, groups, paths, artwork panels and dynamic-art placeholders come as
// start and end markers around their contents, lines, arcs, beziers and
// texts one by one, and typed getters give their data.
#pragma once

#include <string>

#include "KVDLib/kvd_writer.h"
#include "KVDLib/kvdlib_export.h"
#include "KVDLib/kvdlib_types.h"

struct zkvdwalk;   // the reader's walk over the item tree

namespace KVDLib {

class CCadDesDoc;

// What GetNextItem delivers.
enum zkvditemtype : int {
    KVD_END = 0,
    KVD_LAYER_START = 1,
    KVD_LAYER_END = 2,
    KVD_GROUP_START = 3,
    KVD_GROUP_END = 4,
    KVD_PATH_START = 5,
    KVD_PATH_END = 6,
    KVD_LINE = 7,
    KVD_BEZIER = 8,
    KVD_TEXT = 9,
    KVD_PANEL_START = 10,
    KVD_PANEL_END = 11,
    KVD_PLACEHOLDER_START = 12,
    KVD_PLACEHOLDER_END = 13,
};

// The data of an artwork-panel section (class 908).
struct zartworkpanel {
    char text[256];
    char text2[256];
    float angle;       // degrees
    int number;
    int noL;           // 1 when the panel has no sub-section "L"
    zcoord_tag centre;
    int trailing;
};

constexpr int KVD_READER_LEVELS = 1601;
constexpr int KVD_READER_OVERLAYS = 100;

class KVDLIB_API CReadKvd {
public:
    // Reads the design of doc (which stays the caller's) in a read mode:
    // 1 mirrored for "SIDE" 1, arcs as beziers, annotation outside groups
    // dropped; 3 layer classes 0 and 8 as stored; 4 classes 0 to 2 and 6;
    // 5 as stored; 6 every class 0 to 25, mirrored, arcs as beziers.
    CReadKvd(CCadDesDoc* doc, int mode);
    ~CReadKvd();
    CReadKvd(const CReadKvd&);
    // Copies the whole object: the copy shares the scan and the buffers (only
    // one of the two may go on reading); they are freed with the last object
    // that shares them.
    CReadKvd& operator=(const CReadKvd&);

    zkvditemtype GetNextItem();
    // Starts again from the beginning.
    void ReInitWkspScan();

    void GetLine(zgeomline_tag* line);
    void GetBezier(zbezier* bezier);
    // The current text record (its text chains cleared) and its characters
    // (at most 4,095 and a terminator), the position moved to the text's
    // reference point.
    void GetPlottext(zplottext* record, char* text);
    // The text (at most 4,095 characters and a terminator), its reference
    // point, height and angle (radians).
    void GetText(char* text, zcoord_tag* position, float* height, float* angle);
    short GetTypeCode();
    float GetPointage();

    short GetLayerClass();
    // The layer class's name (at most 260 characters and a terminator).
    void GetLayerClassName(char* name);
    // The current overlay's name, empty for the main design (at most 131
    // characters and a terminator).
    void GetLayerName(char* name);
    // The open path's stroke, fill, cap, join, width and CMYK: 1 with a
    // path colour, else 0 with all zero.
    int GetGraphicAttrs(int* stroked, int* filled, int* cap, int* join, float* width, float* cyan,
                        float* magenta, float* yellow, float* black);
    void GetArtworkPanel(zartworkpanel* panel);
    void GetDynamicArtPlaceholder(zdynartplaceholder* placeholder);

private:
    void Release();
    bool isLayerClassOk(int layerClass);
    zkvditemtype popnextitem();
    zkvditemtype deliverLine(const zgeomline_tag& segment);
    zkvditemtype endMarker(int level);
    void expandSpecialRules();
    zkvditemtype deliverEnd(zkvditemtype end);

    CCadDesDoc* m_docObj;
    zdoc_tag* m_pDoc;
    int m_mode;
    int m_side;
    zkvdwalk** m_walkCell;   // the walk, shared with copies
    zitem* m_pending;
    int m_kind;
    int m_line;
    float m_pointage;
    short m_type;
    zgeomline_tag m_lineSeg;
    zplottext m_text;
    char* m_textChars;          // owned, KVD_TEXT_MAX + 1
    std::string* m_path;        // owned
    int m_depth;
    int* m_levelKind;           // owned, KVD_READER_LEVELS
    int m_skipLevel;
    short m_groupLevel;
    short m_pathLevel;
    short m_pathColour;
    short m_strokeCode;
    float m_strokeWidth;
    short m_layerClass;
    short m_layerIndex;
    char* m_overlayNames[KVD_READER_OVERLAYS];
    int m_bezierCount;
    zbezier m_beziers[4];
    zbezier m_bezier;
    zartworkpanel m_panel;
    zdynartplaceholder m_placeholder;
    zkvditemtype m_pendingEnd;
    bool m_started;
    zitem* m_toExpand;  // special-rule items of the open layer, expanded before its end
    int* m_uses;  // how many objects share the scan and the buffers
};

}  // namespace KVDLib
