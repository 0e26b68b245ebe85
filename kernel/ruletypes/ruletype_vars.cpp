// Rule-type variables: writing, reading back and comparing the definitions
// TYPES.TP%d. in their text form, composite rules read from a drawing and
// the side flip of one-sided special rules. Variables are reached through
// packed names, so the command being run keeps its text.

#include "kernel/ruletypes/ruletype_vars.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/geom/chain.h"
#include "kernel/geom/xform.h"
#include "kernel/core/numfmt.h"
#include "kernel/core/text_routines.h"
#include "kernel/model/document.h"
#include "kernel/model/extent.h"
#include "kernel/core/item.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/ruletype_files.h"
#include "kernel/ruletypes/ruletype_table.h"
#include "kernel/ruletypes/types_group.h"
#include "kernel/geom/item_measure.h"
#include "kernel/geom/segment.h"

namespace {

// Absorbs the rounding of the text form, which prints four decimals. The composite reader also
// uses it as a length, to ignore gaps and edges that all but coincide.
constexpr float VALUE_TOL = 0.005f;
constexpr int TYPES_MAX = 9999;   // TP9999. is the last record name a part can hold

// One special kind of the text form: its number, its keyword, the members
// of its second text and the generation code written last (0: none).
struct zspecialkind {
    // Negative, and the same number callers pass as the kind; kinds from 0 up are plain rules and
    // have no row here.
    int kind;
    char keyword[7];        // texts held in the row: the table is not patched at load
    char second[7][7];      // unused members empty
    // With 0 the row adds no code of its own, so the GENTP that ruletype_define wrote earlier, or
    // works out for that kind, stands.
    int gentp;
};

// Reading back takes the first row whose keyword is a member of the record, so a keyword must not
// double as another kind's parameter. Kind -11, the composite, has no row: it is told by its
// WNAME$ instead.
constexpr zspecialkind special_kinds[] = {
    {-1, "ZIPPER", {"BLEND", "LAND", "RUN", "BASE", "OFFSET", "RUN2", "WIDTH2"}, 13},
    {-2, "WAVE", {"NICKW", "PCUT"}, 13},
    {-3, "ZIGZAG", {"BLEND", "NICKW"}, 13},
    {-4, "SRULE", {"SLEN"}, 13},
    {-5, "SPERF", {"CUTLEN"}, 13},
    {-6, "EPERF", {"CUTLEN", "OFFSET"}, 13},
    {-7, "SCALOP", {"BLEND"}, 13},
    {-8, "SIDBEV", {}, 0},
    {-9, "VNOTCH", {"VANGLE", "VSIDE"}, 0},
    {-10, "HNOTCH", {"VANGLE", "VSIDE"}, 0},
    {-12, "TEARTP", {"COLOR"}, 0},
    {-13, "EDGEBD", {"COLOR"}, 0},
    {-14, "RECOMP", {"VANGLE", "VSIDE"}, 0},
};

// Null for a kind without a row, -11 among them, so callers check the result or pass only kinds
// listed above.
const zspecialkind* special_kind(int kind)
{
    for (const zspecialkind& s : special_kinds)
        if (s.kind == kind)
            return &s;
    return nullptr;
}

int second_count(const zspecialkind& s)
{
    // The bound of 7 matters for ZIPPER, which fills every place and so has no empty name to stop
    // at.
    int n = 0;
    while (n < 7 && s.second[n][0] != '\0')
        ++n;
    return n;
}

void record_part(int index, char* part, size_t cap)
{
    // The trailing dot is part of the record name: index 12 gives "TP12.". The 16-byte buffers
    // used by callers hold any int, even a negative one.
    std::snprintf(part, cap, "TP%d.", index);
}

// Writes members of one definition by packed names.
struct zdefwriter {
    // Each write clears the message code afterwards. Otherwise a code left by one member could
    // make word() take the next word for a missing one, as it judges by msgcode_ok() alone.
    zdoc_tag* doc;
    char part[16];
    zdefwriter(zdoc_tag* d, int index) : doc(d) { record_part(index, part, sizeof part); }
    void real(const char* member, float value) const
    {
        zvarname name = types_name(part, member);
        var_set_real_packed(doc, &name, true, value);
        msgcode_clear();
    }
    void text(const char* member, const char* value) const
    {
        zvarname name = types_name(part, member);
        var_set_string_packed(doc, &name, true, value, static_cast<int>(std::strlen(value)));
        msgcode_clear();
    }
    // Word n of a text as a member; false (nothing written) when it is missing.
    bool word(const char* member, const char* values, int n) const
    {
        float v = text_word_real(values, n);
        // The outcome has to be taken before the code is cleared; after that a missing word and a
        // real 0 look the same.
        bool ok = msgcode_ok();
        msgcode_clear();
        if (ok)
            real(member, v);
        return ok;
    }
    // Word n of a text as a member, 0 when it is missing.
    void word0(const char* member, const char* values, int n) const
    {
        float v = text_word_real(values, n);
        msgcode_clear();
        real(member, v);
    }
};

// The span of word n (from 1; negative from the end) of a text.
bool word_span(const char* text, int n, int* start, int* len)
{
    // The first pass counts the words so that a negative n can be turned into a position; the
    // second finds that word. In "3 7.5 2", n = -1 becomes 3 + 1 - 1 = 3 and gives start 6, length
    // 1. Only the blank separates words.
    int count = 0;
    for (int p = 0; text[p] != '\0';) {
        while (text[p] == ' ')
            ++p;
        if (text[p] == '\0')
            break;
        ++count;
        while (text[p] != '\0' && text[p] != ' ')
            ++p;
    }
    if (n < 0)
        n = count + 1 + n;
    // This also refuses n = 0 and a negative n reaching before the first word, such as -4 in a
    // text of three words.
    if (n < 1 || n > count)
        return false;
    int k = 0;
    for (int p = 0; text[p] != '\0';) {
        while (text[p] == ' ')
            ++p;
        int s = p;
        while (text[p] != '\0' && text[p] != ' ')
            ++p;
        if (++k == n) {
            *start = s;
            *len = p - s;
            return true;
        }
    }
    return false;
}

bool word_too_long(const char* text)
{
    // Counts the current run of non-blanks, so a long text of short words passes. ruletype_define
    // asks this before it writes, because text_word_real would turn an overlong word into 0.
    int run = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        run = *p == ' ' ? 0 : run + 1;
        if (run > RULETYPE_WORD_MAX)
            return true;
    }
    return false;
}

