// ASHL object types and records: the type registry, the common header,
// attribute blocks, shared references and object lists, the read routine of
// every record type (its layout chosen by the class version in the file),
// and the joining of a fill's boundary into paths.

#include "kernel/readers/ashl_objects.h"

#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "kernel/readers/ashl_codec.h"
#include "kernel/readers/ashl_container.h"
#include "kernel/readers/ashl_document.h"
#include "kernel/readers/ashl_queries.h"

namespace {

// What the registry knows of a type. A type with make can be created, and one with read as well
// can be read from a file. The index in the registry is the type id, so id repeats it.
struct type_entry {
    char name[12];
    int32_t recordSize;
    int (*read)(vtlObject*, io_buf*);
    void (*init)(vtlObject*);
    void (*release)(vtlObject*);
    int16_t id;
    vtlObject* (*make)(void*);
};

// Static storage starts zeroed. The registration relies on this twice: names are copied without
// writing a terminator, and ids not registered have null function pointers. Entry 0 is no type.
type_entry registry[VTL_TYPE_COUNT + 1];
bool registered = false;

// Builds the record in pool memory, which gives every field its default value. Records are handed
// back to the pool without running a destructor.
template <typename T>
vtlObject* make_record(void* memory)
{
    return new (memory) T();
}

// The fourth component tells points from directions: 1 for a point, 0 for a direction. Differences
// of two points therefore come out as directions.
void set4(double* v, double x, double y, double z, double w)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = w;
}

