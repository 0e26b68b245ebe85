// The layout record and its sub-records: free lists per kind, the creating
// and releasing operations, and the design, item and group tables that the
// planning and costing work on. Records taken from a free list are cleared
// by their creating operation; a release only moves them and clears links.

#include "kernel/layout/layout_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/layout/layout_costing.h"
#include "kernel/layout/layout_vars.h"
#include "kernel/layout/oneup_outline.h"
#include "kernel/layout/oneup_place.h"
#include "kernel/core/text_routines.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"
#include "platform/win/codepage.h"

namespace {
// Supplies the layout's records from free lists and fills them from the documents chained after
// the layout. Building the tables makes one design record per document and one or more items for
// it, then gathers items with equal rules into groups that copy the rules of their first item.
// Items and groups point to design records without owning them; the layout's slot arrays hold all
// three kinds until they are released together. The free lists are shared by all documents and
// have no locking. Apportioning a run needs the tables to be built first.
zlayout* layout_free_list = nullptr;
zlaydesign* laydesign_free_list = nullptr;
zlayitem* layitem_free_list = nullptr;
zlaygroup* laygroup_free_list = nullptr;
zcostcentre* costcentre_free_list = nullptr;
zlayquantity* layquantity_free_list = nullptr;
zlistcell* listcell_free_list = nullptr;
zlayposition* layposition_free_list = nullptr;
zlaynest* laynest_free_list = nullptr;

// Pops a record of a kind whose link field is `free_next`, or allocates one.
template <typename T>
T* pool_take(T*& list)
{
    T* r = list;
    // The link is read before the clearing assignment below wipes it.
    if (r) list = r->free_next;
    else r = new T;
    *r = T{};
    return r;
}

template <typename T>
void pool_put(T*& list, T* r)
{
    // The record keeps its old contents until it is taken again, so whatever it owns must be
    // released before this call.
    r->free_next = list;
    list = r;
}

// Frees a whole pool of records linked through `link` to the heap.
template <typename T, typename L>
void pool_drain(T*& list, L link)
{
    // The link member is passed in because some kinds chain through free_next and others through
    // next. It is read before the record is deleted.
    while (list) {
        T* r = list;
        list = r->*link;
        delete r;
    }
}

void layout_put(zlayout* l)
{
    // Only the arrays are deleted, not the records they point to, so the slots must have been
    // emptied first. The arrays cannot stay with the pooled record, because taking it again clears
    // the pointers.
    delete[] l->clearances;
    l->clearances = nullptr;
    delete[] l->items;
    delete[] l->groups;
    delete[] l->designs;
    l->items = nullptr;
    l->groups = nullptr;
    l->designs = nullptr;
    pool_put(layout_free_list, l);
}

void ratetexts_release(zcostcentre* c)
{
    textblk_free(&c->description);
    for (zratetext& r : c->rates) {
        textblk_free(&r.text);
        r.run_dependent = 0;
    }
}

// Releases every record the layout holds, then the layout itself.
void layout_release_all(zlayout* l)
{
    costcentre_chain_release(&l->centres);
    costcentre_chain_release(&l->templates);
    layquantity_chain_release(&l->quantities);
    layout_worklists_release(l);
    laynest_chain_release(&l->nests);
    // This must come before layout_put, which deletes the arrays that the slots are found through.
    layout_slots_release(l);
    ratetext_release(&l->die_expression);
    layout_put(l);
}

int embedded_item_count(zdoc_tag* design)
{
    int32_t n = 0;
    var_get_int(design, "TYPES.NITEMS", &n);
    // A design without embedded items may lack the variable, and that is not to be reported as an
    // error.
    msgcode_clear();
    return n;
}

// The item's name cut to 61 bytes (62 when a double-byte character begins at
// the 61st).
void item_name_set(zlayitem* item, const char* name)
{
    size_t n = std::strlen(name);
    if (n > static_cast<size_t>(LAYITEM_NAME_CUT)) {
        const unsigned char* u = reinterpret_cast<const unsigned char*>(name);
        size_t cut = LAYITEM_NAME_CUT;
        // The walk starts at the front because a trail byte cannot be told from a single byte on
        // its own. With a cut of 61, reaching index 60 on a lead byte keeps 62 bytes; stepping
        // from 59 to 61 means that a pair ends exactly at the cut.
        size_t i = 0;
        while (i < static_cast<size_t>(LAYITEM_NAME_CUT - 1)) i += IsDBCSLeadByte(u[i]) ? 2 : 1;
        if (i == static_cast<size_t>(LAYITEM_NAME_CUT - 1) && IsDBCSLeadByte(u[i])) cut = LAYITEM_NAME_CUT + 1;
        n = cut;
    }
    std::memcpy(item->name, name, n);
    item->name[n] = '\0';
}

// Compares the first count entries of both items' rule rows. Pair values must be equal, while
// bleeds may differ by the tolerance; items of different designs never match.
bool item_rules_match(const zlayitem* a, const zlayitem* b, int count)
{
    if (a->design != b->design) return false;
    for (int k = 0; k < count; ++k) {
        if (a->pair[k] != b->pair[k]) return false;
        if (std::fabs(a->bleed_x[k] - b->bleed_x[k]) > LAYOUT_TOLERANCE) return false;
        if (std::fabs(a->bleed_y[k] - b->bleed_y[k]) > LAYOUT_TOLERANCE) return false;
    }
    return true;
}
}  // namespace

