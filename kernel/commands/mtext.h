// MTEXT: the menu runtime's text screen drawn into the current document as
// geometry. Every piece goes into a new section "F1", "F2", ... of the view's
// section, whose class 1001..1007 tells what it is: a frame for the screen,
// and for each run of characters of one attribute in a row a text item with
// the box, underline, check box, radio button or striped bar the attribute
// asks for.

#pragma once

// "UWSCUR" without an open current document; nothing else is reported.
void mtext_cmd();
