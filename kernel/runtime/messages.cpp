// Messages and the message report. Texts come from the message file named by
// the logical name "ERRORFILE", searched line by line on every lookup (messages
// are rare, so there is no index); the report decides after each step whether
// a code is shown, trapped by an open TRY, dropped as a warning or handed back
// to the caller, and unwinds the execution levels accordingly.

#include "kernel/runtime/messages.h"

#include <cstring>

#include "kernel/lang/command_reader.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/core/varname.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

void text_put(char* text, int16_t* length, const char* src, int n)
{
    int room = MESSAGE_TEXT_MAX - *length;
    if (n > room)
        n = room;
    if (n <= 0)
        return;
    std::memcpy(text + *length, src, static_cast<size_t>(n));
    *length = static_cast<int16_t>(*length + n);
}

bool status_blank(const char* status6)
{
    return status6[0] == ' ';
}

// Searches the message file for the code. Returns true when a text was found
// (a matching line or an I/O status); false when the file is missing or lacks
// the code.
bool message_file_search(const char* code, char* text, int16_t* length)
{
    iostat* channel = nullptr;
    newiostat(&channel);
    char status[6];
    std::memset(status, ' ', sizeof status);
    setiodevice("ERRORFILE", 1, channel, status);
    if (status_blank(status))
        openio(1, 0, 0, 0, channel, status);
    if (!status_blank(status)) {
        deliostat(&channel);
        return false;
    }

    static char line[io_line_max];
    bool found = false;
    bool io_error = false;
    bool continued = false;   // the previous read stopped inside a long line
    while (!ioeof(channel)) {
        int16_t len = 0;
        ioreadln(channel, line, &len, io_line_max);
        int st = iostatus_(channel);
        if (st != 0 && st != 3) {
            io_error = true;
            break;
        }
        bool starts_line = !continued;
        continued = st == 3;
        if (!starts_line || len <= 0)
            continue;
        if (len >= 6 && std::memcmp(line, code, 6) == 0) {
            if (len > 7)
                text_put(text, length, line + 7, len - 7);
            // The rest of an overlong line is cut off: the text is bounded.
            found = true;
            break;
        }
    }
    if (io_error) {
        *length = 0;
        text_put(text, length, iostatcode(channel), 6);
        found = true;
    }
    char close_status[6];
    std::memset(close_status, ' ', sizeof close_status);
    closeio(channel, close_status);
    if (!status_blank(close_status)) {
        *length = 0;
        text_put(text, length, close_status, 6);
        found = true;
    }
    deliostat(&channel);
    return found;
}

} // namespace

void message_lookup(const char* code, char* text, int16_t* length)
{
    *length = 0;
    if (code[0] == 'P' && code[1] == 'V') {
        text_put(text, length, "Process variable ", 17);
        text_put(text, length, code + 2, 4);
        text_put(text, length, " not present", 12);
        return;
    }
    if (std::memcmp(code, "ZMEXIT", 6) == 0) {
        int n = zstate->exit_text_len;
        if (n > EXIT_TEXT_LEN)
            n = EXIT_TEXT_LEN;
        text_put(text, length, zstate->exit_text.data() + 1, n);
        return;
    }
    if (!message_file_search(code, text, length)) {
        *length = 0;
        text_put(text, length, code, 6);
    }
    if (std::memcmp(code, "UFANEX", 6) == 0) {
        char name[io_path_max + 1];
        name[0] = '\0';
        getfilenamerr(name);
        name[io_path_max] = '\0';
        if (name[0] != '\0') {
            text_put(text, length, ": ", 2);
            text_put(text, length, name, static_cast<int>(strnlen(name, FILE_NAME_LEN)));
        }
    }
}

void message_text(const char* code, char* text, int16_t* length)
{
    message_lookup(code, text, length);
    if (std::memcmp(code, "UIVUND", 6) == 0) {
        char name[64];
        int end = 0;
        varname_part_format(zstate->undefined_var, 1, &end, name);
        text_put(text, length, " ", 1);
        text_put(text, length, name, end);
    }
}

