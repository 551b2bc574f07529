#pragma once
// The functions of libgsf (the OLE2 compound file around an .xls workbook) that the program calls, loaded with the
// library at the first .xls import or export: libgsf brings GObject, GIO and libxml2, which the window does not
// need to start. The programs are not linked with libgsf; its headers give the types only.
#include "platform/SharedLibrary.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>

// Every function of libgsf and of the GLib it brings that the program calls.
#define CORVESSA_LIBGSF_FUNCTIONS(X)                                                                              \
    X(g_error_free) X(g_object_unref) X(gsf_infile_child_by_index) X(gsf_infile_msole_new)                        \
    X(gsf_infile_name_by_index) X(gsf_infile_num_children) X(gsf_input_memory_new) X(gsf_input_read)              \
    X(gsf_input_size) X(gsf_outfile_msole_new) X(gsf_outfile_new_child) X(gsf_output_close) X(gsf_output_error)  \
    X(gsf_output_is_closed) X(gsf_output_stdio_new_FILE) X(gsf_output_write)

namespace xls {

struct LibGsf
{
    CORVESSA_LIBGSF_FUNCTIONS(CORVESSA_FUNCTION_SLOT)
    void resolveAll(SharedLibrary &library) { CORVESSA_LIBGSF_FUNCTIONS(CORVESSA_FUNCTION_RESOLVE) }
};

// The table, libgsf loaded on the first call. Throws AppError ("无法载入 Excel 文件库 libgsf-1.so.114：" and the
// loader's reason) when the library or one of its functions is missing.
const LibGsf &libgsf();

} // namespace xls
