// Print items as the fold model reaches them: the item of an identifier,
// found through the packed names of the document's "TYPES." records.

#include "kernel/fold/print_item_ids.h"

#include <cstdio>

#include "kernel/ruletypes/types_group.h"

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
        if (rec == nullptr || !types_member_real(doc, rec, id_key, &id))
            return 0;
        if (static_cast<int>(id) == identifier)
            return n;
    }
    return 0;
}
