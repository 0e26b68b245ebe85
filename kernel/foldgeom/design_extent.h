// Positional look-ups along the fold model's chains that the workspace reader
// uses to resolve stored indexes.
#pragma once

struct zfolddesign;
struct zfold;

// The design n - 1 steps further along next (the design itself for n <= 1),
// stopping at the last design of the chain.
zfolddesign* folddesign_nth(zfolddesign* design, int n);
// Null for n = 0; else the fold n - 1 steps further along the work chain,
// null once the chain ends.
zfold* fold_nth_in_order(zfold* fold, int n);