void message_append_undefined_name(char* text)
{
    if (!msgcode_is("UIVUND"))
        return;
    char name[64];
    int end = 0;
    varname_part_format(zstate->undefined_var, 1, &end, name);
    if (end > 131)
        return;
    size_t len = strnlen(text, MESSAGE_TEXT_MAX);
    if (len + 1 + static_cast<size_t>(end) + 1 > static_cast<size_t>(MESSAGE_TEXT_MAX))
        return;
    text[len] = ' ';
    std::memcpy(text + len + 1, name, static_cast<size_t>(end));
    text[len + 1 + end] = '\0';
}

namespace {

// The innermost level at or below `from` whose kind is below 4 (levels of
// kind 4 and above read the source of another level).
int source_level_at(int from)
{
    int d = from;
    while (d > 0 && zstate->levels[d].kind >= 4)
        --d;
    return d;
}

// The code whose place error_place_pin recorded; blank when none is.
zmsgcode pinned_code = {' ', ' ', ' ', ' ', ' ', ' '};

// Whether a level reads its source as lines of text, so that its line says
// where it is; compiled code has code positions instead.
bool level_reads_text(const zlevel& lv)
{
    int unit = lv.file_code;
    return unit > 0 && unit <= FILECODE_COUNT && zstate->blockfiles.files[unit].open_state == FOPEN_TEXT;
}

// Records the command files that lead to the source level `inner`, where the
// error is at `line`: each level from 1 up to it that reads a file of its own
// (kind below 4) is one file, named as it was typed, at the line of the level
// just below the next file (the statement that read it; a GOSUB level runs in
// its file's lines). Level 0 runs the caller's text and is none of them.
void error_files_record(int inner, int line)
{
    zerror_place& place = zstate->error_place;
    place.file_count = 0;
    if (inner >= LEVEL_COUNT)
        inner = LEVEL_COUNT - 1;
    for (int d = 1; d <= inner; ++d) {
        const zlevel& lv = zstate->levels[static_cast<size_t>(d)];
        if (lv.kind >= LEVEL_RESUME)
            continue;
        if (place.file_count > 0) {
            const zlevel& reader = zstate->levels[static_cast<size_t>(d - 1)];
            place.files[static_cast<size_t>(place.file_count - 1)].line =
                level_reads_text(reader) ? level_line_get(&reader) : 0;
        }
        zerror_file& f = place.files[static_cast<size_t>(place.file_count)];
        const char* name = lv.typed_name[0] != '\0' ? lv.typed_name : lv.source_name;
        f.name.fill('\0');
        std::strncpy(f.name.data(), name, FILE_NAME_LEN - 1);
        f.line = 0;
        place.file_count += 1;
    }
    if (place.file_count > 0)
        place.files[static_cast<size_t>(place.file_count - 1)].line = static_cast<int16_t>(line);
}

void error_place_record(int report_depth)
{
    zlevel& lv = zstate->levels[zstate->depth];
    zstate->error_unit = lv.file_code;
    int src = source_level_at(report_depth);
    std::memcpy(zstate->error_place.source.data(), zstate->levels[src].source_name,
                FILE_NAME_LEN);
    zstate->error_place.source[FILE_NAME_LEN - 1] = '\0';
    int unit = lv.file_code;
    int state = unit > 0 && unit <= FILECODE_COUNT ? zstate->blockfiles.files[unit].open_state : 0;
    if (state == FOPEN_BLOCK || state == FOPEN_BLOCK_WS) {
        zstate->error_place.routine = lv.routine;
        zstate->error_place.position = lv.position;
    } else {
        zstate->error_place.routine = 0;
        zstate->error_place.position = 0;
        zstate->error_place.line = zstate->line_number;
    }
    error_files_record(src, level_reads_text(zstate->levels[src]) ? zstate->line_number : 0);
}

void traceback_show_if(const char* code6)
{
    if (report_hooks.traceback_show != nullptr)
        report_hooks.traceback_show(code6);
}

// Pops levels through the front end; without it no level above 0 exists.
void unwind(uint8_t all, uint8_t check_blocks, uint8_t menu_cleanup)
{
    if (report_hooks.level_unwind_all != nullptr)
        report_hooks.level_unwind_all(all, check_blocks, menu_cleanup);
    else
        zstate->depth = 0;
}

void error_trace_echo(const zmsgcode& code)
{
    console_select_log();
    if (code_equal(code, "UIVUND") || code_equal(code, "UIVDEF")) {
        console_write_text("TRACE variable ");
        char name[64];
        int end = 0;
        varname_part_format(zstate->undefined_var, 1, &end, name);
        console_write_bytes(name, end);
        console_write_text(code_equal(code, "UIVUND") ? " undefined" : " already defined");
    } else {
        console_write_text("TRACE error ");
        console_write_bytes(code.data(), MSGCODE_LEN);
    }
    console_end_line();
    console_select_saved();
}

} // namespace

