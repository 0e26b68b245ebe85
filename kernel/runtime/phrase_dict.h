// Phrase dictionary: translates the text constants of design-language
// programs through a dictionary file that lists each phrase with up to seven
// translations, adds phrases met but not yet known, and records per execution
// level which phrases a running program used. Read and written as text files
// of separator, phrase and translation lines; hashed through 10,000 buckets.
#pragma once

#include <cstdint>

#include "KVDLib/kvdlib_text.h"
#include "kernel/lang/phrase_state.h"

constexpr int PHRASE_TRANSLATIONS = 7;    // translations an entry holds
constexpr int PHRASE_BUCKETS = 10000;     // hash values 1..10,000
constexpr int PHRASE_LINE_MAX = 132;      // a dictionary line is cut here
constexpr int PHRASE_TEXT_MAX = 4096;     // room of a text handed to the lookup

// One phrase: of the dictionary (context = separator name or caller) or of a
// level's list (context = the level's source name).
struct zphrase {
    char context[PHRASE_NAME_LEN];
    int16_t line;
    int16_t uses;
    ztextstrblk_tag* key;
    ztextstrblk_tag* translations[PHRASE_TRANSLATIONS];  // null = empty
    int16_t hash;
    uint64_t key_hash;      // a well-spread hash of the key for the key index
    zphrase* next;          // list (file) order
    zphrase* bucket_next;   // next entry of the same bucket
};

struct zphrase_index;

// A dictionary. Entries with one key in different contexts follow each other
// in list order and share the key chain (the same pointer); only the first of
// such a run needs to be reachable from its bucket.
struct zphrasedict {
    char name[PHRASE_NAME_LEN];
    int16_t languages;      // translation lines per block (0..7)
    zphrase* first;
    zphrase* buckets[PHRASE_BUCKETS + 1];  // 1..10,000; slot 0 unused
    zphrase* last;
    zphrase* bucket_tails[PHRASE_BUCKETS + 1];  // last entry of each chain
    zphrase_index* index;   // the first entry of each key, by key_hash
};


// The main dictionary: null until the first read, add or write.
zphrasedict* phrase_main_dict();

// Hash 1..10,000 of the bytes: weights 5, 11, 17, ... over signed bytes,
// 32-bit wrap, remainder taken in 0..9,999, plus 1. The empty text gives 1.
int16_t phrase_hash(const char* bytes, int length);
// The weighted byte sum (32-bit wrap) the hash is the remainder of.
uint32_t phrase_sum(const char* bytes, int length);
// The hash of a sum.
int16_t phrase_hash_of_sum(uint32_t sum);
// The key index's hash of the bytes.
uint64_t phrase_key_hash(const char* bytes, int length);

// A new empty dictionary for the name (language count 1); null when memory fails.
void phrase_dict_new(const char* name, zphrasedict** out);
// Frees a dictionary with its entries and key and translation chains.
void phrase_dict_free(zphrasedict** dict);
// Appends the entry at the list tail and at the end of its bucket's chain.
void phrase_dict_insert(zphrasedict* dict, zphrase* entry);
// An entry from the free list or the heap: null key and translations, no
// links; null when memory fails.
void phrase_entry_alloc(zphrase** out);
// same_text: the entry exists and its key equals the bytes; same_context:
// in addition its context name equals the given name (up to 260, at a NUL).
void phrase_entry_same(const zphrase* entry, const char* text, int length, const char* context,
                       bool* same_text, bool* same_context);

// Reads a separator line "--- (NAME,LINE)": the context name (NUL-padded to
// 260) and the line number. "UIFLNG" for a name over 260 characters, "UIDINV"
// for a number that is not all digits, "UIDVAL" for one outside 1..32767.
void phrase_separator_parse(const char* line, int length, char* context, int16_t* number);
// True for a line of 7 or more characters that begins with "--- (".
bool phrase_is_separator(const char* line, int length);
// A phrase or translation line as text: trailing blanks and then one final "<"
// dropped; converted from Windows-1252 to Roman-8 when convert is set. The
// output has room for the line's length. Gives the text's length.
int phrase_line_text(const char* line, int length, bool convert, char* out);

// Reads one dictionary file into the dictionary: the state's dictionary name
// when into_existing (a merge that skips known phrases), else the record's own
// name. Files named *.TXT are in Windows-1252. Lines are cut at 132 characters.
// A missing file or a bad separator ends the reading with the code set.
void phrase_dict_read_file(zphrasedict* dict, bool into_existing);
// Reads the dictionary named in the state: a new main dictionary when no name
// was set before, else a merge into the main one. Clears the message code.
void phrase_dict_read(bool name_was_set);

// Finds the text in the main dictionary; a found entry with a translation 1
// replaces text/length by it (text has room for PHRASE_TEXT_MAX bytes). The
// entry of the run whose context equals the source's base name is taken,
// else the run's last. A missing phrase is added when add_if_missing (making
// the main dictionary when there is none). entry_out: the entry, or null.
void phrase_lookup(bool add_if_missing, const char* source_name, int16_t line, zphrase** entry_out,
                   char* text, int* length);

// Collects a translatable text constant that is being compiled into a file:
// while a dictionary name is set, a phrase not yet known is added to the main
// dictionary with the file's base name and the line as its context, so that
// writing the dictionary lists it for the translators. The compiled text
// itself is not changed: it is translated when it runs.
void phrase_collect(const char* file_name, int16_t line, const char* text, int length);
// Fills the compiler's hook icode_phrase_collect with phrase_collect. Called by
// kernel_hooks_install.
void phrase_dict_hooks_install();

// Writes the main dictionary to the state's dictionary name (an empty
// dictionary when none was read). The I/O code is left set when the open fails.
void phrase_dict_write();

// Run-time translation of the top text of the text stack: notes the phrase
// at the current level (1..40) and, with translation on, replaces the text by
// its translation. A text with a control or non-ASCII byte or without a
// letter is left alone. A translation that would pass the text area keeps
// the text and sets "UITBUF".
void phrase_translate_top_text();
// Notes the phrase in the list of the level; entry_out is null when the
// phrase is already noted there (or the level is outside 1..40).
void phrase_level_note(int level, const char* level_name, const char* text, int length, zphrase** entry_out);
// Releases the list of a level being left into the history; the list leaving
// the fifth history slot is recycled.
void phrase_level_release(int level);
// Prints the phrases of the level (or of the nearest level below with any) to
// standard output.
void phrase_level_list(int level, const char* level_name);
// Start-up reset: free list, name, switches, level lists and history emptied;
// the main dictionary is kept.
void phrase_state_reset();
