// Tests of the export writers' error set: five lowest distinct codes, ascending.

#include "kernel/exchange/export_error.h"

#include <gtest/gtest.h>

namespace {

TEST(ExportError, KeepsFiveLowestDistinctCodesAscending)
{
    export_error_reset();
    // The second 70 is dropped as a duplicate. 67 then pushes 90 out of the full set and 69 pushes
    // 70 out, which leaves 65 to 69.
    for (int c : {70, 66, 70, 65, 90, 68, 67, 69})
        export_error_add(c, "ignored");
    const int want[5] = {65, 66, 67, 68, 69};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(export_errors.codes[i], want[i]) << i;
    EXPECT_EQ(export_errors.lowest, 65);
    export_error_reset();
    for (int c : export_errors.codes)
        EXPECT_EQ(c, export_error_none);
    // A null text is accepted because the function does not read it.
    export_error_add(72, nullptr);
    EXPECT_EQ(export_errors.codes[0], 72);
    EXPECT_EQ(export_errors.codes[1], export_error_none);
    EXPECT_EQ(export_errors.lowest, 72);
}

}  // namespace
