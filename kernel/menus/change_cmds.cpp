// Attribute change: CHAnge reads its options into one working record, walks the
// section with a processed scan, changes a copy of each item it may change and
// writes the changed copies back when the scan leaves their section; CHANGETEXt
// replaces a text in the texts and dimensions of the current section.

#include "kernel/menus/change_cmds.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel/draw/construct_cmds.h"
#include "kernel/draw/dim_cmds.h"
#include "kernel/draw/displist.h"
#include "kernel/draw/filewin_cmds.h"
#include "kernel/draw/labels.h"
#include "kernel/draw/setting_cmds.h"
#include "kernel/draw/text_cmds.h"
#include "kernel/files/load_refs.h"
#include "kernel/geom/point.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/layout/layout_record.h"
#include "kernel/menus/text_screen.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/section_edit.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/bridge_layout.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/dim_layout.h"
#include "kernel/ruletypes/dim_text.h"

using namespace kwno;

namespace {

// Lengths in this file closer than this count as equal, and a width or offset below it counts as
// zero.
constexpr float CHANGE_TOL = 0.005f;
// A colour is kept as a section class: 1000 plus the colour modulo 1000, so colour 5 gives class
// 1005.
constexpr int COLOUR_CLASS = 1000;

// The comparison is strict: 0.004 and -0.004 become 0, while a value of exactly the tolerance is
// kept as given.
float small_zero(float v)
{
    return std::fabs(v) < CHANGE_TOL ? 0.0f : v;
}

// Marks are set here and not cleared, so the marks of several options add up in any order of
// calls.
void mark(zchangespec* s, std::initializer_list<zchangekind> kinds)
{
    for (zchangekind k : kinds)
        s->kinds[k] = true;
}

bool any_given(std::initializer_list<int> words)
{
    for (int w : words)
        if (opt_given(w))
            return true;
    return false;
}

// The default item filter names a single line: its line criterion is one
// range whose two ends are equal.
bool filter_single_line()
{
    const zcriterion* c = filter_find_key(&seldata_global, CK_LINES);
    return c != nullptr && c->next_range == nullptr && c->v.i.lo == c->v.i.hi;
}

// Bridge reading of step 2 of the option reading.
void bridge_options_read(zchangespec* s, float f)
{
    // BRIDGE, BRIINSET and BRIPOS are read in this order and the later one given sets bridge_mode.
    // The value of BRIDGE is read last of all, so its count replaces the count the other two have
    // set.
    if (s->g_bridge)
        s->bridge_mode = 1;
    if (s->g_briinset) {
        s->bridge_mode = 2;
        int n = opt_value_count(K_BRIINSET);
        int first = opt_first_value(K_BRIINSET);
        s->values[0] = optval_get_length(first, f);
        s->bridge_count = 2;
        s->value_count = 2;
        // One value is the inset itself. Six or more also fill the inset table, with the sixth
        // read as a plain number instead of a length, and send the lines through the table. Two to
        // five values are refused with UIDMIS.
        if (n >= 6) {
            s->bridge_source = 2;
            s->table.mode = 2;
            for (int i = 0; i < AUTOBRIDGE_LIMITS && msgcode_ok(); ++i)
                s->inset_lengths[static_cast<size_t>(i)] = optval_get_length(first + i, f);
            s->inset_sixth = optval(first + 5);
        } else if (n >= 2) {
            msgcode_set("UIDMIS");
            return;
        }
    }
    if (s->g_bripos && msgcode_ok()) {
        s->bridge_mode = 3;
        int n = opt_value_count(K_BRIPOS);
        // The positions go into a fixed array, so values beyond its room are ignored instead of
        // written past its end.
        if (n > CHANGE_BRIDGE_VALUES)
            n = CHANGE_BRIDGE_VALUES;
        int first = opt_first_value(K_BRIPOS);
        for (int i = 0; i < n && msgcode_ok(); ++i)
            s->values[static_cast<size_t>(i)] = optval_get_length(first + i, f);
        s->value_count = static_cast<int16_t>(n);
        s->bridge_count = static_cast<int16_t>(n);
    }
    if (s->g_bridge && msgcode_ok() && opt_value_count(K_BRIDGE) > 0) {
        int16_t v = opt_get_signed_int(K_BRIDGE, 1.0f);
        // Codes from 252 up ask for bridges at the ends of the line: 254 for both ends, hence two
        // bridges, and 252 or 253 for one. They stay in bridge_mode as they are, because the
        // positions depend on the final width; change_line_attrs turns them into positions.
        if (v >= 252) {
            s->bridge_mode = v;
            s->bridge_count = v == 254 ? 2 : 1;
        } else {
            // Below 252 the value is the number of bridges: BRIDGE 3 alone gives mode 1 with three
            // bridges. The value -1 asks for the automatic number, with one bridge as fallback
            // where the automatic rule gives none.
            s->bridge_count = v;
            if (v == -1)
                s->bridge_source = -1;
        }
    }
}

}  // namespace

