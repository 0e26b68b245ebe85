// The install of the tooling subsystem's hooks: the processed-scan pipeline
// of kernel/model runs its "RESEQ" stage through the line resequencing here.

#include "kernel/tooling/tooling_hooks.h"

#include "kernel/model/pipeline.h"
#include "kernel/tooling/reseq.h"

void tooling_hooks_install()
{
    stage_hooks.reseq_item = reseq_stage_item;
    stage_hooks.reseq_release = reseq_stage_release;
}
