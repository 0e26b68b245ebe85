// The application object: the host's entry to the library. Constructing the
// first one starts the kernel; its members create an empty design, open a
// file as a document and hold the default user units of new documents.
// Every document returned belongs to the host, which deletes it. The
// kernel is single-threaded; calls are serialized by one lock (kvdlib.h).
#pragma once

#include "KVDLib/kvdlib_export.h"
#include "KVDLib/kvdlib_types.h"

namespace KVDLib {

class CCadDoc;
class CImportMgr;

class KVDLIB_API CCadApp {
public:
    // Starts the kernel the first time one is constructed; later ones share it.
    CCadApp();
    // Releases the kernel's recycled tree records; the kernel stays started.
    ~CCadApp();
    CCadApp& operator=(const CCadApp&);

    // A new empty design "Document1.KVD" for type 1; null for any other type.
    // The text argument is not read.
    CCadDoc* CreateNewDocument(const char* unused, CadDocType type);
    // The file as a document: a workspace becomes a CCadDesDoc or a
    // CCadMfgDoc by its extension or variables; null when the file is
    // missing, cannot be read, or is a 3D workspace. The first text is not
    // read; the tuning file is used only for imported files (may be null).
    CCadDoc* OpenDocument(const char* unused, const char* path, const char* tuning);
    // The same; a file that is imported goes through the given import
    // manager (when not null), which afterwards tells what the import passed
    // over, whether the file was cut short and whether the tuning mapped
    // nothing (CImportMgr::GetPassedOverText and the others).
    CCadDoc* OpenDocument(const char* unused, const char* path, const char* tuning, CImportMgr* import);
    // The kind of the file by its first bytes; 0 when it does not exist.
    zwsfileformat GetFileType(const char* path);

    // Millimetres per user unit of new documents: 1.0 or 25.4.
    static float GetDefaultUserUnits();
    // 25.4 when units - 1 is above 0.005, else 1.0.
    static void SetDefaultUserUnits(float units);

    // Asks the kernel to stop the command it runs: the next poll of the
    // running command ends it with "ZZSTOP". Only sets a flag, so a signal
    // handler may call it; does nothing before the kernel has started.
    static void RequestStop();

    // What commands write to the console (listings without an OUTput file,
    // trace lines without a log file) goes to the process's standard output
    // while on is true, through the C library's stdout, in order with what
    // the host prints there; off by default, when it goes nowhere. Turning it
    // off flushes standard output. Lines that OUTput sends to a file go there
    // either way.
    static void SetConsoleOutput(bool on);

    // The message code of the last OpenDocument, CCadDoc::SaveDocument,
    // CCadDoc::EvalRealExp or CCadDoc::EvalTextExp that failed: six
    // characters and a terminator into code (blanks while none failed), for
    // the host to say why.
    static void GetLastFailure(char* code);
    // After an OpenDocument that returned a layout: true when designs it
    // places could not be read (the layout opened without them, message
    // code "UFAINC"); their names, separated by tabs, go into names (size
    // bytes with the terminator). False, and names empty, otherwise.
    static bool GetUnreadDesigns(char* names, int size);

    static float m_defaultUserUnitsIN;

private:
    CadDocType GetWorkspaceType(const char* path, zdoc_tag* doc);
};

}  // namespace KVDLib
