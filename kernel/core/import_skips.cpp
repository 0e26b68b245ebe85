// The passed-over counts of the running import: a small table of kinds in
// the order the readers first note them, with the notes of an input cut
// short or unreadable, and the one-line summary a host shows.

#include "kernel/core/import_skips.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

zimportskips import_skips{};

namespace {

// The parts of files read in the running import (import_skips_first_read).
std::set<std::string>& parts_read()
{
    static std::set<std::string> parts;
    return parts;
}

}  // namespace

void import_skips_reset(zimportskips* record)
{
    std::memset(record, 0, sizeof *record);
    if (record == &import_skips)
        parts_read().clear();
}

bool import_skips_first_read(const char* key)
{
    return parts_read().insert(key != nullptr ? key : "").second;
}

void import_skip_count(const char* kind, int64_t n)
{
    if (kind == nullptr || n <= 0)
        return;
    zimportskips& r = import_skips;
    for (int i = 0; i < r.kinds; ++i)
        if (std::strncmp(r.entry[i].kind, kind, IMPORT_SKIP_KIND_MAX - 1) == 0) {
            r.entry[i].count += n;
            return;
        }
    if (r.kinds >= IMPORT_SKIP_KINDS) {
        r.other += n;
        return;
    }
    zimportskip& e = r.entry[r.kinds++];
    std::snprintf(e.kind, sizeof e.kind, "%s", kind);
    e.count = n;
}

void import_cut_short_note()
{
    import_skips.cut_short = 1;
}

void import_read_error_note(const char* code6)
{
    if (code6 == nullptr || import_skips.read_error[0] != '\0')
        return;
    std::memcpy(import_skips.read_error, code6, 6);
    import_skips.read_error[6] = '\0';
}

bool import_skips_any(const zimportskips* record)
{
    return record->kinds > 0 || record->other > 0;
}

size_t import_skips_text(const zimportskips* record, char* text, size_t cap)
{
    if (cap == 0)
        return 0;
    text[0] = '\0';
    size_t at = 0;
    auto put = [&](int64_t count, const char* kind) {
        if (at + 1 >= cap)
            return;
        int n = std::snprintf(text + at, cap - at, "%s%" PRId64 " %s", at > 0 ? ", " : "", count, kind);
        if (n < 0)
            return;
        at += static_cast<size_t>(n) < cap - at ? static_cast<size_t>(n) : cap - at - 1;
    };
    for (int i = 0; i < record->kinds; ++i)
        put(record->entry[i].count, record->entry[i].kind);
    if (record->other > 0)
        put(record->other, "other");
    return at;
}
