// ELCEDE die files: the record reader that fills a table of designs with
// lines, arcs, ellipses (as arc pieces), texts and placements, and the
// writer of a design with the designs it places.

#include "kernel/exchange/elcede.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/current_context.h"
#include "kernel/core/file_numbers.h"
#include "kernel/core/import_skips.h"
#include "kernel/core/item.h"
#include "kernel/core/text_routines.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"
#include "kernel/draw/arc_pieces.h"
#include "kernel/exchange/export_out.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/extent.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/pscan.h"
#include "kernel/model/section.h"
#include "kernel/readers/dxf_read.h"
#include "kernel/ruletypes/text_measure.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Fields after the twentieth are ignored, and a field keeps at most 19 characters besides its
// ending zero.
constexpr int FIELDS = 20;
constexpr int FIELD_LEN = 20;
constexpr double PI = 3.14159265358979323846;
// Distances below this count as zero. It is compared with coordinates that are already scaled to
// millimetres, so it means the same for inch files.
constexpr float TOL = 0.005f;
constexpr int LINE_GOES_ON = 3;   // the I/O status of a line that goes on in the next read

// One line of the file cut into fields at "]", with field 0 holding the record letter. The reading
// methods never stop on a bad value: they return 0 and set bad, so a case can read all it needs
// and ask refuse_bad once before it keeps anything.
struct record {
    char f[FIELDS][FIELD_LEN];
    void split(const char* line)
    {
        bad = false;
        // Missing and empty fields read as "0". The line "L]1]]5]" gives "L", "1", "0" and "5",
        // and the rest stay "0".
        for (auto& s : f)
            std::strcpy(s, "0");
        int n = 0;
        const char* p = line;
        while (n < FIELDS) {
            const char* e = std::strchr(p, ']');
            size_t len = e != nullptr ? static_cast<size_t>(e - p) : std::strlen(p);
            if (len > 0) {
                // A longer field is cut to its first 19 characters; the position in the line still
                // moves past the whole field.
                size_t keep = len < FIELD_LEN - 1 ? len : FIELD_LEN - 1;
                std::memcpy(f[n], p, keep);
                f[n][keep] = '\0';
            }
            ++n;
            if (e == nullptr)
                break;
            p = e + 1;
        }
    }
    // Set when a field read is out of range: the record is then passed over.
    mutable bool bad = false;
    // A field as a real; 0 (the record marked bad) when it is beyond the
    // reader's range or not finite.
    double real(int i) const
    {
        // Text that is no number gives 0 and is accepted; only a value out of range marks the
        // record.
        double v = std::strtod(f[i], nullptr);
        if (real_in_file_range(v))
            return v;
        bad = true;
        return 0.0;
    }
    // A field as an integer (0 when it holds no digits); 0 (the record
    // marked bad) when it does not fit an int.
    int integer(int i) const
    {
        const char* end = nullptr;
        int v = 0;
        if (text_to_int(f[i], &end, &v))
            return v;
        // If the reader moved past the start there were digits, so the failure means that the
        // number is too large. Without digits the field counts as 0 and the record stays good.
        bad = bad || end != f[i];
        return 0;
    }
    // A real field rounded half up to an int.
    int rounded(int i) const
    {
        int v = 0;
        if (!real_round_to_int(real(i), &v))
            bad = true;
        return v;
    }
    // A pointage field, held in 16 bits.
    int pointage(int i) const
    {
        const int v = integer(i);
        // Items store the value in 16 bits, so a larger number is refused here; narrowing it would
        // silently change it.
        if (v < -32768 || v > 32767) {
            bad = true;
            return 0;
        }
        return v;
    }
};

// Passes over a record with a value out of range: its items are freed and
// it is counted. True when the record was bad.
bool refuse_bad(const record& r, zitem** items)
{
    // The mark stays set until the next split, so it covers all fields read so far. Callers must
    // ask before appending, because the items given here are freed.
    if (!r.bad)
        return false;
    if (items != nullptr && *items != nullptr)
        itemlist_free(items);
    file_values_refused_note();
    return true;
}

// The base name: after the last "/", ":" or "\", without ".KVD" or ".MFG".
std::string base_name(const char* path)
{
    // Moves b past each separator found, so it ends behind the last one: "dies/BOX.KVD" gives
    // "BOX". The result is limited to the room of a design name.
    const char* b = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == ':' || *p == '\\')
            b = p + 1;
    char in[DXF_DESIGN_NAME];
    std::snprintf(in, sizeof in, "%s", b);
    char out[DXF_DESIGN_NAME];
    filename_strip_kvd_ext(out, in);
    return out;
}

// Finds or adds the combination of type, value and pointage in the list of styles and returns its
// position, counted from 1. The reader stores this position as the item's type, and
// elcede_style_code turns it into a rule type later. 0 means that no entry could be allocated.
int style_number(zitem** styles, int type, int value, int pointage)
{
    char key[40];
    // Three columns of ten characters make the key. Equal numbers give equal strings, and
    // elcede_style_code relies on the type standing in the first ten.
    std::snprintf(key, sizeof key, "%10d%10d%10d", type, value, pointage);
    int pos = 0;
    zitem* last = nullptr;
    for (zitem* it = *styles; it != nullptr; it = it->link) {
        ++pos;
        last = it;
        char have[40] = "";
        int16_t got = 0;
        textblk_get_max(item_as_text(it)->text, have, 39, &got);
        have[got < 0 ? 0 : got] = '\0';
        if (std::strcmp(have, key) == 0)
            return pos;
    }
    zitem* t = nullptr;
    if (item_new(&t, TPLOTTEXT) == nullptr)
        return 0;
    textblk_new(key, 30, &item_as_text(t)->text);
    if (last == nullptr)
        *styles = t;
    else
        last->link = t;
    return pos + 1;
}

