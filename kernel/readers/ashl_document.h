// ASHL document: an ASHL drawing read whole into one `vtlDoc` of models,
// sheets with their views, layers, symbols, palette, pen weights,
// parameters and named variable sections. Everything read belongs to the
// document's allocation pool and is freed at once by vtlFreeDoc.
#pragma once

#include <cstdint>
#include <cstdio>

struct io_buf;
struct vtlObject;
struct vtlInstance;
struct vtlColorTab;

// Allocation pool: a circular list of blocks, each behind a two-pointer
// header. The pool of the document being read is the current pool.
struct vtlPool {
    vtlPool* prev;
    vtlPool* next;
};
void vtlPoolInit(vtlPool* pool);
// A zero-filled block of the current pool; null when memory runs out or no
// pool is current.
void* vtlAlloc(size_t size);
// A zero-filled block in the pool of `sibling` (a block of some pool), so
// that it is freed with that pool; the current pool when sibling is null.
void* vtlAllocNear(const void* sibling, size_t size);
// Unlinks and frees one block of a pool.
void vtlPoolFree(void* block);
// Frees every block still in the pool.
void vtlPoolFreeAll(vtlPool* pool);
// Makes `pool` current and returns the one that was.
vtlPool* vtlPoolSetCurrent(vtlPool* pool);
// A zero-terminated copy from the current pool.
char* vtlPoolStrdup(const char* text);

struct vtlText {
    int32_t length;
    unsigned char* bytes;   // `length` raw bytes, not terminated
};

struct vtlLayer {
    char* name;
    uint8_t code[4];        // bits 8-15, 16-23, 24-31, then 0-7 of the stored value
    int16_t refCount;
    int16_t extra[3];
    double layerValue;
};

struct vtlSymbol {
    char* name;
    vtlObject* objects;
    int32_t symLong;
    int16_t flags;
    double base[4];
};

struct vtlVarSection {
    vtlVarSection* next;
    char* name;
    uint32_t rawSize;
    unsigned char* raw;     // the body no section reader consumed
    uint32_t cursor;        // read position of the document-variable readers
};

struct vtlParam {
    vtlParam* next;
    char* name;
    char* value;
};

struct vtlPaletteEntry {
    int16_t r, g, b;
};

struct vtlModel {
    vtlModel* next;
    char* name;
    vtlObject* objects;
    vtlObject* workPlanes;
    int32_t activeWorkPlane;
};

struct vtlSheet;

struct vtlView {
    vtlView* next;
    vtlSheet* sheet;
    char* name;
    double frame[4];
    int32_t modelIndex;     // 0-based position in the document's models
    int32_t viewFlags;
    double scale;
    double center[2];
    double axisA[3], axisB[3], axisC[3];
    double matrix1[16], matrix2[16], matrix3[16], matrix4[16];
    int16_t extA, extB;
    double extPoint1[3];
    int16_t extC;
    double extPoint2[3];
    double extD, extE;
};

struct vtlDoc;

struct vtlSheet {
    vtlSheet* next;
    vtlDoc* doc;
    char* name;
    double scale2;
    double scaleTimes72;    // kept divided by 72
    int16_t box[4];
    double matrixA[16], matrixB[16];
    int32_t longA, longB;
    double point[3];
    double quad[4];
    char flags[3];
    char kind;
    vtlView* views;
};

struct vtlPlane {
    vtlPlane* next;
    int16_t kind;
    char* name;
    double origin[4], axis1[4], axis2[4];
};

struct vtlDoc {
    char* name;
    uint32_t created;       // seconds since 1980-01-01
    uint16_t fileVersion;   // version of the class "file"; selects the layouts
    int16_t shortParams[4];
    vtlSheet* sheets;
    vtlModel* models;
    vtlPlane* planes;
    vtlVarSection* sections;
    vtlParam* params;
    uint32_t textCount, textCapacity;
    vtlText* texts;
    int32_t metric;         // 1 = millimetres, 0 = inches
    uint32_t layerCount, layerCapacity;
    vtlLayer* layers;
    vtlObject* defaultCharStyle;
    uint32_t symbolCapacity, symbolCount;
    vtlSymbol** symbols;    // entries stay where they are when the table grows
    vtlObject* workPlanes;
    vtlColorTab* colorTable;
    vtlPaletteEntry palette[16];
    int32_t penWeightCount;
    double penWeights[16];
    vtlPool pool;
    vtlObject* docObject1;
    vtlObject* docObject2;
    int32_t docLong;
    int32_t formatVersion;
    int32_t paramA, paramB;
};

// Reads the drawing at `path` (UTF-8). Null when the read failed; the
// incomplete document is then freed and a message may have been shown.
vtlDoc* vtlReadFile(const char* path);
// The same over an open binary stream that the caller keeps and closes;
// `name` only names the drawing in messages.
vtlDoc* vtlReadStream(FILE* file, const char* name);
// The status of the last vtlReadFile or vtlReadStream: 0 or a container status.
int vtlLastReadStatus();
void vtlFreeDoc(vtlDoc* doc);

// A name of a document, model, sheet, view or plane: an `S` string when the
// class "file" is of version 10 or more, else 64 raw bytes.
void vtlReadName(io_buf* f, char** name);
// The symbol references of `count` consecutive instance records. Returns the
// sum of the field reads' results, negative after a read error.
int symbFormatIO(io_buf* f, int count, vtlInstance* first);
// The symbol at `index`, or null.
vtlSymbol* vtlSymbolAt(const vtlDoc* doc, int index);

// Section readers the container calls: action 2 reads the section at the
// current position, 4 releases it at close.
void vtlLayerSection(io_buf* f, int action);
void vtlSymbolSection(io_buf* f, int action);
void vtlVarSections(io_buf* f, int action);
void vtlPlaneSection(io_buf* f, int action);
