// Standard-variable menus: readers of the "STDV." records of a document and
// of a standard file's copy "STDVF.". Every member is an ordinary named
// variable read by its text name; a missing member reads as its default and
// leaves no code behind.

#include "kernel/model/upper_calls.h"
#include "kernel/model/stdv_menus.h"
#include "kernel/core/text_format.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "kernel/model/cmd_log.h"
#include "kernel/core/zstate.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_groups.h"

namespace {

// Keeps no menu structure of its own: a call builds a name such as STDV.M2.V1.FORM$ and reads or
// writes that variable, so a change is seen by the next call. The menu kind decides whether the
// entries are variables (V) or radio groups (RAD). Deleting an entry or a menu copies the later
// groups down one number and then lowers the count. The compute functions evaluate a stored
// formula and write the result to the variable which the entry names. Many texts pass through
// static buffers, which the next call overwrites.
constexpr int TEXT_BUF = 4097;   // a text read through the variable store

const char* group_of(bool from_file)
{
    return from_file ? "STDVF." : "STDV.";
}

// Adding a half and cutting off the fraction rounds values from 0 upward: 2.5 gives 3, 2.4 gives
// 2. Counts are stored as reals, and a slightly low 2.9999 still reads as 3.
int rounded(float v)
{
    return static_cast<int>(v + 0.5f);
}

// Reads a real member; false (and no code) when it is undefined.
bool real_member(zdoc_tag* doc, const char* name, float* value)
{
    *value = 0.0f;
    return var_get_real(doc, name, value) == 1;
}

// Reads a text member into out (room bytes with the terminator); false (an
// empty text, no code) when it is undefined.
bool text_member(zdoc_tag* doc, const char* name, char* out, int room)
{
    // The whole text is read here first, because the read call takes no size limit; only the copy
    // below cuts it to the caller's room. An undefined member leaves out empty, so callers may
    // ignore the result.
    static char buffer[TEXT_BUF];
    out[0] = '\0';
    buffer[0] = '\0';
    if (var_get_string(doc, name, buffer) != 1)
        return false;
    std::snprintf(out, static_cast<size_t>(room), "%s", buffer);
    return true;
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool contains(const char* text, const char* word)
{
    return std::strstr(text, word) != nullptr;
}

// The tests run in a fixed order and the first hit wins. With EXE$ defined, a GTPRM above 0 gives
// 5 even when NRST exists, and NRST gives 2 even when the text contains GETLWD.
int menu_kind(zdoc_tag* doc, bool from_file, int n)
{
    const char* g = group_of(from_file);
    char name[64];
    static char exe[TEXT_BUF];
    std::snprintf(name, sizeof name, "%sM%d.EXE$", g, n);
    // A menu without EXE$ is plain, whatever GTPRM or NRST say; a radio menu therefore needs EXE$
    // too.
    if (!text_member(doc, name, exe, TEXT_BUF))
        return 1;
    float v = 0.0f;
    std::snprintf(name, sizeof name, "%sM%d.GTPRM", g, n);
    if (real_member(doc, name, &v) && v > 0.0f)
        return 5;
    std::snprintf(name, sizeof name, "%sM%d.NRST", g, n);
    // Being defined is enough here: an NRST of 0 still makes a radio menu, unlike GTPRM, whose
    // value counts.
    if (real_member(doc, name, &v))
        return 2;
    for (char* p = exe; *p != '\0'; ++p)
        *p = upper(*p);
    if (contains(exe, "UTBFTMEN"))
        return 3;
    if (contains(exe, "GETLWD"))
        return 4;
    if (contains(exe, "STY"))
        return 6;
    return 1;
}

int menu_entry_count(zdoc_tag* doc, bool from_file, int n)
{
    char name[64];
    float v = 0.0f;
    std::snprintf(name, sizeof name, "%sM%d.NVAR", group_of(from_file), n);
    return real_member(doc, name, &v) ? rounded(v) : 0;
}

}  // namespace

int stdv_menu_kind(zdoc_tag* doc, int n)
{
    return menu_kind(doc, false, n);
}

int stdvf_menu_kind(zdoc_tag* doc, int n)
{
    return menu_kind(doc, true, n);
}

// Returns 0 when VAR$ is missing or empty, 1 when the definition alone was read, and 2 when the
// current value was looked up too. A 2 does not prove that the variable exists: an undefined one
// leaves the value at zero or the text empty.
int stdv_var_read(zdoc_tag* doc, bool from_file, int n, int k, zstdvvar* rec)
{
    std::memset(rec, 0, sizeof *rec);
    char base[48];
    std::snprintf(base, sizeof base, "%sM%d.V%d.", group_of(from_file), n, k);
    char name[64];
    static char var[TEXT_BUF];
    std::snprintf(name, sizeof name, "%sVAR$", base);
    if (!text_member(doc, name, var, TEXT_BUF) || var[0] == '\0')
        return 0;
    // The full length is kept because the record takes seven characters. ABCDEFGH is stored as
    // ABCDEFG, and with full at 8 the function stops before it reads the value of a different
    // variable.
    size_t full = std::strlen(var);
    for (int i = 0; i < 7 && var[i] != '\0'; ++i)
        rec->name[i] = upper(var[i]);
    auto member = [&](const char* field, char* out, int room) {
        std::snprintf(name, sizeof name, "%s%s", base, field);
        text_member(doc, name, out, room);
    };
    member("DESC$", rec->desc, 101);
    member("FORM$", rec->formula, 2001);
    member("CHECK$", rec->check, 2001);
    member("CHKDS$", rec->check_desc, 101);
    member("ECHK$", rec->check2, 2001);
    member("ECHKD$", rec->check2_desc, 101);
    member("ROUND$", rec->round_step, 2001);
    float v = 0.0f;
    std::snprintf(name, sizeof name, "%sTYPE", base);
    int type = real_member(doc, name, &v) ? rounded(v) : 0;
    std::snprintf(name, sizeof name, "%sROUND", base);
    rec->round_mode = real_member(doc, name, &v) ? rounded(v) : 1;
    size_t len = std::strlen(rec->name);
    bool text = len > 0 && rec->name[len - 1] == '$';
    // A name ending in $ is text whatever TYPE says. Other types have to fit one byte, so one
    // outside 0 to 255 becomes 0; a bare cast would turn 300 into 44.
    rec->kind = static_cast<uint8_t>(text ? 4 : (type < 0 || type > 255 ? 0 : type));
    if (rec->formula[0] == '\0' && rec->kind != 4)
        std::strcpy(rec->formula, "0");
    if (from_file || full > 7)
        return 1;
    // The current value of the variable the entry names.
    if (rec->name[len - 1] == '.')
        return 2;
    if (text)
        text_member(doc, rec->name, rec->text, 2001);
    else
        real_member(doc, rec->name, &rec->value);
    return 2;
}

int stdv_menus_read(zdoc_tag* doc, const char* file, int max, zstdvmenu* list)
{
    bool from_file = file != nullptr;
    // Loading puts the file's menus into the document as STDVF. and they stay there after the
    // return, for stdvf_menu_kind and the other readers. The caller deletes them when done, as
    // stdv_file_real_variables does.
    if (from_file && var_group_load_file(doc, file, "STDV.", "STDVF.") != 1)
        return 0;
    const char* g = group_of(from_file);
    char name[64];
    float v = 0.0f;
    std::snprintf(name, sizeof name, "%sNMEN", g);
    int menus = real_member(doc, name, &v) ? rounded(v) : 0;
    int count = 0;
    for (int n = 1; n <= menus && count < max; ++n) {
        zstdvmenu& m = list[count++];
        std::snprintf(name, sizeof name, "%sM%d.TIT$", g, n);
        text_member(doc, name, m.title, 81);
        m.nvar = menu_entry_count(doc, from_file, n);
        std::snprintf(name, sizeof name, "%sM%d.NVVAR", g, n);
        m.nvvar = real_member(doc, name, &v) ? rounded(v) : m.nvar;
    }
    return count;
}

int stdv_menu_values_read(zdoc_tag* doc, bool from_file, int n, int max, zstdvvalue* list)
{
    int entries = menu_entry_count(doc, from_file, n);
    int count = 0;
    char name[64];
    static char var[TEXT_BUF];
    for (int k = 1; k <= entries && count < max; ++k) {
        // A slot is taken even when the name is missing, so list[k - 1] stays entry k.
        zstdvvalue& e = list[count++];
        std::memset(&e, 0, sizeof e);
        std::snprintf(name, sizeof name, "%sM%d.V%d.VAR$", group_of(from_file), n, k);
        text_member(doc, name, var, TEXT_BUF);
        size_t len = std::strlen(var);
        for (size_t i = 0; i < 7 && i < len; ++i)
            e.name[i] = upper(var[i]);
        if (len > 0 && len <= 7)
            real_member(doc, e.name, &e.value);
    }
    return count;
}

// Takes only the entries of kind 0 from menus of kind 1 and 4. The file's menus are in the
// document as STDVF. for the length of the call and are deleted at the end.
int stdv_file_real_variables(zdoc_tag* doc, const char* file, char (*names)[7])
{
    static zstdvmenu menus[STDV_NAMES_MAX];
    static zstdvvalue values[STDV_NAMES_MAX];
    static zstdvvar entry;
    int menu_count = stdv_menus_read(doc, file, STDV_NAMES_MAX, menus);
    int taken = 0;
    int found = 0;
    for (int n = 1; n <= menu_count && taken < STDV_NAMES_MAX; ++n) {
        int kind = stdvf_menu_kind(doc, n);
        if (kind != 1 && kind != 4)
            continue;
        int count = stdv_menu_values_read(doc, true, n, STDV_NAMES_MAX - taken, values);
        // Counts all entries read, not only those kept. Found can therefore not pass
        // STDV_NAMES_MAX, which is the number of slots that names has to offer.
        taken += count;
        for (int k = 1; k <= count; ++k) {
            if (stdv_var_read(doc, true, n, k, &entry) == 0 || entry.kind != 0)
                continue;
            // A slot holds six characters and the terminator.
            text_format(names[found], 7, "%s", entry.name);
            ++found;
        }
    }
    // The deletion runs also when the file could not be loaded, and its own code must not replace
    // the one already set.
    zmsgcode before = zstate->msgcode;
    var_delete(doc, "STDVF.");
    zstate->msgcode = before;
    return found;
}

namespace {

// Deletes a variable by name; a missing one leaves no code.
void delete_quiet(zdoc_tag* doc, const char* name)
{
    if (name[0] != '\0')
        var_delete(doc, name);
    msgcode_clear();
}

int real_rounded(zdoc_tag* doc, const char* name)
{
    float v = 0.0f;
    return real_member(doc, name, &v) ? rounded(v) : 0;
}

bool is_radio_menu(zdoc_tag* doc, int n)
{
    return stdv_menu_kind(doc, n) == 2;
}

// Whether the record variable exists; no code is left.
bool group_present(zdoc_tag* doc, const char* name)
{
    const zmsgcode kept = zstate->msgcode;
    bool present = var_exists(doc, name);
    zstate->msgcode = kept;
    return present;
}

// The member "STDV.M<n>.<part><k>.<field>" of entry k of menu n (part "V" for
// a variable, "RAD" for a radio group).
struct entry_member {
    char name[48];
    entry_member(int n, const char* part, int k, const char* field)
    {
        std::snprintf(name, sizeof name, "STDV.M%d.%s%d.%s", n, part, k, field);
    }
};

int entry_text(zdoc_tag* doc, int n, const char* part, int k, const char* field, char* text)
{
    // The temporary lives to the end of the full expression, so its name is valid throughout the
    // call. The caller's text needs 2001 bytes.
    return text_member(doc, entry_member(n, part, k, field).name, text, 2001) ? 1 : 0;
}

int entry_text_set(zdoc_tag* doc, int n, const char* part, int k, const char* field, const char* text)
{
    return var_set_string(doc, entry_member(n, part, k, field).name, text);
}

}  // namespace

int stdv_menu_count(zdoc_tag* doc)
{
    return real_rounded(doc, "STDV.NMEN");
}

int stdv_menu_nrst(zdoc_tag* doc, int n)
{
    char name[48];
    std::snprintf(name, sizeof name, "STDV.M%d.NRST", n);
    return real_rounded(doc, name);
}

int stdv_menu_nvar(zdoc_tag* doc, int n)
{
    return menu_entry_count(doc, false, n);
}

int stdv_menu_nvisible(zdoc_tag* doc, int n)
{
    if (is_radio_menu(doc, n))
        return stdv_menu_nrst(doc, n);
    char name[48];
    std::snprintf(name, sizeof name, "STDV.M%d.NVVAR", n);
    float v = 0.0f;
    return real_member(doc, name, &v) ? rounded(v) : stdv_menu_nvar(doc, n);
}

int stdv_radio_default(zdoc_tag* doc, int n, int k, char* text)
{
    return entry_text(doc, n, "RAD", k, "DEF$", text);
}

// What comes back is the name of the variable that the entry sets, not that variable's value:
// CURR$ for a radio group, VAR$ otherwise.
int stdv_item_value(zdoc_tag* doc, int n, int k, char* text)
{
    const bool radio = is_radio_menu(doc, n);
    return entry_text(doc, n, radio ? "RAD" : "V", k, radio ? "CURR$" : "VAR$", text);
}

int stdv_entry_delete(zdoc_tag* doc, int n, int k)
{
    static char var[2001];
    bool radio = is_radio_menu(doc, n);
    int count = radio ? stdv_menu_nrst(doc, n) : stdv_menu_nvar(doc, n);
    if (k < 1 || k > count || stdv_item_value(doc, n, k, var) == 0 || var[0] == '\0')
        return 0;
    const char* part = radio ? "RAD" : "V";
    // Read before anything is written, since a missing NVVAR falls back to NVAR, which is lowered
    // further down.
    int visible = radio ? 0 : stdv_menu_nvisible(doc, n);
    char from[48];
    char to[48];
    // Every later entry must be there to be copied down: a missing one
    // would stop the renumbering half way.
    for (int i = k + 1; i <= count; ++i) {
        std::snprintf(from, sizeof from, "STDV.M%d.%s%d.", n, part, i);
        if (!group_present(doc, from))
            return 0;
    }
    // Copies upward from k + 1 so that each source is still intact: deleting 1 of 3 copies 2 to 1,
    // then 3 to 2. The other direction would overwrite 2 before it was saved.
    for (int i = k + 1; i <= count; ++i) {
        std::snprintf(from, sizeof from, "STDV.M%d.%s%d.", n, part, i);
        std::snprintf(to, sizeof to, "STDV.M%d.%s%d.", n, part, i - 1);
        if (var_group_copy(doc, from, to) != 1)
            return 0;
    }
    std::snprintf(from, sizeof from, "STDV.M%d.%s%d.", n, part, count);
    delete_quiet(doc, from);
    if (radio) {
        std::snprintf(to, sizeof to, "STDV.M%d.NRST", n);
        var_set_real(doc, to, static_cast<float>(count - 1));
    } else {
        std::snprintf(to, sizeof to, "STDV.M%d.NVAR", n);
        var_set_real(doc, to, static_cast<float>(count - 1));
        std::snprintf(to, sizeof to, "STDV.M%d.NVVAR", n);
        // The visible entries are the first ones, so the number drops only when k is among them:
        // of 2 visible, deleting entry 1 leaves 1, deleting entry 3 leaves 2.
        var_set_real(doc, to, static_cast<float>(visible >= k ? visible - 1 : visible));
    }
    msgcode_clear();
    // The name was read before the shift; by now slot k holds the next entry, if there is one,
    // whose variable must stay.
    delete_quiet(doc, var);
    return 1;
}

int stdv_menu_delete(zdoc_tag* doc, int n)
{
    float v = 0.0f;
    if (!real_member(doc, "STDV.NMEN", &v))
        return 0;
    int menus = rounded(v);
    if (n < 1 || menus < n)
        return 0;
    static char var[2001];
    char name[48];
    // All later menus are checked before the first deletion, so a gap in the numbering leaves the
    // document unchanged.
    for (int i = n + 1; i <= menus; ++i) {
        std::snprintf(name, sizeof name, "STDV.M%d.", i);
        if (!group_present(doc, name))
            return 0;
    }
    // The variables have to go before the menus move: once menu n + 1 is copied onto menu n, the
    // members that named them are overwritten.
    int nvar = stdv_menu_nvar(doc, n);
    for (int i = 1; i <= nvar; ++i)
        if (stdv_item_value(doc, n, i, var))
            delete_quiet(doc, var);
    int nrst = stdv_menu_nrst(doc, n);
    for (int i = 1; i <= nrst; ++i)
        if (stdv_radio_current(doc, n, i, var))
            delete_quiet(doc, var);
    char to[48];
    for (int i = n + 1; i <= menus; ++i) {
        std::snprintf(name, sizeof name, "STDV.M%d.", i);
        std::snprintf(to, sizeof to, "STDV.M%d.", i - 1);
        if (var_group_copy(doc, name, to) != 1)
            return 0;
    }
    // The top number is now spare. With three menus and n = 1, menus 2 and 3 have become 1 and 2,
    // menu 3 is deleted and NMEN is set to 2.
    std::snprintf(name, sizeof name, "STDV.M%d.", menus);
    delete_quiet(doc, name);
    var_set_real(doc, "STDV.NMEN", static_cast<float>(menus - 1));
    msgcode_clear();
    return 1;
}

int stdv_var_form(zdoc_tag* doc, int n, int k, char* text)
{
    return entry_text(doc, n, "V", k, "FORM$", text);
}

int stdv_var_form_set(zdoc_tag* doc, int n, int k, const char* text)
{
    return entry_text_set(doc, n, "V", k, "FORM$", text);
}

int stdv_radio_default_set(zdoc_tag* doc, int n, int k, const char* text)
{
    return entry_text_set(doc, n, "RAD", k, "DEF$", text);
}

int stdv_radio_current(zdoc_tag* doc, int n, int k, char* text)
{
    return entry_text(doc, n, "RAD", k, "CURR$", text);
}

int stdv_var_type(zdoc_tag* doc, int n, int k, int* type)
{
    char name[48];
    std::snprintf(name, sizeof name, "STDV.M%d.V%d.TYPE", n, k);
    float v = 0.0f;
    bool defined = real_member(doc, name, &v);
    *type = defined ? rounded(v) : 0;
    return defined ? 1 : 0;
}

// Compares without regard to case and returns the first match, lowest menu first. The buffer needs
// 2001 bytes and keeps the upper-cased name; entry and menu stay 0 when nothing matches.
int stdv_find_var(zdoc_tag* doc, const char* name, int* entry, int* menu, char* buffer)
{
    *entry = 0;
    *menu = 0;
    std::snprintf(buffer, 2001, "%s", name);
    for (char* p = buffer; *p != '\0'; ++p)
        *p = upper(*p);
    static char held[2001];
    const int menus = stdv_menu_count(doc);
    for (int m = 1; m <= menus; ++m) {
        const int count = is_radio_menu(doc, m) ? stdv_menu_nrst(doc, m) : stdv_menu_nvar(doc, m);
        for (int k = 1; k <= count; ++k) {
            if (stdv_item_value(doc, m, k, held) == 0)
                continue;
            for (char* p = held; *p != '\0'; ++p)
                *p = upper(*p);
            if (std::strcmp(held, buffer) == 0) {
                *entry = k;
                *menu = m;
                return 1;
            }
        }
    }
    return 0;
}

// Returns 0 without a CURR$ name, 1 when the named variable has no real value, and 2 with the
// value in current. Unlike stdv_var_read, a 2 here means that the variable was found.
int stdv_radio_read(zdoc_tag* doc, int n, int k, zstdvradio* rec)
{
    std::memset(rec, 0, sizeof *rec);
    char base[48];
    std::snprintf(base, sizeof base, "STDV.M%d.RAD%d.", n, k);
    char name[64];
    static char text[TEXT_BUF];
    std::snprintf(name, sizeof name, "%sCURR$", base);
    if (!text_member(doc, name, text, TEXT_BUF) || text[0] == '\0')
        return 0;
    for (int i = 0; i < 7 && text[i] != '\0'; ++i)
        rec->current_name[i] = upper(text[i]);
    std::snprintf(name, sizeof name, "%sRTL$", base);
    text_member(doc, name, rec->title, 81);
    float v = 0.0f;
    std::snprintf(name, sizeof name, "%sNRIT", base);
    rec->buttons = real_member(doc, name, &v) ? rounded(v) : 0;
    // At most 20 button texts are read, but buttons keeps the stored count, so a reader of the
    // record needs the same limit.
    for (int i = 1; i <= rec->buttons && i <= 20; ++i) {
        std::snprintf(name, sizeof name, "%sB%d$", base, i);
        text_member(doc, name, rec->button[i - 1], 81);
    }
    std::snprintf(name, sizeof name, "%sDEF$", base);
    // The default is looked for in three places: the text DEF$, then the number DEF, then a plain
    // 0, so def is not empty afterwards.
    if (!text_member(doc, name, rec->def, 2001) || rec->def[0] == '\0') {
        std::snprintf(name, sizeof name, "%sDEF", base);
        if (real_member(doc, name, &v))
            std::snprintf(rec->def, sizeof rec->def, "%d", static_cast<int>(v));
        if (rec->def[0] == '\0')
            std::strcpy(rec->def, "0");
    }
    if (!real_member(doc, rec->current_name, &v))
        return 1;
    rec->current = rounded(v);
    return 2;
}

int stdv_radio_apply_default(zdoc_tag* doc, int n, int k)
{
    static char var[2001];
    if (stdv_item_value(doc, n, k, var) == 0 || var[0] == '\0')
        return 0;
    char name[48];
    static char def[2001];
    float value = 0.0f;
    if (stdv_radio_default(doc, n, k, def) == 1 && def[0] != '\0') {
        static char message[MESSAGE_TEXT_MAX + 1];
        message[0] = '\0';
        value = runtime_calls.expr_eval_text(def, message);
        // A failure shows in the message alone, since any real could be a valid result. The
        // variable then keeps its value.
        if (message[0] != '\0') {
            msgcode_clear();
            return 0;
        }
    } else {
        std::snprintf(name, sizeof name, "STDV.M%d.RAD%d.DEF", n, k);
        if (!real_member(doc, name, &value))
            return 0;
    }
    return var_set_real(doc, var, static_cast<float>(rounded(value)));
}

namespace {

void message_keep(char* out, const char* text)
{
    // Null is accepted for callers that want no message; otherwise out needs 100 bytes and longer
    // texts are cut to 99 characters.
    if (out != nullptr)
        std::snprintf(out, 100, "%s", text);
}

// Runs the formula of an "EXE" entry as a command text, in the replay mode
// and with the statement being run kept aside. Returns 1 and the value of
// "&VALUE" in value when the formula sets it; 0 with the message of a
// failure.
int exe_formula_run(zdoc_tag* doc, const char* formula, bool* has_value, float* value, char* message)
{
    zstate_rec* z = zstate;
    *has_value = std::strstr(formula, "&VALUE") != nullptr;
    const bool has_dumb = std::strstr(formula, "&DUMB") != nullptr;
    static std::array<char, CMDTEXT_LEN + 1> kept_source;
    kept_source = z->source_line;
    const int16_t kept_len = z->source_len;
    const int16_t kept_column = z->line_column;
    int result = 1;
    {
        stored_parse_scope scope;
        msgcode_clear();
        // The names are defined up front so that the command finds them, and are deleted again
        // below on success and failure alike.
        if (*has_value)
            var_define(doc, "&value");
        if (has_dumb)
            var_define(doc, "&dumb");
        msgcode_clear();
        char code[MSGCODE_LEN + 1] = {0};
        runtime_calls.command_run_entry(formula, code);
        // A blank first character means success. The code starts as zeros, so a run that fills in
        // nothing counts as a failure too.
        if (code[0] != ' ') {
            static char text[MESSAGE_TEXT_MAX + 1];
            int16_t n = 0;
            runtime_calls.message_text(code, text, &n);
            text[n < 0 ? 0 : n > MESSAGE_TEXT_MAX ? MESSAGE_TEXT_MAX : n] = '\0';
            message_keep(message, text);
            result = 0;
        } else if (*has_value) {
            var_get_real(doc, "&VALUE", value);
        }
        const zmsgcode kept = z->msgcode;
        if (*has_value)
            var_delete(doc, "&VALUE");
        if (has_dumb)
            var_delete(doc, "&DUMB");
        z->msgcode = kept;
        msgcode_clear();
    }
    z->source_line = kept_source;
    z->source_len = kept_len;
    z->line_column = kept_column;
    return result;
}

}  // namespace

// An empty formula stores an empty value, a text entry goes through text_eval, EXE runs as a
// command, and anything else is evaluated as a number with optional rounding. On a failure 0 is
// returned and no result is stored.
int stdv_var_compute(zdoc_tag* doc, int n, int k, char* message)
{
    if (message != nullptr)
        message[0] = '\0';
    static zstdvvar rec;
    // Demands a 2, because with a name over seven characters the result would be stored under the
    // cut one.
    if (stdv_var_read(doc, false, n, k, &rec) != 2)
        return 0;
    const char* name = rec.name;
    size_t len = std::strlen(name);
    static char text[TEXT_AREA_LEN + 1];
    static char error[MESSAGE_TEXT_MAX + 1];
    error[0] = '\0';
    if (rec.formula[0] == '\0') {
        // Only a text entry can have an empty formula.
        if (name[len - 1] == '.')
            return 1;
        return rec.kind == 4 ? var_set_string(doc, name, "") : var_set_real(doc, name, 0.0f);
    }
    if (rec.kind == 4) {
        if (name[len - 1] == '.')
            return 1;
        if (runtime_calls.text_eval(rec.formula, text, error) != 0) {
            msgcode_clear();
            message_keep(message, error);
            return 0;
        }
        return var_set_string(doc, name, text);
    }
    static char formula[2001];
    // Upper-cased only from here on; the text path above used the formula as written, so quoted
    // text in it kept its case.
    std::snprintf(formula, sizeof formula, "%s", rec.formula);
    for (char* p = formula; *p != '\0'; ++p)
        *p = upper(*p);
    const char* word = formula;
    while (*word == ' ')
        ++word;
    if (std::strncmp(word, "EXE", 3) == 0) {
        bool has_value = false;
        float value = 0.0f;
        if (exe_formula_run(doc, formula, &has_value, &value, message) == 0)
            return 0;
        // Without &VALUE the command was run for its effects alone, and no result is written to
        // the entry's variable.
        return has_value ? var_set_real(doc, name, value) : 1;
    }
    static char expression[4200];
    // Mode 2 rounds up and any other mode but 1 rounds down, provided a step is given: W*2 with
    // step 5 and mode 2 becomes ROUNDUP(W*2,5).
    if (rec.round_mode != 1 && rec.round_step[0] != '\0')
        std::snprintf(expression, sizeof expression, "%s(%s,%s)", rec.round_mode == 2 ? "ROUNDUP" : "ROUNDDOWN",
                      formula, rec.round_step);
    else
        std::snprintf(expression, sizeof expression, "%s", formula);
    const float value = runtime_calls.expr_eval_text(expression, error);
    if (error[0] != '\0') {
        msgcode_clear();
        message_keep(message, error);
        return 0;
    }
    return var_set_real(doc, name, value);
}
