// PostScript import: paths and their painting, line state, colours with the
// import's colour table, and the structure operators (groups, compound paths,
// clip groups) that decide which list an item goes to and clip the content of
// a clip group by its path. Coordinates are points as read; items are made in
// millimetres.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/contour/compound_loops.h"
#include "kernel/core/item.h"
#include "kernel/exchange/epsf_import.h"
#include "kernel/exchange/export_out.h"
#include "kernel/geom/segment.h"
#include "kernel/ruletypes/stroke_outline.h"

namespace {

constexpr double CLOSE_GAP = 0.005;   // points: a smaller gap needs no closing line

zepsfinstate* st()
{
    return epsf_in_state();
}

float mm(double points)
{
    // The test's 72 points come out as 25.4 mm. The division is done in double and narrowed once,
    // so stored coordinates lose precision only here.
    return static_cast<float>(points / static_cast<double>(EPSF_IN_PT_PER_MM));
}

void list_append(zepsflist* list, zitem* item)
{
    itemlist_append_tail(item, &list->head, &list->tail);
}

// Inside a compound path, the subpaths after the first share its sections.
bool section_suppressed()
{
    // epsf_in_paint_op raises painted before the operator runs, so the first subpath of a compound
    // sees 1 and opens its sections, and the second sees 2 and finds them open.
    const zepsfinstate* s = st();
    return s->compound_level > 0 && s->painted > 1 && s->open_sections > 0;
}

}  // namespace

void epsf_in_closepath(zepsfinstate* s)
{
    if (std::fabs(s->start_x - s->cur_x) > CLOSE_GAP || std::fabs(s->start_y - s->cur_y) > CLOSE_GAP)
        list_append(&s->path, epsf_in_line(s->cur_x, s->cur_y, s->start_x, s->start_y));
}

void epsf_in_moveto()
{
    zepsfinstate* s = st();
    double v[2];
    if (epsf_in_operands(v, 2) != 2)
        return epsf_in_fail(EPSF_ERR_COUNT);
    // A current point left by an earlier "m" must first be used up by a painting operator or "n".
    // "10 10 m 20 20 m" therefore fails with the path error.
    if (!s->no_point)
        return epsf_in_fail(EPSF_ERR_PATH);
    s->cur_x = s->start_x = v[0];
    s->cur_y = s->start_y = v[1];
    s->no_point = false;
}

void epsf_in_lineto()
{
    zepsfinstate* s = st();
    double v[2];
    if (s->no_point)
        return epsf_in_fail(EPSF_ERR_PATH);
    if (epsf_in_operands(v, 2) != 2)
        return epsf_in_fail(EPSF_ERR_COUNT);
    // The length of the second line drawn in this mode is kept as area_width. It is measured from
    // the current point, so this has to come before cur_x and cur_y move on.
    if (s->text_type == 1) {
        if (++s->area_segments == 2)
            s->area_width = std::hypot(v[0] - s->cur_x, v[1] - s->cur_y);
    }
    list_append(&s->path, epsf_in_line(s->cur_x, s->cur_y, v[0], v[1]));
    s->cur_x = v[0];
    s->cur_y = v[1];
    s->path_empty = false;
}

void epsf_in_curveto(char op)
{
    zepsfinstate* s = st();
    double v[6];
    // "c" brings two control points and the end. "v" and "y" bring one control point and the end,
    // and the missing control point is made up below.
    const int want = (op == 'c' || op == 'C') ? 6 : 4;
    if (epsf_in_operands(v, want) != want)
        return epsf_in_fail(EPSF_ERR_COUNT);
    // Four x,y pairs in the order epsf_in_bezier expects: start, control 1, control 2, end. The
    // start is the current point.
    double p[8] = {s->cur_x, s->cur_y};
    if (want == 6) {
        std::memcpy(p + 2, v, 6 * sizeof(double));
    } else if (op == 'v' || op == 'V') {
        // For "v" the first control point coincides with the start of the curve.
        p[2] = s->cur_x;
        p[3] = s->cur_y;
        std::memcpy(p + 4, v, 4 * sizeof(double));
    } else {
        p[2] = v[0];
        p[3] = v[1];
        // For "y" the second control point coincides with the end. With operands 1 2 3 4, control
        // 1 is (1,2), and control 2 and the end are both (3,4).
        p[4] = p[6] = v[2];
        p[5] = p[7] = v[3];
    }
    list_append(&s->path, epsf_in_bezier(p));
    s->cur_x = p[6];
    s->cur_y = p[7];
    s->path_empty = false;
}

