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

inline QStringList pageTexts(const std::vector<Page>& pages) {
    QStringList l;
    for (const Page& p : pages) l << p.text();
    return l;
}

}  // namespace zormina::test
