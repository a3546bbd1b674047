#include "archive.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace zormina::updater {

namespace {

struct ZipCloser {
    // Closes the archive without writing anything back, which suits one opened for reading only.
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    // An entry's handle has to be closed before its archive; extractArchive keeps it inside the
    // loop, so it goes first.
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

ZipPtr openZip(const QString& path) {
    int error = 0;
    // libzip takes the path as bytes, here in the encoding Qt uses for file names.
    const QByteArray native = QFile::encodeName(path);
    // ZIP_CHECKCONS adds consistency checks on the archive's structure, and an archive that fails
    // them isn't opened. The error code is dropped; callers see only a null pointer.
    return ZipPtr(zip_open(native.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
}

constexpr zip_uint32_t kTypeMask = 0170000;
constexpr zip_uint32_t kSymlink = 0120000;
constexpr zip_uint32_t kDirectory = 0040000;
constexpr QFileDevice::Permissions kExecute =
    QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;

struct Entry {
    zip_uint64_t index = 0;
    QString relativePath;  // '/'-separated, no empty, "." or ".." parts
    bool directory = false;
    zip_uint64_t size = 0;
    // Empty when the archive holds no Unix mode for the entry, and for directories; nothing is
    // then set after writing.
    std::optional<QFileDevice::Permissions> permissions;
};

// Translates the nine permission bits: 0640 gives read and write to the owner, read to the group
// and nothing to others. Qt tells the owner from the current user, so the owner's bits set both.
QFileDevice::Permissions permissionsFromMode(zip_uint32_t mode) {
    QFileDevice::Permissions p;
    if (mode & 0400) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & 0200) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & 0100) p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (mode & 0040) p |= QFileDevice::ReadGroup;
    if (mode & 0020) p |= QFileDevice::WriteGroup;
    if (mode & 0010) p |= QFileDevice::ExeGroup;
    if (mode & 0004) p |= QFileDevice::ReadOther;
    if (mode & 0002) p |= QFileDevice::WriteOther;
    if (mode & 0001) p |= QFileDevice::ExeOther;
    return p;
}

// Checks one entry; on refusal returns the reason.
QString checkEntry(zip_t* zip, zip_uint64_t index, Entry& entry) {
    zip_stat_t st;
    zip_stat_init(&st);
    // The name field counts only when its valid flag is set, even if the call itself succeeded.
    if (zip_stat_index(zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
        return QStringLiteral("unreadable entry %1").arg(index);
    // Backslashes are turned first, so that "..\x" is split and refused below just like "../x".
    const QString name = QString::fromUtf8(st.name).replace(u'\\', u'/');
    if (name.isEmpty()) return QStringLiteral("entry %1 has no name").arg(index);
    // The second test catches drive names, both "C:/x" and "C:x", on every platform.
    if (name.startsWith(u'/') || (name.size() >= 2 && name[1] == u':'))
        return QStringLiteral("absolute path: %1").arg(name);
    QStringList parts;
    // Empty and "." parts are dropped, so "a//./b" becomes "a/b". A ".." part is refused and not
    // resolved, even in "a/../b", which would stay inside.
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..") return QStringLiteral("path leaves the directory: %1").arg(name);
        if (part == u".") continue;
        // Qt reads a path that begins with ':' as a resource path, and a drive-relative name as
        // another directory: no published update names a file so.
        if (part.startsWith(u':')) return QStringLiteral("name begins with ':': %1").arg(name);
        for (QChar c : part)
            if (c.unicode() < 32) return QStringLiteral("control character in name: %1").arg(name);
        parts.append(part);
    }
    // A name such as "./" has no part left.
    if (parts.isEmpty()) return QStringLiteral("entry without a path: %1").arg(name);

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &opsys, &attributes) != 0)
        return QStringLiteral("unreadable attributes: %1").arg(name);
    // Archives made on Unix keep the file mode in the upper 16 bits of the external attributes.
    // From other systems those bits aren't read as a mode, and 0 means that none was stored.
    const zip_uint32_t mode = attributes >> 16;
    const bool unixMode = opsys == ZIP_OPSYS_UNIX && mode != 0;
    if (unixMode && (mode & kTypeMask) == kSymlink) return QStringLiteral("symbolic link: %1").arg(name);
    // A mode without type bits, such as plain 0644, passes as a regular file; devices, pipes and
    // sockets are refused.
    if (unixMode && (mode & kTypeMask) != 0 && (mode & kTypeMask) != kDirectory &&
        (mode & kTypeMask) != 0100000)
        return QStringLiteral("not a regular file: %1").arg(name);

