// CCadApp: starts the kernel on first construction, makes new designs,
// opens workspaces as documents, reports file kinds and keeps the default
// user units of new documents. Failures reach the host only as null results.

#include "KVDLib/cad_app.h"

#include <cstdio>
#include <cstring>

#include "KVDLib/cad_doc.h"
#include "KVDLib/import_mgr.h"
#include "api/facade.h"
#include "kernel/builtins/builtin_operands.h"
#include "kernel/files/doc_skeleton.h"
#include "kernel/exchange/file_detect.h"
#include "kernel/files/load_refs.h"
#include "kernel/model/placed_list.h"
#include "kernel/runtime/console.h"
#include "kernel/runtime/kernel_startup.h"
#include "kernel/core/import_skips.h"
#include "kernel/core/zstate.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"
#include "kernel/ruletypes/types_group.h"
#include "platform/tessoranio/tessoranio.h"
#include "platform/win/codepage.h"

namespace KVDLib {

float CCadApp::m_defaultUserUnitsIN = 1.0f;

namespace {

// Case-blind comparison of an extension with an upper-case one.
bool extension_is(const char* ext, const char* want)
{
    size_t n = std::strlen(want);
    if (std::strlen(ext) != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = ext[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != want[i])
            return false;
    }
    return true;
}

// The extension of the path from its last dot (stepping over the second
// bytes of double-byte characters); null when there is none or the dot is
// the first character.
const char* path_extension(const char* path)
{
    const char* dot = nullptr;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    for (size_t i = 0; p[i] != '\0';) {
        if (p[i] == '.')
            dot = path + i;
        i += IsDBCSLeadByte(p[i]) && p[i + 1] != '\0' ? 2 : 1;
    }
    if (dot == nullptr || dot == path)
        return nullptr;
    return dot;
}

// Whether the file opens and its first byte reads; otherwise false with the
// code of the system's reason.
bool file_readable(const char* path, char* code)
{
    int64_t handle = pasopen(path, pas_o_rdonly, 0);
    if (handle <= 0) {
        syserrcode(0, code, path);
        return false;
    }
    char byte = 0;
    bool ok = pasread(handle, &byte, 1) >= 0;
    if (!ok)
        syserrcode(0, code, path);
    pasclose(handle);
    return ok;
}

// The code of a file whose kind none of the tests knows, by what its name
// says it is: a DXF name that holds no DXF text ("UIFNDX", an empty file
// among them), a workspace name (or none) that holds no workspace
// ("UIFWSP"), any other name ("UIFKND": neither a workspace nor a drawing
// the import reads).
const char* unknown_kind_code(const char* path)
{
    const char* ext = path_extension(path);
    if (ext == nullptr || extension_is(ext, ".KVD") || extension_is(ext, ".MFG") || extension_is(ext, ".CTL"))
        return "UIFWSP";
    if (extension_is(ext, ".DXF"))
        return "UIFNDX";
    return "UIFKND";
}

}  // namespace

CCadApp::CCadApp()
{
    facade_lock lock;
    kernel_start_once();
}

// Gives back the kernel's recycled tree records (free nodes, free section
// headers; a pooled header that still places a design gives its placement
// back). It also drops the kernel's own list of placed-design references and
// the cached hatch, stripping-class and block-table lists: each holds a use
// count or memory of its own that nothing else would ever release, so they
// would leak at the host's shutdown. A design that a document still places
// keeps the count of that placement and stays; the state, the tables and the
// host's documents stay, and a later CCadApp finds the kernel started.
CCadApp::~CCadApp()
{
    facade_lock lock;
    placed_list_free(placed_list());
    builtin_lists_release(nullptr);
    itemtree_nodes_release();
    section_pools_release();
}

CCadApp& CCadApp::operator=(const CCadApp&)
{
    return *this;
}

float CCadApp::GetDefaultUserUnits()
{
    return m_defaultUserUnitsIN;
}

void CCadApp::SetDefaultUserUnits(float units)
{
    m_defaultUserUnitsIN = units - 1.0f > 0.005f ? 25.4f : 1.0f;
}

void CCadApp::RequestStop()
{
    if (zstate != nullptr)
        zstate->interrupt = 1;
}

void CCadApp::SetConsoleOutput(bool on)
{
    facade_lock lock;
    console_device_set(on);
}

CCadDoc* CCadApp::CreateNewDocument(const char*, CadDocType type)
{
    facade_lock lock;
    if (type != CADDOC_DESIGN)
        return nullptr;
    zdoc_tag* doc = facade_doc_new();
    facade_doc_set_name(doc, "Document1.KVD");
    {
        facade_frame frame(doc, nullptr);
        zitemtree* root = itemtree_node_new();
        section_make_blank(root);
        doc->root = root;
        section_add_axis_conlines(doc, root);
        document_sections_init(doc, root, 0);
        workspace_refs_reset(doc, nullptr);
        types_group_define(doc);
        msgcode_clear();
    }
    facade_var_set_real(doc, "ZNOL", 0.0f);
    facade_var_set_text(doc, "UNI$", m_defaultUserUnitsIN - 1.0f <= 0.005f ? "M" : "I");
    facade_var_set_real(doc, "GRAIN", 2.0f);
    facade_var_set_real(doc, "SIDE", -1.0f);
    // The save keeps the stored commands of a new design.
    doc->keep_commands = 1;
    CCadDoc* made = new CCadDesDoc(doc);
    made->OnPostRestoreDoc();
    return made;
}

CCadDoc* CCadApp::OpenDocument(const char* unused, const char* path, const char* tuning)
{
    return OpenDocument(unused, path, tuning, nullptr);
}

CCadDoc* CCadApp::OpenDocument(const char*, const char* path, const char* tuning, CImportMgr* manager)
{
    facade_lock lock;
    facade_unread_note("");
    // A folder, a pipe or a device is refused before anything opens it: a
    // pipe would block the open until a writer came.
    char code[MSGCODE_LEN + 1] = "UFANEX";
    if (path == nullptr || path[0] == '\0' || !fileregular(path, code) || !fileexistsconst(path)) {
        facade_failure_note(code);
        return nullptr;
    }
    // A file that cannot be read is no file of an unknown kind: it is refused
    // with the code of the system's reason ("UIFACC" for a permission), and
    // the kinds are told only from what could be read.
    if (!file_readable(path, code)) {
        facade_failure_note(code);
        return nullptr;
    }
    int kind = file_detect_type(nullptr, path);
    if (kind != WSFMT_WORKSPACE && kind != WSFMT_PAGESTORE && kind != WSFMT_ASHL) {
        // Other kinds are imported; finishing an import needs a tuning record.
        msgcode_clear();
        CImportMgr own;
        CImportMgr& import = manager != nullptr ? *manager : own;
        CImportMgr::ImportError err = import.OpenImportFile(path, tuning != nullptr ? tuning : "");
        CCadDoc* made = nullptr;
        if (err == CImportMgr::IMPORT_OK)
            made = import.FinishImport(&err);
        // A restore that failed has noted its own code.
        if (made == nullptr && err != CImportMgr::IMPORT_NO_DOC)
            facade_failure_note(kind == WSFMT_UNKNOWN ? unknown_kind_code(path)
                                : err == CImportMgr::IMPORT_NO_TUNING ? "NOTUNE" : "NODRIV");
        return made;
    }
    zdoc_tag* doc = facade_doc_new();
    // An ASHL drawing is imported without the manager's steps; a manager
    // given still receives what its import passed over.
    import_skips_reset(&import_skips);
    const int failed = facade_doc_restore(doc, path, "");
    if (manager != nullptr && kind == WSFMT_ASHL)
        manager->SkipsKeep();
    if (failed != 0) {
        msgcode_clear();
        facade_doc_free(doc, nullptr);
        doc_free(doc);
        return nullptr;
    }
    CadDocType type = GetWorkspaceType(path, doc);
    if (type == CADDOC_3D) {
        facade_failure_note("NODRIV");
        facade_doc_free(doc, nullptr);
        doc_free(doc);
        return nullptr;
    }
    CCadDoc* made = type == CADDOC_MFG ? static_cast<CCadDoc*>(new CCadMfgDoc(doc))
                                       : static_cast<CCadDoc*>(new CCadDesDoc(doc));
    made->OnPostRestoreDoc();
    return made;
}

void CCadApp::GetLastFailure(char* code)
{
    facade_lock lock;
    if (code != nullptr)
        facade_failure_get(code);
}

bool CCadApp::GetUnreadDesigns(char* names, int size)
{
    facade_lock lock;
    const char* unread = facade_unread_get();
    if (names != nullptr && size > 0)
        std::snprintf(names, static_cast<size_t>(size), "%s", unread);
    return unread[0] != '\0';
}

zwsfileformat CCadApp::GetFileType(const char* path)
{
    facade_lock lock;
    if (path == nullptr || path[0] == '\0' || !fileexistsconst(path))
        return WSFMT_UNKNOWN;
    return static_cast<zwsfileformat>(file_detect_type(nullptr, path));
}

CadDocType CCadApp::GetWorkspaceType(const char* path, zdoc_tag* doc)
{
    facade_lock lock;
    if (path != nullptr) {
        if (const char* ext = path_extension(path)) {
            if (extension_is(ext, ".KVD"))
                return CADDOC_DESIGN;
            if (extension_is(ext, ".MFG") || extension_is(ext, ".CTL"))
                return CADDOC_MFG;
            if (extension_is(ext, ".Z3D"))
                return CADDOC_3D;
        }
    }
    if (facade_var_exists(doc, "FOLD.NBASES"))
        return CADDOC_3D;
    if (!facade_var_exists(doc, "LAY.N1UPS"))
        return CADDOC_DESIGN;
    return CADDOC_MFG;
}

}  // namespace KVDLib