// Gives the item a bridge pattern of count bridges of one width. A count of 0 or less leaves the
// item without a pattern, and a count above 32767 is held at that value because the field has 16
// bits.
void bridges_set(zitem* it, int count, float width)
{
    if (count <= 0)
        return;
    zbridgework w{};
    // A kind other than 0 is what marks the pattern as present; write_items tests it before it
    // uses count and width.
    w.kind = 1;
    w.count = static_cast<int16_t>(count > 32767 ? 32767 : count);
    w.width = width;
    item_bridge_pattern_set(&w, it);
}

// Makes a straight line, or returns null when no item can be allocated. The caller owns the result
// until reader::append takes it.
zitem* line_new(zcoord_tag a, zcoord_tag b, int type, int pointage)
{
    zitem* it = nullptr;
    if (item_new(&it, TLINE) == nullptr)
        return nullptr;
    it->type = static_cast<int16_t>(type);
    it->pointage = static_cast<int16_t>(pointage);
    zgeomline_tag& s = item_as_line(it)->seg;
    s.start = a;
    s.end = b;
    // The negative radius is the mark of a straight line throughout; write_items decides between
    // "L" and "A" by it.
    s.radius = -1.0f;
    s.sweep = 0.0f;
    s.centre = zcoord_tag{0.0f, 0.0f};
    s.length = std::hypot(b.x - a.x, b.y - a.y);
    return it;
}

// Starts from a straight line between the ends and then replaces radius, sweep, centre and length.
// The radius is taken from the start point alone, so an end point slightly off the circle does not
// change it.
zitem* arc_new(zcoord_tag a, zcoord_tag b, zcoord_tag c, bool ccw, int type, int pointage)
{
    zitem* it = line_new(a, b, type, pointage);
    if (it == nullptr)
        return nullptr;
    zgeomline_tag& s = item_as_line(it)->seg;
    const double r = std::hypot(a.x - c.x, a.y - c.y);
    double sweep;
    // Ends closer together than the tolerance mean a full circle. The difference of the angles
    // would be about 0 and could not tell a circle from nothing. The ellipse case depends on this
    // by passing the same point twice.
    if (std::hypot(a.x - b.x, a.y - b.y) < TOL) {
        sweep = ccw ? 2 * PI : -2 * PI;
    } else {
        // The difference of two angles can have the wrong sign, and one turn corrects it. From 0
        // to -90 degrees the raw sweep is -90: a clockwise arc keeps it, a counterclockwise one
        // becomes 270.
        sweep = std::atan2(b.y - c.y, b.x - c.x) - std::atan2(a.y - c.y, a.x - c.x);
        if (ccw && sweep <= 0)
            sweep += 2 * PI;
        if (!ccw && sweep >= 0)
            sweep -= 2 * PI;
    }
    s.centre = c;
    s.radius = static_cast<float>(r);
    s.sweep = static_cast<float>(sweep);
    s.length = static_cast<float>(std::fabs(sweep) * r);
    return it;
}

// Remembers the last item of a design's list, so that adding an item does not walk the list from
// its head each time.
struct design_state {
    zitem* tail = nullptr;
};

// State of one read. It fills the caller's table of designs and list of styles; entry 0 is the
// main design and count is the next free entry. Names must stay unique, as placements find their
// design by name.
struct reader {
    zdxfdesign* designs = nullptr;
    std::unordered_set<std::string> names;
    std::unordered_map<std::string, int> suffix;   // next number tried after a name
    int count = 0;
    std::vector<design_state> tails;
    std::vector<int> stack;   // designs being read; top is current
    // Millimetres per unit of the file, set by the "U" record. It applies to records read after
    // it.
    float unit = 1.0f;
    int placement_no = 0;
    zitem** styles = nullptr;

    // Adds an item, or a whole chain of linked items, to the end of a design's list. Null is
    // ignored, so a failed allocation needs no test by the caller.
    void append(int d, zitem* it)
    {
        if (it == nullptr)
            return;
        design_state& s = tails[static_cast<size_t>(d)];
        // The first append to a design finds the end of whatever list it already has; after that
        // the remembered tail is used.
        if (s.tail == nullptr) {
            zitem* last = designs[d].items;
            while (last != nullptr && last->link != nullptr)
                last = last->link;
            s.tail = last;
        }
        if (s.tail == nullptr)
            designs[d].items = it;
        else
            s.tail->link = it;
        // An ellipse arrives as several linked pieces, so the tail must move to the last of them.
        while (it->link != nullptr)
            it = it->link;
        s.tail = it;
    }
    // Records outside any sub-design belong to the main design.
    int current() const { return stack.empty() ? 0 : stack.back(); }
    // Reads field i as x and the next one as y, both scaled to millimetres. A bad value sets the
    // record's mark, which the caller has to check.
    zcoord_tag pt(const record& r, int i) const
    {
        return zcoord_tag{static_cast<float>(r.real(i) * unit), static_cast<float>(r.real(i + 1) * unit)};
    }
};

// The shift is compared as a distance in millimetres and the matrix much more closely, as an error
// in it grows with the size of the design.
bool is_identity(const ztransform_tag& t)
{
    return std::fabs(t.tx) < TOL && std::fabs(t.ty) < TOL && std::fabs(t.a - 1) < 1e-5f && std::fabs(t.b) < 1e-5f &&
           std::fabs(t.c) < 1e-5f && std::fabs(t.d - 1) < 1e-5f;
}

