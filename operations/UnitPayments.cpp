/*
 * Lists payments in a grid filled by a background read, with filters for period, amount, vehicle
 * id and plate; it also prints a receipt or voids the chosen payment. On first show it restores
 * the user's saved period, builds the filter and starts a read. FRead runs the reader away from
 * the window and then hands rows to the grid or an error to GuardedCall; ReadEnded clears the
 * loading state on both paths. Clicking a row loads that payment into FPayment, which both print
 * and void act on.
 */
#include "operations/UnitPayments.h"

#include <QDoubleValidator>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

#include "data/UnitData.h"
#include "operations/OpsTexts.h"
#include "operations/Receipt.h"
#include "operations/TarifPaymentDialog.h"
#include "platform/DataGrid.h"
#include "platform/DateFields.h"
#include "platform/ErrorBox.h"
#include "platform/MemTable.h"
#include "platform/MessDlgs.h"
#include "platform/PeriodChooser.h"
#include "platform/ReadProgressLine.h"
#include "platform/TextLimit.h"

TFormPayments *FormPayments = nullptr;

namespace {
// Character limit of the plate filter field.
constexpr int GosnomerLength = 50;

// Makes a named push button with a tooltip, used for each button of the filter bar.
QPushButton *Button(QWidget *parent, const char *name, const QString &caption, const QString &hint)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    return button;
}

// The period each user last chose for the list.
QString PeriodOption()
{
    // The key carries the user id, so each user keeps a separate period. For example, user 7 reads
    // and writes PAYMENTS_LIST_PERIOD_7.
    return QStringLiteral("PAYMENTS_LIST_PERIOD_%1").arg(CurrentUser.Id);
}
}

TFormPayments::TFormPayments(QWidget *parent)
    : QWidget(parent),
      FRead(
          this,
          [this](TArrangedRows &&rows) {
              // The loading state ends before the rows are taken, on both the result path and the
              // error path.
              ReadEnded();
              GridPayments->TakeRows(std::move(rows));
          },
          [this](std::exception_ptr error) {
              ReadEnded();
              // The worker's exception is rethrown inside GuardedCall, so it is handled like any
              // other failure GuardedCall catches.
              GuardedCall([&error] { std::rethrow_exception(error); });
          })
{
    FormPayments = this;
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Платежи за ТС");
    FTable = new TMemTable(this);
    DefineFields();
    BuildLayout();
}

TFormPayments::~TFormPayments()
{
    // The read is stopped before the members go away, because its callbacks use the grid and the
    // progress line.
    FRead.Stop();
    if (FormPayments == this)
        FormPayments = nullptr;
}

void TFormPayments::DefineFields()
{
    // Fields are added in call order. Width defaults to 0 and visibility to shown; the hidden ones
    // are still defined in the table.
    const auto add = [this](const char *name, TFieldKind kind, const char *caption, int width = 0,
                            bool visible = true) {
        TFieldDef def;
        def.Name = name;
        def.Kind = kind;
        def.Caption = caption;
        def.Width = width;
        def.Visible = visible;
        FTable->AddField(def);
    };
    add("ID", TFieldKind::Integer, "ID платежа");
    add("PAYMENT_TIME", TFieldKind::DateTime, "Время");
    add("GOSNOMER", TFieldKind::Text, "Госномер ТС", 20);
    add("MODEL", TFieldKind::Text, "Модель", 20);
    add("COLOR", TFieldKind::Text, "Цвет", 20);
    add("SUMMA", TFieldKind::Currency, "Сумма");
    add("TARIF_NAME", TFieldKind::Text, "Тариф", 20);
    add("PRICE", TFieldKind::Currency, "Цена");
    add("VOLUME", TFieldKind::Integer, "Колич.", 0, false);
    add("PERIOD_NAME", TFieldKind::Text, "Период", 20);
    add("COMMENTS", TFieldKind::Text, "Примечания", 250);
    add("AUTO_ID", TFieldKind::Integer, "ID ТС", 0, false);
    add("TARIF_ID", TFieldKind::Integer, "ID тарифа", 0, false);
    add("PERIOD", TFieldKind::Integer, "Период", 0, false);
    add("PERIOD_TYPE", TFieldKind::Integer, "Тип периода", 0, false);
    add("PAY_METHOD", TFieldKind::Text, "Оплата", 10);
    // A void shows as its negative amount; the payment it takes back is named
    // in its comments (and on the refund receipt), its number also in a hidden
    // column for grouping.
    add("VOID_OF", TFieldKind::Integer, "Сторно №", 0, false);
}

