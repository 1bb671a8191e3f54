/*
 * Locates test data, reads back usage hits and log records, and answers dialogs that would
 * otherwise block a test. A modal dialog runs its own event loop inside the call that opens it, so
 * onNextModal() and ModalScript watch for it from a timer and must be set up before that call.
 * onNextModal() serves one widget and then removes itself; ModalScript serves a series and stops
 * when it is destroyed. Both pass the widget to a callback, and answerFileDialog() does the work
 * for file dialogs.
 */
#include "testsupport.h"

#include "kvfiledialog.h"
#include "kvmessagebox.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace TestSupport {

QString fixture(const QString &name)
{
    return QStringLiteral(QUIREPANE_FIXTURE_DIR) + QLatin1Char('/') + name;
}

QString configuredCorpusDir()
{
    const QByteArray named = qgetenv("QUIREPANE_CORPUS_DIR");
    // A variable that is set but empty counts as unset.
    return QDir::cleanPath(named.isEmpty() ? QStringLiteral(QUIREPANE_CORPUS_DIR) : QFile::decodeName(named));
}

QString corpusDir()
{
    const QString dir = configuredCorpusDir();
    // MANIFEST.md is the marker of a corpus: a folder without it is treated as if there were none.
    return QFileInfo(dir + QStringLiteral("/MANIFEST.md")).exists() ? dir : QString();
}

QString corpusFile(const QString &relativePath)
{
    const QString dir = corpusDir();
    // Stays empty without a corpus; joining anyway would give a path from the root, such as
    // "/a.pdf".
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + relativePath;
}

QJsonObject fixtureFacts(const QString &file)
{
    QFile json(fixture(QStringLiteral("fixtures.json")));
    if (!json.open(QIODevice::ReadOnly))
        return QJsonObject();
    // Each stage of the chain yields an empty object when its input is missing or malformed, so no
    // separate checks are needed.
    return QJsonDocument::fromJson(json.readAll()).object().value(file).toObject();
}

QString sendHitsTo(const QString &file)
{
    qputenv("KV_ANALYTICS_FILE", QFile::encodeName(file));
    return file;
}

QList<QJsonObject> readHits(const QString &hitsFile)
{
    QList<QJsonObject> hits;
    QFile file(hitsFile);
    if (!file.open(QIODevice::ReadOnly))
        return hits;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // A file that ends in a newline splits into one extra empty part, which is no hit. A line
        // that is not a JSON object still adds an empty object to the list.
        if (!line.isEmpty())
            hits.append(QJsonDocument::fromJson(line).object());
    }
    return hits;
}

QList<QJsonObject> hitPayloads(const QString &hitsFile, int type)
{
    QList<QJsonObject> payloads;
    const QList<QJsonObject> hits = readHits(hitsFile);
    for (const QJsonObject &hit : hits) {
        // The default of -1 keeps a hit without a numeric type from being taken for type 0.
        if (!hit.isEmpty() && hit.value(QStringLiteral("type")).toInt(-1) == type)
            payloads << hit.value(QStringLiteral("payload")).toObject();
    }
    return payloads;
}

void onNextModal(std::function<void(QWidget *)> action, int timeoutMs)
{
    // Has no parent, so both endings below have to delete it.
    auto timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, action, timeoutMs] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            // Stopped before the action runs, because the action may spin an event loop in which
            // the timer would fire again.
            timer->stop();
            timer->deleteLater();
            action(modal);
            return;
        }
        // Looked at only on a tick without a modal widget. After the timeout there is a warning
        // and the action is never run.
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            qWarning("no modal widget appeared");
        }
    });
    timer->start();
}

bool answerFileDialog(QWidget *dialog, const QString &path)
{
    auto *fileDialog = qobject_cast<KVFileDialog *>(dialog);
    if (!fileDialog) {
        qWarning("the modal widget is not a file dialog");
        return false;
    }
    if (path.isEmpty())
        return tapChild<QPushButton>(fileDialog, QStringLiteral("kvFileDialogCancelButton"));
    // Stays false when the name field or the row is missing; the accept button is then not tapped.
    bool filled = false;
    if (fileDialog->acceptMode() == QFileDialog::AcceptSave) {
        auto *nameEdit = fileDialog->findChild<QLineEdit *>(QStringLiteral("kvFileDialogNameEdit"));
        if (nameEdit) {
            nameEdit->setText(path);
            filled = true;
        }
    } else {
        const QFileInfo file(path);
        // The row exists only in the listing of its own folder: for "/tmp/a/b.pdf" the dialog is
        // turned to "/tmp/a" and the row "b.pdf" tapped.
        fileDialog->setDirectory(file.absolutePath());
        filled = tapFileDialogRow(fileDialog, file.fileName());
    }
    if (filled && tapChild<QPushButton>(fileDialog, QStringLiteral("kvFileDialogAcceptButton")))
        return true;
    // Never left open: a test waiting for the dialog to end would hang.
    qWarning("the file dialog could not be answered with %s", qPrintable(path));
    fileDialog->reject();
    return false;
}