zreport_hooks report_hooks{};
int16_t report_floor = 0;

void message_display(const char* code6)
{
    char text[MESSAGE_TEXT_MAX];
    int16_t len = 0;
    message_text(code6, text, &len);
    console_write_char(7);
    console_write_bytes(text, len);
    console_copy_to_log();
}

void command_display(int16_t column)
{
    const char* t = zstate->cmdtext.data();   // characters 1..cmdlen
    int len = zstate->cmdlen > CMDTEXT_LEN ? CMDTEXT_LEN : zstate->cmdlen;
    int first = 1;
    while (first <= len && t[first] == ' ')
        ++first;
    int last = len;
    while (last >= first && t[last] == ' ')
        --last;
    if (first > last)
        return;
    // The screen shows 80 columns; keep the column in view, centred when the
    // text is wider than the screen.
    const int width = 78;
    int start = first;
    int end = last;
    if (last - first + 1 > width) {
        start = column - width / 2;
        if (start < first)
            start = first;
        if (start + width - 1 > last)
            start = last - width + 1;
        end = start + width - 1;
    }
    console_write_bytes(t + start, end - start + 1);
    console_end_line();
    if (column >= start && column <= end && column <= len) {
        for (int i = start; i < column; ++i)
            console_write_char(' ');
        console_write_char('^');
        console_end_line();
    }
}

void error_place_pin(int line)
{
    int src = source_level_at(zstate->depth);
    zstate->error_unit = 0;
    zstate->error_place.routine = 0;
    zstate->error_place.position = 0;
    zstate->error_place.line = static_cast<int16_t>(line);
    std::strncpy(zstate->error_place.source.data(), zstate->levels[static_cast<size_t>(src)].source_name,
                 FILE_NAME_LEN - 1);
    zstate->error_place.source[FILE_NAME_LEN - 1] = '\0';
    error_files_record(src, line);
    pinned_code = zstate->msgcode;
}

