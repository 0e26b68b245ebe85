// Reference copies across one-ups and knives, and the reference sets and
// texts of overlay item tables. Paths that do not resolve are skipped with
// their message codes cleared, so none of these routines leaves a code.

#include "kernel/layout/oneup_copies.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/layout/overlay_table.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int16_t WHOLE_FIRST = 0;
constexpr int16_t WHOLE_LAST = 30001;
constexpr int REFTEXT_ONE_MAX = 131;
constexpr char SINGLE_KNIFE[] = "SINGLE KNIFE";

// Resolves a path from the current document's position; false (code
// cleared) when it does not.
bool resolve(const char* path, zitemref* out)
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr)
        return false;
    const bool ok = doc_path_resolve(doc, path, out) && msgcode_ok();
    msgcode_clear();
    return ok;
}

zdoc_tag* placed_doc(const zitemtree* node)
{
    return node != nullptr && node->header != nullptr && node->header->placement != nullptr
               ? node->header->placement->doc
               : nullptr;
}

bool same_design(const zdoc_tag* a, const zdoc_tag* b)
{
    return a != nullptr && b != nullptr && std::strncmp(a->name, b->name, DOC_NAME_LEN) == 0;
}

// The named sections directly in the section, in line order.
void entries_of(const zitemtree* node, const zitemtree* top, std::vector<zitemtree*>* out)
{
    if (node == nullptr)
        return;
    if (node != top && node->header != nullptr) {
        out->push_back(const_cast<zitemtree*>(node));
        return;
    }
    if (node->kind == TREE_LEAF)
        return;
    entries_of(node->left, top, out);
    entries_of(node->right, top, out);
}

// The knife sections of ":L1" in line order; false when ":L1" does not resolve.
// Every section whose name begins with "KNIFE" counts, rather than only
// ":L1:KNIFE1" up to the layer's last line divided by its first: that count
// misses knives numbered past it on a layer with unevenly numbered lines, so
// a picked knife would be copied to some knives and not to others. In line
// order the ranges of the knife node come out ascending.
bool knives_of_layer(zitemref* l1, std::vector<zitemtree*>* knives)
{
    if (!resolve(":L1", l1))
        return false;
    std::vector<zitemtree*> entries;
    entries_of(l1->section, l1->section, &entries);
    for (zitemtree* e : entries)
        if (name_prefix_match(e->header, "KNIFE"))
            knives->push_back(e);
    return true;
}

}  // namespace

void itemref_set_append_line(const zitemref* ref, int line, zrefset** head, zrefset** tail, zlinerange** last)
{
    zlinerange* range = nullptr;
    itemref_range_new(&range);
    if (line <= 0) {
        range->first = WHOLE_FIRST;
        range->last = WHOLE_LAST;
    } else {
        range->first = range->last = static_cast<int16_t>(line);
    }
    if (*tail != nullptr && itemref_equal(&(*tail)->ref, ref) && *last != nullptr) {
        range->next = (*last)->next;
        (*last)->next = range;
        *last = range;
        return;
    }
    zrefset* node = nullptr;
    itemref_node_new(&node);
    itemref_copy(ref, &node->ref);
    node->ranges = range;
    if (*tail != nullptr)
        (*tail)->next = node;
    else
        *head = node;
    *tail = node;
    *last = range;
}

void itemref_oneup_copies(const zrefset* node, zrefset** head, zrefset** tail)
{
    *head = *tail = nullptr;
    if (node == nullptr || node->ref.placed_count < 1)
        return;
    const zitemtree* own = node->ref.placed[0];
    const zdoc_tag* design = placed_doc(own);
    if (design == nullptr)
        return;
    for (int n = 1; n < WHOLE_LAST; ++n) {
        char name[SECTION_NAME_LEN + 1];
        const int len = std::snprintf(name, sizeof name, "N%d", n);
        bool is_own = true;
        for (int i = 0; i < SECTION_NAME_LEN; ++i)
            if (own->header->name[i] != (i < len ? name[i] : ' '))
                is_own = false;
        if (is_own)
            continue;
        char path[32];
        std::snprintf(path, sizeof path, ":L1:N%d", n);
        zitemref oneup{};
        if (!resolve(path, &oneup))
            break;
        if (oneup.placed_count < 1 || !same_design(placed_doc(oneup.placed[0]), design))
            continue;
        zrefset* copy = nullptr;
        itemref_node_new(&copy);
        itemref_copy(&oneup, &copy->ref);
        copy->ranges = itemref_ranges_copy(node->ranges);
        if (*tail != nullptr)
            (*tail)->next = copy;
        else
            *head = copy;
        *tail = copy;
    }
}

