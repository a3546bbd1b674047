/*
 * Reads the two text files of an update and compares versions. Both have one value on each line
 * behind a label of fixed width, but the request's lines are uuencoded while the server
 * information is plain UTF-8. readRequest() stops at the first bad value, whereas readServerInfo()
 * leaves missing values empty.
 */
#include "update_logic.h"

#include <QList>

namespace zormina::updater {

namespace {

// The mask maps both the space and the backquote to 0, the two usual ways to write a zero.
unsigned uuValue(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c) - 32) & 0x3F; }

// Splits on CR LF, LF or CR, as a text reader does; a final line end opens no further line.
QList<QByteArray> textLines(const QByteArray& content) {
    QList<QByteArray> lines;
    QByteArray current;
    // Tells an unfinished last line from a final line end: "a\n" is one line and "a\n\nb" is
    // three, the blank one keeping its place in the numbering.
    bool pending = false;
    for (qsizetype i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '\r' || c == '\n') {
            lines.append(current);
            current.clear();
            pending = false;
            if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
        } else {
            current.append(c);
            pending = true;
        }
    }
    if (pending) lines.append(current);
    return lines;
}

bool isDigits(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// Compares the digits as text, so numbers of any length cannot overflow. "007" against "10"
// becomes "7" against "10", and the shorter one is smaller; "000" keeps one zero.
int compareNumbers(QStringView a, QStringView b) {
    while (a.size() > 1 && a.front() == u'0') a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0') b = b.mid(1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b, Qt::CaseSensitive);
}

}  // namespace

// The first character gives the byte count, then four characters make three bytes: "#0V%T" has
// count 3 and decodes to "Cat". Characters missing at the end count as 0, so a shortened line
// still gives the full count.
QByteArray uudecodeLine(const QByteArray& line) {
    if (line.isEmpty()) return {};
    const int count = static_cast<int>(uuValue(line[0]));
    QByteArray out;
    out.reserve(count + 2);
    for (qsizetype pos = 1; out.size() < count; pos += 4) {
        unsigned v[4];
        for (int k = 0; k < 4; ++k) v[k] = pos + k < line.size() ? uuValue(line[pos + k]) : 0;
        out.append(static_cast<char>((v[0] << 2) | (v[1] >> 4)));
        out.append(static_cast<char>(((v[1] & 0x0F) << 4) | (v[2] >> 2)));
        out.append(static_cast<char>(((v[2] & 0x03) << 6) | v[3]));
    }
    // Groups of three may overshoot by up to two bytes; a count of 1 appends three and keeps one.
    out.truncate(count);
    return out;
}

// The first 18 characters are the label; a line with nothing after them gives an empty value.
QString valueOf(const QString& textLine) { return textLine.size() > 18 ? textLine.mid(18) : QString(); }

// Refuses separators, colons and control characters, so the name cannot lead to another directory.
// Dots inside a name, as in "a..b", are fine.
bool isBareFileName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 32 || c.unicode() == 127) return false;
    }
    return true;
}

RequestReadResult readRequest(const QByteArray& content) {
    RequestReadResult result;
    const QList<QByteArray> lines = textLines(content);
    auto value = [&](int index) -> QString {
        if (index >= lines.size()) return {};
        return valueOf(QString::fromLatin1(uudecodeLine(lines[index])));
    };
    UpdateRequest& r = result.request;
    QString* fields[] = {&r.programName, &r.version,      &r.edition,   &r.serverDirectory,
                         &r.infoFileName, &r.afterRun,    &r.proxyUsing};
    for (int i = 0; i < 7; ++i) {
        const QString v = value(i);
        if (v.isEmpty()) return result;
        // Index 4 is infoFileName. If it is "../x", the result is not ok, linesRead stays 4 and
        // the first four fields are filled.
        if (i == 4 && !isBareFileName(v)) return result;
        *fields[i] = v;
        result.linesRead = i + 1;
    }
    // Any value but "0" makes the five proxy lines that follow compulsory, twelve lines in all.
    if (r.proxyUsing != u"0") {
        for (int i = 7; i < 12; ++i) {
            const QString v = value(i);
            if (v.isEmpty()) return result;
            r.proxy.append(v);
            result.linesRead = i + 1;
        }
    }
    result.ok = true;
    return result;
}

ServerInfo readServerInfo(const QByteArray& content) {
    const QList<QByteArray> lines = textLines(content);
    auto value = [&](int index) -> QString {
        return index < lines.size() ? valueOf(QString::fromUtf8(lines[index])) : QString();
    };
    return {value(0), value(1), value(2), value(3), value(4), value(5)};
}

// The heading, the order and the line ends are part of what is signed; changing any of them
// invalidates existing signatures.
QByteArray signedInformation(const ServerInfo& info) {
    // No value holds a line break (each is read from one line), so the lines cannot be shifted.
    QByteArray out("Zormina update information 1\n");
    for (const QString* value : {&info.programName, &info.version, &info.edition, &info.archiveName, &info.signature})
        out += value->toUtf8() + '\n';
    return out;
}

// Compares part by part, as numbers where both parts are digits: "1.10" is above "1.9" and "1.02"
// equals "1.2". When all common parts are equal the longer version is higher, so "1.2" is below
// "1.2.0".
int compareVersions(const QString& a, const QString& b) {
    const QList<QStringView> pa = QStringView(a).split(u'.');
    const QList<QStringView> pb = QStringView(b).split(u'.');
    const qsizetype common = std::min(pa.size(), pb.size());
    for (qsizetype i = 0; i < common; ++i) {
        const int c = isDigits(pa[i]) && isDigits(pb[i]) ? compareNumbers(pa[i], pb[i])
                                                          : pa[i].compare(pb[i], Qt::CaseSensitive);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    if (pa.size() == pb.size()) return 0;
    return pa.size() < pb.size() ? -1 : 1;
}

}  // namespace zormina::updater
