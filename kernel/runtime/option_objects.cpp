// Objects from options: sections, items at option lines, item-reference
// lists, the global item filter and the anchor code, built from the current
// command's options through the option accessors.

#include "kernel/runtime/option_objects.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "kernel/model/refset_records.h"
#include "kernel/runtime/file_open_hook.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/cmd_echo.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/upper_calls.h"

namespace {

// Spellings that differ are separate keywords with numbers of their own, such as CENTER 28 and
// CENTRE 29 or TO 264 and 265. Code that accepts either form has to ask for both.
constexpr int KW_ALL = 2;
constexpr int KW_ARC = 4;
constexpr int KW_ARROW = 5;
constexpr int KW_BEZIERS = 8;
constexpr int KW_BOTTOM = 13;
constexpr int KW_BRIDGES = 14;
constexpr int KW_BRINUM = 17;
constexpr int KW_BRIWIDTH = 19;
constexpr int KW_CENTER = 28;
constexpr int KW_CENTRE = 29;
constexpr int KW_CLASSES = 38;
constexpr int KW_CONSTRUCT = 45;
constexpr int KW_CORNERS = 51;
constexpr int KW_DIMENSION = 75;
constexpr int KW_FILE = 107;
constexpr int KW_LPLAYOUT = 162;
constexpr int KW_FILL = 110;
constexpr int KW_FLAT = 112;
constexpr int KW_FONTTYPE = 116;
constexpr int KW_GENTYPES = 123;
constexpr int KW_GRAPHICS = 127;
constexpr int KW_IMAGES = 132;
constexpr int KW_INCLUDE = 135;
constexpr int KW_INCLUDE2 = 136;
constexpr int KW_ITEMS = 138;
constexpr int KW_ITEM = 139;
constexpr int KW_LAYERS = 146;
constexpr int KW_LEFT = 148;
constexpr int KW_LENGTHS = 149;
constexpr int KW_LEVEL = 151;
constexpr int KW_LINES = 152;
constexpr int KW_LINLEN = 153;
constexpr int KW_LINPOI = 154;
constexpr int KW_LINROT = 155;
constexpr int KW_LINTYPE = 156;
constexpr int KW_MASK = 165;
constexpr int KW_NICKWIDTH = 173;
constexpr int KW_NOGRAPHICS = 175;
constexpr int KW_ORIENTS = 185;
constexpr int KW_POINTAGES = 199;
constexpr int KW_RADIUSS = 208;
constexpr int KW_RIGHT = 218;
constexpr int KW_ROTARY = 219;
constexpr int KW_SECTION = 224;
constexpr int KW_SIZES = 227;
constexpr int KW_SLANTS = 230;
constexpr int KW_SLOTWIDTH = 232;
constexpr int KW_SNAMES = 234;
constexpr int KW_STRAIGHT = 241;
constexpr int KW_STROKE = 243;
constexpr int KW_SUBTYPES = 245;
constexpr int KW_SWIDTHS = 248;
constexpr int KW_TEXROT = 255;
constexpr int KW_TEXSIZE = 256;
constexpr int KW_TEXTS = 257;
constexpr int KW_TO = 264;
constexpr int KW_TO2 = 265;
constexpr int KW_TOP = 268;
constexpr int KW_TYPES = 274;
constexpr int KW_VALUES = 279;
constexpr int KW_WIDTHS = 284;
constexpr int KW_WINDOW = 286;

constexpr int CMD_CHANGE = 34;

// Criterion keys.
constexpr int32_t KEY_LINES = 8;
// Criteria of different origin may share a key: ITEMS in the table below and LAYERS both produce
// key 8. The numbers here must agree with those in the table, as KEY_CLASSES does with its row.
constexpr int32_t KEY_WINDOW = 28;
constexpr int32_t KEY_SNAME = 26;
constexpr int32_t KEY_INCLUDE = 27;
constexpr int32_t KEY_CLASSES = 25;

// The largest 16-bit number serves as the upper bound of a range that is open at the top.
constexpr int16_t INT_OPEN_HIGH = 32767;
// Text sizes are scaled by this fixed unit and not by the unit of the document.
constexpr float TEXT_SIZE_UNIT = 0.254f;

// INT and LINE fill the integer bounds of a criterion, LENGTH, ANGLE, TEXT_SIZE and RAW the real
// ones. BARE is for keywords whose mere presence is the criterion, so no values are read.
enum conversion { CONV_INT, CONV_LINE, CONV_LENGTH, CONV_ANGLE, CONV_TEXT_SIZE, CONV_RAW, CONV_BARE };

// One row ties a keyword to the key of its criterion and to the way its values are converted. A
// new criterion option that needs no special case takes just a row in the table.
struct criterion_option {
    int keyword;
    int32_t key;
    conversion conv;
};

// In the order the criteria are added (each to the head of the list).
constexpr criterion_option criterion_options[] = {
    {KW_ITEMS, 8, CONV_LINE},       {KW_TYPES, 10, CONV_INT},        {KW_SUBTYPES, 9, CONV_INT},
    {KW_GENTYPES, 11, CONV_INT},    {KW_FONTTYPE, 35, CONV_INT},     {KW_LINTYPE, 36, CONV_INT},
    {KW_LINPOI, 37, CONV_RAW},      {KW_SWIDTHS, 33, CONV_LENGTH},   {KW_BRINUM, 38, CONV_INT},
    {KW_BRIWIDTH, 39, CONV_LENGTH}, {KW_NICKWIDTH, 44, CONV_LENGTH}, {KW_LINLEN, 40, CONV_LENGTH},
    {KW_LINROT, 41, CONV_ANGLE},    {KW_TEXSIZE, 42, CONV_TEXT_SIZE}, {KW_TEXROT, 43, CONV_ANGLE},
    {KW_SIZES, 14, CONV_LENGTH},    {KW_ORIENTS, 15, CONV_ANGLE},    {KW_SLANTS, 16, CONV_ANGLE},
    {KW_LENGTHS, 17, CONV_LENGTH},  {KW_RADIUSS, 18, CONV_LENGTH},   {KW_POINTAGES, 19, CONV_RAW},
    {KW_SLOTWIDTH, 20, CONV_LENGTH}, {KW_BRIDGES, 21, CONV_INT},     {KW_CORNERS, 22, CONV_INT},
    {KW_WIDTHS, 23, CONV_LENGTH},   {KW_VALUES, 24, CONV_RAW},       {KW_CLASSES, 25, CONV_INT},
    {KW_FLAT, 12, CONV_BARE},       {KW_ROTARY, 13, CONV_BARE},
};

// A document that is absent and one that is not in use both give null, so callers need a single
// test.
zdoc_tag* doc_in_use()
{
    zdoc_tag* doc = current_doc_get();
    return doc && doc->in_use ? doc : nullptr;
}

bool integer_conversion(conversion c)
{
    return c == CONV_INT || c == CONV_LINE;
}

// Line values are scaled to hundredths and then rounded by adding a half and cutting: 1.25 becomes
// 125, and a plain 2.6 becomes 3.
int16_t to_int(float v, bool line)
{
    // Tested before the scaling, because a value this large marks an open bound and is not a
    // number to convert.
    if (v >= LINE_VALUE_NONE)
        return INT_OPEN_HIGH;
    if (line)
        v *= 100.0f;
    float r = std::trunc(v + 0.5f);
    // The result is held to the 16-bit range, since casting a float outside it to int16_t is
    // undefined.
    if (r > 32767.0f)
        return INT_OPEN_HIGH;
    if (r < -32768.0f)
        return -32768;
    return static_cast<int16_t>(r);
}

// x is the unit factor and affects lengths only; angles go from degrees to radians, and raw values
// pass unchanged.
float to_real(float v, conversion c, float x)
{
    switch (c) {
    case CONV_LENGTH: return v * x;
    case CONV_ANGLE: return v * OPT_DEG_TO_RAD;
    case CONV_TEXT_SIZE: return v * TEXT_SIZE_UNIT;
    default: return v;
    }
}

// Adds the ranges of keyword k as one criterion (its values in pairs) at the
// head of the filter's criterion list.
void criterion_add(zseldata* filter, int k, int32_t key, conversion conv, float x)
{
    // A bare keyword gives a criterion with a key and no bounds.
    if (conv == CONV_BARE) {
        zcriterion* c = criterion_node_alloc();
        c->key = key;
        c->next = filter->criteria;
        filter->criteria = c;
        return;
    }
    int first = opt_first_value(k);
    // Values count in pairs of low and high, so a last value without a partner is ignored.
    int pairs = opt_value_count(k) / 2;
    zcriterion* head = nullptr;
    zcriterion* tail = nullptr;
    for (int i = 0; i < pairs; i++) {
        zcriterion* c = criterion_node_alloc();
        c->key = key;
        float lo = optval(first + 2 * i);
        float hi = optval(first + 2 * i + 1);
        if (integer_conversion(conv)) {
            c->v.i.lo = to_int(lo, conv == CONV_LINE);
            c->v.i.hi = to_int(hi, conv == CONV_LINE);
        } else {
            c->v.r.lo = to_real(lo, conv, x);
            c->v.r.hi = to_real(hi, conv, x);
        }
        // The ranges of one keyword hang together through next_range in the order given.
        if (!head) {
            head = c;
        } else {
            tail->next_range = c;
        }
        tail = c;
    }
    // A keyword given without a full pair adds nothing to the filter.
    if (!head)
        return;
    // The first range alone gets the next link. A walk along next therefore meets each added
    // keyword once, and its other ranges are reached through next_range, which filter_range_count
    // relies on.
    head->next = filter->criteria;
    filter->criteria = head;
}

// The line numbers of the sections named by LAYERs, as one key-8 criterion.
void layers_criterion(zseldata* filter, zdoc_tag* doc)
{
    if (!opt_given(KW_LAYERS) || !doc)
        return;
    zcriterion* head = nullptr;
    zcriterion* tail = nullptr;
    int first = opt_first_text(KW_LAYERS);
    for (int i = 0; i < opt_text_count(KW_LAYERS); i++) {
        int len = 0;
        const char* t = optstr_ptr(first + i, &len);
        zitemref ref{};
        section_path_find(t, len, &doc->pos, &ref);
        // A name that leads to no section is passed over. Its message code is cleared so that the
        // remaining names still count and later checks of the code do not stop on it.
        if (!msgcode_ok() || !ref.section) {
            msgcode_clear();
            continue;
        }
        zcriterion* c = criterion_node_alloc();
        c->key = KEY_LINES;
        // Both bounds are the section's first line, so each range covers a single line.
        c->v.i.lo = ref.section->first;
        c->v.i.hi = ref.section->first;
        if (!head)
            head = c;
        else
            tail->next_range = c;
        tail = c;
    }
    if (head) {
        head->next = filter->criteria;
        filter->criteria = head;
    }
}

void text_criteria(zseldata* filter, int k, int32_t key)
{
    if (!opt_given(k))
        return;
    int first = opt_first_text(k);
    // Each text becomes a criterion of its own on the next chain, unlike number ranges, which
    // share one. The last text given ends up at the head.
    for (int i = 0; i < opt_text_count(k); i++) {
        int len = 0;
        const char* t = optstr_ptr(first + i, &len);
        zcriterion* c = criterion_node_alloc();
        c->key = key;
        // The zero fill comes before the copy, and the copy stops one short of the field, so that
        // even a cut text stays terminated.
        std::memset(c->v.text, 0, CRITERION_TEXT_SIZE);
        std::memcpy(c->v.text, t, static_cast<size_t>(len < CRITERION_TEXT_SIZE ? len : CRITERION_TEXT_SIZE - 1));
        c->next = filter->criteria;
        filter->criteria = c;
    }
}

// The line of value v, by the line rule without the "no line" case.
int16_t line_of_value(int v)
{
    // optval_get_line does not refuse such a value but returns 30001 for it. Here a real line is
    // needed, so the value is refused first.
    if (optval(v) >= LINE_VALUE_NONE) {
        msgcode_set("UILINV");
        return 0;
    }
    return optval_get_line(v);
}

void geom_of_item(const zitem* item, bool construction_ok, zgeomline_tag* geom, bool* construction)
{
    *construction = false;
    // A true line hands over its segment as stored, and a construction line is converted to one,
    // but only if the caller allows it. With UILDAT the segment is left unwritten.
    if (item->kind == TLINE) {
        *geom = item_as_line(item)->seg;
    } else if (item->kind == TCONLINE && construction_ok) {
        seg_from_conline(item_as_conline(item), geom);
        *construction = true;
    } else {
        msgcode_set("UILDAT");
    }
}

}  // namespace

