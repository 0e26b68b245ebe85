// File windows: FILEWIN places a window onto a numbered file (a print item,
// a design, a 3D model or manufacturing data) at the view's current line;
// the item-change command reads the same options into an existing window.

#pragma once

struct zfilewinitem;

// Reads the file-window options into the record: TYPe, FILETYPE, FILENUM,
// WSIDE, ORIent (integers), SCAle, OFFset (a length), LAYERs (the layer word
// and a second layer value), CALCEXPr, WINdow (corners ordered) and the anchor
// options (the justification kept when none is given). Values the window
// cannot keep (a file number, file type or orientation outside 0..255, a side
// outside -128..127, a layer word outside 32 bits) are refused with "UIDVAL".
void filewin_read_options(zfilewinitem* w);

// FILEWIN: WINdow is required ("UIDMIS"); ITEm moves the insertion point
// behind that line, else the view must have a current line. The new window
// gets the view's next line number; on failure the line state is put back.
void filewin_cmd();
