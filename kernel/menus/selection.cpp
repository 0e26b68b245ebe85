// SELection and the selection list kept in the interpreter state. Entries
// of one section path stay next to each other in line order; a run holds
// consecutive lines of its section, so the reference "(path,first..last)"
// names exactly its items. Runs that cover a whole section are lifted to the
// section's include line in its parent when the list grows full.

#include "kernel/menus/selection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "kernel/draw/displist.h"
#include "kernel/draw/pick.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/pscan.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/geom/xform.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/plot_style_lookup.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int KW_CLASS = 37;
constexpr int KW_CLASSES = 38;
constexpr int KW_COLOR = 42;
constexpr int KW_COORD = 50;
constexpr int KW_FILL = 110;
constexpr int KW_GROUP = 128;
constexpr int KW_LN = 157;
constexpr int KW_SECTION = 224;
constexpr int KW_SN = 233;
constexpr int KW_STROKE = 243;
constexpr int KW_STYLE = 244;
constexpr int KW_SWIDTHS = 248;
constexpr int KW_SWIDTH = 249;
constexpr int KW_VARIABLE = 280;

constexpr int SEL_WRITTEN_MAX = 4084;
constexpr int SEL_SCAN_ENTRIES = 799;
constexpr int SEL_COMPACT_ENTRIES = 789;
constexpr int SEL_COMPACT_TEXT = 4799;
constexpr int PATH_ROOM = 4096;

zselection& S() { return zstate->selection; }

// The sections of the paths the running command has put in the list, so
// that a lift needs no look-up of a path by its names. Emptied when the
// command ends: the sections may go with later commands.
std::unordered_map<std::string, zitemtree*>* sections_by_path = new std::unordered_map<std::string, zitemtree*>();

void section_of_path_note(const char* path, int length, zitemtree* section)
{
    if (section != nullptr)
        (*sections_by_path)[std::string(path, static_cast<size_t>(length))] = section;
}

zitemtree* section_of_path(const char* path, int length)
{
    auto it = sections_by_path->find(std::string(path, static_cast<size_t>(length)));
    return it != sections_by_path->end() ? it->second : nullptr;
}

const char* entry_text(const zselentry& e) { return S().text.data() + e.text_start; }
int entry_len(const zselentry& e) { return e.text_end - e.text_start + 1; }

// Paths of sibling sections mostly differ only in their last name: the last
// character is compared before the rest.
bool same_path(const zselentry& a, const char* text, int length)
{
    if (entry_len(a) != length)
        return false;
    const char* t = entry_text(a);
    return length <= 0 ||
           (t[length - 1] == text[length - 1] && std::memcmp(t, text, static_cast<size_t>(length - 1)) == 0);
}
bool same_path(const zselentry& a, const zselentry& b)
{
    return same_path(a, entry_text(b), entry_len(b));
}

// Opens entry slot at position p (1..count + 1); later entries move up.
void entry_insert_at(int p, const zselentry& e)
{
    zselection& s = S();
    if (p <= s.count)
        std::memmove(&s.entries[static_cast<size_t>(p + 1)], &s.entries[static_cast<size_t>(p)],
                     static_cast<size_t>(s.count - p + 1) * sizeof(zselentry));
    s.entries[static_cast<size_t>(p)] = e;
    s.count++;
}

// Drops entry slot e; later entries move down.
void entry_drop_at(int e)
{
    zselection& s = S();
    if (e < s.count)
        std::memmove(&s.entries[static_cast<size_t>(e)], &s.entries[static_cast<size_t>(e + 1)],
                     static_cast<size_t>(s.count - e) * sizeof(zselentry));
    s.count--;
}

// The two item lists as one, walking only the shorter: both are walked side
// by side until one ends, and the other hangs after its last item. (The
// order of an entry's items carries no meaning.)
zitem* lists_join(zitem* a, zitem* b)
{
    if (a == nullptr)
        return b;
    if (b == nullptr)
        return a;
    zitem* x = a;
    zitem* y = b;
    while (x->link != nullptr && y->link != nullptr) {
        x = x->link;
        y = y->link;
    }
    if (x->link == nullptr) {
        x->link = b;
        return a;
    }
    y->link = a;
    return b;
}

