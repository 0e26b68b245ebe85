// Tests of older workspaces in page stores: a design saved and opened again,
// the store growing when it runs out of pages and the fall back to the other
// format, what reading changes on the way (mirrored texts, number formats,
// end bridges, nested placements), the older inline texts of variables, and
// stores from outside that contradict themselves.

#include "kernel/files/pagestore_test_fixture.h"
#include "kernel/core/varname.h"

#include <dirent.h>

namespace {

// Drives the page-store writer and reader as round trips: a document is filled with items and
// variables, saved to a file in a scratch directory, read into a second document and compared. The
// builders return loose items that the tests hand to add, and open runs the reader's calls in the
// order they depend on. Several tests go below the save and set records or bytes directly, for
// content the writer does not produce. Writer and reader share one control block, reached through
// recstore_get, so a store has to be closed before the next is opened.
class OldWsTest : public PageStoreTest {
protected:
    // Opens a page store into a new document (the test fails on a code).
    zdoc_tag* open(const std::string& p)
    {
        // The new document has a name of its own, so that reading does not touch the document the
        // test saved from.
        zdoc_tag* d = new_doc("READ.KVD");
        int16_t size = 0;
        oldws_open(p.c_str(), nullptr, &size);
        EXPECT_EQ(code(), "      ");
        EXPECT_GT(size, 0);
        // Each step needs the state left by the one before, so a message code skips the rest. The
        // close below runs in either case, which lets a test go on to open another store.
        if (msgcode_ok())
            oldws_read_begin();
        if (msgcode_ok())
            oldws_read_design(d);
        if (msgcode_ok())
            oldws_read_variables(d);
        oldws_close();
        return d;
    }
    void save(int16_t size = 240)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the checks
        // after a failed save still run and may report further failures.
        oldws_save(doc_, size, nullptr);
        ASSERT_EQ(code(), "      ");
    }
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        DIR* d = opendir(dir_.c_str());
        // A directory that cannot be opened gives an empty list, because the null test comes
        // before readdir. Names with a leading dot are passed over, which drops the "." and ".."
        // entries.
        while (dirent* e = d != nullptr ? readdir(d) : nullptr)
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        if (d != nullptr)
            closedir(d);
        // The directory gives its entries in no fixed order, so they are sorted to compare with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    static zitem* arc_item(int line, float cx, float cy, float r, float a0, float sweep)
    {
        // The straight line is a blank to be overwritten: the end points are worked out from the
        // centre, the start angle and the sweep in radians, so that all fields of the segment
        // agree. With radius 5, start angle 1 and sweep -2 the arc ends at angle -1 and has length
        // 10, since the length takes the sweep without its sign.
        zitem* it = line_item(line, 0, 0, 0, 0);
        zgeomline_tag& g = item_as_line(it)->seg;
        g.radius = r;
        g.centre = {cx, cy};
        g.start = {cx + r * std::cos(a0), cy + r * std::sin(a0)};
        g.end = {cx + r * std::cos(a0 + sweep), cy + r * std::sin(a0 + sweep)};
        g.sweep = sweep;
        g.length = std::fabs(sweep) * r;
        return it;
    }
    static zitem* bridged(zitem* it, int16_t kind, std::vector<float> positions, float width)
    {
        zbridgework w;
        // Unused position and width slots are zero, so the pattern has no stray values behind its
        // count.
        std::memset(&w, 0, sizeof w);
        w.kind = kind;
        w.count = static_cast<int16_t>(positions.size());
        // The width is held once for the pattern and again for each gap; both get the same value
        // here. The item is handed back so that the call can be nested inside add.
        w.width = width;
        for (size_t i = 0; i < positions.size(); ++i) {
            w.pos[i] = positions[i];
            w.widths[i] = width;
        }
        item_bridge_pattern_set(&w, it);
        return it;
    }
    static zitem* text_item(int line, const char* text, float size, int16_t just)
    {
        zitem* it = nullptr;
        item_new(&it, TPLOTTEXT);
        zplottext* t = item_as_text(it);
        t->line = static_cast<int16_t>(line);
        t->type = 41;
        t->just = just;
        // The sign of the size matters: a negative one stands for a mirrored text, which the
        // reader turns into a positive size with another justification.
        t->size = size;
        t->angle = 0.5f;
        t->slant = 0.1f;
        t->pos = {3.0f, 4.0f};
        t->width = 20.0f;
        t->height = 2.5f;
        t->expansion = 1.0f;
        textblk_new(text, static_cast<int>(std::strlen(text)), &t->text);
        return it;
    }
    static zitem* dimension_item(int line, zitemtype kind, uint16_t numfmt)
    {
        zitem* it = nullptr;
        item_new(&it, kind);
        zdimitem* d = item_as_dim(it);
        d->line = static_cast<int16_t>(line);
        d->type = 42;
        d->value = 25.4f;
        d->numfmt = numfmt;
        d->place = ztextplace{3.0f, 0.25f, 0.0f, {12.0f, 5.0f}, 9.0f, 3.0f};
        // The kind is held twice, in the item by item_new and here in the dimension's own data,
        // and the two have to agree after reading as well.
        d->dim_kind = kind;
        d->p1 = {0, 0};
        d->p2 = {25.4f, 0};
        d->p3 = {0, -5};
        d->p4 = {25.4f, -5};
        d->length1 = 2.0f;
        d->length2 = 2.5f;
        // The six characters are copied without a terminator; text_len alone tells where the text
        // ends.
        std::memcpy(d->text, "{V} mm", 6);
        d->text_len = 6;
        return it;
    }

