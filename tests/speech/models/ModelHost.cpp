#include "ModelHost.h"

namespace vesk::test {

namespace {
const QString kRepository = QStringLiteral("/openai/whisper/");
}

ModelHost::ModelHost()
{
    m_service.setHandler([this](const RecordedRequest& request) -> std::optional<ScriptedResponse> {
        if (request.method != "GET" || !request.path.startsWith(kRepository))
            return std::nullopt;
        const QString rest = request.path.mid(kRepository.size());
        const QString variant = rest.section(QLatin1Char('/'), 0, 0);
        const QString file = rest.section(QLatin1Char('/'), 1);
        if (!m_files.contains(variant))
            return std::nullopt;
        ScriptedResponse response;
        response.delay = m_delays.value(variant, std::chrono::milliseconds(0));
        if (m_dropped.contains(variant)) {
            response.closeWithoutAnswer = true;
            return response;
        }
        if (m_failures.contains(variant)) {
            response.status = m_failures.value(variant);
            return response;
        }
        if (file == QLatin1String("files"))
            response.body = m_files.value(variant).join(QLatin1Char('\n')).toUtf8();
        else if (m_files.value(variant).contains(file))
            response.body = "weights of " + file.toUtf8();
        else
            response.status = 404;
        return response;
    });
}

void ModelHost::offer(const QString& variant, bool complete)
{
    QStringList files{QStringLiteral("MelSpectrogram.mlmodelc/model.bin"), QStringLiteral("AudioEncoder.mlmodelc/model.bin")};
    if (complete)
        files << QStringLiteral("TextDecoder.mlmodelc/model.bin");
    m_files.insert(variant, files);
}

int ModelHost::requestsFor(const QString& variant) const
{
    int count = 0;
    for (const RecordedRequest& request : m_service.requests())
        count += request.path.startsWith(kRepository + variant + QLatin1Char('/')) ? 1 : 0;
    return count;
}

}  // namespace vesk::test
