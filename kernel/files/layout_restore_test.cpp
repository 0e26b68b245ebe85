// Tests of what the layout readers share: one-up names, the side and grain of
// mirrored one-ups, the layout and attribute variables and the placement
// sections, the last also against a brute-force model on random lists.

#include "kernel/files/layout_restore.h"

#include <map>
#include <random>
#include <string>
#include <vector>

#include "kernel/files/open_file.h"
#include "kernel/files/ws_io_fixture.h"
#include "kernel/model/section.h"
#include "kernel/model/upper_calls.h"
#include "kernel/model/var_access.h"
#include "kernel/model/document.h"

namespace {

// The fields are the two offsets, then a, b, c and d. Here a d - b c is 1 * 1 - 0 * 0 = 1, so this
// placement leaves side and grain alone.
constexpr ztransform_tag kStraight{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
// Here a d - b c is -1 * 1 - 0 * 0 = -1; the value below 0 marks a mirror, whatever the offsets 10
// and 5 are.
constexpr ztransform_tag kMirrored{10.0f, 5.0f, -1.0f, 0.0f, 0.0f, 1.0f};

// A one-up or placement list built from names and transforms; frees itself.
struct List {
    // The head handed to the code under test. Its chain runs through the same entries that the
    // vector below owns, so it is valid only while this List lives.
    zoneuplist list{};
    std::vector<zoneupentry*> entries;
    List() = default;
    List(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            add(n, kStraight);
    }
    // A copy would hold the same entry pointers, and both destructors would delete them.
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List()
    {
        for (zoneupentry* e : entries)
            delete e;
    }
    // Appends at the end, so list order is the order of the calls, which the tests on first
    // matches and line numbers rely on. A name too long for the entry is cut by snprintf.
    void add(const std::string& name, const ztransform_tag& t)
    {
        auto* e = new zoneupentry{};
        std::snprintf(e->name, ONEUP_NAME_LEN, "%s", name.c_str());
        e->placement = t;
        // The vector gives the tail without walking the chain. The entry was zeroed on creation,
        // so its own next is already null and ends the list.
        if (!entries.empty())
            entries.back()->next = e;
        else
            list.first = e;
        entries.push_back(e);
        list.count = static_cast<int32_t>(entries.size());
    }
};

// The one-up records that the layout folder writes through its hook, as
// (number, "name|source name") pairs.
std::vector<std::pair<int, std::string>> file_records;

// Stands in for the layout folder's writer. It must be a plain function to fit the hook pointer,
// so its results go to the vector above, not to the fixture.
void file_vars_record(zdoc_tag*, int f, const char* name, const char* source)
{
    file_records.emplace_back(f, std::string(name) + "|" + source);
}

// Shared ground of the tests: swaps the record writer for the recorder and reads results back from
// variables and from the tree under "L1". The document and the code() text are not declared here
// and come from the base fixture.
class LayoutRestoreTest : public WsIoTest {
protected:
    void SetUp() override
    {
        WsIoTest::SetUp();
        // The hook is global to the process, so the old pointer is kept for TearDown; without
        // that, later tests would go on writing into file_records.
        saved_hook_ = layout_calls.file_vars_write;
        layout_calls.file_vars_write = file_vars_record;
        // The vector outlives each test, so records of an earlier one would otherwise show up in
        // this one.
        file_records.clear();
    }
    void TearDown() override
    {
        layout_calls.file_vars_write = saved_hook_;
        WsIoTest::TearDown();
    }
    void (*saved_hook_)(zdoc_tag*, int, const char*, const char*) = nullptr;

    // Reads a number from d, or from the test's document when d is null. The start value -99 is
    // one that no test here expects, and a failed read has its code cleared so that later checks
    // of code() do not see it.
    float real(const char* name, zdoc_tag* d = nullptr)
    {
        float v = -99.0f;
        if (!var_get_real(d ? d : doc_, name, &v))
            msgcode_clear();
        return v;
    }
    // As real, for texts: the buffer starts empty, and trailing blanks are not trimmed here, which
    // the fixed-width attribute texts depend on.
    std::string text(const char* name)
    {
        char buf[4097] = "";
        if (!var_get_string(doc_, name, buf))
            msgcode_clear();
        return buf;
    }
    // The entries of "L1": name, line, class, placed design and transform.
    struct Placed {
        // Design stays empty when the entry places no document, which is how an absorbed section
        // is told from a placed one.
        std::string name;
        int line;
        int cls;
        std::string design;
        ztransform_tag t;
    };
    // Flattens the entries of "L1" into plain records in the order of the walk. A document without
    // "L1" gives an empty result, just as an empty "L1" does, so an expected size of 0 does not
    // tell the two apart.
    std::vector<Placed> l1_entries()
    {
        std::vector<Placed> out;
        zitemtree* l1 = section_find_named("L1", 2, doc_->root);
        if (l1 == nullptr)
            return out;
        section_entries_each(l1, [&](zitemtree* n) {
            // Zeroed first, so an entry without header or placement reports class 0, no design and
            // an all-zero transform.
            Placed p{};
            if (n->header != nullptr) {
                // The stored name is a fixed-width field, so it is taken by length and the blanks
                // at its end are cut. For an all-blank name find_last_not_of gives npos, and npos
                // + 1 wraps to 0, which erases everything.
                p.name.assign(n->header->name, SECTION_NAME_LEN);
                p.name.erase(p.name.find_last_not_of(' ') + 1);
                p.cls = n->header->sclass;
                if (n->header->placement != nullptr) {
                    p.t = n->header->placement->xform;
                    if (n->header->placement->doc != nullptr)
                        p.design = n->header->placement->doc->name;
                }
            }
            p.line = n->first;
            out.push_back(p);
            // True keeps the walk going to the next entry.
            return true;
        });
        return out;
    }
};

TEST_F(LayoutRestoreTest, OneUpNamesTakeIncludeTextsFirstAndRefuseNamesLeavingTheFolder)
{
    List list{"A", "B", "C"};
    // 300 characters, 41 more than the 259 kept of an INClude text.
    const std::string long_text(300, 'L');
    struct Case {
        std::vector<const char*> texts;
        std::vector<std::string> want;   // empty: refused
    };
    // Texts replace names from the front: with {"X", "Y"} the third one-up still takes "C" from
    // the list. One bad text refuses the whole set, as {"X", "SUB/Y"} shows, where the first name
    // alone would pass.
    const std::vector<Case> cases = {
        {{}, {"A", "B", "C"}},
        {{"X", "Y"}, {"X", "Y", "C"}},
        {{long_text.c_str()}, {std::string(259, 'L'), "B", "C"}},
        {{"..\\X"}, {}},
        {{"X", "SUB/Y"}, {}},
        {{".."}, {}},
    };
    for (const Case& c : cases) {
        msgcode_clear();
        char** names = oneup_names_from(3, &list.list, c.texts.data(), static_cast<int>(c.texts.size()));
        if (c.want.empty()) {
            EXPECT_EQ(names, nullptr);
            EXPECT_EQ(code(), "UFANAM");
            continue;
        }
        ASSERT_NE(names, nullptr);
        // Six blanks are what code() gives when no code is set.
        EXPECT_EQ(code(), "      ");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(names[i], c.want[static_cast<size_t>(i)]);
        // Freeing takes the address of the pointer and nulls it, so the caller is not left with a
        // dangling array.
        oneup_names_free(&names, 3);
        EXPECT_EQ(names, nullptr);
    }
    // A list name leading out of the folder is refused as well; without a
    // command the names are the list's.
    List bad{"A", "C:X"};
    // The last case above left "UFANAM" set; without clearing, the next check would pass on the
    // old code.
    msgcode_clear();
    EXPECT_EQ(oneup_names_make(2, &bad.list), nullptr);
    EXPECT_EQ(code(), "UFANAM");
    msgcode_clear();
    // No command runs in this test, so there are no INClude texts and all three names come from
    // the list.
    char** names = oneup_names_make(3, &list.list);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[2], "C");
    oneup_names_free(&names, 3);
}

TEST_F(LayoutRestoreTest, OneUpsPastTheCapAreIgnored)
{
    List list;
    for (int i = 0; i < 1005; ++i)
        list.add("D" + std::to_string(i), kStraight);
    // Asks for five more than the cap of 1000. The last name used is at index 999, and the slot
    // after it must be readable and null.
    char** names = oneup_names_from(1005, &list.list, nullptr, 0);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[999], "D999");
    EXPECT_EQ(names[1000], nullptr);
    // Passes the count asked for, not the 1000 used, so the freeing has to cope with a count above
    // the cap.
    oneup_names_free(&names, 1005);
}