void ratetext_release(zratetext* r)
{
    textblk_free(&r->text);
    r->run_dependent = 0;
}

zlayout* zlayout_new(zdoc_tag* doc)
{
    zlayout* l = pool_take(layout_free_list);
    // The slots start out null, which is how the release code tells unused ones.
    l->items = new zlayitem*[LAYOUT_ITEMS_MAX]();
    l->groups = new zlaygroup*[LAYOUT_GROUPS_MAX]();
    l->designs = new zlaydesign*[LAYOUT_DESIGNS_MAX]();
    l->computed_quantity = -1;
    l->quantity_count = 1;
    l->use_gutters = 1;
    if (doc) {
        // A document has one layout at a time, so an earlier one is released with all its records.
        // Without a document the caller holds the only pointer and has to release it.
        zlayout_release(doc);
        doc->layout = l;
    }
    return l;
}

zlayout* layout_get(zdoc_tag* doc)
{
    if (!doc) return nullptr;
    // Creates the layout on first use, so the result is null only for a null document.
    return doc->layout ? doc->layout : zlayout_new(doc);
}

void layout_entry_touch(zdoc_tag* doc)
{
    // Unlike layout_get this creates nothing: a document without a layout is left as it is.
    if (!doc || doc->kind != 3 || !doc->layout) return;
    doc->layout->computed_run = 0;
}

float layout_clearance(const zlayout* layout, int type_a, int type_b)
{
    if (!layout || !layout->clearances || type_a < 0 || type_b < 0) return 0.0f;
    const int n = layout->clearance_count;
    if (type_a >= n || type_b >= n) return 0.0f;
    // The table is square and stored row by row: with 3 types, the pair 1 and 2 is at 1 * 3 + 2 =
    // 5. Types outside the table have a clearance of 0.
    return layout->clearances[static_cast<size_t>(type_a) * n + type_b];
}

void layout_clearance_set(zlayout* layout, int type_a, int type_b, float value)
{
    if (!layout || type_a < 0 || type_b < 0 || type_a > 32767 || type_b > 32767) return;
    const int need = std::max(type_a, type_b) + 1;
    const int n = layout->clearance_count;
    if (need > n || !layout->clearances) {
        const int m = std::max(need, n);
        // Growing changes the row length, so the cells are copied one by one: type pair 1, 0 moves
        // from index 2 in a 2 by 2 table to index 4 in a 4 by 4 one. New cells start at 0.
        float* grown = new float[static_cast<size_t>(m) * m]();
        for (int a = 0; a < n && layout->clearances; ++a)
            for (int b = 0; b < n; ++b)
                grown[static_cast<size_t>(a) * m + b] = layout->clearances[static_cast<size_t>(a) * n + b];
        delete[] layout->clearances;
        layout->clearances = grown;
        layout->clearance_count = m;
    }
    const int m = layout->clearance_count;
    // Both orders of the pair are written, so a lookup need not sort its types.
    layout->clearances[static_cast<size_t>(type_a) * m + type_b] = value;
    layout->clearances[static_cast<size_t>(type_b) * m + type_a] = value;
}

