// DDES die files read as documents.

#include "kernel/readers/ddes_read.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kernel/core/bridge_pattern.h"
#include "kernel/core/file_numbers.h"
#include "kernel/core/import_skips.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/core/zstate.h"
#include "kernel/files/doc_skeleton.h"
#include "kernel/geom/xform.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/line_queries.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/readers/cff2_scan.h"
#include "kernel/model/image_record.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/ruletypes/picture_file.h"
#include "kernel/ruletypes/text_measure.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Pointage is thickness in millimetres times this, rounded by segment(): a rule 0.71 mm thick
// gives 0.71 * 2.812 = 1.997, so 2 points.
constexpr float PER_POINT = 2.8121484814398197f;   // points per millimetre of thickness
constexpr float PI_F = 3.14159265f;
constexpr int IMPORT_KIND_DDES2 = 5;
constexpr int IMPORT_KIND_TOSKEL = 6;
// Items in a copy section are numbered 100, 200 and so on, so a full section ends at 200 * 100 =
// 20000, which fits the int16 line field. Raising this past 327 would overflow that field.
constexpr int ITEMS_PER_COPY_SECTION = 200;

// Halves go towards plus infinity, not away from zero: 2.5 gives 3 and -2.5 gives -2.
int round_half_up(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

// A record holding a number that is not finite or does not fit its field is
// passed over, as a line that does not read is, and counted.
zitem* refused(zitem* it)
{
    // Takes ownership of the item, which may be null when the record failed before one was made.
    // Callers return the null result directly.
    if (it != nullptr)
        itemlist_free(&it);
    // ddes_read_items compares this count before and after each record, so a record counted here
    // is not counted again as unreadable.
    file_values_refused_note();
    return nullptr;
}

// The word must be followed by the end of the line, a blank or a tab, so "END" matches "END 1" but
// not "ENDING".
bool first_word_is(const char* line, const char* word)
{
    size_t n = std::strlen(word);
    return std::strncmp(line, word, n) == 0 && (line[n] == '\0' || line[n] == ' ' || line[n] == '\t');
}

// Counts a line of a design block that gave no item: by its record word when
// it names a record that did not read, else as an unknown record.
void skipped_record_note(const char* line)
{
    // Pairs of record word and the text it is counted under. A record type added to the switch in
    // ddes_read_items needs a row here, or its failures are counted as unknown records.
    static constexpr const char* kinds[][2] = {{"LINE", "unreadable LINE record"},
                                               {"ARC", "unreadable ARC record"},
                                               {"TEXT", "unreadable TEXT record"},
                                               {"IMAGE", "unreadable IMAGE record"}};
    for (const auto& k : kinds)
        if (first_word_is(line, k[0])) {
            import_skip_count(k[1]);
            return;
        }
    import_skip_count("unknown record");
}

// Texts held in the rows (no pointers), so the table is not patched at load.
struct data_name {
    // The longest name, SALESPERSON, has 11 characters and fills this field with its terminator. A
    // longer name needs a wider field.
    char name[12];
    // Room for six characters and the terminator.
    char var[7];
    int kind;     // 1 text, 0 number
    // Most characters kept of a text value; numbers do not use it and hold 0.
    int length;
};

// The first column is the name in the file and the second the document variable that receives it.
// Names are compared exactly, case included.
const data_name kDataNames[] = {
    {"UNITS", "UNI$", 1, 1},        {"DATESAVED", "DAT$", 1, 9},     {"DESIGNER", "DSN$", 1, 25},
    {"DESC", "VDES$", 1, 63},       {"FILENAME", "FILN$", 1, 14},    {"L", "L", 0, 0},
    {"W", "W", 0, 0},               {"D", "D", 0, 0},                {"GRAIN", "GRAIN", 0, 0},
    {"PO", "PO$", 1, 20},           {"DATEREQ", "DTRQ$", 1, 9},      {"SALESPERSON", "SLS$", 1, 25},
    {"BRDDES", "BDD$", 1, 20},      {"BRDCAL", "CAL", 0, 0},         {"BRDOG", "OG", 0, 0},
    {"BRDTYP", "BRDTYP", 0, 0},     {"BRDWGH", "WGHARA", 0, 0},      {"BRDCST", "CSTARA", 0, 0},
    {"CUSNAME", "CUS$", 1, 30},     {"CUSADD1", "CUSS1$", 1, 30},    {"CUSADD2", "CUSS2$", 1, 30},
    {"CUSCITY", "CUSS3$", 1, 15},   {"CUSSTAT", "CUSST$", 1, 15},    {"CUSCNTY", "CUSCN$", 1, 15},
    {"CUSZIPC", "CUSZP$", 1, 14},   {"CUSPHONE", "CUSNE$", 1, 15},   {"CUSCONTACT", "CUSTT$", 1, 30},
    {"SYSTYPE", "ZSYS$", 1, 1},     {"HRBLNKX", "HRBLNX", 0, 0},     {"HRBLNKY", "HRBLNY", 0, 0},
    {"HRSTY", "HRSTD$", 1, 20},     {"HRJNT", "HRJTD$", 1, 10},      {"HRDES", "HRDES$", 1, 9},
    {"HRBRD", "HRBDD$", 1, 10},     {"HRBRD1", "HRM1D$", 1, 10},     {"HRBRD2", "HRM2D$", 1, 10},
    {"HRBRD3", "HRM3D$", 1, 10},    {"HRBRD4", "HRM4D$", 1, 10},     {"HRBRD5", "HRM5D$", 1, 10},
    {"HRBRD6", "HRM6D$", 1, 10},
};

// Does nothing once an error is set, so a value stored under several variables stops at the first
// one that fails.
void set_text_var(zdoc_tag* doc, const char* var, const std::string& text)
{
    if (msgcode_ok())
        var_set_string(doc, var, text.c_str());
}

// A "\DATA name = value" line of order data into the document's variables.
void data_record(zdoc_tag* doc, const char* line)
{
    // Holds the 32 characters the scan below may store, plus the terminator; the two sizes must
    // change together.
    char name[33] = "";
    if (std::sscanf(line, "\\DATA %32[^ =]", name) != 1)
        return;
    const data_name* entry = nullptr;
    for (const data_name& d : kDataNames)
        if (std::strcmp(d.name, name) == 0)
            entry = &d;
    if (entry == nullptr) {
        import_skip_count("order data of an unknown name");
        return;
    }
    if (doc == nullptr)
        return;
    // The value starts after the six characters of "\DATA " and the name; the loop below then
    // passes over blanks and equals signs in whatever mix they come.
    const char* value = line + 6 + std::strlen(name);
    while (*value == ' ' || *value == '=')
        ++value;
    // The flag is raised only while the variables are set and put back at the end, so there must
    // be no return between here and the last line of the function.
    const uint8_t in_use = doc->in_use;
    doc->in_use = 1;
    if (entry->kind == 1) {
        // The text is cut to the field's length first and its trailing blanks dropped after, so a
        // cut that falls just behind a blank leaves no blank at the end.
        std::string text(value, std::min(std::strlen(value), static_cast<size_t>(entry->length)));
        // Encoded lines come back padded with blanks to their last group.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        set_text_var(doc, entry->var, text);
        // Some entries feed more than one variable: the customer name goes to CUS$ and CUSN$, and
        // the board text to BDD$, BRD$ and GRD$.
        if (std::strcmp(entry->name, "CUSNAME") == 0)
            set_text_var(doc, "CUSN$", text);
        if (std::strcmp(entry->name, "BRDDES") == 0) {
            set_text_var(doc, "BRD$", text);
            set_text_var(doc, "GRD$", text);
        }
    } else {
        float v = 0.0f;
        // An infinite or NaN value is counted as refused and leaves the variable alone. Text that
        // is no number at all is passed over without being counted.
        if (std::sscanf(value, "%f", &v) == 1 && !std::isfinite(v)) {
            file_values_refused_note();
        } else if (std::sscanf(value, "%f", &v) == 1) {
            var_set_real(doc, entry->var, v);
            // IL follows the calliper as half of it: a BRDCAL of 3 sets CAL to 3 and IL to 1.5.
            if (std::strcmp(entry->name, "BRDCAL") == 0 && msgcode_ok())
                var_set_real(doc, "IL", v / 2.0f);
        }
    }
    doc->in_use = in_use;
}

// The bridge count of a LINE or ARC record, rounded half up; false when it
// does not fit an int.
bool bridge_count_read(float count, int* n) { return real_round_to_int(count, n); }

// Width is in file units and is scaled here. A count of zero or less leaves the item without
// bridges, and a count above bridge_max is lowered to it rather than refused.
void bridges_even(zitem* it, int n, float width, float unit)
{
    if (n <= 0)
        return;
    zbridgework w{};
    w.kind = 1;
    w.count = static_cast<int16_t>(n > bridge_max ? bridge_max : n);
    w.width = width * unit;
    item_bridge_pattern_set(&w, it);
}

// The item of a LINE or ARC record with its mapped type and pointage; null
// when the code, the type it maps to or the pointage does not fit its field.
zitem* segment(const zcodemap* tune, float unit, float code, float thick)
{
    // All three conversions are checked before the item is made, so a failure has nothing to free.
    // The code is mapped through the tune table while still an int, and only the result must fit
    // the int16 type.
    int in_code = 0;
    int16_t type = 0, pointage = 0;
    if (!real_round_to_int(code, &in_code) || !real_to_short(ddes_code_map(tune, in_code), &type) ||
        !real_round_to_short(static_cast<double>(thick * unit * PER_POINT), &pointage))
        return nullptr;
    zitem* it = nullptr;
    item_new(&it, TLINE);
    it->type = type;
    it->pointage = pointage;
    return it;
}

// A record fails in two ways: too few numbers returns plain null, which the caller counts as
// unreadable, while a value out of range goes through refused(), which frees the item and counts
// it itself.
zitem* line_record(const char* line, const zcodemap* tune, float f)
{
    // The code and the bridge count are read as floats, so a file that writes them as "2.0" still
    // reads; they are rounded to ints later.
    float x1, y1, x2, y2, code, thick, count, width;
    if (std::sscanf(line, "LINE %f %f %f %f %f %f %f %f", &x1, &y1, &x2, &y2, &code, &thick, &count, &width) != 8)
        return nullptr;
    int bridges = 0;
    zitem* it = segment(tune, f, code, thick);
    if (it == nullptr || !bridge_count_read(count, &bridges))
        return refused(it);
    zgeomline_tag& g = item_as_line(it)->seg;
    g.start = zcoord_tag{x1 * f, y1 * f};
    g.end = zcoord_tag{x2 * f, y2 * f};
    // A negative radius marks a straight segment; arcs store theirs as a positive size.
    g.radius = -1.0f;
    g.length = std::hypot(g.end.x - g.start.x, g.end.y - g.start.y);
    // Tested after scaling, because a number that is finite in the file can overflow once
    // multiplied by the unit factor. The length is tested too, as it can overflow from finite
    // ends.
    if (!reals_finite({g.start.x, g.start.y, g.end.x, g.end.y, g.length, width * f}))
        return refused(it);
    bridges_even(it, bridges, width, f);
    return it;
}

// The sign of the angle field gives only the direction of turning. The size of the sweep is worked
// out again from the start, end and centre points.
zitem* arc_record(const char* line, const zcodemap* tune, float f)
{
    float x1, y1, x2, y2, cx, cy, rad, code, thick, count, width;
    if (std::sscanf(line, "ARC %f %f %f %f %f %f %f %f %f %f %f", &x1, &y1, &x2, &y2, &cx, &cy, &rad, &code,
                    &thick, &count, &width) != 11)
        return nullptr;
    int bridges = 0;
    zitem* it = segment(tune, f, code, thick);
    if (it == nullptr || !bridge_count_read(count, &bridges))
        return refused(it);
    zgeomline_tag& g = item_as_line(it)->seg;
    g.start = zcoord_tag{x1 * f, y1 * f};
    g.end = zcoord_tag{x2 * f, y2 * f};
    g.centre = zcoord_tag{cx * f, cy * f};
    // The sign is dropped here; it is read again from rad below to choose the direction.
    g.radius = std::fabs(rad) * f;
    float a0 = std::atan2(g.start.y - g.centre.y, g.start.x - g.centre.x);
    float a1 = std::atan2(g.end.y - g.centre.y, g.end.x - g.centre.x);
    float sweep = a1 - a0;
    // Must come before the loops below, which add or take whole turns until the sweep has the
    // right sign and so rely on a finite start value.
    if (!reals_finite({g.start.x, g.start.y, g.end.x, g.end.y, g.centre.x, g.centre.y, g.radius, sweep, width * f}))
        return refused(it);
    // Brings the sweep to the sign of the record. From 90 to 0 degrees the difference is -90: a
    // positive record adds a turn and gives 270, a negative one keeps -90. Equal ends give a full
    // turn, since the 1e-6 margin treats a difference of zero as not yet turned.
    if (rad >= 0.0f) {
        while (sweep <= 1e-6f)
            sweep += 2 * PI_F;
    } else {
        while (sweep >= -1e-6f)
            sweep -= 2 * PI_F;
    }
    g.sweep = sweep;
    g.length = std::fabs(sweep) * g.radius;
    // A finite sweep and radius can still have a product too large for a float.
    if (!std::isfinite(g.length))
        return refused(it);
    bridges_even(it, bridges, width, f);
    return it;
}

// A text takes two lines of the file, the record and then the string itself. The string is read
// before the values are tested, so that a refused text does not leave its string to be taken for
// the next record.
zitem* text_record(zdoc_tag* doc, zddesreader* r, const char* line)
{
    float x, y, width, height, angle, ignored;
    if (std::sscanf(line, "TEXT %f %f %f %f %f %f", &x, &y, &width, &height, &angle, &ignored) != 6)
        return nullptr;
    std::vector<char> body(DDES_LINE_MAX);
    if (!ddes_read_line(r, body.data(), DDES_LINE_MAX))
        return nullptr;
    const float f = r->unit_factor;
    if (!reals_finite({x * f, y * f, width * f, height * f, angle}))
        return refused(nullptr);
    zitem* it = nullptr;
    item_new(&it, TPLOTTEXT);
    zplottext* t = item_as_text(it);
    int16_t font = 0;
    // Without a document there is no font to look up: the text gets font 0 and is measured with
    // null font data.
    zfontdata* data = doc != nullptr ? font_current_data(doc, &font) : nullptr;
    t->font = doc != nullptr ? font : 0;
    t->just = 6;
    const float h = height * f;
    const float a = angle * PI_F / 180.0f;
    t->size = h;
    t->angle = a;
    // Expansion is the ratio of character width to height. The lower bound on the height keeps a
    // text of almost no height from dividing by zero; such a text gets 1.
    t->expansion = h > 0.005f ? width * f / h : 1.0f;
    // Moves the origin back by half the height along the text and 0.45 of it across, turned with
    // the text. At height 10 and angle 0 the point shifts by (-5, -4.5); at 90 degrees by (4.5,
    // -5).
    t->pos = zcoord_tag{x * f - (0.5f * h * std::cos(a) - 0.45f * h * std::sin(a)),
                        y * f - (0.5f * h * std::sin(a) + 0.45f * h * std::cos(a))};
    textblk_new(body.data(), static_cast<int>(std::strlen(body.data())), &t->text);
    plottext_measure_font(data, t);
    plottext_apply_expand(t);
    // The inputs were finite, but the shift and the ratio computed from them may not be.
    if (!reals_finite({t->pos.x, t->pos.y, t->expansion}))
        return refused(it);
    return it;
}

// An IMAGE record: the picture whose data follow the line, placed at the
// position and scaled to the given size; the channel goes on after the data
// whether or not they make a picture. A length below 0 or past the end of
// the file skips the record.
zitem* image_record(zddesreader* r, const char* line)
{
    float x, y, w, h, length;
    if (std::sscanf(line, "IMAGE %f %f %f %f %f", &x, &y, &w, &h, &length) != 5)
        return nullptr;
    --r->line_count;   // the picture data are no lines
    if (length < 0.0f)
        return nullptr;
    // Beyond 2^62 bytes no file holds the data; the test also refuses NaN and infinity.
    if (!(length < 4.6e18f) || !reals_finite({x * r->unit_factor, y * r->unit_factor, w * r->unit_factor,
                                              h * r->unit_factor}))
        return refused(nullptr);
    // The data begin where the channel stands after the record line. Both offsets are fixed before
    // anything is read, so the end does not depend on how much picture_read consumes.
    const int64_t here = iotell(r->channel);
    const int64_t after = here + static_cast<int64_t>(length);
    if (after > here) {
        // The last byte of the data must be in the file.
        ioseek(r->channel, after - 1);
        // The position is restored before the result is acted on, so a record that is too long is
        // skipped alone and reading goes on at the line after it.
        const bool past_end = ioeof(r->channel);
        ioseek(r->channel, here);
        if (past_end)
            return nullptr;
    }
    int status = 1;
    zitem* it = picture_read(r->channel, static_cast<int64_t>(length), &status);
    // Done before the result is looked at, so that a picture that did not read does not leave its
    // bytes to be parsed as records.
    ioseek(r->channel, after);
    if (it == nullptr || status != 0)
        return nullptr;
    zimageitem* im = item_as_image(it);
    const float f = r->unit_factor;
    // Natural size in millimetres: 300 pixels at 300 dpi are 25.4 mm, and a record asking for 50.8
    // mm then scales by 2. A picture without a resolution has natural size 0 and is placed at
    // scale 1 on that axis.
    const float natural_w = im->dpi.x > 0.0f ? im->pixels.x * 25.4f / im->dpi.x : 0.0f;
    const float natural_h = im->dpi.y > 0.0f ? im->pixels.y * 25.4f / im->dpi.y : 0.0f;
    im->placement = ztransform_tag{x * f, y * f, natural_w > 0.0f ? w * f / natural_w : 1.0f, 0.0f, 0.0f,
                                   natural_h > 0.0f ? h * f / natural_h : 1.0f};
    image_set_size_from_dpi(im);
    return it;
}

// Results of ddes_layout_list and ddes_designs_list live here and are handed out by pointer.
// Callers do not own them, and all callers share the same two lists.
zddeslayoutlist g_layouts{};
zoneuplist g_designs{};

// Returns the new node, already placed under the parent, so calls can be nested to build a chain
// such as S and then D.
zitemtree* named_section(zitemtree* parent, const char* name, int line, int sclass)
{
    zitemtree* n = itemtree_node_new();
    section_name_insert(n, name, line, parent);
    n->header->sclass = static_cast<int16_t>(sclass);
    return n;
}

// A tune name that was given wins. With none, the default table depends on the file's format,
// except when recoding: the name then stays blank, no table is read and codes keep the values of
// the file.
void default_tune(const zddesreader* r, const char* tune, bool recode, std::string* out)
{
    *out = tune != nullptr ? tune : "";
    if (out->empty() && !recode)
        *out = r->toskel ? "TUNE.TOSK1" : "TUNE.DDES1";
}

}  // namespace

