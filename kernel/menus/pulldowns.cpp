// Pull-down definitions, the registry of named pull-down menus and the
// commands that fill them.

#include "kernel/menus/pulldowns.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "kernel/menus/block_commands.h"
#include "kernel/runtime/expr_eval.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"

namespace {

// Maintains two linked sets of data: pull-down definitions in the menu state, each with a display
// state per form level, and a registry of named menus that hold entries and fast keys. The
// definition commands switch or create definitions, and the registered variant also opens a menu
// in the registry. Entry commands add to registry.current, while the divider and begin commands
// act on registry.current_entry, so their order matters: add a cascade, begin it, add its entries,
// end it. Failures are reported through the message code, and callers test that or a false or null
// result before going on.
constexpr int KW_EXECUTE = 99;
constexpr int KW_GOSUB = 126;
constexpr int KW_OFF = 178;
constexpr int KW_ON = 182;
constexpr int KW_PULLDOWN = 207;
constexpr int KW_SELECTION = 225;
constexpr int POS = OPTARG_POSITIONAL;
// Size of the text buffers, terminator included: option_text refuses a text of 4096 bytes or more.
constexpr int TEXT_MAX = 4096;

// Slots 0 to count - 1 hold the registered menus; slots from count to allocated - 1 hold records
// kept for reuse. current and current_entry point into these records without owning them.
zpulldownregistry registry{};

// The trimmed form of a name: leading blanks dropped, trailing blanks cut, at
// most 50 characters.
int name_trim(const char* name, int len, char* out)
{
    int a = 0;
    while (a < len && name[a] == ' ')
        a++;
    int b = len;
    while (b > a && name[b - 1] == ' ')
        b--;
    // The cut comes after the blanks are dropped: "  File  " has a = 2 and b = 6 and gives 4
    // characters, and an all-blank name gives an empty one. Names that differ just beyond the
    // limit become equal. out needs one byte more than the limit for the terminator.
    int n = std::min(b - a, PULLDOWN_NAME_TRIM);
    std::memcpy(out, name + a, static_cast<size_t>(n));
    out[n] = '\0';
    return n;
}

// Searches registered menus alone, so a record waiting for reuse gives -1. registry_remove relies
// on this to refuse a second removal.
int registry_index(const zpulldownmenu* menu)
{
    for (int i = 0; i < registry.count; i++)
        if (registry.menus[static_cast<size_t>(i)] == menu)
            return i;
    return -1;
}

// Takes the menu out of the registry: the later menus move down one place and
// the record waits just beyond the count for reuse.
bool registry_remove(zpulldownmenu* menu)
{
    int i = registry_index(menu);
    if (i < 0)
        return false;
    for (int j = i; j + 1 < registry.count; j++)
        registry.menus[static_cast<size_t>(j)] = registry.menus[static_cast<size_t>(j + 1)];
    // The count drops first, so that it indexes the slot the shift has freed. Removing index 1 of
    // 4 moves menus 2 and 3 to places 1 and 2 and parks the record at index 3.
    registry.count--;
    registry.menus[static_cast<size_t>(registry.count)] = menu;
    // Without this the entry commands would go on filling a record that the next registration
    // hands out again.
    if (registry.current == menu) {
        registry.current = nullptr;
        registry.current_entry = nullptr;
    }
    return true;
}

// Empties a menu and, depth first, the menus its entries lead to. The submenus leave the registry,
// but the menu passed in stays where it is. Fast keys are not touched here.
void clear_once(zpulldownmenu* menu)
{
    for (int e = 0; e < menu->entry_count; e++) {
        zpulldownentry* entry = menu->entries[static_cast<size_t>(e)];
        if (entry == registry.current_entry)
            registry.current_entry = nullptr;
        zpulldownmenu* target = entry->target;
        if ((entry->kind != 3 && entry->kind != PULLDOWN_CASCADE) || target == nullptr)
            continue;
        // Unlinked before descending; a menu already out of the registry has
        // been cleared on this walk.
        entry->target = nullptr;
        if (registry_remove(target))
            clear_once(target);
    }
    // The entry records remain allocated, counted by entry_alloc, and pulldown_add_entry fills
    // them again.
    menu->entry_count = 0;
}

// Walks the cascades below a menu and turns complete menus into ones whose selection is due again;
// a menu still being built keeps its state. The seen list stops the walk when cascades lead back
// to a menu already visited.
void mark_once(zpulldownmenu* menu, zpulldownmenu** seen, int* nseen)
{
    for (int i = 0; i < *nseen; i++)
        if (seen[i] == menu)
            return;
    // The list of the caller has exactly this much room, so the walk ends here instead of writing
    // past it.
    if (*nseen >= PULLDOWN_MENUS_MAX * 2)
        return;
    seen[(*nseen)++] = menu;
    if (menu->state == PULLDOWN_COMPLETE)
        menu->state = PULLDOWN_RESELECT;
    for (int e = 0; e < menu->entry_count; e++) {
        const zpulldownentry* entry = menu->entries[static_cast<size_t>(e)];
        if (entry->kind == PULLDOWN_CASCADE && entry->target != nullptr)
            mark_once(entry->target, seen, nseen);
    }
}

// ---- Option reading

// The text of the first argument of option k into out (room bytes); false and
// "UITBUF" when it does not fit.
bool option_text(int k, char* out, int room, int* len)
{
    *len = 0;
    // An option that is not given yields true with an empty text, so callers tell a missing text
    // by its length 0.
    out[0] = '\0';
    if (opt_text_count(k) < 1)
        return true;
    int avail = 0;
    optstr_ptr(opt_first_text(k), &avail);
    // Equality is refused too, since the terminator needs a byte: a 260-byte file name buffer
    // takes 259 characters. The size of the buffer also picks the code, "UIFLNG" for file names
    // and "UITBUF" for other texts.
    if (avail >= TEXT_MAX || avail >= room) {
        msgcode_set(room == PULLDOWN_FILE_LEN ? "UIFLNG" : "UITBUF");
        return false;
    }
    // optstr_get is not told how much room there is, so the text goes through a full-size buffer
    // before the part that fits is copied to out.
    static char buf[TEXT_MAX];
    optstr_get(opt_first_text(k), buf, len);
    *len = std::clamp(*len, 0, room - 1);
    std::memcpy(out, buf, static_cast<size_t>(*len));
    out[*len] = '\0';
    return true;
}

// EXEcute and GOSUB names into zero-filled 260-byte buffers.
bool file_names(char* exe, char* gosub)
{
    // Both buffers are cleared in full because definition_cmd copies all their bytes into the
    // record, not just the text.
    std::memset(exe, 0, PULLDOWN_FILE_LEN);
    std::memset(gosub, 0, PULLDOWN_FILE_LEN);
    int len = 0;
    return option_text(KW_EXECUTE, exe, PULLDOWN_FILE_LEN, &len) &&
           option_text(KW_GOSUB, gosub, PULLDOWN_FILE_LEN, &len);
}

// The SELection text compiled into code (room 80: at most 79 bytes); an empty
// code without SELection.
bool selection_code(uint8_t* code, int* code_len)
{
    std::memset(code, 0, PULLDOWN_SEL_LEN);
    *code_len = 0;
    if (!opt_given(KW_SELECTION))
        return true;
    static char text[TEXT_MAX];
    int len = 0;
    if (!option_text(KW_SELECTION, text, TEXT_MAX, &len))
        return false;
    if (len == 0)
        return true;
    // The code ends with its end opcode and is zero-filled to 80 bytes.
    int n = 0;
    selection_compile(text, len, code, PULLDOWN_SEL_LEN, &n);
    // A failed compilation may leave part of its code behind, so the buffer is cleared again. The
    // test sees any code already set, so the message code has to be clear when a command starts.
    if (!msgcode_ok()) {
        std::memset(code, 0, PULLDOWN_SEL_LEN);
        return false;
    }
    n = std::min(n, PULLDOWN_SEL_LEN - 1);
    *code_len = n;
    return true;
}

// ---- Definitions

bool in_form()
{
    const zstate_rec* z = zstate;
    // The depth is also the index of the top record, counted from 1, so the range is checked
    // before the stack is read. A form lying under another activity does not count.
    if (z->act_depth < 1 || z->act_depth > ACT_DEPTH_MAX)
        return false;
    int32_t kind = z->act_stack[static_cast<size_t>(z->act_depth)].command;
    return kind == ENTRY_FORM_DEF || kind == ENTRY_FORM_RUN;
}

int def_count()
{
    // A stored count of 0 is read as 1, so the first definition made by definition_cmd goes into
    // slot 2. Slot 1 may therefore be null, and the loops over definitions test for it.
    return std::clamp<int>(zstate->pulldown_defs, 1, PULLDOWN_DEFS_MAX);
}

// The blank-padded definition name: a longer name keeps 49 characters and "~".
void def_name(const char* text, int len, char* out, int16_t* out_len)
{
    // The padding lets definition_cmd compare names over their full fixed length. Unlike
    // name_trim, leading blanks are kept. A name of exactly the full length is stored unchanged;
    // one character more brings the "~".
    std::memset(out, ' ', PULLDOWN_NAME_LEN);
    if (len > PULLDOWN_NAME_LEN) {
        std::memcpy(out, text, PULLDOWN_NAME_LEN - 1);
        out[PULLDOWN_NAME_LEN - 1] = '~';
        *out_len = PULLDOWN_NAME_LEN;
    } else {
        std::memcpy(out, text, static_cast<size_t>(len));
        *out_len = static_cast<int16_t>(len);
    }
}

// Three cases in turn: no name switches all definitions at one level, a known name changes the
// state of that definition, and an unknown name with EXEcute creates one. pulldown_def_shown reads
// the states: 0 is shown, 1 is shown unless the current form level has left above 0, and 2 is
// hidden.
void definition_cmd(bool registered)
{
    zstate_rec* z = zstate;
    zmenustate* m = menustate;
    bool form = in_form();
    // Outside a form the command prepares the level that opens next: with no form open, level 0
    // becomes 1. Inside a form it works on the current level.
    int level = std::clamp(form ? m->level : m->level + 1, 1, FORM_LEVELS_MAX);
    bool on = opt_given(KW_ON);
    bool off = opt_given(KW_OFF);
    bool exe_given = opt_given(KW_EXECUTE);
    int count = def_count();

    static char text[TEXT_MAX];
    int len = 0;
    if (!option_text(POS, text, TEXT_MAX, &len))
        return;
    if (len == 0) {
        // Without a name the command can just switch, so it needs ON or OFF and accepts neither
        // EXEcute nor GOSUB.
        if (exe_given || opt_given(KW_GOSUB) || (!on && !off)) {
            msgcode_set("UIKCON");
            return;
        }
        for (int n = 1; n <= count; n++) {
            zpulldowndef* d = m->pulldowns[static_cast<size_t>(n)];
            if (d == nullptr)
                continue;
            // OFF wins when both are given. ON carries a definition up from the level below if it
            // is not hidden there, and a state of 0 at this level is left alone rather than
            // lowered to 1.
            if (off)
                d->state[static_cast<size_t>(level)] = 2;
            else if (level > 1 && d->state[static_cast<size_t>(level - 1)] != 2 &&
                     d->state[static_cast<size_t>(level)] != 0)
                d->state[static_cast<size_t>(level)] = 1;
        }
        return;
    }
    char name[PULLDOWN_NAME_LEN];
    int16_t name_len = 0;
    def_name(text, len, name, &name_len);
    for (int n = 1; n <= count; n++) {
        zpulldowndef* d = m->pulldowns[static_cast<size_t>(n)];
        if (d != nullptr && std::memcmp(d->name.data(), name, PULLDOWN_NAME_LEN) == 0) {
            // A known name changes its state and nothing else: EXEcute, GOSUB and SELection given
            // with it are not read. Giving neither ON nor OFF counts as ON.
            d->state[static_cast<size_t>(level)] = off ? 2 : 0;
            return;
        }
    }
    if (!exe_given)
        return;
    // A new definition needs ON or OFF outside a form and must not have either inside one, where
    // it applies to the current level.
    if (!form && !on && !off) {
        msgcode_set("ABFORM");
        return;
    }
    if (form && (on || off)) {
        msgcode_set("UIKCON");
        return;
    }
    char exe[PULLDOWN_FILE_LEN];
    char gosub[PULLDOWN_FILE_LEN];
    uint8_t code[PULLDOWN_SEL_LEN];
    int code_len = 0;
    if (!file_names(exe, gosub) || !selection_code(code, &code_len))
        return;
    if (count >= PULLDOWN_DEFS_MAX) {
        msgcode_set("UILSPA");
        return;
    }
    // Registration comes after the other checks, because it takes a registry slot and makes the
    // new menu current. A refusal here leaves the definitions unchanged.
    if (registered && pulldown_register(text, len) == nullptr)
        return;
    auto* d = new zpulldowndef();
    *d = zpulldowndef{};
    std::memcpy(d->name.data(), name, PULLDOWN_NAME_LEN);
    d->name_len = name_len;
    d->registered = registered ? 1 : 0;
    std::memcpy(d->execute.data(), exe, PULLDOWN_FILE_LEN);
    std::memcpy(d->gosub.data(), gosub, PULLDOWN_FILE_LEN);
    std::memcpy(d->selection.data(), code, static_cast<size_t>(std::min(code_len, PULLDOWN_CODE_LEN)));
    d->selection_len = static_cast<int16_t>(code_len);
    d->state[static_cast<size_t>(level)] = off ? 2 : 0;
    // Hides the new definition at the lower form levels, so it does not appear when the form
    // returns to them.
    for (int l = 1; l < level; l++)
        d->state[static_cast<size_t>(l)] = 2;
    // A record may still sit just past the count, and its pointer is about to be overwritten.
    delete m->pulldowns[static_cast<size_t>(count + 1)];
    m->pulldowns[static_cast<size_t>(count + 1)] = d;
    z->pulldown_defs = static_cast<int16_t>(count + 1);
}

// PDBUTTON, PDCASCADE and PDSUBMENU.
void entry_cmd(int32_t kind)
{
    static char text[TEXT_MAX];
    int len = 0;
    if (!option_text(POS, text, TEXT_MAX, &len))
        return;
    if (len == 0) {
        msgcode_set("NOSFRM");
        return;
    }
    if (!opt_given(KW_EXECUTE)) {
        msgcode_set("UIDMIS");
        return;
    }
    char exe[PULLDOWN_FILE_LEN];
    char gosub[PULLDOWN_FILE_LEN];
    uint8_t code[PULLDOWN_SEL_LEN];
    int code_len = 0;
    if (!file_names(exe, gosub) || !selection_code(code, &code_len))
        return;
    // The condition is evaluated once now for the entry's first state, and its code is stored
    // along with it. Evaluation can fail, so the message code is tested before the result is used.
    int32_t selectable = selection_true(code, code_len) ? 1 : 0;
    if (!msgcode_ok())
        return;
    zpulldownmenu* menu = registry.current;
    if (menu == nullptr) {
        msgcode_set("NOSFRM");
        return;
    }
    // pulldown_add_entry makes the same test, but here it has to come before a cascade registers
    // its menu, or a full menu would leave a registered submenu that no entry leads to.
    if (menu->entry_count >= PULLDOWN_ENTRIES_MAX) {
        msgcode_set("UILSPA");
        return;
    }
    zpulldownmenu* target = nullptr;
    if (kind == PULLDOWN_CASCADE) {
        // A cascade gets a menu of its own under the same name. Registering makes that menu
        // current, so the parent is put back and the entry lands in the parent.
        target = pulldown_register(text, len);
        if (target == nullptr)
            return;
        // pulldown_register leaves the building menu current.
        registry.current = menu;
    }
    pulldown_add_entry(text, len, kind, exe, gosub, code, code_len, selectable, target, 0);
}

zpulldownmenu* menu_new()
{
    auto* menu = new zpulldownmenu();
    *menu = zpulldownmenu{};
    return menu;
}

}  // namespace

