// GEOMtool and IGEOMtool: a parametric tool is a design file with standard-
// variable menus (its parameters) and a command log that builds its geometry
// from them. The tool is loaded into a private document, its menus are given
// the command's values, its log is replayed (in the replay mode: no stored
// line may touch a file) and the result is copied into the design, or, for
// IGEOMtool, the log runs on the design itself.

#include "kernel/commands/geomtool.h"
#include "kernel/commands/section_cmds.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "kernel/commands/copy_refs.h"
#include "kernel/commands/offlines.h"
#include "kernel/draw/refset.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/commands/tool_layers.h"
#include "kernel/contour/doubles.h"
#include "kernel/files/fs_services.h"
#include "kernel/files/load_refs.h"
#include "kernel/files/open_file.h"
#include "kernel/geom/xform.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/cmd_log.h"
#include "kernel/commands/doc_views.h"
#include "kernel/model/document.h"
#include "kernel/model/filter.h"
#include "kernel/core/item.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/model/section_build.h"
#include "kernel/model/section_edit.h"
#include "kernel/model/stdv_menus.h"
#include "kernel/model/stdv_run.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_groups.h"
#include "kernel/core/varname.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/line_nav.h"
#include "kernel/runtime/messages.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/runtime/run_command.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/ruletypes_merge.h"
#include "kernel/tooling/tool_repeat.h"
#include "kernel/tooling/tool_sections.h"
#include "kernel/output/report_page.h"
#include "kernel/builtins/unit_analysis.h"

namespace {

using namespace kwno;

// Runs the two tool commands and the helpers they share. A tool is loaded into a private document,
// the values named in the command are gathered into a znamedvalues list, the menus take them, and
// stored lines are then run one after another until one fails. GEOMtool runs the lines in the tool
// document and copies the outcome through a transform; IGEOMtool hands the values over in design
// variables and runs the lines there. Nearly every helper works through the current document, the
// current view and the message code in zstate, so callers must put the design back and save a
// failure code before the next clear.
constexpr int VIEW_DEPTH_MAX = 49;
constexpr float INCH = 25.4f;
constexpr int MENU_TEXT_LEN = 2001;
constexpr int REPRINT_DEFAULT = 3;
constexpr const char* GROUP_LABEL = "GT";

bool doc_is_metric(const zdoc_tag* doc)
{
    // The unit factor is 1 for metric and 25.4 for inch. 25.4 - 1 = 24.4 is far above the margin,
    // which only absorbs rounding.
    return doc->unit - 1.0f <= 0.005f;
}

// Upper-cased copy of a variable name as the WITh list formats names.
void name_upper(const char* src, char* dst, size_t room)
{
    size_t i = 0;
    // One byte of room is kept for the terminator, so a longer name is cut at room - 1 characters.
    for (; src[i] != '\0' && i + 1 < room; ++i)
        dst[i] = static_cast<char>(char_upper(static_cast<unsigned char>(src[i])));
    dst[i] = '\0';
}

bool is_text_name(const char* name)
{
    const size_t n = std::strlen(name);
    // The length test comes first because an empty name has no last character to read.
    return n > 0 && name[n - 1] == '$';
}

// Calls f(menu, entry, name) for every named variable of the plain and
// parameter menus and every radio group's current variable.
template <class F>
void menu_names_walk(zdoc_tag* tool, F&& f)
{
    // The name passed to f lives in this buffer and is overwritten by the next entry, so f must
    // copy whatever it wants to keep.
    static char var[MENU_TEXT_LEN];
    static char name[MENU_TEXT_LEN];
    const int menus = stdv_menu_count(tool);
    for (int w = 1; w <= menus; ++w) {
        const int kind = stdv_menu_kind(tool, w);
        int count = 0;
        // Menus of other kinds keep a count of 0 and are skipped.
        if (kind == 1 || kind == 5)
            count = stdv_menu_nvar(tool, w);
        else if (kind == 2)
            count = stdv_menu_nrst(tool, w);
        for (int k = 1; k <= count; ++k) {
            // An entry without a name is skipped, and the code its reader may have set is cleared
            // so that it does not look like a failure of the command.
            if (stdv_item_value(tool, w, k, var) == 0 || var[0] == '\0') {
                msgcode_clear();
                continue;
            }
            name_upper(var, name, sizeof name);
            f(w, kind, k, name);
        }
    }
    // The walk ends with a clear message code. An f that can fail must therefore report through a
    // captured variable, as geomtool_named_values does with failed.
    msgcode_clear();
}

}  // namespace

znamedvalues::~znamedvalues()
{
    delete[] reals;
    delete[] texts;
}

