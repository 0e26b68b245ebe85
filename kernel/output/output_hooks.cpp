// Fills output_calls: processed scans turn texts into strokes and cut filled
// sections at their window through the output; rubber labels are outlined
// by the output's text outlining; and stage_hooks: the stage names,
// set-ups, processors and releases of processed-scan pipelines.

#include "kernel/output/window_clip.h"
#include "kernel/output/output_hooks.h"

#include "kernel/model/pipeline.h"
#include "kernel/model/upper_calls.h"
#include "kernel/output/proc_stages.h"
#include "kernel/output/text_strokes.h"
#include "kernel/output/window_fill.h"
#include "kernel/output/outline_strokes.h"
#include "kernel/tooling/rubber_outputs.h"

void output_hooks_install()
{
    output_calls.text_to_strokes = text_to_strokes;
    output_calls.winfill_begin = winfill_begin;
    output_calls.winfill_item = winfill_item;
    output_calls.winfill_next_result = winfill_next_result;
    output_calls.winfill_free = winfill_free;
    output_calls.itemlist_clip_window = itemlist_clip_window;
    rubber_output_calls.outline_text = outline_text_items;
    stage_hooks.stage_name = proc_stage_name;
    stage_hooks.stage_init = proc_stage_init;
    stage_hooks.stage_run = proc_stage_run;
    stage_hooks.step_item = proc_step_item;
    stage_hooks.stage_free = proc_step_release;
}