void identity16(double* m)
{
    // In a 4 x 4 matrix stored in a row the diagonal is at 0, 5, 10 and 15.
    for (int i = 0; i < 16; i++)
        m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

bool fail_memory(io_buf* f)
{
    vtlFail(f, VTL_BAD_DATA, "SOut of memory", nullptr);
    return false;
}

// An array for a count of 0 or less still gets one element. A null result therefore means that
// memory ran out, and callers can treat it as a failure without looking at the count. Counts taken
// from the file are to be bounded before they get here.
template <typename T>
T* pool_array(io_buf* f, int64_t n)
{
    T* a = static_cast<T*>(vtlAlloc(static_cast<size_t>(n > 0 ? n : 1) * sizeof(T)));
    if (!a)
        fail_memory(f);
    return a;
}

// Raw bytes in pieces of at most 16384.
void read_bytes(io_buf* f, uint8_t* dst, int64_t n)
{
    while (n > 0 && f->status == 0) {
        int piece = n > 16384 ? 16384 : static_cast<int>(n);
        vtlFormat(f, "*c", piece, dst);
        dst += piece;
        n -= piece;
    }
}

// ---- attribute block ----

size_t attr_block_size(int pairs, int text)
{
    return 8 + 4 * static_cast<size_t>(pairs) + static_cast<size_t>(text);
}

// The text begins behind the directory's capacity, not behind its used entries. Adding a pair
// within the capacity therefore moves nothing.
unsigned char* attr_text(vtlAttrBlock* b)
{
    return b->data + 4 * b->capacity;
}

// Reads the name and value pairs at the end of the common header into the object's block. The room
// is reserved once from the counts in the file, and each string is then bounded by what is left of
// it. A nonzero first number, or two zero counts, means there are no pairs to read.
int read_attrs(vtlObject* obj, io_buf* f)
{
    int32_t m = 0, unused = 0;
    int16_t c = 0, t = 0;
    vtlFormat(f, "iiss", &m, &unused, &c, &t);
    if (m != 0 || (c == 0 && t == 0) || f->status != 0)
        return 0;
    // Each pair holds two strings, hence twice the count in the test of what the file can still
    // hold.
    if (c < 0 || t < 0 || !vtlCountFits(f, static_cast<int64_t>(c) * 2))
        return -1;
    bool kept = vtlAttrReserve(&obj->attrs, c, t, obj) == 0;
    for (int i = 0; i < c && f->status == 0; i++) {
        vtlAttrBlock* b = obj->attrs;
        if (!kept || b->count >= b->capacity) {
            // Pairs of a block that cannot hold them are read and dropped.
            char scratch[257];
            // The capacity goes in and is set again for the second string, because the read
            // replaces it with the length it found.
            uint16_t cap = 256;
            vtlFormat(f, "C", &cap, scratch);
            cap = 256;
            vtlFormat(f, "C", &cap, scratch);
            continue;
        }
        // Name and value go straight into the text area, bounded by its room.
        unsigned char* text = attr_text(b);
        unsigned room = static_cast<unsigned>(b->textCapacity - b->used);
        // A directory entry keeps the name's length in one byte, so a name is limited to 255
        // characters even when the block has more room.
        uint16_t ncap = static_cast<uint16_t>(room > 255 ? 255 : room);
        vtlFormat(f, "C", &ncap, reinterpret_cast<char*>(text + b->used));
        b->used = static_cast<uint16_t>(b->used + ncap);
        uint16_t vcap = static_cast<uint16_t>(b->textCapacity - b->used);
        vtlFormat(f, "C", &vcap, reinterpret_cast<char*>(text + b->used));
        b->used = static_cast<uint16_t>(b->used + vcap);
        unsigned char* dir = b->data + 4 * b->count;
        dir[0] = static_cast<unsigned char>(ncap);
        dir[1] = 0;
        // The value's length takes bytes 2 and 3 of the entry. It is copied bytewise because the
        // directory is an array of bytes, and vtlAttrPair reads it back the same way.
        std::memcpy(dir + 2, &vcap, 2);
        b->count++;
    }
    return 0;
}

// ---- read routines ----

int read_line(vtlObject* obj, io_buf* f)
{
    vtlLine* l = static_cast<vtlLine*>(obj);
    unsigned v = vtlClassVersion(f, VTL_LINE);
    // The common header comes first in the record, and it supplies the style that decides whether
    // two more bytes follow the end points.
    gobjectIO(obj, f);
    vtlFormat(f, "3d 3d", l->start, l->end);
    if (v >= 1 && l->style > 3)
        vtlFormat(f, "bb", &l->styleExtra[0], &l->styleExtra[1]);
    if (v >= 2) {
        vtlFormat(f, ".b .b", 1, &l->arrowStart, 1, &l->arrowEnd);
        // Kind and size are stored only for a line that has an arrow. Reading them without this
        // test would take the bytes of the next record.
        if (l->arrowStart || l->arrowEnd) {
            vtlFormat(f, "bf", &l->arrowKind, &l->arrowSize);
            if (v >= 3)
                vtlFormat(f, "3d", l->arrowVector);
        }
    }
    return 0;
}

int read_point(vtlObject* obj, io_buf* f)
{
    gobjectIO(obj, f);
    vtlFormat(f, "3d", static_cast<vtlPoint*>(obj)->position);
    return 0;
}

int read_ellipse(vtlObject* obj, io_buf* f)
{
    vtlEllipse* e = static_cast<vtlEllipse*>(obj);
    gobjectIO(obj, f);
    double m[9] = {};
    vtlFormat(f, "9d", m);
    // The nine numbers are the rows of the matrix whose columns are the axes and the centre.
    set4(e->axisA, m[0], m[3], m[6], 0.0);
    set4(e->axisB, m[1], m[4], m[7], 0.0);
    set4(e->center, m[2], m[5], m[8], 1.0);
    vtlFormat(f, "dd", &e->startAngle, &e->endAngle);
    vtlFormat(f, "ss", &e->ellA, &e->ellB);
    return 0;
}

// Reads the sizes, checks them, makes the arrays and then fills them. The arrays are sized by the
// capacity while the file supplies values for the count alone, so the count may not exceed the
// capacity. A companion spline follows without a record frame and is read by the same routine.
int read_spline(vtlObject* obj, io_buf* f)
{
    vtlSpline* s = static_cast<vtlSpline*>(obj);
    gobjectIO(obj, f);
    int32_t k = 0;
    vtlFormat(f, "ss ii ss", &s->order, &s->dim, &s->pointCount, &s->pointCapacity, &s->splineWord,
              &s->splineFlags);
    vtlFormat(f, "l", &k);
    if (f->status != 0)
        return -1;
    // A count beyond the arrays, or arrays larger than the file could fill,
    // fail the record.
    const int64_t left = vtlBytesLeft(f);
    // One slot more than the dimension, for the weight: a 3D point takes four numbers.
    const int64_t stride = static_cast<int64_t>(s->dim) + 1;
    if (s->pointCount < 0 || s->pointCapacity < 0 || s->pointCount > s->pointCapacity ||
        stride * s->pointCapacity > 8 * (left + 1024) || s->order > left + 1024) {
        // The counts are cleared before giving up, so that the object left behind does not claim
        // points whose arrays were not made.
        s->pointCount = 0;
        s->pointCapacity = 0;
        return -1;
    }
    s->coords = pool_array<double>(f, stride * s->pointCapacity);
    s->knots = pool_array<double>(f, static_cast<int64_t>(s->order) + s->pointCapacity);
    s->points = pool_array<double*>(f, s->pointCapacity);
    if (f->status != 0)
        return -1;
    for (int32_t j = 0; j < s->pointCapacity; j++) {
        // Each pointer leads into the one coords array. A 3D point starts with weight 1, which
        // stays when the file has no weights.
        s->points[j] = s->coords + j * stride;
        if (s->dim == 3)
            set4(s->points[j], 0, 0, 0, 1);
    }
    if (k != 0) {
        s->companion = static_cast<vtlSpline*>(vtlNewObjectNear(VTL_SPLINE, s));
        s->companionKind = k;
    }
    // Bit 0 of the flags adds a row of weights to the coordinate rows.
    const int rows = s->dim + (s->splineFlags & 1);
    // The file lists the x of every point, then every y and so on, while memory keeps each point
    // together. With a stride of 4 the y of point 2 goes to 2 * 4 + 1 = 9.
    for (int c = 0; c < rows && f->status == 0; c++)
        for (int32_t j = 0; j < s->pointCount && f->status == 0; j++)
            vtlFormat(f, "d", &s->coords[j * stride + c]);
    const int64_t knots = static_cast<int64_t>(s->order) + s->pointCount;
    for (int64_t j = 0; j < knots && f->status == 0; j++)
        vtlFormat(f, "d", &s->knots[j]);
    if (s->companion) {
        // A companion may have a companion of its own, so the nesting is counted against the same
        // depth limit as the other objects read in place.
        if (f->depth >= VTL_MAX_DEPTH)
            return -1;
        f->depth++;
        int r = read_spline(s->companion, f);
        f->depth--;
        if (r != 0)
            return r;
    }
    return 0;
}

// Serves both clumps and panels. A panel goes by its own class version and, where that is 0, by
// that of the clump, of which it takes just the question whether a transform is stored.
int read_group(vtlObject* obj, io_buf* f)
{
    vtlGroup* g = static_cast<vtlGroup*>(obj);
    unsigned v;
    if (obj->type == VTL_PANEL) {
        v = vtlClassVersion(f, VTL_PANEL);
        if (v == 0)
            v = vtlClassVersion(f, VTL_CLUMP) >= 2 ? 2 : 0;
    } else {
        v = vtlClassVersion(f, VTL_CLUMP);
    }
    gobjectIO(obj, f);
    vtlFormat(f, "G", &g->members);
    // Twelve numbers are stored. The last four keep 0, 0, 0, 1 from the identity set at creation,
    // and a record without a transform keeps the whole identity.
    if (v >= 2)
        vtlFormat(f, "12d", g->transform);
    return 0;
}

int read_hatch(vtlObject* obj, io_buf* f)
{
    vtlHatch* h = static_cast<vtlHatch*>(obj);
    unsigned v = vtlClassVersion(f, VTL_HATCH);
    // References count from the start of the outermost scope, so the scope has to be open before
    // the first field and be closed after the boundary.
    vtlRefScopeBegin(f);
    gobjectIO(obj, f);
    if (v >= 2)
        vtlFormat(f, "d", &h->hatchValue);
    if (v >= 3)
        vtlFormat(f, "3d3d", h->dirX, h->dirY);
    vtlFormat(f, "Q", &h->pattern);
    vtlFormat(f, "G", &h->boundary);
    vtlRefScopeEnd(f);
    return 0;
}

int read_fill(vtlObject* obj, io_buf* f)
{
    vtlFill* h = static_cast<vtlFill*>(obj);
    vtlRefScopeBegin(f);
    gobjectIO(obj, f);
    vtlFormat(f, "dd", &h->fillA, &h->fillB);
    vtlFormat(f, "3d3d", h->dirX, h->dirY);
    vtlFormat(f, "G", &h->boundary);
    vtlRefScopeEnd(f);
    // A boundary that was cut short by an error is left as it was read; joining is done for
    // complete ones.
    if (f->status == 0)
        vtlJoinFillBoundary(&h->boundary);
    return 0;
}

int read_wall(vtlObject* obj, io_buf* f)
{
    vtlWall* w = static_cast<vtlWall*>(obj);
    unsigned v = vtlClassVersion(f, VTL_WALL);
    gobjectIO(obj, f);
    if (v >= 1) {
        vtlFormat(f, "3d3d ds .b", w->start, w->end, &w->wallValue, &w->wallCode, 1, &w->wallFlag);
    } else {
        char low = 0;
        vtlFormat(f, "3d3d dc .b", w->start, w->end, &w->wallValue, &low, 1, &w->wallFlag);
        // The oldest layout has a single byte here. The cast to unsigned keeps a value above 127
        // from spreading its sign into the upper byte.
        w->wallCode = static_cast<int16_t>((w->wallCode & 0xFF00) | static_cast<uint8_t>(low));
    }
    // Older codes are reduced to a sign: a bit in the upper half of either byte gives -1, any
    // other nonzero code 1. So 0x0010 becomes -1 and 0x0003 becomes 1, while 0 stays 0.
    if (v < 2 && w->wallCode != 0)
        w->wallCode = (w->wallCode & 0xF0F0) ? -1 : 1;
    vtlFormat(f, "G", &w->members);
    return 0;
}

int read_instance(vtlObject* obj, io_buf* f)
{
    vtlInstance* in = static_cast<vtlInstance*>(obj);
    unsigned v = vtlClassVersion(f, VTL_INSTANCE);
    gobjectIO(obj, f);
    if (vtlFormat(f, "Y16R", in, in->transform) != 0)
        return -1;
    if (v >= 1)
        vtlFormat(f, "SS", &in->instText1, &in->instText2);
    return 0;
}

// Used for every arc type, with a layout that grows by version: the y axis, then a third point,
// then the full-circle byte, then the arrows. Version 0 is refused.
int read_arc(vtlObject* obj, io_buf* f)
{
    vtlArc* a = static_cast<vtlArc*>(obj);
    unsigned v = vtlClassVersion(f, VTL_ARC);
    gobjectIO(obj, f);
    if (v == 0)
        return -1;
    if (v == 1)
        vtlFormat(f, "3d3d3d 3d", a->center, a->start, a->end, a->yAxis);
    else if (v == 2)
        vtlFormat(f, "3d3d3d 3d3d", a->center, a->start, a->end, a->yAxis, a->third);
    else
        vtlFormat(f, "3d3d3d 3d3db", a->center, a->start, a->end, a->yAxis, a->third, &a->fullCircle);
    // Up to version 4 coinciding ends mean a full circle, whatever the byte said. From version 5
    // on the byte alone decides, so an arc with equal ends may be something else.
    if (v <= 4 && vtlEqual(4, a->start, a->end))
        a->fullCircle = 1;
    if (v >= 4) {
        vtlFormat(f, ".b .b", 1, &a->arcBits, 2, &a->arcBits);
        // The arrow fields are there just when one of the bits read above is set.
        if (a->arcBits != 0)
            vtlFormat(f, "bf3d", &a->arrowKind, &a->arrowSize, a->arrowVector);
    }
    return 0;
}

int read_clone(vtlObject* obj, io_buf* f)
{
    vtlClone* c = static_cast<vtlClone*>(obj);
    gobjectIO(obj, f);
    vtlFormat(f, "16d", c->transform);
    vtlFormat(f, "S", &c->modelName);
    vtlFormat(f, "6d", c->cloneValues);
    // The clone refers to a model by name, and the document pointer gives the place to look that
    // name up later.
    c->doc = f->doc;
    return 0;
}

int read_wplane(vtlObject* obj, io_buf* f)
{
    vtlWorkPlane* w = static_cast<vtlWorkPlane*>(obj);
    // Work planes, like registration data and styles, have no common header: the record starts
    // directly with its own fields.
    vtlReadName(f, &w->name);
    vtlFormat(f, "s 4d 3d 3d", &w->planeKind, w->coeffs, w->point1, w->point2);
    return 0;
}

int read_regdata(vtlObject* obj, io_buf* f)
{
    vtlRegData* r = static_cast<vtlRegData*>(obj);
    vtlFormat(f, "SSSlS", &r->regText1, &r->regText2, &r->regText3, &r->regNumber, &r->regText4);
    return 0;
}

int read_nothing(vtlObject*, io_buf*)
{
    return 0;
}

// Reads a style of one of four kinds. The code in the file, 0 to 3, becomes kind 17 to 20 and
// selects the fields after the name. Any other code gives kind 0, for which nothing beyond the
// name is read.
int read_style(vtlObject* obj, io_buf* f)
{
    vtlStyle* s = static_cast<vtlStyle*>(obj);
    unsigned v = vtlClassVersion(f, VTL_STYLE);
    int16_t code = 0, length = 0;
    vtlFormat(f, "ss", &code, &length);
    s->kind = (code >= 0 && code <= 3) ? static_cast<uint8_t>(17 + code) : 0;
    s->nameLength = static_cast<uint16_t>(length);
    if (length != 0) {
        // Code 3 stores its name as a 32-bit count with plain characters. The count is checked
        // before the allocation, and the terminator is added here since the file has none.
        if (code == 3) {
            int32_t n = 0;
            vtlFormat(f, "i", &n);
            if (!vtlCountFits(f, n))
                return -1;
            s->name = pool_array<char>(f, static_cast<int64_t>(n) + 1);
            if (!s->name)
                return -1;
            vtlFormat(f, "*c", n, s->name);
            s->name[n] = '\0';
            s->nameLength = static_cast<uint16_t>(n);
        } else {
            vtlFormat(f, "T", &s->name);
        }
    }
    switch (s->kind) {
    case 17:
        vtlFormat(f, "ffsssTc", &s->charHeight, &s->charF2, &s->charS1, &s->charS2, &s->fontNameLength,
                  &s->fontName, &s->charFlag);
        break;
    case 18:
        // Both layouts fill the same doubles; just the form in the file differs from version 3 on.
        vtlFormat(f, v >= 3 ? "xxxx" : "DDDD", &s->values[0], &s->values[1], &s->values[2], &s->values[3]);
        break;
    case 19:
        vtlFormat(f, v >= 3 ? "sxxxxx" : "sDDDDD", &s->code, &s->values[0], &s->values[1], &s->values[2],
                  &s->values[3], &s->values[4]);
        break;
    case 20: {
        int32_t n = 0;
        vtlFormat(f, "iffff", &n, &s->patF1, &s->patF2, &s->patF3, &s->patF4);
        if (!vtlCountFits(f, n))
            return -1;
        s->families = pool_array<vtlPatFamily>(f, n);
        if (!s->families)
            return -1;
        for (int32_t i = 0; i < n && f->status == 0; i++) {
            vtlPatFamily* p = &s->families[i];
            vtlFormat(f, "fffffssff", &p->f1, &p->f2, &p->f3, &p->f4, &p->f5, &p->s1, &p->s2, &p->f6, &p->f7);
            if (v >= 4)
                vtlFormat(f, "sfs6f", &p->s3, &p->f8, &p->s4, p->dashes);
        }
        // Set after the loop, so the count does not become visible before the families have been
        // gone through.
        s->familyCount = n;
        break;
    }
    default:
        break;
    }
    return 0;
}

// Reads a text object's fields without the record frame, so that a dimension holding its text in
// place can use it too. Runs are appended in file order, and each run brings its own list of
// styles.
int read_text_fields(vtlTextObj* t, io_buf* f)
{
    vtlRefScopeBegin(f);
    gobjectIO(t, f);
    double m[16] = {};
    int32_t runs = 0;
    vtlFormat(f, "16ddds3dliQ", m, &t->textA, &t->textB, &t->textShort, t->position, &t->justify, &runs,
              &t->defaultStyle);
    // The file holds the matrix transposed.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            t->matrix[r * 4 + c] = m[c * 4 + r];
    if (!vtlCountFits(f, runs)) {
        // Every way out after the scope was opened has to close it. Otherwise the depth would stay
        // above 0 and the reference table would not be cleared for the next object.
        vtlRefScopeEnd(f);
        return -1;
    }
    vtlTextRun** tail = &t->runs;
    for (int32_t i = 0; i < runs && f->status == 0; i++) {
        vtlTextRun* run = static_cast<vtlTextRun*>(vtlAlloc(sizeof(vtlTextRun)));
        if (!run) {
            fail_memory(f);
            break;
        }
        int16_t length = 0;
        vtlFormat(f, "Qiiis", &run->style, &run->runA, &run->runB, &run->runStyleCount, &length);
        // Where the text has no justification of its own, the first run whose style gives a lead
        // below 4 supplies it. Later runs change nothing, as justify is then no longer 0. A style
        // of kind 19 with code 1, for example, gives 48.
        if (t->justify == 0 && run->style && run->style->type == VTL_STYLE) {
            static const int32_t by_lead[4] = {16, 48, 32, 16};
            unsigned lead = vtlStyleLead16(static_cast<vtlStyle*>(run->style));
            if (lead < 4)
                t->justify = by_lead[lead];
        }
        if (!vtlCountFits(f, run->runStyleCount)) {
            // The count is cleared because no array was made to go with it.
            run->runStyleCount = 0;
            break;
        }
        run->runStyles = pool_array<vtlRunStyle>(f, run->runStyleCount);
        for (int32_t j = 0; j < run->runStyleCount && f->status == 0; j++)
            vtlFormat(f, "Qi", &run->runStyles[j].style, &run->runStyles[j].value);
        vtlFormat(f, "T", &run->text);
        *tail = run;
        tail = &run->next;
    }
    vtlRefScopeEnd(f);
    // The status decides the result, so runs read before a failure stay linked to the text
    // although the record is reported as failed.
    return f->status == 0 ? 0 : -1;
}

int read_text(vtlObject* obj, io_buf* f)
{
    return read_text_fields(static_cast<vtlTextObj*>(obj), f);
}

// The character height of the style of the first run-style entry of the
// first run; 0 when the text, the run or the entry is missing.
float dim_text_height(const vtlDimension* d)
{
    const vtlTextObj* t = d->text && d->text->type == VTL_TEXTED ? static_cast<const vtlTextObj*>(d->text)
                                                                 : nullptr;
    if (!t || !t->runs || t->runs->runStyleCount < 1 || !t->runs->runStyles)
        return 0.0f;
    const vtlObject* s = t->runs->runStyles[0].style;
    if (!s || s->type != VTL_STYLE)
        return 0.0f;
    return static_cast<const vtlStyle*>(s)->charHeight;
}

// The block of text settings shared by several dimension types. The caller says whether the second
// height and the two strings follow, since that depends on the version of its own class.
void dim_text_part(vtlDimension* d, io_buf* f, bool strings)
{
    vtlFormat(f, "bbbbffb", &d->tB[0], &d->tB[1], &d->tB[2], &d->tB[3], &d->tHeight, &d->tF2, &d->tB5);
    if (strings)
        vtlFormat(f, "fSS", &d->tHeight2, &d->tS1, &d->tS2);
}

// Reads what all dimension types have in common. The version looked up is that of the base class,
// which is separate from the version of the derived class that the callers test.
int read_dim_base(vtlDimension* d, io_buf* f)
{
    unsigned v = vtlClassVersion(f, VTL_DIMEN);
    gobjectIO(d, f);
    if (v <= 1)
        return 0;
    int32_t flag = 0;
    vtlFormat(f, "Sffbbbbi", &d->dimText, &d->dimF1, &d->dimF2, &d->dimB[0], &d->dimB[1], &d->dimB[2],
              &d->dimB[3], &flag);
    // From version 2 on a dimension read without an error has a text, if an empty one, so users
    // need not test for null.
    if (!d->dimText && f->status == 0)
        d->dimText = vtlPoolStrdup("");
    if (flag == 0 || f->status != 0)
        return 0;
    if (v >= 5) {
        int eod = 0;
        d->text = vtlReadObject(f, &eod);
        return 0;
    }
    // Older files hold the text object in place, without a record frame.
    if (f->depth >= VTL_MAX_DEPTH)
        return -1;
    d->text = vtlNewObject(VTL_TEXTED);
    if (!d->text)
        return -1;
    // The text in place bypasses the object reader, so the depth is counted here by hand and taken
    // back before the result is returned.
    f->depth++;
    int r = read_text(d->text, f);
    f->depth--;
    return r;
}

int read_dimen(vtlObject* obj, io_buf* f)
{
    return read_dim_base(static_cast<vtlDimension*>(obj), f);
}

// Version 1 and older have seven points, version 2 has eight; later ones add more sizes and the
// text settings. Where the eighth point is not stored it keeps the direction (1, 0, 0, 0) from
// creation.
int read_adimen(vtlObject* obj, io_buf* f)
{
    vtlAngDim* a = static_cast<vtlAngDim*>(obj);
    unsigned v = vtlClassVersion(f, VTL_ADIMEN);
    if (read_dim_base(a, f) != 0)
        return -1;
    if (v <= 1) {
        vtlFormat(f, "3d 3d 3d 3d 3d 3d 3d", a->ap[0], a->ap[1], a->ap[2], a->ap[3], a->ap[4], a->ap[5], a->ap[6]);
        vtlFormat(f, "f", &a->af[0]);
        return 0;
    }
    vtlFormat(f, "3d 3d 3d 3d 3d 3d 3d 3d", a->ap[0], a->ap[1], a->ap[2], a->ap[3], a->ap[4], a->ap[5], a->ap[6],
              a->ap[7]);
    if (v == 2) {
        vtlFormat(f, "ff", &a->af[0], &a->af[1]);
        return 0;
    }
    vtlFormat(f, "ffff", &a->af[0], &a->af[1], &a->af[2], &a->af[3]);
    dim_text_part(a, f, v >= 4);
    return 0;
}

// Five layouts, the last one growing again at version 5. After reading, values that the older
// layouts lack are derived from the others, so that users see the same fields whatever the
// version.
int read_ldimen(vtlObject* obj, io_buf* f)
{
    vtlLinDim* l = static_cast<vtlLinDim*>(obj);
    unsigned v = vtlClassVersion(f, VTL_LDIMEN);
    if (read_dim_base(l, f) != 0)
        return -1;
    int16_t unused = 0;
    switch (v) {
    case 0: {
        char* dropped = nullptr;
        vtlFormat(f, "3d3d3d fSSs", l->lp1, l->lp2, l->lp3, &l->lf1, &l->dimText, &dropped, &l->lkind);
        // The second string has no field in the record. It must be read to reach lkind behind it,
        // and is handed back at once.
        if (dropped)
            vtlPoolFree(dropped);
        break;
    }
    case 1:
        vtlFormat(f, "3d3d3d ffs", l->lp1, l->lp2, l->lp3, &l->lf1, &l->lf2, &l->lkind);
        break;
    case 2:
        vtlFormat(f, "3d3d3d ffsc3d", l->lp1, l->lp2, l->lp3, &l->lf1, &l->lf2, &l->lkind, &l->lc, l->lvec);
        if (l->lkind == 4 || l->lkind == 5)
            vtlFormat(f, "3d", l->ldir);
        break;
    case 3:
        // From version 3 on the number at the old place of lkind is read and ignored; the kind
        // that counts follows the vector.
        vtlFormat(f, "3d3d3d ffsc3ds", l->lp1, l->lp2, l->lp3, &l->lf1, &l->lf2, &unused, &l->lc, l->lvec,
                  &l->lkind);
        if (l->lkind == 4 || l->lkind == 5)
            vtlFormat(f, "3d", l->ldir);
        break;
    default:
        vtlFormat(f, "3d3d3d ffs c3ds 3d3d3d", l->lp1, l->lp2, l->lp3, &l->lf1, &l->lf2, &unused, &l->lc,
                  l->lvec, &l->lkind, l->ldir, l->ldirA, l->ldirB);
        if (v >= 5) {
            vtlFormat(f, "fb fs ff ff ff", &l->lx1, &l->lb, &l->lx2, &l->ls, &l->lx3[0], &l->lx3[1], &l->lx3[2],
                      &l->lx3[3], &l->lx3[4], &l->lx3[5]);
            dim_text_part(l, f, true);
        }
        break;
    }
    // No direction stored: kind 0 takes ldirB, kind 1 ldirA, which are y and x unless the file
    // gave others. Kind 2 runs along the measured points, so (0, 0) to (3, 4) gives (0.6, 0.8).
    // For other kinds the direction stays zero.
    if (l->ldir[0] == 0 && l->ldir[1] == 0 && l->ldir[2] == 0 && l->ldir[3] == 0) {
        if (l->lkind == 0) {
            vtlCopy(4, l->ldirB, l->ldir);
        } else if (l->lkind == 1) {
            vtlCopy(4, l->ldirA, l->ldir);
        } else if (l->lkind == 2) {
            double d[4];
            vtlSub(4, l->lp2, l->lp1, d);
            vtlNormalize(4, d, l->ldir);
        }
    }
    if (v < 5 && l->text) {
        // Sizes missing in older versions follow the height of the text: at height 2.5 the two
        // distances are 0.4 * 2.5 = 1.
        float h = dim_text_height(l);
        l->lx1 = l->lx2 = 0.4f * h;
        l->tHeight = l->tHeight2 = h;
    }
    return 0;
}

int read_arclendi(vtlObject* obj, io_buf* f)
{
    vtlArcLenDim* a = static_cast<vtlArcLenDim*>(obj);
    unsigned v = vtlClassVersion(f, VTL_ARCLENDI);
    if (read_dim_base(a, f) != 0 || v < 4)
        return -1;
    // The points are not stored in the order of their names: D, B, C and A come first. The order
    // of the arguments is the file's and has to stay.
    vtlFormat(f, "3d3d3d 3d3d3d ffs 3d", a->apD, a->apB, a->apC, a->apA, a->apE, a->apF, &a->af1, &a->af2,
              &a->ashort, a->apG);
    if (v >= 5) {
        vtlFormat(f, "ff", &a->af3, &a->af4);
        dim_text_part(a, f, false);
    }
    return 0;
}

int read_rdimen(vtlObject* obj, io_buf* f)
{
    vtlRadDim* r = static_cast<vtlRadDim*>(obj);
    unsigned v = vtlClassVersion(f, VTL_RDIMEN);
    if (read_dim_base(r, f) != 0 || v == 0)
        return -1;
    vtlFormat(f, "3d3d3d ff", r->rp1, r->rp2, r->rp3, &r->rf1, &r->rf2);
    if (v >= 2)
        vtlFormat(f, "b", &r->rb);
    if (v >= 3)
        vtlFormat(f, "3d3d", r->rvec1, r->rvec2);
    if (v == 4)
        vtlFormat(f, "b", &r->tB5);
    // From version 6 on the text settings read below contain tB5 and tB[2] once more, and those
    // later values are the ones kept.
    if (v >= 5)
        vtlFormat(f, "bb", &r->tB5, &r->tB[2]);
    if (v < 6) {
        r->tHeight = r->tHeight2 = dim_text_height(r);
    } else {
        dim_text_part(r, f, true);
    }
    return 0;
}

int read_balloon(vtlObject* obj, io_buf* f)
{
    vtlBalloon* b = static_cast<vtlBalloon*>(obj);
    unsigned v = vtlClassVersion(f, VTL_BALLOON);
    gobjectIO(obj, f);
    vtlFormat(f, "3d", b->bp1);
    vtlFormat(f, "3d", b->bp2);
    vtlFormat(f, "3d", b->bp3);
    // The third value is stored before the second. Keep this order: the fallback for older
    // versions builds on bv3.
    vtlFormat(f, "ddd", &b->bv1, &b->bv3, &b->bv2);
    vtlFormat(f, "bb", &b->bKind, &b->bB);
    vtlFormat(f, "SS", &b->bS1, &b->bS2);
    if (v >= 1)
        vtlFormat(f, "16d", b->bMatrix);
    if (v >= 3) {
        vtlFormat(f, "ddd", &b->bv4, &b->bv5, &b->bv6);
    } else {
        // Sizes that older versions lack follow bv3: a bv3 of 10 gives 10, 10 and 2.
        b->bv4 = b->bv5 = b->bv3;
        b->bv6 = 0.2 * b->bv3;
    }
    int eod = 0;
    b->bText = vtlReadObject(f, &eod);
    // A second text is expected just for kinds above 5, and not after the end-of-data mark was met
    // in place of the first one.
    if (b->bKind > 5 && !eod)
        b->bText2 = vtlReadObject(f, &eod);
    return 0;
}

// The body shared by tolerance frames and labels, without a common header, which each of the
// callers reads first. Both the number of items and the length of each item are checked against
// the file before memory is taken.
int read_gdt_body(vtlGdtBody* g, io_buf* f)
{
    unsigned v = vtlClassVersion(f, VTL_GDT);
    int32_t n = 0;
    vtlFormat(f, "id", &n, &g->gValue);
    vtlFormat(f, "3d", g->gPoint);
    if (v >= 2)
        vtlFormat(f, "16d", g->gMatrix1);
    if (v >= 3)
        vtlFormat(f, "16d", g->gMatrix2);
    if (!vtlCountFits(f, n))
        return -1;
    g->gItems = pool_array<vtlGdtItem>(f, n);
    if (!g->gItems)
        return -1;
    for (int32_t i = 0; i < n && f->status == 0; i++) {
        vtlGdtItem* it = &g->gItems[i];
        int32_t length = 0;
        vtlFormat(f, "si", &it->kind, &length);
        if (!vtlCountFits(f, length))
            return -1;
        it->bytes = pool_array<uint8_t>(f, length);
        if (!it->bytes)
            return -1;
        vtlFormat(f, "*b", length, it->bytes);
        it->length = length;
        // Raised item by item, so that after a failure the count covers just the items that have
        // their bytes.
        g->gCount = i + 1;
    }
    return 0;
}

int read_gdt(vtlObject* obj, io_buf* f)
{
    gobjectIO(obj, f);
    return read_gdt_body(&static_cast<vtlGdt*>(obj)->body, f);
}

int read_label(vtlObject* obj, io_buf* f)
{
    vtlLabel* l = static_cast<vtlLabel*>(obj);
    unsigned v = vtlClassVersion(f, VTL_LABEL);
    gobjectIO(obj, f);
    vtlFormat(f, "3d3d3d", l->lbp1, l->lbp2, l->lbp3);
    vtlFormat(f, "i", &l->lbInt1);
    if (v >= 1)
        vtlFormat(f, "i", &l->lbInt2);
    // The body is of variable length and more label fields may follow it, so after a failure there
    // is no place to read on from.
    if (read_gdt_body(&l->body, f) != 0)
        return -1;
    if (v >= 2)
        vtlFormat(f, "ddd", &l->lbv[0], &l->lbv[1], &l->lbv[2]);
    return 0;
}

int read_bitmap(vtlObject* obj, io_buf* f)
{
    vtlBitmap* b = static_cast<vtlBitmap*>(obj);
    unsigned v = vtlClassVersion(f, VTL_BITMAP);
    gobjectIO(obj, f);
    // Directions for files older than version 2, which do not store them: z as the first and y as
    // the second. Later versions overwrite both.
    set4(b->bmpA, 0, 0, 1, 0);
    b->bmpB[0] = 0;
    b->bmpB[1] = 1;
    b->bmpB[2] = 0;
    vtlFormat(f, "12d", b->bmpMatrix);
    if (v >= 2)
        vtlFormat(f, "4d3d", b->bmpA, b->bmpB);
    int64_t n = 0;
    if (v >= 3) {
        int32_t size = 0;
        vtlFormat(f, "l", &size);
        n = size;
    } else {
        vtlFormat(f, "sss ss", &b->bmpDims[0], &b->bmpDims[1], &b->bmpDims[2], &b->bmpDims[3], &b->bmpDims[4]);
        // Without a stored size it is the product of four of the five dimensions. The first factor
        // is widened, so the whole product is formed in 64 bits: four 16-bit values stay within 2
        // to the power 60.
        n = static_cast<int64_t>(b->bmpDims[3]) * b->bmpDims[1] * b->bmpDims[4] * b->bmpDims[2];
    }
    if (!vtlCountFits(f, n))
        return -1;
    b->image = pool_array<uint8_t>(f, n);
    if (!b->image)
        return -1;
    read_bytes(f, b->image, n);
    b->imageSize = static_cast<int32_t>(n);
    return 0;
}

// The size is read together with the matrix, but the data come last in the record, behind the
// fields added by later versions.
int read_meta(vtlObject* obj, io_buf* f)
{
    vtlMeta* m = static_cast<vtlMeta*>(obj);
    unsigned v = vtlClassVersion(f, VTL_META);
    gobjectIO(obj, f);
    set4(m->metaA, 0, 0, 1, 0);
    m->metaB[0] = 0;
    m->metaB[1] = 1;
    m->metaB[2] = 0;
    int32_t size = 0;
    vtlFormat(f, "12dl", m->metaMatrix, &size);
    if (v >= 2)
        vtlFormat(f, "4d3d", m->metaA, m->metaB);
    if (v >= 3)
        vtlFormat(f, "iiii", &m->metaInts[0], &m->metaInts[1], &m->metaInts[2], &m->metaInts[3]);
    if (!vtlCountFits(f, size))
        return -1;
    m->metaData = pool_array<uint8_t>(f, size);
    if (!m->metaData)
        return -1;
    read_bytes(f, m->metaData, size);
    m->metaSize = size;
    return 0;
}

// ---- defaults ----

void init_line(vtlObject* o)
{
    vtlLine* l = static_cast<vtlLine*>(o);
    // Read routines for points fill three numbers, so the fourth has to be right from creation on.
    l->start[3] = l->end[3] = 1;
}
void init_point(vtlObject* o)
{
    static_cast<vtlPoint*>(o)->position[3] = 1;
}
void init_group(vtlObject* o)
{
    identity16(static_cast<vtlGroup*>(o)->transform);
}
void init_hatch(vtlObject* o)
{
    vtlHatch* h = static_cast<vtlHatch*>(o);
    set4(h->dirX, 1, 0, 0, 0);
    set4(h->dirY, 0, 1, 0, 0);
}
void init_fill(vtlObject* o)
{
    vtlFill* h = static_cast<vtlFill*>(o);
    set4(h->dirX, 1, 0, 0, 0);
    set4(h->dirY, 0, 1, 0, 0);
}
void init_wall(vtlObject* o)
{
    vtlWall* w = static_cast<vtlWall*>(o);
    w->start[3] = w->end[3] = 1;
}
void init_arc(vtlObject* o)
{
    vtlArc* a = static_cast<vtlArc*>(o);
    a->center[3] = a->start[3] = a->end[3] = a->third[3] = 1;
}
void init_text(vtlObject* o)
{
    vtlTextObj* t = static_cast<vtlTextObj*>(o);
    t->position[3] = 1;
    identity16(t->matrix);
}
void init_adimen(vtlObject* o)
{
    vtlAngDim* a = static_cast<vtlAngDim*>(o);
    // Entries 0 to 5 are points; 6 and 7 are directions, z and x, with a fourth component of 0.
    for (int i = 0; i < 6; i++)
        a->ap[i][3] = 1;
    set4(a->ap[6], 0, 0, 1, 0);
    set4(a->ap[7], 1, 0, 0, 0);
}
void init_ldimen(vtlObject* o)
{
    vtlLinDim* l = static_cast<vtlLinDim*>(o);
    l->lp1[3] = l->lp2[3] = l->lp3[3] = 1;
    // These defaults also serve as the measuring direction of old records: read_ldimen copies one
    // of them when the file has none.
    set4(l->ldirA, 1, 0, 0, 0);
    set4(l->ldirB, 0, 1, 0, 0);
}
void init_rdimen(vtlObject* o)
{
    vtlRadDim* r = static_cast<vtlRadDim*>(o);
    r->rp1[3] = r->rp2[3] = r->rp3[3] = 1;
    set4(r->rvec1, 0, 0, 1, 0);
    set4(r->rvec2, 1, 0, 0, 0);
}
void init_balloon(vtlObject* o)
{
    vtlBalloon* b = static_cast<vtlBalloon*>(o);
    b->bp1[3] = b->bp2[3] = b->bp3[3] = 1;
    identity16(b->bMatrix);
}
void init_gdt_body(vtlGdtBody* g)
{
    g->gPoint[3] = 1;
    identity16(g->gMatrix1);
    identity16(g->gMatrix2);
}
void init_gdt(vtlObject* o)
{
    init_gdt_body(&static_cast<vtlGdt*>(o)->body);
}
void init_label(vtlObject* o)
{
    vtlLabel* l = static_cast<vtlLabel*>(o);
    l->lbp1[3] = l->lbp2[3] = l->lbp3[3] = 1;
    init_gdt_body(&l->body);
}
void init_bezier(vtlObject* o)
{
    vtlBezier* b = static_cast<vtlBezier*>(o);
    b->bz0[3] = b->bz1[3] = b->bz2[3] = b->bz3[3] = 1;
}

// Enters a type under its id. The size and the constructor both come from T, so they cannot
// disagree. Several ids may share a record type and a read routine, as the arcs do.
template <typename T>
void put(int id, const char* name, int (*read)(vtlObject*, io_buf*), void (*init)(vtlObject*))
{
    type_entry& e = registry[id];
    // Copies at most 11 characters and leaves the last byte as the zero it was, which ends the
    // string.
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.recordSize = static_cast<int32_t>(sizeof(T));
    e.read = read;
    e.init = init;
    e.release = nullptr;
    e.id = static_cast<int16_t>(id);
    e.make = make_record<T>;
}

// For types that have a name and an id but no object record. With make left null, vtlNewObject
// gives null for them and vtlTypeHasReader gives false.
void put_name(int id, const char* name)
{
    type_entry& e = registry[id];
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.id = static_cast<int16_t>(id);
}

} // namespace

