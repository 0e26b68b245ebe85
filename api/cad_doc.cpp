// CCadDoc: the document object that owns one kernel document and its view.
// It runs command texts, reads variables, evaluates expressions, keeps board
// data and names, and saves, each through one call of the kernel call frame.
// Results reach the host as return values; no message code stays behind.

#include "KVDLib/cad_doc.h"

#include <cstring>
#include <memory>

#include "KVDLib/outputs_options.h"
#include "KVDLib/wksp_scan.h"
#include "api/facade.h"
#include "kernel/geom/xform.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"

namespace KVDLib {

namespace {

// Copies a zero-terminated text into a host buffer of room bytes.
void copy_out(char* out, const char* text, int room)
{
    size_t len = strnlen(text, static_cast<size_t>(room - 1));
    std::memcpy(out, text, len);
    out[len] = '\0';
}

}  // namespace

CCadDoc::CCadDoc(CadDocType type, zdoc_tag* doc)
    : m_pDoc(doc), m_pView(nullptr), m_type(type), m_uses(new int(1))
{
    facade_lock lock;
    m_pView = new zview_tag{};
    facade_view_attach(m_pDoc, m_pView);
    facade_doc_set_kind(m_pDoc, type);
    facade_view_setup(m_pDoc, m_pView, 0);
}

CCadDoc::CCadDoc(const CCadDoc& other)
    : m_pDoc(other.m_pDoc), m_pView(other.m_pView), m_type(other.m_type), m_uses(other.m_uses)
{
    facade_lock lock;
    ++*m_uses;
}

CCadDoc& CCadDoc::operator=(const CCadDoc& other)
{
    if (this == &other || m_uses == other.m_uses)
        return *this;
    Release();
    m_pDoc = other.m_pDoc;
    m_pView = other.m_pView;
    m_type = other.m_type;
    m_uses = other.m_uses;
    ++*m_uses;
    return *this;
}

// Lets go of the shared document and view; the last user frees them.
void CCadDoc::Release()
{
    facade_lock lock;
    if (--*m_uses > 0)
        return;
    facade_doc_free(m_pDoc, m_pView);
    doc_free(m_pDoc);
    delete m_pView;
    delete m_uses;
}

CCadDoc::~CCadDoc()
{
    facade_lock lock;
    Release();
}

void CCadDoc::DeleteDocument()
{
    facade_lock lock;
    delete this;
}

void CCadDoc::OnPostRestoreDoc()
{
    facade_lock lock;
    char text[FACADE_TEXT_LEN];
    float factor = 1.0f;
    if (facade_var_get_text(m_pDoc, "UNI$", text) && std::strcmp(text, "I") == 0)
        factor = 25.4f;
    m_pDoc->unit = factor;
    m_pDoc->tolerance = DOC_TOLERANCE / factor;
}

int CCadDoc::ExeCommand(const char* command, char* const code)
{
    facade_lock lock;
    char local[MSGCODE_LEN];
    char* out = code != nullptr ? code : local;
    out[0] = ' ';
    facade_command_run(m_pDoc, m_pView, command != nullptr ? command : "", out);
    return out[0] == ' ' ? 1 : 0;
}

int CCadDoc::SaveDocument(const char* path, int flag)
{
    facade_lock lock;
    return facade_doc_save(m_pDoc, path, flag);
}

bool CCadDoc::GetRealVar(const char* name, float* value)
{
    facade_lock lock;
    float v = 0.0f;
    bool found = name != nullptr && facade_var_get_real(m_pDoc, name, &v) != 0;
    if (value != nullptr)
        *value = found ? v : 0.0f;
    return found;
}

bool CCadDoc::GetTextVar(const char* name, char* value)
{
    facade_lock lock;
    if (value == nullptr)
        return false;
    value[0] = '\0';
    if (name == nullptr)
        return false;
    auto text = std::make_unique<char[]>(FACADE_TEXT_LEN);
    if (facade_var_get_text(m_pDoc, name, text.get()) == 0)
        return false;
    copy_out(value, text.get(), KVD_TEXT_MAX + 1);
    return true;
}

bool CCadDoc::EvalRealExp(const char* expression, float* value)
{
    facade_lock lock;
    float v = 0.0f;
    bool ok = expression != nullptr && facade_expr_eval_real(m_pDoc, m_pView, expression, &v) != 0;
    if (value != nullptr)
        *value = ok ? v : 0.0f;
    return ok;
}

bool CCadDoc::EvalTextExp(const char* expression, char* value)
{
    facade_lock lock;
    if (value == nullptr)
        return false;
    value[0] = '\0';
    if (expression == nullptr || expression[0] == '\0')
        return true;
    auto text = std::make_unique<char[]>(FACADE_TEXT_LEN);
    if (facade_expr_eval_text(m_pDoc, m_pView, expression, text.get()) == 0)
        return false;
    copy_out(value, text.get(), KVD_TEXT_MAX + 1);
    return true;
}

float CCadDoc::GetBoard(int* corrugated, char* flute, char* board)
{
    facade_lock lock;
    float caliper = 0.0f;
    facade_var_get_real(m_pDoc, "CAL", &caliper);
    auto text = std::make_unique<char[]>(FACADE_TEXT_LEN);
    if (board != nullptr) {
        facade_var_get_text(m_pDoc, "BDD$", text.get());
        copy_out(board, text.get(), KVD_TEXT_MAX + 1);
    }
    text[0] = '\0';
    facade_var_get_text(m_pDoc, "FLU$", text.get());
    int corr = 0;
    if (text[0] == ' ')
        text[0] = '\0';
    else
        corr = text[0] != '\0' && caliper > 0.1f ? 1 : 0;
    if (flute != nullptr)
        copy_out(flute, text.get(), KVD_TEXT_MAX + 1);
    if (corrugated != nullptr)
        *corrugated = corr;
    return caliper * m_pDoc->unit;
}

void CCadDoc::SetBoard(const char* flute, const char* board, float caliper)
{
    facade_lock lock;
    float factor = m_pDoc->unit;
    facade_var_set_text(m_pDoc, "FLU$", flute != nullptr ? flute : "");
    facade_var_set_text(m_pDoc, "BDD$", board != nullptr ? board : "");
    facade_var_set_real(m_pDoc, "CAL", caliper / factor);
    facade_var_set_real(m_pDoc, "IL", caliper * 0.5f / factor);
    facade_var_set_real(m_pDoc, "OG", caliper * 0.5f / factor);
}

int CCadDoc::GetCodePage()
{
    facade_lock lock;
    float page = 0.0f;
    facade_var_get_real(m_pDoc, "TYPES.CODEPG", &page);
    return static_cast<int>(page);
}

void CCadDoc::SetCodePage(int codePage)
{
    facade_lock lock;
    facade_var_set_real(m_pDoc, "TYPES.CODEPG", static_cast<float>(codePage));
}

void CCadDoc::GetDocName(char* name)
{
    facade_lock lock;
    if (name != nullptr)
        copy_out(name, m_pDoc->name, KVD_NAME_MAX + 1);
}

void CCadDoc::GetDocPath(char* path)
{
    facade_lock lock;
    if (path == nullptr)
        return;
    copy_out(path, m_pDoc->name2[0] != '\0' ? m_pDoc->name2 : m_pDoc->name, KVD_NAME_MAX + 1);
}

float CCadDoc::GetUserUnitsIN()
{
    facade_lock lock;
    return m_pDoc->unit;
}

zsize_tag CCadDoc::GetPlotSize()
{
    facade_lock lock;
    return facade_plot_size(m_pDoc, m_pView);
}

zdoc_tag* CCadDoc::GetZDoc()
{
    facade_lock lock;
    return m_pDoc;
}

zview_tag* CCadDoc::GetZView()
{
    facade_lock lock;
    return m_pView;
}

CadDocType CCadDoc::GetDocType()
{
    facade_lock lock;
    return m_type;
}

// A record that copies of this object share is not handed out: the copies
// would go on using it and the last of them would free what the caller now
// owns. Null then, and nothing changes; once the copies are gone it is
// handed out.
zdoc_tag* CCadDoc::ReleaseZDoc()
{
    facade_lock lock;
    if (*m_uses > 1)
        return nullptr;
    zdoc_tag* held = m_pDoc;
    // The view lets go of what it held for the old document (its filter,
    // lists and stage record) before it is made anew.
    facade_doc_free(nullptr, m_pView);
    m_pDoc = facade_doc_new();
    facade_view_attach(m_pDoc, m_pView);
    facade_view_setup(m_pDoc, m_pView, 0);
    return held;
}

void CCadDoc::ClearOutputSection()
{
    facade_lock lock;
    facade_output_clear(m_pDoc, m_pView);
}

void CCadDoc::MakeOutputSection(CWkspLayerSel* layers, short side, COutputsOptions* options)
{
    facade_lock lock;
    facade_output_clear(m_pDoc, m_pView);
    // A layout's one-up classes of the selection go into the view's filter
    // for the build only.
    constexpr int classes = 25;
    int saved[classes] = {};
    const bool with_classes = m_type == CADDOC_MFG && layers != nullptr && layers->GetNumOneupLayerClasses() > 0;
    if (with_classes) {
        facade_filter_layer_classes(&m_pView->filter, saved, false);
        layers->SetSelData(&m_pView->filter, true);
    }
    const ztransform_tag t = GetOutputTrans(side);
    COutputsOptions defaults(this, CADOUTPUT_PLOT);
    zprocoptparams* process = nullptr;
    zsampleoptparams* sample = nullptr;
    (options != nullptr ? options : &defaults)->GetOuptutStrucuters(&process, &sample);
    const int count = layers != nullptr ? layers->GetNumLayers() : 0;
    char** paths = layers != nullptr && count > 0 ? layers->GetLayerSections() : nullptr;
    facade_output_build(m_pDoc, m_pView, paths != nullptr ? count : 0, paths, process, sample, t);
    if (with_classes)
        facade_filter_layer_classes(&m_pView->filter, saved, true);
}

ztransform_tag CCadDoc::GetOutputTrans(short side)
{
    facade_lock lock;
    ztransform_tag t = xform_identity;
    if (side < 1 || side > 4)
        return t;
    // "SIDE" and "DSIDE" as the side-and-grain queries of the two classes read them.
    int s = facade_var_get_int(m_pDoc, "SIDE", -1);
    bool mirror = false;
    if (m_type == CADDOC_MFG) {
        int ds = facade_var_get_int(m_pDoc, "DSIDE", 1);
        mirror = (side == 1 && s == 1) || (side == 2 && s == -1) || (side == 3 && ds == -1) ||
                 (side == 4 && ds == 1);
    } else {
        mirror = ((side == 1 || side == 3) && s == 1) || ((side == 2 || side == 4) && s == -1);
    }
    if (mirror)
        t.a = -1.0f;
    return t;
}

}  // namespace KVDLib
