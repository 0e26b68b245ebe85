// Menu definition tables. The reader takes one line at a time from input
// channel 1, splits it into words (bytes outside 0x21..0x7F separate them)
// and builds the menus, entries, data lines and definitions as members of the
// record variable named by READTABLE; cascading entries add menus whose own
// headers follow later in the file.

#include "kernel/menus/menu_table.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "kernel/core/numfmt.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/core/varname.h"
#include "kernel/runtime/channels.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Turns a menu definition file into record members beneath a root variable. readtable_cmd finds
// each menu's header, matches it to the title of a known menu and passes the following lines to
// entry_make, which either registers a submenu or goes on to data_read and, from there,
// definitions_read. One ztablereader carries the current line, its word positions and the menu
// number through all of them. A failure returns false with a message code left in zstate, and each
// caller returns at once, so members stored up to then remain.
constexpr float NO_LOWER_LIMIT = -9999999.0f;
constexpr float NO_UPPER_LIMIT = 9999999.0f;
constexpr int TEXT_MAX = 4097;

// The mode decides what the end of the file means and whether a blank line counts; only READ_DATA
// accepts both.
enum zreadmode { READ_HEADER, READ_ENTRIES, READ_DATA, READ_DEFS };

// Words are numbered from 0, while first and last hold inclusive positions in line, which count
// from 1.
struct ztablereader {
    zdoc_tag* doc;
    iostat* channel;
    zvarname root;
    std::array<char, MENU_TABLE_LINE_MAX + 2> line;  // numbered from 1
    int len;
    int words;
    std::array<int16_t, MENU_TABLE_WORDS_MAX> first;
    std::array<int16_t, MENU_TABLE_WORDS_MAX> last;
    // Number of the menu being read; it also goes into the exit messages and becomes the PREV of
    // submenus.
    int menu;
};

// Stops the run with "ZMEXIT"; with a message the exit text becomes the
// message and the menu number.
void table_exit(const char* message, int menu)
{
    zstate_rec* z = zstate;
    if (message != nullptr) {
        char text[NUMFMT_BUFFER_MAX + 1] = {};
        int n = static_cast<int>(std::strlen(message));
        // The longest message passed here, the one about the menu header, has exactly 38
        // characters and so is not cut.
        if (n > 38)
            n = 38;
        while (n > 0 && message[n - 1] == ' ')
            --n;
        std::memcpy(text, message, static_cast<size_t>(n));
        int16_t length = static_cast<int16_t>(n);
        real_format(menu, 'D', 1, 0, text, n, &length);
        if (length > EXIT_TEXT_LEN)
            length = EXIT_TEXT_LEN;
        z->exit_text_flag = 0;
        // The exit text is filled from element 1, and its length is kept apart in exit_text_len.
        std::memcpy(z->exit_text.data() + 1, text, static_cast<size_t>(length));
        z->exit_text_len = length;
    }
    // Set in both cases; without a message the exit text is left as it was.
    msgcode_set("ZMEXIT");
}

// Records the bounds of each word without copying it. For "^ Sub_menu Help" the words run from 1
// to 1, 3 to 10 and 12 to 15.
void line_split(ztablereader* r)
{
    r->words = 0;
    int p = 1;
    while (p <= r->len) {
        auto in_word = [&](int q) {
            unsigned char c = static_cast<unsigned char>(r->line[static_cast<size_t>(q)]);
            return c >= 0x21 && c <= 0x7F;
        };
        while (p <= r->len && !in_word(p))
            ++p;
        if (p > r->len)
            break;
        int s = p;
        while (p <= r->len && in_word(p))
            ++p;
        // Words beyond the table size are scanned but not recorded.
        if (r->words < MENU_TABLE_WORDS_MAX) {
            r->first[static_cast<size_t>(r->words)] = static_cast<int16_t>(s);
            // p has stopped one position past the word.
            r->last[static_cast<size_t>(r->words)] = static_cast<int16_t>(p - 1);
            ++r->words;
        }
    }
}

