// DICtionary: reads the mode and its arguments from the command's positional
// values and hands the work to the phrase dictionary (kernel/builtins); also
// the translation of the menu labels and the sharing of a new translation
// with the phrases a routine has already used.

#include "kernel/commands/dict_cmd.h"

#include <cmath>
#include <cstring>

#include "kernel/runtime/phrase_dict.h"
#include "kernel/core/text_routines.h"
#include "kernel/menus/menu_state.h"
#include "kernel/model/document.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int MODE_SWITCH = 1;
constexpr int MODE_GET = 2;
constexpr int MODE_OUT = 3;
constexpr int MODE_VAR = 4;
constexpr int MODE_ADD = 5;

// The text of a chain into buf (room for PHRASE_TEXT_MAX); its length.
int chain_get(const ztextstrblk_tag* chain, char* buf)
{
    int16_t len = 0;
    if (chain != nullptr)
        textblk_get_max(chain, buf, PHRASE_TEXT_MAX, &len);
    return len;
}

bool chain_equals(const ztextstrblk_tag* chain, const char* text, int length)
{
    if (textblk_length(chain) != length)
        return false;
    char buf[PHRASE_TEXT_MAX];
    return chain_get(chain, buf) == length && std::memcmp(buf, text, static_cast<size_t>(length)) == 0;
}

// Sets the dictionary file name from the first positional text: "UIFLNG" for
// a name over 260 characters, which leaves the known name as it was.
bool name_from_text()
{
    int len = 0;
    const char* text = optstr_ptr(opt_first_text(OPTARG_POSITIONAL), &len);
    if (text == nullptr || len <= 0) {
        msgcode_set("UIDMIS");
        return false;
    }
    if (len > PHRASE_NAME_LEN) {
        msgcode_set("UIFLNG");
        return false;
    }
    std::memset(phrase_state.dict_name, 0, PHRASE_NAME_LEN);
    std::memcpy(phrase_state.dict_name, text, static_cast<size_t>(len));
    return true;
}

int dict_name_length()
{
    const void* end = std::memchr(phrase_state.dict_name, '\0', PHRASE_NAME_LEN);
    return end != nullptr ? static_cast<int>(static_cast<const char*>(end) - phrase_state.dict_name)
                          : PHRASE_NAME_LEN;
}

// The source of the running routine: the name of the nearest level, from the
// current one down, that a file or routine was entered by (kind 3 or less);
// the resumed and GOSUB levels run the same source as their file.
const char* routine_source()
{
    for (int level = zstate->depth; level >= 1 && level < LEVEL_COUNT; --level)
        if (zstate->levels[static_cast<size_t>(level)].kind <= LEVEL_PROGRAM_PLAIN)
            return zstate->levels[static_cast<size_t>(level)].source_name;
    return "";
}

// Replaces labels equal to from (blank-padded) by to in the 10-character fields.
void labels_swap(std::array<std::array<char, SOFTKEY_LABEL_LEN>, SOFTKEY_COUNT>& labels, const char* from,
                 int from_len, const char* to, int to_len)
{
    for (auto& label : labels) {
        if (static_cast<int>(field_len(label)) == from_len &&
            std::memcmp(label.data(), from, static_cast<size_t>(from_len)) == 0)
            field_set_span(label.data(), SOFTKEY_LABEL_LEN, to, static_cast<size_t>(to_len));
    }
}

// The variable's text (room for PHRASE_TEXT_MAX + 1); "UIVTYP" for a variable
// that is not a text.
int var_text(zdoc_tag* doc, const zvarname* name, char* buf)
{
    if (name->kind != VARKIND_STRING) {
        msgcode_set("UIVTYP");
        return 0;
    }
    int len = 0;
    var_get_string_packed(doc, name, buf, &len);
    return len;
}

