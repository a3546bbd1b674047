// The updater's plain rules: request decoding, information file, version order, file names,
// signature check, safe extraction and settings.
#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "updater/archive.h"
#include "updater/settings.h"
#include "updater/signature.h"
#include "updater/update_logic.h"
#include "zip_maker.h"

using namespace zormina::updater;

namespace {

// A request line as Zormina writes it (uuencoded, see the request writer), built here by hand so
// that the updater's decoder is checked against an independent encoder.
QByteArray encode(const QByteArray& text) {
    // The first character carries the length as 32 + size, so a text of 3 bytes starts with '#'
    // (35). The length is one character, which limits this helper to short single lines.
    QByteArray out(1, char(32 + text.size()));
    // Takes three bytes at a time and writes four characters of six bits each. "abc" is 97, 98,
    // 99, which splits into 24, 22, 9 and 35 and comes out as "86)C" after the length character.
    // Bytes past the end count as zero, and the length character tells the decoder how many bytes
    // are real.
    for (qsizetype i = 0; i < text.size(); i += 3) {
        const unsigned char b0 = text[i], b1 = i + 1 < text.size() ? text[i + 1] : 0,
                            b2 = i + 2 < text.size() ? text[i + 2] : 0;
        // A zero group becomes a backquote instead of a blank (32 + 0), so "a" encodes as "!80``".
        // The decoder has to take both forms, which the padding rows of decodesLines_data() check.
        for (unsigned v : {unsigned(b0 >> 2), unsigned(((b0 & 3) << 4) | (b1 >> 4)),
                           unsigned(((b1 & 15) << 2) | (b2 >> 6)), unsigned(b2 & 63)})
            out.append(v == 0 ? '`' : char(32 + v));
    }
    return out;
}

// Encodes each line on its own and ends it with CR LF, so a test changes a request by editing the
// plain list. toLatin1() gives one byte for each character, which keeps the length character equal
// to the number of characters.
QByteArray requestFile(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines) out += encode(l.toLatin1()) + "\r\n";
    return out;
}

// A complete request that the rows below alter. The order matters, because index i is line i + 1
// in the row names, and each label with its colon and blank fills 18 characters, so the value
// starts at the 19th.
QStringList standardLines() {
    return {QStringLiteral("PROGRAM NAME    : Zormina - SQL"), QStringLiteral("PROGRAM VERSION : 1.0.0.0"),
            QStringLiteral("PROGRAM TYPE    : FULL"),          QStringLiteral("SERVER DIR      : anon_ftp/updatesb"),
            QStringLiteral("SERVER INF FILE : 773asw-zormina.cfg"), QStringLiteral("AFTER RUN       : Zormina"),
            QStringLiteral("PROXY USING     : 0"),             QStringLiteral("PROXY HOST      : Nil"),
            QStringLiteral("PROXY USER      : Nil"),           QStringLiteral("PROXY PASSWORD  : Nil"),
            QStringLiteral("PROXY PORT      : Nil"),           QStringLiteral("PROXY TYPE      : Nil")};
}

// Lists a folder recursively as relative paths, sorted by name at each level, with '/' after a
// folder. Hidden entries are included, and QDir::System brings in dangling links, so a stray file
// or link of any such kind changes the list and fails the comparison.
QStringList filesUnder(const QString& dir) {
    QStringList out;
    QDir d(dir);
    for (const QFileInfo& fi :
         d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name)) {
        // isDir() follows links, so a link to a folder has to be ruled out here. Otherwise the
        // walk would enter it and list the files behind it a second time, or files outside the
        // folder.
        if (fi.isDir() && !fi.isSymLink()) {
            out << fi.fileName() + u'/';
            for (const QString& sub : filesUnder(fi.filePath())) out << fi.fileName() + u'/' + sub;
        } else {
            out << fi.fileName();
        }
    }
    return out;
}

// Returns a marker text for a file that cannot be opened, so that a missing file does not compare
// equal to an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

// Qt Test calls the private slots in the order of declaration. A slot ending in _data fills a
// table first, and the slot of the same name without the ending then runs once for each row,
// fetching the columns by name; the QFETCH types must match those given to addColumn(). Each test
// builds its files in its own QTemporaryDir, so the rows do not see each other's leftovers.
class UpdaterLogicTest : public QObject {
    Q_OBJECT
private slots:
    // Must run before libsodium makes keys or signatures. sodium_init() returns 0 the first time,
    // 1 when the library is already initialised and -1 on failure, hence the comparison with 0.
    void initTestCase() { QVERIFY(sodium_init() >= 0); }
    void decodesLines_data();
    void decodesLines();
    void readsRequest_data();
    void readsRequest();
    void readsServerInfo();
    void comparesVersions_data();
    void comparesVersions();
    void checksBareNames_data();
    void checksBareNames();
    void verifiesSignatures();
    void extractsIntoDirectory();
    void refusesUnsafeArchives_data();
    void refusesUnsafeArchives();
    void stopsArchiveBombs();
    void setsPermissions_data();
    void setsPermissions();
    void readsSettings();
    void readsSettingValuesAsWritten_data();
    void readsSettingValuesAsWritten();
    void readsBrokenSettingsFiles_data();
    void readsBrokenSettingsFiles();
};

