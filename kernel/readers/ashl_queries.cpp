// ASHL queries: attributes, names, document variables, arc and spline
// geometry of a read drawing, and the vector and matrix routines they use.

#include "kernel/readers/ashl_queries.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "kernel/core/file_numbers.h"
#include "kernel/readers/ashl_codec.h"
#include "kernel/readers/ashl_document.h"
#include "kernel/readers/ashl_objects.h"

// ---- attributes ----

const char* vtlAttrFind(const vtlAttrBlock* block, const char* name, char* dst, unsigned cap)
{
    // A cap of zero has to be refused here, because cap - 1 below would wrap to a huge unsigned
    // length.
    if (!block || !name || !dst || cap == 0)
        return nullptr;
    for (int i = 0; i < block->count; i++) {
        const char *stored, *value;
        int n, vn;
        // The first pair that cannot be read ends the search, so pairs after it are not
        // considered.
        if (vtlAttrPair(block, i, &stored, &n, &value, &vn) != 0)
            break;
        int k = 0;
        // For the name ".linetype", a stored ".line" gives n = 5 and k = 5, a match; a stored
        // ".linetypes" gives n = 10 while k stops at 9 on the terminator, so it is skipped. A
        // stored name of length zero matches every name.
        while (k < n && name[k] != '\0' && name[k] == stored[k])
            k++;
        if (k < n)
            continue;
        // The stored value is copied by its length, leaving one byte for the terminator: with cap
        // 64, a value of 100 bytes is cut to 63 and dst[63] is set to zero.
        unsigned len = static_cast<unsigned>(vn) < cap - 1 ? static_cast<unsigned>(vn) : cap - 1;
        std::memcpy(dst, value, len);
        dst[len] = '\0';
        return dst;
    }
    return nullptr;
}

// Only the returned pointer counts, so cutting a long value to the scratch buffer does no harm,
// and an empty value still counts as present.
bool vtlAttrHas(const vtlObject* obj, const char* name)
{
    char value[128];
    return obj && vtlAttrFind(obj->attrs, name, value, sizeof value) != nullptr;
}

void vtlAttrText(const vtlObject* obj, const char* name, char* dst, int cap)
{
    if (!obj || !dst || cap <= 0)
        return;
    // vtlAttrFind leaves dst alone when nothing matches, so it must be emptied here or the caller
    // would read its old contents.
    if (!vtlAttrFind(obj->attrs, name, dst, static_cast<unsigned>(cap)))
        dst[0] = '\0';
}

void vtlAttrBridge(const vtlObject* obj, char* dst, int cap)
{
    vtlAttrText(obj, ".bridge", dst, cap);
}

int vtlAttrInt(const vtlObject* obj, const char* name, int dflt)
{
    char value[64];
    if (!obj || !vtlAttrFind(obj->attrs, name, value, sizeof value))
        return dflt;
    // A value past the range of an int counts as missing, and is counted.
    const char* end = nullptr;
    int v = 0;
    // A conversion that fails with end still at the start of the text is not counted as refused:
    // it falls through and returns v, which starts at 0, not dflt.
    if (!text_to_int(value, &end, &v) && end != value) {
        file_values_refused_note();
        return dflt;
    }
    return v;
}

int vtlAttrIntOr0(const vtlObject* obj, const char* name)
{
    return vtlAttrInt(obj, name, 0);
}

int vtlAttrLinetype(const vtlObject* obj)
{
    return vtlAttrInt(obj, ".linetype", 0);
}

double vtlAttrReal(const vtlObject* obj, const char* name)
{
    char value[128];
    if (!obj || !vtlAttrFind(obj->attrs, name, value, sizeof value))
        return 0.0;
    // strtod stops at the first character that is not part of a number, and text with no number
    // gives 0.0, so the caller cannot tell that from a missing attribute.
    return std::strtod(value, nullptr);
}

