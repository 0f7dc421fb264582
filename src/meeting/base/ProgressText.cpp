#include "meeting/base/ProgressText.h"

namespace vesk::ProgressText {

const QStringList& prefixes()
{
    static const QStringList list{QStringLiteral("Finishing"),       QStringLiteral("Transcribing"),
                                  QStringLiteral("Catching"),        QStringLiteral("Re-transcribing"),
                                  QStringLiteral("Labelling"),       QStringLiteral("Loading speaker")};
    return list;
}

bool isProgress(const QString& text)
{
    for (const QString& prefix : prefixes())
        if (text.startsWith(prefix))
            return true;
    return false;
}

}  // namespace vesk::ProgressText
