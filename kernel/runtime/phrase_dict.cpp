// Phrase dictionary: the dictionary and entry records, reading, merging and
// writing dictionary files, lookups, run-time translation of text constants
// and the per-level phrase lists with their lazily released history.
#include "kernel/runtime/phrase_dict.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <functional>
#include <vector>

#include "kernel/lang/icode_emit.h"
#include "kernel/model/document.h"
#include "kernel/core/textchain.h"
#include "kernel/core/roman8.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"
#include "platform/tessoranio/tessoranio.h"

namespace {

// Maps source texts to their translations and records which texts were met. A dictionary file is
// read into entries kept in list order; phrase_lookup finds them through an index built at the
// first lookup, and phrase_collect adds texts that are missing. At run time
// phrase_translate_top_text notes the top text in its level's list and, when translation is on,
// overwrites it with what the lookup gives. Ownership needs care: neighbouring dictionary entries
// may share one key chain, and level entries borrow their first translation from the dictionary,
// so borrowed pointers are cleared before chains are freed.
zphrasedict* main_dict = nullptr;
// Recycled records, linked by next. phrase_entry_alloc takes from here before it asks for memory,
// and phrase_state_reset gives them back.
zphrase* free_entries = nullptr;

// Start of the line that opens a block, as in "--- (MENU,12)": context name and line number.
const char SEPARATOR[] = "--- (";
constexpr int SEPARATOR_LEN = 5;

// Names sit in fixed fields of PHRASE_NAME_LEN bytes. One that fills its field has no terminator,
// so strlen must not be used on them.
int name_length(const char* name)
{
    int n = 0;
    while (n < PHRASE_NAME_LEN && name[n] != '\0')
        n++;
    return n;
}

void name_copy(char* to, const char* from)
{
    int n = name_length(from);
    std::memset(to, 0, PHRASE_NAME_LEN);
    std::memcpy(to, from, static_cast<size_t>(n));
}

bool names_equal(const char* a, const char* b)
{
    return std::strncmp(a, b, PHRASE_NAME_LEN) == 0;
}

// The name ends in ".TXT" (upper case only): the file is in Windows-1252.
bool name_converts(const char* name)
{
    int n = name_length(name);
    return n >= 4 && std::memcmp(name + n - 4, ".TXT", 4) == 0;
}

// Compares the chain with the bytes block by block, stopping at the first
// difference (lookups compare several keys of equal length per bucket).
bool key_equals(const ztextstrblk_tag* key, const char* text, int length)
{
    if (textblk_length(key) != length)
        return false;
    if (length == 0)
        return true;
    // The head block and the blocks after it hold different numbers of characters, so the first
    // comparison stands apart from the loop.
    int n = length < textblk_head_chars ? length : textblk_head_chars;
    if (std::memcmp(key->chars, text, static_cast<size_t>(n)) != 0)
        return false;
    int done = n;
    for (const ztextstrblk_more* b = key->next; done < length; b = b->next) {
        if (!b)
            return false;
        n = length - done < textblk_more_chars ? length - done : textblk_more_chars;
        if (std::memcmp(b->chars, text + done, static_cast<size_t>(n)) != 0)
            return false;
        done += n;
    }
    return true;
}

}  // namespace

// The dictionary's key index: open addressing over a well-spread hash of
// the keys, one slot per key (its first entry in list order), so that a
// lookup compares one key instead of walking its bucket's chain (texts that
// differ in a few digits often share a bucket).
struct zphrase_index {
    std::vector<zphrase*> slots;   // null = empty; size a power of two
    // Occupied slots. index_add keeps this at no more than half the size, which guarantees that a
    // probe meets an empty slot and ends.
    size_t used = 0;
    int shift = 64;                // 64 - log2 of the size
};

namespace {

size_t index_slot(const zphrase_index& x, uint64_t hash)
{
    // The product wraps at 64 bits and its top bits choose the slot: with 1024 slots the shift is
    // 54 and the result lies in 0 to 1023. The initial shift of 64 would be undefined here, so the
    // slots must be sized first.
    return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> x.shift);
}

zphrase* index_find(const zphrase_index* x, uint64_t hash, const char* text, int length)
{
    if (!x || x->slots.empty())
        return nullptr;
    // Linear probing; the mask wraps round because the size is a power of two. An empty slot
    // proves the key absent, which holds as long as single slots are not emptied.
    for (size_t k = index_slot(*x, hash);; k = (k + 1) & (x->slots.size() - 1)) {
        zphrase* e = x->slots[k];
        if (!e)
            return nullptr;
        if (e->key_hash == hash && key_equals(e->key, text, length))
            return e;
    }
}

