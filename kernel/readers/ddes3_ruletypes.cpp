// DDES3 rule types: the TABLE of a file, the types derived from its types
// (another tool, a fitted perforation, a cut-off piece), the slots of the
// types that need a rule type of their own, and their definition as
// TYPES.TP<n>. variables of a document.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/file_numbers.h"
#include "kernel/core/item.h"
#include "kernel/core/zstate.h"
#include "kernel/geom/item_trim.h"
#include "kernel/geom/segment.h"
#include "kernel/lang/labels.h"
#include "kernel/model/var_access.h"
#include "kernel/readers/ddes3_read.h"
#include "kernel/ruletypes/ruletype_vars.h"
#include "kernel/ruletypes/types_group.h"

namespace {

// Builds the list of rule types that a DDES3 reader holds and turns it into type definitions of a
// document. A table line starts a type or fills one of its fields, and a type is then addressed by
// its one-based position in the list, so new types are only appended. Tools, fitted perforations
// and cut-off pieces add further types, most of them copies of an earlier one. Slot assignment
// looks at the usage noted in the first pass, so that must be complete before it. Defining comes
// last and walks the slots in ascending order.
constexpr float POINT_MM = 0.3556f;
constexpr int ERR_TYPE_INDEX = 2;
constexpr int ERR_PERF = 10;
// One character is kept back for the terminating zero.
constexpr int NAME_MAX = DDES3_TYPE_NAME_LEN - 1;

// The cast is needed because isalnum is undefined for negative values, which a plain char can hold
// for letters beyond ASCII.
bool alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The words of a line from the fourth on, joined by single blanks.
std::string line_tail(const char* line)
{
    std::string tail;
    int word = 0;
    const char* p = line;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0')
            break;
        const char* start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t')
            ++p;
        // The first three words of a table line are type index, field and value, so "1 1 103 Fine
        // perf" yields "Fine perf". A line of three words or fewer yields an empty string.
        if (++word >= 4) {
            if (!tail.empty())
                tail += ' ';
            tail.append(start, static_cast<size_t>(p - start));
        }
    }
    return tail;
}

// The kernel rule type whose label names a type without a name.
int label_of_code(int code)
{
    // Codes 109 and 110 have no case of their own and share label 13 with unknown codes.
    switch (code) {
    case 101: return 1;
    case 102: return 2;
    case 103: return 3;
    case 104: return 4;
    case 105: return 5;
    case 106: return 15;
    case 111: return 19;
    default: return 13;
    }
}

void upper_first(std::string* s)
{
    // Just a to z are raised, whatever the locale; an empty string or one that starts with a digit
    // stays as it is.
    if (!s->empty() && (*s)[0] >= 'a' && (*s)[0] <= 'z')
        (*s)[0] = static_cast<char>((*s)[0] - 'a' + 'A');
}

// The first match is enough, since ddes3_type_usage_note keeps a single entry per code.
zddes3typeuse* usage_find(zddes3reader* r, int code)
{
    for (zddes3typeuse* u = r->usage; u != nullptr; u = u->next)
        if (u->code == code)
            return u;
    return nullptr;
}

bool near(float a, float b, float tol) { return std::fabs(a - b) <= tol; }

// Writes members of the definition TYPES.TP<n>.
struct type_writer {
    zdoc_tag* doc;
    char part[16];
    // The prefix for n = 3 is "TP3.". The longest int still fits the 16 bytes, terminator
    // included. The document is only pointed to and must outlive the writer.
    type_writer(zdoc_tag* d, int n) : doc(d) { std::snprintf(part, sizeof part, "TP%d.", n); }
    void real(const char* member, float value) const
    {
        zvarname name = types_name(part, member);
        var_set_real_packed(doc, &name, true, value);
    }
};

}  // namespace

