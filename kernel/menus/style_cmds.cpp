// Plotting styles by command: STYle makes a style or appends an entry built
// from the current command (pen, kind, width, tool and the item filter),
// selects the view's default style, lists and deletes styles. The text form
// of an item filter is written here for the listings.

#include "kernel/menus/style_cmds.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/lang/command_tables.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/core/text_routines.h"
#include "kernel/runtime/plot_styles.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/runtime/channels.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/plot_style_lookup.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/colour_table.h"

using namespace kwno;

namespace {

// Turns the options of the current command into entries of named plotting styles, and writes those
// styles back as readable listing lines. style_cmd is the entry point: it reads the item filter
// and the name, then either lists, deletes or picks a default, or builds an entry from the pen
// values. The filter passes through the shared seldata_global, which an entry takes over and which
// style_cmd resets on every way out. An entry packs kind and pen into one code, kind * 100 + pen,
// and the printing side splits it again. Widths are typed and shown in points but stored in
// millimetres.
constexpr float POINTS_PER_MM = 72.0f / 25.4f;
constexpr int KIND_ACTUAL = 101;
constexpr int KIND_BURN = 102;
constexpr int KIND_GENERIC = 103;
constexpr int KIND_MAX = 300;

// The keyword whose abbreviation names a criterion key in the listing; a
// word in capitals stands as it is.
const char* key_word(int32_t key)
{
    // The low numbers are criterion keys with a word of their own; a key without a case indexes
    // the keyword table directly, and one outside the table gives an empty word.
    switch (key) {
    case 0: return "LINes";
    case 1: case 257: return "TEXT";
    case 2: return "ARRow";
    case 3: return "DIMension";
    case 4: return "CONstruct";
    case 5: return "MASk";
    case 6: return "BEZIERs";
    case 7: return "IMAGEs";
    case 8: return "ITEms";
    case 9: return "SUBTYPEs";
    case 10: case 274: return "TYPE";
    case 11: return "GENTYPEs";
    case 12: return "FLAT";
    case 13: return keyword_table[kwno::K_ROTARY].word;
    case 14: return "SIZes";
    case 15: return "ORIents";
    case 16: return "SLAnts";
    case 17: return "LENgths";
    case 18: return "RADiuss";
    case 19: return "POIntages";
    case 20: return "SLOTWIDTH";
    case 21: return "BRIdges";
    case 22: return "CORners";
    case 23: return "WIDths";
    case 24: return "VALues";
    case 25: return "CLASS";
    case 26: return "SNAmes";
    case 27: return "INClude";
    case 28: return "WINdow";
    case 29: return "ARC";
    case 30: return "STRAIGHT";
    case 31: return "FILL";
    case 32: return keyword_table[kwno::K_STROKE].word;
    case 33: return "SWIDths";
    case 35: return "FONTTYPE";
    case 36: return "LINTYPE";
    case 37: return keyword_table[kwno::K_LINPOI].word;
    case 38: return keyword_table[kwno::K_BRINUM].word;
    case 39: return "BRIWIDTH";
    case 40: return keyword_table[kwno::K_LINLEN].word;
    case 41: return keyword_table[kwno::K_LINROT].word;
    case 42: return "TEXSIZE";
    case 43: return keyword_table[kwno::K_TEXROT].word;
    case 44: return "NICKWIDTH";
    case 139: return "ITEM";
    default:
        return key >= 0 && key < KW_COUNT ? keyword_table[key].word : "";
    }
}

// Keeps capitals and digits and drops small letters, up to the first blank: "LENgths" gives "LEN",
// "TEXT" stays "TEXT".
std::string abbreviation(const char* word)
{
    std::string out;
    for (const char* p = word; *p != '\0' && *p != ' '; ++p)
        if ((*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9'))
            out += *p;
    return out;
}

// How a criterion's bounds are stored and printed. VF_LINE and VF_INT read the integer pair of the
// value union, VF_TEXT its text, and the other forms that print a value read the real pair.
enum zvalform { VF_LINE, VF_INT, VF_NONE, VF_LENGTH, VF_ANGLE, VF_POINTAGE, VF_TEXT, VF_REAL };

// The form must agree with how the criterion was stored, since range_text picks the union member
// by it. A new key stored as integers or text needs a case here, because the default reads reals.
zvalform key_form(int32_t key)
{
    switch (key) {
    case 8: return VF_LINE;
    case 9: case 10: case 11: case 21: case 22: case 25: case 35: case 36: case 38: return VF_INT;
    case 26: case 27: return VF_TEXT;
    case 12: case 13: return VF_NONE;
    case 14: case 17: case 18: case 20: case 23: case 33: case 39: case 40: case 42: case 44: return VF_LENGTH;
    case 15: case 16: case 41: case 43: return VF_ANGLE;
    case 19: case 37: return VF_POINTAGE;
    default: return VF_REAL;
    }
}

// Formats one bound. Only VF_LENGTH uses unit: with unit 25.4 a stored 12.7 prints as 0.500*#I,
// while a unit of exactly 1 prints the value itself with *#M.
std::string bound_text(zvalform form, float v, float unit)
{
    char buf[48];
    switch (form) {
    // Line numbers are stored times 100 and shown with as few decimals as they need: 250 gives 2.5
    // and 225 gives 2.25. The 0.005 tolerance absorbs rounding in the division.
    case VF_LINE: {
        const double x = v / 100.0;
        const double frac = std::fabs(x - std::round(x));
        const double tenths = std::fabs(x * 10.0 - std::round(x * 10.0)) / 10.0;
        if (frac < 0.005)
            std::snprintf(buf, sizeof buf, "%2.0f", x);
        else if (tenths < 0.005)
            std::snprintf(buf, sizeof buf, "%3.1f", x);
        else
            std::snprintf(buf, sizeof buf, "%4.2f", x);
        break;
    }
    case VF_INT:
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
        break;
    case VF_LENGTH:
        if (unit == 1.0f)
            std::snprintf(buf, sizeof buf, "%4.2f*#M", v / unit);
        else
            std::snprintf(buf, sizeof buf, "%5.3f*#I", v / unit);
        break;
    // Angles are stored in radians and listed in degrees.
    case VF_ANGLE:
        std::snprintf(buf, sizeof buf, "%5.3f", v * 180.0 / M_PI);
        break;
    // 1.5 is the one fractional value kept. Others are cut to a whole number after adding 0.4, so
    // 1.9999 still prints as 2 instead of dropping to 1.
    case VF_POINTAGE:
        if (std::fabs(v - 1.5f) < 0.01f)
            std::snprintf(buf, sizeof buf, "1.5");
        else
            std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v + 0.4f));
        break;
    default:
        std::snprintf(buf, sizeof buf, "%5.3f", v);
        break;
    }
    return buf;
}

// Writes one range: "900..999" for two bounds, "900.." or "..999" when one side is open, and a
// single value when both bounds are equal.
std::string range_text(const zcriterion* c, zvalform form, float unit)
{
    // The length is capped at the field size, so a text that fills the whole field needs no
    // terminating zero.
    if (form == VF_TEXT)
        return std::string(c->v.text, strnlen(c->v.text, CRITERION_TEXT_SIZE));
    const bool integral = form == VF_LINE || form == VF_INT;
    const float lo = integral ? c->v.i.lo : c->v.r.lo;
    const float hi = integral ? c->v.i.hi : c->v.r.hi;
    // Open ends are stored as extreme values, at least 32767 in size for integers and 9.9e9 for
    // reals. They are left out of the text instead of being printed as numbers.
    const bool lo_open = integral ? lo <= -32767.0f : lo <= -9.9e9f;
    const bool hi_open = integral ? hi >= 32767.0f : hi >= 9.9e9f;
    std::string out;
    if (!lo_open)
        out += bound_text(form, lo, unit);
    if (hi > lo) {
        out += "..";
        if (!hi_open)
            out += bound_text(form, hi, unit);
    }
    return out;
}

// A view holds two print style pointers, and a match on either counts. Without a view or a style
// the answer is no.
bool in_current_plot(const zview_tag* view, const zplotstyle* style)
{
    return view != nullptr && style != nullptr && (view->print_style == style || view->print_style2 == style);
}

}  // namespace

