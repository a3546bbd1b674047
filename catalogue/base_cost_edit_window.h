#pragma once

#include "window_parts.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>

#include "catalogue_store.h"
#include "edited_row.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace zormina {

struct CatalogueKind;
class TDM;

// The entry and modification windows of both catalogues. The entry window adds one item after
// another and keeps its register's counter current; the modification window edits the register's
// current row (the row current when it was shown, found again by its key), renames it with "N", and
// closes after a store.
//
// Controls: Edit1 (name), ComboBox1 (type), ComboBox2 (category), ComboBox3 (unit), Edit2 (unit
// price), Edit3 (VAT), Edit4 (gross unit price), Edit5 (price update date), Edit6 (entry date);
// BitBtn2 "Tárol", BitBtn3 "Elvet", SpeedButton1 "N" (modification only), Label1 and Label2 (the
// counter), BitBtn1 "Befejezés". The work-time windows have no ComboBox2, Edit3 or Edit4 (nullptr).
class CatalogueEditWindow : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Entry, Modification };

    CatalogueEditWindow(const CatalogueKind& kind, Mode mode, QWidget* parent = nullptr);

    const CatalogueKind& kind() const { return kind_; }
    Mode mode() const { return mode_; }
    // The register window's counter, which the entry window rewrites after each store.
    void setRegisterCounter(CounterLabel* label) { registerCounter_ = label; }

    QLineEdit* Edit1;
    QComboBox* ComboBox1;
    QComboBox* ComboBox2 = nullptr;
    QComboBox* ComboBox3;
    QLineEdit* Edit2;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    QLabel* Label1;
    CounterLabel* Label2;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QToolButton* SpeedButton1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Table& table() const;
    CatalogueInputs inputs() const;
    // Empties every input; the date inputs receive today's date text when datesToday.
    void clearInputs(bool datesToday);
    void loadCurrentRow();
    void fillPickLists();
    void writeCounter();
    void upkeepReferenceLists();
    void updateGross();
    // The check of the texts against their columns, after the window's own checks.
    bool inputsStorable() const;
    void store();
    void discard();
    void rename();

    const CatalogueKind& kind_;
    const Mode mode_;
    TDM* dm_;
    QPointer<CounterLabel> registerCounter_;
    EditedRow edited_;  // modification: the row shown
};

// "Bázis költségek felvétele:"
class TForm7 : public CatalogueEditWindow {
    Q_OBJECT
public:
    explicit TForm7(QWidget* parent = nullptr);
};

// "Bázis költségek módosítása:"
class TForm8 : public CatalogueEditWindow {
    Q_OBJECT
public:
    explicit TForm8(QWidget* parent = nullptr);
};

// "Bázis munkaidő költségek felvétele:"
class TForm10 : public CatalogueEditWindow {
    Q_OBJECT
public:
    explicit TForm10(QWidget* parent = nullptr);
};

// "Bázis munkaidő költségek módosítása:"
class TForm11 : public CatalogueEditWindow {
    Q_OBJECT
public:
    explicit TForm11(QWidget* parent = nullptr);
};

}  // namespace zormina
