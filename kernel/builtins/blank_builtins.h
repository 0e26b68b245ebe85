// Blanking-tool builtins: sizes of the tool boards and of the frame
// opening, the components counted in the tool sections and the bars of the
// frame's grid, read from the blanking tables of the manufacturing output.

#pragma once

void builtin_blk_board(int);   // BLKBRDSIZX, BLKBRDSIZY
void builtin_blk_comp(int);    // BLKCCOUNT, BLKCNAME
void builtin_blkcncount(int);  // BLKCNCOUNT
void builtin_blkfrmsize(int);  // BLKFRMSIZE
void builtin_blk_grid(int);    // BLKGRDCNT, BLKGRDLINE, BLKGRDNREQ, BLKGRDNUMB, BLKGRDTLEN, BLKGRDWID
void builtin_blk_segment(int); // BLKGRDBANG, BLKGRDBID, BLKGRDBRAD, BLKGRDPOS, BLKGRDSLEN
void builtin_blk_bar(int);     // BLKGRDST, BLKGRDEND
