// Run and environment commands: the handler that pushes the execution level of
// EXEcute, GOSUB and REAd (reading the level's statements is the fetch's
// work), the macro list of MACro that the fetch expands, the search list of
// the I/O library behind SEArch, the working directory and the input unit.

#include "kernel/menus/run_commands.h"

#include <array>
#include <cstring>
#include <string>

#include "kernel/files/fs_services.h"
#include "kernel/geom/xform.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/lang/command_reader.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_xform.h"
#include "kernel/runtime/source_file.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Carries out the commands that start a run or change its surroundings. The handlers read their
// arguments through the option calls, which report failure in the message code, and return on a
// bad code before they change anything. MACro, SEArch, DIRectory and UNIts without an argument
// show the present setting, while SNAPPOINT without a position or text removes the labels of the
// current view. State is kept in zstate, the current document and view, and the search list held
// by the I/O library.
constexpr int32_t CMD_EXECUTE = 107;
constexpr int32_t CMD_GOSUB_RUN = 129;
constexpr int KW_GOSUB = 126;
// Macro names fill a fixed field of 10 characters, padded with blanks and without a terminating
// zero, so they are compared and copied at full length.
constexpr int MACRO_NAME_CHARS = 10;
// A search-list directory must fit its zero-terminated node field.
constexpr int SEARCH_DIR_MAX = 259;
// Factors stored in the document's unit field: an inch is 25.4 mm, and millimetres are the base
// with 1.
constexpr float UNIT_INCH = 25.4f;
constexpr float UNIT_MM = 1.0f;
constexpr int KW_POSITION = 204;
constexpr int KW_TYPE = 275;

}  // namespace

// Returns true when the name has been dealt with here and no level may be pushed for it. The
// comparison runs to the terminating zero, so a longer name with the same beginning does not
// match.
bool run_name_intercept(const char* name)
{
    if (std::strncmp(name, "UTSTDRECVY", OPT_PATH_LEN) != 0)
        return false;
    // A recovery run is an action of the kernel, not a file.
    zstate_rec* z = zstate;
    // An error that is already set wins; the saved code is taken over only when it is not blank.
    if (msgcode_ok() && !code_blank(z->saved_code))
        z->msgcode = z->saved_code;
    return true;
}

void run_file_cmd()
{
    zstate_rec* z = zstate;
    int32_t cmd = z->command;
    // Any command number other than these two is treated as REAd.
    int kind = cmd == CMD_EXECUTE ? LEVEL_PROGRAM : (cmd == CMD_GOSUB_RUN ? LEVEL_GOSUB : LEVEL_READ);
    ztransform_tag xform{};
    // Read for all three commands, so a bad transform stops GOSUB and REAd too, although only a
    // program level is given the result.
    opt_get_transform_pos(&xform);
    if (!msgcode_ok())
        return;
    const ztransform_tag* transform = kind == LEVEL_PROGRAM ? &xform : nullptr;
    char name[OPT_PATH_LEN] = {};
    opt_get_filename(OPTARG_POSITIONAL, name);
    if (!msgcode_ok())
        return;
    // The name as typed, for the messages about the file.
    char typed[OPT_PATH_LEN] = {};
    opt_get_path(OPTARG_POSITIONAL, typed);
    if (!msgcode_ok())
        return;
    char label[OPT_PATH_LEN] = {};
    // Without the GOSUB keyword the label stays an empty string.
    if (opt_given(KW_GOSUB)) {
        opt_get_filename(KW_GOSUB, label);
        if (!msgcode_ok())
            return;
    }
    // Comes after all arguments have been read, so a bad option is reported for the recovery name
    // as well.
    if (run_name_intercept(name))
        return;
    int32_t position = 0;
    level_push(kind, transform, name, label, &position, typed);
}

// ---- MACro

