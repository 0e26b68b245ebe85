// Files a design refers to and the standard-origin record. The list grows
// while it is walked: every file listed is opened into a scratch document
// in turn, read-only and with commands refused as in any replay, and the
// files its own log and menus name are added behind it.

#include "kernel/files/ref_files.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "kernel/files/open_file.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/model/cmd_log.h"
#include "kernel/model/document.h"
#include "kernel/model/stdv_menus.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

using namespace cmdno;

namespace {

constexpr int VALUE_LEN = 4097;
constexpr int LOG_TEXT_LEN = 4096;

// Copies at most CFN_TEXT_LEN - 1 characters and terminates the field, so a longer value is cut
// short. The field must have room for CFN_TEXT_LEN characters.
void text_field(char* field, const char* value)
{
    std::snprintf(field, CFN_TEXT_LEN, "%s", value);
}

// Returns false and leaves the field as it was when the variable can't be read.
bool read_text(zdoc_tag* doc, const std::string& name, char* field)
{
    // One buffer serves every call, so the value is copied out into the field before the next read
    // overwrites it.
    static char value[VALUE_LEN];
    if (!var_get_string(doc, name.c_str(), value))
        return false;
    text_field(field, value);
    return true;
}

// The quoted string's content or the blank-delimited word at p.
void argument_at(const char* p, char* argument)
{
    argument[0] = '\0';
    while (*p == ' ')
        ++p;
    const char* end = nullptr;
    if (*p == '\'' || *p == '"') {
        const char quote = *p++;
        end = std::strchr(p, quote);
        // A quote that is never closed takes the rest of the line as the argument.
        if (end == nullptr)
            end = p + std::strlen(p);
    } else {
        end = p;
        while (*end != '\0' && *end != ' ')
            ++end;
    }
    const size_t n = static_cast<size_t>(end - p);
    // The length is clipped before the cast to int, and the precision keeps the copy from running
    // on past the closing quote or blank.
    std::snprintf(argument, CFN_TEXT_LEN, "%.*s", static_cast<int>(n < CFN_TEXT_LEN ? n : CFN_TEXT_LEN - 1), p);
}

// The end of the first (command) word of a line.
const char* after_first_word(const char* line)
{
    const char* p = line;
    while (*p == ' ')
        ++p;
    while (*p != '\0' && *p != ' ')
        ++p;
    return p;
}

// Drops empty names, so callers can pass on an argument without first testing whether one was
// found.
void file_add(const char* name, bool search, int* count, int max, zfoundfile* list)
{
    if (name[0] != '\0')
        found_file_list_add(name, search, count, max, list);
}

}  // namespace

// Mode 1 reads the record into rec; any other mode writes rec to the document. The second flag
// picks the CFN.DSTD. group instead of CFN.STD. A read returns 1 only if file, type, frame,
// directory and resource are all present; after a 0, rec may hold the strings read before the
// missing one, with type still zero.
int cfn_record_access(zdoc_tag* doc, int mode, bool second, zcfnrec* rec)
{
    const std::string g = second ? "CFN.DSTD." : "CFN.STD.";
    if (mode == 1) {
        *rec = zcfnrec{};
        float type = 0.0f, old = 0.0f;
        bool ok = read_text(doc, g + "CFN$", rec->file) && var_get_real(doc, (g + "STYPE").c_str(), &type) &&
                  read_text(doc, g + "IFRM$", rec->frame) && read_text(doc, g + "DIR$", rec->dir) &&
                  read_text(doc, g + "RES$", rec->resource);
        if (ok) {
            // Numbers are kept as reals, so they are rounded rather than truncated: 2.9999 becomes
            // 3, not 2.
            rec->type = static_cast<int32_t>(std::lround(type));
            // OLDMN is the one optional value; a record without it still reads successfully, with
            // old_menu 0.
            rec->old_menu = var_get_real(doc, (g + "OLDMN").c_str(), &old) ? static_cast<int32_t>(std::lround(old)) : 0;
        }
        msgcode_clear();
        return ok ? 1 : 0;
    }
    var_define(doc, "CFN.");
    var_define(doc, g.c_str());
    // Clears what the two defines may have raised, before the values are set; nothing is cleared
    // after the sets.
    msgcode_clear();
    var_set_string(doc, (g + "CFN$").c_str(), rec->file);
    var_set_real(doc, (g + "STYPE").c_str(), static_cast<float>(rec->type));
    var_set_string(doc, (g + "IFRM$").c_str(), rec->frame);
    var_set_string(doc, (g + "DIR$").c_str(), rec->dir);
    var_set_string(doc, (g + "RES$").c_str(), rec->resource);
    var_set_real(doc, (g + "OLDMN").c_str(), static_cast<float>(rec->old_menu));
    return 1;
}

