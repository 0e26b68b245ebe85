// Processed scans: the template and walking records, reference sets and
// modes, the pending-output list, the per-item processing order and the
// place where the stage pipeline is fed. Curves leaving the window are cut
// to it into the pending list; lines pass special rules and bridges.
// Texts, arrows and dimensions are exploded into plain items when the scan's
// dimension/text mode asks for it, and their texts go through the text stage.
// Filled print-item sections are handed to the window fill of the output
// subsystem, which closes what the window cuts off; print-item outlines are
// not made here and report "UICSYS".

#include "kernel/model/font_record.h"
#include "kernel/model/upper_calls.h"
#include "kernel/model/pscan.h"

#include <cmath>
#include <cstring>

#include "kernel/core/roman8.h"
#include "kernel/model/refset_records.h"
#include "kernel/model/item_clip.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/geom/bridge_cut.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/rule_type_class.h"
#include "kernel/model/ruletype_records.h"

namespace {

constexpr ztransform_tag identity_xform{0, 0, 1, 0, 0, 1};
// The start value of pending_state differs from the 2 that pending_take tests for, so the first
// pending item of a scan does not raise the section depth.
constexpr int16_t PENDING_START = 4;
constexpr int CMD_PUNCH = 275;
constexpr int KW_TILE = 262;
// Largest text size (in units of 0.29) outputs write as text.
constexpr float TEXT_SIZE_LIMIT = 1000.0f;

// A processing stage of a subsystem not built yet was asked for.
void stage_missing()
{
    msgcode_set("UICSYS");
}

// Hands out the first pending item (the section depth follows the section
// brackets handed out while the pipeline is not in between).
zitem* pending_take(zscandata* s)
{
    zitem* it = s->pending;
    if (!it) return nullptr;
    // The depth rises one call late: a handed-out item of kind 2 is remembered in pending_state
    // and counted when the next item is taken, while a TNULL lowers the depth at once. A caller
    // holding the opening bracket therefore still sees the outer depth, and a bracket followed
    // directly by its TNULL gives plus one and minus one in the same call. While in_pipeline is
    // set neither count is made.
    if (s->pending_state == 2 && !s->in_pipeline) s->section_depth++;
    s->pending = it->link;
    it->link = nullptr;
    if (!s->pending) s->pending_from_explosion = 0;
    s->pending_state = it->kind;
    if (it->kind == TNULL && !s->in_pipeline) s->section_depth--;
    return it;
}

// Copies the processed-scan settings of one record into another.
void copy_proc_fields(const zscandata* from, zscandata* to)
{
    to->scale_bridges = from->scale_bridges;
    to->proc_filter = from->proc_filter;
    to->sr_type = from->sr_type;
    to->sr_bridge_count = from->sr_bridge_count;
    to->sr_bridge_width = from->sr_bridge_width;
    to->special_rules = from->special_rules;
    to->bridge_output_mode = from->bridge_output_mode;
    to->bridges_mode = from->bridges_mode;
    to->sr_holder = from->sr_holder;
    to->cur_ref = from->cur_ref;
    to->cur_range = from->cur_range;
    to->ref_set = from->ref_set;
    to->proc_mode = from->proc_mode;
    to->dimtext_mode = from->dimtext_mode;
    to->prepare_pictures = from->prepare_pictures;
    to->outline_print_items = from->outline_print_items;
    to->report_outside_setting = from->report_outside_setting;
    to->pipeline = from->pipeline;
    to->cur_step = from->cur_step;
    to->plain_placement = from->plain_placement;
    to->default_placement = from->default_placement;
    to->group_depth = from->group_depth;
    to->group_stroke = from->group_stroke;
    to->group_pending = from->group_pending;
    to->pending_state = from->pending_state;
    to->in_pipeline = from->in_pipeline;
    to->pending_from_explosion = from->pending_from_explosion;
    to->pass_through = from->pass_through;
    to->view = from->view;
    to->keep_record = from->keep_record;
    to->copy_limit = from->copy_limit;
    to->copies_made = from->copies_made;
    to->expand_level = from->expand_level;
    to->cut_at_bridges = from->cut_at_bridges;
    to->sr_doc = from->sr_doc;
    to->sr_phase = from->sr_phase;
    to->last_type = from->last_type;
    to->last_end = from->last_end;
    to->last_start = from->last_start;
    to->last_tangent = from->last_tangent;
}

// An include section counts as stroke 0 and so is never a print group. A scan with plain_placement
// has no print groups at all, whatever the class and stroke. As an example, class 1200 with stroke
// 3 is a group, while class 1200 with stroke 0 is not.
bool print_group(const zscandata* s, const zsectitem* si)
{
    int c = si->sclass;
    int st = si->include ? 0 : si->stroke;
    return c >= 1000 && c <= 1999 && st >= 1 && !s->plain_placement &&
           !(zstate && zstate->flags.print_group_suppress);
}

// Cuts the item to the window; its pieces go to the pending list and the
// first pending item is handed out (null when nothing lies inside).
zitem* window_clip_pending(zscandata* s, zitem* w)
{
    zitem* pieces = nullptr;
    item_clip_to_box(w, &s->window, &pieces);
    // The pieces go behind whatever is already pending, so the item returned may be an older one
    // and not a piece of w. The item w must not be used after this call.
    itemlist_concat(pieces, &s->pending);
    return pending_take(s);
}

// Whether the text's box lies inside the window.
bool text_inside_window(const zscandata* s, zitem* t)
{
    zsize_tag box;
    item_extent(t, &box);
    // Touching the border counts as inside, and no tolerance is added.
    return box.xmin >= s->window.xmin && box.xmax <= s->window.xmax && box.ymin >= s->window.ymin &&
           box.ymax <= s->window.ymax;
}

// The text stage: each text of the list stays a text or is replaced by the
// strokes that draw it, by the output's text settings and the text's font.
void proc_text_stage(zscandata* s, zitem** list)
{
    // The list is taken apart and rebuilt in its own order, one item at a time. A text has three
    // routes: the exported scan decides by size, angle, slant and font; otherwise a text with a
    // font record stays only under a code mode or the text_flag setting; a text without one goes
    // by the punch command, mode 5, code mode or its expansion. The flag convert carries the
    // outcome to the end of the loop body.
    const bool export_mode = zstate && zstate->flags.exported_scan >= 1 && !runtime_calls.opt_given(KW_TILE);
    const bool punching = zstate && zstate->command == CMD_PUNCH;
    bool code_mode = zstate && (zstate->flags.code_mode1 != 0 || zstate->flags.code_mode2 != 0);
    const zview_tag* view = current_view_get();
    zdoc_tag* doc = s->doc;
    zitem* head = nullptr;
    zitem* tail = nullptr;
    zitem* it = *list;
    *list = nullptr;
    while (it != nullptr) {
        zitem* next = it->link;
        it->link = nullptr;
        if (it->kind != TPLOTTEXT) {
            itemlist_append_tail(it, &head, &tail);
            it = next;
            continue;
        }
        zplottext* t = item_as_text(it);
        ruletype_calls.plottext_measure(doc, t);
        zfontdata* font = doc ? ruletype_calls.font_get_by_code(doc, it->font) : nullptr;
        // A text without a font record loses its accents in an exported scan or in mode 5, and the
        // stripped characters are written back into the item before any choice is made. The text
        // is therefore changed whether it ends up as text or as strokes.
        if (font == nullptr && (export_mode || s->dimtext_mode == 5)) {
            char text[TEXT_MEASURE_MAX + 1];
            int16_t n = 0;
            textblk_get_max(t->text, text, TEXT_MEASURE_MAX, &n);
            for (int i = 0; i < n; ++i)
                text[i] = static_cast<char>(char_strip_accent(static_cast<unsigned char>(text[i])));
            textblk_set(&t->text, text, n);
        }
        const float size = std::fabs(t->size);
        const float a = t->angle, l = t->slant, e = t->expansion;
        bool convert = false;
        auto user_font_generic = [&]() {
            // The codes 41 to 79, both ends included, are replaced by 20 and other codes are kept:
            // 45 becomes 20, while 80 stays 80.
            if (it->font >= 41 && it->font <= 79)
                it->font = 20;
        };
        if (export_mode) {
            // The size is turned into units of 0.29, so a text of size 2.9 gives d = 10 and one of
            // size 290 gives d = 1000. The first test for keeping a text lets d go 2 above the
            // limit and also needs an unrotated text and a view with size_check set.
            const float d = size / 0.29f;
            bool keep = view != nullptr && view->size_check != 0 && std::fabs(a) < 1e-5f && d <= TEXT_SIZE_LIMIT + 2.0f;
            // For a TrueType font this replaces the first test, so angle and view no longer count.
            // With d = 2000 a slant of 0 is kept, while a slant of 0.2 is turned into strokes
            // unless a code mode is on.
            if (font != nullptr && font->truetype)
                keep = std::fabs(l) <= 0.01f || d <= TEXT_SIZE_LIMIT;
            if (font == nullptr) {
                user_font_generic();
                convert = !keep;
            } else if (font->truetype) {
                convert = !keep && !code_mode;
            } else if (keep) {
                user_font_generic();
            } else if (font->weight > e * d * d) {
                // Small stroke-font texts (below the font's size threshold) are drawn as strokes.
                user_font_generic();
                convert = true;
            } else {
                // Above the threshold the code mode decides. With weight 150 and expansion 1, size
                // 2.9 gives d = 10 and 100 is below 150, so the text becomes strokes even in code
                // mode; size 5.8 gives d = 20 and 400, and code mode keeps it as text.
                convert = !code_mode;
            }
        } else if (font != nullptr) {
            if (code_mode) {
                if (font->code >= 0) {
                    it->font = font->code;
                } else {
                    code_mode = false;
                    convert = true;
                }
            } else {
                char text[TEXT_MEASURE_MAX + 1];
                int16_t n = 0;
                textblk_get_max(t->text, text, TEXT_MEASURE_MAX, &n);
                // A text that is just one slash may lean up to 0.06 and still stay a text, where
                // any other text is limited to 0.01. Both need a TrueType font and text_flag;
                // without them the text is drawn as strokes.
                const bool slash = n == 1 && text[0] == '/';
                convert = !(zstate && zstate->flags.text_flag != 0 && font->truetype &&
                            std::fabs(l) < (slash ? 0.06f : 0.01f));
            }
        } else if (!punching) {
            if (s->dimtext_mode == 5) {
                convert = true;
            } else if (code_mode) {
                // zstate needs no null test here, because code_mode can only be true when zstate
                // was found to be set.
                if (zstate->flags.code_mode1 != 0)
                    t->expansion *= 1.115f;
                it->font = 41;
                t->size *= 1.07f;
            } else {
                // Without a font record a text stays a text only when its expansion is 1 to within
                // 0.001: 1.0005 is kept, 1.002 becomes strokes.
                convert = std::fabs(e - 1.0f) >= 0.001f;
            }
        }
        if (convert) {
            const bool outside = s->report_outside_setting != 0 && !text_inside_window(s, it);
            zitem* pieces = nullptr;
            // A converted text is not put back on the list; its strokes take its place one by one,
            // so the order of the list is kept. When no strokes come back the text drops out.
            output_calls.text_to_strokes(doc, s, font, font == nullptr ? 1 : 0, it, outside, &pieces);
            while (pieces != nullptr) {
                zitem* pn = pieces->link;
                pieces->link = nullptr;
                itemlist_append_tail(pieces, &head, &tail);
                pieces = pn;
            }
        } else {
            itemlist_append_tail(it, &head, &tail);
        }
        it = next;
    }
    *list = head;
}

// Texts, arrows and dimensions become plain items (grouped in modes 4 and
// 6); the pieces become the pending list and the first is handed out.
zitem* proc_explode_item(zscandata* s, zitem* w)
{
    // The mode selects three separate things: 4 and 6 explode into groups, 2 to 5 send the texts
    // through proc_text_stage, and 3 wraps the finished pieces in one group at the end. Mode 3,
    // for example, explodes plainly, treats the texts and then wraps, while mode 6 groups and
    // leaves the texts alone.
    const int mode = s->dimtext_mode;
    zitem* pieces = nullptr;
    if (mode == 4 || mode == 6)
        draw_calls.item_explode_grouped(s->doc, nullptr, w, mode == 4 ? 1 : 2, s->group_class, &pieces);
    else
        draw_calls.item_explode(s->doc, false, w, &pieces);
    if (s->item_outside) {
        zitem* kept = nullptr;
        zitem* tail = nullptr;
        while (pieces != nullptr) {
            zitem* next = pieces->link;
            pieces->link = nullptr;
            zitem* part = pieces;
            // Section brackets are passed on uncut so that every opening still has its closing.
            // Other pieces are cut one at a time, and one that lies wholly outside leaves part
            // null and is dropped.
            if (part->kind != TSECTION && part->kind != TNULL)
                item_clip_to_box(pieces, &s->window, &part);
            if (part != nullptr)
                itemlist_join_tail(part, &kept, &tail);
            pieces = next;
        }
        pieces = kept;
    }
    if (mode >= 2 && mode <= 5)
        proc_text_stage(s, &pieces);
    // A null result without any pending item makes proc_scan_next go on to the next item of the
    // walk.
    if (pieces == nullptr)
        return nullptr;
    // The flag has to be set before pending_take, which clears it again once the last pending item
    // has left the list.
    s->pending_from_explosion = 1;
    if (mode == 3)
        itemlist_wrap_group(&pieces);
    itemlist_concat(pieces, &s->pending);
    return pending_take(s);
}

// Construction lines against the window of the processed filter: those
// touching the grown window become the real lines or arcs inside the window.
zitem* conline_window(zscandata* s, zitem* w)
{
    // Without a window in the filter the construction line goes out unchanged. Otherwise the grown
    // window decides whether it is dropped and freed, so one lying on the border is not lost to
    // rounding. Cutting uses the exact window and happens only in mode 5, or in mode 1 with a
    // dimension/text mode; elsewhere the line goes out whole.
    if (!s->proc_filter.windows) return w;
    const zconline* con = item_as_conline(w);
    if (!conline_in_box(con, &s->grown_window)) {
        item_free(&w);
        return nullptr;
    }
    if (s->proc_mode == 5 || (s->proc_mode == 1 && s->dimtext_mode > 0)) return window_clip_pending(s, w);
    return w;
}

bool line_has_bridges(const zitem* l)
{
    // The work record is static and overwritten by each call, so nothing may keep a pointer into
    // it. Kinds 1 to 3 need at least one bridge to count, while kind 4 counts even with none.
    static zbridgework w;
    bridge_pattern_of_item(l, &w);
    return w.kind >= 1 && w.kind <= 4 && (w.count > 0 || w.kind == 4);
}

// A bridged line handed out as the pieces between its gaps: user rule types
// take their generic type unless the view keeps them (or, in an exported
// scan, the rule is a side bevel).
zitem* line_cut_at_bridges(zscandata* s, zitem* l)
{
    static zbridgework w;
    // The pattern is read while the line still has its own type, since the type may be replaced
    // below. Count and width are also left in the scan record.
    bridge_pattern_of_item(l, &w);
    s->sr_bridge_count = w.count;
    s->sr_bridge_width = w.width;
    int16_t t = l->type;
    if (t >= 41 && t <= 79) {
        const zview_tag* view = current_view_get();
        bool keep = view && view->keep_user_types;
        if (!keep && s->doc && zstate && zstate->flags.exported_scan >= 1) {
            const zruletype* rt = rule_type_find(s->doc, t);
            keep = rt && rt->kind == RTK_SIDE_BEVEL;
        }
        if (!keep) {
            // The line is taken off its chain for the call so that only this line gets the generic
            // type and not the items linked behind it; the link is put back right after.
            zitem* rest = l->link;
            l->link = nullptr;
            itemchain_set_gen_type(s->doc, l);
            l->link = rest;
        }
    }
    zitem* pieces = nullptr;
    line_split_at_bridges(l, 0, &pieces);
    item_free(&l);
    // The gaps are made on the whole line first and the pieces cut to the window afterwards, so
    // the window does not shift where the bridges fall. Each piece is unlinked before it is cut,
    // and the order is kept.
    if (s->item_outside) {
        zitem* clipped = nullptr;
        while (pieces) {
            zitem* next = pieces->link;
            pieces->link = nullptr;
            zitem* part = nullptr;
            item_clip_to_box(pieces, &s->window, &part);
            itemlist_concat(part, &clipped);
            pieces = next;
        }
        pieces = clipped;
    }
    itemlist_concat(pieces, &s->pending);
    return pending_take(s);
}

// Cuts every item of the list to the window (when the scan's item leaves it).
zitem* clip_list(zscandata* s, zitem* list)
{
    // An item that stays inside the window returns its list untouched. When the cutting leaves
    // nothing the result is null, which itemlist_concat then adds to the pending list.
    if (!s->item_outside) return list;
    zitem* clipped = nullptr;
    while (list) {
        zitem* next = list->link;
        list->link = nullptr;
        zitem* part = nullptr;
        item_clip_to_box(list, &s->window, &part);
        itemlist_concat(part, &clipped);
        list = next;
    }
    return clipped;
}

// Lines: special rules and bridges, then clipping to the window.
zitem* line_item_process(zscandata* s, zitem* l)
{
    zlineitem* li = item_as_line(l);
    int16_t t = li->type;
    // The scan's record of the current line is reset for each line, so the bridge count and width
    // of an earlier line do not linger when this one has no bridges.
    s->sr_type = t;
    s->sr_bridge_count = 0;
    s->sr_bridge_width = 0;
    bool bridged = li->relayout != 0 || li->bridges != nullptr;
    // Type 99 skips both the special rules and the bridges and goes straight to the window test,
    // even when it carries bridges.
    if (bridged && t != 99) {
        bool w = false;
        // Here w says whether the line is to be cut at its bridges. Mode 0 and types above 272
        // never are; mode 2 always is, and so is mode 1 with a bridge_output_mode. In the
        // remaining cases the line needs real bridges and a rule class from 2 to 4, so in mode 1
        // without an output mode a class 3 line with two bridges is cut, and a class 5 line is
        // not.
        if (s->bridges_mode == 0 || t > 272) w = false;
        else if (s->bridges_mode == 2 || (s->bridges_mode == 1 && s->bridge_output_mode)) w = true;
        else w = line_has_bridges(l) && rule_type_class(t) >= 2 && rule_type_class(t) <= 4;
        if (s->special_rules) {
            // Mode 0: the line takes its generation code and hands out what
            // earlier expansions of the scan still hold.
            bool expanded = false;
            zitem* chain = ruletype_calls.special_rule_try_expand(s->doc, s, SR_MODE_NONE, false, &l, &expanded, 0, nullptr);
            // The line is returned on a failure so that proc_scan_next, which sees the failure
            // code, frees it.
            if (!msgcode_ok()) {
                itemlist_free(&chain);
                return l;
            }
            if (chain) {
                chain = clip_list(s, chain);
                if (!w) {
                    // The link is cleared because clip_list would otherwise follow it into other
                    // items. Without bridge cutting the line goes out ahead of the chain; with it,
                    // the chain is queued first and the pieces of the line follow.
                    l->link = nullptr;
                    itemlist_concat(clip_list(s, l), &s->pending);
                    itemlist_concat(chain, &s->pending);
                    return pending_take(s);
                }
                itemlist_concat(chain, &s->pending);
            }
        }
        if (w && s->bridge_output_mode && s->bridges_mode == 1) {
            const zruletype* rt = (t >= 41 && t <= 79) ? rule_type_find(s->doc, t) : nullptr;
            // A user type whose rule is RTK_PLAIN is not cut in this mode and goes on to the
            // window test below.
            if (line_has_bridges(l) && !(rt && rt->kind == RTK_PLAIN)) {
                zitem* pieces = l;
                if (ruletype_calls.lines_cut_at_bridges(s->doc, nullptr, scan_scale(s), s->bridge_output_mode, &pieces)) {
                    itemlist_concat(clip_list(s, pieces), &s->pending);
                    return pending_take(s);
                }
                // The call works on the pointer it is given, so l is read back from it even when
                // no cut was made.
                l = pieces;
            }
        } else if (w) {
            return line_cut_at_bridges(s, l);
        }
    }
    if (s->item_outside) {
        // Lines of user types and lines of a pass_through scan go out whole even though they cross
        // the window; other lines are cut to it.
        if (s->pass_through || (t >= 41 && t <= 79)) return l;
        return window_clip_pending(s, l);
    }
    return l;
}

}  // namespace