bool member_real(zdoc_tag* doc, zvarindex* rec, const char* member, float* v)
{
    return types_member_real(doc, rec, types_key(member), v);
}

bool near(float a, float b)
{
    // A NaN on either side makes the comparison false, so it matches nothing, not even another
    // NaN.
    return std::fabs(a - b) <= VALUE_TOL;
}

// The variables may hold any number, NaN and values far beyond an int
// included; converting such a value as it stands is undefined. So counts
// and codes are compared and converted through these.

// The number of definitions NTYPE names: its integer part, none for a
// value below 1 or not a number, at most TYPES_MAX.
int types_count(float ntype)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // here.
    if (!(ntype >= 1.0f))
        return 0;
    // The limit is tested before the cast, so the conversion only sees values an int can hold: 3.9
    // gives 3, 1e20 gives 9999.
    return ntype >= static_cast<float>(TYPES_MAX) ? TYPES_MAX : static_cast<int>(ntype);
}

// Whether the integer part of a stored whole number equals a code.
bool whole_equals(float value, int code)
{
    // Truncating as a double needs no conversion to int and still holds every int code exactly. A
    // stored 45.7 equals code 45; NaN equals none.
    return std::trunc(static_cast<double>(value)) == static_cast<double>(code);
}


// A member that must exist and equal word n of a text.
bool member_equals_word(zdoc_tag* doc, zvarindex* rec, const char* member, const char* text, int n)
{
    float v = 0.0f;
    if (!member_real(doc, rec, member, &v))
        return false;
    // A missing word reads as 0, so a short text still matches a member stored as 0. A missing
    // member has already failed above.
    float w = text_word_real(text, n);
    msgcode_clear();
    return near(v, w);
}

void text_append(char* text, size_t cap, const char* piece)
{
    // The text must already be terminated within cap. A piece that does not fit is cut, and the
    // text stays terminated.
    size_t n = std::strlen(text);
    std::snprintf(text + n, cap - n, "%s", piece);
}

}  // namespace

float text_word_real(const char* text, int n)
{
    int start = 0, len = 0;
    // The result alone cannot tell a missing word from a 0; the message code does. Callers read it
    // if they care and then clear it, so that it does not reach the next step.
    if (text == nullptr || !word_span(text, n, &start, &len)) {
        msgcode_set("UIDMIS");
        return 0.0f;
    }
    if (len > RULETYPE_WORD_MAX) {
        msgcode_set("UITBUF");
        return 0.0f;
    }
    float v = 0.0f;
    text_parse_number(text + start - 1, 1, len, &v);
    return msgcode_ok() ? v : 0.0f;
}

void types_value_append(zdoc_tag* doc, zvarindex* record, const char* keyword, char* text, size_t cap)
{
    float v = 0.0f;
    member_real(doc, record, keyword, &v);
    msgcode_clear();
    char piece[64];
    // Every value brings its own leading blanks, so the words stay apart even when a number fills
    // its seven places. Appending 2.5 to an empty text gives two blanks and 2.5000, to a longer
    // text three blanks.
    std::snprintf(piece, sizeof piece, "%s %7.4f", text[0] != '\0' ? " " : "", static_cast<double>(v));
    text_append(text, cap, piece);
}