// Walks the menus twice, first to count and then to fill arrays of exactly that size. Both passes
// must accept the same entries, since nt and nr are not checked against the array sizes. A name
// that occurs in two menus gets two entries, and the lookups return the first.
void geomtool_named_values(zdoc_tag* tool, znamedvalues* out)
{
    // The arrays of an earlier call belong to out and must be freed before the assignment below
    // overwrites their pointers.
    delete[] out->reals;
    delete[] out->texts;
    *out = znamedvalues{};
    out->reals = nullptr;
    out->texts = nullptr;
    static std::array<char, CMDTEXT_LEN + 1> text;
    int reals = 0;
    int texts = 0;
    bool failed = false;
    // First count, then fill.
    for (int pass = 0; pass < 2 && !failed; ++pass) {
        if (pass == 1) {
            // At least one element is allocated, so the pointers are valid even when no value of
            // that sort was named.
            out->reals = new znamedreal[static_cast<size_t>(reals > 0 ? reals : 1)]();
            out->texts = new znamedtext[static_cast<size_t>(texts > 0 ? texts : 1)]();
        }
        int nr = 0;
        int nt = 0;
        menu_names_walk(tool, [&](int, int, int, const char* name) {
            // The walk cannot be stopped from inside, so after a failure the remaining calls
            // return at once. A name too long for the list is left out and its variable later gets
            // its default.
            if (failed || std::strlen(name) > NAMED_VALUE_NAME_LEN - 1)
                return;
            if (is_text_name(name)) {
                // False has two meanings here: with a clear code the command did not name this
                // variable, with a code set its value was bad.
                if (!optarg_with_text(name, text.data())) {
                    failed = !msgcode_ok();
                    return;
                }
                // A text that does not fit is refused rather than cut.
                if (std::strlen(text.data()) > NAMED_VALUE_TEXT_LEN - 1) {
                    msgcode_set("UITBUF");
                    failed = true;
                    return;
                }
                if (pass == 1) {
                    std::snprintf(out->texts[nt].name, NAMED_VALUE_NAME_LEN, "%s", name);
                    std::snprintf(out->texts[nt].text, NAMED_VALUE_TEXT_LEN, "%s", text.data());
                }
                ++nt;
            } else {
                uint32_t bits = 0;
                if (!optarg_with_number(name, &bits)) {
                    failed = !msgcode_ok();
                    return;
                }
                if (pass == 1) {
                    std::snprintf(out->reals[nr].name, NAMED_VALUE_NAME_LEN, "%s", name);
                    // The reader delivers the number as a bit pattern. Assigning bits would
                    // convert it as an integer: 0x3F800000 would become 1065353216 instead of 1.0.
                    std::memcpy(&out->reals[nr].value, &bits, sizeof bits);
                }
                ++nr;
            }
        });
        reals = nr;
        texts = nt;
    }
    if (failed) {
        // menu_names_walk clears codes of its readers only; keep ours.
        out->nreal = out->ntext = 0;
        if (msgcode_ok())
            msgcode_set("UITBUF");
        return;
    }
    out->nreal = reals;
    out->ntext = texts;
}

// Compares names exactly, case included, which works because both the list and the names looked up
// come upper-cased from menu_names_walk. The return value tells a named 0 from a variable that was
// not named.
bool named_value_lookup_real(const char* name, const znamedreal* values, int count, float* out)
{
    *out = 0.0f;
    const size_t n = std::strlen(name);
    for (int i = 0; i < count; ++i)
        if (std::strlen(values[i].name) == n && std::memcmp(values[i].name, name, n) == 0) {
            *out = values[i].value;
            return true;
        }
    return false;
}

// Matches names as named_value_lookup_real does. The caller's buffer must hold
// NAMED_VALUE_TEXT_LEN bytes, and it is an empty text when nothing matches.
bool named_value_lookup_text(const char* name, const znamedtext* values, int count, char* out)
{
    out[0] = '\0';
    const size_t n = std::strlen(name);
    for (int i = 0; i < count; ++i)
        if (std::strlen(values[i].name) == n && std::memcmp(values[i].name, name, n) == 0) {
            std::snprintf(out, NAMED_VALUE_TEXT_LEN, "%s", values[i].text);
            return true;
        }
    return false;
}

// Hands the design's settings to the tool so that its formulas and log lines work with the same
// values. A variable marked as a length is converted when the unit systems differ; GRAIN is not a
// length and passes unchanged.
void tool_vars_from_design(zdoc_tag* design, zdoc_tag* tool)
{
    struct Var {
        const char* name;
        bool length;
    };
    static constexpr Var vars[] = {{"CAL", true},   {"IL", true},    {"OG", true},    {"CRRV", true},
                                   {"HRRV", true},  {"SRRV", true},  {"ASIZE", true}, {"DSIZE", true},
                                   {"TSIZE", true}, {"GRAIN", false}};
    tool->bridge_table = design->bridge_table;
    const bool tool_metric = doc_is_metric(tool);
    const bool design_metric = doc_is_metric(design);
    const zmsgcode kept = zstate->msgcode;
    for (const Var& v : vars) {
        float value = 0.0f;
        // A variable the design does not have leaves the tool's own value alone.
        if (var_get_real(design, v.name, &value) != 1) {
            msgcode_clear();
            continue;
        }
        // A length of 0.5 in an inch design becomes 0.5 x 25.4 = 12.7 in a metric tool, and the
        // branch below does the reverse.
        if (v.length && tool_metric && !design_metric)
            value *= INCH;
        else if (v.length && design_metric && !tool_metric)
            value /= INCH;
        var_set_real(tool, v.name, value);
        msgcode_clear();
    }
    // The clears in the loop also wipe a code that stood before the call, so that code is put back
    // here.
    zstate->msgcode = kept;
}

void tool_temp_file_name(char* name)
{
    int32_t pid = 0;
    process_id(&pid);
    // The process id keeps the names of programs running side by side apart. The caller's buffer
    // must hold 32 bytes.
    std::snprintf(name, 32, "~DGEOM%d", static_cast<int>(pid));
}