// Rebuilds the whole block instead of editing it in place. Every return other than 0 comes before
// the object is touched, so a failed call leaves its old attributes attached.
int vtlAttrSet(vtlObject* obj, const char* name, const char* value)
{
    if (!obj)
        return 1;
    if (!name)
        name = "";
    if (!value)
        value = "";
    size_t nameLength = std::strlen(name);
    // The directory entry keeps the name length in one byte, so a longer name is cut; the cut
    // length is also the one compared with the stored names.
    if (nameLength > 255)
        nameLength = 255;
    size_t valueLength = std::strlen(value);
    // The value length goes into a 16-bit field, and a value that does not fit is refused rather
    // than cut.
    if (valueLength > 0xFFFF)
        return VTL_ATTR_FULL;
    // The pairs as they will be, then a new block holding them.
    struct pair {
        std::string name, value;
    };
    std::vector<pair> pairs;
    bool replaced = false;
    const vtlAttrBlock* old = obj->attrs;
    for (int i = 0; old && i < old->count; i++) {
        const char *n, *v;
        int nl, vl;
        vtlAttrPair(old, i, &n, &nl, &v, &vl);
        pairs.push_back({std::string(n, static_cast<size_t>(nl)), std::string(v, static_cast<size_t>(vl))});
        // Unlike vtlAttrFind, this needs equal lengths, so ".line" does not overwrite ".linetype".
        // Only the first of several equal names is changed, which is the one a lookup meets first.
        if (!replaced && static_cast<size_t>(nl) == nameLength && std::memcmp(n, name, nameLength) == 0) {
            pairs.back().value.assign(value, valueLength);
            replaced = true;
        }
    }
    if (!replaced)
        pairs.push_back({std::string(name, nameLength), std::string(value, valueLength)});
    size_t text = 0;
    for (const pair& p : pairs)
        text += p.name.size() + p.value.size();
    // The size is 8 bytes, 4 for each pair, and the text: two pairs with 30 bytes of text need 8 +
    // 8 + 30 = 46. The limit also keeps the narrowing casts below within range.
    if (8 + 4 * pairs.size() + text >= static_cast<size_t>(VTL_ATTR_LIMIT))
        return VTL_ATTR_FULL;
    vtlAttrBlock* block = nullptr;
    if (vtlAttrReserve(&block, static_cast<int>(pairs.size()), static_cast<int>(text), obj) != 0)
        return VTL_ATTR_FULL;
    // The text starts after the directory's full capacity, not after its current count, so entries
    // can be added without moving text. With a capacity of 4 the text begins 16 bytes into data.
    unsigned char* area = block->data + 4 * block->capacity;
    for (const pair& p : pairs) {
        // Count and used serve as the write positions, so the loop relies on the reserved block
        // starting with both at zero. Names and values are laid end to end in directory order.
        unsigned char* dir = block->data + 4 * block->count;
        dir[0] = static_cast<unsigned char>(p.name.size());
        dir[1] = 0;
        uint16_t vl = static_cast<uint16_t>(p.value.size());
        std::memcpy(dir + 2, &vl, 2);
        std::memcpy(area + block->used, p.name.data(), p.name.size());
        block->used = static_cast<uint16_t>(block->used + p.name.size());
        std::memcpy(area + block->used, p.value.data(), p.value.size());
        block->used = static_cast<uint16_t>(block->used + p.value.size());
        block->count++;
    }
    // The old block is released only once the new one is complete.
    if (obj->attrs)
        vtlPoolFree(obj->attrs);
    obj->attrs = block;
    return 0;
}

// ---- names and layers ----

int vtlLayerIndexByName(const vtlDoc* doc, const char* name)
{
    if (!doc || !name)
        return -1;
    // Names are compared exactly, including case. Unnamed layers are passed over, and among equal
    // names the lowest index is returned.
    for (uint32_t i = 0; i < doc->layerCount; i++)
        if (doc->layers[i].name && std::strcmp(doc->layers[i].name, name) == 0)
            return static_cast<int>(i);
    return -1;
}

vtlModel* vtlModelByName(const vtlDoc* doc, const char* name)
{
    if (!doc || !name)
        return nullptr;
    for (vtlModel* m = doc->models; m; m = m->next)
        if (m->name && std::strcmp(m->name, name) == 0)
            return m;
    return nullptr;
}

// The index is returned as stored, without a check against the layer table; vtlLayerAt does that
// check and also turns the -1 of a null object into null.
int vtlObjectLayer(const vtlObject* obj)
{
    return obj ? obj->layer : -1;
}

const vtlLayer* vtlLayerAt(const vtlDoc* doc, int index)
{
    if (!doc || index < 0 || static_cast<uint32_t>(index) >= doc->layerCount)
        return nullptr;
    return &doc->layers[index];
}