zvarname types_var_define(zdoc_tag* doc, const char* name)
{
    types_group_define(doc);
    zvarname parsed{};
    char record[16] = {};
    const char* dot = std::strchr(name, '.');
    const char* member = nullptr;
    // A name with something after its dot, such as "TP3.CUT", is split into record and member.
    // "NTYPE" or "TP3." takes the other branch and is defined directly in the group.
    if (dot != nullptr && dot[1] != '\0') {
        size_t n = static_cast<size_t>(dot - name) + 1;
        // Leaves the last byte of the zeroed buffer untouched, so an overlong record name is cut
        // but still terminated.
        if (n >= sizeof record)
            n = sizeof record - 1;
        std::memcpy(record, name, n);
        member = dot + 1;
        zvarname rec = types_name(record, nullptr);
        // The record is defined before its member, and its message code is dropped so that only
        // the member's outcome can reach the caller.
        var_define_packed(doc, &rec);
        msgcode_clear();
        parsed = types_name(record, member);
    } else {
        parsed = types_name(name, nullptr);
        parsed.count = 2;
    }
    var_define_packed(doc, &parsed);
    // Only UIVDEF is swallowed; any other code stays set for the caller.
    if (msgcode_is("UIVDEF"))
        msgcode_clear();
    return parsed;
}

void ruletype_record_define(zdoc_tag* doc, int index)
{
    char part[16];
    record_part(index, part, sizeof part);
    // The record comes first and TCODE second, the same parent-before-member order as in
    // types_var_define. The value of TCODE is written later by ruletype_define.
    types_name_define(part, nullptr, doc);
    types_name_define(part, "TCODE", doc);
}

bool ruletype_find_def(zdoc_tag* doc, zvarindex* group, const char* name, int* index, int code)
{
    *index = 0;
    // A code of 0 or more searches by TCODE and ignores the name; a negative code searches by
    // NAME$, case included. The lowest matching index wins, and a failed search leaves index at 0.
    float ntype = 0.0f;
    types_member_real(doc, group, types_key("NTYPE"), &ntype);
    const int n = types_count(ntype);
    for (int i = 1; i <= n; ++i) {
        char part[16];
        record_part(i, part, sizeof part);
        // Numbers up to NTYPE may have gaps, so a record that is absent is passed over and does
        // not end the search.
        zvarslot slot = types_member_slot(group, types_key(part));
        if (slot == 0)
            continue;
        zvarindex* rec = var_slot_get(doc, slot).index;
        bool match = false;
        if (code >= 0) {
            float tcode = 0.0f;
            match = member_real(doc, rec, "TCODE", &tcode) && whole_equals(tcode, code);
        } else {
            char stored[RULETYPE_TEXT_MAX + 1];
            match = name != nullptr &&
                    types_member_string(doc, rec, types_key("NAME$"), stored, sizeof stored) &&
                    std::strcmp(stored, name) == 0;
        }
        if (match) {
            *index = i;
            return true;
        }
    }
    return false;
}