    // A design with every kind a page store keeps, nested sections, an empty
    // section and an include.
    void build_design()
    {
        add(line_item(100, 0, 0, 100, 0));
        // Three positions, all zero, give a count of 3, so this pattern has several entries that
        // do not differ.
        add(bridged(line_item(200, 0, 10, 100, 10), 1, {0, 0, 0}, 0.5f));
        // The positions are gap centres on a line of length 100. Width 4 at 2 covers 0 to 4, width
        // 4 at 98 covers 96 to 100, and width 6 at 97 covers 94 to 100, so each of these gaps
        // touches an end of its line.
        add(bridged(line_item(300, 0, 20, 100, 20), 3, {2.0f}, 4.0f));         // gap at the start
        add(bridged(line_item(400, 0, 30, 100, 30), 3, {2.0f, 98.0f}, 4.0f));  // gaps at both ends
        add(bridged(line_item(450, 0, 40, 100, 40), 3, {97.0f}, 6.0f));        // gap at the end
        add(arc_item(500, 50, 50, 10, 0.0f, 1.5f));
        add(text_item(600, "Hello page store", 2.5f, 6));
        zitem* a = nullptr;
        item_new(&a, TARROW);
        zarrowitem* ar = item_as_arrow(a);
        ar->line = 700;
        ar->type = 3;
        ar->start = {1, 2};
        ar->end = {30, 40};
        ar->head_size = 3.5f;
        add(a);
        // The format word is put together by hand: 8 in the second group of four bits and 2 in the
        // lowest, which makes 130.
        add(dimension_item(800, TDISTANCE, 0x0000 | (8 << 4) | 2));
        zitem* c = nullptr;
        item_new(&c, TCONLINE);
        zconline* cl = item_as_conline(c);
        cl->line = 900;
        cl->type = 5;
        cl->mode = 0;
        cl->point = {10, 10};
        // The direction has unit length, since 0.36 + 0.64 = 1.
        cl->vector = {0.6f, 0.8f};
        add(c);
        zitem* m = nullptr;
        item_new(&m, TMASK);
        zmaskitem* mk = item_as_mask(m);
        mk->line = 1000;
        mk->type = 6;
        mk->origin = {5, 5};
        mk->direction = {1, 0};
        mk->length1 = 40;
        mk->length2 = 20;
        add(m);
        zitemtree* sub = add_section("SUB", 2000);
        add(line_item(100, 1, 1, 2, 2), sub);
        add(text_item(150, "inside", 3.0f, 0), sub);
        zitemtree* inner = add_section("INNER", 200, sub);
        add(arc_item(100, 0, 0, 5, 1.0f, -2.0f), inner);
        add_section("EMPTY", 300, sub);
        add(line_item(400, 7, 7, 8, 8), sub);
        zitem* inc = item_new_section();
        zsectitem* is = item_as_section(inc);
        is->line = 3000;
        // Only the six letters are copied. The name is a field of ten characters padded with
        // blanks and not a terminated string, as the reading test below shows by taking all ten.
        std::memcpy(is->name, "PLACED", 6);
        is->include = 1;
        std::strcpy(is->path, "PART.KVD");
        // The first two numbers are the shift and the other four the matrix, here the identity, so
        // the include is moved by 100 and 50 without turning or scaling.
        is->placement = ztransform_tag{100, 50, 1, 0, 0, 1};
        add(inc);
        add(line_item(4000, -5, -5, 5, 5));
    }
};

TEST_F(OldWsTest, ADesignSavedAndOpenedAgainHasTheSameItems)
{
    build_design();
    // The document is made current while its variables are set and released again before the save.
    current_doc_set(doc_);
    ASSERT_EQ(var_set_real(doc_, "A", 1.5f), 1);
    ASSERT_EQ(var_set_real(doc_, "AB12", 7.0f), 1);
    // The text has 79 characters, so it fills two chunks of 32 and puts 15 into a third. The empty
    // text after it covers the other end of the range.
    ASSERT_EQ(var_set_string(doc_, "T$", "a text variable of some length, longer than two chunks of thirty-two characters"), 1);
    ASSERT_EQ(var_set_string(doc_, "E$", ""), 1);
    ASSERT_EQ(var_set_real(doc_, "LONGER", 3.0f), 1);   // more than four characters
    ASSERT_EQ(var_set_real(doc_, "ABCDE", 3.0f), 1);
    ASSERT_EQ(var_set_string(doc_, "ABCD$", "x"), 1);   // five with the "$"
    ASSERT_EQ(var_define(doc_, "R."), 1);               // records are not kept
    current_doc_set(nullptr);
    std::vector<std::string> before = describe(doc_);
    // The fixed count guards the comparison further down, which would also hold for two lists that
    // were both empty or cut short.
    ASSERT_EQ(before.size(), 26u);

    save();
    EXPECT_EQ(doc_->format_code, 2);
    EXPECT_EQ(doc_->store_size, 240);
    EXPECT_EQ(files(), (std::vector<std::string>{"MAIN.KVD"}));   // no file left beside it
    std::vector<uint8_t> bytes = read_bytes(doc_->name);
    ASSERT_GE(bytes.size(), 10u * PS_PAGE);
    EXPECT_EQ(bytes.size() % PS_PAGE, 0u);

    zdoc_tag* back = open(doc_->name);
    // The whole tree is compared through its description, so a change in order or nesting shows up
    // as well as a changed item.
    EXPECT_EQ(describe(back), before);
    float v = 0;
    EXPECT_EQ(var_get_real(back, "A", &v), 1);
    EXPECT_FLOAT_EQ(v, 1.5f);
    EXPECT_EQ(var_get_real(back, "AB12", &v), 1);
    EXPECT_FLOAT_EQ(v, 7.0f);
    char text[PS_TEXT_MAX + 1];
    EXPECT_EQ(var_get_string(back, "T$", text), 1);
    EXPECT_STREQ(text, "a text variable of some length, longer than two chunks of thirty-two characters");
    EXPECT_EQ(var_get_string(back, "E$", text), 1);
    EXPECT_STREQ(text, "");
    // The names that do not fit the format are left out of the file without failing the save.
    // AB12, with exactly four characters, is the longest name here that is kept.
    for (const char* dropped : {"LONGER", "ABCDE", "ABCD$", "R."})
        EXPECT_FALSE(var_exists(back, dropped)) << dropped;
    msgcode_clear();
    EXPECT_EQ(code(), "      ");
}

