// Export and font tables: the three small text tables that tune the DXF
// export, the font mapping of imports and the PostScript export's style
// colours, and the printable-text helpers of the record line decoder.

#include "kernel/exchange/export_tables.h"

#include <cstdlib>
#include <cstring>

#include "kernel/core/file_numbers.h"
#include "kernel/core/roman8.h"
#include "kernel/ruletypes/colour_entries.h"
#include "kernel/lang/command_tables.h"
#include "kernel/readers/dxf_lines.h"
#include "kernel/exchange/dxf_tables.h"
#include "kernel/ruletypes/colour_table.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Reads three small text tables through the I/O library into linked lists that the caller then
// owns. Each reader makes a stream, attaches a name to it, opens it and reads on only while the
// status text begins with a blank, then releases the stream. The layer table is split by next_word
// and keeps file order, the font table is pushed at the head and so comes out reversed, and the
// style colours go behind whatever the caller's list already holds. A line lacking a needed word
// ends the layer and colour tables, but is merely skipped in the font table.
bool is_sep(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The next word of *p into out (room for cap bytes, cut there); false when
// no word is left.
bool next_word(const char** p, char* out, int cap)
{
    const char* s = *p;
    while (is_sep(*s))
        ++s;
    if (*s == '\0') {
        *p = s;
        // Nothing is written to out here, so a field passed in by the caller keeps the value it
        // had.
        return false;
    }
    int n = 0;
    while (*s != '\0' && !is_sep(*s)) {
        // A word too long for the room is cut, yet s still runs to its end, so the rest is not
        // taken for the next word. With cap 4, "abcdef" gives "abc" and the next call starts
        // behind the "f".
        if (n < cap - 1)
            out[n++] = *s;
        ++s;
    }
    out[n] = '\0';
    *p = s;
    return true;
}

// "*" gives -1, anything else its decimal value.
int32_t star_or_number(const char* word)
{
    if (std::strcmp(word, "*") == 0)
        return -1;
    // A number out of range keeps the derived value as "*" does, and is counted.
    const char* end = nullptr;
    int v = 0;
    // Only a refusal that got past the start of the word is counted as a bad number. Otherwise v
    // is returned, which starts at 0.
    if (!text_to_int(word, &end, &v) && end != word) {
        file_values_refused_note();
        return -1;
    }
    return v;
}

void underscores_to_blanks(char* text)
{
    for (; *text != '\0'; ++text)
        if (*text == '_')
            *text = ' ';
}

} // namespace

zdxfoutdef* dxfoutdef_read()
{
    // The logical name stands unless TUNE was given with a text that is not empty.
    char name[io_path_max] = "DXFOUTDEF";
    int k = keyword_find_cstr("TUNE");
    if (k >= 0 && k < KW_COUNT && opt_given(k) && opt_text_count(k) > 0) {
        char given[io_path_max] = {0};
        opt_get_name(k, given);
        // A name that cannot be fetched yields no table rather than the default one, and the
        // message code is cleared so that the failure does not reach the caller's command.
        if (!msgcode_ok()) {
            msgcode_clear();
            return nullptr;
        }
        if (given[0] != '\0')
            std::memcpy(name, given, sizeof name);
    }
    return dxfoutdef_read_named(name);
}

zdxfoutdef* dxfoutdef_read_named(const char* name)
{
    iostat* in = nullptr;
    newiostat(&in);
    if (in == nullptr)
        return nullptr;
    char status[7] = "      ";
    setiodevicec(name, 1, in, status);
    // A failed attach leaves its text in status, which skips both the open and the loop, so the
    // function falls through to the clean-up and returns null.
    if (status[0] == ' ')
        openioc(1, 0, 0, 0, in, status);
    zdxfoutdef* head = nullptr;
    zdxfoutdef** tail = &head;
    char first[DXF_LINE_BUF];
    char second[DXF_LINE_BUF];
    while (status[0] == ' ') {
        // Both lines of a pair are read before an entry is made, so an odd line at the end of the
        // table adds nothing.
        if (dxf_file_line_read_raw(in, first) < 0 || dxf_file_line_read_raw(in, second) < 0)
            break;
        zdxfoutdef* e = dxfoutdef_new(status);
        if (e == nullptr)
            break;
        *tail = e;
        // The entry is linked before its words are read. A break further down therefore keeps it
        // as the last entry, its unread fields still as dxfoutdef_new left them.
        tail = &e->next;
        char word[DXFOUTDEF_INPUT_LEN];
        const char* p = first;
        if (!next_word(&p, word, sizeof word))
            break;
        e->in_code = star_or_number(word);
        if (!next_word(&p, e->in_layer, sizeof e->in_layer))
            break;
        // Words end at blanks, so a layer name containing blanks has to be written with "_" in the
        // table. The output names below are kept as written.
        underscores_to_blanks(e->in_layer);
        p = second;
        if (!next_word(&p, word, sizeof word))
            break;
        e->out_colour = star_or_number(word);
        if (!next_word(&p, e->out_line_type, sizeof e->out_line_type))
            break;
        if (!next_word(&p, e->out_layer, sizeof e->out_layer))
            break;
    }
    // Closing gets its own status text because its outcome does not affect the list already read.
    char ignored[7] = "      ";
    closeio(in, ignored);
    deliostat(&in);
    return head;
}

void dxfoutdef_free(zdxfoutdef** list)
{
    zdxfoutdef* e = *list;
    while (e != nullptr) {
        // The link must be fetched before the entry is deleted.
        zdxfoutdef* next = e->next;
        delete e;
        e = next;
    }
    *list = nullptr;
}

