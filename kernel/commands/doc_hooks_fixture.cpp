// Test programs release documents as the library does (the records of higher
// folders go through the document hooks), transform and convert items as it
// does (the rule-type hooks), compile into the runtime's I-code writer, report
// changes to congruent sections, open workspace files (and read font files
// and drawings from them for rule types), run builtins and menu
// statements, mark points on the display and reach the layout: the hooks are filled here for
// every test program before its first test. Before each test the process-wide
// settings that a command leaves for the next one (the double-line tolerances,
// the gap LOOK sets) go back to the kernel's own, so a test sees the same state
// in any order.

#include <gtest/gtest.h>

#include "kernel/files/files_hooks.h"
#include "kernel/output/output_hooks.h"
#include "kernel/runtime/runtime_hooks.h"
#include "kernel/model/model_hooks.h"
#include "kernel/commands/doc_release.h"
#include "kernel/ruletypes/ruletypes_hooks.h"
#include "kernel/runtime/icode_buffer.h"
#include "kernel/contour/congruent.h"
#include "kernel/files/open_file.h"
#include "kernel/builtins/builtins.h"
#include "kernel/draw/point_marks.h"
#include "kernel/layout/layout_hooks.h"
#include "kernel/menus/menu_state.h"
#include "kernel/contour/doubles.h"
#include "kernel/core/geom_types.h"
#include "kernel/core/zstate.h"

namespace {

class DocHooksEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        doc_hooks_install();
        model_hooks_install();
        runtime_hooks_install();
        output_hooks_install();
        // The files folder's calls, the rule types' reads of font files and
        // drawings, and the opening of workspace files.
        files_hooks_install();
        ruletypes_hooks_install();
        icode_store_hooks_install();
        congruent_hooks_install();
        builtin_hooks_install();
        draw_hooks_install();
        exec_menu_hooks_install();
        layout_runtime_hooks_install();
    }
};

::testing::Environment* const doc_hooks_environment =
    ::testing::AddGlobalTestEnvironment(new DocHooksEnvironment);

class KernelSettingsReset : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        doubles_set_tolerance(geom_tol);
        if (zdispfmt != nullptr)
            zdispfmt->gap = 0.254f;   // the gap a start sets
    }
};

const bool kernel_settings_reset_added = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new KernelSettingsReset);
    return true;
}();

}  // namespace
