// CReadKvd: walks a design with a plain scan that hands out each section on
// entry and an empty item when it is left, and turns what it meets into the
// reader's markers and items: layers, groups, paths, artwork panels and
// placeholders around lines, arcs, beziers and texts, mirrored and with arcs
// as beziers as the read mode asks.

#include "KVDLib/kvd_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "KVDLib/cad_doc.h"
#include "KVDLib/free_functions.h"
#include "api/facade.h"
#include "kernel/draw/item_explode.h"
#include "kernel/ruletypes/colour_entries.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/scan.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"

// The reader's walk over the item tree: every named section, empty or not,
// is entered and left in line order; placed designs are entered and left
// without their content. A section comes out as a new section item and its
// end as a new end item (both the reader's to free), the items as the
// tree's own. It stands in for the kernel scan with section marking, which
// the reader once used: that scan left an empty section open until the next
// one was entered, so later layers came out nested inside the first. The
// walk gives the same sequence of entries, items and ends, in line order,
// with every end in its place.
struct zkvdwalk {
    enum : int8_t { ENTER, LEAVE, ITEM };
    struct step {
        zitemtree* node;
        int8_t kind;
    };
    // The steps hold pointers into the tree, not copies, so its nodes have to outlive the walk.
    std::vector<step> steps;
    size_t next = 0;
    zitemtree* entered = nullptr;   // the section last entered
};

namespace {

// Recursion lists the nodes in order, left child before right, with a section's content between
// its ENTER and LEAVE. A section holding two lines gives ENTER, ITEM, ITEM, LEAVE. A branch
// without a header adds no step of its own, and its children join the section around it.
void walk_collect(zkvdwalk* w, zitemtree* node)
{
    if (node == nullptr)
        return;
    if (node->kind == TREE_LEAF) {
        if (node->item != nullptr)
            w->steps.push_back({node, zkvdwalk::ITEM});
        return;
    }
    if (node->header != nullptr) {
        w->steps.push_back({node, zkvdwalk::ENTER});
        // A placed design gets its ENTER and LEAVE with nothing between them, so the depth count
        // in GetNextItem still balances.
        if (node->kind != TREE_PLACED && node->header->placement == nullptr) {
            walk_collect(w, node->left);
            walk_collect(w, node->right);
        }
        w->steps.push_back({node, zkvdwalk::LEAVE});
        return;
    }
    walk_collect(w, node->left);
    walk_collect(w, node->right);
}

// The walk begins at the root's children, so the root gives no entry or end and the sections
// directly below it are at depth 1. A null document or root gives a walk without steps.
zkvdwalk* walk_start(zdoc_tag* doc)
{
    zkvdwalk* w = new zkvdwalk;
    if (doc != nullptr && doc->root != nullptr) {
        walk_collect(w, doc->root->left);
        walk_collect(w, doc->root->right);
    }
    return w;
}

// The next step as an item; null at the end.
zitem* walk_next(zkvdwalk* w)
{
    // The index stays at the end once the steps run out, so further calls keep returning null.
    if (w == nullptr || w->next >= w->steps.size())
        return nullptr;
    const zkvdwalk::step st = w->steps[w->next++];
    if (st.kind == zkvdwalk::ITEM)
        return st.node->item;
    if (st.kind == zkvdwalk::LEAVE)
        return item_new_end();
    const zsection_header* h = st.node->header;
    zitem* it = item_new_section();
    zsectitem* s = item_as_section(it);
    // The smaller of the two field sizes bounds the copy. The name may fill its field without a
    // terminator, so the reader finds its length by trimming from the end.
    std::memcpy(s->name, h->name, sizeof s->name < sizeof h->name ? sizeof s->name : sizeof h->name);
    s->sclass = h->sclass;
    s->stroke = h->stroke;
    s->stroke_width = h->stroke_width;
    s->include = (st.node->kind == TREE_PLACED || h->placement != nullptr) ? 1 : 0;
    // The new item has no link back to the tree. GetNextItem needs this node for panels and
    // placeholders, after it has freed the section item.
    w->entered = st.node;
    return it;
}

void walk_end(zkvdwalk** w)
{
    delete *w;
    *w = nullptr;
}

}  // namespace

