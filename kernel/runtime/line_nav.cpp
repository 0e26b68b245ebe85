// Line navigation: the view's line mode that places new items at its current
// line, the insertion of new items there, and the labelled lines of the lower
// (C1..C149) and upper (U1..U149) halves of a section. The line queries it
// builds on are the model's (line_queries.h).

#include "kernel/runtime/line_nav.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/geom/segment.h"
#include "kernel/core/code_chars.h"
#include "kernel/core/numfmt.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/text_routines.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/scan.h"
#include "kernel/model/upper_calls.h"

// ---- The current view's line mode

namespace {

constexpr int KW_ITEM = 139;
constexpr int KW_ITEMREF = 140;

zview_tag* view_now()
{
    return current_view_get();
}

}  // namespace

// Moves the view to its next free line. When the present step would reach or pass the next taken
// line, a smaller step is sought; when none fits, line mode ends, the step returns to its default
// and "WILNUM" is set.
void view_line_advance()
{
    zview_tag* v = view_now();
    if (!v)
        return;
    int16_t next = 0;
    view_line_find_from(v->cur_line + 1, &next);
    if (v->cur_line + v->line_step >= next) {
        int16_t step = 0;
        line_step_choose(v->cur_line, next, 2, v->line_step, &step);
        if (step == 0) {
            v->line_mode = 0;
            v->line_step = v->default_step;
            v->cur_line = 0;
            msgcode_set("WILNUM");
            return;
        }
        v->line_step = step;
    }
    if (msgcode_ok() && v->line_step > 0)
        v->cur_line = static_cast<int16_t>(v->cur_line + v->line_step - v->cur_line % v->line_step);
}

// Acts only when the node is the view's own section. The result is not rounded to the step: a last
// line of 250 with step 100 gives 350, where view_line_after_ref gives 300.
void view_line_to_end(const zitemtree* node)
{
    zview_tag* v = view_now();
    if (v && node && node == v->cur.section)
        v->cur_line = static_cast<int16_t>(line_last(node) + v->line_step);
}

void view_line_after_ref(const zitemref* ref)
{
    zview_tag* v = view_now();
    if (!v || !ref || ref->section != v->cur.section || v->line_step <= 0)
        return;
    int line = line_last(ref->section) + v->line_step;
    v->cur_line = static_cast<int16_t>(line - line % v->line_step);
}

// Hands out the view's line state as it was before the ITEM option changes it, in a form
// view_line_state_set can take back. The outputs are written only when the section is writable,
// and step, point and direction only for a line above 0, so the caller must initialise them.
void view_line_item_begin(int16_t* line, int16_t* step, zcoord_tag* point, float* direction)
{
    zview_tag* v = view_now();
    if (!v)
        return;
    // The checks below depend on a clear message code, so a message already waiting is set aside
    // and put back at the end, where it replaces one raised here.
    zmsgcode saved = zstate->msgcode;
    msgcode_clear();
    if (section_check_writable(&v->cur)) {
        *line = v->cur_line;
        if (*line > 0) {
            *step = v->line_step;
            *point = v->cur_point;
            *direction = v->cur_dir;
        }
    }
    if (msgcode_ok() && opt_given(KW_ITEM)) {
        int16_t first = 0, second = 0;
        opt_get_line_range(KW_ITEM, doc_unit_factor(), &first, &second);
        if (msgcode_ok()) {
            int16_t found = 0;
            view_line_find_from(first, &found);
            // The search starts at the wanted line itself, so getting that line back means it is
            // taken.
            if (found == first) {
                msgcode_set("UILEXT");
            } else if (second != 0) {
                v->line_step = second;
            } else {
                v->cur_line = first;
                v->line_step = v->default_step;
                int16_t step = 0;
                line_step_choose(first, found, 2, v->line_step, &step);
                v->line_step = step;
            }
        }
    } else if (msgcode_ok() && !v->line_mode) {
        msgcode_set("UILCUR");
    }
    // A blank code means that nothing was waiting, and a message raised here then stays.
    if (!code_blank(saved))
        zstate->msgcode = saved;
}