int ruletype_define(zdoc_tag* doc, const char* name, const char* help, int kind, const char* first,
                    const char* second, const char* rotary, const char* label, const char* drawing,
                    int match_code)
{
    // Returns the definition's TCODE, or 0 when it is refused. For kinds below 0, first holds the
    // kind's own value, BURNTP, WIDTH and SLOT, and second its parameters. For the others, first
    // holds CUT, GAP, LAND, GAPTP, LANEND and LAND2, and second BURNTP and SLOT.
    if (doc == nullptr)
        return 0;
    first = first != nullptr ? first : "";
    second = second != nullptr ? second : "";
    rotary = rotary != nullptr ? rotary : "";
    name = name != nullptr ? name : "";
    help = help != nullptr ? help : "";
    label = label != nullptr ? label : "";
    drawing = drawing != nullptr ? drawing : "";
    // All lengths are checked before the table is freed or a variable touched, so a refused call
    // leaves the document as it was.
    if (std::strlen(name) > RULETYPE_TEXT_MAX || std::strlen(help) > RULETYPE_TEXT_MAX ||
        std::strlen(label) > RULETYPE_TEXT_MAX || std::strlen(drawing) > RULETYPE_DRAWING_MAX ||
        word_too_long(first) || word_too_long(second) || word_too_long(rotary)) {
        msgcode_set("UITBUF");
        return 0;
    }
    // Freed before the first variable changes, so that a table built from the old definitions does
    // not outlive them.
    ruletypes_table_free(doc);
    zvarindex* group = types_group_find(doc);
    if (!msgcode_ok())
        return 0;
    if (group == nullptr || types_member_slot(group, types_key("NTYPE")) == 0) {
        types_group_define(doc);
        // Looked up again, since the first lookup may have found no group at all.
        group = types_group_find(doc);
    }
    float ntype_value = 0.0f;
    types_member_real(doc, group, types_key("NTYPE"), &ntype_value);
    int ntype = ruletype_whole(ntype_value);
    // A count below 0 (a variable set by hand) names no record to add: the
    // next one would be TP-n. So nothing is written.
    if (ntype < 0) {
        msgcode_set("UIDVAL");
        return 0;
    }
    int index = 0;
    if (ruletype_find_def(doc, group, name, &index, match_code)) {
        char part[16];
        record_part(index, part, sizeof part);
        zvarname rec = types_name(part, nullptr);
        // The old record is deleted whole, not overwritten. A leftover ZIPPER member, for example,
        // would make a record rewritten as a plain rule read back as a zipper. The index is kept,
        // and with it the TCODE.
        var_delete_packed(doc, &rec);
        msgcode_clear();
    } else {
        if (ntype >= TYPES_MAX) {
            msgcode_set("UILSPA");
            return 0;
        }
        // With NTYPE at 3 the new definition becomes TP4 and NTYPE is stored as 4, so searches
        // that run up to NTYPE reach it.
        index = ++ntype;
        zvarname count = types_name("NTYPE", nullptr);
        count.count = 2;
        count.kind = VARKIND_REAL;
        var_set_real_packed(doc, &count, true, static_cast<float>(ntype));
        msgcode_clear();
    }
    ruletype_record_define(doc, index);
    const zdefwriter w(doc, index);
    // The code follows from the index alone: definition 1 has 41, definition 3 has 43.
    // ruletype_get_texts relies on the same offset.
    const int tcode = index + 40;
    w.real("TCODE", static_cast<float>(tcode));
    w.text("NAME$", name);
    w.text("HLP$", help);
    // A first value only: most special kinds replace it further down. If the first text is empty
    // the function returns before that, and a kind such as -4 keeps its negative number as GENTP.
    w.real("GENTP", static_cast<float>(kind == -10 || kind == -8 ? 1 : kind == -9 ? 2 : kind));
    if (rotary[0] != '\0') {
        w.word0("RULHT", rotary, 1);
        w.word0("RCOST", rotary, 2);
        w.word0("ROTARY", rotary, 3);
        // The flag itself is not stored. It decides whether the three members after it exist, and
        // reading back derives it from the presence of NOMSPA.
        float flag = text_word_real(rotary, 4);
        msgcode_clear();
        if (std::fabs(flag) > VALUE_TOL) {
            w.word0("NOMSPA", rotary, 5);
            w.word0("ACTSPA", rotary, 6);
            w.word0("CYLDIA", rotary, 7);
        }
    }
    w.text("LABEL$", label);
    if (kind < 0) {
        if (first[0] == '\0')
            return tcode;
        // Words 2 to 4 mean the same for every special kind; word 1 is left to the branches below
        // because its member depends on the kind.
        w.word0("BURNTP", first, 2);
        w.word0("WIDTH", first, 3);
        w.word0("SLOT", first, 4);
        if (kind == -11) {
            // LAND has to be written before the drawing is read, since
            // ruletype_composite_from_file takes it as the starting value for its own land.
            w.word0("LAND", first, 1);
            w.real("GENTP", 3.0f);
            ruletype_composite_from_file(doc, index, drawing);
            return tcode;
        }
        const zspecialkind* s = special_kind(kind);
        if (s == nullptr)
            return tcode;
        if (kind == -12)
            w.real("GENTP", 260.0f);
        if (kind == -13)
            w.real("GENTP", 1.0f);
        w.word0(s->keyword, first, 1);
        const int n = second_count(*s);
        for (int k = 0; k < n; ++k) {
            if (kind == -1 && k >= 5) {
                int start = 0, len = 0;
                // RUN2 and WIDTH2 go together: a second text of six words writes neither. The
                // spans are not used, only the fact that both words exist.
                if (word_span(second, 6, &start, &len) && word_span(second, 7, &start, &len))
                    w.word0(s->second[k], second, k + 1);
                continue;
            }
            // A parameter the second text lacks stays undefined, so that the
            // table sees it missing; the wave's and zigzag's parameters and
            // the notches' VSIDE are written as 0 instead.
            const bool zero_when_missing =
                kind == -2 || kind == -3 || ((kind == -9 || kind == -14) && k == 1);
            if (zero_when_missing)
                w.word0(s->second[k], second, k + 1);
            else
                w.word(s->second[k], second, k + 1);
        }
        if (kind == -13) {
            // Sets EDGEBD to 0 whatever word 1 held, and stores the drawing's name. GENTP keeps
            // the 1 written above.
            ruletype_edge_band_set(doc, index, drawing);
            return tcode;
        }
        if (kind == -9 || kind == -14) {
            float vside = text_word_real(second, 2);
            msgcode_clear();
            // The side decides the code: VSIDE 0.5 gives 8, while 0, a negative value or a missing
            // word gives 2. This replaces the value set at the start.
            w.real("GENTP", vside > 0.0f ? 8.0f : 2.0f);
        } else if (s->gentp != 0) {
            w.real("GENTP", static_cast<float>(s->gentp));
        }
        return tcode;
    }
    if (first[0] != '\0') {
        static const char* const plain[] = {"CUT", "GAP", "LAND", "GAPTP", "LANEND"};
        // All five are written, 0 for a missing word, so a record has either the whole set or none
        // of it. ruletype_matches_texts tests for exactly that.
        for (int k = 0; k < 5; ++k)
            w.word0(plain[k], first, k + 1);
        float land2 = text_word_real(first, 6);
        // Read before the code is cleared. LAND2 stays undefined unless the word is there and
        // positive.
        bool has_land2 = msgcode_ok();
        msgcode_clear();
        if (has_land2 && land2 > 0.0f)
            w.real("LAND2", land2);
    }
    if (second[0] == '\0')
        return tcode;
    w.word0("BURNTP", second, 1);
    w.word0("SLOT", second, 2);
    return tcode;
}

