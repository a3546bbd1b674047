/*
 * Gathers operating system, processor and memory figures and formats them as display text.
 * Functions that take text or numbers do the parsing and arithmetic, while their "current"
 * counterparts feed them from uname and /proc, so the parsing works on any supplied text. A source
 * that can't be read gives empty text, which ends as zero figures instead of an error. The speed
 * measurement stands apart: it blocks its caller and changes scheduling priority for that time.
 */
#include "system_info.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace zormina::sysinfo {

namespace {

// A file that can't be opened reads as empty text, in which procValue then finds no key.
QString readProcFile(const char* path) {
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.readAll());
}

// The value of "key : value" in the first block of a /proc text.
QString procValue(const QString& text, const QString& key) {
    for (const QString& line : text.split(u'\n')) {
        // /proc/meminfo has no blank lines, so there the search runs through the whole text.
        if (line.trimmed().isEmpty()) break;  // the first processor ends here
        const int colon = line.indexOf(u':');
        if (colon < 0) continue;
        // The whole key must match, so "model" doesn't pick up the "model name" line.
        if (line.left(colon).trimmed() == key) return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The unit depends on the platform, so only the difference between two calls means anything.
quint64 ticksNow() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return quint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
#endif
}

const QLocale& hungarian() {
    static const QLocale l(QLocale::Hungarian, QLocale::Hungary);
    return l;
}

}  // namespace

