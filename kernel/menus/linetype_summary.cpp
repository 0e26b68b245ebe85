// Line-type summary: one scan of the document's rules sorts every line and
// bezier into a standard entry (a rule-type code, in mode 2 with its
// pointage) or a named entry (a user rule type); lengths and costs are summed
// by scanning again for the entry asked. The summary is held until a caller
// asks for another document or mode; its tables grow as the document needs.

#include "kernel/menus/linetype_summary.h"

#include <algorithm>
#include <cstdio>

#include "kernel/geom/item_measure.h"
#include "kernel/lang/labels.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

// Standard entries come first and named entries after them, and callers address both by one index
// starting at 1. One rule walk feeds two consumers: the builder, which records the distinct
// entries, and the measuring function, which walks again and adds the lengths that match one
// entry. Both see the same classification, so an entry and its total agree on what a line counts
// as. The built table stays in one static pointer that the entry, text and measure functions
// share, so asking with alternating modes rebuilds it each time.
constexpr const char* RULE_CODES =
    "1..9,12..13,15..19,90..96,100..174,207,211,216..218,223..226,251..256,260,261";
constexpr int EDGE_BAND_CODE = 261;
constexpr int USER_FIRST = 41;
constexpr int USER_LAST = 79;
constexpr int NO_SUMMARY_CODE = 207;
constexpr int POINTAGE_ONE_AND_HALF = 255;

zlinetypecache* held = nullptr;

// A line or bezier of the scan as the summary sees it: its code, pointage
// and document, and the name of a user rule type (mode 2, or mode 1 without
// a generic type).
struct zltitem {
    int code;
    int pointage;
    // Type variables are looked up in this document, which may differ from the one being
    // summarised.
    zdoc_tag* doc;
    bool named;
    std::string name;
    float length;
};

std::string type_text(zdoc_tag* doc, int code, const char* field)
{
    // User codes are numbered from 41, so code 41 reads TYPES.TP1 and code 79 reads TYPES.TP39.
    char name[48];
    std::snprintf(name, sizeof name, "TYPES.TP%d.%s", code - 40, field);
    char buf[4097];
    var_get_string(doc, name, buf);
    return buf;
}

// The caller needs ok wherever 0 is a meaningful value, as it is for GENTP.
float type_real(zdoc_tag* doc, int code, const char* field, bool* ok)
{
    char name[48];
    std::snprintf(name, sizeof name, "TYPES.TP%d.%s", code - 40, field);
    float v = 0.0f;
    *ok = var_get_real(doc, name, &v) != 0;
    return v;
}

// Walks the document's rules; each line or bezier of length above 0 (and the
// edge-band copy of a user rule of that kind) reaches visit.
template <typename F>
void rules_walk(zdoc_tag* doc, int mode, F visit)
{
    zseldata filter{};
    zscandata* scan = doc_rule_scan_start(doc, RULE_CODES, &filter);
    zitem* item = nullptr;
    // Holds at most one edge-band copy, which is visited right after the rule it came from and
    // before the scan moves on.
    std::vector<zltitem> pending;
    for (;;) {
        zltitem one{};
        if (!pending.empty()) {
            one = pending.back();
            pending.pop_back();
            visit(one);
            continue;
        }
        // A message code that is set ends the walk just as the end of the scan does.
        if (scan == nullptr || !msgcode_ok() || proc_scan_next(&scan, &item) == nullptr)
            break;
        if (item == nullptr)
            continue;
        if (!item_is_curve(item)) {
            item_free(&item);
            continue;
        }
        one.length = item_length(item);
        one.code = item->type;
        one.pointage = item->pointage;
        one.doc = scan->pos.doc != nullptr ? scan->pos.doc : doc;
        // Everything needed was copied out above, because the item is gone from here on.
        item_free(&item);
        if (one.length <= 0.0f)
            continue;
        if (one.code >= USER_FIRST && one.code <= USER_LAST) {
            const zruletype* rt = rule_type_find(one.doc, static_cast<int16_t>(one.code));
            // A code left by the lookup would otherwise stop the loop at its next msgcode_ok test.
            msgcode_clear();
            if (rt != nullptr && rt->kind == RTK_EDGE_BAND) {
                // The copy is taken before the rule is named, so it lands among the standard
                // entries: as 261 in mode 1, as 1 with the rule's own pointage in mode 2. Its
                // length therefore counts there as well as under the user type.
                zltitem copy = one;
                copy.code = mode == 1 ? EDGE_BAND_CODE : 1;
                pending.push_back(copy);
            }
            if (mode == 1) {
                bool ok = false;
                float gentp = type_real(one.doc, one.code, "GENTP", &ok);
                // A generic type turns the rule into a standard one: with GENTP 3, a rule of type
                // 45 is counted under code 3.
                if (ok && gentp >= 0.0f) {
                    one.code = static_cast<int>(gentp);
                } else {
                    one.named = true;
                }
            } else {
                one.named = true;
                one.name = type_text(one.doc, one.code, "NAME$");
            }
        }
        visit(one);
    }
    if (scan != nullptr)
        scan_end(&scan);
    filter_reset(&filter);
    msgcode_clear();
}