bool ruletype_get_texts(zdoc_tag* doc, int index, zruletypetexts* t)
{
    char given[RULETYPE_TEXT_MAX + 1];
    // The name in t is an input, so it is copied before the structure is wiped.
    std::snprintf(given, sizeof given, "%s", t->name);
    *t = zruletypetexts{};
    zvarindex* group = types_group_find(doc);
    if (group == nullptr)
        return false;
    bool found = false;
    if (given[0] != '\0') {
        int at = 0;
        // A given name takes precedence over the index. If it is not found, a usable index still
        // gets its texts filled in, but the result is false: true means that the name was found,
        // not that the texts were filled.
        if (ruletype_find_def(doc, group, given, &at, -1)) {
            index = at;
            found = true;
        } else if (index < 1) {
            return false;
        }
    }
    float ntype = 0.0f;
    types_member_real(doc, group, types_key("NTYPE"), &ntype);
    if (index < 1 || index > types_count(ntype))
        return false;
    char part[16];
    record_part(index, part, sizeof part);
    zvarindex* rec = types_record_find(doc, part);
    types_member_string(doc, rec, types_key("NAME$"), t->name, sizeof t->name);
    types_member_string(doc, rec, types_key("HLP$"), t->help, sizeof t->help);
    types_member_string(doc, rec, types_key("LABEL$"), t->label, sizeof t->label);
    // The order must stay that of the words ruletype_define reads from the rotary text: these
    // three, the flag, then NOMSPA, ACTSPA and CYLDIA.
    types_value_append(doc, rec, "RULHT", t->rotary, sizeof t->rotary);
    types_value_append(doc, rec, "RCOST", t->rotary, sizeof t->rotary);
    types_value_append(doc, rec, "ROTARY", t->rotary, sizeof t->rotary);
    // The rotary-die flag is spaced like the members around it.
    float v = 0.0f;
    char flag[32];
    std::snprintf(flag, sizeof flag, "  %7.4f", member_real(doc, rec, "NOMSPA", &v) ? 1.0 : 0.0);
    text_append(t->rotary, sizeof t->rotary, flag);
    types_value_append(doc, rec, "NOMSPA", t->rotary, sizeof t->rotary);
    types_value_append(doc, rec, "ACTSPA", t->rotary, sizeof t->rotary);
    types_value_append(doc, rec, "CYLDIA", t->rotary, sizeof t->rotary);

    member_real(doc, rec, "GENTP", &v);
    t->kind = ruletype_whole_int(v);
    const zspecialkind* s = nullptr;
    // Keywords are tried before WNAME$, because an edge band has a WNAME$ too and would otherwise
    // pass for a composite.
    for (const zspecialkind& k : special_kinds) {
        if (types_member_slot(rec, types_key(k.keyword)) != 0) {
            s = &k;
            break;
        }
    }
    char wname[RULETYPE_DRAWING_MAX + 1];
    bool composite = s == nullptr && types_member_string(doc, rec, types_key("WNAME$"), wname, sizeof wname) &&
                     wname[0] != '\0';
    if (s == nullptr && !composite) {
        if (types_member_slot(rec, types_key("TACKBR")) != 0) {
            // Such a record has no values in its first text, only its code: definition 3 gives
            // "43".
            std::snprintf(t->first, sizeof t->first, "%d", index + 40);
            msgcode_clear();
            return found;
        }
        if (t->kind >= 0) {
            if (t->kind != 19 && types_member_slot(rec, types_key("CUT")) != 0) {
                for (const char* m : {"CUT", "GAP", "LAND", "GAPTP", "LANEND", "LAND2"})
                    types_value_append(doc, rec, m, t->first, sizeof t->first);
            }
            types_value_append(doc, rec, "BURNTP", t->second, sizeof t->second);
            types_value_append(doc, rec, "SLOT", t->second, sizeof t->second);
        }
        msgcode_clear();
        return found;
    }
    // The kind comes from the member that was found, not from GENTP, since several special kinds
    // share one GENTP value, such as 13.
    t->kind = s != nullptr ? s->kind : -11;
    const char* lead = composite ? "LAND" : s->keyword;
    // These two kinds have a fixed 0 as word 1; what distinguishes them is the colour in the
    // second text.
    if (t->kind == -12 || t->kind == -13)
        std::snprintf(t->first, sizeof t->first, "0");
    else
        types_value_append(doc, rec, lead, t->first, sizeof t->first);
    float burn = 0.0f, width = 0.0f, slot = 0.0f;
    member_real(doc, rec, "BURNTP", &burn);
    member_real(doc, rec, "WIDTH", &width);
    member_real(doc, rec, "SLOT", &slot);
    char piece[1024];
    std::snprintf(piece, sizeof piece, " %f %f %f", static_cast<double>(burn), static_cast<double>(width),
                  static_cast<double>(slot));
    text_append(t->first, sizeof t->first, piece);
    if (t->kind == -12 || t->kind == -13) {
        float colour = 0.0f;
        member_real(doc, rec, "COLOR", &colour);
        std::snprintf(piece, sizeof piece, " %d", ruletype_whole_int(colour));
        text_append(t->second, sizeof t->second, piece);
        if (t->kind == -13)
            types_member_string(doc, rec, types_key("WNAME$"), t->drawing, sizeof t->drawing);
    } else if (s != nullptr) {
        for (int k = 0; k < second_count(*s); ++k)
            types_value_append(doc, rec, s->second[k], t->second, sizeof t->second);
    }
    msgcode_clear();
    return found;
}

