// CToolDragData: pointer-driven drawing tools for the host. Each pointer
// position is snapped by the snap engine (kernel/draw/snap_engine.h), the
// prompts follow the pointer or constrain it, and a finished drag becomes one
// command text run between BEGINUNDO and ENDUNDO. The tool owns deep copies
// of everything it keeps (preview, picked items, snap result), so copies of
// the tool are independent.

#include "KVDLib/tool_drag.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "KVDLib/cad_doc.h"
#include "api/facade.h"
#include "kernel/contour/chain_edit.h"
#include "kernel/geom/intersect.h"
#include "kernel/draw/drag_construct.h"
#include "kernel/draw/pick.h"
#include "kernel/draw/point_texts.h"
#include "kernel/draw/snap_engine.h"
#include "kernel/draw/snap_handles.h"
#include "kernel/draw/snap_marks.h"
#include "kernel/geom/segment.h"
#include "kernel/core/numfmt.h"
#include "kernel/core/text_routines.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/messages.h"
#include "kernel/core/zstate.h"

namespace {

constexpr double HALF_PI = 1.5707964;
constexpr double PI = 3.1415927;
constexpr double DEG = 180.0 / 3.14159265358979323846;
constexpr int PART_MAX = 500;        // one part of a command text
constexpr int REF_MAX = 400;         // a picked item's reference text
// Snap options handed to snap_run: checkSnapPoint takes this set for the tools from TOOL_TRIM to
// TOOL_BLEND and OPTS_DRAW for the others, so the order of the tool enum matters.
constexpr uint32_t OPTS_EDIT = 0xC000;
constexpr uint32_t OPTS_DRAW = 0xF600;
constexpr uint32_t OPTS2 = 14;
// The shift comes first, then the matrix, in the same member order that setViewPosition fills
// m_xform.
constexpr ztransform_tag kIdentity{0, 0, 1, 0, 0, 1};

// The direction in radians of an acute angle a (radians) in octant o.
double octant_dir(int o, double a)
{
    // The acute angle is measured from the nearest axis, so odd octants count back from the axis
    // ahead. Octant 1 with 30 degrees is direction 60, octant 3 with 30 is 150, and octant 7 with
    // 30 is -30. The mask wraps an octant number outside 0 to 7.
    switch (o & 7) {
    case 0: return a;
    case 1: return HALF_PI - a;
    case 2: return HALF_PI + a;
    case 3: return PI - a;
    case 4: return a - PI;
    case 5: return -(HALF_PI + a);
    case 6: return a - HALF_PI;
    default: return -a;
    }
}

// The acute angle (radians) and octant of a free direction t.
void dir_octant(double t, double* a, int* o)
{
    // fmod keeps the sign of t, so a negative direction is moved up one turn first. For example
    // -30 degrees becomes 330: quadrant 3, remainder 60, upper half, hence acute angle 30 in
    // octant 7, which octant_dir turns back into -30.
    t = std::fmod(t, 2 * PI);
    if (t < 0) t += 2 * PI;
    int q = int(std::floor(t / HALF_PI));
    if (q > 3) q = 3;
    double r = t - q * HALF_PI;
    // The limit lies just under a quarter of pi, so 45 degrees falls in the upper octant. Either
    // octant would give the same direction back for it.
    bool upper = r > 0.785398;
    *a = upper ? HALF_PI - r : r;
    *o = 2 * q + (upper ? 1 : 0);
}

// Copies text into a host buffer of DRAG_HOST_TEXT bytes.
void host_copy(char* out, const char* text)
{
    if (!out) return;
    // Longer text is cut so that the terminator still fits; the buffer must have room for
    // DRAG_HOST_TEXT bytes.
    size_t n = strnlen(text, DRAG_HOST_TEXT - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// A prompt text as the host left it: at most room - 1 characters.
std::string bounded(const char* text, int room)
{
    // The scan stops at room - 1 characters, so an array left without a terminator is not read
    // past its end.
    return std::string(text, strnlen(text, size_t(room - 1)));
}

// Appends a formatted part of at most PART_MAX characters; false when it does not fit.
bool part(std::string* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
bool part(std::string* out, const char* fmt, ...)
{
    char buf[PART_MAX + 1];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it wanted, so a text of 501 characters is refused here rather
    // than cut. The output is unchanged then, and a shortened command cannot be built.
    if (n < 0 || n > PART_MAX) return false;
    out->append(buf, size_t(n));
    return true;
}

// The part of the line through p along (ux, uy) inside the box, as a line item of rule type.
zitem* clipped_line(zcoord_tag p, double ux, double uy, const zsize_tag& box, int16_t type)
{
    // Each axis of the box narrows the range of distances t along the line, which runs both ways
    // from p. With a box of 0 to 100 by 0 to 50, p at (20,10) and direction (1,0), t ends as -20
    // to 80 and the item runs from (0,10) to (100,10).
    double t0 = -1e30, t1 = 1e30;
    const double lo[2] = {box.xmin, box.ymin}, hi[2] = {box.xmax, box.ymax};
    const double o[2] = {p.x, p.y}, d[2] = {ux, uy};
    for (int k = 0; k < 2; ++k) {
        // Parallel to this pair of sides there is no crossing to divide for: the line is either
        // outside for its whole length or not limited by this axis.
        if (std::fabs(d[k]) < 1e-12) {
            if (o[k] < lo[k] || o[k] > hi[k]) return nullptr;
            continue;
        }
        double a = (lo[k] - o[k]) / d[k], b = (hi[k] - o[k]) / d[k];
        if (a > b) std::swap(a, b);
        t0 = std::fmax(t0, a);
        t1 = std::fmin(t1, b);
    }
    // An empty range means the line misses the box. A start still near -1e30 means that neither
    // axis set a limit, as with a zero direction. Callers must expect null.
    if (!(t0 < t1) || t0 < -1e29) return nullptr;
    zcoord_tag a{float(p.x + t0 * ux), float(p.y + t0 * uy)}, b{float(p.x + t1 * ux), float(p.y + t1 * uy)};
    return item_new_line_typed(&a, &b, type, 0);
}

bool is_line_or_arc(const zitem* it)
{
    return it && it->kind == TLINE;
}

bool is_arc_like(const zitem* it)
{
    if (!it) return false;
    // A negative radius marks a straight segment; straight lines and arcs share the kind TLINE.
    if (it->kind == TLINE) return item_as_line(it)->seg.radius >= 0;
    return it->kind == TCONLINE && it->mode != 0;
}

// The message code and its text on the console for input the tool refuses.
void refuse(const char* code)
{
    // The code is cleared after the report so that a later msgcode_ok test does not take this
    // refusal for its own. Callers in this class hold a facade lock or frame around the call.
    msgcode_set(code);
    message_report(4095, nullptr, 0);
    msgcode_clear();
}

}  // namespace

namespace KVDLib {

zviewsnap* GetViewSnap(zview_tag* view)
{
    // The result points into the view itself, so it lives no longer than the view and writing
    // through it changes the view.
    return view ? &view->snap : nullptr;
}

// Walks the list of marks from its head, so index 0 is the first mark. It returns false past the
// end, which lets a caller count up until it fails. Both outputs are optional, and text needs room
// for SNAP_MARK_TEXT_MAX characters.
bool GetViewSnapMark(zview_tag* view, int index, zgeomline_tag* geometry, char* text)
{
    if (!view || index < 0) return false;
    facade_lock lock;
    const zsnapmark* m = view->snapmarks;
    for (int i = 0; m && i < index; ++i) m = m->next;
    if (!m) return false;
    if (geometry) *geometry = m->geom;
    if (text) {
        int16_t len = 0;
        // A mark without a text gives an empty string, since the length stays 0.
        text[0] = '\0';
        if (m->text) textblk_get_max(m->text, text, SNAP_MARK_TEXT_MAX - 1, &len);
        text[len] = '\0';
    }
    return true;
}

bool AddViewHandles(CCadDoc* doc, int kind, const char* refs)
{
    if (!doc || !doc->GetZDoc() || !doc->GetZView()) return false;
    facade_frame frame(doc->GetZDoc(), doc->GetZView());
    // Starting without a code lets the test after a failure tell whether the kernel set a code of
    // its own. UIDINV stands in when it did not, so that each failure reports something.
    msgcode_clear();
    if (view_handles_add_text(doc->GetZView(), kind, refs ? refs : "") == 1) return true;
    if (msgcode_ok()) msgcode_set("UIDINV");
    message_report(4095, nullptr, 0);
    msgcode_clear();
    return false;
}

void ClearViewHandles(CCadDoc* doc)
{
    if (!doc || !doc->GetZView()) return;
    facade_lock lock;
    view_handles_free(&doc->GetZView()->handles);
}

CToolDragData::CToolDragData()
    : m_pDoc(nullptr), m_pView(nullptr), m_pSnap(new zsnapresult), m_lastLocked(-1), m_pCadDoc(nullptr),
      m_width(0), m_height(0), m_snapPixels(5), m_x(0), m_y(0), m_snapTol(0), m_scale(1.0f), m_xform(kIdentity),
      m_extent{extent_empty_lo, extent_empty_hi, extent_empty_lo, extent_empty_hi}, m_prompts{}, m_pAngle(nullptr),
      m_pLength(nullptr), m_pX(nullptr), m_pY(nullptr), m_pRadius(nullptr), m_pOffset(nullptr), m_pCount(nullptr),
      m_count(0), m_current(0), m_tool(TOOL_NONE), m_done(0), m_snapLine(0), m_pickMode(0), m_clicks(0),
      m_firstState(0), m_preview(nullptr), m_cur{0, 0}, m_ref1{}, m_ref2{}, m_item1(nullptr), m_item2(nullptr),
      m_pick1{0, 0}, m_pick2{0, 0}, m_pickSnap{0, 0}, m_blendRadius(3.0f)
{
    // The result must be initialised before release() can clear it, and copyFrom calls release()
    // first.
    snapresult_init(m_pSnap);
}

// Delegating to the default constructor gives copyFrom valid empty members to release and a snap
// result of its own to fill.
CToolDragData::CToolDragData(const CToolDragData& other) : CToolDragData()
{
    copyFrom(other);
}

CToolDragData& CToolDragData::operator=(const CToolDragData& other)
{
    // Copying onto itself must be skipped: copyFrom releases the target's items first, which here
    // would be the very items to copy.
    if (this != &other) copyFrom(other);
    return *this;
}

CToolDragData::~CToolDragData()
{
    // release() frees what the snap result holds, while the result structure itself lives from
    // constructor to destructor and is deleted separately.
    release();
    delete m_pSnap;
}

void CToolDragData::release()
{
    facade_lock lock;
    itemlist_free(&m_preview);
    item_free(&m_item1);
    item_free(&m_item2);
    snapresult_clear(m_pSnap);
}

// A copy owns its own preview list, picked items and snap result rather
// than sharing the other tool's: both destructors free what they hold, so a
// shared list would be freed twice, and the next pointer move of either tool
// would free the list the other still hands to its host.
void CToolDragData::copyFrom(const CToolDragData& o)
{
    release();
    facade_lock lock;
    zsnapresult* snap = m_pSnap;
    // Plain members first, then the owned parts as copies of their own.
    m_pDoc = o.m_pDoc;
    // The document and view pointers stay shared. The tool does not free them, and a copy draws in
    // the same design.
    m_pView = o.m_pView;
    m_lastLocked = o.m_lastLocked;
    m_pCadDoc = o.m_pCadDoc;
    m_width = o.m_width;
    m_height = o.m_height;
    m_snapPixels = o.m_snapPixels;
    m_x = o.m_x;
    m_y = o.m_y;
    m_snapTol = o.m_snapTol;
    m_scale = o.m_scale;
    m_xform = o.m_xform;
    m_extent = o.m_extent;
    std::memcpy(m_prompts, o.m_prompts, sizeof m_prompts);
    // The named prompt pointers point into the tool's own m_prompts array, so a copy carries over
    // the index, not the address. If the other's m_pY is its m_prompts + 1, this one's becomes its
    // own m_prompts + 1; a plain copy would edit the other tool's prompts.
    auto rebase = [this, &o](zDragPromptData* p) { return p ? m_prompts + (p - o.m_prompts) : nullptr; };
    m_pAngle = rebase(o.m_pAngle);
    m_pLength = rebase(o.m_pLength);
    m_pX = rebase(o.m_pX);
    m_pY = rebase(o.m_pY);
    m_pRadius = rebase(o.m_pRadius);
    m_pOffset = rebase(o.m_pOffset);
    m_pCount = rebase(o.m_pCount);
    m_count = o.m_count;
    m_current = o.m_current;
    m_tool = o.m_tool;
    m_done = o.m_done;
    m_snapLine = o.m_snapLine;
    m_pickMode = o.m_pickMode;
    m_clicks = o.m_clicks;
    m_firstState = o.m_firstState;
    m_preview = itemlist_copy(o.m_preview);
    m_cur = o.m_cur;
    std::memcpy(m_ref1, o.m_ref1, sizeof m_ref1);
    std::memcpy(m_ref2, o.m_ref2, sizeof m_ref2);
    m_item1 = o.m_item1 ? item_copy(o.m_item1) : nullptr;
    m_item2 = o.m_item2 ? item_copy(o.m_item2) : nullptr;
    m_pick1 = o.m_pick1;
    m_pick2 = o.m_pick2;
    m_pickSnap = o.m_pickSnap;
    m_blendRadius = o.m_blendRadius;
    // The raw copy also takes the other's hit_item pointer. The next line must replace it with a
    // copy before anything clears this result, or both tools would free the same item.
    std::memcpy(snap, o.m_pSnap, sizeof *snap);
    snap->hit_item = o.m_pSnap->hit_item ? item_copy(o.m_pSnap->hit_item) : nullptr;
    m_pSnap = snap;
}

float CToolDragData::unitFactor() const
{
    // Prompt values are kept in model units; this factor divides them for display and multiplies
    // typed ones. At a unit of 25.4 a value of 50.8 shows as 2. Without a document, or with a unit
    // of 0 or less, the factor is 1.
    return m_pDoc && m_pDoc->unit > 0 ? m_pDoc->unit : 1.0f;
}

void CToolDragData::SetCadDoc(CCadDoc* doc)
{
    m_pCadDoc = doc;
    m_pDoc = doc ? doc->GetZDoc() : nullptr;
    m_pView = doc ? doc->GetZView() : nullptr;
    // A null document leaves all three pointers null, and the pointer methods then return without
    // acting.
    if (!m_pDoc) return;
    facade_frame frame(m_pDoc, m_pView);
    // A unit above 10 is treated as inches throughout this class; 3.175 is an eighth of an inch in
    // millimetres. This replaces a radius remembered from earlier blends.
    m_blendRadius = m_pDoc->unit > 10.0f ? 3.175f : 3.0f;
    if (m_pView) m_pView->word5 = 0;
}

void CToolDragData::setViewPosition(int width, int height, float xmin, float ymin, float xmax, float ymax)
{
    const float span = xmax - xmin;
    // The negated comparisons also catch values that are not numbers, and an infinite xmin or xmax
    // shows up in the span. On refusal the previous view stays in force.
    if (width <= 0 || height <= 0 || !(span > 0) || !std::isfinite(span) || !std::isfinite(ymin) ||
        !std::isfinite(ymax) || !(ymax > ymin)) {
        facade_lock lock;
        refuse("UIDVAL");
        return;
    }
    // The width alone sets the scale. A height of another proportion shows more or less of the
    // model around the same centre.
    const float s = float(width) / span;
    m_width = width;
    m_height = height;
    m_scale = s;
    const float cx = (xmin + xmax) / 2, cy = (ymin + ymax) / 2;
    // Pixel y runs down and model y up, hence the negative last factor. For 800 by 600 pixels
    // showing x 0 to 400 and y 0 to 300 the scale is 2 and the shift (0,600), so pixel (0,600) is
    // model (0,0) and pixel (800,0) is (400,300).
    m_xform = ztransform_tag{float(width) / 2 - s * cx, float(height) / 2 + s * cy, s, 0, 0, -s};
    // The member order is xmin, xmax, ymin, ymax, unlike the parameters. Guide lines are clipped
    // to this box.
    m_extent = zsize_tag{xmin, xmax, ymin, ymax};
    // This must follow the new m_scale, because the tolerance in model units is derived from it.
    setSnapToler2();
    facade_lock lock;
    snap_view_extent_set(m_extent);
}

void CToolDragData::setSnapToler(int pixels)
{
    // The pixel count is kept as well as the derived tolerance, so that a zoom can work the
    // tolerance out again.
    m_snapPixels = pixels;
    setSnapToler2();
}

void CToolDragData::setSnapToler2()
{
    // The tolerance in model units: 5 pixels at a scale of 2 are 2.5 units, so zooming in makes
    // snapping finer.
    m_snapTol = m_scale > 0 ? float(m_snapPixels) / m_scale : 0.0f;
}

zcoord_tag CToolDragData::toModel(int x, int y) const
{
    // The inverse of m_xform. It divides by m_scale, so onMouseMove and onClick first check that
    // the scale is above 0.
    return zcoord_tag{(float(x) - m_xform.tx) / m_scale, (m_xform.ty - float(y)) / m_scale};
}

// Empties the prompt list, which addPrompt then fills in order. With newTool false the tool, its
// pick mode and its click count survive, so the prompts can be rebuilt in the middle of an
// operation.
void CToolDragData::initToolPrompts(zToolType tool, bool newTool)
{
    m_count = 0;
    m_current = 0;
    m_done = 0;
    m_pAngle = m_pLength = m_pX = m_pY = m_pRadius = m_pOffset = m_pCount = nullptr;
    m_firstState = 0;
    if (newTool) {
        m_tool = tool;
        m_pickMode = 0;
        m_clicks = 0;
    }
}

void CToolDragData::addPrompt(zPromptType type)
{
    // At most five prompts are held; a further one, or one of an unknown type, is dropped without
    // a message.
    if (m_count >= 5 || type < PROMPT_LENGTH || type > PROMPT_COUNT) return;
    zDragPromptData* p = &m_prompts[m_count];
    *p = zDragPromptData{};
    p->type = type;
    p->units = type == PROMPT_ANGLE ? PROMPT_UNITS_ANGLE : type == PROMPT_COUNT ? PROMPT_UNITS_NUMBER : PROMPT_UNITS_DISTANCE;
    // The first prompt added is the current one, matching the m_current of 0 left by
    // initToolPrompts.
    p->current = m_count == 0 ? 1 : 0;
    switch (type) {
    case PROMPT_LENGTH: m_pLength = p; break;
    case PROMPT_ANGLE: m_pAngle = p; break;
    case PROMPT_X: m_pX = p; break;
    case PROMPT_Y: m_pY = p; break;
    case PROMPT_RADIUS: m_pRadius = p; break;
    case PROMPT_OFFSET: m_pOffset = p; break;
    case PROMPT_COUNT: m_pCount = p; break;
    }
    // This reads m_tool, so the tool must be set before its prompts are added. The value is in
    // model units and the text in user units.
    if (type == PROMPT_RADIUS && m_tool == TOOL_BLEND) {
        p->value = m_blendRadius;
        textVal(m_blendRadius / unitFactor(), p->units, p->text);
    } else if (type == PROMPT_COUNT) {
        p->value = 2;
        std::strcpy(p->text, "2");
    }
    ++m_count;
    m_firstState = 0;
}

void CToolDragData::setCurrentPrompt(int index)
{
    if (index < 0 || index >= m_count) return;
    for (int i = 0; i < m_count; ++i) {
        // Moving the mark leaves the locks alone: a locked prompt goes on constraining the drag
        // when it is no longer current.
        m_prompts[i].current = i == index ? 1 : 0;
        m_prompts[i].snapped = 0;
    }
    m_current = index;
}

// ---- Values and texts

float CToolDragData::snapValue(zPromptUnitsType units, float value)
{
    // The step is 5 for angles, 1.5875 (a sixteenth of an inch) for distances in inch designs, and
    // 1 otherwise. So 33 degrees gives 35, a distance of 52.3 gives 52, and 5.0 in an inch design
    // gives 4.7625.
    double step = units == PROMPT_UNITS_ANGLE ? 5.0 : units == PROMPT_UNITS_DISTANCE && unitFactor() > 10.0f ? 1.5875 : 1.0;
    return float(std::round(double(value) / step) * step);
}

bool CToolDragData::snapDistValue(float* value)
{
    float r = snapValue(PROMPT_UNITS_DISTANCE, *value);
    // The rounded value is taken if it lies closer than the snap tolerance. At a tolerance of
    // 0.25, 52.2 becomes 52 while 52.3 is left as it is; at 2.5 with a step of 1 each value
    // rounds.
    if (std::fabs(r - *value) >= m_snapTol) return false;
    *value = r;
    return true;
}

void CToolDragData::textVal(float value, zPromptUnitsType units, char* out)
{
    if (!out) return;
    facade_lock lock;
    const bool inch = unitFactor() > 10.0f;
    // The value must already be in user units. Distances get three decimals in inch designs and
    // two otherwise, angles two and counts none.
    int dec = units == PROMPT_UNITS_NUMBER ? 0 : units == PROMPT_UNITS_ANGLE ? 2 : inch ? 3 : 2;
    char letter = units == PROMPT_UNITS_DISTANCE && inch ? 'F' : 'D';
    char buf[NUMFMT_BUFFER_MAX];
    int16_t len = 0;
    real_format(double(value), letter, 0, dec, buf, 0, &len);
    // A value that cannot be formatted gives an empty text, and its code is cleared so that it
    // does not fail the caller's next check.
    if (!msgcode_ok()) {
        msgcode_clear();
        len = 0;
    }
    int s = 0;
    while (s < len && buf[s] == ' ') ++s;
    int n = std::min(len - s, DRAG_VALUE_TEXT - 1);
    std::memcpy(out, buf + s, size_t(n > 0 ? n : 0));
    out[n > 0 ? n : 0] = '\0';
}

bool CToolDragData::isXYPrompts()
{
    // Holds when the locked prompt and the current one are X and Y in either order. It relies on
    // m_lastLocked, which each pointer move works out again.
    if (m_lastLocked < 0 || m_lastLocked >= m_count) return false;
    zPromptType a = m_prompts[m_lastLocked].type, b = m_prompts[m_current].type;
    return (a == PROMPT_X && b == PROMPT_Y) || (a == PROMPT_Y && b == PROMPT_X);
}

bool CToolDragData::isLenXPrompts(zDragPromptData** other)
{
    if (m_lastLocked < 0 || m_lastLocked >= m_count) return false;
    zPromptType a = m_prompts[m_lastLocked].type, b = m_prompts[m_current].type;
    // This finds the partner of the length prompt. When neither of the two is a length it yields
    // PROMPT_LENGTH, which the next test rejects together with an angle partner.
    zPromptType o = a == PROMPT_LENGTH ? b : b == PROMPT_LENGTH ? a : PROMPT_LENGTH;
    if (o != PROMPT_X && o != PROMPT_Y) return false;
    if (other) *other = o == PROMPT_X ? m_pX : m_pY;
    return true;
}

void CToolDragData::getPromptText(zDragPromptData* p, char* out)
{
    if (!out) return;
    out[0] = '\0';
    if (!p) return;
    std::string expr = bounded(p->expr, DRAG_EXPR_TEXT);
    // An expression from a snap point wins over the number, so the command refers to the point
    // itself rather than to a rounded coordinate.
    if (!expr.empty()) {
        host_copy(out, expr.c_str());
        return;
    }
    char t[DRAG_VALUE_TEXT];
    // Values are stored as a magnitude with a separate sign flag; here they become one signed
    // number in user units.
    const float signed_value = (p->sign ? -p->value : p->value) / unitFactor();
    if (isXYPrompts() && (p->type == PROMPT_X || p->type == PROMPT_Y)) {
        textVal(signed_value, p->units, t);
        // As an X and Y pair the offsets are written relative to the current point: 12 follows
        // "#X+", while -5 brings its own minus and gets no plus.
        std::string s = p->type == PROMPT_X ? "#X" : "#Y";
        if (t[0] != '-') s += "+";
        s += t;
        host_copy(out, s.c_str());
        return;
    }
    if (p->type == PROMPT_ANGLE) {
        // The prompt holds the acute angle but the command needs the direction: 30 in octant 1
        // goes out as 60.
        double d = octant_dir(p->octant, double(p->value) / DEG) * DEG;
        textVal(float(d), PROMPT_UNITS_ANGLE, t);
    } else if (p->type == PROMPT_COUNT) {
        // A count is cut to a whole number, so 3.7 becomes 3.
        textVal(float(int(p->value)), PROMPT_UNITS_NUMBER, t);
    } else {
        textVal(signed_value, p->units, t);
    }
    host_copy(out, t);
}

void CToolDragData::getPromptText2(zDragPromptData* p, char* out)
{
    if (!out) return;
    out[0] = '\0';
    if (!p) return;
    // The table is indexed by prompt type, so its order must match the enum.
    static const char* const words[7] = {"LEN", "AT", "BYX", "BYY", "RAD", "RAD", "RAD"};
    const char* word = words[p->type >= 0 && p->type <= 6 ? p->type : 0];
    bool has_expr = p->expr[0] != '\0';
    // A plain number is a distance to go, hence BYX and BYY. An expression such as XORD(...) is a
    // coordinate to reach, so the word changes to TOX or TOY.
    if (p->type == PROMPT_X && has_expr) word = "TOX";
    if (p->type == PROMPT_Y && has_expr) word = "TOY";
    char text[DRAG_HOST_TEXT];
    getPromptText(p, text);
    std::string s = std::string(word) + " " + text;
    host_copy(out, s.c_str());
}

// ---- Pointer

zDragPromptData* CToolDragData::lockedOther()
{
    // Finds the first locked prompt besides the current one. Together with the current prompt it
    // fixes the end point, which is why onSet takes it as the sign to finish.
    for (int i = 0; i < m_count; ++i)
        if (i != m_current && m_prompts[i].locked) return &m_prompts[i];
    return nullptr;
}

void CToolDragData::checkSnapPoint()
{
    m_snapLine = 0;
    if (!m_pDoc || !m_pDoc->root) return;
    zitemref root{};
    itemref_init(m_pDoc, m_pDoc->root, &root);
    zseldata filter{};
    filter_init(&filter);
    uint32_t opts = m_tool >= TOOL_TRIM && m_tool <= TOOL_BLEND ? OPTS_EDIT : OPTS_DRAW;
    // The search starts at m_cur, so the caller must have put the raw pointer position there. The
    // tolerance is in model units.
    snap_run(m_pSnap, &root, &filter, 0, kIdentity, m_cur, m_snapTol, opts, OPTS2, false, false);
    filter_reset(&filter);
    msgcode_clear();
    // A snap point moves the drag onto itself and ends the search; the crossing with a line below
    // is tried when there is none.
    if (m_pSnap->snapped) {
        m_cur = m_pSnap->point;
        return;
    }
    if ((m_tool == TOOL_MOVE || m_tool == TOOL_LINE) && m_pAngle && m_pAngle->locked && m_pSnap->hit_item &&
        m_pSnap->hit_item->kind == TLINE && m_pView) {
        // With a locked angle, a line under the pointer can still fix the end: the point where the
        // locked direction through the current point meets that line.
        double dir = octant_dir(m_pAngle->octant, double(m_pAngle->value) / DEG);
        zitem* ray = clipped_line(m_pView->cur_point, std::cos(dir), std::sin(dir), m_extent, 1);
        if (!ray) return;
        zcoord_tag p1{}, p2{};
        int n = segments_intersect(&item_as_line(ray)->seg, &item_as_line(m_pSnap->hit_item)->seg, &p1, &p2);
        // The temporary line is freed before the test for no crossing returns, so neither path
        // leaks it.
        item_free(&ray);
        if (n <= 0) return;
        zcoord_tag p = p1;
        // An arc can be crossed twice; the crossing nearer the pointer is taken.
        if (n == 2 && std::hypot(p2.x - m_cur.x, p2.y - m_cur.y) < std::hypot(p1.x - m_cur.x, p1.y - m_cur.y)) p = p2;
        // A crossing too far from the pointer is ignored. m_snapLine tells makeGeometry to write
        // "AT ... TOLINE ..." with the reference of the line.
        if (std::hypot(p.x - m_cur.x, p.y - m_cur.y) <= m_snapTol) {
            m_cur = p;
            m_snapLine = 1;
        }
    }
}

// Turns a pointer position into prompt values and a preview. It snaps the point, applies the
// locked prompts, rounds the current prompt, and then writes the others to match. The returned
// list belongs to the tool and is freed by the next call, so the host must not keep or free it.
zitem* CToolDragData::onMouseMove(int x, int y)
{
    if (!m_pDoc || !m_pView || m_scale <= 0) return nullptr;
    facade_frame frame(m_pDoc, m_pView);
    itemlist_free(&m_preview);
    // The pixels are kept so that onEnter can repeat the move after a typed value.
    m_x = x;
    m_y = y;
    m_lastLocked = -1;
    if (zDragPromptData* l = lockedOther()) m_lastLocked = int(l - m_prompts);
    const zcoord_tag pointer = toModel(x, y);
    // Offsets count from the current point of the view, except for a construction line through a
    // snapped point, which starts at that point.
    const zcoord_tag base = m_tool == TOOL_CONSTRUCT && m_pickMode == 3 ? m_pickSnap : m_pView->cur_point;
    m_cur = pointer;
    checkSnapPoint();
    // These cases need the snap result but have nothing to drag, so there is no preview.
    if (m_count == 0 || m_tool == TOOL_DIVIDE || m_tool == TOOL_BLEND) return nullptr;
    const bool snap_active = m_pSnap->snapped != 0;
    const float unit = unitFactor();
    const float tol = m_snapTol;
    // px and py stay the offset of the pointer, snapped if it was; dx and dy are the result that
    // locked prompts and rounding change. The sign of px and py later picks between two solutions.
    double px = double(m_cur.x) - base.x, py = double(m_cur.y) - base.y;
    double dx = px, dy = py;
    auto signed_of = [](const zDragPromptData* p) { return double(p->sign ? -p->value : p->value); };
    const bool lx = m_pX && m_pX->locked, ly = m_pY && m_pY->locked;
    const bool la = m_pAngle && m_pAngle->locked, ll = m_pLength && m_pLength->locked;
    if (lx) dx = signed_of(m_pX);
    if (ly) dy = signed_of(m_pY);
    double dir = 0;
    if (la)
        dir = octant_dir(m_pAngle->octant, double(m_pAngle->value) / DEG);
    else
        dir = std::atan2(py, px);
    // With X or Y locked this length already contains the locked offset, because dx and dy were
    // replaced above.
    double L = ll ? signed_of(m_pLength) : std::hypot(dx, dy);
    double shown_angle = 0;
    int octant = m_pAngle ? m_pAngle->octant : 0;
    dir_octant(dir, &shown_angle, &octant);
    bool angle_snapped = false;
    double radius = 0, offset = 0;
    zDragPromptData* cur = m_count > 0 ? &m_prompts[m_current] : nullptr;
    switch (cur ? cur->type : PROMPT_LENGTH) {
    case PROMPT_LENGTH: {
        // The rounded length is taken when it lies within the tolerance of
        // the dragged one, the tolerance itself included (as for the angle).
        float r = snapValue(PROMPT_UNITS_DISTANCE, float(L));
        if (std::fabs(r - L) <= tol) {
            L = r;
            cur->snapped = snap_active ? 0 : 1;
        }
        if (la) {
            // With a locked angle the length is the pointer's projection on that direction. It
            // turns negative behind the base point: direction 0 and a pointer 20 to the left give
            // -20.
            float proj = float(px * std::cos(dir) + py * std::sin(dir));
            snapDistValue(&proj);
            L = proj;
            dx = L * std::cos(dir);
            dy = L * std::sin(dir);
        } else if (lx) {
            // The length and a locked X leave the Y by Pythagoras: length 50 and X 30 give 40, or
            // -40 when the pointer is below the base. A length shorter than the locked offset
            // gives 0 instead of a root of a negative number.
            double a = L * L - dx * dx;
            dy = a > 0 ? std::copysign(std::sqrt(a), py) : 0;
        } else if (ly) {
            double a = L * L - dy * dy;
            dx = a > 0 ? std::copysign(std::sqrt(a), px) : 0;
        }
        dir_octant(std::atan2(dy, dx), &shown_angle, &octant);
        break;
    }
    case PROMPT_ANGLE: {
        if (m_tool == TOOL_CONSTRUCT) {
            std::string e = snap_active ? m_pSnap->expr : "";
            // A reference too long for the prompt is dropped whole, since a cut one would name
            // something else.
            std::snprintf(cur->expr, DRAG_EXPR_TEXT, "%s", e.size() < size_t(DRAG_EXPR_TEXT) ? e.c_str() : "");
        }
        // The acute angle is rounded within its octant and then turned back into a direction: 43
        // in octant 0 becomes 45.
        double deg = snapValue(PROMPT_UNITS_ANGLE, float(shown_angle * DEG));
        double rdir = octant_dir(octant, deg / DEG);
        double len = std::hypot(dx, dy);
        if (ll) len = L;
        double ex = base.x + len * std::cos(rdir), ey = base.y + len * std::sin(rdir);
        // The test is on distance, not on angle, so a longer drag allows finer angles. With a
        // tolerance of 2.5, one degree off moves the end by 1.75 at length 100 and is rounded; at
        // length 200 it moves 3.5 and is not.
        if (std::hypot(ex - pointer.x, ey - pointer.y) <= tol && !snap_active) {
            shown_angle = deg / DEG;
            dir = rdir;
            angle_snapped = true;
            cur->snapped = 1;
            dx = len * std::cos(rdir);
            dy = len * std::sin(rdir);
        }
        if (ll) {
            dx = L * std::cos(rdir);
            dy = L * std::sin(rdir);
        } else if (lx) {
            double c = std::cos(dir);
            // Close to vertical the tangent has no usable value for a locked X, so the dragged
            // length gives the reach instead. The case of a locked Y close to horizontal mirrors
            // this.
            dy = std::fabs(c) < 1e-5 ? std::copysign(L, std::sin(dir)) : dx * std::tan(dir);
        } else if (ly) {
            double s = std::sin(dir);
            dx = std::fabs(s) < 1e-5 ? std::copysign(L, std::cos(dir)) : dy * std::cos(dir) / s;
        }
        break;
    }
    case PROMPT_X:
    case PROMPT_Y: {
        const bool isx = cur->type == PROMPT_X;
        float v = float(isx ? px : py);
        if (snapDistValue(&v)) cur->snapped = snap_active ? 0 : 1;
        if (isx)
            dx = v;
        else
            dy = v;
        if (la) {
            // With a locked angle the other coordinate follows the slope: X 30 at 45 degrees gives
            // Y 30. If the direction runs square to the dragged axis, that offset can only be 0,
            // and dividing by it is avoided.
            double c = std::cos(dir), s = std::sin(dir);
            if (isx) {
                if (std::fabs(c) < 1e-5)
                    dx = 0;
                else
                    dy = dx * s / c;
            } else {
                if (std::fabs(s) < 1e-5)
                    dy = 0;
                else
                    dx = dy * c / s;
            }
        } else if (ll) {
            double known = isx ? dx : dy;
            // A locked length of 50 with X at 30 leaves 40 for Y, on the pointer's side. An offset
            // longer than the locked length leaves 0.
            double a = L * L - known * known;
            double other = a > 0 ? std::sqrt(a) : 0;
            if (isx)
                dy = std::copysign(other, py);
            else
                dx = std::copysign(other, px);
        }
        if (!la) dir_octant(std::atan2(dy, dx), &shown_angle, &octant);
        break;
    }
    case PROMPT_RADIUS: {
        float r = float(std::hypot(px, py));
        snapDistValue(&r);
        radius = r;
        break;
    }
    case PROMPT_OFFSET: {
        if (m_item1) {
            if (m_pickMode == 1 && m_item1->kind == TLINE) {
                zcoord_tag foot{};
                float along = 0, off = 0;
                seg_project_point(&item_as_line(m_item1)->seg, &m_cur, &foot, &along, &off);
                offset = off;
            } else if (m_item1->kind == TLINE) {
                const zgeomline_tag& s = item_as_line(m_item1)->seg;
                // For an arc the offset is the distance to the centre less the radius, so it is
                // positive outside and negative inside: radius 20 with the pointer 15 from the
                // centre gives -5.
                offset = std::hypot(double(m_cur.x) - s.centre.x, double(m_cur.y) - s.centre.y) - s.radius;
            }
            float o = float(offset);
            snapDistValue(&o);
            offset = o;
        }
        break;
    }
    default:
        break;
    }
    // The prompts take the results (locked ones keep theirs).
    auto show = [this, unit](zDragPromptData* p, double v) {
        if (!p || p->locked) return;
        // This is the split into magnitude and sign that signed_of and getPromptText put together
        // again.
        p->value = float(std::fabs(v));
        p->sign = v < 0 ? 1 : 0;
        float tv = float(v) / (p->units == PROMPT_UNITS_DISTANCE ? unit : 1.0f);
        // Distances are shown without a minus; the direction is kept in the sign flag.
        textVal(p->units == PROMPT_UNITS_DISTANCE ? std::fabs(tv) : tv, p->units, p->text);
    };
    show(m_pX, dx);
    show(m_pY, dy);
    // A length prompt that is not the one being dragged shows the length of
    // the offset as the current prompt left it (an X rounded to its step, an
    // angle taken at its step), not the pointer's raw distance: that would
    // show a length the preview line does not have.
    if (cur && (cur->type == PROMPT_LENGTH || !ll)) show(m_pLength, cur->type == PROMPT_LENGTH ? L : std::hypot(dx, dy));
    if (m_pAngle && !m_pAngle->locked) {
        // The prompt shows the acute angle, so the octant must be stored with it or the direction
        // would be lost.
        m_pAngle->value = float(shown_angle * DEG);
        m_pAngle->octant = octant;
        m_pAngle->sign = 0;
        textVal(m_pAngle->value, PROMPT_UNITS_ANGLE, m_pAngle->text);
    }
    if (m_pRadius && !m_pRadius->locked && cur && cur->type == PROMPT_RADIUS) {
        m_pRadius->value = float(radius);
        m_pRadius->sign = 0;
        textVal(float(radius) / unit, PROMPT_UNITS_DISTANCE, m_pRadius->text);
    }
    if (m_pOffset && cur && cur->type == PROMPT_OFFSET) show(m_pOffset, offset);
    // The expression of the snap reference replaces the current value. The
    // angle prompt of the construction-line tool keeps the snap reference it
    // took above: clearing it here, as for the other prompts, would drop it
    // on every move, and the command could never go "TO" the snapped point.
    if (cur && !(m_tool == TOOL_CONSTRUCT && cur->type == PROMPT_ANGLE)) {
        // The expression is built afresh on each move, so it lasts just as long as the pointer
        // stays on a snap point.
        cur->expr[0] = '\0';
        if (snap_active) {
            const char* R = m_pSnap->expr;
            std::string e;
            char a[DRAG_HOST_TEXT] = "";
            switch (cur->type) {
            case PROMPT_LENGTH:
                if (m_pAngle && m_pAngle->locked) {
                    // The angle goes in as the drag direction (the prompt's
                    // command text), not as the acute angle the prompt shows:
                    // that would project on the wrong direction in every
                    // octant but the first.
                    getPromptText(m_pAngle, a);
                    // The sign comes from show() above, so this must run after the prompts took
                    // their values.
                    e = std::string(cur->sign ? "-" : "") + "PROJLEN(" + R + ",(#X,#Y)," + a + ")";
                }
                break;
            case PROMPT_X: e = std::string("XORD(") + R + ")"; break;
            case PROMPT_Y: e = std::string("YORD(") + R + ")"; break;
            case PROMPT_RADIUS: e = std::string("DIST((#X,#Y),") + R + ")"; break;
            case PROMPT_OFFSET: e = R; break;
            default: break;
            }
            // An expression that does not fit the prompt leaves the value in charge.
            if (e.size() < size_t(DRAG_EXPR_TEXT)) std::memcpy(cur->expr, e.c_str(), e.size() + 1);
        }
    }
    // Preview.
    const zcoord_tag end{float(base.x + dx), float(base.y + dy)};
    zitem* guide = nullptr;
    if (cur && cur->type == PROMPT_RADIUS) {
        // The circle is made with twice the radius, as in the offset preview below.
        m_preview = item_new_circle(1, base.x, base.y, float(2 * radius));
    } else if (cur && cur->type == PROMPT_OFFSET) {
        if (m_item1 && m_item1->kind == TLINE) {
            const zgeomline_tag& s = item_as_line(m_item1)->seg;
            if (m_pickMode == 1 && s.radius < 0) {
                // The lower limit on the length avoids a division by zero for a segment without
                // extent.
                double ux = (double(s.end.x) - s.start.x) / std::max(1e-9, double(s.length));
                double uy = (double(s.end.y) - s.start.y) / std::max(1e-9, double(s.length));
                // The shift is along the left normal (-uy, ux): for a line heading in +x an offset
                // of 5 lies 5 above it. The preview line is then drawn across the whole view box.
                zcoord_tag p{float(s.start.x - uy * offset), float(s.start.y + ux * offset)};
                m_preview = clipped_line(p, ux, uy, m_extent, 31);
            } else {
                m_preview = item_new_circle(31, s.centre.x, s.centre.y, float(2 * (s.radius + offset)));
            }
        }
    } else {
        // From here m_cur is the constrained end rather than the pointer; getSnapPoints reports it
        // when no snap point is active.
        m_cur = end;
        if (m_tool == TOOL_RECTANGLE) {
            zcoord_tag c[4] = {base, {end.x, base.y}, end, {base.x, end.y}};
            for (int i = 0; i < 4; ++i) itemlist_append(&m_preview, item_new_line_typed(&c[i], &c[(i + 1) % 4], 1, 0));
        } else {
            m_preview = item_new_line_typed(&base, &end, 1, 0);
        }
        if (cur) {
            double gdir = std::atan2(dy, dx);
            // The guide shows along which line the end may slide at the current value: square to
            // the drag for a length, upright for an X, level for a Y, and along the drag for an
            // angle taken at its step.
            switch (cur->type) {
            case PROMPT_LENGTH: guide = clipped_line(end, -std::sin(gdir), std::cos(gdir), m_extent, 31); break;
            case PROMPT_ANGLE:
                if (angle_snapped) guide = clipped_line(end, std::cos(gdir), std::sin(gdir), m_extent, 31);
                break;
            case PROMPT_X: guide = clipped_line(end, 0, 1, m_extent, 31); break;
            case PROMPT_Y: guide = clipped_line(end, 1, 0, m_extent, 31); break;
            default: break;
            }
        }
        if (guide) itemlist_append(&m_preview, guide);
    }
    msgcode_clear();
    return m_preview;
}

bool CToolDragData::selectLinePoint(int x, int y)
{
    m_cur = toModel(x, y);
    checkSnapPoint();
    // onClick has already counted this click, so 2 means the second pick, which fills the second
    // set of reference, item and point.
    const bool second = m_clicks == 2 && (m_tool == TOOL_DIVIDE || (m_tool >= TOOL_INTERSECT && m_tool <= TOOL_BLEND));
    char* ref = second ? m_ref2 : m_ref1;
    zitem** item = second ? &m_item2 : &m_item1;
    zcoord_tag* at = second ? &m_pick2 : &m_pick1;
    if (m_pSnap->snapped) {
        // The length is checked before the copy, because the reference buffers are of fixed size.
        if (std::strlen(m_pSnap->expr) >= size_t(REF_MAX)) {
            refuse("UITBUF");
            return false;
        }
        // Pick mode 3 stands for a snapped point, 2 for an arc or circle and 1 for a straight
        // line. makeGeometry chooses the form of the command from it.
        m_pickMode = 3;
        std::strcpy(ref, m_pSnap->expr);
        m_pickSnap = m_pSnap->point;
        *at = m_pSnap->point;
        // From a point a construction line needs a direction, so the prompts are replaced by a
        // single angle. A picked line asks for an offset instead, further down.
        if (m_tool == TOOL_CONSTRUCT) {
            m_count = 1;
            m_current = 0;
            m_prompts[0] = zDragPromptData{};
            m_prompts[0].type = PROMPT_ANGLE;
            m_prompts[0].units = PROMPT_UNITS_ANGLE;
            m_prompts[0].current = 1;
            m_pAngle = &m_prompts[0];
            m_pLength = m_pX = m_pY = m_pRadius = m_pOffset = m_pCount = nullptr;
            m_firstState = 2;
        }
        return true;
    }
    const zitem* hit = m_pSnap->hit ? m_pSnap->hit_item : nullptr;
    if (!hit) return false;
    bool ok;
    if (m_tool == TOOL_DIVIDE || m_tool == TOOL_TRIM)
        ok = is_line_or_arc(hit) && !second && m_clicks <= 1;
    else if (m_tool >= TOOL_INTERSECT && m_tool <= TOOL_BLEND)
        ok = is_line_or_arc(hit);
    else
        ok = is_line_or_arc(hit) || hit->kind == TCONLINE;
    // Trim and divide take a line or arc with their first click, the intersect and blend tools
    // take lines or arcs, and other tools also accept construction lines.
    if (!ok) return false;
    if (std::strlen(m_pSnap->hit_ref) >= size_t(REF_MAX)) {
        refuse("UITBUF");
        return false;
    }
    m_pickMode = is_arc_like(hit) ? 2 : 1;
    std::strcpy(ref, m_pSnap->hit_ref);
    // The earlier pick is freed and the new one copied, since the snap result will be filled anew
    // on the next move.
    item_free(item);
    *item = item_copy(hit);
    // The later previews and intersections test for TLINE, so a construction line is converted.
    // The pick mode was read before this.
    if (*item && (*item)->kind == TCONLINE) conline_to_item(item);
    *at = m_cur;
    if (m_tool == TOOL_DIVIDE) m_count = std::min(m_count, 1);
    if (m_tool == TOOL_CONSTRUCT && m_count > 0) {
        zDragPromptData& p = m_prompts[0];
        p = zDragPromptData{};
        p.type = PROMPT_OFFSET;
        p.units = PROMPT_UNITS_DISTANCE;
        p.current = 1;
        m_pOffset = &p;
        m_pAngle = m_pLength = m_pX = m_pY = m_pRadius = m_pCount = nullptr;
        m_count = 1;
        m_current = 0;
        m_firstState = 1;
    }
    return true;
}

void CToolDragData::onClick(int x, int y)
{
    if (!m_pDoc || !m_pView || m_scale <= 0) return;
    // A click while the current prompt is locked is not counted, except for the blend tool, whose
    // clicks also select its two items.
    const bool counted = m_tool == TOOL_BLEND || m_count == 0 || !m_prompts[m_current].locked;
    if (counted) ++m_clicks;
    bool picks = false;
    switch (m_tool) {
    case TOOL_CONSTRUCT:
    case TOOL_TRIM: picks = m_clicks <= 1; break;
    // After a snapped point the divide tool takes its next click as another pick; after a line it
    // needs none.
    case TOOL_DIVIDE: picks = m_clicks <= 1 || m_pickMode == 3; break;
    case TOOL_INTERSECT:
    case TOOL_INTERSECT2:
    case TOOL_BLEND: picks = m_clicks <= 2; break;
    default: break;
    }
    if (picks) {
        bool ok;
        {
            // The inner braces end this frame before makeGeometry starts running commands.
            facade_frame frame(m_pDoc, m_pView);
            ok = selectLinePoint(x, y);
        }
        if (!ok) {
            // A click that hits nothing does not count: take back only a
            // click that was counted above.
            if (counted && m_clicks > 0) --m_clicks;
            return;
        }
        // Decides whether the picks are enough: one line or arc for trim and divide, two clicks
        // when divide began at a point, and two items for intersect and blend.
        bool build = (m_tool == TOOL_DIVIDE && (m_clicks >= 2 || m_pickMode <= 2)) ||
                     (m_tool == TOOL_TRIM && m_pickMode <= 2) ||
                     (m_tool >= TOOL_INTERSECT && m_tool <= TOOL_BLEND && m_clicks >= 2);
        if (build) makeGeometry();
        return;
    }
    m_firstState = 0;
    // The move brings the prompts to the clicked position first; onSet then locks those values.
    onMouseMove(x, y);
    onSet();
}

void CToolDragData::onEnter()
{
    if (!m_pCadDoc || m_count == 0) return;
    zDragPromptData* p = &m_prompts[m_current];
    std::string text = bounded(p->text, DRAG_VALUE_TEXT);
    float v = 0;
    // The typed text is evaluated as an expression. Empty or invalid text returns before anything
    // is counted or locked.
    if (text.empty() || !m_pCadDoc->EvalRealExp(text.c_str(), &v)) return;
    if (m_tool != TOOL_BLEND) ++m_clicks;
    // Typed distances are in user units: 2 in a design with unit 25.4 is stored as 50.8.
    if (p->units == PROMPT_UNITS_DISTANCE) v *= unitFactor();
    if (p->type == PROMPT_ANGLE) {
        // The typed number takes the place of the angle the prompt shows;
        // the octant of the drag stays, so the direction is d(octant, typed).
        p->value = v;
        p->sign = 0;
    } else if (p->type == PROMPT_COUNT || p->type == PROMPT_RADIUS) {
        p->value = v;
        p->sign = 0;
    } else {
        // A typed -12 is stored as 12 with the sign flag set, as a drag would store it.
        p->value = std::fabs(v);
        p->sign = v < 0 ? 1 : 0;
    }
    onSet();
    // Repeats the last pointer position, so the preview and the other prompts follow the value
    // just locked.
    onMouseMove(m_x, m_y);
}

// Locks the current prompt and moves on, or builds the command. A snap point
// finishes the move and line tools at once only while no other prompt is
// locked: with one locked the step below is final anyway and builds the same
// text, the snapped prompt's expression standing in for its value.
void CToolDragData::onSet()
{
    if (m_count == 0 && m_tool != TOOL_DIVIDE) return;
    // A circle or construction line has one value to give, so setting it completes the command.
    if (m_tool == TOOL_CONSTRUCT || m_tool == TOOL_CIRCLE ||
        ((m_tool == TOOL_MOVE || m_tool == TOOL_LINE) && m_pSnap->snapped && !lockedOther())) {
        makeGeometry();
        return;
    }
    if (m_tool == TOOL_DIVIDE && (m_pickMode == 1 || m_pickMode == 2)) {
        makeGeometry();
        return;
    }
    if (m_count == 0) return;
    bool final;
    switch (m_tool) {
    case TOOL_DIVIDE: final = m_clicks >= 2; break;
    case TOOL_TRIM: final = m_clicks >= 1; break;
    case TOOL_INTERSECT:
    case TOOL_INTERSECT2:
    case TOOL_BLEND: final = m_clicks >= 2; break;
    // Two fixed values determine the end point, so the drawing tools finish when another prompt is
    // already locked.
    default: final = lockedOther() != nullptr; break;
    }
    zDragPromptData* cur = &m_prompts[m_current];
    // The radius is kept in the tool, and addPrompt offers it again for the next blend.
    if (m_tool == TOOL_BLEND && final && m_pRadius) m_blendRadius = m_pRadius->value;
    if (!final && m_lastLocked < 0) m_lastLocked = m_current;
    cur->locked = 1;
    if (final) {
        makeGeometry();
        return;
    }
    int next = (m_current + 1) % m_count;
    if (cur->type == PROMPT_ANGLE) {
        int o = cur->octant;
        // After an angle the prompt moves to the axis that changes more. At 80 degrees, octant 1,
        // that is Y; X would barely move there and a small change in it would throw the end far
        // off.
        zDragPromptData* to = (o == 1 || o == 2 || o == 5 || o == 6) ? m_pY : m_pX;
        if (to) next = int(to - m_prompts);
    }
    setCurrentPrompt(next);
}

// ---- The command

void CToolDragData::makeGeometry()
{
    if (!m_pDoc || !m_pView) return;
    std::string cmd;
    bool fits = true;
    char I[DRAG_HOST_TEXT] = "";
    getNextItemRef(-1, (m_tool == TOOL_CONSTRUCT || m_tool == TOOL_DIVIDE) ? 1 : 0, I);
    char P0[DRAG_HOST_TEXT] = "";
    if (m_count > 0) getPromptText(&m_prompts[0], P0);
    const char* A = m_ref1;
    const char* B = m_ref2;
    auto P = [this](zDragPromptData* p) {
        char t[DRAG_HOST_TEXT];
        getPromptText(p, t);
        return std::string(t);
    };
    auto P2 = [this](zDragPromptData* p) {
        char t[DRAG_HOST_TEXT];
        getPromptText2(p, t);
        return std::string(t);
    };
    // Kept for the circle tool, which puts the current point back after its command.
    const zcoord_tag saved_point = m_pView->cur_point;
    switch (m_tool) {
    case TOOL_MOVE:
    case TOOL_LINE: {
        std::string body;
        zDragPromptData* cur = m_count > 0 ? &m_prompts[m_current] : nullptr;
        zDragPromptData* last = m_lastLocked >= 0 && m_lastLocked < m_count ? &m_prompts[m_lastLocked] : nullptr;
        zDragPromptData* other = nullptr;
        bool any_locked = lockedOther() != nullptr || (cur && cur->locked);
        if (!last && m_pSnap->snapped && (!any_locked || !lockedOther())) {
            // With a snap point and nothing locked, the reference alone gives the end.
            fits = part(&body, "TO %s", m_pSnap->expr);
        } else if (isXYPrompts()) {
            fits = part(&body, "TO %s %s", P(m_pX).c_str(), P(m_pY).c_str());
        } else if (isLenXPrompts(&other) && other) {
            bool x = other == m_pX;
            zDragPromptData* third = x ? m_pY : m_pX;
            // The end lies at a given length from the current point and on a given X or Y, which
            // two points satisfy. The last argument chooses by the sign of the third prompt: 1
            // when it is positive, 2 when negative.
            fits = part(&body, "TO %s(%s,%s+(%s),(#X,#Y),%s)", x ? "LENXORD" : "LENYORD", P(m_pLength).c_str(),
                        x ? "#X" : "#Y", P(other).c_str(), third && third->sign ? "2" : "1");
        } else if (m_snapLine && m_pAngle) {
            fits = part(&body, "AT %s TOLINE %s", P(m_pAngle).c_str(), m_pSnap->hit_ref);
        } else if (last && cur) {
            // A line is a keyword statement, which must begin with a keyword
            // such as "AT" or "BYX". "LEN" begins the LENgth command (a
            // measurement), so a locked length goes after the current
            // prompt's part rather than first, where the line would fail.
            const bool length_first = m_tool == TOOL_LINE && last->type == PROMPT_LENGTH;
            zDragPromptData* first = length_first ? cur : last;
            zDragPromptData* second = length_first ? last : cur;
            fits = part(&body, "%s %s", P2(first).c_str(), P2(second).c_str());
        } else if (cur) {
            fits = part(&body, "%s", P2(cur).c_str());
        }
        // The move tool puts MOVE in front; for a line the body is the whole statement.
        if (fits) fits = part(&cmd, "%s%s ITEMREF %s", m_tool == TOOL_MOVE ? "MOVE " : "", body.c_str(), I);
        break;
    }
    case TOOL_RECTANGLE:
        fits = part(&cmd, "RECT TO %s %s ITEMREF %s", P(m_pX).c_str(), P(m_pY).c_str(), I);
        break;
    case TOOL_CIRCLE:
        fits = part(&cmd, "CEN #X #Y RADIUS %s ITEMREF %s", P(m_pRadius).c_str(), I);
        break;
    case TOOL_CONSTRUCT: {
        bool has_expr = m_count > 0 && m_prompts[0].expr[0] != '\0';
        std::string ex = m_count > 0 ? bounded(m_prompts[0].expr, DRAG_EXPR_TEXT) : "";
        if (m_pickMode == 3)
            fits = has_expr ? part(&cmd, "CON FROM %s TO %s type 34 ITEMREF %s", A, ex.c_str(), I)
                            : part(&cmd, "CON FROM %s AT %s type 34 ITEMREF %s", A, P0, I);
        else if (m_pickMode == 1)
            fits = has_expr ? part(&cmd, "CON FROM %s AT AT(%s) type 34 ITEMREF %s", ex.c_str(), A, I)
                            : part(&cmd, "CON %s OFFSET2 %s type 34 ITEMREF %s", A, P0, I);
        else if (m_pickMode == 2)
            fits = has_expr ? part(&cmd, "CON CEN CEN%s RAD DIST(CEN%s,%s) type 34 ITEMREF %s", A, A, ex.c_str(), I)
                            : part(&cmd, "CON %s OFFSET %s type 34 ITEMREF %s", A, P0, I);
        break;
    }
    case TOOL_DIVIDE: {
        std::string n = m_pCount ? P(m_pCount) : std::string(P0);
        if (m_pickMode == 1)
            fits = part(&cmd, "CONDIVIDE START%s END%s TIMES %s type 34 ITEMREF %s", A, A, n.c_str(), I);
        else
            fits = part(&cmd, "CONDIVIDE %s TIMES %s type 34 ITEMREF %s", A, n.c_str(), I);
        break;
    }
    case TOOL_TRIM: {
        if (m_pickMode != 1 && m_pickMode != 2) break;
        facade_frame frame(m_pDoc, m_pView);
        char after[PART_MAX + 1] = "", before[PART_MAX + 1] = "";
        // The returned number tells which of the two limiting texts to use: 1 only the one before
        // the pick, 2 only the one after, 3 and 5 both, and 4 removes the whole item. With 5 the
        // command also carries a reference for a new item.
        int r = trim_point_texts(A, &m_cur, after, before, PART_MAX + 1);
        msgcode_clear();
        switch (r) {
        case 4: fits = part(&cmd, "DELETE %s", A); break;
        case 1: fits = part(&cmd, "TRIMP %s TO %s", A, before); break;
        case 2: fits = part(&cmd, "TRIMP %s FROM %s", A, after); break;
        case 3: fits = part(&cmd, "TRIMP %s TO %s FROM %s", A, before, after); break;
        case 5: fits = part(&cmd, "TRIMP %s TO %s FROM %s ITEMREF %s", A, before, after, I); break;
        default: break;
        }
        break;
    }
    case TOOL_INTERSECT:
    case TOOL_INTERSECT2:
    case TOOL_BLEND: {
        if (!m_item1 || !m_item2 || m_item1->kind != TLINE || m_item2->kind != TLINE) break;
        facade_frame frame(m_pDoc, m_pView);
        const zgeomline_tag& s1 = item_as_line(m_item1)->seg;
        const zgeomline_tag& s2 = item_as_line(m_item2)->seg;
        zcoord_tag t{};
        bool side1 = false, keep1 = false, side2 = false, keep2 = false;
        // Gives the side and the part to keep for the first item; the call after it swaps the
        // items and points to learn the same for the second. Without an intersection no command is
        // built.
        if (trim_intersection(&s1, &s2, false, m_pick1, m_pick2, &t, &side1, &keep1) <= 0) break;
        trim_intersection(&s2, &s1, false, m_pick2, m_pick1, &t, &side2, &keep2);
        if (m_tool == TOOL_BLEND) {
            char ref[PART_MAX + 1] = "";
            std::string blend_i = I;
            if (blend_ref_text(A, B, 1, ref, PART_MAX + 1) > 0) blend_i = ref;
            msgcode_clear();
            // The two flags are sent as 1 for false and 2 for true.
            fits = part(&cmd, "REBLEND %s %s %s KEEP %d %d %s ITEMREF %s", P0, A, B, int(keep1) + 1, int(keep2) + 1,
                        side1 ? "LEFT" : "RIGHT", blend_i.c_str());
            break;
        }
        std::string pair;
        bool side = side1;
        const char* keep = "";
        // TOOL_INTERSECT looks at keep1 alone: it sets the order of the pair and KEEP 1 or 2. The
        // second tool uses both flags. Neither set gives KEEP 3, only keep2 gives no KEEP word,
        // both give KEEP 4 with the side turned over, and only keep1 swaps the pair and takes the
        // side from the second call.
        if (m_tool == TOOL_INTERSECT) {
            if (keep1) {
                fits = part(&pair, "%s %s", B, A);
                keep = "KEEP 1";
            } else {
                fits = part(&pair, "%s %s", A, B);
                keep = "KEEP 2";
            }
        } else if (!keep1) {
            fits = part(&pair, "%s %s", A, B);
            keep = keep2 ? "" : "KEEP 3";
        } else if (keep2) {
            fits = part(&pair, "%s %s", A, B);
            side = !side1;
            keep = "KEEP 4";
        } else {
            fits = part(&pair, "%s %s", B, A);
            side = side2;
        }
        if (fits) fits = part(&cmd, " INT %s %s %s EXT", pair.c_str(), side ? "LEFT" : "RIGHT", keep);
        break;
    }
    default:
        break;
    }
    // A command that does not fit is refused whole, and the early return skips the reset, so the
    // prompts and picks are still there.
    if (!fits) {
        facade_lock lock;
        refuse("UITBUF");
        return;
    }
    if (!cmd.empty()) logCommand(cmd.c_str());
    if (m_tool == TOOL_CIRCLE) m_pView->cur_point = saved_point;
    afterCommand();
}

// After a command every prompt is unlocked and the first one is current.
// The prompts' expression texts are cleared as well, which goes beyond the
// plain reset: an expression names the snap point of the finished command,
// and a prompt whose value is typed (onEnter) before the pointer moves again
// would otherwise hand that old reference to the next command in place of
// the typed value.
void CToolDragData::afterCommand()
{
    for (int i = 0; i < m_count; ++i) {
        m_prompts[i].locked = 0;
        m_prompts[i].word3 = 0;
        m_prompts[i].snapped = 0;
        m_prompts[i].expr[0] = '\0';
    }
    // Also drops the snapped marks and sets m_current back, so the same tool can start its next
    // drag.
    if (m_count > 0) setCurrentPrompt(0);
    m_lastLocked = -1;
    m_done = 1;
    m_pickMode = 0;
    m_clicks = 0;
    facade_lock lock;
    // The picked items go, but the preview and snap result remain until the next pointer move
    // replaces them.
    item_free(&m_item1);
    item_free(&m_item2);
}

// ---- Kernel services

int CToolDragData::getSnapPoints(int kind, zcoord_tag* out)
{
    if (!out || !m_pDoc) return 0;
    facade_frame frame(m_pDoc, m_pView);
    const zsnapresult& r = *m_pSnap;
    if (kind == 1 || kind == 2) {
        // Kinds 1 and 2 offer candidate points, so they return nothing once the pointer is already
        // on a point or crossing.
        if (r.snapped || m_snapLine) return 0;
        if (kind == 1) {
            const zitem* it = r.hit ? r.hit_item : nullptr;
            if (!it || it->kind != TLINE) return 0;
            const zgeomline_tag& s = item_as_line(it)->seg;
            // Short lines offer fewer points, as they would overlap on screen. At a tolerance of
            // 2.5 a length of 2 gives none, 4 gives both ends, and 10 adds the middle at 5.
            if (!(s.length > m_snapTol)) return 0;
            out[0] = s.start;
            out[1] = s.end;
            if (!(s.length > 2 * m_snapTol)) return 2;
            seg_point_at(&s, s.length / 2, &out[2]);
            return 3;
        }
        // The caller's array must have room for DRAG_SNAP_POINTS entries for this kind.
        return snap_acquired_points(m_pView, true, m_snapTol, r.hit ? r.hit_item : nullptr, out, DRAG_SNAP_POINTS);
    }
    if (kind == 3) {
        out[0] = r.snapped ? r.point : m_cur;
        return 1;
    }
    return 0;
}

void CToolDragData::getNextItemRef(int overlay, int lowerHalf, char* out)
{
    if (!out) return;
    out[0] = '\0';
    if (!m_pDoc || !m_pView) return;
    facade_frame frame(m_pDoc, m_pView);
    // One static buffer serves all tools, so the text is copied out before the frame ends. The
    // copy is cut to the size of a host buffer.
    static char text[TEXT_AREA_LEN + 64];
    text[0] = '\0';
    if (!position_text(overlay, lowerHalf != 0, text)) text[0] = '\0';
    msgcode_clear();
    host_copy(out, text);
}

int CToolDragData::getGrain()
{
    float g = 0;
    // A missing variable gives 0, the same as a stored value below 1.
    if (!m_pCadDoc || !m_pCadDoc->GetRealVar("GRAIN", &g)) return 0;
    return int(g);
}

int CToolDragData::exeCommand(const char* command)
{
    if (!m_pCadDoc || !command) return 0;
    char code[8] = {};
    // The message code is dropped here; the caller sees only the return value.
    return m_pCadDoc->ExeCommand(command, code);
}

int CToolDragData::logCommand(const char* command)
{
    if (!m_pCadDoc || !command) return 0;
    // The text goes into the command as one quoted word, its own quotes doubled.
    static char quoted[TEXT_AREA_LEN];
    // A count equal to the buffer size means that no terminator was found in range, so the command
    // is too long.
    size_t n = strnlen(command, sizeof quoted);
    bool ok = n < sizeof quoted;
    if (ok) {
        std::memcpy(quoted, command, n + 1);
        facade_lock lock;
        // Doubling quotes lengthens the text in place, so a command that fitted before can still
        // fail here.
        ok = text_quote(quoted, '"');
    }
    std::string line = std::string("LOGGEOM ") + quoted;
    // The limit is tested again with the command word in front. Refusals come before BEGINUNDO, so
    // none of them leaves an undo step open.
    if (!ok || line.size() >= size_t(TEXT_AREA_LEN)) {
        facade_lock lock;
        refuse("UITBUF");
        return 0;
    }
    exeCommand("BEGINUNDO");
    // The result of this command is returned, not that of ENDUNDO, which runs whether or not it
    // succeeded.
    int r = exeCommand(line.c_str());
    exeCommand("ENDUNDO");
    return r;
}

}  // namespace KVDLib
