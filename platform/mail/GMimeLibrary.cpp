// GMime (and the GObject library under it) opened on the first message read or written: the
// start and the log-in need neither, and together they bring a dozen libraries of their own.
// Every GMime or GObject function the program calls is listed here.

#include "platform/mail/GMimeLibrary.h"

#ifdef VANTREL_LAZY_LIBRARIES
#include "platform/system/LazyLibrary.h"

// GLib names a struct member "signals", which Qt defines as a keyword macro.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

namespace {
// The library is opened under this runtime name, with its ABI suffix, so the runtime package alone
// is enough. The same constant is given to every function listed below, GObject's functions
// included.
constexpr char kGMime[] = "libgmime-3.0.so.0";
} // namespace

// ensureGMime in MailMessage.cpp calls this once and keeps the answer in a static. A failed open
// is therefore never retried, and every later read or write of a message throws MailError (File).
// The open comes before g_mime_init there. The code that reads and writes messages reaches GMime
// only after ensureGMime, either directly or through looseOptions.
bool OpenGMimeLibrary() {
    return LazyLibrary::open(kGMime);
}

// MailMessage.cpp's GMIME_IS_*, GMIME_* cast and INTERNET_ADDRESS_* macros expand to
// g_type_check_instance_is_a and g_type_check_instance_cast, and to the *_get_type functions that
// name the type being tested. Each GRef releases with g_object_unref. That is why these GObject
// names sit among GMime's. The GLib calls made there, such as g_free, g_utf8_validate and the
// g_date_time ones, are not in this list. A new GMime or GObject call in that file needs its own
// line here.
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_content_type_get_mime_type)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_data_wrapper_new_with_stream)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_data_wrapper_write_to_stream)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_format_options_free)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_format_options_new)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_format_options_set_newline_format)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_init)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_message_add_mailbox)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_message_get_addresses)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_message_get_date)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_message_get_message_id)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_message_get_mime_part)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_message_get_subject)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_message_new)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_message_part_get_message)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_message_part_get_type)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_message_set_date)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_message_set_message_id)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_message_set_mime_part)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_message_set_subject)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_multipart_add)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_multipart_get_count)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_multipart_get_part)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_multipart_get_prologue)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_multipart_get_type)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_multipart_new_with_subtype)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_object_encode)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_object_get_content_disposition_parameter)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_object_get_content_type)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_object_get_header)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_object_get_type)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_object_set_disposition)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_object_write_to_stream)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_parser_construct_message)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_parser_new_with_stream)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_parser_set_header_regex)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_parser_options_new)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_parser_options_set_address_compliance_mode)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_parser_options_set_parameter_compliance_mode)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_parser_options_set_rfc2047_compliance_mode)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_part_get_content)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_part_get_filename)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_part_get_type)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_part_is_attachment)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_part_new_with_type)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_part_set_content)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_part_set_content_encoding)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_part_set_filename)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_stream_mem_get_byte_array)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_stream_mem_get_type)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_stream_mem_new)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_stream_mem_new_with_buffer)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_text_part_get_text)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_text_part_get_type)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_text_part_new_with_subtype)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_text_part_set_text)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_utils_generate_message_id)
LAZY_LIBRARY_FUNCTION(kGMime, g_mime_utils_header_decode_date)
LAZY_LIBRARY_FUNCTION(kGMime, g_object_unref)
LAZY_LIBRARY_FUNCTION(kGMime, g_type_check_instance_cast)
LAZY_LIBRARY_FUNCTION(kGMime, g_type_check_instance_is_a)
LAZY_LIBRARY_FUNCTION(kGMime, internet_address_get_name)
LAZY_LIBRARY_FUNCTION(kGMime, internet_address_group_get_members)
LAZY_LIBRARY_FUNCTION(kGMime, internet_address_group_get_type)
LAZY_LIBRARY_FUNCTION(kGMime, internet_address_list_get_address)
LAZY_LIBRARY_FUNCTION(kGMime, internet_address_list_length)
LAZY_LIBRARY_FUNCTION(kGMime, internet_address_list_parse)
LAZY_LIBRARY_FUNCTION(kGMime, internet_address_mailbox_get_addr)
LAZY_LIBRARY_FUNCTION(kGMime, internet_address_mailbox_get_type)

#else

bool OpenGMimeLibrary() {
    // Without VANTREL_LAZY_LIBRARIES the program links GMime itself. There is nothing to open, and
    // ensureGMime goes straight on to g_mime_init.
    return true;
}

#endif
