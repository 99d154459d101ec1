/*
 * The vehicle card: one dialog for adding or editing a vehicle record and its owner, opened
 * through ExecuteCard, which keeps one instance in FormAuto. Execute loads the record into the
 * controls and runs the dialog. A save button checks the input, copies the controls back into
 * FAuto and stores it through the data module before closing. If the store is refused because
 * another record has the number, the operator may switch to that record's card, and Execute hands
 * over to OpenInstead. A saved vehicle becomes current in the main window.
 */
#include "shell/UnitAutoForm.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>

#include "data/UnitData.h"
#include "platform/DateFields.h"
#include "platform/DialogButtons.h"
#include "platform/MessDlgs.h"
#include "platform/TextLimit.h"
#include "shell/UnitMain.h"

// Set by ExecuteCard and cleared by the destructor, by Execute's exit and by OpenInstead, so a
// later ExecuteCard builds a fresh card.
TFormAuto *FormAuto = nullptr;

namespace {

// Column lengths of the AUTO table: a longer text could not be stored.
constexpr int GosnomerLength = 50;
constexpr int ModelLength = 100;
constexpr int ColorLength = 50;
constexpr int PhoneLength = 50;
constexpr int FioLength = 250;
constexpr int AddressLength = 250;
constexpr int DocumentLength = 250;
constexpr int SerNoLength = 5;
constexpr int NumPassportLength = 10;
constexpr int VidanLength = 250;
constexpr int NumPrishepLength = 50;
// Each limit is handed to LimitedLineEdit or SetMaxLength when its field is built.
constexpr int CommentsLength = 1000;

// A button that is not auto-default does not become the Enter target just because it has focus.
QPushButton *NewButton(const QString &name, const QString &caption, const QString &hint)
{
    auto *button = new QPushButton(caption);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setAutoDefault(false);
    return button;
}

// Builds the question shown when a save is refused over a shared number. trimmed() removes the
// blanks left by an empty model or colour.
QString SameNumberQuestion(const TAuto &AHolder)
{
    const QString vehicle = (AHolder.Gosnomer + " " + AHolder.Model + " " + AHolder.Color).trimmed();
    return QStringLiteral("Госномер %1 уже зарегистрирован: %2.\r\nДва ТС с одним госномером не сохраняются.\r\n"
                          "Открыть карточку этого ТС?")
        .arg(AHolder.Gosnomer, vehicle);
}

} // namespace

