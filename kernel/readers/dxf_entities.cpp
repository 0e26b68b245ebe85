// DXF entities: the entity loop over the ENTITIES section, the dispatch of
// one entity to its reader and converter (shared with the block reader), and
// the geometric entities. Converters give chains of items that carry the
// current rule type and stroke of the attribute mapping.

#include "kernel/readers/dxf_entities.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "kernel/core/import_skips.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/draw/arc_pieces.h"
#include "kernel/files/record_stream.h"
#include "kernel/geom/arc_fit.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/xform.h"
#include "kernel/readers/dxf_blocks.h"
#include "kernel/readers/dxf_texts.h"

namespace {

// Turns the degrees of an ARC into radians. ELLIPSE parameters come in radians already and are
// used as read.
constexpr double DEG = 3.14159265358979323846 / 180.0;
// Splines of a higher degree are not evaluated (their cost grows with its square).
constexpr int SPLINE_DEGREE_MAX = 64;

// Six blanks in code6 mean that no error has been set. The code has a fixed width and no
// terminator is counted on, so it is compared with memcmp over exactly six bytes, and errors are
// set with a six-byte memcpy.
bool blank6(const char* code6)
{
    return std::memcmp(code6, "      ", 6) == 0;
}

// A missing zstate counts as not interrupted, so the readers also work where no state has been set
// up.
bool interrupted()
{
    return zstate != nullptr && zstate->interrupt != 0;
}

// Links inner between the section item and its closing null item.
void section_fill(zitem* section, zitem* inner)
{
    // With nothing to insert, the section item stays linked straight to its closing item.
    if (inner == nullptr)
        return;
    zitem* end = section->link;
    section->link = inner;
    zitem* last = inner;
    // inner may be a chain of many items; the closing item has to follow the last one, or the
    // items after the first would be lost from the list.
    while (last->link != nullptr)
        last = last->link;
    last->link = end;
}

// Takes over inner. The result is one chain of section item, inner items and closing item; if the
// section can't be made, inner is freed here, so the caller must not use it again in either case.
// An empty inner still gives a section with nothing in it.
zitem* section_with(const char* letters, zitem* inner)
{
    char name[32];
    dxf_section_name(letters, name);
    zitem* sec = nullptr;
    if (dxf_section_open(&sec, name, 1000) == nullptr) {
        itemlist_free(&inner);
        return nullptr;
    }
    section_fill(sec, inner);
    return sec;
}

// Adds one item at the end without walking the chain. The item must stand alone, since tail is set
// to the item itself and not to the end of what hangs on it. A null item, as left by a failed
// allocation, is passed over and the chain goes on without it.
void append(zitem** head, zitem** tail, zitem* item)
{
    if (item == nullptr)
        return;
    if (*tail == nullptr)
        *head = item;
    else
        (*tail)->link = item;
    *tail = item;
}

// Counts an entity passed over: in the model space for the import at once, in
// a block for that block (counted when the model space places it).
void skip_count(const zdxfcontext* cx, const char* kind)
{
    // In a block, the import total is used only when dxf_block_skip_note returns false, so one
    // skip isn't counted in both places.
    if (cx->count_skips && !(cx->in_block && dxf_block_skip_note(kind)))
        import_skip_count(kind);
}

// Drops the third coordinate: the items are flat.
zcoord_tag xy(const float* p)
{
    return zcoord_tag{p[0], p[1]};
}

} // namespace

// ---- Shared pieces ----

zitem* dxf_segment_new(zitem** out, zcoord_tag p1, zcoord_tag p2, float bulge, int16_t ruletype, int16_t stroke)
{
    // Makes one TLINE item, either a straight line or, with a bulge, an arc through a third point
    // halfway along it. On failure both the result and *out are null, which append accepts.
    zitem* it = nullptr;
    if (item_new(&it, TLINE) == nullptr) {
        *out = nullptr;
        return nullptr;
    }
    zgeomline_tag& s = item_as_line(it)->seg;
    double dx = static_cast<double>(p2.x) - p1.x;
    double dy = static_cast<double>(p2.y) - p1.y;
    double c = std::sqrt(dx * dx + dy * dy);
    // With both ends equal there is no chord to bend, so the segment is stored as a straight one
    // of length 0 whatever its bulge.
    if (bulge != 0.0f && c != 0.0) {
        // The bulge times half the chord is the height of the arc over its chord, set off at right
        // angles from the chord's middle. From (0,0) to (2,0) with bulge 1 this gives m = (1,-1),
        // the lowest point of a half circle run counterclockwise; a negative bulge puts m on the
        // other side.
        zcoord_tag m{static_cast<float>(p1.x + dx / 2.0 + bulge * dy / 2.0),
                     static_cast<float>(p1.y + dy / 2.0 - bulge * dx / 2.0)};
        seg_arc_3points(&p1, &m, &p2, &s);
    } else {
        s.length = static_cast<float>(c);
        // A radius of -1 marks a straight segment; its centre and sweep are then set to zero.
        s.radius = -1.0f;
        s.start = p1;
        s.end = p2;
        s.centre = zcoord_tag{0.0f, 0.0f};
        s.sweep = 0.0f;
    }
    it->type = ruletype;
    it->pointage = stroke;
    *out = it;
    return it;
}

zitem* dxf_segment_cur(zitem** out, zcoord_tag p1, zcoord_tag p2, float bulge)
{
    // Reads the rule type and stroke at the moment of the call, so dxf_attr_map must have run for
    // the entity before its converter does.
    return dxf_segment_new(out, p1, p2, bulge, dxfrs.ruletype, dxfrs.stroke);
}

zitem* dxf_section_open(zitem** out, const char* name, int16_t sclass)
{
    // Makes the pair of section item and closing item, already linked. Both must exist: if the
    // second allocation fails, the first item is freed again, so the caller gets a whole pair or
    // null.
    zitem* sec = item_new_section();
    zitem* end = sec != nullptr ? item_new_end() : nullptr;
    if (end == nullptr) {
        if (sec != nullptr)
            item_free(&sec);
        *out = nullptr;
        return nullptr;
    }
    zsectitem* s = item_as_section(sec);
    // The name field is padded with blanks and cut at its size. A name that fills it has no
    // terminator, so it can't be read as a C string.
    std::memset(s->name, ' ', sizeof s->name);
    size_t n = std::strlen(name);
    std::memcpy(s->name, name, n < sizeof s->name ? n : sizeof s->name);
    s->sclass = sclass;
    s->line = 0;
    // The extent starts inside out, with 1e20 before -1e20 in each pair, so that it stands for an
    // empty area until real bounds are put in.
    s->extent = zsize_tag{1e20f, -1e20f, 1e20f, -1e20f};
    s->include = 0;
    s->stroke = 0;
    sec->link = end;
    *out = sec;
    return sec;
}

