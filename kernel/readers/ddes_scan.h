// DDES die files: opening a pass (flavour and units from the first two
// lines), logical line input (TOSKEL lines decoded), and the scan of the
// designs of a file with the comment lines before each into a record
// variable or a design list (the directory data SCANDDES reads).

#pragma once

#include <cstdint>

struct iostat;
struct iofnptrs;
struct zdoc_tag;
struct zvarname;
struct zoneuplist;

constexpr int DDES_LINE_MAX = 4096;
constexpr int DDES_COMMENT_SLOTS = 100;

// The state of one pass over a DDES file.
struct zddesreader {
    iostat* channel;
    float unit_factor;      // 1 millimetres, 25.4 inches
    uint8_t toskel;         // the first line begins "TOSKEL": later lines are encoded
    uint8_t no_vars;
    int32_t line_count;
};

// Binds the channel to fns (given) or the file name and opens it; line 1
// sets the flavour, line 2 the units ('M' 1, 'N' 25.4, else "DDNOUN" and the
// channel closed). I/O codes pass through.
void ddes_open(const char* name, const iofnptrs* fns, zddesreader* reader);
// The next logical line (pieces joined, cut to limit - 1 characters and at
// its first CR or LF, empty lines skipped), decoded in the TOSKEL flavour;
// false at the end of the file.
bool ddes_read_line(zddesreader* reader, char* buffer, int limit);
void ddes_close(zddesreader* reader);

// The designs of a file: each name line (the line after a "*" line) numbered
// from 1 with the comment lines ("\" lines other than "\DATA ") read since
// the last design, the last of 100 slots taking every line past the
// hundredth. With var (an existing record, cleared first): "F<i>.NAM$" the
// first word of the name line, "F<i>.C<k>$" the comment lines, "F<i>.NC"
// their count, then "N1UPS" and "TOSKEL". With list (emptied first): one
// entry per design with its name line and comments; the flag is the flavour.
void ddes_scan_read(zdoc_tag* doc, const char* file, const iofnptrs* fns, const zvarname* var,
                    zoneuplist* list);
// SCANDDES.
void ddes_scan(zdoc_tag* doc, const char* file, const zvarname* var);
