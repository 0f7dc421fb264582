#include "LogCapture.h"

#include <algorithm>
#include <atomic>

namespace vesk::test {

namespace {
std::atomic<LogCapture*> g_active{nullptr};
}

LogCapture::LogCapture(const QString& category) : m_category(category.toUtf8())
{
    g_active.store(this);
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_active.store(nullptr);
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    LogCapture* self = g_active.load();
    if (self && context.category && self->m_category == context.category) {
        std::lock_guard guard(self->m_lock);
        self->m_lines.append(Line{type, message});
        return;
    }
    if (self && self->m_previous)
        self->m_previous(type, context, message);
}

QList<LogCapture::Line> LogCapture::lines() const
{
    std::lock_guard guard(m_lock);
    return m_lines;
}

QStringList LogCapture::texts() const
{
    QStringList texts;
    for (const Line& line : lines())
        texts.append(line.text);
    return texts;
}

QStringList LogCapture::errors() const
{
    QStringList errors;
    for (const Line& line : lines()) {
        if (line.type == QtCriticalMsg)
            errors.append(line.text);
    }
    return errors;
}

bool LogCapture::contains(const QString& text) const
{
    const QList<Line> all = lines();
    return std::any_of(all.begin(), all.end(), [&](const Line& line) { return line.text == text; });
}

bool LogCapture::contains(const QString& text, QtMsgType type) const
{
    const QList<Line> all = lines();
    return std::any_of(all.begin(), all.end(), [&](const Line& line) { return line.text == text && line.type == type; });
}

}  // namespace vesk::test
