// Workspace navigation builtins: document names of the chain, reference
// texts of sections and includes, next lines within and across sections,
// handle points of specified items, and the menu-state readers.

#include "kernel/builtins/nav_builtins.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kernel/builtins/builtin_operands.h"
#include "kernel/builtins/value_stack.h"
#include "kernel/draw/snap_handles.h"
#include "kernel/geom/xform.h"
#include "kernel/core/numfmt.h"
#include "kernel/menus/menu_state.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/scan.h"
#include "kernel/model/section.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float LINE_TOL = 0.02f;         // a line number x 100 lies this near a whole line
// The bounds are in hundredths with a tenth of slack, so 300.00 still passes after float rounding.
// With LINE_TOL applied as well, the accepted results are 0 to 30000.
constexpr float LINE_LOW = -0.1f;
constexpr float LINE_HIGH = 30000.1f;
// Handles run in rows of three from the top left: for a box from (10,10) to (20,30), 1 is (10,30),
// 3 is (20,30) and 9 is (20,10).
constexpr int HANDLE_MAX = 9;

// Callers test this before changing their arguments, so after "UWSCUR" the stacks are as they
// were.
bool workspace_ok(zdoc_tag* doc)
{
    if (doc == nullptr || doc->root == nullptr) {
        msgcode_set("UWSCUR");
        return false;
    }
    return true;
}

// Returns a copy, so the text stays usable after its slot is popped. A negative length counts as
// empty.
std::string top_text()
{
    int length = 0;
    const char* t = textstack_get(zstate->text_top, &length);
    return std::string(t, static_cast<size_t>(length > 0 ? length : 0));
}

// Replaces the top text.
void replace_top(const std::string& text)
{
    textstack_pop();
    vstack_push_text(text.data(), static_cast<int>(text.size()));
}

// Changes only a to z; other bytes pass through as they are.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Appends to the top text; "UITBUF" when the text area has no room.
void append_top(const std::string& more)
{
    replace_top(top_text() + more);
}

// Takes the line in hundredths: 300 becomes "3.00". LINE_NONE_AFTER goes through here too and
// comes out as "300.01".
std::string line_number_text(int line)
{
    char number[32];
    std::snprintf(number, sizeof number, "%.2f", line / 100.0);
    return number;
}

// The entry of the referenced section in the section that holds it: the
// holder (its placement updated) and the line. The top of a placed design
// answers with its include. False at the document's root.
bool section_entry(const zitemref& ref, zitemref* holder, int* line)
{
    *holder = ref;
    zitemtree* node = ref.section;
    zitemtree* parent = node && node->header ? node->header->parent : nullptr;
    if (parent == nullptr && ref.placed_count > 0) {
        node = ref.placed[static_cast<size_t>(ref.placed_count - 1)];
        parent = node && node->header ? node->header->parent : nullptr;
        // The holder lies outside this placement, so its chain is one shorter.
        --holder->placed_count;
    }
    if (parent == nullptr)
        return false;
    holder->section = parent;
    // The copied transform still belongs to the inner section and must follow the new section and
    // chain.
    itemref_transform_update(0, holder);
    *line = node->first;
    return true;
}

// Pops a line number given / 100 into hundredths; "UILINV" outside
// -0.1 .. 30000.1 or farther than 0.02 from a whole line.
bool line_of(float x, int* line)
{
    const float r = x * 100.0f;
    if (!(r >= LINE_LOW && r <= LINE_HIGH) || std::fabs(r - std::floor(r + 0.5f)) > LINE_TOL) {
        msgcode_set("UILINV");
        return false;
    }
    *line = static_cast<int>(std::floor(r + 0.5f));
    return true;
}

}  // namespace

void builtin_include(int)
{
    if (!vstack_check_reals(1))
        return;
    const float k = zstate->value_stack[zstate->value_top--];
    zdoc_tag* doc = current_doc_get();
    const long steps = std::lround(std::floor(k + 0.5f));
    // Step 0 is the current document. A count beyond the end of the chain stops at null and yields
    // an empty name, with no code set here.
    for (long i = 0; doc != nullptr && i < steps; ++i)
        doc = doc->next;
    if (steps < 0)
        doc = nullptr;
    std::string name;
    // The length is bounded because a name may fill its field without a terminator.
    if (doc != nullptr)
        name.assign(doc->name, strnlen(doc->name, DOC_NAME_LEN));
    vstack_push_text(name.data(), static_cast<int>(name.size()));
}

