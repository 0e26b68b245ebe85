// DDES3 die-data files: header, sections, records, name registry and the
// documents built from them.

#include "kernel/readers/ddes3_read.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/file_numbers.h"
#include "kernel/core/import_skips.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/point.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/line_queries.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/readers/cff2_scan.h"
#include "kernel/ruletypes/dim_layout.h"
#include "kernel/ruletypes/dim_text.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/text_measure.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Turns the text of a DDES3 file into item trees held by documents, or into lists of attributes,
// placements and tuning entries. Opening checks the header and fixes the unit factor. A first pass
// notes names, includes and rule type use, include relations are resolved, and the channel is
// sought back for a second pass that gives the results. In both, a section header is read, then
// its body record by record, and accepted items are routed into a list that is grouped into a
// tree. The reader carries the state between these steps; its names and type usage outlive the
// reset between passes. A bad record is counted and passed over, while a broken file structure
// sets the message code and ends the work.
constexpr int LINE_GOES_ON = 3;
constexpr float INCH = 25.4f;
// Millimetres of thickness per point of pointage, which is 0.014 inch: a pointage of 2 gives
// 0.7112 mm in ddes3_tune_attr_add.
constexpr float POINT_MM = 0.3556f;
constexpr float DEG = 0.01745329f;
constexpr int IMPORT_KIND_DDES3 = 11;

// Error numbers of rejected records.
constexpr int ERR_LINE = 1;
constexpr int ERR_TYPE_INDEX = 2;
constexpr int ERR_POINTAGE = 3;
constexpr int ERR_TABLE_FULL = 5;
constexpr int ERR_IN_RULE = 6;
constexpr int ERR_BRIDGE_LINE = 7;
constexpr int ERR_BRIDGE = 9;

// Counts the record being read as rejected with its error number.
void rejected_note(zddes3reader* r)
{
    // The total grows even for a number outside the table; the range test below protects the
    // rejected array alone.
    ++r->error_count;
    if (r->error_number >= 0 && r->error_number < DDES3_ERROR_KINDS)
        ++r->rejected[r->error_number];
}

// Counts the record and sets the number back to ERR_LINE, so that the reason of one rejection is
// not charged to the next.
void reject(zddes3reader* r)
{
    rejected_note(r);
    r->error_number = ERR_LINE;
}

// Adds the records rejected in the section just read to what the import
// passed over, by their reasons, when the section became a design or block
// of this restore (a section read only to reach another is not counted, so
// a file restored once per design counts each section once); starts the
// next section's tally.
void rejected_flush(zddes3reader* r, bool keep)
{
    static constexpr const char* kinds[DDES3_ERROR_KINDS] = {
        "rejected record",                      // no reason given
        "unreadable record",                    // 1: not a record, or its fields do not read
        "record with an undefined rule type",   // 2
        "record with a bad pointage",           // 3
        nullptr,                                // 4: a code above 999, the record is kept
        "record past a full attribute table",   // 5
        "record not allowed in a rule block",   // 6
        "stray BRIDGE line",                    // 7
        "text line past 255 characters",        // 8: the text is cut
        "record with a bad bridge",             // 9
        "record with a perforation that does not fit",   // 10
    };
    for (int i = 0; i < DDES3_ERROR_KINDS; ++i) {
        // A reason without a text is not reported, yet its count is still cleared below along with
        // the others.
        if (keep && kinds[i] != nullptr)
            import_skip_count(kinds[i], r->rejected[i]);
        r->rejected[i] = 0;
    }
}

// Works after a failed read too: ddes3_read_line stores last_line only for a line it returns, so
// the last line that was neither blank nor skipped is still there when the channel is at its end.
bool last_was_eof(const zddes3reader* r) { return std::strncmp(r->last_line, "EOF", 3) == 0; }

// Called when no further line came. A file whose last line begins with "EOF" ended properly;
// otherwise "DDSCER" is set, unless an earlier code already says what went wrong.
void fault_unless_eof(const zddes3reader* r)
{
    if (!last_was_eof(r) && msgcode_ok())
        msgcode_set("DDSCER");
}

// Maps a header letter to 1 or 0, and to -1 when it is neither of the two. header_parse does not
// reject the -1, so users of the letters must expect three values.
int letter_value(char c, char one, char zero)
{
    if (c == one)
        return 1;
    if (c == zero)
        return 0;
    return -1;
}

// Linear search with an exact, case-sensitive match; null when the name is not registered.
zddes3name* name_find(zddes3reader* r, const char* name)
{
    for (zddes3name* n = r->names; n != nullptr; n = n->next)
        if (std::strcmp(n->name, name) == 0)
            return n;
    return nullptr;
}

// Puts the new name at the front, so the list runs from the newest name to the oldest. It does not
// look for duplicates: callers search with name_find first. Kind 0 marks a name met in an INCLUDE
// before its own section, 1 a layout, 2 a design and 3 a block; membership 0 means not yet reached
// from a layout or design.
zddes3name* name_add(zddes3reader* r, const char* name, int kind, int membership, const char* alias,
                     int level)
{
    auto* n = new zddes3name{};
    std::snprintf(n->name, sizeof n->name, "%s", name);
    std::snprintf(n->alias, sizeof n->alias, "%s", alias);
    n->kind = kind;
    n->membership = membership;
    n->level = level;
    n->next = r->names;
    r->names = n;
    return n;
}

// Appends at the tail so that the list keeps file order. The entry belongs to the list and is
// deleted by ddes3_layout_list_clear.
zddes3layoutentry* layout_list_add(zddes3layoutlist* list, const char* name, const ztransform_tag& place)
{
    auto* e = new zddes3layoutentry{};
    std::snprintf(e->name, sizeof e->name, "%s", name);
    e->placement = place;
    zddes3layoutentry** tail = &list->first;
    while (*tail != nullptr)
        tail = &(*tail)->link;
    *tail = e;
    ++list->count;
    return e;
}

