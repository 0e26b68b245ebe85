// Parse-only mode of the front end: the stored command text is classified and
// its options compiled with the analysis mode on, between a save and a
// restore of the I-code writer, so that only the analysis records remain.

#include "kernel/runtime/parse_only.h"

#include <array>
#include <cstring>

#include "kernel/runtime/block_cache.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/compile_entry.h"
#include "kernel/lang/expr_compiler.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/lang/operand_types.h"
#include "kernel/lang/option_keyargs.h"
#include "kernel/lang/option_parser.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int TEXT_MAX = 4096;
constexpr char COPY_WORD[] = " COPY ";
constexpr int COPY_WORD_LEN = 6;

// The writer's position fields and a copy of the page it is filling.
struct writer_mark {
    zicodewriter writer;
    std::array<uint8_t, ICODE_PAGE_SIZE> page;
};

bool page_valid(int page)
{
    return page >= 1 && page <= ICODE_PAGE_COUNT;
}

void writer_keep(writer_mark* mark)
{
    mark->writer = zstate->writer;
    if (page_valid(mark->writer.page))
        std::memcpy(mark->page.data(), icode_page(mark->writer.page), ICODE_PAGE_SIZE);
}

// Moves the writer back to the kept position (fetching the kept block again
// when it writes a file) and puts the kept bytes of its page back.
void writer_put_back(const writer_mark& mark)
{
    zmsgcode code = zstate->msgcode;
    msgcode_clear();
    icode_rewind(mark.writer.pos);
    zicodewriter& w = zstate->writer;
    if (msgcode_ok() && (w.file == 0 || w.block == mark.writer.block)) {
        int16_t page = w.file == 0 ? mark.writer.page : w.page;
        if (page_valid(page) && page_valid(mark.writer.page))
            std::memcpy(icode_page(page), mark.page.data(), ICODE_PAGE_SIZE);
        w = mark.writer;
        w.page = page;
        if (w.file != 0 && page >= 1 && page <= BLOCK_CACHE_SLOTS)
            zstate->blockfiles.slots[static_cast<size_t>(page)].dirty = 1;
    }
    if (!code_blank(code))
        zstate->msgcode = code;
}

bool is_quote(char c)
{
    return c == '`' || c == '\'' || c == '"';
}

// Character at the 1-based position of a text.
char cmd_char_of(const std::array<char, CMDTEXT_LEN + 1>& text, int position)
{
    return text[static_cast<size_t>(position - 1)];
}

// One parse of the text (length bytes) as a command line.
void parse_once(const char* text, int length)
{
    zstate_rec* z = zstate;
    std::memcpy(z->cmdtext.data() + 1, text, static_cast<size_t>(length));
    z->cmdtext[static_cast<size_t>(length) + 1] = ' ';
    z->cmdlen = static_cast<int16_t>(length);
    z->loopvar_count = 0;
    cmdline_next_token();
    command_word_classify();
    if (msgcode_ok())
        command_options_parse();
    expr_nodes_release();
}

}  // namespace

int32_t cmdtext_parse_options(const char* text)
{
    zexpr_analysis& a = expr_analysis;
    a.objref_count = 0;
    a.handle_start = 0;
    a.handle_end = 0;
    a.coord_count = 0;
    a.last_value = -1;
    option_analysis_reset();

    size_t n = strnlen(text, TEXT_MAX + 1);
    if (n > static_cast<size_t>(TEXT_MAX)) {
        msgcode_set("UITBUF");
        return a.last_value;
    }
    int length = static_cast<int>(n);
    // The text may be the command text itself: parse from a copy.
    std::array<char, CMDTEXT_LEN + 1> stored;
    std::memcpy(stored.data(), text, n);

    writer_mark mark;
    writer_keep(&mark);
    int32_t mode = a.mode;
    a.mode = 1;
    // Declarations made while compiling would outlive the parse: they are
    // off during it, and statements that switch them off leave them as they were.
    const zcompile_state compile = compile_state;
    compile_state.locals_on = false;

    parse_once(stored.data(), length);

    if (msgcode_ok() && a.handle_end > a.handle_start && a.handle_start >= 0 && a.handle_end <= length) {
        // The name of a HANDLE call is an item reference written as a text:
        // it is parsed as the references of a COPY standing behind as many
        // blanks as the stored text is long, so that the spans it gives
        // lie after the stored text's end.
        int first = a.handle_start + 1;
        int last = a.handle_end;
        // A quoted name is parsed without its quotes.
        if (last > first && is_quote(cmd_char_of(stored, first)) &&
            cmd_char_of(stored, last) == cmd_char_of(stored, first)) {
            ++first;
            --last;
        }
        int name_length = last - first + 1;
        if (name_length > PARSE_HANDLE_TEXT_MAX || length + COPY_WORD_LEN + name_length > CMDTEXT_LEN) {
            msgcode_set("UITBUF");
        } else {
            std::array<char, CMDTEXT_LEN + 1> copy;
            std::memset(copy.data(), ' ', static_cast<size_t>(length));
            std::memcpy(copy.data() + length, COPY_WORD, COPY_WORD_LEN);
            std::memcpy(copy.data() + length + COPY_WORD_LEN, stored.data() + first - 1,
                        static_cast<size_t>(name_length));
            int before = a.objref_count;
            parse_once(copy.data(), length + COPY_WORD_LEN + name_length);
            // Spans inside the name move back to where the name stands in
            // the stored text.
            int shift = length + COPY_WORD_LEN + 1 - first;
            for (int i = before; i < a.objref_count; ++i) {
                a.objref_start[static_cast<size_t>(i)] = static_cast<int16_t>(a.objref_start[static_cast<size_t>(i)] - shift);
                a.objref_end[static_cast<size_t>(i)] = static_cast<int16_t>(a.objref_end[static_cast<size_t>(i)] - shift);
            }
            if (msgcode_ok()) {
                parse_once(stored.data(), length);
            } else {
                std::memcpy(zstate->cmdtext.data() + 1, stored.data(), n);
                zstate->cmdlen = static_cast<int16_t>(length);
            }
        }
    }

    a.mode = mode;
    compile_state = compile;
    writer_put_back(mark);
    return a.last_value;
}
