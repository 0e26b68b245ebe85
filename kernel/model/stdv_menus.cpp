// Standard-variable menus: readers of the "STDV." records of a document and
// of a standard file's copy "STDVF.". Every member is an ordinary named
// variable read by its text name; a missing member reads as its default and
// leaves no code behind.

#include "kernel/model/stdv_menus.h"

#include <cstdio>
#include <cstring>

#include "kernel/runtime/zstate.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_groups.h"

namespace {

constexpr int TEXT_BUF = 4097;   // a text read through the variable store

const char* group_of(bool from_file)
{
    return from_file ? "STDVF." : "STDV.";
}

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

int menu_kind(zdoc_tag* doc, bool from_file, int n)
{
    const char* g = group_of(from_file);
    char name[64];
    static char exe[TEXT_BUF];
    std::snprintf(name, sizeof name, "%sM%d.EXE$", g, n);
    if (!text_member(doc, name, exe, TEXT_BUF))
        return 1;
    float v = 0.0f;
    std::snprintf(name, sizeof name, "%sM%d.GTPRM", g, n);
    if (real_member(doc, name, &v) && v > 0.0f)
        return 5;
    std::snprintf(name, sizeof name, "%sM%d.NRST", g, n);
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
        taken += count;
        for (int k = 1; k <= count; ++k) {
            if (stdv_var_read(doc, true, n, k, &entry) == 0 || entry.kind != 0)
                continue;
            // A slot holds six characters and the terminator.
            std::snprintf(names[found], 7, "%s", entry.name);
            ++found;
        }
    }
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
    char name[48];
    std::snprintf(name, sizeof name, "STDV.M%d.RAD%d.DEF$", n, k);
    return text_member(doc, name, text, 2001) ? 1 : 0;
}

int stdv_item_value(zdoc_tag* doc, int n, int k, char* text)
{
    char name[48];
    if (is_radio_menu(doc, n))
        std::snprintf(name, sizeof name, "STDV.M%d.RAD%d.CURR$", n, k);
    else
        std::snprintf(name, sizeof name, "STDV.M%d.V%d.VAR$", n, k);
    return text_member(doc, name, text, 2001) ? 1 : 0;
}

int stdv_entry_delete(zdoc_tag* doc, int n, int k)
{
    static char var[2001];
    bool radio = is_radio_menu(doc, n);
    int count = radio ? stdv_menu_nrst(doc, n) : stdv_menu_nvar(doc, n);
    if (k < 1 || k > count || stdv_item_value(doc, n, k, var) == 0 || var[0] == '\0')
        return 0;
    const char* part = radio ? "RAD" : "V";
    int visible = radio ? 0 : stdv_menu_nvisible(doc, n);
    char from[48];
    char to[48];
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
        var_set_real(doc, to, static_cast<float>(visible >= k ? visible - 1 : visible));
    }
    msgcode_clear();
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
    bool radio = is_radio_menu(doc, n);
    char name[48];
    int nvar = stdv_menu_nvar(doc, n);
    for (int i = 1; i <= nvar; ++i) {
        if (radio)
            std::snprintf(name, sizeof name, "STDV.M%d.RAD%d.CURR$", n, i);
        else
            std::snprintf(name, sizeof name, "STDV.M%d.V%d.VAR$", n, i);
        if (text_member(doc, name, var, 2001))
            delete_quiet(doc, var);
    }
    int nrst = stdv_menu_nrst(doc, n);
    for (int i = 1; i <= nrst; ++i) {
        std::snprintf(name, sizeof name, "STDV.M%d.RAD%d.CURR$", n, i);
        if (text_member(doc, name, var, 2001))
            delete_quiet(doc, var);
    }
    char to[48];
    for (int i = n + 1; i <= menus; ++i) {
        std::snprintf(name, sizeof name, "STDV.M%d.", i);
        std::snprintf(to, sizeof to, "STDV.M%d.", i - 1);
        if (var_group_copy(doc, name, to) != 1)
            return 0;
    }
    std::snprintf(name, sizeof name, "STDV.M%d.", menus);
    delete_quiet(doc, name);
    var_set_real(doc, "STDV.NMEN", static_cast<float>(menus - 1));
    msgcode_clear();
    return 1;
}
