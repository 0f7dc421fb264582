#include "config/BuiltInVocabulary.h"

namespace vesk::BuiltInVocabulary {

const QStringList& firstTerms()
{
    static const QStringList terms{
        QStringLiteral("Vesk"),
        QStringLiteral("Kestrel Labs"),
        QStringLiteral("Bunny"),
        QStringLiteral("Nordhaven Group"),
    };
    return terms;
}

const QList<Entry>& secondEntries()
{
    static const QList<Entry> entries{
        {{QStringLiteral("vest assistant"), QStringLiteral("vesque assistant")}, QStringLiteral("Vesk Assistant")},
        {{QStringLiteral("dove rin"), QStringLiteral("doverin"), QStringLiteral("dovren")}, QStringLiteral("Dovrin")},
        {{QStringLiteral("vesk dot zz"), QStringLiteral("vesque dot zz"), QStringLiteral("vesc dot zz"),
          QStringLiteral("vesk zz"), QStringLiteral("v e s k dot zz")},
         QStringLiteral("vesk.zz")},
        {{QStringLiteral("quill on"), QStringLiteral("kill on"), QStringLiteral("quillan")}, QStringLiteral("Quillon")},
        {{QStringLiteral("your vick"), QStringLiteral("yorvik"), QStringLiteral("jor vik")}, QStringLiteral("Jorvik")},
        {{QStringLiteral("mary sol")}, QStringLiteral("Marisol")},
        {{QStringLiteral("Tallis"), QStringLiteral("talis"), QStringLiteral("tallas")}, QStringLiteral("Tallis")},
        {{QStringLiteral("o do ya"), QStringLiteral("odoya")}, QStringLiteral("Oduya")},
        {{QStringLiteral("bright well"), QStringLiteral("brite well")}, QStringLiteral("Brightwell")},
    };
    return entries;
}

}  // namespace vesk::BuiltInVocabulary