// Places without comparing keys, for callers that know the key is new. key_hash must be set and a
// slot must be free.
void index_place(zphrase_index& x, zphrase* e)
{
    size_t k = index_slot(x, e->key_hash);
    while (x.slots[k])
        k = (k + 1) & (x.slots.size() - 1);
    x.slots[k] = e;
    x.used++;
}

// Enters the entry unless an entry of the same key is there already.
void index_add(zphrase_index& x, zphrase* e, const char* text, int length)
{
    // Keeping the first entry matters: phrase_lookup walks forward from it through the neighbours
    // that share its key.
    if (index_find(&x, e->key_hash, text, length))
        return;
    // Grows before the table is more than half full: of 1024 slots 512 may be taken, and the 513th
    // key makes it 4096. The new vector is swapped in, so old then holds the former slots to be
    // placed again.
    if ((x.used + 1) * 2 > x.slots.size()) {
        std::vector<zphrase*> old(x.slots.empty() ? 1024 : x.slots.size() * 4, nullptr);
        old.swap(x.slots);
        x.used = 0;
        x.shift = 64 - __builtin_ctzll(x.slots.size());
        for (zphrase* o : old)
            if (o)
                index_place(x, o);
    }
    index_place(x, e);
}

// The index is built at the first lookup, sized for the entries there are,
// and kept up to date by later inserts: reading a dictionary builds none.
zphrase_index* index_of(zphrasedict* dict)
{
    if (dict->index)
        return dict->index;
    auto* x = new zphrase_index;
    size_t count = 0;
    for (zphrase* e = dict->first; e; e = e->next)
        count++;
    // At least four slots per entry, so the loop below does not trigger growth: 1000 entries need
    // 4000 and get 4096.
    size_t size = 1024;
    while (size < count * 4)
        size *= 2;
    x->slots.assign(size, nullptr);
    x->shift = 64 - __builtin_ctzll(size);
    char text[PHRASE_TEXT_MAX];
    for (zphrase* e = dict->first; e; e = e->next) {
        if (!e->key)
            continue;
        int16_t length = 0;
        textblk_get_max(e->key, text, PHRASE_TEXT_MAX, &length);
        // Entries read before the first lookup have no key_hash yet. Each entry with a key gets
        // one here, even when an earlier one with the same text keeps the slot.
        e->key_hash = phrase_key_hash(text, length);
        index_add(*x, e, text, length);
    }
    dict->index = x;
    return x;
}

// Reads one line, cut at 132 characters (the rest of a longer line is dropped).
int read_line(iostat* io, char* buf)
{
    int16_t len = 0;
    ioreadln(io, buf, &len, PHRASE_LINE_MAX);
    // Status 3 means the line goes on. The pieces are read into a scratch buffer and dropped, so
    // that the next call starts on a new line.
    while (iostatus_(io) == 3 && !ioeof(io)) {
        char rest[PHRASE_LINE_MAX];
        int16_t more = 0;
        ioreadln(io, rest, &more, PHRASE_LINE_MAX);
        if (iostatus_(io) != 3)
            break;
    }
    return len < 0 ? 0 : len;
}

// Frees an entry's own chains (translation 1 too when own_first) and puts it
// on the free list.
void entry_recycle(zphrase* e, bool own_first)
{
    // Level entries only borrow translation 1 from the dictionary. Clearing the pointer first
    // keeps the loop below from freeing a chain the dictionary still uses.
    if (!own_first)
        e->translations[0] = nullptr;
    textblk_free(&e->key);
    for (auto& t : e->translations)
        textblk_free(&t);
    // This overwrites the list link, so callers walking a list must fetch next before the call.
    e->next = free_entries;
    e->bucket_next = nullptr;
    free_entries = e;
}

void list_recycle(zphrase* list)
{
    while (list) {
        zphrase* next = list->next;
        entry_recycle(list, false);
        list = next;
    }
}