// Clears the record and fills it from the options. It returns at a failed option with the record
// partly filled, so the caller must test the message code before using it. Fields that do not come
// from here, such as ref and protect_placed, have to be set after this call.
void change_spec_read(zdoc_tag* doc, zchangespec* s)
{
    *s = zchangespec{};
    // A blank first character means that no failure has been kept; change_cmd tests for it at the
    // end.
    s->saved_code = {' ', ' ', ' ', ' ', ' ', ' '};
    std::memset(s->new_name, ' ', sizeof s->new_name);
    // Option lengths are scaled by the document's unit; a missing document or a unit that is not
    // positive falls back to 1.
    const float f = doc != nullptr && doc->unit > 0.0f ? doc->unit : 1.0f;

    s->g_bridge = opt_given(K_BRIDGE);
    s->g_briinset = opt_given(K_BRIINSET);
    s->g_bripos = opt_given(K_BRIPOS);
    s->g_tacktype = opt_given(K_TACKTYPE);
    // If several side words are given, LEFT wins over RIGHT and RIGHT over TWOSIDED. The stored
    // numbers become the tens digit of the side code in change_line_attrs.
    if (opt_given(K_LEFT)) {
        s->side = 1;
        s->g_side = true;
    } else if (opt_given(K_RIGHT)) {
        s->side = 2;
        s->g_side = true;
    } else if (opt_given(K_TWOSIDED)) {
        s->side = 0;
        s->g_side = true;
    }
    if (opt_given(K_NICKLEFT)) {
        s->nick_side = 0;
        s->g_nick_side = true;
    } else if (opt_given(K_NICKRIGHT)) {
        s->nick_side = 1;
        s->g_nick_side = true;
    }
    // This must run before CORNER and BLEND are read, since both of those write bridge_mode as
    // well.
    bridge_options_read(s, f);
    if (!msgcode_ok())
        return;
    if (s->g_tacktype)
        s->tack_type = opt_get_signed_int(K_TACKTYPE, 1.0f);
    s->g_any_bridge = s->g_bridge || s->g_briinset || s->g_bripos;
    // The number of values decides what CENTER is about: with two or more it changes con lines,
    // with fewer it changes texts and file windows.
    if (opt_given(K_CENTER)) {
        if (opt_value_count(K_CENTER) >= 2)
            mark(s, {CHG_CONLINES});
        else
            mark(s, {CHG_TEXTS, CHG_FILEWINS});
    }
    if (opt_given(K_CORNER)) {
        s->corner = 1;
        s->bridge_mode = 4;
        s->g_corner = true;
    } else if (opt_given(K_BLEND)) {
        // BLEND leaves mode 0 and count 0, which takes the bridges off the line. It shares
        // g_corner with CORNER, so both are subject to the same conflict test at the end.
        s->corner = 0;
        s->bridge_mode = 0;
        s->g_corner = true;
    }
    if (opt_given(K_WIDTH)) {
        s->width = small_zero(opt_get_length(K_WIDTH, f));
        s->g_width = true;
        mark(s, {CHG_MASKS});
    }
    if (opt_given(K_NICKWIDTH)) {
        s->nick_width = opt_get_length(K_NICKWIDTH, f);
        s->g_nick_width = true;
    }
    if (opt_given(K_OFFSET)) {
        s->offset = small_zero(opt_get_length(K_OFFSET, f));
        s->g_offset = true;
        mark(s, {CHG_FILEWINS});
    }
    // Lines have no kind mark. change_one hands them to change_line_attrs without a test, and that
    // function looks at the g_ flags itself.
    if (opt_given(K_TYPE)) {
        s->type = opt_get_signed_int(K_TYPE, 1.0f);
        s->g_type = true;
        mark(s, {CHG_ARROWS, CHG_TEXTS, CHG_DIMENSIONS, CHG_CONLINES, CHG_MASKS, CHG_BEZIERS, CHG_PICTURES,
                 CHG_FILEWINS});
    }
    if (opt_given(K_SUBTYPE)) {
        s->subtype = opt_get_signed_int(K_SUBTYPE, 1.0f);
        s->g_subtype = true;
        mark(s, {CHG_BEZIERS});
    }
    if (opt_given(K_POINTAGE)) {
        s->pointage = opt_get_pointage();
        s->g_pointage = true;
        mark(s, {CHG_BEZIERS});
    }
    if (opt_given(K_CLASS)) {
        s->cls = opt_get_int(K_CLASS);
        s->g_class = true;
        mark(s, {CHG_SECTION_ENTRIES});
    }
    if (opt_given(K_STROKE)) {
        s->stroke = opt_get_int(K_STROKE);
        mark(s, {CHG_SECTION_STROKE, CHG_SECTION_ENTRIES});
    }
    // The width reaches a sub-section's header only together with STROKE, see
    // change_section_entry. The entries are marked here only when the filter selects straight
    // lines.
    if (opt_given(K_SWIDTH)) {
        s->section_width = opt_get_length(K_SWIDTH, f);
        mark(s, {CHG_ARROWS, CHG_DIMENSIONS, CHG_SECTION_WIDTH});
        if (seldata_global.kinds[FK_STRAIGHT])
            mark(s, {CHG_SECTION_ENTRIES});
    }
    if (!msgcode_ok())
        return;

    // From here to the section name the options are only tested for presence. Their values are
    // read later, item by item, by the option readers that change_one calls; a mark left out here
    // means that such an item is passed over.
    if (opt_given(K_HEADTYPE))
        mark(s, {CHG_ARROWS, CHG_DIMENSIONS});
    if (opt_given(K_HEADSIZE))
        mark(s, {CHG_DIMENSIONS});
    if (opt_given(K_FONT))
        mark(s, {CHG_TEXTS, CHG_DIMENSIONS});
    if (opt_given(K_RADIUS))
        mark(s, {CHG_CONLINES, CHG_ARROWS});
    if (any_given({K_THROUGH, K_BY}))
        mark(s, {CHG_ARROWS});
    if (opt_given(K_DIAMETER))
        mark(s, {CHG_CONLINES});
    if (opt_given(K_SIZE))
        mark(s, {CHG_ARROWS, CHG_TEXTS, CHG_DIMENSIONS});
    if (any_given({K_CONTROL1, K_CONTROL2}))
        mark(s, {CHG_BEZIERS});
    if (opt_given(K_SLANT))
        mark(s, {CHG_TEXTS, CHG_DIMENSIONS});
    if (opt_given(K_ORIENT))
        mark(s, {CHG_TEXTS, CHG_DIMENSIONS, CHG_FILEWINS});
    if (any_given({K_EXPAND, K_WSCALE, K_DESC}))
        mark(s, {CHG_TEXTS});
    if (opt_given(K_TEXT))
        mark(s, {CHG_TEXTS, CHG_DIMENSIONS});
    if (any_given({K_CALCEXPR, K_FILENUM}))
        mark(s, {CHG_TEXTS, CHG_FILEWINS});
    if (any_given({K_FILETYPE, K_WSIDE, K_LAYERS, K_SCALE, K_WINDOW}))
        mark(s, {CHG_FILEWINS});
    if (opt_given(K_POSITION))
        mark(s, {CHG_MASKS, CHG_TEXTS, CHG_DIMENSIONS, CHG_LABEL_POSITION});
    if (any_given({K_EXTEND, K_FORMAT, K_UPDATE, K_FORMAT2, K_UNITTYPE, K_PARALLEL, K_DIMROUND, K_POSTYPE,
                   K_EXTGAP, K_EXTLEN, K_RDSUFFIX}))
        mark(s, {CHG_DIMENSIONS});
    if (any_given({K_RIGHT, K_LEFT, K_TOP, K_BOTTOM}))
        mark(s, {CHG_TEXTS, CHG_FILEWINS});
    if (opt_given(K_AT))
        mark(s, {CHG_DIMENSIONS, CHG_MASKS});
    if (any_given({K_TO, K_FROM}))
        mark(s, {CHG_ARROWS, CHG_BEZIERS, CHG_LABEL_POSITION});
    if (opt_given(K_LENGTH))
        mark(s, {CHG_MASKS});
    if (opt_given(K_SNAME)) {
        mark(s, {CHG_SECTION_NAME, CHG_SECTION_ENTRIES});
        int len = 0;
        opt_get_name10(K_SNAME, s->new_name, &len);
    }
    // The INClude after TO names the design to place; the one before it
    // filters by placed design.
    if (opt_given(K_INCLUDE2)) {
        mark(s, {CHG_PLACED_FILE});
        opt_get_path(K_INCLUDE2, s->new_file);
    }
    if (any_given({K_CMYK, K_FSTYLE}))
        mark(s, {CHG_TEXTS, CHG_DIMENSIONS, CHG_ARROWS});
    // These options also change labels, unless the command names TEXTS or DIMENSION, which limits
    // it to those items.
    if (any_given({K_LONG, K_EXPAND, K_WSCALE, K_CMYK, K_FONT, K_TEXT, K_ORIENT, K_HEADSIZE, K_EXTGAP, K_EXTLEN,
                   K_HEADTYPE, K_SIZE, K_FCMYK, K_SWIDTH, K_BORDER}) &&
        !opt_given(K_TEXTS) && !opt_given(K_DIMENSION))
        mark(s, {CHG_LABEL_POSITION});
    if (!msgcode_ok())
        return;

    if (opt_given(K_BNUMDEF)) {
        s->g_any_bridge = true;
        s->table.on = 1;
        s->table.mode = 1;
        // No value means the document's own automatic rule. Otherwise the values must fill both
        // limit lists: with five limits, values 0 to 4 are for lines and 5 to 9 for arcs. Other
        // counts are refused, as a half-filled table would give wrong numbers of bridges.
        int n = opt_value_count(K_BNUMDEF);
        if (n == 0) {
            s->bridge_source = 1;
        } else if (n == 2 * AUTOBRIDGE_LIMITS) {
            int first = opt_first_value(K_BNUMDEF);
            for (int i = 0; i < AUTOBRIDGE_LIMITS && msgcode_ok(); ++i) {
                s->table.line_limits[static_cast<size_t>(i)] = optval_get_length(first + i, f);
                s->table.arc_limits[static_cast<size_t>(i)] =
                    optval_get_length(first + AUTOBRIDGE_LIMITS + i, f);
            }
            s->bridge_source = 2;
        } else {
            msgcode_set("UIDMIS");
            return;
        }
    }
    if (opt_given(K_BWIDDEF)) {
        int n = opt_value_count(K_BWIDDEF);
        if (n == 0) {
            // Without values the width comes from the document's rule. g_width is set so that the
            // width step of change_line_attrs runs although no WIDTH was given.
            s->width_source = 1;
            s->g_width = true;
        } else if (n > 2 * AUTOBRIDGE_LIMITS) {
            // The table holds five pairs.
            msgcode_set("UIDVAL");
            return;
        } else {
            int first = opt_first_value(K_BWIDDEF);
            // Widths and lengths alternate: values 0.5 10 0.7 20 give widths 0.5 and 0.7 with
            // lengths 10 and 20. An odd count leaves the last length as it was.
            for (int i = 0; i < n && msgcode_ok(); ++i) {
                float v = optval_get_length(first + i, f);
                if (i % 2 == 0)
                    s->table.widths[static_cast<size_t>(i / 2)] = v;
                else
                    s->table.lengths[static_cast<size_t>(i / 2)] = v;
            }
            s->width_source = 2;
        }
    }
    s->keep = opt_given(K_KEEP);
    // CORNER and BLEND set the bridge mode themselves and cannot be joined with bridge or width
    // options. The message code is tested first so that an earlier failure is not overwritten.
    if (msgcode_ok() && s->g_corner && (s->g_any_bridge || s->g_width))
        msgcode_set("UIKCON");
}