zlaydesign* zlaydesign_new()
{
    zlaydesign* d = pool_take(laydesign_free_list);
    d->rotation_allowed = 1;
    return d;
}

zlayitem* zlayitem_new()
{
    zlayitem* it = pool_take(layitem_free_list);
    it->on = 1;
    // New items thus share the same pair values, and items of one design fall into one group until
    // their rules are changed.
    it->pair.fill(1);
    return it;
}

zlaygroup* zlaygroup_new() { return pool_take(laygroup_free_list); }

zcostcentre* zcostcentre_new()
{
    // Free cost centres are chained through next, so pool_take, which expects free_next, does not
    // fit.
    zcostcentre* c = costcentre_free_list;
    if (c) costcentre_free_list = c->next;
    else c = new zcostcentre;
    *c = zcostcentre{};
    c->type = 1;
    c->used = 1;
    return c;
}

zlayquantity* zlayquantity_new(zdoc_tag* doc, int number_up, int run, float width, float length)
{
    zlayquantity* q = pool_take(layquantity_free_list);
    // The whole number-up is first credited to group 0, in both count tables.
    q->number_up = static_cast<int16_t>(number_up);
    q->oneup_counts[0] = q->number_up;
    q->group_counts[0] = q->number_up;
    q->run = run;
    q->sheet_width = width;
    q->sheet_length = length;
    q->in_use = 1;
    q->run_fixed = 0;
    zlayout* l = doc ? doc->layout : nullptr;
    if (l) {
        int start = 0;
        // Each group owns a block of one-up numbers, and its first n numbers are marked. With 3 up
        // in group 0, one-ups 1 to 3 set bits 0 to 2 of the first word. The next block begins
        // after the block size, not after the count. Numbers beyond LAYQ_ONEUP_BITS are dropped.
        for (int g = 0; g < l->group_count && g < LAYOUT_GROUPS_MAX; ++g) {
            int n = q->oneup_counts[g];
            for (int k = start + 1; k <= start + n && k <= LAYQ_ONEUP_BITS; ++k)
                q->oneup_set[(k - 1) / 32] |= 1u << ((k - 1) % 32);
            start += l->block_sizes[g];
        }
    }
    return q;
}

bool layquantity_has_oneup(const zlayquantity* q, int n)
{
    if (!q || n < 1 || n > LAYQ_ONEUP_BITS) return false;
    // One-ups count from 1 and bits from 0, so one-up 33 is bit 0 of the second word.
    return (q->oneup_set[(n - 1) / 32] >> ((n - 1) % 32)) & 1u;
}

zlistcell* zlistcell_new(void* value)
{
    zlistcell* c = listcell_free_list;
    if (c) listcell_free_list = c->next;
    else c = new zlistcell;
    *c = zlistcell{};
    c->value = value;
    return c;
}

zlaynest* zlaynest_new()
{
    zlaynest* n = laynest_free_list;
    if (n) laynest_free_list = n->next;
    else n = new zlaynest;
    *n = zlaynest{};
    return n;
}

zlayposition* zlayposition_new()
{
    zlayposition* p = layposition_free_list;
    if (p) layposition_free_list = p->next;
    else p = new zlayposition;
    *p = zlayposition{};
    return p;
}

// ---- Release

void zlayout_release(zdoc_tag* doc)
{
    if (!doc || !doc->layout) return;
    zlayout* l = doc->layout;
    // The document lets go of the layout first, so it never points to a record that is already in
    // the pool.
    doc->layout = nullptr;
    layout_release_all(l);
}

void layout_pending_release(zlayout** holder)
{
    if (!*holder) return;
    layout_release_all(*holder);
    *holder = nullptr;
}

// Drops the planning results only; the design, item and group tables and the cost centres stay.
void layout_plan_release(zdoc_tag* doc)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return;
    layquantity_chain_release(&l->quantities);
    layout_worklists_release(l);
    laynest_chain_release(&l->nests);
    // It may point into the quantity chain that has just gone back to the pool.
    l->current_quantity = nullptr;
    l->shown_index = 0;
    l->planning_count = 0;
}

