#pragma once

#include <QDialog>
#include <QPointer>
#include <optional>

#include "booking_rules.h"
#include "edited_row.h"
#include "window_parts.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zormina {

struct BookingKind;
class DateTextPicker;
class TDM;
class Table;

// The entry and modification windows of both ledgers: a booking's project, cost name, type,
// (category,) unit, quantity, unit price, (VAT,) computed amount, use and record dates and
// description, with the project panel showing the chosen project's figures.
//
// - Entry (TForm16, TForm19): books one cost after another; each store appends the booking, raises
//   the project's totals with a history row, keeps the type lists and the catalogue complete, and
//   resets for the next booking of the same project.
// - Modification (TForm17, TForm20): loads the row current in the register's table when shown and
//   changes that row; the project's totals follow the change of the amount (a booking moved to
//   another project takes its amount with it). After a store it reports and closes.
//
// Controls: BitBtn2 "Tárol", BitBtn3 "Elvet", Label1 and Label2 (the counter), BitBtn1 "Befejezés";
// the project panel Panel5 with Label28 (subject), Label29 (site), Label17, Label18, Label19 (planned
// cost, work-time cost, total) and Label23, Label24, Label25 (actual ones); the inputs ComboBox2
// (project), ComboBox3 (cost name), ComboBox1 (type), ComboBox4 (category, costs only), ComboBox5
// (unit), Edit6 (quantity), Edit7 (unit price), Edit8 (VAT, costs only), Edit9 (amount, computed),
// DateTimePicker1 (use date), DateTimePicker2 (record date), Memo1 (description).
class BookingWindow : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Entry, Modification };

    BookingWindow(const BookingKind& kind, Mode mode, QWidget* parent = nullptr);

    const BookingKind& kind() const { return kind_; }
    Mode mode() const { return mode_; }
    // The register window's counter, which every store rewrites.
    void setRegisterCounter(CounterLabel* label) { registerCounter_ = label; }

    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QLabel* Label1;
    CounterLabel* Label2;

    QFrame* Panel5;
    CounterLabel* Label28;  // the panel's values are read by their captions, as a counter is
    CounterLabel* Label29;
    CounterLabel* Label17;
    CounterLabel* Label18;
    CounterLabel* Label19;
    CounterLabel* Label23;
    CounterLabel* Label24;
    CounterLabel* Label25;

    QComboBox* ComboBox2;
    QComboBox* ComboBox3;
    QComboBox* ComboBox1;
    QComboBox* ComboBox4 = nullptr;
    QComboBox* ComboBox5;
    QLineEdit* Edit6;
    QLineEdit* Edit7;
    QLineEdit* Edit8 = nullptr;
    QLineEdit* Edit9;
    DateTextPicker* DateTimePicker1;
    DateTextPicker* DateTimePicker2;
    QPlainTextEdit* Memo1;

    static QString storedMessage();
    static QString projectNotFoundMessage();
    static QString rowGoneMessage();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Table& bookings() const;
    BookingInputs inputs() const;
    void prepare();
    void fillPickLists();
    void writeCounters(bool withRegister);
    // Empties the inputs and sets the dates to now; the project field and the panel's subject and
    // site stay when keepProject.
    void resetInputs(bool keepProject);
    void showFacts(const ProjectFacts& facts, bool amountsOnly = false);
    void loadEditedRow();
    // The panel shows the project the project field names (nothing found: the empty panel).
    void fillPanel();
    void pullCatalogue();
    // Empties what the catalogue pull fills: type, category, unit, quantity and the amounts.
    void clearPulledInputs();
    void computeAmount();
    // The check of the texts against their columns (length, latin2), with its message.
    bool inputsStorable(const BookingInputs& in) const;
    void store();
    void discard();

    const BookingKind& kind_;
    const Mode mode_;
    TDM* dm_;
    QPointer<CounterLabel> registerCounter_;
    EditedRow edited_;
    QString storedUseDate_, storedRecordDate_;  // of the edited row
};

// "Projekt költségek felvétele:"
class TForm16 : public BookingWindow {
    Q_OBJECT
public:
    explicit TForm16(QWidget* parent = nullptr);
};

// "Projekt költségek módosítása:"
class TForm17 : public BookingWindow {
    Q_OBJECT
public:
    explicit TForm17(QWidget* parent = nullptr);
};

// "Projekt munkaidő költségek felvétele:"
class TForm19 : public BookingWindow {
    Q_OBJECT
public:
    explicit TForm19(QWidget* parent = nullptr);
};

// "Projekt munkaidő költségek módosítása:"
class TForm20 : public BookingWindow {
    Q_OBJECT
public:
    explicit TForm20(QWidget* parent = nullptr);
};

}  // namespace zormina
