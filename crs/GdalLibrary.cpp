#include "crs/GdalLibrary.h"

#include <cpl_error.h>
#include <gdal.h>

#include <mutex>

namespace {

// GDAL's own handler prints to stderr; the program shows what matters in its own boxes, so
// only the last message is kept (GDAL keeps it per thread) and the rest is dropped.
void CPL_STDCALL KeepQuiet(CPLErr, CPLErrorNum, const char *) {}

} // namespace

void EnsureGdal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        CPLSetErrorHandler(KeepQuiet);
        GDALAllRegister();
    });
}

std::string TakeGdalMessage()
{
    std::string message = CPLGetLastErrorMsg();
    CPLErrorReset();
    return message;
}