// ---- Sections

void opt_section_by_path(int n, zitemref* ref)
{
    int len = 0;
    const char* t = optstr_ptr(n, &len);
    path_resolve_current(t, len, ref);
}

// Finds a section from the path in text n, starting at the current place of the view or, without a
// view, at the position of the document. Without a document the reference comes back empty and no
// message code is set.
void opt_section_by_path_up(int n, zitemref* ref)
{
    zdoc_tag* doc = current_doc_get();
    if (!doc) {
        *ref = zitemref{};
        return;
    }
    zview_tag* view = current_view_get();
    const zitemref* from = view ? &view->cur : &doc->pos;
    zitemref start{};
    // The search gets a copy of the starting place, so the reference held by the view or the
    // document is not handed out for writing.
    itemref_copy(from, &start);
    int len = 0;
    const char* t = optstr_ptr(n, &len);
    path_find_or_parent(t, len, &start, ref);
}

namespace {

// FILe: the design file is restored into a document of its own, which stays
// with the reference (its loaded-document flag set) for the caller to release.
void section_from_file(zitemref* ref)
{
    char name[260];
    opt_get_path(KW_FILE, name);
    if (!msgcode_ok())
        return;
    // The two extra places are for a colon in front and a closing zero, which the zero fill
    // supplies.
    std::vector<char> section(TEXT_AREA_LEN + 2, '\0');
    bool with_section = opt_given(KW_SECTION);
    if (with_section) {
        int len = 0;
        std::vector<char> text(TEXT_AREA_LEN, '\0');
        opt_get_text(KW_SECTION, text.data(), &len);
        if (!msgcode_ok())
            return;
        int at = 0;
        // The section name is passed on with a leading colon; one that the user already wrote is
        // not doubled.
        if (len == 0 || text[0] != ':')
            section[at++] = ':';
        std::memcpy(section.data() + at, text.data(), static_cast<size_t>(len));
    }
    // From here the document belongs to this routine until the reference takes it over, so the
    // failure exit below must free it.
    zdoc_tag* doc = doc_new();
    char message[RESTORE_MESSAGE_LEN] = {0};
    int status = 0;
    uint8_t old_format = 0;
    zrestorereq req;
    req.section = with_section ? section.data() : nullptr;
    req.old_format = &old_format;
    req.arrange = opt_given(KW_LPLAYOUT);
    req.message = message;
    req.status = &status;
    runtime_file_open(doc, name, req);
    // Loading can also end with no root and no message code. That case gets UFANEX, while a code
    // already set is kept.
    if (!msgcode_ok() || !doc->root) {
        if (msgcode_ok())
            msgcode_set("UFANEX");
        doc_free(doc);
        return;
    }
    zitemtree* root = doc->root;
    const zplacement* placement = root->header ? root->header->placement : nullptr;
    // When the root is itself a placement of another document, the reference goes to the root of
    // that document, and the outer root is noted as the first placement. The transform is updated
    // afterwards because it depends on that entry.
    if (root->kind == TREE_PLACED && placement && placement->doc && placement->doc->root) {
        itemref_init(doc, placement->doc->root, ref);
        ref->placed[0] = root;
        ref->placed_count = 1;
        itemref_transform_update(0, ref);
    } else {
        itemref_init(doc, root, ref);
    }
    ref->flag2 = 1;
    // With the old format the section is looked up here, after loading. The search starts from a
    // copy, because ref is both the starting place and the result, and the name is passed without
    // its colon.
    if (old_format && with_section) {
        zitemref within{};
        itemref_copy(ref, &within);
        section_path_find(section.data() + 1, static_cast<int>(std::strlen(section.data() + 1)), &within,
                          ref);
        // The search has rewritten ref, so the flag is set again. If no document came back with
        // it, the loaded one is put in; otherwise the caller would have nothing to release.
        ref->flag2 = 1;
        if (!ref->doc)
            ref->doc = doc;
    }
}

}  // namespace

