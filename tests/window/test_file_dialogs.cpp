// The device file dialogs as the operator meets them from the file menu:
// screen-sized and frameless, every target big enough for a finger, folders
// opened by a tap, the "up" control and the path row, the folder last used,
// a typed name for saving, Cancel or Escape giving up, and a finger drag
// that scrolls the list.

#include "dragscrollbutton.h"
#include "filemenuwidget.h"
#include "kvfiledialog.h"
#include "popplersupport.h"
#include "shown_window.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QScroller>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Compared with a strict less-than in smallTargets(): a control 48 pixels high passes, one of 47
// is reported.
const int touchSize = 48;

// What a step saw of the dialog before it answered it.
struct DialogSeen
{
    // Text of the dialog's title label, or "<no title>" when the label is missing, so that a
    // missing label cannot pass for an empty title.
    QString title;
    QString startFolder;
    bool frameless = false;
    bool screenSized = false;
    QStringList rows;      // in the start folder, top to bottom
    QStringList smallTargets;
    QStringList rowsAfter; // after the step's taps
    QString folderAfter;
};

KVFileDialog *fileDialog(QWidget *widget)
{
    return qobject_cast<KVFileDialog *>(widget);
}

// Null when the dialog has no list of that name, so callers test the result before using it.
QListWidget *listOf(QWidget *dialog)
{
    return dialog->findChild<QListWidget *>(QStringLiteral("kvFileDialogList"));
}