// Builds the x and y axes of an entity's own plane from its normal, by the arbitrary axis rule of
// DXF, and keeps only their world x and y parts. The result is a flat 2 by 2 matrix without a
// shift. The normal (0,0,-1) gives Ax = (-1,0,0) and Ay = (0,1,0), thus a = -1 and d = 1: the
// drawing is mirrored left to right.
void dxf_arbitrary_axis(const float* n, ztransform_tag* out)
{
    *out = ztransform_tag{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 1.0f)
        return;
    double nx = n[0], ny = n[1], nz = n[2];
    double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Too short a normal has no usable direction and keeps the identity set above. The test is
    // negated so that a NaN length ends here too.
    if (!(len >= 0.005))
        return;
    nx /= len;
    ny /= len;
    nz /= len;
    double ax, ay, az;
    // Close to the world z axis, Ax is world Y x N; elsewhere it is world Z x N. The limit of 1/64
    // keeps the chosen product well away from zero, so the division by la below is sound in both
    // branches.
    if (std::fabs(nx) < 1.0 / 64.0 && std::fabs(ny) < 1.0 / 64.0) {
        ax = nz;
        ay = 0.0;
        az = -nx;
    } else {
        ax = -ny;
        ay = nx;
        az = 0.0;
    }
    double la = std::sqrt(ax * ax + ay * ay + az * az);
    ax /= la;
    ay /= la;
    az /= la;
    // Ay = N x Ax
    double bx = ny * az - nz * ay;
    double by = nz * ax - nx * az;
    double bz = nx * ay - ny * ax;
    // The z part counts towards the length but isn't scaled afterwards, because the flat matrix
    // has no place for it.
    double lb = std::sqrt(bx * bx + by * by + bz * bz);
    if (lb > 0.0) {
        bx /= lb;
        by /= lb;
    }
    out->a = static_cast<float>(ax);
    out->b = static_cast<float>(bx);
    out->c = static_cast<float>(ay);
    out->d = static_cast<float>(by);
}

void dxf_extrusion_get(const zdxfentity* h, float* direction)
{
    direction[0] = h->extrusion[0];
    direction[1] = h->extrusion[1];
    direction[2] = h->extrusion[2];
}

// Brings a chain from the entity's own plane into world x and y. It must run after the items are
// complete, and it takes the chain by address because splitting arcs can change its items. An
// extrusion with z equal to 1 leaves the chain as it is.
void dxf_extrusion_apply(const zdxfentity* h, zitem** chain)
{
    if (h->extrusion[2] == 1.0f || *chain == nullptr)
        return;
    float n[3];
    dxf_extrusion_get(h, n);
    ztransform_tag t;
    dxf_arbitrary_axis(n, &t);
    zxformmap map;
    xformmap_init(&t, &map);
    itemlist_xform_split_arcs(&map, chain);
}

// The common last step of most readers. An entity that is incomplete, or read with an error set,
// doesn't reach dxf_attr_map; a hidden one does, and is refused only afterwards. The code is
// tested a second time because the mapping can set it.
bool dxf_entity_accept(zdxfentity* h, bool complete, const zdxfcontext* cx)
{
    if (!complete || !blank6(cx->code6))
        return false;
    dxf_attr_map(h, cx->tables, cx->attrs, cx->code6);
    return blank6(cx->code6) && h->hidden == 0;
}

// ---- Readers ----

void dxf_line_read(iostat* ch, zdxfline* r, char* name, bool* valid, const zdxfcontext* cx)
{
    // The callback answers true for the pairs an entity can't do without, and n is checked against
    // their number: for a LINE the x and y of both ends, thus 4. The z values are stored but not
    // required. Lengths are multiplied by the drawing unit here, so the converters don't scale
    // again.
    std::memset(r, 0, sizeof *r);
    dxf_entity_init(&r->h);
    bool bad = false;
    const float u = dxfrs.unit;
    int n = dxf_entity_pairs(ch, &r->h, name, cx->code6, &bad, [&](const zdxfpair& p) {
        switch (p.code) {
        case 10: r->p1[0] = p.real * u; return true;
        case 20: r->p1[1] = p.real * u; return true;
        case 30: r->p1[2] = p.real * u; return false;
        case 11: r->p2[0] = p.real * u; return true;
        case 21: r->p2[1] = p.real * u; return true;
        case 31: r->p2[2] = p.real * u; return false;
        default: return false;
        }
    });
    *valid = false;
    if (!blank6(cx->code6))
        return;
    // The colour has to be replaced before dxf_attr_map runs, since the mapping works from the
    // header r->h.
    if (cx->reading == 1 && cx->in_block)
        r->h.colour = 20;
    // A line enters its attributes even when it is incomplete.
    dxf_attr_map(&r->h, cx->tables, cx->attrs, cx->code6);
    *valid = n == 4 && !bad && blank6(cx->code6) && r->h.hidden == 0;
}

// Five pairs are required: centre x and y, radius and both angles. The angles stay in degrees and
// are not scaled by the unit.
void dxf_arc_read(iostat* ch, zdxfarc* r, char* name, bool* valid, const zdxfcontext* cx)
{
    std::memset(r, 0, sizeof *r);
    dxf_entity_init(&r->h);
    bool bad = false;
    const float u = dxfrs.unit;
    int n = dxf_entity_pairs(ch, &r->h, name, cx->code6, &bad, [&](const zdxfpair& p) {
        switch (p.code) {
        case 10: r->centre[0] = p.real * u; return true;
        case 20: r->centre[1] = p.real * u; return true;
        case 30: r->centre[2] = p.real * u; return false;
        case 40: r->radius = p.real * u; return true;
        case 50: r->start = p.real; return true;
        case 51: r->end = p.real; return true;
        default: return false;
        }
    });
    *valid = dxf_entity_accept(&r->h, n == 5 && !bad, cx);
}

// Shares the ARC record but needs only centre x, centre y and radius. start and end stay 0 from
// the memset, and dxf_circle_to_item doesn't read them.
void dxf_circle_read(iostat* ch, zdxfarc* r, char* name, bool* valid, const zdxfcontext* cx)
{
    std::memset(r, 0, sizeof *r);
    dxf_entity_init(&r->h);
    bool bad = false;
    const float u = dxfrs.unit;
    int n = dxf_entity_pairs(ch, &r->h, name, cx->code6, &bad, [&](const zdxfpair& p) {
        switch (p.code) {
        case 10: r->centre[0] = p.real * u; return true;
        case 20: r->centre[1] = p.real * u; return true;
        case 30: r->centre[2] = p.real * u; return false;
        case 40: r->radius = p.real * u; return true;
        default: return false;
        }
    });
    *valid = dxf_entity_accept(&r->h, n == 3 && !bad, cx);
}

// Seven pairs are required: centre, major axis, ratio and the two parameters. The major axis is a
// vector from the centre, so it is scaled like a length, while the ratio and the parameters are
// plain numbers.
void dxf_ellipse_read(iostat* ch, zdxfellipse* r, char* name, bool* valid, const zdxfcontext* cx)
{
    std::memset(r, 0, sizeof *r);
    dxf_entity_init(&r->h);
    bool bad = false;
    const float u = dxfrs.unit;
    int n = dxf_entity_pairs(ch, &r->h, name, cx->code6, &bad, [&](const zdxfpair& p) {
        switch (p.code) {
        case 10: r->centre[0] = p.real * u; return true;
        case 20: r->centre[1] = p.real * u; return true;
        case 30: r->centre[2] = p.real * u; return false;
        case 11: r->major[0] = p.real * u; return true;
        case 21: r->major[1] = p.real * u; return true;
        case 31: r->major[2] = p.real * u; return false;
        case 40: r->ratio = p.real; return true;
        case 41: r->start = p.real; return true;
        case 42: r->end = p.real; return true;
        default: return false;
        }
    });
    *valid = dxf_entity_accept(&r->h, n == 7 && !bad, cx);
}

