// The runtime's install routine: fills the table by which the workspace model
// reaches the runtime (runtime_calls of kernel/model/upper_calls.h). Called at
// start-up by kernel_hooks_install and by the fixtures of test programs.
#pragma once

void runtime_hooks_install();