void write_text_line(iostat* io, ztextstrblk_tag* chain, bool convert)
{
    int32_t len = 0;
    std::string text(static_cast<size_t>(textblk_length(chain)), '\0');
    if (!text.empty())
        textblk_get_len(chain, &text[0], &len);
    if (convert && !text.empty()) {
        std::string out(text.size(), '\0');
        charset_roman8_to_ansi(text.data(), static_cast<int>(text.size()), &out[0]);
        text.swap(out);
    }
    for (char c : text)
        iowritech(io, static_cast<uint8_t>(c));
    // phrase_line_text strips trailing blanks, then one '<'. The mark therefore preserves a final
    // blank: "Yes " is written as "Yes <" and read back as "Yes ".
    if (!text.empty() && text.back() == ' ')
        iowritech(io, '<');
    iowriteeol(io);
}

}  // namespace

zphrasedict* phrase_main_dict()
{
    return main_dict;
}

uint32_t phrase_sum(const char* bytes, int length)
{
    uint32_t sum = 0;
    uint32_t weight = 5;
    for (int i = 0; i < length; i++) {
        // Bytes count as signed whatever the platform's char is, so the sum is the same
        // everywhere. The weights are 5, 11, 17 and so on: "AB" gives 5 * 65 + 11 * 66 = 1051.
        // Unsigned arithmetic lets long texts wrap.
        int32_t b = static_cast<int8_t>(bytes[i]);
        sum += weight * static_cast<uint32_t>(b);
        weight += 6;
    }
    return sum;
}

int16_t phrase_hash_of_sum(uint32_t sum)
{
    // The sum is taken as signed, so the remainder can be negative and is moved up into range.
    // Results run from 1 to PHRASE_BUCKETS: a remainder of -3 becomes PHRASE_BUCKETS - 2.
    int32_t s = static_cast<int32_t>(sum);
    int32_t r = s % PHRASE_BUCKETS;
    if (r < 0)
        r += PHRASE_BUCKETS;
    return static_cast<int16_t>(r + 1);
}

// std::hash need only be stable within one run of the program, so this value must not be written
// to a file. The bucket number from phrase_hash is a separate hash.
uint64_t phrase_key_hash(const char* bytes, int length)
{
    return std::hash<std::string_view>{}(std::string_view(bytes, static_cast<size_t>(length)));
}

int16_t phrase_hash(const char* bytes, int length)
{
    return phrase_hash_of_sum(phrase_sum(bytes, length));
}

void phrase_dict_new(const char* name, zphrasedict** out)
{
    // Zeroed memory gives empty lists and no index. The caller gets null when memory runs out.
    auto* d = static_cast<zphrasedict*>(std::calloc(1, sizeof(zphrasedict)));
    if (d) {
        name_copy(d->name, name);
        d->languages = 1;
    }
    *out = d;
}

void phrase_dict_free(zphrasedict** dict)
{
    zphrasedict* d = *dict;
    if (!d)
        return;
    // Level entries may share a translation chain of this dictionary.
    for (int i = 1; i <= PHRASE_LEVELS; i++)
        for (zphrase* e = phrase_state.levels[i]; e; e = e->next)
            e->translations[0] = nullptr;
    for (auto* h : phrase_state.history)
        for (zphrase* e = h; e; e = e->next)
            e->translations[0] = nullptr;
    // The index comes from new and the record from calloc, so they are released in different ways.
    delete d->index;
    d->index = nullptr;
    ztextstrblk_tag* prev_key = nullptr;
    for (zphrase* e = d->first; e;) {
        zphrase* next = e->next;
        // Works because entries sharing a key are neighbours: phrase_dict_read_file shares only
        // with the last entry. The first of a run frees the chain, and the others drop their
        // pointer.
        if (e->key == prev_key)
            e->key = nullptr;  // shared with the entry before
        else
            prev_key = e->key;
        entry_recycle(e, true);
        e = next;
    }
    std::free(d);
    *dict = nullptr;
    if (main_dict == d)
        main_dict = nullptr;
}