// Adds the first argument of each call to function found in text, ignoring case. For LIBRARY,
// "X=LIBRARY(parts, 3)" skips the word X, matches at L and adds "parts", which ends at the comma.
// The names go in with search off, unlike those taken from commands.
void text_library_references(const char* text, const char* function, int* count, int max, zfoundfile* list)
{
    const size_t flen = std::strlen(function);
    const char* p = text;
    while (*p != '\0') {
        const char c = *p;
        // Quoted text is stepped over whole, so a function name inside a string is not taken for a
        // call. An unclosed quote ends the scan.
        if (c == '\'' || c == '"' || c == '`') {
            const char* end = std::strchr(p + 1, c);
            p = end != nullptr ? end + 1 : p + std::strlen(p);
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++p;
            continue;
        }
        size_t i = 0;
        while (i < flen && p[i] != '\0' &&
               std::toupper(static_cast<unsigned char>(p[i])) == std::toupper(static_cast<unsigned char>(function[i])))
            ++i;
        if (i < flen) {
            // Skipping the whole word keeps LIBRARY from matching inside TLIBRARY, which is why
            // callers scan once for each name.
            while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '$' || *p == '.')
                ++p;
            continue;
        }
        const char* open = std::strchr(p, '(');
        if (open == nullptr)
            return;
        p = open + 1;
        while (*p == ' ')
            ++p;
        const char* end = p;
        while (*end != '\0' && *end != ',' && *end != ')' && *end != ' ')
            ++end;
        char argument[CFN_TEXT_LEN];
        const size_t n = static_cast<size_t>(end - p);
        std::snprintf(argument, sizeof argument, "%.*s", static_cast<int>(n < CFN_TEXT_LEN ? n : CFN_TEXT_LEN - 1), p);
        file_add(argument, false, count, max, list);
        // The scan resumes at the delimiter, so further calls on the same line are found too.
        p = end;
    }
}

// Leaves argument empty unless the line's command code equals code.
void logline_command_argument(const char* line, int code, char* argument)
{
    argument[0] = '\0';
    if (logline_command_code(line) != code)
        return;
    argument_at(after_first_word(line), argument);
}

void logline_include_argument(const char* line, int code, char* argument)
{
    argument[0] = '\0';
    if (logline_command_code(line) != code)
        return;
    for (const char* p = after_first_word(line); *p != '\0';) {
        while (*p == ' ')
            ++p;
        const char* w = p;
        while (*p != '\0' && *p != ' ')
            ++p;
        // Only a whole word of seven letters counts, in either case; the argument is whatever
        // follows it. If the word never appears, argument stays empty.
        if (p - w == 7 && strncasecmp(w, "INCLUDE", 7) == 0) {
            argument_at(p, argument);
            return;
        }
    }
}

void log_referenced_files(zdoc_tag* doc, int* count, int max, zfoundfile* list)
{
    zlogreader reader;
    if (log_reader_start(doc, &reader) == 0)
        return;
    auto line = std::make_unique<char[]>(LOG_TEXT_LEN);
    char argument[CFN_TEXT_LEN];
    while (log_reader_next(&reader, line.get()) != LOG_END) {
        if (line[0] == '\0')
            continue;
        // Each extractor empties argument when the line is another command, so a name from an
        // earlier line can't be added again.
        logline_include_argument(line.get(), C_LOOPHATCH, argument);
        file_add(argument, true, count, max, list);
        logline_command_argument(line.get(), C_GEOMTOOL, argument);
        file_add(argument, true, count, max, list);
        logline_command_argument(line.get(), C_IGEOMTOOL, argument);
        file_add(argument, true, count, max, list);
        text_library_references(line.get(), "LIBRARY", count, max, list);
        text_library_references(line.get(), "TLIBRARY", count, max, list);
    }
}

