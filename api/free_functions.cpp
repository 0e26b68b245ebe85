// The free functions of the library: each forwards to one kernel routine on
// items, extents, curves or text chains, except the text-position offset,
// which is computed here, and the artwork readers, which copy what the
// kernel reads into the host's records.

#include "KVDLib/free_functions.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "KVDLib/cad_doc.h"
#include "KVDLib/kvd_reader.h"
#include "KVDLib/kvd_writer.h"
#include "api/facade.h"
#include "kernel/draw/explode_cache.h"
#include "kernel/draw/item_explode.h"
#include "kernel/ruletypes/special_expand.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/curve_pieces.h"
#include "kernel/geom/point.h"
#include "kernel/model/extent.h"
#include "kernel/model/artwork.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"
#include "platform/win/codepage.h"

namespace KVDLib {

// Gives the host plain calls on items, text and artwork while the kernel keeps the data. Calls
// that work on items, text, artwork, the data folder or error places hold the facade lock until
// they return; the point and extent calls, the null transform and the code page query take none.
// List conversions receive the address of the host's head pointer and do nothing when that address
// is null. A null document object is passed on as a null kernel document, except by the artwork
// readers, which then return a zeroed record.
zitem* NewItem(zitemtype kind)
{
    facade_lock lock;
    zitem* item = nullptr;
    return item_new(&item, kind);
}

zitem* CopyItem(zitem* item)
{
    facade_lock lock;
    return item_copy(item);
}

void DeleteItem(zitem** item)
{
    facade_lock lock;
    if (item != nullptr)
        item_free(item);
}

void DeleteItemList(zitem** list)
{
    facade_lock lock;
    if (list != nullptr)
        itemlist_free(list);
}

bool SamePoint(zcoord_tag* a, zcoord_tag* b)
{
    return point_same(a, b);
}

void AddExtent(zsize_tag* box, zsize_tag* into)
{
    extent_union(box, into);
}

void LineExtent(zgeomline_tag* segment, zsize_tag* box)
{
    seg_extent(segment, box);
}

void BezierExtent(zbezier* bezier, zsize_tag* box)
{
    bezier_extent(bezier, box);
}

ztransform_tag GetNullTrans()
{
    return ztransform_tag{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
}

void ConvertArcsToLines(zitem** list, float tolerance)
{
    facade_lock lock;
    if (list != nullptr)
        itemlist_arcs_to_lines(list, tolerance);
}

void ConvertArcsToBeziers(zitem** list)
{
    facade_lock lock;
    if (list != nullptr)
        itemlist_arcs_to_beziers(list);
}

void ConvertBeziersToArcs(CCadDoc* doc, zitem** list)
{
    facade_lock lock;
    if (list != nullptr)
        itemlist_beziers_to_arcs_ex(doc != nullptr ? doc->GetZDoc() : nullptr, true, list);
}

// Explodes just the first item of the list. The items linked after it are left as they are and
// joined to the pieces, and the host's pointer then names the combined list. A null address or an
// empty list returns at once.
void ConvertDimToLines(CCadDoc* doc, zitem** item, unsigned char flag)
{
    facade_lock lock;
    if (item == nullptr || *item == nullptr)
        return;
    zdoc_tag* zdoc = doc != nullptr ? doc->GetZDoc() : nullptr;
    zitem* first = *item;
    zitem* rest = first->link;
    // Cut off from its successors, the first item reaches the kernel as a list of one, while rest
    // keeps hold of the others until the join.
    first->link = nullptr;
    zitem* pieces = nullptr;
    // Remembered before the explosion, so that a message code it raises can be cleared, while one
    // that was already pending survives for the host.
    const bool clear = msgcode_ok();
    item_explode(zdoc, flag != 0, first, &pieces);
    // A dimension whose text cannot be built keeps the pieces made before it.
    if (clear)
        msgcode_clear();
    doc_explode_cache_free(zdoc);
    itemlist_concat(rest, &pieces);
    *item = pieces;
}

void ExpandSpecialRules(CCadDoc* doc, zitem** list)
{
    facade_lock lock;
    if (list != nullptr)
        special_rules_expand_backend(doc != nullptr ? doc->GetZDoc() : nullptr, true, list);
}

// With a null buffer this reports the chain's length alone, so a host can ask first and allocate
// after. The buffer must also hold the terminator: a text of 12 characters needs 13 bytes. A null
// chain returns 0 and leaves the buffer untouched.
int GetTextStr(ztextstrblk_tag* chain, char* buffer)
{
    facade_lock lock;
    if (chain == nullptr)
        return 0;
    if (buffer == nullptr)
        return chain->len;
    int32_t length = 0;
    textblk_get_len(chain, buffer, &length);
    buffer[length] = '\0';
    return length;
}

// Shifts the position by 0.31 of the size along the text and 0.35 across it, turned by the angle,
// which goes to cos and sin unconverted and so counts as radians. For size 10 at (0, 0), angle 0
// gives (3.1, 3.5) and a quarter turn gives (-3.5, 3.1). The text must not be null.
zcoord_tag FudgeTextPos(zplottext* text)
{
    facade_lock lock;
    double size = text->size;
    double c = std::cos(static_cast<double>(text->angle));
    double s = std::sin(static_cast<double>(text->angle));
    double along = 0.31 * size;
    double across = 0.35 * size;
    zcoord_tag p;
    p.x = static_cast<float>(text->pos.x + c * along - s * across);
    p.y = static_cast<float>(text->pos.y + c * across + s * along);
    return p;
}

namespace {

// Cuts a longer source and still terminates it. The limit is fixed, not taken from the
// destination, so each array passed here must hold at least KVD_FOLD_NAME_LEN characters.
void text_copy(char* dst, const char* src)
{
    std::snprintf(dst, KVD_FOLD_NAME_LEN, "%s", src);
}

// The host object's document with a reference to the section in it; null
// (and no reference) when either is missing.
zdoc_tag* section_ref(CCadDoc* doc, zitemtree* section, zitemref* ref)
{
    zdoc_tag* zdoc = doc != nullptr ? doc->GetZDoc() : nullptr;
    if (zdoc == nullptr || section == nullptr)
        return nullptr;
    // Set only on this path: after a null return ref is uninitialised, which is why both callers
    // test the document before they use it.
    itemref_init(zdoc, section, ref);
    return zdoc;
}

}  // namespace

void GetArtworkPanelInfo(CCadDoc* doc, zitemtree* section, zartworkpanel* panel)
{
    facade_lock lock;
    if (panel == nullptr)
        return;
    // Cleared before the document and section are checked, so a missing one leaves the host empty
    // texts and zeros instead of old contents.
    std::memset(panel, 0, sizeof *panel);
    zitemref ref;
    zdoc_tag* zdoc = section_ref(doc, section, &ref);
    if (zdoc == nullptr)
        return;
    facade_frame frame(zdoc, nullptr);
    zartpanelinfo info;
    artpanel_read(&ref, &info);
    text_copy(panel->text, info.text1);
    text_copy(panel->text2, info.text2);
    panel->angle = info.angle;
    panel->number = info.number;
    panel->noL = info.no_l;
    panel->centre = info.pos;
}

// Fills the record from two sources: numbers and texts come from the placeholder's own data, while
// centre, size and angle come from the frame computed with mapped and the transform. The transform
// is a by-value copy, so the host's own is not changed.
void GetDynamicArtInfo(CCadDoc* doc, zitemtree* section, zdynartplaceholder* placeholder, bool mapped,
                       ztransform_tag transform)
{
    facade_lock lock;
    if (placeholder == nullptr)
        return;
    std::memset(placeholder, 0, sizeof *placeholder);
    zitemref ref;
    zdoc_tag* zdoc = section_ref(doc, section, &ref);
    if (zdoc == nullptr)
        return;
    facade_frame frame(zdoc, nullptr);
    zdynartinfo info;
    dynart_read(&ref, &info);
    placeholder->number = info.kind;
    // The order differs between the records: the kernel's third text is the kind, and its first
    // and second become content and extra.
    text_copy(placeholder->kind, info.text3);
    placeholder->options[0] = info.frame_number;
    placeholder->options[1] = info.text1_number;
    placeholder->options[2] = info.text2_number;
    text_copy(placeholder->content, info.text1);
    text_copy(placeholder->extra, info.text2);
    dynart_frame(section, mapped, &transform, &placeholder->centre, &placeholder->width, &placeholder->height,
                 &placeholder->angle);
}

unsigned int GetTextCodePage()
{
    return GetACP();
}

// The result tells only whether the message file can be opened, not whether the folder was copied
// or cut. A null folder or a size of 0 skips the copy and still makes the check.
int GetDataFolder(char* folder, int size)
{
    facade_lock lock;
    const char* dir = io_data_dir();
    if (folder != nullptr && size > 0) {
        std::strncpy(folder, dir, static_cast<size_t>(size) - 1);
        // strncpy writes no terminator when the path fills the space; with size 8 it copies at
        // most 7 characters and this sets index 7.
        folder[size - 1] = '\0';
    }
    // Whether the message file opens for reading, as the kernel opens it;
    // a plain descriptor, so that the check allocates no stream.
    std::string messages = std::string(dir) + "/messages.txt";
    int fd = ::open(messages.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    ::close(fd);
    return 1;
}

int GetLastErrorPlace(char* source, int size, int* line)
{
    facade_lock lock;
    return facade_error_place(0, source, size, line);
}

int GetLastErrorPlaceAt(int outward, char* source, int size, int* line)
{
    facade_lock lock;
    return facade_error_place(outward, source, size, line);
}

}  // namespace KVDLib
