// CCreateKvd: writes a host's geometry into a design. Every item goes to the
// current destination section: the layer's U-section, or a group, path or
// bezier section opened inside it. The fold data of the designs written is
// kept per design and turned into "FOLDA." variables on request.

#include "KVDLib/kvd_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KVDLib/cad_doc.h"
#include "api/facade.h"
#include "kernel/contour/loop.h"
#include "kernel/draw/dynart.h"
#include "kernel/geom/segment.h"
#include "kernel/files/doc_skeleton.h"
#include "kernel/ruletypes/colour_entries.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/runtime/dest_usection.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"

namespace KVDLib {

namespace {

// A group at this line is full: GetDestUSec then returns null and the item is dropped, with no
// overflow into another section. The value also fits the 16-bit line field of an item.
constexpr int GROUP_LAST_LINE = 29500;   // a group or path takes lines up to this
constexpr int GRAPHICS_CLASS = 1000;     // groups, paths and bezier sections
constexpr int PLACEHOLDER_CLASS = 909;
constexpr float PLACEHOLDER_TEXT_SIZE = 10.0f;
constexpr double DEG_TO_RAD = 0.01745329;
constexpr float COLOUR_MATCH = 0.1f;
// StartPath adds the colour number to GRAPHICS_CLASS, so this limit keeps path classes within 1001
// to 1999.
constexpr int COLOURS_MAX = 999;
constexpr int OVERLAYS_MAX = 99;

// The order is fixed: entry i names element i of m_viewSettings, and the ViewSlot values index the
// same table. Moving a name means changing ViewSlot and the order in which callers pass the
// settings.
const char* const view_setting_names[KVD_FOLD_VIEW_SETTINGS] = {
    "BCOLOR", "EXTCR", "FIXGAP", "FOVIEW", "GRAPH", "LANGLE", "LELEV", "L1COL", "L2ANG", "L2COL", "L2ELE",
    "L3ANG", "L3COL", "L3ELE", "NLIGHT", "PDIST", "PERSP", "ROLL", "THICK", "VANGLE", "VELEV"};
enum ViewSlot { V_BCOLOR = 0, V_FOVIEW = 3, V_PDIST = 15, V_PERSP = 16, V_THICK = 18 };

// Entry i names element i of the transform given to SetBaseTrans, so the two orders must stay the
// same.
const char* const base_trans_names[KVD_BASE_TRANS_VALUES] = {"X1", "Y1", "Z1", "X2", "Y2", "Z2",
                                                              "X3", "Y3", "Z3", "SHIFTX", "SHIFTY", "SHIFTZ"};

// The layer's section path: ":S:U" for the main design, ":O%d" for overlay n.
std::string layer_path(int layer)
{
    if (layer <= 0)
        return ":S:U";
    return ":O" + std::to_string(layer);
}

// Room counts the terminator and must be at least 1, since room - 1 is unsigned. Longer text is
// cut to fit, and a null text gives an empty string.
void copy_bounded(char* out, const char* text, size_t room)
{
    size_t len = text != nullptr ? strnlen(text, room - 1) : 0;
    if (len > 0)
        std::memcpy(out, text, len);
    out[len] = '\0';
}

void set_real(zdoc_tag* doc, const std::string& name, float value)
{
    var_set_real(doc, name.c_str(), value);
}

void set_text(zdoc_tag* doc, const std::string& name, const char* value)
{
    var_set_string(doc, name.c_str(), value);
}

}  // namespace

// A null document is accepted: both pointers stay null and the output methods then find no
// destination and write nothing. The use count is on the heap so that copies of the writer can
// share it.
CCreateKvd::CCreateKvd(CCadDesDoc* doc, bool arcs)
    : m_pDoc(doc != nullptr ? doc->GetZDoc() : nullptr),
      m_pView(doc != nullptr ? doc->GetZView() : nullptr),
      m_side(-1),
      m_arcs(arcs),
      m_root(nullptr),
      m_dest(nullptr),
      m_layer(0),
      m_type(1),
      m_pointage(2),
      m_holes(nullptr),
      m_capacity(0),
      m_count(0),
      m_current(0),
      m_designs(nullptr),
      m_viewSettings{},
      m_uses(new int(1))
{
    // Public methods call one another with this lock held, so it has to be one that the same
    // thread can take again.
    facade_lock lock;
    if (doc != nullptr) {
        int grain = 0;
        doc->GetSideGrain(&m_side, &grain);
    }
    if (m_pDoc != nullptr)
        m_root = m_pDoc->root;
    checkHaveMainDesign();
}

// The byte copy makes both writers point at the same fold records, hole list and use count. The
// count can only be raised after the copy, because m_uses has no value before it.
CCreateKvd::CCreateKvd(const CCreateKvd& other)
{
    facade_lock lock;
    std::memcpy(static_cast<void*>(this), &other, sizeof *this);
    ++*m_uses;
}

CCreateKvd& CCreateKvd::operator=(const CCreateKvd& other)
{
    if (this == &other)
        return *this;
    // Writers that already share a count keep it unchanged. Otherwise the old records are released
    // before the copy below overwrites the only pointers to them, and the other writer's count is
    // raised for its new user.
    if (m_uses != other.m_uses) {
        Release();
        ++*other.m_uses;
    }
    std::memcpy(static_cast<void*>(this), &other, sizeof *this);
    return *this;
}

// Lets go of the shared fold records; the last user frees them.
void CCreateKvd::Release()
{
    facade_lock lock;
    if (--*m_uses > 0)
        return;
    // The arrays inside each design go first, as they can only be reached through m_designs. A
    // design that was never filled holds null pointers from calloc, which free accepts.
    for (int i = 0; i < m_count; ++i) {
        std::free(m_designs[i].foldAngles);
        std::free(m_designs[i].bends);
    }
    std::free(m_designs);
    looplist_free(&m_holes);
    delete m_uses;
}

CCreateKvd::~CCreateKvd()
{
    facade_lock lock;
    Release();
}

// Run once from the constructor, so that a main design is there before the first item asks for a
// section in it. The message code is cleared afterwards so that it does not linger into later
// calls.
void CCreateKvd::checkHaveMainDesign()
{
    facade_lock lock;
    if (m_pDoc == nullptr || m_root == nullptr)
        return;
    facade_frame frame(m_pDoc, m_pView);
    document_main_design_ensure(m_pDoc, m_root);
    msgcode_clear();
}

void CCreateKvd::StartLayer(const char* name, int layerClass)
{
    facade_lock lock;
    // Dropping m_dest closes any open group or path and makes the next item look up a U-section in
    // the new layer. Layer 0 is set first, so an empty name or a refused overlay number leaves the
    // writer on the main design.
    m_dest = nullptr;
    m_layer = 0;
    if (name == nullptr || name[0] == '\0' || m_pDoc == nullptr)
        return;
    int n = facade_overlay_new(m_pDoc, m_pView, name, layerClass);
    if (n > 0 && n <= OVERLAYS_MAX)
        m_layer = static_cast<short>(n);
}

// Finds the section the next item goes to and the line it gets there. The line pointer must not be
// null. A null result means the item cannot be placed, and callers then drop it.
zitemtree* CCreateKvd::GetDestUSec(int* line)
{
    facade_lock lock;
    *line = 0;
    if (m_pDoc == nullptr)
        return nullptr;
    zitemref ref{};
    if (!doc_path_resolve(m_pDoc, layer_path(m_layer).c_str(), &ref) || ref.section == nullptr) {
        msgcode_clear();
        return nullptr;
    }
    zitemtree* layer = ref.section;
    // A U-section is told from a group, path or bezier section by its parent: only the U-section
    // hangs directly under the layer.
    bool in_layer = m_dest != nullptr && m_dest->header != nullptr && m_dest->header->parent == layer;
    if (m_dest != nullptr && !in_layer) {
        // An open group or path takes the next line itself. With 29499 as its last line the item
        // gets 29500; after that the section refuses more.
        int next = line_last(m_dest) + 1;
        if (next > GROUP_LAST_LINE)
            return nullptr;
        *line = next;
        return m_dest;
    }
    // The U-section in use goes on taking items until it is full.
    if (in_layer && line_last(m_dest) <= USECTION_LAST_LINE) {
        *line = line_last(m_dest) + 1;
        return m_dest;
    }
    int16_t next = 0;
    // Reached when nothing is open yet or the U-section is full. The result is kept in m_dest, so
    // the following items take the short way above; it can be null, which callers check.
    zitemtree* u = dest_usection_find(m_pDoc, layer, &next);
    msgcode_clear();
    m_dest = u;
    *line = next;
    return u;
}

zitemtree* CCreateKvd::StartSection(const char* prefix, int line, int sectionClass)
{
    facade_lock lock;
    char name[24];
    std::snprintf(name, sizeof name, "%s%d", prefix, line);
    zitemtree* node = section_find_child(m_pDoc, m_dest, name);
    if (node == nullptr) {
        node = section_node_new(name);
        section_name_insert(node, name, line, m_dest);
        node->header->sclass = static_cast<int16_t>(sectionClass);
    }
    msgcode_clear();
    m_dest = node;
    return node;
}

// Called inside an open group, this nests a new one, because GetDestUSec then returns the open
// group as the parent.
void CCreateKvd::StartGroup()
{
    facade_lock lock;
    int line = 0;
    if (GetDestUSec(&line) == nullptr)
        return;
    facade_frame frame(m_pDoc, m_pView);
    StartSection("G", line, GRAPHICS_CLASS);
}

// Steps m_dest up one section, so it ends a StartPath as well as a StartGroup, and nested sections
// need one call each.
void CCreateKvd::EndGroup()
{
    facade_lock lock;
    if (m_dest != nullptr && m_dest->header != nullptr)
        m_dest = m_dest->header->parent;
}

// The buffer must hold KVD_TEXT_MAX + 1 characters; a longer path is cut. The result is empty
// while no destination is open, for instance straight after StartLayer.
void CCreateKvd::GetCurrentSection(char* path)
{
    facade_lock lock;
    if (path == nullptr)
        return;
    path[0] = '\0';
    if (m_dest == nullptr || m_pDoc == nullptr)
        return;
    facade_frame frame(m_pDoc, m_pView);
    zitemref ref{};
    itemref_init(m_pDoc, m_dest, &ref);
    char text[ITEMREF_PATH_MAX];
    int len = 0;
    itemref_path(&ref, text, &len, ITEMREF_PATH_MAX);
    text[len] = '\0';
    copy_bounded(path, text, KVD_TEXT_MAX + 1);
    msgcode_clear();
}

void CCreateKvd::StartPath(int stroke, int fill, int cap, int join, float width, float cyan, float magenta,
                           float yellow, float black)
{
    facade_lock lock;
    int line = 0;
    if (GetDestUSec(&line) == nullptr)
        return;
    facade_frame frame(m_pDoc, m_pView);
    // Stroke style and fill share one number. Cap 1 with join 2 gives 3 * 1 + 2 + 1 = 6, and a
    // fill makes it 16; a fill without a stroke is 10. With cap and join from 0 to 2 the stroke
    // part stays within 1 to 9, so the tens show the fill.
    int code = stroke != 0 ? 3 * cap + join + 1 : 0;
    if (fill != 0)
        code += 10;
    // The first colour of the document within 0.1 in every ink, else a new one.
    int colour = 0;
    // A colour's number is its place in the list, counted from 1. The walk goes on to the end
    // because, without a match, the full count gives the number of the new colour.
    int count = 0;
    zcolourentry* list = colour_list_read(m_pDoc);
    for (zcolourentry* c = list; c != nullptr; c = c->link) {
        ++count;
        if (colour == 0 && std::fabs(c->cyan - cyan) < COLOUR_MATCH &&
            std::fabs(c->magenta - magenta) < COLOUR_MATCH && std::fabs(c->yellow - yellow) < COLOUR_MATCH &&
            std::fabs(c->black - black) < COLOUR_MATCH)
            colour = count;
    }
    colour_list_free(&list);
    // With 999 colours defined and none close enough, colour stays 0 and the path gets the plain
    // class 1000.
    if (colour == 0 && count < COLOURS_MAX) {
        colour = count + 1;
        colour_define(m_pDoc, colour, cyan, magenta, yellow, black, nullptr);
    }
    msgcode_clear();
    // Colour 12 gives class 1012. A filled path is named with "F" even when it is stroked too.
    zitemtree* node = StartSection(fill != 0 ? "F" : "S", line, GRAPHICS_CLASS + colour);
    node->header->stroke = static_cast<int16_t>(code);
    node->header->stroke_width = width;
}

// The pair applies to items written from now on; items already in the design keep theirs.
void CCreateKvd::SetTypePointage(int type, int pointage)
{
    facade_lock lock;
    m_type = static_cast<short>(type);
    m_pointage = static_cast<short>(pointage);
}

void CCreateKvd::GetTypePointage(int* type, int* pointage)
{
    facade_lock lock;
    if (type != nullptr)
        *type = m_type;
    if (pointage != nullptr)
        *pointage = m_pointage;
}

// Common end of the line, arc and circle methods. The segment supplies the geometry only; type and
// pointage come from the writer's current setting. Without a destination the segment is dropped
// silently.
void CCreateKvd::addLine(const zgeomline_tag& segment)
{
    facade_lock lock;
    int line = 0;
    zitemtree* dest = GetDestUSec(&line);
    if (dest == nullptr)
        return;
    zitem* item = nullptr;
    item_new(&item, TLINE);
    zlineitem* li = item_as_line(item);
    li->line = static_cast<int16_t>(line);
    li->type = m_type;
    li->pointage = m_pointage;
    li->seg = segment;
    itemtree_insert_item(m_pDoc, &item, dest);
}

void CCreateKvd::OutputLine(float x1, float y1, float x2, float y2)
{
    facade_lock lock;
    zgeomline_tag g{};
    // A radius of -1 marks a straight segment. Arcs and circles carry a positive radius and show
    // their direction in the sign of the sweep.
    g.radius = -1.0f;
    g.start = zcoord_tag{x1, y1};
    g.end = zcoord_tag{x2, y2};
    g.length = static_cast<float>(std::hypot(double(x2) - x1, double(y2) - y1));
    addLine(g);
}

void CCreateKvd::OutputZLine(zgeomline_tag* segment)
{
    facade_lock lock;
    if (segment != nullptr)
        addLine(*segment);
}

namespace {

// The straight segment between the ends.
zgeomline_tag straight(float x1, float y1, float x2, float y2, double chord)
{
    zgeomline_tag g{};
    g.radius = -1.0f;
    g.start = zcoord_tag{x1, y1};
    g.end = zcoord_tag{x2, y2};
    g.length = static_cast<float>(chord);
    return g;
}

// The arc of the ends whose centre lies d along the chord's left normal.
zgeomline_tag arc_of(float x1, float y1, float x2, float y2, double chord, double d, double radius,
                     double sweep)
{
    // The chord must not be zero, as it divides below; callers turn coincident ends into a
    // straight segment first. A positive sweep runs counterclockwise.
    zgeomline_tag g{};
    g.start = zcoord_tag{x1, y1};
    g.end = zcoord_tag{x2, y2};
    g.radius = static_cast<float>(radius);
    g.sweep = static_cast<float>(sweep);
    // The centre is the chord's midpoint moved by d along the unit normal. From (0,0) to (2,0)
    // with d = 1 it is (1,1); a negative d puts it on the right of the chord.
    g.centre.x = static_cast<float>((double(x1) + x2) / 2 - (double(y2) - y1) / chord * d);
    g.centre.y = static_cast<float>((double(y1) + y2) / 2 + (double(x2) - x1) / chord * d);
    g.length = static_cast<float>(std::fabs(sweep * radius));
    return g;
}

}  // namespace

// The arc through two ends with a given radius. A negative radius means clockwise, and large picks
// the arc longer than a half circle.
void CCreateKvd::OutputArc1(float x1, float y1, float x2, float y2, float radius, int large)
{
    facade_lock lock;
    double g = std::hypot(double(x2) - x1, double(y2) - y1);
    if (g <= geom_tol) {
        addLine(straight(x1, y1, x2, y2, g));
        return;
    }
    // This is the squared distance from chord to centre. For ends (0,0) and (8,0) with radius 5 it
    // is 25 - 16 = 9, so d = 3, the centre is (4,3) and the sweep 2 * atan2(4, 3), about 1.855.
    double h = double(radius) * radius - g * g / 4;
    if (h <= 0) {
        // A radius of at most half the chord gives the half circle on the
        // chord. Its direction still follows the radius's sign: a sweep of
        // +pi whatever the sign would turn every clockwise half circle (an
        // exact one included, where h is 0) into the other half, mirrored
        // across the chord.
        addLine(arc_of(x1, y1, x2, y2, g, 0.0, g / 2, radius < 0 ? -geom_pi_d : geom_pi_d));
        return;
    }
    double d = std::sqrt(h);
    double sweep = 2 * std::atan2(g / 2, d);
    if (large != 0) {
        // The long arc is the rest of the turn about a centre on the other side: in the same
        // example a sweep of about 4.429 about (4,-3).
        sweep = geom_2pi_d - sweep;
        d = -d;
    }
    if (radius < 0) {
        // Clockwise mirrors the arc across the chord, so sweep and side change together. Combined
        // with large, d is negated twice and the centre is back on the left.
        sweep = -sweep;
        d = -d;
    }
    addLine(arc_of(x1, y1, x2, y2, g, d, std::fabs(double(radius)), sweep));
}

// The arc through two ends that leaves the first in direction angle, in radians.
void CCreateKvd::OutputArc2(float x1, float y1, float x2, float y2, float angle)
{
    facade_lock lock;
    double g = std::hypot(double(x2) - x1, double(y2) - y1);
    if (g <= geom_tol) {
        addLine(straight(x1, y1, x2, y2, g));
        return;
    }
    // The chord is turned from the start tangent by half the sweep, so phi is that half. From
    // (0,0) to (2,2) with angle 0, phi is pi/4, the radius 2, the sweep pi/2 and the centre (0,2).
    double phi = std::atan2(double(y2) - y1, double(x2) - x1) - angle;
    double s = std::sin(phi);
    // When the chord runs along the tangent the sine is close to zero and the radius below would
    // grow without bound, so a line is written.
    if (std::fabs(s) < geom_angle_tol) {
        addLine(straight(x1, y1, x2, y2, g));
        return;
    }
    double radius = g / 2 / std::fabs(s);
    double d = std::cos(phi) * radius;
    if (phi < 0)
        d = -d;
    zgeomline_tag arc = arc_of(x1, y1, x2, y2, g, d, radius, 2 * phi);
    arc.length = static_cast<float>(std::fabs(2 * phi * radius));
    addLine(arc);
}

void CCreateKvd::OutputCircle(float cx, float cy, float radius)
{
    facade_lock lock;
    zgeomline_tag g{};
    // The circle starts and ends at one point, below the centre for a positive radius. A negative
    // radius starts above the centre and runs clockwise.
    g.start = g.end = zcoord_tag{cx, cy - radius};
    g.centre = zcoord_tag{cx, cy};
    g.radius = std::fabs(radius);
    g.sweep = radius < 0 ? -geom_2pi : geom_2pi;
    g.length = static_cast<float>(geom_2pi_d * std::fabs(double(radius)));
    addLine(g);
}

// Copies the curve's points into a new item, so the caller keeps its own. The curve is then
// inserted as it is or, with m_arcs set, replaced by arcs and lines in a section named "B" and the
// line.
void CCreateKvd::addBezier(zbezier* bezier)
{
    facade_lock lock;
    int line = 0;
    zitemtree* dest = GetDestUSec(&line);
    if (dest == nullptr)
        return;
    zitem* item = nullptr;
    item_new(&item, TBEZIER);
    zbezier* b = item_as_bezier(item);
    b->start = bezier->start;
    b->control1 = bezier->control1;
    b->control2 = bezier->control2;
    b->end = bezier->end;
    b->line = static_cast<int16_t>(line);
    b->type = bezier->type;
    b->pointage = bezier->pointage;
    if (!m_arcs) {
        itemtree_insert_item(m_pDoc, &item, dest);
        return;
    }
    // As arcs and lines, in a section of their own. The tolerance shrinks
    // with a short chord (the flag set), as the exported conversion does, so
    // that a small curve keeps its shape.
    facade_frame frame(m_pDoc, m_pView);
    // StartSection moves m_dest into the new section. The parent is put back at the end, so that
    // the next item does not land among this curve's pieces.
    zitemtree* parent = m_dest;
    zitemtree* section = StartSection("B", line, GRAPHICS_CLASS);
    itemlist_beziers_to_arcs_ex(m_pDoc, true, &item);
    // Numbering goes on from the section's last line, since StartSection may have returned one
    // that already has items.
    int next = line_last(section);
    while (item != nullptr) {
        zitem* piece = item;
        // The next piece is fetched before this one's link is cut, because each piece is inserted
        // singly and the rest of the list would otherwise be lost.
        item = item->link;
        piece->link = nullptr;
        piece->line = static_cast<int16_t>(++next);
        piece->type = m_type;
        piece->pointage = m_pointage;
        itemtree_insert_item(m_pDoc, &piece, section);
    }
    msgcode_clear();
    m_dest = parent;
}

// The arguments give both ends first and then the control points, unlike the order along the
// curve.
void CCreateKvd::OutputBezier(float sx, float sy, float ex, float ey, float c1x, float c1y, float c2x, float c2y)
{
    facade_lock lock;
    zbezier b{};
    b.start = zcoord_tag{sx, sy};
    b.control1 = zcoord_tag{c1x, c1y};
    b.control2 = zcoord_tag{c2x, c2y};
    b.end = zcoord_tag{ex, ey};
    b.type = m_type;
    b.pointage = m_pointage;
    addBezier(&b);
}

void CCreateKvd::OutputZBezier(zbezier* bezier)
{
    facade_lock lock;
    if (bezier == nullptr)
        return;
    // The caller's own struct is changed here: it comes back with the writer's type and pointage.
    bezier->type = m_type;
    bezier->pointage = m_pointage;
    addBezier(bezier);
}

void CCreateKvd::OutputDynArtPlaceholder(zdynartplaceholder* p)
{
    facade_lock lock;
    if (p == nullptr)
        return;
    int line = 0;
    if (GetDestUSec(&line) == nullptr)
        return;
    facade_frame frame(m_pDoc, m_pView);
    zitemtree* parent = m_dest;
    // A placeholder section is named by its line in hundreds, as labelled
    // lines are. The writer's lines follow one another, so an earlier
    // placeholder of the same hundred may hold that name already; reusing it
    // would overwrite that placeholder, so the new one is named by its whole
    // line instead (a name no earlier section can hold).
    char name[24];
    std::snprintf(name, sizeof name, "DA%d", line / 100);
    zitemtree* section = section_find_child(m_pDoc, parent, name);
    if (section != nullptr) {
        std::snprintf(name, sizeof name, "DA%d", line);
        section = section_find_child(m_pDoc, parent, name);
    }
    if (section == nullptr) {
        section = section_node_new(name);
        section_name_insert(section, name, line, parent);
        section->header->sclass = PLACEHOLDER_CLASS;
    }
    msgcode_clear();
    // The frame: the corners about the centre along the turned axes.
    const double a = double(p->angle) * DEG_TO_RAD;   // the factor the design uses both ways
    const double c = std::cos(a), s = std::sin(a);
    const double hw = p->width / 2.0, hh = p->height / 2.0;
    // The corners run counterclockwise from the lower left before turning, so consecutive points
    // are the ends of one side.
    const double corner[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    zcoord_tag pts[4];
    for (int i = 0; i < 4; ++i)
        pts[i] = zcoord_tag{static_cast<float>(p->centre.x + c * corner[i][0] - s * corner[i][1]),
                            static_cast<float>(p->centre.y + s * corner[i][0] + c * corner[i][1])};
    zitem* outline = nullptr;
    // The tail points at the link to fill next, which keeps the four lines in order; the index
    // modulo 4 joins the last corner to the first.
    zitem** tail = &outline;
    for (int i = 0; i < 4; ++i) {
        *tail = item_new_line(&pts[i], &pts[(i + 1) % 4]);
        tail = &(*tail)->link;
    }
    char kind[KVD_FOLD_NAME_LEN];
    char content[KVD_FOLD_NAME_LEN];
    char extra[KVD_FOLD_NAME_LEN];
    copy_bounded(kind, p->kind, sizeof kind);
    copy_bounded(content, p->content, sizeof content);
    copy_bounded(extra, p->extra, sizeof extra);
    // The kind is settled before the content, because an empty content takes over the kind,
    // including "UNKNOWN". Both buffers have the same size, so that copy fits.
    if (kind[0] == '\0')
        std::strcpy(kind, "UNKNOWN");
    if (content[0] == '\0')
        std::strcpy(content, kind);
    zdynartwrite w{};
    w.x_number = p->number;
    w.l_number = p->options[0];
    w.t_number = p->options[1];
    w.b_number = p->options[2];
    w.frame = outline;
    w.texts.t_text = content;
    w.texts.x_text = kind;
    w.texts.b_text = extra;
    w.texts.t_size = PLACEHOLDER_TEXT_SIZE;
    w.texts.b_size = PLACEHOLDER_TEXT_SIZE;
    w.texts.angle = static_cast<float>(a);
    w.texts.b_wanted = extra[0] != '\0';
    w.texts.fit = true;
    w.texts.t_point = p->centre;
    w.texts.centre = p->centre;
    w.t_class = GRAPHICS_CLASS;
    w.b_class = GRAPHICS_CLASS;
    dynart_write(m_pDoc, section, w);
    msgcode_clear();
    m_dest = parent;
}

// ---- Fold data ----

zFoldDesign2* CCreateKvd::CurrentDesign()
{
    facade_lock lock;
    if (m_current < 1)
        SetDesignNumber(1);
    if (m_current < 1 || m_current > m_count)
        return nullptr;
    return &m_designs[m_current - 1];
}

void CCreateKvd::SetDesignNumber(int n)
{
    facade_lock lock;
    if (n < 1)
        return;
    if (n > m_capacity) {
        // Some spare room avoids a new array for each design: design 1 allocates 20 records and
        // design 21 then 40. The zeroed memory makes skipped numbers valid empty designs. If the
        // allocation fails, the old array and the current design stay.
        int capacity = n + 19;
        auto* grown = static_cast<zFoldDesign2*>(std::calloc(static_cast<size_t>(capacity), sizeof(zFoldDesign2)));
        if (grown == nullptr)
            return;
        if (m_designs != nullptr)
            std::memcpy(grown, m_designs, sizeof(zFoldDesign2) * static_cast<size_t>(m_count));
        // Only the outer array is freed; the angle and bend arrays now belong to the copied
        // records.
        std::free(m_designs);
        m_designs = grown;
        m_capacity = capacity;
    }
    m_current = n;
    // The count is the highest number used, and Release and SetFoldVars go through every design up
    // to it.
    if (n > m_count)
        m_count = n;
}

void CCreateKvd::SetNumFoldAngles(int count, char* baseFace, float* viewSettings)
{
    facade_lock lock;
    zFoldDesign2* d = CurrentDesign();
    if (d == nullptr)
        return;
    // The old angles are dropped whatever the count, so a count of 0 clears them. The number is
    // raised only once the new array exists, so it never exceeds what can be indexed.
    std::free(d->foldAngles);
    d->foldAngles = nullptr;
    d->numFoldAngles = 0;
    // The view settings belong to the writer, not to the design: the last call that passes them
    // wins, and null keeps the earlier ones.
    if (viewSettings != nullptr)
        std::memcpy(m_viewSettings, viewSettings, sizeof m_viewSettings);
    copy_bounded(d->baseFace, baseFace, sizeof d->baseFace);
    if (count >= 1) {
        d->foldAngles = static_cast<zFoldAngle2*>(std::calloc(static_cast<size_t>(count), sizeof(zFoldAngle2)));
        if (d->foldAngles != nullptr)
            d->numFoldAngles = count;
    }
}

// Takes seven floats: x and y of the start, middle and end points, then the angle. The index
// counts from 1 and must lie within the number given to SetNumFoldAngles.
void CCreateKvd::SetFoldAngle(int index, float* data)
{
    facade_lock lock;
    zFoldDesign2* d = CurrentDesign();
    if (d == nullptr || data == nullptr || index < 1 || index > d->numFoldAngles)
        return;
    zFoldAngle2& a = d->foldAngles[index - 1];
    // On side 1 the x values change sign, which mirrors the fold about the y axis; the angle is
    // kept.
    float sign = m_side == 1 ? -1.0f : 1.0f;
    a.start[0] = sign * data[0];
    a.start[1] = data[1];
    a.middle[0] = sign * data[2];
    a.middle[1] = data[3];
    a.end[0] = sign * data[4];
    a.end[1] = data[5];
    a.angle = data[6];
    // Emptied so that references belonging to earlier points are not written with the new ones.
    // SetFoldVars skips an empty ref2.
    a.ref1[0] = '\0';
    a.ref2[0] = '\0';
}

void CCreateKvd::SetNumBends(int count)
{
    facade_lock lock;
    zFoldDesign2* d = CurrentDesign();
    // Unlike SetNumFoldAngles, a count below 1 keeps the bends already there.
    if (d == nullptr || count < 1)
        return;
    std::free(d->bends);
    d->bends = static_cast<zBendAngle2*>(std::calloc(static_cast<size_t>(count), sizeof(zBendAngle2)));
    d->numBends = d->bends != nullptr ? count : 0;
}

void CCreateKvd::SetBendAngle(char* name, float angle)
{
    facade_lock lock;
    zFoldDesign2* d = CurrentDesign();
    if (d == nullptr || d->bends == nullptr || name == nullptr)
        return;
    int named = 0;
    int found = -1;
    for (int i = 0; i < d->numBends; ++i) {
        if (d->bends[i].name[0] == '\0')
            continue;
        ++named;
        // Stored names are cut to KVD_FOLD_REF_LEN - 1 characters, so only that many are compared;
        // a longer name still finds its own entry.
        if (std::strncmp(d->bends[i].name, name, KVD_FOLD_REF_LEN - 1) == 0)
            found = i;
    }
    if (found < 0) {
        if (named >= d->numBends)
            return;
        // Slots fill from the front, so the number of named ones is the index of the first free
        // one: with two of three named, the new bend takes index 2. Once all are named, a new name
        // is ignored.
        found = named;
        copy_bounded(d->bends[found].name, name, KVD_FOLD_REF_LEN);
    }
    d->bends[found].angle = angle;
}

void CCreateKvd::SetBaseTrans(float* transform)
{
    facade_lock lock;
    zFoldDesign2* d = CurrentDesign();
    if (d == nullptr || transform == nullptr)
        return;
    std::memcpy(d->baseTrans, transform, sizeof d->baseTrans);
    // Without this mark setBaseTransVars writes nothing, so a transform of zeros can be told from
    // one never given.
    d->baseTransSet = 1;
}

void CCreateKvd::SaveFoldAngleData()
{
    facade_lock lock;
    if (m_pDoc == nullptr)
        return;
    makeCutHoles();
    // The references must be looked up before SetFoldVars, which writes ref1 and ref2 into the
    // variables.
    findFoldItemRefs();
    SetFoldVars();
}

void CCreateKvd::setBendVars(const char* prefix, const zFoldDesign2& design)
{
    facade_lock lock;
    for (int k = 0; k < design.numBends; ++k) {
        // The first bend of design 1 gives "FOLDA.BE1$" for its name and "FOLDA.BE1A" for its
        // angle.
        std::string base = std::string(prefix) + "BE" + std::to_string(k + 1);
        set_text(m_pDoc, base + "$", design.bends[k].name);
        set_real(m_pDoc, base + "A", design.bends[k].angle);
    }
}

void CCreateKvd::setBaseTransVars(const char* prefix, const zFoldDesign2& design)
{
    facade_lock lock;
    if (design.baseTransSet == 0)
        return;
    std::string group = std::string(prefix) + "BS1.";
    // The group is defined before its members, as is done for "FOLDA." and the design groups.
    var_define(m_pDoc, group.c_str());
    for (int i = 0; i < KVD_BASE_TRANS_VALUES; ++i)
        set_real(m_pDoc, group + base_trans_names[i], design.baseTrans[i]);
}

void CCreateKvd::SetFoldVars()
{
    facade_lock lock;
    // Design 1 decides: without fold angles there, nothing is written, even if later designs have
    // some.
    if (m_count < 1 || m_designs[0].numFoldAngles < 1)
        return;
    facade_frame frame(m_pDoc, m_pView);
    var_define(m_pDoc, "FOLDA.");
    int total1 = 0;
    for (int n = 1; n <= m_count; ++n) {
        const zFoldDesign2& d = m_designs[n - 1];
        std::string prefix = "FOLDA.";
        // Design 1 writes straight under "FOLDA.", while design 2 gets its own group "FOLDA.D2.".
        if (n >= 2) {
            prefix = "FOLDA.D" + std::to_string(n) + ".";
            var_define(m_pDoc, prefix.c_str());
        }
        // Angles first, then once more each angle that has a second reference.
        int total = d.numFoldAngles;
        for (int i = 0; i < d.numFoldAngles; ++i) {
            set_real(m_pDoc, prefix + "A" + std::to_string(i + 1), d.foldAngles[i].angle);
            set_text(m_pDoc, prefix + "I" + std::to_string(i + 1) + "$", d.foldAngles[i].ref1);
        }
        for (int i = 0; i < d.numFoldAngles; ++i) {
            if (d.foldAngles[i].ref2[0] == '\0')
                continue;
            // Repeats are numbered after the plain angles. With three angles of which the second
            // has a ref2, A4 and I4$ repeat that angle with its other reference, and the total is
            // 4.
            ++total;
            set_real(m_pDoc, prefix + "A" + std::to_string(total), d.foldAngles[i].angle);
            set_text(m_pDoc, prefix + "I" + std::to_string(total) + "$", d.foldAngles[i].ref2);
        }
        set_text(m_pDoc, prefix + "BASEF$", d.baseFace);
        setBendVars(prefix.c_str(), d);
        setBaseTransVars(prefix.c_str(), d);
        if (n == 1)
            total1 = total;
        else
            set_real(m_pDoc, prefix + "NFOLDS", static_cast<float>(total));
    }
    for (int i = 0; i < KVD_FOLD_VIEW_SETTINGS; ++i) {
        float v = m_viewSettings[i];
        // Settings outside their range are not set at all: a negative BCOLOR or THICK, or a FOVIEW
        // of zero or less.
        if ((i == V_BCOLOR || i == V_THICK) && v < 0.0f)
            continue;
        if (i == V_FOVIEW && v <= 0.0f)
            continue;
        // PERSP depends on the distance too: with PDIST at 0.1 or less, neither of the two is
        // written.
        if ((i == V_PDIST || i == V_PERSP) && m_viewSettings[V_PDIST] <= 0.1f)
            continue;
        set_real(m_pDoc, std::string("FOLDA.") + view_setting_names[i], v);
    }
    set_real(m_pDoc, "FOLDA.NFOLDS", static_cast<float>(total1));
    msgcode_clear();
}

}  // namespace KVDLib