// Reads either "P" with a whole number of points or a length in file units. With unit 1, "P2" and
// "0.7112" both give 2 points, as 0.7112 / 0.3556 = 2. A negative result means failure, which is
// how ddes3_table_field tests it.
float ddes3_parse_pointage(const char* text, float unit)
{
    // Pointages are held in 16 bits: a larger one, or one that is not
    // finite, is as bad as one that does not read.
    constexpr float most = 32767.0f;
    if (text[0] == 'P') {
        const char* end = nullptr;
        int p = 0;
        const bool read = text_to_int(text + 1, &end, &p);
        if (read)
            return p <= most ? static_cast<float>(p) : -1.0f;
        if (end != text + 1)
            return -1.0f;   // digits out of range
    }
    // A "P" without digits also gets here; strtof reads nothing from it, so it ends as -1.
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (end == text)
        return -1.0f;
    const float points = v * unit / POINT_MM;
    // The comparison is false for NaN too, so that also turns into -1.
    return points < most ? points : -1.0f;
}

bool ddes3_code_accepted(int code) { return code <= 999; }

bool ddes3_table_field_allowed(int code, int field)
{
    // Field 1 carries the code itself, so it cannot depend on the code.
    if (field == 1)
        return true;
    auto in = [field](std::initializer_list<int> fields) {
        for (int f : fields)
            if (f == field)
                return true;
        return false;
    };
    switch (code) {
    case 101:
    case 104: return in({2, 3, 7});
    case 102: return in({2, 3, 8});
    case 103: return in({2, 3, 5, 6, 9});
    case 105:
    case 106: return in({2, 3, 4, 5, 6, 8});
    case 109:
    case 110: return in({2, 3, 8, 9});
    case 501: return in({3, 10});
    // Types of other codes take field 1 alone; ddes3_table_read counts their other fields as
    // errors and reads on.
    default: return false;
    }
}

// Stores one field of a table line: value is the third word, tail the words after it. Lengths are
// multiplied by unit before they are stored. A false result makes ddes3_table_read give up the
// whole table.
bool ddes3_table_field(zddes3ruletype* t, int field, const char* value, const char* tail, float unit)
{
    float v = 0.0f;
    // A number that is not finite in file or kernel units fails the field.
    auto number = [&](float* out) {
        if (std::sscanf(value, "%f", &v) != 1 || !reals_finite({v * unit}))
            return false;
        *out = v * unit;
        return true;
    };
    switch (field) {
    case 1: {
        int code = 0;
        const char* end = nullptr;
        if (!text_to_int(value, &end, &code))
            return false;
        t->code = code;
        return true;
    }
    case 2:
        if (value[0] != 'F' && value[0] != 'R')
            return false;
        t->rotary = value[0] == 'R' ? 1 : 0;
        return true;
    case 3: return number(&t->rule_height);
    case 4: return number(&t->fourth);
    case 5: return number(&t->cut);
    case 6:
        if (!number(&t->gap))
            return false;
        // The land follows from the gap, 0.005 shorter: a gap of 3 gives 2.995. A zero gap keeps a
        // zero land, which would otherwise become negative and make the type look as if it wanted
        // a slot.
        t->land = t->gap == 0.0f ? 0.0f : t->gap - 0.005f;
        return true;
    case 7:
        if (value[0] == 'C') {
            t->side_bevel = 0;
            return true;
        }
        if (value[0] != 'S')
            return false;
        // The side is kept in the sign of the width: with unit 1, "LEFT 2" stores 2 and "RIGHT 2"
        // stores -2.
        t->side_bevel = 1;
        if (std::sscanf(tail, "LEFT %f", &v) == 1)
            t->width = v * unit;
        else if (std::sscanf(tail, "RIGHT %f", &v) == 1)
            t->width = -(v * unit);
        else
            t->width = POINT_MM / unit;
        // Catches a width that became infinite or NaN through the conversion, since this branch
        // does not go through number().
        return reals_finite({t->width});
    case 8: {
        float p = ddes3_parse_pointage(value, unit);
        if (p < 0.0f)
            return false;
        t->table_pointage = p;
        return true;
    }
    case 9:
        if (value[0] != 'N' && value[0] != 'G')
            return false;
        t->glue = value[0] == 'G' ? 1 : 0;
        return true;
    default:
        // A field without a case, such as 10 for code 501, is accepted and its value dropped.
        return true;
    }
}

