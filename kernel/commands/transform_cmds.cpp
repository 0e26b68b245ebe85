// In-place transforms. The processed scan hands out copies; every changed
// copy waits in the queue of its scan level and replaces the entry at its
// line only after the scan has climbed out of that level, so the scan never
// meets an entry it has changed. Includes have their placement changed and
// are not entered; the items of the placed design stay as they are.

#include "kernel/layout/layout_edit.h"
#include "kernel/commands/transform_cmds.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "kernel/commands/copy_engine.h"
#include "kernel/commands/edit_common.h"
#include "kernel/draw/point_marks.h"
#include "kernel/contour/congruent.h"
#include "kernel/contour/locate.h"
#include "kernel/draw/displist.h"
#include "kernel/draw/refset.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/chain.h"
#include "kernel/geom/point.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/command_tables.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/messages.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/model/picture.h"
#include "kernel/ruletypes/dim_stretch.h"

namespace {

constexpr ztransform_tag identity{0, 0, 1, 0, 0, 1};
// The margin lets an end lying exactly on a window edge count as inside, and lets the zero-size
// box of a picked point catch an end less than 0.005 away in x and y.
constexpr float tol = 0.005f;

// An entry that is not lent owns its item until the item goes into the tree or is freed. A lent
// item belongs to its leaf and must never be freed from the queue.
struct zqueued {
    zitem* item;
    zdoc_tag* doc;
    zitemtree* section;
    zitemtree* leaf;   // the leaf the item was copied from, when the scan shows it
    bool lent;         // the item is the leaf's own, edited where it lies
};

using zqueues = std::array<std::deque<zqueued>, EDIT_LEVELS + 1>;

// The edited items of one level go back over the items they were copied
// from: a known leaf takes its new item in place and the boxes of each
// section are refreshed once for all its leaves; any other item is put back
// by its line.
void write_back(zqueues* q, int level)
{
    std::deque<zqueued>& entries = (*q)[static_cast<size_t>(level)];
    std::vector<zitemtree*> leaves;
    leaves.reserve(entries.size());
    zitemtree* section = nullptr;
    // Boxes are refreshed in batches, one for each run of entries from the same section. The first
    // run flushes a null section with an empty list, so section_leaves_refresh has to accept that.
    auto flush = [&]() {
        section_leaves_refresh(section, leaves);
        leaves.clear();
    };
    for (zqueued& e : entries) {
        zitemref at;
        itemref_init(e.doc, e.section, &at);
        if (e.lent) {
            // Already moved where it lies: its boxes follow whatever happens.
            if (e.section != section) {
                flush();
                section = e.section;
            }
            // The leaf already holds the moved item, so only its box is out of date. That must be
            // put right even after a code, while the display is left out then.
            leaves.push_back(e.leaf);
            if (msgcode_ok())
                item_display(&at, e.item);
            continue;
        }
        // After a code the remaining copies are thrown away, and the tree keeps the items they
        // were made from.
        if (!msgcode_ok()) {
            item_free(&e.item);
            continue;
        }
        // Without a known leaf there is no slot to fill directly, so the reference built from the
        // document and section finds the old item by the line the new one carries.
        if (!e.leaf) {
            itemref_replace_item(e.item, &at);
            item_display(&at, e.item);
            continue;
        }
        if (e.section != section) {
            flush();
            section = e.section;
        }
        // The old item's picture use is given up before the item is freed, because the release
        // still reads it. The new image then registers its own use, which keeps the picture counts
        // in step with the tree.
        zitem* old = e.leaf->item;
        if (old->kind == TIMAGE)
            picture_release(item_as_image(old));
        item_free(&old);
        if (e.item->kind == TIMAGE)
            picture_use(item_as_image(e.item));
        e.leaf->item = e.item;
        leaves.push_back(e.leaf);
        item_display(&at, e.item);
    }
    // No change of section follows the last run, so it needs a flush of its own.
    flush();
    entries.clear();
}

// Drops the edited copies of a level; the items moved where they lie keep
// their move and get their boxes.
void drop_level(zqueues* q, int level)
{
    // Nothing can be rolled back for lent items, as their old values are already overwritten in
    // the tree. Only copies can be dropped without a trace.
    std::deque<zqueued>& entries = (*q)[static_cast<size_t>(level)];
    std::vector<zitemtree*> leaves;
    zitemtree* section = nullptr;
    for (zqueued& e : entries) {
        if (!e.lent) {
            item_free(&e.item);
            continue;
        }
        // Leaves are gathered by section as in write_back, since section_leaves_refresh takes one
        // section at a time.
        if (e.section != section) {
            section_leaves_refresh(section, leaves);
            leaves.clear();
            section = e.section;
        }
        leaves.push_back(e.leaf);
    }
    section_leaves_refresh(section, leaves);
    entries.clear();
}

// A lasso takes precedence over the box. Only the result 1 from itemtree_locate_point counts as
// inside, and the point is copied because the call takes it by a writable pointer.
bool inside(const zinplace* w, const zcoord_tag& p)
{
    if (w->lasso) {
        float angle = 0.0f;
        uint8_t bridged = 0;
        zcoord_tag q = p;
        return itemtree_locate_point(&q, w->lasso_section, &angle, &bridged) == 1;
    }
    return w->box.xmin - tol < p.x && p.x < w->box.xmax + tol && w->box.ymin - tol < p.y && p.y < w->box.ymax + tol;
}

zcoord_tag image(const ztransform_tag& t, const zcoord_tag& p)
{
    zcoord_tag out{};
    xform_apply_point(p.x, p.y, &t, &out);
    return out;
}

// A curve with the window flag: both ends inside move the whole item, one
// end inside moves that end only. True when the item changed.
bool curve_window_move(zdoc_tag* doc, const zinplace* w, zitem* it)
{
    zcoord_tag a{}, b{};
    if (it->kind == TLINE) {
        a = item_as_line(it)->seg.start;
        b = item_as_line(it)->seg.end;
    } else {
        a = item_as_bezier(it)->start;
        b = item_as_bezier(it)->end;
    }
    // Both ends are tested before anything moves. With a box from 0 to 10 in x and y, a line from
    // (5, 5) to (20, 5) has only its start inside, so it is stretched and not shifted.
    bool in_a = inside(w, a), in_b = inside(w, b);
    if (in_a && in_b) {
        xform_apply_item(&w->transform, it);
        return true;
    }
    if (!in_a && !in_b)
        return false;
    // The length has to be read before the move, because bridge_layout needs the old value once
    // the line has its new one.
    float old_length = it->kind == TLINE ? item_as_line(it)->seg.length : 0.0f;
    if (in_a) {
        zcoord_tag p = image(w->transform, a);
        item_move_start(doc, &p, it);
    } else {
        // item_move_start can only move the start, so the item is reversed, moved and reversed
        // back, which restores its direction. The new point comes from b, read before the
        // reversal.
        item_reverse(it);
        zcoord_tag p = image(w->transform, b);
        item_move_start(doc, &p, it);
        item_reverse(it);
    }
    if (it->kind == TLINE)
        bridge_layout(in_a ? 3 : 2, old_length, it);
    return true;
}

// True as soon as the filter could hold anything back: a criterion, a window, or one kind from
// FK_STRAIGHT to FK_ARROW switched off. Callers use it to decide whether a section may be treated
// as moved as a whole.
bool filter_selective(const zseldata* f)
{
    if (f->criteria || f->windows)
        return true;
    for (int k = FK_STRAIGHT; k <= FK_ARROW; k++)
        if (!f->kinds[static_cast<size_t>(k)])
            return true;
    return false;
}

// A placing node takes the transform after its placement; its box follows.
void placement_transform(zdoc_tag* doc, zitemtree* node, const ztransform_tag& t)
{
    if (!node || !node->header || !node->header->placement)
        return;
    // The undo record must be taken while the node still has its old placement.
    change_note_old_node(doc, node);
    zplacement* p = node->header->placement;
    ztransform_tag c;
    xform_compose(p->xform, t, &c);
    p->xform = c;
    // The box is worked out from the new transform, and only then can the sections above take it
    // over. Swapping these two calls would pass the old box upwards.
    placement_extent_set(node);
    itemtree_update_up(node);
}

int plain_values()
{
    return opt_given(KW_NONE) ? opt_value_count(KW_NONE) : 0;
}

}  // namespace

