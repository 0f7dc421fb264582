#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The vocabulary corrections the program brings along: names the recogniser is known to mishear.
namespace vesk::BuiltInVocabulary {

struct Entry {
    QStringList variants;
    QString correct;
};

// Written once into a list that has never been stored: each term is its own only variant, so the corrector
// fixes its letter case.
const QStringList& firstTerms();
// Offered once to every list, after the first terms: each entry is added unless the list already holds its
// correct form.
const QList<Entry>& secondEntries();

}  // namespace vesk::BuiltInVocabulary
