// The about window: the computer's figures and their formats, the links and the system
// information button.
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "about_window.h"
#include "dialogs.h"
#include "settings.h"
#include "system_info.h"
#include "testdb.h"

using namespace zormina;
using namespace zormina::sysinfo;
using zormina::test::ScriptedDialogsScope;

namespace {
const QChar kNbsp(0x00A0);  // the Hungarian thousands separator

// The second processor has other figures (99 and 1) so that a parser reading past the first block
// shows up in the result. The "model name" line starts with the same word as "model", so the key
// has to be matched whole to get 85.
const char* kCpuinfo =
    "processor\t: 0\n"
    "vendor_id\t: GenuineIntel\n"
    "cpu family\t: 6\n"
    "model\t\t: 85\n"
    "model name\t: Intel(R) Xeon(R) CPU @ 2.80GHz\n"
    "stepping\t: 7\n"
    "cpu MHz\t\t: 2800.000\n"
    "\n"
    "processor\t: 1\n"
    "model\t\t: 99\n"
    "stepping\t: 1\n";

// MemAvailable, not MemFree, has to count as the free part: (16314512 - 15172496) / 16314512 is 7
// %, while MemFree would give about 45 %.
const char* kMeminfo =
    "MemTotal:       16314512 kB\n"
    "MemFree:         9000000 kB\n"
    "MemAvailable:   15172496 kB\n"
    "Buffers:          100000 kB\n";
}  // namespace

// The first tests hand fixed texts and numbers to the sysinfo functions, so their results are the
// same on any machine. The window tests show a real TAboutBox and replace its openUrl or
// startProgram where a click would otherwise leave the program. Qt Test runs the private slots in
// the order declared, and settings written by one test stay in the shared ini file for those after
// it, so a test sets the values it relies on itself.
class AboutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void operatingSystem_data();
    void operatingSystem();
    void processorType_data();
    void processorType();
    void physicalMemory_data();
    void physicalMemory();
    void memoryLoad();
    void processorSpeed_data();
    void processorSpeed();
    void measurementRestoresThePriorities();
    void everyShowingMeasuresAgain();
    void linksOpenFromTheKeyboard();
    void systemInfoButtonFollowsItsFile();
    void linksOpenTheSettingsAddresses();

private:
    QTemporaryDir dir_;
};

// ZORMINA_INI has to be set before the first window or setting is used, so that the values the
// tests write land in the temporary folder.
void AboutTest::initTestCase() {
    QVERIFY(dir_.isValid());
    qputenv("ZORMINA_INI", dir_.filePath("zormina.ini").toUtf8());
}

// The text has three numbers whatever the release holds: a fourth part is dropped, a missing one
// becomes 0, and what follows the hyphen is not read. An empty release still gives a complete text
// instead of an error.
void AboutTest::operatingSystem_data() {
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("text");
    QTest::newRow("debian") << "6.1.0-18-amd64" << "Linux  (6.1.0)";
    QTest::newRow("four parts") << "5.15.90.1-microsoft-standard-WSL2" << "Linux  (5.15.90)";
    QTest::newRow("two parts") << "6.8-rc1" << "Linux  (6.8.0)";
    QTest::newRow("unreadable") << "" << "Linux  (0.0.0)";
}

void AboutTest::operatingSystem() {
    QFETCH(QString, release);
    QFETCH(QString, text);
    QCOMPARE(osVersionText(osVersionFrom("Linux", release)), text);
}

// The revision is model * 256 + stepping, here 85 * 256 + 7 = 21767. It stays the same in the x86
// rows, where only the type number changes with the machine name.
void AboutTest::processorType_data() {
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("text");
    // x86: model 85 in the high byte, stepping 7 in the low one; only the first processor counts.
    QTest::newRow("x86-64") << "x86_64" << "8664  Rev. 21767";
    QTest::newRow("pentium class") << "i686" << "586  Rev. 21767";
    QTest::newRow("486") << "i486" << "486  Rev. 21767";
    // This row gets the same cpuinfo text as the others, so the zeros show that the machine name
    // alone decides whether model and stepping are used.
    QTest::newRow("other") << "aarch64" << "0  Rev. 0";
}

void AboutTest::processorType() {
    QFETCH(QString, machine);
    QFETCH(QString, text);
    QCOMPARE(processorText(processorFrom(machine, kCpuinfo)), text);
}

// Bytes are rounded to whole kilobytes: 1536 / 1024 = 1.5 gives 2, and 1535 / 1024 is just below
// 1.5 and gives 1. The underscore stands for the no-break space to keep the rows readable; the
// blank before KB is an ordinary one.
void AboutTest::physicalMemory_data() {
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("16 GB") << quint64(16314512) * 1024 << QString("16_314_512 KB").replace('_', kNbsp);
    QTest::newRow("three digits") << quint64(999) * 1024 << QString("999 KB");
    QTest::newRow("four digits") << quint64(1000) * 1024 << QString("1_000 KB").replace('_', kNbsp);
    QTest::newRow("half rounds up") << quint64(1536) << QString("2 KB");
    QTest::newRow("below half") << quint64(1535) << QString("1 KB");
    QTest::newRow("zero writes no digit") << quint64(0) << QString(" KB");
}

