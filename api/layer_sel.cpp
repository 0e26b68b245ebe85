// CWkspLayerSel: a host's choice of the layers of one document. A design
// selects design layers (0 the main design, n overlay n); a manufacturing
// layout selects one-up layer classes 1 to 25 and layer sections (fixed
// layers such as ":DIE", user layers ":L1O%d"). The choice becomes section
// names for the output builder and criteria of a selection filter.

#include "KVDLib/wksp_scan.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "KVDLib/cad_doc.h"
#include "api/facade.h"

namespace KVDLib {

namespace {

constexpr int ONEUP_CLASSES = 25;

bool is_mfg(CCadDoc* doc)
{
    return doc != nullptr && doc->GetDocType() == CADDOC_MFG;
}

// The values of a list ended by -1, the first one given apart.
template <typename Add>
void each_until_end(int first, va_list rest, Add add)
{
    for (int v = first; v != -1; v = va_arg(rest, int))
        add(v);
}

// The design layers become the filter's section-line criterion (and the
// document's overlay count follows the table).
void design_layers_apply(CCadDoc* owner, const std::vector<int>& layers, zseldata* filter)
{
    zdoc_tag* doc = owner->GetZDoc();
    auto table = std::make_unique<zoverlaysused>();
    facade_overlays_get(doc, owner->GetZView(), table.get());
    for (int n = 0; n <= KVD_OVERLAYS_MAX; ++n)
        table->plotted[n] = 0;
    for (int n : layers)
        if (n >= 0 && n <= table->count && n <= KVD_OVERLAYS_MAX)
            table->plotted[n] = 1;
    facade_overlays_apply_filter(doc, table.get(), filter);
}

}  // namespace

CWkspLayerSel::CWkspLayerSel(CCadDoc* doc)
    : m_doc(doc), m_names(new char*[KVD_LAYER_SECTIONS_MAX]), m_uses(new int(1))
{
    for (int i = 0; i < KVD_LAYER_SECTIONS_MAX; ++i) {
        m_names[i] = new char[KVD_LAYER_SECTION_LEN];
        m_names[i][0] = '\0';
    }
}

CWkspLayerSel::CWkspLayerSel(const CWkspLayerSel& other)
    : m_doc(other.m_doc),
      m_oneupClasses(other.m_oneupClasses),
      m_designLayers(other.m_designLayers),
      m_mfgSections(other.m_mfgSections),
      m_names(other.m_names),
      m_uses(other.m_uses)
{
    ++*m_uses;
}

CWkspLayerSel& CWkspLayerSel::operator=(const CWkspLayerSel& other)
{
    if (this == &other)
        return *this;
    m_doc = other.m_doc;
    m_oneupClasses = other.m_oneupClasses;
    m_designLayers = other.m_designLayers;
    m_mfgSections = other.m_mfgSections;
    if (m_uses != other.m_uses) {
        Release();
        m_names = other.m_names;
        m_uses = other.m_uses;
        ++*m_uses;
    }
    return *this;
}

// Lets go of the shared name buffers; the last user frees them.
void CWkspLayerSel::Release()
{
    if (--*m_uses > 0)
        return;
    for (int i = 0; i < KVD_LAYER_SECTIONS_MAX; ++i)
        delete[] m_names[i];
    delete[] m_names;
    delete m_uses;
}

CWkspLayerSel::~CWkspLayerSel()
{
    Release();
}

void CWkspLayerSel::AddOneupLayerClass(int layerClass)
{
    if (std::find(m_oneupClasses.begin(), m_oneupClasses.end(), layerClass) == m_oneupClasses.end())
        m_oneupClasses.push_back(layerClass);
}

void CWkspLayerSel::AddOneupLayerClasses(int layerClass, ...)
{
    va_list rest;
    va_start(rest, layerClass);
    each_until_end(layerClass, rest, [this](int v) { AddOneupLayerClass(v); });
    va_end(rest);
}

void CWkspLayerSel::AddDesignLayerNum(int number)
{
    if (std::find(m_designLayers.begin(), m_designLayers.end(), number) == m_designLayers.end())
        m_designLayers.push_back(number);
}

void CWkspLayerSel::AddDesignLayersByClass(int layerClass)
{
    if (m_doc == nullptr || m_doc->GetDocType() != CADDOC_DESIGN)
        return;
    auto table = std::make_unique<zoverlaysused>();
    facade_overlays_get(m_doc->GetZDoc(), m_doc->GetZView(), table.get());
    for (int n = 0; n <= table->count && n <= KVD_OVERLAYS_MAX; ++n)
        if (table->classes[n] == layerClass)
            AddDesignLayerNum(n);
}

void CWkspLayerSel::AddDesignLayersByClasses(int layerClass, ...)
{
    va_list rest;
    va_start(rest, layerClass);
    each_until_end(layerClass, rest, [this](int v) { AddDesignLayersByClass(v); });
    va_end(rest);
}

void CWkspLayerSel::AddMfgLayerSec(const std::string& section)
{
    if (std::find(m_mfgSections.begin(), m_mfgSections.end(), section) == m_mfgSections.end())
        m_mfgSections.push_back(section);
}

void CWkspLayerSel::AddMfgFixedLayer(int index)
{
    if (m_doc == nullptr)
        return;
    std::string section = facade_mfg_layer_section(m_doc->GetZDoc(), index, false);
    if (!section.empty())
        AddMfgLayerSec(section);
}

void CWkspLayerSel::AddMfgFixedLayers(int index, ...)
{
    va_list rest;
    va_start(rest, index);
    each_until_end(index, rest, [this](int v) { AddMfgFixedLayer(v); });
    va_end(rest);
}

void CWkspLayerSel::AddMfgUserLayer(int index)
{
    if (m_doc == nullptr)
        return;
    std::string section = facade_mfg_layer_section(m_doc->GetZDoc(), index, true);
    if (!section.empty())
        AddMfgLayerSec(section);
}

void CWkspLayerSel::AddUserLayerByName(const char* name)
{
    if (m_doc == nullptr || name == nullptr)
        return;
    if (is_mfg(m_doc)) {
        auto* mfg = static_cast<CCadMfgDoc*>(m_doc);
        int count = mfg->GetNumUserDefLayers();
        char layer[KVD_TEXT_MAX + 1];
        for (int i = 0; i < count; ++i) {
            mfg->GetMfgLayerName(i, 1, layer);
            if (std::strcmp(layer, name) == 0)
                AddMfgUserLayer(i);
        }
        return;
    }
    auto table = std::make_unique<zoverlaysused>();
    facade_overlays_get(m_doc->GetZDoc(), m_doc->GetZView(), table.get());
    for (int n = 0; n <= table->count && n <= KVD_OVERLAYS_MAX; ++n) {
        if (std::strcmp(table->names[n], name) == 0) {
            AddDesignLayerNum(n);
            return;
        }
    }
}

void CWkspLayerSel::Clear()
{
    m_oneupClasses.clear();
    m_designLayers.clear();
    m_mfgSections.clear();
}

void CWkspLayerSel::ClearDesignLayers() { m_designLayers.clear(); }
void CWkspLayerSel::ClearMfgLayers() { m_mfgSections.clear(); }
void CWkspLayerSel::ClearOneupLayerClasses() { m_oneupClasses.clear(); }

int CWkspLayerSel::GetNumOneupLayerClasses()
{
    return static_cast<int>(m_oneupClasses.size());
}

std::vector<int> CWkspLayerSel::GetOneupLayerClasses()
{
    return m_oneupClasses;
}

int CWkspLayerSel::GetNumLayers()
{
    return static_cast<int>(is_mfg(m_doc) ? m_mfgSections.size() : m_designLayers.size());
}

char** CWkspLayerSel::GetLayerSections()
{
    if (is_mfg(m_doc)) {
        for (size_t i = 0; i < m_mfgSections.size() && i < KVD_LAYER_SECTIONS_MAX; ++i)
            std::snprintf(m_names[i], KVD_LAYER_SECTION_LEN, "%s", m_mfgSections[i].c_str());
        return m_names;
    }
    int overlays = m_doc != nullptr ? facade_overlay_count(m_doc->GetZDoc()) : 0;
    for (size_t i = 0; i < m_designLayers.size() && i < KVD_LAYER_SECTIONS_MAX; ++i) {
        int n = m_designLayers[i];
        // A layer the design no longer has names no section.
        if (n < 0 || n > overlays)
            m_names[i][0] = '\0';
        else if (n == 0)
            std::snprintf(m_names[i], KVD_LAYER_SECTION_LEN, ":S");
        else
            std::snprintf(m_names[i], KVD_LAYER_SECTION_LEN, ":O%d", n);
    }
    return m_names;
}

void CWkspLayerSel::InitFromCurrentPlottingLayers()
{
    Clear();
    if (m_doc == nullptr)
        return;
    if (!is_mfg(m_doc)) {
        auto table = std::make_unique<zoverlaysused>();
        facade_overlays_get(m_doc->GetZDoc(), m_doc->GetZView(), table.get());
        for (int n = 0; n <= table->count && n <= KVD_OVERLAYS_MAX; ++n)
            if (table->plotted[n] != 0)
                AddDesignLayerNum(n);
        return;
    }
    auto* mfg = static_cast<CCadMfgDoc*>(m_doc);
    int flags[ONEUP_CLASSES] = {};
    mfg->GetMfgOneupPlottingLayerClasses(flags, ONEUP_CLASSES);
    for (int c = 1; c <= ONEUP_CLASSES; ++c)
        if (flags[c - 1] != 0)
            AddOneupLayerClass(c);
    for (int i = 0; i < mfg->GetNumMfgLayers(); ++i)
        if (mfg->IsMfgPlottingLayerSel(i, 0) != 0)
            AddMfgFixedLayer(i);
    int users = mfg->GetNumUserDefLayers();
    for (int i = 0; i < users; ++i)
        if (mfg->IsMfgPlottingLayerSel(i, 1) != 0)
            AddMfgUserLayer(i);
}

void CWkspLayerSel::SetSelData(zseldata* filter, bool classesOnly)
{
    if (filter == nullptr)
        return;
    // One-up layer classes belong to layouts. Their criterion admits only
    // sections of class 0, of the selected classes and of class 100 and
    // above. A design selection holds no one-up classes, so on a design it
    // would reject every selected overlay of a layer class 1 to 25 and a
    // scan through the filter would lose them: a design's filter keeps its
    // class criterion and is narrowed by its design layers alone; only
    // classesOnly rewrites the class criterion there.
    if (!is_mfg(m_doc) && !classesOnly && m_doc != nullptr) {
        design_layers_apply(m_doc, m_designLayers, filter);
        return;
    }
    int flags[ONEUP_CLASSES] = {};
    for (int c : m_oneupClasses)
        if (c >= 1 && c <= ONEUP_CLASSES)
            flags[c - 1] = 1;
    facade_filter_layer_classes(filter, flags, true);
    if (classesOnly || m_doc == nullptr)
        return;
    // The filter selects exactly the chosen sections: a choice of layers the
    // layout does not have (":DIE" on a layout without a die) selects
    // nothing, where the kernel's section criterion would drop out and let
    // the scan give every layer. Only an empty choice removes the criterion.
    facade_filter_sections_select(m_doc->GetZDoc(), filter, m_mfgSections, true);
}

}  // namespace KVDLib