float holder_unit_factor(const zdoc_tag* doc)
{
    // Without a document the factor is 25.4.
    return doc ? doc->unit : 25.4f;
}

// Makes a walking record from the template t, which may itself be the record of the previous
// reference. The pending list and sr_chain are moved and cleared in t, while the other settings
// are copied. If scan_start gives no record, nothing has been moved and t still owns everything.
void proc_scan_begin(zscandata* t, int lines_wanted, zscandata** scan)
{
    zseldata f = t->proc_filter;
    const bool plain = t->plain_placement != 0;
    // With plain_placement the walk runs without the filter's windows and without the placement,
    // so the pipeline steps get the items whole and in their own coordinates. Only the local copy
    // f is changed; t keeps its windows for the next reference.
    if (plain) f.windows = nullptr;
    scan_start(&t->pos, nullptr, 0.005, &f, lines_wanted, plain ? identity_xform : t->default_placement,
               1, scan);
    zscandata* s = *scan;
    if (!s) return;
    s->report_outside = plain ? 0 : t->report_outside;
    s->report_outside_copy = plain ? 0 : t->report_outside;
    copy_proc_fields(t, s);
    s->window = t->window;
    s->grown_window = t->grown_window;
    itemref_copy(&t->start, &s->start);
    s->pending = t->pending;
    t->pending = nullptr;
    s->sr_chain = t->sr_chain;
    t->sr_chain = nullptr;
    if (t->line_count > 0) {
        // Only the first line range is carried over, which is the one proc_scan_next_ref has just
        // set.
        s->line_lo[0] = t->line_lo[0];
        s->line_hi[0] = t->line_hi[0];
        s->line_count = 1;
    }
    s->group_class = 0;
    if (!s->doc) {
        s->doc = t->doc;
        if (s->level) s->level->doc = t->doc;
    }
}