TEST_F(LayoutRestoreTest, AMirroredPlacementTurnsTheSideAndSwapsTheGrain)
{
    List places;
    places.add("A", kStraight);
    places.add("M", kMirrored);
    places.add("A", kMirrored);   // only the first placement of a name counts
    // With a = 0, b = 1, c = 1 and d = 0 the value is 0 * 0 - 1 * 1 = -1, so it mirrors although
    // neither a nor d is negative.
    places.add("R", {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f});   // a reflection about the diagonal
    struct Case {
        const char* name;
        int side, grain;
        int want_side, want_grain;
    };
    // "M" with side 1 and grain 2 becomes -1 and 1; grains 0 and 3 stay while the side still
    // turns. "A" keeps its values because its first placement is straight, and "NONE" because no
    // placement has that name.
    const Case cases[] = {
        {"M", 1, 2, -1, 1}, {"M", -1, 1, 1, 2}, {"M", 1, 0, -1, 0}, {"M", 1, 3, -1, 3},
        {"R", 1, 1, -1, 2}, {"A", 1, 2, 1, 2},  {"NONE", 1, 2, 1, 2},
    };
    // Built after the last add, so that it covers all the placements compared below.
    zplacementindex* index = placement_index_build(&places.list);
    // Each case runs once without and once with the index; both ways of finding the placement must
    // agree, also on the repeated "A" and the absent "NONE".
    for (const Case& c : cases)
        for (const zplacementindex* with : {static_cast<const zplacementindex*>(nullptr),
                                            static_cast<const zplacementindex*>(index)}) {
            // Side and grain are changed in place, so every run starts from fresh copies.
            int16_t side = static_cast<int16_t>(c.side);
            int16_t grain = static_cast<int16_t>(c.grain);
            oneup_side_grain_adjust(c.name, &places.list, &side, &grain, with);
            EXPECT_EQ(side, c.want_side) << c.name;
            EXPECT_EQ(grain, c.want_grain) << c.name;
        }
    placement_index_free(&index);
    EXPECT_EQ(index, nullptr);
}