void layout_slots_release(zlayout* l)
{
    if (!l) return;
    if (l->designs) {
        // The full array is searched rather than the counted part, so a table left half built is
        // emptied too.
        for (int i = 0; i < LAYOUT_DESIGNS_MAX; ++i) {
            if (!l->designs[i]) continue;
            // The lists go first, because reusing the record would clear the only pointers to
            // them.
            laydesign_lists_release(l->designs[i]);
            pool_put(laydesign_free_list, l->designs[i]);
            l->designs[i] = nullptr;
        }
    }
    if (l->items) {
        for (int i = 0; i < LAYOUT_ITEMS_MAX; ++i) {
            if (!l->items[i]) continue;
            pool_put(layitem_free_list, l->items[i]);
            l->items[i] = nullptr;
        }
    }
    if (l->groups) {
        for (int i = 0; i < LAYOUT_GROUPS_MAX; ++i) {
            if (!l->groups[i]) continue;
            pool_put(laygroup_free_list, l->groups[i]);
            l->groups[i] = nullptr;
        }
    }
    l->design_count = 0;
    l->item_count = 0;
    l->group_count = 0;
    // Makes the next layout_prepare build the tables again.
    l->loaded = 0;
}

void laydesign_lists_release(zlaydesign* d)
{
    for (zitem*& list : d->item_lists) itemlist_free(&list);
    for (zlistcell*& cells : d->cells) listcell_chain_release(&cells);
    for (zlayposition*& w : d->work) layposition_chain_release(&w);
}

void costcentre_chain_release(zcostcentre** head)
{
    zcostcentre* c = *head;
    while (c) {
        // Both links are saved before the centre joins the free list, which overwrites next.
        // Sub-centres hang from one another through sub, so the inner loop follows that link and
        // not their next.
        zcostcentre* next = c->next;
        zcostcentre* sub = c->sub;
        c->sub = nullptr;
        ratetexts_release(c);
        c->next = costcentre_free_list;
        costcentre_free_list = c;
        while (sub) {
            zcostcentre* s = sub;
            sub = s->sub;
            s->sub = nullptr;
            ratetexts_release(s);
            s->next = costcentre_free_list;
            costcentre_free_list = s;
        }
        c = next;
    }
    *head = nullptr;
}

void layquantity_chain_release(zlayquantity** head)
{
    if (!*head) return;
    // The chain is spliced onto the free list whole, so only its tail has to be found. Quantities
    // use free_next as their link while in use as well, which is why the walk follows it.
    zlayquantity* tail = *head;
    while (tail->free_next) tail = tail->free_next;
    tail->free_next = layquantity_free_list;
    layquantity_free_list = *head;
    *head = nullptr;
}

void layposition_chain_release(zlayposition** head)
{
    if (!*head) return;
    zlayposition* tail = *head;
    while (tail->next) tail = tail->next;
    tail->next = layposition_free_list;
    layposition_free_list = *head;
    *head = nullptr;
}

void laynest_chain_release(zlaynest** head)
{
    if (!*head) return;
    zlaynest* tail = *head;
    while (tail->next) tail = tail->next;
    tail->next = laynest_free_list;
    laynest_free_list = *head;
    *head = nullptr;
}

void layout_worklists_release(zlayout* l)
{
    for (zlayposition*& w : l->worklists) layposition_chain_release(&w);
}

// Releases a single cell: its next is overwritten and the caller's pointer becomes null. To take a
// cell out of the middle of a chain, the following cell must be saved first. The value is not
// freed.
void listcell_release(zlistcell** cell)
{
    if (!*cell) return;
    (*cell)->next = listcell_free_list;
    listcell_free_list = *cell;
    *cell = nullptr;
}

void listcell_chain_release(zlistcell** head)
{
    if (!*head) return;
    zlistcell* tail = *head;
    while (tail->next) tail = tail->next;
    tail->next = listcell_free_list;
    listcell_free_list = *head;
    *head = nullptr;
}

// Gives the pooled records back to the heap. Records still held by a layout are not reached, so
// layouts have to be released beforehand.
void layout_records_release()
{
    pool_drain(layout_free_list, &zlayout::free_next);
    pool_drain(laydesign_free_list, &zlaydesign::free_next);
    pool_drain(layitem_free_list, &zlayitem::free_next);
    pool_drain(laygroup_free_list, &zlaygroup::free_next);
    pool_drain(costcentre_free_list, &zcostcentre::next);
    pool_drain(layquantity_free_list, &zlayquantity::free_next);
    pool_drain(listcell_free_list, &zlistcell::next);
    pool_drain(layposition_free_list, &zlayposition::next);
    pool_drain(laynest_free_list, &zlaynest::next);
}

