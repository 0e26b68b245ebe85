// The CC4 stage: cuts and creases of one design gathered into two working
// sections; at the close of the design the outline is followed along the
// cuts, the score ends of inner cuts and outline are built, paired and
// bridged, and the tool-3 pieces and the tool-4 path go out.

#include "kernel/output/stage_cc4.h"

#include <cmath>
#include <cstdlib>

#include "kernel/contour/path_follow.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/draw/point_marks.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/item_attr_set.h"
#include "kernel/geom/path_area.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/output/proc_stages.h"
#include "kernel/output/score_ends.h"
#include "kernel/output/stage_cc1.h"
#include "kernel/output/tool4_path.h"
#include "kernel/runtime/console.h"

namespace {

// Turns a stream of section, line and end items into TOOL3 and TOOL4 output on the stage node.
// crease_channel_stage_init attaches the zchannelstage record and must come first, as items are
// ignored without it. crease_channel_stage_process copies lines into the record and, when the
// section depth returns to 0, runs passes() and clears the record for the next design. The passes
// share that record: the outline must exist before score ends are built on it, and those before
// the tool-4 path. The message code decides at several points whether work goes on.
constexpr float outline_area_min = 650.0f;   // square millimetres
constexpr float crease_reach = 12.7f;        // an outline item ends this near the creases' left
constexpr float cut_min_length = 0.005f;
// Both length limits are exclusive: a crease exactly 0.5 long is not gathered.
constexpr float crease_min_length = 0.5f;
constexpr float straight_radius = 500.0f;
// Start value of the running maximum and minimum, so far out that the first cut and the first
// crease replace it.
constexpr float far_abscissa = 1e11f;

zchannelstage* record_of(zchainnode* stage)
{
    return static_cast<zchannelstage*>(*proc_stage_data(stage));
}

// The gathered state cleared for the next design; parameters stay.
void record_reset(zchannelstage* r)
{
    // Null pointers must be left behind here, since section_of and section_empty read null as
    // nothing gathered.
    itemlist_free(&r->tool4);
    itemtree_free(&r->creases);
    itemtree_free(&r->cuts);
    itemlist_free(&r->outline);
    itemlist_free(&r->inner_cuts);
    score_ends_free(&r->outline_ends);
    score_ends_free(&r->cut_ends);
    r->cut_xmax = -far_abscissa;
    r->crease_xmin = far_abscissa;
    r->rightmost = zgeomline_tag{};
    r->counter = 0;
    r->depth = 0;
}

// Sections are made only when the first item arrives. Making them earlier would turn section_empty
// false and let a design without creases past the check in passes().
zitemtree* section_of(zitemtree** tree)
{
    if (*tree == nullptr) *tree = section_node_new("");
    return *tree;
}

bool section_empty(const zitemtree* tree)
{
    return tree == nullptr;
}

void gather(zchannelstage* r, zdoc_tag* doc, zitem* item)
{
    const zgeomline_tag& g = item_as_line(item)->seg;
    // Written as a negation so that a length that is not a number is dropped too.
    if (!(g.length > cut_min_length)) return;
    // Only the class is mapped. The copies keep their input type, which is how
    // crease_type3_to_cuts can still tell type 3 from type 2.
    const int16_t type = channel_input_type(r, item->type);
    if (type == 1 || type == 10) {
        if (g.start.x > r->cut_xmax) {
            r->cut_xmax = g.start.x;
            r->rightmost = g;
        } else if (g.end.x > r->cut_xmax) {
            r->cut_xmax = g.end.x;
            r->rightmost = g;
        }
        // Each cut is copied twice because the copies have different owners: the list inner_cuts,
        // which is thinned out later, and the section the outline is followed on.
        zitem* c = item_copy(item);
        c->link = nullptr;
        itemlist_append(&r->inner_cuts, c);
        zitem* c2 = item_copy(item);
        c2->link = nullptr;
        section_of(&r->cuts);
        section_append_item(doc, c2, &r->cuts, &r->counter);
    } else if (type == 2 && g.length > crease_min_length) {
        if (g.start.x < r->crease_xmin) r->crease_xmin = g.start.x;
        else if (g.end.x < r->crease_xmin) r->crease_xmin = g.end.x;
        zitem* c = item_copy(item);
        c->link = nullptr;
        section_of(&r->creases);
        section_append_item(doc, c, &r->creases, &r->counter);
    }
}

zitem* follow_from(zchannelstage* r, const zcoord_tag& from)
{
    // The target equals the starting point, so the follow is asked for a path that returns to
    // where it began. Without a display format the gap is 0.254.
    const float display = zdispfmt != nullptr ? zdispfmt->gap : 0.254f;
    zcoord_tag target = from;
    return section_path_follow(r->cuts, from, geom_half_pi, &target, PATH_KEEP_LEFT, display);
}

// The closed outline along the cuts from the rightmost cut; "UINPTH" when
// there is none of 650 square millimetres.
void outline_follow(zchannelstage* r)
{
    // Up to two follows are made. The first must enclose enough area and reach the left side of
    // the creases, otherwise a second starts from another point and is tested for area and closure
    // only. On success r->outline owns the path; on failure the path, the inner cuts and the cut
    // section are freed.
    const zcoord_tag start1 = r->rightmost.start;
    zitem* path = follow_from(r, start1);
    bool retained = false;
    if (path != nullptr) {
        // The area is signed, so a path running round the other way is negative and fails here
        // too.
        if (path_signed_area(path) < outline_area_min) {
            itemlist_free(&path);
        } else {
            // One item ending left of the limit is enough. With crease_xmin = 30 the limit is
            // 42.7: an outline with a corner at x = 0 is kept, a loop wholly to the right of 42.7
            // is not.
            for (const zitem* it = path; it != nullptr && !retained; it = it->link)
                retained = item_end_point_val(it).x < r->crease_xmin + crease_reach;
            if (!retained) {
                // A large path that stays too far right still helps: the second follow starts from
                // the end of its last item.
                zitem* last = path;
                while (last->link != nullptr) last = last->link;
                r->rightmost = item_as_line(last)->seg;
                itemlist_free(&path);
            }
        }
    }
    zcoord_tag start = start1;
    if (!retained) {
        // Whatever the first follow reported must not count against the second.
        msgcode_clear();
        start = r->rightmost.end;
        path = follow_from(r, start);
    }
    if (path != nullptr) {
        msgcode_clear();
        const int count = itemlist_count(path);
        zitem* marked = path;
        if (path_signed_area(path) < outline_area_min) {
            msgcode_set("UINPTH");
            // Moves the mark towards the middle of a path that is too small: with 6 items the loop
            // steps twice and the third is marked.
            if (count >= 4)
                for (int i = 0; i < count / 2 - 1; ++i) marked = marked->link;
        } else {
            while (marked->link != nullptr) marked = marked->link;
        }
        view_cursor_follow_item(marked);
        const zcoord_tag e = item_end_point_val(marked);
        // For a path that is large enough, marked is its last item, so this tests that the path
        // closes on its start. For a small one the code is already set.
        if (point_dist(e.x, e.y, start.x, start.y) > geom_tol) msgcode_set("UINPTH");
        if (msgcode_ok()) r->outline = path;
        else itemlist_free(&path);
    } else {
        msgcode_set("UINPTH");
    }
    if (!msgcode_ok()) {
        itemlist_free(&r->inner_cuts);
        itemtree_free(&r->cuts);
    }
}

void outline_cuts_drop(zchannelstage* r)
{
    // One end with an offset below geom_tol from an outline item is enough to drop a cut, so a cut
    // running inwards from the outline goes as well.
    for (zitem** pc = &r->inner_cuts; *pc != nullptr;) {
        zitem* cut = *pc;
        const zgeomline_tag& g = item_as_line(cut)->seg;
        zsize_tag box;
        seg_extent(&g, &box);
        // The box of a level or upright cut is flat; growing it keeps rounding from hiding an
        // outline item that lies on the cut.
        extent_grow(&box, geom_tol, &box);
        bool touches = false;
        for (const zitem* o = r->outline; o != nullptr && !touches; o = o->link) {
            const zgeomline_tag& os = item_as_line(o)->seg;
            if (!seg_in_box(&os, &box)) continue;
            zcoord_tag foot;
            float a = 0, off0 = 0, off1 = 0;
            seg_project_point(&os, &g.start, &foot, &a, &off0);
            seg_project_point(&os, &g.end, &foot, &a, &off1);
            touches = std::fabs(off0) < geom_tol || std::fabs(off1) < geom_tol;
        }
        if (touches) {
            *pc = cut->link;
            cut->link = nullptr;
            item_free(&cut);
            // pc stays put, because its slot already holds the cut that follows.
            continue;
        }
        pc = &cut->link;
    }
}

bool crease_of_outline_end(const zchannelstage* r, const zitem* crease)
{
    // Compared by address, so this works for items of the crease section itself and not for copies
    // of them.
    for (const zscoreend* se = r->outline_ends; se != nullptr; se = se->next)
        if (se->crease1 == crease || se->crease2 == crease) return true;
    return false;
}

void crease_type3_to_cuts(zchannelstage* r, zdoc_tag* doc)
{
    // Needs the outline score ends already built, as type 3 creases that belong to one are left
    // out.
    if (r->creases == nullptr) return;
    zitem* found = nullptr;
    zscandata* scan = nullptr;
    scan_start_section(doc, r->creases, nullptr, geom_tol, xform_identity, &scan);
    zitem* it = nullptr;
    while (scan != nullptr && scan_next(&scan, &it)) {
        if (it == nullptr) continue;
        if (it->kind == TLINE) {
            if (it->type == 3 && !crease_of_outline_end(r, it)) {
                zitem* c = item_copy(it);
                c->link = nullptr;
                itemlist_append(&found, c);
            }
        } else if (it->kind == TSECTION || it->kind == TNULL) {
            // Section and end items from the scan are freed here; the lines still belong to the
            // crease section.
            item_free(&it);
        }
    }
    if (scan != nullptr) scan_end(&scan);
    while (found != nullptr) {
        zitem* next = found->link;
        found->link = nullptr;
        section_of(&r->cuts);
        section_append_item(doc, found, &r->cuts, &r->counter);
        found = next;
    }
}

// Runs once per design. The variable open counts the sections begun in the output and not yet
// ended, so every way out can balance the stream.
void passes(zdoc_tag* doc, zchainnode* stage, zchannelstage* r)
{
    int open = 0;   // sections opened in the output
    if (section_empty(r->creases)) console_write_line("Warning: creases must be type 2.");
    if (r->inner_cuts != nullptr && !section_empty(r->creases)) outline_follow(r);
    else msgcode_set("WILNON");
    if (msgcode_ok()) {
        outline_cuts_drop(r);
        if (r->inner_cuts != nullptr) score_ends_build(doc, r, 0, r->inner_cuts, &r->cut_ends);
        score_ends_build(doc, r, 1, r->outline, &r->outline_ends);
        if (r->cut_ends != nullptr) {
            score_ends_pair(doc, r);
            score_ends_reorder(r);
            if (r->cut_ends != nullptr) score_ends_bridge(doc, r);
        }
        itemseq_append_include(stage, "          ");
        itemseq_append_include(stage, "TOOL3     ");
        open = 2;
        if (r->cut_ends != nullptr) score_ends_emit(stage, r->cut_ends);
        itemlist_free(&r->inner_cuts);
        // Must come before the creases are freed, and before outline_tool4 so that it finds these
        // creases among the cuts.
        crease_type3_to_cuts(r, doc);
        if (r->outline_ends != nullptr) outline_tool4(doc, r);
        itemtree_free(&r->cuts);
        itemlist_free(&r->outline);
        // From here on the crease pointers in outline_ends must not be read; score_ends_emit uses
        // the chains only.
        itemtree_free(&r->creases);
        score_ends_free(&r->cut_ends);
        if (msgcode_ok()) {
            if (r->outline_ends != nullptr) score_ends_emit(stage, r->outline_ends);
            itemseq_append_null(stage);
            open = 1;
        }
        score_ends_free(&r->outline_ends);
        // TOOL3 is closed by now and open is 1, so this failure gives blank section, TOOL3, end,
        // and one more end from the closing loop.
        if (r->tool4 == nullptr && msgcode_ok()) msgcode_set("PCC4JA");
    }
    if (msgcode_ok()) {
        itemseq_append_include(stage, "TOOL4     ");
        itemlist_set_type(r->tool4, 4, 40, true);
        arcs_straighten(r->tool4);
        itemseq_append_chain(stage, r->tool4);
        // The output has the items now; a pointer kept here would let record_reset free them.
        r->tool4 = nullptr;
        itemseq_append_null(stage);
        itemseq_append_null(stage);
        open = 0;
    } else {
        itemlist_free(&r->tool4);
    }
    // What a failure left open is closed, so that the stream stays balanced.
    for (; open > 0; --open) itemseq_append_null(stage);
}

}  // namespace