// Takes run cur into run prev: lists joined, last line and line after taken over.
void entry_merge(zselentry& prev, const zselentry& cur)
{
    prev.items = lists_join(prev.items, cur.items);
    prev.first = std::min(prev.first, cur.first);
    prev.last = std::max(prev.last, cur.last);
    prev.after = cur.after;
}

}  // namespace

void sel_entry_remove(int e)
{
    zselection& s = S();
    entry_merge(s.entries[static_cast<size_t>(e - 1)], s.entries[static_cast<size_t>(e)]);
    entry_drop_at(e);
}

namespace {

// The section's lines before and after the run of x.
void entry_lines(const zitemtree* section, zselentry& x)
{
    x.before = x.first > LINE_FIRST ? line_find_before(section, x.first - 1) : LINE_NONE_BEFORE;
    x.after = x.last < LINE_LAST ? line_find_from(section, x.last + 1) : LINE_NONE_AFTER;
    // In the view's current section the next new line goes in at the view's
    // current line: a run ends there, so that its reference does not take in
    // lines added later.
    const zview_tag* view = current_view_get();
    if (view != nullptr && view->cur.section == section && view->cur_line > x.last && view->cur_line < x.after)
        x.after = view->cur_line;
}

}  // namespace

int sel_entry_lines_fix(const zitemtree* section, int e)
{
    zselection& s = S();
    zselentry& x = s.entries[static_cast<size_t>(e)];
    entry_lines(section, x);
    if (e < s.count) {
        const zselentry& next = s.entries[static_cast<size_t>(e + 1)];
        if (same_path(next, x) && next.first <= x.after)
            sel_entry_remove(e + 1);
    }
    if (e > 1) {
        const zselentry& prev = s.entries[static_cast<size_t>(e - 1)];
        if (same_path(prev, x) && prev.last >= x.before) {
            sel_entry_remove(e);
            return e - 1;
        }
    }
    return e;
}

namespace {

// Puts run x (its path text set) in at position p as entry_insert_at and
// sel_entry_lines_fix do, merged with the neighbours of its path that it
// touches, but moving the later entries once at most. Returns its position.
int entry_place(const zitemtree* section, int p, zselentry x)
{
    zselection& s = S();
    entry_lines(section, x);
    const bool into_next = p <= s.count && same_path(s.entries[static_cast<size_t>(p)], x) &&
                           s.entries[static_cast<size_t>(p)].first <= x.after;
    if (into_next)
        entry_merge(x, s.entries[static_cast<size_t>(p)]);
    if (p > 1) {
        zselentry& prev = s.entries[static_cast<size_t>(p - 1)];
        if (same_path(prev, x) && prev.last >= x.before) {
            entry_merge(prev, x);
            if (into_next)
                entry_drop_at(p);
            return p - 1;
        }
    }
    if (into_next)
        s.entries[static_cast<size_t>(p)] = x;
    else
        entry_insert_at(p, x);
    return p;
}

// Appends a path to the selection text and points entry e at it; sets
// UITBUF and leaves e as it was when the text is full.
bool text_append_to(const char* text, int length, zselentry& e)
{
    zselection& s = S();
    if (s.text_len + length > SEL_TEXT_MAX) {
        msgcode_set("UITBUF");
        return false;
    }
    std::memcpy(s.text.data() + s.text_len + 1, text, static_cast<size_t>(length));
    e.text_start = static_cast<int16_t>(s.text_len + 1);
    e.text_end = static_cast<int16_t>(s.text_len + length);
    s.text_len = static_cast<int16_t>(s.text_len + length);
    return true;
}

}  // namespace

int sel_run_order(const char* path, int length, int16_t line, int* shared, int last_of_path)
{
    zselection& s = S();
    *shared = 0;
    if (last_of_path < 0)
        last_of_path = sel_text_find(path, length);
    if (last_of_path == 0)
        return s.count + 1;
    *shared = last_of_path;
    int p = last_of_path;
    while (p >= 1 && same_path(s.entries[static_cast<size_t>(p)], path, length) &&
           s.entries[static_cast<size_t>(p)].last >= line)
        p--;
    return p + 1;
}