QStringList rowNames(QWidget *dialog)
{
    QStringList names;
    QListWidget *list = listOf(dialog);
    for (int i = 0; list && i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

// Every visible control and row lower than a finger needs, by name.
QStringList smallTargets(QWidget *dialog)
{
    QStringList small;
    QList<QWidget *> controls;
    // findChildren() searches at every depth, so controls inside nested widgets are measured too.
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        controls << button;
    for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
        controls << edit;
    for (QComboBox *box : dialog->findChildren<QComboBox *>())
        controls << box;
    for (QWidget *control : controls) {
        // A control the dialog keeps hidden cannot be tapped, so its height does not count.
        // isVisible() also needs the dialog itself to be shown; before that no control would be
        // reported.
        if (control->isVisible() && control->height() < touchSize)
            small << control->objectName() + QLatin1Char(' ') + QString::number(control->height());
    }
    QListWidget *list = listOf(dialog);
    for (int i = 0; list && i < list->count(); ++i) {
        if (list->visualItemRect(list->item(i)).height() < touchSize)
            small << QStringLiteral("row ") + list->item(i)->text();
    }
    return small;
}

// Must run before the step's first tap: the folder and the rows it stores stand for the dialog's
// starting state, and a tap on a folder changes both.
void noteDialog(KVFileDialog *dialog, DialogSeen &seen)
{
    const QLabel *title = dialog->findChild<QLabel *>(QStringLiteral("kvFileDialogTitle"));
    seen.title = title ? title->text() : QStringLiteral("<no title>");
    seen.startFolder = dialog->directory();
    seen.frameless = dialog->windowFlags().testFlag(Qt::FramelessWindowHint);
    seen.screenSized = dialog->screen() && dialog->geometry() == dialog->screen()->geometry();
    seen.rows = rowNames(dialog);
    seen.smallTargets = smallTargets(dialog);
}

// Taps the visible path row button with the text name.
bool tapPathButton(QWidget *dialog, const QString &name)
{
    // The buttons of the path row share one object name, so only the text tells them apart.
    const QList<QAbstractButton *> buttons =
        dialog->findChildren<QAbstractButton *>(QStringLiteral("kvFileDialogPathButton"));
    for (QAbstractButton *button : buttons) {
        if (button->isVisible() && button->text() == name) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

} // namespace

class TestFileDialogs : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // In this order: the first dialog of the run starts in the documents
    // folder, the later ones where the last choice was made.
    void openTwoFoldersDown();
    void upAndPathRow();
    void saveUnderTypedName();
    void cancel_data();
    void cancel();
    void replaceQuestion_data();
    void replaceQuestion();
    void fingerDragScrollsList_data();
    void fingerDragScrollsList();

private:
    // Taps the file menu item; the dialog it opens is answered by script.
    bool tapMenuItem(QAbstractButton *item, TestSupport::ModalScript &script);
    // cleanPath() drops the trailing slash, so documents() ends in "/Documents" and can be
    // compared with what directory() returns.
    QString documents(const QString &relative = QString()) const
    {
        return QDir::cleanPath(home.path() + QStringLiteral("/Documents/") + relative);
    }

    QTemporaryDir home;
    QTemporaryDir hitsDir;
};

void TestFileDialogs::initTestCase()
{
    QVERIFY(home.isValid());
    QVERIFY(hitsDir.isValid());
    TestSupport::sendHitsTo(hitsDir.filePath(QStringLiteral("hits.jsonl")));
    // The documents folder of a home of the test's own.
    qputenv("HOME", QFile::encodeName(home.path()));
    // Qt on Linux reads user-dirs.dirs in the configuration folder to find the documents folder,
    // so an inherited value could lead outside the test's home. Without that file the answer is
    // Documents under HOME.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    // Stops the run before a file is created if the new environment did not take effect.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), documents());

    // mkpath() makes the missing parents too, so Documents and reports exist from here on;
    // QFile::copy() below would not create them.
    QVERIFY(QDir().mkpath(documents(QStringLiteral("reports/2026"))));
    QVERIFY(QDir().mkpath(documents(QStringLiteral("Archive"))));
    // Each pair is a fixture and its place under Documents. The text files must stay out of the
    // listings, and SCAN.PDF shows whether the name filter ignores case.
    const QList<QPair<QString, QString>> files{
        {QStringLiteral("a4.pdf"), QStringLiteral("a4.pdf")},
        {QStringLiteral("not-a-pdf.pdf"), QStringLiteral("notes.txt")},
        {QStringLiteral("a4.pdf"), QStringLiteral("reports/summary.pdf")},
        {QStringLiteral("letter.pdf"), QStringLiteral("reports/2026/letter.pdf")},
        {QStringLiteral("a4.pdf"), QStringLiteral("reports/2026/SCAN.PDF")},
        {QStringLiteral("not-a-pdf.pdf"), QStringLiteral("reports/2026/readme.txt")},
    };
    for (const auto &file : files)
        QVERIFY(QFile::copy(TestSupport::fixture(file.first), documents(file.second)));
}

void TestFileDialogs::init()
{
    QVERIFY(showWindow(UntilActive, false, QSize(1024, 540), QPoint(0, 0)));
    // Gives the save item a document to copy, and cancel() a path and a document that must stay.
    // Opening by path does not count as a choice in the dialog: the tests still expect Documents,
    // then reports/2026, as the start folder.
    window->openFileByPath(TestSupport::fixture(QStringLiteral("a4.pdf")));
    QVERIFY(access->document());
}

void TestFileDialogs::cleanup()
{
    closeWindow();
}

// The menu button toggles, so the menu must be closed on entry. The result is true only if the
// script met no problem and ran exactly one step, so an item that opens no dialog fails the
// caller.
bool TestFileDialogs::tapMenuItem(QAbstractButton *item, TestSupport::ModalScript &script)
{
    QTest::mouseClick(access->fileMenuButton(), Qt::LeftButton);
    if (!access->fileMenu()->isVisible())
        return false;
    QTest::mouseClick(item, Qt::LeftButton);
    return script.problems().isEmpty() && script.done() == 1;
}

void TestFileDialogs::openTwoFoldersDown()
{
    DialogSeen seen;
    TestSupport::ModalScript script({[&seen](QWidget *widget) {
        KVFileDialog *dialog = fileDialog(widget);
        if (!dialog)
            return false;
        noteDialog(dialog, seen);
        TestSupport::tapFileDialogRow(dialog, QStringLiteral("reports"));
        TestSupport::tapFileDialogRow(dialog, QStringLiteral("2026"));
        seen.rowsAfter = rowNames(dialog);
        seen.folderAfter = dialog->directory();
        TestSupport::tapFileDialogRow(dialog, QStringLiteral("letter.pdf"));
        // If the button cannot be tapped the dialog has to be closed some other way, or the click
        // in tapMenuItem() would not return; the check of the file path below then fails instead.
        if (!TestSupport::tapChild<QAbstractButton>(dialog, QStringLiteral("kvFileDialogAcceptButton")))
            dialog->reject();
        return true;
    }});
    QVERIFY2(tapMenuItem(access->loadFileButton(), script), qPrintable(script.problems().join(QLatin1Char('\n'))));

    QCOMPARE(seen.title, QStringLiteral("Open a pdf file"));
    QVERIFY(seen.frameless);
    QVERIFY(seen.screenSized);
    QCOMPARE(seen.startFolder, documents());
    // Folders first, then the PDF documents; other files are not listed.
    QCOMPARE(seen.rows, QStringList({"Archive", "reports", "a4.pdf"}));
    QVERIFY2(seen.smallTargets.isEmpty(), qPrintable(seen.smallTargets.join(QLatin1String(", "))));
    QCOMPARE(seen.folderAfter, documents(QStringLiteral("reports/2026")));
    // The order ignores case, since by character code SCAN.PDF would come first; readme.txt is
    // left out. In the same way notes.txt was missing from the rows of the start folder.
    QCOMPARE(seen.rowsAfter, QStringList({"letter.pdf", "SCAN.PDF"}));

    QCOMPARE(access->filePath(), documents(QStringLiteral("reports/2026/letter.pdf")));
    QVERIFY(access->document());
}

// Starts in reports/2026, where openTwoFoldersDown() made its choice. "Up" leads to reports, the
// Documents button to Documents and the last button to the home folder, and folders must hold
// these three in that order.
void TestFileDialogs::upAndPathRow()
{
    DialogSeen seen;
    QStringList folders;
    TestSupport::ModalScript script({[&](QWidget *widget) {
        KVFileDialog *dialog = fileDialog(widget);
        if (!dialog)
            return false;
        noteDialog(dialog, seen);
        TestSupport::tapChild<QAbstractButton>(dialog, QStringLiteral("kvFileDialogUpButton"));
        folders << dialog->directory();
        seen.rowsAfter = rowNames(dialog);
        // The result is not checked here: a tap that finds no button leaves the folder as it was,
        // so the same folder appears twice in folders and the comparison fails.
        tapPathButton(dialog, QStringLiteral("Documents"));
        folders << dialog->directory();
        tapPathButton(dialog, QFileInfo(home.path()).fileName());
        folders << dialog->directory();
        // Cancelling after browsing must not move the remembered folder: saveUnderTypedName()
        // still expects to start in reports/2026, not in the home folder reached here.
        TestSupport::tapChild<QAbstractButton>(dialog, QStringLiteral("kvFileDialogCancelButton"));
        return true;
    }});
    const QString open = access->filePath();
    QVERIFY2(tapMenuItem(access->loadFileButton(), script), qPrintable(script.problems().join(QLatin1Char('\n'))));

    // The folder of the last choice in this run.
    QCOMPARE(seen.startFolder, documents(QStringLiteral("reports/2026")));
    QCOMPARE(seen.rows, QStringList({"letter.pdf", "SCAN.PDF"}));
    QCOMPARE(folders, QStringList({documents(QStringLiteral("reports")), documents(), home.path()}));
    QCOMPARE(seen.rowsAfter, QStringList({"2026", "summary.pdf"}));
    QCOMPARE(access->filePath(), open);
}

void TestFileDialogs::saveUnderTypedName()
{
    DialogSeen seen;
    QString pickedName;
    // Starts as true so that the check below fails if the step never set it.
    bool completer = true;
    TestSupport::ModalScript script({[&](QWidget *widget) {
        KVFileDialog *dialog = fileDialog(widget);
        auto *name = widget->findChild<QLineEdit *>(QStringLiteral("kvFileDialogNameEdit"));
        if (!dialog || !name)
            return false;
        noteDialog(dialog, seen);
        completer = name->completer() != nullptr;
        // A tapped file puts its name into the field; the operator types
        // another over it.
        TestSupport::tapFileDialogRow(dialog, QStringLiteral("letter.pdf"));
        pickedName = name->text();
        // Selecting all makes the first key replace letter.pdf; without it the keys would be added
        // to that name.
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("copy"));
        TestSupport::tapChild<QAbstractButton>(dialog, QStringLiteral("kvFileDialogAcceptButton"));
        return true;
    }});
    QVERIFY2(tapMenuItem(access->saveFileButton(), script), qPrintable(script.problems().join(QLatin1Char('\n'))));

    QCOMPARE(seen.title, QStringLiteral("Save A File Copy"));
    QVERIFY(seen.screenSized);
    QCOMPARE(seen.startFolder, documents(QStringLiteral("reports/2026")));
    QVERIFY2(seen.smallTargets.isEmpty(), qPrintable(seen.smallTargets.join(QLatin1String(", "))));
    QVERIFY(!completer);
    QCOMPARE(pickedName, QStringLiteral("letter.pdf"));

    // The save flow added the extension and wrote the copy there.
    const QString copy = documents(QStringLiteral("reports/2026/copy.pdf"));
    const std::unique_ptr<Poppler::Document> saved = TestSupport::loadDocument(copy);
    QVERIFY(saved);
    QCOMPARE(saved->numPages(), 1);
    // Leaves the folder with the files initTestCase() put there, so a later test does not meet
    // copy.pdf.
    QVERIFY(QFile::remove(copy));
}

void TestFileDialogs::cancel_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("escape");

    QTest::newRow("open, Cancel") << false << false;
    QTest::newRow("open, Escape") << false << true;
    QTest::newRow("save, Cancel") << true << false;
    QTest::newRow("save, Escape") << true << true;
}

