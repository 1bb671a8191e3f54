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

    // The 180-degree and form-fill checks are hidden until shown.
    void show180OrientationCheck(bool show) override;
    // Offers pages 1 to pageCount and chooses the single page start (a label
    // printer prints what the preview shows unless the operator widens the
    // range); with enabled false the range cannot be changed. The owner
    // already shows start, so no startPageChangedSignal follows.
    void setRangeValues(int start, int pageCount, bool enabled) override;
    // Shows or hides the form-fill check and sets it; a change of its state
    // is signalled like a tap.
    void setFormFillShow(bool show, bool checked) override;

    // Turns the Print button on or off (off while a job is being handed
    // over, so that a second tap cannot start another).
    void setPrintEnabled(bool enabled);
    bool isPrintEnabled() const;

    // The chosen range, 1-based and inclusive; first <= last always.
    int firstPage() const;
    int lastPage() const;

public slots:
    // Sets the 180-degree check; orientationChangedSignal follows when the
    // state changes, as for a tap, so that whoever prints learns of it.
    void set180OrientationCheck(bool checked) override;

private:
    // Settles a typed page when its field loses the focus or gets Return.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Moves the range to first..last, kept within 1..page count with
    // first <= last; startPageChangedSignal follows a change of the first
    // page made by the operator.
    void applyRange(int first, int last, bool byOperator);
    // Takes over what was typed into the page fields.
    void commitEdits();
    void stepFirst(int delta);
    void stepLast(int delta);
    void requestPrint();

    struct Controls;
    Controls *controls;
    bool testMode;
};

#endif // MULTIPAGEPRINTWIDGET_H
