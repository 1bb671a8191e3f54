/*
 * Shows a message in a modal dialog and turns the button the operator presses into a dialog result
 * and a remembered button. The constructor lays out title, icon and text and then adds a button
 * for each requested standard flag it knows. A press on a button goes to onButtonClicked(), which
 * records that button and ends the dialog as accepted or rejected by its role. warning() wraps all
 * this in one blocking call and translates the recorded button back to its standard value.
 */
#include "kvmessagebox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The labels are translated in the context of KVMessageBox although this is a free function. They
// are only the fallback: addButton() prefers a text the caller passed to the constructor.
QString standardText(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return KVMessageBox::tr("OK");
    case QMessageBox::Cancel: return KVMessageBox::tr("Cancel");
    case QMessageBox::Yes: return KVMessageBox::tr("Yes");
    case QMessageBox::No: return KVMessageBox::tr("No");
    case QMessageBox::Close: return KVMessageBox::tr("Close");
    case QMessageBox::Retry: return KVMessageBox::tr("Retry");
    case QMessageBox::Ignore: return KVMessageBox::tr("Ignore");
    case QMessageBox::Abort: return KVMessageBox::tr("Abort");
    case QMessageBox::Save: return KVMessageBox::tr("Save");
    case QMessageBox::Discard: return KVMessageBox::tr("Discard");
    default: return KVMessageBox::tr("OK");
    }
}

// The role settles how the dialog ends: onButtonClicked() rejects for RejectRole and NoRole and
// accepts for the others. Discard therefore ends the dialog as accepted, just like Save, and a
// caller that must tell the two apart has to look at the clicked button, not at the result of
// exec().
QMessageBox::ButtonRole standardRole(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: case QMessageBox::Save: case QMessageBox::Retry:
        return QMessageBox::AcceptRole;
    case QMessageBox::Yes: return QMessageBox::YesRole;
    case QMessageBox::No: return QMessageBox::NoRole;
    case QMessageBox::Discard: return QMessageBox::DestructiveRole;
    default: return QMessageBox::RejectRole;
    }
}

QStyle::StandardPixmap iconPixmap(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Warning: return QStyle::SP_MessageBoxWarning;
    case QMessageBox::Critical: return QStyle::SP_MessageBoxCritical;
    case QMessageBox::Question: return QStyle::SP_MessageBoxQuestion;
    // NoIcon would land here too, so the constructor tests for it before it asks for a pixmap.
    default: return QStyle::SP_MessageBoxInformation;
    }
}

// The order here is the order of the buttons from left to right, whatever order the caller
// combined the flags in: Cancel | Save shows Save first and Cancel last. A flag that is not in
// this list gets no button from the constructor.
const QMessageBox::StandardButton allStandardButtons[] = {
    QMessageBox::Ok, QMessageBox::Save, QMessageBox::Yes, QMessageBox::No,
    QMessageBox::Retry, QMessageBox::Ignore, QMessageBox::Abort, QMessageBox::Discard,
    QMessageBox::Close, QMessageBox::Cancel,
};

} // namespace

KVMessageBox::KVMessageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                           QMessageBox::StandardButtons buttons, QWidget *parent,
                           Qt::WindowFlags flags, QMap<QMessageBox::StandardButton, QString> buttonTexts)
    : QDialog(parent, flags | Qt::Dialog)
    , boxIcon(icon)
    , customTexts(std::move(buttonTexts))
{
    setObjectName(QStringLiteral("KVMessageBox"));
    setModal(true);
    setMinimumSize(480, 220);
    setStyleSheet(QStringLiteral(
        "KVMessageBox { background-color: #f4f4f4; border: 2px solid #2b2b2b; }"
        " QLabel#kvMessageBoxTitle { background-color: #2b2b2b; color: white; padding: 8px;"
        " font-weight: bold; }"
        " QLabel#kvMessageBoxText { color: #2b2b2b; padding: 12px; }"
        " QPushButton { min-height: 48px; min-width: 120px; padding: 0 12px;"
        " background-color: #2b2b2b; color: white; border-radius: 6px; }"
        " QPushButton:default { background-color: #fd7800; }"));

    titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("kvMessageBoxTitle"));
    textLabel = new QLabel(text, this);
    textLabel->setObjectName(QStringLiteral("kvMessageBoxText"));
    textLabel->setWordWrap(true);
    // Plain text keeps markup characters in a message, such as those in a file name, visible as
    // typed instead of being interpreted.
    textLabel->setTextFormat(Qt::PlainText);

    auto *iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("kvMessageBoxIcon"));
    if (icon != QMessageBox::NoIcon)
        iconLabel->setPixmap(style()->standardIcon(iconPixmap(icon)).pixmap(48, 48));

    auto *body = new QHBoxLayout;
    body->setContentsMargins(12, 12, 12, 0);
    body->addWidget(iconLabel, 0, Qt::AlignTop);
    body->addWidget(textLabel, 1);

    buttonLayout = new QHBoxLayout;
    buttonLayout->setContentsMargins(12, 0, 12, 12);
    buttonLayout->setSpacing(12);
    // The stretch comes before the first button, so it takes the spare width and the buttons
    // gather at the right edge.
    buttonLayout->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titleLabel);
    layout->addLayout(body, 1);
    layout->addLayout(buttonLayout);

    // This has to come last: addButton() puts the buttons into buttonLayout and reads customTexts,
    // so both must be ready.
    for (QMessageBox::StandardButton button : allStandardButtons) {
        if (buttons.testFlag(button))
            addButton(button);
    }
}

