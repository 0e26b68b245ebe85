// The DDES, DDES3 and CFF2 readers and the flattening of a layout's chain
// handed to the restore of layout files: the readers' design and placement
// lists and their attribute tables become the one-up lists and attribute
// records that the restore reads.

#include "kernel/exchange/layout_readers.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "kernel/core/zstate.h"
#include "kernel/exchange/import_finish.h"
#include "kernel/files/layout_restore.h"
#include "kernel/model/document.h"
#include "kernel/readers/cff2_read.h"
#include "kernel/readers/cff2_scan.h"
#include "kernel/readers/ddes3_read.h"
#include "kernel/readers/ddes_read.h"

namespace {

// The lists of the last load, kept until the next one.
struct zddes3lists {
    // The linked lists below point into these two vectors, so an entry added after linking could
    // move the storage and leave the heads and next pointers dangling.
    std::vector<zoneupentry> oneups;
    std::vector<zoneupentry> places;
    zoneuplist oneup_list{};
    zoneuplist place_list{};
    // The tools and types arrays below hold pointers taken from this table, so it has to stay in
    // place as long as they are in use.
    zimpattrtable table{};
    std::vector<zlayoutattr> attrs;
    std::vector<const char*> tools;
    std::vector<const char*> types;
};

// The load hands out pointers into this one static object, so a second load overwrites what the
// first one returned.
zddes3lists& lists()
{
    static zddes3lists l;
    return l;
}

// Turns a reader's list into a one-up list held in the caller's vector. For entries B and C,
// B.next points at C, C.next is null, the head is B and the count is 2. A null or empty source
// gives count 0 and a null head.
void list_copy(const zddes3layoutlist* from, std::vector<zoneupentry>* entries, zoneuplist* out)
{
    entries->clear();
    for (const zddes3layoutentry* e = from != nullptr ? from->first : nullptr; e != nullptr; e = e->link) {
        zoneupentry copy{};
        // A name that does not fit is cut to ONEUP_NAME_LEN - 1 characters and still ends in a
        // zero byte.
        std::snprintf(copy.name, ONEUP_NAME_LEN, "%s", e->name);
        copy.placement = e->placement;
        entries->push_back(copy);
    }
    // Linking waits until every entry is in, because push_back may reallocate and move the entries
    // already stored.
    for (size_t i = 0; i < entries->size(); ++i)
        (*entries)[i].next = i + 1 < entries->size() ? &(*entries)[i + 1] : nullptr;
    *out = {static_cast<int32_t>(entries->size()), 0, entries->empty() ? nullptr : &(*entries)[0]};
}

// Reads the file once, copies both lists into the static storage and lays the attribute table out
// as plain arrays. The results stay valid until the next call.
int ddes3_layout_load(zdoc_tag* doc, const iofnptrs* fns, zoneuplist** oneups, zoneuplist** placements, zlayoutattrlist* attrs)
{
    zddes3lists& l = lists();
    // Clears the counts and entries of the previous load, which would otherwise still be in the
    // static table.
    l.table = zimpattrtable{};
    int32_t layout = 0;
    zddes3layoutlist* designs = nullptr;
    zddes3layoutlist* places = nullptr;
    ddes3_load(doc, fns, &layout, &l.table, &designs, &places);
    list_copy(designs, &l.oneups, &l.oneup_list);
    list_copy(places, &l.places, &l.place_list);
    // The reader's lists can go only now that list_copy has taken the names and placements from
    // them.
    if (designs != nullptr)
        ddes3_layout_list_clear(designs);
    if (places != nullptr)
        ddes3_layout_list_clear(places);
    // Keeps the loops below within 0 to IMPATTR_MAX whatever count the table carries: -1 gives no
    // pass, IMPATTR_MAX + 1 gives IMPATTR_MAX.
    auto clamp = [](int32_t n) { return n < 0 ? 0 : n > IMPATTR_MAX ? IMPATTR_MAX : n; };
    l.attrs.clear();
    for (int i = 0; i < clamp(l.table.entry_count); ++i)
        l.attrs.push_back({{l.table.entries[i][0], l.table.entries[i][1], l.table.entries[i][2],
                            l.table.entries[i][3]}});
    l.tools.clear();
    for (int i = 0; i < clamp(l.table.tool_count); ++i)
        l.tools.push_back(l.table.tools[i]);
    l.types.clear();
    for (int i = 0; i < clamp(l.table.type_count); ++i)
        l.types.push_back(l.table.types[i]);
    *attrs = {static_cast<int32_t>(l.attrs.size()), l.attrs.data(), static_cast<int32_t>(l.tools.size()),
              l.tools.data(), static_cast<int32_t>(l.types.size()), l.types.data()};
    *oneups = &l.oneup_list;
    *placements = &l.place_list;
    return layout;
}

// What the DDES and CFF2 reads of one restore gather.
struct zdiereads {
    // The design and block reads add to these two tables over a whole restore, and attrs_get turns
    // them into records.
    zddesattrs ddes_attrs{};
    zimpattrtable cff2_table{};
    std::vector<zoneupentry> places;
    zoneuplist place_list{};
    std::vector<zlayoutattr> attrs;
};

zdiereads& reads()
{
    static zdiereads r;
    return r;
}

// Has to run before the reads of a new restore, or the tables would still hold the attributes of
// the last one. The places and attrs vectors need no reset here, since their own functions clear
// them first.
void attrs_reset()
{
    reads().ddes_attrs = zddesattrs{};
    reads().cff2_table = zimpattrtable{};
}

// The flag picks the table. The records live in the shared vector, so the result holds only until
// the next call.
void attrs_get(bool cff2, zlayoutattrlist* out)
{
    zdiereads& r = reads();
    r.attrs.clear();
    if (cff2) {
        const int n = std::clamp(r.cff2_table.cff2_count, 0, CFF2_ATTR_MAX);
        for (int i = 0; i < n; ++i) {
            const int32_t* e = r.cff2_table.cff2_entries[i];
            r.attrs.push_back({{e[0], e[1], e[2], e[3]}});
        }
    } else {
        // A DDES attribute has only two values, so the last two fields are zero: the pair 101, 2
        // becomes 101, 2, 0, 0.
        const int n = std::clamp(r.ddes_attrs.count, 0, DDES_ATTR_MAX);
        for (int i = 0; i < n; ++i)
            r.attrs.push_back({{r.ddes_attrs.pairs[i][0], r.ddes_attrs.pairs[i][1], 0, 0}});
    }
    *out = zlayoutattrlist{};
    out->count = static_cast<int32_t>(r.attrs.size());
    out->attrs = r.attrs.data();
}

// Gets the designs and the copies in separate passes over the input. The placement list is emptied
// and handed out before the code is tested, so the caller has a valid empty list even when the
// first pass fails.
void ddes_lists(zdoc_tag* doc, const iofnptrs* fns, zoneuplist** oneups, zoneuplist** placements)
{
    zdiereads& r = reads();
    *oneups = ddes_designs_list(doc, doc->name, fns);
    r.places.clear();
    r.place_list = zoneuplist{};
    *placements = &r.place_list;
    if (!msgcode_ok())
        return;
    zddeslayoutlist* copies = ddes_layout_list(doc->name, fns);
    for (const zddeslayoutentry* e = copies->first; e != nullptr; e = e->link) {
        zoneupentry copy{};
        std::snprintf(copy.name, ONEUP_NAME_LEN, "%s", e->name);
        copy.placement = e->placement;
        r.places.push_back(copy);
    }
    ddes_layout_list_clear(copies);
    // As in list_copy, the links are set once the vector has stopped growing.
    for (size_t i = 0; i < r.places.size(); ++i)
        r.places[i].next = i + 1 < r.places.size() ? &r.places[i + 1] : nullptr;
    r.place_list = {static_cast<int32_t>(r.places.size()), 0, r.places.empty() ? nullptr : &r.places[0]};
}

// Builds the copies straight into the one document. The list is released whether or not its read
// left a code; only the build is skipped.
void ddes_flat_read(zdoc_tag* doc, const iofnptrs* fns, const char* tune)
{
    zddeslayoutlist* copies = ddes_layout_list(doc->name, fns);
    if (msgcode_ok())
        ddes_layout_build(doc, fns, copies, tune, true);
    ddes_layout_list_clear(copies);
}

}  // namespace