void view_line_state_set(int16_t line, int16_t step, float x, float y, float direction)
{
    zview_tag* v = view_now();
    if (!v)
        return;
    v->line_mode = line != 0 ? 1 : 0;
    if (v->line_mode) {
        v->cur_line = line;
        v->line_step = step;
        v->cur_point = zcoord_tag{x, y};
        v->cur_dir = direction;
    } else {
        v->cur_line = 0;
    }
}

void view_point_set(float x, float y)
{
    zview_tag* v = view_now();
    if (v)
        v->cur_point = zcoord_tag{x, y};
}

// Leaves the message code untouched when the view has a current line, so the caller learns the
// result from the code alone.
void current_line_check()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* v = view_now();
    if (!doc || !v || !doc->in_use)
        msgcode_set("UWSCUR");
    else if (!v->line_mode)
        msgcode_set("UILCUR");
}

bool section_check_writable(const zitemref* ref)
{
    zdoc_tag* doc = current_doc_get();
    if (!doc) {
        msgcode_set("UISWRT");
        return false;
    }
    if (!doc->in_use) {
        msgcode_set("UWSCUR");
        return false;
    }
    // A position reached through a placed design belongs to that design and cannot be edited from
    // here.
    if (ref->placed_count > 0) {
        msgcode_set("UISWRT");
        return false;
    }
    return true;
}

// ---- Insertion

namespace {

void free_list(zitem* list)
{
    while (list) {
        // The successor is read and the link cut before the item goes, so that each call frees a
        // single detached item.
        zitem* next = list->link;
        list->link = nullptr;
        item_free(&list);
        list = next;
    }
}

}  // namespace

// For callers that do not need the place where the entry went.
zitemtree* line_insert(const char* prefix, bool ignore_item, zitem* item, int cls, bool copy)
{
    zitemref at{};
    int16_t line = 0;
    return line_insert_at(prefix, ignore_item, item, cls, copy, &at, &line);
}

// Returns the section that received the entry, not the new labelled section itself, or null on
// failure. The item list is taken over: it is freed here when the place is refused, so the caller
// must not use it after a null result. The place is reported through at and at_line only when a
// prefix asks for a labelled section.
zitemtree* line_insert_at(const char* prefix, bool ignore_item, zitem* item, int cls, bool copy, zitemref* at,
                          int16_t* at_line)
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* v = view_now();
    if (!doc || !v) {
        free_list(item);
        return nullptr;
    }
    zitemref pos{};
    int16_t line = 0;
    int16_t step = 0;
    int kind = 0;
    // The ITEM option names a line in the view's own section, and its second value, when not 0,
    // becomes the new step. ignore_item lets the caller pass over it.
    if (opt_given(KW_ITEM) && !ignore_item) {
        int16_t second = 0;
        opt_get_line_range(KW_ITEM, doc_unit_factor(), &line, &second);
        step = second;
        itemref_copy(&v->cur, &pos);
    } else if (opt_given(KW_ITEMREF)) {
        kind = itemref_option_resolve(doc, &pos, &line);
    } else if (v->line_mode) {
        itemref_copy(&v->cur, &pos);
        line = v->cur_line;
    } else {
        msgcode_set("UILCUR");
    }
    if (msgcode_ok())
        section_check_writable(&pos);
    // An exact hit of the search means the line is occupied. All checks come before anything is
    // built, so a refusal leaves the section unchanged.
    if (msgcode_ok() && pos.section && line_find_from(pos.section, line) == line)
        msgcode_set("UILEXT");
    if (!msgcode_ok()) {
        free_list(item);
        return nullptr;
    }
    if (prefix) {
        // A new labelled section made from the item list, at the line.
        zitemtree* node = nullptr;
        if (copy)
            section_build_keep_lines(doc, item, &node);
        else
            section_build_cur(item, 0, &node);
        if (!msgcode_ok())
            return nullptr;
        // When the build gives no node, an empty one is used so that the labelled section still
        // comes into being.
        if (!node)
            node = itemtree_node_new();
        char name[40];
        std::snprintf(name, sizeof name, "%.9s%d", prefix, line / 100);
        name[10] = '\0';
        section_name_insert(node, name, line, pos.section);
        node->header->sclass = static_cast<int16_t>(cls);
        itemref_copy(&pos, at);
        *at_line = line;
    } else {
        item->line = line;
        itemref_add_item(item, &pos);
        if (!msgcode_ok())
            return nullptr;
    }
    // The same section seen at another placement depth counts as a different position.
    bool own_position = pos.section == v->cur.section && pos.placed_count == v->cur.placed_count;
    if (!own_position && kind != 3)
        itemref_copy(&pos, &v->cur);
    // An ITEMREF path without a label (kind 3) is a one-off placement: the view keeps its
    // position, line and step. With a label the view follows into the labelled section.
    if (kind >= 3)
        return pos.section;
    v->cur_line = line;
    if (step > 0) {
        v->line_step = step;
    } else {
        int16_t candidate = 0;
        // The entry is already in, so a message raised while looking for a step is dropped.
        zmsgcode saved = zstate->msgcode;
        line_step_choose(line, line_next(pos.section, line), 2, v->line_step, &candidate);
        zstate->msgcode = saved;
        // The step can only shrink here; an explicit step from the option was taken as given
        // above.
        if (candidate > 0 && candidate < v->line_step)
            v->line_step = candidate;
    }
    // Line mode goes on so that further items follow this one. The advance may switch it off again
    // when there is no room left.
    v->line_mode = 1;
    view_line_advance();
    return pos.section;
}

