// CFoldClass: the fold facade. Every kernel routine it calls gets the design
// or the 3D workspace explicitly, inside a kernel call frame on the 3D
// workspace; flat points cross the interface mirrored in x.

#include "KVDLib/fold_class.h"
#include "kernel/core/text_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

#include "KVDLib/cad_doc.h"
#include "api/facade.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/draw/item_explode.h"
#include "kernel/fold/curved_records.h"
#include "kernel/core/zstate.h"
#include "kernel/fold3d/base_face_change.h"
#include "kernel/fold3d/base_faces.h"
#include "kernel/fold3d/crease_profile.h"
#include "kernel/fold3d/bent_faces.h"
#include "kernel/fold3d/face_mapping.h"
#include "kernel/fold3d/face_mesh.h"
#include "kernel/fold3d/face_triangulate.h"
#include "kernel/fold3d/face_mesh_thick.h"
#include "kernel/fold3d/face_vertices.h"
#include "kernel/geom/chain_join.h"
#include "kernel/contour/loop.h"
#include "kernel/contour/loop_nest.h"
#include "kernel/fold3d/fold_compute_pass.h"
#include "kernel/geom/extent.h"
#include "kernel/fold3d/fold_end_split.h"
#include "kernel/fold3d/fold_placing.h"
#include "kernel/fold3d/fold_points.h"
#include "kernel/fold3d/fold_records.h"
#include "kernel/fold3d/fold_setup.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/transform3d.h"
#include "kernel/foldgeom/fold_all.h"
#include "kernel/foldgeom/mesh_side_walls.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/chain_query.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/fold3d/board_flutes.h"
#include "kernel/foldgeom/corrugation_edge.h"
#include "kernel/foldgeom/edge_meshes.h"
#include "kernel/ruletypes/colour_convert.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"

namespace KVDLib {

namespace {

constexpr float DEG = 0.01745329f;          // radians per degree
constexpr float DEFAULT_FIXGAP = 1.5625f;
constexpr float DEFAULT_EXTCR = 8.0f;
constexpr float POINT_TOL = 0.005f;
// A face's bend parameters: two bend positions, then the angles of its three
// segments; the first segment's angle is the face's bend angle.
constexpr int BEND_PARAM_COUNT = 5;
constexpr int BEND_ANGLE_SLOT = 2;
constexpr float HANDLE_MIDDLE = 0.02f;
constexpr float CALIPER_MIN = 0.1f;
constexpr float MARKER_RADIUS_TOL = 0.01f;

// Shared by every object: the gap mode and the gap of the conversion.
int g_gapMode = 1;
float g_gap = 3.175f;

const char* const setting_names[KVD_FOLD_SETTINGS] = {
    "FOLDA.BCOLOR", "FOLDA.EXTCR", "FOLDA.FIXGAP", "FOLDA.FOVIEW", "FOLDA.GRAPH",  "FOLDA.LANGLE",
    "FOLDA.LELEV",  "FOLDA.L1COL", "FOLDA.L2ANG",  "FOLDA.L2COL",  "FOLDA.L2ELE",  "FOLDA.L3ANG",
    "FOLDA.L3COL",  "FOLDA.L3ELE", "FOLDA.NLIGHT", "FOLDA.PDIST",  "FOLDA.PERSP",  "FOLDA.ROLL",
    "FOLDA.THICK",  "FOLDA.VANGLE", "FOLDA.VELEV"};

bool real_of(zdoc_tag* doc, const char* name, float* v)
{
    return facade_var_get_real(doc, name, v) != 0;
}

void mirror_list(zitem* list)
{
    ztransform_tag m = xform_identity;
    m.a = -1.0f;
    itemlist_transform(&m, list);
}

bool side_negative(zdoc_tag* doc)
{
    float side = 0;
    return real_of(doc, "SIDE", &side) && side < 0;
}

bool same_point(const zcoord_tag& a, float x, float y)
{
    return std::fabs(a.x - x) <= POINT_TOL && std::fabs(a.y - y) <= POINT_TOL;
}

int position_in(const zfolddesign* chain, const zfolddesign* d)
{
    int k = 0;
    for (const zfolddesign* e = chain; e; e = e->next) {
        k++;
        if (e == d)
            return k;
    }
    return 0;
}

// "n1 n2 ..." of the plain folds (bend-mesh kind 0, counted over all
// folds) that touch the face.
void fold_list_of_face(const zfolddesign* d, const zface* face, char* out)
{
    std::string text;
    int k = 0;
    for (const zfold* f = d ? d->folds : nullptr; f; f = f->next) {
        k++;
        if (face && f->fold_kind == 0 && (f->face1 == face || f->face2 == face)) {
            if (!text.empty())
                text += ' ';
            text += std::to_string(k);
        }
    }
    std::snprintf(out, KVD_FOLD_LIST_LEN, "%s", text.c_str());
}

// Two problem markers are the same when their radii and centres agree.
bool same_marker(const zitem* a, const zitem* b)
{
    if (a->kind != TLINE || b->kind != TLINE)
        return false;
    const zgeomline_tag& p = item_as_line(const_cast<zitem*>(a))->seg;
    const zgeomline_tag& q = item_as_line(const_cast<zitem*>(b))->seg;
    return std::fabs(p.radius - q.radius) < MARKER_RADIUS_TOL && std::fabs(p.centre.x - q.centre.x) <= POINT_TOL &&
           std::fabs(p.centre.y - q.centre.y) <= POINT_TOL;
}

// The leftover markers of the preparation lose those a list already reports.
void leftover_markers_drop(const zitem* list)
{
    for (const zitem* e = list; e; e = e->link)
        for (zitem* it = fold_globals.error_markers; it;) {
            zitem* next = it->link;
            if (same_marker(it, e)) {
                itemlist_unlink(it, &fold_globals.error_markers);
                item_free(&it);
            }
            it = next;
        }
}

// Section classes that make a top-level section a layer of the walk.
bool walk_layer_class(int c)
{
    return (c >= 0 && c <= 5) || c == 7 || c == 10 || c == 14 || c == 15 || (c >= 22 && c <= 25);
}

constexpr int16_t WALK_LAYER_START = 1;
constexpr int16_t WALK_LAYER_END = 2;
constexpr int16_t WALK_GROUP_START = 3;
constexpr int16_t WALK_GROUP_END = 4;

// A walk marker: a section item with the section's name and class and the
// walk code in its line number; null when no item can be had.
zitem* walk_marker(const zsectitem* section, int16_t code)
{
    zitem* m = nullptr;
    if (item_new(&m, TSECTION) == nullptr)
        return nullptr;
    zsectitem* s = item_as_section(m);
    std::memcpy(s->name, section->name, SECTION_NAME_LEN);
    s->sclass = section->sclass;
    s->line = code;
    return m;
}

bool name_blank(const zsectitem* section)
{
    for (int i = 0; i < SECTION_NAME_LEN; ++i)
        if (section->name[i] != ' ' && section->name[i] != '\0')
            return false;
    return true;
}

struct zwalkout {
    zdoc_tag* doc;
    zitem* head;
    zitem* tail;
};

void walk_item(zwalkout* w, const zitem* it)
{
    if (it->kind == TLINE || it->kind == TBEZIER || it->kind == TPLOTTEXT) {
        zitem* c = item_copy(it);
        c->link = nullptr;
        itemlist_append_tail(c, &w->head, &w->tail);
        return;
    }
    if (it->kind < TARROW || it->kind > TDIAMETER)
        return;
    zitem* copy = item_copy(it);
    copy->link = nullptr;
    zitem* pieces = nullptr;
    const bool clear = msgcode_ok();
    item_explode(w->doc, false, copy, &pieces);
    if (clear)
        msgcode_clear();
    while (pieces) {
        zitem* p = pieces;
        pieces = p->link;
        p->link = nullptr;
        if (p->kind == TLINE || p->kind == TBEZIER || p->kind == TPLOTTEXT)
            itemlist_append_tail(p, &w->head, &w->tail);
        else
            item_free(&p);
    }
}

// Every layer of the design with its groups, lines, beziers and texts in
// the order of a scan from the root that reports section starts and ends;
// placed designs are walked through their placements like any section. A
// top-level section is a layer when its class allows, else left out; a
// deeper one of class 950 to 1000 is a group; other sections are walked
// through. Arcs become beziers, dimensions and arrows their plain pieces,
// other items are left out. Runs under the kernel lock; sets no message code.
zitem* design_walk_items(zdoc_tag* doc)
{
    zwalkout w{doc, nullptr, nullptr};
    if (!doc || !doc->root)
        return nullptr;
    const bool clear = msgcode_ok();
    zitemref ref{};
    itemref_init(doc, doc->root, &ref);
    zseldata accept{};
    filter_init(&accept);
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, POINT_TOL, &accept, 1, xform_identity, 1, &scan);
    // One entry per open section below the root: the marker its end reports,
    // or null. The root's own entry is not counted as a level.
    std::vector<zitem*> open;
    bool root_open = false;
    zitem* it = nullptr;
    while (scan && scan_next(&scan, &it)) {
        if (!it)
            continue;
        if (it->kind == TSECTION) {
            const zsectitem* sec = item_as_section(it);
            if (!root_open && open.empty() && name_blank(sec)) {
                root_open = true;
                item_free(&it);
                continue;
            }
            const size_t depth = open.size() + 1;
            const int cls = sec->sclass;
            int16_t start = 0, end = 0;
            if (depth == 1) {
                if (!walk_layer_class(cls)) {
                    scan_skip_section(scan);
                    open.push_back(nullptr);
                    item_free(&it);
                    continue;
                }
                start = WALK_LAYER_START;
                end = WALK_LAYER_END;
            } else if (cls > 949 && cls < 1001) {
                start = WALK_GROUP_START;
                end = WALK_GROUP_END;
            }
            if (start)
                itemlist_append_tail(walk_marker(sec, start), &w.head, &w.tail);
            open.push_back(end ? walk_marker(sec, end) : nullptr);
        } else if (it->kind == TNULL) {
            if (!open.empty()) {
                if (open.back())
                    itemlist_append_tail(open.back(), &w.head, &w.tail);
                open.pop_back();
            } else {
                root_open = false;
            }
        } else {
            walk_item(&w, it);
        }
        item_free(&it);
    }
    if (scan)
        scan_end(&scan);
    for (zitem* m : open)
        if (m)
            item_free(&m);
    filter_reset(&accept);
    if (clear)
        msgcode_clear();
    itemlist_arcs_to_beziers(&w.head);
    return w.head;
}

// The text of a text item, cut to KVD_TEXT_MAX characters.
void text_of(const zplottext* t, char* out)
{
    std::vector<char> buf(static_cast<size_t>(textblk_max) + 1);
    int32_t len = 0;
    textblk_get_len(t->text, buf.data(), &len);
    len = std::max<int32_t>(0, std::min<int32_t>(len, KVD_TEXT_MAX));
    std::memcpy(out, buf.data(), static_cast<size_t>(len));
    out[len] = '\0';
}

// The text's reference point: 0.31 x size along and 0.35 x size across.
zcoord_tag text_reference(const zplottext* t)
{
    const double c = std::cos(t->angle), s = std::sin(t->angle);
    return zcoord_tag{static_cast<float>(t->pos.x + 0.31 * t->size * c - 0.35 * t->size * s),
                      static_cast<float>(t->pos.y + 0.31 * t->size * s + 0.35 * t->size * c)};
}

// A face bent as a whole: its curved surface is one strip rolled by its folds.
bool face_is_bent(const zface* face)
{
    return face->curved && face->curved->simple;
}

}  // namespace

