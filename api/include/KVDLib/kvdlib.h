// The library's public interface in one include: the application object,
// the document objects and the free functions of namespace KVDLib.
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