// Builds the text in a fixed order: item kinds, criteria, windows. Each part starts with a blank,
// so the result can be appended to a line as it is, and a filter that restricts nothing gives an
// empty text.
std::string filter_describe(float unit, const zseldata* f)
{
    std::string out;
    if (!filter_accepts_all_kinds(f)) {
        const auto& k = f->kinds;
        // Straight lines and arcs together have the common word LIN; one of them alone is named
        // separately.
        if (k[FK_STRAIGHT] && k[FK_ARC])
            out += " LIN";
        else if (k[FK_STRAIGHT])
            out += " STRAIGHT";
        else if (k[FK_ARC])
            out += " ARC";
        const std::pair<int, const char*> words[] = {{FK_BEZIER, " BEZIER"}, {FK_CONLINE, " CON"},
                                                     {FK_TEXT, " TEXT"},     {FK_DIMENSION, " DIM"},
                                                     {FK_ARROW, " ARR"},     {FK_IMAGE, " IMAGE"},
                                                     {FK_MASK, " MAS"}};
        for (const auto& w : words)
            if (k[static_cast<size_t>(w.first)])
                out += w.second;
    }
    for (const zcriterion* c = f->criteria; c != nullptr; c = c->next) {
        const zvalform form = key_form(c->key);
        out += " " + abbreviation(key_word(c->key));
        if (form == VF_NONE)
            continue;
        // The criterion is itself the first of its ranges, so the walk starts at c and the word is
        // written once before all of them.
        for (const zcriterion* r = c; r != nullptr; r = r->next_range)
            out += " " + range_text(r, form, unit);
    }
    // Windows are only marked as present; their coordinates are not written.
    if (f->windows != nullptr)
        out += " WIN";
    return out;
}

