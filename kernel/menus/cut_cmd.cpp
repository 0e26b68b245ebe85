// CUT and REBRIdge: a plain scan of one section hands its lines in order;
// each changed line keeps its place in the tree, whose boxes are refreshed
// upwards, and is noted for undo before it changes.

#include "kernel/menus/cut_cmd.h"

#include "kernel/geom/intersect.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

constexpr double SCAN_TOL = 0.005;
// Modes of bridge_layout, chosen in cut_line_at by which end moved: CUT_END or CUT_START for one
// crossing, SCALED when both ends moved.
constexpr int BRIDGES_SCALED = 1;
constexpr int BRIDGES_CUT_END = 2;
constexpr int BRIDGES_CUT_START = 3;

// Distance along the segment of a point on it.
float along_of(const zgeomline_tag* seg, const zcoord_tag* p)
{
    zcoord_tag foot{};
    float along = 0.0f, offset = 0.0f;
    seg_project_point(seg, p, &foot, &along, &offset);
    return along;
}

}  // namespace

// Changes the item in place and returns false before moving an endpoint when there is no crossing.
// It neither notes the change for undo nor refreshes the boxes of the tree; cut_cmd does both
// around the call, and another caller would have to do the same.
bool cut_line_at(const zgeomline_tag* cutter, bool side, zitem* item)
{
    zgeomline_tag& s = item_as_line(item)->seg;
    int16_t count = 0;
    zcoord_tag p1{}, p2{};
    seg_intersect(&s, cutter, &count, &p1, &p2);
    if (count <= 0)
        return false;
    // Read before the ends move, since bridge_layout needs the length from before the cut.
    float old_length = s.length;
    int mode = BRIDGES_SCALED;
    if (count == 1) {
        zcoord_tag foot{};
        float along = 0.0f, offset = 0.0f;
        // The sign of the start's offset tells which side of the cutter it lies on. When it agrees
        // with side, the start is on the part to drop and moves to the crossing; otherwise the end
        // moves. With a straight cutter along +x, a line from (20,5) to (20,-5) starts on the left
        // and gets the start (20,0).
        seg_project_point(cutter, &s.start, &foot, &along, &offset);
        if ((offset > 0.0f) == side) {
            s.start = p1;
            mode = BRIDGES_CUT_START;
        } else {
            s.end = p1;
            mode = BRIDGES_CUT_END;
        }
    } else {
        // The crossings are not assumed to come in order; sorting them by distance along the line
        // keeps its direction. From (20,8) to (-20,8), crossings at (6,8) and (-6,8) lie 14 and 26
        // along, so (6,8) becomes the start.
        bool first_is_p1 = along_of(&s, &p1) <= along_of(&s, &p2);
        s.start = first_is_p1 ? p1 : p2;
        s.end = first_is_p1 ? p2 : p1;
    }
    // Only endpoints were written above; the derived members, such as the length, must follow
    // before the bridges are laid out.
    seg_recompute(&s);
    bridge_layout(mode, old_length, item);
    return true;
}

void cut_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    zgeomline_tag cutter{};
    bool construction = false;
    zitemref ref{};
    int v = opt_first_value(OPTARG_POSITIONAL);
    int t = opt_text_count(OPTARG_POSITIONAL) > 0 ? opt_first_text(OPTARG_POSITIONAL) : 0;
    if (opt_value_count(OPTARG_POSITIONAL) < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    opt_get_line_item(v, t, false, &cutter, &construction, &ref);
    if (!msgcode_ok())
        return;
    // The cutting line lies in the scanned section too and must not be cut by itself. The cutter
    // is a local copy, so the item is looked up by number and later compared by address.
    int16_t line = optval_get_line(v);
    const zitemtree* own = ref.section ? section_find_line(ref.section, line) : nullptr;
    const zitem* cutting_item = own ? own->item : nullptr;
    // The filter is global state: from here on each way out has to reset it, or a later command
    // would select by these options.
    opt_item_filter_level(doc, 1);
    if (!msgcode_ok()) {
        filter_reset(&seldata_global);
    filter_global_reset();
        return;
    }
    // An arc of positive sweep gives false, which turns the comparison in cut_line_at round, so
    // the part with a positive offset is kept.
    const bool side = cutter.radius < 0.0f || cutter.sweep < 0.0f;
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, SCAN_TOL, &seldata_global, 1, xform_identity, 0, &scan);
    zitem* item = nullptr;
    while (scan != nullptr && scan_next(&scan, &item) != nullptr) {
        if (item == nullptr)
            continue;
        if (item->kind == TNULL || item->kind == TSECTION) {
            item_free(&item);  // made by the scan for its caller
            continue;
        }
        if (item->kind != TLINE || item == cutting_item)
            continue;
        zitemtree* leaf = scan->node[static_cast<size_t>(scan->li)];
        // Only a crossed line changes: the test runs on a copy of its segment.
        zgeomline_tag probe = item_as_line(item)->seg;
        int16_t count = 0;
        zcoord_tag p1{}, p2{};
        seg_intersect(&probe, &cutter, &count, &p1, &p2);
        if (count <= 0)
            continue;
        // The order matters: the old leaf is noted while the line is still uncut, then the box is
        // taken from the cut item and carried up to the parents, and the new state is noted last.
        change_note_old_leaf(doc, leaf);
        cut_line_at(&cutter, side, item);
        item_extent(item, &leaf->extent);
        itemtree_update_up(leaf);
        change_note_new_leaf(doc, leaf);
    }
    if (scan != nullptr)
        scan_end(&scan);
    filter_reset(&seldata_global);
    filter_global_reset();
}

void rebridge_cmd(zdoc_tag* doc)
{
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    zitemref ref{};
    opt_get_section(true, &ref);
    if (!msgcode_ok())
        return;
    opt_item_filter_level(doc, 0);
    if (!msgcode_ok()) {
        filter_reset(&seldata_global);
    filter_global_reset();
        return;
    }
    zscandata* scan = nullptr;
    scan_start(&ref, nullptr, SCAN_TOL, &seldata_global, 1, xform_identity, 0, &scan);
    zitem* item = nullptr;
    while (scan != nullptr && scan_next(&scan, &item) != nullptr) {
        if (item == nullptr)
            continue;
        if (item->kind == TNULL || item->kind == TSECTION) {
            item_free(&item);
            continue;
        }
        if (item->kind != TLINE)
            continue;
        // Noted for each line that passes the filter, before its bridges change, even if they come
        // out the same. No endpoint is written here, so no box needs refreshing.
        change_note_old_record(doc, scan, item);
        item_bridges_auto(doc, item);
    }
    if (scan != nullptr)
        scan_end(&scan);
    filter_reset(&seldata_global);
    filter_global_reset();
}
