// Tests of the record stream: a design with every item kind is written and
// its records read back carry the items' fields; line-number and rule-type
// records, long texts, section and include tables, bridge-pattern tables,
// records that would cross a block, and records of codes the reader does
// not know.

#include "kernel/files/record_stream.h"

#include <algorithm>
#include <cmath>

#include "kernel/files/cmd_store.h"
#include "kernel/files/embedded.h"
#include "kernel/files/files_test_fixture.h"
#include "kernel/files/var_save.h"
#include "kernel/core/textchain.h"
#include "kernel/core/bridge_pattern.h"
#include "kernel/model/image_record.h"
#include "kernel/model/picture.h"
#include "kernel/runtime/block_cache.h"

namespace {

class RecordStreamTest : public WsFileTest {
protected:
    void TearDown() override
    {
        // The loop takes a reference to the vector's pointer because item_free wants the address
        // of the pointer. An image gives up its picture first, while the item that leads to it
        // still exists, and the base fixture is torn down after the items are gone.
        for (zitem*& it : owned_) {
            if (it->kind == TIMAGE)
                picture_release(item_as_image(it));
            item_free(&it);
        }
        WsFileTest::TearDown();
    }

    // The cast to T is unchecked, so the caller must pair the structure with its item kind, as
    // zlineitem goes with TLINE. The item is entered in owned_ here and must not be entered a
    // second time, or TearDown would free it twice. Line and type are narrowed to 16 bits, so a
    // line number above 32767 does not survive.
    template <typename T>
    T* make(zitemtype kind, int line, int type = 0)
    {
        zitem* it = nullptr;
        item_new(&it, kind);
        it->line = static_cast<int16_t>(line);
        it->type = static_cast<int16_t>(type);
        owned_.push_back(it);
        return static_cast<T*>(it);
    }
    // The name is padded with spaces and has no terminating zero, which is how the section table
    // shows it again ("ALPHA" and five spaces). It must not be longer than section_name_len, since
    // the copy takes its whole length. The extent is x min, x max, y min, y max; the placement is
    // the shift followed by an identity matrix.
    zsectitem* section(int line, const char* name, int sclass = 0)
    {
        zsectitem* s = make<zsectitem>(TSECTION, line);
        std::memset(s->name, ' ', section_name_len);
        std::memcpy(s->name, name, std::strlen(name));
        s->sclass = static_cast<int16_t>(sclass);
        s->extent = {0.0f, 10.0f, -1.0f, 5.0f};
        s->placement = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
        return s;
    }
    zitem* null_item()
    {
        zitem* it = nullptr;
        item_new(&it, TNULL);
        owned_.push_back(it);
        return it;
    }
    // Makes a straight line. The radius of -1 goes with that, and a test that wants an arc
    // overwrites centre, radius and sweep afterwards. The length is the chord from a to b, so an
    // arc keeps the chord there unless the test sets the length too.
    zlineitem* line(int number, zcoord_tag a, zcoord_tag b, int type = 1)
    {
        zlineitem* l = make<zlineitem>(TLINE, number, type);
        l->pointage = 2;
        l->seg.start = a;
        l->seg.end = b;
        l->seg.radius = -1.0f;
        l->seg.length = std::hypot(b.x - a.x, b.y - a.y);
        return l;
    }
    // The x position equals the line number, so texts with different numbers can be told apart by
    // position. The letters run from a to z and start over, so bytes lost or swapped where records
    // are joined shift the pattern and show up in a comparison, except for a loss of a multiple of
    // 26.
    zplottext* text(int number, int length)
    {
        zplottext* t = make<zplottext>(TPLOTTEXT, number, 2);
        t->size = 2.5f;
        t->angle = 0.25f;
        t->slant = 0.1f;
        t->pos = {static_cast<float>(number), 3.0f};
        t->just = 6;
        t->expansion = 1.0f;
        std::string s;
        for (int i = 0; i < length; ++i)
            s += static_cast<char>('a' + i % 26);
        textblk_new(s.data(), length, &t->text);
        return t;
    }

    // Writes the items as the item part of a new file with the standard parts.
    void write_items(const std::string& p, const std::vector<zitem*>& items, int save_mode = 0)
    {
        // The items must include the closing null item, which ends the item part before the bridge
        // tables follow it. The tables come after the items because the records refer to patterns
        // by number, and those numbers arise while the items are written. Six blanks from code()
        // mean that no message was raised.
        zwsfile* ws = create(p, save_mode, WS_DESIGN_PARTS);
        for (zitem* it : items)
            item_write(doc(), nullptr, it, ws);
        EXPECT_EQ(code(), "      ");
        bridge_tables_write(nullptr, ws, 1);
        bridge_tables_write(nullptr, ws, 2);
        EXPECT_EQ(code(), "      ");
        wsfile_close(&ws);
    }

    // Every record of the item part.
    std::vector<zwsrecord> read_records(const std::string& p)
    {
        // Each record is copied into the vector, because the reader decodes the next one into the
        // same buffer of the descriptor.
        std::vector<zwsrecord> out;
        zwsfile* ws = open_read(p);
        if (ws == nullptr)
            return out;
        int32_t end = ws->parts.end[WSPART_STREAM];
        // wsfile_begin decoded the first record already.
        while (msgcode_ok() && ws->rec.code != 0) {
            // The loop ends in one of three ways: a raised message, the record code 0, or a cursor
            // that has reached the end of the item part. The cursor is tested after the record is
            // stored, so the last record is kept and no read is tried beyond it.
            out.push_back(ws->rec);
            if (wscursor()->pos >= end)
                break;
            record_read(ws);
        }
        EXPECT_EQ(code(), "      ");
        // The descriptor stays open for the caller, who reads part positions or unknown codes from
        // it and then closes it. When the file did not open, the function has already returned an
        // empty list and ws_ is unchanged.
        ws_ = ws;
        return out;
    }

    static std::vector<int> codes(const std::vector<zwsrecord>& recs)
    {
        std::vector<int> c;
        for (const zwsrecord& r : recs)
            c.push_back(r.code);
        return c;
    }

    // The items made for the running test, freed in TearDown. Items that do not come from make,
    // such as null items and images, are entered by hand.
    std::vector<zitem*> owned_;
};

// The reader's view of the settings that the records leave behind.
struct Settings {
    // A start value of -1 stands for "no such record seen yet", so it cannot be mistaken for a
    // written 0. The other fields start at 0, apart from the second extra value, the text
    // expansion, which starts at 1.
    int rule = -1, pointage = -1, subtype = -1, line = -1;
    int arrow = -1, head = 0, round = 0, suffix = 0, report = 0;
    int dim_text[3] = {0, 0, 0};
    int bridge_ref = -1, width_ref = 0;
    float size = 0, angle = 0, third = 0, value = 0, extra[2] = {0, 1};
    std::string calc, desc;

