// DDES die files: opening a pass, logical line input and the directory scan.

#include "kernel/readers/ddes_scan.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/readers/record_lines.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"
#include "kernel/readers/cff2_scan.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Status of ioreadln when the line is longer than the piece it returned and the rest is still to
// be read.
constexpr int LINE_GOES_ON = 3;
constexpr float INCH = 25.4f;

// One physical line with its continuation pieces, cut to limit - 1; false at
// the end of the input.
bool read_joined(iostat* channel, char* buffer, int limit)
{
    // The buffer is a valid empty string even when the function returns false.
    buffer[0] = '\0';
    if (channel == nullptr || ioeof(channel))
        return false;
    int n = 0;
    char piece[io_line_max];
    for (;;) {
        int16_t len = 0;
        ioreadln(channel, piece, &len, io_line_max);
        int status = iostatus_(channel);
        int take = len < 0 ? 0 : len;
        // Text past the limit is dropped, but its pieces are still read, so the next call starts
        // on a new line. With limit 10 and 7 characters held, a piece of 5 gives only 2.
        if (take > limit - 1 - n)
            take = limit - 1 - n;
        std::memcpy(buffer + n, piece, static_cast<size_t>(take));
        n += take;
        // The end of input also stops the loop, in case the last piece still claims that more
        // follows.
        if (status != LINE_GOES_ON || ioeof(channel))
            break;
    }
    buffer[n] = '\0';
    return true;
}

bool member(const zvarname* rec, const char* part, zvarname* out)
{
    // Builds the name of a part within a record. A name that cannot be built gives "UIVLNG",
    // unless an earlier code is already set; the first error is the one kept.
    if (varname_with_part(rec, part, out))
        return true;
    if (msgcode_ok())
        msgcode_set("UIVLNG");
    return false;
}

void set_real(zdoc_tag* doc, const zvarname* rec, const char* part, float value)
{
    zvarname m{};
    // On a failed name nothing is stored, and callers learn of it through the message code.
    if (member(rec, part, &m))
        var_set_real_packed(doc, &m, true, value);
}

void set_text(zdoc_tag* doc, const zvarname* rec, const char* part, const char* text, int len)
{
    zvarname m{};
    // The length is passed separately because the text may go on past it, as the name line does in
    // design_vars.
    if (member(rec, part, &m))
        var_set_string_packed(doc, &m, true, text, len);
}

// The design's record "F<i>." with its name and comment lines.
void design_vars(zdoc_tag* doc, const zvarname* var, int32_t i, const char* name_line,
                 const std::vector<std::string>& comments, int held)
{
    char part[16];
    std::snprintf(part, sizeof part, "F%d.", i);
    zvarname rec{};
    if (!member(var, part, &rec))
        return;
    // The record itself has to be defined before its members are set below.
    var_define_packed(doc, &rec);
    if (!msgcode_ok())
        return;
    const char* word = name_line;
    while (*word == ' ' || *word == '\t')
        ++word;
    // Only the first word becomes the name: "  AB second" is stored as "AB".
    set_text(doc, &rec, "NAM$", word, static_cast<int>(std::strcspn(word, " \t")));
    for (int k = 0; k < held && msgcode_ok(); ++k) {
        std::snprintf(part, sizeof part, "C%d$", k + 1);
        set_text(doc, &rec, part, comments[static_cast<size_t>(k)].c_str(),
                 static_cast<int>(comments[static_cast<size_t>(k)].size()));
    }
    // NC tells how many of the C1$, C2$ and following members are set.
    if (msgcode_ok())
        set_real(doc, &rec, "NC", static_cast<float>(held));
}

void design_entry(zoneuplist* list, int32_t i, const char* name_line,
                  const std::vector<std::string>& comments, int held)
{
    oneuplist_append(list, name_line, i);
    // The entry just appended is taken to be the last one, so the walk costs more with each design
    // in the list.
    zoneupentry* e = list->first;
    while (e->next != nullptr)
        e = e->next;
    // Keeping the address of the last link preserves the file order of the comments and needs no
    // special case for the first.
    zoneupstep** tail = &e->steps;
    for (int k = 0; k < held; ++k) {
        auto* s = new zoneupstep{};
        std::snprintf(s->text, sizeof s->text, "%s", comments[static_cast<size_t>(k)].c_str());
        *tail = s;
        tail = &s->next;
    }
}

}  // namespace

void ddes_open(const char* name, const iofnptrs* fns, zddesreader* reader)
{
    *reader = zddesreader{};
    if (!reader_channel_open(name, fns, &reader->channel))
        return;
    std::vector<char> line(DDES_LINE_MAX);
    // The first line bypasses ddes_read_line, as it is never encoded and decides whether the
    // others are. Counting it as 1 gives the units line number 2, which decoding relies on.
    reader->line_count = 1;
    read_joined(reader->channel, line.data(), DDES_LINE_MAX);
    reader->toskel = std::strncmp(line.data(), "TOSKEL", 6) == 0 ? 1 : 0;
    bool units = ddes_read_line(reader, line.data(), DDES_LINE_MAX);
    // The factor brings coordinates to millimetres: 1 for M, 25.4 for N, so 2 units in an N file
    // are 50.8.
    if (units && line[0] == 'M') {
        reader->unit_factor = 1.0f;
    } else if (units && line[0] == 'N') {
        reader->unit_factor = INCH;
    } else {
        // The channel is closed here on refusal, so a caller that finds an error code after the
        // open can return without closing.
        ddes_close(reader);
        msgcode_set("DDNOUN");
    }
}

