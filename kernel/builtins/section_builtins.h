// Section, variable and file builtins: whether a section path or a named
// variable exists, the name, stroke and stroke width of a section item, the
// uses of a variable in an expression, a command or the document's stored
// command lines, the version text of a compiled routine, and whether a file
// can be written.

#pragma once

// SECEXISTs (path): 1 when the path resolves from the current position, else
// 0; the resolver's failure is cleared.
void builtin_secexists(int number);
// SECtion (item) -> name, STROKE (item) -> stroke code, SWIDTH (item) ->
// stroke width in document units (both 0 for the include of a file):
// "UILSEC" when the item is no section.
void builtin_section_item(int number);
// VAREXISTs (name): 1 when the variable exists in the current document; a
// name that does not parse leaves the parser's code.
void builtin_varexists(int number);
// VARUSED (name, expression) and VARUSEDC (name, command): the uses of the
// variable in the text, -1 with the parser's code when it does not parse
// ("UIVLNG" for a name of 50 characters or more).
void builtin_varused(int number);
// VARUSEDL (name): the uses in the first stored command line of the document
// (its command log, oldest first, then its program lines) that uses the
// variable, 0 when none does.
void builtin_varusedl(int number);
// VERSION (routine): the version text of the compiled routine, "" when it
// records none. "UIFLNG" for a name of 261 characters or more, "UIDMIS" for
// an empty one, "UFANEX" when no routine of the name is found.
void builtin_version(int number);
// WRITEABLE (file): 1 when the file can be written, else 0; "UIFLNG" for a
// name of 260 characters or more.
void builtin_writeable(int number);