void message_report(int16_t column, char* code_out, uint8_t replay)
{
    // 1. The code to report.
    if (msgcode_ok())
        zstate->msgcode = zstate->deferred_code;
    code_clear(zstate->deferred_code);
    zmsgcode code = zstate->msgcode;
    int report_depth = zstate->depth;
    // A place recorded when the code was found while a level was left holds.
    const bool place_pinned = code_equal(code, pinned_code.data());
    code_clear(pinned_code);

    // 2. Only a menu exit keeps the menu system's pending exit.
    if (!code_equal(code, "ZZEXIT") && report_hooks.menu_pending_exit_clear != nullptr)
        report_hooks.menu_pending_exit_clear();

    // 3. Error trace.
    if (zstate->trace.error_trace)
        error_trace_echo(code);

    bool finish_with_code = true;
    if (code[0] == 'W') {
        // 4. Warnings: dropped; at level 0 the rest of the line goes too.
        msgcode_clear();
        code_clear(zstate->deferred_code);
        if (zstate->depth == 0) {
            zstate->line_column = zstate->source_len;
            zstate->skip_state = 0;
            if (code_out == nullptr)
                message_display(code.data());
        }
        zstate->cmdlen = 0;
    } else {
        // 5. Where the error happened.
        bool skipped = false;
        int trap_level = report_depth;  // the level that goes on after a trap
        if (zstate->depth == 0) {
            zstate->line_column = 4095;
        } else {
            if (zstate->levels[zstate->depth].file_code == 0 && zstate->depth > report_floor)
                zstate->depth -= 1;
            if (report_hooks.dimension_error_skippable != nullptr &&
                report_hooks.dimension_error_skippable(code.data())) {
                msgcode_clear();
                zstate->command = 376;
                skipped = true;
            } else if (!place_pinned) {
                error_place_record(report_depth);
            }
        }

        if (!skipped) {
            zdoc_tag* doc = current_doc_get();

            // 6. A step left open by the failed command is closed with what
            // it recorded, so that UNDO can still take the partial change back.
            const bool in_step = doc != nullptr && (doc->journal.step_open || doc->journal.logged_open);
            if (doc != nullptr && doc->journal.step_open)
                undo_step_close(doc);

            // 7. Trap search from the report depth down to level 1.
            for (int level = report_depth; level >= 1 && level > report_floor && !msgcode_ok(); --level) {
                if (report_hooks.error_recover != nullptr)
                    report_hooks.error_recover(static_cast<int16_t>(level), replay);
                if (msgcode_ok())
                    trap_level = level;
                if (!msgcode_ok() && zstate->levels[level].lpvar_flag) {
                    // No LPVARSET takes the results of a failed procedure: its
                    // level releases its variables when it is popped.
                    zstate->levels[level].lpvar_flag = 0;
                    zstate->lpvar.depth -= 1;
                    if (report_hooks.lpvar_workspace_switch != nullptr)
                        report_hooks.lpvar_workspace_switch(0);
                }
                // An exit code other than a stop pops only the levels above
                // the depth mark (below); a REAd level at or below the mark
                // goes on reading, so it keeps its open IF and TRY blocks:
                // dropping them would make its next RECover or ENDTry fail
                // ("AENDTR") in a file that is well formed.
                const bool level_stays = code[0] == 'Z' && !code_equal(code, "ZZSTOP") && level <= zstate->depth_mark;
                if (!msgcode_ok() && !level_stays)
                    zstate->act_depth = zstate->levels[level].saved_act_depth;
            }
            // The failure ends the step of the command, also one whose
            // logged command ran the file it failed in; a step that changed
            // nothing goes.
            if (in_step && !msgcode_ok())
                undo_step_failed(doc);
            if (doc != nullptr)
                doc->journal.step_open = 0;
        }

        if (msgcode_ok()) {
            // 8. Trapped (or a skipped dimension error): the levels above the
            // one whose block took the code are popped, so that it resumes
            // at its recovery block.
            int16_t act = zstate->act_depth;
            for (int n = 0; n < LEVEL_COUNT && zstate->depth > trap_level; ++n)
                unwind(0, 0, 0);
            zstate->act_depth = act;
            finish_with_code = false;
        } else {
            // 9. Not trapped.
            msgcode_clear();
            code_clear(zstate->deferred_code);
            if (code_equal(code, "ZZSTOP")) {
                if (zstate->depth >= 1) {
                    if (code_out == nullptr)
                        traceback_show_if(code.data());
                    unwind(1, 0, 0);
                }
            } else if (code[0] == 'Z') {
                for (int n = 0; n < LEVEL_COUNT && zstate->depth > zstate->depth_mark && msgcode_ok(); ++n)
                    unwind(0, 0, 0);
                if (code_out == nullptr && code_equal(code, "ZMEXIT"))
                    message_display(code.data());
            } else {
                if (code_out == nullptr) {
                    if (zstate->cmdlen > 0)
                        command_display(column);
                    message_display(code.data());
                }
                if (zstate->file_error_name[0] != '\0') {
                    if (code_out == nullptr) {
                        console_write_text("File ");
                        console_write_text260(zstate->file_error_name.data());
                        console_end_line();
                    }
                    zstate->file_error_name.fill('\0');
                }
                zstate->cmdlen = 0;
                if (zstate->depth >= 1) {
                    if (code_out == nullptr)
                        traceback_show_if(code.data());
                    unwind(1, 0, 0);
                }
            }
        }
    }

    // 10. The code goes back to a caller that asked for it.
    if (finish_with_code && code_out != nullptr)
        std::memcpy(code_out, code.data(), MSGCODE_LEN);

    // 11.
    tokens_reset();
}

