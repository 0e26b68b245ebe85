// The ASHL document: the body of the data segment, models, sheets and
// views, the document-level sections, and what an early end leaves.

#include "kernel/readers/ashl_document.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/readers/ashl_objects.h"
#include "kernel/readers/ashl_queries.h"
#include "kernel/readers/ashl_test_fixture.h"

namespace {

// These tests read small fixture drawings through vtlReadFile, compare the resulting document with
// what each drawing is known to hold, and release it with vtlFreeDoc. One test opens no drawing:
// it feeds record bytes from memory straight to symbFormatIO. ASSERT guards the pointers that
// later lines follow, since it leaves the test at once, while EXPECT lets the remaining checks
// run. Layout differences between file versions are covered by fixtures that report the versions
// 10, 8 and 0.
vtlDoc* read(const char* fixture)
{
    return vtlReadFile(ashl_fixture(fixture).c_str());
}

int count(const vtlObject* o)
{
    int n = 0;
    for (; o; o = o->next)
        n++;
    return n;
}

TEST(AshlDocument, ModelsSheetsViewsAndSections)
{
    vtlDoc* doc = read("plain.ashl");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->fileVersion, 10);
    EXPECT_STREQ(doc->name, "Drawing 1");
    EXPECT_EQ(doc->shortParams[3], 4);
    ASSERT_EQ(doc->textCount, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(doc->texts[0].bytes), 3), "abc");
    ASSERT_NE(doc->models, nullptr);
    EXPECT_STREQ(doc->models->name, "Model 1");
    EXPECT_EQ(count(doc->models->objects), 2);
    ASSERT_NE(doc->models->next, nullptr);
    EXPECT_EQ(count(doc->models->next->objects), 1);
    ASSERT_NE(doc->sheets, nullptr);
    vtlSheet* sheet = doc->sheets;
    EXPECT_STREQ(sheet->name, "Full-Current");
    EXPECT_EQ(sheet->scaleTimes72, 1.0);   // stored as 72
    EXPECT_EQ(sheet->kind, 'A');
    EXPECT_EQ(sheet->doc, doc);
    ASSERT_NE(sheet->views, nullptr);
    EXPECT_EQ(sheet->views->sheet, sheet);
    // The view holds a 0-based model index, so the second model in the list corresponds to index
    // 1.
    EXPECT_EQ(vtlViewModel(doc, sheet->views), doc->models->next);
    ASSERT_NE(sheet->views->next, nullptr);
    EXPECT_EQ(sheet->views->next->modelIndex, 5);
    EXPECT_EQ(vtlViewModel(doc, sheet->views->next), nullptr);   // names no model
    EXPECT_EQ(sheet->views->axisA[0], 1);
    EXPECT_EQ(sheet->views->axisC[2], 1);
    // Layers: the 32-bit value split into its bytes.
    ASSERT_EQ(doc->layerCount, 2u);
    EXPECT_STREQ(doc->layers[0].name, "Cut");
    // code[0] is bits 8-15, code[2] bits 24-31 and code[3] the lowest byte, so the stored value
    // has 01 at the top and ends in 0304 in hexadecimal.
    EXPECT_EQ(doc->layers[0].code[0], 0x03);
    EXPECT_EQ(doc->layers[0].code[2], 0x01);
    EXPECT_EQ(doc->layers[0].code[3], 0x04);
    EXPECT_EQ(vtlLayerIndexByName(doc, "Crease"), 1);
    // With two layers, index 2 is the first one past the end and must give null, not a read beyond
    // the table.
    EXPECT_EQ(vtlLayerAt(doc, 2), nullptr);
    // Pen weights keep 16; the other four stay in the raw bytes.
    EXPECT_EQ(doc->penWeightCount, 16);
    EXPECT_DOUBLE_EQ(doc->penWeights[15], 1.5);
    vtlVarSection* pens = vtlFindDocVar(doc, "$PENWEIGHTS");
    ASSERT_NE(pens, nullptr);
    EXPECT_GT(pens->rawSize, 0u);
    // The cursor of the section has to stand behind the sixteen weights already taken, so the next
    // real is the seventeenth, 1.6.
    EXPECT_DOUBLE_EQ(vtlReadDocVarReal(pens), 1.6);
    // The colour table: index 3 set, index 16 ignored.
    EXPECT_EQ(doc->palette[3].r, 255);
    for (int i = 0; i < 16; i++) {
        if (i != 3) {
            EXPECT_EQ(doc->palette[i].r, 0) << i;
        }
    }
    ASSERT_NE(doc->params, nullptr);
    EXPECT_STREQ(doc->params->name, "ab");
    EXPECT_STREQ(doc->params->value, "cd");
    EXPECT_EQ(doc->paramA, 11);
    EXPECT_EQ(doc->paramB, 12);
    vtlFreeDoc(doc);
}