// The section comes from FILE if given, then from SECTION, then from the current place. On return
// the caller has to check the message code, and must release the document when flag2 is set.
void opt_get_section(bool writable, zitemref* ref)
{
    ref->flag2 = 0;
    if (opt_given(KW_FILE)) {
        // A section read from a file cannot be written to, so FILE is refused here with its own
        // echo before anything is loaded.
        if (writable) {
            cmdecho_append_keyword(KW_FILE, doc_unit_factor());
            msgcode_set("UIKCON");
            return;
        }
        section_from_file(ref);
        return;
    }
    zdoc_tag* doc = doc_in_use();
    if (!doc) {
        msgcode_set("UWSCUR");
        return;
    }
    if (opt_given(KW_SECTION)) {
        opt_section_by_path_up(opt_first_text(KW_SECTION), ref);
    } else {
        zview_tag* view = current_view_get();
        // ALL turns from the current place of the view to the position of the document, which is
        // also used when there is no view.
        if (view && !opt_given(KW_ALL))
            itemref_copy(&view->cur, ref);
        else
            itemref_copy(&doc->pos, ref);
    }
    // A section reached through a placement is refused for writing. The reference is already
    // filled in at this point, so the code alone tells the caller.
    if (msgcode_ok() && writable && ref->placed_count > 0)
        msgcode_set("UISWRT");
}

