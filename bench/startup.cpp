// Start-up: the time from starting Zormina until its login window is painted, and the memory the
// program holds then, against a bare Qt program that shows a dialog (bench/startup_dialog.cpp).
// Both run alternately, under the same display: a private Xvfb when there is one, else the display
// of the session, else the offscreen platform. Each program reports the moment of its first paint
// with its resident memory and the processor time it has used through the start-up probe
// (app/startup_probe.h). The processor time varies less than the time on a busy machine.
//   bench_startup [rounds [program]]   (another build's Zormina, to compare before and after a change)
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

#include "bench_support.h"

namespace {

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Start {
    double seconds = 0;
    double rssMb = 0;
    double cpuSeconds = 0;
};

Start startOnce(const QString& program, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    const long long begin = monotonicNs();
    p.start(program, {});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        std::fprintf(stderr, "%s: no window within a minute\n", qPrintable(program));
        std::exit(1);
    }
    const QList<QByteArray> words = p.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 6 || words[0] != "shown") {
        std::fprintf(stderr, "%s: no report of its window (exit %d): %s\n", qPrintable(program), p.exitCode(),
                     p.readAllStandardError().constData());
        std::exit(1);
    }
    return {(words[1].toLongLong() - begin) / 1e9, words[3].toLong() / 1024.0, words[5].toLongLong() / 1e6};
}

// A private X server; its display number, or an empty text when none could be started.
QString startXvfb(QProcess& xvfb) {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (exe.isEmpty()) return {};
    xvfb.start(exe, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    QByteArray out;
    while (!out.contains('\n') && xvfb.waitForReadyRead(10000)) out += xvfb.readAllStandardOutput();
    bool ok = false;
    const int display = out.trimmed().toInt(&ok);
    if (!ok) {
        xvfb.kill();
        xvfb.waitForFinished();
        return {};
    }
    return QStringLiteral(":%1").arg(display);
}

double median(std::vector<double> v) { return bench::Rounds::median(std::move(v)); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess xvfb;
    const QString display = startXvfb(xvfb);
    QString where;
    if (!display.isEmpty()) {
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        where = "a private Xvfb " + display;
    } else if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        env.insert("QT_QPA_PLATFORM", "xcb");
        where = "the display " + qEnvironmentVariable("DISPLAY");
    } else {
        env.insert("QT_QPA_PLATFORM", "offscreen");
        where = "the offscreen platform";
    }
    // Zormina's files (its settings table, the installation's settings) in a folder of their own.
    QTemporaryDir work;
    env.insert("ZORMINA_WORK_DIR", work.path());
    env.insert("ZORMINA_INI", work.filePath("zormina.ini"));
    env.insert("ZORMINA_STARTUP_PROBE", "1");

    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(ZORMINA_PROGRAM);
    const QString reference = QStringLiteral(ZORMINA_BARE_DIALOG);
    std::printf("%s, %d rounds under %s\n", qPrintable(program), rounds, qPrintable(where));

    // One start of each first, so that both find their files in the page cache.
    startOnce(reference, env);
    startOnce(program, env);

    bench::Rounds time, cpu, memory;
    for (int i = 0; i < rounds; ++i) {
        // Alternately first, so that neither always meets the machine as the other left it.
        Start z, d;
        if (i % 2) {
            d = startOnce(reference, env);
            z = startOnce(program, env);
        } else {
            z = startOnce(program, env);
            d = startOnce(reference, env);
        }
        time.add(z.seconds, d.seconds);
        cpu.add(z.cpuSeconds, d.cpuSeconds);
        memory.add(z.rssMb, d.rssMb);
    }
    time.print("login window shown", "bare dialog", 1.5);
    cpu.print("processor time until then", "bare dialog", 1.5);
    const auto r = memory.ratios();
    std::printf("memory at the login: median %.1f MB; bare dialog: median %.1f MB\n", median(memory.program),
                median(memory.reference));
    std::printf("  ratio median %.2f (rounds %.2f .. %.2f) (goal <= %.2f)\n", median(r),
                *std::min_element(r.begin(), r.end()), *std::max_element(r.begin(), r.end()), 2.0);

    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        xvfb.waitForFinished();
    }
    return 0;
}