void itemref_knife_copies(int knife_line, zrefset** head)
{
    *head = nullptr;
    zitemref l1{};
    std::vector<zitemtree*> knives;
    if (!knives_of_layer(&l1, &knives))
        return;
    zrefset* tail = nullptr;
    zlinerange* last = nullptr;
    for (zitemtree* k : knives)
        if (k->first != knife_line)
            itemref_set_append_line(&l1, k->first, head, &tail, &last);
}

void itemref_set_add_copies(zrefset** set)
{
    zitemref l1{};
    if (set == nullptr || !resolve(":L1", &l1))
        return;
    zrefset* knife = nullptr;
    zrefset* copies = nullptr;
    zrefset* copies_tail = nullptr;
    bool knife_done = false;
    for (const zrefset* node = *set; node != nullptr; node = node->next) {
        if (node->ref.placed_count >= 1) {
            zrefset* h = nullptr;
            zrefset* t = nullptr;
            itemref_oneup_copies(node, &h, &t);
            if (h != nullptr) {
                if (copies_tail != nullptr)
                    copies_tail->next = h;
                else
                    copies = h;
                copies_tail = t;
            }
        } else if (!knife_done && node->ranges != nullptr && node->ranges->next == nullptr &&
                   node->ranges->first == node->ranges->last && node->ranges->first > 0) {
            zitemtree* entry = section_find_line(node->ref.section, node->ranges->first);
            if (entry != nullptr && entry->header != nullptr && name_prefix_match(entry->header, "KNIFE")) {
                itemref_knife_copies(node->ranges->first, &knife);
                knife_done = true;
            }
        }
    }
    msgcode_clear();
    if (copies_tail != nullptr) {
        copies_tail->next = *set;
        *set = copies;
    }
    if (knife != nullptr) {
        zrefset* t = knife;
        while (t->next != nullptr)
            t = t->next;
        t->next = *set;
        *set = knife;
    }
}

bool doc_name_match(const char* name, int length, const zdoc_tag* doc)
{
    if (name == nullptr || doc == nullptr || length < 0 || length > DOC_NAME_LEN)
        return false;
    for (int i = 0; i < length; ++i) {
        const unsigned char a = static_cast<unsigned char>(name[i]);
        const unsigned char b = static_cast<unsigned char>(doc->name[i]);
        if (std::toupper(a) != std::toupper(b))
            return false;
        if (b == '\0')
            break;
    }
    return true;
}

