// The message box stand-in hands caption, text and icon to an installed sink.

#include "platform/win/msgbox.h"

#include <gtest/gtest.h>
#include <string>

namespace {
// Copies the strings of the latest box and counts the calls, so the test can check them after
// MessageBoxA returns.
struct shown {
    std::string text, caption;
    UINT type = 0;
    int count = 0;
};
void record(void* user, const char* text, const char* caption, UINT type)
{
    shown* s = static_cast<shown*>(user);
    s->text = text;
    s->caption = caption;
    s->type = type;
    s->count++;
}
} // namespace

TEST(MessageBox, SinkSeesEveryBoxUntilRemoved)
{
    shown s;
    msgbox_sink_set(record, &s);
    EXPECT_EQ(MessageBoxA(GetFocus(), "Bad data", "Error Alert", MB_OK | MB_ICONSTOP), IDOK);
    EXPECT_EQ(s.text, "Bad data");
    EXPECT_EQ(s.caption, "Error Alert");
    EXPECT_EQ(s.type, MB_OK | MB_ICONSTOP);
    // The sink points at the local s, so it must go before s does.
    msgbox_sink_set(nullptr, nullptr);
    MessageBoxA(nullptr, nullptr, nullptr, MB_OK);
    // The second box, with null strings, went to standard error only, so the count stays 1.
    EXPECT_EQ(s.count, 1);
}