namespace {

// What the three painting operators share: false when there is nothing to
// paint (an empty path ends; a path without a current point fails unless it
// is filled); otherwise the path is closed unless only stroked.
bool paint_begin(zepsfinstate* s, bool fill, bool close)
{
    // Tested before no_point, so a lone "m" followed by a painting operator ends quietly, without
    // an error and without opening a section.
    if (s->path_empty) {
        s->no_point = true;
        return false;
    }
    if (s->no_point) {
        if (!fill)
            epsf_in_fail(EPSF_ERR_PATH);
        return false;
    }
    if (close)
        epsf_in_closepath(s);
    return true;
}

// The painted path goes to the list the reader fills (the main list, or the
// clipped content of a clip group) unless a compound path already holds it.
void paint_end(zepsfinstate* s)
{
    // While a compound path is being painted the items stay in s->path, where further subpaths are
    // appended until compound_end takes them all as one list.
    if (s->painted == 0 && s->target == 0)
        epsf_in_list_move(&s->main, &s->path);
    else if (s->painted == 0 && s->target == 2)
        epsf_in_list_move(&s->clipped, &s->path);
    s->path_empty = true;
    s->no_point = true;
}

int16_t paint_style(const zepsfinstate* s)
{
    // Gives 0 to 8 for the three joins and three caps. Callers add 1 for a stroke and 11 for a
    // fill with stroke: cap 2 and join 1 give 7, hence codes 8 and 18.
    return static_cast<int16_t>(s->join + 3 * s->cap);
}

}  // namespace

void epsf_in_stroke()
{
    zepsfinstate* s = st();
    if (!paint_begin(s, false, false))
        return;
    // The test stands outside epsf_in_section_open because the counter is raised in the argument
    // list. Without it, each suppressed subpath would use up a section number.
    if (!section_suppressed())
        epsf_in_section_open("S", s->stroke_class, ++s->s_counter, static_cast<int16_t>(1 + paint_style(s)),
                             s->line_width);
    paint_end(s);
}

namespace {

// A filled path: its "G" section (of the given colour, stroke code and
// width) and its "P" section of the fill colour.
void paint_filled(zepsfinstate* s, int32_t g_class, int16_t g_stroke, float g_width)
{
    // "G" is opened first, so "P" is nested in it. Both must be in the list before paint_end
    // appends the path, or the lines would precede their sections.
    if (!section_suppressed())
        epsf_in_section_open("G", g_class, ++s->g_counter, g_stroke, g_width);
    if (!section_suppressed())
        epsf_in_section_open("P", s->fill_class, ++s->p_counter, 20, 0.0f);
    paint_end(s);
}

}  // namespace

void epsf_in_fill_stroke()
{
    zepsfinstate* s = st();
    if (paint_begin(s, false, true))
        paint_filled(s, s->stroke_class, static_cast<int16_t>(11 + paint_style(s)), s->line_width);
}

void epsf_in_fill()
{
    zepsfinstate* s = st();
    // With no stroke the "G" section takes the fill colour, the fixed code 10 and zero width,
    // which lies between the stroke codes 1 to 9 and the fill and stroke codes 11 to 19.
    if (paint_begin(s, true, true))
        paint_filled(s, s->fill_class, 10, 0.0f);
}

void epsf_in_no_paint()
{
    zepsfinstate* s = st();
    if (!s->path_empty && s->no_point)
        return epsf_in_fail(EPSF_ERR_PATH);
    s->no_point = true;
    // After a "W" the path has already been moved to a clip or compound list, so the usual "W n"
    // frees an empty list here and the clip path survives.
    epsf_in_list_free(&s->path);
}

