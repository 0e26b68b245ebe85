// The install of the tooling subsystem's hooks: the processed-scan pipeline
// of kernel/model runs its "RESEQ" stage through the line resequencing here
// and its "CONG" stage through the one-up copy search, a placed command
// result asks whether a rubber edit holds its notes, the drawing commands
// find and rebuild the rubber piece they edit, and a
// restore converts older stripping-board sections.

#include "kernel/tooling/tooling_hooks.h"

#include "kernel/draw/cmd_result.h"
#include "kernel/draw/rubber_piece_edit.h"
#include "kernel/files/strip_convert_hooks.h"
#include "kernel/model/pipeline.h"
#include "kernel/tooling/reseq.h"
#include "kernel/tooling/rubber_edit.h"
#include "kernel/tooling/strip_convert.h"
#include "kernel/tooling/tool_copies.h"

void tooling_hooks_install()
{
    stage_hooks.reseq_item = reseq_stage_item;
    stage_hooks.reseq_release = reseq_stage_release;
    stage_hooks.cong_item = oneup_stage_item;
    stage_hooks.cong_release = oneup_stage_free;
    cmd_result_rubber_pending = rubber_copies_pending;
    rubber_piece_edit_calls.piece_of_command = rubber_piece_of_command;
    rubber_piece_edit_calls.piece_update = rubber_piece_update;
    rubber_piece_edit_calls.copies_clear = rubber_copies_clear;
    strip_convert_hooks.fstrip = fstrip_convert;
    strip_convert_hooks.mstrip = mstrip_convert;
}