// Kinds 1 and 5 are scanned through their FORM$ strings and kind 2 through its DEF$ strings; other
// kinds are passed over. Menus and entries are numbered from 1, as in STDV.M2.V1.FORM$.
void stdv_referenced_files(zdoc_tag* doc, int* count, int max, zfoundfile* list)
{
    static char value[VALUE_LEN];
    const int menus = stdv_menu_count(doc);
    for (int n = 1; n <= menus; ++n) {
        const int kind = stdv_menu_kind(doc, n);
        char name[64];
        if (kind == 1 || kind == 5) {
            for (int k = 1, entries = stdv_menu_nvar(doc, n); k <= entries; ++k) {
                std::snprintf(name, sizeof name, "STDV.M%d.V%d.FORM$", n, k);
                if (var_get_string(doc, name, value)) {
                    text_library_references(value, "LIBRARY", count, max, list);
                    text_library_references(value, "TLIBRARY", count, max, list);
                }
            }
        } else if (kind == 2) {
            for (int k = 1, groups = stdv_menu_nrst(doc, n); k <= groups; ++k) {
                std::snprintf(name, sizeof name, "STDV.M%d.RAD%d.DEF$", n, k);
                if (var_get_string(doc, name, value)) {
                    text_library_references(value, "LIBRARY", count, max, list);
                    text_library_references(value, "TLIBRARY", count, max, list);
                }
            }
        }
    }
    msgcode_clear();
}

// Seeds the list from the two origin records, the log and the menus, then walks it. Returns the
// number of files listed, or 0 for a null document.
int design_referenced_files(zdoc_tag* doc, int max, zfoundfile* list)
{
    if (doc == nullptr)
        return 0;
    int count = 0;
    for (int second = 0; second <= 1; ++second) {
        zcfnrec rec;
        if (cfn_record_access(doc, 1, second == 1, &rec) == 0 || rec.file[0] == '\0')
            continue;
        // Directory and file are each shorter than CFN_TEXT_LEN, so the joined path always fits
        // here; one too long for a list entry is then skipped, along with the rest of that record.
        char path[CFN_TEXT_LEN * 2];
        std::snprintf(path, sizeof path, "%s%s", rec.dir, rec.file);
        if (std::strlen(path) >= CFN_TEXT_LEN)
            continue;
        // For the first record only, a type 4 file not found in its recorded directory is listed
        // by its bare name.
        if (second == 0 && rec.type == 4 && !fileexistsconst(path))
            std::snprintf(path, sizeof path, "%s", rec.file);
        file_add(path, true, &count, max, list);
        const size_t n = std::strlen(path);
        // The final w gives way to four letters, so the length grows by three, hence n + 3 in the
        // test: "part.w" (6) becomes "part.GEOM" (9). Both names are listed.
        if (rec.type == 6 && n > 0 && (path[n - 1] == 'w' || path[n - 1] == 'W') && n + 3 < CFN_TEXT_LEN) {
            std::strcpy(path + n - 1, "GEOM");
            file_add(path, true, &count, max, list);
        }
        if (rec.type == 3 && rec.frame[0] != '\0')
            file_add(rec.frame, false, &count, max, list);
    }
    log_referenced_files(doc, &count, max, list);
    stdv_referenced_files(doc, &count, max, list);
    // Each listed file is read for the files it refers to in turn; nothing
    // it holds runs, and nothing is written.
    zdoc_tag* const cur = current_doc_get();
    zview_tag* const view = current_view_get();
    const uint8_t replay = zstate->replay_mode;
    zstate->replay_mode = 1;
    // The scans raise count through its pointer, so it is compared afresh on each pass and newly
    // added files get their turn.
    for (int i = 0; i < count; ++i) {
        zdoc_tag* scratch = doc_new();
        auto scratch_view = std::make_unique<zview_tag>();
        current_doc_set(scratch);
        view_init(scratch_view.get());
        current_view_set(scratch_view.get());
        static char message[RESTORE_MESSAGE_LEN];
        int status = 0;
        zrestorereq req;
        req.message = message;
        req.status = &status;
        req.rebuild = true;
        file_open_by_name(scratch, list[i].path, req);
        // A file that fails to open stays in the list but adds nothing. For one that opens, the
        // log and menus are followed, not its origin records.
        if (msgcode_ok() && scratch->root != nullptr) {
            log_referenced_files(scratch, &count, max, list);
            stdv_referenced_files(scratch, &count, max, list);
        }
        // Keeps one file's failure from carrying over into the next file's test.
        msgcode_clear();
        // The caller's document and view become current again before the scratch ones are torn
        // down, so the current pointers never refer to freed objects.
        current_doc_set(cur);
        current_view_set(view);
        view_reset(scratch_view.get());
        doc_free(scratch);
    }
    zstate->replay_mode = replay;
    current_doc_set(cur);
    current_view_set(view);
    msgcode_clear();
    return count;
}