ztransform_tag identity()
{
    return ztransform_tag{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
}

int record_scan(const char* line, const char* fmt, ...);

// The header "<KIND> name c1 c2 c3"; false unless all four fields read.
bool header_parse(const char* line, const char* format, char* name, int32_t letters[3])
{
    // The formats used here read up to 64 characters of name, so the caller's buffer needs 65
    // bytes. On failure letters is left as it was, though name may already be overwritten, and the
    // next header kind can be tried on the same line.
    char c[3] = {0, 0, 0};
    if (record_scan(line, format, name, &c[0], &c[1], &c[2]) != 4)
        return false;
    letters[0] = letter_value(c[0], 'O', 'I');
    letters[1] = letter_value(c[1], 'D', 'U');
    letters[2] = letter_value(c[2], 'X', 'Y');
    return true;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A number as strtof reads it; the common decimal forms go through
// from_chars, which gives the same correctly rounded value faster. A number
// beyond file_real_max (or not finite) fails the field.
bool scan_real(const char** p, const char* end_of_line, float* out)
{
    const char* s = *p;
    // The quick path is open to an optional minus followed by a digit or a point. A leading plus,
    // which from_chars does not accept, and hexadecimal, of which it would read just the "0", go
    // to strtof, as do the words for infinity and not-a-number.
    const char* digits = s + (*s == '-' ? 1 : 0);
    const bool plain = (*digits >= '0' && *digits <= '9') || *digits == '.';
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (plain && !hex) {
        float v = 0.0f;
        const std::from_chars_result r = std::from_chars(s, end_of_line, v);
        if (r.ec == std::errc()) {
            if (!real_in_file_range(v))
                return false;
            *out = v;
            *p = r.ptr;
            return true;
        }
    }
    // Also reached when from_chars reports an error, for example for a value out of float's range.
    // strtof then gives its own result, which has to pass the same range test.
    char* end = nullptr;
    const float v = std::strtof(s, &end);
    if (end == s || !real_in_file_range(v))
        return false;
    *out = v;
    *p = end;
    return true;
}

// Reads a record line as sscanf does for formats of literal characters,
// blanks (any run of white space), %<width>s, %f, %d and %c; the number of
// fields read, -1 when the line ends before the first.
int record_scan(const char* line, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int count = 0;
    const char* p = line;
    const char* const end_of_line = line + std::strlen(line);
    // Set when the line runs out where the format still wants something. It separates the -1
    // result from a plain mismatch, which gives the number of fields read so far.
    bool ended = false;
    for (const char* f = fmt; *f != '\0' && !ended;) {
        // A blank in the format accepts an empty run as well, so "LINE %12s" would also match a
        // line with no space after LINE. That is why ddes3_record tests for the keyword with its
        // space first.
        if (blank(*f)) {
            while (blank(*p))
                ++p;
            ++f;
            continue;
        }
        if (*f != '%') {
            // A literal that differs stops the scan; the fields already stored keep their values
            // and are counted.
            if (*p != *f) {
                ended = *p == '\0';
                break;
            }
            ++p;
            ++f;
            continue;
        }
        ++f;
        int width = 0;
        while (*f >= '0' && *f <= '9')
            width = width * 10 + (*f++ - '0');
        const char conv = *f++;
        // As in sscanf, %c takes the very next character, white space included. The header formats
        // therefore put a blank before each %c.
        if (conv != 'c')
            while (blank(*p))
                ++p;
        if (*p == '\0') {
            ended = true;
            break;
        }
        if (conv == 'c') {
            *va_arg(ap, char*) = *p++;
        } else if (conv == 's') {
            char* out = va_arg(ap, char*);
            int n = 0;
            // The buffer must hold width + 1 bytes. Characters beyond the width are not dropped
            // but stay for the next field: with %12s a word of 14 characters leaves its last two
            // to be read as the start of the following number.
            while (*p != '\0' && !blank(*p) && (width == 0 || n < width))
                out[n++] = *p++;
            out[n] = '\0';
        } else if (conv == 'f') {
            if (!scan_real(&p, end_of_line, va_arg(ap, float*)))
                break;
        } else if (conv == 'd') {
            int v = 0;
            // Reads the digits up to the first character that does not belong, so "12.5" gives 12
            // and leaves ".5" to the next field. What from_chars refuses, a leading plus among it,
            // gets a second try through text_to_int.
            const std::from_chars_result r = std::from_chars(p, end_of_line, v);
            if (r.ec == std::errc() && *p != '+') {
                p = r.ptr;
            } else {
                // A number out of range fails the field as one without digits does.
                const char* end = nullptr;
                if (!text_to_int(p, &end, &v))
                    break;
                p = end;
            }
            *va_arg(ap, int*) = v;
        } else {
            break;
        }
        ++count;
    }
    va_end(ap);
    return count == 0 && ended ? -1 : count;
}

// Halves go towards plus infinity: 2.5 gives 3 and -2.5 gives -2.
int round_half_up(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

// Codes that ddes3_segment_item leaves out of the attribute table: their items keep the positive
// code as type, where other segments get a negative entry number.
bool special_code(int code) { return (code >= 16 && code <= 18) || (code >= 109 && code <= 111); }

float seg_length(const zgeomline_tag& g)
{
    // A negative radius marks a straight segment throughout this code. For an arc the sweep is in
    // radians and may have either sign: a sweep of 1.5 with radius 10 has length 15.
    if (g.radius < 0.0f)
        return std::hypot(g.end.x - g.start.x, g.end.y - g.start.y);
    return std::fabs(g.sweep) * g.radius;
}

// The point at the fraction t of the segment's length.
zcoord_tag seg_point_at(const zgeomline_tag& g, float t)
{
    if (g.radius < 0.0f)
        return zcoord_tag{g.start.x + (g.end.x - g.start.x) * t, g.start.y + (g.end.y - g.start.y) * t};
    // The angle starts at the arc's start point and moves by a share of the signed sweep, so t = 0
    // gives the start and t = 1 the end in the arc's own direction.
    float a0 = std::atan2(g.start.y - g.centre.y, g.start.x - g.centre.x);
    float a = a0 + g.sweep * t;
    return zcoord_tag{g.centre.x + g.radius * std::cos(a), g.centre.y + g.radius * std::sin(a)};
}

// Cuts the line item at the fraction t: the item keeps the part before, the
// returned copy is the part after.
zitem* seg_cut(zitem* item, float t)
{
    zgeomline_tag& g = item_as_line(item)->seg;
    zitem* rest = item_copy(item);
    zgeomline_tag& h = item_as_line(rest)->seg;
    // The cut point and the sweep are taken while the segment is still whole, because the lines
    // below overwrite its end and its sweep.
    zcoord_tag mid = seg_point_at(g, t);
    float sweep = g.sweep;
    g.end = mid;
    h.start = mid;
    if (g.radius >= 0.0f) {
        g.sweep = sweep * t;
        // The second part gets the remainder and not sweep * (1 - t), so the two sweeps add up to
        // the old one: 2.0 cut at 0.25 gives 0.5 and 1.5.
        h.sweep = sweep - g.sweep;
    }
    g.length = seg_length(g);
    h.length = seg_length(h);
    return rest;
}

// One BRIDGE line as written: the shape letter, the position as a fraction from 0 to 1 of the
// whole segment's length, and the width in file units.
struct bridge_line {
    char shape;
    float pos;
    float width;
};

// Gives the side code for a shape letter, or -1 for a letter that is not a bridge shape, which
// ddes3_bridges uses to reject the record.
int bridge_shape_code(char c)
{
    switch (c) {
    case 'C': return 0;
    case 'D': return 33;
    case 'L': return 13;
    case 'R': return 23;
    default: return -1;
    }
}

// Gives an item a pattern of bridges at stated places. The run must not be empty, since its first
// and last members are read. total is the length of the uncut segment and start the distance at
// which this item begins on it, both in millimetres. Bridges beyond bridge_max are dropped.
void explicit_pattern(zitem* item, const std::vector<bridge_line>& run, float start, float total,
                      float unit, bool own_widths)
{
    zbridgework w{};
    w.kind = 3;
    w.side = static_cast<int16_t>(bridge_shape_code(run.front().shape));
    w.count = static_cast<int16_t>(run.size() < static_cast<size_t>(bridge_max) ? run.size() : bridge_max);
    w.width = run.back().width * unit;
    for (size_t i = 0; i < run.size() && i < static_cast<size_t>(bridge_max); ++i) {
        // Positions are stored from the item's own start: with a total of 100, a bridge at 0.75 on
        // a piece that starts at 50 lies at 25.
        w.pos[i] = run[i].pos * total - start;
        w.widths[i] = run[i].width * unit;
    }
    // With own_widths the separate widths count, which per_width marks before the pattern is
    // interned. Otherwise the run was built from bridges of equal width, and the single width set
    // above serves them all.
    if (own_widths) {
        w.per_width = 1;
        bridge_pattern_intern(&w, item);
    } else {
        item_bridge_pattern_set(&w, item);
    }
}

}  // namespace

// ---- Attribute codes

int ddes3_attr_code(zddes3reader* reader, int code, int pointage, int type_index, const char* tool,
                    bool negative_form, bool section_form)
{
    // A negative code is an entry number already encoded as -(g + 1) by an earlier call, so it is
    // decoded without touching the table: -5 is entry 4, or 904 in the section form. The other
    // arguments have no effect here.
    if (code < 0) {
        int g = -code - 1;
        return section_form ? 900 + g : g;
    }
    zimpattrtable* t = reader->attrs;
    // 0 means no entry and is what remains when there is no table or the table is full. In the
    // negative form it comes out as -1, which ddes3_segment_item takes as a full table.
    int g = 0;
    if (t != nullptr) {
        int tool_index = -1;
        if (tool != nullptr) {
            for (int i = 0; i < t->tool_count; ++i)
                if (std::strncmp(t->tools[i], tool, IMPATTR_NAME_LEN - 1) == 0) {
                    // Stored names are cut, so the comparison covers just the part that is kept;
                    // two tools that differ after that part share one index. The rule type names
                    // below are treated alike.
                    tool_index = i;
                    break;
                }
            // With no room left the index stays -1, the same value as for no tool at all.
            if (tool_index < 0 && t->tool_count < IMPATTR_MAX) {
                std::snprintf(t->tools[t->tool_count], IMPATTR_NAME_LEN, "%.19s", tool);
                tool_index = t->tool_count++;
            }
        }
        int type_name = -1;
        const zddes3ruletype* rt = type_index != 0 ? ddes3_ruletype_at(reader->ruletypes, type_index) : nullptr;
        if (rt != nullptr) {
            for (int i = 0; i < t->type_count; ++i)
                if (std::strncmp(t->types[i], rt->name, IMPATTR_NAME_LEN - 1) == 0) {
                    type_name = i;
                    break;
                }
            if (type_name < 0 && t->type_count < IMPATTR_MAX) {
                std::snprintf(t->types[t->type_count], IMPATTR_NAME_LEN, "%.19s", rt->name);
                type_name = t->type_count++;
            }
        }
        for (int i = 0; i < t->entry_count; ++i) {
            const int32_t* e = t->entries[i];
            // All four values must agree for an entry to be shared. Entries are numbered from 1 in
            // the order in which they are first met, so the numbers depend on the order of the
            // calls.
            if (e[0] == code && e[1] == pointage && e[2] == tool_index && e[3] == type_name) {
                g = i + 1;
                break;
            }
        }
        if (g == 0 && t->entry_count < IMPATTR_MAX) {
            int32_t* e = t->entries[t->entry_count];
            e[0] = code;
            e[1] = pointage;
            e[2] = tool_index;
            e[3] = type_name;
            g = ++t->entry_count;
        }
    }
    // The negative form keeps an entry number apart from a plain code in an item's type: entry 4
    // becomes -5, and entry 1 becomes -2, which leaves -1 free as the failure value.
    if (negative_form)
        return -(g + 1);
    return section_form ? 900 + g : g;
}

// Picks a two-letter layer code. The tests run from top to bottom and many give just an upper
// bound, so single codes must come before the range that holds them: 115 is "BK" because it is
// tested before the bound of 199. A code above 999 keeps "NM". out needs room for three bytes.
void ddes3_layer_code_letters(int code, char* out, bool in_rule)
{
    const char* s = "NM";
    if (in_rule)
        s = "RP";
    else if (code == 1 || (code >= 16 && code <= 18))
        s = "DE";
    else if (code == 3)
        s = "MS";
    else if (code == 4)
        s = "BL";
    else if (code == 11 || code == 12)
        s = "D0";
    else if (code == 13 || code == 14)
        s = "SH";
    else if (code <= 99)
        s = "D0";
    else if (code >= 112 && code <= 114)
        s = "SR";
    else if (code == 115)
        s = "BK";
    else if (code == 116)
        s = "GR";
    else if (code == 153 || code == 154)
        s = "DR";
    else if (code <= 199)
        s = "DE";
    else if (code <= 299)
        s = "D2";
    else if (code == 300)
        s = "MS";
    else if (code == 301 || code == 302 || code == 305 || code == 399)
        s = "FS";
    else if (code == 303)
        s = "WS";
    else if (code <= 399)
        s = "MS";
    else if (code <= 499)
        s = "BL";
    else if (code <= 599)
        s = "D5";
    else if (code <= 799)
        s = "NM";
    else if (code <= 899)
        s = "D8";
    else if (code <= 999)
        s = "D9";
    std::strcpy(out, s);
}

void ddes3_layer_code_numeric(int code, char* out, bool in_rule)
{
    const char* s = "NL";
    if (in_rule)
        s = "NL";
    else if (code == 11)
        s = "7";
    else if (code == 12)
        s = "10";
    else if (code <= 99)
        s = "5";
    else if ((code >= 101 && code <= 111) || (code >= 117 && code <= 119))
        s = "??";
    else if (code == 153 || code == 154)
        s = "1";
    else if (code <= 199)
        s = "D1";
    else if (code <= 299)
        s = "9";
    else if (code <= 399)
        s = "D3";
    else if (code <= 499)
        s = "D4";
    else if (code <= 599)
        s = "D5";
    else if (code <= 799)
        s = "NL";
    else if (code <= 899)
        s = "D8";
    else if (code <= 999)
        s = "D9";
    std::strcpy(out, s);
}

int ddes3_kernel_rule_code(int code, const char* tool, bool glue)
{
    // A perforation whose rule type has the glue flag is the glue perforation.
    if (code == 103 && glue)
        return 7;
    struct pair {
        int from, to;
    };
    static const pair table[] = {
        {10, 10},   {11, 11},   {12, 85},   {13, 98},   {14, 97},   {16, 207},  {17, 208},  {18, 209},
        {80, 14},   {100, 13},  {101, 1},   {102, 2},   {103, 3},   {104, 4},   {105, 5},   {106, 15},
        {107, 9},   {108, 16},  {109, 12},  {110, 12},  {111, 12},  {150, 12},  {198, 12},  {112, 93},
        {113, 96},  {114, 94},  {115, 218}, {116, 219}, {117, 8},   {118, 224}, {119, 223}, {151, 170},
        {152, 17},  {153, 217}, {154, 216}, {199, 18},  {201, 100}, {202, 101}, {203, 102}, {204, 103},
        {205, 104}, {206, 105}, {207, 106}, {210, 111}, {213, 109}, {214, 110}, {298, 107}, {299, 107},
        {301, 176}, {302, 175}, {303, 195}, {305, 177}, {306, 184}, {308, 185}, {310, 191}, {311, 186},
        {312, 183}, {398, 179}, {399, 178}, {400, 200}, {402, 199}, {407, 198}, {498, 202}, {499, 201},
        {500, 221}, {501, 220}, {599, 222}, {800, 211},
    };
    // The one code whose result depends on the tool, so it is not in the table. A null tool is
    // allowed and counts as another tool.
    if (code == 300)
        return tool != nullptr && std::strcmp(tool, "FSTRIP") == 0 ? 179 : 194;
    for (const pair& p : table)
        if (p.from == code)
            return p.to;
    // A code without a table row gets a result from its remainder by 5: 222 leaves 2 and gives
    // 208, 215 leaves 0 and gives 0. Negative codes also end at 0, because their remainder is not
    // positive.
    const int rest = code % 5;
    return rest <= 0 ? 0 : 206 + rest;
}

void ddes3_layer_combo(int code, int type_index, int pointage, const char* tool, char* out, zddes3reader* r)
{
    const zddes3name* own = r->section_entry;
    // The letter codes are used when the file has a layout and the current section has membership
    // 1. Other sections get the numeric codes.
    const bool letters = r->layout == 1 && own != nullptr && own->membership == 1;
    if (letters) {
        ddes3_layer_code_letters(code, out, r->in_rule != 0);
        if (code == 300 && !r->in_rule && std::strcmp(tool, "FSTRIP") == 0)
            std::strcpy(out, "FS");
    } else {
        ddes3_layer_code_numeric(code, out, r->in_rule != 0);
    }
    char text[DDES3_COMBO_LEN];
    // The text that identifies a combination. For "NL" it holds code, type index, pointage and
    // tool; for other layer codes the tool alone, so one tool used with several codes is
    // registered once.
    if (std::strcmp(out, "NL") == 0)
        std::snprintf(text, sizeof text, "%d %d %d %.64s", code, type_index, pointage, tool);
    else
        std::snprintf(text, sizeof text, "%s", tool);
    bool unknown_before = false;
    for (int i = 0; i < r->combo_count; ++i) {
        if (std::strcmp(r->combo_text[i], text) == 0)
            return;
        unknown_before = unknown_before || std::strcmp(r->combo_code[i], "??") == 0;
    }
    // A full table cannot register the combination, and "#$" is handed back in place of a layer
    // code.
    if (r->combo_count >= DDES3_COMBOS) {
        std::strcpy(out, "#$");
        return;
    }
    if (std::strcmp(out, "??") == 0 && unknown_before)
        std::strcpy(out, "NL");
    std::snprintf(r->combo_text[r->combo_count], DDES3_COMBO_LEN, "%s", text);
    std::snprintf(r->combo_code[r->combo_count], DDES3_LAYER_LEN, "%s", out);
    ++r->combo_count;
}

void ddes3_tune_attr_add(zddes3reader* r, int code, int* type_index, int* pointage, float* bevel_width,
                         const char* tool)
{
    zddes3tunelist* list = r->tune;
    // Without a tuning list nothing happens, and the caller's type index and pointage keep their
    // values.
    if (list == nullptr)
        return;
    // The four texts code, pointage, tool and rule type name form the key of an entry. They are
    // compared as text below and copied into the entry as they stand.
    char cols[4][DDES3_NAME_LEN];
    std::snprintf(cols[0], DDES3_NAME_LEN, "%d", code);
    std::snprintf(cols[1], DDES3_NAME_LEN, "%d", *pointage);
    std::snprintf(cols[2], DDES3_NAME_LEN, "%s", tool);
    cols[3][0] = '\0';
    zddes3ruletype* rt = nullptr;
    // The sign of the index is dropped for the caller too. An index with no rule type behind it
    // becomes 0, and its name column stays empty.
    if (*type_index != 0) {
        *type_index = std::abs(*type_index);
        rt = ddes3_ruletype_at(r->ruletypes, *type_index);
        if (rt == nullptr)
            *type_index = 0;
        else
            std::snprintf(cols[3], DDES3_NAME_LEN, "%s", rt->name);
    }
    const bool slotted = rt != nullptr && rt->slot > 0;
    if (slotted) {
        // The thickness must be taken from the file's pointage before that is replaced. With
        // pointage 2 and a table pointage of 3.4 the thickness becomes 0.7112, the caller's
        // pointage 3, and the key column "3".
        if (rt->table_pointage > 0.0f) {
            rt->thickness = static_cast<float>(*pointage) * POINT_MM;
            *pointage = round_half_up(rt->table_pointage);
            std::snprintf(cols[1], DDES3_NAME_LEN, "%d", *pointage);
        }
        if (bevel_width != nullptr && rt->side_bevel && rt->width != 0.0f)
            *bevel_width = -rt->width;
    }
    // Such a code gets no entry, but the changes to type index and pointage above have already
    // reached the caller.
    if (code > 999)
        return;
    for (int i = 0; i < list->count; ++i) {
        bool same = true;
        for (int c = 0; c < 4; ++c)
            same = same && std::strcmp(list->entry[i].column[c], cols[c]) == 0;
        if (same)
            return;
    }
    // When the list is full a new combination is dropped without a message; the entries already
    // there stay valid.
    if (list->count >= DDES3_TUNE_ENTRIES)
        return;
    zddes3tuneentry& e = list->entry[list->count++];
    std::memcpy(e.column, cols, sizeof cols);
    ddes3_layer_combo(code, *type_index, *pointage, tool, e.target, r);
    e.make_type = static_cast<int16_t>(slotted ? 1 : 0);
    // Slots count from 1 and the stored rule type from 0, so slot 1 is stored as 0, with make_type
    // 1 to tell it from a kernel rule code.
    e.rule_type = static_cast<int16_t>(slotted ? rt->slot - 1
                                               : ddes3_kernel_rule_code(code, tool, rt != nullptr && rt->glue != 0));
    e.pointage = static_cast<int16_t>(*pointage);
}

// Runs once the list is complete, because the replacement depends on the whole of it: unknown
// layers become "0", or "NL" when some entry already has "0" as its target. Hence one loop to look
// and a second one to change.
void ddes3_tune_fix_unknown_layers(zddes3tunelist* list)
{
    bool zero = false;
    for (int i = 0; i < list->count; ++i)
        zero = zero || std::strcmp(list->entry[i].target, "0") == 0;
    for (int i = 0; i < list->count; ++i)
        if (std::strcmp(list->entry[i].target, "??") == 0)
            std::strcpy(list->entry[i].target, zero ? "NL" : "0");
}

// ---- Reader

void ddes3_reader_init(zddes3reader* reader, zddes3tunelist* tune, zimpattrtable* attrs, int recode,
                       bool first_pass)
{
    // The second pass needs the names that the first one registered, so their pointer is saved
    // across the memset below. A first pass starts with an empty list instead.
    zddes3name* names = first_pass ? nullptr : reader->names;
    if (first_pass) {
        ddes3_names_free(reader);
        ddes3_type_usage_free(reader);
    }
    zddes3typeuse* usage = reader->usage;
    ddes3_ruletype_list_free(reader);
    ddes3_capture_free(reader);
    // The file stays open from one pass to the next, so the channel and the unit factor read from
    // its header have to outlive the reset.
    iostat* channel = reader->channel;
    float unit = reader->unit_factor;
    // Wipes the pointers in the reader, so whatever they own must be freed or saved before this
    // point. A RULEPATH tree is not freed here; ddes3_read_pass does that before the reader is set
    // up again.
    std::memset(static_cast<void*>(reader), 0, sizeof *reader);
    reader->channel = channel;
    reader->unit_factor = unit;
    reader->names = names;
    reader->usage = usage;
    reader->ring_read = -1;
    reader->recode = recode;
    reader->attrs = attrs;
    reader->tune = tune;
    reader->first_pass = first_pass ? 1 : 0;
    reader->tuning_mode = tune != nullptr ? 2 : 0;
    // -1 stands for a letter that has not been read or is not recognised.
    reader->letters[0] = reader->letters[1] = reader->letters[2] = -1;
    // Both counters start at 1, which gives the first include the name N1 and the first section
    // the name D1.
    reader->include_counter = 1;
    reader->d_counter = 1;
    reader->error_number = ERR_LINE;
    // Emptied at each start, so entry numbers of the second pass begin at 1 again even when both
    // passes are given the same table, as in ddes3_restore.
    if (attrs != nullptr) {
        attrs->entry_count = 0;
        attrs->tool_count = 0;
        attrs->type_count = 0;
    }
    if (tune != nullptr) {
        tune->count = 0;
        tune->type_count = 0;
    }
}

// Ends the use of a reader. The RULEPATH tree is not among the things released, so a caller that
// had one built must take it or free it itself.
void ddes3_reader_release(zddes3reader* r)
{
    ddes3_close(r);
    ddes3_names_free(r);
    ddes3_type_usage_free(r);
    ddes3_ruletype_list_free(r);
    ddes3_capture_free(r);
}

void ddes3_names_free(zddes3reader* reader)
{
    ddes3_list_delete(&reader->names);
}

// Returns the next line that carries something, or null at the end of the file. The outer loop
// passes over empty lines, and lines that begin with a backslash unless keep_backslash is set. The
// text is in the caller's buffer, with a copy, cut to size, in last_line.
char* ddes3_read_line(zddes3reader* reader, char* buffer, int limit, bool keep_backslash)
{
    for (;;) {
        buffer[0] = '\0';
        if (reader->channel == nullptr || ioeof(reader->channel))
            return nullptr;
        int n = 0;
        char piece[io_line_max];
        // The channel hands out a long line in pieces and reports LINE_GOES_ON while more follows.
        // What exceeds limit - 1 characters is still read but dropped, so the next call starts at
        // a new line and not in the middle of this one.
        for (;;) {
            int16_t len = 0;
            ioreadln(reader->channel, piece, &len, io_line_max);
            int status = iostatus_(reader->channel);
            int take = len < 0 ? 0 : len;
            if (take > limit - 1 - n)
                take = limit - 1 - n;
            std::memcpy(buffer + n, piece, static_cast<size_t>(take));
            n += take;
            if (status != LINE_GOES_ON || ioeof(reader->channel))
                break;
        }
        buffer[n] = '\0';
        buffer[std::strcspn(buffer, "\r\n")] = '\0';
        // Counted before the tests below, so empty and skipped lines count as well and the number
        // agrees with the position in the file.
        ++reader->line_count;
        if (buffer[0] == '\0')
            continue;
        // A backslash line is a comment among records, but in a text body it can be an escape at
        // the start of the line, which is why ddes3_read_text asks to keep it.
        if (buffer[0] == '\\' && !keep_backslash)
            continue;
        const size_t keep = std::min(static_cast<size_t>(n), sizeof reader->last_line - 1);
        std::memcpy(reader->last_line, buffer, keep);
        reader->last_line[keep] = '\0';
        return buffer;
    }
}

void ddes3_close(zddes3reader* reader)
{
    // Having no channel is normal here: the release of a reader comes this way whether or not a
    // file is open.
    if (reader->channel == nullptr)
        return;
    char status[7] = "      ";
    closeio(reader->channel, status);
    deliostat(&reader->channel);
    // A blank first character means the close succeeded. A failure of the close is reported just
    // when no earlier code is set, since that one tells more about the cause.
    if (msgcode_ok() && status[0] != ' ')
        msgcode_set(status);
}

void ddes3_open(const char* name, const iofnptrs* fns, float* extent, zddes3reader* reader)
{
    // No file to read is "UFANEX" (the write-side "FFAOPN" would say the
    // file cannot be opened for writing); the channel's own codes say why
    // a named file cannot be opened.
    if (fns == nullptr && (name == nullptr || name[0] == '\0')) {
        msgcode_set("UFANEX");
        return;
    }
    if (!reader_channel_open(name, fns, &reader->channel))
        return;
    std::vector<char> line(DDES3_LINE_MAX);
    // The first seven characters decide, so text may follow the version on the line.
    if (ddes3_read_line(reader, line.data(), DDES3_LINE_MAX, false) == nullptr ||
        std::strncmp(line.data(), "DDES3.0", 7) != 0) {
        ddes3_close(reader);
        msgcode_set("DDSCER");
        return;
    }
    if (ddes3_read_line(reader, line.data(), DDES3_LINE_MAX, false) == nullptr ||
        (line[0] != 'I' && line[0] != 'M')) {
        ddes3_close(reader);
        msgcode_set("DDNOUN");
        return;
    }
    reader->unit_factor = line[0] == 'I' ? INCH : 1.0f;
    float s[4] = {0, 0, 0, 0};
    if (ddes3_read_line(reader, line.data(), DDES3_LINE_MAX, false) == nullptr ||
        record_scan(line.data(), "SIZE %f %f %f %f", &s[0], &s[1], &s[2], &s[3]) != 4) {
        ddes3_close(reader);
        msgcode_set("DDSCER");
        return;
    }
    if (extent != nullptr) {
        float f = reader->unit_factor;
        // The second and third values of the SIZE line change places: "SIZE 0 10 0 20" in inches
        // gives the extent 0, 0, 254, 508.
        extent[0] = s[0] * f;
        extent[1] = s[2] * f;
        extent[2] = s[1] * f;
        extent[3] = s[3] * f;
    }
}

// ---- Records

bool ddes3_bridges(zddes3reader* r, int kind, int count, float width, zitem* item)
{
    // The count has two meanings. Zero or more is a number of bridges that share one kind and
    // width. A negative count announces that many BRIDGE lines right after the record, with
    // explicit positions.
    if (count >= 0) {
        if (count == 0)
            return true;
        zbridgework w{};
        w.kind = static_cast<int16_t>(kind);
        w.count = static_cast<int16_t>(count > bridge_max ? bridge_max : count);
        w.width = width * r->unit_factor;
        if (!std::isfinite(w.width))
            return false;
        item_bridge_pattern_set(&w, item);
        return true;
    }
    std::vector<bridge_line> lines;
    std::vector<char> buf(DDES3_LINE_MAX);
    // Widened before the sign is changed, because the most negative int has no positive
    // counterpart in an int.
    const int64_t announced = -static_cast<int64_t>(count);
    for (int64_t i = 0; i < announced; ++i) {
        // The announced lines are read until one fails. After a bad line the rest are still in the
        // channel, and ddes3_record meets them as stray BRIDGE lines and counts them.
        if (ddes3_read_line(r, buf.data(), DDES3_LINE_MAX, false) == nullptr)
            return false;
        bridge_line b{};
        if (record_scan(buf.data(), "BRIDGE %c %f %f", &b.shape, &b.pos, &b.width) != 3 ||
            !reals_finite({b.width * r->unit_factor}))
            return false;
        if (bridge_shape_code(b.shape) < 0 || b.pos < 0.0f || b.pos > 1.0f) {
            r->error_number = ERR_BRIDGE;
            return false;
        }
        lines.push_back(b);
    }
    if (lines.empty())
        return true;
    // The length before any cut. The positions are fractions of this whole, so it must be taken
    // before seg_cut shortens the item.
    const float total = item_as_line(item)->seg.length;
    bool one_shape = true;
    for (const bridge_line& b : lines)
        one_shape = one_shape && b.shape == lines.front().shape;
    // One pattern can hold several widths but has one side, so a common shape keeps the segment in
    // one piece.
    if (one_shape) {
        explicit_pattern(item, lines, 0.0f, total, r->unit_factor, true);
        return true;
    }
    // Sorted by position, equal positions in file order.
    std::vector<bridge_line> sorted = lines;
    for (size_t i = 1; i < sorted.size(); ++i)
        for (size_t j = i; j > 0 && sorted[j].pos < sorted[j - 1].pos; --j)
            std::swap(sorted[j], sorted[j - 1]);
    zitem* piece = item;
    float piece_start = 0.0f;   // fraction of the whole where the piece starts
    std::vector<bridge_line> run{sorted.front()};
    for (size_t i = 1; i < sorted.size(); ++i) {
        const bridge_line& b = sorted[i];
        // Neighbours with the same shape and width stay in one run, and so on one piece; a change
        // in either starts a new piece.
        if (b.shape == run.back().shape && b.width == run.back().width) {
            run.push_back(b);
            continue;
        }
        // The cut lies halfway between the two bridges and is then converted to a fraction of what
        // remains. With bridges at 0.2, 0.6 and 0.8 that all differ, the first cut is at 0.4 (t =
        // 0.4) and the second at 0.7, where t = (0.7 - 0.4) / (1 - 0.4) = 0.5.
        float cut = (run.back().pos + b.pos) / 2.0f;
        float t = (cut - piece_start) / (1.0f - piece_start);
        // The cut comes before the pattern is set, so the copy that becomes the rest does not
        // start out with the bridges of the first part.
        zitem* rest = seg_cut(piece, t);
        explicit_pattern(piece, run, piece_start * total, total, r->unit_factor, false);
        // The rest goes in directly behind its piece. The caller's item stays the head, and the
        // pieces follow it in order along the segment.
        rest->link = piece->link;
        piece->link = rest;
        piece = rest;
        piece_start = cut;
        run.assign(1, b);
    }
    explicit_pattern(piece, run, piece_start * total, total, r->unit_factor, false);
    return true;
}

namespace {

// What a segment gives when its item would only be freed: a pass without a
// document notes names, rule types, their use and the attribute entries.
zitem g_noted{};

}  // namespace

// The common end of the LINE, ARC, CIRCLE and CORNER records, given in file units and degrees.
// Null means rejected, with the reason in error_number where one was set. &g_noted means accepted
// without an item; it is a shared object and must not be linked or freed. The result can be a
// chain, since bridges of different shapes cut the segment.
zitem* ddes3_segment_item(zddes3reader* r, int code, int type_index, int bridge_kind, int bridge_count,
                          float bridge_width, float x1, float y1, float x2, float y2, float cx, float cy,
                          float sweep, bool arc, const char* tool_field, const char* pointage_text)
{
    const float f = r->unit_factor;
    if (!ddes3_code_accepted(code))
        ++r->error_count;   // counted with its number; the record is still read
    // A negative index is allowed and is judged by its size.
    if (std::abs(type_index) > r->ruletype_count) {
        r->error_number = ERR_TYPE_INDEX;
        return nullptr;
    }
    const float points = ddes3_parse_pointage(pointage_text, f);
    if (points < 0.0f) {
        r->error_number = ERR_POINTAGE;
        return nullptr;
    }
    char tool[DDES3_NAME_LEN];
    const zddes3name* own = r->section_entry;
    {
        // The field as written in the layout's own section, else between
        // two underscores (the field holds at most 64 characters).
        const bool plain = r->layout == 1 && own != nullptr && own->membership == 1;
        // Three bytes are held back for the two underscores and the end mark: "CUT" becomes
        // "_CUT_" outside the layout's own section.
        size_t n = std::min(std::strlen(tool_field), static_cast<size_t>(DDES3_NAME_LEN - 3));
        char* t = tool;
        if (!plain)
            *t++ = '_';
        std::memcpy(t, tool_field, n);
        t += n;
        if (!plain)
            *t++ = '_';
        *t = '\0';
    }
    zgeomline_tag g{};
    g.start = zcoord_tag{x1 * f, y1 * f};
    g.end = zcoord_tag{x2 * f, y2 * f};
    g.centre = zcoord_tag{cx * f, cy * f};
    g.sweep = sweep * DEG;
    // The radius is not in these records' fields as passed here but is measured from the start
    // point to the centre. Straight segments get the negative mark that seg_length tests.
    g.radius = arc ? std::hypot(g.start.x - g.centre.x, g.start.y - g.centre.y) : -1.0f;
    g.length = seg_length(g);
    // A coordinate that is not finite in kernel units fails the record as a
    // field that does not read does.
    if (!reals_finite({g.start.x, g.start.y, g.end.x, g.end.y, g.centre.x, g.centre.y, g.sweep, g.radius, g.length}))
        return nullptr;
    float perf_offset = 0.0f;
    // The call gets pointers to the type index, the offset and the tool, so from here on their
    // values may differ from those in the file. It has to come before the attribute entry, which
    // is keyed by them.
    if (type_index != 0 && !ddes3_tool_alias(r, &type_index, code, points, g.length, &perf_offset, tool))
        return nullptr;
    // Segments in a rule block share one tool name, whatever the file gives, and so do not get
    // separate entries by tool.
    if (r->in_rule)
        std::snprintf(tool, sizeof tool, "%s", "RULEPATH");
    int pointage = round_half_up(points);
    int type = code;
    if (special_code(code)) {
        // Of the special codes, 109 and above are pushed with their type index, pointage and tool,
        // but not when the code repeats the last special one.
        if (code >= 109 && code != r->last_special)
            ddes3_ring_push(r, type_index, points, tool);
    } else {
        if (r->first_pass)
            ddes3_type_usage_note(type_index, code, r);
        // Must run before the attribute code is made: it can replace the pointage and the type
        // index, and the entry has to be keyed by the replaced values.
        if (r->tune != nullptr)
            ddes3_tune_attr_add(r, code, &type_index, &pointage, nullptr, tool);
        type = ddes3_attr_code(r, code, pointage, type_index, tool, true, false);
        if (type == -1) {
            r->error_number = ERR_TABLE_FULL;
            return nullptr;
        }
    }
    // In a pass whose items are thrown away the work can end here, with three exceptions: special
    // codes still go on as items, a negative count has BRIDGE lines waiting to be read from the
    // channel, and a perforation offset still needs ddes3_perf_split.
    if (r->items_unused && !special_code(code) && bridge_count >= 0 && perf_offset == 0.0f)
        return &g_noted;
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->line = 0;
    it->type = static_cast<int16_t>(type);
    it->pointage = static_cast<int16_t>(pointage);
    item_as_line(it)->seg = g;
    // A failure can come after the bridge lines were partly read, but before any cut, so the item
    // is freed together with whatever is linked to it and the record counts as rejected.
    if (!ddes3_bridges(r, bridge_kind, bridge_count, bridge_width, it)) {
        itemlist_free(&it);
        return nullptr;
    }
    if (perf_offset != 0.0f)
        ddes3_perf_split(it, type_index, code, pointage, perf_offset, tool, r);
    return it;
}

// The bridge width is optional and is 0 when missing, so 9 of the 10 fields are enough. A shorter
// record returns null without a reason of its own, which leaves ERR_LINE from ddes3_record in
// force.
zitem* ddes3_line_record(const char* line, zddes3reader* r)
{
    char tool[13] = "", pointage[65] = "";
    float x1, y1, x2, y2, bw = 0.0f;
    int code, index, count;
    if (record_scan(line, "LINE %12s %f %f %f %f %d %d %64s %d %f", tool, &x1, &y1, &x2, &y2, &code, &index,
                    pointage, &count, &bw) < 9)
        return nullptr;
    return ddes3_segment_item(r, code, index, 1, count, bw, x1, y1, x2, y2, 0, 0, 0, false, tool, pointage);
}

// As for a line, with centre and sweep added; the bridge width may be missing, so 12 of the 13
// fields are enough.
zitem* ddes3_arc_record(const char* line, zddes3reader* r)
{
    char tool[13] = "", pointage[65] = "";
    float x1, y1, x2, y2, cx, cy, sw, bw = 0.0f;
    int code, index, count;
    if (record_scan(line, "ARC %12s %f %f %f %f %f %f %f %d %d %64s %d %f", tool, &x1, &y1, &x2, &y2, &cx, &cy,
                    &sw, &code, &index, pointage, &count, &bw) < 12)
        return nullptr;
    return ddes3_segment_item(r, code, index, 1, count, bw, x1, y1, x2, y2, cx, cy, sw, true, tool, pointage);
}

// A circle becomes an arc that starts and ends at the same point, at the given angle on the
// circle, with a sweep of 360 degrees. The start point is found in file units, because
// ddes3_segment_item does the scaling.
zitem* ddes3_circle_record(const char* line, zddes3reader* r)
{
    char tool[13] = "", pointage[65] = "";
    float cx, cy, rad, ang, bw = 0.0f;
    int code, index, count;
    if (record_scan(line, "CIRCLE %12s %f %f %f %f %d %d %64s %d %f", tool, &cx, &cy, &rad, &ang, &code, &index,
                    pointage, &count, &bw) < 9)
        return nullptr;
    zcoord_tag c{cx, cy}, s{};
    point_polar_offset(&c, rad, ang * DEG, &s);
    return ddes3_segment_item(r, code, index, 1, count, bw, s.x, s.y, s.x, s.y, cx, cy, 360.0f, true, tool,
                              pointage);
}

// A corner has no bridge fields, so all 11 fields are needed. The count of 0 passed on makes
// ddes3_bridges return at once, without a pattern.
zitem* ddes3_corner_record(const char* line, zddes3reader* r)
{
    char tool[13] = "", pointage[65] = "";
    float x1, y1, x2, y2, cx, cy, sw;
    int code, index;
    if (record_scan(line, "CORNER %12s %f %f %f %f %f %f %f %d %d %64s", tool, &x1, &y1, &x2, &y2, &cx, &cy,
                    &sw, &code, &index, pointage) < 11)
        return nullptr;
    return ddes3_segment_item(r, code, index, 4, 0, 0.0f, x1, y1, x2, y2, cx, cy, sw, true, tool, pointage);
}

namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

constexpr int TEXT_MAX = 255;
constexpr int ERR_TEXT_LONG = 8;

}  // namespace

// Reads the body that follows a text, arrow or dimension record. A line ending in a backslash
// continues on the next one; otherwise the body is that one line. False means that the file ended
// inside the body.
bool ddes3_read_text(zddes3reader* r, std::string* out)
{
    out->clear();
    std::vector<char> buf(DDES3_LINE_MAX);
    int taken = 0;   // body characters read, escapes counted whole
    for (;;) {
        const char* line = ddes3_read_line(r, buf.data(), DDES3_LINE_MAX, true);
        if (line == nullptr)
            return false;
        bool goes_on = false;
        bool long_line = false;
        const size_t n = std::strlen(line);
        for (size_t i = 0; i < n; ++i) {
            std::string piece;
            size_t used = 1;
            // The mark for a diameter takes three characters of the body but adds four to the
            // text, " DIA". The limit counts the three.
            if (std::strncmp(line + i, "{D}", 3) == 0) {
                piece = " DIA";
                used = 3;
            } else if (line[i] == '\\') {
                // A backslash at the very end of the line joins the next line to this one, with
                // "{nl}" standing where the break was.
                if (i + 1 == n) {
                    goes_on = true;
                    // Two hexadecimal digits give one character: "\41" is 4 * 16 + 1 = 65, the
                    // letter A.
                    piece = "{nl}";
                } else if (i + 2 < n && hex_digit(line[i + 1]) >= 0 && hex_digit(line[i + 2]) >= 0) {
                    piece = std::string(1, static_cast<char>(hex_digit(line[i + 1]) * 16 + hex_digit(line[i + 2])));
                    used = 3;
                } else if (line[i + 1] == '\\' || line[i + 1] == '{') {
                    piece = std::string(1, line[i + 1]);
                    used = 2;
                } else {
                    // A backslash that starts none of these escapes stands for itself, and the
                    // character after it is read normally.
                    piece = "\\";
                }
            } else {
                piece = std::string(1, line[i]);
            }
            // An escape goes in whole or not at all. With 252 characters taken, "{D}" still fits
            // at 255; with 253 it is left out. The count grows either way, so nothing after the
            // first omission gets in, while the body is still read to its end.
            if (taken + static_cast<int>(used) <= TEXT_MAX) {
                *out += piece;
            } else {
                long_line = true;
            }
            taken += static_cast<int>(used);
            i += used - 1;
        }
        // The text is kept, merely cut, so the line is counted directly and not through the return
        // value. The number is then set back for the record that is still being read.
        if (long_line) {
            r->error_number = ERR_TEXT_LONG;
            rejected_note(r);
            r->error_number = ERR_LINE;
        }
        if (!goes_on)
            return true;
    }
}

zitem* ddes3_text_item(zdoc_tag* doc, zddes3reader* r, int just, float x, float y, float size, float angle,
                       const std::string& text)
{
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* t = item_as_text(it);
    int16_t font = 0;
    zfontdata* data = doc != nullptr ? font_current_data(doc, &font) : nullptr;
    t->font = doc != nullptr ? font : 0;
    // The size does not follow the file's unit: a size of 10 is 2.54 mm in an inch file as well as
    // in a millimetre file.
    const float s = size * 0.254f;
    const float a = angle * DEG;
    const float l = s * std::cos(a), h = s * std::sin(a);
    // The distances 0.4 and 0.38 of the text size, turned by the text's angle, so that the shift
    // follows the direction of the writing.
    const float o = 0.4f * l - 0.38f * h, m = 0.38f * l + 0.4f * h;
    struct anchor {
        int code;
        int xs, ys;
    };
    // Indexed by the file's justification from 1 to 9; entry 0 repeats entry 1 and serves values
    // outside that range. The signs choose the direction of the shift. Justification 9 at size 10
    // and angle 0 gives code 2 and moves the position by +1.016 and +0.9652 mm, while 5 does not
    // move it.
    static const anchor anchors[10] = {{6, -1, -1}, {6, -1, -1}, {3, -1, 0}, {0, -1, 1}, {7, 0, -1},
                                       {4, 0, 0},   {1, 0, 1},   {8, 1, -1}, {5, 1, 0},  {2, 1, 1}};
    const anchor& an = anchors[(just >= 1 && just <= 9) ? just : 0];
    t->just = static_cast<int16_t>(an.code);
    t->size = s;
    t->angle = a;
    t->expansion = 1.0f;
    t->pos = zcoord_tag{x * r->unit_factor + an.xs * o, y * r->unit_factor + an.ys * m};
    // The text must be in place before it is measured, and the expansion is applied to the
    // measured result.
    textblk_new(text.data(), static_cast<int>(text.size()), &t->text);
    plottext_measure_font(data, t);
    plottext_apply_expand(t);
    return it;
}

// The body is on the lines after the record, so it is read as soon as the fields are complete. If
// it ends with the file, the record is rejected.
zitem* ddes3_text_record(zdoc_tag* doc, const char* line, zddes3reader* r)
{
    char tool[13] = "";
    float x, y, size, angle;
    int just;
    if (record_scan(line, "TEXT %12s %f %f %f %f %d", tool, &x, &y, &size, &angle, &just) != 6)
        return nullptr;
    std::string text;
    if (!ddes3_read_text(r, &text))
        return nullptr;
    return ddes3_text_item(doc, r, just, x, y, size, angle, text);
}

zitem* ddes3_arrow_record(zdoc_tag* doc, const char* line, zddes3reader* r)
{
    char tool[13] = "";
    float tipx, tipy, tailx, taily, size, tx = 0, ty = 0, tsize = 0;
    int just = 0;
    zitem* text = nullptr;
    // The longer form with its own text is tried first; a line that does not give all ten fields
    // gets a second try as a plain ARROW.
    if (record_scan(line, "ARROWT %12s %f %f %f %f %f %f %f %f %d", tool, &tipx, &tipy, &tailx, &taily, &size, &tx,
                    &ty, &tsize, &just) == 10) {
        std::string body;
        if (!ddes3_read_text(r, &body))
            return nullptr;
        text = ddes3_text_item(doc, r, just, tx, ty, tsize, 0.0f, body);
    } else if (record_scan(line, "ARROW %12s %f %f %f %f %f", tool, &tipx, &tipy, &tailx, &taily, &size) != 6) {
        return nullptr;
    }
    const float f = r->unit_factor;
    zitem* it = nullptr;
    item_new(&it, TARROW);
    it->type = 20;
    zarrowitem* a = item_as_arrow(it);
    // The file gives the tip first, but the item runs from the tail to the tip.
    a->start = zcoord_tag{tailx * f, taily * f};
    a->end = zcoord_tag{tipx * f, tipy * f};
    a->head_size = size * f * 1.1f;
    // The document's arrow width and style are 0 unless something set them,
    // and nothing does.
    a->size2 = 0.0f;
    a->flags = 0;
    // The text is linked behind the arrow, so this record can return two items in a chain, or one
    // when there is no text.
    it->link = text;
    return it;
}

namespace {

// The direction of the text of a DIMP: from the point of smaller x to the
// other, in [0, 2 pi).
float dim_points_angle(const zcoord_tag& p, const zcoord_tag& q)
{
    // Tested before the distance, so equal x values give a quarter turn even when the points
    // coincide.
    if (p.x == q.x)
        return 1.5707963f;
    if (std::hypot(q.x - p.x, q.y - p.y) <= 0.005f)
        return 0.0f;
    // With the smaller x first, the direction lies within a quarter turn of the x axis, so the
    // text is not upside down. A downward slope of 45 degrees is -0.785 and comes out as 5.498.
    const zcoord_tag& a = p.x < q.x ? p : q;
    const zcoord_tag& b = p.x < q.x ? q : p;
    float ang = std::atan2(b.y - a.y, b.x - a.x);
    if (ang < 0.0f)
        ang += 6.2831853f;
    return ang;
}

// The point of the line from z through p that has the text position's x,
// or the one with its y, whichever lies nearer to z.
zcoord_tag dim_leader_corner(const zcoord_tag& z, const zcoord_tag& p, const zcoord_tag& t)
{
    const float dx = p.x - z.x, dy = p.y - z.y;
    bool have = false;
    zcoord_tag best = z;
    float best_d = 0.0f;
    // Offers the point at k along the line and keeps the nearest so far. With z at (0,0), p at
    // (1,2) and t at (4,4), the x of t gives (4,8) and its y gives (2,4); the second is nearer and
    // wins. When z and p coincide nothing is offered and z is returned.
    auto offer = [&](float k) {
        const zcoord_tag c{z.x + k * dx, z.y + k * dy};
        const float d = std::hypot(c.x - z.x, c.y - z.y);
        if (!have || d < best_d) {
            best = c;
            best_d = d;
            have = true;
        }
    };
    if (dx != 0.0f)
        offer((t.x - z.x) / dx);
    if (dy != 0.0f)
        offer((t.y - z.y) / dy);
    return best;
}

// The point at distance by from the first point in the direction of the second. A negative
// distance moves away from it, and coinciding points give the first one back, which avoids a
// division by zero.
zcoord_tag towards(const zcoord_tag& from, const zcoord_tag& to, float by)
{
    const float len = std::hypot(to.x - from.x, to.y - from.y);
    if (len <= 0.0f)
        return from;
    return zcoord_tag{from.x + (to.x - from.x) / len * by, from.y + (to.y - from.y) / len * by};
}

}  // namespace

zitem* ddes3_dim_record(zdoc_tag* doc, const char* line, zddes3reader* r)
{
    char tool[13] = "";
    float v[12] = {0};
    int kind = 0;
    bool points_angle = false;
    int form = 0;   // 1 distance, 2 angle, 3 radius or diameter
    // The forms are tried in turn and each needs its full number of fields. form then says how the
    // values are laid out, which DIMH shares with DIMP, and DIMR with DIMD.
    if (record_scan(line, "DIMH %12s %f %f %f %f %f %f %f %f %f", tool, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &v[6], &v[7], &v[8]) == 10) {
        kind = TDISTANCE;
        form = 1;
    } else if (record_scan(line, "DIMP %12s %f %f %f %f %f %f %f %f %f", tool, &v[0], &v[1], &v[2], &v[3], &v[4],
                           &v[5], &v[6], &v[7], &v[8]) == 10) {
        kind = TDISTANCE;
        form = 1;
        points_angle = true;
    } else if (record_scan(line, "DIMA %12s %f %f %f %f %f %f %f %f %f %f %f %f", tool, &v[0], &v[1], &v[2], &v[3],
                           &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]) == 13) {
        kind = TANGLE;
        form = 2;
    } else if (record_scan(line, "DIMR %12s %f %f %f %f %f %f %f %f", tool, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                           &v[6], &v[7]) == 9) {
        kind = TRADIUS;
        form = 3;
    } else if (record_scan(line, "DIMD %12s %f %f %f %f %f %f %f %f", tool, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                           &v[6], &v[7]) == 9) {
        kind = TDIAMETER;
        form = 3;
    } else {
        return nullptr;
    }
    std::string body;
    if (!ddes3_read_text(r, &body))
        return nullptr;
    const float f = r->unit_factor;
    zitem* it = nullptr;
    item_new(&it, static_cast<zitemtype>(kind));
    zdimitem* d = item_as_dim(it);
    d->dim_kind = kind;
    // Head, font and number format come from the document. Without one, as in ddes3_read_pass,
    // these settings and the computed value are left out, but the body has still been read.
    if (doc != nullptr) {
        d->head_type = doc->dim_host.head_type;
        d->head_size = doc->dim_host.head_size;
        int16_t font = 0;
        font_current_data(doc, &font);
        it->type = font;
        char letter = 'U';
        int decimals = 99;
        dim_number_format(doc, &letter, &decimals, d);
    }
    // Cut to leave room for the end mark; text_len is the length after the cut.
    const size_t n = body.size() < static_cast<size_t>(dim_text_max - 1) ? body.size() : dim_text_max - 1;
    std::memcpy(d->text, body.data(), n);
    d->text[n] = '\0';
    d->text_len = static_cast<int16_t>(n);
    // Text position, size and the end points by form.
    float tx = 0, ty = 0, size = 0;
    if (form == 1) {
        tx = v[4];
        ty = v[5];
        size = v[6];
    } else if (form == 2) {
        tx = v[6];
        ty = v[7];
        size = v[9];
    } else {
        tx = v[4];
        ty = v[5];
        size = v[6];
    }
    d->place.pos = zcoord_tag{tx * f, ty * f};
    d->place.size = size * 0.254f;
    // Half the text size, which shortens the arms of an angle dimension below.
    const float q = d->place.size / 2.0f;
    const zcoord_tag p1{v[0] * f, v[1] * f};
    if (form == 1) {
        const zcoord_tag p2{v[2] * f, v[3] * f};
        const float len = std::hypot(p2.x - p1.x, p2.y - p1.y);
        // Coinciding points have no direction, and (1, 0) is taken so that the extension points
        // below stay defined.
        const float ux = len > 0.0f ? (p2.x - p1.x) / len : 1.0f, uy = len > 0.0f ? (p2.y - p1.y) / len : 0.0f;
        d->p1 = p1;
        d->p2 = p2;
        // The extension goes at right angles to the dimension, to the right when looking from p1
        // to p2: with p1 (0,0), p2 (10,0) and a length of 5 in millimetres, p3 is (0,-5). A
        // negative length goes to the other side.
        d->p3 = zcoord_tag{p1.x + v[7] * f * uy, p1.y - v[7] * f * ux};
        d->p4 = zcoord_tag{p2.x + v[8] * f * uy, p2.y - v[8] * f * ux};
        d->place.angle = points_angle ? dim_points_angle(p1, p2) : 0.0f;
    } else if (form == 2) {
        const zcoord_tag p2{v[2] * f, v[3] * f};
        const zcoord_tag vertex{v[4] * f, v[5] * f};
        d->p1 = p1;
        d->p2 = p2;
        // The arms run from the two end points towards the vertex, by the file's length less half
        // the text size. When that is negative the point lies on the far side.
        d->p3 = towards(p1, vertex, v[10] * f - q);
        d->p4 = towards(p2, vertex, v[11] * f - q);
    } else {
        const zcoord_tag z{v[2] * f, v[3] * f};
        const zcoord_tag& t = d->place.pos;
        d->p2 = p1;
        d->p4 = z;
        // When the text is farther from z than the measured point, the leader goes out to the text
        // by way of a corner on the line through z and that point. Otherwise p1 and p3 both stay
        // at z.
        if (std::hypot(t.x - z.x, t.y - z.y) > std::hypot(p1.x - z.x, p1.y - z.y)) {
            d->p1 = t;
            d->p3 = dim_leader_corner(z, p1, t);
        } else {
            d->p1 = z;
            d->p3 = z;
        }
    }
    // Comes last, because the kind, the points and the format must all be set before a value is
    // computed.
    if (doc != nullptr)
        dim_compute_value(doc, d);
    return it;
}