void vtlRegisterTypes()
{
    if (registered)
        return;
    registered = true;
    put<vtlLine>(VTL_LINE, "line", read_line, init_line);
    put<vtlPoint>(VTL_POINT, "point", read_point, init_point);
    put<vtlEllipse>(VTL_ELLIPSE, "ellipse", read_ellipse, nullptr);
    put<vtlSpline>(VTL_SPLINE, "spline", read_spline, nullptr);
    put<vtlGroup>(VTL_CLUMP, "clump", read_group, init_group);
    put<vtlHatch>(VTL_HATCH, "hatch", read_hatch, init_hatch);
    put<vtlFill>(VTL_FILL, "fill", read_fill, init_fill);
    put<vtlWall>(VTL_WALL, "wall", read_wall, init_wall);
    put<vtlInstance>(VTL_INSTANCE, "instanc2", read_instance, nullptr);
    put<vtlArc>(VTL_ARC, "arc", read_arc, init_arc);
    put<vtlArc>(VTL_ARCTAN, "arctan", read_arc, init_arc);
    put<vtlArc>(VTL_ARCCTR, "arcctr", read_arc, init_arc);
    put<vtlArc>(VTL_ARC3PT, "arc3pt", read_arc, init_arc);
    put<vtlDimension>(VTL_DIMEN, "dimen", read_dimen, nullptr);
    put<vtlAngDim>(VTL_ADIMEN, "adimen", read_adimen, init_adimen);
    put<vtlLinDim>(VTL_LDIMEN, "ldimen", read_ldimen, init_ldimen);
    put<vtlArcLenDim>(VTL_ARCLENDI, "arclendi", read_arclendi, nullptr);
    put<vtlRadDim>(VTL_RDIMEN, "rdimen", read_rdimen, init_rdimen);
    put<vtlRadDim>(VTL_RADDIMEN, "raddimen", read_rdimen, init_rdimen);
    put<vtlRadDim>(VTL_DIADIMEN, "diadimen", read_rdimen, init_rdimen);
    put<vtlWorkPlane>(VTL_WPLANE, "wplane", read_wplane, nullptr);
    put<vtlBitmap>(VTL_BITMAP, "bitmap", read_bitmap, nullptr);
    put<vtlMeta>(VTL_META, "meta", read_meta, nullptr);
    put<vtlStyle>(VTL_STYLE, "style", read_style, nullptr);
    put_name(VTL_SYMBMAST, "symbmast");
    put<vtlTextObj>(VTL_TEXTED, "textEd", read_text, init_text);
    put<vtlBalloon>(VTL_BALLOON, "balloon", read_balloon, init_balloon);
    put<vtlGdt>(VTL_GDT, "gdt", read_gdt, init_gdt);
    put<vtlLabel>(VTL_LABEL, "label", read_label, init_label);
    // The colour table is read by the document, unframed; it has no object record.
    put_name(VTL_COLORTAB, "colorTab");
    put_name(VTL_FILE, "file");
    put_name(VTL_GOBJECT, "gobject");
    put_name(VTL_LAYRTBL, "layrtbl");
    // Beziers and paths can be made in memory but not read, as they have no read routine.
    put<vtlBezier>(VTL_BEZIER, "#bezier", nullptr, init_bezier);
    put<vtlPath>(VTL_PATH, "#path", nullptr, nullptr);
    put<vtlClone>(VTL_CLONE, "clone", read_clone, nullptr);
    put<vtlLine>(VTL_BRLINE, "brline", read_line, init_line);
    put<vtlArc>(VTL_BRARC, "brarc", read_arc, init_arc);
    put<vtlSpline>(VTL_BRSPLINE, "brspline", read_spline, nullptr);
    put<vtlEllipse>(VTL_BRELLIPS, "brellips", read_ellipse, nullptr);
    put<vtlGroup>(VTL_PANEL, "panel", read_group, init_group);
    put<vtlRegData>(VTL_REGDATA, "RegData", read_regdata, nullptr);
    put<vtlObject>(VTL_VOLUME, "volume", read_nothing, nullptr);
    put<vtlObject>(VTL_NURBSURF, "nurbsurf", read_nothing, nullptr);
}