// Points the record at the current reference and line range, then moves the cursor on. A reference
// with ranges takes one call per range, and one without takes a single call for all its lines.
// With A having the ranges 5 to 9 and 20 to 30 and B having none, three calls give A 5 to 9, A 20
// to 30 and all of B, after which cur_ref is null and further calls do nothing.
void proc_scan_next_ref(zscandata* r)
{
    zrefset* ref = r->cur_ref;
    if (!ref) return;
    itemref_copy(&ref->ref, &r->pos);
    r->doc = ref->ref.doc;
    r->line_count = 0;
    zlinerange* range = r->cur_range;
    if (range) scan_lines_append(r, range->first, range->last);
    else scan_lines_append(r, 0, LINE_NONE_AFTER);
    if (r->proc_mode == 3 && ref->ref.placed_count > 0) msgcode_set("UISWRT");
    if (range && range->next) {
        r->cur_range = range->next;
    } else {
        r->cur_ref = ref->next;
        r->cur_range = r->cur_ref ? r->cur_ref->ranges : nullptr;
    }
}

void proc_scan_next_ref_walk(zscandata* r, zscandata** scan, zitem** item)
{
    if (*item) item_free(item);
    proc_scan_next_ref(r);
    zscandata* fresh = nullptr;
    if (msgcode_ok()) proc_scan_begin(r, 2, &fresh);
    zscandata* old = *scan;
    // The moved settings (pending items, reference set) now belong to the new record.
    if (fresh) {
        // Both records name the same reference set at this point, and scan_end would release what
        // the old one still holds. When no new record was made the old one keeps them, so they are
        // released with it and *scan becomes null.
        old->pending = nullptr;
        old->sr_chain = nullptr;
        old->ref_set = nullptr;
    }
    scan_end(&old);
    *scan = fresh;
    if (!fresh) return;
    fresh->line_count = 1;
    zitem* it = nullptr;
    scan_next(scan, &it);
    if (it && *scan) {
        // The first item of the new walk is freed and the second is handed out. The branch for
        // modes 3 and 4 in proc_scan_next keeps the first one.
        item_free(&it);
        scan_next(scan, &it);
    }
    *item = it;
}

