// Preloaded into the quirepane program by test_launcher_print: it plays the
// operator who prints. Once the window shows its document it taps the file
// menu, "Open Print Dialog", types the last page of the range and taps
// Print, on the GUI thread, finding each control by its object name. It
// writes what it sees to the file QUIREPANE_DRIVE_MARKS, one line each:
//   printing              Print was tapped
//   status <text>         the dialog showed a new status line ("Page 3 of 9")
//   failed <reason>       a control it needed is not there
// QUIREPANE_DRIVE_LAST is the last page to print (the first is the shown
// one); QUIREPANE_DRIVE_RENDER_LIMIT_MS, when set, is the page rendering
// time limit put in force just before the tap on Print.

#include "document/page_render.h"

#include <QAbstractButton>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

void mark(const QByteArray &line)
{
    const char *path = std::getenv("QUIREPANE_DRIVE_MARKS");
    if (!path)
        return;
    // One write per line, appended: the test reads the file while it grows.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray bytes = line + '\n';
    [[maybe_unused]] const ssize_t written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    ::close(fd);
}

QWidget *shownTopLevel(const char *objectName)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == QLatin1String(objectName))
            return widget;
    }
    return nullptr;
}

QWidget *shownWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->inherits("PdfMainWindow"))
            return widget;
    }
    return nullptr;
}

template<typename T>
T *child(QWidget *parent, const char *objectName)
{
    return parent ? parent->findChild<T *>(QLatin1String(objectName)) : nullptr;
}

// The toolbar's page count ("/ 9") shows once the document is open.
bool documentShown(QWidget *window)
{
    const QList<QLabel *> labels = window->findChildren<QLabel *>(QStringLiteral("pageCountLabel"));
    for (const QLabel *label : labels) {
        if (label->text().startsWith(QLatin1String("/ ")))
            return true;
    }
    return false;
}

class Driver : public QObject
{
public:
    explicit Driver(QObject *parent) : QObject(parent)
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { step(); });
        timer->start(20);
        // A timer of its own: the job's events run inside the tap on Print,
        // where the stepping timer does not fire again.
        auto *watch = new QTimer(this);
        connect(watch, &QTimer::timeout, this, [this] { watchStatus(); });
        watch->start(5);
    }

private:
    enum State { WaitForDocument, WaitForDialog, WaitForPrint, Done };

    void fail(const char *reason)
    {
        mark(QByteArray("failed ") + reason);
        state = Done;
    }

    void step()
    {
        QWidget *window = shownWindow();
        switch (state) {
        case WaitForDocument: {
            if (!window || !documentShown(window))
                return;
            auto *menu = child<QAbstractButton>(window, "fileMenuButton");
            auto *print = child<QAbstractButton>(window, "printDialogButton");
            if (!menu || !print)
                return fail("no file menu");
            menu->click();
            print->click();
            state = WaitForDialog;
            return;
        }
        case WaitForDialog: {
            QWidget *dialog = shownTopLevel("MultiPagePrintDialog");
            auto *print = child<QAbstractButton>(dialog, "printButton");
            if (!print || !print->isEnabled())
                return;
            auto *last = child<QLineEdit>(dialog, "lastPageEdit");
            if (!last)
                return fail("no last page field");
            last->setText(QString::fromLocal8Bit(qgetenv("QUIREPANE_DRIVE_LAST")));
            bool limitSet = false;
            const int limit = qEnvironmentVariableIntValue("QUIREPANE_DRIVE_RENDER_LIMIT_MS", &limitSet);
            if (limitSet)
                PageRender::setTimeLimit(limit);
            mark("printing");
            state = WaitForPrint;
            // The job runs inside the tap: tapped from the event loop, not
            // from within this step.
            QTimer::singleShot(0, print, &QAbstractButton::click);
            return;
        }
        case WaitForPrint:
        case Done:
            return;
        }
    }

    void watchStatus()
    {
        if (state != WaitForPrint)
            return;
        auto *status = child<QLabel>(shownTopLevel("MultiPagePrintDialog"), "printStatusLabel");
        if (!status || status->isHidden() || status->text() == lastStatus)
            return;
        lastStatus = status->text();
        mark("status " + lastStatus.toUtf8());
    }

    State state = WaitForDocument;
    QString lastStatus;
};

void startDriver()
{
    // Only in the program's own GUI application.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [] { new Driver(QCoreApplication::instance()); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriver)