// Also hands back the record before the found one, which is needed to unlink it. *previous is null
// both for the first style in the list and when nothing is found, so the return value must be
// tested first.
zplotstyle* style_find(const char* name, zplotstyle** previous)
{
    *previous = nullptr;
    zplotstyle* found = plotstyle_named(name);
    for (zplotstyle* s = zstate->style_list; s != nullptr && s != found; s = s->next)
        *previous = s;
    if (found == nullptr)
        *previous = nullptr;
    return found;
}

// Prints one line per entry in list order. with_name puts the style's name in front of each line.
void style_entries_print(const zplotstyle* style, const char* name, bool with_name)
{
    const zdoc_tag* doc = current_doc_get();
    // Without a document, or with a unit that is not positive, lengths are listed with unit 1.
    const float unit = doc != nullptr && doc->unit > 0.0f ? doc->unit : 1.0f;
    for (const zstyleentry* e = style->entries; e != nullptr; e = e->next) {
        std::string line;
        if (with_name)
            line += std::string("STYLE ") + name;
        // Undoes the packing: code 10205 is kind 102 with pen 5, code 305 is kind 3 with pen 5.
        const int kind = e->code / 100;
        const int pen = e->code % 100;
        const float points = e->width * POINTS_PER_MM;
        char buf[64];
        // Kinds from 101 up stand for a style word instead of a pen, so pen, kind number and width
        // are not shown for them.
        if (kind >= KIND_ACTUAL) {
            line += " STYLE ";
            line += kind == KIND_ACTUAL ? "ACTUAL" : kind == KIND_BURN ? "BURN" : "GENERIC";
            line += " ";
        } else {
            std::snprintf(buf, sizeof buf, " PEN%1d", pen);
            line += buf;
            if (kind > 0 || points > 0.0f) {
                std::string tail = std::to_string(kind);
                if (points > 0.0f) {
                    std::snprintf(buf, sizeof buf, ",%.2f", points);
                    tail += buf;
                }
                // The tail is padded to three characters, and an entry without one gets four
                // blanks for the comma and tail, so that short entries line up.
                while (tail.size() < 3)
                    tail += ' ';
                line += "," + tail;
            } else {
                line += "    ";
            }
        }
        if (e->tool < 1) {
            line += "       ";
        } else {
            std::snprintf(buf, sizeof buf, " TOOL%1d", e->tool);
            line += buf;
        }
        line += filter_describe(unit, &e->filter);
        console_write_line(line.c_str());
    }
}

