// Selection filters: kind flags, criterion lists and their ranges, the
// range-text grammar, the standard filters, and the operations that fill a
// scan's line list from section names. Criterion nodes are recycled through
// criteria_free_list and never returned to the heap.

#include "kernel/model/upper_calls.h"
#include "kernel/model/filter.h"
#include "kernel/core/numfmt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/model/item_attrs.h"
#include "kernel/geom/point.h"
#include "kernel/geom/xform.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/var_access.h"

// Decides which items and sections pass a selection, by one flag per item kind and by numeric
// ranges per key. In a criterion list, next leads from key to key and is meaningful on the first
// node of a chain, while next_range leads through the alternative ranges of that key; a value
// passes when one of them contains it. Range texts and fixed tables build the chains, the edit
// functions split, extend or drop ranges, and the tests walk them. Filters own their nodes, so
// full copies are deep, and released nodes go to one free list shared between filters.
zseldata seldata_global;
// Linked through next. Nodes on it keep their old key and bounds until they are handed out again
// and overwritten.
zcriterion* criteria_free_list = nullptr;

namespace {

// Callers compute in long and narrow here, so a bound past the int16_t limits sticks at the limit
// instead of wrapping: 32760 + 10 becomes 32767, not a negative number.
int16_t clamp16(long v)
{
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<int16_t>(v);
}

// The key is written to each range node, not just to the first of a chain. criteria_transform
// switches on the key of the range itself, and a follower can become the first node when its
// predecessor is unlinked, so both rely on this.
zcriterion* new_range(int32_t key, int16_t lo, int16_t hi)
{
    zcriterion* n = criterion_node_alloc();
    n->key = key;
    n->v.i.lo = lo;
    n->v.i.hi = hi;
    return n;
}

// The argument must not be null. New ranges are appended behind the result, which keeps the first
// node, and with it the link to the next key, in place.
zcriterion* last_range(zcriterion* c)
{
    while (c->next_range) c = c->next_range;
    return c;
}

// The slot that points at the criterion of the key (the list head or the
// previous criterion's next link); null when the key has none.
zcriterion** key_slot(zseldata* filter, int32_t key)
{
    for (zcriterion** s = &filter->criteria; *s; s = &(*s)->next)
        if ((*s)->key == key) return s;
    return nullptr;
}

// Puts a criterion chain at the head of the list.
void push_criterion(zseldata* filter, zcriterion* c)
{
    // A range text without a usable range parses to null, and this test then leaves the filter
    // unchanged. The next link of c is overwritten, so c must be a single criterion, not a list of
    // several keys.
    if (!c) return;
    c->next = filter->criteria;
    filter->criteria = c;
}

// Removes range r of the criterion in *slot (r is in the criterion's chain,
// prev its predecessor or null). When r is first and has a follower, the
// follower takes r's place in the list.
void unlink_range(zcriterion** slot, zcriterion* prev, zcriterion* r)
{
    if (!prev) {
        if (r->next_range) {
            zcriterion* nx = r->next_range;
            // The follower inherits the link to the next key, which its own node did not carry;
            // without this the rest of the criterion list would be cut off.
            nx->next = r->next;
            *slot = nx;
        } else {
            *slot = r->next;
        }
    } else {
        prev->next_range = r->next_range;
    }
    // Both links are cleared before the release, since the node is no longer part of the chain its
    // neighbours still form.
    r->next = nullptr;
    r->next_range = nullptr;
    criterion_release(&r);
}

bool is_separator(char c)
{
    // Control characters and blanks separate items just as commas do. The cast matters where char
    // is signed: a byte above 127 would otherwise be negative and count as a separator.
    return c == ',' || static_cast<unsigned char>(c) <= 32;
}

}  // namespace

// ---- Construction and reset ---------------------------------------------------

void filter_init(zseldata* filter)
{
    // Overwrites the list pointers without releasing them, so this is for storage that owns no
    // criteria yet. A filter in use is cleared with filter_reset.
    filter->kinds.fill(1);
    filter->criteria = nullptr;
    filter->windows = nullptr;
    filter->depth_limit = 0;
    filter->graphics_mode = 0;
}

// Touches the kind flags alone; criteria, windows, depth and mode keep their values, unlike in
// filter_init.
void filter_init_kinds(zseldata* filter)
{
    filter->kinds.fill(1);
}

void filter_init_kinds_78(zseldata* filter)
{
    filter->kinds.fill(0);
    filter->kinds[FK_FILL] = 1;
    filter->kinds[FK_STROKE] = 1;
}

// Like the other kinds-only initialisers, this leaves the criteria alone, so it can be applied to
// a filter that already has them.
void filter_init_kinds_geometry(zseldata* filter)
{
    filter->kinds.fill(0);
    for (int k : {FK_STRAIGHT, FK_ARC, FK_BEZIER, FK_FILL, FK_STROKE}) filter->kinds[k] = 1;
}

void filter_init_no_graphics(zseldata* filter)
{
    filter->kinds.fill(1);
    for (int k : {FK_FILL, FK_STROKE, FK_IMAGE, FK_GRAPHICS}) filter->kinds[k] = 0;
    filter->criteria = nullptr;
    filter->windows = nullptr;
    filter->depth_limit = 0;
    filter->graphics_mode = 2;
}

// Returns both lists to the free list before restoring the defaults. The filter must have been
// initialised once, because its list pointers are followed here.
void filter_reset(zseldata* filter)
{
    if (!filter) return;
    filter->kinds.fill(1);
    criteria_release(&filter->criteria);
    criteria_release(&filter->windows);
    filter->depth_limit = 0;
    filter->graphics_mode = 0;
}

void filter_global_reset()
{
    filter_init(&seldata_global);
    if (zstate) {
        zstate->default_filter_word = 0;
        filter_path_absolute_set(false);
    }
}