namespace {

bool class_in_window(const zitemtree* node, const zview_tag* view)
{
    if (view == nullptr || view->window_box.xmax <= view->window_box.xmin)
        return true;
    zsize_tag box{};
    extent_untransform(&view->window_xform1, &view->window_box, &box);
    return !(node->extent.xmax < box.xmin || node->extent.xmin > box.xmax || node->extent.ymax < box.ymin ||
             node->extent.ymin > box.ymax);
}

}  // namespace

void sel_tree_walk(zitemtree* node, zitemtree* top, bool in_window_only, const zview_tag* view)
{
    if (node == nullptr || node->kind == TREE_LEAF || node->kind == TREE_ITEMS)
        return;
    if (node != top && node->header != nullptr) {
        if (sel_class_match(node->header->sclass) && (!in_window_only || class_in_window(node, view))) {
            sel_section_add(node);
            return;
        }
    }
    sel_tree_walk(node->left, top, in_window_only, view);
    if (msgcode_ok())
        sel_tree_walk(node->right, top, in_window_only, view);
}

namespace {

// The path text of a section node relative to the view (or document) position.
void node_path(zitemtree* node, char* path, int* length)
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    zitemref ref{};
    itemref_init(doc, node, &ref);
    const zitemref& base = view != nullptr ? view->cur : doc->pos;
    itemref_path_relative(&ref, &base, path, length, PATH_ROOM);
}

bool name_kept_in_place(const zsection_header* h)
{
    return (h->name[0] == 'U' && (h->name[1] == ' ' || (h->name[1] >= '0' && h->name[1] <= '9'))) ||
           (h->name[0] == 'D' && h->name[1] == ' ');
}

// Writes one line number as the reference parser reads it.
void put_line(int16_t line, std::string& out)
{
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "%.2f", line / 100.0);
    out.append(buf, static_cast<size_t>(std::max(n, 0)));
}

void write_variable(bool whole_section, bool lifted)
{
    static char text[SEL_WRITTEN_MAX + 1];
    int len = 0;
    sel_text_build(whole_section, lifted, true, text, &len);
    if (!msgcode_ok())
        return;
    var_set_string_packed(current_doc_get(), &zstate->stmt_names[1], true, text, len);
}

}  // namespace

void sel_clear()
{
    zselection& s = S();
    for (int i = 1; i <= s.count; i++)
        itemlist_free(&s.entries[static_cast<size_t>(i)].items);
    s.count = 0;
    s.text_len = 0;
}

bool sel_class_match(int cls)
{
    if (opt_given(KW_CLASSES)) {
        int n = opt_first_value(KW_CLASSES);
        int k = opt_value_count(KW_CLASSES);
        for (int i = 0; i + 1 < k; i += 2)
            if (cls >= optval(n + i) && cls <= optval(n + i + 1))
                return true;
        return false;
    }
    return opt_given(KW_CLASS) && cls == static_cast<int>(optval(opt_first_value(KW_CLASS)));
}

int sel_text_find(const char* text, int length)
{
    zselection& s = S();
    for (int i = s.count; i >= 1; i--)
        if (same_path(s.entries[static_cast<size_t>(i)], text, length))
            return i;
    return 0;
}

void sel_text_append(const char* text, int length, int e)
{
    text_append_to(text, length, S().entries[static_cast<size_t>(e)]);
}

void sel_section_add(zitemtree* node)
{
    zselection& s = S();
    if (s.count >= SEL_ENTRIES_MAX) {
        msgcode_set("UILSPA");
        return;
    }
    zitemtree* parent = node->header != nullptr ? node->header->parent : nullptr;
    if (parent == nullptr)
        return;
    static char path[PATH_ROOM];
    int len = 0;
    node_path(parent, path, &len);
    zselentry e{};
    e.first = e.last = e.before = e.after = node->first;
    section_of_path_note(path, len, parent);
    int shared = sel_text_find(path, len);
    entry_insert_at(s.count + 1, e);
    if (shared != 0) {
        s.entries[static_cast<size_t>(s.count)].text_start = s.entries[static_cast<size_t>(shared)].text_start;
        s.entries[static_cast<size_t>(s.count)].text_end = s.entries[static_cast<size_t>(shared)].text_end;
    } else {
        sel_text_append(path, len, s.count);
        if (!msgcode_ok())
            s.count--;
    }
}

