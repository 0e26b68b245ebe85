// The export of an embedded design of the plate: the lines of one scan of the
// plate written through the kernel library's design writer into a new design
// document, which is saved as a design file. The only place where the
// builtins reach the kernel.

#include <cmath>
#include <memory>

#include "KVDLib/cad_app.h"
#include "KVDLib/cad_doc.h"
#include "KVDLib/kvd_writer.h"
#include "modules/kelxbltin/kelx_plate_bltins.h"
#include "modules/kelxbltin/kelx_state.h"

namespace {

// The fixed third argument of the scan.
constexpr int EXPORT_SCAN_KIND = 3;

}  // namespace

int kelx_export_emb_design(long a, long b, const char* path, COleDispatchDriver* plate)
{
    int16_t status = 0;
    int32_t count = 0;
    plate->InvokeHelper(10, DISPATCH_METHOD, VT_I2, &status, KELX_PARAMS(KELX_I4 KELX_I4 KELX_I4 KELX_PI4),
                        static_cast<int>(a), static_cast<int>(b), EXPORT_SCAN_KIND, &count);
    if (status != 0)
        return 0;
    KVDLib::CCadApp app;
    std::unique_ptr<KVDLib::CCadDoc> doc(app.CreateNewDocument("", KVDLib::CADDOC_DESIGN));
    auto* design = dynamic_cast<KVDLib::CCadDesDoc*>(doc.get());
    if (design == nullptr)
        return 0;
    auto writer = std::make_unique<KVDLib::CCreateKvd>(design, true);
    writer->SetDesignNumber(1);
    writer->StartLayer("", 0);
    for (int32_t i = 0; i < count; ++i) {
        int32_t geometry = 0, type = 0;
        double v[8] = {};
        plate->InvokeHelper(11, DISPATCH_METHOD, VT_I2, &status,
                            KELX_PARAMS(KELX_PI4 KELX_PI4 KELX_PR8 KELX_PR8 KELX_PR8 KELX_PR8 KELX_PR8 KELX_PR8
                                            KELX_PR8 KELX_PR8),
                            &geometry, &type, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
        writer->SetTypePointage(type, 2);
        float f[8];
        for (int k = 0; k < 8; ++k)
            f[k] = static_cast<float>(v[k]);
        if (geometry == 1) {
            writer->OutputLine(f[0], f[1], f[2], f[3]);
        } else if (geometry == 2) {
            // (x3, y3) is the centre and y4 the signed sweep in degrees.
            double radius = std::hypot(v[0] - v[4], v[1] - v[5]);
            if (v[7] < 0)
                radius = -radius;
            int large = std::fabs(v[7]) > 180.0 ? 1 : 0;
            if (std::fabs(v[7]) == 180.0) {
                // A half circle: its ends, narrowed to single precision, lie
                // a few millionths nearer or farther than the diameter, and a
                // radius a hair above half the chord turns it into an arc of
                // 179.7 degrees with its centre 0.01 off. Any radius up to
                // half the chord gives the writer's half circle on the chord;
                // a quarter keeps clear of that rounding.
                radius = std::hypot(double(f[2]) - f[0], double(f[3]) - f[1]) / 4;
                if (v[7] < 0)
                    radius = -radius;
            }
            writer->OutputArc1(f[0], f[1], f[2], f[3], static_cast<float>(radius), large);
        } else {
            writer->OutputBezier(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
        }
    }
    int result = doc->SaveDocument(path, 0);
    writer.reset();
    doc.reset();
    return result;
}

zvlobj KelxPlate_ExportEmbDesign(int, zvlobj* argp)
{
    if (m_kelxPlate.m_lpDispatch == nullptr)
        return nil_obj();
    long a = zvl_int(zvl_arg(argp, 1));
    long b = zvl_int(zvl_arg(argp, 2));
    return zvl_int_obj(kelx_export_emb_design(a, b, zvl_string(zvl_arg(argp, 3)), &m_kelxPlate));
}
