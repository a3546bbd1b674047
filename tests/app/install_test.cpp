// The installed program folder, made by `cmake --install` from this build: the three programs side
// by side with the settings examples and the desktop entry, settings that survive a second install,
// and the program working in its own folder whatever folder it is started from.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Installs this build into `folder`; returns cmake's output when it fails, empty otherwise.
QString install(const QString& folder) {
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral(ZORMINA_CMAKE),
                {QStringLiteral("--install"), QStringLiteral(ZORMINA_BINARY_DIR), QStringLiteral("--prefix"), folder});
    if (!cmake.waitForFinished(300000)) return QStringLiteral("cmake --install did not finish");
    if (cmake.exitStatus() != QProcess::NormalExit || cmake.exitCode() != 0)
        return QString::fromLocal8Bit(cmake.readAll());
    return QString();
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), content.size());
}

// The values of the desktop entry's keys, unescaped as a desktop entry string.
QString entryValue(const QByteArray& entry, const QString& key) {
    for (const QString& line : QString::fromUtf8(entry).split(u'\n')) {
        if (!line.startsWith(key + u'=')) continue;
        QString raw = line.mid(key.size() + 1), out;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == u'\\' && i + 1 < raw.size()) {
                const QChar c = raw[++i];
                out += c == u's' ? QChar(u' ') : c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c;
            } else {
                out += raw[i];
            }
        }
        return out;
    }
    return QStringLiteral("<no %1>").arg(key);
}

}  // namespace

class InstallTest : public QObject {
    Q_OBJECT
private slots:
    void installedFolderHoldsTheProgramsAndKeepsSettings();
    void programWorksInItsOwnFolder_data();
    void programWorksInItsOwnFolder();

private:
    QTemporaryDir dir_;
};

void InstallTest::installedFolderHoldsTheProgramsAndKeepsSettings() {
    // A folder name that needs quoting in a desktop entry.
    const QString folder = dir_.filePath(QStringLiteral("Program Files $HOME/zormina"));
    const QString failure = install(folder);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const QDir d(folder);
    for (const char* program : {"Zormina", "Update", "zormina-sign"}) {
        const QFileInfo info(d.filePath(QString::fromLatin1(program)));
        QVERIFY2(info.isFile() && info.isExecutable(), program);
        // The same program as the build's program folder holds.
        QCOMPARE(contentOf(info.filePath()), contentOf(QStringLiteral(ZORMINA_PROGRAM_DIR "/") + program));
    }
    const QString source = QStringLiteral(ZORMINA_SOURCE_DIR);
    const std::pair<const char*, const char*> examples[] = {
        {"update.ini", "update/updater/update.ini.example"},
        {"update.ini.example", "update/updater/update.ini.example"},
        {"zormina.ini", "app/zormina.ini.example"},
        {"zormina.ini.example", "app/zormina.ini.example"},
        {"zormina.svg", "app/zormina.svg"},
    };
    for (const auto& [installed, from] : examples)
        QCOMPARE(contentOf(d.filePath(QString::fromLatin1(installed))), contentOf(source + u'/' + QLatin1String(from)));
    // The settings hold passwords: for their owner only.
    for (const char* settings : {"update.ini", "zormina.ini"})
        QCOMPARE(QFileInfo(d.filePath(QString::fromLatin1(settings))).permissions() & 0x0077, QFileDevice::Permissions());

    // The desktop entry starts the installed program, as one argument, and shows our icon.
    const QByteArray entry = contentOf(d.filePath(QStringLiteral("zormina.desktop")));
    QCOMPARE(entryValue(entry, QStringLiteral("Exec")),
             QStringLiteral("\"%1\"").arg(QString(d.filePath(QStringLiteral("Zormina"))).replace(u'$', QStringLiteral("\\$"))));
    QCOMPARE(entryValue(entry, QStringLiteral("Icon")), d.filePath(QStringLiteral("zormina.svg")));
    QCOMPARE(entryValue(entry, QStringLiteral("Type")), QStringLiteral("Application"));

    // A second install brings the programs again and keeps the settings as the user left them.
    const QByteArray updateIni = "[ftp]\nhost=frissites.example.hu\nuser=zormina\npassword=titok\n";
    const QByteArray zorminaIni = "[config]\npassword=ElozoJelszo\n";
    writeFile(d.filePath(QStringLiteral("update.ini")), updateIni);
    writeFile(d.filePath(QStringLiteral("zormina.ini")), zorminaIni);
    writeFile(d.filePath(QStringLiteral("Update")), "old");
    const QString again = install(folder);
    QVERIFY2(again.isEmpty(), qPrintable(again));
    QCOMPARE(contentOf(d.filePath(QStringLiteral("update.ini"))), updateIni);
    QCOMPARE(contentOf(d.filePath(QStringLiteral("zormina.ini"))), zorminaIni);
    QCOMPARE(contentOf(d.filePath(QStringLiteral("Update"))), contentOf(QStringLiteral(ZORMINA_PROGRAM_DIR "/Update")));
}

void InstallTest::programWorksInItsOwnFolder_data() {
    QTest::addColumn<bool>("chosenFolder");  // ZORMINA_WORK_DIR names a folder
    QTest::newRow("started from another folder") << false;
    QTest::newRow("working folder chosen by the environment") << true;
}

void InstallTest::programWorksInItsOwnFolder() {
    QFETCH(bool, chosenFolder);
    QTemporaryDir installed, elsewhere, chosen;
    const QString failure = install(installed.path());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString chosenWork = chosen.filePath(QStringLiteral("munka"));

    // Started as a desktop entry starts it: another current folder, no settings named in the environment.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"ZORMINA_WORK_DIR", "ZORMINA_INI", "ZORMINA_DB_HOST", "ZORMINA_DB_PORT", "ZORMINA_DB_NAME",
                             "ZORMINA_DB_USER"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (chosenFolder) env.insert(QStringLiteral("ZORMINA_WORK_DIR"), chosenWork);
    QProcess zormina;
    zormina.setProcessEnvironment(env);
    zormina.setWorkingDirectory(elsewhere.path());
    zormina.setProcessChannelMode(QProcess::ForwardedChannels);
    zormina.start(QDir(installed.path()).filePath(QStringLiteral("Zormina")), {});
    QVERIFY(zormina.waitForStarted());
    // It waits at its login window: ended here, whatever the checks find.
    const auto end = qScopeGuard([&zormina] {
        zormina.kill();
        zormina.waitForFinished();
    });

    // The login window reads the settings table, which is made where the program works.
    const QString work = chosenFolder ? chosenWork : installed.path();
    const QString table = QDir(work).filePath(QStringLiteral("Config.db"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(table) || zormina.state() == QProcess::NotRunning, 60000);
    QVERIFY2(QFile::exists(table), qPrintable(table));
    QVERIFY(QDir(elsewhere.path()).isEmpty());
    if (chosenFolder) QVERIFY(!QFile::exists(QDir(installed.path()).filePath(QStringLiteral("Config.db"))));
    // Its password went into the installation's settings beside the program.
    QVERIFY(contentOf(QDir(installed.path()).filePath(QStringLiteral("zormina.ini"))).contains("password="));
    QVERIFY(!contentOf(QDir(installed.path()).filePath(QStringLiteral("zormina.ini"))).contains("password=\n"));
}

QTEST_GUILESS_MAIN(InstallTest)
#include "install_test.moc"
