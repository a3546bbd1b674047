#pragma once

#include <QString>
#include <QtGlobal>

// The figures of the about window: operating system, processor type and speed, physical memory
// and memory load, read from the running system and written as the window shows them.
namespace zormina::sysinfo {

struct OsVersion {
    QString platform;  // "Linux"
    int major = 0;
    int minor = 0;
    int build = 0;
};

// The kernel's name and release as uname gives them ("6.1.0-18-amd64" -> 6, 1, 0).
OsVersion osVersionFrom(const QString& sysname, const QString& release);
OsVersion currentOsVersion();
// "Linux  (6.1.0)": the platform, two blanks, the version in brackets.
QString osVersionText(const OsVersion& v);

struct ProcessorInfo {
    int type = 0;      // 8664 for x86-64, 586/486/386 for 32-bit x86, 0 when unknown
    int revision = 0;  // x86: model in the high byte, stepping in the low byte
};

// From the machine name of uname ("x86_64") and the text of /proc/cpuinfo (its first processor).
ProcessorInfo processorFrom(const QString& machine, const QString& cpuinfo);
ProcessorInfo currentProcessor();
// "8664  Rev. 21767"
QString processorText(const ProcessorInfo& p);

struct MemoryStatus {
    quint64 totalBytes = 0;
    int loadPercent = 0;  // share of physical memory in use, 0..100
};

// From the text of /proc/meminfo (MemTotal and MemAvailable, in kB).
MemoryStatus memoryFrom(const QString& meminfo);
MemoryStatus currentMemory();
// Kilobytes in the pattern "#,###" (Hungarian thousands separator, rounded, no decimals) and " KB".
QString physicalMemoryText(quint64 totalBytes);
// "7 %"
QString memoryLoadText(int percent);

// Megahertz from the ticks of the time-stamp counter counted over 500 milliseconds; only the low
// 32 bits of the difference count.
double speedFromTicks(quint64 ticks);
// Measures the speed: the priority is raised where the system allows it (and restored after), then
// the counter is read 10 ms and again 510 ms from the start. Holds the caller for about half a second.
double measureProcessorSpeed();
// "2893,45 MHz": two decimals with a decimal comma.
QString processorSpeedText(double mhz);

}  // namespace zormina::sysinfo
