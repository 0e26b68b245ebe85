// Import tuning: reading tuning files into the tuning record, refining
// entries, matching attributes against the entries and applying the result
// to the lines of an import's attribute sections.

#include "kernel/exchange/import_tune.h"
#include "kernel/core/text_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "KVDLib/kvdlib_filekind.h"
#include "kernel/core/file_numbers.h"
#include "kernel/core/import_skips.h"
#include "kernel/core/item.h"
#include "kernel/core/text_routines.h"
#include "kernel/core/zstate.h"
#include "kernel/exchange/import_attr.h"
#include "kernel/exchange/import_kinds.h"
#include "kernel/layout/design_layer.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/model/var_access.h"
#include "kernel/model/var_groups.h"
#include "kernel/ruletypes/ruletype_vars.h"
#include "kernel/ruletypes/types_group.h"
#include "platform/tessoranio/tessoranio.h"

// Characters of a layer or line-type name that a DXF attribute record keeps.
constexpr size_t DXF_ATTR_NAME_KEPT = 33;

namespace {

// import_match_one and apply_walk::item compare this text character for character with the third
// attribute column, so its spacing and decimals are part of the match.
constexpr const char* NO_COLOUR = "'' -1.0 '' '' '' '' -1.0 -1.0 -1.0 -1.0";

// Folds only the ASCII letters a to z, by hand, so the result does not hang on the locale. Bytes
// above 127 must be equal as they stand.
bool eq_nocase(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        int x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y)
            return false;
    }
    // The loop stops at the end of the shorter text, so this is true only when both ended
    // together: "CUT" and "CUTS" differ here.
    return *a == *b;
}

// The tuning file open on a text channel, with the count of lines read.
struct tune_input {
    iostat* ch = nullptr;
    // Counts lines of the file, not reads: the pieces of an overlong line count once.
    // tuning_file_read hands this number back as the place of a fault.
    int lines = 0;
    char line[io_line_max + 1];
    int len = 0;
    bool too_long = false;

    // Reads the next line; false at the end of the file. A line over the
    // limit is read whole and marked too long.
    bool next()
    {
        // The state is emptied before the test for the end of the file, so a caller that splits
        // the line after a failed read gets no words rather than those of the line before.
        too_long = false;
        len = 0;
        line[0] = '\0';
        if (ioeof(ch))
            return false;
        int16_t got = 0;
        ioreadln(ch, line, &got, io_line_max);
        int st = iostatus_(ch);
        ++lines;
        // A negative length is taken as an empty line, since len is used as an index just below.
        len = got < 0 ? 0 : got;
        line[len] = '\0';
        // Status 3 means that the buffer filled before the line ended. The remainder is read and
        // dropped, so that the following call starts at a true line start and the count stays
        // right.
        while (st == 3) {   // the line goes on past the buffer
            too_long = true;
            char rest[io_line_max + 1];
            int16_t more = 0;
            ioreadln(ch, rest, &more, io_line_max);
            st = iostatus_(ch);
        }
        // A read that failed with nothing in the buffer at the end of the file is no line. When
        // text did arrive with a bad status, the line is still handed out.
        if (st != 0 && st != 3 && len == 0 && ioeof(ch))
            return false;
        // Tested before the carriage returns are stripped, so they count towards the limit.
        if (len > TUNE_LINE_MAX)
            too_long = true;
        // Trailing carriage returns of DOS files are no part of the words.
        while (len > 0 && (line[len - 1] == '\r' || line[len - 1] == '\n'))
            line[--len] = '\0';
        return true;
    }
};

// Words of one line.
struct words {
    std::vector<std::string> w;
    // Runs parallel to w, one value for each word. It lets the entry reader tell a plain * from a
    // quoted one in the rule-type place.
    std::vector<int> kind;   // 1 plain, 2 quoted
    // Replaces the words of the line before. Each call of text_next_word starts where the last one
    // stopped, and 0 from it ends the line.
    void take(const char* line, int len)
    {
        w.clear();
        kind.clear();
        int pos = 0;
        char buf[io_line_max + 2];
        while (true) {
            int next = 0;
            int k = text_next_word(line, len, pos, &next, buf);
            if (k == 0)
                break;
            w.emplace_back(buf);
            kind.push_back(k);
            pos = next;
        }
    }
    // Gives an empty text for a line without words, so the tag comparisons need no test of their
    // own for an empty line.
    const char* first() const { return w.empty() ? "" : w[0].c_str(); }
};

