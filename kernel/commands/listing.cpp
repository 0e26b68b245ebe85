// LISt: one processed scan over the listed section; each item it hands out
// becomes one row, written by the row writer of its kind in the plain layout
// or, with COOrd, the coordinate layout. A heading names each section the
// scan enters and a column header starts each run of one item kind (the
// dimension kinds share one header).

#include "kernel/commands/listing.h"

#include <cmath>
#include <cstring>

#include "kernel/geom/item_measure.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/numfmt.h"
#include "kernel/menus/menu_state.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/core/textchain.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/image_record.h"
#include "kernel/model/picture.h"
#include "kernel/runtime/channels.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/core/zstate.h"

namespace {

// The KW_ values are the option numbers passed to opt_given and the opt_get readers; a changed
// value makes the listing read a different option.
constexpr int KW_APPEND = 3;
constexpr int KW_COORD = 50;
constexpr int KW_FILE = 107;
constexpr int KW_OUTPUT = 189;
constexpr int KW_SECTION = 224;
// Deeper levels share one indent: level 7 gives (7 - 1) * 2 = 12 blanks, and level 9 gives the
// same 12.
constexpr int LEVEL_INDENT_MAX = 7;
constexpr float DEGREE = 0.01745329f;
constexpr float QUARTER_TURN = 1.5707964f;
// With six columns per number the coordinate row of a dimension is 6 + 1 + 4 + 1 + 3 * 13 + 2 = 53
// characters, so it just fits this width; below it the numbers shrink to five columns.
constexpr int NARROW_SCREEN = 53;
constexpr int TEXT_MAX = 4096;

void blanks(int n)
{
    for (int i = 0; i < n; ++i)
        console_write_char(' ');
}
void number(float v, int w, int d) { console_write_number(v, w, d); }
void length(const list_context& c, float v, int w) { console_write_real_fmt(v / c.unit, w, c.unit); }
// Angles are kept in radians and shown in degrees; 1.5707964 comes out as 90.
void angle(float radians, int w, int d) { number(radians / DEGREE, w, d); }
// Line numbers are stored in hundredths: 250 is written as 2.50, in six columns.
void line_no(const zitem* it) { number(static_cast<float>(it->line) / 100.0f, 6, 2); }
void dir(float x1, float y1, float x2, float y2) { console_write_char(static_cast<uint8_t>(list_direction_char(x1, y1, x2, y2))); }
void point(const list_context& c, const zcoord_tag& p, int w)
{
    length(c, p.x, w);
    console_write_char(' ');
    length(c, p.y, w);
}

int screen_width()
{
    // Without a menu state, or with a width of zero or less, 80 columns are assumed, which selects
    // the wide dimension layout.
    return menustate != nullptr && menustate->screen_width > 0 ? menustate->screen_width : 80;
}

void write_chain(const ztextstrblk_tag* chain)
{
    // The buffer is static and reused by each call, so its text lasts only until the next one;
    // TEXT_MAX is passed on as the bound for filling it.
    static char buffer[TEXT_MAX];
    int16_t len = 0;
    textblk_get_max(chain, buffer, TEXT_MAX, &len);
    console_write_design_text(buffer, len);
}

}  // namespace