TEST_F(OldWsTest, ReadingTurnsMirroredTextsAndRepacksNumberFormats)
{
    // Mirroring swaps the sides: -2.5 with justification 6 has to come back as 2.5 with 8, while
    // the centred 7 stays 7 because its mirror image is itself.
    add(text_item(100, "mirrored", -2.5f, 6));
    add(text_item(200, "centred", -2.5f, 7));
    uint16_t fmt = 0;
    // The format goes in with width 8 and two decimals and is expected back with three decimals,
    // while letter and width stay the same.
    numfmt_pack('F', 8, 2, &fmt);
    add(dimension_item(300, TRADIUS, fmt));
    save();
    zdoc_tag* back = open(doc_->name);
    zitemtree* t1 = section_find_line(back->root, 100);
    zitemtree* t2 = section_find_line(back->root, 200);
    zitemtree* d = section_find_line(back->root, 300);
    ASSERT_TRUE(t1 && t2 && d);
    EXPECT_FLOAT_EQ(item_as_text(t1->item)->size, 2.5f);
    EXPECT_EQ(item_as_text(t1->item)->just, 8);
    EXPECT_EQ(item_as_text(t2->item)->just, 7);
    char letter = 0;
    int width = 0, decimals = 0;
    numfmt_unpack(item_as_dim(d->item)->numfmt, &letter, &width, &decimals);
    EXPECT_EQ(letter, 'F');
    EXPECT_EQ(width, 8);
    EXPECT_EQ(decimals, 3);
    EXPECT_EQ(d->item->kind, TRADIUS);
    EXPECT_EQ(item_as_dim(d->item)->dim_kind, TRADIUS);
}

TEST_F(OldWsTest, BeziersAreWrittenAsArcsAndPicturesNotAtAll)
{
    zitem* b = nullptr;
    item_new(&b, TBEZIER);
    zbezier* bz = item_as_bezier(b);
    bz->line = 100;
    bz->type = 2;
    bz->start = {0, 0};
    bz->control1 = {10, 20};
    bz->control2 = {30, 20};
    bz->end = {40, 0};
    add(b);
    zitem* pic = nullptr;
    item_new(&pic, TIMAGE);
    pic->line = 200;
    add(pic);
    save();
    zdoc_tag* back = open(doc_->name);
    zitem* list = nullptr;
    section_item_list(back->root, &list);
    int n = 0;
    for (zitem* it = list; it != nullptr; it = it->link) {
        EXPECT_EQ(it->kind, TLINE);
        EXPECT_EQ(it->line, 100);
        ++n;
    }
    EXPECT_GE(n, 1);
    for (zitem* it = list; it != nullptr;) {
        // The list is threaded through the items themselves, which the tree still holds, so it is
        // taken apart and not freed. The next item has to be fetched before the link is cleared.
        zitem* next = it->link;
        it->link = nullptr;
        it = next;
    }
}

TEST_F(OldWsTest, EmptySectionsAndIncludesCloseOnTheNextRead)
{
    add_section("EMPTY", 100);
    zitem* inc = item_new_section();
    zsectitem* is = item_as_section(inc);
    is->line = 200;
    std::memcpy(is->name, "PLACED", 6);
    is->include = 1;
    std::strcpy(is->path, "PART.KVD");
    is->placement = ztransform_tag{0, 0, 1, 0, 0, 1};
    add(inc);
    save();
    int16_t size = 0;
    oldws_open(doc_->name, nullptr, &size);
    ASSERT_EQ(code(), "      ");
    oldws_read_begin();
    oldws_read_advance();
    // The items are read here without oldws_read_design, so the test sets the depth itself: 1
    // stands for the open root section. Each section read adds a level and each null item takes
    // one away, which ends the loop at 0.
    recstore_get()->depth = 1;
    std::vector<std::string> seen;
    while (recstore_get()->depth != 0) {
        zitem* it = nullptr;
        oldws_item_read(&it);
        if (it->kind == TSECTION)
            seen.push_back(std::string(item_as_section(it)->name, 10) +
                           (item_as_section(it)->include ? " include " + std::string(item_as_section(it)->path) : ""));
        else
            seen.push_back(std::to_string(it->kind));
        // Every read hands over an item that the caller has to free, the null items included.
        item_free(&it);
    }
    oldws_close();
    // The two sections have no members, so each is followed at once by its null item. The last "0"
    // closes the root after the records have run out.
    EXPECT_EQ(seen, (std::vector<std::string>{"EMPTY     ", "0", "PLACED     include PART.KVD", "0", "0"}));
}

