// The colour table of a document: the records TYPES.C%d. read and written by
// packed names, near-duplicate detection through the print model's RGB, the
// colour options of commands, and the free lists of colour and style records.

#include "kernel/ruletypes/colour_table.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/ruletypes/colour_convert.h"
#include "kernel/core/text_routines.h"
#include "kernel/runtime/plot_styles.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/core/run_mode.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/ruletype_vars.h"
#include "kernel/ruletypes/types_group.h"

namespace {

// Keeps a document's colours as records numbered from 1, where the first number without a colour
// ends the table. The option readers go through colour_add_cmyk, which loads the whole table and
// hands it with one candidate to colours_merge; that compares inks and model RGB and writes the
// new colours through colour_write and colour_define. A name from an option is stored afterwards,
// under the number returned. Colour records, styles and style entries are recycled through three
// file-wide free lists.
constexpr int KW_CMYK = 40;
constexpr int KW_FCMYK = 105;
// Black keeps this tolerance at every table size, while that of the other inks varies. In a small
// table the demand for equal packed RGB is what still separates two blacks.
constexpr float BLACK_TOL = 3.0f;

zcolourentry* colour_free_list = nullptr;
zplotstyle* style_free_list = nullptr;
zstyleentry* style_entry_free_list = nullptr;

void colour_part(int n, char* part, size_t cap)
{
    std::snprintf(part, cap, "C%d.", n);
}

void colour_member_set(zdoc_tag* doc, const char* part, const char* member, float value)
{
    zvarname name = types_name(part, member);
    var_set_real_packed(doc, &name, true, value);
}

bool within(float a, float b, float tol)
{
    return std::fabs(a - b) <= tol;
}

bool rgb_near(uint32_t a, uint32_t b, int tol)
{
    // Channels are compared one by one, because a difference of the packed values would mix them:
    // one step of blue alone is 0x010000.
    for (int shift = 0; shift < 24; shift += 8) {
        int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(x - y) > tol)
            return false;
    }
    return true;
}

// The colour of an option (CMYK or FCMYK) of the current command.
int colour_from_option(zdoc_tag* doc, int keyword)
{
    if (doc == nullptr || !opt_given(keyword))
        return 0;
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const int count = opt_value_count(keyword);
    const int first = opt_first_value(keyword);
    // Values beyond the fourth are ignored, and ones not given stay 0.
    for (int i = 0; i < 4 && i < count; ++i)
        v[i] = optval(first + i);
    types_group_define(doc);
    char text[4097];
    int len = 0;
    const bool named = opt_text_count(keyword) > 0;
    if (named) {
        optstr_get(opt_first_text(keyword), text, &len);
        // The length is clamped to 0..4096 so that the terminator stays inside the 4097 bytes.
        text[len < 0 ? 0 : len > 4096 ? 4096 : len] = '\0';
        // Tested before colour_add_cmyk, so "-" adds no colour, whatever values come with it.
        if (std::strcmp(text, "-") == 0)
            return COLOUR_NONE;
    }
    int n = colour_add_cmyk(doc, v[0], v[1], v[2], v[3]);
    // The number may be that of a colour already in the table, which is then renamed. A result of
    // 0 names nothing.
    if (named && n > 0) {
        char part[16];
        colour_part(n, part, sizeof part);
        char name[COLOUR_NAME_LEN + 1];
        text_copy_n_trimmed(text, COLOUR_NAME_LEN, name);
        zvarname member = types_name(part, "NAME$");
        if (name[0] == '\0' || name[0] == ' ') {
            // An option text that is empty or begins with a blank removes the colour's name, and
            // any message code from the deletion is dropped.
            var_delete_packed(doc, &member);
            msgcode_clear();
        } else {
            var_set_string_packed(doc, &member, true, name, static_cast<int>(std::strlen(name)));
        }
    }
    int mode = kernel_run_mode();
    if (mode == 0 || mode == 3)
        ui_noop();
    return n;
}

}  // namespace

void text_copy_n_trimmed(const char* text, int n, char* out)
{
    int len = 0;
    while (len < n && text[len] != '\0')
        ++len;
    std::memcpy(out, text, static_cast<size_t>(len));
    // Blanks are trimmed only when the text was really cut. With n = 4, "ab  " ends within the
    // limit and keeps its blanks; with n = 5, "ab   cd" is cut to "ab   " and becomes "ab".
    if (len == n && text[len] != '\0')
        while (len > 0 && out[len - 1] == ' ')
            --len;
    out[len] = '\0';
}