void var_mode(bool add)
{
    zdoc_tag* doc = current_doc_get();
    const int count = zstate->stmt_name_count;
    if (count < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    const zvarname* first = &zstate->stmt_names[1];
    const bool in_routine = zstate->depth >= 1;
    if (add && (count < 2 || !in_routine))
        return;
    vars_declare_listed(doc);
    if (msgcode_is("UIVDEF"))
        msgcode_clear();
    if (!msgcode_ok())
        return;
    if (count == 1) {
        if (first->kind == VARKIND_REAL)
            var_set_real_packed(doc, first, true, phrase_state.translate ? 1.0f : 0.0f);
        else if (first->kind == VARKIND_STRING)
            var_set_string_packed(doc, first, true, phrase_state.dict_name, dict_name_length());
        else
            msgcode_set("UIVTYP");
        return;
    }
    const zvarname* second = &zstate->stmt_names[2];
    char phrase[PHRASE_TEXT_MAX + 1];
    int len = var_text(doc, first, phrase);
    if (!msgcode_ok())
        return;
    if (len > PHRASE_TEXT_MAX) {
        msgcode_set("UITBUF");
        return;
    }
    if (!add) {
        if (in_routine && len > 0) {
            zphrase* found = nullptr;
            phrase_lookup(false, routine_source(), zstate->line_number, &found, phrase, &len);
        }
        if (second->kind != VARKIND_STRING) {
            msgcode_set("UIVTYP");
            return;
        }
        var_set_string_packed(doc, second, true, phrase, len);
        return;
    }
    char translation[PHRASE_TEXT_MAX + 1];
    const int translation_len = var_text(doc, second, translation);
    if (!msgcode_ok() || len <= 0)
        return;
    zphrase* entry = nullptr;
    phrase_lookup(true, routine_source(), zstate->line_number, &entry, phrase, &len);
    if (entry == nullptr)
        return;
    // The level lists share the dictionary's translation texts: those that
    // held the old one move to the new one before the old one is freed.
    ztextstrblk_tag* old = entry->translations[0];
    ztextstrblk_tag* fresh = nullptr;
    textblk_new(translation, translation_len, &fresh);
    entry->translations[0] = fresh;
    if (old != nullptr) {
        for (zphrase* list : phrase_state.levels)
            for (zphrase* e = list; e; e = e->next)
                if (e->translations[0] == old)
                    e->translations[0] = fresh;
        for (zphrase* list : phrase_state.history)
            for (zphrase* e = list; e; e = e->next)
                if (e->translations[0] == old)
                    e->translations[0] = fresh;
        textblk_free(&old);
    }
    dict_share_translation(entry);
}

}  // namespace

void dict_apply_to_menus()
{
    zphrasedict* dict = phrase_main_dict();
    if (dict == nullptr || menustate == nullptr)
        return;
    for (zphrase* e = dict->first; e; e = e->next) {
        if (e->translations[0] == nullptr)
            continue;
        const int phrase_len = textblk_length(e->key);
        const int translation_len = textblk_length(e->translations[0]);
        if (phrase_len > SOFTKEY_LABEL_LEN || translation_len > SOFTKEY_LABEL_LEN)
            continue;
        char phrase[SOFTKEY_LABEL_LEN];
        char translation[SOFTKEY_LABEL_LEN];
        int16_t got = 0;
        textblk_get_max(e->key, phrase, SOFTKEY_LABEL_LEN, &got);
        textblk_get_max(e->translations[0], translation, SOFTKEY_LABEL_LEN, &got);
        const bool on = phrase_state.translate != 0;
        const char* from = on ? phrase : translation;
        const char* to = on ? translation : phrase;
        const int from_len = on ? phrase_len : translation_len;
        const int to_len = on ? translation_len : phrase_len;
        labels_swap(menustate->softkeys, from, from_len, to, to_len);
        for (zmenulevel* level : menustate->levels)
            if (level != nullptr)
                labels_swap(level->softkeys, from, from_len, to, to_len);
    }
}

void dict_share_translation(const zphrase* entry)
{
    if (entry == nullptr || entry->key == nullptr)
        return;
    char phrase[PHRASE_TEXT_MAX];
    const int len = chain_get(entry->key, phrase);
    for (int level = PHRASE_LEVELS; level >= 1; --level)
        for (zphrase* e = phrase_state.levels[static_cast<size_t>(level)]; e; e = e->next)
            if (e != entry && chain_equals(e->key, phrase, len)) {
                e->translations[0] = entry->translations[0];
                return;
            }
}

void dictionary_cmd()
{
    if (!opt_given(OPTARG_POSITIONAL) || opt_value_count(OPTARG_POSITIONAL) < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    const float value = optval(opt_first_value(OPTARG_POSITIONAL));
    const int mode = std::isfinite(value) && value < 1e6f ? static_cast<int>(value + 0.5f) : 6;
    if (mode <= MODE_SWITCH) {
        if (phrase_state.dict_name[0] != '\0') {
            phrase_state.translate = mode == MODE_SWITCH ? 1 : 0;
            dict_apply_to_menus();
        } else {
            phrase_state.translate = 0;
        }
        return;
    }
    switch (mode) {
    case MODE_GET: {
        const bool known = phrase_state.dict_name[0] != '\0';
        if (!name_from_text())
            return;
        phrase_dict_read(known);
        phrase_state.translate = 1;
        return;
    }
    case MODE_OUT:
        if (opt_text_count(OPTARG_POSITIONAL) > 0 && !name_from_text())
            return;
        phrase_dict_write();
        return;
    case MODE_VAR:
    case MODE_ADD:
        var_mode(mode == MODE_ADD);
        return;
    default:
        phrase_level_list(zstate->depth, routine_source());
        return;
    }
}