namespace {

// Copies the expression into the command text; false (with "UITBUF") when it
// does not fit.
bool expression_to_cmdtext(const char* expression)
{
    size_t len = strnlen(expression, CMDTEXT_LEN + 1);
    if (len > static_cast<size_t>(CMDTEXT_LEN)) {
        msgcode_set("UITBUF");
        return false;
    }
    std::memcpy(zstate->cmdtext.data() + 1, expression, len);
    zstate->cmdlen = static_cast<int16_t>(len);
    return true;
}

// The message of the current code into message (terminated); clears the code.
void message_of_code(char* message)
{
    int16_t len = 0;
    message_lookup(zstate->msgcode.data(), message, &len);
    if (len >= MESSAGE_TEXT_MAX)
        len = MESSAGE_TEXT_MAX - 1;
    message[len] = '\0';
    message_append_undefined_name(message);
    msgcode_clear();
}

} // namespace

float expr_eval_text(const char* expression, char* message)
{
    message[0] = '\0';
    zstate->frontend.lpvar_pending = 0;
    zstate->value_top = 0;
    if (expression_to_cmdtext(expression)) {
        uint8_t done = 0;
        command_compile_run(STMT_REAL_EXPR, 0, &done);
    }
    if (msgcode_ok())
        return zstate->value_stack[1];
    message_of_code(message);
    return 0.0f;
}

int32_t text_eval(const char* expression, char* result, char* message)
{
    message[0] = '\0';
    result[0] = '\0';
    zstate->frontend.lpvar_pending = 0;
    zstate->value_top = 0;
    zstate->text_top = 0;
    if (expression_to_cmdtext(expression)) {
        uint8_t done = 0;
        command_compile_run(STMT_TEXT_EXPR, 0, &done);
    }
    if (!msgcode_ok()) {
        message_of_code(message);
        return 1;
    }
    // The statement's result is its first text, whether or not the option
    // state still names it.
    int n = zstate->zoptarg[OPTARG_POSITIONAL].first_text;
    if (n < 1 && zstate->text_top >= 1)
        n = 1;
    int end = 0;
    if (n >= 1 && n <= VALUE_STACK_MAX)
        end = zstate->text_bounds[static_cast<size_t>(n + 1)];
    if (end < 0)
        end = 0;
    if (end > TEXT_AREA_LEN)
        end = TEXT_AREA_LEN;
    std::memcpy(result, zstate->text_area.data(), static_cast<size_t>(end));
    result[end] = '\0';
    return 0;
}

float icode_eval_bytes(const uint8_t* code, int16_t length)
{
    if (length <= 0)
        return 0.0f;
    zicodewriter saved = zstate->writer;
    icode_buf_reserve(length);
    float result = 0.0f;
    if (msgcode_ok()) {
        zicodewriter& w = zstate->writer;
        std::memcpy(zstate->icode_pages[static_cast<size_t>(w.page)].bytes.data() + w.start, code,
                    static_cast<size_t>(length));
        int32_t position = w.start_pos;
        icode_execute(0, 0, &position, w.page);
        result = zstate->value_stack[1];
    }
    zstate->value_top = 0;
    zstate->writer = saved;
    return result;
}