// The copy flag matters only together with a prefix; without one the single item is inserted as it
// is.
zitemtree* line_insert_item_copy(const char* prefix, bool ignore_item, zitem* item)
{
    return line_insert(prefix, ignore_item, item, 0, true);
}

void line_insert_segment(zgeomline_tag* seg)
{
    zitem* item = nullptr;
    item_new(&item, TLINE);
    item_as_line(item)->seg = *seg;
    line_insert(nullptr, false, item, 0, false);
    zview_tag* v = view_now();
    // Drawing goes on from the segment's end, but only if the insertion succeeded.
    if (v && msgcode_ok()) {
        v->cur_point = seg->end;
        v->cur_dir = seg_end_angle(seg);
    }
}

// Besides the position and the direction, the view's last length becomes
// the new item's length: a dimension taken from the last segment finds the
// segment's start as the current point less that length along the current
// direction, so every line drawn through here must leave its own length.
zitemtree* seg_item_insert(zitem* head, const zgeomline_tag* seg)
{
    // The caller keeps head; a copy goes into the section, and only the line it received is
    // written back.
    zitem* item = item_copy(head);
    item_as_line(item)->seg = *seg;
    zitemtree* section = line_insert(nullptr, false, item, 0, false);
    if (!section)
        return nullptr;
    head->line = item->line;
    zview_tag* v = view_now();
    if (v) {
        v->cur_point = seg->end;
        v->cur_dir = seg_end_angle(seg);
        v->cur_size = seg->length;
    }
    return section;
}

// ---- Labels

int label_parse(int n, char* path, int* path_len, char* label10, int* label_len, int16_t* line)
{
    int len = 0;
    const char* t = optstr_ptr(n, &len);
    *path_len = 0;
    *label_len = 0;
    *line = 0;
    std::memset(label10, ' ', 10);
    int colon = -1;
    for (int i = 0; i < len; i++)
        if (t[i] == ':')
            colon = i;
    if (colon < 0)
        return 3;
    const char* rest = t + colon + 1;
    int rest_len = len - colon - 1;
    // A label is one letter and at least one digit, and at most ten characters in all.
    if (rest_len < 2 || rest_len > 10)
        return 3;
    char letter = rest[0];
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')))
        return 3;
    int number = 0;
    for (int i = 1; i < rest_len; i++) {
        if (rest[i] < '0' || rest[i] > '9')
            return 3;
        number = number * 10 + (rest[i] - '0');
        if (number > LABEL_NUMBER_MAX)
            return 3;
    }
    if (number < 1)
        return 3;
    // A label of the root (":U1", as position_text writes it there) lies in ":".
    if (colon == 0) {
        path[0] = ':';
        path[1] = '\0';
        *path_len = 1;
    } else {
        std::memcpy(path, t, static_cast<size_t>(colon));
        path[colon] = '\0';
        *path_len = colon;
    }
    std::memcpy(label10, rest, static_cast<size_t>(rest_len));
    *label_len = rest_len;
    // A lower-case letter is accepted for the decision, while the label keeps the case it was
    // typed in.
    char up = ascii_upper(letter);
    if (up == 'U') {
        *line = static_cast<int16_t>(number * 100 + LABEL_UPPER_BASE);
        return 1;
    }
    if (up == 'C') {
        *line = static_cast<int16_t>(number * 100);
        return 2;
    }
    return 3;
}