// ---- Registry

const zpulldownregistry& pulldown_registry()
{
    return registry;
}

void pulldown_registry_reset()
{
    // Runs to allocated, not count, so records waiting for reuse are freed too; the entry and fast
    // key loops do the same with their own allocation counts.
    for (int i = 0; i < registry.allocated; i++) {
        zpulldownmenu* menu = registry.menus[static_cast<size_t>(i)];
        if (menu == nullptr)
            continue;
        for (int e = 0; e < menu->entry_alloc; e++)
            delete menu->entries[static_cast<size_t>(e)];
        for (int k = 0; k < menu->fastkey_alloc; k++)
            delete menu->fastkeys[static_cast<size_t>(k)];
        delete menu;
    }
    registry = zpulldownregistry{};
}

// Takes the next free record and makes it the current menu, ready for entries. Names are not
// checked for duplicates, and pulldown_find returns the one that comes first in the registry.
zpulldownmenu* pulldown_register(const char* name, int len)
{
    if (registry.count >= PULLDOWN_MENUS_MAX) {
        msgcode_set("UILSPA");
        return nullptr;
    }
    zpulldownmenu* menu = nullptr;
    // A reused record keeps its entry and fast key records; setting their counts to 0 below makes
    // them available again.
    if (registry.count < registry.allocated) {
        menu = registry.menus[static_cast<size_t>(registry.count)];
    } else {
        menu = menu_new();
        registry.menus[static_cast<size_t>(registry.count)] = menu;
        registry.allocated++;
    }
    registry.count++;
    name_trim(name, len, menu->name);
    menu->state = PULLDOWN_BUILDING;
    menu->entry_count = 0;
    menu->fastkey_count = 0;
    registry.current = menu;
    registry.current_entry = nullptr;
    return menu;
}