QPushButton *KVMessageBox::addButton(const QString &text, QMessageBox::ButtonRole role)
{
    auto *button = new QPushButton(text, this);
    // A push button in a dialog is auto-default unless told otherwise, and Enter could then press
    // one nobody chose. With this off, only the button given to setDefaultButton() is the default.
    button->setAutoDefault(false);
    buttonLayout->addWidget(button);
    buttonList.append(button);
    // The role is kept nowhere but in this capture, so it is fixed once the button is added.
    connect(button, &QPushButton::clicked, this,
            [this, button, role] { onButtonClicked(button, role); });
    return button;
}

QPushButton *KVMessageBox::addButton(QMessageBox::StandardButton standard)
{
    const QString text = customTexts.value(standard, standardText(standard));
    QPushButton *button = addButton(text, standardRole(standard));
    // This entry is what lets standardButton() recognise the button later; buttons added with a
    // free text and a role have none.
    standardButtons.insert(button, standard);
    return button;
}

void KVMessageBox::setDefaultButton(QPushButton *button)
{
    // The previous default gives up its mark first, so at most one button chosen here carries it.
    // Passing null just clears the default and leaves the focus where it is.
    if (defaultBtn)
        defaultBtn->setDefault(false);
    defaultBtn = button;
    if (button) {
        button->setDefault(true);
        button->setFocus(Qt::OtherFocusReason);
    }
}

QMessageBox::StandardButton KVMessageBox::standardButton(QAbstractButton *button) const
{
    // A null button, one that is no push button and one without a standard value all end up as
    // NoButton, because the map has no entry for them.
    auto *push = qobject_cast<QPushButton *>(button);
    return standardButtons.value(push, QMessageBox::NoButton);
}

QString KVMessageBox::title() const
{
    return titleLabel->text();
}

QString KVMessageBox::text() const
{
    return textLabel->text();
}

void KVMessageBox::onButtonClicked(QAbstractButton *button, QMessageBox::ButtonRole role)
{
    // Recorded before done(), since that ends exec() and announces the result, and whoever reacts
    // to it may ask for clickedButton().
    clicked = button;
    switch (role) {
    case QMessageBox::RejectRole:
    case QMessageBox::NoRole:
        done(QDialog::Rejected);
        break;
    default:
        done(QDialog::Accepted);
        break;
    }
}

QMessageBox::StandardButton KVMessageBox::warning(QWidget *parent, const QString &title,
                                                  const QString &text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    KVMessageBox box(QMessageBox::Warning, title, text, buttons, parent, Qt::FramelessWindowHint);
    const QList<QPushButton *> list = box.buttons();
    for (QPushButton *button : list) {
        // With defaultButton left at NoButton this matches nothing, as each button made from the
        // flags has a standard value, and the box then has no default.
        if (box.standardButton(button) == defaultButton)
            box.setDefaultButton(button);
    }
    box.exec();
    // When Escape closed the box no button was recorded, and the caller receives NoButton. The
    // value is read while the box still exists, because its buttons go with it on return.
    return box.standardButton(box.clickedButton());
}
