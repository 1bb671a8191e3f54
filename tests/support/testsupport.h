#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

// Helpers shared by the viewer's tests.

#include "kvlogger.h"

#include <QApplication>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>

namespace TestSupport {

// Path of a generated fixture (build folder "fixtures").
QString fixture(const QString &name);

// The folder of real public PDFs: the environment variable
// QUIREPANE_CORPUS_DIR, else the folder the build was configured with
// (../shared/corpus beside the project unless the CMake variable of that
// name says otherwise).
QString configuredCorpusDir();

// That folder, or an empty string when it holds no corpus (tests that use it
// skip).
QString corpusDir();
QString corpusFile(const QString &relativePath);

// Exit code of a corpus test program without the corpus; CTest reports it
// as skipped (SKIP_RETURN_CODE of quirepane_add_corpus_test).
constexpr int corpusMissingExitCode = 77;

// The description of one fixture in fixtures.json (page sizes, words per
// page, form fields); empty when it is not listed.
QJsonObject fixtureFacts(const QString &file);

// Sends the usage hits of this process to file (read at the first hit);
// returns file.
QString sendHitsTo(const QString &file);

// Every hit in a usage hits file, one JSON object a line.
QList<QJsonObject> readHits(const QString &hitsFile);

// Payloads of the hits of the given type in a usage hits file.
QList<QJsonObject> hitPayloads(const QString &hitsFile, int type);

// Runs action on the next top-level modal widget that appears (polling the
// event loop), within timeoutMs. The action runs from a timer, so it can be
// armed before the call that opens a modal dialog.
void onNextModal(std::function<void(QWidget *)> action, int timeoutMs = 5000);

// Answers a running device file dialog with taps: a save dialog gets path
// in its name field, an open dialog is turned to path's folder and its row
// tapped; then the Save or Open button. An empty path taps Cancel. False
// when that could not be done; the dialog is then rejected.
bool answerFileDialog(QWidget *dialog, const QString &path);

// Taps the row of a running file dialog whose name is name; false when the
// folder shown has no such row.
bool tapFileDialogRow(QWidget *dialog, const QString &name);

// Taps the child widget of type T with the given object name; false when
// there is none (or it is hidden or disabled).
template <typename T>
bool tapChild(QWidget *parent, const QString &objectName)
{
    T *child = parent->findChild<T *>(objectName);
    if (!child || !child->isVisible() || !child->isEnabled())
        return false;
    QTest::mouseClick(child, Qt::LeftButton);
    return true;
}

// Clicks the button of a running message box whose text (trimmed) is text.
void clickBoxButton(QWidget *box, const QString &text);

// Every log record written while the capture exists; poppler's own
// messages (source "poppler") only when asked for.
class LogCapture
{
public:
    explicit LogCapture(bool withPopplerMessages = false);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<LogRecord> records;
    int count(const QString &function, const QString &messageStart) const;

private:
    int receiverId;
};

} // namespace TestSupport

namespace TestSupport {

// What a step saw of a device message box before answering it.
struct BoxSeen
{
    QString title;
    QString text;
    QStringList buttons;        // texts in the order shown
    QString defaultButton;      // text of the default button, empty when none
};

// Answers the modal widgets of one operation in turn, while the object
// lives. Each step gets the next modal widget that shows up and must close
// it; it returns false when the widget is not what it expects. A widget
// that a step refuses, or that shows up after the last step, is rejected
// and described in problems(), so a test never hangs on a dialog. A step
// whose tap opens another modal widget at once must post that tap
// (Qt::QueuedConnection): the script is not called again while a step runs.
class ModalScript
{
public:
    using Step = std::function<bool(QWidget *)>;

    explicit ModalScript(const QList<Step> &steps);
    ~ModalScript();
    ModalScript(const ModalScript &) = delete;
    ModalScript &operator=(const ModalScript &) = delete;

    // Number of steps that handled their widget.
    int done() const;
    QStringList problems() const;

    // Step: a file dialog; types path and accepts (an empty path cancels).
    static Step fileDialog(const QString &path);
    // Step: a device message box; notes what it shows into seen (when not
    // null) and clicks the button with the text button.
    static Step box(const QString &button, BoxSeen *seen = nullptr);

private:
    struct State;
    std::shared_ptr<State> state;
};

} // namespace TestSupport

// main() of a test program that needs the corpus: without it the program
// says so and ends with corpusMissingExitCode; with it, it is QTEST_MAIN.
#define QUIREPANE_CORPUS_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        if (TestSupport::corpusDir().isEmpty()) { \
            std::printf("SKIP: no corpus of real PDF files in %s\n", \
                        qPrintable(TestSupport::configuredCorpusDir())); \
            return TestSupport::corpusMissingExitCode; \
        } \
        QTEST_MAIN_IMPL(TestObject) \
    }

#endif // TESTSUPPORT_H
