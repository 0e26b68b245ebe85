// Fold kinds and fold-angle variables: the readers of the "FOLDA." entries
// and kind lists of a flat design. Missing variables read as absent and
// leave no message code behind.

#include "kernel/fold3d/fold_kinds.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/draw/reflist.h"
#include "kernel/draw/refset.h"
#include "kernel/fold3d/glue_labels.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/refset_records.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"

namespace {

// Finds the fold entry, fold kind and preset angle of a line by way of its reference text. That
// text is compared as a string with the design entries and the kind lists, and is split back into
// section and line number to be tested against a kind's reference set. Each lookup reads the
// document's variables directly or, when given a cache, the copy that fold_variables_read made;
// the copy does not follow later changes, so it must be read again after them.
// fold_line_kind_angle joins the lookups and falls back on the rule type when no variable names
// the line.
constexpr int VAR_TEXT_SIZE = 4097;
constexpr int ENTRY_COUNT_MAX = 30000;   // more entries than a design can name lines

// Indexed by kind number. Slot 0 only fills the gap, as kind_word sends numbers outside 1 to 5 to
// slot 6.
const char* const kind_words[] = {"TEARV", "KNOCK", "BREAK", "TEAR", "TEARF", "NORMC", "TEARV"};

const char* kind_word(int kind)
{
    return kind >= 1 && kind <= 5 ? kind_words[kind] : kind_words[6];
}

// Must fold numbers the same way as kind_word, so that the cache slot and the variable name mean
// the same kind: 9 gives slot 6 and "TEARV".
int kind_slot(int kind)
{
    return kind >= 1 && kind <= 5 ? kind : 6;
}

bool real_get(zdoc_tag* doc, const char* name, float* v)
{
    if (var_get_real(doc, name, v))
        return true;
    // An absent variable is a normal answer here, so its message code must not linger for a later
    // check to find.
    msgcode_clear();
    return false;
}

// The buffer must have room for VAR_TEXT_SIZE bytes. It is empty after a failed read, which lets
// callers ignore the result and store an empty text.
bool text_get(zdoc_tag* doc, const char* name, char* buf)
{
    buf[0] = 0;
    if (var_get_string(doc, name, buf))
        return true;
    msgcode_clear();
    buf[0] = 0;
    return false;
}

void entry_prefix(int design, char* out, size_t cap)
{
    // Design 1 has no number in its names: its count is "FOLDA.NFOLDS", that of design 2
    // "FOLDA.D2.NFOLDS".
    if (design <= 1)
        std::snprintf(out, cap, "FOLDA.");
    else
        std::snprintf(out, cap, "FOLDA.D%d.", design);
}

// The entry count of a design; false when its "NFOLDS" is missing.
bool entry_count(zdoc_tag* doc, const char* prefix, int* count)
{
    char name[48];
    std::snprintf(name, sizeof name, "%sNFOLDS", prefix);
    // The count is stored as a real; the added 0.1 makes 2.9999 read as 3 rather than 2. Clamping
    // comes before the conversion to int, so a huge or negative value cannot overflow it.
    float n = 0;
    if (!real_get(doc, name, &n))
        return false;
    *count = static_cast<int>(std::fmin(std::fmax(n + 0.1f, 0.0f), static_cast<float>(ENTRY_COUNT_MAX)));
    return true;
}

// An entry text cut at its last "#" unless that is its first character.
void entry_cut(char* text)
{
    // Only the last mark counts: "(A,1.05)#3" becomes "(A,1.05)", and "a#b#c" becomes "a#b".
    char* hash = std::strrchr(text, '#');
    if (hash && hash != text)
        *hash = 0;
}

// The line a reference text names: its path (at most 255 characters) and
// ⌊number x 100 + 0.1⌋ (number part at most 11 characters). False when the
// text is malformed or a part too long.
bool ref_split(const char* ref, std::string* path, int16_t* line)
{
    if (!ref || ref[0] != '(')
        return false;
    // Splitting at the last comma lets the path itself contain commas. An empty path is allowed
    // and names the root section.
    const char* comma = std::strrchr(ref, ',');
    if (!comma)
        return false;
    const size_t plen = static_cast<size_t>(comma - (ref + 1));
    if (plen > static_cast<size_t>(FOLDREF_PATH_MAX))
        return false;
    const char* num = comma + 1;
    const char* close = std::strchr(num, ')');
    // A missing closing bracket is accepted; the number then runs to the end of the text.
    const size_t nlen = close ? static_cast<size_t>(close - num) : std::strlen(num);
    if (nlen == 0 || nlen > static_cast<size_t>(FOLDREF_NUMBER_MAX))
        return false;
    char buf[FOLDREF_NUMBER_MAX + 1];
    std::memcpy(buf, num, nlen);
    buf[nlen] = 0;
    float v = 0;
    if (std::sscanf(buf, "%f", &v) != 1 || !std::isfinite(v))
        return false;
    const double l = std::floor(static_cast<double>(v) * 100.0 + 0.1);
    if (l < -32768.0 || l > 32767.0)
        return false;
    // The outputs are written only after every check has passed, so a refused text leaves them as
    // they were.
    path->assign(ref + 1, plen);
    *line = static_cast<int16_t>(l);
    return true;
}

// The section and line a reference names; null section when none.
zitemtree* ref_section(zdoc_tag* doc, const char* ref, int16_t* line)
{
    std::string path;
    if (!doc || !doc->root || !ref_split(ref, &path, line))
        return nullptr;
    if (path.empty())
        return doc->root;
    zitemtree* s = section_find_child(doc, doc->root, path.c_str());
    msgcode_clear();
    return s;
}

bool set_holds(const zrefset* set, const zitemtree* section, int16_t line)
{
    for (const zrefset* n = set; n; n = n->next) {
        if (n->ref.section != section)
            continue;
        for (const zlinerange* r = n->ranges; r; r = r->next)
            if (line >= r->first && line <= r->last)
                return true;
    }
    return false;
}

// Parses a kind's "FOLDA.<kind>.S1$"; false when it is missing or empty.
bool kind_set_read(zdoc_tag* doc, int kind, zrefset** set)
{
    *set = nullptr;
    char name[32];
    std::snprintf(name, sizeof name, "FOLDA.%s.S1$", kind_word(kind));
    char text[VAR_TEXT_SIZE];
    if (!text_get(doc, name, text) || !text[0])
        return false;
    reference_list_parse(doc, text, set, false);
    msgcode_clear();
    // True means that the variable had text, not that the parsed set is non-null; a caller needing
    // a set must test it too.
    return true;
}

}  // namespace

