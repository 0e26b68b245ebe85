// MOVELASSO and MOVEPOINT. Items come from processed scans over the
// reference sets (or over the current section); changed copies are written
// back at their own lines after each walk, and every change is noted for
// undo before it is made. Inside an ejection-rubber piece the piece and its
// copies are rebuilt afterwards, and the rubber update notes the change.

#include "kernel/commands/lasso_move.h"

#include <cmath>
#include <vector>

#include "kernel/commands/edit_common.h"
#include "kernel/commands/keep_move.h"
#include "kernel/draw/displist.h"
#include "kernel/draw/refset.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/command_tables.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/ruletypes/dim_stretch.h"
#include "kernel/model/section.h"
#include "kernel/tooling/rubber_edit.h"

namespace {

// The first two values are the shift and the last four the matrix, as the move built in lasso_walk
// shows; this one changes nothing.
constexpr ztransform_tag identity{0, 0, 1, 0, 0, 1};
// Greatest distance at which an item's end still counts as lying on the picked point, and half the
// side of the search window: a point at x = 10 is searched from 9.995 to 10.005.
constexpr float tol = 0.005f;

// A changed item waiting to be written back, with the document and section it was read from. These
// are kept because the scan's own position has moved on by the time write_all runs.
struct zmoved {
    zitem* item;
    zdoc_tag* doc;
    zitemtree* section;
};

// Takes over every item in the list: each is either handed to itemref_replace_item or freed. Once
// a message code is set, the remaining items are freed unwritten, while those already written
// stay.
void write_all(std::vector<zmoved>* out)
{
    for (zmoved& m : *out) {
        zitemref at;
        itemref_init(m.doc, m.section, &at);
        if (msgcode_ok()) {
            itemref_replace_item(m.item, &at);
            item_display(&at, m.item);
        } else {
            item_free(&m.item);
        }
    }
    out->clear();
}

void filter_kinds_only(zseldata* f, std::initializer_list<int> kinds)
{
    // Fill, stroke and graphics keep the setting they had; the other kinds in this range are
    // switched off before the wanted ones are switched on.
    for (int k = FK_STRAIGHT; k <= FK_FILEWIN; k++)
        if (k != FK_FILL && k != FK_STROKE && k != FK_GRAPHICS)
            f->kinds[static_cast<size_t>(k)] = 0;
    for (int k : kinds)
        f->kinds[static_cast<size_t>(k)] = 1;
}

// The item's old record noted for undo, unless a rubber update notes the
// change.
void note_old(zdoc_tag* doc, zscandata* s, zitem* it)
{
    if (!rubber_copies_pending())
        change_note_old_record(doc, s, it);
}

// Turns the shift into the absolute target item_move_start takes: a start at (10, 20) moved by (5,
// -2) goes to (15, 18). An item without end points is left as it is. To move an end, callers
// reverse the item around this call.
void move_start_by(zdoc_tag* doc, float tx, float ty, zitem* it)
{
    zcoord_tag a{}, b{};
    if (!item_end_points(it, &a, &b))
        return;
    zcoord_tag to{a.x + tx, a.y + ty};
    item_move_start(doc, &to, it);
}

// One set walked with a processed scan; mode 0 whole, 1 start, 2 end.
void lasso_walk(zdoc_tag* doc, zrefset* set, int mode, bool keep_given, float tx, float ty)
{
    // A null set must stop here, because proc_scan_setup also accepts one: movepoint_cmd passes
    // null to walk a section without a reference set.
    if (!set)
        return;
    zitemref root;
    itemref_init(doc, doc->root, &root);
    zscandata* s = nullptr;
    proc_scan_setup(&root, &seldata_global, set, 1, identity, nullptr, 3, &s);
    // Changed items are collected and written only after the scan has ended, so no section is
    // rewritten while it is being walked.
    std::vector<zmoved> moved;
    ztransform_tag move{tx, ty, 1, 0, 0, 1};
    zcoord_tag v{tx, ty};
    zitem* it = nullptr;
    while (s && msgcode_ok() && proc_scan_next(&s, &it)) {
        if (!it)
            continue;
        zitemtree* section = s->pos.section;
        bool changed = false;
        if (it->kind == TNULL || it->kind == TSECTION || !section) {
            item_free(&it);
            continue;
        }
        bool line = it->kind == TLINE;
        // Read before any change, since bridge_layout needs the length the line had before its end
        // moved.
        float old_length = line ? item_as_line(it)->seg.length : 0.0f;
        if (mode == 0) {
            // Plot text moves only when KEEP was given. The value doesn't matter here: KEEP 0
            // skips keep_move in lasso_move but still lets text move.
            if (it->kind != TPLOTTEXT || keep_given) {
                note_old(doc, s, it);
                xform_apply_item(&move, it);
                changed = true;
            }
        } else if (mode == 1) {
            if (line || it->kind == TARROW || it->kind == TDISTANCE || it->kind == TBEZIER) {
                note_old(doc, s, it);
                move_start_by(doc, tx, ty, it);
                if (line)
                    bridge_layout(3, old_length, it);
                changed = true;
            }
        } else {
            if (line || it->kind == TBEZIER) {
                note_old(doc, s, it);
                // Reversing makes the end the start, so the start routine can move it, and the
                // second reversal restores the direction. A line from (0, 0) to (10, 0) with shift
                // (2, 0) is turned, its start goes from (10, 0) to (12, 0), and it is turned back.
                item_reverse(it);
                move_start_by(doc, tx, ty, it);
                item_reverse(it);
                // The first argument follows the end that moved: 2 here for the end, 3 above for
                // the start.
                if (line)
                    bridge_layout(2, old_length, it);
                changed = true;
            } else if (it->kind == TARROW) {
                note_old(doc, s, it);
                arrow_move_end(&v, it);
                changed = true;
            } else if (it->kind == TDISTANCE) {
                note_old(doc, s, it);
                distdim_stretch_end(doc, &v, it);
                changed = true;
            }
        }
        if (!changed) {
            item_free(&it);
            continue;
        }
        // The list owns the item from here on. The scan's document is preferred, with the
        // command's own as fallback when the scan names none.
        moved.push_back({it, s->pos.doc ? s->pos.doc : doc, section});
        // Cleared so that the next scan step does not get a pointer to an item the list now holds.
        it = nullptr;
    }
    // The loop can also stop on a message code with the scan still open, so it is closed here
    // before anything is written.
    if (s)
        scan_end(&s);
    write_all(&moved);
}

}  // namespace

