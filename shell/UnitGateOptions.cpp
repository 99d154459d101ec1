/*
 * Edits the gate settings kept in DModule as text (the camera listener, its cameras and the gates)
 * and this desk's thermal printer kept in the desk INI file. Load fills the grids; Entered reads
 * them back and checks them, stopping at the first bad row with a message; Save writes both stores
 * only when Entered found no error. The check buttons test the entered, unsaved values on the real
 * devices and report through Tell. FGates stays parallel to GridGates row for row, so Entered
 * keeps the fields of each gate that the grid does not show.
 */
#include "shell/UnitGateOptions.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "data/UnitData.h"
#include "devices/CameraListener.h"
#include "devices/ThermalPrinter.h"
#include "operations/Receipt.h"
#include "platform/MessDlgs.h"
#include "shell/CardLayout.h"

namespace {

// Order matches the header labels passed to MakeGrid.
enum TCameraColumn { CameraId, CameraRole, CameraSecret, CameraAddress, CameraLimitKb, CameraColumns };
enum TGateColumn { GateName, GateRole, GateCameras, GateDriver, GateAddress, GateOnCheckIn, GateOnPaid, GateColumns };

// The combo index is cast straight to TGateRole and back, so this order must match that enum;
// DriverTexts likewise follows TBarrierKind.
const QStringList RoleTexts{QStringLiteral("Въезд"), QStringLiteral("Выезд")};
const QStringList DriverTexts{QStringLiteral("Modbus TCP"), QStringLiteral("Modbus RTU"),
                              QStringLiteral("Текст в порт"), QStringLiteral("HTTP-реле")};

// Single row selection, so currentRow names the one camera or gate the buttons act on.
QTableWidget *MakeGrid(QWidget *AParent, const char *AName, const QStringList &AHeaders)
{
    auto *grid = new QTableWidget(0, int(AHeaders.size()), AParent);
    grid->setObjectName(QLatin1String(AName));
    grid->setHorizontalHeaderLabels(AHeaders);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    return grid;
}

// Created without a parent; setCellWidget or setParent gives it one.
QComboBox *MakeCombo(const QStringList &ATexts, int AIndex)
{
    auto *combo = new QComboBox;
    combo->addItems(ATexts);
    combo->setCurrentIndex(AIndex);
    return combo;
}

QTableWidgetItem *TickItem(bool AChecked)
{
    auto *item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(AChecked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// A cell without an item reads as an empty string.
QString Cell(const QTableWidget *AGrid, int ARow, int AColumn)
{
    const QTableWidgetItem *item = AGrid->item(ARow, AColumn);
    return item ? item->text().trimmed() : QString();
}

// A cell without a combo reads as index 0, the first role or driver.
int ComboIndex(const QTableWidget *AGrid, int ARow, int AColumn)
{
    const auto *combo = qobject_cast<QComboBox *>(AGrid->cellWidget(ARow, AColumn));
    return combo ? combo->currentIndex() : 0;
}

bool Ticked(const QTableWidget *AGrid, int ARow, int AColumn)
{
    const QTableWidgetItem *item = AGrid->item(ARow, AColumn);
    return item && item->checkState() == Qt::Checked;
}

// The one address a barrier's driver needs: host:port, the serial line or the URL.
QString BarrierAddress(const TBarrierSettings &ABarrier)
{
    switch (ABarrier.Kind) {
    case TBarrierKind::ModbusTcp:
        // An empty host gives an empty cell rather than ":port"; host gate1 with port 502 shows
        // "gate1:502".
        return ABarrier.Host.isEmpty() ? QString() : ABarrier.Host + ':' + QString::number(ABarrier.Port);
    case TBarrierKind::ModbusRtu:
    case TBarrierKind::SerialText:
        return ABarrier.SerialPort;
    case TBarrierKind::HttpRelay:
        return ABarrier.Url.toString();
    }
    return QString();
}

// False when the address does not suit the driver.
bool SetBarrierAddress(TBarrierSettings &ABarrier, const QString &AAddress)
{
    // The fields are written even when the address is rejected; Entered stops on false, so they
    // are not used.
    switch (ABarrier.Kind) {
    case TBarrierKind::ModbusTcp: {
        // The port follows the last colon: "gate1:5020" gives host gate1 and port 5020, "gate1"
        // alone gives port 502, and "gate1:x" fails to parse and is rejected.
        const int colon = int(AAddress.lastIndexOf(':'));
        ABarrier.Host = colon < 0 ? AAddress : AAddress.left(colon);
        bool ok = true;
        const int port = colon < 0 ? 502 : AAddress.mid(colon + 1).toInt(&ok);
        ABarrier.Port = quint16(port);
        // The range check uses the parsed int, before it is narrowed to quint16.
        return !ABarrier.Host.isEmpty() && ok && port > 0 && port < 65536;
    }
    case TBarrierKind::ModbusRtu:
    case TBarrierKind::SerialText:
        ABarrier.SerialPort = AAddress;
        // A serial line must be a device path such as /dev/ttyS0.
        return AAddress.startsWith('/');
    case TBarrierKind::HttpRelay:
        ABarrier.Url = QUrl(AAddress);
        // Any scheme starting with "http" passes, so both http and https are accepted.
        return ABarrier.Url.isValid() && ABarrier.Url.scheme().startsWith(QLatin1String("http"));
    }
    return false;
}

QPushButton *MakeButton(QWidget *AParent, const char *AName, const QString &AText, const QString &AHint)
{
    auto *button = new QPushButton(AText, AParent);
    button->setObjectName(QLatin1String(AName));
    button->setToolTip(AHint);
    return button;
}

} // namespace

TFormGateOptions::TFormGateOptions(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormGateOptions"));
    setWindowTitle(QStringLiteral("Настройка въезда и выезда"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(BuildCameras());
    layout->addWidget(BuildGates());
    layout->addWidget(BuildPrinter());
    layout->addLayout(CardButtons(this, QStringLiteral("Сохранить настройки въезда и выезда"), &btnSave));
    connect(btnSave, &QPushButton::clicked, this, &TFormGateOptions::Save);
    resize(900, 640);
}

QWidget *TFormGateOptions::BuildCameras()
{
    auto *group = new QGroupBox(QStringLiteral(" Камеры номеров "), this);
    EditListenAddress = new QLineEdit(group);
    EditListenAddress->setObjectName(QStringLiteral("EditListenAddress"));
    EditListenAddress->setToolTip(QStringLiteral("Адрес, на котором программа принимает события камер (0.0.0.0 — все)"));
    SpinListenPort = new QSpinBox(group);
    SpinListenPort->setObjectName(QStringLiteral("SpinListenPort"));
    SpinListenPort->setRange(1, 65535);
    SpinListenPort->setToolTip(QStringLiteral("Порт, на который камеры отправляют события"));
    GridCameras = MakeGrid(group, "GridCameras",
                           {QStringLiteral("Камера"), QStringLiteral("Роль"), QStringLiteral("Секрет"),
                            QStringLiteral("Разрешённый адрес"), QStringLiteral("Предел, КБ")});
    auto *add = MakeButton(group, "ButtonAddCamera", QStringLiteral("Добавить"), QStringLiteral("Добавить камеру"));
    auto *remove = MakeButton(group, "ButtonRemoveCamera", QStringLiteral("Удалить"),
                              QStringLiteral("Удалить выбранную камеру"));
    ButtonCheckCameras = MakeButton(group, "ButtonCheckCameras", QStringLiteral("Проверить"),
                                    QStringLiteral("Запустить приём событий на указанном порту"));
    // A new row shows a default camera.
    connect(add, &QPushButton::clicked, this, [this] { AddCameraRow(TCameraSettings()); });
    connect(remove, &QPushButton::clicked, this, [this] { GridCameras->removeRow(GridCameras->currentRow()); });
    connect(ButtonCheckCameras, &QPushButton::clicked, this, &TFormGateOptions::CheckCameras);

    auto *listen = new QHBoxLayout;
    listen->addWidget(new QLabel(QStringLiteral("Адрес приёма:"), group));
    listen->addWidget(EditListenAddress);
    listen->addWidget(new QLabel(QStringLiteral("Порт:"), group));
    listen->addWidget(SpinListenPort);
    listen->addStretch();
    listen->addWidget(add);
    listen->addWidget(remove);
    listen->addWidget(ButtonCheckCameras);
    auto *layout = new QVBoxLayout(group);
    layout->addLayout(listen);
    layout->addWidget(GridCameras);
    return group;
}

QWidget *TFormGateOptions::BuildGates()
{
    auto *group = new QGroupBox(QStringLiteral(" Шлагбаумы "), this);
    GridGates = MakeGrid(group, "GridGates",
                         {QStringLiteral("Название"), QStringLiteral("Роль"), QStringLiteral("Камеры"),
                          QStringLiteral("Привод"), QStringLiteral("Адрес"), QStringLiteral("При въезде"),
                          QStringLiteral("При оплаченном выезде")});
    auto *add = MakeButton(group, "ButtonAddGate", QStringLiteral("Добавить"), QStringLiteral("Добавить шлагбаум"));
    auto *remove = MakeButton(group, "ButtonRemoveGate", QStringLiteral("Удалить"),
                              QStringLiteral("Удалить выбранный шлагбаум"));
    ButtonCheckGate = MakeButton(group, "ButtonCheckGate", QStringLiteral("Проверить"),
                                 QStringLiteral("Открыть выбранный шлагбаум для проверки"));
    // Adding appends a default gate to FGates and a row to the grid, keeping both the same length.
    connect(add, &QPushButton::clicked, this, [this] {
        FGates << TGate();
        AddGateRow(FGates.last());
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = GridGates->currentRow();
        if (row < 0)
            return;
        GridGates->removeRow(row);
        // The same index is removed from FGates so later rows still match their gates.
        FGates.removeAt(row);
    });
    connect(ButtonCheckGate, &QPushButton::clicked, this, &TFormGateOptions::CheckGate);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("Камеры через запятую; адрес: узел:порт, порт /dev/… или URL"), group));
    buttons->addStretch();
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addWidget(ButtonCheckGate);
    auto *layout = new QVBoxLayout(group);
    layout->addLayout(buttons);
    layout->addWidget(GridGates);
    return group;
}

QWidget *TFormGateOptions::BuildPrinter()
{
    QFormLayout *rows = nullptr;
    QGroupBox *group = CardGroup(this, QStringLiteral(" Термопринтер чеков этого рабочего места "), &rows);
    EditPrinterAddress = new QLineEdit(group);
    EditPrinterAddress->setObjectName(QStringLiteral("EditPrinterAddress"));
    EditPrinterAddress->setToolTip(QStringLiteral("Узел:порт сетевого принтера (9100) или файл устройства /dev/usb/lp0"));
    ComboPrinterWidth = MakeCombo({QStringLiteral("80 мм"), QStringLiteral("58 мм")}, 0);
    // MakeCombo makes it without a parent, so it is placed in the group here.
    ComboPrinterWidth->setParent(group);
    ComboPrinterWidth->setObjectName(QStringLiteral("ComboPrinterWidth"));
    ComboPrinterWidth->setToolTip(QStringLiteral("Ширина бумажной ленты"));
    ButtonCheckPrinter = MakeButton(group, "ButtonCheckPrinter", QStringLiteral("Проверить"),
                                    QStringLiteral("Запросить состояние принтера"));
    connect(ButtonCheckPrinter, &QPushButton::clicked, this, &TFormGateOptions::CheckPrinter);
    auto *line = new QHBoxLayout;
    line->addWidget(EditPrinterAddress);
    line->addWidget(ComboPrinterWidth);
    line->addWidget(ButtonCheckPrinter);
    rows->addRow(QStringLiteral("Принтер:"), line);
    return group;
}

void TFormGateOptions::AddCameraRow(const TCameraSettings &ACamera)
{
    const int row = GridCameras->rowCount();
    GridCameras->insertRow(row);
    GridCameras->setItem(row, CameraId, new QTableWidgetItem(ACamera.Id));
    GridCameras->setCellWidget(row, CameraRole, MakeCombo(RoleTexts, int(ACamera.Role)));
    GridCameras->setItem(row, CameraSecret, new QTableWidgetItem(ACamera.Secret));
    GridCameras->setItem(row, CameraAddress, new QTableWidgetItem(ACamera.AllowedAddress));
    // The limit is shown in whole KB, rounded down: 1,500,000 bytes shows as 1464.
    GridCameras->setItem(row, CameraLimitKb, new QTableWidgetItem(QString::number(ACamera.MaxBodyBytes / 1024)));
}

void TFormGateOptions::AddGateRow(const TGate &AGate)
{
    const int row = GridGates->rowCount();
    GridGates->insertRow(row);
    GridGates->setItem(row, GateName, new QTableWidgetItem(AGate.Name));
    GridGates->setCellWidget(row, GateRole, MakeCombo(RoleTexts, int(AGate.Role)));
    // Entered splits this back at commas and trims each id.
    GridGates->setItem(row, GateCameras, new QTableWidgetItem(AGate.CameraIds.join(QStringLiteral(", "))));
    GridGates->setCellWidget(row, GateDriver, MakeCombo(DriverTexts, int(AGate.Barrier.Kind)));
    GridGates->setItem(row, GateAddress, new QTableWidgetItem(BarrierAddress(AGate.Barrier)));
    GridGates->setItem(row, GateOnCheckIn, TickItem(AGate.OpenOnCheckIn));
    GridGates->setItem(row, GateOnPaid, TickItem(AGate.OpenOnPaidCheckOut));
}

void TFormGateOptions::Load()
{
    const TGateSettings settings = GateSettingsFromText(DModule->GetGateSettingsText());
    EditListenAddress->setText(settings.Listener.Address);
    // A stored port of 0 shows 8088.
    SpinListenPort->setValue(settings.Listener.Port == 0 ? 8088 : settings.Listener.Port);
    GridCameras->setRowCount(0);
    for (const TCameraSettings &camera : settings.Listener.Cameras)
        AddCameraRow(camera);
    // A full copy, so each gate keeps fields the grid does not edit.
    FGates = settings.Gates;
    GridGates->setRowCount(0);
    for (const TGate &gate : FGates)
        AddGateRow(gate);
    // The printer is set per desk, in the desk INI file rather than in DModule.
    const QSettings desk(DeskSettingsFile(), QSettings::IniFormat);
    const TThermalPrinterSettings printer = ReadThermalPrinterSettings(desk);
    EditPrinterAddress->setText(printer.Address);
    // 384 dots is shown as 58 mm; any other width as 80 mm.
    ComboPrinterWidth->setCurrentIndex(printer.WidthDots == 384 ? 1 : 0);
}

TGateSettings TFormGateOptions::Entered(QString *AError) const
{
    TGateSettings settings;
    settings.Listener.Address = EditListenAddress->text().trimmed();
    settings.Listener.Port = quint16(SpinListenPort->value());
    // Collects the ids seen so far to reject duplicates.
    QSet<QString> ids;
    for (int row = 0; row < GridCameras->rowCount(); ++row) {
        TCameraSettings camera;
        camera.Id = Cell(GridCameras, row, CameraId);
        camera.Role = TGateRole(ComboIndex(GridCameras, row, CameraRole));
        camera.Secret = Cell(GridCameras, row, CameraSecret);
        camera.AllowedAddress = Cell(GridCameras, row, CameraAddress);
        bool ok = false;
        // ok stays false for empty or non-numeric text, which the check below rejects.
        const qint64 limitKb = Cell(GridCameras, row, CameraLimitKb).toLongLong(&ok);
        camera.MaxBodyBytes = limitKb * 1024;
        // On the first bad row the settings read so far are returned with AError set; callers
        // check the error before using them.
        if (camera.Id.isEmpty() || camera.Id.contains('/') || ids.contains(camera.Id)) {
            *AError = QStringLiteral("Камера в строке %1: имя пусто, повторяется или содержит «/».").arg(row + 1);
            return settings;
        }
        if (!ok || limitKb < 1) {
            *AError = QStringLiteral("Камера «%1»: предел размера события — целое число КБ больше нуля.").arg(camera.Id);
            return settings;
        }
        ids.insert(camera.Id);
        settings.Listener.Cameras << camera;
    }
    for (int row = 0; row < GridGates->rowCount(); ++row) {
        // A row past the end of FGates starts from a default gate.
        TGate gate = FGates.value(row);
        gate.Name = Cell(GridGates, row, GateName);
        gate.Role = TGateRole(ComboIndex(GridGates, row, GateRole));
        gate.CameraIds.clear();
        // Empty pieces are skipped: "cam1,,cam2" gives cam1 and cam2.
        for (const QString &id : Cell(GridGates, row, GateCameras).split(',', Qt::SkipEmptyParts))
            gate.CameraIds << id.trimmed();
        gate.Barrier.Kind = TBarrierKind(ComboIndex(GridGates, row, GateDriver));
        gate.OpenOnCheckIn = Ticked(GridGates, row, GateOnCheckIn);
        gate.OpenOnPaidCheckOut = Ticked(GridGates, row, GateOnPaid);
        if (gate.Name.isEmpty()) {
            *AError = QStringLiteral("Шлагбаум в строке %1: укажите название.").arg(row + 1);
            return settings;
        }
        if (!SetBarrierAddress(gate.Barrier, Cell(GridGates, row, GateAddress))) {
            *AError = QStringLiteral("Шлагбаум «%1»: адрес не подходит к приводу «%2».")
                          .arg(gate.Name, DriverTexts.value(int(gate.Barrier.Kind)));
            return settings;
        }
        settings.Gates << gate;
    }
    // An empty error is how callers know the entries are valid.
    AError->clear();
    return settings;
}

TThermalPrinterSettings TFormGateOptions::EnteredPrinter() const
{
    const QSettings desk(DeskSettingsFile(), QSettings::IniFormat);
    // Starts from the stored desk settings, so printer fields not on this form keep their stored
    // values.
    TThermalPrinterSettings printer = ReadThermalPrinterSettings(desk);
    printer.Address = EditPrinterAddress->text().trimmed();
    // 58 mm maps to 384 dots and 80 mm to 576.
    printer.WidthDots = ComboPrinterWidth->currentIndex() == 1 ? 384 : 576;
    return printer;
}

void TFormGateOptions::Save()
{
    QString error;
    const TGateSettings settings = Entered(&error);
    if (!error.isEmpty()) {
        ShowWarning(error);
        return;
    }
    if (!DModule->SetGateSettingsText(GateSettingsText(settings))) {
        ShowWarning(QStringLiteral("Настройки не сохранены: слишком много камер и шлагбаумов или ошибка базы данных."));
        return;
    }
    // The printer is written only after the gate settings were stored.
    QSettings desk(DeskSettingsFile(), QSettings::IniFormat);
    WriteThermalPrinterSettings(desk, EnteredPrinter());
    accept();
}

bool TFormGateOptions::Execute()
{
    Load();
    return exec() == QDialog::Accepted;
}

// The result is kept in FCheckResult and shown in a box only while the form is visible, so a check
// can also run on a form that is not shown.
void TFormGateOptions::Tell(const QString &AText)
{
    FCheckResult = AText;
    if (isVisible())
        ShowInfo(AText);
}

void TFormGateOptions::CheckCameras()
{
    QString error;
    const TGateSettings settings = Entered(&error);
    if (!error.isEmpty()) {
        Tell(error);
        return;
    }
    // A listener started only for this check; it is a local object and ends with this call.
    TCameraListener listener;
    error = listener.Start(settings.Listener);
    Tell(error.isEmpty() ? QStringLiteral("Приём событий камер работает: %1, порт %2.")
                               .arg(settings.Listener.Address)
                               .arg(listener.Port())
                         : error);
}

void TFormGateOptions::CheckGate()
{
    QString error;
    const TGateSettings settings = Entered(&error);
    const int row = GridGates->currentRow();
    // When Entered succeeds it returns every grid row, so the selected row indexes settings.Gates
    // directly.
    if (error.isEmpty() && (row < 0 || row >= settings.Gates.size()))
        error = QStringLiteral("Выберите шлагбаум в списке.");
    if (!error.isEmpty()) {
        Tell(error);
        return;
    }
    // Uses the entered, unsaved values, so a gate can be tried before saving.
    error = OpenBarrierAndWait(settings.Gates[row].Barrier);
    Tell(error.isEmpty() ? QStringLiteral("Шлагбаум «%1» открыт.").arg(settings.Gates[row].Name) : error);
}

void TFormGateOptions::CheckPrinter()
{
    const TThermalPrinterSettings printer = EnteredPrinter();
    if (printer.Address.isEmpty()) {
        Tell(QStringLiteral("Укажите адрес принтера."));
        return;
    }
    const QString error = PrinterStatusError(TThermalPrinter(printer).ReadStatus());
    Tell(error.isEmpty() ? QStringLiteral("Принтер готов к печати.") : error);
}