// Takes digits only, no sign, so a value from the file can never be -1, which the entries use for
// "*". The largest, 9999, fits an int16_t.
bool is_unsigned4(const std::string& s)
{
    if (s.empty() || s.size() > 4)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The value of a word that is_unsigned4 accepted.
int16_t unsigned4_value(const std::string& s)
{
    int v = 0;
    const char* end = nullptr;
    text_to_int(s.c_str(), &end, &v);
    return static_cast<int16_t>(v);
}

// The integer form of an option word: 0 for a word without digits, and 0
// (counted as a value passed over) for one out of the range of an int.
int option_int(const char* s)
{
    const char* end = nullptr;
    int v = 0;
    if (text_to_int(s, &end, &v))
        return v;
    // The end pointer moved although the reading failed, so there was a number, but one that does
    // not fit. Only that case is counted; a word without digits gives 0 silently.
    if (end != s)
        file_values_refused_note();
    return 0;
}

// Why the last read of a tuning file stopped on a fault, in words.
std::string fault_reason;

// One definition from the <PDFCOLOR> section. With kind 1 only the name goes into the colour
// column; with another kind the four inks and values do, and the name serves only to find the
// definition.
struct pdf_colour {
    int kind;
    std::string name;
    std::string ink[4];
    float value[4];
};

// Cuts the text to room - 1 characters and always ends it with a zero.
void copy_cut(char* to, const std::string& from, size_t room)
{
    std::snprintf(to, room, "%s", from.c_str());
}

// The colour column of a PDF entry in the form the attributes carry.
void pdf_colour_column(const std::vector<pdf_colour>& defs, const std::string& word, char* out)
{
    // The first definition with the name wins, upper and lower case being equal.
    for (const pdf_colour& d : defs) {
        if (!eq_nocase(d.name.c_str(), word.c_str()))
            continue;
        if (d.kind == 1) {
            // A definition of kind 1 named Cut becomes 'Cut' '' '' '' 100.0 0.0 0.0 0.0; its ink
            // names and values are not used.
            std::snprintf(out, TUNE_COLUMN_LEN, "'%s' '' '' '' 100.0 0.0 0.0 0.0", d.name.c_str());
        } else {
            char desc[COLOUR_DESC_LEN * 2];
            std::snprintf(desc, sizeof desc, "'%s' '%s' '%s' '%s' %.1f %.1f %.1f %.1f", d.ink[0].c_str(),
                          d.ink[1].c_str(), d.ink[2].c_str(), d.ink[3].c_str(), static_cast<double>(d.value[0]),
                          static_cast<double>(d.value[1]), static_cast<double>(d.value[2]),
                          static_cast<double>(d.value[3]));
            char canon[COLOUR_DESC_LEN];
            // import_match_one puts the attribute's colour through a canonical form before
            // comparing, so the entry's text is brought to one here as well.
            colour_desc_canonical(desc, canon);
            std::snprintf(out, TUNE_COLUMN_LEN, "%s", canon);
        }
        return;
    }
    // A word that no definition names is itself read as an ink with a percentage, which stays at
    // 100 unless the word gives another.
    char ink[COLOUR_DESC_LEN];
    float pct = 100.0f;
    colour_percent_parse(word.c_str(), ink, &pct);
    text_format(out, TUNE_COLUMN_LEN, "'%s' '' '' '' %.1f 0.0 0.0 0.0", ink, static_cast<double>(pct));
}

// Used when one entry refines another. Unlike import_match_one it compares with upper and lower
// case distinct; a range in the new entry fits an integer in the old one.
bool column_fits(const char* entry, const char* have)
{
    return std::strcmp(entry, "*") == 0 || std::strcmp(entry, have) == 0 || text_in_range(have, entry);
}

}  // namespace

// Returns null when either the record or its types document cannot be had, and then leaves nothing
// allocated. The caller owns the record and gives it back through tuning_free.
zimporttune* tuning_new()
{
    zimporttune* t = new (std::nothrow) zimporttune();
    if (t == nullptr)
        return nullptr;
    t->types_doc = doc_new();
    if (t->types_doc == nullptr) {
        delete t;
        return nullptr;
    }
    t->types_doc->in_use = 1;
    return t;
}

// Frees the types document before the record that holds it, then clears the caller's pointer, so
// that a second call does nothing.
void tuning_free(zimporttune** tune)
{
    if (tune == nullptr || *tune == nullptr)
        return;
    if ((*tune)->types_doc != nullptr)
        doc_free((*tune)->types_doc);
    delete *tune;
    *tune = nullptr;
}

void tuning_types_doc_reset(zimporttune* tune)
{
    if (tune == nullptr || tune->types_doc == nullptr)
        return;
    doc_reset(tune->types_doc);
    // Marks the emptied document as in use, the state in which tuning_new hands it out.
    tune->types_doc->in_use = 1;
}

// The range is written lo..hi with either end optional. "12" lies in "5..20"; "12.5" does not,
// because text is left after the integer. A range without ".." matches nothing here, so callers
// may pass any entry word.
bool text_in_range(const char* text, const char* range)
{
    // The attribute text must be an integer.
    const char* p = text;
    // A digit must come first, after at most one sign, so leading blanks or an empty text are
    // refused before the conversion.
    if (*p == '-' || *p == '+')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    // Numbers out of the range of a long are no integers here.
    const char* end = nullptr;
    long v = 0;
    if (!text_to_long(text, &end, &v) || *end != '\0')
        return false;
    const char* dots = std::strstr(range, "..");
    if (dots == nullptr)
        return false;
    // An absent lower end means 0, not "no limit": "..20" takes 0 to 20 and refuses "-3".
    long lo = 0;
    if (dots != range) {
        const char* e = nullptr;
        // The lower number must end exactly at the dots, so a word that merely contains ".." is no
        // range.
        if (!text_to_long(range, &e, &lo) || e != dots)
            return false;
    }
    const char* hi_text = dots + 2;
    // An absent upper end leaves the range open: "5.." takes 5 and everything above it.
    if (*hi_text == '\0')
        return v >= lo;
    const char* e = nullptr;
    long hi = 0;
    if (!text_to_long(hi_text, &e, &hi) || *e != '\0')
        return false;
    return v >= lo && v <= hi;
}