// Picks both header texts first and decides at the end: coord stays null for a kind with a single
// layout, so COOrd falls back to the plain header there. A kind without a case writes an empty
// text. The indent has to match the one list_cmd writes before each row, or the titles drift from
// their columns.
void list_kind_header(int kind, const list_context& c)
{
    if (c.level >= 2)
        blanks((c.level - 1) * 2);
    const char* plain = "";
    const char* coord = nullptr;
    switch (kind) {
    case TLINE:
        plain = "LINE   TP PT  BR  Width  Length   Angle      Center      Radius";
        coord = "LINE         Start              End         Length       Center         Radius";
        break;
    case TSECTION:
        plain = "SECTION   Name   Class Scale   Angle    File name";
        coord = "SECTION   Name           Origin      File name";
        break;
    case TPLOTTEXT:
        plain = "TEXT   TP  Size  Ori  Slt  Text";
        coord = "TEXT      Position   Js  Text";
        break;
    case TARROW:
        plain = "ARROW  TP  Size   Length     Width Radius Head";
        coord = "ARROW      Start          End       Size     Width Radius Head";
        break;
    case TDISTANCE: case TANGLE: case TRADIUS: case TDIAMETER:
        plain = "DIMEN  TP  Size  Ori  Slt  Width Head       Unit/Pos   Value  Text";
        // Uses the same width test as list_row_dimension; the two have to change together, or the
        // titles no longer stand over their numbers.
        coord = screen_width() >= NARROW_SCREEN ? "DIMENSION      Position        Start         End"
                                                : "DIMENSION     Position      Start       End";
        break;
    case TCONLINE: plain = "CON    TP    Pos/Cen      AT    Radius"; break;
    case TMASK: plain = "MASK   TP    Position    Width  Length   AT"; break;
    case TBEZIER: plain = "BEZIER TP PT      Start         Control1       Control2         End"; break;
    case TIMAGE: plain = "IMAGE  TP     Position  Scale Depth Resol Nrows Ncols"; break;
    case TFILEWIN:
        plain = "FILEWIN T Filetype Filenum Sideup Orient Layers";
        coord = "FILEWIN     Start          End       Scale Margin";
        break;
    default: break;
    }
    console_write_line(c.coord && coord != nullptr ? coord : plain);
}

// Returns without output when there is no scan or its position equals the last heading. For the
// current document the path is taken relative to the document; for a listed file it is pieced
// together from the SECtion text and the path below the scan's start.
void list_section_heading(list_context& c)
{
    zscandata* s = c.scan;
    if (s == nullptr || itemref_equal(&s->pos, &c.heading))
        return;
    static char path[ITEMREF_PATH_MAX];
    int len = 0;
    console_write_text("Contents of ");
    if (c.file[0] == '\0') {
        zdoc_tag* doc = current_doc_get();
        console_write_char(':');
        itemref_path_relative(&s->pos, &doc->pos, path, &len, ITEMREF_PATH_MAX);
        console_write_design_text(path, len);
        console_write_text(" in file ");
        console_write_text(s->pos.doc != nullptr ? s->pos.doc->name : doc->name);
    } else {
        static char sect[TEXT_MAX];
        int slen = 0;
        bool given = opt_given(KW_SECTION);
        if (given)
            opt_get_text(KW_SECTION, sect, &slen);
        // The leading colon is added when no SECtion was given or its text lacks one. SECtion text
        // A with a relative path B gives :A, then the colon written below, then B, so the heading
        // reads :A:B.
        if (!given || (slen > 0 && sect[0] != ':'))
            console_write_char(':');
        // slen is still 0 when SECtion was not given, so nothing is written here in that case.
        console_write_bytes(sect, slen);
        itemref_path_relative(&s->pos, &s->start, path, &len, ITEMREF_PATH_MAX);
        if (given && len > 0 && path[0] != ':')
            console_write_char(':');
        console_write_design_text(path, len);
        console_write_text(" in file ");
        console_write_text(c.file);
    }
    console_write_line(" :-");
    // Remembered so that further items from this section print no second heading.
    c.heading = s->pos;
}