CFoldClass::CFoldClass(CCadDesDoc* doc)
    : m_designDoc(doc ? doc->GetZDoc() : nullptr), m_foldDoc(nullptr), m_curDesign(nullptr), m_baseFaceKnown(0),
      m_viewSettings{}, m_items(nullptr), m_lastItem(nullptr), m_errorLines1(nullptr), m_errorLines2(nullptr),
      m_errorLines3(nullptr), m_uses(new int(1))
{
    for (int i = 0; i < KVD_FOLD_SETTINGS; i++) {
        float v = 0;
        m_viewSettings[i] = real_of(m_designDoc, setting_names[i], &v) ? v : 0.0f;
    }
    float v = 0;
    if (!real_of(m_designDoc, "FOLDA.BCOLOR", &v))
        m_viewSettings[0] = -1;
    if (m_viewSettings[7] == 0)
        m_viewSettings[7] = 15132390.0f;
    if (m_viewSettings[9] == 0) {
        m_viewSettings[8] = 210;
        m_viewSettings[10] = 30;
        m_viewSettings[9] = 11184810.0f;
    }
    if (m_viewSettings[12] == 0) {
        m_viewSettings[11] = 30;
        m_viewSettings[13] = -70;
        m_viewSettings[12] = 9211020.0f;
    }
    if (static_cast<int>(m_viewSettings[14]) == 0)
        m_viewSettings[14] = 3;
    if (!real_of(m_designDoc, "FOLDA.THICK", &v))
        m_viewSettings[18] = -1;
}

// A copy shares the 3D workspace and its folded designs (freed with the last
// object that shares them) but holds copies of the item lists: each object
// consumes, replaces and frees its own lists. Shared lists could not be kept
// sound, as one object's walk frees items the other still holds.
CFoldClass::CFoldClass(const CFoldClass& other)
    : m_designDoc(other.m_designDoc), m_foldDoc(other.m_foldDoc), m_curDesign(other.m_curDesign),
      m_baseFaceKnown(other.m_baseFaceKnown), m_viewSettings{}, m_items(nullptr), m_lastItem(nullptr),
      m_errorLines1(nullptr), m_errorLines2(nullptr), m_errorLines3(nullptr), m_uses(other.m_uses)
{
    std::memcpy(m_viewSettings, other.m_viewSettings, sizeof m_viewSettings);
    ++*m_uses;
    copyLists(other);
}

CFoldClass& CFoldClass::operator=(const CFoldClass& other)
{
    if (this == &other)
        return *this;
    if (m_uses != other.m_uses) {
        release();
        m_uses = other.m_uses;
        ++*m_uses;
    } else {
        freeLists();
    }
    m_designDoc = other.m_designDoc;
    m_foldDoc = other.m_foldDoc;
    m_curDesign = other.m_curDesign;
    m_baseFaceKnown = other.m_baseFaceKnown;
    std::memcpy(m_viewSettings, other.m_viewSettings, sizeof m_viewSettings);
    copyLists(other);
    return *this;
}

// Copies of the other object's item lists; the item it handed out last is
// the head of the copied list when it was the head of its own.
void CFoldClass::copyLists(const CFoldClass& other)
{
    facade_lock lock;
    m_items = itemlist_copy(other.m_items);
    m_lastItem = other.m_lastItem != nullptr && other.m_lastItem == other.m_items ? m_items : nullptr;
    m_errorLines1 = itemlist_copy(other.m_errorLines1);
    m_errorLines2 = itemlist_copy(other.m_errorLines2);
    m_errorLines3 = itemlist_copy(other.m_errorLines3);
}

