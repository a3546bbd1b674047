#pragma once

#include <QString>
#include <array>
#include <optional>

#include "ledger_store.h"

namespace zormina {

struct BookingKind;
class Dataset;
class Table;

// The texts of a booking window's inputs, as they stand. A work-time booking has no category and no
// VAT; those stay empty for it.
struct BookingInputs {
    QString project;
    QString name;
    QString type;
    QString category;
    QString unit;
    QString quantity;
    QString price;
    QString vat;
    QString amount;  // the gross price of a cost, the price of a work-time cost
};

// The amount a booking's inputs give: quantity × unit price (+ VAT for a cost, once, whatever the
// quantity), rounded to cents with an exact half going to the even cent, in the amount display.
// Nothing (the amount input keeps its text) when an input is not an amount text or is empty; a text
// like "1,2,3" throws the conversion error.
std::optional<QString> bookingAmountText(const BookingKind& kind, const BookingInputs& in);

// The first check of "Tárol" that fails, in the order of the inputs, as its message (caption
// "Figyelem:"): the project, the cost name and the amount are required, and every amount given must
// be an amount text. Nothing when all pass.
std::optional<QString> bookingInputError(const BookingKind& kind, const BookingInputs& in);

// The numbers of a booking's amount inputs (nothing for an empty input); a text like "1,2,3" throws
// the conversion error.
struct BookingNumbers {
    std::optional<double> quantity, price, vat, amount;
};
BookingNumbers bookingNumbers(const BookingInputs& in);

// What the catalogue pull puts into the inputs, from the first catalogue item whose name begins with
// the cost name: its type, category and unit, the quantity 1, its unit price and VAT (NULL as 0) and
// the amount they give for one unit, rounded to cents. The catalogue's stored gross unit price is not
// used.
struct CataloguePull {
    QString type, category, unit, quantity, price, vat, amount;
};
// The name prefix lookup on the catalogue (a database error shows "Hiba történt !!!" with the caption
// "Költség keresés:" and counts as not found); nothing when no item is found.
std::optional<CataloguePull> pullFromCatalogue(const BookingKind& kind, Table& catalogue,
                                               const QString& name);

// The catalogue upkeep of a store: when no catalogue item's name begins with the cost name (a
// database error of the lookup shows "Hiba történt !!!" with the caption "Figyelem:" and counts as
// not found), an item is added with the name, type, (category,) unit and the amounts given, dated
// with recordDate. Returns whether it was added.
bool catalogueUpkeep(const BookingKind& kind, Table& catalogue, const BookingInputs& in,
                     const BookingNumbers& numbers, const QString& recordDate);

// Whether the catalogue upkeep would add the cost name (no item's name begins with it); nothing is
// shown.
bool catalogueWouldAdd(Table& catalogue, const QString& name);

// The project a stored booking belongs to, made the current project: the first whose name begins with
// the booking's project text (letter case counts). What fails is told in plain message dialogs: a
// database error "Hiba történt !!!", then, as for no project found, "Nem található a projekt
// adatrekordja !". Returns whether it was found.
bool locateBookingProject(Table& projects, const QString& projectText);
// "Nem található a projekt adatrekordja !"
QString bookingProjectNotFoundMessage();

// The texts of the project panel: subject, site, and the six amounts (planned cost, planned work-time
// cost, planned total, actual cost, actual work-time cost, actual total) in the amount display, an
// empty amount as "0".
struct ProjectFacts {
    QString subject, site;
    std::array<QString, 6> amounts;
};
// The facts of the current project of the table.
ProjectFacts projectFacts(Dataset& projects);
// The empty panel: no subject or site, every amount "0".
ProjectFacts emptyProjectFacts();

}  // namespace zormina
