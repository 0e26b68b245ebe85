// CFF2 die files: opening a pass with its header, line input, and the scan
// of block names into a record variable or a one-up list.

#include "kernel/readers/cff2_scan.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/geom/xform.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// The iostat status on which cff2_read_line goes on to fetch the next piece of the same line; on
// other values the line is complete.
constexpr int LINE_GOES_ON = 3;

zoneuplist global_oneups{};

bool begins(const char* line, const char* prefix)
{
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// Tests the first two characters only, so "V2" and "v1,A" both match. Reading line[1] is within
// bounds because line[0] has already proved not to be the terminator.
bool version_line(const char* line)
{
    return (line[0] == 'V' || line[0] == 'v') && (line[1] == '1' || line[1] == '2');
}

// A message that is already set is kept, so the first failure is the one reported.
void set_real_member(zdoc_tag* doc, const zvarname* rec, const char* part, float value)
{
    zvarname m{};
    if (varname_with_part(rec, part, &m))
        var_set_real_packed(doc, &m, true, value);
    else if (msgcode_ok())
        msgcode_set("UIVLNG");
}

}  // namespace

// On success the caller owns *channel and must close and delete it. On failure a message is set
// and the channel has already been released. A non-null fns takes precedence over name.
bool reader_channel_open(const char* name, const iofnptrs* fns, iostat** channel)
{
    newiostat(channel);
    if (*channel == nullptr) {
        msgcode_set("UILSPA");
        return false;
    }
    char status[7] = "      ";
    // A stream is read from its start, as a file is: a reader opens its
    // input once a pass and may make several passes.
    if (fns != nullptr && fns->seek != nullptr && fns->seek(fns->user, 0) != 0) {
        msgcode_set("UIFEOF");
        deliostat(channel);
        return false;
    }
    if (fns != nullptr)
        setiofnptrs(*channel, fns, 1, status);
    else
        setiodevice(name, 1, *channel, status);
    // A blank first character in status means success, so the open is tried only if attaching the
    // stream or device worked, and the test below catches a failure of either step.
    if (status[0] == ' ')
        openio(1, 0, 0, 0, *channel, status);
    if (status[0] != ' ') {
        msgcode_set(status);
        deliostat(channel);
        return false;
    }
    return true;
}

void cff2_open(const char* name, const iofnptrs* source, zcff2reader* reader)
{
    reader->channel = nullptr;
    reader->units = 1.0f;
    // The x range starts inverted, low above high, so it covers nothing until real values are put
    // in.
    reader->llx = 1e10f;
    reader->urx = -1e10f;
    reader->lly = 0.0f;
    reader->ury = 0.0f;
    reader->order = 0;
    reader->replay.clear();
    if (!reader_channel_open(name, source, &reader->channel))
        return;
    std::vector<char> line(CFF2_LINE_MAX);
    bool bof = false;
    while (cff2_read_line(reader, line.data()))
        if (begins(line.data(), "$BOF")) {
            bof = true;
            break;
        }
    if (!bof) {
        cff2_close(reader);
        msgcode_set("UIFEOF");
        return;
    }
    // Consumes the header through the version line, or through an END line if that comes first, so
    // the caller's next read returns the line after it. Running out of input here sets no message.
    while (cff2_read_line(reader, line.data()))
        if (version_line(line.data()) || begins(line.data(), "END"))
            break;
}

// The buffer at line must hold CFF2_LINE_MAX bytes. Lines queued in replay are handed out before
// the channel is read, and they are returned even when the channel is at its end.
bool cff2_read_line(zcff2reader* reader, char* line)
{
    line[0] = '\0';
    if (!reader->replay.empty()) {
        std::snprintf(line, CFF2_LINE_MAX, "%s", reader->replay.front().c_str());
        reader->replay.pop_front();
        return true;
    }
    if (reader->channel == nullptr || ioeof(reader->channel))
        return false;
    int n = 0;
    char piece[io_line_max];
    for (;;) {
        int16_t len = 0;
        ioreadln(reader->channel, piece, &len, io_line_max);
        int status = iostatus_(reader->channel);
        int take = len < 0 ? 0 : len;
        // Text beyond the buffer is dropped, but the loop keeps reading pieces until the line
        // ends, so the next call starts on a new line and not in the middle of this one.
        if (take > CFF2_LINE_MAX - 1 - n)
            take = CFF2_LINE_MAX - 1 - n;
        std::memcpy(line + n, piece, static_cast<size_t>(take));
        n += take;
        if (status != LINE_GOES_ON || ioeof(reader->channel))
            break;
    }
    line[n] = '\0';
    line[std::strcspn(line, "\r\n")] = '\0';
    return true;
}

void cff2_close(zcff2reader* reader)
{
    if (reader->channel == nullptr)
        return;
    char status[7] = "      ";
    closeio(reader->channel, status);
    deliostat(&reader->channel);
    // The close status is reported only when no earlier message is set, so a failed close can't
    // hide the error that led to it.
    if (msgcode_ok() && status[0] != ' ')
        msgcode_set(status);
}

void auxlist_free(zauxentry** list)
{
    while (*list != nullptr) {
        zauxentry* next = (*list)->next;
        delete *list;
        *list = next;
    }
}