namespace {

// "J" and "j": one integer 0, 1 or 2.
void style_value(int32_t* field)
{
    double v = 0;
    if (epsf_in_operands(&v, 1) < 1)
        return epsf_in_fail(EPSF_ERR_COUNT);
    // Compared as doubles before the cast, so 1.5 is refused and not cut to 1. paint_style relies
    // on the range 0 to 2 to keep its codes distinct.
    if (v != 0.0 && v != 1.0 && v != 2.0)
        return epsf_in_fail(EPSF_ERR_VALUE);
    *field = static_cast<int32_t>(v);
}

void line_width()
{
    double v = 0;
    if (epsf_in_operands(&v, 1) < 1)
        return epsf_in_fail(EPSF_ERR_COUNT);
    // Written as a negated range so that a value that is not a number fails too. The limit applies
    // to points, before the conversion to millimetres.
    if (!(v >= 0.0 && v <= 20000.0))
        return epsf_in_fail(EPSF_ERR_VALUE);
    st()->line_width = mm(v);
}

bool unit_range(double v)
{
    return v >= 0.0 && v <= 1.0;
}

void colour_set(bool fill, const float cmyk[4], const std::string& name)
{
    // Keeps the percentages and name as given, and the class number that later sections carry. The
    // number comes from the shared colour table, so fill and stroke of the same colour get the
    // same class.
    zepsfinstate* s = st();
    float* dest = fill ? s->fill_cmyk : s->stroke_cmyk;
    std::memcpy(dest, cmyk, 4 * sizeof(float));
    (fill ? s->fill_name : s->stroke_name) = name;
    const int32_t number = epsf_in_colour_class(cmyk[0], cmyk[1], cmyk[2], cmyk[3], name);
    (fill ? s->fill_class : s->stroke_class) = number;
}

}  // namespace

void epsf_in_gray(bool fill)
{
    double v = 0;
    if (epsf_in_operands(&v, 1) != 1)
        return epsf_in_fail(EPSF_ERR_COUNT);
    if (!unit_range(v))
        return epsf_in_fail(EPSF_ERR_VALUE);
    // Gray 1 is white and 0 is black, so the value is turned into a percentage of black. A fill is
    // then cut to a whole per cent: 0.333 gives 66 as fill but 66.7 as stroke, which makes two
    // table entries.
    float black = static_cast<float>(100.0 - 100.0 * v);
    if (fill)
        black = std::trunc(black);
    const float cmyk[4] = {0, 0, 0, black};
    colour_set(fill, cmyk, std::string());
}

void epsf_in_cmyk(bool fill)
{
    double v[4];
    if (epsf_in_operands(v, 4) != 4)
        return epsf_in_fail(EPSF_ERR_COUNT);
    for (double x : v)
        if (!unit_range(x))
            return epsf_in_fail(EPSF_ERR_VALUE);
    const float cmyk[4] = {static_cast<float>(v[0] * 100), static_cast<float>(v[1] * 100),
                           static_cast<float>(v[2] * 100), static_cast<float>(v[3] * 100)};
    colour_set(fill, cmyk, std::string());
}

void epsf_in_custom_colour(bool fill)
{
    zepsfinstate* s = st();
    double v[5];
    if (epsf_in_operands(v, 5) != 5)
        return epsf_in_fail(EPSF_ERR_COUNT);
    for (int k = 0; k < 4; ++k)
        if (!unit_range(v[k]))
            return epsf_in_fail(EPSF_ERR_VALUE);
    if (!(v[4] >= 0.0 && v[4] <= 100.0))
        return epsf_in_fail(EPSF_ERR_VALUE);
    float cmyk[4];
    // The fifth operand is a tint that takes colour away: 0 keeps the full colour and 1 leaves
    // none. Cyan 0.8 with tint 0.25 gives 0.75 * 0.8 * 100 = 60 per cent.
    for (int k = 0; k < 4; ++k)
        cmyk[k] = static_cast<float>((1.0 - v[4]) * v[k] * 100.0);
    std::string name;
    // Swapping takes the name out of text_b, so a later operator does not find this colour's name
    // there.
    name.swap(s->text_b);
    if (!name.empty() && name[0] == '*')
        name[0] = '_';
    colour_set(fill, cmyk, name);
}

