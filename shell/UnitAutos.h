#pragma once
// The operator's working list of vehicles with the place each stands on now.
// A click on a row makes that vehicle the current one of the main window.
#include <QPointer>
#include <QWidget>

#include "data/PlateIndex.h"
#include "data/Records.h"
#include "platform/BackgroundRead.h"
#include "platform/GridArrange.h"

#include <utility>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class TDataGrid;
class TMemTable;
class TReadProgressLine;

class TFormAutos : public QWidget {
    Q_OBJECT
public:
    explicit TFormAutos(QWidget *parent = nullptr);
    ~TFormAutos() override;

    // Rebuilds the rows from the database with the current filters.
    void RefreshTable();
    // True while a worker reads the whole list (after the login, on opening).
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
    void FillTable(const TAutoList &autos);
    void ShowRows(TArrangedRows &&rows);
    void RefreshByOperator();
    // `shown`: the rows of the list are shown already.
    void KeepWholeList(TAutoList autos, TPlateIndex index, bool shown);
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
    // The whole list read by a worker thread after the login or on opening,
    // with its number index and its rows already arranged as the grid shows
    // them; a refresh meanwhile cancels the read, its own rows being newer.
    struct TWholeList {
        TAutoList Autos;
        TPlateIndex Index;
        TArrangedRows Rows;
        int Presence = 0; // the presence the rows were chosen by
    };
    TBackgroundRead<TWholeList> FListRead;
    // Every vehicle, as the last read without a text filter gave them, and
    // the index the rows follow typing with.
    TAutoList FAll;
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