// Lets a DDES3 entry refine the entries already in the table. One new entry may change several old
// ones; only when it fits none is it appended as an entry of its own.
void tuning_entry_add(zimporttune* tune, const ztunemapentry* e, int columns)
{
    bool refined = false;
    for (int i = 0; i < tune->entry_count; ++i) {
        ztunemapentry& old = tune->entry[i];
        // A set entry was refined or appended before and is left alone, so the first refinement
        // that fits an entry wins and later ones pass it by.
        if (old.set != 0)
            continue;
        bool fits = true;
        for (int c = 0; c < columns && c < 4 && fits; ++c)
            fits = column_fits(e->column[c], old.column[c]);
        if (!fits)
            continue;
        if (std::strcmp(e->target, "*") != 0)
            std::memcpy(old.target, e->target, TUNE_TARGET_LEN);
        // The two fields move together because make_type decides how rule_type is read: as an
        // index of a special rule, or as the rule type itself. -1 stands for "*" and keeps both.
        if (e->rule_type != -1) {
            old.rule_type = e->rule_type;
            old.make_type = e->make_type;
        }
        if (e->pointage != -1)
            old.pointage = e->pointage;
        old.set = 1;
        refined = true;
    }
    // With the table full, an entry that refined nothing is dropped without a fault.
    if (!refined && tune->entry_count < TUNE_ENTRIES) {
        tune->entry[tune->entry_count] = *e;
        // Set at once, so that a later entry of the same file does not refine it.
        tune->entry[tune->entry_count].set = 1;
        ++tune->entry_count;
    }
}

const char* tuning_fault_reason()
{
    // The pointer is good only until the next tuning_file_read, which clears the text and may fill
    // it anew.
    return fault_reason.c_str();
}

