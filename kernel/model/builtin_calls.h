// The builtins' services the workspace model calls: a text evaluated as a
// real expression (filter ranges), the uses of a variable in a text (the
// conversion of old parameter menus) and the larger side of a design (size
// settings). Filled by kernel/builtins (builtin_hooks_install, from
// kernel_hooks_install).

#pragma once

struct zdoc_tag;

struct zmodel_builtin_hooks {
    // 1 with the value when the text evaluates as a real expression, else 0;
    // the message code is blank afterwards in both cases.
    int (*text_value_try)(const char* text, float* value);
    // The uses of the variable in the text parsed in the mode; -1 when the
    // name or the text does not parse (the message code is then cleared
    // unless keep_error is set).
    int (*var_use_count)(bool keep_error, int mode, const char* name, const char* text);
    // The larger of the design's width and height.
    float (*design_larger_size)(zdoc_tag* doc);
};
extern zmodel_builtin_hooks model_builtin_hooks;
