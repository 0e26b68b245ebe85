// The command log and the program lines of a document in its workspace file:
// the log is the sequence of command lines kept in the document's undo
// journal, read oldest first with the place of each line in its step; the
// program lines are command texts kept with the design. Both are written into
// the workspace file by a save and read back, line by line, by a restore.

#pragma once

#include <cstdint>
#include <memory>

#include "kernel/model/undo_records.h"

struct zdoc_tag;
struct zwsfile;
struct zundostep;
struct zundoline;
struct ztextstrblk_tag;
struct zstmt_reading;

// Place codes of a log line in its step.
enum : int {
    LOG_END = 0,
    LOG_FIRST = 1,   // first line of a step of several lines
    LOG_LAST = 2,    // last line of a step of several lines
    LOG_ONLY = 3,    // the only line of its step
    LOG_MIDDLE = 4,
};

// A reader over the log of a document, oldest line first.
struct zlogreader {
    zundostep* head;           // newest step of the log
    int32_t step_count;
    zundostep* step;           // step of the entry the next call yields; null at the end
    zundoline* entry;          // that entry; null at the end
};

// While it lives, stored command texts are parsed with the statement being
// run kept aside and the replay mode on (commands that touch files are
// refused); both are put back when it ends.
class stored_parse_scope {
public:
    stored_parse_scope();
    ~stored_parse_scope();
    stored_parse_scope(const stored_parse_scope&) = delete;
    stored_parse_scope& operator=(const stored_parse_scope&) = delete;

private:
    std::unique_ptr<zstmt_reading> reading_;
    uint8_t replay_;
};

// Purges the log of references to temporary sections, then positions the
// reader at the oldest line. Returns 0 when the journal holds no entry and
// the newest redo step holds none either; otherwise 1 (the reader at its end
// when the journal holds no entry).
int log_reader_start(zdoc_tag* doc, zlogreader* reader);
// Positions the reader at the oldest line of the steps newer than `after`
// (all steps when it is null or not in the journal); does not purge. 0 when
// the journal is empty or its newest step holds no entry.
int log_reader_start_after(zdoc_tag* doc, zlogreader* reader, zundostep* after);
// Yields the current line (text: at least 4,096 bytes, or null) and advances;
// the place code, 0 at the end.
int log_reader_next(zlogreader* reader, char* text);

// True when the document has log lines or program lines to save.
bool stored_commands_present(zdoc_tag* doc);
bool use_lines_present(zdoc_tag* doc);
// Writes the log (part of stored commands) or the program lines (use lines)
// into the workspace file being saved; 0 when there are none.
int stored_commands_write(zdoc_tag* doc, zwsfile* ws);
int use_lines_write(zdoc_tag* doc, zwsfile* ws);
// Rebuilds the document's log from the file's stored commands. Each line is
// parsed again as a command (command word and options, nothing run; commands
// that touch files are refused as in any replay) and entered into the step
// its place code names. A failing line whose fault is an option word the
// command does not know is repaired (logline_drop_unknown_options) and kept;
// one that cannot be repaired is dropped. For the first failing line, text
// (at least 132 bytes) receives the message text of its code, " - " and the
// line as stored in double quotes. Returns 0 when the file has no stored
// commands, 1 when every line was accepted, 2 when the first failing line
// could not be repaired, 3 when it was. The undoable-step count, the
// step-opened flag and the compaction mark are cleared afterwards and the
// log is compacted (log_compact). When no line failed, old parameter menus
// are converted (stdv_convert_old_menus); a conversion gives 7 instead of 1.
int log_restore_from_workspace(zdoc_tag* doc, zwsfile* ws, char* text);
// Repairs the interpreter's current command text after its parse failed with
// "UIKNAM" or "UIDSUR": the word at the message column and the words after it
// up to the next option keyword are removed (up to the end when none follows)
// and the text parsed again, while the code stays one of those two. Returns
// 1 when the text then parses; 0 when it does not or nothing could be removed
// (the code stays set).
int logline_drop_unknown_options();
// The command code of a stored line's command word, classified as the
// front end does (nothing parsed beyond it, the statement being run kept);
// -1 when the word is no command (the code is cleared).
int logline_command_code(const char* line);
// Fills the document's program lines, after emptying them and clearing the
// undoable-step count and the step-opened flag: from the file's use lines
// (ws may be null), or for a file without them and a design name that does
// not end in ".KVD" or ".MFG", from the text file named by the design name
// followed by ".$" (statements separated by ";" outside quotes, a line ending
// in "&" joined with the next, a line whose first character above the blank
// is "!" kept whole as a comment). Every statement but a comment is parsed as
// a command (nothing runs); "UITUSE" is accepted, any other code ends the
// load: the message text (at least 132 bytes) receives the code's text, " - "
// and the statement in double quotes, and the statements before it stay. A
// ".$" statement longer than 4,095 characters ends the load with 4 and the
// text of "UITBUF".
// Returns 1 (from the workspace file) or 2 (from the ".$" file), 3 or 4 when
// a statement of that source failed, 0 when there were none.
int program_lines_load(zdoc_tag* doc, zwsfile* ws, const char* design_name, char* text);
// Frees the program lines of a document.
void doc_program_lines_free(zdoc_tag* doc);

// Scans the log: -1 when a line is a PASTE or PASTED command, 8 when a
// line's command word is no command, 0 otherwise.
int log_has_paste(zdoc_tag* doc);
// 1 when the PASTE section has a last line and a PASTE or PASTED command
// stands in the journal or the redo list, or failing that in the log text;
// 0 otherwise.
int paste_section_in_log(zdoc_tag* doc);
// Deletes line n of the PASTE section, or the whole section when n is below
// 1: 1 when something was deleted, 0 when there is no PASTE section or no
// such line. Codes are cleared.
int paste_line_delete(zdoc_tag* doc, int line);
// Compacts the log, then gives every paste buffer (1 to 200) that holds one
// picture which the design (lines 100 to 10100) shows nowhere an 8 x 8 grey
// placeholder in its place; the number of buffers so treated.
int paste_images_shrink_unused(zdoc_tag* doc);