// Returns the section only when it stands for a placement, else null; other items and ordinary
// sections are left alone by the callers.
const zsectitem* include_of(const zitem* it)
{
    return it->kind == TSECTION && item_as_section(it)->include != 0 ? item_as_section(it) : nullptr;
}

// Designs placed exactly once without a transform are put in place of their
// placement; designs without items are dropped with their placements. Each
// pass walks every list once; passes go on while one changes something.
void inline_designs(zdxfdesign* designs, int32_t* count)
{
    const int n = *count;
    std::unordered_map<std::string, int> index;
    for (int d = 0; d < n; ++d)
        index.emplace(designs[d].name, d);
    // Dropped and merged designs are only marked here. The entries keep their index until the
    // table is closed up at the end, so the index by name stays valid through all passes.
    std::vector<uint8_t> gone(static_cast<size_t>(n), 0);
    // Gives -1 for a name that is not in the table as well as for a design already gone. The
    // rebuild below tells the two apart by asking the index again.
    auto target = [&](const zsectitem* s) {
        auto f = index.find(s->path);
        return f == index.end() || gone[static_cast<size_t>(f->second)] ? -1 : f->second;
    };
    // Repeated because one change can allow another: when an empty design goes, the design that
    // held its placement may become empty too and is dropped in the next pass.
    for (bool changed = true; changed;) {
        changed = false;
        std::vector<int> uses(static_cast<size_t>(n), 0);
        std::vector<uint8_t> plain(static_cast<size_t>(n), 1);
        for (int o = 0; o < n; ++o) {
            if (gone[static_cast<size_t>(o)])
                continue;
            for (const zitem* it = designs[o].items; it != nullptr; it = it->link)
                if (const zsectitem* s = include_of(it)) {
                    const int t = target(s);
                    if (t <= 0)
                        continue;
                    ++uses[static_cast<size_t>(t)];
                    // A design that places itself must not be merged. Two designs that place each
                    // other first merge into one that places itself; this test then leaves it
                    // alone and the passes come to an end.
                    if (!is_identity(s->placement) || t == o)
                        plain[static_cast<size_t>(t)] = 0;
                }
        }
        std::vector<uint8_t> take(static_cast<size_t>(n), 0);
        // Starts at 1, because the main design stays even when it is empty.
        for (int d = 1; d < n; ++d) {
            if (gone[static_cast<size_t>(d)])
                continue;
            if (designs[d].items == nullptr) {
                // Marked before the rebuild, so its placements are removed in the same pass.
                gone[static_cast<size_t>(d)] = 1;
                changed = true;
            } else if (uses[static_cast<size_t>(d)] == 1 && plain[static_cast<size_t>(d)]) {
                take[static_cast<size_t>(d)] = 1;
            }
        }
        for (int o = 0; o < n; ++o) {
            if (gone[static_cast<size_t>(o)])
                continue;
            zitem* head = nullptr;
            zitem* tail = nullptr;
            auto add = [&](zitem* it) {
                if (tail == nullptr)
                    head = it;
                else
                    tail->link = it;
                tail = it;
            };
            for (zitem* it = designs[o].items; it != nullptr;) {
                // Kept before the item is freed or relinked, since both destroy the link.
                zitem* next = it->link;
                it->link = nullptr;
                const zsectitem* s = include_of(it);
                const int t = s != nullptr ? target(s) : -1;
                // The name is known but its design is gone. A placement with an unknown name does
                // not come here and is kept in the list.
                if (s != nullptr && index.count(s->path) != 0 && t < 0) {
                    item_free(&it);   // a placement of a dropped design
                    changed = true;
                } else if (t > 0 && take[static_cast<size_t>(t)] && t != o) {
                    // The placement goes and the items of the design move into its position,
                    // keeping their order. They are relinked, not copied, so the source list must
                    // be emptied below or two designs would own the same items.
                    item_free(&it);
                    for (zitem* c = designs[t].items; c != nullptr;) {
                        zitem* cn = c->link;
                        c->link = nullptr;
                        add(c);
                        c = cn;
                    }
                    designs[t].items = nullptr;
                    // Marked at once, so the outer loop skips the design when it comes to it.
                    gone[static_cast<size_t>(t)] = 1;
                    changed = true;
                } else {
                    add(it);
                }
                it = next;
            }
            designs[o].items = head;
        }
    }
    // Closes the gaps: the remaining designs move down in their order while entry 0 keeps its
    // place. With entries 0, 2 and 3 left of four, 2 becomes 1 and 3 becomes 2.
    int to = 1;
    for (int d = 1; d < n; ++d) {
        if (gone[static_cast<size_t>(d)]) {
            itemlist_free(&designs[d].items);
            designs[d].name[0] = '\0';
            continue;
        }
        if (to != d) {
            designs[to] = designs[d];
            designs[d].name[0] = '\0';
            // The moved entry now owns the list; clearing the old pointer leaves a single owner.
            designs[d].items = nullptr;
        }
        ++to;
    }
    *count = n > 0 ? to : 0;
}

// File codes for the text positions 0 to 8, used in both directions. The index divided by 3 gives
// the row and its remainder the column, which is how the offsets are worked out in reading and
// writing.
const int just_code[9] = {9, 10, 12, 33, 34, 36, 17, 18, 20};

}  // namespace

// Turns a rule type into the type number of the file; types without a counterpart become 0.
// Several types can share a number, so a design read back need not have the types it was written
// with.
int elcede_type_out(int type)
{
    switch (type) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 5;
    case 5: return 4;
    case 7: return 6;
    // All three are written as 9, which elcede_type_in reads as 12, so types 92 and 95 come back
    // as 12.
    case 12: case 92: case 95: return 9;
    case 13: return 8;
    case 14: return 23;
    case 20: return 16;
    // These share 10, and reading gives 93 for each of them.
    case 93: case 94: case 96: return 10;
    case 100: return 11;
    case 101: return 12;
    case 103: return 13;
    case 104: return 15;
    case 108: return 14;
    default: return 0;
    }
}

