// The library's public interface in one include: the application object,
// the document objects and the free functions of namespace KVDLib.
//
// Threads: the kernel is single-threaded (it keeps one interpreter state and
// process-wide work areas). Every call of this interface that reaches the
// kernel holds one process-wide lock while it runs, so threads that each
// hold their own documents may call it: their calls run one at a time. A
// document and the scans, readers and writers made on it belong to the
// thread that uses them; share one between threads only with a lock of the
// host's own. CCadApp::RequestStop alone takes no lock: it asks the command
// running on another thread to stop.
#pragma once

#include "KVDLib/kvdlib_export.h"
#include "KVDLib/kvdlib_types.h"
#include "KVDLib/cad_app.h"
#include "KVDLib/cad_doc.h"
#include "KVDLib/free_functions.h"
#include "KVDLib/outputs_options.h"
#include "KVDLib/wksp_scan.h"
#include "KVDLib/kvd_writer.h"
#include "KVDLib/kvd_reader.h"
#include "KVDLib/fold_class.h"
#include "KVDLib/kvdlib_snap.h"
#include "KVDLib/tool_drag.h"
