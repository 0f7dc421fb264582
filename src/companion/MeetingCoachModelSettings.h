#pragma once

#include <QString>

namespace vesk::MeetingCoachModelSettings {

// The model server's address as the user typed it; blank: the default address.
QString serverAddress();
void setServerAddress(const QString& address);
// The model that writes reviews; blank: no model, and the reviews are rule-based.
QString modelName();
void setModelName(const QString& name);

}  // namespace vesk::MeetingCoachModelSettings
