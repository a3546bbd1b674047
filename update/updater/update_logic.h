// Plain rules of the updater: decoding the request file, reading the server's information file,
// comparing versions and checking file names that come from outside.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zormina::updater {

// Decodes one uuencode body line: the first character gives the byte count, the rest is read in
// groups of four characters (a blank counts like '`' as 0; missing characters as 0).
QByteArray uudecodeLine(const QByteArray& line);

// The value of a text line: its characters from the 19th on (empty if the text is shorter).
QString valueOf(const QString& textLine);

// A bare file name: not empty, not "." or "..", without a directory part, drive or control character.
bool isBareFileName(const QString& name);

struct UpdateRequest {
    QString programName;     // line 1
    QString version;         // line 2
    QString edition;         // line 3
    QString serverDirectory; // line 4 (only required to be non-empty)
    QString infoFileName;    // line 5 (a bare file name)
    QString afterRun;        // line 6
    QString proxyUsing;      // line 7
    QStringList proxy;       // lines 8 to 12 when line 7 is not "0"
};

struct RequestReadResult {
    bool ok = false;
    int linesRead = 0;       // values accepted, in order; on failure the fields up to here are set
    UpdateRequest request;
};

// Reads the request file's content line by line (CR LF, LF or CR ends a line). Lines 1 to 7 must
// give non-empty values, line 5 a bare file name; when line 7 is not exactly "0", lines 8 to 12 too.
RequestReadResult readRequest(const QByteArray& content);

struct ServerInfo {
    QString programName;    // line 1
    QString version;        // line 2
    QString edition;        // line 3
    QString archiveName;    // line 4
    QString signature;      // line 5: base64 Ed25519 signature of the archive
    QString infoSignature;  // line 6: base64 Ed25519 signature of signedInformation()
};

// Reads the information file's lines by position; a missing line gives an empty value.
ServerInfo readServerInfo(const QByteArray& content);

// What the publisher signs for line 6: the values of lines 1 to 5, each as read, one per line after
// a heading of its own. It binds the announced version to the archive (through the archive's
// signature), so that an older signed archive cannot be offered as a newer version.
QByteArray signedInformation(const ServerInfo& info);

// Compares two version texts part by part ('.' separates the parts): two parts made only of digits
// compare as numbers, any other pair as texts by character code. When all common parts are equal,
// the version with more parts is the greater. Returns <0, 0 or >0.
int compareVersions(const QString& a, const QString& b);

}  // namespace zormina::updater