// Counts lines from the start again, since the channel is positioned by bytes and not by lines.
// Afterwards the next read gives line + 1. A file with fewer lines leaves the channel at its end.
void ddes_rewind_to_line(zddesreader* reader, int32_t line)
{
    ioseek(reader->channel, 0);
    reader->line_count = 0;
    std::vector<char> buf(DDES_LINE_MAX);
    while (reader->line_count < line && ddes_read_line(reader, buf.data(), DDES_LINE_MAX)) {
    }
}

// Returns 0 for a design, 1 for a layout and -1 with an error set when the name is not found. On
// success the channel stands before the block's own marker, ready for ddes_read_items, which steps
// over the marker and the name.
int ddes_find_block(zddesreader* reader, const char* name)
{
    std::vector<char> buf(DDES_LINE_MAX);
    int32_t end_line = 2;
    bool marked = false;
    bool layout = false;
    const size_t n = std::strlen(name);
    while (ddes_read_line(reader, buf.data(), DDES_LINE_MAX)) {
        const char* line = buf.data();
        if (marked && std::strncmp(line, name, n) == 0) {
            ddes_rewind_to_line(reader, end_line);
            return layout ? 1 : 0;
        }
        // Set only for the line directly after a marker, so a record elsewhere that happens to
        // start with the name is not taken for a block.
        marked = line[0] == '*' || line[0] == '%';
        if (line[0] == '*')
            layout = false;
        else if (line[0] == '%')
            layout = true;
        if (first_word_is(line, "END"))
            end_line = reader->line_count;
    }
    // Reaching the end of the file means the name is not there; stopping earlier means the read
    // itself failed.
    msgcode_set(ioeof(reader->channel) ? "DDOUNF" : "DDSCER");
    return -1;
}

