// The start of the subsystems above the runtime, the install of the kernel's
// hooks and the one list of them. A lower folder declares a hook as a plain
// function pointer in its header; the folder that provides the call fills it
// from its own install routine, which kernel_hooks_install calls; the hook is
// named in the list below.

#include "kernel/output/output_hooks.h"
#include "kernel/runtime/runtime_hooks.h"
#include "kernel/model/model_hooks.h"
#include "kernel/lang/valuespan.h"
#include "kernel/model/ruletype_records.h"
#include "kernel/commands/kernel_hooks.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/commands/command_table.h"
#include "kernel/commands/doc_release.h"
#include "kernel/exchange/export_drive.h"
#include "kernel/files/block_access.h"
#include "kernel/files/files_hooks.h"
#include "kernel/files/import_hooks.h"
#include "kernel/files/layout_restore.h"
#include "kernel/files/save.h"
#include "kernel/files/ws_fold_hooks.h"
#include "kernel/fold/fold_vars.h"
#include "kernel/fold3d/base_face_change.h"
#include "kernel/fold3d/fold_build.h"
#include "kernel/fold3d/foldmodel.h"
#include "kernel/fold3d/fold_ops.h"
#include "kernel/fold3d/glue_joints.h"
#include "kernel/fold3d/glue_mechanism.h"
#include "kernel/foldgeom/face_groups.h"
#include "kernel/model/image_record.h"
#include "kernel/ruletypes/overprint_colours.h"
#include "kernel/ruletypes/ruletype_files.h"
#include "kernel/lang/icode_emit.h"
#include "kernel/layout/layout_hooks.h"
#include "kernel/menus/menu_state.h"
#include "kernel/model/document.h"
#include "kernel/model/pipeline.h"
#include "kernel/model/scan.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/dispatcher.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/runtime/file_open_hook.h"
#include "kernel/runtime/undo_record.h"
#include "kernel/contour/congruent.h"
#include "kernel/runtime/exec_levels.h"
#include "kernel/runtime/messages.h"
#include "kernel/runtime/phrase_dict.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/core/const_table.h"
#include "kernel/core/item.h"
#include "kernel/geom/curve_convert.h"
#include "kernel/geom/xform.h"
#include "kernel/ruletypes/ruletypes_hooks.h"
#include "kernel/builtins/builtins.h"
#include "kernel/model/builtin_calls.h"
#include "kernel/runtime/executor.h"
#include "kernel/runtime/display_hooks.h"
#include "kernel/draw/point_marks.h"
#include "kernel/model/upper_calls.h"
#include "kernel/tooling/tooling_hooks.h"