vtlObject* vtlNewObject(int typeId)
{
    return vtlNewObjectNear(typeId, nullptr);
}

// Makes a record with its defaults; the sibling is passed on to the allocator as a hint of where
// to place it. Null comes back for an id out of range, for a type without a record and when memory
// runs out.
vtlObject* vtlNewObjectNear(int typeId, const void* sibling)
{
    vtlRegisterTypes();
    if (typeId < 1 || typeId > VTL_TYPE_COUNT || !registry[typeId].make)
        return nullptr;
    const type_entry& e = registry[typeId];
    void* memory = vtlAllocNear(sibling, static_cast<size_t>(e.recordSize));
    if (!memory)
        return nullptr;
    vtlObject* obj = e.make(memory);
    // Set before the type's own defaults, and needed from then on: the casts throughout this code
    // go by this number.
    obj->type = static_cast<uint16_t>(typeId);
    if (e.init)
        e.init(obj);
    return obj;
}

// The record's own blocks (strings, arrays) stay in the pool until the
// document is freed; the attribute block and the record go now.
void vtlFreeObject(vtlObject* obj)
{
    if (!obj)
        return;
    if (obj->type >= 1 && obj->type <= VTL_TYPE_COUNT && registry[obj->type].release)
        registry[obj->type].release(obj);
    if (obj->attrs)
        vtlPoolFree(obj->attrs);
    vtlPoolFree(obj);
}