TEST_F(OldWsTest, NestedSectionsComposeTheirPlacements)
{
    std::string p = path("NESTED.KVD");
    zsize_tag box{0, 0, 0, 0};
    oldws_create(p.c_str(), nullptr, 100, 0, &box);
    ASSERT_EQ(code(), "      ");
    zrecstore* s = recstore_get();
    // Sections written by other releases carry placements: set them by hand.
    auto place = [&](const float* six) {
        // The record patched is that of the innermost open section, so this has to run directly
        // after the section item is written and before another level is opened or closed. The page
        // is loaded again first, as the position counts within it.
        ASSERT_TRUE(store_page_load(s->sect->logical));
        field_put_reals6(s->sect->pos, PSR_SECTION, PSF_XFORM, six);
        store_page_put();
    };
    zitem* outer = item_new_section();
    std::memcpy(item_as_section(outer)->name, "OUTER", 5);
    item_as_section(outer)->line = 100;
    oldws_item_write(outer);
    const float shift[6] = {10, 0, 1, 0, 0, 1};
    place(shift);
    zitem* inner = item_new_section();
    std::memcpy(item_as_section(inner)->name, "INNER", 5);
    item_as_section(inner)->line = 100;
    oldws_item_write(inner);
    const float twice[6] = {0, 0, 2, 0, 0, 2};
    place(twice);
    zitem* line = bridged(line_item(100, 0, 0, 1, 0), 1, {0}, 0.25f);
    oldws_item_write(line);
    zitem* end = nullptr;
    // The same null item is written twice: the first write closes INNER and the second OUTER.
    item_new(&end, TNULL);
    oldws_item_write(end);
    oldws_item_write(end);
    // The header is written while the store is still open, and the flush comes before the close,
    // so that changed pages reach the file. The cache is forgotten last, which makes the read
    // below take its pages from the file.
    pagestore_header_write();
    page_cache_flush();
    pagestore_close();
    page_cache_forget();
    oldws_levels_release();
    item_free(&outer);
    item_free(&inner);
    item_free(&line);
    item_free(&end);
    ASSERT_EQ(code(), "      ");

    zdoc_tag* back = open(p);
    zitemtree* o = section_find_line(back->root, 100);
    ASSERT_NE(o, nullptr);
    zitemtree* i = section_find_line(o, 100);
    ASSERT_NE(i, nullptr);
    zitemtree* l = section_find_line(i, 100);
    ASSERT_TRUE(l != nullptr && l->item != nullptr);
    const zlineitem* li = item_as_line(l->item);
    // The inner placement has to be applied before the outer one: the line from 0 to 1 is doubled
    // to 0 to 2, then moved to 10 to 12. The other order would give 20 to 22. The gap width goes
    // from 0.25 to 0.5 in the same way.
    EXPECT_NEAR(li->seg.start.x, 10.0f, 1e-5f);
    EXPECT_NEAR(li->seg.end.x, 12.0f, 1e-5f);
    EXPECT_NEAR(li->seg.length, 2.0f, 1e-5f);
    zbridgework w;
    bridge_pattern_of_item(l->item, &w);
    EXPECT_NEAR(w.width, 0.5f, 1e-6f);   // the gap width is scaled with the placement
}

