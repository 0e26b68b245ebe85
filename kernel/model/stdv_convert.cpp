// Conversion of old parameter menus after a log restore.

#include "kernel/model/stdv_convert.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/model/undo_pools.h"
#include "kernel/core/zstate.h"
#include "kernel/model/cmd_log.h"
#include "kernel/model/stdv_menus.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/model/builtin_calls.h"

namespace {

// After a log restore, the code looks for parameter menus without visible variables whose entries
// only feed TEXT lines of the log, and moves their formulas into those lines. It first deletes
// entries that neither a later entry nor the log uses, then selects one menu whose remaining
// entries are all printed by TEXT lines. The log is then walked again, TEXT and old FITDESIGN
// lines are rewritten in place, and the menu is deleted last. The word scanner and the two line
// parsers serve that walk, and the use counters serve the deletion. Message codes raised on the
// way are replaced by the code found at the start.
constexpr int LINE_ROOM = 4096;
constexpr int MODE_EXPRESSION = 271;
constexpr int MODE_COMMAND = 272;

// Database field words a TEXT line may print; they name no menu variable.
const char* const DATABASE_WORDS[] = {
    "BDD$",         "DBREC.CUST.NAME$", "DBREC.OWNER.NAME$", "DBSLSPNAM(1)", "DBDSGNNAM(1)", "DBREC.DESC$",
    "DBREC.SDSC1$", "DBREC.SDSC2$",     "DBREC.SDSC3$",      "DBREC.AUTHR$", "DBREC.RVSUM$",
};

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Only the word is upper-cased, so the keyword must be given in capitals. Both must end together:
// "GAPS" does not match "GAP".
bool word_is(const char* word, const char* keyword)
{
    size_t i = 0;
    for (; word[i] != '\0' && keyword[i] != '\0'; ++i)
        if (upper(word[i]) != keyword[i])
            return false;
    return word[i] == '\0' && keyword[i] == '\0';
}

// One use of the variable by a text, stored as a row.
int text_use(const char* variable, const char* text, int n, int k, const char* own, int kind, int capacity,
             int* count, zlistingrow* table)
{
    // A text that names the variable several times still gets a single row. The kind tells which
    // text of the entry it was: 1 formula or radio default, 2 first check, 3 rounding step, 4
    // second check.
    if (text[0] == '\0' || model_builtin_hooks.var_use_count(false, MODE_EXPRESSION, variable, text) <= 0)
        return 0;
    return stdv_listing_row_add(variable, 1, n, k, own, static_cast<uint8_t>(kind), text, capacity, count, table);
}

// The text enclosed in double quotes with every double quote inside doubled.
std::string quoted(const char* text)
{
    // For example, 6" becomes "6""", with the inner quote doubled and the outer pair added.
    std::string out = "\"";
    for (const char* p = text; *p != '\0'; ++p) {
        out += *p;
        if (*p == '"')
            out += '"';
    }
    out += '"';
    return out;
}

// Replaces the text of a log entry.
void entry_text_replace(zundoline* entry, const std::string& text)
{
    // The old block is released before the new one is made, so the new text must not point into
    // it; the caller's string has its own storage.
    textblk_free(&entry->text);
    textblk_new(text.data(), static_cast<int>(text.size()), &entry->text);
}

bool is_parameter_menu_without_visible(zdoc_tag* doc, int n)
{
    char name[48];
    std::snprintf(name, sizeof name, "STDV.M%d.NVVAR", n);
    float v = 0.0f;
    // A missing NVVAR counts as no visible variables. The clear that follows keeps a code from the
    // failed read from leaking out.
    int visible = var_get_real(doc, name, &v) == 1 ? static_cast<int>(v + 0.5f) : 0;
    msgcode_clear();
    return stdv_menu_kind(doc, n) == 5 && visible == 0;
}

}  // namespace

