// HPGL plot reader: the commands of a plot taken one by one (hpgl_tokens.h)
// and drawn into lines, arcs, circles and texts under group sections.

#include "kernel/exchange/hpgl_command.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "kernel/draw/text_item.h"
#include "kernel/geom/point.h"
#include "kernel/geom/segment.h"
#include "kernel/model/document.h"
#include "kernel/core/file_numbers.h"
#include "kernel/core/import_skips.h"
#include "kernel/core/item.h"
#include "kernel/ruletypes/font_table.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

// ---- Reading a plot ----------------------------------------------------

namespace {

// Turns the bytes of an HPGL plot into one linked list of items. hpgl_read fills a buffer block by
// block, takes one command at a time from it and hands it to command_run, which either changes the
// plotter state in zhpglstate or draws. Drawing passes through hpgl_group_check first, so a
// section marker stands ahead of the elements of its pen and line type. The markers get their line
// numbers in a last pass, once their count is known. A set message code ends the reading loop.
constexpr int HPGL_BLOCK = 4096;
constexpr int HPGL_CARRY = 256;   // room in front of the data for a command spanning two blocks
constexpr float HPGL_DEG_TO_RAD = 0.01745329f;
constexpr int16_t HPGL_DEFAULT_POINTAGE = 2;
constexpr float HPGL_DEFAULT_TEXT_SIZE = 3.75f;
constexpr float HPGL_TEXT_SIZE_FACTOR = 15.0f;
constexpr int HPGL_NUMBERS_MAX = 64;
constexpr int HPGL_LINE_LIMIT = 30000;
constexpr float PI_F = 3.14159265f;

// These are the numbers hpgl_next_command returns for the mnemonics; they must stay in step with
// its command table, as must the plain numbers in skipped_count.
enum : int {
    MN_AA = 3, MN_AR = 7, MN_CI = 12, MN_DF = 18, MN_DI = 19, MN_DT = 24, MN_EA = 25, MN_ER = 28,
    MN_IN = 37, MN_LT = 43, MN_PA = 59, MN_PD = 61, MN_PR = 64, MN_PU = 67, MN_RA = 68, MN_RR = 70,
    MN_SI = 74, MN_SP = 77,
};

// The plotter as the commands so far have left it, plus the list being built. Positions are in
// millimetres and text_angle is in radians. tail starts as the address of head inside this same
// struct, so a copied state would go on appending through the original.
struct zhpglstate {
    zdoc_tag* doc;
    uint8_t pen_down;
    zcoord_tag pos;
    int16_t pen;
    int16_t line_type;
    int16_t pointage;
    char terminator;
    int32_t command;
    float text_size;
    float text_angle;
    // Kept by a reset:
    bool have_group;
    // Pen and line type of the section now open, while pen and line_type above are the selected
    // ones; hpgl_group_check compares the two pairs.
    int16_t group_pen;
    int16_t group_line_type;
    int32_t group_elements;
    int32_t group_sections;
    zhpglgroup* groups;
    zitem* head;
    zitem** tail;
};

// Runs at the start and again for DF and IN, which may stand in the middle of a plot. It therefore
// leaves the lists and the group fields alone: clearing them would lose the items already read.
void state_reset(zhpglstate* s)
{
    s->pen_down = 0;
    s->pos = zcoord_tag{0.0f, 0.0f};
    s->pen = 0;
    s->line_type = -1;
    s->pointage = HPGL_DEFAULT_POINTAGE;
    s->terminator = '\x03';
    s->text_size = HPGL_DEFAULT_TEXT_SIZE;
    s->text_angle = 0.0f;
}

// The finite reals of a parameter text, up to the first word that is none.
int numbers_read(const char* params, float* out)
{
    // Words must be parted by blanks or tabs: "10 20 x 30" gives 2 numbers, because the x ends the
    // reading. The caller's array needs room for HPGL_NUMBERS_MAX values.
    int n = 0;
    const char* p = params;
    while (n < HPGL_NUMBERS_MAX) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0')
            break;
        char* end = nullptr;
        double v = std::strtod(p, &end);
        if (end == p || !real_in_file_range(v) || (*end != '\0' && *end != ' ' && *end != '\t'))
            break;
        out[n++] = static_cast<float>(v);
        p = end;
    }
    return n;
}

