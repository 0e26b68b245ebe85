// Library function calls: the expression state kept across a nested command
// loop, and LIBRARY / TLIBRARY, which run a routine file as an execution
// level of kind 1 with the call's arguments as its positional arguments.

#include "kernel/builtins/library_call.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "kernel/builtins/value_stack.h"
#include "kernel/lang/command_reader.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/core/text_routines.h"
#include "kernel/model/document.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/messages.h"
#include "kernel/runtime/run_command.h"
#include "kernel/runtime/undo_journal.h"
#include "kernel/runtime/icode_buffer.h"

static_assert(std::is_trivially_copyable<zvarname>::value, "statement names are kept by their bytes");

namespace {

constexpr int TLIBRARY = 263;
constexpr int ROUTINE_NAME_MAX = 260;
constexpr int32_t ARG_REAL_KIND = 0;    // kind code of a value argument
constexpr int32_t ARG_TEXT_KIND = 37;   // kind code of a text argument

// Rounds a stacked count; false when it is no count the stacks could hold.
bool count_of(float x, int* n)
{
    if (!(std::fabs(x) <= static_cast<float>(VALUE_STACK_MAX)))
        return false;
    *n = static_cast<int>(std::floor(x + 0.5f));
    return true;
}

// The call's result once the state is back: LIBRARY writes the real into
// the result slot (the top), TLIBRARY replaces the slot by the text.
void result_place(bool text_result, float value, const char* text, int length)
{
    if (!text_result) {
        zstate->value_stack[static_cast<size_t>(zstate->value_top)] = value;
        return;
    }
    --zstate->value_top;
    zmsgcode code = zstate->msgcode;
    msgcode_clear();
    vstack_push_text(text, length);
    if (msgcode_ok())
        zstate->msgcode = code;
}

// The positional arguments of the routine: reals 1..g in real slots 1..g,
// texts 1..t in text slots 1..t, whose characters stay where they are (the
// t texts above text `first_text`). The statement names mark each as a
// value of its kind.
void arguments_install(int g, int first_real, int t, int first_text)
{
    zstate_rec* z = zstate;
    if (g > 0)
        std::memmove(&z->value_stack[1], &z->value_stack[static_cast<size_t>(first_real)],
                     static_cast<size_t>(g) * sizeof(float));
    z->value_top = static_cast<int16_t>(g);
    for (int i = 1; i <= t + 1; ++i)
        z->text_bounds[static_cast<size_t>(i)] = z->text_bounds[static_cast<size_t>(first_text + i - 1)];
    z->text_top = static_cast<int16_t>(t);
    z->value_mark = 0;
    z->text_mark = 0;
    for (int i = 1; i <= g + t; ++i) {
        zvarname& a = z->stmt_names[static_cast<size_t>(i)];
        a = zvarname{};
        a.count = 1;
        bool text = i > g;
        a.keys[0] = text ? ARG_TEXT_KIND : ARG_REAL_KIND;
        a.kind = text ? VARKIND_STRING : VARKIND_REAL;
    }
    z->stmt_name_count = static_cast<int16_t>(g + t);
}

void trace_call(const char* name)
{
    if (!zstate->trace.command_trace || !zstate->trace_set.test(cmdno::C_EXECUTE))
        return;
    console_select_log();
    console_write_text("Execute library function ");
    console_write_text260(name);
    console_end_line();
    console_select_saved();
}

// Runs the routine's commands until its level has ended; a failing step
// ends the call with the step's code set. The report of a failure stays
// above the caller's depth (report_floor), so only the routine's levels
// are unwound.
void routine_run(int16_t depth_before)
{
    zstate_rec* z = zstate;
    int16_t floor_before = report_floor;
    report_floor = depth_before;
    char code[MSGCODE_LEN];
    code[0] = ' ';
    while (z->depth > depth_before) {
        std::memset(code, ' ', sizeof code);
        command_execute_current(code);
        if (code[0] != ' ' && code[0] != 'W')
            break;
    }
    // Levels a failure left (none when the report unwound them) go too.
    for (int n = 0; n < LEVEL_COUNT && z->depth > depth_before; ++n)
        level_unwind_all(0, 0, 0);
    report_floor = floor_before;
    if (code[0] != ' ' && code[0] != 'W')
        std::memcpy(z->msgcode.data(), code, MSGCODE_LEN);
}

}  // namespace

void expr_state_save(zexprstate* keep)
{
    const zstate_rec* z = zstate;
    keep->value_top = z->value_top;
    keep->value_mark = z->value_mark;
    int values = z->value_top < 0 ? 0 : z->value_top;
    std::memcpy(&keep->values[1], &z->value_stack[1], static_cast<size_t>(values) * sizeof(float));
    keep->text_top = z->text_top;
    keep->text_mark = z->text_mark;
    int texts = z->text_top < 0 ? 0 : z->text_top;
    std::memcpy(&keep->bounds[1], &z->text_bounds[1], static_cast<size_t>(texts + 1) * sizeof(int16_t));
    int used = z->text_bounds[static_cast<size_t>(texts + 1)];
    keep->text_used = static_cast<int16_t>(used < 0 ? 0 : (used > TEXT_AREA_LEN ? TEXT_AREA_LEN : used));
    std::memcpy(keep->text.data(), z->text_area.data(), static_cast<size_t>(keep->text_used));
    keep->name_count = z->stmt_name_count;
    int names = z->stmt_name_count < 0 ? 0 : (z->stmt_name_count > STMT_NAMES_MAX ? STMT_NAMES_MAX : z->stmt_name_count);
    std::memcpy(&keep->names[1], &z->stmt_names[1], static_cast<size_t>(names) * sizeof(zvarname));
    keep->optargs = z->zoptarg;
    keep->optset = z->zoptset;
    stmt_tokens_save(&keep->tokens);
    int len = z->cmdlen < 0 ? 0 : (z->cmdlen > CMDTEXT_LEN ? CMDTEXT_LEN : z->cmdlen);
    std::memcpy(&keep->cmdtext[1], &z->cmdtext[1], static_cast<size_t>(len));
    keep->writer = z->writer;
    keep->depth = z->depth;
    keep->doc = current_doc_get();
    keep->step_open = keep->doc != nullptr ? keep->doc->journal.step_open : 0;
}