// Returns 0 on success, -1 when an argument is null or the file cannot be opened, -2 when it has
// no lines, and otherwise the number of the faulty line. Only that last case leaves words in
// fault_reason. The sections must come in order: options, colours, special rules, entries; both
// middle ones are optional.
int tuning_file_read(const char* path, const char* format, int columns, zimporttune* tune)
{
    fault_reason.clear();
    if (path == nullptr || tune == nullptr)
        return -1;
    tune_input in;
    // Why the line read last is a fault: a line too long, else the reason given.
    auto why = [&](const std::string& reason) {
        fault_reason = in.too_long ? "the line is longer than " + std::to_string(TUNE_LINE_MAX) + " characters"
                                   : reason;
    };
    newiostat(&in.ch);
    if (in.ch == nullptr)
        return -1;
    // The status is six blanks as long as all is well; the code tests only its first character.
    char status[7] = "      ";
    setiodevice(path, 1, in.ch, status);
    if (status[0] == ' ')
        openio(1, 0, 0, 0, in.ch, status);
    if (status[0] != ' ') {
        deliostat(&in.ch);
        return -1;
    }
    // From here on every return goes through finish, which closes the file and releases the
    // channel; a plain return would leave both open.
    auto finish = [&](int result) {
        char st[7] = "      ";
        closeio(in.ch, st);
        deliostat(&in.ch);
        return result;
    };
    if (ioeof(in.ch))
        return finish(-2);
    std::snprintf(tune->format, TUNE_FORMAT_LEN, "%s", format != nullptr ? format : "");
    // Held to 1 to 4, because this count indexes the four columns of an entry.
    tune->columns = columns < 1 ? 1 : (columns > 4 ? 4 : columns);
    const bool ddes3 = std::strcmp(tune->format, "DDES3") == 0;
    const bool pdf = std::strcmp(tune->format, "PDF") == 0;
    words w;

    // Options.
    if (!in.next())
        return finish(-2);
    if (in.too_long) {
        why("");
        return finish(in.lines);
    }
    w.take(in.line, in.len);
    // The first line holds the options, numbers only: a line of other words
    // (an entry, or no tuning file at all) is no options line.
    for (size_t i = 0; i < w.w.size() && i < static_cast<size_t>(TUNE_OPTIONS); ++i) {
        // The whole word must be a number. Words past TUNE_OPTIONS are neither tested nor stored.
        char* end = nullptr;
        std::strtod(w.w[i].c_str(), &end);
        if (end == w.w[i].c_str() || *end != '\0') {
            why("the first line holds the options of the import, numbers only: '" + w.w[i] + "' is no number");
            return finish(in.lines);
        }
    }
    int n = 0;
    for (; n < static_cast<int>(w.w.size()) && n < TUNE_OPTIONS; ++n) {
        const char* s = w.w[n].c_str();
        tune->option[n] = option_int(s);
        char* end = nullptr;
        const double r = std::strtod(s, &end);
        float real = 0.0f;
        // The real form is kept beside the integer one because some options are read as reals,
        // such as the scale for HPGL. When the number does not fit a float, the integer form
        // stands in.
        tune->option_real[n] = (end != s && *end == '\0' && real_to_float(r, &real))
                                   ? real
                                   : static_cast<float>(tune->option[n]);
    }
    tune->option_count = n;
    // Options the file does not give read as 0, so values of an earlier read do not linger and
    // import_tuning_options may look at the first four without testing the count.
    for (int i = n; i < TUNE_OPTIONS; ++i) {
        tune->option[i] = 0;
        tune->option_real[i] = 0.0f;
    }

    // One line is read ahead: it may open a section or already be the first entry. have tells
    // whether there was such a line, and w holds its words through the tests below.
    bool have = in.next();
    if (have && in.too_long) {
        why("");
        return finish(in.lines);
    }
    w.take(in.line, in.len);
    // A DDES3 file refines the entries already in the record, so they and their special rules must
    // survive; any other format starts from an empty table.
    if (!ddes3) {
        if (tune->types_doc == nullptr)
            tune->types_doc = doc_new();
        else
            doc_reset(tune->types_doc);
        tune->types_doc->in_use = 1;
        tune->type_count = 0;
        tune->entry_count = 0;
    }

    // Reads a line of a section, passing over one empty line; false with
    // the fault line at the end of the file or on a line too long.
    auto section_line = [&](int* fault, const char* tag) {
        if (!in.next() || in.too_long) {
            why(std::string("the section has no closing ") + tag + " line");
            *fault = in.lines > 0 ? in.lines : 1;
            return false;
        }
        w.take(in.line, in.len);
        // Only one empty line is passed over. A second one reaches the caller without words, and
        // both sections refuse that as a fault.
        if (w.w.empty()) {
            if (!in.next() || in.too_long) {
                why(std::string("the section has no closing ") + tag + " line");
                *fault = in.lines;
                return false;
            }
            w.take(in.line, in.len);
        }
        return true;
    };

    std::vector<pdf_colour> colours;
    int fault = 0;
    // The same tag opens and closes the section. Each definition takes three lines: kind and name,
    // ink names, values.
    if (have && std::strcmp(w.first(), "<PDFCOLOR>") == 0) {
        while (fault == 0) {
            if (!section_line(&fault, "<PDFCOLOR>"))
                break;
            if (std::strcmp(w.first(), "<PDFCOLOR>") == 0)
                break;
            pdf_colour c{};
            c.kind = option_int(w.first());
            // Kinds 2 and 0 are treated alike from here on.
            if (c.kind == 2)
                c.kind = 0;
            if (w.w.size() < 2 || w.w[1].size() > 50) {
                why("a colour definition needs its kind and a name of at most 50 characters");
                fault = in.lines;
                break;
            }
            c.name = w.w[1];
            if (!in.next() || in.too_long) {
                why("the colour definition has no line of ink names");
                fault = in.lines;
                break;
            }
            w.take(in.line, in.len);
            for (int i = 0; i < 4; ++i) {
                if (i < static_cast<int>(w.w.size())) {
                    if (w.w[i].size() > 50) {
                        why("an ink name is longer than 50 characters");
                        fault = in.lines;
                        // This leaves only the loop over the inks; the test of fault after it ends
                        // the section.
                        break;
                    }
                    c.ink[i] = w.w[i];
                }
            }
            if (fault != 0 || !in.next() || in.too_long) {
                if (fault == 0) {
                    why("the colour definition has no line of values");
                    fault = in.lines;
                }
                break;
            }
            w.take(in.line, in.len);
            for (int i = 0; i < 4; ++i) {
                // A value that is absent or no number stays at -1.0, which keeps it apart from a
                // given 0.
                c.value[i] = -1.0f;
                if (i < static_cast<int>(w.w.size())) {
                    char* end = nullptr;
                    const double v = std::strtod(w.w[i].c_str(), &end);
                    if (end != w.w[i].c_str())
                        real_to_float(v, &c.value[i]);
                }
            }
            colours.push_back(c);
        }
        if (fault == 0) {
            // Reads the line after the closing tag, so that w again holds the line to be looked
            // at, as it does when there is no colour section.
            have = in.next();
            if (have && in.too_long) {
                why("");
                fault = in.lines;
            }
            w.take(in.line, in.len);
        }
    }

    // Each special rule takes five lines: one with code and name, then four parameter lines that
    // go to ruletype_define whole, not split into words.
    if (fault == 0 && have && std::strcmp(w.first(), "<SPECIALRULE>") == 0) {
        while (fault == 0) {
            if (!section_line(&fault, "<SPECIALRULE>"))
                break;
            if (std::strcmp(w.first(), "<SPECIALRULE>") == 0) {
                have = in.next();
                if (have && in.too_long) {
                    why("");
                    fault = in.lines;
                }
                w.take(in.line, in.len);
                break;
            }
            // The table test comes before the name is stored, since type_count is the index of the
            // slot written below.
            if (w.w.size() < 2 || w.w[1].size() > TUNE_TYPE_NAME_LEN - 1 || tune->type_count >= TUNE_ENTRIES) {
                why(tune->type_count >= TUNE_ENTRIES ? "more than 200 special rules"
                                                     : "a special rule needs its type code and a name of at most 49 "
                                                       "characters");
                fault = in.lines;
                break;
            }
            int code = option_int(w.first());
            std::string name = w.w[1];
            std::string param[4];
            for (int i = 0; i < 4 && fault == 0; ++i) {
                if (!in.next() || in.too_long) {
                    why("a special rule needs four more lines: its values, the values of its kind, its dimensions "
                        "and its label");
                    fault = in.lines;
                    break;
                }
                param[i] = in.line;
            }
            if (fault != 0)
                break;
            // Written to the next free slot before the rule is accepted; the slot counts only once
            // type_count goes up.
            copy_cut(tune->type_name[tune->type_count], name, TUNE_TYPE_NAME_LEN);
            int tcode = ruletype_define(tune->types_doc, name.c_str(), "", code, param[0].c_str(),
                                        param[1].c_str(), param[2].c_str(), param[3].c_str(), "", -1);
            if (!msgcode_ok()) {
                why(std::string("the special rule is refused (") + std::string(zstate->msgcode.data(), 6) + ")");
                fault = in.lines;
                break;
            }
            // Codes of special rules start at 41, so code minus 40 is the rule's number. With no
            // rules yet, code 41 gives 1 and the count becomes 1. A code already counted, 41 with
            // a count of 1, leaves it as it is.
            if (tcode - 40 >= tune->type_count + 1)
                ++tune->type_count;
        }
    }

    // Mapping entries, two lines each.
    bool first = true;
    int count = ddes3 ? tune->entry_count : 0;
    // Counts the entries taken from this file and bounds the loop; when TUNE_ENTRIES is reached,
    // the rest of the file is not read.
    int stored = 0;
    while (fault == 0 && stored < TUNE_ENTRIES) {
        // The first entry may already be in w from the read-ahead, and must then not be read
        // again.
        if (!first || !have) {
            if (!in.next())
                break;
            if (in.too_long) {
                why("");
                fault = in.lines;
                break;
            }
            w.take(in.line, in.len);
        }
        ztunemapentry e{};
        // Kept because faults in the attribute words belong to the entry's first line, while
        // in.lines moves on to the second.
        int line1 = in.lines;
        if (static_cast<int>(w.w.size()) < tune->columns) {
            why(w.w.empty() ? std::string("an empty line where the attribute words of an entry belong")
                            : "an entry needs " + std::to_string(tune->columns) + " attribute words in its first line");
            fault = line1;
            break;
        }
        for (int c = 0; c < tune->columns; ++c) {
            if (w.w[c].size() > TUNE_COLUMN_LEN - 1) {
                why("an attribute word is longer than 299 characters");
                fault = line1;
                break;
            }
            // The third PDF column is stored as a full colour text built from the definitions read
            // above; "*" stays as it is, to match any colour.
            if (pdf && c == 2 && w.w[c] != "*")
                pdf_colour_column(colours, w.w[c], e.column[c]);
            else
                copy_cut(e.column[c], w.w[c], TUNE_COLUMN_LEN);
        }
        if (fault != 0)
            break;
        if (!in.next()) {
            // When the file ends after the first line of the very first entry, it counts as a file
            // without entries and is no fault; after an entry has been stored it is one.
            if (!first) {
                why("the entry has no second line (target, rule type and pointage)");
                fault = line1;
            }
            break;
        }
        if (in.too_long) {
            why("");
            fault = in.lines;
            break;
        }
        w.take(in.line, in.len);
        if (w.w.size() < 3 || w.w[0].size() >= TUNE_TARGET_LEN - 1) {
            why(w.w.size() < 3 ? std::string("the second line of an entry needs three words: target, rule type and "
                                             "pointage")
                               : "the target '" + w.w[0] + "' is longer than 48 characters");
            fault = in.lines;
            break;
        }
        copy_cut(e.target, w.w[0], TUNE_TARGET_LEN);
        // Only a plain * keeps the rule type; a quoted one is looked up as a name like other
        // quoted words.
        if (w.w[1] == "*" && w.kind[1] == 1) {
            e.rule_type = -1;
        } else if (w.kind[1] == 2) {
            // rule_type is here the index from 0 into type_name, and make_type marks it as such.
            // import_match_one later turns it into a number in the document.
            e.make_type = 1;
            e.rule_type = 0;
            for (int p = 0; p < tune->type_count; ++p)
                if (w.w[1] == tune->type_name[p])
                    e.rule_type = static_cast<int16_t>(p);
        } else if (is_unsigned4(w.w[1])) {
            e.rule_type = unsigned4_value(w.w[1]);
        } else {
            why("the rule type '" + w.w[1] + "' is neither *, a quoted rule-type name nor a number of at most 4 "
                "digits");
            fault = in.lines;
            break;
        }
        if (w.w[2] == "*")
            e.pointage = -1;
        else if (is_unsigned4(w.w[2]))
            e.pointage = unsigned4_value(w.w[2]);
        else {
            why("the pointage '" + w.w[2] + "' is neither * nor a number of at most 4 digits");
            fault = in.lines;
            break;
        }
        if (ddes3) {
            tuning_entry_add(tune, &e, tune->columns);
        } else {
            tune->entry[count++] = e;
        }
        ++stored;
        first = false;
    }
    if (fault != 0)
        return finish(fault);
    // The count is set only after the last entry was read without a fault. As it was zeroed at the
    // start, a faulty file of these formats leaves no entries in force.
    if (!ddes3)
        tune->entry_count = count;
    return finish(0);
}