// The list keeps the order of the file, which matters because ddes_code_map takes the first range
// that fits. The caller frees it with code_map_list_free. With no name, or a table that does not
// open, the list is empty.
void ddes_tune_table_read(const char* name, zcodemap** out, int* units)
{
    *out = nullptr;
    if (name == nullptr || name[0] == '\0')
        return;
    iostat* ch = nullptr;
    if (!reader_channel_open(name, nullptr, &ch))
        return;
    // Points at the link to fill next, so the first entry needs no special case.
    zcodemap** tail = out;
    std::vector<char> buf(DDES_LINE_MAX);
    while (!ioeof(ch)) {
        int16_t len = 0;
        ioreadln(ch, buf.data(), &len, io_line_max);
        if (len < 0)
            len = 0;
        buf[static_cast<size_t>(len)] = '\0';
        buf[std::strcspn(buf.data(), "\r\n")] = '\0';
        const char* line = buf.data();
        if (line[0] == '\0' || line[0] == '!' || std::strncmp(line, "DDES", 4) == 0)
            continue;
        if (line[0] == 'M' || line[0] == 'I') {
            if (units != nullptr)
                *units = line[0] == 'I' ? 1 : 0;
            continue;
        }
        // In order: first and last code coming in, then first and last code going out.
        int v[4] = {0, 0, 0, 0};
        int pos = 1;
        const int length = static_cast<int>(std::strlen(line));
        for (int& value : v)
            text_scan_number(line, length, &pos, &value);
        auto* m = new zcodemap{static_cast<int16_t>(v[0]), static_cast<int16_t>(v[1]), static_cast<int16_t>(v[2]),
                               static_cast<int16_t>(v[3]), nullptr};
        *tail = m;
        tail = &m->link;
    }
    char status[7] = "      ";
    closeio(ch, status);
    deliostat(&ch);
}

