#pragma once

#include <QString>
#include <optional>

namespace zormina {

// The database keeps its texts in latin2 (ISO 8859-2). These tell what a text column can hold.

// The first character of text that latin2 has no place for ("€", "č", an emoji), as it stands in the
// text; nothing when every character can be stored.
std::optional<QString> firstUnstorableCharacter(const QString& text);

// A(z) "Név" mező nem tárolható karaktert tartalmaz: "€" !
QString unstorableCharacterMessage(const QString& caption, const QString& character);

// A(z) "Név" mező legfeljebb 250 karaktert tárolhat !
QString tooLongTextMessage(const QString& caption, int maxLength);

// The message for a text that a column of maxLength characters (0: no limit) cannot hold, or nothing.
std::optional<QString> unstorableTextMessage(const QString& caption, const QString& text, int maxLength);

}  // namespace zormina
