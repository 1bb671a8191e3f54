#ifndef SAVE_TEST_UTIL_H
#define SAVE_TEST_UTIL_H

// Helpers shared by the save tests: the save dialog as the save flow must
// open it, typing a value to save, and reading back what was written.

#include "kvfiledialog.h"
#include "pdf_main_window_test_access.h"
#include "popplersupport.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>
#include <vector>

namespace SaveTest {

// Step of a TestSupport::ModalScript: a save dialog with the caption, filter
// and options of the save flow; types path and accepts (empty: cancels).
// A dialog that differs is refused, which the script reports.
inline TestSupport::ModalScript::Step saveDialog(const QString &path)
{
    return [path](QWidget *widget) {
        auto *dialog = qobject_cast<KVFileDialog *>(widget);
        if (!dialog || dialog->acceptMode() != QFileDialog::AcceptSave
            || dialog->windowTitle() != QLatin1String("Save A File Copy")
            || dialog->nameFilters() != QStringList{QStringLiteral("*.pdf")}
            || !dialog->testOption(QFileDialog::DontConfirmOverwrite))
            return false;
        return TestSupport::answerFileDialog(dialog, path);
    };
}

// Gives the shown page's item number index the focus, presses Ctrl with
// key (End: the text is added at the end; A: it replaces the value), types
// text and leaves the item, which writes the value into the document. False
// when there is no such item or the scene did not get the focus; called as
// QVERIFY(typeIntoItem(...)).
inline bool typeIntoItem(PdfMainWindowTestAccess &access, int index, const QString &text,
                         Qt::Key key = Qt::Key_End)
{
    QGraphicsItem *item = access.formItems().value(index);
    if (!item)
        return false;
    access.view()->setFocus(Qt::OtherFocusReason);
    if (!QTest::qWaitFor([&access] { return access.scene()->hasFocus(); }))
        return false;
    access.scene()->setFocusItem(item, Qt::OtherFocusReason);
    QTest::keyClick(access.view(), key, Qt::ControlModifier);
    QTest::keyClicks(access.view(), text);
    access.scene()->setFocusItem(nullptr, Qt::OtherFocusReason);
    return true;
}

// The value of the text field fullName in the document at path, read with
// poppler on its own; a marker text when there is no such field.
inline QString savedFieldText(const QString &path, const QString &fullName)
{
    const std::unique_ptr<Poppler::Document> document = TestSupport::loadDocument(path);
    if (!document)
        return QStringLiteral("<not a document>");
    for (int i = 0; i < document->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page(document->page(i));
        if (!page)
            continue;
        const std::vector<std::unique_ptr<Poppler::FormField>> fields = TestSupport::formFields(*page);
        for (const auto &field : fields) {
            if (field->fullyQualifiedName() == fullName && field->type() == Poppler::FormField::FormText)
                return static_cast<Poppler::FormFieldText *>(field.get())->text();
        }
    }
    return QStringLiteral("<no field>");
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every entry of a folder, hidden ones too.
inline QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

} // namespace SaveTest

#endif // SAVE_TEST_UTIL_H
