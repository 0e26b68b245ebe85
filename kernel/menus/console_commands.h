// Console commands of the design language that leave a procedure or talk to
// the console. EXIt ends the running procedure with a code of its own choice.

#pragma once

// EXIt [code or text]: "ZZEXIT" without an argument; a six-character word of
// upper-case letters, digits and "-" becomes the message code; any other text
// becomes the exit text (at most 80 characters) with the code "ZMEXIT".
void exit_cmd();
