// Tests of the named-variable store: index blocks, slot allocation, the
// free-slot stack, compaction, deep copy, and a brute-force model that the
// store must agree with over random define, set, get and delete sequences.

#include "kernel/model/var_store.h"

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kernel/model/var_test_fixture.h"

namespace {

class VarIndexTest : public VarDocTest {};

std::vector<std::pair<int32_t, int>> chain_shape(zvarindex* head)
{
    std::vector<std::pair<int32_t, int>> out;
    for (zvarindex* b = head; b != nullptr; b = b->next)
        out.push_back({b->count > 0 ? b->keys[0] : -1, b->count});
    return out;
}

void insert_key(zvarindex** head, int32_t key, zvarslot slot)
{
    zvarindex* block = nullptr;
    int pos = 0;
    zvarslot found = 0;
    varindex_search(key, *head, &block, &pos, &found);
    ASSERT_EQ(found, 0);
    varindex_insert(key, head, block, pos, slot);
}

// Removes a key that the chain holds.
void remove_key(zvarindex** head, int32_t key)
{
    zvarindex* block = nullptr;
    int pos = 0;
    zvarslot slot = 0;
    varindex_search(key, *head, &block, &pos, &slot);
    ASSERT_NE(slot, 0);
    varindex_remove(head, zvarplace{pos, block});
}

void free_chain(zvarindex* head)
{
    while (head != nullptr) {
        zvarindex* next = head->next;
        delete head;
        head = next;
    }
}

TEST_F(VarIndexTest, SixteenthKeySplitsEightAndEight)
{
    zvarindex* head = nullptr;
    for (int k = 1; k <= 15; ++k)
        insert_key(&head, k, static_cast<zvarslot>(5000 + k));
    EXPECT_EQ(chain_shape(head), (std::vector<std::pair<int32_t, int>>{{1, 15}}));
    insert_key(&head, 16, 5016);
    EXPECT_EQ(chain_shape(head), (std::vector<std::pair<int32_t, int>>{{1, 8}, {9, 8}}));
    for (int k = 1; k <= 16; ++k) {
        zvarindex* block = nullptr;
        int pos = 0;
        zvarslot slot = 0;
        varindex_search(-k, head, &block, &pos, &slot);  // the sign does not count
        EXPECT_EQ(slot, 5000 + k);
    }
    free_chain(head);
}

TEST_F(VarIndexTest, SplitPutsAnEarlyKeyInTheFirstBlock)
{
    zvarindex* head = nullptr;
    for (int k = 1; k <= 15; ++k)
        insert_key(&head, k * 10, static_cast<zvarslot>(5000 + k));
    insert_key(&head, 15, 5100);  // position 2 of the full block
    EXPECT_EQ(chain_shape(head), (std::vector<std::pair<int32_t, int>>{{10, 9}, {90, 7}}));
    free_chain(head);
}

TEST_F(VarIndexTest, SearchGivesInsertionPositions)
{
    zvarindex* head = nullptr;
    insert_key(&head, 50, 5001);
    zvarindex* block = nullptr;
    int pos = 0;
    zvarslot slot = 0;
    varindex_search(70, head, &block, &pos, &slot);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(slot, 0);
    varindex_search(30, head, &block, &pos, &slot);
    EXPECT_EQ(pos, 1);
    varindex_search(70, nullptr, &block, &pos, &slot);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(pos, 1);
    free_chain(head);
}

TEST_F(VarIndexTest, RemovingTheLastEntryOfABlockUnlinksIt)
{
    zvarindex* head = nullptr;
    for (int k = 1; k <= 16; ++k)
        insert_key(&head, k, static_cast<zvarslot>(5000 + k));
    // Empty the second block down to its last entry, then remove that.
    for (int k = 16; k >= 9; --k)
        ASSERT_NO_FATAL_FAILURE(remove_key(&head, k));
    EXPECT_EQ(chain_shape(head), (std::vector<std::pair<int32_t, int>>{{1, 8}}));
    for (int k = 1; k <= 8; ++k)
        ASSERT_NO_FATAL_FAILURE(remove_key(&head, k));
    EXPECT_EQ(head, nullptr);
}

TEST_F(VarIndexTest, ReleasedMemberSlotsAreReusedLastInFirstOut)
{
    ASSERT_EQ(var_define(doc(), "R."), 1);
    ASSERT_EQ(var_set_real(doc(), "R.A", 1.0f), 1);
    ASSERT_EQ(var_set_real(doc(), "R.B", 2.0f), 1);
    zvarname rb = name("R.B");
    zvarcell cell{};
    var_get_slot_packed(doc(), &rb, &cell);
    zvarlookup place;
    var_lookup_place(doc(), &rb, false, &place);
    zvarslot slot_b = place.slot;
    EXPECT_GT(slot_b, VARSLOT_TOP_LAST);
    zvarname r = name("R.");
    var_record_clear(doc(), &r);
    ASSERT_TRUE(msgcode_ok());
    zvarslot next = 0;
    var_slot_alloc(doc(), &next);
    EXPECT_EQ(next, slot_b);  // R.B was released after R.A, so it is on top
}

TEST_F(VarIndexTest, SlotLimitsGiveUivnum)
{
    doc()->vars.member_counter = VARSLOT_MEMBER_END - 2;
    zvarslot s = 0;
    var_slot_alloc(doc(), &s);
    EXPECT_EQ(s, VARSLOT_MEMBER_END - 1);
    EXPECT_TRUE(msgcode_ok());
    var_slot_alloc(doc(), &s);
    EXPECT_EQ(code(), "UIVNUM");
    EXPECT_EQ(s, 0);
    msgcode_clear();
    var_slot_page_ensure(doc(), VARSLOT_HIGHEST);
    EXPECT_TRUE(msgcode_ok());
    var_slot_page_ensure(doc(), VARSLOT_HIGHEST + 1);
    EXPECT_EQ(code(), "UIVNUM");
}

TEST_F(VarIndexTest, DeletingATopLevelVariableCompactsFromTheCounter)
{
    // Slots 3265..3280 for V1..V16.
    for (int i = 1; i <= 16; ++i) {
        std::string n = "V" + std::to_string(i);
        ASSERT_EQ(var_set_real(doc(), n.c_str(), static_cast<float>(i)), 1);
    }
    ASSERT_EQ(doc()->vars.plain_counter, 3280);
    zvarname v6 = name("V6");  // slot 3270
    zvarlookup place;
    var_lookup_place(doc(), &v6, false, &place);
    ASSERT_EQ(place.slot, 3270);
    ASSERT_EQ(var_delete(doc(), "V6"), 1);
    EXPECT_EQ(doc()->vars.plain_counter, 3279);
    zvarname v16 = name("V16");
    var_lookup_place(doc(), &v16, false, &place);
    EXPECT_EQ(place.slot, 3270);
    float v = 0;
    EXPECT_EQ(var_get_real(doc(), "V16", &v), 1);
    EXPECT_EQ(v, 16.0f);
    EXPECT_EQ(var_get_real(doc(), "V6", &v), 0);
}

TEST_F(VarIndexTest, DeepCopyRenumbersTopLevelSlotsAndCopiesValues)
{
    var_set_real(doc(), "A", 1.5f);
    var_set_string(doc(), "B$", "hello");
    var_define(doc(), "R.");
    var_set_real(doc(), "R.X", 7.0f);
    zdoc_tag* target = new zdoc_tag{};
    varstore_init(&target->vars);
    target->in_use = 1;
    target->vars.plain_counter = 3300;
    target->vars.root = varindex_copy(doc(), doc()->vars.root, target, true);
    ASSERT_TRUE(msgcode_ok());
    EXPECT_EQ(target->vars.plain_counter, 3303);
    float v = 0;
    char buf[4097];
    EXPECT_EQ(var_get_real(target, "A", &v), 1);
    EXPECT_EQ(v, 1.5f);
    EXPECT_EQ(var_get_string(target, "B$", buf), 1);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(var_get_real(target, "R.X", &v), 1);
    EXPECT_EQ(v, 7.0f);
    // The copy is deep: changing the source leaves the target alone.
    var_set_string(doc(), "B$", "other");
    var_get_string(target, "B$", buf);
    EXPECT_STREQ(buf, "hello");
    varstore_release(&target->vars);
    delete target;
}

// ---- Brute-force model

struct ModelValue {
    int kind;  // 0 real, 1 string
    float real;
    std::string text;
};

class VarModelTest : public VarDocTest {
protected:
    std::mt19937 rng{12345};
    std::map<std::string, ModelValue> model;
    std::function<void()> after_step;  // runs after every operation when set

