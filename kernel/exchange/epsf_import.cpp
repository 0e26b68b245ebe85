// PostScript and Illustrator reader: the reader state, the acceptance of a
// file by its first line, the prolog skipped up to "%%EndSetup", the input
// characters with their push-back, the operand text, the operator switch and
// the open / next / close cycle through which the restore driver pulls items.
// The body tokenizer, paint, structure, text and image operators live in the
// epsf_import_*.cpp files beside this one.

#include "kernel/exchange/epsf_import.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kernel/core/file_numbers.h"
#include "kernel/core/item.h"
#include "kernel/exchange/export_out.h"
#include "kernel/model/image_record.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Indexed by the EPSF_ERR_ numbers, so the order must follow that enum; entry 0 is null for no
// error. Each code has exactly six letters, because epsf_in_close copies six bytes without looking
// for an end.
constexpr const char* ERROR_CODES[] = {nullptr,  "MISVER", "NOESTP", "OFFCHR", "NOAIOP",
                                       "ILGNOP", "ILGVOP", "ILGGRP", "NOPATH"};

bool begins(const std::string& line, const char* prefix)
{
    // Position 0 is valid even for an empty line, and a line shorter than the prefix compares
    // unequal, so no length test is needed.
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// One line of the prolog, at most EPSF_IN_TEXT_MAX characters kept; the rest of
// a longer line is read and dropped. False at the end of the input.
bool read_line(zepsfinstate* s, std::string* line)
{
    // A line may arrive in several pieces: reading goes on while the channel status is 3, and
    // line_count rises once per line however many pieces it takes.
    line->clear();
    if (s->channel == nullptr || s->end_of_input || ioeofc(s->channel)) {
        s->end_of_input = true;
        return false;
    }
    ++s->line_count;
    char buf[io_line_max];
    for (int round = 0; round < 1000000; ++round) {
        int16_t n = 0;
        ioreadlnc(s->channel, buf, &n, io_line_max);
        // Room shrinks with each piece. With 4990 characters kept, a piece of 100 adds 9 and later
        // pieces add nothing, yet they are still read so that the next call starts on a new line.
        const int room = EPSF_IN_TEXT_MAX - static_cast<int>(line->size());
        if (n > 0 && room > 0)
            line->append(buf, static_cast<size_t>(n < room ? n : room));
        if (iostatus_(s->channel) != 3)
            break;
    }
    return true;
}

// Tests the first line: "%!PS-Adobe-1." to "-3." and "-5." give the version;
// bytes in front of a "%!PS" (a preview header) are passed over.
void header_check(zepsfinstate* s, std::string line)
{
    static constexpr const char* HEADERS[] = {"%!PS-Adobe-1.", "%!PS-Adobe-2.", "%!PS-Adobe-3.", "%!PS-Adobe-5."};
    static constexpr int VERSIONS[] = {1, 2, 3, 5};
    s->error = EPSF_ERR_NONE;
    // The second pass runs only after bytes were cut from the front. "xx%!PS-Adobe-3.0" matches
    // nothing at first, is cut at offset 2 and then gives version 3. A "%!PS" at offset 0 that
    // matched no header cannot improve by cutting, so it ends as EPSF_ERR_VERSION.
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < 4; ++k) {
            if (begins(line, HEADERS[k])) {
                s->version = VERSIONS[k];
                return;
            }
        }
        const size_t at = line.find("%!PS");
        if (pass == 1 || at == std::string::npos || at == 0)
            break;
        line.erase(0, at);
    }
    s->error = EPSF_ERR_VERSION;
}