void sel_item_add(const char* path, int length, zitemtree* section, zitem* item, int16_t line)
{
    zselection& s = S();
    // A line already in a run of its path is selected once.
    const int last_of_path = sel_text_find(path, length);
    for (int i = last_of_path; i >= 1 && same_path(s.entries[static_cast<size_t>(i)], path, length); i--) {
        const zselentry& e = s.entries[static_cast<size_t>(i)];
        if (e.first <= line && line <= e.last) {
            item_free(&item);
            return;
        }
    }
    int shared = 0;
    int p = sel_run_order(path, length, line, &shared, last_of_path);
    if (p > 1 && same_path(s.entries[static_cast<size_t>(p - 1)], path, length)) {
        // The item continues the run before it when no line lies between.
        zselentry& prev = s.entries[static_cast<size_t>(p - 1)];
        if (prev.last == line || prev.after == line) {
            prev.last = std::max(prev.last, line);
            item->link = prev.items;
            prev.items = item;
            sel_entry_lines_fix(section, p - 1);
            return;
        }
    }
    if (s.count >= SEL_ENTRIES_MAX) {
        item_free(&item);
        msgcode_set("UILSPA");
        return;
    }
    zselentry e{};
    e.first = e.last = line;
    e.items = item;
    section_of_path_note(path, length, section);
    item->link = nullptr;
    entry_insert_at(p, e);
    if (shared != 0) {
        int from = shared >= p ? shared + 1 : shared;
        s.entries[static_cast<size_t>(p)].text_start = s.entries[static_cast<size_t>(from)].text_start;
        s.entries[static_cast<size_t>(p)].text_end = s.entries[static_cast<size_t>(from)].text_end;
    } else {
        sel_text_append(path, length, p);
        if (!msgcode_ok()) {
            zselentry gone = s.entries[static_cast<size_t>(p)];
            for (int i = p; i < s.count; i++)
                s.entries[static_cast<size_t>(i)] = s.entries[static_cast<size_t>(i + 1)];
            s.count--;
            itemlist_free(&gone.items);
            return;
        }
    }
    sel_entry_lines_fix(section, p);
}

void sel_all()
{
    zselection& s = S();
    if (s.count == 1 && s.text_len == 1 && s.text[1] == '*')
        return;
    // Each later list takes the lists before it at its end: only the short
    // lists of new entries are walked.
    zitem* all = s.count > 0 ? s.entries[1].items : nullptr;
    for (int i = 2; i <= s.count; i++) {
        zitem* l = s.entries[static_cast<size_t>(i)].items;
        if (l != nullptr) {
            itemlist_concat(all, &l);
            all = l;
        }
    }
    s.count = 1;
    s.text[1] = '*';
    s.text_len = 1;
    zselentry& e = s.entries[1];
    e = zselentry{};
    e.text_start = 1;
    e.text_end = 1;
    e.items = all;
}

