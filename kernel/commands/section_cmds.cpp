// NEW, SECtion and OLD: making and entering named sections. Each keeps the
// view's position, next line and adding flag and puts them back when it fails,
// so a refused command leaves the view where it was.

#include "kernel/commands/section_cmds.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "kernel/contour/loop.h"
#include "kernel/contour/loop_classify.h"
#include "kernel/contour/region_clip.h"
#include "kernel/draw/cursor_print.h"
#include "kernel/files/load_refs.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/model/line_queries.h"

namespace {

// Puts the current view into a new or existing section and, for MATCHSEC, writes into a record
// variable which closed outline covers each sub-section. NEW and plain SECtion meet in
// section_create_enter, unless section_overlay_reenter sends them through old_enter, the path OLD
// takes too. Success and failure travel in the message code: helpers set it, callers test it
// between steps, and msgcode_clear follows a step whose code must not count. The view is saved
// before it first moves and restored when a code is left at the end.
constexpr int SECTION_LEVELS_MAX = 50;

// The view's state that a failing command puts back.
struct zviewsave {
    zitemref cur;
    int16_t line;
    uint8_t adding;
};

zviewsave view_save(const zview_tag* view)
{
    return {view->cur, view->cur_line, view->line_mode};
}

void view_restore(zview_tag* view, const zviewsave& saved)
{
    view->cur = saved.cur;
    view->cur_line = saved.line;
    view->line_mode = saved.adding;
}

// Commands report what they did at depth 0 or less and stay silent deeper down.
bool at_level0()
{
    return zstate->depth <= 0;
}

// The positional name as a blank-padded 10-character field; "USNLNG" for a
// longer name, "UIDMIS" for none.
bool positional_name(char* name10)
{
    // Blanks go in before the checks, so a short name comes out padded: "ab" gives "AB" and eight
    // blanks. There is no terminating null, and a name of exactly 10 characters fills the field.
    std::memset(name10, ' ', SECTION_NAME_LEN);
    if (opt_text_count(KW_NONE) < 1) {
        msgcode_set("UIDMIS");
        return false;
    }
    int len = 0;
    const char* text = optstr_ptr(opt_first_text(KW_NONE), &len);
    if (len > SECTION_NAME_LEN) {
        msgcode_set("USNLNG");
        return false;
    }
    for (int i = 0; i < len; ++i)
        name10[i] = static_cast<char>(char_upper(static_cast<unsigned char>(text[i])));
    return true;
}

// CLAss, STROKE and SWIDth (defaults 0).
struct zsectattrs {
    int cls;
    int stroke;
    float width;
};

// Stops reading at the first option that fails, so its code is the one the caller sees. The caller
// must test the code, since the values returned then are partly defaults.
zsectattrs read_attrs(zdoc_tag* doc)
{
    zsectattrs a{0, 0, 0.0f};
    if (opt_given(kwno::K_CLASS))
        a.cls = opt_get_int(kwno::K_CLASS);
    if (msgcode_ok() && opt_given(kwno::K_STROKE))
        a.stroke = opt_get_int(kwno::K_STROKE);
    // A document without a positive unit counts as unit 1, so the width is not scaled by zero.
    if (msgcode_ok() && opt_given(kwno::K_SWIDTH))
        a.width = opt_get_length(kwno::K_SWIDTH, doc->unit > 0.0f ? doc->unit : 1.0f);
    return a;
}

// "  Section :<path> <verb>." (or "  Top section <verb>." at the root).
void report_section(const zview_tag* view, const char* verb)
{
    zitemref root{};
    itemref_init(view->cur.doc, view->cur.doc ? view->cur.doc->root : nullptr, &root);
    // The section alone does not prove the view is at the root: inside a placed design
    // placed_count is above 0, and then the path is printed.
    if (view->cur.section == root.section && view->cur.placed_count == 0) {
        console_write_text("  Top section");
    } else {
        std::vector<char> path(ITEMREF_PATH_MAX, '\0');
        int len = 0;
        itemref_path_relative(&view->cur, &root, path.data(), &len, ITEMREF_PATH_MAX);
        console_write_text("  Section ");
        // The path may come back empty or without its leading colon; one is added so the printed
        // form has it in each case.
        if (len == 0 || path[0] != ':')
            console_write_text(":");
        console_write_bytes(path.data(), len);
    }
    console_write_text(" ");
    console_write_text(verb);
    console_write_text(".");
    console_end_line();
}

// The end of a command that makes a section: on a code the view goes back to
// saved, else the new current section is reported at level 0.
void created_finish(zview_tag* view, const zviewsave& saved)
{
    if (!msgcode_ok()) {
        view_restore(view, saved);
        return;
    }
    if (at_level0())
        report_section(view, "created");
}

// Starts the view in a section that was just made: adding on, next line at the document's first
// line and the default step, each falling back to 100 when not positive. The line fields are set
// before document_cp_update, which reads the new position from the view.
void view_enter(zdoc_tag* doc, zview_tag* view, zitemtree* node, bool keep_cp)
{
    view->cur.section = node;
    view->line_mode = 1;
    view->cur_line = doc->first_line > 0 ? doc->first_line : 100;
    view->line_step = view->default_step > 0 ? view->default_step : 100;
    if (!keep_cp)
        document_cp_update(view);
}

// OLD's work on a view whose state the caller has saved.
void old_enter(zdoc_tag* doc, zview_tag* view, bool keep_cp)
{
    zitemref ref{};
    opt_section_by_path_up(opt_first_text(KW_NONE), &ref);
    // A lookup can end without a section and without a code. USNNOT is set then, because callers
    // restore the view on a code alone.
    if (!msgcode_ok() || !ref.section) {
        if (msgcode_ok())
            msgcode_set("USNNOT");
        return;
    }
    // The view must stand in the section before view_line_last, which is given no section to look
    // in.
    view->cur = ref;
    const bool adding = ref.placed_count == 0;
    view->line_mode = adding ? 1 : 0;
    if (adding) {
        int16_t last = 0;
        view_line_last(&last);
        const int step = view->default_step > 0 ? view->default_step : 100;
        view->line_step = static_cast<int16_t>(step);
        // Rounds up to the next multiple of the step above the last line: last 29990 with step 100
        // gives 29990 + 100 - 90 = 30000, and last 200 gives 300.
        int next = last + step - last % step;
        if (next < doc->first_line)
            next = doc->first_line;
        if (next > LINE_LAST) {
            view->cur_line = 0;
            view->line_mode = 0;
        } else {
            view->cur_line = static_cast<int16_t>(next);
            if (!keep_cp)
                document_cp_update(view);
        }
    }
    if (msgcode_ok() && at_level0()) {
        report_section(view, "entered");
        if (view->line_mode)
            cursor_position_print();
    }
}

}  // namespace