void CFoldClass::freeLists()
{
    facade_lock lock;
    itemlist_free(&m_items);
    m_lastItem = nullptr;
    itemlist_free(&m_errorLines1);
    itemlist_free(&m_errorLines2);
    itemlist_free(&m_errorLines3);
}

CFoldClass::~CFoldClass()
{
    release();
}

void CFoldClass::release()
{
    freeLists();
    if (--*m_uses > 0)
        return;
    delete m_uses;
    m_uses = nullptr;
    facade_doc3d_free(m_foldDoc);
    m_foldDoc = nullptr;
    m_curDesign = nullptr;
    m_baseFaceKnown = 0;
}

void CFoldClass::ensureWorkspace()
{
    if (m_foldDoc)
        return;
    float a = 0, b = 0;
    getGapParams(&a, &b);
}

int CFoldClass::getGapParams(float* fixedGap, float* creaseExtension)
{
    if (!m_foldDoc)
        m_foldDoc = facade_doc3d_new();
    float fix = 0, ext = 0;
    const bool has_fix = real_of(m_designDoc, "FOLDA.FIXGAP", &fix);
    const bool has_ext = real_of(m_designDoc, "FOLDA.EXTCR", &ext);
    if (!has_fix)
        fix = DEFAULT_FIXGAP;
    if (!has_ext)
        ext = DEFAULT_EXTCR;
    *fixedGap = fix;
    *creaseExtension = ext;
    facade_lock lock;
    if (m_foldDoc && m_foldDoc->fold) {
        m_foldDoc->fold->fix_gap = fix;
        m_foldDoc->fold->ext_crease = ext;
    }
    return has_fix && has_ext ? 1 : 0;
}

void CFoldClass::setGapParams(int gapMode, float fixedGap, float gap, float creaseExtension)
{
    ensureWorkspace();
    facade_lock lock;
    if (m_foldDoc && m_foldDoc->fold) {
        m_foldDoc->fold->fix_gap = fixedGap;
        m_foldDoc->fold->ext_crease = creaseExtension;
    }
    m_viewSettings[2] = fixedGap;
    m_viewSettings[1] = creaseExtension;
    g_gapMode = gapMode;
    g_gap = gap;
}

// The design folded anew into the 3D workspace. The set-up reads every
// fold's angle from the design's variables but leaves each face in its flat
// frame; the faces would stand at those angles only once some later call
// rebuilt the meshes (a board change, the first face's thick triangles), so
// right after a conversion the faces and fold lines handed out in 3D lay
// flat while the folds read their angles. A successful conversion therefore
// places the faces at once, from the base face just resolved, as the mesh
// rebuild of a board change does.
int CFoldClass::ConvertTo3D()
{
    ensureWorkspace();
    if (!m_foldDoc || !m_foldDoc->fold || !m_designDoc)
        return FOLD_SETUP_NO_REGION;
    int32_t status = 0;
    {
        facade_frame frame(m_foldDoc, nullptr);
        itemlist_free(&m_errorLines1);
        itemlist_free(&m_errorLines2);
        itemlist_free(&m_errorLines3);
        zgaprec gap{m_foldDoc->fold->fix_gap, g_gap, m_foldDoc->fold->ext_crease, 0.5f};
        int32_t incomplete = 0;
        m_curDesign = fold_convert_to_3d(m_foldDoc, m_designDoc, 0, true, g_gapMode, false, &gap, &status,
                                         &m_errorLines1, &m_errorLines2, &m_errorLines3, &incomplete);
        for (const zitem* list : {m_errorLines1, m_errorLines2, m_errorLines3})
            leftover_markers_drop(list);
        for (zitem* it = m_errorLines2; it;) {
            zitem* next = it->link;
            if (it->type == 4 && (it->kind == TLINE || it->kind == TBEZIER)) {
                itemlist_unlink(it, &m_errorLines2);
                itemlist_append(&fold_globals.error_markers, it);
            }
            it = next;
        }
        fold_lines_split_at_fold_ends(m_foldDoc, m_designDoc);
        // The conversion replaced every folded design, so the base faces
        // resolved for the old ones name nothing: a repeated conversion
        // resolves them anew (getBaseFace below) instead of keeping the
        // flag of the first one.
        m_baseFaceKnown = 0;
        msgcode_clear();
    }
    if (status == 0) {
        getBaseFace();
        rebuildMeshes();
    }
    return status;
}

int CFoldClass::getNumFoldAngles(char* baseFolds, float* settings)
{
    if (baseFolds)
        fold_list_of_face(m_curDesign, m_curDesign ? m_curDesign->base_face : nullptr, baseFolds);
    if (m_foldDoc && m_foldDoc->fold) {
        m_viewSettings[1] = m_foldDoc->fold->ext_crease;
        m_viewSettings[2] = m_foldDoc->fold->fix_gap;
    }
    if (settings)
        std::memcpy(settings, m_viewSettings, sizeof m_viewSettings);
    return m_curDesign ? m_curDesign->nfolds : 0;
}

int CFoldClass::foldAnglesDefined()
{
    return facade_var_exists(m_designDoc, "FOLDA.NFOLDS") ? 1 : 0;
}

int CFoldClass::animationDefined()
{
    return facade_var_exists(m_designDoc, "ANIM.U1.TIME") ? 1 : 0;
}

void CFoldClass::loadItems(zitem* list)
{
    facade_lock lock;
    itemlist_free(&m_items);
    m_items = list;
    m_lastItem = nullptr;
}

int CFoldClass::getDesignItems()
{
    zitem* list = nullptr;
    if (m_designDoc) {
        facade_lock lock;
        list = design_walk_items(m_designDoc);
        if (!side_negative(m_designDoc))
            mirror_list(list);
    }
    loadItems(list);
    return itemlist_count(m_items);
}

int CFoldClass::getDesignLines()
{
    zitem* list = nullptr;
    {
        facade_lock lock;
        list = fold_globals.design_lines;
        fold_globals.design_lines = nullptr;
        itemlist_beziers_to_arcs(nullptr, &list);
        mirror_list(list);
    }
    loadItems(list);
    return itemlist_count(m_items);
}

int CFoldClass::getErrorLines(int kind)
{
    zitem* list = nullptr;
    {
        facade_lock lock;
        zitem** from = kind == 1   ? &m_errorLines1
                       : kind == 2 ? &m_errorLines2
                       : kind == 3 ? &m_errorLines3
                                   : &fold_globals.error_markers;
        list = *from;
        *from = nullptr;
        if (kind == 1)
            itemlist_arcs_to_beziers(&list);
        if (!side_negative(m_designDoc))
            mirror_list(list);
    }
    loadItems(list);
    return itemlist_count(m_items);
}

int CFoldClass::getFaceOutline(int face)
{
    zitem* list = nullptr;
    {
        facade_lock lock;
        zface* f = getface(face);
        list = f ? itemlist_copy(f->outline) : nullptr;
        mirror_list(list);
        chain_reverse(&list);
    }
    loadItems(list);
    return itemlist_count(m_items);
}

zkvditemtype CFoldClass::getNextItem()
{
    facade_lock lock;
    if (m_items && m_items == m_lastItem) {
        zitem* head = m_items;
        m_items = head->link;
        head->link = nullptr;
        item_free(&head);
    }
    m_lastItem = m_items;
    if (!m_items)
        return KVD_END;
    switch (m_items->kind) {
    case TLINE:
        return KVD_LINE;
    case TBEZIER:
        return KVD_BEZIER;
    case TPLOTTEXT:
        return KVD_TEXT;
    case TSECTION:
        return static_cast<zkvditemtype>(m_items->line);
    default:
        return KVD_END;
    }
}