// Finds the next blank-separated word at or after a position, which is clamped to the text. In
// "TEXT A$ 5" from 4 it gives start 5, end 7 and "A$"; passing end back in continues the scan.
// Without a further word it returns 0 with an empty word, which the callers' loops rely on. The
// word buffer needs room for the whole text and its terminator.
int text_next_word(const char* text, int position, int* start, int* end, char* word)
{
    int i = position < 0 ? 0 : position;
    int length = static_cast<int>(std::strlen(text));
    if (i > length)
        i = length;
    while (i < length && is_blank(text[i]))
        ++i;
    *start = i;
    int j = i;
    while (j < length && !is_blank(text[j]))
        ++j;
    *end = j;
    std::memcpy(word, text + i, static_cast<size_t>(j - i));
    word[j - i] = '\0';
    return j > i ? 1 : 0;
}

// Returns the one-based position of the operand that a TEXT line prints, or 0 when the operand is
// of no known form. "TEXT A$ 10 20" gives 6 and the name "A$". Only names that could be a menu
// variable are filled in; for database operands the position is returned with an empty name, so
// callers must test both.
int logline_text_source(const char* line, char* name)
{
    name[0] = '\0';
    size_t length = std::strlen(line);
    if (length < 11 || std::strncmp(line, "TEXT", 4) != 0)
        return 0;
    std::vector<char> word(length + 1);
    int start = 0;
    int end = 0;
    if (text_next_word(line, 4, &start, &end, word.data()) == 0)
        return 0;
    std::string w(word.data());
    for (char& c : w)
        c = upper(c);
    const size_t n = w.size();
    // At most six characters ending in "$" fit the seven-byte name with its terminator.
    if (n >= 2 && n <= 6 && w[0] >= 'A' && w[0] <= 'Z' && w[n - 1] == '$') {
        std::snprintf(name, 7, "%s", w.c_str());
        return start + 1;
    }
    // The prefix is nine characters long, so at least ten are needed for the closing parenthesis
    // to be a character of its own.
    if (n >= 10 && w.compare(0, 9, "DBGETUSR(") == 0 && w[n - 1] == ')')
        return start + 1;
    for (const char* field : DATABASE_WORDS)
        if (w == field)
            return start + 1;
    return 0;
}

// Splits an old FITDESIGN line into its parts. "FITDESIGN WINDOW 0 0 9 9 GAP 5 3 2 ITEMREF 7"
// gives window "WINDOW 0 0 9 9", gap1 "5", gap2 "3 2" and item "7". The outputs are filled only
// after the whole line has matched, so on 0 all four are empty.
int logline_parse_old_fitdesign(const char* line, char* window, char* item, char* gap1, char* gap2)
{
    window[0] = item[0] = gap1[0] = gap2[0] = '\0';
    size_t length = std::strlen(line);
    if (length < 17 || std::strncmp(line, "FITDESIG", 8) != 0)
        return 0;
    std::vector<char> word(length + 1);
    int start = 0;
    int end = 0;
    // The command word, then WINDOW.
    text_next_word(line, 0, &start, &end, word.data());
    if (text_next_word(line, end, &start, &end, word.data()) == 0 || !word_is(word.data(), "WINDOW"))
        return 0;
    // The start is that of the word WINDOW itself, so the keyword stays in the copied part and the
    // new command needs no second one.
    const int window_start = start;
    int window_end = end;
    int values = 0;
    while (text_next_word(line, end, &start, &end, word.data()) != 0 && !word_is(word.data(), "GAP")) {
        window_end = end;
        ++values;
    }
    // If the line ended before GAP, the word is empty here and the line is refused; so is a WINDOW
    // without values.
    if (values == 0 || !word_is(word.data(), "GAP"))
        return 0;
    // Two value groups after GAP, then ITEMREF and its argument.
    if (text_next_word(line, end, &start, &end, word.data()) == 0 || word_is(word.data(), "ITEMREF"))
        return 0;
    std::string first(word.data());
    const int second_start = end;
    // Stays -1 when ITEMREF directly follows the first gap value, which marks the second group as
    // missing.
    int second_end = -1;
    while (text_next_word(line, end, &start, &end, word.data()) != 0 && !word_is(word.data(), "ITEMREF"))
        second_end = end;
    if (second_end < 0 || !word_is(word.data(), "ITEMREF"))
        return 0;
    std::string reference;
    if (text_next_word(line, end, &start, &end, word.data()) == 0)
        return 0;
    reference = word.data();
    std::memcpy(window, line + window_start, static_cast<size_t>(window_end - window_start));
    window[window_end - window_start] = '\0';
    std::strcpy(gap1, first.c_str());
    // The second group starts where the first value ended, on a blank, so leading blanks are
    // skipped before copying.
    int s = second_start;
    while (s < second_end && is_blank(line[s]))
        ++s;
    std::memcpy(gap2, line + s, static_cast<size_t>(second_end - s));
    gap2[second_end - s] = '\0';
    std::strcpy(item, reference.c_str());
    return 1;
}

