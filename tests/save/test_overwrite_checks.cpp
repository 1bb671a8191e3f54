// The questions before a save could overwrite a file, driven through the
// save flow with the real file dialog and message boxes, and the extension
// rule.

#include "save_test_util.h"
#include "shown_window.h"
#include "testsupport.h"

#include "kvmessagebox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Invokes the window's save action while a modal script answers the file dialog and the boxes in
// turn, then judges the result from the disk, the recorded hits and the window itself. For each
// data row init builds a new work folder with a copy of the form document and two files to collide
// with, and openWindow types a value that marks a saved copy. Files and hits are recorded before
// the save and compared afterwards, so a file touched by mistake is noticed even when the right
// box appeared. The extension rule is called directly.
const QString another = QStringLiteral(" Save To Another File ");
// The whole value of the name field after openWindow has added " Byron" at its end, so the fixture
// has to hold "Ada" already.
const QString typedValue = QStringLiteral("Ada Byron");

} // namespace

class TestOverwriteChecks : public QObject, private TestSupport::ShownWindow
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fixExtension_data();
    void fixExtension();
    void openFileRefused_data();
    void openFileRefused();
    void confirmBox_data();
    void confirmBox();
    void answers_data();
    void answers();

private:
    QString workPath(const QString &name) const { return work->path() + QLatin1Char('/') + name; }
    QString openPath() const { return workPath(QStringLiteral("forms.pdf")); }
    // Shows a window with path open and a value typed into its name field;
    // false when any of it failed.
    bool openWindow(const QString &path);
    // The hits file is shared by the whole run and is not emptied between rows, so tests compare
    // this count from before and after a save instead of expecting a fixed number.
    int saveHits() const { return TestSupport::hitPayloads(hitsFile, 2).size(); }
    // Every file of the work folder with its bytes.
    QMap<QString, QByteArray> snapshot() const;

    QTemporaryDir hitsDir;
    QString hitsFile;
    QString startFolder;
    // Held by pointer so that each data row can replace the folder; destroying the object removes
    // the folder with its files.
    std::unique_ptr<QTemporaryDir> work;
};

void TestOverwriteChecks::initTestCase()
{
    QVERIFY(hitsDir.isValid());
    hitsFile = TestSupport::sendHitsTo(hitsDir.filePath(QStringLiteral("hits.jsonl")));
    qApp->setProperty("uid", QStringLiteral("overwrite-session"));
    // Taken before any row changes the current folder, for cleanup to return to.
    startFolder = QDir::currentPath();
}

void TestOverwriteChecks::init()
{
    work.reset(new QTemporaryDir);
    QVERIFY(work->isValid());
    QVERIFY(QFile::copy(TestSupport::fixture(QStringLiteral("forms.pdf")), openPath()));
    // These two are not PDF documents, so finding the typed value in one later proves that a copy
    // replaced it.
    for (const char *name : {"other.pdf", "second.pdf"}) {
        QFile file(workPath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The name is part of the content, so the two files differ from each other.
        file.write(QByteArray("kept as it was: ") + name);
    }
    // The row with dot segments goes through this folder, which must exist for the path to
    // resolve.
    QVERIFY(QDir(work->path()).mkdir(QStringLiteral("sub")));
    QVERIFY(openWindow(openPath()));
}

void TestOverwriteChecks::cleanup()
{
    // The order matters: the window lets go of its document first, then the process leaves the
    // work folder, which one row makes the current folder, and last the folder is deleted.
    closeWindow();
    QDir::setCurrent(startFolder);
    work.reset();
}

bool TestOverwriteChecks::openWindow(const QString &path)
{
    if (!showWindow())
        return false;
    // The path is handed over as given, so a relative one stays relative; openFileRefused depends
    // on that.
    window->openFileByPath(path);
    // A value typed into the name field, written back, for the copies.
    return access->document() && SaveTest::typeIntoItem(*access, 0, QStringLiteral(" Byron"));
}

// Maps each entry name to its bytes, so comparing two snapshots shows created, removed and altered
// files alike. isFile follows symbolic links: a link to a file carries the bytes of its target,
// while a folder, or a link to one, gets a marker and is not entered.
QMap<QString, QByteArray> TestOverwriteChecks::snapshot() const
{
    QMap<QString, QByteArray> files;
    const QStringList entries = SaveTest::folderEntries(work->path());
    for (const QString &entry : entries) {
        if (QFileInfo(workPath(entry)).isFile())
            files.insert(entry, SaveTest::fileBytes(workPath(entry)));
        else
            files.insert(entry, QByteArray("<folder>"));
    }
    return files;
}

void TestOverwriteChecks::fixExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fixed");

    QTest::newRow("no extension") << "report" << "report.pdf";
    // The dot already there is used, so the result has one dot and not two.
    QTest::newRow("ends with a dot") << "report." << "report.pdf";
    QTest::newRow("other extension") << "report.txt" << "report.txt.pdf";
    // The extension is recognised in any case and the name keeps its spelling; no second ".pdf" is
    // added.
    QTest::newRow("upper-case extension") << "Report.PDF" << "Report.PDF";
    QTest::newRow("mixed-case extension") << "report.Pdf" << "report.Pdf";
    QTest::newRow("with folders") << "/data/a.pdf" << "/data/a.pdf";
    // The last dot of the path belongs to the folder v1.2, so the file name has to be looked at by
    // itself.
    QTest::newRow("dot in a folder name") << "/data/v1.2/report" << "/data/v1.2/report.pdf";
    QTest::newRow("pdf not last") << "report.pdf.bak" << "report.pdf.bak.pdf";
}