// Reads the line's bridge pattern into a working copy, lets the options change it in a fixed order
// (bridges, width, end positions, sides) and stores it again. *changed is set but not cleared
// here, so the caller must start with false.
void change_line_attrs(zdoc_tag* doc, zitem* item, bool* changed, const zchangespec* s)
{
    zlineitem* line = item_as_line(item);
    // A width may put a bridge on a line that has none only when the filter names that one line.
    // Without this, a WIDTH meant to resize bridges would add one to the unbridged lines it meets
    // too.
    const bool single = s->g_width && filter_single_line();
    // A negative radius marks a straight line.
    const bool straight = line->seg.radius < 0.0f;
    // CORNER and BLEND pass over straight lines entirely: the other options of the command do not
    // reach them either.
    if (straight && s->g_corner)
        return;
    // For types 41 to 79 the line counts as changed even when it already has that type; for other
    // types an equal value is no change.
    if (s->g_type && (item->type != s->type || (s->type >= 41 && s->type <= 79))) {
        item->type = s->type;
        *changed = true;
    }
    const float length = line->seg.length;
    zbridgework w{};
    // Tells whether w holds the item's own pattern. It must be read before w is stored, or the
    // cleared record would wipe the bridges and the side code.
    bool read = false;
    if (s->g_any_bridge || s->g_corner) {
        bridge_pattern_of_item(item, &w);
        read = true;
        *changed = true;
        if (s->bridge_source == 0) {
            // A line without bridges that is to get some takes its width from its length if the
            // command gives no width. The test needs the old count, so it must stand before the
            // count is replaced below.
            if (s->g_any_bridge && !s->g_width && s->width_source == 0 && w.count == 0 && s->bridge_count > 0)
                w.width = bridge_size_by_length(doc, length);
            w.kind = s->bridge_mode;
            w.count = s->bridge_count;
            w.per_width = 0;
            if (s->bridge_mode == 3) {
                for (int i = 0; i < s->value_count && i < bridge_max; ++i)
                    w.pos[i] = s->values[static_cast<size_t>(i)];
            } else if (s->bridge_mode == 2) {
                w.pos[0] = s->values[0];
            }
        } else if (s->bridge_source == 1 || s->bridge_source == -1) {
            // The automatic rule changes the item itself, so the pattern has to be read again; the
            // copy taken above is out of date by now.
            item_bridges_auto(doc, item);
            bridge_pattern_of_item(item, &w);
            // BRIDGE -1 asks for at least one bridge: where the rule gives none, the line gets a
            // single one, provided the document yields a width above 0 for this length.
            if (s->bridge_source == -1 && w.count == 0 && doc != nullptr) {
                float size = bridge_size_by_length(doc, length);
                if (size > 0.0f) {
                    w.kind = 1;
                    w.count = 1;
                    w.width = size;
                }
            }
        } else {
            // Here the limits come from the command's own table instead of the document's; as
            // above, the item is changed directly and its pattern is read again.
            item_bridges_auto_apply(&s->table, item);
            bridge_pattern_of_item(item, &w);
        }
        // A pattern without bridges must not keep a mode or a width. Kind 4 is the exception, as a
        // corner is valid with a count of 0.
        if (w.count == 0) {
            if (w.kind != 4)
                w.kind = 0;
            w.width = 0.0f;
        }
    }
    if (s->g_width) {
        if (!read) {
            bridge_pattern_of_item(item, &w);
            read = true;
        }
        float width = s->width;
        if (s->width_source == 1)
            width = bridge_size_by_length(doc, length);
        else if (s->width_source == 2)
            width = bridge_size_from_table(&s->table, length);
        // A width within the tolerance of the present one is no change. A line without bridges is
        // left alone unless it is the single line the filter names.
        if (std::fabs(width - w.width) > CHANGE_TOL && (w.count > 0 || single)) {
            w.width = width;
            *changed = true;
            // With no bridge option the width also decides about the bridges. WIDTH 0 on a line
            // with two bridges of 0.5 sets count and kind to 0; a width above 0 on a single
            // unbridged line creates bridges. A bridge option given as well has already settled
            // the count.
            if (!s->g_any_bridge) {
                if (width == 0.0f) {
                    w.count = 0;
                    w.kind = 0;
                } else if (w.count == 0) {
                    w.kind = 1;
                    // If the document's bridge table is on, it gives the number for this length,
                    // but one bridge is placed even when it says 0, since the user asked for a
                    // width.
                    if (doc != nullptr && doc->bridge_table.on) {
                        int n = bridge_count_by_length(doc, length, !straight);
                        w.count = static_cast<int16_t>(n == 0 ? 1 : n);
                    } else {
                        w.count = 1;
                    }
                }
            }
        }
    }
    // The end codes become real positions now that the width is final. On a line of length 10 with
    // width 0.5, code 252 gives a bridge centred at 0.25, 253 one at 9.75 and 254 both. Done
    // before the width step, this would use the old width.
    if (s->g_any_bridge && w.kind >= 252) {
        const int k = w.kind;
        w.kind = 3;
        w.pos[0] = w.width / 2.0f;
        if (k == 253)
            w.pos[0] = length - w.width / 2.0f;
        if (k == 254) {
            w.pos[1] = length - w.width / 2.0f;
            w.count = 2;
        } else {
            w.count = 1;
        }
    }
    if (read || s->g_tacktype || s->g_side || s->g_nick_side || s->g_nick_width) {
        if (!read) {
            bridge_pattern_of_item(item, &w);
            read = true;
        }
        if (s->g_tacktype) {
            int code = s->tack_type;
            // The ones digit of side is the tack type and the tens digit the side. A code below 30
            // keeps the old tens digit: TACKTYPE 3 on side 21 gives 23. A code from 30 up replaces
            // the whole number.
            if (code < 30)
                code += (w.side / 10 % 10) * 10;
            w.side = static_cast<int16_t>(code);
        }
        // Replaces the tens digit and keeps the tack type: LEFT turns 23 into 13. It runs after
        // the tack type, so that a side given in the same command wins over the old one.
        if (s->g_side)
            w.side = static_cast<int16_t>(w.side % 10 + 10 * s->side);
        if (s->g_nick_side)
            w.flip = s->nick_side;
        // A nick width is taken over only by a pattern that already has values or whose side code
        // is 30 or more. A width below the tolerance also drops the values.
        if (s->g_nick_width && (w.value_count > 0 || w.side >= 30)) {
            w.width2 = s->nick_width;
            if (s->nick_width < CHANGE_TOL)
                w.value_count = 0;
        }
        // Puts the working copy back on the item. Unless KEEP is given, the bridges are then laid
        // out anew over the whole length of the line.
        bridge_pattern_intern(&w, item);
        if (!s->keep)
            bridge_layout(0, length, item);
        *changed = true;
    }
    // The item holds one byte, so the comparison uses the low byte of the option as well;
    // otherwise SUBTYPE 257 would differ from the stored 1 each time.
    if (s->g_subtype && item->subtype != static_cast<uint8_t>(s->subtype & 0xFF)) {
        item->subtype = static_cast<uint8_t>(s->subtype & 0xFF);
        *changed = true;
    }
    if (s->g_pointage && item->pointage != s->pointage) {
        item->pointage = s->pointage;
        *changed = true;
    }
}

