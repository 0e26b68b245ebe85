// Console output and trace. Bytes are appended to the console line of
// `zstate` under the marker rules (bell, cursor sequence, text-screen markers)
// and the line is written out when ended or longer than 80 bytes; where it goes
// depends on the device kind of the current stream of the I/O library.

#include "kernel/runtime/console.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "kernel/lang/cmd_echo.h"
#include "kernel/lang/command_tables.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/core/numfmt.h"
#include "kernel/core/text_routines.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/level.h"
#include "kernel/core/varname.h"
#include "platform/tessoranio/tessoranio.h"
#include "platform/win/codepage.h"

zconsole_screen_hooks console_screen_hooks{};

namespace {

// The stream of the console device that the host asked for; null while it
// has not (process-wide, as the console of the process is one).
iostat* console_device = nullptr;

void screen_row_set(int row)
{
    if (console_screen_hooks.row_set != nullptr)
        console_screen_hooks.row_set(row);
}

int screen_row_get()
{
    return console_screen_hooks.row_get != nullptr ? console_screen_hooks.row_get() : 0;
}

void screen_windows_clear()
{
    if (console_screen_hooks.windows_clear != nullptr)
        console_screen_hooks.windows_clear();
}

// Type-ahead buffer of console input: characters numbered from 1.
struct typeahead_buf {
    int16_t index;
    int16_t count;
    char chars[258];
};
typeahead_buf typeahead{};

// For each byte of the console line, whether it is a character of a design's
// text rather than a byte that may be a marker. Set as each byte is stored,
// so a line stored again (the copy to the log) keeps its marks.
std::array<bool, CONSOLE_LINE_LEN> design_char{};

void console_store(uint8_t byte)
{
    zconsole_line& c = zstate->console;
    if (byte == CONSOLE_BELL && !c.bell)
        return;
    if (byte == CONSOLE_CURSOR && c.len > 77)
        console_flush_line();
    c.line[c.len] = byte;
    design_char[static_cast<size_t>(c.len)] = false;
    c.len += 1;
    if (byte == CONSOLE_CURSOR)
        screen_row_set(0);
    else if (byte == CONSOLE_SCREEN_ROW1)
        screen_row_set(1);
    else if (byte == CONSOLE_FLUSH_NOW)
        console_flush_line();
    if (c.len > 80)
        console_flush_line();
}

// Stores a character of a design's text: no marker rule applies to it.
void console_store_char(uint8_t byte)
{
    zconsole_line& c = zstate->console;
    c.line[static_cast<size_t>(c.len)] = byte;
    design_char[static_cast<size_t>(c.len)] = true;
    c.len += 1;
    if (c.len > 80)
        console_flush_line();
}

// Writes the line to standard output: the cursor sequence at its start and
// every control or marker byte are dropped; an end-of-line byte ends it. A
// character of a design's text is dropped only when it is a control
// character (below 32, or 127): the bytes 0x80 to 0x9F that could be markers
// are characters of the code page there.
void console_flush_stdout(const zconsole_line& c)
{
    char out[CONSOLE_LINE_LEN];
    int n = 0;
    bool eol = false;
    int i = 0;
    if (c.len >= 1 && c.line[0] == CONSOLE_CURSOR && !design_char[0])
        i = 3;
    for (; i < c.len; ++i) {
        uint8_t b = c.line[i];
        uint8_t low = design_char[static_cast<size_t>(i)] ? b : b & 0x7f;
        if (low < 32 || low == 127) {
            if (b == CONSOLE_EOL)
                eol = true;
            continue;
        }
        out[n++] = static_cast<char>(b);
    }
    if (eol)
        std::printf("%.*s\n", n, out);
    else
        std::printf("%.*s", n, out);
}

} // namespace

void console_flush_line()
{
    zconsole_line& c = zstate->console;
    iostat* stream = c.active && c.channel != nullptr ? c.channel : console_device;
    int kind = stream != nullptr ? iodevicekind(stream) : 0;
    if (kind > 2) {
        for (int i = 0; i < c.len; ++i) {
            if (c.line[i] == CONSOLE_EOL)
                iowriteeol(stream);
            else
                iowritech(stream, c.line[i]);
        }
    } else if (kind == 2) {
        console_flush_stdout(c);
    }
    // The user-interface hook does nothing in the library.
    c.len = 0;
}