// The flag lives in the default-filter words of the interpreter state.
bool filter_path_absolute()
{
    // Without an interpreter state the answer is false, and filter_path_absolute_set does nothing.
    return zstate && zstate->docwork.halves[0] != 0;
}

void filter_path_absolute_set(bool absolute)
{
    if (zstate) zstate->docwork.halves[0] = absolute ? 1 : 0;
}

// Copies the nodes as well, so source and copy can be edited and released independently. The
// former lists of dst are overwritten, not released; dst must own none.
zseldata* filter_copy(const zseldata* src, zseldata* dst)
{
    dst->kinds = src->kinds;
    dst->criteria = criteria_copy(src->criteria);
    dst->windows = criteria_copy(src->windows);
    dst->depth_limit = src->depth_limit;
    dst->graphics_mode = src->graphics_mode;
    return dst;
}

void filter_copy_kinds(zseldata* dst, const zseldata* src)
{
    dst->kinds = src->kinds;
}

// ---- Criterion nodes -----------------------------------------------------------------

zcriterion* criterion_node_alloc()
{
    // A recycled node is preferred to the heap. Only its links are reset; the key and bounds are
    // left over from its last use, so the caller has to fill them in.
    zcriterion* n = criteria_free_list;
    if (n) {
        criteria_free_list = n->next;
    } else {
        n = static_cast<zcriterion*>(std::malloc(sizeof(zcriterion)));
        std::memset(n, 0, sizeof(zcriterion));
    }
    n->next = nullptr;
    n->next_range = nullptr;
    return n;
}

// Releases one node and nulls the caller's pointer. Both of the node's links are lost, so a caller
// that still needs the followers must save them first, as criteria_release does.
void criterion_release(zcriterion** node)
{
    if (!node || !*node) return;
    (*node)->next = criteria_free_list;
    (*node)->next_range = nullptr;
    criteria_free_list = *node;
    *node = nullptr;
}

void criteria_release(zcriterion** node)
{
    if (!node) return;
    zcriterion* c = *node;
    *node = nullptr;
    while (c) {
        // Both successors are read before the release, because criterion_release reuses next for
        // the free list. Reading them afterwards would walk into the free nodes.
        zcriterion* next_crit = c->next;
        zcriterion* r = c;
        while (r) {
            zcriterion* nr = r->next_range;
            // A range node carries no criterion link of its own; should one
            // appear, its list is released too rather than leaked.
            if (r != c && r->next) criteria_release(&r->next);
            criterion_release(&r);
            r = nr;
        }
        c = next_crit;
    }
}

// Copies key and bounds but neither link; criteria_copy and filter_copy_criterion rebuild the
// chains around the copies.
zcriterion* criterion_copy(const zcriterion* node)
{
    zcriterion* n = criterion_node_alloc();
    n->key = node->key;
    n->v = node->v;
    return n;
}

// Appends through the address of the last link, so the order of the keys is preserved. Order
// matters when a key occurs twice: filter_find_key takes the first criterion,
// filter_section_class_ok the last.
zcriterion* criteria_copy(const zcriterion* list)
{
    zcriterion* head = nullptr;
    zcriterion** tail = &head;
    for (const zcriterion* c = list; c; c = c->next) {
        zcriterion* first = criterion_copy(c);
        zcriterion* rt = first;
        for (const zcriterion* r = c->next_range; r; r = r->next_range) {
            rt->next_range = criterion_copy(r);
            rt = rt->next_range;
        }
        *tail = first;
        tail = &first->next;
    }
    return head;
}

// ---- Keys -----------------------------------------------------------------------------------

zcriterion* filter_find_key(const zseldata* filter, int32_t key)
{
    if (!filter) return nullptr;
    // The first criterion of the key wins. One pushed at the head therefore hides an older one of
    // the same key from the callers of this function.
    for (zcriterion* c = filter->criteria; c; c = c->next)
        if (c->key == key) return c;
    return nullptr;
}

void filter_remove_key(int32_t key, zseldata* filter)
{
    zcriterion** s = key_slot(filter, key);
    if (!s) return;
    zcriterion* c = *s;
    *s = c->next;
    // The criterion is cut from its successors before the release; criteria_release follows next
    // and would otherwise free the remaining keys too.
    c->next = nullptr;
    criteria_release(&c);
}

// Takes over the ranges of one key with deep copies, and does nothing when src lacks the key. The
// copy goes to the head of dst, so it is found ahead of a criterion dst already has for that key.
void filter_copy_criterion(const zseldata* src, int32_t key, zseldata* dst)
{
    zcriterion* c = filter_find_key(src, key);
    if (!c) return;
    zcriterion* first = criterion_copy(c);
    zcriterion* rt = first;
    for (const zcriterion* r = c->next_range; r; r = r->next_range) {
        rt->next_range = criterion_copy(r);
        rt = rt->next_range;
    }
    push_criterion(dst, first);
}

// Replaces whatever the key allowed before by the single value v, creating the criterion when it
// is absent.
void filter_set_value(int32_t key, int16_t v, zseldata* filter)
{
    zcriterion* c = filter_find_key(filter, key);
    if (!c) {
        push_criterion(filter, new_range(key, v, v));
        return;
    }
    criteria_release(&c->next_range);
    c->v.i.lo = v;
    c->v.i.hi = v;
}

// Widens an existing criterion by one value. An absent key already lets any value through in
// filter_has_value, and creating a criterion here would narrow it to v, so nothing is added and
// null is returned. When a range already covers v, that range is returned and no duplicate is
// made.
zcriterion* filter_add_value(int32_t key, int16_t v, zseldata* filter)
{
    zcriterion* c = filter_find_key(filter, key);
    if (!c) return nullptr;
    for (zcriterion* r = c; r; r = r->next_range)
        if (r->v.i.lo <= v && v <= r->v.i.hi) return r;
    zcriterion* n = new_range(key, v, v);
    last_range(c)->next_range = n;
    return n;
}

