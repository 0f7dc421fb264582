#pragma once

#include <QWidget>

namespace vesk {

// The settings' "About this build" rows: the version line and the running executable's path.
class AboutSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit AboutSettingsSection(QWidget* parent = nullptr);
};

}  // namespace vesk
