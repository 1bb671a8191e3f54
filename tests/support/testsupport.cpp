#include "testsupport.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace TestSupport {

QString fixture(const QString &name)
{
    return QStringLiteral(QUIREPANE_FIXTURE_DIR) + QLatin1Char('/') + name;
}

QString corpusDir()
{
    const QString dir = QDir::cleanPath(QStringLiteral(QUIREPANE_CORPUS_DIR));
    return QFileInfo(dir + QStringLiteral("/MANIFEST.md")).exists() ? dir : QString();
}

QString corpusFile(const QString &relativePath)
{
    const QString dir = corpusDir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + relativePath;
}

void onNextModal(std::function<void(QWidget *)> action, int timeoutMs)
{
    auto timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, action, timeoutMs] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            qWarning("no modal widget appeared");
        }
    });
    timer->start();
}

void answerFileDialog(QWidget *dialog, const QString &path)
{
    auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
    if (!fileDialog) {
        qWarning("the modal widget is not a file dialog");
        return;
    }
    if (path.isEmpty()) {
        fileDialog->reject();
        return;
    }
    auto *nameEdit = fileDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (nameEdit) {
        nameEdit->setText(path);
        QTest::keyClick(nameEdit, Qt::Key_Return);
        return;
    }
    fileDialog->selectFile(path);
    QMetaObject::invokeMethod(fileDialog, "accept");
}

void clickBoxButton(QWidget *box, const QString &text)
{
    const QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text().trimmed() == text.trimmed()) {
            button->click();
            return;
        }
    }
    qWarning("no button %s in the box", qPrintable(text));
}

LogCapture::LogCapture()
{
    receiverId = loggerInstance()->addReceiver([this](const LogRecord &record) { records.append(record); });
}

LogCapture::~LogCapture()
{
    loggerInstance()->removeReceiver(receiverId);
}

int LogCapture::count(const QString &function, const QString &messageStart) const
{
    int n = 0;
    for (const LogRecord &record : records) {
        if (record.function == function && record.message.startsWith(messageStart))
            ++n;
    }
    return n;
}

} // namespace TestSupport