namespace {

#define KERNEL_HOOK(pointer) {#pointer, static_cast<void*>(&(pointer)), sizeof(pointer)}

// Every hook that the install must fill. A hook added in any folder is added
// here too, or the test of this list does not see it. Only constant
// evaluation reads these rows; the library keeps them packed below.
constexpr zkernel_hook HOOK_ROWS[] = {
    // kernel/runtime (dispatcher.h): the table of command handlers.
    KERNEL_HOOK(dispatch_cases),
    KERNEL_HOOK(valuespan_tool_variables),
    KERNEL_HOOK(ruletype_table_builder),
    KERNEL_HOOK(runtime_calls.opt_given),
    KERNEL_HOOK(runtime_calls.opt_value_count),
    KERNEL_HOOK(runtime_calls.opt_text_count),
    KERNEL_HOOK(runtime_calls.opt_first_value),
    KERNEL_HOOK(runtime_calls.opt_first_text),
    KERNEL_HOOK(runtime_calls.optval),
    KERNEL_HOOK(runtime_calls.optstr_ptr),
    KERNEL_HOOK(runtime_calls.opt_get_length),
    KERNEL_HOOK(runtime_calls.opt_get_angle),
    KERNEL_HOOK(runtime_calls.opt_get_item_refs),
    KERNEL_HOOK(runtime_calls.opt_item_filter_level),
    KERNEL_HOOK(runtime_calls.undo_merge_reset),
    KERNEL_HOOK(runtime_calls.change_note_new_range),
    KERNEL_HOOK(runtime_calls.undo_save_variable_text),
    KERNEL_HOOK(runtime_calls.message_text),
    KERNEL_HOOK(runtime_calls.expr_eval_text),
    KERNEL_HOOK(runtime_calls.text_eval),
    KERNEL_HOOK(runtime_calls.cmdtext_parse_options),
    KERNEL_HOOK(runtime_calls.command_run_entry),
    KERNEL_HOOK(runtime_calls.command_compile_run),
    KERNEL_HOOK(layout_calls.printitem_count_get),
    KERNEL_HOOK(layout_calls.printitem_overlay_orders),
    KERNEL_HOOK(layout_calls.overlay_count),
    KERNEL_HOOK(layout_calls.overlays_used_get),
    KERNEL_HOOK(layout_calls.mfg_layer_class_count),
    KERNEL_HOOK(layout_calls.section_layer_class),
    KERNEL_HOOK(layout_calls.placed_design_side),
    KERNEL_HOOK(layout_calls.file_vars_write),
    KERNEL_HOOK(draw_calls.item_explode),
    KERNEL_HOOK(draw_calls.item_explode_grouped),
    KERNEL_HOOK(draw_calls.item_new_text),
    KERNEL_HOOK(ruletype_calls.plottext_measure),
    KERNEL_HOOK(ruletype_calls.text_measure),
    KERNEL_HOOK(ruletype_calls.font_get_by_code),
    KERNEL_HOOK(ruletype_calls.font_names_get),
    KERNEL_HOOK(ruletype_calls.font_table_reload),
    KERNEL_HOOK(ruletype_calls.colour_get_cmyk),
    KERNEL_HOOK(ruletype_calls.special_rule_try_expand),
    KERNEL_HOOK(ruletype_calls.special_rule_cache_reset),
    KERNEL_HOOK(ruletype_calls.lines_cut_at_bridges),
    KERNEL_HOOK(ruletype_calls.types_group_define),
    KERNEL_HOOK(output_calls.text_to_strokes),
    KERNEL_HOOK(output_calls.winfill_begin),
    KERNEL_HOOK(output_calls.winfill_item),
    KERNEL_HOOK(output_calls.winfill_next_result),
    KERNEL_HOOK(output_calls.winfill_free),
    KERNEL_HOOK(output_calls.itemlist_clip_window),
    KERNEL_HOOK(files_calls.cmdpart_begin),
    KERNEL_HOOK(files_calls.cmdline_write),
    KERNEL_HOOK(files_calls.cmdpart_end),
    KERNEL_HOOK(files_calls.cmdline_kind_adjust),
    KERNEL_HOOK(files_calls.cmdpart_seek),
    KERNEL_HOOK(files_calls.cmdline_read),
    KERNEL_HOOK(files_calls.usepart_begin),
    KERNEL_HOOK(files_calls.useline_write),
    KERNEL_HOOK(files_calls.usepart_end),
    KERNEL_HOOK(files_calls.usepart_seek),
    KERNEL_HOOK(files_calls.useline_read),
    KERNEL_HOOK(files_calls.variables_read),
    // kernel/runtime (messages.h): the report's calls into the menu subsystem.
    KERNEL_HOOK(report_hooks.error_recover),
    KERNEL_HOOK(report_hooks.dimension_error_skippable),
    KERNEL_HOOK(report_hooks.traceback_show),
    KERNEL_HOOK(report_hooks.menu_pending_exit_clear),
    KERNEL_HOOK(report_hooks.lpvar_workspace_switch),
    // kernel/runtime (console.h): the text screen of the menu subsystem.
    KERNEL_HOOK(console_screen_hooks.row_set),
    KERNEL_HOOK(console_screen_hooks.row_get),
    KERNEL_HOOK(console_screen_hooks.windows_clear),
    KERNEL_HOOK(console_screen_hooks.height_get),
    // kernel/lang (icode_emit.h): texts compiled for translation offered to the phrase dictionary.
    KERNEL_HOOK(icode_phrase_collect),
    // kernel/runtime (exec_levels.h): menu levels, blocks and actions when a level pops.
    KERNEL_HOOK(level_menu_hooks.level_check),
    KERNEL_HOOK(level_menu_hooks.blocks_close),
    KERNEL_HOOK(level_menu_hooks.action_end),
    KERNEL_HOOK(level_menu_hooks.pulldowns_drop),
    KERNEL_HOOK(level_menu_hooks.count_unwind),
    // kernel/model (scan.h): the order list of a scan through a placed design.
    KERNEL_HOOK(scan_include_orders),
    // kernel/model (pipeline.h): the processing stages of processed scans.
    KERNEL_HOOK(stage_hooks.stage_name),
    KERNEL_HOOK(stage_hooks.stage_init),
    KERNEL_HOOK(stage_hooks.stage_run),
    KERNEL_HOOK(stage_hooks.step_item),
    KERNEL_HOOK(stage_hooks.stage_free),
    // kernel/ruletypes (ruletype_files.h): font files and drawings read by kernel/files.
    KERNEL_HOOK(ruletype_file_hooks.workspace_busy),
    KERNEL_HOOK(ruletype_file_hooks.font_variables_read),
    KERNEL_HOOK(ruletype_file_hooks.font_section_read),
    KERNEL_HOOK(ruletype_file_hooks.drawing_items_read),
    // kernel/ruletypes (image_record.h): pixel rows kept by a folded model's textures.
    KERNEL_HOOK(image_texture_rows_test),
    // kernel/files (save.h): saves in foreign graphics formats go to the export driver.
    KERNEL_HOOK(save_export_drive),
    KERNEL_HOOK(save_elcede_write),
    // kernel/files (import_hooks.h): foreign files restored by their readers.
    KERNEL_HOOK(import_hooks.cad),
    KERNEL_HOOK(import_hooks.hpgl),
    KERNEL_HOOK(import_hooks.epsf),
    KERNEL_HOOK(import_hooks.model_kind),
    // kernel/files (layout_restore.h): the readers of DDES, DDES3 and CFF2 layouts.
    KERNEL_HOOK(layout_reader_hooks.ddes3_load),
    KERNEL_HOOK(layout_reader_hooks.ddes3_design_read),
    KERNEL_HOOK(layout_reader_hooks.layout_flatten),
    KERNEL_HOOK(layout_reader_hooks.attrs_reset),
    KERNEL_HOOK(layout_reader_hooks.attrs_get),
    KERNEL_HOOK(layout_reader_hooks.ddes_lists),
    KERNEL_HOOK(layout_reader_hooks.ddes_design_read),
    KERNEL_HOOK(layout_reader_hooks.ddes_flat_read),
    KERNEL_HOOK(layout_reader_hooks.cff2_oneups),
    KERNEL_HOOK(layout_reader_hooks.cff2_main_read),
    KERNEL_HOOK(layout_reader_hooks.cff2_block_read),
    KERNEL_HOOK(layout_reader_hooks.cff2_layout_build),
    // kernel/files (ws_fold_hooks.h): the fold parts of a 3D workspace's file.
    KERNEL_HOOK(ws_fold_hooks.save_prepare),
    KERNEL_HOOK(ws_fold_hooks.part_kinds),
    KERNEL_HOOK(ws_fold_hooks.write),
    KERNEL_HOOK(ws_fold_hooks.restore),
    KERNEL_HOOK(ws_fold_hooks.section_map),
    KERNEL_HOOK(ws_fold_hooks.copy_refused),
    KERNEL_HOOK(ws_fold_hooks.sections_create),
    // kernel/fold3d (fold_build.h): fold geometry services of the build.
    KERNEL_HOOK(fold_build_hooks.fold_ends_link),
    KERNEL_HOOK(fold_build_hooks.keep_main_part),
    KERNEL_HOOK(fold_build_hooks.close_gaps),
    KERNEL_HOOK(fold_build_hooks.sliver_keep_check),
    KERNEL_HOOK(fold_build_hooks.cut_short_loops),
    KERNEL_HOOK(fold_build_hooks.outline_and_holes),
    KERNEL_HOOK(fold_build_hooks.presets_apply),
    KERNEL_HOOK(fold_build_hooks.chains_add_extra),
    KERNEL_HOOK(fold_build_hooks.lines_collect),
    KERNEL_HOOK(fold_build_hooks.chain_ends_shorten),
    KERNEL_HOOK(fold_build_hooks.ladder_rungs_cut),
    KERNEL_HOOK(fold_build_hooks.mechanisms_refresh),
    KERNEL_HOOK(fold_build_hooks.torn_texture_setup),
    KERNEL_HOOK(fold_build_hooks.apply_contours),
    KERNEL_HOOK(fold_build_hooks.tearaway_number),
    KERNEL_HOOK(fold_build_hooks.outline_loops),
    KERNEL_HOOK(fold_build_hooks.loops_propagate),
    KERNEL_HOOK(fold_build_hooks.nearest_of_list),
    KERNEL_HOOK(fold_build_hooks.tear_pieces),
    KERNEL_HOOK(fold_build_hooks.extra_propagate),
    KERNEL_HOOK(mechanism_hooks.glue_attach),
    KERNEL_HOOK(mechanism_hooks.design_rebuild),
    KERNEL_HOOK(mechanism_hooks.dimples_scatter),
    KERNEL_HOOK(mechanism_hooks.dimples_apply),
    KERNEL_HOOK(mechanism_hooks.mechanisms_reset),
    KERNEL_HOOK(base_face_hooks.pieces_propagate),
    KERNEL_HOOK(base_face_hooks.release_buffers),
    KERNEL_HOOK(base_face_hooks.rebuild_chain),
    KERNEL_HOOK(base_face_hooks.extra_items_init),
    KERNEL_HOOK(base_face_hooks.closures_read),
    KERNEL_HOOK(glue_joint_hooks.designs_rebuild),
    KERNEL_HOOK(glue_joint_hooks.links_release),
    KERNEL_HOOK(glue_joint_hooks.mesh_release),
    KERNEL_HOOK(fold_ops_hooks.family_meshes_release),
    KERNEL_HOOK(printitem_overlay_filter_hook),
    // kernel/core (item.h): failed item allocations noted in the export writers' error set.
    KERNEL_HOOK(item_error_note),
    // kernel/lang (icode_emit.h): the runtime's I-code writer, reader and block cache.
    KERNEL_HOOK(icode_store_hooks.block_get),
    KERNEL_HOOK(icode_store_hooks.buf_reset),
    KERNEL_HOOK(icode_store_hooks.buf_reserve),
    KERNEL_HOOK(icode_store_hooks.read_seek),
    KERNEL_HOOK(icode_store_hooks.record_next),
    // kernel/runtime (undo_record.h): recorded changes reported to congruent sections.
    KERNEL_HOOK(undo_congruent_hooks.note_range),
    KERNEL_HOOK(undo_congruent_hooks.after_insert_range),
    KERNEL_HOOK(undo_congruent_hooks.hold_refs),
    // kernel/runtime (file_open_hook.h): workspace files opened for the interpreter.
    KERNEL_HOOK(runtime_file_open),
    // kernel/runtime (executor.h): the builtins and system variables the executor runs.
    KERNEL_HOOK(builtin_hooks.dispatch),
    KERNEL_HOOK(builtin_hooks.sysvar_number_push),
    KERNEL_HOOK(builtin_hooks.sysvar_text_push),
    // kernel/model (builtin_calls.h): expression texts and design sizes for the model.
    KERNEL_HOOK(model_builtin_hooks.text_value_try),
    KERNEL_HOOK(model_builtin_hooks.var_use_count),
    KERNEL_HOOK(model_builtin_hooks.design_larger_size),
    // kernel/runtime (display_hooks.h): point marks, cursor, highlight and display list of kernel/draw.
    KERNEL_HOOK(display_hooks.mark_point),
    KERNEL_HOOK(display_hooks.cursor_update),
    KERNEL_HOOK(display_hooks.highlight_reset),
    KERNEL_HOOK(display_hooks.list_clear),
    KERNEL_HOOK(display_hooks.list_begin),
    // kernel/runtime (executor.h): the menu subsystem's part in running statements.
    KERNEL_HOOK(exec_menu_hooks.op_begin),
    KERNEL_HOOK(exec_menu_hooks.op_end),
    KERNEL_HOOK(exec_menu_hooks.eval_real),
    KERNEL_HOOK(exec_menu_hooks.eval_text),
    KERNEL_HOOK(exec_menu_hooks.lpvar_constant_push),
    KERNEL_HOOK(exec_menu_hooks.structured_text),
    KERNEL_HOOK(exec_menu_hooks.if_text),
    KERNEL_HOOK(exec_menu_hooks.endif_text),
    KERNEL_HOOK(exec_menu_hooks.trace_echo),
    KERNEL_HOOK(exec_menu_hooks.entry_unwound),
    KERNEL_HOOK(exec_menu_hooks.chosen_col),
    // kernel/runtime (upper_calls.h): layout and drawing services of the runtime.
    KERNEL_HOOK(layout_calls.ruletypes_map_pasted),
    KERNEL_HOOK(layout_calls.overlay_section_path),
    KERNEL_HOOK(layout_calls.set_add_copies),
    KERNEL_HOOK(layout_calls.overlay_current_check),
    KERNEL_HOOK(layout_calls.adjacent_designs_refresh),
    KERNEL_HOOK(draw_calls.section_delete_lines),
    KERNEL_HOOK(draw_calls.view_extent_cache),
    // kernel/runtime (upper_calls.h): rule-type services of the runtime.
    KERNEL_HOOK(ruletype_calls.tables_free),
    KERNEL_HOOK(ruletype_calls.special_expand),
    KERNEL_HOOK(ruletype_calls.dimension_text_remeasure),
    KERNEL_HOOK(ruletype_calls.style_filter_cacheable),
    KERNEL_HOOK(ruletype_calls.style_record_free),
    // kernel/geom (curve_convert.h): the bridge rules spread over bezier pieces.
    KERNEL_HOOK(curve_bridge_hooks.size_by_length),
    KERNEL_HOOK(curve_bridge_hooks.count_by_length),
    KERNEL_HOOK(curve_bridge_hooks.item_auto),
    KERNEL_HOOK(curve_bridge_hooks.tack_bridge_generic),
    // kernel/geom (xform.h): texts turned upright after a transform.
    KERNEL_HOOK(xform_text_hooks.fixup_wanted),
    KERNEL_HOOK(xform_text_hooks.dim_upright),
    // kernel/model (document.h): the records higher folders hang on documents and views.
    KERNEL_HOOK(doc_hooks.records_free),
    KERNEL_HOOK(doc_hooks.view_records_free),
    KERNEL_HOOK(doc_hooks.caches_free),
    KERNEL_HOOK(doc_hooks.lists_release),
};

#undef KERNEL_HOOK

constexpr int HOOK_COUNT = static_cast<int>(sizeof(HOOK_ROWS) / sizeof(HOOK_ROWS[0]));

// The list as the library keeps it: the names in one text pool and the sizes
// in read-only pages, so that only the slot addresses are patched at load.
struct hook_table {
    text_pool<text_pool_size(HOOK_ROWS, &zkernel_hook::name)> names;
    std::array<uint16_t, HOOK_COUNT> name;
    std::array<uint16_t, HOOK_COUNT> size;
};

constexpr hook_table hook_table_pack()
{
    hook_table t{};
    for (size_t i = 0; i < t.name.size(); ++i) {
        t.name[i] = t.names.add(HOOK_ROWS[i].name);
        t.size[i] = static_cast<uint16_t>(HOOK_ROWS[i].size);
    }
    return t;
}

constexpr std::array<void*, HOOK_COUNT> hook_slots_pack()
{
    std::array<void*, HOOK_COUNT> slots{};
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = HOOK_ROWS[i].slot;
    return slots;
}

constexpr hook_table HOOKS = hook_table_pack();
constexpr std::array<void*, HOOK_COUNT> HOOK_SLOTS = hook_slots_pack();

bool hook_is_set(size_t i)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(HOOK_SLOTS[i]);
    for (size_t b = 0; b < HOOKS.size[i]; ++b)
        if (bytes[b] != 0)
            return true;
    return false;
}

} // namespace