void TestFileDialogs::cancel()
{
    QFETCH(bool, save);
    QFETCH(bool, escape);

    TestSupport::ModalScript script({[escape](QWidget *widget) {
        KVFileDialog *dialog = fileDialog(widget);
        if (!dialog)
            return false;
        // Something picked or typed first, then given up.
        TestSupport::tapFileDialogRow(dialog, QStringLiteral("letter.pdf"));
        // Escape as the keyboard sends it: to the widget with the focus.
        if (escape)
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
        else
            TestSupport::tapChild<QAbstractButton>(dialog, QStringLiteral("kvFileDialogCancelButton"));
        return true;
    }});
    const QString open = access->filePath();
    Poppler::Document *document = access->document();
    const QStringList before = QDir(documents(QStringLiteral("reports/2026"))).entryList(QDir::Files);
    // Earlier tests may have added hits already, so the count is compared before and after rather
    // than with zero.
    const int hits = TestSupport::hitPayloads(hitsDir.filePath(QStringLiteral("hits.jsonl")), 2).size();

    QVERIFY2(tapMenuItem(save ? access->saveFileButton() : access->loadFileButton(), script),
             qPrintable(script.problems().join(QLatin1Char('\n'))));

    QCOMPARE(access->filePath(), open);
    QCOMPARE(access->document(), document);
    QCOMPARE(QDir(documents(QStringLiteral("reports/2026"))).entryList(QDir::Files), before);
    QCOMPARE(TestSupport::hitPayloads(hitsDir.filePath(QStringLiteral("hits.jsonl")), 2).size(), hits);
}

