#ifndef MULTIPAGEPRINTWIDGET_H
#define MULTIPAGEPRINTWIDGET_H

// Touch controls for printing a page range: first and last page with step
// buttons, fit to page, form-fill printing, 180-degree orientation and the
// Print button.

#include "kvprintwidget_global.h"
#include "printwidgetinterface.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class KVPRINTWIDGET_EXPORT MultiPagePrintWidget : public PrintWidgetInterface
{
    Q_OBJECT

public:
    MultiPagePrintWidget(bool fitToPage, bool testMode, QWidget *parent = nullptr);
    ~MultiPagePrintWidget() override;

    void show180OrientationCheck(bool show) override;
    void setRangeValues(int start, int pageCount, bool enabled) override;
    void setFormFillShow(bool show, bool checked) override;

    int firstPage() const;
    int lastPage() const;

public slots:
    void set180OrientationCheck(bool checked) override;

private:
    struct Controls;
    Controls *controls;
    bool testMode;
};

#endif // MULTIPAGEPRINTWIDGET_H