zitem* epsf_in_line(double x0, double y0, double x1, double y1)
{
    zitem* it = nullptr;
    if (item_new(&it, TLINE) == nullptr)
        return nullptr;
    zlineitem* l = item_as_line(it);
    l->type = st()->seg_type;
    l->pointage = 0;
    l->bridges = nullptr;
    l->seg.start = {mm(x0), mm(y0)};
    l->seg.end = {mm(x1), mm(y1)};
    // Worked out from the millimetre ends already rounded to float, so the length agrees with the
    // stored points and not with the unrounded operands.
    l->seg.length = static_cast<float>(std::hypot(static_cast<double>(l->seg.end.x) - l->seg.start.x,
                                                  static_cast<double>(l->seg.end.y) - l->seg.start.y));
    l->seg.radius = -1.0f;
    l->seg.centre = {0.0f, 0.0f};
    l->seg.sweep = 0.0f;
    return it;
}

zitem* epsf_in_bezier(const double* p)
{
    zitem* it = nullptr;
    if (item_new(&it, TBEZIER) == nullptr)
        return nullptr;
    // p holds eight coordinates in points: start, two control points and end, each as x then y.
    zbezier* b = item_as_bezier(it);
    b->type = st()->seg_type;
    b->pointage = 0;
    b->start = {mm(p[0]), mm(p[1])};
    b->control1 = {mm(p[2]), mm(p[3])};
    b->control2 = {mm(p[4]), mm(p[5])};
    b->end = {mm(p[6]), mm(p[7])};
    return it;
}

void epsf_in_section_open(const char* prefix, int32_t cls, int32_t number, int16_t stroke, float width)
{
    // Checked here as well, for callers that do not test it themselves. Nothing is then added or
    // counted, so epsf_in_section_close stays in balance.
    if (section_suppressed())
        return;
    zepsfinstate* s = st();
    zitem* it = item_new_section();
    if (it == nullptr)
        return;
    zsectitem* sec = item_as_section(it);
    // The field has 16 bits, so the number stops at 32767 here, while the name below still carries
    // the full number.
    sec->line = static_cast<int16_t>(number > 32767 ? 32767 : number);
    // Classes are table positions shifted by 1000: the first colour gives 1001, and class 0 gives
    // 1000.
    sec->sclass = static_cast<int16_t>(cls + 1000);
    // prefix and number in decimal, cut to the field
    char digits[12];
    int nd = 0;
    // Digits are collected from the last to the first, and written out backwards below: 12 is
    // stored as '2', '1'. The nd == 0 test makes zero yield one digit.
    for (uint32_t v = static_cast<uint32_t>(number < 0 ? 0 : number); nd == 0 || v > 0; v /= 10)
        digits[nd++] = static_cast<char>('0' + v % 10);
    int at = 0;
    for (const char* p = prefix; *p != '\0' && at < section_name_len; ++p)
        sec->name[at++] = *p;
    while (nd > 0 && at < section_name_len)
        sec->name[at++] = digits[--nd];
    sec->stroke = stroke;
    sec->stroke_width = width;
    ++s->open_sections;
    epsf_in_item_add(it);
}

void epsf_in_section_close()
{
    zepsfinstate* s = st();
    // Without an open section nothing is added, so an end item is only written for a section that
    // was counted when it opened.
    if (s->open_sections <= 0)
        return;
    --s->open_sections;
    epsf_in_item_add(item_new_end());
}

namespace {
int32_t colour_lookup(zepsfinstate* s, float c, float m, float y, float k, const std::string& key);
} // namespace