void fold_variables_read(zdoc_tag* doc, zfoldvarcache* cache)
{
    // Clearing first lets one cache be filled again without losing hold of the sets it owns.
    fold_variables_free(cache);
    char prefix[32];
    char name[64];
    char text[VAR_TEXT_SIZE];
    for (int n = 1;; n++) {
        entry_prefix(n, prefix, sizeof prefix);
        int count = 0;
        // The first design without a count ends the search. One with a count of 0 still takes a
        // place, which keeps design n at index n - 1.
        if (!entry_count(doc, prefix, &count))
            break;
        cache->entries.emplace_back();
        for (int k = 1; k <= count; k++) {
            std::snprintf(name, sizeof name, "%sI%d$", prefix, k);
            // A missing entry is stored as an empty text instead of being skipped, because the
            // position k also picks the angle variable "A<k>".
            text_get(doc, name, text);
            entry_cut(text);
            cache->entries.back().push_back(text);
        }
    }
    for (int kind = 1; kind <= 6; kind++) {
        std::snprintf(name, sizeof name, "FOLDA.N%s", kind_word(kind));
        float n = 0;
        const int count = real_get(doc, name, &n)
                              ? static_cast<int>(std::fmin(std::fmax(n, 0.0f), static_cast<float>(ENTRY_COUNT_MAX)))
                              : 0;
        for (int k = 1; k <= count; k++) {
            std::snprintf(name, sizeof name, "FOLDA.%s.I%d$", kind_word(kind), k);
            text_get(doc, name, text);
            // Kind list texts are kept whole; only design entries are cut at "#".
            cache->kinds[static_cast<size_t>(kind)].push_back(text);
        }
        cache->has_set[static_cast<size_t>(kind)] = kind_set_read(doc, kind, &cache->sets[static_cast<size_t>(kind)]);
    }
}

