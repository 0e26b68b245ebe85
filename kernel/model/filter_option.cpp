// Selection filters from option texts: the text is checked to hold literals
// only (option words, numbers, ranges, quoted texts and reference texts), so
// that no builtin, variable or bracket inside an option value can run, and is
// then compiled and run as the options of a DUP statement whose options
// rebuild the global filter.

#include <cctype>
#include <cstdio>
#include <cstring>

#include "kernel/lang/compile_entry.h"
#include "kernel/model/upper_calls.h"
#include "kernel/lang/command_reader.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/zstate.h"
#include "kernel/model/filter.h"

namespace {

bool is_word_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// "(path,number)" with a path of letters, digits, ":" and "^".
bool reference_text_ok(const char* b, const char* e)
{
    const char* comma = nullptr;
    for (const char* p = b + 1; p < e - 1; ++p)
        if (*p == ',') comma = p;
    if (!comma) return false;
    for (const char* p = b + 1; p < comma; ++p)
        if (!is_word_char(*p) && *p != ':' && *p != '^') return false;
    for (const char* p = comma + 1; p < e - 1; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p)) && *p != '.' && *p != '+' && *p != '-')
            return false;
    return true;
}

}  // namespace

bool option_text_is_literal(const char* text)
{
    const char* p = text;
    while (*p) {
        char c = *p;
        if (c == ' ' || c == ',' || c == '\t') {
            ++p;
        } else if (c == '"') {
            const char* q = std::strchr(p + 1, '"');
            if (!q) return false;
            for (const char* r = p + 1; r < q; ++r)
                if (*r == '[' || *r == ']') return false;
            p = q + 1;
        } else if (c == '(') {
            const char* q = std::strchr(p, ')');
            if (!q || !reference_text_ok(p, q + 1)) return false;
            p = q + 1;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            const char* q = p;
            while (*q && is_word_char(*q)) ++q;
            char word[16];
            size_t n = static_cast<size_t>(q - p);
            if (n >= sizeof word) return false;
            std::memcpy(word, p, n);
            word[n] = '\0';
            if (keyword_find_cstr(word) >= KW_NONE) return false;
            p = q;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-') {
            const char* q = p;
            while (*q && (std::isdigit(static_cast<unsigned char>(*q)) || *q == '.' || *q == '+' ||
                          *q == '-' || *q == 'E' || *q == 'e'))
                ++q;
            p = q;
        } else {
            return false;
        }
    }
    return true;
}

int filter_from_option_text(zdoc_tag* doc, const char* text, zseldata* out)
{
    if (!text) return 0;
    size_t len = std::strlen(text);
    int n = 0;
    if (len > 4) {
        if (text[3] == ' ') n = 3;
        else if (text[4] == ' ') n = 4;
    }
    bool gentype = n > 0;
    for (int i = 0; i < n && gentype; ++i)
        gentype = std::toupper(static_cast<unsigned char>(text[i])) == "TYPE"[i];
    const char* rest = gentype ? text + n : text;
    if (!option_text_is_literal(rest)) {
        msgcode_set("UIDINV");
        return 0;
    }
    char stmt[CMDTEXT_LEN + 1];
    int sl = std::snprintf(stmt, sizeof stmt, gentype ? "DUP GENTYPE%s" : "DUP %s", rest);
    if (sl < 0 || sl > CMDTEXT_LEN) {
        msgcode_set("UITBUF");
        return 0;
    }
    std::memcpy(zstate->cmdtext.data() + 1, stmt, static_cast<size_t>(sl));
    zstate->cmdlen = static_cast<int16_t>(sl);
    zstate->tok_start = 0;
    zstate->tok_end = 0;
    tokens_reset();
    // A fresh stretch of immediate code; the writer comes back as it was.
    zicodewriter saved = zstate->writer;
    uint8_t done = 0;
    runtime_calls.command_compile_run(STMT_COMMAND, 0, &done);
    zstate->writer = saved;
    if (!msgcode_ok()) return 0;
    runtime_calls.opt_item_filter_level(doc, 0);
    if (!msgcode_ok()) return 0;
    *out = seldata_global;
    return 1;
}