int32_t epsf_in_colour_class(float c, float m, float y, float k, const std::string& name)
{
    zepsfinstate* s = st();
    // Names are compared on the 20 characters the table keeps.
    std::string key = name.substr(0, 20);
    while (!key.empty() && key.back() == ' ')
        key.pop_back();
    // The cache key is the raw bytes of the four floats followed by the name, so only an identical
    // request hits. Near matches still go through the tolerant search in colour_lookup.
    std::string asked(4 * sizeof(float), '\0');
    const float cmyk[4] = {c, m, y, k};
    std::memcpy(&asked[0], cmyk, sizeof cmyk);
    asked += key;
    const auto known = s->colour_answers.find(asked);
    if (known != s->colour_answers.end())
        return known->second;
    // An answer stays valid because colours are appended at the tail and the search returns the
    // first match. The 0 of a full table is not remembered.
    const int32_t answer = colour_lookup(s, c, m, y, k, key);
    if (answer > 0)
        s->colour_answers.emplace(std::move(asked), answer);
    return answer;
}

namespace {

int32_t colour_lookup(zepsfinstate* s, float c, float m, float y, float k, const std::string& key)
{
    // Positions count from 1, which leaves 0 free to mean that the table is full.
    int32_t position = 0;
    for (const zepsfcolour* r = s->colours; r != nullptr; r = r->next) {
        ++position;
        // Every component must lie within 0.1 per cent. With black 50 in the table, 50.04 reuses
        // that entry, provided the names are equal too.
        if (std::fabs(r->cyan - c) >= 0.1f || std::fabs(r->magenta - m) >= 0.1f || std::fabs(r->yellow - y) >= 0.1f ||
            std::fabs(r->black - k) >= 0.1f)
            continue;
        int len = 20;
        while (len > 0 && r->name[len - 1] == ' ')
            --len;
        if (key.size() == static_cast<size_t>(len) && key.compare(0, key.size(), r->name, key.size()) == 0)
            return position;
    }
    if (s->colour_count >= EPSF_IN_COLOURS_MAX)
        return 0;
    zepsfcolour* r = new zepsfcolour();
    std::memset(r->name, ' ', sizeof r->name);
    // The caller has cut the key to 20 characters, so it fits the field, and the blanks set before
    // it pad the rest. The search strips these blanks again.
    std::memcpy(r->name, key.data(), key.size());
    r->cyan = c;
    r->magenta = m;
    r->yellow = y;
    r->black = k;
    r->next = nullptr;
    if (s->colours_tail != nullptr)
        s->colours_tail->next = r;
    else
        s->colours = r;
    s->colours_tail = r;
    return ++s->colour_count;
}

} // namespace

void epsf_in_paint_op(char op)
{
    zepsfinstate* s = st();
    const bool painting = std::strchr("SsFfBb", op) != nullptr;
    // Must come before the flush: inside a compound path it makes epsf_in_flush return at once,
    // which leaves the sections open for the subpaths that follow.
    if (painting && s->compound_level > 0)
        ++s->painted;
    // A painted path leaves its sections open. The next of these operators closes them, and clips
    // pending content, before it changes the path or a colour.
    if (std::strchr("mSsFfBbNngGkKxX", op) != nullptr)
        epsf_in_flush();
    switch (op) {
    case 'm': epsf_in_moveto(); break;
    case 'l': case 'L': epsf_in_lineto(); break;
    case 'c': case 'C': case 'v': case 'V': case 'y': case 'Y': epsf_in_curveto(op); break;
    case 'h': case 'H': epsf_in_closepath(s); break;
    case 'S': case 's': epsf_in_stroke(); break;
    case 'F': case 'f': epsf_in_fill(); break;
    case 'B': case 'b': epsf_in_fill_stroke(); break;
    case '*': s->text_b.clear(); epsf_in_no_paint(); break;
    case 'N': case 'n': epsf_in_no_paint(); break;
    case 'w': line_width(); break;
    case 'J': style_value(&s->cap); break;
    case 'j': style_value(&s->join); break;
    case 'g': case 'G': epsf_in_gray(op == 'g'); break;
    case 'k': case 'K': epsf_in_cmyk(op == 'k'); break;
    case 'x': case 'X': epsf_in_custom_colour(op == 'x'); break;
    default: break;
    }
}

