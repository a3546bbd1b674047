// The hand-over from Zormina to the updater: the request file "update.nfo" and the start of Update.
//
// Use from the "Frissítés" menu item:
//     QString error;
//     if (!zormina::update::writeRequestFile(zormina::update::kRequestFileName, &error))
//         -> show `error` in the default error box, start nothing, keep running;
//     zormina::update::startUpdater();   // its result is not examined
//     -> end Zormina at once, without the closing question.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace zormina::update {

// Name of the request file, relative to the current working directory.
inline constexpr char kRequestFileName[] = "update.nfo";

// The longest text that encodes into one line.
inline constexpr int kMaxLineBytes = 63;

// The text as ASCII bytes; every character outside ASCII becomes '?'.
QByteArray asciiBytes(QStringView text);

// One uuencode body line (without line end) of at most kMaxLineBytes bytes: the count character
// (32 + n), then each group of three bytes as four characters, the value 0 written as '`'.
// "abc" encodes as "#86)C". Throws std::length_error for longer input.
QByteArray uuencodeLine(const QByteArray& bytes);

// The platform's executable names: "Zormina" / "Update" on Linux, with ".exe" on Windows.
QString zorminaExecutableName();
QString updaterExecutableName();

// The twelve text lines of the request, in order ("PROGRAM NAME    : Zormina - SQL", ...).
QStringList requestTextLines();

// Creates or replaces `path` with the twelve request lines, each encoded and ended by CR LF.
// On failure returns false and, when `errorText` is given, puts the reason there.
bool writeRequestFile(const QString& path = QString::fromLatin1(kRequestFileName),
                      QString* errorText = nullptr);

// Starts the updater found in the current working directory with the parameter "update.nfo",
// detached, inheriting the working directory. Returns whether the process could be started.
bool startUpdater();

}  // namespace zormina::update
