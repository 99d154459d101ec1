/*
 * Formats what the operation windows show through one Russian QLocale from DeskLocale, so
 * separators and grouping match across every text. Money comes in three forms: whole roubles
 * padded to two digits, roubles with kopecks, and whole roubles left empty at zero. Refusals from
 * the store map to fixed warning lines.
 */
#include "operations/OpsTexts.h"

#include <cmath>

#include "data/UnitData.h"

QLocale DeskLocale()
{
    return QLocale(QLocale::Russian, QLocale::Russia);
}

QString AutoTitle(const TAuto &AAuto)
{
    return (AAuto.Gosnomer + ' ' + AAuto.Model + ' ' + AAuto.Color).trimmed();
}

QString PlainNumberText(double AValue)
{
    QLocale locale = DeskLocale();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // FloatingPointShortest prints the fewest digits that read back to the same double, so 150.0
    // gives 150 and 12.5 gives 12,5.
    return locale.toString(AValue, 'f', QLocale::FloatingPointShortest);
}

QString MoneyText00(double AValue)
{
    // llround takes halves away from zero, so 4.5 gives 5 and -4.5 gives -5. The sign is put back
    // by hand so that the padding comes after it: -5 gives -05.
    const qint64 roubles = std::llround(AValue);
    const QString digits = DeskLocale().toString(std::llabs(roubles));
    return (roubles < 0 ? QStringLiteral("-") : QString()) + digits.rightJustified(2, '0');
}

QString MoneyText(double AValue)
{
    return DeskLocale().toString(AValue, 'f', 2);
}

QString MoneyTextHash(double AValue)
{
    const qint64 roubles = std::llround(AValue);
    // 0.49 rounds to 0 and gives an empty text, while 0.5 rounds to 1.
    return roubles == 0 ? QString() : DeskLocale().toString(roubles);
}

QString PaymentTimeText(TDateTime AValue)
{
    return FormatDateTime("HH:mm DD.MM.YY", AValue);
}

QString TarifEntryText(const TTarif &ATarif)
{
    return ATarif.Name + " (" + PlainNumberText(ATarif.Price) + ")";
}

QString StayRefusalText(TStayRefusal ARefusal)
{
    switch (ARefusal) {
    case TStayRefusal::AutoOnCarPark:
        return "ТС уже находится на парковке!";
    case TStayRefusal::PlaceBusy:
        return "Выбранное место уже занято!";
    case TStayRefusal::StayClosed:
        return "Выезд ТС по этой стоянке уже зарегистрирован на другом рабочем месте!";
    case TStayRefusal::AlreadyPaid:
        return "Долг уже оплачен на другом рабочем месте!";
    case TStayRefusal::Busy:
        return "С этим ТС сейчас работают на другом рабочем месте!";
    case TStayRefusal::NoShift:
        return "Смена не открыта: деньги принимаются только в открытой смене.\r\nОткройте смену командой \"Открыть смену\".";
    case TStayRefusal::AlreadyVoided:
        return "Этот платеж уже сторнирован (или сам является сторно)!";
    case TStayRefusal::NotAllowed:
        return "У вас нет права на это действие!";
    case TStayRefusal::MomentAhead:
        return "Время не может быть позже текущего момента!";
    case TStayRefusal::ExitBeforeEntry:
        return "Время выезда не может быть раньше времени въезда!";
    case TStayRefusal::EntryOverlaps:
        return "Время въезда не может быть раньше последнего выезда этого ТС или выезда с этого места!";
    // None, Failed and any value outside the listed cases all end in the database error text.
    case TStayRefusal::None:
    case TStayRefusal::Failed:
        break;
    }
    return "Ошибка базы данных!";
}