void fold_variables_free(zfoldvarcache* cache)
{
    if (!cache)
        return;
    cache->entries.clear();
    for (size_t k = 0; k < cache->kinds.size(); k++) {
        cache->kinds[k].clear();
        itemref_set_free(&cache->sets[k]);
        cache->has_set[k] = false;
    }
}

void fold_kind_name(int kind, char* out)
{
    std::strcpy(out, kind_word(kind));
}

int fold_line_ref_find(zdoc_tag* doc, const zitemtree* section, const zitem* item, char* out_ref, int* out_design,
                       int* out_cleared, const zfoldvarcache* cache)
{
    *out_cleared = 0;
    *out_design = 0;
    // Emptied before the first return, so that a caller can tell from the text whether a reference
    // was made.
    out_ref[0] = 0;
    if (!doc || !doc->root || !item)
        return 0;
    if (!fold_label_format(doc->root, section, item->line, out_ref, FOLDREF_TEXT_SIZE))
        return 0;
    if (cache) {
        for (size_t n = 0; n < cache->entries.size(); n++)
            for (size_t k = 0; k < cache->entries[n].size(); k++)
                if (cache->entries[n][k] == out_ref) {
                    *out_design = static_cast<int>(n) + 1;
                    return static_cast<int>(k) + 1;
                }
        return 0;
    }
    char prefix[32];
    char name[64];
    char text[VAR_TEXT_SIZE];
    for (int n = 1;; n++) {
        entry_prefix(n, prefix, sizeof prefix);
        int count = 0;
        if (!entry_count(doc, prefix, &count))
            break;
        for (int k = 1; k <= count; k++) {
            std::snprintf(name, sizeof name, "%sI%d$", prefix, k);
            // A gap among the entries is stepped over, unlike a missing count, which ends the
            // search over designs.
            if (!text_get(doc, name, text))
                continue;
            entry_cut(text);
            if (std::strcmp(text, out_ref) == 0) {
                *out_design = n;
                return k;
            }
        }
    }
    return 0;
}

int fold_kind_set_has(zdoc_tag* doc, int kind, int ignored, const char* ref, int mode, const zfoldvarcache* cache)
{
    (void)ignored;
    (void)mode;
    int16_t line = 0;
    zitemtree* section = ref_section(doc, ref, &line);
    // The line must exist in its section; falling inside a range of the set is not enough.
    if (!section || !section_find_line(section, line))
        return 0;
    if (cache) {
        const size_t k = static_cast<size_t>(kind_slot(kind));
        return cache->has_set[k] && set_holds(cache->sets[k], section, line) ? 1 : 0;
    }
    zrefset* set = nullptr;
    if (!kind_set_read(doc, kind, &set))
        return 0;
    const int found = set_holds(set, section, line) ? 1 : 0;
    // This set was parsed for this call alone, so it is freed here; a cached set stays with its
    // cache.
    itemref_set_free(&set);
    return found;
}

int fold_kind_lookup(zdoc_tag* doc, int kind, int ignored, const char* ref, int* out_count, int* out_kind,
                     const zfoldvarcache* cache)
{
    *out_kind = 0;
    *out_count = 0;
    if (cache) {
        const std::vector<std::string>& list = cache->kinds[static_cast<size_t>(kind_slot(kind))];
        *out_count = static_cast<int>(list.size());
        for (size_t k = 0; k < list.size(); k++)
            if (list[k] == ref) {
                *out_kind = kind;
                return static_cast<int>(k) + 1;
            }
    } else {
        char name[64];
        std::snprintf(name, sizeof name, "FOLDA.N%s", kind_word(kind));
        float n = 0;
        if (real_get(doc, name, &n))
            *out_count = static_cast<int>(std::fmin(std::fmax(n, 0.0f), static_cast<float>(ENTRY_COUNT_MAX)));
        char text[VAR_TEXT_SIZE];
        for (int k = 1; k <= *out_count; k++) {
            std::snprintf(name, sizeof name, "FOLDA.%s.I%d$", kind_word(kind), k);
            if (text_get(doc, name, text) && std::strcmp(text, ref) == 0) {
                *out_kind = kind;
                return k;
            }
        }
    }
    // The reference set is asked only when the kind's list has no match, so a listed line reports
    // its list position.
    if (fold_kind_set_has(doc, kind, ignored, ref, 0, cache)) {
        *out_kind = kind;
        return FOLDKIND_SET_MEMBER;
    }
    return 0;
}