// ---- Lists, groups, compound paths and clip groups

void epsf_in_item_add(zitem* item)
{
    if (item == nullptr)
        return;
    zepsfinstate* s = st();
    zepsflist* to = &s->main;
    // The order of the tests matters: an item made while a clip path is being collected goes to
    // that path even inside a compound path, and a compound path in turn takes items before the
    // clipped content does.
    if (s->target == 1)
        to = &s->clip[s->clip_level];
    else if (s->compound_level > 0)
        to = &s->compound[s->compound_level];
    else if (s->target == 2)
        to = &s->clipped;
    list_append(to, item);
}

void epsf_in_list_move(zepsflist* to, zepsflist* from)
{
    // The items are relinked and not copied, and the source is emptied, so that just one list owns
    // them. Moving an empty list must leave the target's tail alone, hence the early return.
    if (from->head == nullptr)
        return;
    if (to->tail != nullptr)
        to->tail->link = from->head;
    else
        to->head = from->head;
    to->tail = from->tail;
    *from = zepsflist();
}

void epsf_in_level_down(int32_t* counter)
{
    // Refused before the count changes, so an unmatched "U" fails with the group error and the
    // depth never drops below zero here.
    if (*counter < 1)
        return epsf_in_fail(EPSF_ERR_GROUP);
    --*counter;
}

