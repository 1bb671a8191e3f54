#ifndef FIFO_SWAP_ENVIRONMENT_H
#define FIFO_SWAP_ENVIRONMENT_H

// The environment of a probe program run with fifo_swap.cpp preloaded:
// offscreen, the entry `from` renamed over `to` just before the program's
// swapAt-th open of `to` (fifo_swap.cpp says how).

#include <QProcessEnvironment>
#include <QString>

inline QProcessEnvironment fifoSwapEnvironment(const QString &preload, const QString &from, const QString &to,
                                               int swapAt = 1)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), preload);
    environment.insert(QStringLiteral("QUIREPANE_SWAP_FROM"), from);
    environment.insert(QStringLiteral("QUIREPANE_SWAP_TO"), to);
    environment.insert(QStringLiteral("QUIREPANE_SWAP_AT"), QString::number(swapAt));
    // The preloaded library is not instrumented in the sanitizer build.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0"));
    return environment;
}

#endif // FIFO_SWAP_ENVIRONMENT_H
