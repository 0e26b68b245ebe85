// CCadMfgDoc: the document object of a manufacturing layout. A new one shows
// the one-up classes 0, 1, 2 and 100 upwards; side and grain are named
// variables of the layout. Its two item lists hold what the layout scans
// collect and are freed with the object.

#include "KVDLib/cad_doc.h"

#include <string>
#include <vector>

#include "api/facade.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item.h"

namespace KVDLib {

namespace {

constexpr int ONEUP_CLASSES = 25;
constexpr int MFG_FIXED_LAYERS = 22;

}  // namespace

CCadMfgDoc::CCadMfgDoc(zdoc_tag* doc)
    : CCadDoc(CADDOC_MFG, doc), m_lineList(nullptr), m_textList(nullptr)
{
    int fixed[] = {0, 1, 2};
    SetMfgPlottingLayerSel(fixed, 3);
    zseldata* filter = &m_pView->filter;
    filter_set_value(CK_CLASS, 0, filter);
    filter_add_range(CK_CLASS, 1, 2, filter);
    filter_add_range(CK_CLASS, 100, RANGE_OPEN_HIGH, filter);
}

CCadMfgDoc::CCadMfgDoc(const CCadMfgDoc& other)
    : CCadDoc(other), m_lineList(other.m_lineList), m_textList(other.m_textList)
{
}

CCadMfgDoc& CCadMfgDoc::operator=(const CCadMfgDoc& other)
{
    if (this == &other || m_uses == other.m_uses)
        return *this;
    // The lists go with the document this object lets go of.
    if (*m_uses == 1) {
        itemlist_free(&m_lineList);
        itemlist_free(&m_textList);
    }
    CCadDoc::operator=(other);
    m_lineList = other.m_lineList;
    m_textList = other.m_textList;
    return *this;
}

CCadMfgDoc::~CCadMfgDoc()
{
    // The lists are shared like the document: the last user frees them.
    if (*m_uses == 1) {
        itemlist_free(&m_lineList);
        itemlist_free(&m_textList);
    }
}

void CCadMfgDoc::GetSideGrain(int* side, int* dside, int* grain)
{
    int s = facade_var_get_int(m_pDoc, "SIDE", -1);
    int d = facade_var_get_int(m_pDoc, "DSIDE", 1);
    int g = facade_var_get_int(m_pDoc, "GRAIN", 2);
    if (side != nullptr)
        *side = s;
    if (dside != nullptr)
        *dside = d;
    if (grain != nullptr)
        *grain = g;
}

void CCadMfgDoc::SetSide(int side, int dside, bool mirror)
{
    int s = side == 1 ? 1 : -1;
    int d = dside == 1 ? 1 : -1;
    int now_s = facade_var_get_int(m_pDoc, "SIDE", 0);
    int now_d = facade_var_get_int(m_pDoc, "DSIDE", 0);
    bool both = (now_s == 1 || now_s == -1) && (now_d == 1 || now_d == -1);
    if (mirror && both && (now_s != s || now_d != d))
        facade_side_flip(m_pDoc, m_pView);
    facade_var_set_real(m_pDoc, "SIDE", static_cast<float>(s));
    facade_var_set_real(m_pDoc, "DSIDE", static_cast<float>(d));
}

void CCadMfgDoc::SetGrain(int grain)
{
    facade_var_set_real(m_pDoc, "GRAIN", grain == 1 ? 1.0f : 2.0f);
}


int CCadMfgDoc::GetNumMfgLayers()
{
    return m_pDoc != nullptr ? facade_mfg_layer_count() : 0;
}

int CCadMfgDoc::GetNumUserDefLayers()
{
    return m_pDoc != nullptr ? facade_overlay_count(m_pDoc) : 0;
}

void CCadMfgDoc::GetMfgLayerName(int layer, short user, char* name)
{
    if (name == nullptr)
        return;
    name[0] = '\0';
    if (m_pDoc != nullptr)
        facade_mfg_layer_name(m_pDoc, layer, user != 0, name);
}

void CCadMfgDoc::GetMfgOneupPlottingLayerClasses(int* const flags, int count)
{
    if (flags == nullptr || m_pView == nullptr)
        return;
    int all[ONEUP_CLASSES] = {};
    facade_filter_layer_classes(&m_pView->filter, all, false);
    for (int i = 0; i < count && i < ONEUP_CLASSES; ++i)
        flags[i] = all[i];
}

void CCadMfgDoc::SetMfgOneupPlottingLayerClasses(int* const flags, int count)
{
    if (flags == nullptr || m_pView == nullptr)
        return;
    int all[ONEUP_CLASSES] = {};
    for (int i = 0; i < count && i < ONEUP_CLASSES; ++i)
        all[i] = flags[i];
    facade_filter_layer_classes(&m_pView->filter, all, true);
}

int CCadMfgDoc::IsMfgPlottingLayerSel(int layer, short user)
{
    if (m_pDoc == nullptr || m_pView == nullptr)
        return 0;
    std::string section = facade_mfg_layer_section(m_pDoc, layer, user != 0);
    if (section.empty())
        return 0;
    return facade_filter_sections_plotted(m_pDoc, &m_pView->filter, section) ? 1 : 0;
}

void CCadMfgDoc::SetMfgPlottingLayerSel(int* const layers, int count)
{
    if (layers == nullptr || count < 1 || m_pDoc == nullptr || m_pView == nullptr)
        return;
    std::vector<std::string> sections;
    for (int i = 0; i < count; ++i) {
        if (layers[i] < 0)
            continue;  // no layer has a negative number
        bool user = layers[i] >= MFG_FIXED_LAYERS;
        std::string s = facade_mfg_layer_section(m_pDoc, user ? layers[i] - MFG_FIXED_LAYERS : layers[i], user);
        if (!s.empty())
            sections.push_back(s);
    }
    facade_filter_sections_select(m_pDoc, &m_pView->filter, sections);
}

}  // namespace KVDLib
