// DXF entities: the entity loop of the ENTITIES section and of blocks, and
// the readers and converters of the geometric entities (lines, arcs,
// circles, ellipses, splines, polylines, solids, traces, faces, leaders and
// viewports) that turn one entity into a chain of kernel items.

#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/core/file_numbers.h"
#include "kernel/core/geom_types.h"
#include "kernel/readers/dxf_tables.h"

struct zitem;
struct iostat;
struct zdxfblock;

struct zdxfline {
    zdxfentity h;
    float p1[3];
    float p2[3];
};

struct zdxfarc {
    zdxfentity h;
    float centre[3];
    float radius;
    float start;   // degrees
    float end;
};

struct zdxfellipse {
    zdxfentity h;
    float centre[3];
    float major[3];
    float ratio;
    float start;   // parameters, radians
    float end;
};

// Counts beyond this make a SPLINE invalid.
constexpr int DXF_SPLINE_MAX = 65536;

struct zdxfspline {
    zdxfentity h;
    int32_t flags;
    int32_t degree;
    int32_t nknots;
    int32_t nctrl;
    int32_t counts_seen;   // bits 1, 2, 4 for 71, 72, 73
    bool refused;          // a value before the counts, or a count out of range
    std::vector<float> knots;
    std::vector<float> x, y, z, w;
};

struct zdxfvertex {
    float x;
    float y;
    float bulge;
};

struct zdxflwpolyline {
    zdxfentity h;
    int32_t count;
    int32_t flags;
    float width;
    int32_t nx;
    int32_t ny;
    std::vector<zdxfvertex> v;
};

struct zdxfpolyline {
    zdxfentity h;
    int32_t follow;
    float elevation[3];
    float widths[2];
    int32_t flags;
    int32_t mesh[2];
    int32_t smooth[2];
    int32_t smooth_type;
};

struct zdxfvertexrec {
    zdxfentity h;
    float p[3];
    float widths[2];
    float bulge;
    float tangent;
    int32_t flags;
};

struct zdxfsolid {
    zdxfentity h;
    float p[4][3];
    bool fourth;           // 13 was read
    int32_t edges;
};

constexpr int DXF_LEADER_MAX = 50;

struct zdxfleader {
    zdxfentity h;
    char style[DXF_NAME_BUF];
    int32_t nx, ny, nz;
    float vx[DXF_LEADER_MAX];
    float vy[DXF_LEADER_MAX];
    float height;
};

struct zdxfviewport {
    zdxfentity h;
    float centre[3];
    float width;
    float height;
    int32_t status;
    int32_t id;
    float target[3];
    float direction[3];
    float view_height;
    float view_centre[2];
};

// What the entity loop needs besides the channel.
struct zdxfcontext {
    zitem** fonts;
    char* code6;
    zdxftables* tables;
    zdxfblock** blocks;        // the blocks an INSERT names
    zitem** attrs;
    zdxfheader* header;
    int32_t tuning;            // tuning flag of the dimensions (0 in blocks)
    int32_t reading;           // 1 in the second reading of the BLOCKS section
    bool in_block;
    bool insert_failed;        // an INSERT gave nothing (blocks only)
    bool count_skips;          // entities passed over are counted (their first reading)
};

// Reads the pairs of one entity up to the next pair of code 0, whose value
// goes to name; store gets every pair and returns true for a required code.
// The number of required codes read; "ERROR!" and an empty name at the end of
// the input; *bad when a real was not finite.
template <class Store>
int dxf_entity_pairs(iostat* channel, zdxfentity* header, char* name, char* code6, bool* bad, Store store)
{
    zdxfpair p;
    int count = 0;
    for (;;) {
        int r = dxf_pair_read(channel, &p);
        if (r < 0) {
            std::memcpy(code6, "ERROR!", 6);
            name[0] = '\0';
            return count;
        }
        if (r == 0) {
            dxf_text_copy(name, p.text, DXF_LINE_BUF);
            return count;
        }
        if (p.bad != 0 && !*bad) {
            *bad = true;
            file_values_refused_note();   // the entity is passed over: counted once
        }
        dxf_entity_common(header, &p);
        if (store(p))
            ++count;
    }
}

