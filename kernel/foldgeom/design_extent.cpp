// Positional look-ups along the chains of folded designs and of the folds in
// fold order.

#include "kernel/foldgeom/design_extent.h"

#include "kernel/fold3d/fold_records.h"

zfolddesign* folddesign_nth(zfolddesign* design, int n)
{
    for (int k = 1; design && k < n && design->next; k++)
        design = design->next;
    return design;
}

zfold* fold_nth_in_order(zfold* fold, int n)
{
    if (n == 0)
        return nullptr;
    for (int k = 1; fold && k < n; k++)
        fold = fold->work_next;
    return fold;
}
