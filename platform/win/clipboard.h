// Clipboard stand-in: registered formats and the data of each format held in
// process memory, with the calls a program makes to put data on the
// clipboard and read it back. The clipboard owns a block once it is set and
// frees it when it is emptied or replaced.
#pragma once

#include "platform/win/gdi.h"

typedef void* HWND;
typedef void* HANDLE;

// Opens the clipboard for the calling program: false while it is open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Frees the data of every format; false unless the clipboard is open.
BOOL EmptyClipboard();
// The number of the named format (names compare without regard to case);
// the same name gives the same number. 0 for an empty name.
UINT RegisterClipboardFormatA(const char* name);
// Hands the block to the clipboard under the format; the block of that
// format before it is freed. Null unless the clipboard is open.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The block of the format, still the clipboard's; null when there is none.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
