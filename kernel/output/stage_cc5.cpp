// The CC5 stage: crease paths become channel boxes, tool-3 and tool-4 paths
// are split at the channels and kept outside them; a working section of the
// pieces and the channel outlines is followed around its outer boundary
// from its rightmost point, and the pieces and the boundary go to tool 5.

#include "kernel/output/stage_cc5.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kernel/contour/path_follow.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/draw/point_marks.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/command_tables.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/output/proc_stages.h"
#include "kernel/output/score_ends.h"
#include "kernel/output/stage_cc1.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/option_access.h"

namespace {

// The area compared with this limit is signed, so a path running the opposite way round gives a
// negative value and fails however large it is.
constexpr float follow_area_min = 650.0f;   // square millimetres
constexpr float short_piece = 1.0f;         // pieces this short stay only when joined

ztool5stage* record_of(zchainnode* stage)
{
    return static_cast<ztool5stage*>(*proc_stage_data(stage));
}

// Guards the use of the view cursor and its warning. A null state or a keyword index outside 0 to
// KW_NONE - 1 counts as not given, so opt_given never sees a bad index.
bool window_given()
{
    const int k = keyword_find_cstr("WINDOW");
    return zstate != nullptr && k >= 0 && k < KW_NONE && opt_given(k);
}

void best_take(const zcoord_tag& p, zcoord_tag* best)
{
    *best = p;
}

// The working section of the pieces (type code = line number) and of the
// channel outlines (type 0, pointage 5); the rightmost point to follow from.
zitemtree* tool5_section_build(zdoc_tag* doc, ztool5stage* r, zcoord_tag* best)
{
    // The start value for best lies far to the left, so the first piece long enough to qualify
    // replaces it.
    zitemtree* tree = section_node_new("");
    *best = zcoord_tag{-1e11f, 0.0f};
    zitem* p = r->pieces;
    // The pieces move out of the record and into the section. The head is cleared first, so the
    // clean-up at the end of the pass can't free items that the section now holds.
    r->pieces = nullptr;
    while (p != nullptr) {
        zitem* next = p->link;
        p->link = nullptr;
        const zgeomline_tag& g = item_as_line(p)->seg;
        if (g.length > short_piece && (best->x < g.start.x || best->x < g.end.x)) {
            zcoord_tag m;
            seg_point_at(&g, g.length * 0.5f, &m);
            best_take(m, best);
        }
        // The code is set before the append, while the counter still holds the previous line
        // number. tool5_follow later deletes lines by this code, so it must match the number the
        // section gives the line.
        p->type = static_cast<int16_t>(r->counter + 1);
        section_append_item(doc, p, &tree, &r->counter);
        p = next;
    }
    for (const zcreasebox* b = r->boxes; b != nullptr; b = b->next) {
        zgeomline_tag sides[4];
        box_stadium_sides(b->length, r->margin, sides);
        for (zgeomline_tag& s : sides) {
            // The sides are worked out in the box's own frame and must be mapped back before they
            // can meet the pieces in the section.
            xform_unapply_seg(&b->frame, &s);
            zitem* it = nullptr;
            item_new(&it, TLINE);
            item_as_line(it)->seg = s;
            it->pointage = 5;
            // Zero marks an outline side. Tests for a type above 0 then keep it from being deleted
            // with the boundary or collected as a piece.
            it->type = 0;
            zcoord_tag m;
            seg_point_at(&s, s.length * 0.5f, &m);
            if (m.x > best->x) best_take(m, best);
            section_append_item(doc, it, &tree, &r->counter);
        }
    }
    return tree;
}

// A path that turns back on itself, or encloses less than 650 square
// millimetres, is no boundary.
bool tool5_follow_check(zitem* path)
{
    // Each line's start is compared with the end of the line after it. With (0,0) to (10,0)
    // followed by (10,0) to (0,0), both points are (0,0), so the path is rejected. The warning
    // depends on the WINDOW option, the rejection does not.
    for (zitem* it = path; it != nullptr && it->link != nullptr; it = it->link) {
        const zcoord_tag s = item_start_point_val(it);
        const zcoord_tag e = item_end_point_val(it->link);
        if (point_same(&s, &e)) {
            if (window_given()) {
                view_cursor_follow_item(it);
                console_write_line("Warning: follow problem prevents no pick-up in tool 5.");
            }
            return false;
        }
    }
    return path_signed_area(path) >= follow_area_min;
}

zitem* tool5_follow(zitemtree* tree, const zcoord_tag& best)
{
    const float display = zdispfmt != nullptr ? zdispfmt->gap : 0.254f;
    // The tolerances rise, and the first that yields a path wins, so a loose fit is used only when
    // tighter ones fail. Without a display format, the first is min(0.254, 0.0127) = 0.0127.
    const float tolerances[] = {std::min(display, 0.0127f), 0.15f, 0.25f, 0.45f, 0.8f};
    zitem* path = nullptr;
    for (float tol : tolerances) {
        // The target is passed by address, so it is set back to the start point for every try.
        zcoord_tag target = best;
        path = section_path_follow(tree, best, geom_half_pi, &target, PATH_KEEP_RIGHT, tol);
        if (path != nullptr) break;
    }
    if (path == nullptr) return nullptr;
    // A rejected path is not retried at a looser tolerance. Its pieces are still in the section
    // and go out with the others.
    if (!tool5_follow_check(path)) {
        itemlist_free(&path);
        return nullptr;
    }
    // The pieces on the boundary leave the working section; the channel
    // outlines stay.
    for (const zitem* it = path; it != nullptr; it = it->link)
        if (it->type > 0) section_delete_line(tree, it->type);
    return path;
}

// Copies of the pieces left in the section in the order of their codes;
// short pieces that join neither neighbour are dropped.
zitem* tool5_pieces_collect(zdoc_tag* doc, zitemtree* tree)
{
    std::vector<zitem*> v;
    zscandata* scan = nullptr;
    scan_start_section(doc, tree, nullptr, geom_tol, xform_identity, &scan);
    zitem* it = nullptr;
    while (scan != nullptr && scan_next(&scan, &it)) {
        if (it == nullptr) continue;
        if (it->kind == TLINE && it->type > 0) {
            zitem* c = item_copy(it);
            c->link = nullptr;
            // Sorted insertion puts codes met as 3, 1, 2 into the order 1, 2, 3. The neighbour
            // tests below depend on this order.
            auto pos = std::upper_bound(v.begin(), v.end(), c->type,
                                        [](int16_t code, const zitem* x) { return code < x->type; });
            v.insert(pos, c);
        }
        if (it->kind == TSECTION || it->kind == TNULL) item_free(&it);
    }
    if (scan != nullptr) scan_end(&scan);
    std::vector<zitem*> kept;
    for (size_t i = 0; i < v.size(); ++i) {
        zitem* c = v[i];
        const zgeomline_tag& g = item_as_line(c)->seg;
        bool keep = g.length > short_piece;
        // The look back uses the last piece kept, the look ahead uses the next piece whether or
        // not it will be kept. Two joined pieces of 0.5 therefore save each other: the first meets
        // the next one's start, the second meets the kept one's end.
        if (!keep && !kept.empty()) {
            const zcoord_tag e = item_end_point_val(kept.back());
            keep = point_same(&g.start, &e);
        }
        if (!keep && i + 1 < v.size()) {
            const zcoord_tag s = item_start_point_val(v[i + 1]);
            keep = point_same(&g.end, &s);
        }
        if (keep) kept.push_back(c);
        else item_free(&c);
    }
    return itemlist_from_vector(kept);
}

// Overwrites the type codes, so it must run after the pieces have been sorted and the boundary
// lines deleted by code. The chain then belongs to the stage.
void tool5_emit(zchainnode* stage, const ztool5stage* r, zitem* chain)
{
    for (zitem* it = chain; it != nullptr; it = it->link) {
        it->pointage = r->pointage;
        it->type = 40;
        it->flags1 = 0;
    }
    if (chain != nullptr) itemseq_append_chain(stage, chain);
}

void tool5_passes(zdoc_tag* doc, zchainnode* stage, ztool5stage* r)
{
    // A missing input or an empty split result sets the message code, which skips all output but
    // not the clean-up at the end.
    if (r->pieces == nullptr) {
        msgcode_set("WILNON");
    } else if (r->boxes != nullptr) {
        items_split_by_boxes(r->boxes, r->margin, r->keep_inside != 0, &r->pieces);
        if (r->pieces == nullptr) msgcode_set("WILNON");
    } else {
        console_write_line("Warning: no crease channels found.");
        msgcode_set("WILNON");
    }
    if (msgcode_ok()) {
        itemseq_append_include(stage, "          ");
        zcoord_tag best;
        r->counter = 0;
        zitemtree* tree = tool5_section_build(doc, r, &best);
        zitem* path = tool5_follow(tree, best);
        if (msgcode_ok()) {
            zitem* pieces = tool5_pieces_collect(doc, tree);
            tool5_emit(stage, r, pieces);
            tool5_emit(stage, r, path);
            // The stage has taken the path, so the pointer is cleared to keep the free below from
            // releasing it. If the message code was set, the path is still held here and is freed.
            path = nullptr;
        }
        itemlist_free(&path);
        itemtree_free(&tree);
        if (msgcode_ok()) itemseq_append_null(stage);
    }
    itemlist_free(&r->pieces);
    // The tail would otherwise point at an item already moved or freed when the next section adds
    // its first piece.
    r->tail = nullptr;
    channel_box_list_free(&r->boxes);
}

}  // namespace

