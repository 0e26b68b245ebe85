// Run commands: EXEcute, GOSUB and REAd run a command file, a compiled
// routine or a subroutine of the current source on an execution level of
// their own, which the main loop then reads until it ends.

#pragma once

// EXEcute (level kind 0, under the transform of the options), GOSUB (kind 5,
// a subroutine of the current source) and REAd (kind 2), by command code.
// The name "UTSTDRECVY" runs nothing: a saved code becomes the message code.
void run_file_cmd();