// Moves what w->source names. Placings are changed at once, while other items go through the level
// queues. On return w->changed counts moved items and w->sections counts sections and placings, so
// a caller can tell that nothing was met.
void items_transform_in_place(zinplace* w)
{
    zdoc_tag* doc = w->source.doc ? w->source.doc : current_doc_get();
    w->changed = 0;
    w->sections = 0;
    // Sections and placings carry content that the filter would not see one by one, so they are
    // touched only when no depth limit and no filter could leave part of that content out.
    bool whole = w->all_levels || (seldata_global.depth_limit == 0 && !filter_selective(&seldata_global));
    if (w->source.placed_count > 0) {
        zitemtree* top = w->source.section;
        // Inside a placed design only one case can be handled here: a single placing, with its
        // root section named as a whole. The placing node then moves and the placed design is left
        // alone. Anything deeper or partial is refused.
        bool top_of_design = top && top->header && !top->header->parent;
        if (w->source.placed_count == 1 && whole && top_of_design) {
            placement_transform(doc, w->source.placed[0], w->transform);
            w->sections = 1;
            return;
        }
        msgcode_set("UISWRT");
        return;
    }
    zscandata* s = nullptr;
    zseldata* filter = &seldata_global;
    // Declared outside the block because the scan may go on using the filter through its pointer
    // for the whole loop.
    zseldata all;
    if (w->all_levels) {
        filter_init(&all);
        filter = &all;
    }
    zrefset* refs = w->all_levels ? nullptr : edit_refs_get(KW_NONE, &w->source);
    edit_refs_writable(refs);
    if (msgcode_ok())
        proc_scan_setup(&w->source, filter, refs, 1, identity, nullptr, 3, &s);
    // Without a window every item the scan meets is moved whole: the tree's
    // own items are moved where they lie and their boxes refreshed as the
    // scan leaves their section. Nesting too deep for the level queues stops
    // the scan with a code: there items are moved on copies, so that what
    // was met before the code stays where it was.
    if (!w->window && edit_scan_may_lend(s, refs) && edit_sections_within(w->source.section, EDIT_LEVELS))
        s->copy_items = 0;
    zqueues queues;
    int level = 0;
    zitem* it = nullptr;
    while (s && msgcode_ok() && proc_scan_next(&s, &it)) {
        if (!it)
            continue;
        int g = s->section_depth;
        // The queues have EDIT_LEVELS + 1 slots, so a depth equal to EDIT_LEVELS is still a valid
        // index and the next one is not.
        if (g > EDIT_LEVELS) {
            msgcode_set("UWSLEV");
            edit_scanned_drop(s, &it);
            break;
        }
        // Climbing has already emptied every deeper queue, so these drops normally find nothing
        // and only make sure that a level starts clean.
        if (g > level) {
            for (int l = level + 1; l <= g; l++)
                drop_level(&queues, l);
        } else if (g < level) {
            // The deepest level is written first, so inner sections have their new boxes before
            // the sections around them are handled.
            for (int l = level; l > g; l--)
                write_back(&queues, l);
        }
        level = g;
        zitemtree* section = s->pos.section;
        bool changed = false;
        if (it->kind == TNULL || !section) {
            edit_scanned_drop(s, &it);
            continue;
        }
        if (it->kind == TSECTION) {
            zsectitem* si = item_as_section(it);
            zitemtree* node = it->line > 0 ? section_find_line(section, it->line) : nullptr;
            if (si->include) {
                // The placing is changed directly and not queued. Skipping the section matters in
                // either case: otherwise the scan would go on into the placed design and move its
                // items as well.
                if (whole && node) {
                    placement_transform(doc, node, w->transform);
                    w->sections++;
                }
                scan_skip_section(s);
            } else if (whole && node && node->header) {
                w->sections++;
                if (si->stroke > 0) {
                    // The transform is applied to the scanned section item only to get its new
                    // stroke width. That item is freed below, so the width has to be carried into
                    // the header.
                    xform_apply_item(&w->transform, it);
                    node->header->stroke_width = si->stroke_width;
                }
            }
            item_free(&it);
            continue;
        }
        zitemref at;
        itemref_init(s->pos.doc ? s->pos.doc : doc, section, &at);
        zitemtree* leaf = edit_scanned_leaf(s, it);
        const bool lent = !s->copy_items;
        // Changing a lent item that cannot be matched to its leaf would leave no leaf to refresh.
        // The null leaf set here sends the copy down the by-line path of write_back.
        if (lent && (!leaf || leaf->item != it)) {
            // Not the leaf the scan stands on: edit a copy, put back by its line.
            it = item_copy(it);
            leaf = nullptr;
        }
        const bool in_place = lent && leaf;
        if (it->kind == TLINE || it->kind == TBEZIER) {
            // The old record is noted before the edit, since an item edited in place has no other
            // copy of its old values. With a window it is noted even if neither end turns out to
            // be inside.
            change_note_old_record(doc, s, it);
            if (!w->window) {
                xform_apply_item(&w->transform, it);
                changed = true;
            } else {
                changed = curve_window_move(doc, w, it);
            }
        } else if (!w->window) {
            change_note_old_record(doc, s, it);
            xform_apply_item(&w->transform, it);
            changed = true;
        }
        // Only a copy may be freed here. An item edited in place still belongs to the tree.
        if (!changed) {
            if (!in_place)
                item_free(&it);
            it = nullptr;
            continue;
        }
        w->changed++;
        // The entry takes over the item, so the pointer is cleared to keep the next turn of the
        // loop from touching it.
        queues[static_cast<size_t>(g)].push_back({it, at.doc, section, leaf, in_place});
        it = nullptr;
    }
    if (s)
        scan_end(&s);
    itemref_set_free(&refs);
    // The scan has ended without climbing out of its last levels, so these are still waiting. The
    // code is tested again for each level: if writing one level fails, the levels outside it are
    // dropped.
    for (int l = level; l >= 0; l--) {
        if (msgcode_ok())
            write_back(&queues, l);
        else
            drop_level(&queues, l);
    }
}