bool tapFileDialogRow(QWidget *dialog, const QString &name)
{
    auto *list = dialog->findChild<QListWidget *>(QStringLiteral("kvFileDialogList"));
    if (!list)
        return false;
    const QList<QListWidgetItem *> rows = list->findItems(name, Qt::MatchExactly);
    if (rows.isEmpty())
        return false;
    // The row must be scrolled into view first, since the click goes to its position in the
    // viewport and would miss a row outside it.
    list->scrollToItem(rows.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(rows.first()).center());
    return true;
}

void clickBoxButton(QWidget *box, const QString &text)
{
    const QList<QPushButton *> buttons = box->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text().trimmed() == text.trimmed()) {
            // Returns right after the click, which may close the box and so make the remaining
            // button pointers invalid.
            button->click();
            return;
        }
    }
    qWarning("no button %s in the box", qPrintable(text));
}

LogCapture::LogCapture(bool withPopplerMessages)
{
    // The receiver holds this object's address, so it must be removed before the object goes away;
    // a copy would not be registered.
    receiverId = loggerInstance()->addReceiver([this, withPopplerMessages](const LogRecord &record) {
        if (withPopplerMessages || record.file != QLatin1String("poppler"))
            records.append(record);
    });
}

LogCapture::~LogCapture()
{
    loggerInstance()->removeReceiver(receiverId);
}

int LogCapture::count(const QString &function, const QString &messageStart) const
{
    int n = 0;
    for (const LogRecord &record : records) {
        // The function name must match exactly, the message only at its start, so that changing
        // details at its end do not matter.
        if (record.function == function && record.message.startsWith(messageStart))
            ++n;
    }
    return n;
}

} // namespace TestSupport

namespace TestSupport {

// What the timer's handler works on. The QPointer clears itself when its widget is destroyed, so a
// later dialog that happens to get the same address still counts as new.
struct ModalScript::State
{
    QList<Step> steps;
    int done = 0;
    QStringList problems;
    QPointer<QWidget> current;
    QTimer timer;
};

namespace {

QString describe(QWidget *widget)
{
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (auto *box = qobject_cast<KVMessageBox *>(widget))
        text += QStringLiteral(" \"%1\": \"%2\"").arg(box->title(), box->text());
    else if (!widget->windowTitle().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(widget->windowTitle());
    return text;
}

// Rejecting makes a dialog's exec() return as if cancelled; other widgets have no result and are
// just closed.
void closeModal(QWidget *widget)
{
    if (auto *dialog = qobject_cast<QDialog *>(widget))
        dialog->reject();
    else
        widget->close();
}

} // namespace

ModalScript::ModalScript(const QList<Step> &steps)
    : state(std::make_shared<State>())
{
    state->steps = steps;
    state->timer.setInterval(20);
    // The handler gets a plain pointer: the timer is part of the state, and a shared pointer held
    // by its own connection would keep the state alive for ever.
    State *s = state.get();
    QObject::connect(&s->timer, &QTimer::timeout, [s] {
        QWidget *modal = QApplication::activeModalWidget();
        // A widget that was already handled may still be visible on the next tick; comparing with
        // current keeps it from using up a second step.
        if (!modal || !modal->isVisible() || modal == s->current)
            return;
        s->current = modal;
        if (s->done >= s->steps.size()) {
            // Described before it is closed, while its title and text can still be read.
            s->problems << QStringLiteral("unexpected ") + describe(modal);
            closeModal(modal);
            return;
        }
        const Step step = s->steps.at(s->done);
        if (step(modal)) {
            ++s->done;
        } else {
            // Steps are reported from 1: with done at 1, the text is "step 2 refused".
            s->problems << QStringLiteral("step %1 refused ").arg(s->done + 1) + describe(modal);
            s->done = s->steps.size();
            closeModal(modal);
        }
    });
    state->timer.start();
}

ModalScript::~ModalScript()
{
    state->timer.stop();
}

int ModalScript::done() const
{
    return state->done;
}

QStringList ModalScript::problems() const
{
    return state->problems;
}

ModalScript::Step ModalScript::fileDialog(const QString &path)
{
    return [path](QWidget *widget) {
        return answerFileDialog(widget, path);
    };
}

ModalScript::Step ModalScript::box(const QString &button, BoxSeen *seen)
{
    // The step keeps the pointer seen, so the BoxSeen behind it must live as long as the script.
    return [button, seen](QWidget *widget) {
        auto *box = qobject_cast<KVMessageBox *>(widget);
        if (!box)
            return false;
        QPushButton *target = nullptr;
        BoxSeen noted;
        noted.title = box->title();
        noted.text = box->text();
        const QList<QPushButton *> buttons = box->buttons();
        for (QPushButton *candidate : buttons) {
            noted.buttons << candidate->text();
            if (candidate->text().trimmed() == button.trimmed())
                target = candidate;
        }
        if (box->defaultButton())
            noted.defaultButton = box->defaultButton()->text();
        // Stored before the button is checked, so a test can see what the box showed even when the
        // step refuses it.
        if (seen)
            *seen = noted;
        if (!target)
            return false;
        // Comes last, as the click may end the box; everything needed from it has been copied by
        // then.
        target->click();
        return true;
    };
}

} // namespace TestSupport
