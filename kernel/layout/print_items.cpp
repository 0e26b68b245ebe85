// Print items of a design, read from the "TYPES." variables one field at a
// time. A text longer than its field is cut at the field's end.

#include "kernel/layout/print_items.h"

#include <cstdio>
#include <cstring>

#include "kernel/runtime/zstate.h"
#include "kernel/model/var_access.h"

namespace {

constexpr int VAR_TEXT_LEN = 4097;

// The text of a variable of item n cut to room - 1 characters; empty when missing.
void item_text(zdoc_tag* doc, int n, const char* field, char* out, int room)
{
    char var[32];
    std::snprintf(var, sizeof var, "TYPES.I%d.%s", n, field);
    char text[VAR_TEXT_LEN];
    if (var_get_string(doc, var, text) == 0)
        text[0] = '\0';
    msgcode_clear();
    std::snprintf(out, static_cast<size_t>(room), "%s", text);
}

} // namespace

int printitem_count_get(zdoc_tag* doc, int16_t* count)
{
    *count = 0;
    float n = 0.0f;
    if (doc == nullptr || var_get_real(doc, "TYPES.NITEMS", &n) == 0) {
        msgcode_clear();
        return 0;
    }
    *count = static_cast<int16_t>(n);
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
