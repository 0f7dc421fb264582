#include "LogCapture.h"

#include <algorithm>
#include <atomic>

namespace vesk::test {

namespace {
// The innermost capture alive; each one knows the capture it was nested in.
std::atomic<LogCapture*> g_active{nullptr};
}

LogCapture::LogCapture(const QString& category) : m_category(category.toUtf8())
{
    m_outer = g_active.exchange(this);
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_active.store(m_outer);
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The handler before the outermost capture: every inner capture's previous handler is this function, and
    // calling it would only come back here.
    QtMessageHandler before = nullptr;
    for (LogCapture* capture = g_active.load(); capture; capture = capture->m_outer) {
        if (context.category && capture->m_category == context.category) {
            std::lock_guard guard(capture->m_lock);
            capture->m_lines.append(Line{type, message});
            return;
        }
        before = capture->m_previous;
    }
    if (before)
        before(type, context, message);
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
