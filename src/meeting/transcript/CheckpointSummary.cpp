#include "meeting/transcript/CheckpointSummary.h"

#include "core/ReferenceDate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

namespace vesk {

namespace {

// The deepest nesting QJsonDocument reads, the checkpoint's own object counting as the first level: one deeper and
// the full read refuses the file.
constexpr qsizetype summaryNestingLimit = 1024;
constexpr char summaryByteOrderMark[] = "\xEF\xBB\xBF";

const QString summaryIDKey = QStringLiteral("meetingID");
const QString summaryStartKey = QStringLiteral("startedAt");
const QString summaryKeptKey = QStringLiteral("audioAwaitsLanguage");

// One pass over the bytes of a JSON object: its members' keys are read, the values of the three the summary uses
// are decoded by Qt's own reader (each alone, so they read exactly as in the whole document), and every other
// value is stepped over by its brackets and quotes.
class CheckpointSummaryScan {
public:
    explicit CheckpointSummaryScan(const QByteArray& bytes)
        : m_at(bytes.constData()), m_end(bytes.constData() + bytes.size())
    {
    }

    // The members the summary uses (a repeated key by its last value); none when the bytes are not one object whose
    // members all end where they should.
    std::optional<QJsonObject> usedMembers()
    {
        if (m_end - m_at >= 3 && QByteArrayView(m_at, 3) == QByteArrayView(summaryByteOrderMark, 3))
            m_at += 3;
        skipSpace();
        if (!take('{'))
            return std::nullopt;
        QJsonObject used;
        skipSpace();
        bool more = !take('}');
        while (more) {
            skipSpace();
            const char* keyStart = m_at;
            if (!skipString())
                return std::nullopt;
            const std::optional<QString> key = decodedKey(keyStart, m_at);
            skipSpace();
            if (!key || !take(':'))
                return std::nullopt;
            skipSpace();
            const char* valueStart = m_at;
            if (!skipValue())
                return std::nullopt;
            if (*key == summaryIDKey || *key == summaryStartKey || *key == summaryKeptKey) {
                const std::optional<QJsonValue> value = decodedValue(valueStart, m_at);
                if (!value)
                    return std::nullopt;
                used.insert(*key, *value);
            }
            skipSpace();
            if (take(','))
                continue;
            if (!take('}'))
                return std::nullopt;
            more = false;
        }
        skipSpace();
        if (m_at != m_end)
            return std::nullopt;
        return used;
    }

private:
    bool take(char expected)
    {
        if (m_at == m_end || *m_at != expected)
            return false;
        ++m_at;
        return true;
    }

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r'))
            ++m_at;
    }

    // From an opening quote to past its closing one; an escaped character never closes it.
    bool skipString()
    {
        if (!take('"'))
            return false;
        while (m_at != m_end) {
            const char c = *m_at++;
            if (c == '"')
                return true;
            if (c == '\\') {
                if (m_at == m_end)
                    return false;
                ++m_at;
            }
        }
        return false;
    }

    // An object or an array, to past its closing bracket: brackets must pair, and no deeper than the full read goes.
    bool skipNested()
    {
        QByteArray open;
        while (m_at != m_end) {
            const char c = *m_at;
            if (c == '"') {
                if (!skipString())
                    return false;
                continue;
            }
            ++m_at;
            if (c == '{' || c == '[') {
                if (1 + open.size() + 1 > summaryNestingLimit)
                    return false;
                open.append(c);
            } else if (c == '}' || c == ']') {
                if (open.isEmpty() || open.back() != (c == '}' ? '{' : '['))
                    return false;
                open.chop(1);
                if (open.isEmpty())
                    return true;
            }
        }
        return false;
    }

    // A number or a literal ends where the member or its container does.
    bool skipValue()
    {
        if (m_at == m_end)
            return false;
        if (*m_at == '"')
            return skipString();
        if (*m_at == '{' || *m_at == '[')
            return skipNested();
        const char* start = m_at;
        while (m_at != m_end && *m_at != ',' && *m_at != '}' && *m_at != ']' && *m_at != ' ' && *m_at != '\t'
               && *m_at != '\n' && *m_at != '\r')
            ++m_at;
        return m_at != start;
    }

    static std::optional<QJsonValue> decodedValue(const char* start, const char* end)
    {
        QByteArray wrapped;
        wrapped.reserve(end - start + 2);
        wrapped.append('[').append(start, end - start).append(']');
        const QJsonDocument document = QJsonDocument::fromJson(wrapped);
        if (!document.isArray() || document.array().size() != 1)
            return std::nullopt;
        return document.array().first();
    }

    // A key with an escape reads as Qt reads it; any other is its bytes.
    static std::optional<QString> decodedKey(const char* start, const char* end)
    {
        if (!QByteArrayView(start, end - start).contains('\\'))
            return QString::fromUtf8(start + 1, end - start - 2);
        const std::optional<QJsonValue> key = decodedValue(start, end);
        if (!key || !key->isString())
            return std::nullopt;
        return key->toString();
    }

    const char* m_at;
    const char* m_end;
};

}  // namespace

std::optional<CheckpointSummary> CheckpointSummary::fromBytes(const QByteArray& bytes)
{
    const std::optional<QJsonObject> members = CheckpointSummaryScan(bytes).usedMembers();
    if (!members)
        return std::nullopt;
    // The full read's rules for these fields: a string identifier, a finite number of seconds that is a storable
    // date, and anything but true as not kept.
    const QJsonValue id = members->value(summaryIDKey);
    const QJsonValue start = members->value(summaryStartKey);
    if (!id.isString() || !start.isDouble() || !std::isfinite(start.toDouble()))
        return std::nullopt;
    CheckpointSummary summary;
    summary.meetingID = id.toString();
    summary.startedAt = ReferenceDate::fromSecondsSinceReference(start.toDouble());
    if (!summary.startedAt.isValid())
        return std::nullopt;
    summary.audioAwaitsLanguage = members->value(summaryKeptKey).toBool(false);
    return summary;
}

}  // namespace vesk