// Tells whether the document has its outline section, at a path that depends on the document kind;
// kinds without such a path give false.
bool change_outline_section_test(zdoc_tag* doc)
{
    if (doc == nullptr)
        return false;
    const char* path = nullptr;
    if (doc->kind == 1 || doc->kind == 4)
        path = ":S:U:U1";
    else if (doc->kind == 3)
        path = ":SHEET";
    if (path == nullptr)
        return false;
    zitemref ref{};
    bool found = doc_path_resolve(doc, path, &ref);
    // A path that is not found is an answer and no failure of the command. The code is cleared
    // whatever it was, so call this while the message code is good.
    msgcode_clear();
    return found;
}

namespace {

// A match of changetext_cmd. The item is a copy of its own, which ends either in the section
// through itemref_replace_item or is freed.
struct zchangeentry {
    zitem* item;
    zitemref ref;
    int colour;    // above 0: the item takes this colour through its section
};

// The changed items of one scan level, all of one section (a level's chain
// is written back whenever the scan leaves that section).
struct zchangechain {
    // The position of the first item added since the chain was last emptied; the whole chain is
    // written back through it.
    zitemref ref;
    // The chain owns these items until chain_write_back hands them to their section.
    std::vector<std::pair<zitem*, int>> items;  // item, colour
};

}  // namespace

