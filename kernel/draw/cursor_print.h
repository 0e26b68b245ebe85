// The console report of the view's cursor: "  Current position: x, y" in
// document units, written by the commands that move the current line.
#pragma once

// Prints the current view's point divided by the document's unit factor (two
// decimals in millimetre units, three in inch units); silent inside a nested
// execution level and without a view.
void cursor_position_print();