void dxf_spline_read(iostat* ch, zdxfspline* r, char* name, bool* valid, const zdxfcontext* cx)
{
    // The record owns vectors, so it is reset field by field; a memset as in the other readers
    // would destroy them. Clearing also lets a record be used again.
    r->flags = r->degree = r->nknots = r->nctrl = r->counts_seen = 0;
    r->refused = false;
    r->knots.clear();
    r->x.clear();
    r->y.clear();
    r->z.clear();
    r->w.clear();
    dxf_entity_init(&r->h);
    bool bad = false;
    const float u = dxfrs.unit;
    // Takes one of the three counts and marks it in counts_seen: 1 for the degree, 2 for the
    // knots, 4 for the control points, so 7 means all are known. They must then fit together: a
    // cubic with 4 control points needs 3 + 4 + 1 = 8 knots. Any count outside 1 to DXF_SPLINE_MAX
    // refuses the spline.
    auto count = [&](int bit, int32_t v, int32_t* field) {
        *field = v;
        r->counts_seen |= bit;
        if (v < 1 || v > DXF_SPLINE_MAX)
            r->refused = true;
        if (r->counts_seen == 7 && r->nknots != r->degree + r->nctrl + 1)
            r->refused = true;
    };
    // Values are taken only once all three counts are known, so each list has a checked upper
    // bound before it grows. Values past the bound are dropped, which means the size tests at the
    // end can only fail on a list that is too short.
    auto put = [&](std::vector<float>& a, int32_t cap, float v) {
        if (r->counts_seen != 7) {
            r->refused = true;
            return;
        }
        if (static_cast<int32_t>(a.size()) < cap)
            a.push_back(v);
    };
    dxf_entity_pairs(ch, &r->h, name, cx->code6, &bad, [&](const zdxfpair& p) {
        // A refused spline still has its pairs read to the end, so that the stream stands at the
        // next entity; only the storing stops.
        if (r->refused)
            return false;
        switch (p.code) {
        case 70: r->flags = p.integer; break;
        case 71: count(1, p.integer, &r->degree); break;
        case 72: count(2, p.integer, &r->nknots); break;
        case 73: count(4, p.integer, &r->nctrl); break;
        case 10: put(r->x, r->nctrl, p.real * u); break;
        case 20: put(r->y, r->nctrl, p.real * u); break;
        case 30: put(r->z, r->nctrl, p.real * u); break;
        case 40: put(r->knots, r->nknots, p.real); break;
        case 41: put(r->w, r->nctrl, p.real); break;
        default: break;
        }
        return false;
    });
    // A negative count would turn into a huge size here, but it has already set refused, which is
    // tested first. Weights may be missing altogether; if there are some, there must be one for
    // each control point.
    size_t nc = static_cast<size_t>(r->nctrl);
    bool complete = !r->refused && !bad && r->counts_seen == 7 &&
                    r->knots.size() == static_cast<size_t>(r->nknots) && r->x.size() == nc && r->y.size() == nc &&
                    r->z.size() == nc && (r->w.empty() || r->w.size() == nc);
    *valid = dxf_entity_accept(&r->h, complete, cx);
}

// Reads x and y with a counter each, so a vertex is added by whichever of its coordinates comes
// first and filled in by the other. The vector grows one vertex at a time and not by the count in
// the file, so a large false count takes no memory in advance.
void dxf_lwpolyline_read(iostat* ch, zdxflwpolyline* r, char* name, bool* valid, const zdxfcontext* cx)
{
    r->count = r->flags = r->nx = r->ny = 0;
    r->width = 0.0f;
    r->v.clear();
    dxf_entity_init(&r->h);
    bool bad = false;
    const float u = dxfrs.unit;
    dxf_entity_pairs(ch, &r->h, name, cx->code6, &bad, [&](const zdxfpair& p) {
        switch (p.code) {
        case 90:
            // The count is fixed once a coordinate has been stored, because the limits on nx and
            // ny rest on it. Before a count is read it is 0 and no vertex is stored.
            if (r->nx == 0 && r->ny == 0)
                r->count = p.integer;
            break;
        case 10:
            if (r->nx < r->count) {
                if (static_cast<int32_t>(r->v.size()) <= r->nx)
                    r->v.push_back(zdxfvertex{0.0f, 0.0f, 0.0f});
                r->v[static_cast<size_t>(r->nx)].x = p.real * u;
                ++r->nx;
            }
            break;
        case 20:
            if (r->ny < r->count) {
                if (static_cast<int32_t>(r->v.size()) <= r->ny)
                    r->v.push_back(zdxfvertex{0.0f, 0.0f, 0.0f});
                r->v[static_cast<size_t>(r->ny)].y = p.real * u;
                ++r->ny;
            }
            break;
        case 42:
            // A bulge belongs to the vertex whose x was read last. With nx above 0 that vertex is
            // sure to exist, even if its y is still to come.
            if (r->nx > 0)
                r->v[static_cast<size_t>(r->nx - 1)].bulge = p.real;
            break;
        case 43: r->width = p.real * u; break;
        case 70: r->flags = p.integer; break;
        default: break;
        }
        return false;
    });
    // Both counters must reach the count exactly: a count of 3 with two vertices in the file is
    // refused.
    bool complete = !bad && r->count >= 1 && r->nx == r->count && r->ny == r->count;
    *valid = dxf_entity_accept(&r->h, complete, cx);
}

// Reads only the head of a POLYLINE; its vertices are separate entities, which
// dxf_polyline_to_items takes from the stream afterwards. The one required pair is code 66, and
// the rest keeps its zeros when missing.
void dxf_polyline_read(iostat* ch, zdxfpolyline* r, char* name, bool* valid, const zdxfcontext* cx)
{
    std::memset(r, 0, sizeof *r);
    dxf_entity_init(&r->h);
    bool bad = false;
    const float u = dxfrs.unit;
    int n = dxf_entity_pairs(ch, &r->h, name, cx->code6, &bad, [&](const zdxfpair& p) {
        switch (p.code) {
        case 66: r->follow = p.integer; return true;
        case 10: r->elevation[0] = p.real; break;
        case 20: r->elevation[1] = p.real; break;
        case 30: r->elevation[2] = p.real * u; break;
        case 40: r->widths[0] = p.real * u; break;
        case 41: r->widths[1] = p.real * u; break;
        case 70: r->flags = p.integer; break;
        case 71: r->mesh[0] = p.integer; break;
        case 72: r->mesh[1] = p.integer; break;
        case 73: r->smooth[0] = p.integer; break;
        case 74: r->smooth[1] = p.integer; break;
        case 75: r->smooth_type = p.integer; break;
        default: break;
        }
        return false;
    });
    *valid = dxf_entity_accept(&r->h, n == 1 && !bad, cx);
}