void fold_line_kind_angle(zdoc_tag* doc, const zitemtree* section, const zitem* item, int* out_kind,
                          int* out_has_angle, float* out_angle, const zfoldvarcache* cache)
{
    *out_kind = 0;
    *out_has_angle = 0;
    *out_angle = 0;
    if (!doc || !item)
        return;
    const int16_t plain = ruletype_plain_code(doc, item);
    msgcode_clear();
    const float sign = plain == 8 || plain == 9 ? -1.0f : 1.0f;
    char ref[FOLDREF_TEXT_SIZE];
    int design = 0;
    int cleared = 0;
    const int entry = fold_line_ref_find(doc, section, item, ref, &design, &cleared, cache);
    int kind = 0;
    // Kinds are tried in number order and the first match wins, so a line named for both knock and
    // break is a knock.
    if (ref[0])
        for (int k = 1; k <= 6 && !kind; k++) {
            int count = 0;
            fold_kind_lookup(doc, k, 0, ref, &count, &kind, cache);
        }
    // No variable names the line, so its rule type decides. Type 1 breaks, as does a rule type of
    // a kind not named below; a type with no record counts as an ordinary fold.
    if (!kind) {
        if (item->type == 1) {
            kind = FOLDKIND_BREAK;
        } else {
            const zruletype* rt = rule_type_find(doc, item->type);
            msgcode_clear();
            kind = FOLDKIND_NORMC;
            if (rt && !(rt->kind == RTK_PLAIN || rt->kind == RTK_COMPOSITE || rt->kind == RTK_NOTCH ||
                        rt->kind == RTK_RECOMP))
                kind = FOLDKIND_BREAK;
        }
    }
    // Turns variable kinds into fold model kinds: 5 becomes 0 and 6 becomes 5. The two steps
    // exclude each other; done one after the other in reverse order, 6 would end as 0.
    if (kind == FOLDKIND_NORMC)
        kind = 0;
    else if (kind == FOLDKIND_TEARV)
        kind = 5;
    *out_kind = kind;
    // The kind has been converted by now, so 0 stands for an ordinary fold. Other kinds but the
    // tear fold report no angle even when their entry has one.
    if (entry < 1 || (kind != 0 && kind != FOLDKIND_TEARF))
        return;
    char prefix[32];
    char name[64];
    entry_prefix(design, prefix, sizeof prefix);
    // The angle shares the entry's number: entry 3 of design 2 reads "FOLDA.D2.A3", and a value of
    // 90 comes out as -90 for plain types 8 and 9.
    std::snprintf(name, sizeof name, "%sA%d", prefix, entry);
    float a = 0;
    if (real_get(doc, name, &a)) {
        *out_has_angle = 1;
        *out_angle = sign * a;
    }
}

int fold_kind_count(zdoc_tag* doc, int kind, zrefholder* out_set)
{
    int count = 0;
    zrefset* set = nullptr;
    if (kind_set_read(doc, kind, &set) && set) {
        zrefholder holder{2, set};
        zitem* items = itemref_set_items(&holder, false, false);
        msgcode_clear();
        for (zitem* it = items; it; it = it->link)
            if (it->kind == TLINE || it->kind == TBEZIER)
                count++;
        itemlist_free(&items);
    }
    // The set passes to the caller when out_set is given, also when it is null; otherwise it is
    // freed here.
    if (out_set) {
        out_set->kind = 2;
        out_set->set = set;
    } else {
        itemref_set_free(&set);
    }
    char name[64];
    char text[VAR_TEXT_SIZE];
    // Listed lines are counted up to the first missing text, without reading the stored count. A
    // line both in the set and in the list counts twice.
    for (int k = 1; k <= ENTRY_COUNT_MAX; k++) {
        std::snprintf(name, sizeof name, "FOLDA.%s.I%d$", kind_word(kind), k);
        if (!text_get(doc, name, text))
            break;
        count++;
    }
    return count;
}
