#pragma once
// "Создать места…": a run of places named by a prefix and a range of
// numbers ("A-01" … "A-50"), made at once on the first day.
#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TFormPlaceRun : public QDialog {
    Q_OBJECT
public:
    explicit TFormPlaceRun(QWidget *parent = nullptr);

    // True when the places were created; a name already taken creates none.
    bool Execute();

    // The names of the run: the numbers padded with zeros to the width of
    // the last one, at least two digits ("A-", 1, 50: "A-01" … "A-50").
    static QStringList RunNames(const QString &APrefix, int AFrom, int ATo);

    QLineEdit *EditPrefix;
    QSpinBox *EditFrom;
    QSpinBox *EditTo;
    QLabel *LabelPreview;
    QPushButton *btnSave;

private:
    void ShowPreview();
    void CreatePlaces();
};