// Both sides are trimmed by name_trim, so surrounding blanks do not matter, but upper and lower
// case do.
zpulldownmenu* pulldown_find(const char* name, int len)
{
    char key[PULLDOWN_NAME_TRIM + 1];
    name_trim(name, len, key);
    for (int i = 0; i < registry.count; i++) {
        zpulldownmenu* menu = registry.menus[static_cast<size_t>(i)];
        if (std::strcmp(menu->name, key) == 0)
            return menu;
    }
    return nullptr;
}

zpulldownentry* pulldown_add_entry(const char* name, int len, int32_t kind, const char* exe, const char* gosub,
                                   const uint8_t* selcode, int selcode_len, int32_t selectable,
                                   zpulldownmenu* target, int32_t divider)
{
    zpulldownmenu* menu = registry.current;
    if (menu == nullptr) {
        msgcode_set("NOSFRM");
        return nullptr;
    }
    if (menu->entry_count >= PULLDOWN_ENTRIES_MAX) {
        msgcode_set("UILSPA");
        return nullptr;
    }
    zpulldownentry* entry = nullptr;
    if (menu->entry_count < menu->entry_alloc) {
        entry = menu->entries[static_cast<size_t>(menu->entry_count)];
    } else {
        entry = new zpulldownentry();
        menu->entries[static_cast<size_t>(menu->entry_count)] = entry;
        menu->entry_alloc++;
    }
    *entry = zpulldownentry{};
    name_trim(name, len, entry->name);
    entry->divider = divider;
    entry->kind = kind;
    // The record has just been reset and one byte less than the buffer is copied, so the last byte
    // stays zero and ends the text.
    std::strncpy(entry->execute, exe, PULLDOWN_FILE_LEN - 1);
    std::strncpy(entry->gosub, gosub, PULLDOWN_FILE_LEN - 1);
    selcode_len = std::clamp(selcode_len, 0, PULLDOWN_SEL_LEN - 1);
    if (selcode_len > 0)
        std::memcpy(entry->selection, selcode, static_cast<size_t>(selcode_len));
    entry->selection_len = selcode_len;
    entry->selectable = selectable;
    // Just kind 3 and cascades carry a target, and a menu cannot be made its own target: such an
    // entry is added with none.
    entry->target = (kind == 3 || kind == PULLDOWN_CASCADE) && target != menu ? target : nullptr;
    menu->entry_count++;
    registry.current_entry = entry;
    return entry;
}

