// Import attribute records: reading and cutting the fixed-column records of
// an import into host entries and tuning tables, writing them from a list of
// texts, and the colour descriptions of PDF and PostScript attributes.

#include "kernel/exchange/import_attr.h"
#include "kernel/core/text_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "kernel/exchange/import_kinds.h"
#include "kernel/model/document.h"
#include "kernel/core/item.h"
#include "kernel/core/textchain.h"
#include "kernel/model/var_access.h"
#include "kernel/readers/dxf_lines.h"
#include "kernel/core/zstate.h"

namespace {

// Room for 4096 characters and the terminator.
constexpr int VAR_TEXT_BUF = 4097;
constexpr int VAR_NAME_BUF = 64;
// Amounts up to this limit count as no ink. It is half of the last digit that "%.1f" prints, so
// 0.04 would be shown as 0.0 anyway.
constexpr float INK_PRESENT = 0.05f;

struct column_cut {
    int first;   // inclusive, from 0; -1 for a cleared column
    int last;
};

// Inclusive column ends of the records of a kind, for the host's entries.
void kind_columns(int kind, column_cut cols[4])
{
    // The negative start makes column_take leave the column empty.
    column_cut none{-1, -1};
    switch (kind) {
    case WSFMT_EPSF:
        cols[0] = {0, 39}, cols[1] = {40, 47}, cols[2] = none, cols[3] = none;
        break;
    case WSFMT_DDES:
    case WSFMT_TOSKEL:
        cols[0] = {0, 9}, cols[1] = {10, 19}, cols[2] = none, cols[3] = none;
        break;
    case WSFMT_HPGL:
        // The record "1   -1  " gives "1" from positions 0 to 3 and "-1" from 4 to 7.
        cols[0] = {0, 3}, cols[1] = {4, 7}, cols[2] = none, cols[3] = none;
        break;
    case WSFMT_CFF2:
    case WSFMT_ELCEDE:
        cols[0] = {0, 9}, cols[1] = {10, 19}, cols[2] = {20, 29}, cols[3] = none;
        break;
    case WSFMT_DDES3:
        cols[0] = {0, 9}, cols[1] = {10, 19}, cols[2] = {20, 39}, cols[3] = {40, 59};
        break;
    default:
        cols[0] = {0, 32}, cols[1] = {33, 66}, cols[2] = {67, 70}, cols[3] = none;
        break;
    }
}

// Lets loops address the four separate column arrays by number; i must be 0 to 3, as it is not
// checked.
char* column_of(zimpattr* e, int i)
{
    char* cols[4] = {e->column1, e->column2, e->column3, e->column4};
    return cols[i];
}

// Positions first..last (inclusive) of the text, blanks trimmed at both ends.
void column_take(const char* text, int first, int last, char* out)
{
    out[0] = '\0';
    int len = static_cast<int>(std::strlen(text));
    // A cleared column and a record that ends before the column starts both give an empty text.
    if (first < 0 || first >= len)
        return;
    if (last >= len)
        last = len - 1;
    // Both ends are inclusive, hence the 1: positions 4 to 7 are 4 characters.
    int n = last - first + 1;
    if (n > impattr_column_len - 1)
        n = impattr_column_len - 1;
    std::memcpy(out, text + first, static_cast<size_t>(n));
    out[n] = '\0';
    dxf_trim_blanks(out);
    int lead = 0;
    while (out[lead] == ' ')
        ++lead;
    // Source and target overlap, so this must be memmove; the extra byte carries the terminator
    // along.
    if (lead > 0)
        std::memmove(out, out + lead, std::strlen(out + lead) + 1);
}

// Positions from..to (half-open, to -1 for the rest), trailing characters
// below "!" and leading blanks dropped.
void range_take(const char* text, int from, int to, char* out)
{
    out[0] = '\0';
    int len = static_cast<int>(std::strlen(text));
    if (to < 0 || to > len)
        to = len;
    if (from >= to)
        return;
    int n = to - from;
    if (n > impattr_column_len - 1)
        n = impattr_column_len - 1;
    std::memcpy(out, text + from, static_cast<size_t>(n));
    // The cast keeps bytes from 128 up from counting as negative where char is signed; without it,
    // accented letters at the end would be dropped too.
    while (n > 0 && static_cast<unsigned char>(out[n - 1]) < '!')
        --n;
    out[n] = '\0';
    int lead = 0;
    while (out[lead] == ' ')
        ++lead;
    if (lead > 0)
        std::memmove(out, out + lead, std::strlen(out + lead) + 1);
}

// Splits at blanks into at most n fields of COLOUR_DESC_LEN bytes; a field
// written '' (or quoted) loses its apostrophes. Gives the number found.
int fields_split(const char* text, char fields[][COLOUR_DESC_LEN], int n)
{
    int count = 0;
    const char* p = text;
    while (count < n) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0')
            break;
        int k = 0;
        while (*p != '\0' && *p != ' ' && *p != '\t') {
            // Apostrophes are skipped wherever they stand, so '' becomes an empty field that still
            // counts and keeps the later fields in their places. They do not hold blanks together:
            // a quoted name with a blank in it gives two fields. Characters beyond the field size
            // are passed over, not carried into the next field.
            if (*p != '\'' && k < COLOUR_DESC_LEN - 1)
                fields[count][k++] = *p;
            ++p;
        }
        fields[count][k] = '\0';
        ++count;
    }
    // Fields that were not found are made empty, so callers can read all n of them without looking
    // at the count.
    for (int i = count; i < n; ++i)
        fields[i][0] = '\0';
    return count;
}

