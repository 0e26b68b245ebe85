// CCadDesDoc: the document object of a design. Side, grain and fold angles
// are named variables of the design; a side change with mirroring turns the
// design over. Bleed lines of a print item come from the bleed builder of the
// design commands.

#include "KVDLib/cad_doc.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "api/facade.h"
#include "kernel/commands/bleed.h"
#include "kernel/layout/print_items.h"
#include "kernel/model/document.h"
#include "kernel/contour/double_lines.h"

namespace KVDLib {

CCadDesDoc::CCadDesDoc(zdoc_tag* doc) : CCadDoc(CADDOC_DESIGN, doc)
{
    facade_lock lock;
}

CCadDesDoc::CCadDesDoc(const CCadDesDoc& other) : CCadDoc(other)
{
    facade_lock lock;
}

CCadDesDoc& CCadDesDoc::operator=(const CCadDesDoc& other)
{
    CCadDoc::operator=(other);
    return *this;
}

CCadDesDoc::~CCadDesDoc() = default;

int CCadDesDoc::GetNumLayers()
{
    facade_lock lock;
    return facade_overlay_count(m_pDoc);
}

void CCadDesDoc::GetLayerName(int layer, char* name, int* layerClass)
{
    facade_lock lock;
    if (name != nullptr)
        name[0] = '\0';
    if (layerClass != nullptr)
        *layerClass = 0;
    auto table = std::make_unique<zoverlaysused>();
    facade_overlays_get(m_pDoc, nullptr, table.get());
    if (layer < 1 || layer > table->count)
        return;
    if (name != nullptr)
        std::memcpy(name, table->names[layer], KVD_OVERLAY_NAME_LEN);
    if (layerClass != nullptr)
        *layerClass = table->classes[layer];
}

void CCadDesDoc::GetPlottingLayers(zoverlaysused* table)
{
    facade_lock lock;
    if (table != nullptr)
        facade_overlays_get(m_pDoc, m_pView, table);
}

void CCadDesDoc::SetPlottingLayers(zoverlaysused* table)
{
    facade_lock lock;
    if (table != nullptr)
        facade_overlays_apply(m_pDoc, m_pView, table);
}

int CCadDesDoc::GetNumPrintItems()
{
    facade_lock lock;
    return facade_printitem_count(m_pDoc);
}

void CCadDesDoc::GetPrintItemName(int index, char* name)
{
    facade_lock lock;
    if (name != nullptr)
        facade_printitem_name(m_pDoc, index, name);
}

int CCadDesDoc::GetPrintItemLayers(int index, int* const layers)
{
    facade_lock lock;
    char text[PRINTITEM_OVERLAYS_LEN];
    if (facade_printitem_overlays(m_pDoc, index, text) == 0 || text[0] == '\0')
        return 0;
    auto table = std::make_unique<zoverlaysused>();
    facade_overlays_get(m_pDoc, nullptr, table.get());
    int16_t order[KVD_OVERLAYS_MAX + 1] = {};
    facade_overlay_order(m_pDoc, order);
    int stored = 0;
    for (char* p = text; *p != '\0';) {
        while (*p == ' ')
            ++p;
        char* word = p;
        while (*p != '\0' && *p != ' ')
            ++p;
        size_t len = static_cast<size_t>(p - word);
        // A layer position has at most three digits; longer words are passed over.
        if (len == 0 || len > 3)
            continue;
        char digits[4] = {};
        std::memcpy(digits, word, len);
        int k = std::atoi(digits);
        if (k >= 1 && k <= table->count + 1 && layers != nullptr)
            layers[stored++] = order[k - 1];
    }
    return stored;
}

int CCadDesDoc::GetPrintItemLayers(char* name, int* const layers)
{
    facade_lock lock;
    int index = name != nullptr ? facade_printitem_index(m_pDoc, name) : 0;
    if (index < 1)
        return 0;
    return GetPrintItemLayers(index, layers);
}

void CCadDesDoc::GetSideGrain(int* side, int* grain)
{
    facade_lock lock;
    int s = facade_var_get_int(m_pDoc, "SIDE", -1);
    int g = facade_var_get_int(m_pDoc, "GRAIN", 2);
    if (side != nullptr)
        *side = s;
    if (grain != nullptr)
        *grain = g;
}

void CCadDesDoc::SetSide(int side, bool mirror)
{
    facade_lock lock;
    int wanted = side == 1 ? 1 : -1;
    int now = facade_var_get_int(m_pDoc, "SIDE", 0);
    if (mirror && (now == 1 || now == -1) && now != wanted)
        facade_side_flip(m_pDoc, m_pView);
    facade_var_set_real(m_pDoc, "SIDE", static_cast<float>(wanted));
}

void CCadDesDoc::SetGrain(int grain)
{
    facade_lock lock;
    facade_var_set_real(m_pDoc, "GRAIN", grain == 1 ? 1.0f : 2.0f);
}

int CCadDesDoc::FoldAnglesDefined()
{
    facade_lock lock;
    return facade_var_exists(m_pDoc, "FOLDA.NFOLDS") ? 1 : 0;
}

int CCadDesDoc::GenerateBleedLines(int printItem, float offset, int count, zcoord_tag* points, float value,
                                   zitem** lines)
{
    facade_lock lock;
    if (lines == nullptr)
        return 1;
    *lines = nullptr;
    facade_frame frame(m_pDoc, m_pView);
    // The host names the print item by its place in the list (from 1); the
    // bleed builder picks the item's layers by its number ("TYPES.I%d.ID"),
    // -1 when the list has no such item (then every line counts).
    const int number = printitem_type_at(m_pDoc, printItem);
    int n = bleed_lines_generate(m_pDoc, number > 0 ? number : -1, offset, points, count, value, lines);
    return n > 0 ? 0 : 1;
}

void CCadDesDoc::DeleteDoubleLines(float tolerance)
{
    facade_lock lock;
    double_lines_delete(m_pDoc, tolerance);
}

}  // namespace KVDLib
