// Defaults, records and variable commands. DEFAULT reads the defaults table
// (a menu tree under "&DEF.DFLT.") and the field definitions under "DEF.";
// RECORD keeps the level's current records; DV walks variable indexes for
// names that match patterns; COLORTABle reads a text file into a record.

#include "kernel/menus/default_cmds.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/core/numfmt.h"
#include "kernel/core/parser_numbers.h"
#include "kernel/core/text_routines.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_store.h"
#include "kernel/core/varname.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/level.h"
#include "kernel/runtime/option_access.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

using namespace kwno;

namespace {

constexpr float BOUND_OPEN = 9999999.0f;    // a missing limit
constexpr float BOUND_CONVERT = 999999.0f;  // bounds beyond this stay as they are
constexpr int VAR_TEXT_MAX = 4097;

// Forms whose definitions carry a minimum, a maximum and a value. The other accepted forms are C
// and R, with a value alone, and F, with a file name.
bool is_bounded(char form)
{
    return form == 'I' || form == 'M' || form == 'N' || (form >= 'W' && form <= 'Z');
}

// A length read in the form's unit, turned into the document's.
float form_convert(char form, float v, float unit)
{
    // Such limits mean no limit and are not lengths. Divided by 25.4, 9999999 would become about
    // 393701 and pass for a real bound.
    if (std::fabs(v) > BOUND_CONVERT)
        return v;
    const bool inch_doc = unit > 1.5f;
    if (form == 'M' && inch_doc)
        return v / 25.4f;
    if (form == 'I' && !inch_doc)
        return v * 25.4f;
    return v;
}

std::string var_text(zdoc_tag* doc, const char* name)
{
    // Zeroed first, so a read that writes nothing gives an empty text.
    std::array<char, VAR_TEXT_MAX> buf{};
    var_get_string(doc, name, buf.data());
    return std::string(buf.data());
}

// Pass ok where a failed read must be told from a stored 0; without it the caller sees the number
// alone.
float var_real(zdoc_tag* doc, const char* name, bool* ok = nullptr)
{
    float v = 0.0f;
    int r = var_get_real(doc, name, &v);
    if (ok != nullptr)
        *ok = r != 0;
    return v;
}

// Blank-separated tokens of a text.
std::vector<std::string> tokens_of(const std::string& text)
{
    // Runs of blanks give no empty tokens, so an index into the result counts real words. Only the
    // blank separates; a tab stays inside its token.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ')
            ++j;
        if (j > i)
            out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

float token_number(const std::string& t)
{
    // For the text 2.5 the digits then stand at positions 1 to 3, the limits passed below.
    std::string padded = " " + t;  // positions count from 1
    float v = 0.0f;
    text_parse_number(padded.c_str(), 1, static_cast<int>(t.size()), &v);
    return v;
}

// One definition that matches the field. The number is the d of its DEF.D name, which a conflict
// reports back. The form decides what is filled: file for F, value for C and R, all three numbers
// for the bounded forms; the rest stays empty or 0.
struct zdefinition {
    int number;
    char form;
    std::string file;
    float min, max, value;
};

// The target record's member: VARiable's first name plus the part.
bool member_name(const char* part, zvarname* out)
{
    // Statement names count from 1, so entry 1 exists as soon as the count is 1.
    if (zstate->stmt_name_count < 1) {
        msgcode_set("UIDMIS");
        return false;
    }
    if (!varname_with_part(&zstate->stmt_names[1], part, out)) {
        // A code already set by varname_with_part is kept; UIVLNG only fills in when there is
        // none.
        if (msgcode_ok())
            msgcode_set("UIVLNG");
        return false;
    }
    return true;
}

// Has no return value: on failure nothing is written and the code stays in msgcode, which callers
// check before they go on.
void member_real(zdoc_tag* doc, const char* part, float v)
{
    zvarname n{};
    if (member_name(part, &n))
        var_set_real_packed(doc, &n, true, v);
}

}  // namespace

// Finds the field's data text in the defaults table, collects the definitions of the same name,
// then works out one value or a conflict. The field must be in the table in either case.
// Definitions win over the table's own values, but the fifth word of its data still decides
// between their defaults. The result goes into members of the record named by VARiable.
void default_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    char field_buf[VAR_TEXT_MAX];
    int field_len = 0;
    opt_get_text(K_POSITIONAL, field_buf, &field_len);
    if (!msgcode_ok())
        return;
    const std::string field(field_buf, static_cast<size_t>(field_len));
    // 1 asks for the lower limit, 2 for the upper one and 0 for the default value.
    const float rnd = var_real(doc, "&RNDTYP");
    const int round_type = static_cast<int16_t>(rnd);