void TFormPayments::BuildLayout()
{
    Period = new TPeriodChooser(this);
    Period->setObjectName("Period");
    EditSumma = new QLineEdit(this);
    EditSumma->setObjectName("EditSumma");
    EditSumma->setToolTip("Сумма платежа для фильтрации");
    // The amount filter accepts 0 to 999999999 with two decimals, in the same desk locale that
    // Filter uses to read it back.
    auto *amount = new QDoubleValidator(0, 999999999.0, 2, EditSumma);
    amount->setNotation(QDoubleValidator::StandardNotation);
    amount->setLocale(DeskLocale());
    EditSumma->setValidator(amount);
    SpinAutoId = new QSpinBox(this);
    SpinAutoId->setObjectName("SpinAutoId");
    SpinAutoId->setRange(0, INT_MAX);
    // 0 is the cleared value and shows as blank.
    SpinAutoId->setSpecialValueText(" ");
    SpinAutoId->setToolTip("ID ТС для фильтрации");
    EditGosnomer = new QLineEdit(this);
    EditGosnomer->setObjectName("EditGosnomer");
    LimitFilterEdit(EditGosnomer, GosnomerLength);
    EditGosnomer->setToolTip("Фильтрация платежей по госномеру ТС");
    ButtonFilter = Button(this, "ButtonFilter", "Фильтр", "Применить фильтрацию к платежам");
    ButtonAll = Button(this, "ButtonAll", "Все", "Вывести все платежи");
    ButtonPrint = Button(this, "ButtonPrint", "Печать чека", "Напечатать чек");
    connect(ButtonFilter, &QPushButton::clicked, this, &TFormPayments::ApplyFilter);
    connect(ButtonAll, &QPushButton::clicked, this, &TFormPayments::ShowAll);
    connect(ButtonPrint, &QPushButton::clicked, this, &TFormPayments::PrintCheck);
    ButtonVoid = Button(this, "ButtonVoid", "Сторно", "Сторнировать выбранный платеж с указанием причины");
    connect(ButtonVoid, &QPushButton::clicked, this, &TFormPayments::VoidChosen);
    // Choosing a period applies the whole filter, as the filter button does.
    connect(Period, &TPeriodChooser::Chosen, this, &TFormPayments::ApplyFilter);

    auto *filterBox = new QGroupBox(" Фильтрация ", this);
    auto *filters = new QHBoxLayout(filterBox);
    filters->addWidget(new QLabel("Период:", filterBox));
    filters->addWidget(Period);
    filters->addWidget(new QLabel("Сумма:", filterBox));
    filters->addWidget(EditSumma);
    filters->addWidget(new QLabel("ID ТС:", filterBox));
    filters->addWidget(SpinAutoId);
    filters->addWidget(new QLabel("Госномер ТС:", filterBox));
    filters->addWidget(EditGosnomer);
    filters->addWidget(ButtonFilter);
    filters->addWidget(ButtonAll);
    filters->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(filterBox, 1);
    top->addWidget(ButtonPrint);
    top->addWidget(ButtonVoid);

    GridPayments = new TDataGrid(FTable, this);
    GridPayments->setObjectName("GridPayments");
    GridPayments->SetKeyField("ID");
    GridPayments->SetGroupingBoxVisible(true);
    connect(GridPayments, &TDataGrid::RowClicked, this,
            [this](const QVariant &key) { RowClicked(key); });

    ReadProgress = new TReadProgressLine(this);
    connect(ReadProgress, &TReadProgressLine::CancelClicked, this, [this] {
        FRead.Cancel();
        ReadEnded();
    });

    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(GridPayments, 1);
    main->addWidget(ReadProgress);
}

void TFormPayments::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only a user who may void payments is offered "Сторно"; the user may
    // have changed while the window was hidden.
    ButtonVoid->setEnabled(HasRight(CurrentUser, RightVoidPayments));
    // Restoring a minimized window shows it again; only the opening starts afresh.
    if (FOpened)
        return;
    FOpened = true;
    // The first opening clears the filter fields and forgets any chosen payment.
    ClearFilterFields();
    FPayment.Id = 0;
    // Each user's list opens on the period that user chose last, else on today.
    GuardedCall([this] { Period->Restore(DModule->GetOption(PeriodOption())); });
    // The filter is taken after the period is restored, so the first read uses the saved period.
    FFilter = Filter();
    RefreshTable();
}

