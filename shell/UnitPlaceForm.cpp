/*
 * Edits one parking place in a modal card that is built once and reused. ExecuteCard makes the
 * card on first call. Execute loads the place, or a blank active one, into the fields, runs the
 * dialog, and after acceptance writes the fields back and adds or updates the place through
 * DModule. The save button closes the card only when AcceptUniqueName finds the trimmed name free.
 */
#include "shell/UnitPlaceForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/UnitData.h"
#include "platform/ErrorBox.h"
#include "platform/MessDlgs.h"
#include "platform/TextLimit.h"
#include "shell/CardLayout.h"
#include "shell/UnitMain.h"

QPointer<TFormPlace> FormPlace;

namespace {

// Column lengths of PLACES.NAME and PLACES.COMMENTS.
constexpr int NameLength = 100;
constexpr int CommentsLength = 1000;

} // namespace

TFormPlace::TFormPlace(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPlace"));
    setWindowTitle(QStringLiteral("Парковочное место"));

    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    EditName->setToolTip(QStringLiteral("Название парковочного места"));
    EditName->setMaxLength(NameLength);

    MemoComment = new QPlainTextEdit(this);
    MemoComment->setObjectName(QStringLiteral("MemoComment"));
    MemoComment->setToolTip(QStringLiteral("Описание парковочного места"));
    MemoComment->setTabChangesFocus(true);
    SetMaxLength(MemoComment, CommentsLength);

    CheckBoxIsActive = CaptionFirstCheckBox(this, QStringLiteral("CheckBoxIsActive"), QStringLiteral("Активен:"),
                                            QStringLiteral("Активность парковочного места"));

    QFormLayout *rows = nullptr;
    QGroupBox *data = CardGroup(this, QStringLiteral(" Регистрационные данные "), &rows);
    rows->addRow(QStringLiteral("Название:"), EditName);
    rows->addRow(QStringLiteral("Описание:"), MemoComment);
    QGroupBox *service = CardGroup(this, QStringLiteral(" Служебная информация "), &rows);
    rows->addRow(CheckBoxIsActive);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(data);
    layout->addWidget(service);
    layout->addLayout(CardButtons(this, QStringLiteral("Сохранить данные"), &btnSave));
    // The click never closes the card by itself; only the accept() in AcceptUniqueName does, after
    // the name check.
    connect(btnSave, &QPushButton::clicked, this, [this] { GuardedCall([this] { AcceptUniqueName(); }); });
    resize(420, 300);
}

// Two places of one name could not be told apart on the board or a receipt.
void TFormPlace::AcceptUniqueName()
{
    // Trimmed the same way as on saving in Execute, so the name checked is the name stored; the
    // place's own id goes along with the name.
    const QString name = EditName->text().trimmed();
    if (DModule->PlaceNameTaken(name, FPlace.Id)) {
        ShowWarning(QStringLiteral("Место «%1» уже есть!\r\nВыберите другое название.").arg(name));
        return;
    }
    accept();
}

bool TFormPlace::ExecuteCard(int APlaceId)
{
    // QPointer empties itself if the card is deleted, so a fresh card is built then; otherwise the
    // hidden card from the last use is reused with FormMain as parent.
    if (!FormPlace)
        FormPlace = new TFormPlace(FormMain);
    return FormPlace->Execute(APlaceId);
}

bool TFormPlace::Execute(int APlaceId)
{
    if (APlaceId <= 0) {
        FPlace = TPlace();
        FPlace.IsActive = true;
    } else {
        FPlace = DModule->GetPlaceById(APlaceId);
        // An id of 0 in the result means no place was read for that id; the card is not shown
        // then.
        if (FPlace.Id == 0) {
            ShowWarning(QStringLiteral("Объект не найден!\r\nПовторите операцию."));
            return false;
        }
    }
    EditName->setText(FPlace.Name);
    MemoComment->setPlainText(FPlace.Comments);
    CheckBoxIsActive->setChecked(FPlace.IsActive);
    EditName->setFocus();
    // Without the right to change places the card is only shown.
    btnSave->setEnabled(HasRight(CurrentUser, RightChangeTarifs));

    // Cancelling or closing the card leaves FPlace and the database as they were; the fields are
    // read only after acceptance.
    if (exec() != QDialog::Accepted)
        return false;
    FPlace.Name = EditName->text().trimmed();
    FPlace.Comments = MemoComment->toPlainText();
    FPlace.IsActive = CheckBoxIsActive->isChecked();
    if (FPlace.Id > 0)
        return CardSaved(DModule->UpdatePlace(&FPlace));
    // AddPlace returns the new id; a value of 0 or less counts as a failed save for CardSaved.
    FPlace.Id = DModule->AddPlace(&FPlace);
    return CardSaved(FPlace.Id > 0);
}