// Both ends of a range belong to it, and a code that no range covers is returned unchanged.
int ddes_code_map(const zcodemap* table, int code)
{
    for (const zcodemap* m = table; m != nullptr; m = m->link) {
        if (code < m->in_lo || code > m->in_hi)
            continue;
        // A range of one code would divide by zero in the interpolation below.
        if (m->in_lo == m->in_hi)
            return m->out_lo;
        // Spreads the incoming range evenly over the outgoing one: with 10-20 mapped to 100-200,
        // code 15 gives 150. With 1-3 mapped to 5-6, code 2 gives 5.5, which rounds up to 6.
        float v = m->out_lo + static_cast<float>(code - m->in_lo) / static_cast<float>(m->in_hi - m->in_lo) *
                                  static_cast<float>(m->out_hi - m->out_lo);
        return round_half_up(v);
    }
    return code;
}

void code_map_list_free(zcodemap** list)
{
    while (*list != nullptr) {
        zcodemap* next = (*list)->link;
        delete *list;
        *list = next;
    }
}

// Gives each pair of code and pointage a number from 901 up in order of first use, and the same
// number again when the pair returns. ddes_build_tree subtracts 900 to get the pair's place
// counted from 1. A full table sets an error and returns 0.
int ddes_attr_code(zddesattrs* attrs, int code, int pointage)
{
    for (int i = 0; i < attrs->count; ++i)
        if (attrs->pairs[i][0] == code && attrs->pairs[i][1] == pointage)
            return 900 + i + 1;
    if (attrs->count >= DDES_ATTR_MAX) {
        msgcode_set("UILSPA");
        return 0;
    }
    attrs->pairs[attrs->count][0] = code;
    attrs->pairs[attrs->count][1] = pointage;
    return 900 + ++attrs->count;
}