    void check_all()
    {
        for (const auto& [n, v] : model) {
            if (v.kind == 0) {
                float got = -1;
                ASSERT_EQ(var_get_real(doc(), n.c_str(), &got), 1) << n;
                ASSERT_EQ(got, v.real) << n;
            } else {
                char buf[4097];
                ASSERT_EQ(var_get_string(doc(), n.c_str(), buf), 1) << n;
                ASSERT_EQ(std::string(buf), v.text) << n;
            }
        }
    }

    // Random operations over a pool of names; every answer is compared with
    // the model.
    void run(const std::vector<std::string>& pool, int steps)
    {
        std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
        std::uniform_int_distribution<int> op(0, 9);
        for (int s = 0; s < steps; ++s) {
            const std::string& n = pool[pick(rng)];
            bool is_text = n.back() == '$';
            auto it = model.find(n);
            int o = op(rng);
            if (o < 3) {  // define
                int r = var_define(doc(), n.c_str());
                ASSERT_EQ(r, it == model.end() ? 1 : 2) << n;
                ASSERT_TRUE(msgcode_ok());
                if (it == model.end())
                    model[n] = ModelValue{is_text ? 1 : 0, 0.0f, ""};
            } else if (o < 6) {  // set (defines when missing)
                if (is_text) {
                    std::string t(static_cast<size_t>(rng() % 40), static_cast<char>('a' + rng() % 26));
                    ASSERT_EQ(var_set_string(doc(), n.c_str(), t.c_str()), 1) << n;
                    model[n] = ModelValue{1, 0.0f, t};
                } else {
                    float v = static_cast<float>(rng() % 100000) / 8.0f;
                    ASSERT_EQ(var_set_real(doc(), n.c_str(), v), 1) << n;
                    model[n] = ModelValue{0, v, ""};
                }
            } else if (o < 8) {  // get
                if (is_text) {
                    char buf[4097];
                    int r = var_get_string(doc(), n.c_str(), buf);
                    ASSERT_EQ(r, it != model.end() ? 1 : 0) << n;
                    if (r) {
                        ASSERT_EQ(std::string(buf), it->second.text) << n;
                    }
                } else {
                    float v = -1;
                    int r = var_get_real(doc(), n.c_str(), &v);
                    ASSERT_EQ(r, it != model.end() ? 1 : 0) << n;
                    ASSERT_EQ(v, it != model.end() ? it->second.real : 0.0f) << n;
                }
                ASSERT_TRUE(msgcode_ok());
            } else {  // delete
                int r = var_delete(doc(), n.c_str());
                ASSERT_EQ(r, it != model.end() ? 1 : 0) << n;
                ASSERT_TRUE(msgcode_ok());
                if (it != model.end())
                    model.erase(it);
            }
            if (after_step)
                after_step();
            if (::testing::Test::HasFatalFailure())
                return;
        }
        check_all();
    }
};

std::vector<std::string> names(const char* prefix, int count, bool with_texts)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::string n = prefix + std::to_string(i);
        if (with_texts && i % 3 == 0)
            n += "$";
        out.push_back(n);
    }
    return out;
}