void kernel_subsystems_start()
{
    bridge_pattern_hash_init();
    overprint_colours_init();
    wsfile_startup_reset();
    // The design-file writer's start joins here, before the menu state, when
    // the workspace-file writer comes into the kernel.
    menu_startup();
}

void kernel_hooks_install()
{
    model_hooks_install();
    runtime_hooks_install();
    output_hooks_install();
    phrase_dict_hooks_install();
    icode_store_hooks_install();
    congruent_hooks_install();
    builtin_hooks_install();
    draw_hooks_install();
    command_table_install();
    doc_hooks_install();
    files_hooks_install();
    ruletypes_hooks_install();
    layout_hooks_install();
    tooling_hooks_install();
    fold3d_hooks_install();
    foldgeom_build_hooks_install();
    exchange_hooks_install();
    menu_hooks_install();
}

const zkernel_hook* kernel_hooks_list(int* count)
{
    static zkernel_hook list[HOOK_COUNT];
    for (size_t i = 0; i < HOOK_SLOTS.size(); ++i)
        list[i] = {HOOKS.names.at(HOOKS.name[i]), HOOK_SLOTS[i], HOOKS.size[i]};
    *count = HOOK_COUNT;
    return list;
}

const char* kernel_hooks_first_unset()
{
    for (size_t i = 0; i < HOOK_SLOTS.size(); ++i)
        if (!hook_is_set(i))
            return HOOKS.names.at(HOOKS.name[i]);
    return nullptr;
}

void kernel_hooks_verify()
{
    const char* name = kernel_hooks_first_unset();
    if (name == nullptr)
        return;
    std::fprintf(stderr, "KVDLib start-up: the hook %s is not set by any install routine\n", name);
    std::fflush(stderr);
    std::abort();
}