// Reads the next line of the mode. False with a code set at a failure; in
// data mode the end of the file reads as a line holding only "-".
bool line_read(ztablereader* r, zreadmode mode)
{
    for (;;) {
        if (ioeof(r->channel)) {
            switch (mode) {
            case READ_HEADER: table_exit("Unexpected eof looking for menu header", r->menu); return false;
            case READ_ENTRIES: table_exit("Unexpected eof reading menu entries", r->menu); return false;
            case READ_DEFS: table_exit(nullptr, 0); return false;
            case READ_DATA:
                // The made-up dash ends the data block in data_read just as a written one would,
                // so a file may stop after its last data line.
                r->line[1] = '-';
                r->len = 1;
                line_split(r);
                return true;
            }
        }
        int16_t n = 0;
        ioreadln(r->channel, r->line.data() + 1, &n, MENU_TABLE_LINE_MAX);
        // The rest of a longer line is dropped.
        while (iostatus_(r->channel) == 3 && !ioeof(r->channel)) {
            // The remainder goes into a scratch buffer, so r->line keeps the start of the line.
            std::array<char, MENU_TABLE_LINE_MAX> rest;
            int16_t m = 0;
            ioreadln(r->channel, rest.data(), &m, MENU_TABLE_LINE_MAX);
        }
        // Later steps judge success by msgcode_ok, so a code still set here would look like their
        // own failure.
        msgcode_clear();
        r->len = n < 0 ? 0 : (n > MENU_TABLE_LINE_MAX ? MENU_TABLE_LINE_MAX : n);
        line_split(r);
        // A blank line is a record of its own in data mode; the other modes read on to the next
        // line with a word.
        if (r->words > 0 || mode == READ_DATA)
            return true;
    }
}

// A word the line lacks has length 0, and word_ptr gives "" for it, so callers can ask for
// optional words without counting them first.
int word_len(const ztablereader* r, int w)
{
    return w < r->words ? r->last[static_cast<size_t>(w)] - r->first[static_cast<size_t>(w)] + 1 : 0;
}

const char* word_ptr(const ztablereader* r, int w)
{
    return w < r->words ? r->line.data() + r->first[static_cast<size_t>(w)] : "";
}

bool word_begins(const ztablereader* r, int w, const char* prefix)
{
    int n = static_cast<int>(std::strlen(prefix));
    return word_len(r, w) >= n && std::memcmp(word_ptr(r, w), prefix, static_cast<size_t>(n)) == 0;
}

// Word w with underscores turned into blanks.
int word_text(const ztablereader* r, int w, bool underscores, char* out)
{
    // out needs room for the word and its terminator; callers pass buffers of MENU_TABLE_LINE_MAX
    // + 1.
    int n = word_len(r, w);
    const char* p = word_ptr(r, w);
    for (int i = 0; i < n; ++i)
        out[i] = underscores && p[i] == '_' ? ' ' : p[i];
    out[n] = '\0';
    return n;
}

float word_number(const ztablereader* r, int w)
{
    // A missing word yields 0 without calling the parser. Callers test msgcode_ok afterwards,
    // because the returned number alone does not show a failure.
    float v = 0.0f;
    if (w < r->words)
        text_parse_number(r->line.data(), r->first[static_cast<size_t>(w)], r->last[static_cast<size_t>(w)], &v);
    return v;
}

// ---- Names under the root variable

// out = base.part; "UIVLNG" when the name has no room for another part.
bool name_with(const zvarname* base, const char* part, zvarname* out)
{
    if (!varname_with_part(base, part, out)) {
        // A code already set by varname_with_part is kept, as it is more exact than the general
        // one.
        if (msgcode_ok())
            msgcode_set("UIVLNG");
        return false;
    }
    return true;
}

bool group_name(const zvarname* base, char letter, int n, zvarname* out)
{
    char part[8] = {};
    int before = varname_group_part(letter, n, part);
    part[before + 1] = '\0';
    return name_with(base, part, out);
}

