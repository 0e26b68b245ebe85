// Message box stand-in: the USER32 calls a library makes to show a modal
// message with an OK button. There is no screen: the caption and text go to
// standard error, and to a sink a program (or a test) may install to see
// what would have been shown.
#pragma once

#include "platform/win/clipboard.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;

// The window holding the keyboard focus: there is none.
HWND GetFocus();
// Writes "caption: text" to standard error, hands both to the sink when one
// is installed, and returns IDOK as if the button had been pressed.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

// Called with every message box shown; null removes the sink.
using msgbox_sink_fn = void (*)(void* user, const char* text, const char* caption, UINT type);
void msgbox_sink_set(msgbox_sink_fn sink, void* user);
