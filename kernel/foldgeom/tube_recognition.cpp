// Tube recognition: the reset of the marks its walks use.

#include "kernel/foldgeom/tube_recognition.h"

#include "kernel/fold/curved_records.h"
#include "kernel/fold3d/fold_records.h"

void fold_marks_reset(zfolddesign* design)
{
    if (!design) return;
    for (zface* f = design->faces; f; f = f->next) f->visited = 0;
    for (zfold* f = design->fold_work; f; f = f->work_next)
        if (f->mechanism) f->mechanism->changed = 0;
}