void TestFileDialogs::replaceQuestion_data()
{
    QTest::addColumn<bool>("dontConfirm"); // the option the viewer passes
    QTest::addColumn<QString>("answer");    // to the question, empty: none expected
    QTest::addColumn<bool>("chosen");

    QTest::newRow("the caller asks itself") << true << QString() << true;
    QTest::newRow("replace") << false << QStringLiteral("Yes") << true;
    // Answering No leads back to the file dialog, which is then given up, so the returned name is
    // empty.
    QTest::newRow("keep, then cancel") << false << QStringLiteral("No") << false;
}

// Calls getSaveFileName() directly, without the menu, so that DontConfirmOverwrite can be tried
// both set and unset. The typed file exists since initTestCase(), so the option alone decides
// whether the question comes.
void TestFileDialogs::replaceQuestion()
{
    QFETCH(bool, dontConfirm);
    QFETCH(QString, answer);
    QFETCH(bool, chosen);

    const QString existing = documents(QStringLiteral("a4.pdf"));
    // The name typed, Save tapped once the step is over: the question that
    // the tap may open is the next step.
    QList<TestSupport::ModalScript::Step> steps{[existing](QWidget *widget) {
        auto *name = widget->findChild<QLineEdit *>(QStringLiteral("kvFileDialogNameEdit"));
        auto *save = widget->findChild<QAbstractButton *>(QStringLiteral("kvFileDialogAcceptButton"));
        if (!fileDialog(widget) || !name || !save)
            return false;
        name->setText(existing);
        // A direct click would not return until the question it opens was answered, while this
        // step was still running. Queued, it waits for the event loop; click can be called by name
        // because it is a slot.
        QMetaObject::invokeMethod(save, "click", Qt::QueuedConnection);
        return true;
    }};
    if (!answer.isEmpty()) {
        steps << TestSupport::ModalScript::box(answer);
        if (!chosen) // back in the file dialog
            steps << TestSupport::ModalScript::fileDialog(QString());
    }
    TestSupport::ModalScript script(steps);
    const QString result = KVFileDialog::getSaveFileName(
        window.get(), QStringLiteral("Save A File Copy"), QString(), QStringLiteral("*.pdf"), nullptr,
        dontConfirm ? QFileDialog::DontConfirmOverwrite : QFileDialog::Options());

    QVERIFY2(script.problems().isEmpty(), qPrintable(script.problems().join(QLatin1Char('\n'))));
    // The number of steps follows from the row: 1 when the caller asks itself, 2 for Yes, 3 for
    // No. A question that should have come but did not leaves the count short.
    QCOMPARE(script.done(), steps.size());
    QCOMPARE(result, chosen ? existing : QString());
}

