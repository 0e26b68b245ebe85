// Section, variable and file builtins on the value stacks. The builtins that
// parse a name or a text borrow the command text; it is put back before the
// result is pushed, so the running statement never sees the parse.

#include "kernel/builtins/section_builtins.h"

#include <array>
#include <cstring>

#include "kernel/builtins/value_stack.h"
#include "kernel/builtins/library_call.h"
#include "kernel/runtime/phrase_dict.h"
#include "kernel/builtins/text_eval.h"
#include "kernel/core/code_chars.h"
#include "kernel/model/cmd_log.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"
#include "kernel/runtime/block_cache.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/source_file.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

constexpr int SECTION = 234;
constexpr int STROKE = 250;
constexpr int VARUSED_NAME_MAX = 49;    // characters of a variable name
constexpr int ROUTINE_NAME_MAX = 260;
constexpr int FILE_NAME_MAX = 259;
constexpr int SEARCH_TEXT_MAX = 4095;

// Keeps the command text while a builtin parses a name in it.
struct cmdtext_kept {
    int16_t length = zstate->cmdlen;
    std::array<char, CMDTEXT_LEN + 1> text = zstate->cmdtext;
    ~cmdtext_kept()
    {
        zstate->cmdtext = text;
        zstate->cmdlen = length;
    }
};

// The top text, upper-cased, parsed as a variable name in the command text;
// the text is popped. False with the parser's code when it does not parse.
bool top_name_parse(zvarname* name)
{
    zstate_rec* z = zstate;
    int length = 0;
    vstack_copy_text_upper(z->cmdtext.data() + 1, &length);
    if (!msgcode_ok())
        return false;
    textstack_pop();
    z->cmdlen = static_cast<int16_t>(length);
    varname_parse(1, length, name);
    return msgcode_ok();
}

// Copies the top text zero-terminated into buffer (room for max + 1 bytes)
// and pops it; false with code when it is longer than max.
bool top_text_take(char* buffer, int max, const char* code)
{
    int length = 0;
    const char* t = textstack_get(zstate->text_top, &length);
    if (length > max) {
        msgcode_set(code);
        return false;
    }
    std::memcpy(buffer, t, static_cast<size_t>(length));
    buffer[length] = '\0';
    textstack_pop();
    return true;
}

// The uses of the variable in the first stored line that uses it: the
// command log oldest first, then the program lines.
int stored_line_uses(zdoc_tag* doc, const char* name)
{
    static char line[TEXT_AREA_LEN + 1];
    zlogreader reader{};
    if (log_reader_start_after(doc, &reader, nullptr) != 0) {
        for (int n = 0; n < 1000000; ++n) {
            line[0] = '\0';
            if (log_reader_next(&reader, line) == LOG_END)
                break;
            line[TEXT_AREA_LEN] = '\0';
            int count = var_use_count(false, 272, name, line);
            if (count > 0)
                return count;
        }
    }
    const zprogline* p = static_cast<const zprogline*>(doc->journal.program_lines);
    for (int n = 0; n < 1000000 && p != nullptr; ++n, p = p->next) {
        int16_t length = 0;
        textblk_get_max(p->text, line, TEXT_AREA_LEN, &length);
        line[length < 0 ? 0 : length] = '\0';
        int count = var_use_count(false, 272, name, line);
        if (count > 0)
            return count;
    }
    msgcode_clear();
    return 0;
}

}  // namespace

void builtin_secexists(int)
{
    if (!vstack_check_texts(1))
        return;
    static char path[TEXT_AREA_LEN];
    int length = 0;
    vstack_copy_text_upper(path, &length);
    if (!msgcode_ok())
        return;
    textstack_pop();
    zitemref ref{};
    path_resolve_current(path, length, &ref);
    float found = msgcode_ok() ? 1.0f : 0.0f;
    msgcode_clear();
    vstack_push_real(found);
}

void builtin_section_item(int number)
{
    zitem* item = nullptr;
    vstack_pop_itemref(&item);
    if (item == nullptr)
        return;
    if (item->kind != TSECTION) {
        msgcode_set("UILSEC");
        item_free(&item);
        return;
    }
    const zsectitem* s = item_as_section(item);
    if (number == SECTION) {
        char name[SECTION_NAME_LEN];
        int n = 0;
        for (int i = 0; i < SECTION_NAME_LEN; ++i)
            if (s->name[i] != ' ' && s->name[i] != '\0')
                name[n++] = s->name[i];
        vstack_push_text(name, n);
    } else if (number == STROKE) {
        vstack_push_real(s->include ? 0.0f : static_cast<float>(s->stroke));
    } else {
        vstack_push_length(s->include ? 0.0f : s->stroke_width);
    }
    item_free(&item);
}

