#pragma once

#include <QObject>

namespace vesk {

// Whether someone is signed in, as the activity settings read it, and a signal when that changes: the controls
// that need an account are disabled without one.
class ActivitySignIn : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isSignedIn() const = 0;

signals:
    void changed();
};

}  // namespace vesk