// Reads lines until one starts with END. Input that stops before END fails. Types read before a
// failure stay in the list of the reader.
bool ddes3_table_read(zddes3reader* r)
{
    std::vector<char> buf(DDES3_LINE_MAX);
    int previous = 0;
    zddes3ruletype* current = nullptr;
    for (;;) {
        const char* line = ddes3_read_line(r, buf.data(), DDES3_LINE_MAX, false);
        if (line == nullptr)
            return false;
        if (std::strncmp(line, "END", 3) == 0) {
            // A slot depends on the fields of the type, so it is assigned only once the type is
            // complete: here for the last type, below when the next one starts.
            if (current != nullptr)
                ddes3_ruletype_assign_slot(current, r, false);
            return true;
        }
        // Numbers out of the range of an int fail the line as missing ones do.
        int n = 0, k = 0;
        char word[DDES3_LINE_MAX];
        const char* rest = nullptr;
        if (!text_to_int(line, &rest, &n) || !text_to_int(rest, &rest, &k) || std::sscanf(rest, " %4095s", word) != 1)
            return false;
        // Indexes run without holes: after type 2 a line may belong to 2 or 3, but not to 4. As
        // previous starts at 0, the first line must open type 1, so current is set before any
        // field line uses it.
        if (n < 1 || (n != previous && n != previous + 1) || k < 1 || k > 10)
            return false;
        const std::string tail = line_tail(line);
        if (n == previous + 1) {
            int code = 0;
            // The opening line of a type must be its field 1, with the code as a whole number; the
            // rest of that line is the name.
            if (k != 1 || !text_to_int(rest, &rest, &code))
                return false;
            if (current != nullptr)
                ddes3_ruletype_assign_slot(current, r, false);
            current = ddes3_ruletype_new(tail.c_str(), code, r);
            previous = n;
            continue;
        }
        if (!ddes3_table_field_allowed(current->code, k)) {
            ++r->error_count;   // an unknown field for the code: counted, the table goes on
            continue;
        }
        if (!ddes3_table_field(current, k, word, tail.c_str(), r->unit_factor))
            return false;
    }
}

// Appends a zeroed type whose name ends in its running number, so the third type, named "perf",
// becomes "Perf 3". The number keeps names apart, which matters because ruletype_define finds
// types by name.
zddes3ruletype* ddes3_ruletype_new(const char* name, int code, zddes3reader* r)
{
    const int n = ++r->ruletype_count;
    std::string base = name != nullptr ? name : "";
    if (base.empty()) {
        base = label_get(label_of_code(code));
        if (base.compare(0, 8, "Generic ") == 0)
            base.erase(0, 8);
    }
    upper_first(&base);
    if (static_cast<int>(base.size()) > NAME_MAX) {
        int cut = NAME_MAX;
        // Looks backwards for the last end of a word within the limit. With a limit of 10, "Cut
        // and crease" would become "Cut and". If there is no such place, the name is cut hard at
        // the limit.
        for (int i = NAME_MAX - 1; i >= 0; --i)
            if (alnum(base[static_cast<size_t>(i)]) && !alnum(base[static_cast<size_t>(i) + 1])) {
                cut = i + 1;
                break;
            }
        base.resize(static_cast<size_t>(cut));
    }
    const std::string suffix = " " + std::to_string(n);
    // The base gives way to the suffix, so that the number is not lost when the name is written.
    const size_t room = suffix.size() < NAME_MAX ? NAME_MAX - suffix.size() : 0;
    if (base.size() > room)
        base.resize(room);
    // Zeroing matters: slot 0 means no slot, an empty alias means no tool yet, and zero values ask
    // for no slot.
    auto* t = new zddes3ruletype{};
    std::snprintf(t->name, sizeof t->name, "%s%s", base.c_str(), suffix.c_str());
    t->code = code;
    // Appending at the end keeps the positions of earlier types valid and makes ruletype_count the
    // index of the new one.
    zddes3ruletype** tail = &r->ruletypes;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = t;
    return t;
}

zddes3ruletype* ddes3_ruletype_at(zddes3ruletype* list, int index)
{
    // The sign of an index plays no part in the lookup, so 3 and -3 find the same type. Index 0
    // stands for no type.
    int at = std::abs(index);
    if (at == 0)
        return nullptr;
    for (zddes3ruletype* t = list; t != nullptr; t = t->next)
        if (--at == 0)
            return t;
    return nullptr;
}