// Gives absent for an empty field, a field that does not start with a number, and infinity or NaN.
// Text after a number is ignored, so "50x" gives 50.
float field_real(const char* text, float absent)
{
    if (text[0] == '\0')
        return absent;
    char* end = nullptr;
    float v = std::strtof(text, &end);
    return end == text || !std::isfinite(v) ? absent : v;
}

// Writes an empty name as two apostrophes, so that fields_split finds a field there again and the
// fields after it do not move up.
const char* name_or_quotes(const char* name)
{
    return name[0] == '\0' ? "''" : name;
}

// A PDF record read as its twelve fields.
void pdf_record_cut(const char* record, zimpattr* e)
{
    char f[12][COLOUR_DESC_LEN];
    fields_split(record, f, 12);
    std::snprintf(e->column1, sizeof e->column1, "%s", f[0]);
    std::snprintf(e->column2, sizeof e->column2, "%.3f", static_cast<double>(field_real(f[1], 0.0f)));
    // Fields 2 to 11 become the ten-field description that the desc10 functions split again: a
    // name and its tint, four ink names, four ink amounts. A missing number is written as -1.0,
    // which those functions take as no ink.
    std::snprintf(e->column3, sizeof e->column3, "%s %.1f %s %s %s %s %.1f %.1f %.1f %.1f", name_or_quotes(f[2]),
                  static_cast<double>(field_real(f[3], -1.0f)), name_or_quotes(f[4]), name_or_quotes(f[5]),
                  name_or_quotes(f[6]), name_or_quotes(f[7]), static_cast<double>(field_real(f[8], -1.0f)),
                  static_cast<double>(field_real(f[9], -1.0f)), static_cast<double>(field_real(f[10], -1.0f)),
                  static_cast<double>(field_real(f[11], -1.0f)));
    e->column4[0] = '\0';
}

int prefix_kind(zdoc_tag* doc)
{
    return doc != nullptr ? doc->import_kind : 0;
}

} // namespace

int import_attr_count(zdoc_tag* doc)
{
    const char* prefix = import_var_prefix(prefix_kind(doc));
    char name[VAR_NAME_BUF];
    std::snprintf(name, sizeof name, "%sNATTR", prefix);
    float v = 0.0f;
    // The null test comes before the lookup, which therefore never gets a null document. A missing
    // count is not an error here, so its message is cleared.
    if (doc == nullptr || prefix[0] == '\0' || var_get_real(doc, name, &v) == 0) {
        msgcode_clear();
        return 0;
    }
    // Written as a negation so that NaN is rejected as well; negative counts and counts above a
    // million also give 0, which keeps the conversion to int in range.
    if (!(v >= 0.0f) || v > 1e6f)
        return 0;
    return static_cast<int>(v);
}

