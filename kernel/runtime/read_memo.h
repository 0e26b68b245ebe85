// Statements of a held command file read once: the read of the next
// statement (lines taken in, continuations joined, the statement split off,
// its command word found) depends only on the text, which never changes
// after the open, and on the place in it. The first read that starts on a
// new line is remembered with everything it leaves; a later read from the
// same place puts that back instead of reading again. Reads that end in a
// message are never remembered. The memory is bounded per file, like the kept
// code.

#pragma once

#include <cstddef>
#include <cstdint>

struct zsourcetext;
struct zreadmemo;

// The place a read starts from, taken before the read.
struct zreadmark {
    zsourcetext* text = nullptr;   // null: the read is not remembered
    uint64_t key = 0;
};

// True when the read of unit's next statement was remembered and is back in
// place (source position, command text, tokens and command number, and the
// place of the statement for the kept code).
bool read_memo_replay(int unit);
// The statement a held run takes without a read: the entry the read put
// back last leads to when its place is unit's slot's place now (null
// otherwise; nothing changes), with that slot in *slot.
struct zreadkept;
struct zopenfile;
struct zkeptlink;
zreadkept* read_memo_follow(int unit, zopenfile** slot);
// The same after a take from the slot o, while nothing but the held run's
// statements has run since (the slot, its text and the code page stay).
zreadkept* read_memo_follow_on(zopenfile* o);
// After a GOTo read through the entry go moved the slot o: the entry a held
// run found at the place the GOTo left the last time, when that is the place
// now (null otherwise); and the note of the entry found there.
zreadkept* read_memo_follow_jump(zreadkept* go, zopenfile* o);
void read_memo_jump_note(zreadkept* go, zreadkept* to);
// The entry remembered for unit's place now, found without the link (null
// when there is none; nothing changes but the link to it).
zreadkept* read_memo_find(int unit, zopenfile** slot);
// Puts the entry back as read_memo_replay does: one that the read put back
// last leads to, and one found.
void read_memo_take(zreadkept* k, zopenfile* o);
void read_memo_take_found(zreadkept* k, zopenfile* o, int unit);
// read_memo_take for a statement whose fitting kept code goes back next
// (stmt_cache_replay_fitting): the tokens, the command text up to text_from
// and the place, which that replay writes or clears, are left to it.
void read_memo_take_under_code(zreadkept* k, zopenfile* o, size_t text_from);
// How a held run takes the statement of an entry (held_run_class, fetch.h):
// a plain statement, a structured step it runs (LABel, IF, ELSe, ENDIf), a
// GOTo, or none (the run ends before it).
enum : uint8_t { HELD_PLAIN = 0, HELD_STEP = 1, HELD_GOTO = 2, HELD_NOT = 3 };
uint8_t read_memo_held(const zreadkept* k);
// The command number the entry's read found, and its link to the kept code.
int32_t read_memo_command(const zreadkept* k);
zkeptlink* read_memo_link(zreadkept* k);
// The place of unit's next read; mark->text stays null when unit reads no
// held text or statements are not kept.
void read_memo_mark(int unit, zreadmark* mark);
// After a read from the marked place that set no message: remembers it;
// split_len is the length of the statement as the split left it in the
// command text (the tokenising shortens the length, not the bytes), reads
// the number of reads of the slot it took (empty statements are read past).
void read_memo_keep(int unit, const zreadmark& mark, int split_len, int reads);
// Texts that remember reads: none, and no statement can be put back.
extern long read_memo_texts;
// Frees what a text remembers.
void read_memo_free(zsourcetext* text);
// Reads put back since the count was last set to 0, and in the check mode of
// the kept statements (stmt_cache_check), put-back reads that left another
// state than the read itself.
extern long read_memo_hits;
extern long read_memo_check_failures;
// Bytes remembered for a text.
size_t read_memo_bytes(const zsourcetext* text);