void TestOverwriteChecks::fixExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, fixed);

    // Starts on an unrelated path, so the last check passes only if fixExtension has pointed it at
    // the fixed name. The name itself is changed in place.
    QFileInfo info(QStringLiteral("/somewhere/else.txt"));
    access->fixExtension(name, info);
    QCOMPARE(name, fixed);
    QCOMPARE(info.filePath(), fixed);
}

void TestOverwriteChecks::openFileRefused_data()
{
    QTest::addColumn<QString>("typed"); // "@" stands for the work folder
    QTest::addColumn<bool>("relativeOpen");

    QTest::newRow("same path") << "@/forms.pdf" << false;
    QTest::newRow("without extension") << "@/forms" << false;
    QTest::newRow("symbolic link to it") << "@/link.pdf" << false;
    QTest::newRow("through a linked folder") << "@/folder-link/forms.pdf" << false;
    QTest::newRow("extra slashes") << "@//forms.pdf" << false;
    // The work folder's path starts with a slash, so for a folder /tmp/w this types
    // //tmp/w/forms.pdf, while the row before the last two types /tmp/w//forms.pdf.
    QTest::newRow("leading double slash") << "/@/forms.pdf" << false;
    QTest::newRow("dot segments") << "@/./sub/../forms.pdf" << false;
    QTest::newRow("absolute form of a relative path") << "@/forms.pdf" << true;
}

// Each row spells the path of the open file in another way. Comparing the texts would miss most of
// them, so the save flow has to find out that they lead to the same file.
void TestOverwriteChecks::openFileRefused()
{
    QFETCH(QString, typed);
    QFETCH(bool, relativeOpen);

    // Both links have relative targets, which are resolved from the folder holding the link:
    // link.pdf leads to forms.pdf beside it, and folder-link to the work folder itself. They are
    // made before the snapshot so that they count as part of the starting state.
    QVERIFY(QFile::link(QStringLiteral("forms.pdf"), workPath(QStringLiteral("link.pdf"))));
    QVERIFY(QFile::link(QStringLiteral("."), workPath(QStringLiteral("folder-link"))));
    // Opens the document again in a new window under its bare name. The current folder has to be
    // set first, or the name would not be found.
    if (relativeOpen) {
        QDir::setCurrent(work->path());
        QVERIFY(openWindow(QStringLiteral("forms.pdf")));
        // Makes sure the window kept the relative spelling; with an absolute path this row would
        // only repeat the first one.
        QCOMPARE(access->filePath(), QStringLiteral("forms.pdf"));
    }
    typed.replace(QLatin1Char('@'), work->path());

    const QMap<QString, QByteArray> before = snapshot();
    const int hitsBefore = saveHits();
    TestSupport::BoxSeen seen;
    {
        // The script must exist before the save is invoked, because the dialogs run inside that
        // call and it returns after they have been answered. The inner block ends the script
        // before the results are checked.
        TestSupport::ModalScript script(
            {SaveTest::saveDialog(typed), TestSupport::ModalScript::box(QStringLiteral("Cancel"), &seen)});
        QMetaObject::invokeMethod(window.get(), "onSaveClicked");
        QVERIFY2(script.problems().isEmpty(), qPrintable(script.problems().join(QLatin1Char('\n'))));
        // Two steps done means that both the file dialog and the box appeared; no problems alone
        // would not prove that.
        QCOMPARE(script.done(), 2);
    }

    QCOMPARE(seen.title, QStringLiteral("WARNING"));
    QCOMPARE(seen.text, QStringLiteral("Unable to overwrite the open file.\nWould you like to save to another file?"));
    QCOMPARE(seen.buttons, QStringList({another, QStringLiteral("Cancel")}));
    // With Cancel as the default button, pressing Enter without reading does not lead to an
    // overwrite.
    QCOMPARE(seen.defaultButton, QStringLiteral("Cancel"));
    QCOMPARE(snapshot(), before);
    QCOMPARE(saveHits(), hitsBefore);
}

