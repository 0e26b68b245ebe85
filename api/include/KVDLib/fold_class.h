// The fold facade: CFoldClass turns one design into a 3D workspace of folded
// designs and lets the host walk the result, name folds by their end points,
// read fold angles, bends, base faces and the board, and set the gaps the
// conversion uses. Flat points cross the interface mirrored in x; 3D points
// pass unchanged; angles given in degrees are degrees.
#pragma once

#include "KVDLib/kvdlib_export.h"
#include "KVDLib/kvdlib_fold.h"
#include "KVDLib/kvdlib_geom.h"
#include "KVDLib/kvdlib_items.h"
#include "KVDLib/kvd_reader.h"

struct zfolddesign;
struct zfold;
struct zface;

namespace KVDLib {

class CCadDesDoc;

constexpr int KVD_FOLD_HANDLE = 7;           // start x, y, middle x, y, end x, y, angle
constexpr int KVD_FOLD_SETTINGS = 21;        // display settings of getNumFoldAngles
constexpr int KVD_FOLD_LIST_LEN = 4096;      // room a fold list needs

class KVDLIB_API CFoldClass {
public:
    // Works on the design (which stays the caller's) and reads its display
    // settings from the "FOLDA." variables.
    explicit CFoldClass(CCadDesDoc* doc);
    ~CFoldClass();
    // A copy shares the 3D workspace (the last object that shares it frees
    // it) and holds copies of the item lists.
    CFoldClass(const CFoldClass&);
    CFoldClass& operator=(const CFoldClass&);

    // Folds the design: 0, else the status of the conversion (1 no face, 6
    // no region, 10 an outline had gaps, 11 cut lines left over, 13 curved
    // creases, 14 too complex). The problem lines stay for getErrorLines.
    int ConvertTo3D();
    // The fixed gap ("FOLDA.FIXGAP", 1.5625) and the crease extension
    // ("FOLDA.EXTCR", 8); 1 when both variables exist.
    int getGapParams(float* fixedGap, float* creaseExtension);
    // The gaps of the next conversions; mode and gap are shared by all objects.
    void setGapParams(int gapMode, float fixedGap, float gap, float creaseExtension);
    // The fold list of the current design's base face, the 21 display
    // settings, and the fold count of the current design.
    int getNumFoldAngles(char* baseFolds, float* settings);
    int foldAnglesDefined();
    int animationDefined();

    // Walks: load a list and return its count; getNextItem and getNextLine
    // step through it (each item handed out once). getDesignItems hands out
    // the design's layers and groups as start and end markers around their
    // lines, beziers (arcs as beziers) and texts, dimensions and arrows as
    // plain pieces.
    int getDesignItems();
    int getDesignLines();
    int getErrorLines(int kind);
    int getFaceOutline(int face);
    zkvditemtype getNextItem();
    int getNextLine(zgeomline_tag* line, int* ruleType);
    void getLine(zgeomline_tag* line);
    void getBezier(zbezier* bezier);
    float getPointage();
    short getTypeCode();
    short getLayerClass();
    // The current text: its body with the text pointers cleared, its text
    // (KVD_TEXT_MAX + 1 bytes), and its position moved to the reference point
    // (0.31 x size along, 0.35 x size across); getText gives the size in
    // tenths of an inch and the angle in radians.
    void getPlottext(zplottext* text, char* string);
    void getText(char* string, zcoord_tag* position, float* size, float* angle);
    // The name "O<n>N$" gives the overlay layer of the current marker
    // (KVD_NAME_MAX + 1 bytes); empty for other layers.
    void getLayerName(char* name);

    // Folded designs: -1 before the first conversion.
    int getNumberDesigns();
    int getDesignNumber();
    void setDesignNumber(int n);
    int getNumberFaces();
    int getNumberFolds();
    int getIsDesignVisible();
    int getGrain();
    void getDesignTearAwaySet(int* first, int* second);
    void getBaseTrans(float* transform);