zitem* ddes_read_items(zdoc_tag* doc, zddesreader* reader, const zcodemap* tune)
{
    // Order data are read only from files of the toskel kind, and only when there is a document to
    // hold them and the caller did not turn them off.
    const bool vars = reader->toskel && !reader->no_vars && doc != nullptr;
    if (vars) {
        const uint8_t in_use = doc->in_use;
        doc->in_use = 1;
        var_set_string(doc, "ZSYS$", "C");
        doc->in_use = in_use;
    }
    zitem* head = nullptr;
    zitem* tail = nullptr;
    std::vector<char> buf(DDES_LINE_MAX);
    bool name_line = false;   // the line after a block's marker names it
    // Expects the channel where ddes_find_block left it and runs to the block's END. The caller
    // owns the returned list, even when an error ended the loop early.
    while (msgcode_ok() && ddes_read_line(reader, buf.data(), DDES_LINE_MAX)) {
        const char* line = buf.data();
        if (std::strncmp(line, "END", 3) == 0)
            break;
        if (name_line || line[0] == '*' || line[0] == '%') {
            // A marker sets the flag and the line after it clears it whatever that line holds, so
            // a name that itself starts with * or % is not taken for another marker.
            name_line = !name_line && (line[0] == '*' || line[0] == '%');
            continue;
        }
        zitem* it = nullptr;
        // Lets the test below tell a record refused for its values, already counted, from one that
        // did not read.
        const int64_t refused_before = file_values_refused();
        switch (line[0]) {
        case 'A': it = arc_record(line, tune, reader->unit_factor); break;
        case 'L': it = line_record(line, tune, reader->unit_factor); break;
        case 'T': it = text_record(doc, reader, line); break;
        case 'I': it = image_record(reader, line); break;
        case '\\':
            if (vars && std::strncmp(line, "\\DATA ", 6) == 0)
                data_record(doc, line);
            continue;   // comments, and order data where they are not read
        default: break;
        }
        if (it != nullptr)
            itemlist_append_tail(it, &head, &tail);
        else if (file_values_refused() == refused_before)   // a value out of range is counted as that
            skipped_record_note(line);
    }
    return head;
}

