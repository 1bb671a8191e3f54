/*
 * Lets the operator choose pages and print options by touch and hands the choice on as signals.
 * The range lives in Controls as first, last and pageCount; the page fields and step buttons
 * mirror it, and applyRange brings them in line. Typed text enters the range through commitEdits,
 * which runs when a field loses the focus or gets Return, and before a step or a print request
 * uses the range. Until the owner calls setRangeValues the range is 1 to 1 and its controls are
 * off.
 */
#include "multipageprintwidget.h"

#include "dragscrollbutton.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

const int touchHeight = 48;
const int stepButtonWidth = 56;
const int pageEditWidth = 80;
const int widgetWidth = 340;

// The selectors rely on the object names set in the constructor and on the stepButton property
// from makeStepButton; a name changed there but not here loses its styling silently. A QPushButton
// selector also matches derived classes, so it covers DragScrollButton.
QString styleSheetText()
{
    return QStringLiteral(
        "#MultiPagePrintWidget { background-color: #C2C2C2; }"
        " QLabel { color: #2b2b2b; }"
        " QLabel#rangeTitleLabel { font-weight: bold; }"
        " QLabel#pageCountLabel { color: #4a4a4a; }"
        " QLineEdit { background-color: white; color: black; border: 1px solid #2b2b2b;"
        " border-radius: 4px; }"
        " QLineEdit:disabled { background-color: #e6e6e6; color: #6b6b6b; border-color: #9E9E9E; }"
        " QPushButton[stepButton=\"true\"] { background-color: #2b2b2b; color: white;"
        " border: none; border-radius: 6px; font-size: 26px; font-weight: bold; }"
        " QPushButton[stepButton=\"true\"]:pressed { background-color: #fd7800; }"
        " QPushButton[stepButton=\"true\"]:disabled { background-color: #9E9E9E; color: #d6d6d6; }"
        " QCheckBox { color: #2b2b2b; spacing: 12px; min-height: 44px; }"
        " QCheckBox::indicator { width: 30px; height: 30px; border: 2px solid #2b2b2b;"
        " border-radius: 4px; background-color: white; }"
        " QCheckBox::indicator:checked { background-color: #fd7800; }"
        " QCheckBox::indicator:pressed { border-color: #fd7800; }"
        " QPushButton#printButton { background-color: #fd7800; color: white; border: none;"
        " border-radius: 6px; font-size: 22px; font-weight: bold; }"
        " QPushButton#printButton:pressed { background-color: #2b2b2b; }"
        " QPushButton#printButton:disabled { background-color: #9E9E9E; color: #d6d6d6; }");
}

} // namespace

// The pointers are borrowed: each widget is a child of the MultiPagePrintWidget and each validator
// a child of its field, so Qt deletes them and the destructor frees just this struct.
struct MultiPagePrintWidget::Controls
{
    QLabel *pageCountLabel = nullptr;
    QLineEdit *firstPageEdit = nullptr;
    QLineEdit *lastPageEdit = nullptr;
    QIntValidator *firstValidator = nullptr;
    QIntValidator *lastValidator = nullptr;
    QPushButton *firstPageDown = nullptr;
    QPushButton *firstPageUp = nullptr;
    QPushButton *lastPageDown = nullptr;
    QPushButton *lastPageUp = nullptr;
    QCheckBox *fitToPageCheck = nullptr;
    QCheckBox *formFillCheck = nullptr;
    QCheckBox *orientation180Check = nullptr;
    QPushButton *printButton = nullptr;

    // applyRange keeps 1 <= first <= last <= pageCount, and setRangeValues keeps pageCount at 1 or
    // more, so there is a valid page even for an empty document.
    int pageCount = 1;
    int first = 1;
    int last = 1;
    bool rangeEnabled = false;
};