// Runs one stored line as a command of its own and reports through code and the return value,
// leaving the message code clear. The code buffer receives exactly MSGCODE_LEN characters, blanks
// for success, and no terminator, so callers that use it as a string need one more byte.
bool stored_command_run(const char* text, char* code)
{
    std::memset(code, ' ', MSGCODE_LEN);
    // DSET lines describe the menus; they are not run again.
    static const int dset = command_find("DSET      ");
    if (text[0] == '\0' || logline_command_code(text) == dset) {
        msgcode_clear();
        return true;
    }
    zstate_rec* z = zstate;
    const int16_t depth = z->depth;
    static std::array<char, CMDTEXT_LEN + 1> kept_source;
    kept_source = z->source_line;
    const int16_t kept_len = z->source_len;
    const int16_t kept_column = z->line_column;
    char c[MSGCODE_LEN + 1] = {0};
    {
        stored_parse_scope scope;
        // The line runs as if entered at the top level; the level of the calling command comes
        // back afterwards.
        z->depth = 0;
        msgcode_clear();
        command_run_entry(text, c);
    }
    msgcode_clear();
    z->depth = depth;
    z->source_line = kept_source;
    z->source_len = kept_len;
    z->line_column = kept_column;
    // A code that starts with W is a warning. It is blanked so that it counts as success and the
    // log goes on.
    if (c[0] == 'W')
        std::memset(c, ' ', MSGCODE_LEN);
    std::memcpy(code, c, MSGCODE_LEN);
    return code[0] == ' ';
}