// Adds at the end without walking the list. A null item, from a failed allocation, is ignored.
void append(zhpglstate* s, zitem* it)
{
    if (it == nullptr)
        return;
    *s->tail = it;
    s->tail = &it->link;
}

// Position of the pair in the group list, or -1 when memory runs out. A new pair goes to the end,
// so positions already used in section classes stay valid.
int hpgl_group_index(zhpglstate* s, int16_t pen, int16_t line_type)
{
    int i = 0;
    zhpglgroup** link = &s->groups;
    for (; *link != nullptr; link = &(*link)->next, ++i)
        if ((*link)->pen == pen && (*link)->line_type == line_type)
            return i;
    zhpglgroup* g = new (std::nothrow) zhpglgroup{pen, line_type, nullptr};
    if (g == nullptr)
        return -1;
    *link = g;
    return i;
}

// Called once ahead of each drawing element. It opens a section when there is none yet, when pen
// or line type differ from the open section's, or when that section has its 300 elements. Merely
// selecting a pen therefore opens nothing.
void hpgl_group_check(zhpglstate* s)
{
    if (!s->have_group || s->group_pen != s->pen || s->group_line_type != s->line_type ||
        s->group_elements > HPGL_GROUP_ELEMENTS - 1) {
        int g = hpgl_group_index(s, s->pen, s->line_type);
        if (g < 0) {
            msgcode_set("UILSPA");
            return;
        }
        zitem* marker = item_new_section();
        if (marker != nullptr) {
            marker->line = 0;
            // The first group gets class 901, the second 902; groups past position 8000 share
            // class 8901.
            marker->sclass = static_cast<int16_t>(901 + (g > 8000 ? 8000 : g));
            append(s, marker);
        }
        ++s->group_sections;
        s->group_elements = 0;
    }
    // Counts the element about to be drawn, even if it then turns out to have no length and makes
    // no item.
    ++s->group_elements;
    s->have_group = true;
    s->group_pen = s->pen;
    s->group_line_type = s->line_type;
}

// A line item with the attributes of the current pen but no geometry yet; the caller fills in the
// segment and appends it. Null if no item could be made.
zitem* segment_item(zhpglstate* s)
{
    zitem* it = nullptr;
    item_new(&it, TLINE);
    if (it == nullptr)
        return nullptr;
    it->line = 0;
    it->type = hpgl_pen_rule_type(s->pen);
    it->pointage = s->pointage;
    return it;
}

// With the pen up this only moves. The position is updated in either case, also when the target
// equals the current point and no item is made.
void hpgl_line_to(zhpglstate* s, zcoord_tag to)
{
    if (s->pen_down != 0) {
        hpgl_group_check(s);
        if (!point_same(&s->pos, &to)) {
            if (zitem* it = segment_item(s)) {
                seg_set_line(&item_as_line(it)->seg, &s->pos, &to);
                append(s, it);
            }
        }
    }
    s->pos = to;
}

// Turns the vector from centre to pen by sweep (radians) to find the end point: pen at (10, 0),
// centre (0, 0) and a quarter turn give (0, 10). The pen ends there. It draws whether the pen is
// up or down.
void arc_about(zhpglstate* s, zcoord_tag centre, float sweep)
{
    float dx = s->pos.x - centre.x, dy = s->pos.y - centre.y;
    float c = std::cos(sweep), sn = std::sin(sweep);
    zcoord_tag end{centre.x + dx * c - dy * sn, centre.y + dx * sn + dy * c};
    float r = std::sqrt(dx * dx + dy * dy);
    hpgl_group_check(s);
    // Below half a turn, equal ends mean there is nothing to draw. A full turn also ends where it
    // starts but is a real circle, so from half a turn on the test is whether the radius vanishes.
    bool nothing = std::fabs(sweep) < PI_F ? point_same(&s->pos, &end) : point_same(&s->pos, &centre);
    if (!nothing) {
        if (zitem* it = segment_item(s)) {
            zgeomline_tag& g = item_as_line(it)->seg;
            g.start = s->pos;
            g.end = end;
            g.centre = centre;
            g.radius = r;
            g.sweep = sweep;
            seg_recompute(&g);
            append(s, it);
        }
    }
    s->pos = end;
}

