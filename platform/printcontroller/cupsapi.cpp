#include "cupsapi.h"

#include <QByteArray>
#include <QStringList>

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace {

struct Loaded
{
    std::mutex mutex;
    // Set once the table is complete; it is never written after that.
    std::atomic<bool> ok{false};
    QString error;
    CupsApi::Functions functions;
};

Loaded &loaded()
{
    // Never destroyed: a poll left running at the program's end may still
    // ask for it.
    static Loaded *state = new Loaded;
    return *state;
}

// With state.mutex held.
void open(Loaded &state)
{
    state.error.clear();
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
        ::dlclose(library);
        return;
    }
    state.ok.store(true, std::memory_order_release);
}

} // namespace

namespace CupsApi {

bool load()
{
    Loaded &state = loaded();
    if (state.ok.load(std::memory_order_acquire))
        return true;
    // A library that could not be loaded is looked for again at the next
    // use: it may have been installed meanwhile.
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.ok.load(std::memory_order_relaxed))
        open(state);
    return state.ok.load(std::memory_order_relaxed);
}

QString loadError()
{
    Loaded &state = loaded();
    if (state.ok.load(std::memory_order_acquire))
        return QString();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.error;
}

const Functions &use()
{
    return loaded().functions;
}

} // namespace CupsApi