void change_item_warn(const zitemref* ref, int line)
{
    // A nested command prints nothing. Its caller learns of the failure through the code that
    // change_items_apply keeps in saved_code.
    if (zstate->depth > 0)
        return;
    console_write_char(7);
    console_write_text("  Warning:");
    zview_tag* view = current_view_get();
    char path[ITEMREF_PATH_MAX];
    int len = 0;
    if (view != nullptr)
        itemref_path_relative(ref, &view->cur, path, &len, ITEMREF_PATH_MAX);
    // An empty path means there is no section to name, and the message then goes straight on to
    // the item.
    if (len > 0) {
        console_write_text(" section ");
        console_write_bytes(path, len);
    }
    char text[40];
    // Line numbers are stored in hundredths: 1234 is shown as 12.34.
    std::snprintf(text, sizeof text, " item %4.2f could not be changed", line / 100.0);
    console_write_text(text);
    console_end_line();
}

// Gives an item its colour through the class of the section it stands in. If the section holds
// just this one entry, its own class is set; otherwise the item moves into a new sub-section that
// takes over its line number. The function takes the item over in both cases.
void change_colour_by_section(zdoc_tag* doc, zitem* item, int colour, const zitemref* ref)
{
    zitemtree* section = ref->section;
    // Kept before the item is renumbered below, as the new sub-section has to stand at the item's
    // old line.
    const int line = item->line;
    std::vector<zitemtree*> entries;
    section_entries(section, true, &entries);
    const int cls = COLOUR_CLASS + colour % COLOUR_CLASS;
    // A section with a name starting with U keeps its class even if it has a single entry; its
    // item goes into a sub-section.
    if (entries.size() == 1 && section->header != nullptr && section->header->name[0] != 'U') {
        section->header->sclass = static_cast<int16_t>(cls);
        itemref_replace_item(item, ref);
        return;
    }
    // The old node must leave the tree before a new one is put in at the same line number.
    zitemtree* old = section_take_line(section, line);
    if (old != nullptr)
        itemtree_free(&old);
    zitemtree* node = itemtree_node_new();
    section_node_numbered(section, node, line, "COLOR", cls);
    node->kind = TREE_SECTIONS;
    item->line = 100;
    itemtree_insert_item(doc, &item, node);
    char name[11];
    std::memcpy(name, node->header->name, 10);
    name[10] = '\0';
    // Header names are ten characters padded with blanks and have no end mark. The copy is ended
    // and its trailing blanks cut before it is entered as a name.
    for (int i = 9; i >= 0 && name[i] == ' '; --i)
        name[i] = '\0';
    section_name_insert(node, name, line, section);
    node->header->sclass = static_cast<int16_t>(cls);
}