void sel_compact(bool* lifted)
{
    zselection& s = S();
    zdoc_tag* doc = current_doc_get();
    static char path[PATH_ROOM];
    int i = 1;
    while (i <= s.count && msgcode_ok()) {
        zselentry& e = s.entries[static_cast<size_t>(i)];
        int len = entry_len(e);
        const char* text = entry_text(e);
        // Only a run over the whole section with a parent path part lifts.
        const char* colon = len > 1 ? static_cast<const char*>(std::memchr(text + 1, ':', static_cast<size_t>(len - 1)))
                                    : nullptr;
        if (e.before != LINE_NONE_BEFORE || e.after != LINE_NONE_AFTER || colon == nullptr) {
            i++;
            continue;
        }
        // The section of a path met while the command runs is known; else
        // the path names it.
        zitemtree* node = section_of_path(text, len);
        if (node == nullptr) {
            zitemref ref{};
            path_resolve_current(text, len, &ref);
            node = ref.section;
        }
        if (!msgcode_ok() || node == nullptr || node->header == nullptr || node->header->parent == nullptr ||
            (doc != nullptr && node == doc->pos.section) || name_kept_in_place(node->header)) {
            msgcode_clear();
            i++;
            continue;
        }
        int cut = len - 1;
        while (cut > 0 && text[cut] != ':')
            cut--;
        std::memcpy(path, text, static_cast<size_t>(cut));
        zselentry moved = e;
        entry_drop_at(i);
        moved.first = moved.last = node->first;
        section_of_path_note(path, cut, node->header->parent);
        int shared = 0;
        int p = sel_run_order(path, cut, moved.first, &shared);
        if (shared != 0) {
            moved.text_start = s.entries[static_cast<size_t>(shared)].text_start;
            moved.text_end = s.entries[static_cast<size_t>(shared)].text_end;
        } else if (!text_append_to(path, cut, moved)) {
            entry_insert_at(p, moved);
            return;
        }
        int at = entry_place(node->header->parent, p, moved);
        *lifted = true;
        // Only the entry just merged can newly cover its section.
        i = std::min(i, at);
    }
    // The characters no entry refers to any more are dropped.
    std::unordered_map<std::string, std::pair<int16_t, int16_t>> kept;
    static std::array<char, SEL_TEXT_MAX + 1> fresh;
    int16_t n = 0;
    for (int k = 1; k <= s.count; k++) {
        zselentry& e = s.entries[static_cast<size_t>(k)];
        std::string key(entry_text(e), static_cast<size_t>(entry_len(e)));
        auto it = kept.find(key);
        if (it == kept.end()) {
            std::memcpy(fresh.data() + n + 1, key.data(), key.size());
            it = kept.emplace(key, std::make_pair(static_cast<int16_t>(n + 1),
                                                  static_cast<int16_t>(n + static_cast<int>(key.size()))))
                     .first;
            n = static_cast<int16_t>(n + static_cast<int>(key.size()));
        }
        e.text_start = it->second.first;
        e.text_end = it->second.second;
    }
    std::memcpy(s.text.data() + 1, fresh.data() + 1, static_cast<size_t>(n));
    s.text_len = n;
}

void sel_text_build(bool whole_section, bool lifted, bool join, char* text, int* length)
{
    zselection& s = S();
    std::string out;
    const zselentry* previous = nullptr;
    for (int i = 1; i <= s.count; i++) {
        const zselentry& e = s.entries[static_cast<size_t>(i)];
        std::string path(entry_text(e), static_cast<size_t>(entry_len(e)));
        // References into the view's own section are bare line values:
        // the reference parser reads no empty path in parentheses.
        const bool bare = path.empty();
        if (bare) {
            if (!out.empty())
                out += ' ';
        } else if (join && previous != nullptr && same_path(*previous, e)) {
            while (!out.empty() && (out.back() == ')' || out.back() == ' '))
                out.pop_back();
            if (out.size() < 2 || out.compare(out.size() - 2, 2, "..") != 0)
                out += ',';
        } else {
            if (!out.empty())
                out += ' ';
            out += '(';
            out += path;
            out += ',';
        }
        bool has_before = e.before != LINE_NONE_BEFORE;
        bool has_after = e.after != LINE_NONE_AFTER;
        if (has_before) {
            put_line(e.first, out);
            if (e.last != e.first) {
                out += "..";
                if (has_after)
                    put_line(e.last, out);
            }
        } else if (e.first == e.last && (has_after || whole_section)) {
            put_line(e.first, out);
        } else if (e.first != e.last && has_after) {
            out += "..";
            put_line(e.last, out);
        } else {
            put_line(0, out);
            out += "..";
        }
        if (!bare)
            out += ')';
        previous = &e;
        if (static_cast<int>(out.size()) > SEL_WRITTEN_MAX) {
            msgcode_set("UITBUF");
            *length = 0;
            return;
        }
    }
    if (lifted)
        out += " LEV 0";
    if (static_cast<int>(out.size()) > SEL_WRITTEN_MAX) {
        msgcode_set("UITBUF");
        *length = 0;
        return;
    }
    std::memcpy(text, out.data(), out.size());
    *length = static_cast<int>(out.size());
}

