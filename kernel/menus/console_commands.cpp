// Console commands: EXIt. The exit text is kept in the interpreter state,
// where the message report finds it for the code "ZMEXIT".

#include "kernel/menus/console_commands.h"

#include <algorithm>
#include <cstring>

#include "kernel/runtime/option_access.h"
#include "kernel/runtime/zstate.h"

namespace {

constexpr int EXIT_TEXT_MAX = 80;

bool is_code_word(const char* text, int len)
{
    if (len != MSGCODE_LEN)
        return false;
    for (int i = 0; i < len; i++) {
        char c = text[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

}  // namespace

void exit_cmd()
{
    zstate_rec* z = zstate;
    if (opt_text_count(OPTARG_POSITIONAL) < 1) {
        msgcode_set("ZZEXIT");
        return;
    }
    char text[4096];
    int len = 0;
    optstr_get(opt_first_text(OPTARG_POSITIONAL), text, &len);
    len = std::clamp(len, 0, 4095);
    if (len == 0) {
        msgcode_set("ZZEXIT");
        return;
    }
    if (is_code_word(text, len)) {
        z->exit_text_flag = 1;
        std::memcpy(z->exit_text.data() + 1, text, MSGCODE_LEN);
        z->exit_text_len = MSGCODE_LEN;
        msgcode_set(text);
        return;
    }
    int n = std::min(len, EXIT_TEXT_MAX);
    z->exit_text_flag = 0;
    std::memcpy(z->exit_text.data() + 1, text, static_cast<size_t>(n));
    z->exit_text_len = static_cast<int16_t>(n);
    msgcode_set("ZMEXIT");
}
