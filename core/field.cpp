/*
 * Converts between a column's stored QVariant and the string, number or null that callers work
 * with. A Field keeps no value of its own: each read and write goes to the dataset's current value
 * for its column index. The column's declared type picks the conversion in both directions, and
 * text that is not a number throws DbError before anything is written.
 */
#include "dataset.h"

#include "number_format.h"

namespace zormina {

// ---- Field --------------------------------------------------------------------------------------

QString Field::name() const { return ds_->fields_[col_].name; }
FieldType Field::type() const { return ds_->fields_[col_].type; }
bool Field::isNull() const {
    QVariant v = ds_->currentValue(col_);
    return !v.isValid() || v.isNull();
}

QString Field::asString() const {
    QVariant v = ds_->currentValue(col_);
    // NULL reads as an empty string here, so callers that must tell it from empty text need
    // isNull().
    if (!v.isValid() || v.isNull()) return QString();
    switch (type()) {
        case FieldType::Real: return formatAmount(v.toDouble());
        case FieldType::Integer: return QString::number(v.toLongLong());
        case FieldType::Text: break;
    }
    return v.toString();
}

double Field::asFloat() const {
    QVariant v = ds_->currentValue(col_);
    if (!v.isValid() || v.isNull()) return 0;
    if (type() != FieldType::Text) return v.toDouble();
    QString s = v.toString().trimmed();
    // NULL and blank text count as 0; only text that fails to parse throws.
    if (s.isEmpty()) return 0;
    bool ok = false;
    // Either decimal separator works: "12,5" and "12.5" both give 12.5. Thousands separators do
    // not: "1.234,5" becomes "1.234.5" and throws.
    double d = QString(s).replace(u',', u'.').toDouble(&ok);
    if (!ok) throw DbError(invalidNumberMessage(s));
    return d;
}

qint64 Field::asLargeInt() const {
    QVariant v = ds_->currentValue(col_);
    if (!v.isValid() || v.isNull()) return 0;
    // The cast cuts the fraction off, 2.9 giving 2 and -2.9 giving -2, while the text "2.9" in a
    // Text column throws below.
    if (type() == FieldType::Real) return qint64(v.toDouble());
    if (type() == FieldType::Integer) return v.toLongLong();
    QString s = v.toString().trimmed();
    if (s.isEmpty()) return 0;
    bool ok = false;
    qint64 n = s.toLongLong(&ok);
    if (!ok) throw DbError(QStringLiteral("'%1' nem érvényes egész szám").arg(s));
    return n;
}

int Field::asInteger() const { return int(asLargeInt()); }

QVariant Field::value() const { return ds_->currentValue(col_); }

void Field::setAsString(const QString& v) {
    switch (type()) {
        case FieldType::Text: ds_->setCurrentValue(col_, v); return;
        case FieldType::Real: {
            QString s = v.trimmed();
            // Blank input clears a numeric column to NULL, not to 0; a Text column stores the same
            // input unchanged.
            if (s.isEmpty()) return ds_->setCurrentValue(col_, QVariant());
            bool ok = false;
            double d = QString(s).replace(u',', u'.').toDouble(&ok);
            if (!ok) throw DbError(invalidNumberMessage(v));
            return ds_->setCurrentValue(col_, d);
        }
        case FieldType::Integer: {
            QString s = v.trimmed();
            if (s.isEmpty()) return ds_->setCurrentValue(col_, QVariant());
            bool ok = false;
            qint64 n = s.toLongLong(&ok);
            if (!ok) throw DbError(QStringLiteral("'%1' nem érvényes egész szám").arg(v));
            return ds_->setCurrentValue(col_, n);
        }
    }
}

void Field::setAsFloat(double v) {
    if (type() == FieldType::Text) return ds_->setCurrentValue(col_, formatAmount(v));
    // The fraction is dropped without rounding: 7.9 is stored as 7.
    if (type() == FieldType::Integer) return ds_->setCurrentValue(col_, qint64(v));
    ds_->setCurrentValue(col_, v);
}

void Field::setAsInteger(qint64 v) {
    if (type() == FieldType::Text) return ds_->setCurrentValue(col_, QString::number(v));
    if (type() == FieldType::Real) return ds_->setCurrentValue(col_, double(v));
    ds_->setCurrentValue(col_, v);
}

void Field::setNull() { ds_->setCurrentValue(col_, QVariant()); }

void Field::setValue(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return setNull();
    // The variant's own type picks the setter, which then converts to the column's type. Other
    // types go through their text, so a bool arrives as "true" and throws in a numeric column.
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float: return setAsFloat(v.toDouble());
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong: return setAsInteger(v.toLongLong());
        default: return setAsString(v.toString());
    }
}

}  // namespace zormina
