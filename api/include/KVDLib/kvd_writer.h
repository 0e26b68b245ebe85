// The design writer: CCreateKvd writes layers, groups, stroked or filled
// paths, lines, arcs, circles and beziers into a design document, each into
// a section of the standard design skeleton, and collects the fold data of
// one or more designs, which it turns into the "FOLDA." variables on request.
#pragma once

#include "KVDLib/kvdlib_export.h"
#include "KVDLib/kvdlib_types.h"

struct zloop;    // a closed outline of the kernel
struct zseldata; // a selection filter of the kernel

namespace KVDLib {

class CCadDesDoc;

constexpr int KVD_FOLD_NAME_LEN = 256;
constexpr int KVD_FOLD_REF_LEN = 132;
constexpr int KVD_FOLD_VIEW_SETTINGS = 21;
constexpr int KVD_BASE_TRANS_VALUES = 12;

// One fold angle: the fold line's start, end and middle (x negated when the
// design's side is 1), the angle and the design lines found on the fold.
struct zFoldAngle2 {
    float start[2];
    float end[2];
    float middle[2];
    float angle;
    char ref1[KVD_FOLD_REF_LEN];  // "(path,line)" of the first line on the fold, with "#k" for
                                  // the k-th of several folds along that line
    char ref2[KVD_FOLD_REF_LEN];  // of a second one, empty when none
};

// One bend: its angle and name.
struct zBendAngle2 {
    float angle;
    char name[KVD_FOLD_REF_LEN];
};

// The fold data of one design.
struct zFoldDesign2 {
    int numFoldAngles;
    int numBends;
    char baseFace[KVD_FOLD_NAME_LEN];
    zFoldAngle2* foldAngles;   // owned by the writer
    zBendAngle2* bends;        // owned by the writer
    float baseTrans[KVD_BASE_TRANS_VALUES];  // X1 Y1 Z1 X2 Y2 Z2 X3 Y3 Z3 SHIFTX SHIFTY SHIFTZ
    int baseTransSet;
};

// A dynamic-art placeholder: what the writer places and the reader reads.
struct zdynartplaceholder {
    int number;
    char kind[KVD_FOLD_NAME_LEN];      // "UNKNOWN" when written empty
    int options[3];
    zcoord_tag centre;
    float width;
    float height;
    float angle;                        // degrees
    char content[KVD_FOLD_NAME_LEN];   // the kind when written empty
    char extra[KVD_FOLD_NAME_LEN];
    int trailing;
};

class KVDLIB_API CCreateKvd {
public:
    // Writes into the design of doc (which stays the caller's); arcs turns
    // every bezier written into arcs and lines in a section of its own. The
    // sections ":S", ":S:D", ":S:U" and ":S:U:U1" are made when missing.
    CCreateKvd(CCadDesDoc* doc, bool arcs);
    ~CCreateKvd();
    CCreateKvd(const CCreateKvd&);
    // Copies the whole object: the copy shares the fold records, which are
    // freed with the last object that shares them.
    CCreateKvd& operator=(const CCreateKvd&);

    // A named layer becomes a new overlay of that class (at most 99); an
    // empty or null name, or a refused overlay, selects the main design.
    void StartLayer(const char* name, int layerClass);
    void StartGroup();
    void EndGroup();
    // The absolute path of the section that receives the next item (at most
    // 4,095 characters and a terminator); empty when none is chosen.
    void GetCurrentSection(char* path);

    // A coloured path section: stroked with the cap and join, filled, in the
    // document's colour closest to the CMYK given (or a new one).
    void StartPath(int stroke, int fill, int cap, int join, float width, float cyan, float magenta,
                   float yellow, float black);
    void SetTypePointage(int type, int pointage);
    void GetTypePointage(int* type, int* pointage);

    void OutputLine(float x1, float y1, float x2, float y2);
    void OutputZLine(zgeomline_tag* segment);
    // An arc through the ends with the radius (negative: the other way
    // round); large takes the longer of the two arcs.
    void OutputArc1(float x1, float y1, float x2, float y2, float radius, int large);
    // An arc through the ends leaving the start at the angle (radians).
    void OutputArc2(float x1, float y1, float x2, float y2, float angle);
    // A full circle, clockwise for a negative radius.
    void OutputCircle(float cx, float cy, float radius);
    // A cubic from the start to the end with its first and second controls
    // (the item holds start, first control, second control, end).
    void OutputBezier(float sx, float sy, float ex, float ey, float c1x, float c1y, float c2x, float c2y);
    void OutputZBezier(zbezier* bezier);
    // A dynamic-art placeholder section "DA<line/100>": its frame of the
    // width and height turned by the angle (degrees) about the centre, the
    // content as its main text ("UNKNOWN" for an empty kind, the kind for an
    // empty content), the extra text as its second, the kind as its name.
    void OutputDynArtPlaceholder(zdynartplaceholder* placeholder);

    // Fold data of design n (1-based); n below 1 is refused.
    void SetDesignNumber(int n);
    // count fold angles of the current design, its base face (at most 255
    // characters used) and the 21 view settings.
    void SetNumFoldAngles(int count, char* baseFace, float* viewSettings);
    // Fold angle index (1 to the count): start x, y, middle x, y, end x, y,
    // angle. Indexes outside the count are refused.
    void SetFoldAngle(int index, float* data);
    void SetNumBends(int count);
    // The bend of the name gets the angle; a new name takes the next free
    // bend while there is one (names at most 131 characters).
    void SetBendAngle(char* name, float angle);
    // 12 values: X1 Y1 Z1 X2 Y2 Z2 X3 Y3 Z3 SHIFTX SHIFTY SHIFTZ.
    void SetBaseTrans(float* transform);
    // Writes the fold data as "FOLDA." variables of the design.
    void SaveFoldAngleData();

private:
    void Release();
    zitemtree* GetDestUSec(int* line);
    zitemtree* StartSection(const char* prefix, int line, int sectionClass);
    void addLine(const zgeomline_tag& segment);
    void addBezier(zbezier* bezier);
    void checkHaveMainDesign();
    void SetFoldVars();
    void setBendVars(const char* prefix, const zFoldDesign2& design);
    void setBaseTransVars(const char* prefix, const zFoldDesign2& design);
    void makeCutHoles();
    void makeCutHoles1();
    void findFoldItemRefs();
    bool tryfollow(zitem* item, const zgeomline_tag& fold, const zseldata* filter, zitemtree** section, int* line);
    bool tryFollowFoldLen(zitem* item, const zgeomline_tag& fold, const zseldata* filter);
    zFoldDesign2* CurrentDesign();

    zdoc_tag* m_pDoc;
    zview_tag* m_pView;
    int m_side;
    bool m_arcs;
    zitemtree* m_root;
    zitemtree* m_dest;
    short m_layer;
    short m_type;
    short m_pointage;
    zloop* m_holes;
    int m_capacity;
    int m_count;
    int m_current;
    zFoldDesign2* m_designs;
    float m_viewSettings[KVD_FOLD_VIEW_SETTINGS];
    int* m_uses;  // how many objects share the fold records
};

}  // namespace KVDLib