// ---- Options

void import_tuning_options(int kind, const zimporttune* t, ztuneoptions* o)
{
    const int n = t->option_count;
    // Options are numbered from 1 here but stored from 0, so opt(4) and option_real[3] are the
    // same place in the file.
    auto opt = [&](int i) { return t->option[i - 1]; };
    o->back_side = opt(1);
    o->board_side = opt(2) == 0;
    o->grain = opt(3) == 0;
    o->units = 0;
    o->scale = 1.0f;
    o->layout = 0;
    o->area = 165.0f;
    o->detect_mode = 0;
    switch (kind) {
    case WSFMT_DXF:
    case WSFMT_ODA:
        // The file's number is shifted down by one and 0 becomes 3: 2 gives 1 and 3 gives 2.
        // import_unit_factor turns these into 1.0 and 10.0, and both 0 and 3 into 25.4.
        o->units = opt(4) != 0 ? opt(4) - 1 : 3;
        if (n > 7)
            o->layout = opt(8);
        break;
    case WSFMT_HPGL:
        o->scale = t->option_real[3];
        if (n > 4)
            o->layout = opt(5);
        break;
    case WSFMT_DDES:
        if (n > 4)
            o->layout = opt(5);
        break;
    case WSFMT_CFF2:
        if (n > 4)
            o->layout = opt(5);
        // The 165.0 set above holds unless the file really has an eighth option; testing the count
        // tells a given 0 from an absent one.
        if (n > 7)
            o->area = t->option_real[7];
        o->detect_mode = 1;
        break;
    default:
        if (n > 3)
            o->layout = opt(4);
        break;
    }
}

