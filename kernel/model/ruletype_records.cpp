// The lookup of a document's rule-type entries by code. The table hangs on the
// document and is built lazily by the rule-type subsystem through its hook.

#include "kernel/model/ruletype_records.h"

#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/core/geom_types.h"

int (*ruletype_table_builder)(zdoc_tag* doc) = nullptr;

zruletype* rule_type_find(zdoc_tag* doc, int16_t code)
{
    if (doc == nullptr)
        return nullptr;
    for (zruletype* e = doc->ruletypes; e != nullptr; e = e->next)
        if (e->code == code)
            return e;
    ruletype_table_builder(doc);
    for (zruletype* e = doc->ruletypes; e != nullptr; e = e->next)
        if (e->code == code)
            return e;
    return nullptr;
}

float rule_item_thickness(zdoc_tag* doc, const zitem* item)
{
    if (item->type >= RULETYPE_USER_FIRST && item->type <= RULETYPE_USER_LAST) {
        const zruletype* e = rule_type_find(doc, item->type);
        if (e != nullptr && e->burn_type == 1 && (e->kind < RTK_ZIPPER || e->kind > RTK_SCALLOP) &&
            e->slot >= geom_tol)
            return e->slot;
    }
    if (item->pointage == 255)
        return POINTAGE_255_WIDTH;
    return static_cast<float>(item->pointage) * POINTAGE_WIDTH;
}
