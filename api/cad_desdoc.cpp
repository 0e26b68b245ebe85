// CCadDesDoc: the document object of a design. Side, grain and fold angles
// are named variables of the design; mirroring a design to its other side and
// making bleed lines need the design commands, which the kernel does not hold
// yet: until then SetSide leaves a side that would need a mirror as it is and
// GenerateBleedLines reports that it made no lines.

#include "KVDLib/cad_doc.h"

#include "api/facade.h"
#include "kernel/model/document.h"

namespace KVDLib {

CCadDesDoc::CCadDesDoc(zdoc_tag* doc) : CCadDoc(CADDOC_DESIGN, doc)
{
}

CCadDesDoc::CCadDesDoc(const CCadDesDoc& other) : CCadDoc(other)
{
}

CCadDesDoc& CCadDesDoc::operator=(const CCadDesDoc& other)
{
    CCadDoc::operator=(other);
    return *this;
}

CCadDesDoc::~CCadDesDoc() = default;

void CCadDesDoc::GetSideGrain(int* side, int* grain)
{
    int s = facade_var_get_int(m_pDoc, "SIDE", -1);
    int g = facade_var_get_int(m_pDoc, "GRAIN", 2);
    if (side != nullptr)
        *side = s;
    if (grain != nullptr)
        *grain = g;
}

void CCadDesDoc::SetSide(int side, bool mirror)
{
    int wanted = side == 1 ? 1 : -1;
    int now = facade_var_get_int(m_pDoc, "SIDE", 0);
    if (mirror && (now == 1 || now == -1) && now != wanted) {
        // Turning the design over mirrors its geometry with the side-dependent
        // rule widths; without the design commands the design keeps its side
        // rather than carry a side that its geometry does not show.
        return;
    }
    facade_var_set_real(m_pDoc, "SIDE", static_cast<float>(wanted));
}

void CCadDesDoc::SetGrain(int grain)
{
    facade_var_set_real(m_pDoc, "GRAIN", grain == 1 ? 1.0f : 2.0f);
}

int CCadDesDoc::FoldAnglesDefined()
{
    return facade_var_exists(m_pDoc, "FOLDA.NFOLDS") ? 1 : 0;
}

int CCadDesDoc::GenerateBleedLines(int, float, int, zcoord_tag*, float, zitem** lines)
{
    // Bleed lines come with the design commands; until then none are made.
    if (lines != nullptr)
        *lines = nullptr;
    return 1;
}

}  // namespace KVDLib