namespace KVDLib {

namespace {

// This value must differ from the end markers given to deliverEnd; an equal marker would look like
// none waiting and be lost.
constexpr int NO_MARKER = 3;  // m_pendingEnd when no end marker waits
constexpr int GROUP_CLASS = 903;
constexpr int PANEL_CLASS = 908;
constexpr int PLACEHOLDER_CLASS = 909;
constexpr int DELETED_CLASS = 99;
// The length counts the terminator. GetLayerName copies with the same limit, so its caller's
// buffer needs this much room.
constexpr int OVERLAY_NAME_LEN = 132;

const ztransform_tag identity{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
const ztransform_tag mirror_x{0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 1.0f};

// Both ends of each range belong to it: 170 and 204 are in, while 205 to 216, 223, 224 and 262 to
// 264 are not.
bool is_annotation(int t)
{
    return t == 12 || t == 18 || t == 93 || t == 94 || t == 96 || (t >= 170 && t <= 204) ||
           (t >= 217 && t <= 222) || (t >= 225 && t <= 261) || t >= 265;
}

bool is_special_rule(int t)
{
    return t >= 41 && t <= 79;
}

// The room counts the terminator and must be at least 1, since room - 1 is unsigned and would wrap
// at 0. Longer text is cut, and a null output is skipped, which lets callers leave the text out.
void copy_text(char* out, const char* text, size_t room)
{
    if (out == nullptr)
        return;
    size_t len = strnlen(text, room - 1);
    std::memcpy(out, text, len);
    out[len] = '\0';
}

// The text's reference point: 0.31 x size along and 0.35 x size across.
zcoord_tag text_reference(const zplottext& t)
{
    // With size 1 at (2, 3), angle 0 gives (2.31, 3.35), and a quarter turn gives (1.65, 3.31).
    double c = std::cos(t.angle);
    double s = std::sin(t.angle);
    zcoord_tag p;
    p.x = static_cast<float>(t.pos.x + c * 0.31 * t.size - s * 0.35 * t.size);
    p.y = static_cast<float>(t.pos.y + c * 0.35 * t.size + s * 0.31 * t.size);
    return p;
}

}  // namespace

// The walk pointer sits in a cell of its own on the heap, so copies of the reader reach the same
// walk through it. The use count starts at 1 for this object.
CReadKvd::CReadKvd(CCadDesDoc* doc, int mode)
    : m_docObj(doc),
      m_pDoc(doc != nullptr ? doc->GetZDoc() : nullptr),
      m_mode(mode),
      m_side(0),
      m_walkCell(new zkvdwalk*(nullptr)),
      m_pending(nullptr),
      m_textChars(new char[KVD_TEXT_MAX + 1]),
      m_path(new std::string),
      m_levelKind(new int[KVD_READER_LEVELS]),
      m_overlayNames{},
      m_toExpand(nullptr),
      m_uses(new int(1))
{
    // ReInitWkspScan below takes the lock again, as do other methods that call each other, so
    // facade_lock has to allow nesting within one thread.
    facade_lock lock;
    if (m_pDoc != nullptr) {
        m_side = facade_var_get_int(m_pDoc, "SIDE", 0);
        char var[24];
        char text[FACADE_TEXT_LEN];
        // Slot 0 stays null, because GetLayerName takes index 0 as no overlay. The first variable
        // that can't be read ends the loop, so names numbered after a gap are not picked up.
        for (int n = 1; n < KVD_READER_OVERLAYS; ++n) {
            std::snprintf(var, sizeof var, "O%dN$", n);
            if (!facade_var_get_text(m_pDoc, var, text))
                break;
            // An empty name leaves its slot null but doesn't end the search: with O2N$ empty and
            // O3N$ set, slot 3 is still filled.
            if (text[0] == '\0')
                continue;
            m_overlayNames[n] = new char[OVERLAY_NAME_LEN];
            copy_text(m_overlayNames[n], text, OVERLAY_NAME_LEN);
        }
    }
    // This comes last because it writes to the text buffer, path and level array allocated above.
    ReInitWkspScan();
}

CReadKvd::CReadKvd(const CReadKvd& other)
{
    facade_lock lock;
    std::memcpy(static_cast<void*>(this), &other, sizeof *this);
    // The count goes up after the byte copy, since m_uses must first point at the other reader's
    // counter.
    ++*m_uses;
}

CReadKvd& CReadKvd::operator=(const CReadKvd& other)
{
    if (this == &other)
        return *this;
    // Readers with the same counter are both counted already, so the count stays as it is.
    // Otherwise the old share is released before the byte copy overwrites the pointers to it.
    if (m_uses != other.m_uses) {
        Release();
        ++*other.m_uses;
    }
    std::memcpy(static_cast<void*>(this), &other, sizeof *this);
    return *this;
}

CReadKvd::~CReadKvd()
{
    facade_lock lock;
    Release();
}

// Lets go of the shared scan and buffers; the last user frees them.
void CReadKvd::Release()
{
    facade_lock lock;
    if (--*m_uses > 0)
        return;
    delete m_uses;
    walk_end(m_walkCell);
    delete m_walkCell;
    itemlist_free(&m_pending);
    itemlist_free(&m_toExpand);
    for (char*& name : m_overlayNames) {
        delete[] name;
        name = nullptr;
    }
    delete[] m_textChars;
    delete m_path;
    delete[] m_levelKind;
}


// Mode, side and overlay names are kept, so the same design can be read again from its start.
// Clearing m_started makes the next GetNextItem build a new list of steps from the tree.
void CReadKvd::ReInitWkspScan()
{
    facade_lock lock;
    // The walk of an earlier read goes; the next read starts a new one.
    walk_end(m_walkCell);
    itemlist_free(&m_pending);
    itemlist_free(&m_toExpand);
    m_kind = 0;
    m_line = 0;
    m_pointage = 0.0f;
    m_type = 0;
    m_lineSeg = zgeomline_tag{};
    m_text = zplottext{};
    m_textChars[0] = '\0';
    m_path->clear();
    m_depth = 0;
    std::memset(m_levelKind, 0, sizeof(int) * KVD_READER_LEVELS);
    m_skipLevel = 0;
    m_groupLevel = 0;
    m_pathLevel = 0;
    m_pathColour = 0;
    m_strokeCode = 0;
    m_strokeWidth = 0.0f;
    m_layerClass = 0;
    m_layerIndex = 0;
    m_bezierCount = 0;
    m_bezier = zbezier{};
    m_panel = zartworkpanel{};
    m_placeholder = zdynartplaceholder{};
    m_pendingEnd = static_cast<zkvditemtype>(NO_MARKER);
    m_started = false;
}

// Only sections at depth 1 that are not groups, panels or the like are tested here. A refused
// class hides the whole layer with its content. The default case leaves out 9, 11 and 19 to 23.
bool CReadKvd::isLayerClassOk(int c)
{
    facade_lock lock;
    switch (m_mode) {
    case 3:
        return c == 0 || c == 8;
    case 4:
        return (c >= 0 && c <= 2) || c == 6;
    case 6:
        return c >= 0 && c <= 25;
    default:
        return (c >= 0 && c <= 8) || c == 10 || (c >= 12 && c <= 18) || c == 24 || c == 25;
    }
}

// A line or arc becomes the current line; an arc is split into beziers when
// the mode asks for them.
zkvditemtype CReadKvd::deliverLine(const zgeomline_tag& segment)
{
    facade_lock lock;
    m_lineSeg = segment;
    // The segment is stored before this choice, so a straight line, or an arc that yields no
    // beziers, can go out as KVD_LINE. A radius of 0 or less marks a straight line.
    bool as_beziers = m_mode == 1 || m_mode == 6;
    if (!as_beziers || segment.radius <= 0.0f)
        return KVD_LINE;
    // There is room for four beziers of four points each: start, two controls and end. Neighbours
    // don't share an entry, so piece i starts at points[4 * i].
    zcoord_tag points[16];
    int n = arc_to_bezier_points(&segment, points);
    if (n < 1)
        return KVD_LINE;
    m_bezierCount = 0;
    for (int i = 0; i < n && i < 4; ++i) {
        zbezier b{};
        b.kind = TBEZIER;
        // The pieces take the type from m_type, so callers must set it before they call
        // deliverLine.
        b.type = m_type;
        b.line = static_cast<int16_t>(m_line);
        b.start = points[4 * i];
        b.control1 = points[4 * i + 1];
        b.control2 = points[4 * i + 2];
        b.end = points[4 * i + 3];
        m_beziers[m_bezierCount++] = b;
    }
    // The first piece goes out now and the others move down for later calls. With three pieces,
    // m_bezier gets the first and m_beziers keeps two.
    m_bezier = m_beziers[0];
    for (int i = 1; i < m_bezierCount; ++i)
        m_beziers[i - 1] = m_beziers[i];
    --m_bezierCount;
    return KVD_BEZIER;
}

// Callers must make sure that m_pending is not null. The head is unlinked, its data copied into
// the current-item fields and the item freed, so the getters don't depend on it.
zkvditemtype CReadKvd::popnextitem()
{
    facade_lock lock;
    zitem* item = m_pending;
    m_pending = item->link;
    item->link = nullptr;
    zkvditemtype result = KVD_LINE;
    if (item->kind == TLINE) {
        m_type = item->type;
        m_pointage = item->pointage;
        zgeomline_tag seg = item_as_line(item)->seg;
        if (m_mode != 5 && seg.radius > 0.0f) {
            // deliverLine decides by m_mode, so the mode is set to 1 for this call and put back
            // right after. Mode 5 doesn't come here and gets its arcs whole.
            int keep = m_mode;
            m_mode = 1;  // pending arcs are always split
            result = deliverLine(seg);
            m_mode = keep;
        } else {
            m_lineSeg = seg;
            result = KVD_LINE;
        }
    } else if (item->kind == TPLOTTEXT) {
        zplottext* t = item_as_text(item);
        int32_t len = 0;
        char* chars = new char[textblk_max + 1];
        textblk_get_len(t->text, chars, &len);
        // The length is held to textblk_max, so the terminator stays inside the buffer. copy_text
        // then cuts the characters to KVD_TEXT_MAX.
        chars[len < textblk_max ? len : textblk_max] = '\0';
        copy_text(m_textChars, chars, KVD_TEXT_MAX + 1);
        delete[] chars;
        m_text = *t;
        m_text.link = nullptr;
        // The record outlives the item freed below, so its text pointers are cleared; the
        // characters are kept in m_textChars.
        m_text.text = nullptr;
        m_text.text2 = nullptr;
        m_text.text3 = nullptr;
        m_type = t->type;
        result = KVD_TEXT;
    } else if (item->kind == TBEZIER) {
        m_bezier = *item_as_bezier(item);
        m_bezier.link = nullptr;
        m_type = item->type;
        result = KVD_BEZIER;
    }
    item_free(&item);
    return result;
}

// The special-rule items collected so far become their plain pieces (beziers
// turned into arcs first), appended to the pending items.
void CReadKvd::expandSpecialRules()
{
    facade_lock lock;
    if (m_toExpand == nullptr)
        return;
    zitem* list = m_toExpand;
    // The member lets go of the list before the expansion replaces its items, so the rules aren't
    // expanded twice.
    m_toExpand = nullptr;
    // The message code is cleared afterwards only if it was fine before, so an error set earlier
    // isn't wiped out by the expansion.
    const bool clear = msgcode_ok();
    special_rules_expand_backend(m_pDoc, true, &list);
    if (clear)
        msgcode_clear();
    itemlist_concat(list, &m_pending);
}

// An end marker comes after the pieces of the special rules met before it:
// when there are any, it waits and the first piece goes out.
zkvditemtype CReadKvd::deliverEnd(zkvditemtype end)
{
    facade_lock lock;
    expandSpecialRules();
    if (m_pending == nullptr)
        return end;
    // For a group holding one rule that expands into two straight lines, successive calls return
    // KVD_LINE, KVD_LINE and then KVD_GROUP_END.
    m_pendingEnd = end;
    return popnextitem();
}

// Each call returns one marker or item, and the getters then read its data from the members.
// Waiting beziers go first, then pending pieces, then a waiting end marker, and only then does the
// walk move on. After the end, further calls return KVD_END again.
zkvditemtype CReadKvd::GetNextItem()
{
    facade_lock lock;
    if (m_pending != nullptr && m_bezierCount == 0)
        return popnextitem();
    // The beziers of a pending arc go out before a waiting end marker, so
    // that the marker follows every piece of its section.
    if (m_bezierCount > 0) {
        m_bezier = m_beziers[0];
        for (int i = 1; i < m_bezierCount; ++i)
            m_beziers[i - 1] = m_beziers[i];
        --m_bezierCount;
        return KVD_BEZIER;
    }
    if (m_pending != nullptr)
        return popnextitem();
    if (m_pendingEnd != NO_MARKER) {
        zkvditemtype end = m_pendingEnd;
        m_pendingEnd = static_cast<zkvditemtype>(NO_MARKER);
        return end;
    }
    if (m_pDoc == nullptr)
        return KVD_END;
    bool mirror = m_side == 1 && (m_mode == 1 || m_mode == 6);
    // The walk is built on the first read, not in the constructor, so it lists the tree as it
    // stands at that moment.
    if (!m_started) {
        m_started = true;
        *m_walkCell = walk_start(m_pDoc);
    }
    for (;;) {
        zitem* item = walk_next(*m_walkCell);
        if (item == nullptr)
            return deliverEnd(KVD_END);
        if (item->kind == TSECTION) {
            zsectitem* s = item_as_section(item);
            // Depth and path follow skipped sections too, because their ends also arrive and have
            // to be matched.
            int h = ++m_depth;
            int cls = s->sclass;
            bool include = s->include != 0;
            int stroke = s->stroke;
            float width = s->stroke_width;
            int len = SECTION_NAME_LEN;
            while (len > 0 && (s->name[len - 1] == ' ' || s->name[len - 1] == '\0'))
                --len;
            std::string name(s->name, static_cast<size_t>(len));
            item_free(&item);
            // Until a start marker is chosen the level counts as unreported, so its end gives no
            // marker either.
            if (h < KVD_READER_LEVELS)
                m_levelKind[h] = 0;
            *m_path += ":" + name;
            if (m_skipLevel > 0)
                continue;
            // Content is ignored until the end of this same level; deeper ends leave m_skipLevel
            // set.
            if (include || cls == DELETED_CLASS) {
                m_skipLevel = h;
                continue;
            }
            int kind = 0;
            if (cls == GROUP_CLASS) {
                kind = KVD_GROUP_START;
                m_groupLevel = static_cast<short>(h);
            } else if (cls == PANEL_CLASS) {
                GetArtworkPanelInfo(m_docObj, (*m_walkCell)->entered, &m_panel);
                kind = KVD_PANEL_START;
            } else if (cls == PLACEHOLDER_CLASS) {
                GetDynamicArtInfo(m_docObj, (*m_walkCell)->entered, &m_placeholder, mirror,
                                  mirror ? mirror_x : identity);
                kind = KVD_PLACEHOLDER_START;
            } else if (cls >= 950 && cls <= 1999) {
                // The section gets no marker, but its content is still read as part of what
                // surrounds it.
                if (stroke == 20)
                    continue;
                if (cls <= 1000) {
                    kind = KVD_GROUP_START;
                } else {
                    // Class 1005 gives colour 5. The lowest class here is 1001, so the colour is
                    // at least 1 and 0 can stand for no path.
                    m_pathColour = static_cast<short>(cls - 1000);
                    m_strokeWidth = width;
                    m_strokeCode = static_cast<short>(stroke);
                    // The path level is set even when a stroke of 0 makes this a group start, so
                    // its lines are still treated as path lines.
                    m_pathLevel = static_cast<short>(h);
                    kind = stroke > 0 ? KVD_PATH_START : KVD_GROUP_START;
                }
            } else if (h == 1) {
                if (!isLayerClassOk(cls)) {
                    m_skipLevel = 1;
                    continue;
                }
                // A section named O3 gets index 3, which GetLayerName uses to look up the text of
                // O3N$. Names that don't fit the pattern leave 0.
                int n = 0;
                m_layerIndex = 0;
                if (!name.empty() && name[0] != 'S' && std::sscanf(name.c_str(), "O%d", &n) == 1)
                    m_layerIndex = static_cast<short>(n);
                m_layerClass = static_cast<short>(cls);
                kind = KVD_LAYER_START;
            } else {
                // A deeper section of another class goes unreported, and its items count towards
                // the layer around it.
                continue;
            }
            if (h < KVD_READER_LEVELS)
                m_levelKind[h] = kind;
            return static_cast<zkvditemtype>(kind);
        }
        if (item->kind == TNULL) {
            item_free(&item);
            // The level being closed is the depth before it is lowered, the same number its entry
            // was given.
            int h = m_depth;
            if (m_depth > 0)
                --m_depth;
            // Dropping the last part turns :A:B back into :A.
            size_t cut = m_path->rfind(':');
            if (cut != std::string::npos)
                m_path->resize(cut);
            if (h <= 0)
                return deliverEnd(KVD_END);
            // A skip set at level 2 survives an end at level 3, since 2 is less than 3, and is
            // lifted by the end at level 2.
            if (m_skipLevel >= h)
                m_skipLevel = 0;
            if (m_groupLevel >= h)
                m_groupLevel = 0;
            if (m_pathLevel >= h) {
                m_pathLevel = 0;
                m_pathColour = 0;
            }
            // The start marker stored on entry selects the matching end marker. 0 means none was
            // given, so the layer start marker must not be 0, or layers would lose their ends.
            int kind = h < KVD_READER_LEVELS ? m_levelKind[h] : 0;
            if (h < KVD_READER_LEVELS)
                m_levelKind[h] = 0;
            switch (kind) {
            case KVD_GROUP_START:
                return deliverEnd(KVD_GROUP_END);
            case KVD_PATH_START:
                return deliverEnd(KVD_PATH_END);
            case KVD_PANEL_START:
                return deliverEnd(KVD_PANEL_END);
            case KVD_PLACEHOLDER_START:
                return deliverEnd(KVD_PLACEHOLDER_END);
            case 0:
                continue;
            default:
                return deliverEnd(KVD_LAYER_END);
            }
        }
        // Items of the design (the tree's own; never freed here).
        if (m_skipLevel > 0)
            continue;
        m_kind = item->kind;
        if (item->kind == TLINE) {
            int type = item->type;
            m_line = item->line;
            m_pointage = item->pointage;
            zgeomline_tag seg = item_as_line(item)->seg;
            // The new type is set before the special-rule test, so a line of type 45 inside a path
            // goes out as plain type 14 and isn't expanded. Type 99 passes unchanged.
            if (m_pathLevel > 0) {
                if (type != 99)
                    type = 14;
            } else if ((m_mode == 1 || m_mode == 4) && is_annotation(type)) {
                // Annotation lines are dropped outside a group; inside one they are kept as type
                // 0.
                if (m_groupLevel == 0)
                    continue;
                type = 0;
            }
            // The segment is a copy, so mirroring it leaves the design as it is.
            if (mirror)
                xform_apply_seg(&mirror_x, &seg);
            const bool expands = m_mode == 1 || m_mode == 5 || m_mode == 6;
            // Special rules whose generic type is 12 become type 1 here and go out as one line
            // instead of being expanded.
            if (expands && is_special_rule(type) &&
                facade_rule_generic_type(m_pDoc, static_cast<int16_t>(type)) == 12)
                type = 1;
            if (expands && is_special_rule(type)) {
                // Delivered as the pieces of its expansion, before the
                // end marker of the section that holds it.
                zitem* rule = nullptr;
                // The list frees its items, so it gets a new one rather than the tree's own. It
                // carries the segment already mirrored.
                item_new(&rule, TLINE);
                if (rule == nullptr)
                    continue;
                rule->type = static_cast<int16_t>(type);
                rule->line = item->line;
                rule->pointage = item->pointage;
                item_as_line(rule)->seg = seg;
                itemlist_append(&m_toExpand, rule);
                continue;
            }
            m_type = static_cast<short>(type);
            return deliverLine(seg);
        }
        if (item->kind == TBEZIER) {
            if (m_pathLevel > 0)
                continue;
            m_line = item->line;
            m_type = item->type;
            m_pointage = item->pointage;
            m_bezier = *item_as_bezier(item);
            m_bezier.link = nullptr;
            if (mirror)
                bezier_apply_xform(&mirror_x, &m_bezier);
            if ((m_mode == 1 || m_mode == 5 || m_mode == 6) && is_special_rule(m_type)) {
                zitem* rule = item_copy(item);
                if (rule == nullptr)
                    continue;
                // The copy comes from the tree's item, not from the mirrored m_bezier, so it needs
                // the mirroring itself.
                if (mirror)
                    bezier_apply_xform(&mirror_x, item_as_bezier(rule));
                itemlist_append(&m_toExpand, rule);
                continue;
            }
            return KVD_BEZIER;
        }
        // The range test relies on the order of the item kinds: a kind added between these two
        // would be exploded as well.
        if (item->kind >= TPLOTTEXT && item->kind <= TDIAMETER) {
            // Texts, arrows and dimensions come as their plain pieces.
            if (item->type == 99)
                continue;
            zitem* copy = item_copy(item);
            if (mirror)
                xform_apply_item(&mirror_x, copy);
            zitem* pieces = nullptr;
            const bool clear = msgcode_ok();
            item_explode(m_pDoc, false, copy, &pieces);
            if (clear)
                msgcode_clear();
            if (pieces == nullptr)
                continue;
            // Earlier pieces went out before the walk moved on, so m_pending was empty and the
            // piece popped here comes from this item.
            itemlist_concat(pieces, &m_pending);
            return popnextitem();
        }
        // Other kinds are passed over.
    }
}

// The segment stays until the next line replaces it. When an arc goes out as beziers, the whole
// arc can still be read here.
void CReadKvd::GetLine(zgeomline_tag* line)
{
    facade_lock lock;
    if (line != nullptr)
        *line = m_lineSeg;
}

void CReadKvd::GetBezier(zbezier* bezier)
{
    facade_lock lock;
    if (bezier != nullptr)
        *bezier = m_bezier;
}

// The position returned is the reference point, not the stored one, and the record's text pointers
// are null. The text buffer, if given, needs room for KVD_TEXT_MAX characters and a terminator.
void CReadKvd::GetPlottext(zplottext* record, char* text)
{
    facade_lock lock;
    if (record != nullptr) {
        *record = m_text;
        record->pos = text_reference(m_text);
    }
    copy_text(text, m_textChars, KVD_TEXT_MAX + 1);
}

void CReadKvd::GetText(char* text, zcoord_tag* position, float* height, float* angle)
{
    facade_lock lock;
    copy_text(text, m_textChars, KVD_TEXT_MAX + 1);
    if (position != nullptr)
        *position = text_reference(m_text);
    // A size of 2.54 gives a height of 10.
    if (height != nullptr)
        *height = m_text.size / 0.254f;
    if (angle != nullptr)
        *angle = m_text.angle;
}

short CReadKvd::GetTypeCode()
{
    facade_lock lock;
    return m_type;
}

float CReadKvd::GetPointage()
{
    facade_lock lock;
    return m_pointage;
}

// The class is set when a layer start goes out and stays the same through the groups and paths
// inside that layer.
short CReadKvd::GetLayerClass()
{
    facade_lock lock;
    return m_layerClass;
}

void CReadKvd::GetLayerClassName(char* name)
{
    facade_lock lock;
    // The class number is the index, so the order matters. Classes 24 and 25 can pass
    // isLayerClassOk but have no entry, and come out as Layer class 24 and Layer class 25.
    static const char* const names[] = {"Main",
                                        "Manufacturing",
                                        "Windows and cutouts",
                                        "Dimensions",
                                        "Overall Dimensions",
                                        "Annotation",
                                        "Print registration",
                                        "Outside Bleed",
                                        "Graphics",
                                        "Counter",
                                        "Outside Coating1",
                                        "Diagram",
                                        "Outside Graphics",
                                        "Output Layer",
                                        "Outside Coating2",
                                        "Outside Coating3",
                                        "Inside Bleed",
                                        "Inside Graphics",
                                        "Inside Coating",
                                        "Horizontal Cross Section",
                                        "label Graphics",
                                        "Shrink Wrap Graphics",
                                        "Glue",
                                        "Mate"};
    if (name == nullptr)
        return;
    int c = m_layerClass;
    if (c >= 0 && c < static_cast<int>(sizeof names / sizeof names[0]))
        copy_text(name, names[c], KVD_NAME_MAX + 1);
    else if (c == 99)
        copy_text(name, "Deleted", KVD_NAME_MAX + 1);
    else
        std::snprintf(name, KVD_NAME_MAX + 1, "Layer class %d", c);
}

// The name is empty when the layer has no overlay number or its overlay has no stored name.
void CReadKvd::GetLayerName(char* name)
{
    facade_lock lock;
    if (name == nullptr)
        return;
    name[0] = '\0';
    int n = m_layerIndex;
    if (n > 0 && n < KVD_READER_OVERLAYS && m_overlayNames[n] != nullptr)
        copy_text(name, m_overlayNames[n], OVERLAY_NAME_LEN);
}

int CReadKvd::GetGraphicAttrs(int* stroked, int* filled, int* cap, int* join, float* width, float* cyan,
                              float* magenta, float* yellow, float* black)
{
    facade_lock lock;
    // The stroke code isn't reset when a path ends, so it counts only while a path colour is set.
    int code = m_pathColour != 0 ? m_strokeCode : 0;
    // The units digit holds stroke, cap and join, and a code above 9 means filled. Code 15 is
    // filled and stroked, with cap (5 - 1) / 3 = 1 and join (5 - 1) % 3 = 1; code 10 is filled
    // without a stroke.
    bool s = code % 10 >= 1;
    if (stroked != nullptr)
        *stroked = s ? 1 : 0;
    if (filled != nullptr)
        *filled = code > 9 ? 1 : 0;
    if (cap != nullptr)
        *cap = s ? (code % 10 - 1) / 3 : 0;
    if (join != nullptr)
        *join = s ? (code % 10 - 1) % 3 : 0;
    if (width != nullptr)
        *width = s ? m_strokeWidth : 0.0f;
    float c = 0, m = 0, y = 0, k = 0;
    if (m_pathColour != 0)
        facade_colour_cmyk(m_pDoc, m_pathColour, &c, &m, &y, &k);
    if (cyan != nullptr)
        *cyan = c;
    if (magenta != nullptr)
        *magenta = m;
    if (yellow != nullptr)
        *yellow = y;
    if (black != nullptr)
        *black = k;
    return m_pathColour != 0 ? 1 : 0;
}

// The data is filled in when a panel start goes out, and stays until another panel is met or the
// scan is reset.
void CReadKvd::GetArtworkPanel(zartworkpanel* panel)
{
    facade_lock lock;
    if (panel != nullptr)
        *panel = m_panel;
}

void CReadKvd::GetDynamicArtPlaceholder(zdynartplaceholder* placeholder)
{
    facade_lock lock;
    if (placeholder != nullptr)
        *placeholder = m_placeholder;
}

}  // namespace KVDLib