// A null or empty name and a name no longer in the list are treated alike: both report that there
// is no default style.
void style_print_named(const char* name, bool with_name)
{
    zplotstyle* prev = nullptr;
    zplotstyle* s = name != nullptr && name[0] != '\0' ? style_find(name, &prev) : nullptr;
    if (s == nullptr) {
        console_write_line("No default style.");
        return;
    }
    style_entries_print(s, s->name.data(), with_name);
}

// Appends one entry to the style, taking the filter that style_cmd has read into seldata_global.
// It may be called once per filter read, since the filter moves into the entry.
void style_entry_from_command(zplotstyle* style, int pen, int kind, float width, int tool)
{
    zstyleentry* e = style_entry_new();
    e->filter = seldata_global;
    // The struct copy shares the criteria and window lists with the entry. Cutting them off here
    // leaves the entry as sole holder, so the filter_reset at the end of style_cmd can't reach
    // them.
    seldata_global.criteria = nullptr;
    seldata_global.windows = nullptr;
    filter_init_kinds(&seldata_global);
    // A word given with STYLE replaces the kind from PEN; a word other than ACTUAL, PERF or BURN
    // becomes GENERIC. The pen number stays in the code.
    if (opt_given(K_STYLE) && opt_text_count(K_STYLE) > 0) {
        char word[264] = {};
        opt_get_path(K_STYLE, word);
        if (str_equal_nocase(word, "ACTUAL") || str_equal_nocase(word, "PERF"))
            kind = KIND_ACTUAL;
        else if (str_equal_nocase(word, "BURN"))
            kind = KIND_BURN;
        else
            kind = KIND_GENERIC;
    }
    e->code = kind * 100 + pen;
    e->width = width;
    e->tool = static_cast<int16_t>(tool);
    // Entries go to the end, so they keep the order in which they were given. The style's cache is
    // cleared afterwards because it may not reflect the new entry.
    zstyleentry** at = &style->entries;
    while (*at != nullptr)
        at = &(*at)->next;
    *at = e;
    style_cache_clear(style);
}

