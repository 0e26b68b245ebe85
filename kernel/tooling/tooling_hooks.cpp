// The install of the tooling subsystem's hooks: a placed command result asks
// whether a rubber edit holds its notes, the drawing commands find and
// rebuild the rubber piece they edit, and a restore converts older
// stripping-board sections.

#include "kernel/tooling/tooling_hooks.h"

#include "kernel/draw/cmd_result.h"
#include "kernel/draw/rubber_piece_edit.h"
#include "kernel/files/strip_convert_hooks.h"
#include "kernel/tooling/rubber_edit.h"
#include "kernel/tooling/strip_convert.h"

void tooling_hooks_install()
{
    cmd_result_rubber_pending = rubber_copies_pending;
    rubber_piece_edit_calls.piece_of_command = rubber_piece_of_command;
    rubber_piece_edit_calls.piece_update = rubber_piece_update;
    rubber_piece_edit_calls.copies_clear = rubber_copies_clear;
    strip_convert_hooks.fstrip = fstrip_convert;
    strip_convert_hooks.mstrip = mstrip_convert;
}