namespace {

// The plain layout of a line or arc: type, pointage, bridges, length,
// direction or blank, end angle, and for an arc its centre and radius.
void list_row_line_plain(const list_context& c, const zitem* it, int count, float width, char marker)
{
    const zgeomline_tag& g = item_as_line(it)->seg;
    // The sign of the sweep is carried into the printed radius: radius 2 with a negative sweep is
    // shown as -2.
    const float r = g.sweep < 0.0f ? -g.radius : g.radius;
    number(it->type, 3, 0);
    // Pointage 255 stands for one and a half and is written as three characters, the width of the
    // numeric field.
    if (it->pointage == 255)
        console_write_text("1.5");
    else
        number(it->pointage, 3, 0);
    uint8_t placement = it->relayout;
    if (placement == 4) {
        console_write_text(" Corner  ");
    } else if (count > 0) {
        console_write_text(placement == 2 ? " I" : placement == 3 ? " P" : "  ");
        number(static_cast<float>(count), 2, 0);
        console_write_char(static_cast<uint8_t>(marker));
        console_write_char(' ');
        length(c, width, 5);
    } else {
        // Eleven characters, as many as the branch above fills (2 + 2 + 1 + 1 + 5), so the length
        // column starts at the same place with and without bridges.
        console_write_text("   0       ");
    }
    console_write_char(' ');
    length(c, g.length, 7);
    console_write_char(' ');
    // A negative radius marks a straight line. It gets a direction character; an arc gets a blank
    // there, so the end angle stays in its column.
    if (g.radius < 0.0f)
        dir(g.start.x, g.start.y, g.end.x, g.end.y);
    else
        console_write_char(' ');
    angle(seg_end_angle(&g), 6, 1);
    if (g.radius >= 0.0f) {
        console_write_char(' ');
        point(c, g.centre, 7);
        console_write_char(' ');
        length(c, r, 7);
    }
}

// The coordinate layout: both ends, the marker and length, then the
// direction of a straight line or the centre and radius of an arc.
void list_row_line_coord(const list_context& c, const zitem* it, char marker)
{
    const zgeomline_tag& g = item_as_line(it)->seg;
    const float r = g.sweep < 0.0f ? -g.radius : g.radius;
    const float v[4] = {g.start.x, g.start.y, g.end.x, g.end.y};
    for (float x : v) {
        console_write_char(' ');
        length(c, x, 8);
    }
    console_write_char(' ');
    console_write_char(static_cast<uint8_t>(marker));
    length(c, g.length, 7);
    console_write_char(' ');
    if (g.radius == -1.0f) {
        dir(g.start.x, g.start.y, g.end.x, g.end.y);
    } else {
        point(c, g.centre, 8);
        console_write_char(' ');
        length(c, r, 8);
    }
}

void list_row_line(const list_context& c, const zitem* it)
{
    const zlineitem* l = item_as_line(it);
    const zgeomline_tag& g = l->seg;
    // The work area is static and refilled for each line; its count and width are used only when
    // the line has bridges and are otherwise taken as 0.
    static zbridgework work;
    bridge_pattern_of_item(it, &work);
    int count = l->bridges != nullptr ? work.count : 0;
    float width = l->bridges != nullptr ? work.width : 0.0f;
    // A question mark shows that the bridges take up at least 80 percent of the line: 3 bridges of
    // width 3 on a length of 10 give 9 >= 8. The test on count keeps a line of length 0 without
    // bridges, where 0 >= 0 holds, unmarked.
    char marker = static_cast<float>(count) * width >= 0.8f * g.length && count > 0 ? '?' : ' ';
    line_no(it);
    if (c.coord)
        list_row_line_coord(c, it, marker);
    else
        list_row_line_plain(c, it, count, width, marker);
}

void list_row_section(const list_context& c, const zitem* it)
{
    const zsectitem* s = item_as_section(it);
    line_no(it);
    console_write_char(' ');
    console_write_design_text(s->name, section_name_len);
    const ztransform_tag& t = s->placement;
    if (!c.coord) {
        number(it->sclass, 4, 0);
        console_write_text("  ");
        // A section that includes no design file ends its row after the class; list_row still
        // closes the line.
        if (!s->include)
            return;
        // Scale and angle are both read from the pair (a, c): a = 0 and c = 2 give scale 2 and
        // angle 90.
        float scale = static_cast<float>(std::hypot(t.a, t.c));
        float a = static_cast<float>(std::atan2(t.c, t.a) / DEGREE);
        if (a > 180.0f)
            a -= 360.0f;
        // The determinant a * d - b * c is negative for a mirrored placement. The angle is then
        // changed to the one that goes with the -X mark: a = -1, d = 1, b = c = 0 first gives 180
        // and then 180 - 180 = 0. A negative angle is taken from -180 instead, so -120 becomes -60
        // and the result stays within half a turn.
        bool mirrored = t.b * t.c > t.a * t.d;
        if (mirrored)
            a = a >= 0.0f ? 180.0f - a : -180.0f - a;
        console_write_text("S=");
        number(scale, 4, 2);
        console_write_text(" A=");
        number(a, 4, 0);
        console_write_text(mirrored ? " -X " : "    ");
        console_write_design_text(s->path, static_cast<int>(std::strlen(s->path)));
    } else if (s->include) {
        console_write_text("    ");
        length(c, t.tx, 6);
        console_write_char(' ');
        length(c, t.ty, 6);
        console_write_text("  ");
        console_write_design_text(s->path, static_cast<int>(std::strlen(s->path)));
    }
}

void list_row_text(const list_context& c, const zitem* it)
{
    static const char* const just[9] = {"TL", " T", "TR", " L", " C", " R", "BL", " B", "BR"};
    const zplottext* t = item_as_text(it);
    line_no(it);
    if (!c.coord) {
        number(it->type, 3, 0);
        // The size is formatted with c.decimals, which list_cmd chooses from the unit in force,
        // and does not go through length().
        number(t->size / c.unit, 6, c.decimals);
        angle(t->angle, 5, 0);
        angle(t->slant, 5, 0);
    } else {
        console_write_char(' ');
        point(c, t->pos, 6);
        console_write_char(' ');
        // The table runs from top to bottom in threes, each left, centre, right, so 4 is C and 8
        // is BR. A value outside 0 to 8 prints two blanks, which keeps the text column in place.
        console_write_text(it->just >= 0 && it->just <= 8 ? just[it->just] : "  ");
    }
    console_write_text("  ");
    write_chain(t->text);
}

void list_row_arrow(const list_context& c, const zitem* it)
{
    const zarrowitem* a = item_as_arrow(it);
    line_no(it);
    console_write_char(' ');
    if (!c.coord) {
        number(it->type, 2, 0);
        length(c, a->head_size, 6);
        // This is the straight distance from start to end, also when the arrow is curved.
        length(c, static_cast<float>(std::hypot(a->end.x - a->start.x, a->end.y - a->start.y)), 9);
    } else {
        const float v[3] = {a->start.x, a->start.y, a->end.x};
        for (float x : v) {
            length(c, x, 6);
            console_write_char(' ');
        }
        length(c, a->end.y, 6);
        length(c, a->head_size, 6);
    }
    console_write_text("  ");
    dir(a->start.x, a->start.y, a->end.x, a->end.y);
    length(c, a->size2, 7);
    zgeomline_tag arc{};
    // The radius is worked out from both ends and the sweep by building the arc. A negative radius
    // means a straight arrow, and seven blanks then hold the place of the number.
    arc_from_chord(&arc, &a->start, &a->end, a->sweep);
    if (arc.radius < 0.0f)
        blanks(7);
    else
        length(c, arc.sweep < 0.0f ? -arc.radius : arc.radius, 7);
    number(static_cast<float>(a->flags), 5, 0);
}

void list_row_dimension(const list_context& c, const zitem* it)
{
    const zdimitem* d = item_as_dim(it);
    static const char* const words[4] = {"Dist", "Ang ", "Rad ", "Diam"};
    // Kinds 5 to 8 map to entries 0 to 3, so 6 is Ang; another value gives four blanks of the same
    // width instead of an index outside the table.
    const char* word = d->dim_kind >= 5 && d->dim_kind <= 8 ? words[d->dim_kind - 5] : "    ";
    line_no(it);
    console_write_char(' ');
    if (c.coord) {
        int w = screen_width() >= NARROW_SCREEN ? 6 : 5;
        console_write_text(word);
        console_write_char(' ');
        point(c, d->place.pos, w);
        console_write_char(' ');
        point(c, d->p1, w);
        console_write_char(' ');
        point(c, d->p2, w);
        return;
    }
    number(it->type, 2, 0);
    length(c, d->place.size, 6);
    angle(d->place.angle, 5, 0);
    angle(d->place.slant, 5, 0);
    length(c, d->length3, 7);
    number(d->head_type, 4, 0);
    console_write_char(' ');
    console_write_text(word);
    console_write_char(' ');
    dir(d->p1.x, d->p1.y, d->p2.x, d->p2.y);
    // The three codes after the number format, each apart from the last.
    const float codes[3] = {static_cast<float>(static_cast<int16_t>(d->numfmt2)), static_cast<float>(d->unit_type),
                            static_cast<float>(d->postype)};
    for (float v : codes) {
        console_write_char(' ');
        console_write_real(v, 1.0f);
    }
    char letter = 'D';
    int width = 0, decimals = 0;
    // The unpacked width is not used: the value is formatted with a fixed width of 10, and only
    // the letter and the decimals come from the item. Letter Q is listed as F.
    numfmt_unpack(d->numfmt, &letter, &width, &decimals);
    if (letter == 'Q')
        letter = 'F';
    char buffer[NUMFMT_BUFFER_MAX];
    int16_t end = 0;
    real_format(d->value, letter, 10, decimals, buffer, 0, &end);
    // A value that cannot be formatted leaves its message code set; the row ends here, and that
    // code also ends the loop in list_cmd.
    if (!msgcode_ok())
        return;
    console_write_bytes(buffer, end);
    // The stored length is held between 0 and dim_text_max, so a negative or oversized count is
    // not used as it stands.
    int tl = d->text_len < 0 ? 0 : d->text_len > dim_text_max ? dim_text_max : d->text_len;
    if (tl > 0) {
        console_write_text("  ");
        console_write_design_text(d->text, tl);
    }
}

void list_row_conline(const list_context& c, const zitem* it)
{
    const zconline* k = item_as_conline(it);
    float r = 0.0f, a = 0.0f;
    vec_polar(k->vector.x, k->vector.y, &r, &a);
    double aa = a;
    // In modes 1 and 2 the printed angle is a quarter turn from the vector, forward for 1 and
    // backward for 2, and mode 2 also negates the radius: a vector at 0 degrees gives 90 or -90.
    // The sum can leave the usual range, as 170 + 90 = 260 does, so it goes through angle_norm_pi
    // before it is printed.
    if (it->mode == 1) {
        aa += QUARTER_TURN;
    } else if (it->mode == 2) {
        r = -r;
        aa -= QUARTER_TURN;
    }
    line_no(it);
    console_write_char(' ');
    number(it->type, 2, 0);
    console_write_char(' ');
    point(c, k->point, 6);
    console_write_char(' ');
    angle(angle_norm_pi(aa), 6, 2);
    console_write_char(' ');
    // Mode 0 prints no radius; the direction character of the vector takes that column.
    if (it->mode == 0)
        dir(0.0f, 0.0f, k->vector.x, k->vector.y);
    else
        length(c, r, 6);
}

void list_row_mask(const list_context& c, const zitem* it)
{
    const zmaskitem* m = item_as_mask(it);
    line_no(it);
    console_write_char(' ');
    number(it->type, 2, 0);
    console_write_char(' ');
    point(c, m->origin, 6);
    console_write_char(' ');
    // Width (across the direction) under "Width", then the length along it:
    // the record keeps the length in length1 and the width in length2.
    length(c, m->length2, 6);
    console_write_char(' ');
    length(c, m->length1, 6);
    console_write_char(' ');
    // The direction is kept as a vector; (0, 1) is listed as 90.
    angle(static_cast<float>(std::atan2(m->direction.y, m->direction.x)), 5, 2);
}

void list_row_bezier(const list_context& c, const zitem* it)
{
    const zbezier* b = item_as_bezier(it);
    line_no(it);
    console_write_char(' ');
    number(it->type, 2, 0);
    number(it->pointage, 3, 0);
    for (const zcoord_tag* p : {&b->start, &b->control1, &b->control2, &b->end}) {
        console_write_text("  ");
        point(c, *p, 6);
    }
}

void list_row_image(const list_context& c, const zitem* it)
{
    const zimageitem* im = item_as_image(it);
    line_no(it);
    console_write_char(' ');
    number(it->type, 2, 0);
    length(c, im->placement.tx, 6);
    console_write_char(' ');
    length(c, im->placement.ty, 6);
    number(xform_scale(&im->placement), 7, 3);
    // An image without a picture or raster still gets a row, with a depth of 0.
    const zimage* raster = im->picture != nullptr ? im->picture->raster : nullptr;
    number(raster != nullptr ? raster->bits : 0.0f, 6, 0);
    number(im->dpi.x, 6, 0);
    // y comes before x because the header has Nrows ahead of Ncols.
    number(im->pixels.y, 6, 0);
    number(im->pixels.x, 6, 0);
}

void list_row_filewin(const list_context& c, const zitem* it)
{
    const zfilewinitem* f = item_as_filewin(it);
    line_no(it);
    console_write_char(' ');
    if (c.coord) {
        const float v[3] = {f->window.x0, f->window.y0, f->window.x1};
        for (float x : v) {
            length(c, x, 6);
            console_write_char(' ');
        }
        length(c, f->window.y1, 6);
        number(f->scale, 8, 4);
        console_write_char(' ');
        length(c, f->value1, 6);
        return;
    }
    static const char* const kinds[5] = {nullptr, " prtitem  ", "  design  ", "      3D  ", " manufact "};
    number(it->type, 2, 0);
    // The names are ten characters wide, like the number in the other branch. Entry 0 of the table
    // is null and must not be reached, so the range starts at 1.
    if (it->pointage >= 1 && it->pointage <= 4)
        console_write_text(kinds[it->pointage]);
    else
        number(it->pointage, 10, 0);
    number(static_cast<float>(f->file_number), 7, 0);
    number(static_cast<float>(f->side), 7, 0);
    number(static_cast<float>(f->orientation), 7, 0);
    number(static_cast<float>(f->layers), 7, 0);
}

// The row writers leave their line open, and the one console_end_line here closes it, also after a
// writer that returned early. A kind without a writer returns before that.
void list_row(const list_context& c, const zitem* it)
{
    switch (it->kind) {
    case TLINE: list_row_line(c, it); break;
    case TSECTION: list_row_section(c, it); break;
    case TPLOTTEXT: list_row_text(c, it); break;
    case TARROW: list_row_arrow(c, it); break;
    case TDISTANCE: case TANGLE: case TRADIUS: case TDIAMETER: list_row_dimension(c, it); break;
    case TCONLINE: list_row_conline(c, it); break;
    case TMASK: list_row_mask(c, it); break;
    case TBEZIER: list_row_bezier(c, it); break;
    case TIMAGE: list_row_image(c, it); break;
    case TFILEWIN: list_row_filewin(c, it); break;
    default: return;
    }
    console_end_line();
}

// The nesting level of the scan's position below the listed section; inside
// a placed design the scan's own count of entered sections.
int scan_level(const zscandata* s)
{
    if (s->pos.placed_count != s->start.placed_count)
        return s->section_depth;
    // With the listing started at tree depth 2, a position at depth 5 is level 3; a position above
    // the start counts as level 0.
    int d = itemref_tree_depth(&s->pos) - itemref_tree_depth(&s->start);
    return d > 0 ? d : 0;
}

// Relies on the dimension kinds having consecutive codes from TDISTANCE to TDIAMETER.
bool dimension_kind(int k) { return k >= TDISTANCE && k <= TDIAMETER; }

}  // namespace