TEST_F(LayoutRestoreTest, LayoutVariablesCountTheOneUpsAndZeroTheirRecords)
{
    std::vector<std::string> held = {"BOX1", "BOX2", "BOX3"};
    std::vector<char*> names;
    for (std::string& s : held)
        names.push_back(&s[0]);
    // A unit of 1.0 must give "M" in "LAY.UNIT$"; the 25.4 set further down must give "I".
    doc_->unit = 1.0f;
    layout_vars_set(doc_, 3, names.data(), -1, 2, false);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(real("LAY.N1UPS"), 3.0f);
    EXPECT_EQ(real("CSHT"), 1.0f);
    EXPECT_EQ(real("SIDE"), -1.0f);
    EXPECT_EQ(real("GRAIN"), 2.0f);
    EXPECT_EQ(text("LAY.UNIT$"), "M");
    const char* fields[] = {"AREA", "FLIP", "NG1", "NG2", "NG3", "NS1", "NS2", "NS3", "ORD", "YLD"};
    char var[64];
    // Record numbers start at 1, while the names array starts at 0.
    for (int i = 1; i <= 3; ++i) {
        for (const char* f : fields) {
            std::snprintf(var, sizeof var, "LAY.FIL%d.%s", i, f);
            EXPECT_EQ(real(var), 0.0f) << var;
        }
    }
    // The hook is called once per one-up, in order, with the one-up's name as both name and
    // source.
    EXPECT_EQ(file_records,
              (std::vector<std::pair<int, std::string>>{{1, "BOX1|BOX1"}, {2, "BOX2|BOX2"}, {3, "BOX3|BOX3"}}));
    EXPECT_FALSE(var_exists(doc_, "LAY.FIL4.AREA"));
    msgcode_clear();

    // An inch document; the layout's own design "_x" is counted only
    // without the skip.
    held[0] = "_x";
    // The assignment above may move the string's buffer, so the pointer is taken again.
    names[0] = &held[0][0];
    doc_->unit = 25.4f;
    // With the skip, three names of which the first is "_x" count as 2; the call without it, on
    // the same document, then has to overwrite that with 3.
    layout_vars_set(doc_, 3, names.data(), 1, 0, true);
    EXPECT_EQ(text("LAY.UNIT$"), "I");
    EXPECT_EQ(real("LAY.N1UPS"), 2.0f);
    layout_vars_set(doc_, 3, names.data(), 1, 0, false);
    EXPECT_EQ(real("LAY.N1UPS"), 3.0f);
}