namespace {

void list_retail(zepsflist* list)
{
    // Needed after helpers that rewrite a list through its head alone. A stale tail would make the
    // next append link to an item no longer in the list.
    list->tail = nullptr;
    if (list->head != nullptr)
        itemlist_tail(list->head, &list->tail);
}

// Clips the content list by one clip-path list (copied, left as it is).
void clip_content(zepsfinstate* s, const zepsflist& path, zepsflist* content)
{
    section_items_join_chains(&content->head);
    items_clip_by_path(path.head, &s->clip_results, &content->head);
    list_retail(content);
}

// Where the clipped content of a nested clip group goes: clipped again by
// every enclosing clip group it lies in, into an enclosing clip path or
// compound path, else to the main list.
void route_clipped(zepsfinstate* s)
{
    // The flush has already clipped the content by the innermost path. With stack 2, 4 and clip
    // level 2, the 4 clips again by clip[1] and the loop ends, so the content goes to the main
    // list. With 2, 3 it joins clip[1] instead.
    int level = s->clip_level;
    for (int k = s->stack_depth; k > 1; --k) {
        const int entry = s->stack[k];
        if (entry == 5)
            break;
        if (entry == 3 && level > 0) {
            epsf_in_list_move(&s->clip[level - 1], &s->clipped);
            return;
        }
        if (entry == 4 && level > 0 && s->clip[level - 1].head != nullptr)
            clip_content(s, s->clip[level - 1], &s->clipped);
        const int below = s->stack[k - 1];
        if (below == 5) {
            epsf_in_list_move(&s->compound[s->compound_level > 0 ? s->compound_level : 0], &s->clipped);
            return;
        }
        --level;
    }
    epsf_in_list_move(&s->main, &s->clipped);
}

void stack_push(zepsfinstate* s, int32_t entry)
{
    // Entries start at index 1, and slot 0 is read as the bottom when the stack is empty. 2, 3 and
    // 4 are a clip group begun with target 0, 1 or 2, and 5 is a compound path.
    s->stack[++s->stack_depth] = entry;
}

bool stack_full(zepsfinstate* s)
{
    if (s->stack_depth < EPSF_IN_STACK)
        return false;
    epsf_in_fail(EPSF_ERR_GROUP);
    return true;
}

void clip_begin(zepsfinstate* s)
{
    epsf_in_flush();
    // Both limits are tested before anything is changed: one bounds the stack, the other keeps
    // clip_level + 1 a usable index into the clip lists.
    if (stack_full(s) || s->clip_level + 1 >= EPSF_IN_LEVELS)
        return epsf_in_fail(EPSF_ERR_GROUP);
    // The entry records the target in force, so it has to be pushed before target becomes 1.
    // clip_end gets it back by subtracting 2.
    stack_push(s, s->target + 2);
    ++s->clip_level;
    s->target = 1;
}

void clip_set(zepsfinstate* s)
{
    // Pending content has to be clipped by the old path before this "W" adds to the clip list.
    epsf_in_flush();
    s->target = 2;
    const int entry = s->stack[s->stack_depth];
    if (entry != 5) {
        epsf_in_list_move(&s->clip[s->clip_level], &s->path);
        return;
    }
    // The clip path is part of a compound path here. If no subpath has opened sections yet, they
    // are opened with class 0, so that the compound has the same form as a painted one.
    if (s->painted == 0) {
        epsf_in_section_open("G", 0, ++s->g_counter, 10, 0.0f);
        epsf_in_section_open("P", 0, ++s->p_counter, 20, 0.0f);
    }
    ++s->painted;
    // Tells compound_end that this compound is a clipping path and not content.
    s->compound_clips[s->compound_level] = true;
    epsf_in_list_move(&s->compound[s->compound_level], &s->path);
}

void clip_end(zepsfinstate* s)
{
    const int ended = s->stack[s->stack_depth];
    if (s->stack_depth < 1 || ended < 2 || ended > 4)
        return epsf_in_fail(EPSF_ERR_GROUP);
    // Has to run while the stack entry and the clip path are still in place, since the flush clips
    // the group's last content by that path and routes it by the stack.
    epsf_in_flush();
    --s->stack_depth;
    if (s->compound_level == 0) {
        s->clip_in_compound = false;
        epsf_in_list_free(&s->clip[s->clip_level]);
        s->target = 0;
        if (s->clip_level > 0)
            --s->clip_level;
    } else {
        s->clip_in_compound = true;
    }
    // Inside another clip group the target returns to what it was at "q": entry 4 gives 2, so the
    // outer group goes on collecting content.
    const int top = s->stack[s->stack_depth];
    if (top >= 2 && top <= 4)
        s->target = ended - 2;
}

void compound_begin(zepsfinstate* s)
{
    epsf_in_flush();
    if (stack_full(s) || s->compound_level + 1 >= EPSF_IN_LEVELS)
        return epsf_in_fail(EPSF_ERR_GROUP);
    // Sections open outside the compound are set aside by level and the count restarts at zero, so
    // compound_end closes only the compound's own sections.
    s->saved_open[s->compound_level] = s->open_sections;
    s->open_sections = 0;
    ++s->compound_level;
    stack_push(s, 5);
    s->saved_open[s->compound_level] = 0;
    s->compound_clips[s->compound_level] = false;
}

void compound_end(zepsfinstate* s)
{
    if (s->compound_level < 1 || s->stack_depth < 1 || s->stack[s->stack_depth] != 5)
        return epsf_in_fail(EPSF_ERR_GROUP);
    const int level = s->compound_level;
    zepsflist* list = &s->compound[level];
    if (level == 1 || s->clip_level == 1)
        s->painted = 0;
    if (s->clip_in_compound && s->clip_level > 1)
        epsf_in_list_move(list, &s->clip[s->clip_level]);
    else
        epsf_in_list_move(list, &s->path);
    // The path was appended first, so the ends fall after its items. This must also precede the
    // drop of compound_level, by which epsf_in_item_add chooses the compound list.
    while (s->open_sections > 0)
        epsf_in_section_close();
    // An inner compound is passed up unflattened, and the outermost one turns the collected
    // outlines into loops in one go.
    if (list->head != nullptr && level <= 1) {
        epsf_in_compound_flatten(list);
        compound_to_loop_sections(&list->head);
        list_retail(list);
    }
    --s->stack_depth;
    const int top = s->stack[s->stack_depth];
    const bool clips = s->compound_clips[level];
    s->compound_clips[level] = false;
    if ((top == 0 || (top >= 2 && top <= 4)) && s->target == 2 && !clips) {
        // A compound painted as content of a clip group stays content, to be
        // clipped: nothing of it is lost. One that holds the group's "W" is
        // its clipping path and goes to the clip-path list.
        epsf_in_list_move(&s->clipped, list);
    } else if (top == 0 && s->target != 2) {
        epsf_in_list_move(&s->main, list);
    } else if (top == 0 || (top >= 2 && top <= 4)) {
        epsf_in_list_move(&s->clip[s->clip_level], list);
    } else if (top == 5 && level > 1) {
        // A nested compound becomes part of the one around it, and its clip mark goes up with it,
        // so the outer compound is also treated as a clipping path.
        epsf_in_list_move(&s->compound[level - 1], list);
        if (clips)
            s->compound_clips[level - 1] = true;
    }
    // A list that was moved is already empty, so this frees items only when none of the branches
    // took them.
    epsf_in_list_free(list);
    epsf_in_level_down(&s->compound_level);
    s->open_sections = s->saved_open[s->compound_level];
    if (s->compound_level == 0)
        s->clip_in_compound = false;
}

} // namespace

