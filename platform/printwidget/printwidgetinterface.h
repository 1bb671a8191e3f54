#ifndef PRINTWIDGETINTERFACE_H
#define PRINTWIDGETINTERFACE_H

// The print options widget as the print dialog and the print manager see
// it. Values of the int signals are 0 for off and non-zero for on.

#include "kvprintwidget_global.h"

#include <QString>
#include <QWidget>

class KVPRINTWIDGET_EXPORT PrintWidgetInterface : public QWidget
{
    Q_OBJECT

public:
    explicit PrintWidgetInterface(QWidget *parent = nullptr) : QWidget(parent) {}
    ~PrintWidgetInterface() override = default;

    virtual void show180OrientationCheck(bool show) = 0;
    // First page, page count, and whether the range can be changed.
    virtual void setRangeValues(int start, int pageCount, bool enabled) = 0;
    virtual void setFormFillShow(bool show, bool checked) = 0;

public slots:
    virtual void set180OrientationCheck(bool checked) = 0;

signals:
    void printFormFillChangedSignal(int formFillPrint);
    void fitToPageChangedSignal(int fitToPage);
    // First and last page (1-based, inclusive) and the range as text ("2-4").
    void widgetPrintSignal(int firstPage, int lastPage, QString pageList);
    void startPageChangedSignal(int startPage);
    void orientationChangedSignal(int orientation180);
};

#endif // PRINTWIDGETINTERFACE_H
