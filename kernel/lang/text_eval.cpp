// Numbers from expression texts, on top of the expression evaluation of the
// message and report code.

#include "kernel/lang/text_eval.h"

#include <memory>

#include "kernel/lang/messages.h"
#include "kernel/lang/zstate.h"

int text_eval_number(const char* text, float* value)
{
    if (!text || !text[0]) return 0;
    std::unique_ptr<char[]> message(new char[MESSAGE_TEXT_MAX]);
    message[0] = '\0';
    float v = expr_eval_text(text, message.get());
    msgcode_clear();
    if (message[0] != '\0') return 0;
    *value = v;
    return 1;
}