    // Applies a setting record; false for an item record.
    bool apply(const zwsrecord& r)
    {
        // Setting records change the state and count as consumed; a code that is not listed is an
        // item record and is left to the caller. A new setting code has to be added here, or the
        // walk in the item test takes it for an item and every later comparison is off by one.
        switch (r.code) {
        case 232: rule = r.b[0]; return true;
        // Overwrites what the 232 just before it left, so rule ends up as the full type: for type
        // 300 the 232 sets 44 and the 209 then sets 300. This relies on the 209 coming second.
        case 209: rule = r.u16[0]; return true;
        case 233: pointage = r.b[0]; return true;
        case 216: subtype = r.b[0]; return true;
        case 235: line = r.u16[0]; return true;
        case 237: size = r.r[0]; return true;
        case 238: third = r.r[0]; return true;
        case 239: angle = r.r[0]; return true;
        case 240: value = r.r[0]; return true;
        case 242: extra[0] = r.r[0]; extra[1] = r.r[1]; return true;
        case 227: arrow = r.b[0]; return true;
        case 210: head = r.b[0]; return true;
        case 215: round = r.b[0]; return true;
        case 214: suffix = r.b[0]; return true;
        case 220: report = r.b[0]; return true;
        case 225: dim_text[0] = r.u16[0]; dim_text[1] = r.b[0]; dim_text[2] = r.b[1]; return true;
        case 221: calc.assign(r.text.data(), static_cast<size_t>(r.text_len)); return true;
        case 222: desc.assign(r.text.data(), static_cast<size_t>(r.text_len)); return true;
        case 217: bridge_ref = r.u16[0]; return true;
        case 208: width_ref = r.u16[0]; return true;
        // These codes are consumed without keeping their values. Among them is the move record
        // 243, so a test that cares about moves has to look at the record list itself.
        case 234: case 229: case 236: case 231: case 243: case 212: case 213: case 223: return true;
        default: return false;
        }
    }
};

// Writes one design that holds the item kinds side by side, then walks records and items in step.
// The order of the items below is therefore also the order of the checks in the second half, and
// an item added in one place needs its check at the same place in the other.
TEST_F(RecordStreamTest, EveryItemKindReadsBackWithItsFields)
{
    std::vector<zitem*> items;
    items.push_back(section(0, ""));
    zlineitem* l1 = line(100, {0, 0}, {10, 0});
    zlineitem* l2 = line(200, {10, 0}, {10, 10});
    // A half circle: the start (10,10) lies 5 above the centre (10,5), and a sweep of pi takes it
    // to 5 below, which is (10,0). The bezier after it starts there, so the pen position rebuilt
    // from centre and sweep is put to use.
    zlineitem* arc = line(300, {10, 10}, {10, 0}, 3);
    arc->seg.centre = {10, 5};
    arc->seg.radius = 5;
    arc->seg.sweep = 3.1415927f;
    arc->subtype = 7;
    zbezier* bz = make<zbezier>(TBEZIER, 400, 4);
    bz->pointage = 3;
    bz->start = {10, 0};
    bz->control1 = {11, 1};
    bz->control2 = {12, 2};
    bz->end = {13, 0};
    items.insert(items.end(), {l1, l2, arc, bz});
    zsectitem* sub = section(500, "SUB", 300);
    sub->stroke = 25;
    sub->stroke_width = 0.5f;
    items.push_back(sub);
    // One construction line for each mode, 0 to 2. The mode picks the record code, which the
    // second half looks up in con_codes, and the x of the point repeats the mode so that the three
    // records differ.
    for (int mode = 0; mode < 3; ++mode) {
        zconline* k = make<zconline>(TCONLINE, 100 + 100 * mode, 5);
        k->mode = static_cast<int16_t>(mode);
        k->point = {1.0f * mode, 2};
        k->vector = {0, 1};
        items.push_back(k);
    }
    zmaskitem* m = make<zmaskitem>(TMASK, 400, 6);
    m->origin = {1, 2};
    m->direction = {3, 4};
    m->length1 = 5;
    m->length2 = 6;
    items.push_back(m);
    items.push_back(null_item());
    zsectitem* inc = section(600, "");
    inc->include = 1;
    std::strcpy(inc->path, "PLACED.KVD");
    // A shift of (5,6) followed by a quarter-turn matrix. The values differ enough that a swapped
    // order in the 253 record would show: r[0] must be the 5 and r[3] the -1.
    inc->placement = {5, 6, 0, -1, 1, 0};
    items.push_back(inc);
    items.push_back(null_item());
    // Lengths on both sides of the limits: 131 still fits a 254, 132 is the first that needs a
    // 224, 244 is the first that fills a 224 completely, and 497 fills a 224 and one 223 after it.
    const int lengths[] = {131, 132, 133, 244, 497};
    std::vector<zplottext*> texts;
    for (int i = 0; i < 5; ++i) {
        texts.push_back(text(700 + 100 * i, lengths[i]));
        items.push_back(texts.back());
    }
    // Only the second text has a calc text, a description, a report file number, a font reference
    // and its own expansion. The third has none of them, so the writer must emit records that put
    // the settings back.
    textblk_new("CALC", 4, &texts[1]->text2);
    textblk_new("DESC", 4, &texts[1]->text3);
    texts[1]->spare = 3;
    texts[1]->font_ref = 12;
    texts[1]->expansion = 0.75f;
    zdimitem* d = make<zdimitem>(TDISTANCE, 1200, 8);
    d->dim_kind = TDISTANCE;
    d->place.size = 3.0f;
    d->place.pos = {4, 5};
    d->p1 = {0, 0};
    d->p2 = {10, 0};
    d->p3 = {0, -2};
    d->p4 = {10, -2};
    d->length1 = 1.5f;
    d->length2 = 2.5f;
    d->length3 = 0.3f;
    d->value = 10.0f;
    // The two number formats travel in different records: numfmt in the 255 itself, numfmt2 in the
    // 225 together with the unit type and the position type. Different values here keep a mix-up
    // from passing.
    d->numfmt = 0x1123;
    d->numfmt2 = 0x2042;
    d->unit_type = 4;
    d->postype = 1;
    d->head_type = 2;
    d->head_size = 5;
    d->rounding = 16;
    d->suffix_mode = 1;
    std::strcpy(d->text, "{V} mm");
    d->text_len = 6;
    items.push_back(d);
    zarrowitem* a1 = make<zarrowitem>(TARROW, 1300, 9);
    a1->start = {0, 0};
    a1->end = {5, 5};
    a1->head_size = 1.25f;
    a1->size2 = 0.5f;
    a1->flags = 4;
    zarrowitem* a2 = make<zarrowitem>(TARROW, 1400, 9);
    *static_cast<zarrowitem*>(a2) = *a1;
    // The assignment above copied the whole item, line number 1300 included, so the number is set
    // again. The sweep is what turns the record of this arrow from a 248 into a 228.
    a2->line = 1400;
    a2->sweep = 0.5f;
    items.insert(items.end(), {a1, a2});
    // The image item is created by image_alloc and not by make, so its line number and its entry
    // in owned_ are set by hand below. TearDown then releases its picture as well.
    zitem* pic = nullptr;
    uint8_t* rows = image_alloc(40, 3, 8, 300, 1, &pic);
    ASSERT_NE(rows, nullptr);
    // The image has 40 by 3 pixels of 8 bits, 120 bytes. The first 60 share one value and the
    // others are all different; the record is expected to report the data as IMGDATA_PACKED.
    for (int i = 0; i < 120; ++i)
        rows[i] = static_cast<uint8_t>(i < 60 ? 7 : i);
    pic->line = 1500;
    owned_.push_back(pic);
    items.push_back(pic);
    zfilewinitem* fw = make<zfilewinitem>(TFILEWIN, 1600, 0);
    fw->file_number = 3;
    fw->position = 4;
    fw->orientation = 1;
    fw->scale = 2.0f;
    fw->pointage = 5;
    fw->value1 = 1.5f;
    fw->value2 = 2.5f;
    fw->window = {0, 0, 20, 10};
    textblk_new("report.txt", 10, &fw->name);
    items.push_back(fw);
    zlineitem* typed = line(1700, {0, 0}, {5, 0}, 300);
    zbridgework work{};
    work.kind = 3;
    work.count = 2;
    work.pos[0] = 1.0f;
    work.pos[1] = 4.0f;
    work.width = 0.5f;
    item_bridge_pattern_set(&work, typed);
    zlineitem* widths = line(1800, {5, 0}, {9, 0}, 300);
    // The same pattern again, now with a width for each bridge. The asserts below make sure that
    // the line really holds a per-width pattern, because the check for width_ref 1 at the end
    // depends on it.
    work.per_width = 1;
    work.widths[0] = 0.5f;
    work.widths[1] = 0.8f;
    bridge_pattern_intern(&work, widths);
    ASSERT_NE(widths->bridges, nullptr);
    ASSERT_NE(widths->bridges->per_width, 0);
    items.insert(items.end(), {typed, widths});
    items.push_back(null_item());

    std::string p = path("all.kvd");
    write_items(p, items);
    std::vector<zwsrecord> recs = read_records(p);
    ASSERT_FALSE(recs.empty());

    // Walk the records beside the items that write an item record.
    Settings s;
    size_t at = 0;
    // Applies setting records until an item record turns up, returns that one and steps past it,
    // so s holds the settings in force for the returned item. Past the end it reports a failure
    // and returns the last record, which keeps the reference valid; this needs a list that is not
    // empty, as asserted above.
    auto next = [&]() -> const zwsrecord& {
        while (at < recs.size() && s.apply(recs[at]))
            ++at;
        EXPECT_LT(at, recs.size());
        return recs[at < recs.size() ? at++ : recs.size() - 1];
    };
    const zwsrecord* r = &next();
    EXPECT_EQ(r->code, 244);
    EXPECT_EQ(s.rule, 1);
    EXPECT_EQ(s.pointage, 2);
    EXPECT_FLOAT_EQ(r->r[0], 10);
    r = &next();
    EXPECT_EQ(r->code, 244);  // starts where the last ended: no move
    // The index already stands behind the second line, so at - 2 is the record directly before it.
    // Finding the first line there shows that no move, line number or type record came between the
    // two: the points join, the numbers step by 100 and the type is the same.
    EXPECT_EQ(recs[at - 2].code, 244);
    r = &next();
    EXPECT_EQ(r->code, 246);
    EXPECT_EQ(s.rule, 3);
    EXPECT_EQ(s.subtype, 7);
    // An arc record holds the centre in r[0] and r[1] and the sweep in r[2]; the start is the pen
    // and the end is computed by the reader.
    EXPECT_FLOAT_EQ(r->r[1], 5);
    EXPECT_FLOAT_EQ(r->r[2], 3.1415927f);
    r = &next();
    EXPECT_EQ(r->code, 251);
    EXPECT_EQ(s.pointage, 3);
    EXPECT_FLOAT_EQ(r->r[0], 10);   // the pen, not written
    // The bezier's start y is the pen left by the arc. The pen is computed with sine and cosine
    // and may miss 0 by a rounding error, hence the tolerance.
    EXPECT_NEAR(r->r[1], 0, 1e-4);
    EXPECT_FLOAT_EQ(r->r[6], 13);
    const int con_codes[] = {249, 250, 226};
    for (int mode = 0; mode < 3; ++mode) {
        r = &next();
        EXPECT_EQ(r->code, con_codes[mode]);
        EXPECT_FLOAT_EQ(r->r[0], 1.0f * mode);
    }
    r = &next();
    EXPECT_EQ(r->code, 252);
    EXPECT_FLOAT_EQ(r->r[5], 6);
    r = &next();
    // The section SUB and the null items between produce no record that stops the walk; an include
    // does, as a 253 with the number of the include in b[0] and its placement in r[0] to r[5].
    EXPECT_EQ(r->code, 253);
    EXPECT_EQ(r->b[0], 1);
    EXPECT_FLOAT_EQ(r->r[0], 5);
    EXPECT_FLOAT_EQ(r->r[3], -1);
    for (int i = 0; i < 5; ++i) {
        r = &next();
        // A 254 holds at most 131 bytes: a text of 132 goes whole as a 224.
        EXPECT_EQ(r->code, lengths[i] <= 131 ? 254 : 224) << lengths[i];
        ASSERT_EQ(r->text_len, lengths[i]);
        char buf[600];
        int16_t n = 0;
        textblk_get(texts[static_cast<size_t>(i)]->text, buf, &n);
        EXPECT_EQ(std::memcmp(r->text.data(), buf, static_cast<size_t>(n)), 0);
        EXPECT_FLOAT_EQ(r->r[0], texts[static_cast<size_t>(i)]->pos.x);
        EXPECT_EQ(r->b[0], 6);
        EXPECT_FLOAT_EQ(s.size, 2.5f);
        EXPECT_FLOAT_EQ(s.angle, 0.25f);
        EXPECT_FLOAT_EQ(s.third, 0.1f);
        if (i == 1) {
            EXPECT_EQ(s.calc, "CALC");
            EXPECT_EQ(s.desc, "DESC");
            EXPECT_EQ(s.report, 3);
            EXPECT_FLOAT_EQ(s.extra[0], 12);
            EXPECT_FLOAT_EQ(s.extra[1], 0.75f);
        }
        // Settings last until they are changed. The text before set "CALC", so an empty string
        // here proves that an empty 221 was written for this text.
        if (i == 2) {
            EXPECT_EQ(s.calc, "");
        }
    }
    r = &next();
    EXPECT_EQ(r->code, 255);
    EXPECT_EQ(r->b[0], 0);
    EXPECT_FLOAT_EQ(r->r[0], 4);
    // Counting the reals of the 255: r[0] and r[1] are the text position, r[2] and r[3] are p1,
    // r[4] and r[5] are p2, r[6] to r[9] are p3 and p4, r[10] and r[11] are the end lengths and
    // r[12] is the measured value.
    EXPECT_FLOAT_EQ(r->r[4], 10);      // p2.x
    EXPECT_FLOAT_EQ(r->r[11], 2.5f);   // length2
    EXPECT_FLOAT_EQ(r->r[12], 10.0f);  // the value
    EXPECT_EQ(r->u16[0], 0x1123);
    EXPECT_EQ(std::string(r->text.data(), static_cast<size_t>(r->text_len)), "{V} mm");
    EXPECT_FLOAT_EQ(s.size, 3.0f);
    EXPECT_FLOAT_EQ(s.value, 0.3f);
    // The dimension has no font reference or expansion of its own to pass on, so the standard pair
    // 0 and 1 must be in force when its record comes.
    EXPECT_FLOAT_EQ(s.extra[0], 0.0f);
    EXPECT_FLOAT_EQ(s.extra[1], 1.0f);
    EXPECT_EQ(s.arrow, 2);
    EXPECT_EQ(s.head, 0);  // head size 5 is written as 0
    EXPECT_EQ(s.round, 16);
    EXPECT_EQ(s.suffix, 1);
    EXPECT_EQ(s.dim_text[0], 0x2042);
    EXPECT_EQ(s.dim_text[1], 4);
    EXPECT_EQ(s.dim_text[2], 1);
    r = &next();
    EXPECT_EQ(r->code, 248);
    EXPECT_FLOAT_EQ(s.size, 1.25f);
    // Records 237, 240 and 227 are shared between item kinds. The 240 held the dimension's shaft
    // width 0.3 a moment ago and now holds the arrow's second size 0.5, so the writer has to send
    // it again when the item kind changes and the value differs.
    EXPECT_FLOAT_EQ(s.value, 0.5f);
    EXPECT_EQ(s.arrow, 4);
    r = &next();
    EXPECT_EQ(r->code, 228);
    EXPECT_FLOAT_EQ(r->r[4], 0.5f);
    r = &next();
    EXPECT_EQ(r->code, 218);
    EXPECT_EQ(r->u16[0], 40);
    EXPECT_EQ(r->u16[1], 3);
    EXPECT_EQ(r->u16[2], 8);
    EXPECT_EQ(r->u16[3], 300);
    EXPECT_EQ(r->b[0], 1);
    EXPECT_EQ(r->u16[4], 1);        // the first image of the file
    EXPECT_EQ(r->b[2], IMGDATA_PACKED);
    EXPECT_GT(r->u32, 0u);
    EXPECT_FLOAT_EQ(r->r[14], 1.0f);  // scale
    r = &next();
    EXPECT_EQ(r->code, 219);
    EXPECT_EQ(r->b[0], 3);
    EXPECT_EQ(r->b[1], 4);
    EXPECT_FLOAT_EQ(r->r[0], 2.0f);
    EXPECT_EQ(r->b[2], 1);
    EXPECT_EQ(r->b[3], 5);
    EXPECT_FLOAT_EQ(r->r[5], 10.0f);
    EXPECT_EQ(recs[at].code, 221);  // the window's text is reset after it
    r = &next();
    EXPECT_EQ(r->code, 244);
    EXPECT_EQ(s.rule, 300);
    // Pattern numbers in the records start at 10, and the per-width pattern gets the next one, 11.
    // The number in 208 is counted separately from 1, with 0 for a pattern that has one width.
    EXPECT_EQ(s.bridge_ref, 10);
    EXPECT_EQ(s.width_ref, 0);
    r = &next();
    EXPECT_EQ(s.bridge_ref, 11);
    EXPECT_EQ(s.width_ref, 1);
}

TEST_F(RecordStreamTest, LineNumberRecordsOnlyWhereTheStepIsNot100)
{
    struct Case {
        std::vector<int> lines;
        std::vector<int> written;
    };
    // The reader adds 100 to the last number unless a 235 gives another one. In the second case
    // 150 differs from the expected 200, and 200 from the expected 250. In the third, 150 after
    // 200 becomes 201, after which 301 is expected, so 300 needs a record as well. The first
    // number of a file is written in each case.
    const Case cases[] = {
        {{100, 200, 300}, {100}},
        {{100, 150, 200}, {100, 150, 200}},
        {{200, 150, 300}, {200, 201, 300}},  // not increasing: the last number plus 1
    };
    for (const Case& c : cases) {
        std::vector<zitem*> items{section(0, "")};
        for (int n : c.lines)
            items.push_back(line(n, {0, 0}, {1, 1}));
        items.push_back(null_item());
        // The deferred code outlives the closing of a file, so it is emptied before each case;
        // otherwise a message from one case would count for the next.
        code_clear(zstate->deferred_code);
        std::string p = path("lines.kvd");
        write_items(p, items);
        bool out_of_order = c.lines[1] < c.lines[0];
        EXPECT_EQ(code_blank(zstate->deferred_code), !out_of_order);
        if (out_of_order) {
            EXPECT_TRUE(code_equal(zstate->deferred_code, "UILEXT"));
        }
        std::vector<int> got;
        for (const zwsrecord& r : read_records(p))
            if (r.code == 235)
                got.push_back(r.u16[0]);
        EXPECT_EQ(got, c.written);
        wsfile_close(&ws_);
    }
}

TEST_F(RecordStreamTest, RuleTypesAbove255UseTwoRecords)
{
    struct Case {
        int type;
        int low;
    };
    // The byte in the 232 is not simply the type less 256. That holds for 300, which gives 44, but
    // 262 gives 10, 256 gives 13 and 260 gives 0. The exact type can be taken only from the 209
    // that follows. Type 255 is the largest that needs no second record.
    const Case cases[] = {{300, 44}, {262, 10}, {256, 13}, {260, 0}, {255, 255}};
    for (const Case& c : cases) {
        std::vector<zitem*> items{section(0, ""), line(100, {0, 0}, {1, 0}, c.type), null_item()};
        std::string p = path("types.kvd");
        write_items(p, items);
        std::vector<zwsrecord> recs = read_records(p);
        std::vector<int> seq;
        for (size_t i = 0; i < recs.size(); ++i) {
            if (recs[i].code == 232) {
                EXPECT_EQ(recs[i].b[0], c.low) << c.type;
                if (c.type > 255) {
                    ASSERT_LT(i + 1, recs.size());
                    EXPECT_EQ(recs[i + 1].code, 209);
                    EXPECT_EQ(recs[i + 1].u16[0], c.type);
                } else {
                    EXPECT_NE(recs[i + 1].code, 209);
                }
            }
        }
        wsfile_close(&ws_);
    }
}

// A 224 spends 11 bytes before its text: code, length, two reals and the justification. So 133
// bytes give a length of 144. A record of 255 bytes announces a continuation: 244 bytes fill the
// 224 exactly, and an empty 223 of 2 bytes must end the text. A 223 holds up to 253 bytes, so 500
// is split into 244, 253 and 3.
TEST_F(RecordStreamTest, LongTextContinuations)
{
    struct Case {
        int length;
        std::vector<int> lengths;  // length bytes of 224, then of each 223
    };
    const Case cases[] = {
        {133, {144}}, {243, {254}}, {244, {255, 2}}, {497, {255, 255, 2}}, {500, {255, 255, 5}}};
    for (const Case& c : cases) {
        std::vector<zitem*> items{section(0, ""), text(100, c.length), null_item()};
        std::string p = path("long.kvd");
        write_items(p, items);
        // The raw records: find the 224 in the file and follow its continuations.
        std::vector<uint8_t> f = read_bytes(p);
        zwsfile* ws = open_read(p);
        ASSERT_NE(ws, nullptr);
        int32_t pos = ws->parts.first[WSPART_STREAM];
        int32_t end = ws->parts.end[WSPART_STREAM];
        std::vector<int> got;
        // Part positions count the first byte of the file as 1024, so 1024 is taken off to index
        // the bytes read from disk.
        for (int32_t i = pos - 1024; i < end - 1024;) {
            int codev = f[static_cast<size_t>(i)];
            if (codev == 0) {
                // A zero where a code is expected means that the rest of the block is filler,
                // because a record never crosses a block. From index 1500, for example, the walk
                // goes on at 2048.
                i = (i / 1024 + 1) * 1024;
                continue;
            }
            int second = f[static_cast<size_t>(i) + 1];
            int len = 0;
            // Records with a fixed layout carry no length byte, so their lengths stand here: the
            // code plus a word, a byte, one real or two reals. Text records have their total
            // length in the second byte, which already counts the code and the length byte.
            switch (codev) {
            case 235: len = 3; break;
            case 232: len = 2; break;
            case 237: case 238: case 239: len = 5; break;
            case 242: len = 9; break;
            default: len = second; break;  // 221 to 224: the length byte
            }
            if (codev == 224 || codev == 223)
                got.push_back(second);
            // A length of 0 would leave the index where it is and the loop would never end.
            ASSERT_GT(len, 0);
            i += len;
        }
        EXPECT_EQ(got, c.lengths) << c.length;
        // The reader joins them into the text of the 224.
        while (ws->rec.code != 224 && ws->rec.code != 0 && msgcode_ok())
            record_read(ws);
        EXPECT_EQ(ws->rec.text_len, c.length);
        wsfile_close(&ws);
    }
}

// A 254 record holds at most 131 bytes. A text of 132 bytes goes whole as a
// 224 where the save mode has one; save mode 1 cuts it (and every longer
// text) to 131 in a 254.
TEST_F(RecordStreamTest, ShortTextRecordsHoldAtMost131Bytes)
{
    struct Case {
        int mode;
        int length;
        int code;
        int kept;
    };
    // In save mode 2 a text of 132 bytes keeps all its bytes while one of 200 is cut to 131, and
    // both come out as a 224. The record code alone therefore does not tell whether a text was
    // cut, and the kept length is checked separately.
    const Case cases[] = {{0, 131, 254, 131}, {0, 132, 224, 132}, {2, 132, 224, 132}, {1, 132, 254, 131},
                          {1, 133, 254, 131}, {0, 133, 224, 133},
                          // Save mode 2: a long single line is cut to 131 bytes and stays a long text.
                          {2, 200, 224, 131}};
    for (const Case& c : cases) {
        std::vector<zitem*> items{section(0, ""), text(100, c.length), null_item()};
        std::string p = path("short.kvd");
        std::remove(p.c_str());
        write_items(p, items, c.mode);
        // Without this flag the test would also pass if the file held no text record, since the
        // checks in the loop would never run.
        bool found = false;
        for (const zwsrecord& r : read_records(p)) {
            if (r.code != 254 && r.code != 224)
                continue;
            found = true;
            EXPECT_EQ(r.code, c.code) << c.mode << " " << c.length;
            EXPECT_EQ(r.text_len, c.kept) << c.mode << " " << c.length;
        }
        EXPECT_TRUE(found) << c.mode << " " << c.length;
        wsfile_close(&ws_);
    }
}

// Save mode 2 cuts every line of a long text to 131 bytes and joins the
// lines with "{nl}" (a "{NL}" of any case ends a line).
TEST_F(RecordStreamTest, SaveMode2CutsEachLineOfALongText)
{
    // The helper can make only the running alphabet, so a text of one letter serves as a shell.
    // Its block is freed before the real string takes its place, or it would be lost.
    zplottext* t = text(100, 1);
    const std::string in = std::string(150, 'A') + "{NL}" + std::string(20, 'B') + "{nL}" + "CCCCC";
    textblk_free(&t->text);
    textblk_new(in.data(), static_cast<int>(in.size()), &t->text);
    std::vector<zitem*> items{section(0, ""), t, null_item()};
    std::string p = path("nl.kvd");
    write_items(p, items, 2);
    // The input has 183 bytes and the result 164, because only the first line is over the limit:
    // 131 + 4 + 20 + 4 + 5. With the 11 bytes before the text that still fits a single 224.
    const std::string want = std::string(131, 'A') + "{nl}" + std::string(20, 'B') + "{nl}" + "CCCCC";
    bool found = false;
    for (const zwsrecord& r : read_records(p))
        if (r.code == 224) {
            found = true;
            EXPECT_EQ(std::string(r.text.data(), static_cast<size_t>(r.text_len)), want);
        }
    EXPECT_TRUE(found);
    wsfile_close(&ws_);
}

// Older formats hold shorter records: a bezier of format 1000 carries its
// start point (33 bytes); an image record of a format below 1002 ends after
// its two bytes (35 bytes: second byte and number 0, last real 1.0), one of
// format 1002 has no image number (71 bytes). The corner reals are read only
// when the second byte is 1 or more.
TEST_F(RecordStreamTest, OlderFormatsReadTheirShorterRecords)
{
    // A record of a code and reals.
    auto raw = [](std::initializer_list<float> reals, uint8_t code) {
        // Room is reserved for the code and 4 bytes a real: 33 bytes for eight reals, 25 for six.
        // A failed assert leaves only this lambda, so the test itself goes on and fails at a later
        // check.
        uint8_t* p = wsout_reserve(1 + 4 * static_cast<int>(reals.size()));
        ASSERT_NE(p, nullptr);
        *p++ = code;
        for (float v : reals) {
            ws_put_real(p, v);
            p += 4;
        }
    };
    // The image lengths add up as follows: code 1, six reals 24, four words 8 and two bytes make
    // 35; nine more reals make 71; the image number makes 73. The field last is the expected
    // r[14], which is 1.0 when the record ends before it.
    const struct {
        int16_t format;
        int image_length;
        uint8_t second;
        uint16_t number;
        float last;
    } cases[] = {{1000, 35, 0, 0, 1.0f}, {1001, 35, 0, 0, 1.0f}, {1002, 71, 1, 0, 2.0f}, {1003, 73, 1, 7, 2.0f}};
    for (const auto& c : cases) {
        std::string p = path("older.kvd");
        std::remove(p.c_str());
        zwsfile* ws = create(p, 0, WS_DESIGN_PARTS, c.format);
        // The section and the null item go through item_write, which opens and closes the item
        // part. The records between them are laid down byte by byte, so that their layout is fixed
        // by the test and does not depend on the writer.
        item_write(doc(), nullptr, section(0, ""), ws);
        if (c.format < 1001)
            raw({1, 2, 3, 4, 5, 6, 7, 8}, 251);
        else
            raw({3, 4, 5, 6, 7, 8}, 251);
        // The image: 6 reals, 4 words, its bytes, then by format the 9 reals and the number.
        uint8_t* q = wsout_reserve(c.image_length);
        ASSERT_NE(q, nullptr);
        *q++ = 247;
        for (int i = 1; i <= 6; ++i, q += 4)
            ws_put_real(q, static_cast<float>(i));
        for (uint16_t w : {10, 20, 8, 300})
            ws_put16(q, w), q += 2;
        *q++ = 3;
        *q++ = c.second == 0 ? 9 : c.second;   // a second byte of an old record is not read
        if (c.image_length > 35) {
            // The values 11 to 18 land in r[6] to r[13] and the 2.0 after them in r[14]. The
            // reader fills r[6] only if the second byte is at least 1, so the check further down
            // expects 11 or 0.
            for (int i = 11; i <= 18; ++i, q += 4)
                ws_put_real(q, static_cast<float>(i));
            ws_put_real(q, 2.0f);
            q += 4;
            if (c.image_length == 73)
                ws_put16(q, c.number);
        }
        // A plain line directly behind the image. If the reader took a wrong length for the image
        // it would start decoding in the middle of a record, and neither the code 244 nor the 50
        // and 60 would come out.
        raw({50, 60}, 244);
        item_write(doc(), nullptr, null_item(), ws);
        ASSERT_EQ(code(), "      ");
        wsfile_close(&ws);
        std::vector<zwsrecord> recs = read_records(p);
        std::vector<int> want = {251, 247, 244};
        std::vector<int> got;
        for (const zwsrecord& r : recs)
            if (r.code == 251 || r.code == 247 || r.code == 244)
                got.push_back(r.code);
        ASSERT_EQ(got, want) << c.format;
        for (const zwsrecord& r : recs) {
            if (r.code == 251) {
                if (c.format < 1001) {
                    EXPECT_EQ(r.r[0], 1.0f) << c.format;   // the start point of the record
                    EXPECT_EQ(r.r[1], 2.0f) << c.format;
                }
                EXPECT_EQ(r.r[6], 7.0f) << c.format;
                EXPECT_EQ(r.r[7], 8.0f) << c.format;
            } else if (r.code == 247) {
                EXPECT_EQ(r.length, c.image_length) << c.format;
                EXPECT_EQ(r.r[5], 6.0f) << c.format;
                EXPECT_EQ(r.u16[3], 300) << c.format;
                EXPECT_EQ(r.b[0], 3) << c.format;
                EXPECT_EQ(r.b[1], c.second) << c.format;
                EXPECT_EQ(r.r[6], c.second >= 1 ? 11.0f : 0.0f) << c.format;
                EXPECT_EQ(r.r[14], c.last) << c.format;
                EXPECT_EQ(r.u16[4], c.number) << c.format;
            } else if (r.code == 244) {
                EXPECT_EQ(r.r[0], 50.0f) << c.format;
                EXPECT_EQ(r.r[1], 60.0f) << c.format;
            }
        }
        wsfile_close(&ws_);
    }
}

// Section BETA opens before ALPHA is closed, so the depths are 1, 2, 3 and then 2 twice for the
// includes. A section record of 35 bytes holds the depth at 0, ten characters of name at 1, four
// reals of extent at 11, and the start and stop positions of its items at 27 and 31.
TEST_F(RecordStreamTest, SectionAndIncludeTables)
{
    zsectitem* a = section(100, "ALPHA", 5);
    zsectitem* b = section(100, "BETA", 1000);
    zsectitem* i1 = section(200, "");
    i1->include = 1;
    std::strcpy(i1->path, "dir/ONE.KVD");
    zsectitem* i2 = section(300, "");
    i2->include = 1;
    std::strcpy(i2->path, "ONE.KVD");  // the same file: one include
    std::vector<zitem*> items{section(0, ""), a, b, line(100, {0, 0}, {1, 0}), null_item(), null_item(),
                              i1, null_item(), i2, null_item(), null_item()};
    std::string p = path("tables.kvd");
    write_items(p, items);
    zwsfile* ws = open_read(p);
    ASSERT_NE(ws, nullptr);
    std::vector<uint8_t> f = read_bytes(p);
    int32_t s0 = ws->parts.first[WSPART_SECTIONS];
    ASSERT_EQ(ws->parts.end[WSPART_SECTIONS] - s0, 5 * WS_SECTION_RECORD);
    const uint8_t* t = &f[static_cast<size_t>(s0 - 1024)];
    const int depths[] = {1, 2, 3, 2, 2};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(t[k * 35], depths[k]) << k;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t + 35 + 1), 10), "ALPHA     ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t + 70 + 1), 10), "BETA      ");
    EXPECT_FLOAT_EQ(ws_get_real(t + 35 + 11 + 4), 10.0f);  // x max of the extent
    for (int k = 0; k < 5; ++k) {
        uint32_t start = ws_get32(t + k * 35 + 27), stop = ws_get32(t + k * 35 + 31);
        EXPECT_LE(start, stop) << k;
        EXPECT_GE(start, static_cast<uint32_t>(ws->parts.first[WSPART_STREAM]));
        EXPECT_LE(stop, static_cast<uint32_t>(ws->parts.end[WSPART_STREAM]));
    }
    // The start position in the first section record, which belongs to the outermost section, must
    // be where the reader begins the item stream.
    EXPECT_EQ(ws->stream_start, static_cast<int32_t>(ws_get32(t + 27)));
    int32_t i0 = ws->parts.first[WSPART_INCLUDES];
    // Both includes share one record because the folder is not part of the name: "dir/ONE.KVD" and
    // "ONE.KVD" come to the same. The record is the include number followed by 19 characters
    // padded with spaces.
    ASSERT_EQ(ws->parts.end[WSPART_INCLUDES] - i0, WS_INCLUDE_RECORD);
    EXPECT_EQ(f[static_cast<size_t>(i0 - 1024)], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[static_cast<size_t>(i0 - 1024 + 1)]), 19),
              "ONE.KVD            ");
    EXPECT_FALSE(ws->embedded_designs);
    wsfile_close(&ws);
}