void prolog_skip(zepsfinstate* s)
{
    std::string line;
    // Ends at the setup line or at the end of the input. In the second case end_of_input is set,
    // and epsf_in_next then goes past the body parser.
    while (!s->end_setup) {
        if (!read_line(s, &line))
            break;
        // Only the first encoding vector is read, as the flag is raised before the call. A lone
        // "[" counts unless the line just before it began with the Corel comment; prev_corel is
        // therefore updated after this test, not before.
        if (!s->encoding_read &&
            ((line == "[" && !s->prev_corel) || begins(line, "/CorelDrawRencodeVect ["))) {
            s->encoding_read = true;
            epsf_in_encoding_read();
        }
        s->prev_corel = begins(line, "% Corel Corporation");
        s->end_setup = begins(line, "%%EndSetup");
        s->page_trailer = begins(line, "%%PageTrailer");
        s->trailer = begins(line, "%%Trailer");
    }
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The value of a number text; text that is no number gives 0, a number too
// large for a double an infinity. Plain decimals
// of up to 15 digits are exact quotients of two exact doubles, so they read
// as the standard conversion reads them, without its cost.
double number_value(const char* text, size_t len)
{
    static constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    size_t i = 0;
    const bool negative = len > 0 && text[0] == '-';
    if (negative)
        ++i;
    int64_t mantissa = 0;
    int digits = 0, fraction = -1;
    // The fast path takes digits with at most one point. "-12.50" gives mantissa 1250 and fraction
    // 2, so 1250 / 100 = 12.5, then the sign. A sixteenth digit, an exponent or a leading "+"
    // sends the text to strtod instead; leading zeros count as digits too.
    bool plain = i < len;
    for (; i < len && plain; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + (c - '0');
            if (++digits > 15)
                plain = false;
            if (fraction >= 0)
                ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            plain = false;
        }
    }
    if (plain && digits > 0) {
        const double v = static_cast<double>(mantissa) / POW10[fraction > 0 ? fraction : 0];
        return negative ? -v : v;
    }
    char token[64];
    // The text is a slice of the operand buffer with no terminator of its own, so strtod needs a
    // copy; characters past the 63rd are cut off.
    const size_t n = len < sizeof token - 1 ? len : sizeof token - 1;
    std::memcpy(token, text, n);
    token[n] = '\0';
    char* end = nullptr;
    const double v = std::strtod(token, &end);
    return end != token ? v : 0.0;   // an infinity stays, for operands_in_range to refuse
}

} // namespace

zepsfinstate* epsf_in_state_record = nullptr;

// Functions that use epsf_in_state_record directly rely on the state existing already;
// epsf_in_open makes it through epsf_in_state.
zepsfinstate* epsf_in_state_make()
{
    if (epsf_in_state_record == nullptr)
        epsf_in_state_record = new zepsfinstate();
    return epsf_in_state_record;
}

const char* epsf_in_error_code(int32_t error)
{
    return error >= 1 && error <= 8 ? ERROR_CODES[error] : nullptr;
}

void epsf_item_free(zitem** item)
{
    if (*item != nullptr && (*item)->kind == TIMAGE)
        image_item_free(item);   // with its picture record, which no tree uses
    else
        item_free(item);
}

void epsf_in_list_free(zepsflist* list)
{
    while (list->head != nullptr) {
        // The head moves on and the link is cleared before the item is freed, so the free call
        // gets a single item and the list never points at released memory.
        zitem* it = list->head;
        list->head = it->link;
        it->link = nullptr;
        epsf_item_free(&it);
    }
    list->tail = nullptr;
}

void epsf_colours_free(zepsfcolour** list)
{
    while (*list != nullptr) {
        zepsfcolour* next = (*list)->next;
        delete *list;
        *list = next;
    }
}

void epsf_in_reset(bool allocate)
{
    // Everything the state owns is released first, because the assignment of a fresh state further
    // down overwrites the pointers without freeing what they address.
    zepsfinstate* s = epsf_in_state();
    if (s->channel != nullptr)
        deliostat(&s->channel);
    epsf_in_list_free(&s->path);
    epsf_in_list_free(&s->main);
    epsf_in_list_free(&s->clipped);
    for (int k = 0; k < EPSF_IN_LEVELS; ++k) {
        epsf_in_list_free(&s->clip[k]);
        epsf_in_list_free(&s->compound[k]);
    }
    epsf_in_list_free(&s->fonts);
    epsf_colours_free(&s->colours);
    delete[] s->glyphs;
    delete[] s->block;
    // Every file starts from the same state; buffers keep their capacity.
    std::string keep[9];
    std::string* bufs[9] = {&s->file_name, &s->word, &s->operands, &s->text_a, &s->text_b,
                            &s->name, &s->dash, &s->fill_name, &s->stroke_name};
    // The nine strings are swapped out empty before that assignment and swapped back after it. The
    // pointers in bufs stay good throughout, since the state is overwritten in place and not
    // reallocated.
    for (int k = 0; k < 9; ++k) {
        bufs[k]->clear();
        keep[k].swap(*bufs[k]);
    }
    *s = zepsfinstate();
    for (int k = 0; k < 9; ++k)
        bufs[k]->swap(keep[k]);
    // The glyph table, 256 zeroed names of 50 bytes, exists only while a file is open; the reset
    // at the close passes false and leaves it null.
    if (allocate)
        s->glyphs = new char[256][EPSF_IN_GLYPH_LEN]();
}