void pulldown_clear(zpulldownmenu* menu)
{
    if (menu != nullptr)
        clear_once(menu);
}

void pulldown_delete(const char* name, int len)
{
    zpulldownmenu* menu = pulldown_find(name, len);
    if (menu == nullptr)
        return;
    // Taken out before the walk, so a cascade below that leads back to this menu finds it gone and
    // does not clear it again.
    registry_remove(menu);
    clear_once(menu);
}

void pulldown_mark_selection(zpulldownmenu* menu)
{
    if (menu == nullptr)
        return;
    zpulldownmenu* seen[PULLDOWN_MENUS_MAX * 2];
    int nseen = 0;
    mark_once(menu, seen, &nseen);
}

// Adds to a menu found by name, whatever menu is current. An unknown menu and a full key list give
// the same code, and a key already present is added again rather than replaced.
void pulldown_add_fastkey(const char* name, int len, int32_t key, const char* exe, const char* gosub,
                          const uint8_t* selcode, int selcode_len)
{
    zpulldownmenu* menu = pulldown_find(name, len);
    if (menu == nullptr || menu->fastkey_count >= PULLDOWN_FASTKEYS_MAX) {
        msgcode_set("NOSFRM");
        return;
    }
    zfastkey* fk = nullptr;
    if (menu->fastkey_count < menu->fastkey_alloc) {
        fk = menu->fastkeys[static_cast<size_t>(menu->fastkey_count)];
    } else {
        fk = new zfastkey();
        menu->fastkeys[static_cast<size_t>(menu->fastkey_count)] = fk;
        menu->fastkey_alloc++;
    }
    *fk = zfastkey{};
    fk->key = key;
    std::strncpy(fk->execute, exe, PULLDOWN_FILE_LEN - 1);
    std::strncpy(fk->gosub, gosub, PULLDOWN_FILE_LEN - 1);
    selcode_len = std::clamp(selcode_len, 0, PULLDOWN_SEL_LEN - 1);
    if (selcode_len > 0)
        std::memcpy(fk->selection, selcode, static_cast<size_t>(selcode_len));
    fk->selection_len = selcode_len;
    menu->fastkey_count++;
}

