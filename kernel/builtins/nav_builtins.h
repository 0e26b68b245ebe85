// Workspace navigation builtins: names of the documents in the chain,
// reference texts of sections and of the includes that place them, the next
// line of a section, handle points of the items a reference text names,
// and two readers of the menu state (MINIT, MTEXT).

#pragma once

#include "kernel/core/geom_types.h"

// INCLUDE, INCREF, ISECADDR, ITEm, SECADDR, NEXt, NEXTINC, NEXTNUM, HANDLE,
// HANDLE1, MINIT, MTEXT: each pops its arguments and pushes its result as
// the builtin table says; failures set the message code.
void builtin_include(int number);
void builtin_incref(int number);
void builtin_isecaddr(int number);
void builtin_secaddr(int number);
void builtin_next(int number);
void builtin_nextnum(int number);
void builtin_handle(int number);
void builtin_minit(int number);
void builtin_mtext(int number);

// The union of the extents of the items named by an item reference text
// ("1..5 :L1,2,7.. (S,3)"; a trailing "LEV 0" is ignored): words of an
// optional section path ended by a comma and comma-separated line ranges in
// hundreds. only_plain counts only items that are neither sections nor null
// items and limits the type codes. Returns false on a message code.
bool handle_refs_extent(const char* refs, int length, bool only_plain, zsize_tag* box);
// Handle h (1..9) of the box: columns min, middle, max of x; rows max,
// middle, min of y (1 the top left corner, 5 the centre).
zcoord_tag box_handle_point(const zsize_tag& box, int h);
