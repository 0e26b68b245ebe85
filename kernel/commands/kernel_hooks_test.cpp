// Tests of the hook list: after the start-up every listed hook is set, each
// one cleared is reported by its name, and the start-up's check stops with a
// message naming it.

#include "kernel/commands/kernel_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/runtime/kernel_startup.h"
#include "kernel/runtime/messages.h"

namespace {

class KernelHooksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { kernel_start_once(); }
};

TEST_F(KernelHooksTest, StartUpLeavesEveryHookSet)
{
    int count = 0;
    const zkernel_hook* list = kernel_hooks_list(&count);
    ASSERT_GT(count, 0);
    EXPECT_EQ(kernel_hooks_first_unset(), nullptr);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(list[i].name);
        EXPECT_GT(list[i].size, 0u);
    }
}

// Each hook of the list, cleared alone, is the one reported; put back, none is.
TEST_F(KernelHooksTest, ClearedHookIsReportedByName)
{
    int count = 0;
    const zkernel_hook* list = kernel_hooks_list(&count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(list[i].name);
        std::vector<unsigned char> kept(list[i].size);
        std::memcpy(kept.data(), list[i].slot, list[i].size);
        std::memset(list[i].slot, 0, list[i].size);
        const char* unset = kernel_hooks_first_unset();
        std::memcpy(list[i].slot, kept.data(), list[i].size);
        ASSERT_NE(unset, nullptr);
        EXPECT_STREQ(unset, list[i].name);
        EXPECT_EQ(kernel_hooks_first_unset(), nullptr);
    }
}

TEST_F(KernelHooksTest, InstallFillsWhatWasCleared)
{
    auto kept = report_hooks.error_recover;
    report_hooks.error_recover = nullptr;
    kernel_hooks_install();
    EXPECT_EQ(report_hooks.error_recover, kept);
    EXPECT_EQ(kernel_hooks_first_unset(), nullptr);
}

TEST_F(KernelHooksTest, VerifyStopsNamingTheUnsetHook)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            report_hooks.traceback_show = nullptr;
            kernel_hooks_verify();
        },
        "hook report_hooks.traceback_show is not set");
}

} // namespace
