// The import manager: brings a foreign file (PostScript, DXF, DDES, HPGL,
// CFF2, ELCEDE, DDES3, PDF, DWG or binary DXF) into the library as a design
// or manufacturing document. The file is restored into a temporary design;
// an import tuning file says how its attributes become rule types and
// layers; the host may look at the attributes and apply the tuning; the
// finished import is handed out as a new document that the host owns.
#pragma once

#include "KVDLib/kvdlib_export.h"
#include "KVDLib/kvdlib_filekind.h"
#include "KVDLib/kvdlib_types.h"

struct zimporttune;   // the tuning record (read-only for the host)

namespace KVDLib {

class CCadDoc;

class KVDLIB_API CImportMgr {
public:
    enum ImportError {
        IMPORT_OK = 0,          // no error
        IMPORT_BAD_KIND = 1,    // the file kind cannot be imported
        IMPORT_NO_DOC = 2,      // no import document (the restore failed, or nothing was opened)
        IMPORT_NO_TUNING = 3,   // no tuning record (none read, or the tuning file cannot be read)
    };

    CImportMgr();
    // Deletes the temporary document and frees the tuning record.
    ~CImportMgr();
    // Copies the members: the copy shares what they point to, so only one
    // of the two may be destroyed.
    CImportMgr& operator=(const CImportMgr&);

    // Restores the file into a new temporary document; with a non-empty
    // tuning file name, reads it too (its result is returned).
    ImportError OpenImportFile(const char* path, const char* tuningFile);
    // Reads the tuning file into a new tuning record.
    ImportError ReadTuningFile(const char* tuningFile);
    // Matches the attributes against the tuning and gives the imported lines
    // their rule types and pointages.
    ImportError ApplyTuningMapping();
    // The finished import as a new document (the caller owns it); null with
    // the reason in *error. The manager is empty afterwards.
    CCadDoc* FinishImport(ImportError* error);
    // Replaces the placements of the temporary document by copies of the
    // placed designs.
    void FlattenLayout();

    CCadDoc* GetTempImportDoc();
    const zimporttune* GetImportTuning();
    // The attributes of the temporary document (0 without one).
    int GetNumImportAtts();
    // Zeroes count entries and fills them (table holds GetNumImportAtts
    // entries); the number filled.
    int GetImportAtts(zimpattr* const table, int count);
    // The class of the attribute section a node lies in.
    int GetImportAttClass(zitemtree* node);
    static const char* GetImportFormatName(zwsfileformat format);

private:
    void CleanUp();

    CCadDoc* m_pTempDoc;
    zwsfileformat m_format;
    zimporttune* m_pTuning;
};

}  // namespace KVDLib
