// The handle list of a view: reference texts of listed items whose box
// handle points the snap engine offers as "HANDLE"/"HANDLE1" expressions.

#include "kernel/draw/snap_handles.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/draw/refset.h"
#include "kernel/geom/xform.h"
#include "kernel/core/numfmt.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/draw/reflist.h"
#include "kernel/core/zstate.h"

namespace {

constexpr double POINT_TOL = 0.005;
constexpr int DOC_KIND_TOOL = 6;          // documents whose HANDLE1 types are the tool range

// Leaves the message code set when there is no document or it has no root, so callers only need to
// return false.
bool workspace_ok(zdoc_tag* doc)
{
    if (doc == nullptr || doc->root == nullptr) {
        msgcode_set("UWSCUR");
        return false;
    }
    return true;
}

// Changes only the ASCII letters a to z and leaves other bytes alone. The test for "LEV" and the
// A..Z test that recognises a path both depend on this having run first.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Reads a decimal of text positions first..last (0-based, inclusive).
bool decimal_at(const std::string& text, size_t first, size_t last, float* value)
{
    if (last < first || last >= text.size())
        return false;
    // The leading blank shifts the text so that its first character sits at position 1, where the
    // parser is told to start. "12.5" becomes " 12.5", read from 1 to 4. Failure shows only in the
    // message code.
    std::string one = " " + text.substr(first, last - first + 1);
    text_parse_decimal(one.c_str(), 1, static_cast<int>(last - first + 1), value);
    return msgcode_ok();
}

// Adds the extents of the items of the section within lines lo..hi.
void range_extent(const zitemref& section, int lo, int hi, const zseldata* filter, bool only_plain,
                  zsize_tag* box)
{
    // Works on a copy so that the caller's filter survives for the next range. A line range
    // already in the copy is removed, leaving the new node as the only one.
    zseldata ranged{};
    filter_copy(filter, &ranged);
    filter_remove_key(CK_LINES, &ranged);
    zcriterion* lines = criterion_node_alloc();
    lines->key = CK_LINES;
    // The narrowing is harmless because the caller has limited both bounds to 0..30000, which fits
    // 16 bits.
    lines->v.i.lo = static_cast<int16_t>(lo);
    lines->v.i.hi = static_cast<int16_t>(hi);
    lines->next = ranged.criteria;
    ranged.criteria = lines;
    zscandata* scan = nullptr;
    scan_start(&section, nullptr, POINT_TOL, &ranged, 1, xform_identity, 1, &scan);
    zitem* item = nullptr;
    bool first = true;
    while (scan != nullptr && scan_next(&scan, &item) != nullptr) {
        // Skipping before "first" is cleared means the own-entry test still applies to the first
        // real item.
        if (item == nullptr)
            continue;
        // The scan opens with the section's own entry, which is not named.
        const bool own_entry = first && item->kind == TSECTION;
        first = false;
        if (!own_entry && item->kind != TNULL && (!only_plain || item->kind != TSECTION)) {
            zsize_tag e{};
            item_extent(item, &e);
            extent_union(&e, box);
        }
        item_free(&item);
    }
    if (scan != nullptr)
        scan_end(&scan);
    filter_reset(&ranged);
}

// One word of an item reference text: an optional path ended by a comma, then
// comma-separated ranges.
bool refs_word_extent(std::string word, const zitemref& from, const zseldata* filter, bool only_plain,
                      zsize_tag* box)
{
    // Turns the bracketed path form into the comma form: "(A)1.2" becomes "A,1.2", giving path "A"
    // and range "1.2".
    if (word.size() >= 2 && word.front() == '(') {
        word = word.substr(1);
        for (char& c : word)
            if (c == ')')
                c = ',';
    }
    zitemref section = from;
    size_t at = 0;
    const char c0 = word.empty() ? ' ' : word[0];
    // Relies on the text being in upper case already. A word starting with anything else is taken
    // as ranges within the section passed in.
    if ((c0 >= 'A' && c0 <= 'Z') || c0 == ':' || c0 == '^') {
        size_t comma = word.find(',');
        const std::string path = word.substr(0, comma);
        path_find_or_parent(path.c_str(), static_cast<int>(path.size()), &from, &section);
        if (!msgcode_ok())
            return false;
        at = comma == std::string::npos ? word.size() : comma + 1;
    }
    while (at < word.size()) {
        size_t end = word.find(',', at);
        if (end == std::string::npos)
            end = word.size();
        const std::string range = word.substr(at, end - at);
        at = end + 1;
        // Doubled or trailing commas yield empty pieces, which are passed over without an error.
        if (range.empty())
            continue;
        // The defaults serve open ranges: "5.." runs from 5 to 300, "..5" from 0 to 5, and ".."
        // covers the whole span.
        float lo = 0.0f;
        float hi = 300.0f;
        const size_t dots = range.find("..");
        bool ok = true;
        if (dots == std::string::npos) {
            ok = decimal_at(range, 0, range.size() - 1, &lo);
            hi = lo;
        } else {
            if (dots > 0)
                ok = decimal_at(range, 0, dots - 1, &lo);
            if (ok && dots + 2 < range.size())
                ok = decimal_at(range, dots + 2, range.size() - 1, &hi);
        }
        if (!ok)
            return false;
        // Lines are compared as whole hundredths, so 1.15 becomes 115. Adding a half before the
        // floor keeps a float slightly below its decimal value from dropping to the next lower
        // line.
        const float l = std::floor(lo * 100.0f + 0.5f);
        const float h = std::floor(hi * 100.0f + 0.5f);
        // Written as a negated condition so that a NaN, which fails every comparison, is refused
        // too.
        if (!(l >= 0.0f && h <= 30000.0f && l <= h)) {
            msgcode_set("UILINV");
            return false;
        }
        range_extent(section, static_cast<int>(l), static_cast<int>(h), filter, only_plain, box);
        if (!msgcode_ok())
            return false;
    }
    return true;
}

bool kind_without_refs(int32_t kind)
{
    return kind >= 51 && kind <= 56;
}

void append(zview_tag* view, zviewhandle* entry)
{
    // Walking the address of the link lets an empty list and a filled one share the same code.
    // Entries keep the order in which they were added, and the new entry must arrive with a null
    // next.
    zviewhandle** link = &view->handles;
    while (*link)
        link = &(*link)->next;
    *link = entry;
}

}  // namespace