void label_make(int number, char letter, char* label10)
{
    // Label 12 with letter C becomes "C12" followed by seven blanks. There is no terminating zero,
    // so the result must be compared or copied by length.
    std::memset(label10, ' ', 10);
    label10[0] = letter;
    char digits[NUMFMT_BUFFER_MAX];
    int16_t len = 0;
    real_format(number, 'D', 0, 0, digits, 0, &len);
    for (int i = 0; i < len && i < 9; i++)
        label10[1 + i] = digits[i];
}

void label_set_p_suffix(int number, char* label10)
{
    // Replaces or adds the ending made of P and a number. With number 5, "AP3" becomes "AP5", "A"
    // becomes "AP5", and "APX" becomes "APXP5" because its P is not followed by digits alone.
    int len = 0;
    while (len < 10 && label10[len] != ' ')
        len++;
    // The last P followed by digits only ends the label's own part.
    int p = -1;
    for (int i = len - 1; i >= 0; i--) {
        if (label10[i] == 'P') {
            bool digits = true;
            for (int j = i + 1; j < len; j++)
                digits = digits && label10[j] >= '0' && label10[j] <= '9';
            if (digits)
                p = i;
            // Only the last P is examined; an earlier one belongs to the label's own part.
            break;
        }
    }
    int at = p >= 0 ? p : len;
    char digits[NUMFMT_BUFFER_MAX];
    int16_t dlen = 0;
    real_format(number, 'D', 0, 0, digits, 0, &dlen);
    for (int i = at; i < 10; i++)
        label10[i] = ' ';
    // A label that already fills ten characters without such an ending stays as it is, and digits
    // that do not fit are dropped.
    if (at < 10)
        label10[at++] = 'P';
    for (int i = 0; i < dlen && at < 10; i++)
        label10[at++] = digits[i];
}

namespace {

bool label_of_line_into(const zitemref* ref, bool lower_half, char* letter, int16_t* label_line,
                        int16_t* inner_line, char* code6)
{
    zitemtree* section = ref ? ref->section : nullptr;
    // For the lower half the search starts one above 14900, the line of C149, so that label itself
    // is still found.
    int a = line_prev(section, lower_half ? 14901 : 29801);
    *letter = lower_half ? 'C' : 'U';
    int label = 0;
    int inner = 100;
    if (lower_half && a < 100) {
        label = a + 100;
    } else if (!lower_half && a < LABEL_UPPER_FIRST) {
        label = LABEL_UPPER_FIRST;
    } else {
        zitemtree* entry = section_find_line(section, a);
        if (!entry || !entry->header) {
            std::memcpy(code6, "UILSEC", 6);
            return false;
        }
        char expected[10];
        label_make(lower_half ? a / 100 : (a - LABEL_UPPER_BASE) / 100, *letter, expected);
        if (std::memcmp(entry->header->name, expected, 10) != 0) {
            label = a + 100;
        } else {
            int c = line_last(entry);
            // Another 100 on top of such a line would leave too little room, so a new label is
            // started instead.
            if (c > 29499) {
                label = a + 100;
            } else {
                label = a;
                inner = c + 100;
            }
        }
    }
    // Takes the shift of the upper half off again, so that dividing by 100 gives the label's
    // number in both halves.
    if (!lower_half)
        label -= LABEL_UPPER_BASE;
    *label_line = static_cast<int16_t>(label);
    *inner_line = static_cast<int16_t>(inner);
    return true;
}

}  // namespace