zitemtree* lasso_section_get()
{
    zitemref ref{};
    opt_section_by_path_up(opt_first_text(edit_kw::LASSO), &ref);
    if (!msgcode_ok())
        return nullptr;
    // A lasso without content encloses nothing, so it is refused here and inside() never has to
    // test against an empty section.
    if (!ref.section || itemtree_is_empty(ref.section)) {
        msgcode_set("WILNON");
        return nullptr;
    }
    return ref.section;
}

void transform_cmd()
{
    using namespace edit_kw;
    zdoc_tag* doc = current_doc_get();
    zinplace w{};
    w.transform = identity;
    bool coord = opt_given(COORD);
    // COORD asks for curve ends to be moved by the window test, so it makes no sense without a
    // window to test against.
    if (coord) {
        if (!opt_given(WINDOW))
            msgcode_set("UIKCON");
        w.window = true;
    } else {
        w.window = opt_given(LASSO);
    }
    bool pick = false;
    zcoord_tag pick_point{};
    if (msgcode_ok()) {
        float f = doc ? doc->unit : 1.0f;
        int n = plain_values();
        if (n > 0) {
            // The plain values end with the flag. For 3, 4, 1 the flag is 1 and the point is (3,
            // 4) times the document unit. With a zero flag or fewer than three values they stay as
            // they are.
            int first = opt_first_value(KW_NONE);
            float flag = optval(first + n - 1);
            if (flag != 0.0f && n >= 3) {
                // A point: x, y and the flag; no item references follow.
                pick = true;
                pick_point = {optval(first) * f, optval(first + 1) * f};
                // The point's numbers are removed from the plain values, or edit_refs_get would
                // later read them as item references.
                zstate->zoptset.reset(KW_NONE);
            }
        }
        opt_item_filter_level(doc, pick || opt_given(LASSO) ? 0 : 1);
        if (opt_given(WINDOW) && seldata_global.windows)
            w.box = seldata_global.windows->v.box;
        if (opt_given(LASSO) && msgcode_ok()) {
            w.lasso_section = lasso_section_get();
            w.lasso = w.lasso_section != nullptr;
        }
    }
    if (msgcode_ok() && opt_given(FILE_KW))
        msgcode_set("UIKCON");
    zcoord_tag from{}, about{}, disp{}, target{};
    if (msgcode_ok())
        opt_get_transform(&w.transform, &from, &about, &disp, &target);
    if (msgcode_ok() && opt_given(POSITION)) {
        // For a picked point a shift from the point to the target is enough, because scaling,
        // turning and mirroring are refused further down.
        if (pick) {
            w.transform.tx = target.x - pick_point.x;
            w.transform.ty = target.y - pick_point.y;
        } else {
            // The shift is corrected by what is still missing after the rest of the transform. If
            // from lands at x = 4 and the target is at x = 10, tx grows by 6.
            zcoord_tag p = image(w.transform, from);
            w.transform.tx += target.x - p.x;
            w.transform.ty += target.y - p.y;
        }
    }
    // These options change more than the position of existing items, so they bypass the in-place
    // path and go to the one-up edit or the copy engine below.
    bool special = opt_given(FONT) || opt_given(OFFSET) || opt_given(PIPE) || opt_given(STRETCH) ||
                   opt_given(PROCESS) || opt_given(REVERSE) || opt_given(GROUP) || opt_given(REGROUP) ||
                   opt_given(CONVLP5);
    if (msgcode_ok() && !special) {
        if (pick) {
            // The picked point becomes a box of no size, and the tolerance in inside() gives it
            // its reach. With the window set, a line with one end at the point has just that end
            // moved.
            w.box = zsize_tag{pick_point.x, pick_point.x, pick_point.y, pick_point.y};
            w.window = true;
            if (opt_given(SCALE) || opt_given(ROTATE) || opt_given(FROM) || opt_given(NEGATE) ||
                opt_given(ABOUT) || opt_given(WINDOW)) {
                msgcode_set("UIKCON");
            } else {
                // The window is also put into the global filter, replacing earlier ones, so that
                // the scan itself is limited to the point. The filter owns the new node from here
                // on.
                criteria_release(&seldata_global.windows);
                zcriterion* c = criterion_node_alloc();
                c->key = CK_WINDOW;
                c->v.box = w.box;
                c->next = nullptr;
                seldata_global.windows = c;
            }
        }
        if (msgcode_ok())
            opt_get_section(false, &w.source);
        if (msgcode_ok())
            items_transform_in_place(&w);
        // Finding nothing gives a message and not a code, and only when zstate->depth is zero.
        // Sections count too, as a moved placing changes no item of its own.
        if (msgcode_ok() && zstate->depth == 0 && w.changed == 0 && w.sections == 0)
            message_display("WILNON");
    } else if (msgcode_ok()) {
        filter_reset(&seldata_global);
        // Regrouping edits go through the one-up edit; offsets, pipelines,
        // stretches and reversals replace the range by transformed copies
        // made by the copy engine at the same place.
        if (opt_given(FONT) || opt_given(GROUP) || opt_given(REGROUP) || opt_given(CONVLP5))
            layout_apply_edit(doc, current_view_get(), zstate->command);
        else
            copy_engine(false, false);
    }
    // Reached on every path, also after a code, so the window and criteria of this command do not
    // affect the next one.
    filter_reset(&seldata_global);
    // Tracked congruent copies follow the transformed masters.
    if (msgcode_ok())
        cong_sync(doc);
}

