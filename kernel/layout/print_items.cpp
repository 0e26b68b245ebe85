// Print items of a design, read from the "TYPES." records by their packed
// names (no command text involved, no message codes left). A text longer
// than its field is cut at the field's end. The order values of a rule type
// are the line numbers of the top-level sections it prints on.

#include "kernel/layout/print_items.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/core/text_routines.h"
#include "kernel/layout/overlays.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/itemref.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/types_group.h"

namespace {

// A rule type outside 1 to 799 is not looked up at all: its order values then come from all the
// sections, and its print name from the document's name.
constexpr int RULE_TYPE_MAX = 799;
constexpr int ORDERS_LINE_MAX = 10100;  // top-level sections of a design lie below this
constexpr int REMAP_TOKEN_MAX = 49;     // longer position tokens are dropped
constexpr int REMAP_TEXT_MAX = 299;     // a rewritten list stops below 300 characters

zvarindex* item_record(zdoc_tag* doc, int n)
{
    char record[16];
    std::snprintf(record, sizeof record, "I%d.", n);
    return types_record_find(doc, record);
}

// The text of a member of item n cut to room - 1 characters; empty when missing.
void item_text(zdoc_tag* doc, int n, const char* field, char* out, int room)
{
    out[0] = '\0';
    zvarindex* rec = item_record(doc, n);
    if (rec != nullptr)
        types_member_string(doc, rec, types_key(field), out, static_cast<size_t>(room));
}

// Gives 0 when the record or its "ID" is missing, so an item without an identifier looks like one
// of type 0. A fraction is cut off.
int item_type(zdoc_tag* doc, int n)
{
    float id = 0.0f;
    zvarindex* rec = item_record(doc, n);
    if (rec != nullptr)
        types_member_real(doc, rec, types_key("ID"), &id);
    return static_cast<int>(id);
}

// "TYPES.NITEMS" truncated into 16 bits; false when missing.
bool item_count(zdoc_tag* doc, int* count)
{
    *count = 0;
    // The value is clamped before the cast because a float outside the 16-bit range could not be
    // converted: 40000 becomes 32767.
    float n = 0.0f;
    if (doc == nullptr || !types_member_real(doc, types_group_find(doc), types_key("NITEMS"), &n))
        return false;
    *count = static_cast<int16_t>(n < -32768.0f ? -32768.0f : (n > 32767.0f ? 32767.0f : n));
    return true;
}

// A full list is emptied rather than cut short, so a caller ends with no values instead of a
// partial set. After false the caller must stop pushing, or the list would start again from its
// first entry.
bool order_push(int16_t* orders, int16_t* count, int value)
{
    if (*count >= PRINTITEM_ORDERS_MAX) {
        *count = 0;
        return false;
    }
    orders[(*count)++] = static_cast<int16_t>(value);
    return true;
}

bool skip_main_on(zdoc_tag* doc)
{
    return zstate->flags.skip_main != 0 || (doc->head != nullptr && doc->head->kind == 6);
}

} // namespace

// ---- The list of print items

int print_items_read(zdoc_tag* doc, zprintitem** list)
{
    *list = nullptr;
    int count = 0;
    if (!item_count(doc, &count) || count <= 0)
        return 0;
    // The tail points at the link to fill next, which keeps the list in record order without
    // walking it. A missing record still gets a node, with empty texts and type 0, so the nth node
    // stays record n. The caller releases the list with print_items_free.
    zprintitem** tail = list;
    for (int n = 1; n <= count; ++n) {
        zprintitem* p = new zprintitem{};
        item_text(doc, n, "NAME$", p->name, PRINTITEM_NAME_LEN);
        item_text(doc, n, "OV$", p->overlays, PRINTITEM_OVERLAYS_LEN);
        p->type = item_type(doc, n);
        *tail = p;
        tail = &p->next;
    }
    return count;
}

void print_items_free(zprintitem* list)
{
    while (list != nullptr) {
        // The link is read before the node is deleted, since it lies inside the node.
        zprintitem* next = list->next;
        delete list;
        list = next;
    }
}

// Counts from 1; a position below 1 or past the end gives -1.
int printitem_list_type_at(const zprintitem* list, int n)
{
    for (int i = 1; list != nullptr; ++i, list = list->next)
        if (i == n)
            return list->type;
    return -1;
}

// Reads the whole list for one entry and frees it again. A design without print items gives 0,
// while a position outside an existing list gives -1.
int printitem_type_at(zdoc_tag* doc, int n)
{
    zprintitem* list = nullptr;
    if (print_items_read(doc, &list) == 0)
        return 0;
    int type = printitem_list_type_at(list, n);
    print_items_free(list);
    return type;
}

