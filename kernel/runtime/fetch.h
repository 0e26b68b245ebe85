// Command fetch: the first half of every interpreter step. It decides where the
// next statement comes from (compiled code of the current level, a command
// file, the caller's command text, or commands that the document replays),
// reads it, handles GOTo, LABel and RETurn itself, hands the other structured
// commands to the block-command step, and compiles and runs every other
// command up to its command operation, which it leaves for the dispatcher.

#ifndef KVD_KERNEL_RUNTIME_FETCH_H
#define KVD_KERNEL_RUNTIME_FETCH_H

#include <cstdint>

// Command numbers of the structured commands.
constexpr int32_t CMD_ACTION = 0;
constexpr int32_t CMD_ASSIST = 16;
constexpr int32_t CMD_DEFSUB = 69;
constexpr int32_t CMD_ELSE = 94;
constexpr int32_t CMD_ENDACTION = 95;
constexpr int32_t CMD_ENDASSIST = 96;
constexpr int32_t CMD_ENDIF = 98;
constexpr int32_t CMD_ENDINIT = 99;
constexpr int32_t CMD_ENDMENU = 100;
constexpr int32_t CMD_ENDSUB = 103;
constexpr int32_t CMD_ENDTRY = 104;
constexpr int32_t CMD_GOTO = 130;
constexpr int32_t CMD_IF = 139;
constexpr int32_t CMD_LABEL = 152;
constexpr int32_t CMD_MINIT = 201;
constexpr int32_t CMD_MTITLE = 221;
constexpr int32_t CMD_PREACTION = 271;
constexpr int32_t CMD_RECOVER = 284;
constexpr int32_t CMD_RETURN = 296;
constexpr int32_t CMD_TRY = 354;

// One fetch. On return either msgcode is set, or the statement completed
// without anything to dispatch (fetch_kind 1), or `command` holds a command for
// the dispatcher. replay is set when the statement came from the document's
// replay of logged commands.
void command_fetch(uint8_t* replay);

// True for the command numbers that the fetch treats as structured commands.
bool command_is_structured(int32_t command);
// How a held run takes a statement of the command: one of the HELD_ classes
// of read_memo.h.
uint8_t held_run_class(int32_t command);

// The compile-and-run without dispatch of an IF's condition or a GOTo's
// argument (command_compile_run of the kind, dispatch 0). In a held run that
// has just put the statement's read back through the read's link, link is
// that link: kept code found to fit it goes back and runs at once, as
// command_compile_run puts it back through the place the read set. Null, and
// anything else, takes command_compile_run.
struct zkeptlink;
void argument_compile_run(const zkeptlink* link, int32_t kind, uint8_t* done);

// Records the label of the current LABel statement: "ALBLEV" for a 201st label.
void label_record();
// Starts a GOTo to zstate->goto_label: a label recorded at this level rewinds
// the level's source and skips to its line; otherwise reading searches forward.
void goto_search();
// Pushes an act_record for the current structured command: "ACTLEV" beyond 50.
void act_record_push();
// Sets the code for an ELSe, RECover or end statement that does not match the
// open structure: "AAELSE", "ARECOV", "AENDIF", "AENDTR" or "AMTITL".
void structure_mismatch_code(int32_t command);
// Reads the blank-separated codes after TRY into aer_codes: "UIEINV" for a word
// that is not six letters, digits or "?", "AERLEV" beyond 50 codes.
void trap_codes_read();
// Builds the trace echo of the current command into text (4,096 bytes).
void cmdecho_build(char* text, int16_t* len);
// Replaces macro calls ("MAC" and a name) in cmdtext by the macros' texts;
// true when the text names a macro.
bool macro_expand();

#endif