// As in filter_add_value, an absent key stays absent. The range is appended without merging, so
// ranges of one key may overlap or be out of order.
void filter_add_range(int32_t key, int16_t lo, int16_t hi, zseldata* filter)
{
    zcriterion* c = filter_find_key(filter, key);
    if (!c) return;
    last_range(c)->next_range = new_range(key, lo, hi);
}

void rule_type_criterion_set(int16_t type, zseldata* filter)
{
    filter_set_value(CK_TYPE, type, filter);
}

void filter_remove_value(int32_t key, int16_t v, zseldata* filter)
{
    zcriterion** slot = key_slot(filter, key);
    if (!slot) {
        // An absent key means no restriction, so the full range from 0 is written out first and v
        // is then cut from it. Removing 84 this way leaves 0..83 and 85..RANGE_OPEN_HIGH.
        push_criterion(filter, new_range(key, 0, RANGE_OPEN_HIGH));
        slot = &filter->criteria;
    }
    zcriterion* prev = nullptr;
    zcriterion* r = *slot;
    // Finds the first range that contains v; only that one is changed. A value outside all the
    // ranges needs no edit.
    while (r && !(r->v.i.lo <= v && v <= r->v.i.hi)) {
        prev = r;
        r = r->next_range;
    }
    if (!r) return;
    // v is the lower end of a longer range. Because v is below hi, v + 1 cannot overflow.
    if (v == r->v.i.lo && v < r->v.i.hi) {
        r->v.i.lo = static_cast<int16_t>(v + 1);
    } else if (v == r->v.i.lo) {
        // The range is the single value v. If it heads the chain, the follower's contents are
        // moved instead of the follower itself, so the head node stays where it is, with its link
        // to the next key.
        if (!prev && r->next_range) {
            // The next range's bounds move into the first node.
            zcriterion* nx = r->next_range;
            r->v.i.lo = nx->v.i.lo;
            r->v.i.hi = nx->v.i.hi;
            r->next_range = nx->next_range;
            nx->next_range = nullptr;
            criterion_release(&nx);
        } else {
            unlink_range(slot, prev, r);
        }
    } else if (v == r->v.i.hi) {
        r->v.i.hi = static_cast<int16_t>(v - 1);
    } else {
        // v lies inside the range, which splits in two: 1..9 without 5 becomes 1..4 and 6..9. The
        // upper part is created first, while r still holds the old upper bound.
        zcriterion* n = new_range(key, static_cast<int16_t>(v + 1), r->v.i.hi);
        r->v.i.hi = static_cast<int16_t>(v - 1);
        n->next_range = r->next_range;
        r->next_range = n;
    }
}

// Cuts the neighbourhood of d out of the key's ranges: values closer to d than w go, those at
// distance w stay. Returns false when there is no filter, or when the key has ranges and none
// contains d.
bool filter_exclude_range(zseldata* filter, int32_t key, int16_t d, int16_t w)
{
    if (!filter) return false;
    zcriterion** slot = key_slot(filter, key);
    if (!slot) {
        // An absent key is treated as everything from 0 upwards. With d = 50 and w = 10 the result
        // is 0..40 and 60..RANGE_OPEN_HIGH; when d is below w there is no lower part.
        zcriterion* high = new_range(key, clamp16(long(d) + w), RANGE_OPEN_HIGH);
        if (d >= w) {
            zcriterion* low = new_range(key, 0, clamp16(long(d) - w));
            low->next_range = high;
            push_criterion(filter, low);
        } else {
            push_criterion(filter, high);
        }
        return true;
    }
    zcriterion* prev = nullptr;
    zcriterion* r = *slot;
    while (r && !(r->v.i.lo <= d && d <= r->v.i.hi)) {
        prev = r;
        r = r->next_range;
    }
    if (!r) return false;
    // A range of one value can only be d itself, so it disappears whole, whatever w is.
    if (r->v.i.lo == r->v.i.hi) {
        unlink_range(slot, prev, r);
    } else if (d == r->v.i.lo) {
        r->v.i.lo = clamp16(long(d) + w);
    } else if (d == r->v.i.hi) {
        r->v.i.hi = clamp16(long(d) - w);
    } else {
        // Splits around d. If w reaches past an end of the range, that part gets a lower bound
        // above its upper one; such a range contains no value and simply never matches.
        zcriterion* n = new_range(key, clamp16(long(d) + w), r->v.i.hi);
        r->v.i.hi = clamp16(long(d) - w);
        n->next_range = r->next_range;
        r->next_range = n;
    }
    return true;
}

void filter_exclude_104(zseldata* filter)
{
    // Type 104 is dropped when the key is unrestricted or its ranges also cover 103. A criterion
    // that lists 104 without 103 keeps it. The width of 1 leaves 103 and 105 untouched.
    if (!filter_find_key(filter, CK_LINTYPE) || filter_has_int_range(filter, CK_LINTYPE, 103))
        filter_exclude_range(filter, CK_LINTYPE, 104, 1);
}

// ---- Tests -------------------------------------------------------------------------------------

bool filter_accepts_all_kinds(const zseldata* filter)
{
    // A missing filter restricts nothing. filter_accepts_kind depends on this answer, since it
    // reads the flags right after this test.
    if (!filter) return true;
    for (int k = 0; k <= FK_MASK; ++k)
        if (!filter->kinds[k]) return false;
    return true;
}

