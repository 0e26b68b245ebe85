// The ASHL file container: header checks, side sections, record framing,
// record lengths that damaged data could name, and the library's messages.

#include "kernel/readers/ashl_container.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/readers/ashl_document.h"
#include "kernel/readers/ashl_objects.h"
#include "kernel/readers/ashl_test_fixture.h"

namespace {

// The document is null after a failed read; otherwise the test that asked for it must free it.
struct read_result {
    vtlDoc* doc;
    int status;
};

// The status belongs to the last read of the library, so it is fetched right after this read and
// before another can replace it.
read_result read(const char* fixture)
{
    vtlDoc* doc = vtlReadFile(ashl_fixture(fixture).c_str());
    return {doc, vtlLastReadStatus()};
}

// The metric flag comes from the low digit of the magic number. The failing fixtures stop at
// different points: opening the file, the header length, the magic number and the version.
TEST(AshlContainer, HeaderFlavourVersionAndMagic)
{
    struct {
        const char* fixture;
        int status;
        int metric;
    } cases[] = {
        {"plain.ashl", 0, 1},     {"inch_e0.ashl", 0, 0},          {"inch_ef.ashl", 0, 0},
        {"badmagic.ashl", -103, 0}, {"version8.ashl", -104, 0},   {"short.ashl", -102, 0},
        {"no_such_file.ashl", -101, 0},
    };
    for (auto& c : cases) {
        ashl_alerts alerts;
        read_result r = read(c.fixture);
        EXPECT_EQ(r.status, c.status) << c.fixture;
        if (c.status == 0) {
            ASSERT_NE(r.doc, nullptr) << c.fixture;
            EXPECT_EQ(r.doc->metric, c.metric) << c.fixture;
            EXPECT_EQ(r.doc->formatVersion, 7);
            EXPECT_EQ(r.doc->created, 1000u);
        } else {
            EXPECT_EQ(r.doc, nullptr) << c.fixture;
            // These checks in the opening code set the status directly instead of through vtlFail,
            // so no message box appears.
            EXPECT_TRUE(alerts.texts.empty()) << c.fixture;   // these fail silently
        }
        // Also runs for the failed cases, where the document is null.
        vtlFreeDoc(r.doc);
    }
    EXPECT_EQ(vtlReadFile(nullptr), nullptr);
    // A null path and an empty one give the same status, which differs from that of a file that
    // does not exist.
    EXPECT_EQ(vtlLastReadStatus(), -100);
    EXPECT_EQ(vtlReadFile(""), nullptr);
    EXPECT_EQ(vtlLastReadStatus(), -100);
}

// Unlike the header checks, this failure goes through vtlFail and is therefore shown, exactly
// once.
TEST(AshlContainer, SectionPastTheEndIsTruncation)
{
    ashl_alerts alerts;
    read_result r = read("truncated.ashl");
    EXPECT_EQ(r.doc, nullptr);
    EXPECT_EQ(r.status, -105);
    EXPECT_EQ(alerts.count("File appears to have been truncated"), 1);
}

TEST(AshlContainer, ClassesAndRecordFraming)
{
    ashl_alerts alerts;
    read_result r = read("classes.ashl");
    ASSERT_NE(r.doc, nullptr);
    // The unknown class is skipped by its length; the tail of the first line
    // is skipped; "ballon" is the balloon; the last line is read whole.
    vtlObject* o = r.doc->models->objects;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->type, VTL_LINE);
    // The value comes from before the tail that is skipped, so it proves that the known fields
    // were kept.
    EXPECT_EQ(static_cast<vtlLine*>(o)->end[0], 6);
    o = o->next;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->type, VTL_BALLOON);
    vtlBalloon* b = static_cast<vtlBalloon*>(o);
    EXPECT_STREQ(b->bS1, "a");
    EXPECT_EQ(b->bS2, nullptr);
    EXPECT_EQ(b->bv4, 2.0);                 // class version 0: taken from bv3 (read second)
    ASSERT_NE(b->bText, nullptr);
    EXPECT_EQ(b->bText->type, VTL_LINE);
    o = o->next;
    ASSERT_NE(o, nullptr);
    vtlLine* last = static_cast<vtlLine*>(o);
    // Correct coordinates here mean that the skips before this record landed on its first byte.
    EXPECT_EQ(last->start[2], 3);
    EXPECT_EQ(last->end[2], 6);
    EXPECT_EQ(o->next, nullptr);
    // Neither an unknown class nor unread bytes at the end of a record is worth a message.
    EXPECT_TRUE(alerts.texts.empty());
    vtlFreeDoc(r.doc);
    EXPECT_EQ(vtlTypeIdByName("ballon"), VTL_BALLOON);
    EXPECT_EQ(vtlTypeIdByName("balloon"), VTL_BALLOON);
    EXPECT_EQ(vtlTypeIdByName("mystery"), 0);
}