int16_t channel_input_type(const zchannelstage* r, int16_t type)
{
    // With the values set at init, 3 counts as a crease (2) and 4 as a cut (1). Other types pass
    // unchanged.
    if (type == 3) return r->type_of_3;
    if (type == 4) return r->type_of_4;
    return type;
}

void arcs_straighten(zitem* list)
{
    for (zitem* it = list; it != nullptr; it = it->link) {
        if (it->kind != TLINE) continue;
        zgeomline_tag& g = item_as_line(it)->seg;
        // Straight lines have a negative radius and are passed over; an arc of exactly 500 stays
        // an arc. An arc of radius 600 from (0, 0) to (30, 40) becomes a line of length 50.
        if (g.radius > straight_radius) {
            g.radius = -1.0f;
            g.sweep = 0.0f;
            g.length = point_dist(g.start.x, g.start.y, g.end.x, g.end.y);
        }
    }
}

void score_ends_emit(zchainnode* stage, zscoreend* list)
{
    for (zscoreend* se = list; se != nullptr; se = se->next) {
        // The output takes the original chain. The copy keeps the score end usable for later
        // passes and gives score_ends_free something of its own to free.
        zitem* copy = itemlist_copy(se->chain);
        if (se->chain == nullptr) console_write_line("Internal error - QCHOPCUTS = NIL!");
        else itemseq_append_chain(stage, se->chain);
        se->chain = copy;
    }
}

