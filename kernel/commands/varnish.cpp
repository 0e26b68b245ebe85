// Varnish outlines: closed paths around picked points are turned into
// regions, grown or inset, cut back by the grown rest of the one-up, cleared
// of thin slivers and united; the outlines of the union are the varnish.

#include "kernel/commands/varnish.h"

#include <cmath>
#include <vector>

#include "kernel/commands/edit_common.h"
#include "kernel/commands/offset_by_type.h"
#include "kernel/commands/panels.h"
#include "kernel/contour/chain_offset.h"
#include "kernel/contour/offset_piece.h"
#include "kernel/geom/path_area.h"
#include "kernel/contour/section_region.h"
#include "kernel/draw/loop_cmds.h"
#include "kernel/geom/item_measure.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/layout/layout_record.h"
#include "kernel/layout/oneup_outline.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

// Shared by the subtract, add and offset calls on regions below, so that they all work to the same
// tolerance.
constexpr float REGION_TOL = 0.01f;
constexpr float SLIVER_RATIO = 0.9f;
constexpr float SLIVER_EXTRA = 0.0254f;
constexpr float SLIVER_FACTOR = 0.4f;
constexpr int SLIVER_LAST_LINE = 30000;
constexpr int16_t TYPE_VARNISH = 85;
constexpr int16_t TYPE_VARNISH_OVERLAY = 213;
constexpr int16_t CLASS_VARNISH_OVERLAY = 18;
constexpr int16_t CLASS_GROUP = 1000;
constexpr bool CORNERS_EXTENDED = true;

// Gives null when nothing was built. The list counts as handed over: varnish_build passes copies
// of lists it needs again and does not free the outline after passing it.
zitemtree* section_of(zdoc_tag* doc, zitem* list)
{
    zitemtree* t = nullptr;
    section_build(doc, list, 0, &t);
    return t;
}

// Sub-sections whose outline is long for the area it holds (0.9 x length
// above the signed area) go.
void slivers_drop(zitemtree* section)
{
    std::vector<zitemtree*> entries;
    // The entries are collected before the loop because it deletes lines from the section it would
    // otherwise be walking.
    section_entries(section, true, &entries);
    for (zitemtree* e : entries) {
        if (!e->header || e->first > SLIVER_LAST_LINE)
            continue;
        zitem* items = section_curve_list(e);
        const double len = itemlist_length(items);
        const double area = path_signed_area(items);
        itemlist_free(&items);
        // A 1 x 10 strip has length 22 and area 10, and 19.8 is above 10, so it goes; a 10 x 10
        // square compares 36 with 100 and stays. The area is signed, so an outline with a negative
        // area goes too.
        if (SLIVER_RATIO * len > area)
            section_delete_line(section, e->first);
    }
    itemtree_update_up(section);
}

bool overlay_is_varnish(zdoc_tag* doc)
{
    zitemtree* s = overlay_section_find(doc, doc->current_overlay);
    // A failed lookup only means the ordinary type 85. Its code is cleared because varnish_cmd
    // tests the code after varnish_build and would drop good lines.
    msgcode_clear();
    return s && s->header && s->header->sclass == CLASS_VARNISH_OVERLAY;
}

}  // namespace