bool filter_accepts_kind(const zitem* item, const zseldata* filter)
{
    // Sections pass whatever the flags say.
    if (item->kind == TSECTION) return true;
    // With all flags set, kinds that the switch below does not list are accepted as well; as soon
    // as one flag is off, they fall to its default and are refused.
    if (filter_accepts_all_kinds(filter)) return true;
    const auto& f = filter->kinds;
    switch (item->kind) {
    case TLINE:
        // A negative radius marks a straight line; other lines count as arcs.
        if (item_as_line(item)->seg.radius < 0) return f[FK_STRAIGHT] != 0;
        return f[FK_ARC] != 0;
    case TBEZIER: return f[FK_BEZIER] != 0;
    case TCONLINE: return f[FK_CONLINE] != 0;
    case TPLOTTEXT: return f[FK_TEXT] != 0;
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER: return f[FK_DIMENSION] != 0;
    case TARROW: return f[FK_ARROW] != 0;
    case TIMAGE: return f[FK_IMAGE] != 0;
    case TMASK: return f[FK_MASK] != 0;
    // Needs both flags, so switching off texts also hides these items.
    case TFILEWIN: return f[FK_FILEWIN] && f[FK_TEXT];
    default: return false;
    }
}

// The filter arrives by value, but its criterion lists are still those of the caller and must not
// be changed or released here. The cheap tests on kind come first; attributes are filled only for
// items that pass them.
bool item_filter_match(zdoc_tag* doc, zseldata filter, const zitem* item)
{
    if (!item || item->kind == TNULL) return false;
    if (!filter_accepts_kind(item, &filter)) return false;
    // Mode 1 with no kind switched off accepts sections alone and skips the criteria.
    if (filter.graphics_mode == 1 && filter_accepts_all_kinds(&filter))
        return item->kind == TSECTION;
    zitemattrs attrs;
    item_attrs_fill(item, nullptr, filter_find_key(&filter, CK_LINROT) != nullptr, &attrs);
    return filter_criteria_match(doc, &attrs, &filter);
}

// An absent key counts as a match here, while filter_has_int_range answers false for it. Use this
// one to ask whether v is allowed, the other to ask whether v is explicitly listed.
bool filter_has_value(int32_t key, int16_t v, const zseldata* filter)
{
    const zcriterion* c = filter_find_key(filter, key);
    if (!c) return true;
    for (; c; c = c->next_range)
        if (c->v.i.lo <= v && v <= c->v.i.hi) return true;
    return false;
}

bool filter_has_int_range(const zseldata* filter, int32_t key, int16_t v)
{
    for (const zcriterion* c = filter_find_key(filter, key); c; c = c->next_range)
        if (c->v.i.lo <= v && v <= c->v.i.hi) return true;
    return false;
}

bool filter_has_real_range(const zseldata* filter, int32_t key, float x)
{
    // Real bounds are widened by geom_tol on both sides, so a value that differs from a bound by
    // rounding alone still matches. The key must be one whose ranges are stored as reals.
    for (const zcriterion* c = filter_find_key(filter, key); c; c = c->next_range)
        if (c->v.r.lo - geom_tol <= x && x <= c->v.r.hi + geom_tol) return true;
    return false;
}

bool filter_has_line(const zseldata* filter, int16_t line)
{
    return filter_has_value(CK_LINES, line, filter);
}

bool filter_section_class_ok(const zseldata* filter, const zitemtree* node)
{
    // A section that places another passes without a class test.
    if (node->header && node->header->placement) return true;
    const zcriterion* last = nullptr;
    if (filter)
        for (const zcriterion* c = filter->criteria; c; c = c->next)
            if (c->key == CK_CLASS) last = c;
    if (!last) return true;
    // A node without a header is tested as class 0.
    int16_t cls = node->header ? node->header->sclass : 0;
    for (; last; last = last->next_range)
        if (last->v.i.lo <= cls && cls <= last->v.i.hi) return true;
    return false;
}

bool filter_lines_name_match(zitemtree* owner, const zseldata* filter, const char* name)
{
    const zcriterion* c = filter_find_key(filter, CK_LINES);
    if (!c) return true;
    char text[SECTION_NAME_LEN + 1];
    for (; c; c = c->next_range) {
        for (int line = c->v.i.lo; line <= c->v.i.hi; line += 100) {
            zitemtree* e = section_find_line(owner, line);
            if (!e || !e->header) continue;
            section_name_text(e->header, text);
            if (std::strcmp(text, name) == 0) return true;
        }
    }
    return false;
}

void section_name_text(const zsection_header* header, char* out)
{
    // The stored name has a fixed length and may lack a terminator, so trailing blanks and control
    // bytes are trimmed from the end. A name of blanks only becomes a single blank. The buffer
    // needs SECTION_NAME_LEN + 1 characters.
    int n = SECTION_NAME_LEN;
    while (n > 0 && static_cast<unsigned char>(header->name[n - 1]) <= ' ') --n;
    if (n == 0) {
        out[0] = ' ';
        out[1] = '\0';
        return;
    }
    std::memcpy(out, header->name, n);
    out[n] = '\0';
}

void filter_xform_kind(const zseldata* filter, int32_t* out)
{
    *out = 0;
    if (!filter || !filter->criteria) return;
    // Tells which criteria depend on a placement: 1 for those that scale, 2 for those that turn, 3
    // for both, 0 for neither. The keys are the ones criteria_transform rewrites.
    bool len = false, orient = false;
    for (const zcriterion* c = filter->criteria; c; c = c->next) {
        if (c->key == CK_SIZE || c->key == CK_LENGTH || c->key == CK_RADIUS || c->key == CK_WIDTH)
            len = true;
        if (c->key == CK_ORIENT) orient = true;
    }
    *out = (len ? 1 : 0) + (orient ? 2 : 0);
}

// ---- Range texts -------------------------------------------------------------------------------

