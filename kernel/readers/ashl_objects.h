// ASHL object types and records: the registry of the 44 object types, the
// common header of drawing objects, attribute blocks, shared references,
// object lists, the record of every type with its read routine, and the
// joining of a fill's boundary segments into paths.
#pragma once

#include <cstdint>

struct io_buf;
struct vtlDoc;
struct vtlSymbol;

// Type ids of the registry.
enum vtlTypeId : int {
    VTL_LINE = 1, VTL_POINT = 2, VTL_ELLIPSE = 3, VTL_SPLINE = 4, VTL_CLUMP = 5, VTL_HATCH = 6,
    VTL_FILL = 7, VTL_WALL = 8, VTL_INSTANCE = 9, VTL_ARC = 10, VTL_ARCTAN = 11, VTL_ARCCTR = 12,
    VTL_ARC3PT = 13, VTL_DIMEN = 14, VTL_ADIMEN = 15, VTL_LDIMEN = 16, VTL_ARCLENDI = 17,
    VTL_RDIMEN = 18, VTL_RADDIMEN = 19, VTL_DIADIMEN = 20, VTL_WPLANE = 21, VTL_BITMAP = 22,
    VTL_META = 23, VTL_STYLE = 24, VTL_SYMBMAST = 25, VTL_TEXTED = 26, VTL_BALLOON = 27,
    VTL_GDT = 28, VTL_LABEL = 29, VTL_COLORTAB = 30, VTL_FILE = 31, VTL_GOBJECT = 32,
    VTL_LAYRTBL = 33, VTL_BEZIER = 34, VTL_PATH = 35, VTL_CLONE = 36, VTL_BRLINE = 37,
    VTL_BRARC = 38, VTL_BRSPLINE = 39, VTL_BRELLIPS = 40, VTL_PANEL = 41, VTL_REGDATA = 42,
    VTL_VOLUME = 43, VTL_NURBSURF = 44
};
constexpr int VTL_TYPE_COUNT = 44;

// Attribute block: header (pair count, pair capacity, text bytes used, text
// capacity), a 4-byte directory entry per pair slot (name length, spare,
// value length), then the text area: each name followed by its value.
struct vtlAttrBlock {
    uint16_t count, capacity, used, textCapacity;
    unsigned char data[1];
};
constexpr int VTL_ATTR_LIMIT = 32768;
constexpr int VTL_ATTR_FULL = -300;

// Common header of every object.
struct vtlObject {
    uint16_t type;
    vtlObject* next;
    int16_t style;
    int16_t width;
    uint8_t color;
    uint8_t auxByte;
    int16_t layer;
    int32_t auxInt1, auxInt2;
    vtlAttrBlock* attrs;
};

