// libFuzzer target for the text import's reading: any bytes are decoded, split into lines and fields
// without a crash, and any row of texts written as a list writes it (quoted when it holds a semicolon,
// a quote or a line break, inner quotes doubled; the reports' csvField) reads back as the same row.
// Built only on request by tests/fuzz/run.sh, never by the project's build.
#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>

#include "text_import.h"

using namespace zormina;

namespace {

// The list's field, as the reports write it (checked against the real writer in the reports' tests).
QString listField(const QString& value) {
    for (QChar c : value)
        if (c == u';' || c == u'"' || c == u'\r' || c == u'\n')
            return u'"' + QString(value).replace(u'"', QStringLiteral("\"\"")) + u'"';
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& line : splitImportLines(decodeImportText(bytes))) splitImportFields(line);

    // The input as texts: a 0 byte ends a field, three fields make a row.
    const QList<QByteArray> parts = bytes.split('\0');
    QList<QStringList> rows;
    QString file;
    for (qsizetype i = 0; i + 3 <= parts.size(); i += 3) {
        QStringList row, written;
        for (qsizetype j = 0; j < 3; ++j) {
            row << QString::fromUtf8(parts[i + j]);
            written << listField(row.last());
        }
        rows << row;
        file += written.join(u';') + QStringLiteral("\r\n");
    }
    const QStringList lines = splitImportLines(file);
    if (lines.size() != rows.size()) {
        fprintf(stderr, "BROKEN: %lld lines for %lld rows\n", (long long)lines.size(), (long long)rows.size());
        abort();
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (splitImportFields(lines[i]) != rows[i]) {
            fprintf(stderr, "BROKEN: row %lld reads back otherwise\n", (long long)i);
            abort();
        }
    }
    return 0;
}
