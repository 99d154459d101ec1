// One operator desk driven by a program: checks vehicles in and out on the
// car park's places, as fast as the database lets it, through the data
// module's own operations. Several of them against one server database race
// each other on the same places; the test scripts check what they leave.
//
//   tool_desk --setup PLACES [--shared V] [--folder DATAFILEPATH] [--program DIR]
//   tool_desk --desk N [--vehicles V] [--ops MAX] [--seconds S] [--log FILE]
//             [--race] [--think MS] [--folder DATAFILEPATH] [--program DIR]
//   tool_desk --pay [--folder DATAFILEPATH] [--program DIR]
//   tool_desk --void PAYMENT --at EPOCHMS [--folder DATAFILEPATH] [--program DIR]
//
// DATAFILEPATH is what config.xml would hold (a folder, or "host:/folder/" on
// a server); without it the program folder's db/ is used. --setup adds the
// places and a tariff. A desk adds its own V vehicles, then repeats until MAX
// operations or S seconds: pick a place; when a vehicle stands on it, check
// that vehicle out (every second time after a debt payment), else check one
// of the desk's own vehicles in on it with a new payment. --log appends one
// line per committed change ("payment ID", "stay ID", "debt PAYMENT STAY",
// "out STAY"), written after the commit. The last line printed gives the
// figures; the exit code is 0, or 1 when the data module did not start.
//
// The desk works as the administrator in his open shift (opened when none).
// --pay adds a vehicle and a cash payment of 100 for it and prints
// "payment ID". --void waits for the moment EPOCHMS (milliseconds since the
// epoch), so that two desks start together, voids the payment and prints
// "voided ID" or "refused: " with the operator's message.
//
// --race: the desks share the V vehicles --setup --shared added and work on
// the same ones at once: pick a vehicle, read it, wait MS milliseconds as an
// operator would; when it is away, check it in on a random place with a new
// payment, else pay its debt (once per stay, as a desk that read no debt
// payment yet) and check it out.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "data/UnitData.h"
#include "operations/OpsTexts.h"
#include "operations/PaidTime.h"

namespace {

// The vehicle with the number: added, or the one that has it already (one
// number, one vehicle), so a desk run again on its database goes on.
int AutoWithNumber(const QString &AGosnomer)
{
    TAuto vehicle;
    vehicle.Gosnomer = AGosnomer;
    const int id = DModule->AddAuto(&vehicle);
    return id > 0 ? id : DModule->SameNumberAutoId();
}

struct TDeskFigures {
    int CheckIns = 0;
    int CheckOuts = 0;
    int Debts = 0;
    int RefusedIns = 0;
    int RefusedOuts = 0;
    int RefusedDebts = 0;
    int Payments = 0;
    double Takings = 0;
    int Operations() const { return CheckIns + CheckOuts + Debts; }
    int Refused() const { return RefusedIns + RefusedOuts + RefusedDebts; }
};

// Lines reach the file with one write each, so a killed desk leaves whole
// lines of what it had committed.
class TCommitLog {
public:
    explicit TCommitLog(const QString &fileName)
    {
        if (!fileName.isEmpty())
            FFd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
    ~TCommitLog()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    void Write(const QString &line)
    {
        if (FFd < 0)
            return;
        const QByteArray text = (line + '\n').toUtf8();
        if (::write(FFd, text.constData(), size_t(text.size())) != text.size())
            std::fprintf(stderr, "tool_desk: cannot write the log\n");
    }

private:
    int FFd = -1;
};

class TDesk {
public:
    TDesk(int number, TCommitLog &log) : FNumber(number), FLog(log), FRandom(quint32(number) * 7919u + 17u) {}

    bool Prepare(int vehicles)
    {
        const TTarifList tarifs = DModule->GetTarifList(true);
        FPlaces = DModule->GetPlaceList(true);
        if (tarifs.isEmpty() || FPlaces.isEmpty()) {
            std::fprintf(stderr, "tool_desk: no active places or tariff (run --setup first)\n");
            return false;
        }
        FTarif = tarifs.first();
        for (int i = 1; i <= vehicles; ++i) {
            const int id = AutoWithNumber(QString("Д%1-%2").arg(FNumber).arg(i, 3, 10, QChar('0')));
            if (id == 0) {
                std::fprintf(stderr, "tool_desk: cannot add a vehicle\n");
                return false;
            }
            FOwnIds.append(id);
        }
        return true;
    }

    // The vehicles --setup --shared added, the same for every desk.
    bool PrepareShared()
    {
        if (!Prepare(0))
            return false;
        for (const TAuto &vehicle : DModule->GetAutoList(QString()))
            FOwnIds.append(vehicle.Id);
        return !FOwnIds.isEmpty();
    }

