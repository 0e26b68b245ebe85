// The face mesh with its 3D vertex arrays, built on demand. It sits above
// both the face-mesh pass and the vertex-array builder, which know nothing
// of each other.

#include "kernel/fold3d/face_mesh_thick.h"

#include "kernel/core/item.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_vertices.h"
#include "kernel/fold3d/fold_compute_pass.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/geom/extent.h"

zfacevertices* face_mesh_build_thick(zdoc_tag* doc, zfolddesign* design, zface* face)
{
    if (!face)
        return nullptr;
    if (!face->mesh && face->outline) {
        zitem* outline = itemlist_copy(face->outline);
        fold_compute_pass(doc, design, face, &outline);
        if (face->mesh) {
            itemlist_free(&face->mesh->outline);
            face->mesh->outline = outline;
            itemlist_extent(outline, &face->mesh->outline_box);
        } else {
            itemlist_free(&outline);
        }
    }
    if (!face->mesh)
        return nullptr;
    const float R = folddesign_thickness_shown(doc, design) ? design->caliper / 2 : 0.0f;
    zfacevertices* v = face->vertices;
    if (v && v->mesh == face->mesh && v->thickness == R && v->positions)
        return v;
    if (!v)
        v = face->vertices = facevertices_new();
    if (!v)
        return nullptr;
    face_vertices_build(doc, design, face, v);
    return v;
}
