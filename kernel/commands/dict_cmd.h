// DICtionary: the command that drives the phrase dictionary of the builtins.
// It switches run-time translation on and off, reads and writes dictionary
// files, translates or enters phrases through variables, and lists the
// phrases a routine has used.

#pragma once

struct zphrase;

// The command. Its first positional value is the mode (0 NO, 1 YES, 2 GET,
// 3 OUT, 4 VAR, 5 ADD, 6 LISt), followed by a file name for GET and OUT or by
// one or two variables for VAR and ADD. "UIFLNG" for a file name over 260
// characters (the known name stays), "UIDMIS" for GET without a name or a
// missing variable, "UIVTYP" for a variable of the wrong kind, "UWSCUR" for
// variables without a current document.
void dictionary_cmd();

// Replaces the soft-key labels of the menu state (and of every form level)
// that equal a phrase of the main dictionary by its translation while
// translation is on, and puts the phrase back for labels that equal the
// translation while it is off. Only phrases and translations that fit a
// 10-character label take part.
void dict_apply_to_menus();

// Gives the first entry of the level lists (highest level first) whose phrase
// equals the entry's phrase the entry's translation.
void dict_share_translation(const zphrase* entry);
