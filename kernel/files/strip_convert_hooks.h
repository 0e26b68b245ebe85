// The conversion of older stripping-board sections, run after a workspace's
// sections have been brought up to date on restore. Filled by kernel/tooling
// (tooling_hooks_install); unset, a restored document is left as read.
#pragma once

struct zdoc_tag;

struct zstrip_convert_hooks {
    // The female board ("FSTRIP"): true when sections were re-made.
    bool (*fstrip)(zdoc_tag* doc);
    // The male board ("MSTRIP"): true when anything moved.
    bool (*mstrip)(zdoc_tag* doc);
};
extern zstrip_convert_hooks strip_convert_hooks;
