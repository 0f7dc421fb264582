#pragma once

#include "config/VocabularyCorrection.h"
#include "core/PreparedWork.h"
#include "speech/text/VocabularyCorrector.h"

#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// The user's vocabulary corrections compiled on a thread of its own while rows set from outside a commit stand (a
// meeting restored after a kill, opened, or handed back by a pass): the first line of a program's run would
// otherwise compile every correction's pattern on the GUI thread in its own turn. A compiled list corrects a text
// only where the corrections are still those it was compiled from; it then serves later lines too.
class PreparedVocabulary {
public:
    // Starts compiling `corrections`, in place of any earlier compile under way.
    void prepare(const QList<VocabularyCorrection>& corrections);
    // Whether corrections compiled beforehand wait to be taken.
    bool isReady() const { return m_work.isReady(); }
    // `text` corrected by `corrections`, as `VocabularyCorrector::apply` corrects it.
    QString apply(const QString& text, const QList<VocabularyCorrection>& corrections);

private:
    struct Compiled {
        QList<VocabularyCorrection> corrections;
        VocabularyCorrector corrector;
    };
    PreparedWork<Compiled> m_work{QStringLiteral("zz.vesk.VeskAssistant.vocabulary")};
    std::optional<Compiled> m_compiled;
};

}  // namespace vesk
