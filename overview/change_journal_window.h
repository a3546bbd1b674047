#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "journal_rules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zormina {

class CounterLabel;
class DateTextPicker;
class DbNavigator;
class JournalGrid;
class JournalModel;
class TQuickReport50;

namespace journal {
class Counter;
class MemoryRows;
}  // namespace journal

// The change journal, "Változásnapló": who changed what, when and from where, newest first, read page
// by page as the grid scrolls. Filters by table, account, a span of days and a text in anything an
// entry holds; the number of the entries found is counted meanwhile on a connection of its own; "Ny"
// prints the entries found. It only reads: an account that may only read uses it as any other.
class TForm50 : public QDialog {
    Q_OBJECT
public:
    explicit TForm50(QWidget* parent = nullptr);
    ~TForm50() override;

    // The most entries a list prints.
    static constexpr int kMostPrinted = 10000;

    DbNavigator* DBNavigator1;
    QToolButton* SpeedButton3;  // "Ny"
    QLabel* Label1;
    CounterLabel* Label2;       // the number of the entries found ("…" while it is counted)
    QPushButton* BitBtn1;       // "Befejezés"
    QLabel* Label3;
    QComboBox* ComboBox2;       // table
    QLabel* Label4;
    QComboBox* ComboBox1;       // account
    QLabel* Label5;
    DateTextPicker* DateTimePicker1;  // from
    QLabel* Label6;
    DateTextPicker* DateTimePicker2;  // to
    QLabel* Label7;
    QLineEdit* Edit1;           // text
    QToolButton* SpeedButton1;  // search
    QToolButton* SpeedButton2;  // "Alaphelyzet"
    JournalGrid* DBGrid1;

    JournalModel* model() const { return model_; }
    // The filter the controls hold.
    journal::Filter filterOfControls() const;
    // Shows the entries of the controls' filter, newest first, and counts them.
    void search();
    // The navigator's refresh, and another workstation's store seen: the entries stored since the
    // search, in their places, the current entry and the place in the list kept.
    void refresh();
    // Every filter back to "every entry", and the search.
    void resetFilters();
    // The entries found in the list's preview.
    void print();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void opened();
    void fillChoices();
    void clearControls();
    // Counts the filter's entries on a connection of its own.
    void count(const journal::Filter& filter);
    // The filter's newest entries, counted, the first of them current.
    void showNewest(const journal::Filter& filter);
    // Another workstation's store seen by the live view.
    void takeLiveChanges();

    JournalModel* model_;
    journal::Counter* counter_ = nullptr;
    std::optional<qint64> counted_;
    QStringList accounts_;
    QMetaObject::Connection live_;  // another workstation's stores, while the window is open
    std::unique_ptr<journal::MemoryRows> printLines_, printEntries_;
    std::unique_ptr<TQuickReport50> report_;
};

}  // namespace zormina
