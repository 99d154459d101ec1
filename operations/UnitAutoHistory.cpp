/*
 * Fixed-size dialog listing one vehicle's history in a table whose columns the caller names. The
 * vehicle's title sits in a read-only field above the table, and the caller's buttons are
 * right-aligned below it. StartFor must succeed before rows are appended, because it empties the
 * table and records the vehicle.
 */
#include "operations/UnitAutoHistory.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "platform/DataGridColumns.h"

TAutoHistoryForm::TAutoHistoryForm(const QString &name, const QString &caption,
                                   const QStringList &columns, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(name);
    setWindowTitle(caption);
    setFixedSize(640, 420);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    EditAuto = new QLineEdit;
    EditAuto->setObjectName(QStringLiteral("EditAuto"));
    EditAuto->setReadOnly(true);
    EditAuto->setToolTip(QStringLiteral("Выбранный клиент"));
    top->addWidget(new QLabel(QStringLiteral("ТС:")));
    top->addWidget(EditAuto);
    layout->addLayout(top);

    Grid = new QTableWidget(0, int(columns.size()));
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels(columns);
    Grid->horizontalHeader()->setSectionsMovable(false);
    Grid->setWordWrap(false);
    // The last column holds the remarks; it takes the spare width.
    KeepListColumnsFitted(Grid, Grid->horizontalHeader(), {int(columns.size()) - 1});
    Grid->verticalHeader()->hide();
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(Grid);

    FButtons = new QHBoxLayout;
    FButtons->addStretch();
    layout->addLayout(FButtons);
}

bool TAutoHistoryForm::StartFor(PAuto AAuto)
{
    // The table is emptied even when the vehicle is refused, so a failed start shows no old rows;
    // FAuto keeps the previous vehicle.
    Grid->setRowCount(0);
    if (!AAuto || AAuto->Id == 0)
        return false;
    FAuto = AAuto;
    // trimmed removes the spaces left at either end when the model or colour is empty. A missing
    // model between the other two still leaves two spaces.
    EditAuto->setText((AAuto->Gosnomer + QLatin1Char(' ') + AAuto->Model + QLatin1Char(' ') + AAuto->Color)
                          .trimmed());
    return true;
}

void TAutoHistoryForm::AppendRow(const QStringList &cells)
{
    const int row = Grid->rowCount();
    Grid->insertRow(row);
    // Each row goes at the end in call order, and its cells fill columns from the left, so a
    // shorter list leaves the later columns empty.
    for (int column = 0; column < cells.size(); ++column)
        Grid->setItem(row, column, new QTableWidgetItem(cells.at(column)));
}

QPushButton *TAutoHistoryForm::AddButton(const QString &name, const QString &caption, const QString &hint)
{
    auto *button = new QPushButton(caption);
    button->setObjectName(name);
    button->setToolTip(hint);
    // With autoDefault off, the button does not become the Enter default when it takes focus.
    button->setAutoDefault(false);
    FButtons->addWidget(button);
    return button;
}