// Runs the attribute mapping of a completely read entity and tells whether
// it is to be converted (complete, message code blank, not hidden).
bool dxf_entity_accept(zdxfentity* header, bool complete, const zdxfcontext* cx);

void dxf_entities_read(iostat* channel, zitem** main, zdxfcontext* cx);
// Reads one entity whose name is in name and gives its items (null for none);
// name then holds the next entity's name.
zitem* dxf_entity_dispatch(iostat* channel, char* name, zdxfcontext* cx);

void dxf_line_read(iostat* ch, zdxfline* rec, char* name, bool* valid, const zdxfcontext* cx);
void dxf_arc_read(iostat* ch, zdxfarc* rec, char* name, bool* valid, const zdxfcontext* cx);
void dxf_circle_read(iostat* ch, zdxfarc* rec, char* name, bool* valid, const zdxfcontext* cx);
void dxf_ellipse_read(iostat* ch, zdxfellipse* rec, char* name, bool* valid, const zdxfcontext* cx);
void dxf_spline_read(iostat* ch, zdxfspline* rec, char* name, bool* valid, const zdxfcontext* cx);
void dxf_lwpolyline_read(iostat* ch, zdxflwpolyline* rec, char* name, bool* valid, const zdxfcontext* cx);
void dxf_polyline_read(iostat* ch, zdxfpolyline* rec, char* name, bool* valid, const zdxfcontext* cx);
void dxf_vertex_read(iostat* ch, zdxfvertexrec* rec, char* name, bool* valid, char* code6);
void dxf_solid_read(iostat* ch, zdxfsolid* rec, char* name, bool* valid, const zdxfcontext* cx);
void dxf_trace_read(iostat* ch, zdxfsolid* rec, char* name, bool* valid, const zdxfcontext* cx);
void dxf_3dface_read(iostat* ch, zdxfsolid* rec, char* name, bool* valid, const zdxfcontext* cx);
void dxf_leader_read(iostat* ch, zdxfleader* rec, char* name, bool* valid, const zdxfcontext* cx);
void dxf_viewport_read(iostat* ch, zdxfviewport* rec, char* name, bool* valid, char* code6);

void dxf_line_to_item(const zdxfline* rec, zitem** out);
void dxf_arc_to_item(const zdxfarc* rec, zitem** out);
void dxf_circle_to_item(const zdxfarc* rec, zitem** out);
void dxf_ellipse_to_items(const zdxfellipse* rec, zitem** out);
void dxf_spline_to_beziers(const zdxfspline* rec, zitem** out);
void dxf_lwpolyline_to_items(zdxflwpolyline* rec, zitem** out);
// Reads the VERTEX entities that follow (name holds the first one's name)
// and leaves the name after them.
void dxf_polyline_to_items(iostat* ch, const zdxfpolyline* rec, char* name, zitem** out, char* code6);
void dxf_solid_to_items(const zdxfsolid* rec, zitem** out);
void dxf_trace_to_items(const zdxfsolid* rec, zitem** out);
void dxf_3dface_to_items(const zdxfsolid* rec, zitem** out);
void dxf_leader_to_items(const zdxfleader* rec, zdxftables* tables, zitem** out, char* code6);
void dxf_viewport_apply(const zdxfviewport* rec);

// A line (bulge 0 or a chord of 0) or the arc of the bulge from start to end.
zitem* dxf_segment_new(zitem** out, zcoord_tag start, zcoord_tag end, float bulge, int16_t ruletype,
                       int16_t stroke);
zitem* dxf_segment_cur(zitem** out, zcoord_tag start, zcoord_tag end, float bulge);
// A section item named name (blank-padded) of the class, linked to its closing null item.
zitem* dxf_section_open(zitem** out, const char* name, int16_t sclass);
// The plane transform of the arbitrary axis algorithm for an extrusion direction.
void dxf_arbitrary_axis(const float* direction, ztransform_tag* out);
void dxf_extrusion_get(const zdxfentity* header, float* direction);
// Maps a chain by the plane transform of the entity's extrusion (z not 1).
void dxf_extrusion_apply(const zdxfentity* header, zitem** chain);