namespace {

QPushButton *makeStepButton(QWidget *parent, const QString &objectName, const QString &symbol)
{
    auto *button = new DragScrollButton(parent);
    button->setObjectName(objectName);
    button->setText(symbol);
    button->setProperty("stepButton", true);
    button->setFixedSize(stepButtonWidth, touchHeight);
    // A tap leaves the focus in a page field, whose text the step takes over.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
    return button;
}

// The field owns the validator. The out parameter hands back a pointer to it so that
// setRangeValues can widen its range, which starts at 1 to 1.
QLineEdit *makePageEdit(QWidget *parent, const QString &objectName, QIntValidator **validator)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setAlignment(Qt::AlignCenter);
    edit->setFixedSize(pageEditWidth, touchHeight);
    *validator = new QIntValidator(1, 1, edit);
    edit->setValidator(*validator);
    return edit;
}

QCheckBox *makeCheck(QWidget *parent, const QString &objectName, const QString &text)
{
    auto *check = new QCheckBox(text, parent);
    check->setObjectName(objectName);
    check->setMinimumHeight(touchHeight);
    return check;
}

} // namespace

MultiPagePrintWidget::MultiPagePrintWidget(bool fitToPage, bool testMode, QWidget *parent)
    : PrintWidgetInterface(parent)
    , controls(new Controls)
    , testMode(testMode)
{
    setObjectName(QStringLiteral("MultiPagePrintWidget"));
    // A QWidget subclass paints a style sheet background only with this attribute; without it the
    // grey background would not appear.
    setAttribute(Qt::WA_StyledBackground, true);
    QFont deviceFont = font();
    deviceFont.setFamily(QStringLiteral("_Air Zorvik"));
    deviceFont.setPixelSize(16);
    setFont(deviceFont);
    setStyleSheet(styleSheetText());
    setFixedWidth(widgetWidth);

    Controls &c = *controls;

    auto *rangeTitle = new QLabel(tr("Pages to print", "Print range title"), this);
    rangeTitle->setObjectName(QStringLiteral("rangeTitleLabel"));
    c.pageCountLabel = new QLabel(this);
    c.pageCountLabel->setObjectName(QStringLiteral("pageCountLabel"));

    const QString minus(QChar(0x2212));
    const QString plus(QLatin1Char('+'));
    auto *firstLabel = new QLabel(tr("First page", "Print range"), this);
    c.firstPageDown = makeStepButton(this, QStringLiteral("firstPageDown"), minus);
    c.firstPageEdit = makePageEdit(this, QStringLiteral("firstPageEdit"), &c.firstValidator);
    c.firstPageUp = makeStepButton(this, QStringLiteral("firstPageUp"), plus);
    auto *lastLabel = new QLabel(tr("Last page", "Print range"), this);
    c.lastPageDown = makeStepButton(this, QStringLiteral("lastPageDown"), minus);
    c.lastPageEdit = makePageEdit(this, QStringLiteral("lastPageEdit"), &c.lastValidator);
    c.lastPageUp = makeStepButton(this, QStringLiteral("lastPageUp"), plus);
    firstLabel->setBuddy(c.firstPageEdit);
    lastLabel->setBuddy(c.lastPageEdit);

    c.fitToPageCheck = makeCheck(this, QStringLiteral("fitToPageCheck"),
                                 tr("Fit to page", "Print option"));
    c.formFillCheck = makeCheck(this, QStringLiteral("formFillCheck"),
                                tr("Form-fill print", "Print option"));
    c.orientation180Check = makeCheck(this, QStringLiteral("orientation180Check"),
                                      tr("Rotate 180°", "Print option"));
    // Set before the toggled connections below are made, so the initial state is not signalled as
    // a change.
    c.fitToPageCheck->setChecked(fitToPage);
    c.formFillCheck->hide();
    c.orientation180Check->hide();

    c.printButton = new DragScrollButton(this);
    c.printButton->setObjectName(QStringLiteral("printButton"));
    c.printButton->setText(tr("Print", "Print button"));
    c.printButton->setFixedHeight(56);

    auto *range = new QGridLayout;
    range->setContentsMargins(0, 0, 0, 0);
    range->setHorizontalSpacing(6);
    range->setVerticalSpacing(8);
    range->addWidget(firstLabel, 0, 0);
    range->addWidget(c.firstPageDown, 0, 1);
    range->addWidget(c.firstPageEdit, 0, 2);
    range->addWidget(c.firstPageUp, 0, 3);
    range->addWidget(lastLabel, 1, 0);
    range->addWidget(c.lastPageDown, 1, 1);
    range->addWidget(c.lastPageEdit, 1, 2);
    range->addWidget(c.lastPageUp, 1, 3);
    range->setColumnStretch(0, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->setSpacing(6);
    layout->addWidget(rangeTitle);
    layout->addLayout(range);
    layout->addWidget(c.pageCountLabel);
    layout->addSpacing(8);
    layout->addWidget(c.fitToPageCheck);
    layout->addWidget(c.formFillCheck);
    layout->addWidget(c.orientation180Check);
    layout->addStretch(1);
    layout->addWidget(c.printButton);

    c.firstPageEdit->installEventFilter(this);
    c.lastPageEdit->installEventFilter(this);
    connect(c.firstPageDown, &QPushButton::clicked, this, [this] { stepFirst(-1); });
    connect(c.firstPageUp, &QPushButton::clicked, this, [this] { stepFirst(1); });
    connect(c.lastPageDown, &QPushButton::clicked, this, [this] { stepLast(-1); });
    connect(c.lastPageUp, &QPushButton::clicked, this, [this] { stepLast(1); });
    connect(c.printButton, &QPushButton::clicked, this, [this] { requestPrint(); });
    // Each check reports every change of its state, by a tap or by its owner.
    connect(c.fitToPageCheck, &QCheckBox::toggled, this,
            [this](bool on) { emit fitToPageChangedSignal(on ? 1 : 0); });
    connect(c.formFillCheck, &QCheckBox::toggled, this,
            [this](bool on) { emit printFormFillChangedSignal(on ? 1 : 0); });
    connect(c.orientation180Check, &QCheckBox::toggled, this,
            [this](bool on) { emit orientationChangedSignal(on ? 1 : 0); });

    applyRange(1, 1, false);
}

MultiPagePrintWidget::~MultiPagePrintWidget()
{
    delete controls;
}

void MultiPagePrintWidget::show180OrientationCheck(bool show)
{
    controls->orientation180Check->setHidden(!show);
}

void MultiPagePrintWidget::set180OrientationCheck(bool checked)
{
    controls->orientation180Check->setChecked(checked);
}

// Starts again with a single page. The page count is stored before applyRange runs, because
// applyRange clamps against it. A start outside the document moves to the nearest page: 7 of 5
// pages gives 5 to 5.
void MultiPagePrintWidget::setRangeValues(int start, int pageCount, bool enabled)
{
    Controls &c = *controls;
    c.pageCount = qMax(1, pageCount);
    c.rangeEnabled = enabled;
    c.firstValidator->setRange(1, c.pageCount);
    c.lastValidator->setRange(1, c.pageCount);
    c.pageCountLabel->setText(tr("Pages in the document: %1", "Print range").arg(c.pageCount));
    const int page = qBound(1, start, c.pageCount);
    applyRange(page, page, false);
}

// The state is set even when the check is being hidden, so a hidden check can stay on.
void MultiPagePrintWidget::setFormFillShow(bool show, bool checked)
{
    controls->formFillCheck->setHidden(!show);
    controls->formFillCheck->setChecked(checked);
}

void MultiPagePrintWidget::setPrintEnabled(bool enabled)
{
    controls->printButton->setEnabled(enabled);
}

bool MultiPagePrintWidget::isPrintEnabled() const
{
    return controls->printButton->isEnabled();
}

int MultiPagePrintWidget::firstPage() const
{
    return controls->first;
}

int MultiPagePrintWidget::lastPage() const
{
    return controls->last;
}

// The commit runs before the field handles the event itself. The event is then passed on, so the
// field still sees its focus loss or key as usual.
bool MultiPagePrintWidget::eventFilter(QObject *watched, QEvent *event)
{
    Controls &c = *controls;
    if (watched == c.firstPageEdit || watched == c.lastPageEdit) {
        bool commit = event->type() == QEvent::FocusOut;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            commit = key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        // Also text the validator holds back (empty, 0) is settled here:
        // it becomes the nearest page of the range.
        if (commit)
            commitEdits();
    }
    return PrintWidgetInterface::eventFilter(watched, event);
}

// Clamping first before last makes first the lower limit for last: with 5 pages, 4 and 2 become 4
// and 4, while 6 and 9 become 5 and 5. Callers may therefore pass values that overshoot.
void MultiPagePrintWidget::applyRange(int first, int last, bool byOperator)
{
    Controls &c = *controls;
    first = qBound(1, first, c.pageCount);
    last = qBound(first, last, c.pageCount);
    const bool firstChanged = first != c.first;
    // Stored before the widgets are touched: disabling a field that has the focus takes the focus
    // away, and eventFilter then calls commitEdits from inside this function, which must find the
    // new range here.
    c.first = first;
    c.last = last;

    c.firstPageEdit->setText(QString::number(first));
    c.lastPageEdit->setText(QString::number(last));
    c.firstPageEdit->setEnabled(c.rangeEnabled);
    c.lastPageEdit->setEnabled(c.rangeEnabled);
    c.firstPageDown->setEnabled(c.rangeEnabled && first > 1);
    c.firstPageUp->setEnabled(c.rangeEnabled && first < c.pageCount);
    // The last page stops at the first one, because stepLast does not move the first page.
    // firstPageUp is limited by the page count alone, because stepFirst takes the last page along.
    c.lastPageDown->setEnabled(c.rangeEnabled && last > first);
    c.lastPageUp->setEnabled(c.rangeEnabled && last < c.pageCount);

    // Comes after all updates, so a receiver that asks for firstPage() or lastPage() gets the new
    // range.
    if (firstChanged && byOperator)
        emit startPageChangedSignal(first);
}

void MultiPagePrintWidget::commitEdits()
{
    Controls &c = *controls;
    // While the range is locked, the text in the fields counts for nothing and is overwritten with
    // the stored pages.
    if (!c.rangeEnabled) {
        applyRange(c.first, c.last, false);
        return;
    }
    bool firstOk = false;
    bool lastOk = false;
    // Text that is not a number, such as an empty field, keeps the stored page. A 0 does convert,
    // and applyRange then raises it to the lowest page allowed.
    const int typedFirst = c.firstPageEdit->text().trimmed().toInt(&firstOk);
    const int typedLast = c.lastPageEdit->text().trimmed().toInt(&lastOk);
    const int first = firstOk ? typedFirst : c.first;
    // From 3 to 6, a typed first page of 8 gives 8 to 8. A typed last page of 1 leaves the first
    // page alone, and applyRange raises the last one, giving 3 to 3.
    int last = lastOk ? typedLast : c.last;
    // A first page typed past the last one takes the last page along.
    if (first != c.first && first > last)
        last = first;
    applyRange(first, last, true);
}

// Typed text is committed first so that the step counts from what the field shows: with 5 typed
// over 2, plus goes to 6, and startPageChangedSignal follows for 5 and again for 6. The buttons'
// enabled states may predate the typed text, so a step can overshoot; applyRange clamps it.
void MultiPagePrintWidget::stepFirst(int delta)
{
    commitEdits();
    const int first = controls->first + delta;
    applyRange(first, qMax(controls->last, first), true);
}

void MultiPagePrintWidget::stepLast(int delta)
{
    commitEdits();
    applyRange(controls->first, controls->last + delta, true);
}

void MultiPagePrintWidget::requestPrint()
{
    // A tap queued before the button went off asks for nothing.
    if (!controls->printButton->isEnabled())
        return;
    // Text may still be uncommitted, so it is taken over before the range is read. This can emit
    // startPageChangedSignal ahead of widgetPrintSignal.
    commitEdits();
    const Controls &c = *controls;
    const QString pageList = c.first == c.last
        ? QString::number(c.first)
        : QStringLiteral("%1-%2").arg(c.first).arg(c.last);
    emit widgetPrintSignal(c.first, c.last, pageList);
}
