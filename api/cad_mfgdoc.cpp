// CCadMfgDoc: the document object of a manufacturing layout. A new one shows
// the one-up classes 0, 1, 2 and 100 upwards; side and grain are named
// variables of the layout. Its two item lists hold what the layout scans
// collect and are freed with the object.

#include "KVDLib/cad_doc.h"

#include <string>
#include <vector>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "KVDLib/free_functions.h"
#include "api/facade.h"
#include "kernel/geom/xform.h"
#include "kernel/layout/mfg_queries.h"
#include "kernel/layout/sheet_sections.h"
#include "kernel/model/document.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"

namespace KVDLib {

namespace {

// Length of the class flag arrays passed to facade_filter_layer_classes.
// CCadDoc::MakeOutputSection saves and restores the same filter with its own constant of 25, so
// the two must stay equal.
constexpr int ONEUP_CLASSES = 25;
// Splits the single number range that SetMfgPlottingLayerSel takes: 0 to 21 are fixed layers, and
// from 22 on the number less 22 is a user layer, so 22 is user layer 0 and 25 is user layer 3.
constexpr int MFG_FIXED_LAYERS = 22;
// Highest scan type the two scan starts accept. Types 7 and 8 collect texts as well as lines; the
// others fill the line list alone.
constexpr long SCAN_TYPE_MAX = 9;

// Return codes of the queries below. For the item getters MFG_DONE means that the list is used up,
// while MFG_DELIVERED means that an item was handed out and another call may follow.
enum : short {
    MFG_DONE = 0,
    MFG_REFUSED = 1,
    MFG_NOTHING = 2,
    MFG_KERNEL = 3,
    MFG_NO_SHEET = 4,
    MFG_NO_DOCUMENT = 5,
    MFG_RANGE = 6,
    MFG_CANNOT_TAKE = 7,
    MFG_DELIVERED = 8
};

// Makes an output pointer optional. T is deduced from both arguments, so the value must have
// exactly the type pointed to; that is why callers write 0L, 0.0 or a cast.
template <class T>
void set_out(T* out, T value)
{
    if (out != nullptr)
        *out = value;
}

// room counts the terminator and must be at least 1, because room - 1 would wrap round for 0. With
// room 5, "ABCDEFG" arrives as "ABCD".
void copy_bounded(char* out, const char* text, size_t room)
{
    if (out == nullptr)
        return;
    size_t len = strnlen(text, room - 1);
    std::memcpy(out, text, len);
    out[len] = '\0';
}

// Runs a count query of the layout under the document's frame, clears the
// message code after it and sets the count to its result, which it returns.
template <class Query>
int framed_count(zdoc_tag* doc, zview_tag* view, long* count, Query query)
{
    facade_frame frame(doc, view);
    int n = query();
    msgcode_clear();
    // A negative result is written out as it is; callers that report failures derive their return
    // code from the returned n.
    set_out(count, static_cast<long>(n));
    return n;
}

int list_length(const zitem* list)
{
    int n = 0;
    for (; list != nullptr; list = list->link)
        ++n;
    return n;
}

// The end of a scan start: lists the layout could not give are freed
// (MFG_CANNOT_TAKE); the lines are converted as asked (1 arcs to beziers, 2
// arcs to lines) and the count is of what the lists then hold.
short scan_lists_finish(int n, short convert, zitem** lines, zitem** texts, long* count)
{
    // The count needs no reset here, since both scan starts set it to 0 before they call the
    // layout.
    if (n < 0) {
        itemlist_free(lines);
        itemlist_free(texts);
        return MFG_CANNOT_TAKE;
    }
    // Other values of convert leave the lines as collected, and the count is then the layout's own
    // result.
    if (convert == 1 || convert == 2) {
        if (convert == 1)
            ConvertArcsToBeziers(lines);
        else
            ConvertArcsToLines(lines, 0.0f);
        // One arc may turn into several items, so the layout's count no longer holds and both
        // lists are counted again.
        n = list_length(*lines) + list_length(*texts);
    }
    set_out(count, static_cast<long>(n));
    return MFG_DONE;
}

// The index (1-based) of the print item with that id in the design; 1 for a
// design without print items or an id that no print item has.
long printitem_index(zdoc_tag* design, int id)
{
    // Without a design document there is no item list to search, so the id itself goes back
    // unchanged.
    if (design == nullptr)
        return id;
    int items = var_get_int_trunc(design, "TYPES.NITEMS");
    msgcode_clear();
    for (int m = 1; m <= items; ++m) {
        // The longest name needs 21 bytes: 7 for "TYPES.I", up to 10 digits, 3 for ".ID" and the
        // terminator.
        char var[40];
        std::snprintf(var, sizeof var, "TYPES.I%d.ID", m);
        int v = var_get_int_trunc(design, var);
        msgcode_clear();
        // The first match wins. With the ids 4, 7 and 9 stored in I1 to I3, id 7 gives 2, and id 5
        // runs through the loop and gives 1.
        if (v == id)
            return m;
    }
    return 1;
}

}  // namespace

// The base constructor has already made and attached the view, so its filter can be set here. The
// plotted sections are chosen first, then the one-up classes.
CCadMfgDoc::CCadMfgDoc(zdoc_tag* doc)
    : CCadDoc(CADDOC_MFG, doc), m_lineList(nullptr), m_textList(nullptr)
{
    facade_lock lock;
    int fixed[] = {0, 1, 2};
    SetMfgPlottingLayerSel(fixed, 3);
    zseldata* filter = &m_pView->filter;
    // The first call sets class 0 and the next two add to it; classes 3 to 99 stay out of the
    // filter.
    filter_set_value(CK_CLASS, 0, filter);
    filter_add_range(CK_CLASS, 1, 2, filter);
    filter_add_range(CK_CLASS, 100, RANGE_OPEN_HIGH, filter);
}

// A copy shares the document but takes its own copies of the scan lists:
// heads shared between two objects go stale as soon as one of them starts a
// scan or takes an item (each frees what it hands on), and the other then
// reads freed items. With copies each object goes on from the same place of
// the scan and frees only its own lists.
CCadMfgDoc::CCadMfgDoc(const CCadMfgDoc& other)
    : CCadDoc(other), m_lineList(nullptr), m_textList(nullptr)
{
    facade_lock lock;
    m_lineList = itemlist_copy(other.m_lineList);
    m_textList = itemlist_copy(other.m_textList);
}

// Assignment follows the copy constructor: the document is shared, the scan lists are duplicated.
// When both objects already share one document the base returns early, but the lists are still
// replaced by those of the other object.
CCadMfgDoc& CCadMfgDoc::operator=(const CCadMfgDoc& other)
{
    facade_lock lock;
    if (this == &other)
        return *this;
    // Both copies are made before anything of this object is given up.
    zitem* lines = itemlist_copy(other.m_lineList);
    zitem* texts = itemlist_copy(other.m_textList);
    itemlist_free(&m_lineList);
    itemlist_free(&m_textList);
    // This may free the old document if this object was its last user, so the items collected from
    // it are freed beforehand.
    CCadDoc::operator=(other);
    m_lineList = lines;
    m_textList = texts;
    return *this;
}

// Runs before the base destructor lets go of the document and view. Copies of this object hold
// lists of their own and are not affected.
CCadMfgDoc::~CCadMfgDoc()
{
    facade_lock lock;
    itemlist_free(&m_lineList);
    itemlist_free(&m_textList);
}

// GetOutputTrans reads SIDE and DSIDE with the same fallbacks of -1 and 1; change them together,
// or the reported side and the output mirroring will disagree.
void CCadMfgDoc::GetSideGrain(int* side, int* dside, int* grain)
{
    facade_lock lock;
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

// A 1 is kept and anything else becomes -1, for both sides. The layout is turned over at most
// once, even when both values change: with 1 and 1 stored, asking for -1 and -1 with mirror flips
// it a single time and then stores the new pair.
void CCadMfgDoc::SetSide(int side, int dside, bool mirror)
{
    facade_lock lock;
    int s = side == 1 ? 1 : -1;
    int d = dside == 1 ? 1 : -1;
    // The fallback is 0 here, not a valid side, so that a layout whose sides were never set can be
    // told apart and is not flipped.
    int now_s = facade_var_get_int(m_pDoc, "SIDE", 0);
    int now_d = facade_var_get_int(m_pDoc, "DSIDE", 0);
    bool both = (now_s == 1 || now_s == -1) && (now_d == 1 || now_d == -1);
    // The flip comes before the new values are stored, so it runs while the variables still
    // describe the old side.
    if (mirror && both && (now_s != s || now_d != d))
        facade_side_flip(m_pDoc, m_pView);
    facade_var_set_real(m_pDoc, "SIDE", static_cast<float>(s));
    facade_var_set_real(m_pDoc, "DSIDE", static_cast<float>(d));
}

void CCadMfgDoc::SetGrain(int grain)
{
    facade_lock lock;
    // A grain of 1 is kept; every other value is stored as 2.
    facade_var_set_real(m_pDoc, "GRAIN", grain == 1 ? 1.0f : 2.0f);
}


int CCadMfgDoc::GetNumMfgLayers()
{
    facade_lock lock;
    // The number of fixed layers does not depend on the layout; the document is tested just to
    // give 0 for an object without one.
    return m_pDoc != nullptr ? facade_mfg_layer_count() : 0;
}

int CCadMfgDoc::GetNumUserDefLayers()
{
    facade_lock lock;
    return m_pDoc != nullptr ? facade_overlay_count(m_pDoc) : 0;
}

// A nonzero user picks the user-defined layers, which have their own numbering from the fixed
// ones. No buffer size is passed on, so the caller must provide room for the longest layer name.
void CCadMfgDoc::GetMfgLayerName(int layer, short user, char* name)
{
    facade_lock lock;
    if (name == nullptr)
        return;
    name[0] = '\0';
    if (m_pDoc != nullptr)
        facade_mfg_layer_name(m_pDoc, layer, user != 0, name);
}

void CCadMfgDoc::GetMfgOneupPlottingLayerClasses(int* const flags, int count)
{
    facade_lock lock;
    if (flags == nullptr || m_pView == nullptr)
        return;
    // The filter call works on the full array, so a host array shorter than 25 must not be passed
    // to it directly. With a count of 30 the host's entries 25 to 29 are left untouched.
    int all[ONEUP_CLASSES] = {};
    facade_filter_layer_classes(&m_pView->filter, all, false);
    for (int i = 0; i < count && i < ONEUP_CLASSES; ++i)
        flags[i] = all[i];
}

void CCadMfgDoc::SetMfgOneupPlottingLayerClasses(int* const flags, int count)
{
    facade_lock lock;
    if (flags == nullptr || m_pView == nullptr)
        return;
    // Classes beyond count are written as 0, not kept: a count of 3 also clears classes 3 to 24.
    // To change a single class, read all 25 first and write them all back.
    int all[ONEUP_CLASSES] = {};
    for (int i = 0; i < count && i < ONEUP_CLASSES; ++i)
        all[i] = flags[i];
    facade_filter_layer_classes(&m_pView->filter, all, true);
}

// Takes the layer number and the user flag apart, unlike SetMfgPlottingLayerSel: user layer 3 is
// asked for here as 3 with user set, but is passed there as 25. A layer without a section counts
// as not plotted.
int CCadMfgDoc::IsMfgPlottingLayerSel(int layer, short user)
{
    facade_lock lock;
    if (m_pDoc == nullptr || m_pView == nullptr)
        return 0;
    std::string section = facade_mfg_layer_section(m_pDoc, layer, user != 0);
    if (section.empty())
        return 0;
    return facade_filter_sections_plotted(m_pDoc, &m_pView->filter, section) ? 1 : 0;
}

// Translates layer numbers into section names and hands them to the filter in one call. A count
// below 1 changes nothing, whereas a list whose entries are all passed over still reaches the
// filter, as an empty selection.
void CCadMfgDoc::SetMfgPlottingLayerSel(int* const layers, int count)
{
    facade_lock lock;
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

// ---- Scans ----

void CCadMfgDoc::InitItemlist()
{
    // Both scan starts come through here first, so items of an earlier scan that were not yet
    // taken are gone once a new scan starts.
    facade_lock lock;
    DeleteItemlist();
}

void CCadMfgDoc::DeleteItemlist()
{
    facade_lock lock;
    itemlist_free(&m_lineList);
    itemlist_free(&m_textList);
}

// Common part of the design scans. It does not check the design or print item number;
// InitDesignLineScan and InitTopLevelScan do that. The old lists are dropped before the type is
// tested, so a refused type also ends the earlier scan.
short CCadMfgDoc::DoInitDesignLineScan(long design, long printItem, long type, short convert, long* count)
{
    facade_lock lock;
    set_out(count, 0L);
    InitItemlist();
    if (m_pDoc == nullptr)
        return MFG_NO_DOCUMENT;
    if (type < 0 || type > SCAN_TYPE_MAX)
        return MFG_RANGE;
    int n = 0;
    {
        // The inner block closes the frame before the lists are converted and counted.
        facade_frame frame(m_pDoc, m_pView);
        int d = static_cast<int>(design);
        int item = static_cast<int>(printItem);
        // Types 7 and 8 differ in the selector 1 or 2 they pass on, and fill both lists. For the
        // other types the text list stays empty.
        if (type == 7 || type == 8)
            n = mfg_design_texts(m_pDoc, d, item, type == 7 ? 1 : 2, &m_lineList, &m_textList);
        else
            n = mfg_design_lines(m_pDoc, d, item, static_cast<int>(type), &m_lineList);
        msgcode_clear();
    }
    return scan_lists_finish(n, convert, &m_lineList, &m_textList, count);
}

// Works like DoInitDesignLineScan, but collects from a named section. One leading colon is
// dropped, so ":CUT" and "CUT" find the same section.
short CCadMfgDoc::DoInitMfgLayerScan(char* section, long type, short convert, long* count)
{
    facade_lock lock;
    set_out(count, 0L);
    InitItemlist();
    if (m_pDoc == nullptr)
        return MFG_NO_DOCUMENT;
    if (type < 0 || type > SCAN_TYPE_MAX)
        return MFG_RANGE;
    // The layout finds the section by its name, without the root's ":".
    const char* name = section != nullptr && section[0] == ':' ? section + 1 : section;
    int n = 0;
    {
        facade_frame frame(m_pDoc, m_pView);
        if (type == 7 || type == 8)
            n = mfg_layer_texts(m_pDoc, name, type == 7 ? 1 : 2, &m_lineList, &m_textList);
        else
            n = mfg_layer_lines(m_pDoc, name, static_cast<int>(type), &m_lineList);
        msgcode_clear();
    }
    return scan_lists_finish(n, convert, &m_lineList, &m_textList, count);
}

short CCadMfgDoc::InitDesignLineScan(long design, long printItem, long type, short convert, long* count)
{
    facade_lock lock;
    set_out(count, 0L);
    if (m_pDoc == nullptr)
        return MFG_NO_DOCUMENT;
    long items = 0;
    // The item count goes into a local, so the host's count stays 0 on a refusal. A design without
    // print items returns MFG_NOTHING here, before the lists of an earlier scan are touched.
    short rc = GetNumDesignPrintitems(design, &items);
    if (rc != MFG_DONE)
        return rc;
    // Print item 0 is accepted as well: with 3 items, 0 to 3 pass and 4 is refused.
    if (printItem < 0 || printItem > items)
        return MFG_RANGE;
    return DoInitDesignLineScan(design, printItem, type, convert, count);
}

short CCadMfgDoc::InitTopLevelScan(long design, long type, short convert, long* count)
{
    facade_lock lock;
    set_out(count, 0L);
    if (m_pDoc == nullptr)
        return MFG_NO_DOCUMENT;
    // Takes the special design numbers -2, -1 and 0. They skip the print item count that
    // InitDesignLineScan makes, and the scan runs with print item 1.
    if (design < -2 || design > 0)
        return MFG_RANGE;
    return DoInitDesignLineScan(design, 1, type, convert, count);
}

short CCadMfgDoc::InitMfgLayerScan(int layer, short user, int type, short convert, long* count)
{
    facade_lock lock;
    if (m_pDoc == nullptr) {
        set_out(count, 0L);
        return MFG_NO_DOCUMENT;
    }
    // Fixed layer 0 is the one-ups themselves: nothing to collect, and what
    // an earlier scan collected stays.
    if (layer == 0 && user == 0) {
        set_out(count, 0L);
        return MFG_DONE;
    }
    std::string section = facade_mfg_layer_section(m_pDoc, layer, user != 0);
    // Unlike fixed layer 0 above, a layer without a section drops what an earlier scan collected.
    if (section.empty()) {
        set_out(count, 0L);
        InitItemlist();
        return MFG_CANNOT_TAKE;
    }
    // The scan start takes a writable char pointer, which c_str() would not give. The string is
    // not empty here and lives until the call returns.
    return DoInitMfgLayerScan(&section[0], type, convert, count);
}

// ---- Items ----

short CCadMfgDoc::GetDesignLine(long* kind, long* type, double* x1, double* y1, double* x2, double* y2, double* a,
                                double* b, double* c, double* d)
{
    // The host calls this repeatedly after a scan start until it returns MFG_DONE. The outputs are
    // zeroed first, so they hold no values of the previous line when nothing is delivered.
    facade_lock lock;
    set_out(kind, 0L);
    set_out(type, 0L);
    for (double* v : {x1, y1, x2, y2, a, b, c, d})
        set_out(v, 0.0);
    if (m_pDoc == nullptr)
        return MFG_NO_DOCUMENT;
    if (m_lineList == nullptr)
        return MFG_DONE;
    int k = 0, t = 0;
    float f[8] = {};
    // Takes the address of the list head, so the call itself moves the scan on to the next line.
    if (mfg_next_design_line(&m_lineList, &k, &t, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]) == 0)
        return MFG_CANNOT_TAKE;
    set_out(kind, static_cast<long>(k));
    set_out(type, static_cast<long>(t));
    double* outs[8] = {x1, y1, x2, y2, a, b, c, d};
    // The kernel works in floats, so the doubles carry float precision: 0.1 arrives as about
    // 0.1000000015.
    for (int i = 0; i < 8; ++i)
        set_out(outs[i], static_cast<double>(f[i]));
    return MFG_DELIVERED;
}

short CCadMfgDoc::GetDesignText(double* x, double* y, double* height, double* expansion, double* angle, char* font,
                                long* flag, double* extra, char* text, double* offset)
{
    facade_lock lock;
    for (double* v : {x, y, height, expansion, angle, extra, offset})
        set_out(v, 0.0);
    set_out(flag, 0L);
    if (font != nullptr)
        font[0] = '\0';
    if (text != nullptr)
        text[0] = '\0';
    if (m_pDoc == nullptr)
        return MFG_NO_DOCUMENT;
    if (m_textList == nullptr)
        return MFG_DONE;
    // An item of another kind is unlinked and freed before the error is returned; otherwise every
    // further call would stop at the same item.
    if (m_textList->kind != TPLOTTEXT) {
        zitem* it = m_textList;
        m_textList = it->link;
        it->link = nullptr;
        item_free(&it);
        return MFG_CANNOT_TAKE;
    }
    const zplottext* t = item_as_text(m_textList);
    // These two values are read before mfg_next_design_text takes the item off the list, because t
    // must not be used after that call.
    double expand = t->expansion;
    double after_height = t->font_ref;
    float fx = 0, fy = 0, size = 0, deg = 0, width = 0;
    int code = 0, just = 0;
    char face[16] = "";
    char chars[KVD_TEXT_MAX + 2];   // the layout hands out up to 4,096 characters
    if (mfg_next_design_text(&m_textList, &fx, &fy, &size, &code, &deg, face, &just, chars, &width) == 0)
        return MFG_CANNOT_TAKE;
    set_out(x, double(fx));
    set_out(y, double(fy));
    set_out(height, double(size));
    set_out(expansion, expand);
    set_out(angle, double(deg));
    // The copy is not bounded by the host's buffer, so font needs room for 16 bytes, the size of
    // face.
    if (font != nullptr)
        std::strcpy(font, face);
    set_out(extra, after_height);
    copy_bounded(text, chars, KVD_TEXT_MAX + 1);
    set_out(offset, double(width));
    return MFG_DELIVERED;
}

// Takes the first text off the list and frees it on every path, even when both outputs are null.
// An empty list is an error here; GetPlottext tests for it beforehand and reports MFG_DONE.
short CCadMfgDoc::getMfgPlotText(zplottext* record, char* text)
{
    facade_lock lock;
    if (m_textList == nullptr)
        return MFG_CANNOT_TAKE;
    zitem* it = m_textList;
    m_textList = it->link;
    it->link = nullptr;
    if (it->kind != TPLOTTEXT) {
        item_free(&it);
        return MFG_CANNOT_TAKE;
    }
    const zplottext* t = item_as_text(it);
    if (record != nullptr) {
        plottext_copy(t, record);
        record->link = nullptr;
        // Must follow plottext_copy, which would otherwise overwrite the adjusted position with
        // the stored one.
        record->pos = FudgeTextPos(const_cast<zplottext*>(t));
    }
    if (text != nullptr) {
        char chars[KVD_TEXT_MAX + 1];
        int16_t len = 0;
        textblk_get_max(t->text, chars, KVD_TEXT_MAX, &len);
        // A negative length counts as an empty text. The array has one byte more than the limit
        // passed above, so the terminator fits after a text of full length.
        chars[len < 0 ? 0 : len] = '\0';
        copy_bounded(text, chars, KVD_TEXT_MAX + 1);
    }
    // The item is freed last, since t points into it and both outputs are filled from it.
    item_free(&it);
    return MFG_DELIVERED;
}

// Steps through the same text list as GetDesignText, so a text taken by one is not seen by the
// other. At the end of the list text is emptied but record is left as it was.
short CCadMfgDoc::GetPlottext(zplottext* record, char* text)
{
    facade_lock lock;
    if (text != nullptr)
        text[0] = '\0';
    if (m_pDoc == nullptr)
        return MFG_NO_DOCUMENT;
    if (m_textList == nullptr)
        return MFG_DONE;
    return getMfgPlotText(record, text);
}

// ---- Embedded designs, print items, stations ----

short CCadMfgDoc::GetNumEmbDesigns(long* count)
{
    facade_lock lock;
    set_out(count, 0L);
    if (m_pDoc == nullptr)
        return MFG_NO_DOCUMENT;
    int n = framed_count(m_pDoc, m_pView, count, [&] { return mfg_emb_design_count(m_pDoc); });
    // A layout without embedded designs is no error: the count is 0 and the result MFG_DONE.
    return n < 0 ? MFG_REFUSED : MFG_DONE;
}

short CCadMfgDoc::GetEmbDesignName(long design, char* name)
{
    facade_lock lock;
    if (name != nullptr)
        name[0] = '\0';
    if (m_pDoc == nullptr)
        return MFG_NO_DOCUMENT;
    facade_frame frame(m_pDoc, m_pView);
    // The kernel writes into a buffer of its own name length; the host then receives at most
    // KVD_NAME_MAX characters of it.
    char found[DOC_NAME_LEN + 1] = "";
    int n = layout_oneup_file_name(m_pDoc, static_cast<int>(design), found);
    msgcode_clear();
    if (n <= 0)
        return MFG_REFUSED;
    copy_bounded(name, found, KVD_NAME_MAX + 1);
    return MFG_DONE;
}

short CCadMfgDoc::GetEmbDesignNumberUp(long design, long* count)
{
    facade_lock lock;
    set_out(count, 0L);
    if (m_pDoc == nullptr)
        return MFG_NO_DOCUMENT;
    // Print item 0 asks for the design as a whole. The result is not turned into a return code, so
    // the host has to look at the count itself.
    framed_count(m_pDoc, m_pView, count,
                 [&] { return mfg_design_number_up(m_pDoc, static_cast<int>(design), 0); });
    return MFG_DONE;
}

short CCadMfgDoc::GetNumDesignPrintitems(long design, long* count)
{
    facade_lock lock;
    set_out(count, 0L);
    if (m_pDoc == nullptr)
        return MFG_NO_DOCUMENT;
    int n = framed_count(m_pDoc, m_pView, count,
                         [&] { return mfg_design_item_count(m_pDoc, static_cast<int>(design)); });
    // A result of -1 gives MFG_KERNEL, 0 gives MFG_NOTHING and 3 gives MFG_DONE with a count of 3.
    // InitDesignLineScan passes the first two on to its caller.
    return n < 0 ? MFG_KERNEL : n == 0 ? MFG_NOTHING : MFG_DONE;
}

short CCadMfgDoc::GetPrintitemName(long design, long printItem, char* name)
{
    facade_lock lock;
    if (name != nullptr)
        name[0] = '\0';
    if (m_pDoc == nullptr)
        return MFG_NO_DOCUMENT;
    facade_frame frame(m_pDoc, m_pView);
    char found[DOC_NAME_LEN + 1] = "";
    int n = mfg_design_item_name(m_pDoc, static_cast<int>(design), static_cast<int>(printItem), found);
    msgcode_clear();
    if (n <= 0)
        return n < 0 ? MFG_KERNEL : MFG_NOTHING;
    copy_bounded(name, found, KVD_NAME_MAX + 1);
    return MFG_DONE;
}

short CCadMfgDoc::GetPrintitemNumberUp(long design, long printItem, long* count)
{
    facade_lock lock;
    set_out(count, 0L);
    if (m_pDoc == nullptr)
        return MFG_NO_DOCUMENT;
    int n = framed_count(m_pDoc, m_pView, count, [&] {
        return mfg_design_number_up(m_pDoc, static_cast<int>(design), static_cast<int>(printItem));
    });
    return n < 0 ? MFG_KERNEL : n == 0 ? MFG_NOTHING : MFG_REFUSED;
}

short CCadMfgDoc::GetNumStations(long* count)
{
    facade_lock lock;
    set_out(count, 0L);
    if (m_pDoc == nullptr)
        return MFG_NO_DOCUMENT;
    int n = framed_count(m_pDoc, m_pView, count, [&] { return mfg_station_count(m_pDoc); });
    return n < 0 ? MFG_REFUSED : MFG_DONE;
}

short CCadMfgDoc::GetStationPositionWithNegateX(long station, long* design, long* printItem, double* x, double* y,
                                                double* angle, bool* negateX)
{
    facade_lock lock;
    set_out(design, 0L);
    set_out(printItem, 0L);
    for (double* v : {x, y, angle})
        set_out(v, 0.0);
    set_out(negateX, false);
    if (m_pDoc == nullptr)
        return MFG_NO_DOCUMENT;
    facade_frame frame(m_pDoc, m_pView);
    int stations = mfg_station_count(m_pDoc);
    msgcode_clear();
    if (stations < 0)
        return MFG_KERNEL;
    // Stations are numbered from 1: with 4 stations, 0 and 5 are refused before the position is
    // asked for.
    if (station < 1 || station > stations)
        return MFG_RANGE;
    int file = 0, id = 0, negate = 0;
    float fx = 0, fy = 0, deg = 0;
    int rc = mfg_station_position(m_pDoc, static_cast<int>(station), &file, &id, &fx, &fy, &deg, &negate);
    msgcode_clear();
    if (rc != 1)
        return MFG_REFUSED;
    set_out(design, static_cast<long>(file));
    // The station names its print item by id, but the host counts items by their place in the
    // list, so the id is looked up in the embedded design's own document.
    set_out(printItem, printitem_index(mfg_emb_design_doc(m_pDoc, file), id));
    msgcode_clear();
    set_out(x, double(fx));
    set_out(y, double(fy));
    set_out(angle, double(deg));
    set_out(negateX, negate != 0);
    return MFG_DONE;
}

short CCadMfgDoc::GetStationPosition(long station, long* design, long* printItem, double* x, double* y,
                                     double* angle)
{
    facade_lock lock;
    // The null pointer drops the negateX result; a caller that has to know it must use the longer
    // form.
    return GetStationPositionWithNegateX(station, design, printItem, x, y, angle, nullptr);
}

// ---- Sheet ----

short CCadMfgDoc::GetSheetSize(double* width, double* height)
{
    facade_lock lock;
    set_out(width, 0.0);
    set_out(height, 0.0);
    if (m_pDoc == nullptr)
        return MFG_NO_DOCUMENT;
    facade_frame frame(m_pDoc, m_pView);
    float w = 0, h = 0;
    // A failed query gives a size of 0 by 0 and still MFG_DONE. MFG_REFUSED is left for a query
    // that succeeds with a negative width or height.
    if (sheet_size_query(m_pDoc, &w, &h) < 0)
        w = h = 0;
    msgcode_clear();
    set_out(width, double(w));
    set_out(height, double(h));
    return w < 0 || h < 0 ? MFG_REFUSED : MFG_DONE;
}

short CCadMfgDoc::GetTrimMargins(double* bottom, double* top, double* first, double* second)
{
    facade_lock lock;
    for (double* v : {bottom, top, first, second})
        set_out(v, 0.0);
    if (m_pDoc == nullptr)
        return MFG_NO_DOCUMENT;
    facade_frame frame(m_pDoc, m_pView);
    float l = 0, r = 0, b = 0, t = 0;
    int rc = sheet_trim_margins(m_pDoc, &l, &r, &b, &t);
    msgcode_clear();
    // A negative result is a kernel failure and 0 means that there is no sheet; in both cases the
    // margins stay at the zeros set above.
    if (rc < 0)
        return MFG_KERNEL;
    if (rc == 0)
        return MFG_NO_SHEET;
    // The query delivers its values in the order l, r, b, t, while the host's parameters begin
    // with bottom and top; l and r go out last, as first and second.
    set_out(bottom, double(b));
    set_out(top, double(t));
    set_out(first, double(l));
    set_out(second, double(r));
    return MFG_DONE;
}

}  // namespace KVDLib