// Appends the entry and takes it over. List order is kept because a lookup relies on entries with
// a shared key standing next to each other, and phrase_dict_write writes in this order.
void phrase_dict_insert(zphrasedict* dict, zphrase* entry)
{
    // Without an index nothing is hashed here; index_of catches up at the first lookup.
    if (dict->index && entry->key) {
        char text[PHRASE_TEXT_MAX];
        int16_t length = 0;
        textblk_get_max(entry->key, text, PHRASE_TEXT_MAX, &length);
        entry->key_hash = phrase_key_hash(text, length);
        index_add(*dict->index, entry, text, length);
    }
    entry->next = nullptr;
    entry->bucket_next = nullptr;
    if (dict->last)
        dict->last->next = entry;
    else
        dict->first = entry;
    dict->last = entry;
    int h = entry->hash;
    // An entry whose hash is out of range stays in the list but joins no bucket.
    if (h < 1 || h > PHRASE_BUCKETS)
        return;
    if (dict->bucket_tails[h])
        dict->bucket_tails[h]->bucket_next = entry;
    else
        dict->buckets[h] = entry;
    dict->bucket_tails[h] = entry;
}

void phrase_entry_alloc(zphrase** out)
{
    zphrase* e = free_entries;
    if (e) {
        free_entries = e->next;
    } else {
        e = static_cast<zphrase*>(std::calloc(1, sizeof(zphrase)));
        if (!e) {
            *out = nullptr;
            return;
        }
    }
    // A recycled record still holds its old context, counts and hashes, so it is cleared before
    // reuse.
    std::memset(e, 0, sizeof(zphrase));
    *out = e;
}

void phrase_entry_same(const zphrase* entry, const char* text, int length, const char* context,
                       bool* same_text, bool* same_context)
{
    *same_text = entry != nullptr && key_equals(entry->key, text, length);
    *same_context = *same_text && names_equal(entry->context, context);
}

bool phrase_is_separator(const char* line, int length)
{
    return length >= 7 && std::memcmp(line, SEPARATOR, SEPARATOR_LEN) == 0;
}

void phrase_separator_parse(const char* line, int length, char* context, int16_t* number)
{
    // Parsed in place: the command text of the statement that asked for the
    // reading stays as it was.
    auto starts = [](char c) { return c != ' ' && c != '(' && c != ')' && c != ',' && c != '-'; };
    // A dash cannot begin a token but may stand inside one: "--- (MENU-1,12)" gives "MENU-1" and
    // "12".
    auto ends = [](char c) { return c == ' ' || c == '(' || c == ')' || c == ','; };
    int pos = 0;
    int token_start[2] = {0, 0};
    int token_len[2] = {0, 0};
    for (int t = 0; t < 2; t++) {
        while (pos < length && !starts(line[pos]))
            pos++;
        token_start[t] = pos;
        while (pos < length && !ends(line[pos]))
            pos++;
        token_len[t] = pos - token_start[t];
    }
    *number = 0;
    std::memset(context, 0, PHRASE_NAME_LEN);
    if (token_len[0] > PHRASE_NAME_LEN) {
        msgcode_set("UIFLNG");
        return;
    }
    std::memcpy(context, line + token_start[0], static_cast<size_t>(token_len[0]));
    if (token_len[1] == 0) {
        msgcode_set("UIDINV");
        return;
    }
    long value = 0;
    for (int i = 0; i < token_len[1]; i++) {
        char c = line[token_start[1] + i];
        if (c < '0' || c > '9') {
            msgcode_set("UIDINV");
            return;
        }
        // Stops accumulating once past 32767, so a long run of digits cannot overflow; the range
        // check below then sets "UIDVAL". The remaining characters are still checked for being
        // digits.
        if (value <= 32767)
            value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 32767) {
        msgcode_set("UIDVAL");
        return;
    }
    *number = static_cast<int16_t>(value);
}

// Returns the number of bytes put into out, which gets no terminator. One '<' is removed after the
// trailing blanks, so blanks in front of it survive.
int phrase_line_text(const char* line, int length, bool convert, char* out)
{
    int n = length;
    while (n > 0 && line[n - 1] == ' ')
        n--;
    if (n > 0 && line[n - 1] == '<')
        n--;
    if (n <= 0)
        return 0;
    if (convert)
        charset_ansi_to_roman8(line, n, out);
    else
        std::memcpy(out, line, static_cast<size_t>(n));
    return n;
}