TEST_F(LayoutRestoreTest, AttributeTextsFollowTheFormatOfTheFile)
{
    // The first two numbers of a record are written as they are; the third and fourth are
    // positions, counted from 0, in the first and second table. So 0 gives "FIRST" and 1 in the
    // fourth place gives "TWO", while -1 and 99 name nothing and leave blanks.
    const zlayoutattr attrs[] = {{{3, 7, 0, -1}}, {{-2, 12, 5, 1}}, {{1, 2, 1, 99}}};
    const char* const table1[] = {"FIRST", "SECOND"};
    const char* const table2[] = {"ONE", "TWO"};
    const zlayoutattrlist list{3, attrs, 2, table1, 2, table2};
    // Fills s with blanks to width w, text first when left is true. s must not be longer than w,
    // or the unsigned subtraction wraps to a huge length.
    auto pad = [](const std::string& s, int w, bool left) {
        std::string f(static_cast<size_t>(w) - s.size(), ' ');
        return left ? s + f : f + s;
    };
    struct Case {
        int32_t format;
        const char* group;
        std::vector<std::string> want;
    };
    // DDES3 texts are two numbers of width 10, left-aligned, and two names of width 20,
    // right-aligned: 60 characters. CFF2 writes the third number itself, so the 5 that names
    // nothing in DDES3 appears there as "5". DDES has the two numbers only, and DOCFMT_TOSKEL
    // shares its group.
    const Case cases[] = {
        {DOCFMT_DDES3, "DDES3.",
         {pad("3", 10, true) + pad("7", 10, true) + pad("FIRST", 20, false) + std::string(20, ' '),
          // index 5 lies outside the first table: it names nothing
          pad("-2", 10, true) + pad("12", 10, true) + std::string(20, ' ') + pad("TWO", 20, false),
          pad("1", 10, true) + pad("2", 10, true) + pad("SECOND", 20, false) + std::string(20, ' ')}},
        {DOCFMT_CFF2, "CFF2.",
         {pad("3", 10, true) + pad("7", 10, true) + pad("0", 10, true),
          pad("-2", 10, true) + pad("12", 10, true) + pad("5", 10, true),
          pad("1", 10, true) + pad("2", 10, true) + pad("1", 10, true)}},
        {DOCFMT_DDES, "DDES.", {pad("3", 10, true) + pad("7", 10, true), pad("-2", 10, true) + pad("12", 10, true),
                                pad("1", 10, true) + pad("2", 10, true)}},
        {DOCFMT_TOSKEL, "DDES.", {pad("3", 10, true) + pad("7", 10, true), pad("-2", 10, true) + pad("12", 10, true),
                                  pad("1", 10, true) + pad("2", 10, true)}},
    };
    char var[64];
    for (const Case& c : cases) {
        doc_->format_code = c.format;
        layout_attr_vars_set(doc_, &list);
        for (int i = 1; i <= 3; ++i) {
            std::snprintf(var, sizeof var, "%sL%d$", c.group, i);
            EXPECT_EQ(text(var), c.want[static_cast<size_t>(i - 1)]) << var;
        }
        std::snprintf(var, sizeof var, "%sNATTR", c.group);
        EXPECT_EQ(real(var), 3.0f);
    }
    // A workspace has no attribute group.
    doc_->format_code = DOCFMT_WORKSPACE;
    // The groups written above are still in the document, so the check is for a bare "NATTR", the
    // name that an empty group prefix would give.
    layout_attr_vars_set(doc_, &list);
    EXPECT_FALSE(var_exists(doc_, "NATTR"));
    msgcode_clear();
    EXPECT_EQ(code(), "      ");
}