void section_create_enter(zdoc_tag* doc, zview_tag* view, const char* name10, int cls, int stroke,
                          float width, bool keep_cp)
{
    char name[SECTION_NAME_LEN];
    // Works on a copy because name10 is const and section_unique_name takes a writable buffer.
    std::memcpy(name, name10, SECTION_NAME_LEN);
    section_unique_name(0, &view->cur, name);
    if (!msgcode_ok())
        return;
    zitem* it = item_new_section();
    zsectitem* s = item_as_section(it);
    // Read now, since view_enter overwrites cur_line with the first line of the new section.
    const int16_t line = view->cur_line;
    s->line = line;
    std::memcpy(s->name, name, SECTION_NAME_LEN);
    s->sclass = static_cast<int16_t>(cls);
    s->stroke = static_cast<int16_t>(stroke);
    s->stroke_width = width;
    s->placement = ztransform_tag{0, 0, 1, 0, 0, 1};
    zitemtree* node = itemtree_insert_item(doc, &it, view->cur.section);
    // A failed insert may leave no code; UILSPA makes sure the caller sees a failure and restores
    // the view.
    if (!node) {
        if (msgcode_ok())
            msgcode_set("UILSPA");
        return;
    }
    node->header->stroke = static_cast<int16_t>(stroke);
    node->header->stroke_width = width;
    change_note_new_view_line(doc, line);
    // A code from noting the change is dropped. Left in place, it would make created_finish move
    // the view back out of a section that was made.
    msgcode_clear();
    view_enter(doc, view, node, keep_cp);
}

