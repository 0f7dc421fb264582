#include "speech/models/ModelSetupPrompt.h"

namespace vesk {

ModelSetupPrompt::ModelSetupPrompt(QObject* parent) : QObject(parent) {}

void ModelSetupPrompt::setShowWhisperModelSetup(bool value)
{
    if (m_showWhisperModelSetup == value)
        return;
    m_showWhisperModelSetup = value;
    emit showWhisperModelSetupChanged();
}

}  // namespace vesk
