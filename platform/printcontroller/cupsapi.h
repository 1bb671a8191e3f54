#ifndef CUPSAPI_H
#define CUPSAPI_H

// libcups, loaded when the print service is first used rather than at the
// start of the program: a spool destination needs it only for its raster
// writer, once a job is printed, and the
// library and what it pulls in (TLS, Kerberos, service discovery) cost the
// start its time and memory. The library is opened once per process, from
// whichever thread asks first, and stays loaded.
//
// The functions are reached through a table of pointers typed from
// libcups's own declarations. Nothing here is exported under a libcups
// name: a symbol of that name in this library would take the place of
// libcups's own in its internal calls.

#include <QString>

#include <cups/cups.h>
#include <cups/raster.h>

// Every libcups function the print controller calls.
#define KV_CUPS_FUNCTIONS(F) \
    F(cupsAddOption) \
    F(cupsCancelDestJob) \
    F(cupsCopyDestInfo) \
    F(cupsCreateDestJob) \
    F(cupsDoRequest) \
    F(cupsEncryption) \
    F(cupsFinishDestDocument) \
    F(cupsFreeDestInfo) \
    F(cupsFreeDests) \
    F(cupsFreeOptions) \
    F(cupsGetDestWithURI) \
    F(cupsGetNamedDest) \
    F(cupsGetOption) \
    F(cupsLastError) \
    F(cupsLastErrorString) \
    F(cupsRasterClose) \
    F(cupsRasterErrorString) \
    F(cupsRasterInitPWGHeader) \
    F(cupsRasterOpenIO) \
    F(cupsRasterWriteHeader2) \
    F(cupsServer) \
    F(cupsStartDestDocument) \
    F(cupsUser) \
    F(cupsWriteRequestData) \
    F(httpClose) \
    F(httpConnect2) \
    F(httpSeparateURI) \
    F(httpSetTimeout) \
    F(httpStatus) \
    F(ippAddInteger) \
    F(ippAddString) \
    F(ippAddStrings) \
    F(ippDelete) \
    F(ippFindAttribute) \
    F(ippGetBoolean) \
    F(ippGetCollection) \
    F(ippGetCount) \
    F(ippGetInteger) \
    F(ippGetResolution) \
    F(ippGetStatusCode) \
    F(ippGetString) \
    F(ippNewRequest) \
    F(ippPort) \
    F(pwgMediaForPWG) \
    F(pwgMediaForSize)

namespace CupsApi {

struct Functions
{
#define KV_CUPS_POINTER(name) decltype(&::name) name = nullptr;
    KV_CUPS_FUNCTIONS(KV_CUPS_POINTER)
#undef KV_CUPS_POINTER
};

// Loads libcups on the first call, and again on later calls while it could
// not be loaded; true when it and every function in the table were found.
// The library's file name is "libcups.so.2", or the one
// QUIREPANE_CUPS_LIBRARY names. Safe from any thread.
bool load();

// Why load() failed (empty when it did not).
QString loadError();

// The functions; only once load() returned true (every way into the print
// service checks it first, and its objects exist only after that).
// The table is complete before load() first returns true and is never
// written again, so any thread may read it.
const Functions &use();

} // namespace CupsApi

#endif // CUPSAPI_H