void colour_define(zdoc_tag* doc, int n, float cyan, float magenta, float yellow, float black, const char* name)
{
    if (doc == nullptr)
        return;
    char part[16];
    colour_part(n, part, sizeof part);
    colour_var_define(doc, part);
    // Without a defined record there is nowhere to put the values, so the message code is left for
    // the caller.
    if (!msgcode_ok())
        return;
    colour_member_set(doc, part, "CYAN", cyan);
    colour_member_set(doc, part, "MAGNTA", magenta);
    colour_member_set(doc, part, "YELLOW", yellow);
    colour_member_set(doc, part, "BLACK", black);
    zvarname member = types_name(part, "NAME$");
    char trimmed[COLOUR_NAME_LEN + 1] = "";
    if (name != nullptr)
        text_copy_n_trimmed(name, COLOUR_NAME_LEN, trimmed);
    if (trimmed[0] == '\0' || trimmed[0] == ' ') {
        // Rewriting a colour without a usable name must also remove the name it had before.
        var_delete_packed(doc, &member);
        msgcode_clear();
        return;
    }
    var_set_string_packed(doc, &member, true, trimmed, static_cast<int>(std::strlen(trimmed)));
}

void colour_write(zdoc_tag* doc, int n, const zcolourentry* colour)
{
    colour_define(doc, n, colour->cyan, colour->magenta, colour->yellow, colour->black, colour->name.data());
}

zvarname colour_var_define(zdoc_tag* doc, const char* name)
{
    return types_var_define(doc, name);
}

void colour_get_cmyk(zdoc_tag* doc, int n, int16_t out[4])
{
    zcolourentry e{};
    // A null document is caught before the read; a missing colour shows by its absent CYAN. Both
    // give -1, which stays distinct from a real 0 percent.
    if (doc == nullptr || !colour_entry_get(doc, false, n, &e)) {
        out[0] = out[1] = out[2] = out[3] = -1;
        msgcode_clear();
        return;
    }
    const float v[4] = {e.cyan, e.magenta, e.yellow, e.black};
    for (int i = 0; i < 4; ++i)
        out[i] = ruletype_whole(v[i]);
}

void colour_record_new(zcolourentry** holder)
{
    // Takes the head of the free list, or the heap when the list is empty. Either way the record
    // is cleared, so nothing of its last use remains and its link is null.
    zcolourentry* r = colour_free_list;
    if (r != nullptr)
        colour_free_list = r->link;
    else
        r = new zcolourentry;
    *r = zcolourentry{};
    *holder = r;
}

void colour_record_free(zcolourentry** holder)
{
    if (*holder == nullptr)
        return;
    (*holder)->link = colour_free_list;
    // The record goes back to the list, not to the heap, and the holder is nulled. It must already
    // be out of any other list, since its link is overwritten.
    colour_free_list = *holder;
    *holder = nullptr;
}

void colour_list_free(zcolourentry** list)
{
    while (*list != nullptr) {
        // The list head moves on before the record is freed, because freeing reuses the link.
        zcolourentry* r = *list;
        *list = r->link;
        colour_record_free(&r);
    }
}

zcolourentry* colour_list_read(zdoc_tag* doc)
{
    zcolourentry* head = nullptr;
    // Points at the link to fill next, first the head and then the last record's link, so records
    // are appended in number order without a special case for the first.
    zcolourentry** at = &head;
    for (int n = 1; doc != nullptr; ++n) {
        zcolourentry* r = nullptr;
        colour_record_new(&r);
        // The first missing number ends the list, and the record taken for it is given back.
        if (!colour_entry_get(doc, true, n, r)) {
            colour_record_free(&r);
            break;
        }
        *at = r;
        at = &r->link;
    }
    // This clears any message code, including one set before the call.
    msgcode_clear();
    return head;
}

bool section_tree_uses_class(const zitemtree* tree, int cls)
{
    // Right links are followed in the loop and left links by recursion, so the stack grows only
    // with the nesting. The walk along a level stops at the first node whose kind is not above
    // TREE_ITEMS.
    for (const zitemtree* node = tree; node != nullptr && node->kind > TREE_ITEMS; node = node->right) {
        if (node->header != nullptr && node->header->sclass == cls)
            return true;
        if (section_tree_uses_class(node->left, cls))
            return true;
    }
    return false;
}