// Defines a record member; one already there is kept.
bool record_define(zdoc_tag* doc, const zvarname* name)
{
    var_define_packed(doc, name);
    // Only this code is forgiven; with another one set the function returns false.
    if (std::memcmp(zstate->msgcode.data(), "UIVDEF", MSGCODE_LEN) == 0)
        msgcode_clear();
    return msgcode_ok();
}

bool member_real(zdoc_tag* doc, const zvarname* record, const char* field, float value)
{
    zvarname n{};
    if (!name_with(record, field, &n))
        return false;
    var_set_real_packed(doc, &n, true, value);
    return msgcode_ok();
}

bool member_text(zdoc_tag* doc, const zvarname* record, const char* field, const char* text, int len)
{
    zvarname n{};
    if (!name_with(record, field, &n))
        return false;
    var_set_string_packed(doc, &n, true, text, len);
    return msgcode_ok();
}

// Tested after each completed entry, so an entry's data and definitions are stored before the
// limit is looked at.
bool slots_exhausted(zdoc_tag* doc)
{
    if (doc->vars.member_counter >= MENU_TABLE_SLOT_LIMIT) {
        msgcode_set("UIVNUM");
        return true;
    }
    return false;
}

// ---- Entries

bool definitions_read(ztablereader* r, const zvarname* entry)
{
    zdoc_tag* doc = r->doc;
    zvarname defs{};
    // NDEFS starts at 0 and gets its real value at the closing line, so a run that fails halfway
    // leaves it at 0.
    if (!name_with(entry, "DEF.", &defs) || !record_define(doc, &defs) || !member_real(doc, &defs, "NDEFS", 0))
        return false;
    char text[MENU_TABLE_LINE_MAX + 1];
    for (int k = 1;; ++k) {
        if (!line_read(r, READ_DEFS))
            return false;
        // The closing line has used up number k: after three definitions it is met at k = 4 and
        // NDEFS becomes 3.
        if (word_begins(r, 0, "-"))
            return member_real(doc, &defs, "NDEFS", static_cast<float>(k - 1));
        zvarname d{};
        if (!group_name(&defs, 'D', k, &d) || !record_define(doc, &d))
            return false;
        int n = word_text(r, 0, true, text);
        if (!member_text(doc, &d, "NAME$", text, n))
            return false;
        n = word_text(r, 1, false, text);
        if (!member_text(doc, &d, "FORM$", text, n))
            return false;
        // The first letter of the form decides which words follow. An empty form becomes a blank,
        // which matches none of the letters and so takes the file branch.
        char form = n > 0 ? text[0] : ' ';
        if (form == 'C' || form == 'R') {
            // Forms C and R have no limits, so their value is word 2 instead of word 4.
            float v = word_number(r, 2);
            if (!msgcode_ok() || !member_real(doc, &d, "VALUE", v))
                return false;
        } else if (std::strchr("IMNWXYZ", form) != nullptr && form != '\0') {
            float lo = word_begins(r, 2, "-") ? NO_LOWER_LIMIT : word_number(r, 2);
            if (!msgcode_ok())
                return false;
            float hi = word_begins(r, 3, "-") ? NO_UPPER_LIMIT : word_number(r, 3);
            if (!msgcode_ok())
                return false;
            // The limits and the value are all parsed before the first is stored, so a bad number
            // leaves none of the three behind.
            float v = word_number(r, 4);
            if (!msgcode_ok() || !member_real(doc, &d, "MIN", lo) || !member_real(doc, &d, "MAX", hi) ||
                !member_real(doc, &d, "VALUE", v))
                return false;
        } else {
            // Underscores are kept here, unlike in NAME$, because they can belong to a file name.
            n = word_text(r, 2, false, text);
            if (!member_text(doc, &d, "FILE$", text, n))
                return false;
        }
    }
}