bool section_overlay_reenter(zdoc_tag* doc, zview_tag* view, const char* name10)
{
    if (!doc->reuse_overlay || view->cur.section != doc->root || view->cur.placed_count > 0)
        return false;
    if (name10[0] != 'O' || !std::isdigit(static_cast<unsigned char>(name10[1])))
        return false;
    // After the O come digits up to the first blank: "O12" passes, "O" and "O1A" do not.
    for (int i = 2; i < SECTION_NAME_LEN && name10[i] != ' '; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name10[i])))
            return false;
    char name[SECTION_NAME_LEN];
    std::memcpy(name, name10, SECTION_NAME_LEN);
    section_unique_name(0, &view->cur, name);
    // The uniqueness check serves as a probe here: USNDEF means the name is used, which is the
    // case wanted. A free name returns false and is made in the normal way.
    if (!msgcode_is("USNDEF"))
        return false;
    // Cleared before the last test, so a used section that has entries returns false with no code;
    // section_create_enter then repeats the check and refuses the name with USNDEF.
    msgcode_clear();
    int len = SECTION_NAME_LEN;
    while (len > 0 && name10[len - 1] == ' ')
        --len;
    char plain[SECTION_NAME_LEN + 1];
    std::memcpy(plain, name10, static_cast<size_t>(len));
    plain[len] = '\0';
    zitemtree* node = section_find_child(doc, view->cur.section, plain);
    return node && itemtree_is_empty(node);
}

// Works out the parent and a free line there, then makes the section through section_create_enter.
// The view itself is moved to the parent on the way, so each later failure has to restore it.
void new_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !view || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    const zsectattrs a = read_attrs(doc);
    if (!msgcode_ok() || !section_check_writable(&view->cur))
        return;
    const zviewsave saved = view_save(view);
    int base = 0;
    if (view->cur.section != doc->root && view->cur.section->header && view->cur.section->header->parent) {
        // Below the root the new section goes beside the current one.
        base = view->cur.section->first;
        zitemref parent{};
        section_path_find("^", 1, &view->cur, &parent);
        if (!msgcode_ok()) {
            view_restore(view, saved);
            return;
        }
        view->cur = parent;
        // The saved next line belongs to the section being left. 0 starts the search below, which
        // runs from the current section's own line in the parent.
        view->cur_line = 0;
        view->line_mode = 0;
    }
    char name[SECTION_NAME_LEN];
    if (!positional_name(name)) {
        view_restore(view, saved);
        return;
    }
    const bool keep_cp = opt_given(kwno::K_CP);
    // The view is at the parent by now, so NEW O5 given in a section right below the root is
    // tested against the root's entries.
    if (section_overlay_reenter(doc, view, name)) {
        old_enter(doc, view, keep_cp);
        if (!msgcode_ok())
            view_restore(view, saved);
        return;
    }
    if (view->cur_line == 0) {
        int16_t m = 0;
        view_line_find_from(base + 1, &m);
        // A line directly after base leaves no number between the two, so the command is refused.
        if (m == base + 1) {
            msgcode_set("UILSPA");
        } else {
            int16_t step = view->default_step > 0 ? view->default_step : 100;
            // When a line follows, the default step could overshoot it, so line_step_choose fits
            // the step to the gap between base and m.
            if (m != LINE_NONE_AFTER)
                line_step_choose(base, m, 1, 0, &step);
            if (msgcode_ok() && step > 0) {
                // The next multiple of the step above base: 300 with step 100 gives 400, and 250
                // gives 300.
                const int next = base + step - base % step;
                if (next > LINE_LAST)
                    msgcode_set("UILCUR");
                else
                    view->cur_line = static_cast<int16_t>(next);
            }
        }
    }
    if (msgcode_ok())
        section_create_enter(doc, view, name, a.cls, a.stroke, a.width, keep_cp);
    created_finish(view, saved);
}

