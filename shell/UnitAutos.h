#pragma once
// The operator's working list of vehicles with the place each stands on now.
// A click on a row makes that vehicle the current one of the main window.
#include <QPointer>
#include <QWidget>

#include "data/PlateIndex.h"
#include "data/Records.h"
#include "platform/BackgroundRead.h"
#include "platform/GridArrange.h"
#include "platform/MemTable.h"

#include <utility>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class TDataGrid;
class TReadProgressLine;

class TFormAutos : public QWidget {
    Q_OBJECT
public:
    explicit TFormAutos(QWidget *parent = nullptr);
    ~TFormAutos() override;

    // Reads the rows again with the current filters, in a worker: the rows
    // shown stay until the new ones arrive, and a newer read replaces an
    // older one still running.
    void RefreshTable();
    // True while a worker reads the list.
    bool IsReading() const { return FListRead.IsReading(); }

    QToolButton *ButtonNew;
    QLineEdit *EditStringFilter;
    QComboBox *ComboBoxStatus;
    QPushButton *ButtonFilter;
    QPushButton *ButtonFilterClear;
    TDataGrid *Grid;
    TMemTable *Table;
    QMenu *PopupMenu;
    TReadProgressLine *ReadProgress;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildFilterFrame(class QBoxLayout *layout);
    void BuildTable();
    void BuildGrid(QBoxLayout *layout);
    void BuildPopupMenu();
    void LoadAfterLogin();
    void StartListRead();
    void ListReadEnded();
    void ShowRows(TArrangedRows &&rows);
    void RefreshByOperator();
    void KeepWholeList(TMemRows &&all, TPlateIndex &&index);
    void ShowTyped();
    void AddNewAutos();

    void ButtonFilterClick();
    void ButtonFilterClearClick();
    void RowClick(int id, int row);
    void RowDoubleClick(int id);
    void MenuInfoClick();
    void MenuVisitsClick();
    void MenuPaymentsClick();

    QString FFilterSQL;
    int FSelectedId = -1;
    bool FShownOnce = false;
    // Shown before anybody logged in: the rows are read after the login.
    bool FLoadAfterLogin = false;
    // A read of the list by a worker thread: without a text condition it is
    // the whole list, kept with its number index; either way the rows the
    // filters keep, already arranged as the grid shows them.
    struct TListRead {
        TMemRows All;
        TPlateIndex Index;
        TArrangedRows Rows;
        bool Whole = false;
        int Presence = 0;  // the presence and the typed text the rows were chosen by
        QString Typed;
        bool ByOperator = false; // asked for by the operator's filter
    };
    TBackgroundRead<TListRead> FListRead;
    void ListArrived(TListRead &&read);
    // Every vehicle, as the last read without a text condition gave them
    // (in the table's fields), and the index the rows follow typing with.
    TMemRows FAll;
    TPlateIndex FPlateIndex;
    bool FHaveAll = false;
    bool FFollowsStays = false;
    // True while the rows are rebuilt: the grid's focus moves then are not the operator's.
    bool FFilling = false;
    // True while the operator's filter rebuilds the rows.
    bool FOperatorFilter = false;
    // The last right click made a vehicle current: its menu may open.
    bool FMenuAllowed = false;
};

// The condition of the list's text filter: a substring of the vehicle's
// number (through its key), model, colour, owner or comment.
QString AutoTextFilterSQL(const QString &typed);

extern QPointer<TFormAutos> FormAutos;