// Variables of the older form: no long-text area, two characters in the head
// record and eight in each continuation record.
TEST_F(OldWsTest, OlderInlineTextsOfVariablesAreRead)
{
    std::string p = path("INLINE.KVD");
    pagestore_init();
    pagestore_create(p.c_str(), nullptr, 100);
    ASSERT_EQ(code(), "      ");
    zrecstore* s = recstore_get();
    int16_t members = 0, pos = 0, recno = 0, vars = 0;
    // The store is put together record by record: an area for the root's members, the root section
    // that names it, then the variable area and the head record that names that one. No long-text
    // area is made, which is what marks the older form.
    store_area_new(0, &members);
    store_record_new(s->anchors[2], PSR_SECTION, &pos, &recno);
    field_put_int(pos, PSR_SECTION, PSF_AREA, members);
    store_page_put();
    store_area_new(PSR_VARIABLE, &vars);
    store_record_new(s->anchors[2], PSR_VARHEAD, &pos, &recno);
    field_put_int(pos, PSR_VARHEAD, PSF_HEAD_AREA, vars);
    store_page_put();
    const std::string value = "Hello, oldie!";
    int16_t head = 0, more1 = 0, more2 = 0, real = 0;
    int16_t head_pos = 0, more1_pos = 0, more2_pos = 0, real_pos = 0;
    // All four records are made first, because the links need the numbers of records further on.
    // Each page is given back at once, and the records are found again by number when they are
    // filled.
    store_fixed_record_new_area(vars, &head_pos, &head);
    store_page_put();
    store_fixed_record_new_area(vars, &more1_pos, &more1);
    store_page_put();
    store_fixed_record_new_area(vars, &more2_pos, &more2);
    store_page_put();
    store_fixed_record_new_area(vars, &real_pos, &real);
    store_page_put();
    int16_t c1 = 0, c2 = 0, type = 0, len = 0;
    int flen = 0;
    ASSERT_TRUE(store_record_locate(head, &type, &len, &pos));
    varname_code_encode("G$", 2, &c1, &c2);
    field_put_int(pos, PSR_VARIABLE, PSF_VAR_CODE1, c1);
    field_put_int(pos, PSR_VARIABLE, PSF_VAR_CODE2, static_cast<int16_t>(c2 - 80));
    // The link from the head to its first continuation is the negated record number; the link from
    // there to the second is the plain number.
    field_put_int(pos, PSR_VARIABLE, PSF_VAR_LINK, static_cast<int16_t>(-more1));
    int at = field_bytes_get(pos, PSR_VARIABLE, PSF_VAR_INLINE, &flen);
    // Field positions count from 1 and the byte buffer from 0. The length takes the two bytes at
    // indexes at - 1 and at, so the text starts at index at + 1. The 13 characters are divided as
    // 2 in the head, 8 in the first continuation and 3 in the second.
    data_put16(at, static_cast<int16_t>(value.size()));
    std::memcpy(s->data.bytes.data() + at + 1, value.data(), 2);
    store_page_put();
    ASSERT_TRUE(store_record_locate(more1, &type, &len, &pos));
    field_put_int(pos, PSR_VARIABLE, PSF_VAR_LINK, more2);
    at = field_bytes_get(pos, PSR_VARIABLE, PSF_VAR_MORE, &flen);
    std::memcpy(s->data.bytes.data() + at - 1, value.data() + 2, 8);
    store_page_put();
    ASSERT_TRUE(store_record_locate(more2, &type, &len, &pos));
    at = field_bytes_get(pos, PSR_VARIABLE, PSF_VAR_MORE, &flen);
    std::memcpy(s->data.bytes.data() + at - 1, value.data() + 10, 3);
    store_page_put();
    ASSERT_TRUE(store_record_locate(real, &type, &len, &pos));
    varname_code_encode("X", 1, &c1, &c2);
    field_put_int(pos, PSR_VARIABLE, PSF_VAR_CODE1, c1);
    field_put_int(pos, PSR_VARIABLE, PSF_VAR_CODE2, static_cast<int16_t>(c2 - 40));
    field_put_int(pos, PSR_VARIABLE, PSF_VAR_LINK, 1);
    field_put_real(pos, PSR_VARIABLE, PSF_VAR_REAL, 4.25f);
    store_page_put();
    pagestore_header_write();
    page_cache_flush();
    pagestore_close();
    page_cache_forget();
    ASSERT_EQ(code(), "      ");

    zdoc_tag* back = open(p);
    char text[PS_TEXT_MAX + 1];
    EXPECT_EQ(var_get_string(back, "G$", text), 1);
    EXPECT_EQ(std::string(text), value);
    float v = 0;
    EXPECT_EQ(var_get_real(back, "X", &v), 1);
    EXPECT_FLOAT_EQ(v, 4.25f);
}

