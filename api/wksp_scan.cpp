// CWkspScan: a processed scan of a document for a host, started over the
// view's section, the document's current section or the output section,
// filtered by a layer selection, with the section and layer of the scan's
// position. CScanGraphicAttrsMgr follows the coloured graphics sections of
// such a scan and keeps their stroke and fill outlines per nesting level.

#include "KVDLib/wksp_scan.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "KVDLib/cad_doc.h"
#include "api/facade.h"
#include "kernel/ruletypes/colour_entries.h"
#include "kernel/ruletypes/colour_convert.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"

namespace KVDLib {

namespace {

void copy_text(char* out, const char* text, int room)
{
    if (out == nullptr)
        return;
    size_t len = strnlen(text, static_cast<size_t>(room - 1));
    std::memcpy(out, text, len);
    out[len] = '\0';
}

// The path of a named section within its own document: the names of the
// named sections from below the root down to it, each after a ":".
std::string node_path(zitemtree* node)
{
    std::string path;
    for (zitemtree* n = node; n != nullptr && n->header != nullptr; n = n->header->parent) {
        if (n->header->parent == nullptr && n->parent == nullptr)
            break;  // the root names nothing
        int len = SECTION_NAME_LEN;
        while (len > 0 && (n->header->name[len - 1] == ' ' || n->header->name[len - 1] == '\0'))
            --len;
        path.insert(0, ":" + std::string(n->header->name, static_cast<size_t>(len)));
    }
    return path.empty() ? std::string(":") : path;
}

}  // namespace

// ---- CWkspScan ----

CWkspScan::CWkspScan(CCadDoc* doc)
    : m_pDoc(doc != nullptr ? doc->GetZDoc() : nullptr),
      m_pView(doc != nullptr ? doc->GetZView() : nullptr),
      m_scanCell(new zscandata*(nullptr)),
      m_filter(facade_filter_new()),
      m_item(nullptr),
      m_uses(new int(1))
{
    facade_lock lock;
}

CWkspScan::CWkspScan(const CWkspScan& other)
    : m_pDoc(other.m_pDoc),
      m_pView(other.m_pView),
      m_scanCell(other.m_scanCell),
      m_filter(other.m_filter),
      m_item(nullptr),
      m_uses(other.m_uses)
{
    facade_lock lock;
    ++*m_uses;
}

CWkspScan& CWkspScan::operator=(const CWkspScan& other)
{
    if (this == &other || m_uses == other.m_uses)
        return *this;
    Release();
    m_pDoc = other.m_pDoc;
    m_pView = other.m_pView;
    m_scanCell = other.m_scanCell;
    m_filter = other.m_filter;
    m_uses = other.m_uses;
    ++*m_uses;
    return *this;
}

// Lets go of the shared scan and filter; the last user ends and frees them.
void CWkspScan::Release()
{
    facade_lock lock;
    if (m_item != nullptr)
        item_free(&m_item);
    if (--*m_uses > 0)
        return;
    facade_scan_end(m_pDoc, m_pView, &(*m_scanCell));
    facade_filter_delete(m_filter);
    m_filter = nullptr;
    facade_scanning_set(m_pDoc, false);
    delete m_scanCell;
    delete m_uses;
}

CWkspScan::~CWkspScan()
{
    facade_lock lock;
    Release();
}

void CWkspScan::InitializeScan(WkspScanType type, WkspScanDimTextOption dimText,
                               WkspScanSpecialRuleOption specialRules, CWkspLayerSel* layers)
{
    facade_lock lock;
    // A scan still running would be lost with its record: end it first.
    facade_scan_end(m_pDoc, m_pView, &(*m_scanCell));
    if (m_item != nullptr)
        item_free(&m_item);
    if (m_pDoc == nullptr)
        return;
    facade_scanning_set(m_pDoc, true);
    int start = type == WKSPSCAN_VIEW || type == WKSPSCAN_OUTPUT ? type : WKSPSCAN_DOCUMENT;
    facade_scan_filter_init(m_pDoc, m_pView, start, m_filter);
    if (layers != nullptr)
        layers->SetSelData(m_filter, false);
    (*m_scanCell) = facade_scan_start(m_pDoc, m_pView, start, m_filter, specialRules == WKSPSCAN_SPECIAL_EXPAND);
    if ((*m_scanCell) != nullptr && dimText >= 1 && dimText <= 3) {
        facade_scan_dimtext((*m_scanCell), 7 - dimText);
        if (dimText == WKSPSCAN_DIMTEXT_2)
            facade_scanning_set(m_pDoc, false);
    }
}

zitem* CWkspScan::GetNextScanItem()
{
    facade_lock lock;
    if (m_item != nullptr)
        item_free(&m_item);
    if ((*m_scanCell) == nullptr)
        return nullptr;
    m_item = facade_scan_next(m_pDoc, m_pView, &(*m_scanCell));
    return m_item;
}

void CWkspScan::SkipCurrentSection()
{
    facade_lock lock;
    if ((*m_scanCell) != nullptr)
        facade_scan_skip(m_pDoc, m_pView, (*m_scanCell));
}

zitemtree* CWkspScan::GetCurrentScanSection()
{
    facade_lock lock;
    return (*m_scanCell) != nullptr ? scan_section((*m_scanCell), nullptr) : nullptr;
}

int CWkspScan::GetCurrentScanSectionName(char* const path)
{
    facade_lock lock;
    copy_text(path, "", 2);
    if ((*m_scanCell) == nullptr)
        return 0;
    char text[FACADE_TEXT_LEN];
    facade_scan_path(m_pDoc, m_pView, (*m_scanCell), text);
    copy_text(path, text, KVD_TEXT_MAX + 1);
    zitemtree* node = scan_section((*m_scanCell), nullptr);
    return node != nullptr && node->header != nullptr ? node->header->sclass : 0;
}

zdoc_tag* CWkspScan::GetCurrentScanSectionRelName(char* const path)
{
    facade_lock lock;
    copy_text(path, ":", 2);
    if ((*m_scanCell) == nullptr)
        return m_pDoc;
    copy_text(path, node_path(scan_section((*m_scanCell), nullptr)).c_str(), KVD_TEXT_MAX + 1);
    const zitemref& pos = (*m_scanCell)->pos;
    if (pos.placed_count > 0) {
        zitemtree* last = pos.placed[static_cast<size_t>(pos.placed_count - 1)];
        if (last != nullptr && last->header != nullptr && last->header->placement != nullptr &&
            last->header->placement->doc != nullptr)
            return last->header->placement->doc;
    }
    return m_pDoc;
}

bool CWkspScan::GetCurrentScanLayerName(bool relative, char* const name, bool* isOverlay, int* layerClass)
{
    facade_lock lock;
    copy_text(name, "", 2);
    if (isOverlay != nullptr)
        *isOverlay = false;
    if (layerClass != nullptr)
        *layerClass = 0;
    char path[KVD_TEXT_MAX + 1];
    zdoc_tag* doc = m_pDoc;
    if (relative)
        doc = GetCurrentScanSectionRelName(path);
    else
        GetCurrentScanSectionName(path);
    if (path[0] != ':' || doc == nullptr)
        return false;
    std::string first(path + 1);
    first = first.substr(0, first.find(':'));
    char layer[KVD_NAME_MAX + 1];
    int cls = 0;
    bool overlay = false;
    if (!facade_layer_of_section(doc, first.c_str(), layer, &overlay, &cls))
        return false;
    copy_text(name, layer, KVD_NAME_MAX + 1);
    if (isOverlay != nullptr)
        *isOverlay = overlay;
    if (layerClass != nullptr)
        *layerClass = cls;
    return true;
}

zsize_tag CWkspScan::GetScanSize(WkspScanType type)
{
    facade_lock lock;
    zsize_tag box{-1.0f, 1.0f, -1.0f, 1.0f};
    if (m_pDoc == nullptr)
        return box;
    // A document without a view has no plot size; its view-kind scan covers
    // the document's current section (InitializeScan), so its size is that
    // section's extent, as for the document kind.
    if (type == WKSPSCAN_VIEW && m_pView != nullptr)
        return facade_plot_size(m_pDoc, m_pView);
    facade_scan_extent(m_pDoc, type == WKSPSCAN_OUTPUT ? 2 : 1, &box);
    return box;
}

zscandata* CWkspScan::GetScanData()
{
    facade_lock lock;
    return (*m_scanCell);
}

// ---- CScanGraphicAttrs ----

CScanGraphicAttrs::CScanGraphicAttrs()
    : m_doc(nullptr), m_graphicsColor(0), m_strokeColor(0), m_strokeCode(0), m_strokeWidth(0.0f),
      m_fill(0), m_strokeLines(nullptr), m_fillLines(nullptr)
{
    facade_lock lock;
}

CScanGraphicAttrs& CScanGraphicAttrs::operator=(const CScanGraphicAttrs&) = default;

void CScanGraphicAttrs::Init(CScanGraphicAttrs* from)
{
    facade_lock lock;
    itemlist_free(&m_strokeLines);
    itemlist_free(&m_fillLines);
    if (from == nullptr) {
        *this = CScanGraphicAttrs();
        return;
    }
    m_doc = from->m_doc;
    m_graphicsColor = from->m_graphicsColor;
    m_strokeColor = from->m_strokeColor;
    m_strokeCode = from->m_strokeCode;
    m_strokeWidth = from->m_strokeWidth;
    m_fill = from->m_fill;
}

// ---- CScanGraphicAttrsMgr ----

CScanGraphicAttrsMgr::CScanGraphicAttrsMgr(unsigned long defaultColour)
    : m_depth(-1), m_defaultColour(defaultColour)
{
    facade_lock lock;
}

// A copy holds copies of the source's stroke and fill lists, not the lists
// themselves. Shared lists cannot be kept sound: each object empties a list
// on its own (GetStrokeLines hands it to the host, a new outermost level
// frees it), while the other still holds the list and frees or hands it out
// again, a double free. So each object owns and frees the lists it holds.
CScanGraphicAttrsMgr::CScanGraphicAttrsMgr(const CScanGraphicAttrsMgr& other)
    : m_depth(other.m_depth), m_defaultColour(other.m_defaultColour)
{
    facade_lock lock;
    CopyLevels(other);
}

CScanGraphicAttrsMgr& CScanGraphicAttrsMgr::operator=(const CScanGraphicAttrsMgr& other)
{
    if (this == &other)
        return *this;
    facade_lock lock;
    Release();
    m_depth = other.m_depth;
    m_defaultColour = other.m_defaultColour;
    CopyLevels(other);
    return *this;
}

// The levels of other with copies of their lists.
void CScanGraphicAttrsMgr::CopyLevels(const CScanGraphicAttrsMgr& other)
{
    for (int i = 0; i < KVD_GRAPHIC_LEVELS; ++i) {
        m_levels[i] = other.m_levels[i];
        m_levels[i].m_strokeLines = itemlist_copy(other.m_levels[i].m_strokeLines);
        m_levels[i].m_fillLines = itemlist_copy(other.m_levels[i].m_fillLines);
    }
}

// Frees the lists the host left with the manager.
void CScanGraphicAttrsMgr::Release()
{
    facade_lock lock;
    for (CScanGraphicAttrs& level : m_levels) {
        itemlist_free(&level.m_strokeLines);
        itemlist_free(&level.m_fillLines);
    }
}

CScanGraphicAttrsMgr::~CScanGraphicAttrsMgr()
{
    facade_lock lock;
    Release();
}

CScanGraphicAttrs* CScanGraphicAttrsMgr::Current()
{
    facade_lock lock;
    if (m_depth < 0)
        return nullptr;
    return &m_levels[m_depth < KVD_GRAPHIC_LEVELS ? m_depth : KVD_GRAPHIC_LEVELS - 1];
}

void CScanGraphicAttrsMgr::UpdateScanGraphicsAttributes(zscandata* scan, zitem* item)
{
    facade_lock lock;
    if (item == nullptr)
        return;
    if (item->kind == TNULL) {
        if (m_depth >= 0)
            --m_depth;
        // The scan explodes the texts and dimensions that follow in the
        // colour of the level now current again.
        if (m_depth >= 0 && scan != nullptr)
            scan->group_class = Current()->m_graphicsColor;
        return;
    }
    if (item->kind != TSECTION)
        return;
    // Nesting deeper than the table is still counted, so that the levels
    // close in step; the last entry stands for everything below it.
    if (m_depth < 32767)
        ++m_depth;
    CScanGraphicAttrs* level = Current();
    if (m_depth >= KVD_GRAPHIC_LEVELS)
        return;
    if (m_depth == 0)
        level->Init(nullptr);
    else
        level->Init(&m_levels[m_depth - 1]);
    const zsectitem* section = item_as_section(item);
    int cls = section->sclass;
    if (section->include != 0 || cls < 1000 || cls > 1999)
        return;
    level->m_doc = scan != nullptr && scan->doc != nullptr ? scan->doc : level->m_doc;
    int code = section->stroke;
    if (code > 0) {
        if (code % 10 > 0) {
            level->m_strokeCode = static_cast<short>(code);
            level->m_strokeColor = static_cast<short>(cls);
            level->m_strokeWidth = section->stroke_width;
        }
        if (code % 10 == 0 || code > 10)
            level->m_fill = 1;
    }
    if (cls >= 1001) {
        level->m_graphicsColor = static_cast<short>(cls);
        // An unstroked, unfilled colour section colours what the scan
        // explodes inside it (grouped texts and dimensions take its class).
        if (code == 0 && scan != nullptr)
            scan->group_class = static_cast<int16_t>(cls);
    }
}

void CScanGraphicAttrsMgr::AddStrokeFillItem(zitem* item)
{
    facade_lock lock;
    CScanGraphicAttrs* level = Current();
    if (item == nullptr || level == nullptr)
        return;
    bool strokes = level->m_strokeCode % 10 >= 1;
    if (!strokes && level->m_fill < 1)
        return;
    if (item->type == 98) {
        item_free(&item);
        return;
    }
    if (level->m_fill >= 1) {
        bool stroke_copy = strokes && item->type != 99;
        zitem* copy = stroke_copy ? item_copy(item) : nullptr;
        itemlist_append(&level->m_fillLines, item);
        if (copy != nullptr)
            itemlist_append(&level->m_strokeLines, copy);
        return;
    }
    if (item->type == 99) {
        item_free(&item);
        return;
    }
    itemlist_append(&level->m_strokeLines, item);
}

bool CScanGraphicAttrsMgr::FlushFillStrokeLines(zitem* item)
{
    facade_lock lock;
    if (item == nullptr)
        return false;
    if (item->kind == TNULL)
        return true;
    if (item->kind != TSECTION)
        return false;
    const zsectitem* section = item_as_section(item);
    return section->include == 0 && section->sclass >= 1000 && section->sclass <= 1999 &&
           section->stroke == 20;
}

zitem* CScanGraphicAttrsMgr::GetStrokeLines()
{
    facade_lock lock;
    CScanGraphicAttrs* level = Current();
    if (level == nullptr)
        return nullptr;
    zitem* list = level->m_strokeLines;
    level->m_strokeLines = nullptr;
    return list;
}

zitem* CScanGraphicAttrsMgr::GetFillLines()
{
    facade_lock lock;
    CScanGraphicAttrs* level = Current();
    if (level == nullptr)
        return nullptr;
    zitem* list = level->m_fillLines;
    level->m_fillLines = nullptr;
    return list;
}

// The packed RGB value of colour (class mod 1000) of the current level's
// document. A level that never learnt its document (the host passed no scan
// state to UpdateScanGraphicsAttributes) has no colour table to read, so it
// gives the default colour, as a class naming no colour does, rather than the
// white an empty colour entry would pack to.
unsigned long CScanGraphicAttrsMgr::ColourOf(short sectionClass)
{
    facade_lock lock;
    CScanGraphicAttrs* level = Current();
    int n = sectionClass % 1000;
    if (n <= 0 || level->m_doc == nullptr)
        return m_defaultColour;
    zcolourentry entry{};
    colour_entry_get(level->m_doc, false, n, &entry);
    return cmyk_to_rgb(entry.cyan, entry.magenta, entry.yellow, entry.black);
}

unsigned long CScanGraphicAttrsMgr::GetGraphicsColor()
{
    facade_lock lock;
    CScanGraphicAttrs* level = Current();
    return level == nullptr ? 0 : ColourOf(level->m_graphicsColor);
}

unsigned long CScanGraphicAttrsMgr::GetStrokeColor()
{
    facade_lock lock;
    CScanGraphicAttrs* level = Current();
    return level == nullptr ? 0 : ColourOf(level->m_strokeColor);
}

int CScanGraphicAttrsMgr::GetStrokeCapStyle()
{
    facade_lock lock;
    CScanGraphicAttrs* level = Current();
    if (level == nullptr)
        return 0;
    int s = level->m_strokeCode % 10 - 1;
    return (s > 0 ? s : 0) / 3;
}

int CScanGraphicAttrsMgr::GetStrokeJoinStyle()
{
    facade_lock lock;
    CScanGraphicAttrs* level = Current();
    if (level == nullptr)
        return 0;
    int s = level->m_strokeCode % 10 - 1;
    return (s > 0 ? s : 0) % 3;
}

float CScanGraphicAttrsMgr::GetStrokeWidth()
{
    facade_lock lock;
    CScanGraphicAttrs* level = Current();
    return level == nullptr ? 0.0f : level->m_strokeWidth;
}

bool CScanGraphicAttrsMgr::InColoredSection()
{
    facade_lock lock;
    CScanGraphicAttrs* level = Current();
    return level != nullptr && level->m_graphicsColor > 0;
}

bool CScanGraphicAttrsMgr::InStrokeFillSection()
{
    facade_lock lock;
    CScanGraphicAttrs* level = Current();
    return level != nullptr && (level->m_strokeCode >= 1 || level->m_fill >= 1);
}

}  // namespace KVDLib