bool data_read(ztablereader* r, const zvarname* entry, int nxdata)
{
    zdoc_tag* doc = r->doc;
    zvarname data{};
    if (!name_with(entry, "ZDATA.", &data) || !record_define(doc, &data) || !member_real(doc, &data, "NDAT", 0))
        return false;
    for (int i = 1;; ++i) {
        if (!line_read(r, READ_DATA))
            return false;
        if (word_begins(r, 0, "-")) {
            // Missing records up to nxdata are filled with empty texts. With two data lines and
            // nxdata 5 the dash comes at i = 3, REC3$ to REC5$ become empty and NDAT is 2,
            // counting only the lines read.
            for (int k = i; k <= nxdata; ++k) {
                char field[16];
                std::snprintf(field, sizeof field, "REC%d$", k);
                if (!member_text(doc, &data, field, "", 0))
                    return false;
            }
            return member_real(doc, &data, "NDAT", static_cast<float>(i - 1));
        }
        // A definitions line closes the data as well; NDAT is stored first because
        // definitions_read then reads on to its own closing line.
        if (word_begins(r, 0, "Def")) {
            if (!member_real(doc, &data, "NDAT", static_cast<float>(i - 1)))
                return false;
            return definitions_read(r, entry);
        }
        char field[16];
        std::snprintf(field, sizeof field, "REC%d$", i);
        // The whole line is stored, not its words, so blanks and underscores stay as typed.
        if (!member_text(doc, &data, field, r->line.data() + 1, r->len))
            return false;
    }
}

bool entry_make(ztablereader* r, const zvarname* menu_name, int e, int* menus_known, int nxdata)
{
    zdoc_tag* doc = r->doc;
    zvarname entry{};
    if (!group_name(menu_name, 'N', e, &entry) || !record_define(doc, &entry))
        return false;
    char text[MENU_TABLE_LINE_MAX + 1];
    int n = word_text(r, 1, true, text);
    if (!member_text(doc, &entry, "DES$", text, n))
        return false;
    char help[MENU_TABLE_LINE_MAX + 1];
    int hn = word_text(r, 2, true, help);
    if (!member_text(doc, &entry, "HLP$", help, hn))
        return false;
    if (word_begins(r, 0, "^")) {
        // Raising the caller's count makes the main loop go on until it has looked for this
        // submenu's header too.
        int b = ++*menus_known;
        zvarname sub{};
        if (!member_real(doc, &entry, "NXT", static_cast<float>(b)) || !member_text(doc, &entry, "TER$", "^", 1) ||
            !group_name(&r->root, 'R', b, &sub) || !record_define(doc, &sub))
            return false;
        // The submenu points back to the current menu and takes the entry's description as its
        // title.
        return member_real(doc, &sub, "PREV", static_cast<float>(r->menu)) && member_real(doc, &sub, "jmpflg", 0) &&
               member_text(doc, &sub, "title$", text, n);
    }
    char ter[MENU_TABLE_LINE_MAX + 1];
    int tn = word_text(r, 0, true, ter);
    // NXT is -1 for an entry that opens no submenu; otherwise it holds the submenu's number.
    if (!member_real(doc, &entry, "NXT", -1) || !member_text(doc, &entry, "TER$", ter, tn))
        return false;
    return data_read(r, &entry, nxdata);
}

// True when the header's second word matches the title (from its first
// non-blank on); a blank or control character of the title matches anything.
bool title_matches(const ztablereader* r, const char* title, int tlen)
{
    int s = 0;
    while (s < tlen && title[s] == ' ')
        ++s;
    int n = word_len(r, 1);
    const char* w = word_ptr(r, 1);
    // Only the length of the header word is compared. Title "File menu" accepts "File_menu", its
    // blank matching the underscore, and also the shorter "File"; positions past the title's end
    // count as blanks and match too.
    for (int i = 0; i < n; ++i) {
        unsigned char t = s + i < tlen ? static_cast<unsigned char>(title[s + i]) : ' ';
        if (t > ' ' && static_cast<char>(t) != w[i])
            return false;
    }
    return true;
}