// Draws the outline as four lines with the pen forced down, then restores the pen state and the
// starting position. Each side counts as an element, so a section can fill up between two sides.
void rectangle(zhpglstate* s, zcoord_tag corner)
{
    zcoord_tag start = s->pos;
    uint8_t pen = s->pen_down;
    s->pen_down = 1;
    hpgl_line_to(s, zcoord_tag{start.x, corner.y});
    hpgl_line_to(s, corner);
    hpgl_line_to(s, zcoord_tag{corner.x, start.y});
    hpgl_line_to(s, start);
    s->pen_down = pen;
    s->pos = start;
}

// Places the text at the pen position and moves the pen on by the text's width along its angle, so
// a following label continues behind it. If no item is made, the pen stays.
void label(zhpglstate* s, const char* text)
{
    hpgl_group_check(s);
    int16_t code = 0;
    zfontdata* font = font_current_data(s->doc, &code);
    float size3[3] = {s->text_size, s->text_angle, 0.0f};
    zitem* it = nullptr;
    item_new_text(font, 0.0f, 1.0f, text, static_cast<int>(std::strlen(text)), &s->pos, size3, code, &it);
    if (it == nullptr)
        return;
    float width = item_as_text(it)->width;
    // A text's font code and justification share the fields that carry a
    // line's rule type and pointage: the label keeps the document's font and
    // the bottom-left justification it was made with, so that it starts at
    // the pen position as the plotter draws it. (The pen's rule type and the
    // pointage 2 written there gave it a font numbered like the rule type and
    // the top-right justification: the label ended at the pen and hung below
    // it.) Its pen still shows in the class of its group section.
    it->line = 0;
    append(s, it);
    zcoord_tag next{};
    point_polar_offset(&s->pos, width, s->text_angle, &next);
    s->pos = next;
}

// Commands that draw or move what the plot shows and that the import does not
// carry out: each one passed over is counted by its name. Setup commands that
// change nothing drawn are not counted.
void skipped_count(int number)
{
    static constexpr struct {
        int number;
        const char* kind;
    } drawn[] = {{27, "EP edge polygon"}, {30, "EW edge wedge"},  {31, "FP fill polygon"},
                 {69, "RO rotation"},     {72, "SC scaling"},     {76, "SM symbol mode"},
                 {81, "UC user character"}, {84, "WG filled wedge"}};
    for (const auto& d : drawn)
        if (d.number == number)
            import_skip_count(d.kind);
}