// ---- Items at option lines

namespace {

// The line number of value v and the section of text t of the current
// command, for the routines that reach an item by its line. False with the
// message code set when the document is not in use or either is wrong.
// The line of value v (optval_get_line, or with nearest the value rounded to
// the nearest hundredth: value*100 + 0.5, floored, 0 when that is no line
// number from 1 to 30000) and the section of text t.
bool opt_line_place_get(int v, int t, zitemref* ref, int16_t* line, bool nearest = false)
{
    zdoc_tag* doc = current_doc_get();
    if (doc && !doc->in_use) {
        msgcode_set("UWSCUR");
        return false;
    }
    if (nearest) {
        // Rounded in double before the range check, so a value far out of
        // range (or not a number) is never converted to a 16-bit line.
        const double b = std::floor(static_cast<double>(optval(v)) * 100.0 + 0.5);
        *line = b >= 1.0 && b <= 30000.0 ? static_cast<int16_t>(b) : 0;
    } else {
        *line = optval_get_line(v);
    }
    if (!msgcode_ok())
        return false;
    opt_section_by_path_up(t, ref);
    return msgcode_ok();
}

// Shared by the exact and the nearest form. The checks run from place to line to item, and each
// stops at the first message code.
void line_node_get(int v, int t, bool writable, bool nearest, zitem** item, zitemref* ref)
{
    *item = nullptr;
    int16_t line = 0;
    if (!opt_line_place_get(v, t, ref, &line, nearest))
        return;
    if (line == 0) {
        msgcode_set("UILNEX");
        return;
    }
    section_line_item_get(ref, line, item);
    if (!msgcode_ok())
        return;
    // The lookup may come back with neither an item nor a code, so the code is supplied here.
    if (!*item) {
        msgcode_set("UILNEX");
        return;
    }
    // Item and reference are already handed over when this code is set, so a non-null item does
    // not mean success.
    if (writable && ref->placed_count > 0)
        msgcode_set("UISWRT");
}

}  // namespace

void opt_get_line_node(int v, int t, bool writable, zitem** item, zitemref* ref)
{
    line_node_get(v, t, writable, false, item, ref);
}

// Takes values that are not exact hundredths, such as 1.505, which opt_get_line_node refuses with
// UILINV.
void opt_get_line_node_nearest(int v, int t, bool writable, zitem** item, zitemref* ref)
{
    line_node_get(v, t, writable, true, item, ref);
}

// Also insists on a true line. For another kind the item stays in the result alongside UILDAT.
void opt_get_tline_node(int v, int t, bool writable, zitem** item, zitemref* ref)
{
    opt_get_line_node(v, t, writable, item, ref);
    if (msgcode_ok() && *item && (*item)->kind != TLINE)
        msgcode_set("UILDAT");
}

// Delivers a copy that the caller has to free. The tests for presence, kind and writing all come
// before the copy is made, so a failure leaves nothing to release.
void opt_get_line_item_copy(int v, int t, bool writable, zitem** item, zitemref* ref)
{
    *item = nullptr;
    int16_t line = 0;
    if (!opt_line_place_get(v, t, ref, &line))
        return;
    zitemtree* entry = ref->section ? section_find_line(ref->section, line) : nullptr;
    if (!entry) {
        msgcode_set("UILNEX");
        return;
    }
    if (!entry->item || (entry->item->kind != TLINE && entry->item->kind != TCONLINE)) {
        msgcode_set("UILDAT");
        return;
    }
    if (writable && ref->placed_count > 0) {
        msgcode_set("UISWRT");
        return;
    }
    *item = item_copy(entry->item);
    // A section seen through a placement has coordinates of its own. The copy is moved to where
    // the placement puts it, and the stored item stays as it is.
    if (ref->has_placement)
        xform_apply_item(&ref->placement, *item);
}