vtlModel* vtlViewModel(const vtlDoc* doc, const vtlView* view)
{
    if (!doc || !view || view->modelIndex < 0)
        return nullptr;
    // The index counts links from the head of the list: 0 is the first model and 2 is two steps
    // on. A list that is too short ends the walk with null.
    vtlModel* m = doc->models;
    for (int i = 0; m && i < view->modelIndex; i++)
        m = m->next;
    return m;
}

// ---- document variables ----

namespace {

// The next byte of a section's raw bytes, or -1 past their end.
int var_byte(vtlVarSection* s)
{
    // The cursor does not move at the end, so further reads keep returning -1 and it never passes
    // rawSize.
    if (s->cursor >= s->rawSize)
        return -1;
    return s->raw[s->cursor++];
}

// A byte as the text reader sees it: 0xFF past the end.
int var_text_byte(vtlVarSection* s)
{
    int b = var_byte(s);
    return b < 0 ? 0xFF : b;
}

// The first byte gives the length, but its meaning depends on the version. From version 5 on it
// counts itself and the stored bytes; before that it counts only the characters kept. Characters
// past 255 are dropped while their bytes are still consumed, so the cursor ends at the next value.
void read_var_text(vtlVarSection* s, int formatVersion, char* text)
{
    size_t k = 0;
    int m = var_text_byte(s);
    if (formatVersion >= 5) {
        // With m = 4 and the bytes 0x41, 0xFF, 0x07, the first is kept as 'A' and the escape pair
        // gives 0x41 + 7 = 0x48, 'H', so the text is "AH". A length of 0 or 1 gives an empty text.
        int left = m - 1;
        while (left > 0) {
            int b = var_text_byte(s);
            left--;
            if (b == 0xFF) {
                if (left == 0)
                    break;   // a trailing escape byte is dropped
                int d = var_text_byte(s);
                left--;
                int ch = 0;
                // Codes 7 to 25 give 'H' to 'Z', and 1 to 5 index the escape table. Other codes
                // add no character, though both bytes are used up.
                if (d >= 1 && d <= 5)
                    ch = vtlEscapeChars[d - 1];
                else if (d >= 7 && d <= 25)
                    ch = 0x41 + d;
                if (ch != 0 && k < 255)
                    text[k++] = static_cast<char>(ch);
                continue;
            }
            if (b != 0 && k < 255)
                text[k++] = static_cast<char>(b);
        }
    } else {
        int kept = 0;
        while (kept < m && s->cursor < s->rawSize) {
            int b = var_byte(s);
            // These bytes are skipped without counting towards m: with m = 2, the bytes 0x41,
            // 0x40, 0x42 give "AB" and move the cursor by three.
            if (b == 0x40)
                continue;
            kept++;
            if (k < 255)
                text[k++] = static_cast<char>(b);
        }
        // Past the end every byte would be kept as 0xFF.
        while (kept < m && k < 255) {
            text[k++] = static_cast<char>(0xFF);
            kept++;
        }
    }
    text[k] = '\0';
}

int read_value(vtlVarSection* s, int formatVersion, vtlDocValue* out, int depth)
{
    // Clearing the result first leaves the text terminated and the fields a type does not use at
    // zero.
    std::memset(out, 0, sizeof *out);
    int type = var_byte(s);
    // Running out of bytes is treated as type 8, which has no case below, so it ends in the
    // warning with no value set.
    if (type < 0)
        type = 8;
    out->type = type;
    switch (type) {
    case 0: case 6:
        break;
    case 1: {
        int b = var_byte(s);
        // A flag whose byte is missing reads as 1.
        out->intValue = (b < 0 || b != 0) ? 1 : 0;
        break;
    }
    case 2:
        out->intValue = vtlReadDocVarInt(s);
        break;
    case 3:
        out->realValue = vtlReadDocVarReal(s);
        break;
    case 4: case 5:
        read_var_text(s, formatVersion, out->text);
        break;
    case 7: {
        int count = vtlReadDocVarInt(s);
        // One scratch item takes both key and value, as neither is kept; reading them only moves
        // the cursor past the pair. The depth limit bounds the recursion that nested dictionaries
        // cause.
        vtlDocValue item;
        // Each pair takes at least two bytes: a count beyond them, or
        // nesting too deep, reads no further than the bytes.
        for (int i = 0; i < count && s->cursor < s->rawSize && depth < 64; i++) {
            read_value(s, formatVersion, &item, depth + 1);
            read_value(s, formatVersion, &item, depth + 1);
        }
        out->type = 7;
        break;
    }
    default:
        std::printf("!!!WARNING!!! Unknown Type: %d\n", type);
        break;
    }
    return out->type;
}

// The value of a section named `name` as a flag, when the section exists.
bool section_flag(const vtlDoc* doc, const char* name, int dflt, int* out)
{
    // The result tells whether the section exists, not whether it held a usable flag. A section of
    // another type yields dflt and still returns true, which stops callers from trying the drawing
    // info.
    vtlVarSection* s = vtlFindDocVar(doc, name);
    if (!s)
        return false;
    *out = vtlDocVarFlag(doc, name, dflt);
    return true;
}

bool text_is(const char* text, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (std::strcmp(text, n) == 0)
            return true;
    return false;
}

} // namespace