void epsf_in_driver_id(char* record8)
{
    std::memcpy(record8, "EPSF", 4);
    const int32_t id = 98;
    // The number is stored in the machine's own byte order; memcpy asks no alignment of record8.
    std::memcpy(record8 + 4, &id, 4);
}

void epsf_in_open(const char* file_name, const iofnptrs* fns, char* code6)
{
    zepsfinstate* s = epsf_in_state();
    // The reset comes first because it drops whatever an earlier file left, including a channel
    // still open, before a new one is made.
    epsf_in_reset(true);
    out_state_reset(255, 'E', 'F');
    std::memset(code6, ' ', 6);
    std::memset(s->status, ' ', 6);
    newiostat(&s->channel);
    if (fns != nullptr)
        setiofnptrs(s->channel, fns, 1, s->status);
    else
        setiodevicec(file_name != nullptr ? file_name : "", 1, s->channel, s->status);
    // A blank first character in the status means no error so far, so the open is tried only when
    // setting the device went well.
    if (s->status[0] == ' ')
        openioc(1, 0, 0, 0, s->channel, s->status);
    if (s->status[0] != ' ') {
        // The driver reports a file that cannot be read by its I/O code.
        std::memcpy(code6, s->status, 6);
        deliostat(&s->channel);
        // With the input marked as ended, a later epsf_in_next returns null without reading from
        // the channel that is gone.
        s->end_of_input = true;
        return;
    }
    const char* name = file_name != nullptr ? file_name : "";
    const int n = static_cast<int>(std::strlen(name));
    s->file_name = out_text_trimmed(name, n < 260 ? n : 260);
    std::string line;
    read_line(s, &line);
    header_check(s, line);
    // The prolog is read only under an accepted header. After a refused one the error stays in the
    // state: epsf_in_next gives null and epsf_in_close reports the code.
    if (s->error == EPSF_ERR_NONE)
        prolog_skip(s);
    out_message_code(code6);
}

int epsf_in_getc_slow()
{
    zepsfinstate* s = epsf_in_state_record;
    // Last pushed, first returned: after pushing "a" and then "b" the next reads give "b", then
    // "a". These characters do not touch line_count again.
    if (s->pushed > 0)
        return s->pushback[static_cast<size_t>(--s->pushed)];
    if (s->channel == nullptr) {
        s->end_of_input = true;
        return 0;
    }
    if (s->buffered) {
        if (s->block == nullptr)
            s->block = new char[EPSF_IN_BLOCK];
        const int32_t n = ioreadbuf(s->channel, s->block, EPSF_IN_BLOCK);
        s->block_at = 0;
        s->block_len = n > 0 ? n : 0;
        // The result 0 alone does not prove the end, since a zero byte in a block reads as 0 too;
        // end_of_input tells the two apart.
        if (s->block_len == 0) {
            s->end_of_input = true;
            return 0;
        }
        // Nothing is pushed back here and the block is not empty, so this call takes the inline
        // path at once, which also counts the line break.
        return epsf_in_getc();
    }
    const int c = ioreadch(s->channel);
    if (c < 0) {
        s->end_of_input = true;
        return 0;
    }
    if (c == '\n' || c == '\r')
        ++s->line_count;
    return c;
}

