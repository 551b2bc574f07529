#pragma once
// The functions of the two libraries behind .xlsx workbooks, each loaded at its first use: libxlsxwriter (with
// minizip) writes them, libzip opens them for the program's own reader. libzip brings GnuTLS and its crypto
// libraries, which the window does not need to start. The programs are not linked with either; the headers give
// the types only.
#include "platform/SharedLibrary.h"

#include <xlsxwriter.h>
#include <zip.h>

// Every libxlsxwriter function the program calls.
#define CORVESSA_LIBXLSXWRITER_FUNCTIONS(X)                                                                       \
    X(format_set_num_format) X(format_set_text_wrap) X(lxw_strerror) X(workbook_add_format)                       \
    X(workbook_add_worksheet) X(workbook_close) X(workbook_new_opt) X(worksheet_write_number)                     \
    X(worksheet_write_string)

// Every libzip function the program calls.
#define CORVESSA_LIBZIP_FUNCTIONS(X)                                                                              \
    X(zip_discard) X(zip_error_fini) X(zip_error_init) X(zip_error_init_with_code) X(zip_error_strerror)         \
    X(zip_fclose) X(zip_file_strerror) X(zip_fopen_index) X(zip_fread) X(zip_name_locate) X(zip_open)            \
    X(zip_open_from_source) X(zip_source_buffer_create) X(zip_source_free) X(zip_stat_index) X(zip_stat_init)    \
    X(zip_strerror)

namespace xlsx {

struct LibXlsxwriter
{
    CORVESSA_LIBXLSXWRITER_FUNCTIONS(CORVESSA_FUNCTION_SLOT)
    void resolveAll(SharedLibrary &library) { CORVESSA_LIBXLSXWRITER_FUNCTIONS(CORVESSA_FUNCTION_RESOLVE) }
};

struct LibZip
{
    CORVESSA_LIBZIP_FUNCTIONS(CORVESSA_FUNCTION_SLOT)
    void resolveAll(SharedLibrary &library) { CORVESSA_LIBZIP_FUNCTIONS(CORVESSA_FUNCTION_RESOLVE) }
};

// The tables, each library loaded on the first call. Each throws AppError ("无法载入 Excel 文件库 libzip.so.4："
// and the loader's reason) when the library or one of its functions is missing.
const LibXlsxwriter &libxlsxwriter();
const LibZip &libzip();

} // namespace xlsx