namespace {

constexpr int COLOUR_CLASS_LOW = 1001;
constexpr int COLOUR_CLASS_HIGH = 1999;
constexpr float WIDTH_TOLERANCE = 0.005f;

bool colour_section(const zsection_header* h)
{
    return h != nullptr && h->sclass >= COLOUR_CLASS_LOW && h->sclass <= COLOUR_CLASS_HIGH;
}
// A stroke code above 0 strokes the content by its tens digit and fills it
// by a units digit other than 0.
bool stroke_strokes(int16_t stroke) { return stroke > 0 && (stroke / 10) % 10 != 0; }
bool stroke_fills(int16_t stroke) { return stroke > 0 && stroke % 10 != 0; }

// What the attribute options of SELection ask of the colour sections around
// an item, and the state found around the section last asked about.
struct zcolourwanted {
    bool colour_given;
    int colour;
    bool stroke;
    bool fill;
    bool width_given;
    float width;
    const zitemtree* last_section;
    bool last_agrees;
};

void colour_wanted_read(zcolourwanted* w)
{
    *w = zcolourwanted{};
    w->colour_given = opt_given(KW_COLOR);
    if (w->colour_given) {
        w->colour = opt_get_int(KW_COLOR) % 1000;
        if (w->colour < 0)
            w->colour += 1000;
    }
    w->stroke = opt_given(KW_STROKE);
    w->fill = opt_given(KW_FILL);
    // The front end reads a typed "SWIDth" as SWIDths, which SELection
    // also accepts: both give the width.
    const int width_kw = opt_given(KW_SWIDTH) ? KW_SWIDTH : KW_SWIDTHS;
    w->width_given = opt_given(width_kw) && opt_value_count(width_kw) > 0;
    if (w->width_given && msgcode_ok()) {
        const zdoc_tag* doc = current_doc_get();
        w->width = optval_get_length(opt_first_value(width_kw), doc != nullptr && doc->unit > 0.0f ? doc->unit : 1.0f);
    }
}

// A filled colour section of another width than SWIDth is not entered.
bool colour_section_closed(const zcolourwanted& w, const zsection_header* h)
{
    return w.width_given && colour_section(h) && stroke_fills(h->stroke) &&
           std::fabs(h->stroke_width - w.width) > WIDTH_TOLERANCE;
}

// The colour, stroke and fill state of the colour sections around a
// section (the innermost colour section gives the colour, the innermost
// stroked and filled ones their states) against what the options ask.
bool colour_state_agrees(zcolourwanted* w, const zitemtree* section)
{
    if (section == w->last_section)
        return w->last_agrees;
    int colour = -1;
    bool stroked = false, filled = false, width_ok = false;
    for (const zitemtree* n = section; n != nullptr && n->header != nullptr; n = n->header->parent) {
        const zsection_header* h = n->header;
        if (!colour_section(h))
            continue;
        if (colour < 0)
            colour = h->sclass % 1000;
        if (!stroked && stroke_strokes(h->stroke))
            stroked = true;
        if (!filled && stroke_fills(h->stroke)) {
            filled = true;
            width_ok = std::fabs(h->stroke_width - w->width) <= WIDTH_TOLERANCE;
        }
    }
    bool agrees = colour >= 0 && (!w->colour_given || colour == w->colour) && (!w->stroke || stroked) &&
                  (!w->fill || filled) && (!w->width_given || (filled && width_ok));
    w->last_section = section;
    w->last_agrees = agrees;
    return agrees;
}

// Whether an item-tree node has a named section anywhere below it.
bool holds_section(const zitemtree* n)
{
    return n != nullptr && n->kind >= TREE_SECTIONS;
}

// Whether the list already holds section node's include line.
bool section_selected(zitemtree* node)
{
    zitemtree* parent = node->header != nullptr ? node->header->parent : nullptr;
    if (parent == nullptr)
        return true;
    static char path[PATH_ROOM];
    int len = 0;
    node_path(parent, path, &len);
    const zselection& s = S();
    for (int i = 1; i <= s.count; i++) {
        const zselentry& e = s.entries[static_cast<size_t>(i)];
        if (e.first == node->first && same_path(e, path, len))
            return true;
    }
    return false;
}

}  // namespace