// Handles count from 1 to 9 by rows, starting at the top left: 1 is top left, 5 the centre, 9
// bottom right. For h = 6, column 2 and row 1 give xmax and the middle y. The number is not
// checked here.
zcoord_tag box_handle_point(const zsize_tag& box, int h)
{
    const int column = (h - 1) % 3;
    const int row = (h - 1) / 3;
    zcoord_tag p{};
    p.x = column == 0 ? box.xmin : column == 1 ? (box.xmin + box.xmax) * 0.5f : box.xmax;
    p.y = row == 0 ? box.ymax : row == 1 ? (box.ymin + box.ymax) * 0.5f : box.ymin;
    return p;
}

// Joins the extents of all words into one box. The box is reset first, so it is defined even on
// failure, but after a bad word it may hold the extents of earlier ranges. True does not mean that
// items were found; the box can still be empty.
bool handle_refs_extent(const char* refs, int length, bool only_plain, zsize_tag* box)
{
    extent_init(box);
    zdoc_tag* doc = current_doc_get();
    if (!workspace_ok(doc))
        return false;
    std::string text = upper(std::string(refs, static_cast<size_t>(length > 0 ? length : 0)));
    // Words; a final pair LEV 0 is ignored.
    std::vector<std::string> words;
    size_t p = 0;
    while (p < text.size()) {
        while (p < text.size() && text[p] == ' ')
            ++p;
        size_t q = p;
        while (q < text.size() && text[q] != ' ')
            ++q;
        if (q > p)
            words.push_back(text.substr(p, q - p));
        p = q;
    }
    if (words.size() >= 2 && words[words.size() - 2] == "LEV" && words.back() == "0")
        words.resize(words.size() - 2);
    zitemref from{};
    zview_tag* view = current_view_get();
    // Words without a path are read relative to the view's current section, or to the document
    // root when there is none.
    if (view != nullptr && view->cur.section != nullptr)
        from = view->cur;
    else
        itemref_init(doc, doc->root, &from);
    zseldata filter{};
    filter_init(&filter);
    if (only_plain) {
        if (doc->kind == DOC_KIND_TOOL)
            filter_key10_range(true, &filter);
        else
            filter_key11_upto(1, false, &filter);
    }
    bool ok = true;
    for (const std::string& w : words) {
        ok = refs_word_extent(w, from, &filter, only_plain, box);
        if (!ok)
            break;
    }
    filter_reset(&filter);
    return ok;
}

