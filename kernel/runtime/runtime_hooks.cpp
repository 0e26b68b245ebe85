// Fills runtime_calls: the workspace model's processed scans, filters,
// command log, rebuild and standard-variable menus read the current command's
// options, record undo, fetch message texts, evaluate expressions and run
// command lines through the runtime.

#include "kernel/runtime/runtime_hooks.h"

#include "kernel/model/upper_calls.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/messages.h"
#include "kernel/runtime/option_access.h"
#include "kernel/runtime/option_objects.h"
#include "kernel/runtime/parse_only.h"
#include "kernel/runtime/run_command.h"
#include "kernel/runtime/undo_record.h"

void runtime_hooks_install()
{
    runtime_calls.opt_given = opt_given;
    runtime_calls.opt_value_count = opt_value_count;
    runtime_calls.opt_text_count = opt_text_count;
    runtime_calls.opt_first_value = opt_first_value;
    runtime_calls.opt_first_text = opt_first_text;
    runtime_calls.optval = optval;
    runtime_calls.optstr_ptr = optstr_ptr;
    runtime_calls.opt_get_length = opt_get_length;
    runtime_calls.opt_get_angle = opt_get_angle;
    runtime_calls.opt_get_item_refs = opt_get_item_refs;
    runtime_calls.opt_item_filter_level = opt_item_filter_level;
    runtime_calls.undo_merge_reset = undo_merge_reset;
    runtime_calls.change_note_new_range = change_note_new_range;
    runtime_calls.undo_save_variable_text = undo_save_variable_text;
    runtime_calls.message_text = message_text;
    runtime_calls.expr_eval_text = expr_eval_text;
    runtime_calls.text_eval = text_eval;
    runtime_calls.cmdtext_parse_options = cmdtext_parse_options;
    runtime_calls.command_run_entry = command_run_entry;
    runtime_calls.command_compile_run = command_compile_run;
}