void TestFileDialogs::fingerDragScrollsList_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("open") << false;
    QTest::newRow("save") << true;
}

// A finger dragged up the list scrolls it and leaves the chosen row chosen;
// a tap still picks a row and two open it; the scroll bar is wide enough
// for a finger.
void TestFileDialogs::fingerDragScrollsList()
{
    QFETCH(bool, save);

    QTemporaryDir many;
    QVERIFY(many.isValid());
    for (int i = 0; i < 60; ++i) {
        QFile file(many.filePath(QStringLiteral("label-%1.pdf").arg(i, 2, 10, QLatin1Char('0'))));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    KVFileDialog dialog(window.get(), QStringLiteral("Open a pdf file"), many.path(),
                        QStringLiteral("PDF (*.pdf)"),
                        save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QListWidget *list = listOf(&dialog);
    QVERIFY(list);
    QCOMPARE(list->count(), 60);
    QScrollBar *bar = list->verticalScrollBar();
    QVERIFY(bar->isVisible());
    QVERIFY2(bar->width() >= 42, qPrintable(QString::number(bar->width())));

    QVERIFY(TestSupport::tapFileDialogRow(&dialog, QStringLiteral("label-01.pdf")));
    QCOMPARE(list->currentItem()->text(), QStringLiteral("label-01.pdf"));
    QCOMPARE(bar->value(), 0);

    // Pressed on a row lower down, dragged up in steps as a finger moves.
    QWidget *viewport = list->viewport();
    const QPoint from(viewport->width() / 2, viewport->height() - 20);
    const QPoint to(from.x(), 20);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        QMouseEvent move(QEvent::MouseMove, p, viewport->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::qWait(5);
    }
    // The finger rests before it lifts: no flick goes on after it.
    QTest::qWait(200);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    QTRY_COMPARE(QScroller::scroller(viewport)->state(), QScroller::Inactive);

    QVERIFY2(bar->value() >= (from.y() - to.y()) / 2, qPrintable(QString::number(bar->value())));
    QCOMPARE(list->currentItem()->text(), QStringLiteral("label-01.pdf"));
    QCOMPARE(list->selectedItems().size(), 1);
    QCOMPARE(list->selectedItems().first()->text(), QStringLiteral("label-01.pdf"));
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("kvFileDialogNameEdit"));
    if (save)
        QCOMPARE(name->text(), QStringLiteral("label-01.pdf"));

    // A tap on a row in view picks it.
    const QPoint middle = viewport->rect().center();
    QListWidgetItem *shown = list->itemAt(middle);
    QVERIFY(shown);
    const QString tapped = shown->text();
    QVERIFY(tapped != QStringLiteral("label-01.pdf"));
    const int scrolled = bar->value();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, middle);
    QCOMPARE(list->currentItem()->text(), tapped);
    QVERIFY(list->currentItem()->isSelected());
    QCOMPARE(bar->value(), scrolled);
    if (save) {
        QCOMPARE(name->text(), tapped);
        dialog.reject();
        return;
    }
    // Two taps on a document open it.
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, middle);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedFile(), many.filePath(tapped));
}

QTEST_MAIN(TestFileDialogs)
#include "test_file_dialogs.moc"