namespace {

// Reads a decimal integer from the bound text [b, e): true with the value
// when the text starts with an optional sign and a digit (what follows the
// digits is ignored).
bool read_bound(const char* b, const char* e, int16_t* out)
{
    char buf[132];
    // Text beyond 131 characters is cut off to fit the buffer. The copy ends at the bound, so
    // strtol cannot read on into the next item.
    size_t n = static_cast<size_t>(e - b);
    if (n > sizeof(buf) - 1) n = sizeof(buf) - 1;
    std::memcpy(buf, b, n);
    buf[n] = '\0';
    char* end = nullptr;
    long v = std::strtol(buf, &end, 10);
    if (end == buf) return false;
    *out = clamp16(v);
    return true;
}

// End of a bound starting at p: the next comma, separator, "..", or the end.
// A single full stop is part of the bound (a decimal point; the digits after
// it are ignored by the integer read).
const char* bound_end(const char* p)
{
    while (*p && !is_separator(*p)) {
        // Two full stops end the bound, one does not: "12.5..20" stops after "12.5", which is then
        // read as 12.
        if (*p == '.' && p[1] == '.') break;
        ++p;
    }
    return p;
}

}  // namespace

// Turns a text such as "0..2,7,100.." into a chain of 0..2, 7..7 and 100..RANGE_OPEN_HIGH. A
// missing lower bound is 0 and a missing upper bound is open. Blanks separate items, so none may
// stand around the dots: "1 .. 5" yields 1, an open range from 0, and 5. Null or a text without
// usable items gives null.
zcriterion* range_list_parse(const char* text, int32_t key)
{
    if (!text) return nullptr;
    zcriterion* head = nullptr;
    zcriterion* tail = nullptr;
    const char* p = text;
    for (;;) {
        while (*p && is_separator(*p)) ++p;
        if (!*p) break;
        const char* lo_end = bound_end(p);
        int16_t lo = 0, hi = 0;
        bool have_lo = read_bound(p, lo_end, &lo);
        const char* q = lo_end;
        bool ok;
        if (q[0] == '.' && q[1] == '.') {
            q += 2;
            const char* hi_end = bound_end(q);
            if (!have_lo) lo = 0;
            if (!read_bound(q, hi_end, &hi)) hi = RANGE_OPEN_HIGH;
            q = hi_end;
            ok = true;
        } else {
            hi = lo;
            ok = have_lo;  // an item that is no number selects nothing
        }
        if (ok) {
            zcriterion* n = new_range(key, lo, hi);
            if (tail) tail->next_range = n; else head = n;
            tail = n;
        }
        // Never stand still: every round consumes at least one character.
        p = (q == p) ? p + 1 : q;
    }
    return head;
}

// Writes runs of neighbouring codes as ranges that range_list_parse can read back. If codes 1, 2,
// 3 and 7 qualify, the text is " 1..3  7..7". The buffer must hold RANGE_FORMAT_SIZE characters.
void range_list_format(int cls, bool with_2_to_5, char* out)
{
    int len = 0;
    out[0] = '\0';
    int start = -1;
    auto qualifies = [&](int code) {
        int c = rule_type_class(code);
        return with_2_to_5 ? (c == cls || (c >= 2 && c <= 5)) : c == cls;
    };
    auto emit = [&](int a, int b) {
        if (len > 0 && len < RANGE_FORMAT_SIZE - 1) out[len++] = ' ';
        int n = std::snprintf(out + len, RANGE_FORMAT_SIZE - len, " %d..%d", a, b);
        // snprintf returns the length the full text would have had, so len is capped to stay
        // inside the buffer when the output is cut.
        if (n > 0) len = std::min(len + n, RANGE_FORMAT_SIZE - 1);
        out[len] = '\0';
    };
    for (int code = 0; code <= 272; ++code) {
        if (qualifies(code)) {
            if (start < 0) start = code;
        } else if (start >= 0) {
            emit(start, code - 1);
            start = -1;
        }
    }
    // A run that is still open at the last code has met no failing code to close it.
    if (start >= 0) emit(start, 272);
}

namespace {

constexpr size_t RANGE_WORD_MAX = 131;

// One item number of a range word as a line number: read as a float, times
// 100, raised by 0.1 before truncation so that 12.5 is line 1250. False when
// the text is no number.
bool item_number_line(const char* text, int16_t* line)
{
    // Read as "%f" of sscanf reads (leading blanks, a sign, an exponent,
    // "inf"), without the formatted-input machinery.
    char* end = nullptr;
    const float v = text_to_float(text, &end);
    if (end == text || std::isnan(v)) return false;
    // A float product can land just below the whole number it stands for, and truncation would
    // then lose a line. The result is limited to the int16_t range before the conversion, which
    // would be undefined for larger values or infinity.
    float x = v * 100.0f + 0.1f;
    *line = static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, std::trunc(x))));
    return true;
}

}  // namespace

bool filter_line_ranges_from_text(const char* text, zseldata* filter)
{
    zcriterion* head = nullptr;
    zcriterion* tail = nullptr;
    const char* p = text ? text : "";
    for (;;) {
        while (*p && is_separator(*p)) ++p;
        if (!*p) break;
        const char* e = p;
        while (*e && !is_separator(*e)) ++e;
        size_t n = static_cast<size_t>(e - p);
        char word[RANGE_WORD_MAX + 1];
        bool ok = n <= RANGE_WORD_MAX;
        int16_t lo = 0, hi = RANGE_OPEN_HIGH;
        if (ok) {
            std::memcpy(word, p, n);
            word[n] = '\0';
            char* dots = std::strstr(word, "..");
            if (!dots) {
                ok = item_number_line(word, &lo);
                hi = lo;
            } else {
                *dots = '\0';
                if (ok && word[0] != '\0') ok = item_number_line(word, &lo);
                if (ok && dots[2] != '\0') ok = item_number_line(dots + 2, &hi);
            }
        }
        if (!ok) {
            criteria_release(&head);
            msgcode_set("UIRERR");
            return false;
        }
        zcriterion* node = new_range(CK_LINES, lo, hi);
        if (tail) tail->next_range = node; else head = node;
        tail = node;
        p = e;
    }
    if (head) {
        // Only a complete list reaches the filter. It goes in front, so it is found ahead of an
        // earlier CK_LINES criterion.
        head->next = filter->criteria;
        filter->criteria = head;
    }
    return true;
}

