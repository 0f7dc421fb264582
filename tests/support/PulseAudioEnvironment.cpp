#include "PulseAudioEnvironment.h"

namespace vesk::test {

namespace {
PulseAudioEnvironment* installedEnvironment = nullptr;
}  // namespace

PulseAudioEnvironment* PulseAudioEnvironment::install()
{
    if (!installedEnvironment) {
        installedEnvironment = new PulseAudioEnvironment;
        ::testing::AddGlobalTestEnvironment(installedEnvironment);  // gtest owns it from here
    }
    return installedEnvironment;
}

PulseAudioServer* PulseAudioEnvironment::server()
{
    return installedEnvironment ? installedEnvironment->m_server.get() : nullptr;
}

QString PulseAudioEnvironment::error()
{
    if (!installedEnvironment)
        return QStringLiteral("the PulseAudio environment was not installed");
    return installedEnvironment->m_error;
}

::testing::AssertionResult PulseAudioEnvironment::require()
{
    if (server() && server()->isRunning())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the PulseAudio test server is not running: " << error().toStdString();
}

void PulseAudioEnvironment::SetUp()
{
    m_server = std::make_unique<PulseAudioServer>();
    if (!m_server->start()) {
        m_error = m_server->error();
        m_server.reset();
    }
}

void PulseAudioEnvironment::TearDown()
{
    m_server.reset();
}

}  // namespace vesk::test