// Builds the matrix from the mirror and the turn, then writes the position into it afterwards, so
// the position is not itself mirrored or turned. The position is in file units and the angle in
// degrees.
void ddes3_placement_transform(float x, float y, float angle, int mirror_x, int mirror_y, ztransform_tag* out,
                               const zddes3reader* r)
{
    const float a = angle * DEG;
    ztransform_tag mirror{0.0f, 0.0f, static_cast<float>(mirror_x), 0.0f, 0.0f, static_cast<float>(mirror_y)};
    ztransform_tag turn{0.0f, 0.0f, std::cos(a), -std::sin(a), std::sin(a), std::cos(a)};
    xform_compose(mirror, turn, out);
    out->tx = x * r->unit_factor;
    out->ty = y * r->unit_factor;
}

zitem* ddes3_include_item(const char* block, const ztransform_tag& placement, int number)
{
    zitem* it = item_new_section();
    zsectitem* s = item_as_section(it);
    it->line = 0;
    s->include = 1;
    char name[16];
    // Padded with blanks to ten characters, so that the fixed-length copy below finds blanks after
    // the number: 3 gives "N3" and eight blanks. The name field gets no end mark from this copy.
    std::snprintf(name, sizeof name, "N%-9d", number);
    std::memcpy(s->name, name, section_name_len);
    std::snprintf(s->path, sizeof s->path, "%s", block);
    s->placement = placement;
    return it;
}

