// DXF line input on a text channel of the I/O library: long lines are
// joined from their continuation pieces and cut to the line buffer.

#include "kernel/readers/dxf_lines.h"

#include <cstring>

#include "platform/tessoranio/tessoranio.h"

namespace {

constexpr int LINE_STATUS_GOES_ON = 3;

bool all_blank(const char* text)
{
    for (; *text != '\0'; ++text)
        if (*text != ' ' && *text != '\t')
            return false;
    return true;
}

} // namespace

int dxf_file_line_read_raw(iostat* channel, char* text)
{
    text[0] = '\0';
    if (channel == nullptr || ioeof(channel))
        return -1;
    char piece[io_line_max];
    int n = 0;
    do {
        int16_t len = 0;
        ioreadln(channel, piece, &len, io_line_max);
        int status = iostatus_(channel);
        if (status != 0 && status != LINE_STATUS_GOES_ON)
            break;
        int take = len < 0 ? 0 : len;
        if (take > DXF_LINE_BUF - 1 - n)
            take = DXF_LINE_BUF - 1 - n;
        std::memcpy(text + n, piece, static_cast<size_t>(take));
        n += take;
        if (status != LINE_STATUS_GOES_ON)
            break;
    } while (!ioeof(channel));
    text[n] = '\0';
    return n;
}

int dxf_file_line_read(iostat* channel, char* text)
{
    for (;;) {
        int n = dxf_file_line_read_raw(channel, text);
        if (n < 0 || !all_blank(text))
            return n;
    }
}

char* dxf_trim_blanks(char* text)
{
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        --n;
    text[n] = '\0';
    return text;
}