TEST_F(RecordStreamTest, ManyItemsCrossBlocksAndReadBack)
{
    std::vector<zitem*> items{section(0, "")};
    for (int i = 1; i <= 2000; ++i) {
        // No line starts where the one before ended, and the number, type and drawing class change
        // each time. A line thus takes about 25 bytes (3 + 2 + 2 + 9 + 9), some 50000 for the
        // file, which crosses block ends many times. The largest number, 20000, still fits 16
        // bits.
        zlineitem* l = line(i * 10, {static_cast<float>(i), 0}, {static_cast<float>(i), 1}, i % 7);
        l->pointage = static_cast<int16_t>(i % 3);
        items.push_back(l);
    }
    items.push_back(null_item());
    std::string p = path("many.kvd");
    write_items(p, items);
    std::vector<zwsrecord> recs = read_records(p);
    int lines = 0, moves = 0;
    for (const zwsrecord& r : recs) {
        lines += r.code == 244;
        moves += r.code == 243;
    }
    EXPECT_EQ(lines, 2000);
    EXPECT_EQ(moves, 2000);
    EXPECT_GT(read_bytes(p).size(), 40u * 1024);
}

// A start that is not exactly where the reader's pen stands gets its move
// record, however close: a gap of 0.004 is written, not closed. After an arc
// the pen is the end the reader rebuilds from the start, the centre and the
// sweep, so a line starting at the arc's own end, a little off that point,
// gets its move too, and one starting on the rebuilt end does not.
TEST_F(RecordStreamTest, EveryStartOffThePenIsMoved)
{
    zlineitem* a = line(100, {0, 0}, {10, 0});
    zlineitem* gap = line(200, {10.004f, 0.003f}, {20, 5});
    zlineitem* joined = line(300, {20, 5}, {30, 5});
    zlineitem* arc = line(400, {30, 5}, {30.0f, 15.001f});   // an end a little off its circle
    arc->seg.centre = {30, 10};
    arc->seg.radius = 5;
    arc->seg.sweep = 3.14159265f;
    arc->seg.length = 5 * 3.14159265f;
    const zcoord_tag rebuilt = ws_arc_end({30, 5}, 30, 10, 3.14159265f);
    // Makes sure that the arc's own end really differs from the rebuilt one. If the two were
    // equal, the line after the arc would join it and the expected third move could not occur.
    ASSERT_TRUE(rebuilt.x != 30.0f || rebuilt.y != 15.001f);
    zlineitem* after_arc = line(500, {30, 15.001f}, {40, 15});
    // This line starts at the end of the straight line before it and so needs no move. The start
    // on a rebuilt arc end is tried by the last line, after arc2.
    zlineitem* on_rebuilt = line(600, {40, 15}, {50, 15});
    zlineitem* arc2 = line(700, {50, 15}, {0, 0});
    arc2->seg.centre = {50, 10};
    arc2->seg.radius = 5;
    arc2->seg.sweep = 3.14159265f;
    arc2->seg.length = 5 * 3.14159265f;
    // The end given to the helper was a placeholder; it is replaced by the very point the reader
    // will compute, with the same start, centre and sweep. The next line starts at that value,
    // equal to the last bit.
    arc2->seg.end = ws_arc_end({50, 15}, 50, 10, 3.14159265f);
    zlineitem* last = line(800, arc2->seg.end, {60, 0});
    std::string p = path("pen.kvd");
    write_items(p, {section(0, ""), a, gap, joined, arc, after_arc, on_rebuilt, arc2, last, null_item()});
    std::vector<std::pair<float, float>> moves;
    for (const zwsrecord& r : read_records(p))
        if (r.code == 243)
            moves.push_back({r.r[0], r.r[1]});
    // The comparison is exact. Coordinates are stored as 4-byte reals, so they come back
    // unchanged, and a move closed up by a tolerance anywhere would be missing from the list.
    const std::vector<std::pair<float, float>> want = {{0.0f, 0.0f}, {10.004f, 0.003f}, {30.0f, 15.001f}};
    EXPECT_EQ(moves, want);
}