int CFoldClass::getNextLine(zgeomline_tag* line, int* ruleType)
{
    facade_lock lock;
    if (!m_items)
        return 0;
    // The head is taken even when getNextItem handed it out: a host tells
    // the kind with getNextItem and reads the line with getNextLine.
    zitem* head = m_items;
    if (head == m_lastItem)
        m_lastItem = nullptr;
    if (head->kind == TLINE && line)
        *line = item_as_line(head)->seg;
    if (ruleType)
        *ruleType = head->type;
    m_items = head->link;
    head->link = nullptr;
    item_free(&head);
    return 1;
}

void CFoldClass::getLine(zgeomline_tag* line)
{
    if (m_items && m_items->kind == TLINE && line)
        *line = item_as_line(m_items)->seg;
}

void CFoldClass::getBezier(zbezier* bezier)
{
    if (!m_items || m_items->kind != TBEZIER || !bezier)
        return;
    const zbezier* b = item_as_bezier(m_items);
    bezier->start = b->start;
    bezier->control1 = b->control1;
    bezier->control2 = b->control2;
    bezier->end = b->end;
}

float CFoldClass::getPointage()
{
    if (m_items && (m_items->kind == TLINE || m_items->kind == TBEZIER))
        return static_cast<float>(m_items->pointage);
    return 0;
}

short CFoldClass::getTypeCode()
{
    return m_items ? m_items->type : 0;
}

short CFoldClass::getLayerClass()
{
    return getTypeCode();
}

void CFoldClass::getPlottext(zplottext* text, char* string)
{
    facade_lock lock;
    if (!m_items || m_items->kind != TPLOTTEXT)
        return;
    const zplottext* t = item_as_text(m_items);
    if (string)
        text_of(t, string);
    if (text) {
        *text = *t;
        text->link = nullptr;
        text->text = nullptr;
        text->text2 = nullptr;
        text->text3 = nullptr;
        text->pos = text_reference(t);
    }
}

void CFoldClass::getText(char* string, zcoord_tag* position, float* size, float* angle)
{
    facade_lock lock;
    if (!m_items || m_items->kind != TPLOTTEXT)
        return;
    const zplottext* t = item_as_text(m_items);
    if (string)
        text_of(t, string);
    if (position)
        *position = text_reference(t);
    if (size)
        *size = t->size / 0.254f;
    if (angle)
        *angle = t->angle;
}

void CFoldClass::getLayerName(char* name)
{
    if (!name)
        return;
    name[0] = '\0';
    facade_lock lock;
    if (!m_items || m_items->kind != TSECTION)
        return;
    const zsectitem* s = item_as_section(m_items);
    char own[SECTION_NAME_LEN + 1];
    std::memcpy(own, s->name, SECTION_NAME_LEN);
    own[SECTION_NAME_LEN] = '\0';
    int n = 0;
    if (own[0] != 'O' || std::sscanf(own, "O%d", &n) != 1 || n <= 0)
        return;
    char var[24];
    std::snprintf(var, sizeof var, "O%dN$", n);
    char text[FACADE_TEXT_LEN] = {};
    if (facade_var_get_text(m_designDoc, var, text))
        text_format(name, KVD_NAME_MAX + 1, "%s", text);
}

int CFoldClass::getNumberDesigns()
{
    if (!m_foldDoc || !m_foldDoc->fold)
        return -1;
    facade_lock lock;
    return foldmodel_count_designs(m_foldDoc);
}

int CFoldClass::getDesignNumber()
{
    if (!m_foldDoc || !m_foldDoc->fold)
        return 0;
    return position_in(m_foldDoc->fold->designs, m_curDesign);
}

// The base faces of all designs are resolved together by getBaseFace, so
// turning to another design keeps them (and any base face a host chose).
void CFoldClass::setDesignNumber(int n)
{
    if (!m_foldDoc || !m_foldDoc->fold)
        return;
    int k = 1;
    for (zfolddesign* d = m_foldDoc->fold->designs; d; d = d->next, k++)
        if (k == n || (n <= 1 && k == 1)) {
            m_curDesign = d;
            return;
        }
}

int CFoldClass::getNumberFaces()
{
    return m_curDesign ? m_curDesign->nfaces : 0;
}

int CFoldClass::getNumberFolds()
{
    return m_curDesign ? m_curDesign->nfolds : 0;
}

int CFoldClass::getIsDesignVisible()
{
    return m_curDesign && !m_curDesign->invisible ? 1 : 0;
}

int CFoldClass::getGrain()
{
    return m_curDesign ? m_curDesign->grain : 0;
}

void CFoldClass::getDesignTearAwaySet(int* first, int* second)
{
    if (first)
        *first = m_curDesign ? m_curDesign->tear_set : 0;
    if (second)
        *second = m_curDesign ? m_curDesign->piece_index : 0;
}

void CFoldClass::getBaseTrans(float* transform)
{
    if (!transform)
        return;
    ztransform3d m;
    matrix3x4_identity(&m);
    if (m_curDesign && m_curDesign->base_face)
        m = m_curDesign->base_face->frame;
    const float rows[12] = {m.X.x, m.Y.x, m.Z.x, m.T.x, m.X.y, m.Y.y, m.Z.y, m.T.y, m.X.z, m.Y.z, m.Z.z, m.T.z};
    std::memcpy(transform, rows, sizeof rows);
}

zfold* CFoldClass::getfold(int n)
{
    if (!m_curDesign)
        return nullptr;
    int k = 1;
    for (zfold* f = m_curDesign->folds; f; f = f->next, k++)
        if (k == n || (n <= 1 && k == 1))
            return f;
    return nullptr;
}

zface* CFoldClass::getface(int n)
{
    if (!m_curDesign)
        return nullptr;
    int k = 1;
    for (zface* f = m_curDesign->faces; f; f = f->next, k++)
        if (k == n || (n <= 1 && k == 1))
            return f;
    return nullptr;
}

zfold* CFoldClass::getFold(float* handle)
{
    if (!m_curDesign || !handle)
        return nullptr;
    const float sx = -handle[0], sy = handle[1], mx = -handle[2], my = handle[3], ex = -handle[4], ey = handle[5];
    zfold* found = nullptr;
    facade_lock lock;
    for (zfold* f = m_curDesign->folds; f; f = f->next) {
        const bool ends = (same_point(f->end1, sx, sy) && same_point(f->end2, ex, ey)) ||
                          (same_point(f->end1, ex, ey) && same_point(f->end2, sx, sy));
        if (!ends)
            continue;
        const zcoord_tag m{mx, my};
        float best = 1e30f;
        for (const zitem* it = f->line_item; it; it = it->link) {
            zcoord_tag foot;
            float along = 0, d = 0;
            item_nearest_point(&m, it, &foot, &along, &d);
            best = std::fmin(best, d);
        }
        if (best <= HANDLE_MIDDLE)
            found = f;
    }
    return found;
}

int CFoldClass::getFoldAngleData(int n, float* handle)
{
    zfold* f = getfold(n);
    if (!f || !handle)
        return 0;
    facade_lock lock;
    zcoord_tag mid = f->mid;
    const float len = itemlist_length(f->line_item);
    if (f->line_item)
        chain_point_at(f->line_item, 0.5f * len, &mid);
    handle[0] = -f->end1.x;
    handle[1] = f->end1.y;
    handle[2] = -mid.x;
    handle[3] = mid.y;
    handle[4] = -f->end2.x;
    handle[5] = f->end2.y;
    handle[6] = f->bend_angle;
    return 1;
}

int CFoldClass::getFoldAngle(float* handle, float* degrees)
{
    zfold* f = getFold(handle);
    if (!f)
        return 0;
    if (degrees)
        *degrees = (f->reversed ? -f->bend_angle : f->bend_angle) / DEG;
    return 1;
}

