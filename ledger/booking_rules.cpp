/*
 * Checks and converts the texts of a booking window and moves values between them, the catalogue
 * and the project table, without touching any widget of that window. bookingInputError is the gate
 * for a store; once it passes, bookingNumbers gives the values that catalogueUpkeep writes. The
 * catalogue and project functions read fields from the current row of the table they are given, so
 * a lookup has to put the table on the right row first. BookingKind supplies the column names and
 * decides whether category and VAT take part.
 */
#include "booking_rules.h"

#include "booking_kind.h"
#include "connection.h"
#include "dialogs.h"
#include "input_rules.h"
#include "table_lookup.h"
#include "ledger_store.h"
#include "number_format.h"

namespace zormina {

namespace {

const QString kName = QStringLiteral("NEV");

// Tests the trimmed text, so an input holding only spaces counts as empty.
bool blank(const QString& text) { return trimText(text).isEmpty(); }

}  // namespace

std::optional<QString> bookingAmountText(const BookingKind& kind, const BookingInputs& in) {
    std::vector<const QString*> parts = {&in.quantity, &in.price};
    if (kind.hasCategoryAndVat()) parts.push_back(&in.vat);
    for (const QString* p : parts)
        if (!isAmountText(*p)) return std::nullopt;
    // An empty input converts to no value, so this loop is what allows the optionals below to be
    // dereferenced without a test.
    for (const QString* p : parts)
        if (blank(*p)) return std::nullopt;
    double amount = *amountValue(in.quantity) * *amountValue(in.price);
    // VAT is an absolute sum for the whole booking, not a rate and not per unit: quantity 3, price
    // 100 and VAT 27 give 3 * 100 + 27 = 327.
    if (kind.hasCategoryAndVat()) amount += *amountValue(in.vat);
    return formatAmount(roundToCents(amount));
}

std::optional<QString> bookingInputError(const BookingKind& kind, const BookingInputs& in) {
    if (blank(in.project)) return QStringLiteral("Projekt megadása kötelező !");
    if (blank(in.name)) return QStringLiteral("Költség név megadása kötelező !");
    if (blank(in.amount)) return kind.amountRequiredMessage;
    if (!isAmountText(in.quantity))
        return QStringLiteral("Hibás formátumú a mennyiség adat (helyes formátum: 999999999,99) !");
    if (!isAmountText(in.price))
        return QStringLiteral("Hibás formátumú az egységár költség adat (helyes formátum: 999999999,99) !");
    // A work-time booking has no VAT input, so its text is not looked at.
    if (kind.hasCategoryAndVat() && !isAmountText(in.vat))
        return QStringLiteral("Hibás formátumú az ÁFA adat (helyes formátum: 999999999,99) !");
    if (!isAmountText(in.amount)) return kind.amountFormatMessage;
    return std::nullopt;
}

BookingNumbers bookingNumbers(const BookingInputs& in) {
    BookingNumbers n;
    n.quantity = amountValue(in.quantity);
    n.price = amountValue(in.price);
    n.vat = amountValue(in.vat);
    n.amount = amountValue(in.amount);
    return n;
}

std::optional<CataloguePull> pullFromCatalogue(const BookingKind& kind, Table& catalogue,
                                               const QString& name) {
    if (!namePrefixLookup(catalogue, kName, name, QStringLiteral("Költség keresés:"))) return std::nullopt;
    CataloguePull p;
    p.type = catalogue.fieldByName(QStringLiteral("TIP")).asString();
    p.unit = catalogue.fieldByName(kind.unitColumn()).asString();
    p.quantity = QStringLiteral("1");
    // The lookup has left the catalogue on the found row, and the fields are read from there. The
    // sum uses the stored numbers, not the formatted texts, and is rounded once at the end: price
    // 100 and VAT 27 give 127.
    const double price = catalogue.fieldByName(kind.priceColumn()).asFloat();
    p.price = formatAmount(price);
    double amount = price;
    if (kind.hasCategoryAndVat()) {
        p.category = catalogue.fieldByName(QStringLiteral("KAT")).asString();
        const double vat = catalogue.fieldByName(QStringLiteral("AFA")).asFloat();
        p.vat = formatAmount(vat);
        amount += vat;
    }
    p.amount = formatAmount(roundToCents(amount));
    return p;
}

bool catalogueWouldAdd(Table& catalogue, const QString& name) {
    try {
        catalogue.first();
        return !catalogue.locate(kName, name, {true, false});
    } catch (const DbError&) {
        // A failed lookup counts as a name to be added, as it does in catalogueUpkeep, so the
        // caller also checks the name against the catalogue's column.
        return true;
    }
}

bool catalogueUpkeep(const BookingKind& kind, Table& catalogue, const BookingInputs& in,
                     const BookingNumbers& numbers, const QString& recordDate) {
    // A longer name is enough to stop the addition: with "Cement 25 kg" in the catalogue, "Cement"
    // is not added.
    if (namePrefixLookup(catalogue, kName, in.name, QStringLiteral("Figyelem:"))) return false;
    catalogue.append();
    postFilled(catalogue, [&] {
        catalogue.fieldByName(kName).setAsString(in.name);
        catalogue.fieldByName(QStringLiteral("TIP")).setAsString(in.type);
        catalogue.fieldByName(kind.unitColumn()).setAsString(in.unit);
        catalogue.fieldByName(QStringLiteral("ARFRDAT")).setAsString(recordDate);
        catalogue.fieldByName(QStringLiteral("FELVDAT")).setAsString(recordDate);
        // An amount that was not given is left unset in the new item instead of being written as
        // 0.
        if (numbers.price) catalogue.fieldByName(kind.priceColumn()).setAsFloat(*numbers.price);
        if (kind.hasCategoryAndVat()) {
            catalogue.fieldByName(QStringLiteral("KAT")).setAsString(in.category);
            if (numbers.vat) catalogue.fieldByName(QStringLiteral("AFA")).setAsFloat(*numbers.vat);
            // The booking's gross price stands for the new item's gross unit price.
            if (numbers.amount) catalogue.fieldByName(QStringLiteral("BREGYSAR")).setAsFloat(*numbers.amount);
        }
    });
    return true;
}

QString bookingProjectNotFoundMessage() { return QStringLiteral("Nem található a projekt adatrekordja !"); }

bool locateBookingProject(Table& projects, const QString& projectText) {
    bool found = false;
    try {
        found = findProjectByPrefix(projects, projectText).has_value();
    } catch (const DbError&) {
        dialogs().info(QStringLiteral("Hiba történt !!!"));
    }
    if (!found) dialogs().info(bookingProjectNotFoundMessage());
    return found;
}

ProjectFacts projectFacts(Dataset& projects) {
    ProjectFacts f;
    f.subject = projects.fieldByName(QStringLiteral("TARGY")).asString();
    f.site = projects.fieldByName(QStringLiteral("HELYSZIN")).asString();
    // The order is a contract with BookingWindow::showFacts, which assigns the amounts to its
    // labels by index. The list needs one column for each element of ProjectFacts::amounts.
    const char* columns[] = {"TERVKTG", "TERVMIKTG", "TERVOSSZKTG", "AKTKTG", "AKTMIKTG", "AKTOSSZKTG"};
    for (size_t i = 0; i < f.amounts.size(); ++i) {
        const Field field = projects.fieldByName(QString::fromLatin1(columns[i]));
        f.amounts[i] = field.isNull() ? QStringLiteral("0") : formatAmount(field.asFloat());
    }
    return f;
}

ProjectFacts emptyProjectFacts() {
    ProjectFacts f;
    f.amounts.fill(QStringLiteral("0"));
    return f;
}

}  // namespace zormina
