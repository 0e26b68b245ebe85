// Numbers from expression texts, on top of the expression evaluation of the
// message and report code.

#include "kernel/builtins/text_eval.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "kernel/runtime/expr_eval.h"

#include "kernel/lang/compile_entry.h"
#include "kernel/runtime/messages.h"
#include "kernel/runtime/parse_only.h"
#include "kernel/lang/parser_service.h"
#include "kernel/core/zstate.h"
#include "kernel/core/varname.h"

// Evaluates and parses expression and command texts for callers that must not see the shared state
// in zstate changed. text_value_try hands the text to the evaluator and judges it by the message
// that comes back. The other entry points first copy the command text into a cmdtext_keep, then
// parse or evaluate, and end with put_back. The variable services share uses_record, whose
// findings stay in varref_analysis until put_back resets it, so positions have to be copied out
// before that call.
int text_value_try(const char* text, float* value)
{
    if (!text || !text[0]) return 0;
    std::unique_ptr<char[]> message(new char[MESSAGE_TEXT_MAX]);
    message[0] = '\0';
    float v = expr_eval_text(text, message.get());
    msgcode_clear();
    // Failure shows in the message text, as the code was cleared just above; *value then keeps
    // what it held.
    if (message[0] != '\0') return 0;
    *value = v;
    return 1;
}

namespace {

// The recording parse behind var_use_count and expression_var_replace: the
// uses of the variable are left in varref_analysis (values: their 1-based
// positions in the text). The command text is put back and the analysis
// switched off by the caller through finish.
int uses_record(int mode, const char* name, const char* text)
{
    zstate_rec* z = zstate;
    if (name == nullptr || text == nullptr)
        return -1;
    // Names of 1 to 63 bytes are accepted; a longer one reads as 64 and is refused.
    size_t n = strnlen(name, 64);
    if (n == 0 || n >= 64)
        return -1;
    // The name goes into the command text from position 1, because varname_parse is given
    // positions 1 to n of it.
    std::memcpy(z->cmdtext.data() + 1, name, n);
    z->cmdlen = static_cast<int16_t>(n);
    zvarname watched{};
    varname_parse(1, static_cast<int>(n), &watched);
    if (!msgcode_ok())
        return -1;
    // Reading one byte past the limit tells a text of just 4096 bytes, which passes, from a longer
    // one, which gives 4097.
    size_t length = strnlen(text, 4097);
    if (length > 4096) {
        msgcode_set("UITBUF");
        return -1;
    }
    varref_analysis_start(1, &watched);
    if (mode == 272) {
        cmdtext_parse_options(text);
        return msgcode_ok() ? static_cast<int>(varref_analysis.count) : -1;
    }
    constexpr int CODE_ROOM = 16384;
    std::unique_ptr<uint8_t[]> code(new uint8_t[CODE_ROOM]);
    static const int32_t kinds[] = {328, 323, 326};
    for (int32_t kind : kinds) {
        // Each attempt starts with a blank code and no uses, so what a failed kind recorded is not
        // counted twice.
        msgcode_clear();
        varref_analysis.count = 0;
        int code_length = 0;
        expr_compile_text(text, static_cast<int>(length), code.get(), CODE_ROOM, &code_length, kind);
        if (msgcode_ok())
            return static_cast<int>(varref_analysis.count);
    }
    return -1;
}

// Keeps the command text across a recording parse and clears a failure
// unless the caller keeps it.
struct cmdtext_keep {
    // The copies are taken when the object is made, so it has to exist before uses_record writes
    // the name over the command text.
    std::array<char, CMDTEXT_LEN + 1> text = zstate->cmdtext;
    int16_t length = zstate->cmdlen;
    void put_back(bool failed, bool keep_error) const
    {
        zstate->cmdtext = text;
        zstate->cmdlen = length;
        varref_analysis_reset();
        if (failed && !keep_error) {
            msgcode_clear();
            zstate->msgcol = ERRCOL_NONE;
        }
    }
};

bool name_char(char c)
{
    // The cast keeps bytes above 127 from reaching isalnum as negative values, which it does not
    // accept.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '$' || c == '_';
}

}  // namespace