void TFormPayments::ClearFilterFields()
{
    EditSumma->clear();
    SpinAutoId->setValue(0);
    EditGosnomer->clear();
}

TPaymentFilter TFormPayments::Filter() const
{
    TPaymentFilter filter;
    filter.From = Period->From();
    filter.To = Period->To();
    bool isAmount = false;
    // An amount the desk locale can't read leaves filter.Summa at its default.
    const double amount = DeskLocale().toDouble(EditSumma->text().trimmed(), &isAmount);
    if (isAmount)
        filter.Summa = amount;
    filter.AutoId = SpinAutoId->value();
    filter.Plate = EditGosnomer->text().trimmed();
    return filter;
}

void TFormPayments::RefreshTable()
{
    GridPayments->SetLoading(true);
    // The worker reads the rows and puts them in the grid's order and
    // groups; the window only takes them.
    FRead.Start([read = DModule->PaymentRowsReader(FFilter, FTable->NewRows()),
                 shape = GridPayments->Shape()](TReadControl &control) { return ArrangedRows(read(control), shape); });
    ReadProgress->Begin("Чтение платежей", FRead.Control());
}

bool TFormPayments::IsReading() const
{
    return FRead.IsReading();
}

void TFormPayments::ReadEnded()
{
    GridPayments->SetLoading(false);
    ReadProgress->End();
}

void TFormPayments::ApplyFilter()
{
    // Unreadable dates stop here, before anything is saved or read.
    if (!DateFieldsReadable(this))
        return;
    FFilter = Filter();
    // The period is saved for the user before the read. A failed save does not stop the read.
    GuardedCall([this] { DModule->SetOption(PeriodOption(), Period->Saved()); });
    RefreshTable();
}

void TFormPayments::ShowAll()
{
    ClearFilterFields();
    // Period All with cleared fields, then the filter button's path, which also saves All as the
    // user's period.
    Period->SetPeriod(TListPeriod::All);
    ApplyFilter();
}

void TFormPayments::RowClicked(const QVariant &AKey)
{
    // Each click reads the payment afresh. If the read throws, FPayment keeps its previous value.
    GuardedCall([&] { FPayment = DModule->GetPaymentById(AKey.toInt()); });
}

void TFormPayments::PrintCheck()
{
    if (FPayment.Id <= 0) {
        ShowWarning("Не выбран платеж!\r\nВыберите требуемый платеж и повторите операцию.");
        return;
    }
    PrintReceipt(FPayment);
}

void TFormPayments::VoidChosen()
{
    if (FPayment.Id <= 0) {
        ShowWarning("Не выбран платеж!\r\nВыберите требуемый платеж и повторите операцию.");
        return;
    }
    // The right is checked again when voiding, because the button's state is set only when the
    // window is shown.
    if (!HasRight(CurrentUser, RightVoidPayments)) {
        ShowWarning(StayRefusalText(TStayRefusal::NotAllowed) + "\r\nСторно проводит администратор или "
                                                               "пользователь с правом \"Может сторнировать платежи\".");
        return;
    }
    bool typed = false;
    const QString reason = QInputDialog::getMultiLineText(
                               this, "Сторно платежа",
                               QString("Платеж № %1 на %2 руб. будет сторнирован.\nПричина (обязательно):")
                                   .arg(FPayment.Id)
                                   .arg(PlainNumberText(FPayment.Summa)),
                               QString(), &typed)
                               .trimmed();
    // Cancelling the input dialog ends quietly. OK with a blank reason is refused below.
    if (!typed)
        return;
    if (reason.isEmpty()) {
        ShowWarning("Укажите причину сторно.\r\nСторно не проведено.");
        return;
    }
    TPayment reversal;
    bool voided = false;
    // The reason is cut to CommentLength. reversal receives the stored void payment.
    if (!GuardedCall([&] { voided = DModule->VoidPayment(FPayment.Id, reason.left(CommentLength), &reversal); }))
        return;
    if (!voided) {
        ShowWarning(StayRefusalText(DModule->StayRefusal()) + "\r\nСторно не проведено.");
        return;
    }
    // The list is reread so the void row appears. FPayment still holds the voided payment.
    GuardedCall([this] { RefreshTable(); });
    if (AskYesNo("Сторно проведено.\r\nНапечатать чек возврата?", mtInformation))
        PrintReceipt(DModule->GetPaymentById(reversal.Id));
}
