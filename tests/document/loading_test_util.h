#ifndef LOADING_TEST_UTIL_H
#define LOADING_TEST_UTIL_H

// What the loading tests read off the window after a load: the log record of
// a failed load and the status line.

#include "pdf_main_window.h"

#include <QList>
#include <QStatusBar>
#include <QString>

namespace LoadingTest {

inline constexpr char loadFunction[] = "void PdfMainWindow::openFileByPath(const QString&)";
inline constexpr char loadMessage[] = "Failed to create document or document is locked";

inline QString statusMessage(PdfMainWindow &window)
{
    // The window's own status line (QMainWindow::statusBar() is never used).
    const QList<QStatusBar *> bars = window.findChildren<QStatusBar *>();
    return bars.size() == 1 ? bars.first()->currentMessage() : QStringLiteral("<no status bar>");
}

inline QString expectedStatus(const QString &path, int pages)
{
    return QStringLiteral("Document:[") + path + QStringLiteral("] Pages:[") + QString::number(pages)
           + QLatin1Char(']');
}

} // namespace LoadingTest

#endif // LOADING_TEST_UTIL_H
