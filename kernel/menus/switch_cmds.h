// Switches, journal, trace and files: OPTion sets the named on/off switches
// of the document, the view, the interpreter state and the menu state; RERUN
// the document's rerun mark; JOUrnal and TRACe build their command sets and
// open their log files; OPEn and CLOse the console output, the numbered
// channels and embedded designs; BYE closes every file and sets the quit mark.

#pragma once

#include <bitset>
#include <cstdint>

#include "kernel/core/zstate.h"

struct zdoc_tag;
struct zview_tag;
struct iostat;

// The process-wide colour map switch (OPTion COLORMAP).
extern uint8_t colour_map_switch;

// Writes " is ON." or " is OFF." and ends the console line.
void switch_state_print(bool on);

// Applies the command list of the plain argument (command tokens, "ALL",
// "EXCept") to the set: a command first in the list makes the set that one
// command, later ones add (or remove after "EXCept"); "ALL" adds every
// command but CHECKBIT. With fill_when_empty an empty result without
// VARiable becomes every command but CHECKBIT. "AICODE" for a token that
// names no command.
void command_set_from_args(bool fill_when_empty, std::bitset<COMMAND_SET_BITS>* set);

// Opens the file of APPend (extended) or else OUTput (new) for writing into
// *channel. False, with nothing opened, when neither option is given or when
// the open fails (the I/O library's code stays; no channel record is left).
bool logfile_open(iostat** channel);

// Closes the journal, the trace file and channels 1..8 when work ends, after
// unwinding every execution level; "UIJCLO" when closing the journal failed.
void quit_files_close();

// OPEn with EMBED or LAYOUT: the named embedded design of the current
// document, or its owning document, becomes the current document. "UFANEX"
// for a name that is no design of the document.
void embedded_design_open();

// Command handlers.
void option_cmd(zdoc_tag* doc, zview_tag* view);  // "UIDINV" for a switch number past 20
void rerun_cmd(zdoc_tag* doc);
void journal_cmd();   // "WIJOFF", "UIJAON"
void trace_cmd();     // "UITLNG" for a VARiable text past the pattern field
void open_cmd();      // "UIKCON", "UFANEX", the channel codes
void close_cmd();
void bye_cmd();       // "UWSCLE" while the current document is in use
