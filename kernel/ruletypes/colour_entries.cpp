// Colour entries: the members CYAN, MAGNTA, YELLOW, BLACK and NAME$ of a
// colour record TYPES.C%d., read through packed names.

#include "kernel/ruletypes/colour_entries.h"

#include <cstdio>
#include <cstring>

#include "kernel/ruletypes/types_group.h"

// Reads colour n of a document by building the part name C%d., looking that record up once and
// fetching each member from it by packed key. The outputs are zeroed first, so a missing member
// leaves 0, and CYAN alone decides whether the colour exists. colour_entry_get wraps this read and
// fills an entry from it.
bool colour_table_read(zdoc_tag* doc, bool with_name, int n, float* cyan, float* magenta, float* yellow,
                       float* black, char* name)
{
    *cyan = *magenta = *yellow = *black = 0.0f;
    if (with_name && name != nullptr)
        name[0] = '\0';
    if (doc == nullptr)
        return false;
    char part[16];
    std::snprintf(part, sizeof part, "C%d.", n);
    zvarindex* rec = types_record_find(doc, part);
    // The keys are packed once, on the first call, and reused for later colours.
    static const int32_t keys[5] = {types_key("CYAN"), types_key("MAGNTA"), types_key("YELLOW"),
                                    types_key("BLACK"), types_key("NAME$")};
    bool found = types_member_real(doc, rec, keys[0], cyan);
    types_member_real(doc, rec, keys[1], magenta);
    types_member_real(doc, rec, keys[2], yellow);
    types_member_real(doc, rec, keys[3], black);
    if (with_name && name != nullptr)
        types_member_string(doc, rec, keys[4], name, COLOUR_NAME_LEN + 1);
    return found;
}

bool colour_entry_get(zdoc_tag* doc, bool with_name, int n, zcolourentry* entry)
{
    char name[COLOUR_NAME_LEN + 1];
    bool found = colour_table_read(doc, with_name, n, &entry->cyan, &entry->magenta, &entry->yellow,
                                   &entry->black, name);
    if (with_name && found) {
        std::memset(entry->name.data(), 0, entry->name.size());
        // The zeroed array is longer than the 19 characters copied, so the name stays terminated.
        std::strncpy(entry->name.data(), name, COLOUR_NAME_LEN - 1);
    }
    return found;
}
