// Text chains: a head block (length and 8 characters) followed by blocks of
// 10 characters, exactly as many as the text needs. A text never has length
// 0 (that is the null chain) and never exceeds 32767 characters.

#include "kernel/core/textchain.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kernel/core/record_memory.h"

namespace {

constexpr int textblk_len_max = 32767;

// Fills blocks behind `last` with the bytes, 10 to a block.
void fill_more(ztextstrblk_more** link, const char* bytes, int count)
{
    while (count > 0) {
        ztextstrblk_more* blk = record_new<ztextstrblk_more>();
        if (blk == nullptr)
            throw std::bad_alloc();
        int n = std::min(count, textblk_more_chars);
        std::memcpy(blk->chars, bytes, static_cast<size_t>(n));
        *link = blk;
        link = &blk->next;
        bytes += n;
        count -= n;
    }
}

// Copies the first len characters of the chain to buffer (len at most the
// chain's length).
void chars_copy(const ztextstrblk_tag* chain, char* buffer, int len)
{
    int n = std::min(len, textblk_head_chars);
    std::memcpy(buffer, chain->chars, static_cast<size_t>(n));
    for (const ztextstrblk_more* b = chain->next; b != nullptr && n < len; b = b->next) {
        int k = std::min(len - n, textblk_more_chars);
        std::memcpy(buffer + n, b->chars, static_cast<size_t>(k));
        n += k;
    }
}

}  // namespace

void textblk_new(const char* bytes, int length, ztextstrblk_tag** out)
{
    *out = nullptr;
    if (length <= 0 || bytes == nullptr)
        return;
    if (length > textblk_len_max)
        length = textblk_len_max;
    ztextstrblk_tag* head = record_new<ztextstrblk_tag>();
    if (head == nullptr)
        throw std::bad_alloc();
    head->len = static_cast<int16_t>(length);
    int n = std::min(length, textblk_head_chars);
    std::memcpy(head->chars, bytes, static_cast<size_t>(n));
    fill_more(&head->next, bytes + n, length - n);
    *out = head;
}

// The new bytes fill the free places of the head, then of the last block,
// then new blocks: the result is the chain textblk_new builds from the joined text.
void textblk_append(const char* bytes, int length, ztextstrblk_tag** chain)
{
    if (length <= 0 || bytes == nullptr)
        return;
    ztextstrblk_tag* head = *chain;
    if (head == nullptr) {
        textblk_new(bytes, length, chain);
        return;
    }
    int old = head->len;
    if (length > textblk_len_max - old)
        length = textblk_len_max - old;  // a text is at most 32767 characters
    if (length <= 0)
        return;
    head->len = static_cast<int16_t>(old + length);
    if (old < textblk_head_chars) {
        int n = std::min(length, textblk_head_chars - old);
        std::memcpy(head->chars + old, bytes, static_cast<size_t>(n));
        bytes += n;
        length -= n;
        old += n;
    }
    if (length <= 0)
        return;
    ztextstrblk_more** link = &head->next;
    int placed = textblk_head_chars;
    while (*link != nullptr && (*link)->next != nullptr) {
        placed += textblk_more_chars;
        link = &(*link)->next;
    }
    if (*link != nullptr) {
        ztextstrblk_more* last = *link;
        int used = old - placed;  // characters in the last block (1..10)
        if (used < textblk_more_chars) {
            int n = std::min(length, textblk_more_chars - used);
            std::memcpy(last->chars + used, bytes, static_cast<size_t>(n));
            bytes += n;
            length -= n;
        }
        link = &last->next;
    }
    fill_more(link, bytes, length);
}

// Copies through a 4096-byte buffer, so a longer text is cut to 4096 characters.
ztextstrblk_tag* textblk_copy(const ztextstrblk_tag* chain)
{
    if (chain == nullptr)
        return nullptr;
    char buffer[textblk_max];
    int len = std::min<int>(chain->len, textblk_max);
    chars_copy(chain, buffer, len);
    ztextstrblk_tag* out = nullptr;
    textblk_new(buffer, len, &out);
    return out;
}

void textblk_free(ztextstrblk_tag** chain)
{
    ztextstrblk_tag* head = *chain;
    if (head == nullptr)
        return;
    ztextstrblk_more* b = head->next;
    while (b != nullptr) {
        ztextstrblk_more* next = b->next;
        record_delete(b);
        b = next;
    }
    record_delete(head);
    *chain = nullptr;
}

void textblk_get_len(const ztextstrblk_tag* chain, char* buffer, int32_t* length)
{
    if (chain == nullptr) {
        *length = 0;
        return;
    }
    int len = chain->len;
    chars_copy(chain, buffer, len);
    *length = len;
}

void textblk_get(const ztextstrblk_tag* chain, char* buffer, int16_t* length)
{
    int32_t len = 0;
    textblk_get_len(chain, buffer, &len);
    *length = static_cast<int16_t>(len);
}

void textblk_get_max(const ztextstrblk_tag* chain, char* buffer, int cap, int16_t* length)
{
    int len = chain == nullptr || cap <= 0 ? 0 : chain->len;
    if (len > cap) len = cap;
    if (len > 0) chars_copy(chain, buffer, len);
    *length = static_cast<int16_t>(len);
}

void textblk_set(ztextstrblk_tag** chain, const char* bytes, int length)
{
    textblk_free(chain);
    textblk_new(bytes, length, chain);
}

int textblk_length(const ztextstrblk_tag* chain)
{
    return chain == nullptr ? 0 : chain->len;
}