bool section_label_of_line(const zitemref* ref, bool lower_half, char* letter, int16_t* label_line,
                           int16_t* inner_line, char* code6)
{
    // Blanked first, so the code is still blank when the call succeeds.
    std::memset(code6, ' ', 6);
    return label_of_line_into(ref, lower_half, letter, label_line, inner_line, code6);
}

// Reports into the global message code, which is not cleared first: a message already there
// survives a successful call.
bool section_label_of_line_cur(const zitemref* ref, bool lower_half, char* letter, int16_t* label_line,
                               int16_t* inner_line)
{
    return label_of_line_into(ref, lower_half, letter, label_line, inner_line, zstate->msgcode.data());
}

// Turns the ITEMREF option into a section and a line, making a labelled section that does not
// exist yet. Returns the kind from label_parse; ref and line are valid only while the message code
// is clear.
int itemref_option_resolve(zdoc_tag* doc, zitemref* ref, int16_t* line)
{
    int n = opt_first_text(KW_ITEMREF);
    char path[TEXT_AREA_LEN];
    char label[10];
    int path_len = 0, label_len = 0;
    int16_t label_line = 0;
    int kind = label_parse(n, path, &path_len, label, &label_len, &label_line);
    if (kind == 1 || kind == 2) {
        zitemref at{};
        section_path_find(path, path_len, &doc->pos, &at);
        if (msgcode_ok()) {
            zitemref labelled{};
            section_path_find(label, label_len, &at, &labelled);
            if (!msgcode_ok()) {
                // Not finding the label is no error here: it means that the section has to be
                // made, provided its line is free.
                msgcode_clear();
                if (line_find_from(at.section, label_line) == label_line) {
                    msgcode_set("UILEXT");
                } else {
                    char name[11];
                    std::memcpy(name, label, 10);
                    // The label is padded with blanks and has no end mark, while the name must be
                    // a trimmed string.
                    name[10] = '\0';
                    str_trim_right(name);
                    section_name_insert(itemtree_node_new(), name, label_line, at.section);
                    // A new line of the undo step, so that UNDO takes the
                    // labelled section back with the command.
                    if (runtime_calls.change_note_new_range)
                        runtime_calls.change_note_new_range(doc, &at, label_line, label_line);
                }
            }
        }
    }
    if (msgcode_ok()) {
        int len = 0;
        const char* t = optstr_ptr(n, &len);
        // The whole path is looked up from the start, so a section made just above is found like
        // one that was there before.
        section_path_find(t, len, &doc->pos, ref);
    }
    if (msgcode_ok())
        *line = optval_get_line(opt_first_value(KW_ITEMREF));
    // A value so large that it reads as "no line" (30001) is no line number
    // either: no item can stand there.
    if (msgcode_ok() && *line >= LINE_NONE_AFTER)
        msgcode_set("UILINV");
    return kind;
}