// The reverse table, from file type to rule type, with 0 for an unknown number. Types 4 and 5
// change places in both tables, so changing them in one only would exchange the two on every save
// and load.
int elcede_type_in(int type)
{
    switch (type) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 5;
    case 5: return 4;
    case 6: return 7;
    case 7: case 9: return 12;
    case 8: case 21: case 22: return 13;
    case 10: case 20: return 93;
    case 11: return 100;
    case 12: return 101;
    case 13: return 103;
    case 14: return 108;
    case 15: return 104;
    case 16: case 17: case 18: case 19: return 20;
    case 23: return 14;
    default: return 0;
    }
}

// Looks up the style at a position given by style_number and returns the rule type for it.
// Position 0, the sign of a failed allocation, matches no entry and gives 0, as does a position
// past the end.
int16_t elcede_style_code(const zitem* styles, int position)
{
    int pos = 0;
    for (const zitem* it = styles; it != nullptr; it = it->link) {
        if (++pos != position)
            continue;
        char key[40] = "";
        int16_t got = 0;
        textblk_get_max(item_as_text(it)->text, key, 39, &got);
        key[got < 0 ? 0 : got] = '\0';
        char first[11] = "";
        // Takes the first column of the key only; atoi skips the blanks in front of the number.
        std::memcpy(first, key, 10);
        return static_cast<int16_t>(elcede_type_in(std::atoi(first)));
    }
    return 0;
}