// Looks for an item by path and line in up to three ways: the line itself, then with walk_back the
// lines before it, and at last the same path with ^ in front. The item found goes to the caller to
// free.
void path_line_lookup(const char* path, int length, int line, bool walk_back, zitem** item)
{
    *item = nullptr;
    zitemref ref{};
    path_line_item_get(path, length, line, item, &ref);
    // With USNNOT, or without a section, trying other lines of it makes no sense, so the walk does
    // not start.
    while (!*item && walk_back && !msgcode_is("USNNOT") && ref.section) {
        line = line_prev(ref.section, line);
        if (line <= 0)
            break;
        // The code of the failed attempt has to go before the next one, or it would outlast a
        // success.
        msgcode_clear();
        path_line_item_get(path, length, line, item, &ref);
    }
    // A path that already starts with ^ or a colon is not tried again. The length limit leaves
    // room for the added character: the path "AB" is retried as "^AB".
    if (!*item && msgcode_is("USNNOT") && length > 0 && path[0] != '^' && path[0] != ':' &&
        length < CMDTEXT_LEN - 1) {
        msgcode_clear();
        char up[CMDTEXT_LEN];
        up[0] = '^';
        std::memcpy(up + 1, path, static_cast<size_t>(length));
        path_line_item_get(up, length + 1, line, item, &ref);
    }
    // A more telling code from the lookup is kept; with no code, or with USNNOT, the caller gets
    // UILNEX.
    if (!*item) {
        if (msgcode_ok() || msgcode_is("USNNOT"))
            msgcode_set("UILNEX");
    }
}

// Gives the item at exactly the line asked for, without walking back. The caller owns it, as
// optval_get_line_geom shows by freeing it.
void optval_get_line_ref(int v, int t, zitem** item)
{
    *item = nullptr;
    int16_t line = line_of_value(v);
    if (!msgcode_ok())
        return;
    int len = 0;
    const char* text = optstr_ptr(t, &len);
    path_line_lookup(text, len, line, false, item);
}

// The segment is copied out and the item freed here, so the caller has nothing to release.
void optval_get_line_geom(int v, int t, zgeomline_tag* geom, bool* construction)
{
    *construction = false;
    zitem* item = nullptr;
    optval_get_line_ref(v, t, &item);
    if (msgcode_ok() && item)
        geom_of_item(item, true, geom, construction);
    // Tested apart from the message code, since an item may be held even when a step has failed.
    if (item)
        item_free(&item);
}

// Differs from optval_get_line_geom in that it starts from the current section, returns the
// section reference, and leaves it to the caller whether construction lines count.
void opt_get_line_item(int v, int t, bool construction_ok, zgeomline_tag* geom, bool* construction,
                       zitemref* ref)
{
    *construction = false;
    int16_t line = optval_get_line(v);
    if (!msgcode_ok())
        return;
    opt_section_by_path_up(t, ref);
    if (!msgcode_ok())
        return;
    zitem* item = nullptr;
    section_line_item_get(ref, line, &item);
    // geom_of_item reads the item without a null test, so a lookup that found nothing must set a
    // code before that call.
    if (msgcode_ok() && !item)
        msgcode_set("UILNEX");
    if (msgcode_ok())
        geom_of_item(item, construction_ok, geom, construction);
    if (item)
        item_free(&item);
}

// ---- Item references

zrefset* opt_get_item_refs(int k, int skip, const zitemref* base, int* next_text)
{
    // The resulting set belongs to the caller. The address of the pointer is passed below, so the
    // set returned is the one left after the copies are added.
    zrefset* set = opt_get_item_refs_from(k, skip, base, next_text);
    // Picked items with ALL reach the same items in every other one-up of
    // their design, and a picked knife every other knife of the layout.
    if (set != nullptr && k == OPTARG_POSITIONAL && opt_given(KW_ALL) && msgcode_ok())
        layout_calls.set_add_copies(&set);
    return set;
}

namespace {

// How the texts of a keyword's references are laid out. The front end leaves
// two values per reference, and two texts (the path as evaluated, then the
// path as written, "*" when it repeats the one before) for every end it
// compiles: a single line and an open range are one written end, a closed
// range two. Which references are closed is read from their values: a single
// line repeats its value, an open lower end is 0 and an open upper end lies
// beyond LINE_VALUE_NONE, so two different bounds from 1 up are a closed
// range. The remaining closed ranges, known from the number of texts, are
// ranges written with equal bounds or a lower bound of 0; they are given to
// such references from the first on (either way their texts name the same
// section). Returns the number of references; starts[i] is the offset of
// reference i's first text from the keyword's first text, starts[count] the
// offset after the last one. False when the texts do not fit the values.
bool item_ref_text_starts(int k, std::vector<int>* starts)
{
    // For example, the pairs (1,1) and (2,5) come with six texts. The second pair is closed, and 6
    // / 2 - 2 - 1 = 0 leaves no further closed range, so the first has one end and the offsets are
    // 0, 2 and 6. The pair (3,3) alone with four texts leaves 1 over, so it counts as closed, with
    // offsets 0 and 4.
    int refs = opt_value_count(k) / 2;
    int texts = opt_text_count(k);
    int first_value = opt_first_value(k);
    std::vector<int> kind(static_cast<size_t>(refs), 0);  // 0 unsure, 1 one end, 2 closed
    int closed = 0;
    for (int i = 0; i < refs; i++) {
        float lo = optval(first_value + 2 * i);
        float hi = optval(first_value + 2 * i + 1);
        // The open upper end is tested first, because such a pair also has two different bounds
        // and would otherwise pass as closed.
        if (hi >= LINE_VALUE_NONE) {
            kind[static_cast<size_t>(i)] = 1;
        } else if (lo != hi && lo != 0.0f) {
            kind[static_cast<size_t>(i)] = 2;
            closed++;
        }
    }
    // Half the texts is the number of written ends. One end per reference and one more per known
    // closed range are taken off; what remains are closed ranges not yet recognised.
    int extra = texts / 2 - refs - closed;
    if (texts % 2 != 0 || extra < 0)
        return false;
    starts->assign(static_cast<size_t>(refs) + 1, 0);
    int at = 0;
    for (int i = 0; i < refs; i++) {
        int& kd = kind[static_cast<size_t>(i)];
        // Unsure references use up the remaining closed ranges from the front, and those after
        // them have a single end.
        if (kd == 0) {
            kd = extra > 0 ? 2 : 1;
            if (extra > 0)
                extra--;
        }
        (*starts)[static_cast<size_t>(i)] = at;
        // Each end has two texts, so one end moves the offset by 2 and a closed range by 4.
        at += 2 * kd;
    }
    (*starts)[static_cast<size_t>(refs)] = at;
    // Closed ranges left over mean that there were not enough unsure references to take them, so
    // texts and values do not belong together.
    return extra == 0 && at == texts;
}

}  // namespace