TEST_F(LayoutRestoreTest, PlacementsNamingOneUpsBecomeSectionsUnderL1)
{
    List oneups{"A", "B", "C"};
    std::vector<std::string> held = {"DESA", "DESB", "DESC"};
    std::vector<char*> names;
    for (std::string& s : held)
        names.push_back(&s[0]);
    List places;
    places.add("A", kStraight);
    places.add("Z", kStraight);   // no one-up: keeps its line only
    places.add("B", kMirrored);
    places.add("A", {1.0f, 2.0f, 0.0f, 1.0f, -1.0f, 0.0f});
    places.add("C", kStraight);
    // Makes and zeroes the "LAY.FIL%d." counters first; the section build then adds to them.
    layout_vars_set(doc_, 3, names.data(), 1, 0, false);
    layout_sections_build(doc_, &places.list, 3, &oneups.list, names.data());
    ASSERT_EQ(code(), "      ");
    std::vector<Placed> got = l1_entries();
    ASSERT_EQ(got.size(), 4u);
    const std::vector<std::pair<std::string, int>> want = {{"N1", 100}, {"N2", 300}, {"N3", 400}, {"N4", 500}};
    const char* designs[] = {"DESA", "DESB", "DESA", "DESC"};
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, want[i].first);
        EXPECT_EQ(got[i].line, want[i].second);
        EXPECT_EQ(got[i].cls, 1);
        EXPECT_EQ(got[i].design, designs[i]);
    }
    // Index 1 is the mirrored "B", as "Z" left no entry, and index 2 is the second "A" with its
    // own transform, not that of the first.
    EXPECT_EQ(got[1].t.a, -1.0f);
    EXPECT_EQ(got[2].t.c, -1.0f);
    EXPECT_EQ(real("LAY.FIL1.NG1"), 2.0f);
    EXPECT_EQ(real("LAY.FIL1.NS1"), 2.0f);
    EXPECT_EQ(real("LAY.FIL2.NG1"), 1.0f);
    EXPECT_EQ(real("LAY.FIL3.NS1"), 1.0f);
    // "L1" is the root's only section, at line 100 and class 0.
    zitemtree* l1 = section_find_named("L1", 2, doc_->root);
    ASSERT_NE(l1, nullptr);
    EXPECT_EQ(l1->first, 100);
    EXPECT_EQ(l1->header->sclass, 0);
    // The designs were appended to the document's chain once each.
    int chained = 0;
    // Four sections but three designs: both placements of "A" share the one document "DESA".
    for (zdoc_tag* d = doc_->next; d != nullptr; d = d->next)
        ++chained;
    EXPECT_EQ(chained, 3);
}

TEST_F(LayoutRestoreTest, ManyPlacementsStepThroughTheLinesInFileOrder)
{
    List oneups{"A"};
    std::string held = "DESA";
    char* names[] = {&held[0]};
    List places;
    for (int i = 0; i < 250; ++i)
        places.add("A", kStraight);
    layout_sections_build(doc_, &places.list, 1, &oneups.list, names);
    ASSERT_EQ(code(), "      ");
    std::vector<Placed> got = l1_entries();
    ASSERT_EQ(got.size(), 250u);
    for (int i = 0; i < 250; ++i)
        EXPECT_EQ(got[static_cast<size_t>(i)].line, 100 * (i + 1));
    EXPECT_EQ(got.back().name, "N250");
}

TEST_F(LayoutRestoreTest, APlacementNameLeavingTheFolderLeavesTheDocumentAlone)
{
    List oneups{"A"};
    std::string held = "DESA";
    char* names[] = {&held[0]};
    // The bad name comes second, so a build that changed the document before looking at all the
    // names would be caught.
    List places{"A", "../A"};
    zitemtree* before = doc_->root;
    layout_sections_build(doc_, &places.list, 1, &oneups.list, names);
    EXPECT_EQ(code(), "UFANAM");
    EXPECT_EQ(doc_->root, before);
}