// The comparison is exact, with upper and lower case as registered ("textEd"). The result 0 stands
// for an unknown name, which is why ids start at 1.
int vtlTypeIdByName(const char* name)
{
    vtlRegisterTypes();
    if (!name)
        return 0;
    // The spelling with one o is accepted as another name of the same type.
    if (std::strcmp(name, "ballon") == 0)
        name = "balloon";
    for (int id = 1; id <= VTL_TYPE_COUNT; id++)
        if (std::strcmp(registry[id].name, name) == 0)
            return id;
    return 0;
}

// Cuts the name to fit and always ends it when cap is above 0: with a cap of 4, "line" becomes
// "lin". An id out of range gives an empty string; a cap of 0 or less leaves dst untouched.
const char* vtlTypeName(int typeId, char* dst, int cap)
{
    vtlRegisterTypes();
    if (cap <= 0)
        return dst;
    const char* name = (typeId >= 1 && typeId <= VTL_TYPE_COUNT) ? registry[typeId].name : "";
    std::strncpy(dst, name, static_cast<size_t>(cap) - 1);
    dst[cap - 1] = '\0';
    return dst;
}

// Asks for both functions, since a type that can be made is not necessarily one that can be read.
bool vtlTypeHasReader(int typeId)
{
    vtlRegisterTypes();
    return typeId >= 1 && typeId <= VTL_TYPE_COUNT && registry[typeId].read && registry[typeId].make;
}