bool import_attrs_read(zdoc_tag* doc, zimpattr* array, int capacity, int* count)
{
    *count = import_attr_count(doc);
    if (*count > capacity)
        *count = capacity < 0 ? 0 : capacity;
    const char* prefix = import_var_prefix(prefix_kind(doc));
    char* text = new (std::nothrow) char[VAR_TEXT_BUF];
    if (text == nullptr)
        return false;
    bool ok = true;
    for (int k = 1; k <= *count; ++k) {
        char name[VAR_NAME_BUF];
        std::snprintf(name, sizeof name, "%sL%d$", prefix, k);
        // A missing record ends the reading: the entries before it are cut, and those from it on
        // stay as the caller passed them.
        if (var_get_string(doc, name, text) == 0) {
            msgcode_clear();
            ok = false;
            break;
        }
        // Records are numbered from 1, the array from 0.
        import_attr_cut(doc, text, &array[k - 1]);
    }
    delete[] text;
    return ok;
}

bool import_attrs_get(zdoc_tag* doc, zimpattr* array, int capacity, int* count)
{
    return import_attrs_read(doc, array, capacity, count);
}

void import_attr_cut(zdoc_tag* doc, const char* record, zimpattr* entry)
{
    int kind = prefix_kind(doc);
    // PDF records are fields separated by blanks, so they cannot be cut at fixed positions like
    // the others.
    if (kind == WSFMT_PDF) {
        pdf_record_cut(record, entry);
        return;
    }
    column_cut cols[4];
    kind_columns(kind, cols);
    // All four columns are written, even cleared ones, so no text of an earlier record stays in
    // the entry.
    for (int i = 0; i < 4; ++i)
        column_take(record, cols[i].first, cols[i].last, column_of(entry, i));
}

// The entries must be null or come from new[], so a table has to be initialised before its first
// use. Afterwards it is empty and may be freed again.
void import_attrs_free(zimpattrtab* table)
{
    delete[] table->entries;
    table->entries = nullptr;
    table->count = 0;
}

void import_attrs_for_tuning(zdoc_tag* doc, const char* prefix, zimpattrtab* table)
{
    // The old array goes first, so on each early return below the table is empty.
    import_attrs_free(table);
    // The record count under the given prefix.
    char name[VAR_NAME_BUF];
    std::snprintf(name, sizeof name, "%sNATTR", prefix);
    float v = 0.0f;
    int n = 0;
    if (var_get_real(doc, name, &v) != 0 && v >= 0.0f && v <= 1e6f)
        n = static_cast<int>(v);
    msgcode_clear();
    bool dxf = std::strcmp(prefix, "DXF.") == 0 || std::strcmp(prefix, "ODA.") == 0;
    // With these two prefixes the table has entries even when there are no records.
    int total = n + (dxf ? 2 : 0);
    if (total == 0)
        return;
    // The parentheses zero the entries, so one whose record is missing has empty columns.
    zimpattr* entries = new (std::nothrow) zimpattr[static_cast<size_t>(total)]();
    char* text = new (std::nothrow) char[VAR_TEXT_BUF];
    if (entries == nullptr || text == nullptr) {
        delete[] entries;
        delete[] text;
        msgcode_set("UILSPA");
        return;
    }
    struct cut {
        const char* prefix;
        int bounds[4];   // starts of columns 2..4 (0 ends the list)
    };
    static const cut cuts[] = {
        {"DXF.", {33, 66, 0, 0}}, {"ODA.", {33, 66, 0, 0}}, {"DDES.", {10, 0, 0, 0}},
        {"DDES3.", {10, 20, 40, 0}}, {"CFF2.", {10, 20, 0, 0}}, {"ELC.", {10, 20, 0, 0}},
        {"EPSF.", {40, 0, 0, 0}}, {"HPGL.", {4, 0, 0, 0}},
    };
    // Stays null for a prefix without a list; the whole record then goes into the first column.
    const cut* c = nullptr;
    for (const cut& k : cuts)
        if (std::strcmp(prefix, k.prefix) == 0)
            c = &k;
    bool pdf = std::strcmp(prefix, "PDF.") == 0;
    for (int k = 1; k <= n; ++k) {
        zimpattr* e = &entries[k - 1];
        // Set before the record is read, so that an entry whose record is missing carries these
        // values too.
        e->tuning_entry = -1;
        e->rule_type = -1;
        std::snprintf(name, sizeof name, "%sL%d$", prefix, k);
        if (var_get_string(doc, name, text) == 0) {
            msgcode_clear();
            // A gap does not end the loop, unlike in import_attrs_read: record k stays at index k
            // - 1 whatever is missing before it.
            continue;
        }
        if (pdf) {
            pdf_record_cut(text, e);
            continue;
        }
        if (c == nullptr) {
            range_take(text, 0, -1, e->column1);
            continue;
        }
        int from = 0;
        for (int i = 0; i < 4; ++i) {
            // A bound of 0 means the column runs to the end of the record, and the loop stops
            // after it. For "DDES3." the columns are 0 to 9, 10 to 19, 20 to 39 and everything
            // from 40 on; for "HPGL." they are 0 to 3 and everything from 4 on.
            int to = c->bounds[i] > 0 ? c->bounds[i] : -1;
            range_take(text, from, to, column_of(e, i));
            if (to < 0)
                break;
            from = to;
        }
    }
    if (dxf) {
        const char* marks[2] = {"[DIM]", "[TEXT]"};
        for (int i = 0; i < 2; ++i) {
            // The two extra entries stand behind the records, at n and n + 1, so the record
            // indices do not shift.
            zimpattr* e = &entries[n + i];
            std::strcpy(e->column1, "any");
            std::strcpy(e->column2, marks[i]);
            std::strcpy(e->column3, "any");
            e->tuning_entry = -1;
            e->rule_type = -1;
        }
    }
    delete[] text;
    table->entries = entries;
    table->count = total;
}