// The real read only tests that the member is there; the count itself comes from record_get_short.
// That rounds where item_count truncates, so a stored 2.6 counts as 3 here and as 2 there.
int printitem_count_get(zdoc_tag* doc, int16_t* count)
{
    *count = 0;
    zvarindex* group = doc != nullptr ? types_group_find(doc) : nullptr;
    float n = 0.0f;
    if (group == nullptr || !types_member_real(doc, group, types_key("NITEMS"), &n))
        return 0;
    // Read as a short member of a record is read (record_get_short): half
    // added, then truncated toward zero.
    *count = record_get_short(doc, group, "NITEMS");
    return 1;
}

void printitem_name_at(zdoc_tag* doc, int n, char* name)
{
    name[0] = '\0';
    int16_t count = 0;
    printitem_count_get(doc, &count);
    if (n < 1 || n > count)
        return;
    item_text(doc, n, "NAME$", name, PRINTITEM_NAME_LEN);
}

// The result tells whether the design has print items, not whether item n exists: with two items,
// asking for the third returns 1 and an empty text.
int printitem_overlay_text(zdoc_tag* doc, int n, char* text)
{
    text[0] = '\0';
    int16_t count = 0;
    printitem_count_get(doc, &count);
    if (count <= 0)
        return 0;
    if (n >= 1 && n <= count)
        item_text(doc, n, "OV$", text, PRINTITEM_OVERLAYS_LEN);
    return 1;
}

// The first exact match wins, with case significant. Stored names are compared after the cut to
// PRINTITEM_NAME_LEN - 1 characters, so a longer name cannot match. An empty name gives 0 even
// when some item has no name.
int printitem_index_by_name(zdoc_tag* doc, const char* name)
{
    if (doc == nullptr || name == nullptr || name[0] == '\0')
        return 0;
    int16_t count = 0;
    printitem_count_get(doc, &count);
    for (int n = 1; n <= count; ++n) {
        char item[PRINTITEM_NAME_LEN];
        item_text(doc, n, "NAME$", item, PRINTITEM_NAME_LEN);
        if (std::strcmp(item, name) == 0)
            return n;
    }
    return 0;
}

// Tells two failures apart: 0 when the design has no print items, -1 when it has some but none of
// this type. Unlike printitem_index it runs up to "NITEMS" and passes over records that are
// missing.
int printitem_index_by_type(zdoc_tag* doc, int type)
{
    int count = 0;
    if (!item_count(doc, &count) || count <= 0)
        return 0;
    for (int n = 1; n <= count; ++n)
        if (item_type(doc, n) == type)
            return n;
    return -1;
}

// ---- Order values

void sections_all_orders(zdoc_tag* doc, bool skip_main, int16_t* orders, int16_t* count)
{
    if (doc == nullptr || doc->root == nullptr)
        return;
    // Values are appended and the count is not reset here, because printitem_overlay_orders may
    // already have put some in; a caller starting fresh must zero the count first.
    zitemtree* sections[TOP_SECTIONS_MAX];
    int n = top_sections_list(doc->root, 50, ORDERS_LINE_MAX, sections, TOP_SECTIONS_MAX);
    for (int i = 0; i < n; ++i) {
        if (skip_main && sections[i]->header->sclass <= 0)
            continue;
        if (!order_push(orders, count, sections[i]->first))
            return;
    }
}

void printitem_overlay_orders(zdoc_tag* doc, int rule_type, int16_t* orders, int16_t* count)
{
    *count = 0;
    if (doc == nullptr)
        return;
    const bool skip_main = skip_main_on(doc);
    char text[PRINTITEM_OVERLAYS_LEN];
    text[0] = '\0';
    if (rule_type >= 1 && rule_type <= RULE_TYPE_MAX) {
        int n = printitem_index(doc, rule_type);
        if (n > 0)
            item_text(doc, n, "OV$", text, PRINTITEM_OVERLAYS_LEN);
    }
    const char* p = text;
    if (*p != '\0') {
        zitemtree* main = doc->root != nullptr ? top_section_named(doc->root, "S") : nullptr;
        const int main_line = main != nullptr ? main->first : 0;
        if (!skip_main && main_line != 0)
            order_push(orders, count, main_line);
        for (;;) {
            while (*p == ' ')
                ++p;
            if (*p < '0' || *p > '9')
                break;
            // The position is kept in 16 bits, as is its order value.
            uint32_t pos = 0;
            for (; *p >= '0' && *p <= '9'; ++p)
                pos = (pos * 10 + static_cast<uint32_t>(*p - '0')) & 0xFFFFu;
            int16_t value = static_cast<int16_t>(static_cast<uint16_t>(pos * 100u));
            // The main design's line is passed over here because it was already added ahead of the
            // loop, or is to be left out under skip_main.
            if (value != main_line && !order_push(orders, count, value))
                return;
        }
        // Only a text read to its end returns here. One that stops at something other than a digit
        // or a blank goes on to add all the sections behind the values already read.
        if (*p == '\0')
            return;
    }
    sections_all_orders(doc, skip_main, orders, count);
}