// Doesn't map attributes, so the segments keep the rule type and stroke that were set for the
// POLYLINE head. That is also why it needs just the error code and no context.
void dxf_vertex_read(iostat* ch, zdxfvertexrec* r, char* name, bool* valid, char* code6)
{
    std::memset(r, 0, sizeof *r);
    dxf_entity_init(&r->h);
    bool bad = false;
    const float u = dxfrs.unit;
    int n = dxf_entity_pairs(ch, &r->h, name, code6, &bad, [&](const zdxfpair& p) {
        switch (p.code) {
        case 10: r->p[0] = p.real * u; return true;
        case 20: r->p[1] = p.real * u; return true;
        case 30: r->p[2] = p.real * u; break;
        case 40: r->widths[0] = p.real * u; break;
        case 41: r->widths[1] = p.real * u; break;
        case 42: r->bulge = p.real; break;
        case 50: r->tangent = p.real; break;
        case 70: r->flags = p.integer; break;
        default: break;
        }
        return false;
    });
    *valid = n == 2 && !bad;
}

namespace {

// The shared reader for SOLID, TRACE and 3DFACE. The tens of a code choose the coordinate and the
// units choose the corner: 21 is the y of p[1]. A TRACE needs x and y of four corners, thus 8
// pairs; the others need three corners, 6 pairs, and the fourth is optional.
void corners_read(iostat* ch, zdxfsolid* r, char* name, bool* valid, const zdxfcontext* cx, bool trace)
{
    std::memset(r, 0, sizeof *r);
    dxf_entity_init(&r->h);
    bool bad = false;
    const float u = dxfrs.unit;
    bool has13 = false;
    int n = dxf_entity_pairs(ch, &r->h, name, cx->code6, &bad, [&](const zdxfpair& p) {
        int c = p.code;
        if (c >= 10 && c <= 13) {
            r->p[c - 10][0] = p.real * u;
            if (c == 13)
                has13 = true;
            return c < 13 || trace;
        }
        if (c >= 20 && c <= 23) {
            r->p[c - 20][1] = p.real * u;
            return c < 23 || trace;
        }
        if (c >= 30 && c <= 33) {
            r->p[c - 30][2] = p.real * u;
            return false;
        }
        if (c == 70)
            r->edges = p.integer;
        return false;
    });
    r->fourth = has13;
    // Without a code 13, the fourth corner becomes a copy of the third, which corners_to_items
    // then recognises as a triangle.
    if (!trace && !has13) {
        r->p[3][0] = r->p[2][0];
        r->p[3][1] = r->p[2][1];
        r->p[3][2] = r->p[2][2];
    }
    *valid = dxf_entity_accept(&r->h, n == (trace ? 8 : 6) && !bad, cx);
}

} // namespace

void dxf_solid_read(iostat* ch, zdxfsolid* r, char* name, bool* valid, const zdxfcontext* cx)
{
    corners_read(ch, r, name, valid, cx, false);
}

void dxf_trace_read(iostat* ch, zdxfsolid* r, char* name, bool* valid, const zdxfcontext* cx)
{
    corners_read(ch, r, name, valid, cx, true);
}

void dxf_3dface_read(iostat* ch, zdxfsolid* r, char* name, bool* valid, const zdxfcontext* cx)
{
    corners_read(ch, r, name, valid, cx, false);
}

// Style and height get their defaults after the memset and before the pairs are read, so a file
// value replaces them. Points beyond DXF_LEADER_MAX are dropped, and at least two x values are
// needed. Of the z values only the number is kept.
void dxf_leader_read(iostat* ch, zdxfleader* r, char* name, bool* valid, const zdxfcontext* cx)
{
    std::memset(r, 0, sizeof *r);
    dxf_entity_init(&r->h);
    std::strcpy(r->style, "STANDARD");
    const float u = dxfrs.unit;
    r->height = 2.0f * u;
    bool bad = false;
    dxf_entity_pairs(ch, &r->h, name, cx->code6, &bad, [&](const zdxfpair& p) {
        switch (p.code) {
        case 2: dxf_text_copy(r->style, p.text, DXF_NAME_BUF); break;
        case 10:
            if (r->nx < DXF_LEADER_MAX)
                r->vx[r->nx++] = p.real * u;
            break;
        case 20:
            if (r->ny < DXF_LEADER_MAX)
                r->vy[r->ny++] = p.real * u;
            break;
        case 30:
            if (r->nz < DXF_LEADER_MAX)
                ++r->nz;
            break;
        case 40: r->height = p.real * u; break;
        default: break;
        }
        return false;
    });
    *valid = dxf_entity_accept(&r->h, r->nx > 1 && !bad, cx);
}

// Reads the viewport's frame from its plain pairs and its view from the extended data, where
// meaning depends on position: after ACAD and MVIEW, the values inside the outer braces are
// counted from 0. Unlike in the other readers, the centre's z is required too, which makes 5
// pairs. No attributes are mapped, since a viewport makes no items.
void dxf_viewport_read(iostat* ch, zdxfviewport* r, char* name, bool* valid, char* code6)
{
    std::memset(r, 0, sizeof *r);
    dxf_entity_init(&r->h);
    const float u = dxfrs.unit;
    bool bad = false;
    bool acad = false, mview = false;
    int depth = 0, index = 0;
    bool done = false;
    int n = dxf_entity_pairs(ch, &r->h, name, code6, &bad, [&](const zdxfpair& p) {
        // Inside the braces each pair is handled here and must not reach the switch below. Braces
        // change the depth without taking a position, and values in nested braces are passed over
        // uncounted.
        if (depth > 0) {
            if (p.code == 1002) {
                if (std::strcmp(p.text, "{") == 0)
                    ++depth;
                else if (std::strcmp(p.text, "}") == 0 && --depth == 0)
                    done = true;
                return false;
            }
            if (depth != 1 || index >= 30)
                return false;
            // Every value at depth 1 takes a position, also one that isn't used, or the later ones
            // would shift. A value is stored only if its code fits its position: position 5 must
            // be code 1010 + 10 * (5 - 4) = 1020 and gives direction[1].
            int i = index++;
            if (i >= 1 && i <= 3 && p.code == 1010 + 10 * (i - 1))
                r->target[i - 1] = p.real * u;
            else if (i >= 4 && i <= 6 && p.code == 1010 + 10 * (i - 4))
                r->direction[i - 4] = p.real;
            else if (i == 8 && p.code == 1040)
                r->view_height = p.real * u;
            else if ((i == 9 || i == 10) && p.code == 1040)
                r->view_centre[i - 9] = p.real * u;
            return false;
        }
        switch (p.code) {
        case 10: r->centre[0] = p.real * u; return true;
        case 20: r->centre[1] = p.real * u; return true;
        case 30: r->centre[2] = p.real * u; return true;
        case 40: r->width = p.real * u; return true;
        case 41: r->height = p.real * u; return true;
        case 68: r->status = p.integer; return false;
        case 69: r->id = p.integer; return false;
        case 1001: acad = std::strcmp(p.text, "ACAD") == 0; return false;
        case 1000:
            if (acad && std::strcmp(p.text, "MVIEW") == 0)
                mview = true;
            return false;
        case 1002:
            // done lets only the first complete group count; a later one in the same entity can't
            // overwrite the view.
            if (mview && !done && std::strcmp(p.text, "{") == 0) {
                depth = 1;
                index = 0;
            }
            return false;
        default: return false;
        }
    });
    *valid = n == 5 && !bad && blank6(code6);
}