void TestOverwriteChecks::confirmBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("typed with extension") << "other.pdf";
    // The extension is added before the existence check: "other" becomes other.pdf, which exists,
    // so both rows must meet the same box.
    QTest::newRow("typed without extension") << "other";
}

void TestOverwriteChecks::confirmBox()
{
    QFETCH(QString, typed);

    const QMap<QString, QByteArray> before = snapshot();
    const int hitsBefore = saveHits();
    TestSupport::BoxSeen seen;
    {
        TestSupport::ModalScript script({SaveTest::saveDialog(workPath(typed)),
                                         TestSupport::ModalScript::box(QStringLiteral("Cancel"), &seen)});
        QMetaObject::invokeMethod(window.get(), "onSaveClicked");
        QVERIFY2(script.problems().isEmpty(), qPrintable(script.problems().join(QLatin1Char('\n'))));
        QCOMPARE(script.done(), 2);
    }

    QCOMPARE(seen.title, QStringLiteral("CONFIRM"));
    // The bare name, without its folder, on the first of two lines.
    QCOMPARE(seen.text, QStringLiteral("other.pdf already exists.\nDo you want to replace it?"));
    // The label of the middle button has a space at each end, and the comparison is exact.
    QCOMPARE(seen.buttons, QStringList({QStringLiteral("Replace"), another, QStringLiteral("Cancel")}));
    QCOMPARE(seen.defaultButton, QStringLiteral("Cancel"));
    QCOMPARE(snapshot(), before);
    QCOMPARE(saveHits(), hitsBefore);
}

void TestOverwriteChecks::answers_data()
{
    // Each row is a small script: "save:" steps answer a file dialog and the other steps answer a
    // box. The titles list boxes alone, so it is shorter than the steps.
    QTest::addColumn<QStringList>("steps");   // save:<name> ("@open": the open file), box:<button>, close
    QTest::addColumn<QStringList>("titles");  // of the boxes, in order
    QTest::addColumn<QString>("written");     // the file that receives the copy, empty for none

    const QString replace = QStringLiteral("box:Replace");
    const QString other = QStringLiteral("box:") + another;
    const QString cancel = QStringLiteral("box:Cancel");
    const QString confirm = QStringLiteral("CONFIRM");
    const QString warning = QStringLiteral("WARNING");

    QTest::newRow("replace") << QStringList{"save:other.pdf", replace} << QStringList{confirm} << "other.pdf";
    QTest::newRow("cancel") << QStringList{"save:other.pdf", cancel} << QStringList{confirm} << "";
    QTest::newRow("box closed") << QStringList{"save:other.pdf", "close"} << QStringList{confirm} << "";
    // The typed name "notes" becomes notes.pdf, which does not exist, so no second box follows and
    // the one title is that of the first.
    QTest::newRow("another name, free") << QStringList{"save:other.pdf", other, "save:notes"}
                                        << QStringList{confirm} << "notes.pdf";
    QTest::newRow("another name, existing") << QStringList{"save:other.pdf", other, "save:second.pdf", replace}
                                            << QStringList{confirm, confirm} << "second.pdf";
    // The second choice goes through the same checks as the first, so the open file is refused
    // here too, with the other box.
    QTest::newRow("another name, the open file") << QStringList{"save:other.pdf", other, "save:@open", cancel}
                                                 << QStringList{confirm, warning} << "";
    // Nothing after the colon cancels the second file dialog, which ends the save without a
    // further question.
    QTest::newRow("another name cancelled") << QStringList{"save:other.pdf", other, "save:"}
                                            << QStringList{confirm} << "";
    QTest::newRow("open file, another name") << QStringList{"save:@open", other, "save:fresh"}
                                             << QStringList{warning} << "fresh.pdf";
    QTest::newRow("open file, another existing name")
        << QStringList{"save:@open", other, "save:other.pdf", replace} << QStringList{warning, confirm}
        << "other.pdf";
    // Asking for another name does not lift the refusal: the same answer brings the same warning
    // again.
    QTest::newRow("open file, then the open file again")
        << QStringList{"save:@open", other, "save:@open", cancel} << QStringList{warning, warning} << "";
    QTest::newRow("open file, another name cancelled") << QStringList{"save:@open", other, "save:"}
                                                       << QStringList{warning} << "";
    QTest::newRow("open file, box closed") << QStringList{"save:@open", "close"} << QStringList{warning} << "";
}

