// The output's install routine: fills the table by which the workspace
// model's processed scans reach the output (output_calls of
// kernel/model/upper_calls.h). Called at start-up by kernel_hooks_install and
// by the fixtures of test programs.
#pragma once

void output_hooks_install();