// Reads record by record into the table of designs. An "S" record opens a sub-design, the "I"
// records right after it place it in the enclosing design, and the next other record makes it the
// current one until "*" ends it. Afterwards single plain placements are merged. Returns 1 when
// something was read, -1 when the input cannot be opened, -2 when the result is empty and -3 when
// there are too many designs.
int elcede_read(const char* file, zdxfdesign* designs, int32_t* count, zitem** styles, bool* inch,
                const iofnptrs* fns)
{
    *count = 0;
    *styles = nullptr;
    *inch = false;
    // The file is read through the restore's stream when it gives one, else
    // opened by its name, as the other readers of the restore do.
    iostat* ch = nullptr;
    newiostat(&ch);
    char status[7] = "      ";
    if (fns != nullptr)
        setiofnptrs(ch, fns, 1, status);
    else
        setiodevicec(file != nullptr ? file : "", 1, ch, status);
    if (std::memcmp(status, "      ", 6) == 0)
        openioc(1, 0, 0, 0, ch, status);
    if (std::memcmp(status, "      ", 6) != 0) {
        deliostat(&ch);
        return -1;
    }
    reader rd;
    rd.designs = designs;
    rd.styles = styles;
    // One entry per possible design, so append can index it without growing it.
    rd.tails.resize(DXF_DESIGNS);
    std::snprintf(designs[0].name, DXF_DESIGN_NAME, "%s", base_name(file).c_str());
    rd.names.insert(designs[0].name);
    rd.count = 1;
    int result = 1;
    char line[ELCEDE_LINE_MAX + 2];
    record r;
    // One line of at most ELCEDE_LINE_MAX characters (the rest of a longer
    // one is dropped); false at the end of the input or when a read fails,
    // which is noted for the import.
    auto read_line = [&](char* buf) {
        int16_t len = 0;
        ioreadln(ch, buf, &len, ELCEDE_LINE_MAX);
        int st = iostatus_(ch);
        if (st != 0 && st != LINE_GOES_ON) {
            buf[0] = '\0';
            // The ordinary end of the input is not an error; another code is noted so that the
            // import can report it.
            if (std::memcmp(iostatcode(ch), "UIFEOF", 6) != 0)
                import_read_error_note(iostatcode(ch));
            return false;
        }
        size_t n = len < 0 ? 0 : static_cast<size_t>(len);
        // Reads on to the end of an overlong line. Without this its remainder would be taken for
        // the next record.
        while (st == LINE_GOES_ON) {
            char rest[io_line_max];
            int16_t more = 0;
            ioreadln(ch, rest, &more, io_line_max);
            st = iostatus_(ch);
        }
        buf[n] = '\0';
        while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r'))
            buf[--n] = '\0';
        return true;
    };
    int pending = -1;   // a sub-design whose placements are being read
    while (result == 1 && read_line(line)) {
        // Leaves the loop with what has been read so far; the clean-up and the merging below still
        // run.
        if (zstate->interrupt != 0)
            break;
        r.split(line);
        const char letter = line[0];
        // The first record that is not a placement belongs inside the new sub-design. It is pushed
        // before the current design is looked up, so this very record already goes there. A
        // following "S" or "*" does the same, which lets designs nest or be empty.
        if (pending >= 0 && letter != 'I') {
            if (rd.stack.size() >= static_cast<size_t>(ELCEDE_STACK)) {
                msgcode_set("UILSPA");
                break;
            }
            rd.stack.push_back(pending);
            pending = -1;
        }
        // During "I" records the new design is still pending and not on the stack, so this is the
        // design around it, where the placement has to go.
        const int cur = rd.current();
        switch (letter) {
        case 'D':
        case 'F':
            break;
        case 'U':
            // Anything but "I" counts as millimetres.
            rd.unit = std::strcmp(r.f[1], "I") == 0 ? 25.4f : 1.0f;
            break;
        case 'L':
        case 'A': {
            // The style fields are read and checked before style_number is called, so a refused
            // record does not leave an entry in the list of styles.
            const int type = r.integer(6), value = r.integer(11), points = r.rounded(7);
            if (refuse_bad(r, nullptr))
                break;
            const int style = style_number(styles, type, value, points);
            zitem* it;
            if (letter == 'L') {
                it = line_new(rd.pt(r, 2), rd.pt(r, 4), style, r.pointage(7));
            } else {
                // Fields 12 and 13 are the centre, and the sign of the radius in field 14 gives
                // the direction: positive is counterclockwise.
                it = arc_new(rd.pt(r, 2), rd.pt(r, 4), rd.pt(r, 12), r.real(14) > 0, style, r.pointage(7));
            }
            if (it != nullptr)
                bridges_set(it, r.integer(8), static_cast<float>(r.real(9) * rd.unit));
            // Coordinates and bridges were read after the first check, so the mark is tested
            // again, this time with the finished item to be freed.
            if (refuse_bad(r, &it))
                break;
            rd.append(cur, it);
            break;
        }
        case 'E': {
            // A complete ellipse: centre, the two diameters, and the rotation in degrees in field
            // 6. All fields are read before the one check, so nothing has to be freed when the
            // record is refused.
            const zcoord_tag c = rd.pt(r, 2);
            const float a1 = static_cast<float>(r.real(4) * rd.unit);
            const float a2 = static_cast<float>(r.real(5) * rd.unit);
            const int type = r.integer(7), value = r.integer(12), points = r.rounded(8);
            const int pointage = r.pointage(8), bridges = r.integer(9);
            const float bridge_width = static_cast<float>(r.real(10) * rd.unit);
            const double th = r.real(6) * PI / 180.0;
            if (refuse_bad(r, nullptr))
                break;
            const int style = style_number(styles, type, value, points);
            if (a1 <= TOL)
                break;
            const float rad = a1 / 2;
            // The same point as start and end makes arc_new return a full circle over the first
            // diameter, which is then squeezed into the ellipse.
            zcoord_tag low{c.x, c.y - rad};
            zitem* it = arc_new(low, low, c, true, style, pointage);
            if (it == nullptr)
                break;
            bridges_set(it, bridges, bridge_width);
            // Diameters of 40 and 20 give a circle of radius 20 and a factor of 0.5 across it.
            const float k = a2 / a1;
            // Scale y by k, rotate by th, about the centre.
            ztransform_tag t;
            t.a = static_cast<float>(std::cos(th));
            t.b = static_cast<float>(-std::sin(th) * k);
            t.c = static_cast<float>(std::sin(th));
            t.d = static_cast<float>(std::cos(th) * k);
            // Chosen so that the centre maps to itself; otherwise the rotation and scaling would
            // act about the origin and move the ellipse.
            t.tx = c.x - (t.a * c.x + t.b * c.y);
            t.ty = c.y - (t.c * c.x + t.d * c.y);
            zitem* head = it;
            arc_transform_pieces(&t, 1.0f, k, 0.0508f, it->kind == TLINE && item_as_line(it)->bridges != nullptr,
                                 &head);
            // The transformed circle can be a chain of pieces by now, so the head is appended and
            // not the item first made.
            rd.append(cur, head);
            break;
        }
        case 'T': {
            char text[ELCEDE_LINE_MAX + 2] = "";
            // The characters stand on the line after the record. They are read before anything can
            // leave this case, so that the text is not taken for a record of its own.
            if (!read_line(text))
                text[0] = '\0';
            char* end = std::strchr(text, ']');
            if (end != nullptr)
                *end = '\0';
            zitem* it = nullptr;
            if (item_new(&it, TPLOTTEXT) == nullptr)
                break;
            zplottext* t = item_as_text(it);
            const float size = static_cast<float>(r.real(2) * rd.unit);
            t->size = size;
            // The fields hold height and character width; their quotient is the expansion. A
            // height of 0 would divide by zero, so it gets 1.
            t->expansion = r.real(2) != 0.0 ? static_cast<float>(r.real(3) / r.real(2)) : 1.0f;
            t->angle = static_cast<float>(r.real(10) * PI / 180.0);
            t->font = 20;
            t->just = 6;
            // Searches for the position belonging to the file's code. An unknown code leaves the 6
            // set above.
            for (int j = 0; j < 9; ++j)
                if (just_code[j] == r.integer(6))
                    t->just = static_cast<int16_t>(j);
            t->slant = 0.0f;
            t->font_ref = 0.0f;
            textblk_new(text, static_cast<int>(std::strlen(text)), &t->text);
            // Has to come after text, size and expansion are set and before the offsets below,
            // which use the measured width and height.
            plottext_measure(current_doc_get(), t);
            const double al = t->angle;
            // The point in the file is not the text's own position. It is moved back by 0.35 of
            // the size along and across the text direction, then by the column and row of the
            // position. With size 10, angle 0 and position 6, the point (13.5, 13.5) becomes (10,
            // 10). write_items applies the exact opposite, so the two must be changed together.
            const double rr = 0.35 * size;
            const double u = (t->just % 3) * 0.5 * t->width;
            const double v = (2 - t->just / 3) * 0.5 * t->height;
            double x = r.real(8) * rd.unit, y = r.real(9) * rd.unit;
            x = x - rr * std::cos(al) + rr * std::sin(al);
            y = y - rr * std::sin(al) - rr * std::cos(al);
            x += u * std::cos(al) - v * std::sin(al);
            y += u * std::sin(al) + v * std::cos(al);
            t->pos = zcoord_tag{static_cast<float>(x), static_cast<float>(y)};
            // Fields that are each in range can still give a value too large for a float after
            // scaling and division, so the results are tested as well.
            if (!reals_finite({t->pos.x, t->pos.y, t->expansion, t->angle}))
                r.bad = true;
            if (refuse_bad(r, &it))
                break;
            rd.append(cur, it);
            break;
        }
        case 'S': {
            // The table is full. The code set here ends the loop, and the designs read so far stay
            // in the table.
            if (rd.count >= DXF_DESIGNS) {
                result = -3;
                break;
            }
            const int d = rd.count++;
            const std::string base = base_name(r.f[4]);
            std::string name = base;
            if (rd.names.count(name) != 0) {
                // A repeated name gets a number that rises for each base name: a second and third
                // "BOX" become "BOX1" and "BOX2". Numbers already used as names are passed over.
                // Keeping the last number avoids counting from 1 again.
                int& k = rd.suffix[base];
                do
                    name = base + std::to_string(++k);
                while (rd.names.count(name) != 0);
            }
            rd.names.insert(name);
            std::snprintf(designs[d].name, DXF_DESIGN_NAME, "%s", name.c_str());
            // Not yet the current design: its placements come first and belong to the design
            // around it.
            pending = d;
            break;
        }
        case 'I': {
            // A placement is only understood directly after its "S" record; elsewhere there is no
            // design it could refer to.
            if (pending < 0)
                break;
            zitem* it = item_new_section();
            if (it == nullptr)
                break;
            zsectitem* s = item_as_section(it);
            char name[16];
            std::snprintf(name, sizeof name, "N%d", ++rd.placement_no);
            // The name field is padded with blanks and has no ending zero, so it is filled first
            // and the characters are copied over it.
            std::memset(s->name, ' ', sizeof s->name);
            std::memcpy(s->name, name, std::strlen(name) < sizeof s->name ? std::strlen(name) : sizeof s->name);
            s->include = 1;
            s->sclass = 0;
            // The path carries the name in the table, including a number added to make it unique;
            // inline_designs finds the design by it.
            std::snprintf(s->path, sizeof s->path, "%s", designs[pending].name);
            const double th = r.real(4) * PI / 180.0;
            const double s5 = r.real(5), s6 = r.real(6);
            ztransform_tag& t = s->placement;
            t.tx = static_cast<float>(r.real(2) * rd.unit);
            t.ty = static_cast<float>(r.real(3) * rd.unit);
            t.a = static_cast<float>(s5 * std::cos(th));
            t.d = static_cast<float>(s6 * std::cos(th));
            // Scales of the same sign give an ordinary rotation: 90 degrees with scales 1 and 1
            // sets b to -1 and c to 1. Different signs mean a mirrored placement, and both terms
            // change sign: -1 and 1 give b = -1 and c = -1, a determinant of -1.
            if (s5 * s6 > 0) {
                t.b = static_cast<float>(-s5 * std::sin(th));
                t.c = static_cast<float>(s6 * std::sin(th));
            } else {
                t.b = static_cast<float>(s5 * std::sin(th));
                t.c = static_cast<float>(-s6 * std::sin(th));
            }
            if (refuse_bad(r, &it))
                break;
            rd.append(cur, it);
            break;
        }
        case '*':
            // An end without an open design is ignored. Files from elcede_write end with one such
            // extra record.
            if (!rd.stack.empty())
                rd.stack.pop_back();
            break;
        default: {
            // A record of another kind is passed over and counted by its letter.
            char kind[16];
            std::snprintf(kind, sizeof kind, "record %c", letter != '\0' ? letter : ' ');
            // An empty line has no letter and is not counted.
            if (letter != '\0')
                import_skip_count(kind);
            break;
        }
        }
    }
    char close_status[7] = "      ";
    closeio(ch, close_status);
    deliostat(&ch);
    if (!msgcode_ok() && result == 1)
        result = 1;   // the caller sees the code
    *count = rd.count;
    // Works on the final table, also after an early stop, and sets the count to the designs that
    // remain.
    inline_designs(designs, count);
    *inch = std::fabs(rd.unit - 1.0f) > 1e-6f;
    if (result == 1 && (*count == 0 || (designs[0].items == nullptr && *count == 1)))
        result = -2;
    return result;
}