void tool5_channel_stage_init(zdoc_tag* doc, zchainnode* stage)
{
    void** data = proc_stage_data(stage);
    // A repeated init releases the old record first. The new one is zeroed, so its lists are empty
    // and its depth is 0.
    if (*data != nullptr) tool5_channel_stage_free(stage);
    auto* r = static_cast<ztool5stage*>(std::calloc(1, sizeof(ztool5stage)));
    r->pointage = 5;
    *data = r;
    stage->word1 = 2;
    float tw1 = 0, tw2 = 0, tw5 = 0, sb5 = 0;
    stage_param_read(doc, "TW1", &tw1);
    if (!msgcode_ok()) return;
    stage_param_read(doc, "TW2", &tw2);
    // TW2 is optional: a failed read is cleared and counts as 0. A failure of TW1, TW5 or SB5
    // leaves the message code set and the margin at 0.
    if (!msgcode_ok()) {
        msgcode_clear();
        tw2 = 0.0f;
    }
    stage_param_read(doc, "TW5", &tw5);
    if (!msgcode_ok()) return;
    stage_param_read(doc, "SB5", &sb5);
    if (!msgcode_ok()) return;
    const float t = tw2 == 0.0f ? tw1 : (tw1 + tw2) * 0.5f;
    const float unit = doc != nullptr ? doc->unit : 1.0f;
    // With TW1 = 2, TW2 = 4, TW5 = 3, SB5 = 1 and unit 1, t is 3 and the margin is (3 + 3) * 0.5 +
    // 1 = 4. With TW2 = 0, t is 2 and the margin 3.5.
    r->margin = ((tw5 + t) * 0.5f + sb5) * unit;
}