void UpdaterLogicTest::decodesLines_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("abc") << QByteArray("#86)C") << QByteArray("abc");
    QTest::newRow("backquote padding") << QByteArray("!80``") << QByteArray("a");
    QTest::newRow("blank padding") << QByteArray("!80  ") << QByteArray("a");
    // The length character '"' (34) promises two bytes, which three characters can carry, so the
    // absent fourth one must not make the decoder fail.
    QTest::newRow("padding left out") << QByteArray("\"86(") << QByteArray("ab");
    // The explicit length 3 is needed, because a QByteArray made from the literal alone would end
    // at the first zero byte.
    QTest::newRow("blank as zero") << QByteArray("#    ") << QByteArray("\0\0\0", 3);
    QTest::newRow("empty line") << QByteArray() << QByteArray();
    QTest::newRow("request line") << encode("PROGRAM TYPE    : FULL") << QByteArray("PROGRAM TYPE    : FULL");
}

void UpdaterLogicTest::decodesLines() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, text);
    QCOMPARE(uudecodeLine(line), text);
}

void UpdaterLogicTest::readsRequest_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("linesRead");

    const QStringList full = standardLines();
    QTest::newRow("twelve lines") << requestFile(full) << true << 7;
    QTest::newRow("LF only") << requestFile(full).replace("\r\n", "\n") << true << 7;
    QTest::newRow("proxy 0, lines 8 to 12 missing") << requestFile(full.mid(0, 7)) << true << 7;
    QStringList emptyProxy = full;
    emptyProxy[8] = QStringLiteral("PROXY USER      : ");
    QTest::newRow("proxy 0, line 9 empty") << requestFile(emptyProxy) << true << 7;

    QStringList proxy = full;
    proxy[6] = QStringLiteral("PROXY USING     : 1");
    QTest::newRow("proxy 1 with lines 8 to 12") << requestFile(proxy) << true << 12;
    QTest::newRow("proxy 1, line 8 missing") << requestFile(proxy.mid(0, 7)) << false << 7;
    proxy[9] = QStringLiteral("PROXY PASSWORD");
    QTest::newRow("proxy 1, line 10 short") << requestFile(proxy) << false << 9;
    QStringList proxySpaced = full;
    proxySpaced[6] = QStringLiteral("PROXY USING     : 0 ");
    QTest::newRow("proxy '0 ' is not 0") << requestFile(proxySpaced.mid(0, 7)) << false << 7;

    QStringList shortFive = full;
    // The text is exactly the 18 characters of the label part, so the value is empty; the next
    // row, at 15 characters, ends before a value could begin. Both must be refused at the same
    // line.
    shortFive[4] = QStringLiteral("SERVER INF FILE : ");
    QTest::newRow("line 5 of 18 characters") << requestFile(shortFive) << false << 4;
    shortFive[4] = QStringLiteral("SERVER INF FILE");
    QTest::newRow("line 5 of 15 characters") << requestFile(shortFive) << false << 4;
    QStringList pathFive = full;
    pathFive[4] = QStringLiteral("SERVER INF FILE : ../secret.cfg");
    QTest::newRow("line 5 with a path") << requestFile(pathFive) << false << 4;
    QStringList noVersion = full;
    noVersion[1] = QStringLiteral("PROGRAM VERSION : ");
    QTest::newRow("line 2 empty") << requestFile(noVersion) << false << 1;
    QTest::newRow("only six lines") << requestFile(full.mid(0, 6)) << false << 6;
    QTest::newRow("empty file") << QByteArray() << false << 0;
}

void UpdaterLogicTest::readsRequest() {
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(int, linesRead);
    const RequestReadResult r = readRequest(content);
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.linesRead, linesRead);
    if (linesRead >= 6) {
        QCOMPARE(r.request.programName, QStringLiteral("Zormina - SQL"));
        QCOMPARE(r.request.version, QStringLiteral("1.0.0.0"));
        QCOMPARE(r.request.edition, QStringLiteral("FULL"));
        QCOMPARE(r.request.serverDirectory, QStringLiteral("anon_ftp/updatesb"));
        QCOMPARE(r.request.infoFileName, QStringLiteral("773asw-zormina.cfg"));
        QCOMPARE(r.request.afterRun, QStringLiteral("Zormina"));
    }
}