// Compares the line of the top-level section holding the reference with the order values of the
// rule type. With "OV$" of "1 3", an item under the section at 300 prints and one under the
// section at 200 does not. Rule type 0, an item directly in the root and a top-level section of
// class 0 always print.
int item_prints_for_type(zdoc_tag* doc, const zitemref* ref, int rule_type)
{
    if (rule_type == 0 || ref == nullptr || ref->section == nullptr)
        return 1;
    const zitemtree* top = ref->section;
    const zitemtree* up = top->header != nullptr ? top->header->parent : nullptr;
    if (up == nullptr)
        return 1;
    // Climbs until "up" is the root, which leaves "top" at the section just below it. The guard
    // ends the walk should the parent links form a loop.
    for (int guard = 0; guard < 100000; ++guard) {
        const zitemtree* above = up->header != nullptr ? up->header->parent : nullptr;
        if (above == nullptr)
            break;
        top = up;
        up = above;
    }
    if (top->header == nullptr || top->header->sclass == 0)
        return 1;
    int16_t orders[PRINTITEM_ORDERS_MAX];
    int16_t count = 0;
    printitem_overlay_orders(doc, rule_type, orders, &count);
    for (int i = 0; i < count; ++i)
        if (orders[i] == top->first)
            return 1;
    return 0;
}

void filter_class_section_orders(zdoc_tag* doc, const zseldata* filter, int16_t* orders, int16_t* count)
{
    *count = 0;
    if (doc == nullptr || doc->root == nullptr)
        return;
    const zcriterion* classes = filter != nullptr ? filter_find_key(filter, CK_CLASS) : nullptr;
    zitemtree* sections[TOP_SECTIONS_MAX];
    int n = top_sections_list(doc->root, LINE_FIRST, LINE_LAST, sections, TOP_SECTIONS_MAX);
    for (int i = 0; i < n; ++i) {
        const int cls = sections[i]->header->sclass;
        // Class 0 is taken whatever the filter says, and without a class criterion every section
        // is. The ranges include both ends.
        bool take = cls == 0 || classes == nullptr;
        for (const zcriterion* c = classes; !take && c != nullptr; c = c->next_range)
            take = cls >= c->v.i.lo && cls <= c->v.i.hi;
        if (take && !order_push(orders, count, sections[i]->first))
            return;
    }
}

void printitem_plot_orders(zdoc_tag* doc, const zseldata* filter, int rule_type, int16_t* orders,
                           int16_t* count)
{
    int16_t own[PRINTITEM_ORDERS_MAX];
    int16_t own_count = 0;
    printitem_overlay_orders(doc, rule_type, own, &own_count);
    filter_class_section_orders(doc, filter, orders, count);
    // Without values of its own the rule type sets no limit, and the filter's list stands as it
    // is.
    if (own_count == 0)
        return;
    // Each of the type's values is placed at its position in the filter's
    // list; the rest of that list is dropped.
    bool keep[PRINTITEM_ORDERS_MAX] = {};
    // The result is the overlap of both lists in the filter's order: own values 300, 100 against a
    // filter list of 100, 200, 300 leave 100, 300. A repeated own value marks the same place again
    // and adds nothing.
    for (int i = 0; i < own_count; ++i)
        for (int j = 0; j < *count; ++j)
            if (orders[j] == own[i]) {
                keep[j] = true;
                break;
            }
    int16_t kept = 0;
    for (int j = 0; j < *count; ++j)
        if (keep[j])
            orders[kept++] = orders[j];
    *count = kept;
}

// ---- Print names and renumbering

int text_token_next(const char** cursor, const char** start)
{
    // Every character up to the blank separates tokens, tabs and control characters included. The
    // unsigned casts keep characters above 127 part of a token where char is signed. The token is
    // not terminated, so callers use the returned length; 0 means the text is used up.
    const char* p = *cursor;
    while (*p != '\0' && static_cast<unsigned char>(*p) <= ' ')
        ++p;
    *start = p;
    while (static_cast<unsigned char>(*p) > ' ')
        ++p;
    *cursor = p;
    return static_cast<int>(p - *start);
}

