// Readers of the fold variables of a flat design. Names, labels and list
// tokens longer than the readers' buffers match nothing rather than being
// cut; a missing variable means its default.

#include "kernel/fold/fold_vars.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_attrs.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"

namespace {

// Room for 4096 characters and the terminator; var_get_string is given no size, so the buffer has
// to cover the longest text it can return.
constexpr int TEXT_BUF = 4097;

// On failure the value is left untouched, so callers preset it to the default they want. The
// message of the failed read is cleared, because a missing variable is an ordinary case here.
bool get_real(zdoc_tag* doc, const std::string& name, float* value)
{
    float v = 0;
    if (!var_get_real(doc, name.c_str(), &v)) {
        msgcode_clear();
        return false;
    }
    *value = v;
    return true;
}

bool get_text(zdoc_tag* doc, const std::string& name, std::string* value)
{
    char buf[TEXT_BUF] = {};
    if (!var_get_string(doc, name.c_str(), buf)) {
        msgcode_clear();
        return false;
    }
    *value = buf;
    return true;
}

int32_t trunc_int(float v)
{
    // Written as a negated comparison so that NaN also gives 0, and so that the cast below only
    // sees values that fit 32 bits.
    if (!(std::fabs(v) < 2.0e9f))
        return 0;
    return static_cast<int32_t>(std::trunc(v));
}

// The text cut at its last "#" when that is not its first character.
bool cut_at_hash(const std::string& text, std::string* base)
{
    // Searching from the end keeps earlier marks in the base: "A#B#2" gives "A#B", while "#2" has
    // no base.
    size_t p = text.rfind('#');
    if (p == std::string::npos || p == 0)
        return false;
    *base = text.substr(0, p);
    return true;
}

// An entry exists only if its A variable can be read; O, F and S fall back to 0. The output is
// written only on success.
bool entry_read(zdoc_tag* doc, const std::string& prefix, int i, zfoldentry* out)
{
    const std::string n = std::to_string(i);
    float a = 0;
    if (!get_real(doc, prefix + "A" + n, &a))
        return false;
    float o = 0, f = 0, s = 0;
    get_real(doc, prefix + "O" + n, &o);
    get_real(doc, prefix + "F" + n, &f);
    get_real(doc, prefix + "S" + n, &s);
    out->angle = a;
    out->f = f;
    out->s = s;
    out->order = static_cast<int16_t>(trunc_int(o));
    return true;
}

// Gives an empty string for a null item, an item of another kind, and a text that is empty or
// longer than FOLD_NAME_MAX.
std::string item_text(const zitem* t)
{
    if (!t || t->kind != TPLOTTEXT)
        return std::string();
    const zplottext* pt = item_as_text(const_cast<zitem*>(t));
    int n = textblk_length(pt->text);
    if (n <= 0 || n > FOLD_NAME_MAX)
        return std::string();
    char buf[FOLD_NAME_MAX + 1] = {};
    int16_t got = 0;
    textblk_get_max(pt->text, buf, FOLD_NAME_MAX, &got);
    if (got < 0)
        got = 0;
    return std::string(buf, static_cast<size_t>(got));
}

}  // namespace

// Design 1 has no number in its prefix: 1 gives "FOLDA." and 2 gives "FOLDA.D2.".
void foldangle_prefix(int design_no, char* out)
{
    if (design_no <= 1)
        std::snprintf(out, FOLD_PREFIX_LEN, "FOLDA.");
    else
        std::snprintf(out, FOLD_PREFIX_LEN, "FOLDA.D%d.", design_no);
}

int32_t foldangle_nfolds(zdoc_tag* doc, int design_no)
{
    char prefix[FOLD_PREFIX_LEN];
    foldangle_prefix(design_no, prefix);
    float v = 0;
    if (!doc || !get_real(doc, std::string(prefix) + "NFOLDS", &v))
        return 0;
    // The added 0.1 keeps a count stored just under a whole number from losing one: 2.9999 gives
    // 3, not 2.
    return trunc_int(v + 0.1f);
}

