/*
 * Two dialogs that turn a user's choices into grid filters. TFormCustomFilter edits up to two
 * conditions on one column, and TFormFilterBuilder edits any number of conditions on the offered
 * table fields. In both, Execute first fills the widgets from the given filter and then runs the
 * dialog. The overridden accept calls Read, which parses each row's typed text with
 * ParseFilterValue. A failed parse keeps the dialog open; success stores FResult, which Execute
 * copies out. Operator combos keep the operator's int value as item data, and FollowOperatorChoice
 * enables or limits the value box to match the chosen operator. The builder also emits Applied
 * without closing and writes or reads filter files.
 */
#include "platform/GridFilterDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/MessDlgs.h"

namespace {

// The separator comes from FilterValueSeparator, so the hint always names the same character the
// parser splits on.
QString ListValuesHint()
{
    return QStringLiteral("Значения для \"между\" и \"входит\" разделяются знаком \"%1\"")
        .arg(FilterValueSeparator());
}

// A value box follows its operator: off without a value, long enough for a
// list of values.
void FollowOperatorChoice(QComboBox *op, QComboBox *value, const TFieldDef &def)
{
    // Item data of -1 marks the custom dialog's blank "no condition" entry; the check keeps -1
    // from being cast to an operator.
    const int chosen = op->currentData().toInt();
    const bool takesValue = chosen >= 0 && FilterOperatorTakesValue(TFilterOperator(chosen));
    value->setEnabled(takesValue);
    // Relies on Between, NotBetween, In and NotIn being adjacent in the enum. For a Text field of
    // Width 10, "равно" limits typing to 10 characters, while "входит" allows 32767 (QLineEdit's
    // default) so that "А100АА; В200ВВ" fits.
    const bool list = chosen >= int(TFilterOperator::Between) && chosen <= int(TFilterOperator::NotIn);
    if (def.Kind == TFieldKind::Text && def.Width > 0)
        value->lineEdit()->setMaxLength(list ? 32767 : def.Width);
}

// Buttons are not auto-default, so Enter goes to the dialog's default button instead of whichever
// button has focus.
QPushButton *AddDialogButton(QDialogButtonBox *box, const QString &name, const QString &caption,
                             QDialogButtonBox::ButtonRole role, const QString &hint = QString())
{
    QPushButton *button = box->addButton(caption, role);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setAutoDefault(false);
    return button;
}

} // namespace