TEST_F(RecordStreamTest, BridgePatternTables)
{
    zlineitem* l1 = line(100, {0, 0}, {10, 0});
    zlineitem* l2 = line(200, {10, 0}, {20, 0});
    zbridgework w{};
    w.kind = 3;
    w.count = 2;
    w.pos[0] = 2.0f;
    w.pos[1] = 8.0f;
    w.width = 0.5f;
    w.per_width = 1;
    w.widths[0] = 0.5f;
    w.widths[1] = 1.0f;
    bridge_pattern_intern(&w, l1);
    bridge_pattern_intern(&w, l2);
    // Equal patterns are interned to one shared object. That is why each table below holds one
    // entry although two lines use the pattern.
    ASSERT_EQ(l1->bridges, l2->bridges);
    std::string p = path("bridges.kvd");
    write_items(p, {section(0, ""), l1, l2, null_item()});
    zwsfile* ws = open_read(p);
    ASSERT_NE(ws, nullptr);
    std::vector<uint8_t> f = read_bytes(p);
    // An entry is 12 bytes of head followed by the positions: kind at 0, count at 2, width at 4.
    // Two positions make 20 bytes. In the per-width table the widths follow the positions, which
    // makes 28 bytes and puts the second width at 24.
    ASSERT_EQ(ws->parts.end[WSPART_PATTERNS] - ws->parts.first[WSPART_PATTERNS], 12 + 4 * 2);
    const uint8_t* e = &f[static_cast<size_t>(ws->parts.first[WSPART_PATTERNS] - 1024)];
    EXPECT_EQ(e[0], 3);
    EXPECT_EQ(e[2], 2);
    EXPECT_FLOAT_EQ(ws_get_real(e + 4), l1->bridges->width);
    EXPECT_FLOAT_EQ(ws_get_real(e + 12), 2.0f);
    EXPECT_FLOAT_EQ(ws_get_real(e + 16), 8.0f);
    ASSERT_EQ(ws->parts.end[WSPART_WIDTH_PATTERNS] - ws->parts.first[WSPART_WIDTH_PATTERNS], 12 + 4 * 4);
    e = &f[static_cast<size_t>(ws->parts.first[WSPART_WIDTH_PATTERNS] - 1024)];
    EXPECT_FLOAT_EQ(ws_get_real(e + 12), 2.0f);
    EXPECT_FLOAT_EQ(ws_get_real(e + 24), 1.0f);  // second width
    wsfile_close(&ws);
}

