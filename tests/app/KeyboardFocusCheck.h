#pragma once

#include "EventLoop.h"

#include <QApplication>
#include <QImage>
#include <QSet>
#include <QTest>
#include <QWidget>

namespace vesk::test {

// What tabbing through `window` shows of `controls`: each control Tab reaches is grabbed with the focus and again
// after losing it; a control that looks the same both ways shows no focus.
struct KeyboardFocusCheck {
    QStringList reached;
    QStringList withoutVisibleFocus;

    static KeyboardFocusCheck run(QWidget& window, const QList<QWidget*>& controls)
    {
        QApplication::setActiveWindow(&window);
        window.activateWindow();
        settle();
        KeyboardFocusCheck result;
        QSet<QWidget*> seen;
        for (int step = 0; step < 80; ++step) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            if (!focused || !controls.contains(focused) || seen.contains(focused))
                continue;
            seen.insert(focused);
            const QString name = focused->objectName().isEmpty() ? focused->property("text").toString()
                                                                 : focused->objectName();
            result.reached.append(name);
            const QImage withFocus = focused->grab().toImage();
            focused->clearFocus();
            settle();
            if (focused->grab().toImage() == withFocus)
                result.withoutVisibleFocus.append(name);
            focused->setFocus(Qt::TabFocusReason);
        }
        return result;
    }
};

}  // namespace vesk::test