// ---- Converters ----

void dxf_line_to_item(const zdxfline* r, zitem** out)
{
    // No extrusion is applied: DXF gives the ends of a LINE in world coordinates.
    dxf_segment_cur(out, xy(r->p1), xy(r->p2), 0.0f);
}

namespace {

// Makes one arc item from angles in radians. The sweep carries the direction by its sign, so the
// length uses its absolute value. The work is done in double and rounded once on storing. Null
// means that no item could be made.
zitem* arc_item(double cx, double cy, double radius, double a0, double sweep)
{
    zitem* it = nullptr;
    if (item_new(&it, TLINE) == nullptr)
        return nullptr;
    zgeomline_tag& s = item_as_line(it)->seg;
    s.radius = static_cast<float>(radius);
    s.centre = zcoord_tag{static_cast<float>(cx), static_cast<float>(cy)};
    s.start = zcoord_tag{static_cast<float>(cx + radius * std::cos(a0)), static_cast<float>(cy + radius * std::sin(a0))};
    s.end = zcoord_tag{static_cast<float>(cx + radius * std::cos(a0 + sweep)),
                       static_cast<float>(cy + radius * std::sin(a0 + sweep))};
    s.sweep = static_cast<float>(sweep);
    s.length = static_cast<float>(radius * std::fabs(sweep));
    it->type = dxfrs.ruletype;
    it->pointage = dxfrs.stroke;
    return it;
}

} // namespace

// Angles run counterclockwise from start to end. A negative radius is handled by drawing the arc
// with swapped angles and positive radius, then reversing the item, so that it still runs from the
// side of the file's start angle.
void dxf_arc_to_item(const zdxfarc* r, zitem** out)
{
    double a0 = r->start, a1 = r->end, radius = r->radius;
    bool reversed = radius < 0.0;
    if (reversed) {
        std::swap(a0, a1);
        radius = -radius;
    }
    // An end angle below the start passes through 0: from 350 to 10 gives 10 - 350 + 360 = 20
    // degrees.
    double sweep = a0 <= a1 ? a1 - a0 : a1 - a0 + 360.0;
    zitem* it = arc_item(r->centre[0], r->centre[1], radius, a0 * DEG, sweep * DEG);
    if (it != nullptr) {
        // the end point from the end angle itself, as the file gives it
        zgeomline_tag& s = item_as_line(it)->seg;
        s.end = zcoord_tag{static_cast<float>(r->centre[0] + radius * std::cos(a1 * DEG)),
                           static_cast<float>(r->centre[1] + radius * std::sin(a1 * DEG))};
        if (reversed)
            item_reverse(it);
    }
    *out = it;
    dxf_extrusion_apply(&r->h, out);
}

// The circle starts and ends at its lowest point. That point is written to both ends directly,
// since the rounding of sine and cosine over a full turn could leave them slightly apart and the
// circle open.
void dxf_circle_to_item(const zdxfarc* r, zitem** out)
{
    zitem* it = arc_item(r->centre[0], r->centre[1], r->radius, -geom_pi_d / 2.0, geom_2pi_d);
    if (it != nullptr) {
        zgeomline_tag& s = item_as_line(it)->seg;
        s.start = s.end = zcoord_tag{r->centre[0], r->centre[1] - r->radius};
    }
    *out = it;
    dxf_extrusion_apply(&r->h, out);
}

// Draws the ellipse as a circle arc of radius R around the origin, then squeezes, turns and shifts
// it with one matrix while splitting it into n pieces. No extrusion is applied, as DXF gives an
// ELLIPSE in world coordinates.
void dxf_ellipse_to_items(const zdxfellipse* r, zitem** out)
{
    *out = nullptr;
    double mx = r->major[0], my = r->major[1];
    double R = std::sqrt(mx * mx + my * my);
    double s0 = r->start, s1 = r->end;
    double sweep = s1 - s0;
    if (s1 < s0)
        sweep += geom_2pi_d;
    float step = 0.0f;
    int n = 0;
    ellipse_arc_steps(static_cast<float>(R), static_cast<float>(sweep), 1.0f, r->ratio, 0.05f, &step, &n);
    // R is a divisor below, so a major axis of length 0 gives nothing; the negated test catches
    // NaN as well.
    if (n < 1 || !(R > 0.0))
        return;
    double ux = mx / R, uy = my / R;
    zitem* it = arc_item(0.0, 0.0, R, s0, sweep);
    if (it == nullptr)
        return;
    ztransform_tag m;
    // For a major axis (3,4) and ratio 0.5, R is 5 and the matrix is 0.6, -0.4, 0.8, 0.3. The
    // circle point (0,5) goes to (-2,1.5), which is at right angles to the major axis and 2.5
    // long, half of R.
    m.a = static_cast<float>(ux);
    m.b = static_cast<float>(-uy * r->ratio);
    m.c = static_cast<float>(uy);
    m.d = static_cast<float>(ux * r->ratio);
    m.tx = r->centre[0];
    m.ty = r->centre[1];
    *out = it;
    arc_split_transform(&m, n, out);
}

namespace {

// The homogeneous point (x w, y w, w) of span k (knot[k] <= t <= knot[k+1]) by de Boor's algorithm.
std::array<double, 3> spline_point(const zdxfspline* s, int k, double t)
{
    // Works on a copy of the p + 1 control points k - p to k, the only ones that act on this span.
    // k must therefore lie between the degree and nctrl - 1. A spline without weights gets 1
    // throughout.
    const int p = s->degree;
    std::vector<std::array<double, 3>> d(static_cast<size_t>(p + 1));
    bool rational = !s->w.empty();
    for (int j = 0; j <= p; ++j) {
        size_t i = static_cast<size_t>(j + k - p);
        double w = rational ? s->w[i] : 1.0;
        d[static_cast<size_t>(j)] = {s->x[i] * w, s->y[i] * w, w};
    }
    // j runs downwards so that d[j - 1] still holds the value of the round before when d[j] is
    // overwritten; upwards, a second array would be needed. Equal knots take alpha 0 instead of
    // dividing by zero.
    for (int q = 1; q <= p; ++q)
        for (int j = p; j >= q; --j) {
            int i = j + k - p;
            double lo = s->knots[static_cast<size_t>(i)];
            double hi = s->knots[static_cast<size_t>(i + p - q + 1)];
            double alpha = hi - lo == 0.0 ? 0.0 : (t - lo) / (hi - lo);
            for (int c = 0; c < 3; ++c)
                d[static_cast<size_t>(j)][static_cast<size_t>(c)] =
                    (1.0 - alpha) * d[static_cast<size_t>(j - 1)][static_cast<size_t>(c)] +
                    alpha * d[static_cast<size_t>(j)][static_cast<size_t>(c)];
        }
    return d[static_cast<size_t>(p)];
}

} // namespace