// Copies the table values under a new name and returns the new index with the sign of the given
// one. Alias, alias pointage and slot are not copied; callers set the alias themselves and ask for
// a slot afterwards.
int ddes3_ruletype_clone(zddes3ruletype** out, const zddes3ruletype* from, int index, int code, zddes3reader* r)
{
    zddes3ruletype* c = ddes3_ruletype_new(from->name, code, r);
    c->rule_height = from->rule_height;
    c->fourth = from->fourth;
    c->cut = from->cut;
    c->gap = from->gap;
    c->table_pointage = from->table_pointage;
    c->thickness = from->thickness;
    c->land = from->land;
    c->land_end = from->land_end;
    c->rotary = from->rotary;
    c->side_bevel = from->side_bevel;
    c->glue = from->glue;
    c->width = from->width;
    if (out != nullptr)
        *out = c;
    return index > 0 ? r->ruletype_count : -r->ruletype_count;
}

// Records in the first pass which types each code is used with. ddes3_ruletype_assign_slot later
// gives slots only to codes that have an index noted here, code 111 apart.
void ddes3_type_usage_note(int type_index, int code, zddes3reader* r)
{
    if (!r->first_pass || !((code >= 101 && code <= 106) || (code >= 109 && code <= 111)))
        return;
    zddes3typeuse* u = usage_find(r, code);
    if (u == nullptr) {
        u = new zddes3typeuse{};
        u->code = code;
        zddes3typeuse** tail = &r->usage;
        while (*tail != nullptr)
            tail = &(*tail)->next;
        *tail = u;
    }
    if (type_index == 0) {
        u->without_index = 1;
        return;
    }
    // Indexes are kept without sign and once each: uses of 4, -4 and 4 leave a single 4.
    const int at = std::abs(type_index);
    for (int i : u->indexes)
        if (i == at)
            return;
    u->indexes.push_back(at);
}