// Empties only the four columns; the tuning entry and the rule type keep their values.
void import_attr_clear(zimpattr* entry)
{
    entry->column1[0] = '\0';
    entry->column2[0] = '\0';
    entry->column3[0] = '\0';
    entry->column4[0] = '\0';
}

// Copies only the columns, so the target keeps its own tuning entry and rule type.
void import_attr_copy_columns(const zimpattr* from, zimpattr* to)
{
    std::memcpy(to->column1, from->column1, sizeof to->column1);
    std::memcpy(to->column2, from->column2, sizeof to->column2);
    std::memcpy(to->column3, from->column3, sizeof to->column3);
    std::memcpy(to->column4, from->column4, sizeof to->column4);
}

void import_attr_vars_write(zdoc_tag* doc, const char* prefix, zitem** texts)
{
    char name[VAR_NAME_BUF];
    char* text = new (std::nothrow) char[VAR_TEXT_BUF];
    for (zdoc_tag* d = doc; d != nullptr && text != nullptr; d = d->next) {
        d->in_use = 1;
        // The group has to exist before the variables below it are set.
        var_define(d, prefix);
        int n = 0;
        for (zitem* it = *texts; it != nullptr; it = it->link) {
            // Other kinds of items take no number: the records run 1, 2, 3 without gaps even if
            // such items stand between the texts.
            if (it->kind != TPLOTTEXT)
                continue;
            int32_t len = 0;
            const ztextstrblk_tag* chain = item_as_text(it)->text;
            int total = textblk_length(chain);
            if (total >= VAR_TEXT_BUF)
                total = VAR_TEXT_BUF - 1;
            int16_t got = 0;
            // Longer texts are cut to 4096 characters, which leaves room for the terminator set
            // below.
            textblk_get_max(chain, text, VAR_TEXT_BUF - 1, &got);
            len = got < 0 ? 0 : got;
            text[len] = '\0';
            ++n;
            std::snprintf(name, sizeof name, "%sL%d$", prefix, n);
            var_set_string(d, name, text);
        }
        // Written after the records, when n is the number of texts found for this document.
        std::snprintf(name, sizeof name, "%sNATTR", prefix);
        var_set_real(d, name, static_cast<float>(n));
    }
    msgcode_clear();
    delete[] text;
    // Freed only after the whole chain, since each document walks the same list, and also when the
    // buffer could not be allocated.
    itemlist_free(texts);
}

