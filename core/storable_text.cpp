/*
 * Tells whether a text fits the database's latin2 columns and words the Hungarian refusal when it
 * does not. A look-up table made at compile time answers for one UTF-16 unit at a time; the scan
 * stops at the first unit it rejects. The combined check runs that scan before it measures the
 * length, so one text gets at most one message.
 */
#include "storable_text.h"

#include <algorithm>
#include <array>

namespace zormina {

namespace {

// The characters of latin2 above 0xA0, in code order (0xA0 to 0xFF).
constexpr std::array<char16_t, 96> kUpperHalf = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7, 0x00A8, 0x0160, 0x015E, 0x0164,
    0x0179, 0x00AD, 0x017D, 0x017B, 0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170,
    0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

// Whether each character below U+0300 has a place in latin2 (none above has one).
constexpr std::array<bool, 0x300> kStorable = [] {
    // Starts all false, so a character is storable only if set here: U+0151 (ő) is listed above
    // and becomes true, U+00F5 (õ) is not and stays false. The highest code listed is 0x02DD,
    // inside the array's 0x300 places.
    std::array<bool, 0x300> t{};
    for (char16_t c = 0; c < 0xA0; ++c) t[c] = true;
    for (char16_t c : kUpperHalf) t[c] = true;
    return t;
}();

// The size test has to come first: U+20AC (€) lies past the array's end and is refused without an
// array read.
bool storable(char16_t c) { return c < kStorable.size() && kStorable[c]; }

}  // namespace

std::optional<QString> firstUnstorableCharacter(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (storable(c)) continue;
        // A character outside the basic plane stands as a pair of halves: name it whole.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) return text.mid(i, 2);
        return text.mid(i, 1);
    }
    return std::nullopt;
}

QString unstorableCharacterMessage(const QString& caption, const QString& character) {
    // Both texts go in with one arg call, so a "%2" inside the caption is left as it is.
    return QStringLiteral("A(z) \"%1\" mező nem tárolható karaktert tartalmaz: \"%2\" !").arg(caption, character);
}

QString tooLongTextMessage(const QString& caption, int maxLength) {
    return QStringLiteral("A(z) \"%1\" mező legfeljebb %2 karaktert tárolhat !").arg(caption).arg(maxLength);
}

std::optional<QString> unstorableTextMessage(const QString& caption, const QString& text, int maxLength) {
    // Once this scan has passed, each UTF-16 unit is one latin2 character, so size() below counts
    // what the column counts: with a limit of 250, 250 characters pass and 251 are refused.
    if (const auto c = firstUnstorableCharacter(text)) return unstorableCharacterMessage(caption, *c);
    if (maxLength > 0 && text.size() > maxLength) return tooLongTextMessage(caption, maxLength);
    return std::nullopt;
}

}  // namespace zormina