// Ties a type to a tool and, for perforations, fits it to a line of the given length. The index
// may come back changed to a new type. On failure error_number is set; perf_offset is what
// ddes3_perf_split takes to cut off a remainder.
bool ddes3_tool_alias(zddes3reader* r, int* type_index, int code, float pointage, float length,
                      float* perf_offset, const char* tool)
{
    *perf_offset = 0.0f;
    zddes3ruletype* t = ddes3_ruletype_at(r->ruletypes, *type_index);
    if (t == nullptr || t->code != code) {
        r->error_number = ERR_TYPE_INDEX;
        return false;
    }
    // The first tool claims the type itself; a different tool or pointage gets a copy, so the
    // first one keeps its values.
    if (t->alias[0] == '\0') {
        std::snprintf(t->alias, sizeof t->alias, "%s", tool);
        t->alias_pointage = pointage;
    } else {
        bool found = false;
        // The search can start at t because copies are appended behind it. Pointages up to half a
        // point apart count as equal, and tool names are compared only up to DDES3_ALIAS_LEN - 1
        // characters.
        for (const zddes3ruletype* o = t; o != nullptr && !found; o = o->next)
            found = o->code == code && std::strncmp(o->alias, tool, DDES3_ALIAS_LEN - 1) == 0 &&
                    std::fabs(o->alias_pointage - pointage) <= 0.5f;
        if (!found) {
            zddes3ruletype* c = nullptr;
            *type_index = ddes3_ruletype_clone(&c, t, *type_index, code, r);
            std::snprintf(c->alias, sizeof c->alias, "%s", tool);
            c->alias_pointage = pointage;
            ddes3_ruletype_assign_slot(c, r, false);
            t = c;
        }
    }
    if (*type_index <= 0)
        return true;
    // Only these codes with a positive index have a line with start and count following. Reading
    // it in other cases would swallow the next line of the file.
    if (code != 103 && code != 105 && code != 106)
        return true;
    std::vector<char> buf(DDES3_LINE_MAX);
    const char* line = ddes3_read_line(r, buf.data(), DDES3_LINE_MAX, false);
    float start = 0.0f;
    int count = 0;
    char* after = nullptr;
    const char* rest = nullptr;
    if (line != nullptr)
        start = std::strtof(line, &after);
    if (line == nullptr || after == line || !real_in_file_range(start) || !text_to_int(after, &rest, &count)) {
        r->error_number = ERR_PERF;
        return false;
    }
    float s = start * r->unit_factor;
    // Starts shorter than 0.0254 count as zero, which also removes their sign and so fixes d at 1.
    if (std::fabs(s) < 0.0254f)
        s = 0.0f;
    const float as = std::fabs(s);
    const int d = s < 0.0f ? 2 : 1;
    const float c = t->cut, g = t->gap, p = c + g;
    if (count < 0 || c < 0.0f || g < 0.0f) {
        r->error_number = ERR_PERF;
        return false;
    }
    float land = as, land_end = static_cast<float>(d);
    // The sign tells ddes3_perf_split which end to cut: negative takes the piece off the end,
    // positive off the start, which is the case when the start was given as negative.
    auto offset_for = [&](float rest) { return s >= 0.0f ? -(rest + 0.005f) : rest + 0.005f; };
    if (count == 0) {
        float rest = length - as;
        // Takes whole periods off the length after the start. With start 2, cut 3, gap 2 and
        // length 19, 17 shrinks to 2, which is shorter than a cut, so the offset is -2.005. The
        // test of p prevents an endless loop when cut and gap are both zero.
        while (p > 0.0f && rest > p)
            rest -= p;
        if (rest > 0.005f && rest < c)
            *perf_offset = offset_for(rest);
    } else {
        const float m = static_cast<float>(count);
        // The last cut would begin at or beyond the end of the line, so the count cannot fit.
        if ((m - 1.0f) * p + as >= length) {
            r->error_number = ERR_PERF;
            return false;
        }
        // True when the pattern leaves the same rest at both ends: 3 cuts of 4, gaps of 2 and a
        // start of 3 make 12 + 6 + 4 = 22. Then land_end is 0. For that start v is 3 - 3 = 0 and
        // the land 0; a start of 5 on length 26 gives v = 2 and a land of 4.
        if (near(m * c + 2.0f * as + (m - 1.0f) * g, length, 0.005f)) {
            land_end = 0.0f;
            const float v = as - p / 2.0f;
            if (v < 0.0254f)
                land = 0.0f;
            else if (as > g && g > v)
                land = g;
            else if (as > c && c > v)
                land = c;
            else if (as / 2.0f > v)
                land = as / 2.0f;
            else
                land = as - p / 4.0f;
        } else {
            // What remains behind count full periods is split off: start 3, count 3, period 6 and
            // length 30 leave 9, so the offset is -9.005.
            const float rest = length - as - m * p;
            if (rest > 0.005f)
                *perf_offset = offset_for(rest);
        }
    }
    // The fit depends on the length of this one line, so it goes into a type of its own and t
    // stays usable for other lines.
    zddes3ruletype* fit = nullptr;
    *type_index = ddes3_ruletype_clone(&fit, t, *type_index, code, r);
    fit->land = d == 2 ? -land : land;
    fit->land_end = land_end;
    std::snprintf(fit->alias, sizeof fit->alias, "%s", t->alias);
    fit->alias_pointage = t->alias_pointage;
    ddes3_ruletype_assign_slot(fit, r, false);
    return true;
}