// ---- Definitions

bool pulldown_def_shown(int n)
{
    zmenustate* m = menustate;
    if (m == nullptr || n < 1 || n > def_count())
        return false;
    const zpulldowndef* d = m->pulldowns[static_cast<size_t>(n)];
    if (d == nullptr)
        return false;
    int level = std::clamp<int>(m->level, 1, FORM_LEVELS_MAX);
    int32_t state = d->state[static_cast<size_t>(level)];
    zmenulevel* lv = menulevel_current();
    if (lv != nullptr && lv->left > 0)
        return state == 0;
    return state == 0 || state == 1;
}

// Drops the definitions above start and keeps start itself: with 5 defined and start 2, slots 5, 4
// and 3 go and the count becomes 2. A start at or above the count changes nothing.
void pulldown_defs_drop(int start)
{
    zmenustate* m = menustate;
    if (m == nullptr || zstate == nullptr)
        return;
    start = std::clamp(start, 1, PULLDOWN_DEFS_MAX);
    int count = def_count();
    for (int n = count; n > start; n--) {
        zpulldowndef*& d = m->pulldowns[static_cast<size_t>(n)];
        if (d == nullptr)
            continue;
        // The registered menu goes first, because its name is read from the definition deleted
        // below.
        if (d->registered != 0)
            pulldown_delete(d->name.data(), d->name_len);
        delete d;
        d = nullptr;
    }
    if (count > start)
        zstate->pulldown_defs = static_cast<int16_t>(start);
}