TEST_F(VarModelTest, TopLevelVariablesAgreeWithTheModelAndFillTheirRange)
{
    run(names("T", 300, true), 6000);
    // Fill the whole range: 1,280 top-level slots, then one more is refused.
    for (int i = 0; static_cast<int>(model.size()) < 1280; ++i) {
        std::string n = "F" + std::to_string(i);
        ASSERT_EQ(var_set_real(doc(), n.c_str(), static_cast<float>(i)), 1) << n;
        model[n] = ModelValue{0, static_cast<float>(i), ""};
    }
    EXPECT_EQ(doc()->vars.plain_counter, VARSLOT_TOP_LAST);
    zvarname extra = name("EXTRA");
    var_define_packed(doc(), &extra);
    EXPECT_EQ(code(), "UIVNUM");
    msgcode_clear();
    check_all();
}

TEST_F(VarModelTest, AmpersandVariablesAgreeWithTheModelAndFillTheirRange)
{
    run(names("&A", 400, true), 6000);
    for (int i = 0; static_cast<int>(model.size()) < 3200; ++i) {
        std::string n = "&F" + std::to_string(i);
        ASSERT_EQ(var_set_real(doc(), n.c_str(), static_cast<float>(i)), 1) << n;
        model[n] = ModelValue{0, static_cast<float>(i), ""};
    }
    EXPECT_EQ(doc()->vars.amp_counter, VARSLOT_AMP_LAST);
    zvarname extra = name("&EXTRA");
    var_define_packed(doc(), &extra);
    EXPECT_EQ(code(), "UIVNUM");
    msgcode_clear();
    check_all();
}

