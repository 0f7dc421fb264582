#include "speech/ModelCompleteness.h"

#include "platform/SpeechRecognizer.h"

namespace vesk {

bool ModelCompleteness::holds(const QString& variantFolder) const
{
    return !m_factory || m_factory->holdsCompleteModel(variantFolder);
}

bool ModelCompleteness::InPlace::complete()
{
    if (!m_complete)
        m_complete = m_folder && !m_knownDamaged && m_completeness.holds(*m_folder);
    return *m_complete;
}

void ModelCompleteness::InPlace::replacedBy(const QString& folder)
{
    m_folder = folder;
    m_complete = true;
}

}  // namespace vesk
