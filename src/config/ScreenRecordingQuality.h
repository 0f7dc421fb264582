#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// The quality screen recordings are made at. Stored by its raw value, which is the case's name.
class ScreenRecordingQuality {
public:
    enum Value { efficient, high, ultra };

    constexpr ScreenRecordingQuality(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // Exact, case-sensitive match of one of the three raw values; anything else gives none.
    static std::optional<ScreenRecordingQuality> fromRawValue(const QString& rawValue);
    static const QList<ScreenRecordingQuality>& allCases();

    QString rawValue() const;

private:
    Value m_value;
};

}  // namespace vesk