    void Run(int maxOps, int seconds, bool race, int thinkMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (FFigures.Operations() + FFigures.Refused() < maxOps && timer.elapsed() < qint64(seconds) * 1000) {
            if (race)
                RaceStep(thinkMs);
            else
                Step();
        }
        FElapsedMs = timer.elapsed();
    }

    void Print() const
    {
        std::printf("desk %d: operations %d (in %d, out %d, debt %d), conflicts refused %d (in %d, out %d, "
                    "debt %d), payments %d for %.0f, time %.2f s\n",
                    FNumber, FFigures.Operations(), FFigures.CheckIns, FFigures.CheckOuts, FFigures.Debts,
                    FFigures.Refused(), FFigures.RefusedIns, FFigures.RefusedOuts, FFigures.RefusedDebts,
                    FFigures.Payments, FFigures.Takings, double(FElapsedMs) / 1000.0);
        std::fflush(stdout);
    }

private:
    void Step()
    {
        // The vehicles list as an operator sees it: who stands where now.
        const TAutoList vehicles = DModule->GetAutoList(QString());
        TPlace place = FPlaces.at(int(FRandom.bounded(quint32(FPlaces.size()))));
        for (const TAuto &vehicle : vehicles) {
            if (vehicle.Place.Id == place.Id) {
                CheckOut(vehicle.Id);
                return;
            }
        }
        QList<int> away;
        for (const TAuto &vehicle : vehicles)
            if (FOwnIds.contains(vehicle.Id) && vehicle.Place.Id == 0)
                away.append(vehicle.Id);
        if (!away.isEmpty())
            CheckIn(DModule->GetAutoById(away.at(int(FRandom.bounded(quint32(away.size()))))), place);
        else
            CheckOut(FOwnIds.at(int(FRandom.bounded(quint32(FOwnIds.size())))));
    }

    void RaceStep(int thinkMs)
    {
        TAuto vehicle = DModule->GetAutoById(FOwnIds.at(int(FRandom.bounded(quint32(FOwnIds.size())))));
        QThread::msleep(ulong(thinkMs));
        if (vehicle.ActionId == 0) {
            CheckIn(vehicle, FPlaces.at(int(FRandom.bounded(quint32(FPlaces.size())))));
            return;
        }
        if (vehicle.MinutesPaied == NewPayment(vehicle.Id).MinutesStart) {
            PayDebt(vehicle);
            QThread::msleep(ulong(thinkMs));
        }
        Leave(vehicle);
    }

    // A new payment of one tariff period, not yet stored.
    TPayment NewPayment(int autoId) const
    {
        return BuildPayment(autoId, FTarif, 1, double(CalcPaymentSumma(1, FTarif.Price)), QString());
    }

    void Took(const TPayment &payment)
    {
        FLog.Write(QString("payment %1").arg(payment.Id));
        ++FFigures.Payments;
        FFigures.Takings += payment.Summa;
    }

    void CheckIn(TAuto vehicle, TPlace place)
    {
        const int autoId = vehicle.Id;
        TPayment payment = NewPayment(autoId);
        if (!DModule->StartVisitWithNewPayment(&vehicle, &place, &payment, payment.Minutes)) {
            // Another desk took the place or the vehicle first; the payment
            // was not stored.
            ++FFigures.RefusedIns;
            return;
        }
        Took(payment);
        ++FFigures.CheckIns;
        FLog.Write(QString("stay %1").arg(DModule->GetAutoLastVisit(autoId).Id));
    }

    void CheckOut(int autoId)
    {
        TAuto vehicle = DModule->GetAutoById(autoId);
        if (vehicle.ActionId == 0) {
            ++FFigures.RefusedOuts;
            return;
        }
        if (++FCheckOutTurn % 2 == 0)
            PayDebt(vehicle);
        Leave(vehicle);
    }

    void Leave(TAuto &vehicle)
    {
        if (DModule->StopVisit(&vehicle, QString())) {
            ++FFigures.CheckOuts;
            FLog.Write(QString("out %1").arg(vehicle.ActionId));
        } else {
            ++FFigures.RefusedOuts;
        }
    }

    void PayDebt(const TAuto &vehicle)
    {
        TPayment debt = NewPayment(vehicle.Id);
        if (DModule->PayStayDebt(&debt, vehicle.ActionId, vehicle.MinutesPaied)) {
            Took(debt);
            ++FFigures.Debts;
            FLog.Write(QString("debt %1 %2").arg(debt.Id).arg(vehicle.ActionId));
        } else {
            ++FFigures.RefusedDebts;
        }
    }

