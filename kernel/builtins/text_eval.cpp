// Numbers from expression texts, on top of the expression evaluation of the
// message and report code.

#include "kernel/builtins/text_eval.h"

#include <array>
#include <cstring>
#include <memory>

#include "kernel/lang/compile_entry.h"
#include "kernel/runtime/messages.h"
#include "kernel/runtime/parse_only.h"
#include "kernel/lang/parser_service.h"
#include "kernel/runtime/zstate.h"
#include "kernel/model/varname.h"

int text_value_try(const char* text, float* value)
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

int var_use_count(bool keep_error, int mode, const char* name, const char* text)
{
    zstate_rec* z = zstate;
    const std::array<char, CMDTEXT_LEN + 1> kept = z->cmdtext;
    const int16_t kept_len = z->cmdlen;
    auto finish = [&](int result) {
        z->cmdtext = kept;
        z->cmdlen = kept_len;
        varref_analysis_reset();
        if (result < 0 && !keep_error) {
            msgcode_clear();
            z->msgcol = ERRCOL_NONE;
        }
        return result;
    };
    if (name == nullptr || text == nullptr)
        return -1;
    size_t n = strnlen(name, 64);
    if (n == 0 || n >= 64)
        return -1;
    std::memcpy(z->cmdtext.data() + 1, name, n);
    z->cmdlen = static_cast<int16_t>(n);
    zvarname watched{};
    varname_parse(1, static_cast<int>(n), &watched);
    if (!msgcode_ok())
        return finish(-1);
    size_t length = strnlen(text, 4097);
    if (length > 4096) {
        msgcode_set("UITBUF");
        return finish(-1);
    }
    varref_analysis_start(1, &watched);
    if (mode == 272) {
        cmdtext_parse_options(text);
        return finish(msgcode_ok() ? static_cast<int>(varref_analysis.count) : -1);
    }
    constexpr int CODE_ROOM = 16384;
    std::unique_ptr<uint8_t[]> code(new uint8_t[CODE_ROOM]);
    static const int32_t kinds[] = {328, 323, 326};
    for (int32_t kind : kinds) {
        msgcode_clear();
        varref_analysis.count = 0;
        int code_length = 0;
        expr_compile_text(text, static_cast<int>(length), code.get(), CODE_ROOM, &code_length, kind);
        if (msgcode_ok())
            return finish(static_cast<int>(varref_analysis.count));
    }
    return finish(-1);
}
