// Pins the sizes and field offsets of the records that cross the library's
// interface, as a host compiled from the installed headers sees them: a
// change here breaks hosts built against an earlier library.

#include <gtest/gtest.h>

#include <cstddef>

#include "KVDLib/kvdlib.h"

namespace {

// Offset of a field of a record object (the item records derive from zitem,
// so offsetof is not used on them).
template <typename R, typename F>
size_t field_at(const R& record, const F& field)
{
    // Both arguments are taken by reference, so the addresses are those of the caller's object.
    // The field must belong to that same record. An array field keeps its own address and a
    // pointer field gives the place of the pointer, not of its target. A bit-field can't be
    // measured this way, because it would be bound to a temporary copy.
    return static_cast<size_t>(reinterpret_cast<const char*>(&field) -
                               reinterpret_cast<const char*>(&record));
}

// The sizes include padding and assume pointers of 8 bytes. In zlineitem, for example, the segment
// starts at 32 and takes 36 bytes, which ends at 68, and alignment rounds the record up to 72.
TEST(Abi, RecordSizes)
{
    struct Case {
        const char* name;
        size_t size;
        size_t expected;
    };
    const Case cases[] = {
        {"zcoord_tag", sizeof(zcoord_tag), 8},
        {"zsize_tag", sizeof(zsize_tag), 16},
        {"ztransform_tag", sizeof(ztransform_tag), 24},
        {"zgeomline_tag", sizeof(zgeomline_tag), 36},
        {"zcoord3", sizeof(zcoord3), 12},
        {"ztextstrblk_tag", sizeof(ztextstrblk_tag), 24},
        {"ztextstrblk_more", sizeof(ztextstrblk_more), 24},
        {"zitem", sizeof(zitem), 24},
        {"zlineitem", sizeof(zlineitem), 72},
        {"zsectitem", sizeof(zsectitem), 344},
        {"zplottext", sizeof(zplottext), 88},
        {"zarrowitem", sizeof(zarrowitem), 56},
        {"zdimitem", sizeof(zdimitem), 256},
        {"zconline", sizeof(zconline), 40},
        {"zmaskitem", sizeof(zmaskitem), 48},
        {"zbezier", sizeof(zbezier), 56},
        {"zimageitem", sizeof(zimageitem), 144},
        {"zfilewinitem", sizeof(zfilewinitem), 80},
        {"zoverlaysused", sizeof(zoverlaysused), 13844},
        {"zwsfileformat", sizeof(zwsfileformat), 4},
        {"zpolygondata2", sizeof(KVDLib::zpolygondata2), 24},
        {"zfacepolygondata", sizeof(KVDLib::zfacepolygondata), 24},
        {"zcorrugationpart", sizeof(KVDLib::zcorrugationpart), 40},
        {"zcorrugationedge", sizeof(KVDLib::zcorrugationedge), 592},
        {"zboardinfo2", sizeof(KVDLib::zboardinfo2), 132},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run names all the records that
    // changed.
    for (const Case& c : cases)
        EXPECT_EQ(c.size, c.expected) << c.name;
}

// A size check alone misses two fields of equal size that trade places, so the offsets are pinned
// as well. They also show where the fields added to zitem begin: 24, which is the size of zitem
// itself.
TEST(Abi, FieldOffsets)
{
    ztransform_tag t{};
    zgeomline_tag g{};
    ztextstrblk_tag tb{};
    zitem it{};
    zlineitem li{};
    zsectitem si{};
    zplottext pt{};
    zdimitem di{};
    zbezier bz{};
    zcoord3 c3{};
    zimageitem im{};
    zfilewinitem fw{};
    // This record takes 13844 bytes, and being static keeps it off the stack.
    static zoverlaysused ov{};
    KVDLib::zpolygondata2 pd{};
    KVDLib::zfacepolygondata fp{};
    // The two zcorrugationpart cases are measured from the start of this edge record, not from the
    // part. Its parts begin at 32, so npoints at 60 is 28 bytes into the first part and points at
    // 64 is 32 bytes into it.
    KVDLib::zcorrugationedge ce{};
    KVDLib::zboardinfo2 bi{};
    struct Case {
        const char* name;
        size_t at;
        size_t expected;
    };
    // Neighbouring entries check each other: zplottext.text at 64 and text3 at 80 leave room for
    // one 8-byte pointer between them, and text3 ends at 88, the size pinned above. A field added
    // to a record needs its own entry here.
    const Case cases[] = {
        {"ztransform_tag.a", field_at(t, t.a), 8},
        {"zgeomline_tag.start", field_at(g, g.start), 8},
        {"zgeomline_tag.centre", field_at(g, g.centre), 24},
        {"zgeomline_tag.sweep", field_at(g, g.sweep), 32},
        {"zcoord3.z", field_at(c3, c3.z), 8},
        {"ztextstrblk_tag.len", field_at(tb, tb.len), 8},
        {"ztextstrblk_tag.chars", field_at(tb, tb.chars), 10},
        {"zitem.kind", field_at(it, it.kind), 8},
        {"zitem.line", field_at(it, it.line), 12},
        {"zitem.type", field_at(it, it.type), 14},
        {"zitem.pointage", field_at(it, it.pointage), 16},
        {"zitem.subtype", field_at(it, it.subtype), 18},
        {"zitem.relayout", field_at(it, it.relayout), 19},
        {"zlineitem.bridges", field_at(li, li.bridges), 24},
        {"zlineitem.seg", field_at(li, li.seg), 32},
        {"zsectitem.extent", field_at(si, si.extent), 24},
        {"zsectitem.name", field_at(si, si.name), 40},
        {"zsectitem.include", field_at(si, si.include), 50},
        {"zsectitem.path", field_at(si, si.path), 52},
        {"zsectitem.stroke", field_at(si, si.stroke), 312},
        {"zsectitem.stroke_width", field_at(si, si.stroke_width), 316},
        {"zsectitem.placement", field_at(si, si.placement), 320},
        {"zplottext.size", field_at(pt, pt.size), 24},
        {"zplottext.pos", field_at(pt, pt.pos), 36},
        {"zplottext.expansion", field_at(pt, pt.expansion), 56},
        {"zplottext.text", field_at(pt, pt.text), 64},
        {"zplottext.text3", field_at(pt, pt.text3), 80},
        {"zdimitem.place", field_at(di, di.place), 36},
        {"zdimitem.text", field_at(di, di.text), 122},
        {"zbezier.start", field_at(bz, bz.start), 24},
        {"zbezier.end", field_at(bz, bz.end), 48},
        {"zimageitem.picture", field_at(im, im.picture), 128},
        {"zfilewinitem.window", field_at(fw, fw.window), 64},
        {"zoverlaysused.count", field_at(ov, ov.count), 13332},
        {"zoverlaysused.classes", field_at(ov, ov.classes), 13336},
        {"zoverlaysused.plotted", field_at(ov, ov.plotted), 13740},
        {"zpolygondata2.vertices", field_at(pd, pd.vertices), 8},
        {"zpolygondata2.triangles", field_at(pd, pd.triangles), 16},
        {"zfacepolygondata.triangles", field_at(fp, fp.triangles), 16},
        {"zcorrugationedge.nparts", field_at(ce, ce.nparts), 24},
        {"zcorrugationedge.parts", field_at(ce, ce.parts), 32},
        {"zcorrugationpart.npoints", field_at(ce, ce.parts[0].npoints), 60},
        {"zcorrugationpart.points", field_at(ce, ce.parts[0].points), 64},
        {"zboardinfo2.profile_length", field_at(bi, bi.profile_length), 8},
        {"zboardinfo2.liners", field_at(bi, bi.liners), 12},
        {"zboardinfo2.mediums", field_at(bi, bi.mediums), 52},
        {"zboardinfo2.flutes", field_at(bi, bi.flutes), 84},
    };
    // The case name is printed with a failure, since the two numbers alone wouldn't tell which
    // field moved.
    for (const Case& c : cases)
        EXPECT_EQ(c.at, c.expected) << c.name;
}

}  // namespace