void sel_scan_sections(zdoc_tag* doc)
{
    const zview_tag* view = current_view_get();
    zitemref ref = view != nullptr ? view->cur : doc->pos;
    static zseldata all;
    filter_init(&all);
    zscandata* scan = nullptr;
    proc_scan_start(&ref, &all, 1, xform_identity, nullptr, 2, &scan);
    zitem* item = nullptr;
    while (scan != nullptr && msgcode_ok() && proc_scan_next(&scan, &item) != nullptr) {
        if (item == nullptr)
            continue;
        if (item->kind == TSECTION) {
            zitemtree* node = nullptr;
            scan_section(scan, &node);
            bool matched = false;
            for (zitemtree* n = node; n != nullptr && n->header != nullptr && msgcode_ok(); n = n->header->parent) {
                if (sel_class_match(n->header->sclass)) {
                    if (!section_selected(n))
                        sel_section_add(n);
                    matched = true;
                    break;
                }
            }
            if (matched || (node != nullptr && !holds_section(node->left) && !holds_section(node->right)))
                scan_skip_section(scan);
        }
        item_free(&item);
        if (S().count >= SEL_SCAN_ENTRIES)
            break;
    }
    if (scan != nullptr)
        scan_end(&scan);
    filter_reset(&all);
}

namespace {

// Whether two references name the same section through the same placements.
bool same_place(const zitemref& a, const zitemref& b)
{
    if (a.doc != b.doc || a.section != b.section || a.placed_count != b.placed_count)
        return false;
    for (int i = 0; i < a.placed_count && i < ITEMREF_MAX_PLACED; i++)
        if (a.placed[static_cast<size_t>(i)] != b.placed[static_cast<size_t>(i)])
            return false;
    return true;
}

}  // namespace

void sel_scan_items(zdoc_tag* doc, bool names, bool* lifted)
{
    const bool ln = opt_given(KW_LN);
    int wanted_line = 1;
    if (ln && opt_value_count(KW_LN) > 0) {
        wanted_line = opt_get_int(KW_LN);
        if (!msgcode_ok())
            return;
    }
    zitemref ref{};
    opt_get_section(false, &ref);
    if (!msgcode_ok())
        return;
    const bool refs = opt_text_count(OPTARG_POSITIONAL) > 0;
    const bool attributes = opt_given(KW_STROKE) || opt_given(KW_SWIDTH) || opt_given(KW_SWIDTHS) ||
                            opt_given(KW_FILL) || opt_given(KW_COLOR);
    zcolourwanted wanted{};
    if (attributes) {
        colour_wanted_read(&wanted);
        // Here FILL and STROKE ask about colour sections: the scan hands
        // out the items as drawn, not their graphics.
        seldata_global.graphics_mode = 0;
        seldata_global.kinds[FK_FILL] = 1;
        seldata_global.kinds[FK_STROKE] = 1;
        seldata_global.kinds[FK_GRAPHICS] = 1;
        // SWIDth is the width of filled colour sections, no item criterion.
        for (zcriterion** c = &seldata_global.criteria; *c != nullptr; c = &(*c)->next) {
            if ((*c)->key == CK_SWIDTH) {
                zcriterion* gone = *c;
                *c = gone->next;
                for (zcriterion* r = gone; r != nullptr;) {
                    zcriterion* n = r->next_range;
                    criterion_release(&r);
                    r = n;
                }
                break;
            }
        }
    }
    if (!msgcode_ok())
        return;
    zscandata* scan = nullptr;
    proc_scan_start(&ref, &seldata_global, 1, xform_identity, nullptr, refs ? 2 : 0, &scan);
    static char path[PATH_ROOM];
    int len = 0;
    zitemref path_of{};
    bool path_known = false;
    const zview_tag* view = current_view_get();
    int seen = 0;
    zitem* item = nullptr;
    while (scan != nullptr && msgcode_ok() && proc_scan_next(&scan, &item) != nullptr) {
        if (item == nullptr)
            continue;
        if (item->kind == TSECTION && attributes) {
            zitemtree* node = nullptr;
            scan_section(scan, &node);
            if (node != nullptr && colour_section_closed(wanted, node->header))
                scan_skip_section(scan);
        }
        if (item->kind == TNULL || item->kind == TSECTION ||
            (attributes && !colour_state_agrees(&wanted, scan->pos.section))) {
            item_free(&item);
            continue;
        }
        if (ln && ++seen < wanted_line) {
            item_free(&item);
            continue;
        }
        // Items of one section share their path: it is written once a section.
        if (!path_known || !same_place(scan->pos, path_of)) {
            const zitemref& base = view != nullptr ? view->cur : doc->pos;
            itemref_path_relative(&scan->pos, &base, path, &len, PATH_ROOM);
            itemref_copy(&scan->pos, &path_of);
            path_known = true;
        }
        if (!names) {
            sel_all();
        } else if (S().count > SEL_COMPACT_ENTRIES || S().text_len > SEL_COMPACT_TEXT) {
            sel_compact(lifted);
        }
        if (msgcode_ok())
            sel_item_add(path, len, scan->pos.section, item, item->line);
        else
            item_free(&item);
        if (ln || S().count >= SEL_SCAN_ENTRIES)
            break;
    }
    if (scan != nullptr)
        scan_end(&scan);
}