// Splits the remainder found by ddes3_tool_alias off a line and gives it a type, so that the
// perforation ends where the count says. Other codes, a zero offset and items that are not lines
// are left alone.
void ddes3_perf_split(zitem* item, int type_index, int code, int pointage, float offset, const char* tool,
                      zddes3reader* r)
{
    if ((code != 103 && code != 105 && code != 106) || offset == 0.0f || item == nullptr)
        return;
    // The piece comes off the first piece of a bridged chain at its start,
    // off the last at its end.
    zitem* seg = item;
    if (offset < 0.0f)
        while (seg->link != nullptr)
            seg = seg->link;
    if (seg->kind != TLINE)
        return;
    const zgeomline_tag& g = item_as_line(seg)->seg;
    const float cut = std::fabs(offset);
    // A piece as long as the line or longer would leave nothing of it, so the line stays whole.
    if (cut >= g.length)
        return;
    zcoord_tag at{};
    // The point must be found before the trimming, because g refers to the geometry of seg itself.
    // A length of 20 and an offset of -2.005 put it at 17.995.
    seg_point_at(&g, offset > 0.0f ? cut : g.length - cut, &at);
    zitem* piece = item_copy(seg);
    // The line and its copy are trimmed at the same point with opposite end codes, so that they
    // meet there.
    item_trim_at_point(offset > 0.0f ? 2 : 1, &at, seg);
    item_trim_at_point(offset > 0.0f ? 1 : 2, &at, piece);
    // The piece enters the chain right behind seg, and the items that followed stay linked.
    piece->link = seg->link;
    seg->link = piece;
    // The rest of a 103 stays a 103, while that of a 105 or 106 becomes a 102, which has no cut
    // and gap to carry over.
    const int piece_code = code == 103 ? 103 : 102;
    int index = 0;
    const zddes3ruletype* from = ddes3_ruletype_at(r->ruletypes, type_index);
    if (type_index != 0 && from != nullptr) {
        zddes3ruletype* t = ddes3_ruletype_new("", piece_code, r);
        t->rule_height = from->rule_height;
        t->rotary = from->rotary;
        if (piece_code == 102) {
            t->table_pointage = from->table_pointage;
        } else {
            t->cut = from->cut;
            t->gap = from->gap;
            t->glue = from->glue;
            // The land spans the whole piece, measured after the trimming.
            t->land = item_as_line(piece)->seg.length;
            t->land_end = 1.0f;
        }
        index = r->ruletype_count;
        ddes3_ruletype_assign_slot(t, r, true);
    }
    int points = pointage;
    if (r->first_pass)
        ddes3_type_usage_note(index, piece_code, r);
    // Index and points are passed by address, so the lines below use whatever values the call
    // leaves in them.
    if (r->tune != nullptr)
        ddes3_tune_attr_add(r, piece_code, &index, &points, nullptr, tool);
    piece->type = static_cast<int16_t>(ddes3_attr_code(r, piece_code, points, index, tool, true, false));
    piece->pointage = static_cast<int16_t>(points);
}

// Gives a type the next free slot if its values need one. A type keeps the slot it has, so
// repeated calls do no harm. Without a tune list, or with all DDES3_SLOTS taken, the slot stays 0.
void ddes3_ruletype_assign_slot(zddes3ruletype* t, zddes3reader* r, bool force)
{
    if (r->tune == nullptr || t == nullptr || t->slot > 0 || r->slot_count >= DDES3_SLOTS)
        return;
    const int code = t->code;
    // These codes get a slot only on request; force lifts this test alone, and the usage test
    // below still applies to 109 and 110.
    if (code >= 109 && code <= 111 && !force)
        return;
    const zddes3typeuse* u = usage_find(r, code);
    if ((u == nullptr || u->indexes.empty()) && code != 111)
        return;
    // A type wants a slot once a value that matters for its code differs from zero. A 102 with no
    // height, not rotary and without pointage gets none.
    bool wants = t->rule_height != 0.0f;
    const bool rot = t->rotary != 0;
    switch (code) {
    case 101:
    case 104: wants = wants || rot || t->side_bevel != 0; break;
    case 102: wants = wants || rot || t->table_pointage != 0.0f; break;
    case 103: wants = wants || rot || t->cut != 0.0f || t->gap != 0.0f || t->land != 0.0f; break;
    case 105:
    case 106:
        wants = wants || rot || t->cut != 0.0f || t->gap != 0.0f || t->land != 0.0f || t->table_pointage != 0.0f;
        break;
    case 109:
    case 110:
    case 111: wants = true; break;
    default: break;
    }
    t->slot_wanted = wants ? 1 : 0;
    if (!wants)
        return;
    // Slots count from 1 and names from 0, so slot 1 has its name in type_name[0].
    t->slot = ++r->slot_count;
    std::snprintf(r->tune->type_name[t->slot - 1], DDES3_SLOT_NAME_LEN, "%s", t->name);
}