void section_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !view || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    const zsectattrs a = read_attrs(doc);
    const bool at_ref = opt_given(kwno::K_ITEMREF);
    const bool keep_cp = opt_given(kwno::K_CP);
    if (!msgcode_ok() || !section_check_writable(&view->cur))
        return;
    // The limit counts the section the view is in: at depth 49 one more may be made, at depth 50
    // it is refused.
    if (itemref_tree_depth(&view->cur) >= SECTION_LEVELS_MAX) {
        msgcode_set("UWSLEV");
        return;
    }
    char name[SECTION_NAME_LEN];
    if (!positional_name(name))
        return;
    // The refusals above leave the view untouched and need no restore; the paths from here on end
    // in one when a code is set.
    const zviewsave saved = view_save(view);
    if (section_overlay_reenter(doc, view, name)) {
        old_enter(doc, view, keep_cp);
        if (!msgcode_ok())
            view_restore(view, saved);
        return;
    }
    if (!at_ref) {
        current_line_check();
        if (msgcode_ok())
            section_create_enter(doc, view, name, a.cls, a.stroke, a.width, keep_cp);
    } else {
        int len = SECTION_NAME_LEN;
        while (len > 0 && name[len - 1] == ' ')
            --len;
        char prefix[SECTION_NAME_LEN + 1];
        std::memcpy(prefix, name, static_cast<size_t>(len));
        prefix[len] = '\0';
        view_new_labelled_line(prefix);
        zitemtree* node = nullptr;
        if (msgcode_ok() && view->cur.section)
            node = section_find_line(view->cur.section, view->cur_line - 100);
        if (msgcode_ok() && node && node->header) {
            node->header->sclass = static_cast<int16_t>(a.cls);
            node->header->stroke = static_cast<int16_t>(a.stroke);
            node->header->stroke_width = a.width;
            change_note_new_node(doc, node);
            msgcode_clear();
            view_enter(doc, view, node, keep_cp);
        } else if (msgcode_ok()) {
            msgcode_set("UILSPA");
        }
    }
    created_finish(view, saved);
}

void old_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!doc || !view || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    // Saved first because old_enter moves the view before its last step that can fail.
    const zviewsave saved = view_save(view);
    old_enter(doc, view, opt_given(kwno::K_CP));
    if (!msgcode_ok())
        view_restore(view, saved);
}

namespace {

// Hands the chain to a loop list, drops what is not closed and takes the items back. On false
// *chain is null, so the caller has nothing left to free.
bool chain_is_one_closed_loop(zitem** chain)
{
    zloop* list = nullptr;
    loop_new(&list);
    list->items = *chain;
    *chain = nullptr;
    looplist_keep_closed(&list);
    if (!list)
        return false;
    *chain = list->items;
    // Detached before the list is freed, or the items now held by *chain would go with it.
    list->items = nullptr;
    looplist_free(&list);
    return true;
}

// Frees the copied curves; the nodes belong to the document's tree and stay.
void subsections_free(std::vector<zsubsection>& list)
{
    for (zsubsection& r : list)
        itemlist_free(&r.chain);
    list.clear();
}

// A copy of the chain clipped to the inside of the region keeps something.
bool region_covers_part(const zsubsection& region, const zsubsection& sub)
{
    // The boxes are compared first, which saves copying and clipping for pairs that lie apart.
    if (!sub.chain || !region.chain || !extent_overlap(&region.box, &sub.box))
        return false;
    zitem* copy = nullptr;
    zitem** tail = &copy;
    // Clipping changes the list it is given, so it works on copies. Nothing here ends the new
    // list, so item_copy has to return an item whose link is null.
    for (const zitem* it = sub.chain; it; it = it->link) {
        *tail = item_copy(it);
        tail = &(*tail)->link;
    }
    items_clip_by_region(region.chain, nullptr, 0, 0, 0, &copy);   // keep the inside
    // What survives the clip decides the answer; a code from the clipping must not stop the
    // command.
    msgcode_clear();
    const bool left = copy != nullptr;
    itemlist_free(&copy);
    return left;
}

}  // namespace