void builtin_varexists(int)
{
    if (!vstack_check_texts(1))
        return;
    float found = 0.0f;
    {
        // The parse and the lookup's messages use the command text.
        cmdtext_kept kept;
        zvarname name{};
        if (!top_name_parse(&name))
            return;
        zdoc_tag* doc = current_doc_get();
        if (doc != nullptr) {
            zvarindex* block = nullptr;
            int pos = 0;
            zvarslot slot = 0;
            var_lookup(doc, &name, false, &block, &pos, &slot);
            found = msgcode_ok() && slot != 0 ? 1.0f : 0.0f;
            msgcode_clear();
        }
    }
    vstack_push_real(found);
}

void builtin_varused(int number)
{
    if (!vstack_check_texts(2))
        return;
    static char text[SEARCH_TEXT_MAX + 1];
    char name[VARUSED_NAME_MAX + 1];
    if (!top_text_take(text, SEARCH_TEXT_MAX, "UITBUF"))
        return;
    int length = 0;
    textstack_get(zstate->text_top, &length);
    if (length > VARUSED_NAME_MAX) {
        textstack_pop();
        msgcode_set("UIVLNG");
        vstack_push_real(-1.0f);
        return;
    }
    top_text_take(name, VARUSED_NAME_MAX, "UIVLNG");
    // The parse takes the command text, the options and the writer of the
    // running statement; a failure's code stands with the count -1.
    zexprstate keep;
    expr_state_save(&keep);
    int count = var_use_count(true, number, name, text);
    expr_state_restore(keep);
    vstack_push_real(static_cast<float>(count));
}

void builtin_varusedl(int)
{
    if (!vstack_check_texts(1))
        return;
    zvarname parsed{};
    char name[TEXT_AREA_LEN + 1];
    int length = 0;
    {
        cmdtext_kept kept;
        if (!top_name_parse(&parsed))
            return;
        length = zstate->cmdlen;
        std::memcpy(name, zstate->cmdtext.data() + 1, static_cast<size_t>(length));
        name[length] = '\0';
    }
    float count = 0.0f;
    zdoc_tag* doc = current_doc_get();
    if (doc != nullptr) {
        zexprstate keep;
        expr_state_save(&keep);
        count = static_cast<float>(stored_line_uses(doc, name));
        expr_state_restore(keep);
        msgcode_clear();
    }
    vstack_push_real(count);
}

void builtin_version(int)
{
    if (!vstack_check_texts(1))
        return;
    char name[ROUTINE_NAME_MAX + 1];
    std::memset(name, 0, sizeof name);
    int length = 0;
    const char* t = textstack_get(zstate->text_top, &length);
    if (length > ROUTINE_NAME_MAX) {
        msgcode_set("UIFLNG");
        return;
    }
    if (length == 0) {
        msgcode_set("UIDMIS");
        return;
    }
    std::memcpy(name, t, static_cast<size_t>(length));
    int code = 0;
    int32_t position = 0;
    routine_open_search(zstate->levels[static_cast<size_t>(zstate->depth)].file_code, name, &code, &position);
    char title[ROUTINE_NAME_MAX];
    int title_length = 0;
    if (msgcode_ok() && zstate->blockfiles.files[static_cast<size_t>(code)].open_state != FOPEN_TEXT)
        routine_title_read(code, position, title, &title_length);
    if (msgcode_ok()) {
        textstack_pop();
        vstack_push_text(title, title_length);
    }
    if (code != 0) {
        // The file goes back on every path; a code of the release does not
        // hide an earlier one.
        zmsgcode earlier = zstate->msgcode;
        msgcode_clear();
        filecode_release(code);
        if (!code_blank(earlier))
            zstate->msgcode = earlier;
    }
    if (msgcode_ok() && phrase_state.translate)
        phrase_translate_top_text();
}

void builtin_writeable(int)
{
    if (!vstack_check_texts(1))
        return;
    char name[FILE_NAME_MAX + 1];
    if (!top_text_take(name, FILE_NAME_MAX, "UIFLNG"))
        return;
    vstack_push_real(writeable(name) ? 1.0f : 0.0f);
}