// Moves single ends of lines and beziers, named by words such as START(2.10) or END(path,1.25),
// all through the same transform. Words are handled in turn, and a bad one stops the loop while
// the changes from earlier words remain.
void transpt_cmd()
{
    zdoc_tag* doc = current_doc_get();
    std::vector<char> text(CMDTEXT_LEN + 2, '\0');
    int len = 0;
    opt_get_text(KW_NONE, text.data(), &len);
    ztransform_tag t = identity;
    if (msgcode_ok())
        opt_get_transform_pos(&t);
    int p = 0;
    while (msgcode_ok()) {
        while (p < len && static_cast<unsigned char>(text[static_cast<size_t>(p)]) <= ' ')
            p++;
        if (p >= len)
            break;
        int q = p;
        while (q < len && static_cast<unsigned char>(text[static_cast<size_t>(q)]) > ' ')
            q++;
        std::string word(text.data() + p, static_cast<size_t>(q - p));
        p = q;
        // START has five letters, so a bracket found later than index 5 cannot follow a valid tag.
        size_t open = word.find('(');
        if (open == std::string::npos || open > 5) {
            msgcode_set("UIDINV");
            break;
        }
        std::string tag = word.substr(0, open);
        for (char& c : tag)
            c = static_cast<char>(char_upper(static_cast<unsigned char>(c)));
        bool end = tag == "END";
        if (!end && tag != "START") {
            msgcode_set("UIDINV");
            break;
        }
        // Takes what lies between the bracket and the last character of the word. The size test
        // covers a word that ends at its bracket, such as "END(", where the subtraction would wrap
        // round.
        std::string inner = word.substr(open + 1, word.size() > open + 1 ? word.size() - open - 2 : 0);
        // The last comma splits path from line number, so the path may contain commas itself.
        size_t comma = inner.rfind(',');
        std::string path = comma == std::string::npos ? std::string() : inner.substr(0, comma);
        std::string number = comma == std::string::npos ? inner : inner.substr(comma + 1);
        char* stop = nullptr;
        double v = number.empty() ? 0.0 : std::strtod(number.c_str(), &stop);
        // The empty test comes first because stop is still null then. The finite test is needed
        // because strtod also accepts words such as "inf" and "nan".
        if (number.empty() || !stop || *stop != '\0' || !std::isfinite(v)) {
            msgcode_set("UIDINV");
            break;
        }
        double scaled = v * 100.0 + 0.5;
        // A number that names no line (below 0.01 or above 300.00) is
        // refused before it is cut to a line number.
        if (scaled < 1.0 || scaled >= 30001.0) {
            msgcode_set("UILINV");
            break;
        }
        int line = static_cast<int>(scaled);
        zitem* item = nullptr;
        zitemref ref{};
        path_line_item_get(path.c_str(), static_cast<int>(path.size()), line, &item, &ref);
        if (!msgcode_ok()) {
            item_free(&item);
            break;
        }
        if (!item) {
            msgcode_set("UILNEX");
            break;
        }
        // Other kinds have no start point to move. The item fetched above is held by this loop, so
        // each refusal from here on frees it.
        if (item->kind != TLINE && item->kind != TBEZIER) {
            item_free(&item);
            msgcode_set("UILDAT");
            break;
        }
        // A line of a placed design belongs to that design's file: it is
        // not changed from here.
        if (ref.placed_count > 0) {
            item_free(&item);
            msgcode_set("UISWRT");
            break;
        }
        change_note_old_item(doc, &ref, item);
        item_display(&ref, item);
        // Reversing brings the wanted end to the start, the only end item_move_start moves. The
        // second reversal below restores the direction.
        if (end)
            item_reverse(item);
        zcoord_tag a = item->kind == TLINE ? item_as_line(item)->seg.start : item_as_bezier(item)->start;
        zcoord_tag to = image(t, a);
        item_move_start(doc, &to, item);
        if (end)
            item_reverse(item);
        itemref_replace_item(item, &ref);
        if (msgcode_ok()) {
            // The node is looked up again so that what is displayed is the item the tree now
            // holds.
            zitemtree* n = section_find_line(ref.section, line);
            if (n && n->item)
                item_display(&ref, n->item);
        }
    }
}

