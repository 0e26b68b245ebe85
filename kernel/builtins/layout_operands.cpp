// Layout-context operands of the cost builtins. The context lives in the
// interpreter state and is set by the layout computations while they run
// costing programs; these routines only read it, and reach the layout
// record and its costing through kernel/layout.

#include "kernel/builtins/layout_operands.h"

#include <cmath>

#include "kernel/layout/layout_costing.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/layout_vars.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/layout/print_items.h"
#include "kernel/model/document.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float INDEX_LIMIT = 1e9f;

// The top real truncated to an integer (a quantity of 1.9 is quantity 1,
// one of -0.5 the current one); false on an empty stack or a value too large
// for an index (nothing is set: the callers report by result).
bool top_index(int* n)
{
    *n = 0;
    if (zstate->value_top < 1)
        return false;
    float x = zstate->value_stack[zstate->value_top];
    if (!(std::fabs(x) < INDEX_LIMIT))
        return false;
    *n = static_cast<int>(x);
    return true;
}

}  // namespace

zdoc_tag* layout_context_doc_get()
{
    if (zstate->layout_context_doc)
        return zstate->layout_context_doc;
    if (zstate->printitem_doc)
        return zstate->printitem_doc;
    return current_doc_get();
}

zlayout* layout_context_record()
{
    zdoc_tag* doc = layout_context_doc_get();
    if (!doc)
        return nullptr;
    if (doc->layout)
        return doc->layout;
    // A load that stops short of the cost centres still leaves a usable
    // record (quantities and inks are read by then); without the sheet, die
    // and board parameters there is none.
    zmsgcode before = zstate->msgcode;
    int prepared = layout_prepare(doc);
    if (prepared == 1 || prepared == 2)
        layout_vars_load(doc);
    else
        zlayout_release(doc);
    zstate->msgcode = before;
    return doc->layout;
}

int ink_index_check()
{
    int n = 0;
    if (!top_index(&n) || n < 1)
        return -1;
    zlayout* l = layout_context_record();
    if (!l || n > l->ink_count || n > LAYOUT_INKS_MAX)
        return -1;
    return n;
}

int quantity_operand()
{
    int n = 0;
    if (!top_index(&n) || n < 0)
        return -1;
    zlayout* l = layout_context_record();
    if (!l || n > l->quantity_count)
        return -1;
    if (n == 0)
        n = l->current_index >= 1 ? l->current_index : 1;
    zmsgcode before = zstate->msgcode;
    layout_set_current(layout_context_doc_get(), n);
    zstate->msgcode = before;
    int centre = zstate->costcentre_index;
    return centre > 0 ? centre - 1 : 0;
}

zcostcentre* costcentre_of_context()
{
    int n = 0;
    if (!top_index(&n) || n < 1)
        return nullptr;
    zlayout* l = layout_context_record();
    if (!l)
        return nullptr;
    zcostcentre* c = costcentre_find(l, n);
    int sub = zstate->printitem_index - 1;
    if (c && c->type >= CENTRE_PER_DESIGN && sub > 0)
        c = costcentre_find_sub(l, n, sub);
    return c;
}

int printitem_index_of(int n)
{
    zdoc_tag* doc = zstate->printitem_doc;
    if (!doc || zstate->layout_context_doc || !doc->layout || n < 0)
        return n;
    zlayout* l = doc->layout;
    int counted = 0;
    for (int i = 0; i < l->item_count && i < LAYOUT_ITEMS_MAX; ++i) {
        const zlayitem* it = l->items ? l->items[i] : nullptr;
        zdoc_tag* design = it && it->design ? it->design->doc : nullptr;
        if (!design)
            continue;
        int k = printitem_index_by_name(design, it->name);
        int type = k > 0 ? printitem_type_at(design, k) : 0;
        if (type < 0)
            type = 0;
        if (l1_count_design_refs(doc, design->name, type) > 0 && counted++ == n)
            return i;
    }
    return n;
}