bool ddes3_include_record(zdoc_tag* doc, zitem** out, const char* line, zddes3reader* r)
{
    *out = nullptr;
    char block[65] = "", second[65] = "";
    float x, y, ang;
    int mx, my;
    if (record_scan(line, "INCLUDE %64s %64s %f %f %f %d %d", block, second, &x, &y, &ang, &mx, &my) != 7)
        return false;
    // A mirror factor is a sign and nothing else; another value would scale the block, so the
    // record is rejected.
    if ((mx != 1 && mx != -1) || (my != 1 && my != -1))
        return false;
    ztransform_tag place{};
    ddes3_placement_transform(x, y, ang, mx, my, &place, r);
    if (r->first_pass) {
        zddes3name* target = name_find(r, block);
        // The block may be defined later in the file, so a name of kind 0 is entered now, and
        // ddes3_section_start fills in its kind when the section comes.
        if (target == nullptr)
            target = name_add(r, block, 0, 0, block, -1);
        target->referenced = 1;
        zddes3name* own = r->section_entry;
        if (own != nullptr) {
            // A block included many times by one section is noted once, which keeps the walks in
            // ddes3_resolve_includes short.
            bool held = false;
            for (zddes3name* ref : own->refs)
                held = held || ref == target;
            if (!held)
                own->refs.push_back(target);
        }
        return true;
    }
    const zddes3name* target = name_find(r, block);
    // A name that is still of kind 0 after the first pass has no section in the file, so there is
    // nothing to include.
    if (target == nullptr || target->kind == 0)
        return false;
    // In a file with a layout, an included design is a placement and not an item: it goes into the
    // placements list if there is one, and the record counts as accepted without giving an item.
    if (r->layout == 1 && target->kind == 2) {
        if (r->placements != nullptr)
            layout_list_add(r->placements, block, place);
        return true;
    }
    if (doc != nullptr)
        doc_open_named(doc, block);
    *out = ddes3_include_item(block, place, r->include_counter++);
    return true;
}