void phrase_dict_read_file(zphrasedict* dict, bool into_existing)
{
    // When merging, the dictionary keeps its own name and the file comes from
    // phrase_state.dict_name. Whether to convert depends on the file being read.
    const char* file = into_existing ? phrase_state.dict_name : dict->name;
    char path[PHRASE_NAME_LEN + 1] = {};
    std::memcpy(path, file, static_cast<size_t>(name_length(file)));
    bool convert = name_converts(path);

    iostat* io = nullptr;
    newiostat(&io);
    char code[7] = "      ";
    setiodevice(path, 1, io, code);
    if (code[0] == ' ')
        openio(1, 0, 0, 0, io, code);
    if (code[0] != ' ') {
        msgcode_clear();
        msgcode_set(code);
        deliostat(&io);
        return;
    }

    char line[PHRASE_LINE_MAX];
    char text[PHRASE_LINE_MAX];
    char last_text[PHRASE_LINE_MAX];
    int last_len = 0;
    int16_t prev_hash = 32767;
    int file_languages = 0;
    int line_len = read_line(io, line);
    int counter = 1;
    // One block per pass: line holds its separator on entry, then come the key line and the
    // translations. The separator that ends a block is left in line for the next pass.
    while (!ioeof(io) && msgcode_ok()) {
        char context[PHRASE_NAME_LEN];
        int16_t sep_line = 0;
        phrase_separator_parse(line, line_len, context, &sep_line);
        if (!msgcode_ok())
            break;
        int raw = read_line(io, line);
        counter++;
        int text_len = phrase_line_text(line, raw, convert, text);
        int16_t h = phrase_hash(text, text_len);

        ztextstrblk_tag* shared = nullptr;
        bool same_text = false, same_context = false;
        // The same text under several contexts stands in consecutive blocks, and those entries
        // share one key chain. The hash comparison avoids most text comparisons.
        if (h == prev_hash) {
            phrase_entry_same(dict->last, text, text_len, context, &same_text, &same_context);
            if (same_text)
                shared = dict->last->key;
        }
        // A text shared with the entry just before is kept with its new context. Otherwise an
        // entry with this text, whatever its context, makes the block known. phrase_lookup writes
        // the translation into its buffer, hence the copy.
        if (!shared && into_existing) {
            char scratch[PHRASE_TEXT_MAX];
            std::memcpy(scratch, text, static_cast<size_t>(text_len));
            int scratch_len = text_len;
            zphrase* found = nullptr;
            phrase_lookup(false, context, sep_line, &found, scratch, &scratch_len);
            if (found) {
                // Known already: skip the block up to the next separator.
                bool at_separator = false;
                while (!ioeof(io)) {
                    line_len = read_line(io, line);
                    counter++;
                    if (phrase_is_separator(line, line_len)) {
                        at_separator = true;
                        break;
                    }
                }
                // The file ended inside the skipped block, so no separator is left to parse.
                if (!at_separator)
                    break;
                continue;
            }
        }

        zphrase* e = nullptr;
        phrase_entry_alloc(&e);
        if (!e) {
            msgcode_set("UILSPA");
            break;
        }
        name_copy(e->context, context);
        e->line = sep_line;
        e->uses = 0;
        e->hash = h;
        if (shared)
            e->key = shared;
        else
            textblk_new(text, text_len, &e->key);

        int count = 0;
        last_len = 0;
        while (!ioeof(io)) {
            int raw_len = read_line(io, line);
            counter++;
            if (phrase_is_separator(line, raw_len)) {
                line_len = raw_len;
                break;
            }
            line_len = 0;
            count++;
            last_len = phrase_line_text(line, raw_len, convert, last_text);
            // Surplus lines are counted but not stored, so that the check below can report them.
            if (count <= PHRASE_TRANSLATIONS)
                textblk_new(last_text, last_len, &e->translations[count - 1]);
        }

        // The first block with translation lines sets the number that later blocks are compared
        // with.
        if (file_languages == 0) {
            file_languages = count;
            // An entry holds seven translations: a longer first block does
            // not make a file of more languages than that.
            dict->languages = static_cast<int16_t>(count < PHRASE_TRANSLATIONS ? count : PHRASE_TRANSLATIONS);
        }
        // Only a message: the entry is still inserted. The number shown is that of the last line
        // read, normally the separator after the block. A block whose last line is empty is not
        // reported.
        if ((count != file_languages || count > PHRASE_TRANSLATIONS) && last_len > 0) {
            console_write_text("Dictionary error line");
            console_write_real(static_cast<float>(counter), doc_unit_factor());
            console_write_text(": ");
            console_write_bytes(last_text, last_len);
            console_end_line();
        }
        phrase_dict_insert(dict, e);
        prev_hash = h;
    }
    char close_code[7] = "      ";
    closeio(io, close_code);
    deliostat(&io);
}