bool ruletype_matches_texts(zdoc_tag* doc, zvarindex* rec, int kind, const char* first, const char* second,
                            const char* rotary, const char* label, const char* drawing)
{
    first = first != nullptr ? first : "";
    second = second != nullptr ? second : "";
    rotary = rotary != nullptr ? rotary : "";
    label = label != nullptr ? label : "";
    drawing = drawing != nullptr ? drawing : "";
    // Name and help are not compared. Every member tested here must exist, so a record defined
    // with an empty rotary text does not match.
    bool ok = member_equals_word(doc, rec, "RULHT", rotary, 1) && member_equals_word(doc, rec, "RCOST", rotary, 2) &&
              member_equals_word(doc, rec, "ROTARY", rotary, 3);
    char stored[RULETYPE_TEXT_MAX + 1];
    ok = ok && types_member_string(doc, rec, types_key("LABEL$"), stored, sizeof stored) &&
         std::strncmp(label, stored, std::strlen(stored)) == 0;
    if (!ok)
        return false;
    float flag = text_word_real(rotary, 4);
    msgcode_clear();
    // ruletype_define writes these three together or not at all, so the flag in the text must be 1
    // when they exist and 0 when they do not, within the tolerance.
    const bool die = types_member_slot(rec, types_key("NOMSPA")) != 0 &&
                     types_member_slot(rec, types_key("ACTSPA")) != 0 &&
                     types_member_slot(rec, types_key("CYLDIA")) != 0;
    if (die) {
        if (!near(flag, 1.0f) || !member_equals_word(doc, rec, "NOMSPA", rotary, 5) ||
            !member_equals_word(doc, rec, "ACTSPA", rotary, 6) || !member_equals_word(doc, rec, "CYLDIA", rotary, 7))
            return false;
    } else if (!near(flag, 0.0f)) {
        return false;
    }
    if (kind >= 0) {
        float gentp = 0.0f;
        if (!member_equals_word(doc, rec, "BURNTP", second, 1) || !member_equals_word(doc, rec, "SLOT", second, 2) ||
            !member_real(doc, rec, "GENTP", &gentp) || !whole_equals(gentp, kind))
            return false;
        static const char* const plain[] = {"CUT", "GAP", "LAND", "GAPTP", "LANEND"};
        // The first text is compared only if the record has all five members; otherwise it has no
        // say in the match. LAND2 is not compared in either case.
        bool all = true;
        for (const char* m : plain)
            all = all && types_member_slot(rec, types_key(m)) != 0;
        for (int k = 0; all && k < 5; ++k)
            if (!member_equals_word(doc, rec, plain[k], first, k + 1))
                return false;
        return true;
    }
    if (!member_equals_word(doc, rec, "BURNTP", first, 2) || !member_equals_word(doc, rec, "WIDTH", first, 3) ||
        !member_equals_word(doc, rec, "SLOT", first, 4))
        return false;
    char wname[RULETYPE_DRAWING_MAX + 1];
    switch (kind) {
    case -1:
        return member_equals_word(doc, rec, "ZIPPER", first, 1) && member_equals_word(doc, rec, "BLEND", second, 1) &&
               member_equals_word(doc, rec, "LAND", second, 2) && member_equals_word(doc, rec, "RUN", second, 3) &&
               member_equals_word(doc, rec, "BASE", second, 4) && member_equals_word(doc, rec, "OFFSET", second, 5);
    case -2: case -3: case -4: case -5: case -7: {
        // Indexed by -kind - 2: kind -4 gives 2, SLEN, and kind -7 gives 5, BLEND. The empty place
        // belongs to -6, which has its own case because two of its words are compared.
        static const char* const nth[] = {"NICKW", "BLEND", "SLEN", "CUTLEN", "", "BLEND"};
        const zspecialkind* s = special_kind(kind);
        return member_equals_word(doc, rec, s->keyword, first, 1) &&
               member_equals_word(doc, rec, nth[-kind - 2], second, 1);
    }
    case -6:
        return member_equals_word(doc, rec, "EPERF", first, 1) && member_equals_word(doc, rec, "CUTLEN", second, 1) &&
               member_equals_word(doc, rec, "OFFSET", second, 2);
    case -8:
        return true;
    case -9: case -10: case -14: {
        float vside = 0.0f, word = 0.0f;
        // The result is not tested, since kind -10 leaves VSIDE undefined when its text lacks the
        // word. VANGLE, in contrast, must exist.
        member_real(doc, rec, "VSIDE", &vside);
        word = text_word_real(second, 2);
        msgcode_clear();
        return member_equals_word(doc, rec, special_kind(kind)->keyword, first, 1) &&
               member_equals_word(doc, rec, "VANGLE", second, 1) && near(vside, word);
    }
    case -11:
        return types_member_string(doc, rec, types_key("WNAME$"), wname, sizeof wname) &&
               str_equal_nocase(wname, drawing);
    case -12:
        return member_equals_word(doc, rec, "TEARTP", first, 1) && member_equals_word(doc, rec, "COLOR", second, 1);
    case -13:
        return types_member_string(doc, rec, types_key("WNAME$"), wname, sizeof wname) &&
               str_equal_nocase(wname, drawing) && member_equals_word(doc, rec, "EDGEBD", first, 1) &&
               member_equals_word(doc, rec, "COLOR", second, 1);
    default:
        return false;
    }
}