void printitem_name_of_type(zdoc_tag* doc, int rule_type, bool* has_name, char* text, int* length)
{
    *has_name = false;
    text[0] = '\0';
    *length = 0;
    if (doc == nullptr)
        return;
    if (rule_type >= 1 && rule_type <= RULE_TYPE_MAX) {
        int n = printitem_index(doc, rule_type);
        if (n > 0) {
            item_text(doc, n, "NAME$", text, PRINTITEM_TEXT_LEN);
            *length = static_cast<int>(std::strlen(text));
            *has_name = *length > 0;
        }
    }
    if (*length > 0) {
        // Only the length is limited, the text is not cut, so a caller has to print by the length
        // and not up to the terminator.
        if (*length > PRINTITEM_PRINTNAME_MAX)
            *length = PRINTITEM_PRINTNAME_MAX;
        return;
    }
    char base[DOC_NAME_LEN];
    std::snprintf(base, sizeof base, "%s", doc->name);
    filename_strip_kvd_ext(base, base);
    char suffix[16] = "";
    if (rule_type >= 1)
        std::snprintf(suffix, sizeof suffix, ":%d", rule_type);
    // The suffix keeps its full length and the base name gives way, so the rule type stays
    // readable in a long name. Type 12 of a document named "BOX" gives "BOX:12"; a type below 1
    // gets no suffix.
    int room = PRINTITEM_PRINTNAME_MAX - static_cast<int>(std::strlen(suffix));
    if (room < 0)
        room = 0;
    if (static_cast<int>(std::strlen(base)) > room)
        base[room] = '\0';
    *length = std::snprintf(text, PRINTITEM_TEXT_LEN, "%s%s", base, suffix);
}

// The map is indexed by old position and must have PRINTITEM_MAP_LEN entries. Tokens keep their
// order in the text: with 1, 2, 3 mapped to 2, 3, 4, with 4 mapped to 1 and the others dropped, "1
// 2 3 4 5 0" becomes "2 3 4 1". An item whose positions are all dropped gets an empty text.
void printitems_remap_overlays(zdoc_tag* doc, const int16_t* map)
{
    float items = 0.0f;
    if (doc == nullptr || !types_member_real(doc, types_group_find(doc), types_key("NITEMS"), &items))
        return;
    // The added 0.1 makes up for a stored count slightly below a whole number, so 2.95 still means
    // 3 items.
    const int count = items + 0.1f > 32767.0f ? 32767 : static_cast<int>(items + 0.1f);
    for (int n = 1; n <= count; ++n) {
        char old_text[PRINTITEM_TEXT_LEN];
        item_text(doc, n, "OV$", old_text, PRINTITEM_TEXT_LEN);
        std::string out;
        const char* p = old_text;
        const char* start = nullptr;
        for (int len; (len = text_token_next(&p, &start)) > 0;) {
            if (len > REMAP_TOKEN_MAX || *start < '0' || *start > '9')
                continue;
            int pos = 0;
            // Reading stops once the value exceeds PRINTITEM_MAP_LEN, so a long row of digits
            // cannot overflow the int; the test below then drops it before the map is indexed.
            for (const char* d = start; d < p && *d >= '0' && *d <= '9' && pos <= PRINTITEM_MAP_LEN; ++d)
                pos = pos * 10 + (*d - '0');
            if (pos >= PRINTITEM_MAP_LEN || map[pos] == PRINTITEM_MAP_DROP)
                continue;
            char word[16];
            int wlen = std::snprintf(word, sizeof word, "%s%d", out.empty() ? "" : " ", map[pos]);
            // A word that no longer fits ends the list between two tokens, so no position is
            // written with digits missing.
            if (static_cast<int>(out.size()) + wlen > REMAP_TEXT_MAX)
                break;
            out += word;
        }
        char var[32];
        std::snprintf(var, sizeof var, "TYPES.I%d.OV$", n);
        var_set_string(doc, var, out.c_str());
        // Setting the variable may leave a message code, which must not reach the caller.
        msgcode_clear();
    }
}

int printitem_index(zdoc_tag* doc, int identifier)
{
    if (doc == nullptr)
        return 0;
    static const int32_t id_key = types_key("ID");
    // Records I1., I2., ... are at most the members of one 16-bit slot space.
    for (int n = 1; n < 65536; ++n) {
        char record[16];
        std::snprintf(record, sizeof record, "I%d.", n);
        zvarindex* rec = types_record_find(doc, record);
        float id = 0.0f;
        // The first record that is missing or has no "ID" ends the search, whatever "NITEMS" says:
        // with I1 and I3 but no I2, I3 is not found.
        if (rec == nullptr || !types_member_real(doc, rec, id_key, &id))
            return 0;
        if (static_cast<int>(id) == identifier)
            return n;
    }
    return 0;
}