int stdv_entry_uses_variable(zdoc_tag* doc, const char* variable, int n, int k, int capacity, int* count,
                             zlistingrow* table)
{
    // A radio group has just its default text to search, while a variable entry has a formula, two
    // checks and a rounding step, each listed as a row of its own. The static buffers make this
    // function unfit for nested or concurrent calls.
    if (stdv_menu_kind(doc, n) == 2) {
        static char own[2001];
        static char text[2001];
        if (stdv_radio_default(doc, n, k, text) == 0)
            return 0;
        stdv_item_value(doc, n, k, own);
        // The listing shows at most seven characters of the name.
        own[7] = '\0';
        return text_use(variable, text, n, k, own, 1, capacity, count, table);
    }
    static zstdvvar entry;
    if (stdv_var_read(doc, false, n, k, &entry) == 0)
        return 0;
    int uses = text_use(variable, entry.formula, n, k, entry.name, 1, capacity, count, table);
    uses += text_use(variable, entry.check, n, k, entry.name, 2, capacity, count, table);
    uses += text_use(variable, entry.check2, n, k, entry.name, 4, capacity, count, table);
    uses += text_use(variable, entry.round_step, n, k, entry.name, 3, capacity, count, table);
    return uses;
}

int stdv_menu_uses_variable(zdoc_tag* doc, const char* variable, int n, int first, int capacity, int* count,
                            zlistingrow* table)
{
    // The upper bound depends on the menu kind: radio groups or variables. A first entry beyond it
    // gives no uses, which happens when the caller asks for the entries after the last one.
    int last = stdv_menu_kind(doc, n) == 2 ? stdv_menu_nrst(doc, n) : stdv_menu_nvar(doc, n);
    int uses = 0;
    for (int k = first < 1 ? 1 : first; k <= last; ++k)
        uses += stdv_entry_uses_variable(doc, variable, n, k, capacity, count, table);
    return uses;
}

// Stops at the first log line that uses the variable and leaves that line in the caller's buffer.
// The lines are searched as commands, unlike menu texts, which are searched as expressions.
int log_mentions_variable(zdoc_tag* doc, const char* variable, char* line)
{
    zlogreader reader;
    if (log_reader_start(doc, &reader) == 0)
        return 0;
    while (log_reader_next(&reader, line) != 0) {
        if (line[0] != '\0' && model_builtin_hooks.var_use_count(false, MODE_COMMAND, variable, line) > 0)
            return 1;
    }
    return 0;
}