void console_flush()
{
    console_flush_line();
}

void console_device_set(bool on)
{
    if (on == (console_device != nullptr))
        return;
    if (on) {
        char status[MSGCODE_LEN];
        std::memset(status, ' ', sizeof status);
        newiostat(&console_device);
        setiodevice("CON", 1, console_device, status);
        if (status[0] == ' ')
            openio(0, 1, 0, 0, console_device, status);
        if (status[0] != ' ')
            deliostat(&console_device);
        return;
    }
    if (zstate != nullptr)
        console_flush_line();
    // Closing the device flushes standard output, so nothing written is held back.
    deliostat(&console_device);
}

void console_write_char(uint8_t byte)
{
    console_store(byte);
}

void console_write_text(const char* text)
{
    for (const char* p = text; *p; ++p)
        console_store(static_cast<uint8_t>(*p));
}

void console_write_bytes(const char* bytes, int len)
{
    for (int i = 0; i < len; ++i)
        console_store(static_cast<uint8_t>(bytes[i]));
}

void console_write_design_text(const char* bytes, int len)
{
    for (int i = 0; i < len; ++i)
        console_store_char(static_cast<uint8_t>(bytes[i]));
}

void console_write_text260(const char* field)
{
    int i = 0;
    while (i < FILE_NAME_LEN && field[i] != '\0') {
        int step = IsDBCSLeadByte(static_cast<unsigned char>(field[i])) && i + 1 < FILE_NAME_LEN &&
                           field[i + 1] != '\0'
                       ? 2
                       : 1;
        for (int k = 0; k < step; ++k)
            console_store(static_cast<uint8_t>(field[i + k]));
        i += step;
    }
}

void console_write_line(const char* text)
{
    console_write_text(text);
    console_store(CONSOLE_EOL);
    console_flush_line();
    if (!zstate->console.active)
        screen_row_set(screen_row_get() + 1);
}

void console_end_line()
{
    console_write_line("");
}

void console_write_number(float value, int width, int decimals)
{
    char buffer[NUMFMT_BUFFER_MAX];
    int16_t end = 0;
    real_format(value, 'D', width, decimals, buffer, 0, &end);
    console_write_bytes(buffer, end);
}

void console_write_real_fmt(float value, int width, float unit_factor)
{
    char letter = zdispfmt->metric_format;
    int decimals = zdispfmt->metric_decimals;
    if (unit_factor > 10.0f) {
        letter = zdispfmt->inch_format;
        decimals = zdispfmt->inch_decimals;
    }
    char buffer[NUMFMT_BUFFER_MAX];
    int16_t end = 0;
    real_format(value, letter, width, decimals, buffer, 0, &end);
    console_write_bytes(buffer, end);
}

void console_write_real(float value, float unit_factor)
{
    if (value >= 1e10f)
        console_write_text(" BIG");
    else
        console_write_real_fmt(value, 1, unit_factor);
}

void console_write_text_value(const char* bytes, int len)
{
    // The typed form never takes more than the 4,096 characters of an echo.
    static char out[4097];
    int16_t outlen = 0;
    zmsgcode saved = zstate->msgcode;
    text_quote_echo(bytes, len, out, &outlen);
    zstate->msgcode = saved;   // console output sets no code
    console_write_bytes(out, outlen);
}

void console_write_varname(const zvarname* name)
{
    char buffer[128];
    int end = 0;
    varname_format(name, 1, &end, buffer);
    console_write_bytes(buffer, end);
}

void console_write_varpart(int32_t key, bool pad)
{
    char buffer[64];
    int end = 0;
    varname_part_format(key, 1, &end, buffer);
    console_write_bytes(buffer, end);
    if (pad)
        for (int i = end; i < 8; ++i)
            console_store(' ');
}