// Makes the same decisions as itemref_option_resolve but changes nothing in the document. Without
// the option it returns whether the message code is clear. The taken section and line are reported
// only when the refusal is for a taken line, and either pointer may be null.
bool itemref_option_line_check(zdoc_tag* doc, zitemtree** taken_section, int16_t* taken_line)
{
    if (!doc || !opt_given(KW_ITEMREF) || !msgcode_ok())
        return msgcode_ok();
    // A value that is no line number is refused whatever its path names, a
    // value so large that it reads as "no line" (30001) included: no item can
    // stand there, and it was refused as a taken line.
    int16_t line = optval_get_line(opt_first_value(KW_ITEMREF));
    if (msgcode_ok() && line >= LINE_NONE_AFTER)
        msgcode_set("UILINV");
    if (!msgcode_ok())
        return false;
    // The path as itemref_option_resolve takes it: with a "U" or "C" label
    // the labelled section may still be made, in the section before it.
    const int n = opt_first_text(KW_ITEMREF);
    char path[TEXT_AREA_LEN];
    char label[10];
    int path_len = 0, label_len = 0;
    int16_t label_line = 0;
    const int kind = label_parse(n, path, &path_len, label, &label_len, &label_line);
    // "UILEXT" when the section already holds the line.
    auto refuse_taken = [&](zitemtree* section, int16_t wanted) {
        if (section && line_find_from(section, wanted) == wanted) {
            msgcode_set("UILEXT");
            if (taken_section)
                *taken_section = section;
            if (taken_line)
                *taken_line = wanted;
        }
        return msgcode_ok();
    };
    zitemref at{};
    if (kind == 1 || kind == 2) {
        section_path_find(path, path_len, &doc->pos, &at);
        if (!msgcode_ok())
            return false;
        zitemref labelled{};
        section_path_find(label, label_len, &at, &labelled);
        if (msgcode_ok()) {
            // The labelled section exists, so the option's own line is checked inside it.
            at = labelled;
        } else {
            msgcode_clear();
            // The section would be new and therefore empty, so what has to be free is the label's
            // line in the section around it.
            return refuse_taken(at.section, label_line);
        }
    } else {
        int len = 0;
        const char* t = optstr_ptr(n, &len);
        section_path_find(t, len, &doc->pos, &at);
        if (!msgcode_ok())
            return false;
    }
    return refuse_taken(at.section, line);
}

void labelled_line_new(zdoc_tag* doc, zview_tag* view, const char* prefix, zitemtree* node, bool taken_ok)
{
    if (!doc || !view)
        return;
    int16_t r = 0;
    if (opt_given(KW_ITEMREF)) {
        // The option is resolved straight into the view's position, so the view moves to that
        // section.
        itemref_option_resolve(doc, &view->cur, &r);
    } else if (view->line_mode) {
        // Without ITEMREF the section goes at the view's current line.
        r = view->cur_line;
    } else {
        msgcode_set("UILCUR");
    }
    if (!msgcode_ok())
        return;
    // Read only now, because the option may just have changed the view's section.
    if (!node)
        node = view->cur.section;
    if (!node)
        return;
    // A line that is taken is refused, as for a single new line: the section
    // would otherwise share its line with the entry there, and the command's
    // items and its undo would reach that entry too.
    if (!taken_ok && line_find_from(node, r) == r) {
        msgcode_set("UILEXT");
        return;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%.8s%d", prefix, r / 100);
    name[10] = '\0';
    section_name_insert(itemtree_node_new(), name, r, node);
    // labelled_section_copy finds the new section again at cur_line - 100, so the advance and that
    // 100 must agree.
    view->cur_line = static_cast<int16_t>(r + LABELLED_LINE_ADVANCE);
}

void view_new_labelled_line(const char* prefix, bool taken_ok)
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* v = view_now();
    if (!doc || !v || !v->cur.section)
        return;
    zsection_header* h = v->cur.section->header;
    // Steps out of a section whose name begins with U, so that the new label becomes its neighbour
    // and is not nested in it.
    if (h && h->name[0] == 'U' && h->parent)
        v->cur.section = h->parent;
    labelled_line_new(doc, v, prefix, nullptr, taken_ok);
}