zfontentry* tblfont_read()
{
    iostat* in = nullptr;
    newiostat(&in);
    if (in == nullptr)
        return nullptr;
    char status[7] = "      ";
    setiodevice("TBLFONT", 1, in, status);
    if (status[0] == ' ')
        openio(1, 0, 0, 0, in, status);
    zfontentry* head = nullptr;
    char line[io_line_max + 1];
    while (status[0] == ' ' && !ioeof(in)) {
        int16_t len = 0;
        ioreadln(in, line, &len, io_line_max);
        int st = iostatus_(in);
        if (st != 0 && st != 3)
            break;
        line[len < 0 ? 0 : len] = '\0';
        // Characters below "!" count as blanks; the first word must not
        // start in column 1.
        if (len <= 0 || static_cast<unsigned char>(line[0]) > ' ')
            continue;
        const char* p = line;
        while (*p != '\0' && static_cast<unsigned char>(*p) <= ' ')
            ++p;
        // Blank lines and lines whose first word begins with "^" give no entry.
        if (*p == '\0' || *p == '^')
            continue;
        const char* w1 = p;
        while (*p != '\0' && static_cast<unsigned char>(*p) > ' ')
            ++p;
        size_t n1 = static_cast<size_t>(p - w1);
        while (*p != '\0' && static_cast<unsigned char>(*p) <= ' ')
            ++p;
        if (*p == '\0')
            continue;
        const char* w2 = p;
        while (*p != '\0' && static_cast<unsigned char>(*p) > ' ')
            ++p;
        size_t n2 = static_cast<size_t>(p - w2);
        // Face names longer than the entry holds are not cut to another
        // font's name: the line is passed over.
        if (n2 > static_cast<size_t>(FONT_ENTRY_FACE_LEN) || n1 > static_cast<size_t>(FONT_ENTRY_FILE_LEN))
            continue;
        zfontentry* f = font_entry_new();
        if (f == nullptr)
            break;
        std::memcpy(f->file_name.data(), w1, n1);
        f->file_name[n1] = '\0';
        std::memcpy(f->face_name.data(), w2, n2);
        f->face_name[n2] = '\0';
        underscores_to_blanks(f->face_name.data());
        // Pushing at the head means that of two lines with the same face name, the later one is
        // met first.
        f->next = head;
        head = f;
    }
    char ignored[7] = "      ";
    closeio(in, ignored);
    deliostat(&in);
    return head;
}

void tblfont_free(zfontentry** list)
{
    *list = font_list_free(*list);
}

void tblstydf_read(zcolourentry** list, int* first, int* last)
{
    iostat* in = nullptr;
    newiostat(&in);
    if (in == nullptr)
        return;
    char status[7] = "      ";
    setiodevice("TBLSTYDF", 1, in, status);
    if (status[0] == ' ')
        openio(1, 0, 0, 0, in, status);
    // On this path *first, *last and the list keep the values the caller gave them.
    if (status[0] != ' ') {
        deliostat(&in);
        return;
    }
    int count = 0;
    // tail points at the link to be filled, so an empty list and a filled one are extended alike.
    // One colour already present makes *first 1002.
    zcolourentry** tail = list;
    while (*tail != nullptr) {
        ++count;
        tail = &(*tail)->link;
    }
    *first = 1001 + count;
    *last = 17;
    char line[io_line_max + 1];
    int16_t len = 0;
    // The first two lines are headings, and their content is not looked at.
    for (int h = 0; h < 2 && !ioeof(in); ++h)
        ioreadln(in, line, &len, io_line_max);
    bool ended = false;
    for (int n = 0; !ended && status[0] == ' ' && !ioeof(in); ++n) {
        len = 0;
        ioreadln(in, line, &len, io_line_max);
        line[len < 0 ? 0 : len] = '\0';
        // The closing line is still added to the list below, because ended is tested only at the
        // top of the loop. Lines count from 0, so at most 19 colours are added.
        ended = (len >= 2 && line[1] == 'T') || n == TBLSTYDF_MAX_LINE;
        *last = n - 1;
        // Column 1 is passed over, then the first word from column 2, then blanks.
        const char* p = len > 0 ? line + 1 : line;
        while (static_cast<unsigned char>(*p) >= '!')
            ++p;
        while (*p == ' ')
            ++p;
        size_t tlen = std::strlen(p);
        // A style text that is missing or longer than the name can hold ends the table instead of
        // being cut. status is local, so this code goes no further than this function.
        if (tlen == 0 || tlen > static_cast<size_t>(TBLSTYDF_TEXT_MAX)) {
            std::memcpy(status, "UIVLNG", 6);
            break;
        }
        zcolourentry* c = nullptr;
        colour_record_new(&c);
        if (c == nullptr)
            break;
        // The name has a fixed width padded with blanks: "Style 0" becomes "*Style 0" followed by
        // blanks up to COLOUR_NAME_LEN.
        std::memset(c->name.data(), ' ', COLOUR_NAME_LEN);
        c->name[0] = '*';
        std::memcpy(c->name.data() + 1, p, tlen);
        c->name[COLOUR_NAME_LEN] = '\0';
        c->cyan = 0.0f;
        c->magenta = 0.0f;
        c->yellow = 0.0f;
        c->black = 100.0f;
        c->link = nullptr;
        *tail = c;
        tail = &c->link;
    }
    char ignored[7] = "      ";
    closeio(in, ignored);
    deliostat(&in);
}