TEST_F(VarModelTest, RecordMembersAgreeWithTheModel)
{
    ASSERT_EQ(var_define(doc(), "R."), 1);
    ASSERT_EQ(var_define(doc(), "R.S."), 1);
    std::vector<std::string> pool = names("R.M", 2000, true);
    for (const std::string& n : names("R.S.N", 500, true))
        pool.push_back(n);
    run(pool, 20000);
    // Members up to 50,000 in all.
    int count = static_cast<int>(model.size()) + 1;  // R.S. holds a member slot too
    for (int i = 0; count < 50000; ++i) {
        std::string n = "R.Q" + std::to_string(i);
        ASSERT_EQ(var_set_real(doc(), n.c_str(), static_cast<float>(i)), 1) << n;
        model[n] = ModelValue{0, static_cast<float>(i), ""};
        ++count;
    }
    check_all();
    // Deleting the record releases every member slot to the free stack.
    ASSERT_EQ(var_delete(doc(), "R."), 1);
    float v = 0;
    EXPECT_EQ(var_get_real(doc(), "R.Q1", &v), 0);
    int free_slots = 0;
    for (zvarindex* b = doc()->vars.free_stack; b != nullptr; b = b->next)
        free_slots += b->count;
    EXPECT_EQ(free_slots, 50000);
}

// Every chain the names reach carries a key hash from the first step on; after
// each define, set, read, delete (with its compaction) the hash must hold
// exactly the chain's keys with their blocks, and reads go through it.
TEST_F(VarModelTest, KeyHashesStayInStepWithTheirChains)
{
    ASSERT_EQ(var_define(doc(), "R."), 1);
    ASSERT_EQ(var_define(doc(), "R.S."), 1);
    model["R."] = ModelValue{2, 0.0f, ""};
    model["R.S."] = ModelValue{2, 0.0f, ""};
    auto chains = [&]() {
        std::vector<zvarindex*> out{doc()->vars.root, zstate->levels[zstate->depth].amp_index};
        for (const char* r : {"R.", "R.S."})
            out.push_back(var_get_record(doc(), r));
        msgcode_clear();
        return out;
    };
    for (zvarindex* head : chains())
        varindex_hash_build(head);
    int steps = 0;
    after_step = [&]() {
        ++steps;
        for (zvarindex* head : chains()) {
            ASSERT_TRUE(varindex_hash_agrees(head)) << "after step " << steps;
            varindex_hash_build(head);  // a chain that emptied and came back
        }
    };
    std::vector<std::string> pool = names("T", 150, true);
    for (const std::string& n : names("&A", 150, true))
        pool.push_back(n);
    for (const std::string& n : names("R.M", 400, true))
        pool.push_back(n);
    for (const std::string& n : names("R.S.N", 100, false))
        pool.push_back(n);
    model.erase("R.");
    model.erase("R.S.");
    run(pool, 12000);
    EXPECT_GT(steps, 0);
}

