// Word and text builtins. Texts are taken off the text stack into local
// copies and the result is pushed in place of the arguments; words are
// compared through the command text, which the keyword test reads, so FWOrd,
// FWORDS, NUMber, INUMBER and INTSYSVAR leave it changed.

#include "kernel/builtins/word_builtins.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "kernel/builtins/builtin_services.h"
#include "kernel/builtins/value_stack.h"
#include "kernel/builtins/cmdtext_services.h"
#include "kernel/builtins/text_eval.h"
#include "kernel/layout/overlays.h"
#include "kernel/files/fs_services.h"
#include "kernel/lang/command_tables.h"
#include "kernel/core/numfmt.h"
#include "kernel/lang/operand_types.h"
#include "kernel/model/document.h"
#include "kernel/runtime/level.h"
#include "kernel/core/zstate.h"

namespace {

// Handlers that search word lists, hash, replace and convert texts, format numbers and look up
// names, working on arguments already stacked. Each handler first checks that the stacks hold all
// it will take, because pop_text and pop_real test nothing. The last argument lies on top, so the
// pops run in the reverse of the argument order. Where a result must be delivered together with an
// error, the code is set aside, cleared for the push and put back afterwards.
constexpr int BUILTIN_RVSTRING = 225;
constexpr int LAYER_NAME_MAX = 255;
constexpr int REPVAR_NAME_MAX = 49;
constexpr int HASH_WEIGHTS = 40;

// The 40 smallest primes above 10000.
constexpr std::array<int32_t, HASH_WEIGHTS> hash_weights_make()
{
    std::array<int32_t, HASH_WEIGHTS> w{};
    int found = 0;
    // Starting odd and stepping by 2 skips the even numbers, so odd divisors up to the square root
    // are enough to settle whether n is prime.
    for (int32_t n = 10001; found < HASH_WEIGHTS; n += 2) {
        bool prime = true;
        for (int32_t d = 3; d * d <= n; d += 2)
            if (n % d == 0) {
                prime = false;
                break;
            }
        if (prime)
            w[static_cast<size_t>(found++)] = n;
    }
    return w;
}

constexpr std::array<int32_t, HASH_WEIGHTS> HASH_PRIMES = hash_weights_make();
static_assert(HASH_PRIMES[0] == 10007 && HASH_PRIMES[39] == 10337, "the 40 primes above 10000");

// The top text, taken off the stack.
std::string pop_text()
{
    // The text is copied before the pop, so later pushes that reuse its room in the text area
    // cannot change it.
    int n = 0;
    const char* t = textstack_get(zstate->text_top, &n);
    std::string s(t, static_cast<size_t>(n));
    textstack_pop();
    return s;
}

float pop_real()
{
    return zstate->value_stack[static_cast<size_t>(zstate->value_top--)];
}

// A real argument plus 0.1, truncated (the counts and styles of these builtins).
int truncated(float x)
{
    // The 0.1 lifts a value just under a whole number: 1.95 gives 2, while 1.8 still gives 1.
    // Values out of range, NaN included, become plus or minus 1000000000, so the cast is defined.
    double v = static_cast<double>(x) + 0.1;
    if (!(std::fabs(v) < 1e9))
        return v > 0 ? 1000000000 : -1000000000;
    return static_cast<int>(v);
}

// floor(x + 0.5), held within the int range.
int rounded(float x)
{
    // Halves go upward: 2.5 gives 3 and -2.5 gives -2. A NaN ends as -2000000000, which
    // builtin_hash refuses as below 1.
    double v = std::floor(static_cast<double>(x) + 0.5);
    if (!(std::fabs(v) < 2e9))
        return v > 0 ? 2000000000 : -2000000000;
    return static_cast<int>(v);
}

// Puts text into the command text from position 1 (upper-cased when asked)
// as the scratch word; at most the command text's room is taken.
void scratch_set(const char* text, int length, bool upper)
{
    if (length > CMDTEXT_LEN)
        length = CMDTEXT_LEN;
    // Command text positions count from 1, so byte 0 stays untouched. Bytes past the new length
    // keep their old content; cmdlen alone marks the end of the word.
    char* c = zstate->cmdtext.data() + 1;
    for (int i = 0; i < length; ++i)
        c[i] = upper && text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
    zstate->cmdlen = static_cast<int16_t>(length);
}

bool is_alnum(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The value of a text parsed as a number (parse NUMber, else decimal) through
// the command text; 0 with the parser's code on failure.
float parse_scratch(const std::string& text, bool number)
{
    // Case is kept here, unlike the word searches. A failed parse leaves its code set, and the
    // callers carry that code past their push of the 0.
    scratch_set(text.data(), static_cast<int>(text.size()), false);
    float v = 0.0f;
    int n = zstate->cmdlen;
    if (number)
        cmdtext_parse_number(1, n, &v);
    else
        cmdtext_parse_decimal(1, n, &v);
    return msgcode_ok() ? v : 0.0f;
}

}  // namespace

// Weighted sum of the characters, reduced to a bucket from 1 to n; n must be at least 1. "AB" with
// n = 10 gives 65 * 10007 + 66 * 10009 = 1311049, remainder 9, bucket 10. An empty text falls in
// bucket 1.
int word_hash(const char* text, int length, int n)
{
    uint32_t sum = 0;
    for (int i = 0; i < length; ++i) {
        // Going through signed char makes bytes above 127 count as negative on every platform, so
        // the bucket does not depend on whether plain char is signed.
        int32_t c = static_cast<signed char>(text[i]);
        // Unsigned arithmetic lets the sum wrap modulo 2^32 without undefined behaviour. The
        // weights start over after 40 characters.
        sum += static_cast<uint32_t>(c) * static_cast<uint32_t>(HASH_PRIMES[static_cast<size_t>(i % HASH_WEIGHTS)]);
    }
    int64_t s = static_cast<int32_t>(sum);
    int64_t r = s % n;
    // The wrapped sum can read as negative, and % then gives a negative remainder; adding n brings
    // it into 0..n-1.
    if (r < 0)
        r += n;
    return static_cast<int>(r) + 1;
}

void builtin_fword(int)
{
    if (!vstack_check_texts(2))
        return;
    // The texts stay where they are in the text area after the pops: the
    // walk reads the list there and writes only the real stack.
    int list_length = 0;
    const char* list = textstack_get(zstate->text_top, &list_length);
    int word_length = 0;
    const char* word = textstack_get(zstate->text_top - 1, &word_length);
    // The word is upper-cased in the command text, where the walk looks for it; the list itself is
    // passed on as it stands.
    scratch_set(word, word_length, true);
    textstack_pop();
    textstack_pop();
    // This 0 is the result slot and the answer when no word is found. It must be on the stack
    // before the walk, which writes its result there.
    vstack_push_real(0.0f);
    if (!msgcode_ok())
        return;
    word_list_walk(list, list_length);
}

void builtin_fwords(int)
{
    if (!vstack_check_texts(2))
        return;
    std::string list = pop_text();
    std::string words = pop_text();
    vstack_push_real(0.0f);
    if (!msgcode_ok())
        return;
    // A reference to the slot just pushed, so each walk's result can be read here without popping.
    float& result = zstate->value_stack[static_cast<size_t>(zstate->value_top)];
    size_t p = 0;
    while (p < words.size()) {
        while (p < words.size() && words[p] == ' ')
            ++p;
        size_t first = p;
        while (p < words.size() && words[p] != ' ')
            ++p;
        // Only trailing blanks were left, so there is no further word.
        if (p == first)
            break;
        scratch_set(words.data() + first, static_cast<int>(p - first), true);
        word_list_walk(list.data(), static_cast<int>(list.size()));
        // A code raised while walking for one word must not end the search for the next or reach
        // the caller.
        msgcode_clear();
        // The first word that gives a result above 0 wins; later words are not tried.
        if (result > 0.0f)
            break;
    }
}

void builtin_hash(int)
{
    if (!vstack_check_texts(1) || !vstack_check_reals(1))
        return;
    std::string text = pop_text();
    // The bucket replaces n in its own slot, so nothing is pushed. When n is refused the slot
    // keeps its value.
    float& n_slot = zstate->value_stack[static_cast<size_t>(zstate->value_top)];
    int n = rounded(n_slot);
    if (n < 1) {
        // No number of buckets below 1.
        msgcode_set("UIDVAL");
        return;
    }
    n_slot = static_cast<float>(word_hash(text.data(), static_cast<int>(text.size()), n));
}

void builtin_lowercase(int)
{
    if (!vstack_check_texts(1))
        return;
    int n = 0;
    // Changed in place in the text area: the length stays the same, so neither the bounds nor the
    // stack top move. Only A to Z are affected.
    char* t = const_cast<char*>(textstack_get(zstate->text_top, &n));
    for (int i = 0; i < n; ++i)
        if (t[i] >= 'A' && t[i] <= 'Z')
            t[i] = static_cast<char>(t[i] - 'A' + 'a');
}

// Replaces each occurrence of the first argument in the third by the second. The variant numbered
// BUILTIN_RVSTRING ignores case and takes only whole words: DA replaced by B turns "DA+DAX+da"
// into "B+DAX+B".
void builtin_rstring(int number)
{
    if (!vstack_check_texts(3))
        return;
    bool words = number == BUILTIN_RVSTRING;
    std::string text = pop_text();
    std::string replacement = pop_text();
    std::string old = pop_text();
    // The result is built over the first argument's slot: its room ends at
    // the usable end of the text area.
    int room = TEXT_STACK_USABLE - zstate->text_bounds[static_cast<size_t>(zstate->text_top + 1)];
    std::string out;
    bool overflow = false;
    auto append = [&](char c) {
        if (static_cast<int>(out.size()) >= room) {
            overflow = true;
            return;
        }
        out.push_back(c);
    };
    size_t olen = old.size();
    size_t i = 0;
    while (i < text.size()) {
        // An empty search text never matches; otherwise i would not advance past it.
        bool match = olen > 0 && i + olen <= text.size();
        for (size_t k = 0; match && k < olen; ++k)
            match = words ? upper(text[i + k]) == upper(old[k]) : text[i + k] == old[k];
        // The neighbours are read from the source text, not from the result, so an earlier
        // replacement cannot affect the word test.
        if (match && words)
            match = (i == 0 || !is_alnum(text[i - 1])) && (i + olen == text.size() || !is_alnum(text[i + olen]));
        if (match) {
            for (char c : replacement)
                append(c);
            // The scan goes on behind the match and replaced text is not searched again: "aaa"
            // with "aa" replaced by "b" gives "ba".
            i += olen;
        } else {
            append(text[i]);
            ++i;
        }
    }
    if (overflow)
        msgcode_set("UITBUF");
    // On overflow the shortened text is still pushed, and UITBUF is put back after it.
    zmsgcode kept = zstate->msgcode;
    msgcode_clear();
    textstack_push(out.data(), static_cast<int>(out.size()));
    if (!code_blank(kept))
        zstate->msgcode = kept;
}

// Replaces the first blank-separated word equal to the first argument, case included; an empty
// replacement removes it. Without a match the text comes back unchanged, as it does for an empty
// word or one containing a blank.
void builtin_rword(int)
{
    if (!vstack_check_texts(3))
        return;
    std::string text = pop_text();
    std::string replacement = pop_text();
    std::string word = pop_text();
    std::string out = text;
    size_t p = 0;
    while (p < text.size()) {
        while (p < text.size() && text[p] == ' ')
            ++p;
        size_t first = p;
        while (p < text.size() && text[p] != ' ')
            ++p;
        if (p == first)
            break;
        if (p - first != word.size() || text.compare(first, word.size(), word) != 0)
            continue;
        if (!replacement.empty()) {
            // Removing BB from "A BB C" gives "A C", and from "BB C" gives "C": one blank goes
            // with the word, so no double or leading blank is left by the removal.
            out = text.substr(0, first) + replacement + text.substr(p);
        } else if (first > 0) {
            // The word goes with the blank before it.
            out = text.substr(0, first - 1) + text.substr(p);
        } else {
            // At the start: with the blank after it.
            out = text.substr(p < text.size() ? p + 1 : p);
        }
        break;
    }
    textstack_push(out.data(), static_cast<int>(out.size()));
}

// Reads the number after the last comma behind the last opening parenthesis, up to the next
// closing one: "(:S,1.05)" gives 1.05. Where a mark is absent, the start or the end of the text
// stands in for it.
void builtin_inumber(int)
{
    if (!vstack_check_texts(1))
        return;
    std::string ref = pop_text();
    size_t start = 0;
    size_t open = ref.rfind('(');
    if (open != std::string::npos)
        start = open + 1;
    size_t comma = ref.rfind(',');
    // A comma before the last parenthesis belongs to an outer part and is ignored.
    if (comma != std::string::npos && comma >= start)
        start = comma + 1;
    size_t end = ref.find(')', start);
    if (end == std::string::npos)
        end = ref.size();
    float v = parse_scratch(ref.substr(start, end - start), false);
    zmsgcode kept = zstate->msgcode;
    msgcode_clear();
    vstack_push_real(v);
    if (!code_blank(kept))
        zstate->msgcode = kept;
}

// Gives the part between the last opening parenthesis and the last comma, without leading blanks:
// "( :S,1.05)" gives ":S". If either mark is missing, or the comma comes before that part, the
// result is an empty text.
void builtin_isecname(int)
{
    if (!vstack_check_texts(1))
        return;
    std::string ref = pop_text();
    std::string name;
    size_t open = ref.rfind('(');
    if (open != std::string::npos) {
        size_t start = open + 1;
        while (start < ref.size() && ref[start] == ' ')
            ++start;
        size_t comma = ref.rfind(',');
        if (comma != std::string::npos && comma >= start)
            name = ref.substr(start, comma - start);
    }
    textstack_push(name.data(), static_cast<int>(name.size()));
}

void builtin_number(int)
{
    if (!vstack_check_texts(1))
        return;
    std::string text = pop_text();
    float v = 0.0f;
    // An empty text gets its own code without reaching the parser; like a failed parse it still
    // yields 0.
    if (text.empty())
        msgcode_set("UIDMIS");
    else
        v = parse_scratch(text, true);
    zmsgcode kept = zstate->msgcode;
    msgcode_clear();
    vstack_push_real(v);
    if (!code_blank(kept))
        zstate->msgcode = kept;
}

void builtin_numtext(int)
{
    if (!vstack_check_reals(4))
        return;
    // The variant counts as it stands (any value above 0), unlike the style
    // and the decimals, which are taken plus 0.1 and truncated.
    const bool variant = pop_real() > 0.0f;
    // Pops follow the stack from the top: variant, decimals, style, then the number itself.
    int decimals = truncated(pop_real());
    int style = truncated(pop_real());
    float x = pop_real();
    char letter = 'D';
    if (style >= 1) {
        letter = style == 1 ? 'D' : style == 2 ? 'F' : style == 3 ? 'Q' : '\'';
    } else {
        // The display format of the unit system in use.
        const zdoc_tag* doc = current_doc_get();
        bool inch = doc != nullptr && doc->unit > 10.0f;
        char shown = 'D';
        // With a style below 1 the decimals argument is discarded: the display format decides, or
        // 2 decimals when there is none.
        decimals = 2;
        if (zdispfmt != nullptr) {
            shown = inch ? zdispfmt->inch_format : zdispfmt->metric_format;
            decimals = inch ? zdispfmt->inch_decimals : zdispfmt->metric_decimals;
        }
        // Both forms of a letter fold into one, so the variant argument alone chooses between them
        // below.
        switch (shown) {
        case '.': case 'D': letter = 'D'; break;
        case 'F': case 'f': letter = 'F'; break;
        case 'Q': case 'q': letter = 'Q'; break;
        default: letter = '\''; break;
        }
    }
    if (variant)
        letter = letter == 'D' ? '.' : letter == 'F' ? 'f' : letter == 'Q' ? 'q' : '`';
    if (decimals < 0)
        decimals = 0;
    char buffer[NUMFMT_BUFFER_MAX + 1];
    int16_t length = 0;
    real_format(static_cast<double>(x), letter, 0, decimals, buffer, 0, &length);
    if (msgcode_ok())
        textstack_push(buffer, length);
}

// Turns a system name, with or without its leading # and trailing $, into its full table spelling.
// The $ selects the text tables instead of the value table. An unknown name, an empty one or one
// over 10 characters gives an empty text.
void builtin_intsysvar(int)
{
    if (!vstack_check_texts(1))
        return;
    std::string name = pop_text();
    bool text = false;
    if (!name.empty() && name[0] == '#')
        name.erase(0, 1);
    if (!name.empty() && name.back() == '$') {
        name.pop_back();
        text = true;
    }
    std::string out;
    if (!name.empty() && name.size() <= 10) {
        scratch_set(name.data(), static_cast<int>(name.size()), false);
        const char* found = nullptr;
        // The last entry that accepts the name wins.
        for (int table : text ? std::array<int, 2>{SYSNAMES_TEXTS, SYSNAMES_SCREEN}
                              : std::array<int, 2>{SYSNAMES_VALUES, -1}) {
            for (int n = 1;; ++n) {
                const char* entry = sysname_entry(table, n);
                if (entry == nullptr)
                    break;
                if (keyword_match(1, zstate->cmdlen, entry))
                    found = entry;
            }
        }
        // Entries that did not match may have left a code, which says nothing about the search as
        // a whole.
        msgcode_clear();
        if (found != nullptr) {
            out = "#";
            // An entry is read as ten characters, and its blanks are left out of the result.
            for (int i = 0; i < 10; ++i)
                if (found[i] != ' ')
                    out.push_back(found[i]);
            if (text)
                out.push_back('$');
        }
    }
    textstack_push(out.data(), static_cast<int>(out.size()));
}

void builtin_repvar(int)
{
    if (!vstack_check_texts(3))
        return;
    std::string expression = pop_text();
    std::string replacement = pop_text();
    std::string name = pop_text();
    // 49 characters are accepted and 50 refused; on refusal the three arguments are gone and
    // nothing is pushed.
    if (name.size() > REPVAR_NAME_MAX) {
        msgcode_set("UITLNG");
        return;
    }
    std::array<char, TEXT_AREA_LEN + 1> text{};
    int length = static_cast<int>(expression.size());
    std::memcpy(text.data(), expression.data(), expression.size());
    text[static_cast<size_t>(length)] = '\0';
    // The replacement works in the local buffer and updates length, which the push below uses. Its
    // code is kept across that push, so the text is delivered along with the error.
    expression_var_replace(true, name.c_str(), text.data(), &length, TEXT_STACK_USABLE, replacement.c_str());
    zmsgcode kept = zstate->msgcode;
    msgcode_clear();
    textstack_push(text.data(), length);
    if (!code_blank(kept))
        zstate->msgcode = kept;
}

void builtin_regdir(int)
{
    if (!vstack_check_texts(2))
        return;
    // Both arguments are dropped unread and an empty text takes their place.
    textstack_pop();
    textstack_pop();
    textstack_push("", 0);
}

void builtin_modtime(int)
{
    if (!vstack_check_texts(1) || !vstack_check_reals(1))
        return;
    float n = pop_real();
    int mode = n >= 1.0f ? 1 : 0;  // n above 0 once truncated: seconds
    std::string name = pop_text();
    // Zero-filled, so strlen below finds an empty text if nothing is written.
    char out[32] = {};
    file_time_text(name.c_str(), mode, out);
    textstack_push(out, static_cast<int>(std::strlen(out)));
}

void builtin_layerexist(int)
{
    if (!vstack_check_texts(1))
        return;
    std::string name = pop_text();
    if (name.size() > LAYER_NAME_MAX) {
        msgcode_set("UITLNG");
        return;
    }
    int state = overlay_goto(name.c_str(), 0, 0);
    // A failed lookup is an answer here, not an error: its code is cleared and the state value is
    // pushed like any other.
    if (state == OVL_FAILED)
        msgcode_clear();
    vstack_push_real(static_cast<float>(state));
}

void builtin_itemrefs(int)
{
    if (!vstack_check_texts(1))
        return;
    std::string text = pop_text();
    std::array<char, ITEMREFS_TEXT_MAX + 1> out{};
    // The size passed includes the terminator's byte, leaving ITEMREFS_TEXT_MAX characters for the
    // references.
    expression_item_refs(text.c_str(), out.data(), static_cast<int>(out.size()));
    textstack_push(out.data(), static_cast<int>(std::strlen(out.data())));
}