bool is_header(const ztablereader* r)
{
    // The word must be "Menu" and exactly one more character; plain "Menu" is not a header.
    return word_len(r, 0) == 5 && word_begins(r, 0, "Menu");
}

}  // namespace

void readtable_cmd()
{
    zstate_rec* z = zstate;
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    if (z->stmt_name_count < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    zchannel& ch = z->channels[1];
    // The channel must already be open for reading; this command neither opens nor closes it.
    if (ch.state != CHANNEL_READING || ch.handle == nullptr) {
        msgcode_set("UFROPN");
        return;
    }
    ztablereader r{};
    r.doc = doc;
    r.channel = ch.handle;
    r.root = z->stmt_names[1];
    r.menu = 1;

    std::array<char, TEXT_MAX> text{};
    int len = 0;
    zvarname n{};
    if (!name_with(&r.root, "NXDATA", &n))
        return;
    float nx = 0.0f;
    // NXDATA is optional: a failed read is cleared and no empty data records are added.
    var_get_real_packed(doc, &n, &nx);
    if (!msgcode_ok())
        msgcode_clear();
    // The range is tested before the conversion, since a float too large for int has no defined
    // result; 32768 or more gives 0.
    int nxdata = nx > 0.0f && nx < 32768.0f ? static_cast<int>(nx) : 0;
    if (!name_with(&r.root, "NAME$", &n))
        return;
    var_get_string_packed(doc, &n, text.data(), &len);
    // NAME$ is optional too. Without it the first menu has an empty title, which title_matches
    // accepts against any header.
    if (!msgcode_ok()) {
        msgcode_clear();
        len = 0;
    }
    zvarname menu{};
    if (!group_name(&r.root, 'R', 1, &menu) || !record_define(doc, &menu) || !member_real(doc, &menu, "jmpflg", 0) ||
        !member_text(doc, &menu, "TITLE$", text.data(), len) || !member_real(doc, &menu, "PREV", 0))
        return;
    int known = 1;
    // known grows inside entry_make while the loop runs, so submenus found on the way are read in
    // turn.
    while (r.menu <= known) {
        // The header of the current menu (or of a later one).
        if (!line_read(&r, READ_HEADER))
            return;
        // Lines between menus that are not headers are skipped; the end of the file stops the
        // search through line_read.
        while (!is_header(&r))
            if (!line_read(&r, READ_HEADER))
                return;
        int found = 0;
        // The search starts at the current menu, so a header may belong to a later one. Menus
        // before the match are then passed over, as r.menu does not go back.
        for (int k = r.menu; k <= known && found == 0; ++k) {
            zvarname title{};
            if (!group_name(&r.root, 'R', k, &menu) || !name_with(&menu, "TITLE$", &title))
                return;
            var_get_string_packed(doc, &title, text.data(), &len);
            if (!msgcode_ok())
                return;
            if (title_matches(&r, text.data(), len))
                found = k;
        }
        if (found == 0) {
            table_exit("End of file looking for menu", r.menu);
            return;
        }
        r.menu = found;
        if (!group_name(&r.root, 'R', r.menu, &menu))
            return;
        for (int e = 1;; ++e) {
            if (!line_read(&r, READ_ENTRIES))
                return;
            if (word_begins(&r, 0, "-----")) {
                // The dashed line is met one past the last entry, so e = 4 means three entries.
                if (!member_real(doc, &menu, "NUMREC", static_cast<float>(e - 1)))
                    return;
                break;
            }
            if (!entry_make(&r, &menu, e, &known, nxdata) || slots_exhausted(doc))
                return;
        }
        ++r.menu;
    }
    // Counts the first menu and the submenus, and is written only once the whole table has been
    // read.
    member_real(doc, &r.root, "NUMNOD", static_cast<float>(known));
}