void console_write_name(const char* name10)
{
    for (int i = 0; i < 10; ++i)
        if (name10[i] != ' ')
            console_store(static_cast<uint8_t>(name10[i]));
}

void console_write_name_root(const char* name10)
{
    if (name10[0] == ' ')
        console_store(':');
    else
        console_write_name(name10);
}

void console_write_cursor(int row, int column)
{
    console_store(CONSOLE_CURSOR);
    console_store(static_cast<uint8_t>(row + 8));
    console_store(static_cast<uint8_t>(column + 8));
}

void console_home()
{
    screen_row_set(0);
}

void console_screen_clear()
{
    screen_windows_clear();
}

// ---- Channel selection

void console_select_log()
{
    console_flush_line();
    zstate->saved_channel = zstate->console.channel;
    zstate->saved_active = zstate->console.active;
    zstate->console.channel = zstate->log_channel;
    zstate->console.active = zstate->log_channel != nullptr;
    if (zstate->log_channel == nullptr) {
        screen_windows_clear();
        console_store(CONSOLE_LOG_START);
    }
}

void console_select_saved()
{
    console_flush_line();
    zstate->console.channel = zstate->saved_channel;
    zstate->console.active = zstate->saved_active;
}

void console_copy_to_log()
{
    if (!zstate->trace.log_copy || zstate->log_channel == nullptr) {
        console_end_line();
        return;
    }
    int16_t len = zstate->console.len;
    console_end_line();
    console_select_log();
    zstate->console.len = len;
    console_end_line();
    console_select_saved();
}

void trace_close()
{
    zstate->trace = ztraceflags{};
    if (zstate->log_channel != nullptr) {
        char status[MSGCODE_LEN];
        closeio(zstate->log_channel, status);
        deliostat(&zstate->log_channel);
    }
}

// ---- Input

void console_type_ahead(const char* keys, int len)
{
    int n = len < 256 ? len : 256;
    std::memcpy(typeahead.chars + 1, keys, static_cast<size_t>(n));
    typeahead.count = static_cast<int16_t>(n);
    typeahead.index = 0;
}

void console_read_char(uint8_t* key)
{
    screen_row_set(0);
    console_flush_line();
    if (typeahead.index < typeahead.count) {
        typeahead.index += 1;
        *key = static_cast<uint8_t>(typeahead.chars[typeahead.index]);
        return;
    }
    // The key-input hook gives no key in the library: the key keeps its value.
    // The buffer then holds that one key, already read.
    typeahead.chars[1] = static_cast<char>(*key);
    typeahead.index = 1;
    typeahead.count = 1;
}

void console_read_line(int maximum, char* buffer, int* length)
{
    *length = 0;
    for (;;) {
        uint8_t key = CONSOLE_EOL;
        console_read_char(&key);
        if (key == CONSOLE_EOL)
            break;
        uint8_t low = key & 0x7f;
        if (key == 127) {
            if (*length > 0) {
                *length -= 1;
                console_write_text("\b \b");
            } else {
                console_store(CONSOLE_BELL);
            }
        } else if (low >= 32 && low <= 126) {
            if (*length < maximum) {
                buffer[*length] = static_cast<char>(key);
                *length += 1;
                console_store(key);
            } else {
                console_store(CONSOLE_BELL);
            }
        } else {
            console_store(CONSOLE_BELL);
        }
    }
    console_end_line();
}

void console_read_reply(int maximum, char* buffer, int* length)
{
    console_read_line(maximum, buffer, length);
}

bool console_ask_yes_no()
{
    char reply[81] = {0};
    int length = 0;
    console_read_reply(80, reply, &length);
    for (int i = 0; i < length && i < 80; i++) {
        if (reply[i] == ' ')
            continue;
        return reply[i] == 'Y' || reply[i] == 'y';
    }
    return false;
}

// ---- Trace

void trace_line_prefix()
{
    const zlevel& lv = zstate->levels[zstate->depth];
    int32_t line = 0;
    if (lv.file_code != 0)
        icode_line_of_position(lv.file_code, lv.routine, lv.position, &line);
    console_write_number(static_cast<float>(line), 4, 0);
    console_write_text(": ");
}