namespace {

// A fold angle a host may ask for: any number. An angle that is no number
// (NaN or infinite) would place no face anywhere, so setFoldAngle answers 0
// for it and foldAll ignores it; angles below 0 or above 360 degrees fold
// as given, like the angles getFoldAngle hands out for reversed folds.
bool host_angle_valid(float degrees)
{
    return std::isfinite(degrees);
}

}  // namespace

int CFoldClass::setFoldAngle(float* handle, float degrees)
{
    zfold* f = getFold(handle);
    if (!f || !host_angle_valid(degrees))
        return 0;
    facade_frame frame(m_foldDoc, nullptr);
    foldall_to_angle(m_foldDoc, m_curDesign, f, 0, degrees);
    handle[6] = f->bend_angle;
    msgcode_clear();
    return 1;
}

void CFoldClass::foldAll(float degrees)
{
    if (!m_curDesign || !host_angle_valid(degrees))
        return;
    facade_frame frame(m_foldDoc, nullptr);
    foldall_to_angle(m_foldDoc, m_curDesign, nullptr, 1, degrees);
    msgcode_clear();
}

void CFoldClass::foldFlat()
{
    if (!m_curDesign)
        return;
    facade_frame frame(m_foldDoc, nullptr);
    if (m_curDesign->base_face)
        matrix3x4_identity(&m_curDesign->base_face->frame);
    foldall_to_angle(m_foldDoc, m_curDesign, nullptr, 1, 180.0f);
    for (zface* f = m_curDesign->faces; f; f = f->next)
        if (face_is_bent(f) && f->bend_params)
            f->bend_params[BEND_ANGLE_SLOT] = 180.0f * DEG;
    msgcode_clear();
}

int CFoldClass::getFoldEnds(float* handle, int in3D, zcoord3* a, zcoord3* b)
{
    zfold* f = getFold(handle);
    if (!f)
        return 0;
    zcoord3 p{-f->end1.x, f->end1.y, 0}, q{-f->end2.x, f->end2.y, 0};
    if (in3D) {
        facade_lock lock;
        std::vector<zcoord3> points(static_cast<size_t>(std::max(2, fold_points_3d(m_curDesign, f, nullptr, nullptr))));
        std::vector<int> codes(points.size());
        const int n = getfoldpoints(m_curDesign, f, points.data(), codes.data());
        if (n > 0) {
            p = points[0];
            q = points[static_cast<size_t>(n - 1)];
        }
    }
    if (a)
        *a = p;
    if (b)
        *b = q;
    return 1;
}

int CFoldClass::getFoldPoints(float* handle, int in3D, zcoord3* points, int* codes)
{
    zfold* f = getFold(handle);
    if (!f || !points || !codes)
        return 0;
    facade_lock lock;
    if (in3D)
        return getfoldpoints(m_curDesign, f, points, codes);
    const zitem* chain = f->items2 ? f->items2 : f->line_item;
    if (!chain)
        return 0;
    int n = 0;
    const zcoord_tag s = item_start_point_val(chain);
    points[n] = zcoord3{-s.x, s.y, 0};
    codes[n++] = chain->type;
    for (const zitem* it = chain; it; it = it->link) {
        const zcoord_tag e = item_end_point_val(it);
        points[n] = zcoord3{-e.x, e.y, 0};
        codes[n++] = it->type;
    }
    return n;
}

// The fold's points in 3D: its ends placed with a face beside it, or the
// bent crease vertices of its curved-fold record.
int CFoldClass::getfoldpoints(zfolddesign* design, zfold* fold, zcoord3* points, int* codes)
{
    return fold_points_3d(design, fold, points, codes);
}

int CFoldClass::isFaceCurved(int face)
{
    zface* f = getface(face);
    if (!f || !f->curved)
        return 0;
    return face_is_bent(f) ? 2 : 1;
}

int CFoldClass::getNumBends()
{
    int n = 0;
    for (zface* f = m_curDesign ? m_curDesign->faces : nullptr; f; f = f->next)
        if (face_is_bent(f))
            n++;
    return n;
}

float CFoldClass::getBendAngle(int face)
{
    zface* f = getface(face);
    if (!f || !face_is_bent(f) || !f->bend_params)
        return 180.0f;
    return f->bend_params[BEND_ANGLE_SLOT] / DEG;
}

int CFoldClass::getBendAngleData(int k, int* face, char* folds, float* radians)
{
    int n = 0, pos = 0;
    for (zface* f = m_curDesign ? m_curDesign->faces : nullptr; f; f = f->next) {
        pos++;
        if (!face_is_bent(f) || ++n != k)
            continue;
        if (face)
            *face = pos;
        if (folds)
            fold_list_of_face(m_curDesign, f, folds);
        if (radians)
            *radians = f->bend_params ? f->bend_params[BEND_ANGLE_SLOT] : geom_pi;
        return 1;
    }
    if (face)
        *face = 0;
    if (folds)
        folds[0] = '\0';
    if (radians)
        *radians = 0;
    return 0;
}

void CFoldClass::setBendAngle(int face, float degrees)
{
    zface* f = getface(face);
    if (!f || !face_is_bent(f))
        return;
    facade_lock lock;
    if (!f->bend_params) {
        f->bend_params = static_cast<float*>(std::calloc(BEND_PARAM_COUNT, sizeof(float)));
        if (!f->bend_params)
            return;
    }
    f->bend_params[BEND_ANGLE_SLOT] = degrees * DEG;
    facade_frame frame(m_foldDoc, nullptr);
    bent_face_update(m_curDesign, f);
    // The shared edge mesh was made for the old bend.
    folddesign_mesh_release(m_foldDoc, m_curDesign, true);
    folddesign_update_curved_faces(m_foldDoc, m_curDesign);
    folds_build_bend_meshes(m_foldDoc, m_curDesign, m_curDesign->folds);
    msgcode_clear();
}

int CFoldClass::getBaseFace()
{
    if (!m_curDesign)
        return 0;
    if (!m_baseFaceKnown) {
        facade_frame frame(m_foldDoc, nullptr);
        zface* marked = nullptr;
        foldmodel_read_base_faces(m_foldDoc, &marked);
        msgcode_clear();
        m_baseFaceKnown = 1;
    }
    int k = 0;
    for (zface* f = m_curDesign->faces; f; f = f->next) {
        k++;
        if (f == m_curDesign->base_face)
            return k;
    }
    return 0;
}

// The face the host chose counts as the resolved base face: a later first
// getBaseFace (after a conversion that reported a problem, which skips the
// resolution) would otherwise replace it with the face the fold variables
// name, undoing the host's choice.
int CFoldClass::setBaseFace(int face)
{
    zface* chosen = getface(face);
    if (!chosen)
        return 0;
    facade_frame frame(m_foldDoc, nullptr);
    if (m_foldDoc->fold)
        m_foldDoc->fold->show_thickness = 0;
    const uint8_t done = base_face_change(m_foldDoc, m_curDesign, chosen, 0, 1, 0, 0, BASE_CHANGE_WHOLE);
    msgcode_clear();
    m_baseFaceKnown = 1;
    return done ? 1 : 0;
}

int CFoldClass::getFaceNumberCoord(zcoord_tag* point)
{
    if (!m_curDesign || !point)
        return 0;
    const zcoord_tag p{-point->x, point->y};
    facade_lock lock;
    int k = 0;
    for (zface* f = m_curDesign->faces; f; f = f->next) {
        k++;
        // Crossings of the ray to the right of p with the outline's chords.
        bool inside = false;
        for (const zitem* it = f->outline; it; it = it->link) {
            zcoord_tag foot;
            float along = 0, d = 0;
            item_nearest_point(&p, it, &foot, &along, &d);
            if (d <= POINT_TOL)
                return k;
            const zcoord_tag s = item_start_point_val(it), e = item_end_point_val(it);
            if ((s.y > p.y) != (e.y > p.y) && s.x + (p.y - s.y) * (e.x - s.x) / (e.y - s.y) > p.x)
                inside = !inside;
        }
        if (inside)
            return k;
    }
    return 0;
}

