// Message boxes without a screen: standard error and an optional sink.

#include "platform/win/msgbox.h"

#include <cstdio>

namespace {
// MessageBoxA reads this pair on every call, and msgbox_sink_set replaces both together.
msgbox_sink_fn msgbox_sink = nullptr;
void* msgbox_sink_user = nullptr;
} // namespace

HWND GetFocus()
{
    return nullptr;
}

int MessageBoxA(HWND, const char* text, const char* caption, UINT type)
{
    // Null becomes an empty string here, as neither the %s below nor a sink that builds a
    // std::string may get a null pointer.
    if (!text)
        text = "";
    if (!caption)
        caption = "";
    std::fprintf(stderr, "%s: %s\n", caption, text);
    if (msgbox_sink)
        msgbox_sink(msgbox_sink_user, text, caption, type);
    return IDOK;
}

void msgbox_sink_set(msgbox_sink_fn sink, void* user)
{
    msgbox_sink = sink;
    msgbox_sink_user = sink ? user : nullptr;
}