void colour_desc_to_cmyk(const char* desc10, float* cyan, float* magenta, float* yellow, float* black)
{
    char f[10][COLOUR_DESC_LEN];
    fields_split(desc10, f, 10);
    float out[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    static const char* const inks[4] = {"Cyan", "Magenta", "Yellow", "Black"};
    for (int i = 0; i < 4; ++i) {
        // The amount of ink i stands four fields after its name: names are fields 2 to 5, amounts
        // 6 to 9. The single name and tint in fields 0 and 1 are not used here.
        float v = field_real(f[6 + i], -1.0f);
        if (v <= INK_PRESENT)
            continue;
        int which = -1;
        for (int j = 0; j < 4; ++j)
            if (std::strcmp(f[2 + i], inks[j]) == 0)
                which = j;
        // A present ink that is none of the four, compared with case, settles the result: the
        // fixed colour below replaces whatever was gathered before it.
        if (which < 0) {
            *cyan = 50.0f;
            *magenta = 0.0f;
            *yellow = 0.0f;
            *black = 0.0f;
            return;
        }
        // The name decides the place, not the position in the description: "Black" as the first
        // ink still sets the fourth value.
        out[which] = v;
    }
    *cyan = out[0];
    *magenta = out[1];
    *yellow = out[2];
    *black = out[3];
}

// Splits a text such as '12.5%Gold' into 12.5 and "Gold". Without a leading percentage the whole
// text is the name and the percentage is 100.
void colour_percent_parse(const char* text, char* name, float* percent)
{
    char inner[COLOUR_DESC_LEN];
    const char* a = std::strchr(text, '\'');
    const char* b = a != nullptr ? std::strchr(a + 1, '\'') : nullptr;
    // Only what stands between the first two apostrophes counts; with fewer than two, the whole
    // text is taken.
    if (a != nullptr && b != nullptr) {
        size_t n = static_cast<size_t>(b - a - 1);
        if (n > COLOUR_DESC_LEN - 1)
            n = COLOUR_DESC_LEN - 1;
        std::memcpy(inner, a + 1, n);
        inner[n] = '\0';
    } else {
        std::snprintf(inner, sizeof inner, "%s", text);
    }
    char* end = nullptr;
    float v = std::strtof(inner, &end);
    // The percent sign must follow the number directly and a name must follow the sign, so "50%"
    // alone is kept as a name.
    if (end != inner && *end == '%' && end[1] != '\0' && std::isfinite(v)) {
        *percent = v;
        std::snprintf(name, COLOUR_DESC_LEN, "%s", end + 1);
        return;
    }
    *percent = 100.0f;
    std::snprintf(name, COLOUR_DESC_LEN, "%s", inner);
}

// Brings an eight-field description, four names and then four amounts, into one form, so that the
// order of the inks makes no difference. "Yellow Cyan '' '' 20 80 0 0" becomes "Cyan Yellow '' ''
// 80.0 20.0 0.0 0.0".
void colour_desc_canonical(const char* desc8, char* out)
{
    char f[8][COLOUR_DESC_LEN];
    fields_split(desc8, f, 8);
    float v[4];
    bool any_value = false;
    for (int i = 0; i < 4; ++i) {
        v[i] = field_real(f[4 + i], -1.0f);
        // A missing amount reads as -1 and does not count, while a written 0 does. If no amount is
        // found, the text is copied unchanged.
        any_value = any_value || v[i] >= -INK_PRESENT;
    }
    if (!any_value) {
        std::snprintf(out, COLOUR_DESC_LEN, "%s", desc8);
        return;
    }
    int order[4] = {0, 1, 2, 3};
    auto present = [&](int i) { return v[i] > INK_PRESENT; };
    int present_count = 0;
    for (int i = 0; i < 4; ++i)
        present_count += present(i) ? 1 : 0;
    if (present_count == 0) {
        std::snprintf(out, COLOUR_DESC_LEN, "'' '' '' '' 0.0 0.0 0.0 0.0");
        return;
    }
    // Present inks first, each group by name in byte order (a small stable sort).
    for (int i = 1; i < 4; ++i) {
        // Each index moves forward until its neighbour belongs before it. The indices are sorted,
        // not the fields, so name and amount stay together, and equal names keep their order.
        for (int j = i; j > 0; --j) {
            int a = order[j - 1], b = order[j];
            bool swap = (!present(a) && present(b)) ||
                        (present(a) == present(b) && std::strcmp(f[a], f[b]) > 0);
            if (!swap)
                break;
            order[j - 1] = b;
            order[j] = a;
        }
    }
    const char* names[4];
    double vals[4];
    for (int i = 0; i < 4; ++i) {
        // After the sort the present inks take the first places; names without an amount are
        // dropped from the rest.
        bool on = i < present_count;
        names[i] = on ? name_or_quotes(f[order[i]]) : "''";
        vals[i] = on ? static_cast<double>(v[order[i]]) : 0.0;
    }
    std::snprintf(out, COLOUR_DESC_LEN, "%s %s %s %s %.1f %.1f %.1f %.1f", names[0], names[1], names[2], names[3],
                  vals[0], vals[1], vals[2], vals[3]);
}

// Turns a ten-field description into the eight-field form of four names and four amounts. A single
// name takes the first place with its tint, so "Gold 50" gives "Gold '' '' '' 50.0 0.0 0.0 0.0";
// otherwise the inks are copied in the order given, unsorted.
void pdf_colour_canonical(const char* desc10, char* out)
{
    char f[10][COLOUR_DESC_LEN];
    fields_split(desc10, f, 10);
    if (f[0][0] != '\0') {
        text_format(out, COLOUR_DESC_LEN, "%s '' '' '' %.1f 0.0 0.0 0.0", f[0],
                      static_cast<double>(field_real(f[1], -1.0f)));
        return;
    }
    std::snprintf(out, COLOUR_DESC_LEN, "%s %s %s %s %.1f %.1f %.1f %.1f", name_or_quotes(f[2]),
                  name_or_quotes(f[3]), name_or_quotes(f[4]), name_or_quotes(f[5]),
                  static_cast<double>(field_real(f[6], -1.0f)), static_cast<double>(field_real(f[7], -1.0f)),
                  static_cast<double>(field_real(f[8], -1.0f)), static_cast<double>(field_real(f[9], -1.0f)));
}

char* colour_desc_display(const char* desc10)
{
    char* out = new (std::nothrow) char[COLOUR_DESC_LEN];
    if (out == nullptr)
        return nullptr;
    out[0] = '\0';
    char f[10][COLOUR_DESC_LEN];
    fields_split(desc10, f, 10);
    if (f[0][0] != '\0') {
        float tint = field_real(f[1], -1.0f);
        // A tint from 99.95 up would print as 100.0, so the name stands alone; a missing tint,
        // read as -1, also gives the bare name.
        if (tint > -INK_PRESENT && tint < 99.95f)
            text_format(out, COLOUR_DESC_LEN, "%.1f%%%s", static_cast<double>(tint), f[0]);
        else
            std::snprintf(out, COLOUR_DESC_LEN, "%s", f[0]);
        return out;
    }
    // The inks are counted first because the count decides the form: one full ink is shown as
    // "Cyan", but beside another it is "100.0%Cyan 50.0%Black".
    int present = 0;
    for (int i = 0; i < 4; ++i)
        present += field_real(f[6 + i], -1.0f) > INK_PRESENT ? 1 : 0;
    size_t used = 0;
    for (int i = 0; i < 4; ++i) {
        float v = field_real(f[6 + i], -1.0f);
        if (v <= INK_PRESENT)
            continue;
        char part[COLOUR_DESC_LEN];
        if (present > 1 || v < 99.95f)
            text_format(part, sizeof part, "%.1f%%%s", static_cast<double>(v), f[2 + i]);
        else
            std::snprintf(part, sizeof part, "%s", f[2 + i]);
        int n = std::snprintf(out + used, COLOUR_DESC_LEN - used, "%s%s", used > 0 ? " " : "", part);
        // snprintf returns the length it needed, not the length written, so a large value means
        // the text was cut; the loop then ends with what fitted.
        if (n < 0 || used + static_cast<size_t>(n) >= COLOUR_DESC_LEN - 1) {
            used = std::strlen(out);
            break;
        }
        used += static_cast<size_t>(n);
    }
    if (out[0] == '\0')
        std::snprintf(out, COLOUR_DESC_LEN, "Uncolored");
    return out;
}

void attr_display_text(char* out, const char* name, const char* width_text, const char* desc10)
{
    // A width that is missing or not a number reads as 0 and is shown as a fill.
    float w = field_real(width_text, 0.0f);
    // A width of -2, within 0.05, marks a bitmap, which is shown without its colour.
    if (std::fabs(w + 2.0f) < INK_PRESENT) {
        std::snprintf(out, COLOUR_DESC_LEN, "%s Bitmap", name);
        return;
    }
    char* shown = colour_desc_display(desc10);
    // If the colour text could not be allocated, the line is written with an empty colour.
    const char* s = shown != nullptr ? shown : "";
    if (std::fabs(w) < INK_PRESENT)
        std::snprintf(out, COLOUR_DESC_LEN, "%s %s fill", name, s);
    else
        std::snprintf(out, COLOUR_DESC_LEN, "%s %s %0.1f", name, s, static_cast<double>(w));
    delete[] shown;
}