// Scans entries 1 to count. An exact name with a readable entry wins at once; otherwise a name
// that matches once cut at its last "#" is used, provided its order is positive. The output is
// untouched when false is returned.
bool foldangle_vars_find(zdoc_tag* doc, int design_no, int count, const char* name, int16_t name_length,
                         zfoldentry* out)
{
    if (!doc || !name || name_length < 0 || name_length > FOLD_NAME_MAX)
        return false;
    const std::string want(name, static_cast<size_t>(name_length));
    char pbuf[FOLD_PREFIX_LEN];
    foldangle_prefix(design_no, pbuf);
    const std::string prefix = pbuf;
    zfoldentry fallback{};
    bool have_fallback = false;
    for (int i = 1; i <= count; i++) {
        std::string text;
        if (!get_text(doc, prefix + "I" + std::to_string(i) + "$", &text))
            continue;
        zfoldentry e{};
        if (text == want) {
            if (entry_read(doc, prefix, i, &e)) {
                *out = e;
                return true;
            }
            // An exact name without a readable angle does not end the search; a later entry may
            // still match.
            continue;
        }
        std::string base;
        if (cut_at_hash(text, &base) && base == want && entry_read(doc, prefix, i, &e)) {
            // Later matches overwrite earlier ones, so for "M1" the entries "M1#1" and "M1#2"
            // leave the second as fallback. The order is tested after the loop, on that one only.
            fallback = e;
            have_fallback = true;
        }
    }
    if (have_fallback && fallback.order > 0) {
        *out = fallback;
        return true;
    }
    return false;
}

// Builds one text item per readable label, design by design, and hands the new list to the caller.
// The first design without NFOLDS ends the walk, so designs must be numbered without gaps; a count
// of 0 does not end it.
zitem* fold_labels_collect(zdoc_tag* doc)
{
    zitem* list = nullptr;
    if (!doc)
        return list;
    for (int d = 1;; d++) {
        char pbuf[FOLD_PREFIX_LEN];
        foldangle_prefix(d, pbuf);
        const std::string prefix = pbuf;
        float nf = 0;
        if (!get_real(doc, prefix + "NFOLDS", &nf))
            break;
        const int32_t count = trunc_int(nf);
        for (int i = 1; i <= count; i++) {
            std::string text;
            if (!get_text(doc, prefix + "I" + std::to_string(i) + "$", &text))
                continue;
            zitem* t = nullptr;
            item_new(&t, TPLOTTEXT);
            textblk_set(&item_as_text(t)->text, text.data(), static_cast<int>(text.size()));
            // The entry number is the label's line number; its design
            // number rides in the text's word before the text chain.
            t->line = static_cast<int16_t>(i);
            item_as_text(t)->spare = static_cast<int16_t>(d);
            itemlist_append(&list, t);
        }
        // The design number is stored in 16 bits, so the walk stops before it could overflow.
        if (d >= 30000)
            break;
    }
    return list;
}

zitem* fold_label_find(const char* label, zitem* list)
{
    if (!label || std::strlen(label) > static_cast<size_t>(FOLD_NAME_MAX))
        return nullptr;
    for (zitem* t = list; t; t = t->link)
        if (t->kind == TPLOTTEXT && item_text(t) == label)
            return t;
    return nullptr;
}

// Matches only labels that carry a "#" suffix, so "M1" finds "M1#2" but not a plain "M1", which is
// left to fold_label_find. The first match in list order is returned.
zitem* fold_label_find_base(const char* label, zitem* list)
{
    if (!label || std::strlen(label) > static_cast<size_t>(FOLD_NAME_MAX))
        return nullptr;
    for (zitem* t = list; t; t = t->link) {
        std::string base;
        if (t->kind == TPLOTTEXT && cut_at_hash(item_text(t), &base) && base == label)
            return t;
    }
    return nullptr;
}

// Resolves a label of the form "text(section,number)" to the item on that line of the section. An
// empty section name means the root.
zitem* fold_label_parse(zdoc_tag* doc, const char* label)
{
    if (!doc || !doc->root || !label)
        return nullptr;
    const char* open = std::strchr(label, '(');
    if (!open)
        return nullptr;
    const char* comma = std::strchr(open + 1, ',');
    if (!comma)
        return nullptr;
    const size_t path_len = static_cast<size_t>(comma - (open + 1));
    std::string value(comma + 1);
    const size_t close = value.find(')');
    // A missing closing bracket is accepted; the value then runs to the end of the label.
    if (close != std::string::npos)
        value.resize(close);
    if (path_len > static_cast<size_t>(FOLD_LABEL_PART_MAX) || value.size() > static_cast<size_t>(FOLD_LABEL_PART_MAX))
        return nullptr;
    const std::string path(open + 1, path_len);
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    // Rejects a value that does not start with a number; the negated comparison also turns away
    // NaN.
    if (end == value.c_str() || !(std::fabs(v) < 400.0))
        return nullptr;
    const int16_t line = static_cast<int16_t>(static_cast<int32_t>(v * 100.0 + 0.1));
    zitemtree* section = doc->root;
    if (!path.empty()) {
        section = section_find_child(doc, doc->root, path.c_str());
        msgcode_clear();
    }
    if (!section)
        return nullptr;
    zitemtree* entry = section_find_line(section, line);
    return entry ? entry->item : nullptr;
}