// The memo of top-level real cells answers as the index does, whatever
// happened since a cell was entered: defines, sets, deletes with their
// compaction (a slot moving under another name), the top level replaced by a
// copy of another document's, a store released and started again, and the
// same names read in a second document in between. Every name is read twice
// before and after each step, so the second read comes from the memo.
TEST_F(VarModelTest, RememberedRealCellsAgreeWithTheIndex)
{
    zdoc_tag* other = new zdoc_tag{};
    other->open = 1;
    other->in_use = 1;
    other->unit = 1.0f;
    varstore_init(&other->vars);
    std::vector<std::string> pool = names("T", 120, true);
    std::vector<int32_t> keys;
    for (const std::string& n : pool)
        keys.push_back(name(n.c_str()).keys[0]);
    // Refused by both: a record, a text, an & name.
    ASSERT_EQ(var_define(doc(), "REC."), 1);
    ASSERT_EQ(var_define(doc(), "&AMP"), 1);
    for (const char* n : {"REC.", "T0$", "&AMP"})
        keys.push_back(name(n).keys[0]);
    auto check = [&](zdoc_tag* d, const char* which) {
        for (int32_t k : keys) {
            zvarcell* want = var_store_top_real_cell(&d->vars, k);
            ASSERT_EQ(var_store_top_real_cell_memo(&d->vars, k), want) << which << " key " << k;
            ASSERT_EQ(var_store_top_real_cell_memo(&d->vars, k), want) << which << " key " << k;
        }
    };
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    int steps = 0;
    after_step = [&]() {
        ++steps;
        // Entries made before the step must not answer after it.
        check(doc(), "document");
        if (steps % 7 == 0) {
            check(other, "other");
            switch (steps / 7 % 4) {
            case 0:  // the other's top level becomes a copy of the document's
                varindex_free(other, false, &other->vars.root);
                other->vars.plain_counter = VARSLOT_TOP_FIRST - 1;
                other->vars.root = varindex_copy(doc(), doc()->vars.root, other, true);
                break;
            case 1:
                varstore_release(&other->vars);
                varstore_init(&other->vars);
                break;
            default: {
                const std::string& n = pool[pick(rng)];
                if (n.back() != '$' && var_delete(other, n.c_str()) == 0)
                    var_set_real(other, n.c_str(), 1.5f);
                break;
            }
            }
            ASSERT_TRUE(msgcode_ok());
            check(other, "other");
        }
        check(doc(), "document");
    };
    run(pool, 3000);
    EXPECT_GT(steps, 0);
    varstore_release(&other->vars);
    delete other;
}

