// The ejection-rubber section tree, settings and shared lookups.

#include "kernel/tooling/rubber_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/undo_record.h"

namespace {

// Reads the rubber settings out of the document's variables and finds, makes and counts the "RT%d"
// type sections below "RUBBER". The lookups clear the message code after a search, so a missing
// section or setting reaches the caller only as null, -1 or a default. Type indexes count from 0
// while section and variable names count from 1, hence the shifts by one throughout. Around an
// edit, rubber_types_note has to be called twice, before and after, to make the edit undoable.
constexpr int TYPE_LINE_STEP = 100;
constexpr int VAR_TEXT_BUFFER = 4097;

// The "RUBBER" section of the document, or null.
zitemtree* rubber_root(zdoc_tag* doc)
{
    if (doc == nullptr || doc->root == nullptr)
        return nullptr;
    zitemtree* r = section_find_child(doc, doc->root, "RUBBER");
    msgcode_clear();
    return r;
}

// The number of a name reading "RT%d", else 0.
int type_number_of(const zitemtree* node)
{
    if (node == nullptr || node->header == nullptr)
        return 0;
    char name[SECTION_NAME_LEN + 1];
    rubber_section_name(node, name);
    int t = 0;
    // Only the start of the name has to match: "RT12X" gives 12, while "RTX" gives 0.
    if (std::sscanf(name, "RT%d", &t) != 1)
        return 0;
    return t;
}

// Looks at the two letters only, so a parent named "RTX" still counts as a type section although
// its number is 0.
bool name_starts_rt(const zitemtree* node)
{
    return node != nullptr && node->header != nullptr && node->header->name[0] == 'R' &&
           node->header->name[1] == 'T';
}

// A count setting truncated toward zero; outside 0..limit gives 0.
int count_setting(zdoc_tag* doc, const char* name, int limit)
{
    const float v = rubber_var_real(doc, name, 0.0f);
    // Written as a negation so that a NaN is refused too. The range is checked before the cast
    // because converting a float that does not fit an int is undefined. 2.9 gives 2.
    if (!(v >= 0.0f) || v > static_cast<float>(limit))
        return 0;
    return static_cast<int>(v);
}

}  // namespace

void rubber_section_name(const zitemtree* node, char out[11])
{
    out[0] = '\0';
    if (node == nullptr || node->header == nullptr)
        return;
    // The name in the header has no terminator, so exactly its fixed length is copied and the end
    // is set by hand. Blanks inside the name stay.
    std::memcpy(out, node->header->name, SECTION_NAME_LEN);
    out[SECTION_NAME_LEN] = '\0';
    for (int i = SECTION_NAME_LEN - 1; i >= 0 && (out[i] == ' ' || out[i] == '\0'); --i)
        out[i] = '\0';
}

float rubber_var_real(zdoc_tag* doc, const char* name, float undefined)
{
    float v = 0.0f;
    // Only a result of 1 counts as defined, so a setting that holds 0 gives 0 and not the default.
    if (doc == nullptr || var_get_real(doc, name, &v) != 1) {
        msgcode_clear();
        return undefined;
    }
    return v;
}

float rubber_var_real_n(zdoc_tag* doc, const char* format, int n, float undefined)
{
    char name[64];
    std::snprintf(name, sizeof name, format, n);
    return rubber_var_real(doc, name, undefined);
}

void rubber_params_read(zdoc_tag* doc, zrubparams* params, std::vector<zrubsel>* sels,
                        std::vector<zrubtype>* types)
{
    *params = zrubparams{};
    // Both lists are emptied first, so records of an earlier read cannot survive into this one.
    sels->clear();
    types->clear();
    params->use_sep = rubber_var_real(doc, "RUBP.USESEP", 0.0f) > 0.0f;
    params->slot_sep = rubber_var_real(doc, "RUBP.SLTSEP", 0.0f) > 0.0f;
    params->sep_kind = static_cast<int32_t>(rubber_var_real(doc, "RUBP.SEPTYP", 0.0f));
    params->sep_dist = rubber_var_real(doc, "RUBP.DSTSEP", 0.0f);
    params->sep_width = rubber_var_real(doc, "RUBP.SEPWD", 0.0f);
    params->slot_width = rubber_var_real(doc, "RUBP.SSEPWD", 1.0f);
    params->end_dist = rubber_var_real(doc, "RUBP.SEPIST", 0.0f);

    const int nsels = count_setting(doc, "RUBP.NSELS", RUBBER_SELS_MAX);
    // The count alone fixes the number of records. A selection without variables of its own still
    // gets one, filled with zeros.
    sels->resize(static_cast<size_t>(nsels), zrubsel{});
    for (int k = 1; k <= nsels; ++k) {
        zrubsel& s = (*sels)[static_cast<size_t>(k - 1)];
        s.reach = rubber_var_real_n(doc, "RUBP.RS%d.ROFF", k, 0.0f);
        s.width = rubber_var_real_n(doc, "RUBP.RS%d.WIDTH", k, 0.0f);
        // Unlike the two flags above, which need a value over 0, a negative value also switches
        // this one on.
        s.slotted = rubber_var_real_n(doc, "RUBP.RS%d.USESLT", k, 0.0f) != 0.0f;
    }
    const int ntypes = count_setting(doc, "RUBT.NTYPES", RUBBER_TYPES_MAX);
    types->resize(static_cast<size_t>(ntypes), zrubtype{});
    for (int t = 1; t <= ntypes; ++t)
        (*types)[static_cast<size_t>(t - 1)].profile =
            static_cast<int32_t>(rubber_var_real_n(doc, "RUBT.R%d.PROFIL", t, 0.0f));
}