// Turns each knot span into one cubic Bezier through four points of the curve, at 0, 1/3, 2/3 and
// 1 of the span. For a spline without weights up to degree 3 this is the curve itself, apart from
// rounding; otherwise it is an approximation that meets the curve at those points.
void dxf_spline_to_beziers(const zdxfspline* s, zitem** out)
{
    *out = nullptr;
    const int p = s->degree;
    // More control points than the degree are needed for at least one span; this also keeps the
    // knot index k + 1 inside the list.
    if (p < 2 || p > SPLINE_DEGREE_MAX || s->nctrl <= p)
        return;
    // There are nctrl - p spans. A cubic with 7 control points has 11 knots and the spans k = 3 to
    // 6.
    for (int i = 0; i <= s->nctrl - p - 1; ++i) {
        int k = p + i;
        double t0 = s->knots[static_cast<size_t>(k)], t1 = s->knots[static_cast<size_t>(k + 1)];
        std::array<std::array<double, 3>, 4> h;
        for (int j = 0; j < 4; ++j)
            h[static_cast<size_t>(j)] = spline_point(s, k, t0 + (t1 - t0) * j / 3.0);
        // A repeated knot gives a span of no length, whose four points coincide. All three later
        // points are compared, not just the last, so a span that returns to its own start is still
        // drawn.
        bool empty = true;
        for (int j = 1; j < 4; ++j)
            if (std::fabs(h[j][0] - h[0][0]) > geom_tol || std::fabs(h[j][1] - h[0][1]) > geom_tol)
                empty = false;
        if (empty)
            continue;
        double P[4][2];
        for (int j = 0; j < 4; ++j) {
            // Back from homogeneous to plain coordinates; a weight of 0 is replaced by 1 to avoid
            // the division by zero.
            double w = h[j][2] != 0.0 ? h[j][2] : 1.0;
            P[j][0] = h[j][0] / w;
            P[j][1] = h[j][1] / w;
        }
        zitem* it = nullptr;
        if (item_new(&it, TBEZIER) == nullptr)
            return;
        zbezier* b = item_as_bezier(it);
        auto pt = [](double x, double y) { return zcoord_tag{static_cast<float>(x), static_cast<float>(y)}; };
        b->start = pt(P[0][0], P[0][1]);
        // Solves for the control points of a cubic that passes P[1] at 1/3 and P[2] at 2/3. With x
        // values 0, 1, 2, 3 this gives 3 - 3 + 1 = 1 here and -1.5 + 6 - 2.5 = 2 for control2, the
        // even spacing of a straight line.
        b->control1 = pt(-5.0 / 6.0 * P[0][0] + 3.0 * P[1][0] - 1.5 * P[2][0] + P[3][0] / 3.0,
                         -5.0 / 6.0 * P[0][1] + 3.0 * P[1][1] - 1.5 * P[2][1] + P[3][1] / 3.0);
        b->control2 = pt(P[0][0] / 3.0 - 1.5 * P[1][0] + 3.0 * P[2][0] - 5.0 / 6.0 * P[3][0],
                         P[0][1] / 3.0 - 1.5 * P[1][1] + 3.0 * P[2][1] - 5.0 / 6.0 * P[3][1]);
        b->end = pt(P[3][0], P[3][1]);
        it->type = dxfrs.ruletype;
        it->pointage = dxfrs.stroke;
        // Each piece goes in front of the chain, so the last span comes first in the list while
        // each piece keeps its own direction.
        it->link = *out;
        *out = it;
    }
}

// Makes one segment from each vertex to the next, with the bulge of the vertex it leaves. Bit 1 of
// the flags closes the outline: 4 vertices give 3 segments open and 4 closed. The segments are
// wrapped in a section before the extrusion is applied to the whole.
void dxf_lwpolyline_to_items(zdxflwpolyline* r, zitem** out)
{
    *out = nullptr;
    zitem* head = nullptr;
    zitem* tail = nullptr;
    const size_t n = r->v.size() < static_cast<size_t>(r->count) ? r->v.size() : static_cast<size_t>(r->count);
    zitem* seg = nullptr;
    // A single vertex becomes a segment of length 0, so that the point isn't lost.
    if (n == 1) {
        zcoord_tag p{r->v[0].x, r->v[0].y};
        append(&head, &tail, dxf_segment_cur(&seg, p, p, 0.0f));
    }
    for (size_t i = 0; n > 1 && i + 1 < n; ++i)
        append(&head, &tail,
               dxf_segment_cur(&seg, zcoord_tag{r->v[i].x, r->v[i].y}, zcoord_tag{r->v[i + 1].x, r->v[i + 1].y},
                               r->v[i].bulge));
    if (n > 1 && (r->flags & 1) != 0)
        append(&head, &tail,
               dxf_segment_cur(&seg, zcoord_tag{r->v[n - 1].x, r->v[n - 1].y}, zcoord_tag{r->v[0].x, r->v[0].y},
                               r->v[n - 1].bulge));
    // The vertices are no longer needed and their memory is given back at once, which is why r
    // isn't const. A record can be converted only once.
    r->v.clear();
    r->v.shrink_to_fit();
    *out = section_with("PL", head);
    dxf_extrusion_apply(&r->h, out);
}

// Reads the VERTEX entities from the stream while making the segments. On return, name holds the
// first entity that isn't a VERTEX, and the entity loop goes on from there. Mesh polylines are
// left before any vertex is read; the dispatch then passes over their vertices by name.
void dxf_polyline_to_items(iostat* ch, const zdxfpolyline* r, char* name, zitem** out, char* code6)
{
    *out = nullptr;
    if (r->flags == 16 || r->flags == 32 || r->flags == 64)
        return;
    // A POLYLINE that no VERTEX follows gives nothing: reading the next
    // entity as its first vertex would swallow that entity (a LINE, a TEXT)
    // and leave a segment of length 0 at the origin.
    if (std::strcmp(name, "VERTEX") != 0)
        return;
    zdxfvertexrec first, v;
    bool valid = false;
    dxf_vertex_read(ch, &first, name, &valid, code6);
    // Bit 16 marks a control point of the spline frame, which isn't on the drawn line. Leading
    // ones are skipped here so that first, needed again for closing, is a real vertex.
    while (blank6(code6) && (first.flags & 16) != 0 && std::strcmp(name, "VERTEX") == 0)
        dxf_vertex_read(ch, &first, name, &valid, code6);
    zdxfvertexrec prev = first;
    zitem* head = nullptr;
    zitem* tail = nullptr;
    zitem* seg = nullptr;
    while (blank6(code6) && std::strcmp(name, "VERTEX") == 0) {
        dxf_vertex_read(ch, &v, name, &valid, code6);
        if (!blank6(code6))
            break;
        if ((v.flags & 16) != 0)
            continue;
        // The bulge is that of the vertex the segment leaves, so prev has to keep the whole record
        // and not just the point.
        append(&head, &tail, dxf_segment_cur(&seg, xy(prev.p), xy(v.p), prev.bulge));
        prev = v;
        if (dxfrs.items + 1 > dxf_item_limit)
            break;
    }
    // After a read error the segments made so far are freed and *out stays null: half a polyline
    // isn't handed on.
    if (!blank6(code6)) {
        itemlist_free(&head);
        return;
    }
    if ((r->flags & 1) != 0)
        append(&head, &tail, dxf_segment_cur(&seg, xy(prev.p), xy(first.p), prev.bulge));
    if (head == nullptr)
        append(&head, &tail, dxf_segment_cur(&seg, xy(first.p), xy(first.p), 0.0f));
    *out = section_with("PL", head);
    dxf_extrusion_apply(&r->h, out);
}

