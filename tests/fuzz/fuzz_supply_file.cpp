// The supply file's reader on any bytes: it never fails, gives the same
// result for the same bytes, and what it gives is always in range; a file
// it could not take as a whole leaves nothing loaded.

#include "supplyfile.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void broken(const char *what)
{
    std::fprintf(stderr, "supply file reading: %s\n", what);
    std::abort();
}

void check(bool ok, const char *what)
{
    if (!ok)
        broken(what);
}

bool finiteNotNegative(double value)
{
    return std::isfinite(value) && value >= 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const SupplyFileReading reading = readSupplyBytes(bytes);
    const KVSupplyState &state = reading.state;

    const SupplyFileReading again = readSupplyBytes(bytes);
    check(again.state == state && again.faults == reading.faults, "not the same twice");

    if (!state.fileRead)
        check(state == KVSupplyState(), "something loaded from a file not read");
    check(state.orientation >= 1 && state.orientation <= 8, "orientation out of range");
    check(finiteNotNegative(state.size.width()) && finiteNotNegative(state.size.height()),
          "size negative or not finite");
    check(finiteNotNegative(state.stripeWidth), "stripe width negative or not finite");
    check(state.materialType >= 0 && state.ribbonMask >= 0 && state.maxPrintSpeed >= 0,
          "a count is negative");
    for (int heat : state.colorHeats)
        check(heat >= 0, "a heat is negative");
    for (const QColor &color : state.palette)
        check(color.isValid(), "a palette colour is not valid");
    for (const QString &fault : reading.faults)
        check(!fault.isEmpty(), "an empty fault");
    return 0;
}