    // Folds named by a handle of KVD_FOLD_HANDLE floats.
    int getFoldAngleData(int n, float* handle);
    int getFoldAngle(float* handle, float* degrees);
    int getFoldEnds(float* handle, int in3D, zcoord3* a, zcoord3* b);
    // The points of the fold with the rule type of the line ending at each:
    // flat, its line chain (x negated); 3D, its two ends placed with a face.
    // points and codes need room for one more point than the fold has line
    // items (at least two). Returns the count, 0 when no fold matches.
    int getFoldPoints(float* handle, int in3D, zcoord3* points, int* codes);
    // Folds the fold the handle names (with its family) to the angle in
    // degrees; its new bend angle in radians goes to handle slot 6. 0 when
    // no fold matches or the angle is not a number from 0 to 360.
    int setFoldAngle(float* handle, float degrees);

    // Fold all: every fold of the current design to the angle in degrees
    // (an angle that is not a number from 0 to 360 changes nothing);
    // foldFlat lays the design flat on its base face.
    void foldAll(float degrees);
    void foldFlat();

    // Bends of curved faces.
    int isFaceCurved(int face);
    int getNumBends();
    float getBendAngle(int face);
    int getBendAngleData(int k, int* face, char* folds, float* radians);
    // Gives a bent face the angle (degrees) and bends the folds' meshes again;
    // nothing for a face that is not bent.
    void setBendAngle(int face, float degrees);

    // Base face: 1-based face number, 0 when none. setBaseFace makes the
    // face of that number the base face (the fold order rebuilt, the
    // thickness display off); 1 on success, 0 on failure.
    int getBaseFace();
    int setBaseFace(int face);
    int getFaceNumberCoord(zcoord_tag* point);

    // Board.
    float getBoard(int* corrugated, char* flute, char* board);
    void getBoardColor(long* outside, long* inside);
    void setBoard(char* flute, char* board, float caliper);
    void setBoardCaliper(float caliper);

    // Triangles of a face (1-based, 1 or less the first; 0 and a cleared
    // record out of range): getFaceTriangles flat or in 3D, getFaceTriangles2
    // mode 0 plain front, 1 front with the board thickness, 2 back layer
    // (any other mode shows the thickness, above 1 the back layer; only
    // modes 0 and 1 turn the triangles round); getEdgeTriangles the side walls of its board edge. getFoldTriangles
    // gives none. The host frees the arrays with freepolygondata(2).
    int getFaceTriangles(int face, int in3D, zfacepolygondata* out);
    int getFaceTriangles2(int face, int mode, zpolygondata2* out);
    int getEdgeTriangles(int face, zpolygondata2* out);
    int getFoldTriangles(int a, int b, zpolygondata2* out);
    void freepolygondata(zfacepolygondata* data);
    void freepolygondata2(zpolygondata2* data);
    // The current design's board build-up and the corrugated edge profile
    // (the part count; 0 and a cleared record for solid board).
    void getBoardInfo(zboardinfo2* out);
    int getCorrugationEdge(zcorrugationedge* out);
    void freeCorrugationEdge(zcorrugationedge* edge);
    // Texture vectors: grain direction and flute pitch, the face's normal,
    // grain and cross directions in 3D, and points scaled to texture units.
    int getGrainVec(int which, zcoord_tag* direction, float* pitch);
    void getGrainVec2(int face, zcoord3* normal, zcoord3* grain, zcoord3* cross);
    void scaleFaceTextc(zcoord_tag* p, int which, float height, zcoord_tag* out);
    void scaleEdgeTextc(zcoord_tag* p, zcoord_tag* out);

private:
    zfold* getFold(float* handle);
    zfold* getfold(int n);
    zface* getface(int n);
    int getfoldpoints(zfolddesign* design, zfold* fold, zcoord3* points, int* codes);
    void ensureWorkspace();
    void rebuildMeshes();
    void thicknessShown(bool on);
    float profileLength();
    void loadItems(zitem* list);
    void release();
    void copyLists(const CFoldClass& other);
    void freeLists();

    zdoc_tag* m_designDoc;
    zdoc_tag* m_foldDoc;
    zfolddesign* m_curDesign;
    int m_baseFaceKnown;
    float m_viewSettings[KVD_FOLD_SETTINGS];
    zitem* m_items;
    zitem* m_lastItem;
    zitem* m_errorLines1;
    zitem* m_errorLines2;
    zitem* m_errorLines3;
    int* m_uses;   // objects sharing the workspace
};

}  // namespace KVDLib