// A record code of a newer release is skipped by its length in the file's
// record-name table and noted once; a code the table does not know stops the reader.
TEST_F(RecordStreamTest, UnknownRecordCodes)
{
    std::string p = path("unknown.kvd");
    write_items(p, {section(0, ""), line(100, {0, 0}, {1, 0}), line(200, {1, 0}, {2, 0}), null_item()});
    std::vector<uint8_t> f = read_bytes(p);
    zwsfile* ws = open_read(p);
    ASSERT_NE(ws, nullptr);
    int32_t first = ws->parts.first[WSPART_STREAM];
    wsfile_close(&ws);
    // The first record is the 232 of the first line (2 bytes): make it code 200,
    // and teach the name table that 200 is two bytes long by renaming 216's entry.
    size_t at = static_cast<size_t>(first - 1024);
    ASSERT_EQ(f[at], 235);
    // The first record is the line number, 3 bytes long, so the rule type stands right behind it.
    size_t rule_at = at + 3;
    ASSERT_EQ(f[rule_at], 232);
    f[rule_at] = 200;
    // Walks the name table: an entry is the code, its length and a name ended by a zero, hence 3
    // bytes plus the name. The loop has no other end, so the table must list 216. That entry suits
    // the test because its length is 2, the same as the changed record, and no item here writes a
    // subtype.
    size_t names = 36 + 2;
    while (f[names] != 216)
        names += 3 + std::strlen(reinterpret_cast<const char*>(&f[names + 2]));
    f[names] = 200;
    write_bytes(p, f);
    code_clear(zstate->deferred_code);
    std::vector<zwsrecord> recs = read_records(p);
    // The message is only deferred, so reading goes on and both lines still arrive; read_records
    // has checked that no direct message was raised. The name "Subtype" comes from the renamed
    // entry.
    EXPECT_TRUE(code_equal(zstate->deferred_code, "NICODW"));
    ASSERT_NE(ws_, nullptr);
    EXPECT_EQ(ws_->unknown_count, 1);
    EXPECT_EQ(std::string(ws_->unknown[0].name.data()), "Subtype");
    int lines = 0;
    for (const zwsrecord& r : recs)
        lines += r.code == 244;
    EXPECT_EQ(lines, 2);
    wsfile_close(&ws_);
    // Without the table entry the code cannot be skipped.
    f[names] = 216;
    write_bytes(p, f);
    ws = open_read(p);
    // Opening succeeds because it decodes just the first record, the line number, whose code is
    // known. The unknown code is met by the loop below.
    ASSERT_NE(ws, nullptr);
    while (msgcode_ok() && ws->rec.code != 0)
        record_read(ws);
    EXPECT_EQ(code(), "NICODW");
    EXPECT_EQ(ws->unknown_code, 200);
    // The message was expected, so it is removed before the descriptor is closed and the fixture
    // is taken down.
    msgcode_clear();
    wsfile_close(&ws);
}