float import_unit_factor(int units)
{
    if (units == 1)
        return 1.0f;
    if (units == 2)
        return 10.0f;
    return 25.4f;
}

void import_apply_side_grain_units(zdoc_tag* doc, int kind, float u, int back_side, bool grain, bool board_side,
                                   bool layout, bool metric)
{
    // Any value but 0 means the back, so the option need not be exactly 1.
    const int side = back_side != 0 ? -1 : 1;
    // SIDE goes to every document of the chain, while the other settings below go to the first one
    // only.
    for (zdoc_tag* d = doc; d != nullptr; d = d->next)
        var_set_real(d, "SIDE", static_cast<float>(side));
    if (layout)
        layout_side_set(doc, side);
    var_set_real(doc, "GRAIN", grain ? 2.0f : 1.0f);
    if (layout)
        var_set_real(doc, "DSIDE", board_side ? 1.0f : -1.0f);
    // The LAY. group has to be there before a variable is written into it, so this runs ahead of
    // each LAY.UNIT$.
    auto lay = [&]() {
        if (!var_exists(doc, "LAY."))
            var_define(doc, "LAY.");
    };
    switch (kind) {
    case WSFMT_EPSF:
    case WSFMT_DXF:
    case WSFMT_HPGL:
    case WSFMT_PDF:
    case WSFMT_ODA: {
        // These kinds take the unit from metric alone; u is not used for them.
        doc->unit = metric ? 1.0f : 25.4f;
        lay();
        const char* letter = doc->unit <= 1.005f ? "M" : "I";
        var_set_string(doc, "UNI$", letter);
        if (layout)
            var_set_string(doc, "LAY.UNIT$", letter);
        break;
    }
    case WSFMT_DDES:
    case WSFMT_TOSKEL:
    case WSFMT_CFF2:
    case WSFMT_DDES3: {
        const char* letter = std::fabs(u - 1.0f) <= 0.005f ? "M" : "I";
        var_set_string(doc, "UNI$", letter);
        lay();
        var_set_string(doc, "LAY.UNIT$", letter);
        doc->unit = u;
        // The tolerance shrinks as the unit grows: 0.005 for u = 1, 0.0005 for u = 10. u must
        // therefore not be 0.
        doc->tolerance = 0.005f / u;
        break;
    }
    case WSFMT_ELCEDE:
        // This kind keeps the document's unit and only derives the letters from it.
        if (layout) {
            lay();
            const char* letter = doc->unit <= 1.005f ? "M" : "I";
            var_set_string(doc, "UNI$", letter);
            var_set_string(doc, "LAY.UNIT$", letter);
        }
        break;
    default:
        break;
    }
    // Drops a message code left by the variable calls, so that a later msgcode_ok does not take it
    // for a fault of its own.
    msgcode_clear();
}

// ---- Matching