void UpdaterLogicTest::readsServerInfo() {
    const ServerInfo full = readServerInfo(
        "PROGRAM NAME    : Zormina - SQL\r\nPROGRAM VERSION : 1.0.0.1\r\nPROGRAM TYPE    : FULL\r\n"
        "UPDATE FILE     : zormina.zip\r\nSIGNATURE       : c2ln\r\nINFO SIGNATURE  : aW5mbw==\r\n"
        "EXTRA           : ignored\r\n");
    QCOMPARE(full.programName, QStringLiteral("Zormina - SQL"));
    QCOMPARE(full.version, QStringLiteral("1.0.0.1"));
    QCOMPARE(full.edition, QStringLiteral("FULL"));
    QCOMPARE(full.archiveName, QStringLiteral("zormina.zip"));
    QCOMPARE(full.signature, QStringLiteral("c2ln"));
    QCOMPARE(full.infoSignature, QStringLiteral("aW5mbw=="));
    // The signed text is a fixed heading followed by the five values in the order of the file,
    // each ended by a line feed. The information signature is left out, since it is made over this
    // very text. A change of order, heading or line ending would invalidate signatures already
    // made.
    QCOMPARE(signedInformation(full), QByteArray("Zormina update information 1\nZormina - SQL\n1.0.0.1\nFULL\n"
                                                 "zormina.zip\nc2ln\n"));

    // Eighteen digits stand in place of each label, which shows that values are found by position
    // and the label is not checked. Lines that are absent leave their fields empty instead of
    // failing the whole reading.
    const ServerInfo partial = readServerInfo("123456789012345678Zormina - SQL\n123456789012345678 2.0");
    QCOMPARE(partial.programName, QStringLiteral("Zormina - SQL"));
    QCOMPARE(partial.version, QStringLiteral(" 2.0"));  // the value starts at the 19th character, as it is
    QVERIFY(partial.edition.isEmpty());
    QVERIFY(partial.archiveName.isEmpty());
    QVERIFY(partial.signature.isEmpty());
}

void UpdaterLogicTest::comparesVersions_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("equal") << "1.0.0.0" << "1.0.0.0" << 0;
    QTest::newRow("last part") << "1.0.0.0" << "1.0.0.1" << -1;
    QTest::newRow("older server") << "1.0.0.0" << "0.9.9.9" << 1;
    // Parts are compared as numbers: as text "10" would sort before "9". The leading zeros row
    // follows from the same rule, 010 and 10 being equal.
    QTest::newRow("9 before 10") << "1.0.0.9" << "1.0.0.10" << -1;
    QTest::newRow("10 after 9") << "1.0.0.10" << "1.0.0.9" << 1;
    QTest::newRow("leading zeros") << "1.0.0.010" << "1.0.0.10" << 0;
    // The larger part does not fit a 64-bit integer, so a comparison that converts the parts to
    // integers would overflow or fail; the right order must still come out.
    QTest::newRow("huge numbers") << "1.99999999999999999999" << "1.100000000000000000000" << -1;
    QTest::newRow("text part") << "1.0.0.beta" << "1.0.0.gamma" << -1;
    QTest::newRow("number against text") << "1.0.0.9" << "1.0.0.a" << -1;
    // 'B' (66) comes before 'a' (97) by character code. A comparison that ignores case would put a
    // before b and return 1.
    QTest::newRow("case significant") << "1.0.B" << "1.0.a" << -1;
    QTest::newRow("fewer parts older") << "1.0" << "1.0.0" << -1;
    QTest::newRow("empty server version") << "1.0.0.0" << "" << 1;
}

void UpdaterLogicTest::comparesVersions() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(compareVersions(a, b), order);
    // Checks the swapped pair too, so each row covers both directions: 9 against 10 must give -1
    // and 10 against 9 must give 1. For equal versions the negated 0 is still 0.
    QCOMPARE(compareVersions(b, a), -order);
}

// A bare name is a single path component. Blanks and accented letters are allowed, while an empty
// name, the two dot names, either kind of slash, a drive prefix and a control character are
// refused. The backslash and the drive count on Linux too, where a file name could contain them.
void UpdaterLogicTest::checksBareNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("bare");
    QTest::newRow("plain") << "773asw-zormina.cfg" << true;
    QTest::newRow("blank inside") << "update 2.zip" << true;
    QTest::newRow("accented") << "frissítés.zip" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("parent") << "../x.zip" << false;
    QTest::newRow("subdirectory") << "sub/x.zip" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("backslash") << "..\\x.zip" << false;
    QTest::newRow("drive") << "C:x.zip" << false;
    QTest::newRow("control character") << "x\n.zip" << false;
}

void UpdaterLogicTest::checksBareNames() {
    QFETCH(QString, name);
    QFETCH(bool, bare);
    QCOMPARE(isBareFileName(name), bare);
}