void selection_cmd()
{
    zselection& s = S();
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    if (opt_given(KW_COORD)) {
        if (opt_value_count(KW_COORD) >= 2) {
            zcoord_tag point{};
            opt_get_point(KW_COORD, doc->unit > 0.0f ? doc->unit : 1.0f, &point);
            if (msgcode_ok())
                select_at_point(point);
            return;
        }
        // Without a point the shown selection goes.
        itemlist_free(&doc->selected);
        sel_clear();
        displist_clear();
        return;
    }
    sections_by_path->clear();
    s.section_names = opt_given(KW_SN) ? 1 : 0;
    const bool ln = opt_given(KW_LN);
    static zselection aside;
    if (ln) {
        aside = s;
        s.count = 0;
        s.text_len = 0;
    } else {
        sel_clear();
    }
    displist_clear();
    itemlist_free(&doc->selected);
    if (opt_given(KW_STYLE)) {
        char name[OPT_PATH_LEN] = {};
        opt_get_name(KW_STYLE, name);
        int16_t number = 0;
        s.style = msgcode_ok() ? plotstyle_find(name, &number) : nullptr;
    }
    const bool names = zstate->stmt_name_count > 0 && opt_given(KW_VARIABLE);
    if (msgcode_ok())
        opt_item_filter_level(doc, 0);
    bool lifted = false;
    if (msgcode_ok() && opt_given(KW_GROUP) && (opt_given(KW_CLASS) || opt_given(KW_CLASSES))) {
        zitemref ref{};
        const bool section = opt_given(KW_SECTION);
        if (section) {
            opt_get_section(false, &ref);
        } else {
            const zview_tag* view = current_view_get();
            ref = view != nullptr ? view->cur : doc->pos;
        }
        if (msgcode_ok() && opt_text_count(OPTARG_POSITIONAL) > 0)
            sel_scan_sections(doc);
        else if (msgcode_ok())
            sel_tree_walk(ref.section, ref.section, !section, current_view_get());
        if (msgcode_ok() && names)
            write_variable(false, false);
        sel_clear();
    } else if (msgcode_ok()) {
        bool restricts = false;
        int count = 0;
        opt_range_count(&restricts, &count);
        const bool attributes = opt_given(KW_STROKE) || opt_given(KW_SWIDTH) || opt_given(KW_SWIDTHS) ||
                                opt_given(KW_FILL) || opt_given(KW_COLOR);
        if (opt_text_count(OPTARG_POSITIONAL) > 0 || restricts || attributes) {
            sel_scan_items(doc, names, &lifted);
            if (!msgcode_ok()) {
                sel_clear();
            } else {
                if (!ln && s.count > 0 && names)
                    sel_compact(&lifted);
                if (msgcode_ok() && names)
                    write_variable(ln, lifted);
            }
        }
    }
    if (ln) {
        sel_clear();
        s = aside;
    }
    // The sections may go with later commands: the entries keep only their paths.
    sections_by_path->clear();
    s.section_names = 0;
    filter_reset(&seldata_global);
    filter_global_reset();
}

void select_at_point(const zcoord_tag& point)
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (doc == nullptr || view == nullptr || !doc->displayed) {
        msgcode_set("UIPNOC");
        return;
    }
    itemlist_free(&doc->selected);
    sel_clear();
    displist_clear();
    static zpickresult pick;
    pickresult_init(&pick);
    pick_point_in_view(&view->cur, view->filter, point, false, false, 15, pick_tolerance(view), &pick);
    if (msgcode_ok() && pick.item1 != nullptr && pick.section1 != nullptr) {
        doc->selected = item_copy(pick.item1);
        sel_item_add(pick.path1, pick.path1_len, pick.section1, item_copy(pick.item1), pick.item1->line);
    }
    pickresult_free(&pick);
}