// Moves everything under the view's current position, or the document's when there is no view,
// ignoring the global filter. The document must not be null if no view exists.
void origin_apply(zdoc_tag* doc, const ztransform_tag& transform)
{
    zinplace w{};
    w.transform = transform;
    w.all_levels = true;
    zview_tag* view = current_view_get();
    itemref_copy(view ? &view->cur : &doc->pos, &w.source);
    items_transform_in_place(&w);
}

void origin_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (!doc) {
        msgcode_set("UWSCUR");
        return;
    }
    filter_reset(&seldata_global);
    ztransform_tag t = identity;
    opt_get_transform_pos(&t);
    if (!msgcode_ok())
        return;
    ztransform_tag inv;
    // Moving the origin one way means moving the items the other way. An origin placed at (10, 0)
    // shifts every item by -10 in x.
    xform_invert(t, &inv);
    origin_apply(doc, inv);
    if (!msgcode_ok())
        return;
    zview_tag* view = current_view_get();
    if (!view || !doc->displayed)
        return;
    if (view->mark_enabled) {
        // The mark is redrawn before the view's fields change, because its old position is read
        // from them. The image of (0, 0) through t is the new origin in the old coordinates.
        zviewcursor old_mark{view->mark_point, view->mark_dir};
        zviewcursor new_mark{image(t, zcoord_tag{0.0f, 0.0f}), view->mark_dir};
        view_mark_redraw(&old_mark, &new_mark);
    }
    ztransform_tag c;
    // The result goes through a temporary, so the window transform is not overwritten while it is
    // being read. The items took the inverse, so the window takes t itself.
    xform_compose(view->window_xform1, t, &c);
    view->window_xform1 = c;
    xform_compose(view->window_xform2, t, &c);
    view->window_xform2 = c;
    // View points are held in design coordinates, so they take the same inverse as the items and
    // keep their place beside them.
    view->cur_point = image(inv, view->cur_point);
    view->mark_point = view->cur_point;
    // Values of 1e10 and above are not treated as an angle and stay unchanged.
    if (view->cur_dir < 1e10f) {
        // The direction is taken between the images of the origin and of a unit vector, so any
        // shift cancels out. With a shift of -10 in x the points are (-10, 0) and (-9, 0) for
        // direction 0, which stays 0.
        zcoord_tag o = image(inv, zcoord_tag{0.0f, 0.0f});
        zcoord_tag d = image(inv, zcoord_tag{std::cos(view->cur_dir), std::sin(view->cur_dir)});
        float dist = 0.0f, dir = 0.0f;
        point_polar_to(&o, &d, &dist, &dir);
        view->cur_dir = dir;
    }
    view->mark_dir = view->cur_dir;
    // Each window can carry further ranges through next_range, so both chains are walked. Without
    // this the view's filter would go on selecting at the old coordinates.
    for (zcriterion* c2 = view->filter.windows; c2; c2 = c2->next) {
        for (zcriterion* r = c2; r; r = r->next_range) {
            zsize_tag b;
            extent_transform(&inv, &r->v.box, &b);
            r->v.box = b;
        }
    }
}