// Writes one type into the document and returns its TCODE, or the zero or negative result of
// ruletype_define, in which case no further members are written.
int ddes3_ruletype_define(zdoc_tag* doc, const zddes3ruletype* t)
{
    const int code = t->code;
    int gentp = 0;
    switch (code) {
    case 101:
    case 111: gentp = 1; break;
    case 102: gentp = 2; break;
    case 103: gentp = t->glue ? 7 : 3; break;
    case 104: gentp = 15; break;
    case 105: gentp = 5; break;
    case 106: gentp = 4; break;
    case 109:
    case 110: gentp = 13; break;
    default: break;
    }
    // Finds the type of that name (remade in place) or adds one; writes
    // TCODE, NAME$, HLP$ and GENTP.
    const int tcode = ruletype_define(doc, t->name, "", gentp, "", "", "", "", "", -1);
    if (tcode <= 0)
        return tcode;
    // Variable numbers lie 40 below the type code: TCODE 43 is written as TP3.
    const type_writer w(doc, tcode - 40);
    w.real("SLOT", t->thickness);
    // This is the starting value; codes 109 and 110 set it to 1 further down, and special kind 7
    // puts it back to 0.
    w.real("BURNTP", 0.0f);
    if (code == 103)
        w.real("GAPTP", 0.0f);
    if (code == 105 || code == 106)
        w.real("GAPTP", 2.0f);
    if (code == 109) {
        w.real("BURNTP", 1.0f);
        switch (t->special_kind) {
        case 6:
            w.real("SRULE", t->first);
            w.real("SLEN", t->second);
            break;
        case 7:
            w.real("SPERF", t->first);
            w.real("CUTLEN", t->second);
            w.real("BURNTP", 0.0f);
            break;
        case 8:
            w.real("EPERF", t->first);
            w.real("CUTLEN", t->second);
            w.real("OFFSET", t->offset);
            break;
        // Kinds other than 6, 7 and 8 are written as a zipper, so a new kind of code 109 needs its
        // own case above.
        default:
            w.real("ZIPPER", t->first);
            w.real("RUN", t->run);
            w.real("BASE", t->base);
            w.real("LAND", t->zip_land);
            w.real("BLEND", t->blend);
            w.real("OFFSET", t->offset);
            break;
        }
    } else if (code == 110) {
        w.real("BURNTP", 1.0f);
        if (t->special_kind == 5) {
            w.real("ZIGZAG", t->first);
            w.real("BLEND", t->blend);
        } else if (t->special_kind == 9) {
            w.real("SCALOP", t->first);
            // Here too the last branch takes the remaining kinds, all those except 5 and 9.
            w.real("BLEND", t->blend);
        } else {
            w.real("WAVE", t->first);
            w.real("NICKW", t->nick_width);
        }
    }
    if (code == 103 || code == 105 || code == 106) {
        w.real("RULHT", t->rule_height);
        w.real("CUT", t->cut);
        w.real("GAP", t->gap);
        w.real("LAND", t->land);
        w.real("LANEND", t->land_end);
    } else if (code == 109 || code == 110) {
        w.real("RULHT", t->rule_height);
        // For these codes the side is a separate flag, turned into the sign of WIDTH here; a side
        // bevel below already has it in the width.
        w.real("WIDTH", t->width_sign ? -t->width : t->width);
    } else if (code == 101 || code == 102 || code == 104 || code == 111) {
        w.real("RULHT", t->rule_height);
    }
    if (t->rotary)
        w.real("ROTARY", 1.0f);
    if (t->side_bevel) {
        w.real("SIDBEV", 1.0f);
        w.real("WIDTH", t->width);
    }
    return tcode;
}

// Defines the types in slot order, which the list order need not match. Call it after the last
// slot is assigned, as later ones would not be defined.
void ddes3_ruletypes_define_all(zddes3reader* r)
{
    zddes3tunelist* tune = r->tune;
    if (tune == nullptr)
        return;
    int defined = 0;
    for (int s = 1; s <= r->slot_count; ++s) {
        const zddes3ruletype* found = nullptr;
        for (const zddes3ruletype* t = r->ruletypes; t != nullptr && found == nullptr; t = t->next)
            if (t->slot == s)
                found = t;
        if (found == nullptr)
            break;
        // Without a types document nothing is defined, but type_count is still set below.
        if (tune->types_doc != nullptr)
            ddes3_ruletype_define(tune->types_doc, found);
        defined = s;
    }
    (void)defined;
    tune->type_count = r->slot_count;
}

// The counters of the reader are left as they are. Pointers to types, such as those from
// ddes3_ruletype_at, must not be used afterwards.
void ddes3_ruletype_list_free(zddes3reader* r)
{
    ddes3_list_delete(&r->ruletypes);
}

// Free the usage only after the last slot assignment: without an entry for its code, a type other
// than 111 gets no slot.
void ddes3_type_usage_free(zddes3reader* r)
{
    ddes3_list_delete(&r->usage);
}
