// The workspace model's install routine: fills the hooks by which folders
// below the model (the language front end) reach it. Called at start-up by
// kernel_hooks_install and by the fixtures of test programs.
#pragma once

void model_hooks_install();