void ruletype_edge_band_set(zdoc_tag* doc, int index, const char* drawing)
{
    const zdefwriter w(doc, index);
    // Reading back recognises the band by the presence of this member, so it is written although
    // its value is always 0.
    w.real("EDGEBD", 0.0f);
    w.text("WNAME$", drawing != nullptr ? drawing : "");
}

void ruletype_composite_from_file(zdoc_tag* doc, int index, const char* file)
{
    const zdefwriter w(doc, index);
    file = file != nullptr ? file : "";
    w.text("WNAME$", file);
    if (file[0] == '\0')
        return;
    zitem* list = ruletype_drawing_items_read(file, 0);
    msgcode_clear();
    if (list == nullptr) {
        // A drawing that yields no items leaves a width of 0 and no pieces, while WNAME$ keeps the
        // name.
        w.real("MPERF", 0.0f);
        return;
    }
    zsize_tag box;
    // Measured over all items, before the land marks are taken out, so the marks count towards the
    // unit's left edge and width.
    itemlist_extent(list, &box);
    const float left = box.xmin;
    const float width = box.xmax - box.xmin;
    char part[16];
    record_part(index, part, sizeof part);
    float land = 0.0f;
    member_real(doc, types_record_find(doc, part), "LAND", &land);
    // Keep the cutting items; the other items mark the land.
    zitem* kept = nullptr;
    zitem* tail = nullptr;
    while (list != nullptr) {
        zitem* it = list;
        list = it->link;
        // Unlinked only after the next item has been saved, because the item is about to join the
        // other list or be freed.
        it->link = nullptr;
        const int t = it->type;
        if (t == 1 || t == 2 || t == 4 || t == 8 || t == 223 || t == 224) {
            itemlist_append_tail(it, &kept, &tail);
            continue;
        }
        zsize_tag e;
        item_extent(it, &e);
        const float edge = e.xmin - left;
        // The rightmost mark inside the unit wins. With left 10, width 100 and LAND 3, marks
        // starting at x 15 and 22 give edges 5 and 12, so land becomes 12. A mark on the right
        // border, at 100, is ignored.
        if (edge > land + VALUE_TOL && edge < width - VALUE_TOL)
            land = edge;
        item_free(&it);
    }
    // Into the unit's frame, left to right, sorted by their middles.
    zsize_tag kbox;
    itemlist_extent(kept, &kbox);
    // Across, the shift uses the left edge of the whole drawing, so a space before the first
    // cutting item survives as a gap. Upwards it uses the kept items alone, whose box is not read
    // when there are none.
    const ztransform_tag move{-left, kept != nullptr ? -kbox.ymin : 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    itemlist_transform(&move, kept);
    itemlist_drop_tiny(&kept);
    for (zitem* it = kept; it != nullptr; it = it->link) {
        // Makes start.x the left end of a line, which the measuring of gaps and lengths below
        // depends on.
        if (it->kind == TLINE && item_as_line(it)->seg.end.x < item_as_line(it)->seg.start.x)
            item_reverse(it);
    }
    // The middle point of the item itself: halfway along an arc, not the
    // middle of its chord.
    auto middle = [](const zitem* it) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        zcoord_tag m{};
        seg_point_at(&s, s.length / 2.0f, &m);
        return m.x;
    };
    for (bool swapped = true; swapped;) {
        swapped = false;
        // Holds the address of the link that leads to the pair, so swapping the first two items
        // also updates the head of the list. The strict comparison leaves items with equal middles
        // in place, which lets the passes come to an end.
        for (zitem** at = &kept; *at != nullptr && (*at)->link != nullptr; at = &(*at)->link) {
            zitem* a = *at;
            zitem* b = a->link;
            if (middle(b) < middle(a)) {
                a->link = b->link;
                b->link = a;
                *at = b;
                swapped = true;
            }
        }
    }
    // The right end of what has been covered so far. Lines from 2 to 5 and from 8 to 10 give LEN1
    // = 2, LEN2 = 3, LEN3 = 3 and LEN4 = 2; pieces 1 and 3 are gaps with type 0, the others carry
    // their item's type.
    float x0 = 0.0f;
    int piece = 0;
    char len_name[16], typ_name[16];
    // One item can add two pieces, a gap and itself, so stopping at 998 keeps the highest number
    // at 999.
    for (zitem* it = kept; it != nullptr && piece < 998; it = it->link) {
        const zgeomline_tag& s = item_as_line(it)->seg;
        if (s.start.x > x0 + VALUE_TOL) {
            ++piece;
            std::snprintf(len_name, sizeof len_name, "LEN%d", piece);
            std::snprintf(typ_name, sizeof typ_name, "TYP%d", piece);
            w.real(len_name, s.start.x - x0);
            w.real(typ_name, 0.0f);
        }
        // An item that ends no further right than x0 adds no piece, so cuts lying within the
        // covered stretch are not counted twice.
        if (s.end.x > x0 + VALUE_TOL) {
            ++piece;
            std::snprintf(len_name, sizeof len_name, "LEN%d", piece);
            std::snprintf(typ_name, sizeof typ_name, "TYP%d", piece);
            w.real(len_name, s.end.x - s.start.x);
            w.real(typ_name, static_cast<float>(it->type));
            x0 = s.end.x;
        }
    }
    w.real("MPERF", width);
    if (land > VALUE_TOL)
        w.real("LANDL", land);
    itemlist_free(&kept);
}