void rubber_name_strip(char* text)
{
    if (text == nullptr || text[0] == '\0')
        return;
    size_t n = std::strlen(text);
    if (text[n - 1] == '@')
        text[--n] = '\0';
    const char* last = std::strrchr(text, '\\');
    // The source and target overlap in the same buffer, hence memmove, and the extra 1 carries the
    // terminator along. "a\b\PART" becomes "PART", but "\PART" stays, as its only backslash is the
    // first character.
    if (last != nullptr && last > text)
        std::memmove(text, last + 1, std::strlen(last + 1) + 1);
}

int rubber_type_selection(zdoc_tag* doc, const char* type_name)
{
    if (doc == nullptr || type_name == nullptr)
        return -1;
    std::unique_ptr<char[]> name(new char[VAR_TEXT_BUFFER]);
    std::snprintf(name.get(), VAR_TEXT_BUFFER, "%s", type_name);
    rubber_name_strip(name.get());
    std::unique_ptr<char[]> value(new char[VAR_TEXT_BUFFER]);
    int found = -1;
    // Numbering must be without gaps, because the first undefined variable ends the search. A
    // match does not end it, so with matches at 2 and 3 the result is 3.
    for (int k = 1; k <= RUBBER_SELS_MAX; ++k) {
        char var[40];
        std::snprintf(var, sizeof var, "RUBP.RS%d.TYPE$", k);
        value[0] = '\0';
        if (var_get_string(doc, var, value.get()) != 1) {
            msgcode_clear();
            break;
        }
        rubber_name_strip(value.get());
        if (std::strcmp(value.get(), name.get()) == 0)
            found = k;
    }
    return found;
}

int rubber_type_max(zitemtree* rubber)
{
    int best = 0;
    section_entries_each(rubber, [&](zitemtree* e) {
        // Returning false ends the walk, which relies on the children coming in rising line order.
        if (e->first >= RUBBER_TYPE_LINE_LIMIT)
            return false;
        if (e->header != nullptr)
            best = std::max(best, type_number_of(e));
        return true;
    });
    return best;
}

zitemtree* rubber_piece_type_section(zitemtree* piece)
{
    if (piece == nullptr || piece->header == nullptr)
        return nullptr;
    zitemtree* parent = piece->header->parent;
    // Steps over one group level at most. The grandparent is returned whatever its name, so for
    // "RUBBER:XY:R3N1" this gives "RUBBER" itself, which rubber_piece_type then reads as 0.
    if (parent == nullptr || name_starts_rt(parent))
        return parent;
    return parent->header != nullptr ? parent->header->parent : nullptr;
}

int rubber_piece_type(const zitemtree* piece)
{
    return type_number_of(rubber_piece_type_section(const_cast<zitemtree*>(piece)));
}

zitemtree* rubber_type_section(zdoc_tag* doc, int type_index)
{
    zitemtree* rubber = rubber_root(doc);
    if (rubber == nullptr || type_index < 0 || type_index >= RUBBER_TYPES_MAX)
        return nullptr;
    char name[24];
    std::snprintf(name, sizeof name, "RT%d", type_index + 1);
    zitemtree* s = section_find_child(doc, rubber, name);
    msgcode_clear();
    if (s != nullptr)
        return s;
    for (int line = TYPE_LINE_STEP; line <= LINE_LAST; line += TYPE_LINE_STEP) {
        if (section_find_line(rubber, line) != nullptr)
            continue;
        zitemtree* node = itemtree_node_new();
        section_name_insert(node, name, line, rubber);
        return node;
    }
    return nullptr;
}

// Before an edit the type sections are noted as they stand (their undo puts
// the copies back); after it they are noted as new (their undo removes
// them). The pairing the other way round, the insert note first and the
// copy after the edit, would make an undo delete the type sections and
// then put back the edited pieces.
void rubber_types_note(zdoc_tag* doc, int type_index, bool after)
{
    zitemtree* rubber = rubber_root(doc);
    if (rubber == nullptr)
        return;
    // The highest type is read afresh on each call, so the call after an edit also reaches types
    // which that edit added. Numbers without a section are passed over.
    const int top = rubber_type_max(rubber);
    for (int t = type_index + 1; t <= top; ++t) {
        char name[24];
        std::snprintf(name, sizeof name, "RT%d", t);
        zitemtree* s = section_find_child(doc, rubber, name);
        msgcode_clear();
        if (s == nullptr)
            continue;
        if (after)
            change_note_new_node(doc, s);
        else
            change_note_old_node(doc, s);
    }
}

int rubber_cover_type(zdoc_tag* doc)
{
    for (int t = 1; t <= RUBBER_TYPES_MAX; ++t) {
        char name[40];
        std::snprintf(name, sizeof name, "RUBT.R%d.PROFIL", t);
        float v = 0.0f;
        if (doc == nullptr || var_get_real(doc, name, &v) != 1) {
            msgcode_clear();
            return -1;
        }
        // The value is truncated, so 3.9 also counts as 3. The result is an index, one less than
        // the number in the variable name.
        if (static_cast<int>(v) == 3)
            return t - 1;
    }
    return -1;
}

zrgb8 rubber_piece_colour(int label)
{
    static const zrgb8 palette[15] = {
        {255, 0, 0},     {255, 100, 0},   {127, 255, 0},   {0, 140, 0},     {0, 220, 127},
        {0, 200, 200},   {0, 127, 255},   {0, 0, 127},     {127, 0, 0},     {255, 100, 100},
        {0, 255, 0},     {220, 220, 0},   {127, 127, 127}, {255, 127, 127}, {255, 170, 0},
    };
    // The remainder of a negative number is negative in C++, so 15 is added before the second
    // remainder. Label 16 gives entry 0, and label 0 goes from -1 to 14, the last colour.
    const int e = ((label - 1) % 15 + 15) % 15;
    return palette[e];
}
