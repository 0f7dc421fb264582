#include "dictation/assembly/DictationHistoryBinding.h"

#include "config/AppSettings.h"
#include "dictation/DictationHistoryStore.h"
#include "dictation/views/DictationHistoryView.h"

namespace vesk {

DictationHistoryBinding::DictationHistoryBinding(DictationHistoryStore& store, DictationHistoryView& view,
                                                 QObject* parent)
    : QObject(parent), m_store(store), m_view(&view)
{
    connect(&m_store, &DictationHistoryStore::entriesChanged, this, &DictationHistoryBinding::refreshRows);
    view.setApiBaseUrl(AppSettings::apiBaseURL());
    refreshRows();
}

void DictationHistoryBinding::setSignedIn(bool signedIn)
{
    if (m_view)
        m_view->setSignedIn(signedIn);
}

void DictationHistoryBinding::setApiBaseUrl(const QString& apiBaseUrl)
{
    if (m_view)
        m_view->setApiBaseUrl(apiBaseUrl);
}

void DictationHistoryBinding::refreshRows()
{
    if (m_view)
        m_view->setRows(m_store.entries());
}

}  // namespace vesk
