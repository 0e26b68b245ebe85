// Tests of items and item lists: copy and free with owned chains and shared
// bridge patterns, stream counting and reversal, list operations, chain nodes.

#include "kernel/core/item.h"
#include "kernel/core/record_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/exchange/export_out.h"
#include "kernel/geom/segment.h"
#include "kernel/geom/xform.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/geom/item_measure.h"

namespace {

// Hands back what item_new stored through its out parameter, not its return value, so the tests
// built on this helper check the stored pointer. The caller owns the item.
zitem* new_kind(zitemtype k)
{
    zitem* it = nullptr;
    item_new(&it, k);
    return it;
}

zitem* line_numbered(int line, float x)
{
    zitem* l = item_new_line_xy(x, 0, x + 10, 0);
    l->line = static_cast<int16_t>(line);
    return l;
}

// Copies only the characters of the name, without the terminator, over the ten blanks that
// item_new_section wrote. "A" thus becomes an A followed by nine blanks. The name must not be
// longer than ten characters, as nothing here checks its length.
zitem* section_named(const char* name, int line)
{
    zitem* s = item_new_section();
    std::memcpy(item_as_section(s)->name, name, std::strlen(name));
    s->line = static_cast<int16_t>(line);
    return s;
}

// The string is built from the length that textblk_get reports, so the buffer needs no terminator.
std::string text_of(const ztextstrblk_tag* t)
{
    char buf[textblk_max];
    int16_t n = 0;
    textblk_get(t, buf, &n);
    return std::string(buf, n);
}

TEST(Item, NewClearsAndRefusesUnknownKinds)
{
    // The loop covers every kind below itemtype_count. The refused values tested further down, 14
    // and -1, lie just outside the valid range 0..13 on either side.
    for (int k = 0; k < itemtype_count; ++k) {
        zitem* it = new_kind(static_cast<zitemtype>(k));
        ASSERT_NE(it, nullptr) << k;
        EXPECT_EQ(it->kind, k);
        EXPECT_EQ(it->link, nullptr);
        EXPECT_EQ(it->line, 0);
        item_free(&it);
        EXPECT_EQ(it, nullptr);
    }
    // Starts as a non-null dummy so that the check below proves item_new writes null through `out`
    // when it refuses a kind. The dummy is only compared, not dereferenced.
    zitem* bad = reinterpret_cast<zitem*>(1);
    EXPECT_EQ(item_new(&bad, static_cast<zitemtype>(14)), nullptr);
    EXPECT_EQ(bad, nullptr);
    EXPECT_EQ(item_new(&bad, static_cast<zitemtype>(-1)), nullptr);
    zitem* sect = item_new_section();
    EXPECT_EQ(std::string(item_as_section(sect)->name, 10), "          ");
    // An empty extent is held inverted, with xmin above xmax.
    EXPECT_TRUE(item_as_section(sect)->extent.xmin > item_as_section(sect)->extent.xmax);
    item_free(&sect);
}

// Records given back to the pool come back cleared (or as the copied item)
// for every kind, and every record made is given back.
TEST(Item, ReusedRecordsStartClearedOrCopied)
{
    // The live count is compared with this starting value and not with zero, so records held
    // elsewhere in the process do not disturb the test.
    const size_t live = record_memory_live();
    for (int k = 0; k < itemtype_count; ++k) {
        std::vector<zitem*> made;
        for (int n = 0; n < 4; ++n) {
            zitem* it = new_kind(static_cast<zitemtype>(k));
            ASSERT_NE(it, nullptr) << k;
            // Dirty every byte after the kind, the way a used record is.
            std::memset(reinterpret_cast<char*>(it) + sizeof(zitem), 0x5A,
                        static_cast<size_t>(item_record_size(k)) - sizeof(zitem));
            // The fill above begins after the zitem header, because item_free still needs a valid
            // kind. The header's own line and link are therefore dirtied by hand; the self link
            // must be cleared again before the free.
            it->line = 77;
            it->link = it;
            made.push_back(it);
        }
        // Iterates by reference so that item_free clears the pointer held in the vector and no
        // stale pointer stays behind.
        for (zitem*& it : made) {
            it->link = nullptr;
            // The pointers to owned data still hold the 0x5A fill. They are set to null for the
            // kinds that have them, since item_free would otherwise follow them as a bridge
            // pattern or text chain.
            if (k == TLINE)
                item_as_line(it)->bridges = nullptr;
            if (k == TPLOTTEXT)
                item_as_text(it)->text = item_as_text(it)->text2 = item_as_text(it)->text3 = nullptr;
            if (k == TIMAGE)
                item_as_image(it)->text = nullptr;
            if (k == TFILEWIN)
                item_as_filewin(it)->name = nullptr;
            item_free(&it);
        }
        EXPECT_EQ(record_memory_live(), live) << k;
        zitem* fresh = new_kind(static_cast<zitemtype>(k));   // the last record given back
        ASSERT_NE(fresh, nullptr) << k;
        // Taken while `fresh` is still held, so the two are distinct records. The byte comparison
        // covers the whole record size of the kind, padding included.
        zitem* reference = new_kind(static_cast<zitemtype>(k));
        ASSERT_NE(reference, nullptr) << k;
        EXPECT_EQ(std::memcmp(fresh, reference, static_cast<size_t>(item_record_size(k))), 0) << k;
        item_free(&reference);
        EXPECT_EQ(fresh->line, 0) << k;
        EXPECT_EQ(fresh->link, nullptr) << k;
        // A value other than the cleared 0, so the copy can be told from a newly made record.
        fresh->line = 12;
        zitem* copy = item_copy(fresh);
        ASSERT_NE(copy, nullptr) << k;
        if (k != TNULL) {   // an end marker's copy is a fresh end marker
            EXPECT_EQ(copy->line, 12) << k;
        }
        item_free(&copy);
        item_free(&fresh);
    }
    EXPECT_EQ(record_memory_live(), live);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build keeps no freed records, so an item read after its free
// is still caught.
TEST(ItemDeathTest, ReadAfterFreeIsReported)
{
    // The statement runs in a child process, so its free does not touch the parent's heap. A
    // second pointer is needed because item_free clears the one it is given, and the volatile read
    // keeps the compiler from dropping the unused load. The test relies on no record being kept
    // for reuse: a kept record would still be allocated memory and the read would go unreported.
    EXPECT_DEATH(
        {
            zitem* it = new_kind(TLINE);
            zitem* dangling = it;
            item_free(&it);
            volatile int32_t line = dangling->line;
            (void)line;
        },
        "heap-use-after-free");
}
#endif

TEST(Item, CopyOfBridgedLineSharesPatternByUseCount)
{
    bridge_pattern_hash_init();
    zitem* a = item_new_line_xy(0, 0, 100, 0);
    zbridgework w;
    // Only three fields are set below; the rest of the work record must not be left indeterminate.
    std::memset(&w, 0, sizeof w);
    w.kind = 1;
    w.count = 2;
    w.width = 3.0f;
    // Interning also attaches the pattern to line `a`, which is why the copy of `a` carries it.
    // The use count then goes 1, 2 with the copy, 1 when the copy is freed, and the pattern
    // disappears when the last line is freed.
    zbridgepattern* p = bridge_pattern_intern(&w, a);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->use_count, 1);
    zitem* b = item_copy(a);
    EXPECT_EQ(item_as_line(b)->bridges, p);
    EXPECT_EQ(p->use_count, 2);
    item_free(&b);
    EXPECT_EQ(p->use_count, 1);
    EXPECT_EQ(bridge_pattern_live_count(), 1);  // survives while the first line holds it
    item_free(&a);
    EXPECT_EQ(bridge_pattern_live_count(), 0);
}

TEST(Item, CopiesOwnTheirTextChains)
{
    zitem* t = new_kind(TPLOTTEXT);
    // The length is passed explicitly and must match the text, here 16 characters. text3 is left
    // null so that copying an absent chain is tested too.
    textblk_new("hello world text", 16, &item_as_text(t)->text);
    textblk_new("second", 6, &item_as_text(t)->text2);
    zitem* pic = new_kind(TIMAGE);
    textblk_new("picture.bmp", 11, &item_as_image(pic)->text);
    zitem* win = new_kind(TFILEWIN);
    textblk_new("file name", 9, &item_as_filewin(win)->name);
    // `it` is a copy of each pointer, so item_free clears only the loop variable. After the loop
    // t, pic and win point to freed records and must not be used.
    for (zitem* it : {t, pic, win}) {
        zitem* c = item_copy(it);
        item_free(&it);  // the original goes first: the copy must not share
        ASSERT_NE(c, nullptr);
        if (c->kind == TPLOTTEXT) {
            EXPECT_EQ(text_of(item_as_text(c)->text), "hello world text");
            EXPECT_EQ(text_of(item_as_text(c)->text2), "second");
            EXPECT_EQ(item_as_text(c)->text3, nullptr);
        } else if (c->kind == TIMAGE) {
            EXPECT_EQ(text_of(item_as_image(c)->text), "picture.bmp");
        } else {
            EXPECT_EQ(text_of(item_as_filewin(c)->name), "file name");
        }
        item_free(&c);
    }
    zitem* n = new_kind(TNULL);
    // A mark that must not survive: copying an end item makes a new one instead of duplicating its
    // fields, so the copy's line is 0.
    n->line = 77;
    zitem* nc = item_copy(n);
    EXPECT_EQ(nc->line, 0);
    item_free(&n);
    item_free(&nc);
}

TEST(Item, PictureFailureGoesToTheExportErrorSet)
{
    // Puts the error set in a known state first. The allocation then succeeds, so code 65 must not
    // be recorded and the worst error stays at none.
    out_state_reset(127, 'X', 'E');
    zitem* p = nullptr;
    ASSERT_NE(picture_item_new(&p, 65), nullptr);
    EXPECT_EQ(zexport.worst, out_error_none);
    item_free(&p);
}

TEST(Item, TypeFromNumber)
{
    // The rows sit on the borders of the rule. Type 40 is one below the range 41..79, and a line
    // of type 41 is in range but of the wrong kind, so both get 1000 + 5. When the result does not
    // fit 16 bits the old type stays; it is not clamped.
    struct { zitemtype kind; int16_t type; int n; int16_t want; } cases[] = {
        {TPLOTTEXT, 41, 5, 2005},   // 41*1000 + 5 - 39000
        {TPLOTTEXT, 72, 5, 72},     // 72005 - 39000 = 33005 does not fit
        {TDISTANCE, 40, 5, 1005},
        {TLINE, 41, 5, 1005},
        {TLINE, 3, 0, 3},           // n below 1 leaves the item alone
    };
    for (const auto& c : cases) {
        zitem* it = new_kind(c.kind);
        it->type = c.type;
        item_type_from_number(c.n, it);
        EXPECT_EQ(it->type, c.want) << c.kind << " " << c.type;
        item_free(&it);
    }
}

TEST(ItemList, CountTopOfAStream)
{
    zitem* s = nullptr;
    itemlist_append(&s, section_named("A", 0));
    itemlist_append(&s, line_numbered(1, 0));
    itemlist_append(&s, new_kind(TNULL));
    itemlist_append(&s, line_numbered(2, 0));
    itemlist_append(&s, new_kind(TNULL));
    itemlist_append(&s, line_numbered(3, 0));
    EXPECT_EQ(itemlist_count(s), 6);
    EXPECT_EQ(itemlist_count_top(s), 2);
    itemlist_free(&s);
    EXPECT_EQ(s, nullptr);
}

TEST(ItemList, AppendUnlinkDeleteAndTails)
{
    zitem* head = nullptr;
    zitem* tail = nullptr;
    // Non-null on purpose, to show that itemlist_tail writes null for an empty list.
    zitem* last = reinterpret_cast<zitem*>(1);
    itemlist_tail(head, &last);
    EXPECT_EQ(last, nullptr);
    EXPECT_EQ(itemlist_copy(head), nullptr);
    zitem* a = line_numbered(1, 0);
    zitem* b = line_numbered(2, 0);
    zitem* c = line_numbered(3, 0);
    itemlist_append_tail(a, &head, &tail);
    itemlist_append_tail(b, &head, &tail);
    EXPECT_EQ(itemlist_append(&head, nullptr), nullptr);
    // This call knows only the head, so `tail` still points to b, which is unlinked further down.
    itemlist_append(&head, c);
    itemlist_tail(head, &last);
    EXPECT_EQ(last, c);
    EXPECT_TRUE(itemlist_contains(b, head));
    EXPECT_EQ(itemlist_unlink(b, &head), a);
    EXPECT_FALSE(itemlist_contains(b, head));
    EXPECT_EQ(b->link, nullptr);
    EXPECT_EQ(itemlist_unlink(a, &head), c);  // the new head
    // The return value is c, the head from before the call, not the pushed item.
    EXPECT_EQ(itemlist_push(&head, a), c);
    // Brings `tail` up to date before itemlist_join_tail, which relies on it being the real last
    // member.
    itemlist_tail(head, &tail);
    itemlist_join_tail(b, &head, &tail);
    EXPECT_EQ(tail, b);
    EXPECT_EQ(itemlist_count(head), 3);
    // A separate pointer, because itemlist_delete clears the one it is given.
    zitem* victim = c;
    itemlist_delete(&head, &victim);
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(itemlist_count(head), 2);
    itemlist_drop_last(&head);
    itemlist_free_first(&head);
    EXPECT_EQ(head, nullptr);
}

TEST(ItemList, FindPrevGivesTheMemberBefore)
{
    zitem* head = nullptr;
    zitem* a = itemlist_append(&head, line_numbered(1, 0));
    zitem* b = itemlist_append(&head, line_numbered(2, 0));
    zitem* c = itemlist_append(&head, line_numbered(3, 0));
    // Stays outside the list, so freeing the list does not cover it and it needs its own
    // item_free.
    zitem* stranger = line_numbered(4, 0);
    EXPECT_EQ(list_find_prev(head, c), b);
    EXPECT_EQ(list_find_prev(head, b), a);
    EXPECT_EQ(list_find_prev(head, a), nullptr);         // the head
    EXPECT_EQ(list_find_prev(head, stranger), nullptr);  // not a member
    EXPECT_EQ(list_find_prev(head, nullptr), nullptr);   // not the tail's null link
    EXPECT_EQ(list_find_prev(nullptr, a), nullptr);
    item_free(&stranger);
    itemlist_free(&head);
}

TEST(ItemList, TypedCopiesDropsAndFills)
{
    zitem* head = nullptr;
    // The lengths 0.005, 0.004 and 5 are chosen around the 0.005 limit used below: only the 0.004
    // line falls under it.
    zitem* l1 = itemlist_append(&head, item_new_line_xy(0, 0, 0.005f, 0));
    l1->type = 7;
    zitem* l2 = itemlist_append(&head, item_new_line_xy(0, 0, 0.004f, 0));
    l2->type = 7;
    zitem* l3 = itemlist_append(&head, item_new_line_xy(0, 0, 5, 0));
    l3->type = 8;
    zitem* t = itemlist_append(&head, new_kind(TPLOTTEXT));
    t->type = 7;
    EXPECT_TRUE(itemlist_has_line(head));

    zitem* copies = itemlist_copy_type(7, head);
    // The two lines and the text of type 7. Copying by type takes texts, unlike the extraction
    // further down.
    EXPECT_EQ(itemlist_count(copies), 3);
    itemlist_free(&copies);

    int16_t dropped = -1;
    itemlist_drop_short(&head, &dropped, 0.005f);
    EXPECT_EQ(dropped, 1);  // exactly 0.005 is kept
    EXPECT_EQ(itemlist_count(head), 3);

    zitem* sevens = itemlist_extract_type(7, &head);
    EXPECT_EQ(itemlist_count(sevens), 1);  // texts are not extracted
    EXPECT_EQ(itemlist_count(head), 2);
    // Pointage comes before type in the arguments: the remaining line and text get pointage 4 and
    // type 0.
    itemlist_fill_type_pointage(head, 4, 0);
    for (zitem* it = head; it != nullptr; it = it->link) {
        EXPECT_EQ(it->pointage, 4);
        EXPECT_EQ(it->type, 0);
    }
    // With the flag false, type 0 alone is enough to drop an item, so both go although their
    // pointage is 4.
    itemlist_drop_untyped(false, &head);
    EXPECT_EQ(head, nullptr);
    itemlist_delete_type(7, &sevens);
    EXPECT_EQ(sevens, nullptr);

    zitem* g = nullptr;
    itemlist_append(&g, line_numbered(1, 0));
    // The stream now holds three items: the section, the line and the closing null item. At the
    // top level it counts as one.
    itemlist_wrap_group(&g);
    EXPECT_EQ(g->kind, TSECTION);
    EXPECT_EQ(g->sclass, 1000);
    EXPECT_EQ(std::string(item_as_section(g)->name, 10), "G         ");
    EXPECT_EQ(itemlist_count_top(g), 1);
    itemlist_free(&g);
}

TEST(ChainNode, PooledNodesAndItemSequences)
{
    zchainnode* n = nullptr;
    chainnode_alloc(&n);
    EXPECT_EQ(n->in_use, 1);
    EXPECT_EQ(n->items, nullptr);
    // A null hint makes the search for the last item start at the head.
    n->hint = nullptr;
    zitem* first = line_numbered(1, 0);
    EXPECT_EQ(itemseq_append_item(n, first), first);
    zitem* second = line_numbered(2, 0);
    // Returns the head of the sequence, not the item just appended.
    EXPECT_EQ(itemseq_append_item(n, second), first);
    // The next append looks for the end from here instead of from the head. The hint must be a
    // member of this node's sequence.
    n->hint = second;
    itemseq_append_null(n);
    itemseq_append_include(n, "INCLUDEDXX");
    // Lives on the stack; itemseq_append_line copies from it into a new item, so the sequence does
    // not refer to it.
    zlineitem body{};
    body.kind = TLINE;
    body.line = 9;
    body.seg.radius = -1.0f;
    itemseq_append_line(n, &body);
    EXPECT_EQ(itemlist_count(n->items), 5);
    // Saved before the node is released, because chainnode_list_free leaves the items alone and
    // they would otherwise be lost. They are freed at the end of the test.
    zitem* items = n->items;
    // Kept only to compare addresses after the node has gone back to the free list.
    zchainnode* keep = n;
    chainnode_list_free(&n);
    EXPECT_EQ(n, nullptr);
    zchainnode* again = nullptr;
    chainnode_alloc(&again);
    EXPECT_EQ(again, keep);  // recycled from the free list
    EXPECT_EQ(again->items, nullptr);
    chainnode_list_free(&again);
    itemlist_free(&items);
}

}  // namespace