void UpdaterLogicTest::verifiesSignatures() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    const QByteArray content("archive bytes");
    {
        // The inner block closes the file, and so flushes it, before verifyFileSignature() reads
        // it by its path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    // The second pair gives signatures that are valid in themselves but belong to another key;
    // they must fail against the first public key.
    unsigned char pk2[crypto_sign_PUBLICKEYBYTES], sk2[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    crypto_sign_keypair(pk2, sk2);
    // Makes a detached signature of the data and returns it as Base64, the form in which keys and
    // signatures are passed to the verifying functions. The null pointer leaves out the signature
    // length, which is fixed at crypto_sign_BYTES.
    auto sign = [&](const unsigned char* key, const QByteArray& data) {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.constData()), data.size(), key);
        return QString::fromLatin1(QByteArray(reinterpret_cast<char*>(sig), sizeof sig).toBase64());
    };
    const QString publicKey = QString::fromLatin1(QByteArray(reinterpret_cast<char*>(pk), sizeof pk).toBase64());
    const QString good = sign(sk, content);

    QVERIFY(verifyFileSignature(path, good, publicKey));
    QVERIFY(verifyFileSignature(path, QStringLiteral(" ") + good + QStringLiteral(" "), publicKey));
    QVERIFY(!verifyFileSignature(path, QString(), publicKey));
    QVERIFY(!verifyFileSignature(path, sign(sk2, content), publicKey));
    QVERIFY(!verifyFileSignature(path, sign(sk, content + "x"), publicKey));
    // Twenty Base64 characters decode to 15 bytes, well short of the 64 of an Ed25519 signature,
    // so the length has to be checked before the bytes are used.
    QVERIFY(!verifyFileSignature(path, good.left(20), publicKey));
    // Without a public key the answer is false even for a good signature: an unset key must not
    // switch the check off.
    QVERIFY(!verifyFileSignature(path, good, QString()));
    QVERIFY(!verifyFileSignature(path, good, QStringLiteral("nem base64 !")));
    QVERIFY(!verifyFileSignature(dir.filePath(QStringLiteral("nincs.zip")), good, publicKey));

    // The information's signature covers every value it binds: a changed one breaks it.
    const ServerInfo info{QStringLiteral("Zormina - SQL"), QStringLiteral("1.0.0.1"), QStringLiteral("FULL"),
                          QStringLiteral("zormina.zip"), good, {}};
    const QString infoSignature = sign(sk, signedInformation(info));
    QVERIFY(verifySignature(signedInformation(info), infoSignature, publicKey));
    QVERIFY(!verifySignature(signedInformation(info), sign(sk2, signedInformation(info)), publicKey));
    QVERIFY(!verifySignature(signedInformation(info), QString(), publicKey));
    for (QString ServerInfo::*field : {&ServerInfo::programName, &ServerInfo::version, &ServerInfo::edition,
                                       &ServerInfo::archiveName, &ServerInfo::signature}) {
        ServerInfo changed = info;
        changed.*field += QStringLiteral("0");
        QVERIFY(!verifySignature(signedInformation(changed), infoSignature, publicKey));
    }
}