namespace {

// Changes a sub-section's tree node by SNAme, CLAss, STROKE and SWIDth.
void change_section_entry(zitemtree* node, const zchangespec* s, const zitemref* ref)
{
    zsection_header* h = node->header;
    if (h == nullptr)
        return;
    // The name is made unique in a local copy, so a failure leaves the header as it was; class and
    // stroke are then not changed either.
    if (s->kinds[CHG_SECTION_NAME]) {
        char name[11];
        std::memcpy(name, s->new_name, 10);
        name[10] = '\0';
        section_unique_name(1, ref, name);
        if (!msgcode_ok())
            return;
        std::memcpy(h->name, name, 10);
    }
    if (s->g_class)
        h->sclass = s->cls;
    // A section that places a design keeps its stroke. A stroke number ending in 0 has width 0
    // even if SWIDTH is given, so STROKE 20 clears the width; STROKE 21 takes the SWIDTH value or,
    // without one, leaves the old width.
    if (h->placement == nullptr && s->kinds[CHG_SECTION_STROKE]) {
        h->stroke = s->stroke;
        if (s->stroke % 10 == 0)
            h->stroke_width = 0.0f;
        else if (s->kinds[CHG_SECTION_WIDTH])
            h->stroke_width = s->section_width;
    }
}

// Places the design of the INClude file in a section that places a design,
// with the placement's transform; the design is loaded into the document's
// chain first. A design that cannot be loaded leaves its code standing and
// the section as it was.
void change_placed_design(zdoc_tag* doc, zitemtree* node, zsectitem* entry, const zchangespec* s)
{
    // The transform is copied out, because the placement it belongs to is about to be set anew.
    const ztransform_tag xform = node->header->placement->xform;
    // One byte longer than the stored name, which can fill its field without an end mark.
    char path[sizeof s->new_file + 1];
    std::memcpy(path, s->new_file, sizeof s->new_file);
    path[sizeof s->new_file] = '\0';
    if (workspace_load_referenced(doc, path, true) == nullptr || !msgcode_ok())
        return;
    section_place_design(doc, node, path, &xform);
    itemtree_update_up(node);
    entry->include = 1;
    // Clearing the field and copying one byte less than its size keeps the path ended, however
    // long it is.
    std::memset(entry->path, 0, sizeof entry->path);
    std::strncpy(entry->path, path, sizeof entry->path - 1);
}

// Writes the changed items of one scan level back into their sections.
void chain_write_back(zdoc_tag* doc, zchangechain* chain)
{
    for (auto& e : chain->items) {
        zitem* it = e.first;
        item_display(&chain->ref, it);
        // A coloured item goes through its section's class, the others simply replace the item in
        // the tree. Both calls take over the item, which is why the chain is cleared afterwards
        // without freeing.
        if (e.second > 0)
            change_colour_by_section(doc, it, e.second, &chain->ref);
        else
            itemref_replace_item(it, &chain->ref);
    }
    chain->items.clear();
}

void chain_add(zchangechain* chain, const zitemref* ref, zitem* item, int colour)
{
    // The scan's position moves on, so the chain copies it with its first item.
    if (chain->items.empty())
        chain->ref = *ref;
    chain->items.emplace_back(item, colour);
}

// Writes back the chains of the levels from `level` on. The chains keep their
// room for the next section at that level.
void chains_flush_from(zdoc_tag* doc, std::vector<zchangechain>* chains, size_t* active, size_t level)
{
    // Works from the deepest level upwards: with three levels active and level 1 asked for, chain
    // 2 is written first and then chain 1, so a sub-section is finished before the section around
    // it.
    while (*active > level) {
        chain_write_back(doc, &(*chains)[*active - 1]);
        --*active;
    }
}

// Changes one item copy by its kind; true when it changed. *keep_code is set
// for a failure whose code the command keeps for the end.
bool change_one(zdoc_tag* doc, zitem* it, const zchangespec* s, const zitemref* ref, bool* warn)
{
    // Failures are treated in two ways. Texts, arrows, dimensions, con lines and masks set *warn
    // and leave the message code for the caller to report and clear. Beziers and file windows
    // clear the code here and simply count as unchanged.
    bool changed = false;
    *warn = false;
    switch (it->kind) {
    case TLINE:
        change_line_attrs(doc, it, &changed, s);
        return changed;
    case TPLOTTEXT:
        // A text whose size is within the tolerance of zero is left alone.
        if (!s->kinds[CHG_TEXTS] || item_as_text(it)->size <= CHANGE_TOL)
            return false;
        text_read_options(doc, item_as_text(it), nullptr);
        *warn = !msgcode_ok();
        return msgcode_ok();
    case TARROW:
        if (!s->kinds[CHG_ARROWS])
            return false;
        arrow_read_options(item_as_arrow(it));
        *warn = !msgcode_ok();
        return msgcode_ok();
    case TDISTANCE:
    case TANGLE:
    case TRADIUS:
    case TDIAMETER:
        if (!s->kinds[CHG_DIMENSIONS])
            return false;
        dim_layout(doc, item_as_dim(it), DIM_REBUILD, false, false, ref->section, nullptr);
        *warn = !msgcode_ok();
        return msgcode_ok();
    case TCONLINE:
        if (!s->kinds[CHG_CONLINES])
            return false;
        conline_change_from_options(item_as_conline(it));
        *warn = !msgcode_ok();
        return msgcode_ok();
    case TMASK: {
        if (!s->kinds[CHG_MASKS])
            return false;
        bool position = false;
        mask_read_options(item_as_mask(it), &position);
        *warn = !msgcode_ok();
        return msgcode_ok();
    }
    case TBEZIER:
        if (!s->kinds[CHG_BEZIERS])
            return false;
        bezier_change_from_options(item_as_bezier(it));
        if (!msgcode_ok()) {
            msgcode_clear();
            return false;
        }
        return true;
    case TFILEWIN:
        if (!s->kinds[CHG_FILEWINS])
            return false;
        filewin_read_options(item_as_filewin(it));
        if (!msgcode_ok()) {
            msgcode_clear();
            return false;
        }
        return true;
    case TIMAGE:
        if (!s->kinds[CHG_PICTURES] || !s->g_type)
            return false;
        it->type = static_cast<int16_t>(std::floor(s->type + 0.5));
        return true;
    default:
        return false;
    }
}

}  // namespace