    // The data text of the field in the defaults table.
    std::string data;
    bool found = false;
    const int nodes = static_cast<int>(var_real(doc, "&DEF.DFLT.NUMNOD"));
    char name[96];
    // Two levels: nodes, and the records of each node, whose TER$ holds a field name. The first
    // exact match wins, and found ends both loops.
    for (int r = 1; r <= nodes && !found; ++r) {
        std::snprintf(name, sizeof name, "&DEF.DFLT.R%d.NUMREC", r);
        const int recs = static_cast<int>(var_real(doc, name));
        for (int n = 1; n <= recs && !found; ++n) {
            std::snprintf(name, sizeof name, "&DEF.DFLT.R%d.N%d.TER$", r, n);
            if (var_text(doc, name) != field)
                continue;
            std::snprintf(name, sizeof name, "&DEF.DFLT.R%d.N%d.ZDATA.REC1$", r, n);
            data = var_text(doc, name);
            found = true;
        }
    }
    if (!found) {
        msgcode_set("DEFNOT");
        return;
    }

    // The definitions of the field.
    std::vector<zdefinition> defs;
    bool ok = false;
    // When the count cannot be read, ok stays false, the loop does not run, and the table's own
    // data is used below.
    const int nd = static_cast<int>(var_real(doc, "DEF.ND", &ok));
    for (int d = 1; ok && d <= nd; ++d) {
        std::snprintf(name, sizeof name, "DEF.D%d.NAME$", d);
        if (var_text(doc, name) != field)
            continue;
        std::snprintf(name, sizeof name, "DEF.D%d.FORM$", d);
        const std::string form = var_text(doc, name);
        const char f = form.empty() ? ' ' : form[0];
        zdefinition def{d, f, {}, 0.0f, 0.0f, 0.0f};
        if (f == 'F') {
            std::snprintf(name, sizeof name, "DEF.D%d.FILE$", d);
            def.file = var_text(doc, name);
        } else if (is_bounded(f) || f == 'C' || f == 'R') {
            std::snprintf(name, sizeof name, "DEF.D%d.VALUE", d);
            def.value = var_real(doc, name);
            if (is_bounded(f)) {
                std::snprintf(name, sizeof name, "DEF.D%d.MIN", d);
                def.min = var_real(doc, name);
                std::snprintf(name, sizeof name, "DEF.D%d.MAX", d);
                def.max = var_real(doc, name);
            }
        } else {
            // A missing form, taken as a blank, or an unknown letter is passed over without a
            // code.
            continue;
        }
        // Checked before the push, so exactly the maximum number of definitions still passes and
        // one more gives UIDVAL.
        if (static_cast<int>(defs.size()) == DEFAULT_DEFINITIONS_MAX) {
            msgcode_set("UIDVAL");
            return;
        }
        defs.push_back(def);
    }

