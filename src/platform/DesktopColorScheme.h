#pragma once

#include <QObject>
#include <optional>

namespace vesk {

// Whether the desktop prefers dark or light colours, where it says so. Qt 6.4 has no colour-scheme API, and the
// palette alone does not say what the panel looks like on every desktop. `changed` follows the desktop's setting.
class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True for dark, false for light; none while the desktop states no preference (or has not answered yet).
    virtual std::optional<bool> prefersDark() const = 0;

signals:
    void changed();
};

}  // namespace vesk
