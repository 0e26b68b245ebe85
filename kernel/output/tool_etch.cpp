// Etch codes of the tool sections, by the name or class of the top-level
// section above an item reference.

#include "kernel/output/tool_etch.h"

#include <cstring>

#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"

namespace {

constexpr int16_t CLASS_COUNTER = 9;

struct etch_entry {
    const char* name;
    int16_t code;
};
constexpr etch_entry ETCH_TABLE[] = {
    {"DIE", ETCH_DIE},          {"FSTRIP", ETCH_LOWER},   {"MSTRIP", ETCH_UPPER},
    {"GUILL", ETCH_FRONT_WASTE}, {"BLANK", ETCH_BLANKER}, {"COUNTER", ETCH_NAME_TOOL},
};

bool name_is(const char* name10, const char* word)
{
    char padded[SECTION_NAME_LEN];
    std::memset(padded, ' ', SECTION_NAME_LEN);
    std::memcpy(padded, word, std::strlen(word));
    return std::memcmp(name10, padded, SECTION_NAME_LEN) == 0;
}

}  // namespace

int16_t tool_etch_code(const zitemref* ref)
{
    if (!ref)
        return ETCH_DIE;
    const zitemtree* node = ref->placed_count > 0 ? ref->placed[0] : ref->section;
    // Up to the section whose parent is the root.
    while (node && node->header && node->header->parent && node->header->parent->header &&
           node->header->parent->header->parent)
        node = node->header->parent;
    if (!node || !node->header || !node->header->parent)
        return ETCH_DIE;
    if (node->header->sclass == CLASS_COUNTER)
        return ETCH_NAME_TOOL;
    for (const etch_entry& e : ETCH_TABLE)
        if (name_is(node->header->name, e.name))
            return e.code;
    return ETCH_DIE;
}