namespace {

// What a command keeps of the interpreter's current statement while stored
// lines and formulas run through it; put back when the command ends.
struct statement_keep {
    // Saving on construction and restoring on destruction covers every early return. The commands
    // also call restore() themselves before they set their final code; the second restore in the
    // destructor writes the same values again.
    statement_keep() { save(); }
    ~statement_keep() { restore(); }
    statement_keep(const statement_keep&) = delete;
    statement_keep& operator=(const statement_keep&) = delete;
    std::array<char, CMDTEXT_LEN + 1> cmdtext;
    int16_t cmdlen;
    int32_t command;
    std::array<char, CMDTEXT_LEN + 1> source;
    int16_t source_len;
    int16_t line_column;
    void save()
    {
        cmdtext = zstate->cmdtext;
        cmdlen = zstate->cmdlen;
        command = zstate->command;
        source = zstate->source_line;
        source_len = zstate->source_len;
        line_column = zstate->line_column;
    }
    void restore() const
    {
        zstate->cmdtext = cmdtext;
        zstate->cmdlen = cmdlen;
        zstate->command = command;
        zstate->source_line = source;
        zstate->source_len = source_len;
        zstate->line_column = line_column;
    }
};

// A private document with its view, freed with the object.
struct private_doc {
    zdoc_tag* doc = nullptr;
    std::unique_ptr<zview_tag> view;
    private_doc()
    {
        doc = doc_new();
        view = std::make_unique<zview_tag>();
        view_init(view.get());
    }
    ~private_doc()
    {
        // The view is reset before the document is freed because its position points at sections
        // of that document.
        view_reset(view.get());
        if (doc != nullptr)
            doc_free(doc);
    }
    // Copying is ruled out because two owners would free the same document twice.
    private_doc(const private_doc&) = delete;
    private_doc& operator=(const private_doc&) = delete;
};

// Loads the tool file into the tool document (its log kept with it, every
// stored line parsed in the replay mode), then sets its next line, unit
// factor and tolerance. False with the loader's code.
bool tool_load(private_doc& tool, const char* name)
{
    zdoc_tag* design = current_doc_get();
    zview_tag* design_view = current_view_get();
    std::snprintf(tool.doc->name, sizeof tool.doc->name, "%s", name);
    // The tool becomes current for the load and the set-up after it; both ways out put the design
    // and its view back.
    current_doc_set(tool.doc);
    current_view_set(tool.view.get());
    static char message[RESTORE_MESSAGE_LEN];
    int status = 0;
    zrestorereq req;
    req.message = message;
    req.status = &status;
    req.rebuild = true;
    const uint8_t replay = zstate->replay_mode;
    zstate->replay_mode = 1;
    file_open_by_name(tool.doc, name, req);
    zstate->replay_mode = replay;
    // A load that reports no error but brings no tree also counts as a missing file, so the code
    // after this can rely on a root.
    if (msgcode_ok() && tool.doc->root == nullptr)
        msgcode_set("UIFMIS");
    if (!msgcode_ok()) {
        current_doc_set(design);
        current_view_set(design_view);
        return false;
    }
    view_attach(tool.doc, tool.view.get(), true);
    itemref_init(tool.doc, tool.doc->root, &tool.view->cur);
    // New lines are numbered in steps of 100 from the end of the tool, so what the log draws goes
    // behind the lines already stored.
    tool.view->line_mode = 1;
    tool.view->line_step = 100;
    document_cursor_to_end(tool.doc, tool.view.get());
    // The tool's unit system: inch unless "UNI$" says otherwise.
    static char uni[NAMED_VALUE_TEXT_LEN + 1];
    uni[0] = '\0';
    const bool has_uni = var_get_string(tool.doc, "UNI$", uni) == 1;
    msgcode_clear();
    tool.doc->unit = (!has_uni || uni[0] == 'I' || uni[0] == 'i') ? INCH : 1.0f;
    // The tolerance is 0.005 mm expressed in the tool's own unit: 0.005 in a metric tool, about
    // 0.0002 in an inch tool.
    tool.doc->tolerance = 0.005f / tool.doc->unit;
    current_doc_set(design);
    current_view_set(design_view);
    return true;
}

// Converts a type-0 length between the unit systems of design and tool.
float length_to_tool(float v, const zdoc_tag* design, const zdoc_tag* tool)
{
    // When both use the same system the value passes through; 2 from an inch design becomes 50.8
    // in a metric tool.
    const bool tm = doc_is_metric(tool);
    const bool dm = doc_is_metric(design);
    if (tm && !dm)
        return v * INCH;
    if (dm && !tm)
        return v / INCH;
    return v;
}

// Gives every menu variable of the tool its value: the command's named
// value, else its default and, in a parameter menu, the value of its
// formula evaluated in eval_doc. Leaves the design current.
void tool_menus_set(zdoc_tag* design, zview_tag* design_view, zdoc_tag* tool, zdoc_tag* eval_doc,
                    zview_tag* eval_view, const znamedvalues& named)
{
    static char formula[MENU_TEXT_LEN];
    static char text[NAMED_VALUE_TEXT_LEN + 1];
    menu_names_walk(tool, [&](int w, int kind, int k, const char* name) {
        if (std::strlen(name) > NAMED_VALUE_NAME_LEN - 1 && !is_text_name(name)) {
            // No named value can reach it.
        }
        if (kind == 2) {
            // A radio group takes the named number as it stands, without unit conversion.
            float v = 0.0f;
            if (named_value_lookup_real(name, named.reals, named.nreal, &v))
                var_set_real(tool, name, v);
            else
                stdv_radio_apply_default(tool, w, k);
            msgcode_clear();
            return;
        }
        int type = 0;
        stdv_var_type(tool, w, k, &type);
        msgcode_clear();
        if (type == 4 || is_text_name(name)) {
            if (named_value_lookup_text(name, named.texts, named.ntext, text)) {
                var_set_string(tool, name, text);
            } else {
                // The default is set first. In a parameter menu the formula's text then replaces
                // it, and a formula that is missing or fails gives an empty text.
                stdv_var_reset(tool, w, k);
                if (kind == 5) {
                    formula[0] = '\0';
                    stdv_var_form(tool, w, k, formula);
                    msgcode_clear();
                    text[0] = '\0';
                    if (formula[0] != '\0' && expr_eval_text_doc(eval_doc, eval_view, formula, text) != 1)
                        text[0] = '\0';
                    var_set_string(tool, name, text);
                }
            }
            msgcode_clear();
            return;
        }
        float v = 0.0f;
        if (named_value_lookup_real(name, named.reals, named.nreal, &v)) {
            // For type 3 the sign decides: zero or more is a plain number, a negative value is a
            // length. From an inch design to a metric tool 2 stays 2, while -2 becomes -50.8.
            if (type == 3)
                type = v >= 0.0f ? 1 : 0;
            if (type == 0)
                v = length_to_tool(v, design, tool);
            var_set_real(tool, name, v);
        } else {
            stdv_var_reset(tool, w, k);
            if (kind == 5) {
                formula[0] = '\0';
                stdv_var_form(tool, w, k, formula);
                msgcode_clear();
                float r = 0.0f;
                // Unlike the text case, a formula that fails here leaves the default from the
                // reset in place.
                if (formula[0] != '\0' && expr_eval_real_doc(eval_doc, eval_view, formula, &r) == 1)
                    var_set_real(tool, name, r);
            }
        }
        msgcode_clear();
    });
    current_doc_set(design);
    current_view_set(design_view);
}

// The tool's eraser lines remove the design lines they cover in the top-level
// section that holds the view's section; they are not copied.
void erasers_apply(zdoc_tag* doc, zview_tag* view, zdoc_tag* tool, const ztransform_tag& t)
{
    zitem* erasers = tool_items_of_type(tool, tool->root);
    if (erasers == nullptr)
        return;
    // The erasers were collected above, so deleting them from the tool now keeps them out of the
    // copy while the list is still there to work with.
    tool_lines_delete_type(TOOL_ERASER_TYPE, tool->root);
    itemlist_transform(&t, erasers);
    zitemtree* tree = nullptr;
    section_build(doc, erasers, 100, &tree);
    if (tree != nullptr) {
        // A view without a section works on the whole design from its root.
        zitemtree* top = view->cur.section != nullptr ? section_top_level(view->cur.section) : doc->root;
        doubles_pass_run(nullptr, doc, top, tree, nullptr, TOOL_DOUBLES_TOLERANCE, true);
        msgcode_clear();
        itemtree_free(&tree);
    }
}

// Merges the tool's rule types into the design for the result's items.
void result_ruletypes(zdoc_tag* doc, zdoc_tag* tool, zitemtree* result)
{
    zitemref ref{};
    itemref_init(doc, result, &ref);
    ruletypes_merge(tool, 0, &ref);
}

// The stored lines of the tool, each in the document given, until one
// fails; false with its code in code.
bool stored_lines_run(zstdvrun* run, zdoc_tag* doc, zview_tag* view, char* code)
{
    static char line[NAMED_VALUE_TEXT_LEN + 1];
    std::memset(code, ' ', MSGCODE_LEN);
    while (stdv_next_command(run, line) != 0) {
        // Set again for each line, since a stored command may leave another document current. The
        // same holds for the last line, so callers set their own document again after this
        // returns.
        current_doc_set(doc);
        current_view_set(view);
        if (!stored_command_run(line, code))
            return false;
        // The interrupt is looked at after each line, so a stop takes effect between commands and
        // is reported like a failure.
        if (zstate->interrupt != 0) {
            std::memcpy(code, "ZZSTOP", MSGCODE_LEN);
            return false;
        }
    }
    return true;
}

// The tool's report pages: every text of the tool that carries an
// expression is evaluated, with the design (or the selection) as its one
// source, before the tool is copied. The tool's root is the page, so a
// report anywhere in the tool is drawn; texts without an expression are
// passed over. The tool document is current.
void tool_report_pages_draw(zdoc_tag* tool, zdoc_tag* source, zview_tag* source_view)
{
    const zreportdoc docs[1] = {{source, source_view}};
    static zreportscales scales;
    report_scales_unit(&scales);
    int uses_scale = 0;
    report_table_draw(tool->root, docs, 1, &scales, &scales, &uses_scale);
    // A report text that cannot be evaluated does not stop the command.
    msgcode_clear();
}

// What both tool commands check first: a current document and view, the
// current line (without ITEMREF), the view's depth, and the tool's name
// (name holds OPT_PATH_LEN bytes). False with the code set.
bool tool_command_start(zdoc_tag** doc, zview_tag** view, char* name)
{
    *doc = current_doc_get();
    *view = current_view_get();
    name[0] = '\0';
    if (*doc == nullptr || *view == nullptr || (*doc)->root == nullptr) {
        msgcode_set("UWSCUR");
        return false;
    }
    // With ITEMREF the place is given in the command, so the view's current line need not be
    // usable.
    if (!opt_given(K_ITEMREF)) {
        current_line_check();
        if (!msgcode_ok())
            return false;
    }
    // A position 49 levels deep is still accepted; 50 is refused.
    if (itemref_tree_depth(&(*view)->cur) > VIEW_DEPTH_MAX) {
        msgcode_set("UWSLEV");
        return false;
    }
    if (opt_given(K_POSITIONAL))
        opt_get_name(K_POSITIONAL, name);
    // An error from reading the name is returned as it is, before the test for an empty name could
    // replace its code.
    if (!msgcode_ok())
        return false;
    if (name[0] == '\0') {
        msgcode_set("UIFMIS");
        return false;
    }
    return true;
}

}  // namespace