// ---- Commands

void pulldown_cmd()
{
    definition_cmd(false);
}

void mpulldown_cmd()
{
    definition_cmd(true);
}

void pdbutton_cmd()
{
    entry_cmd(PULLDOWN_BUTTON);
}

void pdcascade_cmd()
{
    entry_cmd(PULLDOWN_CASCADE);
}

void pdsubmenu_cmd()
{
    entry_cmd(PULLDOWN_SUBMENU);
}

// Marks the entry added last. With no entry to mark it does nothing and sets no code.
void pddivider_cmd()
{
    zpulldownmenu* menu = registry.current;
    if (menu != nullptr && menu->entry_count > 0 && registry.current_entry != nullptr)
        registry.current_entry->divider = 1;
}

// Moves into the submenu of the entry added last, so it has to follow that cascade before another
// entry is added. Clearing current_entry keeps a divider given at once from marking the parent's
// entry.
void pdbegin_cmd()
{
    zpulldownentry* entry = registry.current_entry;
    if (entry == nullptr || entry->target == nullptr) {
        msgcode_set("NOSFRM");
        return;
    }
    registry.current = entry->target;
    registry.current_entry = nullptr;
}

// An empty menu is refused and stays in its present state. A completed menu remains current; the
// command does not go back to the parent.
void endpull_cmd()
{
    zpulldownmenu* menu = registry.current;
    if (menu == nullptr || menu->entry_count == 0) {
        msgcode_set("PDNORD");
        return;
    }
    menu->state = PULLDOWN_COMPLETE;
}

