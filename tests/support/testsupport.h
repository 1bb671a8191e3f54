#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

// Helpers shared by the viewer's tests.

#include "kvlogger.h"

#include <QApplication>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace TestSupport {

// Path of a generated fixture (build folder "fixtures").
QString fixture(const QString &name);

// The folder of real public PDFs beside the project, or an empty string when
// it is not there (tests that use it skip).
QString corpusDir();
QString corpusFile(const QString &relativePath);

// Runs action on the next top-level modal widget that appears (polling the
// event loop), within timeoutMs. The action runs from a timer, so it can be
// armed before the call that opens a modal dialog.
void onNextModal(std::function<void(QWidget *)> action, int timeoutMs = 5000);

// Fills the name field of a running file dialog and accepts it; an empty
// path cancels the dialog.
void answerFileDialog(QWidget *dialog, const QString &path);

// Clicks the button of a running message box whose text (trimmed) is text.
void clickBoxButton(QWidget *box, const QString &text);

// Every log record written while the capture exists.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<LogRecord> records;
    int count(const QString &function, const QString &messageStart) const;

private:
    int receiverId;
};

} // namespace TestSupport

#endif // TESTSUPPORT_H