void import_match_one(zdoc_tag* doc, zimporttune* t, int count, int columns, uint8_t* used, int* counter,
                      zimpattr* a)
{
    const bool pdf = std::strcmp(t->format, "PDF") == 0;
    // A DXF attribute keeps 33 characters of a layer or line-type name: an
    // entry that names it in full fits by those characters.
    const bool cad = std::strcmp(t->format, "DXF") == 0 || std::strcmp(t->format, "ODA") == 0;
    const char* have[4] = {a->column1, a->column2, a->column3, a->column4};
    // The first entry that fits in all columns wins, so the order of entries in the file matters:
    // a general one placed first hides a special one after it.
    for (int i = 0; i < count; ++i) {
        ztunemapentry& e = t->entry[i];
        bool fits = true;
        for (int c = 0; c < columns && c < 4 && fits; ++c) {
            const char* want = e.column[c];
            if (pdf && c == 1) {
                // The second PDF column is compared as a number. From 0 up it must agree within
                // 0.005: 0.25 fits 0.253. -1 takes any value above 0.005. Any other negative
                // number looks at the third column instead and takes attributes without colour.
                float f = static_cast<float>(std::atof(want));
                float v = static_cast<float>(std::atof(have[1]));
                if (f >= 0.0f)
                    fits = std::fabs(v - f) < 0.005f;
                else if (std::fabs(f + 1.0f) < 0.005f)
                    fits = v > 0.005f;
                else
                    fits = std::strcmp(have[2], NO_COLOUR) == 0;
            } else if (pdf && c == 2) {
                char canon[COLOUR_DESC_LEN];
                pdf_colour_canonical(have[2], canon);
                fits = std::strcmp(want, "*") == 0 || eq_nocase(canon, want);
            } else {
                fits = std::strcmp(want, "*") == 0 || eq_nocase(want, have[c]) || text_in_range(have[c], want);
                // Only a name of exactly 33 characters can have been cut. An entry name of 40
                // characters is then compared by its first 33; a shorter attribute name must agree
                // in full.
                if (!fits && cad && c < 2 && std::strlen(have[c]) == DXF_ATTR_NAME_KEPT &&
                    std::strlen(want) > DXF_ATTR_NAME_KEPT) {
                    const std::string cut(want, DXF_ATTR_NAME_KEPT);
                    fits = eq_nocase(cut.c_str(), have[c]);
                }
            }
        }
        if (!fits)
            continue;
        a->tuning_entry = i;
        // On its first use a special rule is copied from the types document under the next free
        // number. Say rule_type is 4 and nothing was used yet: TYPES.TP5. is copied to TYPES.TP1.,
        // its TCODE becomes 41 and rule_type becomes 1. From then on rule_type is a number in doc
        // and no longer an index, so used keeps this from happening twice.
        if (e.make_type != 0 && used[i] == 0) {
            used[i] = 1;
            int k = ++*counter;
            char from[32], to[32], name[48];
            std::snprintf(from, sizeof from, "TYPES.TP%d.", e.rule_type + 1);
            std::snprintf(to, sizeof to, "TYPES.TP%d.", k);
            if (t->types_doc != nullptr)
                var_group_copy_docs(t->types_doc, doc, from, to);
            msgcode_clear();
            if (!var_exists(doc, to))
                var_define(doc, to);
            std::snprintf(name, sizeof name, "TYPES.TP%d.TCODE", k);
            var_set_real(doc, name, static_cast<float>(k + 40));
            msgcode_clear();
            e.rule_type = static_cast<int16_t>(k);
        }
        // Carries a number only for special rules. For the others the rule type is read from the
        // entry through tuning_entry.
        a->rule_type = e.make_type != 0 ? e.rule_type : -1;
        return;
    }
    a->tuning_entry = -1;
    a->rule_type = -1;
}

void import_match_all(zdoc_tag* doc, zimporttune* t, zimpattrtab* table)
{
    // The group must exist before NTYPE and the TP groups can be put into it.
    types_group_define(doc);
    if (!var_exists(doc, "TYPES.NTYPE"))
        var_set_real(doc, "TYPES.NTYPE", 0.0f);
    msgcode_clear();
    // The flags and the counter are shared by all attributes of the table, which gives the used
    // rules the numbers 1, 2, 3 and so on without gaps, in order of first use.
    uint8_t used[TUNE_ENTRIES] = {};
    int counter = 0;
    bool matched = false;
    for (int i = 0; table != nullptr && i < table->count; ++i) {
        import_match_one(doc, t, t->entry_count, t->columns, used, &counter, &table->entries[i]);
        matched = matched || table->entries[i].tuning_entry >= 0;
    }
    // A file with attributes of which the tuning maps none imports nothing.
    if (table != nullptr && table->count > 0 && !matched)
        import_skips.nothing_mapped = 1;
    var_set_real(doc, "TYPES.NTYPE", static_cast<float>(counter));
    msgcode_clear();
}

// Turns a section class into the attribute's number from 1, or 0 when the class stands for none.
// For DXF, PDF and ODA class 2001 is attribute 1; for the others it is 901, and 999 is attribute
// 99.
int import_attr_of_class(int kind, int sclass)
{
    if (kind == WSFMT_DXF || kind == WSFMT_PDF || kind == WSFMT_ODA)
        return sclass >= 2001 && sclass <= 11998 ? sclass - 2000 : 0;
    return sclass >= 901 && sclass <= 999 ? sclass - 900 : 0;
}

namespace {

// Walks a document's tree and sets type and pointage of its lines. What the enclosing sections
// decided travels down as a ctx, copied wherever a section changes it, so neighbouring branches do
// not affect each other.
struct apply_walk {
    int kind;
    zimporttune* t;
    zimpattrtab* table;
    bool pdf;
    bool text_switch;
    // Documents already walked. It keeps one placed several times from being done again, and ends
    // the walk when placements form a circle.
    std::vector<zdoc_tag*> seen;

    struct ctx {
        bool selected = false;
        // Stays null for a selected section whose attribute number lies beyond the table; its
        // lines are then treated as having no colour.
        const zimpattr* attr = nullptr;
        const ztunemapentry* entry = nullptr;
        bool text_section = false;
    };

    void item(zitem* it, const ctx& c)
    {
        // Lines outside any attribute section keep their type and pointage, as do items of other
        // kinds.
        if (!c.selected || (it->kind != TLINE && it->kind != TBEZIER))
            return;
        if (c.entry != nullptr) {
            // "*" (-1) keeps the line's own rule type, as it keeps its pointage.
            if (c.entry->make_type != 0)
                it->type = static_cast<int16_t>(c.entry->rule_type + 40);
            else if (c.entry->rule_type >= 0)
                it->type = c.entry->rule_type;
            if (c.entry->pointage >= 0)
                it->pointage = c.entry->pointage;
            return;
        }
        if (pdf && c.text_section && text_switch) {
            it->type = 0;
            it->pointage = 0;
            return;
        }
        // Reached by lines whose attribute fits no entry, and by lines of PDF text sections when
        // the text switch is off.
        it->pointage = 0;
        bool no_colour = c.attr == nullptr || std::strcmp(c.attr->column3, NO_COLOUR) == 0;
        it->type = static_cast<int16_t>(no_colour ? 31 : 14);
    }