zitem* ddes3_record(zdoc_tag* doc, const char* line, zddes3reader* r, bool* accepted)
{
    *accepted = true;
    zitem* it = nullptr;
    // Set before each record, so that a helper which returns null without naming a reason is
    // counted as unreadable.
    r->error_number = ERR_LINE;
    switch (line[0]) {
    case 'L':
        if (std::strncmp(line, "LINE ", 5) == 0)
            it = ddes3_line_record(line, r);
        break;
    case 'A':
        it = ddes3_arc_record(line, r);
        // An ARC that failed for a reason of its own keeps that reason; the arrow is tried just
        // when the line did not read as an arc.
        if (it == nullptr && r->error_number == ERR_LINE && std::strncmp(line, "ARROW", 5) == 0) {
            if (r->in_rule) {
                r->error_number = ERR_IN_RULE;
                break;
            }
            it = ddes3_arrow_record(doc, line, r);
        }
        break;
    case 'D':
        if (std::strncmp(line, "DIM", 3) == 0) {
            if (r->in_rule) {
                r->error_number = ERR_IN_RULE;
                break;
            }
            it = ddes3_dim_record(doc, line, r);
        }
        break;
    case 'C':
        if (std::strncmp(line, "CIRCLE ", 7) == 0)
            it = ddes3_circle_record(line, r);
        else if (std::strncmp(line, "CORNER ", 7) == 0)
            it = ddes3_corner_record(line, r);
        break;
    case 'I':
        if (std::strncmp(line, "INCLUDE ", 8) == 0) {
            if (r->in_rule) {
                r->error_number = ERR_IN_RULE;
                break;
            }
            // Returns at once because an include can be accepted without an item, and the null
            // test at the end would count it as rejected.
            if (ddes3_include_record(doc, &it, line, r))
                return it;
        }
        break;
    case 'T':
        if (std::strncmp(line, "TEXT ", 5) == 0) {
            if (r->in_rule) {
                r->error_number = ERR_IN_RULE;
                break;
            }
            it = ddes3_text_record(doc, line, r);
        }
        break;
    case 'B':
        // ddes3_bridges takes the BRIDGE lines that belong to a segment, so one that arrives here
        // has no owner.
        r->error_number = ERR_BRIDGE_LINE;
        break;
    default:
        break;
    }
    // Accepted, but there is no item to pass on; the shared mark must not get into a list.
    if (it == &g_noted)
        return nullptr;
    if (it == nullptr) {
        *accepted = false;
        reject(r);
    }
    return it;
}