void proc_scan_setup(const zitemref* ref, const zseldata* filter, zrefset* set, int lines_wanted,
                     const ztransform_tag& placement, zchainnode* pipeline, int mode, zscandata** scan)
{
    // Modes 1 and 5 need a window and fall back to 0 and 2 without one. Once a reference set is
    // given, mode 1 becomes 5 and any other mode except 3 and 4 becomes 2. Mode 1 with a set
    // therefore runs as 5 when there is a window, and as 2 (by way of 0) when there is none.
    const bool window = filter && filter->windows;
    uint8_t report = 0;
    if (!window) {
        if (mode == 1) mode = 0;
        if (mode == 5) mode = 2;
    } else if (mode == 1 || mode == 5) {
        report = 1;
    }
    *scan = nullptr;
    bool plain = false;
    if (pipeline) {
        proc_steps_init(pipeline);
        plain = proc_steps_have_real(pipeline);
        if (!msgcode_ok()) return;
    }
    zscandata* t = scan_alloc();
    t->default_placement = placement;
    itemref_copy(ref, &t->pos);
    t->doc = ref->doc;
    if (filter) t->proc_filter = *filter;
    else filter_init(&t->proc_filter);
    t->report_outside = t->report_outside_copy = t->report_outside_setting = report;
    t->graphics_mode = t->proc_filter.graphics_mode;
    t->fill = t->proc_filter.kinds[FK_FILL];
    t->stroke = t->proc_filter.kinds[FK_STROKE];
    t->images = t->proc_filter.kinds[FK_IMAGE];
    t->text_graphics_mode = t->proc_filter.kinds[FK_GRAPHICS];
    t->dimtext_mode = 0;
    t->outline_print_items = 0;
    t->pending_state = PENDING_START;
    t->group_pending = nullptr;
    t->print_depth = 0;
    t->copy_limit = 0;
    itemref_copy(ref, &t->start);
    if (window) {
        // The window is carried through the placement so that it can be compared with placed
        // items. The grown box adds geom_tol on its sides and is used for tests, while cutting
        // uses the exact one.
        extent_transform(&placement, &filter->windows->v.box, &t->window);
        extent_grow(&t->window, geom_tol, &t->grown_window);
    } else {
        t->window = t->grown_window = zsize_tag{-1e11f, 1e11f, -1e11f, 1e11f};
    }
    t->pipeline = pipeline;
    t->cur_step = pipeline ? pipeline_terminal(pipeline) : nullptr;
    t->plain_placement = plain ? 1 : 0;
    if (pipeline) {
        // The pipeline's output is placed once it leaves the steps (the
        // walk then runs unplaced), unless the placement leaves it as it is.
        const ztransform_tag& m = placement;
        // The comparison is exact, so a placement that differs from identity by the smallest
        // amount is still applied to the pipeline's output.
        const bool identity = m.tx == 0.0f && m.ty == 0.0f && m.a == 1.0f && m.b == 0.0f && m.c == 0.0f && m.d == 1.0f;
        pipeline_step_state(t->cur_step)->place = plain && !identity;
    }
    t->pass_through = (pipeline && !plain) ? 1 : 0;
    t->in_pipeline = pipeline ? 1 : 0;
    t->pending = nullptr;
    t->proc_mode = mode;
    // The record only borrows the set: cur_ref and cur_range point into it, so a caller that
    // passes one must keep it alive while the scan walks. proc_scan_start gives it to the scan by
    // filling ref_set afterwards.
    t->cur_ref = set;
    t->cur_range = nullptr;
    t->ref_set = nullptr;
    t->keep_record = 1;
    // A scan that writes (mode 3) refuses a reference inside a placed design
    // before it starts: met on the way, the refusal came after the items of
    // the references before it had been handed out and noted for undo, so
    // the failed command left a step, or changed part of what it was given.
    if (mode == 3)
        for (const zrefset* r = set; r && msgcode_ok(); r = r->next)
            if (r->ref.placed_count > 0) msgcode_set("UISWRT");
    if (msgcode_ok() && ref->section) {
        if (set) {
            t->cur_range = set->ranges;
            proc_scan_next_ref(t);
            if (t->proc_mode != 3 && t->proc_mode != 4) t->proc_mode = (t->proc_mode == 1) ? 5 : 2;
        } else {
            t->line_count = 0;
        }
        if (msgcode_ok()) {
            t->doc = ref->doc;
            t->view = current_view_get();
            proc_scan_begin(t, lines_wanted, scan);
            // Rule-type tables are read fresh from the variables for every scan.
            if (*scan) ruletype_calls.special_rule_cache_reset(*scan);
        }
    } else if (msgcode_ok()) {
        msgcode_set("UFAINC");
    }
    // The template is released on success and failure alike. What the new record took over was
    // cleared in it, and its ref_set is null, so the caller's set is not touched.
    scan_release(&t);
}