// Takes ownership of the items. Each pass takes the first item left, gathers all that share its
// group into one section, and repeats. Lines are grouped by type and pointage; everything else
// goes into one section of class 1000. The first item always belongs to its own group, so every
// full pass shortens the list.
zitemtree* ddes_build_tree(zdoc_tag* doc, zitem* items, bool wrap, zddesattrs* attrs, bool recode)
{
    zitemtree* root = section_node_new("");
    zitemtree* parent = root;
    if (wrap)
        parent = named_section(named_section(root, "S", 100, 0), "D", 100, 0);
    int d = 1;
    zitem* remaining = items;
    while (remaining != nullptr && msgcode_ok()) {
        const bool line_group = remaining->kind == TLINE;
        // Copies, not references: the loop below moves this first item into the tree and may
        // change its type while the test still needs the old values.
        const int type = remaining->type;
        const int pointage = remaining->pointage;
        auto member = [&](const zitem* it) {
            if (line_group)
                return it->kind == TLINE && it->type == type && it->pointage == pointage;
            return it->kind != TLINE;
        };
        int count = 0;
        // Counted beforehand because the step between line numbers is chosen from the number of
        // items the section will hold.
        for (const zitem* it = remaining; it != nullptr; it = it->link)
            count += member(it) ? 1 : 0;
        const int attr = line_group ? ddes_attr_code(attrs, type, pointage) : 1000;
        if (!msgcode_ok())
            break;
        char name[16];
        std::snprintf(name, sizeof name, "D%d", d);
        zitemtree* section = named_section(parent, name, d * 100, attr);
        ++d;
        int16_t step = 0;
        line_step_choose(100, 29900, count, 0, &step);
        if (!msgcode_ok() || step <= 0)
            break;
        int line = 0;
        zitem* rest = nullptr;
        for (zitem* it = remaining; it != nullptr;) {
            zitem* next = it->link;
            // Cut from the list before it is inserted, so that only this item moves into the
            // section and not the chain behind it.
            it->link = nullptr;
            if (member(it)) {
                line += step;
                it->line = static_cast<int16_t>(line);
                // Replaces the type with the pair's place in the attribute table, counted from 1:
                // the first pair has code 901, so its lines become type 1.
                if (recode && it->kind == TLINE)
                    it->type = static_cast<int16_t>(attr - 900);
                itemtree_insert_item(doc, &it, section);
            } else {
                // Items left over are pushed on the front, so each pass hands them to the next in
                // reverse order.
                it->link = rest;
                rest = it;
            }
            it = next;
        }
        remaining = rest;
    }
    // Empty after a normal run; after an error it holds the items that reached no section. The
    // tree is returned in both cases, and the caller must free it.
    itemlist_free(&remaining);
    return root;
}