void builtin_incref(int)
{
    if (!vstack_check_texts(1))
        return;
    zdoc_tag* doc = current_doc_get();
    if (!workspace_ok(doc))
        return;
    const std::string path = upper(top_text());
    zitemref ref{};
    path_resolve_current(path.c_str(), static_cast<int>(path.size()), &ref);
    if (!msgcode_ok())
        return;
    // A section reached without any placement has no include to name, so the result is an empty
    // text, not a failure.
    if (ref.placed_count == 0) {
        replace_top("");
        return;
    }
    // The first placement is the outermost one. Its holder therefore lies in no placement at all,
    // and :S:N4:IN answers with N4's line in :S, "(S,4.00)".
    zitemtree* include = ref.placed[0];
    zitemref holder = ref;
    holder.placed_count = 0;
    holder.section = include && include->header ? include->header->parent : nullptr;
    if (holder.section == nullptr) {
        replace_top("");
        return;
    }
    itemref_transform_update(0, &holder);
    section_line_text_close(&holder, include->first);
}

// Serves ISECADDR and ITEm, which share the lookup and differ in the result. For a section without
// an entry, ISECADDR gives an empty text and ITEm gives 0.
void builtin_isecaddr(int number)
{
    if (!vstack_check_texts(1))
        return;
    zdoc_tag* doc = current_doc_get();
    if (!workspace_ok(doc))
        return;
    const std::string path = upper(top_text());
    zitemref ref{};
    path_find_or_parent(path.c_str(), static_cast<int>(path.size()), view_position(doc), &ref);
    if (!msgcode_ok())
        return;
    zitemref holder{};
    int line = 0;
    const bool entry = section_entry(ref, &holder, &line);
    if (number == 134) {
        // ITEm: the line as a real.
        textstack_pop();
        vstack_push_real(entry ? static_cast<float>(line) / 100.0f : 0.0f);
        return;
    }
    if (!entry) {
        replace_top("");
        return;
    }
    section_line_text_close(&holder, line);
}

void builtin_secaddr(int)
{
    if (!vstack_check_texts(1) || !vstack_check_reals(1))
        return;
    zdoc_tag* doc = current_doc_get();
    if (!workspace_ok(doc))
        return;
    // The path is copied and its section resolved before vstack_pop_itemref takes the arguments;
    // the section found by name below is searched for from there.
    const std::string path = top_text();
    zitemref section{};
    path_find_or_parent(path.c_str(), static_cast<int>(path.size()), view_position(doc), &section);
    zitem* item = nullptr;
    if (msgcode_ok())
        vstack_pop_itemref(&item);
    // An item may have been handed over although a code is set. It belongs to this function and is
    // freed on each way out.
    if (!msgcode_ok()) {
        if (item)
            item_free(&item);
        return;
    }
    if (item->kind != TSECTION) {
        item_free(&item);
        msgcode_set("UILSEC");
        return;
    }
    char name[SECTION_NAME_LEN + 1];
    int n = 0;
    // Blanks and zero bytes are dropped wherever they stand, so the padded "N4        " becomes
    // "N4". The item can be freed only after this copy.
    for (int i = 0; i < SECTION_NAME_LEN; ++i)
        if (item_as_section(item)->name[i] != ' ' && item_as_section(item)->name[i] != '\0')
            name[n++] = item_as_section(item)->name[i];
    name[n] = '\0';
    item_free(&item);
    zitemref sub{};
    section_path_find(name, n, &section, &sub);
    if (!msgcode_ok())
        return;
    std::unique_ptr<char[]> text(new char[ITEMREF_PATH_MAX + 1]);
    int length = 0;
    itemref_path(&sub, text.get(), &length, ITEMREF_PATH_MAX);
    std::string out(text.get(), static_cast<size_t>(length));
    // The result starts with a colon even when the path comes back empty or without one.
    if (out.empty() || out[0] != ':')
        out = ":" + out;
    vstack_push_text(out.data(), static_cast<int>(out.size()));
}

void builtin_next(int number)
{
    // Must be read before the pop below changes the top text; it decides whether a comma precedes
    // the line number.
    const bool path_given = vstack_check_texts(1) && zstate->text_bounds[zstate->text_top + 1] >
                                                         zstate->text_bounds[zstate->text_top];
    zitemref ref{};
    int line = 0;
    if (!vstack_pop_section_line(&ref, &line))
        return;
    int16_t next = LINE_NONE_AFTER;
    if (number == 179) {
        // NEXTINC: on into the enclosing sections.
        line_next_across_sections(line, &next, &ref);
        // The text is written even when no next line was found. The code is set aside meanwhile
        // and put back, unless writing the text set one of its own.
        const zmsgcode kept = zstate->msgcode;
        msgcode_clear();
        section_line_text_close(&ref, next);
        if (msgcode_ok())
            zstate->msgcode = kept;
        return;
    }
    // The search includes the starting line, so a hit on that line itself is searched again from
    // one hundredth further. In :S, 2.00 leads to 3.00, while 1.50 in the root finds 2.00 at once.
    next = line_find_from(ref.section, line);
    if (next == line)
        next = line_find_from(ref.section, line + 1);
    // The top text now holds the opening bracket and any path, and this completes it: "(:S"
    // becomes "(:S,3.00)", "(" becomes "(2.00)".
    append_top((path_given ? "," : "") + line_number_text(next) + ")");
    if (msgcode_ok() && next == LINE_NONE_AFTER)
        msgcode_set("UILNXT");
}

