// Output channels and prompts. A channel is a stream record of the I/O
// library bound to a file and opened for reading or writing; its number and
// state live in zstate. The console redirection of the listing commands uses
// the same opening code on the console's own stream. Failures of the I/O
// library come back as its six-character status in the message code.

#include "kernel/runtime/channels.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "kernel/lang/cmd_echo.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Command and keyword numbers of the channel commands.
constexpr int CMD_CLOSE = 43;
constexpr int CMD_OPEN = 242;
constexpr int KW_APPEND = 3;
constexpr int KW_FILE = 107;
constexpr int KW_GET = 124;
constexpr int KW_OUTPUT = 189;

constexpr int FIRST_AUTO_CHANNEL = 3;
constexpr int TEXT_LIMIT = 4096;

// The stream that the console redirection made; null while none is active.
// Kept so that a second redirection without a close does not lose it.
iostat* redirect_stream = nullptr;

zchannel& channel_at(int n)
{
    return zstate->channels[static_cast<size_t>(n)];
}

bool open_command()
{
    return zstate->command == CMD_OPEN;
}

bool traced(int command)
{
    return zstate->trace.command_trace && command >= 0 && command < COMMAND_SET_BITS &&
           zstate->trace_set.test(static_cast<size_t>(command));
}

// Writes the trace line of an OPEn: the kind, the name and the channel (or
// " error" when a code is set).
void open_trace(const char* what, const char* name, int16_t channel)
{
    if (!traced(CMD_OPEN))
        return;
    console_select_log();
    console_write_text(what);
    console_write_text(name);
    console_write_text(" channel");
    if (msgcode_ok())
        console_write_real(static_cast<float>(channel), 1.0f);
    else
        console_write_text(" error");
    console_end_line();
    console_select_saved();
}

// A new stream bound to the name and opened for reading or writing; null
// with the I/O library's code set when that fails.
iostat* stream_open(const char* name, bool reading, bool append)
{
    iostat* stream = nullptr;
    newiostat(&stream);
    setiodevice(name, 1, stream, zstate->msgcode.data());
    if (msgcode_ok()) {
        if (reading)
            openio(1, 0, 0, 0, stream, zstate->msgcode.data());
        else
            openio(0, 1, 0, append ? 1 : 0, stream, zstate->msgcode.data());
    }
    if (!msgcode_ok()) {
        deliostat(&stream);
        return nullptr;
    }
    return stream;
}

void stream_close(iostat** stream)
{
    std::array<char, MSGCODE_LEN> status;
    status.fill(' ');
    closeio(*stream, status.data());
    deliostat(stream);
}

// Opens a numbered channel (the OPEn forms of output_open and input_open).
void channel_open(int16_t default_channel, int name_keyword, bool reading, bool append,
                  const char* trace_text)
{
    char name[OPT_PATH_LEN];
    name[0] = '\0';
    opt_get_name(name_keyword, name);
    if (!msgcode_ok())
        return;
    int16_t ch = 0;
    output_channel_pick(default_channel, &ch);
    open_trace(trace_text, name, ch);
    if (!msgcode_ok())
        return;
    iostat* stream = stream_open(name, reading, append);
    if (stream == nullptr)
        return;
    zchannel& c = channel_at(ch);
    c.handle = stream;
    if (ch >= FIRST_AUTO_CHANNEL) {
        // The number goes into the variable given with the command.
        if (zstate->stmt_name_count < 1)
            msgcode_set("UIDMIS");
        else
            var_set_real_packed(current_doc_get(), &zstate->stmt_names[1], true,
                                static_cast<float>(ch));
        if (!msgcode_ok()) {
            stream_close(&c.handle);
            c.state = CHANNEL_CLOSED;
            return;
        }
    }
    c.state = reading ? CHANNEL_READING : CHANNEL_WRITING;
}

} // namespace

void output_open()
{
    bool append = opt_given(KW_APPEND);
    int name_keyword = append ? KW_APPEND : KW_OUTPUT;
    console_flush_line();
    if (open_command()) {
        channel_open(CHANNEL_WRITING, name_keyword, false, append, "Open out ");
        return;
    }
    char name[OPT_PATH_LEN];
    name[0] = '\0';
    opt_get_name(name_keyword, name);
    if (!msgcode_ok())
        return;
    zconsole_line& console = zstate->console;
    if (redirect_stream != nullptr && console.channel == redirect_stream) {
        // A redirection that was never ended: its file is closed first.
        stream_close(&redirect_stream);
        console.channel = nullptr;
        console.active = 0;
    }
    iostat* stream = stream_open(name, false, append);
    console.channel = stream;
    console.active = stream != nullptr ? 1 : 0;
    redirect_stream = stream;
}

