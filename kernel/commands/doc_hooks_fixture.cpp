// Test programs release documents as the library does: the records of higher
// folders go through the document hooks, filled here for every test program
// before its first test.

#include <gtest/gtest.h>

#include "kernel/commands/doc_release.h"

namespace {

class DocHooksEnvironment : public ::testing::Environment {
public:
    void SetUp() override { doc_hooks_install(); }
};

::testing::Environment* const doc_hooks_environment =
    ::testing::AddGlobalTestEnvironment(new DocHooksEnvironment);

}  // namespace
