#include "LogCapture.h"

namespace vesk::test {

namespace {
LogCapture* g_active = nullptr;
}

LogCapture::LogCapture(QString category) : m_category(std::move(category))
{
    g_active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_active = nullptr;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_active && context.category && g_active->m_category == QLatin1String(context.category)) {
        g_active->m_messages << message;
        if (type == QtCriticalMsg)
            g_active->m_errors << message;
    }
}

}  // namespace vesk::test