// The comparison ends at the end of the text only: a section name that ends
// (its blank padding begins) before the text does is no match. Stopping at
// the end of the name as well would make a section named "K", or one with
// no name at all, a knife, so that a picked "K" brought every knife along.
bool name_prefix_match(const zsection_header* header, const char* text)
{
    if (header == nullptr || text == nullptr)
        return false;
    for (int i = 0; i < SECTION_NAME_LEN && text[i] != '\0'; ++i) {
        const unsigned char a = static_cast<unsigned char>(header->name[i]);
        if (a == ' ')
            return false;
        if (std::toupper(a) != std::toupper(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

void itemref_text_one(const zitemref* ref, int line, std::string* text, std::string* path)
{
    char number[32];
    int number_len = 0;
    if (line > 0) {
        number_len = line_number_text(static_cast<int16_t>(line), number);
    } else {
        std::memcpy(number, "0..", 3);
        number_len = 3;
    }
    // "(" path "," number ")" within REFTEXT_ONE_MAX characters.
    const int path_room = REFTEXT_ONE_MAX - 3 - number_len;
    char buf[ITEMREF_PATH_MAX];
    int len = 0;
    zdoc_tag* doc = current_doc_get();
    if (doc != nullptr)
        itemref_path_relative(ref, &doc->pos, buf, &len, ITEMREF_PATH_MAX);
    std::string p = len > 0 ? std::string(buf, static_cast<size_t>(len)) : std::string(":");
    if (static_cast<int>(p.size()) > path_room)
        p.resize(static_cast<size_t>(path_room > 0 ? path_room : 0));
    *path = p;
    text->append("(").append(p).append(",").append(number, static_cast<size_t>(number_len)).append(")");
}

void overlay_refs_build(const zoverlaytable* table, zrefset** set, std::string* text)
{
    *set = nullptr;
    text->clear();
    if (table == nullptr)
        return;
    zrefset* tail = nullptr;
    zlinerange* last = nullptr;
    std::string previous_path;
    const int count = table->count < 0 ? 0 : (table->count > OVERLAY_ENTRIES ? OVERLAY_ENTRIES : table->count);
    for (int e = 0; e < count; ++e) {
        if (!table->selected[static_cast<size_t>(e)])
            continue;
        const char* design = table->design[static_cast<size_t>(e)].data();
        const int design_len = static_cast<int>(strnlen(design, OVERLAY_DESIGN_LEN));
        const char* section = table->section[static_cast<size_t>(e)].data();
        const int section_len = static_cast<int>(strnlen(section, OVERLAY_SECTION_LEN));
        std::string entry_text;
        std::string entry_path;
        int last_line = 0;
        if (design_len > 0) {
            for (int n = 1; n < WHOLE_LAST; ++n) {
                char path[32];
                std::snprintf(path, sizeof path, ":L1:N%d", n);
                zitemref oneup{};
                if (!resolve(path, &oneup))
                    break;
                if (oneup.placed_count < 1 || placed_doc(oneup.placed[0]) == nullptr)
                    break;
                if (!doc_name_match(design, design_len, placed_doc(oneup.placed[0])))
                    continue;
                zitemref below{};
                section_path_find(section, section_len, &oneup, &below);
                const bool found = msgcode_ok() && below.section != nullptr && below.section != oneup.section;
                msgcode_clear();
                if (!found)
                    continue;
                last_line = below.section->first;
                itemref_set_append_line(&oneup, last_line, set, &tail, &last);
                if (entry_text.empty())
                    itemref_text_one(&oneup, last_line, &entry_text, &entry_path);
            }
        } else if (std::strncmp(section, SINGLE_KNIFE, OVERLAY_SECTION_LEN) != 0) {
            char path[OVERLAY_SECTION_LEN + 1];
            std::memcpy(path, section, static_cast<size_t>(section_len));
            path[section_len] = '\0';
            zitemref whole{};
            if (section_len > 0 && resolve(path, &whole)) {
                itemref_set_append_line(&whole, 0, set, &tail, &last);
                itemref_text_one(&whole, 0, &entry_text, &entry_path);
            }
        } else {
            zitemref l1{};
            std::vector<zitemtree*> knives;
            if (knives_of_layer(&l1, &knives)) {
                for (zitemtree* k : knives) {
                    last_line = k->first;
                    itemref_set_append_line(&l1, last_line, set, &tail, &last);
                    if (entry_text.empty())
                        itemref_text_one(&l1, last_line, &entry_text, &entry_path);
                }
            }
        }
        msgcode_clear();
        if (entry_text.empty())
            continue;
        if (text->empty()) {
            *text = entry_text;
        } else if (entry_path == previous_path && last_line > 0) {
            // A whole section (line 0) is not added as ",0": that would read
            // back as line 0, not as the whole section, so such an entry
            // keeps its own "(path,0..)".
            char number[32];
            const int n = line_number_text(static_cast<int16_t>(last_line), number);
            text->back() = ',';
            text->append(number, static_cast<size_t>(n)).append(")");
        } else {
            text->append(" ").append(entry_text);
        }
        previous_path = entry_path;
    }
}