void pdupdate_cmd()
{
    static char text[TEXT_MAX];
    int len = 0;
    if (!option_text(POS, text, TEXT_MAX, &len))
        return;
    zpulldownmenu* menu = len > 0 ? pulldown_find(text, len) : nullptr;
    if (menu == nullptr) {
        msgcode_set("NOSFRM");
        return;
    }
    uint8_t code[PULLDOWN_SEL_LEN];
    int code_len = 0;
    bool reselect = opt_given(KW_SELECTION);
    // Compiled before the registry is touched, so a wrong SELection text leaves the menu and the
    // current position as they were.
    if (reselect && !selection_code(code, &code_len))
        return;
    registry.current = menu;
    registry.current_entry = menu->entry_count > 0 ? menu->entries[0] : nullptr;
    if (reselect) {
        pulldown_mark_selection(menu);
    } else {
        // Without SELection the menu is emptied to be filled anew: its submenus leave the
        // registry, and it counts as being built until the end command completes it.
        pulldown_clear(menu);
        menu->state = PULLDOWN_BUILDING;
        registry.current = menu;
        registry.current_entry = nullptr;
    }
}

void fastkey_cmd()
{
    static char text[TEXT_MAX];
    int len = 0;
    if (!option_text(POS, text, TEXT_MAX, &len))
        return;
    if (len == 0) {
        msgcode_set("NOSFRM");
        return;
    }
    if (len != 1) {
        msgcode_set("UITBUF");
        return;
    }
    // Lower and upper case give the same key, so "f" is stored as "F". The cast matters because
    // toupper is undefined for negative character values.
    int32_t key = std::toupper(static_cast<unsigned char>(text[0]));
    if (!opt_given(KW_PULLDOWN) || !opt_given(KW_EXECUTE)) {
        msgcode_set("UIDMIS");
        return;
    }
    char menu_name[TEXT_MAX];
    int menu_len = 0;
    if (!option_text(KW_PULLDOWN, menu_name, TEXT_MAX, &menu_len))
        return;
    char exe[PULLDOWN_FILE_LEN];
    char gosub[PULLDOWN_FILE_LEN];
    uint8_t code[PULLDOWN_SEL_LEN];
    int code_len = 0;
    if (!file_names(exe, gosub) || !selection_code(code, &code_len))
        return;
    // The result is dropped; the call is made to find a condition that fails on evaluation before
    // the key is added.
    selection_true(code, code_len);
    if (!msgcode_ok())
        return;
    pulldown_add_fastkey(menu_name, menu_len, key, exe, gosub, code, code_len);
}
