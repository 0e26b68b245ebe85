// Report-table line builtins. Integral arguments are truncated; every
// failure is "UIDVAL", and the text builtins push a text in every case
// where the table line is still wanted (RTLINE) or none otherwise.

#include "kernel/builtins/report_line_builtins.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kernel/builtins/builtin_operands.h"
#include "kernel/builtins/builtin_services.h"
#include "kernel/builtins/value_stack.h"
#include "kernel/draw/hatch_read.h"
#include "kernel/menus/linetype_summary.h"
#include "kernel/model/document.h"
#include "kernel/model/var_access.h"
#include "kernel/core/zstate.h"

namespace {

constexpr float INDEX_LIMIT = 1e9f;

// Pops the top real, truncated.
int pop_int()
{
    const float x = zstate->value_stack[static_cast<size_t>(zstate->value_top)];
    --zstate->value_top;
    return std::fabs(x) < INDEX_LIMIT ? static_cast<int>(x) : 0;
}

void push_text(const std::string& s)
{
    vstack_push_text(s.data(), static_cast<int>(s.size()));
}

// A text variable of the current document; false (the code kept as it was)
// when it is missing.
bool text_var(const char* name, std::string* out)
{
    return doc_text_var(current_doc_get(), name, out);
}

}  // namespace

void builtin_htline(int number)
{
    if (!vstack_check_reals(1))
        return;
    const int n = pop_int();
    const zhatchlist* list = hatch_list_get();
    if (!msgcode_ok())
        return;
    if (list == nullptr || n < 1 || n > list->count) {
        msgcode_set("UIDVAL");
        return;
    }
    if (number == 114) {
        char line[32];
        std::snprintf(line, sizeof line, "#HTLINE %d", n);
        push_text(line);
        return;
    }
    const char* name = list->records[n - 1].name.data();
    vstack_push_text(name, static_cast<int>(strnlen(name, HATCH_NAME_MAX + 1)));
}

void builtin_rtline(int number)
{
    if (!vstack_check_reals(1))
        return;
    const int n = pop_int();
    const int k = n >= 1 ? rubber_type_nth(n) : 0;
    if (number == 216) {
        char line[32];
        std::snprintf(line, sizeof line, "#RTLINE %d", k);
        bool coloured = false;
        if (k > 0) {
            char var[40];
            std::snprintf(var, sizeof var, "RUBT.R%d.COLOR", k);
            float colour = 0.0f;
            zdoc_tag* doc = current_doc_get();
            const zmsgcode kept = zstate->msgcode;
            coloured = doc != nullptr && var_get_real(doc, var, &colour) && msgcode_ok();
            zstate->msgcode = kept;
        }
        push_text(line);
        if (!coloured)
            msgcode_set("UIDVAL");
        return;
    }
    std::string name;
    if (k > 0) {
        char var[40];
        std::snprintf(var, sizeof var, "RUBT.R%d.NAME$", k);
        if (text_var(var, &name)) {
            push_text(name);
            return;
        }
    }
    msgcode_set("UIDVAL");
}

void builtin_radbutext(int)
{
    if (!vstack_check_reals(3))
        return;
    const int b = pop_int();
    const int r = pop_int();
    const int m = pop_int();
    char var[64];
    std::snprintf(var, sizeof var, "STDV.M%d.RAD%d.B%d$", m, r, b);
    // The variable lookup may use the command text: keep it.
    std::unique_ptr<std::array<char, CMDTEXT_LEN + 1>> text(new std::array<char, CMDTEXT_LEN + 1>(zstate->cmdtext));
    const int16_t length = zstate->cmdlen;
    std::string value;
    text_var(var, &value);
    zstate->cmdtext = *text;
    zstate->cmdlen = length;
    push_text(value);
}

// LTLINE and LTNAME pop the entry number n and the summary mode t (n below
// t on the stack). An entry that does not exist (n below 1 included) is
// refused; LTLINE still pushes its line, with zeros.
void builtin_ltline(int number)
{
    if (!vstack_check_reals(2))
        return;
    const int t = pop_int();
    const int n = pop_int();
    zlinetypeentry e{};
    const bool found = n >= 1 && linetype_entry(n, t, &e);
    if (number == 161) {  // LTNAME
        std::string text;
        if (!found || !linetype_text(n, t, &text)) {
            msgcode_set("UIDVAL");
            return;
        }
        push_text(text);
        return;
    }
    char line[TEXT_AREA_LEN];
    if (!found)
        std::snprintf(line, sizeof line, "#LTLINE %d %d 0 0", t, n);
    else if (e.doc != nullptr)
        std::snprintf(line, sizeof line, "#LTLINE %d %d %d %s", 3, n, e.pointage_matters ? 1 : 0, e.doc->name);
    else
        std::snprintf(line, sizeof line, "#LTLINE %d %d %d %d", t, n, e.pointage_matters ? 1 : 0, e.pointage);
    push_text(line);
    if (!found)
        msgcode_set("UIDVAL");
}

// LTCOST, LTHEIGHT and LTLENGTH pop t and write the figure of entry n in
// its place (0 with "UIDVAL" when there is none).
void builtin_ltfigure(int number)
{
    if (!vstack_check_reals(2))
        return;
    const int t = pop_int();
    float& slot = zstate->value_stack[static_cast<size_t>(zstate->value_top)];
    const int n = std::fabs(slot) < INDEX_LIMIT ? static_cast<int>(slot) : 0;
    float value = 0.0f;
    bool ok = n >= 1;
    if (ok && number == 158) {  // LTHEIGHT
        zlinetypeentry e{};
        ok = linetype_entry(n, t, &e) && e.doc != nullptr;
        const float unit = e.doc && e.doc->unit > 0.0f ? e.doc->unit : 1.0f;
        value = ok ? e.rule_height / unit : 0.0f;
    } else if (ok) {
        ok = linetype_measure(number == 157 ? 2 : 1, n, t, &value);
    }
    if (!ok) {
        msgcode_set("UIDVAL");
        value = 0.0f;
    }
    slot = value;
}
