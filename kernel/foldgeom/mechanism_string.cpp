// The string solid of a two-arm glue mechanism. Its mesh is 53 rings of 12
// vertices swept along the loop (one ring at the foot of each leg, 51 along
// the half circle) joined by 624 quads; the solid belongs to the fold model's
// chain of solids and is shown through a folded design of its own.

#include "kernel/foldgeom/mechanism_string.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/fold_objects.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/glue_attach.h"
#include "kernel/fold3d/glue_joints.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/fold/curved_records.h"
#include "kernel/foldgeom/dimples.h"
#include "kernel/foldgeom/fold_face_routines.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"

namespace {

constexpr uint32_t string_rgb = 0xC8C8C8;
constexpr int16_t solid_type_string = 1;

zgeomline_tag straight(zcoord_tag a, zcoord_tag b)
{
    zgeomline_tag s{};
    s.start = a;
    s.end = b;
    s.radius = -1.0f;
    s.length = std::hypot(b.x - a.x, b.y - a.y);
    return s;
}

// "<document name without extension>_String", cut to the room of the name.
void string_name(const zfolddesign* design, char* out, size_t room)
{
    char base[sizeof design->source_name];
    std::memcpy(base, design->source_name, sizeof base);
    // The whole field is copied whatever it holds, so the terminator is forced to keep the string
    // searches inside the buffer.
    base[sizeof base - 1] = '\0';
    char* dot = std::strrchr(base, '.');
    char* sep = std::strrchr(base, '/');
    char* bsl = std::strrchr(base, '\\');
    // The dot starts an extension only after the last separator: "carton.kvd" becomes "carton",
    // while the dot in "v1.2/carton" is left alone.
    if (dot && (!sep || dot > sep) && (!bsl || dot > bsl)) *dot = '\0';
    const char suffix[] = "_String";
    size_t n = std::strlen(base);
    // The suffix size includes its terminator, 8 bytes in all, so a room of 32 leaves 24
    // characters for the name. The room must be at least 8, because the subtraction is unsigned.
    if (n > room - sizeof suffix) n = room - sizeof suffix;
    std::memcpy(out, base, n);
    std::memcpy(out + n, suffix, sizeof suffix);
}

// Fills the mesh arrays: the rings along the loop of the arm's glue measures.
bool string_mesh_fill(zsolidmesh* mesh, const zmechanismarm& arm)
{
    // The legs stand at x = w and x = -w, hgt is the height of the loop's centre line at its top,
    // and r is the tube's radius, half the glue span.
    const float w = arm.glue_mid, hgt = arm.glue_edge, r = 0.5f * arm.glue_half_span;
    float* v = static_cast<float*>(std::malloc(sizeof(float) * 3 * string_vertices));
    float* n = static_cast<float*>(std::malloc(sizeof(float) * 3 * string_vertices));
    int32_t* q = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 4 * string_quads));
    // The index has one entry more than there are quads, so the entries i and i + 1 bracket the
    // corners of quad i, the last one included.
    int32_t* ix = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (string_quads + 1)));
    // Freeing a null pointer does nothing, so one branch covers each mix of failed allocations,
    // and the mesh is left untouched.
    if (!v || !n || !q || !ix) {
        std::free(v);
        std::free(n);
        std::free(q);
        std::free(ix);
        return false;
    }
    float pts[3 * string_sides], dirs[3 * string_sides];
    // The unit directions of the circle serve as the normals, and the points are the same
    // directions scaled by r.
    for (int k = 0; k < string_sides; k++) {
        const double t = 2.0 * geom_pi_d * k / string_sides;
        dirs[3 * k] = static_cast<float>(std::cos(t));
        dirs[3 * k + 1] = static_cast<float>(std::sin(t));
        dirs[3 * k + 2] = 0.0f;
        pts[3 * k] = r * dirs[3 * k];
        pts[3 * k + 1] = r * dirs[3 * k + 1];
        pts[3 * k + 2] = 0.0f;
    }
    // The legs stop at hgt - w so that the half circle brings the centre line up to hgt. With w =
    // 3, hgt = 20 and r = 2 they end at y = 17, and the tube's outer surface reaches 22.
    const zgeomline_tag leg1 = straight({w, 0}, {w, hgt - w});
    const zgeomline_tag leg2 = straight({-w, hgt - w}, {-w, 0});
    zgeomline_tag arc{};
    arc.start = {w, hgt - w};
    arc.end = {-w, hgt - w};
    arc.centre = {0, hgt - w};
    arc.radius = w;
    arc.sweep = geom_pi;
    arc.length = geom_pi * w;
    const int stride = 3 * string_sides;
    // The first leg gets a ring only at its foot. Its upper end is the arc's first ring, and a
    // second one there would make quads of no area.
    section_sweep_place(pts, dirs, string_sides, &leg1, 0.0f, v, n);
    // Both ends of the arc are included, which gives rings 1 to 51; i = 25 is ring 26 at the top
    // of the loop.
    for (int i = 0; i <= string_arc_steps; i++)
        section_sweep_place(pts, dirs, string_sides, &arc, i * arc.length / string_arc_steps, v + stride * (i + 1),
                            n + stride * (i + 1));
    section_sweep_place(pts, dirs, string_sides, &leg2, leg2.length, v + stride * (string_rings - 1),
                        n + stride * (string_rings - 1));
    int32_t* p = q;
    // Each ring is joined to the next, and k1 wraps from 11 to 0 to close the tube around. The
    // first quad is 1, 0, 12, 13. The two feet stay open, as no quads cover the end rings.
    for (int ring = 0; ring < string_rings - 1; ring++) {
        const int32_t a = string_sides * ring;
        for (int k = 0; k < string_sides; k++) {
            const int32_t k1 = (k + 1) % string_sides;
            *p++ = a + k1;
            *p++ = a + k;
            *p++ = a + k + string_sides;
            *p++ = a + k1 + string_sides;
        }
    }
    for (int i = 0; i <= string_quads; i++) ix[i] = 4 * i;
    // The mesh takes over the four arrays. Pointers it held before are overwritten without being
    // freed, so it has to come in empty.
    mesh->nvertices = string_vertices;
    mesh->nquads = string_quads;
    mesh->vertices = v;
    mesh->normals = n;
    mesh->quads = q;
    mesh->index = ix;
    return true;
}

}  // namespace