void AboutTest::physicalMemory() {
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(physicalMemoryText(bytes), text);
}

// The percentage is worked out from the two totals in the sample, and the end values 0 and 100 are
// formatted directly. Unlike the memory size, a load of zero does write its digit.
void AboutTest::memoryLoad() {
    const MemoryStatus m = memoryFrom(kMeminfo);
    QCOMPARE(m.totalBytes, quint64(16314512) * 1024);
    QCOMPARE(m.loadPercent, 7);
    QCOMPARE(memoryLoadText(m.loadPercent), QString("7 %"));
    QCOMPARE(memoryLoadText(100), QString("100 %"));
    QCOMPARE(memoryLoadText(0), QString("0 %"));
}

// Ticks are counted over half a second, so the speed is ticks * 2 / 1000000: 1446728000 gives
// 2893.456, written 2893,46 with the Hungarian decimal comma.
void AboutTest::processorSpeed_data() {
    QTest::addColumn<quint64>("ticks");
    QTest::addColumn<QString>("text");
    QTest::newRow("2.9 GHz") << quint64(1446728000) << "2893,46 MHz";
    QTest::newRow("slow") << quint64(500000) << "1,00 MHz";
    // Only the low 32 bits of the tick difference count, so 2^32 + 1000000 is treated as 1000000
    // and gives 2,00 MHz. Using all the bits would give about 8592 MHz.
    QTest::newRow("low 32 bits only") << (quint64(1) << 32) + 1000000 << "2,00 MHz";
    QTest::newRow("none") << quint64(0) << "0,00 MHz";
}

void AboutTest::processorSpeed() {
    QFETCH(quint64, ticks);
    QFETCH(QString, text);
    QCOMPARE(processorSpeedText(speedFromTicks(ticks)), text);
}

// The nice value and the scheduling policy and priority are read before and after the measurement
// and must be equal, so a change made for measuring may not outlast the call.
void AboutTest::measurementRestoresThePriorities() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    int policy = -1;
    sched_param param{};
    QCOMPARE(pthread_getschedparam(pthread_self(), &policy, &param), 0);

    QElapsedTimer timer;
    timer.start();
    const double mhz = measureProcessorSpeed();
    // The measurement blocks the caller for at least half a second, the period the tick formula is
    // based on.
    QVERIFY(timer.elapsed() >= 500);
    QVERIFY(mhz > 0);

    QCOMPARE(getpriority(PRIO_PROCESS, 0), nice);
    int policyAfter = -1;
    sched_param paramAfter{};
    QCOMPARE(pthread_getschedparam(pthread_self(), &policyAfter, &paramAfter), 0);
    QCOMPARE(policyAfter, policy);
    QCOMPARE(paramAfter.sched_priority, param.sched_priority);
}

// One box is shown twice. The labels are emptied before each showing, so figures left from the
// first cannot satisfy the second, and the elapsed half second shows that the speed was really
// measured again.
void AboutTest::everyShowingMeasuresAgain() {
    ScriptedDialogsScope dlg;
    TAboutBox box;
    QCOMPARE(box.windowTitle(), QString(" Névjegy:"));
    QCOMPARE(box.ProductName->text(), QString("Zormina - SQL"));
    QCOMPARE(box.Version->text(), QString("V1.0.0.0 - Hálózatos Kiadás"));
    // The patterns pair with the labels in values by index, so the two arrays must keep the same
    // order.
    const QRegularExpression formats[5] = {
        QRegularExpression("^Linux  \\(\\d+\\.\\d+\\.\\d+\\)$"),
        QRegularExpression("^\\d+  Rev\\. \\d+$"),
        QRegularExpression("^\\d+,\\d\\d MHz$"),
        QRegularExpression(QString("^\\d{1,3}(%1\\d{3})* KB$").arg(kNbsp)),
        QRegularExpression("^\\d{1,3} %$"),
    };
    QLabel* values[5] = {box.Label10, box.Label11, box.Label12, box.Label13, box.Label14};
    for (int showing = 0; showing < 2; ++showing) {
        for (QLabel* v : values) v->clear();
        QElapsedTimer timer;
        timer.start();
        // The action is registered before execModal, which returns only after the window is
        // closed; the click on BitBtn2 is what ends it with Accepted.
        dlg->modal([](QDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>("BitBtn2"), Qt::LeftButton); });
        QCOMPARE(dialogs().execModal(&box), int(QDialog::Accepted));
        QVERIFY2(timer.elapsed() >= 500, qPrintable(QString::number(timer.elapsed())));
        for (int i = 0; i < 5; ++i)
            QVERIFY2(formats[i].match(values[i]->text()).hasMatch(), qPrintable(values[i]->text()));
        QVERIFY(!box.isVisible());
    }
    // The machine's own figures: the processor type of an x86-64 machine.