// Without a positive keep, the sets are walked in the order whole, start, end, and each walk
// writes its results before the next begins. An item in both the start and end sets is therefore
// changed twice, the second time from its updated state. A failure stops the later walks but does
// not take back the earlier ones.
void lasso_move(zdoc_tag* doc, const zlassosets* sets, int keep, bool keep_given, float tx, float ty)
{
    if (!doc || !doc->root)
        return;
    if (keep > 0) {
        keep_move(doc, keep, sets, tx, ty);
        return;
    }
    lasso_walk(doc, sets->whole, 0, keep_given, tx, ty);
    if (msgcode_ok())
        lasso_walk(doc, sets->start, 1, keep_given, tx, ty);
    if (msgcode_ok())
        lasso_walk(doc, sets->end, 2, keep_given, tx, ty);
}

// Errors travel through the message code: each step runs only while none is set, and control still
// reaches the filter reset and the freeing of the sets at the end.
void movelasso_cmd()
{
    using namespace edit_kw;
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    ztransform_tag t = identity;
    zcoord_tag from{}, about{}, disp{}, target{};
    opt_get_transform(&t, &from, &about, &disp, &target);
    zlassosets sets{};
    if (msgcode_ok() && !doc)
        msgcode_set("UWSCUR");
    if (msgcode_ok()) {
        opt_item_filter_level(doc, 0);
        filter_kinds_only(&seldata_global, {FK_STRAIGHT, FK_ARC, FK_BEZIER, FK_ARROW, FK_DIMENSION});
    }
    bool keep_given = opt_given(KEEP);
    int keep = 0;
    if (msgcode_ok() && keep_given)
        keep = opt_get_int(KEEP);
    if (msgcode_ok()) {
        zitemref base;
        if (view)
            itemref_copy(&view->cur, &base);
        else
            itemref_copy(&doc->pos, &base);
        sets.whole = edit_refs_get(KW_NONE, &base);
        // If one set fails, the later ones keep the null from their initialisation.
        if (msgcode_ok())
            sets.start = edit_refs_get(STARTPT, &base);
        if (msgcode_ok())
            sets.end = edit_refs_get(ENDPT, &base);
    }
    // Items of one rubber piece: the move is repeated on the piece's copies
    // by the rubber update; the pending copies never outlive the command.
    char piece_path[RUBBER_PIECE_PATH_MAX + 1] = {};
    bool rubber = false;
    // Must come before the move, because note_old asks during the walks whether rubber copies are
    // pending.
    if (msgcode_ok())
        rubber = rubber_piece_of_refs(doc, sets.whole, sets.start, sets.end, piece_path, sizeof piece_path) != nullptr;
    struct pending_clear {
        // Runs when the function returns, so after rubber_piece_update has had its turn with the
        // pending copies.
        ~pending_clear() { rubber_copies_clear(); }
    } clear_on_exit;
    if (msgcode_ok())
        lasso_move(doc, &sets, keep, keep_given, t.tx, t.ty);
    filter_reset(&seldata_global);
    itemref_set_free(&sets.whole);
    itemref_set_free(&sets.start);
    itemref_set_free(&sets.end);
    if (rubber && msgcode_ok()) {
        // The piece is looked up afresh by its path, since the move has rewritten items in the
        // meantime. A piece that is no longer found ends the command without a message, as the
        // code is cleared.
        zitemtree* piece = section_find_child(doc, doc->root, piece_path);
        msgcode_clear();
        if (piece != nullptr)
            rubber_piece_update(doc, piece);
    }
}