void epsf_in_ungetc(int c)
{
    zepsfinstate* s = epsf_in_state_record;
    // The stack holds EPSF_IN_PUSHBACK characters; a push onto a full stack is dropped.
    if (s->pushed < EPSF_IN_PUSHBACK)
        s->pushback[static_cast<size_t>(s->pushed++)] = c;
}

void epsf_in_fail(int32_t error)
{
    zepsfinstate* s = epsf_in_state_record;
    // The first error wins, so later failures that follow from it do not hide the code reported at
    // the close.
    if (s->error == EPSF_ERR_NONE)
        s->error = error;
}

void epsf_in_operand_add(const char* number, int n)
{
    zepsfinstate* s = epsf_in_state_record;
    // Counts the separating blank as well: "10 20" plus "30" needs 5 + 1 + 2 = 8. An operand that
    // does not fit whole is left out and not counted, so text and operand_count stay in step.
    const size_t need = s->operands.size() + (s->operands.empty() ? 0 : 1) + static_cast<size_t>(n);
    if (need > static_cast<size_t>(EPSF_IN_TEXT_MAX))
        return;
    if (!s->operands.empty())
        s->operands.push_back(' ');
    s->operands.append(number, static_cast<size_t>(n));
    ++s->operand_count;
}

void epsf_in_operands_clear()
{
    epsf_in_state_record->operands.clear();
    epsf_in_state_record->operand_count = 0;
}

int epsf_in_operands(double* values, int n)
{
    const zepsfinstate* s = epsf_in_state_record;
    const char* p = s->operands.c_str();
    for (int k = 0; k < n; ++k) {
        while (is_blank(*p))
            ++p;
        const char* start = p;
        while (*p != '\0' && !is_blank(*p))
            ++p;
        values[k] = number_value(start, static_cast<size_t>(p - start));
    }
    // Gives the count of all operands present, not n, so a caller can detect too few or too many.
    // With "3 4" and n = 3 the values are 3, 4, 0 and the result is 2.
    return s->operand_count;
}

namespace {

// "A", "D", "O" and "R": one operand, 0 or 1.
void flag_operator()
{
    double v = 0;
    // The count is tested before the value, so a missing operand, which reads as 0, is not taken
    // for a valid flag.
    if (epsf_in_operands(&v, 1) != 1)
        epsf_in_fail(EPSF_ERR_COUNT);
    else if (v != 0.0 && v != 1.0)
        epsf_in_fail(EPSF_ERR_VALUE);
}

void single_operator(char op)
{
    zepsfinstate* s = epsf_in_state_record;
    switch (op) {
    case 'm': case 'l': case 'L': case 'c': case 'C': case 'v': case 'V': case 'y': case 'Y':
    case 'h': case 'H': case 'S': case 's': case 'F': case 'f': case 'B': case 'b':
    case 'N': case 'n': case '*': case 'w': case 'J': case 'j':
    case 'g': case 'G': case 'k': case 'K': case 'x': case 'X':
        epsf_in_paint_op(op);
        break;
    case 'u': case 'U': case 'q': case 'Q': case 'W': {
        // The structure handler takes a string because it also serves two-character words such as
        // "*u".
        const char word[2] = {op, '\0'};
        epsf_in_structure_op(word);
        break;
    }
    case 'A': case 'D': case 'O': case 'R':
        flag_operator();
        break;
    case 'P': case 'p':
        epsf_in_flush();
        s->text_a.clear();
        s->text_b.clear();
        epsf_in_operands_clear();
        break;
    case '`':
        // Text gathered so far is dropped as skip goes up; "~" lowers skip again.
        s->text_a.clear();
        s->text_b.clear();
        s->skip = true;
        break;
    case '~':
        s->skip = false;
        break;
    case '!': case '#': case '$': case '^':
        epsf_in_fail(EPSF_ERR_NOT_AI);
        break;
    default:
        break;
    }
}

// True when the word is an operator that takes numbers from its operands
// (points, widths, styles, colours, flags, text settings, images).
bool reads_operands(const char* word)
{
    // The test for an empty word matters: strchr finds the terminator when asked for a zero
    // character and would report a match.
    if (word[0] != '\0' && word[1] == '\0')
        return std::strchr("mlLcCvVyYwJjgGkKxXADOR", word[0]) != nullptr;
    return word[0] == 'T' || std::strcmp(word, "XI") == 0;
}

// True when every operand is a number within the reader's range.
bool operands_in_range()
{
    const zepsfinstate* s = epsf_in_state_record;
    const char* p = s->operands.c_str();
    while (*p != '\0') {
        while (is_blank(*p))
            ++p;
        const char* start = p;
        while (*p != '\0' && !is_blank(*p))
            ++p;
        // Trailing blanks leave an empty slice, which is passed over. Text that is no number reads
        // as 0 and so is judged as 0 here; empty operand text passes.
        if (p > start && !real_in_file_range(number_value(start, static_cast<size_t>(p - start))))
            return false;
    }
    return true;
}

} // namespace

