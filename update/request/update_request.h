// The hand-over from Zormina to the updater: the request file "update.nfo" and the start of Update.
//
// Use from the "Frissítés" menu item:
//     QString error;
//     if (!zormina::update::writeRequestFile(zormina::update::kRequestFileName, &error))
//         -> show `error` in the default error box, start nothing, keep running;
//     const UpdaterStart start = zormina::update::startUpdater(programFolder);
//     if (!start.started) -> say start.error, keep running;
//     else -> end Zormina at once, without the closing question, so that the updater can replace
//             the program's files.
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

// Where the updater is looked for, in order: beside the running program (`programFolder`), then in
// the working folder (the current directory). One entry when both are the same folder.
QStringList updaterCandidates(const QString& programFolder);

struct UpdaterStart {
    bool started = false;
    QString program;  // the updater that was started, or that could not be started
    QString error;    // why it could not be started (a Hungarian phrase); empty after a start
};

// Starts the first updater found among updaterCandidates() with the parameter "update.nfo",
// detached, inheriting the working directory, where the request file lies.
UpdaterStart startUpdater(const QString& programFolder);

}  // namespace zormina::update