namespace {

void macro_list_show()
{
    const zmacro* m = zstate->macro_list;
    if (m == nullptr) {
        console_write_line("No currently defined macros.");
        return;
    }
    console_write_line("Currently defined macros:");
    std::string text;
    for (; m != nullptr; m = m->next) {
        int name_len = 0;
        // The field has no terminating zero, so the name ends at the first blank or after 10
        // characters. AB with eight blanks is shown as MACAB.
        while (name_len < MACRO_NAME_CHARS && m->name[name_len] != ' ')
            name_len++;
        // The buffer must have its full size before the text is copied into it; the length
        // reported by the copy decides how much is written.
        text.assign(static_cast<size_t>(textblk_length(m->text)), ' ');
        int32_t len = 0;
        textblk_get_len(m->text, text.data(), &len);
        console_write_text("MAC");
        console_write_bytes(m->name, name_len);
        console_write_text(" = ");
        console_write_bytes(text.data(), len);
        console_end_line();
    }
}

}  // namespace

// Redefines the macro of that name or appends a new one, so a name occurs once and the list keeps
// the order of first definition.
void macro_cmd()
{
    zstate_rec* z = zstate;
    if (!opt_given(OPTARG_POSITIONAL) || opt_text_count(OPTARG_POSITIONAL) < 1) {
        macro_list_show();
        return;
    }
    // The front end gives the name as the first text and the rest of the
    // statement as the second.
    char name[MACRO_NAME_CHARS];
    token_text(OPTARG_POSITIONAL, doc_unit_factor(), name);
    if (!msgcode_ok())
        return;
    // Names are stored in upper case, so abc and ABC are the same macro. The cast keeps characters
    // above 127 from becoming negative.
    for (char& c : name)
        c = static_cast<char>(char_upper(static_cast<unsigned char>(c)));
    int len = 0;
    const char* text = "";
    if (opt_text_count(OPTARG_POSITIONAL) >= 2)
        text = optstr_ptr(opt_first_text(OPTARG_POSITIONAL) + 1, &len);

    zmacro* last = nullptr;
    for (zmacro* m = z->macro_list; m != nullptr; m = m->next) {
        if (std::memcmp(m->name, name, MACRO_NAME_CHARS) == 0) {
            // Replacing the text in place keeps the macro's position in the list. Without a second
            // text the length is 0 and the macro stays defined with an empty text.
            textblk_set(&m->text, text, len);
            return;
        }
        last = m;
    }
    zmacro* m = new zmacro{};
    std::memcpy(m->name, name, MACRO_NAME_CHARS);
    textblk_set(&m->text, text, len);
    m->next = nullptr;
    if (last != nullptr)
        last->next = m;
    else
        z->macro_list = m;
}

// ---- SEArch

namespace {

// Replaces the library's search list by list. The old list was made by an
// earlier SEArch: its nodes are freed and the file codes of its libraries
// given back.
void searchlist_replace(searchlistnode* list)
{
    searchlistnode* old = getsearchdirs();
    // The new list is installed before the old one is freed, so the library never points to freed
    // nodes.
    setsearchdirs(list);
    searchlist_free(&old);
}

// Builds the new list aside and installs it only when every directory was accepted; after an error
// the partial list is freed and the old one stays in force.
void searchlist_build()
{
    int texts = opt_text_count(OPTARG_POSITIONAL);
    int values = opt_value_count(OPTARG_POSITIONAL);
    int first_text = opt_first_text(OPTARG_POSITIONAL);
    int first_value = opt_first_value(OPTARG_POSITIONAL);
    searchlistnode* list = nullptr;
    for (int i = 0; i < texts && msgcode_ok(); ++i) {
        int len = 0;
        const char* text = optstr_ptr(first_text + i, &len);
        // Checked before the copy, so an overlong text never reaches the buffer.
        if (len > SEARCH_DIR_MAX) {
            msgcode_set("UIFLNG");
            break;
        }
        char dir[OPT_PATH_LEN] = {};
        std::memcpy(dir, text, static_cast<size_t>(len));
        int32_t kind = search_library;
        // Kinds are paired with directories by position. With three directories and one kind, the
        // first gets the given kind and the other two count as libraries; a kind out of range also
        // falls back to library.
        if (i < values) {
            int16_t given = optval_get_int(first_value + i);
            if (!msgcode_ok())
                break;
            if (given >= search_text && given <= search_work)
                kind = given;
        }
        searchlist_add(dir, "", kind, &list, false);
    }
    if (msgcode_ok())
        searchlist_replace(list);
    else
        searchlist_free(&list);
}

}  // namespace