int vtlReadObjectFields(vtlObject* obj, io_buf* f)
{
    if (!obj || obj->type < 1 || obj->type > VTL_TYPE_COUNT || !registry[obj->type].read)
        return -1;
    return registry[obj->type].read(obj, f);
}

// Reads the header at the start of most records. Each version of the base class adds fields at the
// end, so the ones an older file lacks keep their defaults. Attributes exist from version 3 on,
// and then the result is that of reading them.
int gobjectIO(vtlObject* obj, io_buf* f)
{
    unsigned v = vtlClassVersion(f, VTL_GOBJECT);
    if (v >= 3) {
        vtlFormat(f, "ssbbLil", &obj->style, &obj->width, &obj->color, &obj->auxByte, obj, &obj->auxInt1,
                  &obj->auxInt2);
        return read_attrs(obj, f);
    }
    if (v == 2)
        return vtlFormat(f, "ssbbLi", &obj->style, &obj->width, &obj->color, &obj->auxByte, obj, &obj->auxInt1);
    if (v == 1)
        return vtlFormat(f, "ssbbL", &obj->style, &obj->width, &obj->color, &obj->auxByte, obj);
    return vtlFormat(f, "ss", &obj->style, &obj->width);
}

// Makes room for that many more pairs and bytes of text. When the present block is too small, a
// larger one is made, the contents are moved and the old block is freed, so pointers into it no
// longer hold. On VTL_ATTR_FULL the old block stays as it was.
int vtlAttrReserve(vtlAttrBlock** block, int pairs, int text, const void* near)
{
    vtlAttrBlock* b = *block;
    int count = b ? b->count : 0, used = b ? b->used : 0;
    int capacity = b ? b->capacity : 0, textCapacity = b ? b->textCapacity : 0;
    int needPairs = count + pairs, needText = used + text;
    if (b && needPairs <= capacity && needText <= textCapacity)
        return 0;
    // Pairs are rounded up to an even number and text to a multiple of 8: a new block for 3 pairs
    // and 10 bytes gets 4 and 16.
    int newPairs = needPairs > capacity ? (needPairs + 1) & ~1 : capacity;
    int newText = needText > textCapacity ? (needText + 7) & ~7 : textCapacity;
    if (attr_block_size(newPairs, newText) >= static_cast<size_t>(VTL_ATTR_LIMIT))
        return VTL_ATTR_FULL;
    vtlAttrBlock* grown = static_cast<vtlAttrBlock*>(vtlAllocNear(near ? near : static_cast<const void*>(b), attr_block_size(newPairs, newText)));
    if (!grown)
        return VTL_ATTR_FULL;
    grown->count = static_cast<uint16_t>(count);
    grown->capacity = static_cast<uint16_t>(newPairs);
    grown->used = static_cast<uint16_t>(used);
    grown->textCapacity = static_cast<uint16_t>(newText);
    if (b) {
        std::memcpy(grown->data, b->data, 4 * static_cast<size_t>(count));
        // Directory and text are copied separately, because a larger directory moves the start of
        // the text.
        std::memcpy(grown->data + 4 * newPairs, b->data + 4 * capacity, static_cast<size_t>(used));
        vtlPoolFree(b);
    }
    *block = grown;
    return 0;
}

// Finds a pair by adding up the lengths of those before it, as the directory holds lengths and no
// offsets. The strings lie one behind the other, so use the lengths returned rather than look for
// a terminator. The pointers hold until the block grows or is freed.
int vtlAttrPair(const vtlAttrBlock* block, int index, const char** name, int* nameLength, const char** value,
                int* valueLength)
{
    if (!block || index < 0 || index >= block->count)
        return -1;
    const unsigned char* text = block->data + 4 * block->capacity;
    size_t offset = 0;
    for (int i = 0; i <= index; i++) {
        const unsigned char* dir = block->data + 4 * i;
        uint16_t vlen;
        std::memcpy(&vlen, dir + 2, 2);
        if (i == index) {
            *name = reinterpret_cast<const char*>(text + offset);
            *nameLength = dir[0];
            *value = reinterpret_cast<const char*>(text + offset + dir[0]);
            *valueLength = vlen;
            return 0;
        }
        offset += dir[0] + static_cast<size_t>(vlen);
    }
    return -1;
}

// ---- shared references and lists ----

void vtlRefScopeBegin(io_buf* f)
{
    if (f->refDepth == 0)
        f->refCount = 0;
    f->refDepth++;
}

void vtlRefScopeEnd(io_buf* f)
{
    // The test for a depth above 0 keeps an extra end from wrapping the counter. The table's
    // memory is kept for the next scope.
    if (f->refDepth > 0 && --f->refDepth == 0)
        f->refCount = 0;
}