// ---- Writing

namespace {

void base_of(const char* path, char* out)
{
    std::snprintf(out, DXF_DESIGN_NAME, "%s", base_name(path).c_str());
}

// The lines, arcs and texts of a tree, nested placements followed with their
// transforms (or passed over).
void collect(zitemtree* n, const ztransform_tag* t, bool follow, zitem** out)
{
    if (n == nullptr)
        return;
    if (n->kind == TREE_LEAF) {
        zitem* it = n->item;
        // Curves are copied too, as the callers turn them into arcs before writing.
        if (it == nullptr || (it->kind != TLINE && it->kind != TPLOTTEXT && it->kind != TBEZIER))
            return;
        // The list gets copies, so transforming and converting them leaves the document unchanged.
        // The caller frees the list.
        zitem* c = item_copy(it);
        if (c == nullptr)
            return;
        if (t != nullptr)
            xform_apply_item(t, c);
        itemlist_append(out, c);
        return;
    }
    if (n->header != nullptr && n->header->placement != nullptr) {
        // With follow off a placement contributes nothing; a placement without a document is
        // passed over in either case.
        if (!follow || n->header->placement->doc == nullptr)
            return;
        ztransform_tag inner = n->header->placement->xform;
        // The placement is combined with the transform gathered so far, so items nested several
        // levels deep end in the coordinates of the outermost design.
        if (t != nullptr)
            xform_compose(inner, *t, &inner);
        collect(n->header->placement->doc->root, &inner, true, out);
        return;
    }
    // Left before right keeps the items in the order of the tree.
    collect(n->left, t, follow, out);
    collect(n->right, t, follow, out);
}

// Writes the items of one design as "L", "A" and "T" records, numbered together from 1. It clears
// the message code, so a caller that needs the code of an earlier step must look at it first, as
// elcede_write does after its scan.
void write_items(std::FILE* f, zdoc_tag* doc, zitem** list)
{
    // Only lines, arcs and texts are written below, so curves have to be converted first. The head
    // of the list may change, which is why its address is passed.
    itemlist_beziers_to_arcs(doc, list);
    msgcode_clear();
    int k = 0;
    for (zitem* it = *list; it != nullptr; it = it->link) {
        if (it->kind == TLINE) {
            const zlineitem* l = item_as_line(it);
            const zgeomline_tag& s = l->seg;
            zbridgework w{};
            bridge_pattern_of_item(it, &w);
            const int bc = w.kind != 0 ? w.count : 0;
            const float bw = w.kind != 0 ? w.width : 0.0f;
            if (s.radius < 0) {
                // Fields 2 to 5 are the end points, 6 the type, 7 the pointage, 8 and 9 the number
                // and width of bridges. The reader takes them from the same places.
                std::fprintf(f, "L]%d]%5.4f]%5.4f]%5.4f]%5.4f]%d]%d]%d]%5.4f]\n", ++k, s.start.x, s.start.y, s.end.x,
                             s.end.y, elcede_type_out(it->type), it->pointage, bc, static_cast<double>(bw));
            } else {
                // Two empty fields put the centre into fields 12 and 13. The sweep itself is not
                // written: the sign of the radius gives the direction, and equal end points stand
                // for a full circle.
                std::fprintf(f, "A]%d]%5.4f]%5.4f]%5.4f]%5.4f]%d]%d]%d]%5.4f]]]%5.4f]%5.4f]%5.4f]\n", ++k, s.start.x,
                             s.start.y, s.end.x, s.end.y, elcede_type_out(it->type), it->pointage, bc,
                             static_cast<double>(bw), s.centre.x, s.centre.y,
                             static_cast<double>(s.sweep < 0 ? -s.radius : s.radius));
            }
        } else if (it->kind == TPLOTTEXT) {
            zplottext* t = item_as_text(it);
            char text[82] = "";
            int16_t got = 0;
            textblk_get_max(t->text, text, 80, &got);
            text[got < 0 ? 0 : got] = '\0';
            // A position out of range would index past the table of codes, so it is written as 6.
            const int just = t->just >= 0 && t->just <= 8 ? t->just : 6;
            const double al = t->angle;
            // The opposite of the offsets in the "T" case of the reader: the text's own position
            // is moved to the point the file expects, so that reading gives the same place again.
            const double r = 0.35 * t->size;
            const double u = (just % 3) * 0.5 * t->width;
            const double v = (2 - just / 3) * 0.5 * t->height;
            const double x = t->pos.x - u * std::cos(al) + v * std::sin(al) + r * std::cos(al) - r * std::sin(al);
            const double y = t->pos.y - u * std::sin(al) - v * std::cos(al) + r * std::cos(al) + r * std::sin(al);
            std::fprintf(f, "T]%d]%5.4f]%5.4f]1]%d]%d]%d]%5.4f]%5.4f]%5.3f]\n", ++k, static_cast<double>(t->size),
                         static_cast<double>(t->size * t->expansion), static_cast<int>(std::strlen(text)),
                         just_code[just], 16, x, y, al * 180.0 / PI);
            // The characters go on a line of their own, closed by the "]" at which the reader cuts
            // them.
            std::fprintf(f, "%s]\n", text);
        }
    }
}

zsize_tag list_box(zitem* list)
{
    // Starts turned inside out, so that the first real extent replaces all four sides. If no item
    // has an extent the box is still inverted at the end and is returned as zeros.
    zsize_tag box{1e20f, -1e20f, 1e20f, -1e20f};
    for (zitem* it = list; it != nullptr; it = it->link) {
        zsize_tag b;
        item_extent(it, &b);
        // An item without an extent has a very large minimum and would spoil the union.
        if (b.xmin < extent_empty_limit)
            extent_union(&b, &box);
    }
    if (box.xmin > box.xmax)
        box = zsize_tag{0, 0, 0, 0};
    return box;
}

// The lines, arcs and texts of the main design: those of the tree that its
// processed scan gives in mode 9, as the other exports see the design. There
// a line of a special rule type becomes a section of the line and the pieces
// of its expansion, and a line of type 99 outside print items a cut (type 1);
// the placements are passed over (their designs are written as "S" records).
void main_items(zdoc_tag* doc, zitem** out)
{
    if (doc->root == nullptr)
        return;
    zitemref ref;
    itemref_init(doc, doc->root, &ref);
    zseldata accept;
    filter_init(&accept);
    zscandata* scan = nullptr;
    // Gives the whole design without an outside transform; the matrix is the identity.
    proc_scan_setup(&ref, &accept, nullptr, 1, ztransform_tag{0, 0, 1, 0, 0, 1}, nullptr, 0, &scan);
    zitemtree* tree = nullptr;
    if (scan != nullptr)
        scan_collect_tree(9, &scan, &tree, doc);
    // Placements are not followed here, since each placed design is written in a record group of
    // its own.
    collect(tree, nullptr, false, out);
    // Can be freed at once, because collect made copies.
    itemtree_free(&tree);
}

// Gathers the nodes that place another design, without going into those designs. Deeper placements
// are resolved by collect when the placed design is written.
void placing_nodes(zitemtree* n, std::vector<zitemtree*>* out)
{
    if (n == nullptr || n->kind == TREE_LEAF)
        return;
    if (n->header != nullptr && n->header->placement != nullptr) {
        out->push_back(n);
        return;
    }
    placing_nodes(n->left, out);
    placing_nodes(n->right, out);
}

}  // namespace

