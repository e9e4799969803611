// Orvane::Form: the CGI form parser.
//
// parseform() turns the CGI input of one request into a form: the pairs of
// QUERY_STRING and of the request body (URL-encoded or multipart), in the
// order in which they first arrived, with uploaded files saved to temporary
// files in the account's home. Repeated names are numbered: the first K is
// stored under K, the next under K-0, then K-1, and so on.
//
// Reserved entries: file-NAME (the temporary path of the upload stored under
// the upload name NAME) and file-NAME-key (the form field that carried it)
// come only from real file parts; any such name sent as a plain field is
// dropped, and so is a field named _ERRORS_. Problems met while reading the
// body are listed in the form's `errors` (the _ERRORS_ entry).
//
// Memory and time stay bounded whatever the request announces: the body is
// read in chunks, never by CONTENT_LENGTH; a URL-encoded body, a multipart
// body (every byte outside uploaded files), a multipart value part, a part's
// header block and the number of fields each have a cap (settings below).
// Past a cap the form gets an error entry and the excess is discarded. A
// body shorter than CONTENT_LENGTH gets an error entry too, and its last,
// possibly cut value is not kept. A parse that does not complete (the read
// time-out, or a failed write to `formdatafh`) leaves none of its uploads.
//
// The account-recovery page switches uploads off (file_uploads_allowed =
// false) before it parses: its visitors are not logged in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/Form/Hooks.hpp"
#include "Orvane/IxHash.hpp"

namespace Orvane::Form {

// Reserved names.
inline constexpr std::string_view ERRORS_KEY = "_ERRORS_";
inline constexpr std::string_view FILE_PREFIX = "file-";
inline constexpr std::string_view FILE_KEY_SUFFIX = "-key";
// Directories below the home directory: temporary upload files, and the
// upload progress files.
inline constexpr std::string_view UPLOAD_DIR = "tmp";
inline constexpr std::string_view TRACKING_DIR = ".upload-progress";
// The value field whose value names a progress file.
inline constexpr std::string_view TRACKING_FIELD = "upload_progress_id";
// The word for "no limit" in the two upload settings.
inline constexpr std::string_view UNLIMITED = "unlimited";

// Module settings, read at each parse.
inline int read_timeout = 360;                  // seconds one read may take
inline std::size_t read_buffer_size = 65536;    // bytes of the first read and of multipart reads
inline bool file_uploads_allowed = true;        // uploads are accepted at all
inline std::int64_t MAX_FILE_SIZE = 2199023255552;  // space assumed free without a quota (2 TiB)
inline std::size_t max_body_bytes = 16 * 1024 * 1024;  // URL-encoded body; all multipart values together
inline std::size_t max_part_bytes = 16 * 1024 * 1024;  // one multipart value part
inline std::size_t max_header_bytes = 16 * 1024;       // one part's header block
inline std::size_t max_fields = 10000;                 // fields of one form (query string and body)

// A parsed form.
struct ParsedForm {
    IxHash fields;                    // name -> value, in arrival order
    std::vector<std::string> errors;  // the _ERRORS_ entry: texts of read failures
};
using FormPtr = std::shared_ptr<ParsedForm>;

// One upload of a parsed form.
struct Upload {
    std::string name;   // the upload name (the file name, made unique)
    std::string field;  // the form field that carried it
    std::string path;   // the temporary file
};

// Reads and parses the input. `fh` is the body's stream (-1: standard
// input); `cleanhtml` passes the result through html_encode_form;
// `formdatafh`, when not -1, receives a copy of every chunk of the body as
// it is read (a URL-encoded body: the whole body once, at the end). The body
// is read only when CONTENT_LENGTH is above 1. The result is also kept as
// the last parsed form. Throws only on a failed write to `formdatafh`
// (Exception::IO::FileWriteError); every problem of the input itself is an
// entry of `errors`.
FormPtr parseform(int fh = -1, bool cleanhtml = false, int formdatafh = -1);

// parseform that also gives the body as read (a multipart body: every chunk
// the reader handed out). A kept body above max_body_bytes is dropped with an
// error entry. Throws as parseform.
std::pair<FormPtr, std::string> parseform_saveformdata(int fh = -1, bool cleanhtml = false, int formdatafh = -1);

// The form of the last parseform call (nullptr before the first).
FormPtr last_parsed_form();

// A copy of the form with every key, value and error text passed through
// Encoder::Tiny::safe_html_encode_str, in the form's order.
ParsedForm html_encode_form(const ParsedForm& form);

// The texts of the form's _ERRORS_ entry (empty when none). Without a form,
// those of the last parsed form.
std::vector<std::string> get_errors(const ParsedForm& form);
std::vector<std::string> get_errors();

// True when the form holds an upload (a file-NAME-key whose file-NAME exists).
bool has_uploaded_files(const ParsedForm& form);
bool has_uploaded_files();

// Every upload of the form, in order. Reads in the plain mode.
std::vector<Upload> get_uploaded_files_ar(const ParsedForm& form);
std::vector<Upload> get_uploaded_files_ar();

// The upload that the field `field` carried: (upload name, temporary path),
// or nullopt. Restarts the form's key iteration.
std::optional<std::pair<std::string, std::string>> get_upload_name_and_path(std::string_view field,
                                                                            const ParsedForm& form);
std::optional<std::pair<std::string, std::string>> get_upload_name_and_path(std::string_view field);

// The temporary path of that upload, or nullopt.
std::optional<std::string> get_uploaded_file_temp_path(std::string_view field, const ParsedForm& form);
std::optional<std::string> get_uploaded_file_temp_path(std::string_view field);

// A read descriptor on that upload's file; nullopt when the field is empty,
// has no upload, or its file cannot be opened.
std::optional<FileUtils::Fd> open_uploaded_file(std::string_view field, const ParsedForm& form);
std::optional<FileUtils::Fd> open_uploaded_file(std::string_view field);

// A new temporary file in the upload directory of `homedir` (default: the
// account's home), which is made with mode 0755 when missing. Throws
// Exception::IO::DirectoryCreateError or Exception::IO::FileCreateError
// (also when no home directory is known).
Hooks::TempFile gettmpfile(std::string_view homedir = {});

// Random text of letters and digits. Throws Exception::Generic when the
// random source fails.
std::string getranddata(std::size_t length);

// Adds `text` to the form's errors.
void _add_form_error(ParsedForm& form, std::string text);

}  // namespace Orvane::Form