// Sets every field of out without releasing old lists, so out may be raw storage. A null class
// text selects the default classes; a null type text gives no type criterion.
void filter_from_texts(const char* class_text, const char* type_text, zseldata* out)
{
    out->kinds.fill(0);
    out->kinds[FK_STRAIGHT] = out->kinds[FK_ARC] = out->kinds[FK_BEZIER] = 1;
    out->windows = nullptr;
    out->depth_limit = 0;
    out->graphics_mode = 2;
    zcriterion* classes = range_list_parse(class_text ? class_text : "0..2,100..", CK_CLASS);
    zcriterion* types = range_list_parse(type_text, CK_GENTYPE);
    if (classes) {
        classes->next = types;
        out->criteria = classes;
    } else {
        out->criteria = types;
    }
}

void filter_from_texts_key10(const char* class_text, const char* type_text, zseldata* out)
{
    // The type text is withheld here, because filter_from_texts would file it under CK_GENTYPE
    // instead of CK_TYPE. It is parsed below and linked behind the classes.
    filter_from_texts(class_text, nullptr, out);
    out->graphics_mode = 0;
    zcriterion* types = range_list_parse(type_text, CK_TYPE);
    if (out->criteria) out->criteria->next = types;
    else out->criteria = types;
}

void filter_for_layers(zdoc_tag* doc, zseldata* out)
{
    // The two types given here also create the CK_TYPE criterion, without which filter_add_value
    // in the loop would add nothing.
    filter_from_texts_key10("0..2,1000..", "1,99", out);
    if (!doc) return;
    // The table is built on first use; the loop below needs it.
    if (!doc->ruletypes) ruletype_table_builder(doc);
    for (const zruletype* e = doc->ruletypes; e; e = e->next) {
        bool layer = false;
        switch (e->kind) {
        case RTK_ZIGZAG: case RTK_SRULE: case RTK_SPERF: case RTK_EPERF: case RTK_SCALLOP:
        case RTK_SIDE_BEVEL: case RTK_EDGE_BAND:
            layer = true;
            break;
        case RTK_WAVE:
            layer = e->p5.half[0] > 0;
            break;
        case RTK_USER: case RTK_NOTCH:
            layer = e->gentp == 1;
            break;
        default:
            break;
        }
        if (layer && e->code >= 0) filter_add_value(CK_TYPE, e->code, out);
    }
}

void filter_from_texts_view(const char* class_text, const char* type_text, zseldata* out)
{
    filter_from_texts(class_text, type_text, out);
    // The line ranges of the current view are copied into the result, so it stays valid when the
    // view's own filter changes.
    zview_tag* view = current_view_get();
    if (view) filter_copy_criterion(&view->filter, CK_LINES, out);
}

// ---- Standard filters --------------------------------------------------------------------------

void filter_key10_range(bool flag, zseldata* out)
{
    out->kinds.fill(0);
    out->kinds[FK_STRAIGHT] = out->kinds[FK_ARC] = out->kinds[FK_BEZIER] = 1;
    out->criteria = flag ? new_range(CK_TYPE, 103, 104) : new_range(CK_TYPE, 100, 111);
    out->windows = nullptr;
    out->depth_limit = 0;
    out->graphics_mode = 2;
}

void filter_key11_upto(int n, bool with99, zseldata* out)
{
    out->kinds.fill(0);
    out->kinds[FK_STRAIGHT] = out->kinds[FK_ARC] = out->kinds[FK_BEZIER] = 1;
    // Builds one chain for the types and one for the classes, then links them. With n = 2 and
    // with99 set, the types are 1..2, 99 and 223..224; each assignment to t appends a range and
    // moves on to it.
    zcriterion* types = new_range(CK_GENTYPE, 1, clamp16(n));
    zcriterion* t = types;
    if (with99) t = t->next_range = new_range(CK_GENTYPE, 99, 99);
    if (n == 2) t = t->next_range = new_range(CK_GENTYPE, 223, 224);
    zcriterion* classes = new_range(CK_CLASS, 0, 2);
    classes->next_range = new_range(CK_CLASS, 100, RANGE_OPEN_HIGH);
    types->next = classes;
    out->criteria = types;
    out->windows = nullptr;
    out->depth_limit = 0;
    out->graphics_mode = 2;
}

void filter_for_class_types(bool with_2_to_5, zseldata* out)
{
    char text[RANGE_FORMAT_SIZE];
    // The codes of class 1, and of classes 2 to 5 on request, travel as text, so the usual parser
    // builds the criterion.
    range_list_format(1, with_2_to_5, text);
    filter_from_texts("0..2,1000..", text, out);
}

