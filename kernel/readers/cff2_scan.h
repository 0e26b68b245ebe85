// CFF2 die files: the channel and header of a pass over a file, and the scan
// of its block names into a record variable or into a list of one-up blocks
// (the directory data that SCANCFF2 reads without restoring anything).

#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "kernel/core/geom_types.h"
#include "kernel/files/oneup_list.h"

struct iostat;
struct iofnptrs;
struct zdoc_tag;
struct zvarname;

// One line of a parameter file's AUX table.
struct zauxentry {
    int16_t code;
    int16_t type;
    int16_t aux;
    zauxentry* next;
};

// The state of one pass over a CFF2 file, owned by the caller.
struct zcff2reader {
    iostat* channel;
    zauxentry* aux;
    float units;                    // millimetres per file unit
    float llx, urx, lly, ury;       // sheet corners (llx 1e10 and urx -1e10 until read)
    int32_t order;
    // Lines read ahead by a block search, served again before the channel.
    std::deque<std::string> replay;
    // The block the last search found ("SUB,name" or "MAIN"), which names what
    // its records pass over once an import.
    std::string block;
};

constexpr int CFF2_LINE_MAX = 4096;

// A new input channel bound to fns (given, and read from its start when it
// can seek) or to the file name, and opened.
// False with *channel null and "UILSPA" when no channel is left, or with the
// channel freed and the I/O code when binding or opening fails.
bool reader_channel_open(const char* name, const iofnptrs* fns, iostat** channel);

// Binds the reader's channel to source (given) or to the file name, opens it
// and reads the header: lines up to "$BOF", then up to and including the
// version line ("V1", "V2", either case) or the first line beginning "END".
// I/O codes pass through; without "$BOF", "UIFEOF" and the channel closed.
void cff2_open(const char* name, const iofnptrs* source, zcff2reader* reader);
// Reads the next line into line (CFF2_LINE_MAX bytes), cut at its first CR or
// LF; false at the end of the file.
bool cff2_read_line(zcff2reader* reader, char* line);
// Closes the channel and frees it; an I/O code of the close is kept when no
// other code is set.
void cff2_close(zcff2reader* reader);
void auxlist_free(zauxentry** list);

void oneuplist_append(zoneuplist* list, const char* name, int32_t i);
void oneuplist_clear(zoneuplist* list);
// The one-up list of the last cff2_scan_oneups.
zoneuplist* oneuplist_global();

// The block names of a file: mode 0 every "SUB," block (duplicates
// included), mode 1 the blocks the main block calls, each distinct name once. Into
// the record var (cleared first: it must exist) and into list, either may be
// null; var's member "N1UPS" is the count. Codes through the message code.
void cff2_scan(zdoc_tag* doc, const char* file, const iofnptrs* source, const zvarname* var,
               zoneuplist* list, int mode);
zoneuplist* cff2_scan_oneups(zdoc_tag* doc, const char* file, const iofnptrs* source, int mode);
// The back end of SCANCFF2.
void cff2_scan_to_vars(zdoc_tag* doc, const char* file, const zvarname* var, int mode);
// Defines record "F<i>." under var with "NAM$" (the name cut at its first
// tab, CR or LF) and "NC" 0.
void cff2_scan_var_entry(zdoc_tag* doc, const zvarname* var, const char* name, int32_t i);
