#pragma once
// The start-up probe of the start-up benchmark (bench/startup.cpp). When the environment variable
// ZORMINA_STARTUP_PROBE is set, the first paint of the window with the given objectName prints one
// line to the standard output and ends the process at once:
//   shown <CLOCK_MONOTONIC in nanoseconds> rss <VmRSS in kB> cpu <user and system time in microseconds>
// Without the variable nothing is installed. Header only, so that the bare program the benchmark
// compares with uses the same probe.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace zormina {

class StartupProbe : public QObject {
  public:
    explicit StartupProbe(QString windowName) : windowName_(std::move(windowName)) {}

    // Installs the probe on the application when ZORMINA_STARTUP_PROBE is set.
    static void installIfAsked(QCoreApplication& app, const QString& windowName) {
        if (qEnvironmentVariableIsEmpty("ZORMINA_STARTUP_PROBE")) return;
        auto* probe = new StartupProbe(windowName);
        probe->setParent(&app);
        app.installEventFilter(probe);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && watched->objectName() == windowName_)
            report();
        return false;
    }

  private:
    static long residentKilobytes() {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
        return -1;
    }

    [[noreturn]] static void report() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
                              usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
        std::printf("shown %lld rss %ld cpu %lld\n", ns, residentKilobytes(), cpu);
        std::fflush(stdout);
        // Nothing else is measured: no window is closed, no destructor runs.
        std::_Exit(0);
    }

    QString windowName_;
};

}  // namespace zormina