TEST_F(RecordStreamTest, OldSaveModesCodeBridgeCounts)
{
    struct Case {
        int kind;
        int count;
        float first;   // first bridge position for kind 3
        std::vector<int> codes;  // bridge records before the 244
        float start_x;           // written start (shortened for bridges at an end)
    };
    // The fourth case in numbers: a bridge of width 1 centred at 0.5 covers 0 to 1. The count byte
    // 252 says that there is a bridge at the start, and the line is written from x = 1 on, so the
    // gap is not drawn.
    const Case cases[] = {
        {0, 0, 0, {234}, 0.0f},            // no bridges: 0 differs from the standard 2
        // The standard count of a 100 mm line, with its width: a reader takes
        // the width last written for a "default bridges" line.
        {1, 2, 0, {241, 230}, 0.0f},
        {1, 3, 0, {234, 241}, 0.0f},
        {3, 1, 0.5f, {234, 241}, 1.0f},    // one bridge at the start: 252, start cut off
        {4, 0, 0, {234}, 0.0f},            // 255
    };
    for (const Case& c : cases) {
        zlineitem* l = line(100, {0, 0}, {100, 0});
        if (c.kind != 0) {
            zbridgework w{};
            w.kind = static_cast<int16_t>(c.kind);
            w.count = static_cast<int16_t>(c.count);
            w.width = 1.0f;
            w.pos[0] = c.first;
            item_bridge_pattern_set(&w, l);
            if (c.kind == 4 && l->bridges == nullptr)
                continue;  // a pattern that holds nothing is not interned
        }
        std::string p = path("old.kvd");
        write_items(p, {section(0, ""), l, null_item()}, 2);
        std::vector<int> got;
        float start = -1;
        int count_value = -1;
        for (const zwsrecord& r : read_records(p)) {
            if (r.code == 234 || r.code == 230 || r.code == 241)
                got.push_back(r.code);
            if (r.code == 234)
                count_value = r.b[0];
            if (r.code == 243)
                start = r.r[0];
            // Subtype, pattern reference and width reference must not appear in this save mode;
            // bridges are expressed by the count and width records instead.
            EXPECT_TRUE(r.code != 216 && r.code != 217 && r.code != 208) << r.code;
        }
        EXPECT_EQ(got, c.codes) << c.kind << "/" << c.count;
        EXPECT_FLOAT_EQ(start, c.start_x) << c.kind;
        if (c.kind == 3) {
            EXPECT_EQ(count_value, 252);
        }
        if (c.kind == 4) {
            EXPECT_EQ(count_value, 255);
        }
        if (c.kind == 1 && c.count == 3) {
            EXPECT_EQ(count_value, 3);
        }
        std::vector<uint8_t> f = read_bytes(p);
        // The word at byte 10 of the file header is the version, which the save mode has to lower
        // to the old one.
        EXPECT_EQ(ws_get16(&f[10]), WS_VERSION_OLD);
        wsfile_close(&ws_);
    }
}