float CFoldClass::getBoard(int* corrugated, char* flute, char* board)
{
    const zfolddesign* d = m_foldDoc && m_foldDoc->fold ? m_foldDoc->fold->designs : nullptr;
    if (corrugated)
        *corrugated = d && d->has_flute > 0 ? 1 : 0;
    if (flute)
        std::snprintf(flute, sizeof d->flute, "%s", d && d->flute[0] != ' ' ? d->flute : "");
    if (board)
        std::snprintf(board, sizeof d->board_name, "%s", d ? d->board_name : "");
    return d ? d->caliper : 0.0f;
}

void CFoldClass::getBoardColor(long* outside, long* inside)
{
    if (outside)
        *outside = m_curDesign ? static_cast<long>(m_curDesign->outside_colour.colour) : 0;
    if (inside)
        *inside = m_curDesign ? static_cast<long>(m_curDesign->inside_colour.colour) : 0;
}

void CFoldClass::setBoard(char* flute, char* board, float caliper)
{
    if (!m_foldDoc || !m_foldDoc->fold)
        return;
    const float c = std::fmax(caliper, CALIPER_MIN);
    facade_lock lock;
    for (zfolddesign* d = m_foldDoc->fold->designs; d; d = d->next) {
        d->caliper = c;
        d->liner_caliper = 0.5f * c;
        std::snprintf(d->flute, sizeof d->flute, "%s", flute ? flute : "");
        std::snprintf(d->board_name, sizeof d->board_name, "%s", board ? board : "");
        d->has_flute = d->flute[0] && d->flute[0] != ' ' ? 1 : 0;
        d->board.nliners = 0;
        d->board.nmediums = 0;
        d->nliners = 0;
        d->nmediums = 0;
    }
    rebuildMeshes();
}

void CFoldClass::setBoardCaliper(float caliper)
{
    if (!m_foldDoc || !m_foldDoc->fold)
        return;
    const float c = std::fmax(caliper, CALIPER_MIN);
    facade_lock lock;
    for (zfolddesign* d = m_foldDoc->fold->designs; d; d = d->next) {
        d->caliper = c;
        d->liner_caliper = 0.5f * c;
    }
    rebuildMeshes();
}

// Every face mesh made anew with the board the designs now have, then every
// design placed again: vertex arrays, hinges and seams.
void CFoldClass::rebuildMeshes()
{
    facade_frame frame(m_foldDoc, nullptr);
    foldmodel_build_all_meshes(m_foldDoc);
    msgcode_clear();
}

// The fold model's thickness display set as asked, the meshes rebuilt when
// it changes.
void CFoldClass::thicknessShown(bool on)
{
    zfoldmodel* model = m_foldDoc ? m_foldDoc->fold : nullptr;
    if (!model || (model->show_thickness != 0) == on)
        return;
    model->show_thickness = on ? 1 : 0;
    rebuildMeshes();
}

namespace {

constexpr float PROFILE_LENGTH_MIN = 0.01f;

template <typename T>
T* heap_array(size_t n)
{
    return static_cast<T*>(std::calloc(n ? n : 1, sizeof(T)));
}

void put_vertex(float* row, const zcoord3& p, const zcoord3& n, float u, float v)
{
    row[0] = p.x;
    row[1] = p.y;
    row[2] = p.z;
    row[3] = n.x;
    row[4] = n.y;
    row[5] = n.z;
    row[6] = u;
    row[7] = v;
}

// The face's holes that its outline does not carry yet joined into the
// outline copy, each along a pair of horizontal bridge lines, so that the
// triangulation finds them as slits and leaves them out. The face's mesh
// joins its holes into the face's outline; until the face is meshed they
// are only in its hole list, and a hole already on the outline is not
// joined twice. The face's own records are not touched.
void outline_holes_join(const zloop* holes, zitem** outline)
{
    zloop* loops = nullptr;
    for (const zloop* h = holes; h && *outline; h = h->next) {
        if (!h->items)
            continue;
        const zcoord_tag p = item_start_point_val(h->items);
        bool carried = false;
        for (const zitem* it = *outline; it && !carried; it = it->link) {
            const zcoord_tag q = item_start_point_val(it);
            carried = same_point(q, p.x, p.y);
        }
        if (carried)
            continue;
        zloop* l = nullptr;
        if (!loop_new(&l))
            break;
        l->items = itemlist_copy(h->items);
        looplist_append(l, &loops);
    }
    if (!loops)
        return;
    zloop* outer = nullptr;
    if (!loop_new(&outer)) {
        looplist_free(&loops);
        return;
    }
    outer->items = *outline;
    outer->next = loops;
    loops = outer;
    int16_t count = 0;
    looplist_nest_joined(&loops, &count);
    *outline = looplist_take_items(loops);
}

}  // namespace

float CFoldClass::profileLength()
{
    // The board's build-up completed and its flutes fitted as the edge
    // profile is drawn; the edge texture repeats over the profile's length,
    // the common repeat of all mediums (several flutes of a double wall).
    // Solid board, or a length that cannot be worked out, repeats over 1.
    if (!m_curDesign)
        return 1.0f;
    board_layers_default(m_curDesign);
    board_flute_geometry(m_curDesign);
    const float length = flute_common_length(m_curDesign);
    return length >= PROFILE_LENGTH_MIN ? length : 1.0f;
}

int CFoldClass::getFaceTriangles2(int face, int mode, zpolygondata2* out)
{
    if (!out)
        return 0;
    *out = zpolygondata2{};
    zface* f = getface(face);
    if (!f || !m_foldDoc || !m_foldDoc->fold)
        return 0;
    facade_frame frame(m_foldDoc, nullptr);
    thicknessShown(mode != 0);
    if (face <= 1)
        folddesign_build_bend_meshes(m_foldDoc, m_curDesign);
    zfacevertices* v = face_mesh_build_thick(m_foldDoc, m_curDesign, f);
    msgcode_clear();
    const zfacemesh* m = f->mesh;
    if (!v || !m || !m->triangles || m->ntriangles <= 0 || m->nflat <= 0)
        return 0;
    const int32_t V = m->nflat;
    // The back layer exists when these vertex arrays were built with a
    // thickness and hold both layers. The mesh's total vertex count says the
    // same for the arrays built last, but the arrays are the ones read here:
    // judged on them, mode 2 can never read rows past their end.
    const bool second = v->thickness > 0.0f && v->capacity >= 2 * V;
    const int32_t first = mode > 1 && second ? V : 0;
    const float sign = mode > 1 && !second ? -1.0f : 1.0f;
    out->vertices = heap_array<float>(8 * static_cast<size_t>(V));
    out->triangles = heap_array<int32_t>(3 * static_cast<size_t>(m->ntriangles));
    if (!out->vertices || !out->triangles) {
        freepolygondata2(out);
        *out = zpolygondata2{};
        return 0;
    }
    for (int32_t i = 0; i < V; ++i) {
        const int32_t r = first + i;
        const zcoord3 p{v->positions[3 * r], v->positions[3 * r + 1], v->positions[3 * r + 2]};
        const zcoord3 n{sign * v->normals[3 * r], sign * v->normals[3 * r + 1], sign * v->normals[3 * r + 2]};
        zcoord3 wp, wn;
        matrix3x4_apply_point(&p, &f->frame, &wp);
        matrix3x4_apply_vector(&n, &f->frame, &wn);
        put_vertex(out->vertices + 8 * i, wp, wn, -m->points[i].x, m->points[i].y);
    }
    for (int32_t t = 0; t < m->ntriangles; ++t) {
        int32_t* tri = out->triangles + 3 * t;
        tri[0] = m->triangles[3 * t];
        tri[1] = m->triangles[3 * t + 1];
        tri[2] = m->triangles[3 * t + 2];
        if (mode == 0 || mode == 1)
            std::swap(tri[0], tri[2]);
    }
    out->nvertices = V;
    out->ntriangles = m->ntriangles;
    return out->ntriangles;
}

