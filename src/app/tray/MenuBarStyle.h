#pragma once

#include "core/Async.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <functional>

namespace vesk::MenuBarStyle {

// The platform's semantic colours the tray item, the popover and the recording capsule use.
inline const QColor systemRed{0xff, 0x3b, 0x30};
inline const QColor systemOrange{0xff, 0x95, 0x00};
inline const QColor systemGreen{0x34, 0xc7, 0x59};
inline const QColor systemBlue{0x0a, 0x84, 0xff};
inline const QColor secondaryGrey{0x8e, 0x8e, 0x93};

// Calls `step` every `period` on the shared clock until `token` is cancelled or `owner` is gone.
inline QCoro::Task<> runEvery(Clock::Duration period, QPointer<QObject> owner, CancellationToken token,
                              std::function<void()> step)
{
    // The await stays out of the loop's condition (the await rule, core/Async.h).
    for (;;) {
        const bool ticked = co_await sleepFor(period, token);
        if (!ticked || !owner || token.isCancelled())
            co_return;
        step();
    }
}

}  // namespace vesk::MenuBarStyle