    // top is set for the root of a document, whose own header is then not looked at: neither its
    // placement nor its class counts, and only its branches are walked.
    void node(zitemtree* n, const ctx& c, bool top)
    {
        if (n == nullptr)
            return;
        if (n->kind == TREE_LEAF) {
            if (n->item != nullptr)
                item(n->item, c);
            return;
        }
        if (n->header != nullptr && !top) {
            if (n->header->placement != nullptr) {
                zdoc_tag* placed = n->header->placement->doc;
                for (zdoc_tag* s : seen)
                    if (s == placed)
                        return;
                if (placed != nullptr && placed->root != nullptr) {
                    seen.push_back(placed);
                    // The placed document starts with an empty ctx, so the attribute of the
                    // section that places it does not reach its lines; its own sections decide.
                    node(placed->root, ctx{}, true);
                }
                return;
            }
            if (std::memcmp(n->header->name, "IMAG", 4) == 0)
                return;
            // A section without an attribute class hands on what it got from above; one with a
            // class starts afresh and drops the outer attribute altogether.
            ctx inner = c;
            int k = import_attr_of_class(kind, n->header->sclass);
            if (k > 0) {
                inner = ctx{};
                inner.selected = true;
                // Attribute numbers start at 1 and the table at 0, hence k - 1.
                if (table != nullptr && k <= table->count) {
                    inner.attr = &table->entries[k - 1];
                    int idx = inner.attr->tuning_entry;
                    if (idx >= 0 && idx < t->entry_count)
                        inner.entry = &t->entry[idx];
                }
                if (pdf && std::memcmp(n->header->name, "TXT", 3) == 0) {
                    // PDF text sections ignore a fitting entry, so their lines are settled by the
                    // text switch or the colour instead.
                    inner.entry = nullptr;
                    inner.text_section = true;
                }
            }
            node(n->left, inner, false);
            node(n->right, inner, false);
            return;
        }
        node(n->left, c, false);
        node(n->right, c, false);
    }
};

}  // namespace

void import_apply_tuning(zdoc_tag* doc, int kind, const char* prefix, zimporttune* t, zimpattrtab* table)
{
    if (doc == nullptr || t == nullptr || table == nullptr)
        return;
    apply_walk w{};
    w.kind = kind;
    w.t = t;
    w.table = table;
    w.pdf = kind == WSFMT_PDF;
    // Needs a fifth option other than 0 and a sixth that is 0. The sixth may be absent from the
    // file, because tuning_file_read fills missing options with 0.
    w.text_switch = w.pdf && t->option_count > 4 && t->option[4] != 0 && t->option[5] == 0;
    import_attrs_for_tuning(doc, prefix, table);
    // Has to run before the walk, which relies on the tuning_entry of each attribute and on the
    // rule numbers that matching writes into the entries.
    import_match_all(doc, t, table);
    // The document itself counts as walked, so a placement that leads back to it is passed over.
    w.seen.push_back(doc);
    if (doc->root != nullptr)
        w.node(doc->root, apply_walk::ctx{}, true);
    float ntype = 0.0f;
    var_get_real(doc, "TYPES.NTYPE", &ntype);
    msgcode_clear();
    int k = static_cast<int>(ntype);
    // Lines in the other documents of the chain may carry the same codes from 41 up, so each
    // document gets the used rule types under the same numbers, and the same NTYPE.
    for (zdoc_tag* d = doc->next; d != nullptr; d = d->next) {
        types_group_define(d);
        for (int i = 1; i <= k; ++i) {
            char g[32];
            std::snprintf(g, sizeof g, "TYPES.TP%d.", i);
            var_group_copy_docs(doc, d, g, g);
        }
        var_set_real(d, "TYPES.NTYPE", static_cast<float>(k));
        msgcode_clear();
    }
}

// Returns the target of the first entry whose second column is exactly [DIM] for which = 1, or
// [TEXT] for any other value. The pointer leads into the record and lasts no longer than the entry
// does. Null means no such entry or a kind other than DXF and ODA.
const char* tuning_target_of(int kind, const zimporttune* t, int which)
{
    if (t == nullptr || (kind != WSFMT_DXF && kind != WSFMT_ODA))
        return nullptr;
    const char* want = which == 1 ? "[DIM]" : "[TEXT]";
    for (int i = 0; i < t->entry_count; ++i)
        if (std::strcmp(t->entry[i].column[1], want) == 0)
            return t->entry[i].target;
    return nullptr;
}

// Gives the node's own class when it is an attribute class, else that of its parent section. Only
// one level is asked, so the result need not be an attribute class.
int import_attr_class(int kind, const zitemtree* node)
{
    if (node == nullptr)
        return 0;
    const int c = node->header != nullptr ? node->header->sclass : 0;
    const zitemtree* parent = node->header != nullptr ? node->header->parent : nullptr;
    // Climbs the tree only when the header names no parent, and stops at the nearest ancestor that
    // has a header.
    for (const zitemtree* p = node->parent; parent == nullptr && p != nullptr; p = p->parent)
        if (p->header != nullptr)
            parent = p;
    const bool own = (kind == WSFMT_DXF || kind == WSFMT_PDF || kind == WSFMT_ODA) ? c > 2000 : (c >= 901 && c <= 999);
    if (own || parent == nullptr || parent->header == nullptr)
        return c;
    return parent->header->sclass;
}