namespace {

// The outline of a four-cornered entity: with crossed set, the corners are
// stored in the order 1, 2, 4, 3 around the outline (SOLID and TRACE, as DXF
// writes them), so the third and fourth are drawn the other way round; a
// 3DFACE stores them in outline order. Unless four is set, equal third and
// fourth corners give a triangle.
void corners_to_items(const zdxfsolid* r, const char* letters, bool four, bool crossed, zitem** out)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    zitem* seg = nullptr;
    zcoord_tag p[4] = {xy(r->p[0]), xy(r->p[1]), xy(r->p[2]), xy(r->p[3])};
    // Compared before the swap and in x and y only, so corners that differ just in z count as
    // equal.
    const bool triangle = !four && p[3].x == p[2].x && p[3].y == p[2].y;
    // A SOLID square stored as (0,0), (1,0), (0,1), (1,1) becomes (0,0), (1,0), (1,1), (0,1);
    // without the swap, its outline would cross itself like an hourglass.
    if (crossed && !triangle)
        std::swap(p[2], p[3]);
    append(&head, &tail, dxf_segment_cur(&seg, p[0], p[1], 0.0f));
    append(&head, &tail, dxf_segment_cur(&seg, p[1], p[2], 0.0f));
    if (!triangle) {
        append(&head, &tail, dxf_segment_cur(&seg, p[2], p[3], 0.0f));
        append(&head, &tail, dxf_segment_cur(&seg, p[3], p[0], 0.0f));
    } else {
        append(&head, &tail, dxf_segment_cur(&seg, p[2], p[0], 0.0f));
    }
    *out = section_with(letters, head);
    dxf_extrusion_apply(&r->h, out);
}

} // namespace

void dxf_solid_to_items(const zdxfsolid* r, zitem** out)
{
    corners_to_items(r, "SO", false, true, out);
}

void dxf_trace_to_items(const zdxfsolid* r, zitem** out)
{
    // four is set, so a TRACE gives four segments even if its last corners are equal; the one
    // between them then has length 0.
    corners_to_items(r, "TR", true, true, out);
}

void dxf_3dface_to_items(const zdxfsolid* r, zitem** out)
{
    corners_to_items(r, "TH", false, false, out);
}

// Makes one arrow item for each pair of neighbouring points, running from the later point to the
// earlier. The head size comes from the dimension style, or is 0.18 if the style isn't found.
void dxf_leader_to_items(const zdxfleader* r, zdxftables* tables, zitem** out, char* code6)
{
    *out = nullptr;
    zdxfdimstyle* style = nullptr;
    dxf_dimstyle_find(r->style, tables, &style, code6);
    float size = style != nullptr ? style->f41[0] : 0.18f;
    int n = r->nx < r->ny ? r->nx : r->ny;
    for (int i = 1; i < n; ++i) {
        zitem* it = nullptr;
        if (item_new(&it, TARROW) == nullptr)
            return;
        zarrowitem* a = item_as_arrow(it);
        a->start = zcoord_tag{r->vx[i], r->vy[i]};
        a->end = zcoord_tag{r->vx[i - 1], r->vy[i - 1]};
        // Only the piece that ends at the first point carries a head. With points 0, 1, 2 the
        // pieces are 1 to 0 with a head and 2 to 1 without; as each goes in front, the list holds
        // 2 to 1 first.
        a->head_size = i == 1 ? size : 0.0f;
        a->size2 = 0.0f;
        a->sweep = 0.0f;
        a->flags = 1;
        it->type = dxfrs.ruletype;
        it->link = *out;
        *out = it;
    }
}

// A viewport with id 1 only arms the setting; the next one of non-zero height sets the paper
// transform and disarms it again, so later viewports don't change it until another id 1 comes.
void dxf_viewport_apply(const zdxfviewport* r)
{
    if (r->id == 1) {
        dxfrs.viewport_armed = 1;
        return;
    }
    if (dxfrs.viewport_armed == 0 || r->height == 0.0f)
        return;
    float s = r->view_height / r->height;
    ztransform_tag& t = dxfrs.paper;
    t.a = t.d = s;
    t.b = t.c = 0.0f;
    // Chosen so that the frame's centre lands on target plus view centre. With view height 100 and
    // frame height 10, s is 10; for centre x 5, target 0 and view centre 40, tx is 0 - 50 + 40 =
    // -10, and x = 5 goes to 50 - 10 = 40.
    t.tx = r->target[0] - r->centre[0] * s + r->view_centre[0];
    t.ty = r->target[1] - r->centre[1] * s + r->view_centre[1];
    dxfrs.viewport_armed = 0;
}

// ---- Dispatch and the entity loop ----