TFormAuto::TFormAuto(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormAuto"));
    setWindowTitle(QStringLiteral("Транспортное средство"));

    // The fields scroll inside the card and the buttons stay below them, so
    // a screen lower than the card still shows "Сохранить".
    auto *fields = new QWidget;
    auto *fieldsLayout = new QVBoxLayout(fields);
    fieldsLayout->setContentsMargins(0, 0, 0, 0);
    fieldsLayout->addWidget(BuildAutoFrame());
    fieldsLayout->addWidget(BuildOwnerFrame());
    // Height the hidden document fields leave goes to the comment, not to an empty band.
    fieldsLayout->addWidget(BuildServiceFrame(), 1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ScrollFields"));
    scroll->setWidget(fields);
    // A resizable widget takes the scroll area's width, and the service frame's stretch then
    // absorbs any extra height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // No horizontal scrolling: the fields narrow with the card instead.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    BuildButtons(layout);
    // The height is measured before any show. Nothing is hidden until ApplyDocumentRule runs, so
    // both the passport fields and the other-document field count toward it.
    FitToScreen(fields->sizeHint().height());
}

// As tall as the fields need, but never taller than the screen's free area
// less the frame a window manager adds.
void TFormAuto::FitToScreen(int AFieldsHeight)
{
    constexpr int Width = 540;
    constexpr int WindowFrame = 40;
    // Worked example: fields 600, button 30, spacing 6 and margins 9 + 9 give 600 + 30 + 18 + 18 =
    // 666. With 700 free pixels the room is 660, so the card is 660 high and the fields scroll.
    const int wanted = AFieldsHeight + btnSave->sizeHint().height() + 3 * layout()->spacing()
                       + layout()->contentsMargins().top() + layout()->contentsMargins().bottom();
    // The main window's screen is used when there is one, else the primary screen; with no screen
    // at all, the wanted height is used unclipped.
    const QScreen *shown = FormMain ? FormMain->screen() : QGuiApplication::primaryScreen();
    const int room = shown ? shown->availableGeometry().height() - WindowFrame : wanted;
    resize(Width, std::min(wanted, room));
}

TFormAuto::~TFormAuto()
{
    // FormAuto is cleared only if it still names this card, so deleting an older card cannot wipe
    // a newer one.
    if (FormAuto == this)
        FormAuto = nullptr;
}

QGroupBox *TFormAuto::BuildAutoFrame()
{
    auto *frame = new QGroupBox(QStringLiteral(" Данные транспортного средства "));
    auto *grid = new QGridLayout(frame);
    EditGosnomer = LimitedLineEdit(this, QStringLiteral("EditGosnomer"), QStringLiteral("Госномер ТС"), GosnomerLength);
    EditModel = LimitedLineEdit(this, QStringLiteral("EditModel"), QStringLiteral("Марка ТС"), ModelLength);
    EditColor = LimitedLineEdit(this, QStringLiteral("EditColor"), QStringLiteral("Цвет ТС"), ColorLength);
    grid->addWidget(new QLabel(QStringLiteral("Госномер:")), 0, 0);
    grid->addWidget(EditGosnomer, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Марка:")), 1, 0);
    grid->addWidget(EditModel, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Цвет:")), 2, 0);
    grid->addWidget(EditColor, 2, 1);

    // The tick in the frame's title enables the trailer's number.
    chPrishep = new QGroupBox(QStringLiteral("Прицеп"));
    chPrishep->setObjectName(QStringLiteral("chPrishep"));
    chPrishep->setCheckable(true);
    auto *trailer = new QHBoxLayout(chPrishep);
    edNumPrishep = LimitedLineEdit(this, QStringLiteral("edNumPrishep"), QStringLiteral("Госномер ТС"), NumPrishepLength);
    trailer->addWidget(new QLabel(QStringLiteral("Госномер:")));
    trailer->addWidget(edNumPrishep);
    // The trailer frame goes in row 4, below the warning label placed in row 3.
    grid->addWidget(chPrishep, 4, 0, 1, 2);

    // Warns while the number is typed; the card still saves it.
    LabelSameNumber = new QLabel(frame);
    LabelSameNumber->setObjectName(QStringLiteral("LabelSameNumber"));
    LabelSameNumber->setStyleSheet(QStringLiteral("color: #c62828;"));
    LabelSameNumber->setWordWrap(true);
    LabelSameNumber->hide();
    grid->addWidget(LabelSameNumber, 3, 0, 1, 2);
    // Each edit of the number queries the database again for other records that have it.
    connect(EditGosnomer, &QLineEdit::textChanged, this, &TFormAuto::ShowSameNumber);
    return frame;
}

QGroupBox *TFormAuto::BuildOwnerFrame()
{
    auto *frame = new QGroupBox(QStringLiteral(" Данные владельца "));
    auto *grid = new QGridLayout(frame);
    EditFIO = LimitedLineEdit(this, QStringLiteral("EditFIO"), QStringLiteral("ФИО владельца ТС"), FioLength);
    EditPhone = LimitedLineEdit(this, QStringLiteral("EditPhone"), QStringLiteral("Телефон владельца ТС"), PhoneLength);
    EditAddress = LimitedLineEdit(this, QStringLiteral("EditAddress"),
                          QStringLiteral("Адрес места жительства владельца ТС"), AddressLength);
    grid->addWidget(new QLabel(QStringLiteral("ФИО:")), 0, 0);
    grid->addWidget(EditFIO, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Телефон:")), 1, 0);
    grid->addWidget(EditPhone, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Адрес:")), 2, 0);
    grid->addWidget(EditAddress, 2, 1);
    // The document frame nests inside the owner frame and spans both of its columns.
    grid->addWidget(BuildDocumentFrame(), 3, 0, 1, 2);
    return frame;
}

QGroupBox *TFormAuto::BuildDocumentFrame()
{
    auto *frame = new QGroupBox(QStringLiteral("Документ"));
    auto *grid = new QGridLayout(frame);

    rdPassport = new QRadioButton(QStringLiteral("Паспорт"));
    rdPassport->setObjectName(QStringLiteral("rdPassport"));
    rdNoPassport = new QRadioButton(QStringLiteral("Иной документ"));
    rdNoPassport->setObjectName(QStringLiteral("rdNoPassport"));
    auto *kinds = new QHBoxLayout;
    kinds->addWidget(rdPassport);
    kinds->addWidget(rdNoPassport);
    kinds->addStretch();
    grid->addLayout(kinds, 0, 0, 1, 4);
    // clicked fires only on the operator's click, not on setChecked, so a record loaded by
    // PutAutoToControls gets its visibility from showEvent instead.
    connect(rdPassport, &QRadioButton::clicked, this, &TFormAuto::ApplyDocumentRule);
    connect(rdNoPassport, &QRadioButton::clicked, this, &TFormAuto::ApplyDocumentRule);

    EditDocument = LimitedLineEdit(this, QStringLiteral("EditDocument"),
                           QStringLiteral("Документ, удостоверяющий личность владельца ТС"), DocumentLength);
    grid->addWidget(EditDocument, 1, 0, 1, 4);

    edSerPassport = LimitedLineEdit(this, QStringLiteral("edSerPassport"), QStringLiteral("Серия"), SerNoLength);
    edNumPassport = LimitedLineEdit(this, QStringLiteral("edNumPassport"), QStringLiteral("Номер"), NumPassportLength);
    edVidanPassport = LimitedLineEdit(this, QStringLiteral("edVidanPassport"), QStringLiteral("Кем выдан"), VidanLength);
    // May be left empty; TakeAutoFromControls stores an empty date as 0.
    edDataVidan = new TDateField(nullptr, TDateField::MayBeEmpty);
    edDataVidan->setObjectName(QStringLiteral("edDataVidan"));
    edDataVidan->setToolTip(QStringLiteral("Дата выдачи паспорта (ДД.ММ.ГГГГ)"));

    auto *labelSer = new QLabel(QStringLiteral("Серия:"));
    auto *labelNum = new QLabel(QStringLiteral("Номер:"));
    auto *labelVidan = new QLabel(QStringLiteral("Кем выдан:"));
    auto *labelData = new QLabel(QStringLiteral("Когда выдан:"));
    grid->addWidget(labelSer, 2, 0);
    grid->addWidget(edSerPassport, 2, 1);
    grid->addWidget(labelNum, 2, 2);
    grid->addWidget(edNumPassport, 2, 3);
    grid->addWidget(labelVidan, 3, 0);
    grid->addWidget(edVidanPassport, 3, 1, 1, 3);
    grid->addWidget(labelData, 4, 0);
    grid->addWidget(edDataVidan, 4, 1);
    // These eight widgets are shown only for a passport; ApplyDocumentRule toggles them as a group
    // against EditDocument.
    FPassportWidgets = {labelSer, edSerPassport, labelNum, edNumPassport,
                        labelVidan, edVidanPassport, labelData, edDataVidan};
    return frame;
}

QGroupBox *TFormAuto::BuildServiceFrame()
{
    auto *frame = new QGroupBox(QStringLiteral(" Служебная информация "));
    auto *box = new QVBoxLayout(frame);
    MemoComment = new QPlainTextEdit;
    MemoComment->setObjectName(QStringLiteral("MemoComment"));
    MemoComment->setToolTip(QStringLiteral("Комментарий к транспортному средству или владельцу"));
    // Tab moves the focus on instead of typing a tab into the comment.
    MemoComment->setTabChangesFocus(true);
    MemoComment->setMinimumHeight(80);
    SetMaxLength(MemoComment, CommentsLength);
    box->addWidget(MemoComment);
    return frame;
}

void TFormAuto::BuildButtons(QBoxLayout *layout)
{
    btnClose = CreateCloseButton(this, QStringLiteral("btnClose"));
    btnSave = NewButton(QStringLiteral("btnSave"), QStringLiteral("Сохранить"),
                        QStringLiteral("Сохранить данные и закрыть окно"));
    btnSaveIn = NewButton(QStringLiteral("btnSaveIn"), QStringLiteral("Сохранить и Въезд"),
                          QStringLiteral("Сохранить данные и закрыть окно"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnClose);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnSaveIn);
    layout->addLayout(buttons);
    // Both saves go through CloseIfFilled. The result code tells Execute whether a check-in
    // follows: mrOk is a plain save, mrYes is a save and then a check-in.
    connect(btnSave, &QPushButton::clicked, this, [this] { CloseIfFilled(mrOk); });
    connect(btnSaveIn, &QPushButton::clicked, this, [this] { CloseIfFilled(mrYes); });
    SetSaveButtons(this, {btnSave});
}

void TFormAuto::showEvent(QShowEvent *event)
{
    // Runs before every show, after Execute has set the radio buttons, so the visible fields match
    // the loaded document kind.
    ApplyDocumentRule();
    QDialog::showEvent(event);
}

void TFormAuto::ApplyDocumentRule()
{
    // With neither radio button checked, passport is false and the other-document field is the one
    // shown.
    const bool passport = rdPassport->isChecked();
    for (QWidget *widget : std::as_const(FPassportWidgets))
        widget->setVisible(passport);
    EditDocument->setVisible(!passport);
}

void TFormAuto::ShowSameNumber()
{
    QStringList others;
    try {
        // A number whose PlateKey is empty is not looked up, so the label hides.
        if (!PlateKey(EditGosnomer->text()).isEmpty())
            for (const TAuto &other : DModule->GetAutosWithSameNumber(EditGosnomer->text(), FAuto.Id))
                others << (other.Gosnomer + " " + other.Model + " " + other.Color).trimmed();
    } catch (const TDbError &) {
        // Only a hint: a failed look-up shows none.
    }
    LabelSameNumber->setText(QStringLiteral("Такой госномер уже есть: ") + others.join(QStringLiteral("; ")));
    // The text is set every time, but the label shows only when there is a match.
    LabelSameNumber->setVisible(!others.isEmpty());
}

void TFormAuto::CloseIfFilled(int result)
{
    // A single blank counts as content: only three truly empty fields are refused.
    if (EditGosnomer->text().isEmpty() && EditModel->text().isEmpty() && EditColor->text().isEmpty()) {
        ShowWarning(QStringLiteral("Не указан госномер ТС, марка и цвет!\r\n"
                                   "Введите нужную информацию и повторите операцию."));
        return;
    }
    // Returning here happens before anything is copied, so FAuto keeps its loaded values when a
    // date cannot be read.
    if (!DateFieldsReadable(this))
        return;
    // The controls are copied into FAuto only after both checks pass.
    TakeAutoFromControls();
    if (SaveAuto()) {
        // done(result) hands mrOk or mrYes back to the exec() call in Execute.
        done(result);
        return;
    }
    // After a refused save, the data module reports the record that holds the same number; 0 or
    // less means the refusal had another cause.
    const int holder = DModule->SameNumberAutoId();
    if (holder <= 0) {
        ShowWarning(QStringLiteral("Не удалось сохранить данные ТС!\r\nПовторите операцию."));
        return;
    }
    // The card stays open with what was typed unless the operator goes to the vehicle that has the number.
    if (AskYesNo(SameNumberQuestion(DModule->GetAutoById(holder)), mtWarning)) {
        // After exec returns with mrCancel, FOpenInstead tells Execute to open that record's card
        // in place of this one.
        FOpenInstead = holder;
        done(mrCancel);
    }
}

void TFormAuto::PutAutoToControls()
{
    EditGosnomer->setText(FAuto.Gosnomer);
    EditModel->setText(FAuto.Model);
    EditColor->setText(FAuto.Color);
    chPrishep->setChecked(FAuto.BOOLPRISHEP);
    edNumPrishep->setText(FAuto.NUMPRISHEP);
    EditFIO->setText(FAuto.OwnerFIO);
    EditPhone->setText(FAuto.OwnerPhone);
    EditAddress->setText(FAuto.OwnerAddress);
    rdPassport->setChecked(FAuto.BOOLPASSPORT);
    // Both radio buttons are set explicitly so that one is checked even for a new record with
    // BOOLPASSPORT false.
    rdNoPassport->setChecked(!FAuto.BOOLPASSPORT);
    EditDocument->setText(FAuto.OwnerDocument);
    edSerPassport->setText(FAuto.OWNER_SERNO);
    edNumPassport->setText(FAuto.OWNER_NUMPASSPORT);
    edVidanPassport->setText(FAuto.OWNER_VIDANPASSPORT);
    // A DATAVIDAN of 0 means no date and leaves the field empty.
    if (FAuto.DATAVIDAN != 0)
        edDataVidan->SetDay(DateToQt(FAuto.DATAVIDAN));
    else
        edDataVidan->Clear();
    MemoComment->setPlainText(FAuto.Comments);
}

void TFormAuto::TakeAutoFromControls()
{
    // Hidden fields are taken too: switching the document kind keeps the other kind's data.
    FAuto.Gosnomer = EditGosnomer->text();
    FAuto.Model = EditModel->text();
    FAuto.Color = EditColor->text();
    FAuto.BOOLPRISHEP = chPrishep->isChecked();
    FAuto.NUMPRISHEP = edNumPrishep->text();
    FAuto.OwnerFIO = EditFIO->text();
    FAuto.OwnerPhone = EditPhone->text();
    FAuto.OwnerAddress = EditAddress->text();
    FAuto.BOOLPASSPORT = rdPassport->isChecked();
    FAuto.OwnerDocument = EditDocument->text();
    FAuto.OWNER_SERNO = edSerPassport->text();
    FAuto.OWNER_NUMPASSPORT = edNumPassport->text();
    FAuto.OWNER_VIDANPASSPORT = edVidanPassport->text();
    // An empty date field is stored as 0, the value PutAutoToControls reads as no date.
    FAuto.DATAVIDAN = edDataVidan->IsEmpty() ? 0 : DateFromQt(edDataVidan->Day());
    FAuto.Comments = MemoComment->toPlainText();
}

// The vehicle saved is the one in front of the operator: it becomes current.
bool TFormAuto::SaveAuto()
{
    // A positive Id is an existing record to update. Otherwise AddAuto returns the new id, and 0
    // or less counts as a refusal.
    if (FAuto.Id > 0) {
        if (!DModule->UpdateAuto(&FAuto))
            return false;
    } else {
        FAuto.Id = DModule->AddAuto(&FAuto);
        if (FAuto.Id <= 0)
            return false;
    }
    // The record is read back after storing, so CurrentAuto holds what the database now has.
    CurrentAuto = DModule->GetAutoById(FAuto.Id);
    // A card run on its own (without the main window) only stores.
    if (FormMain)
        FormMain->SetNewCurrentAuto(CurrentAuto);
    return true;
}

bool TFormAuto::Execute(int AAutoId, const QString &APlate)
{
    // On every return path, the guard detaches FormAuto from this card and schedules its deletion,
    // so each card serves one Execute.
    const auto freeAfterUse = qScopeGuard([this] {
        if (FormAuto == this)
            FormAuto = nullptr;
        deleteLater();
    });
    // An id below 1 opens an empty card for a new vehicle. An id that reads back as 0 was not
    // found, and the card returns without being shown.
    if (AAutoId < 1) {
        FAuto = TAuto();
    } else {
        FAuto = DModule->GetAutoById(AAutoId);
        if (FAuto.Id == 0) {
            ShowWarning(QStringLiteral("Транспортное средство не найдено!\r\nПовторите операцию."));
            return false;
        }
    }
    PutAutoToControls();
    // Reset so that only a request made during this exec leads to OpenInstead.
    FOpenInstead = 0;
    // APlate pre-fills the number only for a new vehicle. Setting the text fires ShowSameNumber,
    // so the warning may already be showing when the card opens.
    if (FAuto.Id == 0 && !APlate.isEmpty())
        EditGosnomer->setText(APlate);
    const int closedWith = exec();
    // A switch request wins over the result code, which is mrCancel in that case.
    if (FOpenInstead > 0)
        return OpenInstead(FOpenInstead);
    if (closedWith != mrOk && closedWith != mrYes)
        return false;
    // Only a saved vehicle gets here: the check-in follows a save that happened.
    if (closedWith == mrYes)
        FormMain->ActionAutoIn->trigger();
    return true;
}

// The card of the vehicle that has the number, in place of this one.
bool TFormAuto::OpenInstead(int AAutoId)
{
    // This card is detached first so that ExecuteCard creates a new card instead of re-running
    // this one, which is still inside its own Execute.
    if (FormAuto == this)
        FormAuto = nullptr;
    // The other vehicle becomes current before its card opens.
    CurrentAuto = DModule->GetAutoById(AAutoId);
    FormMain->SetNewCurrentAuto(CurrentAuto);
    return ExecuteCard(AAutoId);
}

bool TFormAuto::ExecuteCard(int AAutoId, const QString &APlate)
{
    // Reuses the card in FormAuto if there is one; otherwise creates one parented to the main
    // window.
    if (!FormAuto)
        FormAuto = new TFormAuto(FormMain);
    return FormAuto->Execute(AAutoId, APlate);
}
