// CCadMfgDoc: the document object of a manufacturing layout. A new one shows
// the one-up classes 0, 1, 2 and 100 upwards; side and grain are named
// variables of the layout. Its two item lists hold what the layout scans
// collect and are freed with the object.

#include "KVDLib/cad_doc.h"

#include "api/facade.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item.h"

namespace KVDLib {

CCadMfgDoc::CCadMfgDoc(zdoc_tag* doc)
    : CCadDoc(CADDOC_MFG, doc), m_lineList(nullptr), m_textList(nullptr)
{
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
    CCadDoc::operator=(other);
    m_lineList = other.m_lineList;
    m_textList = other.m_textList;
    return *this;
}

CCadMfgDoc::~CCadMfgDoc()
{
    itemlist_free(&m_lineList);
    itemlist_free(&m_textList);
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

}  // namespace KVDLib
