#pragma once

#include <QDialog>
#include <QPointer>
#include <QWindow>
#include <functional>

namespace vesk {

// A sheet over the main window shown while a flag of the session is true: it opens when the flag turns true,
// closes when it turns false, and closing it by hand sets the flag back to false. The content is made afresh
// each time it opens. A sheet whose host is shown but not yet on screen waits for it, so that it is mapped after
// its host and stacked above it.
class SessionSheet : public QObject {
    Q_OBJECT
public:
    struct Binding {
        std::function<bool()> isShown;
        std::function<void(bool)> setShown;
        std::function<QWidget*()> makeContent;
        int fixedWidth = 0;  // 0: the content's own width
    };

    SessionSheet(QWidget* host, Binding binding);

    // Follows the flag: opens or closes the sheet to match it.
    void sync();
    QDialog* dialog() const { return m_dialog; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool hostIsOnScreen() const;
    void growToContent();
    void openOnceTheHostIsOnScreen();

    QWidget* m_host;
    Binding m_binding;
    QPointer<QDialog> m_dialog;
    QPointer<QWindow> m_watchedHost;
};

}  // namespace vesk