void phrase_dict_read(bool name_was_set)
{
    bool compiling = zstate->writer.file != 0;
    if (compiling) {
        console_write_text("Reading dictionary ");
        console_write_text260(main_dict && name_was_set ? main_dict->name : phrase_state.dict_name);
        console_write_text(" ...");
        console_end_line();
    }
    if (phrase_state.dict_name[0] != '\0') {
        // Merging needs both a name set earlier and a dictionary in memory; otherwise the old
        // dictionary is freed and a new one is read.
        if (!name_was_set || !main_dict) {
            phrase_dict_free(&main_dict);
            phrase_dict_new(phrase_state.dict_name, &main_dict);
            if (main_dict)
                phrase_dict_read_file(main_dict, false);
        } else {
            phrase_dict_read_file(main_dict, true);
        }
    }
    // A missing file or a bad separator ends the reading quietly.
    msgcode_clear();
    if (compiling)
        console_write_line("Finished reading dictionaries");
}

// text is both input and output: a translation is written over it and length is updated, so the
// buffer must hold PHRASE_TEXT_MAX bytes. Without a translation both stay unchanged.
void phrase_lookup(bool add_if_missing, const char* source_name, int16_t line, zphrase** entry_out,
                   char* text, int* length)
{
    *entry_out = nullptr;
    int name_len = name_length(source_name);
    int base = 0;
    for (int i = 0; i < name_len; i++) {
        char c = source_name[i];
        // Drops device and directory parts, so "/u/menus/main" is matched as "main".
        if (c == ']' || c == '=' || c == '*' || c == '\\' || c == '/' || c == ':')
            base = i + 1;
    }
    char context[PHRASE_NAME_LEN] = {};
    std::memcpy(context, source_name + base, static_cast<size_t>(name_len - base));

    int16_t h = phrase_hash(text, *length);
    zphrase* found =
        main_dict ? index_find(index_of(main_dict), phrase_key_hash(text, *length), text, *length) : nullptr;
    if (found) {
        zphrase* pick = nullptr;
        zphrase* e = found;
        for (;;) {
            if (names_equal(e->context, context)) {
                pick = e;
                break;
            }
            // Equal key pointers mark the run of entries for one text. If no context in the run
            // matches, its last entry is used, so a known text is still translated.
            if (!e->next || e->next->key != e->key)
                break;
            e = e->next;
        }
        if (!pick)
            pick = e;
        *entry_out = pick;
        if (pick->translations[0]) {
            int16_t got = 0;
            textblk_get_max(pick->translations[0], text, PHRASE_TEXT_MAX, &got);
            *length = got;
        }
        // The count stops at its top so that a long run never counts as a
        // first use again.
        if (pick->uses < 32767)
            pick->uses++;
        // The first use of an entry read from a file replaces its recorded place with the present
        // one, which phrase_dict_write then puts out. Entries added below start at 1 and keep
        // theirs.
        if (pick->uses == 1) {
            std::memset(pick->context, 0, PHRASE_NAME_LEN);
            std::memcpy(pick->context, source_name, static_cast<size_t>(name_len));
            pick->line = line;
        }
        return;
    }
    if (!add_if_missing)
        return;
    // Collecting can start without a dictionary file; an empty dictionary is created for the first
    // text.
    if (!main_dict) {
        phrase_dict_new(phrase_state.dict_name, &main_dict);
        if (!main_dict)
            return;
    }
    zphrase* e = nullptr;
    phrase_entry_alloc(&e);
    if (!e)
        return;
    std::memcpy(e->context, context, PHRASE_NAME_LEN);
    e->line = line;
    e->uses = 1;
    e->hash = h;
    textblk_new(text, *length, &e->key);
    phrase_dict_insert(main_dict, e);
    *entry_out = e;
}

