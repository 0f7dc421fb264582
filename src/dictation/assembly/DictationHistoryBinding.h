#pragma once

#include <QObject>
#include <QPointer>

namespace vesk {

class DictationHistoryStore;
class DictationHistoryView;

// Keeps a history view showing the store's entries, whether the user is signed in and the web service's base
// address. The view may close before the binding; the store outlives both.
class DictationHistoryBinding final : public QObject {
    Q_OBJECT
public:
    DictationHistoryBinding(DictationHistoryStore& store, DictationHistoryView& view, QObject* parent = nullptr);

    void setSignedIn(bool signedIn);
    // Defaults to the stored base address.
    void setApiBaseUrl(const QString& apiBaseUrl);

private:
    void refreshRows();

    DictationHistoryStore& m_store;
    QPointer<DictationHistoryView> m_view;
};

}  // namespace vesk