zitem* dxf_entity_dispatch(iostat* ch, char* name, zdxfcontext* cx)
{
    // Reads one entity and returns its items, or null if it draws nothing. Each branch leaves the
    // name of the following entity in name, so the caller can call again at once. Null alone isn't
    // an error; that is told by code6.
    zitem* out = nullptr;
    bool valid = false;
    int32_t paper = 0;
    bool insert = false;
    if (std::strcmp(name, "LINE") == 0) {
        zdxfline r;
        dxf_line_read(ch, &r, name, &valid, cx);
        if (valid)
            dxf_line_to_item(&r, &out);
        paper = r.h.paper;
    } else if (std::strcmp(name, "ARC") == 0 || std::strcmp(name, "CIRCLE") == 0) {
        zdxfarc r;
        // The kind is kept before reading, because the reader overwrites name with that of the
        // next entity.
        bool arc = name[0] == 'A';
        if (arc)
            dxf_arc_read(ch, &r, name, &valid, cx);
        else
            dxf_circle_read(ch, &r, name, &valid, cx);
        if (valid) {
            if (arc)
                dxf_arc_to_item(&r, &out);
            else
                dxf_circle_to_item(&r, &out);
        }
        paper = r.h.paper;
    } else if (std::strcmp(name, "ELLIPSE") == 0) {
        zdxfellipse r;
        dxf_ellipse_read(ch, &r, name, &valid, cx);
        if (valid)
            dxf_ellipse_to_items(&r, &out);
        paper = r.h.paper;
    } else if (std::strcmp(name, "SPLINE") == 0) {
        zdxfspline r;
        dxf_spline_read(ch, &r, name, &valid, cx);
        if (valid)
            dxf_spline_to_beziers(&r, &out);
        else if (blank6(cx->code6) && ((r.counts_seen & 4) == 0 || r.nctrl < 1))
            skip_count(cx, "SPLINE without control points");
        paper = r.h.paper;
    } else if (std::strcmp(name, "LWPOLYLINE") == 0) {
        zdxflwpolyline r;
        dxf_lwpolyline_read(ch, &r, name, &valid, cx);
        if (valid)
            dxf_lwpolyline_to_items(&r, &out);
        paper = r.h.paper;
    } else if (std::strcmp(name, "POLYLINE") == 0) {
        zdxfpolyline r;
        dxf_polyline_read(ch, &r, name, &valid, cx);
        if (valid)
            dxf_polyline_to_items(ch, &r, name, &out, cx->code6);
        // Meshes give nothing: say so in the report, or a drawing of meshes
        // alone opens as an empty design without a word.
        if (valid && blank6(cx->code6) && (r.flags == 16 || r.flags == 32 || r.flags == 64))
            skip_count(cx, r.flags == 64 ? "POLYLINE polyface mesh" : "POLYLINE polygon mesh");
        paper = r.h.paper;
    } else if (std::strcmp(name, "SOLID") == 0 || std::strcmp(name, "TRACE") == 0 ||
               std::strcmp(name, "3DFACE") == 0) {
        zdxfsolid r;
        // Saved for the same reason as for ARC: after the read, name belongs to the next entity.
        char kind = name[0];
        if (kind == 'S') {
            dxf_solid_read(ch, &r, name, &valid, cx);
            if (valid)
                dxf_solid_to_items(&r, &out);
        } else if (kind == 'T') {
            dxf_trace_read(ch, &r, name, &valid, cx);
            if (valid)
                dxf_trace_to_items(&r, &out);
        } else {
            dxf_3dface_read(ch, &r, name, &valid, cx);
            if (valid)
                dxf_3dface_to_items(&r, &out);
        }
        paper = r.h.paper;
    } else if (std::strcmp(name, "LEADER") == 0) {
        zdxfleader r;
        dxf_leader_read(ch, &r, name, &valid, cx);
        if (valid)
            dxf_leader_to_items(&r, cx->tables, &out, cx->code6);
        paper = r.h.paper;
    } else if (std::strcmp(name, "TEXT") == 0 || std::strcmp(name, "ATTRIB") == 0) {
        zdxftext r;
        dxf_text_read(ch, &r, name, &valid, cx);
        if (valid)
            dxf_text_to_item(&r, &out, cx->fonts, cx->tables);
        paper = r.h.paper;
    } else if (std::strcmp(name, "MTEXT") == 0) {
        zdxfmtext r;
        dxf_mtext_read(ch, &r, name, &valid, cx);
        if (valid)
            dxf_mtext_to_item(&r, &out, cx->fonts, cx->tables);
        paper = r.h.paper;
    } else if (std::strcmp(name, "DIMENSION") == 0) {
        zdxfdimension r;
        zdxfdimstyle own;
        dxf_dimension_read(ch, &r, &own, name, &valid, cx);
        if (valid)
            dxf_dimension_to_item(&r, cx->header, &out, cx->fonts, cx->tables, *cx->blocks,
                                  cx->in_block ? 0 : cx->tuning);
        paper = r.h.paper;
    } else if (std::strcmp(name, "INSERT") == 0) {
        zdxfinsert r;
        insert = true;
        dxf_insert_read(ch, &r, name, &valid, cx);
        if (valid)
            dxf_insert_to_item(&r, &out, *cx->blocks, cx->code6, cx->tables, cx->attrs);
        paper = r.h.paper;
    } else if (std::strcmp(name, "VIEWPORT") == 0 && !cx->in_block) {
        zdxfviewport r;
        dxf_viewport_read(ch, &r, name, &valid, cx->code6);
        if (valid)
            dxf_viewport_apply(&r);
    } else {
        // Parts of a polyline, attribute templates and block viewports draw
        // nothing; every other name passed over is counted by its name.
        static const char* const quiet[] = {"VERTEX", "SEQEND", "ATTDEF", "VIEWPORT"};
        bool counted = true;
        for (const char* q : quiet)
            if (std::strcmp(name, q) == 0)
                counted = false;
        // Must come before dxf_skip_to_entity, which replaces the name that is being counted.
        if (counted)
            skip_count(cx, name);
        dxf_skip_to_entity(ch, name, cx->code6);
    }
    if (out != nullptr && !itemlist_geometry_within(out, WS_REAL_LIMIT)) {
        // Converted from finite values, a drawing can still reach past the
        // range of a float (bulges, extrusions, scaled inserts), or past what
        // a workspace record holds, so that the design would not save:
        // passed over.
        itemlist_free(&out);
        file_values_refused_note();
    }
    // Stands after the range check, so an INSERT whose items were just freed counts as failed too.
    // This relies on itemlist_free setting out to null.
    if (insert && out == nullptr)
        cx->insert_failed = true;
    int64_t made = 0;
    for (zitem* it = out; it != nullptr; it = it->link) {
        it->line = paper == 1 ? 1 : 0;
        ++made;
    }
    // The limit is tested before the total is raised, so refused items don't count. The code set
    // here makes dxf_entities_read stop after this entity.
    if (made > 0 && dxfrs.items + made > dxf_item_limit) {
        itemlist_free(&out);
        std::memcpy(cx->code6, "UILSPA", 6);
        return nullptr;
    }
    dxfrs.items += made;
    return out;
}

void dxf_entities_read(iostat* ch, zitem** main, zdxfcontext* cx)
{
    char name[DXF_LINE_BUF];
    // If no first entity is found, the list is left as it was.
    if (!dxf_skip_to_entity(ch, name, cx->code6))
        return;
    // *main may already hold items; the new ones are added behind them, so the end is looked up
    // once and then kept in tail.
    zitem* tail = *main;
    while (tail != nullptr && tail->link != nullptr)
        tail = tail->link;
    int nesting = 0;
    while (!interrupted()) {
        bool endsec = std::strcmp(name, "ENDSEC") == 0;
        // Outside a nested section, ENDSEC ends the loop, and so does any name with E first and C
        // in sixth place, such as a longer ENDSECT. The length is tested before the sixth letter
        // is read.
        if (nesting == 0 && (endsec || (name[0] == 'E' && std::strlen(name) >= 6 && name[5] == 'C')))
            break;
        if (std::strcmp(name, "SECTION") == 0 || endsec) {
            nesting += endsec ? -1 : 1;
            dxf_skip_to_entity(ch, name, cx->code6);
        } else {
            zitem* chain = dxf_entity_dispatch(ch, name, cx);
            if (chain != nullptr) {
                // A drawn entity sets the nesting back to 0, so that a stray SECTION doesn't
                // swallow the real end: after SECTION, LINE, ENDSEC the count goes 1, 0, and the
                // ENDSEC ends the loop.
                nesting = 0;
                if (tail == nullptr)
                    *main = chain;
                else
                    tail->link = chain;
                tail = chain;
                // A chain can hold many items, so tail is moved to its end; otherwise the next
                // chain would cut off the rest of this one.
                while (tail->link != nullptr)
                    tail = tail->link;
            }
        }
        // On an error the items linked so far stay in *main and remain the caller's to free or
        // use.
        if (!blank6(cx->code6))
            return;
    }
    // Asked again after the loop, so an interrupt that arrives together with ENDSEC is also
    // reported. The items read up to then stay in the list.
    if (interrupted())
        std::memcpy(cx->code6, "ZZSTOP", 6);
}
