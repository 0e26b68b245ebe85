// Item references of the editing commands, read from the option values the
// front end leaves: two values and two path texts per reference.

#include "kernel/commands/edit_common.h"

#include "kernel/draw/refset.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/runtime/option_access.h"

zrefset* edit_refs_get(int k, const zitemref* base)
{
    if (!opt_given(k))
        return nullptr;
    int values = opt_value_count(k);
    int texts = opt_text_count(k);
    int count = values / 2;
    // Two texts per reference when the front end wrote one per line value.
    int text_step = texts >= 2 * count ? 2 : 1;
    if (count < 1 || texts < 1)
        return nullptr;
    int first_text = opt_first_text(k);
    int first_value = opt_first_value(k);
    zrefset* head = nullptr;
    zrefset* last = nullptr;
    zitemref previous{};
    char path[TEXT_AREA_LEN];
    for (int i = 0; i < count && (i * text_step) < texts; i++) {
        int len = 0;
        optstr_get_repeat(first_text + i * text_step, path, &len);
        zitemref ref{};
        if (len == 1 && path[0] == '*' && i > 0) {
            itemref_copy(&previous, &ref);
        } else {
            zitemref start{};
            itemref_copy(base, &start);
            path_find_or_parent(path, len, &start, &ref);
        }
        zlinerange* range = nullptr;
        if (msgcode_ok())
            itemref_range_new(&range);
        int v = first_value + 2 * i;
        if (msgcode_ok())
            range->first = optval_get_line_bound(v);
        if (msgcode_ok())
            range->last = optval_get_line_bound(v + 1);
        if (!msgcode_ok()) {
            if (range) {
                zrefset* lone = nullptr;
                itemref_node_new(&lone);
                lone->ranges = range;
                itemref_set_free(&lone);
            }
            itemref_set_free(&head);
            return nullptr;
        }
        if (last && itemref_equal(&last->ref, &ref)) {
            zlinerange* r = last->ranges;
            while (r->next)
                r = r->next;
            r->next = range;
        } else {
            zrefset* set = nullptr;
            itemref_node_new(&set);
            itemref_copy(&ref, &set->ref);
            set->ranges = range;
            if (last)
                last->next = set;
            else
                head = set;
            last = set;
        }
        itemref_copy(&ref, &previous);
    }
    return head;
}