vtlVarSection* vtlFindDocVar(const vtlDoc* doc, const char* name)
{
    if (!doc || !name)
        return nullptr;
    for (vtlVarSection* s = doc->sections; s; s = s->next)
        if (s->name && std::strcmp(s->name, name) == 0) {
            // The cursor belongs to the section and is changed even through a const document. Each
            // lookup rewinds it, so looking up a section again in the middle of reading it starts
            // that reading over.
            s->cursor = 0;
            return s;
        }
    return nullptr;
}

int vtlReadDocVarInt(vtlVarSection* s)
{
    return vtlDecodeLong([s]() { return var_byte(s); });
}

double vtlReadDocVarReal(vtlVarSection* s)
{
    uint64_t bits = vtlDecodeRealBits([s]() { return var_byte(s); });
    double d;
    // The bits are copied into the double, since reading them through a cast pointer would break
    // the aliasing rules.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

int vtlReadDocVarValue(vtlVarSection* s, int formatVersion, vtlDocValue* out)
{
    return read_value(s, formatVersion, out, 0);
}

int vtlDocVarFlag(const vtlDoc* doc, const char* name, int dflt)
{
    vtlVarSection* s = vtlFindDocVar(doc, name);
    if (!s)
        return dflt;
    vtlDocValue v;
    int type = vtlReadDocVarValue(s, doc->formatVersion, &v);
    if (type == 1)
        return v.intValue ? 1 : 0;
    // An integer is returned unchanged, so the result is not limited to 0 and 1: a stored 5
    // returns 5. Reals, texts and dictionaries give dflt.
    if (type == 2)
        return v.intValue;
    return dflt;
}

bool vtlDrawingInfoText(const vtlDoc* doc, const char* key, vtlDocValue* out)
{
    vtlVarSection* s = vtlFindDocVar(doc, "aDrawingInfo");
    if (!s || !key || !out)
        return false;
    // The dictionary is walked here because the general reader discards its pairs. The type byte
    // must be consumed first so that the cursor stands on the pair count.
    if (var_byte(s) != 7)
        return false;
    int count = vtlReadDocVarInt(s);
    vtlDocValue k, v;
    for (int i = 0; i < count && s->cursor < s->rawSize; i++) {
        int kt = vtlReadDocVarValue(s, doc->formatVersion, &k);
        // The value is read before the key is compared, so the cursor stays on a pair boundary
        // whatever the key is. A matching key whose value is not text does not end the search.
        int vt = vtlReadDocVarValue(s, doc->formatVersion, &v);
        if ((kt == 4 || kt == 5) && std::strcmp(k.text, key) == 0 && (vt == 4 || vt == 5)) {
            *out = v;
            return true;
        }
    }
    return false;
}

int vtlDesignView(const vtlDoc* doc, int dflt)
{
    int flag;
    // The section takes precedence whenever it exists; the drawing info is consulted only without
    // it. The spellings below are matched exactly, so "OUTSIDE" gives dflt.
    if (section_flag(doc, "gDesignView", dflt, &flag))
        return flag;
    vtlDocValue v;
    if (!vtlDrawingInfoText(doc, "designview", &v))
        return dflt;
    if (text_is(v.text, {"Outside", "outside", "O", "o"}))
        return 1;
    if (text_is(v.text, {"Inside", "inside", "I", "i"}))
        return 0;
    return dflt;
}

int vtlCorrugationDirection(const vtlDoc* doc, int dflt)
{
    int flag;
    // Same precedence as in vtlDesignView: an existing section settles the answer, even when it
    // only yields dflt.
    if (section_flag(doc, "gCorrugationDirection", dflt, &flag))
        return flag;
    vtlDocValue v;
    if (!vtlDrawingInfoText(doc, "corrdir", &v))
        return dflt;
    if (text_is(v.text, {"^Y", "^y", "Y^", "y^", "^"}))
        return 1;
    if (text_is(v.text, {">X", ">x", "X>", "x>", ">"}))
        return 0;
    return dflt;
}

// ---- arcs and splines ----

double vtlArcSweep(const vtlArc* arc)
{
    if (!arc)
        return 0.0;
    // When the end point equals the start point the solution below is an angle of 0, so a complete
    // turn can only be told by this flag.
    if (arc->fullCircle)
        return 360.0;
    // The rows of the frame are u (center to start), yAxis, their scaled cross product and the
    // center. Solving writes the end point as a weighted sum of these rows, and the weights of u
    // and yAxis are the cosine and sine parts of the sweep. With center (0,0,0,1), start
    // (2,0,0,1), yAxis (0,2,0,0) and end (0,2,0,1), the weights are 0 and 1, giving 90 degrees.
    // The angle is true only if yAxis is perpendicular to u and equally long.
    double frame[16];
    double u[4], w[4];
    vtlSub(4, arc->start, arc->center, u);
    double uu = vtlNorm2(4, u);
    vtlCopy(4, u, frame);
    vtlCopy(4, arc->yAxis, frame + 4);
    // A start point on the center makes uu zero, which the division refuses, so the sweep is 0.
    if (vtlCrossOver(uu, u, arc->yAxis, w) != 0)
        return 0.0;
    vtlCopy(4, w, frame + 8);
    vtlCopy(4, arc->center, frame + 12);
    double abcd[4];
    // A yAxis parallel to u makes the cross product zero and the frame singular, which ends here.
    if (vtlSolve(4, arc->end, frame, abcd) != 0)
        return 0.0;
    return vtlAtan2Deg(abcd[0], abcd[1]);
}

double vtlArcRadius(const vtlArc* arc)
{
    if (!arc)
        return 0.0;
    double u[4];
    vtlSub(4, arc->start, arc->center, u);
    return vtlNorm(4, u);
}

// The points are copied, so the caller's arrays may be temporary. With a null source the drawing
// properties stay as the allocator left them.
vtlObject* vtlNewBezier(const double p0[4], const double p1[4], const double p2[4], const double p3[4],
                        const vtlObject* from, vtlObject** list)
{
    vtlBezier* b = static_cast<vtlBezier*>(vtlNewObjectNear(VTL_BEZIER, from));
    if (!b)
        return nullptr;
    vtlCopy(4, p0, b->bz0);
    vtlCopy(4, p1, b->bz1);
    vtlCopy(4, p2, b->bz2);
    vtlCopy(4, p3, b->bz3);
    if (from) {
        b->style = from->style;
        b->width = from->width;
        b->color = from->color;
        b->layer = from->layer;
        b->auxInt1 = from->auxInt1;
        b->auxInt2 = from->auxInt2;
    }
    if (list) {
        // The new segment goes to the front, so repeated calls with one list build it in reverse
        // order. vtlSplineToBeziers passes no list and links the segments itself to keep them in
        // order.
        b->next = *list;
        *list = b;
    }
    return b;
}

vtlObject* vtlSplineToBeziers(const vtlSpline* spline)
{
    if (!spline)
        return nullptr;
    const vtlSpline* s = spline;
    // Flag bit 2 marks control points that can be split directly. A spline without it is replaced
    // by its companion, which must carry the bit itself.
    if (!(s->splineFlags & 2)) {
        s = spline->companion;
        if (!s || !(s->splineFlags & 2))
            return nullptr;
    }
    if (!s->points)
        return nullptr;
    // A control point holds dim + 1 values; points of fewer than three
    // dimensions get z = 0 and w = 1 rather than reading the next point.
    auto point = [s](int j, double* p) {
        const double* c = s->points[j];
        if (s->dim >= 3) {
            vtlCopy(4, c, p);
        } else {
            p[0] = s->dim >= 1 ? c[0] : 0.0;
            p[1] = s->dim >= 2 ? c[1] : 0.0;
            p[2] = 0.0;
            p[3] = 1.0;
        }
    };
    vtlObject* head = nullptr;
    vtlObject** tail = &head;
    // Neighbouring segments share an end point, hence the step of 3: seven points give 0-3 and
    // 3-6. Fewer than four points give no segment, and points left over at the end are ignored.
    for (int i = 3; i < s->pointCount; i += 3) {
        double p[4][4];
        for (int k = 0; k < 4; k++)
            point(i - 3 + k, p[k]);
        vtlObject* b = vtlNewBezier(p[0], p[1], p[2], p[3], spline, nullptr);
        // The segments built so far are still returned when an allocation fails.
        if (!b)
            break;
        *tail = b;
        tail = &b->next;
    }
    return head;
}

// ---- vectors and matrices ----

void vtlCopy(int n, const double* src, double* dst)
{
    for (int i = 0; i < n; i++)
        dst[i] = src[i];
}

void vtlSetVec(int n, double* dst, ...)
{
    va_list ap;
    va_start(ap, dst);
    // The variable arguments are read as int, so callers must pass integers such as 0 and 1;
    // passing a double here is undefined behaviour.
    for (int i = 0; i < n; i++)
        dst[i] = va_arg(ap, int);
    va_end(ap);
}

void vtlSub(int n, const double* a, const double* b, double* out)
{
    for (int i = 0; i < n; i++)
        out[i] = a[i] - b[i];
}

double vtlNorm2(int n, const double* v)
{
    double s = 0;
    for (int i = 0; i < n; i++)
        s += v[i] * v[i];
    return s;
}

double vtlNorm(int n, const double* v)
{
    return std::sqrt(vtlNorm2(n, v));
}

double vtlDistance(int n, const double* a, const double* b)
{
    double d[16];
    // The scratch array holds 16 components; any beyond that are left out of the distance.
    if (n > 16)
        n = 16;
    vtlSub(n, a, b, d);
    return vtlNorm(n, d);
}

bool vtlNear(int n, const double* a, const double* b, double tol)
{
    double d[16];
    if (n > 16)
        n = 16;
    vtlSub(n, a, b, d);
    // The tolerance is compared with the squared distance: a tol of 0.01 accepts points up to 0.1
    // apart.
    return vtlNorm2(n, d) <= tol;
}

bool vtlEqual(int n, const double* a, const double* b)
{
    for (int i = 0; i < n; i++)
        if (a[i] != b[i])
            return false;
    return true;
}

int vtlDivide(int n, double x, const double* v, double* out)
{
    if (x == 0)
        return -1;
    for (int i = 0; i < n; i++)
        out[i] = v[i] / x;
    return 0;
}

int vtlNormalize(int n, const double* v, double* out)
{
    double len = vtlNorm(n, v);
    // The length is computed before anything is written, so out may be the same array as v.
    if (len == 0) {
        for (int i = 0; i < n; i++)
            out[i] = 0;
        return -4;
    }
    for (int i = 0; i < n; i++)
        out[i] = v[i] / len;
    return 0;
}

void vtlCross3(const double* a, const double* b, double* out)
{
    // All three results are computed before the first write, so out may be a or b. It needs room
    // for four values, as the last is set to 0.
    double x = a[1] * b[2] - a[2] * b[1];
    double y = a[2] * b[0] - a[0] * b[2];
    double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = 0;
}

int vtlCrossOver(double x, const double* a, const double* b, double* out)
{
    double c[4];
    vtlCross3(a, b, c);
    if (vtlDivide(3, x, c, out) != 0)
        return -1;
    out[3] = 0;
    return 0;
}

void vtlIdentity(int n, double* m)
{
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            m[r * n + c] = r == c ? 1.0 : 0.0;
}

void vtlTranspose(int n, const double* m, double* out)
{
    // In place, only the pairs above the diagonal are visited; going over all of them would swap
    // each pair back. Otherwise m and out must not overlap.
    if (m == out) {
        for (int r = 0; r < n; r++)
            for (int c = r + 1; c < n; c++) {
                double t = out[r * n + c];
                out[r * n + c] = out[c * n + r];
                out[c * n + r] = t;
            }
        return;
    }
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++)
            out[c * n + r] = m[r * n + c];
}

