#include "printmessagehelper.h"

#include "kvmessagebox.h"

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>

const char *const PrintMessageHelper::boxObjectName = "printErrorMessageBox";

namespace {

bool isErrorBox(const QWidget *widget)
{
    return widget->objectName() == QLatin1String(PrintMessageHelper::boxObjectName);
}

// The window the box belongs to: the active one, else a shown main window,
// else any shown window. Its owner then deletes a box the operator never
// closed; the box stays a window of its own above it.
QWidget *ownerWindow()
{
    QWidget *active = QApplication::activeWindow();
    if (active && active->isVisible() && !isErrorBox(active))
        return active->window();
    QWidget *shown = nullptr;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (!window->isVisible() || isErrorBox(window) || qobject_cast<QDialog *>(window))
            continue;
        if (qobject_cast<QMainWindow *>(window))
            return window;
        if (!shown)
            shown = window;
    }
    return shown;
}

void showBox(const QString &text)
{
    auto *box = new KVMessageBox(QMessageBox::Critical,
                                 PrintMessageHelper::tr("Print error", "Message box title"), text,
                                 QMessageBox::Ok, ownerWindow(), Qt::FramelessWindowHint);
    box->setObjectName(QLatin1String(PrintMessageHelper::boxObjectName));
    box->setAttribute(Qt::WA_DeleteOnClose, true);
    const QList<QPushButton *> buttons = box->buttons();
    if (!buttons.isEmpty())
        box->setDefaultButton(buttons.first());
    // Shown without a loop of its own, so the print slot that reports the
    // error returns at once; the box still keeps the rest of the screen
    // from taps until it is closed.
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

} // namespace

void PrintMessageHelper::printError(KVPrintingErrors::ZanthPrintError error)
{
    showBox(KVPrintingErrors::getPrintErrorText(error) + KVPrintingErrors::getPrintErrorNumber(error));
}

void PrintMessageHelper::printErrorCode(KVPrintingErrors::ZanthPrintError error,
                                        const QString &errorCode)
{
    QString text = KVPrintingErrors::getPrintErrorText(error) + KVPrintingErrors::getPrintErrorNumber(error);
    const QString code = errorCode.trimmed();
    if (!code.isEmpty())
        text += QLatin1Char('\n') + tr("Details: %1", "Print error").arg(code);
    showBox(text);
}