void movepoint_cmd()
{
    using namespace edit_kw;
    zdoc_tag* doc = current_doc_get();
    if (!opt_given(FROM)) {
        msgcode_set("UIDMIS");
        return;
    }
    if (!doc) {
        msgcode_set("UWSCUR");
        return;
    }
    // A point of a rubber piece: the edit is repeated on the piece's copies
    // by the rubber update; the pending copies never outlive the command.
    char piece_path[RUBBER_PIECE_PATH_MAX + 1];
    const bool rubber = rubber_piece_of_command(doc, "FROM", piece_path, sizeof piece_path) != nullptr;
    struct pending_clear {
        ~pending_clear() { rubber_copies_clear(); }
    } clear_on_exit;
    float f = doc->unit;
    zcoord_tag p{};
    opt_get_point(FROM, f, &p);
    if (!msgcode_ok())
        return;
    opt_item_filter_level(doc, 0);
    zcoord_tag v{};
    if (opt_given(POSITION)) {
        zcoord_tag q{};
        opt_get_point(POSITION, f, &q);
        // The shift is target minus picked point: from (10, 10) to (12, 15) gives (2, 5). POSITION
        // wins when BY is given too.
        v = {q.x - p.x, q.y - p.y};
    } else if (opt_given(BY)) {
        opt_get_point(BY, f, &v);
    } else {
        msgcode_set("UIDMIS");
    }
    if (!msgcode_ok()) {
        // The filter is shared by the whole program, so exits after opt_item_filter_level reset
        // it; the earlier returns come before it is touched.
        filter_reset(&seldata_global);
        return;
    }
    // Lines, arcs, arrows and beziers: the kinds whose ends the walk moves.
    filter_kinds_only(&seldata_global, {FK_STRAIGHT, FK_ARC, FK_BEZIER, FK_ARROW});
    zcriterion* c = criterion_node_alloc();
    c->key = CK_WINDOW;
    // The box is given as low x, high x, low y, high y. It only narrows the scan; the walk tests
    // the real distance of each end.
    c->v.box = zsize_tag{p.x - tol, p.x + tol, p.y - tol, p.y + tol};
    c->next = seldata_global.windows;
    c->next_range = nullptr;
    seldata_global.windows = c;
    filter_limit_overlays(&seldata_global);   // locked overlays stay where they are
    zview_tag* view = current_view_get();
    zitemref ref;
    if (view)
        itemref_copy(&view->cur, &ref);
    else
        itemref_copy(&doc->pos, &ref);
    zscandata* s = nullptr;
    proc_scan_setup(&ref, &seldata_global, nullptr, 1, identity, nullptr, 3, &s);
    std::vector<zmoved> moved;
    zitem* it = nullptr;
    while (s && msgcode_ok() && proc_scan_next(&s, &it)) {
        if (!it)
            continue;
        zitemtree* section = s->pos.section;
        zcoord_tag a{}, b{};
        bool curve = it->kind == TLINE || it->kind == TARROW || it->kind == TBEZIER;
        if (!section || !curve || !item_end_points(it, &a, &b)) {
            item_free(&it);
            continue;
        }
        // The distance is round while the window is square: an end off by 0.004 in both x and y
        // lies in the window but about 0.0057 away, so it is refused. The end is tested first, so
        // an item with both ends on the point has only its end moved.
        bool at_end = std::hypot(b.x - p.x, b.y - p.y) <= tol;
        bool at_start = !at_end && std::hypot(a.x - p.x, a.y - p.y) <= tol;
        if (!at_end && !at_start) {
            item_free(&it);
            continue;
        }
        float old_length = it->kind == TLINE ? item_as_line(it)->seg.length : 0.0f;
        // With a rubber piece, the update at the end of the command notes the change instead.
        if (!rubber)
            change_note_old_record(doc, s, it);
        if (at_end)
            item_reverse(it);
        move_start_by(doc, v.x, v.y, it);
        if (at_end)
            item_reverse(it);
        if (it->kind == TLINE)
            bridge_layout(at_end ? 2 : 3, old_length, it);
        moved.push_back({it, s->pos.doc ? s->pos.doc : doc, section});
        it = nullptr;
    }
    if (s)
        scan_end(&s);
    write_all(&moved);
    filter_reset(&seldata_global);
    if (rubber && msgcode_ok()) {
        zitemtree* piece = section_find_child(doc, doc->root, piece_path);
        msgcode_clear();
        if (piece != nullptr)
            rubber_piece_update(doc, piece);
    }
}