TEST(AshlContainer, LongLengthsAndDamagedLengths)
{
    {
        // The control case: a valid index into the long lengths must lead to a normal read.
        read_result r = read("long_ok.ashl");
        ASSERT_NE(r.doc, nullptr);
        ASSERT_NE(r.doc->models->objects, nullptr);
        EXPECT_EQ(static_cast<vtlLine*>(r.doc->models->objects)->end[0], 2);
        vtlFreeDoc(r.doc);
    }
    // Index 3 of three entries, negative lengths with and without bit 20, a
    // length past the end, a negative long-length entry: all damaged data.
    for (const char* fixture :
         {"long_bad.ashl", "len_minus5.ashl", "len_below.ashl", "len_past_end.ashl", "len_long_negative.ashl"}) {
        ashl_alerts alerts;
        read_result r = read(fixture);
        EXPECT_EQ(r.doc, nullptr) << fixture;
        EXPECT_EQ(r.status, -108) << fixture;
        // One message, although several readers return through the failure: vtlFail is silent once
        // a status is set.
        EXPECT_EQ(alerts.count("Bad data in file"), 1) << fixture;
    }
}

TEST(AshlContainer, OnlyTenObjectWarningsAreShown)
{
    // The counter is shared by the whole process, so warnings from earlier tests would use up some
    // of the ten messages.
    vtlObjectWarningReset();
    ashl_alerts alerts;
    read_result r = read("eleven_warnings.ashl");
    ASSERT_NE(r.doc, nullptr);
    // Dropping objects is no failure of the read: the document comes back, just without them.
    EXPECT_EQ(r.doc->models->objects, nullptr);   // every arc dropped
    EXPECT_EQ(alerts.count("Error reading object of type arc"), 10);
    // The eleventh warning is counted but not shown.
    EXPECT_EQ(vtlObjectWarningCount(), 11);
    vtlFreeDoc(r.doc);
    vtlObjectWarningReset();
}

// The first letter picks the icon and is not shown. The cases cover a filled placeholder, a
// doubled caret, a placeholder without an argument and the silent severity T.
TEST(AshlContainer, AlertTextsAndSeverities)
{
    struct {
        const char* message;
        const char* arg;
        const char* shown;
        UINT icon;
    } cases[] = {
        {"Ihello ^0", "you", "hello you", MB_ICONINFORMATION},
        {"Wa ^^ b", nullptr, "a ^ b", MB_ICONEXCLAMATION},
        {"Fend", nullptr, "end", MB_ICONSTOP},
        {"Sx^0y", nullptr, "xy", MB_ICONSTOP},
        {"Tsilent", nullptr, nullptr, 0},
    };
    for (auto& c : cases) {
        // The sink is a plain function pointer, so the lambda can capture nothing; it reaches this
        // record through the user pointer.
        struct seen {
            std::string text;
            UINT type = 0;
            int count = 0;
        } s;
        msgbox_sink_set([](void* user, const char* text, const char* caption, UINT type) {
            seen* s = static_cast<seen*>(user);
            s->text = text;
            s->type = type;
            s->count++;
            EXPECT_STREQ(caption, "Error Alert");
        }, &s);
        vtlAlert(c.message, c.arg);
        // Removed before the checks, because the sink holds the address of s, which ends with this
        // pass of the loop.
        msgbox_sink_set(nullptr, nullptr);
        if (!c.shown) {
            // Counting the calls tells a message that was not shown from one with an empty text.
            EXPECT_EQ(s.count, 0);
            continue;
        }
        EXPECT_EQ(s.text, c.shown);
        EXPECT_EQ(s.type, MB_OK | c.icon);
    }
}

// The caller owns the stream: the document outlives the read, and closing the file is left to the
// test.
TEST(AshlContainer, ReadsFromAStream)
{
    std::string path = ashl_fixture("plain.ashl");
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    vtlDoc* doc = vtlReadStream(file, "plain");
    ASSERT_NE(doc, nullptr);
    EXPECT_STREQ(doc->name, "Drawing 1");
    vtlFreeDoc(doc);
    std::fclose(file);
}

} // namespace