// Returns 0 when the option is not given or has no texts, and -1 with UIDINV when texts and values
// do not fit together. Callers must tell the two apart.
int opt_item_ref_count(int k)
{
    if (!opt_given(k) || opt_text_count(k) == 0)
        return 0;
    std::vector<int> starts;
    if (!item_ref_text_starts(k, &starts)) {
        msgcode_set("UIDINV");
        return -1;
    }
    // The offsets hold one entry more than there are references.
    return static_cast<int>(starts.size()) - 1;
}

// n counts from 1. If the layout cannot be worked out or n is past the last reference, the answer
// falls back to one text per reference.
int opt_item_ref_text(int k, int n)
{
    std::vector<int> starts;
    if (n < 1 || !item_ref_text_starts(k, &starts) || n >= static_cast<int>(starts.size()))
        return opt_first_text(k) + n - 1;
    return opt_first_text(k) + starts[static_cast<size_t>(n - 1)];
}

// Builds the set of references from number skip on, counted from 0, resolving paths from base. The
// caller frees the set. Null may mean that nothing was given as well as that something failed; the
// message code makes the difference. next_text ends as the number of the text after the last
// reference read, or stays 0.
zrefset* opt_get_item_refs_from(int k, int skip, const zitemref* base, int* next_text)
{
    if (next_text)
        *next_text = 0;
    if (!opt_given(k) || opt_text_count(k) == 0 || skip < 0)
        return nullptr;
    std::vector<int> starts;
    if (!item_ref_text_starts(k, &starts)) {
        msgcode_set("UIDINV");
        return nullptr;
    }
    int refs = static_cast<int>(starts.size()) - 1;
    if (refs < skip + 1)
        return nullptr;
    int first_text = opt_first_text(k);
    int first_value = opt_first_value(k);
    zrefset* head = nullptr;
    zrefset* last = nullptr;
    zitemref previous{};
    char path[TEXT_AREA_LEN];
    for (int i = skip; i < refs; i++) {
        int n = first_text + starts[static_cast<size_t>(i)];
        int len = 0;
        optstr_get_repeat(n, path, &len);
        zitemref ref{};
        // A star is left after the repeat search only when no earlier text could replace it. It
        // then takes the section of the reference before; the first one read has none before it
        // and goes through the path search.
        bool repeats = len == 1 && path[0] == '*' && i > skip;
        if (repeats) {
            itemref_copy(&previous, &ref);
        } else {
            zitemref start{};
            itemref_copy(base, &start);
            path_find_or_parent(path, len, &start, &ref);
        }
        if (!msgcode_ok()) {
            // A failure gives up the whole set, so the caller never receives part of one.
            itemref_set_free(&head);
            return nullptr;
        }
        zlinerange* range = nullptr;
        itemref_range_new(&range);
        int v = first_value + 2 * i;
        // The bound form is needed because 0 is a valid open lower end.
        range->first = optval_get_line_bound(v);
        if (msgcode_ok())
            range->last = optval_get_line_bound(v + 1);
        if (!msgcode_ok()) {
            // Hand the lone range back through a set of its own.
            zrefset* lone = nullptr;
            itemref_node_new(&lone);
            lone->ranges = range;
            itemref_set_free(&lone);
            itemref_set_free(&head);
            return nullptr;
        }
        // Neighbouring references to the same section share one node, with their ranges chained in
        // order. Just the last node is compared, so the sections A, A, B, A give three nodes.
        if (last && itemref_equal(&last->ref, &ref)) {
            zlinerange* r = last->ranges;
            while (r->next)
                r = r->next;
            r->next = range;
        } else {
            zrefset* set = nullptr;
            itemref_node_new(&set);
            itemref_copy(&ref, &set->ref);
            set->ranges = range;
            if (last)
                last->next = set;
            else
                head = set;
            last = set;
        }
        // Kept for a star in the next round, whether the range got a node of its own or joined the
        // last one.
        itemref_copy(&ref, &previous);
        if (next_text)
            *next_text = first_text + starts[static_cast<size_t>(i) + 1];
    }
    return head;
}

// Hands over every range together with the reference of its section; an empty list does nothing.
void itemrefs_note_changes(const zrefset* list)
{
    for (const zrefset* set = list; set; set = set->next)
        for (const zlinerange* r = set->ranges; r; r = r->next)
            change_note_old_range_ref(&set->ref, r->first, r->last);
}