void tool5_channel_stage_process(zdoc_tag* doc, zchainnode* stage, zitem* item)
{
    ztool5stage* r = record_of(stage);
    if (r == nullptr) return;
    switch (item->kind) {
    case TLINE:
        if (item->type != 40) return;
        if (item->pointage == 1 || item->pointage == 2) {
            // The margin goes into the box here, so init must have run before the first crease
            // arrives.
            channel_box_add(&item_as_line(item)->seg, r->margin, &r->boxes);
        } else if (item->pointage == 3 || item->pointage == 4) {
            // A copy is stored, so the incoming item and its link stay untouched.
            zitem* c = item_copy(item);
            c->link = nullptr;
            itemlist_append_tail(c, &r->pieces, &r->tail);
        }
        return;
    case TSECTION:
        ++r->depth;
        return;
    case TNULL:
        // Only the null that closes the outermost section starts the passes: two sections and two
        // nulls take the depth through 1, 2, 1, 0. A null at depth 0 is ignored.
        if (r->depth <= 0) return;
        if (--r->depth == 0) tool5_passes(doc, stage, r);
        return;
    default:
        return;
    }
}

void tool5_channel_stage_free(zchainnode* stage)
{
    void** data = proc_stage_data(stage);
    auto* r = static_cast<ztool5stage*>(*data);
    // The stage's data pointer is cleared at the end, so a second call returns here.
    if (r == nullptr) return;
    itemlist_free(&r->pieces);
    channel_box_list_free(&r->boxes);
    std::free(r);
    *data = nullptr;
}
