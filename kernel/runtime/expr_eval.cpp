// Expression evaluation apart from the current statement. Every routine here
// puts the I-code writer back exactly as it found it, so that a statement
// being compiled or run around the evaluation never notices it.

#include "kernel/runtime/expr_eval.h"

#include <cstring>

#include "kernel/runtime/block_cache.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/core/stmt_reading.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/messages.h"
#include "kernel/core/zstate.h"

namespace {

// The in-memory page after the writer's; 0 when none is left ("EXPLNG").
// While the writer fills a block of an output file the in-memory pages are
// free, and the last one is used.
int16_t page_after_writer()
{
    const zicodewriter& w = zstate->writer;
    if (w.file != 0)
        return ICODE_MEM_LAST_PAGE;
    if (w.page < ICODE_MEM_FIRST_PAGE)
        return ICODE_MEM_FIRST_PAGE;
    if (w.page >= ICODE_MEM_LAST_PAGE) {
        msgcode_set("EXPLNG");
        return 0;
    }
    return static_cast<int16_t>(w.page + 1);
}

// Runs the code from a page of its own; the caller restores the writer.
void code_run_isolated(const uint8_t* code, int length)
{
    if (length > ICODE_PAGE_SIZE) {
        msgcode_set("UITBUF");
        return;
    }
    int16_t page = page_after_writer();
    if (page == 0)
        return;
    std::memcpy(icode_page(page), code, static_cast<size_t>(length));
    // The writer moves behind the code, so that a statement compiled while the
    // code runs (a text statement) cannot write over it.
    zicodewriter& w = zstate->writer;
    int32_t start = static_cast<int32_t>(page - (ICODE_MEM_FIRST_PAGE - 1)) * ICODE_PAGE_SIZE;
    w.file = 0;
    w.page = page;
    w.start = 0;
    w.fill = static_cast<int16_t>(length);
    w.start_pos = start;
    w.pos = start + length;
    int32_t position = start;
    icode_execute(0, 0, &position, page);
}

}  // namespace

void selection_compile(const char* text, int length, uint8_t* code, int room, int* code_length)
{
    expr_compile_text(text, length, code, room, code_length, STMT_CONDITION);
    cmdtext_restore();
}

bool selection_true(const uint8_t* code, int length)
{
    if (length <= 0)
        return true;
    return code_eval_real(code, length) > 0.0f;
}

float code_eval_real(const uint8_t* code, int length)
{
    zstate_rec* z = zstate;
    float result = 0.0f;
    if (length > 0) {
        const zicodewriter saved = z->writer;
        z->value_top = 0;
        code_run_isolated(code, length);
        if (msgcode_ok() && z->value_top >= 1)
            result = z->value_stack[1];
        z->writer = saved;
    }
    z->value_top = 0;
    return result;
}

int code_eval_text(const uint8_t* code, int length, char* text, int room)
{
    zstate_rec* z = zstate;
    int n = 0;
    if (length > 0) {
        const zicodewriter saved = z->writer;
        z->value_top = 0;
        z->text_top = 0;
        code_run_isolated(code, length);
        if (msgcode_ok() && z->text_top >= 1) {
            int len = 0;
            const char* first = textstack_get(1, &len);
            n = len < room - 1 ? len : room - 1;
            if (n > 0)
                std::memcpy(text, first, static_cast<size_t>(n));
        }
        z->writer = saved;
    }
    if (n < 0)
        n = 0;
    if (room > 0)
        text[n] = '\0';
    z->text_top = 0;
    z->value_top = 0;
    return n;
}

float eval_isolated(const char* text, int length)
{
    zstate_rec* z = zstate;
    if (length < 0 || length > TEXT_AREA_LEN) {
        msgcode_set("UITBUF");
        return 0.0f;
    }
    char expression[TEXT_AREA_LEN + 1];
    std::memcpy(expression, text, static_cast<size_t>(length));
    expression[length] = '\0';

    const zicodewriter saved = z->writer;
    const bool in_memory = saved.page >= 1 && saved.page <= ICODE_PAGE_COUNT;
    zicodepage kept{};
    if (in_memory)
        kept = z->icode_pages[static_cast<size_t>(saved.page)];
    char message[MESSAGE_TEXT_MAX];
    float value = expr_eval_text(expression, message);
    z->writer = saved;
    if (in_memory)
        z->icode_pages[static_cast<size_t>(saved.page)] = kept;
    return value;
}

void text_range_eval(const char* text, int from, int to, float* value)
{
    zstate_rec* z = zstate;
    int length = to - from + 1;
    if (length < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    if (length > TEXT_AREA_LEN) {
        msgcode_set("UITBUF");
        return;
    }
    // The span may be a part of the command text itself.
    std::memmove(z->cmdtext.data() + 1, text + from, static_cast<size_t>(length));
    z->cmdlen = static_cast<int16_t>(length);
    z->value_top = 0;
    uint8_t done = 0;
    command_compile_run(STMT_REAL_EXPR, 0, &done);
    if (msgcode_ok() && z->value_top >= 1)
        *value = z->value_stack[1];
    z->value_top = 0;
}
