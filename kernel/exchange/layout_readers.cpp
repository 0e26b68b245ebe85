// The DDES3 reader and the flattening of a layout's chain handed to the
// restore of layout files: the reader's design and placement lists and its
// attribute table become the one-up lists and attribute records that the
// restore reads.

#include "kernel/exchange/layout_readers.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "kernel/exchange/import_finish.h"
#include "kernel/files/layout_restore.h"
#include "kernel/model/document.h"
#include "kernel/readers/ddes3_read.h"

namespace {

// The lists of the last load, kept until the next one.
struct zddes3lists {
    std::vector<zoneupentry> oneups;
    std::vector<zoneupentry> places;
    zoneuplist oneup_list{};
    zoneuplist place_list{};
    zimpattrtable table{};
    std::vector<zlayoutattr> attrs;
    std::vector<const char*> tools;
    std::vector<const char*> types;
};

zddes3lists& lists()
{
    static zddes3lists l;
    return l;
}

void list_copy(const zddes3layoutlist* from, std::vector<zoneupentry>* entries, zoneuplist* out)
{
    entries->clear();
    for (const zddes3layoutentry* e = from != nullptr ? from->first : nullptr; e != nullptr; e = e->link) {
        zoneupentry copy{};
        std::snprintf(copy.name, ONEUP_NAME_LEN, "%s", e->name);
        copy.placement = e->placement;
        entries->push_back(copy);
    }
    for (size_t i = 0; i < entries->size(); ++i)
        (*entries)[i].next = i + 1 < entries->size() ? &(*entries)[i + 1] : nullptr;
    *out = {static_cast<int32_t>(entries->size()), 0, entries->empty() ? nullptr : &(*entries)[0]};
}

int ddes3_layout_load(zdoc_tag* doc, zoneuplist** oneups, zoneuplist** placements, zlayoutattrlist* attrs)
{
    zddes3lists& l = lists();
    l.table = zimpattrtable{};
    int32_t layout = 0;
    zddes3layoutlist* designs = nullptr;
    zddes3layoutlist* places = nullptr;
    ddes3_load(doc, nullptr, &layout, &l.table, &designs, &places);
    list_copy(designs, &l.oneups, &l.oneup_list);
    list_copy(places, &l.places, &l.place_list);
    if (designs != nullptr)
        ddes3_layout_list_clear(designs);
    if (places != nullptr)
        ddes3_layout_list_clear(places);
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

}  // namespace

void layout_readers_install()
{
    layout_reader_hooks.ddes3_load = ddes3_layout_load;
    layout_reader_hooks.ddes3_design_read = [](zdoc_tag* doc, const char* name, bool oneup) {
        ddes3_restore(doc, nullptr, name, 0, oneup);
    };
    layout_reader_hooks.layout_flatten = [](zdoc_tag* doc, int mode) { layout_flatten(doc, mode); };
}
