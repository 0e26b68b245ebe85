// Execution levels of the front end: push, pop and unwind of the level
// stack of zstate for command files, library functions, REAd files, GOSUB
// routines, menu actions and loop-variable runs, with their routine chains,
// slot lists, argument binding, nested drawing transforms, and the
// positioning of a level's text source.

#pragma once

#include <cstdint>

#include "kernel/core/geom_types.h"

// Option keyword FILe and WITh, and the command LPVAREXE.
constexpr int LEVEL_TRANSFORMS_MAX = 3;

// Pushes a level of the kind (0..6). transform applies to kind 0 (null: the
// identity); name is the source name (260 bytes, filled in for kind 4);
// routine a routine to start at ("" none); position the caller's code
// position (kinds 4..6), which receives the position found for kind 5 and a
// routine name. typed is the name as the user gave it, which error reports
// show (null: the name itself); levels of kinds 4..6 keep their parent's.
// On failure the depth is unchanged and the code is set: "AEXLEV",
// "UISNEX", "UIVNUM", "UIPUND", "UIVTYP", "UITBUF", "AMXEXT" and the codes
// of opening the source.
void level_push(int kind, const ztransform_tag* transform, const char* name, const char* routine,
                int32_t* position, const char* typed = nullptr);
// Pops the current level; cont is false after "ZZSTOP" or an A code.
void level_pop(bool cont);
// Pops levels after an error or a stop: one, or all with `all`; runs the
// block check of text levels first with check_blocks ("AMENDI", "AMENDT",
// "AENDME", "ULBMIS"), or closes the menu blocks with menu_cleanup.
void level_unwind_all(uint8_t all, uint8_t check_blocks, uint8_t menu_cleanup);
// Positions the current level's text source at line and column: a line
// before the one reached rewinds the file.
void level_source_seek(int line, int column);
// The position of the routine name in the chain of the level at depth; 0
// and "UISNEX" when it has none.
void level_routine_find(int depth, const char* name, int32_t* position);
// True when first..last of the command text is an option keyword.
bool span_is_keyword(int first, int last);

// Hook: services of the menu subsystem that the levels call. Filled by
// kernel/menus (menu_hooks_install, from kernel_hooks_install); a state made
// without the start-up leaves them unset, which means that no menu is open.
struct zlevel_menu_hooks {
    void (*level_check)();          // closes a menu level left open ("**Internal menu level error")
    void (*blocks_close)();         // ends the menu blocks above the level's saved depth
    void (*action_end)(bool cont);  // a menu action level has ended
    void (*pulldowns_drop)(int start);  // drops the pull-down definitions above start
    void (*count_unwind)();         // closes the pull-down forms above the menu count of the level unwound to
};
extern zlevel_menu_hooks level_menu_hooks;

// Routine entries and slot chunks on the free lists (for tests).
int level_routine_free_count();
int level_chunk_free_count();
