/*
 * Writes the request that tells the updater what to fetch and starts the updater as a process of
 * its own. The text lines pass through asciiBytes and uuencodeLine one by one, and
 * writeRequestFile stores the result in one go. startUpdater hands over only the relative file
 * name, so the request must be written first and the working directory must not change in between.
 * No state is kept between the calls; failures come back as text, except for an overlong line,
 * which throws.
 */
#include "update_request.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <stdexcept>

#include "zormina_version.h"

namespace zormina::update {

namespace {

// Turns six bits into a printable character: 1 gives '!', 63 gives '_' (code 95). Zero would give
// a space, so '`' takes its place.
char uuChar(unsigned value) {
    value &= 0x3F;
    return value == 0 ? '`' : static_cast<char>(32 + value);
}

QString executableName(const char* base) {
    QString name = QString::fromLatin1(base);
#ifdef Q_OS_WIN
    name += QLatin1String(".exe");
#endif
    return name;
}

}  // namespace

QByteArray asciiBytes(QStringView text) {
    QByteArray out;
    // Goes by code points, so a character that UTF-16 stores as a surrogate pair gives one '?' and
    // not two.
    const QList<uint> codePoints = text.toUcs4();
    out.reserve(codePoints.size());
    for (uint cp : codePoints) out.append(cp < 128 ? static_cast<char>(cp) : '?');
    return out;
}

QByteArray uuencodeLine(const QByteArray& bytes) {
    if (bytes.size() > kMaxLineBytes)
        throw std::length_error("uuencodeLine: a line holds at most 63 bytes");
    QByteArray out;
    // One count character plus four for each started group of three: 4 bytes need 1 + 2 * 4 = 9.
    out.reserve(1 + (bytes.size() + 2) / 3 * 4);
    // Empty input ends with this character alone, a space.
    out.append(static_cast<char>(32 + bytes.size()));
    // A short last group is filled up with zero bytes and still gives four characters; the count
    // character tells how many bytes are real. For "abc" (97, 98, 99) the six-bit values are 24,
    // 22, 9 and 35, written as "86)C".
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const unsigned b0 = static_cast<unsigned char>(bytes[i]);
        const unsigned b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const unsigned b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        out.append(uuChar(b0 >> 2));
        out.append(uuChar(((b0 & 0x03) << 4) | (b1 >> 4)));
        out.append(uuChar(((b1 & 0x0F) << 2) | (b2 >> 6)));
        out.append(uuChar(b2 & 0x3F));
    }
    return out;
}

QString zorminaExecutableName() { return executableName("Zormina"); }

QString updaterExecutableName() { return executableName("Update"); }

QStringList requestTextLines() {
    // Each label is padded to 18 characters, so every value begins at the 19th. A whole line must
    // fit into kMaxLineBytes, which leaves 45 characters for a value; a longer one makes
    // uuencodeLine throw.
    return {
        QStringLiteral("PROGRAM NAME    : Zormina - SQL"),
        QStringLiteral("PROGRAM VERSION : ") + QLatin1String(kProgramVersion),
        QStringLiteral("PROGRAM TYPE    : FULL"),
        QStringLiteral("SERVER DIR      : anon_ftp/updatesb"),
        QStringLiteral("SERVER INF FILE : 773asw-zormina.cfg"),
        QStringLiteral("AFTER RUN       : ") + zorminaExecutableName(),
        QStringLiteral("PROXY USING     : 0"),
        QStringLiteral("PROXY HOST      : Nil"),
        QStringLiteral("PROXY USER      : Nil"),
        QStringLiteral("PROXY PASSWORD  : Nil"),
        QStringLiteral("PROXY PORT      : Nil"),
        QStringLiteral("PROXY TYPE      : Nil"),
    };
}

bool writeRequestFile(const QString& path, QString* errorText) {
    QByteArray content;
    for (const QString& line : requestTextLines()) {
        content += uuencodeLine(asciiBytes(line));
        content += "\r\n";
    }
    QSaveFile file(path);
    // Lets the file be written in place when the folder permits no temporary file beside it; the
    // replacement is then not atomic.
    file.setDirectWriteFallback(true);
    // The order matters: commit() runs only after every byte was accepted, and a failure before it
    // drops the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        if (errorText) *errorText = file.errorString();
        return false;
    }
    return true;
}

QStringList updaterCandidates(const QString& programFolder) {
    QStringList out;
    for (const QString& folder : {programFolder, QDir::currentPath()}) {
        // An empty folder would make QDir mean the working directory, which has its own turn.
        if (folder.isEmpty()) continue;
        // Cleaning the path makes "/a/b/" and "/a/./b" the same text, so the comparison below
        // finds the duplicate.
        const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(updaterExecutableName()));
        if (!out.contains(path)) out << path;
    }
    return out;
}

UpdaterStart startUpdater(const QString& programFolder) {
    UpdaterStart out;
    const QStringList candidates = updaterCandidates(programFolder);
    for (const QString& path : candidates) {
        // The first candidate that is a file decides. If it can't be started, the error is
        // returned and the next candidate is not tried.
        if (!QFileInfo(path).isFile()) continue;
        out.program = path;
        QProcess process;
        process.setProgram(path);
        process.setArguments({QString::fromLatin1(kRequestFileName)});
        // A detached process outlives this QProcess object and the program itself.
        out.started = process.startDetached();
        if (!out.started) {
            const QString reason = process.errorString();
            out.error = reason.isEmpty() ? QDir::toNativeSeparators(path)
                                         : QStringLiteral("%1 (%2)").arg(QDir::toNativeSeparators(path), reason);
        }
        return out;
    }
    // Reached only when no candidate is a file; program stays empty, which tells this case from a
    // failed start.
    QStringList shown;
    for (const QString& path : candidates) shown << QDir::toNativeSeparators(path);
    out.error = QStringLiteral("nem található: %1").arg(shown.join(QStringLiteral(", ")));
    return out;
}

}  // namespace zormina::update