    entry.index = index;
    entry.relativePath = parts.join(u'/');
    // By ZIP convention a directory's name ends with a slash; the type bits cover one stored
    // without it.
    entry.directory = name.endsWith(u'/') || (unixMode && (mode & kTypeMask) == kDirectory);
    // An unknown size counts as 0 here; the count of bytes really written still holds the limit
    // later.
    entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    // The mask drops the setuid, setgid and sticky bits.
    if (unixMode && !entry.directory) entry.permissions = permissionsFromMode(mode & 0777);
    return {};
}

// The target directory as an absolute path, built as text: QDir and QFileInfo would take a
// relative name that begins with ':' for a resource.
QString absoluteDirectory(const QString& dir) {
    QString path = QDir::fromNativeSeparators(dir);
    // Qt counts a path beginning with ':' as absolute, so it needs its own test. In the working
    // directory /w, ":x" becomes "/w/:x".
    if (path.startsWith(u':') || !QDir::isAbsolutePath(path)) path = QDir::currentPath() + u'/' + path;
    return QDir::cleanPath(path);
}

// True when `path` (absolute, below `base`) stays inside `canonicalBase` once every symbolic link
// on its way is followed: its nearest existing part, a dangling link included, is resolved.
bool staysInside(QString path, const QString& base, const QString& canonicalBase) {
    // The closing slash keeps "/opt/app2" from passing as a path inside "/opt/app".
    const QString prefix = canonicalBase.endsWith(u'/') ? canonicalBase : canonicalBase + u'/';
    while (path.size() > base.size()) {
        const QFileInfo info(path);
        // exists() follows links and is false for a dangling one, hence the separate link test.
        // The canonical path of a dangling link is empty, so it is refused.
        if (info.isSymLink() || info.exists()) {
            const QString canonical = info.canonicalFilePath();
            return !canonical.isEmpty() && (canonical == canonicalBase || canonical.startsWith(prefix));
        }
        // Goes up one part at a time. With base /t and only /t/a present, /t/a/b/c is tried first,
        // then /t/a/b, and /t/a is the one resolved.
        path.truncate(path.lastIndexOf(u'/'));
    }
    // Nothing below base exists on this way yet, so no link can lead elsewhere.
    return true;
}

QByteArray nativeName(const QString& path) { return QFile::encodeName(path); }

// A name beside `path` that nothing has yet.
QString freeNameBeside(const QString& path, const char* kind) {
    for (;;) {
        const QString candidate = QStringLiteral("%1.%2-%3")
                                      .arg(path, QLatin1String(kind))
                                      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
    }
}

// The files of an archive written beside their places, and the folders made for them. Until
// commit() has moved every file into place, the destructor removes all of it again and puts back
// what the files moved so far replaced.
class Staging {
public:
    Staging() = default;
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    ~Staging() {
        if (!m_committed) undo();
    }

    // Makes the folder and the folders above it that are missing, and remembers them.
    bool makeFolder(const QString& folder) {
        QStringList missing;
        for (QString f = folder; !QFileInfo::exists(f); f.truncate(f.lastIndexOf(u'/'))) {
            if (QFileInfo(f).isSymLink() || f.lastIndexOf(u'/') <= 0) return false;
            missing.prepend(f);
        }
        for (const QString& f : missing) {
            if (!QDir().mkdir(f)) return false;
            m_folders.append(f);
        }
        return true;
    }

