#ifndef MULTIPAGEPRINTDIALOG_H
#define MULTIPAGEPRINTDIALOG_H

// The print dialog: a frameless top-level window of the screen's size with
// a title, the preview of what will be printed, the print options widget and
// a Close button. It takes the options widget as its child.

#include "kvprintwidget_global.h"

#include <QImage>
#include <QWidget>

class PrintWidgetInterface;
class QLabel;
class QPushButton;
class QTimer;

class KVPRINTWIDGET_EXPORT MultiPagePrintDialog : public QWidget
{
    Q_OBJECT

public:
    MultiPagePrintDialog(PrintWidgetInterface *printWidget, QWidget *parent,
                         Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint);
    ~MultiPagePrintDialog() override;

    void setTitle(const QString &title);
    QString title() const;
    // Shows the image scaled to fit the preview area, keeping its aspect
    // ratio; a null image shows that there is nothing to print.
    void updatePrintPreview(const QImage &image);
    // The image last handed to updatePrintPreview.
    QImage previewImage() const;
    // The room the preview has on the screen, in pixels.
    QSize previewArea() const;

    // A line under the preview about the job: shown until replaced, or for
    // ms milliseconds when ms > 0; an empty text hides it.
    void setPrintStatus(const QString &text, int ms = 0);
    QString printStatus() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Re-scales the preview when its label is resized.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showPreview();

    PrintWidgetInterface *printWidget;
    QLabel *titleLabel;
    QLabel *previewLabel;
    QPushButton *closeButton;
    QLabel *statusLabel;
    QTimer *statusTimer;
    QImage preview;
};

#endif // MULTIPAGEPRINTDIALOG_H