void ddes_restore(zdoc_tag* doc, const iofnptrs* fns, const char* tune, const char* design, bool recode,
                  zddesattrs* attrs, bool no_vars, bool wrap)
{
    zddesreader r{};
    ddes_open(doc->name, fns, &r);
    if (!msgcode_ok())
        return;
    r.no_vars = no_vars ? 1 : 0;
    std::string tune_name;
    default_tune(&r, tune, recode, &tune_name);
    zcodemap* table = nullptr;
    ddes_tune_table_read(tune_name.c_str(), &table, nullptr);
    if (msgcode_ok()) {
        int kind = ddes_find_block(&r, design);
        // A layout only places designs and holds no geometry of its own, so it cannot be restored
        // as one.
        if (kind == 1)
            msgcode_set("DDISLO");
        if (msgcode_ok()) {
            zitem* items = ddes_read_items(doc, &r, table);
            // Stands in when the caller does not want the attribute pairs; the grouping still
            // needs a table to number them.
            zddesattrs local{};
            zitemtree* root = ddes_build_tree(doc, items, wrap, attrs != nullptr ? attrs : &local, recode);
            if (msgcode_ok()) {
                // The document's old tree is freed only once the new one is complete, so a failed
                // read leaves the old tree in place.
                if (doc->root != nullptr)
                    itemtree_free(&doc->root);
                doc->root = root;
                doc->import_kind = r.toskel ? IMPORT_KIND_TOSKEL : IMPORT_KIND_DDES2;
            } else {
                itemtree_free(&root);
            }
        }
    }
    const bool ok = msgcode_ok();
    ddes_close(&r);
    code_map_list_free(&table);
    (void)ok;
}

zitem* ddes_design_items(zdoc_tag* doc, const iofnptrs* fns, const char* design, const char* tune,
                         bool no_vars)
{
    zddesreader r{};
    ddes_open(doc->name, fns, &r);
    if (!msgcode_ok())
        return nullptr;
    r.no_vars = no_vars ? 1 : 0;
    std::string tune_name;
    default_tune(&r, tune, false, &tune_name);
    zcodemap* table = nullptr;
    ddes_tune_table_read(tune_name.c_str(), &table, nullptr);
    zitem* items = nullptr;
    // Unlike ddes_restore, this does not reject a name that belongs to a layout.
    if (msgcode_ok() && ddes_find_block(&r, design) >= 0)
        items = ddes_read_items(doc, &r, table);
    ddes_close(&r);
    code_map_list_free(&table);
    // Items read before the error are dropped, so the caller gets either the whole design or null.
    if (!msgcode_ok())
        itemlist_free(&items);
    return items;
}

// Places every entry of the list as a transformed copy of its design's items. The copies fill
// sections D1, D2 and so on in turn without regard to design boundaries, so one design can lie
// across two sections.
void ddes_layout_build(zdoc_tag* doc, const iofnptrs* fns, const zddeslayoutlist* list, const char* tune,
                       bool no_vars)
{
    zitemtree* root = section_node_new("");
    zitemtree* sd = named_section(named_section(root, "S", 100, 0), "D", 100, 0);
    zitemtree* section = nullptr;
    int sections = 0;
    int held = 0;
    // Each design is read once; its later copies are copies of those items.
    std::map<std::string, zitem*> read;
    for (const zddeslayoutentry* e = list->first; e != nullptr && msgcode_ok(); e = e->link) {
        auto found = read.find(e->name);
        if (found == read.end()) {
            zitem* got = ddes_design_items(doc, fns, e->name, tune, no_vars);
            if (!msgcode_ok())
                break;
            // A design without items is stored as well, as a null list, so it is not read again
            // for each copy.
            found = read.emplace(e->name, got).first;
        }
        zitem* items = nullptr;
        zitem* tail = nullptr;
        // Copies are transformed, never the stored items, since each later entry must start from
        // the untransformed design.
        for (const zitem* it = found->second; it != nullptr; it = it->link)
            itemlist_append_tail(item_copy(it), &items, &tail);
        itemlist_transform(&e->placement, items);
        for (zitem* it = items; it != nullptr;) {
            zitem* next = it->link;
            it->link = nullptr;
            // Sections are made only when an item needs one, so an empty layout gets none.
            if (section == nullptr || held == ITEMS_PER_COPY_SECTION) {
                char name[16];
                ++sections;
                std::snprintf(name, sizeof name, "D%d", sections);
                section = named_section(sd, name, sections * 100, 1000);
                held = 0;
            }
            it->line = static_cast<int16_t>(++held * 100);
            itemtree_insert_item(doc, &it, section);
            it = next;
        }
    }
    // The tree holds only copies, so the stored originals are freed here on success and on failure
    // alike.
    for (auto& entry : read)
        itemlist_free(&entry.second);
    if (!msgcode_ok()) {
        itemtree_free(&root);
        return;
    }
    if (doc->root != nullptr)
        itemtree_free(&doc->root);
    doc->root = root;
}