// Runs the scan and sorts what it delivers: section items may change the header of their tree node
// at once, other items are changed as copies and wait in the chain of their level. Examined and
// updated items are counted for the report of change_cmd.
void change_items_apply(zdoc_tag* doc, zchangespec* s)
{
    int colour = 0;
    // The colour is worked out once, before the scan; if that fails, the scan is not started.
    if (opt_given(K_CMYK)) {
        colour = colour_from_cmyk_option(doc);
        change_flag_set(doc);
    }
    const ztransform_tag identity{0, 0, 1, 0, 0, 1};
    zscandata* scan = nullptr;
    if (msgcode_ok())
        proc_scan_start(&s->ref, &seldata_global, 1, identity, nullptr, 1, &scan);
    std::vector<zchangechain> chains(1);
    size_t active = 1;
    bool skipped_placed = false;
    zitem* it = nullptr;
    while (scan != nullptr && msgcode_ok() && proc_scan_next(&scan, &it)) {
        if (it == nullptr)
            continue;
        const size_t level = static_cast<size_t>(scan->section_depth < 0 ? 0 : scan->section_depth);
        // No item to change, but it shows where the scan stands: levels below this one are
        // finished and their chains can be written.
        if (it->kind == TNULL) {
            chains_flush_from(doc, &chains, &active, level + 1);
            item_free(&it);
            continue;
        }
        // The room must exist before active is raised, because the flush uses active to index the
        // chains.
        if (chains.size() < level + 1)
            chains.resize(level + 1);
        chains_flush_from(doc, &chains, &active, level + 1);
        active = level + 1;
        const zitemref& ref = scan->pos;
        if (it->kind == TSECTION) {
            zsectitem* si = item_as_section(it);
            const int cls = si->sclass;
            zitemtree* node = section_find_line(ref.section, it->line);
            const bool places = node != nullptr && node->header != nullptr && node->header->placement != nullptr;
            // Sections met at level 0 are neither counted nor changed as entries; labels there are
            // still handled below.
            if (level > 0 && (s->kinds[CHG_SECTION_ENTRIES] || s->kinds[CHG_PLACED_FILE]))
                ++s->examined;
            // A label is changed as a whole and then skipped, so that its parts are not changed a
            // second time one by one. A label that fails does not stop the command.
            if (cls == LABEL_GROUP_CLASS) {
                if (s->kinds[CHG_LABEL_POSITION]) {
                    label_change(&ref, it);
                    msgcode_clear();
                }
                scan_skip_section(scan);
            } else if (cls == 907 || cls == 908 || cls == 909) {
                // Counted above where entries are marked, but neither changed nor entered.
                scan_skip_section(scan);
            } else if (node != nullptr && level > 0 &&
                       (s->kinds[CHG_SECTION_ENTRIES] || (s->kinds[CHG_PLACED_FILE] && places))) {
                // A section inside a placed design is left alone if the change is of a protected
                // sort. This is remembered and reported once, after the scan.
                if (ref.placed_count > 0 && s->protect_placed) {
                    skipped_placed = true;
                } else {
                    // Must come before the node is touched, or the record would already show the
                    // new state.
                    change_note_old_record(doc, scan, it);
                    if (s->kinds[CHG_SECTION_ENTRIES])
                        change_section_entry(node, s, &ref);
                    if (msgcode_ok() && s->kinds[CHG_PLACED_FILE] && places)
                        change_placed_design(doc, node, si, s);
                    if (msgcode_ok()) {
                        ++s->updated;
                        change_note_new_item(doc, &ref, it);
                    }
                }
            }
            // The placement is looked up again, as the change above may have set it anew. The
            // contents of a placed design are not walked from here.
            if (node != nullptr && node->header != nullptr && node->header->placement != nullptr)
                scan_skip_section(scan);
            item_free(&it);
            continue;
        }
        ++s->examined;
        if (ref.placed_count > 0 && s->protect_placed) {
            skipped_placed = true;
            item_free(&it);
            continue;
        }
        // change_one works on the scan's item itself, so the former state is copied first for the
        // old record.
        zitem* old = item_copy(it);
        bool warn = false;
        const bool changed = change_one(doc, it, s, &ref, &warn);
        const int kind = it->kind;
        if (warn) {
            // The last failing text or dimension gives the code that a nested command returns if
            // nothing was updated. Failures of other kinds are only warned about.
            if (kind == TPLOTTEXT || item_is_dimension(it))
                std::memcpy(s->saved_code.data(), zstate->msgcode.data(), 6);
            change_item_warn(&ref, it->line);
            // The code must be cleared, since the loop ends as soon as it is not good; a single
            // bad item would stop the whole change.
            msgcode_clear();
        }
        // A colour counts as an update even when change_one changed nothing, so CMYK alone is
        // enough to write a text, arrow or dimension back.
        const bool colours = colour > 0 && (kind == TPLOTTEXT || kind == TARROW || item_is_dimension(it));
        if (colours) {
            change_note_old_record(doc, scan, old);
            item_free(&old);
            ++s->updated;
            chain_add(&chains[level], &ref, it, colour);
            // The chain owns the item now; clearing the pointer keeps it from being freed here
            // too.
            it = nullptr;
            continue;
        }
        if (!changed) {
            item_free(&old);
            item_free(&it);
            continue;
        }
        ++s->updated;
        change_note_old_record(doc, scan, old);
        item_free(&old);
        change_note_new_item(doc, &ref, it);
        chain_add(&chains[level], &ref, it, 0);
        it = nullptr;
    }
    if (it != nullptr)
        item_free(&it);
    if (scan != nullptr)
        scan_end(&scan);
    // Runs even after a failure, so items changed before it are still written back and none are
    // left in the chains. The scan is closed by then.
    chains_flush_from(doc, &chains, &active, 0);
    if (msgcode_ok() && skipped_placed)
        msgcode_set("UISWRT");
    if (s->g_class)
        layout_entry_touch(doc);
}

// Sets up the filter, reads the options, finds the section, applies the changes and reports. Later
// steps are skipped once the message code is bad, but the clean-up at the end is still reached.
void change_cmd(zdoc_tag* doc, zview_tag* view)
{
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    opt_item_filter_level(doc, 1);
    // The default filter took the design to place as a placed-design
    // criterion too (its criteria stand first): that INClude changes, it
    // does not select.
    if (opt_given(K_INCLUDE2))
        for (int i = opt_text_count(K_INCLUDE2); i > 0; --i)
            filter_remove_key(CK_INCLUDE, &seldata_global);
    zchangespec* s = new zchangespec{};  // cleared: a failed filter option skips change_spec_read
    if (msgcode_ok())
        change_spec_read(doc, s);
    if (msgcode_ok()) {
        // Changes to types, texts, pictures, file windows or section entries must not reach into
        // placed designs. BRIDGE, TACKTYPE or WIDTH alone leave this false, and lines there may
        // then be changed.
        s->protect_placed = s->g_type || s->g_pointage || s->kinds[CHG_TEXTS] || s->kinds[CHG_PICTURES] ||
                            s->kinds[CHG_FILEWINS] || s->kinds[CHG_SECTION_NAME] || s->kinds[CHG_PLACED_FILE] ||
                            s->kinds[CHG_SECTION_ENTRIES];
        opt_get_section(s->protect_placed, &s->ref);
    }
    // File-window layers on the current section of a design with its outline
    // section: only lines of unlocked layers are changed.
    if (msgcode_ok() && opt_given(K_LAYERS) &&
        s->ref.section == (view != nullptr ? view->cur.section : doc->pos.section) &&
        change_outline_section_test(doc))
        filter_limit_overlays(&seldata_global);
    if (msgcode_ok())
        change_items_apply(doc, s);
    if (msgcode_ok()) {
        // A command typed directly reports its counts. A nested one stays silent and, if it
        // updated nothing, hands the kept failure code to its caller.
        if (zstate->depth == 0) {
            if (s->examined == 0) {
                message_bell("WILNON");
            } else {
                char line[48];
                std::snprintf(line, sizeof line, "  %d items examined.", s->examined);
                console_write_line(line);
                if (s->updated == 0) {
                    message_bell("WILUPD");
                } else {
                    std::snprintf(line, sizeof line, "  %d items updated.", s->updated);
                    console_write_line(line);
                }
            }
        } else if (s->updated == 0 && s->saved_code[0] != ' ') {
            std::memcpy(zstate->msgcode.data(), s->saved_code.data(), 6);
        }
    }
    itemref_release_doc(&s->ref);
    delete s;
    // The filter is global; left standing, it would narrow the selection of the next command.
    filter_reset(&seldata_global);
}