void phrase_dict_write()
{
    if (!main_dict) {
        phrase_dict_new(phrase_state.dict_name, &main_dict);
        if (!main_dict)
            return;
    }
    char path[PHRASE_NAME_LEN + 1] = {};
    std::memcpy(path, phrase_state.dict_name, static_cast<size_t>(name_length(phrase_state.dict_name)));
    bool convert = name_converts(path);
    iostat* io = nullptr;
    newiostat(&io);
    char code[7] = "      ";
    setiodevice(path, 1, io, code);
    if (code[0] == ' ')
        openio(0, 1, 1, 0, io, code);
    if (code[0] != ' ') {
        msgcode_set(code);
        deliostat(&io);
        return;
    }
    // Each entry is written with the same number of translation lines, the regularity
    // phrase_dict_read_file checks for.
    int languages = main_dict->languages;
    if (languages > PHRASE_TRANSLATIONS)
        languages = PHRASE_TRANSLATIONS;
    if (languages < 0)
        languages = 0;
    for (zphrase* e = main_dict->first; e; e = e->next) {
        char number[16];
        int n = std::snprintf(number, sizeof number, "%d", static_cast<int>(e->line));
        std::string sep(SEPARATOR);
        sep.append(e->context, static_cast<size_t>(name_length(e->context)));
        sep.push_back(',');
        sep.append(number, static_cast<size_t>(n));
        sep.push_back(')');
        for (char c : sep)
            iowritech(io, static_cast<uint8_t>(c));
        iowriteeol(io);
        write_text_line(io, e->key, convert);
        for (int i = 0; i < languages; i++)
            write_text_line(io, e->translations[i], convert);
    }
    char close_code[7] = "      ";
    closeio(io, close_code);
    deliostat(&io);
}

namespace {

// The keys of each level's list in list order, beside the list: a note looks
// through this array instead of walking the entries. Rebuilt from the list
// whenever the list's head is not the one it was built for.
struct zlevel_keys {
    zphrase* head = nullptr;
    // The last entry, so that a note is appended without walking the list. The array holds plain
    // pointers; the level list owns the entries.
    zphrase* tail = nullptr;
    std::vector<std::pair<uint64_t, zphrase*>> keys;
};
zlevel_keys level_keys[PHRASE_LEVELS + 1];

zlevel_keys& level_keys_of(int level)
{
    zlevel_keys& k = level_keys[level];
    zphrase* head = phrase_state.levels[level];
    // A released level has a null head, which differs from the remembered one, so the stale
    // pointers are dropped at the next note.
    if (k.head != head || (head == nullptr && !k.keys.empty())) {
        k.keys.clear();
        k.head = head;
        k.tail = nullptr;
        for (zphrase* e = head; e; e = e->next) {
            k.keys.emplace_back(e->key_hash, e);
            k.tail = e;
        }
    }
    return k;
}

}  // namespace

// Hands back an entry only when it was added by this call. Null means the level is out of range,
// the text is already in the list, or memory ran out.
void phrase_level_note(int level, const char* level_name, const char* text, int length, zphrase** entry_out)
{
    *entry_out = nullptr;
    if (level < 1 || level > PHRASE_LEVELS)
        return;
    uint64_t key_hash = phrase_key_hash(text, length);
    zlevel_keys& k = level_keys_of(level);
    for (const auto& [h, e] : k.keys)
        if (h == key_hash && key_equals(e->key, text, length))
            return;
    zphrase* e = nullptr;
    phrase_entry_alloc(&e);
    if (!e)
        return;
    name_copy(e->context, level_name);
    e->hash = phrase_hash(text, length);
    e->key_hash = key_hash;
    textblk_new(text, length, &e->key);
    if (k.tail)
        k.tail->next = e;
    else
        phrase_state.levels[level] = e;
    // Keeps the array in step with the list; with an old head here the next call would rebuild it
    // from scratch.
    k.head = phrase_state.levels[level];
    k.tail = e;
    k.keys.emplace_back(key_hash, e);
    *entry_out = e;
}

void phrase_collect(const char* file_name, int16_t line, const char* text, int length)
{
    // The upper limit protects the fixed buffer below, and without a dictionary name nothing is
    // collected.
    if (phrase_state.dict_name[0] == '\0' || length <= 0 || length > PHRASE_TEXT_MAX)
        return;
    char copy[PHRASE_TEXT_MAX];
    std::memcpy(copy, text, static_cast<size_t>(length));
    int copy_len = length;
    zphrase* entry = nullptr;
    // The translation and the entry are ignored; what counts is the entry added or the use
    // counted.
    phrase_lookup(true, file_name != nullptr ? file_name : "", line, &entry, copy, &copy_len);
}

void phrase_dict_hooks_install()
{
    // phrase_collect is not called directly in these functions; it is reached through this
    // pointer.
    icode_phrase_collect = phrase_collect;
}

