#include "meeting/ModelSetupPrompt.h"

#include "meeting/PublishedValue.h"

namespace vesk {

ModelSetupPrompt::ModelSetupPrompt(QObject* parent) : QObject(parent) {}

void ModelSetupPrompt::setShowWhisperModelSetup(bool value)
{
    assignPublished(*this, m_showWhisperModelSetup, value, &ModelSetupPrompt::showWhisperModelSetupChanged);
}

}  // namespace vesk