zlinetypecache* summary_build(zdoc_tag* doc, int mode)
{
    zlinetypecache* c = new zlinetypecache{};
    c->doc = doc;
    c->serial = doc->serial;
    c->mode = mode;
    rules_walk(doc, mode, [&](const zltitem& it) {
        if (it.named) {
            // The names stay sorted, and the two parallel tables take their insertions at the same
            // position. The first rule met with a name decides the document and code kept for it,
            // and so the cost and height reported later.
            auto at = std::lower_bound(c->names.begin(), c->names.end(), it.name);
            if (at != c->names.end() && *at == it.name)
                return;
            const size_t i = static_cast<size_t>(at - c->names.begin());
            c->names.insert(at, it.name);
            c->name_docs.insert(c->name_docs.begin() + static_cast<long>(i), it.doc);
            c->name_codes.insert(c->name_codes.begin() + static_cast<long>(i), it.code);
            return;
        }
        if (it.code == NO_SUMMARY_CODE)
            return;
        // Mode 1 stores pointage 0 for each standard entry, so rules differing only in pointage
        // share one.
        const int p = mode == 2 ? it.pointage : 0;
        size_t i = 0;
        // Finds the place by code, then pointage: with 1/50, 1/100 and 3/50 held, a rule 1/75
        // stops at position 1 and is inserted between the first two.
        while (i < c->codes.size() && (c->codes[i] < it.code || (c->codes[i] == it.code && c->pointages[i] < p)))
            ++i;
        if (i < c->codes.size() && c->codes[i] == it.code && c->pointages[i] == p)
            return;
        c->codes.insert(c->codes.begin() + static_cast<long>(i), it.code);
        c->pointages.insert(c->pointages.begin() + static_cast<long>(i), p);
    });
    return c;
}

}  // namespace

// The result belongs to this file and becomes invalid when a later call rebuilds the summary or
// linetype_cache_free runs. Null means there is no current document.
const zlinetypecache* linetype_cache_get(int mode)
{
    zdoc_tag* doc = current_doc_get();
    // The serial is compared besides the address, so a different document at the same address is
    // not taken for the old one.
    if (held != nullptr && (doc == nullptr || held->doc != doc || held->serial != doc->serial || held->mode != mode))
        linetype_cache_free();
    if (held == nullptr && doc != nullptr)
        held = summary_build(doc, mode);
    return held;
}

bool linetype_entry(int index, int mode, zlinetypeentry* out)
{
    *out = zlinetypeentry{};
    const zlinetypecache* c = linetype_cache_get(mode);
    if (c == nullptr || index < 1)
        return false;
    const size_t i = static_cast<size_t>(index - 1);
    if (i < c->codes.size()) {
        out->code = c->codes[i];
        out->pointage = c->pointages[i];
        if (mode == 2)
            out->pointage_matters = std::count(c->codes.begin(), c->codes.end(), out->code) > 1;
        return true;
    }
    // With 4 standard entries and 2 names, index 5 gives n = 0, the first name, and index 7 gives
    // n = 2 and is refused.
    const size_t n = i - c->codes.size();
    if (n >= c->names.size())
        return false;
    out->code = c->name_codes[n];
    out->doc = c->name_docs[n];
    out->name = c->names[n];
    bool ok = false;
    out->rule_cost = type_real(out->doc, out->code, "RCOST", &ok);
    out->rule_height = type_real(out->doc, out->code, "RULHT", &ok);
    return true;
}

// Falls back from the type name to the label of the code, then to a plain text such as "type 12".
// On failure the caller's text is left untouched.
bool linetype_text(int index, int mode, std::string* text)
{
    zlinetypeentry e;
    if (!linetype_entry(index, mode, &e)) {
        msgcode_set("UIDVAL");
        return false;
    }
    if (!e.name.empty()) {
        *text = e.name;
    } else {
        const char* label = label_get(e.code);
        if (label[0] != '\0') {
            *text = label;
        } else {
            char buf[24];
            std::snprintf(buf, sizeof buf, "type %d", e.code);
            *text = buf;
        }
    }
    // The pointage is added only where the same code has several entries, since the texts would
    // otherwise be identical.
    if (e.pointage_matters) {
        char buf[48];
        if (e.pointage == POINTAGE_ONE_AND_HALF)
            std::snprintf(buf, sizeof buf, " %s 1.5", uilabel_get(19));
        else
            std::snprintf(buf, sizeof buf, " %s %d", uilabel_get(19), e.pointage);
        *text += buf;
    }
    return true;
}

bool linetype_measure(int what, int index, int mode, float* result)
{
    *result = 0.0f;
    zlinetypeentry e;
    // Only named entries carry a document and a rule cost, so a cost (what 2) is refused for
    // standard ones.
    if (!linetype_entry(index, mode, &e) || (what == 2 && e.doc == nullptr)) {
        msgcode_set("UIDVAL");
        return false;
    }
    // The summary is surely held here, because linetype_entry succeeded just before.
    zdoc_tag* doc = held->doc;
    const bool named = e.doc != nullptr;
    double sum = 0.0;
    // The summary's own scan tells which entry each line belongs to; only a
    // generic code of a user rule type (mode 1) is looked up again here.
    rules_walk(doc, mode, [&](const zltitem& it) {
        if (named) {
            if (!it.named)
                return;
            const std::string name = mode == 2 ? it.name : type_text(it.doc, it.code, "NAME$");
            if (name == e.name)
                sum += it.length;
            return;
        }
        if (it.named || it.code != e.code)
            return;
        // Without this condition mode 1 would compare real pointages with the stored 0 and miss
        // lines that belong to the entry.
        if (e.pointage_matters && it.pointage != e.pointage)
            return;
        sum += it.length;
    });
    // The cost multiplies the undivided sum, while the length is converted to the document's unit:
    // a sum of 144 gives 72 at cost 0.5, or a length of 2 with unit 72.
    if (what == 2) {
        *result = static_cast<float>(sum * e.rule_cost);
    } else {
        const float unit = doc->unit > 0.0f ? doc->unit : 1.0f;
        *result = static_cast<float>(sum / unit);
    }
    return true;
}

void linetype_cache_free()
{
    delete held;
    // The null makes the next request build anew, and makes a second call harmless.
    held = nullptr;
}
