// Workspace navigation builtins: names of the documents in the chain,
// reference texts of sections and of the includes that place them, the next
// line of a section, handle points of the items a reference text names (over
// the view handles of kernel/draw), and two readers of the menu state (MINIT, MTEXT).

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