int stdv_entry_is_used(zdoc_tag* doc, int n, int k, int capacity, int* count, zlistingrow* table, int* log_flag,
                       char* line)
{
    *log_flag = 0;
    static char variable[2001];
    if (stdv_item_value(doc, n, k, variable) == 0 || variable[0] == '\0')
        return 0;
    // Only what comes later counts as a use: for entry 2 of menu 3 these are entries 3 and up of
    // menu 3, then menus 4 and up. Earlier entries are not searched. The log is reported apart,
    // through the flag, and does not add to the returned count.
    int uses = stdv_menu_uses_variable(doc, variable, n, k + 1, capacity, count, table);
    const int menus = stdv_menu_count(doc);
    for (int i = n + 1; i <= menus; ++i)
        uses += stdv_menu_uses_variable(doc, variable, i, 1, capacity, count, table);
    *log_flag = log_mentions_variable(doc, variable, line);
    return uses;
}

// Collects the distinct menu-variable names printed by TEXT lines, in order of first appearance,
// and stops when the list is full. Database operands come with an empty name and are skipped.
int log_text_variables(zdoc_tag* doc, int max, char (*names)[7])
{
    zlogreader reader;
    if (log_reader_start(doc, &reader) == 0)
        return 0;
    std::unique_ptr<char[]> line(new char[LINE_ROOM + 1]);
    char name[7];
    int count = 0;
    while (count < max && log_reader_next(&reader, line.get()) != 0) {
        if (logline_text_source(line.get(), name) == 0 || name[0] == '\0')
            continue;
        bool listed = false;
        for (int i = 0; i < count && !listed; ++i)
            listed = std::strcmp(names[i], name) == 0;
        if (!listed)
            std::memcpy(names[count++], name, 7);
    }
    return count;
}

