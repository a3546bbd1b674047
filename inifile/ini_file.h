// The INI files of an installation (zormina.ini, update.ini), read as a person wrote them. Both
// programs read their settings with it; it knows no setting of either.
//
// A file is lines separated by LF (a CR before it belongs to no value), in UTF-8, a byte order mark
// at its start skipped. A line, without the blanks around it, is
//   - blank, or a comment: it begins with ';' or '#';
//   - a section header: it begins with '[' and ends with ']'; the name is what stands between them,
//     without blanks around it;
//   - an entry "key = value": the key is the text before the first '=' (not empty); the value is
//     everything after it, without the blanks around it; a value that begins and ends with a double
//     quote is what stands between the two (so blanks or quotes around a value are kept in quotes).
//     No other character has a meaning: a backslash, '@', ',', ';', '%' or a quote inside a value is
//     part of it, and no value continues on the next line;
//   - anything else is skipped.
// An entry belongs to the section of the header above it; entries above the first header belong to
// no section and are never read. Names are compared as written (case matters). When a key stands
// twice in a section, the later line wins; sections of the same name are one section.
//
// A file larger than kMaxFileSize, or one that cannot be read, reads as having no entries, and is
// never written over: settings files are a few kilobytes, and a stray large file must neither hang
// nor exhaust a program at its start.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <utility>

namespace zormina::ini {

class IniFile {
public:
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

    enum class Status {
        Read,        // read whole (also an empty file)
        Missing,     // no such file: reads as empty, and is made when written
        TooLarge,    // over kMaxFileSize: reads as empty, never written
        Unreadable,  // not a file, or no right to read it: reads as empty, never written
    };

    IniFile() = default;
    // The file's content, as read from a file of that content.
    static IniFile fromContent(const QByteArray& content);
    // The file at `path`; never fails, see status().
    static IniFile load(const QString& path);

    Status status() const { return status_; }

    bool contains(QStringView section, QStringView key) const;
    // The value of the entry, or `fallback` when there is none (an entry written empty reads empty).
    QString value(QStringView section, QStringView key, const QString& fallback = QString()) const;
    // The value read as a whole number from `min` to `max`; `fallback` when the entry is missing,
    // empty, not a whole number or out of that range.
    int number(QStringView section, QStringView key, int fallback, int min, int max) const;

    // Whether a value can be written so that it reads back as it is: any text without a line break.
    static bool isWritable(QStringView value);
    // Sets the entry in the content: the line that is read now is replaced, else a line is added at
    // the end of the section (the section is added at the end of the file when there is none). Every
    // other line stays as it was, comments too. The value is put in double quotes where it would
    // not read back otherwise (blanks around it, quotes around it). False, and nothing changed, when
    // the value has a line break or the names are not ones a line can hold.
    bool setValue(QStringView section, QStringView key, QStringView value);
    // The content with the changes made by setValue.
    const QByteArray& content() const { return content_; }
    // Writes the content into `path` in one step (a new file in its place; a file that is there keeps
    // its permissions). False when the file was too large or unreadable when it was loaded, when
    // the content has grown too large to be read again, or when the file cannot be written.
    bool save(const QString& path) const;

private:
    void index();

    QByteArray content_;
    Status status_ = Status::Missing;
    QHash<std::pair<QString, QString>, QString> values_;
};

}  // namespace zormina::ini