// Two slope tests split the directions: for (3, 1), 3 * 0.38 = 1.14 exceeds 1 and gives '>', while
// for (2, 1), 0.76 does not and a slant is left. The comparisons are strict, so a zero vector
// fails both and ends as a backslash, its product not being above 0.
char list_direction_char(float x1, float y1, float x2, float y2)
{
    float dx = x2 - x1;
    float dy = y2 - y1;
    if (std::fabs(dy) * 0.38f > std::fabs(dx))
        return dy > 0.0f ? '^' : 'V';
    if (std::fabs(dx) * 0.38f > std::fabs(dy))
        return dx > 0.0f ? '>' : '<';
    return dx * dy > 0.0f ? '/' : '\\';
}

// Each stage runs only while the message code is clear, so the first failure skips the remaining
// set-up and falls through to the clean-up at the end, where flags tell what has to be undone. The
// unit factor has to be known before the number format is pushed and the decimals are chosen.
void list_cmd()
{
    zdoc_tag* doc = current_doc_get();
    list_context c;
    itemref_init_cur(nullptr, &c.heading);
    if (opt_given(KW_FILE))
        opt_get_name(KW_FILE, c.file);
    c.coord = opt_given(KW_COORD);
    c.unit = doc_unit_factor();
    int16_t saved_format = 0;
    bool format_pushed = false;
    if (msgcode_ok())
        opt_item_filter_level(doc, 1);
    ztransform_tag xform = xform_identity;
    if (msgcode_ok())
        opt_get_transform_pos(&xform);
    if (msgcode_ok()) {
        // The previous format is kept together with a flag, so the end restores it only if this
        // push took place.
        saved_format = opt_numfmt_push(c.unit);
        format_pushed = true;
    }
    bool redirected = false;
    if (msgcode_ok() && (opt_given(KW_OUTPUT) || opt_given(KW_APPEND))) {
        output_open();
        // Stays false when the output could not be opened, so that no close is attempted later.
        redirected = msgcode_ok();
    }
    zitemref ref{};
    if (msgcode_ok()) {
        // A factor below 10 is treated as metric. With a larger one the inch decimals apply for
        // format D, and 3 decimals otherwise.
        if (c.unit < 10.0f)
            c.decimals = zdispfmt->metric_decimals;
        else
            c.decimals = zdispfmt->inch_format == 'D' ? zdispfmt->inch_decimals : 3;
        console_end_line();
        opt_get_section(false, &ref);
    }
    zscandata* scan = nullptr;
    if (msgcode_ok())
        proc_scan_start(&ref, &seldata_global, 1, xform, nullptr, 2, &scan);
    zitem* it = nullptr;
    // proc_scan_next gets the address of scan and may change it, so c.scan is set again after each
    // call. The loop tests the item and not the return value: an item that comes with a null
    // return is still handled before the loop stops.
    zscandata* active = scan != nullptr && msgcode_ok() ? proc_scan_next(&scan, &it) : nullptr;
    c.scan = scan;
    int last_kind = -1;
    while (msgcode_ok() && it != nullptr) {
        // A section item met at section depth 0 gets no row. It is freed, and the heading for the
        // scan's new position is written at once, before it is known whether the next item gives a
        // row.
        if (it->kind == TSECTION && scan != nullptr && scan->section_depth == 0) {
            item_free(&it);
            if (active == nullptr)
                break;
            active = proc_scan_next(&scan, &it);
            c.scan = scan;
            if (active != nullptr || it != nullptr)
                list_section_heading(c);
            continue;
        }
        int level = scan != nullptr ? scan_level(scan) : 0;
        // Capped before use, since the column header and the row both derive their indent from
        // c.level.
        c.level = level < LEVEL_INDENT_MAX ? level : LEVEL_INDENT_MAX;
        if (it->kind != TNULL) {
            list_section_heading(c);
            // last_kind is carried across section headings, so a new section that starts with the
            // same kind gets no second column header. Different dimension kinds in a row also
            // count as one run.
            if (it->kind != last_kind && !(dimension_kind(it->kind) && dimension_kind(last_kind)))
                list_kind_header(it->kind, c);
            last_kind = it->kind;
            if (c.level >= 2)
                blanks((c.level - 1) * 2);
            list_row(c, it);
        }
        item_free(&it);
        if (active == nullptr)
            break;
        active = proc_scan_next(&scan, &it);
        c.scan = scan;
    }
    // When a message code stops the loop, the item just fetched has been neither listed nor freed,
    // so it is released here.
    if (it != nullptr)
        item_free(&it);
    if (scan != nullptr)
        scan_end(&scan);
    if (redirected) {
        // The pending code is set aside so that msgcode_ok can tell whether the close itself
        // worked. After a good close the earlier code comes back; after a failed one the code of
        // the close replaces it.
        zmsgcode kept = zstate->msgcode;
        msgcode_clear();
        output_close();
        if (msgcode_ok())
            zstate->msgcode = kept;
    }
    // Has to follow the redirection block, which may have just put a kept ZZSTOP back.
    if (msgcode_is("ZZSTOP"))
        msgcode_clear();
    // The scan was given this shared filter, so it is reset on every path, also after an early
    // failure.
    filter_reset(&seldata_global);
    if (format_pushed)
        dispfmt_set(c.unit, saved_format);
    // ref starts zero-initialised, so this call is also reached with an empty reference when a
    // failure came before opt_get_section.
    itemref_release_doc(&ref);
}