void filter_limit_overlays(zseldata* filter)
{
    zdoc_tag* doc = current_doc_get();
    if (!filter || !doc || !doc->root)
        return;
    const bool layout = doc->kind == DOC_LAYOUT;
    if (!layout && doc->kind != DOC_DESIGN && doc->kind != 4)
        return;
    // top is the count from which the filter is always rewritten. For a layout with 5 layer
    // classes and ZNOL = 3, top is 104 and n is 8; for a design with ZNOL = 3 they are 100 and 4.
    const int top = layout ? layout_calls.mfg_layer_class_count() + 99 : 100;
    float znol = 0.0f;
    if (!var_get_real(doc, "ZNOL", &znol))
        znol = 0.0f;
    const int n = static_cast<int>(layout ? layout_calls.mfg_layer_class_count() + znol : znol + 1.0f);
    // Below top the filter is rewritten only if one of the first n layers is locked; otherwise it
    // is left exactly as it was.
    if (n < top) {
        bool locked = false;
        for (int i = 0; i < n && i < DOC_LAYER_LOCKS; ++i)
            locked = locked || doc->layer_locks[static_cast<size_t>(i)] != 0;
        if (n < 1 || !locked)
            return;
    }
    std::array<bool, DOC_LAYER_LOCKS> wanted{};
    if (const zcriterion* lines = filter_find_key(filter, CK_LINES)) {
        // Line ranges become entry numbers by dividing by 100: 250..470 marks entries 2, 3 and 4.
        // A range such as 10..20 marks none. The old criterion is removed only after its ranges
        // have been read.
        for (const zcriterion* r = lines; r; r = r->next_range)
            for (int k = std::max(r->v.i.lo / 100, 1); k <= std::min(r->v.i.hi / 100, 100); ++k)
                wanted[static_cast<size_t>(k)] = true;
        filter_remove_key(CK_LINES, filter);
    } else {
        for (int k = 0; k <= top && k < DOC_LAYER_LOCKS; ++k)
            wanted[static_cast<size_t>(k)] = true;
    }
    // An entry is open when it has no layer class or its class is not locked.
    auto open = [doc](const zitemtree* node) {
        const int cls = layout_calls.section_layer_class(doc, node);
        return cls < 0 || cls >= DOC_LAYER_LOCKS || doc->layer_locks[static_cast<size_t>(cls)] == 0;
    };
    zcriterion* head = nullptr;
    zcriterion* tail = nullptr;
    for (int k = 1; k < DOC_LAYER_LOCKS; ++k) {
        if (!wanted[static_cast<size_t>(k)])
            continue;
        const zitemtree* node = section_find_line(doc->root, k * 100);
        // The first wanted entry without a section ends the search; locked entries are merely
        // skipped.
        if (!node)
            break;
        if (!open(node))
            continue;
        zcriterion* c = new_range(CK_LINES, static_cast<int16_t>(k * 100), static_cast<int16_t>(k * 100));
        if (tail)
            tail->next_range = c;
        else
            head = c;
        tail = c;
    }
    if (!head)
        head = tail = new_range(CK_LINES, 0, 0);
    // Only when no other criterion is left does the list also receive 10..20, and this is tested
    // before the new criterion is pushed.
    if (!filter->criteria)
        tail->next_range = new_range(CK_LINES, 10, 20);
    push_criterion(filter, head);
}

void filter_standard_types(zseldata* filter)
{
    zseldata fresh;
    filter_from_texts("0..2,1000..", "1..9,13,15,16,223..224,251..256", &fresh);
    // The line ranges must be copied before the reset, which releases them. The assignment at the
    // end hands the lists of fresh over to the filter, so fresh must not be released as well.
    filter_copy_criterion(filter, CK_LINES, &fresh);
    filter_reset(filter);
    *filter = fresh;
}

void filter_init_sections_std(zseldata* filter)
{
    filter->kinds.fill(1);
    filter->kinds[FK_CONLINE] = 0;
    filter->kinds[FK_MASK] = 0;
    // Leaves out classes 11, 13 and 99. Former lists are overwritten, not released.
    filter->criteria = range_list_parse("0..10,12,14..98,100..", CK_CLASS);
    filter->windows = nullptr;
    filter->depth_limit = 0;
    filter->graphics_mode = 0;
}

void filter_classes_design(zseldata* filter)
{
    push_criterion(filter, range_list_parse("0..2,100..", CK_CLASS));
}

void filter_classes_standard(zseldata* filter)
{
    // Leaves out classes 3, 4, 11 and 99, whereas filter_classes_design also drops 5 to 98.
    push_criterion(filter, range_list_parse("0..2,5..10,12..98,100..", CK_CLASS));
}

void filter_restrict_to_lines(zseldata* filter)
{
    filter->kinds.fill(0);
    filter->kinds[FK_STRAIGHT] = filter->kinds[FK_ARC] = filter->kinds[FK_BEZIER] = 1;
    zcriterion* c = filter_find_key(filter, CK_CLASS);
    // Class 0 and the classes from 1000 are added to an existing class criterion, so the classes
    // it already allows stay allowed. Without one, the new criterion goes to the end of the list.
    zcriterion* add = new_range(CK_CLASS, 0, 0);
    add->next_range = new_range(CK_CLASS, 1000, RANGE_OPEN_HIGH);
    if (c) {
        last_range(c)->next_range = add;
    } else {
        zcriterion** s = &filter->criteria;
        while (*s) s = &(*s)->next;
        *s = add;
    }
    // Type 99 joins only where type 1 is explicitly listed; an unrestricted type key needs no
    // addition.
    if (filter_has_int_range(filter, CK_TYPE, 1)) filter_add_range(CK_TYPE, 99, 99, filter);
    filter->graphics_mode = 2;
}

// Removes all tool-dependent types first, then adds back those of the given tool: 184 for tool 1,
// 180 and 181 for tool 2, all four for tool 3. Starting without a type criterion, the removals
// leave 1..83, 85..182 and 195..RANGE_OPEN_HIGH. They must come first, since they create the
// criterion that the additions need.
void filter_tool_types(zseldata* filter, int tool)
{
    filter_remove_value(CK_TYPE, 0, filter);
    filter_remove_value(CK_TYPE, 84, filter);
    for (int16_t t = 183; t <= 194; ++t) filter_remove_value(CK_TYPE, t, filter);
    if (tool != 2) filter_add_value(CK_TYPE, 184, filter);
    if (tool == 3) filter_add_value(CK_TYPE, 185, filter);
    if (tool != 1) {
        filter_add_value(CK_TYPE, 180, filter);
        filter_add_value(CK_TYPE, 181, filter);
    }
}

void filter_drop_tool_types(zseldata* filter)
{
    for (int16_t t : {184, 185, 177, 178, 179}) filter_remove_value(CK_TYPE, t, filter);
}

