// CImportMgr: the steps of an import for the host. The foreign file is
// restored into a temporary design through the same restore as workspaces,
// the tuning file is read into a tuning record, and finishing applies the
// tuning, distributes the attribute sections and hands out the result as a
// new design or manufacturing document.

#include "KVDLib/import_mgr.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "KVDLib/cad_app.h"
#include "KVDLib/cad_doc.h"
#include "api/facade.h"
#include "kernel/core/import_skips.h"
#include "kernel/core/zstate.h"
#include "kernel/exchange/ddes3_tuning.h"
#include "kernel/exchange/epsf_restore.h"
#include "kernel/exchange/file_detect.h"
#include "kernel/exchange/import_attr.h"
#include "kernel/exchange/import_finish.h"
#include "kernel/exchange/import_kinds.h"
#include "kernel/exchange/import_tune.h"
#include "kernel/model/document.h"
#include "kernel/model/item_tree.h"
#include "kernel/model/section.h"

namespace KVDLib {

namespace {

// Carries one import from a foreign file to a finished document, with the state between the steps
// held in the manager. OpenImportFile restores the file into a temporary document, ReadTuningFile
// adds the tuning record, ApplyTuningMapping may change the document in place, and FinishImport
// needs both and gives the document away. The kernel counts skipped content in one shared record,
// import_skips; its results are copied into the manager's own record after each step, so the
// queries at the end still answer once the temporary document is gone.
bool importable(int kind)
{
    return (kind >= WSFMT_EPSF && kind <= WSFMT_CFF2) || kind == WSFMT_ELCEDE || kind == WSFMT_DDES3 ||
           kind == WSFMT_ODA;
}

}  // namespace

// The record of skips is made here and lives as long as the manager, so the queries read it
// without a null check.
CImportMgr::CImportMgr()
    : m_pTempDoc(nullptr), m_format(WSFMT_UNKNOWN), m_pTuning(nullptr), m_pSkips(new zimportskips{})
{
}

CImportMgr::~CImportMgr()
{
    CleanUp();
    delete m_pSkips;
}

// The drawing and the tuning record are shared with the source, as the
// interface says. The counts of what the import passed over are copied into
// this manager's own record: sharing that record too made every assignment,
// even between empty managers, free it twice (and lose the target's own).
CImportMgr& CImportMgr::operator=(const CImportMgr& other)
{
    m_pTempDoc = other.m_pTempDoc;
    m_format = other.m_format;
    m_pTuning = other.m_pTuning;
    if (this != &other)
        *m_pSkips = *other.m_pSkips;
    return *this;
}

// Keeps the counts of the restore that just ran.
void CImportMgr::SkipsKeep()
{
    *m_pSkips = import_skips;
}

// Drops the document and tuning but leaves the record of skips. OpenImportFile and FinishImport
// call this with the facade lock already held, so that lock must allow nesting in one thread.
void CImportMgr::CleanUp()
{
    facade_lock lock;
    delete m_pTempDoc;
    m_pTempDoc = nullptr;
    tuning_free(&m_pTuning);
}

// Discards the previous import before looking at the new file, so even a refused file ends the old
// one. When a tuning file is named, its result is returned: IMPORT_NO_TUNING then still leaves the
// restored document in place, and ReadTuningFile can be called again with another file.
CImportMgr::ImportError CImportMgr::OpenImportFile(const char* path, const char* tuningFile)
{
    facade_lock lock;
    CleanUp();
    import_skips_reset(m_pSkips);
    // No path, an empty one or a missing file is of no kind: refused as a
    // kind that cannot be imported.
    m_format = static_cast<zwsfileformat>(file_detect_type(nullptr, path));
    msgcode_clear();
    if (!importable(m_format))
        return IMPORT_BAD_KIND;
    zdoc_tag* doc = facade_doc_new();
    // The kernel's counts are shared, so they start from zero here to cover this restore alone.
    import_skips_reset(&import_skips);
    const int failed = facade_doc_restore(doc, path, tuningFile != nullptr ? tuningFile : "");
    // Copied before the failure test, so that a restore that fails can still report what it met.
    SkipsKeep();
    if (failed != 0) {
        msgcode_clear();
        // No document object owns doc yet, so it is freed by hand here; from the construction
        // below on, m_pTempDoc owns it.
        facade_doc_free(doc, nullptr);
        doc_free(doc);
        return IMPORT_NO_DOC;
    }
    m_pTempDoc = new CCadDesDoc(doc);
    // A PostScript drawing describes its colour and width pairs as attributes.
    if (m_format == WSFMT_EPSF)
        epsf_attrs_build(doc, 0);
    if (tuningFile != nullptr && tuningFile[0] != '\0')
        return ReadTuningFile(tuningFile);
    return IMPORT_OK;
}

// Frees the old record first, so after any failure there is no tuning and FinishImport refuses
// with IMPORT_NO_TUNING.
CImportMgr::ImportError CImportMgr::ReadTuningFile(const char* tuningFile)
{
    facade_lock lock;
    tuning_free(&m_pTuning);
    if (m_pTempDoc == nullptr)
        return IMPORT_NO_DOC;
    if (tuningFile == nullptr || tuningFile[0] == '\0')
        return IMPORT_NO_TUNING;
    m_pTuning = tuning_new();
    if (m_pTuning == nullptr)
        return IMPORT_NO_TUNING;
    facade_frame frame(m_pTempDoc->GetZDoc(), nullptr);
    char path[KVD_NAME_MAX + 1] = "";
    // This format fills the record in three passes: rule types through the document's own path,
    // then the tuning file, then options through that same path. The path is declared outside the
    // block because the last pass needs it again.
    if (m_format == WSFMT_DDES3) {
        m_pTempDoc->GetDocPath(path);
        ddes3_read_rule_types(path, m_pTuning);
        msgcode_clear();
    }
    const int r = tuning_file_read(tuningFile, import_format_name(m_format), import_match_columns(m_format),
                                   m_pTuning);
    msgcode_clear();
    // Kept in the manager because the tuning record is about to be freed on a fault. Only a
    // positive result has a reason text: a negative one is stored with an empty reason, and either
    // sign ends in IMPORT_NO_TUNING.
    m_pSkips->tuning_fault = r;
    std::snprintf(m_pSkips->tuning_reason, sizeof m_pSkips->tuning_reason, "%s", r > 0 ? tuning_fault_reason() : "");
    if (r != 0) {
        tuning_free(&m_pTuning);
        return IMPORT_NO_TUNING;
    }
    if (m_format == WSFMT_DDES3) {
        ddes3_read_tuning_options(path, m_pTuning);
        msgcode_clear();
    }
    return IMPORT_OK;
}

// Changes the temporary document in place and keeps both it and the tuning, so FinishImport can
// follow. The attribute table serves this call only and is freed before the return.
CImportMgr::ImportError CImportMgr::ApplyTuningMapping()
{
    facade_lock lock;
    if (m_pTempDoc == nullptr)
        return IMPORT_NO_DOC;
    if (m_pTuning == nullptr)
        return IMPORT_NO_TUNING;
    zdoc_tag* doc = m_pTempDoc->GetZDoc();
    facade_frame frame(doc, nullptr);
    zimpattrtab table{};
    // Reset first, so the flag copied after the call speaks of this mapping and not of an earlier
    // one.
    import_skips.nothing_mapped = 0;
    import_apply_tuning(doc, m_format, import_var_prefix(m_format), m_pTuning, &table);
    m_pSkips->nothing_mapped = import_skips.nothing_mapped;
    tuning_types_doc_reset(m_pTuning);
    import_attrs_free(&table);
    msgcode_clear();
    return IMPORT_OK;
}

// A refusal leaves the manager as it was. Success empties it, so a second call returns null with
// IMPORT_NO_DOC. The error pointer may be null.
CCadDoc* CImportMgr::FinishImport(ImportError* error)
{
    facade_lock lock;
    ImportError local = IMPORT_OK;
    ImportError& e = error != nullptr ? *error : local;
    e = IMPORT_OK;
    if (m_pTempDoc == nullptr) {
        e = IMPORT_NO_DOC;
        return nullptr;
    }
    if (m_pTuning == nullptr) {
        e = IMPORT_NO_TUNING;
        return nullptr;
    }
    zdoc_tag* doc = m_pTempDoc->GetZDoc();
    int layout = 0;
    {
        // The inner block ends the frame on this document before the document is released from its
        // owner below.
        facade_frame frame(doc, nullptr);
        import_skips.nothing_mapped = 0;
        layout = import_complete(doc, m_format, m_pTuning, CCadApp::GetDefaultUserUnits());
        m_pSkips->nothing_mapped = import_skips.nothing_mapped;
    }
    // Releasing leaves m_pTempDoc with a new empty document, so CleanUp deletes that one and not
    // the document now held by the result.
    zdoc_tag* made = m_pTempDoc->ReleaseZDoc();
    CCadDoc* result = layout == 1 ? static_cast<CCadDoc*>(new CCadMfgDoc(made))
                                  : static_cast<CCadDoc*>(new CCadDesDoc(made));
    CleanUp();
    return result;
}

void CImportMgr::FlattenLayout()
{
    facade_lock lock;
    if (m_pTempDoc == nullptr)
        return;
    zdoc_tag* doc = m_pTempDoc->GetZDoc();
    facade_frame frame(doc, nullptr);
    layout_flatten(doc, 0);
}

// The manager keeps ownership: the pointer is dead after CleanUp, the next OpenImportFile or a
// successful FinishImport.
CCadDoc* CImportMgr::GetTempImportDoc()
{
    return m_pTempDoc;
}

const zimporttune* CImportMgr::GetImportTuning()
{
    return m_pTuning;
}

int CImportMgr::GetNumImportAtts()
{
    facade_lock lock;
    if (m_pTempDoc == nullptr)
        return 0;
    return import_attr_count(m_pTempDoc->GetZDoc());
}

// The whole table is zeroed before it is filled, so count must not exceed its real number of
// entries. Without a document the host gets a cleared table and 0.
int CImportMgr::GetImportAtts(zimpattr* const table, int count)
{
    facade_lock lock;
    if (table == nullptr || count <= 0)
        return 0;
    std::memset(table, 0, sizeof(zimpattr) * static_cast<size_t>(count));
    if (m_pTempDoc == nullptr)
        return 0;
    int n = 0;
    import_attrs_get(m_pTempDoc->GetZDoc(), table, count, &n);
    return n;
}

int CImportMgr::GetImportAttClass(zitemtree* node)
{
    facade_lock lock;
    return import_attr_class(m_format, node);
}

const char* CImportMgr::GetImportFormatName(zwsfileformat format)
{
    return import_format_name(format);
}

// Kinds beyond the named entries share one extra line. With 3 kinds and other at 5 this gives 4:
// indexes 0 to 2 are the entries and index 3 is "other" with count 5.
int CImportMgr::GetNumPassedOver()
{
    return m_pSkips->kinds + (m_pSkips->other > 0 ? 1 : 0);
}

int CImportMgr::GetPassedOver(int index, char* kind, int cap)
{
    const char* text = nullptr;
    int64_t count = 0;
    if (index >= 0 && index < m_pSkips->kinds) {
        text = m_pSkips->entry[index].kind;
        count = m_pSkips->entry[index].count;
    } else if (index == m_pSkips->kinds && m_pSkips->other > 0) {
        text = "other";
        count = m_pSkips->other;
    }
    if (kind != nullptr && cap > 0)
        std::snprintf(kind, static_cast<size_t>(cap), "%s", text != nullptr ? text : "");
    // Counts are 64-bit and are capped, not wrapped: 3,000,000,000 comes back as 2,147,483,647. An
    // index out of range gives 0 and an empty text.
    return count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
}

int CImportMgr::GetPassedOverText(char* text, int cap)
{
    if (text == nullptr || cap <= 0)
        return 0;
    return static_cast<int>(import_skips_text(m_pSkips, text, static_cast<size_t>(cap)));
}

bool CImportMgr::IsCutShort()
{
    return m_pSkips->cut_short != 0;
}

// The code buffer needs 7 bytes, terminator included, and is untouched when there was no error. A
// null buffer just asks whether there was one.
bool CImportMgr::GetReadError(char* code)
{
    if (m_pSkips->read_error[0] == '\0')
        return false;
    if (code != nullptr)
        std::snprintf(code, 7, "%s", m_pSkips->read_error);
    return true;
}

bool CImportMgr::MapsNothing()
{
    return m_pSkips->nothing_mapped != 0;
}

// Still answers after the failed tuning record is gone. A ReadTuningFile call refused for an empty
// name or a missing document does not update it.
int CImportMgr::GetTuningFault(char* reason, int cap)
{
    if (reason != nullptr && cap > 0)
        std::snprintf(reason, static_cast<size_t>(cap), "%s", m_pSkips->tuning_reason);
    return m_pSkips->tuning_fault;
}

}  // namespace KVDLib
