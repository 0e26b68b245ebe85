// Restoring PostScript, EPS and Illustrator files into a document: the items
// of the PostScript reader put into the document's item tree (fills in order,
// long sections paged, a scale text taken out as "ESCALE"), the colours and
// fonts of the file made the document's, and the attribute records "EPSF."
// that describe its colour and width pairs for the import tuning.

#pragma once

#include <string>

struct zdoc_tag;
struct zitem;
struct zitemtree;
struct iofnptrs;
struct searchlistnode;
struct zepsfcolour;

// Reads the file named by the document (joined to the first search folder
// that holds it when folders are given), or the caller's reading functions,
// into the document's tree; import kind 3. Sets the code the reader or the
// I/O library gives ("UFANEX" for a missing file, "ZZSTOP" on interrupt).
// An empty drawing leaves the document without a tree.
void import_restore_epsf(zdoc_tag* doc, const searchlistnode* dirs, const iofnptrs* fns, bool layout);
// The next item of the open reader; a line whose ends coincide is dropped
// and the line after it starts where the dropped one did.
zitem* epsf_next_item();
// The outline of a fill in order: the curves copied, reversed when the area
// is clockwise, beziers turned into arcs and lines unless OPTion BEZIER keeps
// them. The list is replaced.
void epsf_fill_section(zitem** curves);
// True for a scale text ("Scale: 1", optionally "/" and a number); *scale
// receives the scale, 0 for a number that cannot be read.
bool epsf_scale_text(const std::string& text, float* scale);
// The reader's colours become the document's colours 1, 2, ... and its fonts
// the document's fonts (TBLFONT first, else names and style suffixes); both
// lists are freed.
void epsf_fonts_define(zdoc_tag* doc, zitem** fonts, zepsfcolour** colours);
// The drawing as a layout of overlays: one overlay "L1O<n>" (with its "U1")
// for each colour and width of its colour sections, named by the colour and
// the width in points, and one "TEXT" overlay for everything else; their
// names and switches in "OLAY.SHT1."; the "LAY." group from BLKLYOUT.
void epsf_overlay_layout(zdoc_tag* doc, zitemtree* tree, zitemtree** out, const zepsfcolour* colours);
// Equal length and equal characters when "-" and "_" count as blanks.
bool font_name_equal_loose(const char* a, const char* b);
// Face and style of a PostScript font name that TBLFONT does not list.
void epsf_font_face_style(const char* name, std::string* face, std::string* style);
// Gives every stroked colour section (class 1000..1999, stroke 1..9) of an
// imported PostScript design the class 900 + the number of its colour and
// width pair and writes the pairs as "EPSF.NATTR" and "EPSF.L<n>$".
void epsf_attrs_build(zdoc_tag* doc, int mode);