// Works in three stages: the source is scanned into a flat list in which a TNULL item ends a
// section, a new labelled section is made at the view's place, and the list is turned back into
// nested sections inside it. The list belongs to this function and is freed if either of the first
// two stages fails.
void labelled_section_copy(const char* prefix, zitemtree* node, bool include_placed,
                           const ztransform_tag& transform)
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* v = view_now();
    if (!doc || !v || !node)
        return;
    // The copy is read completely before the labelled section is made, so a
    // node that holds the view's section is not read while it grows.
    zitemref ref{};
    itemref_init(doc, node, &ref);
    zseldata filter{};
    filter_init(&filter);
    zscandata* s = nullptr;
    scan_start(&ref, nullptr, 0.005, &filter, 0, transform, 1, &s);
    zitem* head = nullptr;
    zitem* tail = nullptr;
    int depth = 0;           // sections open below the top-level entry
    int skipped_ends = 0;    // ends of sections left out, still to come
    bool first = true;
    zitem* it = nullptr;
    while (s && scan_next(&s, &it)) {
        if (!it)
            continue;
        // Only the first item can be the entry of the node itself. Its end arrives later at depth
        // 0 and is dropped there, which keeps starts and ends in balance.
        if (first) {
            first = false;
            if (it->kind == TSECTION) {
                // The top-level section entry itself is not copied.
                item_free(&it);
                continue;
            }
        }
        if (it->kind == TNULL && (skipped_ends > 0 || depth == 0)) {
            // The end of a section left out, or of the top-level entry.
            if (skipped_ends > 0)
                skipped_ends--;
            item_free(&it);
            continue;
        }
        if (it->kind == TSECTION) {
            zsectitem* si = item_as_section(it);
            if (si->sclass == 99) {
                // Left out with its content and its end.
                scan_skip_section(s);
                item_free(&it);
                skipped_ends++;
                continue;
            }
            // With include_placed the mark is cleared and the content is copied as that of a plain
            // section. Otherwise the entry keeps its mark and only its content is skipped; its end
            // still comes, so the depth is raised in both cases.
            if (si->include && include_placed)
                si->include = 0;
            else if (si->include)
                scan_skip_section(s);
            depth++;
        } else if (it->kind == TNULL) {
            depth--;
        }
        itemlist_append_tail(it, &head, &tail);
    }
    if (s)
        scan_end(&s);
    if (!msgcode_ok()) {
        itemlist_free(&head);
        return;
    }
    // Gives no result of its own; success shows in the message code and in the line that was
    // advanced.
    view_new_labelled_line(prefix);
    zitemtree* target = msgcode_ok() && v->cur.section
                            ? section_find_line(v->cur.section, v->cur_line - 100)
                            : nullptr;
    if (!target || !target->header) {
        itemlist_free(&head);
        return;
    }
    // A stack of the sections being filled, with the innermost last. A section item pushes and an
    // end pops, but the target at the bottom stays, so a surplus end cannot empty the stack.
    std::vector<zitemtree*> open{target};
    while (head) {
        zitem* item = head;
        head = item->link;
        item->link = nullptr;
        zitemtree* into = open.back();
        if (item->kind == TNULL) {
            item_free(&item);
            if (open.size() > 1)
                open.pop_back();
        } else if (item->kind == TSECTION) {
            zitemtree* sub = itemtree_node_for_item(doc, &item);
            if (sub)
                itemtree_insert(sub, into);
            // When no node was made, the surrounding section is pushed a second time, so that the
            // matching end has something to pop and later items stay at the right level.
            open.push_back(sub ? sub : into);
        } else {
            itemtree_insert_item(doc, &item, into);
        }
    }
}

bool position_path(zdoc_tag* doc, zview_tag* view, int overlay, char* path)
{
    path[0] = '\0';
    if (!doc || !view)
        return false;
    // An overlay supplies its own path, and none of the adjustments below apply to it.
    if (overlay != -1) {
        layout_calls.overlay_section_path(overlay, path);
        return true;
    }
    int len = 0;
    itemref_path(&view->cur, path, &len, TEXT_AREA_LEN);
    path[len] = '\0';
    static const char fixed[] = ":GUILL:UPPER:DIE:FIXED";
    // The FIXED section is replaced by its GEOM neighbour if that exists. The lookup serves only
    // as a test, so its message is cleared.
    if (std::strcmp(path, fixed) == 0) {
        zitemref geom{};
        static const char geom_path[] = ":GUILL:UPPER:DIE:GEOM";
        section_path_find(geom_path, static_cast<int>(sizeof geom_path - 1), &doc->pos, &geom);
        if (msgcode_ok())
            std::strcpy(path, geom_path);
        msgcode_clear();
    }
    // A last component that is itself a label is cut off.
    char* last = std::strrchr(path, ':');
    // ":A:C12" becomes ":A" and ":U1" becomes ":", while ":A:C1X" stays because not all characters
    // after the letter are digits.
    if (last && (last[1] == 'U' || last[1] == 'C') && last[2] >= '0' && last[2] <= '9') {
        bool digits = true;
        for (const char* c = last + 2; *c; c++)
            digits = digits && *c >= '0' && *c <= '9';
        if (digits)
            *(last == path ? last + 1 : last) = '\0';
    }
    if (path[0] == '\0')
        std::strcpy(path, ":");
    return true;
}