// Carries out one command on the state. Commands with too few readable numbers draw nothing, and
// lengths are divided by 40 to get millimetres.
void command_run(zhpglstate* s, int number, const char* params)
{
    float v[HPGL_NUMBERS_MAX];
    int n = 0;
    switch (number) {
    case MN_PA:
    case MN_PD:
    case MN_PR:
    case MN_PU:
        if (number == MN_PD)
            s->pen_down = 1;
        else if (number == MN_PU)
            s->pen_down = 0;
        n = numbers_read(params, v);
        // Takes the numbers in pairs and ignores an odd last one. With no pair, PD and PU just
        // switch the pen. In PR each pair starts from the point before it: "400 0 0 400" from (0,
        // 0) goes to (10, 0), then (10, 10).
        for (int i = 0; i + 1 < n && msgcode_ok(); i += 2) {
            zcoord_tag to{v[i] / HPGL_UNITS_PER_MM, v[i + 1] / HPGL_UNITS_PER_MM};
            if (number == MN_PR) {
                to.x += s->pos.x;
                to.y += s->pos.y;
            }
            hpgl_line_to(s, to);
        }
        break;
    case MN_AA:
    case MN_AR:
        if (numbers_read(params, v) >= 3) {
            zcoord_tag c{v[0] / HPGL_UNITS_PER_MM, v[1] / HPGL_UNITS_PER_MM};
            if (number == MN_AR) {
                c.x += s->pos.x;
                c.y += s->pos.y;
            }
            arc_about(s, c, v[2] * HPGL_DEG_TO_RAD);
        }
        break;
    case MN_CI:
        // A negative radius only says where the plotter starts drawing the
        // circle: the full circle made has the radius's size.
        if (numbers_read(params, v) >= 1) {
            hpgl_group_check(s);
            if (zitem* it = segment_item(s)) {
                seg_full_circle(&item_as_line(it)->seg, s->pos.x, s->pos.y, std::fabs(v[0]) / HPGL_UNITS_PER_MM);
                append(s, it);
            }
        }
        break;
    case MN_EA:
    case MN_ER:
    case MN_RA:
    case MN_RR:
        if (numbers_read(params, v) >= 2) {
            zcoord_tag c{v[0] / HPGL_UNITS_PER_MM, v[1] / HPGL_UNITS_PER_MM};
            if (number == MN_ER || number == MN_RR) {
                c.x += s->pos.x;
                c.y += s->pos.y;
            }
            rectangle(s, c);
        }
        break;
    case HPGL_LB:
        label(s, params);
        break;
    case MN_DI:
        // The two numbers are run and rise: "0 1" gives a quarter turn, text running upwards.
        if (numbers_read(params, v) >= 2)
            s->text_angle = std::atan2(v[1], v[0]);
        break;
    case MN_SI:
        // Only the second number, the height, counts: 0.25 gives 3.75, the same size as the
        // default.
        if (numbers_read(params, v) >= 2)
            s->text_size = v[1] * HPGL_TEXT_SIZE_FACTOR;
        break;
    case MN_DT:
        // Used from the next command on, as the character that ends a label; without a parameter
        // it goes back to the default one.
        s->terminator = params[0] != '\0' ? params[0] : '\x03';
        break;
    case MN_LT:
    {
        int16_t type = -1;
        n = numbers_read(params, v);
        // A missing number, or one that does not fit 16 bits, selects -1, the line type a reset
        // also sets.
        s->line_type = n >= 1 && real_to_short(v[0], &type) ? type : -1;
        break;
    }
    case MN_SP: {
        int16_t pen = 0;
        if (numbers_read(params, v) >= 1 && real_to_short(v[0], &pen))
            s->pen = pen;
        break;
    }
    case MN_DF:
    case MN_IN:
        state_reset(s);
        break;
    default:
        skipped_count(number);
        break;
    }
}

// Numbers the group-section markers; a list that would pass line 30000 ends
// before the marker that would.
void hpgl_number_sections(zhpglstate* s)
{
    // The step shrinks so that the numbers fit: 299 sections end at 29900 with step 100, 300
    // sections end at 3000 with step 10, and 2999 end at 29990.
    int step = s->group_sections <= 299 ? 100 : s->group_sections <= 2999 ? 10 : 1;
    int next = step;
    for (zitem** link = &s->head; *link != nullptr; link = &(*link)->link) {
        if ((*link)->kind != TSECTION)
            continue;
        if (next > HPGL_LINE_LIMIT) {
            itemlist_free(link);
            // The old tail lay in the freed part, so it is moved back to the new end.
            s->tail = link;
            return;
        }
        (*link)->line = static_cast<int16_t>(next);
        next += step;
    }
}

} // namespace

// The range test is needed because SP stores whatever 16-bit number it reads, negative ones
// included.
int16_t hpgl_pen_rule_type(int pen)
{
    static const int16_t types[8] = {0, 1, 2, 96, 11, 6, 34, 30};
    return pen >= 0 && pen <= 7 ? types[pen] : 1;
}