void UpdaterLogicTest::extractsIntoDirectory() {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkpath(target + QStringLiteral("/lib")));
    {
        QFile old(target + QStringLiteral("/lib/old.txt"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old content is longer than the new "new", so a write that does not truncate would
        // leave a tail behind and fail the comparison below.
        old.write("a much longer old content that must be replaced whole");
    }
    // A link of the installation that stays inside it is followed.
    QVERIFY(QFile::link(QStringLiteral("lib"), target + QStringLiteral("/current")));
    const QString zip = dir.filePath(QStringLiteral("u.zip"));
    // The entries cover the accepted forms: a folder with its own entry, a folder known only from
    // a file's path (docs/deep), a leading "./" that is dropped, a path through a link that stays
    // inside the target, and a colon that is neither first nor after a single drive letter. Mode 0
    // means that the archive stores no rights.
    QVERIFY(makeZip(zip, {{QStringLiteral("Zormina"), "#!/bin/sh\n", 0100755},
                          {QStringLiteral("lib/old.txt"), "new", 0100644},
                          {QStringLiteral("docs/"), {}, 040755},
                          {QStringLiteral("docs/deep/readme.txt"), "olvass el", 0},
                          {QStringLiteral("./plain.txt"), "plain", 0},
                          {QStringLiteral("current/via-link.txt"), "link", 0},
                          {QStringLiteral("ab:c.txt"), "colon inside", 0}}));
    QVERIFY(isZipArchive(zip));
    const ExtractResult r = extractArchive(zip, target);
    QVERIFY2(r.ok, qPrintable(r.error));
    // The file sent through the link appears as lib/via-link.txt, and current is listed once, as a
    // link, because filesUnder() does not enter links. Capitals sort before small letters, which
    // puts Zormina first.
    QCOMPARE(filesUnder(target), (QStringList{"Zormina", "ab:c.txt", "current", "docs/", "docs/deep/",
                                              "docs/deep/readme.txt", "lib/", "lib/old.txt", "lib/via-link.txt",
                                              "plain.txt"}));
    QCOMPARE(readAll(target + QStringLiteral("/lib/old.txt")), QByteArray("new"));
    QCOMPARE(readAll(target + QStringLiteral("/docs/deep/readme.txt")), QByteArray("olvass el"));
    QVERIFY(QFileInfo(target + QStringLiteral("/Zormina")).isExecutable());
    QVERIFY(!QFileInfo(target + QStringLiteral("/lib/old.txt")).isExecutable());
}

void UpdaterLogicTest::refusesUnsafeArchives_data() {
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<QString>("outside");  // a path relative to the temporary folder that must not appear
    QTest::addColumn<QStringList>("links");  // "name>target": links already in the target folder
    // Stands first in most rows on purpose. An extraction that checked each entry just before
    // writing it would already have left good.txt behind, so the names must be examined before the
    // first write.
    const ZipEntry good{QStringLiteral("good.txt"), "good", 0100644};
    QTest::newRow("parent part") << QList<ZipEntry>{good, {QStringLiteral("../x"), "evil", 0100644}}
                                 << QStringLiteral("x") << QStringList();
    // Climbs out only when the parts are followed: from app into a, back to app, then up to the
    // temporary folder. Looking for ".." at the beginning of the name would not catch it.
    QTest::newRow("parent inside") << QList<ZipEntry>{good, {QStringLiteral("a/../../y"), "evil", 0}}
                                   << QStringLiteral("y") << QStringList();
    QTest::newRow("backslash parent") << QList<ZipEntry>{good, {QStringLiteral("..\\z"), "evil", 0}}
                                      << QStringLiteral("z") << QStringList();
    // The temporary folder's path is unknown until the test runs, so the test replaces %ABS% with
    // it. The file would then land beside the target folder, where its absence can be checked.
    QTest::newRow("absolute") << QList<ZipEntry>{good, {QStringLiteral("%ABS%/abs.txt"), "evil", 0100644}}
                              << QStringLiteral("abs.txt") << QStringList();
    QTest::newRow("drive letter") << QList<ZipEntry>{good, {QStringLiteral("C:/w.txt"), "evil", 0}}
                                  << QStringLiteral("w.txt") << QStringList();
    QTest::newRow("symbolic link") << QList<ZipEntry>{good, {QStringLiteral("link"), "..", 0120777}}
                                   << QStringLiteral("app/link") << QStringList();
    // The first entry would create a link to the parent folder and the second would write through
    // it, giving v.txt beside app. Neither name contains "..", so the link entry itself has to be
    // refused.
    QTest::newRow("link then write through it")
        << QList<ZipEntry>{{QStringLiteral("out"), "..", 0120777}, {QStringLiteral("out/v.txt"), "evil", 0}}
        << QStringLiteral("v.txt") << QStringList();
    // Qt reads a name that begins with ':' as a resource path: such entries once landed in the
    // working folder.
    QTest::newRow("colon name") << QList<ZipEntry>{good, {QStringLiteral(":x"), "evil", 0100644}}
                                << QStringLiteral("work/x") << QStringList();
    QTest::newRow("colon folder") << QList<ZipEntry>{good, {QStringLiteral(":d/y"), "evil", 0100644}}
                                  << QStringLiteral("work/d/y") << QStringList();
    QTest::newRow("colon folder entry") << QList<ZipEntry>{good, {QStringLiteral(":d/"), {}, 040755}}
                                        << QStringLiteral("work/d") << QStringList();
    QTest::newRow("colon after ./") << QList<ZipEntry>{good, {QStringLiteral("./:x"), "evil", 0}}
                                    << QStringLiteral("work/x") << QStringList();
    // Links already in the target folder do not lead a write outside it.
    QTest::newRow("through a linked folder") << QList<ZipEntry>{good, {QStringLiteral("lib/u.txt"), "evil", 0}}
                                             << QStringLiteral("out/u.txt") << QStringList{"lib>../out"};
    QTest::newRow("onto a linked file") << QList<ZipEntry>{good, {QStringLiteral("conf"), "evil", 0}}
                                        << QStringLiteral("out/conf") << QStringList{"conf>../out/conf"};
    // QFileInfo::exists() is false for such a link, yet opening it for writing would create the
    // file it points to. A check by existence alone would take the name for a new file.
    QTest::newRow("onto a dangling link") << QList<ZipEntry>{good, {QStringLiteral("gone"), "evil", 0}}
                                          << QStringLiteral("nowhere") << QStringList{"gone>../nowhere"};
}

void UpdaterLogicTest::refusesUnsafeArchives() {
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(QString, outside);
    QFETCH(QStringList, links);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("app"));
    const QString work = dir.filePath(QStringLiteral("work"));
    // Sets up three sibling folders: app receives the archive, out is where the prepared links
    // lead, and work becomes the current folder. Any write that escapes shows up in one of the
    // listings below.
    QVERIFY(QDir().mkpath(target) && QDir().mkpath(work) && QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    QStringList linkNames;
    for (const QString& link : links) {
        const QStringList nameAndTarget = link.split(u'>');
        // QFile::link() takes the link's destination first and its own name second. The
        // destination is relative to the folder of the link, so "../out" means out beside app.
        QVERIFY(QFile::link(nameAndTarget[1], target + u'/' + nameAndTarget[0]));
        linkNames << nameAndTarget[0];
    }
    // filesUnder() returns sorted names, so the expected ones have to be sorted as well.
    linkNames.sort();
    for (ZipEntry& e : entries) e.name.replace(QStringLiteral("%ABS%"), dir.path());
    const QString zip = dir.filePath(QStringLiteral("u.zip"));
    QVERIFY(makeZip(zip, entries));
    // Shows that the file is a readable ZIP archive, so the refusal that follows comes from its
    // entries and not from a broken file.
    QVERIFY(isZipArchive(zip));

    const QString oldCurrent = QDir::currentPath();
    // A name taken as relative to the current folder would be written into work, where the test
    // can see it. The old folder is set back before the checks, because a failing QVERIFY returns
    // from the function at once and would leave the later tests in a deleted folder.
    QVERIFY(QDir::setCurrent(work));
    const ExtractResult r = extractArchive(zip, target);
    QVERIFY(QDir::setCurrent(oldCurrent));
    QVERIFY(!r.ok);
    QVERIFY(!r.error.isEmpty());
    // exists() follows links and is false for a dangling one, so isSymLink() is asked as well to
    // notice a link that was created.
    QVERIFY(!QFileInfo(dir.filePath(outside)).exists() && !QFileInfo(dir.filePath(outside)).isSymLink());
    QCOMPARE(filesUnder(target), linkNames);  // refused whole: not even the good entry
    QCOMPARE(filesUnder(work), QStringList());
    // Compares the whole temporary folder in the order filesUnder() gives: app with its prepared
    // links, the empty out, the archive and the empty work. An entry that landed elsewhere in it,
    // or a leftover temporary file, fails the test.
    QStringList everything{QStringLiteral("app/")};
    for (const QString& name : linkNames) everything << QStringLiteral("app/") + name;
    everything << QStringLiteral("out/") << QStringLiteral("u.zip") << QStringLiteral("work/");
    QCOMPARE(filesUnder(dir.path()), everything);
}

void UpdaterLogicTest::stopsArchiveBombs() {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("app"));
    QVERIFY(QDir().mkpath(target));
    const QString zip = dir.filePath(QStringLiteral("bomb.zip"));
    // Each file is 600 KiB, below the limit of 1024 KiB used next, but together they are 1200 KiB.
    // The limit must therefore apply to the sum of the unpacked sizes, not to each entry or to the
    // packed size.
    QVERIFY(makeZip(zip, {{QStringLiteral("a.bin"), QByteArray(600 * 1024, '\0'), 0},
                          {QStringLiteral("b.bin"), QByteArray(600 * 1024, '\0'), 0}}));
    QVERIFY(QFileInfo(zip).size() < 64 * 1024);  // it packs small
    const ExtractResult r = extractArchive(zip, target, 1024 * 1024);
    QVERIFY(!r.ok);
    QCOMPARE(filesUnder(target), QStringList());
    // The same archive fits within 2048 KiB, which shows that the limit caused the refusal above.
    QVERIFY(extractArchive(zip, target, 2 * 1024 * 1024).ok);

    QFile notZip(dir.filePath(QStringLiteral("not.zip")));
    QVERIFY(notZip.open(QIODevice::WriteOnly));
    // Begins with the four bytes of a ZIP local file header but has no directory of entries, so
    // recognising an archive by its first bytes is not enough.
    notZip.write("PK\x03\x04 but nothing more");
    notZip.close();
    QVERIFY(!isZipArchive(notZip.fileName()));
    QVERIFY(!extractArchive(notZip.fileName(), target).ok);
    QVERIFY(!isZipArchive(dir.filePath(QStringLiteral("missing.zip"))));
}