void builtin_nextnum(int)
{
    if (!vstack_check_reals(1))
        return;
    int line = 0;
    // The number is read in place, not popped, so it stays on the stack when a code is set.
    if (!line_of(zstate->value_stack[zstate->value_top], &line))
        return;
    zdoc_tag* doc = current_doc_get();
    if (!workspace_ok(doc))
        return;
    const zitemref* at = view_position(doc);
    const int16_t next = line_find_from(at->section, line + 1);
    if (next == LINE_NONE_AFTER || next == LINE_NONE_BEFORE) {
        msgcode_set("UILNXT");
        return;
    }
    zstate->value_stack[zstate->value_top] = static_cast<float>(next) / 100.0f;
}

void builtin_handle(int number)
{
    if (!vstack_check_texts(1) || !vstack_check_reals(1))
        return;
    const std::string refs = top_text();
    textstack_pop();
    const float h = std::floor(zstate->value_stack[zstate->value_top--] + 0.5f);
    zsize_tag box{};
    zcoord_tag p{0.0f, 0.0f};
    // A NaN fails this test as well. Both arguments are already off the stacks, so a refused
    // handle still leaves just the point (0,0). Items without an extent give (0,0) too, but with
    // no code set here.
    if (!(h >= 1.0f && h <= static_cast<float>(HANDLE_MAX))) {
        msgcode_set("UIDVAL");
    } else if (handle_refs_extent(refs.data(), static_cast<int>(refs.size()), number == 111, &box) &&
               !extent_is_empty(&box)) {
        p = box_handle_point(box, static_cast<int>(h));
    }
    // The point goes on the stack even when a code is set.
    const zmsgcode kept = zstate->msgcode;
    msgcode_clear();
    vstack_push_point(p);
    if (msgcode_ok())
        zstate->msgcode = kept;
}

void builtin_minit(int)
{
    if (!vstack_check_reals(1))
        return;
    // A reference to the stack slot: the answer written at the end replaces the argument without a
    // pop or push.
    float& n = zstate->value_stack[zstate->value_top];
    // Rounded in floating point and tested before the conversion, so a
    // number far out of range is no field rather than an int overflow.
    const float rounded = std::floor(n + 0.5f);
    const int field = rounded >= 1.0f && rounded <= static_cast<float>(FORM_FIELDS_MAX) ? static_cast<int>(rounded) : 0;
    float set = 0.0f;
    // Levels and fields count from 1. A missing menu state, level or entry simply answers 0 and
    // sets no code.
    if (menustate != nullptr && menustate->level >= 1 && menustate->level <= FORM_LEVELS_MAX) {
        const zmenulevel* level = menustate->levels[static_cast<size_t>(menustate->level)];
        if (level != nullptr && field >= 1 && field <= FORM_FIELDS_MAX) {
            const zmenuentry* e = level->fields[static_cast<size_t>(field)];
            if (e != nullptr && e->shown)
                set = 1.0f;
        }
    }
    n = set;
}

void builtin_mtext(int)
{
    if (!vstack_check_reals(1))
        return;
    // Rounded in floating point and tested before the conversion: a row far
    // out of range (or not a number) is a bad row, not an int overflow.
    const float rounded = std::floor(zstate->value_stack[zstate->value_top--] + 0.5f);
    // NaN and rows below 1 become 0, rows too large become one past the maximum; only a value in
    // range is converted.
    const int n = !(rounded >= 1.0f) ? 0
                  : rounded > static_cast<float>(SCREEN_ROWS_MAX) ? SCREEN_ROWS_MAX + 1
                                                                   : static_cast<int>(rounded);
    const int in_use = menustate != nullptr ? menustate->console_rows : 0;
    std::string text;
    // Without a menu state no rows are in use, so each row is bad and the state is not read below.
    bool bad = n < 1 || n > in_use;
    // The last row in use gives an empty text without a code. With 5 rows in use, 1 to 4 give
    // their text, 5 is empty and 6 is "UIDROW".
    if (!bad && n != in_use && n <= SCREEN_ROWS_MAX) {
        const zscreenrow* row = menustate->rows[static_cast<size_t>(n)];
        if (row != nullptr) {
            // Columns count from 1, so the copy skips the first character of the row.
            const int length = std::min<int>(row->length, SCREEN_COLS_MAX);
            text.assign(row->shown.data() + 1, static_cast<size_t>(length > 0 ? length : 0));
        }
    }
    // Pushed before the code is set, so a bad row also leaves a text as its result. A code from
    // the push itself takes precedence over "UIDROW".
    vstack_push_text(text.data(), static_cast<int>(text.size()));
    if (bad && msgcode_ok())
        msgcode_set("UIDROW");
}
