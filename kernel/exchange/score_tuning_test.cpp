// Tests of the score tuning: the built-in tuning, the XML file read into the
// record (checked well-formed, or not on purpose, by xmllint when it is
// installed), files that are not XML or ask for outside data, the special
// rules defined in a design, and the look-ups of main model, line rule
// types, hatches, fonts, skip lists and foldup pairs.

#include "kernel/exchange/score_tuning.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "kernel/model/command_doc_fixture.h"
#include "kernel/readers/ashl_document.h"
#include "kernel/readers/ashl_objects.h"
#include "kernel/readers/ashl_queries.h"

namespace {

// Each test starts from an initialised tuning record, fills it from an XML file or the built-in
// tuning, and checks its fields or the results of the look-ups. A file goes through write() into
// the test folder and then, for most tests, through parse(), which also asks xmllint for its
// verdict. The one record st is shared by the helpers and the test body, so a test that parses
// twice calls scoretuning_free() in between. Free brings the record back to its initial state,
// ready for the next parse.
class ScoreTuning : public CommandDocTest {
protected:
    zscoretuning st{};

    void SetUp() override
    {
        CommandDocTest::SetUp();
        // Zeroed memory is not yet a valid record: the initial state has non-zero values, such as
        // the layer name "Dimension" and a size factor of 1.5.
        scoretuning_init(&st);
    }
    void TearDown() override
    {
        // Some tests have already freed the record by now, so scoretuning_free() has to accept one
        // that is already empty. It runs before the base class takes down its own state.
        scoretuning_free(&st);
        CommandDocTest::TearDown();
    }
    std::string write(const char* name, const std::string& text)
    {
        std::string p = path(name);
        // The temporary stream is destroyed at the end of this statement, so the file is flushed
        // and closed before a parser opens it. Binary mode keeps bytes such as NUL and 0xff as
        // given.
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // xmllint's verdict (true: well-formed); true also when it is missing.
    static bool xmllint_ok(const std::string& p, bool* ran)
    {
        std::string cmd = "xmllint --noout --nonet '" + p + "' >/dev/null 2>&1";
        // system() returns a wait status, not an exit code, and -1 when no child could be started.
        // A shell that cannot find the command exits with 127, so that value counts as not having
        // run.
        int rc = std::system(cmd.c_str());
        *ran = rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) != 127;
        // A missing xmllint gives true, so parse() does not fail on a machine without it.
        return !*ran || WEXITSTATUS(rc) == 0;
    }
    // Writes a fixture that must be well-formed and parses it.
    bool parse(const std::string& xml)
    {
        // The name is the same for every call, so a later parse overwrites the earlier file.
        std::string p = write("ScoreTuning.xml", xml);
        bool ran = false;
        EXPECT_TRUE(xmllint_ok(p, &ran)) << xml;
        return scoretuning_parse(&st, p.c_str());
    }
    static std::string wrap(const std::string& body)
    {
        // The declaration names no encoding, so by the XML standard the body is read as UTF-8.
        // Letters outside ASCII in a body must be written in that form.
        return "<?xml version=\"1.0\"?>\n<SCORE_TUNING>\n" + body + "\n</SCORE_TUNING>\n";
    }
    // The record equals an initialised one, but for its cross-hatch list.
    void expect_initial(const zscoretuning& r)
    {
        // Counts are not negative, so one sum of zero proves that all the lists named here are
        // empty. The hatch list is left to the caller because it differs: a successful parse
        // without hatches adds a "*" entry, a failed one adds nothing.
        EXPECT_EQ(r.sheet_search.count + r.view_search.count + r.model_search.count + r.main_layer_skip.count +
                      r.other_model_skip.count + r.other_layer_skip.count + r.line_types.count +
                      r.foldup_models.count + r.foldup_layers.count + r.special_rules.count + r.font_map.count,
                  0);
        EXPECT_EQ(r.other_models, 0);
        EXPECT_EQ(r.foldup, 0);
        EXPECT_STREQ(r.dimension_layer, "Dimension");
        EXPECT_STREQ(r.construction_layer, "");
        EXPECT_STREQ(r.gdt_font, "");
        EXPECT_EQ(r.gdt_size_factor, 1.5);
        EXPECT_EQ(r.gdt_x_offset_factor, 0.0);
        EXPECT_EQ(r.gdt_y_offset_factor, 0.4);
        EXPECT_EQ(r.side_from_file, 1);
        EXPECT_EQ(r.grain_from_file, 1);
    }
};

// A pool for line objects with properties, freed with the scope.
struct line_pool {
    // Line objects made here are valid only as long as this pool, so it must be declared before
    // anything that keeps their pointers.
    vtlPool pool;
    vtlPool* previous;
    line_pool()
    {
        vtlPoolInit(&pool);
        // The former current pool is kept so that the destructor can put it back.
        previous = vtlPoolSetCurrent(&pool);
    }
    ~line_pool()
    {
        // The former pool becomes current again before this one is freed, so the current pool is
        // never one whose memory has gone.
        vtlPoolSetCurrent(previous);
        vtlPoolFreeAll(&pool);
    }
    vtlObject* line(std::initializer_list<std::pair<const char*, const char*>> props, int colour = 0,
                    int style = 0, int width = 0)
    {
        vtlLine* l = static_cast<vtlLine*>(vtlAlloc(sizeof(vtlLine)));
        // The colour is held in an unsigned byte, so values up to 255 fit; a test uses 200.
        l->color = static_cast<uint8_t>(colour);
        l->style = static_cast<int16_t>(style);
        l->width = static_cast<int16_t>(width);
        for (const auto& p : props)
            vtlAttrSet(l, p.first, p.second);
        return l;
    }
};

TEST_F(ScoreTuning, BuiltInTuning)
{
    // An empty name selects the built-in tuning instead of a file.
    ASSERT_TRUE(scoretuning_load(&st, ""));
    ASSERT_EQ(st.sheet_search.count, 1);
    EXPECT_STREQ(st.sheet_search.item[0], "Full-Current");
    ASSERT_EQ(st.view_search.count, 1);
    EXPECT_STREQ(st.view_search.item[0], "*");
    ASSERT_EQ(st.model_search.count, 2);
    EXPECT_STREQ(st.model_search.item[0], "Model 1");
    EXPECT_STREQ(st.model_search.item[1], "*");
    ASSERT_EQ(st.main_layer_skip.count, 1);
    EXPECT_TRUE(scoretuning_skip_main_layer(&st, "Foldup"));
    EXPECT_EQ(st.line_types.count, 49);
    EXPECT_EQ(st.special_rules.count + st.cross_hatch.count + st.font_map.count + st.other_model_skip.count, 0);
    EXPECT_EQ(scoretuning_foldup_count(&st), 0);
    // Types first, then styles (of a line of type 999), then the catch-all.
    const struct {
        // Type entries win over style entries: type 115 with style 4 gives 0, while the unlisted
        // type 999 with the same style gives 2. Style 32 has no entry of its own and ends at the
        // catch-all with 0.
        int type, style, out;
    } cases[] = {{0, 5, 0},    {80, 0, 34},  {101, 0, 1},  {106, 0, 15}, {108, 0, 16}, {110, 0, 13},
                 {112, 0, 93}, {115, 4, 0},  {999, 0, 1},  {999, 1, 34}, {999, 4, 2},  {999, 7, 4},
                 {999, 11, 3}, {999, 12, 93}, {999, 13, 0}, {999, 31, 1}, {999, 32, 0}, {-1, 40, 0}};
    for (const auto& c : cases) {
        // No case expects -7, so a result that was left unwritten shows up as a failure.
        int type = -7, aux = -7;
        double p = -7;
        // The inputs other than type and style are the same in every case, so differences between
        // the results come from those two alone.
        EXPECT_TRUE(scoretuning_find_line_type(&st, c.type, 5, 5, 3.0, 7, c.style, 1, &type, &aux, &p));
        EXPECT_EQ(type, c.out) << c.type << " " << c.style;
        EXPECT_EQ(aux, -1);
        EXPECT_EQ(p, -1.0);
    }
    // A null name loads the built-in tuning too; a second load adds to the lists.
    zscoretuning other{};
    // A fresh record is needed for the count of 49, since loading into st again would add to the
    // entries it already has.
    scoretuning_init(&other);
    EXPECT_TRUE(scoretuning_load(&other, nullptr));
    EXPECT_EQ(other.line_types.count, 49);
    scoretuning_free(&other);
    EXPECT_EQ(other.line_types.count, 0);
    EXPECT_STREQ(other.dimension_layer, "Dimension");
}

TEST_F(ScoreTuning, FileWithoutTuningElementsGivesTheInitialRecordAndTheStarHatch)
{
    // The root element may have any name, and unknown elements are passed over without an error.
    ASSERT_TRUE(parse("<?xml version=\"1.0\"?><ANYTHING><OTHER a=\"1\"/><!-- c --></ANYTHING>"));
    expect_initial(st);
    // A file that parses but defines no hatch still leaves one entry, so that a hatch look-up has
    // something to fall back on.
    ASSERT_EQ(st.cross_hatch.count, 1);
    const zcrosshatchmap& h = *st.cross_hatch.item[0];
    EXPECT_STREQ(h.name, "*");
    EXPECT_EQ(h.angle, 45.0f);
    EXPECT_EQ(h.width, 5.0f);
    EXPECT_EQ(h.has_cross_angle, 0);
    EXPECT_EQ(h.type, -1);
    EXPECT_EQ(h.pointage, -1.0);
    // The file name is matched as the system's file names are: without case.
    zscoretuning other{};
    scoretuning_init(&other);
    // parse() wrote this file as ScoreTuning.xml. The built-in tuning has no hatch entries, so the
    // count of 1 also shows that the file was read and not replaced by the built-in values.
    EXPECT_TRUE(scoretuning_load(&other, path("SCORETUNING.XML").c_str()));
    EXPECT_EQ(other.cross_hatch.count, 1);
    scoretuning_free(&other);
}

TEST_F(ScoreTuning, WholeFileFillsEveryField)
{
    const std::string long_name(5000, 'L');
    ASSERT_TRUE(parse(wrap(R"(
  <DESIGN_SIDE use_value_from_file="0"/>
  <DESIGN_GRAIN/>
  <SPECIAL_RULE_LIST>
    <SPECIAL_RULE name="Zip" gentype="-1" label="ZL" defstring1="10 0 2 0.5" defstring2="1 2 3 4 5" defstring3="23.8 0 0 0"/>
    <SPECIAL_RULE name="NoType"/>
    <SPECIAL_RULE gentype="-2"/>
    <SPECIAL_RULE name="Bare" gentype="-4"/>
  </SPECIAL_RULE_LIST>
  <LINE_TYPE_MAPPING>
    <LINE_TYPE_MAP><IN_ATTS type="101" ruleid="3" auxtype="4" pointage="2.5" color="6" style="7" width="8"/>
      <OUT_ATTS type="2" auxtype="9" pointage="3" spname="Zip"/></LINE_TYPE_MAP>
    <LINE_TYPE_MAP><IN_ATTS type="5"/></LINE_TYPE_MAP>
    text between
    <WRAP><LINE_TYPE_MAP><IN_ATTS/><OUT_ATTS/></LINE_TYPE_MAP></WRAP>
  </LINE_TYPE_MAPPING>
  <MAIN_MODEL>
    <SHEET_SEARCH_LIST><SHEET name="S1"/><SHEET name=""/><SHEET/><SHEET name="*"/></SHEET_SEARCH_LIST>
    <VIEW_SEARCH_LIST><VIEW name="Front"/></VIEW_SEARCH_LIST>
    <MODEL_SEARCH_LIST><MODEL name="M2"/><MODEL name="*"/></MODEL_SEARCH_LIST>
    <LAYER_SKIP_LIST><LAYER name="Hidden"/><LAYER name=")" + long_name + R"("/></LAYER_SKIP_LIST>
    <MAIN_DIMENSION_LAYER_NAME name="Dims"/>
    <MAIN_CONSTRUCTION_LAYER_NAME name="Cons"/>
  </MAIN_MODEL>
  <OTHER_MODELS>
    <MODEL_SKIP_LIST><MODEL name="Skip me"/></MODEL_SKIP_LIST>
    <LAYER_SKIP_LIST><LAYER name="Frame"/></LAYER_SKIP_LIST>
  </OTHER_MODELS>
  <FOLDUP>
    <FOLDUP_SEARCH model="Fold" layer="Base"/>
    <FOLDUP_SEARCH model="Only model"/>
    <FOLDUP_SEARCH model="" layer="X"/>
    <FOLDUP_SEARCH model="Fold 2" layer="Base 2"/>
  </FOLDUP>
  <GDT_OPTIONS font="GDT Font" sizefactor="2" yoffsetsizefactor=""/>
  <CROSS_HATCH_MAPPING>
    <CROSS_HATCH_MAP name="Brick" angle="30" width="2.5" crossangle="120" type="4" pointage="1.5"/>
    <CROSS_HATCH_MAP angle="10"/>
    <CROSS_HATCH_MAP name="Plain"/>
  </CROSS_HATCH_MAPPING>
  <FONT_MAPPING><FONT_MAP name="Arial" newname="TTF R"/><FONT_MAP name="Lone"/>
    <FONT_MAP name="Café" newname="&#x20AC;uro"/></FONT_MAPPING>
)")));
    EXPECT_EQ(st.side_from_file, 0);
    EXPECT_EQ(st.grain_from_file, 1);   // no attribute: unchanged

    // Of the four rules in the file two are kept. A rule needs both a name and a gentype, so
    // "NoType" and the one without a name are dropped; label and definition strings may be
    // missing.
    ASSERT_EQ(st.special_rules.count, 2);
    const zspecialruledef& zip = *st.special_rules.item[0];
    EXPECT_STREQ(zip.name, "Zip");
    EXPECT_EQ(zip.gentype, -1);
    EXPECT_STREQ(zip.label, "ZL");
    EXPECT_STREQ(zip.defstring1, "10 0 2 0.5");
    EXPECT_STREQ(zip.defstring2, "1 2 3 4 5");
    EXPECT_STREQ(zip.defstring3, "23.8 0 0 0");
    EXPECT_STREQ(st.special_rules.item[1]->name, "Bare");
    EXPECT_STREQ(st.special_rules.item[1]->label, "");

    ASSERT_EQ(st.line_types.count, 2);   // the map without OUT_ATTS adds nothing
    const zlinetypemap& m = *st.line_types.item[0];
    EXPECT_EQ(m.in_type, 101);
    EXPECT_EQ(m.in_rule_id, 3);
    EXPECT_EQ(m.in_aux_type, 4);
    EXPECT_EQ(m.in_pointage, 2.5);
    EXPECT_EQ(m.in_colour, 6);
    EXPECT_EQ(m.in_style, 7);
    EXPECT_EQ(m.in_width, 8);
    EXPECT_EQ(m.out_type, 2);
    EXPECT_EQ(m.out_aux_type, 9);
    EXPECT_EQ(m.out_pointage, 3.0);
    EXPECT_STREQ(m.special_name, "Zip");
    // This map comes from inside the WRAP element. Its empty IN_ATTS sets the conditions to -1,
    // which matches anything. A missing output type becomes 0, but a missing auxiliary type or
    // pointage becomes -1, so "not given" stays distinct there.
    const zlinetypemap& any = *st.line_types.item[1];
    EXPECT_EQ(any.in_type, -1);
    EXPECT_EQ(any.in_pointage, -1.0);
    EXPECT_EQ(any.out_type, 0);
    EXPECT_EQ(any.out_aux_type, -1);
    EXPECT_EQ(any.out_pointage, -1.0);
    EXPECT_STREQ(any.special_name, "");

    ASSERT_EQ(st.sheet_search.count, 2);   // empty and missing names are not appended
    EXPECT_STREQ(st.sheet_search.item[1], "*");
    ASSERT_EQ(st.view_search.count, 1);
    ASSERT_EQ(st.model_search.count, 2);
    ASSERT_EQ(st.main_layer_skip.count, 2);
    // Of the 5000 characters in the file the first 79 are kept; an overlong name is cut, not
    // refused.
    EXPECT_EQ(std::string(st.main_layer_skip.item[1]), std::string(79, 'L'));
    EXPECT_TRUE(scoretuning_skip_main_layer(&st, "Hidden"));
    // Layer names are compared with case, unlike font and hatch names. A null name is skipped by
    // no list, and "Frame" is listed only for the other models, so the main list does not know it.
    EXPECT_FALSE(scoretuning_skip_main_layer(&st, "hidden"));
    EXPECT_FALSE(scoretuning_skip_main_layer(&st, nullptr));
    EXPECT_FALSE(scoretuning_skip_main_layer(&st, "Frame"));
    EXPECT_STREQ(st.dimension_layer, "Dims");
    EXPECT_STREQ(st.construction_layer, "Cons");

    // The OTHER_MODELS element turns this flag on; it is 0 in the initial record.
    EXPECT_EQ(st.other_models, 1);
    EXPECT_TRUE(scoretuning_skip_other_model(&st, "Skip me"));
    EXPECT_FALSE(scoretuning_skip_other_model(&st, "Hidden"));
    EXPECT_TRUE(scoretuning_skip_other_layer(&st, "Frame"));
    EXPECT_FALSE(scoretuning_skip_other_layer(&st, "Hidden"));

    EXPECT_EQ(st.foldup, 1);
    // Models and layers are kept in two lists paired by index. A pair is therefore added whole or
    // not at all, or the later layers would move to the wrong model.
    ASSERT_EQ(scoretuning_foldup_count(&st), 2);   // a model without layer, an empty model: no pair
    EXPECT_STREQ(scoretuning_foldup_model(&st, 0), "Fold");
    EXPECT_STREQ(scoretuning_foldup_layer(&st, 0), "Base");
    EXPECT_STREQ(scoretuning_foldup_model(&st, 1), "Fold 2");
    EXPECT_STREQ(scoretuning_foldup_layer(&st, 1), "Base 2");
    // Valid indexes run from 0 to count - 1, here 0 and 1. An index on either side gives null and
    // reads nothing.
    EXPECT_EQ(scoretuning_foldup_model(&st, 2), nullptr);
    EXPECT_EQ(scoretuning_foldup_layer(&st, -1), nullptr);

    EXPECT_STREQ(st.gdt_font, "GDT Font");
    EXPECT_EQ(st.gdt_size_factor, 2.0);
    EXPECT_EQ(st.gdt_x_offset_factor, 0.0);
    EXPECT_EQ(st.gdt_y_offset_factor, 0.4);   // empty counts as missing

    ASSERT_EQ(st.cross_hatch.count, 2);   // the map without a name adds nothing
    const zcrosshatchmap& brick = *st.cross_hatch.item[0];
    EXPECT_EQ(brick.angle, 30.0f);
    EXPECT_EQ(brick.width, 2.5f);
    // The separate flag tells a given cross angle from none, since 0 is itself a possible angle.
    EXPECT_EQ(brick.has_cross_angle, 1);
    EXPECT_EQ(brick.cross_angle, 120.0f);
    EXPECT_EQ(brick.type, 4);
    EXPECT_EQ(brick.pointage, 1.5);
    const zcrosshatchmap& plain = *st.cross_hatch.item[1];
    // A named hatch without values gets 0 for angle and width, not the 45 and 5 of the "*" entry
    // that is added when the list would be empty.
    EXPECT_EQ(plain.angle, 0.0f);
    EXPECT_EQ(plain.width, 0.0f);
    EXPECT_EQ(plain.has_cross_angle, 0);
    EXPECT_EQ(plain.type, -1);
    EXPECT_EQ(plain.pointage, -1.0);

    // "Lone" has no new name, so it is not stored, and looking it up below returns the name that
    // was passed in.
    ASSERT_EQ(st.font_map.count, 2);
    EXPECT_STREQ(scoretuning_map_font(&st, "ARIAL"), "TTF R");
    // Texts arrive in the process code page.
    EXPECT_STREQ(st.font_map.item[1]->name, "Caf\xe9");
    // The character reference for the euro sign becomes the single byte 0x80, and the two UTF-8
    // bytes of the accented letter above become 0xe9.
    EXPECT_STREQ(st.font_map.item[1]->new_name, "\x80uro");
    EXPECT_STREQ(scoretuning_map_font(&st, "Lone"), "Lone");
}

TEST_F(ScoreTuning, SideAttributeAndListChildren)
{
    // A list child that nests its item gives it; a second item in one child is
    // not read; DESIGN_SIDE without the attribute keeps 1.
    ASSERT_TRUE(parse(wrap(R"(<DESIGN_SIDE/><DESIGN_GRAIN use_value_from_file="7"/>
<FONT_MAPPING><G><FONT_MAP name="A" newname="1"/><FONT_MAP name="B" newname="2"/></G>
<FONT_MAP name="C" newname="3"/></FONT_MAPPING>)")));
    EXPECT_EQ(st.side_from_file, 1);
    // The value 7 leaves the flag at 1; it is not stored as the number itself.
    EXPECT_EQ(st.grain_from_file, 1);
    ASSERT_EQ(st.font_map.count, 2);
    EXPECT_STREQ(st.font_map.item[0]->name, "A");
    EXPECT_STREQ(st.font_map.item[1]->name, "C");
    // The first element of a name anywhere in the document is the one read.
    scoretuning_free(&st);
    ASSERT_TRUE(parse(wrap(R"(<DEEP><DEEPER><DESIGN_GRAIN use_value_from_file="0"/></DEEPER></DEEP>
<DESIGN_GRAIN use_value_from_file="1"/>)")));
    // Document order decides, not depth: the nested element with 0 comes before the outer one with
    // 1.
    EXPECT_EQ(st.grain_from_file, 0);
    // Elements nested 50,000 deep are searched without running out of stack.
    scoretuning_free(&st);
    // This file is written directly and not through parse(), so xmllint, which limits nesting
    // depth by default, is not asked about it.
    std::string deep = "<?xml version=\"1.0\"?>";
    for (int i = 0; i < 50000; i++)
        deep += "<a>";
    deep += "<DESIGN_SIDE use_value_from_file=\"0\"/>";
    for (int i = 0; i < 50000; i++)
        deep += "</a>";
    ASSERT_TRUE(scoretuning_parse(&st, write("deep.xml", deep).c_str()));
    EXPECT_EQ(st.side_from_file, 0);
    // The "*" hatch is added only by a parse that succeeds, so it shows that the whole document
    // was accepted.
    ASSERT_EQ(st.cross_hatch.count, 1);
}

TEST_F(ScoreTuning, FilesThatAreNotTuningXmlLeaveTheRecordAsInitialised)
{
    // Each text breaks a rule of well-formed XML: an element left open, no root, text without
    // markup, a second root, a value without quotes, or bytes that are not characters. The last is
    // built with an explicit length, because its NUL would otherwise end the string.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"unclosed", "<?xml version=\"1.0\"?><A><FONT_MAPPING><FONT_MAP name=\"x\" newname=\"y\"/></A>"},
        {"empty", ""},
        {"text", "DESIGN_SIDE use_value_from_file=0\n"},
        {"two roots", "<A/><DESIGN_SIDE use_value_from_file=\"0\"/>"},
        {"bad attribute", "<A><DESIGN_SIDE use_value_from_file=0/></A>"},
        {"binary", std::string("<A>\0\xff\xfe</A>", 9)},
    };
    for (const auto& c : cases) {
        std::string p = write("bad.xml", c.text);
        bool ran = false;
        EXPECT_FALSE(xmllint_ok(p, &ran)) << c.name;
        EXPECT_FALSE(scoretuning_parse(&st, p.c_str())) << c.name;
        // The record is not freed between rounds, so every failed parse has to leave it untouched
        // by itself. The font entry of "unclosed" comes before the error and would show here if it
        // were stored early.
        expect_initial(st);
        EXPECT_EQ(st.cross_hatch.count, 0) << c.name;
        EXPECT_TRUE(msgcode_ok()) << c.name;
    }
    // A named file that is missing is an error and does not fall back to the built-in tuning,
    // whose 49 line types would break the check below.
    EXPECT_FALSE(scoretuning_load(&st, path("missing.xml").c_str()));
    EXPECT_FALSE(scoretuning_parse(&st, path("").c_str()));   // a folder
    expect_initial(st);
}

TEST_F(ScoreTuning, NoOutsideDataIsLoadedAndEntityExpansionIsBounded)
{
    // An external DTD that would give FONT_MAP its newname is not read.
    write("evil.dtd", "<!ATTLIST FONT_MAP newname CDATA \"FromDtd\">\n");
    std::string p = write("dtd.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE A SYSTEM \"" + path("evil.dtd") +
                                         "\">\n<A><FONT_MAPPING><FONT_MAP name=\"X\"/></FONT_MAPPING>"
                                         "<GDT_OPTIONS font=\"F\"/></A>\n");
    // Naming a DTD is no error in itself. Had it been read, "X" would have got the new name
    // "FromDtd" and the font list would hold one entry; without it the map is incomplete and
    // dropped.
    EXPECT_TRUE(scoretuning_parse(&st, p.c_str()));
    EXPECT_EQ(st.font_map.count, 0);
    EXPECT_STREQ(st.gdt_font, "F");
    // An external entity is not resolved: the parse stops there.
    write("secret.txt", "SECRET");
    p = write("ext.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE A [<!ENTITY ext SYSTEM \"" + path("secret.txt") +
                             "\">]>\n<A><GDT_OPTIONS font=\"G\"/><B>&ext;</B></A>\n");
    // The record still holds the font "F" from the previous parse, which expect_initial() would
    // report.
    scoretuning_free(&st);
    EXPECT_FALSE(scoretuning_parse(&st, p.c_str()));
    expect_initial(st);

    // Nested entities that would expand to 10^9 characters stop the parse.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE A [\n<!ENTITY e0 \"lollollollol\">\n";
    // Each level refers ten times to the one below, so e1 stands for 10 copies of e0 and e9 for
    // 10^9. The file itself stays small, so only a limit on expansion can stop it, not one on file
    // size.
    for (int i = 1; i <= 9; i++)
        laughs += "<!ENTITY e" + std::to_string(i) + " \"" + [&] {
            std::string s;
            for (int k = 0; k < 10; k++)
                s += "&e" + std::to_string(i - 1) + ";";
            return s;
        }() + "\">\n";
    // The reference stands in an attribute value, so the limit has to hold there as well as in
    // element text.
    laughs += "]>\n<A><GDT_OPTIONS font=\"&e9;\"/></A>\n";
    scoretuning_free(&st);
    EXPECT_FALSE(scoretuning_parse(&st, write("laughs.xml", laughs).c_str()));
    expect_initial(st);
}

TEST_F(ScoreTuning, LineTypeMatching)
{
    // A negative colour, style or width matches any line, so -2, -5 and -9 accept 200, 3 and 4.
    // The type is different: -2 matches only a line whose type is -2.
    ASSERT_TRUE(parse(wrap(R"(<LINE_TYPE_MAPPING>
<LINE_TYPE_MAP><IN_ATTS type="-2"/><OUT_ATTS type="11"/></LINE_TYPE_MAP>
<LINE_TYPE_MAP><IN_ATTS type="7" color="-2" style="-5" width="-9"/><OUT_ATTS type="12"/></LINE_TYPE_MAP>
<LINE_TYPE_MAP><IN_ATTS pointage="2.003"/><OUT_ATTS type="13" pointage="1.5"/></LINE_TYPE_MAP>
<LINE_TYPE_MAP><IN_ATTS ruleid="21"/><OUT_ATTS type="14" pointage="1.4" auxtype="5"/></LINE_TYPE_MAP>
<LINE_TYPE_MAP><IN_ATTS ruleid="22"/><OUT_ATTS type="15" pointage="2.6"/></LINE_TYPE_MAP>
<LINE_TYPE_MAP><IN_ATTS auxtype="3"/><OUT_ATTS type="16"/></LINE_TYPE_MAP>
</LINE_TYPE_MAPPING>)")));
    // The cases below hold plain pointers to lines of this pool, so it has to be declared first
    // and outlive them.
    line_pool pool;
    // Without a match the results are type 0, pointage 2 and auxiliary type 0. On a match, a value
    // the map leaves out is taken from the line: pointage 4.4 becomes 4 and auxiliary type 3 stays
    // 3. The tolerance accepts 2.008 against 2.003, a difference of 0.005, but not 2.01, which is
    // 0.007 away.
    const struct {
        const char* what;
        vtlObject* line;
        bool matched;
        int type, pointage, aux;
    } cases[] = {
        {"type -2 only", pool.line({{".linetype", "-2"}}), true, 11, 2, 0},
        {"type -1 is no -2", pool.line({{".linetype", "-1"}}), false, 0, 2, 0},
        {"colour -2 any", pool.line({{".linetype", "7"}}, 200, 3, 4), true, 12, 2, 0},
        {"pointage within 0.006", pool.line({{".pointage", "2.008"}}), true, 13, 255, 0},
        {"pointage outside", pool.line({{"Pointage", "2.01"}}), false, 0, 2, 0},
        {"1.4 gives 1", pool.line({{".ruleid", "21"}}), true, 14, 1, 5},
        {"RuleType and 2.6", pool.line({{"RuleType", "22"}}), true, 15, 3, 0},
        {".ruleid before RuleType", pool.line({{".ruleid", "1"}, {"RuleType", "22"}}), false, 0, 2, 0},
        {"line aux and pointage", pool.line({{"AuxilaryLineType", "3"}, {"Pointage", "4.4"}}), true, 16, 4, 3},
        {"no properties", pool.line({}), false, 0, 2, 0},
    };
    for (const auto& c : cases) {
        int type = -7, pointage = -7, aux = -7;
        EXPECT_EQ(scoretuning_line_rule_type(&st, c.line, &type, &pointage, &aux), c.matched) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(pointage, c.pointage) << c.what;
        EXPECT_EQ(aux, c.aux) << c.what;
    }
    // Pointage codes at the edges, huge values held within 16 bits.
    EXPECT_EQ(scoretuning_pointage_code(1.5055), 255);
    // The value 1.5 has the code 255, and 1.5055 is near enough to share it. 1.507 is 0.007 away
    // and is rounded to a whole number instead.
    EXPECT_EQ(scoretuning_pointage_code(1.507), 2);
    EXPECT_EQ(scoretuning_pointage_code(2.5), 3);
    EXPECT_EQ(scoretuning_pointage_code(1e300), 32767);
}

TEST_F(ScoreTuning, HatchesAndFonts)
{
    double angle, width, cross;
    int has_cross, no_type, type, pointage;
    // No entry at all: the built-in hatch values.
    scoretuning_hatch_params(&st, "Any", &angle, &width, &has_cross, &cross, &no_type, &type, &pointage);
    // Angles are given in degrees and returned in radians. The tight tolerance fixes the factor at
    // 0.01745329: a fuller value of pi/180 would differ by about 1.1e-7 at 45 degrees.
    EXPECT_NEAR(angle, 45 * 0.01745329, 1e-9);
    EXPECT_EQ(width, 5.0);
    EXPECT_EQ(has_cross, 0);
    EXPECT_EQ(no_type, 1);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(pointage, 0);

    ASSERT_TRUE(parse(wrap(R"(<CROSS_HATCH_MAPPING>
<CROSS_HATCH_MAP name="Brick" angle="30" width="2.5" crossangle="120" type="4" pointage="1.5"/>
<CROSS_HATCH_MAP name="Dots" type="2"/>
<CROSS_HATCH_MAP name="Fill" type="-3" pointage="4"/>
<CROSS_HATCH_MAP name="*" angle="90" width="1"/>
</CROSS_HATCH_MAPPING>
<FONT_MAPPING><FONT_MAP name="*" newname="TTF R"/><FONT_MAP name="Arial" newname="TTF B"/></FONT_MAPPING>)")));
    // Hatch names match without regard to case. The pointage 1.5 of this entry comes back as its
    // code, 255.
    scoretuning_hatch_params(&st, "bRICK", &angle, &width, &has_cross, &cross, &no_type, &type, &pointage);
    EXPECT_NEAR(angle, 30 * 0.01745329, 1e-7);
    EXPECT_EQ(width, 2.5);
    EXPECT_EQ(has_cross, 1);
    EXPECT_NEAR(cross, 120 * 0.01745329, 1e-6);
    EXPECT_EQ(no_type, 0);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(pointage, 255);
    scoretuning_hatch_params(&st, "Dots", &angle, &width, &has_cross, &cross, &no_type, &type, &pointage);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(pointage, 0);   // a missing pointage counts as 0
    // The variable still held the angle of "Brick", so this shows that the cross angle is cleared
    // when an entry has none.
    EXPECT_EQ(cross, 0.0);
    scoretuning_hatch_params(&st, "Fill", &angle, &width, &has_cross, &cross, &no_type, &type, &pointage);
    // A negative type means that the hatch has no line type. Its pointage of 4 is then dropped too
    // and returned as 0.
    EXPECT_EQ(no_type, 1);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(pointage, 0);
    // A null name takes the "*" entry. For hatches "*" is only a fallback, so "Brick" would be
    // found even if it stood behind it; fonts take the first entry that fits.
    scoretuning_hatch_params(&st, nullptr, &angle, &width, &has_cross, &cross, &no_type, &type, &pointage);
    EXPECT_NEAR(angle, 90 * 0.01745329, 1e-7);
    EXPECT_EQ(width, 1.0);

    // "*" first maps every font, the later entry is never reached.
    EXPECT_STREQ(scoretuning_map_font(&st, "Arial"), "TTF R");
    EXPECT_STREQ(scoretuning_map_font(&st, nullptr), "TTF R");
    scoretuning_free(&st);
    // With no entries left the argument itself is returned, so null comes back as null.
    EXPECT_EQ(scoretuning_map_font(&st, nullptr), nullptr);
    EXPECT_STREQ(scoretuning_map_font(&st, "Arial"), "Arial");
}

TEST_F(ScoreTuning, FoldupPairsFollowTheShorterList)
{
    for (const char* m : {"M1", "M2", "M3"})
        scoretuning_add_name(&st.foldup_models, m);
    for (const char* l : {"L1", "", "L2"})
        scoretuning_add_name(&st.foldup_layers, l);
    // The empty name is not added, so there are three models but two layers, and the shorter list
    // sets the count. "L2" was passed third yet pairs with "M2".
    ASSERT_EQ(scoretuning_foldup_count(&st), 2);
    EXPECT_STREQ(scoretuning_foldup_model(&st, 1), "M2");
    EXPECT_STREQ(scoretuning_foldup_layer(&st, 1), "L2");
    // "M3" is in the model list, but it has no layer and so is not reachable as a pair.
    EXPECT_EQ(scoretuning_foldup_model(&st, 2), nullptr);
}

TEST_F(ScoreTuning, SpecialRulesDefinedInTheDesign)
{
    zspecialruledef r{};
    for (int i = 1; i <= 40; i++) {
        std::snprintf(r.name, sizeof r.name, "Rule %d", i);
        r.gentype = -4;
        std::snprintf(r.defstring1, sizeof r.defstring1, "10 0 2 0.5");
        std::snprintf(r.defstring2, sizeof r.defstring2, "5");
        if (i == 2)   // a name the rule types refuse (over 131 characters)
            std::snprintf(r.name, sizeof r.name, "%s", std::string(150, 'N').c_str());
        // The same r is filled again for the next rule, so the record has to keep its own copy.
        ASSERT_TRUE(scoretuning_add_special_rule(&st, &r));
    }
    zlinetypemap e{};
    for (const char* sp : {"Rule 3", "Rule 40", "", "Rule 3"}) {
        // The type 7 marks an entry that was not redirected to a special rule.
        e.out_type = 7;
        std::snprintf(e.special_name, sizeof e.special_name, "%s", sp);
        scoretuning_add_line_type(&st, &e);
    }
    // This has to follow the filling of both lists: it defines the rules in the design and then
    // writes their type codes into the line entries that name them.
    scoretuning_define_special_rules(&st, doc_);
    EXPECT_TRUE(msgcode_ok());
    // Rules 1 and 3..39 are defined: 38 rule types; rule 3 is the second.
    EXPECT_EQ(real("TYPES.NTYPE"), 38.0f);
    // The refused second rule takes no place among the types, so rule 3 becomes TP2. It does use
    // up one of the 39 rules considered, which is why rule 40 is left out although only 38 were
    // defined.
    EXPECT_EQ(real("TYPES.TP2.TCODE"), 42.0f);
    EXPECT_EQ(st.line_types.item[0]->out_type, 42);
    EXPECT_EQ(st.line_types.item[1]->out_type, 7);   // the fortieth is not defined
    EXPECT_EQ(st.line_types.item[2]->out_type, 7);
    EXPECT_EQ(st.line_types.item[3]->out_type, 42);
}

// A drawing of sheets, views and models built in memory.
struct drawing_fixture {
    // The nodes point at each other inside this object, so it must not be copied or moved.
    vtlModel models[3]{};
    vtlSheet sheets[2]{};
    vtlView views[2]{};
    vtlDoc doc{};
    drawing_fixture()
    {
        static char m1[] = "Model 1", m2[] = "Model 2", m3[] = "Model 3";
        static char s1[] = "Sheet A", s2[] = "Sheet B", v1[] = "Front", v2[] = "Top";
        char* mn[3] = {m1, m2, m3};
        for (int i = 0; i < 3; i++) {
            models[i].name = mn[i];
            models[i].next = i < 2 ? &models[i + 1] : nullptr;
        }
        sheets[0].name = s1;
        sheets[0].next = &sheets[1];
        sheets[1].name = s2;
        sheets[1].views = &views[0];
        views[0].name = v1;
        // modelIndex counts from 0: "Front" shows "Model 3" and "Top" shows "Model 2". "Sheet A"
        // keeps a null view list, which the search has to cope with.
        views[0].modelIndex = 2;
        views[0].next = &views[1];
        views[1].name = v2;
        views[1].modelIndex = 1;
        doc.sheets = &sheets[0];
        doc.models = &models[0];
    }
};

TEST_F(ScoreTuning, MainModelBySheetViewAndModelSearch)
{
    drawing_fixture d;
    // The search goes from sheet to view to the view's model, then to the model names, and last to
    // the first model. In the fourth case the view points at index 7 of three models, so the name
    // "Model 2" decides. In the sixth, "Sheet A" is found but has no view; "Sheet B" is not tried,
    // and as "Nope" names no model the first one is used.
    const struct {
        const char* what;
        std::vector<const char*> sheets, views, models;
        int view0_model;
        int expected;   // model number from 1; 0 none
    } cases[] = {
        {"sheet and view by name", {"Sheet B"}, {"Nope", "Top"}, {}, 2, 2},
        {"no view name: first view", {"Sheet B"}, {"Nope"}, {}, 2, 3},
        {"star view", {"Sheet B"}, {"*"}, {"Model 1"}, 0, 1},
        {"view's model missing: model search", {"Sheet B"}, {"Front"}, {"Model 2"}, 7, 2},
        {"unknown sheet then star: first sheet has no view", {"Nope", "*"}, {"*"}, {"Model 3"}, 2, 3},
        {"found sheet ends the sheet search", {"Sheet A", "Sheet B"}, {"*"}, {"Nope"}, 2, 1},
        {"nothing found: first model", {"Nope"}, {}, {"Nope", ""}, 2, 1},
        {"star model", {}, {}, {"*"}, 2, 1},
        {"model by name", {}, {}, {"Nope", "Model 3"}, 2, 3},
    };
    for (const auto& c : cases) {
        zscoretuning t{};
        scoretuning_init(&t);
        for (const char* n : c.sheets)
            scoretuning_add_name(&t.sheet_search, n);
        for (const char* n : c.views)
            scoretuning_add_name(&t.view_search, n);
        for (const char* n : c.models)
            scoretuning_add_name(&t.model_search, n);
        // All cases share one drawing, so the index of the first view is set anew each time.
        d.views[0].modelIndex = c.view0_model;
        // The result points into the drawing and is not a copy, so it is compared by address and
        // does not depend on the tuning record.
        vtlModel* m = scoretuning_find_main_model(&t, &d.doc);
        EXPECT_EQ(m, c.expected ? &d.models[c.expected - 1] : nullptr) << c.what;
        scoretuning_free(&t);
    }
    // The built-in tuning on a drawing without sheets and models.
    ASSERT_TRUE(scoretuning_load(&st, ""));
    vtlDoc empty{};
    EXPECT_EQ(scoretuning_find_main_model(&st, &empty), nullptr);
    EXPECT_EQ(scoretuning_find_main_model(&st, nullptr), nullptr);
    // The drawing has no sheet called "Full-Current" and the built-in sheet list has no "*", so
    // the views are not used and the model name decides.
    EXPECT_EQ(scoretuning_find_main_model(&st, &d.doc), &d.models[0]);   // "Model 1"
}

}  // namespace