void colours_merge(zdoc_tag* doc, zitemtree* tree, zcolourentry* colours, int old, int total, int* count,
                   int* mapping)
{
    // The tolerances widen with total, old colours and candidates together: up to 50 the inks may
    // differ by 0.1 and the RGB must be equal; from 51 to 100 it is 3 and one step per channel;
    // above 100 it is 3 and two steps.
    float tol = 0.1f;
    int rgb_tol = 0;
    if (total > 100) {
        tol = 3.0f;
        rgb_tol = 2;
    } else if (total >= 51) {
        tol = 3.0f;
        rgb_tol = 1;
    }
    // Runs parallel to colours: entry i holds the RGB of colour i for each position below
    // distinct.
    std::vector<uint32_t> rgb(static_cast<size_t>(total > 0 ? total : 0));
    for (int i = 0; i < old; ++i)
        rgb[i] = cmyk_to_rgb(colours[i].cyan, colours[i].magenta, colours[i].yellow, colours[i].black);
    int distinct = old;
    for (int j = old; j < total; ++j) {
        // Copied out because kept candidates move down within the same array. distinct never
        // passes j, so no unread candidate is overwritten.
        zcolourentry cand = colours[j];
        const uint32_t crgb = cmyk_to_rgb(cand.cyan, cand.magenta, cand.yellow, cand.black);
        int match = -1;
        // The search covers candidates kept earlier as well as the old colours, so duplicates
        // among the candidates merge too. The lowest matching position wins.
        for (int i = 0; i < distinct && match < 0; ++i) {
            const zcolourentry& d = colours[i];
            if (within(cand.cyan, d.cyan, tol) && within(cand.magenta, d.magenta, tol) &&
                within(cand.yellow, d.yellow, tol) && within(cand.black, d.black, BLACK_TOL) &&
                (crgb == rgb[i] || (rgb_tol > 0 && rgb_near(crgb, rgb[i], rgb_tol))))
                match = i;
        }
        if (match >= 0) {
            mapping[j - old] = match;
            // The name is filled in only in the array. The writing loop starts at old, so the
            // document's record of an old colour is not touched.
            if (colours[match].name[0] == '\0')
                colours[match].name = cand.name;
            continue;
        }
        const int k = j - old + 1;
        // Asked only after the search for a match, so a matching candidate is kept without any
        // section using it. Candidate 1 needs class 1001, candidate 1000 class 1000. Without a
        // tree nothing is dropped.
        if (tree != nullptr && !section_tree_uses_class(tree, k % 1000 + 1000)) {
            mapping[j - old] = -1;
            continue;
        }
        colours[distinct] = cand;
        rgb[distinct] = crgb;
        mapping[j - old] = distinct;
        ++distinct;
    }
    // Position i is stored as colour i + 1. A message code ends the writing.
    for (int i = old; i < distinct && msgcode_ok(); ++i)
        colour_write(doc, i + 1, &colours[i]);
    *count = distinct;
}

int colour_add_cmyk(zdoc_tag* doc, float cyan, float magenta, float yellow, float black)
{
    if (!msgcode_ok() || doc == nullptr)
        return 0;
    std::vector<zcolourentry> colours;
    colours.reserve(16);
    for (int n = 1;; ++n) {
        zcolourentry e{};
        if (!colour_entry_get(doc, true, n, &e))
            break;
        // Reached only when colour n exists, so 999 colours still leave room for one more and the
        // thousandth found refuses the call before any matching.
        if (n >= COLOUR_TABLE_MAX) {
            msgcode_set("UILSPA");
            return 0;
        }
        colours.push_back(e);
    }
    msgcode_clear();
    const int old = static_cast<int>(colours.size());
    zcolourentry added{};
    added.cyan = cyan;
    added.magenta = magenta;
    added.yellow = yellow;
    added.black = black;
    colours.push_back(added);
    int count = 0;
    int mapping = -1;
    // With no tree the single candidate is either matched or added, so mapping comes back as a
    // position from 0, and adding 1 gives the colour number.
    colours_merge(doc, nullptr, colours.data(), old, old + 1, &count, &mapping);
    return mapping + 1;
}

int colour_from_cmyk_option(zdoc_tag* doc)
{
    return colour_from_option(doc, KW_CMYK);
}

int colour_from_fcmyk_option()
{
    return colour_from_option(current_doc_get(), KW_FCMYK);
}

uint32_t rule_type_display_colour(zdoc_tag* doc, int code, bool keep_counter_codes)
{
    // Documents carry no line style yet: every code shows in colour 0.
    (void)doc;
    (void)code;
    (void)keep_counter_codes;
    return 0;
}

uint32_t rule_type_colour(zdoc_tag* doc, int code)
{
    return rule_type_display_colour(doc, code, false);
}

zplotstyle* style_record_new()
{
    zplotstyle* s = style_free_list;
    if (s != nullptr)
        style_free_list = s->next;
    else
        s = new zplotstyle;
    *s = zplotstyle{};
    return s;
}

zstyleentry* style_entry_new()
{
    zstyleentry* e = style_entry_free_list;
    if (e != nullptr)
        style_entry_free_list = e->next;
    else
        e = new zstyleentry;
    *e = zstyleentry{};
    // Zeroing alone does not make an open filter: an entry with a zero in kinds no longer accepts
    // every kind.
    filter_init(&e->filter);
    return e;
}

void style_record_free(zplotstyle* style)
{
    if (style == nullptr)
        return;
    while (style->entries != nullptr) {
        zstyleentry* e = style->entries;
        // The next entry is taken before e->next is reused for the free list. The filter is reset
        // first, since style_entry_new later clears the entry without looking at what it holds.
        style->entries = e->next;
        filter_reset(&e->filter);
        e->next = style_entry_free_list;
        style_entry_free_list = e;
    }
    // The style's own link is overwritten here, so the caller must have unlinked it from any list
    // of styles.
    style->next = style_free_list;
    style_free_list = style;
}

bool style_filter_cacheable(const zseldata* filter)
{
    if (!filter_accepts_all_kinds(filter))
        return false;
    // A filter without criteria passes; one criterion on another key is enough to refuse.
    for (const zcriterion* c = filter->criteria; c != nullptr; c = c->next)
        if (c->key != 9 && c->key != 10 && c->key != 19 && c->key != 20)
            return false;
    return true;
}