// Turns the words of a row into script steps, runs one save with them and checks the boxes, the
// files, the hits and the window. For "replace" the steps are a file dialog answered with
// other.pdf and a box answered with Replace.
void TestOverwriteChecks::answers()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, titles);
    QFETCH(QString, written);

    QList<TestSupport::ModalScript::Step> script;
    QStringList seenTitles;
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1String("save:"))) {
            // Drops the five characters of "save:". An empty rest stays empty, since saveDialog
            // takes an empty path as cancel; with the work folder put in front it would be a path
            // to accept.
            QString name = step.mid(5);
            if (name == QLatin1String("@open"))
                name = openPath();
            else if (!name.isEmpty())
                name = workPath(name);
            script << SaveTest::saveDialog(name);
            continue;
        }
        // A step without the "box:" prefix, which is "close" in these rows, gives an empty button
        // name, and that stands for closing the box.
        const QString button = step.startsWith(QLatin1String("box:")) ? step.mid(4) : QString();
        // The button is copied because the loop variable is gone when the step runs; seenTitles is
        // captured by reference and outlives the script.
        script << [button, &seenTitles](QWidget *widget) {
            auto *box = qobject_cast<KVMessageBox *>(widget);
            if (!box)
                return false;
            // Recorded before the box is answered, so the titles come in the order in which the
            // boxes appeared.
            seenTitles << box->title();
            if (button.isEmpty()) {
                box->reject(); // closed without a button
                return true;
            }
            // Builds the ready-made step for this button and runs it at once on the same box,
            // passing on its verdict to the script.
            return TestSupport::ModalScript::box(button)(widget);
        };
    }

    QMap<QString, QByteArray> before = snapshot();
    const int hitsBefore = saveHits();
    Poppler::Document *document = access->document();
    {
        TestSupport::ModalScript run(script);
        QMetaObject::invokeMethod(window.get(), "onSaveClicked");
        QVERIFY2(run.problems().isEmpty(), qPrintable(run.problems().join(QLatin1Char('\n'))));
        // Fewer steps done than planned means that the save ended early, for instance without
        // asking a second time.
        QCOMPARE(run.done(), script.size());
    }
    QCOMPARE(seenTitles, titles);

    // Only the chosen file changed, and it holds the document with the value.
    QMap<QString, QByteArray> after = snapshot();
    // The written file is checked by its field value and then taken out of both maps, so that the
    // rest can be compared as a whole. For notes.pdf the map from before has no such entry, and
    // removing it there changes nothing.
    if (!written.isEmpty()) {
        QVERIFY(after.contains(written));
        QCOMPARE(SaveTest::savedFieldText(workPath(written), QStringLiteral("name")), typedValue);
        after.remove(written);
        before.remove(written);
    }
    QCOMPARE(after, before);
    // A written copy adds exactly one hit, however many boxes came first; a cancelled save adds
    // none.
    QCOMPARE(saveHits(), hitsBefore + (written.isEmpty() ? 0 : 1));

    // The window still shows the document it had open.
    QCOMPARE(access->document(), document);
    // Saving a copy must not move the window over to the new file, so the path is checked along
    // with the document pointer.
    QCOMPARE(access->filePath(), openPath());
}

QTEST_MAIN(TestOverwriteChecks)
#include "test_overwrite_checks.moc"