void epsf_in_execute(const char* word)
{
    zepsfinstate* s = epsf_in_state_record;
    // An operand too large for a drawing fails its operator, which then changes nothing.
    if (reads_operands(word) && !operands_in_range()) {
        epsf_in_fail(EPSF_ERR_VALUE);
        return;
    }
    if (word[0] != '\0' && word[1] == '\0') {
        const char op = word[0];
        // The text letters of version 2 have no case in single_operator, so the call after this
        // one does nothing more with them.
        if (s->version == 2 && (op == 'I' || op == 'a' || op == 'e' || op == 'o' || op == 'T' || op == 't' ||
                                op == 'z'))
            epsf_in_text_op(word);
        single_operator(op);
        return;
    }
    // Words of two or more characters that begin with "T" are text operators in version 3 only.
    // Words matched neither here nor below are ignored without an error.
    if (word[0] == 'T' && s->version == 3) {
        epsf_in_text_op(word);
        return;
    }
    if (std::strcmp(word, "*w") == 0 || std::strcmp(word, "*W") == 0 || std::strcmp(word, "*u") == 0 ||
        std::strcmp(word, "*U") == 0)
        epsf_in_structure_op(word);
    else if (std::strcmp(word, "XI") == 0)
        epsf_in_image();
}

zitem* epsf_in_next()
{
    zepsfinstate* s = epsf_in_state();
    // Once an end flag is up, further calls no longer parse and just take the next item from the
    // main list.
    if (!s->end_of_input && !s->page_trailer && !s->trailer) {
        if (s->error != EPSF_ERR_NONE)
            return nullptr;
        epsf_in_body();
    }
    if (s->end_of_input || s->page_trailer || s->trailer) {
        if (s->error == EPSF_ERR_NONE) {
            epsf_in_flush();
            // Checked after the flush and before any item is given out: a group, text or compound
            // path still open at the end fails the file, even when items are waiting.
            if (s->group_depth != 0 || s->text_depth != 0 || s->compound_level != 0)
                epsf_in_fail(EPSF_ERR_GROUP);
        }
    }
    if (s->error != EPSF_ERR_NONE)
        return nullptr;
    zitem* item = s->main.head;
    if (item == nullptr)
        return nullptr;
    // The item is cut loose before it is handed over, and the tail is cleared with the last one so
    // that it does not point at an item the caller now owns. After an error, waiting items stay in
    // the list until a reset frees them.
    s->main.head = item->link;
    if (s->main.head == nullptr)
        s->main.tail = nullptr;
    item->link = nullptr;
    return item;
}

void epsf_in_close(zitem** fonts, zepsfcolour** colours, char* code6)
{
    zepsfinstate* s = epsf_in_state();
    *fonts = s->fonts.head;
    // The state lets go of both tables before the reset below, which would otherwise free what the
    // caller has just received. From here the caller owns them.
    s->fonts = zepsflist();
    *colours = s->colours;
    s->colours = nullptr;
    s->colours_tail = nullptr;
    if (s->channel != nullptr) {
        char status[7] = "      ";
        closeio(s->channel, status);
        deliostat(&s->channel);
    }
    // Must come before the reset, which clears the error. Six characters are written without a
    // terminator.
    const char* code = epsf_in_error_code(s->error);
    if (code != nullptr)
        std::memcpy(code6, code, 6);
    epsf_in_reset(false);
}
