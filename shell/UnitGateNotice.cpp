/*
 * Shows one camera event in a tool window: the snapshot, the plate, a line on what the plate means
 * here, and a button for each vehicle it may belong to. ShowEvent resolves the event, exit plates
 * against the keys of open stays and entry plates through ResolveEntry, keeps the result in
 * FNotice and rebuilds the buttons; Meaning, AddChoice and AddNewVehicleChoice all read FNotice,
 * so they run only after it is set. A button only emits a signal carrying a vehicle id or a plate;
 * the window changes no data itself.
 */
#include "shell/UnitGateNotice.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/UnitData.h"

TFormGateNotice::TFormGateNotice(QWidget *parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FormGateNotice"));
    setWindowTitle(QStringLiteral("Камера"));
    LabelPicture = new QLabel(this);
    LabelPicture->setObjectName(QStringLiteral("LabelPicture"));
    LabelPicture->setMinimumSize(320, 180);
    LabelPicture->setAlignment(Qt::AlignCenter);
    LabelPlate = new QLabel(this);
    LabelPlate->setObjectName(QStringLiteral("LabelPlate"));
    QFont big = LabelPlate->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    LabelPlate->setFont(big);
    LabelMeaning = new QLabel(this);
    LabelMeaning->setObjectName(QStringLiteral("LabelMeaning"));
    LabelMeaning->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelPicture);
    layout->addWidget(LabelPlate);
    layout->addWidget(LabelMeaning);
    // Holds one container widget that ShowEvent replaces for each event.
    FChoiceRows = new QVBoxLayout;
    layout->addLayout(FChoiceRows);
}

void TFormGateNotice::ShowEvent(const TCameraEvent &AEvent)
{
    // The notice is set first because Meaning and the button helpers read it.
    FNotice = AEvent.Role == TGateRole::Exit ? ResolveExit(AEvent, DModule->GetOpenStayKeys()) : ResolveEntry(AEvent);
    QPixmap picture;
    // loadFromData fails on empty or unreadable bytes; setText then also clears the previous
    // event's picture.
    if (picture.loadFromData(AEvent.Picture))
        LabelPicture->setPixmap(picture.scaled(LabelPicture->minimumSize(), Qt::KeepAspectRatio));
    else
        LabelPicture->setText(QStringLiteral("Нет снимка"));
    LabelPlate->setText(AEvent.PlateText + QStringLiteral("  (") + PlateFormatName(AEvent.Plate.Format) + ')');
    LabelMeaning->setText(Meaning());
    // Deleting the old container removes its buttons and their connections; on the first event it
    // is null and nothing is deleted.
    delete FChoices;
    FChoices = new QWidget(this);
    FChoiceRows->addWidget(FChoices);
    // The layout belongs to FChoices; AddChoice reaches it through FChoices->layout().
    new QVBoxLayout(FChoices);
    if (AEvent.Role == TGateRole::Exit) {
        // When the match may be acted on alone the caption states the exit; otherwise it asks
        // whether this is the vehicle.
        const QString verb = FNotice.MayActAlone() ? QStringLiteral("Выезд: %1") : QStringLiteral("Это %1? Выезд");
        for (const TOpenStayKey &stay : FNotice.Stays)
            AddChoice(verb.arg(stay.Gosnomer), stay.AutoId);
    } else {
        for (const TAuto &vehicle : FNotice.Vehicles)
            AddChoice(QStringLiteral("Въезд: %1").arg(vehicle.Gosnomer), vehicle.Id);
        // The new-vehicle button appears only when no registered vehicle has the plate.
        if (FNotice.Vehicles.isEmpty())
            AddNewVehicleChoice();
    }
    show();
    raise();
}

QString TFormGateNotice::Meaning() const
{
    // At an entry only registration matters; at an exit every match kind other than Exact and None
    // is shown as a possible misread.
    const bool exit = FNotice.Event.Role == TGateRole::Exit;
    const QString camera = (exit ? QStringLiteral("Выезд, камера ") : QStringLiteral("Въезд, камера "))
                           + FNotice.Event.CameraId + QStringLiteral(": ");
    if (!exit)
        return camera + (FNotice.Vehicles.isEmpty() ? QStringLiteral("ТС с таким номером не зарегистрировано.")
                                                    : QStringLiteral("зарегистрированное ТС."));
    switch (FNotice.Kind) {
    case TPlateMatchKind::Exact:
        return camera + QStringLiteral("ТС на стоянке.");
    case TPlateMatchKind::None:
        return camera + QStringLiteral("ТС с таким номером на стоянке нет.");
    default:
        return camera + QStringLiteral("номер прочитан с ошибкой? Выберите ТС, если оно верное.");
    }
}

void TFormGateNotice::AddChoice(const QString &ACaption, int AAutoId)
{
    auto *button = new QPushButton(ACaption, FChoices);
    // Numbered by the buttons already in the layout: ButtonChoice0, ButtonChoice1, and so on.
    button->setObjectName(QStringLiteral("ButtonChoice%1").arg(FChoices->layout()->count()));
    const bool exit = FNotice.Event.Role == TGateRole::Exit;
    connect(button, &QPushButton::clicked, this, [this, exit, AAutoId] {
        if (exit)
            emit CheckOutRequested(AAutoId);
        else
            emit CheckInRequested(AAutoId);
    });
    FChoices->layout()->addWidget(button);
}

void TFormGateNotice::AddNewVehicleChoice()
{
    // The plate key is preferred; the raw read text is used when the key is empty.
    const QString plate = FNotice.Event.Plate.Key.isEmpty() ? FNotice.Event.PlateText : FNotice.Event.Plate.Key;
    auto *button = new QPushButton(QStringLiteral("Новое ТС: %1").arg(plate), FChoices);
    button->setObjectName(QStringLiteral("ButtonNewVehicle"));
    connect(button, &QPushButton::clicked, this, [this, plate] { emit NewVehicleRequested(plate); });
    FChoices->layout()->addWidget(button);
}
