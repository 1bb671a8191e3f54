/*
 * Declares a message dialog that a caller can fill with buttons and run itself, or use through the
 * static warning(), which blocks until it is answered. A button's role decides whether the dialog
 * ends accepted or rejected, while clickedButton() and standardButton() tell which button it was.
 */
#ifndef KVMESSAGEBOX_H
#define KVMESSAGEBOX_H

#include "kvwidgets_global.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QMessageBox>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QPushButton;

// A frameless, touch-sized message box with QMessageBox's interface:
// an icon, a title line, a text, and buttons in the order they are added.
class KVWIDGETS_EXPORT KVMessageBox : public QDialog
{
    Q_OBJECT

public:
    // With buttons left at NoButton the box starts without any, and the caller adds them. The
    // labels in buttonTexts also apply to standard buttons added later.
    KVMessageBox(QMessageBox::Icon icon, const QString &title, const QString &text,
                 QMessageBox::StandardButtons buttons = QMessageBox::NoButton,
                 QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::FramelessWindowHint,
                 QMap<QMessageBox::StandardButton, QString> buttonTexts = {});

    QPushButton *addButton(const QString &text, QMessageBox::ButtonRole role);
    QPushButton *addButton(QMessageBox::StandardButton button);
    void setDefaultButton(QPushButton *button);
    QPushButton *defaultButton() const { return defaultBtn; }
    QAbstractButton *clickedButton() const { return clicked; }
    QMessageBox::StandardButton standardButton(QAbstractButton *button) const;
    QList<QPushButton *> buttons() const { return buttonList; }

    QString title() const;
    QString text() const;
    QMessageBox::Icon icon() const { return boxIcon; }

    static QMessageBox::StandardButton warning(QWidget *parent, const QString &title,
                                               const QString &text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

private:
    void onButtonClicked(QAbstractButton *button, QMessageBox::ButtonRole role);

    QMessageBox::Icon boxIcon;
    QLabel *titleLabel;
    QLabel *textLabel;
    QHBoxLayout *buttonLayout;
    QList<QPushButton *> buttonList;
    // Holds only buttons added by standard value, so it can be smaller than buttonList.
    QMap<QPushButton *, QMessageBox::StandardButton> standardButtons;
    QMap<QMessageBox::StandardButton, QString> customTexts;
    QPushButton *defaultBtn = nullptr;
    // Null until a button is pressed; Escape closes the dialog without setting it.
    QAbstractButton *clicked = nullptr;
};

#endif // KVMESSAGEBOX_H