void vtlVecMat(int n, const double* v, const double* m, double* out)
{
    double copy[16];
    // In place, out[0] would be overwritten before it is used for out[1], so v is copied first. An
    // in-place call with more than 16 components returns without writing anything.
    if (v == out) {
        if (n > 16)
            return;
        vtlCopy(n, v, copy);
        v = copy;
    }
    for (int i = 0; i < n; i++) {
        double s = 0;
        for (int k = 0; k < n; k++)
            s += v[k] * m[k * n + i];
        out[i] = s;
    }
}

int vtlSolve(int n, const double* rhs, const double* m, double* out)
{
    if (n > 16 || n < 1)
        return -2;
    double a[16 * 16];
    double scale[16];
    int perm[16];
    // In the header's equation the unknowns weight the rows of m, while the elimination below
    // solves a times x = rhs; the transpose turns one into the other. It also leaves m unchanged.
    vtlTranspose(n, m, a);
    // Crout's LU decomposition with row pivoting and implicit row scaling.
    for (int i = 0; i < n; i++) {
        // Each row's largest entry sets its scale, so that pivots are compared relative to their
        // row and not by raw size. A row of a is a column of m.
        double big = 0;
        for (int j = 0; j < n; j++)
            big = std::fmax(big, std::fabs(a[i * n + j]));
        if (big == 0)
            return -4;
        scale[i] = 1.0 / big;
    }
    for (int j = 0; j < n; j++) {
        for (int i = 0; i < j; i++) {
            double sum = a[i * n + j];
            for (int k = 0; k < i; k++)
                sum -= a[i * n + k] * a[k * n + j];
            a[i * n + j] = sum;
        }
        double big = 0;
        int imax = j;
        for (int i = j; i < n; i++) {
            double sum = a[i * n + j];
            for (int k = 0; k < j; k++)
                sum -= a[i * n + k] * a[k * n + j];
            a[i * n + j] = sum;
            double t = scale[i] * std::fabs(sum);
            if (t >= big) {
                big = t;
                imax = i;
            }
        }
        if (imax != j) {
            // Whole rows are exchanged, including the multipliers already stored to the left, so
            // that they stay with their row. The scale of row j is not needed again, so it is only
            // copied down.
            for (int k = 0; k < n; k++) {
                double t = a[imax * n + k];
                a[imax * n + k] = a[j * n + k];
                a[j * n + k] = t;
            }
            scale[imax] = scale[j];
        }
        perm[j] = imax;
        // Only an exact zero is refused, so a nearly singular matrix still gives a result,
        // possibly a very large one. Nothing has been written to out at this point.
        if (a[j * n + j] == 0)
            return -1;
        for (int i = j + 1; i < n; i++)
            a[i * n + j] /= a[j * n + j];
    }
    double x[16];
    vtlCopy(n, rhs, x);
    // Applies the row exchanges to the right side while substituting forward; the lower factor has
    // ones on its diagonal, so nothing is divided. For m with rows (0,1) and (2,0) and rhs (4,3),
    // the exchange gives x = (3,4), and the backward pass divides 4 by 2 for the result (3,2).
    for (int i = 0; i < n; i++) {
        int p = perm[i];
        double sum = x[p];
        x[p] = x[i];
        for (int k = 0; k < i; k++)
            sum -= a[i * n + k] * x[k];
        x[i] = sum;
    }
    for (int i = n - 1; i >= 0; i--) {
        double sum = x[i];
        for (int k = i + 1; k < n; k++)
            sum -= a[i * n + k] * x[k];
        x[i] = sum / a[i * n + i];
    }
    // Working in x until the end lets out be the same array as rhs.
    vtlCopy(n, x, out);
    return 0;
}

double vtlDegToRad(double x)
{
    return x * M_PI / 180.0;
}

void vtlCosSinDeg(double a, double* out)
{
    double r = vtlDegToRad(a);
    out[0] = std::cos(r);
    out[1] = std::sin(r);
}

// The arguments are x first, then y, the reverse of std::atan2.
double vtlAtan2Deg(double x, double y)
{
    if (std::isnan(x) || std::isnan(y))
        return 0.0;
    double d = std::atan2(y, x) * 180.0 / M_PI;
    if (d < 0)
        d += 360.0;
    // Adding 360 to a tiny negative angle can round to exactly 360, and this brings it back to 0
    // so that the result stays below 360.
    if (d >= 360.0)
        d -= 360.0;
    return d;
}