// A store whose first block and pages are exchanged with another's without
// the index routines (as two documents' contexts are swapped) finds the
// cells it now holds, not those it remembered.
TEST_F(VarModelTest, RememberedRealCellsFollowExchangedStores)
{
    zdoc_tag* other = new zdoc_tag{};
    other->open = 1;
    other->in_use = 1;
    varstore_init(&other->vars);
    ASSERT_EQ(var_set_real(doc(), "A", 1.0f), 1);
    ASSERT_EQ(var_set_real(doc(), "B", 2.0f), 1);
    ASSERT_EQ(var_set_real(other, "B", 3.0f), 1);
    ASSERT_EQ(var_set_real(other, "A", 4.0f), 1);
    const int32_t a = name("A").keys[0];
    const int32_t b = name("B").keys[0];
    for (int round = 0; round < 2; ++round) {
        for (zdoc_tag* d : {doc(), other})
            for (int32_t k : {a, b})
                ASSERT_NE(var_store_top_real_cell_memo(&d->vars, k), nullptr);
        std::swap(doc()->vars.root, other->vars.root);
        std::swap(doc()->vars.pages, other->vars.pages);
        for (zdoc_tag* d : {doc(), other})
            for (int32_t k : {a, b})
                EXPECT_EQ(var_store_top_real_cell_memo(&d->vars, k), var_store_top_real_cell(&d->vars, k))
                    << "round " << round;
        float v = 0;
        EXPECT_EQ(var_store_top_real_cell_memo(&doc()->vars, a)->real, round == 0 ? 4.0f : 1.0f);
        var_get_real(other, "B", &v);
        EXPECT_EQ(v, round == 0 ? 2.0f : 3.0f);
    }
    varstore_release(&other->vars);
    delete other;
}

// Keys sharing a home cell in a small table, removed in every order: each
// search still finds its own key, and removal leaves the others reachable.
TEST_F(VarIndexTest, CollidingKeysFindTheirOwnSlots)
{
    zvarindex* head = nullptr;
    std::vector<int32_t> keys;
    // Keys that share one or two home cells under the present hash, up to a
    // 512-cell table (so in every smaller one too).
    for (int32_t k = 1; keys.size() < 200; ++k) {
        uint64_t x = static_cast<uint32_t>(k) * 0x9E3779B97F4A7C15ull;
        if (((x >> 32) & 511) <= 1)
            keys.push_back(k);
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        insert_key(&head, keys[i], static_cast<zvarslot>(5000 + i));
        if (i == 0)
            varindex_hash_build(head);
    }
    ASSERT_TRUE(varindex_hash_agrees(head));
    std::mt19937 rng(7);
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<bool> gone(keys.size(), false);
    for (size_t n = 0; n < order.size(); ++n) {
        size_t victim = order[n];
        zvarindex* block = nullptr;
        int pos = 0;
        zvarslot slot = 0;
        varindex_search(keys[victim], head, &block, &pos, &slot);
        ASSERT_EQ(slot, 5000 + victim);
        varindex_remove(&head, zvarplace{pos, block});
        gone[victim] = true;
        ASSERT_TRUE(varindex_hash_agrees(head));
        for (size_t i = 0; i < keys.size(); i += 7) {
            varindex_search(keys[i], head, &block, &pos, &slot);
            ASSERT_EQ(slot, gone[i] ? 0 : 5000 + i) << keys[i];
        }
    }
    EXPECT_EQ(head, nullptr);
}

TEST_F(VarModelTest, MemberCounterRefusesOnePastItsRange)
{
    ASSERT_EQ(var_define(doc(), "R."), 1);
    doc()->vars.member_counter = VARSLOT_MEMBER_END - 2;
    EXPECT_EQ(var_set_real(doc(), "R.LAST", 1.0f), 1);
    zvarname past = name("R.PAST");
    var_define_packed(doc(), &past);
    EXPECT_EQ(code(), "UIVNUM");
    msgcode_clear();
    float v = 0;
    EXPECT_EQ(var_get_real(doc(), "R.PAST", &v), 0);  // left undefined
    EXPECT_EQ(var_get_real(doc(), "R.LAST", &v), 1);
}

}  // namespace