// End bridges are coded (252 to 254) only for a line whose bridge byte is 3:
// the same explicit pattern on a line of another bridge byte goes out with its
// own count and its whole geometry.
TEST_F(RecordStreamTest, OldSaveModesCodeEndBridgesOnlyForBridgeByte3)
{
    struct Case {
        uint8_t relayout;
        int count;         // the 234 written
        float start_x;     // the 243 written
        float end_x;       // the 244 written
    };
    // A 100 mm line, one bridge 1 mm wide centred 0.5 from its start.
    const Case cases[] = {
        {3, 252, 1.0f, 100.0f},
        {0, 1, 0.0f, 100.0f},
        {2, 1, 0.0f, 100.0f},
    };
    for (const Case& c : cases) {
        zlineitem* l = line(100, {0, 0}, {100, 0});
        zbridgework w{};
        w.kind = 3;
        w.count = 1;
        w.width = 1.0f;
        w.pos[0] = 0.5f;
        item_bridge_pattern_set(&w, l);
        ASSERT_NE(l->bridges, nullptr);
        // Set after the pattern call so that the value of the case is the one in force when the
        // line is written. The messages below convert it to int, since a uint8_t would be printed
        // as a character.
        l->relayout = c.relayout;
        std::string p = path("endbridges.kvd");
        write_items(p, {section(0, ""), l, null_item()}, 2);
        int count = -1;
        float start = -1, end = -1, width = -1;
        for (const zwsrecord& r : read_records(p)) {
            if (r.code == 234)
                count = r.b[0];
            if (r.code == 243)
                start = r.r[0];
            if (r.code == 244)
                end = r.r[0];
            if (r.code == 241)
                width = r.r[0];
        }
        EXPECT_EQ(count, c.count) << int(c.relayout);
        EXPECT_FLOAT_EQ(start, c.start_x) << int(c.relayout);
        EXPECT_FLOAT_EQ(end, c.end_x) << int(c.relayout);
        EXPECT_FLOAT_EQ(width, 1.0f) << int(c.relayout);
        wsfile_close(&ws_);
    }
}

// The bridges at 2 and 4 have width 0.5 and the one at 8 has width 1.0. The line is cut halfway
// between the neighbours whose widths differ, (4 + 8) / 2 = 6, which gives the pieces 0 to 6 and 6
// to 10, each with an ordinary pattern of its own.
TEST_F(RecordStreamTest, LinesWithGapWidthsAreCutWhereTheWidthChanges)
{
    zlineitem* l = line(300, {0, 0}, {10, 0});
    zbridgework w{};
    w.kind = 3;
    w.count = 3;
    w.pos[0] = 2.0f;
    w.pos[1] = 4.0f;
    w.pos[2] = 8.0f;
    w.per_width = 1;
    w.widths[0] = 0.5f;
    w.widths[1] = 0.5f;
    w.widths[2] = 1.0f;
    w.width = 1.0f;
    bridge_pattern_intern(&w, l);
    ASSERT_NE(l->bridges, nullptr);
    std::string p = path("split.kvd");
    write_items(p, {section(0, ""), l, null_item()}, 7);
    std::vector<zwsrecord> recs = read_records(p);
    std::vector<float> ends;
    std::vector<int> refs;
    for (const zwsrecord& r : recs) {
        if (r.code == 244)
            ends.push_back(r.r[0]);
        if (r.code == 217)
            refs.push_back(r.u16[0]);
        EXPECT_NE(r.code, 208);  // the pieces have one width per list
    }
    EXPECT_EQ(ends, (std::vector<float>{6.0f, 10.0f}));
    EXPECT_EQ(refs, (std::vector<int>{10, 11}));
    ASSERT_NE(ws_, nullptr);
    std::vector<uint8_t> f = read_bytes(p);
    int32_t s0 = ws_->parts.first[WSPART_SECTIONS];
    ASSERT_EQ(ws_->parts.end[WSPART_SECTIONS] - s0, 2 * WS_SECTION_RECORD);
    // The second section record: the pieces are wrapped in a section one level down, named B and
    // the number of the line that was cut.
    const uint8_t* b = &f[static_cast<size_t>(s0 - 1024 + WS_SECTION_RECORD)];
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 1), 10), "B300      ");
    wsfile_close(&ws_);
    // In save mode 0 the line is written whole with its widths.
    write_items(p, {section(0, ""), l, null_item()}, 0);
    int lines = 0, diff = 0;
    for (const zwsrecord& r : read_records(p)) {
        lines += r.code == 244;
        diff += r.code == 208 && r.u16[0] == 1;
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(diff, 1);
    wsfile_close(&ws_);
}

TEST_F(RecordStreamTest, OldSaveModesWriteGapWidthsAsPlainPiecesAndEvenCells)
{
    // Bridges of width 4 at 30 and 40 and one of width 2 at 80: the old
    // formats know one width per line, so the line becomes plain 0..25, the
    // cells 25..35 and 35..45 (gaps of widths of their own are never joined),
    // plain 45..60 and a cell 60..100, each cell with one even bridge.
    zlineitem* l = line(300, {0, 0}, {100, 0});
    zbridgework w{};
    w.kind = 3;
    w.count = 3;
    w.pos[0] = 30.0f;
    w.pos[1] = 40.0f;
    w.pos[2] = 80.0f;
    w.per_width = 1;
    w.widths[0] = 4.0f;
    w.widths[1] = 4.0f;
    w.widths[2] = 2.0f;
    w.width = 4.0f;
    bridge_pattern_intern(&w, l);
    ASSERT_NE(l->bridges, nullptr);
    for (int mode = 1; mode <= 3; ++mode) {
        std::string p = path("cells.kvd");
        write_items(p, {section(0, ""), l, null_item()}, mode);
        std::vector<float> ends;
        std::vector<int> counts;   // the explicit bridge counts written
        std::vector<float> widths;
        for (const zwsrecord& r : read_records(p)) {
            if (r.code == 244)
                ends.push_back(r.r[0]);
            if (r.code == 234)
                counts.push_back(r.b[0]);
            if (r.code == 241)
                widths.push_back(r.r[0]);
            EXPECT_NE(r.code, 208) << mode;  // no widths of their own
        }
        const std::vector<float> want = {25.0f, 35.0f, 45.0f, 60.0f, 100.0f};
        ASSERT_EQ(ends.size(), want.size()) << mode;
        for (size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(ends[i], want[i], 1e-3f) << mode << " " << i;
        // A count of 1 must occur, for the cells. A count of 2 would mean that the two
        // neighbouring bridges of width 4 had been joined into one piece.
        EXPECT_NE(std::find(counts.begin(), counts.end(), 1), counts.end()) << mode;
        EXPECT_EQ(std::find(counts.begin(), counts.end(), 2), counts.end()) << mode;
        EXPECT_TRUE(std::any_of(widths.begin(), widths.end(), [](float v) { return std::fabs(v - 4.0f) < 1e-4f; }))
            << mode;
        ASSERT_NE(ws_, nullptr);
        std::vector<uint8_t> f = read_bytes(p);
        int32_t s0 = ws_->parts.first[WSPART_SECTIONS];
        const uint8_t* b = &f[static_cast<size_t>(s0 - 1024 + WS_SECTION_RECORD)];
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 1), 10), "B300      ") << mode;
        wsfile_close(&ws_);
    }
}