bool position_text(int overlay, bool lower_half, char* text)
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* v = view_now();
    char path[TEXT_AREA_LEN];
    // This also rejects a missing document, which the next lines use without a test.
    if (!position_path(doc, v, overlay, path))
        return false;
    zitemref ref{};
    section_path_find(path, static_cast<int>(std::strlen(path)), &doc->pos, &ref);
    if (!msgcode_ok())
        return false;
    char letter = 'C';
    int16_t label_line = 0, inner = 0;
    if (!section_label_of_line_cur(&ref, lower_half, &letter, &label_line, &inner))
        return false;
    // The root's path is the colon itself, so it is left out to avoid a double colon.
    if (std::strcmp(path, ":") == 0)
        std::snprintf(text, TEXT_AREA_LEN, "(:%c%d,%d)", letter, label_line / 100, inner / 100);
    else
        std::snprintf(text, TEXT_AREA_LEN, "(%.4000s:%c%d,%d)", path, letter, label_line / 100, inner / 100);
    return true;
}

// Finds the next taken line after n, climbing out of each finished section to the line after it in
// its parent. ref follows the climb, so the line found belongs to ref's section on return. At the
// very top the result is LINE_NONE_AFTER with "UILNXT".
void line_next_across_sections(int n, int16_t* line_out, zitemref* ref)
{
    int16_t next = line_find_from(ref->section, n);
    // A hit on n itself is where the walk stands now, so the search is repeated from the line
    // after it.
    if (next == n)
        next = line_find_from(ref->section, n + 1);
    while (next == LINE_NONE_AFTER) {
        zitemtree* node = ref->section;
        zitemtree* parent = node && node->header ? node->header->parent : nullptr;
        if (parent == nullptr && ref->placed_count > 0) {
            // The top of a placed design: on after its include.
            node = ref->placed[static_cast<size_t>(--ref->placed_count)];
            parent = node && node->header ? node->header->parent : nullptr;
        }
        if (parent == nullptr) {
            msgcode_set("UILNXT");
            *line_out = LINE_NONE_AFTER;
            return;
        }
        ref->section = parent;
        // Climbing may have left a placement, so the position's transformation is brought up to
        // date.
        itemref_transform_update(0, ref);
        // The section's own line in its parent is node->first; starting one later keeps the walk
        // from entering the same section again.
        next = line_find_from(parent, node->first + 1);
    }
    *line_out = next;
}

// Walks like line_next_across_sections but stops only at placed designs and descends into plain
// sections on the way. It neither climbs out of a placement nor updates the transformation, so
// ref's placement list stays as given.
void placed_next_across_sections(int n, int16_t* line_out, zitemref* ref)
{
    for (;;) {
        int16_t next = line_find_from(ref->section, n);
        if (next == n)
            next = line_find_from(ref->section, n + 1);
        while (next == LINE_NONE_AFTER) {
            zitemtree* node = ref->section;
            zitemtree* parent = node && node->header ? node->header->parent : nullptr;
            if (parent == nullptr) {
                msgcode_set("UILNXT");
                *line_out = LINE_NONE_AFTER;
                return;
            }
            ref->section = parent;
            next = line_find_from(parent, node->first + 1);
        }
        zitemtree* entry = section_find_line(ref->section, next);
        // ref then names the section that holds the placement, not the placed design.
        if (entry != nullptr && entry->kind == TREE_PLACED) {
            *line_out = next;
            return;
        }
        if (entry != nullptr && entry->header != nullptr) {
            // A plain section: the walk goes on inside it from its start.
            ref->section = entry;
            n = 0;
        } else {
            // An ordinary item is passed over: the next round finds this line again and goes on
            // from the one after it.
            n = next;
        }
    }
}