void phrase_translate_top_text()
{
    zstate_rec* z = zstate;
    int n = z->text_top;
    if (n < 1)
        return;
    int len = 0;
    const char* top = textstack_get(n, &len);
    if (len <= 0)
        return;
    bool letter = false;
    for (int i = 0; i < len; i++) {
        auto b = static_cast<uint8_t>(top[i]);
        // Texts with bytes outside 32 to 126 are left alone, and so are texts without a letter,
        // such as "12.5".
        if (b < 32 || b > 126)
            return;
        if (!letter && std::isalpha(b))
            letter = true;
    }
    if (!letter)
        return;
    char copy[PHRASE_TEXT_MAX];
    std::memcpy(copy, top, static_cast<size_t>(len));
    int copy_len = len;

    int level = z->depth;
    const char* level_name = (level >= 0 && level < LEVEL_COUNT) ? z->levels[level].source_name : "";
    zphrase* noted = nullptr;
    // Level 0 keeps no list: its texts are only looked up.
    phrase_level_note(level, level_name, copy, copy_len, &noted);
    // The text has been noted by now, so the level lists fill up even while translation is off.
    if (!phrase_state.translate)
        return;
    zphrase* found = nullptr;
    phrase_lookup(false, level_name, 1, &found, copy, &copy_len);
    // Borrows the dictionary's chain without copying it. entry_recycle and phrase_dict_free clear
    // this pointer so that the chain is not freed twice or used after its release.
    if (found && noted)
        noted->translations[0] = found->translations[0];
    int start = z->text_bounds[n];
    // The translation may be longer than the source. The check comes before the copy, so on
    // "UITBUF" the stack still holds the original text.
    if (start + copy_len > TEXT_STACK_USABLE) {
        msgcode_set("UITBUF");
        return;
    }
    std::memcpy(z->text_area.data() + start, copy, static_cast<size_t>(copy_len));
    // The end of the top text moves with its new length: a start of 100 and 12 bytes give 112.
    // Nothing lies above the top text, so nothing has to be shifted.
    z->text_bounds[n + 1] = static_cast<int16_t>(start + copy_len);
}

void phrase_level_release(int level)
{
    if (level < 1 || level > PHRASE_LEVELS || !phrase_state.levels[level])
        return;
    // The oldest list is recycled first, since the shift overwrites its slot. A released list thus
    // stays readable until PHRASE_HISTORY further non-empty lists have been released.
    list_recycle(phrase_state.history[PHRASE_HISTORY - 1]);
    for (int i = PHRASE_HISTORY - 1; i > 0; i--)
        phrase_state.history[i] = phrase_state.history[i - 1];
    phrase_state.history[0] = phrase_state.levels[level];
    phrase_state.levels[level] = nullptr;
}

void phrase_level_list(int level, const char* level_name)
{
    if (level > PHRASE_LEVELS)
        level = PHRASE_LEVELS;
    // Falls back to the nearest lower level that has phrases; the number printed is that of the
    // level found.
    while (level > 1 && !phrase_state.levels[level])
        level--;
    zphrase* list = level >= 1 ? phrase_state.levels[level] : nullptr;
    if (!list) {
        std::printf("No phrases for EXELEVEL %d %.*s\n", level, PHRASE_NAME_LEN, level_name);
        return;
    }
    std::printf("Phrases for EXELEVEL %d %.*s:\n", level, PHRASE_NAME_LEN, level_name);
    for (zphrase* e = list; e; e = e->next) {
        int32_t len = 0;
        std::string key(static_cast<size_t>(textblk_length(e->key)), '\0');
        if (!key.empty())
            textblk_get_len(e->key, &key[0], &len);
        std::printf("%.*s\n", static_cast<int>(key.size()), key.c_str());
    }
}

void phrase_state_reset()
{
    for (int i = 1; i <= PHRASE_LEVELS; i++)
        list_recycle(phrase_state.levels[i]);
    for (auto* h : phrase_state.history)
        list_recycle(h);
    // Runs after the lists were recycled, because that is what put their records on the free list.
    while (free_entries) {
        zphrase* next = free_entries->next;
        std::free(free_entries);
        free_entries = next;
    }
    std::memset(&phrase_state, 0, sizeof phrase_state);
    // These arrays still point to entries freed above and must be emptied with them.
    for (zlevel_keys& k : level_keys)
        k = zlevel_keys{};
    icode_emit_state.translate_texts = false;
}