void epsf_in_flush()
{
    zepsfinstate* s = st();
    // Sections and content of a compound path in progress must stay together until "*U", which
    // resets painted.
    if (s->painted > 0)
        return;
    while (s->open_sections > 0)
        epsf_in_section_close();
    // A list that begins with a section end has no section around its items, so it is dropped and
    // not clipped.
    if (s->clipped.head != nullptr && s->clipped.head->kind == TNULL)
        epsf_in_list_free(&s->clipped);
    // Content waits in the clipped list until there is both a clip path and something to clip.
    // This also serves a "W" without "q", which uses clip level 0.
    if (s->target == 0 || s->clip[s->clip_level].head == nullptr || s->clipped.head == nullptr)
        return;
    clip_content(s, s->clip[s->clip_level], &s->clipped);
    if (s->stack_depth <= 1)
        epsf_in_list_move(&s->main, &s->clipped);
    else
        route_clipped(s);
}

void epsf_in_compound_flatten(zepsflist* list)
{
    std::vector<zitem*> items = itemlist_unlink_to_vector(list->head);
    // Up to two leading sections are kept, normally "G" and "P", with everything between them and
    // their ends laid flat. G, P, eight lines and two ends come out as the same twelve items, with
    // new ends.
    size_t head = 0;
    while (head < items.size() && head < 2 && items[head]->kind == TSECTION)
        ++head;
    std::vector<zitem*> kept(items.begin(), items.begin() + static_cast<long>(head));
    size_t end = items.size();
    // Takes one item off the back for each kept section, relying on the list ending with their
    // ends. New ends are added after the inner sections are gone.
    for (size_t k = 0; k < head && end > head; ++k)
        item_free(&items[--end]);
    for (size_t k = head; k < end; ++k) {
        if (items[k]->kind == TSECTION || items[k]->kind == TNULL)
            item_free(&items[k]);
        else
            kept.push_back(items[k]);
    }
    for (size_t k = 0; k < head; ++k)
        kept.push_back(item_new_end());
    list->head = itemlist_from_vector(kept);
    list_retail(list);
}

void epsf_in_structure_op(const char* word)
{
    zepsfinstate* s = st();
    if (std::strcmp(word, "u") == 0) {
        // Plain groups only count their depth for the balance check. Unlike "q" and "*u", they do
        // not enter the stack or change where items go.
        ++s->group_depth;
        epsf_in_flush();
    } else if (std::strcmp(word, "U") == 0) {
        epsf_in_level_down(&s->group_depth);
        epsf_in_flush();
    } else if (std::strcmp(word, "q") == 0) {
        clip_begin(s);
    } else if (std::strcmp(word, "W") == 0) {
        clip_set(s);
    } else if (std::strcmp(word, "Q") == 0) {
        clip_end(s);
    } else if (std::strcmp(word, "*u") == 0) {
        compound_begin(s);
    } else if (std::strcmp(word, "*U") == 0) {
        compound_end(s);
    } else {
        epsf_in_flush();   // "*w", "*W"
    }
}
