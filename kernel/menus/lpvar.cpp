// LPVAR values: the known values, the nesting of evaluations with their
// results, the definitions table, the procedures that compute values, and the
// one-up workspace. Selecting the one-up workspace exchanges the top-level
// variables and the section tree of the current document with those of the
// one-up design (the & variables of the running levels stay), so that a
// procedure or a variable read sees the one-up design as the current one.

#include "kernel/menus/lpvar.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kernel/menus/menu_state.h"
#include "kernel/files/open_file.h"
#include "kernel/core/code_chars.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/text_routines.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/ruletypes/ruletype_table.h"

namespace {

constexpr int K_INITIAL = 137;
constexpr int NAME_LEN = 10;
constexpr int ARG_REAL = 0;
constexpr int ARG_TEXT = 37;       // argument kind code of a text
// Caps counts that arrive as floats before they are cast to int, so a huge value in a variable
// neither overflows the cast nor drives an endless scan.
constexpr int DEFS_SCAN_MAX = 32767;

// Nesting, result slots, known values and result parameters sit in the global state and are shared
// by all documents; the one-up design and its item texts are kept per document in doc->lpvar.
zlpvar_area& area()
{
    return zstate->lpvar;
}

// Each depth owns LPVAR_VALUES_MAX + 1 slots so that the 1-based index needs no shift. With ten
// values, depth 2 and index 3 give 2 * 11 + 3 = 25.
int slot_of(int depth, int index)
{
    return depth * (LPVAR_VALUES_MAX + 1) + index;
}

void trace_line(const char* a, const char* b)
{
    if (!zstate->trace.command_trace)
        return;
    console_select_log();
    console_write_text(a);
    console_write_text(b);
    console_end_line();
    console_select_saved();
}

// The positional value n and text n of the command.
float positional_value(int n)
{
    const zoptarg_rec& a = zstate->zoptarg[OPTARG_POSITIONAL];
    // A missing value reads as 0, which the commands rely on: LPVARITEM takes 0 as "drop the
    // one-up" and LPVAREXE rejects it as an index.
    if (!zstate->zoptset.test(OPTARG_POSITIONAL) || n > a.value_count)
        return 0.0f;
    return optval(a.first_value + n - 1);
}

// floor(v + 0.5) held to the range of int (NaN gives 0), so a value far out
// of range stays out of every range it is tested against.
int rounded_held(float v)
{
    const double y = std::floor(static_cast<double>(v) + 0.5);
    // Written as a negated test because a comparison with NaN is false, so NaN also lands here and
    // falls through both signs to 0. In range, 2.5 gives 3 and -2.5 gives -2.
    if (!(std::fabs(y) < 2e9))
        return y > 0 ? 2000000000 : (y < 0 ? -2000000000 : 0);
    return static_cast<int>(y);
}

bool positional_text(int n, std::string* out)
{
    const zoptarg_rec& a = zstate->zoptarg[OPTARG_POSITIONAL];
    if (!zstate->zoptset.test(OPTARG_POSITIONAL) || n > a.text_count)
        return false;
    int len = 0;
    const char* t = optstr_ptr(a.first_text + n - 1, &len);
    out->assign(t ? t : "", t ? static_cast<size_t>(len) : 0);
    return true;
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = ascii_upper(c);
    return s;
}

std::string trimmed(const std::string& s)
{
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return std::string();
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// Pads with blanks to the full width, so that two fields can be compared whole with ==. Longer
// names would be cut, so the commands check the length against NAME_LEN first.
void name_field(const std::string& name, std::array<char, NAME_LEN>* field)
{
    field->fill(' ');
    for (size_t i = 0; i < name.size() && i < NAME_LEN; i++)
        (*field)[i] = name[i];
}

std::string field_text(const std::array<char, NAME_LEN>& field)
{
    return trimmed(std::string(field.data(), NAME_LEN));
}

// Words of a text separated by blanks.
std::vector<std::string> words_of(const std::string& text)
{
    std::vector<std::string> words;
    size_t p = 0;
    while (p < text.size()) {
        while (p < text.size() && text[p] == ' ')
            p++;
        size_t start = p;
        while (p < text.size() && text[p] != ' ')
            p++;
        // Runs of blanks give no empty words, so procedure_run may look at the first character of
        // each word without a length check.
        if (p > start)
            words.push_back(text.substr(start, p - start));
    }
    return words;
}

// Leaves *value as it was when the variable can't be read, so callers that ignore the return value
// keep the string they started with.
bool text_var(zdoc_tag* doc, const std::string& name, std::string* value)
{
    std::vector<char> buffer(CMDTEXT_LEN + 1, '\0');
    if (!var_get_string(doc, name.c_str(), buffer.data()))
        return false;
    value->assign(buffer.data());
    return true;
}

// Callers set *value to 0 beforehand, so that a count that can't be read means nothing to scan.
bool real_var(zdoc_tag* doc, const std::string& name, float* value)
{
    return var_get_real(doc, name.c_str(), value) != 0;
}

void result_set_real(int slot, float value)
{
    area().reals[static_cast<size_t>(slot)] = value;
}

// The slot owns its text block, so the old one is freed before a new one is made. An empty text
// gets no block; lpvar_constant_push pushes a null block as a text of length 0.
void result_set_text(int slot, const std::string& value)
{
    ztextstrblk_tag*& t = area().texts[static_cast<size_t>(slot)];
    textblk_free(&t);
    if (!value.empty())
        textblk_new(value.data(), static_cast<int>(value.size()), &t);
}

void item_add(const std::string& name, bool text, float number, const std::string& value, int kind)
{
    zlpvaritem* item = nullptr;
    lpvaritem_new(&item);
    name_field(name, &item->name);
    item->kind = static_cast<int16_t>(kind);
    if (text) {
        if (!value.empty())
            textblk_new(value.data(), static_cast<int>(value.size()), &item->text);
    } else {
        item->number = number;
    }
    // New items go to the head of the list and older ones of the same name stay behind them;
    // item_find returns the first match, so the latest value wins.
    item->link = area().items;
    area().items = item;
}

zlpvaritem* item_find(const std::array<char, NAME_LEN>& name)
{
    for (zlpvaritem* it = area().items; it; it = it->link)
        if (it->name == name)
            return it;
    return nullptr;
}

void item_to_result(const zlpvaritem* item, bool text, int slot)
{
    if (text) {
        std::vector<char> buffer(CMDTEXT_LEN + 1);
        int32_t len = 0;
        // An item without a block holds the empty text; len then stays 0.
        if (item->text)
            textblk_get_len(item->text, buffer.data(), &len);
        result_set_text(slot, std::string(buffer.data(), static_cast<size_t>(len)));
    } else {
        result_set_real(slot, item->number);
    }
}

// Exchanges the top-level variables, the section tree and the position of the
// two documents; the & slots of the running levels stay with doc.
void context_swap(zdoc_tag* doc, zdoc_tag* other)
{
    // The exchange is its own inverse: a second call with the same pair restores both documents.
    // lpvar_workspace_select therefore has to know which state is in force before it calls this.
    zvarstore& a = doc->vars;
    zvarstore& b = other->vars;
    // This page is mixed: slots below VARSLOT_TOP_FIRST hold & variables, the rest top-level ones.
    // It can't be exchanged by pointer like the later pages, so only its upper cells are swapped
    // one by one.
    int first_page = VARSLOT_TOP_FIRST / VARSLOT_PAGE_SLOTS;
    // The page shared with the last & slots is made when missing (making it
    // clears the slot it is made for, so an existing page is left alone).
    if (!a.pages[static_cast<size_t>(first_page)])
        var_slot_page_ensure(doc, VARSLOT_TOP_FIRST);
    if (!b.pages[static_cast<size_t>(first_page)])
        var_slot_page_ensure(other, VARSLOT_TOP_FIRST);
    zvarcell* pa = a.pages[static_cast<size_t>(first_page)];
    zvarcell* pb = b.pages[static_cast<size_t>(first_page)];
    if (pa && pb)
        for (int s = VARSLOT_TOP_FIRST % VARSLOT_PAGE_SLOTS; s < VARSLOT_PAGE_SLOTS; s++)
            std::swap(pa[s], pb[s]);
    for (int p = first_page + 1; p <= VARSLOT_PAGES; p++)
        std::swap(a.pages[static_cast<size_t>(p)], b.pages[static_cast<size_t>(p)]);
    // The name index, the counters and the free stack describe the slots just exchanged and must
    // travel with them, or names would lead to the other design's cells. amp_counter is left out
    // because the & slots stay.
    std::swap(a.root, b.root);
    std::swap(a.plain_counter, b.plain_counter);
    std::swap(a.member_counter, b.member_counter);
    std::swap(a.free_stack, b.free_stack);
    std::swap(doc->root, other->root);
    std::swap(doc->pos, other->pos);
    // The position was swapped whole, including its back pointer, so each one is tied again to the
    // document that now holds it.
    doc->pos.doc = doc;
    other->pos.doc = other;
    // Tables built from the variables are built again from the new ones.
    ruletypes_table_free(doc);
    ruletypes_table_free(other);
}

// Call it only with the current design's workspace in force: once l.oneup is null,
// lpvar_workspace_select has nothing to exchange with and the variables of the two designs would
// stay swapped.
void oneup_drop(zdoc_tag* doc)
{
    zlpvar_doc& l = doc->lpvar;
    if (l.oneup) {
        zdoc_tag* d = l.oneup;
        l.oneup = nullptr;
        if (d->use_count > 0)
            d->use_count--;
        // The design is freed only when no other use is left; one that was already in the chain
        // with a use count above 0 survives, as oneup_load only added one use to it.
        if (d->use_count <= 0 && d != doc && d->head)
            doc_free(d);
    }
    textblk_free(&l.item_text);
    textblk_free(&l.override_text);
    l.item_number = 0;
    l.item_kind = 0;
}

// Finds the one-up design in the chain or restores it from its file.
bool oneup_load(zdoc_tag* doc, const std::string& name)
{
    zdoc_tag* d = doc_find_by_name(doc, name.c_str());
    if (!d) {
        d = doc_open_named(doc, name.c_str());
        char message[RESTORE_MESSAGE_LEN] = {0};
        int status = 0;
        zrestorereq req;
        req.search = true;
        req.message = message;
        req.status = &status;
        // The current document and view are noted before the file is opened and put back right
        // after, on success and failure alike, so the command goes on with the ones it started
        // with.
        zdoc_tag* cur = current_doc_get();
        zview_tag* view = current_view_get();
        file_open_by_name(d, name.c_str(), req);
        current_doc_set(cur);
        current_view_set(view);
        // An open that reports no error but yields no section tree counts as a failure too; UFANEX
        // is set only when no more specific message is there already.
        if (!msgcode_ok() || !d->root) {
            if (msgcode_ok())
                msgcode_set("UFANEX");
            doc_free(d);
            return false;
        }
        doc_extents_refresh(d);
        // Made for the one-up: this is its only use.
        d->use_count = 0;
    }
    // Counts the use that oneup_drop gives back. A design just restored goes from 0 to 1 and is
    // freed on the drop; one found with 2 uses goes to 3 and returns to 2.
    d->use_count++;
    zlpvar_doc& l = doc->lpvar;
    l.oneup = d;
    // Gives the one-up workspace a starting cursor, at its root and last line. The first selection
    // of that workspace swaps it with the view's cursor.
    itemref_init(doc, d->root, &l.saved_cur);
    l.saved_line = line_last(d->root);
    return true;
}

// The definition of a name in "&DEF.LPVAR.": REC1$ and REC2$; false with
// "LPVARN" when no entry names it.
bool definition_find(zdoc_tag* doc, const std::string& name, std::string* rec1, std::string* rec2)
{
    // Scans records R<m> and their entries N<e>, both from 1, and stops at the first match. For m
    // = 2 and e = 3 the name compared is "&DEF.LPVAR.R2.N3.TER$".
    float nodes = 0.0f;
    real_var(doc, "&DEF.LPVAR.NUMNOD", &nodes);
    int node_count = nodes > DEFS_SCAN_MAX ? DEFS_SCAN_MAX : static_cast<int>(nodes);
    char var[96];
    for (int m = 1; m <= node_count; m++) {
        float recs = 0.0f;
        std::snprintf(var, sizeof var, "&DEF.LPVAR.R%d.NUMREC", m);
        real_var(doc, var, &recs);
        int rec_count = recs > DEFS_SCAN_MAX ? DEFS_SCAN_MAX : static_cast<int>(recs);
        for (int e = 1; e <= rec_count; e++) {
            std::string ter;
            std::snprintf(var, sizeof var, "&DEF.LPVAR.R%d.N%d.TER$", m, e);
            // The comparison is exact, and cmd_lpvarexe passes the name trimmed and in upper case,
            // so an entry matches only when it is stored in that form.
            if (!text_var(doc, var, &ter) || ter != name)
                continue;
            std::snprintf(var, sizeof var, "&DEF.LPVAR.R%d.N%d.ZDATA.REC1$", m, e);
            text_var(doc, var, rec1);
            std::snprintf(var, sizeof var, "&DEF.LPVAR.R%d.N%d.ZDATA.REC2$", m, e);
            text_var(doc, var, rec2);
            return true;
        }
    }
    msgcode_set("LPVARN");
    return false;
}

// Takes the workspace kind from the first word of REC2$: "ON..." gives 2, "CU..." gives 0, and
// "OU" or "IN" as the fourth and fifth characters give 1 or 3. "ON" is tested first and wins over
// the later patterns. With no word or an unknown one, the kind passed in, that of the enclosing
// depth, stays.
int kind_of_place(const std::string& rec2, int kind)
{
    std::vector<std::string> w = words_of(upper(rec2));
    if (w.empty())
        return kind;
    const std::string& f = w[0];
    if (f.compare(0, 2, "ON") == 0)
        return 2;
    // The length test must come first: compare throws when the start position lies past the end of
    // the string.
    if (f.size() >= 5 && f.compare(3, 2, "OU") == 0)
        return 1;
    if (f.size() >= 5 && f.compare(3, 2, "IN") == 0)
        return 3;
    if (f.compare(0, 2, "CU") == 0)
        return 0;
    return kind;
}

// The variable of REC1$ read in the workspace of the depth's kind.
void value_from_variable(zdoc_tag* doc, int depth, const std::string& var)
{
    zlpvar_nest& n = area().nest[static_cast<size_t>(depth)];
    lpvar_workspace_select(doc, n.kind);
    int slot = slot_of(depth, n.index);
    std::string name = field_text(n.name);
    bool ok;
    // The last character of the variable's own name decides whether it is read as a text or as a
    // number.
    if (!var.empty() && var.back() == '$') {
        std::string value;
        ok = text_var(doc, var, &value);
        if (ok) {
            // The value goes both to the result slot, for the statement that asked, and to the
            // known values, so a later LPVAREXE of the same name is answered without reading the
            // variable again.
            result_set_text(slot, value);
            item_add(name, true, 0.0f, value, n.kind);
        }
    } else {
        float value = 0.0f;
        ok = real_var(doc, var, &value);
        if (ok) {
            result_set_real(slot, value);
            item_add(name, false, value, std::string(), n.kind);
        }
    }
    // The workspace is put back before the result is judged, so a variable that is not found
    // doesn't leave the one-up design swapped in.
    lpvar_workspace_select(doc, 0);
    if (!ok)
        msgcode_set("UIVUND");
}

// The procedure of "EXE file xxx arguments": the arguments become the
// argument list of the new level, "#NAME" words its result parameters.
void procedure_run(zdoc_tag* doc, int depth, const std::vector<std::string>& w)
{
    zstate_rec* z = zstate;
    zlpvar_nest& n = area().nest[static_cast<size_t>(depth)];
    // The words are EXE, the file, a three-character word of which only the length is checked, and
    // then the arguments.
    if (w.size() < 3 || w[2].size() != 3) {
        msgcode_set("UIDMIS");
        return;
    }
    const std::string& file = w[1];
    if (file.size() >= OPT_PATH_LEN) {
        msgcode_set("UITBUF");
        return;
    }
    // Checked before anything is stored, since each argument takes one entry of stmt_names and one
    // argument of the new level.
    size_t args = w.size() - 3;
    if (args > static_cast<size_t>(STMT_NAMES_MAX) || args > static_cast<size_t>(LEVEL_ARGS_MAX)) {
        msgcode_set("UILSPA");
        return;
    }
    // The stacks and the name list are emptied because they now carry the argument list of the new
    // level. For 12.5 'Box' #WIDTH the value stack gets 12.5 and 0, the text stack gets Box, and
    // the kinds are real, text, real.
    z->value_top = 0;
    z->text_top = 0;
    z->stmt_name_count = 0;
    n.param_count = 0;
    n.text_params = 0;
    for (size_t i = 3; i < w.size() && msgcode_ok(); i++) {
        const std::string& a = w[i];
        // Word 3 is argument 1; stmt_names is filled from index 1.
        int position = static_cast<int>(i - 2);
        zvarname& arg = z->stmt_names[static_cast<size_t>(position)];
        arg = zvarname{};
        if (a[0] == '\'') {
            std::string inner = a.size() >= 2 ? a.substr(1, a.size() - 2) : std::string();
            textstack_push(inner.data(), static_cast<int>(inner.size()));
            arg.keys[0] = ARG_TEXT;
        } else if (a[0] == '#') {
            std::string pname = upper(a.substr(1));
            if (pname.empty() || pname.size() > NAME_LEN) {
                msgcode_set("UIDINV");
                break;
            }
            // The limit is on the parameters of all running depths together, as they share one
            // table; param_count still includes those of the enclosing procedures.
            if (area().param_count >= LPVAR_PARAMS_MAX) {
                msgcode_set("UILSPA");
                break;
            }
            int p = ++area().param_count;
            bool text = pname.back() == '$';
            name_field(pname, &area().param_names[static_cast<size_t>(p)]);
            area().param_text[static_cast<size_t>(p)] = text ? 1 : 0;
            // The argument position is kept because procedure_results finds the result by it: the
            // parameter's & slot is amp_counter plus this position.
            area().param_args[static_cast<size_t>(p)] = static_cast<int16_t>(position);
            n.param_count++;
            if (text) {
                n.text_params++;
                // An empty text, or 0 for a number, stands in the argument list so that the
                // parameter has a slot for the procedure to write its result to.
                textstack_push("", 0);
                arg.keys[0] = ARG_TEXT;
            } else {
                valstack_push(0.0f);
                arg.keys[0] = ARG_REAL;
            }
        } else {
            char* end = nullptr;
            float v = std::strtof(a.c_str(), &end);
            // The whole word has to be a finite number: "12x" stops at the x, and "1e99" overflows
            // float to infinity, so both give UIDVAL.
            if (!end || *end != '\0' || !std::isfinite(v)) {
                msgcode_set("UIDVAL");
                break;
            }
            valstack_push(v);
            arg.keys[0] = ARG_REAL;
        }
        z->stmt_name_count = static_cast<int16_t>(position);
    }
    if (!msgcode_ok()) {
        // Gives back the parameters entered so far. running is still 0, so cmd_lpvarexe will not
        // count them for a deeper depth either.
        area().param_count = static_cast<int16_t>(n.first_param - 1);
        return;
    }
    n.running = 1;
    n.level = static_cast<int16_t>(z->depth + 1);
    // Noted before the level is pushed: procedure_results adds the argument positions to this
    // value and finally winds the counter back to it.
    n.amp_counter = doc->vars.amp_counter;
    // The workspace is chosen before the push so that the procedure starts with the variables of
    // its own design.
    lpvar_workspace_select(doc, n.kind);
    trace_line("LPVAREXE ", file.c_str());
    char name[OPT_PATH_LEN];
    std::memset(name, 0, sizeof name);
    std::memcpy(name, file.data(), file.size());
    int32_t position = 0;
    level_push(LEVEL_PROGRAM, nullptr, name, "", &position);
    // The level could not be entered, so no LPVARSET will end it; the running mark, the parameters
    // and the workspace are undone here.
    if (!msgcode_ok()) {
        n.running = 0;
        area().param_count = static_cast<int16_t>(n.first_param - 1);
        lpvar_workspace_select(doc, 0);
    }
}

// The procedure's level has ended: its result parameters become known values
// and its & variables are released.
void procedure_results(zdoc_tag* doc, int depth)
{
    zstate_rec* z = zstate;
    zlpvar_nest& n = area().nest[static_cast<size_t>(depth)];
    // Goes back to the workspace of the enclosing depth, or to the current design at depth 1. The
    // results can still be read afterwards because the & slots are not part of the exchange.
    lpvar_workspace_select(doc, depth > 1 ? area().nest[static_cast<size_t>(depth - 1)].kind : 0);
    for (int i = 0; i < n.param_count; i++) {
        int p = n.first_param + i;
        std::string pname = field_text(area().param_names[static_cast<size_t>(p)]);
        bool text = area().param_text[static_cast<size_t>(p)] != 0;
        // With amp_counter at 40 when the procedure started, a parameter that was its third
        // argument is in slot 43.
        zvarslot slot = static_cast<zvarslot>(n.amp_counter + area().param_args[static_cast<size_t>(p)]);
        // Every result parameter becomes a known value, but only the one whose name was asked for
        // also fills the result slot. One procedure can thus answer several later LPVAREXE
        // commands.
        bool asked = area().param_names[static_cast<size_t>(p)] == n.name;
        int result = slot_of(depth, n.index);
        if (text) {
            std::vector<char> buffer(CMDTEXT_LEN + 1, '\0');
            int len = 0;
            var_slot_get_string(doc, slot, buffer.data(), &len);
            std::string value(buffer.data(), static_cast<size_t>(len < 0 ? 0 : len));
            item_add(pname, true, 0.0f, value, n.kind);
            if (asked)
                result_set_text(result, value);
            var_slot_value_release(doc, slot, VARKIND_STRING);
        } else {
            float value = var_slot_get(doc, slot).real;
            item_add(pname, false, value, std::string(), n.kind);
            if (asked)
                result_set_real(result, value);
        }
    }
    msgcode_clear();
    // The level number was recorded before the push. The level's index of & names is freed before
    // the counter is wound back, as its entries refer to slots that are about to be reused.
    if (n.level >= 1 && n.level < LEVEL_COUNT) {
        zlevel& lv = z->levels[static_cast<size_t>(n.level)];
        if (lv.amp_index)
            varindex_free(doc, false, &lv.amp_index);
    }
    doc->vars.amp_counter = n.amp_counter;
    // Drops this depth's parameters and leaves those of the enclosing procedures, which come
    // before first_param.
    area().param_count = static_cast<int16_t>(n.first_param - 1);
    n.running = 0;
}

}  // namespace

void lpvar_workspace_select(zdoc_tag* doc, int kind)
{
    if (!doc)
        return;
    zlpvar_doc& l = doc->lpvar;
    bool want = kind == 2;
    bool now = l.ws_kind == 2;
    // Asking for the workspace already in force must do nothing, since a further exchange would
    // bring the other design back.
    if (want == now)
        return;
    // Without a one-up design the request is passed over with no message, and the current design
    // stays in force.
    if (want && !l.oneup)
        return;
    if (l.oneup)
        context_swap(doc, l.oneup);
    l.ws_kind = want ? 2 : 0;
    zview_tag* view = current_view_get();
    if (view) {
        // The view's cursor and line refer to the tree that was just swapped out, so they change
        // places with those saved for the other workspace. Without a view only the documents are
        // exchanged.
        std::swap(view->cur, l.saved_cur);
        std::swap(view->cur_line, l.saved_line);
    }
    trace_line(want ? "!LPVAR oneup workspace " : "!LPVAR current workspace ",
               want ? l.oneup->name : doc->name);
}

void workspace_select(int kind)
{
    lpvar_workspace_select(current_doc_get(), kind);
}

void item_override_lookup(zdoc_tag* doc, const char* text, int length, char* out, int* out_length)
{
    std::string wanted(text, static_cast<size_t>(length));
    float items = 0.0f;
    real_var(doc, "TYPES.NITEMS", &items);
    int count = items > DEFS_SCAN_MAX ? DEFS_SCAN_MAX : static_cast<int>(items);
    char var[64];
    for (int n = 1; n <= count; n++) {
        std::string name;
        std::snprintf(var, sizeof var, "TYPES.I%d.NAME$", n);
        if (!text_var(doc, var, &name) || name != wanted)
            continue;
        // An entry that matches but has no readable OV$ gives an empty text of length 0, not the
        // "..." used when no entry matches.
        std::string ov;
        std::snprintf(var, sizeof var, "TYPES.I%d.OV$", n);
        text_var(doc, var, &ov);
        // The text was read through a buffer of CMDTEXT_LEN + 1 bytes, so with its terminator it
        // fits an output buffer of that size, which the caller has to provide.
        std::memcpy(out, ov.data(), ov.size());
        out[ov.size()] = '\0';
        *out_length = static_cast<int>(ov.size());
        // Variables missing during the scan are an ordinary outcome here, so messages are cleared
        // on both ways out.
        msgcode_clear();
        return;
    }
    msgcode_clear();
    std::strcpy(out, "...");
    *out_length = 3;
}

void cmd_lpvaritem(zdoc_tag* doc)
{
    if (!doc) {
        msgcode_set("UWSCUR");
        return;
    }
    zstate_rec* z = zstate;
    // Each return from here on puts this copy back, so whatever loading a one-up does to the
    // writer doesn't reach the statement being worked on.
    const zicodewriter kept = z->writer;
    // The current design must be in force before the one-up can be dropped or replaced; see
    // oneup_drop.
    lpvar_workspace_select(doc, 0);
    zlpvar_doc& l = doc->lpvar;
    int n = rounded_held(positional_value(1));
    std::string file, text;
    bool more = positional_text(1, &file);
    int m = 0;
    if (more) {
        file = upper(file);
        m = rounded_held(positional_value(2));
        positional_text(2, &text);
    }
    // A one-up is loaded anew when none is held, when n is 0 (which only drops it) or when another
    // file is named. From 100 on, n only selects a workspace and leaves the design alone.
    bool reload = n < 100 && (!l.oneup || n == 0 || (more && file != l.oneup->name));
    // Worked out before oneup_drop sets item_number to 0. With the same file, going from item 3 to
    // item 4 is a change, while naming item 3 again keeps the known values.
    bool items_change = more && (reload || m != l.item_number);
    if (reload) {
        oneup_drop(doc);
        if (n >= 1) {
            // A load needs a file name. The previous one-up is already gone at this point, so
            // after this error none is held.
            if (!more) {
                msgcode_set("UIDMIS");
                z->writer = kept;
                return;
            }
            if (!oneup_load(doc, file)) {
                z->writer = kept;
                return;
            }
        }
    }
    // Without this, item_find could go on answering with values worked out for the previous item.
    if (items_change)
        lpvaritems_free_kinds23(&area().items);
    if (items_change && more) {
        std::vector<char> ov(CMDTEXT_LEN + 1);
        int ov_len = 0;
        item_override_lookup(doc, text.data(), static_cast<int>(text.size()), ov.data(), &ov_len);
        textblk_set(&l.override_text, ov.data(), ov_len);
        textblk_set(&l.item_text, text.data(), static_cast<int>(text.size()));
        l.item_number = m;
        l.item_kind = static_cast<int16_t>(n);
    }
    if (n >= 100)
        lpvar_workspace_select(doc, n - 100);
    z->writer = kept;
}

// A value comes from the known values, from a variable or from a procedure, tried in that order.
// The first two fill the result slot at once; a procedure only starts here, and its results arrive
// when LPVARSET ends the depth.
void cmd_lpvarexe(zdoc_tag* doc)
{
    if (!doc) {
        msgcode_set("UWSCUR");
        return;
    }
    zlpvar_area& a = area();
    if (a.depth >= LPVAR_DEPTH_MAX) {
        msgcode_set("LPVARL");
        return;
    }
    int index = rounded_held(positional_value(1));
    std::string name;
    positional_text(1, &name);
    name = trimmed(upper(name));
    if (name.empty()) {
        msgcode_set("UIDMIS");
        return;
    }
    if (name.size() > NAME_LEN) {
        msgcode_set("UIDINV");
        return;
    }
    if (index < 1 || index > LPVAR_VALUES_MAX) {
        msgcode_set("UIDVAL");
        return;
    }
    int depth = a.depth + 1;
    // The nest entry is filled in before the depth counts as entered; a.depth rises only once the
    // evaluation has worked or a procedure is being started, so after an error there is no depth
    // for LPVARSET to leave.
    zlpvar_nest& n = a.nest[static_cast<size_t>(depth)];
    int enclosing_kind = depth > 1 ? a.nest[static_cast<size_t>(depth - 1)].kind : 0;
    n = zlpvar_nest{};
    name_field(name, &n.name);
    n.text = name.back() == '$' ? 1 : 0;
    n.index = static_cast<int16_t>(index);
    n.kind = static_cast<int16_t>(enclosing_kind);
    // The parameters of this depth follow those of the enclosing one, also
    // after a procedure of this depth failed without its LPVARSET.
    a.param_count = 0;
    // Looks outwards for the nearest depth with a running procedure, as depths answered by a known
    // value or a variable own no parameters. If that one has first_param 1 and two parameters,
    // param_count becomes 2 and this depth starts at 3.
    for (int d = depth - 1; d >= 1; d--) {
        const zlpvar_nest& outer = a.nest[static_cast<size_t>(d)];
        if (outer.running) {
            a.param_count = static_cast<int16_t>(outer.first_param + outer.param_count - 1);
            break;
        }
    }
    n.first_param = static_cast<int16_t>(a.param_count + 1);
    int slot = slot_of(depth, index);

    // running stays 0 on this path, so the matching LPVARSET merely leaves the depth.
    if (const zlpvaritem* known = item_find(n.name)) {
        item_to_result(known, n.text != 0, slot);
        a.depth = static_cast<int16_t>(depth);
        return;
    }
    std::string rec1, rec2;
    if (!definition_find(doc, name, &rec1, &rec2))
        return;
    n.kind = static_cast<int16_t>(kind_of_place(rec2, n.kind));
    std::vector<std::string> w = words_of(rec1);
    if (w.empty()) {
        msgcode_set("UIDMIS");
        return;
    }
    // Without EXE, the first word of REC1$ is the name of the variable to read.
    if (upper(w[0]) != "EXE") {
        value_from_variable(doc, depth, w[0]);
        if (msgcode_ok())
            a.depth = static_cast<int16_t>(depth);
        return;
    }
    // The depth is entered before the procedure is started and taken back if it could not start.
    a.depth = static_cast<int16_t>(depth);
    procedure_run(doc, depth, w);
    if (!msgcode_ok())
        a.depth = static_cast<int16_t>(depth - 1);
}

void cmd_lpvarset(zdoc_tag* doc)
{
    if (!doc) {
        msgcode_set("UWSCUR");
        return;
    }
    zlpvar_area& a = area();
    // INItial forgets the known values only; the nesting depth stays as it is.
    if (zstate->zoptset.test(K_INITIAL)) {
        lpvaritems_free_all(&a.items);
        return;
    }
    if (a.depth < 1)
        return;
    // Only a depth whose procedure was started has results to collect; for the others the slot was
    // filled by LPVAREXE.
    if (a.nest[static_cast<size_t>(a.depth)].running)
        procedure_results(doc, a.depth);
    a.depth = static_cast<int16_t>(a.depth - 1);
}

// LPVARSET has already left the depth, so the result lies one below the current one. For index 3
// asked from depth 0 it was stored at depth 1, slot 14 with ten values per depth, and is read from
// there.
void lpvar_constant_push(int index, bool text)
{
    zlpvar_area& a = area();
    int depth = a.depth + 1;
    if (index < 1 || index > LPVAR_VALUES_MAX || depth > LPVAR_DEPTH_MAX + 1 || depth < 1) {
        msgcode_set("CICODE");
        return;
    }
    int slot = slot_of(depth, index);
    if (text) {
        std::vector<char> buffer(CMDTEXT_LEN + 1);
        int32_t len = 0;
        if (a.texts[static_cast<size_t>(slot)])
            textblk_get_len(a.texts[static_cast<size_t>(slot)], buffer.data(), &len);
        textstack_push(buffer.data(), len);
    } else {
        valstack_push(a.reals[static_cast<size_t>(slot)]);
    }
}

// Clears the shared state only; a one-up design and item texts held in a document's own lpvar
// record are not touched.
void lpvar_reset()
{
    zlpvar_area& a = area();
    for (ztextstrblk_tag*& t : a.texts)
        textblk_free(&t);
    a.reals.fill(0.0f);
    lpvaritems_free_all(&a.items);
    a.depth = 0;
    a.param_count = 0;
    for (zlpvar_nest& n : a.nest)
        n = zlpvar_nest{};
}
