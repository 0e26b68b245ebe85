// NEWLTYPE: the words of the command's text become a rule-type definition. The
// class is given by name and turned into its code through a fixed table; the
// numeric words may be expressions, evaluated here before the definition is
// written by the rule-type code.

#include "kernel/commands/ltype_define.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/commands/edit_common.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/text_routines.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/messages.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/core/zstate.h"
#include "kernel/ruletypes/ruletype_vars.h"

namespace {

// Names held in the rows (no pointers), so the table is not patched at load.
struct zrulecode {
    char name[16];
    int code;
};

constexpr zrulecode special_rule_table[] = {
    {"RZIPPER", -1},       {"RWAVE", -2},         {"RZIGZAG", -3},        {"RSRULE", -4},
    {"RSTAGGER", -5},      {"RECHELON", -6},      {"RSCALLOP", -7},       {"RSIDEBEVEL", -8},
    {"RVNOTCH", -9},       {"RHNOTCH", -10},      {"RMPERF", -11},        {"RTEARTAPE", -12},
    {"REDGEBAND", -13},    {"RREBOARDBEND", -14}, {"RCUT", 1},            {"RCREASE", 2},
    {"RPERF", 3},          {"RHALFCUTCRE", 4},    {"RCUTCRE", 5},         {"RPERFINCH", 6},
    {"RGAPERF", 7},        {"RREVCREASE", 8},     {"RREVHALFCUT", 9},     {"RHALFCUT", 15},
    {"RHALFCREASE", 16},   {"RUPPSTRPRULE", 92},  {"RSTRPRULE", 93},      {"RCARRIERRULE", 94},
    {"RCHOPKNIFE", 96},    {"RPERFPCUT", 251},    {"RPERFREVPCUT", 252},  {"RPERFPCUTCH", 253},
    {"RPERF2HTCRE", 254},  {"RPERFPCUT2HTCRE", 255}, {"RPERFREVPCUTCRE", 256}, {"RANNOTATION", 207},
    {"RANNOTATION3", 208}, {"RANNOTATION4", 209}, {"RANNOTATION5", 210},  {"RBALKNIFE", 218},
    {"RSECHCREASE", 223},  {"RMATCREASE", 224},
};

constexpr int WORD_MAX = 131;          // one word of a numeric field
constexpr int LINE_MAX = 4095;         // the command line

}  // namespace

int special_rule_code(const char* name)
{
    for (const zrulecode& r : special_rule_table)
        if (std::strcmp(r.name, name) == 0)
            return r.code;
    return 0;
}

void numbers_eval_in_text(char* text, int cap)
{
    std::vector<std::string> words;
    bool replaced = false;
    const char* p = text;
    while (*p) {
        while (*p == ' ')
            p++;
        if (!*p)
            break;
        const char* start = p;
        while (*p && *p != ' ')
            p++;
        if (p - start > WORD_MAX) {
            msgcode_set("UITBUF");
            return;
        }
        std::string w(start, static_cast<size_t>(p - start));
        bool letter = false;
        for (char& c : w) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            letter = letter || std::isalpha(static_cast<unsigned char>(c));
        }
        if (letter) {
            std::vector<char> message(MESSAGE_TEXT_MAX + 1, '\0');
            float v = expr_eval_text(w.c_str(), message.data());
            if (message[0] != '\0') {
                console_write_line(message.data());
                msgcode_clear();
            } else {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%8.6f", static_cast<double>(v));
                w = buf;
                replaced = true;
            }
        }
        words.push_back(w);
    }
    if (!replaced)
        return;
    std::string out;
    for (size_t i = 0; i < words.size(); i++) {
        if (i)
            out += ' ';
        out += words[i];
    }
    if (static_cast<int>(out.size()) >= cap) {
        msgcode_set("UITBUF");
        return;
    }
    std::memcpy(text, out.c_str(), out.size() + 1);
}

void newltype_cmd()
{
    if (!opt_given(edit_kw::TYPE) || opt_text_count(KW_NONE) < 1)
        return;
    int code = opt_get_signed_int(edit_kw::TYPE, 1.0f);
    if (!msgcode_ok())
        return;
    // The words are those of the command's text argument as it reads once
    // evaluated: the front end takes the argument as a text expression.
    std::vector<char> buf(CMDTEXT_LEN + 2, '\0');
    int len = 0;
    opt_get_text(KW_NONE, buf.data(), &len);
    if (!msgcode_ok())
        return;
    if (len > LINE_MAX) {
        msgcode_set("UITBUF");
        return;
    }
    if (len < 0)
        len = 0;
    std::string line(buf.data(), static_cast<size_t>(len));
    size_t blank = 0;
    if (line.find_first_not_of(' ') == std::string::npos)
        return;
    const char* src = line.c_str();
    int end = static_cast<int>(line.size());
    int pos = static_cast<int>(blank);
    std::vector<char> word(static_cast<size_t>(end) + 2, '\0');
    std::string w[9];
    // Reads the next word into w[n]; 0 when the line ends, 2 for a quoted word.
    auto next = [&](int n) {
        int after = pos;
        std::fill(word.begin(), word.end(), '\0');
        int kind = text_next_word(src, end, pos, &after, word.data());
        if (kind)
            w[n] = word.data();
        pos = after;
        return kind;
    };
    int first = next(1);
    if (first == 0)
        return;
    if (first == 1) {
        std::vector<char> value(CMDTEXT_LEN + 1, '\0');
        if (var_get_string(current_doc_get(), w[1].c_str(), value.data()))
            w[1] = value.data();
        msgcode_clear();
    }
    for (int n = 2; n <= 6; n++)
        next(n);
    std::string upper6 = w[6];
    for (char& c : upper6)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper6 == "TYPE") {
        w[6].clear();
    } else {
        next(7);
        next(8);
    }
    int cls = special_rule_code(w[3].c_str());
    if (cls == 0)
        return;
    zdoc_tag* doc = current_doc_get();
    if (!doc) {
        msgcode_set("UWSCUR");
        return;
    }
    // The whole rule-type record goes into the open undo step, so UNDO puts
    // the old table back.
    if (doc->journal.recording) {
        undo_save_variable_text(doc, "TYPES.");
        msgcode_clear();
    }
    std::vector<char> f4(CMDTEXT_LEN + 1), f5(CMDTEXT_LEN + 1), f6(CMDTEXT_LEN + 1);
    std::snprintf(f4.data(), f4.size(), "%s", w[4].c_str());
    std::snprintf(f5.data(), f5.size(), "%s", w[5].c_str());
    std::snprintf(f6.data(), f6.size(), "%s", w[6].c_str());
    numbers_eval_in_text(f4.data(), static_cast<int>(f4.size()));
    if (msgcode_ok())
        numbers_eval_in_text(f5.data(), static_cast<int>(f5.size()));
    if (msgcode_ok())
        numbers_eval_in_text(f6.data(), static_cast<int>(f6.size()));
    if (!msgcode_ok())
        return;
    ruletype_define(doc, w[1].c_str(), w[2].c_str(), cls, f4.data(), f5.data(), f6.data(), w[7].c_str(),
                    w[8].c_str(), code);
}