void expr_state_restore(const zexprstate& keep)
{
    zstate_rec* z = zstate;
    z->value_top = keep.value_top;
    z->value_mark = keep.value_mark;
    int values = keep.value_top < 0 ? 0 : keep.value_top;
    std::memcpy(&z->value_stack[1], &keep.values[1], static_cast<size_t>(values) * sizeof(float));
    z->text_top = keep.text_top;
    z->text_mark = keep.text_mark;
    int texts = keep.text_top < 0 ? 0 : keep.text_top;
    std::memcpy(&z->text_bounds[1], &keep.bounds[1], static_cast<size_t>(texts + 1) * sizeof(int16_t));
    std::memcpy(z->text_area.data(), keep.text.data(), static_cast<size_t>(keep.text_used));
    z->stmt_name_count = keep.name_count;
    int names = keep.name_count < 0 ? 0 : (keep.name_count > STMT_NAMES_MAX ? STMT_NAMES_MAX : keep.name_count);
    std::memcpy(&z->stmt_names[1], &keep.names[1], static_cast<size_t>(names) * sizeof(zvarname));
    z->zoptarg = keep.optargs;
    z->zoptset = keep.optset;
    stmt_tokens_restore(keep.tokens);
    int len = keep.tokens.cmdlen < 0 ? 0 : (keep.tokens.cmdlen > CMDTEXT_LEN ? CMDTEXT_LEN : keep.tokens.cmdlen);
    std::memcpy(&z->cmdtext[1], &keep.cmdtext[1], static_cast<size_t>(len));
    z->writer = keep.writer;
    if (keep.doc != nullptr && current_doc_get() == keep.doc)
        keep.doc->journal.step_open = keep.step_open;
}

void builtin_library(int number)
{
    zstate_rec* z = zstate;
    const bool text_result = number == TLIBRARY;
    if (current_doc_get() == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    int t = 0;
    int n = 0;
    if (!vstack_check_reals(2))
        return;
    if (!count_of(z->value_stack[static_cast<size_t>(z->value_top - 1)], &t) ||
        !count_of(z->value_stack[static_cast<size_t>(z->value_top)], &n)) {
        msgcode_set("CICODE");
        return;
    }
    const int g = n - t - 1;
    if (t < 0 || g < 0 || z->value_top < g + 2 || z->text_top < t + 1) {
        msgcode_set("CICODE");
        return;
    }
    if (g + t > STMT_NAMES_MAX) {
        msgcode_set("UILSPA");
        return;
    }
    // 1. The counts and the reals leave the real stack; the slot of the first
    // real (or of T) takes the result.
    z->value_top = static_cast<int16_t>(z->value_top - 2 - g);
    const int first_real = z->value_top + 1;
    z->value_top = static_cast<int16_t>(first_real);
    z->text_top = static_cast<int16_t>(z->text_top - t);
    const int first_text = z->text_top + 1;   // bounds of the first text argument

    // 2. The routine's name.
    char name[ROUTINE_NAME_MAX + 1];
    std::memset(name, 0, sizeof name);
    int length = 0;
    const char* top = textstack_get(z->text_top, &length);
    textstack_pop();
    if (length > ROUTINE_NAME_MAX) {
        msgcode_set("UIFLNG");
        result_place(text_result, 0.0f, "", 0);
        return;
    }
    std::memcpy(name, top, static_cast<size_t>(length));

    // 3.-4. The caller's state is kept; the routine gets its arguments and a
    // writer place of its own behind the code that is running.
    zexprstate keep;
    expr_state_save(&keep);
    if (z->writer.file != 0)
        icode_buf_reset();   // a compile into a file is under way: the memory pages are free
    arguments_install(g, first_real, t, first_text);
    trace_call(name);

    // 5.-7. The routine runs as its own level.
    z->zoptset.reset();   // the caller's options (FILe among them) do not steer the lookup
    level_push(LEVEL_LIBRARY, nullptr, name, "", nullptr);
    tokens_reset();
    if (msgcode_ok())
        routine_run(keep.depth);

    // 8. Its result.
    float value = 0.0f;
    char text[TEXT_AREA_LEN];
    int text_length = 0;
    if (msgcode_ok()) {
        if (text_result) {
            int from = z->text_bounds[1];
            int to = z->text_bounds[2];
            if (from >= 0 && to > from && to <= TEXT_AREA_LEN) {
                text_length = to - from;
                std::memcpy(text, z->text_area.data() + from, static_cast<size_t>(text_length));
            }
        } else {
            value = z->value_stack[1];
        }
    }

    // 9.-10. The caller's state is back and takes the result.
    expr_state_restore(keep);
    result_place(text_result, value, text, text_length);
}
