// libFuzzer targets for what the updater reads from outside: the names of an archive's entries and
// update.ini. Built only on request by tests/fuzz/run.sh, never by the project's build.
//
//   FUZZ_ARCHIVE_NAMES: the input, split at line breaks, names up to four entries of an archive;
//     whatever extractArchive does, nothing may appear outside the target folder.
//   FUZZ_UPDATE_INI: the input is an update.ini (read by the INI reader that zormina.ini is read with
//     too); a value line taken from it must come back as written, and a value written into it with
//     the writer must read back as it is, every other setting as before.
#include <zip.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "ini_file.h"
#include "updater/archive.h"
#include "updater/settings.h"

using namespace zormina::updater;

namespace {

[[noreturn]] void broken(const char* what, const QString& detail) {
    fprintf(stderr, "BROKEN: %s: %s\n", what, qPrintable(detail));
    abort();
}

#ifdef FUZZ_ARCHIVE_NAMES
QStringList everythingUnder(const QString& dir) {
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next().mid(dir.size());
    out.sort();
    return out;
}

void fuzzArchiveNames(const uint8_t* data, size_t size) {
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/fuzz-archive-XXXXXX"));
    static const bool prepared = [] {
        QDir().mkpath(root.filePath(QStringLiteral("app")));
        QDir().mkpath(root.filePath(QStringLiteral("work")));
        return QDir::setCurrent(root.filePath(QStringLiteral("work")));
    }();
    if (!prepared) abort();
    const QString zipPath = root.filePath(QStringLiteral("u.zip"));
    const QList<QByteArray> names = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) abort();
    int added = 0;
    for (const QByteArray& name : names) {
        if (added == 4 || name.isEmpty()) break;
        zip_source_t* source = zip_source_buffer(zip, "x", 1, 0);
        const bool directory = name.endsWith('/');
        const zip_int64_t index = directory ? zip_dir_add(zip, name.constData(), ZIP_FL_ENC_RAW)
                                            : zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_RAW);
        if (directory || index < 0) zip_source_free(source);
        if (index >= 0) ++added;
    }
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        return;
    }
    extractArchive(zipPath, root.filePath(QStringLiteral("app")));
    // libzip writes no file for an archive without entries.
    const QStringList outside = everythingUnder(root.path()).filter(QRegularExpression(QStringLiteral("^/(?!app/|u\\.zip$)")));
    if (outside != QStringList{QStringLiteral("/app"), QStringLiteral("/work")})
        broken("written outside the target", outside.join(u' '));
    QDir(root.filePath(QStringLiteral("app"))).removeRecursively();
    QDir().mkpath(root.filePath(QStringLiteral("app")));
}
#endif

#ifdef FUZZ_UPDATE_INI
void fuzzUpdateIni(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    parseSettings(content);  // any text: no crash
    // The first line of the input as a password: read back as written, the lines after it intact.
    const QByteArray line = content.left(content.indexOf('\n') < 0 ? content.size() : content.indexOf('\n'));
    if (line.contains('\r')) return;
    const UpdaterSettings s = parseSettings("[ftp]\npassword=" + line + "\nuser=u\n[release]\npublic_key=K\n");
    // Decoded as inside a line: a byte order mark at the start of a text is dropped, in a line kept.
    const QString written = QString::fromUtf8("=" + line).mid(1);
    QString expected = written.trimmed();
    if (expected.size() >= 2 && expected.startsWith(u'"') && expected.endsWith(u'"')) expected = expected.mid(1, expected.size() - 2);
    if (s.password != expected) broken("password", s.password + QStringLiteral(" != ") + expected);
    if (s.user != u"u" || s.publicKey != u"K") broken("lines after the value", s.user + u' ' + s.publicKey);

    // The first line written as the password into the input.
    zormina::ini::IniFile file = zormina::ini::IniFile::fromContent(content);
    const QString& value = written;
    if (!file.setValue(u"ftp", u"password", value)) broken("not written", value);
    const UpdaterSettings before = parseSettings(content);
    const UpdaterSettings after = parseSettings(file.content());
    if (after.password != value) broken("written password", after.password + QStringLiteral(" != ") + value);
    if (after.host != before.host || after.port != before.port || after.user != before.user ||
        after.directory != before.directory || after.tls != before.tls || after.caFile != before.caFile ||
        after.publicKey != before.publicKey)
        broken("other settings changed by the writer", QString::fromUtf8(file.content()));
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
#ifdef FUZZ_ARCHIVE_NAMES
    fuzzArchiveNames(data, size);
#endif
#ifdef FUZZ_UPDATE_INI
    fuzzUpdateIni(data, size);
#endif
    return 0;
}
