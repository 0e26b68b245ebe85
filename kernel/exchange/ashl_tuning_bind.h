// The ASHL import's view of the score tuning: fills ashl_tuning_hooks
// (kernel/readers/ashl_import.h) with the score tuning's operations, and the
// restore's hook that imports an ASHL drawing.
#pragma once

// Called from exchange_hooks_install.
void ashl_tuning_hooks_install();