void criteria_transform(const zcriterion* list, zcriterion** out, const ztransform_tag& placement,
                        float scale)
{
    *out = criteria_copy(list);
    for (zcriterion* c = *out; c; c = c->next) {
        for (zcriterion* r = c; r; r = r->next_range) {
            switch (r->key) {
            case CK_SIZE:
            case CK_LENGTH:
            case CK_RADIUS:
            case CK_WIDTH:
                // The absolute value keeps lengths positive when the scale is negative, so the
                // lower bound stays below the upper one.
                r->v.r.lo = std::fabs(r->v.r.lo * scale);
                r->v.r.hi = std::fabs(r->v.r.hi * scale);
                break;
            case CK_ORIENT: {
                // The direction at the lower bound is mapped by the linear
                // part only, so that the range follows the rotation.
                double ux = std::cos(double(r->v.r.lo)), uy = std::sin(double(r->v.r.lo));
                // For a quarter turn with a = 0 and c = 1, the direction (1, 0) of angle 0 becomes
                // (0, 1).
                double mx = placement.a * ux + placement.b * uy;
                double my = placement.c * ux + placement.d * uy;
                float len = 0, h = 0;
                vec_polar(mx, my, &len, &h);
                // The width is taken before the lower bound is overwritten, and the upper bound is
                // then set at the same distance from the new one.
                float width = r->v.r.hi - r->v.r.lo;
                r->v.r.lo = h;
                r->v.r.hi = h + width;
                break;
            }
            default:
                break;
            }
        }
    }
}

// Gives out fresh copies of the criteria, mapped by the placement. The former lists of out are not
// released.
void filter_transform(zseldata filter, const ztransform_tag& placement, zseldata* out)
{
    out->kinds = filter.kinds;
    out->depth_limit = filter.depth_limit;
    out->graphics_mode = filter.graphics_mode;
    criteria_transform(filter.criteria, &out->criteria, placement, xform_scale(&placement));
    // Windows are carried over only under an identity placement; otherwise the result has none.
    out->windows = xform_is_identity(&placement) ? criteria_copy(filter.windows) : nullptr;
}

// ---- Line lists of a scan ---------------------------------------------------------------------

void scan_lines_from_filter(zscandata* scan, int wanted, const zseldata* filter)
{
    // The list is emptied even when no lines are wanted. Without a line criterion it stays empty,
    // and filling stops at the first range that scan_lines_append refuses.
    scan->line_count = 0;
    if (wanted != 1) return;
    for (const zcriterion* c = filter_find_key(filter, CK_LINES); c; c = c->next_range)
        if (!scan_lines_append(scan, c->v.i.lo, c->v.i.hi)) return;
}

namespace {

// The key-8 criterion reused (its other ranges released) or created at the
// head of the list, holding 10..20.
zcriterion* lines_criterion_restart(zseldata* filter)
{
    zcriterion* c = filter_find_key(filter, CK_LINES);
    if (c) {
        criteria_release(&c->next_range);
        c->v.i.lo = 10;
        c->v.i.hi = 20;
    } else {
        c = new_range(CK_LINES, 10, 20);
        push_criterion(filter, c);
    }
    return c;
}

// The line at which a section found from a path sits in its parent; 0 when
// the path does not resolve (the code is cleared).
int16_t path_line(zdoc_tag* doc, const char* path)
{
    zitemref out;
    section_path_find(path, static_cast<int>(std::strlen(path)), &doc->pos, &out);
    if (!msgcode_ok()) {
        // A path that cannot be found is an expected case here, so its message code is cleared and
        // must not reach the caller.
        msgcode_clear();
        return 0;
    }
    if (!out.section) return 0;
    return out.section->first;
}

}  // namespace

void filter_lines_from_paths(zdoc_tag* doc, int count, const char* const* paths, zseldata* filter)
{
    zcriterion* c = lines_criterion_restart(filter);
    for (int i = 0; i < count; ++i) {
        if (!paths[i] || !paths[i][0]) continue;
        int16_t line = path_line(doc, paths[i]);
        if (line == 0) continue;
        last_range(c)->next_range = new_range(CK_LINES, line, line);
    }
    msgcode_clear();
}

// Looks only among the children of the root. Returns 0 both when the section is missing and when
// the scan's list takes no more, so callers cannot tell the two apart.
int scan_lines_add_section(zdoc_tag* doc, const char* name, zscandata* scan)
{
    if (!doc || !doc->root) return 0;
    zitemtree* s = section_find_child(doc, doc->root, name);
    if (!s) return 0;
    return scan_lines_append(scan, s->first, s->first) ? 1 : 0;
}

void filter_standard_sections(zdoc_tag* doc, int mode, zscandata* scan)
{
    // Lines are added to what the scan already lists; the count is not reset here, unlike in
    // doc_std_sections_add. Missing names are skipped.
    if (mode == -2) scan_lines_add_section(doc, "L1", scan);
    for (const char* n : {"DIE", "STRIP", "VARNISH", "USER1", "USER2", "USER3"})
        scan_lines_add_section(doc, n, scan);
    char name[16];
    // Numbered sections are expected without gaps: L1O1, L1O2 and so on, until the first one that
    // cannot be added.
    for (int i = 1; i < 1000; ++i) {
        std::snprintf(name, sizeof name, "L1O%d", i);
        if (!scan_lines_add_section(doc, name, scan)) break;
    }
}

void doc_std_sections_add(zdoc_tag* doc, zscandata* scan)
{
    scan->line_count = 0;
    for (const char* n : {"L1", "DIE", "STRIP"}) {
        int16_t line = path_line(doc, n);
        if (line != 0) scan_lines_append(scan, line, line);
    }
}

void scan_lines_rulepath(zdoc_tag* doc, zscandata* scan)
{
    scan->line_count = 0;
    zitemtree* rp = (doc && doc->root) ? section_find_child(doc, doc->root, "RULEPATH") : nullptr;
    // A RULEPATH section with content replaces the standard sections; a missing or empty one falls
    // back to them.
    if (rp && !itemtree_is_empty(rp)) {
        scan_lines_append(scan, rp->first, rp->first);
        return;
    }
    doc_std_sections_add(doc, scan);
}