// ---- Tables

int layout_design_index(const zlayout* l, const zlaydesign* d)
{
    if (!l || !d) return -1;
    for (int i = 0; i < l->design_count; ++i)
        if (l->designs[i] == d) return i;
    return -1;
}

// Returns 2 when the design or item table is full, otherwise 1. After a 2 the entries made so far
// stay in place and loaded stays 0, so the next build starts by releasing them.
int layout_tables_build(zdoc_tag* doc)
{
    zlayout* l = layout_get(doc);
    if (!l) return 1;
    int32_t layout_side = var_get_int_trunc(doc, "SIDE");
    int32_t layout_grain = doc_grain_get(doc);
    msgcode_clear();
    layout_slots_release(l);

    // Starting at next leaves out the layout document itself.
    for (zdoc_tag* d = doc->next; d; d = d->next) {
        if (d->kind == 5) continue;
        int n = embedded_item_count(d);
        // A design without embedded items still gets one item, named after its file.
        int slots = n < 1 ? 1 : n;
        if (l->design_count >= LAYOUT_DESIGNS_MAX) return 2;
        zlaydesign* des = zlaydesign_new();
        // The record enters the table at once, so an early return below cannot lose it.
        l->designs[l->design_count] = des;
        int index = l->design_count++;
        des->doc = d;
        zitemref root;
        itemref_init(d, d->root, &root);
        des->rule_length = d->root ? section_rule_length(&root) : 0.0f;
        int32_t side = var_get_int_trunc(d, "SIDE");
        // Only opposite signs count as reversed: 1 and -1 give -1, while a side of 0 on either
        // part gives 0 and so no reversal.
        des->side_reversed = side * layout_side < 0 ? 1 : 0;
        des->grain_differs = doc_grain_get(d) != layout_grain ? 1 : 0;
        msgcode_clear();
        des->outline_area = oneup_outline_area(d);

        for (int k = 1; k <= slots; ++k) {
            if (l->item_count >= LAYOUT_ITEMS_MAX) return 2;
            zlayitem* it = zlayitem_new();
            if (n > 0) {
                char var[48];
                std::snprintf(var, sizeof var, "TYPES.I%d.ID", k);
                it->id = static_cast<int16_t>(var_get_int_trunc(d, var));
                char name[4097] = "";
                std::snprintf(var, sizeof var, "TYPES.I%d.NAME$", k);
                var_get_string(d, var, name);
                msgcode_clear();
                item_name_set(it, name);
            } else {
                char name[DOC_NAME_LEN];
                // The directory and extension are stripped from a copy, which leaves the
                // document's own name whole.
                std::memcpy(name, d->name, DOC_NAME_LEN);
                name[DOC_NAME_LEN - 1] = '\0';
                path_strip_dir(name);
                path_strip_ext(name);
                item_name_set(it, name);
            }
            it->design = des;
            // The design's index is only a first value; layout_items_group replaces it once the
            // tables are complete.
            it->group = static_cast<int16_t>(index);
            it->overrun = l->default_overrun;
            it->max_overrun = l->default_max_overrun;
            l->items[l->item_count++] = it;
        }
    }
    l->loaded = 1;
    layout_items_group(doc);
    return 1;
}