// Fills out with pointers into the document, not copies, and returns how many there are, at most
// max. Without LAYERS the root is the single entry. Names that are not found are skipped, so the
// count can be 0, and a name given twice is entered twice.
int opt_layer_sections(zdoc_tag* doc, zitemtree** out, int max)
{
    if (!doc || max < 1)
        return 0;
    if (!opt_given(KW_LAYERS)) {
        out[0] = doc->root;
        return 1;
    }
    int count = 0;
    int first = opt_first_text(KW_LAYERS);
    for (int i = 0; i < opt_text_count(KW_LAYERS) && count < max; i++) {
        int len = 0;
        const char* t = optstr_ptr(first + i, &len);
        zitemref ref{};
        section_path_find(t, len, &doc->pos, &ref);
        if (!msgcode_ok() || !ref.section) {
            msgcode_clear();
            continue;
        }
        out[count++] = ref.section;
    }
    return count;
}

// ---- Anchor

void opt_get_anchor(int16_t* code)
{
    bool top = opt_given(KW_TOP), bottom = opt_given(KW_BOTTOM);
    bool left = opt_given(KW_LEFT), right = opt_given(KW_RIGHT);
    bool centre = opt_given(KW_CENTER) || opt_given(KW_CENTRE);
    // The code numbers a grid of three by three, row by row from the top left: column + 3 * row.
    // TOP alone gives 1, BOTTOM with RIGHT gives 2 + 3 * 2 = 8, and CENTER alone gives 4.
    int row = top ? 0 : bottom ? 2 : 1;
    int column = left ? 0 : right ? 2 : 1;
    // Contradicting sides set UIDSUR, but a code is still written, with TOP and LEFT taking
    // precedence.
    if ((top && bottom) || (left && right))
        msgcode_set("UIDSUR");
    // Without an anchor option the caller's value is left alone, so it can be preset with a
    // default.
    if (centre || top || bottom || left || right)
        *code = static_cast<int16_t>(column + 3 * row);
}

// ---- The global item filter

int opt_item_filter_build(zdoc_tag* doc)
{
    // The filter is one global object, so each build replaces the result of the one before. Both
    // lists are released first, before new nodes are linked in.
    zseldata* f = &seldata_global;
    float x = doc ? doc->unit : 1.0f;
    criteria_release(&f->criteria);
    criteria_release(&f->windows);
    f->kinds.fill(0);
    f->kinds[FK_FILL] = 1;
    f->kinds[FK_STROKE] = 1;
    f->depth_limit = 0;
    f->graphics_mode = 0;

    if (opt_given(KW_LINES)) {
        f->kinds[FK_STRAIGHT] = 1;
        f->kinds[FK_ARC] = 1;
    }
    if (opt_given(KW_STRAIGHT)) f->kinds[FK_STRAIGHT] = 1;
    if (opt_given(KW_ARC)) f->kinds[FK_ARC] = 1;
    if (opt_given(KW_BEZIERS)) f->kinds[FK_BEZIER] = 1;
    if (opt_given(KW_CONSTRUCT)) f->kinds[FK_CONLINE] = 1;
    if (opt_given(KW_TEXTS)) f->kinds[FK_TEXT] = 1;
    if (opt_given(KW_DIMENSION)) f->kinds[FK_DIMENSION] = 1;
    if (opt_given(KW_ARROW)) f->kinds[FK_ARROW] = 1;
    if (opt_given(KW_IMAGES)) f->kinds[FK_IMAGE] = 1;
    if (opt_given(KW_MASK)) f->kinds[FK_MASK] = 1;
    bool any = false;
    // The loop depends on the order of the kinds: those meant to be counted must lie between
    // FK_STRAIGHT and FK_ARROW. Images are asked for separately.
    for (int k = FK_STRAIGHT; k <= FK_ARROW; k++)
        any = any || f->kinds[static_cast<size_t>(k)];
    any = any || f->kinds[FK_IMAGE];
    // With no kind chosen the default kinds apply, but MASK by itself counts as a choice and does
    // not bring them in.
    if (!any && !opt_given(KW_MASK))
        filter_init_kinds(f);
    // Copied after the defaults are set, so that it follows whatever value the mask kind ended up
    // with.
    f->kinds[FK_FILEWIN] = f->kinds[FK_MASK];

    bool to_given = opt_given(KW_TO) || opt_given(KW_TO2);
    for (const criterion_option& c : criterion_options) {
        if (!opt_given(c.keyword))
            continue;
        // Together with TO, NICKWIDTH is not taken as a criterion.
        if (c.keyword == KW_NICKWIDTH && to_given)
            continue;
        criterion_add(f, c.keyword, c.key, c.conv, x);
    }

    if (opt_given(KW_WINDOW) && opt_value_count(KW_WINDOW) >= 4) {
        int to_first = 0;
        if (opt_given(KW_TO))
            to_first = opt_first_value(KW_TO);
        else if (opt_given(KW_TO2))
            to_first = opt_first_value(KW_TO2);
        // In CHANGE, a window whose values stand at or after those of TO is the new value and not
        // a condition. The numbering of the values shows the order in which they were written.
        bool replacement = zstate->command == CMD_CHANGE && to_given && opt_first_value(KW_WINDOW) >= to_first;
        if (!replacement) {
            int n = opt_first_value(KW_WINDOW);
            float x1 = optval(n) * x, y1 = optval(n + 1) * x;
            float x2 = optval(n + 2) * x, y2 = optval(n + 3) * x;
            zcriterion* c = criterion_node_alloc();
            c->key = KEY_WINDOW;
            // The box holds low x, high x, low y, high y, so the corners may be given in either
            // order: 10,10,0,0 with unit 2 becomes 0, 20, 0, 20.
            c->v.box = zsize_tag{std::fmin(x1, x2), std::fmax(x1, x2), std::fmin(y1, y2), std::fmax(y1, y2)};
            c->next = f->windows;
            f->windows = c;
        }
    }

    layers_criterion(f, doc);

    int mode = 0;
    if (opt_given(KW_GRAPHICS)) {
        f->kinds[FK_FILL] = 1;
        f->kinds[FK_STROKE] = 1;
        f->kinds[FK_GRAPHICS] = 1;
        mode = 1;
    } else if (opt_given(KW_NOGRAPHICS)) {
        f->kinds[FK_FILL] = 0;
        f->kinds[FK_STROKE] = 0;
        f->kinds[FK_GRAPHICS] = 0;
        // This branch returns early, so it has to store the mode itself.
        f->graphics_mode = 2;
        return 2;
    } else if (opt_given(KW_FILL) || (opt_given(KW_STROKE) && opt_value_count(KW_STROKE) == 0)) {
        // STROKE counts as a choice of display only without values. With values it does not switch
        // the fill off.
        bool bare_stroke = opt_given(KW_STROKE) && opt_value_count(KW_STROKE) == 0;
        f->kinds[FK_FILL] = opt_given(KW_FILL) ? 1 : 0;
        f->kinds[FK_STROKE] = bare_stroke ? 1 : 0;
        f->kinds[FK_GRAPHICS] = 0;
        mode = 1;
    } else {
        f->kinds[FK_FILL] = 1;
        f->kinds[FK_STROKE] = 1;
        f->kinds[FK_GRAPHICS] = 1;
    }
    f->graphics_mode = static_cast<int16_t>(mode);
    return mode;
}

