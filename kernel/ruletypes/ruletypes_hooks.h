// The calls that lower folders make into the rule-type subsystem, filled at
// start-up: the bridge rules that curve conversion spreads over bezier pieces,
// the upright check of texts after a transform, and the runtime's rule-type
// services.

#pragma once

// Fills the rule-type subsystem's hooks; called by kernel_hooks_install.
void ruletypes_hooks_install();
