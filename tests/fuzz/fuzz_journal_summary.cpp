// libFuzzer target for the change journal's reading of an entry's values (ADATOK), which any
// account that may add entries writes as it likes: any bytes, read as the window reads the column,
// give the parts, the summary, the grid's texts and the tooltip without a crash; the grid's texts
// are on one line and as long as a cell shows at most; the tooltip shows no markup of the values; the
// printed lines of the parts hold no line break and give back the parts; the summary is the
// printed table's, and grows with the values at most a few times their length.
// Built only on request by tests/fuzz/run.sh, never by the project's build.
#include <QTextDocument>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "journal_print.h"
#include "journal_rules.h"

using namespace zormina;
using namespace zormina::journal;

namespace {

[[noreturn]] void broken(const char* what) {
    fprintf(stderr, "BROKEN: %s\n", what);
    abort();
}

// The characters at which a grid's cell starts a new line.
bool breaksLine(QChar c) { return c == u'\n' || c == u'\r' || c == QChar::LineSeparator; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte: one of the five kinds, or (any other value) the kind is the text up to the
    // first 0 byte. The rest are the values, decoded as the window's reading decodes a column.
    static const QString kinds[] = {kNew, kChanged, kRemoved, kImport, kRestore};
    const char* rest = reinterpret_cast<const char*>(data + 1);
    size_t restSize = size - 1;
    QString kind;
    if (data[0] < std::size(kinds)) {
        kind = kinds[data[0]];
    } else {
        const char* nul = static_cast<const char*>(memchr(rest, 0, restSize));
        const size_t kindSize = nul ? size_t(nul - rest) : restSize;
        kind = QString::fromUtf8(rest, qsizetype(kindSize));
        rest += nul ? kindSize + 1 : kindSize;
        restSize -= nul ? kindSize + 1 : kindSize;
    }
    const QString values = QString::fromUtf8(rest, qsizetype(restSize));

    Entry e;
    e.key.time = QStringLiteral("2024-03-05 14:07:09.123456");
    e.account = e.host = e.table = e.operation = kind;
    e.parts = changeParts(kind, values);
    const QString summary = e.summary();
    if (changeSummary(kind, values) != summary) broken("the summary is not that of the parts");
    // The grid's texts: the summary and the entry's other texts, each on one line, of a length that
    // paints at once (a line break shown as three characters).
    for (const QString& text : {summary, kind}) {
        const QString line = oneLine(text);
        for (QChar c : line)
            if (breaksLine(c)) broken("the grid's text breaks the line");
        if (line.size() > 3 * kOneLineMost + 1) broken("the grid's text is longer than a cell shows");
    }
    // The tooltip: plain text, or the text escaped in a paragraph that keeps its blanks, and no other
    // markup; bounded.
    const QString tip = toolTipText(e.parts);
    if (Qt::mightBeRichText(tip)) {
        const QString open = QStringLiteral("<p style='white-space:pre'>"), close = QStringLiteral("</p>");
        if (!tip.startsWith(open) || !tip.endsWith(close) ||
            tip.indexOf(u'<', open.size()) != tip.size() - close.size())
            broken("the tooltip holds markup of the values");
    }
    if (tip.size() > 6 * kToolTipMost + 40) broken("the tooltip is longer than it shows");
    // Numbers are shown at most a few times as long as written ("1e14" as 15 digits), a line break
    // as three characters; never more.
    if (summary.size() > 8 * values.size() + 8) broken("the summary grows faster than the values");

    // The print: the entry's line, then each part's lines; the table form's summary.
    MemoryRows lines(printLineFields()), table(printEntryFields());
    fillPrintRows({e}, lines, table);
    if (lines.recordCount() < 1 + e.parts.size() || table.recordCount() != 1) broken("printed rows missing");
    lines.first();
    lines.next();
    for (const QString& part : e.parts) {
        // The print's rows hold texts as UTF-8: a lone half of a pair (a "\ud800" of the values) is
        // printed as U+FFFD.
        QString normal = QString::fromUtf8(part.toUtf8());
        normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        QStringList got;
        for (bool firstLine = true; !lines.eof(); firstLine = false) {
            const QString first = lines.fieldByName(QStringLiteral("SOR")).asString();
            if (!firstLine && !lines.fieldByName(QStringLiteral("SOR")).isNull()) break;
            const QString line =
                firstLine ? first : lines.fieldByName(QStringLiteral("FOLYTATAS")).asString();
            for (QChar c : line)
                if (c == u'\n' || c == u'\r') broken("a printed line holds a line break");
            got << line;
            lines.next();
        }
        if (got.join(u'\n') != normal) broken("the printed lines are not the part");
    }
    if (!lines.eof()) broken("printed lines beyond the parts");
    table.first();
    if (table.fieldByName(QStringLiteral("VALTOZAS")).asString() != QString::fromUtf8(summary.toUtf8()))
        broken("the printed table's summary is not the summary");
    return 0;
}