// The sections against a model written from the rules: each placement takes
// the next line of the step, a placement naming a one-up (its first) becomes
// "N%d" of class 1 placing that one-up's design with the placement's
// transform, and counts for that one-up.
TEST_F(LayoutRestoreTest, SectionsAgreeWithAModelOnRandomLists)
{
    // The fixed seed makes every run draw the same lists, so a failing round can be repeated.
    std::mt19937 rng(119);
    for (int round = 0; round < 30; ++round) {
        msgcode_clear();
        std::uniform_int_distribution<int> pick_count(1, 12);
        const int count = pick_count(rng);
        List oneups;
        std::vector<std::string> held;
        for (int j = 0; j < count; ++j) {
            // One-ups draw from 15 names and placements from 20, so "P15" to "P19" never match,
            // and a repeated one-up name leaves the later one without placements.
            oneups.add("P" + std::to_string(rng() % 15), kStraight);   // names may repeat
            // All rounds share one document, so the round number keeps the design names apart from
            // those of earlier rounds.
            held.push_back("R" + std::to_string(round) + "D" + std::to_string(j));
        }
        // Pointers are taken only once held is full, because a push_back could move the strings.
        std::vector<char*> names;
        for (std::string& s : held)
            names.push_back(&s[0]);
        // The first 25 rounds reach steps 100 and 10, the last five can also reach 5: 298
        // placements give a gap of 100, 299 give 99 and so step 10, and 2981 give 9 and so step 5.
        std::uniform_int_distribution<int> pick_places(0, round < 25 ? 400 : 5000);
        const int nplaces = pick_places(rng);
        List places;
        std::uniform_real_distribution<float> v(-5.0f, 5.0f);
        for (int k = 0; k < nplaces; ++k)
            places.add("P" + std::to_string(rng() % 20), {v(rng), v(rng), v(rng), v(rng), v(rng), v(rng)});
        // Zeroes the counters that the round before left in the same document.
        layout_vars_set(doc_, count, names.data(), 1, 0, false);
        layout_sections_build(doc_, &places.list, count, &oneups.list, names.data());
        ASSERT_EQ(code(), "      ");

        // The model.
        const int gap = nplaces > 0 ? (29900 - 100) / nplaces : 100;
        const int step = gap >= 100 ? 100 : gap >= 10 ? 10 : gap >= 5 ? 5 : gap >= 2 ? 2 : gap;
        std::vector<Placed> want;
        std::vector<int> ng1(static_cast<size_t>(count), 0);
        for (int k = 0; k < nplaces; ++k) {
            const zoneupentry* p = places.entries[static_cast<size_t>(k)];
            int match = -1;
            // Stops at the first one-up of that name, so only this one is counted and placed.
            for (int j = 0; j < count && match < 0; ++j)
                if (std::string(oneups.entries[static_cast<size_t>(j)]->name) == p->name)
                    match = j;
            if (match < 0)
                continue;
            ++ng1[static_cast<size_t>(match)];
            want.push_back({"N" + std::to_string(want.size() + 1), step * (k + 1), 1, held[static_cast<size_t>(match)],
                            p->placement});
        }
        std::vector<Placed> got = l1_entries();
        ASSERT_EQ(got.size(), want.size()) << "round " << round;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].name, want[i].name);
            EXPECT_EQ(got[i].line, want[i].line);
            EXPECT_EQ(got[i].cls, 1);
            EXPECT_EQ(got[i].design, want[i].design);
            // Compared byte by byte, without a tolerance: the transform has to be carried over
            // unchanged, not recomputed.
            EXPECT_EQ(std::memcmp(&got[i].t, &want[i].t, sizeof(ztransform_tag)), 0);
        }
        char var[64];
        for (int j = 0; j < count; ++j) {
            std::snprintf(var, sizeof var, "LAY.FIL%d.NG1", j + 1);
            EXPECT_EQ(real(var), static_cast<float>(ng1[static_cast<size_t>(j)])) << var;
            std::snprintf(var, sizeof var, "LAY.FIL%d.NS1", j + 1);
            EXPECT_EQ(real(var), static_cast<float>(ng1[static_cast<size_t>(j)])) << var;
        }
    }
}