// Stores the reference text, not the items, so the box is worked out afresh at each query. Returns
// 1 when listed, otherwise 0 with the list unchanged.
int view_handles_add(zview_tag* view, zrefholder* holder)
{
    if (!view || !holder)
        return 0;
    if (!holder->set || kind_without_refs(holder->kind)) {
        msgcode_set("UIDINV");
        return 0;
    }
    char text[REFTEXT_HANDLE_LIMIT + 2];
    // Relative paths would change meaning once the view's current section changes, so the text is
    // written with absolute ones. The setting outlives this call and is therefore put back before
    // any return.
    const bool absolute = filter_path_absolute();
    filter_path_absolute_set(true);
    const int written = item_ref_text(holder, 1, text, REFTEXT_HANDLE_LIMIT);
    filter_path_absolute_set(absolute);
    if (written == REFTEXT_REFUSED) {
        msgcode_set("USNNOT");
        return 0;
    }
    if (written != REFTEXT_DONE) {
        // A cut text would name fewer items than were listed.
        msgcode_set("UITBUF");
        return 0;
    }
    append(view, new zviewhandle{holder->kind, std::string(text), nullptr});
    return 1;
}

int view_handles_add_text(zview_tag* view, int32_t kind, const char* refs)
{
    zdoc_tag* doc = current_doc_get();
    if (!view || !doc)
        return 0;
    zrefset* set = nullptr;
    const int parsed = reference_list_parse(doc, refs ? refs : "", &set, false);
    int listed = 0;
    if (parsed != 0) {
        msgcode_set("USNNOT");
    } else {
        zrefholder holder{kind, set};
        listed = view_handles_add(view, &holder);
        // The holder was passed by address, so its set pointer is read back and the release below
        // acts on the current one.
        set = holder.set;
    }
    itemref_set_free(&set);
    return listed;
}

void view_handles_free(zviewhandle** list)
{
    zviewhandle* h = *list;
    while (h) {
        // The link has to be read before the entry is deleted.
        zviewhandle* next = h->next;
        delete h;
        h = next;
    }
    *list = nullptr;
}

bool view_handle_box(const zviewhandle* handle, zsize_tag* box)
{
    if (!handle || !zstate)
        return false;
    // Parsing judges success by the message code, so an old code would make valid text fail. The
    // caller's code is put back afterwards, which also hides any error raised here; only the
    // return value reports it.
    const zmsgcode kept = zstate->msgcode;
    msgcode_clear();
    const bool ok = handle_refs_extent(handle->refs.data(), static_cast<int>(handle->refs.size()),
                                       handle->kind == REFKIND_LAYER, box) &&
                    !extent_is_empty(box);
    zstate->msgcode = kept;
    return ok;
}

// For refs "(A)1.2" and n = 5 the result is HANDLE(`(A)1.2`,5), or HANDLE1 for REFKIND_LAYER, the
// same kind that makes view_handle_box measure plain items only.
bool view_handle_expression(const zviewhandle* handle, int n, char* text, int size)
{
    if (!handle || size <= 0)
        return false;
    const int len = std::snprintf(text, static_cast<size_t>(size),
                                  handle->kind == REFKIND_LAYER ? "HANDLE1(`%s`,%d)" : "HANDLE(`%s`,%d)",
                                  handle->refs.c_str(), n);
    // snprintf returns the full length needed, so a value of size or more means the text was cut.
    // It is emptied so that no partial expression can be used.
    if (len < 0 || len >= size) {
        text[0] = '\0';
        return false;
    }
    return true;
}