// Returns 1 after converting one menu, otherwise 0. Unused entries deleted during the search stay
// deleted even when no menu is selected and the result is 0.
int stdv_convert_old_menus(zdoc_tag* doc)
{
    if (doc == nullptr || stdv_menu_count(doc) <= 1)
        return 0;
    zlogreader reader;
    // This start only tests that there is a log to read; the reader is started anew before the
    // rewriting.
    if (log_reader_start(doc, &reader) == 0)
        return 0;
    const zmsgcode before = zstate->msgcode;
    std::unique_ptr<zstdvmenu[]> menus(new zstdvmenu[STDV_CONVERT_MENUS]);
    const int menu_count = stdv_menus_read(doc, nullptr, STDV_CONVERT_MENUS, menus.get());
    std::unique_ptr<char[][7]> text_names(new char[LOG_TEXT_VARIABLES_MAX][7]);
    const int text_count = log_text_variables(doc, LOG_TEXT_VARIABLES_MAX, text_names.get());
    std::unique_ptr<zlistingrow[]> table(new zlistingrow[STDV_USE_ROWS]);
    std::unique_ptr<char[]> line(new char[LINE_ROOM + 1]);
    std::unique_ptr<zstdvvar> entry(new zstdvvar);

    int selected = 0;
    for (int n = 1; n <= menu_count; ++n) {
        // The count comes from the copy read before the deletions, so it is lowered by hand with
        // each entry deleted.
        int entries = menus[n - 1].nvar;
        if (entries < 1 || !is_parameter_menu_without_visible(doc, n))
            continue;
        // Going from last to first keeps the numbers of the entries still to visit unchanged by a
        // deletion. It also frees chains: if entry 1 is used only by the formula of unused entry
        // 2, entry 2 goes first and entry 1 is then unused too.
        for (int k = entries; k >= 1; --k) {
            int rows = 0;
            int log_flag = 0;
            // The order of the conditions matters: the first call sets the log flag that the
            // second reads, and the deletion runs only when both found no use.
            if (stdv_entry_is_used(doc, n, k, STDV_USE_ROWS, &rows, table.get(), &log_flag, line.get()) == 0 &&
                log_flag == 0 && stdv_entry_delete(doc, n, k) == 1)
                --entries;
        }
        // A menu left without entries qualifies at once. Otherwise each remaining entry must be of
        // kind 4 and printed by a TEXT line, since other entries have no place in the log to carry
        // their formula.
        bool qualifies = entries == 0;
        if (!qualifies) {
            qualifies = true;
            for (int k = 1; k <= entries && qualifies; ++k) {
                if (stdv_var_read(doc, false, n, k, entry.get()) == 0 || entry->kind != 4) {
                    qualifies = false;
                    break;
                }
                bool listed = false;
                for (int i = 0; i < text_count && !listed; ++i)
                    listed = std::strcmp(text_names[i], entry->name) == 0;
                qualifies = listed;
            }
        }
        // A later match replaces an earlier one, so if menus 2 and 4 qualify, only menu 4 is
        // converted.
        if (qualifies)
            selected = n;
    }
    if (selected == 0) {
        msgcode_clear();
        zstate->msgcode = before;
        return 0;
    }

    // The selected menu's entries, for the TEXT lines that print them.
    const int entries = stdv_menu_nvar(doc, selected);
    // These are copies, so the rewriting needs no further reads from the menu.
    std::vector<zstdvvar> vars;
    for (int k = 1; k <= entries; ++k)
        if (stdv_var_read(doc, false, selected, k, entry.get()) != 0)
            vars.push_back(*entry);
    const size_t room = LINE_ROOM + 1;
    std::unique_ptr<char[]> window(new char[room]);
    std::unique_ptr<char[]> item(new char[room]);
    std::unique_ptr<char[]> gap1(new char[room]);
    std::unique_ptr<char[]> gap2(new char[room]);
    if (log_reader_start(doc, &reader) != 0) {
        for (;;) {
            // Taken before the read, because the read moves the reader on; afterwards reader.entry
            // would no longer be the entry this line came from.
            zundoline* current = reader.entry;
            if (log_reader_next(&reader, line.get()) == 0)
                break;
            if (current == nullptr || current->text == nullptr)
                continue;
            char name[7];
            int position = logline_text_source(line.get(), name);
            const zstdvvar* var = nullptr;
            if (position > 0 && name[0] != '\0')
                for (const zstdvvar& v : vars)
                    if (std::strcmp(v.name, name) == 0)
                        var = &v;
            std::string rewritten;
            if (var != nullptr) {
                int start = 0;
                int end = 0;
                std::vector<char> word(std::strlen(line.get()) + 1);
                // The returned position is one-based, hence the minus one. The scan is repeated to
                // get the end of the operand, from where the rest of the line is kept.
                text_next_word(line.get(), position - 1, &start, &end, word.data());
                std::string formula = quoted(var->formula);
                // An empty description falls back to the formula, and an empty text to the
                // description. With formula B$ and neither of the others, "TEXT A$ 5 5" becomes
                // TEXT "B$" FILENUM 1 DESC "B$" CALCEXP "B$" 5 5.
                std::string desc = var->desc[0] != '\0' ? quoted(var->desc) : formula;
                std::string value = var->text[0] != '\0' ? quoted(var->text) : desc;
                rewritten = "TEXT " + value + " FILENUM 1 DESC " + desc + " CALCEXP " + formula + (line.get() + end);
            } else if (logline_parse_old_fitdesign(line.get(), window.get(), item.get(), gap1.get(), gap2.get())) {
                // This applies to old FITDESIGN lines throughout the log, whether or not they have
                // to do with the selected menu.
                rewritten = std::string("FILEWIN ") + window.get() + " OFFSET " + gap1.get() + " " + gap2.get() +
                            " LAYER 0 FILETYPE 2 FILENUM 1 ITEMREF " + item.get();
            }
            // A rewritten line too long for the log stays as it was.
            if (!rewritten.empty() && rewritten.size() < LINE_ROOM)
                entry_text_replace(current, rewritten);
        }
    }
    // The menu goes only now, after the TEXT lines have been given its formulas.
    stdv_menu_delete(doc, selected);
    msgcode_clear();
    zstate->msgcode = before;
    return 1;
}
