// What the report tests share: a database with the schema and a few rows, the data module with
// every table open, a fixed clock for the date-time item, and the texts of laid-out pages.
#pragma once

#include <QDateTime>
#include <QtTest>

#include "data_module.h"
#include "report.h"
#include "window_test_env.h"

namespace zormina::test {

inline const QDateTime& fixedNow() {
    static const QDateTime t(QDate(2024, 3, 15), QTime(9, 5, 7));
    return t;
}

// The footer of page n as the fixed clock prints it.
inline QString footer(int n) { return QStringLiteral("2024.03.15 9:05:07 Zormina %1. oldal").arg(n); }

class ReportEnv : public WindowTestEnv {
public:
    explicit ReportEnv(const std::function<void(TestDb&)>& seed = {}) : WindowTestEnv(seed) {
        setReportClock([] { return fixedNow(); });
    }
    ~ReportEnv() { setReportClock({}); }

    // Opens one of the data module's queries on text.
    static void openQuery(Query* q, const QString& text) {
        q->close();
        q->setSql(text);
        q->open();
    }
};

// Rows into a table of the test's database: values in the order of columns, nullptr for NULL.
inline void insertRows(TestDb& db, const QString& table, const QStringList& columns,
                       const QList<QVariantList>& rows) {
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    for (const QVariantList& r : rows)
        db.run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(u','), marks.join(u',')), r);
}

inline QStringList pageTexts(const std::vector<Page>& pages) {
    QStringList l;
    for (const Page& p : pages) l << p.text();
    return l;
}

}  // namespace zormina::test