void input_open()
{
    channel_open(CHANNEL_READING, KW_GET, true, false, "Open input ");
}

void output_close()
{
    if (zstate->command == CMD_CLOSE) {
        int16_t ch = 0;
        output_channel_get(CHANNEL_WRITING, &ch);
        if (msgcode_ok())
            output_channel_close(ch);
        return;
    }
    zconsole_line& console = zstate->console;
    if (!console.active)
        return;
    console_flush_line();
    if (console.channel == redirect_stream)
        redirect_stream = nullptr;
    if (console.channel != nullptr) {
        // A close that cannot write the rest out reports it: the output
        // would otherwise end short as if it had been written.
        std::array<char, MSGCODE_LEN> status;
        status.fill(' ');
        closeio(console.channel, status.data());
        deliostat(&console.channel);
        if (msgcode_ok() && status[0] != ' ' && status[0] != '\0')
            std::copy(status.begin(), status.end(), zstate->msgcode.begin());
    }
    console.active = 0;
}

void input_channel_close()
{
    int16_t ch = 0;
    output_channel_get(CHANNEL_READING, &ch);
    if (msgcode_ok())
        output_channel_close(ch);
}

void output_channel_pick(int n, int16_t* channel)
{
    if (opt_given(KW_FILE)) {
        for (int ch = FIRST_AUTO_CHANNEL; ch <= CHANNEL_COUNT; ++ch) {
            if (channel_at(ch).state == CHANNEL_CLOSED) {
                *channel = static_cast<int16_t>(ch);
                return;
            }
        }
        *channel = 0;
        msgcode_set("UFCFUL");
        return;
    }
    *channel = static_cast<int16_t>(n);
    if (channel_at(n).state != CHANNEL_CLOSED)
        msgcode_set("UIFOPN");
}

void output_channel_get(int16_t expected, int16_t* channel)
{
    if (opt_given(KW_FILE)) {
        int16_t ch = opt_get_int(KW_FILE);
        if (!msgcode_ok())
            return;
        *channel = ch;
        if (ch < 1 || ch > CHANNEL_COUNT) {
            cmdecho_append_keyword(KW_FILE, doc_unit_factor());
            msgcode_set("UIDVAL");
            return;
        }
    } else {
        *channel = expected;
    }
    if (channel_at(*channel).state != expected)
        msgcode_set(expected == CHANNEL_READING ? "UFROPN" : "UFWOPN");
}

void output_channel_close(int16_t n)
{
    if (n < 1 || n > CHANNEL_COUNT)
        return;
    zchannel& c = channel_at(n);
    if (c.handle != nullptr)
        stream_close(&c.handle);
    c.state = CHANNEL_CLOSED;
    zdoc_tag* doc = current_doc_get();
    if (doc != nullptr && doc->journal.channel == n)
        doc->journal.channel = 0;
}

void output_put(const char* text, int length)
{
    if (length >= TEXT_LIMIT) {
        msgcode_set("UITBUF");
        return;
    }
    int16_t ch = 0;
    output_channel_get(CHANNEL_WRITING, &ch);
    if (msgcode_ok()) {
        iowriteln(channel_at(ch).handle, text, length);
    } else if (msgcode_is("UIDVAL") && ch == 0) {
        // FILe=0 names no channel: nothing is written.
        msgcode_clear();
    }
}

void prompt_yes_no(bool default_answer, bool* answer)
{
    int rows = console_screen_hooks.height_get != nullptr ? console_screen_hooks.height_get() : 0;
    if (rows <= 1) {
        *answer = true;
        return;
    }
    for (;;) {
        if (console_screen_hooks.row_set != nullptr)
            console_screen_hooks.row_set(0);
        // Without a key source the key stays an end of line: the default.
        uint8_t key = CONSOLE_EOL;
        console_read_char(&key);
        if (key != CONSOLE_EOL)
            console_write_char(key);
        console_end_line();
        if (console_screen_hooks.row_set != nullptr)
            console_screen_hooks.row_set(0);
        if (key == 'Y' || key == 'y') {
            *answer = true;
            break;
        }
        if (key == 'N' || key == 'n') {
            *answer = false;
            break;
        }
        if (key == CONSOLE_EOL || key == ' ') {
            *answer = default_answer;
            break;
        }
        console_write_text("  Hit \"Y\" or \"N\". ");
    }
    console_end_line();
}
