// Mask, construction-trim, working-section and number-format commands.

#include "kernel/draw/setting_cmds.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/draw/dim_cmds.h"
#include "kernel/draw/new_items.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/numfmt.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section_edit.h"
#include "kernel/ruletypes/auto_bridge.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int KW_POSITION = 204;
// Smallest mask length or width accepted; a zero or negative value falls below it and is refused
// too.
constexpr float SETTING_TOL = 0.005f;
constexpr float INCH_UNIT_FROM = 10.0f;   // unit factors above this are inch documents
constexpr int PATH_CAP = 4096;
constexpr int CMD_CHANGE = 34;

}  // namespace

// Overwrites only the fields whose options were given, so the caller fills in the defaults first.
// AT is read before the box because the box is measured along the direction. POSition, LENgth and
// WIDth come later and so override what the box set. After an error code the remaining options are
// skipped, and the record may be half changed.
void mask_read_options(zmaskitem* m, bool* position_given)
{
    const float f = doc_unit_factor();
    *position_given = false;
    if (opt_given(KW_AT)) {
        float a = opt_get_angle(KW_AT, f);
        m->direction = {std::cos(a), std::sin(a)};
    }
    // CHAnge's plain argument is no mask position.
    int n = opt_given(KW_POSITIONAL) && zstate->command != CMD_CHANGE ? opt_value_count(KW_POSITIONAL) : 0;
    if (msgcode_ok() && n >= 4) {
        zcoord_tag p1{}, p2{};
        opt_get_box(KW_POSITIONAL, f, false, &p1, &p2);
        zcoord_tag d{p2.x - p1.x, p2.y - p1.y};
        const zcoord_tag u = m->direction;
        m->origin = {(p1.x + p2.x) / 2.0f, (p1.y + p2.y) / 2.0f};
        // The box diagonal is projected on the direction and on its normal; the absolute values
        // make the order of the corners irrelevant. Box 0,0,10,4 gives 10 and 4 along (1, 0), but
        // 4 and 10 with AT 90.
        m->length1 = std::fabs(d.x * u.x + d.y * u.y);
        m->length2 = std::fabs(d.x * u.y - d.y * u.x);
        *position_given = true;
    } else if (msgcode_ok() && n >= 2) {
        // Two or three plain values give only a centre; the lengths keep their defaults.
        opt_get_point(KW_POSITIONAL, f, &m->origin);
        *position_given = true;
    }
    if (msgcode_ok() && opt_given(KW_TYPE))
        m->type = opt_get_signed_int(KW_TYPE, f);
    if (msgcode_ok() && opt_given(KW_POSITION)) {
        opt_get_point(KW_POSITION, f, &m->origin);
        *position_given = true;
    }
    if (msgcode_ok() && opt_given(KW_LENGTH)) {
        m->length1 = opt_get_length(KW_LENGTH, f);
        if (msgcode_ok() && m->length1 < SETTING_TOL)
            msgcode_set("UIRERR");
    }
    if (msgcode_ok() && opt_given(KW_WIDTH)) {
        m->length2 = opt_get_length(KW_WIDTH, f);
        if (msgcode_ok() && m->length2 < SETTING_TOL)
            msgcode_set("VSMALL");
    }
}

// The record stays outside the section until its options and line number are settled, so each
// refusal only has to free it.
void mask_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    if (!section_check_writable(&view->cur))
        return;
    zitem* it = nullptr;
    item_new(&it, TMASK);
    zmaskitem* m = static_cast<zmaskitem*>(it);
    m->type = doc->cdef_type;
    m->length2 = doc->cdef_width;
    m->length1 = doc->cdef_length;
    m->origin = view->cur_point;
    m->direction = {1.0f, 0.0f};
    bool position_given = false;
    mask_read_options(m, &position_given);
    // The view's point set above is only a starting value: a mask without an explicit centre is
    // refused.
    if (msgcode_ok() && !position_given)
        msgcode_set("UIPMIS");
    if (!msgcode_ok()) {
        item_free(&it);
        return;
    }
    // The lowest line number not in use.
    zitemtree* section = view->cur.section;
    int line = LINE_FIRST;
    while (line <= LINE_LAST && line_find_from(section, line) == line)
        line++;
    if (line > LINE_LAST) {
        item_free(&it);
        msgcode_set("UILSPA");
        return;
    }
    it->line = static_cast<int16_t>(line);
    itemref_add_item(it, &view->cur);
    change_note_new_view_line(doc, line);
    // The mask has just used up the number the view was holding for its next line, so that number
    // is dropped and the user warned.
    if (view->line_mode && line == view->cur_line) {
        view->cur_line = 0;
        view->line_mode = 0;
        msgcode_set("WILNUM");
    }
}