#if defined(__x86_64__)
    QVERIFY(box.Label11->text().startsWith("8664  Rev. "));
#endif
    QVERIFY(dlg->texts().isEmpty());
}

// Whether the button is enabled is decided at showing, not at construction: the same box is shown
// first without the file and then with it. An empty file is enough. The box is closed in between
// because show() on a visible window would not count as a new showing.
void AboutTest::systemInfoButtonFollowsItsFile() {
    const QString tool = dir_.filePath("sysinfo-tool");
    InstallationSettings::setValue("about/system_info_tool", tool);
    TAboutBox box;
    QStringList started;
    // Records the path instead of starting anything, and reports success to the window.
    box.startProgram = [&](const QString& p) {
        started << p;
        return true;
    };
    QCOMPARE(box.BitBtn1->text(), QString("MS Info"));
    QCOMPARE(box.BitBtn1->toolTip(), QString("MS Info"));
    QCOMPARE(box.BitBtn1->statusTip(), QString("Microsoft Rendszerinformáció megjelenítése !"));

    box.show();
    QVERIFY(!box.BitBtn1->isEnabled());  // no such file
    box.close();

    QFile f(tool);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    box.show();
    QVERIFY(box.BitBtn1->isEnabled());
    QTest::mouseClick(box.BitBtn1, Qt::LeftButton);
    QCOMPARE(started, QStringList{tool});
    box.close();
    QFile::remove(tool);
}

void AboutTest::linksOpenTheSettingsAddresses() {
    InstallationSettings::setValue("about/email", "iroda@pelda.hu");
    InstallationSettings::setValue("about/web", "www.pelda.hu");
    InstallationSettings::setValue("about/contact1", "Példa Kft.");
    TAboutBox box;
    QList<QUrl> urls;
    box.openUrl = [&](const QUrl& u) {
        urls << u;
        return false;  // a failed open shows nothing
    };
    ScriptedDialogsScope dlg;
    box.show();
    QCOMPARE(box.Label1->text(), QString("Példa Kft."));
    QVERIFY(box.Label3->text().contains("iroda@pelda.hu"));
    QCOMPARE(box.Label4->text(), QString("www.pelda.hu"));
    QCOMPARE(box.Label3->toolTip(), QString("E-mail"));
    QCOMPARE(box.Label3->statusTip(), QString("E-mail küldése a készítőnek !"));
    QCOMPARE(box.Label4->statusTip(), QString("Cím behívása böngésző programba !"));
    QVERIFY(box.Label3->font().underline());
    QCOMPARE(box.Label4->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(box.Label3, Qt::LeftButton);
    QTest::mouseClick(box.Label4, Qt::LeftButton);
    QCOMPARE(urls, (QList<QUrl>{QUrl("mailto:iroda@pelda.hu"), QUrl("http://www.pelda.hu")}));
    QVERIFY(dlg->shown.isEmpty());
    box.close();
}

// Return, Space and the keypad's Enter must all work on a link. The e-mail link is opened once and
// the web link twice, which gives the three addresses expected at the end.
void AboutTest::linksOpenFromTheKeyboard() {
    InstallationSettings::setValue("about/email", "iroda@pelda.hu");
    InstallationSettings::setValue("about/web", "www.pelda.hu");
    TAboutBox box;
    QList<QUrl> urls;
    box.openUrl = [&](const QUrl& u) {
        urls << u;
        return true;
    };
    ScriptedDialogsScope dlg;
    box.show();
    box.activateWindow();
    QApplication::setActiveWindow(&box);
    // Without an active window QApplication::focusWidget() is null, so the focus checks below have
    // to wait for the activation.
    QVERIFY(QTest::qWaitForWindowActive(&box));
    // "Rendben" has the focus; Tab goes on to the e-mail link, then to the web link.
    QCOMPARE(QApplication::focusWidget(), box.BitBtn2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), box.Label3);
    QTest::keyClick(box.Label3, Qt::Key_Return);
    QTest::keyClick(box.Label3, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), box.Label4);
    QTest::keyClick(box.Label4, Qt::Key_Space);
    QTest::keyClick(box.Label4, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(urls, (QList<QUrl>{QUrl("mailto:iroda@pelda.hu"), QUrl("http://www.pelda.hu"), QUrl("http://www.pelda.hu")}));
    QVERIFY(box.isVisible());  // Enter on a link opens the link, not "Rendben"
    QVERIFY(dlg->shown.isEmpty());
    box.close();
}

// The Q_OBJECT class is defined in this source file, so the generated moc code has to be included
// after it.
QTEST_MAIN(AboutTest)
#include "about_test.moc"