bool ddes_read_line(zddesreader* reader, char* buffer, int limit)
{
    // The raw line is held at full length whatever the caller's limit, so an encoded line is
    // decoded whole and only then cut.
    std::vector<char> raw(static_cast<size_t>(DDES_LINE_MAX));
    for (;;) {
        if (!read_joined(reader->channel, raw.data(), DDES_LINE_MAX))
            return false;
        // Empty lines are skipped but still counted, because the decoder is given the physical
        // line number.
        ++reader->line_count;
        raw[std::strcspn(raw.data(), "\r\n")] = '\0';
        if (raw[0] == '\0')
            continue;
        if (reader->toskel) {
            // A group of five characters decodes to at most eight.
            std::vector<char> plain(static_cast<size_t>(DDES_LINE_MAX) * 8 / 5 + 8);
            record_line_decode(plain.data(), static_cast<int>(plain.size()), raw.data(),
                               reader->line_count);
            std::snprintf(buffer, static_cast<size_t>(limit), "%s", plain.data());
        } else {
            std::snprintf(buffer, static_cast<size_t>(limit), "%s", raw.data());
        }
        return true;
    }
}

void ddes_close(zddesreader* reader)
{
    // A reader whose channel was never opened may be closed too.
    if (reader->channel == nullptr)
        return;
    char status[7] = "      ";
    closeio(reader->channel, status);
    deliostat(&reader->channel);
    // A failed close is reported only when no earlier error is set, so the original cause is not
    // hidden.
    if (msgcode_ok() && status[0] != ' ')
        msgcode_set(status);
}

void ddes_scan_read(zdoc_tag* doc, const char* file, const iofnptrs* fns, const zvarname* var,
                    zoneuplist* list)
{
    // Deleting the variable first keeps designs of an earlier, longer scan from staying behind the
    // new ones.
    if (var != nullptr) {
        var_delete_packed(doc, var);
        if (!msgcode_ok())
            return;
        var_define_packed(doc, var);
        if (!msgcode_ok())
            return;
    }
    // The list is emptied before the open, so a file that cannot be opened leaves it empty rather
    // than stale.
    if (list != nullptr)
        oneuplist_clear(list);
    zddesreader reader{};
    ddes_open(file, fns, &reader);
    if (!msgcode_ok())
        return;
    std::vector<char> buffer(DDES_LINE_MAX);
    char* line = buffer.data();
    std::vector<std::string> comments(DDES_COMMENT_SLOTS);
    int held = 0;
    bool name_next = false;
    int32_t designs = 0;
    while (msgcode_ok() && ddes_read_line(&reader, line, DDES_LINE_MAX)) {
        // The line after a "*" is taken as the name whatever it begins with, so this test must
        // come before the others. A "*" at the very end of the file counts no design.
        if (name_next) {
            name_next = false;
            ++designs;
            if (var != nullptr)
                design_vars(doc, var, designs, line, comments, held);
            if (list != nullptr && msgcode_ok())
                design_entry(list, designs, line, comments, held);
            // Comments go to the design whose name comes next, and the count restarts so that none
            // is handed on twice.
            held = 0;
            continue;
        }
        if (line[0] == '*') {
            // Lines starting with "\DATA " are order data and not comments; the blank belongs to
            // the test, so "\DATAX" is still held as a comment.
            name_next = true;
        } else if (line[0] == '\\' && std::strncmp(line, "\\DATA ", 6) != 0) {
            // Past the hundredth line the last slot takes each new one, and the
            // number handed on swings between 99 and 100.
            if (held < DDES_COMMENT_SLOTS) {
                comments[static_cast<size_t>(held++)] = line;
            } else {
                comments[DDES_COMMENT_SLOTS - 1] = line;
                held = DDES_COMMENT_SLOTS - 1;
            }
        }
    }
    // The result is noted before the close, which can set a code of its own; the channel is closed
    // in both cases.
    bool ok = msgcode_ok();
    ddes_close(&reader);
    if (!ok || !msgcode_ok())
        return;
    if (var != nullptr) {
        // The total is known only after the whole file is read. "%" blocks are not counted in it.
        set_real(doc, var, "N1UPS", static_cast<float>(designs));
        if (msgcode_ok())
            set_real(doc, var, "TOSKEL", reader.toskel ? 1.0f : 0.0f);
    }
    if (list != nullptr)
        list->flag = reader.toskel;
}

void ddes_scan(zdoc_tag* doc, const char* file, const zvarname* var)
{
    // Without a list, the results go into the variable only.
    ddes_scan_read(doc, file, nullptr, var, nullptr);
}
