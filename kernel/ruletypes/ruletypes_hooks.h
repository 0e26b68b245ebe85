// The calls that lower folders make into the rule-type subsystem, filled at
// start-up: the bridge rules that curve conversion spreads over bezier pieces,
// and the upright check of texts after a transform.

#pragma once

// Fills the rule-type subsystem's hooks; called by kernel_hooks_install.
void ruletypes_hooks_install();