void UpdaterLogicTest::setsPermissions_data() {
    QTest::addColumn<int>("had");        // the mode of the file replaced; -1: a new file
    QTest::addColumn<unsigned>("entry");  // the entry's mode
    QTest::addColumn<int>("mode");
    QTest::newRow("new, as the archive tells") << -1 << 0100600u << 0600;
    QTest::newRow("replaced, as the archive tells") << 0600 << 0100644u << 0644;
    // The old file's execute bits, 0701 & 0111 = 0101, are added to the archive's 0640, which
    // gives 0741. Its other old rights are not kept: read and write come from the archive alone.
    QTest::newRow("replaced, its execute rights kept") << 0701 << 0100640u << 0741;
}

// The rights a file has on the disk after the update: the archive's, with the execute rights of
// the file it replaced.
void UpdaterLogicTest::setsPermissions() {
    QFETCH(int, had);
    QFETCH(unsigned, entry);
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("app"));
    const QString file = target + QStringLiteral("/f");
    QVERIFY(QDir().mkpath(target));
    if (had >= 0) {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        // chmod() sets exactly the wanted mode, while the mode of a newly created file depends on
        // the umask of the run.
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), static_cast<mode_t>(had)), 0);
    }
    const QString zip = dir.filePath(QStringLiteral("u.zip"));
    QVERIFY(makeZip(zip, {{QStringLiteral("f"), "new", entry}}));
    const ExtractResult r = extractArchive(zip, target);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(readAll(file), QByteArray("new"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mask removes the file type from st_mode: 0100741 becomes 0741. The set-user, set-group
    // and sticky bits stay in the comparison, so an unexpected one would fail it.
    QCOMPARE(static_cast<int>(st.st_mode & 07777), mode);
}

void UpdaterLogicTest::readsSettings() {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("other.ini"));
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[ftp]\nhost=127.0.0.1\nport=2121\nuser=frissito\npassword=ab,cd\ndirectory=updates/zormina\n"
                "tls=off\nca_file=/etc/ssl/ca.pem\n[release]\npublic_key=AAAA+/==\n");
    }
    // The environment variable names the settings file itself and takes precedence over the
    // update.ini of the given installation folder.
    qputenv("ZORMINA_UPDATE_INI", ini.toLocal8Bit());
    QCOMPARE(settingsFilePath(QStringLiteral("/opt/zormina")), ini);
    const UpdaterSettings s = loadSettings(settingsFilePath(QStringLiteral("/opt/zormina")));
    QCOMPARE(s.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(s.port, 2121);
    QCOMPARE(s.user, QStringLiteral("frissito"));
    QCOMPARE(s.password, QStringLiteral("ab,cd"));
    QCOMPARE(s.directory, QStringLiteral("updates/zormina"));
    QVERIFY(s.tls == TlsMode::Off);
    QCOMPARE(s.caFile, QStringLiteral("/etc/ssl/ca.pem"));
    QCOMPARE(s.publicKey, QStringLiteral("AAAA+/=="));

    // Has to be removed before the default path is checked, and so that the path does not stay set
    // for later tests, whose file is deleted with this temporary folder.
    qunsetenv("ZORMINA_UPDATE_INI");
    QCOMPARE(settingsFilePath(QStringLiteral("/opt/zormina")), QStringLiteral("/opt/zormina/update.ini"));
    // The folder holds other.ini but no update.ini, so this reads a file that does not exist: the
    // result is the defaults, with TLS required and no host.
    const UpdaterSettings defaults = loadSettings(dir.filePath(QStringLiteral("update.ini")));
    QVERIFY(defaults.host.isEmpty());
    QCOMPARE(defaults.port, 21);
    QCOMPARE(defaults.directory, QStringLiteral("anon_ftp/updatesb"));
    QVERIFY(defaults.tls == TlsMode::Required);

    QFile typo(dir.filePath(QStringLiteral("typo.ini")));
    QVERIFY(typo.open(QIODevice::WriteOnly));
    // "of" is not a known value. It must fall back to required TLS, so that a mistyped word does
    // not turn encryption off.
    typo.write("[ftp]\ntls=of\npassword=\"a;b,c=d\"\n");
    typo.close();
    QVERIFY(loadSettings(typo.fileName()).tls == TlsMode::Required);
    QCOMPARE(loadSettings(typo.fileName()).password, QStringLiteral("a;b,c=d"));

    // The example that an install copies reads as the defaults, with no server and no key.
    const QString example = qEnvironmentVariable("ZORMINA_SOURCE_DIR") + QStringLiteral("/update/updater/update.ini.example");
    // Checked first because a file that is not there also reads as the defaults, and the
    // comparisons below would then pass without testing the example.
    QVERIFY(QFile::exists(example));
    const UpdaterSettings fromExample = loadSettings(example);
    QVERIFY(fromExample.host.isEmpty() && fromExample.user.isEmpty() && fromExample.password.isEmpty());
    QVERIFY(fromExample.caFile.isEmpty() && fromExample.publicKey.isEmpty());
    QCOMPARE(fromExample.port, 21);
    QCOMPARE(fromExample.directory, QStringLiteral("anon_ftp/updatesb"));
    QVERIFY(fromExample.tls == TlsMode::Required);
}