// Adds at the tail to keep file order. The count is set to i, not incremented, so callers must
// pass the running number of the entry.
void oneuplist_append(zoneuplist* list, const char* name, int32_t i)
{
    auto* e = new zoneupentry{};
    std::snprintf(e->name, sizeof e->name, "%s", name);
    e->placement = xform_identity;
    zoneupentry** tail = &list->first;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = e;
    list->count = i;
}

// Frees the steps of each entry before the entry itself, and leaves an empty list that can be
// filled again.
void oneuplist_clear(zoneuplist* list)
{
    while (list->first != nullptr) {
        zoneupentry* e = list->first;
        list->first = e->next;
        while (e->steps != nullptr) {
            zoneupstep* s = e->steps;
            e->steps = s->next;
            delete s;
        }
        delete e;
    }
    list->count = 0;
    list->flag = 0;
}

zoneuplist* oneuplist_global()
{
    return &global_oneups;
}

// Stores one block as a numbered member of var: for i = 3 the part is "F3.", and NAM$ and NC are
// set beneath it. The record has to be defined before its members are written.
void cff2_scan_var_entry(zdoc_tag* doc, const zvarname* var, const char* name, int32_t i)
{
    char part[16];
    std::snprintf(part, sizeof part, "F%d.", i);
    zvarname rec{};
    if (!varname_with_part(var, part, &rec)) {
        if (msgcode_ok())
            msgcode_set("UIVLNG");
        return;
    }
    var_define_packed(doc, &rec);
    if (!msgcode_ok())
        return;
    zvarname m{};
    if (!varname_with_part(&rec, "NAM$", &m)) {
        if (msgcode_ok())
            msgcode_set("UIVLNG");
        return;
    }
    // The stored name ends at the first tab or line end, so "A\t5" is stored as "A" with length 1.
    int len = static_cast<int>(std::strcspn(name, "\t\r\n"));
    var_set_string_packed(doc, &m, true, name, len);
    if (msgcode_ok())
        set_real_member(doc, &rec, "NC", 0.0f);
}

void cff2_scan(zdoc_tag* doc, const char* file, const iofnptrs* source, const zvarname* var,
               zoneuplist* list, int mode)
{
    // The old variable is deleted before the file is opened, so a failed open leaves it defined
    // but without entries. The list below is likewise emptied first.
    if (var != nullptr) {
        var_delete_packed(doc, var);
        if (!msgcode_ok())
            return;
        var_define_packed(doc, var);
        if (!msgcode_ok())
            return;
    }
    if (list != nullptr)
        oneuplist_clear(list);
    zcff2reader reader{};
    cff2_open(file, source, &reader);
    if (!msgcode_ok())
        return;
    std::vector<char> buffer(CFF2_LINE_MAX);
    char* line = buffer.data();
    std::vector<std::string> taken;   // mode 1: the names listed so far
    bool in_main = false;
    int32_t count = 0;
    while (msgcode_ok() && cff2_read_line(&reader, line)) {
        const char* name = nullptr;
        // Declared outside the branches because name may point into it until the entry has been
        // stored at the end of this pass.
        std::string called;
        if (mode == 0) {
            if (begins(line, "SUB,") && line[4] != '\0')
                name = line + 4;
        } else if (!in_main) {
            // The MAIN line only switches the state; calls are collected from the line after it,
            // up to the first line beginning with END.
            in_main = begins(line, "MAIN");
        } else if (begins(line, "END")) {
            break;
        } else if (line[0] == 'C' && line[1] == ',') {
            // Takes the text between the first and second commas: "C,P2,0,0" gives "P2". Calls to
            // P2, P and P2 in turn list two names.
            called.assign(line + 2, std::strcspn(line + 2, ","));
            // A call repeats a name only when the names are equal: a name that
            // merely begins another (P after P2) is a block of its own, and
            // dropping it from the list would drop its places from the layout,
            // whose one-ups are matched by the exact name. An empty name
            // names no block.
            bool seen = called.empty();
            for (const std::string& t : taken)
                if (t == called) {
                    seen = true;
                    break;
                }
            if (!seen) {
                taken.push_back(called);
                name = called.c_str();
            }
        }
        if (name == nullptr)
            continue;
        // Numbering starts at 1 and advances only for accepted names, so the record members and
        // list entries have no gaps.
        ++count;
        if (var != nullptr)
            cff2_scan_var_entry(doc, var, name, count);
        if (list != nullptr && msgcode_ok())
            oneuplist_append(list, name, count);
    }
    bool ok = msgcode_ok();
    cff2_close(&reader);
    // N1UPS is written last, and only if both the scan and the close succeeded.
    if (ok && msgcode_ok() && var != nullptr)
        set_real_member(doc, var, "N1UPS", static_cast<float>(count));
}

// The result is the one shared list, not a copy: the next call clears it and frees its entries, so
// pointers to them must not be kept.
zoneuplist* cff2_scan_oneups(zdoc_tag* doc, const char* file, const iofnptrs* source, int mode)
{
    cff2_scan(doc, file, source, nullptr, &global_oneups, mode);
    return &global_oneups;
}

void cff2_scan_to_vars(zdoc_tag* doc, const char* file, const zvarname* var, int mode)
{
    cff2_scan(doc, file, nullptr, var, nullptr, mode);
}