void layout_items_group(zdoc_tag* doc)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return;
    // Grouping can be repeated on loaded tables after rules change, so the previous groups go back
    // to the pool first.
    for (int i = 0; i < LAYOUT_GROUPS_MAX; ++i) {
        if (!l->groups[i]) continue;
        pool_put(laygroup_free_list, l->groups[i]);
        l->groups[i] = nullptr;
    }
    l->group_count = 0;
    // first[g] is the first item of group g.
    int first[LAYOUT_GROUPS_MAX];
    for (int i = 0; i < l->item_count; ++i) {
        zlayitem* it = l->items[i];
        // An item joins the first group whose first item it matches, otherwise it opens a new one.
        // Since bleeds match within a tolerance, the item order matters: bleeds of 0, 0.8 and 1.6
        // tolerances give two groups, because the third is compared with the first item and not
        // with the second.
        int g = 0;
        while (g < l->group_count && !item_rules_match(l->items[first[g]], it, l->item_count)) ++g;
        if (g == l->group_count) {
            // With the group table full, an item that matches nothing goes to the last group.
            if (g >= LAYOUT_GROUPS_MAX) g = LAYOUT_GROUPS_MAX - 1;
            else first[l->group_count++] = i;
        }
        it->group = static_cast<int16_t>(g);
    }
    for (int g = 0; g < l->group_count; ++g) {
        zlaygroup* grp = zlaygroup_new();
        const zlayitem* head = l->items[first[g]];
        std::snprintf(grp->name, sizeof grp->name, "item%d", g);
        grp->design = head->design;
        grp->design_index = static_cast<int16_t>(layout_design_index(l, head->design));
        // Item rules are indexed by item and group rules by group, so each group is looked up
        // through its first item. If group 1 starts at item 3, entry 1 is taken from the item's
        // entry 3.
        for (int k = 0; k < l->group_count; ++k) {
            grp->pair[k] = head->pair[first[k]];
            grp->pair2[k] = head->pair[first[k]];
            grp->bleed_x[k] = head->bleed_x[first[k]];
            grp->bleed_y[k] = head->bleed_y[first[k]];
        }
        float produced = 0.0f;
        // Items that are switched off keep their group but add nothing to its quantity.
        for (int i = 0; i < l->item_count; ++i)
            if (l->items[i]->group == g && l->items[i]->on) produced += l->items[i]->produced_before_waste;
        grp->produced = produced < 0.0f ? 0.0f : produced;
        grp->rotation_allowed = head->design ? head->design->rotation_allowed : 1;
        l->groups[g] = grp;
    }
}

void layout_items_apportion(zdoc_tag* doc, int run)
{
    zlayout* l = doc ? doc->layout : nullptr;
    if (!l) return;
    for (int i = 0; i < l->item_count; ++i) {
        zlayitem* it = l->items[i];
        // Each item gets the run times its number of one-ups: a run of 1000 with 4 one-ups
        // produces 4000.
        it->produced = static_cast<float>(run) * static_cast<float>(layout_item_oneups(doc, i));
        it->surplus_leader = 0;
    }
    for (int d = 0; d < l->design_count; ++d) {
        zlaydesign* des = l->designs[d];
        zlayitem* leader = nullptr;
        int32_t best = 0;
        des->produced = 0.0f;
        for (int i = 0; i < l->item_count; ++i) {
            zlayitem* it = l->items[i];
            if (it->design != des) continue;
            // Earlier stock counts towards the order: 4000 produced plus 100 previous against an
            // order of 3900 leaves 200.
            int32_t surplus = static_cast<int32_t>(it->produced + static_cast<float>(it->previous) -
                                                   static_cast<float>(it->order));
            // The first item leads even with a shortage, and a tie keeps the earlier one.
            // Surpluses of -50 and -20 make the second item the leader.
            if (!leader || surplus > best) {
                leader = it;
                best = surplus;
            }
            des->produced += it->produced;
        }
        if (leader) leader->surplus_leader = 1;
    }
    // The group quantities are summed from this copy, so they follow a new run only when the items
    // are grouped again.
    for (int i = 0; i < l->item_count; ++i) l->items[i]->produced_before_waste = l->items[i]->produced;
}

// Returns 0 without a document, 3 when the tables overflow and 2 when cost centre templates are
// present; otherwise the result of loading the sheet parameters is passed on. Tables already
// loaded are kept, so edits to their items survive.
int layout_prepare(zdoc_tag* doc)
{
    zlayout* l = layout_get(doc);
    if (!l) return 0;
    int result = layout_sheet_params_load(doc);
    if (!l->loaded && layout_tables_build(doc) == 2) return 3;
    if (l->templates) return l->loaded ? 2 : result;
    return result;
}

// ---- Overlay sections

zitemtree* overlay_section_find(zdoc_tag* doc, int n)
{
    if (!doc) return nullptr;
    char path[32];
    // Position 0 is the main design ":S", and a position such as 2 gives ":O2". The result is null
    // when the path does not resolve.
    if (n == 0) std::snprintf(path, sizeof path, ":S");
    else std::snprintf(path, sizeof path, ":O%d", n);
    zitemref ref;
    if (!doc_path_resolve(doc, path, &ref)) return nullptr;
    return ref.section;
}