TEST(AshlDocument, WithoutFileClassNamesAreSixtyFourBytes)
{
    vtlDoc* doc = read("oldest.ashl");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->fileVersion, 0);
    ASSERT_NE(doc->name, nullptr);
    // All 64 bytes are in use, so the length is right only if the reader adds a terminator behind
    // them.
    EXPECT_EQ(std::strlen(doc->name), 64u);
    EXPECT_EQ(std::strncmp(doc->name, "A name that fills", 17), 0);
    EXPECT_EQ(doc->textCount, 0u);
    ASSERT_NE(doc->models, nullptr);
    EXPECT_STREQ(doc->models->name, "M");
    // No "gobject" class: only style and width.
    vtlLine* l = static_cast<vtlLine*>(doc->models->objects);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->style, 5);
    EXPECT_EQ(l->width, 2);
    // Fields the old record does not carry keep the zero of their zero-filled block.
    EXPECT_EQ(l->color, 0);
    EXPECT_EQ(l->auxInt1, 0);
    EXPECT_EQ(l->end[1], 4);
    ASSERT_NE(doc->sheets, nullptr);
    EXPECT_EQ(doc->sheets->scaleTimes72, 1.0);
    vtlFreeDoc(doc);
}

TEST(AshlDocument, SymbolsComeInDescendingOrder)
{
    vtlDoc* doc = read("symbols.ashl");
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->symbolCount, 3u);
    // Each name must sit at its own index, whatever the order of the records in the drawing.
    EXPECT_STREQ(doc->symbols[2]->name, "third");
    EXPECT_STREQ(doc->symbols[0]->name, "first");
    EXPECT_EQ(doc->symbols[1]->flags, 1);
    vtlFreeDoc(doc);
}

TEST(AshlDocument, EndOfDataInsideAModel)
{
    // The counter has to exist before the read, because the message is raised while the drawing is
    // being read.
    ashl_alerts alerts;
    vtlDoc* doc = read("eof_model.ashl");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(alerts.count("Unexpected EOF"), 1);
    ASSERT_NE(doc->models, nullptr);
    ASSERT_NE(doc->models->next, nullptr);
    // The model being read when the data ended stays in the list under its name, with nothing
    // after it.
    EXPECT_STREQ(doc->models->next->name, "Two");
    EXPECT_EQ(doc->models->next->next, nullptr);
    EXPECT_EQ(doc->sheets, nullptr);
    vtlFreeDoc(doc);
}

TEST(AshlDocument, SymbolReferencesByIndexOrName)
{
    // vtlAlloc returns null when no pool is current, so the scope must come before the class table
    // is allocated.
    ashl_pool_scope pool;
    // Class "style" of version 1: name, parameter count, index.
    std::vector<unsigned char> bytes = {0x04, 'a', 'b', 'c', 0x00, 0x05,
                                        0x04, 'x', 'y', 'z', 0x00, 0xFF};
    ashl_bytes b(bytes);
    b.f->doc->symbolCount = 0;
    b.f->classes = static_cast<vtlClassEntry*>(vtlAlloc(sizeof(vtlClassEntry)));
    b.f->classes[0] = {VTL_STYLE, 1, "style"};
    b.f->classCount = b.f->classCapacity = 1;
    vtlInstance inst[2]{};
    ASSERT_EQ(symbFormatIO(b.f, 1, &inst[0]), 0);
    ASSERT_NE(inst[0].symbol, nullptr);
    EXPECT_STREQ(inst[0].symbol->name, "abc");   // index 5 beyond the table: added by name
    EXPECT_EQ(b.doc.symbolCount, 1u);
    // "xyz" with index -1 goes by name too: added, then found again by name.
    ASSERT_EQ(symbFormatIO(b.f, 1, &inst[1]), 0);
    ASSERT_NE(inst[1].symbol, nullptr);
    EXPECT_STREQ(inst[1].symbol->name, "xyz");
    EXPECT_EQ(b.doc.symbolCount, 2u);
}

} // namespace

namespace {

TEST(AshlDocument, PlanesOfTheBodyGoAheadOfTheSection)
{
    vtlDoc* doc = read("planes8.ashl");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->fileVersion, 8);
    const char* names[] = {"Body A", "Body B", "Section"};
    const vtlPlane* p = doc->planes;
    for (const char* name : names) {
        ASSERT_NE(p, nullptr) << name;
        EXPECT_STREQ(p->name, name);
        p = p->next;
    }
    // The null check after the third name rules out surplus or duplicated planes.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(doc->planes->origin[0], 2);
    EXPECT_EQ(doc->planes->kind, 1);
    ASSERT_NE(doc->models, nullptr);
    vtlFreeDoc(doc);
}

} // namespace