// A flat face is triangulated from its outline with its holes as slits, so
// that no triangle covers a hole. The face's mesh joins the holes into the
// face's outline; a face not meshed yet has them only in its hole list, and
// its outline alone would be drawn over them: they are joined into the copy
// here (see outline_holes_join).
int CFoldClass::getFaceTriangles(int face, int in3D, zfacepolygondata* out)
{
    if (!out)
        return 0;
    *out = zfacepolygondata{};
    zface* f = getface(face);
    if (!f || !m_foldDoc || !m_foldDoc->fold)
        return 0;
    facade_frame frame(m_foldDoc, nullptr);
    std::vector<zcoord3> points;
    std::vector<int32_t> triangles;
    if (f->curved) {
        thicknessShown(false);
        zfacevertices* v = face_mesh_build_thick(m_foldDoc, m_curDesign, f);
        msgcode_clear();
        const zfacemesh* m = f->mesh;
        if (!v || !m || !m->triangles)
            return 0;
        for (int32_t i = 0; i < m->nflat; ++i) {
            const zcoord3 p{v->positions[3 * i], v->positions[3 * i + 1], v->positions[3 * i + 2]};
            zcoord3 w;
            matrix3x4_apply_point(&p, &f->frame, &w);
            points.push_back(in3D ? w : zcoord3{-m->points[i].x, m->points[i].y, 0.0f});
        }
        triangles.assign(m->triangles, m->triangles + 3 * m->ntriangles);
    } else {
        // The outline's chords, neighbours along one line joined and the
        // repeated points of degenerate pieces dropped.
        zitem* outline = itemlist_copy(f->outline);
        outline_holes_join(f->holes, &outline);
        chain_join_tangent(outline, POINT_TOL, false);
        std::vector<zcoord_tag> flat;
        for (const zitem* it = outline; it; it = it->link) {
            const zcoord_tag p = item_start_point_val(it);
            if (flat.empty() || !same_point(flat.back(), p.x, p.y))
                flat.push_back(p);
        }
        itemlist_free(&outline);
        if (flat.size() > 1 && same_point(flat.front(), flat.back().x, flat.back().y))
            flat.pop_back();
        int32_t ntri = 0;
        int32_t* tri = face_triangulate(flat.data(), static_cast<int32_t>(flat.size()), 0, &ntri);
        if (tri)
            triangles.assign(tri, tri + 3 * ntri);
        std::free(tri);
        for (const zcoord_tag& q : flat) {
            zcoord3 w;
            matrix3x4_apply_flat_point(&q, &f->frame, &w);
            points.push_back(in3D ? w : zcoord3{-q.x, q.y, 0.0f});
        }
    }
    if (triangles.empty() || points.empty())
        return 0;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        std::swap(triangles[t], triangles[t + 2]);
    out->vertices = heap_array<zcoord3>(points.size());
    out->triangles = heap_array<int32_t>(triangles.size());
    if (!out->vertices || !out->triangles) {
        freepolygondata(out);
        *out = zfacepolygondata{};
        return 0;
    }
    std::copy(points.begin(), points.end(), out->vertices);
    std::copy(triangles.begin(), triangles.end(), out->triangles);
    out->nvertices = static_cast<int32_t>(points.size());
    out->ntriangles = static_cast<int32_t>(triangles.size() / 3);
    return out->ntriangles;
}

int CFoldClass::getEdgeTriangles(int face, zpolygondata2* out)
{
    if (!out)
        return 0;
    *out = zpolygondata2{};
    zface* f = getface(face);
    if (!f || !m_foldDoc || !m_foldDoc->fold)
        return 0;
    facade_frame frame(m_foldDoc, nullptr);
    bool all_meshed = true;
    for (const zface* g = m_curDesign->faces; g; g = g->next)
        all_meshed = all_meshed && g->mesh;
    if (!m_foldDoc->fold->show_thickness || !all_meshed) {
        m_foldDoc->fold->show_thickness = 1;
        rebuildMeshes();
    }
    face_mesh_build_thick(m_foldDoc, m_curDesign, f);
    sidewall_topology_build(m_foldDoc, m_curDesign);
    msgcode_clear();
    const zfacemesh* m = f->mesh;
    if (!m || m->side_ring <= 0 || m->side_edge_count <= 0)
        return 0;
    // Board of caliper 0.1 and below (the default board) is meshed without
    // thickness: one layer of vertices. The wall record still counts the
    // outline's walls, but their bottom ring would lie in a second layer
    // that the arrays do not hold, and the fold geometry fills no wall
    // vertex: the walls would reach the host as triangles piled at the
    // origin with zero normals. Such a face has no edge, like a face
    // without walls.
    const zfacevertices* fv = f->vertices;
    if (!fv || !fv->positions || !fv->normals || fv->capacity < 2 * m->layer_count)
        return 0;
    const size_t nv = 2 * static_cast<size_t>(m->side_ring);
    const size_t nt = 2 * static_cast<size_t>(m->side_edge_count);
    std::vector<float> P(3 * nv), N(3 * nv), uv(2 * nv);
    sidewall_vertices(m_foldDoc, m_curDesign, f, m, P.data(), N.data());
    out->vertices = heap_array<float>(8 * nv);
    out->triangles = heap_array<int32_t>(3 * nt);
    if (!out->vertices || !out->triangles) {
        freepolygondata2(out);
        *out = zpolygondata2{};
        return 0;
    }
    sidewall_triangles(m, out->triangles);
    sidewall_texcoords(m_foldDoc, m_curDesign, f, uv.data());
    for (size_t i = 0; i < nv; ++i) {
        const zcoord3 p{P[3 * i], P[3 * i + 1], P[3 * i + 2]};
        const zcoord3 n{N[3 * i], N[3 * i + 1], N[3 * i + 2]};
        zcoord3 wp, wn;
        matrix3x4_apply_point(&p, &f->frame, &wp);
        matrix3x4_apply_vector(&n, &f->frame, &wn);
        put_vertex(out->vertices + 8 * i, wp, wn, uv[2 * i], 1.0f - uv[2 * i + 1]);
    }
    out->nvertices = static_cast<int32_t>(nv);
    out->ntriangles = static_cast<int32_t>(nt);
    return out->ntriangles;
}

int CFoldClass::getFoldTriangles(int, int, zpolygondata2* out)
{
    if (out)
        *out = zpolygondata2{};
    return 0;
}

namespace {

// Frees the two arrays of a polygon record and clears the pointers, so that a
// second free of the same record does nothing.
template <typename T>
void polygon_arrays_free(T* data)
{
    if (!data)
        return;
    std::free(data->vertices);
    std::free(data->triangles);
    data->vertices = nullptr;
    data->triangles = nullptr;
}

}  // namespace

void CFoldClass::freepolygondata(zfacepolygondata* data)
{
    polygon_arrays_free(data);
}

void CFoldClass::freepolygondata2(zpolygondata2* data)
{
    polygon_arrays_free(data);
}

