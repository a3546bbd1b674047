#include "ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

namespace zormina::ini {

namespace {

constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");

// One line of the content: where its bytes are, and what it says.
struct Line {
    enum class Kind { Other, Header, Entry };
    qsizetype begin = 0;  // its first byte (after a byte order mark)
    qsizetype end = 0;    // one past its last byte; the LF after it is not part of it
    Kind kind = Kind::Other;
    QString name;         // a header's section
    QString key;          // an entry's key, and its value
    QString value;
};

// Reads the line of the bytes [begin, end).
Line readLine(const QByteArray& content, qsizetype begin, qsizetype end) {
    Line out;
    out.begin = begin;
    out.end = end;
    const QString text = QString::fromUtf8(QByteArrayView(content).sliced(begin, end - begin));
    const QStringView line = QStringView(text).trimmed();
    if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) return out;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
        out.kind = Line::Kind::Header;
        out.name = line.sliced(1, line.size() - 2).trimmed().toString();
        return out;
    }
    const qsizetype equals = line.indexOf(u'=');
    if (equals <= 0) return out;
    QStringView value = line.sliced(equals + 1).trimmed();
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')) value = value.sliced(1, value.size() - 2);
    out.kind = Line::Kind::Entry;
    out.key = line.first(equals).trimmed().toString();
    out.value = value.toString();
    return out;
}

// Calls `each(line, section)` for every line in order; `section` is the section the line is in,
// nullopt above the first header.
template <typename Each>
void scan(const QByteArray& content, Each&& each) {
    std::optional<QString> section;
    qsizetype begin = content.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (begin <= content.size()) {
        qsizetype end = content.indexOf('\n', begin);
        if (end < 0) end = content.size();
        const Line line = readLine(content, begin, end);
        if (line.kind == Line::Kind::Header) section = line.name;
        each(line, section);
        begin = end + 1;
    }
}

bool hasLineBreak(QStringView text) {
    return text.contains(u'\n') || text.contains(u'\r');
}

}  // namespace

IniFile IniFile::fromContent(const QByteArray& content) {
    IniFile file;
    file.content_ = content;
    file.status_ = Status::Read;
    file.index();
    return file;
}

IniFile IniFile::load(const QString& path) {
    IniFile file;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        file.status_ = Status::Missing;
        return file;
    }
    // Only a plain file is read: a folder, a device or a pipe named as settings would fail or hang.
    if (!info.isFile()) {
        file.status_ = Status::Unreadable;
        return file;
    }
    if (info.size() > kMaxFileSize) {
        file.status_ = Status::TooLarge;
        return file;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        file.status_ = Status::Unreadable;
        return file;
    }
    const QByteArray content = f.read(kMaxFileSize + 1);  // a file that grew meanwhile stops here
    if (f.error() != QFileDevice::NoError) {
        file.status_ = Status::Unreadable;
        return file;
    }
    if (content.size() > kMaxFileSize) {
        file.status_ = Status::TooLarge;
        return file;
    }
    file = fromContent(content);
    return file;
}

void IniFile::index() {
    values_.clear();
    scan(content_, [this](const Line& line, const std::optional<QString>& section) {
        if (line.kind == Line::Kind::Entry && section) values_.insert({*section, line.key}, line.value);
    });
}

bool IniFile::contains(QStringView section, QStringView key) const {
    return values_.contains({section.toString(), key.toString()});
}

QString IniFile::value(QStringView section, QStringView key, const QString& fallback) const {
    const auto it = values_.constFind({section.toString(), key.toString()});
    return it == values_.constEnd() ? fallback : *it;
}

int IniFile::number(QStringView section, QStringView key, int fallback, int min, int max) const {
    bool ok = false;
    const int n = value(section, key).toInt(&ok);
    return ok && n >= min && n <= max ? n : fallback;
}

bool IniFile::isWritable(QStringView value) {
    return !hasLineBreak(value);
}

bool IniFile::setValue(QStringView section, QStringView key, QStringView value) {
    if (section.isEmpty() || section != section.trimmed() || hasLineBreak(section)) return false;
    if (key.isEmpty() || key != key.trimmed() || hasLineBreak(key) || key.contains(u'=') || key.startsWith(u';') ||
        key.startsWith(u'#') || key.startsWith(u'['))
        return false;
    if (!isWritable(value)) return false;

    const bool quoted = value != value.trimmed() || (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'));
    const QByteArray entry = key.toUtf8() + '=' + (quoted ? '"' + value.toUtf8() + '"' : value.toUtf8());
    const qsizetype firstBreak = content_.indexOf('\n');
    const QByteArray eol = firstBreak > 0 && content_.at(firstBreak - 1) == '\r' ? "\r\n" : "\n";

    // The line read now, else the last line of the section's last part that is not blank.
    std::optional<Line> entryLine, sectionLast;
    scan(content_, [&](const Line& line, const std::optional<QString>& in) {
        if (!in || *in != section) return;
        if (line.kind == Line::Kind::Entry && line.key == key) entryLine = line;
        const bool blank = QByteArrayView(content_).sliced(line.begin, line.end - line.begin).trimmed().isEmpty();
        if (line.kind == Line::Kind::Header || !blank) sectionLast = line;
    });

    if (entryLine) {
        qsizetype end = entryLine->end;
        if (end > entryLine->begin && content_.at(end - 1) == '\r') --end;  // its CR LF stays
        content_.replace(entryLine->begin, end - entryLine->begin, entry);
    } else if (sectionLast) {
        if (sectionLast->end < content_.size())
            content_.insert(sectionLast->end + 1, entry + eol);
        else
            content_.append(eol + entry);
    } else {
        QByteArray added;
        if (!content_.isEmpty() && content_ != kByteOrderMark) {
            if (!content_.endsWith('\n')) added += eol;
            added += eol;
        }
        added += '[' + section.toUtf8() + ']' + eol + entry + eol;
        content_.append(added);
    }
    index();
    return true;
}

bool IniFile::save(const QString& path) const {
    if (status_ == Status::TooLarge || status_ == Status::Unreadable) return false;
    if (content_.size() > kMaxFileSize) return false;  // it could not be read again
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(content_);
    return f.commit();
}

}  // namespace zormina::ini