// The replacement is built and checked apart from the document, then swapped into the existing
// leaf, so a refused command changes nothing and the line keeps its number.
void trimcon_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    if (!current_doc_view(&doc, &view))
        return;
    const float f = doc_unit_factor();
    zcoord_tag p{};
    if (!opt_point_required(KW_POSITION, f, &p))
        return;
    zitemref ref{};
    zitem* old = positional_line_node(true, &ref);
    if (!old)
        return;
    // Saved now because old, a separate item from the one in the leaf, is freed before the number
    // is last used.
    const int16_t line = old->line;
    zitemtree* node = section_find_line(ref.section, line);
    zitem* fresh = nullptr;
    bool from_construction = false;
    if (old->kind == TCONLINE) {
        item_new(&fresh, TLINE);
        seg_from_conline(item_as_conline(old), &item_as_line(fresh)->seg);
        item_attrs_from_options(doc, fresh);
        fresh->line = line;
        from_construction = true;
    } else if (old->kind == TLINE) {
        fresh = item_copy(old);
    } else {
        msgcode_set("UILDAT");
        item_free(&old);
        return;
    }
    item_free(&old);
    if (!node) {
        item_free(&fresh);
        msgcode_set("UILNEX");
        return;
    }
    // Noted while the leaf still holds the old item, which is freed below.
    change_note_old_line(doc, &ref, line);
    zgeomline_tag& s = item_as_line(fresh)->seg;
    // The item is stored in the section's own coordinates.
    zcoord_tag local = p;
    if (ref.has_placement)
        xform_unapply_point(p.x, p.y, &ref.placement, &local);
    seg_move_end(1, &local, &s);
    // Runs after the end has moved, so it works on the final segment. A copied line keeps the
    // bridges it had.
    if (from_construction)
        item_bridges_auto(doc, fresh);
    item_free(&node->item);
    node->item = fresh;
    // The leaf held a construction line, which has no extent; the line that
    // replaces it has one, so scans clipped to a box must test it again.
    if (from_construction)
        node->noextent = 0;
    // The leaf's extent must be current before the update is carried up to its parents.
    item_extent(fresh, &node->extent);
    itemtree_update_up(node);
    change_note_new_item_host(doc, ref.section, fresh);
    view->cur_point = p;
    view->cur_dir = seg_end_angle(&s);
}

// Without a path it only reports. With one it sets the section, and reports it only at depth 0.
void work_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (!doc || !doc->in_use) {
        msgcode_set("UWSCUR");
        return;
    }
    const bool path_given = opt_given(KW_POSITIONAL) && opt_text_count(KW_POSITIONAL) > 0;
    if (path_given) {
        zitemref ref{};
        // Resolved into a local reference, so a bad path leaves the working section as it was.
        opt_section_by_path_up(opt_first_text(KW_POSITIONAL), &ref);
        if (!msgcode_ok())
            return;
        if (!ref.section) {
            msgcode_set("USNNOT");
            return;
        }
        itemref_copy(&ref, &doc->pos);
    }
    if (path_given && zstate->depth != 0)
        return;
    console_write_text("Working section is ");
    if (doc->pos.section == doc->root) {
        console_write_text("top section.");
    } else {
        zitemref root{};
        itemref_init(doc, doc->root, &root);
        static char path[PATH_CAP + 1];
        int len = 0;
        itemref_path_relative(&doc->pos, &root, path, &len, PATH_CAP);
        // Clamps the length to 0..PATH_CAP; the buffer's extra byte leaves room for the terminator
        // at index 4096.
        path[len < 0 ? 0 : len > PATH_CAP ? PATH_CAP : len] = '\0';
        console_write_text(":");
        console_write_text(path);
    }
    console_end_line();
}

void format_cmd()
{
    zdispfmt_rec* fmt = zdispfmt;
    if (!opt_given(KW_POSITIONAL) || opt_value_count(KW_POSITIONAL) < 1) {
        char text[64];
        number_format_describe(fmt->inch_format, fmt->inch_decimals, text);
        console_write_text("Default format (for units I) = ");
        console_write_line(text);
        number_format_describe(fmt->metric_format, fmt->metric_decimals, text);
        console_write_text("Default format (for units M) = ");
        console_write_line(text);
        return;
    }
    float v = optval(opt_first_value(KW_POSITIONAL));
    // Written as a negated range test so that NaN is refused too; what passes fits the 16-bit cast
    // below.
    if (!(v >= 0.0f && v < 65536.0f)) {
        msgcode_set("UIDVAL");
        return;
    }
    char letter = 'D';
    int width = 0;
    int decimals = 0;
    // Any fraction is cut off by the cast, and the unpacked width is not used.
    numfmt_unpack(static_cast<uint16_t>(static_cast<int32_t>(v)), &letter, &width, &decimals);
    // Only the format of the current document's units changes: FORMAT 0:4 in a millimetre document
    // sets metric to D with 4 decimals and leaves inch alone.
    if (doc_unit_factor() > INCH_UNIT_FROM) {
        fmt->inch_format = letter;
        fmt->inch_decimals = static_cast<int16_t>(decimals);
    } else {
        fmt->metric_format = letter;
        fmt->metric_decimals = static_cast<int16_t>(decimals);
    }
}