void layout_readers_install()
{
    layout_reader_hooks.ddes3_load = ddes3_layout_load;
    layout_reader_hooks.ddes3_design_read = [](zdoc_tag* doc, const iofnptrs* fns, const char* name, bool oneup) {
        ddes3_restore(doc, fns, name, 0, oneup);
    };
    layout_reader_hooks.layout_flatten = [](zdoc_tag* doc, int mode) { layout_flatten(doc, mode); };
    layout_reader_hooks.attrs_reset = attrs_reset;
    layout_reader_hooks.attrs_get = attrs_get;
    layout_reader_hooks.ddes_lists = ddes_lists;
    layout_reader_hooks.ddes_design_read = [](zdoc_tag* doc, const iofnptrs* fns, const char* tune, const char* name,
                                              bool oneup) {
        // A one-up's order data would be its layout's: it is left out.
        ddes_restore(doc, fns, tune, name, false, &reads().ddes_attrs, oneup, oneup);
    };
    layout_reader_hooks.ddes_flat_read = ddes_flat_read;
    layout_reader_hooks.cff2_oneups = [](zdoc_tag* doc, const iofnptrs* fns, bool called_only) {
        return cff2_scan_oneups(doc, doc->name, fns, called_only ? 1 : 0);
    };
    // The main block and the sub blocks read below share one attribute table, so attrs_get sees
    // the attributes of both.
    layout_reader_hooks.cff2_main_read = [](zdoc_tag* doc, const iofnptrs* fns, const char* parname, bool parflag,
                                            bool resolve, zitem** items) {
        cff2_read_main(doc, fns, parname, parflag, &reads().cff2_table, resolve, items);
    };
    layout_reader_hooks.cff2_block_read = [](zdoc_tag* doc, const iofnptrs* fns, const char* parname, bool parflag,
                                             const char* name, bool with_sd, bool resolve) {
        cff2_read_sub(doc, fns, parname, name, parflag, &reads().cff2_table, with_sd, resolve);
    };
    layout_reader_hooks.cff2_layout_build = [](zdoc_tag* doc, zitem* items, int count, const zoneuplist* oneups,
                                               char* const* names) {
        cff2_layout_build(doc, items, count, oneups, names);
    };
}