// Several of these characters have a meaning in the INI format of QSettings: a comma makes a list,
// a backslash starts an escape and '@' marks a stored type. The rows require the value to come
// back as the plain text that was written, apart from outer blanks and one pair of quotes.
void UpdaterLogicTest::readsSettingValuesAsWritten_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("password");
    QTest::newRow("backslash inside") << QByteArray("password=pa\\ss") << QStringLiteral("pa\\ss");
    QTest::newRow("backslash at the end") << QByteArray("password=pass\\") << QStringLiteral("pass\\");
    QTest::newRow("backslash escapes nothing") << QByteArray("password=a\\nb\\\"c") << QStringLiteral("a\\nb\\\"c");
    QTest::newRow("two at signs") << QByteArray("password=@@x") << QStringLiteral("@@x");
    QTest::newRow("one at sign") << QByteArray("password=@x") << QStringLiteral("@x");
    QTest::newRow("Qt's type syntax") << QByteArray("password=@ByteArray(x)") << QStringLiteral("@ByteArray(x)");
    QTest::newRow("comma") << QByteArray("password=ab,cd") << QStringLiteral("ab,cd");
    QTest::newRow("semicolon") << QByteArray("password=x ; no comment") << QStringLiteral("x ; no comment");
    QTest::newRow("percent") << QByteArray("password=%41%") << QStringLiteral("%41%");
    // The first equals sign separates key and value and later ones belong to the value; blanks
    // around the first are dropped.
    QTest::newRow("equals sign") << QByteArray("password = a=b") << QStringLiteral("a=b");
    QTest::newRow("quote inside") << QByteArray("password=a\"b") << QStringLiteral("a\"b");
    QTest::newRow("in quotes") << QByteArray("password=\"a;b,c=d\"") << QStringLiteral("a;b,c=d");
    QTest::newRow("blanks kept in quotes") << QByteArray("password = \" jelszó \" ") << QStringLiteral(" jelszó ");
    // Just the outermost pair of quotes is removed, so two quotes on each side leave one on each
    // side. In the next row a single quote cannot both open and close the value and stays as it
    // is.
    QTest::newRow("quotes kept inside quotes") << QByteArray("password=\"\"x\"\"") << QStringLiteral("\"x\"");
    QTest::newRow("one quote alone") << QByteArray("password=\"") << QStringLiteral("\"");
    QTest::newRow("blanks around dropped") << QByteArray("  password  =\tTitok 1  ") << QStringLiteral("Titok 1");
    QTest::newRow("accented") << QByteArray("password=árvíztűrő") << QStringLiteral("árvíztűrő");
    QTest::newRow("empty") << QByteArray("password=") << QString();
    // The test adds a line feed after the line, which makes this ending CR LF; the carriage return
    // must not become part of the password.
    QTest::newRow("CR LF") << QByteArray("password=pa\\ss\r") << QStringLiteral("pa\\ss");
}

