// The records and run state of the knife runs, each record kind on a free
// list of its own.

#include "kernel/tooling/knife_records.h"

#include "kernel/contour/doubles.h"
#include "kernel/contour/record_pool.h"
#include "kernel/core/current_context.h"
#include "kernel/core/item.h"
#include "kernel/ruletypes/ruletypes_merge.h"
#include "kernel/model/section.h"
#include "kernel/tooling/bridge_edit.h"

// Hands out and takes back the linked records of a knife run and holds the settings that run
// shares. Records come zeroed from their pool, so a new one starts with empty lists and null
// links. A record owns its sides, their places, its segments and its items, and a one-up owns its
// regions. Placements and section headers are only pointed to and outlive the records. A run
// begins with knife_run_start and closes with knife_run_end.
zkniferun knife_run;

namespace {
zrecordpool<zknifeplace> place_pool;
zrecordpool<zknifeside> side_pool;
zrecordpool<zknifeseg> seg_pool;
zrecordpool<zkniferecord> record_pool;
zrecordpool<zkniferegion> region_pool;
zrecordpool<zknifeoneup> oneup_pool;
}   // namespace

// Keeps the run state and the double-line search on the same two values; writing the fields of
// knife_run directly would leave the search on the old ones.
void knife_tolerance_set(float tolerance, float near)
{
    knife_run.tolerance = tolerance;
    knife_run.near = near;
    doubles_set_tolerances(tolerance, near);
}

void knife_run_start()
{
    // Ending first drops whatever an earlier run left behind. It also resets the double-line
    // tolerance, so the knife's own tolerances have to be set after it.
    knife_run_end();
    kept_line_type = kept_line_none;
    knife_run.measuring = false;
    knife_run.build = true;
    knife_run.near_found = false;
    knife_run.overview = false;
    knife_run.measured = 0.0f;
    knife_run.filter_doc = nullptr;
    knife_tolerance_set(knife_tolerance_default, knife_near_default);
}

void knife_run_end()
{
    // The double-line tolerances go back to the kernel's own once the run is
    // over: crossings found after it (arrow shafts, double lines) do not take
    // the knife's.
    doubles_set_tolerance(geom_tol);
    filter_reset(&knife_run.filter);
    // Clearing may keep the memory, so shrink_to_fit asks for it back. The measured length and the
    // near flag are left alone and can still be read until the next start.
    knife_run.counted.clear();
    knife_run.counted.shrink_to_fit();
    knife_run.retired.clear();
    knife_run.retired.shrink_to_fit();
}

// Gives the type number a design's line takes in the layout. Only user types of another design are
// translated; a type 41 of width 2, mirrored, can come back as 42.
int16_t knife_ruletype_to_doc(zdoc_tag* design, const zitem* line, bool mirror)
{
    zdoc_tag* layout = current_doc_get();
    if (line->type < knife_user_type_first || line->type > knife_user_type_last || design == layout ||
        layout == nullptr)
        return line->type;
    zitem* copy = item_copy(line);
    // With the link cut, the merge and the freeing below handle this one item as a whole list.
    copy->link = nullptr;
    items_copy_with_ruletypes(design, layout, mirror ? 2 : 0, &copy);
    const int16_t type = copy != nullptr ? copy->type : line->type;
    itemlist_free(&copy);
    return type;
}

zknifeplace* knife_place_new(zplacement* placement)
{
    zknifeplace* p = pool_take_zeroed(place_pool);
    p->placement = placement;
    return p;
}

void knife_place_free(zknifeplace* place)
{
    pool_push(place_pool, place);
}

zknifeside* knife_side_new()
{
    return pool_take_zeroed(side_pool);
}

// Appends at the end because position matters: place j of one side belongs with place j of the
// record's other side. Duplicates are not filtered out.
void knife_side_add(zknifeside* side, zplacement* placement)
{
    zknifeplace** at = &side->places;
    while (*at != nullptr)
        at = &(*at)->next;
    *at = knife_place_new(placement);
}

int knife_side_count(const zknifeside* side)
{
    int n = 0;
    for (const zknifeplace* p = side ? side->places : nullptr; p != nullptr; p = p->next)
        ++n;
    return n;
}

// Counts j down along the list, so j = 1 passes one place and returns the second. A negative or
// too large j gives null.
zplacement* knife_side_at(const zknifeside* side, int j)
{
    for (const zknifeplace* p = side ? side->places : nullptr; p != nullptr; p = p->next, --j)
        if (j == 0)
            return p->placement;
    return nullptr;
}

bool knife_side_has(const zknifeside* side, const zplacement* placement)
{
    // Compares addresses, so two placements with equal transforms still count as different.
    for (const zknifeplace* p = side ? side->places : nullptr; p != nullptr; p = p->next)
        if (p->placement == placement)
            return true;
    return false;
}

zknifeside* knife_side_copy(const zknifeside* side)
{
    zknifeside* s = knife_side_new();
    for (const zknifeplace* p = side ? side->places : nullptr; p != nullptr; p = p->next)
        knife_side_add(s, p->placement);
    return s;
}

zknifeseg* knife_seg_new()
{
    return pool_take_zeroed(seg_pool);
}

zkniferecord* knife_record_new()
{
    return pool_take_zeroed(record_pool);
}

// Does not follow rec->next, so the caller must unlink the record first.
void knife_record_free(zkniferecord* rec)
{
    if (rec == nullptr)
        return;
    while (zknifeside* s = rec->sides) {
        // The head moves on before the push, since a pushed node belongs to the free list.
        rec->sides = s->next;
        while (zknifeplace* p = s->places) {
            s->places = p->next;
            pool_push(place_pool, p);
        }
        pool_push(side_pool, s);
    }
    while (zknifeseg* g = rec->segs) {
        rec->segs = g->next;
        pool_push(seg_pool, g);
    }
    itemlist_free(&rec->items);
    pool_push(record_pool, rec);
}

void knife_records_free(zkniferecord** list)
{
    while (zkniferecord* r = *list) {
        *list = r->next;
        knife_record_free(r);
    }
}

zkniferegion* knife_region_new()
{
    return pool_take_zeroed(region_pool);
}

// Frees this region alone; it must already be out of its one-up's chain.
void knife_region_free(zkniferegion* region)
{
    pool_push(region_pool, region);
}

zknifeoneup* knife_oneup_new()
{
    return pool_take_zeroed(oneup_pool);
}

void knife_oneups_free(zknifeoneup** list)
{
    while (zknifeoneup* u = *list) {
        *list = u->next;
        while (zkniferegion* r = u->regions) {
            u->regions = r->next;
            pool_push(region_pool, r);
        }
        pool_push(oneup_pool, u);
    }
}

zknifeoneup* knife_oneup_of(zknifeoneup* list, const zplacement* placement)
{
    for (zknifeoneup* u = list; u != nullptr; u = u->next)
        if (u->header != nullptr && u->header->placement == placement)
            return u;
    return nullptr;
}