// The layout's own design "_x" is copied into its placement and leaves the
// chain; the one-up "B" stays placed; an empty own design leaves an empty
// named section.
TEST_F(LayoutRestoreTest, TheOwnDesignIsAbsorbedIntoTheLayout)
{
    List oneups{"_x", "B", "_e"};
    std::vector<std::string> held = {"_x", "B", "_e"};
    std::vector<char*> names;
    for (std::string& s : held)
        names.push_back(&s[0]);
    // The designs are put on the chain before the build, in list order, so "_x" is its first
    // document. The build then places these documents instead of adding new ones, as the chain
    // checked at the end shows.
    for (const char* n : {"_x", "B", "_e"}) {
        zdoc_tag* d = doc_open_named(doc_, n);
        d->root = section_node_new("");
        // True for "_x" and for "B", whose second character is the ending zero; "_e" gets a root
        // but no line and so stays empty.
        if (n[1] != 'e')
            insert(d, d->root, line(100, 1, 0, 0, 10, 0));
    }
    List places;
    places.add("_x", {100.0f, 50.0f, 1.0f, 0.0f, 0.0f, 1.0f});
    places.add("B", kStraight);
    places.add("_e", kStraight);
    layout_sections_build(doc_, &places.list, 3, &oneups.list, names.data());
    ASSERT_EQ(code(), "      ");
    layout_absorb_own_design(doc_);
    EXPECT_EQ(code(), "      ");
    std::vector<Placed> got = l1_entries();
    ASSERT_EQ(got.size(), 3u);
    // Class 1000 and no design: the section now holds the copied tree itself, while "B" keeps
    // class 1 and its placed document.
    EXPECT_EQ(got[0].cls, 1000);
    EXPECT_EQ(got[0].design, "");
    EXPECT_EQ(got[1].cls, 1);
    EXPECT_EQ(got[1].design, "B");
    EXPECT_EQ(got[2].cls, 1000);
    zitemtree* n1 = section_find_named("N1", 2, doc_->root);
    ASSERT_NE(n1, nullptr);
    EXPECT_EQ(n1->kind, TREE_SECTIONS);
    // The line from x 0 to 10 at y 0 is moved by the placement's offsets 100 and 50, so the copy
    // spans x 100 to 110 at y 50. This shows that the transform went into the copy.
    EXPECT_FLOAT_EQ(n1->extent.xmin, 100.0f);
    EXPECT_FLOAT_EQ(n1->extent.xmax, 110.0f);
    EXPECT_FLOAT_EQ(n1->extent.ymin, 50.0f);
    zitemtree* n3 = section_find_named("N3", 2, doc_->root);
    ASSERT_NE(n3, nullptr);
    // The section is still found by its name but has nothing below it, since "_e" had nothing to
    // copy.
    EXPECT_EQ(n3->left, nullptr);
    // "_x" left the chain; the first chain document is no longer an own design.
    std::vector<std::string> chain;
    for (zdoc_tag* d = doc_->next; d != nullptr; d = d->next)
        chain.push_back(d->name);
    // "_e" was absorbed as well, yet stays on the chain: only the first chain document is
    // unlinked.
    EXPECT_EQ(chain, (std::vector<std::string>{"B", "_e"}));
}

TEST_F(LayoutRestoreTest, WithoutAnOwnDesignNothingIsAbsorbed)
{
    List oneups{"A"};
    std::string held = "A";
    char* names[] = {&held[0]};
    // Opened before the build so that its address can be compared afterwards.
    zdoc_tag* a = doc_open_named(doc_, "A");
    a->root = section_node_new("");
    List places{"A"};
    layout_sections_build(doc_, &places.list, 1, &oneups.list, names);
    layout_absorb_own_design(doc_);
    // The same pointer must still head the chain: the document was neither unlinked nor replaced
    // by another of the same name.
    ASSERT_EQ(doc_->next, a);
    std::vector<Placed> got = l1_entries();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].design, "A");
    EXPECT_EQ(got[0].cls, 1);
}

}  // namespace