    // Opens a new file beside `target` for its content, to be moved there by commit().
    bool create(const QString& target, QFile& out) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            out.setFileName(freeNameBeside(target, "frissites"));
            if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                m_files.append({out.fileName(), target, QString(), false});
                return true;
            }
            if (QFileInfo::exists(out.fileName())) continue;  // taken meanwhile
            return false;
        }
        return false;
    }

    // Moves every written file into place, keeping what it replaces until all are there; on a
    // failure everything moved so far goes back. Returns why it failed, or nothing.
    QString commit() {
        for (File& f : m_files) {
            const QFileInfo existing(f.target);
            if (existing.exists() || existing.isSymLink()) {
                f.backup = freeNameBeside(f.target, "regi");
                if (::rename(nativeName(f.target).constData(), nativeName(f.backup).constData()) != 0) {
                    f.backup.clear();
                    return QStringLiteral("cannot replace %1").arg(f.target);
                }
            }
            if (::rename(nativeName(f.temporary).constData(), nativeName(f.target).constData()) != 0) {
                if (!f.backup.isEmpty())
                    ::rename(nativeName(f.backup).constData(), nativeName(f.target).constData());
                f.backup.clear();
                return QStringLiteral("cannot replace %1").arg(f.target);
            }
            f.moved = true;
        }
        m_committed = true;
        for (const File& f : m_files)
            if (!f.backup.isEmpty()) QFile::remove(f.backup);
        return {};
    }

private:
    struct File {
        QString temporary;
        QString target;
        QString backup;  // what the file replaced, while the others are moved
        bool moved = false;
    };

    void undo() {
        for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) {
            if (!it->moved) {
                QFile::remove(it->temporary);
            } else if (it->backup.isEmpty()) {
                QFile::remove(it->target);
            } else {
                ::rename(nativeName(it->backup).constData(), nativeName(it->target).constData());
            }
        }
        for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) QDir().rmdir(*it);
    }

    QList<File> m_files;
    QStringList m_folders;
    bool m_committed = false;
};

}  // namespace

// Opening is the whole test; the handle is closed again at once, and no entry is looked at.
bool isZipArchive(const QString& archivePath) { return openZip(archivePath) != nullptr; }

