// The install of the tooling subsystem's hooks: the processed-scan pipeline
// of kernel/model runs its "RESEQ" stage through the line resequencing here,
// and a placed command result asks whether a rubber edit holds its notes.

#include "kernel/tooling/tooling_hooks.h"

#include "kernel/draw/cmd_result.h"
#include "kernel/model/pipeline.h"
#include "kernel/tooling/reseq.h"
#include "kernel/tooling/rubber_edit.h"

void tooling_hooks_install()
{
    stage_hooks.reseq_item = reseq_stage_item;
    stage_hooks.reseq_release = reseq_stage_release;
    cmd_result_rubber_pending = rubber_copies_pending;
}
