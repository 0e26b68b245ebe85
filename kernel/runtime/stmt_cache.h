// Statements of a command file compiled once: the I-code of a statement read
// from a file held in memory is kept with the file's text, keyed by the
// statement's line, column and compile kind, together with the front-end
// state the compile leaves for the run. A later fetch of the same statement
// puts the kept code back into the writer's pages instead of compiling the
// text again. A statement is kept at its second compile, so a file whose
// statements run once keeps nothing. A statement whose text is not the same at every pass is
// compiled each time, and so is everything past the memory bound of a file.

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/runtime/icode_buffer.h"

struct zsourcetext;
struct zstmtcache;

// What reading a statement leaves for its compile and run: the command
// number, the length of the command text and the token places in it. Kept
// statements and remembered reads save and put it back alike.
struct zstmttokens {
    int32_t command = 0;
    int16_t cmdlen = 0;
    int16_t tok_start = 0;
    int16_t tok_end = 0;
    int16_t tok_len = 0;
    int16_t args_start = 0;
    int16_t arg_cursor = 0;
};
void stmt_tokens_save(zstmttokens* t);
void stmt_tokens_restore(const zstmttokens& t);

struct zopenfile;
// The open slot of the unit when its file's text is held in memory (and
// not read as long lines); null otherwise.
zopenfile* held_text_slot(int unit);
// Where reading left the slot and the statement: the slot's stored line and
// counters, the text's offset, the statement's line, start and column, its
// tokens and the front of the command text (positions 1..) the reads set.
// Remembered reads and label jumps note it and put it back alike.
struct zreadplace {
    std::string line;   // the slot's stored line
    int16_t line_reached = 0;
    int16_t line_delivered = 0;
    size_t pos = 0;
    int16_t line_number = 0;
    int16_t statement_start = 0;
    int16_t line_column = 0;
    zstmttokens tokens;
    std::string cmdtext;
};
// Notes the place, with positions 1..cmdtext_len of the command text.
void read_place_save(const zopenfile* o, size_t cmdtext_len, zreadplace* p);
// Puts the place back into the slot and the state; the command text only
// where the place holds some.
void read_place_restore(const zreadplace& p, zopenfile* o);

// The memory a file's kept statements may take; past it, compile each time.
// The bound in force is stmt_cache_max_bytes (tests make it small).
constexpr size_t STMT_CACHE_MAX_BYTES = 4u * 1024u * 1024u;
extern size_t stmt_cache_max_bytes;

// Switches: statements are kept (on unless a test compares both ways), and the
// check mode of tests, in which each kept statement is also compiled again
// and the interpreter state after both is compared.
extern bool stmt_cache_on;
extern bool stmt_cache_check;
// Hits, and kept statements that the check found to leave another state.
extern long stmt_cache_hits;
extern long stmt_cache_check_failures;

// The statement just read from a held text: where it stands. The next
// compile-and-run takes the place (once); reading from elsewhere clears it.
// A read put back from what a read left before gives its link: the kept
// code of the statement is noted there once, and found through it from then
// on. The link lives as long as the text's kept statements.
struct zstmtkept;
// A put-back read's link to the code kept for its statement: the kept code,
// once known, and the kept code that a held run (below) found to fit the
// read, with the stamp and compile kind it had then.
struct zkeptlink {
    zstmtkept* kept = nullptr;
    const zstmtkept* fits = nullptr;
    uint64_t fits_stamp = 0;
    int32_t fits_kind = -1;
};
void stmt_cache_place_set(zsourcetext* text, int line, int column, zkeptlink* link = nullptr);
void stmt_cache_place_clear();

// The compile-and-run's side. Before compiling: true when the statement of
// the place was kept and its code and state are back in place (the compile
// is skipped), with the code's decoded steps in *fast (null when it has
// none); else the place is held for stmt_cache_keep.
struct zfastcode;
bool stmt_cache_replay(int32_t kind, bool brackets, const zfastcode** fast);
// After a successful compile that wrote no substituted text: keeps the code
// between the writer's state before and its present state.
void stmt_cache_keep(const zicodewriter& before, bool bracketed);
// Forgets a held place (the compile failed).
void stmt_cache_drop();

// A held run: the fetch running the statements of a held file one after
// another while each only puts back what a read left, puts back kept code and
// runs it through the in-place steps, or is a LABel, IF, ELSe, ENDIf or GOTo.
// None of these changes the writer, the emit switches or what makes a
// compile keepable, so kept code whose writer and switches were found equal
// once in a run stays fit for the rest of it, and a link whose kept code was
// found to fit the read's text (no macro defined) stays so while neither
// changes. The run ends (held_run_active false) at the first compile or run
// of the general executor; the fetch ends it when it leaves the run.
extern bool held_run_active;
// Statements held runs have taken since the count was last set to 0; only
// the running thread counts, others may read it while a run goes on.
extern std::atomic<long> held_run_statements;
void held_run_begin();
inline void held_run_end()
{
    held_run_active = false;
}
// True under a held run when the link's kept code fits the statement now in
// place for the compile kind: it is put back without comparing its text,
// writer and switches again.
bool stmt_cache_fits(const zkeptlink* link, int32_t kind, bool brackets, int32_t command);
// Bytes of the command text (from position 1) that the fitting kept code's
// replay writes.
size_t stmt_cache_text_written(const zkeptlink* link);
// What the run of fitting kept code takes: the writer state the code leaves,
// whose file and block are the writer's now (it was fit with the run's
// writer, which the run does not move; the run puts back the rest, so the
// writer stays), and the code's decoded steps (null when it has none).
struct zfittingrun {
    const zicodewriter* after = nullptr;
    const zfastcode* fast = nullptr;
};
// Puts back the fitting kept code of the link, all but the writer, and
// forgets the place.
zfittingrun stmt_cache_replay_fitting(const zkeptlink* link);
// The same for the place the read has set, when its kept code fits the
// compile kind; run.after null otherwise (nothing changes).
zfittingrun stmt_cache_replay_held(int32_t kind, bool brackets);

// Frees the kept statements of a text that is being freed, and forgets a
// place in it.
void stmt_cache_release(zsourcetext* text);
// Forgets a place in a text that is closed but kept with its statements.
void stmt_cache_place_forget(zsourcetext* text);
// Bytes kept for the statements of a text.
size_t stmt_cache_bytes(const zstmtcache* cache);

// Backward GOTo in a held text: the fetch seeks the file's start and reads on,
// skipping, to the label, recording the labels it passes. Where everything
// before the label is plain statements and labels, that walk always ends in
// the same state; it is recorded the first time and later GOTos to the label
// land there at once.
//
// label_jump_take: called where the GOTo would seek the start of unit's
// text, with the label list already cut back for the walk. True when the
// walk's end is back in place (the labels passed recorded, the file just
// before the label's statement, the skip still on); false: seek and walk.
bool label_jump_take(int unit);
// After the seek of a walk that was not taken: records this walk.
void label_walk_begin(int unit);
// The fetch's hooks while a walk is recorded: before each read, and after the
// statement read has been handled.
extern bool label_walk_on;
void label_walk_before_read(int unit);
void label_walk_after_statement();
// Jumps taken, and in the check mode, jumps that left another state than the
// walk.
extern long label_jump_hits;
extern long label_jump_check_failures;