// ---- Sections

void ddes3_rule_path_add(zdoc_tag* doc, zitem* items, zddes3reader* r)
{
    (void)doc;
    // The tree is made with the first path, and later paths of the same reader go under the same
    // RULE node, so a file without rule blocks gets no RULEPATH.
    if (r->rulepath == nullptr) {
        r->rulepath = section_node_new("RULEPATH");
        section_name_insert(itemtree_node_new(), "GEOM", 100, r->rulepath);
        section_name_insert(itemtree_node_new(), "RULE", 200, r->rulepath);
    }
    zitemtree* rule = section_find_child_cur(r->rulepath, "RULE");
    ++r->path_counter;
    char name[16];
    std::snprintf(name, sizeof name, "PATH%d", r->path_counter);
    zitemtree* path = itemtree_node_new();
    // Paths are numbered from 1 and placed at steps of ten: PATH1 at 10, PATH2 at 20.
    section_name_insert(path, name, r->path_counter * 10, rule);
    // The path has one class, taken from its first item. That item's type may be an encoded entry
    // number, which becomes 900 plus the entry.
    path->header->sclass = static_cast<int16_t>(
        ddes3_attr_code(r, items->type, items->pointage, 0, nullptr, false, true));
    int line = 0;
    int16_t step = 100;
    int count = 0;
    for (zitem* it = items; it != nullptr; it = it->link)
        ++count;
    line_step_choose(100, 29900, count, 0, &step);
    if (!msgcode_ok() || step <= 0)
        return;
    zitem* it = items;
    while (it != nullptr) {
        // The link is read and then cut before the item goes into the tree, so that it enters
        // alone and the walk can still go on.
        zitem* next = it->link;
        it->link = nullptr;
        line += step;
        it->line = static_cast<int16_t>(line);
        itemtree_insert_item(nullptr, &it, path);
        it = next;
    }
}