struct vtlLine : vtlObject {
    double start[4], end[4];
    uint8_t styleExtra[2];
    uint8_t arrowStart, arrowEnd, arrowKind;
    float arrowSize;
    double arrowVector[4];
};
struct vtlPoint : vtlObject {
    double position[4];
};
struct vtlEllipse : vtlObject {
    double axisA[4], axisB[4], center[4];
    double startAngle, endAngle;
    int16_t ellA, ellB;
};
struct vtlSpline : vtlObject {
    uint16_t order, dim;
    int32_t pointCount, pointCapacity;
    double** points;        // point j starts at coords[j * (dim + 1)]
    double* coords;
    double* knots;
    uint16_t splineWord;
    uint16_t splineFlags;   // bit 0 rational, bit 1 Bezier segments
    vtlSpline* companion;
    int32_t companionKind;
};
struct vtlGroup : vtlObject {
    vtlObject* members;
    double transform[16];
};
struct vtlHatch : vtlObject {
    vtlObject* boundary;
    vtlObject* pattern;
    double hatchValue;
    double dirX[4], dirY[4];
};
struct vtlFill : vtlObject {
    vtlObject* boundary;
    double fillA, fillB;
    double dirX[4], dirY[4];
};
struct vtlWall : vtlObject {
    double start[4], end[4];
    double wallValue;
    int16_t wallCode;
    uint8_t wallFlag;
    vtlObject* members;
};
struct vtlInstParam {
    char* name;
    double value;
};
struct vtlInstance : vtlObject {
    vtlSymbol* symbol;
    int32_t paramCount;
    vtlInstParam* params;
    double transform[16];
    char* instText1;
    char* instText2;
};
constexpr uint8_t VTL_ARC_REVERSED = 0x40;
struct vtlArc : vtlObject {
    double center[4], start[4], end[4];
    double yAxis[4];        // in-plane, perpendicular to the start radius, towards the turn
    double third[4];
    uint8_t fullCircle;
    uint8_t arcBits;        // bits 0, 1 from the file; VTL_ARC_REVERSED while joining
    uint8_t arrowKind;
    float arrowSize;
    double arrowVector[4];
};
struct vtlClone : vtlObject {
    double transform[16];
    char* modelName;
    double cloneValues[6];
    vtlDoc* doc;
};
struct vtlWorkPlane : vtlObject {
    char* name;
    int16_t planeKind;
    double coeffs[4];
    double point1[4], point2[4];
};
struct vtlRegData : vtlObject {
    char* regText1;
    char* regText2;
    char* regText3;
    int32_t regNumber;
    char* regText4;
};
struct vtlColorEntry {
    int32_t number, code;
    int16_t rgb[3];
    char name[16];
};
// The colour table has neither type nor link.
struct vtlColorTab {
    int32_t count;
    vtlColorEntry* entries;
};
struct vtlPatFamily {
    float f1, f2, f3, f4, f5;
    int16_t s1, s2;
    float f6, f7;
    int16_t s3;
    float f8;
    int16_t s4;
    float dashes[6];
};
struct vtlStyle : vtlObject {
    uint8_t kind;           // 17 character, 18, 19, 20 hatch pattern, or 0
    uint16_t nameLength;
    char* name;
    // kind 17
    float charHeight, charF2;
    int16_t charS1, charS2, fontNameLength;
    char* fontName;
    char charFlag;
    // kinds 18 and 19
    int16_t code;
    double values[5];
    // kind 20
    int32_t familyCount;
    float patF1, patF2, patF3, patF4;
    vtlPatFamily* families;
};
struct vtlRunStyle {
    vtlObject* style;
    int32_t value;
};
struct vtlTextRun {
    vtlTextRun* next;
    char* text;
    vtlObject* style;
    int32_t runA, runB;
    int32_t runStyleCount;
    vtlRunStyle* runStyles;
};
struct vtlTextObj : vtlObject {
    double position[4];
    double textA, textB;
    int32_t justify;
    int16_t textShort;
    double matrix[16];
    vtlObject* defaultStyle;
    vtlTextRun* runs;
};
struct vtlDimension : vtlObject {
    vtlObject* text;
    char* dimText;
    float dimF1, dimF2;
    uint8_t dimB[4];
    uint8_t tB[4];
    float tHeight, tF2;
    uint8_t tB5;
    float tHeight2;
    char* tS1;
    char* tS2;
};
struct vtlAngDim : vtlDimension {
    double ap[8][4];
    float af[4];
};
struct vtlLinDim : vtlDimension {
    double lp1[4], lp2[4], lp3[4];
    float lf1, lf2;
    char lc;
    double lvec[4];
    int16_t lkind;
    double ldir[4], ldirA[4], ldirB[4];
    float lx1;
    uint8_t lb;
    float lx2;
    int16_t ls;
    float lx3[6];
};
struct vtlArcLenDim : vtlDimension {
    double apA[4], apB[4], apC[4], apD[4], apE[4], apF[4];
    float af1, af2, af3, af4;
    int16_t ashort;
    double apG[4];
};
struct vtlRadDim : vtlDimension {
    double rp1[4], rp2[4], rp3[4];
    float rf1, rf2;
    uint8_t rb;
    double rvec1[4], rvec2[4];
};
struct vtlBalloon : vtlObject {
    double bp1[4], bp2[4], bp3[4];
    double bv1, bv2, bv3;
    uint8_t bKind, bB;
    char* bS1;
    char* bS2;
    double bMatrix[16];
    double bv4, bv5, bv6;
    vtlObject* bText;
    vtlObject* bText2;
};
struct vtlGdtItem {
    int16_t kind;
    int32_t length;
    uint8_t* bytes;
};
struct vtlGdtBody {
    double gPoint[4];
    double gValue;
    double gMatrix1[16], gMatrix2[16];
    int32_t gCount;
    vtlGdtItem* gItems;
};
struct vtlGdt : vtlObject {
    vtlGdtBody body;
};
struct vtlLabel : vtlObject {
    double lbp1[4], lbp2[4], lbp3[4];
    int32_t lbInt1, lbInt2;
    vtlGdtBody body;
    double lbv[3];
};
struct vtlBitmap : vtlObject {
    int16_t bmpDims[5];
    int32_t imageSize;
    uint8_t* image;
    double bmpMatrix[12];
    double bmpA[4];
    double bmpB[3];
};
struct vtlMeta : vtlObject {
    int32_t metaSize;
    uint8_t* metaData;
    double metaMatrix[12];
    double metaA[4];
    double metaB[3];
    int32_t metaInts[4];
};
struct vtlBezier : vtlObject {
    double bz0[4], bz1[4], bz2[4], bz3[4];
};
struct vtlPath : vtlObject {
    vtlObject* first;
    vtlObject* last;
};