    int FNumber;
    TCommitLog &FLog;
    QRandomGenerator FRandom;
    TPlaceList FPlaces;
    TTarif FTarif;
    QList<int> FOwnIds;
    TDeskFigures FFigures;
    int FCheckOutTurn = 0;
    qint64 FElapsedMs = 0;
};

bool Setup(int places, int shared)
{
    for (int i = 1; i <= shared; ++i) {
        TAuto vehicle;
        vehicle.Gosnomer = QString("О%1").arg(i, 3, 10, QChar('0'));
        if (DModule->AddAuto(&vehicle) == 0)
            return false;
    }
    for (int i = 1; i <= places; ++i) {
        TPlace place;
        place.Name = QString("М%1").arg(i, 2, 10, QChar('0'));
        place.IsActive = true;
        if (DModule->AddPlace(&place) == 0)
            return false;
    }
    TTarif tarif;
    tarif.Name = "Час";
    tarif.Price = 50;
    tarif.Period = 1;
    tarif.PeriodType = 2;
    tarif.IsActive = true;
    return DModule->AddTarif(&tarif) > 0;
}

bool PayOnce()
{
    TPayment payment;
    payment.AutoId = AutoWithNumber(QString("В%1").arg(QRandomGenerator::global()->bounded(100, 999)));
    payment.Summa = 100;
    payment.Count = 1;
    payment.Id = payment.AutoId > 0 ? DModule->AddPayment(&payment) : 0;
    std::printf("payment %d\n", payment.Id);
    return payment.Id > 0;
}

void VoidAt(int paymentId, qint64 atMs)
{
    const qint64 wait = atMs - QDateTime::currentMSecsSinceEpoch();
    if (wait > 0)
        QThread::msleep(static_cast<unsigned long>(wait));
    if (DModule->VoidPayment(paymentId, QStringLiteral("гонка двух касс"), nullptr))
        std::printf("voided %d\n", paymentId);
    else
        std::printf("refused: %s\n", StayRefusalText(DModule->StayRefusal()).toUtf8().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption folderOption("folder", "Database folder as config.xml names it.", "path");
    const QCommandLineOption programOption("program", "Program folder (default: the current folder).", "dir");
    const QCommandLineOption setupOption("setup", "Add this many places and a tariff, then end.", "places");
    const QCommandLineOption deskOption("desk", "Desk number.", "n", "1");
    const QCommandLineOption vehiclesOption("vehicles", "Vehicles of this desk.", "n", "4");
    const QCommandLineOption opsOption("ops", "Most operations.", "n", "300");
    const QCommandLineOption secondsOption("seconds", "Most seconds.", "s", "60");
    const QCommandLineOption logOption("log", "File of committed changes.", "file");
    const QCommandLineOption sharedOption("shared", "With --setup: vehicles all desks share.", "n", "0");
    const QCommandLineOption raceOption("race", "Work on the shared vehicles, all desks on the same ones.");
    const QCommandLineOption thinkOption("think", "Milliseconds between reading a vehicle and acting.", "ms", "0");
    const QCommandLineOption payOption("pay", "Add a vehicle and a payment for it, then end.");
    const QCommandLineOption voidOption("void", "Void this payment at the moment --at, then end.", "payment");
    const QCommandLineOption atOption("at", "With --void: milliseconds since the epoch.", "ms", "0");
    parser.addOptions({folderOption, programOption, setupOption, deskOption, vehiclesOption, opsOption, secondsOption,
                       logOption, sharedOption, raceOption, thinkOption, payOption, voidOption, atOption});
    parser.process(app);

    InitConfigPaths(parser.isSet(programOption) ? QDir(parser.value(programOption)).absolutePath()
                                                : QDir::currentPath());
    // The program folder's config.xml may name the server's user for the desks.
    ReadConfigFile(ConfigData.XMLConfigFilePath + ConfigData.XMLConfigFileName);
    if (parser.isSet(folderOption))
        ConfigData.DataFilePath = parser.value(folderOption);
    TDModule module;
    DModule = &module;
    if (!module.DataModuleCreate())
        return 1;
    CurrentUser = module.LoginUser("admin", "Gates908");
    module.OpenShift(CurrentUser.Id);
    if (parser.isSet(payOption))
        return PayOnce() ? 0 : 1;
    if (parser.isSet(voidOption)) {
        VoidAt(parser.value(voidOption).toInt(), parser.value(atOption).toLongLong());
        return 0;
    }

    if (parser.isSet(setupOption))
        return Setup(parser.value(setupOption).toInt(), parser.value(sharedOption).toInt()) ? 0 : 1;

    TCommitLog log(parser.value(logOption));
    TDesk desk(parser.value(deskOption).toInt(), log);
    const bool race = parser.isSet(raceOption);
    if (!(race ? desk.PrepareShared() : desk.Prepare(parser.value(vehiclesOption).toInt())))
        return 1;
    desk.Run(parser.value(opsOption).toInt(), parser.value(secondsOption).toInt(), race,
             parser.value(thinkOption).toInt());
    desk.Print();
    return 0;
}
