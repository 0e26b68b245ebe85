// Fuzz target of the command vocabulary: a statement of any bytes is placed in
// the command text, its command word classified and its tokens walked; every
// token is looked up as a keyword and parsed as a number; the number is
// formatted with every letter and echoed; the text goes through the shared
// text routines. Nothing may read or write past a buffer.

#include "kernel/lang/cmd_echo.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/numfmt.h"
#include "kernel/core/text_routines.h"
#include "kernel/core/zstate.h"
#include "fuzz/fresh_state.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void state_reset()
{
    fuzz_state_fresh();
    zdispfmt->inch_format = 'F';
    zdispfmt->inch_decimals = 3;
    zdispfmt->metric_format = 'D';
    zdispfmt->metric_decimals = 2;
    msgcode_clear();
    zstate->msgcol = 4095;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    state_reset();
    // The first byte chooses the twentieths setting and the number format.
    uint8_t mode = size > 0 ? data[0] : 0;
    zdispfmt->fraction_mode = mode & 1;
    const char* text = reinterpret_cast<const char*>(data);
    size_t len = size > 4096 ? 4096 : size;
    if (len > 0)
        std::memcpy(zstate->cmdtext.data() + 1, text, len);
    zstate->cmdlen = static_cast<int16_t>(len);

    cmdline_next_token();
    if (msgcode_ok())
        command_word_classify();
    msgcode_clear();
    if (zstate->args_start == 0)
        zstate->arg_cursor = zstate->tok_end;
    for (int guard = 0; guard < 4096; ++guard) {
        token_next();
        int start = zstate->args_start;
        if (start == 0)
            break;
        int last = zstate->arg_cursor - 1;
        int k = 0;
        keyword_find_span(start, last, &k);
        keyword_match(start, last, keyword_table[k].word);
        float value = 0;
        msgcode_clear();
        cmdtext_parse_number(start, last, &value);
        static constexpr char letters[] = {'D', '.', 'F', 'Q', 'f', 'q', '`', '\''};
        char out[NUMFMT_BUFFER_MAX];
        for (char letter : letters) {
            int16_t n = 0;
            real_format(value, letter, mode >> 4, mode & 15, out, 0, &n);
        }
    }

    // Echo the statement as the text and the value of the positional slot.
    std::vector<char> copy(len);
    if (len > 0)
        std::memcpy(copy.data(), text, len);
    copy.push_back('\0');
    zstate->text_top = 1;
    zstate->text_bounds[1] = 0;
    zstate->text_bounds[2] = static_cast<int16_t>(len);
    if (len > 0)
        std::memcpy(zstate->text_area.data(), text, len);
    zstate->value_top = 1;
    zstate->value_stack[1] = static_cast<float>(mode) - 100.0f;
    zstate->zoptarg[mode % 291] = {1, 1, 1, 1};
    zstate->command = (mode * 7) % 377;
    cmdecho_append_keyword(mode % 291, mode & 2 ? 25.4f : 1.0f);

    // The shared text routines on the same bytes as a zero-terminated text.
    std::vector<char> work(copy.size() + 4096, '\0');
    std::memcpy(work.data(), copy.data(), copy.size());
    char ext[260];
    path_get_extension(work.data(), ext);
    path_strip_dir(work.data());
    str_trim_right(work.data());
    text_quote(work.data(), '"');
    std::vector<char> pat(copy.begin(), copy.end() - 1), txt(copy.begin(), copy.end() - 1);
    text_match_patterns('*', pat.data(), static_cast<int>(pat.size()), txt.data(), static_cast<int>(txt.size()) / 2);
    std::vector<char> word(len + 1);
    int next = 0;
    int pos = 0;
    while (text_next_word(copy.data(), static_cast<int>(len), pos, &next, word.data()) != 0 && next > pos)
        pos = next;
    section_path_check(mode & 1, 1, static_cast<int>(len));
    return 0;
}