OsVersion osVersionFrom(const QString& sysname, const QString& release) {
    OsVersion v;
    v.platform = sysname;
    // Missing parts capture as empty text and become 0: "5.15-generic" gives 5, 15, 0. A release
    // that doesn't start with a digit leaves all three at 0.
    static const QRegularExpression re(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const auto m = re.match(release);
    if (m.hasMatch()) {
        v.major = m.captured(1).toInt();
        v.minor = m.captured(2).toInt();
        v.build = m.captured(3).toInt();
    }
    return v;
}

OsVersion currentOsVersion() {
    utsname u{};
    if (uname(&u) != 0) return osVersionFrom(QStringLiteral("Linux"), QString());
    return osVersionFrom(QString::fromLocal8Bit(u.sysname), QString::fromLocal8Bit(u.release));
}

QString osVersionText(const OsVersion& v) {
    return QStringLiteral("%1  (%2.%3.%4)").arg(v.platform).arg(v.major).arg(v.minor).arg(v.build);
}

ProcessorInfo processorFrom(const QString& machine, const QString& cpuinfo) {
    ProcessorInfo p;
    static const QRegularExpression x86(QStringLiteral("^i([3-6])86$"));
    bool isX86 = false;
    if (machine == QLatin1String("x86_64") || machine == QLatin1String("amd64")) {
        p.type = 8664;
        isX86 = true;
    } else if (const auto m = x86.match(machine); m.hasMatch()) {
        const int gen = m.captured(1).toInt();
        // i386 gives 3 * 100 + 86 = 386 and i486 gives 486, while i586 and i686 both report 586.
        p.type = gen >= 5 ? 586 : gen * 100 + 86;
        isX86 = true;
    }
    if (isX86) {
        const int model = procValue(cpuinfo, QStringLiteral("model")).toInt();
        const int stepping = procValue(cpuinfo, QStringLiteral("stepping")).toInt();
        // Model 85 with stepping 7 gives 85 * 256 + 7 = 21767. The masks keep each part within its
        // own byte.
        p.revision = ((model & 0xFF) << 8) | (stepping & 0xFF);
    }
    return p;
}

ProcessorInfo currentProcessor() {
    utsname u{};
    QString machine = uname(&u) == 0 ? QString::fromLocal8Bit(u.machine) : QString();
    return processorFrom(machine, readProcFile("/proc/cpuinfo"));
}

QString processorText(const ProcessorInfo& p) { return QStringLiteral("%1  Rev. %2").arg(p.type).arg(p.revision); }

MemoryStatus memoryFrom(const QString& meminfo) {
    MemoryStatus s;
    auto kb = [&](const char* key) -> quint64 {
        QString v = procValue(meminfo, QString::fromLatin1(key));
        // Drops the unit: "16000000 kB" becomes 16000000. A missing key ends as 0.
        v = v.section(u' ', 0, 0);
        return v.toULongLong();
    };
    const quint64 total = kb("MemTotal");
    quint64 available = kb("MemAvailable");
    // Kernels that don't report MemAvailable get an estimate from free memory plus buffers and
    // cache.
    if (available == 0) available = kb("MemFree") + kb("Buffers") + kb("Cached");
    s.totalBytes = total * 1024;
    if (total > 0) {
        // The values are unsigned, so the comparison prevents a wrap-around. With 16000000 total
        // and 12000000 available, 4000000 are used, which is 25 percent.
        const quint64 used = available < total ? total - available : 0;
        s.loadPercent = int(used * 100 / total);
    }
    return s;
}

MemoryStatus currentMemory() {
    MemoryStatus s = memoryFrom(readProcFile("/proc/meminfo"));
    // A zero total means /proc/meminfo gave nothing usable, so the system call supplies the
    // figures, counted in units of mem_unit bytes.
    if (s.totalBytes == 0) {
        struct sysinfo si {};
        if (::sysinfo(&si) == 0) {
            s.totalBytes = quint64(si.totalram) * si.mem_unit;
            const quint64 free = quint64(si.freeram + si.bufferram) * si.mem_unit;
            if (s.totalBytes > 0) s.loadPercent = int((s.totalBytes - std::min(free, s.totalBytes)) * 100 / s.totalBytes);
        }
    }
    return s;
}

QString physicalMemoryText(quint64 totalBytes) {
    const double kb = double(totalBytes) / 1024.0;
    // Rounds to the nearest kilobyte: 1536 bytes give 2, and fewer than 512 give 0, which shows no
    // digits.
    const qint64 whole = std::llround(kb);
    // "#,###" writes nothing for zero.
    const QString digits = whole == 0 ? QString() : hungarian().toString(whole);
    return digits + QStringLiteral(" KB");
}

QString memoryLoadText(int percent) { return QStringLiteral("%1 %").arg(percent); }

// Ticks in half a second divided by 500000 are ticks per microsecond: 1446725000 gives 2893.45.
// The 32-bit cut wraps at 4294967296 ticks, about 8590 MHz.
double speedFromTicks(quint64 ticks) { return double(quint32(ticks)) / 500000.0; }

double measureProcessorSpeed() {
    // Raise the priority where allowed: the process (its nice value) and the thread (real-time).
    errno = 0;
    // -1 is also a valid nice value, so only errno, cleared just before, tells a failure from a
    // result.
    const int oldNice = getpriority(PRIO_PROCESS, 0);
    const bool niceKnown = errno == 0;
    const bool niceRaised = niceKnown && setpriority(PRIO_PROCESS, 0, -20) == 0;
    int oldPolicy = 0;
    sched_param oldParam{};
    const bool schedKnown = pthread_getschedparam(pthread_self(), &oldPolicy, &oldParam) == 0;
    bool schedRaised = false;
    if (schedKnown) {
        sched_param high{};
        high.sched_priority = sched_get_priority_max(SCHED_FIFO);
        // Raising may be refused without ending the measurement; the flag makes sure that only a
        // change that took effect is undone.
        schedRaised = pthread_setschedparam(pthread_self(), SCHED_FIFO, &high) == 0;
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const quint64 start = ticksNow();
    // Only this sleep lies between the two readings. Any time slept beyond 500 ms adds ticks and
    // raises the result, which the higher priority helps to limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const quint64 end = ticksNow();

    // Restore the thread's priority, then the process's.
    if (schedRaised) pthread_setschedparam(pthread_self(), oldPolicy, &oldParam);
    if (niceRaised) setpriority(PRIO_PROCESS, 0, oldNice);
    return speedFromTicks(end - start);
}

QString processorSpeedText(double mhz) {
    // "%f": a decimal comma, no thousands separator.
    QLocale l = hungarian();
    // Set on a copy, so the shared locale keeps the grouping that physicalMemoryText relies on.
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(mhz, 'f', 2) + QStringLiteral(" MHz");
}

}  // namespace zormina::sysinfo