// A 0 in the file means that the object itself follows; it is read and takes the next number. A
// number k stands for the k-th object entered so far in this scope, counted from 1.
vtlObject* vtlReadSharedRef(io_buf* f)
{
    int32_t k = -1;
    vtlFormat(f, "l", &k);
    if (f->status != 0)
        return nullptr;
    if (k == 0) {
        int eod = 0;
        vtlObject* obj = vtlReadObject(f, &eod);
        if (f->status != 0)
            return nullptr;
        if (f->refCount >= f->refCapacity) {
            uint32_t capacity = f->refCapacity < 16 ? 16 : f->refCapacity * 2;
            vtlObject** grown = static_cast<vtlObject**>(vtlAlloc(capacity * sizeof(vtlObject*)));
            if (!grown) {
                fail_memory(f);
                return nullptr;
            }
            if (f->refs) {
                std::memcpy(grown, f->refs, f->refCount * sizeof(vtlObject*));
                vtlPoolFree(f->refs);
            }
            f->refs = grown;
            f->refCapacity = capacity;
        }
        // Entered after its own reading, so objects nested inside it come earlier in the table. A
        // null result takes a number too, or the later references would point at the wrong object.
        f->refs[f->refCount++] = obj;
        return obj;
    }
    // Below 1 or beyond the table: no object.
    if (k < 1 || static_cast<uint32_t>(k) > f->refCount)
        return nullptr;
    return f->refs[k - 1];
}

// Appends to whatever the list already holds. A stored count larger than the real number of
// objects does no harm, as the end-of-data mark ends the loop. An object that comes back null is
// passed over.
void vtlReadObjectList(vtlObject** head, io_buf* f)
{
    int32_t n = 0;
    vtlFormat(f, "i", &n);
    vtlObject** tail = head;
    while (*tail)
        tail = &(*tail)->next;
    for (int32_t i = 0; i < n && f->status == 0; i++) {
        int eod = 0;
        vtlObject* obj = vtlReadObject(f, &eod);
        if (eod)
            break;
        if (obj) {
            *tail = obj;
            // Goes to the end of what was just added, in case the object brought followers of its
            // own.
            while (*tail)
                tail = &(*tail)->next;
        }
    }
}

// Gives 16 bits of the first field of the style's kind: the low half of the number's bit pattern
// for a height or a value, else the code or the count. A height of 12 is 0x41400000 as a float, so
// its lead is 0. Kind 0 gives 0 too.
unsigned vtlStyleLead16(const vtlStyle* s)
{
    uint16_t lead = 0;
    switch (s->kind) {
    case 17: {
        uint32_t bits;
        std::memcpy(&bits, &s->charHeight, 4);
        lead = static_cast<uint16_t>(bits);
        break;
    }
    case 18: {
        uint64_t bits;
        std::memcpy(&bits, &s->values[0], 8);
        lead = static_cast<uint16_t>(bits);
        break;
    }
    case 19:
        lead = static_cast<uint16_t>(s->code);
        break;
    case 20:
        lead = static_cast<uint16_t>(s->familyCount);
        break;
    default:
        break;
    }
    return lead;
}

// ---- joining a fill's boundary ----