// Each next pointer is read before its group is deleted. The caller's pointer becomes null, so a
// second call finds an empty list.
void hpgl_groups_free(zhpglgroup** groups)
{
    zhpglgroup* g = *groups;
    while (g != nullptr) {
        zhpglgroup* next = g->next;
        delete g;
        g = next;
    }
    *groups = nullptr;
}

// The caller owns both lists and must free them, also when a message code is set: what was read up
// to that point is still handed over.
void hpgl_read(zdoc_tag* doc, const iofnptrs* fns, zitem** elements, zhpglgroup** groups)
{
    *elements = nullptr;
    *groups = nullptr;
    iostat* in = nullptr;
    newiostat(&in);
    if (in == nullptr) {
        msgcode_set("UILSPA");
        return;
    }
    char status[7] = "      ";
    if (fns != nullptr)
        setiofnptrs(in, fns, 0, status);
    else
        setiodevicec(doc != nullptr ? doc->name : "", 1, in, status);
    // A blank first character in the status means success, so the file is opened only if the setup
    // above went well.
    if (status[0] == ' ')
        openioc(1, 0, 0, 0, in, status);
    if (status[0] != ' ') {
        msgcode_set(status);
        deliostat(&in);
        return;
    }
    // Zeroing here matters for the fields state_reset leaves alone, such as have_group and groups.
    zhpglstate s{};
    s.doc = doc;
    s.head = nullptr;
    s.tail = &s.head;
    state_reset(&s);
    // The extra byte holds the zero that fill writes behind the data.
    std::vector<char> buffer(static_cast<size_t>(HPGL_CARRY + HPGL_BLOCK + 1), '\0');
    char* buf = buffer.data();
    // Fills the data area behind the carry room; the count read.
    auto fill = [&]() {
        int got = 0;
        // One read may give fewer bytes than asked for, so reading goes on until the block is
        // full, the file ends or nothing more comes.
        while (got < HPGL_BLOCK && !ioeofc(in)) {
            int32_t r = ioreadbuf(in, buf + HPGL_CARRY + got, HPGL_BLOCK - got);
            if (r <= 0)
                break;
            got += r;
        }
        buf[HPGL_CARRY + got] = '\0';
        return got;
    };
    int end = HPGL_CARRY + fill();
    int pos = HPGL_CARRY;
    char params[HPGL_PARAM_MAX + 1];
    while (msgcode_ok()) {
        // Refills only after a full block, as a shorter one was the last. At position 4200 of 4352
        // the remaining 152 bytes move to 104 to 255, directly in front of the new block at 256,
        // and reading goes on at 104. A command cut by the block's end is thus whole again.
        if (pos > HPGL_BLOCK && end == HPGL_CARRY + HPGL_BLOCK) {
            int rest = end - pos;
            if (rest > HPGL_CARRY)
                rest = HPGL_CARRY;
            std::memmove(buf + HPGL_CARRY - rest, buf + end - rest, static_cast<size_t>(rest));
            end = HPGL_CARRY + fill();
            pos = HPGL_CARRY - rest;
        }
        if (pos >= end)
            break;
        const char* cursor = buf + pos;
        int number = hpgl_next_command(&cursor, params, s.terminator);
        pos = static_cast<int>(cursor - buf);
        if (number == -2) {
            ++pos;   // a NUL byte inside the data ends nothing
            continue;
        }
        s.command = number;
        command_run(&s, number, params);
        if (zstate->interrupt != 0)
            msgcode_set("ZZSTOP");
    }
    hpgl_number_sections(&s);
    *elements = s.head;
    *groups = s.groups;
    char close_status[7] = "      ";
    closeio(in, close_status);
    deliostat(&in);
    // An error on closing is reported only if no earlier message would be overwritten by it.
    if (msgcode_ok() && close_status[0] != ' ')
        msgcode_set(close_status);
}