// Both doc and view may be null. The name decides first, then whether the command defines
// anything: no name lists all styles, a name alone deletes, lists or becomes the default, and PEN,
// RULE or CLASSES make or change the style.
void style_cmd(zdoc_tag* doc, zview_tag* view)
{
    zstate_rec* z = zstate;
    const bool pen_given = opt_given(K_PEN);
    const bool defining = pen_given || opt_given(K_RULE) || opt_given(K_CLASSES);
    int rule = 0;
    // RULE without a value means 2.
    if (opt_given(K_RULE))
        rule = opt_value_count(K_RULE) > 0 ? opt_get_int(K_RULE) : 2;
    if (msgcode_ok() && doc != nullptr)
        opt_item_filter_level(doc, 0);
    char name[264] = {};
    if (msgcode_ok()) {
        // STYle takes the name from its plain argument; other commands, such as DELete and LIST,
        // take it from their STYLE option.
        const int from = z->command == cmdno::C_STYLE ? K_POSITIONAL : K_STYLE;
        if (opt_given(from) && opt_text_count(from) > 0)
            opt_get_path(from, name);
    }
    if (!msgcode_ok()) {
        filter_reset(&seldata_global);
        return;
    }
    if (name[0] == '\0') {
        if (z->style_list == nullptr) {
            console_write_line("No plotting styles set up.");
        } else {
            console_write_line("Plotting styles:");
            for (const zplotstyle* s = z->style_list; s != nullptr; s = s->next) {
                console_write_char(' ');
                console_write_line(s->name.data());
            }
            if (view != nullptr && view->default_style[0] != '\0') {
                console_write_text("Current default style is ");
                console_write_text(view->default_style.data());
                console_write_line(":");
            }
            style_print_named(view != nullptr ? view->default_style.data() : "", false);
        }
        filter_reset(&seldata_global);
        return;
    }
    zplotstyle* prev = nullptr;
    zplotstyle* style = style_find(name, &prev);
    if (!defining) {
        if (style == nullptr) {
            // Picking a default also needs an existing style, so an unknown name is refused here
            // before the commands are told apart.
            msgcode_set("UIDSTY");
        } else if (z->command == cmdno::C_DELETE) {
            // The default is kept by name, not by pointer, so it has to be emptied here or it
            // would go on naming a deleted style.
            if (view != nullptr && str_equal_nocase(view->default_style.data(), name))
                view->default_style[0] = '\0';
            if (z->depth == 0) {
                std::string line = std::string("Style ") + name + " deleted.";
                console_write_line(line.c_str());
            }
            // The style counts as the current plot's only while the document
            // is shown, and only then is the warning given; the view's two
            // pointers go whenever they name the style, shown or not, so that
            // neither is left pointing at the freed record.
            if (in_current_plot(view, style)) {
                view->print_style = nullptr;
                view->print_style2 = nullptr;
                if (doc != nullptr && doc->displayed && z->depth == 0)
                    console_write_line("Warning: style for current plot deleted.");
            }
            if (prev != nullptr)
                prev->next = style->next;
            else
                z->style_list = style->next;
            // The record is detached before it is freed, so that it no longer leads to the styles
            // that stay in the list.
            style->next = nullptr;
            plotstyle_free(&style);
        } else if (z->command == cmdno::C_LIST) {
            bool opened = false;
            if (opt_given(K_OUTPUT) || opt_given(K_APPEND)) {
                // If opening the output fails, the message code is set, nothing is printed and
                // there is nothing to close.
                output_open();
                opened = msgcode_ok();
            }
            if (msgcode_ok())
                style_print_named(name, opened);
            if (opened) {
                // The output is closed even after a failed listing, with the code cleared for the
                // call. An earlier code is then put back over whatever the close reported;
                // otherwise an error from the close stands.
                zmsgcode code = z->msgcode;
                msgcode_clear();
                output_close();
                if (code[0] != ' ')
                    z->msgcode = code;
            }
        } else if (view != nullptr) {
            std::snprintf(view->default_style.data(), view->default_style.size(), "%s", name);
        }
        filter_reset(&seldata_global);
        return;
    }

    int pen = 0;
    int kind = 0;
    float width = 0.0f;
    if (pen_given) {
        const int n = opt_value_count(K_PEN);
        const int first = opt_first_value(K_PEN);
        pen = opt_get_signed_int(K_PEN, 1.0f);
        // Brings the pen into 0..99, since the code has only two digits for it. Higher numbers
        // wrap to 1..99: 100 gives 1, 198 gives 99 and 199 gives 1 again.
        if (pen < 0)
            pen = 0;
        else if (pen >= 100)
            pen = (pen - 100) % 99 + 1;
        // The second value of PEN is the kind, at most 300, which keeps the code at or below
        // 30099. The third is the width in points, so 1 is stored as about 0.353 mm.
        if (msgcode_ok() && n >= 2) {
            kind = optval_get_signed_int(first + 1);
            if (msgcode_ok() && kind > KIND_MAX)
                msgcode_set("UIDINV");
        }
        if (msgcode_ok() && n >= 3)
            width = optval(first + 2) * 25.4f / 72.0f;
    }
    // -1 stands for no tool; the listing shows a tool only from 1 up.
    const int tool = opt_given(K_TOOL) ? opt_get_int(K_TOOL) : -1;
    if (!msgcode_ok()) {
        filter_reset(&seldata_global);
        return;
    }
    // A new style gets an entry even when only RULE or CLASSES was given, then with pen 0. It is
    // filled before it is linked at the end of the list.
    if (style == nullptr) {
        style = style_record_new();
        std::snprintf(style->name.data(), style->name.size(), "%s", name);
        style->rule = 0;
        style->flag = 1;
        style->mark = 0;
        style_cache_clear(style);
        style_entry_from_command(style, pen, kind, width, tool);
        zplotstyle** at = &z->style_list;
        while (*at != nullptr)
            at = &(*at)->next;
        *at = style;
    } else if (pen_given) {
        // An existing style gains an entry only with PEN. With RULE alone its entries stay as they
        // are and just the rule changes below.
        style_entry_from_command(style, pen, kind, width, tool);
    }
    if (opt_given(K_RULE))
        style->rule = static_cast<int16_t>(rule);
    filter_reset(&seldata_global);
}