// The depth comes from LEVEL if given; ALL sets it to 0, and otherwise the caller's default
// applies.
int opt_item_filter_level(zdoc_tag* doc, int default_depth)
{
    // The build has to come first: it empties the criteria and resets the depth, and would wipe
    // out what is added below.
    int mode = opt_item_filter_build(doc);
    zseldata* f = &seldata_global;
    if (opt_given(KW_LEVEL))
        f->depth_limit = optval_get_int(opt_first_value(KW_LEVEL));
    else if (opt_given(KW_ALL))
        f->depth_limit = 0;
    else
        f->depth_limit = static_cast<int16_t>(default_depth);
    text_criteria(f, KW_SNAMES, KEY_SNAME);
    // Both INCLUDE keywords feed the same key.
    text_criteria(f, KW_INCLUDE, KEY_INCLUDE);
    text_criteria(f, KW_INCLUDE2, KEY_INCLUDE);
    return mode;
}

// Replaces the global filter by one for lines, arcs and beziers. Options that choose kinds are not
// consulted, and beside LAYERS only the four line properties below become criteria.
void opt_line_filter_build(zdoc_tag* doc)
{
    zseldata* f = &seldata_global;
    float x = doc ? doc->unit : 1.0f;
    criteria_release(&f->criteria);
    criteria_release(&f->windows);
    filter_init(f);
    f->kinds.fill(0);
    f->kinds[FK_STRAIGHT] = 1;
    f->kinds[FK_ARC] = 1;
    f->kinds[FK_BEZIER] = 1;
    f->kinds[FK_FILL] = 1;
    f->kinds[FK_STROKE] = 1;
    f->kinds[FK_GRAPHICS] = 0;
    layers_criterion(f, doc);
    // Keys and conversions repeat the rows of criterion_options and must be changed together with
    // them.
    if (opt_given(KW_LINTYPE)) criterion_add(f, KW_LINTYPE, 36, CONV_INT, x);
    if (opt_given(KW_LINPOI)) criterion_add(f, KW_LINPOI, 37, CONV_RAW, x);
    if (opt_given(KW_LINLEN)) criterion_add(f, KW_LINLEN, 40, CONV_LENGTH, x);
    if (opt_given(KW_LINROT)) criterion_add(f, KW_LINROT, 41, CONV_ANGLE, x);
}

// Adds to the filter without emptying it, so it must follow a build. opt_item_filter_build already
// covers CLASSES through the table, whereas opt_line_filter_build does not. The factor has no
// effect, since integers are not scaled.
void opt_filter_classes(float factor)
{
    if (opt_given(KW_CLASSES))
        criterion_add(&seldata_global, KW_CLASSES, KEY_CLASSES, CONV_INT, factor);
}

// Builds the list in a temporary filter, so the global one is untouched. The nodes pass to the
// caller. ITEM is preferred when both forms are given, and null means that there is no range.
zcriterion* opt_filter_items()
{
    int k = opt_given(KW_ITEM) ? KW_ITEM : KW_ITEMS;
    if (!opt_given(k))
        return nullptr;
    zseldata tmp{};
    criterion_add(&tmp, k, KEY_LINES, CONV_LINE, 1.0f);
    return tmp.criteria;
}

// Line ranges are counted and do not by themselves make the filter restricting; a window, a
// limited choice of kinds or a criterion with another key does.
void filter_range_count(bool extra, bool* restricts, int* count)
{
    const zseldata* f = &seldata_global;
    int n = 0;
    bool other = false;
    for (const zcriterion* c = f->criteria; c; c = c->next) {
        if (c->key == KEY_LINES) {
            // Starts at c itself, so a criterion with three ranges counts as three.
            for (const zcriterion* r = c; r; r = r->next_range)
                n++;
        } else {
            other = true;
        }
    }
    *count = n + (extra ? 1 : 0);
    *restricts = f->windows != nullptr || !filter_accepts_all_kinds(f) || other;
}

void opt_range_count(bool* restricts, int* count)
{
    filter_range_count(false, restricts, count);
    // A result of -1 is left out of the count, but the message code behind it remains for the
    // caller to see.
    int refs = opt_item_ref_count(OPTARG_POSITIONAL);
    if (refs > 0)
        *count += refs;
}