void section_sweep_place(const float* points, const float* vectors, int count, const zgeomline_tag* seg,
                         float distance, float* out_points, float* out_vectors)
{
    zcoord_tag p{}, d{};
    seg_point_at(seg, distance, &p);
    seg_dir_at(seg, &p, &d);
    ztransform3d m{};
    // X points to the right of the direction of travel, which is the outer side of the loop on
    // both legs and on the arc, so vertex k follows one line along the tube without twisting. On a
    // leg going up, d = (0, 1) gives X = (1, 0, 0), and the point (2, 0, 0) placed at (3, 0) lands
    // on (5, 0, 0).
    m.X = {d.y, -d.x, 0};
    m.Y = {0, 0, 1};
    m.Z = {d.x, d.y, 0};
    m.T = {p.x, p.y, 0};
    for (int i = 0; i < count; i++) {
        const zcoord3 in{points[3 * i], points[3 * i + 1], points[3 * i + 2]};
        zcoord3 out{};
        matrix3x4_apply_point(&in, &m, &out);
        out_points[3 * i] = out.x;
        out_points[3 * i + 1] = out.y;
        out_points[3 * i + 2] = out.z;
        const zcoord3 vin{vectors[3 * i], vectors[3 * i + 1], vectors[3 * i + 2]};
        matrix3x4_apply_vector(&vin, &m, &out);
        out_vectors[3 * i] = out.x;
        out_vectors[3 * i + 1] = out.y;
        out_vectors[3 * i + 2] = out.z;
    }
}

void string_design_place(zfolddesign* design, zface* face, zmechanism* mechanism, int refine, int arm)
{
    if (!design || !face || !mechanism || (arm != 1 && arm != 2)) return;
    zmechanismarm& s = mechanism->arms[arm - 1];
    if (!s.string_design) return;
    const float w = s.glue_mid, x = s.glue_x, y = s.glue_y;
    const zitemtree* section = face->tree ? face->tree : face->node;
    const float top = section ? section->extent.ymax : y;
    dimples_scatter(design, face);
    zcoord3 a{}, b{}, a2{}, b2{}, na{}, nb{}, n2{};
    design_point_to_world(design, face, x - w, top, &a, &na);
    design_point_to_world(design, face, x + w, top, &b, &nb);
    // Of the normals fetched here only the one at A is used further on; the two lower points share
    // n2 as a throwaway.
    design_point_to_world(design, face, x - w, y, &a2, &n2);
    design_point_to_world(design, face, x + w, y, &b2, &n2);
    // Refined, the string hangs along the normal of the bent panel at A (the
    // only normal the frame uses), turned to the mapping's side; without an
    // active kind-1 mechanism the mapping's normal stays.
    if (refine) {
        const zcoord_tag pa{x - w, top};
        zcoord3 bent{};
        if (face_normal_bent(design, face, &pa, &na, &bent)) na = bent;
    }
    ztransform3d f{};
    vec3_unit_between(&a, &b, &f.X);
    zcoord3 ya{}, yb{};
    vec3_unit_between(&a2, &a, &ya);
    vec3_unit_between(&b2, &b, &yb);
    // The left and right edges can point different ways on a bent panel, so the sum of their unit
    // vectors, normalised, gives the direction halfway between them.
    f.Y = {ya.x + yb.x, ya.y + yb.y, ya.z + yb.z};
    vec3_normalize(&f.Y);
    vec3_cross_unit(&f.X, &f.Y, &f.Z);
    // Y runs from the glue height up to the top, so down is negative: top 30 and glue_y 5 give
    // -25, which leads from the middle of the top points back to the glue height. A glue span of 4
    // then shifts the origin by 2 against the normal.
    const float down = y - top, half = 0.5f * s.glue_half_span;
    f.T = {0.5f * (a.x + b.x) + down * f.Y.x - half * na.x, 0.5f * (a.y + b.y) + down * f.Y.y - half * na.y,
           0.5f * (a.z + b.z) + down * f.Y.z - half * na.z};
    matrix3x4_multiply(&f, &face->frame, &s.string_design->frame);
}