// Works in stages: find the path around each point, get the one-up outline, inset the paths or
// combine them as regions, then type the lines. The paths are working data freed on each way out;
// the list in *out belongs to the caller.
int varnish_build(zdoc_tag* doc, const zseldata* filter, const zcoord_tag* points, int count, float d1, float d2,
                  zitem** out)
{
    *out = nullptr;
    zseldata f;
    filter_init(&f);
    filter_from_texts("0..2,1000..", "1..9,13,15,16,223..224,251..256", &f);
    // Only the line criterion is taken from the caller's filter; the other choices stay as the two
    // texts above set them.
    if (filter)
        filter_copy_criterion(filter, CK_LINES, &f);
    std::vector<zitem*> paths;
    auto free_paths = [&]() {
        for (zitem*& p : paths)
            itemlist_free(&p);
    };
    if (count > 0) {
        zitemtree* tree = design_outline_tree(doc, &f, true);
        zitem* items = tree ? section_curve_list(tree) : nullptr;
        for (int i = 0; i < count && msgcode_ok(); ++i) {
            zitem* path = tree ? panel_path_snapped(doc, tree, items, points[i]) : nullptr;
            if (!path) {
                // UINPTH is set only if the search left no code of its own, so a more exact error
                // survives.
                if (msgcode_ok())
                    msgcode_set("UINPTH");
                break;
            }
            paths.push_back(path);
        }
        itemlist_free(&items);
        itemtree_free(&tree);
    }
    filter_reset(&f);
    if (!msgcode_ok()) {
        free_paths();
        return 0;
    }
    zitem* outline = nullptr;
    // A design without an outline is not an error here: the code is cleared and 2 tells the caller
    // that nothing was made.
    if (!oneup_outline_get(doc, 0.0f, &outline) || !outline) {
        itemlist_free(&outline);
        free_paths();
        msgcode_clear();
        return 2;
    }
    zitem* result = nullptr;
    // With d2 = -3 this holds for d1 below 3, so -1 and 1 both take the plain inset. With d1 = 5
    // the grown rest could reach further in than the inset, and the region branch is needed.
    if (d2 < 0 && -d1 > d2 && !paths.empty()) {
        // Inward: each panel inset on its own.
        itemlist_free(&outline);
        zitem* tail = nullptr;
        for (zitem* p : paths) {
            zitem* inset = chain_offset(d2, OFFSET_CORNER_EXTEND, true, p);
            if (!inset)
                continue;
            chain_offset_by_type(d2, d2, -d1, -d1, &inset);
            // A panel can vanish when inset, here or in the call before; it is skipped and the
            // others still give lines.
            if (!inset)
                continue;
            if (tail)
                tail->link = inset;
            else
                result = inset;
            for (tail = inset; tail->link;)
                tail = tail->link;
        }
    } else {
        // The rest of the one-up, grown by d1.
        zitemtree* rest = section_of(doc, outline);
        // All picked panels are taken out of the rest before it is grown, so picked neighbours do
        // not cut each other back; the union joins them later.
        for (zitem* p : paths) {
            if (!msgcode_ok() || !rest)
                break;
            section_region_subtract(zsectregionargs{REGION_TOL, section_of(doc, itemlist_copy(p)), rest});
        }
        // For panels meeting at x = 50 and an offset of 2, the unpicked right one grows left to
        // 48. The picked left one grows to 52 and is then cut back to 48.
        if (msgcode_ok() && rest)
            section_offset_regions(d1, REGION_TOL, CORNERS_EXTENDED, rest);
        zitem* rest_items = rest && msgcode_ok() ? section_curve_list(rest) : nullptr;
        itemtree_free(&rest);
        // Takes the larger size of the two offsets: for 2 and 2 this gives 2 x 0.4 + 0.0254 =
        // 0.8254.
        const float t =
            (d2 <= std::fabs(d1) ? std::fabs(d1) : std::fabs(d2)) * SLIVER_FACTOR + SLIVER_EXTRA;
        zitemtree* united = section_node_new("");
        for (zitem* p : paths) {
            if (!msgcode_ok())
                break;
            zitemtree* b = section_of(doc, itemlist_copy(p));
            if (!b)
                continue;
            section_offset_regions(d2, REGION_TOL, CORNERS_EXTENDED, b);
            if (msgcode_ok() && rest_items)
                section_region_subtract(zsectregionargs{REGION_TOL, section_of(doc, itemlist_copy(rest_items)), b});
            // Shrinking by t and growing back by t removes parts narrower than 2t, about 1.65 for
            // an offset of 2. Slivers are dropped in between, while small, since the second step
            // would enlarge them again.
            if (msgcode_ok())
                section_offset_regions(-t, REGION_TOL, CORNERS_EXTENDED, b);
            if (msgcode_ok())
                slivers_drop(b);
            if (msgcode_ok())
                section_offset_regions(t, REGION_TOL, CORNERS_EXTENDED, b);
            // On success b passes to the union and must not be freed here; after an error it is
            // still ours to free.
            if (msgcode_ok())
                section_region_add(zsectregionargs{REGION_TOL, b, united});
            else
                itemtree_free(&b);
        }
        itemlist_free(&rest_items);
        result = msgcode_ok() ? section_curve_list(united) : nullptr;
        itemtree_free(&united);
    }
    free_paths();
    if (!msgcode_ok() || !result) {
        itemlist_free(&result);
        return 0;
    }
    const int16_t type = overlay_is_varnish(doc) ? TYPE_VARNISH_OVERLAY : TYPE_VARNISH;
    // The lines come from the design's own lines, so type, subtype and flags are all overwritten
    // to leave no trace of what they were.
    for (zitem* it = result; it; it = it->link) {
        it->type = type;
        it->subtype = 0;
        it->flags2 = 0;
    }
    *out = result;
    return 1;
}

void varnish_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (!doc || !doc->in_use || !current_view_get()) {
        msgcode_set("UWSCUR");
        return;
    }
    const int values = opt_given(kwno::K_POSITIONAL) ? opt_value_count(kwno::K_POSITIONAL) : 0;
    if (values < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    const float f = doc_unit_factor();
    // Values go in pairs; an odd last one makes no point.
    std::vector<zcoord_tag> points;
    const int first = opt_first_value(kwno::K_POSITIONAL);
    for (int i = 0; i + 1 < values; i += 2)
        points.push_back({optval(first + i) * f, optval(first + i + 1) * f});
    float d1 = 0.0f, d2 = 0.0f;
    if (opt_given(kwno::K_OFFSET) && opt_value_count(kwno::K_OFFSET) > 0) {
        const int o = opt_first_value(kwno::K_OFFSET);
        d1 = optval_get_length(o, f);
        // A single offset serves for both, so OFFSET 2 grows the rest and the panels by 2 each.
        d2 = opt_value_count(kwno::K_OFFSET) > 1 ? optval_get_length(o + 1, f) : d1;
    }
    if (!msgcode_ok())
        return;
    opt_item_filter_build(doc);
    zitem* lines = nullptr;
    int made = msgcode_ok() ? varnish_build(doc, &seldata_global, points.data(), static_cast<int>(points.size()),
                                            d1, d2, &lines)
                            : 0;
    // The global filter was filled for this command alone and is reset whether or not lines were
    // made.
    filter_reset(&seldata_global);
    // This also covers the result 2, where the command ends without a code and inserts nothing.
    if (made != 1 || !msgcode_ok()) {
        itemlist_free(&lines);
        return;
    }
    zitemtree* into = line_insert_noted("VA", lines, CLASS_GROUP, false);
    // The document is marked as changed only once the new section is in.
    if (into && msgcode_ok()) {
        msgcode_clear();
        change_flag_set(doc);
    }
}
