#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <optional>

namespace vesk {

// What is known of the meeting model beside the model service's state: why its last load failed, until a load
// succeeds or a new copy is put in place. The service stays ready through such a failure (English meetings run on
// the small model, and a meeting in another language falls back to it), so this is where the settings' set-up view
// finds that the model is damaged and offers to fetch it again, and where a meeting's line finds which case it is.
// It also keeps a meeting from loading the model more than once: after a failed load the meeting's later steps go
// straight to the small model, and the next meeting started, opened or restored tries again. One instance for the
// process, on the GUI thread.
class MeetingModelHealth : public QObject {
    Q_OBJECT
public:
    enum class Cause {
        missing,       // its folder is not there
        damaged,       // its folder is there, but a file of it is truncated, unreadable or malformed
        couldNotLoad,  // any other cause (memory, …): fetching it again would not help
    };
    struct Failure {
        Cause cause;
        QString description;
        bool operator==(const Failure&) const = default;
    };

    static MeetingModelHealth& shared();

    // The last load's failure, while nothing has mended it.
    const std::optional<Failure>& failure() const { return m_failure; }
    // Whether the meeting being worked on may still try to load the model.
    bool mayLoad() const { return m_mayLoad; }

    // A load failed with `error`; `folderPresent`: the model's folder resolved after the failure.
    void noteLoadFailed(const std::exception_ptr& error, bool folderPresent);
    // A meeting in another language was given the small model because the meeting model is not installed.
    void noteMissing();
    void noteLoaded();
    // A new copy (or the missing model) is in place, or the engines are installed afresh: what failed is
    // forgotten and the model may be tried at once.
    void noteReplaced();
    // A meeting is started, opened from the history or restored: it may try the model once.
    void allowLoad() { m_mayLoad = true; }

    static Cause causeOf(const std::exception_ptr& error, bool folderPresent);
    // "missing", "damaged" or "could_not_load", as diagnostics lines name the cause.
    static QString causeName(Cause cause);

signals:
    void failureChanged();

private:
    void setFailure(std::optional<Failure> failure);

    std::optional<Failure> m_failure;
    bool m_mayLoad = true;
};

}  // namespace vesk
