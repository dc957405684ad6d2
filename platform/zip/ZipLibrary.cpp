// libzip opened on the first zip file read or written: the start and the log-in never need it,
// and it brings the OpenSSL crypto library and bzip2 with it. Every libzip function the program
// calls is listed here.

#include "platform/zip/ZipLibrary.h"

#ifdef VANTREL_LAZY_LIBRARIES
#include "platform/system/LazyLibrary.h"

#include <zip.h>

namespace {
constexpr char kZip[] = "libzip.so.4";
} // namespace

bool OpenZipLibrary() {
    return LazyLibrary::open(kZip);
}

LAZY_LIBRARY_FUNCTION(kZip, zip_close)
LAZY_LIBRARY_FUNCTION(kZip, zip_discard)
LAZY_LIBRARY_FUNCTION(kZip, zip_error_fini)
LAZY_LIBRARY_FUNCTION(kZip, zip_error_init_with_code)
LAZY_LIBRARY_FUNCTION(kZip, zip_error_strerror)
LAZY_LIBRARY_FUNCTION(kZip, zip_fclose)
LAZY_LIBRARY_FUNCTION(kZip, zip_file_add)
LAZY_LIBRARY_FUNCTION(kZip, zip_file_get_external_attributes)
LAZY_LIBRARY_FUNCTION(kZip, zip_fopen_index)
LAZY_LIBRARY_FUNCTION(kZip, zip_fread)
LAZY_LIBRARY_FUNCTION(kZip, zip_get_name)
LAZY_LIBRARY_FUNCTION(kZip, zip_get_num_entries)
LAZY_LIBRARY_FUNCTION(kZip, zip_open)
LAZY_LIBRARY_FUNCTION(kZip, zip_set_file_compression)
LAZY_LIBRARY_FUNCTION(kZip, zip_source_buffer)
LAZY_LIBRARY_FUNCTION(kZip, zip_source_file)
LAZY_LIBRARY_FUNCTION(kZip, zip_source_free)
LAZY_LIBRARY_FUNCTION(kZip, zip_stat_index)
LAZY_LIBRARY_FUNCTION(kZip, zip_strerror)

#else

bool OpenZipLibrary() {
    return true;
}

#endif