int var_use_count(bool keep_error, int mode, const char* name, const char* text)
{
    const cmdtext_keep kept;
    const int count = uses_record(mode, name, text);
    kept.put_back(count < 0, keep_error);
    return count;
}

int expression_var_replace(bool keep_error, const char* name, char* text, int* length, int capacity,
                           const char* replacement)
{
    const cmdtext_keep kept;
    std::unique_ptr<char[]> source(new char[CMDTEXT_LEN + 1]);
    const int n = std::min(*length, CMDTEXT_LEN - 1);
    std::memcpy(source.get(), text, static_cast<size_t>(std::max(n, 0)));
    source[std::max(n, 0)] = '\0';
    const int count = *length >= CMDTEXT_LEN ? -1 : uses_record(271, name, source.get());
    std::vector<int> uses;
    // Copied now, because put_back resets the analysis.
    if (count > 0)
        uses.assign(varref_analysis.values, varref_analysis.values + count);
    kept.put_back(count < 0, keep_error);
    if (count < 0)
        return 2;
    const int room = std::min(capacity, CMDTEXT_LEN - 1);
    const int with = static_cast<int>(std::strlen(replacement));
    int total = n;
    std::sort(uses.begin(), uses.end());
    // Going from the last use back keeps the earlier positions valid: in "A+A" with "XY" for A,
    // position 3 gives "A+XY", then position 1 gives "XY+XY".
    for (auto u = uses.rbegin(); u != uses.rend(); ++u) {
        const int at = *u - 1;
        if (at < 0 || at >= total)
            continue;
        int end = at;
        while (end < total && name_char(text[end]))
            ++end;
        if (total - (end - at) + with > room) {
            if (keep_error)
                msgcode_set("UITBUF");
            return 2;
        }
        // The tail moves before the replacement is written, as a longer replacement would
        // overwrite it; the ranges may overlap, hence memmove.
        std::memmove(text + at + with, text + end, static_cast<size_t>(total - end));
        std::memcpy(text + at, replacement, static_cast<size_t>(with));
        total += with - (end - at);
    }
    *length = total;
    return 1;
}

float expr_text_eval_keep(const char* text, int from, int to)
{
    const cmdtext_keep kept;
    const int16_t column = zstate->msgcol;
    float value = 0.0f;
    text_range_eval(text, from, to, &value);
    const bool failed = !msgcode_ok();
    kept.put_back(failed, false);
    // Comes after put_back, which resets the column on a failure.
    zstate->msgcol = column;
    return failed ? 0.0f : value;
}

int cmdline_check(const char* text, char* buffer, int size, int* length)
{
    *length = 0;
    if (size > 0)
        buffer[0] = '\0';
    const cmdtext_keep kept;
    cmdtext_parse_options(text);
    if (msgcode_ok()) {
        kept.put_back(false, false);
        return 1;
    }
    // The code is taken before put_back blanks it, and gets the terminating zero that its six
    // bytes lack.
    const zmsgcode failure = zstate->msgcode;
    char code[7];
    std::memcpy(code, failure.data(), 6);
    code[6] = '\0';
    std::unique_ptr<char[]> message(new char[MESSAGE_TEXT_MAX]);
    int16_t n = 0;
    message_lookup(code, message.get(), &n);
    // One byte is kept for the zero: a message of 25 bytes in a buffer of 10 is cut to 9. A size
    // of 0 copies nothing.
    const int kept_length = std::max(0, std::min(static_cast<int>(n), size - 1));
    std::memcpy(buffer, message.get(), static_cast<size_t>(kept_length));
    if (size > 0)
        buffer[kept_length] = '\0';
    *length = kept_length;
    kept.put_back(true, false);
    return 0;
}