void search_cmd()
{
    if (!opt_given(OPTARG_POSITIONAL) || opt_text_count(OPTARG_POSITIONAL) < 1) {
        std::array<char, CMDTEXT_LEN> text{};
        int len = searchlist_text(0, text.data(), static_cast<int>(text.size()));
        if (len > 0) {
            console_write_text("Current search list: ");
            console_write_bytes(text.data(), len);
            console_end_line();
        } else {
            console_write_line("No search list");
        }
    } else {
        searchlist_build();
    }
    // Reached on every path, so the block cache is also flushed after a mere listing or a failed
    // build.
    block_cache_flush_all();
}

// ---- DIRectory

void directory_cmd()
{
    bool given = opt_given(OPTARG_POSITIONAL) && opt_text_count(OPTARG_POSITIONAL) > 0;
    if (given) {
        char path[OPT_TEXT132_MAX + 1] = {};
        int len = 0;
        opt_get_text132(OPTARG_POSITIONAL, path, &len);
        if (!msgcode_ok())
            return;
        char code[MSGCODE_LEN];
        // dir_change reports failure through this field. It starts out blank, so a first character
        // that is not blank means an error.
        std::memset(code, ' ', sizeof code);
        dir_change(path, static_cast<int16_t>(len), code);
        if (code[0] != ' ') {
            msgcode_set(code);
            return;
        }
    }
    // Inside a running level a change of directory is silent. At depth 0 the new directory is
    // shown as confirmation, and a command without a path shows it at any depth.
    if (given && zstate->depth > 0)
        return;
    char cwd[FS_PATH_MAX] = {};
    int16_t len = 0;
    dir_current(cwd, &len);
    console_write_bytes(cwd, len);
    console_end_line();
}

// ---- UNIts

void units_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    // The front end gives 0 without a word, 1 for Inches and 2 for Mm.
    int16_t word = 0;
    if (opt_given(OPTARG_POSITIONAL) && opt_value_count(OPTARG_POSITIONAL) > 0) {
        word = optval_get_int(opt_first_value(OPTARG_POSITIONAL));
        if (!msgcode_ok())
            return;
    }
    // Any other word leaves the unit as it is.
    if (word == 1)
        doc->unit = UNIT_INCH;
    else if (word == 2)
        doc->unit = UNIT_MM;
    if (word == 0 || zstate->depth == 0) {
        console_write_text("Current input is in ");
        console_write_text(doc->unit != UNIT_MM ? "inches." : "metric.");
        console_end_line();
        console_end_line();
    }
    // The tolerance is kept in the document's input unit, so it must follow each change of unit:
    // for inches it is DOC_TOLERANCE divided by 25.4.
    doc->tolerance = DOC_TOLERANCE / doc->unit;
}

// ---- SNAPPOINT

void snappoint_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zview_tag* view = current_view_get();
    if (doc == nullptr || view == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    // Both a position and a text are needed for a new label; if either is absent, the labels are
    // removed instead.
    if (!opt_given(KW_POSITION) || opt_text_count(OPTARG_POSITIONAL) < 1) {
        itemlist_free(&view->labels);
        return;
    }
    // The document's current line type applies unless TYPE gives another.
    int16_t type = doc->line_type;
    if (opt_given(KW_TYPE)) {
        type = opt_get_signed_int(KW_TYPE, 1.0f);
        if (!msgcode_ok())
            return;
    }
    zcoord_tag at{};
    opt_get_point(KW_POSITION, doc->unit, &at);
    char text[OPT_TEXT132_MAX + 1] = {};
    int len = 0;
    // The text is read only after a good point, so the first error is kept, and the one check
    // below covers both calls.
    if (msgcode_ok())
        opt_get_text132(OPTARG_POSITIONAL, text, &len);
    if (!msgcode_ok())
        return;
    zitem* it = nullptr;
    // Created after the last return for a bad argument, so no error path leaves an item without an
    // owner. The view's label list takes it over at the end and frees it when the labels are
    // removed.
    item_new(&it, TPLOTTEXT);
    it->type = type;
    zplottext* t = item_as_text(it);
    t->pos = at;
    t->expansion = 1.0f;
    textblk_new(text, len, &t->text);
    itemlist_append(&view->labels, it);
    // The display hook of a drawn, plot-following view does nothing here.
}
