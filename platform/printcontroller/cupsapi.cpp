#include "cupsapi.h"

#include <QByteArray>
#include <QStringList>

#include <dlfcn.h>

#include <mutex>

namespace {

struct Loaded
{
    std::once_flag once;
    bool ok = false;
    QString error;
    CupsApi::Functions functions;
};

Loaded &loaded()
{
    static Loaded state;
    return state;
}

void open(Loaded &state)
{
    const QByteArray named = qgetenv("QUIREPANE_CUPS_LIBRARY");
    const QByteArray file = named.isEmpty() ? QByteArray("libcups.so.2") : named;
    // Never closed: libcups keeps per-thread state and handlers for the
    // life of the process.
    void *library = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *why = ::dlerror();
        state.error = QString::fromLocal8Bit(why ? why : file.constData());
        return;
    }
    QStringList missing;
    CupsApi::Functions &f = state.functions;
#define KV_CUPS_RESOLVE(name)                                               \
    f.name = reinterpret_cast<decltype(f.name)>(::dlsym(library, #name)); \
    if (!f.name)                                                          \
        missing.append(QStringLiteral(#name));
    KV_CUPS_FUNCTIONS(KV_CUPS_RESOLVE)
#undef KV_CUPS_RESOLVE
    if (!missing.isEmpty()) {
        state.error = QStringLiteral("%1 lacks %2")
                          .arg(QString::fromLocal8Bit(file), missing.join(QStringLiteral(", ")));
        state.functions = CupsApi::Functions();
        return;
    }
    state.ok = true;
}

} // namespace

namespace CupsApi {

bool load()
{
    Loaded &state = loaded();
    std::call_once(state.once, [&state] { open(state); });
    return state.ok;
}

QString loadError()
{
    load();
    return loaded().error;
}

const Functions &use()
{
    return loaded().functions;
}

} // namespace CupsApi
