// Column widths and scroll bars of the grids: widths fitted to the texts at
// the desk's 1366x768 screen, the spare width to the text columns, the
// operator's widths remembered per window, and a scroll bar whose handle is
// the part that looks like one.
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleOptionSlider>
#include <QToolBox>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

#include "data/UnitData.h"
#include "platform/DataGrid.h"
#include "platform/TDateTime.h"
#include "reports/UnitReportAuto.h"
#include "shell/UnitMain.h"
#include "tests/support/ReportCarPark.h"
#include "tests/support/ShellFixture.h"
#include "tests/support/StoreRows.h"

namespace {

// A window class of its own, so that its grid keeps its own widths.
class TWindowOne : public QWidget {
    Q_OBJECT
};
class TWindowTwo : public QWidget {
    Q_OBJECT
};

// A grid named "Grid" filling a shown 900x300 window; null when the window
// is never exposed.
TDataGrid *ShowGridIn(QWidget &window, TMemTable &table)
{
    auto *grid = new TDataGrid(&table, &window);
    grid->setObjectName("Grid");
    window.resize(900, 300);
    grid->resize(900, 300);
    window.show();
    return QTest::qWaitForWindowExposed(&window) ? grid : nullptr;
}

void DefineWideTable(TMemTable &table)
{
    table.AddField({"ID", TFieldKind::Integer, 0, "ID"});
    table.AddField({"WHEN", TFieldKind::DateTime, 0, "Время"});
    table.AddField({"GOSNOMER", TFieldKind::Text, 20, "Госномер"});
    table.AddField({"MODEL", TFieldKind::Text, 100, "Модель"});
    table.AddField({"SUMMA", TFieldKind::Currency, 0, "Сумма"});
    for (int i = 1; i <= 20; ++i)
        table.Append({i, StoreRows::At(2026, 12, 12, 12, 55, 31), QStringLiteral("А%1ВС77").arg(100 + i),
                      QStringLiteral("Toyota Camry Hybrid"), 800.0});
}

struct TBand {
    int From = -1;
    int To = -1;
};

// The longest run of pixels along the bar's middle line clearly darker than
// the bar's lightest tone: what the operator sees as the handle.
TBand DarkestBand(QScrollBar *bar)
{
    const QImage image = bar->grab().toImage();
    const int y = image.height() / 2;
    int lightest = 0;
    for (int x = 0; x < image.width(); ++x)
        lightest = std::max(lightest, qGray(image.pixel(x, y)));
    TBand best, run;
    for (int x = 0; x < image.width(); ++x) {
        if (qGray(image.pixel(x, y)) < lightest - 40) {
            if (run.From < 0)
                run.From = x;
            run.To = x;
            if (run.To - run.From > best.To - best.From)
                best = run;
        } else {
            run = TBand();
        }
    }
    return best;
}

QRect HandleRect(QScrollBar *bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
}

int TextWidth(const QTreeView *view, const QString &text)
{
    QFont bold = view->font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(text);
}

} // namespace

class TestGridLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void init() { QSettings().clear(); }

    void fitWidthsTable_data()
    {
        QTest::addColumn<QList<int>>("natural");
        QTest::addColumn<QList<int>>("minimum");
        QTest::addColumn<QList<bool>>("text");
        QTest::addColumn<int>("available");
        QTest::addColumn<QList<int>>("expected");
        // Spare width goes to the text columns in proportion to their need.
        QTest::newRow("spare to texts") << QList<int>{100, 50, 150} << QList<int>{100, 40, 60}
                                        << QList<bool>{false, true, true} << 500 << QList<int>{100, 100, 300};
        // Short of width, texts give their slack; others stay whole.
        QTest::newRow("texts give way") << QList<int>{150, 200, 100} << QList<int>{150, 100, 50}
                                        << QList<bool>{false, true, true} << 300 << QList<int>{150, 100, 50};
        QTest::newRow("partly") << QList<int>{150, 200, 100} << QList<int>{150, 100, 100}
                                << QList<bool>{false, true, true} << 400 << QList<int>{150, 150, 100};
        // Never below the minimums: the view scrolls instead.
        QTest::newRow("scrolls") << QList<int>{150, 200} << QList<int>{150, 120}
                                 << QList<bool>{false, true} << 200 << QList<int>{150, 120};
        QTest::newRow("no text column") << QList<int>{150, 100} << QList<int>{150, 100}
                                        << QList<bool>{false, false} << 600 << QList<int>{150, 100};
    }

    void fitWidthsTable()
    {
        QFETCH(QList<int>, natural);
        QFETCH(QList<int>, minimum);
        QFETCH(QList<bool>, text);
        QFETCH(int, available);
        QFETCH(QList<int>, expected);
        QList<TColumnNeed> needs;
        for (int i = 0; i < natural.size(); ++i)
            needs << TColumnNeed{natural[i], minimum[i], text[i]};
        QCOMPARE(FitColumnWidths(needs, available), expected);
    }

    // The bar's dark part is its handle: at the left while the view shows its
    // left edge, and dragging it left scrolls the view left.
    void scrollHandleIsWhatLooksLikeOne()
    {
        TMemTable table;
        DefineWideTable(table);
        TDataGrid grid(&table);
        grid.resize(260, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QScrollBar *bar = grid.View()->horizontalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);

        TBand band = DarkestBand(bar);
        const QRect handle = HandleRect(bar);
        QVERIFY2(band.From >= 0, "no handle drawn");
        QVERIFY(std::abs(band.From - handle.left()) <= 3);
        QVERIFY(std::abs(band.To - handle.right()) <= 3);
        QVERIFY(band.To < bar->width() / 2);

        bar->setValue(bar->maximum());
        QCOMPARE(grid.View()->header()->offset(), bar->maximum());
        band = DarkestBand(bar);
        QVERIFY(band.From > bar->width() / 2);

        // Dragging the dark part to the left brings the left edge back.
        const QPoint grip((band.From + band.To) / 2, bar->height() / 2);
        QTest::mousePress(bar, Qt::LeftButton, {}, grip);
        QTest::mouseMove(bar, grip - QPoint(60, 0));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, grip - QPoint(60, 0));
        QVERIFY(bar->value() < bar->maximum());
        QCOMPARE(grid.View()->header()->offset(), bar->value());
    }

    // The dialogs' payment lists: every column whole ("Остаток" included)
    // within the dialog's width, the tariff's text taking the rest; again
    // after rows are added.
    void dialogListColumnsFitted()
    {
        QTreeWidget list;
        list.setHeaderLabels({"Время платежа", "Сумма", "Тариф", "Остаток", "ID"});
        list.setColumnHidden(4, true);
        KeepListColumnsFitted(&list, list.header(), {2});
        list.resize(460, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        for (int i = 0; i < 3; ++i)
            new QTreeWidgetItem(&list, {"12.12.2026 12:55:31", "800 ₽", "Сутки", "1 сут. 23 ч. 59 мин.", "7"});
        QCoreApplication::processEvents();
        QHeaderView *header = list.header();
        const QFontMetrics metrics(list.font());
        int total = 0;
        for (int column = 0; column < 4; ++column) {
            const int text = std::max(metrics.horizontalAdvance(list.topLevelItem(0)->text(column)),
                                      header->fontMetrics().horizontalAdvance(list.headerItem()->text(column)));
            QVERIFY2(header->sectionSize(column) > text, qPrintable(list.headerItem()->text(column)));
            total += header->sectionSize(column);
        }
        QCOMPARE(total, list.viewport()->width());
        // The hidden column takes no width either.
        QCOMPARE(header->length(), total);
        QCOMPARE(list.horizontalScrollBar()->maximum(), 0);
    }

    void widthsRememberedPerWindow()
    {
        TMemTable table;
        DefineWideTable(table);
        const int model = table.FieldIndex("MODEL");
        int dragged = 0;
        {
            TWindowOne window;
            TDataGrid *grid = ShowGridIn(window, table);
            QVERIFY(grid);
            QHeaderView *header = grid->View()->header();
            const int edge = header->sectionViewportPosition(model) + header->sectionSize(model) - 1;
            QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, header->height() / 2));
            QTest::mouseMove(header->viewport(), QPoint(edge - 70, header->height() / 2));
            QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge - 70, header->height() / 2));
            dragged = header->sectionSize(model);
            QCOMPARE(QSettings().value(grid->WidthsGroup() + "/MODEL").toInt(), dragged);
            // A reload keeps the operator's width.
            table.BeginUpdate();
            table.EndUpdate();
            QCOMPARE(header->sectionSize(model), dragged);
        }
        TWindowOne again;
        TDataGrid *kept = ShowGridIn(again, table);
        QVERIFY(kept);
        QCOMPARE(kept->View()->header()->sectionSize(model), dragged);

        TWindowTwo other;
        TDataGrid *own = ShowGridIn(other, table);
        QVERIFY(own);
        QVERIFY(own->View()->header()->sectionSize(model) != dragged);
    }

    // At 1366x768 the lists and reports show their times whole, their captions
    // whole, and need no sideways scrolling; "Оплачено" takes no more than the
    // other text columns.
    void timesWholeAt1366()
    {
        TShellFixture shell;
        shell.Login(AdminLogin, AdminPassword);
        const int place = StoreRows::AddPlace("A-01");
        const int autoId = StoreRows::AddAuto("А123ВС77");
        StoreRows::AddStay(autoId, place, StoreRows::At(2026, 12, 10, 22, 58, 58), 2,
                           StoreRows::At(2026, 12, 12, 20, 48, 38));
        StoreRows::AddStay(autoId, place, StoreRows::At(2026, 12, 12, 21, 5, 0), 0);
        StoreRows::Exec("INSERT INTO PAYMENTS (ID, ID_AUTO, SUMMA, MINUTES, COMMENTS, CREATED_BY, CREATED_TIME) "
                        "VALUES (GEN_ID(GEN_PAYMENTS_ID, 1), " + QString::number(autoId)
                        + ", 800, 1440, 'Сутки', 1, '" + QDate::currentDate().toString("yyyy-MM-dd")
                        + " 12:55:31')"); // the payments list opens on today
        StoreRows::AddTarif("Сутки", 600, 1, 5);
        FormMain->resize(1366, 768);
        FormMain->show();
        QVERIFY(QTest::qWaitForWindowExposed(FormMain));
        for (QAction *action : {FormMain->ActionAutoList, FormMain->ActionPaymentsList, FormMain->ActionServicesList,
                                FormMain->ActionReportAuto, FormMain->ActionReportService,
                                FormMain->ActionReportSumma}) {
            action->trigger();
            QTest::qWait(50);
            QWidget *window = FormMain->findChild<QMdiArea *>()->activeSubWindow()->widget();
            // The entries report opens on the last two days; the stays are older.
            if (auto *entries = qobject_cast<TFormReportAuto *>(window)) {
                entries->EditDateStartFilter->Clear();
                entries->ButtonFilterClick();
                QVERIFY(ReportReadEnded(*entries));
            }
            auto *grid = window->findChild<TDataGrid *>();
            QVERIFY2(grid, qPrintable(action->text()));
            QTreeView *view = grid->View();
            QHeaderView *header = view->header();
            const TMemTable *table = grid->Table();
            // The payments list reads its rows in a worker.
            QTRY_VERIFY2(table->RecordCount() > 0, qPrintable(action->text()));
            int total = 0;
            for (int f = 0; f < table->FieldCount(); ++f) {
                if (header->isSectionHidden(f))
                    continue;
                total += header->sectionSize(f);
                const QString caption = table->headerData(f, Qt::Horizontal).toString();
                QVERIFY2(header->sectionSize(f) >= header->fontMetrics().horizontalAdvance(caption) + 16,
                         qPrintable(action->text() + ": " + caption));
                for (int row = 0; row < table->RecordCount(); ++row) {
                    const QString text = table->DisplayText(row, f);
                    const bool moment = table->Field(f).Kind == TFieldKind::DateTime
                                        || text.contains(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4}"));
                    if (moment)
                        QVERIFY2(header->sectionSize(f) > TextWidth(view, text),
                                 qPrintable(action->text() + ": " + caption + " " + text));
                }
            }
            QVERIFY2(total <= view->viewport()->width(), qPrintable(action->text()));
            QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        }
        QWidget *presence = FormMain->findChild<QMdiArea *>()->subWindowList().at(4)->widget();
        const TDataGrid *grid = presence->findChild<TDataGrid *>();
        const QHeaderView *header = grid->View()->header();
        const TMemTable *table = grid->Table();
        QVERIFY(header->sectionSize(table->FieldIndex("MINUTES")) < header->width() / 3);

        // The navigation pane shows "Отчет о ТС на парковке" whole, without a scroll bar.
        auto *pane = FormMain->findChild<QToolBox *>("dxNavBar1");
        pane->setCurrentIndex(2);
        QTest::qWait(50);
        int items = 0;
        for (QToolButton *item : pane->widget(2)->findChildren<QToolButton *>()) {
            QVERIFY2(item->width() >= item->sizeHint().width(), qPrintable(item->text()));
            ++items;
        }
        // The dashboard, the three reports and the shift report.
        QCOMPARE(items, 5);
        for (QScrollBar *bar : pane->findChildren<QScrollBar *>())
            QVERIFY(!bar->isVisible());
    }
};

QTEST_MAIN(TestGridLayout)
#include "test_grid_layout.moc"