// Goes through numbered stages: options, selection, transform, group section, loading, menu
// values, replay, copy, closing. Once the menu pass has let the command go on, a failure no longer
// returns at once: its code goes into failed_code and the later working stages are skipped, so the
// menu run is closed and the design, view and statement come back on every such path.
void geomtool_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    char name[OPT_PATH_LEN];
    if (!tool_command_start(&doc, &view, name))
        return;
    const bool itemref = opt_given(K_ITEMREF);
    // 3
    const bool del = opt_given(K_DELETE);
    const bool group = opt_given(K_GROUP);
    const bool layers = opt_given(K_LAYERS);
    const bool pulldown = opt_given(K_PULLDOWN);
    const bool from_file = opt_given(K_FILE);
    // 4
    std::unique_ptr<private_doc> selection;
    // With SELECTION the formulas and report texts are evaluated on a private document that holds
    // only the selected items, not on the whole design.
    if (opt_given(K_SELECTION)) {
        int next = 0;
        zrefset* refs = opt_get_item_refs(K_SELECTION, 0, &view->cur, &next);
        if (!msgcode_ok()) {
            itemref_set_free(&refs);
            return;
        }
        zitem* items = refs_collect_items(refs);
        itemref_set_free(&refs);
        if (!msgcode_ok()) {
            itemlist_free(&items);
            return;
        }
        selection = std::make_unique<private_doc>();
        zdoc_tag* sd = selection->doc;
        sd->root = section_node_new("");
        sd->open = sd->in_use = 1;
        sd->kind = DOC_DESIGN;
        // Unit and tolerance follow the design, so measures taken from the selection come out as
        // they would in the design itself.
        sd->unit = doc->unit;
        sd->tolerance = doc->tolerance;
        itemref_init(sd, sd->root, &sd->pos);
        section_add_items(sd->root, items);
        view_attach(sd, selection->view.get(), true);
        itemref_init(sd, sd->root, &selection->view->cur);
        selection->view->line_mode = 1;
        selection->view->line_step = 100;
        document_cursor_to_end(sd, selection->view.get());
        current_doc_set(doc);
        current_view_set(view);
    }
    zdoc_tag* source_doc = selection != nullptr ? selection->doc : doc;
    zview_tag* source_view = selection != nullptr ? selection->view.get() : view;
    // 5
    ztransform_tag t = xform_identity;
    opt_get_transform_pos(&t);
    if (!msgcode_ok())
        return;
    // 6
    const bool group_mode = itemref && group;
    const bool layout_group = group_mode && doc->kind == DOC_LAYOUT;
    int reprint = 0;
    // REPRINT without a value means 3. Outside a grouped placement in a layout the option is not
    // read and reprint stays 0.
    if (layout_group && opt_given(K_REPRINT))
        reprint = opt_value_count(K_REPRINT) > 0 ? opt_get_int(K_REPRINT) : REPRINT_DEFAULT;
    if (!msgcode_ok())
        return;
    // 7. The group section is noted for undo only once the tool has loaded:
    // a tool file that cannot be read takes it out again and puts the view
    // back, so the command changes nothing and leaves no undo step.
    const zitemref view_cur = view->cur;
    const int16_t view_line = view->cur_line;
    const uint8_t view_mode = view->line_mode;
    zitemtree* parent = view->cur.section;
    zitemtree* gt = nullptr;
    zitemtree* gt_holder = nullptr;
    if (layout_group) {
        // A stripping tool placed in a layout: its group lands in the strip
        // layer, in or beside the lower stripping hole at its position.
        const zcoord_tag at{t.tx, t.ty};
        gt = tool_section_new(doc, &at, GROUP_LABEL);
        if (gt == nullptr || !msgcode_ok()) {
            // A code set by tool_section_new is kept; USNNOT stands in only when there is none.
            if (msgcode_ok())
                msgcode_set("USNNOT");
            return;
        }
        gt_holder = gt->header != nullptr ? gt->header->parent : nullptr;
    } else if (itemref) {
        view_new_labelled_line(GROUP_LABEL);
        if (!msgcode_ok())
            return;
        // Read again because ITEMREF may have taken the view to another section than the one noted
        // above.
        parent = view->cur.section;
        gt = section_find_line(parent, view->cur_line - 100);
        if (gt == nullptr || gt->header == nullptr) {
            msgcode_set("USNNOT");
            return;
        }
        gt_holder = parent;
    }
    // This is the parent's line after the group, where the view must stand when the command ends.
    // The copy moves the view, so it is set back to this line each time.
    const int16_t parent_next = view->cur_line;
    // 13 (kept from here: formulas of the menus may leave their text in
    // the source line)
    statement_keep kept;
    // 8, 9
    private_doc tool;
    if (!tool_load(tool, name)) {
        if (gt != nullptr) {
            itemtree_unlink(gt);
            itemtree_free(&gt);
            view->cur = view_cur;
            view->cur_line = view_line;
            view->line_mode = view_mode;
        }
        return;
    }
    if (gt != nullptr && gt_holder != nullptr) {
        change_note_new_node_range(doc, gt_holder, gt->first, gt->first);
    }
    // 10
    ztransform_tag panel = xform_identity;
    // The panel is measured while the tool is as loaded; the fit itself is worked out only after
    // the replay, when its final geometry exists.
    if (pulldown)
        pulldown_panel_measure(doc, tool.doc, &panel);
    msgcode_clear();
    // 11
    znamedvalues named;
    current_doc_set(tool.doc);
    geomtool_named_values(tool.doc, &named);
    current_doc_set(doc);
    if (!msgcode_ok())
        return;
    tool_vars_from_design(doc, tool.doc);
    // 12
    const bool parametric = tool.doc->keep_commands == 1;
    if (parametric && !pulldown)
        tool_menus_set(doc, view, tool.doc, source_doc, source_view, named);
    msgcode_clear();
    // 14
    auto run = std::make_unique<zstdvrun>();
    // The zeroing matters for a tool without a log too, as the closing calls at the end receive
    // this record although no menu pass has filled it.
    std::memset(static_cast<void*>(run.get()), 0, sizeof *run);
    char failed_code[MSGCODE_LEN + 1] = "      ";
    bool failed = false;
    if (parametric) {
        current_doc_set(tool.doc);
        current_view_set(tool.view.get());
        const int pass = stdv_menu_pass(tool.doc, tool.view.get(), run.get(), 0);
        // Results 0 and 2 end the command without a code, before any line is replayed or copied.
        if (pass == 0 || pass == 2) {
            current_doc_set(doc);
            current_view_set(view);
            kept.restore();
            msgcode_clear();
            return;
        }
        if (!msgcode_ok()) {
            // The code is saved now because the clears in later stages would lose it.
            std::memcpy(failed_code, zstate->msgcode.data(), MSGCODE_LEN);
            failed = true;
        }
    }
    // 15
    if (from_file && !failed) {
        char temp[32];
        tool_temp_file_name(temp);
        char path[OPT_PATH_LEN + 40];
        // The host's exchange file, by its bare name in the temporary folder only.
        const char* dir = temp_dir();
        if (dir == nullptr || dir[0] == '\0')
            dir = ".";
        std::snprintf(path, sizeof path, "%s/%s", dir, temp);
        private_doc third;
        current_doc_set(third.doc);
        current_view_set(third.view.get());
        zrestorereq req;
        static char message[RESTORE_MESSAGE_LEN];
        req.message = message;
        const uint8_t replay = zstate->replay_mode;
        zstate->replay_mode = 1;
        file_open_by_name(third.doc, path, req);
        zstate->replay_mode = replay;
        // A file that is missing or empty is not an error here: the tool then keeps its own
        // contents.
        if (msgcode_ok() && third.doc->root != nullptr) {
            zitemtree* collected = section_scan_collect(third.doc->root);
            if (collected != nullptr) {
                // The collected tree takes the place of the tool's root. The document position and
                // the view still point into the freed tree, so both must be set anew before
                // anything uses them.
                itemtree_free(&tool.doc->root);
                tool.doc->root = collected;
                itemref_init(tool.doc, tool.doc->root, &tool.doc->pos);
                itemref_init(tool.doc, tool.doc->root, &tool.view->cur);
                document_cursor_to_end(tool.doc, tool.view.get());
            }
        }
        msgcode_clear();
    }
    // 16
    if (parametric && !failed) {
        filter_reset(&tool.view->filter);
        failed = !stored_lines_run(run.get(), tool.doc, tool.view.get(), failed_code);
        current_doc_set(tool.doc);
        current_view_set(tool.view.get());
        // Closed with 0 only after a full replay; a failed run gets its close with 1 near the end.
        if (!failed)
            stdv_menu_close(tool.doc, tool.view.get(), 0, run.get());
    }
    // 17
    if (!failed) {
        current_doc_set(tool.doc);
        current_view_set(tool.view.get());
        tool_report_pages_draw(tool.doc, source_doc, source_view);
    }
    // 18
    current_doc_set(doc);
    current_view_set(view);
    msgcode_clear();
    bool locked_stop = false;
    zitemtree* layer_sections[TOOL_LAYERS_MAX];
    // Without LAYERS the copy loop below must run exactly once, hence the 1.
    int layer_count = 1;
    if (!failed && layers) {
        int locked = 0;
        layer_count = tool_layer_list(tool.doc, pulldown, layer_sections, TOOL_LAYERS_MAX, &locked);
        msgcode_clear();
        // One locked layer is enough to stop the copying of all layers; the command then ends with
        // LALOCK.
        locked_stop = locked > 0;
    }
    // 19, 20
    if (!failed && !locked_stop) {
        if (pulldown) {
            ztransform_tag fit = xform_identity;
            pulldown_transform(tool.doc, panel, &fit);
            // From here t holds the panel fit together with the placement from the command, and
            // the class assignment later uses this same transform.
            xform_compose(fit, t, &t);
        }
        for (int pass = 0; pass < layer_count && msgcode_ok(); ++pass) {
            zitemtree* result = nullptr;
            if (layers) {
                result = tool_layer_build(tool.doc, layer_sections[pass], t);
            } else {
                // Erasing comes before copying, otherwise the erasers could also remove lines the
                // tool has just brought in.
                erasers_apply(doc, view, tool.doc, t);
                zitemtree* target = gt != nullptr ? gt : view->cur.section;
                if (gt != nullptr) {
                    // During the copy the view stands at the head of the group, and right
                    // afterwards it goes back to the parent.
                    view->cur.section = gt;
                    view->cur_line = 100;
                }
                copy_refs_to_section(false, tool.doc->root, target, t);
                view->cur.section = parent;
                view->cur_line = parent_next;
                if (gt != nullptr) {
                    result = gt;
                } else {
                    // Without a group the last line of the target is taken as the result, but only
                    // if it is a section. After a copy of loose lines there is no result, and rule
                    // types and doubles are left alone.
                    zitemtree* last = section_find_line(target, itemtree_last_line(target));
                    result = last != nullptr && last->header != nullptr ? last : nullptr;
                }
            }
            if (result != nullptr && msgcode_ok()) {
                result_ruletypes(doc, tool.doc, result);
                if (msgcode_ok() && del)
                    tool_result_doubles(doc, result, TOOL_DOUBLES_TOLERANCE);
            }
        }
        if (!msgcode_ok()) {
            std::memcpy(failed_code, zstate->msgcode.data(), MSGCODE_LEN);
            failed = true;
        }
    }
    // 21, 22
    current_doc_set(tool.doc);
    current_view_set(tool.view.get());
    if (failed)
        stdv_menu_close(tool.doc, tool.view.get(), 1, run.get());
    stdv_menu_close(tool.doc, tool.view.get(), 0, run.get());
    // Only a group that was asked for and completed gets a tool class. A failure here still ends
    // up in failed_code and is reported below.
    if (!failed && !locked_stop && group_mode && gt != nullptr) {
        current_doc_set(doc);
        current_view_set(view);
        tool_class_assign(doc, tool.doc, name, &t, 0, gt);
        if (!msgcode_ok()) {
            std::memcpy(failed_code, zstate->msgcode.data(), MSGCODE_LEN);
            failed = true;
        }
    }
    current_doc_set(doc);
    current_view_set(view);
    view->cur.section = parent;
    view->cur_line = parent_next;
    // 24 (the statement comes back before the code is set)
    kept.restore();
    msgcode_clear();
    // 23
    if (failed) {
        msgcode_set(failed_code);
    } else if (locked_stop) {
        msgcode_set("LALOCK");
    } else if (layout_group && gt != nullptr) {
        tool_section_repeat(doc, gt, reprint);
    }
}