ExtractResult extractArchive(const QString& archivePath, const QString& targetDir, qint64 maxUnpackedBytes,
                             const QStringList& kept) {
    ExtractResult result;
    ZipPtr zip = openZip(archivePath);
    if (!zip) {
        result.error = QStringLiteral("not a valid ZIP archive");
        return result;
    }
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    if (count < 0) {
        result.error = QStringLiteral("unreadable archive");
        return result;
    }

    // Every entry is checked before the first byte is written. Paths are joined as text below the
    // absolute target, so no entry name is read as a resource or relative to the working directory.
    const QString base = absoluteDirectory(targetDir);
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    if (canonicalBase.isEmpty() || !QFileInfo(base).isDir()) {
        result.error = QStringLiteral("no target directory %1").arg(base);
        return result;
    }
    // Where the kept files that the target has lie, links followed: an entry may reach one by
    // another name (a link of the installation to it, or to a folder above it).
    QStringList keptPlaces;
    for (const QString& k : kept)
        if (const QString place = QFileInfo(base + u'/' + k).canonicalFilePath(); !place.isEmpty())
            keptPlaces.append(place);
    const auto within = [](const QString& path, const QString& place) {
        return path == place || path.startsWith(place + u'/');
    };
    QList<Entry> entries;
    qint64 total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        Entry entry;
        if (QString why = checkEntry(zip.get(), i, entry); !why.isEmpty()) {
            result.error = why;
            return result;
        }
        // What the installation keeps is not even looked at (it may well be a link to elsewhere).
        const bool keep = std::any_of(kept.begin(), kept.end(), [&](const QString& k) {
            return within(entry.relativePath, k) &&
                   (QFileInfo::exists(base + u'/' + k) || QFileInfo(base + u'/' + k).isSymLink());
        });
        const QString place = QFileInfo(base + u'/' + entry.relativePath).canonicalFilePath();
        if (keep || (!place.isEmpty() && std::any_of(keptPlaces.begin(), keptPlaces.end(),
                                                     [&](const QString& p) { return within(place, p); })))
            continue;
        if (entry.size > static_cast<zip_uint64_t>(maxUnpackedBytes - total)) {
            result.error = QStringLiteral("the archive unpacks to more than %1 bytes").arg(maxUnpackedBytes);
            return result;
        }
        // A link already in the target (to a folder or a file) must not lead a write outside it.
        if (!staysInside(base + u'/' + entry.relativePath, base, canonicalBase)) {
            result.error = QStringLiteral("path leads outside the directory: %1").arg(entry.relativePath);
            return result;
        }
        total += static_cast<qint64>(entry.size);
        entries.append(entry);
    }

    // A name that the archive holds both as a file and as a folder (of another entry, or a folder
    // entry) cannot be installed whole: moving the one into place would take the other's.
    QSet<QString> folders;
    for (const Entry& entry : entries) {
        for (qsizetype slash = entry.relativePath.indexOf(u'/'); slash >= 0;
             slash = entry.relativePath.indexOf(u'/', slash + 1))
            folders.insert(entry.relativePath.left(slash));
        if (entry.directory) folders.insert(entry.relativePath);
    }
    for (const Entry& entry : entries) {
        if (!entry.directory && folders.contains(entry.relativePath)) {
            result.error =
                QStringLiteral("the archive holds %1 as a file and as a folder").arg(entry.relativePath);
            return result;
        }
    }

    // Nothing of the installation is replaced before every file of the archive is written in full:
    // each is written beside its place first, and only then are all moved into place. A failure on
    // the way (a damaged entry, a full disk, a folder in a file's way) leaves the installation as
    // it was, so that the old program still runs.
    Staging staging;
    for (const Entry& entry : entries) {
        const QString target = base + u'/' + entry.relativePath;
        const QFileInfo existing(target);
        if (entry.directory ? existing.exists() && !existing.isDir() : existing.isDir()) {
            result.error = QStringLiteral("%1 stands in the way of %2")
                               .arg(entry.directory ? QStringLiteral("a file") : QStringLiteral("a folder"),
                                    entry.relativePath);
            return result;
        }
        const QString folder = entry.directory ? target : target.left(target.lastIndexOf(u'/'));
        if (folder != base && !staging.makeFolder(folder)) {
            result.error = QStringLiteral("cannot create directory %1").arg(folder);
            return result;
        }
    }
    qint64 written = 0;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (const Entry& entry : entries) {
        if (entry.directory) continue;
        QString target = base + u'/' + entry.relativePath;
        // A link inside the installation (checked above) keeps leading where it led.
        if (QFileInfo(target).isSymLink()) target = QFileInfo(target).canonicalFilePath();
        ZipFilePtr in(zip_fopen_index(zip.get(), entry.index, 0));
        if (!in) {
            result.error = QStringLiteral("cannot read %1: %2")
                               .arg(entry.relativePath, QString::fromUtf8(zip_strerror(zip.get())));
            return result;
        }
        QFile out;
        if (!staging.create(target, out)) {
            result.error = QStringLiteral("cannot write %1: %2").arg(entry.relativePath, out.errorString());
            return result;
        }
        for (;;) {
            const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
            if (n < 0) {
                result.error = QStringLiteral("cannot read %1: %2")
                                   .arg(entry.relativePath, QString::fromUtf8(zip_file_strerror(in.get())));
                return result;
            }
            if (n == 0) break;
            written += n;
            if (written > maxUnpackedBytes) {
                result.error = QStringLiteral("the archive unpacks to more than %1 bytes").arg(maxUnpackedBytes);
                return result;
            }
            if (out.write(buffer.constData(), n) != n) {
                result.error = QStringLiteral("cannot write %1: %2").arg(entry.relativePath, out.errorString());
                return result;
            }
        }
        out.close();
        if (out.error() != QFileDevice::NoError) {
            result.error = QStringLiteral("cannot write %1: %2").arg(entry.relativePath, out.errorString());
            return result;
        }
        // As a replaced file had them, unless the archive tells its own; a program that could be
        // run stays so (an archive packed where files carry no execute right would stop it).
        const bool replaces = QFileInfo::exists(target);
        const QFileDevice::Permissions had =
            replaces ? QFile::permissions(target) : QFileDevice::Permissions();
        if (replaces) QFile::setPermissions(out.fileName(), had);
        if (entry.permissions) QFile::setPermissions(out.fileName(), *entry.permissions | (had & kExecute));
    }
    if (QString why = staging.commit(); !why.isEmpty()) {
        result.error = why;
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace zormina::updater
