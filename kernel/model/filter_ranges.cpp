// Selection filters: one-range texts whose bounds are numbers or expressions
// (the range checks of menus and forms). Kept apart from the range lists of
// filter.cpp because the bounds are evaluated as expressions.

#include <cstdlib>
#include <cstring>
#include <memory>

#include "kernel/core/numfmt.h"
#include "kernel/core/zstate.h"
#include "kernel/model/filter.h"
#include "kernel/model/builtin_calls.h"

zmodel_builtin_hooks model_builtin_hooks{};

namespace {

constexpr int BOUND_TEXT_MAX = 4096;

// Splits a one-range text at its first ".."; the parts are copied (cut at
// BOUND_TEXT_MAX - 1 characters). Returns whether ".." was there.
bool split_range(const char* text, char* a, char* b)
{
    const char* dots = std::strstr(text, "..");
    auto copy = [](char* dst, const char* from, size_t n) {
        if (n > BOUND_TEXT_MAX - 1) n = BOUND_TEXT_MAX - 1;
        std::memcpy(dst, from, n);
        dst[n] = '\0';
    };
    if (!dots) {
        copy(a, text, std::strlen(text));
        b[0] = '\0';
        return false;
    }
    copy(a, text, static_cast<size_t>(dots - text));
    copy(b, dots + 2, std::strlen(dots + 2));
    return true;
}

}  // namespace

void range_item_parse_num(const char* text, float* lo, float* hi, int* count)
{
    std::unique_ptr<char[]> a(new char[BOUND_TEXT_MAX]), b(new char[BOUND_TEXT_MAX]);
    bool dots = split_range(text, a.get(), b.get());
    if (!dots) {
        float v;
        if (model_builtin_hooks.text_value_try(a.get(), &v)) *lo = *hi = v;
        *count = 1;
    } else if (!a[0]) {
        *lo = 0;
        model_builtin_hooks.text_value_try(b.get(), hi);
        *count = 0;
    } else if (!b[0]) {
        model_builtin_hooks.text_value_try(a.get(), lo);
        *hi = 9.9e9f;
        *count = 0;
    } else {
        model_builtin_hooks.text_value_try(a.get(), lo);
        model_builtin_hooks.text_value_try(b.get(), hi);
        *count = 2;
    }
    msgcode_clear();
}

bool range_text_valid(const char* text, bool digits_only)
{
    std::unique_ptr<char[]> a(new char[BOUND_TEXT_MAX]), b(new char[BOUND_TEXT_MAX]);
    split_range(text, a.get(), b.get());
    for (const char* part : {a.get(), b.get()}) {
        if (!part[0]) continue;
        float v;
        if (digits_only ? !text_is_short_number(part) : !model_builtin_hooks.text_value_try(part, &v)) return false;
    }
    return a[0] || b[0];
}

bool text_in_int_range(const char* value_text, const char* range_text)
{
    if (!text_is_short_number(value_text) || !range_text_valid(range_text, true)) return false;
    float lo = 0, hi = 0;
    int count = 0;
    range_item_parse_num(range_text, &lo, &hi, &count);
    float v = static_cast<float>(std::atof(value_text));
    return lo <= v && v <= hi;
}