// Writes the seed corpus of the workspace-file fuzz target into the folder
// named by KVD_FUZZ_SEEDS (skipped without it): a design with every part, an
// old format, and a layout whose directory names a placed design.
// A damaged record whose length byte runs it past the end of the item part
// is refused: read on, it swallowed the items after it and the file opened
// without them and without a word.
TEST_F(RecordStreamTest, RecordRunningPastTheItemPartIsRefused)
{
    std::string p = path("past.kvd");
    write_items(p, {section(0, ""), line(100, {0, 0}, {1, 0}), line(200, {1, 0}, {2, 0}), null_item()});
    std::vector<uint8_t> f = read_bytes(p);
    zwsfile* ws = open_read(p);
    ASSERT_NE(ws, nullptr);
    int32_t first = ws->parts.first[WSPART_STREAM];
    int32_t end = ws->parts.end[WSPART_STREAM];
    wsfile_close(&ws);
    size_t at = static_cast<size_t>(first - 1024);
    ASSERT_EQ(f[at], 235);
    ASSERT_EQ(f[at + 3], 232);
    // These two conditions set up the case: the forged record must still fit its block, so that
    // the check against the block end cannot catch it, and it must reach past the item part, so
    // that the check against the part end has to.
    ASSERT_LT(first + 3 + 255, 2048);  // the record stays inside the block
    ASSERT_GT(first + 3 + 255, end);
    f[at + 3] = 221;  // "Calc text" of 255 bytes in place of the rule type
    f[at + 4] = 255;
    write_bytes(p, f);
    ws = open_read(p);
    ASSERT_NE(ws, nullptr);
    int lines = 0;
    while (msgcode_ok() && ws->rec.code != 0) {
        // The forged text stands before the first line, so a reader that stops at it has delivered
        // no line at all.
        lines += ws->rec.code == 244;
        record_read(ws);
    }
    EXPECT_EQ(code(), "UIFWSP");
    EXPECT_EQ(lines, 0);
    msgcode_clear();
    wsfile_close(&ws);
}

TEST_F(RecordStreamTest, WritesFuzzSeeds)
{
    const char* out = std::getenv("KVD_FUZZ_SEEDS");
    if (out == nullptr)
        GTEST_SKIP() << "KVD_FUZZ_SEEDS not set";
    zsectitem* sub = section(200, "SUB", 7);
    zsectitem* inc = section(300, "");
    inc->include = 1;
    std::strcpy(inc->path, "PLACED.KVD");
    zlineitem* l = line(100, {0, 0}, {3, 4}, 300);
    zbridgework w{};
    w.kind = 3;
    w.count = 1;
    w.pos[0] = 1.0f;
    w.width = 0.5f;
    item_bridge_pattern_set(&w, l);
    zlineitem* arc = line(100, {3, 4}, {3, -4});
    arc->seg.centre = {0, 0};
    arc->seg.radius = 5;
    arc->seg.sweep = -1.8f;
    zbezier* bz = make<zbezier>(TBEZIER, 200, 4);
    bz->end = {1, 1};
    zplottext* t = text(400, 300);
    textblk_new("CALC TEXT", 9, &t->text2);
    zdimitem* d = make<zdimitem>(TRADIUS, 500, 8);
    d->dim_kind = TRADIUS;
    std::strcpy(d->text, "R{V}");
    d->text_len = 4;
    zarrowitem* a = make<zarrowitem>(TARROW, 600, 9);
    a->sweep = 0.3f;
    zitem* pic = nullptr;
    image_alloc(8, 2, 8, 72, 0, &pic);
    pic->line = 700;
    owned_.push_back(pic);
    zfilewinitem* fw = make<zfilewinitem>(TFILEWIN, 800, 0);
    // The layout further down picks items by their place in this list: 0 opens the outermost
    // section, 7 closes the include and 13 closes the outermost section. A new item has to go in
    // without moving these, or the indices must change with it.
    std::vector<zitem*> items{section(0, ""), l, sub, arc, bz, null_item(), inc, null_item(), t, d, a, pic, fw,
                              null_item()};
    ASSERT_EQ(var_set_real(doc(), "REAL", 2.5f), 1);
    ASSERT_EQ(var_set_string(doc(), "LONG$", std::string(400, 'v').c_str()), 1);
    ASSERT_EQ(var_define(doc(), "GRP."), 1);
    ASSERT_EQ(var_set_real(doc(), "GRP.X", 1.0f), 1);
    write_bytes(path("embedded.txt"), std::vector<uint8_t>(100, 'e'));

    std::string design = path("design.kvd");
    zwsfile* ws = create(design, 0, WS_DESIGN_PARTS);
    for (zitem* it : items)
        item_write(doc(), nullptr, it, ws);
    // item_write takes care of the item part and its section and include tables; the other parts
    // are written here one after another. The bridge tables and the images follow the items that
    // refer to them.
    variables_write(doc(), ws, 0, nullptr);
    part_mark(nullptr, WSPART_VARIABLES, 1);
    bridge_tables_write(nullptr, ws, 1);
    bridge_tables_write(nullptr, ws, 2);
    images_write(nullptr, ws);
    zembedfiles files{};
    std::strcpy(files.paths[0].data(), path("embedded.txt").c_str());
    files.count = 1;
    embedded_files_write(nullptr, &files, ws);
    cmdpart_begin(ws);
    cmdline_write(ws, 1, "LINE FROM 0,0 TO 10,10");
    // At 1200 bytes this command line is longer than a block of 1024.
    cmdline_write(ws, 2, std::string(1200, 'c').c_str());
    cmdpart_end(ws);
    usepart_begin(ws);
    useline_write(ws, "STD1");
    usepart_end(ws);
    ASSERT_EQ(code(), "      ");
    wsfile_close(&ws);

    std::string old = path("old.kvd");
    ws = create(old, 2, WS_DESIGN_PARTS, 1002);
    for (zitem* it : items)
        item_write(doc(), nullptr, it, ws);
    wsfile_close(&ws);
    // Messages are not checked for this file, so one raised by the old save mode is dropped here
    // and does not stop the layout that follows.
    msgcode_clear();

    std::string layout = path("layout.kvd");
    int file = 0;
    filecode_open(layout.c_str(), "", FOPEN_BLOCK_WS, CFILEWSWRITE, &file);
    ASSERT_NE(file, 0);
    zplacedentry e{nullptr, {}, 0, 1, nullptr};
    std::strcpy(e.name.data(), "ONEUP");
    // The list points at the entry, and the entry receives its position in the file from the
    // header. Both must therefore stay alive until the second part table has been entered further
    // down.
    zplacedlist list{&e, nullptr, nullptr, {}, {}};
    ws = wsfile_take();
    ws->file = static_cast<uint8_t>(file);
    // The descriptor is set up by hand because the header needs the list of placed designs.
    // Without writing and open, item_write would do nothing.
    ws->writing = true;
    ws->open = true;
    ws->embedded_designs = true;
    wsout_begin_file(file);
    wsheader_begin(0, WS_FORMAT_CURRENT);
    wsheader_write("LAYOUT.KVD", 0, WS_FORMAT_CURRENT, &list);
    const int16_t kinds[] = {WSPART_STREAM, WSPART_SECTIONS, WSPART_INCLUDE_NAMES, WSPART_VARIABLES, WSPART_IMAGES};
    int32_t table = 0;
    part_table_write(kinds, 5, &table);
    wsfile_temp_files_open(ws);
    wsfile_begin(ws, nullptr);
    for (zitem* it : {items[0], static_cast<zitem*>(inc), items[7], items[13]})
        item_write(doc(), nullptr, it, ws);
    // From here on the placed design is written. It has its own part table, its own temporary
    // section and include files and its own start of the item part, and the entry is made current
    // before its items go out.
    list.current = &e;
    part_table_write(kinds, 5, &table);
    // The header could only leave room for the position of this part table, since it was not known
    // yet. Now it is entered at the place the entry remembers.
    wsout_patch32(e.placeholder, static_cast<uint32_t>(table));
    wsfile_temp_files_open(ws);
    wsfile_begin(ws, nullptr);
    for (zitem* it : {items[0], static_cast<zitem*>(l), items[13]})
        item_write(&*doc(), &list, it, ws);
    ASSERT_EQ(code(), "      ");
    wsfile_close(&ws);

    // The files are copied once they are closed and thus complete. The name is what follows the
    // last slash; without a slash, npos + 1 wraps to 0 and the whole path is used.
    for (const std::string& p : {design, old, layout}) {
        std::string name = p.substr(p.rfind('/') + 1);
        write_bytes(std::string(out) + "/" + name, read_bytes(p));
    }
}

}  // namespace