namespace {

// The range test needs the arc ids to be consecutive. vtlSegmentEnds uses the same one and treats
// each type in the range as a vtlArc, so both have to change together.
bool is_segment_type(int type)
{
    return type == VTL_LINE || (type >= VTL_ARC && type <= VTL_ARC3PT) || type == VTL_PATH;
}

bool points_meet(const double* a, const double* b)
{
    double s = 0;
    for (int i = 0; i < 4; i++)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    // The sum is a squared distance, so the ends may lie up to 1e-4 apart. The cell size of the
    // end-point index depends on this value.
    return s <= 1e-8;
}

// Width and auxByte are not compared; a path made of two such segments takes them from the first.
bool same_attributes(const vtlObject* a, const vtlObject* b)
{
    return a->style == b->style && a->color == b->color && a->layer == b->layer && a->auxInt1 == b->auxInt1;
}

void swap4(double* a, double* b)
{
    for (int i = 0; i < 4; i++) {
        double t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

// Turns a segment round without changing its shape. A line swaps its ends, a path reverses its
// list and every segment in it, and an arc just toggles a bit that vtlSegmentEnds takes into
// account.
void segment_reverse(vtlObject* o)
{
    if (o->type == VTL_LINE) {
        vtlLine* l = static_cast<vtlLine*>(o);
        swap4(l->start, l->end);
    } else if (o->type == VTL_PATH) {
        vtlPath* p = static_cast<vtlPath*>(o);
        vtlObject* reversed = nullptr;
        // The first segment will be the last one. It is noted before the loop relinks the list.
        vtlObject* last = p->first;
        for (vtlObject* s = p->first; s;) {
            vtlObject* next = s->next;
            segment_reverse(s);
            s->next = reversed;
            reversed = s;
            s = next;
        }
        p->first = reversed;
        p->last = last;
    } else {
        // The arc's points stay in place for now. An arc that is turned twice is back to its old
        // state without any arithmetic, and paths_make_plain settles the rest once at the end.
        static_cast<vtlArc*>(o)->arcBits ^= VTL_ARC_REVERSED;
    }
}

// Which of the four meetings joins A and B, tested in order: 1 end-start,
// 2 start-end (both reversed), 3 end-end (B reversed), 4 start-start (A
// reversed); 0 when none.
int meeting(const vtlObject* a, const vtlObject* b)
{
    const double *as, *ae, *bs, *be;
    if (!vtlSegmentEnds(a, &as, &ae) || !vtlSegmentEnds(b, &bs, &be))
        return 0;
    if (points_meet(ae, bs))
        return 1;
    if (points_meet(be, as))
        return 2;
    if (points_meet(ae, be))
        return 3;
    if (points_meet(as, bs))
        return 4;
    return 0;
}

// Afterwards the end of A lies at the start of B, whatever the kind was. Kind 1 is that case
// already, so nothing is turned.
void apply_meeting(vtlObject* a, vtlObject* b, int kind)
{
    if (kind == 2) {
        segment_reverse(a);
        segment_reverse(b);
    } else if (kind == 3) {
        segment_reverse(b);
    } else if (kind == 4) {
        segment_reverse(a);
    }
}

// The segment must already be out of any other list, since its next pointer is cleared here.
void path_append(vtlPath* p, vtlObject* s)
{
    s->next = nullptr;
    if (p->last)
        p->last->next = s;
    else
        p->first = s;
    p->last = s;
}

// Joins B (after A) into A. *aLink points to A, *bLink to B. Returns the
// element then at A's place, or null when no path could be made.
vtlObject* join_pair(vtlObject** aLink, vtlObject** bLink)
{
    vtlObject* a = *aLink;
    vtlObject* b = *bLink;
    bool aPath = a->type == VTL_PATH, bPath = b->type == VTL_PATH;
    // Four cases: two paths are merged into A's, a segment is put in front of B's path or behind
    // A's, and two segments get a new path. In the second case A leaves its place and the result
    // is found at B's, so *aLink then shows whatever followed A.
    if (aPath && bPath) {
        vtlPath* pa = static_cast<vtlPath*>(a);
        vtlPath* pb = static_cast<vtlPath*>(b);
        *bLink = b->next;
        for (vtlObject* s = pb->first; s;) {
            vtlObject* next = s->next;
            path_append(pa, s);
            s = next;
        }
        // B's path is left empty, as its segments now belong to A.
        pb->first = pb->last = nullptr;
    } else if (bPath) {
        vtlPath* pb = static_cast<vtlPath*>(b);
        *aLink = a->next;
        a->next = pb->first;
        pb->first = a;
        if (!pb->last)
            pb->last = a;
    } else if (aPath) {
        *bLink = b->next;
        path_append(static_cast<vtlPath*>(a), b);
    } else {
        vtlPath* p = static_cast<vtlPath*>(vtlNewObjectNear(VTL_PATH, a));
        if (!p)
            return nullptr;
        // The new path takes over A's appearance and layer, so that same_attributes goes on giving
        // the same answers for it as for A.
        p->style = a->style;
        p->width = a->width;
        p->color = a->color;
        p->auxByte = a->auxByte;
        p->layer = a->layer;
        p->auxInt1 = a->auxInt1;
        *bLink = b->next;
        // Read after *bLink was moved on: when B directly follows A, a->next is by now the element
        // behind B.
        p->next = a->next;
        *aLink = p;
        path_append(p, a);
        path_append(p, b);
    }
    return *aLink;
}

// Segments go behind the other objects, each group in its order.
void segments_last(vtlObject** head)
{
    vtlObject* others = nullptr;
    vtlObject** otail = &others;
    vtlObject* segs = nullptr;
    vtlObject** stail = &segs;
    for (vtlObject* o = *head; o;) {
        vtlObject* next = o->next;
        o->next = nullptr;
        if (is_segment_type(o->type)) {
            *stail = o;
            stail = &o->next;
        } else {
            *otail = o;
            otail = &o->next;
        }
        o = next;
    }
    *otail = segs;
    *head = others;
}

// Arcs reversed while joining are made plain again.
void paths_make_plain(vtlObject* head)
{
    for (vtlObject* o = head; o; o = o->next) {
        if (o->type != VTL_PATH)
            continue;
        for (vtlObject* s = static_cast<vtlPath*>(o)->first; s; s = s->next) {
            if (s->type < VTL_ARC || s->type > VTL_ARC3PT)
                continue;
            vtlArc* a = static_cast<vtlArc*>(s);
            if (!(a->arcBits & VTL_ARC_REVERSED))
                continue;
            // Sweep and start radius are those of the old direction, so both have to be taken
            // before the ends are swapped.
            double theta = vtlArcSweep(a);
            double u[4], cs[2];
            vtlSub(4, a->start, a->center, u);
            // The new y axis points back along the arc from the old end. For a sweep of 90 degrees
            // the angle passed is 0 and the axis becomes the old start radius: an arc from (1, 0)
            // to (0, 1) now leaves (0, 1) towards (1, 0).
            vtlCosSinDeg(theta - 90.0, cs);
            for (int i = 0; i < 4; i++)
                a->yAxis[i] = cs[0] * u[i] + cs[1] * a->yAxis[i];
            swap4(a->start, a->end);
            a->arcBits &= static_cast<uint8_t>(~VTL_ARC_REVERSED);
        }
    }
}

// Cells of the end-point index: a meeting lies within 1e-4 in x and y, so
// the 3 x 3 cells around a point hold every end that can meet it.
constexpr double cell_size = 1e-3;
// Beyond this limit a coordinate is not put in a cell. Within it the cell number stays below 1e15
// or so and fits the integer easily.
constexpr double cell_reach = 1e12;

bool cell_of(const double* p, int64_t* cx, int64_t* cy)
{
    // Written as "not below the limit" so that a NaN, for which every comparison is false, is
    // turned away as well.
    if (!(std::fabs(p[0]) < cell_reach && std::fabs(p[1]) < cell_reach))
        return false;
    *cx = static_cast<int64_t>(std::floor(p[0] / cell_size));
    *cy = static_cast<int64_t>(std::floor(p[1] / cell_size));
    return true;
}

// Two cells may share a key. That costs some extra tests and nothing else, since each candidate is
// checked for a real meeting before it is used.
uint64_t cell_key(int64_t cx, int64_t cy)
{
    return static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(cy);
}

// Finds the segments that have an end near a point without looking at them all. It holds segment
// numbers, two entries for each segment, and entries are not removed: whoever searches must skip
// the numbers that are gone or no longer fit.
struct end_index {
    std::unordered_map<uint64_t, std::vector<int32_t>> cells;
    std::vector<int32_t> far;   // ends out of the cells' reach, always searched

    void add(const double* p, int32_t i)
    {
        int64_t cx, cy;
        if (cell_of(p, &cx, &cy))
            cells[cell_key(cx, cy)].push_back(i);
        else
            far.push_back(i);
    }
    void add_ends(const vtlObject* o, int32_t i)
    {
        const double *s, *e;
        if (vtlSegmentEnds(o, &s, &e)) {
            add(s, i);
            add(e, i);
        }
    }
    template <typename F>
    void near(const double* p, F visit) const
    {
        // These come first and in every search, even for a point inside the cells. The visitor may
        // therefore see a number more than once and in any order.
        for (int32_t i : far)
            visit(i);
        int64_t cx, cy;
        if (!cell_of(p, &cx, &cy))
            return;
        for (int64_t dx = -1; dx <= 1; dx++)
            for (int64_t dy = -1; dy <= 1; dy++) {
                auto it = cells.find(cell_key(cx + dx, cy + dy));
                if (it != cells.end())
                    for (int32_t i : it->second)
                        visit(i);
            }
    }
};

} // namespace

// Gives the two ends in the direction of travel, which for a reversed arc means swapped. The
// pointers lead into the record itself, so after a reversal they may show the other end. False for
// an empty path and for types that are not segments.
bool vtlSegmentEnds(const vtlObject* o, const double** start, const double** end)
{
    if (!o)
        return false;
    if (o->type == VTL_LINE) {
        const vtlLine* l = static_cast<const vtlLine*>(o);
        *start = l->start;
        *end = l->end;
        return true;
    }
    if (o->type >= VTL_ARC && o->type <= VTL_ARC3PT) {
        const vtlArc* a = static_cast<const vtlArc*>(o);
        bool reversed = (a->arcBits & VTL_ARC_REVERSED) != 0;
        *start = reversed ? a->end : a->start;
        *end = reversed ? a->start : a->end;
        return true;
    }
    if (o->type == VTL_PATH) {
        const vtlPath* p = static_cast<const vtlPath*>(o);
        const double *s1, *e1, *s2, *e2;
        if (!p->first || !vtlSegmentEnds(p->first, &s1, &e1) || !vtlSegmentEnds(p->last, &s2, &e2))
            return false;
        *start = s1;
        *end = e2;
        return true;
    }
    return false;
}

// The joining in its plain form: each element looks through the rest of the list for the first one
// that continues it and is tried again at the same place after each join. The time grows with the
// square of the number of segments.
void vtlJoinFillBoundaryWalk(vtlObject** boundary)
{
    segments_last(boundary);
    vtlObject** aLink = boundary;
    while (*aLink) {
        vtlObject* a = *aLink;
        const double *s, *e;
        bool joined = false;
        if (vtlSegmentEnds(a, &s, &e)) {
            for (vtlObject** bLink = &a->next; *bLink; bLink = &(*bLink)->next) {
                vtlObject* b = *bLink;
                // Segments of different style, colour, layer or auxInt1 stay apart even where they
                // touch.
                if (!same_attributes(a, b))
                    continue;
                int kind = meeting(a, b);
                if (kind == 0)
                    continue;
                apply_meeting(a, b, kind);
                joined = join_pair(aLink, bLink) != nullptr;
                break;
            }
        }
        // Moves on just when nothing fits any more. After a join the link already shows the
        // element to try next.
        if (!joined)
            aLink = &(*aLink)->next;
    }
    paths_make_plain(*boundary);
}

// Gives the result of the walk above but finds partners through an index of end points. Each
// segment has a number, its place in the list, and takes the lowest higher number that meets it,
// as the walk would. The list is not kept linked meanwhile, but is rebuilt from the slots at the
// end.
void vtlJoinFillBoundary(vtlObject** boundary)
{
    segments_last(boundary);
    vtlObject** segLink = boundary;
    while (*segLink && !is_segment_type((*segLink)->type))
        segLink = &(*segLink)->next;
    // The segments in list order; the walk's list after an element holds
    // exactly the segments of higher number not yet joined.
    std::vector<vtlObject*> slot;
    for (vtlObject* o = *segLink; o; o = o->next)
        slot.push_back(o);
    const int32_t n = static_cast<int32_t>(slot.size());
    // A joined segment keeps its slot and its index entries. This mark is what takes it out of the
    // search.
    std::vector<char> gone(static_cast<size_t>(n), 0);
    end_index index;
    index.cells.reserve(2 * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; i++)
        index.add_ends(slot[i], i);
    for (int32_t i = 0; i < n; i++) {
        // Runs until the segment at i finds no partner, because each join gives it a new end that
        // others may meet.
        while (!gone[i]) {
            vtlObject* a = slot[i];
            const double *as, *ae;
            if (!vtlSegmentEnds(a, &as, &ae))
                break;
            int32_t best = n;
            auto consider = [&](int32_t j) {
                // The order of visits does not matter, as the lowest number wins. For numbers 7, 4
                // and 9 meeting segment 2 the result is 4. The cheap tests come before the
                // comparison of end points.
                if (j > i && j < best && !gone[j] && same_attributes(a, slot[j]) && meeting(a, slot[j]) != 0)
                    best = j;
            };
            index.near(as, consider);
            index.near(ae, consider);
            if (best == n)
                break;
            vtlObject* b = slot[best];
            // Turns one or both so that the end of A meets the start of B, which join_pair takes
            // for granted.
            apply_meeting(a, b, meeting(a, b));
            // Join through a two-element list of their own; the list is
            // linked again at the end.
            a->next = b;
            b->next = nullptr;
            vtlObject* pair = a;
            vtlObject* made = join_pair(&pair, &a->next);
            if (!made) {
                a->next = nullptr;
                break;
            }
            // In this case B is the path that goes on, at its higher number. Its start has
            // changed, so the new ends are added to the index; the old entries stay and are
            // checked like any others.
            if (b->type == VTL_PATH && a->type != VTL_PATH) {
                // A went into B: B carries on at its own place with a new start.
                gone[i] = 1;
                index.add_ends(b, best);
                break;
            }
            gone[best] = 1;
            // The grown path stands in A's slot. Its new ends need no entry, as searches look for
            // numbers above their own and this one is itself the searcher.
            slot[i] = made;
            made->next = nullptr;
        }
    }
    // Links the remaining slots behind the objects that are not segments, in the order of their
    // numbers, and ends the list behind the last.
    vtlObject** tail = segLink;
    for (int32_t i = 0; i < n; i++) {
        if (gone[i])
            continue;
        *tail = slot[i];
        tail = &slot[i]->next;
    }
    *tail = nullptr;
    paths_make_plain(*boundary);
}