// Reads records up to a line beginning with "END" and gives the items outside rule blocks to the
// caller, even when it returns false; they must then be freed. Two lists are kept, and in_rule
// decides which one an item joins. False means the file ended before the section did.
bool ddes3_section_body(zdoc_tag* doc, zitem** items, zddes3reader* r)
{
    zitem* list = nullptr;
    zitem* rule = nullptr;
    zitem* list_tail = nullptr;   // appending at the tails keeps a long body linear
    zitem* rule_tail = nullptr;
    std::vector<char> buf(DDES3_LINE_MAX);
    for (;;) {
        char* line = ddes3_read_line(r, buf.data(), DDES3_LINE_MAX, false);
        if (line == nullptr) {
            ddes3_capture_free(r);
            itemlist_free(&rule);
            *items = list;
            r->in_rule = 0;
            return false;
        }
        if (std::strncmp(line, "END", 3) == 0)
            break;
        int n = 0;
        // Recognised just outside a rule block. A second RULE START inside one goes on to
        // ddes3_record, which has no case for it and counts it as rejected.
        if (line[0] == 'R' && !r->in_rule && record_scan(line, "RULE START %d", &n) == 1) {
            r->in_rule = 1;
            continue;
        }
        if (line[0] == 'R' && r->in_rule && record_scan(line, "RULE END %d", &n) == 1) {
            // With a document the items move into the RULEPATH tree; without one they are freed.
            // In both cases the list no longer owns them, so the pointers are cleared below.
            if (doc != nullptr && rule != nullptr)
                ddes3_rule_path_add(doc, rule, r);
            else
                itemlist_free(&rule);
            rule = nullptr;
            rule_tail = nullptr;
            r->in_rule = 0;
            continue;
        }
        bool accepted = false;
        zitem* got = ddes3_record(doc, line, r, &accepted);
        if (got != nullptr)
            ddes3_item_route(got, r->in_rule ? &rule : &list, r->in_rule ? &rule_tail : &list_tail, r);
    }
    // A last call without an item, made with the list still current, lets the router finish before
    // the lists are handed on.
    ddes3_item_route(nullptr, r->in_rule ? &rule : &list, r->in_rule ? &rule_tail : &list_tail, r);
    // A rule block that was not closed before the section's end does not become a path.
    itemlist_free(&rule);
    r->in_rule = 0;
    *items = list;
    return true;
}

bool ddes3_section_start(zdoc_tag* doc, zitem** items, zddes3reader* r, char* name_out, bool first)
{
    *items = nullptr;
    std::vector<char> buf(DDES3_LINE_MAX);
    char* line = ddes3_read_line(r, buf.data(), DDES3_LINE_MAX, false);
    if (line == nullptr) {
        fault_unless_eof(r);
        return false;
    }
    // The rule type table can stand only before the first section; the section header is then the
    // line after it.
    if (first && std::strncmp(line, "TABLE", 5) == 0) {
        if (!ddes3_table_read(r)) {
            msgcode_set("DDSCER");
            return false;
        }
        line = ddes3_read_line(r, buf.data(), DDES3_LINE_MAX, false);
        if (line == nullptr) {
            fault_unless_eof(r);
            return false;
        }
    }
    char name[DDES3_NAME_LEN] = "";
    int32_t letters[3];
    if (header_parse(line, "LAYOUT %64s %c %c %c", name, letters)) {
        // A layout has to be the first section; one found later is a fault of the file.
        if (!first) {
            msgcode_set("DDSCER");
            return false;
        }
        // Copied first, because snprintf must not read from the buffer it writes to. The
        // underscores set a layout apart from a design of the same name: "BOX" becomes "_BOX_".
        char plain[DDES3_NAME_LEN];
        std::snprintf(plain, sizeof plain, "%s", name);
        std::snprintf(name, sizeof name, "_%.64s_", plain);
        if (r->first_pass && name_find(r, name) == nullptr)
            name_add(r, name, 1, 1, name, 0);
        r->layout = 1;
        r->section_kind = 1;
        if (r->designs != nullptr)
            layout_list_add(r->designs, name, identity());
        if (r->placements != nullptr)
            layout_list_add(r->placements, name, identity());
    } else if (header_parse(line, "DESIGN %64s %c %c %c", name, letters)) {
        if (r->first_pass) {
            zddes3name* n = name_find(r, name);
            if (n == nullptr) {
                // A design starts as its own root, with its own name as alias. In a file with a
                // layout its level stays -1 until an include reaches it, so that levels are
                // counted from the layout.
                name_add(r, name, 2, 2, name, first ? 0 : (r->layout == 1 ? -1 : 0));
            } else if (n->kind == 0) {
                n->kind = 2;
                n->membership = 2;
            }
        }
        if (first)
            r->layout = 0;
        else if (r->layout == 1 && r->designs != nullptr)
            layout_list_add(r->designs, name, identity());
        r->section_kind = 2;
    } else if (!first && header_parse(line, "BLOCK %64s %c %c %c", name, letters)) {
        // A block has no membership or alias of its own; ddes3_resolve_includes gives it those of
        // the layout or design that includes it.
        if (r->first_pass) {
            zddes3name* n = name_find(r, name);
            if (n == nullptr) {
                name_add(r, name, 3, 0, "", -1);
            } else if (n->kind == 0) {
                n->kind = 3;
                n->membership = 0;
            }
        }
        r->section_kind = 3;
    } else {
        // The regular end of the file: false without a code, which tells callers to stop without a
        // fault.
        if (!first && std::strncmp(line, "EOF", 3) == 0)
            return false;
        msgcode_set("DDSCER");
        return false;
    }
    std::memcpy(r->letters, letters, sizeof letters);
    std::snprintf(r->section_name, sizeof r->section_name, "%s", name);
    // Set before the body is read, since the records ask this entry for its membership and add
    // their includes to it.
    r->section_entry = name_find(r, name);
    if (name_out != nullptr)
        std::snprintf(name_out, DDES3_NAME_LEN, "%s", name);
    if (!ddes3_section_body(doc, items, r)) {
        itemlist_free(items);
        fault_unless_eof(r);
        // A file that ends inside a section is a fault even when its last line is "EOF", a case
        // that fault_unless_eof lets through.
        if (msgcode_ok())
            msgcode_set("DDSCER");
        return false;
    }
    return true;
}

// Reads the whole file without a document, for what the records leave in the reader: names, type
// usage, attribute entries and lists. The items are freed after each section, and items_unused
// lets most segments skip making one.
void ddes3_read_pass(zddes3reader* r, int32_t* layout)
{
    r->items_unused = 1;
    zitem* items = nullptr;
    bool got = ddes3_section_start(nullptr, &items, r, nullptr, true);
    itemlist_free(&items);
    if (layout != nullptr)
        *layout = r->layout;
    // The call that finds the end returns false; a false without a code is then checked against
    // the "EOF" line.
    while (got && msgcode_ok()) {
        got = ddes3_section_start(nullptr, &items, r, nullptr, false);
        itemlist_free(&items);
    }
    if (msgcode_ok())
        fault_unless_eof(r);
    if (r->rulepath != nullptr)
        itemtree_free(&r->rulepath);
    r->items_unused = 0;
}

void ddes3_resolve_includes(zddes3reader* r)
{
    // Membership and alias pass from a section to what it includes, one or more steps per sweep,
    // so ten sweeps cover nested includes whatever the order of the list. A name that has a
    // membership keeps it. In the tenth sweep of a file with a layout, designs no longer pass
    // theirs on.
    for (int sweep = 1; sweep <= 10; ++sweep)
        for (zddes3name* n = r->names; n != nullptr; n = n->next) {
            bool passes = n->membership == 1 || (n->membership == 2 && !(sweep == 10 && r->layout == 1));
            if (!passes)
                continue;
            for (zddes3name* ref : n->refs)
                if (ref->membership == 0) {
                    ref->membership = n->membership;
                    std::snprintf(ref->alias, sizeof ref->alias, "%s", n->alias);
                }
        }
    // A name gets a level one deeper than the section that includes it, and a deeper use later
    // overwrites it: A including B including C gives 0, 1 and 2. A section at level 10 that still
    // includes others is refused, which also ends a circle of includes reached from level 0, since
    // its levels would keep rising.
    for (int level = 0; level <= 10; ++level)
        for (zddes3name* n = r->names; n != nullptr; n = n->next) {
            if (n->level != level || n->refs.empty())
                continue;
            if (level == 10) {
                if (msgcode_ok())
                    msgcode_set("DDSCER");
                return;
            }
            for (zddes3name* ref : n->refs)
                ref->level = level + 1;
        }
}