TFormCustomFilter::TFormCustomFilter(const TFieldDef &field, const QString &caption,
                                     const QStringList &valueTexts, QWidget *parent)
    : QDialog(parent), FField(field)
{
    setObjectName(QStringLiteral("FormCustomFilter"));
    setWindowTitle(QStringLiteral("Пользовательский фильтр"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Показать строки, для которых:"), this));
    auto *column = new QLabel(caption, this);
    QFont bold = column->font();
    bold.setBold(true);
    column->setFont(bold);
    layout->addWidget(column);

    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    // The suffix gives the rows the object names ComboOperator1/ComboValue1 and
    // ComboOperator2/ComboValue2.
    FRows[0] = AddConditionRow(QStringLiteral("1"), valueTexts);
    grid->addWidget(FRows[0].Operator, 0, 0);
    grid->addWidget(FRows[0].Value, 0, 1);

    auto *join = new QHBoxLayout;
    RadioAnd = new QRadioButton(QStringLiteral("И"), this);
    RadioAnd->setObjectName(QStringLiteral("RadioAnd"));
    RadioOr = new QRadioButton(QStringLiteral("ИЛИ"), this);
    RadioOr->setObjectName(QStringLiteral("RadioOr"));
    RadioAnd->setChecked(true);
    join->addSpacing(24);
    join->addWidget(RadioAnd);
    join->addWidget(RadioOr);
    join->addStretch();
    // The join choice spans both grid columns between the two condition rows and starts on "И".
    grid->addLayout(join, 1, 0, 1, 2);

    FRows[1] = AddConditionRow(QStringLiteral("2"), valueTexts);
    grid->addWidget(FRows[1].Operator, 2, 0);
    grid->addWidget(FRows[1].Value, 2, 1);
    grid->setColumnStretch(1, 1);

    // The wildcard hints are shown only for texts, the one kind that is offered the pattern
    // operators.
    if (field.Kind == TFieldKind::Text) {
        layout->addWidget(new QLabel(QStringLiteral("_ вместо одиночного символа"), this));
        layout->addWidget(new QLabel(QStringLiteral("% вместо последовательности символов"), this));
    }
    if (field.Kind != TFieldKind::Boolean)
        layout->addWidget(new QLabel(ListValuesHint(), this));

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("ButtonCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

TFormCustomFilter::TConditionRow TFormCustomFilter::AddConditionRow(const QString &suffix,
                                                                    const QStringList &valueTexts)
{
    TConditionRow row;
    row.Operator = new QComboBox(this);
    row.Operator->setObjectName(QStringLiteral("ComboOperator") + suffix);
    // The blank first entry (data -1) means the row sets no condition.
    row.Operator->addItem(QString(), -1);
    for (TFilterOperator op : FilterOperatorsFor(FField.Kind))
        row.Operator->addItem(FilterOperatorName(op), int(op));
    row.Value = new QComboBox(this);
    row.Value->setObjectName(QStringLiteral("ComboValue") + suffix);
    row.Value->setEditable(true);
    row.Value->addItems(valueTexts);
    // The value box lists the known values but starts with none chosen, so it opens empty.
    row.Value->setCurrentIndex(-1);
    // The lambda captures the row's widget pointers by value, so it stays valid after the struct
    // is copied into FRows.
    auto follow = [row, this] { FollowOperatorChoice(row.Operator, row.Value, FField); };
    connect(row.Operator, &QComboBox::currentIndexChanged, this, follow);
    // Runs once up front: with the blank operator selected, the value box starts disabled.
    follow();
    return row;
}

void TFormCustomFilter::Fill(const TColumnFilter &filter)
{
    // Only a Custom filter fills the rows; any other mode leaves both operators blank.
    if (filter.Mode != TColumnFilter::Custom)
        return;
    // At most two conditions are shown, since the dialog has only two rows.
    for (int i = 0; i < filter.Conditions.size() && i < 2; ++i) {
        const TFilterCondition &c = filter.Conditions[i];
        FRows[i].Operator->setCurrentIndex(FRows[i].Operator->findData(int(c.Operator)));
        FRows[i].Value->setEditText(FilterValueText(FField, c));
    }
    (filter.JoinOr ? RadioOr : RadioAnd)->setChecked(true);
}

bool TFormCustomFilter::Read(TColumnFilter &filter) const
{
    QList<TFilterCondition> conditions;
    // Rows whose operator is left blank are skipped. If both are blank, the result is NoFilter and
    // the call still succeeds. Example: "больше" / "5" and a blank second row give Custom with one
    // condition.
    for (const TConditionRow &row : FRows) {
        const int op = row.Operator->currentData().toInt();
        if (op < 0)
            continue;
        TFilterCondition condition;
        // The first value that fails to parse returns false and leaves `filter` unchanged.
        if (!ParseFilterValue(FField.Kind, TFilterOperator(op), row.Value->currentText(), condition))
            return false;
        conditions << condition;
    }
    filter = TColumnFilter();
    if (!conditions.isEmpty()) {
        filter.Mode = TColumnFilter::Custom;
        filter.Conditions = conditions;
        filter.JoinOr = RadioOr->isChecked();
    }
    return true;
}

void TFormCustomFilter::accept()
{
    TColumnFilter filter;
    if (!Read(filter)) {
        // The dialog stays open so the user can correct the value.
        ShowWarning(QStringLiteral("Недопустимое значение"));
        return;
    }
    FResult = filter;
    QDialog::accept();
}

bool TFormCustomFilter::Execute(TColumnFilter &filter)
{
    Fill(filter);
    // On cancel, `filter` is left as it was.
    if (exec() != QDialog::Accepted)
        return false;
    filter = FResult;
    return true;
}

// ---------------------------------------------------------------------------

TFormFilterBuilder::TFormFilterBuilder(const TMemTable *table, const QList<int> &fields,
                                       std::function<QStringList(int)> valueTexts, QWidget *parent)
    : QDialog(parent), FTable(table), FFields(fields), FValueTexts(std::move(valueTexts))
{
    setObjectName(QStringLiteral("FormFilterBuilder"));
    setWindowTitle(QStringLiteral("Построитель фильтра"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Показать строки, для которых:"), this));

    auto *join = new QHBoxLayout;
    RadioAnd = new QRadioButton(QStringLiteral("И"), this);
    RadioAnd->setObjectName(QStringLiteral("RadioAnd"));
    RadioOr = new QRadioButton(QStringLiteral("ИЛИ"), this);
    RadioOr->setObjectName(QStringLiteral("RadioOr"));
    RadioAnd->setChecked(true);
    join->addWidget(RadioAnd);
    join->addWidget(RadioOr);
    join->addStretch();
    layout->addLayout(join);

    // The rows layout begins with only a stretch, and AppendRow inserts each row before it, so
    // rows stack at the top of the scroll area.
    auto *rows = new QWidget;
    FRowsLayout = new QVBoxLayout(rows);
    FRowsLayout->setContentsMargins(0, 0, 0, 0);
    FRowsLayout->addStretch();
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(rows);
    layout->addWidget(scroll, 1);

    auto *add = new QPushButton(QStringLiteral("Добавить условие"), this);
    add->setObjectName(QStringLiteral("ButtonAddCondition"));
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &TFormFilterBuilder::AddCondition);
    layout->addWidget(add, 0, Qt::AlignLeft);
    layout->addWidget(new QLabel(ListValuesHint(), this));

    auto *buttons = new QDialogButtonBox(this);
    // Buttons with ActionRole and ApplyRole do not emit accepted or rejected, so "Открыть",
    // "Сохранить" and "Применить" leave the dialog open and act through their own clicked
    // handlers.
    QPushButton *open = AddDialogButton(buttons, QStringLiteral("ButtonOpen"), QStringLiteral("Открыть"),
                                        QDialogButtonBox::ActionRole, QStringLiteral("Открыть существующий фильтр"));
    QPushButton *save = AddDialogButton(buttons, QStringLiteral("ButtonSave"), QStringLiteral("Сохранить"),
                                        QDialogButtonBox::ActionRole,
                                        QStringLiteral("Сохранить активный фильтр в файл"));
    QPushButton *ok = AddDialogButton(buttons, QStringLiteral("ButtonOK"), QStringLiteral("ОК"),
                                      QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    AddDialogButton(buttons, QStringLiteral("ButtonCancel"), QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    QPushButton *apply = AddDialogButton(buttons, QStringLiteral("ButtonApply"), QStringLiteral("Применить"),
                                         QDialogButtonBox::ApplyRole);
    connect(open, &QPushButton::clicked, this, &TFormFilterBuilder::OpenClicked);
    connect(save, &QPushButton::clicked, this, &TFormFilterBuilder::SaveClicked);
    connect(apply, &QPushButton::clicked, this, &TFormFilterBuilder::Apply);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 360);
}

TFormFilterBuilder::TBuilderRow &TFormFilterBuilder::AppendRow()
{
    TBuilderRow row;
    row.Box = new QWidget;
    auto *line = new QHBoxLayout(row.Box);
    line->setContentsMargins(0, 0, 0, 0);
    // Rows are numbered from 1 in object names, e.g. ComboField1, ComboOperator1.
    const QString suffix = QString::number(FRows.size() + 1);
    row.Field = new QComboBox(row.Box);
    row.Field->setObjectName(QStringLiteral("ComboField") + suffix);
    for (int field : FFields)
        row.Field->addItem(FTable->headerData(field, Qt::Horizontal).toString(), field);
    row.Operator = new QComboBox(row.Box);
    row.Operator->setObjectName(QStringLiteral("ComboOperator") + suffix);
    row.Value = new QComboBox(row.Box);
    row.Value->setObjectName(QStringLiteral("ComboValue") + suffix);
    row.Value->setEditable(true);
    auto *remove = new QToolButton(row.Box);
    remove->setObjectName(QStringLiteral("ButtonRemove") + suffix);
    remove->setText(QStringLiteral("✕"));
    remove->setToolTip(QStringLiteral("Удалить условие"));
    line->addWidget(row.Field);
    line->addWidget(row.Operator);
    line->addWidget(row.Value, 1);
    line->addWidget(remove);
    // Inserts at count()-1, which keeps the trailing stretch last.
    FRowsLayout->insertWidget(FRowsLayout->count() - 1, row.Box);
    FRows.append(row);

    // Handlers capture a copy of the row's pointers rather than a reference into FRows, which
    // moves when rows are added or removed.
    const TBuilderRow copy = row;
    connect(row.Field, &QComboBox::currentIndexChanged, this, [this, copy] { FillOperators(copy); });
    connect(row.Operator, &QComboBox::currentIndexChanged, this, [this, copy] { FollowOperator(copy); });
    // Removal is found by the row's box, because a row's index shifts as other rows are removed.
    connect(remove, &QToolButton::clicked, this, [this, box = row.Box] { RemoveRow(box); });
    // Called directly because the field combo was filled before its signal was connected.
    FillOperators(row);
    // The returned reference is valid only until FRows next changes; Fill uses it at once.
    return FRows.last();
}

void TFormFilterBuilder::AddCondition()
{
    AppendRow();
}

void TFormFilterBuilder::RemoveRow(QWidget *box)
{
    for (int i = 0; i < FRows.size(); ++i)
        if (FRows[i].Box == box) {
            FRows.removeAt(i);
            // deleteLater postpones deletion until control returns to the event loop. Deleting at
            // once would destroy the remove button inside its own clicked handler.
            box->deleteLater();
            return;
        }
}

void TFormFilterBuilder::FillOperators(const TBuilderRow &row)
{
    const int field = row.Field->currentData().toInt();
    const TFieldDef &def = FTable->Field(field);
    // Changing the field rebuilds the operators for its kind and replaces the value list with
    // FValueTexts(field). Any typed value is dropped.
    row.Operator->clear();
    for (TFilterOperator op : FilterOperatorsFor(def.Kind))
        row.Operator->addItem(FilterOperatorName(op), int(op));
    row.Value->clear();
    row.Value->addItems(FValueTexts(field));
    row.Value->setCurrentIndex(-1);
    // Called last so the enabled state and length limit match the operator and value box that were
    // just refilled.
    FollowOperator(row);
}

void TFormFilterBuilder::FollowOperator(const TBuilderRow &row)
{
    FollowOperatorChoice(row.Operator, row.Value, FTable->Field(row.Field->currentData().toInt()));
}

void TFormFilterBuilder::Fill(const TBuilderFilter &filter)
{
    // Clears the existing rows before rebuilding them from `filter`.
    while (!FRows.isEmpty())
        RemoveRow(FRows.last().Box);
    for (const TBuilderCondition &c : filter.Conditions) {
        const int field = FTable->FieldIndex(c.Field);
        TBuilderRow &row = AppendRow();
        // The order matters: setting the field runs FillOperators, which resets the operator and
        // value. So the operator and then the value text must be set after it.
        row.Field->setCurrentIndex(row.Field->findData(field));
        row.Operator->setCurrentIndex(row.Operator->findData(int(c.Condition.Operator)));
        row.Value->setEditText(FilterValueText(FTable->Field(field), c.Condition));
    }
    (filter.JoinOr ? RadioOr : RadioAnd)->setChecked(true);
}

// A row whose value fails to parse gets the warning and focus, and `filter` stays unchanged. With
// no rows, the result has no conditions and is inactive.
bool TFormFilterBuilder::Read(TBuilderFilter &filter) const
{
    TBuilderFilter read;
    read.JoinOr = RadioOr->isChecked();
    for (const TBuilderRow &row : FRows) {
        const int field = row.Field->currentData().toInt();
        const TFieldDef &def = FTable->Field(field);
        TBuilderCondition c;
        // The field is stored by name, which is how filter files match fields to a table.
        c.Field = def.Name;
        if (!ParseFilterValue(def.Kind, TFilterOperator(row.Operator->currentData().toInt()),
                              row.Value->currentText(), c.Condition)) {
            ShowWarning(QStringLiteral("Недопустимое значение"));
            row.Value->setFocus();
            return false;
        }
        read.Conditions << c;
    }
    filter = read;
    return true;
}

void TFormFilterBuilder::Apply()
{
    TBuilderFilter filter;
    // An invalid value has already been warned about in Read, and nothing is emitted.
    if (Read(filter))
        emit Applied(filter);
}

void TFormFilterBuilder::accept()
{
    TBuilderFilter filter;
    // Read has already shown the warning, so the dialog simply stays open.
    if (!Read(filter))
        return;
    FResult = filter;
    QDialog::accept();
}

bool TFormFilterBuilder::Execute(TBuilderFilter &filter)
{
    Fill(filter);
    if (exec() != QDialog::Accepted)
        return false;
    filter = FResult;
    return true;
}

bool TFormFilterBuilder::SaveToFile(const QString &fileName)
{
    TBuilderFilter filter;
    // Saves the rows as currently shown, not FResult.
    if (!Read(filter))
        return false;
    if (!SaveBuilderFilter(filter, fileName)) {
        ShowWarning(QStringLiteral("Не удалось сохранить фильтр в файл\r\n") + QDir::toNativeSeparators(fileName));
        return false;
    }
    // The name is remembered only after a successful write; later Save and Open dialogs start from
    // it.
    FFileName = fileName;
    return true;
}

bool TFormFilterBuilder::OpenFile(const QString &fileName)
{
    TBuilderFilter filter;
    // If loading fails, the rows on screen are kept as they were.
    if (!LoadBuilderFilter(fileName, *FTable, filter)) {
        ShowWarning(QStringLiteral("Файл не является фильтром этого списка\r\n") + QDir::toNativeSeparators(fileName));
        return false;
    }
    Fill(filter);
    FFileName = fileName;
    return true;
}

void TFormFilterBuilder::SaveClicked()
{
    // The first save suggests "Безымянный.flt" in the home folder; later saves suggest the last
    // file used.
    const QString start = FFileName.isEmpty() ? QDir::home().filePath(DefaultFileName()) : FFileName;
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить"), start, FileFilter());
    if (!name.isEmpty())
        SaveToFile(name);
}

void TFormFilterBuilder::OpenClicked()
{
    // Opening starts in the folder of the last file, or in the home folder if there is none.
    const QString start = FFileName.isEmpty() ? QDir::homePath() : QFileInfo(FFileName).path();
    const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть"), start, FileFilter());
    if (!name.isEmpty())
        OpenFile(name);
}