void CFoldClass::getBoardInfo(zboardinfo2* out)
{
    if (!out)
        return;
    // Cleared whole first: the pairs past the layer counts read zero rather
    // than whatever the host's record held.
    *out = zboardinfo2{};
    if (!m_curDesign)
        return;
    out->profile_length = profileLength();
    const zboard& b = m_curDesign->board;
    const int nl = std::clamp<int>(b.nliners, 0, BOARD_LINERS);
    const int nm = std::clamp<int>(b.nmediums, 0, 4);
    out->nliners = static_cast<int16_t>(nl);
    out->nmediums = static_cast<int16_t>(nm);
    out->extra_liner = b.has_lin3b ? 1 : 0;
    out->options = static_cast<int16_t>(b.wopt);
    for (int k = 0; k < nl; ++k)
        out->liners[k] = {b.liners[k].position, b.liners[k].caliper};
    for (int k = 0; k < nm; ++k)
        out->mediums[k] = {b.mediums[k].position, b.mediums[k].caliper};
    // Pair 0 the extra liner, then one flute record a medium; pairs past
    // the four flute records stay zero.
    out->flutes[0] = {b.mediums[BOARD_MEDIUMS - 1].position, b.mediums[BOARD_MEDIUMS - 1].caliper};
    for (int k = 1; k <= nl && k <= BOARD_FLUTES; ++k)
        out->flutes[k] = {b.flutes[k - 1].derived, b.flutes[k - 1].height};
}

int CFoldClass::getCorrugationEdge(zcorrugationedge* out)
{
    if (!out)
        return 0;
    *out = zcorrugationedge{};
    int32_t corrugated = 0;
    if (!m_curDesign)
        return 0;
    board_is_corrugated(m_curDesign, &corrugated);
    if (!corrugated)
        return 0;
    zitemtree* profile = corrugation_edge_profile(m_foldDoc, m_curDesign);
    const zboard& b = m_curDesign->board;
    int n = 0;
    section_entries_each(profile, [&](zitemtree* node) {
        if (!node->header)
            return true;
        if (n >= KVD_CORRUGATION_PARTS)
            return false;
        char name[SECTION_NAME_LEN + 1] = {};
        std::memcpy(name, node->header->name, SECTION_NAME_LEN);
        zcorrugationpart& part = out->parts[n];
        int k = 0;
        if (std::sscanf(name, "MR%d", &k) == 1 || std::sscanf(name, "MW%d", &k) == 1) {
            k = std::clamp(k, 0, BOARD_FLUTES - 1);
            part.kind = name[1] == 'R' ? 2 : 3;
            part.colour = part.kind == 2 ? static_cast<int32_t>(rgb_scale(static_cast<uint32_t>(b.mediums[k].colour), 0.3f))
                                         : b.mediums[k].colour;
            part.thickness = b.mediums[k].caliper;
        } else if (std::strncmp(name, "LA", 2) == 0) {
            part.kind = 1;
            part.colour = b.mediums[BOARD_MEDIUMS - 1].colour;
            part.thickness = b.mediums[BOARD_MEDIUMS - 1].caliper;
        } else {
            std::sscanf(name, "L%d", &k);
            k = std::clamp(k, 0, BOARD_LINERS - 1);
            part.kind = 1;
            part.colour = b.liners[k].colour;
            part.thickness = b.liners[k].caliper;
        }
        part.extent[0] = node->extent.xmin;
        part.extent[1] = node->extent.xmax;
        part.extent[2] = node->extent.ymin;
        part.extent[3] = node->extent.ymax;
        zitem* items = nullptr;
        section_item_list(node, &items);
        zitem* lines = itemlist_copy(items);
        itemlist_arcs_to_lines_ex(&lines, 0.0f, 0.025f);
        int count = 0;
        for (const zitem* it = lines; it; it = it->link)
            count++;
        part.points = count > 0 ? static_cast<zcoord_tag*>(std::malloc(sizeof(zcoord_tag) * static_cast<size_t>(count)))
                                : nullptr;
        if (part.points) {
            part.npoints = count;
            int i = 0;
            for (const zitem* it = lines; it; it = it->link)
                part.points[i++] = item_start_point_val(it);
        }
        itemlist_free(&lines);
        n++;
        return true;
    });
    out->extent[0] = profile->extent.xmin;
    out->extent[1] = profile->extent.xmax;
    out->extent[2] = profile->extent.ymin;
    out->extent[3] = profile->extent.ymax;
    out->nmediums = b.nmediums;
    out->nliners = b.nliners;
    out->nparts = n;
    itemtree_free(&profile);
    return n;
}

void CFoldClass::freeCorrugationEdge(zcorrugationedge* edge)
{
    if (!edge)
        return;
    for (zcorrugationpart& p : edge->parts) {
        std::free(p.points);
        p.points = nullptr;
    }
}

int CFoldClass::getGrainVec(int which, zcoord_tag* direction, float* pitch)
{
    profileLength();   // the flute pitches fitted to the board as it is now
    const bool along_y = m_curDesign && m_curDesign->grain == 2;
    if (direction)
        *direction = along_y ? zcoord_tag{0.0f, 1.0f} : zcoord_tag{1.0f, 0.0f};
    const zboard* b = m_curDesign ? &m_curDesign->board : nullptr;
    const int nm = b ? std::clamp<int>(b->nmediums, 0, BOARD_FLUTES) : 0;
    // The pitches the set-up stretched to the board's common repeat length.
    if (pitch)
        *pitch = !m_curDesign ? 0.0f : which == 1 ? m_curDesign->flute_pitch_first : m_curDesign->flute_pitch_last;
    // Only the last medium's side of a single-wall board is shifted by half
    // a flute.
    return which != 1 && nm == 1 ? 1 : 0;
}

void CFoldClass::getGrainVec2(int face, zcoord3* normal, zcoord3* grain, zcoord3* cross)
{
    const zface* f = getface(face);
    const zcoord3 n{0.0f, 0.0f, -1.0f};
    const zcoord3 g = m_curDesign && m_curDesign->grain == 2 ? zcoord3{0.0f, 1.0f, 0.0f} : zcoord3{1.0f, 0.0f, 0.0f};
    zcoord3 wn = n, wg = g;
    if (f) {
        matrix3x4_apply_vector(&n, &f->frame, &wn);
        matrix3x4_apply_vector(&g, &f->frame, &wg);
    }
    if (normal)
        *normal = wn;
    if (grain)
        *grain = wg;
    if (cross)
        vec3_cross(&wn, &wg, cross);
}

void CFoldClass::scaleFaceTextc(zcoord_tag* p, int which, float height, zcoord_tag* out)
{
    if (!p || !out)
        return;
    zcoord_tag d{};
    float pitch = 0.0f;
    const int half = getGrainVec(which, &d, &pitch);
    // A solid board has no flute pitch and a zero height scales nothing:
    // such a coordinate is 0 (plus the half flute) where a division by zero
    // would hand the host an infinite texture coordinate.
    out->x = (pitch != 0.0f ? (p->x * d.x + p->y * d.y) / pitch : 0.0f) + (half ? 0.5f : 0.0f);
    out->y = height != 0.0f ? (p->x * d.y - p->y * d.x) / height : 0.0f;
}

void CFoldClass::scaleEdgeTextc(zcoord_tag* p, zcoord_tag* out)
{
    if (!p || !out)
        return;
    // A zero caliper gives 0 rather than an infinite coordinate.
    const float caliper = m_curDesign ? m_curDesign->caliper : 0.0f;
    out->x = p->x / profileLength();
    out->y = caliper != 0.0f ? p->y / caliper : 0.0f;
}

}  // namespace KVDLib