void UpdaterLogicTest::readsSettingValuesAsWritten() {
    QFETCH(QByteArray, line);
    QFETCH(QString, password);
    // The lines after the value are read too: no value continues on the next line.
    const QByteArray content = "\xEF\xBB\xBF; megjegyzés\n[ftp]\nhost=frissito.example\n" + line +
                               "\nuser=frissito\n# megjegyzés\n[release]\npublic_key=AAAA+/==\n";
    const UpdaterSettings s = parseSettings(content);
    QCOMPARE(s.password, password);
    QCOMPARE(s.host, QStringLiteral("frissito.example"));
    QCOMPARE(s.user, QStringLiteral("frissito"));
    QCOMPARE(s.publicKey, QStringLiteral("AAAA+/=="));

    QTemporaryDir dir;
    // Passes the same bytes through a file, so that loadSettings() is shown to give the same value
    // as parseSettings() given them directly.
    QFile file(dir.filePath(QStringLiteral("update.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QCOMPARE(loadSettings(file.fileName()).password, password);
}

void UpdaterLogicTest::readsBrokenSettingsFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("password");
    QByteArray binary;
    // The factor 7919 is odd, so i * 7919 + 13 takes every byte value modulo 256, sixteen times
    // each in 4096 steps, and the content is the same in each run. Line feeds are replaced
    // afterwards, so the section header after it still starts a line of its own.
    for (int i = 0; i < 4096; ++i) binary += char((i * 7919 + 13) % 256);
    binary.replace('\n', 'x');
    QTest::newRow("binary before the entries") << binary + "\n[ftp]\nhost=h\nport=2121\npassword=p\n" << "h" << 2121 << "p";
    QTest::newRow("no line break at the end") << QByteArray("[ftp]\nhost=h\npassword=p") << "h" << 21 << "p";
    QTest::newRow("byte order mark, CR LF") << QByteArray("\xEF\xBB\xBF[ftp]\r\nhost=h\r\npassword=p\\q\r\n") << "h" << 21
                                            << "p\\q";
    // The second [ftp] section continues the first. The later port "x" replaces 2121 before it is
    // judged, and as it is no number the default 21 results, not the earlier valid value.
    QTest::newRow("duplicate keys: the later wins") << QByteArray("[ftp]\nhost=a\nport=2121\n[release]\n[ftp]\nhost=b\n"
                                                                  "port=x\n")
                                                    << "b" << 21 << "";
    QTest::newRow("keys outside any section are none") << QByteArray("host=h\npassword=p\n[ftp]\nport=2121\n") << ""
                                                       << 2121 << "";
    // 65536 is one above the highest TCP port, 65535, and yields the default instead of being cut
    // to 16 bits, which would give 0.
    QTest::newRow("port out of range") << QByteArray("[ftp]\nport=65536\n") << "" << 21 << "";
    // The valid lines at the beginning are ignored as well: a file over the size limit counts as
    // having no settings, so the host is empty and the port is 21.
    QTest::newRow("larger than a settings file") << "[ftp]\nhost=h\nport=2121\n" + QByteArray(1024 * 1024, ';') << ""
                                                 << 21 << "";
}

void UpdaterLogicTest::readsBrokenSettingsFiles() {
    QFETCH(QByteArray, content);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, password);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("update.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const UpdaterSettings s = loadSettings(file.fileName());
    QCOMPARE(s.host, host);
    QCOMPARE(s.port, port);
    QCOMPARE(s.password, password);
    // No row names a directory or a TLS mode, so both must keep their defaults however damaged the
    // rest of the file is.
    QCOMPARE(s.directory, QStringLiteral("anon_ftp/updatesb"));
    QVERIFY(s.tls == TlsMode::Required);
    // A folder in its place reads as no file.
    const UpdaterSettings none = loadSettings(dir.path());
    QVERIFY(none.host.isEmpty() && none.password.isEmpty());
    QCOMPARE(none.port, 21);
}

// Starts a QCoreApplication instead of a GUI application, so the tests run without a display. The
// .moc include after it supplies the meta-object code for the test class, needed because a class
// with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(UpdaterLogicTest)
#include "updater_logic_test.moc"
