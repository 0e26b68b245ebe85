// System variables: the 195 numbers (#name) and 56 texts (#name$) through
// which expressions read the state of the kernel. The executor calls the two
// pushers for the I-code operations that carry a system-variable number.

#pragma once

constexpr int SYSVAR_NUMBERS = 195;
constexpr int SYSVAR_TEXTS = 56;

// Pushes the value of number n (1..195) onto the real stack: lengths in
// document units, angles in degrees, line numbers divided by 100. A value
// that needs a view position, an angle or a line that is missing sets its
// code ("UIDPOS", "UIDANG", "UILCUR", "UIDLIN", "UILDAT") and pushes
// nothing; any other missing context gives 0.
void sysvar_number_push(int n);
// Pushes the text of number n (1..56) as one new text, empty when the value
// does not exist ("UWSCUR" without a document where a document is needed,
// "UIENON" when no message was reported, "UITBUF" for a name list that
// would pass the text area).
void sysvar_text_push(int n);

// Workspace version v of a format number f of a workspace file, and the
// range text of its version label ("3.25-4.2x", "7.00"); out holds 16
// bytes.
int workspace_version(int format);
void workspace_version_range(int version, char* out);
// The justification code as words ("Bottom Right", "Top ", "Center").
void justify_words(int code, char* out);
