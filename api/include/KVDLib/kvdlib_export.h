// Export macro of the library's public interface: only what is marked with
// KVDLIB_API (the classes and free functions of namespace KVDLib) is visible
// outside KVDLibShared; everything else is compiled with hidden visibility.
#pragma once

#if defined(KVDLIB_BUILDING)
#define KVDLIB_API __attribute__((visibility("default")))
#else
#define KVDLIB_API
#endif
