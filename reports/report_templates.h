#pragma once

// The twelve printed reports. Each is created once and reused; every one prints the common page
// header (its title) and footer (date and time, "Zormina", "1. oldal").
//
// Record sheets print one record whose texts the printing window puts into the value places,
// named by the record's columns, before it shows the preview; the texts stay until they are set
// again:
//
//     TQuickReport38 sheet;
//     sheet.setText("NEV", DM()->qry_Bazisktg->fieldByName("NEV").asString());
//     ...                                  // or at once: sheet.fillFrom(*DM()->qry_Bazisktg);
//     sheet.preview(this);
//
// The lists walk the overview queries and print exactly their rows; the project reports walk the
// projects with their costs and work-time costs under them (through the master-detail links that
// the printing window holds); the statistics report walks tbl_Tmp.

#include <QHash>

#include "report.h"

namespace zormina {

class TDM;
TDM* DM();

// A report whose value places the printing window fills.
class FilledReport : public QuickReport {
public:
    using QuickReport::QuickReport;
    // Sets the text of a value place (a column name); an unknown name is a programming error.
    void setText(const QString& place, const QString& text);
    QString text(const QString& place) const;
    // The names of the value places, top to bottom.
    QStringList places() const;
};

// ---- record sheets ------------------------------------------------------------------------------

// A record sheet: its value places are named after the columns of the record it prints.
class RecordSheet : public FilledReport {
public:
    using FilledReport::FilledReport;
    // Every value place from the current row of ds: texts as stored, numbers in the amount display;
    // with no current row (an empty search result) the texts are empty and the numbers 0.
    void fillFrom(Dataset& ds);
};

// "Bázis költség": NEV, TIP, KAT, ME, EGYSAR, AFA, BREGYSAR, ARFRDAT, FELVDAT.
class TQuickReport38 : public RecordSheet {
public:
    TQuickReport38();
};

// "Bázis munkaidő költség": NEV, TIP, MEGYSEG, EGYSEGAR, ARFRDAT, FELVDAT.
class TQuickReport25 : public RecordSheet {
public:
    TQuickReport25();
};

// "Projekt költség": NEV, PROJNEV, TIP, KAT, ME, MENNY, EGYSAR, AFA, BRAR, FELHDAT, RDAT, LEIRAS.
class TQuickReport29 : public RecordSheet {
public:
    TQuickReport29();
};

// "Projekt munkaidő költség": NEV, PROJNEV, TIP, MEGYSEG, MENNY, EGYSEGAR, AR, FELHDAT, RDAT, LEIRAS.
class TQuickReport32 : public RecordSheet {
public:
    TQuickReport32();
};

// "Projektek listája" (one project): NEV, TARGY, TIP, HELYSZIN, TSTARTDAT, TENDDAT, TERVKTG,
// TERVMIKTG, TERVOSSZKTG, AKTKTG, AKTMIKTG, AKTOSSZKTG, LEIRAS.
class TQuickReport36 : public RecordSheet {
public:
    TQuickReport36();
};

// ---- lists (with a CSV form) --------------------------------------------------------------------

// "Bázis Költségek Listája" over qry_Bazisktg.
class TQuickReport39 : public QuickReport {
public:
    explicit TQuickReport39(TDM* dm = DM());
};

// "Bázis munkaidő költségek listája" over qry_Bazismiktg.
class TQuickReport26 : public QuickReport {
public:
    explicit TQuickReport26(TDM* dm = DM());
};

// "Projekt Költségek Listája" over qry_Projktg.
class TQuickReport30 : public QuickReport {
public:
    explicit TQuickReport30(TDM* dm = DM());
};

// "Projekt munkaidő költségek listája" over qry_Projmiktg.
class TQuickReport33 : public QuickReport {
public:
    explicit TQuickReport33(TDM* dm = DM());
};

// "Statisztikai adatok" over tbl_Tmp: "Azonosító" and "Érték".
class TQuickReport45 : public QuickReport {
public:
    explicit TQuickReport45(TDM* dm = DM());
};

// ---- the change journal ------------------------------------------------------------------------

// "Változásnapló": the entries a filter of the change journal's window lets through. The printed
// pages walk lines: an entry's line (time, account, workstation, table, operation, key: IDO, FIOK,
// GEP, TABLA, MUVELET, KULCS) and under it a line per changed value (SOR, the further lines of a
// value's text in FOLYTATAS, further to the right); the table form (CSV,
// workbook) walks entries, one row each with the whole summary (the same columns, and VALTOZAS).
// The value place SZURES under the title tells the filter.
class TQuickReport50 : public FilledReport {
public:
    TQuickReport50(Dataset* lines, Dataset* entries);
    // The printed lines of one line of a value: as many as its width takes, the first in the place
    // of a value's first line (further: of its further lines), the others in that of the further
    // lines, wrapped at blanks.
    static QStringList valueLines(const QString& line, bool further);
};

// ---- project reports ----------------------------------------------------------------------------

// "Projektek listája": a page per row of Qry_Project with its rows of tbl_Projktg and
// tbl_Projmiktg (linked to Qry_Project by the printing window).
class TQuickReport180 : public QuickReport {
public:
    explicit TQuickReport180(TDM* dm = DM());
};

// "Projektek összesített adatai": the sums in the page header (value places TERVKTG, TERVMIKTG,
// TERVOSSZKTG, AKTKTG, AKTMIKTG, AKTOSSZKTG), then a page per row of tbl_Project with its costs
// and work-time costs (linked to tbl_Project by the printing window).
class TQuickReport43 : public FilledReport {
public:
    explicit TQuickReport43(TDM* dm = DM());
};

}  // namespace zormina
