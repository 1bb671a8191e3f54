#ifndef SAVE_TEST_UTIL_H
#define SAVE_TEST_UTIL_H

// Helpers shared by the save tests: the save dialog as the save flow must
// open it, reading back what was written, and the usage hits file.

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <poppler-form.h>
#include <poppler-qt5.h>

#include <memory>
#include <vector>

namespace SaveTest {

// Step of a TestSupport::ModalScript: a save dialog with the caption, filter
// and options of the save flow; types path and accepts (empty: cancels).
// A dialog that differs is refused, which the script reports.
inline TestSupport::ModalScript::Step saveDialog(const QString &path)
{
    return [path](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (!dialog || dialog->acceptMode() != QFileDialog::AcceptSave
            || dialog->windowTitle() != QLatin1String("Save A File Copy")
            || dialog->nameFilters() != QStringList{QStringLiteral("*.pdf")}
            || !dialog->testOption(QFileDialog::DontConfirmOverwrite))
            return false;
        TestSupport::answerFileDialog(dialog, path);
        return true;
    };
}

// The value of the text field fullName in the document at path, read with
// poppler on its own; a marker text when there is no such field.
inline QString savedFieldText(const QString &path, const QString &fullName)
{
    std::unique_ptr<Poppler::Document> document(Poppler::Document::load(path));
    if (!document)
        return QStringLiteral("<not a document>");
    for (int i = 0; i < document->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page(document->page(i));
        if (!page)
            continue;
        const QList<Poppler::FormField *> list = page->formFields();
        std::vector<std::unique_ptr<Poppler::FormField>> fields(list.begin(), list.end());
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

// Payloads of the hits of the given type in the usage hits file.
inline QList<QJsonObject> hitPayloads(const QString &hitsFile, int type)
{
    QList<QJsonObject> payloads;
    QFile file(hitsFile);
    if (!file.open(QIODevice::ReadOnly))
        return payloads;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QJsonObject hit = QJsonDocument::fromJson(line).object();
        if (!hit.isEmpty() && hit.value(QStringLiteral("type")).toInt(-1) == type)
            payloads << hit.value(QStringLiteral("payload")).toObject();
    }
    return payloads;
}

} // namespace SaveTest

#endif // SAVE_TEST_UTIL_H