// Takes over the items and returns their tree, with a node S and under it D above the groups when
// wrap is set. A root comes back on failure too, so the caller must look at the message code.
zitemtree* ddes3_build_tree(zdoc_tag* doc, zddes3reader* r, zitem* items, bool wrap)
{
    zitemtree* root = section_node_new("");
    zitemtree* parent = root;
    if (wrap) {
        zitemtree* s = itemtree_node_new();
        section_name_insert(s, "S", 100, root);
        zitemtree* d = itemtree_node_new();
        section_name_insert(d, "D", 100, s);
        parent = d;
    }
    // Every line or arc groups with the lines and arcs of its type code and
    // pointage, every other item with the other items. The first remaining
    // item leads the next group, whose members are walked in the order of
    // the remaining items; what is left is then walked backwards, so the
    // groups alternate between file order (led by the first item left) and
    // reverse file order (led by the last item left).
    struct group {
        std::vector<zitem*> items;
        size_t first;   // file positions of the first and last member
        size_t last;
        bool line;
        int16_t type;
        int16_t pointage;
        bool done;
    };
    std::vector<group> groups;
    {
        std::vector<std::pair<uint32_t, size_t>> keys;   // few enough to search
        size_t pos = 0;
        for (zitem* it = items; it != nullptr; ++pos) {
            zitem* next = it->link;
            it->link = nullptr;
            const bool line = it->kind == TLINE;
            // Type in the upper and pointage in the lower 16 bits. The casts to uint16_t keep a
            // negative type from spreading: type -2 with pointage 3 gives 0xFFFE0003. Items that
            // are not lines share 0xFFFFFFFF, which would need type -1, a value ddes3_segment_item
            // refuses.
            const uint32_t key = line ? (static_cast<uint32_t>(static_cast<uint16_t>(it->type)) << 16) |
                                            static_cast<uint16_t>(it->pointage)
                                      : 0xFFFFFFFFu;
            size_t g = groups.size();
            for (const auto& k : keys)
                if (k.first == key) {
                    g = k.second;
                    break;
                }
            if (g == groups.size()) {
                keys.emplace_back(key, g);
                groups.push_back(group{{}, pos, pos, line, it->type, it->pointage, false});
            }
            groups[g].items.push_back(it);
            groups[g].last = pos;
            it = next;
        }
    }
    bool forward = true;
    for (size_t round = 0; round < groups.size() && msgcode_ok(); ++round, forward = !forward) {
        group* g = nullptr;
        // Take three groups with first and last positions 0-9, 1-4 and 2-8. The first round goes
        // forward and takes 0-9, the second goes backward and takes 2-8 for its last position, and
        // the third takes 1-4 forward.
        for (group& c : groups)
            if (!c.done && (g == nullptr || (forward ? c.first < g->first : c.last > g->last)))
                g = &c;
        char name[16];
        std::snprintf(name, sizeof name, "D%d", r->d_counter);
        zitemtree* section = itemtree_node_new();
        // The number runs on through the reader's life, so trees built from the same file do not
        // repeat a D name.
        section_name_insert(section, name, r->d_counter * 100, parent);
        ++r->d_counter;
        // Lines get 900 plus their attribute entry; the group of other items gets 1000.
        section->header->sclass = static_cast<int16_t>(
            g->line ? ddes3_attr_code(r, g->type, g->pointage, 0, nullptr, false, true) : 1000);
        const int count = static_cast<int>(g->items.size());
        int16_t step = 0;
        // Line numbers are asked for between 100 and 29900 and kept in 16 bits, so a larger group
        // has no room and sets "UILSPA".
        if (count > 29800) {
            msgcode_set("UILSPA");
            break;
        }
        line_step_choose(100, 29900, count, 0, &step);
        if (!msgcode_ok() || step <= 0)
            break;
        int line = 0;
        for (int i = 0; i < count; ++i) {
            zitem* it = g->items[static_cast<size_t>(forward ? i : count - 1 - i)];
            line += step;
            it->line = static_cast<int16_t>(line);
            // Turns the encoded type into the plain entry number, so -5 becomes 4. It comes after
            // the grouping, whose keys and section classes use the encoded form.
            if (r->recode && it->kind == TLINE && it->type < 0)
                it->type = static_cast<int16_t>(ddes3_attr_code(r, it->type, 0, 0, nullptr, false, false));
            itemtree_insert_item(doc, &it, section);
        }
        g->done = true;
    }
    // When a fault ends the rounds early, the items of the groups not yet placed belong to no tree
    // and are freed here.
    for (group& g : groups)
        if (!g.done)
            for (zitem* it : g.items)
                item_free(&it);
    return root;
}

// ---- Entry points

namespace {

void passes_end(zddes3reader* r) { ddes3_reader_release(r); }

// Both passes up to the start of the second: the channel stands after the
// SIZE line. False on a fault (the reader's lists freed, the channel closed).
bool passes_begin(zddes3reader* r, const char* file, const iofnptrs* fns, zimpattrtable* first_attrs,
                  zddes3tunelist* tune, zimpattrtable* attrs, int recode)
{
    r->channel = nullptr;
    r->names = nullptr;
    ddes3_reader_init(r, nullptr, first_attrs, recode, true);
    ddes3_open(file, fns, nullptr, r);
    if (!msgcode_ok())
        return false;
    // Position and line count are taken right after the header, so the second pass can start at
    // the first section without reading the header again.
    int64_t pos = iotell(r->channel);
    int32_t lines = r->line_count;
    ddes3_read_pass(r, nullptr);
    if (msgcode_ok())
        ddes3_resolve_includes(r);
    // The reader is released here, so a caller that gets false just returns and must not release
    // it again.
    if (!msgcode_ok()) {
        passes_end(r);
        return false;
    }
    ioseek(r->channel, pos);
    // Has to follow the first pass and the resolving of includes: it keeps names and usage but
    // clears counters, tables and rule types, which the second pass builds anew.
    ddes3_reader_init(r, tune, attrs, recode, false);
    r->line_count = lines;
    return true;
}

// The results of the last ddes3_load, shared by its callers. The pointers handed out stay the
// same, but the next load empties the lists behind them.
zddes3layoutlist g_designs{};
zddes3layoutlist g_placements{};

// Replaces the document's tree; the old one is freed first, so pointers into it are no longer
// valid afterwards.
void tree_set(zdoc_tag* doc, zitemtree* root)
{
    if (doc->root != nullptr)
        itemtree_free(&doc->root);
    doc->root = root;
}

}  // namespace

void ddes3_layout_list_clear(zddes3layoutlist* list)
{
    zddes3layoutentry* e = list->first;
    while (e != nullptr) {
        zddes3layoutentry* next = e->link;
        delete e;
        e = next;
    }
    list->first = nullptr;
    list->count = 0;
}

// Without a design name the first section becomes this document's tree and each later one goes to
// a document of its own name. With a name, the section so called goes to this document, and those
// whose alias is that name go to their own. The message code reports failure, and import_kind is
// set on success alone.
void ddes3_restore(zdoc_tag* doc, const iofnptrs* fns, const char* design, int recode, bool wrap)
{
    auto attrs = std::make_unique<zimpattrtable>();
    auto r = std::make_unique<zddes3reader>();
    if (!passes_begin(r.get(), doc->name, fns, attrs.get(), nullptr, attrs.get(), recode))
        return;
    const bool named = design != nullptr && design[0] != '\0';
    bool found = false;
    bool made = false;
    zitem* items = nullptr;
    char name[DDES3_NAME_LEN] = "";
    if (ddes3_section_start(doc, &items, r.get(), name, true)) {
        if (!named || std::strcmp(name, design) == 0) {
            tree_set(doc, ddes3_build_tree(doc, r.get(), items, wrap));
            // The tree has taken the items over, so the pointer is cleared and the free further
            // down does nothing.
            items = nullptr;
            found = true;
            made = true;
            // Once the layout section itself is read, an unnamed restore treats the file as one
            // without a layout: later includes of designs become include items, and the rule path
            // goes directly under the root.
            if (!named && r->layout == 1)
                r->layout = 0;
        }
        rejected_flush(r.get(), found);
        itemlist_free(&items);
        while (msgcode_ok() && ddes3_section_start(doc, &items, r.get(), name, false)) {
            const zddes3name* entry = name_find(r.get(), name);
            bool built = false;
            if (named && std::strcmp(name, design) == 0) {
                tree_set(doc, ddes3_build_tree(doc, r.get(), items, wrap));
                items = nullptr;
                made = true;
                built = true;
            } else if (!named || (entry != nullptr && std::strcmp(entry->alias, design) == 0)) {
                zdoc_tag* other = doc_open_named(doc, name);
                // A document that already has a tree is not overwritten. The section's items are
                // then freed and its rejected records are not reported.
                if (other->root == nullptr) {
                    other->root = ddes3_build_tree(other, r.get(), items, false);
                    items = nullptr;
                    built = true;
                }
            }
            rejected_flush(r.get(), built);
            itemlist_free(&items);
        }
    }
    // Taken before passes_end, whose closing of the channel can set a code of its own, so the
    // choice below rests on the reading alone.
    bool ok = msgcode_ok();
    zitemtree* rulepath = r->rulepath;
    r->rulepath = nullptr;
    const int d_counter = r->d_counter;
    const int layout = r->layout;
    passes_end(r.get());
    if (!ok) {
        if (rulepath != nullptr)
            itemtree_free(&rulepath);
        return;
    }
    // The whole file was read and no section had the wanted name.
    if (!made) {
        if (rulepath != nullptr)
            itemtree_free(&rulepath);
        msgcode_set("DDSCER");
        return;
    }
    if (rulepath != nullptr) {
        // The rule path is kept when this document was built from the file's first section; for a
        // design found later it is discarded.
        if (found) {
            zitemtree* parent = doc->root;
            if (layout == 1) {
                // A named layout restored with wrap has its groups under S and D, so the rule path
                // goes there too. Without those nodes it stays under the root.
                zitemtree* s = section_find_child_cur(doc->root, "S");
                zitemtree* d = s != nullptr ? section_find_child_cur(s, "D") : nullptr;
                if (d != nullptr)
                    parent = d;
            }
            // The counter stands one past the last D section, so the path comes after them: after
            // D1 to D3 it is placed at 400.
            section_name_insert(rulepath, "RULEPATH", d_counter * 100, parent);
        } else {
            itemtree_free(&rulepath);
        }
    }
    doc->import_kind = IMPORT_KIND_DDES3;
}

void ddes3_load(zdoc_tag* doc, const iofnptrs* fns, int32_t* layout, zimpattrtable* attrs,
                zddes3layoutlist** designs, zddes3layoutlist** placements)
{
    auto r = std::make_unique<zddes3reader>();
    // Cleared before the file is opened, so after a failure the caller sees empty lists and not
    // those of an earlier file.
    ddes3_layout_list_clear(&g_designs);
    ddes3_layout_list_clear(&g_placements);
    if (designs != nullptr)
        *designs = &g_designs;
    if (placements != nullptr)
        *placements = &g_placements;
    // The rule types get their slots and the mapping entries are gathered as
    // for an import, so that the attribute entries come out the same; the
    // entries themselves are dropped.
    auto tune = std::make_unique<zddes3tunelist>();
    if (!passes_begin(r.get(), doc->name, fns, attrs, tune.get(), attrs, 0))
        return;
    // Attached after passes_begin, because the reset there wipes the reader, and so that just the
    // second pass fills them.
    r->designs = &g_designs;
    r->placements = &g_placements;
    int32_t flag = 0;
    ddes3_read_pass(r.get(), &flag);
    if (layout != nullptr)
        *layout = flag;
    passes_end(r.get());
}

void ddes3_read_header_flags(const char* file, int32_t* layout, int32_t* c1, int32_t* c2, int32_t* c3)
{
    auto r = std::make_unique<zddes3reader>();
    ddes3_reader_init(r.get(), nullptr, nullptr, 0, true);
    ddes3_open(file, nullptr, nullptr, r.get());
    if (!msgcode_ok())
        return;
    // Reads the first section to its end, though just its header is wanted. The four results are
    // written when that succeeds and keep their old values otherwise; a letter that is not
    // recognised is given as -1.
    zitem* items = nullptr;
    if (ddes3_section_start(nullptr, &items, r.get(), nullptr, true)) {
        *layout = r->layout;
        *c1 = r->letters[0];
        *c2 = r->letters[1];
        *c3 = r->letters[2];
    }
    itemlist_free(&items);
    if (r->rulepath != nullptr)
        itemtree_free(&r->rulepath);
    passes_end(r.get());
}

void ddes3_collect_tuning(const char* file, zddes3tunelist* list)
{
    list->count = 0;
    list->type_count = 0;
    auto attrs = std::make_unique<zimpattrtable>();
    auto r = std::make_unique<zddes3reader>();
    // The list is used in the second pass alone, when the names are known and resolved; the first
    // pass runs without one.
    if (!passes_begin(r.get(), file, nullptr, attrs.get(), list, attrs.get(), 0))
        return;
    ddes3_read_pass(r.get(), nullptr);
    ddes3_close(r.get());
    // Needs the complete list, so it waits until the pass is over. The definition of the rule
    // types that follows still uses the reader's own list of them, and so must come before
    // passes_end frees it.
    ddes3_tune_fix_unknown_layers(list);
    ddes3_ruletypes_define_all(r.get());
    passes_end(r.get());
}