zoneuplist* ddes_designs_list(zdoc_tag* doc, const char* file, const iofnptrs* fns)
{
    ddes_scan_read(doc, file, fns, nullptr, &g_designs);
    return &g_designs;
}

void ddes_layout_list_clear(zddeslayoutlist* list)
{
    while (list->first != nullptr) {
        zddeslayoutentry* next = list->first->link;
        delete list->first;
        list->first = next;
    }
    list->count = 0;
}

// Reads the first layout of the file, up to its END, into the shared list. The next call clears
// that list, so pointers into it do not outlive the call.
zddeslayoutlist* ddes_layout_list(const char* file, const iofnptrs* fns)
{
    ddes_layout_list_clear(&g_layouts);
    zddesreader r{};
    ddes_open(file, fns, &r);
    if (!msgcode_ok())
        return &g_layouts;
    std::vector<char> buf(DDES_LINE_MAX);
    bool in_layout = false;
    // The design that the following step lines place; it holds until another name line replaces
    // it.
    char design[DDES_NAME_LEN] = "";
    zddeslayoutentry** tail = &g_layouts.first;
    int32_t number = 0;
    while (msgcode_ok() && ddes_read_line(&r, buf.data(), DDES_LINE_MAX)) {
        const char* line = buf.data();
        if (line[0] == '\\')
            continue;
        if (!in_layout) {
            if (line[0] == '%') {
                in_layout = true;
                // The layout's own name line.
                if (!ddes_read_line(&r, buf.data(), DDES_LINE_MAX))
                    break;
            }
            continue;
        }
        if (first_word_is(line, "END"))
            break;
        float x0, y0, dx, dy, angle, i1, i2;
        // Receives the offset just behind the two coordinates, from where the counts are read as
        // true ints rather than through floats.
        int cols = 0, rows = 0, used = 0;
        const char* rest = nullptr;
        // Columns and rows past the range of an int make the line no step line.
        const bool counts = std::sscanf(line, "%f %f%n", &x0, &y0, &used) == 2 &&
                            text_to_int(line + used, &rest, &cols) && text_to_int(rest, &rest, &rows);
        // A step line has nine numbers: position, columns, rows, two steps, angle and two that are
        // read but not used. Any other line is taken as the name of a design.
        if (!counts || std::sscanf(rest, "%f %f %f %f %f", &dx, &dy, &angle, &i1, &i2) != 5) {
            std::snprintf(design, sizeof design, "%.132s", line);
            continue;
        }
        const float f = r.unit_factor;
        const float a = angle * PI_F / 180.0f;
        if (!reals_finite({x0 * f, y0 * f, dx * f, dy * f, a})) {
            file_values_refused_note();
            continue;
        }
        if (cols <= 0)
            continue;   // places nothing, however many rows
        for (int row = 0; row < rows && msgcode_ok(); ++row)
            for (int col = 0; col < cols; ++col) {
                // The break leaves only the column loop; the error just set ends the row loop and
                // the reading of lines.
                if (number >= DDES_LAYOUT_MAX) {
                    msgcode_set("UILSPA");
                    break;
                }
                // Steps are taken in file units and scaled afterwards: with x0 = 10, dx = 5 and
                // three columns the copies stand at 10, 15 and 20 times the unit factor. The angle
                // turns each copy in place, not the grid.
                const float px = (x0 + col * dx) * f, py = (y0 + row * dy) * f;
                if (!reals_finite({px, py})) {
                    file_values_refused_note();
                    continue;
                }
                auto* e = new zddeslayoutentry{};
                std::snprintf(e->name, sizeof e->name, "%s", design);
                // A copy passed over for its position takes no number, so numbers run from 1
                // without gaps and the last one is also the count.
                e->number = ++number;
                e->placement = ztransform_tag{px, py, std::cos(a),
                                              -std::sin(a), std::sin(a), std::cos(a)};
                *tail = e;
                tail = &e->link;
            }
    }
    g_layouts.count = number;
    ddes_close(&r);
    return &g_layouts;
}