TEST_F(OldWsTest, AStoreThatRunsOutOfPagesIsSavedAgainAtTheNextSize)
{
    for (int i = 1; i <= 2000; ++i)
        add(line_item(i, static_cast<float>(i), 0, static_cast<float>(i), 10));
    // The console file lies in the same directory as the saved document, which is why it appears
    // in the file list below.
    ConsoleFile console(path("console.txt"));
    oldws_save(doc_, 240, nullptr);
    EXPECT_EQ(code(), "      ");
    EXPECT_EQ(doc_->store_size, 500);
    std::string shown = console.text();
    EXPECT_NE(shown.find("Workspace full at size 240"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" ... attempting to save with size 500"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Saved as old format workspace in file "), std::string::npos) << shown;
    EXPECT_EQ(files(), (std::vector<std::string>{"MAIN.KVD", "console.txt"}));
    zdoc_tag* back = open(doc_->name);
    zitem* list = nullptr;
    section_item_list(back->root, &list);
    int n = 0;
    for (zitem* it = list; it != nullptr;) {
        zitem* next = it->link;
        it->link = nullptr;
        it = next;
        // The count is taken while the list is taken apart, since the links are gone afterwards.
        ++n;
    }
    EXPECT_EQ(n, 2000);
}

// The fallback is a plain function pointer, so the lambda set below cannot capture anything and
// reports through these two globals.
zdoc_tag* g_fallback_doc = nullptr;
int g_fallback_calls = 0;

TEST_F(OldWsTest, ADesignTooLargeForTheLargestStoreFallsBack)
{
    // The answer is the first of 240, 500, 800 and 1200 above the given size, so 1000, which is
    // not a step itself, leads to 1200, and from 1200 there is no larger one.
    EXPECT_EQ(oldws_next_size(16), 240);
    EXPECT_EQ(oldws_next_size(240), 500);
    EXPECT_EQ(oldws_next_size(1000), 1200);
    EXPECT_EQ(oldws_next_size(1200), 0);
    for (int i = 1; i <= 7000; ++i)
        add(line_item(i, static_cast<float>(i), 0, static_cast<float>(i), 10));
    // Three recognisable bytes stand in the target's place, so that any write to it before a try
    // has succeeded would be noticed.
    write_bytes(doc_->name, {'O', 'L', 'D'});
    g_fallback_doc = nullptr;
    g_fallback_calls = 0;
    oldws_fallback_set([](zdoc_tag* d) {
        g_fallback_doc = d;
        ++g_fallback_calls;
    });
    ConsoleFile console(path("console.txt"));
    // Starting at 1000 leaves two tries, at 1000 and at 1200, before the fallback runs once.
    oldws_save(doc_, 1000, nullptr);
    EXPECT_EQ(code(), "FDPPHF");
    EXPECT_EQ(g_fallback_calls, 1);
    EXPECT_EQ(g_fallback_doc, doc_);
    EXPECT_NE(doc_->format_code, 2);
    std::string shown = console.text();
    EXPECT_NE(shown.find("Workspace full at size 1000"), std::string::npos) << shown;
    EXPECT_NE(shown.find("attempting to save with size 1200"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Workspace full at size 1200"), std::string::npos) << shown;
    // The file that was there is untouched, and no try is left behind.
    EXPECT_EQ(read_bytes(doc_->name), (std::vector<uint8_t>{'O', 'L', 'D'}));
    EXPECT_EQ(files(), (std::vector<std::string>{"MAIN.KVD", "console.txt"}));
    msgcode_clear();
}

TEST_F(OldWsTest, DefinitionsThatContradictTheFieldsStopEachArrowOnly)
{
    std::vector<RecType> table = recdefs_table();
    table[8].fields[0].length = 20;   // field 15 of type 9
    std::string defs = path("RECDEFS");
    write_bytes(defs, recdefs_bytes(table));
    // Both the save and the later read take their definitions from this file, so the altered
    // length stops the arrow's data in each direction.
    setenv("RECDEFS", defs.c_str(), 1);
    zitem* a = nullptr;
    item_new(&a, TARROW);
    a->line = 100;
    item_as_arrow(a)->head_size = 3;
    add(a);
    add(line_item(200, 0, 0, 1, 1));
    testing::internal::CaptureStdout();
    oldws_save(doc_, 100, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    // The fault is shown on the console but sets no message code, so the save goes on to the line
    // that follows the arrow.
    EXPECT_EQ(code(), "      ");
    EXPECT_NE(out.find("### Internal error  -  Error code = ADDLEN"), std::string::npos) << out;
    testing::internal::CaptureStdout();
    zdoc_tag* back = open(doc_->name);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error code = ADDLEN"), std::string::npos);
    ASSERT_NE(section_find_line(back->root, 200), nullptr);
    // The arrow's line number was part of the data that was lost, so it is looked up under 0
    // instead of 100.
    zitemtree* arrow = section_find_line(back->root, 0);
    ASSERT_NE(arrow, nullptr);   // the arrow's record is there, its data is not
    EXPECT_EQ(arrow->item->kind, TARROW);
    EXPECT_FLOAT_EQ(item_as_arrow(arrow->item)->head_size, 0.0f);
}

TEST_F(OldWsTest, ASectionWithConstructionLinesCountsThemInItsExtentState)
{
    zitemtree* sub = add_section("SUB", 100);
    add(line_item(100, 0, 0, 10, 10), sub);
    for (int i = 0; i < 2; ++i) {
        zitem* c = nullptr;
        item_new(&c, TCONLINE);
        c->line = static_cast<int16_t>(200 + i);
        item_as_conline(c)->vector = {1, 0};
        add(c, sub);
    }
    add_section("EMPTY", 200);
    zitemtree* only = add_section("ONLY", 300);
    zitem* c = nullptr;
    item_new(&c, TCONLINE);
    c->line = 100;
    item_as_conline(c)->vector = {0, 1};
    add(c, only);
    save();
    int16_t size = 0;
    oldws_open(doc_->name, nullptr, &size);
    ASSERT_EQ(code(), "      ");
    zrecstore* s = recstore_get();
    oldws_read_begin();
    std::vector<int16_t> states;
    while (oldws_read_advance()) {
        if (s->read->type != PSR_SECTION)
            continue;
        // The start value of -1 is not an extent state, so a field that was not filled in would
        // show in the list.
        int16_t state = -1;
        zsize_tag box{};
        field_get_box(s->read->pos, PSR_SECTION, PSF_EXTENT, &state, &box);
        states.push_back(state);
        if (state == 3 + 4 * 2) {
            EXPECT_FLOAT_EQ(box.xmax, 10.0f);
            EXPECT_FLOAT_EQ(box.ymax, 10.0f);
        }
    }
    oldws_close();
    // A section with an extent has 3, and each construction line adds 4. SUB, with one line and
    // two construction lines, gives 3 + 4 * 2 = 11, EMPTY gives 0, and ONLY, with a single
    // construction line and no extent, gives 4.
    EXPECT_EQ(states, (std::vector<int16_t>{3 + 4 * 2, 0, 4}));
}

TEST_F(OldWsTest, AHeaderLongerThanItsPagesMakesTheStoreGrow)
{
    // 2,000 construction lines fit 340 pages, but their 16 directory pages
    // do not fit the one header page of that size.
    for (int i = 1; i <= 2000; ++i) {
        zitem* c = nullptr;
        item_new(&c, TCONLINE);
        c->line = static_cast<int16_t>(i);
        item_as_conline(c)->point = {static_cast<float>(i), 0};
        item_as_conline(c)->vector = {0, 1};
        add(c);
    }
    oldws_save(doc_, 340, nullptr);
    EXPECT_EQ(code(), "      ");
    // The next step above 340 is 500, although 340 is not a step itself.
    EXPECT_EQ(doc_->store_size, 500);
    zdoc_tag* back = open(doc_->name);
    EXPECT_NE(section_find_line(back->root, 2000), nullptr);
}

TEST_F(OldWsTest, SavesThatCannotBeCompletedLeaveTheTargetAlone)
{
    add(line_item(100, 0, 0, 1, 1));
    write_bytes(doc_->name, {'O', 'L', 'D'});
    // No record definitions.
    setenv("RECDEFS", path("NONE").c_str(), 1);
    testing::internal::CaptureStdout();
    oldws_save(doc_, 100, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "### Internal error  -  Error code = ADROPN\n");
    EXPECT_EQ(code(), "UFANEX");
    EXPECT_EQ(read_bytes(doc_->name), (std::vector<uint8_t>{'O', 'L', 'D'}));
    EXPECT_EQ(files(), (std::vector<std::string>{"MAIN.KVD"}));
    msgcode_clear();
    unsetenv("RECDEFS");
    // A stream that refuses to be written.
    static const zblockio refusing{&MemStream::read, [](int32_t, int32_t, const void*, int32_t) { return -1; },
                                   &MemStream::seek};
    MemStream::reset();
    oldws_save(doc_, 100, &refusing);
    EXPECT_EQ(code(), "UIFWRT");
    EXPECT_NE(doc_->format_code, 2);
    msgcode_clear();
}

TEST_F(OldWsTest, FilesThatAreNoPageStoresAreRefused)
{
    std::string p = path("NOT.KVD");
    write_bytes(p, std::vector<uint8_t>(512, 0));
    // The size starts at 7 so that the check for 0 proves the failed open has set it.
    int16_t size = 7;
    oldws_open(p.c_str(), nullptr, &size);
    EXPECT_EQ(code(), "UIFWSP");
    EXPECT_EQ(size, 0);
    EXPECT_EQ(recstore_get()->file, nullptr);
    msgcode_clear();
    oldws_open(path("MISSING.KVD").c_str(), nullptr, &size);
    EXPECT_EQ(code(), "UFANEX");
    msgcode_clear();
    float v = 1;
    // With no store open there is no current variable either, and asking for its value has to end
    // in a code.
    oldws_var_real(&v);
    EXPECT_EQ(code(), "UIVUND");
    msgcode_clear();
}

// ---- Stores from outside that contradict themselves

class OldWsBadTest : public OldWsTest {
protected:
    // Saves a small design and gives the file's bytes.
    std::vector<uint8_t> saved()
    {
        // The small design has items before and inside a section and one variable of each kind, so
        // every damaged copy still holds sound records beside the damaged one.
        add(line_item(100, 0, 0, 10, 0));
        add(line_item(200, 0, 0, 0, 10));
        zitemtree* sub = add_section("SUB", 300);
        add(line_item(100, 1, 1, 2, 2), sub);
        current_doc_set(doc_);
        var_set_string(doc_, "T$", "some text");
        var_set_real(doc_, "X", 2.0f);
        current_doc_set(nullptr);
        save(100);
        return read_bytes(doc_->name);
    }
    static void put16(std::vector<uint8_t>& b, int physical, int pos, int16_t v)
    {
        // Pages and positions both count from 1, and numbers are stored with the high byte first:
        // 30000, which is 0x7530, is written as 0x75 and then 0x30.
        size_t at = static_cast<size_t>(physical - 1) * PS_PAGE + static_cast<size_t>(pos - 1);
        b[at] = static_cast<uint8_t>((static_cast<uint16_t>(v) >> 8) & 0xFF);
        b[at + 1] = static_cast<uint8_t>(v & 0xFF);
    }
    // Opens the saved file and hands the control block to `find` to learn where to patch.
    void inspect(const std::function<void(zrecstore*)>& find)
    {
        int16_t size = 0;
        oldws_open(doc_->name, nullptr, &size);
        ASSERT_EQ(code(), "      ");
        // The positions a test needs are valid only while the store is open, so the callback has
        // to copy them into its own variables before the close.
        find(recstore_get());
        oldws_close();
    }
    // Reads a patched file to its end; gives the fault stops shown.
    std::string read_patched(const std::vector<uint8_t>& bytes, zdoc_tag** out = nullptr)
    {
        std::string p = path("BAD.KVD");
        write_bytes(p, bytes);
        testing::internal::CaptureStdout();
        // The helper called here expects a blank message code, so these tests also require that
        // the damage is reported as a fault stop on the console and does not end the reading.
        zdoc_tag* d = open(p);
        if (out != nullptr)
            *out = d;
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(OldWsBadTest, ATextLengthBeyondTheBufferIsRefused)
{
    std::vector<uint8_t> bytes = saved();
    int physical = 0, at = 0;
    inspect([&](zrecstore* s) {
        oldws_var_first();
        int32_t key = 0;
        // The first call stays on the record that oldws_var_first found; later calls pass false to
        // move on. A key of 0 means the variables have run out.
        oldws_var_next_name(true, &key);
        int offset = 0, kind = 0, len = 0;
        // The first variable in the area is T$ or X: find T$ by its kind.
        while (key != 0 && varname_part_kind(key) != VARKIND_STRING)
            oldws_var_next_name(false, &key);
        ASSERT_NE(key, 0);
        recdef_field_find(PSR_VARIABLE, PSF_VAR_LENGTH, &offset, &kind, &len);
        physical = s->data.physical;
        // The position is that of the current variable's record plus the offset of the length
        // field within it, on the page that is loaded at this moment.
        at = s->var_pos + offset;
    });
    put16(bytes, physical, at, 30000);
    zdoc_tag* back = nullptr;
    std::string out = read_patched(bytes, &back);
    EXPECT_NE(out.find("Error code = ADDLEN"), std::string::npos) << out;
    char text[PS_TEXT_MAX + 1];
    // The variable itself is still created, with an empty text, and the one beside it keeps its
    // value.
    EXPECT_EQ(var_get_string(back, "T$", text), 1);
    EXPECT_STREQ(text, "");
    float v = 0;
    EXPECT_EQ(var_get_real(back, "X", &v), 1);
    EXPECT_FLOAT_EQ(v, 2.0f);
}

// A store cut short (a page or more missing, or part of page 1) is refused
// with "UIFEOF" instead of reading as an empty design; the file stays.
TEST_F(OldWsBadTest, ACutStoreIsRefusedAsEndOfFile)
{
    const std::vector<uint8_t> bytes = saved();
    ASSERT_GT(bytes.size(), 4u * PS_PAGE);
    // The three cuts are one missing page at the end, a break 100 bytes into the fifth page, and
    // 20 bytes in all.
    const size_t lengths[] = {bytes.size() - PS_PAGE, 4 * PS_PAGE + 100, 20};
    for (size_t n : lengths) {
        std::string p = path("CUT.KVD");
        write_bytes(p, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
        zdoc_tag* d = new_doc("CUTREAD.KVD");
        int16_t size = 0;
        // Console output is collected and dropped, because the test looks only at the message
        // code, which any of the reading steps may set.
        testing::internal::CaptureStdout();
        oldws_open(p.c_str(), nullptr, &size);
        if (msgcode_ok())
            oldws_read_begin();
        if (msgcode_ok())
            oldws_read_design(d);
        if (msgcode_ok())
            oldws_read_variables(d);
        oldws_close();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(code(), "UIFEOF") << n;
        msgcode_clear();
        EXPECT_EQ(read_bytes(p).size(), n);
    }
}

TEST_F(OldWsBadTest, APageChainThatLoopsEndsTheWalk)
{
    std::vector<uint8_t> bytes = saved();
    int physical = 0, logical = 0;
    inspect([&](zrecstore* s) {
        int16_t addr = 0, type = 0, pos = 0;
        // Asking for the first record of the root's area also loads its page, whose physical
        // number gives the place in the file and whose logical number is what links hold.
        store_area_first(s->root_place->area, &addr, &type, &pos, nullptr);
        physical = s->data.physical;
        logical = s->data.logical;
    });
    put16(bytes, physical, 3, static_cast<int16_t>(logical));   // the page's next link: itself
    zdoc_tag* back = nullptr;
    std::string out = read_patched(bytes, &back);
    EXPECT_NE(out.find("Error code = ADPPMP"), std::string::npos);
    // The records on the page are read before its link is followed, so the items are kept although
    // the chain leads back to itself.
    EXPECT_NE(section_find_line(back->root, 100), nullptr);
}

TEST_F(OldWsBadTest, ASectionWhoseMembersHoldItIsReadEmpty)
{
    std::vector<uint8_t> bytes = saved();
    int physical = 0, at = 0, root_area = 0;
    inspect([&](zrecstore* s) {
        root_area = s->root_place->area;
        oldws_read_begin();
        while (oldws_read_advance() && s->read->type != PSR_SECTION) {
        }
        ASSERT_EQ(s->read->type, PSR_SECTION);
        int offset = 0, kind = 0, len = 0;
        recdef_field_find(PSR_SECTION, PSF_AREA, &offset, &kind, &len);
        int16_t t = 0, l = 0, pos = 0;
        // The record is located again so that its page is the loaded one when the physical number
        // is taken.
        store_record_locate(s->read->record, &t, &l, &pos);
        physical = s->data.physical;
        at = pos + offset;
    });
    // SUB now names the root's own member area, so following it would enter SUB again without end.
    put16(bytes, physical, at, static_cast<int16_t>(root_area));
    zdoc_tag* back = nullptr;
    std::string out = read_patched(bytes, &back);
    EXPECT_NE(out.find("Error code = ADPPMP"), std::string::npos);
    zitemtree* sub = section_find_line(back->root, 300);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(section_find_line(sub, 100), nullptr);
}

// Seeds of the page-store fuzz target: KVD_WRITE_CORPUS=1 writes them again.
TEST_F(OldWsTest, WritesTheFuzzSeeds)
{
    const char* w = std::getenv("KVD_WRITE_CORPUS");
    // Without the variable the test is skipped, so an ordinary run leaves the seed files as they
    // are.
    if (w == nullptr || w[0] != '1')
        GTEST_SKIP();
    std::string dir = std::string(KVD_DATA_DIR) + "/../fuzz/corpus/pagestore";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    add(line_item(100, 0, 0, 10, 0));
    save(16);
    write_bytes(dir + "/line", read_bytes(doc_->name));
    // The design is added to the document that already holds the first seed's line, so the second
    // seed contains more than the design alone.
    build_design();
    current_doc_set(doc_);
    var_set_real(doc_, "A", 1.5f);
    var_set_string(doc_, "T$", "text");
    current_doc_set(nullptr);
    save(16);
    write_bytes(dir + "/design", read_bytes(doc_->name));
}

}  // namespace