// Optional source of the overlay filter, consulted by fold_overlay_filter only when STATE.OVSON$
// is missing or empty.
void (*printitem_overlay_filter_hook)(zdoc_tag* doc, int rule_type, zseldata* filter) = nullptr;

namespace {

int32_t round_int(float v)
{
    return trunc_int(v + 0.5f);
}

constexpr int MATE_NAME_MAX = 9;

}  // namespace

// Falls back to item 1 when either variable is missing, the item count is below 1 or the current
// number is below 1.
int32_t printitem_current(zdoc_tag* doc)
{
    float n = 0, cur = 0;
    if (!doc || !get_real(doc, "TYPES.NITEMS", &n) || !get_real(doc, "TYPES.CITEM", &cur))
        return 1;
    const int32_t id = round_int(cur);
    return round_int(n) >= 1 && id >= 1 ? id : 1;
}

// Widens an existing line criterion with the first line of each mate's section. Without such a
// criterion the filter is left alone.
void filter_add_mates(zdoc_tag* doc, zseldata* filter)
{
    if (!doc || !doc->root || !filter)
        return;
    zcriterion* lines = filter_find_key(filter, CK_LINES);
    if (!lines)
        return;
    for (int d = 1;; d++) {
        char prefix[FOLD_PREFIX_LEN];
        foldangle_prefix(d, prefix);
        float nfolds = 0;
        if (!get_real(doc, std::string(prefix) + "NFOLDS", &nfolds))
            break;
        float nmate = 0;
        get_real(doc, std::string(prefix) + "NMATE", &nmate);
        const int32_t count = trunc_int(nmate);
        for (int32_t m = 1; m <= count && m <= 30000; m++) {
            std::string text;
            if (!get_text(doc, std::string(prefix) + "MI" + std::to_string(m) + "$", &text) || text.size() < 2)
                continue;
            // The name runs from the second character to the first colon or comma: "*Lid:2" stops
            // at index 4 and gives "Lid".
            const size_t stop = text.find_first_of(":,", 1);
            if (stop == std::string::npos || stop - 1 > MATE_NAME_MAX)
                continue;
            const std::string name = text.substr(1, stop - 1);
            zitemtree* sec = section_find_child(doc, doc->root, name.c_str());
            msgcode_clear();
            if (!sec)
                continue;
            const int16_t line = sec->first;
            bool held = false;
            zcriterion* last = lines;
            // The whole chain is walked even after a hit, so last ends on its tail. Ranges
            // appended for earlier mates are seen too, which keeps a repeated mate from being
            // added twice.
            for (zcriterion* c = lines; c; c = c->next_range) {
                held = held || criterion_range_holds(line, c);
                last = c;
            }
            if (held)
                continue;
            last->next_range = criterion_range_new(CK_LINES, line, line);
        }
    }
}

// An explicit line list in STATE.OVSON$ takes precedence over the hook; with neither, the filter
// stays as the reset left it.
void fold_overlay_filter(zdoc_tag* doc, int print_item, zseldata* filter)
{
    if (!filter)
        return;
    filter_reset(filter);
    std::string text;
    if (get_text(doc, "STATE.OVSON$", &text) && !text.empty())
        filter->criteria = range_list_parse(text.c_str(), CK_LINES);
    else if (printitem_overlay_filter_hook)
        printitem_overlay_filter_hook(doc, print_item, filter);
    msgcode_clear();
}

void filter_add_print_item(zdoc_tag* doc, zseldata* filter)
{
    if (!doc || !filter)
        return;
    zseldata overlay;
    filter_init(&overlay);
    fold_overlay_filter(doc, printitem_current(doc), &overlay);
    filter_add_mates(doc, &overlay);
    if (!overlay.criteria)
        return;
    // The overlay's criteria go in front: A, B before an existing C gives A, B, C. The chain then
    // belongs to the caller's filter, so the local overlay must not release it.
    zcriterion* tail = overlay.criteria;
    while (tail->next)
        tail = tail->next;
    tail->next = filter->criteria;
    filter->criteria = overlay.criteria;
}

// Starts from the class criterion, short list when flag is nonzero, and puts the current print
// item's criteria ahead of it.
void foldsetup_section_filter(zdoc_tag* doc, int print_item, int flag, zseldata* filter)
{
    (void)print_item;
    filter_init(filter);
    filter->criteria = range_list_parse(flag ? FOLDSETUP_CLASSES_SHORT : FOLDSETUP_CLASSES, CK_CLASS);
    filter_add_print_item(doc, filter);
}
