// libFuzzer target for the check of a backup file: any bytes are read through (as a gzip file, or as
// the text inside one) without a crash, and are refused with the program's own message or taken;
// a file that is taken holds only what its columns take: in each table every key once, every text
// whole UTF-8 that latin2 holds, within its column's length, that the restore's escaping gives back
// unchanged, every number one its column holds; and as many rows as its last line says.
// Built only on request by tests/fuzz/run.sh, never by the project's build.
#include <mysql.h>
#include <zlib.h>

#include <QBuffer>
#include <QString>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "backup_reader.h"
#include "storable_text.h"

using namespace zormina;
using namespace zormina::backup;

namespace {

[[noreturn]] void broken(const char* what, std::string_view detail = {}) {
    fprintf(stderr, "BROKEN: %s %.*s\n", what, int(detail.size()), detail.data());
    abort();
}

QByteArray compressed(const uint8_t* data, size_t size) {
    QByteArray out(qsizetype(compressBound(uLong(size)) + 64), '\0');
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) broken("deflate");
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

}  // namespace

// The client library's escaping wants its character sets, which it sets up with its first handle.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static MYSQL* handle = mysql_init(nullptr);
    return handle ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte: 'G' takes the rest as the file itself, anything else as the text inside it.
    const QByteArray file = data[0] == 'G'
                                ? QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1))
                                : compressed(data + 1, size - 1);
    QBuffer device;
    device.setData(file);
    device.open(QIODevice::ReadOnly);

    std::vector<std::unordered_set<std::int32_t>> keys(formats().size());
    std::string text, escaped;
    qint64 rows = 0;
    std::string repeated;
    auto check = [&](const Format& f, const std::vector<Token>& values, qint64 n) {
        const size_t columns = f.kinds.size();
        if (values.size() != size_t(n) * columns) broken("values of a statement");
        rows += n;
        for (size_t i = 0; i < values.size(); ++i) {
            const size_t c = i % columns;
            const Token& v = values[i];
            if (v.type == Token::Null) {
                if (f.kinds[c] == Kind::Key) broken("a NULL key");
                continue;
            }
            switch (f.kinds[c]) {
                case Kind::Text: {
                    if (v.type != Token::String) broken("a text column's value", v.text);
                    unescape(v.text, text);
                    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
                    if (s.toUtf8() != QByteArray(text.data(), qsizetype(text.size())))
                        broken("no UTF-8 taken", v.text);
                    if (firstUnstorableCharacter(s)) broken("a character latin2 does not hold", v.text);
                    if (s.size() > f.lengths[c]) broken("a text longer than its column", v.text);
                    escaped.resize(text.size() * 2 + 1);
                    escaped.resize(
                        mysql_escape_string(escaped.data(), text.data(), (unsigned long)text.size()));
                    std::string back;
                    unescape(escaped, back);
                    if (back != text) broken("escaped again, the text changed", v.text);
                    break;
                }
                case Kind::Real:
                case Kind::Float: {
                    if (v.type != Token::Number) broken("a number column's value", v.text);
                    double d = 0;
                    const auto r = std::from_chars(v.text.data(), v.text.data() + v.text.size(), d);
                    if (r.ptr != v.text.data() + v.text.size()) broken("a number read in part", v.text);
                    if (r.ec == std::errc() && !std::isfinite(d)) broken("a number no double holds", v.text);
                    if (r.ec == std::errc() && f.kinds[c] == Kind::Float && std::fabs(d) > FLT_MAX)
                        broken("a number single precision does not hold", v.text);
                    break;
                }
                case Kind::Key: {
                    long long k = 0;
                    const auto r = std::from_chars(v.text.data(), v.text.data() + v.text.size(), k);
                    if (r.ec != std::errc() || r.ptr != v.text.data() + v.text.size() || k < INT32_MIN ||
                        k > INT32_MAX)
                        broken("a key the INT column does not hold", v.text);
                    // Rows out of the order of their keys are handed on before the table's end, where
                    // a key that came twice among them is found: only a file taken has each once.
                    if (!keys[size_t(&f - formats().data())].insert(std::int32_t(k)).second)
                        repeated = v.text;
                    break;
                }
            }
        }
    };
    try {
        const Outcome out = readBackupData(device, QStringLiteral("fuzz.sql.gz"), check, {});
        if (out.cancelled) broken("cancelled without being asked");
        if (out.totalRows() != rows) broken("rows counted otherwise than given");
        if (!repeated.empty()) broken("a key twice in a table", repeated);
    } catch (const BackupError& e) {
        if (!e.message().contains(QStringLiteral("fuzz.sql.gz"))) broken("a message without the file's name");
    }
    return 0;
}