    const std::vector<std::string> tok = tokens_of(data);
    // A unit of 0 or less counts as 1, which form_convert takes as not inch.
    const float unit = doc->unit > 0.0f ? doc->unit : 1.0f;
    bool conflict = false;
    float value = 0.0f;
    std::string file;
    char form = ' ';
    if (defs.empty()) {
        form = tok.empty() || tok[0].empty() ? ' ' : tok[0][0];
        if (form == 'C' || form == 'R') {
            if (tok.size() < 2) {
                msgcode_set("DEFNOT");
                return;
            }
            value = token_number(tok[1]);
        } else if (form == 'F') {
            if (tok.size() < 2) {
                msgcode_set("DEFNOT");
                return;
            }
            file = tok[1];
        } else if (is_bounded(form)) {
            if (round_type < 0 || round_type > 2) {
                msgcode_set("UIDVAL");
                return;
            }
            // The words after the form letter are lower limit, upper limit and default. The data M
            // 10 50 25 gives 10 for round type 1, 50 for 2 and 25 for 0.
            const size_t at = round_type == 1 ? 1 : round_type == 2 ? 2 : 3;
            if (tok.size() <= at) {
                msgcode_set("UIDMIS");
                return;
            }
            // A limit word that begins with a minus stands for no limit and becomes -9999999 below
            // or 9999999 above. The default word is parsed as a number, its sign included.
            if (tok[at][0] == '-' && round_type != 0)
                value = round_type == 1 ? -BOUND_OPEN : BOUND_OPEN;
            else
                value = form_convert(form, token_number(tok[at]), unit);
        } else {
            msgcode_set("DEFNOT");
            return;
        }
    } else {
        // The form of the first definition decides how all of them are compared.
        const zdefinition& first = defs[0];
        form = first.form;
        if (form == 'C' || form == 'R') {
            value = first.value;
            for (const zdefinition& d : defs)
                conflict = conflict || d.value != value;
        } else if (form == 'F') {
            file = first.file;
            for (const zdefinition& d : defs)
                conflict = conflict || d.file != file;
        } else {
            // The common range runs from the largest minimum to the smallest maximum, after
            // conversion. 10 to 50 with 20 to 80 gives 20 to 50; 10 to 20 with 30 to 40 gives lo
            // 30 above hi 20, a conflict. The start values lie ten times beyond BOUND_OPEN, so
            // even an open limit replaces them.
            float lo = -BOUND_OPEN * 10.0f;
            float hi = BOUND_OPEN * 10.0f;
            for (const zdefinition& d : defs) {
                lo = std::max(lo, form_convert(d.form, d.min, unit));
                hi = std::min(hi, form_convert(d.form, d.max, unit));
            }
            if (lo > hi) {
                conflict = true;
            } else if (round_type == 1) {
                value = lo;
            } else if (round_type == 2) {
                value = hi;
            } else {
                // A fifth word of three letters with an A in the middle picks the highest default,
                // another word the lowest. Without a fifth word the highest wins.
                const bool highest = tok.size() < 5 || (tok[4].size() == 3 && (tok[4][1] == 'A' || tok[4][1] == 'a'));
                // Marks the first accepted default. The value still holds 0 here, and without the
                // mark the lowest of 25 and 40 would come out as 0.
                bool any = false;
                for (const zdefinition& d : defs) {
                    if (d.value < lo || d.value > hi)
                        continue;
                    if (!any || (highest ? d.value > value : d.value < value))
                        value = d.value;
                    any = true;
                }
                // No default lies in the common range, so the end of the range on the chosen side
                // is used.
                if (!any)
                    value = highest ? hi : lo;
            }
        }
    }

    // A conflict is a result and sets no code of its own. For definitions 2 and 5, CNFLCT is 1, NS
    // is 2, P1 is 2 and P2 is 5; neither VALUE nor FILE$ is written.
    if (conflict) {
        member_real(doc, "CNFLCT", 1.0f);
        member_real(doc, "NS", static_cast<float>(defs.size()));
        for (size_t i = 0; i < defs.size() && msgcode_ok(); ++i) {
            char part[8];
            std::snprintf(part, sizeof part, "P%d", static_cast<int>(i + 1));
            member_real(doc, part, static_cast<float>(defs[i].number));
        }
        return;
    }
    // Written before the value: it clears a 1 left by an earlier conflict, and trouble with the
    // target record stops the command here.
    member_real(doc, "CNFLCT", 0.0f);
    if (!msgcode_ok())
        return;
    if (form == 'F') {
        zvarname n{};
        if (member_name("FILE$", &n))
            var_set_string_packed(doc, &n, true, file.data(), static_cast<int>(file.size()));
    } else {
        member_real(doc, "VALUE", value);
    }
}

// With TYPE or POINTAGE it changes the document's line defaults; with neither it lists them on the
// console.
void ldefault_cmd()
{
    zdoc_tag* doc = current_doc_get();
    if (doc == nullptr) {
        msgcode_set("UWSCUR");
        return;
    }
    const bool type = opt_given(K_TYPE);
    const bool pointage = opt_given(K_POINTAGE);
    if (type || pointage) {
        // Both values are read into locals and stored together at the end, so a refused option
        // leaves both old defaults in place.
        int16_t t = doc->line_type;
        int16_t p = doc->line_pointage;
        if (type)
            t = opt_get_int(K_TYPE);
        if (msgcode_ok() && pointage)
            p = opt_get_pointage();
        if (!msgcode_ok())
            return;
        doc->line_type = t;
        doc->line_pointage = p;
        return;
    }
    char line[64];
    console_write_line("  Current defaults:");
    std::snprintf(line, sizeof line, "    Type    = %d", doc->line_type);
    console_write_line(line);
    std::snprintf(line, sizeof line, "    Pointage= %d", doc->line_pointage);
    console_write_line(line);
}

