// The PostScript reader that the restore of a file hands a PostScript, EPS or
// Illustrator document to. It lives above this folder (kernel/exchange),
// which fills the hook from exchange_hooks_install.

#pragma once

struct zdoc_tag;
struct searchlistnode;

// Reads the file named by the document (through the search folders when
// given) into its tree; with layout set the drawing becomes a layout of
// overlays. Reports through the message code.
extern void (*restore_epsf_hook)(zdoc_tag* doc, const searchlistnode* dirs, bool layout);
