#include "config/BuiltInVocabulary.h"

namespace vesk::BuiltInVocabulary {

const QStringList& firstTerms()
{
    static const QStringList terms{
        QStringLiteral("Vesk"),
        QStringLiteral("Dovrin"),
        QStringLiteral("Kestrel Labs"),
        QStringLiteral("Bunny"),
    };
    return terms;
}

const QList<Entry>& secondEntries()
{
    static const QList<Entry> entries{
        {{QStringLiteral("vesque"), QStringLiteral("vesc")}, QStringLiteral("Vesk")},
        {{QStringLiteral("dove rin"), QStringLiteral("doverin"), QStringLiteral("dovren")}, QStringLiteral("Dovrin")},
        {{QStringLiteral("vesk dot zz"), QStringLiteral("vesque dot zz"), QStringLiteral("vesc dot zz"),
          QStringLiteral("vesk zz"), QStringLiteral("v e s k dot zz")},
         QStringLiteral("vesk.zz")},
        {{QStringLiteral("kestral labs"), QStringLiteral("castrel labs"), QStringLiteral("kestrel lab")},
         QStringLiteral("Kestrel Labs")},
        {{QStringLiteral("bonny stream"), QStringLiteral("buddy stream"), QStringLiteral("bunny streams")},
         QStringLiteral("Bunny Stream")},
        {{QStringLiteral("north haven")}, QStringLiteral("Nordhaven")},
        {{QStringLiteral("Tallis"), QStringLiteral("talis"), QStringLiteral("tallas")}, QStringLiteral("Tallis")},
        {{QStringLiteral("quill on"), QStringLiteral("kill on")}, QStringLiteral("Quillon")},
        {{QStringLiteral("your vick"), QStringLiteral("yorvik")}, QStringLiteral("Jorvik")},
    };
    return entries;
}

}  // namespace vesk::BuiltInVocabulary