namespace {

// The text of a distance dimension stands between its measured points.
float dist(zcoord_tag a, zcoord_tag b)
{
    return point_dist(a.x, a.y, b.x, b.y);
}

bool dim_text_between(const zdimitem* d)
{
    const float a = dist(d->p1, d->place.pos);
    const float b = dist(d->place.pos, d->p2);
    // On the line between the points both distances add up to the whole: ends at 0 and 10 with the
    // text at 4 give 4 + 6 - 10 = 0. With the text 3 off the line they give 5 + 6.71 - 10 = 1.71,
    // so it is not between.
    return std::fabs(a + b - dist(d->p1, d->p2)) <= CHANGE_TOL;
}

// After a layout the text stays where it was and both ends keep their arrows
// on the side they had them.
bool dim_text_fits(const zdimitem* was, const zdimitem* now)
{
    // A failed layout counts as not fitting, and the sign of each length tells the side of its
    // arrow.
    return msgcode_ok() && dist(was->place.pos, now->place.pos) <= CHANGE_TOL &&
           (was->length1 > 0.0f) == (now->length1 > 0.0f) && (was->length2 > 0.0f) == (now->length2 > 0.0f);
}

}  // namespace

// Lays the dimension out with its new text. The item may be freed and replaced by a fresh copy on
// the way, so the caller must use *item afterwards and no pointer taken earlier.
void changetext_dim_layout(zdoc_tag* doc, zitem** item, zitemtree* section)
{
    zdimitem* d = item_as_dim(*item);
    if (d->dim_kind != 5 || !dim_text_between(d)) {
        dim_layout(doc, d, DIM_REBUILD, false, false, section, nullptr);
        return;
    }
    // A new text between the ends is fitted: the size goes down in steps of
    // 0.96, each time laid out from the dimension as it was, down to 0.35 of
    // its size; the last layout is kept.
    zitem* was = item_copy(*item);
    const zdimitem* w = item_as_dim(was);
    // Measured from the size before the first layout. From size 10 the steps are 9.6, 9.216 and so
    // on; the 25th gives about 3.60, and the next, 3.46, is below 3.5 and ends the loop.
    const float floor_size = 0.35f * std::fabs(w->place.size);
    dim_layout(doc, d, DIM_REBUILD, false, false, section, nullptr);
    float size = d->place.size;
    while (!dim_text_fits(w, d)) {
        size *= 0.96f;
        if (std::fabs(size) < floor_size)
            break;
        // A new copy is taken for each try, so that no shift from a failed layout carries over
        // into the next.
        item_free(item);
        *item = item_copy(was);
        d = item_as_dim(*item);
        // The failed try's code would make the next one count as not fitting. If the loop ends at
        // the smallest size, the last code stays and the caller sees the failure.
        msgcode_clear();
        d->place.size = size;
        dim_layout(doc, d, DIM_REBUILD, false, false, section, nullptr);
    }
    item_free(&was);
}

// Works in two passes: the scan collects copies of the matching items with their positions, and
// the changes are made after it has been closed, so the section is not altered while it is being
// scanned.
void changetext_cmd(zdoc_tag* doc, zview_tag* view)
{
    if (doc == nullptr || view == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    char old_text[4100];
    int old_len = 0;
    opt_get_text(K_POSITIONAL, old_text, &old_len);
    if (!msgcode_ok())
        return;
    const ztransform_tag identity{0, 0, 1, 0, 0, 1};
    zscandata* scan = nullptr;
    scan_start_section(doc, view->cur.section, nullptr, 0.005, identity, &scan);
    std::vector<zchangeentry> matches;
    zitem* it = nullptr;
    char text[4100];
    while (scan != nullptr && msgcode_ok() && scan_next(&scan, &it)) {
        if (it == nullptr)
            continue;
        if (it->kind == TNULL || it->kind == TSECTION) {
            item_free(&it);
            continue;
        }
        int16_t len = 0;
        if (it->kind == TPLOTTEXT) {
            textblk_get_max(item_as_text(it)->text, text, sizeof text, &len);
        } else if (item_is_dimension(it)) {
            // A dimension is compared by its expanded text, not by the form stored in the item.
            dim_text_expand(item_as_dim(it), text, &len);
            if (!msgcode_ok()) {
                msgcode_clear();
                continue;
            }
        } else {
            continue;
        }
        // The whole text must match byte for byte, upper and lower case included: GAP does not
        // match GAP 1. The length test comes first and also bounds the comparison.
        if (len != old_len || std::memcmp(text, old_text, static_cast<size_t>(len)) != 0)
            continue;
        // The old record needs the scan standing on this item, so it is noted now and not in the
        // second pass.
        change_note_old_record(doc, scan, it);
        matches.push_back(zchangeentry{item_copy(it), scan->pos, 0});
    }
    if (scan != nullptr)
        scan_end(&scan);
    for (zchangeentry& e : matches) {
        if (e.item == nullptr)
            continue;
        // After the first failure the remaining copies are only freed. Items replaced before it
        // keep their new text.
        if (msgcode_ok()) {
            if (e.item->kind == TPLOTTEXT)
                text_read_options(doc, item_as_text(e.item), nullptr);
            else
                changetext_dim_layout(doc, &e.item, e.ref.section);
        }
        if (msgcode_ok()) {
            // The new state is noted before the item is handed over to the section.
            change_note_new_item(doc, &e.ref, e.item);
            itemref_replace_item(e.item, &e.ref);
        } else {
            item_free(&e.item);
        }
    }
}

