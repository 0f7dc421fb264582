#include "config/ScreenRecordingQuality.h"

#include "config/RawValueTable.h"

namespace vesk {

namespace {

constexpr RawValueTable<ScreenRecordingQuality::Value, 3> kQualities{{{
    {ScreenRecordingQuality::efficient, "efficient"},
    {ScreenRecordingQuality::high, "high"},
    {ScreenRecordingQuality::ultra, "ultra"},
}}};

}  // namespace

std::optional<ScreenRecordingQuality> ScreenRecordingQuality::fromRawValue(const QString& rawValue)
{
    if (const auto value = kQualities.find(rawValue))
        return ScreenRecordingQuality(*value);
    return std::nullopt;
}

const QList<ScreenRecordingQuality>& ScreenRecordingQuality::allCases()
{
    static const QList<ScreenRecordingQuality> cases = kQualities.allCases<ScreenRecordingQuality>();
    return cases;
}

QString ScreenRecordingQuality::rawValue() const
{
    return kQualities.rawValue(m_value);
}

}  // namespace vesk