// Writes the heading records, then one "S" group for each placed design with its "I" records and
// items, and last the main design under the name D1. Coordinates go out in millimetres. Returns 1,
// or -1 when an argument is null, the file cannot be opened, the scan fails or the final flush
// fails.
int elcede_write(zdoc_tag* doc, const char* file, const char* title)
{
    if (doc == nullptr || file == nullptr)
        return -1;
    std::FILE* f = std::fopen(file, "wb");
    if (f == nullptr)
        return -1;
    zdatetime dt{};
    out_date_time(&dt);
    // "MM/DD/YYYY-hh:mm:ss" to YYMMDD.
    char date[8];
    // Characters 8 and 9 are the last two digits of the year, 0 and 1 the month, 3 and 4 the day.
    std::snprintf(date, sizeof date, "%c%c%c%c%c%c", dt.text[8], dt.text[9], dt.text[0], dt.text[1], dt.text[3],
                  dt.text[4]);
    char base[DXF_DESIGN_NAME];
    base_of(title != nullptr ? title : file, base);
    std::fprintf(f, "D]%s]%s]\n", date, base);
    std::fprintf(f, "U]M]\n");
    zsize_tag ext = doc->root != nullptr ? doc->root->extent : zsize_tag{0, 0, 0, 0};
    // An empty design has a very large minimum, which is replaced by zeros before it reaches the
    // file.
    if (ext.xmin >= extent_empty_limit)
        ext = zsize_tag{0, 0, 0, 0};
    std::fprintf(f, "F]%5.4f]%5.4f]%5.4f]%5.4f]\n", ext.xmin, ext.ymin, ext.xmax, ext.ymax);
    std::vector<zitemtree*> places;
    placing_nodes(doc->root, &places);
    int number = 0;
    for (zdoc_tag* d = doc->next; d != nullptr; d = d->next) {
        // The placements of this one design, so that its items are written once however often it
        // is placed. Designs that are not placed are left out.
        std::vector<zitemtree*> mine;
        for (zitemtree* p : places)
            if (p->header->placement->doc == d)
                mine.push_back(p);
        if (mine.empty())
            continue;
        zitem* items = nullptr;
        // Placements inside the placed design are followed, so its group holds all items directly
        // and needs no nested groups.
        collect(d->root, nullptr, true, &items);
        // Converted before the box and the count are taken, because the "S" record states the
        // number of items and one curve can become several arcs.
        itemlist_beziers_to_arcs(d, &items);
        msgcode_clear();
        const zsize_tag b = list_box(items);
        char name[DXF_DESIGN_NAME];
        base_of(d->name, name);
        std::fprintf(f, "S]%d]]1]%s]%d]%d]%5.4f]%5.4f]%5.4f]%5.4f]1]\n", ++number, name, itemlist_count(items),
                     static_cast<int>(mine.size()), b.xmin, b.ymin, b.xmax, b.ymax);
        int i = 0;
        for (zitemtree* p : mine) {
            const ztransform_tag& t = p->header->placement->xform;
            // Recovers the rotation from the matrix the reader would build: b = -1 and d = 0 give
            // 90 degrees. The loops bring it into the range above -180 up to 180, so -180 is
            // written as 180.
            double ang = -std::atan2(t.b, t.d) * 180.0 / PI;
            while (ang <= -180.0)
                ang += 360.0;
            while (ang > 180.0)
                ang -= 360.0;
            // A negative determinant means a mirrored placement, shown by a negative first scale.
            // Its root is the common scale: with a and d both 2 and no rotation the determinant is
            // 4 and the scale 2.
            const double det = static_cast<double>(t.a) * t.d - static_cast<double>(t.c) * t.b;
            const double sc = std::sqrt(std::fabs(det));
            std::fprintf(f, "I]%d]%5.4f]%5.4f]%5.3f]%5.4f]%5.4f]\n", ++i, t.tx, t.ty, ang, det < 0 ? -sc : sc, sc);
        }
        write_items(f, d, &items);
        itemlist_free(&items);
        std::fprintf(f, "*]\n");
    }
    zitem* items = nullptr;
    main_items(doc, &items);
    // Tested before msgcode_clear below, which would wipe out the sign of the failure.
    if (!msgcode_ok()) {
        // The scan failed: no half-written file is handed back as written.
        itemlist_free(&items);
        std::fclose(f);
        return -1;
    }
    itemlist_beziers_to_arcs(doc, &items);
    msgcode_clear();
    const zsize_tag b = list_box(items);
    std::fprintf(f, "S]%d]]1]D1]%d]1]%5.4f]%5.4f]%5.4f]%5.4f]1]\n", ++number, itemlist_count(items), b.xmin, b.ymin,
                 b.xmax, b.ymax);
    // One placement at the origin without rotation and with scales of 1. When the file is read
    // back, inline_designs finds D1 placed once and plain, and moves its items into the main
    // design.
    std::fprintf(f, "I]1]]]]1]1]\n");
    write_items(f, doc, &items);
    itemlist_free(&items);
    // The first ends the group of D1, the second the file.
    std::fprintf(f, "*]\n*]\n");
    const bool ok = std::fflush(f) == 0;
    std::fclose(f);
    return ok ? 1 : -1;
}