// Registers the types once per run; later calls do nothing.
void vtlRegisterTypes();
// A zero-filled record of the type from the current pool with its defaults;
// null for a type without a record.
vtlObject* vtlNewObject(int typeId);
// The same in the pool of `sibling` (see vtlAllocNear).
vtlObject* vtlNewObjectNear(int typeId, const void* sibling);
// Releases what a single object owns, then the object.
void vtlFreeObject(vtlObject* obj);
// The id of the type of that exact name ("ballon" is "balloon"); 0 when none.
int vtlTypeIdByName(const char* name);
// Copies the registered name (bounded by cap) and returns dst.
const char* vtlTypeName(int typeId, char* dst, int cap);
// True when records of the type are read from files ("#bezier" and "#path"
// exist in memory only).
bool vtlTypeHasReader(int typeId);
// The type's read routine: 0 on success.
int vtlReadObjectFields(vtlObject* obj, io_buf* f);
// The common header, by the version of the class "gobject".
int gobjectIO(vtlObject* obj, io_buf* f);
// Shared references (`Q`): a scope empties the table on entry at depth 0
// and when its last scope closes.
vtlObject* vtlReadSharedRef(io_buf* f);
void vtlRefScopeBegin(io_buf* f);
void vtlRefScopeEnd(io_buf* f);
// An object list (`G`) appended to *head in file order.
void vtlReadObjectList(vtlObject** head, io_buf* f);
// Makes room in *block for `pairs` more pairs and `text` more bytes (a new
// block when *block is null, in the pool of `near` when given);
// VTL_ATTR_FULL when it would reach 32768 bytes.
int vtlAttrReserve(vtlAttrBlock** block, int pairs, int text, const void* near = nullptr);
// Pair `index` of a block: its name and value (not terminated) with their
// lengths; -1 when there is no such pair.
int vtlAttrPair(const vtlAttrBlock* block, int index, const char** name, int* nameLength, const char** value,
                int* valueLength);
// Joins the lines, arcs and paths of a fill boundary into paths: segments
// with the same style, colour, layer and auxInt1 whose ends meet (within
// 1e-8 in the sum of squares). An index of the segments' ends finds the
// joins that the plain walk (vtlJoinFillBoundaryWalk) finds, in its order.
void vtlJoinFillBoundary(vtlObject** boundary);
void vtlJoinFillBoundaryWalk(vtlObject** boundary);
// The start and end of a line, arc or path (false for other objects).
bool vtlSegmentEnds(const vtlObject* obj, const double** start, const double** end);
// The first 16 bits of a style's kind-specific data, as a text run reads them.
unsigned vtlStyleLead16(const vtlStyle* style);