// The values travel through design variables: the tool's menus are settled, written to the
// caller's record under UGT., and the record is copied to &P., where the stored lines can read
// them while they run on the design. The group &P. exists only for the run, so every way out after
// its definition must delete it.
void igeomtool_cmd()
{
    zdoc_tag* doc = nullptr;
    zview_tag* view = nullptr;
    char name[OPT_PATH_LEN];
    if (!tool_command_start(&doc, &view, name))
        return;
    // 2
    zcoord_tag pos{0.0f, 0.0f};
    const bool has_pos = opt_given(K_POSITION);
    if (has_pos) {
        opt_get_point(K_POSITION, doc->unit, &pos);
        // Dividing by the unit factor brings the point to the design's own unit: 50.8 in an inch
        // design becomes 2.
        pos.x /= doc->unit;
        pos.y /= doc->unit;
    }
    float rot = 0.0f;
    if (opt_given(K_ROTATE))
        rot = optval(opt_first_value(K_ROTATE));
    if (!msgcode_ok())
        return;
    // 3
    if (!opt_given(K_VARIABLE) || zstate->stmt_name_count < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    static char record[64];
    {
        int end = 0;
        varname_format(&zstate->stmt_names[1], 1, &end, record);
        // A negative end is taken as 0, which gives an empty name and is refused by the type test
        // below.
        record[end < 0 ? 0 : end] = '\0';
    }
    const size_t rlen = std::strlen(record);
    // The name must end in a point because member names are made by appending to it.
    if (zstate->stmt_names[1].kind != VARKIND_RECORD || rlen == 0 || record[rlen - 1] != '.') {
        msgcode_set("UIVTYP");
        return;
    }
    var_define(doc, record);
    // A record that already exists is used again, so this one code is not a failure.
    if (msgcode_is("UIVDEF"))
        msgcode_clear();
    if (!msgcode_ok())
        return;
    statement_keep kept;
    // 4
    private_doc tool;
    if (!tool_load(tool, name))
        return;
    znamedvalues named;
    current_doc_set(tool.doc);
    geomtool_named_values(tool.doc, &named);
    current_doc_set(doc);
    if (!msgcode_ok())
        return;
    tool_vars_from_design(doc, tool.doc);
    // 5
    const bool units_differ = doc_is_metric(doc) != doc_is_metric(tool.doc);
    const bool from_inch = !doc_is_metric(tool.doc);
    static char form[MENU_TEXT_LEN];
    static char converted[MENU_TEXT_LEN];
    // Rewrites the text in form for the other unit system and leaves the outcome in converted.
    // Power 1 is passed for a length and 0 for the rest. True means the text really changed, so
    // the callers store only changed formulas.
    auto convert = [&](double power) {
        converted[0] = '\0';
        const int r = expr_units_convert(form, power, from_inch, converted, MENU_TEXT_LEN);
        msgcode_clear();
        return r == UNITS_REWRITTEN && std::strcmp(converted, form) != 0;
    };
    const int menus = stdv_menu_count(tool.doc);
    for (int w = 1; w <= menus; ++w) {
        const int kind = stdv_menu_kind(tool.doc, w);
        if (kind == 2) {
            for (int k = 1; k <= stdv_menu_nrst(tool.doc, w); ++k) {
                form[0] = '\0';
                if (units_differ && stdv_radio_default(tool.doc, w, k, form) == 1 && form[0] != '\0' &&
                    convert(0.0)) {
                    stdv_radio_default_set(tool.doc, w, k, converted);
                    // The current choice still comes from the old text, so the rewritten default
                    // has to be applied again.
                    stdv_radio_apply_default(tool.doc, w, k);
                }
                msgcode_clear();
            }
        } else if (kind == 1 || kind == 5) {
            for (int k = 1; k <= stdv_menu_nvar(tool.doc, w); ++k) {
                int type = 0;
                stdv_var_type(tool.doc, w, k, &type);
                // Parameter menus and lengths are reset in any case; other variables of a plain
                // menu only when their formula was rewritten.
                bool reset = kind == 5 || type == 0;
                form[0] = '\0';
                if (units_differ && stdv_var_form(tool.doc, w, k, form) == 1 && form[0] != '\0' &&
                    convert(type == 0 ? 1.0 : 0.0)) {
                    stdv_var_form_set(tool.doc, w, k, converted);
                    reset = true;
                }
                msgcode_clear();
                if (reset)
                    stdv_var_reset(tool.doc, w, k);
            }
        }
    }
    msgcode_clear();
    // 6
    char sub[96];
    std::snprintf(sub, sizeof sub, "%sUGT.", record);
    var_define(doc, sub);
    msgcode_clear();
    tool_menus_set(doc, view, tool.doc, doc, view, named);
    static char text[NAMED_VALUE_TEXT_LEN + 1];
    menu_names_walk(tool.doc, [&](int, int, int, const char* var) {
        static char entry[MENU_TEXT_LEN + 128];
        // With the record T. and the variable W the entry is T.UGT.W.
        std::snprintf(entry, sizeof entry, "%sUGT.%s", record, var);
        if (is_text_name(var)) {
            text[0] = '\0';
            var_get_string(tool.doc, var, text);
            msgcode_clear();
            var_set_string(doc, entry, text);
        } else {
            float v = 0.0f;
            var_get_real(tool.doc, var, &v);
            msgcode_clear();
            var_set_real(doc, entry, v);
        }
        msgcode_clear();
    });
    // 7
    var_define(doc, "&P.");
    msgcode_clear();
    // The copy is taken before the hidden entries are deleted from the record. The stored lines
    // therefore see all values in &P., while the caller's record reports only the visible ones.
    var_group_copy(doc, record, "&P.");
    msgcode_clear();
    // The SEL. entries exist only when POSITION was given; the rotation in them is 0 without
    // ROTATE.
    if (has_pos) {
        var_define(doc, "&P.SEL.");
        msgcode_clear();
        var_set_real(doc, "&P.SEL.CX", pos.x);
        var_set_real(doc, "&P.SEL.CY", pos.y);
        var_set_real(doc, "&P.SEL.ROT", rot);
        msgcode_clear();
    }
    // 8: only the visible entries of each menu stay reported.
    for (int w = 1; w <= menus; ++w) {
        const int kind = stdv_menu_kind(tool.doc, w);
        if (kind != 1 && kind != 5)
            continue;
        const int visible = stdv_menu_nvisible(tool.doc, w);
        static char var[MENU_TEXT_LEN];
        // The visible entries come first in a menu, so with 5 variables of which 3 are visible,
        // entries 4 and 5 are deleted.
        for (int k = visible + 1; k <= stdv_menu_nvar(tool.doc, w); ++k) {
            if (stdv_item_value(tool.doc, w, k, var) == 0 || var[0] == '\0')
                continue;
            char upper[MENU_TEXT_LEN];
            name_upper(var, upper, sizeof upper);
            static char entry[MENU_TEXT_LEN + 128];
            std::snprintf(entry, sizeof entry, "%sUGT.%s", record, upper);
            var_delete(doc, entry);
            msgcode_clear();
        }
    }
    msgcode_clear();
    // 9
    auto run = std::make_unique<zstdvrun>();
    std::memset(static_cast<void*>(run.get()), 0, sizeof *run);
    current_doc_set(tool.doc);
    current_view_set(tool.view.get());
    const int pass = stdv_menu_pass(tool.doc, tool.view.get(), run.get(), 0);
    char failed_code[MSGCODE_LEN + 1] = "      ";
    bool failed = false;
    // As in geomtool_cmd these results end the command without a code, but &P. has to be deleted
    // here as well.
    if (pass == 0 || pass == 2) {
        current_doc_set(doc);
        current_view_set(view);
        var_delete(doc, "&P.");
        kept.restore();
        msgcode_clear();
        return;
    }
    if (!msgcode_ok()) {
        std::memcpy(failed_code, zstate->msgcode.data(), MSGCODE_LEN);
        failed = true;
    }
    // 10: the tool's lines run on the design, in the replay mode.
    if (!failed) {
        const uint8_t replay = zstate->replay_mode;
        zstate->replay_mode = 1;
        // The lines get the design and its view, so each one changes the design directly. Lines
        // that ran before a failing one have already taken effect.
        failed = !stored_lines_run(run.get(), doc, view, failed_code);
        zstate->replay_mode = replay;
    }
    current_doc_set(tool.doc);
    current_view_set(tool.view.get());
    // The run is closed with 1 after success as well as failure, unlike in geomtool_cmd, where a
    // full replay is closed with 0.
    stdv_menu_close(tool.doc, tool.view.get(), 1, run.get());
    // 11
    current_doc_set(doc);
    current_view_set(view);
    var_delete(doc, "&P.");
    kept.restore();
    msgcode_clear();
    // The code is set last, because the deletion, the restore and the clear above would otherwise
    // come after it and the clear would remove it.
    if (failed)
        msgcode_set(failed_code);
}