void proc_scan_start(const zitemref* ref, const zseldata* filter, int lines_wanted,
                     const ztransform_tag& placement, zchainnode* pipeline, int mode, zscandata** scan)
{
    zrefset* set = nullptr;
    *scan = nullptr;
    // Only modes from 2 up read item references from the command's arguments. The set belongs to
    // the scan once there is one, and is freed here otherwise.
    if (mode >= 2) {
        int next = 0;
        set = runtime_calls.opt_get_item_refs(KW_NONE, 0, ref, &next);
        if (!msgcode_ok()) {
            itemref_set_free(&set);
            return;
        }
    }
    proc_scan_setup(ref, filter, set, lines_wanted, placement, pipeline, mode, scan);
    if (*scan) (*scan)->ref_set = set;
    else itemref_set_free(&set);
}

// Gives out what is already waiting before it walks on: pending items first, then window fill
// results. The walk repeats while items are used up without a result, for instance when the window
// cuts them away or a step holds them back. The record behind *scan can be replaced on the way, so
// callers must read it again after each call. A null return means the end or a failure.
zscandata* proc_scan_next(zscandata** scan, zitem** item)
{
    *item = nullptr;
    zscandata* s = *scan;
    if (!s) return nullptr;
    if (s->pending) {
        *item = pending_take(s);
        return s;
    }
    if (zitem* r = output_calls.winfill_next_result(s)) {
        *item = r;
        return s;
    }
    // The pipeline is kept here for the end of the walk: a code may end the
    // record inside the walk (which then releases its reference set).
    zchainnode* pipe = s->pipeline;
    zdoc_tag* pdoc = s->doc;
    zitem* w = nullptr;
    zitem* result = nullptr;
    bool walked = false;
    do {
        scan_next(scan, &w);
        s = *scan;
        const int mode = s ? s->proc_mode : 0;
        if (mode == 3 || mode == 4) {
            // This loops because a reference may yield nothing: each pass starts the next
            // reference until a walk has not ended at once, the references run out or a failure
            // code is set.
            while ((!s || s->walk_ended) && s && s->cur_ref && msgcode_ok()) {
                proc_scan_next_ref(s);
                if (!msgcode_ok()) break;
                zscandata* fresh = nullptr;
                proc_scan_begin(s, 2, &fresh);
                zscandata* old = s;
                if (fresh) {
                    old->pending = nullptr;
                    old->sr_chain = nullptr;
                    old->ref_set = nullptr;
                }
                scan_end(&old);
                *scan = s = fresh;
                if (!s) break;
                s->line_count = 1;
                scan_next(scan, &w);
                s = *scan;
            }
        } else if (mode == 2 || mode == 5 || mode == 6) {
            while (s && s->section_depth < 1 && s->cur_ref && msgcode_ok()) {
                // The scan moves on to the next reference only outside any section, when the walk
                // has ended or a closing TNULL has come. That TNULL is freed by
                // proc_scan_next_ref_walk and not handed out; any other item stops the loop and is
                // processed.
                if (!s->walk_ended && w && w->kind != TNULL) break;
                proc_scan_next_ref_walk(s, scan, &w);
                s = *scan;
                if (w) break;
            }
        }
        if (!s || s->li == 0 || !msgcode_ok()) {
            if (w) item_free(&w);
            result = nullptr;
            break;
        }
        result = w;
        walked = w != nullptr;   // the window fill takes w over
        bool opened_group = false;
        if (s->group_stroke >= 10) {
            // The walk feeds the open filled section; what it makes of it is
            // handed out when the section closes, past the pipeline.
            output_calls.winfill_item(s->doc, s, w);
            result = output_calls.winfill_next_result(s);
            opened_group = true;
        } else {
            switch (w->kind) {
            case TNULL:
                if (mode == 0 || mode == 1) scan_recount_depth(s);
                break;
            case TSECTION: {
                zsectitem* si = item_as_section(w);
                bool group = print_group(s, si);
                if (s->graphics_mode == 1) {
                    // The tens of the stroke ask for a fill and the units for an outline. Stroke
                    // 20 begins a fill; stroke 23 begins one too unless outline_print_items is
                    // set, in which case it reports the missing stage; stroke 3 without that
                    // setting does neither, and the section item simply goes out.
                    const int st = si->include ? 0 : si->stroke;
                    if (group) {
                        s->in_pipeline = 0;
                        if (s->outline_print_items && st % 10 > 0) {
                            stage_missing();  // print-item outlines
                        } else if (st >= 10) {
                            output_calls.winfill_begin(s, si->sclass, static_cast<int16_t>(st));
                            opened_group = true;
                        }
                    } else if (si->sclass == 991) {
                        s->in_pipeline = 0;
                        output_calls.winfill_begin(s, 991, 10);
                        opened_group = true;
                    }
                } else if (s->dimtext_mode > 0 && group) {
                    opened_group = true;
                }
                break;
            }
            case TLINE:
                result = line_item_process(s, w);
                break;
            case TCONLINE:
                result = conline_window(s, w);
                break;
            case TBEZIER:
                // As with lines, a bezier of a user type from 41 to 79 goes out whole even when it
                // crosses the window.
                if (s->item_outside && !(w->type >= 41 && w->type <= 79)) result = window_clip_pending(s, w);
                break;
            case TPLOTTEXT:
            case TARROW:
            case TDISTANCE:
            case TANGLE:
            case TRADIUS:
            case TDIAMETER:
                if (s->dimtext_mode > 0) {
                    result = proc_explode_item(s, w);
                    if (result != nullptr && result->kind == TSECTION)
                        opened_group = print_group(s, item_as_section(result));
                }
                break;
            default:
                break;
            }
        }
        if (!msgcode_ok()) {
            if (result) item_free(&result);
            break;
        }
        // Fill and print groups and anything inside a print section go round the pipeline, and so
        // do exploded pieces while more of them are pending. Clearing in_pipeline for those pieces
        // lets pending_take count their section brackets. For the rest, the pipeline takes the
        // item over and may return null, which sends the loop on.
        if (s->pipeline && !opened_group && s->print_depth == 0 && result) {
            if (s->pending_from_explosion) {
                s->in_pipeline = 0;
            } else {
                zitem* in = result;
                s->in_pipeline = 1;
                proc_stages_run(s, s->pipeline, in, &result);
            }
        }
    } while (walked && !result && msgcode_ok());
    s = *scan;
    if (!msgcode_ok() && s) {
        scan_end(scan);
        s = nullptr;
    }
    // The comparison is strict and a limit of 0 means none: with a limit of 5 the scan stops when
    // copies_made reaches 6, and the item in hand is freed.
    bool limited = s && s->copy_limit > 0 && s->copies_made > s->copy_limit;
    if (s && s->li > 0 && !limited) {
        *item = result;
        return s;
    }
    if (result) item_free(&result);
    // The saved pipe and document are used because the record may be gone by now. The step states
    // are released at the end of the scan, but the nodes stay with the caller.
    proc_steps_free(pdoc, pipe);
    if (s) {
        itemref_set_free(&s->ref_set);
        // A keep_record of 2 or more leaves the finished record in *scan although null is
        // returned, so such a caller has to end it. A scan stopped by its copy limit is ended
        // regardless.
        if (s->keep_record < 2 || limited) scan_end(scan);
    }
    return nullptr;
}