// Key 0 marks a free hash cell, so an entry keyed 0 stays out of the hash: the
// walk still finds it, and the hash agrees with the chain around it.
TEST_F(VarIndexTest, KeyZeroIsFoundWithoutTheHash)
{
    zvarindex* head = nullptr;
    for (int32_t k = 1; k <= 100; ++k)
        insert_key(&head, k * 3, static_cast<zvarslot>(5000 + k));
    varindex_hash_build(head);
    insert_key(&head, 0, 4999);
    ASSERT_TRUE(varindex_hash_agrees(head));
    zvarindex* block = nullptr;
    int pos = 0;
    zvarslot slot = 0;
    varindex_search(0, head, &block, &pos, &slot);
    EXPECT_EQ(slot, 4999);
    varindex_search(150, head, &block, &pos, &slot);
    EXPECT_EQ(slot, 5050);
    varindex_search(0, head, &block, &pos, &slot);
    varindex_remove(&head, zvarplace{pos, block});
    varindex_search(0, head, &block, &pos, &slot);
    EXPECT_EQ(slot, 0);
    ASSERT_TRUE(varindex_hash_agrees(head));
    varindex_hash_drop(head);
    free_chain(head);
}

namespace {

// A long chain grown in random order: the place its hash gives for an absent
// key (from the chain's block order) must be the place the walk from the
// head gives, block and position, and each insertion there keeps the chain
// sorted; removals that empty blocks keep the order in step too.
TEST_F(VarIndexTest, AbsentKeysArePlacedAsTheWalkPlacesThem)
{
    std::mt19937 rng(11);
    std::vector<int32_t> keys;
    for (int32_t k = 1; k <= 3000; ++k)
        keys.push_back(k * 5);
    std::shuffle(keys.begin(), keys.end(), rng);
    zvarindex* head = nullptr;
    auto walk_place = [&](int32_t key, zvarindex** block, int* pos) {
        varindex_hash_drop(head);
        zvarslot slot = 0;
        varindex_search(key, head, block, pos, &slot);  // walks, then hashes again
        return slot;
    };
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i % 50 == 0 && head != nullptr) {
            int32_t absent = keys[i] - 2;  // between two multiples of 5
            zvarindex* hb = nullptr;
            int hp = 0;
            zvarslot slot = 0;
            varindex_hash_build(head);
            varindex_search(absent, head, &hb, &hp, &slot);
            ASSERT_EQ(slot, 0);
            zvarindex* wb = nullptr;
            int wp = 0;
            ASSERT_EQ(walk_place(absent, &wb, &wp), 0);
            ASSERT_EQ(hb, wb) << absent;
            ASSERT_EQ(hp, wp) << absent;
        }
        insert_key(&head, keys[i], static_cast<zvarslot>(5000 + i % 60000));
        if (i == 100)
            varindex_hash_build(head);
        if (i % 97 == 0) {
            ASSERT_TRUE(varindex_hash_agrees(head)) << i;
        }
    }
    ASSERT_TRUE(varindex_hash_agrees(head));
    int32_t last = 0;
    for (zvarindex* b = head; b != nullptr; b = b->next)
        for (int i = 0; i < b->count; ++i) {
            ASSERT_GT(b->keys[i], last);
            last = b->keys[i];
        }
    // Removing whole runs empties and unlinks blocks, the first among them.
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i % 3 == 0 || i < 200)
            continue;
        ASSERT_NO_FATAL_FAILURE(remove_key(&head, keys[i]));
        if (i % 61 == 0) {
            ASSERT_TRUE(varindex_hash_agrees(head)) << i;
        }
    }
    for (size_t i = 0; i < 200; ++i) {
        ASSERT_NO_FATAL_FAILURE(remove_key(&head, keys[i]));
        ASSERT_TRUE(varindex_hash_agrees(head)) << i;
    }
    ASSERT_TRUE(varindex_hash_agrees(head));
    for (size_t i = 201; i < keys.size(); i += 150) {
        zvarindex* hb = nullptr;
        int hp = 0;
        zvarslot slot = 0;
        varindex_search(keys[i] + 1, head, &hb, &hp, &slot);
        zvarindex* wb = nullptr;
        int wp = 0;
        walk_place(keys[i] + 1, &wb, &wp);
        ASSERT_EQ(hb, wb);
        ASSERT_EQ(hp, wp);
    }
    varindex_hash_drop(head);
    free_chain(head);
}

}  // namespace
