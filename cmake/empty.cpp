// Keeps the kernel object library non-empty while folders fill up.
namespace kvd_build { int kernel_object_library_anchor = 0; }