// Without names it lists the current records of the level; with names it replaces the whole list
// and adds nothing to the old one.
void record_cmd()
{
    zdoc_tag* doc = current_doc_get();
    zlevel& lv = zstate->levels[static_cast<size_t>(zstate->depth)];
    const int n = zstate->stmt_name_count;
    if (n == 0) {
        if (lv.record_count == 0) {
            console_write_line("No current record.");
            return;
        }
        console_write_text("Current records:");
        for (int i = 0; i < lv.record_count; ++i) {
            console_write_char(' ');
            console_write_varname(&lv.record_names[i]);
        }
        console_end_line();
        return;
    }
    if (n > LEVEL_RECORDS_MAX) {
        msgcode_set("UIDVAL");
        return;
    }
    // The slots are gathered here first and stored only when each name has been looked up without
    // a code, so one bad name leaves the old list whole.
    std::array<zvarslot, LEVEL_RECORDS_MAX> slots{};
    for (int i = 0; i < n; ++i) {
        zvarindex* block = nullptr;
        int pos = 0;
        var_lookup(doc, &zstate->stmt_names[static_cast<size_t>(i) + 1], false, &block, &pos, &slots[static_cast<size_t>(i)]);
        if (!msgcode_ok())
            return;
    }
    // The order of the names counts: entry 0 is the record whose members DV matches against
    // patterns that begin with a dot.
    for (int i = 0; i < n; ++i) {
        lv.record_names[i] = zstate->stmt_names[static_cast<size_t>(i) + 1];
        lv.record_slots[i] = static_cast<int16_t>(slots[static_cast<size_t>(i)]);
    }
    lv.record_count = static_cast<int16_t>(n);
}

// Deletes the variables of one index whose names match. Mode 0 is for the level's variables, 1 for
// the members of the current record, 2 for the document's own. The count is added to and not
// reset, so that dv_cmd can sum over several calls. Mode 1 reads the level's first record name, so
// a record must be set.
void vars_delete_matching(zdoc_tag* doc, const std::string& patterns, zvarindex* index, int mode, int* count)
{
    std::string record;
    if (mode == 1) {
        const zlevel& lv = zstate->levels[static_cast<size_t>(zstate->depth)];
        char buf[128];
        int end = 0;
        varname_format(&lv.record_names[0], 1, &end, buf);
        record.assign(buf, static_cast<size_t>(end));
    }
    // One pass over the index collects the names; the deletions follow, so
    // that the walk never restarts.
    std::vector<std::string> names;
    std::string pat = patterns;
    for (const zvarindex* b = index; b != nullptr; b = b->next) {
        for (int i = 0; i < b->count; ++i) {
            int32_t key = b->keys[static_cast<size_t>(i)];
            char text[64];
            int end = 0;
            // The sign of the key selects how the name is written: negative for the document's
            // variables, positive for the others.
            varname_part_format(mode == 2 ? -std::abs(key) : std::abs(key), 1, &end, text);
            if (end < 1)
                continue;
            // Record patterns begin with a dot, so the name must as well to match. When the full
            // name is built below, substr(1) drops the dot again and the record's text goes in
            // front.
            if (mode == 1)
                text[0] = '.';
            std::string name(text, static_cast<size_t>(end));
            std::string upper = name;
            // The matcher gets copies, renewed for each name, so nothing it does to them can reach
            // the next match or the name kept for deletion.
            pat = patterns;
            if (!text_match_patterns('=', pat.data(), static_cast<int>(pat.size()), upper.data(),
                                     static_cast<int>(upper.size())))
                continue;
            names.push_back(mode == 1 ? record + name.substr(1) : name);
        }
    }
    for (const std::string& n : names) {
        if (var_delete(doc, n.c_str()) != 0)
            ++*count;
    }
}

// Sorts the patterns by their first character and appends to the three lists, which the caller
// must hand in empty. A blank goes before each pattern, so &A and &B together give one
// blank-separated list for the matcher. Empty texts are skipped.
void dv_patterns_split(std::string* level, std::string* record, std::string* doc)
{
    const int texts = opt_given(K_POSITIONAL) ? opt_text_count(K_POSITIONAL) : 0;
    const int first = opt_first_text(K_POSITIONAL);
    for (int i = 0; i < texts; ++i) {
        int len = 0;
        const char* t = optstr_ptr(first + i, &len);
        if (t == nullptr || len <= 0)
            continue;
        std::string p = " " + std::string(t, static_cast<size_t>(len));
        if (t[0] == '&')
            *level += p;
        else if (t[0] == '.')
            *record += p;
        else
            *doc += p;
    }
}

