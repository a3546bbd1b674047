#pragma once

#include "edited_row.h"
#include "window_parts.h"

#include <QDialog>
#include <QPointer>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace zormina {

class DateTextPicker;
class TForm12;

// One project's inputs, shared by the entry window TForm13 and the modification window TForm14:
// name, subject, type (pick list from Ptip, extended with every new type stored), site, three
// planned and three actual amounts, the planned start and end dates and the description, laid out
// in two columns, with "Tárol", "Elvet", the record counter and "Befejezés" in the top bar.
//
// The two differ in this:
// - Entry: starts empty with the actual amounts at "0", checks the name for a duplicate (by
//   prefix), appends a row with all six amounts, keeps the register's counter current and stays
//   open for the next project.
// - Modification: loads the row current in tbl_Project when shown and edits that row; the name
//   can be typed over (no duplicate check) or changed at once with "N" (SpeedButton1). The actual
//   amounts are shown only: the cost ledger owns those columns, so they are neither checked nor
//   written back. A stored planned date that is no date stays as stored until a day is picked.
//   After a store it reports and closes.
class ProjectEditWindow : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Entry, Modification };

    Mode mode() const { return mode_; }

    QPushButton* BitBtn1;  // "Befejezés"
    QPushButton* BitBtn2;  // "Tárol"
    QPushButton* BitBtn3;  // "Elvet"
    QToolButton* SpeedButton1 = nullptr;  // "N", modification only
    QLabel* Label1;
    CounterLabel* Label2;  // record counter
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QComboBox* ComboBox1;
    QLineEdit* Edit3;
    QLineEdit* Edit6;
    QLineEdit* Edit7;
    QLineEdit* Edit8;
    QLineEdit* Edit9;
    QLineEdit* Edit10;
    QLineEdit* Edit11;
    DateTextPicker* DateTimePicker1;
    DateTextPicker* DateTimePicker2;
    QPlainTextEdit* Memo1;

    static QString duplicateMessage();

protected:
    ProjectEditWindow(Mode mode, QWidget* parent);
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // The register whose counter an entry keeps current.
    QPointer<TForm12> register_;

private:
    void prepare();
    void resetInputs();
    void loadCurrentRow();
    void refillTypeList();
    void discard();
    void store();
    void rename();
    bool validate();
    // The check of the texts against their columns, after the window's own checks.
    bool inputsStorable() const;
    void showCount();

    const Mode mode_;
    EditedRow edited_;  // modification: the row shown
};

// "Projekt adatok felvétele:": adds projects one after another.
class TForm13 : public ProjectEditWindow {
    Q_OBJECT
public:
    explicit TForm13(QWidget* parent = nullptr);
    // The register whose counter this window writes after each store.
    void setRegisterWindow(TForm12* window) { register_ = window; }
};

// "Projekt adatok módosítása:": changes, and renames, the project current in the register.
class TForm14 : public ProjectEditWindow {
    Q_OBJECT
public:
    explicit TForm14(QWidget* parent = nullptr);
};

}  // namespace zormina
