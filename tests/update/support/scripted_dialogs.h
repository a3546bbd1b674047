// The updater's dialog seam for tests: records every message box instead of showing it.
#pragma once

#include <QList>
#include <QString>

#include "updater/dialogs.h"

struct ShownMessage {
    QString caption;
    QString text;
    bool operator==(const ShownMessage&) const = default;
};

inline QDebug operator<<(QDebug d, const ShownMessage& m) { return d << m.caption << m.text; }

class ScriptedDialogs final : public zormina::updater::Dialogs {
public:
    void message(QWidget*, const QString& caption, const QString& text) override { shown.append({caption, text}); }
    QList<ShownMessage> shown;
};