void dv_cmd()
{
    zdoc_tag* doc = current_doc_get();
    int count = 0;
    // A name that cannot be deleted does not stop the command: its code is cleared and the next
    // one is tried.
    for (int i = 1; i <= zstate->stmt_name_count; ++i) {
        var_delete_packed(doc, &zstate->stmt_names[static_cast<size_t>(i)]);
        if (msgcode_ok())
            ++count;
        else
            msgcode_clear();
    }
    std::string level_pat, record_pat, doc_pat;
    dv_patterns_split(&level_pat, &record_pat, &doc_pat);
    if (!doc_pat.empty()) {
        if (doc == nullptr || !doc->in_use) {
            msgcode_set("UWSCUR");
            return;
        }
        vars_delete_matching(doc, doc_pat, doc->vars.root, 2, &count);
    }
    zlevel& lv = zstate->levels[static_cast<size_t>(zstate->depth)];
    if (!level_pat.empty() && doc != nullptr)
        vars_delete_matching(doc, level_pat, lv.amp_index, 0, &count);
    // Without a current record the dot patterns select nothing and set no code here; the count
    // decides at the end.
    if (!record_pat.empty() && doc != nullptr && lv.record_count > 0) {
        zvarcell cell{};
        var_get_slot_or_null(doc, &lv.record_names[0], &cell);
        if (msgcode_ok() && cell.index != nullptr)
            vars_delete_matching(doc, record_pat, cell.index, 1, &count);
        // Clears what the record's lookup left, so a record that cannot be read ends as WIVSEL
        // when nothing else was deleted.
        msgcode_clear();
    }
    if (msgcode_ok() && count == 0)
        msgcode_set("WIVSEL");
}

// Copies the lines of a text file into the members L1$, L2$ and so on of the VARiable record and
// their number into NRECS. Empty lines are skipped without using up a number: the lines a, empty,
// b give L1$ = a, L2$ = b and NRECS = 2.
void colortable_cmd()
{
    zdoc_tag* doc = current_doc_get();
    char file[264] = {};
    opt_get_name(K_POSITIONAL, file);
    if (!msgcode_ok())
        return;
    if (!opt_given(K_VARIABLE) || zstate->stmt_name_count < 1) {
        msgcode_set("UIDMIS");
        return;
    }
    if (zstate->stmt_names[1].kind != VARKIND_RECORD) {
        msgcode_set("UIVTYP");
        return;
    }
    // Released by deliostat on both ways out below, the one after a refused open included.
    iostat* s = nullptr;
    newiostat(&s);
    // The io calls report in six characters without a terminating zero, and a blank in the first
    // place means success. A failure is copied as it stands into the message code.
    char status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
    setiodevice(file, 1, s, status);
    if (status[0] == ' ')
        openio(1, 0, 0, 0, s, status);
    if (status[0] != ' ') {
        std::memcpy(zstate->msgcode.data(), status, 6);
        deliostat(&s);
        return;
    }
    int n = 0;
    std::array<char, io_line_max + 1> line{};
    // A member that cannot be stored ends the loop through its code; the file is still closed
    // below, and NRECS is then not written.
    while (msgcode_ok() && !ioeof(s)) {
        int16_t len = 0;
        ioreadln(s, line.data(), &len, io_line_max);
        if (len <= 0)
            continue;
        ++n;
        char part[16];
        std::snprintf(part, sizeof part, "L%d$", n);
        zvarname name{};
        if (member_name(part, &name))
            var_set_string_packed(doc, &name, true, line.data(), len);
    }
    char close_status[6] = {' ', ' ', ' ', ' ', ' ', ' '};
    closeio(s, close_status);
    deliostat(&s);
    // A failed close is reported only when nothing failed before it, so the first code is kept. It
    // also holds back NRECS.
    if (msgcode_ok() && close_status[0] != ' ')
        std::memcpy(zstate->msgcode.data(), close_status, 6);
    if (msgcode_ok())
        member_real(doc, "NRECS", static_cast<float>(n));
}
