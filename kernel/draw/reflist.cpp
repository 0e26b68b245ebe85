// Reference lists from text: each word of the text becomes one reference set
// with its line ranges. Line values are hundredths of line numbers, clamped
// to the lines a section can hold before they are stored.

#include "kernel/draw/reflist.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/draw/refset.h"
#include "kernel/model/document.h"
#include "kernel/model/itemref.h"
#include "kernel/model/section.h"
#include "kernel/core/zstate.h"

namespace {

constexpr int LINE_END_VALUE = 30001;   // to the end of the section
constexpr size_t NUMBER_MAX = 20;       // a longer number reads as 0

// A line number from a number text: n x 100 plus one half, cut, and kept
// within 0..30001.
int16_t line_of(const std::string& number)
{
    if (number.empty() || number.size() > NUMBER_MAX)
        return 0;
    char* end = nullptr;
    const double v = std::strtod(number.c_str(), &end);
    if (end == number.c_str() || *end != '\0')
        return 0;
    const double line = v * 100.0 + 0.5;
    if (!(line > 0.0))
        return 0;
    if (line >= LINE_END_VALUE)
        return LINE_END_VALUE;
    return static_cast<int16_t>(line);
}

void range_append(zrefset* set, int16_t first, int16_t last)
{
    zlinerange* r = nullptr;
    itemref_range_new(&r);
    r->first = first;
    r->last = last;
    r->next = nullptr;
    zlinerange** tail = &set->ranges;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = r;
}

// Strips the decorations of a word: leading and trailing dots (flags), a
// parenthesis at its start with the word's last character, and the last ")"
// of a parenthesised pair of numbers.
std::string word_strip(std::string w, bool first_of_text, bool* leading, bool* trailing)
{
    *leading = !w.empty() && w[0] == '.';
    if (*leading)
        w.erase(0, w.size() >= 2 ? 2 : w.size());
    *trailing = !w.empty() && w.back() == '.';
    if (*trailing)
        w.erase(w.size() >= 2 ? w.size() - 2 : 0);
    bool dropped_paren = false;
    if (!w.empty() && w[0] == '(') {
        w.erase(0, 1);
        if (!w.empty())
            w.pop_back();
        dropped_paren = true;
    }
    if (!*leading && !*trailing) {
        const size_t close = w.rfind(')');
        // A ")" that is the very first character of the whole text does not count.
        const bool text_start = close == 0 && first_of_text && !dropped_paren;
        if (close != std::string::npos && !text_start) {
            w[close] = '.';
            // The character after it stays; the two after that go.
            if (close + 2 < w.size())
                w.erase(close + 2, 2);
        }
    }
    return w;
}

void specs_read(const std::string& specs, bool leading, bool trailing, zrefset* set)
{
    size_t start = 0;
    while (start <= specs.size()) {
        size_t comma = specs.find(',', start);
        if (comma == std::string::npos)
            comma = specs.size();
        const std::string spec = specs.substr(start, comma - start);
        const size_t dots = spec.rfind("..");
        int16_t first;
        int16_t last;
        if (dots != std::string::npos) {
            const std::string a = spec.substr(0, dots);
            const std::string b = spec.substr(dots + 2);
            first = a.empty() ? 0 : line_of(a);
            last = b.empty() ? LINE_END_VALUE : line_of(b);
        } else {
            first = last = line_of(spec);
            if (leading)
                first = 0;
            else if (trailing)
                last = LINE_END_VALUE;
        }
        range_append(set, first, last);
        start = comma + 1;
    }
}

}  // namespace

int reference_list_parse(zdoc_tag* doc, const char* text, zrefset** head, bool append)
{
    if (!append)
        *head = nullptr;
    zrefset** tail = head;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    zitemref root{};
    itemref_init(doc, doc != nullptr ? doc->root : nullptr, &root);
    const size_t n = std::strlen(text);
    size_t p = 0;
    bool first_word = true;
    while (p < n) {
        while (p < n && static_cast<unsigned char>(text[p]) <= ' ')
            ++p;
        if (p >= n)
            break;
        const size_t start = p;
        while (p < n && static_cast<unsigned char>(text[p]) > ' ')
            ++p;
        bool leading = false;
        bool trailing = false;
        const std::string w = word_strip(std::string(text + start, p - start), first_word && start == 0,
                                         &leading, &trailing);
        first_word = false;
        std::string path;
        std::string specs = w;
        const char c = w.empty() ? '\0' : w[0];
        if ((c >= 'A' && c <= 'Z') || c == ':' || c == '^') {
            const size_t comma = w.find(',');
            path = w.substr(0, comma);
            specs = comma == std::string::npos ? std::string() : w.substr(comma + 1);
        }
        zrefset* set = nullptr;
        itemref_node_new(&set);
        set->next = nullptr;
        *tail = set;
        tail = &set->next;
        section_path_find(path.c_str(), static_cast<int>(path.size()), &root, &set->ref);
        if (!msgcode_ok()) {
            msgcode_clear();
            return 1;
        }
        if (!specs.empty())
            specs_read(specs, leading, trailing, set);
    }
    return 0;
}