int ruletypes_flip_widths(zdoc_tag* doc)
{
    zvarindex* group = types_group_find(doc);
    float ntype = 0.0f;
    // 0 means there is no NTYPE to go by; otherwise the result is 1, even if no definition was
    // one-sided.
    if (!types_member_real(doc, group, types_key("NTYPE"), &ntype))
        return 0;
    const int n = types_count(ntype);
    bool changed = false;
    for (int i = 1; i <= n; ++i) {
        char part[16];
        record_part(i, part, sizeof part);
        zvarindex* rec = types_record_find(doc, part);
        float gentp = 0.0f, width = 0.0f;
        // GENTP 13 covers the special kinds -1 to -7. The side bevel and the H notch are looked up
        // by keyword because their GENTP is 1, a value they share with the edge band.
        const bool one_sided = (member_real(doc, rec, "GENTP", &gentp) && gentp == 13.0f) ||
                               types_member_slot(rec, types_key("SIDBEV")) != 0 ||
                               types_member_slot(rec, types_key("HNOTCH")) != 0;
        if (!one_sided || !member_real(doc, rec, "WIDTH", &width))
            continue;
        zvarname name = types_name(part, "WIDTH");
        // Saved before the write below, so that the undo record holds the old width.
        undo_save_variable(doc, &name);
        msgcode_clear();
        // Only the sign changes, so a second flip restores the first state: 2.5 becomes -2.5 and
        // then 2.5 again.
        var_set_real_packed(doc, &name, true, -width);
        msgcode_clear();
        changed = true;
    }
    // Reloaded once after the loop, when all widths are written, and not at all if none changed.
    if (changed)
        ruletypes_reload(doc);
    return 1;
}
