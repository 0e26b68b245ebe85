// ASHL queries and geometry routines: what the ASHL import and the score
// tuning ask of a read drawing (attributes of objects, layers and models by
// name, the design side and grain from document variables, arc sweeps and
// radii, the Bezier segments of splines) and the small vector and matrix
// library behind the arc frame and the fill joining.
#pragma once

#include <cstdint>

struct vtlAttrBlock;
struct vtlObject;
struct vtlDoc;
struct vtlModel;
struct vtlView;
struct vtlLayer;
struct vtlVarSection;
struct vtlArc;
struct vtlSpline;

// A typed value of a document variable.
struct vtlDocValue {
    int32_t type;
    int32_t intValue;
    double realValue;
    char text[256];
};

// ---- attributes (every query accepts a null object) ----

// The value of the first pair whose stored name equals the start of `name`
// (a stored name that is a prefix of `name` matches), cut to cap - 1
// characters and terminated in dst; null when none matches.
const char* vtlAttrFind(const vtlAttrBlock* block, const char* name, char* dst, unsigned cap);
bool vtlAttrHas(const vtlObject* obj, const char* name);
// The value, or an empty dst when absent; dst is untouched for a null object.
void vtlAttrText(const vtlObject* obj, const char* name, char* dst, int cap);
void vtlAttrBridge(const vtlObject* obj, char* dst, int cap);
int vtlAttrInt(const vtlObject* obj, const char* name, int dflt);
int vtlAttrIntOr0(const vtlObject* obj, const char* name);
int vtlAttrLinetype(const vtlObject* obj);
double vtlAttrReal(const vtlObject* obj, const char* name);
// Replaces the value of the pair of exactly that name or appends a pair.
// 0; 1 for a null object; -300 when the block would reach 32768 bytes.
int vtlAttrSet(vtlObject* obj, const char* name, const char* value);

// ---- names and layers ----

int vtlLayerIndexByName(const vtlDoc* doc, const char* name);
vtlModel* vtlModelByName(const vtlDoc* doc, const char* name);
int vtlObjectLayer(const vtlObject* obj);
// The layer an index names, or null outside the table.
const vtlLayer* vtlLayerAt(const vtlDoc* doc, int index);
// The model a view shows, or null when its index names none.
vtlModel* vtlViewModel(const vtlDoc* doc, const vtlView* view);

// ---- document variables ----

vtlVarSection* vtlFindDocVar(const vtlDoc* doc, const char* name);
int vtlReadDocVarInt(vtlVarSection* s);
double vtlReadDocVarReal(vtlVarSection* s);
// Reads one typed value at the cursor; returns its type (dictionaries are
// read through and not kept).
int vtlReadDocVarValue(vtlVarSection* s, int formatVersion, vtlDocValue* out);
int vtlDocVarFlag(const vtlDoc* doc, const char* name, int dflt);
bool vtlDrawingInfoText(const vtlDoc* doc, const char* key, vtlDocValue* out);
// 1 outside, 0 inside, else dflt.
int vtlDesignView(const vtlDoc* doc, int dflt);
// 1 along y, 0 along x, else dflt.
int vtlCorrugationDirection(const vtlDoc* doc, int dflt);

// ---- arcs and splines ----

// The sweep in degrees, in [0, 360); 360 for a full circle; 0 when the
// arc's frame is degenerate.
double vtlArcSweep(const vtlArc* arc);
double vtlArcRadius(const vtlArc* arc);
// The "#bezier" segments of a spline whose control points form them, in
// the order of the points; null otherwise.
vtlObject* vtlSplineToBeziers(const vtlSpline* spline);
vtlObject* vtlNewBezier(const double p0[4], const double p1[4], const double p2[4], const double p3[4],
                        const vtlObject* from, vtlObject** list);

// ---- vectors and matrices (row after row) ----

void vtlCopy(int n, const double* src, double* dst);
void vtlSetVec(int n, double* dst, ...);
void vtlSub(int n, const double* a, const double* b, double* out);
double vtlNorm2(int n, const double* v);
double vtlNorm(int n, const double* v);
double vtlDistance(int n, const double* a, const double* b);
bool vtlNear(int n, const double* a, const double* b, double tol);
bool vtlEqual(int n, const double* a, const double* b);
// 0, or -1 (out unchanged) when x is 0.
int vtlDivide(int n, double x, const double* v, double* out);
// 0, or -4 (zeros) for a zero vector.
int vtlNormalize(int n, const double* v, double* out);
void vtlCross3(const double* a, const double* b, double* out);
int vtlCrossOver(double x, const double* a, const double* b, double* out);
void vtlIdentity(int n, double* m);
void vtlTranspose(int n, const double* m, double* out);
void vtlVecMat(int n, const double* v, const double* m, double* out);
// Solves sum_k out[k] * m[k][i] = rhs[i]. 0; -2 for n above 16; -4 for a
// row of zeros; -1 for a zero pivot.
int vtlSolve(int n, const double* rhs, const double* m, double* out);
double vtlDegToRad(double x);
void vtlCosSinDeg(double a, double* out);
double vtlAtan2Deg(double x, double y);