zfolddesign* mechanism_string_build(zdoc_tag* doc, zfolddesign* design, zmechanism* mechanism, int arm)
{
    if (!design || !mechanism || (arm != 1 && arm != 2)) return nullptr;
    zmechanismarm& s = mechanism->arms[arm - 1];
    zgluearea* g = s.glue_area;
    if (!g) return nullptr;
    auto folds_on_panel = [&]() { return g->face && g->face->curved ? g->face->curved->nslots : 0; };
    zfolddesign* d = g->partner_design;
    if (!d) {
        // This test comes before the search for a neighbour, so a panel of fewer than two folds
        // returns with nothing created or attached.
        if (folds_on_panel() < 2) return nullptr;
        if (glue_area_attach_nearest(doc, true, g) == 1) d = g->partner_design;
    }
    const bool fresh = d == nullptr;
    // A new solid and a new design are both hung on the fold model, so its presence is checked
    // before either is made.
    if (fresh && (!doc || !doc->fold)) return nullptr;
    zsolid* solid = nullptr;
    if (d) {
        s.string_design = d;
        solid = d->solids;
    } else if (arm == 1) {
        solid = solid_new();
        solid->type = solid_type_string;
        string_name(design, solid->name, sizeof solid->name);
        solid->meshes = solidmesh_new();
        // Walking the links rather than the solids lets the same store append to an empty chain
        // and to a filled one.
        zsolid** at = &doc->fold->objects;
        while (*at) at = &(*at)->next;
        *at = solid;
    } else {
        // Arm 2 shows arm 1's solid, so arm 1 has to be built first; otherwise the new design is
        // left with no solid.
        solid = mechanism->arms[0].string_design ? mechanism->arms[0].string_design->solids : nullptr;
    }
    zfolddesign* result = d;
    if (fresh) {
        result = folddesign_new();
        foldmodel_design_append(doc, result);
        foldmodel_count_designs(doc);
        result->solids = solid;
        matrix3x4_identity(&result->frame);
        material_colour_set(string_rgb, &result->outside_colour);
        material_colour_set(string_rgb, &result->inside_colour);
        // Only arm 1 sweeps a mesh, so the shared loop has arm 1's glue measures. The bounds come
        // last because they depend on the vertices just filled in.
        if (arm == 1 && solid && solid->meshes) {
            material_colour_set(string_rgb, &solid->meshes->colour);
            string_mesh_fill(solid->meshes, s);
            solid_bounds(solid);
        }
    }
    // This has to be set before placing, as string_design_place returns at once without a string
    // design and writes its frame into it.
    s.string_design = result;
    if (!g->attached) {
        g->partner_design = result;
        if (folds_on_panel() > 1) {
            // The frame is set before the area is attached, so the attachment finds the string
            // design already standing on its panel.
            string_design_place(design, g->face, mechanism, 0, arm);
            glue_area_attach(doc, g, 1, 2);
        }
    }
    // Set once more after attaching, so the arm ends with the returned design whatever the
    // attachment did to the field.
    s.string_design = result;
    return result;
}

void mechanism_strings_place(zfolddesign* design, int refine)
{
    if (!design) return;
    zmechanism* m = mechanism_find_active_kind1(design);
    if (!m) return;
    for (int arm = 1; arm <= 2; arm++) {
        zmechanismarm& s = m->arms[arm - 1];
        // The arms are independent: one without a string is skipped and the other is still placed.
        if (!s.string_design) continue;
        string_design_place(design, arm == 1 ? m->face1 : m->face2, m, refine, arm);
        // The glue area is placed against the string design, so it has to follow the call that
        // renews that design's frame.
        if (s.glue_area) glue_attach_place(design, s.string_design, s.glue_area);
    }
}

void mechanism_strings_place_if_placed(zfolddesign* design)
{
    if (design && design->mechanisms && design->state_flag) mechanism_strings_place(design, 1);
}