void proc_context_from_args(zdoc_tag* holder, int index, zscandata* scan)
{
    // The index counts from 1, while the argument lookup counts from 0. The old set is replaced
    // only after the new one was read without a failure, and both cursors are reset because they
    // pointed into the set just freed.
    if (!scan || !scan->ref_set || index < 1) return;
    if (runtime_calls.opt_text_count(KW_NONE) < index) return;
    zitemref base;
    itemref_init(holder, holder ? holder->root : nullptr, &base);
    if (holder) itemref_copy(&holder->pos, &base);
    int next = 0;
    zrefset* set = runtime_calls.opt_get_item_refs(KW_NONE, index - 1, &base, &next);
    if (!msgcode_ok()) {
        itemref_set_free(&set);
        return;
    }
    itemref_set_free(&scan->ref_set);
    scan->ref_set = set;
    scan->cur_ref = set;
    scan->cur_range = set ? set->ranges : nullptr;
}

zscandata* doc_rule_scan_start(zdoc_tag* doc, const char* type_text, zseldata* filter)
{
    filter_from_texts("0..2,100..", type_text, filter);
    zitemref ref;
    itemref_init(doc, doc ? doc->root : nullptr, &ref);
    zscandata* s = nullptr;
    bool layout = doc && doc->kind == DOC_LAYOUT;
    zitemtree* rulepath = nullptr;
    if (layout && doc->root) {
        // A layout with a RULEPATH section that is not empty is scanned in that section alone.
        // Otherwise the scan covers the root, and for a layout the standard sections are added to
        // it.
        rulepath = section_find_child(doc, doc->root, "RULEPATH");
        if (rulepath && !extent_is_empty(&rulepath->extent)) {
            ref.section = rulepath;
        } else {
            rulepath = nullptr;
        }
    }
    proc_scan_setup(&ref, filter, nullptr, 1, identity_xform, nullptr, 2, &s);
    if (s && layout && !rulepath) doc_std_sections_add(doc, s);
    return s;
}

void scan_find_class_start(const zitemref* ref, const zseldata* filter, zrefset* set, int cls,
                           zclassfind* record)
{
    record->cls = static_cast<int16_t>(cls);
    record->scan = nullptr;
    proc_scan_setup(ref, filter, set, 1, identity_xform, nullptr, 0, &record->scan);
    // The default line ranges are set only when the caller narrowed the search neither by a filter
    // nor by a reference set.
    if (record->scan && !filter && !set) scan_lines_default(record->scan);
}

bool scan_find_class_next(zclassfind* record, zitemref* out)
{
    zitem* it = nullptr;
    while (record->scan && proc_scan_next(&record->scan, &it)) {
        if (!it) continue;
        if (it->kind == TSECTION && item_as_section(it)->sclass == record->cls) {
            // The position is copied before the section is skipped, since skipping moves the walk
            // on. Because the whole section is skipped, sections of the same class nested inside a
            // found one are not reported. When nothing more is found, out is left as it was.
            itemref_copy(&record->scan->pos, out);
            zitemtree* sec = nullptr;
            scan_section(record->scan, &sec);
            out->section = sec;
            scan_skip_section(record->scan);
            item_free(&it);
            return true;
        }
        item_free(&it);
    }
    return false;
}
