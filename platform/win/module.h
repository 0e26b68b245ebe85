// The KERNEL32 calls that load a library while the program runs and find its
// entry points. Libraries are asked for by their Windows names; only the few
// the kernel loads this way are known, each mapped to the shared object of
// this system, so no name that reaches here can load anything else.
#pragma once

struct win_module;
typedef win_module* HMODULE;
typedef void (*FARPROC)();

// The library of that name, loaded at the first call and kept for the life
// of the process (later calls give the same handle); null when the name is
// not one of the known libraries or the library cannot be loaded.
HMODULE LoadLibraryA(const char* name);
// The entry point of that name in the library, or null.
FARPROC GetProcAddress(HMODULE module, const char* name);
