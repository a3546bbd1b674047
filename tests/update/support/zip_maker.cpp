/*
 * Adds the entries one by one to a libzip archive that reaches the disk only in zip_close; a
 * failed entry discards the whole archive.
 */
#include "zip_maker.h"

#include <zip.h>

#include <QFile>

bool makeZip(const QString& path, const QList<ZipEntry>& entries) {
    int error = 0;
    QFile::remove(path);
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return false;
    // The buffers must live until zip_close.
    QList<QByteArray> buffers;
    buffers.reserve(entries.size());
    for (const ZipEntry& e : entries) {
        const QByteArray name = e.name.toUtf8();
        zip_int64_t index;
        if (e.name.endsWith(u'/')) {
            index = zip_dir_add(zip, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            buffers.append(e.data);
            // The last argument, 0, leaves the buffer's ownership here, not with libzip.
            zip_source_t* source = zip_source_buffer(zip, buffers.last().constData(), buffers.last().size(), 0);
            index = source ? zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
            // A successful zip_file_add takes over the source, so it is freed here only after a
            // failure.
            if (index < 0 && source) zip_source_free(source);
        }
        if (index < 0) {
            zip_discard(zip);
            return false;
        }
        // The Unix mode sits in the upper 16 bits: 0100755 is 0x81ED and becomes 0x81ED0000.
        if (e.unixMode != 0 &&
            zip_file_set_external_attributes(zip, index, 0, ZIP_OPSYS_UNIX, zip_uint32_t(e.unixMode) << 16) != 0) {
            zip_discard(zip);
            return false;
        }
    }
    return zip_close(zip) == 0;
}