void trace_prompt()
{
    if (zstate->depth < 1)
        return;
    screen_row_set(0);
    console_write_text260(zstate->levels[zstate->depth].source_name);
    console_write_text(" TRACE> ");
    char reply[2];
    int length = 0;
    console_read_reply(2, reply, &length);
}

void trace_command_line()
{
    console_select_log();
    if (zstate->depth > 0) {
        console_write_number(static_cast<float>(zstate->line_number), 4, 0);
        console_write_text(": ");
    }
    int len = zstate->cmdlen > CMDTEXT_LEN ? CMDTEXT_LEN : zstate->cmdlen;
    console_write_bytes(zstate->cmdtext.data() + 1, len);
    console_end_line();
    console_select_saved();
    if (zstate->trace.step && zstate->depth > 0)
        trace_prompt();
}

bool trace_var_selected(const zvarname* name)
{
    static const int set_command = command_find("SET       ");
    if (zstate->trace.command_trace && set_command >= 0 && set_command < COMMAND_SET_BITS &&
        zstate->trace_set.test(static_cast<size_t>(set_command)))
        return true;
    if (!zstate->trace.var_trace)
        return false;
    int plen = zstate->trace_patterns_len;
    if (plen <= 0)
        return true;
    if (plen > static_cast<int>(zstate->trace_patterns.size()))
        plen = static_cast<int>(zstate->trace_patterns.size());
    char text[128];
    int end = 0;
    varname_format(name, 1, &end, text);
    // The patterns are upper-cased in place by the match: work on a copy.
    char patterns[256];
    std::memcpy(patterns, zstate->trace_patterns.data(), static_cast<size_t>(plen));
    return text_match_patterns('=', patterns, plen, text, end);
}

bool trace_sets_on()
{
    return zstate != nullptr && (zstate->trace.var_trace || zstate->trace.command_trace);
}

void trace_assignment(const zvarname* name, int kind)
{
    if (!msgcode_ok() || !trace_var_selected(name))
        return;
    zdoc_tag* doc = current_doc_get();
    console_select_log();
    const zlevel& lv = zstate->levels[zstate->depth];
    int unit = lv.file_code;
    int state = unit > 0 && unit <= FILECODE_COUNT ? zstate->blockfiles.files[unit].open_state : 0;
    if (zstate->depth > 0 && (unit == 0 || state == FOPEN_BLOCK || state == FOPEN_BLOCK_WS)) {
        trace_line_prefix();
        if (kind == 0) {
            console_write_text("SET ");
        } else if (kind == 1) {
            console_write_text("DSET ");
        } else if (kind == 2) {
            console_write_text("ISET ");
        } else {
            console_write_text("ISET(");
            if (kind >= 1 && kind <= lv.record_count && kind <= LEVEL_RECORDS_MAX)
                console_write_varname(&lv.record_names[static_cast<size_t>(kind - 1)]);
            console_write_text(") ");
        }
    }
    console_write_varname(name);
    console_write_char('=');
    static const int file_keyword = keyword_find_cstr("FILe");
    if (file_keyword >= 0 && file_keyword < KEYWORD_SET_BITS &&
        zstate->zoptset.test(static_cast<size_t>(file_keyword))) {
        int n = zstate->zoptarg[static_cast<size_t>(file_keyword)].first_text;
        int len = 0;
        const char* file = textstack_get(n, &len);
        if (len > 0) {
            console_write_text("FILE ");
            console_write_bytes(file, len);
            console_write_char(' ');
        }
    }
    if (name->kind == 1) {
        static char text[4097];
        int len = 0;
        var_get_string_packed(doc, name, text, &len);
        console_write_text_value(text, len);
    } else {
        float value = 0.0f;
        var_get_real_packed(doc, name, &value);
        console_write_real_fmt(value, 0, doc_unit_factor());
    }
    msgcode_clear();   // the echo never fails the assignment it shows
    console_end_line();
    console_select_saved();
    if (zstate->trace.step)
        trace_prompt();
}
