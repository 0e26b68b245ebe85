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
struct zimportskips;  // what an import passed over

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

    // What the last import left out, kept from OpenImportFile (also when
    // the restore failed) until the next one, after FinishImport too. The
    // readers count what they pass over by kind ("HATCH", "SPLINE without
    // control points", "moveto"): the number of kinds, and for the kind at
    // index (from 0) its count, with its text (at most 47 characters) into
    // kind of cap bytes; 0 past the last kind.
    int GetNumPassedOver();
    int GetPassedOver(int index, char* kind, int cap);
    // The counts as one line, "1 SPLINE without control points, 2 HATCH",
    // into text of cap bytes (cut to fit); its length, 0 when nothing was
    // passed over.
    int GetPassedOverText(char* text, int cap);
    // True when the file ends before its end mark (it was cut short).
    bool IsCutShort();
    // True when a read of the file failed; its I/O message code (six
    // characters and a terminator) into code.
    bool GetReadError(char* code);
    // True when the tuning mapped none of the file's attributes, so that the
    // import holds nothing of the file.
    bool MapsNothing();
    // Why the last tuning file read did not serve: the line (from 1) at
    // which a fault in it stopped the read, with the reason in words into
    // reason of cap bytes ("the pointage 'x' is neither * nor a number of at
    // most 4 digits"); -1 when it could not be opened, -2 when it was empty;
    // 0 when it was read or none was read.
    int GetTuningFault(char* reason, int cap);

private:
    // The application keeps the counts of an ASHL drawing it opens itself.
    friend class CCadApp;
    void CleanUp();
    void SkipsKeep();

    CCadDoc* m_pTempDoc;
    zwsfileformat m_format;
    zimporttune* m_pTuning;
    zimportskips* m_pSkips;
};

}  // namespace KVDLib
