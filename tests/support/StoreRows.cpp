/*
 * Row helpers for the store tests that work through the global DModule. They build times relative
 * to now or from calendar parts, add vehicles, places and tariffs through the data module, write
 * stays straight into AUTO_ACTION, and run SQL and single-value reads. These helpers return
 * whatever id the data module gives, without checking it. OpenShift reuses the current user's open
 * shift when one exists.
 */
#include "tests/support/StoreRows.h"

#include <cmath>

#include "data/UnitData.h"

namespace StoreRows {

TDateTime MinutesAgo(double minutesAgo)
{
    // The result is rounded to whole milliseconds by scaling days by 86400000, rounding and
    // scaling back. For minutesAgo 1.5 the offset is 1.5/1440 days.
    return std::round((Now() - minutesAgo / 1440.0) * 86400000.0) / 86400000.0;
}

TDateTime At(int year, int month, int day, int hour, int minute, int second)
{
    return DateTimeFromQt(QDateTime(QDate(year, month, day), QTime(hour, minute, second)));
}

int AddAuto(const QString &gosnomer, const QString &comments)
{
    TAuto vehicle;
    vehicle.Gosnomer = gosnomer;
    // The model is "Model " plus the number, so AddAuto("X1") stores the model "Model X1".
    vehicle.Model = "Model " + gosnomer;
    vehicle.Color = "белый";
    vehicle.Comments = comments;
    return DModule->AddAuto(&vehicle);
}

int AddPlace(const QString &name, bool active)
{
    TPlace place;
    place.Name = name;
    place.IsActive = active;
    return DModule->AddPlace(&place);
}

int AddTarif(const QString &name, double price, int period, int periodType)
{
    TTarif tarif;
    tarif.Name = name;
    tarif.Price = price;
    tarif.Period = period;
    tarif.PeriodType = periodType;
    tarif.IsActive = true;
    return DModule->AddTarif(&tarif);
}

int AddStay(int autoId, int placeId, TDateTime inTime, int state, TDateTime outTime, TDateTime createdTime,
            int paymentId, int minutesPaied)
{
    TDbQuery insert(DModule->Connection(),
                    "INSERT INTO AUTO_ACTION (ID_AUTO, ACTION_TYPE, ACTION_TYPE2, IN_TIME, OUT_TIME, ID_PLACE, "
                    "ID_PAYMENT, ID_MANAGER, MINUTES_PAIED, CREATED_TIME) VALUES (:autoId_, 1, :state_, :inTime_, "
                    ":outTime_, :placeId_, :paymentId_, 1, :minutes_, :createdTime_) RETURNING ID");
    insert.Bind("autoId_", autoId)
        .Bind("state_", state)
        .BindDateTime("inTime_", inTime)
        .Bind("placeId_", placeId)
        .Bind("paymentId_", paymentId)
        .Bind("minutes_", minutesPaied)
        .BindDateTime("createdTime_", createdTime == 0 ? inTime : createdTime);
    // A zero outTime is stored as NULL, which makes an open stay.
    if (outTime == 0)
        insert.BindNull("outTime_");
    else
        insert.BindDateTime("outTime_", outTime);
    insert.Execute();
    return insert.AsInt("ID");
}

int Exec(const QString &sql)
{
    return DModule->Connection().ExecuteSql(sql);
}

QString Scalar(const QString &sql)
{
    TDbQuery query(DModule->Connection(), sql);
    query.Open();
    // An empty result gives an empty string; the first column is read as text.
    return query.Next() ? query.Value(0).toString() : QString();
}

int OpenShift()
{
    // An id of 0 means the current user has no open shift.
    const int running = DModule->GetOpenShift(CurrentUser.Id).Id;
    if (running != 0)
        return running;
    const int opened = DModule->OpenShift(CurrentUser.Id);
    if (opened != 0)
        return opened;
    // When DModule->OpenShift also returns 0, the shift row is inserted directly with the current
    // time.
    TDbQuery insert(DModule->Connection(),
                    "INSERT INTO SHIFTS (USER_ID, OPENED_TIME) VALUES (:userId_, :openedTime_) RETURNING ID");
    insert.Bind("userId_", CurrentUser.Id).BindDateTime("openedTime_", Now()).Execute();
    return insert.AsInt("ID");
}

} // namespace StoreRows