void crease_channel_stage_init(zdoc_tag* doc, zchainnode* stage)
{
    void** data = proc_stage_data(stage);
    // A repeated init on the same node would otherwise lose the old record and all it holds.
    if (*data != nullptr) stage_data_release(stage);
    // The zeroed memory gives the null lists and the depth of 0 that gathering starts from.
    auto* r = static_cast<zchannelstage*>(std::calloc(1, sizeof(zchannelstage)));
    r->type_of_3 = 2;
    r->type_of_4 = 1;
    r->step = 1.5875f;
    r->cut_xmax = -far_abscissa;
    r->crease_xmin = far_abscissa;
    *data = r;
    stage->word1 = 2;
    const float unit = doc != nullptr ? doc->unit : 1.0f;
    float tw4 = 0, tw1 = 0, tw2 = 0, gap = 0;
    stage_param_read(doc, "TW4", &tw4);
    // The record is already attached, so after an early return the widths stay 0 and
    // stage_data_release can still free it.
    if (!msgcode_ok()) return;
    stage_param_read(doc, "TW1", &tw1);
    if (!msgcode_ok()) return;
    stage_param_read(doc, "TW2", &tw2);
    if (!msgcode_ok()) return;
    stage_param_read(doc, "CGAP", &gap);
    if (!msgcode_ok()) return;
    r->tool4_width = tw4 * unit;
    // TW1 = 1 and TW2 = 2 give 1.5; TW2 = 0 gives 1. The parameter TW2 must be present even when
    // it is 0.
    r->channel_width = (tw2 > 0.0f ? (tw1 + tw2) * 0.5f : tw1) * unit;
    r->channel_gap = gap * unit;
    r->crease_margin = r->tool4_width;
}

void crease_channel_stage_process(zdoc_tag* doc, zchainnode* stage, zitem* item)
{
    zchannelstage* r = record_of(stage);
    if (r == nullptr) return;
    switch (item->kind) {
    case TLINE:
        gather(r, doc, item);
        return;
    case TSECTION:
        ++r->depth;
        return;
    case TNULL:
        if (r->depth <= 0) return;
        // Only the close of the outermost section runs the passes: for two nested sections the
        // depth goes 1, 2, 1, 0 and they run once. A stray end at depth 0 is ignored above.
        if (--r->depth == 0) {
            passes(doc, stage, r);
            // The next design starts afresh.
            record_reset(r);
        }
        return;
    default:
        return;
    }
}

void stage_data_release(zchainnode* stage)
{
    void** data = proc_stage_data(stage);
    if (*data == nullptr) return;
    // The lists hang on the record and would be lost with it, so they go first. For other steps
    // only the flat record is freed.
    if (stage->step == STAGE_CC4) record_reset(static_cast<zchannelstage*>(*data));
    std::free(*data);
    *data = nullptr;
}