void section_subsections_items(zitemtree* section, std::vector<zsubsection>* out)
{
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    for (zitemtree* e : entries) {
        // Entries without a header are not sections and get no record.
        if (!e->header)
            continue;
        zsubsection r{e, section_curve_list(e), {}};
        msgcode_clear();
        itemlist_extent(r.chain, &r.box);
        // The record is copied with its chain pointer, so from here the list owns the curves and
        // must go through subsections_free or hand the chains on.
        out->push_back(r);
    }
}

// The result points into list and is good until that vector changes. When several outlines cover
// sub, the earliest one in the list wins.
const zsubsection* section_match_outline(const zsubsection& sub, const std::vector<zsubsection>& list)
{
    for (const zsubsection& r : list)
        if (region_covers_part(r, sub))
            return &r;
    return nullptr;
}

zitemtree* section_top_level(zitemtree* node)
{
    // Stops one step short of the root: for root > A > B > C, node C climbs to B and then A, whose
    // parent has no parent of its own.
    while (node != nullptr && node->header != nullptr && node->header->parent != nullptr) {
        const zitemtree* up = node->header->parent;
        if (up->header == nullptr || up->header->parent == nullptr)
            break;
        node = node->header->parent;
    }
    return node;
}

void matchsec_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (!opt_given(kwno::K_VARIABLE) || zstate->stmt_name_count < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    const zvarname base = zstate->stmt_names[1];
    if (base.kind != VARKIND_RECORD) {
        msgcode_set("UIVTYP");
        return;
    }
    if (!doc || !view) {
        msgcode_set("UWSCUR");
        return;
    }
    // The record is emptied before the source is read, so entries of an earlier, longer run do not
    // linger beside the new ones.
    var_record_clear(doc, &base);
    if (!msgcode_ok())
        return;
    zitemref source{};
    opt_get_section(false, &source);
    if (!msgcode_ok())
        return;
    std::vector<zsubsection> outlines;
    section_subsections_items(source.section, &outlines);
    std::vector<zsubsection> closed;
    for (zsubsection& r : outlines)
        if (r.chain && chain_is_one_closed_loop(&r.chain))
            closed.push_back(r);
        else
            itemlist_free(&r.chain);
    // Each chain has moved to closed or been freed, so dropping the records loses nothing.
    outlines.clear();
    std::vector<zsubsection> subs;
    section_subsections_items(view->cur.section, &subs);
    int i = 0;
    for (const zsubsection& sub : subs) {
        ++i;
        char part[24];
        std::snprintf(part, sizeof part, "S%d.", i);
        zvarname rec{};
        if (!varname_with_part(&base, part, &rec)) {
            msgcode_set("UITBUF");
            break;
        }
        var_define_packed(doc, &rec);
        // UIVDEF is no failure here: the part record may exist already and is simply filled.
        if (msgcode_is("UIVDEF"))
            msgcode_clear();
        const zsubsection* hole = section_match_outline(sub, closed);
        auto trimmed = [](const char* name10) {
            int len = SECTION_NAME_LEN;
            while (len > 0 && name10[len - 1] == ' ')
                --len;
            return std::string(name10, static_cast<size_t>(len));
        };
        const std::string sec = trimmed(sub.node->header->name);
        const std::string hole_name = hole ? trimmed(hole->node->header->name) : std::string();
        zvarname m{};
        if (varname_with_part(&rec, "SEC$", &m))
            var_set_string_packed(doc, &m, true, sec.c_str(), static_cast<int>(sec.size()));
        if (msgcode_ok() && varname_with_part(&rec, "INUM", &m))
            var_set_real_packed(doc, &m, true, static_cast<float>(sub.node->first) / 100.0f);
        if (msgcode_ok() && varname_with_part(&rec, "HOLE$", &m))
            var_set_string_packed(doc, &m, true, hole_name.c_str(), static_cast<int>(hole_name.size()));
        if (!msgcode_ok())
            break;
    }
    // Failures in the loop break instead of returning, so that both lists and the source are
    // released here. The source document goes last because closed holds nodes of it.
    subsections_free(subs);
    subsections_free(closed);
    itemref_release_doc(&source);
}
